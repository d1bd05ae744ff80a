// Gradient geometry and the tiled gradient renderer.

#include "cmm/gradient/GradientRender.h"

#include "app/RandomGenerator.h"
#include "cmm/profile/Profile.h"
#include "datastorage/simd/Avx2Lines.h"
#include "datastorage/simd/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <immintrin.h>

namespace Pelor::DataStorage {

namespace GradientRenderImpl {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kTile = DataChannel::kTileSize;

// How samples of each element type are stored and tested.
template <class T>
struct Sample;

template <>
struct Sample<uint8_t> {
    static constexpr bool integer = true;
    static constexpr float maximum = 255.0f;
    // Branch-free: NaN and negatives give 0, overshoot 255.
    static uint8_t store(double v)
    {
        float f = float(v);
        f = f > 0.0f ? f : 0.0f;
        f = f < 255.0f ? f : 255.0f;
        return uint8_t(int(f + 0.5f));
    }
    static bool isZero(uint8_t v) { return v == 0; }
};

template <>
struct Sample<uint16_t> {
    static constexpr bool integer = true;
    static constexpr float maximum = 65535.0f;
    static uint16_t store(double v)
    {
        float f = float(v);
        f = f > 0.0f ? f : 0.0f;
        f = f < 65535.0f ? f : 65535.0f;
        return uint16_t(int(f + 0.5f));
    }
    static bool isZero(uint16_t v) { return v == 0; }
};

template <>
struct Sample<float> {
    static constexpr bool integer = false;
    static float store(double v)
    {
        const float f = float(v);
        return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
    }
    static bool isZero(float v) { return v == 0.0f; }
};

template <>
struct Sample<double> {
    static constexpr bool integer = false;
    static double store(double v) { return double(Sample<float>::store(v)); }
    static bool isZero(double v) { return v == 0.0; }
};

// Everything one call works with.
struct Context {
    GradientGeometry geometry;
    std::vector<float> positions;
    std::vector<uint8_t> colorEnabled;
    std::vector<uint8_t> opacityEnabled;
    int n = 0;
    float g = 1.0f;
    float s = 1.0f;
    double startX = 0.0, startY = 0.0;
    double ux = 0.0, uy = 0.0, length = 0.0, baseAngle = 0.0;
    bool directionless = false;
    // Whether the 256-bit row kernels may run.
    bool avx2 = false;
    // Weights and dither offsets of a whole tile part (shadeTileInSegment).
    std::vector<float> partWeights, partOffsets;

    int channels = 0;
    int alphaIndex = -1;
    std::vector<DataChannel*> targets;
    // Value of point i in channel k at [k * n + i].
    std::vector<double> table;
    bool searchColors = false;
    bool searchOpacities = false;

    // Segment cache: k of the previous pixel (-1 none) and the widened pairs.
    int segment = -1;
    int colorLo = 0, colorHi = 0, alphaLo = 0, alphaHi = 0;

    RandomGenerator random{1};
    // ((r mod 11) - 5) / 5 * 0.4 for the eleven remainders.
    float ditherTable[11];

    Context()
    {
        for (int r = 0; r < 11; ++r)
            ditherTable[r] = float(r - 5) / 5.0f * 0.4f;
    }
    float nextDither() { return ditherTable[uint32_t(random.next()) % 11u]; }
    // The offsets of `count` pixels (those listed in `at`, or 0 .. count - 1
    // when at is null) for each of `channels` channels, drawn pixel by pixel
    // and channel by channel as nextDither() draws them, into
    // out[channel * stride + pixel]; the generator fills a block at a time.
    void drawDither(float* out, const int* at, int count, int channels, int stride)
    {
        constexpr int kBlock = 1024;
        int32_t raw[kBlock];
        const int per = std::max(1, kBlock / channels);
        for (int p0 = 0; p0 < count; p0 += per) {
            const int np = std::min(per, count - p0);
            random.fill(raw, np * channels);
            for (int q = 0; q < np; ++q) {
                const int pixel = at ? at[p0 + q] : p0 + q;
                for (int ch = 0; ch < channels; ++ch)
                    out[ch * stride + pixel] = ditherTable[uint32_t(raw[q * channels + ch]) % 11u];
            }
        }
    }
};

// The 256-bit forms of the row kernels (positions, weights, 8-bit mixes):
// the same operations in the same order on more lanes (no FMA), so both
// forms give the same bits. Each does whole groups and returns where it
// stopped; the 128-bit form does the rest.

// Weights (see runWeights) of whole groups of eight from i0.
PELOR_AVX2 int runWeightsAvx2(const double* p, int i0, int i1, double lower, double scale, float g, float* w)
{
    const __m256d lowerV = _mm256_set1_pd(lower), scaleV = _mm256_set1_pd(scale);
    const __m256 linear = _mm256_set1_ps(1.0f - g), gV = _mm256_set1_ps(g);
    const __m256 three = _mm256_set1_ps(3.0f), two = _mm256_set1_ps(2.0f);
    int i = i0;
    for (; i + 8 <= i1; i += 8) {
        const __m256d t0 = _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(p + i), lowerV), scaleV);
        const __m256d t1 = _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(p + i + 4), lowerV), scaleV);
        const __m256 t = _mm256_set_m128(_mm256_cvtpd_ps(t1), _mm256_cvtpd_ps(t0));
        const __m256 smooth =
            _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(gV, t), t), _mm256_sub_ps(three, _mm256_mul_ps(two, t)));
        _mm256_storeu_ps(w + i, _mm256_add_ps(_mm256_mul_ps(linear, t), smooth));
    }
    return i;
}

// 8-bit mixes (see mixRun) of whole groups of sixteen from i0.
template <bool dither>
PELOR_AVX2 int mixRunU8Avx2(float a, float d, const float* w, const float* offsets, int i0, int i1, uint8_t* out)
{
    const __m256 aV = _mm256_set1_ps(a), dV = _mm256_set1_ps(d), half = _mm256_set1_ps(0.5f);
    int i = i0;
    for (; i + 16 <= i1; i += 16) {
        __m256 v0 = _mm256_add_ps(aV, _mm256_mul_ps(_mm256_loadu_ps(w + i), dV));
        __m256 v1 = _mm256_add_ps(aV, _mm256_mul_ps(_mm256_loadu_ps(w + i + 8), dV));
        if constexpr (dither) {
            v0 = _mm256_add_ps(v0, _mm256_loadu_ps(offsets + i));
            v1 = _mm256_add_ps(v1, _mm256_loadu_ps(offsets + i + 8));
        }
        const __m256i n0 = _mm256_cvttps_epi32(_mm256_add_ps(v0, half));
        const __m256i n1 = _mm256_cvttps_epi32(_mm256_add_ps(v1, half));
        // The in-lane pack interleaves the halves; the permute restores order.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(n0, n1), 0xD8);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    return i;
}

// Positions (see rowPositions) of whole groups of four from x0 for the
// linear (0), reflected (1), radial (2) and diamond (3) forms.
template <int form>
PELOR_AVX2 int rowPositionsAvx2(int x0, int count, double sx, double ux, double uy, double dy, double invLen,
    double* out)
{
    const __m256d sign = _mm256_set1_pd(-0.0), sxV = _mm256_set1_pd(sx);
    const __m256d uxV = _mm256_set1_pd(ux), uyV = _mm256_set1_pd(uy), dyV = _mm256_set1_pd(dy);
    const __m256d dyuy = _mm256_mul_pd(dyV, uyV), dyux = _mm256_mul_pd(dyV, uxV), dy2 = _mm256_mul_pd(dyV, dyV);
    const __m256d invLenV = _mm256_set1_pd(invLen);
    __m128i xs = _mm_set_epi32(x0 + 3, x0 + 2, x0 + 1, x0);
    const __m128i step = _mm_set1_epi32(4);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d d = _mm256_sub_pd(_mm256_cvtepi32_pd(xs), sxV);
        __m256d v;
        if constexpr (form == 0)
            v = _mm256_add_pd(_mm256_mul_pd(d, uxV), dyuy);
        else if constexpr (form == 1)
            v = _mm256_andnot_pd(sign, _mm256_add_pd(_mm256_mul_pd(d, uxV), dyuy));
        else if constexpr (form == 2)
            v = _mm256_mul_pd(
                _mm256_cvtps_pd(_mm_sqrt_ps(_mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(d, d), dy2)))), invLenV);
        else
            v = _mm256_add_pd(_mm256_andnot_pd(sign, _mm256_add_pd(_mm256_mul_pd(d, uxV), dyuy)),
                _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_mul_pd(d, uyV), dyux)));
        _mm256_storeu_pd(out + i, v);
        xs = _mm_add_epi32(xs, step);
    }
    return i;
}

// The angle of (x, y) from +x in radians, -pi .. pi, four at a time in
// single precision, with atan2's signs and quadrants (atan2(0, 0) is 0):
// the ratio of the smaller to the larger magnitude is brought below
// tan(pi / 8) and a short odd polynomial finishes, within 3e-7 radians of
// the exact angle, far below what one step of a 16-bit sample needs.
inline __m128 atan2Ps(__m128 y, __m128 x)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 ax = _mm_andnot_ps(sign, x), ay = _mm_andnot_ps(sign, y);
    const __m128 steep = _mm_cmpgt_ps(ay, ax);
    const __m128 lo = _mm_min_ps(ax, ay), hi = _mm_max_ps(ax, ay);
    // Ratios above tan(pi / 8) turn into (lo - hi) / (lo + hi), pi / 4 less;
    // both zero gives 0 instead of 0 / 0.
    const __m128 far = _mm_cmpgt_ps(lo, _mm_mul_ps(hi, _mm_set1_ps(0.41421356f)));
    const __m128 num = _mm_or_ps(_mm_and_ps(far, _mm_sub_ps(lo, hi)), _mm_andnot_ps(far, lo));
    const __m128 den = _mm_or_ps(_mm_and_ps(far, _mm_add_ps(lo, hi)), _mm_andnot_ps(far, hi));
    const __m128 z = _mm_and_ps(_mm_div_ps(num, den), _mm_cmpgt_ps(hi, _mm_setzero_ps()));
    const __m128 z2 = _mm_mul_ps(z, z);
    __m128 poly = _mm_set1_ps(8.05374449538e-2f);
    poly = _mm_add_ps(_mm_mul_ps(poly, z2), _mm_set1_ps(-1.38776856032e-1f));
    poly = _mm_add_ps(_mm_mul_ps(poly, z2), _mm_set1_ps(1.99777106478e-1f));
    poly = _mm_add_ps(_mm_mul_ps(poly, z2), _mm_set1_ps(-3.33329491539e-1f));
    __m128 r = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(poly, z2), z), z);
    r = _mm_add_ps(r, _mm_and_ps(far, _mm_set1_ps(0.78539816f)));
    const __m128 halfPi = _mm_set1_ps(1.57079633f), pi = _mm_set1_ps(3.14159265f);
    r = _mm_or_ps(_mm_and_ps(steep, _mm_sub_ps(halfPi, r)), _mm_andnot_ps(steep, r));
    const __m128 left = _mm_cmplt_ps(x, _mm_setzero_ps());
    r = _mm_or_ps(_mm_and_ps(left, _mm_sub_ps(pi, r)), _mm_andnot_ps(left, r));
    return _mm_or_ps(r, _mm_and_ps(sign, y));
}

// atan2Ps on eight lanes with the same operations.
PELOR_AVX2 inline __m256 atan2Ps256(__m256 y, __m256 x)
{
    const __m256 sign = _mm256_set1_ps(-0.0f), zero = _mm256_setzero_ps();
    const __m256 ax = _mm256_andnot_ps(sign, x), ay = _mm256_andnot_ps(sign, y);
    const __m256 steep = _mm256_cmp_ps(ay, ax, _CMP_GT_OQ);
    const __m256 lo = _mm256_min_ps(ax, ay), hi = _mm256_max_ps(ax, ay);
    const __m256 far = _mm256_cmp_ps(lo, _mm256_mul_ps(hi, _mm256_set1_ps(0.41421356f)), _CMP_GT_OQ);
    const __m256 num = _mm256_or_ps(_mm256_and_ps(far, _mm256_sub_ps(lo, hi)), _mm256_andnot_ps(far, lo));
    const __m256 den = _mm256_or_ps(_mm256_and_ps(far, _mm256_add_ps(lo, hi)), _mm256_andnot_ps(far, hi));
    const __m256 z = _mm256_and_ps(_mm256_div_ps(num, den), _mm256_cmp_ps(hi, zero, _CMP_GT_OQ));
    const __m256 z2 = _mm256_mul_ps(z, z);
    __m256 poly = _mm256_set1_ps(8.05374449538e-2f);
    poly = _mm256_add_ps(_mm256_mul_ps(poly, z2), _mm256_set1_ps(-1.38776856032e-1f));
    poly = _mm256_add_ps(_mm256_mul_ps(poly, z2), _mm256_set1_ps(1.99777106478e-1f));
    poly = _mm256_add_ps(_mm256_mul_ps(poly, z2), _mm256_set1_ps(-3.33329491539e-1f));
    __m256 r = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(poly, z2), z), z);
    r = _mm256_add_ps(r, _mm256_and_ps(far, _mm256_set1_ps(0.78539816f)));
    const __m256 halfPi = _mm256_set1_ps(1.57079633f), pi = _mm256_set1_ps(3.14159265f);
    r = _mm256_or_ps(_mm256_and_ps(steep, _mm256_sub_ps(halfPi, r)), _mm256_andnot_ps(steep, r));
    const __m256 left = _mm256_cmp_ps(x, zero, _CMP_LT_OQ);
    r = _mm256_or_ps(_mm256_and_ps(left, _mm256_sub_ps(pi, r)), _mm256_andnot_ps(left, r));
    return _mm256_or_ps(r, _mm256_and_ps(sign, y));
}

// Angle positions (see anglePositions, before its seam pass) of whole groups
// of eight from x0.
PELOR_AVX2 int anglePositionsAvx2(int x0, int count, double sx, double dy, double base, double* out)
{
    const __m256 dyV = _mm256_set1_ps(float(dy));
    const __m256d sxV = _mm256_set1_pd(sx), baseV = _mm256_set1_pd(base), turn = _mm256_set1_pd(1.0 / kTwoPi);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    __m128i xs = _mm_set_epi32(x0 + 3, x0 + 2, x0 + 1, x0);
    const __m128i four = _mm_set1_epi32(4);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128 d0 = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_cvtepi32_pd(xs), sxV));
        xs = _mm_add_epi32(xs, four);
        const __m128 d1 = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_cvtepi32_pd(xs), sxV));
        xs = _mm_add_epi32(xs, four);
        const __m256 a = atan2Ps256(dyV, _mm256_set_m128(d1, d0));
        for (int h = 0; h < 2; ++h) {
            const __m128 part = h ? _mm256_extractf128_ps(a, 1) : _mm256_castps256_ps128(a);
            const __m256d q = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(part), baseV), turn);
            _mm256_storeu_pd(out + i + 4 * h,
                _mm256_add_pd(q, _mm256_and_pd(_mm256_cmp_pd(q, zero, _CMP_LT_OQ), one)));
        }
    }
    return i;
}

// Angle-shape positions of count pixels from x0 on a row dy below the start
// (sx the start's x), measured from `base` radians: a turn is 1.
void anglePositions(bool avx2, int x0, int count, double sx, double dy, double base, double* out)
{
    const __m128 dyV = _mm_set1_ps(float(dy));
    const __m128d baseV = _mm_set1_pd(base), turn = _mm_set1_pd(1.0 / kTwoPi);
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
    const auto finish = [&](__m128d a) {
        const __m128d q = _mm_mul_pd(_mm_sub_pd(a, baseV), turn);
        return _mm_add_pd(q, _mm_and_pd(_mm_cmplt_pd(q, zero), one));
    };
    int i = avx2 ? anglePositionsAvx2(x0, count, sx, dy, base, out) : 0;
    const __m128d sxV = _mm_set1_pd(sx);
    for (; i + 4 <= count; i += 4) {
        // x - sx in double from the integer x, then single precision.
        const __m128d d0 = _mm_sub_pd(_mm_cvtepi32_pd(_mm_set_epi32(0, 0, x0 + i + 1, x0 + i)), sxV);
        const __m128d d1 = _mm_sub_pd(_mm_cvtepi32_pd(_mm_set_epi32(0, 0, x0 + i + 3, x0 + i + 2)), sxV);
        const __m128 a = atan2Ps(dyV, _mm_movelh_ps(_mm_cvtpd_ps(d0), _mm_cvtpd_ps(d1)));
        _mm_storeu_pd(out + i, finish(_mm_cvtps_pd(a)));
        _mm_storeu_pd(out + i + 2, finish(_mm_cvtps_pd(_mm_movehl_ps(a, a))));
    }
    if (i < count) {
        float xs[4] = {};
        for (int j = 0; i + j < count; ++j)
            xs[j] = float(double(x0 + i + j) - sx);
        const __m128 a = atan2Ps(dyV, _mm_loadu_ps(xs));
        double rest[4];
        _mm_storeu_pd(rest, finish(_mm_cvtps_pd(a)));
        _mm_storeu_pd(rest + 2, finish(_mm_cvtps_pd(_mm_movehl_ps(a, a))));
        std::copy(rest, rest + (count - i), out + i);
    }
    // Pixels next to the seam, where the start direction wraps from 1 to 0,
    // take the double-precision angle so that they fall on the seam's side
    // the exact formula gives.
    const double seam = 1e-5;
    for (i = 0; i < count; ++i)
        if (!(out[i] > seam && out[i] < 1.0 - seam)) {
            const double a = (std::atan2(dy, double(x0 + i) - sx) - base) / kTwoPi;
            out[i] = a < 0.0 ? a + 1.0 : a;
        }
}

// Positions of the pixels x0 .. x0 + count - 1 of row y.
void rowPositions(const Context& c, int x0, int y, int count, double* out)
{
    const double dy = double(y) - double(c.s) * c.startY;
    const double sx = double(c.s) * c.startX;
    const GradientGeometry& geo = c.geometry;
    if (c.directionless) {
        // No direction: every shape puts the pixel at the end, except the
        // angle shape, which measures from +x.
        if (geo.shape == GradientShape::Angle) {
            anglePositions(c.avx2, x0, count, sx, dy, 0.0, out);
        } else {
            const bool known = geo.shape >= GradientShape::Linear && geo.shape <= GradientShape::Diamond;
            std::fill(out, out + count, known ? 1.0 : 0.0);
        }
    } else if (geo.shape == GradientShape::Linear || geo.shape == GradientShape::Reflected ||
               geo.shape == GradientShape::Radial || geo.shape == GradientShape::Diamond) {
        // Two pixels at a time. The radial distance is the single-precision
        // root of the squared distance in double: within 1e-7 of the
        // distance, a thousandth of a pixel at 4096 pixels.
        const __m128d sign = _mm_set1_pd(-0.0);
        const __m128d ux = _mm_set1_pd(c.ux), uy = _mm_set1_pd(c.uy), dyV = _mm_set1_pd(dy);
        const __m128d dyuy = _mm_mul_pd(dyV, uy), dyux = _mm_mul_pd(dyV, ux), dy2 = _mm_mul_pd(dyV, dyV);
        const __m128d invLen = _mm_set1_pd(1.0 / c.length);
        const __m128d sxV = _mm_set1_pd(sx);
        // x - sx from the integer x, which advances by two per step (an
        // integer add: no chain of floating-point latencies).
        __m128i xs = _mm_set_epi32(0, 0, x0 + 1, x0);
        const __m128i stepV = _mm_set1_epi32(2);
        int i = 0;
        if (c.avx2) {
            const double invLength = 1.0 / c.length;
            switch (geo.shape) {
            case GradientShape::Linear: i = rowPositionsAvx2<0>(x0, count, sx, c.ux, c.uy, dy, invLength, out); break;
            case GradientShape::Reflected:
                i = rowPositionsAvx2<1>(x0, count, sx, c.ux, c.uy, dy, invLength, out);
                break;
            case GradientShape::Radial: i = rowPositionsAvx2<2>(x0, count, sx, c.ux, c.uy, dy, invLength, out); break;
            default: i = rowPositionsAvx2<3>(x0, count, sx, c.ux, c.uy, dy, invLength, out); break;
            }
            xs = _mm_add_epi32(xs, _mm_set1_epi32(i));
        }
        const auto run = [&](auto position) {
            for (; i + 2 <= count; i += 2) {
                _mm_storeu_pd(out + i, position(_mm_sub_pd(_mm_cvtepi32_pd(xs), sxV)));
                xs = _mm_add_epi32(xs, stepV);
            }
        };
        switch (geo.shape) {
        case GradientShape::Linear: run([&](__m128d d) { return _mm_add_pd(_mm_mul_pd(d, ux), dyuy); }); break;
        case GradientShape::Reflected:
            run([&](__m128d d) { return _mm_andnot_pd(sign, _mm_add_pd(_mm_mul_pd(d, ux), dyuy)); });
            break;
        case GradientShape::Radial:
            run([&](__m128d d) {
                return _mm_mul_pd(_mm_cvtps_pd(_mm_sqrt_ps(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(d, d), dy2)))), invLen);
            });
            break;
        default:
            run([&](__m128d d) {
                return _mm_add_pd(_mm_andnot_pd(sign, _mm_add_pd(_mm_mul_pd(d, ux), dyuy)),
                    _mm_andnot_pd(sign, _mm_sub_pd(_mm_mul_pd(d, uy), dyux)));
            });
            break;
        }
        for (; i < count; ++i) {
            const double d = double(x0 + i) - sx;
            switch (geo.shape) {
            case GradientShape::Linear: out[i] = d * c.ux + dy * c.uy; break;
            case GradientShape::Reflected: out[i] = std::fabs(d * c.ux + dy * c.uy); break;
            case GradientShape::Radial: out[i] = double(std::sqrt(float(d * d + dy * dy))) * (1.0 / c.length); break;
            default: out[i] = std::fabs(d * c.ux + dy * c.uy) + std::fabs(d * c.uy - dy * c.ux); break;
            }
        }
    } else {
        switch (geo.shape) {
        case GradientShape::Angle: anglePositions(c.avx2, x0, count, sx, dy, c.baseAngle, out); break;
        default: std::fill(out, out + count, 0.0); break;
        }
    }
    if (geo.reverse)
        for (int i = 0; i < count; ++i)
            out[i] = 1.0 - out[i];
}

// Moves the cached segment to the one holding p (first position < p < last)
// and widens the colour and alpha pairs to enabled points.
void findSegment(Context& c, double p)
{
    const float* pos = c.positions.data();
    int k = c.segment;
    if (k >= 0 && pos[k] < p && (k + 1 > c.n - 2 || !(pos[k + 1] < p)))
        return;
    if (k < 0)
        k = 0;
    while (k > 0 && !(pos[k] < p))
        --k;
    while (k + 1 <= c.n - 2 && pos[k + 1] < p)
        ++k;
    c.segment = k;
    c.colorLo = c.alphaLo = k;
    c.colorHi = c.alphaHi = k + 1;
    if (c.searchColors) {
        while (c.colorLo > 0 && (!(pos[c.colorLo] < p) || !c.colorEnabled[c.colorLo]))
            --c.colorLo;
        while (c.colorHi < c.n - 1 && (pos[c.colorHi] < p || !c.colorEnabled[c.colorHi]))
            ++c.colorHi;
    }
    if (c.searchOpacities) {
        while (c.alphaLo > 0 && (!(pos[c.alphaLo] < p) || !c.opacityEnabled[c.alphaLo]))
            --c.alphaLo;
        while (c.alphaHi < c.n - 1 && (pos[c.alphaHi] < p || !c.opacityEnabled[c.alphaHi]))
            ++c.alphaHi;
    }
}

// The blend weight at p between two points.
inline double blendWeight(const Context& c, double p, int lo, int hi)
{
    const float span = c.positions[hi] - c.positions[lo];
    if (!(span > 0.0f))
        return 1.0; // a zero-length segment: its upper end holds from here on
    const double t = (p - double(c.positions[lo])) / double(span);
    const float f = float(t);
    const float smooth = c.g * f * f * (3.0f - 2.0f * f);
    return double(1.0f - c.g) * t + double(smooth);
}

// Conservative bounds of the position over the pixels of a rectangle, from
// its corners (the linear terms are affine, the distance is convex); false
// when the shape gives no cheap bounds or a value is not finite.
bool positionBounds(const Context& c, const IRect& r, double& lowest, double& highest)
{
    const GradientGeometry& geo = c.geometry;
    double lo, hi;
    if (c.directionless) {
        if (geo.shape == GradientShape::Angle)
            return false;
        lo = hi = geo.shape >= GradientShape::Linear && geo.shape <= GradientShape::Diamond ? 1.0 : 0.0;
    } else {
        const double x0 = double(r.left) - double(c.s) * c.startX, x1 = double(r.right - 1) - double(c.s) * c.startX;
        const double y0 = double(r.top) - double(c.s) * c.startY, y1 = double(r.bottom - 1) - double(c.s) * c.startY;
        const auto affineRange = [&](double ax, double ay, double& mn, double& mx) {
            const double v[4] = {x0 * ax + y0 * ay, x1 * ax + y0 * ay, x0 * ax + y1 * ay, x1 * ax + y1 * ay};
            mn = std::min(std::min(v[0], v[1]), std::min(v[2], v[3]));
            mx = std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
        };
        const auto absRange = [](double& mn, double& mx) {
            if (mn >= 0.0)
                return;
            if (mx <= 0.0) {
                const double t = -mn;
                mn = -mx, mx = t;
            } else {
                mx = std::max(-mn, mx), mn = 0.0;
            }
        };
        switch (geo.shape) {
        case GradientShape::Linear: affineRange(c.ux, c.uy, lo, hi); break;
        case GradientShape::Reflected:
            affineRange(c.ux, c.uy, lo, hi);
            absRange(lo, hi);
            break;
        case GradientShape::Diamond: {
            double lo2, hi2;
            affineRange(c.ux, c.uy, lo, hi);
            affineRange(c.uy, -c.ux, lo2, hi2);
            absRange(lo, hi);
            absRange(lo2, hi2);
            lo += lo2, hi += hi2;
            break;
        }
        case GradientShape::Radial: {
            const double nx = std::clamp(0.0, x0, x1), ny = std::clamp(0.0, y0, y1);
            const double fx = std::max(std::fabs(x0), std::fabs(x1)), fy = std::max(std::fabs(y0), std::fabs(y1));
            lo = std::sqrt(nx * nx + ny * ny) / c.length;
            hi = std::sqrt(fx * fx + fy * fy) / c.length;
            break;
        }
        default: return false;
        }
    }
    if (geo.reverse) {
        const double t = 1.0 - hi;
        hi = 1.0 - lo, lo = t;
    }
    lowest = lo, highest = hi;
    return std::isfinite(lo) && std::isfinite(hi);
}

// The end point (0 or n - 1) whose value every pixel of the rectangle takes,
// or -1. A margin far above the rounding of the per-pixel formulas keeps
// pixels on a boundary with the per-pixel path.
int uniformEnd(const Context& c, const IRect& r)
{
    double lo, hi;
    if (!positionBounds(c, r, lo, hi))
        return -1;
    const double margin = 1e-9;
    if (hi <= double(c.positions[0]) - margin)
        return 0;
    if (lo >= double(c.positions[size_t(c.n - 1)]) + margin)
        return c.n - 1;
    return -1;
}

// One row of a tile is shaded in two passes: the first finds, per pixel, the
// two points and the weight of the colour channels and of alpha (and draws
// the dither offsets in traversal order, channel by channel); the second
// mixes and stores one channel at a time along the row.
struct RowPlan {
    uint8_t selected[kTile];
    int colorLo[kTile], colorHi[kTile], alphaLo[kTile], alphaHi[kTile];
    double colorW[kTile], alphaW[kTile];
    float offsets[kTile * 16];
    // Single-precision weights of the run kernel, with room for a last
    // group of four written whole.
    float colorWeights[kTile + 8], alphaWeights[kTile + 8];
};

template <class T, class M>
void planRow(Context& c, RowPlan& plan, const double* p, const M* mask, int count, bool dither)
{
    const float first = c.positions[0];
    const float last = c.positions[size_t(c.n - 1)];
    const int channels = c.channels;
    for (int i = 0; i < count; ++i) {
        if constexpr (!std::is_void_v<M>) {
            plan.selected[i] = !Sample<M>::isZero(mask[i]);
            if (!plan.selected[i])
                continue;
        }
        const double pi = p[i];
        if (!(pi > double(first)) || !(pi < double(last))) {
            // At or before the first point (NaN too), or at or past the last.
            const int end = pi > double(first) ? c.n - 1 : 0;
            plan.colorLo[i] = plan.colorHi[i] = plan.alphaLo[i] = plan.alphaHi[i] = end;
            plan.colorW[i] = plan.alphaW[i] = 0.0;
            if (dither)
                std::fill(plan.offsets + i * channels, plan.offsets + (i + 1) * channels, 0.0f);
            continue;
        }
        const int k = c.segment;
        if (!(k >= 0 && double(c.positions[size_t(k)]) < pi &&
                (k + 1 > c.n - 2 || !(double(c.positions[size_t(k + 1)]) < pi))))
            findSegment(c, pi);
        const double wc = blendWeight(c, pi, c.colorLo, c.colorHi);
        plan.colorLo[i] = c.colorLo;
        plan.colorHi[i] = c.colorHi;
        plan.colorW[i] = wc;
        plan.alphaLo[i] = c.alphaLo;
        plan.alphaHi[i] = c.alphaHi;
        plan.alphaW[i] =
            c.alphaLo == c.colorLo && c.alphaHi == c.colorHi ? wc : blendWeight(c, pi, c.alphaLo, c.alphaHi);
        if (dither)
            for (int k = 0; k < channels; ++k)
                plan.offsets[i * channels + k] = c.nextDither();
    }
}

template <class T, bool masked, bool dither>
void storeChannel(const RowPlan& plan, const double* column, const int* lo, const int* hi, const double* w,
    int k, int channels, int count, T* out)
{
    for (int i = 0; i < count; ++i) {
        if constexpr (masked) {
            if (!plan.selected[i])
                continue;
        }
        double v = (1.0 - w[i]) * column[lo[i]] + w[i] * column[hi[i]];
        if constexpr (dither)
            v += double(plan.offsets[i * channels + k]);
        out[i] = Sample<T>::store(v);
    }
}

// The most channels the run kernels draw dither offsets for (as many as a
// pixel format holds); planes with more would take the per-pixel path.
constexpr int kRunChannels = 16;

// Narrows eight single-precision values per channel into samples at out, as
// Sample<T>::store does one at a time (NaN and negatives 0, clamped, integers
// rounded half up).
template <class T>
inline void storeEight(__m128 v0, __m128 v1, T* out)
{
    const __m128 zero = _mm_setzero_ps();
    if constexpr (std::is_same_v<T, uint8_t>) {
        // The saturating packs clamp; NaN converts to the lowest integer and
        // so to 0. Values stay far inside the integer range (mixes of
        // samples plus an offset below one level).
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128i words = _mm_packs_epi32(
            _mm_cvttps_epi32(_mm_add_ps(v0, half)), _mm_cvttps_epi32(_mm_add_ps(v1, half)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        const __m128 top = _mm_set1_ps(Sample<T>::maximum), half = _mm_set1_ps(0.5f);
        const __m128i a = _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(_mm_max_ps(v0, zero), top), half));
        const __m128i b = _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(_mm_max_ps(v1, zero), top), half));
        // Unsigned 16-bit packing through the signed pack, offset by 32768.
        const __m128i bias = _mm_set1_epi32(32768);
        const __m128i words = _mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(words, _mm_set1_epi16(-32768)));
    } else {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 a = _mm_min_ps(_mm_max_ps(v0, zero), one), b = _mm_min_ps(_mm_max_ps(v1, zero), one);
        if constexpr (std::is_same_v<T, float>) {
            _mm_storeu_ps(out, a);
            _mm_storeu_ps(out + 4, b);
        } else {
            _mm_storeu_pd(out, _mm_cvtps_pd(a));
            _mm_storeu_pd(out + 2, _mm_cvtps_pd(_mm_movehl_ps(a, a)));
            _mm_storeu_pd(out + 4, _mm_cvtps_pd(b));
            _mm_storeu_pd(out + 6, _mm_cvtps_pd(_mm_movehl_ps(b, b)));
        }
    }
}

// Weights of the pixels i0 .. i1 - 1 between the points lo and hi into w
// (from w[i0], written in whole groups of four, so up to three past i1):
// t in double, then (1 - g) t + g t^2 (3 - 2 t) in single precision.
void runWeights(const Context& c, const double* p, int i0, int i1, int lo, int hi, float* w)
{
    const __m128d lower = _mm_set1_pd(double(c.positions[size_t(lo)]));
    const __m128d scale = _mm_set1_pd(1.0 / double(c.positions[size_t(hi)] - c.positions[size_t(lo)]));
    const __m128 linear = _mm_set1_ps(1.0f - c.g), gV = _mm_set1_ps(c.g);
    const __m128 three = _mm_set1_ps(3.0f), two = _mm_set1_ps(2.0f);
    const auto four = [&](const double* at) {
        const __m128d t0 = _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(at), lower), scale);
        const __m128d t1 = _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(at + 2), lower), scale);
        const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(t0), _mm_cvtpd_ps(t1));
        const __m128 smooth = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(gV, t), t), _mm_sub_ps(three, _mm_mul_ps(two, t)));
        return _mm_add_ps(_mm_mul_ps(linear, t), smooth);
    };
    int i = i0;
    if (c.avx2)
        i = runWeightsAvx2(p, i0, i1, double(c.positions[size_t(lo)]),
            1.0 / double(c.positions[size_t(hi)] - c.positions[size_t(lo)]), c.g, w);
    for (; i + 4 <= i1; i += 4)
        _mm_storeu_ps(w + i, four(p + i));
    if (i < i1) {
        // The last few through padded lanes, so that they get the same
        // arithmetic as the others.
        double padded[4];
        std::fill(padded, padded + 4, p[i]);
        std::copy(p + i, p + i1, padded);
        _mm_storeu_ps(w + i, four(padded));
    }
}

// Mixes a + w (b - a) for the pixels i0 .. i1 - 1 (plus the dither offsets)
// and stores them at out[i0 ..].
template <class T, bool dither>
void mixRun(bool avx2, float a, float d, const float* w, const float* offsets, int i0, int i1, T* out)
{
    const __m128 aV = _mm_set1_ps(a), dV = _mm_set1_ps(d);
    int i = i0;
    if constexpr (std::is_same_v<T, uint8_t>)
        if (avx2)
            i = mixRunU8Avx2<dither>(a, d, w, offsets, i0, i1, out);
    for (; i + 8 <= i1; i += 8) {
        __m128 v0 = _mm_add_ps(aV, _mm_mul_ps(_mm_loadu_ps(w + i), dV));
        __m128 v1 = _mm_add_ps(aV, _mm_mul_ps(_mm_loadu_ps(w + i + 4), dV));
        if constexpr (dither) {
            v0 = _mm_add_ps(v0, _mm_loadu_ps(offsets + i));
            v1 = _mm_add_ps(v1, _mm_loadu_ps(offsets + i + 4));
        }
        storeEight<T>(v0, v1, out + i);
    }
    if (i < i1) {
        float ws[8] = {}, o[8] = {};
        std::copy(w + i, w + i1, ws);
        if constexpr (dither)
            std::copy(offsets + i, offsets + i1, o);
        const __m128 v0 = _mm_add_ps(_mm_add_ps(aV, _mm_mul_ps(_mm_loadu_ps(ws), dV)), _mm_loadu_ps(o));
        const __m128 v1 = _mm_add_ps(_mm_add_ps(aV, _mm_mul_ps(_mm_loadu_ps(ws + 4), dV)), _mm_loadu_ps(o + 4));
        T rest[8];
        storeEight<T>(v0, v1, rest);
        std::copy(rest, rest + (i1 - i), out + i);
    }
}

// Mixes and stores every channel for the pixels i0 .. i1 - 1 after row from
// their colour and alpha weights (wa used only when the cached alpha pair
// differs); offsets: dither offsets by channel (stride apart), or null.
template <class T>
void mixChannels(const Context& c, T* const* dst, int row, const float* wc, const float* wa, const float* offsets,
    int stride, int i0, int i1)
{
    const bool sameAlpha = c.alphaLo == c.colorLo && c.alphaHi == c.colorHi;
    for (int k = 0; k < c.channels; ++k) {
        const bool alpha = k == c.alphaIndex && !sameAlpha;
        const double* column = c.table.data() + size_t(k) * size_t(c.n);
        const double a = column[alpha ? c.alphaLo : c.colorLo];
        const double b = column[alpha ? c.alphaHi : c.colorHi];
        const float* w = alpha ? wa : wc;
        if (offsets)
            mixRun<T, true>(c.avx2, float(a), float(b - a), w, offsets + k * stride, i0, i1, dst[k] + row);
        else
            mixRun<T, false>(c.avx2, float(a), float(b - a), w, nullptr, i0, i1, dst[k] + row);
    }
}

// The pixels i0 .. i1 - 1 of a row, all inside the cached segment: the blend
// weights are found once per pair of points, then every channel is mixed and
// stored from them. offsets: dither offsets by channel (kTile apart), or
// null.
template <class T>
void shadeRun(const Context& c, T* const* dst, int row, const double* p, int i0, int i1, const float* offsets,
    RowPlan& plan)
{
    const bool sameAlpha = c.alphaLo == c.colorLo && c.alphaHi == c.colorHi;
    float* wc = plan.colorWeights;
    float* wa = plan.alphaWeights;
    runWeights(c, p, i0, i1, c.colorLo, c.colorHi, wc);
    if (!sameAlpha)
        runWeights(c, p, i0, i1, c.alphaLo, c.alphaHi, wa);
    mixChannels<T>(c, dst, row, wc, wa, offsets, kTile, i0, i1);
}

// Whole tile parts of full width inside one segment (the bounds of the part,
// with the margin of uniformEnd, say so) are shaded at once: their rows
// follow each other in the tile's memory, so the weights of all rows are
// found first and then each channel is mixed in one pass over the part.
// Dither offsets are drawn row by row in the per-row order. False (nothing
// written, nothing drawn) when the part does not qualify.
template <class T>
bool shadeTileInSegment(Context& c, T* const* dst, const IRect& r, const IPoint& origin, bool dither)
{
    if (r.width() != kTile || c.channels > kRunChannels)
        return false;
    double lo, hi;
    const double margin = 1e-9;
    const double first = double(c.positions[0]);
    const double last = double(c.positions[size_t(c.n - 1)]);
    if (!positionBounds(c, r, lo, hi) || !(lo > first + margin && hi < last - margin))
        return false;
    findSegment(c, lo);
    const int k = c.segment;
    if (!(double(c.positions[size_t(k)]) < lo - margin &&
            (k + 1 >= c.n - 1 || hi + margin <= double(c.positions[size_t(k + 1)]))))
        return false;
    const bool sameAlpha = c.alphaLo == c.colorLo && c.alphaHi == c.colorHi;
    const int count = kTile * r.height();
    c.partWeights.resize(size_t(2 * (DataChannel::kTileElements + 8)));
    float* wc = c.partWeights.data();
    float* wa = wc + DataChannel::kTileElements + 8;
    double p[kTile];
    for (int y = r.top; y < r.bottom; ++y) {
        const int at = (y - r.top) * kTile;
        rowPositions(c, r.left, y, kTile, p);
        runWeights(c, p, 0, kTile, c.colorLo, c.colorHi, wc + at);
        if (!sameAlpha)
            runWeights(c, p, 0, kTile, c.alphaLo, c.alphaHi, wa + at);
    }
    const float* offsets = nullptr;
    if (dither) {
        c.partOffsets.resize(size_t(c.channels) * size_t(DataChannel::kTileElements));
        c.drawDither(c.partOffsets.data(), nullptr, count, c.channels, DataChannel::kTileElements);
        offsets = c.partOffsets.data();
    }
    mixChannels<T>(c, dst, (r.top - origin.y) * kTile, wc, wa, offsets, DataChannel::kTileElements, 0, count);
    return true;
}

// How a row's positions settle it whole: all at or before the first point,
// all at or past the last, all inside one segment (c.segment), or none of
// these.
enum class RowSpan { BeforeFirst, PastLast, OneSegment, Mixed };

// From the row's bounds at its ends, with the margin of uniformEnd: most
// rows are settled without a look at their positions.
RowSpan rowSpanFromBounds(Context& c, const IRect& rowRect, double first, double last)
{
    double lo, hi;
    const double margin = 1e-9;
    if (!positionBounds(c, rowRect, lo, hi))
        return RowSpan::Mixed;
    if (hi <= first - margin)
        return RowSpan::BeforeFirst;
    if (lo >= last + margin)
        return RowSpan::PastLast;
    if (lo > first + margin && hi < last - margin) {
        findSegment(c, lo);
        const int k = c.segment;
        if (double(c.positions[size_t(k)]) < lo - margin &&
            (k + 1 >= c.n - 1 || hi + margin <= double(c.positions[size_t(k + 1)])))
            return RowSpan::OneSegment;
    }
    return RowSpan::Mixed;
}

// From the row's extremes (a NaN settles nothing).
RowSpan rowSpanFromExtremes(Context& c, const double* p, int count, double first, double last)
{
    __m128d lowV = _mm_set1_pd(p[0]), highV = lowV, nanV = _mm_setzero_pd();
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128d v = _mm_loadu_pd(p + i);
        lowV = _mm_min_pd(lowV, v);
        highV = _mm_max_pd(highV, v);
        nanV = _mm_or_pd(nanV, _mm_cmpunord_pd(v, v));
    }
    double low = std::min(_mm_cvtsd_f64(lowV), _mm_cvtsd_f64(_mm_unpackhi_pd(lowV, lowV)));
    double high = std::max(_mm_cvtsd_f64(highV), _mm_cvtsd_f64(_mm_unpackhi_pd(highV, highV)));
    bool nan = _mm_movemask_pd(nanV) != 0;
    for (; i < count; ++i) {
        low = std::min(low, p[i]);
        high = std::max(high, p[i]);
        nan |= p[i] != p[i];
    }
    if (nan)
        return RowSpan::Mixed;
    if (high <= first)
        return RowSpan::BeforeFirst;
    if (low >= last)
        return RowSpan::PastLast;
    if (low > first && high < last) {
        findSegment(c, low);
        const int k = c.segment;
        if (k + 1 >= c.n - 1 || high <= double(c.positions[size_t(k + 1)]))
            return RowSpan::OneSegment;
    }
    return RowSpan::Mixed;
}

// Each pixel's class: -1 at or before the first point (NaN too), -2 at or
// past the last, else its segment.
void classifyPixels(Context& c, const double* p, int count, double first, double last, int* cls)
{
    const float* pos = c.positions.data();
    for (int i = 0; i < count; ++i) {
        const double pi = p[i];
        if (!(pi > first)) {
            cls[i] = -1;
        } else if (!(pi < last)) {
            cls[i] = -2;
        } else {
            const int k = c.segment;
            if (!(k >= 0 && double(pos[k]) < pi && (k + 1 > c.n - 2 || !(double(pos[k + 1]) < pi))))
                findSegment(c, pi);
            cls[i] = c.segment;
        }
    }
}

// Pixels i to j of a row filled with the value of the gradient's end.
template <class T>
void fillWithEnd(const Context& c, T* const* dst, int row, int i, int j, int end)
{
    for (int k = 0; k < c.channels; ++k) {
        const T value = Sample<T>::store(c.table[size_t(k) * size_t(c.n) + size_t(end)]);
        std::fill(dst[k] + row + i, dst[k] + row + j, value);
    }
}

// Shades an unmasked row as runs of pixels that share an end of the gradient
// or a segment: a run beyond an end is filled with that end's value, a run
// inside a segment goes through shadeRun. Dither offsets are drawn first, as
// the per-pixel path draws them: pixel by pixel, channel by channel, none for
// pixels beyond the ends. False (nothing written, nothing drawn) for planes
// with more channels than the run kernel holds.
template <class T>
bool shadeRowRuns(Context& c, T* const* dst, int row, const IRect& rowRect, const double* p, bool dither,
    RowPlan& plan)
{
    const int channels = c.channels;
    if (channels > kRunChannels)
        return false;
    const int count = rowRect.width();
    const double first = double(c.positions[0]);
    const double last = double(c.positions[size_t(c.n - 1)]);
    RowSpan span = rowSpanFromBounds(c, rowRect, first, last);
    if (span == RowSpan::Mixed)
        span = rowSpanFromExtremes(c, p, count, first, last);
    switch (span) {
    case RowSpan::BeforeFirst: fillWithEnd<T>(c, dst, row, 0, count, 0); return true;
    case RowSpan::PastLast: fillWithEnd<T>(c, dst, row, 0, count, c.n - 1); return true;
    case RowSpan::OneSegment:
        if (dither)
            c.drawDither(plan.offsets, nullptr, count, channels, kTile);
        shadeRun<T>(c, dst, row, p, 0, count, dither ? plan.offsets : nullptr, plan);
        return true;
    case RowSpan::Mixed: break;
    }
    int* cls = plan.colorLo;
    classifyPixels(c, p, count, first, last, cls);
    if (dither) {
        // Only pixels inside a segment draw offsets.
        int* inside = plan.alphaLo;
        int n = 0;
        for (int i = 0; i < count; ++i)
            if (cls[i] >= 0)
                inside[n++] = i;
        c.drawDither(plan.offsets, inside, n, channels, kTile);
    }
    for (int i = 0; i < count;) {
        const int kind = cls[i];
        int j = i + 1;
        while (j < count && cls[j] == kind)
            ++j;
        if (kind < 0) {
            fillWithEnd<T>(c, dst, row, i, j, kind == -1 ? 0 : c.n - 1);
        } else {
            // Any pixel of the run sets the cached segment and its widened pairs.
            findSegment(c, p[i]);
            shadeRun<T>(c, dst, row, p, i, j, dither ? plan.offsets : nullptr, plan);
        }
        i = j;
    }
    return true;
}

// Renders the part `r` of one tile; mask is null or the mask tile's samples.
template <class T, class M>
void shadeTile(Context& c, T* const* dst, const M* mask, const IRect& r, const IPoint& origin)
{
    constexpr bool masked = !std::is_void_v<M>;
    const bool dither = Sample<T>::integer && c.geometry.dither;
    double p[kTile];
    RowPlan plan;
    const int count = r.width();
    const int channels = c.channels;
    if constexpr (!masked) {
        if (shadeTileInSegment<T>(c, dst, r, origin, dither))
            return;
    }
    for (int y = r.top; y < r.bottom; ++y) {
        const int row = (y - origin.y) * kTile + (r.left - origin.x);
        rowPositions(c, r.left, y, count, p);
        // A row the mask selects whole is shaded as an unmasked one.
        bool whole = true;
        if constexpr (masked)
            for (int i = 0; i < count; ++i)
                whole &= !Sample<M>::isZero(mask[row + i]);
        if (whole && shadeRowRuns<T>(c, dst, row, IRect(r.left, y, r.right, y + 1), p, dither, plan))
            continue;
        if constexpr (masked)
            planRow<T, M>(c, plan, p, mask + row, count, dither);
        else
            planRow<T, M>(c, plan, p, nullptr, count, dither);
        for (int k = 0; k < channels; ++k) {
            const bool alpha = k == c.alphaIndex;
            const int* lo = alpha ? plan.alphaLo : plan.colorLo;
            const int* hi = alpha ? plan.alphaHi : plan.colorHi;
            const double* w = alpha ? plan.alphaW : plan.colorW;
            const double* column = c.table.data() + size_t(k) * size_t(c.n);
            if (dither)
                storeChannel<T, masked, true>(plan, column, lo, hi, w, k, channels, count, dst[k] + row);
            else
                storeChannel<T, masked, false>(plan, column, lo, hi, w, k, channels, count, dst[k] + row);
        }
    }
}

template <class T, class M>
void traverse(Context& c, const Region& region, const IRect& bounds, const DataChannel* mask,
    ProgressData* progress)
{
    const std::vector<IRect>& rects = region.rects();
    int64_t total = 0;
    for (const IRect& r : rects)
        total += r.area();
    ProgressStage stage(progress);
    std::vector<DataChannel::TileReadWrite> writers;
    writers.reserve(size_t(c.channels));
    for (DataChannel* ch : c.targets)
        writers.emplace_back(ch);
    DataChannel::TileReadOnly maskReader(mask);
    std::vector<T*> dst(size_t(c.channels), nullptr);
    for (const IRect& whole : rects) {
        if (progress && progress->isCanceled())
            return;
        const IRect rect = whole.intersected(bounds);
        if (progress && total > 0)
            progress->nextStage(double(whole.area()) / double(total));
        beginTileProgress(progress, rect);
        struct Closer {
            ProgressData* p;
            ~Closer() { endTileProgress(p); }
        } closer{progress};
        if (rect.isEmpty())
            continue;
        for (int ty = rect.top >> 6; ty <= (rect.bottom - 1) >> 6; ++ty) {
            for (int tx = rect.left >> 6; tx <= (rect.right - 1) >> 6; ++tx) {
                if (progress)
                    progress->step();
                const IPoint origin{tx * kTile, ty * kTile};
                const IRect part = IRect(origin.x, origin.y, origin.x + kTile, origin.y + kTile).intersected(rect);
                const void* maskData = nullptr;
                if constexpr (!std::is_void_v<M>) {
                    const int tileNum = mask->tileNumber(tx, ty);
                    if (mask->isTileUniform(tileNum)) {
                        M value{};
                        mask->tileValue(tileNum, &value);
                        if (Sample<M>::isZero(value))
                            continue;
                    }
                    maskReader.switchTo(tileNum);
                    maskData = maskReader.data();
                    if (!maskData)
                        continue;
                }
                const int tileNum = c.targets[0]->tileNumber(tx, ty);
                if constexpr (std::is_void_v<M>) {
                    // A whole tile beyond either end takes that end's value
                    // as a shared uniform tile, without visiting its pixels.
                    const int end = part.width() == kTile && part.height() == kTile ? uniformEnd(c, part) : -1;
                    if (end >= 0) {
                        for (int k = 0; k < c.channels; ++k) {
                            const T value = Sample<T>::store(c.table[size_t(k) * size_t(c.n) + size_t(end)]);
                            c.targets[size_t(k)]->fillTile(tileNum, &value);
                        }
                        if (progress && progress->isCanceled())
                            return;
                        continue;
                    }
                }
                for (int k = 0; k < c.channels; ++k) {
                    writers[size_t(k)].switchTo(tileNum);
                    dst[size_t(k)] = static_cast<T*>(writers[size_t(k)].data());
                }
                if (std::find(dst.begin(), dst.end(), nullptr) != dst.end())
                    continue;
                if constexpr (std::is_void_v<M>)
                    shadeTile<T, void>(c, dst.data(), nullptr, part, origin);
                else
                    shadeTile<T, M>(c, dst.data(), static_cast<const M*>(maskData), part, origin);
                if (progress && progress->isCanceled())
                    return;
            }
        }
    }
}

template <class T>
void traverseForMask(Context& c, const Region& region, const IRect& bounds, const DataChannel* mask,
    ProgressData* progress)
{
    if (!mask)
        return traverse<T, void>(c, region, bounds, mask, progress);
    switch (mask->elementType()) {
    case ElementType::UInt8: return traverse<T, uint8_t>(c, region, bounds, mask, progress);
    case ElementType::UInt16: return traverse<T, uint16_t>(c, region, bounds, mask, progress);
    case ElementType::Float: return traverse<T, float>(c, region, bounds, mask, progress);
    case ElementType::Double: return traverse<T, double>(c, region, bounds, mask, progress);
    default: return;
    }
}

double readElement(const uint8_t* at, int type)
{
    switch (type) {
    case ElementType::UInt8: return *at;
    case ElementType::UInt16: {
        uint16_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    case ElementType::Float: {
        float v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    default: {
        double v;
        std::memcpy(&v, at, sizeof v);
        return double(float(v));
    }
    }
}

} // namespace
} // namespace GradientRenderImpl

GradientGeometry computeGradientGeometry(const GradientPlacement& placement, const IRect& rect)
{
    GradientGeometry geo;
    geo.shape = placement.shape;
    geo.value1 = placement.value1;
    geo.value2 = placement.value2;
    geo.reverse = placement.reverse;
    geo.dither = placement.dither;
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return geo;
    const double radians = placement.angle * 0.017453292519943295;
    const double sine = std::sin(radians);
    const double cosine = std::cos(radians);
    const double l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const double cx = (l + r) * 0.5 + placement.offsetX * (r - l);
    const double cy = (t + b) * 0.5 + placement.offsetY * (b - t);
    const double tolerance = double(1e-6f);
    double half;
    if (std::fabs(cosine) <= tolerance)
        half = std::fabs(sine) <= tolerance ? 0.0 : std::fabs((b - t) * 0.5 / sine);
    else if (std::fabs(sine) <= tolerance)
        half = std::fabs((r - l) * 0.5 / cosine);
    else
        half = std::min(std::fabs((r - l) * 0.5 / cosine), std::fabs((b - t) * 0.5 / sine));
    const double d = placement.scale * half;
    // With wholePixelEnds the ends lie on whole pixels, the lower ones, as
    // the editor whose files hold such fills places them (a 10 degree ramp over 64 x 64
    // runs from (0, 37) to (64, 26), not to (64, 26.36)). An end within the
    // tolerance of a whole pixel is that pixel (the cosine of 90 degrees is
    // not quite 0); ends that are not finite stay as they are.
    const bool onPixels = placement.wholePixelEnds;
    const auto whole = [tolerance, onPixels](double v) {
        if (!onPixels || !std::isfinite(v))
            return v;
        const double nearest = std::round(v);
        return std::fabs(v - nearest) <= tolerance ? nearest : std::floor(v);
    };
    geo.endX = whole(cx + cosine * d);
    geo.endY = whole(cy - sine * d);
    if (placement.shape == GradientShape::Linear) {
        geo.startX = whole(cx - cosine * d);
        geo.startY = whole(cy + sine * d);
    } else {
        geo.startX = whole(cx);
        geo.startY = whole(cy);
    }
    return geo;
}

namespace GradientRenderImpl {
namespace {

// The geometry at the level's scale: the start, and the direction over the
// squared length (none when the length is zero or anything is not finite;
// a start that is not finite is then the origin).
void setScaledGeometry(Context& c, const GradientGeometry& geometry, int level)
{
    c.s = std::pow(0.5f, float(std::clamp(level, 0, 64)));
    c.startX = geometry.startX;
    c.startY = geometry.startY;
    const double mx = double(c.s) * (geometry.endX - geometry.startX);
    const double my = double(c.s) * (geometry.endY - geometry.startY);
    c.length = std::sqrt(mx * mx + my * my);
    const double l2 = c.length * c.length;
    c.directionless = !(l2 > 0.0) || !std::isfinite(l2) || !std::isfinite(c.startX) || !std::isfinite(c.startY);
    if (c.directionless) {
        if (!std::isfinite(c.startX) || !std::isfinite(c.startY))
            c.startX = c.startY = 0.0;
    } else {
        c.ux = mx / l2;
        c.uy = my / l2;
        c.baseAngle = std::atan2(c.uy, c.ux);
    }
}

// The plane's channels written, in the format's order; false when one
// cannot be written.
bool takeTargets(Context& c, PixelPlane& plane, const PixelFormat& format)
{
    for (int k = 0; k < c.channels; ++k) {
        DataChannel* ch = plane.channelForOverwrite(format.id(k));
        if (!ch)
            return false;
        c.targets.push_back(ch);
    }
    return true;
}

// Each point's colour in the plane's format and profile, channel by channel,
// with its opacity in the alpha channel.
void fillPointTable(Context& c, const GradientData& safe, const PixelPlane& plane, const PixelFormat& format,
    int type)
{
    const CMM::cProfile::ptr_t profile = CMM::profileOf(plane.profile());
    std::vector<uint8_t> pixel(size_t(format.pixelSize()) + 16);
    c.table.resize(size_t(c.n) * size_t(c.channels));
    for (int i = 0; i < c.n; ++i) {
        const GradientData::Point& p = safe.points[size_t(i)];
        sXFormOptions options;
        std::fill(pixel.begin(), pixel.end(), uint8_t(0));
        p.color.convertTo(format, profile, pixel.data(), options);
        for (int k = 0; k < c.channels; ++k)
            c.table[size_t(k) * size_t(c.n) + size_t(i)] =
                readElement(pixel.data() + format.offset(k), format.type(k));
        if (c.alphaIndex >= 0) {
            // Integer alphas in double precision, so that whole percentages
            // such as 80 % reach their exact level (204) before truncation.
            const double o = double(p.opacity) * 0.01;
            double a;
            switch (type) {
            case ElementType::UInt8: a = std::trunc(o * 255.0); break;
            case ElementType::UInt16: a = std::trunc(o * 65535.0); break;
            default: a = double(float(p.opacity) * 0.01f); break;
            }
            c.table[size_t(c.alphaIndex) * size_t(c.n) + size_t(i)] = a;
        }
    }
}

} // namespace
} // namespace GradientRenderImpl

void renderGradient(PixelPlane& plane, const GradientData& gradient, const GradientGeometry& geometry,
    const Region& region, const DataChannel* mask, int level, ProgressData* progress)
{
    if (region.isEmpty())
        return;
    const int type = plane.commonType();
    if (type != ElementType::UInt8 && type != ElementType::UInt16 && type != ElementType::Float &&
        type != ElementType::Double)
        return;
    if (mask && (mask->elementType() > ElementType::UInt8 || mask->elementType() < ElementType::Double))
        return;
    // A mask of another size selects nothing outside itself.
    const IRect bounds = mask ? plane.rect().intersected(mask->rect()) : plane.rect();
    if (bounds.isEmpty())
        return;

    GradientRenderImpl::Context c;
    GradientData safe = gradient;
    safe.sanitize();
    c.geometry = geometry;
    c.avx2 = Simd::hasAVX2();
    c.n = int(safe.points.size());
    c.g = float(safe.smooth) * 0.01f;
    for (const GradientData::Point& p : safe.points) {
        c.positions.push_back(p.position);
        c.colorEnabled.push_back(p.colorEnabled);
        c.opacityEnabled.push_back(p.opacityEnabled);
    }
    GradientRenderImpl::setScaledGeometry(c, geometry, level);

    const PixelFormat format = plane.pixelFormat(ChannelSet(0x7FFFFFFEu));
    c.channels = format.count();
    if (c.channels == 0)
        return;
    if (!GradientRenderImpl::takeTargets(c, plane, format))
        return;
    c.alphaIndex = format.indexOf(ChannelId::Alpha);
    GradientRenderImpl::fillPointTable(c, safe, plane, format, type);
    c.searchColors = !safe.allColorsEnabled();
    c.searchOpacities = !safe.allOpacitiesEnabled();

    switch (type) {
    case ElementType::UInt8: GradientRenderImpl::traverseForMask<uint8_t>(c, region, bounds, mask, progress); break;
    case ElementType::UInt16: GradientRenderImpl::traverseForMask<uint16_t>(c, region, bounds, mask, progress); break;
    case ElementType::Float: GradientRenderImpl::traverseForMask<float>(c, region, bounds, mask, progress); break;
    default: GradientRenderImpl::traverseForMask<double>(c, region, bounds, mask, progress); break;
    }
}

} // namespace Pelor::DataStorage
