#include "datastorage/simd/WarpKernels.h"

#include "datastorage/simd/AddToSum.h"

#include <emmintrin.h>

#include <cstddef>

namespace Pelor::DataStorage::Simd {

namespace {

// The cubic convolution kernel (a = -0.75) for distances 0 .. 1, per lane in
// the scalar rule's order: 1.25 d d d - 2.25 d d + 1.
__attribute__((target("sse2"))) inline __m128d nearWeight(__m128d d)
{
    const __m128d cube = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(1.25), d), d), d);
    const __m128d square = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(2.25), d), d);
    return _mm_add_pd(_mm_sub_pd(cube, square), _mm_set1_pd(1.0));
}

// The kernel for distances 1 .. 2: -0.75 d d d + 3.75 d d - 6 d + 3.
__attribute__((target("sse2"))) inline __m128d farWeight(__m128d d)
{
    const __m128d cube = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(-0.75), d), d), d);
    const __m128d square = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(3.75), d), d);
    const __m128d linear = _mm_mul_pd(_mm_set1_pd(6.0), d);
    return _mm_add_pd(_mm_sub_pd(_mm_add_pd(cube, square), linear), _mm_set1_pd(3.0));
}

// One row of four taps summed left to right by the column weights.
__attribute__((target("sse2"))) inline __m128 tapRow(const float* p0, const float* p1, const float* p2,
                                                     const float* p3, __m128 w0, __m128 w1, __m128 w2, __m128 w3)
{
    __m128 line = _mm_mul_ps(w0, _mm_load_ps(p0));
    line = addToSum(line, _mm_mul_ps(w1, _mm_load_ps(p1)));
    line = addToSum(line, _mm_mul_ps(w2, _mm_load_ps(p2)));
    return addToSum(line, _mm_mul_ps(w3, _mm_load_ps(p3)));
}

} // namespace

__attribute__((target("sse2"))) void warpGatherPixels(const uint8_t* const* planes, int channels, int count,
                                                      float* out)
{
    const uint8_t* r = planes[0];
    const uint8_t* g = planes[1];
    const uint8_t* b = planes[2];
    const uint8_t* a = channels == 4 ? planes[3] : nullptr;
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
        const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i va = a ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)) : zero;
        const __m128i rgLo = _mm_unpacklo_epi8(vr, vg), rgHi = _mm_unpackhi_epi8(vr, vg);
        const __m128i baLo = _mm_unpacklo_epi8(vb, va), baHi = _mm_unpackhi_epi8(vb, va);
        // Four pixels of four bytes each.
        const __m128i quads[4] = {_mm_unpacklo_epi16(rgLo, baLo), _mm_unpackhi_epi16(rgLo, baLo),
                                  _mm_unpacklo_epi16(rgHi, baHi), _mm_unpackhi_epi16(rgHi, baHi)};
        float* o = out + 4 * i;
        for (int q = 0; q < 4; ++q, o += 16) {
            const __m128i lo = _mm_unpacklo_epi8(quads[q], zero), hi = _mm_unpackhi_epi8(quads[q], zero);
            _mm_store_ps(o, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
            _mm_store_ps(o + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
            _mm_store_ps(o + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
            _mm_store_ps(o + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
        }
    }
    for (; i < count; ++i) {
        out[4 * i] = float(r[i]);
        out[4 * i + 1] = float(g[i]);
        out[4 * i + 2] = float(b[i]);
        out[4 * i + 3] = a ? float(a[i]) : 0.0f;
    }
}

__attribute__((target("sse2"))) int warpCubicRow(const WarpRow& row, int count, float* sums, uint8_t* skipped)
{
    const double* m = row.matrix;
    const __m128d half = _mm_set1_pd(0.5), one = _mm_set1_pd(1.0), two = _mm_set1_pd(2.0);
    const __m128d origin = _mm_set_pd(row.top, row.left);
    const __m128d factors = _mm_set_pd(row.fy, row.fx);
    const bool divide = row.fx != 1.0 || row.fy != 1.0;
    const __m128d lowest = _mm_set1_pd(-4.0);
    const __m128d highest = _mm_set_pd(double(row.height) + 4.0, double(row.width) + 4.0);
    // Mapping: (m11, m12) x + (m21, m22) y + (m31, m32), over m13 x + m23 y + m33.
    const __m128d mx = _mm_set_pd(m[1], m[0]), my = _mm_set_pd(m[4], m[3]), mt = _mm_set_pd(m[7], m[6]);
    const __m128d wx = _mm_set1_pd(m[2]), wy = _mm_set1_pd(m[5]), wt = _mm_set1_pd(m[8]);
    const __m128d yc = _mm_set1_pd(row.y + 0.5);
    const __m128d rowY = _mm_mul_pd(my, yc), rowW = _mm_mul_pd(wy, yc);
    const __m128d step = _mm_set_pd(row.stepY, row.stepX);
    __m128d p = _mm_set_pd(row.startY, row.startX);
    __m128d xc = _mm_set1_pd(row.x + 0.5);

    const int width = row.width, height = row.height;
    const ptrdiff_t rowFloats = ptrdiff_t(width) * 4;
    // Two passes over the row, so that the long chains of one pixel (the
    // division, the floor, the weights) overlap those of the next ones:
    // first the taps' places and weights, then the sums.
    alignas(16) float weights[64 * 8];
    alignas(16) int places[64 * 2];
    int skips = 0;
    for (int k = 0; k < count; ++k) {
        if (row.projective) {
            // (m11 x + m21 y) + m31 and (m13 x + m23 y) + m33, as the scalar map.
            const __m128d num = _mm_add_pd(_mm_add_pd(_mm_mul_pd(mx, xc), rowY), mt);
            const __m128d w = _mm_add_pd(_mm_add_pd(_mm_mul_pd(wx, xc), rowW), wt);
            p = _mm_div_pd(num, w);
            // Whole steps keep the centre exact.
            xc = _mm_add_pd(xc, one);
        }
        __m128d u = _mm_sub_pd(_mm_sub_pd(p, half), origin);
        if (divide)
            u = _mm_div_pd(u, factors);
        if (!row.projective)
            p = _mm_add_pd(p, step);
        // Finite lanes give u - u = 0.
        if (_mm_movemask_pd(_mm_cmpeq_pd(_mm_sub_pd(u, u), _mm_setzero_pd())) != 3) {
            skipped[k] = 1;
            ++skips;
            continue;
        }
        skipped[k] = 0;
        // The floor of u bounded to -4 .. size + 4 (bounding first gives the
        // same integer, as the bounds are whole).
        const __m128d bounded = _mm_min_pd(_mm_max_pd(u, lowest), highest);
        const __m128d truncated = _mm_cvtepi32_pd(_mm_cvttpd_epi32(bounded));
        const __m128d floored = _mm_sub_pd(truncated, _mm_and_pd(_mm_cmpgt_pd(truncated, bounded), one));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(places + 2 * k), _mm_cvttpd_epi32(floored));
        const __m128d t = _mm_sub_pd(u, floored);
        // Lanes: x then y, taps i - 1 .. i + 2.
        _mm_store_ps(weights + 8 * k, _mm_movelh_ps(_mm_cvtpd_ps(farWeight(_mm_add_pd(one, t))),
                                                    _mm_cvtpd_ps(nearWeight(t))));
        _mm_store_ps(weights + 8 * k + 4, _mm_movelh_ps(_mm_cvtpd_ps(nearWeight(_mm_sub_pd(one, t))),
                                                        _mm_cvtpd_ps(farWeight(_mm_sub_pd(two, t)))));
    }
    alignas(16) float pixels[64 * 4];
    for (int k = 0; k < count; ++k) {
        float* out = pixels + 4 * k;
        if (skipped[k]) {
            _mm_store_ps(out, _mm_setzero_ps());
            continue;
        }
        const int i = places[2 * k], j = places[2 * k + 1];
        const __m128 w01 = _mm_load_ps(weights + 8 * k), w23 = _mm_load_ps(weights + 8 * k + 4);
        const __m128 cx0 = _mm_shuffle_ps(w01, w01, 0x00), cx1 = _mm_shuffle_ps(w01, w01, 0xAA);
        const __m128 cx2 = _mm_shuffle_ps(w23, w23, 0x00), cx3 = _mm_shuffle_ps(w23, w23, 0xAA);
        const __m128 ry0 = _mm_shuffle_ps(w01, w01, 0x55), ry1 = _mm_shuffle_ps(w01, w01, 0xFF);
        const __m128 ry2 = _mm_shuffle_ps(w23, w23, 0x55), ry3 = _mm_shuffle_ps(w23, w23, 0xFF);
        const float *r0, *r1, *r2, *r3;
        int c0 = 0, c1 = 4, c2 = 8, c3 = 12;
        if (i >= 1 && i + 2 < width && j >= 1 && j + 2 < height) {
            r0 = row.quads + (j - 1) * rowFloats + (i - 1) * 4;
            r1 = r0 + rowFloats;
            r2 = r1 + rowFloats;
            r3 = r2 + rowFloats;
        } else {
            // Near the block's edge its edge samples repeat.
            auto col = [&](int n) { return 4 * (n < 0 ? 0 : (n > width - 1 ? width - 1 : n)); };
            auto line = [&](int n) { return row.quads + (n < 0 ? 0 : (n > height - 1 ? height - 1 : n)) * rowFloats; };
            c0 = col(i - 1), c1 = col(i), c2 = col(i + 1), c3 = col(i + 2);
            r0 = line(j - 1), r1 = line(j), r2 = line(j + 1), r3 = line(j + 2);
        }
        __m128 sum = _mm_setzero_ps();
        sum = addToSum(sum, _mm_mul_ps(ry0, tapRow(r0 + c0, r0 + c1, r0 + c2, r0 + c3, cx0, cx1, cx2, cx3)));
        sum = addToSum(sum, _mm_mul_ps(ry1, tapRow(r1 + c0, r1 + c1, r1 + c2, r1 + c3, cx0, cx1, cx2, cx3)));
        sum = addToSum(sum, _mm_mul_ps(ry2, tapRow(r2 + c0, r2 + c1, r2 + c2, r2 + c3, cx0, cx1, cx2, cx3)));
        sum = addToSum(sum, _mm_mul_ps(ry3, tapRow(r3 + c0, r3 + c1, r3 + c2, r3 + c3, cx0, cx1, cx2, cx3)));
        _mm_store_ps(out, sum);
    }
    // Pixel quads to channel planes, four pixels at a time.
    for (int k = count; k % 4; ++k)
        _mm_store_ps(pixels + 4 * k, _mm_setzero_ps());
    for (int k = 0; k < count; k += 4) {
        __m128 a = _mm_load_ps(pixels + 4 * k), b = _mm_load_ps(pixels + 4 * k + 4);
        __m128 c = _mm_load_ps(pixels + 4 * k + 8), d = _mm_load_ps(pixels + 4 * k + 12);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_store_ps(sums + k, a);
        _mm_store_ps(sums + 64 + k, b);
        _mm_store_ps(sums + 128 + k, c);
        _mm_store_ps(sums + 192 + k, d);
    }
    return skips;
}

} // namespace Pelor::DataStorage::Simd
