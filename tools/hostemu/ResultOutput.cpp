// The result picture through the library's format (the converter's
// writers), refused before the painting where no writer takes it, and
// written while the program ends.

#include "tools/hostemu/ResultOutput.h"

#include "app/Geometry.h"
#include "app/MemoryFailure.h"
#include "app/VisibleText.h"
#include "cmm/manager/ManagerProfile.h"
#include "document/core/MetaData.h"
#include "fileformat/core/FileFormatBase.h"
#include "tools/convert/ConvertFormats.h"
#include "tools/convert/Converter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <future>
#include <memory>

namespace Pelor::HostEmu {

QString resultWriteRefusal(const QString& path, const ISize& size)
{
    const std::unique_ptr<Document::FileFormat::FileFormatBase> format =
        Tools::Convert::formatForExtension(QFileInfo(path).suffix());
    if (!format || !(format->Capabilities() & Document::FileFormat::Save))
        return QStringLiteral("no format saves files named *.%1 (extensions that save: %2)")
            .arg(visibleText(QFileInfo(path).suffix()),
                 Tools::Convert::writableExtensions().join(QStringLiteral(", ")));
    return format->SideLimitRefusal(size.w, size.h);
}

bool writeResultImage(const QString& path, const DataStorage::PixelPlane& result, QString& error)
{
    error = resultWriteRefusal(path, result.size());
    if (!error.isEmpty())
        return false;
    // Grey and RGB without a profile hold sRGB's colours (grey sRGB's
    // greys): they go out as the converter writes a picture read from a
    // file without a profile, which takes the built-in profile of its model
    // with the read's hint (so every writer keeps grey as those greys, and
    // RGB goes with the built-in sRGB).
    DataStorage::PixelPlane picture(result);
    Document::MetaData::ptr metadata;
    const int model = picture.hasChannel(DataStorage::ChannelId::Gray)  ? DataStorage::ColorSpace_Gray
                      : picture.hasChannel(DataStorage::ChannelId::Red) ? DataStorage::ColorSpace_RGB
                                                                        : DataStorage::ColorSpace_Unknown;
    if (!picture.profile() && model != DataStorage::ColorSpace_Unknown) {
        CMM::cProfile::ptr_t builtIn;
        if (Document::FileFormat::ResolveVirtualProfile(builtIn, model)) {
            picture.setProfile(builtIn);
            metadata = Document::MetaData::ptr(new Document::MetaData());
            metadata->GetSectionRW("/TMP/FileHints")->SetValue("MissingProfile", true);
        }
    }
    return Tools::Convert::savePlane(picture, path, error, {}, nullptr, metadata);
}

bool writableResult(const QString& path, const ISize& size, const DataStorage::PixelPlane& kind, const QString& folder,
                    QString& error)
{
    error = resultWriteRefusal(path, size);
    if (!error.isEmpty())
        return false;
    // The output's own place, as the result's write takes it: a temporary
    // file beside the path (its folder exists and takes a new file, and a
    // file there may be replaced), gone again at once.
    QSaveFile place(path);
    if (!place.open(QIODevice::WriteOnly)) {
        error = place.errorString();
        return false;
    }
    place.cancelWriting();
    // A name of its own in the folder, with the output's extension.
    QTemporaryFile reserved(QDir(folder).filePath(QStringLiteral("probe-XXXXXX.") + QFileInfo(path).suffix()));
    if (!reserved.open()) {
        error = reserved.errorString();
        return false;
    }
    const QString probe = reserved.fileName();
    reserved.close();
    const bool written = writeResultImage(probe, kind, error);
    QFile::remove(probe);
    return written;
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
