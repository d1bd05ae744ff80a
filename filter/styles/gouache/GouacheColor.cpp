// sRGB <-> L*a*b* of the gouache style, per pixel with the power functions
// (no tables), single precision.

#include "filter/styles/gouache/GouacheColor.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/common/StyleJobs.h"

#include <cmath>

namespace Gouache {

namespace {

// A channel 0..255 without the sRGB companding, 0..1.
inline float linearised(float value)
{
    // Inputs are floats because smoothed colours need not be whole bytes; 255 maps to 1.
    const float c = value / 255.0f;
    // The power branch only sees c above 0.04045, so its base stays positive. A value of 10 gives
    // c = 0.039 and takes the straight line, about 0.003.
    return c > 0.04045f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
}

inline float labCurve(float t)
{
    // The offset 0.13793103 is 16/116, so t = 0 gives L = 116 x 16/116 - 16 = 0. Both branches
    // give about 0.2069 at the threshold, so the curve has no visible step.
    return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 0.13793103f;
}

inline float labCurveInverse(float t)
{
    const float cube = t * t * t;
    // The test is on the cube, against the same threshold as labCurve, so a value returns through
    // the branch it came by. A negative t has a negative cube and takes the line.
    return cube > 0.008856f ? cube : (t - 0.13793103f) / 7.787f;
}

inline uint8_t companded(float v)
{
    // Colours outside the sRGB gamut can arrive negative; they take the linear branch, which keeps
    // pow from a negative base and its NaN.
    const float c = v > 0.0031308f ? 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f : 12.92f * v;
    return Pelor::Filter::roundToByte(c * 255.0f);
}

} // namespace

Lab rgbToLab(float R, float G, float B)
{
    const float r = linearised(R), g = linearised(G), b = linearised(B);
    // Dividing by the white point brings white to about 1 on all three axes, so greys get a and b
    // near 0.
    const float X = (41.24f * r + 35.76f * g + 18.05f * b) / 95.047f;
    const float Y = (21.26f * r + 71.52f * g + 7.22f * b) / 100.0f;
    const float Z = (1.93f * r + 11.92f * g + 95.05f * b) / 108.883f;
    const float fx = labCurve(X), fy = labCurve(Y), fz = labCurve(Z);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

void labToRgb(float L, float a, float b, uint8_t rgb[3])
{
    // For example 8 becomes 6, while 9 (1.5 steps) becomes 12 and -9 becomes -12.
    const float aq = 6.0f * std::round(a / 6.0f);
    const float bq = 6.0f * std::round(b / 6.0f);
    const float fy = (L + 16.0f) / 116.0f;
    const float fx = fy + aq / 500.0f;
    const float fz = fy - bq / 200.0f;
    const float X = labCurveInverse(fx) * 0.95047f;
    const float Y = labCurveInverse(fy);
    const float Z = labCurveInverse(fz) * 1.08883f;
    rgb[0] = companded(3.2406f * X - 1.5372f * Y - 0.4986f * Z);
    rgb[1] = companded(-0.9689f * X + 1.8758f * Y + 0.0415f * Z);
    rgb[2] = companded(0.0557f * X - 0.2040f * Y + 1.0570f * Z);
}

void RGB_LAB(float* L, float* a, float* b, size_t count)
{
    Pelor::Styles::forPixels(count, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            // All three planes are read before any is written, because the results replace the
            // inputs at the same index.
            const Lab lab = rgbToLab(L[i], a[i], b[i]);
            L[i] = lab.L;
            a[i] = lab.a;
            b[i] = lab.b;
        }
    });
}

void LAB_RGB(int W, int H, const float* L, const float* a, const float* b, const uint8_t* source,
             uint8_t* destination, Pelor::DataStorage::ProgressData* progress)
{
    Pelor::Styles::forRowsCounted(H, Pelor::Styles::bandRows(int64_t(W) * 8), progress, [&](int y) {
        // The product is taken in size_t so that a large picture does not overflow int.
        const size_t row = size_t(y) * size_t(W);
        for (int x = 0; x < W; ++x) {
            const size_t i = row + size_t(x);
            uint8_t rgb[3];
            labToRgb(L[i], a[i], b[i], rgb);
            uint8_t* px = destination + 4 * i;
            const uint8_t alpha = source[4 * i + 3];
            px[0] = rgb[0];
            px[1] = rgb[1];
            px[2] = rgb[2];
            px[3] = alpha;
        }
    });
}

} // namespace Gouache
