#include "document/adjustments/ColorAdjustments.h"

#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/processing/RegionPixelLoop.h"
#include "document/adjustments/AdjustmentSupport.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using namespace DataStorage;
using namespace AdjustmentDetail;

namespace {

// A set whose colour part is not RGB becomes RGB, keeping alpha only; the
// profile goes.
void workInRgbUnlessRgb(ChannelSet* channels, CMM::cProfile::ptr_t* profile)
{
    if (!channels || (channels->bits() & kColorIds) == kRgbIds)
        return;
    *channels = ChannelSet(kRgbIds | (channels->bits() & (1u << ChannelId::Alpha)));
    if (profile)
        *profile = CMM::cProfile::ptr_t();
}

// Copies the source's alpha over the request's alpha region when the
// request names alpha and the planes differ.
void copyRequestedAlpha(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request)
{
    if (&src == &dst || !(request.flags().bits() & (1u << ChannelId::Alpha)))
        return;
    const Region area = Region::intersected(request.region(ChannelId::Alpha), src.rect().intersected(dst.rect()));
    if (src.hasChannel(ChannelId::Alpha) && dst.hasChannel(ChannelId::Alpha) && !area.isEmpty())
        copyRegion(dst, area, *src.channel(ChannelId::Alpha), ChannelId::Alpha, IPoint());
}

// A value in the units of 0..scale stored as T: integers rounded half away
// from zero and clamped, floats clamped to 0..1 (NaN as 0).
template <class T>
inline T storeSample(float v)
{
    if constexpr (std::is_same_v<T, float>) {
        return clampUnit(v);
    } else {
        if (!(v > 0.0f))
            return T(0);
        return T(std::min(v + 0.5f, SampleTraits<T>::max));
    }
}

} // namespace

// ---- Black and white ----

bool operator==(const Adjustment_BlackAndWhite::sParams& a, const Adjustment_BlackAndWhite::sParams& b)
{
    return std::equal(a.weights, a.weights + 6, b.weights) && a.hue == b.hue && a.saturation == b.saturation &&
           a.coloration == b.coloration;
}

void Adjustment_BlackAndWhite::WriteRecord(const sParams& p, SettingsGroupRW& group)
{
    group.setValue("Coloration", double(p.coloration));
    group.setValue("Hue", double(p.hue));
    group.setValue("Saturation", double(p.saturation));
    SettingsArrayRW mixer(group, "MixerParams", 6);
    for (int i = 0; i < 6; ++i) {
        mixer.setArrayIndex(i);
        mixer.setValue("V", double(p.weights[i]));
    }
}

void Adjustment_BlackAndWhite::ReadRecord(sParams& p, const SettingsGroupRO& group)
{
    p.coloration = float(readClamped(group, "Coloration", 0.0, 0.0, 1.0));
    p.hue = float(readClamped(group, "Hue", 0.0, 0.0, 1.0));
    p.saturation = float(readClamped(group, "Saturation", 0.0, 0.0, 1.0));
    SettingsArrayRO mixer(group, "MixerParams");
    const int n = std::min(mixer.size(), 6);
    for (int i = 0; i < n; ++i) {
        mixer.setArrayIndex(i);
        p.weights[i] = float(readClamped(mixer, "V", 0.0, kMinWeight, kMaxWeight));
    }
}

void Adjustment_BlackAndWhite::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, "BlackAndWhite");
    WriteRecord(params, own);
}

void Adjustment_BlackAndWhite::ReadParams(const SettingsGroupRO& group)
{
    ReadRecord(params, SettingsGroupRO(group, "BlackAndWhite"));
}

bool Adjustment_BlackAndWhite::IsEqual(const Adjustment* other) const
{
    const auto* o = dynamic_cast<const Adjustment_BlackAndWhite*>(other);
    return o && o->params == params;
}

void Adjustment_BlackAndWhite::AdjustWorkingFormat(ChannelSet* channels, int*, CMM::cProfile::ptr_t* profile) const
{
    workInRgbUnlessRgb(channels, profile);
}

namespace {

template <class T>
class BlackAndWhiteLoop : public tRegionPixelLoop<BlackAndWhiteLoop<T>> {
public:
    BlackAndWhiteLoop(const PixelPlane& src, PixelPlane& dst, const Adjustment_BlackAndWhite::sParams& p)
        : hue_(p.hue), saturation_(p.saturation), tint_(std::fabs(p.saturation) > 1e-6f)
    {
        this->setBounds(ISize(std::min(src.width(), dst.width()), std::min(src.height(), dst.height())));
        for (int id = ChannelId::Red; id <= ChannelId::Blue; ++id) {
            this->addInput(src.channel(id));
            this->addOutput(dst.hasChannel(id) ? dst.channelForWrite(id) : nullptr);
        }
        ready_ = this->inputCount() == 3 && this->outputCount() == 3;
        // Sector order: red, yellow, green, cyan, blue, magenta, red.
        const float* w = p.weights;
        const float table[7] = {w[0], w[5], w[1], w[3], w[2], w[4], w[0]};
        std::copy(table, table + 7, weights_);
    }
    bool ready() const { return ready_; }

    void processPixel(int i)
    {
        const float r = float(this->template inData<T>(0)[i]);
        const float g = float(this->template inData<T>(1)[i]);
        const float b = float(this->template inData<T>(2)[i]);
        const float mn = std::min({r, g, b}), mx = std::max({r, g, b});
        const float d = mx - mn;
        float h = 0.0f;
        if (d > 0.0f) {
            if (r == mx)
                h = (g - b) / d;
            else if (g == mx)
                h = 2.0f + (b - r) / d;
            else
                h = 4.0f + (r - g) / d;
            if (h < 0.0f)
                h += 6.0f;
            else if (h > 6.0f)
                h -= 6.0f;
        }
        // Samples that are not numbers have no sector.
        if (!(h >= 0.0f && h < 6.0f))
            h = 0.0f;
        const int s = int(h);
        const float f = h - float(s);
        const float lo = mn + weights_[s] * d;
        const float gray = lo + ((mn + weights_[s + 1] * d) - lo) * f;
        if (!tint_) {
            const T v = storeSample<T>(gray);
            this->template outData<T>(0)[i] = v;
            this->template outData<T>(1)[i] = v;
            this->template outData<T>(2)[i] = v;
            return;
        }
        const float scale = SampleTraits<T>::max;
        const float l = gray / scale;
        const float q = l < 0.5f ? l * (1.0f + saturation_) : l + saturation_ - l * saturation_;
        const float p = 2.0f * l - q;
        const auto channel = [&](float t) {
            if (t < 0.0f)
                t += 1.0f;
            if (t > 1.0f)
                t -= 1.0f;
            if (t < 1.0f / 6.0f)
                return p + (q - p) * 6.0f * t;
            if (t < 0.5f)
                return q;
            if (t < 2.0f / 3.0f)
                return p + (q - p) * (4.0f - 6.0f * t);
            return p;
        };
        this->template outData<T>(0)[i] = storeSample<T>(channel(hue_ + 1.0f / 3.0f) * scale);
        this->template outData<T>(1)[i] = storeSample<T>(channel(hue_) * scale);
        this->template outData<T>(2)[i] = storeSample<T>(channel(hue_ - 1.0f / 3.0f) * scale);
    }

private:
    float weights_[7];
    float hue_, saturation_;
    bool tint_;
    bool ready_ = false;
};

} // namespace

void Adjustment_BlackAndWhite::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                     ProgressData* progress, AdjustmentCache*) const
{
    ProgressStage stage(progress);
    const int type = dst.channelType(0);
    if (type != ElementType::UInt8 && type != ElementType::UInt16 && type != ElementType::Float)
        return;
    copyRequestedAlpha(src, dst, request);
    if (!(request.flags().bits() & kColorIds))
        return;
    dispatchSampleType(type, [&](auto sample) {
        using T = decltype(sample);
        if (src.channelType(ChannelId::Red) != SampleTraits<T>::code)
            return;
        BlackAndWhiteLoop<T> loop(src, dst, params);
        if (loop.ready())
            loop.run(requestArea(request), progress);
    });
}

} // namespace Pelor::Document
