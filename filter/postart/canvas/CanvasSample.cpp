#include "filter/postart/canvas/CanvasSample.h"

#include "filter/postart/canvas/CanvasResample.h"

#include <algorithm>
#include <cmath>

namespace Canvas {

namespace {

// Rounds half away from zero in single precision, saturating to int.
int rnd(float v)
{
    const float r = std::round(v);
    if (!(r == r))
        return 0;
    if (r >= 2147483520.0f)
        return 2147483647;
    if (r <= -2147483648.0f)
        return -2147483647 - 1;
    return int(r);
}

int floorMod(int64_t a, int n)
{
    const int64_t m = a % n;
    return int(m < 0 ? m + n : m);
}

int64_t floorDiv(int64_t a, int n)
{
    return a >= 0 ? a / n : -((-a + n - 1) / n);
}

} // namespace

SampleSize sampleSize(int textureWidth, int textureHeight, int scale, Pelor::ISize image)
{
    SampleSize r;
    r.s = float(scale) / 100.0f;
    r.cw = textureWidth;
    r.ch = textureHeight;
    r.sw = rnd(float(r.cw) * r.s);
    r.sh = rnd(float(r.ch) * r.s);
    if (image.w + 1 < r.sw) {
        r.cw = std::min(textureWidth, rnd(float(image.w) / r.s) + 1);
        r.sw = rnd(float(r.cw) * r.s);
    }
    if (image.h + 1 < r.sh) {
        r.ch = std::min(textureHeight, rnd(float(image.h) / r.s) + 1);
        r.sh = rnd(float(r.ch) * r.s);
    }
    if (!r.rescaled()) {
        r.sw = r.cw;
        r.sh = r.ch;
    }
    return r;
}

void greySample(const QImage& texture, const SampleSize& size, std::vector<uint8_t>& out)
{
    out.assign(size_t(std::max(0, size.cw)) * size_t(std::max(0, size.ch)), 255);
    if (size.cw < 1 || size.ch < 1)
        return;
    // Only the centred part is converted.
    const QImage part = texture
                            .copy((texture.width() - size.cw) / 2, (texture.height() - size.ch) / 2, size.cw,
                                  size.ch)
                            .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size.ch && y < part.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(part.constScanLine(y));
        uint8_t* dst = out.data() + size_t(y) * size_t(size.cw);
        for (int x = 0; x < size.cw && x < part.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            int g = (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) >> 5;
            if (a < 255)
                g = (g * a + (255 - a) * 255) / 255;
            dst[x] = uint8_t(g);
        }
    }
}

void scaleSample(const std::vector<uint8_t>& grey, const SampleSize& size, std::vector<uint8_t>& out,
                 Pelor::DataStorage::ProgressData* progress)
{
    if (!size.rescaled()) {
        out = grey;
        return;
    }
    out.assign(size_t(std::max(0, size.sw)) * size_t(std::max(0, size.sh)), 0);
    Pelor::DataStorage::rescaleBSpline(out.data(), size.sw, size.sh, grey.data(), size.cw, size.ch, progress, false);
}

SynthesisSettings synthesisSettings(int sw, int sh)
{
    SynthesisSettings r;
    const int m = std::min(sw, sh);
    r.patch = std::max(std::min(m, 64), m / 4);
    r.overlap = (r.patch + 2) >> 2;
    const float l = (std::log(float(std::max(1, r.patch))) - 3.0f) / 0.6931472f;
    r.levels = std::max(int(l), 1) + 1;
    r.usable = m >= 1 && (r.patch >> r.levels) >= 1;
    return r;
}

int effectiveMode(int mode, const QString& textureUrl, int sw, int sh)
{
    if (textureUrl.endsWith(QLatin1String("NotFound.png"), Qt::CaseSensitive))
        return 0;
    mode = std::clamp(mode, 0, 2);
    if (mode == 2 && !synthesisSettings(sw, sh).usable)
        return 0;
    return mode;
}

void tileHeights(const uint8_t* sample, int sw, int sh, int mode, const Pelor::IRect& area, uint8_t* out, int stride)
{
    const int w = area.right - area.left;
    for (int py = 0; py < area.bottom - area.top; ++py) {
        const int64_t Y = int64_t(area.top) + py;
        int r = floorMod(Y, sh);
        if (mode == 1 && (floorDiv(Y, sh) & 1))
            r = sh - 1 - r;
        const uint8_t* row = sample + size_t(r) * size_t(sw);
        uint8_t* dst = out + size_t(py) * size_t(stride);
        for (int px = 0; px < w; ++px) {
            const int64_t X = int64_t(area.left) + px;
            int c = floorMod(X, sw);
            if (mode == 1 && (floorDiv(X, sw) & 1))
                c = sw - 1 - c;
            dst[px] = row[c];
        }
    }
}

} // namespace Canvas
