// The OpenDocument-image format: probe, loading through the PNG format on
// the image member, and the three-member package writer ("mimetype" first
// and stored, then content.xml and the PNG member).

#include "fileformat/odi/FileFormatODI.h"

#include "app/CountWords.h"
#include "app/MemoryFailure.h"
#include "app/VisibleText.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsPNG.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "fileformat/odi/ZipMemberDevices.h"
#include "fileformat/png/FileFormatPNG.h"

#include <QFile>
#include <QFileDevice>

#include <algorithm>
#include <iterator>

#include <minizip/zip.h>

namespace Pelor::Document::FileFormat {

namespace {

const QByteArray kMimeType = QByteArrayLiteral("application/vnd.oasis.opendocument.image");

// Why a member the load reads cannot be opened: it is missing, more than
// one member answers to its name, or it cannot be read (a compression
// method not read, a damaged or inconsistent entry: the zip reader's
// reason follows in parentheses).
[[noreturn]] void throwMemberFault(OdiArchive& archive, const QByteArray& name, bool image)
{
    const int count = archive.CountOfMembers(name);
    if (count == 0 && image)
        throw FileFormatError(formatText("Missing image member '%1'!").arg(visibleText(name)));
    if (count == 0)
        throw FileFormatError(formatText("Missing member '%1'!").arg(visibleText(name)));
    if (count > 1)
        throw FileFormatError(formatText("The package holds %1 named '%2'!")
                                  .arg(countOf(count, "member", "members"), visibleText(name)));
    // The zip reader's reason, as "it is compressed with method 12 (bzip2),
    // which is not read: ...".
    const QString cause = archive.Data().lastFault();
    const QString text = image ? formatText("Can not read image member '%1'!").arg(visibleText(name))
                               : formatText("Can not read member '%1'!").arg(visibleText(name));
    throw FileFormatError(cause.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, cause));
}

// Opens the archive of a probed file and its image member; a package
// without a readable content.xml, whose content.xml names no image, or whose
// image member is missing, ambiguous or unreadable fails with a text that
// says which. `imageName`, when given, gets the member's name as
// content.xml gives it.
std::shared_ptr<FileInZip> openImageMember(OdiArchive& archive, QIODevice* device, QByteArray* imageName = nullptr)
{
    archive.Open(static_cast<QFile*>(device)->fileName());
    bool contentRead = false;
    QString xmlError, refused;
    const QByteArray name = archive.FindImageMember(&contentRead, &xmlError, &refused);
    if (!contentRead)
        throwMemberFault(archive, "content.xml", false);
    if (name.isEmpty() && !refused.isEmpty())
        throwFormatError("No image member named in 'content.xml'!", QStringLiteral("it is not read: ") + refused);
    if (name.isEmpty() && !xmlError.isEmpty())
        throwFormatError("Damaged member 'content.xml'!", xmlError);
    if (name.isEmpty())
        throwFormatError("No image member named in 'content.xml'!");
    std::shared_ptr<FileInZip> member = archive.OpenMember(name);
    if (!member)
        throwMemberFault(archive, name, true);
    if (imageName)
        *imageName = name;
    return member;
}

// The members of the package beyond the three the reader takes (mimetype,
// content.xml and the image member), in archive order; a save writes those
// three anew and nothing else, so the load tells of the rest (a thumbnail,
// META-INF/manifest.xml, settings.xml, other pictures, folder entries):
// empty where the package holds no other. The folders the zip reader adds
// above a member are none of the package's.
QString membersNotKeptNote(OdiArchive& archive, const QByteArray& image)
{
    const ZipData& data = archive.Data();
    const int taken[] = {archive.IndexOfMember("mimetype"), archive.IndexOfMember("content.xml"),
                         archive.IndexOfMember(image)};
    QStringList names;
    for (int i = 0; i < data.count(); ++i)
        if (data.inArchive(i) && std::find(std::begin(taken), std::end(taken), i) == std::end(taken))
            names << QStringLiteral("\"%1\"").arg(visibleText(data.name(i)));
    if (names.isEmpty())
        return QString();
    const qsizetype count = names.size();
    return QStringLiteral("%1 of the package %2 not kept (%3): the ODI reader takes its mimetype, content.xml and "
                          "image members alone")
        .arg(countOf(count, "member", "members"), QLatin1String(count == 1 ? "is" : "are"),
             firstNamedRestCounted(names).join(QStringLiteral(", ")));
}

} // namespace

QByteArray FileFormatODI::ContentXml()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<office:document-content office:version=\"1.2\"\n"
                             " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"\n"
                             " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"\n"
                             " xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
                             "\t<office:body>\n"
                             "\t\t<office:image>\n"
                             "\t\t\t<draw:frame>\n"
                             "\t\t\t\t<draw:image xlink:href=\"Background.png\"/>\n"
                             "\t\t\t</draw:frame>\n"
                             "\t\t</office:image>\n"
                             "\t</office:body>\n"
                             "</office:document-content>\n");
}

DataStorage::ChannelSet FileFormatODI::ChooseChannels(DataStorage::ChannelSet channels)
{
    return FileFormatPNG().ChooseChannels(channels);
}

namespace {

// Why the file is no ODI package (empty: it is one): no zip archive, or no
// "mimetype" member naming the ODI type. A want of memory is no such cause:
// it passes on, to be told as what it is.
QString packageFault(const QString& path)
{
    try {
        OdiArchive archive;
        archive.Open(path);
        const std::shared_ptr<FileInZip> member = archive.OpenMember("mimetype");
        if (!member) {
            const int count = archive.CountOfMembers("mimetype");
            if (count == 0)
                return formatText("the zip archive holds no \"mimetype\" member");
            if (count > 1)
                return formatText("the zip archive holds %1 named \"mimetype\"")
                    .arg(countOf(count, "member", "members"));
            const QString cause = archive.Data().lastFault();
            return cause.isEmpty() ? formatText("the \"mimetype\" member cannot be read")
                                   : formatText("the \"mimetype\" member cannot be read: %1").arg(cause);
        }
        if (member->read(kMimeType.size()) != kMimeType)
            return formatText("the \"mimetype\" member does not name \"%1\"").arg(QString::fromLatin1(kMimeType));
        return QString();
    } catch (...) {
        rethrowIfOutOfMemory();
        return formatText("the file is no zip archive");
    }
}

} // namespace

bool FileFormatODI::Probe(QIODevice* device)
{
    if (!device)
        return false;
    auto* file = qobject_cast<QFile*>(device);
    if (!file) {
        m_error = textWithCause("Bad File Format", formatText("an ODI package is read from a file"));
        return false;
    }
    if (!(file->isOpen() && file->isReadable()) && !file->open(QIODevice::ReadOnly)) {
        m_error = formatText("Can not open file");
        return false;
    }
    // A want of memory is told in its words (caughtFailureText).
    return runQuietly(m_error, false, [&] {
        const QString cause = packageFault(file->fileName());
        if (!cause.isEmpty())
            m_error = textWithCause("Bad File Format", cause);
        return cause.isEmpty();
    });
}

bool FileFormatODI::LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                              MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress)
{
    m_warnings.clear();
    m_notes.clear();
    if (!Probe(device))
        return false;
    return RunGuarded("FileFormatODI", "LoadPlane", [&] {
        OdiArchive archive;
        QByteArray imageName;
        std::shared_ptr<FileInZip> member = openImageMember(archive, device, &imageName);
        FileFormatPNG png;
        const bool loaded = png.LoadPlane(member.get(), plane, profile, metadata, preview, progress);
        member->close();
        // What the picture's reader found damaged or left out is told as
        // it tells it of a PNG file.
        m_warnings = png.m_warnings;
        m_notes = png.m_notes;
        if (!loaded) {
            m_error = png.m_error;
            return false;
        }
        const QString others = membersNotKeptNote(archive, imageName);
        if (!others.isEmpty())
            m_notes << others;
        return true;
    });
}

bool FileFormatODI::LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata)
{
    if (!Probe(device) || !metadata)
        return false;
    return runQuietly(m_error, false, [&] {
        OdiArchive archive;
        std::shared_ptr<FileInZip> member = openImageMember(archive, device);
        FileFormatPNG png;
        const bool known = png.LoadMetaInfo(member.get(), metadata);
        member->close();
        if (!known)
            m_error = png.m_error;
        return known;
    });
}

bool FileFormatODI::GetImageInfo(QIODevice* device, ImageInfo& info)
{
    if (!Probe(device))
        return false;
    return runQuietly(m_error, false, [&] {
        OdiArchive archive;
        std::shared_ptr<FileInZip> member = openImageMember(archive, device);
        FileFormatPNG png;
        const bool known = png.GetImageInfo(member.get(), info);
        member->close();
        if (!known)
            m_error = png.m_error;
        return known;
    });
}

QList<ISize> FileFormatODI::GetThumbnailSizes(QIODevice* device)
{
    QList<ISize> sizes;
    if (!Probe(device))
        return sizes;
    runQuietly(m_error, false, [&] {
        OdiArchive archive;
        std::shared_ptr<FileInZip> member = openImageMember(archive, device);
        FileFormatPNG png;
        sizes = png.GetThumbnailSizes(member.get());
        member->close();
        if (sizes.isEmpty())
            m_error = png.m_error;
        return true;
    });
    return sizes;
}

bool FileFormatODI::LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                                  DataStorage::ProgressData* progress)
{
    if (!Probe(device))
        return false;
    return runQuietly(m_error, false, [&] {
        OdiArchive archive;
        std::shared_ptr<FileInZip> member = openImageMember(archive, device);
        FileFormatPNG png;
        const bool loaded = png.LoadThumbnail(member.get(), image, largestSide, progress);
        member->close();
        if (!loaded)
            m_error = png.m_error;
        return loaded;
    });
}

FileSaveOptionsPtr FileFormatODI::CreateSaveOptions(int model, int depth, const ISize&, unsigned capabilities,
                                                    unsigned lost, const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsPNG(this, model, depth, capabilities, lost, section, false));
}

FileSaveOptionsPtr FileFormatODI::CreateSaveOptionsWithPanel(int model, int depth, const ISize&,
                                                             unsigned capabilities, unsigned lost,
                                                             const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsPNG(this, model, depth, capabilities, lost, section, true));
}

bool FileFormatODI::Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress)
{
    auto* job = dynamic_cast<FileSaveOptionsPNG*>(options.get());
    if (!job || !qobject_cast<QFileDevice*>(job->m_device))
        return false;
    return RunGuarded("FileFormatODI", "Save", [&] {
        FileFormatPNG png;
        const int depth = job->m_plane.commonType() == -2 ? -2 : -1;
        FileSaveOptionsPtr pngOptions =
            png.CreateSaveOptions(planeColorModel(job->m_plane), depth,
                                  ISize(job->m_plane.width(), job->m_plane.height()), job->m_capabilities, 0,
                                  QString());
        auto* pngJob = static_cast<FileSaveOptionsPNG*>(pngOptions.get());
        pngJob->m_usedFeatures = job->m_usedFeatures;
        pngJob->m_withoutProfile = job->m_withoutProfile;
        pngJob->m_plane = job->m_plane;
        // The document's metadata: the resolution it holds and the profile's
        // bytes as read are written from it.
        pngJob->m_metadata = job->m_metadata;
        pngJob->m_compression = job->m_compression;
        pngJob->m_interlaced = job->m_interlaced;
        pngJob->m_resolution = job->m_resolution;

        void* zip = openZipWriter(job->m_device);
        if (!zip)
            return false;
        const auto writeMember = [&](const char* name, int compression, const std::function<bool(QIODevice*)>& body) {
            NewFileInZip member(zip, name, compression);
            if (!member.open(QIODevice::WriteOnly))
                return false;
            const bool written = body(&member);
            member.close();
            return written && member.finished();
        };
        // The OpenDocument package rule: "mimetype" is the first member,
        // stored, without an extra field, so that its type can be read at a
        // fixed offset (file(1) and the package validators do).
        bool complete = writeMember("mimetype", 0, [&](QIODevice* member) {
            return member->write(kMimeType) == kMimeType.size();
        });
        const QByteArray content = ContentXml();
        complete = complete && writeMember("content.xml", 1, [&](QIODevice* member) {
            return member->write(content) == content.size();
        });
        complete = complete && writeMember("Background.png", 0, [&](QIODevice* member) {
            pngJob->m_device = member;
            const bool saved = png.Save(pngOptions, progress);
            pngJob->m_device = nullptr;
            m_warnings << png.m_warnings;
            if (!saved && !png.m_error.isEmpty())
                m_error = png.m_error;
            return saved;
        });
        if (zipClose(zip, nullptr) != ZIP_OK) {
            m_error = QStringLiteral("File saving error");
            return false;
        }
        return complete;
    });
}

} // namespace Pelor::Document::FileFormat
