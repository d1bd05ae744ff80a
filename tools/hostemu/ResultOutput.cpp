// The result picture through the library's format, refused above the
// format's side limit.

#include "tools/hostemu/ResultOutput.h"

#include "app/Geometry.h"
#include "fileformat/core/FileFormatBase.h"
#include "tools/convert/ConvertFormats.h"
#include "tools/convert/Converter.h"

#include <QFileInfo>

#include <memory>

namespace Pelor::HostEmu {

bool writeResultImage(const QString& path, const DataStorage::PixelPlane& picture, QString& error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (std::unique_ptr<Document::FileFormat::FileFormatBase> format = Tools::Convert::formatForExtension(suffix)) {
        error = format->SideLimitRefusal(picture.width(), picture.height());
        if (!error.isEmpty())
            return false;
    }
    return Tools::Convert::savePlane(picture, path, error);
}

} // namespace Pelor::HostEmu
