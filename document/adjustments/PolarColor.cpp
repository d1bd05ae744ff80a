/*
 * Converts RGB values of 0 to 255 into a hue angle, a radius and a lightness for seven colour
 * models, and back. The constructor fills four lookup tables, which only the Lab conversions use.
 * toPolar computes a model's own hue and then adds one rotation common to all models; fromPolar
 * removes that rotation first and then branches by model. The two methods mirror each other, so an
 * angle, a scale or a weight changed in one must be changed in the other.
 */
#include "document/adjustments/PolarColor.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

namespace PolarColorDetail {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kTurn = 0.7853982f; // the common rotation, pi/4
constexpr int kTableSize = 1024;

float degrees(float radians)
{
    return radians * 180.0f / kPi;
}

float radians(float degrees)
{
    return degrees * kPi / 180.0f;
}

// Into [0, 2 pi); NaN and infinities give 0.
float wrapAll(float h)
{
    if (!std::isfinite(h))
        return 0.0f;
    // fmod keeps the sign of its argument, so a negative angle still needs a full turn added.
    h = std::fmod(h, kTwoPi);
    if (h < 0.0f)
        h += kTwoPi;
    // Adding a turn to a tiny negative angle can round to exactly 2 pi, which lies outside the
    // range and becomes 0.
    return h >= kTwoPi ? 0.0f : h;
}

float clamp01(float v)
{
    // Written as a negated comparison so that NaN gives 0 as well.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

// The hue of the HSL and HSV models in degrees, blue tested first.
float blueFirstHue(float r, float g, float b, float max, float d, float tolerance)
{
    // d must not be 0; the callers leave greys out. The tolerance replaces an exact comparison
    // with the maximum. On a tie the earlier test wins with the same hue: yellow (255, 255, 0)
    // takes the green branch, 120 - 60 = 60 degrees.
    float h;
    if (std::fabs(b - max) < tolerance)
        h = 240.0f + 60.0f * (r - g) / d;
    else if (std::fabs(g - max) < tolerance)
        h = 120.0f + 60.0f * (b - r) / d;
    else
        h = 60.0f * (g - b) / d;
    // The red branch goes negative when blue exceeds green: (255, 0, 51) gives -12, which becomes
    // 348.
    if (h < 0.0f)
        h += 360.0f;
    else if (h > 360.0f)
        h -= 360.0f;
    return h;
}

// The hue in degrees of the AHSL and HCY models, red tested first.
float redFirstHue(float r, float g, float b, float max, float d)
{
    // Exact comparison works because max is a copy of one of the three values. The 360 added for b
    // > g does the work of the later wrap in blueFirstHue. Here too d must not be 0.
    if (max == r)
        return 60.0f * (g - b) / d + (b > g ? 360.0f : 0.0f);
    if (max == g)
        return 120.0f + 60.0f * (b - r) / d;
    return 240.0f + 60.0f * (r - g) / d;
}

// The pure colour of a hue in degrees (0..360).
void pureHue(float p, float& r, float& g, float& b)
{
    // In each sixth of the circle one channel is full, one is 0 and one moves by 4.25 per degree,
    // which is 255 / 60. A hue of 30 gives (255, 127.5, 0).
    if (p <= 60.0f)
        r = 255.0f, g = 4.25f * p, b = 0.0f;
    else if (p <= 120.0f)
        r = 255.0f - 4.25f * (p - 60.0f), g = 255.0f, b = 0.0f;
    else if (p <= 180.0f)
        r = 0.0f, g = 255.0f, b = 4.25f * (p - 120.0f);
    else if (p <= 240.0f)
        r = 0.0f, g = 255.0f - 4.25f * (p - 180.0f), b = 255.0f;
    else if (p <= 300.0f)
        r = 4.25f * (p - 240.0f), g = 0.0f, b = 255.0f;
    else
        r = 255.0f, g = 0.0f, b = 255.0f - 4.25f * (p - 300.0f);
}

float hslValue(float t1, float t2, float a)
{
    // The callers pass the hue shifted by up to 120 degrees either way, so the angle can leave
    // 0..360 on both sides.
    a = std::fmod(a, 360.0f);
    if (a < 0.0f)
        a += 360.0f;
    // One channel's course around the circle: up from t1 to t2 in 60 degrees, level until 180,
    // down again until 240, then t1. At 210 the factor is 4 - 3.5 = 0.5, halfway down.
    if (a < 60.0f)
        return t1 + (t2 - t1) * a / 60.0f;
    if (a < 180.0f)
        return t2;
    if (a < 240.0f)
        return t1 + (t2 - t1) * (4.0f - a / 60.0f);
    return t1;
}

int byteOf(float v)
{
    // The range is tested before the cast, because converting a float that doesn't fit an int is
    // undefined. NaN gives 0, and fractions are cut.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : int(v);
}

} // namespace
} // namespace PolarColorDetail

using namespace PolarColorDetail;

const char* PolarColorConverter::ModelName(int model)
{
    // Indexed by the model's number, so the order must follow the enumerators. A number out of
    // range yields an empty string, not null.
    static const char* const names[ModelCount] = {"HSL", "HSV", "HSI", "Lab", "YUV", "AHSL", "HCY"};
    return model >= 0 && model < ModelCount ? names[model] : "";
}

PolarColorConverter::PolarColorConverter()
    : m_decode(kTableSize), m_f(kTableSize), m_finv(kTableSize), m_encode(kTableSize)
{
    for (int k = 0; k < kTableSize; ++k) {
        // Entry 511 stands for 1.0, and the table runs on to 1023 / 511, about 2.002, so inputs
        // somewhat above 1 still find a value.
        const double v = double(k) / 511.0;
        // The sRGB transfer curve from encoded to linear values; m_encode is its inverse.
        m_decode[size_t(k)] = float(v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92);
        // The cube root function of CIE Lab with its straight part near black. m_finv undoes it
        // and switches at 0.206893, the cube root of 0.008856, so the two limits belong together.
        m_f[size_t(k)] = float(v > 0.008856 ? std::cbrt(v) : 7.787 * v + 0.13793103);
        m_finv[size_t(k)] = float(v > 0.206893 ? v * v * v : (v - 0.13793103) / 7.787);
        m_encode[size_t(k)] = float(v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v);
    }
}

float PolarColorConverter::lookup(const std::vector<float>& table, float x)
{
    // Zero, negative values and NaN take the first entry.
    if (!(x > 0.0f))
        return table.front();
    const float p = x * 511.0f;
    // Tested before the cast, so i is at most 1022 and the entry at i + 1 exists.
    if (!(p < float(kTableSize - 1)))
        return table.back();
    // Blends two neighbouring entries: x = 0.5 gives p = 255.5, the mean of entries 255 and 256.
    const int i = int(p);
    const float f = p - float(i);
    return (1.0f - f) * table[size_t(i)] + f * table[size_t(i) + 1];
}

void PolarColorConverter::rgbToLab(float r, float g, float b, float& L, float& a, float& bb) const
{
    // Maps a byte straight to an entry, without blending: 255 goes to 511, the entry for 1.0, and
    // 128 to 256.
    auto decode = [this](float v) { return m_decode[size_t(byteOf(v) * 511 / 255)]; };
    const float R = decode(r), G = decode(g), B = decode(b);
    // Each sum is divided by the reference white, so white gives about 1 in X, Y and Z, which
    // makes L about 100 and a and b about 0.
    const float X = (41.24f * R + 35.76f * G + 18.05f * B) / 95.047f;
    const float Y = (21.26f * R + 71.52f * G + 7.22f * B) / 100.0f;
    const float Z = (1.93f * R + 11.92f * G + 95.05f * B) / 108.883f;
    const float fX = lookup(m_f, X), fY = lookup(m_f, Y), fZ = lookup(m_f, Z);
    L = 116.0f * fY - 16.0f;
    a = 500.0f * (fX - fY);
    bb = 200.0f * (fY - fZ);
}

void PolarColorConverter::labToRgb(float L, float a, float bb, float& r, float& g, float& b) const
{
    // rgbToLab in reverse: fY comes from L alone, and the other two are offsets from it.
    const float fY = (L + 16.0f) / 116.0f;
    const float fX = a / 500.0f + fY;
    const float fZ = fY - bb / 200.0f;
    // The white point is on a scale of 1 here, where rgbToLab has 100, because the matrix below
    // expects linear values of 0 to 1.
    const float X = 0.95047f * lookup(m_finv, fX), Y = lookup(m_finv, fY), Z = 1.08883f * lookup(m_finv, fZ);
    const float R = 3.2406f * X - 1.5372f * Y - 0.4986f * Z;
    const float G = -0.9689f * X + 1.8758f * Y + 0.0415f * Z;
    const float B = 0.0557f * X - 0.204f * Y + 1.057f * Z;
    // Colours outside RGB can give linear values below 0 or above 1. lookup and the clamp bring
    // them back, so the results are whole numbers from 0 to 255.
    auto encode = [this](float v) { return float(std::clamp(int(255.0f * lookup(m_encode, v) + 0.5f), 0, 255)); };
    r = encode(R);
    g = encode(G);
    b = encode(B);
}

void PolarColorConverter::toPolar(int model, float r, float g, float b, float& hue, float& radius,
                                  float& lightness) const
{
    float h = 0.0f;
    radius = 0.0f;
    lightness = 0.0f;
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float d = max - min;
    switch (model) {
    case HSL: {
        // The mean of min and max in percent: 100 / 510 is 10 / 51. For (255, 0, 51) l is 50 and s
        // is 100.
        const float l = (min + max) * 10.0f / 51.0f;
        // With d above 0 and channels within 0 to 255 neither divisor of s can be 0. Greys keep a
        // hue and a radius of 0 until the common turn.
        if (d > 0.0f) {
            const float s = l < 50.0f ? 100.0f * d / (min + max) : 100.0f * d / (510.0f - min - max);
            h = radians(blueFirstHue(r, g, b, max, d, 1e-4f));
            radius = s / 100.0f;
        }
        lightness = l / 100.0f;
        break;
    }
    case HSV: {
        // HSV works on whole values, so 10.2 and 10.9 count as equal. Different channels are then
        // at least 1 apart, and the tolerance of 0.1 can't confuse them.
        const float R = std::trunc(r), G = std::trunc(g), B = std::trunc(b);
        const float mx = std::max({R, G, B}), dd = mx - std::min({R, G, B});
        lightness = mx / 255.0f;
        if (dd > 0.0f) {
            radius = dd / mx;
            h = radians(blueFirstHue(R, G, B, mx, dd, 0.1f));
        }
        break;
    }
    case HSI: {
        const float R = r / 255.0f, G = g / 255.0f, B = b / 255.0f, m = min / 255.0f;
        const float i = (R + G + B) / 3.0f;
        // The test of m also keeps black from dividing 0 by 0.
        radius = m > 0.0f ? 1.0f - m / i : 1.0f;
        lightness = i;
        const float q = 2.0f * ((R - G) * (R - G) + (R - B) * (R - B) + (G - B) * (G - B));
        if (q != 0.0f) {
            // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
            const float c = std::clamp((2.0f * R - G - B) / std::sqrt(q), -1.0f, 1.0f);
            const float theta = std::acos(c);
            // acos covers only half the circle, so colours with more blue than green take the
            // other half. Pure red gives a quotient of 1 and an angle of 0.
            h = G >= B ? theta : kTwoPi - theta;
        } else {
            // Greys have no hue and get a fixed angle, which the turn below makes about 5.07.
            h = -2.0f;
        }
        break;
    }
    case Lab: {
        float L, a, bb;
        rgbToLab(r, g, b, L, a, bb);
        // fromPolar adds the same angle back before it takes the cosine and sine, and divides the
        // radius by 0.94.
        h = std::atan2(bb, a) - 0.6981317f;
        radius = 0.94f * std::sqrt(a * a + bb * bb) / 127.0f;
        lightness = L / 100.0f;
        break;
    }
    case YUV: {
        const float y = 0.299f * r + 0.587f * g + 0.114f * b;
        // The weights of u and of v each add up to 0, so a grey has no chroma, while those of y
        // add up to 1.
        const float u = -0.16874f * r - 0.33126f * g + 0.5f * b;
        const float v = 0.5f * r - 0.41869f * g - 0.08131f * b;
        h = std::atan2(v, u) - 1.8954276f;
        radius = 0.94f * std::sqrt(u * u + v * v) / 127.5f;
        lightness = y / 255.0f;
        break;
    }
    case AHSL: {
        const float p = d > 0.0f ? redFirstHue(r, g, b, max, d) : 0.0f;
        float r0 = 0.0f, g0 = 0.0f, b0 = 0.0f;
        if (d > 0.0f)
            pureHue(p, r0, g0, b0);
        // k is the pixel's mean and j that of its pure colour. The pure colour is moved towards
        // white or black until the means agree, and o records how far: 100 is unmoved, 200 white,
        // 0 black. Pure red has k = j = 85, so its lightness is 0.5 and its radius 1.
        const float k = (r + g + b) / 3.0f, j = (r0 + g0 + b0) / 3.0f;
        float o = 100.0f;
        if (k > j) {
            const float t = (k - j) / (255.0f - j);
            r0 += (255.0f - r0) * t;
            o = 100.0f * t + 100.0f;
        } else if (k < j) {
            // t is negative here, so r0 shrinks and o falls below 100.
            const float t = (k - j) / j;
            r0 += t * r0;
            o = 100.0f * t + 100.0f;
        }
        radius = r0 != k ? std::min(1.0f, std::fabs((r - k) / (r0 - k))) : 0.0f;
        h = radians(p);
        lightness = o / 200.0f;
        break;
    }
    case HCY: {
        if (d > 0.0f)
            h = radians(redFirstHue(r, g, b, max, d));
        radius = d / 255.0f;
        lightness = (0.299f * r + 0.587f * g + 0.114f * b) / 255.0f;
        break;
    }
    default:
        break;
    }
    h += kTurn;
    // A single correction is enough: the lowest angle comes from YUV, -pi - 1.895 + 0.785, about
    // -4.25, and the highest is 2 pi plus the turn.
    if (h < 0.0f)
        h += kTwoPi;
    else if (h >= kTwoPi)
        h -= kTwoPi;
    // NaN channels can leave h without a finite value; the result is then the angle of an unturned
    // hue of 0.
    hue = std::isfinite(h) ? h : kTurn;
}

void PolarColorConverter::fromPolar(int model, float hue, float radius, float lightness, float& r, float& g,
                                    float& b) const
{
    // An unknown model leaves the colour black.
    r = g = b = 0.0f;
    const float h = wrapAll(hue - kTurn);
    // There is no upper limit here, so Lab and YUV take a radius above 1; their results are
    // brought back into 0 to 255 at the end.
    const float open = std::isfinite(radius) && radius > 0.0f ? radius : 0.0f; // for Lab and YUV
    const float s = clamp01(radius);
    const float l = clamp01(lightness);
    const float deg = degrees(h);
    switch (model) {
    case HSL: {
        const float ss = s * 100.0f, ll = l * 100.0f;
        if (ss == 0.0f) {
            r = g = b = 2.55f * ll;
            break;
        }
        // t1 and t2 run from 0 to 10000, which the factor 0.0255 scales to 255. A saturation of
        // 100 at a lightness of 50 gives t2 = 10000 and t1 = 0.
        const float t2 = ll < 50.0f ? (ss + 100.0f) * ll : 100.0f * ll + 100.0f * ss - ss * ll;
        const float t1 = 200.0f * ll - t2;
        r = 0.0255f * hslValue(t1, t2, deg + 120.0f);
        g = 0.0255f * hslValue(t1, t2, deg);
        b = 0.0255f * hslValue(t1, t2, deg - 120.0f);
        break;
    }
    case HSV: {
        if (s == 0.0f) {
            r = g = b = float(std::clamp(int(255.0f * l + 0.5f), 0, 255));
            break;
        }
        float h6 = deg / 60.0f;
        // An angle just below a full turn can round to 360 degrees, which belongs to sector 0.
        if (h6 >= 6.0f)
            h6 = 0.0f;
        const int i = std::clamp(int(h6), 0, 5);
        const float f = h6 - float(i);
        // p is the lowest channel, q a falling and t a rising one; each row of the table places
        // them for one sector. A hue of 90 with s = l = 1 has i = 1 and f = 0.5, which gives
        // (127.5, 255, 0).
        const float p = l * (1.0f - s), q = l * (1.0f - s * f), t = l * (1.0f - s * (1.0f - f));
        const float rgb[6][3] = {{l, t, p}, {q, l, p}, {p, l, t}, {p, q, l}, {t, p, l}, {l, p, q}};
        r = 255.0f * rgb[i][0];
        g = 255.0f * rgb[i][1];
        b = 255.0f * rgb[i][2];
        break;
    }
    case HSI: {
        constexpr float third = 2.0943952f;
        // Within a third of the circle the divisor's angle stays between -60 and 60 degrees, so
        // its cosine is at least 0.5.
        auto cosine = [&](float a) { return l * (1.0f + s * std::cos(a) / std::cos(1.0471976f - a)); };
        float R, G, B;
        // In each third the lowest channel is (1 - s) * l, the cosine gives the leading one, and
        // the last makes the sum 3 * l. A hue of 0 with s = 1 and l = 1/3 gives pure red.
        if (h <= third) {
            B = (1.0f - s) * l;
            R = cosine(h);
            G = 3.0f * l - R - B;
        } else if (h <= 2.0f * third) {
            R = (1.0f - s) * l;
            G = cosine(h - third);
            B = 3.0f * l - R - G;
        } else {
            G = (1.0f - s) * l;
            B = cosine(h - 2.0f * third);
            R = 3.0f * l - G - B;
        }
        r = 255.0f * R;
        g = 255.0f * G;
        b = 255.0f * B;
        break;
    }
    case Lab: {
        const float gain = open / 0.94f;
        const float a = 127.0f * gain * std::cos(h + 0.6981317f);
        const float bb = 127.0f * gain * std::sin(h + 0.6981317f);
        labToRgb(100.0f * l, a, bb, r, g, b);
        break;
    }
    case YUV: {
        const float gain = open / 0.94f;
        const float u = 127.5f * gain * std::cos(h + 1.8954276f);
        const float v = 127.5f * gain * std::sin(h + 1.8954276f);
        const float y = 255.0f * l;
        r = std::clamp(y + 1.402f * v, 0.0f, 255.0f);
        g = std::clamp(y - 0.34414f * u - 0.71414f * v, 0.0f, 255.0f);
        b = std::clamp(y + 1.772f * u, 0.0f, 255.0f);
        break;
    }
    case AHSL: {
        // bright runs from -1 (black) through 0 (the pure colour) to 1 (white), matching the 0 to
        // 200 of o in toPolar.
        const float ss = 255.0f * s, bright = 2.0f * l - 1.0f;
        float c[3] = {0.0f, 0.0f, 0.0f};
        if (ss > 0.0f)
            pureHue(deg, c[0], c[1], c[2]);
        for (float& v : c) {
            if (bright > 0.0f)
                v += (255.0f - v) * bright;
            else if (bright < 0.0f)
                v += bright * v;
        }
        // The saturation pulls the channels towards their mean, so m itself stays the same: at 255
        // they are unchanged, at 0 all three equal m.
        const float m = (c[0] + c[1] + c[2]) / 3.0f;
        r = (c[0] - m) * ss / 255.0f + m;
        g = (c[1] - m) * ss / 255.0f + m;
        b = (c[2] - m) * ss / 255.0f + m;
        break;
    }
    case HCY: {
        const float h6 = deg / 60.0f;
        float c1[3] = {0.0f, 0.0f, 0.0f};
        if (s > 0.0f) {
            // x is the middle channel: it rises in one sector and falls in the next. At h6 = 0.5
            // it is half of s.
            const float x = s * (1.0f - std::fabs(std::fmod(h6, 2.0f) - 1.0f));
            if (h6 <= 1.0f)
                c1[0] = s, c1[1] = x;
            else if (h6 <= 2.0f)
                c1[0] = x, c1[1] = s;
            else if (h6 <= 3.0f)
                c1[1] = s, c1[2] = x;
            else if (h6 <= 4.0f)
                c1[1] = x, c1[2] = s;
            else if (h6 <= 5.0f)
                c1[0] = x, c1[2] = s;
            else
                c1[0] = s, c1[2] = x;
        }
        // The weights add up to 1, so adding m to all channels sets the luma to l without changing
        // their differences.
        const float m = l - (0.299f * c1[0] + 0.587f * c1[1] + 0.114f * c1[2]);
        // A sum outside 0 to 1 is cut: red with s = 1 and l = 0.5 has m = 0.201, and its 1.201
        // becomes 1.
        r = 255.0f * clamp01(c1[0] + m);
        g = 255.0f * clamp01(c1[1] + m);
        b = 255.0f * clamp01(c1[2] + m);
        break;
    }
    default:
        break;
    }
}

} // namespace Pelor::Document
