/*
 * Implements two tonal adjustments: storing and comparing their parameters, choosing a working
 * format and writing the result planes. Threshold chooses a loop by sample type and by the
 * destination's colour model, then runs it rectangle by rectangle. Exposure turns its parameters
 * into one curve, which a single loop applies to the colour channels over the whole region. Both
 * loops bind their channels in the constructor, and processPixel reaches them by the position in
 * which they were bound, so the binding order and the indices must change together.
 */
#include "document/adjustments/PixelAdjustments.h"

#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/processing/RegionPixelLoop.h"
#include "document/adjustments/AdjustmentSupport.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using namespace DataStorage;
using namespace AdjustmentDetail;

namespace {

// A set whose colour part is replaced by RGB, keeping alpha and nothing
// else; the profile goes.
void workInRgb(ChannelSet* channels, CMM::cProfile::ptr_t* profile)
{
    // The alpha bit is read before the set is overwritten. channels must not be null here, while
    // profile may be.
    const uint32_t alpha = channels->bits() & (1u << ChannelId::Alpha);
    *channels = ChannelSet(kRgbIds | alpha);
    if (profile)
        *profile = CMM::cProfile::ptr_t();
}

} // namespace

// ---- Threshold ----

void Adjustment_Threshold::WriteParams(SettingsGroupRW& group) const
{
    // The value sits in a sub-group named like its key; ReadParams opens the same pair, so a
    // renamed one would make saved settings fall back to the default.
    SettingsGroupRW own(group, "Threshold");
    own.setValue("Threshold", threshold);
}

void Adjustment_Threshold::ReadParams(const SettingsGroupRO& group)
{
    threshold = readClampedInt(SettingsGroupRO(group, "Threshold"), "Threshold", kDefaultThreshold, 0, 100);
}

bool Adjustment_Threshold::IsEqual(const Adjustment* other) const
{
    const auto* o = dynamic_cast<const Adjustment_Threshold*>(other);
    // An adjustment of another type, or null, fails the cast and counts as different.
    return o && o->threshold == threshold;
}

void Adjustment_Threshold::AdjustWorkingFormat(ChannelSet* channels, int*, CMM::cProfile::ptr_t* profile) const
{
    // Only the complete CMYK set is converted. A set with just some of its channels keeps its
    // format and is thresholded channel by channel.
    if (channels && (channels->bits() & kColorIds) == kCmykIds)
        workInRgb(channels, profile);
}

namespace {

// Rgb takes one decision from the three channels together, Lab decides on L alone, and Channel
// decides for a single id without regard to the others.
enum class ThresholdMode { Rgb, Lab, Channel };

// Brings the percentage into the units of the samples, so that the pixel loop compares without
// converting each sample.
template <class T>
struct ThresholdScale {
    using Value = std::conditional_t<std::is_same_v<T, float>, float, int>;
    // The integer result is cut, not rounded: 50 at 8 bits is 127.5 and becomes 127, so a sample
    // of 127 turns black and 128 turns white. The float result for 50 is 0.5.
    static Value threshold(int t)
    {
        if constexpr (std::is_same_v<T, float>)
            return float(t) / 100.0f;
        else
            return int(float(t) * SampleTraits<T>::max / 100.0f);
    }
    static constexpr T full = T(SampleTraits<T>::max);
    // The neutral chroma of Lab: 127, 32767 or 0.5.
    static constexpr T neutral = std::is_same_v<T, float> ? T(0.5f) : T(int(SampleTraits<T>::max) / 2);
};

// The base class takes this class as its template argument and so can reach processPixel without a
// virtual call.
template <class T, ThresholdMode Mode>
class ThresholdLoop : public tRegionPixelLoop<ThresholdLoop<T, Mode>> {
public:
    using Scale = ThresholdScale<T>;

    // Rgb: R, G, B in and out; Lab: L in, L, a, b out; Channel: the one id.
    ThresholdLoop(const PixelPlane& src, PixelPlane& dst, int t, int id) : t_(Scale::threshold(t))
    {
        this->setBounds(dst.size());
        if constexpr (Mode == ThresholdMode::Rgb) {
            for (int c = ChannelId::Red; c <= ChannelId::Blue; ++c) {
                this->addInput(src.channel(c));
                this->addOutput(dst.channelForWrite(c));
            }
            // processPixel uses slots 0 to 2 without a check, so the loop counts as ready only
            // with all three channels bound on both sides.
            ready_ = this->inputCount() == 3 && this->outputCount() == 3;
        } else if constexpr (Mode == ThresholdMode::Lab) {
            // Only L is read; a and b are outputs alone, because their old values have no part in
            // the result.
            this->addInput(src.channel(ChannelId::L));
            for (int c = ChannelId::L; c <= ChannelId::B; ++c)
                this->addOutput(dst.channelForWrite(c));
            ready_ = this->inputCount() == 1 && this->outputCount() == 3;
        } else {
            this->addInput(src.channel(id));
            this->addOutput(dst.channelForWrite(id));
            ready_ = this->inputCount() == 1 && this->outputCount() == 1;
        }
    }
    bool ready() const { return ready_; }

    // Above the threshold: full; otherwise (NaN too for float) 0.
    T classify(typename Scale::Value v) const { return v <= t_ ? T(0) : Scale::full; }

    void processPixel(int i)
    {
        if constexpr (Mode == ThresholdMode::Rgb) {
            const T r = this->template inData<T>(0)[i];
            const T g = this->template inData<T>(1)[i];
            const T b = this->template inData<T>(2)[i];
            // The weights add up to 1000, so white keeps its full value. At 8 bits pure green
            // gives 587 * 255 / 1000 = 149 and pure red 76, which a threshold of 50 percent (127)
            // turns white and black. At 16 bits the sum reaches at most 65535000, which fits an
            // int.
            typename Scale::Value l;
            if constexpr (std::is_same_v<T, float>)
                l = ((299.0f * r + 587.0f * g) + 114.0f * b) / 1000.0f;
            else
                l = (299 * int(r) + 587 * int(g) + 114 * int(b)) / 1000;
            const T out = classify(l);
            this->template outData<T>(0)[i] = out;
            this->template outData<T>(1)[i] = out;
            this->template outData<T>(2)[i] = out;
        } else if constexpr (Mode == ThresholdMode::Lab) {
            this->template outData<T>(0)[i] = classify(this->template inData<T>(0)[i]);
            // With both chroma channels neutral the pixel is pure black or pure white, whatever
            // colour it had.
            this->template outData<T>(1)[i] = Scale::neutral;
            this->template outData<T>(2)[i] = Scale::neutral;
        } else {
            this->template outData<T>(0)[i] = classify(this->template inData<T>(0)[i]);
        }
    }

private:
    typename Scale::Value t_;
    bool ready_ = false;
};

template <class T, ThresholdMode Mode>
void thresholdRect(const PixelPlane& src, PixelPlane& dst, int t, int id, const IRect& rect, ProgressData* progress)
{
    // Each rectangle gets a loop of its own. If a channel could not be bound, nothing is written
    // and no error is reported.
    ThresholdLoop<T, Mode> loop(src, dst, t, id);
    if (loop.ready())
        loop.runRect(rect, progress);
}

template <class T>
void applyThreshold(const Adjustment_Threshold& adj, const PixelPlane& src, PixelPlane& dst,
                    const ChannelRegions& request, ProgressData* progress)
{
    // From here on set holds the ids that the channel by channel branch below will threshold.
    uint32_t set = request.flags().bits();
    const uint32_t colour = set & kColorIds;
    // True when the colour ids asked for all belong to one model; a part of a model, such as red
    // alone, is enough.
    const bool oneModel = colour == kGrayIds || (colour && !(colour & ~kRgbIds)) ||
                          (colour && !(colour & ~kCmykIds)) || (colour && !(colour & ~kLabIds)) ||
                          colour == (1u << ChannelId::Indexed);
    const bool reduce = oneModel || bitCount(set) > 1;
    if (reduce) {
        // Must be read before the next statement narrows set.
        const bool alphaAsked = set & (1u << ChannelId::Alpha);
        set &= 0x80001fffu;
        // When several channels are asked for, alpha is carried over unchanged instead of being
        // thresholded. In place (src is dst) it is already there. The copy comes before the test
        // for an empty area, so it doesn't depend on the colour part.
        if (bitCount(set) > 1 && alphaAsked && &src != &dst && src.hasChannel(ChannelId::Alpha) &&
            dst.hasChannel(ChannelId::Alpha) && !request.region(ChannelId::Alpha).isEmpty())
            copyRegion(dst, request.region(ChannelId::Alpha), *src.channel(ChannelId::Alpha), ChannelId::Alpha,
                       IPoint());
    }
    // Past this test there is an area to work on, and n can divide the progress below.
    const Region area = requestArea(request);
    if (area.isEmpty())
        return;
    // RGB and Lab need their channels together, so the destination's model selects the loop for
    // them; with any other model the ids in set are handled one at a time.
    const uint32_t model = colorIdsOf(dst);
    const int t = adj.threshold;
    const int n = area.rectCount();
    for (const IRect& rect : area.rects()) {
        // Each rectangle counts as an equal share, whatever its size: with 4 rectangles a stage is
        // 0.25.
        if (progress && !progress->simpleMode())
            progress->nextStage(1.0 / n);
        if (model == kRgbIds) {
            thresholdRect<T, ThresholdMode::Rgb>(src, dst, t, 0, rect, progress);
        } else if (model == kLabIds) {
            thresholdRect<T, ThresholdMode::Lab>(src, dst, t, 0, rect, progress);
        } else {
            for (int id = 1; id < 31; ++id)
                if (set & (1u << id))
                    thresholdRect<T, ThresholdMode::Channel>(src, dst, t, id, rect, progress);
        }
        // Cancelling takes effect between rectangles, and those already done stay written.
        if (progress && progress->isCanceled())
            break;
    }
}

} // namespace

void Adjustment_Threshold::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                 ProgressData* progress, AdjustmentCache*) const
{
    ProgressStage stage(progress);
    // The destination's type is used to read the source too, so both planes must hold the same
    // sample type.
    dispatchSampleType(dst.channelType(0), [&](auto sample) {
        applyThreshold<decltype(sample)>(*this, src, dst, request, progress);
    });
}

// ---- Exposure ----

void Adjustment_Exposure::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, "Exposure");
    own.setValue("exposition", params.exposition);
    own.setValue("offset", params.offset);
    own.setValue("gamma", params.gamma);
}

void Adjustment_Exposure::ReadParams(const SettingsGroupRO& group)
{
    const SettingsGroupRO own(group, "Exposure");
    params.exposition = float(readClamped(own, "exposition", 0.0, -kMaxExposition, kMaxExposition));
    params.offset = float(readClamped(own, "offset", 0.0, -kMaxOffset, kMaxOffset));
    params.gamma = float(readClamped(own, "gamma", 1.0, kMinGamma, kMaxGamma));
}

bool Adjustment_Exposure::IsEqual(const Adjustment* other) const
{
    const auto* o = dynamic_cast<const Adjustment_Exposure*>(other);
    if (!o)
        return false;
    // Numbers within 1e-6 count as equal, but the three sampled colours must match exactly. A new
    // eyedropper sample therefore makes two adjustments differ even if the numbers stay. A NaN
    // makes the comparison fail.
    const sParams& a = params;
    const sParams& b = o->params;
    return std::fabs(a.gamma - b.gamma) <= 1e-6f && std::fabs(a.exposition - b.exposition) <= 1e-6f &&
           std::fabs(a.offset - b.offset) <= 1e-6f && a.blackPoint == b.blackPoint && a.whitePoint == b.whitePoint &&
           a.grayPoint == b.grayPoint;
}

void Adjustment_Exposure::AdjustWorkingFormat(ChannelSet* channels, int*, CMM::cProfile::ptr_t* profile) const
{
    if (!channels)
        return;
    // The match is exact, so a part of RGB, such as red alone, is widened to the full set as well.
    const uint32_t colour = channels->bits() & kColorIds;
    if (colour != kGrayIds && colour != kRgbIds)
        workInRgb(channels, profile);
}

void Adjustment_Exposure::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                ProgressData* progress, AdjustmentCache* cache) const
{
    // The region asked for id 1 is used for all the colour channels. Alpha is not written here.
    ApplyExposure(src, dst, params, request.region(1), cache, progress);
}

namespace {

// A parameter held to lo..hi, NaN as the neutral value.
float held(float v, float lo, float hi, float neutral)
{
    // Only NaN differs from itself. It needs this test because std::clamp would pass it through;
    // infinities are held to lo or hi by the clamp.
    if (!(v == v))
        return neutral;
    return std::clamp(v, lo, hi);
}

} // namespace

ExposureCurve::ExposureCurve(const Adjustment_Exposure::sParams& p)
{
    const float exposition = held(p.exposition, -Adjustment_Exposure::kMaxExposition,
                                  Adjustment_Exposure::kMaxExposition, 0.0f);
    offset_ = held(p.offset, -Adjustment_Exposure::kMaxOffset, Adjustment_Exposure::kMaxOffset, 0.0f);
    // The lower limit of 0.01 keeps the division below finite: the exponent is at most 100.
    const float gamma = held(p.gamma, Adjustment_Exposure::kMinGamma, Adjustment_Exposure::kMaxGamma, 1.0f);
    invGamma_ = 1.0f / gamma;
    // operator() does not apply the gain; ExposureLoop::exposed multiplies by it first. An
    // exposition of 1 gives about 1.363.
    gain_ = std::exp(0.31f * exposition);
    // The shape depends on the size of the offset alone. Its sign decides in operator() whether
    // the curve or its inverse is used.
    const float a = std::fabs(offset_);
    const float cube = std::pow(2.0f * a, 1.0f / 3.0f);
    lift_ = (2.0f * a * 1.033f + (1.0f - 2.0f * a) * 1.16f) * std::sqrt(a);
    shift_ = a * 0.5f * 1.136f;
    knee_ = (1.0f - shift_) * cube * 1.2f;
    // Without an offset knee_ is 0 and the divisions would fail. The coefficients then stay 0, and
    // operator() leaves a sample between 0 and 1 as it is, before gamma.
    if (a > 0.0f) {
        // These coefficients make the parabola meet the line x + shift_ at the knee with the same
        // value and a slope of 1, so there is no step or kink. An offset of 0.125 gives a lift of
        // about 0.399, a shift of 0.071 and a knee of 0.702, where both pieces yield 0.773.
        linear_ = 2.0f * (shift_ + knee_ - lift_) / knee_ - 1.0f;
        quadratic_ = (1.0f - linear_) / (2.0f * knee_);
    }
}

float ExposureCurve::operator()(float x) const
{
    if (offset_ > 0.0f) {
        // A lifted black starts at lift_ and follows the parabola up to the knee; beyond it the
        // samples only move up by shift_.
        x = x < knee_ ? quadratic_ * x * x + linear_ * x + lift_ : x + shift_;
    } else if (x <= lift_) {
        // A negative offset runs the same curve backwards: what a positive one would lift from
        // black returns to black.
        x = 0.0f;
    } else if (x < knee_ + shift_) {
        // Solves the parabola for its input. With an offset of -0.125, 0.399 goes to 0 and 0.773
        // to 0.702, the reverse of the positive case. The test of d keeps the root from turning
        // into NaN.
        const float d = linear_ * linear_ - 4.0f * quadratic_ * (lift_ - x);
        x = d >= 0.0f ? (std::sqrt(d) - linear_) / (2.0f * quadratic_) : 0.0f;
    } else {
        x = x - shift_;
    }
    // The clamp has to come before the power, since a negative base with a fractional exponent
    // gives NaN. With a gamma of 2, 0.25 becomes 0.5.
    x = clampUnit(x);
    return clampUnit(std::pow(x, invGamma_));
}

namespace {

template <class T>
class ExposureLoop : public tRegionPixelLoop<ExposureLoop<T>> {
public:
    ExposureLoop(const PixelPlane& src, PixelPlane& dst, uint32_t ids, const ExposureCurve& curve, float maximum)
        : curve_(curve), maximum_(maximum)
    {
        this->setBounds(dst.size());
        for (int id = 1; id <= 12; ++id)
            if ((ids & (1u << id)) && src.hasChannel(id) && dst.hasChannel(id)) {
                // Input and output of an id are added as a pair, so index k means the same channel
                // on both sides. An id that one of the planes lacks is left out.
                this->addInput(src.channel(id));
                this->addOutput(dst.channelForWrite(id));
            }
        count_ = this->inputCount();
        // Must come after curve_ and maximum_ are set, because exposed reads both. Afterwards an
        // integer pixel costs one table access per channel instead of a power.
        if constexpr (std::is_integral_v<T>)
            table_ = sampleTable<T>([&](T v) { return exposed(v); });
    }

    // Integers take the integer part.
    T exposed(T v) const
    {
        float x;
        // Doubles are divided and multiplied in double and narrowed only for the curve.
        if constexpr (std::is_same_v<T, double>)
            x = float(v / double(maximum_) * double(curve_.gain()));
        else
            x = float(v) / maximum_ * curve_.gain();
        // Clamped before the cast, so the value fits T. At 8 bits with an exposition of 1, no
        // offset and a gamma of 1, a sample of 100 gives 136.34 and is stored as 136, while 200
        // would give 272 and is held to 255.
        return T(std::clamp(curve_(x) * maximum_, 0.0f, maximum_));
    }

    void processPixel(int i)
    {
        for (int k = 0; k < count_; ++k) {
            const T v = this->template inData<T>(k)[i];
            if constexpr (std::is_integral_v<T>)
                this->template outData<T>(k)[i] = table_[v];
            else
                this->template outData<T>(k)[i] = exposed(v);
        }
    }

private:
    // Held by reference: the curve must outlive the loop, as the local one in ApplyExposure does.
    const ExposureCurve& curve_;
    float maximum_;
    int count_ = 0;
    // Integer samples: the result of every value.
    std::vector<T> table_;
};

template <class T>
void runExposure(const PixelPlane& src, PixelPlane& dst, uint32_t ids, const ExposureCurve& curve, float maximum,
                 const Region& region, ProgressData* progress)
{
    ExposureLoop<T> loop(src, dst, ids, curve, maximum);
    loop.run(region, progress);
}

} // namespace

void ApplyExposure(const PixelPlane& src, PixelPlane& dst, Adjustment_Exposure::sParams params, const Region& region,
                   AdjustmentCache*, ProgressData* progress)
{
    const uint32_t model = colorIdsOf(src);
    if (model != kGrayIds && model != kRgbIds)
        return;
    const ExposureCurve curve(params);
    // The source's type decides for both planes, so the destination must hold the same one.
    // Floating point planes use 1 as full scale, and results above it are cut.
    switch (src.channelType(0)) {
    case ElementType::UInt8:
        runExposure<uint8_t>(src, dst, model, curve, 255.0f, region, progress);
        break;
    case ElementType::UInt16:
        runExposure<uint16_t>(src, dst, model, curve, 65535.0f, region, progress);
        break;
    case ElementType::Float:
        runExposure<float>(src, dst, model, curve, 1.0f, region, progress);
        break;
    case ElementType::Double:
        runExposure<double>(src, dst, model, curve, 1.0f, region, progress);
        break;
    default:
        break;
    }
}

} // namespace Pelor::Document
