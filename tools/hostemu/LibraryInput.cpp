// The converter's picture, as the library holds it.

#include "tools/hostemu/LibraryInput.h"

#include "app/MemoryFailure.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "tools/convert/Converter.h"

#include <exception>
#include <new>

namespace Pelor::HostEmu {

// Loading and flattening failures, returned or thrown, end in the same false result with their
// text in error, which may be null; damage is passed on to the loader alone.
bool readThroughLibrary(const QString& path, LibraryPicture& picture, QString* error, QStringList* damage)
{
    QString message;
    try {
        DataStorage::PixelPlane plane;
        Document::NamedDocumentList documents;
        if (Tools::Convert::loadDocuments(path, documents, message, damage) &&
            Tools::Convert::documentPicture(documents, plane, message)) {
            // Both flags are worked out from the local plane, so they must be set before the move
            // below empties it.
            picture.transparent = Document::FileFormat::HasTransparentAlpha(plane);
            picture.srgbGreys = plane.hasChannel(DataStorage::ChannelId::Gray) &&
                                Document::FileFormat::GreyReadWithoutProfile(documents.Current()->GetMetaData(),
                                                                             CMM::profileOf(plane.profile()));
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

QString unreadFileText(const QString& libraryError, const QString& qtError)
{
    using Document::FileFormat::refusedAsOtherData;
    if (libraryError == qtError)
        return qtError;
    // The two-argument arg() fills both places in one pass, so a %1 or %2 inside qtError, a file
    // name for instance, stays as it is.
    if (libraryError.isEmpty() || refusedAsOtherData(libraryError))
        return QStringLiteral("%1 (the library's formats: %2)").arg(qtError, libraryError);
    // Tested ahead of the last return so that a memory shortage is not reported as a damaged file.
    if (libraryError.startsWith(QLatin1String("not enough memory")))
        return libraryError;
    // The prefix match is case-sensitive: "Unsupported depth" gets this wording, while
    // "unsupported depth" falls through and is called damage.
    if (libraryError.startsWith(QLatin1String("Unsupported")) || libraryError.startsWith(QLatin1String("Unknown")))
        return QStringLiteral("the file is of a kind its format does not read: %1").arg(libraryError);
    return QStringLiteral("the file is damaged: %1").arg(libraryError);
}

} // namespace Pelor::HostEmu
