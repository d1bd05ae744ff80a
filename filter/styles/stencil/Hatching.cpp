// Hatch lines per tone segment: hashed direction, period and width growing
// with the square of the segment's tone relative to the medium level.

#include "filter/styles/stencil/Hatching.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Stencil {

// Hatching computes one cosine and sine per segment from hatchAngle, then works on rows in
// parallel, since a pixel depends only on its position, its label and its segment's centre. Each
// pixel is projected on the segment's direction, folded to the distance from the nearest line and
// turned into a factor for the layer. The layer is changed in place, so repeated calls overlay
// their lines.
float hatchAngle(float centre, int seed, bool cross)
{
    const float t = centre * 64.0f;
    // Centres 0.5 and 0.505 both round to 32, so segments of nearly equal tone can share a
    // direction.
    const uint32_t k = uint32_t(Pelor::Filter::truncSaturated(std::floor(t + 0.5f)));
    // Unsigned arithmetic wraps by definition, which also gives negative seeds a fixed result.
    const uint32_t u = (k * 1013u + uint32_t(seed) * 117u + 31u) * 2851891209u + 505908858u;
    // The mask leaves an even number from 0 to 65534, so unit spans -1 to 1.
    const float unit = float((u >> 15) & 65534u) / 32767.0f - 1.0f;
    float a = float(double(unit) * std::numbers::pi);
    if (cross) {
        // The second draw turns the lines by 22.5 to 112.5 degrees, so they cannot run parallel to
        // the first set.
        const uint32_t v = ((u * 214013u + 2531011u) >> 16) & 32767u;
        a = float(double(a) + double(v) / 32767.0 * std::numbers::pi * 0.5 + std::numbers::pi / 8);
    }
    return a;
}

void Hatching(int width, int height, float step, float thickness, float medium, float* layer,
              const int32_t* labels, const float* centres, int segments, int seed, bool cross,
              ProgressData* progress)
{
    if (width <= 0 || height <= 0 || !layer || !labels || (segments > 0 && !centres))
        return;
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(height);
    const size_t count = segments > 0 ? size_t(segments) : 0;
    std::vector<float> cosA(count), sinA(count);
    for (size_t s = 0; s < count; ++s) {
        const float a = hatchAngle(centres[s], seed, cross);
        cosA[s] = std::cos(a);
        sinA[s] = std::sin(a);
    }
    const int diagonal = int(std::sqrt(float(int64_t(width) * width + int64_t(height) * height))) + 4;
    const int halfW = width / 2;
    const int halfH = height / 2;
    // Half the diagonal exceeds the length of any projection from the image centre, so f starts
    // out positive.
    const int halfD = diagonal / 2;
    forRanges(unsigned(height), 1, [&](unsigned from, unsigned to) {
        for (int y = int(from); y < int(to); ++y) {
            float* row = layer + size_t(y) * size_t(width);
            const int32_t* rowLabels = labels + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                const int32_t s = rowLabels[x];
                if (s < 0 || s >= segments)
                    continue;
                const float centre = centres[s];
                if (!(centre > 0.0f))
                    continue;
                const float e = centre / medium;
                const float e2 = e * e;
                const float period = step * e2;
                const float line = thickness * e2;
                // This also catches a medium of 0, which makes the period infinite.
                if (!(period > 0.0f) || !std::isfinite(period))
                    continue;
                float f = float(x - halfW) * cosA[size_t(s)] + float(y - halfH) * sinA[size_t(s)] + float(halfD);
                // With period 4, f = 9 lies 1 from the line at 8. The distance is at most half a
                // period.
                f = std::fabs(f - std::round(f / period) * period);
                float c;
                if (f <= line / 2.0f)
                    c = 0.0f;
                else if (f > 0.75f * line)
                    c = 1.0f;
                else
                    c = (f - line / 2.0f) * 4.0f / line;
                row[x] *= centre + (1.0f - centre) * c;
            }
            if (rowDone(progress))
                return;
        }
    });
}

} // namespace Stencil
