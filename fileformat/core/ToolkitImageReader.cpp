#include "fileformat/core/ToolkitImageReader.h"

#include "app/VisibleText.h"
#include "fileformat/core/ImageLimits.h"

#include <QImageReader>
#include <QString>
#include <QtDebug>

namespace Pelor::Document::FileFormat {

namespace {

// Reads what the reader holds once its size is known to be within bounds;
// says why not in `error` when given.
bool readChecked(QImageReader& reader, const QString& what, QImage& image, QString* error = nullptr)
{
    image = QImage();
    const QSize size = reader.size();
    const auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!size.isValid()) {
        // Without a size before decoding nothing bounds the allocation.
        if (!reader.canRead())
            return refuse(reader.errorString());
        qCritical("readQtImage: %s does not tell its size, refused", qUtf8Printable(visibleText(what)));
        return refuse(QStringLiteral("the picture does not tell its size before it is decoded"));
    }
    if (!imageSizeAccepted(size.width(), size.height())) {
        qCritical("readQtImage: %s is %d x %d pixels, refused", qUtf8Printable(visibleText(what)), size.width(),
                  size.height());
        return refuse(imageLimitRefusal(size.width(), size.height()));
    }
    if (!reader.read(&image)) {
        image = QImage();
        return refuse(reader.errorString());
    }
    return !image.isNull() || refuse(reader.errorString());
}

} // namespace

bool readQtImage(QIODevice& device, const QByteArray& formatHint, QImage& image)
{
    QImageReader reader(&device, formatHint.toLower());
    return readChecked(reader, formatHint.isEmpty() ? QStringLiteral("picture") : QString::fromUtf8(formatHint),
                       image);
}

bool readQtImage(const QString& fileName, QImage& image, QString* error)
{
    QImageReader reader(fileName);
    return readChecked(reader, fileName, image, error);
}

} // namespace Pelor::Document::FileFormat
