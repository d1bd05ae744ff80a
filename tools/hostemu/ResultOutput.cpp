// The result picture through the library's format, refused above the
// format's side limit, and written while the program ends.

#include "tools/hostemu/ResultOutput.h"

#include "app/Geometry.h"
#include "app/MemoryFailure.h"
#include "fileformat/core/FileFormatBase.h"
#include "tools/convert/ConvertFormats.h"
#include "tools/convert/Converter.h"

#include <QFileInfo>

#include <future>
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

RunEnd writeWhileTheProgramEnds(const std::function<QString()>& write, const std::function<int()>& waitExit)
{
    RunEnd end;
    std::future<QString> written;
    try {
        written = std::async(std::launch::async, write);
    } catch (...) {
        // No thread, or no memory for one: written once the program ends.
        if (!describeCurrentFailure().outOfMemory)
            throw;
    }
    try {
        end.exitCode = waitExit();
    } catch (...) {
        if (written.valid())
            written.wait();
        throw;
    }
    end.writeError = written.valid() ? written.get() : write();
    return end;
}

} // namespace Pelor::HostEmu
