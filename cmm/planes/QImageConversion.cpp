#include "cmm/planes/QImageConversion.h"

#include "cmm/planes/PlaneConversion.h"
#include "cmm/profile/Profile.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/planes/PlaneTransfer.h"

#include <QImage>
#include <QVector>

namespace Pelor::DataStorage {

namespace {

using namespace ChannelId;

// Ids 1..17: the channels a plane shows.
constexpr uint32_t kShownIds = 0x3fffe;
// Ids 1..13: the colour channels and Alpha, the one extra channel an image
// holds, so the one a conversion carries across.
constexpr uint32_t kConvertedIds = 0x3ffe;

PixelFormat convertedPart(const PixelFormat& format)
{
    PixelFormat part;
    for (int k = 0; k < format.count(); ++k)
        if (ChannelSet(kConvertedIds).contains(format.id(k)))
            part.append(format.id(k), format.type(k));
    return part;
}

// The colour conversion between an image layout and a plane layout, empty
// when none is needed or none can be made.
ProcessingPtr conversion(const PixelFormat& from, PixelPlane::ProfilePtr fromProfile, const PixelFormat& to,
                         PixelPlane::ProfilePtr toProfile)
{
    const sXFormOptions defaults;
    CMM::cProfile::ptr_t source = CMM::profileOf(fromProfile);
    CMM::cProfile::ptr_t target = CMM::profileOf(toProfile);
    return createCMMProcessing(convertedPart(from), source, convertedPart(to), target, defaults);
}

const PixelFormat kGray8{ChannelSet::of({Gray}), ElementType::UInt8};

// The image to read and its layout: 32-bit images as they are, grey indexed
// images with their indexes replaced by the grey levels their table shows,
// anything else converted to 32 bits.
QImage sourceImage(const QImage& image, PixelFormat& format)
{
    const QImage::Format f = image.format();
    if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32) {
        format = PixelFormat::BGRA8();
        return image;
    }
    if (f == QImage::Format_Indexed8 && image.isGrayscale()) {
        format = kGray8;
        QImage copy = image.copy();
        const QVector<QRgb> table = image.colorTable();
        bool identity = true;
        for (int i = 0; i < table.size(); ++i)
            identity = identity && qRed(table[i]) == i;
        if (!identity) {
            // An index beyond the table reads as black.
            uint8_t grey[256] = {};
            for (int i = 0; i < table.size() && i < 256; ++i)
                grey[i] = uint8_t(qRed(table[i]));
            for (int y = 0; y < copy.height(); ++y) {
                uchar* row = copy.scanLine(y);
                for (int x = 0; x < copy.width(); ++x)
                    row[x] = grey[row[x]];
            }
        }
        return copy;
    }
    format = PixelFormat::BGRA8();
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

} // namespace

bool qImageToPixelPlane(PixelPlane& out, const QImage& image, bool colorManaged, bool addOpaqueAlpha)
{
    PixelFormat format;
    const QImage source = sourceImage(image, format);
    const ISize size(source.width(), source.height());
    const IRect rect(size);
    const unsigned stride = unsigned(source.bytesPerLine());

    if (colorManaged) {
        // The plane keeps its channels, palette and profile; the pixels,
        // taken to be in the working profile of their kind, are converted
        // into the plane's profile and written into the channels it has.
        out.resize(size, true);
        const ProcessingPtr processing = conversion(format, {}, out.pixelFormat(kShownIds), out.profile());
        if (processing)
            setDataConverted(out, rect, source.constBits(), int(stride), processing.get());
        else
            setData(out, rect, source.constBits(), stride, format);
        return true;
    }

    PixelFormat planeFormat = format;
    const bool addAlpha = addOpaqueAlpha && !format.hasChannel(Alpha);
    if (addAlpha) {
        planeFormat = PixelFormat{ChannelDesc{Gray, ElementType::UInt8}, ChannelDesc{Alpha, ElementType::UInt8}};
    }
    PixelPlane plane(planeFormat, size);
    setData(plane, rect, source.constBits(), stride, format);
    if (addAlpha) {
        const uint8_t opaque = 255;
        fillRect(plane, rect, &opaque, PixelFormat(ChannelSet::of({Alpha}), ElementType::UInt8));
    }
    out.swap(plane);
    return true;
}

bool pixelPlaneToQImage(QImage& out, const PixelPlane::ProfilePtr& profile, const PixelPlane& plane,
                        bool forceRGB)
{
    if (plane.width() <= 0 || plane.height() <= 0) {
        out = QImage();
        return true;
    }
    PixelFormat planeFormat = plane.pixelFormat(kShownIds);
    const bool hasAlpha = planeFormat.hasChannel(Alpha);
    QImage::Format imageFormat;
    bool paletteOutput = false;
    if (!forceRGB && planeFormat.hasChannel(Indexed)) {
        imageFormat = QImage::Format_Indexed8;
        paletteOutput = true;
    } else if (!forceRGB && planeFormat.hasChannel(Gray)) {
        if (!hasAlpha) {
            imageFormat = QImage::Format_Indexed8;
        } else if (IsAlphaUniformlyOpaque(*plane.channel(Alpha), true)) {
            // Only an alpha that hides nothing may go: a uniformly
            // transparent or translucent grey plane keeps its alpha.
            planeFormat.removeChannel(Alpha);
            imageFormat = QImage::Format_Indexed8;
        } else {
            imageFormat = QImage::Format_ARGB32;
        }
    } else if (!forceRGB && planeFormat.count() == 1) {
        imageFormat = QImage::Format_Indexed8;
    } else {
        imageFormat = hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }

    QImage image(plane.width(), plane.height(), imageFormat);
    if (image.isNull())
        return false;
    // Entries the plane lacks stay zero (Alpha reads as opaque).
    image.fill(0);
    PixelFormat destination = PixelFormat::BGRA8();
    if (imageFormat == QImage::Format_Indexed8) {
        destination = PixelFormat(ChannelSet::of({planeFormat.id(0)}), ElementType::UInt8);
        QVector<QRgb> table(256);
        const DataPalette* palette = plane.palette().get();
        for (int i = 0; i < 256; ++i)
            table[i] = paletteOutput && palette ? palette->color(unsigned(i)) : qRgba(i, i, i, 255);
        image.setColorTable(table);
    }
    // Grey, CMYK and Lab planes shown as RGB, and planes whose profile is not
    // the target's, go through the colour engine.
    const ProcessingPtr processing = conversion(planeFormat, plane.profile(), destination, profile);
    if (processing)
        getDataConverted(plane, plane.rect(), image.bits(), int(image.bytesPerLine()), processing.get());
    else
        getData(plane, plane.rect(), image.bits(), unsigned(image.bytesPerLine()), destination);
    out = image;
    return true;
}

} // namespace Pelor::DataStorage
