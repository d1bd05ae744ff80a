/*
 * Derives the input points of levels from histograms and stores the options that steer this.
 * ComputeAutoLevels first finds a pair of points per channel by counting bins from both ends until
 * the clip share is reached. Unless Algorithm is 2, it then replaces those pairs with one weighted
 * pair or resets some of them. ColorModelOfChannels picks the channel group for that second pass
 * and decides whether the clips swap. Results go into the caller's levels in place, and entries
 * outside the channel set are not written.
 */
#include "document/adjustments/AutoLevels.h"

#include "app/SettingsGroup.h"
#include "document/adjustments/AdjustmentSupport.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using namespace AdjustmentDetail;

void ReadACCParams(const SettingsGroupRO& group, sACCParams& params)
{
    const SettingsGroupRO own(group, "Auto");
    const int algorithm = readClampedInt(own, "Algorithm", 2, -1, 3);
    params.Algorithm = algorithm == 1 ? 1 : 2;
    params.ShadowsClip = float(readClamped(own, "ShadowsClip", 0.1, 0.0, kMaxACCClip));
    params.HighlightsClip = float(readClamped(own, "HighlightsClip", 0.1, 0.0, kMaxACCClip));
}

void WriteACCParams(SettingsGroupRW& group, const sACCParams& params)
{
    SettingsGroupRW own(group, "Auto");
    own.setValue("Algorithm", params.Algorithm);
    own.setValue("ShadowsClip", double(params.ShadowsClip));
    own.setValue("HighlightsClip", double(params.HighlightsClip));
}

// Bits outside kColorIds are masked off first. For RGB, Lab and CMYK a subset is enough, so one
// RGB channel alone still gives 2, while one RGB channel plus grey fails each test and gives 0.
int ColorModelOfChannels(DataStorage::ChannelSet channels)
{
    const uint32_t c = channels.bits() & kColorIds;
    if (!c)
        return 0;
    if (!(c & ~kRgbIds))
        return 2;
    if (!(c & ~kLabIds))
        return 4;
    if (!(c & ~kCmykIds))
        return 3;
    if (c == kGrayIds)
        return 1;
    if (c == (1u << DataStorage::ChannelId::Indexed))
        return 5;
    return 0;
}

namespace {

// The share of samples (percent) of a histogram as a count.
uint32_t thresholdOf(float share, int total)
{
    // A share of 0.1 of 1,000,000 samples gives 1000. Share 0 gives 0, which the first bin visited
    // meets even when it is empty. A value too large for uint32_t saturates, because converting it
    // would be undefined.
    const float t = std::max(share, 0.0f) * (float(std::max(total, 0)) * 0.01f);
    return t < 4294967295.0f ? uint32_t(t) : 4294967295u;
}

} // namespace

void ComputeAutoLevels(const sACCParams& params, DataStorage::ChannelSet channels,
                       const std::vector<DataStorage::HistogramData::Histogram>& histograms,
                       Adjustment_Levels::ChannelLevels& levels)
{
    uint32_t ids = channels.bits() & kColorIds;
    if (!ids)
        return;
    const int model = ColorModelOfChannels(channels);
    const bool inverted = model == 3;
    if (inverted) {
        ids &= (1u << 5) | (1u << 6) | (1u << 7);
        if (!ids)
            return;
    }
    const float darkShare = inverted ? params.HighlightsClip : params.ShadowsClip;
    const float lightShare = inverted ? params.ShadowsClip : params.HighlightsClip;
    for (int id = 1; id <= 12; ++id) {
        if (!(ids & (1u << id)))
            continue;
        const auto h = std::find_if(histograms.begin(), histograms.end(),
                                    [id](const DataStorage::HistogramData::Histogram& x) { return x.channelId() == id; });
        if (h == histograms.end())
            continue;
        const std::vector<int32_t>& bins = h->bins();
        const int n = int(bins.size());
        const int total = h->total();
        int dark = 0;
        if (n >= 2) {
            const uint32_t t = thresholdOf(darkShare, total);
            uint32_t sum = 0;
            dark = n - 1;
            // With threshold 6 and bins {5, 10, 100, 5}, the sums 5 and 15 stop the dark scan at
            // bin 1. From the top, 5 and 105 stop the light scan at bin 2, so the points become
            // 0.25 and 0.5.
            for (int i = 0; i <= n - 2; ++i) {
                sum += uint32_t(bins[size_t(i)]);
                if (sum >= t) {
                    dark = i;
                    break;
                }
            }
        }
        int light = -1;
        {
            const uint32_t t = thresholdOf(lightShare, total);
            uint32_t sum = 0;
            for (int i = n - 1; i >= 0; --i) {
                sum += uint32_t(bins[size_t(i)]);
                if (sum >= t) {
                    light = i;
                    break;
                }
            }
        }
        Adjustment_Levels::sChannelParams& p = levels[id];
        // An empty histogram gives the full range 0 to 1, which also avoids dividing by zero.
        p.SrcDark = n > 0 ? float(dark) / float(n) : 0.0f;
        p.SrcLight = n > 0 ? float(light) / float(n) : 1.0f;
        p.Gamma = 1.0f;
        p.DstDark = 0.0f;
        p.DstLight = 1.0f;
    }
    if (params.Algorithm == 2)
        return;
    // The weights add up to 1, so dark points 0.1, 0.2 and 0.3 merge to 0.181. All three entries
    // are read even when a channel is outside the set; that one contributes whatever levels holds
    // for it.
    const auto mix = [](float a, float b, float c) { return float(double(0.3f * a) + 0.59 * double(b) + 0.11 * double(c)); };
    if (model == 2) {
        const float d = mix(levels[2].SrcDark, levels[3].SrcDark, levels[4].SrcDark);
        const float w = mix(levels[2].SrcLight, levels[3].SrcLight, levels[4].SrcLight);
        for (int id = 2; id <= 4; ++id)
            if (ids & (1u << id)) {
                levels[id].SrcDark = d;
                levels[id].SrcLight = w;
            }
    } else if (model == 3) {
        const float d = 1.0f - mix(1.0f - levels[5].SrcDark, 1.0f - levels[6].SrcDark, 1.0f - levels[7].SrcDark);
        const float w = 1.0f - mix(1.0f - levels[5].SrcLight, 1.0f - levels[6].SrcLight, 1.0f - levels[7].SrcLight);
        for (int id = 5; id <= 7; ++id)
            if (ids & (1u << id)) {
                levels[id].SrcDark = d;
                levels[id].SrcLight = w;
            }
    } else if (model == 4) {
        // The points just found for ids 10 and 11 are dropped for the full range, while another
        // Lab channel in the set keeps its own stretch.
        for (int id = 10; id <= 11; ++id)
            if (ids & (1u << id)) {
                levels[id].SrcDark = 0.0f;
                levels[id].SrcLight = 1.0f;
            }
    }
}

} // namespace Pelor::Document
