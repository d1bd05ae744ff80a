// Pop-art elements: shape masks and their staggered or regular grids.

#include "filter/styles/stencil/PopArt.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Stencil {

namespace {

// Works in mask coordinates 0 to 2 * size with the centre at (size, size). The result is not
// capped here and size must be above 0, as it is a divisor; popArtElement sees to both.
float shapeValue(int type, int r, int c, int size)
{
    const float s = float(size);
    const float dx = float(c - size);
    const float dy = float(r - size);
    const float u = s / 2.0f;
    switch (type) {
    case 2:
        return std::max(std::fabs(dx), std::fabs(dy)) / s;
    case 3:
        return (std::fabs(dx) + std::fabs(dy)) / s;
    case 4:
        // Runs from 0 in the top left corner to 2 in the bottom right. It reaches 1 where r + c =
        // 2 * size, so after capping the lower right half is flat.
        return float(r + c) / 2.0f / s;
    case 5:
        // Each term is 0 on one diagonal and grows away from it, and the minimum joins the two
        // strokes. The stroke rising to the right is twice as wide as the other.
        return std::min(std::fabs(dx + dy) / (0.3f * s), std::fabs(dx - dy) / (0.15f * s));
    case 6: {
        const double ddx = double(dx), du = double(u), ds = double(s);
        // Two upright bars, left and right of the centre, the right one twice as wide.
        float v = std::min(float(std::fabs(ddx + 0.17 * du)) / (0.075f * s),
                           float(std::fabs(ddx - 0.17 * du)) / (0.15f * s));
        // Zero where the point lies on a circle of radius u, so this draws an outline and not a
        // disc. The column limit leaves the lower bowl open on its left; the next block leaves the
        // upper one open on its right.
        if (float(c) > 0.7f * s) {
            const double a = ddx + 0.15 * du;
            const double b = double(r) - 1.4 * ds;
            v = std::min(v, float(std::fabs(a * a + b * b - du * du) / (1.2 * ds)));
        }
        if (float(c) < 1.3f * s) {
            const float a = dx - 0.15f * u;
            const float b = float(r) - 0.45f * s;
            v = std::min(v, std::fabs(a * a + b * b - u * u) / (1.2f * s));
        }
        return v;
    }
    default:
        return (dx * dx + dy * dy) / (s * s);
    }
}

// The % operator keeps the sign of a, so -3 % 10 is -3; this returns 7, which rectangles with a
// negative origin need. m must be positive.
inline int positiveMod(int a, int m)
{
    const int r = a % m;
    return r < 0 ? r + m : r;
}

} // namespace

std::vector<float> popArtElement(int type, int size)
{
    if (size < 1)
        return {};
    const int side = 2 * size + 1;
    std::vector<float> e(size_t(side) * size_t(side));
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            e[size_t(r) * size_t(side) + size_t(c)] = std::min(shapeValue(type, r, c, size), 1.0f);
    return e;
}

void PlaceElements(int offsetX, int offsetY, int pitchX, int pitchY, int size, const float* element, float strength,
                   int width, int height, float* layer, ProgressData* progress)
{
    if (pitchX < 1 || pitchY < 1 || size < 0 || width <= 0 || height <= 0 || !element || !layer)
        return;
    ProgressStage stage(progress);
    // Equals the number of passes of the loop below. With height 100, pitchY 20, size 5 and
    // offsetY 10, top runs -15, 5, 25, 45, 65, 85, and 134 / 20 gives 6.
    const int64_t rows = (int64_t(size) + 2 * int64_t(pitchY) + height - offsetY - 1) / pitchY;
    if (progress)
        progress->setTotal(int(std::clamp<int64_t>(rows, 0, INT32_MAX)));
    const int side = 2 * size + 1;
    const float keep = 1.0f - strength;
    // Starts one pitch before the offset to catch cells cut by the top edge. That is enough for
    // doPopArt, whose offsets are at most half a pitch and whose pitch is at least the size.
    for (int64_t top = int64_t(offsetY) - pitchY - size; top < height; top += pitchY) {
        const int y0 = int(std::max<int64_t>(top, 0));
        const int y1 = int(std::min<int64_t>(top + 2 * size, height - 1));
        // The y0 <= y1 test skips a row of cells that lies wholly above the layer, though it still
        // counts as a progress step.
        for (int64_t left = int64_t(offsetX) - pitchX - size; left < width && y0 <= y1; left += pitchX) {
            const int x0 = int(std::max<int64_t>(left, 0));
            const int x1 = int(std::min<int64_t>(left + 2 * size, width - 1));
            for (int y = y0; y <= y1; ++y) {
                // A cell cut by the top edge starts inside the mask: with top = -3, layer row 0
                // uses mask row 3.
                const float* e = element + size_t(int64_t(y) - top) * size_t(side);
                float* row = layer + size_t(y) * size_t(width);
                // With strength 0.25 a mask value of 0 scales the pixel by 0.25 and a value of 1
                // leaves it alone. Cells overlap when the pitch is below 2 * size + 1, and their
                // factors then multiply.
                for (int x = x0; x <= x1; ++x)
                    row[x] = row[x] * (e[size_t(int64_t(x) - left)] * keep + strength);
            }
        }
        if (rowDone(progress))
            return;
    }
}

void doPopArt(const Pelor::IRect& rect, int elementStep, int elementSize, int elementType, bool staggered,
              float* layer, float strength, ProgressData* progress)
{
    const int width = rect.width();
    const int height = rect.height();
    if (elementSize < 1 || elementStep < 1 || width <= 0 || height <= 0 || !layer)
        return;
    const std::vector<float> element = popArtElement(elementType, elementSize);
    const int pitch = elementStep > elementSize ? elementStep : elementSize;
    ProgressStage stage(progress);
    if (!staggered) {
        // With pitch 10 and rect.left 23 the offset is 5 - 3 = 2, which is image column 25, a cell
        // centre of the whole-image grid at 5, 15, 25.
        PlaceElements(pitch / 2 - positiveMod(rect.left, pitch), pitch / 2 - positiveMod(rect.top, pitch), pitch,
                      pitch, elementSize, element.data(), strength, width, height, layer, progress);
        return;
    }
    const bool square = elementType == 2 || elementType == 4 || elementType == 5;
    int pitchX = pitch;
    // With the factor sqrt(3), a cell of the second grid lies half a pitch across and about 0.87
    // down, so it is one pitch away from its neighbours in the first.
    int pitchY = Pelor::Filter::roundHalfUp(double(pitch) * (square ? 2.0 : 1.7320508));
    if (!square) {
        // Even pitches make the half-pitch shift of the second grid exact. A pitch of 15 becomes
        // 16 across and 26 down.
        pitchX += pitchX % 2;
        pitchY += pitchY % 2;
    }
    if (progress)
        progress->nextStage(0.5);
    PlaceElements(-positiveMod(rect.left, pitchX), -positiveMod(rect.top, pitchY), pitchX, pitchY, elementSize,
                  element.data(), strength, width, height, layer, progress);
    if (cancelled(progress))
        return;
    if (progress)
        progress->nextStage(0.5);
    PlaceElements(pitchX / 2 - positiveMod(rect.left, pitchX), pitchY / 2 - positiveMod(rect.top, pitchY), pitchX,
                  pitchY, elementSize, element.data(), strength, width, height, layer, progress);
}

} // namespace Stencil
