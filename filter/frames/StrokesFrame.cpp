// The strokes frame: strokes are accumulated in one linear 16-bit buffer of
// the picture and written into the tiled mask once at the end, so a cancel
// leaves the mask all 0.

#include "filter/frames/StrokesFrame.h"

#include "filter/frames/FrameReset.h"
#include "filter/frames/FrameOptions.h"
#include "filter/styles/common/RandomStream.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"
#include "filter/frames/FrameRounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

using Frames::roundHalfAway;

} // namespace

// Scatters soft strokes along the left, right, top and bottom edges in turn and blends them into a
// coverage mask. Sizes come from the shorter side; three random draws per stroke then give its
// distance from the edge, its middle and its half-length. One random stream serves all four edges,
// so changing the edge order, the stroke count or the draws per stroke moves every later stroke.
bool makeStrokesFrame(const StrokesFrameOptions& options, ISize size, DataChannel& mask, ProgressData* progress)
{
    const int W = size.w, H = size.h;
    if (W < 1 || H < 1)
        return false;
    resetFrameMask(mask, size);

    const int width = std::clamp(options.width, 1, 100);
    const int strokeWidth = std::clamp(options.strokeWidth, 1, 100);
    const int strokeCount = std::clamp(options.strokeCount, 0, 300);
    const int strokeLength = std::clamp(options.strokeLength, 1, 100);

    const float m = float(std::min(W, H));
    const int band = roundHalfAway(float(width) / 100.0f * m / 3.0f);
    // At least 1, because the profile below divides by it. With a shorter side of 600 and
    // strokeWidth 50 this is 50 / 1000 x 600 / 3 = 10.
    const int sw = std::max(1, roundHalfAway(float(strokeWidth) / 1000.0f * m / 3.0f));
    const float len = float(strokeLength) / 100.0f;
    if (band == 0)
        return true;

    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(4 * strokeCount);

    const size_t count = size_t(W) * size_t(H);
    std::unique_ptr<uint16_t[]> buffer(new (std::nothrow) uint16_t[count]);
    if (!buffer)
        return false;
    std::fill_n(buffer.get(), count, uint16_t(0));
    std::vector<float> profile(size_t(sw) + 1);
    for (int k = 0; k <= sw; ++k)
        profile[size_t(k)] = 1.0f - float(k) / float(sw);

    RandomStream random(uint32_t(options.randomSeed));
    auto unit = [&random] { return float(random.next()) / 32767.0f; };
    for (int edge = 0; edge < 4; ++edge) {
        // Left and right strokes run along y, top and bottom along x.
        const bool vertical = edge < 2;
        const int L = vertical ? H : W;
        const int limit = vertical ? W : H;
        for (int s = 0; s < strokeCount; ++s) {
            // Separate initialisers keep the draws in order; as arguments of one call their order
            // would be unspecified. A stroke too short to draw still uses up its three.
            const float u1 = unit(), u2 = unit(), u3 = unit();
            const int d = roundHalfAway(u1 * float(band));
            const int e = edge == 1 ? W - 1 - d : edge == 3 ? H - 1 - d : d;
            const int c = roundHalfAway(u2 * float(L));
            const int h = roundHalfAway(u3 * len * float(L) + float(sw));
            // The tent is fitted to the clipped span, so its peak can move: c = 10 and h = 30 give
            // 0 to 40 with the peak at 20.
            const int s0 = std::clamp(c - h, 0, L - 1), s1 = std::clamp(c + h, 0, L - 1);
            const int mid = (s0 + s1) / 2, half = (s1 - s0) / 2;
            // A span of one pixel has no tent to draw (its half-length is 0).
            if (half >= 1) {
                const int q0 = std::max(0, e - sw), q1 = std::min(limit - 1, e + sw);
                // s1 is left out because an odd span is not symmetric about mid: for 0 to 5, mid
                // and half are 2, and p = 5 would give a = -0.5, which must not reach the unsigned
                // cast.
                for (int p = s0; p < s1; ++p) {
                    const float a = 1.0f - float(std::abs(p - mid)) / float(half);
                    for (int q = q0; q <= q1; ++q) {
                        const uint32_t v = uint32_t(roundHalfAway(profile[size_t(std::abs(q - e))] * a * 65535.0f));
                        uint16_t& out = vertical ? buffer[size_t(p) * size_t(W) + size_t(q)]
                                                 : buffer[size_t(q) * size_t(W) + size_t(p)];
                        // Never lowers the coverage, and the sum peaks at 65535 x 65535, which
                        // still fits 32 bits. 32768 laid over 32768 gives 49151.
                        out = uint16_t((v * 65535u + (65535u - v) * uint32_t(out)) / 65535u);
                    }
                }
            }
            if (progress) {
                if (progress->isCanceled())
                    return false;
                progress->step();
            }
        }
    }
    setData(mask, IRect(0, 0, W, H), buffer.get(), unsigned(2 * W));
    return true;
}
