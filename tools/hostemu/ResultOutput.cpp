// The result image through a save file, refused above the format's side
// limit.

#include "tools/hostemu/ResultOutput.h"

#include "app/Geometry.h"
#include "fileformat/core/FileFormatBase.h"
#include "tools/convert/ConvertFormats.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <memory>

namespace Pelor::HostEmu {

bool writeResultImage(const QString& path, const QImage& image, QString& error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (std::unique_ptr<Document::FileFormat::FileFormatBase> format = Tools::Convert::formatForExtension(suffix)) {
        const unsigned limit = format->MaxDimension();
        if (unsigned(image.width()) > limit || unsigned(image.height()) > limit) {
            // The format's name is its filter text before the patterns.
            const QByteArray name = QByteArray(format->FilterText()).split('(').front().trimmed();
            error = Document::FileFormat::sideLimitText(name.constData(), limit,
                                                        ISize(image.width(), image.height()));
            return false;
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, suffix.toLatin1());
    if (!writer.write(image)) {
        error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace Pelor::HostEmu
