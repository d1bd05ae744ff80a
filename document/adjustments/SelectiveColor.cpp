/*
 * Corrects RGB or CMYK pixels separately in nine colour ranges, each with cyan, magenta, yellow
 * and black amounts, and keeps those amounts in settings. Apply copies the source to the
 * destination, picks sample type and channel model, and runs a pixel loop in place. For a pixel
 * the loop measures the distance to the ranges, turns the amounts of those near enough into
 * channel changes, adds these and clamps the result. The sums work on light values, so a positive
 * ink amount lowers a channel; CMYK samples are inverted on the way in and back on the way out.
 */
#include "document/adjustments/SelectiveColor.h"

#include "datastorage/processing/RegionPixelLoop.h"
#include "document/adjustments/AdjustmentSupport.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using namespace DataStorage;
using namespace AdjustmentDetail;

namespace {

// The order must match the ranges array and the distances in rangeDistances. The names also serve
// as settings group keys, so renaming one makes Read miss amounts already stored.
const char* const kRangeNames[9] = {"Reds",     "Yellows", "Greens",   "Cyans", "Blues",
                                    "Magentas", "Whites",  "Neutrals", "Blacks"};

} // namespace

const char* Adjustment_SelectiveColor::RangeName(int index)
{
    return index >= 0 && index < 9 ? kRangeNames[index] : "Undefined";
}

bool Adjustment_SelectiveColor::sParams::IsEqual(const sParams& o) const
{
    if (relative != o.relative)
        return false;
    for (int i = 0; i < 9; ++i) {
        const sAmounts &a = ranges[i], &b = o.ranges[i];
        // The comparison is exact, without tolerance, and a NaN amount makes parameters unequal
        // even to themselves.
        if (!(a.cyan == b.cyan && a.magenta == b.magenta && a.yellow == b.yellow && a.black == b.black))
            return false;
    }
    return true;
}

void Adjustment_SelectiveColor::sParams::Write(SettingsGroupRW& group) const
{
    // Read looks up this same spelling; changing it makes stored settings fall back to relative
    // mode.
    group.setValue("Realtive", relative);
    for (int i = 0; i < 9; ++i) {
        SettingsGroupRW range(group, kRangeNames[i]);
        // Six significant digits are kept, so an amount of 1/3 is stored as 0.333333.
        const auto text = [](float v) { return QString::number(double(v), 'g', 6); };
        range.setValue("Cyan", text(ranges[i].cyan));
        range.setValue("Magenta", text(ranges[i].magenta));
        range.setValue("Yellow", text(ranges[i].yellow));
        range.setValue("Black", text(ranges[i].black));
    }
}

// Missing entries fall back to relative mode and zero amounts. Limiting amounts to -1..1 matters
// to rangeDelta, whose absolute mode scales black by (a + 1) * M, a factor that must not turn
// negative.
void Adjustment_SelectiveColor::sParams::Read(const SettingsGroupRO& group)
{
    relative = group.value("Realtive", true).toBool();
    for (int i = 0; i < 9; ++i) {
        const SettingsGroupRO range(group, kRangeNames[i]);
        ranges[i].cyan = float(readClamped(range, "Cyan", 0.0, -1.0, 1.0));
        ranges[i].magenta = float(readClamped(range, "Magenta", 0.0, -1.0, 1.0));
        ranges[i].yellow = float(readClamped(range, "Yellow", 0.0, -1.0, 1.0));
        ranges[i].black = float(readClamped(range, "Black", 0.0, -1.0, 1.0));
    }
}

void Adjustment_SelectiveColor::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, "SelectiveColor");
    params.Write(own);
}

void Adjustment_SelectiveColor::ReadParams(const SettingsGroupRO& group)
{
    params.Read(SettingsGroupRO(group, "SelectiveColor"));
}

// A null pointer or another kind of adjustment fails the cast and compares as different.
bool Adjustment_SelectiveColor::IsEqual(const Adjustment* other) const
{
    const auto* o = dynamic_cast<const Adjustment_SelectiveColor*>(other);
    return o && params.IsEqual(o->params);
}

// Lab is replaced by plain RGB because Apply processes just RGB and CMYK. The replacement also
// drops further channel bits, and the caller's profile is emptied along with the old channel set.
void Adjustment_SelectiveColor::AdjustWorkingFormat(ChannelSet* channels, int*, CMM::cProfile::ptr_t* profile) const
{
    if (!channels)
        return;
    uint32_t bits = channels->bits() & ~(1u << ChannelId::Alpha);
    if ((bits & kColorIds) == kLabIds) {
        bits = kRgbIds;
        if (profile)
            *profile = CMM::cProfile::ptr_t();
    }
    *channels = ChannelSet(bits);
}

namespace {

template <class T>
constexpr bool kFloat = std::is_same_v<T, float>;

// The nine range distances of an RGB triple (integers held in floats for
// integer samples).
template <class T>
void rangeDistances(float R, float G, float B, float w[9])
{
    const float S = SampleTraits<T>::max;
    const float mx = std::max({R, G, B}), mn = std::min({R, G, B});
    // Distance 0 means fully inside a range, 1 or more outside. Reds, for example, is S - (R -
    // max(G, B)): a colour belongs to it as far as red exceeds both other channels. The float
    // triple (0.8, 0.4, 0.2) gives 0.6 for reds and 0.8 for yellows, while the others are capped
    // at 1.
    const float d[9] = {std::max(G, B) + S - R,
                        S - std::min(R, G) + B,
                        std::max(R, B) + S - G,
                        S - std::min(G, B) + R,
                        std::max(R, G) + S - B,
                        S - std::min(R, B) + G,
                        2.0f * (S - mn),
                        kFloat<T> ? std::fabs(mx - 1.0f) + std::fabs(mn - 1.0f) : 2.0f * S - mx - mn,
                        2.0f * mx};
    for (int i = 0; i < 9; ++i) {
        w[i] = std::min(1.0f, d[i] / S);
        // Float samples above 1 can go below zero: R = 1.5 with G = B = 0 gives -0.5 for reds.
        // Callers skip negative distances, so without this the range would miss such a pixel.
        if (kFloat<T> && w[i] < 0.0f)
            w[i] = 0.0f;
    }
}

inline float trunc0(float v)
{
    return std::trunc(v);
}

// The change of one channel of value v for a range of distance w, with the
// channel's own amount a and the range's black amount k.
template <class T>
float rangeDelta(float v, float w, float a, float k, bool relative)
{
    if constexpr (kFloat<T>) {
        // M is the strength of the range; L and H bound the result, at M of the way from v to 0
        // and to 1. With v = 0.6 and w = 0.5 they are 0.3 and 0.8.
        const float M = 1.0f - w;
        const float L = std::clamp(w * v, 0.0f, 1.0f);
        // At v = 0 the quotient cannot be formed; its limit there is 1 - w.
        const float H = std::clamp(v > 0.0f ? ((1.0f - v) * (v - L)) / v + v : 1.0f - w, 0.0f, 1.0f);
        float r;
        if (relative) {
            // Relative mode scales the amount by the room left up to H. With v = 0.6, w = 0.5, a =
            // 0.5 and k = 0, s is 0.6 - 0.2 * 0.5 = 0.5 and the change is -0.1.
            const float s = v - std::min(M, H - v) * a;
            const float t = std::min(M, H - s);
            const float p = std::clamp(std::max(L, s - t), 0.0f, 1.0f);
            const float x = s - t * k;
            r = x < p ? p : std::min(H, x);
        } else {
            // Absolute mode scales by M alone, so the same input gives 0.6 - 0.25 = 0.35, a change
            // of -0.25. Black then takes its share of t, and L stops the fall.
            const float s = (-M) * a + v;
            const float t = (a + 1.0f) * M;
            const float x = s - t * k;
            r = x < L ? L : std::min(H, x);
        }
        return r - v;
    } else {
        const float S = SampleTraits<T>::max;
        // Integer samples follow the same formulas but drop fractions at each step, so the change
        // is a whole number. With S = 255, v = 153, w = 0.5, a = 0.5 and k = 0 in relative mode, s
        // is trunc(127.5) = 127 and the change is -26, not -25.5.
        const float M = trunc0((1.0f - w) * S);
        const float L = std::clamp(trunc0(w * v), 0.0f, S);
        float H;
        const float q = v / S;
        if (q > 0.0f)
            H = trunc0(((1.0f - q) * (v - L)) / q + v);
        else
            H = float(std::trunc(double(1.0f - w) * double(S)));
        H = std::clamp(H, 0.0f, S);
        float r;
        if (relative) {
            const float s = trunc0(v - std::min(M, H - v) * a);
            const float t = std::min(H - s, M);
            const float p = std::clamp(std::max(s - t, L), 0.0f, S);
            const float x = trunc0(s - t * k);
            r = p > x ? p : std::min(H, x);
        } else {
            const float s = trunc0((-M) * a + v);
            const float t = trunc0((a + 1.0f) * M);
            const float x = trunc0(s - t * k);
            r = L > x ? L : std::min(H, x);
        }
        return r - v;
    }
}

inline bool rangeIsEmpty(const Adjustment_SelectiveColor::sAmounts& a)
{
    return a.cyan == 0.0f && a.magenta == 0.0f && a.yellow == 0.0f && a.black == 0.0f;
}

template <class T, bool Cmyk>
class SelectiveColorLoop : public tRegionPixelLoop<SelectiveColorLoop<T, Cmyk>> {
public:
    SelectiveColorLoop(PixelPlane& plane, const Adjustment_SelectiveColor::sParams& p) : p_(p)
    {
        this->setBounds(plane.size());
        const int first = Cmyk ? ChannelId::Cyan : ChannelId::Red;
        const int count = Cmyk ? 4 : 3;
        // Read and written in place: one writer per channel, read through
        // its own tile.
        for (int id = first; id < first + count; ++id)
            this->addOutput(plane.channelForWrite(id));
        // If a channel is not registered, the loop counts as not ready and runSelectiveColor
        // leaves the plane alone, since processPixel needs all its pointers.
        ready_ = this->outputCount() == count;
    }
    bool ready() const { return ready_; }

    void processPixel(int i)
    {
        constexpr float S = SampleTraits<T>::max;
        constexpr int count = Cmyk ? 4 : 3;
        T* out[4] = {};
        for (int c = 0; c < count; ++c)
            out[c] = this->template outData<T>(c);
        float n[4];
        float w[9];
        if constexpr (!Cmyk) {
            float o[3];
            for (int c = 0; c < 3; ++c)
                n[c] = o[c] = float(out[c][i]);
            rangeDistances<T>(o[0], o[1], o[2], w);
            for (int r = 0; r < 9; ++r) {
                const auto& a = p_.ranges[r];
                // At distance 1 the strength is 0, so the range has no effect; a NaN distance
                // fails both comparisons and is skipped too.
                if (rangeIsEmpty(a) || !(w[r] >= 0.0f && w[r] < 1.0f))
                    continue;
                // Changes are computed from the original values in o and summed in n, so the order
                // of the ranges does not alter the intended total. Each ink acts on its
                // complement: cyan on red, magenta on green, yellow on blue.
                n[0] += rangeDelta<T>(o[0], w[r], a.cyan, a.black, p_.relative);
                n[1] += rangeDelta<T>(o[1], w[r], a.magenta, a.black, p_.relative);
                n[2] += rangeDelta<T>(o[2], w[r], a.yellow, a.black, p_.relative);
            }
            // The clamp also applies to pixels that no range touched, so a float sample of 1.3
            // becomes 1. A NaN ends as 0.
            for (int c = 0; c < 3; ++c) {
                if constexpr (kFloat<T>)
                    out[c][i] = n[c] > 0.0f ? std::min(1.0f, n[c]) : 0.0f;
                else
                    out[c][i] = !(n[c] > 0.0f) ? T(0) : n[c] > S ? T(S) : T(n[c]);
            }
        } else {
            float u[4];
            for (int c = 0; c < 4; ++c)
                u[c] = kFloat<T> ? float(out[c][i]) : float(out[c][i]) / S;
            // Black is folded into the three inks to find the visible colour: cyan 0.2 with black
            // 0.5 gives 0.6, thus a red light value of 0.4. This colour serves to choose the
            // ranges; the changes apply to the inverted samples in n.
            for (int c = 0; c < 3; ++c)
                u[c] = (1.0f - u[3]) * u[c] + u[3];
            for (int c = 0; c < 4; ++c) {
                u[c] = (1.0f - u[c]) * S;
                if constexpr (!kFloat<T>)
                    u[c] = trunc0(u[c]);
                n[c] = S - float(out[c][i]);
            }
            rangeDistances<T>(u[0], u[1], u[2], w);
            for (int r = 0; r < 9; ++r) {
                const auto& a = p_.ranges[r];
                if (rangeIsEmpty(a) || !(w[r] >= 0.0f && w[r] < 1.0f))
                    continue;
                const float own[4] = {a.cyan, a.magenta, a.yellow, a.black};
                float d[4];
                // Here n already holds the changes of earlier ranges, so unlike in the RGB branch
                // the order of the ranges matters. The distances stay those of the original pixel.
                for (int c = 0; c < 4; ++c)
                    d[c] = rangeDelta<T>(n[c], w[r], own[c], a.black, p_.relative);
                for (int c = 0; c < 4; ++c)
                    n[c] += d[c];
            }
            for (int c = 0; c < 4; ++c) {
                if constexpr (kFloat<T>)
                    out[c][i] = n[c] < 0.0f ? 1.0f : 1.0f - std::min(1.0f, n[c]);
                else
                    out[c][i] = n[c] < 0.0f ? T(S) : n[c] > S ? T(0) : T(S - std::trunc(n[c]));
            }
        }
    }

private:
    Adjustment_SelectiveColor::sParams p_;
    bool ready_ = false;
};

template <class T, bool Cmyk>
void runSelectiveColor(PixelPlane& plane, const Adjustment_SelectiveColor::sParams& p, const Region& region,
                       ProgressData* progress)
{
    SelectiveColorLoop<T, Cmyk> loop(plane, p);
    if (loop.ready())
        loop.run(region, progress);
}

} // namespace

// Sample types other than these three return before the copy and leave dst untouched. With an
// unsupported channel model dst ends as a plain copy of src, as do the pixels outside the
// requested area.
void Adjustment_SelectiveColor::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                      ProgressData* progress, AdjustmentCache*) const
{
    ProgressStage stage(progress);
    const int type = dst.channelType(0);
    if (type != ElementType::UInt8 && type != ElementType::UInt16 && type != ElementType::Float)
        return;
    // When both names refer to one plane, the samples are already in place.
    if (&src != &dst)
        dst = src;
    const uint32_t model = colorIdsOf(dst);
    if (model != kRgbIds && model != kCmykIds)
        return;
    const Region area = Region::intersected(request.region(1), dst.rect());
    dispatchSampleType(dst.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        if (model == kRgbIds)
            runSelectiveColor<T, false>(dst, params, area, progress);
        else
            runSelectiveColor<T, true>(dst, params, area, progress);
    });
}

} // namespace Pelor::Document
