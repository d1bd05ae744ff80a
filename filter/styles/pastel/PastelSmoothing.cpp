// Edge-preserving colour smoothing: a row pass into rounded byte means, a
// column pass over them into floats. The column pass walks strips of columns
// row by row (each output pixel depends only on its own column), counting
// its steps per column after each strip.

#include "filter/styles/pastel/PastelSmoothing.h"

#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/pastel/PastelProgress.h"

#include <algorithm>
#include <vector>

namespace Pastel {

namespace {

constexpr int kReach = 6;
constexpr int kLimit = 224;
constexpr int kStrip = 16;

// Whether tap q takes part in the smoothing of centre c at offset d.
inline bool takesPart(const uint8_t* c, const uint8_t* q, int d)
{
    const int dr = int(q[0]) - int(c[0]), dg = int(q[1]) - int(c[1]), db = int(q[2]) - int(c[2]);
    return dr * dr + dg * dg + db * db + 3 * d * d <= kLimit;
}

} // namespace

bool smoothColours(const uint8_t* rgba, int width, int height, float* colour,
                   Pelor::DataStorage::ProgressData* progress)
{
    if (width <= 0 || height <= 0)
        return !(progress && progress->isCanceled());
    StageProgress stage(progress, 0.08, 2 * int64_t(height));
    const size_t w = size_t(width);

    // Row pass: rounded means of the taking taps, three bytes per pixel.
    Pelor::Styles::PlaneVector<uint8_t> first(w * size_t(height) * 3);
    Pelor::Styles::forRows(height, Pelor::Styles::bandRows(int64_t(width) * 2 * kReach), [&](int fromRow, int toRow) {
        for (int y = fromRow; y < toRow && !stage.cancelled(); ++y) {
            const uint8_t* row = rgba + size_t(y) * w * 4;
            uint8_t* out = first.data() + size_t(y) * w * 3;
            for (int x = 0; x < width; ++x) {
                const uint8_t* c = row + size_t(x) * 4;
                int n = 0, s0 = 0, s1 = 0, s2 = 0;
                const int from = std::max(-kReach, -x), to = std::min(kReach, width - 1 - x);
                for (int d = from; d <= to; ++d) {
                    const uint8_t* q = c + d * 4;
                    if (takesPart(c, q, d)) {
                        ++n;
                        s0 += q[0];
                        s1 += q[1];
                        s2 += q[2];
                    }
                }
                out[3 * x] = uint8_t((2 * s0 + n) / (2 * n));
                out[3 * x + 1] = uint8_t((2 * s1 + n) / (2 * n));
                out[3 * x + 2] = uint8_t((2 * s2 + n) / (2 * n));
            }
            stage.step();
        }
    });
    if (stage.cancelled())
        return false;

    // Column pass, tested on the input bytes, averaging the row pass.
    const size_t rowBytes = w * 4;
    const int strips = (width + kStrip - 1) / kStrip;
    const int stripBand = Pelor::Styles::bandRows(int64_t(height) * kStrip * 2 * kReach);
    Pelor::Styles::forRows(strips, stripBand, [&](int fromStrip, int toStrip) {
        for (int strip = fromStrip; strip < toStrip && !stage.cancelled(); ++strip) {
            const int x0 = strip * kStrip, x1 = std::min(width, x0 + kStrip);
            for (int y = 0; y < height; ++y) {
                const int from = std::max(-kReach, -y), to = std::min(kReach, height - 1 - y);
                for (int x = x0; x < x1; ++x) {
                    const uint8_t* c = rgba + size_t(y) * rowBytes + size_t(x) * 4;
                    int n = 0, s0 = 0, s1 = 0, s2 = 0;
                    for (int d = from; d <= to; ++d) {
                        const ptrdiff_t offset = ptrdiff_t(d) * ptrdiff_t(rowBytes);
                        if (takesPart(c, c + offset, d)) {
                            const uint8_t* f = first.data() + (size_t(y + d) * w + size_t(x)) * 3;
                            ++n;
                            s0 += f[0];
                            s1 += f[1];
                            s2 += f[2];
                        }
                    }
                    float* out = colour + (size_t(y) * w + size_t(x)) * 4;
                    const float scale = float(n * 255);
                    out[0] = float(s0) / scale;
                    out[1] = float(s1) / scale;
                    out[2] = float(s2) / scale;
                }
            }
            for (int x = x0; x < x1; ++x)
                if (stage.step())
                    return;
        }
    });
    return !stage.cancelled();
}

} // namespace Pastel
