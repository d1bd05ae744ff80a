/*
 * Builds the glow in three steps: the text image becomes a mask, each pixel gets its squared
 * distance to the nearest text, and paint turns the distances into alpha values of one colour. The
 * two image functions differ only in the distance step, and both must deliver the same numbers to
 * paint. Distances stay whole squared numbers until textGlowAlpha takes the root, so the chosen
 * precision matters only there.
 */
#include "gui/style/TextGlow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace Pelor::Style {

namespace TextGlowDetail {
namespace {

constexpr int kTextAlpha = 21;      // alpha from which a pixel is text
// Must not be less than (radius + 1)², so that paint gives such pixels alpha 0; this holds up to a
// radius of 999.
constexpr int kNoText = 1000000;    // squared distance when no text is in reach

// The text mask of the image: one byte per pixel, 1 for text.
std::vector<unsigned char> textMask(const QImage& source)
{
    // In ARGB32 each pixel is one QRgb with alpha that is not premultiplied, so the lines can be
    // read directly whatever the source format was.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    std::vector<unsigned char> mask(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            mask[size_t(y) * size_t(w) + size_t(x)] = qAlpha(line[x]) >= kTextAlpha ? 1 : 0;
    }
    return mask;
}

// The alpha of every squared distance below (radius + 1)².
std::vector<int> alphaTable(int radius, GlowPrecision precision)
{
    // Radius 3 gives 16 entries, for e = 0 to 15. Entry 0 keeps the value 0, which leaves the text
    // pixels clear.
    const int limit = (radius + 1) * (radius + 1);
    std::vector<int> table(size_t(limit), 0);
    for (int e = 1; e < limit; ++e)
        table[size_t(e)] = textGlowAlpha(e, radius, precision);
    return table;
}

QImage paint(const std::vector<int>& distances, int w, int h, int radius, const QColor& color,
             GlowPrecision precision)
{
    QImage glow(w, h, QImage::Format_ARGB32);
    glow.fill(Qt::transparent);
    const std::vector<int> table = alphaTable(radius, precision);
    const int limit = int(table.size());
    // The colour's own alpha is dropped; the glow alpha takes its place.
    const QRgb rgb = color.rgb();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(glow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int e = distances[size_t(y) * size_t(w) + size_t(x)];
            // The corners of the search square can lie beyond the table: at radius 3 a corner has
            // e = 9 + 9 = 18, past the last index 15, and gets alpha 0.
            const int alpha = (e > 0 && e < limit) ? table[size_t(e)] : 0;
            line[x] = qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha);
        }
    }
    return glow;
}

} // namespace
} // namespace TextGlowDetail

// At radius 3 the limit is 16. For e = 4 the root is 0.5, u is 0 and the alpha is 128; for e = 1
// and e = 9 the roots are 0.25 and 0.75, u is 0.5 and the alpha is 32.
int textGlowAlpha(int squaredDistance, int radius, GlowPrecision precision)
{
    const int limit = (radius + 1) * (radius + 1);
    if (squaredDistance <= 0 || squaredDistance >= limit)
        return 0;
    // The constants in this branch are float as well, as a single double among them would lift the
    // calculation to double precision.
    if (precision == GlowPrecision::Single) {
        const float u = std::fabs(0.5f - std::sqrt(float(squaredDistance) / float(limit))) * 2.0f;
        return int(std::lround((1.0f - u) * (1.0f - u) * 128.0f));
    }
    const double u = std::fabs(0.5 - std::sqrt(double(squaredDistance) / double(limit))) * 2.0;
    return int(std::lround((1.0 - u) * (1.0 - u) * 128.0));
}

QImage textGlowImage(const QImage& text, int radius, const QColor& color, GlowPrecision precision)
{
    using namespace TextGlowDetail;
    const int w = text.width();
    const int h = text.height();
    if (w <= 0 || h <= 0)
        return QImage();
    // A negative radius counts as 0, for which no distance has an alpha above 0, so the image is
    // fully transparent.
    radius = std::max(radius, 0);
    const std::vector<unsigned char> mask = textMask(text);

    // Row pass: the squared horizontal distance to the nearest text pixel of
    // the same row within the radius, or "none".
    constexpr int kNone = INT_MAX / 4;
    std::vector<int> rows(size_t(w) * size_t(h), kNone);
    for (int y = 0; y < h; ++y) {
        const unsigned char* m = &mask[size_t(y) * size_t(w)];
        int* out = &rows[size_t(y) * size_t(w)];
        // Half of INT_MIN is far enough away to fail the radius test, yet x - last does not
        // overflow as it would with INT_MIN itself.
        int last = INT_MIN / 2; // position of the last text pixel seen from the left
        for (int x = 0; x < w; ++x) {
            if (m[x])
                last = x;
            const int d = x - last;
            if (d <= radius)
                out[x] = d * d;
        }
        // The second sweep covers text to the right and keeps the smaller value. With text only at
        // x = 2 in a row of six and radius 2, the first sweep writes 0, 1, 4 at x = 2 to 4, the
        // second adds 4, 1 at x = 0 and 1, and x = 5 stays kNone.
        last = INT_MAX / 2;
        for (int x = w - 1; x >= 0; --x) {
            if (m[x])
                last = x;
            const int d = last - x;
            if (d <= radius)
                out[x] = std::min(out[x], d * d);
        }
    }

    // Column pass: the square window is the product of the two intervals, so
    // its least dx² + dy² is the least dy² + (row distance) over the column.
    std::vector<int> distances(size_t(w) * size_t(h), kNoText);
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - radius);
        const int y1 = std::min(h - 1, y + radius);
        // The results go to a separate buffer because the row distances are read again for the
        // neighbouring output rows.
        int* out = &distances[size_t(y) * size_t(w)];
        for (int yy = y0; yy <= y1; ++yy) {
            // For text only at (0, 0), the pixel at (1, 2) reads 1 from row 0 and adds dy² = 4,
            // which gives e = 5.
            const int dy2 = (yy - y) * (yy - y);
            const int* in = &rows[size_t(yy) * size_t(w)];
            for (int x = 0; x < w; ++x) {
                if (in[x] != kNone)
                    out[x] = std::min(out[x], dy2 + in[x]);
            }
        }
    }
    return paint(distances, w, h, radius, color, precision);
}

QImage textGlowImageBySearch(const QImage& text, int radius, const QColor& color, GlowPrecision precision)
{
    using namespace TextGlowDetail;
    const int w = text.width();
    const int h = text.height();
    if (w <= 0 || h <= 0)
        return QImage();
    radius = std::max(radius, 0);
    const std::vector<unsigned char> mask = textMask(text);
    std::vector<int> distances(size_t(w) * size_t(h), kNoText);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int best = kNoText;
            // The window is clipped to the image and includes the pixel itself, so a text pixel
            // finds distance 0 and gets no glow.
            for (int yy = std::max(0, y - radius); yy <= std::min(h - 1, y + radius); ++yy)
                for (int xx = std::max(0, x - radius); xx <= std::min(w - 1, x + radius); ++xx)
                    if (mask[size_t(yy) * size_t(w) + size_t(xx)])
                        best = std::min(best, (xx - x) * (xx - x) + (yy - y) * (yy - y));
            distances[size_t(y) * size_t(w) + size_t(x)] = best;
        }
    }
    return paint(distances, w, h, radius, color, precision);
}

} // namespace Pelor::Style
