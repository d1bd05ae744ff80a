// Gaussian line integral along the tangent field: per pixel a walk forwards
// and a walk backwards, each a series of half-pixel Runge-Kutta steps on the
// unit field, the source sampled at truncated positions.
//
// The walks of neighbouring pixels advance side by side so that their
// independent steps overlap: four lanes per SSE2 register when the vector
// path may run, one walk after the other otherwise. Both paths perform the
// same single-precision operations per walk in the same order, so they give
// the same bits.

#include "filter/styles/stencil/TangentField.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/simd/SimdLevel.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// LineIntegralConvolutionWithGauss prepares the weights and a read-only Field, picks walkScalar or
// walkVector for the whole call and divides the two sums each returns per pixel. The scalar step
// and unit have vector twins in stepLanes and unitLanes: a change to the arithmetic or its order
// on one side must be repeated on the other, or the output will depend on the path taken. Walks
// read pixels of other rows while workers write, so dst must not overlap the source or the tangent
// planes.
#define STENCIL_SSE2 __attribute__((target("sse2")))

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Stencil {

namespace {

// Bounds the walk length and the size of the weight table for a huge sigma.
constexpr int kMaxSteps = 65536;
// Must stay a multiple of 4, since walkVector divides it into whole registers.
constexpr int kGroup = 8; // pixels whose walks advance together

// A view of the caller's planes, which it does not own. All of them are w x h and row by row.
struct Field {
    int w, h;
    const float* tx;
    const float* ty;
    const float* src;
};

// ---------------------------------------------------------------------------
// One walk at a time.

struct Vec {
    float x, y;
};

// Inside when the position truncated toward zero is a pixel of the image;
// NaN positions are outside.
inline bool inside(const Field& f, Vec p)
{
    // Truncation sends -0.5 to pixel 0, so positions just above -1 still count as inside, while -1
    // itself would give index -1.
    return p.x > -1.0f && p.x < float(f.w) && p.y > -1.0f && p.y < float(f.h);
}

// Requires a position that passed inside, since the casts do no checking of their own.
inline size_t pixelAt(const Field& f, Vec p) { return size_t(int(p.y)) * size_t(f.w) + size_t(int(p.x)); }

// The unit field at q, turned to agree with t; zero outside the image.
inline Vec unit(const Field& f, Vec q, Vec t)
{
    // A zero vector makes this stage add nothing to the step. It does not end the walk, which step
    // decides from the start and end positions.
    if (!inside(f, q))
        return {0.0f, 0.0f};
    const size_t i = pixelAt(f, q);
    Vec u = {f.tx[i], f.ty[i]};
    // A tangent and its negative describe the same line, so samples are turned to one side.
    // Otherwise opposite neighbours would cancel out.
    if (u.x * t.x + u.y * t.y < 0.0f)
        u = {-u.x, -u.y};
    const float len = std::sqrt(u.x * u.x + u.y * u.y);
    // A zero vector is returned as it is, since dividing by its length would give NaN.
    if (len > 0.0f)
        u = {u.x / len, u.y / len};
    return u;
}

// One step at p with reference r: moves p, adds the weighted source sample
// and turns r; false when the walk ends instead.
inline bool step(const Field& f, Vec& p, Vec& r, float weight, float& sum, float& weightSum)
{
    if (!inside(f, p))
        return false;
    const size_t i = pixelAt(f, p);
    Vec t = {f.tx[i], f.ty[i]};
    if (r.x * t.x + r.y * t.y < 0.0f)
        t = {-t.x, -t.y};
    // Without a direction the walk cannot go on, and the division by len below would be 0 / 0.
    if (t.x == 0.0f && t.y == 0.0f)
        return false;
    const float len = std::sqrt(t.x * t.x + t.y * t.y);
    // The factor 0.5 is the step length in pixels, so k1 is half a pixel long and the next stage
    // samples a quarter of a pixel ahead.
    const Vec k1 = {0.5f * t.x / len, 0.5f * t.y / len};
    const Vec u2 = unit(f, {p.x + 0.5f * k1.x, p.y + 0.5f * k1.y}, t);
    const Vec k2 = {0.5f * u2.x, 0.5f * u2.y};
    const Vec u3 = unit(f, {p.x + 0.5f * k2.x, p.y + 0.5f * k2.y}, t);
    const Vec k3 = {0.5f * u3.x, 0.5f * u3.y};
    const Vec u4 = unit(f, {p.x + 0.5f * k3.x, p.y + 0.5f * k3.y}, t);
    const Vec k4 = {0.5f * u4.x, 0.5f * u4.y};
    // The weights 1/6, 1/3, 1/3 and 1/6 add up to 1, so in a uniform field the four half-pixel
    // stages move p by exactly half a pixel, up to rounding. The additions run from left to right,
    // as in stepLanes.
    p.x = p.x + k1.x / 6.0f + k2.x / 3.0f + k3.x / 3.0f + k4.x / 6.0f;
    p.y = p.y + k1.y / 6.0f + k2.y / 3.0f + k3.y / 3.0f + k4.y / 6.0f;
    // A step that leaves the image adds neither sample nor weight, so the mean near the border is
    // taken over fewer samples.
    if (!inside(f, p))
        return false;
    weightSum += weight;
    sum += weight * f.src[pixelAt(f, p)];
    // The next step is oriented by the tangent at the start of this one, which keeps the walk from
    // turning back where the stored sign flips.
    r = t;
    return true;
}

// The sums of `lanes` pixels of row y from x0 on.
void walkScalar(const Field& f, int x0, int y, int lanes, const std::vector<float>& weights, float* sum,
                float* weightSum)
{
    for (int k = 0; k < lanes; ++k) {
        const size_t i = size_t(y) * size_t(f.w) + size_t(x0 + k);
        const Vec c = {float(x0 + k) + 0.5f, float(y) + 0.5f};
        // The pixel's own sample enters once with weight 1, before either walk. Both loops
        // therefore start at weight 1, not 0.
        sum[k] = f.src[i];
        weightSum[k] = 1.0f;
        for (const float direction : {1.0f, -1.0f}) {
            Vec p = c;
            // The backward walk differs only in its negated reference. It adds to the same sums
            // after the forward walk, an order that walkVector follows.
            Vec r = direction > 0.0f ? Vec{f.tx[i], f.ty[i]} : Vec{-f.tx[i], -f.ty[i]};
            for (size_t s = 1; s < weights.size(); ++s)
                if (!step(f, p, r, weights[s], sum[k], weightSum[k]))
                    break;
        }
    }
}

// ---------------------------------------------------------------------------
// Four walks per register.

struct Lanes {
    // Each lane of active is all ones while its walk runs and all zeros once it has ended, so it
    // can serve directly as a bit mask.
    __m128 px, py, rx, ry, sum, weightSum, active;
};

STENCIL_SSE2 inline __m128 select(__m128 mask, __m128 a, __m128 b)
{
    // Picks a where the mask is set and b elsewhere. This works on bits, so each mask lane must be
    // all ones or all zeros.
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

STENCIL_SSE2 inline __m128 insideMask(const Field& f, __m128 x, __m128 y)
{
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    // These comparisons are false for NaN, as in the scalar test.
    return _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(x, minusOne), _mm_cmplt_ps(x, _mm_set1_ps(float(f.w)))),
                      _mm_and_ps(_mm_cmpgt_ps(y, minusOne), _mm_cmplt_ps(y, _mm_set1_ps(float(f.h)))));
}

// The pixel indexes of the lanes; lanes outside the mask read pixel 0.
STENCIL_SSE2 inline void pixelsAt(const Field& f, __m128 x, __m128 y, __m128 mask, size_t* index)
{
    alignas(16) int32_t ix[4], iy[4];
    // Converting NaN or an out-of-range value gives the most negative integer. The mask turns it
    // into 0, so a lane that has ended still reads a valid address.
    _mm_store_si128(reinterpret_cast<__m128i*>(ix), _mm_and_si128(_mm_cvttps_epi32(x), _mm_castps_si128(mask)));
    _mm_store_si128(reinterpret_cast<__m128i*>(iy), _mm_and_si128(_mm_cvttps_epi32(y), _mm_castps_si128(mask)));
    for (int k = 0; k < 4; ++k)
        index[k] = size_t(iy[k]) * size_t(f.w) + size_t(ix[k]);
}

STENCIL_SSE2 inline __m128 gather(const float* plane, const size_t* index)
{
    return _mm_setr_ps(plane[index[0]], plane[index[1]], plane[index[2]], plane[index[3]]);
}

STENCIL_SSE2 inline void unitLanes(const Field& f, __m128 qx, __m128 qy, __m128 tx, __m128 ty, __m128& ux,
                                   __m128& uy)
{
    const __m128 in = insideMask(f, qx, qy);
    size_t index[4];
    pixelsAt(f, qx, qy, in, index);
    ux = gather(f.tx, index);
    uy = gather(f.ty, index);
    const __m128 dot = _mm_add_ps(_mm_mul_ps(ux, tx), _mm_mul_ps(uy, ty));
    // The comparison mask and -0.0f leave just the sign bit in lanes with a negative dot product,
    // and the exclusive or then negates those lanes.
    const __m128 flip = _mm_and_ps(_mm_cmplt_ps(dot, _mm_setzero_ps()), _mm_set1_ps(-0.0f));
    ux = _mm_xor_ps(ux, flip);
    uy = _mm_xor_ps(uy, flip);
    const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ux, ux), _mm_mul_ps(uy, uy)));
    const __m128 positive = _mm_cmpgt_ps(len, _mm_setzero_ps());
    // Lanes of zero length keep their zero vector instead of the quotient 0 / 0, and lanes outside
    // the image are cleared, matching the two special cases of unit.
    ux = _mm_and_ps(select(positive, _mm_div_ps(ux, len), ux), in);
    uy = _mm_and_ps(select(positive, _mm_div_ps(uy, len), uy), in);
}

// One step of every active lane; false when no lane is left walking.
STENCIL_SSE2 bool stepLanes(const Field& f, Lanes& l, float weightValue)
{
    __m128 active = _mm_and_ps(l.active, insideMask(f, l.px, l.py));
    size_t index[4];
    pixelsAt(f, l.px, l.py, active, index);
    __m128 tx = gather(f.tx, index);
    __m128 ty = gather(f.ty, index);
    const __m128 dot = _mm_add_ps(_mm_mul_ps(l.rx, tx), _mm_mul_ps(l.ry, ty));
    const __m128 flip = _mm_and_ps(_mm_cmplt_ps(dot, _mm_setzero_ps()), _mm_set1_ps(-0.0f));
    tx = _mm_xor_ps(tx, flip);
    ty = _mm_xor_ps(ty, flip);
    const __m128 zero = _mm_setzero_ps();
    // Drops lanes whose tangent is zero. They still pass through the arithmetic below and may
    // produce NaN, which the masks and selects discard.
    active = _mm_andnot_ps(_mm_and_ps(_mm_cmpeq_ps(tx, zero), _mm_cmpeq_ps(ty, zero)), active);

    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(tx, tx), _mm_mul_ps(ty, ty)));
    const __m128 k1x = _mm_div_ps(_mm_mul_ps(half, tx), len);
    const __m128 k1y = _mm_div_ps(_mm_mul_ps(half, ty), len);
    __m128 ux, uy;
    unitLanes(f, _mm_add_ps(l.px, _mm_mul_ps(half, k1x)), _mm_add_ps(l.py, _mm_mul_ps(half, k1y)), tx, ty, ux, uy);
    const __m128 k2x = _mm_mul_ps(half, ux);
    const __m128 k2y = _mm_mul_ps(half, uy);
    unitLanes(f, _mm_add_ps(l.px, _mm_mul_ps(half, k2x)), _mm_add_ps(l.py, _mm_mul_ps(half, k2y)), tx, ty, ux, uy);
    const __m128 k3x = _mm_mul_ps(half, ux);
    const __m128 k3y = _mm_mul_ps(half, uy);
    unitLanes(f, _mm_add_ps(l.px, _mm_mul_ps(half, k3x)), _mm_add_ps(l.py, _mm_mul_ps(half, k3y)), tx, ty, ux, uy);
    const __m128 k4x = _mm_mul_ps(half, ux);
    const __m128 k4y = _mm_mul_ps(half, uy);
    const __m128 six = _mm_set1_ps(6.0f);
    const __m128 three = _mm_set1_ps(3.0f);
    // The nesting reproduces the scalar order of additions: position, k1, k2, k3, k4. Regrouping
    // it would change the rounding.
    const __m128 nx = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_add_ps(l.px, _mm_div_ps(k1x, six)), _mm_div_ps(k2x, three)), _mm_div_ps(k3x, three)),
        _mm_div_ps(k4x, six));
    const __m128 ny = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_add_ps(l.py, _mm_div_ps(k1y, six)), _mm_div_ps(k2y, three)), _mm_div_ps(k3y, three)),
        _mm_div_ps(k4y, six));
    // Lanes that leave the image end before their sample is added, as in step.
    active = _mm_and_ps(active, insideMask(f, nx, ny));

    pixelsAt(f, nx, ny, active, index);
    const __m128 sample = gather(f.src, index);
    const __m128 weight = _mm_set1_ps(weightValue);
    // Lanes that have ended keep their sums and position, while their neighbours in the register
    // walk on.
    l.weightSum = select(active, _mm_add_ps(l.weightSum, weight), l.weightSum);
    l.sum = select(active, _mm_add_ps(l.sum, _mm_mul_ps(weight, sample)), l.sum);
    l.px = select(active, nx, l.px);
    l.py = select(active, ny, l.py);
    l.rx = select(active, tx, l.rx);
    l.ry = select(active, ty, l.ry);
    l.active = active;
    return _mm_movemask_ps(active) != 0;
}

// The sums of `lanes` (up to kGroup) pixels of row y from x0 on.
STENCIL_SSE2 void walkVector(const Field& f, int x0, int y, int lanes, const std::vector<float>& weights, float* sum,
                             float* weightSum)
{
    constexpr int kRegisters = kGroup / 4;
    alignas(16) float cx[kGroup], cy[kGroup], tx[kGroup], ty[kGroup], s0[kGroup], on[kGroup];
    for (int k = 0; k < kGroup; ++k) {
        const bool used = k < lanes;
        // Unused lanes repeat the first pixel of the group to stay within the row. With width 10
        // the second group starts at 8 with two lanes, and the other six read pixel 8 but remain
        // inactive.
        const size_t i = size_t(y) * size_t(f.w) + size_t(x0 + (used ? k : 0));
        cx[k] = float(x0 + k) + 0.5f;
        cy[k] = float(y) + 0.5f;
        tx[k] = f.tx[i];
        ty[k] = f.ty[i];
        s0[k] = f.src[i];
        on[k] = used ? -1.0f : 0.0f; // any value with the sign bit: the mask is formed below
    }
    Lanes l[kRegisters];
    for (int g = 0; g < kRegisters; ++g) {
        l[g].sum = _mm_load_ps(s0 + 4 * g);
        l[g].weightSum = _mm_set1_ps(1.0f);
    }
    // Position, reference and activity are reset for each direction, but the sums carry over, so a
    // lane that ended on the way forwards still walks backwards.
    for (const float direction : {1.0f, -1.0f}) {
        const __m128 sign = direction > 0.0f ? _mm_setzero_ps() : _mm_set1_ps(-0.0f);
        for (int g = 0; g < kRegisters; ++g) {
            l[g].px = _mm_load_ps(cx + 4 * g);
            l[g].py = _mm_load_ps(cy + 4 * g);
            l[g].rx = _mm_xor_ps(_mm_load_ps(tx + 4 * g), sign);
            l[g].ry = _mm_xor_ps(_mm_load_ps(ty + 4 * g), sign);
            l[g].active = _mm_cmplt_ps(_mm_load_ps(on + 4 * g), _mm_setzero_ps());
        }
        for (size_t s = 1; s < weights.size(); ++s) {
            bool any = false;
            // A register whose lanes have all ended is skipped. The call stands to the left of the
            // or, so the second register is stepped even if any is already true.
            for (int g = 0; g < kRegisters; ++g)
                if (_mm_movemask_ps(l[g].active))
                    any = stepLanes(f, l[g], weights[s]) || any;
            if (!any)
                break;
        }
    }
    alignas(16) float sums[kGroup], weightSums[kGroup];
    for (int g = 0; g < kRegisters; ++g) {
        _mm_store_ps(sums + 4 * g, l[g].sum);
        _mm_store_ps(weightSums + 4 * g, l[g].weightSum);
    }
    // Copies only the lanes in use, since the others hold sums of the repeated pixel.
    for (int k = 0; k < lanes; ++k) {
        sum[k] = sums[k];
        weightSum[k] = weightSums[k];
    }
}

} // namespace

void LineIntegralConvolutionWithGauss(int width, int height, const float* tx, const float* ty, const float* src,
                                      float* dst, float sigma, ProgressData* progress)
{
    if (width <= 0 || height <= 0 || !tx || !ty || !src || !dst)
        return;
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(height);
    const float reach = 2.0f * sigma + 0.5f;
    // Sigma 3 gives a reach of 6.5 and so 6 steps each way, about 3 pixels. Sigma 0.2 gives 0.9
    // and no steps, leaving the source clamped to 0..255. NaN also gives no steps.
    const int steps = reach >= 1.0f ? (reach < float(kMaxSteps) ? int(reach) : kMaxSteps) : 0;
    const float g = 2.0f * sigma * sigma;
    // weights[i] = exp(-i^2 / g) for the steps 1 .. L.
    std::vector<float> weights(size_t(steps) + 1, 1.0f);
    // The distance is counted in steps, not pixels: for sigma 3, g is 18 and the sixth weight is
    // exp(-2), about 0.135. A sigma of 0 has no steps, so the division by g is not reached.
    for (int i = 1; i <= steps; ++i)
        weights[size_t(i)] = std::exp(-(float(i) * float(i)) / g);
    const Field field{width, height, tx, ty, src};
    const bool vector = Pelor::DataStorage::Simd::level() > 0;
    forRanges(unsigned(height), 1, [&](unsigned from, unsigned to) {
        float sum[kGroup], weightSum[kGroup];
        for (unsigned y = from; y < to; ++y) {
            for (int x0 = 0; x0 < width; x0 += kGroup) {
                const int lanes = std::min(kGroup, width - x0);
                if (vector)
                    walkVector(field, x0, int(y), lanes, weights, sum, weightSum);
                else
                    walkScalar(field, x0, int(y), lanes, weights, sum, weightSum);
                for (int k = 0; k < lanes; ++k) {
                    // The weight sum starts at 1 and only grows, so it cannot be zero. The clamp
                    // below turns NaN into 0.
                    const float v = sum[k] / weightSum[k];
                    dst[size_t(y) * size_t(width) + size_t(x0 + k)] = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
                }
            }
            if (rowDone(progress))
                return;
        }
    });
}

} // namespace Stencil
