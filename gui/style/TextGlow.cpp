// The glow is computed in two passes: each row's horizontal distance to the
// nearest text pixel (capped at the radius), then for each pixel the least
// dy² + dx² over the rows within the radius. This is the exact least squared
// distance over the square window, at O(radius) work per pixel instead of
// O(radius²).

#include "gui/style/TextGlow.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Pelor::Style {

QImage textGlowImage(const QImage& text, int radius, const QColor& colour)
{
    const int width = text.width();
    const int height = text.height();
    QImage glow(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32);
    if (glow.isNull())
        return glow;
    glow.fill(0);
    radius = std::max(radius, 0);
    const QImage source = text.convertToFormat(QImage::Format_ARGB32);

    // Horizontal distance to the nearest text pixel of the same row, or
    // `far` when none lies within the radius.
    const int far = std::numeric_limits<int>::max() / 4;
    std::vector<int> rowDistance(size_t(width) * size_t(height), far);
    std::vector<unsigned char> isText(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        unsigned char* flags = isText.data() + size_t(y) * size_t(width);
        int* dist = rowDistance.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            flags[x] = qAlpha(line[x]) > 20 ? 1 : 0;
        int last = -far;
        for (int x = 0; x < width; ++x) {
            if (flags[x])
                last = x;
            dist[x] = x - last;
        }
        last = far;
        for (int x = width - 1; x >= 0; --x) {
            if (flags[x])
                last = x;
            dist[x] = std::min(dist[x], last - x);
            if (dist[x] > radius)
                dist[x] = far;
        }
    }

    const QRgb rgb = colour.rgb() & 0x00ffffff;
    const float outer = float(radius + 1) * float(radius + 1);
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(glow.scanLine(y));
        const unsigned char* flags = isText.data() + size_t(y) * size_t(width);
        const int y0 = std::max(0, y - radius);
        const int y1 = std::min(height - 1, y + radius);
        for (int x = 0; x < width; ++x) {
            if (flags[x])
                continue;
            long long best = std::numeric_limits<long long>::max();
            for (int yy = y0; yy <= y1; ++yy) {
                const int dx = rowDistance[size_t(yy) * size_t(width) + size_t(x)];
                if (dx == far)
                    continue;
                const long long dy = yy - y;
                best = std::min(best, dy * dy + (long long)dx * dx);
            }
            if (best <= 0 || float(best) >= outer)
                continue;
            const float u = std::fabs(0.5f - std::sqrt(float(best) / outer)) * 2.0f;
            const int alpha = int(std::lround((1.0f - u) * (1.0f - u) * 128.0f));
            out[x] = (QRgb(std::clamp(alpha, 0, 255)) << 24) | rgb;
        }
    }
    return glow;
}

} // namespace Pelor::Style
