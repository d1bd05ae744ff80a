/*
 * Renders planes and single channels into small QImages, resamples images, and recolours 32-bit
 * images from the sRGB profile. Both thumbnail functions follow one path: render the source as it
 * is when it fits, otherwise render it, or a nearest-neighbour reduction of it, and pass the
 * result through scaledToMaxSide to resampled. A plane with one channel is handed to the channel
 * form, which draws through the ramp of channelToQImage; other planes go through
 * pixelPlaneToQImage. No state is kept between calls.
 */
#include "cmm/planes/Thumbnail.h"

#include "cmm/manager/ManagerProfile.h"
#include "cmm/planes/QImageConversion.h"
#include "cmm/processing/CMMProcessing.h"
#include "cmm/profile/Profile.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/resample/RescaleNearest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Pelor::DataStorage {

namespace {

// Ids 1..30.

int roundHalfAway(double v)
{
    return int(std::lround(v));
}

// The ramp index of one element.
template <class T>
int rampIndex(T v)
{
    if constexpr (std::is_same_v<T, uint8_t>) {
        return v;
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        // 65535 / 257 is exactly 255, so full value reaches the last ramp entry; the division
        // rounds down, so 256 still gives 0.
        return v / 257;
    } else {
        const double t = std::round(double(v) * 255.0);
        // Negated so that NaN, which fails every comparison, returns here and never reaches the
        // cast to int.
        if (!(t > 0))
            return 0;
        return t >= 255 ? 255 : int(t);
    }
}

// T must be the channel's element type, because the tile data is cast to it unchecked. The image
// must already have the channel's size and the format that rgb32 announces. Going tile by tile
// switches the reader once per tile instead of once per row crossing.
template <class T>
void rampRows(QImage& image, const DataChannel& channel, bool rgb32, const QRgb* ramp)
{
    DataChannel::TileReadOnly reader(&channel);
    for (int ty = 0; ty < channel.sizeInTiles().h; ++ty) {
        for (int tx = 0; tx < channel.sizeInTiles().w; ++tx) {
            reader.switchTo(channel.tileNumber(tx, ty));
            const auto* tile = static_cast<const T*>(reader.data());
            const IRect part = channel.tileRect(channel.tileNumber(tx, ty));
            for (int y = part.top; y < part.bottom; ++y) {
                // Tiles hold 64 x 64 elements with full rows even at the plane's edge, so image
                // row 130 is tile row 130 & 63 = 2 and starts at element 128.
                const T* in = tile + (y & 63) * 64;
                if (rgb32) {
                    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                    for (int x = part.left; x < part.right; ++x)
                        row[x] = ramp[rampIndex(in[x & 63])];
                } else {
                    // An indexed image stores the ramp index itself; the colours come from the
                    // table the caller has set.
                    uchar* row = image.scanLine(y);
                    for (int x = part.left; x < part.right; ++x)
                        row[x] = uchar(rampIndex(in[x & 63]));
                }
            }
        }
    }
}

// The average of two pixels byte by byte, rounding down.
inline uint32_t average(uint32_t a, uint32_t b)
{
    // The shared bits plus half of the differing ones. The mask drops the bit each byte shifts
    // into its lower neighbour, so all four bytes are averaged in one step: 5 and 8 give (13 >> 1)
    // + 0 = 6.
    return (((a ^ b) >> 1) & 0x7F7F7F7Fu) + (a & b);
}

} // namespace

ISize thumbnailSize(const ISize& source, int maxSide)
{
    const int w = source.w, h = source.h;
    // Empty sources also leave here, which keeps the division below away from a zero height.
    if (std::max(w, h) <= maxSide || h <= 0 || w <= 0)
        return source;
    const double a = double(w) / double(h);
    // For 3000 x 2000 and maxSide 256, a is 1.5 and 256 / 1.5 = 170.67, giving 256 x 171.
    ISize s = a >= 1 ? ISize(maxSide, roundHalfAway(maxSide / a)) : ISize(roundHalfAway(a * maxSide), maxSide);
    // A very long source can round to 0: 10 x 5000 at maxSide 100 gives a width of 0.2, raised to
    // 1.
    if (s.w < 2)
        s.w = 1;
    if (s.h < 2)
        s.h = 1;
    return s;
}

bool thumbnail(QImage& out, const PixelPlane& plane, int maxSide)
{
    const ChannelSet present = plane.presentChannels(kPlaneChannels);
    if (present.count() == 1) {
        for (int id = 1; id < PixelPlane::kSlots; ++id)
            if (present.contains(id))
                return thumbnail(out, *plane.channelHandle(id), Qt::white, maxSide);
    }
    const int M = std::max(plane.width(), plane.height());
    if (M <= maxSide)
        return pixelPlaneToQImage(out, {}, plane, true);

    QImage rendered;
    bool ok;
    // resampled reads just four source pixels per output pixel, so a larger reduction would skip
    // most of the source after rendering all of it. Reducing first bounds the pixels that go
    // through the colour conversion: 3000 x 2000 at maxSide 256 is rendered as 512 x 342.
    if (M > 2 * maxSide) {
        const ISize t = thumbnailSize(plane.size(), maxSide);
        // Each channel keeps its own element type, so planes whose channels
        // differ in type render as well.
        PixelPlane reduced(plane.pixelFormat(present), ISize(2 * t.w, 2 * t.h), plane.profile());
        for (int id = 1; id <= 16; ++id) {
            const DataChannel::shared_ptr_t src = plane.channelHandle(id);
            DataChannel* dst = reduced.channelForWrite(id);
            if (src && dst)
                rescaleNearestRect(dst, src.get(), dst->rect(), src->rect(), nullptr);
        }
        ok = pixelPlaneToQImage(rendered, {}, reduced, true);
    } else {
        ok = pixelPlaneToQImage(rendered, {}, plane, true);
    }
    if (!ok)
        return false;
    out = scaledToMaxSide(rendered, maxSide);
    return true;
}

bool thumbnail(QImage& out, const DataChannel& channel, const QColor& color, int maxSide)
{
    const int M = std::max(channel.width(), channel.height());
    if (M <= maxSide) {
        channelToQImage(out, channel, Qt::black, color, true);
        return true;
    }
    QImage rendered;
    if (M > 2 * maxSide) {
        const ISize t = thumbnailSize(channel.size(), maxSide);
        DataChannel reduced(ISize(2 * t.w, 2 * t.h), channel.elementType());
        rescaleNearestRect(&reduced, &channel, reduced.rect(), channel.rect(), nullptr);
        channelToQImage(rendered, reduced, Qt::black, color, true);
    } else {
        channelToQImage(rendered, channel, Qt::black, color, true);
    }
    // rendered stays null when channelToQImage gave up, for instance on a user element type; out
    // then keeps its earlier image although the result is still true.
    if (!rendered.isNull())
        out = scaledToMaxSide(rendered, maxSide);
    return true;
}

void channelToQImage(QImage& out, const DataChannel& channel, const QColor& from, const QColor& to, bool rgb32)
{
    if (channel.width() <= 0 || channel.height() <= 0) {
        out = QImage();
        return;
    }
    const int type = channel.elementType();
    if (!isStandardElementType(type))
        return;
    QRgb ramp[256];
    // Linear blend rounded to nearest by the 127. Entry 0 is exactly c0 and entry 255 exactly c1.
    // The numerator never goes negative, even on a falling ramp, so the integer division rounds
    // the same way in both directions. From 0 to 200, entry 100 is 20127 / 255 = 78.
    auto component = [](int c0, int c1, int i) { return (255 * c0 + 127 + i * (c1 - c0)) / 255; };
    for (int i = 0; i < 256; ++i)
        ramp[i] = qRgba(component(from.red(), to.red(), i), component(from.green(), to.green(), i),
                        component(from.blue(), to.blue(), i), component(from.alpha(), to.alpha(), i));
    QImage image(channel.width(), channel.height(), rgb32 ? QImage::Format_RGB32 : QImage::Format_Indexed8);
    if (image.isNull())
        return;
    if (!rgb32)
        image.setColorTable(QVector<QRgb>(ramp, ramp + 256));
    switch (type) {
    case ElementType::UInt8:
        rampRows<uint8_t>(image, channel, rgb32, ramp);
        break;
    case ElementType::UInt16:
        rampRows<uint16_t>(image, channel, rgb32, ramp);
        break;
    case ElementType::Float:
        rampRows<float>(image, channel, rgb32, ramp);
        break;
    default:
        rampRows<double>(image, channel, rgb32, ramp);
        break;
    }
    out = image;
}

// Enlarges as well as shrinks, since only an equal or empty size returns early. A side that rounds
// to 0 is raised to 1 by resampled.
QImage scaledToMaxSide(const QImage& image, int maxSide)
{
    const int M = std::max(image.width(), image.height());
    if (M == maxSide || M <= 0)
        return image.copy();
    const double s = double(maxSide) / double(M);
    return resampled(image, roundHalfAway(s * image.width()), roundHalfAway(s * image.height()));
}

QImage resampled(const QImage& image, int width, int height)
{
    if (image.isNull())
        return QImage();
    const QImage::Format f = image.format();
    // The averaging works on four-byte pixels, so other formats are converted first; a 32-bit
    // image is only shared here, not copied.
    const QImage work = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                            : QImage::Format_RGB32);
    width = std::max(width, 1);
    height = std::max(height, 1);
    QImage result(width, height, work.format());
    if (result.isNull())
        return QImage();
    const int sw = work.width(), sh = work.height();
    // Steps are source pixels per output pixel times 256, and samples lie at a quarter and three
    // quarters of each step. Going from 512 to 256 the step is 512: output 0 reads columns 128 >>
    // 8 = 0 and 384 >> 8 = 1, output 1 reads 2 and 3, so each output pixel averages one 2 x 2
    // block.
    const int64_t xStep = int64_t(sw) * 256 / width, yStep = int64_t(sh) * 256 / height;
    auto clampTo = [](int64_t v, int n) { return int(std::min<int64_t>(v, n - 1)); };
    for (int i = 0; i < height; ++i) {
        const int y0 = clampTo((yStep / 4 + i * yStep) >> 8, sh);
        const int y1 = clampTo((yStep / 4 + yStep / 2 + i * yStep) >> 8, sh);
        const auto* top = reinterpret_cast<const uint32_t*>(work.constScanLine(y0));
        const auto* bottom = reinterpret_cast<const uint32_t*>(work.constScanLine(y1));
        auto* out = reinterpret_cast<uint32_t*>(result.scanLine(i));
        for (int j = 0; j < width; ++j) {
            const int x0 = clampTo((xStep / 4 + j * xStep) >> 8, sw);
            const int x1 = clampTo((3 * xStep / 4 + j * xStep) >> 8, sw);
            out[j] = average(average(top[x0], top[x1]), average(bottom[x0], bottom[x1]));
        }
    }
    return result;
}

void convertQImageFromSRGB(QImage& image, const CMM::cProfile::ptr_t& profile, const sXFormOptions& options)
{
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    if (!manager)
        return;
    CMM::cProfile::ptr_t source = manager->GetProfile(cManagerCMM_Profile::DefaultProfileName(ColorSpace_RGB));
    // createCMMProcessing fills in a null profile through its reference parameters, so it gets a
    // copy and the caller's profile stays as it was.
    CMM::cProfile::ptr_t target = profile;
    const ProcessingPtr processing =
        createCMMProcessing(PixelFormat::BGRA8(), source, PixelFormat::BGRA8(), target, options);
    if (!processing)
        return;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        // Both layouts are BGRA8, so pixels keep their size and place and a row can be its own
        // destination.
        processing->transform(row, row, image.width());
    }
}

} // namespace Pelor::DataStorage
