// The colour wheel and the colour spread behind the table editor's polar
// grid, and the reduction of the edited image for the spread.

#include "document/adjustments/PolarView.h"

#include "cmm/planes/QImageConversion.h"
#include "datastorage/resample/PlaneRescale.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using DataStorage::PixelPlane;
using DataStorage::ProgressData;

namespace {

int polarWheelByte(float v)
{
    // A NaN is unequal to itself and ends here as 0, because converting it to int below is
    // undefined.
    if (!(v == v))
        return 0;
    return std::clamp(int(std::round(v)), 0, 255);
}

} // namespace

// Each pixel's offset from the centre pixel (d, d) becomes a hue angle and a saturation, and the
// converter makes the colour from them. The picture is built in a local image and handed over
// after the last row, so a cancel leaves out as it was.
bool renderColorWheel(const PolarColorConverter& converter, int colorSpace, int radius, int margin, QImage& out,
                      ProgressData* progress, float scale)
{
    const int d = radius + margin;
    const int side = 2 * d + 1;
    QImage image(side, side, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(side);
    // The converter is given model numbers counted from 0, the enum counts from 1.
    const int model = colorSpace - 1;
    const float base = colorSpace == PolarView::Lab ? 0.6f : 0.4f;
    const float colourRadius = scale * float(radius);
    for (int i = 0; i < side; ++i) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(i));
        // Image rows run downwards, so y is flipped to make hue angles grow anticlockwise.
        const float y = float(d - i);
        for (int j = 0; j < side; ++j) {
            const float x = float(j - d);
            const float angle = std::atan2(y, x);
            // Pixels beyond the colour radius take the rim colour of their angle, which also fills
            // margin and corners: at a colour radius of 100, a pixel 130 away gives 1.3, capped to
            // 1.
            const float rad = std::min(1.0f, std::sqrt(x * x + y * y) / colourRadius);
            const float lightness = colorSpace == PolarView::HSV ? 0.4f + 0.4f * rad : base;
            float r, g, b;
            converter.fromPolar(model, angle, rad, lightness, r, g, b);
            line[j] = qRgba(polarWheelByte(r), polarWheelByte(g), polarWheelByte(b), 255);
        }
        if (progress) {
            if (progress->isCanceled())
                return false;
            progress->step();
        }
    }
    out = image;
    return true;
}

// Source pixels are converted to hue and saturation, and each adds a soft dot to a coverage buffer
// where the wheel shows that colour; coverage becomes alpha at the end. Radius, margin and scale
// must equal those given to renderColorWheel, or the haze shifts against the wheel. An empty
// source gives a fully transparent image.
bool renderImageWheel(const PolarColorConverter& converter, int colorSpace, int radius, int margin, QImage& out,
                      const QImage& source, float scale, ProgressData* progress)
{
    const int side = 2 * (radius + margin) + 1;
    std::vector<float> buffer(size_t(side) * size_t(side), 0.0f);
    // Pixel x spans x to x + 1 here, so the added 0.5 puts the origin in the middle of the centre
    // pixel.
    const float c = float(radius + margin) + 0.5f;
    const float q = scale * float(radius);
    // The dot radius stays at 2.5 until q reaches 450, then grows with the wheel; q = 600 gives
    // 4.5.
    const float s = std::max(2.5f, float(int(q / 150.0f)) + 0.5f);
    const float s2 = s * s;
    // The loop reads raw QRgb words, so other pixel layouts must be converted first.
    const QImage src = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
        ? source
        : source.convertToFormat(QImage::Format_ARGB32);
    const float w = src.width() + src.height() > 0 ? 4.0f / float(src.width() + src.height()) : 0.0f;
    DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(src.height());
    const int model = colorSpace - 1;
    for (int row = 0; row < src.height(); ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(row));
        for (int col = 0; col < src.width(); ++col) {
            float h, u, l;
            converter.toPolar(model, float(qRed(line[col])), float(qGreen(line[col])), float(qBlue(line[col])), h, u,
                              l);
            const float cx = c + q * u * std::cos(h), cy = c - q * u * std::sin(h);
            if (!(cx == cx) || !(cy == cy))
                continue;
            // Clipping to the buffer keeps writes in bounds for colours that land outside the
            // square.
            const int x0 = std::max(0, int(cx - s)), x1 = std::min(side - 1, int(cx + s));
            const int y0 = std::max(0, int(cy - s)), y1 = std::min(side - 1, int(cy + s));
            for (int y = y0; y <= y1; ++y) {
                const float dy = float(y) + 0.5f - cy;
                float* b = &buffer[size_t(y) * size_t(side)];
                for (int x = x0; x <= x1; ++x) {
                    const float dx = float(x) + 0.5f - cx;
                    const float e2 = dx * dx + dy * dy;
                    if (e2 < s2) {
                        const float k = 1.0f - e2 / s2;
                        // Each hit closes part of the remaining gap to 1, so coverage levels off.
                        // For a 1000 by 1000 source w is 0.002, and 500 hits at a dot's centre
                        // give 1 - 0.998^500, about 0.63 or alpha 161.
                        b[x] += (1.0f - b[x]) * k * k * w;
                    }
                }
            }
        }
        if (progress) {
            if (progress->isCanceled())
                return false;
            progress->step();
        }
    }
    QImage image(side, side, QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = qRgba(255, 255, 255, polarWheelByte(buffer[size_t(y) * size_t(side) + size_t(x)] * 255.0f));
    }
    out = image;
    return true;
}

bool reducePolarSourceImage(const PixelPlane& plane, QImage& out, ProgressData* progress)
{
    // The product is taken in double because it could overflow an int.
    const double pixels = double(plane.width()) * double(plane.height());
    if (pixels <= 0.0)
        return false;
    if (pixels <= 1572864.0)
        return DataStorage::pixelPlaneToQImage(out, nullptr, plane, true) && !out.isNull();
    const double f = std::sqrt(1048576.0 / pixels);
    // A 6000 by 4000 plane gives f of about 0.209 and a size of 1254 by 836. The lower bound of 1
    // keeps the short side of a very thin plane from rounding to 0.
    const ISize size(std::max(1, int(std::round(plane.width() * f))), std::max(1, int(std::round(plane.height() * f))));
    PixelPlane small(plane.pixelFormat(DataStorage::ChannelSet(0xFFFFFFFFu)), size);
    if (!DataStorage::rescalePlaneNearest(&small, small.rect(), &plane, plane.rect(), false, progress))
        return false;
    if (progress && progress->isCanceled())
        return false;
    return DataStorage::pixelPlaneToQImage(out, nullptr, small, true) && !out.isNull();
}

} // namespace Pelor::Document
