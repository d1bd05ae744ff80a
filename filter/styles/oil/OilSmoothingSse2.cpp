// The gated mean on planes: rows of four centres against their neighbours
// at each offset, lanes masked where the gate refuses (adding +0, which
// leaves the non-negative sums as they are); the ends of rows one pixel at
// a time with the same arithmetic.

#include "filter/styles/oil/OilSmoothingSse2.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/StyleJobs.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>

#define PELOR_SSE2 __attribute__((target("sse2")))

using Pelor::DataStorage::ProgressData;

namespace Oil {

namespace {

struct PlaneSet {
    float* r;
    float* g;
    float* b;
};

// The gate for one pixel: the colour at (r, g, b)[n] against the centre.
inline bool accepted(const PlaneSet& p, size_t n, size_t c, int k, float limit)
{
    const float dr = p.r[n] - p.r[c], dg = p.g[n] - p.g[c], db = p.b[n] - p.b[c];
    return dr * dr + dg * dg + db * db + float(3 * k * k) < limit;
}

// The mean over the accepted neighbours of one pixel along a line through
// it: neighbour k sits `stride` apart, `lo`..`hi` are the offsets inside the
// picture; values come from `values`, the gate from `gate`.
inline void meanOfLine(const PlaneSet& gate, const PlaneSet& values, size_t c, ptrdiff_t stride, int lo, int hi,
                       float limit, float out[3])
{
    float sr = 0.0f, sg = 0.0f, sb = 0.0f;
    int count = 0;
    for (int k = lo; k <= hi; ++k) {
        const size_t n = size_t(ptrdiff_t(c) + k * stride);
        if (accepted(gate, n, c, k, limit)) {
            sr += values.r[n];
            sg += values.g[n];
            sb += values.b[n];
            ++count;
        }
    }
    const float n = float(count);
    out[0] = sr / n;
    out[1] = sg / n;
    out[2] = sb / n;
}

// Four centres at c..c+3 whose neighbours at k x stride (k from lo to hi)
// all lie inside the picture.
PELOR_SSE2 inline void meanOfFour(const PlaneSet& gate, const PlaneSet& values, size_t c, ptrdiff_t stride, int lo,
                                  int hi, float limit, __m128 out[3])
{
    const __m128 cr = _mm_loadu_ps(gate.r + c), cg = _mm_loadu_ps(gate.g + c), cb = _mm_loadu_ps(gate.b + c);
    const __m128 lim = _mm_set1_ps(limit), one = _mm_set1_ps(1.0f);
    __m128 sr = _mm_setzero_ps(), sg = _mm_setzero_ps(), sb = _mm_setzero_ps(), count = _mm_setzero_ps();
    for (int k = lo; k <= hi; ++k) {
        const size_t n = size_t(ptrdiff_t(c) + k * stride);
        const __m128 dr = _mm_sub_ps(_mm_loadu_ps(gate.r + n), cr);
        const __m128 dg = _mm_sub_ps(_mm_loadu_ps(gate.g + n), cg);
        const __m128 db = _mm_sub_ps(_mm_loadu_ps(gate.b + n), cb);
        __m128 d = _mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg));
        d = _mm_add_ps(d, _mm_mul_ps(db, db));
        d = _mm_add_ps(d, _mm_set1_ps(float(3 * k * k)));
        const __m128 take = _mm_cmplt_ps(d, lim);
        sr = _mm_add_ps(sr, _mm_and_ps(take, _mm_loadu_ps(values.r + n)));
        sg = _mm_add_ps(sg, _mm_and_ps(take, _mm_loadu_ps(values.g + n)));
        sb = _mm_add_ps(sb, _mm_and_ps(take, _mm_loadu_ps(values.b + n)));
        count = _mm_add_ps(count, _mm_and_ps(take, one));
    }
    out[0] = _mm_div_ps(sr, count);
    out[1] = _mm_div_ps(sg, count);
    out[2] = _mm_div_ps(sb, count);
}

} // namespace

PELOR_SSE2 bool smoothPassSse2(const float* src, float* dst, int width, int height, const SmoothingShape& shape,
                               SmoothingPlanes& planes, ProgressData* progress)
{
    const int w = width, h = height, r = shape.radius;
    const size_t W = size_t(w), N = W * size_t(h);
    const float limit = shape.limit;
    planes.source.resize(3 * N);
    planes.scratch.resize(3 * N);
    const PlaneSet in{planes.source.data(), planes.source.data() + N, planes.source.data() + 2 * N};
    const PlaneSet mid{planes.scratch.data(), planes.scratch.data() + N, planes.scratch.data() + 2 * N};
    Pelor::Styles::forPixels(N, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            in.r[i] = src[4 * i];
            in.g[i] = src[4 * i + 1];
            in.b[i] = src[4 * i + 2];
        }
    });
    const int band = Pelor::Styles::bandRows(int64_t(w) * 3 * (2 * r + 1));

    // Horizontal half: centres whose whole window lies in the row go four at
    // a time.
    const bool across = Pelor::Styles::forRowsCounted(h, band, progress, [&](int y) PELOR_SSE2 {
        const size_t row = size_t(y) * W;
        int x = 0;
        const auto single = [&](int at) {
            float m[3];
            meanOfLine(in, in, row + size_t(at), 1, std::max(-r, -at), std::min(r, w - 1 - at), limit, m);
            mid.r[row + size_t(at)] = m[0];
            mid.g[row + size_t(at)] = m[1];
            mid.b[row + size_t(at)] = m[2];
        };
        for (; x < w && x < r; ++x)
            single(x);
        for (; x + 3 + r <= w - 1; x += 4) {
            __m128 m[3];
            meanOfFour(in, in, row + size_t(x), 1, -r, r, limit, m);
            _mm_storeu_ps(mid.r + row + size_t(x), m[0]);
            _mm_storeu_ps(mid.g + row + size_t(x), m[1]);
            _mm_storeu_ps(mid.b + row + size_t(x), m[2]);
        }
        for (; x < w; ++x)
            single(x);
    });
    if (!across)
        return false;

    // Vertical half: the window's rows are the same for every centre of a
    // row, so whole rows go four at a time.
    return Pelor::Styles::forRowsCounted(h, band, progress, [&](int y) PELOR_SSE2 {
        const size_t row = size_t(y) * W;
        const int lo = std::max(-r, -y), hi = std::min(r, h - 1 - y);
        int x = 0;
        for (; x + 3 < w; x += 4) {
            __m128 m[3];
            meanOfFour(in, mid, row + size_t(x), ptrdiff_t(W), lo, hi, limit, m);
            alignas(16) float v[3][4];
            _mm_store_ps(v[0], m[0]);
            _mm_store_ps(v[1], m[1]);
            _mm_store_ps(v[2], m[2]);
            for (int l = 0; l < 4; ++l) {
                float* d = dst + (row + size_t(x + l)) * 4;
                d[0] = v[0][l];
                d[1] = v[1][l];
                d[2] = v[2][l];
            }
        }
        for (; x < w; ++x) {
            float m[3];
            meanOfLine(in, mid, row + size_t(x), ptrdiff_t(W), lo, hi, limit, m);
            float* d = dst + (row + size_t(x)) * 4;
            d[0] = m[0];
            d[1] = m[1];
            d[2] = m[2];
        }
    });
}

} // namespace Oil
