#include "document/adjustments/TonalAdjustments.h"

#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/processing/Invert.h"
#include "datastorage/processing/RegionPixelLoop.h"
#include "datastorage/processing/TileDrivers.h"
#include "document/adjustments/AdjustmentSupport.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using namespace DataStorage;
using namespace AdjustmentDetail;

// ---- Brightness and contrast ----

void Adjustment_BrightnessContrast::WriteParams(SettingsGroupRW& group) const
{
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

void Adjustment_BrightnessContrast::GainOffset(const sParams& p, float m, float M, bool cmyk, float* gain,
                                               float* offset)
{
    float bri = float(p.brightness);
    const float con = float(p.contrast);
    if (bri > 0.0f)
        bri *= 2.0f;
    const float b = float(1.0 + double(bri) / 200.0);
    const float c = float(1.0 + double(con) / 200.0);
    *gain = b * c;
    *offset = m * b - m * *gain;
    if (cmyk)
        *offset = (1.0f - *gain) * M - *offset;
}

namespace {

// A float as a 64-bit fixed-point factor, saturated (NaN as 0).
int64_t fixedPoint(float v)
{
    const double s = double(v) * 2000.0;
    if (!(s == s))
        return 0;
    return int64_t(std::clamp(s, -1e15, 1e15));
}

} // namespace

template <class T>
ProcessingBrightnessContrast<T>::ProcessingBrightnessContrast(float gain, float offset)
    : gain_(gain), offset_(offset), fixedGain_(fixedPoint(gain)), fixedOffset_(fixedPoint(offset))
{
}

template <class T>
int ProcessingBrightnessContrast<T>::argType(unsigned) const
{
    return SampleTraits<T>::code;
}

template <class T>
int ProcessingBrightnessContrast<T>::classify(const void* u1)
{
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
    for (int y = 0; y < h; ++y, s += 64, d += 64) {
        for (int x = 0; x < w; ++x) {
            if constexpr (std::is_same_v<T, float>) {
                d[x] = clampUnit(s[x] * gain_ + offset_);
            } else {
                const int64_t v = int64_t(s[x]) * fixedGain_ + fixedOffset_;
                d[x] = v < 0 ? T(0) : T(std::min<int64_t>(v / 2000, int64_t(SampleTraits<T>::max)));
            }
        }
    }
}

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
    const uint32_t ids = bitCount(set) == 1 ? set : set & 0x80001fffu;
    ProgressStage stage(progress);
    const int type = dst.channelType(0);
    if (!isStandardElementType(type) || type == ElementType::Double)
        return;
    BaseDataProcessing::ptr_t op = createDataProcessing_invert(type, type);
    if (!op)
        return;
    const int n = bitCount(ids);
    for (int id = 0; id < 32; ++id) {
        if (!(ids & (1u << id)))
            continue;
        if (progress && !progress->simpleMode())
            progress->nextStage(1.0 / n);
        if (!dst.hasChannel(id) || (&src != &dst && !src.hasChannel(id)))
            continue;
        ProcessingTarget target;
        target.channel = dst.channelForWrite(id);
        target.region = request.region(id);
        ProcessingSource source;
        source.channel = &src == &dst ? target.channel : src.channel(id);
        runDataProcessing1(op.get(), target, source, nullptr);
        if (progress) {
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

template <class T>
class PosterizeLoop : public tRegionPixelLoop<PosterizeLoop<T>> {
    using Base = tRegionPixelLoop<PosterizeLoop<T>>;

public:
    PosterizeLoop(const PixelPlane& in, PixelPlane& out, int levels) : levels_(levels)
    {
        this->setBounds(in.size());
        const uint32_t ids = pixelModelIds(colorIdsOf(in));
        for (int id = 1; id <= 12; ++id) {
            if ((ids & (1u << id)) && in.hasChannel(id) && out.hasChannel(id)) {
                this->addInput(in.channel(id));
                this->addOutput(out.channelForWrite(id));
            }
        }
        count_ = this->inputCount();
    }
    int count() const { return count_; }

    void processPixel(int index)
    {
        for (int k = 0; k < count_; ++k) {
            const float w = Adjustment_Posterize::PosterizeUnit(toUnit(this->template inData<T>(k)[index]), levels_);
            this->template outData<T>(k)[index] = storeUnit<T>(w);
        }
    }

private:
    int levels_;
    int count_ = 0;
};

} // namespace

void Adjustment_Posterize::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                 ProgressData* progress, AdjustmentCache*) const
{
    ProgressStage stage(progress);
    const int type = dst.channelType(0);
    const uint32_t ids = request.flags().bits() & kColorIds;
    if (!ids)
        return;
    dispatchSampleType(type, [&](auto sample) {
        using T = decltype(sample);
        PixelPlane p;
        for (int id = 1; id <= 12; ++id)
            if ((ids & (1u << id)) && src.hasChannel(id))
                p.setChannel(id, *src.channel(id));
        if (p.channelCount() == 0 || p.channelType(0) != SampleTraits<T>::code)
            return;
        PixelPlane q(p);
        {
            PosterizeLoop<T> loop(p, q, levels);
            if (loop.count() > 0)
                loop.run(requestArea(request), progress);
        }
        for (int id = 1; id <= 12; ++id)
            if ((ids & (1u << id)) && q.hasChannel(id) && dst.hasChannel(id))
                copyRegion(dst, request.region(id), *q.channel(id), id, IPoint());
    });
}

} // namespace Pelor::Document
