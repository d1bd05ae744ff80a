/*
 * Applies brightness/contrast, inversion and posterizing to the requested channels of a pixel
 * plane. Each Apply narrows the request to the channel ids it handles, obtains an operation for
 * the plane's sample type and runs it over the requested regions. Brightness/contrast and
 * posterize precompute a table of results for integer samples and calculate float samples
 * directly. Their settings live in named sub-groups and are clamped when read.
 */
#include "document/adjustments/TonalAdjustments.h"

#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/processing/Invert.h"
#include "datastorage/processing/TileDrivers.h"
#include "document/adjustments/AdjustmentSupport.h"
#include "document/adjustments/CurvesLevels.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using namespace DataStorage;
using namespace AdjustmentDetail;

// ---- Brightness and contrast ----

void Adjustment_BrightnessContrast::WriteParams(SettingsGroupRW& group) const
{
    // ReadParams looks up the same sub-group and key names, so renaming one on either side makes
    // stored values read back as 0.
    SettingsGroupRW own(group, "BrightnessContrast");
    own.setValue("Brightness", params.brightness);
    own.setValue("Contrast", params.contrast);
}

void Adjustment_BrightnessContrast::ReadParams(const SettingsGroupRO& group)
{
    const SettingsGroupRO own(group, "BrightnessContrast");
    params.brightness = readClamped(own, "Brightness", 0.0, -200.0, 200.0);
    params.contrast = readClamped(own, "Contrast", 0.0, -200.0, 200.0);
}

bool Adjustment_BrightnessContrast::IsEqual(const Adjustment* other) const
{
    const auto* o = dynamic_cast<const Adjustment_BrightnessContrast*>(other);
    return o && o->params == params;
}

// Multiplying out b (c (v - m) + m) gives the gain b c and the offset m b - m b c. For 8 bits with
// m = 127.5, brightness 50 and contrast 100, b and c are both 1.5, the gain is 2.25 and the offset
// 191.25 - 286.875 = -95.625.
void Adjustment_BrightnessContrast::GainOffset(const sParams& p, float m, float M, bool cmyk, float* gain,
                                               float* offset)
{
    float bri = float(p.brightness);
    const float con = float(p.contrast);
    // With the doubling, b runs from 0 at -200 through 1 at 0 to 3 at 200.
    if (bri > 0.0f)
        bri *= 2.0f;
    const float b = float(1.0 + double(bri) / 200.0);
    const float c = float(1.0 + double(con) / 200.0);
    *gain = b * c;
    *offset = m * b - m * *gain;
    // Applies the mapping to M - v and inverts the result again: M - (gain (M - v) + offset) keeps
    // the gain and changes only the offset. In the example above it becomes -1.25 * 255 + 95.625 =
    // -223.125.
    if (cmyk)
        *offset = (1.0f - *gain) * M - *offset;
}

namespace {

// A float as a 64-bit fixed-point factor, saturated (NaN as 0).
int64_t fixedPoint(float v)
{
    const double s = double(v) * 2000.0;
    // Only NaN differs from itself. It must be caught before the cast, because converting NaN to
    // an integer is undefined.
    if (!(s == s))
        return 0;
    return int64_t(std::clamp(s, -1e15, 1e15));
}

} // namespace

template <class T>
ProcessingBrightnessContrast<T>::ProcessingBrightnessContrast(float gain, float offset)
    : gain_(gain), offset_(offset), fixedGain_(fixedPoint(gain)), fixedOffset_(fixedPoint(offset))
{
    // Filled in the body because map reads the fixed-point members, which the initialiser list has
    // set by then.
    if constexpr (std::is_integral_v<T>)
        table_ = sampleTable<T>([this](T v) { return map(v); });
}

template <class T>
T ProcessingBrightnessContrast<T>::map(T v) const
{
    if constexpr (std::is_same_v<T, float>) {
        return clampUnit(v * gain_ + offset_);
    } else {
        // With gain 2.25 and offset -95.625 the factors are 4500 and -191250. Sample 100 gives
        // 258750, which divided by 2000 is 129; sample 40 gives -11250 and becomes 0; sample 200
        // gives 354 and is cut to 255.
        const int64_t s = int64_t(v) * fixedGain_ + fixedOffset_;
        return s < 0 ? T(0) : T(std::min<int64_t>(s / 2000, int64_t(SampleTraits<T>::max)));
    }
}

template <class T>
int ProcessingBrightnessContrast<T>::argType(unsigned) const
{
    return SampleTraits<T>::code;
}

template <class T>
int ProcessingBrightnessContrast<T>::classify(const void* u1)
{
    // Tested first, so an identity mapping returns 1 even when u1 is set. The gain is near 0 in
    // the next test when brightness or contrast is -200; every sample then maps to the same value.
    if (std::fabs(gain_ - 1.0f) <= 1e-6f && std::fabs(offset_) <= 1e-6f)
        return 1;
    if (u1 || std::fabs(gain_) <= 1e-6f)
        return -1;
    return 0;
}

template <class T>
void ProcessingBrightnessContrast<T>::process(void* dst, const void* src, const int size[2], int)
{
    const auto* s = static_cast<const T*>(src);
    auto* d = static_cast<T*>(dst);
    const int w = size[0], h = size[1];
    // Rows lie 64 samples apart, counted in T and not in bytes, whatever width is processed; the
    // width must not exceed 64.
    for (int y = 0; y < h; ++y, s += 64, d += 64) {
        for (int x = 0; x < w; ++x) {
            if constexpr (std::is_same_v<T, float>)
                d[x] = map(s[x]);
            else
                d[x] = table_[s[x]];
        }
    }
}

// The member definitions are in this source file, so other files can link only against the sample
// types instantiated here.
template class ProcessingBrightnessContrast<uint8_t>;
template class ProcessingBrightnessContrast<uint16_t>;
template class ProcessingBrightnessContrast<float>;

void Adjustment_BrightnessContrast::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                          ProgressData* progress, AdjustmentCache*) const
{
    ProgressStage stage(progress);
    const uint32_t model = colorIdsOf(src);
    const bool lab = model == kLabIds;
    const uint32_t ids = request.flags().bits() & (lab ? 0x13feu : kColorIds);
    // When working in place, A and B already hold their values; a separate destination needs them
    // copied.
    if (lab && &src != &dst) {
        for (int id : {int(ChannelId::A), int(ChannelId::B)})
            if (src.hasChannel(id) && dst.hasChannel(id) && !request.region(1).isEmpty())
                copyRegion(dst, request.region(1), *src.channel(id), id, IPoint());
    }
    dispatchSampleType(src.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        float gain = 1.0f, offset = 0.0f;
        GainOffset(params, SampleTraits<T>::max * 0.5f, SampleTraits<T>::max, model == kCmykIds, &gain, &offset);
        BaseDataProcessing::ptr_t op(new ProcessingBrightnessContrast<T>(gain, offset));
        runOnChannels(op.get(), src, dst, ids, requestArea(request), progress);
    });
}

// ---- Invert ----

void Adjustment_Invert::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                              ProgressData* progress, AdjustmentCache*) const
{
    const uint32_t set = request.flags().bits();
    // A single requested channel skips the mask, so an id outside it can be inverted alone, but is
    // dropped when requested together with others.
    const uint32_t ids = bitCount(set) == 1 ? set : set & 0x80001fffu;
    ProgressStage stage(progress);
    const int type = dst.channelType(0);
    if (!isStandardElementType(type) || type == ElementType::Double)
        return;
    BaseDataProcessing::ptr_t op = createDataProcessing_invert(type, type);
    if (!op)
        return;
    // May be 0, but the division below is reached only for an id that is set, and then n is at
    // least 1.
    const int n = bitCount(ids);
    for (int id = 0; id < 32; ++id) {
        if (!(ids & (1u << id)))
            continue;
        // Comes before the test for missing channels, so each id in the set takes its 1/n share of
        // the progress even if it is skipped.
        if (progress && !progress->simpleMode())
            progress->nextStage(1.0 / n);
        if (!dst.hasChannel(id) || (&src != &dst && !src.hasChannel(id)))
            continue;
        ProcessingTarget target;
        target.channel = dst.channelForWrite(id);
        target.region = request.region(id);
        ProcessingSource source;
        // In place, the source is the channel just obtained for writing, so target.channel must be
        // set first.
        source.channel = &src == &dst ? target.channel : src.channel(id);
        runDataProcessing1(op.get(), target, source, nullptr);
        if (progress) {
            // Cancelling stops between channels: those already done stay inverted, the later ones
            // are not processed.
            if (progress->isCanceled())
                break;
            progress->step();
        }
    }
}

// ---- Posterize ----

void Adjustment_Posterize::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, "Posterize");
    own.setValue("Levels", levels);
}

void Adjustment_Posterize::ReadParams(const SettingsGroupRO& group)
{
    levels = readClampedInt(SettingsGroupRO(group, "Posterize"), "Levels", kDefaultLevels, 2, 255);
}

bool Adjustment_Posterize::IsEqual(const Adjustment* other) const
{
    const auto* o = dynamic_cast<const Adjustment_Posterize*>(other);
    return o && o->levels == levels;
}

// Picks one of n equal input bins and spreads the bin numbers over the full range. With 4 levels,
// d is 63.75 and c is 85: u = 0.5 gives x = 1.999, bin 1 and the result 85/255. The 0.001 keeps u
// = 1 in bin 3, which maps to 1, where a plain 4 would be one bin too many. NaN fails the
// comparison and gives 0.
float Adjustment_Posterize::PosterizeUnit(float u, int levels)
{
    const int n = std::clamp(levels, 2, 255);
    const float c = 255.0f / float(n - 1);
    const float d = 255.0f / float(n);
    const float x = u * 255.0f / d - 0.001f;
    const float bin = x > 0.0f ? std::trunc(std::min(x, 1e6f)) : 0.0f;
    return clampUnit(bin * c / 255.0f);
}

namespace {

template <class T>
T storeUnit(float w)
{
    // Rounds, since a tone such as 85/255 scaled back may fall just under the whole number and
    // truncation would lose a step.
    if constexpr (std::is_same_v<T, float>)
        return w;
    else
        return T(std::min(std::round(w * SampleTraits<T>::max), SampleTraits<T>::max));
}

template <class T>
float toUnit(T v)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return float(v) * (1.0f / 255.0f);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return float(v) * (1.0f / 65535.0f);
    else
        return v;
}

// The ids a per-pixel kind works on for a plane's colour channels: the
// model's channels, or Gray for any other set.
uint32_t pixelModelIds(uint32_t model)
{
    if (model == kRgbIds || model == kCmykIds || model == kLabIds)
        return model;
    return kGrayIds;
}

} // namespace

void Adjustment_Posterize::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                 ProgressData* progress, AdjustmentCache*) const
{
    ProgressStage stage(progress);
    const uint32_t ids = request.flags().bits() & kColorIds;
    if (!ids)
        return;
    // The requested colour channels of the source decide the model; a set
    // that is neither RGB, CMYK, Lab nor holds grey posterizes nothing.
    const uint32_t present = src.presentChannels(ChannelSet(ids)).bits();
    // Requesting only red and green of an RGB plane matches no model and leaves this empty; both
    // channels are then copied unchanged below.
    const uint32_t work = pixelModelIds(present) & present;
    dispatchSampleType(dst.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        // The table is indexed by source samples of type T, so planes of different types are left
        // alone, without even the copy at the end.
        if (src.channelType(0) != SampleTraits<T>::code)
            return;
        const int n = levels;
        BaseDataProcessing::ptr_t op;
        // Declared outside the branch because the lookup operation is given its address and still
        // needs it in runOnChannels.
        std::vector<T> table;
        if constexpr (std::is_integral_v<T>) {
            // Each integer sample maps through the table of every value.
            table = sampleTable<T>([&](T v) { return storeUnit<T>(PosterizeUnit(toUnit(v), n)); });
            op.reset(new TableLookupProcessing<T>(&table));
        } else {
            op = makeSampleMap<float>([n](float v) { return PosterizeUnit(v, n); });
        }
        // Colour channels change over the request's colour region.
        runOnChannels(op.get(), src, dst, work, request.region(1), progress);
        copyUnchanged(src, dst, ids & ~work, request);
    });
}

} // namespace Pelor::Document
