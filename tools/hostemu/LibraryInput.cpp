// The converter's picture, as the library holds it.

#include "tools/hostemu/LibraryInput.h"

#include "app/MemoryFailure.h"
#include "fileformat/core/FileFormatBase.h"
#include "tools/convert/Converter.h"

#include <exception>
#include <new>

namespace Pelor::HostEmu {

bool readThroughLibrary(const QString& path, LibraryPicture& picture, QString* error, QStringList* damage)
{
    QString message;
    try {
        DataStorage::PixelPlane plane;
        if (Tools::Convert::loadPicture(path, plane, message, damage)) {
            picture.transparent = Document::FileFormat::HasTransparentAlpha(plane);
            picture.plane = std::move(plane);
            return true;
        }
    } catch (const std::exception& e) {
        message = QString::fromStdString(describeFailure(e).text);
    }
    if (error)
        *error = message;
    return false;
}

} // namespace Pelor::HostEmu
