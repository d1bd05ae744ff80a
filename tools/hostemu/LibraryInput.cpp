// The converter's picture as a 16-bit sRGB image.

#include "tools/hostemu/LibraryInput.h"

#include "cmm/planes/PlaneConversion.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileFormatBase.h"
#include "tools/convert/Converter.h"

#include <exception>
#include <vector>

namespace Pelor::HostEmu {

QImage readThroughLibrary(const QString& path, QString* error, QStringList* damage)
{
    using namespace Pelor::DataStorage;
    PixelPlane plane;
    try {
        QString message;
        if (!Tools::Convert::loadPicture(path, plane, message, damage)) {
            if (error)
                *error = message;
            return QImage();
        }
        // A plane without a profile is in the working RGB space, sRGB.
        PixelPlane rgb(ChannelSet(0x1C), -2, plane.size());
        copyConverted(rgb, plane, plane.rect(), IPoint(0, 0));
        // Formats that fill a missing alpha with opaque give no transparency.
        const bool alpha = Document::FileFormat::HasTransparentAlpha(plane);
        QImage image(plane.width(), plane.height(), alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        if (image.isNull()) {
            if (error)
                *error = QStringLiteral("Not enough memory");
            return QImage();
        }
        const int w = plane.width();
        const PixelFormat colour(ChannelSet(0x1C), -2);
        const PixelFormat opacity({ChannelId::Alpha}, -2);
        std::vector<uint16_t> row(size_t(w) * 3), a(size_t(w), 65535);
        for (int y = 0; y < plane.height(); ++y) {
            const IRect line(0, y, w, y + 1);
            getData(rgb, line, row.data(), unsigned(w * 6), colour);
            if (alpha)
                getData(plane, line, a.data(), unsigned(w * 2), opacity);
            auto* out = reinterpret_cast<uint16_t*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                out[4 * x] = row[3 * size_t(x)];
                out[4 * x + 1] = row[3 * size_t(x) + 1];
                out[4 * x + 2] = row[3 * size_t(x) + 2];
                out[4 * x + 3] = a[size_t(x)];
            }
        }
        return image;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return QImage();
    }
}

} // namespace Pelor::HostEmu
