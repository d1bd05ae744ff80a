// The conversions follow their formulas term by term in float; only the
// cosine quotient of the hue sectors is taken in double precision.

#include "filter/styles/watercolour/WatercolorColor.h"

#include <algorithm>
#include <cmath>

namespace Watercolor {

namespace {

// Values up to 10 take the straight piece (10 / 255 = 0.0392) and 11 takes the power. Negative
// input also stays on the straight piece, so pow gets no negative base.
float linear(float v)
{
    const float c = v / 255.0f;
    return c > 0.04045f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
}

float labCurve(float t)
{
    return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f;
}

// The test is on the cube, not on t, because the forward curve's limit applies to its input. Black
// has t = 16 / 116, whose cube is about 0.0026, so the straight piece returns 0.
float labCurveInverse(float t)
{
    const float cube = t * t * t;
    return cube > 0.008856f ? cube : (t - 16.0f / 116.0f) / 7.787f;
}

// A negative channel keeps its sign on the straight piece instead of reaching pow.
float companded(float c)
{
    return c > 0.0031308f ? 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f : 12.92f * c;
}

constexpr double kPi = 3.14159265358979323846;

// I (1 + S' cos H / cos(pi/3 - H)), the quotient in double precision.
float sectorValue(float I, float S, float H)
{
    // H runs from 0 to 2 pi / 3 within a sector, so the divisor stays at about 0.5 or more. The
    // quotient falls from 2 at H = 0 to -1 at the sector's end.
    const double quotient = std::cos(double(H)) / std::cos(kPi / 3 - double(H));
    return float(double(I) * (1.0 + double(S) * quotient));
}

} // namespace

void rgbToLab(float R, float G, float B, float& L, float& a, float& b)
{
    const float r = linear(R), g = linear(G), bl = linear(B);
    const float X = (41.24f * r + 35.76f * g + 18.05f * bl) / 95.047f;
    const float Y = (21.26f * r + 71.52f * g + 7.22f * bl) / 100.0f;
    const float Z = (1.93f * r + 11.92f * g + 95.05f * bl) / 108.883f;
    const float fx = labCurve(X), fy = labCurve(Y), fz = labCurve(Z);
    L = 116.0f * fy - 16.0f;
    a = 500.0f * (fx - fy);
    b = 200.0f * (fy - fz);
}

void labToRgb(float L, float a, float b, float& R, float& G, float& B)
{
    const float fy = (L + 16.0f) / 116.0f;
    const float fx = a / 500.0f + fy;
    const float fz = fy - b / 200.0f;
    // The matrix below expects white near 1, not 100, hence the division.
    const float X = labCurveInverse(fx) * 95.047f / 100.0f;
    const float Y = labCurveInverse(fy) * 100.0f / 100.0f;
    const float Z = labCurveInverse(fz) * 108.883f / 100.0f;
    R = companded(3.2406f * X - 1.5372f * Y - 0.4986f * Z);
    G = companded(-0.9689f * X + 1.8758f * Y + 0.0415f * Z);
    B = companded(0.0557f * X - 0.2040f * Y + 1.0570f * Z);
}

void changeSaturation(float& R, float& G, float& B, float k)
{
    const float I = (R + G + B) / 3.0f;
    const float m = std::min({R, G, B});
    const float S = m > 0.0f ? 1.0f - m / I : 1.0f;
    const float q = 2.0f * ((R - G) * (R - G) + (R - B) * (R - B) + (G - B) * (G - B));
    // Equal channels have no hue and would divide by zero below; the negated test catches a NaN as
    // well.
    if (!(q > 0.0f)) {
        R = G = B = I;
        return;
    }
    // Rounding can push the cosine just past 1, where acos gives NaN. As acos covers only half the
    // circle, B > G selects the other half.
    const float h = std::acos(std::clamp((2.0f * R - G - B) / std::sqrt(q), -1.0f, 1.0f));
    constexpr float kTwoPi = float(2 * kPi);
    float H = B > G ? kTwoPi - h : h;
    const float S2 = std::clamp(S + k * std::sqrt(S), 0.0f, 1.0f);
    constexpr float kThird = float(2 * kPi / 3), kTwoThirds = float(4 * kPi / 3);
    if (H <= kThird) {
        // In each sector the least channel comes from S2, the leading one from the hue, and the
        // third from what is left of 3 I, which keeps the mean. (0.6, 0.4, 0.2) with k = 0.1 has I
        // = 0.4, S = 0.5 and H = 30 degrees; S2 is 0.571 and the result about (0.628, 0.4, 0.172).
        B = I * (1.0f - S2);
        R = sectorValue(I, S2, H);
        G = 3.0f * I - R - B;
    } else if (H <= kTwoThirds) {
        H -= kThird;
        R = I * (1.0f - S2);
        G = sectorValue(I, S2, H);
        B = 3.0f * I - R - G;
    } else {
        H -= kTwoThirds;
        G = I * (1.0f - S2);
        B = sectorValue(I, S2, H);
        R = 3.0f * I - G - B;
    }
}

} // namespace Watercolor
