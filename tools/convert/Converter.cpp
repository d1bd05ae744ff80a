// Loading through one format or the registry's probing, the document's
// picture (its one picture layer, or the scene graph's composite), saving
// through a temporary file.

#include "tools/convert/Converter.h"

#include "app/MemoryFailure.h"
#include "app/VisibleText.h"
#include "cmm/profile/Profile.h"
#include "document/DocumentData.h"
#include "document/workspace/DocumentComposite.h"
#include "fileformat/FileFormatManager.h"
#include "fileformat/core/FileSaveOptions.h"
#include "fileformat/core/FileSaveOptionsSupport.h"
#include "tools/convert/ConvertFormats.h"
#include "app/SaveFileCommit.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

#include <exception>
#include <memory>
#include <vector>

namespace Pelor::Tools::Convert {

namespace {

using DataStorage::PixelPlane;
using Document::NamedDocumentList;
using Document::FileFormat::FileFormatBase;

QString extensionOf(const QString& path) { return QFileInfo(path).suffix(); }

// The save's steps, any of which may throw: the save options keep what the
// format can keep of what the document uses, or, without a document, the
// plane, and the profile, but for what the options turn off; the set reads the options (and
// the defaults of its settings for the rest) from a store of its own while
// it lives.
bool saveSteps(FileFormatBase& format, const NamedDocumentList& documents, const PixelPlane& picture,
               const QString& out, const SaveOptions& saveOptions, QString& message, QStringList* notes)
{
    using namespace Document::FileFormat;
    uint32_t used = 0, lost = 0;
    if (documents.Current())
        format.LostDocumentFeatures(documents, picture, used, lost);
    else
        format.LostPlaneFeatures(picture, CMM::profileOf(picture.profile()), Document::MetaData::ptr(), used, lost);
    const uint32_t caps = uint32_t(format.Capabilities());
    const int model = format.ChooseColorModel(planeColorModel(picture));
    const int depth = format.ChooseDepth(picture.colorType());
    SaveOptionSettings settings(format, model, depth, picture.size(), caps, lost, saveOptions);
    if (notes)
        *notes = settings.notes();
    const SaveOptionsStoreScope scope(settings.store());
    FileSaveOptionsPtr options = format.CreateSaveOptions(model, depth, picture.size(), caps, lost, QString());
    if (!options) {
        message = QStringLiteral("the format gives no save options");
        return false;
    }
    // The profile is kept unless the options turn it off, also for a
    // picture without one: the writer then writes what it writes for such a
    // picture (JPEG and TIFF the working profile), where a profile left out
    // by the user leaves the file without any.
    options->m_usedFeatures = (used | Document::FileFormat::Profile) & caps & ~settings.turnedOff();
    options->LostFeatures();
    format.PrepareDocumentForSave(options, documents, picture);
    format.ConvertForSave(options);
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly)) {
        message = file.errorString();
        return false;
    }
    options->m_device = &file;
    const bool saved = format.Save(options, nullptr);
    options->m_device = nullptr;
    if (!saved) {
        // The system's reason for a write the device refused (a full disk, a
        // file too large) beside the format's words.
        const QString reason = writeFailure(file);
        file.cancelWriting();
        message = format.m_error.isEmpty() ? QStringLiteral("Write error!") : format.m_error;
        if (!reason.isEmpty() && !message.contains(reason))
            message += QStringLiteral(" (%1)").arg(reason);
        return false;
    }
    if (!commitWhole(file)) {
        message = file.errorString();
        return false;
    }
    // What the save left out of the document, told with the save options'
    // notes.
    if (notes)
        for (const QString& warning : format.m_warnings)
            notes->append(QStringLiteral("%1: %2").arg(visibleText(out), warning));
    return true;
}

} // namespace

bool sameFile(const QString& a, const QString& b)
{
    struct stat first {}, second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool savePicture(FileFormatBase& format, const NamedDocumentList& documents, const PixelPlane& picture,
                 const QString& out, QString& message, const SaveOptions& options, QStringList* notes)
{
    // Not every step catches its own failures (a format's preparation or
    // conversion can run out of memory or meet a format's error): each one
    // ends here with its text, and the temporary file goes with the
    // QSaveFile, so OUT stays absent or as it was.
    try {
        return saveSteps(format, documents, picture, out, options, message, notes);
    } catch (...) {
        message = QString::fromStdString(describeCurrentFailure().text);
    }
    return false;
}

bool savePlane(const PixelPlane& picture, const QString& out, QString& message, const SaveOptions& options,
               QStringList* notes, const Document::MetaData::ptr& metadata)
{
    const std::unique_ptr<FileFormatBase> format = formatForExtension(extensionOf(out));
    if (!format || !(format->Capabilities() & Document::FileFormat::Save)) {
        message = QStringLiteral("no format saves files named *.%1 (extensions that save: %2)")
                      .arg(visibleText(extensionOf(out)), writableExtensions().join(QStringLiteral(", ")));
        return false;
    }
    if (!checkSaveOptions(*format, options, message))
        return false;
    // The plane goes out as the document a flat file of it reads as, so that
    // every format writes it as it writes such a file (the layered formats
    // write documents).
    NamedDocumentList documents;
    try {
        const PixelPlane::ptr_t plane(new PixelPlane(picture));
        documents.documents.push_back(Document::NamedDocument{
            Document::FileFormat::OnePictureDocument(plane, CMM::profileOf(picture.profile()), metadata), QString()});
    } catch (...) {
        message = QString::fromStdString(describeCurrentFailure().text);
        return false;
    }
    return savePicture(*format, documents, picture, out, message, options, notes);
}

bool openable(const QString& in, QString& message)
{
    QFile file(in);
    if (file.open(QIODevice::ReadOnly))
        return true;
    message = file.error() == QFileDevice::OpenError && !QFileInfo::exists(in)
                  ? QStringLiteral("no such file")
                  : QStringLiteral("it cannot be opened: %1").arg(file.errorString());
    return false;
}

bool loadDocuments(const QString& in, NamedDocumentList& documents, QString& message, QStringList* damage,
                   QStringList* notes)
{
    QStringList warnings, passed;
    if (!openable(in, message))
        return false;
    if (std::unique_ptr<FileFormatBase> format = formatForExtension(extensionOf(in))) {
        QFile file(in);
        if (!file.open(QIODevice::ReadOnly)) {
            message = QStringLiteral("it cannot be opened: %1").arg(file.errorString());
            return false;
        }
        if (!format->LoadData(&file, documents, nullptr)) {
            message = format->m_error;
            return false;
        }
        warnings = format->m_warnings;
        passed = format->m_notes;
    } else {
        Document::FileFormat::FileFormatManager registry;
        if (!registry.LoadDocumentFromFile(in, documents, nullptr)) {
            message = registry.LastError();
            return false;
        }
        warnings = registry.LastWarnings();
        passed = registry.LastNotes();
    }
    if (damage)
        *damage = warnings;
    if (notes)
        *notes = passed;
    if (!documents.Current()) {
        message = QStringLiteral("the file holds no document");
        return false;
    }
    return true;
}

bool documentPicture(NamedDocumentList& documents, PixelPlane& picture, QString& message)
{
    // A merged picture the file may store is not used. A composite that
    // needs more memory than there is fails with the words of the allocation
    // that failed.
    try {
        picture = Document::DocumentPicture(documents);
    } catch (const std::exception& failure) {
        const FailureWords words = describeFailure(failure);
        if (!words.outOfMemory)
            throw;
        picture = PixelPlane();
        message = QString::fromStdString(words.text);
        return false;
    }
    if (picture.size().isEmpty()) {
        message = QStringLiteral("the scene graph gave no composite of the document");
        return false;
    }
    return true;
}

bool loadPicture(const QString& in, PixelPlane& picture, QString& message, QStringList* damage)
{
    NamedDocumentList documents;
    return loadDocuments(in, documents, message, damage) && documentPicture(documents, picture, message);
}

int convert(const QString& in, const QString& out, QString& message, const SaveOptions& options, QStringList* notes)
{
    std::unique_ptr<FileFormatBase> target = formatForExtension(extensionOf(out));
    if (!target || !(target->Capabilities() & Document::FileFormat::Save)) {
        message = QStringLiteral("%1: no format saves files named *.%2 (extensions that save: %3)")
                      .arg(visibleText(out), visibleText(extensionOf(out)),
                           writableExtensions().join(QStringLiteral(", ")));
        return Usage;
    }
    if (!checkSaveOptions(*target, options, message))
        return Usage;
    // Writing over IN would replace the user's file, also after a load with
    // damage (the repaired picture instead of the only copy of the damaged
    // one).
    if (sameFile(in, out)) {
        message = QStringLiteral("%1: the output is the input file %2 (the same file, by its name or through a "
                                 "link): the save would replace it or part it from its other names; name another output")
                      .arg(visibleText(out), visibleText(in));
        return Usage;
    }
    NamedDocumentList documents;
    PixelPlane picture;
    QStringList damage, passed;
    if (!loadDocuments(in, documents, message, &damage, &passed) || !documentPicture(documents, picture, message)) {
        message = QStringLiteral("%1: %2").arg(visibleText(in), message);
        return Failed;
    }
    QStringList saveNotes;
    const bool saved = savePicture(*target, documents, picture, out, message, options, &saveNotes);
    // What the read passed over that is no damage (a later version's data)
    // is told before what the save tells, and the exit stays 0.
    if (notes) {
        for (const QString& line : passed)
            notes->append(QStringLiteral("%1: note: %2").arg(visibleText(in), line));
        notes->append(saveNotes);
    }
    if (!saved) {
        message = QStringLiteral("%1: %2").arg(visibleText(out), message);
        return Failed;
    }
    if (!damage.isEmpty()) {
        // OUT holds what could be read; a script can tell by the code.
        QStringList lines;
        for (const QString& line : damage)
            lines << QStringLiteral("%1: read with damage: %2").arg(visibleText(in), line);
        message = lines.join(QLatin1Char('\n'));
        return Damaged;
    }
    return Converted;
}

} // namespace Pelor::Tools::Convert
