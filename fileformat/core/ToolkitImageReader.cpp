#include "fileformat/core/ToolkitImageReader.h"

#include "fileformat/core/ImageLimits.h"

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
    if (!imageSizeAccepted(size.width(), size.height())) {
        qCritical("readQtImage: %s is %d x %d pixels, refused", qUtf8Printable(what), size.width(),
                  size.height());
        return false;
    }
    if (!reader.read(&image)) {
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

} // namespace Pelor::Document::FileFormat
