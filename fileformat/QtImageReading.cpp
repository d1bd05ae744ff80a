/*
 * Decodes pictures with QImageReader and hands them out as an image, a pixel plane or a thumbnail.
 * Every path goes through readChecked, which asks the reader for the size and refuses before
 * decoding when the size is missing or out of bounds. The plane functions convert the checked
 * image afterwards, while the thumbnail function sets a reduced decoding size first.
 */
#include "fileformat/QtImageReading.h"

#include "cmm/planes/QImageConversion.h"

#include <QFile>
#include <QImageReader>
#include <QString>
#include <QtDebug>

namespace Pelor::Document::FileFormat {

namespace {

// Reads what the reader holds once its size is known to be within bounds.
bool readChecked(QImageReader& reader, const QString& what, QImage& image)
{
    image = QImage();
    const QSize size = reader.size();
    if (!size.isValid()) {
        // Without a size before decoding nothing bounds the allocation.
        if (reader.canRead())
            qCritical("readQtImage: %s does not tell its size, refused", qUtf8Printable(what));
        return false;
    }
    // Widening the width before the multiplication keeps the product exact: 100000 x 100000 is
    // 10000000000, too much for a 32-bit int.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxImageSide ||
        size.height() > kMaxImageSide || int64_t(size.width()) * size.height() > kMaxImagePixels) {
        qCritical("readQtImage: %s is %d x %d pixels, refused", qUtf8Printable(what), size.width(),
                  size.height());
        return false;
    }
    if (!reader.read(&image)) {
        // A failed read may leave a partly decoded image; callers are to get a null one.
        image = QImage();
        return false;
    }
    return !image.isNull();
}

} // namespace

bool readQtImage(QIODevice& device, const QByteArray& formatHint, QImage& image)
{
    QImageReader reader(&device, formatHint.toLower());
    return readChecked(reader, formatHint.isEmpty() ? QStringLiteral("picture") : QString::fromUtf8(formatHint),
                       image);
}

bool readQtImage(const QString& fileName, QImage& image)
{
    QImageReader reader(fileName);
    return readChecked(reader, fileName, image);
}

namespace Detail {

namespace {

bool imageToPlane(const QImage& image, DataStorage::PixelPlane& plane)
{
    DataStorage::PixelPlane decoded;
    DataStorage::qImageToPixelPlane(decoded, image, false, false);
    // The conversion fills a local plane, so the caller's plane stays untouched until it has
    // finished.
    plane.swap(decoded);
    return plane.width() > 0 && plane.height() > 0;
}

} // namespace

bool readPlaneStandIn(QIODevice& device, const QByteArray& suffix, DataStorage::PixelPlane& plane)
{
    QImage image;
    return readQtImage(device, suffix, image) && imageToPlane(image, plane);
}

bool readPlaneStandIn(const QString& fileName, DataStorage::PixelPlane& plane)
{
    QImage image;
    return readQtImage(fileName, image) && imageToPlane(image, plane);
}

bool readThumbnailStandIn(QIODevice& device, const QByteArray& suffix, int largestSide, QImage& image)
{
    image = QImage();
    if (largestSide <= 0)
        return false;
    QImageReader reader(&device, suffix.toLower());
    const QSize size = reader.size();
    // For 4000 x 3000 and a largest side of 160 this asks for 160 x 120. For 5000 x 10 the height
    // rounds down to 0, and expandedTo lifts it to 1. The bounds check in readChecked still sees
    // the full size.
    if (size.isValid() && size.width() > 0 && size.height() > 0) {
        // Readers that can decode at a reduced size (JPEG) do so.
        reader.setScaledSize(size.scaled(largestSide, largestSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    if (!readChecked(reader, suffix.isEmpty() ? QStringLiteral("picture") : QString::fromUtf8(suffix), image))
        return false;
    // Reached when the reader gave another size; small pictures are enlarged too.
    if (image.width() != largestSide && image.height() != largestSide)
        image = image.scaled(largestSide, largestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return !image.isNull();
}

} // namespace Detail

} // namespace Pelor::Document::FileFormat
