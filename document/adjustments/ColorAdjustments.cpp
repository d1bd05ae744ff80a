/*
 * Applies two colour adjustments pixel by pixel to RGB planes: a weighted conversion to grey with
 * an optional tint, and a change of saturation in HSV terms. In both, AdjustWorkingFormat asks for
 * an RGB working format, and Apply copies the requested alpha, picks the sample type and runs a
 * region loop whose processPixel handles one pixel. A loop starts when source and destination
 * share the sample type and have the three channels; otherwise the colour stays untouched.
 * Parameters read from settings are clamped to their ranges first.
 */
#include "document/adjustments/ColorAdjustments.h"

#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/processing/RegionPixelLoop.h"
#include "document/adjustments/AdjustmentSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelor::Document {

using namespace DataStorage;
using namespace AdjustmentDetail;

namespace {

// A set whose colour part is not RGB becomes RGB, keeping alpha only; the
// profile goes.
void workInRgbUnlessRgb(ChannelSet* channels, CMM::cProfile::ptr_t* profile)
{
    // The match is exact, so a set with red alone is widened too; the loops below need red, green
    // and blue together.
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
        // The negated test also catches NaN. For 8 bits, 127.5 becomes 128, and 254.8 plus a half
        // is cut to 255. The limit is applied before the conversion, which would be undefined for
        // a value out of range.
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
    // Weights beyond the stored array keep the value p came in with, extra entries are ignored,
    // and an entry without "V" falls back to 0.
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

// Grey is the smallest sample plus a weighted share of the spread between largest and smallest.
// The weight comes from the hue, interpolated between the two nearest of six colours, so a neutral
// pixel with no spread keeps its value whatever the weights are.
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
        // The stored order is red, green, blue, cyan, magenta, yellow, hence the shuffled indices.
        // Red is repeated at the end so that sector 5 can read weights_[s + 1] without wrapping.
        const float table[7] = {w[0], w[5], w[1], w[3], w[2], w[4], w[0]};
        std::copy(table, table + 7, weights_);
    }
    bool ready() const { return ready_; }

    void processPixel(int i)
    {
        // All three inputs are read before an output is written, which matters when source and
        // destination are the same plane.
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
            // A tiny negative hue plus 6 can round to exactly 6. The check further down then turns
            // it into 0, so the sector index stays within 0..5.
            if (h < 0.0f)
                h += 6.0f;
            else if (h > 6.0f)
                h -= 6.0f;
        }
        // Samples that are not numbers have no sector.
        if (!(h >= 0.0f && h < 6.0f))
            h = 0.0f;
        // For 200, 100, 50 the spread is 150 and h is 1/3, a third of the way from red to yellow.
        // With weights 0.4 and 0.6 the two ends are 110 and 140, and grey becomes 120.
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
        // This is the usual HSL to RGB conversion with grey as the lightness. At lightness 0.5,
        // saturation 0.5 and hue 0, q is 0.75 and p is 0.25, so an 8-bit pixel becomes 191, 64,
        // 64.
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
        // The loop reads its inputs as T, so a source of another type is skipped rather than
        // converted.
        if (src.channelType(ChannelId::Red) != SampleTraits<T>::code)
            return;
        BlackAndWhiteLoop<T> loop(src, dst, params);
        if (loop.ready())
            loop.run(UniteRequestRegions(request), progress);
    });
}

// ---- Vibrance and saturation ----

void Adjustment_VibranceSaturation::sParams::Write(SettingsGroupRW& group) const
{
    group.setValue("Vibrance", Vibrance);
    group.setValue("Saturation", Saturation);
}

void Adjustment_VibranceSaturation::sParams::Read(const SettingsGroupRO& group)
{
    Vibrance = readClamped(group, "Vibrance", 0.0, -100.0, 100.0);
    Saturation = readClamped(group, "Saturation", 0.0, -100.0, 100.0);
}

void Adjustment_VibranceSaturation::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, "VibranceSaturation");
    params.Write(own);
}

void Adjustment_VibranceSaturation::ReadParams(const SettingsGroupRO& group)
{
    params.Read(SettingsGroupRO(group, "VibranceSaturation"));
}

bool Adjustment_VibranceSaturation::IsEqual(const Adjustment* other) const
{
    const auto* o = dynamic_cast<const Adjustment_VibranceSaturation*>(other);
    return o && o->params == params;
}

void Adjustment_VibranceSaturation::AdjustWorkingFormat(ChannelSet* channels, int* elementType,
                                                        CMM::cProfile::ptr_t* profile) const
{
    if (elementType)
        *elementType = ElementType::Float;
    workInRgbUnlessRgb(channels, profile);
}

namespace {

// The hue weight of the saturation curves for h in 0..1.
float hueWeight(float h, float f0, float f1)
{
    // The pieces join up: f0 at 0 falls to 0 at 0.165, rises to f1 at 0.3, stays there up to 0.5,
    // climbs to 1 at 0.67 and eases back to f0 at 0.85, which also fits the wrap at 1. With f1 =
    // 0.1, h = 0.585 gives 0.55.
    if (h >= 0.0f && h < 0.165f) {
        const float r = h / 0.165f;
        return f0 * (1.0f - r * r);
    }
    if (h >= 0.165f && h < 0.3f)
        return f1 * (h - 0.165f) / (0.3f - 0.165f);
    if (h >= 0.3f && h < 0.5f)
        return f1;
    if (h >= 0.5f && h < 0.67f) {
        const float e = (h - 0.5f) / (0.67f - 0.5f);
        return f1 * (1.0f - e) + e;
    }
    if (h >= 0.67f && h < 0.85f) {
        const float e = (h - 0.67f) / (0.85f - 0.67f);
        const float E = 3.0f * e * e - 2.0f * e * e * e;
        return (1.0f - E) + E * f0;
    }
    return f0;
}

} // namespace

// Vibrance v turns S into S1, then saturation s turns S1 into the result. H counts sectors 0..6, S
// is 0..1, and v and s are -1..1. With v = s = 0 the value comes back unchanged, and S = 0 gives 0
// in every branch, so greys never gain colour.
float Adjustment_VibranceSaturation::Saturate(float S, float H, float v, float s)
{
    float S1;
    if (v < 0.0f) {
        const float k = std::sqrt(std::fabs(v));
        // The polynomial is S times (1 - S) squared, which is not negative for S in 0..1. At v =
        // -1, k is 1 and the mix reduces to half of 3S² - 2S³, so S = 0.5 drops to 0.25.
        const float p = std::pow(S * S * S - 2.0f * S * S + S, 0.5f);
        S1 = (1.0f - k) * S + 0.5f * k * ((1.0f - k) * (S + S * p) + k * (3.0f * S * S - 2.0f * S * S * S));
    } else {
        const float q = 1.0f - std::sqrt(std::fabs(1.0f - v));
        // The weight w is the distance around the circle from hue 1, yellow: 0 there and 1 at hue
        // 4, blue. The 7 handles the wrap. At full vibrance S = 0.5 rises to about 0.65 for yellow
        // and 0.82 for blue.
        const float w = std::min(std::fabs(H - 7.0f), std::fabs(H - 1.0f)) / 3.0f;
        const float A = 1.0f - std::pow(1.0f - S, 2.5f);
        const float B1 = 1.0f - std::pow(1.0f - S, 1.5f);
        S1 = (1.0f - q) * S + q * (w * A + (1.0f - w) * B1);
    }
    const float h = H / 6.0f;
    const float m = std::fabs(s), s2 = s * s;
    float S2;
    if (s >= 0.0f) {
        // Near blue the weight approaches 1 and the gentle curve J prevails; from red to cyan the
        // steeper K does. For S1 = 0.5 at s = 1, J is about 0.58 while K is already clamped to 1.
        const float a = hueWeight(h, 0.4f - 0.09f * s2, 0.12f - 0.04f * s2);
        const float g = S1 * S1 * S1 - 2.0f * S1 * S1 + S1;
        const float J = (1.0f - s) * S1 + s * (S1 + std::pow(g, 1.2f));
        const float K = clampUnit(S1 + 2.5f * s * S1 * S1);
        S2 = clampUnit(a * J + (1.0f - a) * K);
    } else {
        const float a = hueWeight(h, 0.4f * (1.0f - s2), 0.1f * (1.0f - s2));
        // Without the cap g would be 0 at T = 1, and U would stay at 1 until s reached -1, so a
        // fully saturated colour would not fade through U.
        const float T = std::clamp(S1, 0.0f, 0.995f);
        const float g = T * T * T - 2.0f * T * T + T;
        // At s = -1 U is set to exactly 0 and W carries the factor 1 - sqrt(1), so the result is
        // grey.
        const float U = std::fabs(s + 1.0f) <= 1e-6f ? 0.0f : T - T * std::pow(g, 1.0f - m);
        const float P = std::pow(g, 1.0f - 0.9f * m);
        const float W = (1.0f - std::sqrt(m)) * (T * P + T);
        const float Z = std::pow(a, 0.99f * T + 0.01f);
        S2 = Z * U + (1.0f - Z) * W;
    }
    return clampUnit(S2);
}

namespace {

template <class T>
class VibranceLoop : public tRegionPixelLoop<VibranceLoop<T>> {
public:
    VibranceLoop(const PixelPlane& src, PixelPlane& dst, float v, float s) : v_(v), s_(s)
    {
        this->setBounds(ISize(std::min(src.width(), dst.width()), std::min(src.height(), dst.height())));
        for (int id = ChannelId::Red; id <= ChannelId::Blue; ++id) {
            this->addInput(src.channel(id));
            this->addOutput(dst.hasChannel(id) ? dst.channelForWrite(id) : nullptr);
        }
        ready_ = this->inputCount() == 3 && this->outputCount() == 3;
    }
    bool ready() const { return ready_; }

    // Samples as floats (integers scaled to 0..1); negative and NaN as 0,
    // infinity as the largest float, so that no product of the HSV round
    // trip is 0 x infinity (a not-a-number in all three channels).
    static float read(T v)
    {
        float x = std::is_same_v<T, float> ? float(v) : float(v) / SampleTraits<T>::max;
        return x > 0.0f ? std::min(x, std::numeric_limits<float>::max()) : 0.0f;
    }
    // Float results are not clamped, so values above 1 survive; Sf within 0..1 keeps each channel
    // between 0 and V.
    static T write(float x)
    {
        if constexpr (std::is_same_v<T, float>)
            return x;
        else
            return storeSample<T>(x * SampleTraits<T>::max);
    }

    void processPixel(int i)
    {
        const float R = read(this->template inData<T>(0)[i]);
        const float G = read(this->template inData<T>(1)[i]);
        const float B = read(this->template inData<T>(2)[i]);
        const float V = std::max({R, G, B}), n = std::min({R, G, B}), d = V - n;
        float H = 0.0f;
        if (d > 0.0f) {
            if (V == R)
                H = (G - B) / d + (B > G ? 6.0f : 0.0f);
            else if (V == G)
                H = (B - R) / d + 2.0f;
            else
                H = (R - G) / d + 4.0f;
        }
        const float S = V == 0.0f ? 0.0f : 1.0f - n / V;
        const float Sf = Adjustment_VibranceSaturation::Saturate(S, H, v_, s_);
        // V, the largest channel, is kept, so a fully desaturated pixel turns into a grey of that
        // value and not of an average.
        float r = V, g = V, b = V;
        if (Sf != 0.0f) {
            const float hh = H < 6.0f && H >= 0.0f ? H : 0.0f;
            const int k = int(hh);
            const float f = hh - float(k);
            // For 0.8, 0.4, 0.2 the sector is 0 and f is 1/3; lowering the saturation from 0.75 to
            // 0.5 gives 0.8, 0.533, 0.4.
            const float P0 = (1.0f - Sf) * V, Q0 = (1.0f - Sf * f) * V, T0 = (1.0f - Sf * (1.0f - f)) * V;
            switch (k) {
            case 0: r = V, g = T0, b = P0; break;
            case 1: r = Q0, g = V, b = P0; break;
            case 2: r = P0, g = V, b = T0; break;
            case 3: r = P0, g = Q0, b = V; break;
            case 4: r = T0, g = P0, b = V; break;
            default: r = V, g = P0, b = Q0; break;
            }
        }
        this->template outData<T>(0)[i] = write(r);
        this->template outData<T>(1)[i] = write(g);
        this->template outData<T>(2)[i] = write(b);
    }

private:
    float v_, s_;
    bool ready_ = false;
};

} // namespace

void Adjustment_VibranceSaturation::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                          ProgressData* progress, AdjustmentCache*) const
{
    ProgressStage stage(progress);
    // Alpha is copied even if the colour types below do not match, as no type test comes before it
    // here.
    copyRequestedAlpha(src, dst, request);
    const float v = float(params.Vibrance / 100.0);
    const float s = float(params.Saturation / 100.0);
    const int type = dst.channelType(0);
    dispatchSampleType(type, [&](auto sample) {
        using T = decltype(sample);
        if (src.channelType(ChannelId::Red) != SampleTraits<T>::code)
            return;
        VibranceLoop<T> loop(src, dst, v, s);
        if (loop.ready())
            loop.run(UniteRequestRegions(request), progress);
    });
}

} // namespace Pelor::Document
