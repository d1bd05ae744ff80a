/*
 * Shifts hue, saturation and lightness of RGB, CMYK and Lab planes, either per hue range with a
 * master on top or by giving the whole picture one hue. The parameters are stored with angles in
 * radians, hue bounds as hue minus 180 degrees. Apply turns them into ascending bounds, takes the
 * master values from a record that may live in the adjustment cache, and runs a per-pixel loop
 * from a work plane into a separate result plane. Only then are the requested channels copied to
 * the destination, so a channel the loop does not write arrives unchanged.
 */
#include "document/adjustments/HueSaturation.h"

#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/processing/RegionPixelLoop.h"
#include "document/adjustments/AdjustmentSupport.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using namespace DataStorage;
using namespace AdjustmentDetail;

namespace {

constexpr float kPi = 3.14159265f;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kDegree = 0.017453292f;

float radians(float degrees)
{
    return float(double(degrees) * 3.141592653589793 / 180.0);
}

bool closeTo(float a, float b)
{
    // The tolerance is absolute, and a NaN on either side compares as different.
    return std::fabs(a - b) <= 1e-6f;
}

// Default bounds in degrees as stored (hue minus 180).
const float kDefaultBounds[7][4] = {
    {0, 15, 45, 60},      {135, 165, -165, -135}, {-165, -135, -105, -75}, {-105, -75, -45, -15},
    {-45, -15, 15, 45},   {15, 45, 75, 105},      {75, 105, 135, 165},
};

} // namespace

HueSaturationParams::HueSaturationParams()
{
    // Row 1 shows the storage: 135, 165, -165, -135 stand for hues 315, 345, 15 and 45, so its
    // full-strength part runs through hue 0.
    for (int r = 0; r < 7; ++r) {
        ranges[r].pH0 = radians(kDefaultBounds[r][0]);
        ranges[r].pH1 = radians(kDefaultBounds[r][1]);
        ranges[r].pH2 = radians(kDefaultBounds[r][2]);
        ranges[r].pH3 = radians(kDefaultBounds[r][3]);
    }
}

bool HueSaturationParams::IsEqual(const HueSaturationParams& o) const
{
    if (Colorize != o.Colorize)
        return false;
    // Only the fields of the active mode count: with Colorize on in both, sets whose ranges differ
    // are still equal.
    if (Colorize)
        return closeTo(HueColorize, o.HueColorize) && closeTo(SaturationColorize, o.SaturationColorize) &&
               closeTo(LightnessColorize, o.LightnessColorize);
    for (int r = 0; r < 7; ++r) {
        const HueRange &a = ranges[r], &b = o.ranges[r];
        if (!closeTo(a.Hue, b.Hue) || !closeTo(a.Saturation, b.Saturation) || !closeTo(a.Lightness, b.Lightness) ||
            !closeTo(a.pH0, b.pH0) || !closeTo(a.pH1, b.pH1) || !closeTo(a.pH2, b.pH2) || !closeTo(a.pH3, b.pH3))
            return false;
    }
    return true;
}

void HueSaturationParams::Write(SettingsGroupRW& group) const
{
    // The colorize values go in before the first setArrayIndex, and Read fetches them before it
    // selects an element; both sides have to keep that order.
    SettingsArrayRW array(group, "Params", -1);
    array.setValue("Colorize", Colorize);
    array.setValue("HueColorize", double(HueColorize));
    array.setValue("SaturationColorize", double(SaturationColorize));
    array.setValue("LightnessColorize", double(LightnessColorize));
    // Every range that differs from its default, in its changes or only in
    // its bounds (which equality counts: a preset of moved bounds alone,
    // written without them, would read back as the default one and be
    // dropped).
    const HueSaturationParams defaults;
    int element = 0;
    for (int r = 0; r < 7; ++r) {
        const HueRange& h = ranges[r];
        const HueRange& d = defaults.ranges[r];
        if (std::fabs(h.Hue) <= 1e-6f && std::fabs(h.Saturation) <= 1e-6f && std::fabs(h.Lightness) <= 1e-6f &&
            closeTo(h.pH0, d.pH0) && closeTo(h.pH1, d.pH1) && closeTo(h.pH2, d.pH2) && closeTo(h.pH3, d.pH3))
            continue;
        // Elements are numbered by what is written, not by range, so the array has no gaps: if
        // only range 3 changed, it becomes element 0 with Model 3.
        array.setArrayIndex(element++);
        array.setValue("Model", r);
        array.setValue("Hue", double(h.Hue));
        array.setValue("Saturation", double(h.Saturation));
        array.setValue("Lightness", double(h.Lightness));
        array.setValue("pH0", double(h.pH0));
        array.setValue("pH1", double(h.pH1));
        array.setValue("pH2", double(h.pH2));
        array.setValue("pH3", double(h.pH3));
    }
}

void HueSaturationParams::Read(const SettingsGroupRO& group)
{
    // Ranges without an element keep the values they hold on entry. As Write leaves default ranges
    // out, the result matches what was written only if this object starts from the defaults.
    SettingsArrayRO array(group, "Params");
    // A missing key gives def, a value that is no finite number keeps current, and the rest is
    // clamped to lo..hi.
    const auto read = [](const SettingsGroupRO& g, const char* key, float current, float def, float lo, float hi) {
        if (!g.contains(key))
            return def;
        bool ok = false;
        const double v = g.value(key).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return current;
        return float(std::clamp(v, double(lo), double(hi)));
    };
    Colorize = array.value("Colorize", false).toBool();
    // The colorize hue is held in hundredths of its degrees: Apply multiplies by 100, so the limit
    // 3.6 is a full turn of 360.
    HueColorize = read(array, "HueColorize", HueColorize, 0.0f, 0.0f, 3.6f);
    SaturationColorize = read(array, "SaturationColorize", SaturationColorize, 0.25f, 0.0f, 1.0f);
    LightnessColorize = read(array, "LightnessColorize", LightnessColorize, 0.0f, -1.0f, 1.0f);
    const int count = std::min(array.size(), 64);
    for (int i = 0; i < count; ++i) {
        array.setArrayIndex(i);
        bool ok = false;
        const double model = array.value("Model", 0).toDouble(&ok);
        // A model outside 0..6 ends the reading instead of being skipped, and the negated test
        // catches NaN too. Fractions are cut (6.9 selects range 6), and a value that does not
        // convert selects range 0. If a model occurs twice, the later element wins.
        if (ok && !(model >= 0.0 && model < 7.0))
            break;
        HueRange& h = ranges[ok ? int(model) : 0];
        h.Hue = read(array, "Hue", h.Hue, 0.0f, -kPi, kPi);
        h.Saturation = read(array, "Saturation", h.Saturation, 0.0f, -1.0f, 1.0f);
        h.Lightness = read(array, "Lightness", h.Lightness, 0.0f, -1.0f, 1.0f);
        // The bounds pass their own value as the default, so a missing bound stays as it is,
        // whereas a missing hue, saturation or lightness goes back to 0.
        h.pH0 = read(array, "pH0", h.pH0, h.pH0, -kPi, kPi);
        h.pH1 = read(array, "pH1", h.pH1, h.pH1, -kPi, kPi);
        h.pH2 = read(array, "pH2", h.pH2, h.pH2, -kPi, kPi);
        h.pH3 = read(array, "pH3", h.pH3, h.pH3, -kPi, kPi);
    }
}

void Adjustment_HueSaturation::sPrecalcParams::FillTable()
{
    const HueRange& m = params.ranges[0];
    // Range 0 acts on all hues alike, so each entry gets the same three values; Apply reads them
    // from entry 0.
    for (auto& entry : table) {
        entry[0] = m.Hue;
        entry[1] = m.Saturation;
        entry[2] = m.Lightness;
    }
}

void Adjustment_HueSaturation::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, "HueSaturation");
    params.Write(own);
}

void Adjustment_HueSaturation::ReadParams(const SettingsGroupRO& group)
{
    params.Read(SettingsGroupRO(group, "HueSaturation"));
}

bool Adjustment_HueSaturation::IsEqual(const Adjustment* other) const
{
    // A null pointer or another kind of adjustment fails the cast and counts as different.
    const auto* o = dynamic_cast<const Adjustment_HueSaturation*>(other);
    return o && params.IsEqual(o->params);
}

Adjustment_HueSaturation::sPrecalcParams* Adjustment_HueSaturation::GetPrecalcParams(AdjustmentCache* cache,
                                                                                     const QString& name, bool create)
{
    if (!cache)
        return nullptr;
    // An entry of another type under this name is not returned; it is handled as if none had been
    // found.
    const auto it = cache->find(name);
    if (it != cache->end())
        if (auto* r = dynamic_cast<sPrecalcParams*>(it->get()))
            return r;
    if (!create)
        return nullptr;
    auto* r = new sPrecalcParams;
    // The shared pointer given to the cache owns the record; the caller gets a plain pointer and
    // must not delete it.
    cache->insert(name, SharedPtr<RefCounted<MultiThreadedLocks>>(r));
    return r;
}

// ---- Colour models ----

void RgbToHsl(float r, float g, float b, float& h, float& s, float& l)
{
    // Channels are 0..255, hue comes out in degrees, saturation and lightness in percent. For
    // (255, 128, 0): l = 10 * 255 / 51 = 50, s = 100 * 255 / (510 - 255) = 100, h = 60 * 128 /
    // 255, about 30.1.
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const float d = mx - mn;
    l = 10.0f * (mx + mn) / 51.0f;
    h = 0.0f;
    s = 0.0f;
    if (d > 0.0f) {
        // Since d > 0, neither divisor can be 0: black and white, where they would be, have equal
        // channels and keep hue and saturation 0.
        s = 100.0f * d / (l < 50.0f ? mx + mn : 510.0f - mx - mn);
        // With two equal maxima the order of the tests does not matter, as the formulas meet
        // there: cyan (0, 255, 255) gives 240 - 60 = 180 from blue and 120 + 60 = 180 from green.
        if (std::fabs(b - mx) <= 0.0001f)
            h = 240.0f + 60.0f * (r - g) / d;
        else if (std::fabs(g - mx) <= 0.0001f)
            h = 120.0f + 60.0f * (b - r) / d;
        else
            h = 60.0f * (g - b) / d;
        if (h < 0.0f)
            h += 360.0f;
        else if (h > 360.0f)
            h -= 360.0f;
    }
}

void HslToRgb(float h, float s, float l, float& r, float& g, float& b)
{
    if (s == 0.0f) {
        r = g = b = l * 255.0f / 100.0f;
        return;
    }
    // m1 and m2 are the lowest and highest channel in percent times percent, 0..10000, hence the
    // final factor 0.0255. For h 120, s 100, l 50: m2 = 10000 and m1 = 0, so green reads 255 and
    // the others 0. Both branches agree at l = 50.
    const float m2 = l < 50.0f ? (s + 100.0f) * l : 100.0f * l + 100.0f * s - s * l;
    const float m1 = 200.0f * l - m2;
    const auto channel = [&](float x) {
        // Only one turn is corrected, enough for h in 0..360 with its offsets of 120.
        if (x < 0.0f)
            x += 360.0f;
        else if (x > 360.0f)
            x -= 360.0f;
        float v;
        if (x < 60.0f)
            v = m1 + (m2 - m1) * x / 60.0f;
        else if (x < 180.0f)
            v = m2;
        else if (x < 240.0f)
            v = m1 + (m2 - m1) * (4.0f - x / 60.0f);
        else
            v = m1;
        return v * 0.0255f;
    };
    r = channel(h + 120.0f);
    g = channel(h);
    b = channel(h - 120.0f);
}

namespace {

// ---- Per-pixel work ----

enum class HsModel { Rgb, Cmyk, Lab };

HsModel hsModelOf(uint32_t ids)
{
    if (ids == kRgbIds)
        return HsModel::Rgb;
    if (ids == kLabIds)
        return HsModel::Lab;
    // Everything else counts as CMYK, so the caller has to rule out other channel sets first;
    // Apply does.
    return HsModel::Cmyk;
}

inline float transfer(float v)
{
    // Turns a saturation setting into a relative gain: 0.5 gives 1, which doubles, and -0.5 stays,
    // which halves. The divisor slightly above 1 keeps the gain at v = 1 finite, at about 8.4
    // million.
    return v > 0.0f ? v / (1.0000001f - v) : v;
}

// An angle brought into 0..2 pi (not a number: 0).
inline float wrapTurn(float h)
{
    if (!std::isfinite(h))
        return 0.0f;
    double v = std::fmod(double(h), kTwoPi);
    // fmod keeps the sign of its argument, so a negative angle needs one turn added.
    if (v < 0.0)
        v += kTwoPi;
    return float(v);
}

// values holds hue, saturation and lightness per range. bounds are radians that never fall from
// one to the next, and may run past a full turn.
struct RangeSet {
    float values[6][3];
    float bounds[6][4];
    float masterHue, masterSat, masterLight;
};

inline float rangeWeight(const float b[4], float a)
{
    // The weight rises from bound 0 to 1, is 1 up to bound 2 and falls to 0 at bound 3. The angle
    // is also tried one turn up, for ranges crossing hue 0. With bounds 315, 345, 375, 405
    // degrees, hue 30 misses as it is, but as 390 gives (390 - 405) / (375 - 405) = 0.5. The next
    // default range, rising from 15 to 45, gives the other 0.5. Equal bounds cannot divide by 0,
    // because the slope between them is then empty.
    const float A = a + float(kTwoPi);
    if (b[1] <= a && a <= b[2])
        return 1.0f;
    if (b[0] <= a && a < b[1])
        return (a - b[0]) / (b[1] - b[0]);
    if (b[2] < a && a <= b[3])
        return (a - b[3]) / (b[2] - b[3]);
    if (b[1] <= A && A <= b[2])
        return 1.0f;
    if (b[0] <= A && A < b[1])
        return (A - b[0]) / (b[1] - b[0]);
    if (b[2] < A && A <= b[3])
        return (A - b[3]) / (b[2] - b[3]);
    return 0.0f;
}

struct RangeSums {
    float light = 0.0f, hue = 0.0f, sat = 0.0f;
};

inline RangeSums rangeSums(const RangeSet& set, float a)
{
    RangeSums sums;
    for (int k = 0; k < 6; ++k) {
        const float w = rangeWeight(set.bounds[k], a);
        const float s = set.values[k][1];
        sums.light += w * set.values[k][2];
        sums.hue += w * set.values[k][0];
        // A saturation increase spreads over the slopes: at weight 0.5 a setting of 0.5 counts
        // with 0.5^0.55, about 0.68, and a setting of 1 with about 0.97. The exponent stays above
        // 0 for settings up to 1, so weight 0 still adds nothing.
        sums.sat += (s > 0.0f ? std::pow(w, 1.05f - s) : w) * s;
    }
    return sums;
}

inline float lightened(float x, float l)
{
    // Moves x towards 1 or 0 by the share l: 0.4 becomes 0.7 at l = 0.5 and 0.2 at l = -0.5.
    return l > 0.0f ? x + (1.0f - x) * l : x * (1.0f + l);
}

template <class T>
inline float readUnit(T v)
{
    // Float samples pass unclamped, so the callers have to clamp them.
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return float(v) / SampleTraits<T>::max;
}

// A 0..1 value stored: integers rounded half away from zero and clamped,
// floats clamped (NaN as 0).
template <class T>
inline T writeUnit(float x)
{
    if constexpr (std::is_same_v<T, float>) {
        return clampUnit(x);
    } else {
        const float v = x * SampleTraits<T>::max;
        // The negated test sends NaN to 0 along with negative values.
        if (!(v > 0.0f))
            return T(0);
        return T(std::min(v + 0.5f, SampleTraits<T>::max));
    }
}

// Range mode on an RGB triple in 0..1 (CMYK complemented before and after).
template <class T>
void rangeModeRgb(const RangeSet& set, float rgb[3])
{
    // The order matters: master lightness comes first, so the ranges are chosen by the lightened
    // colour. Range lightness then works in hue, saturation and value, and the hue shifts and
    // saturation gains follow in HSL, where lightness is kept.
    float q[3];
    for (int c = 0; c < 3; ++c) {
        const float x = lightened(rgb[c], set.masterLight);
        // 8 bits analyse on 256 levels; deeper samples unquantised.
        q[c] = std::is_same_v<T, uint8_t> ? std::trunc(clampUnit(x) * 255.0f) : clampUnit(x) * 255.0f;
    }
    const float mx = std::max({q[0], q[1], q[2]}), mn = std::min({q[0], q[1], q[2]});
    const float d = mx - mn;
    // The sector's maximum: on 256 whole levels the tolerance only absorbs
    // float noise; unquantised deeper samples a tenth of a level apart are
    // different colours (a near-grey yellow would read as blue).
    constexpr float tie = std::is_same_v<T, uint8_t> ? 0.1f : 0.0f;
    float hue = 0.0f, S = 0.0f;
    if (d > 0.0f) {
        if (std::fabs(q[2] - mx) <= tie)
            hue = 240.0f + 60.0f * (q[0] - q[1]) / d;
        else if (std::fabs(q[1] - mx) <= tie)
            hue = 120.0f + 60.0f * (q[2] - q[0]) / d;
        else
            hue = 60.0f * (q[1] - q[2]) / d;
        if (hue < 0.0f)
            hue += 360.0f;
        else if (hue > 360.0f)
            hue -= 360.0f;
        S = d / mx;
    }
    const float V = mx / 255.0f;
    const float a = hue * kDegree;
    const RangeSums sums = rangeSums(set, a);
    const float sumL = std::clamp(sums.light, -1.0f, 1.0f);
    float S1, V1;
    // Lightening only takes saturation away and keeps the value: pure red at 0.5 becomes (255,
    // 127.5, 127.5).
    if (sumL >= 0.0f) {
        S1 = std::clamp(S * (1.0f - sumL), 0.0f, 1.0f);
        V1 = V;
    } else {
        // Darkening lowers the value in proportion to saturation, so greys stay as they are. For S
        // = 0.5, V = 1 and K = 0.5: G = 0.3125, J = 0.3125^1.6, about 0.156, S1 about 0.33 and V1
        // = 0.75. At -1 the pixel becomes a grey at the level of its smallest channel.
        const float K = -sumL;
        if (sumL <= -1.0f) {
            S1 = 0.0f;
        } else {
            const float x = S / 2.0f;
            const float G = float(2.0 * (3.0 * double(x) * x - 2.0 * double(x) * x * x));
            const float J = std::pow(G, 1.0f / (1.0f - 0.75f * K));
            S1 = std::clamp(S - (S - J) * K, 0.0f, 1.0f);
        }
        V1 = std::clamp(V - S * V * K, 0.0f, 1.0f);
    }
    float r, g, b;
    if (S1 == 0.0f) {
        r = g = b = V1 * 255.0f;
    } else {
        float hh = a * 57.295776f / 60.0f;
        // Hue 360 gives 6 here and is the same as 0; the reset also keeps the sector index within
        // 0..5.
        if (!(hh >= 0.0f && hh < 6.0f))
            hh = 0.0f;
        const int i = int(hh);
        const float f = hh - float(i);
        const float P = V1 * (1.0f - S1), Q = V1 * (1.0f - S1 * f), U = V1 * (1.0f - S1 * (1.0f - f));
        switch (i) {
        case 0: r = V1, g = U, b = P; break;
        case 1: r = Q, g = V1, b = P; break;
        case 2: r = P, g = V1, b = U; break;
        case 3: r = P, g = Q, b = V1; break;
        case 4: r = U, g = P, b = V1; break;
        default: r = V1, g = P, b = Q; break;
        }
        r *= 255.0f;
        g *= 255.0f;
        b *= 255.0f;
    }
    float H2, S2, L2;
    RgbToHsl(std::clamp(r, 0.0f, 255.0f), std::clamp(g, 0.0f, 255.0f), std::clamp(b, 0.0f, 255.0f), H2, S2, L2);
    const float h1 = wrapTurn(wrapTurn(H2 * kDegree + sums.hue) + set.masterHue);
    const float sumS = std::clamp(sums.sat, -1.0f, 1.0f);
    const float s = S2 / 100.0f;
    // The range gain and the master gain multiply: s = 0.3 with sums of 0.5 doubles to 0.6, and a
    // master of -0.5 halves it to 0.3. A grey has s = 0 and gains no colour.
    const float s1 = std::clamp((s + transfer(sumS) * s) * (1.0f + transfer(set.masterSat)), 0.0f, 1.0f) * 100.0f;
    HslToRgb(h1 * 57.295776f, s1, L2, r, g, b);
    rgb[0] = clampUnit(r / 255.0f);
    rgb[1] = clampUnit(g / 255.0f);
    rgb[2] = clampUnit(b / 255.0f);
}

inline void rotate(float& u, float& v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    const float u1 = u * c + v * s;
    const float v1 = v * c - u * s;
    u = u1;
    v = v1;
}

// Range mode on Lab values in 0..1 (A and B centred on 0.5).
void rangeModeLab(const RangeSet& set, float& l, float& A, float& B)
{
    // Angles are measured from the diagonal where A and B lie equally above 0.5, so that such a
    // colour has angle 0, in the core of the default first range.
    double angle = std::atan2(double(B) - 0.5, double(A) - 0.5) - 3.141592653589793 / 4.0;
    if (angle < 0.0)
        angle += kTwoPi;
    const float a = std::isfinite(angle) ? float(angle) : 0.0f;
    float l1 = clampUnit(lightened(l, set.masterLight));
    const RangeSums sums = rangeSums(set, a);
    A = clampUnit(A);
    B = clampUnit(B);
    float u = 2.0f * (A - 0.5f), v = 2.0f * (B - 0.5f);
    const float c = std::max(std::fabs(u), std::fabs(v));
    // Close to neutral the angle says little about the colour, so range lightness is left out
    // here, as are saturation increases further down. Decreases still apply.
    if (c >= 0.019f) {
        const float E = std::clamp(sums.light, -1.0f, 1.0f);
        l1 = clampUnit(E <= 0.0f ? (E + 1.0f) * l1 : l1 + (1.0f - l1) * E);
    }
    rotate(u, v, sums.hue);
    // Measured again, because the rotation changes which component is larger and by how much.
    const float F = std::min(1.0f, std::max(std::fabs(u), std::fabs(v)));
    const float sumS = std::clamp(sums.sat, -1.0f, 1.0f);
    const float Y = sumS > 0.0f ? (F < 0.019f ? 0.0f : transfer(sumS)) : sumS;
    if (F >= 0.001f) {
        u *= 1.0f + Y;
        v *= 1.0f + Y;
    }
    rotate(u, v, set.masterHue);
    const float H = std::max(std::fabs(u), std::fabs(v));
    const float Sm = set.masterSat;
    const float Z = Sm > 0.0f ? (H < 0.005f ? 0.0f : transfer(Sm)) : Sm;
    const float W = Z * H + H;
    if (H >= 0.001f) {
        // Both components get one factor, limited so that the larger ends at 1 at most, which
        // keeps the hue. With H = 0.5 and a master of 0.75 the gain is 3, W = 2 is cut to 1 and k
        // = 2.
        const float k = std::clamp(W, 0.0f, 1.0f) / H;
        u *= k;
        v *= k;
    }
    l = clampUnit(l1);
    A = clampUnit(std::clamp(u, -1.0f, 1.0f) * 0.5f + 0.5f);
    B = clampUnit(std::clamp(v, -1.0f, 1.0f) * 0.5f + 0.5f);
}

inline float colorizeLightness(float l, float lc)
{
    return clampUnit(lc <= 0.0f ? (lc + 1.0f) * l : l + (1.0f - l) * lc);
}

template <class T>
class HueSaturationLoop : public tRegionPixelLoop<HueSaturationLoop<T>> {
public:
    // Colorize when colorize is set (hue in degrees, saturation in percent,
    // lightness -1..1), else the ranges.
    HueSaturationLoop(const PixelPlane& in, PixelPlane& out, const RangeSet* ranges, bool colorize, float hue,
                      float saturation, float lightness)
        : model_(hsModelOf(colorIdsOf(in))), ranges_(ranges), colorize_(colorize), hue_(hue), sat_(saturation),
          light_(lightness)
    {
        this->setBounds(in.size());
        int first = ChannelId::Red, count = 3;
        if (model_ == HsModel::Lab)
            first = ChannelId::L;
        else if (model_ == HsModel::Cmyk)
            first = ChannelId::Cyan, count = colorize ? 4 : 3;
        // The order of adding sets the indices processPixel uses: 0 is the first channel of the
        // model, not a channel id.
        for (int id = first; id < first + count; ++id) {
            this->addInput(in.channel(id));
            this->addOutput(out.channelForWrite(id));
        }
        ready_ = this->inputCount() == count && this->outputCount() == count;
    }
    bool ready() const { return ready_; }

    void processPixel(int i)
    {
        const auto in = [&](int k) { return readUnit<T>(this->template inData<T>(k)[i]); };
        const auto out = [&](int k, float v) { this->template outData<T>(k)[i] = writeUnit<T>(v); };
        if (!colorize_) {
            if (model_ == HsModel::Lab) {
                float l = in(0), A = in(1), B = in(2);
                rangeModeLab(*ranges_, l, A, B);
                out(0, l), out(1, A), out(2, B);
                return;
            }
            const bool ink = model_ == HsModel::Cmyk;
            float rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = ink ? 1.0f - in(c) : in(c);
            rangeModeRgb<T>(*ranges_, rgb);
            for (int c = 0; c < 3; ++c)
                out(c, ink ? 1.0f - rgb[c] : rgb[c]);
            return;
        }
        if (model_ == HsModel::Lab) {
            const double theta = double(hue_) * 3.141592653589793 / 180.0 + 3.141592653589793 / 4.0;
            const float st = float(std::sin(theta)), ct = float(std::cos(theta));
            // Dividing by the larger of sine and cosine makes the stronger component reach 0.8 of
            // the saturation at any hue. Hue 0 and 25 percent give k * ct = k * st = 0.2, so A and
            // B both become 0.6.
            const float k = sat_ / 100.0f * 0.8f / std::max(std::fabs(st), std::fabs(ct));
            out(0, colorizeLightness(clampUnit(in(0)), light_));
            out(1, 0.5f + 0.5f * k * ct);
            out(2, 0.5f + 0.5f * k * st);
            return;
        }
        float r, g, b;
        if (model_ == HsModel::Rgb) {
            r = clampUnit(in(0)) * 255.0f;
            g = clampUnit(in(1)) * 255.0f;
            b = clampUnit(in(2)) * 255.0f;
        } else {
            // Black is folded into each ink before the complement: cyan 0.5 with black 0.2 is 0.5
            // * 0.8 + 0.2 = 0.6, so red is 0.4 * 255 = 102.
            const float k = clampUnit(in(3));
            r = (1.0f - (clampUnit(in(0)) * (1.0f - k) + k)) * 255.0f;
            g = (1.0f - (clampUnit(in(1)) * (1.0f - k) + k)) * 255.0f;
            b = (1.0f - (clampUnit(in(2)) * (1.0f - k) + k)) * 255.0f;
        }
        float H, S, L;
        RgbToHsl(r, g, b, H, S, L);
        // Of the pixel only its lightness survives; hue and saturation come from the settings.
        HslToRgb(hue_, sat_, colorizeLightness(L / 100.0f, light_) * 100.0f, r, g, b);
        r /= 255.0f;
        g /= 255.0f;
        b /= 255.0f;
        if (model_ == HsModel::Rgb) {
            out(0, r), out(1, g), out(2, b);
            return;
        }
        r = clampUnit(r), g = clampUnit(g), b = clampUnit(b);
        // The ink common to all three goes into black: (0.4, 0.5, 0.7) gives K = 0.3, cyan 0.3 /
        // 0.7, magenta 0.2 / 0.7 and yellow 0. Full black is printed with K alone, as 1 - K would
        // divide by 0.
        const float K = std::min({1.0f, 1.0f - r, 1.0f - g, 1.0f - b});
        if (K != 1.0f) {
            out(0, (1.0f - r - K) / (1.0f - K));
            out(1, (1.0f - g - K) / (1.0f - K));
            out(2, (1.0f - b - K) / (1.0f - K));
        } else {
            out(0, 0.0f), out(1, 0.0f), out(2, 0.0f);
        }
        out(3, K);
    }

private:
    HsModel model_;
    const RangeSet* ranges_;
    bool colorize_;
    float hue_, sat_, light_;
    bool ready_ = false;
};

} // namespace

void Adjustment_HueSaturation::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                     ProgressData* progress, AdjustmentCache* cache) const
{
    ProgressStage stage(progress);
    SharedPtr<sPrecalcParams> local;
    // Without a cache there is no record to share, and local holds one until this call ends.
    sPrecalcParams* record = GetPrecalcParams(cache, QStringLiteral("HueSaturation"), true);
    if (!record) {
        local.reset(new sPrecalcParams);
        record = local.get();
    }
    // With Colorize on, a change in the ranges alone does not refresh the table; the colorize path
    // reads none of it.
    if (!record->params.IsEqual(params)) {
        record->params = params;
        record->FillTable();
    }
    const uint32_t ids = request.flags().bits() & kColorIds;
    if (!ids)
        return;
    const uint32_t model = colorIdsOf(src);
    // Grey, indexed and partial sets have no hue: left as they are.
    const bool known = model == kRgbIds || model == kCmykIds || model == kLabIds;
    const int type = src.channelType(0);
    PixelPlane work;
    for (int id = 1; id <= 12; ++id)
        if ((ids & (1u << id)) && src.hasChannel(id))
            work.setChannel(id, *src.channel(id));
    if (work.channelCount() == 0)
        return;
    // Starts as a copy, so whatever the loop does not write passes through.
    PixelPlane result(work);
    // A hue needs all channels of the model; if the request names only some, they are copied
    // through unchanged.
    if (known && colorIdsOf(work) == model) {
        RangeSet set;
        for (int k = 0; k < 6; ++k) {
            const HueRange& h = params.ranges[k + 1];
            set.values[k][0] = h.Hue;
            set.values[k][1] = h.Saturation;
            set.values[k][2] = h.Lightness;
            // Going up in hue from the rising border, a bound numerically
            // below the one before it lies a turn further on: the default
            // Reds cross hue 0 inside their core, a range moved in the panel
            // or read from a file may cross it between any two bounds.
            const float stored[4] = {h.pH0, h.pH1, h.pH2, h.pH3};
            double previous = double(stored[0]) + 3.141592653589793;
            set.bounds[k][0] = float(previous);
            for (int b = 1; b < 4; ++b) {
                double bound = double(stored[b]) + 3.141592653589793;
                // previous holds the bound already moved up, so later ones follow it. For the
                // default first range, 15 lies below 345 and becomes 375, then 45 lies below 375
                // and becomes 405.
                if (bound < previous)
                    bound += kTwoPi * std::ceil((previous - bound) / kTwoPi);
                set.bounds[k][b] = float(bound);
                previous = bound;
            }
        }
        set.masterHue = record->table[0][0];
        set.masterSat = record->table[0][1];
        set.masterLight = record->table[0][2];
        const Region area = UniteRequestRegions(request);
        dispatchSampleType(type, [&](auto sample) {
            using T = decltype(sample);
            // The factors of 100 turn the stored colorize hue into degrees and the saturation into
            // percent.
            HueSaturationLoop<T> loop(work, result, &set, params.Colorize, params.HueColorize * 100.0f,
                                      params.SaturationColorize * 100.0f, params.LightnessColorize);
            if (loop.ready())
                loop.run(area, progress);
        });
    }
    const Region area = Region::intersected(request.region(1), dst.rect());
    // Channels that were not requested, or that the destination lacks, are left out.
    for (int id = 1; id <= 12; ++id)
        if ((ids & (1u << id)) && result.hasChannel(id) && dst.hasChannel(id) && !area.isEmpty())
            copyRegion(dst, area, *result.channel(id), id, IPoint());
}

} // namespace Pelor::Document
