#pragma once

// Fixtures of the frame tests: a moulding texture and a pattern object drawn
// with integer arithmetic (so they come out the same everywhere), and each
// frame kind laid onto a crop of a sample photo the way the frame step lays
// it (planes composited by alpha, masks painted through with the colour's
// opacity or erased).

#include "filter/frames/ClassicFrame.h"
#include "filter/frames/FrameCompositing.h"
#include "filter/frames/FrameOptions.h"
#include "filter/frames/PatternFrame.h"
#include "filter/frames/StrokesFrame.h"
#include "filter/frames/VignetteFrame.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"

#include "tests/filter/styles/outline/StyleTestSupport.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace Pelor::Test {

// The plane's pixels as interleaved 8-bit Blue, Green, Red, Alpha.
inline std::vector<uint8_t> bgraOf(const DataStorage::PixelPlane& p)
{
    std::vector<uint8_t> out(size_t(p.width()) * size_t(p.height()) * 4);
    DataStorage::getData(p, p.rect(), out.data(), unsigned(p.width() * 4), DataStorage::PixelFormat::BGRA8());
    return out;
}

// The colours met walking the middle line of a band of depth 2m clockwise
// from the top-left corner, each run of one colour noted once (transparent
// pixels skipped).
inline std::vector<QRgb> clockwiseColours(const DataStorage::PixelPlane& frame, int m)
{
    const int W = frame.width(), H = frame.height();
    const std::vector<uint8_t> px = bgraOf(frame);
    std::vector<QRgb> seen;
    auto visit = [&](int x, int y) {
        const uint8_t* p = &px[4 * (size_t(y) * size_t(W) + size_t(x))];
        if (p[3] == 0)
            return;
        const QRgb c = qRgb(p[2], p[1], p[0]);
        if (seen.empty() || seen.back() != c)
            seen.push_back(c);
    };
    for (int x = m; x < W - m; ++x)
        visit(x, m);
    for (int y = m; y < H - m; ++y)
        visit(W - 1 - m, y);
    for (int x = W - 1 - m; x >= m; --x)
        visit(x, H - 1 - m);
    for (int y = H - 1 - m; y >= m; --y)
        visit(m, y);
    return seen;
}

// A picture of one colour.
inline QImage solidImage(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

// A gilded moulding, 256 x 64: a dark outer lip, a bright rounded ridge, a
// darker cove and a dark inner lip, with a grain that repeats every 37 columns.
inline QImage mouldingTexture()
{
    QImage t(256, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            int v = y < 5 ? 70 : y < 24 ? 140 + 4 * (y - 5) : y < 44 ? 215 - 5 * (y - 24) : y < 58 ? 110 : 50;
            v += (x * 7 % 37) / 3 - 6 + x / 32;
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            t.setPixel(x, y, qRgb(v, v * 3 / 4, v / 3));
        }
    return t;
}

// A leaf-like object, 24 x 32, transparent around an ellipse, with a light
// spot near its top so that turns can be seen.
inline QImage patternObject()
{
    QImage t(24, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 24; ++x) {
            const int dx = 2 * x - 23, dy = 2 * y - 31;
            const bool inside = dx * dx * 31 * 31 + dy * dy * 23 * 23 <= 23 * 23 * 31 * 31;
            const bool spot = (2 * x - 23) * (2 * x - 23) + (2 * y - 10) * (2 * y - 10) <= 36;
            t.setPixel(x, y, !inside ? 0 : spot ? qRgba(250, 230, 90, 255) : qRgba(40, 120 + y * 3, 50, 230));
        }
    return t;
}

// A crop of a sample photo as a plane with Red, Green, Blue and Alpha.
inline DataStorage::PixelPlane photoPlane(const char* name, int left, int top, int width, int height)
{
    const std::vector<uint8_t> rgba = photoCrop(name, left, top, width, height);
    DataStorage::PixelPlane plane(DataStorage::rgba8Format, ISize(width, height));
    if (!rgba.empty())
        DataStorage::setData(plane, plane.rect(), rgba.data(), unsigned(width * 4), DataStorage::rgba8Format);
    return plane;
}

inline std::vector<uint8_t> rgbaOf(const DataStorage::PixelPlane& plane)
{
    std::vector<uint8_t> out(size_t(plane.width()) * size_t(plane.height()) * 4);
    DataStorage::getData(plane, plane.rect(), out.data(), unsigned(plane.width() * 4), DataStorage::rgba8Format);
    return out;
}

// The picture with the frame of the options laid on; false when the engine
// or the compositing fails.
inline bool framePicture(const FrameOptions& o, DataStorage::PixelPlane& picture)
{
    using namespace DataStorage;
    const ISize size = picture.size();
    switch (o.type) {
    case Classic: {
        PixelPlane frame;
        return makeClassicFrame(o.classic, mouldingTexture(), size, frame, nullptr) &&
               compositeFramePlane(frame, picture, frame.rect(), IPoint());
    }
    case Objects: {
        PixelPlane frame;
        return makePatternFrameFromObjects(o.pattern, {patternObject()}, false, size, frame, nullptr) &&
               compositeFramePlane(frame, picture, frame.rect(), IPoint());
    }
    case Strokes: {
        DataChannel mask;
        if (!makeStrokesFrame(o.strokes, size, mask, nullptr))
            return false;
        if (o.strokes.transparent) {
            eraseThroughMask(picture, mask, mask.rect(), IPoint(), float(o.strokes.opacity) / 100.0f);
            return true;
        }
        QColor colour = o.strokes.color;
        colour.setAlphaF(o.strokes.opacity / 100.0);
        return paintThroughMask(picture, mask, colour, mask.rect(), IPoint());
    }
    case Vignette: {
        DataChannel mask;
        if (!makeVignetteFrame(o.vignette, size, mask, nullptr))
            return false;
        QColor colour = o.vignette.color;
        colour.setAlphaF(o.vignette.amount / 100.0);
        return paintThroughMask(picture, mask, colour, mask.rect(), IPoint());
    }
    default:
        return false;
    }
}

} // namespace Pelor::Test
