// The classic texture frame. The texture is prepared once (copy with
// brightness and flip, row levelling, scaling to the band depth) and then
// only indexed: each of the four channels is built in one byte buffer of the
// whole picture and written into the plane in four rectangles (top, bottom,
// left, right), so the inside of the frame is never touched.
//
// Edge rules: the band depth is limited to half the shorter side, so no side
// reaches past the opposite edge; a texel whose neighbourhood has no
// brightness is left as it is by the levelling (no division by zero); every
// float result goes back to a byte rounded half away from zero and clamped.

#include "filter/frames/ClassicFrame.h"

#include "filter/frames/FrameOptions.h"
#include "filter/frames/FrameReset.h"
#include "filter/postart/PostArtLog.h"

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/resample/RescaleBSpline.h"
#include "datastorage/resample/RescaleSumming.h"

#include <QCoreApplication>
#include <QImage>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

constexpr int kIds[4] = {ChannelId::Blue, ChannelId::Green, ChannelId::Red, ChannelId::Alpha};

template <class T>
std::unique_ptr<T[]> allocate(size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// Step 6, one colour value: brightened along a square-root curve, darkened
// along its mirror image.
uint8_t brightened(uint8_t value, int brightness)
{
    const float c = float(std::abs(brightness)) / 100.0f;
    const float v = float(value);
    float r;
    if (brightness > 0)
        r = (1.0f - c) * v + c * 255.0f * std::sqrt(v / 255.0f);
    else
        r = (1.0f - c) * v + c * 255.0f * (1.0f - std::sqrt(1.0f - v / 255.0f));
    return scaledFloatToByte(r);
}

// Step 7, one texture row of BGRA pixels: evens out slow brightness changes
// of a calm row, keeping each pixel's chroma.
void levelRow(uint8_t* row, int width, float* luma, float* local)
{
    float roughness = 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < width; ++i) {
        const uint8_t* p = row + 4 * i;
        luma[i] = 0.299f * float(p[2]) + 0.587f * float(p[1]) + 0.114f * float(p[0]);
        sum += luma[i];
    }
    for (int i = 0; i + 1 < width; ++i)
        roughness += std::fabs(luma[i] - luma[i + 1]);
    if (roughness / float(width) > 7.0f)
        return;
    const float mean = sum / float(width);
    for (int i = 0; i < width; ++i) {
        float s = 0.0f;
        for (int k = i - 5; k <= i + 5; ++k)
            s += luma[std::clamp(k, 0, width - 1)];
        local[i] = s / 11.0f;
    }
    for (int i = 0; i < width; ++i) {
        if (!(local[i] > 0.0f))
            continue; // a black neighbourhood has no brightness to even out
        const float w = mean / local[i];
        if (w == 1.0f)
            continue;
        uint8_t* p = row + 4 * i;
        const float R = float(p[2]), G = float(p[1]), B = float(p[0]);
        const float cb = -0.16874f * R - 0.33126f * G + 0.5f * B;
        const float cr = 0.5f * R - 0.41869f * G - 0.08131f * B;
        const float y = w * luma[i];
        p[0] = scaledFloatToByte(y + 1.772f * cb);
        p[1] = scaledFloatToByte(y - 0.34414f * cb - 0.71414f * cr);
        p[2] = scaledFloatToByte(y + 1.402f * cr);
    }
}

// Step 8: the texture copy scaled to the strip size, colours weighted by
// alpha. Area averaging for reductions on both axes; otherwise the cubic
// rescale over alpha-premultiplied floats.
void scaleTexture(const uint8_t* src, int tw, int th, uint8_t* dst, int newW, int newH)
{
    if (tw == newW && th == newH) {
        std::memcpy(dst, src, size_t(tw) * size_t(th) * 4);
        return;
    }
    if (newW < tw && newH < th) {
        PixelPlane from(PixelFormat::BGRA8(), ISize(tw, th));
        setData(from, from.rect(), src, unsigned(tw * 4), PixelFormat::BGRA8());
        PixelPlane to(PixelFormat::BGRA8(), ISize(newW, newH));
        rescaleSumming<unsigned char>(from, to, nullptr, false);
        getData(to, to.rect(), dst, unsigned(newW * 4), PixelFormat::BGRA8());
        return;
    }
    const PixelFormat floats({ChannelId::Blue, ChannelId::Green, ChannelId::Red, ChannelId::Alpha},
                             ElementType::Float);
    std::vector<float> buffer(size_t(tw) * size_t(th) * 4);
    for (size_t i = 0; i < size_t(tw) * size_t(th); ++i) {
        const float a = float(src[4 * i + 3]) / 255.0f;
        for (int k = 0; k < 3; ++k)
            buffer[4 * i + size_t(k)] = float(src[4 * i + size_t(k)]) / 255.0f * a;
        buffer[4 * i + 3] = a;
    }
    PixelPlane from(floats, ISize(tw, th));
    setData(from, from.rect(), buffer.data(), unsigned(tw * 16), floats);
    PixelPlane to(floats, ISize(newW, newH));
    // Unclamped, so that colour and alpha keep one ratio through any overshoot.
    rescaleBSpline<float>(&from, &to, nullptr, false);
    buffer.assign(size_t(newW) * size_t(newH) * 4, 0.0f);
    getData(to, to.rect(), buffer.data(), unsigned(newW * 16), floats);
    for (size_t i = 0; i < size_t(newW) * size_t(newH); ++i) {
        const float a = buffer[4 * i + 3];
        for (int k = 0; k < 3; ++k)
            dst[4 * i + size_t(k)] = a > 1e-6f ? scaledFloatToByte(buffer[4 * i + size_t(k)] / a * 255.0f) : 0;
        dst[4 * i + 3] = scaledFloatToByte(a * 255.0f);
    }
}

enum Side { Top = 0, Bottom = 1, Left = 2, Right = 3 };

// Step 9, the 3-D relief: the brightness change of each depth on each side,
// from the bevel's surface normal lit by the light.
void reliefTable(const ClassicFrameOptions& o, int n, std::vector<float>& delta)
{
    delta.assign(size_t(4) * size_t(n), 0.0f);
    if (!o.use3D || o.contrast <= 0)
        return;
    const QPointF light = o.lightPointFromAngles();
    const float lx = float(light.x()), ly = float(light.y());
    const float lz = std::sqrt(std::max(0.0f, 1.0f - lx * lx - ly * ly));
    const int bevel = int(std::round(float(o.bevelWidth) / 100.0f * float((n + 1) / 2)));
    if (bevel < 2)
        return;
    const float a = float(std::abs(o.convexity)) / 50.0f;
    const bool convex = o.convexity > 0;
    auto profile = [convex](float u) { return convex ? 1.0f - (1.0f - u) * (1.0f - u) : u * u; };
    for (int d = 0; d < n; ++d) {
        const int c = std::min(d, n - 1 - d);
        if (c >= bevel)
            continue;
        const float b = float(bevel);
        const float slope = b * (profile(float(c + 1) / b) - profile(float(c) / b));
        const float nz = std::min(1.0f, (1.0f - a) * 0.70710677f + a / std::sqrt(1.0f + slope * slope));
        const float nh = std::sqrt(std::max(0.0f, 1.0f - nz * nz));
        const float sign = d <= bevel ? 1.0f : -1.0f; // outer bevel rises, inner one falls
        const float intensity[4] = {nz * lz - sign * nh * ly, nz * lz + sign * nh * ly, nz * lz - sign * nh * lx,
                                    nz * lz + sign * nh * lx};
        for (int side = 0; side < 4; ++side) {
            float dl = (intensity[side] - lz) * float(o.contrast) / 100.0f;
            if (intensity[side] < lz)
                dl *= 0.5f;
            delta[size_t(side) * size_t(n) + size_t(d)] = dl;
        }
    }
}

} // namespace

namespace {

// The strip a texture makes may always have this many pixels, whatever the
// picture's size.
constexpr int64_t kMaxStripFloorPixels = int64_t(16) << 20;

} // namespace

int classicBandDepth(const ClassicFrameOptions& options, ISize size)
{
    const int shorter = std::max(0, std::min(size.w, size.h));
    const int width = std::clamp(options.width, 0, 100);
    const int n = int(std::round(float(shorter) * 0.25f * float(width) / 100.0f));
    return std::clamp(n, 0, shorter / 2);
}

bool makeClassicFrame(const ClassicFrameOptions& options, const QImage& texture, ISize size, PixelPlane& plane,
                      ProgressData* progress, QString* failure)
{
    if (size.isEmpty())
        return false;
    const int W = size.w, H = size.h;
    resetFramePlane(plane, size);
    if (texture.isNull() || texture.width() <= 0 || texture.height() <= 0)
        return false;
    const int tw = texture.width(), th = texture.height();

    // Band depth, at most half the shorter side, and the strip size.
    const int n = classicBandDepth(options, size);
    const float scale = float(n) / float(th);
    const int newH = int(std::round(float(th) * scale));
    // A texture much taller than wide (a moulding's profile one pixel wide)
    // still gives a strip of one column that repeats along the sides: a
    // band of some depth is never left empty.
    const int newW = n > 0 ? std::max(1, int(std::round(float(tw) * scale))) : 0;
    if (n == 0 || newW <= 0 || newH <= 0) {
        const uint8_t zero = 0;
        plane.channelForWrite(ChannelId::Alpha)->fillRect(plane.rect(), &zero);
        return true;
    }

    // The strip keeps the texture's proportions at the band depth: a long
    // thin texture would make it many times the picture (a 65500 x 1 texture
    // on a small picture: gigabytes), though only max(W, H) columns are read.
    const int64_t stripPixels = int64_t(newW) * int64_t(newH);
    if (stripPixels > std::max<int64_t>(kMaxStripFloorPixels, 4 * int64_t(W) * int64_t(H))) {
        qCWarning(postArtLogCategory, "classic frame: a texture of %d x %d pixels makes a strip of %lld pixels for "
                  "a picture of %d x %d: refused", tw, th, static_cast<long long>(stripPixels), W, H);
        if (failure)
            *failure = QCoreApplication::translate("PostArt", "the frame's texture is too long for its height: "
                                                              "scaled to the band it makes a strip of %1 pixels, "
                                                              "more than the frame of a %2 x %3 picture takes")
                           .arg(static_cast<qlonglong>(stripPixels))
                           .arg(W)
                           .arg(H);
        return false;
    }

    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(4 * n + (options.averageBrightness ? 2 * th : th) + 2 * newH);

    auto band = allocate<uint8_t>(size_t(W) * size_t(H));
    auto strip = allocate<uint8_t>(size_t(newW) * size_t(newH) * 4);
    auto copy = allocate<uint8_t>(size_t(tw) * size_t(th) * 4);
    if (!band || !strip || !copy) {
        if (failure)
            *failure = QCoreApplication::translate("PostArt", "not enough memory for the frame");
        return false;
    }

    // Texture copy with brightness and vertical flip.
    const QImage argb = texture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < th; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uint8_t* out = copy.get() + size_t(options.flipVertical ? th - 1 - y : y) * size_t(tw) * 4;
        for (int x = 0; x < tw; ++x) {
            const QRgb p = in[x];
            uint8_t b = uint8_t(qBlue(p)), g = uint8_t(qGreen(p)), r = uint8_t(qRed(p));
            if (options.brightness != 0) {
                b = brightened(b, options.brightness);
                g = brightened(g, options.brightness);
                r = brightened(r, options.brightness);
            }
            out[4 * x] = b;
            out[4 * x + 1] = g;
            out[4 * x + 2] = r;
            out[4 * x + 3] = uint8_t(qAlpha(p));
        }
        if (progress) {
            if (progress->isCanceled())
                return false;
            progress->step();
        }
    }

    if (options.averageBrightness) {
        auto luma = allocate<float>(size_t(tw));
        auto local = allocate<float>(size_t(tw));
        if (!luma || !local)
            return false;
        for (int y = 0; y < th; ++y) {
            levelRow(copy.get() + size_t(y) * size_t(tw) * 4, tw, luma.get(), local.get());
            if (progress) {
                if (progress->isCanceled())
                    return false;
                progress->step();
            }
        }
    }

    scaleTexture(copy.get(), tw, th, strip.get(), newW, newH);
    copy.reset();
    if (progress) {
        progress->stepBy(2 * newH);
        if (progress->isCanceled())
            return false;
    }

    std::vector<float> delta;
    reliefTable(options, n, delta);
    auto column = [&](int t) {
        const int k = t % newW;
        return options.mirror && (t / newW) % 2 == 1 ? newW - 1 - k : k;
    };
    uint8_t* const buf = band.get();
    const size_t stride = size_t(W);
    for (int pass = 0; pass < 4; ++pass) {
        const bool relief = pass < 3 && options.use3D && options.contrast > 0;
        auto shade = [&](uint8_t t, Side side, int depth) -> uint8_t {
            if (!relief)
                return t;
            return scaledFloatToByte(float(t) + 255.0f * delta[size_t(side) * size_t(n) + size_t(depth)]);
        };
        std::memset(buf, 0, stride * size_t(H));
        // Top and bottom: the bottom is the top turned by 180 degrees.
        for (int j = 0; j < n && j < W - j; ++j) {
            const uint8_t* texRow = strip.get() + size_t(j % newH) * size_t(newW) * 4 + size_t(pass);
            uint8_t* top = buf + size_t(j) * stride;
            uint8_t* bottom = buf + size_t(H - 1 - j) * stride;
            for (int x = j; x <= W - 1 - j; ++x) {
                const uint8_t t = texRow[size_t(column(x)) * 4];
                top[x] = shade(t, Top, j);
                bottom[W - 1 - x] = shade(t, Bottom, j);
            }
        }
        // Right and left: the left runs upwards.
        for (int k = 0; k < n && k + 1 < H - 1 - k; ++k) {
            const uint8_t* texRow = strip.get() + size_t(k % newH) * size_t(newW) * 4 + size_t(pass);
            for (int y = k + 1; y <= H - 2 - k; ++y) {
                const uint8_t t = texRow[size_t(column(y)) * 4];
                buf[size_t(y) * stride + size_t(W - 1 - k)] = shade(t, Right, k);
                buf[size_t(H - 1 - y) * stride + size_t(k)] = shade(t, Left, k);
            }
        }
        DataChannel* channel = plane.channelForWrite(kIds[pass]);
        const IRect rects[4] = {IRect(0, 0, W, n), IRect(0, H - n, W, H), IRect(0, n, n, H - n),
                                IRect(W - n, n, W, H - n)};
        for (const IRect& r : rects)
            if (!r.isEmpty())
                setData(*channel, r, buf + size_t(r.top) * stride + size_t(r.left), unsigned(W));
        if (progress) {
            progress->stepBy(n);
            if (progress->isCanceled())
                return false;
        }
    }
    return true;
}
