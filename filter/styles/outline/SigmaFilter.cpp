// Two separable passes of the colour-similarity mean.

#include "filter/styles/outline/SigmaFilter.h"

#include "filter/styles/outline/ToolSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Outline {

using Detail::cancelled;

namespace {

// The offset uses up part of the colour tolerance. With limit 10 the bound is 100: at d = 5 the
// offset costs 75 and leaves a squared Lab distance below 25, while at d = 6 it costs 108 and no
// colour passes. A small limit thus narrows the window whatever the radius. The test is strict,
// and a NaN on either side makes it false.
inline bool close(const float* n, const float* p, float limit2, int d)
{
    const float dL = n[0] - p[0], da = n[1] - p[1], db = n[2] - p[2];
    return limit2 > dL * dL + da * da + db * db + float(3 * int64_t(d) * d);
}

} // namespace

bool sigmaFilter(int radius, float limit, int width, int height, const float* input, float* output, float* scratch,
                 Pelor::DataStorage::ProgressData* progress, Pelor::OutlineCallback* callback)
{
    if (width <= 0 || height <= 0)
        return !cancelled(progress);
    const int r = std::max(radius, 0);
    const float limit2 = limit * limit;
    // Heights below 5 give a period of 0, which turns the paintings off.
    const int period = height / 5;
    const size_t w = size_t(width);

    // Rows into the scratch image.
    const bool rowsDone = Detail::forRowsCancellable(height, 3 * (2 * r + 1) * width, progress, [&](int y) {
        const float* row = input + 3 * w * size_t(y);
        float* out = scratch + 3 * w * size_t(y);
        for (int x = 0; x < width; ++x) {
            const float* p = row + 3 * size_t(x);
            float sL = 0, sa = 0, sb = 0;
            int count = 0;
            // The window is cut at the picture's border, not padded: x = 1 with r = 3 in a wide
            // row runs d from -1 to 3. The divisor is the number of pixels taken, so border pixels
            // aren't darkened.
            for (int d = std::max(-r, -x); d <= std::min(r, width - 1 - x); ++d) {
                const float* n = p + 3 * d;
                if (close(n, p, limit2, d)) {
                    sL += n[0];
                    sa += n[1];
                    sb += n[2];
                    ++count;
                }
            }
            float* o = out + 3 * size_t(x);
            // The pixel itself passes at d = 0 for ordinary values and a nonzero limit. This
            // branch avoids 0 / 0 when even that test fails, as with a NaN in the pixel.
            if (count == 0) {
                o[0] = p[0], o[1] = p[1], o[2] = p[2];
            } else {
                const float c = float(count);
                o[0] = sL / c, o[1] = sa / c, o[2] = sb / c;
            }
        }
    });
    if (!rowsDone)
        return false;
    // Starts at index 1, so row 0 paints nothing: a height of 20 paints for rows 4, 8, 12 and 16.
    Detail::showPass(callback, 1, height, period);

    // Columns: the same test on the input, the mean over the scratch values,
    // gathered one offset at a time across the row.
    const bool columnsDone = [&] {
        Pelor::Styles::forRows(height, Detail::bandRows(3 * (2 * r + 1) * width), [&](int from, int to) {
            // One running sum and count per pixel of the row, allocated once per band and cleared
            // for every row.
            std::vector<float> sums(3 * w);
            std::vector<int> counts(w);
            for (int y = from; y < to && !cancelled(progress); ++y) {
                std::fill(sums.begin(), sums.end(), 0.0f);
                std::fill(counts.begin(), counts.end(), 0);
                // Similarity is judged on input colours, not on the row means, so input must stay
                // intact until the last band is done: neighbouring bands read rows across their
                // borders.
                const float* centre = input + 3 * w * size_t(y);
                // The offset loop is outside the x loop, so memory is read along whole rows.
                // Scratch rows up to r above and below are needed, hence the row pass must be
                // complete first.
                for (int d = std::max(-r, -y); d <= std::min(r, height - 1 - y); ++d) {
                    const float* nIn = input + 3 * w * size_t(y + d);
                    const float* nScratch = scratch + 3 * w * size_t(y + d);
                    for (size_t x = 0; x < w; ++x)
                        if (close(nIn + 3 * x, centre + 3 * x, limit2, d)) {
                            sums[3 * x] += nScratch[3 * x];
                            sums[3 * x + 1] += nScratch[3 * x + 1];
                            sums[3 * x + 2] += nScratch[3 * x + 2];
                            ++counts[x];
                        }
                }
                float* out = output + 3 * w * size_t(y);
                const float* own = scratch + 3 * w * size_t(y);
                for (size_t x = 0; x < w; ++x) {
                    // Falls back to the pixel's row-pass value, which for a limit of 0 is still
                    // its input colour.
                    if (counts[x] == 0) {
                        out[3 * x] = own[3 * x], out[3 * x + 1] = own[3 * x + 1], out[3 * x + 2] = own[3 * x + 2];
                    } else {
                        const float c = float(counts[x]);
                        out[3 * x] = sums[3 * x] / c;
                        out[3 * x + 1] = sums[3 * x + 1] / c;
                        out[3 * x + 2] = sums[3 * x + 2] / c;
                    }
                }
            }
        });
        return !cancelled(progress);
    }();
    if (!columnsDone)
        return false;
    Detail::showPass(callback, 1, height, period);
    return true;
}

} // namespace Outline
