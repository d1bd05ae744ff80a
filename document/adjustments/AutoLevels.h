#pragma once

// Automatic colour correction: input black and white points of levels from
// the histograms of the image below, per channel or merged into one
// monochromatic contrast, with a share of the samples clipped at each end.

#include "datastorage/core/ElementTypes.h"
#include "datastorage/histograms/HistogramData.h"
#include "document/adjustments/CurvesLevels.h"

#include <vector>

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Pelor

namespace Pelor::Document {

struct sACCParams {
    // 1 monochromatic contrast, 2 per channel; 0 while a panel has not read
    // its options yet.
    int Algorithm = 1;
    // Percent of the samples cut off at the dark and the light end.
    float ShadowsClip = 0.1f;
    float HighlightsClip = 0.1f;

    void SetDefaults() { *this = sACCParams(); }
};

// The largest clip the options offer, in percent.
inline constexpr float kMaxACCClip = 9.99f;

// The sub-group "Auto": "Algorithm" (missing: 2; anything but 1 or 2 reads
// as 2), "ShadowsClip" and "HighlightsClip" (missing or not finite: 0.1;
// clamped to 0..9.99).
void ReadACCParams(const SettingsGroupRO& group, sACCParams& params);
void WriteACCParams(SettingsGroupRW& group, const sACCParams& params);

// The colour model of a channel set's colour ids: 2 RGB, 4 Lab, 3 CMYK (each
// when only its channels are present), 1 exactly grey, 5 exactly indexed,
// 0 none or mixed.
int ColorModelOfChannels(DataStorage::ChannelSet channels);

// Sets SrcDark and SrcLight (and Gamma 1, DstDark 0, DstLight 1) of each
// channel of the set from the first histogram of its id; CMYK leaves black
// alone and exchanges the clips. Channels without a histogram are skipped.
void ComputeAutoLevels(const sACCParams& params, DataStorage::ChannelSet channels,
                       const std::vector<DataStorage::HistogramData::Histogram>& histograms,
                       Adjustment_Levels::ChannelLevels& levels);

} // namespace Pelor::Document
