// The two passes of the gouache colour smoothing. The row means are kept as
// bytes (a mean of bytes is a byte), four per pixel like the source, so that
// the column pass reads one word per neighbour.

#include "filter/styles/gouache/GouacheTranscate.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/StyleJobs.h"

#include <algorithm>
#include <vector>

namespace Gouache {

namespace {

// Reach of the window on either side of the centre, at most 13 pixels per pass. Each pixel becomes
// the mean of similar neighbours in its row, then those row means are averaged down its column.
// The column pass needs the complete row plane, so the two passes cannot overlap.
constexpr int kRadius = 6;
constexpr int kLimit = 2500;

// Colour distance and offset share one budget, so distant neighbours must match more closely. A
// difference of 49 in one channel passes at d = 5 (2401 + 75 = 2476) but fails at d = 6 (2401 +
// 108 = 2509). The fourth byte is ignored.
inline bool similar(const uint8_t* p, const uint8_t* q, int d)
{
    const int dr = int(p[0]) - int(q[0]);
    const int dg = int(p[1]) - int(q[1]);
    const int db = int(p[2]) - int(q[2]);
    return dr * dr + dg * dg + db * db + 3 * d * d < kLimit;
}


} // namespace

bool FilterTranscate(int W, int H, const uint8_t* source, float* R, float* G, float* B,
                     Pelor::DataStorage::ProgressData* progress)
{
    if (W <= 0 || H <= 0)
        return true;
    const size_t w = size_t(W);
    std::vector<uint8_t> rows(w * size_t(H) * 4);

    const int band = Pelor::Styles::bandRows(int64_t(W) * 2 * kRadius);
    const bool across = Pelor::Styles::forRowsCounted(H, band, progress, [&](int y) {
        const uint8_t* line = source + size_t(y) * w * 4;
        uint8_t* out = rows.data() + size_t(y) * w * 4;
        for (int x = 0; x < W; ++x) {
            const uint8_t* centre = line + size_t(x) * 4;
            int sum[3] = {0, 0, 0};
            int n = 0;
            // The window is cut at the picture's edges: at x = 2 it starts at -2.
            const int first = std::max(-kRadius, -x), last = std::min(kRadius, W - 1 - x);
            for (int d = first; d <= last; ++d) {
                const uint8_t* p = centre + 4 * d;
                // The centre differs from itself by 0 and passes, so n is at least 1 and the
                // divisions are defined.
                if (similar(p, centre, d)) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    ++n;
                }
            }
            // Adding n / 2 rounds to nearest: a sum of 11 over 4 pixels gives 13 / 4 = 3.
            for (int c = 0; c < 3; ++c)
                out[4 * size_t(x) + size_t(c)] = uint8_t((sum[c] + n / 2) / n);
        }
    });
    if (!across)
        return false;

    // Bands of columns on the job pool, column by column within a band, one
    // step after each column.
    const ptrdiff_t stride = ptrdiff_t(w) * 4;
    // The count of bands rounds up, and x1 trims the last one to the picture.
    const int columns = std::max(64, Pelor::Styles::bandRows(int64_t(H) * 2 * kRadius));
    const int bands = (W + columns - 1) / columns;
    Pelor::Styles::forRanges(unsigned(bands), 1, [&](unsigned first, unsigned last) {
        for (unsigned b = first; b < last && !(progress && progress->isCanceled()); ++b) {
            const int x0 = int(b) * columns, x1 = std::min(W, x0 + columns);
            // Each column writes its own pixels of R, G and B and only reads rows, so bands can
            // run side by side.
            for (int x = x0; x < x1; ++x) {
            for (int y = 0; y < H; ++y) {
                const size_t i = size_t(y) * w + size_t(x);
                const uint8_t* centre = source + 4 * i;
                const uint8_t* mean = rows.data() + 4 * i;
                int sum[3] = {0, 0, 0};
                int n = 0;
                const int first = std::max(-kRadius, -y), last = std::min(kRadius, H - 1 - y);
                for (int d = first; d <= last; ++d) {
                    // Similarity is judged on the source colours, while the values summed are the
                    // row means. The signed stride lets a negative d reach the lines above.
                    if (similar(centre + d * stride, centre, d)) {
                        const uint8_t* m = mean + d * stride;
                        sum[0] += m[0];
                        sum[1] += m[1];
                        sum[2] += m[2];
                        ++n;
                    }
                }
                // No rounding here: the planes keep the fraction, still on the 0 to 255 scale.
                R[i] = float(sum[0]) / float(n);
                G[i] = float(sum[1]) / float(n);
                B[i] = float(sum[2]) / float(n);
            }
            if (progress) {
                progress->step();
                if (progress->isCanceled())
                    return;
            }
            }
        }
    });
    // On false the planes may be only partly written.
    return !(progress && progress->isCanceled());
}

} // namespace Gouache
