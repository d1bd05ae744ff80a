// The format registry: registration in the product's order, the extension
// table, FindFormat's swap to the front and the load loop that tries format
// after format.

#include "fileformat/FileFormatManager.h"

#include "app/PelorApplication.h"
#include "app/VisibleText.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/bmp/FileFormatBMP.h"
#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/metadata/CaptureFields.h"
#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/raw/FileFormatLibRaw.h"
#include "fileformat/tga/FileFormatTGA.h"
#include "fileformat/tiff/FileFormatTiff.h"
#include "fileformat/ui/LoadFileDialog.h"
#include "fileformat/webp/FileFormatWebp.h"

#include <QCoreApplication>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace Pelor::Document::FileFormat {

QStringList extensionsOfFilter(const char* filterText)
{
    QStringList extensions;
    if (!filterText)
        return extensions;
    const QString text = QString::fromLatin1(filterText);
    const int open = text.indexOf(QLatin1Char('('));
    if (open < 0)
        return extensions;
    // Searching from the opening parenthesis keeps a ")" earlier in the text from giving a
    // negative length below.
    const int close = text.indexOf(QLatin1Char(')'), open);
    if (close < 0)
        return extensions;
    const QString inner = text.mid(open + 1, close - open - 1);
    int from = 0;
    for (;;) {
        const int star = inner.indexOf(QLatin1String("*."), from);
        if (star < 0)
            break;
        const int start = star + 2;
        const int blank = inner.indexOf(QLatin1Char(' '), start);
        if (blank < 0) {
            extensions << inner.mid(start);
            break;
        }
        extensions << inner.mid(start, blank - start);
        from = star + 2;
    }
    return extensions;
}

FileFormatManager::FileFormatManager(QObject* parent) : QObject(parent)
{
    // The default switches turn on only the common raster and camera RAW groups, so this registers
    // seven formats, PNG first and LibRaw last.
    RegisterFormats(FormatSwitches{});
    ConnectWarning();
}

FileFormatManager::FileFormatManager(std::vector<std::unique_ptr<FileFormatBase>> formats, QObject* parent)
    : QObject(parent)
{
    // With the room reserved up front, push_back cannot reallocate and throw after release() has
    // given up the pointer, so no format is lost on the way. Null entries are skipped, and the
    // manager owns the others from here on.
    m_formats.reserve(formats.size());
    for (auto& format : formats)
        if (format)
            m_formats.push_back(format.release());
    for (FileFormatBase* format : m_formats)
        AddExtensions(format);
    ConnectWarning();
}

FileFormatManager::~FileFormatManager()
{
    // m_formats owns the objects, each held once. m_extensions only borrows them and may name one
    // format in several entries, so deleting through that table would free a format twice.
    for (FileFormatBase* format : m_formats)
        delete format;
    m_formats.clear();
    m_extensions.clear();
}

void FileFormatManager::RegisterFormats(const FormatSwitches& switches)
{
    m_formats.reserve(25);
    // The groups in registration order (common raster: PNG, BMP, JPEG, TIFF,
    // WebP, TGA; then native; PSD, PSB; camera RAW; HDR; SVG; ODI; PDF). The
    // other format classes join here as they are built.
    if (switches.commonRaster) {
        m_formats.push_back(new FileFormatPNG);
        m_formats.push_back(new FileFormatBMP);
        m_formats.push_back(new FileFormatJpeg);
        m_formats.push_back(new FileFormatTiff);
        m_formats.push_back(new FileFormatWebp);
        m_formats.push_back(new FileFormatTGA);
    }
    // Camera RAW comes last: LibRaw's probe meets every file that no other
    // format took.
    if (switches.cameraRaw)
        m_formats.push_back(new FileFormatLibRaw);
    // One slot per format is just a starting size: a format with several patterns adds several
    // entries and the vector grows.
    m_extensions.reserve(m_formats.size());
    for (FileFormatBase* format : m_formats)
        AddExtensions(format);
}

// Adds one entry per pattern, all pointing at the same format. FindFormat sees formats only
// through this table, so a format without patterns cannot be found by it, though RunLoadLoop still
// tries it from m_formats.
void FileFormatManager::AddExtensions(FileFormatBase* format)
{
    for (const QString& extension : extensionsOfFilter(format->FilterText()))
        m_extensions.emplace_back(extension, format);
}

void FileFormatManager::ConnectWarning()
{
    // The cast gives null when there is no application object or it is of another class; the
    // signal then stays unconnected and ShowError has no visible effect through it. Passing app as
    // the context ends the connection when the application object is destroyed, so the lambda
    // cannot use a dead pointer.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(this, &FileFormatManager::ShowWarning, app,
                [app](const QString& title, const QString& msg) { app->show_dialog(title, msg); });
}

// Works in two steps: collect the table entries whose format has the wanted capability, then look
// for the extension among those. A lookup by name also reorders both lists, so it decides which
// format RunLoadLoop tries first; callers therefore run it before the loop.
FileFormatBase* FileFormatManager::FindFormat(const QString& extension, int mode, unsigned minSide, bool exact)
{
    std::vector<size_t> candidates;
    for (size_t i = 0; i < m_extensions.size(); ++i) {
        FileFormatBase* format = m_extensions[i].second;
        const unsigned caps = unsigned(format->Capabilities());
        // minSide counts for saving only. Any mode other than 0 or 1 leaves the candidates empty
        // and so gives null.
        if ((mode == 0 && (caps & Load)) || (mode == 1 && (caps & Save) && format->MaxDimension() >= minSide))
            candidates.push_back(i);
    }
    if (candidates.empty())
        return nullptr;

    FileFormatBase* found = nullptr;
    // The search does not stop at the first match, so when two formats list the same extension the
    // later table entry wins. Case is ignored: "JPG" finds "jpg".
    if (!extension.isEmpty())
        for (size_t i : candidates)
            if (m_extensions[i].first.compare(extension, Qt::CaseInsensitive) == 0)
                found = m_extensions[i].second;
    // The fallback to the first capable entry returns before the swaps, so an unknown or empty
    // extension leaves the try order as it was.
    if (!found)
        return exact ? nullptr : m_extensions[candidates.front()].second;

    // Bring the found format to the front of both lists, swapping two
    // positions only.
    auto entry = std::find_if(m_extensions.begin(), m_extensions.end(),
                              [found](const auto& e) { return e.second == found; });
    // The entry moved is the format's first one, not necessarily the one that matched. With png,
    // bmp, jpg, jpeg in the table, a search for "jpeg" swaps jpg with png and gives jpg, bmp, png,
    // jpeg.
    if (entry != m_extensions.begin())
        std::iter_swap(entry, m_extensions.begin());
    auto position = std::find(m_formats.begin(), m_formats.end(), found);
    // A swap leaves all other formats in place: PNG, BMP, JPEG, TIFF becomes TIFF, BMP, JPEG, PNG
    // after a search for a TIFF extension.
    if (position != m_formats.end() && position != m_formats.begin())
        std::iter_swap(position, m_formats.begin());
    return found;
}

void FileFormatManager::ShowError()
{
    // On another thread nothing is emitted and the reason can only be read through LastError().
    if (QThread::currentThread() == thread())
        emit ShowWarning(formatText("Error"), m_lastError);
}

// The shared core of the plane, document and thumbnail loads; attempt makes the one call that
// differs. Success returns at once and may leave the refusal of an earlier format in m_lastError,
// which is why the callers clear it afterwards.
bool FileFormatManager::RunLoadLoop(QIODevice* device, const std::function<bool(FileFormatBase*)>& attempt)
{
    const QString bad = formatText("Bad File Format");
    // The loop runs over a copy, so a FindFormat call made during an attempt can reorder m_formats
    // without disturbing the iteration.
    const std::vector<FileFormatBase*> order = m_formats;
    FileFormatBase* last = nullptr;
    // The words of the first format that took the data for its own kind and
    // refused them.
    QString ownKind;
    for (FileFormatBase* format : order) {
        last = format;
        bool loaded = false;
        // The flag lives in the format object and survives between loads; without this reset a
        // refusal from an earlier file would count for this one.
        format->m_ownKindRefused = false;
        try {
            loaded = attempt(format);
        } catch (...) {
            // A format must catch its own errors; one that does not fails
            // like any other damaged load instead of ending the caller.
            format->m_error = caughtFailureText();
        }
        if (loaded)
            return true;
        m_lastError = format->m_error;
        // Any other error means the format knew the data but could not load them, so trying
        // further formats would only hide the real cause.
        if (!refusedAsOtherData(m_lastError))
            return false;
        if (format->m_ownKindRefused && ownKind.isEmpty())
            ownKind = m_lastError;
        // The refused attempt may have read part of the data; the next format has to see them from
        // the first byte. The first attempt gets the device at the position the caller left it.
        device->seek(0);
    }
    if (!ownKind.isEmpty()) {
        m_lastError = ownKind;
        return false;
    }
    // Every format passed the data by: say so, unless the last one gave
    // its own cause. Camera raw, registered last, meets every file no other
    // format took: its cause (LibRaw's words) does not speak for the others.
    const bool rawFallback = last && last != order.front() && std::strcmp(last->Extension(), "raw") == 0;
    // When raw is the only format, it is also the front of the order, so rawFallback is false and
    // its own cause is kept.
    if (m_lastError.isEmpty() || m_lastError == bad || rawFallback)
        m_lastError = textWithCause("Bad File Format", QStringLiteral("no format the program reads recognises the data"));
    return false;
}

// Wraps the attempt inside the load loops, so the lists are taken from the format that succeeded
// and never from one that was passed over. The callers empty both lists before the loop, and a
// load that fails there leaves them empty.
bool FileFormatManager::keepWarnings(const FileFormatBase* format, bool loaded)
{
    if (loaded) {
        m_lastWarnings = format->m_warnings;
        m_lastNotes = format->m_notes;
    }
    return loaded;
}

namespace {

// The text after the last "." of a file name; the whole name without one.
QString managerExtensionOf(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.mid(dot + 1);
}

// The refusal of a name whose extension no format reads.
QString unknownExtension(const QString& extension)
{
    // A name ending in a dot, such as "scan.", gets here with an empty extension, whereas "scan"
    // without a dot is treated as an extension itself.
    if (extension.isEmpty())
        return textWithCause("Bad File Format", QStringLiteral("the name has no extension to name a format by"));
    return textWithCause("Bad File Format", QStringLiteral("no format the program reads takes the extension \"%1\"")
                                                .arg(visibleText(extension)));
}

} // namespace

bool FileFormatManager::OpenForLoad(QFile& file, const QString& fileName)
{
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = file.errorString();
        return false;
    }
    // With exact false an unknown extension is no obstacle: the content decides in the loop. Null
    // comes back only when no table entry belongs to a format that can load.
    if (!FindFormat(managerExtensionOf(fileName), 0, 0, false)) {
        m_lastError = unknownExtension(managerExtensionOf(fileName));
        return false;
    }
    return true;
}

bool FileFormatManager::LoadFromFile(const QString& fileName, DataStorage::PixelPlane& plane,
                                     MetaData::ptr& metadata, QImage* preview,
                                     DataStorage::ProgressData* progress)
{
    QFile file(fileName);
    if (!OpenForLoad(file, fileName))
        return false;
    const QFileInfo info(file);
    const QDateTime created = info.birthTime();
    const QDateTime modified = info.lastModified();
    CMM::cProfile::ptr_t profile;
    m_lastWarnings.clear();
    m_lastNotes.clear();
    const bool loaded = RunLoadLoop(&file, [&](FileFormatBase* format) {
        // Each attempt starts with an empty profile, so one set by a format that then refused the
        // data cannot end up on the plane another format loaded.
        profile = CMM::cProfile::ptr_t();
        return keepWarnings(format, format->LoadPlane(&file, plane, profile, metadata, preview, progress));
    });
    if (!loaded)
        return false;
    // The profile travels beside the plane during the attempts and is attached only after one has
    // succeeded.
    plane.setProfile(profile);
    if (metadata) {
        SetDateFields(metadata, created, modified);
        metadata->GetSectionRW("/TMP/FileHints")->SetValue("OriginalFilename", fileName);
    }
    m_lastError.clear();
    m_lastFile = fileName;
    return true;
}

bool FileFormatManager::LoadDocumentFromFile(const QString& fileName, NamedDocumentList& documents,
                                             DataStorage::ProgressData* progress)
{
    QFile file(fileName);
    if (!OpenForLoad(file, fileName))
        return false;
    const QFileInfo info(file);
    // The list may already hold documents. Comparing with this count proves that the load appended
    // one, so that back() below is the new document and not an older one whose dates would be
    // overwritten.
    const size_t before = documents.documents.size();
    m_lastWarnings.clear();
    m_lastNotes.clear();
    if (!RunLoadLoop(&file, [&](FileFormatBase* format) {
            return keepWarnings(format, format->LoadData(&file, documents, progress));
        }))
        return false;
    if (documents.documents.size() > before && documents.documents.back().document) {
        const MetaData::ptr metadata = documents.documents.back().document->GetMetaData();
        if (metadata) {
            SetDateFields(metadata, info.birthTime(), info.lastModified());
            metadata->GetSectionRW("/TMP/FileHints")->SetValue("OriginalFilename", fileName);
        }
    }
    m_lastError.clear();
    m_lastFile = fileName;
    return true;
}

bool FileFormatManager::LoadFromDevice(QIODevice* device, const QString& extension, DataStorage::PixelPlane& plane,
                                       MetaData::ptr& metadata, QImage* preview,
                                       DataStorage::ProgressData* progress)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Unlike the loads by file name, this one demands a known extension: exact is true, so an
    // unknown one is refused before any format sees the data. It also reports its failures through
    // ShowError itself.
    if (!device || !FindFormat(extension, 0, 0, true)) {
        m_lastError = device ? unknownExtension(extension) : formatText("Bad File Format");
        ShowError();
        return false;
    }
    CMM::cProfile::ptr_t profile;
    m_lastWarnings.clear();
    m_lastNotes.clear();
    const bool loaded = RunLoadLoop(device, [&](FileFormatBase* format) {
        profile = CMM::cProfile::ptr_t();
        return keepWarnings(format, format->LoadPlane(device, plane, profile, metadata, preview, progress));
    });
    if (!loaded) {
        ShowError();
        return false;
    }
    plane.setProfile(profile);
    SetDateFields(metadata, now, now);
    m_lastError.clear();
    // A device has no file name, so LastFile() must not go on naming an earlier file.
    m_lastFile.clear();
    return true;
}

QStringList FileFormatManager::GetOpenFileNames(QWidget* parent, const QString& path, bool single,
                                               const QString& caption)
{
    qWarning("FFM::gofn.1\n");
    LoadFileDialog dialog(parent, this, path, single, caption);
    qWarning("FFM::gofn.2\n");
    QStringList files;
    if (dialog.Exec()) {
        qWarning("FFM::gofn.3\n");
        files = dialog.m_files;
    }
    qWarning("FFM::gofn.=\n");
    return files;
}

bool FileFormatManager::LoadWithDialog(QWidget* parent, const QString& path, DataStorage::PixelPlane& plane,
                                       MetaData::ptr& metadata, QImage* preview,
                                       DataStorage::ProgressData* progress)
{
    LoadFileDialog dialog(parent, this, path, true, QString());
    // The same dialog object serves every round, and the loop ends only with a loaded file or a
    // cancel.
    for (;;) {
        if (!dialog.Exec()) {
            m_lastError = formatText("Canceled by user");
            return false;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool loaded = LoadFromFile(dialog.m_files.first(), plane, metadata, preview, progress);
        // The cursor is restored before the result is looked at, so the error message and the next
        // round of the dialog do not appear under the wait cursor.
        QApplication::restoreOverrideCursor();
        if (loaded) {
            if (metadata)
                metadata->GetSectionRW("/TMP/FileHints")->SetValue("OriginalFilename", dialog.m_files.first());
            return true;
        }
        ShowError();
    }
}

// Dates stored in the picture win over those passed in. The capture date is looked for in "/EXIF"
// first and then through CaptureFieldValue; the created argument stands only when neither has it.
void FileFormatManager::SetDateFields(const MetaData::ptr& metadata, QDateTime created, QDateTime modified)
{
    if (!metadata)
        return;
    const MetaDataSection::ptr& ifd0 = metadata->GetSection("/TMP/IFD0");
    if (ifd0 && ifd0->HasValue("DateTime"))
        modified = ifd0->GetValue("DateTime").toDateTime();
    const MetaDataSection::ptr& exif = metadata->GetSection("/EXIF");
    if (exif && exif->HasValue("DateTimeOriginal"))
        created = exif->GetValue("DateTimeOriginal").toDateTime();
    else if (const QVariant shot = CaptureFieldValue(*metadata, "DateTimeOriginal"); shot.isValid())
        created = shot.toDateTime();
    MetaDataSection::ptr& std = metadata->GetSectionRW("/STD");
    // A stored date that does not convert has already replaced the argument with an invalid one,
    // so in that case the field is left unset and does not fall back to the file's date.
    if (modified.isValid())
        std->SetValue("DateTime", modified);
    if (created.isValid())
        std->SetValue("CreationDate", created);
}

bool FileFormatManager::GetImageInfo(const QString& fileName, ImageInfo& info)
{
    QFile file(fileName);
    if (!OpenForLoad(file, fileName))
        return false;
    bool answer = false;
    // Asks the formats in try order, on a copy of the list, until one answers. Unlike RunLoadLoop,
    // it goes on after any kind of refusal, and an exception counts as no answer.
    for (FileFormatBase* format : std::vector<FileFormatBase*>(m_formats)) {
        try {
            answer = format->GetImageInfo(&file, info);
        } catch (...) {
            answer = false;
        }
        if (answer)
            break;
    }
    return answer;
}

bool FileFormatManager::LoadThumbnail(const QString& fileName, QImage& image, int largestSide,
                                      DataStorage::ProgressData* progress)
{
    QFile file(fileName);
    if (!OpenForLoad(file, fileName))
        return false;
    // The attempt does not go through keepWarnings, so LastWarnings() and LastNotes() still
    // describe the last plane or document load.
    if (!RunLoadLoop(&file, [&](FileFormatBase* format) {
            return format->LoadThumbnail(&file, image, largestSide, progress);
        }))
        return false;
    m_lastError.clear();
    m_lastFile.clear();
    return true;
}

bool FileFormatManager::LoadThumbnailFromDevice(QIODevice* device, const QString& extension, QImage& image,
                                                int largestSide, DataStorage::ProgressData* progress)
{
    // An unknown extension is accepted here, unlike in LoadFromDevice, and a failure is left in
    // m_lastError without a message being shown.
    if (!device || !FindFormat(extension, 0, 0, false)) {
        m_lastError = device ? unknownExtension(extension) : formatText("Bad File Format");
        return false;
    }
    if (!RunLoadLoop(device, [&](FileFormatBase* format) {
            return format->LoadThumbnail(device, image, largestSide, progress);
        }))
        return false;
    m_lastError.clear();
    m_lastFile.clear();
    return true;
}

} // namespace Pelor::Document::FileFormat
