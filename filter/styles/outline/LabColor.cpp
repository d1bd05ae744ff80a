// sRGB <-> Lab in single precision. The linearisation of the 256 byte values
// is tabulated once (the same float results as computing it per sample).

#include "filter/styles/outline/LabColor.h"

#include "filter/styles/common/StyleJobs.h"

#include <array>
#include <cmath>

namespace Outline {

namespace {

// 100 times the linear value of a channel byte.
float linearised(int v)
{
    const float x = float(v);
    if (v <= 10)
        return x * 0.030352699f;
    // The factors already include the division by 255: for v = 255 the base is 1 and the result
    // 100.
    return std::pow(x * 0.0037171266f + 0.0521327f, 2.4f) * 100.0f;
}

// The table is built on first use. Initialisation of a local static is thread-safe, which matters
// because rgbaToLab calls in from several pool jobs.
const std::array<float, 256>& linearTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[size_t(v)] = linearised(v);
        return t;
    }();
    return table;
}

// The cube root and the line meet at about 0.2069 for t = 0.008856.
float labCurve(float t)
{
    return t > 0.008856f ? std::pow(t, 0.33333334f) : 7.787f * t + 0.13793103f;
}

float labCurveInverse(float t)
{
    // Testing the cube puts the switch at the same linear value as in labCurve. A negative t has a
    // negative cube and takes the line.
    const float cube = t * t * t;
    return cube > 0.008856f ? cube : (t - 0.13793103f) / 7.787f;
}

float gammaEncoded(float c)
{
    // Negative input, which colours outside sRGB produce, takes the linear branch, so pow is not
    // given a negative base.
    return (c > 0.0031308f ? 1.055f * std::pow(c, 0.41666666f) - 0.055f : 12.92f * c) * 255.0f;
}

} // namespace

void rgbToLab(uint8_t r, uint8_t g, uint8_t b, float& L, float& A, float& B)
{
    const std::array<float, 256>& lin = linearTable();
    const float R = lin[r], G = lin[g], Bl = lin[b];
    // Each sum is divided by its white value, so white gives X, Y and Z of about 1, hence L 100
    // and a and b close to 0.
    const float X = (0.4124f * R + 0.3576f * G + 0.1805f * Bl) / 95.047f;
    const float Y = (0.2126f * R + 0.7152f * G + 0.0722f * Bl) / 100.0f;
    const float Z = (0.0193f * R + 0.1192f * G + 0.9505f * Bl) / 108.883f;
    const float fx = labCurve(X), fy = labCurve(Y), fz = labCurve(Z);
    L = 116.0f * fy - 16.0f;
    A = 500.0f * (fx - fy);
    B = 200.0f * (fy - fz);
}

void rgbaToLab(const uint8_t* rgba, size_t count, float* lab)
{
    Pelor::Styles::forPixels(count, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            rgbToLab(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], lab[3 * i], lab[3 * i + 1], lab[3 * i + 2]);
    });
}

void labToRgb(float L, float A, float B, float& r, float& g, float& b)
{
    const float fy = (L + 16.0f) / 116.0f;
    const float fx = A / 500.0f + fy;
    const float fz = fy - B / 200.0f;
    // Dividing by 100 brings the values to the 0..1 scale that gammaEncoded expects.
    const float X = labCurveInverse(fx) * 95.047f / 100.0f;
    const float Y = labCurveInverse(fy);
    const float Z = labCurveInverse(fz) * 108.883f / 100.0f;
    r = gammaEncoded(3.2406f * X - 1.5372f * Y - 0.4986f * Z);
    g = gammaEncoded(-0.9689f * X + 1.8758f * Y + 0.0415f * Z);
    b = gammaEncoded(0.0557f * X - 0.2040f * Y + 1.0570f * Z);
}

uint8_t toChannel8(float v)
{
    // Written as a negated test so that NaN also ends here and does not reach lround.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return uint8_t(std::lround(v));
}

} // namespace Outline
