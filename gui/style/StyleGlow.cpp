#include "gui/style/StyleGlow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Pelor::Style {

namespace StyleGlowDetail {
namespace {

constexpr int kTextAlpha = 21;

// The glow alpha of a squared distance, as single-precision arithmetic gives it.
int glowAlpha(int squaredDistance, int radius)
{
    const int reach = (radius + 1) * (radius + 1);
    if (squaredDistance >= reach)
        return 0;
    const float ratio = std::sqrt(float(squaredDistance) / float(reach));
    const float u = std::fabs(0.5f - ratio) * 2.0f;
    return int(std::lround((1.0f - u) * (1.0f - u) * 128.0f));
}

} // namespace
} // namespace StyleGlowDetail

QImage textGlowImage(const QImage& text, int radius, const QColor& colour)
{
    using namespace StyleGlowDetail;
    const int width = text.width();
    const int height = text.height();
    QImage glow(width, height, QImage::Format_ARGB32);
    if (glow.isNull())
        return glow;
    const QRgb rgb = colour.rgb() & 0x00ffffffu;
    glow.fill(QColor::fromRgba(rgb));
    if (radius < 0)
        return glow;
    const QImage source = text.convertToFormat(QImage::Format_ARGB32);

    // A pixel lies within the ring only when its nearest text pixel is closer
    // than radius + 1, and such a pixel is also inside the square window of
    // the search; so the exact squared Euclidean distance, limited to that
    // reach, gives the same result as the window search. It is found in two
    // passes: the vertical distance to the nearest text pixel of each column,
    // then per row the least dx² + dy² over the columns within reach.
    const int far = radius + 1; // any vertical distance at or beyond reach
    std::vector<int> vertical(size_t(width) * size_t(height), far);
    for (int x = 0; x < width; ++x) {
        int last = std::numeric_limits<int>::min() / 2;
        for (int y = 0; y < height; ++y) {
            if (qAlpha(reinterpret_cast<const QRgb*>(source.constScanLine(y))[x]) >= kTextAlpha)
                last = y;
            vertical[size_t(y) * width + x] = std::min(far, y - last);
        }
        last = std::numeric_limits<int>::max() / 2;
        for (int y = height - 1; y >= 0; --y) {
            if (qAlpha(reinterpret_cast<const QRgb*>(source.constScanLine(y))[x]) >= kTextAlpha)
                last = y;
            int& d = vertical[size_t(y) * width + x];
            d = std::min(d, std::min(far, last - y));
        }
    }

    const int noText = std::numeric_limits<int>::max();
    for (int y = 0; y < height; ++y) {
        const int* row = &vertical[size_t(y) * width];
        auto* out = reinterpret_cast<QRgb*>(glow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (row[x] == 0) {
                out[x] = 0; // a text pixel
                continue;
            }
            int best = noText;
            const int from = std::max(0, x - radius);
            const int to = std::min(width - 1, x + radius);
            for (int xs = from; xs <= to; ++xs) {
                if (row[xs] >= far)
                    continue;
                const int d = (xs - x) * (xs - x) + row[xs] * row[xs];
                best = std::min(best, d);
            }
            if (best == noText)
                continue;
            out[x] = rgb | (QRgb(glowAlpha(best, radius)) << 24);
        }
    }
    return glow;
}

} // namespace Pelor::Style
