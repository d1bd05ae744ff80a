// The reduction sums each working row's source rows per column once and then
// slides over the column windows; the median is the stencil style's running
// histogram median (the same definition, edges repeated); the rest follow
// their formulas pixel by pixel in float.

#include "filter/styles/watercolour/WatercolorStages.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/stencil/MedianRectangleFilter.h"
#include "filter/styles/watercolour/WatercolorColor.h"

#include <algorithm>
#include <cmath>

namespace Watercolor {

using Pelor::DataStorage::ProgressData;

using Pelor::Filter::roundAwaySaturated;

namespace {

// Each step passes colour between direct neighbours only, so 25 steps carry it at most 25 pixels.
constexpr int kSmearSteps = 25;

// Counts a step; false when the run is cancelled.
bool stepDone(ProgressData* progress)
{
    // Without a progress record there is no cancel flag to read, so the run goes on.
    if (!progress)
        return true;
    progress->step();
    return !progress->isCanceled();
}

// The source window of every working index along one axis.
void windows(int out, int in, std::vector<int>& lo, std::vector<int>& hi)
{
    lo.resize(size_t(out));
    hi.resize(size_t(out));
    const float q = float(out) / float(in);
    for (int x = 0; x < out; ++x) {
        // Adjacent windows overlap. With 1600 source columns and 800 working ones q is 0.5, and x
        // = 10 reads columns 18 to 22; at x = 0 the lower end, -2, becomes 0.
        lo[size_t(x)] = std::clamp(roundAwaySaturated(float(x - 1) / q), 0, in - 1);
        // The lower limit is lo, not 0, so a window holds at least one index and the mean's
        // divisor cannot be 0.
        hi[size_t(x)] = std::clamp(roundAwaySaturated(float(x + 1) / q), lo[size_t(x)], in - 1);
    }
}

} // namespace

WorkingSize workingSize(const Pelor::ISize& buffer, const Pelor::ISize& fullImage)
{
    WorkingSize s{1.0f, 0, 0};
    // A whole image smaller than the buffer (a caller's slip) counts as the
    // buffer, so that the painting still happens at most 800 pixels a side.
    const int side = std::max({fullImage.w, fullImage.h, buffer.w, buffer.h});
    // The scale never falls below 1, so small images are not enlarged. A 4000 x 3000 image gives 5
    // and works at 800 x 600; a 1000 x 500 preview of it works at 200 x 100.
    s.scale = std::max(1.0f, float(side) / 800.0f);
    // Leaves before the clamps below, whose upper limit would otherwise be less than their lower
    // one.
    if (buffer.w < 1 || buffer.h < 1)
        return s;
    s.width = std::clamp(roundAwaySaturated(float(buffer.w) / s.scale), 1, buffer.w);
    s.height = std::clamp(roundAwaySaturated(float(buffer.h) / s.scale), 1, buffer.h);
    return s;
}

bool reduceToWorkingSize(const uint8_t* src, int W, int H, int rw, int rh, float* rgb, ProgressData* progress)
{
    if (progress)
        progress->setTotal(rh);
    std::vector<int> xlo, xhi, ylo, yhi;
    windows(rw, W, xlo, xhi);
    windows(rh, H, ylo, yhi);
    const size_t sW = size_t(W);
    // Bands of working rows on the job pool, each with its column sums.
    const int64_t windowRows = int64_t(H) / std::max(rh, 1) + 3;
    // The row estimate only sets how the work is split; the pixel values do not depend on it.
    const int band = Pelor::Styles::bandRows(int64_t(W) * 3 * windowRows);
    return Pelor::Styles::forRowsCounted(rh, band, progress, [&](int y) {
        // Each thread keeps its buffer from row to row, which saves allocations but leaves old
        // sums in it, so it must be zeroed for every working row.
        thread_local std::vector<uint32_t> columns;
        columns.assign(3 * sW, 0u);
        const int r0 = ylo[size_t(y)], r1 = yhi[size_t(y)];
        for (int r = r0; r <= r1; ++r) {
            const uint8_t* row = src + size_t(r) * sW * 4;
            for (size_t c = 0; c < sW; ++c) {
                // The sums are whole numbers, so adding them loses nothing; 32 bits hold more than
                // 16 million rows of 255. Alpha, the fourth byte, is skipped.
                columns[3 * c] += row[4 * c];
                columns[3 * c + 1] += row[4 * c + 1];
                columns[3 * c + 2] += row[4 * c + 2];
            }
        }
        float* out = rgb + size_t(y) * size_t(rw) * 3;
        for (int x = 0; x < rw; ++x) {
            uint64_t sum[3] = {0, 0, 0};
            for (int c = xlo[size_t(x)]; c <= xhi[size_t(x)]; ++c)
                for (size_t k = 0; k < 3; ++k)
                    sum[k] += columns[3 * size_t(c) + k];
            // Windows cut at the image edge hold fewer pixels, so the divisor comes from the
            // actual window: 5 x 5 gives 25 inside, while a corner cut to 3 x 3 gives 9.
            const float n = float(uint64_t(r1 - r0 + 1) * uint64_t(xhi[size_t(x)] - xlo[size_t(x)] + 1));
            for (size_t k = 0; k < 3; ++k)
                out[3 * size_t(x) + k] = float(sum[k]) / n;
        }
    });
}

void simplifyColours(float* rgb, int rw, int rh, int radius)
{
    if (radius < 1 || rw < 1 || rh < 1)
        return;
    const size_t count = size_t(rw) * size_t(rh) * 3;
    std::vector<uint8_t> bytes(count), median(count);
    // The fractions left by the reduction are lost here, even where the median then changes
    // nothing.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = Pelor::Filter::roundToByte(rgb[i]);
    Stencil::MedianRectangleFilter(rw, rh, radius, radius, 3, -1, bytes.data(), median.data(), nullptr);
    for (size_t i = 0; i < count; ++i)
        rgb[i] = float(median[i]);
}

const std::vector<float>& conductanceTable()
{
    // Built on the first call and shared afterwards; the language makes this initialisation safe
    // when several threads arrive at once.
    static const std::vector<float> table = [] {
        const float c = float(-1.0 / 1000.0101);
        std::vector<float> g;
        for (int i = 0; i < 131072; ++i) {
            const float v = 0.05f * std::exp(c * float(i));
            // The entries only fall as i grows, so the first one below the limit ends the table,
            // long before the loop's own bound.
            if (v < 0.0001f)
                break;
            g.push_back(v);
        }
        return g;
    }();
    return table;
}

bool smearColours(float* rgb, int rw, int rh, ProgressData* progress)
{
    if (progress)
        progress->setTotal(3);
    const std::vector<float>& g = conductanceTable();
    const int n = int(g.size());
    const size_t w = size_t(rw), count = w * size_t(rh);
    std::vector<float> A(count), B(count);
    for (size_t ch = 0; ch < 3; ++ch) {
        for (size_t i = 0; i < count; ++i)
            A[i] = rgb[3 * i + ch];
        // B starts as a copy because border pixels and those off the table are not written below,
        // yet all of B is copied back into A after each step.
        B = A;
        for (int step = 0; step < kSmearSteps && rw >= 3 && rh >= 3; ++step) {
            // Rows 1 to rh - 2 are worked. The bands read A and write only their own rows of B, so
            // their order does not matter.
            Pelor::Styles::forRows(rh - 1, Pelor::Styles::bandRows(int64_t(rw) * 12), [&](int from, int to) {
                for (size_t y = size_t(std::max(from, 1)); y < size_t(to); ++y)
                    for (size_t x = 1; x + 1 < w; ++x) {
                        const size_t i = y * w + x;
                        const float gx = A[i + 1] - A[i - 1], gy = A[i + w] - A[i - w];
                        const float d = gx * gx + gy * gy;
                        // The difference spans two pixels and is not halved. Along one axis a
                        // difference of 78 gives k = 6084 and still diffuses; 79 gives 6241, past
                        // the table's end, and the edge stays.
                        const int k = int(std::floor(d + 0.5f));
                        // The conductance is at most 0.05, so the centre keeps a weight of at
                        // least 0.8 and the result is a weighted mean of five values. A
                        // conductance above 0.25 would make the centre's weight negative and could
                        // set off oscillation.
                        if (k < n)
                            B[i] = A[i] + g[size_t(k)] * (A[i - 1] + A[i + 1] + A[i - w] + A[i + w] - 4.0f * A[i]);
                    }
            });
            Pelor::Styles::forPixels(count, [&](size_t from, size_t to) {
                for (size_t i = from; i < to; ++i)
                    A[i] = std::clamp(B[i], 0.0f, 255.0f);
            });
        }
        for (size_t i = 0; i < count; ++i)
            rgb[3 * i + ch] = A[i];
        // On a cancel the channels finished so far are already written back and the others are
        // still unsmeared.
        if (!stepDone(progress))
            return false;
    }
    return true;
}

// Powers, roots and trigonometry cost some tens of sample operations a
// pixel: the colour passes go to the pool in chunks of that many fewer
// pixels.
constexpr size_t kColourOperations = 64;

void sourceToLab(const float* rgb, const float* noise, size_t count, float* L, float* a, float* b)
{
    Pelor::Styles::forPixels(count, kColourOperations, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            float l;
            rgbToLab(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], l, a[i], b[i]);
            const float n = noise[i];
            // High grain lightens and low grain darkens: L = 50 becomes 45.5 at n = 0, 54.5 at n =
            // 0.45 and 65.5 at n = 1. White at n = 1 would reach 105.5, hence the clamp.
            L[i] = std::clamp((1.0f - 0.2f * n) * l + 20.0f * n + 10.0f * (n - 0.45f), 0.0f, 100.0f);
        }
    });
}

bool edgeTensor(const float* gx, const float* gy, int rw, int rh, float* T11, float* T12, float* T22, uint8_t* mask,
                ProgressData* progress)
{
    if (progress)
        progress->setTotal(rh);
    const size_t w = size_t(rw);
    return Pelor::Styles::forRowsCounted(rh, Pelor::Styles::bandRows(int64_t(rw) * 8), progress, [&](int y) {
        const int r0 = std::max(0, y - 1), r1 = std::min(rh - 1, y + 1);
        for (int x = 0; x < rw; ++x) {
            const size_t i = size_t(y) * w + size_t(x);
            float s11 = 0.0f, s12 = 0.0f, s22 = 0.0f;
            // Only the centre pixel is tested, and strictly: a gradient of (3, 4) gives exactly 25
            // and is no edge. Weak neighbours of an edge pixel still enter its sums.
            const bool edge = gx[i] * gx[i] + gy[i] * gy[i] > 25.0f;
            if (edge) {
                const int c0 = std::max(0, x - 1), c1 = std::min(rw - 1, x + 1);
                for (int r = r0; r <= r1; ++r)
                    for (int c = c0; c <= c1; ++c) {
                        const size_t j = size_t(r) * w + size_t(c);
                        s11 += gx[j] * gx[j];
                        s12 += gx[j] * gy[j];
                        s22 += gy[j] * gy[j];
                    }
            }
            // The sums are not divided by the number of pixels; the angle the washes take from the
            // tensor by atan2 does not change when all three are scaled alike.
            T11[i] = s11;
            T12[i] = s12;
            T22[i] = s22;
            mask[i] = edge ? 0 : 1;
        }
    });
}

void blendWithSource(size_t count, float* canvasL, float* canvasA, float* canvasB, const float* sourceL,
                     const float* sourceA, const float* sourceB, const float* noise)
{
    Pelor::Styles::forPixels(count, kColourOperations, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            // All three differences are taken before the canvas is overwritten, since s depends on
            // the old L, a and b together.
            const float dL = sourceL[i] - canvasL[i], da = sourceA[i] - canvasA[i], db = sourceB[i] - canvasB[i];
            const float s = std::exp(-(dL * dL + da * da + db * db) / 1000.0f);
            const float n = 0.4f * noise[i];
            // This equals 1 - (1 - n) s, so either a high grain or a large difference is enough to
            // pull strongly. With noise 0.5 and a squared difference of 1000, n is 0.2, s about
            // 0.37 and D about 0.71.
            const float D = n + (1.0f - s) - n * (1.0f - s);
            canvasL[i] = canvasL[i] * (1.0f - D) + sourceL[i] * D;
            canvasA[i] = canvasA[i] * (1.0f - D) + sourceA[i] * D;
            canvasB[i] = canvasB[i] * (1.0f - D) + sourceB[i] * D;
        }
    });
}

void canvasToRgb(size_t count, const float* L, const float* a, const float* b, float saturation, float* rgb)
{
    auto byteScale = [](float c) {
        const float v = 255.0f * c;
        // The comparison is false for NaN, which therefore becomes 0; std::clamp would let it
        // through. Values stay fractional, as nothing is rounded here.
        return v > 0.0f ? std::min(v, 255.0f) : 0.0f;
    };
    Pelor::Styles::forPixels(count, kColourOperations, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            float R, G, B;
            labToRgb(L[i], a[i], b[i], R, G, B);
            if (saturation != 0.0f)
                changeSaturation(R, G, B, saturation);
            rgb[3 * i] = byteScale(R);
            rgb[3 * i + 1] = byteScale(G);
            rgb[3 * i + 2] = byteScale(B);
        }
    });
}

} // namespace Watercolor
