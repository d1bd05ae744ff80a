#include "fileformat/zip/ZipData.h"

#include "cmm/planes/QImageConversion.h"
#include "fileformat/FileFormatManager.h"
#include "fileformat/core/ToolkitImageReader.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QtDebug>

#include <fmt/format.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <atomic>
#include <set>

namespace Pelor {

namespace {

// The stored name is read into a buffer of this size; one byte stays free
// for the terminating zero, so longer names are cut to 1023 bytes.
constexpr int kNameBuffer = 1024;

// Whether Qt can read WebP pictures, decided once per process.
std::atomic<bool> webpReadable{false};
std::once_flag webpOnce;

unzFile handle(void* archive) { return static_cast<unzFile>(archive); }

// The name with one trailing "/" or "\" removed.
QString withoutTrailingSeparator(QString name)
{
    if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
        name.chop(1);
    return name;
}

// The text after the last "." of a member name, empty without one.
QByteArray extensionOf(const QByteArray& name)
{
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? QByteArray() : name.mid(dot + 1);
}

// The kinds Qt decodes itself; everything else goes to the format library.
bool decodedByQt(const QByteArray& extension)
{
    const QByteArray lower = extension.toLower();
    return lower == "png" || lower == "bmp" || (lower == "webp" && webpReadable.load());
}

// One formatted line at critical level; the message handler ends the line.
void logCritical(std::string line)
{
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    qCritical("%s", line.c_str());
}

} // namespace

struct ZipData::EntryInfo {
    unz_file_info info{};
};

ZipData::ZipData()
{
    thumbnails_.setMaxCost(kThumbnailCacheEntries);
    std::call_once(webpOnce, [] {
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        webpReadable = std::any_of(formats.begin(), formats.end(),
                                   [](const QByteArray& f) { return f.toLower() == "webp"; });
    });
}

ZipData::~ZipData() { close(); }

void ZipData::close()
{
    thumbnails_.clear();
    if (archive_) {
        unzClose(handle(archive_));
        archive_ = nullptr;
    }
    names_.clear();
    attributes_.clear();
    nameIndex_.clear();
    comment_.clear();
    path_.clear();
}

bool ZipData::open(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile())
        return false;

    const QByteArray utf8 = path.toUtf8();
    unzFile opened = unzOpen64(QFile::encodeName(path).constData());
    if (!opened) {
        qCritical("ZipData.open: error opening %s", utf8.constData());
        return false;
    }
    close();
    archive_ = opened;

    unz_global_info64 global{};
    if (unzGetGlobalInfo64(opened, &global) != UNZ_OK) {
        qCritical("ZipData.open: error reading global info %s", utf8.constData());
        close();
        return false;
    }
    if (global.size_comment != 0) {
        comment_.resize(int(global.size_comment));
        if (unzGetGlobalComment(opened, comment_.data(), global.size_comment) < 0) {
            qCritical("ZipData.open: error reading global comment %s", utf8.constData());
            close();
            return false;
        }
    }
    if (unzGoToFirstFile(opened) != UNZ_OK) {
        qCritical("ZipBase.open: error scanning %s", utf8.constData());
        close();
        return false;
    }
    // The entry count comes from the archive: it only sizes the reservation,
    // and never beyond what one central directory of a plain zip can hold.
    const size_t reserve = size_t(std::min<ZPOS64_T>(global.number_entry, 65535));
    names_.reserve(reserve);
    attributes_.reserve(reserve);

    int counter = 0;
    std::set<QByteArray> foldersSeen;
    for (;;) {
        if (!scanEntry(counter, foldersSeen)) {
            qCritical("ZipBase.open: error scanning %s", utf8.constData());
            close();
            return false;
        }
        const int next = unzGoToNextFile(opened);
        if (next == UNZ_END_OF_LIST_OF_FILE)
            break;
        if (next != UNZ_OK) {
            qCritical("ZipBase.open: error scanning %s", utf8.constData());
            close();
            return false;
        }
    }
    path_ = path;
    return true;
}

bool ZipData::scanEntry(int& counter, std::set<QByteArray>& foldersSeen)
{
    unz_file_info info{};
    char nameBuffer[kNameBuffer] = {};
    if (unzGetCurrentFileInfo(handle(archive_), &info, nameBuffer, kNameBuffer - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    const QByteArray name(nameBuffer);
    // A name ending in "/" is a folder entry whatever its attributes say:
    // writers that set no MS-DOS attributes (minizip's callers, Java) leave
    // the bit out, and the entry would be listed as a file beside a folder
    // of the same name.
    uint32_t attributes = uint32_t(info.external_fa);
    if (name.endsWith('/'))
        attributes |= kFolderAttribute;

    const auto seen = [&](const QByteArray& folder) { return foldersSeen.count(folder) != 0; };
    if (attributes & kFolderAttribute) {
        foldersSeen.insert(name);
    } else {
        int p = name.lastIndexOf('/');
        if (p < 0)
            p = name.lastIndexOf('\\');
        if (p > 0) {
            const QByteArray bare = name.left(p);
            const QByteArray withSeparator = name.left(p + 1);
            if (!seen(bare) && !seen(withSeparator)) {
                foldersSeen.insert(withSeparator);
                names_.push_back(withSeparator);
                attributes_.push_back(kFolderAttribute);
                nameIndex_.insert(withoutTrailingSeparator(QString::fromUtf8(withSeparator)), counter);
                ++counter;
            }
        }
    }
    names_.push_back(name);
    attributes_.push_back(attributes);
    nameIndex_.insert(withoutTrailingSeparator(QString::fromUtf8(name)), counter);
    ++counter;
    return true;
}

int ZipData::indexOf(const QString& name) const
{
    return nameIndex_.value(withoutTrailingSeparator(name), -1);
}

QVariant ZipData::data(int index, int role)
{
    if (index < 0 || index >= count())
        return {};
    switch (role) {
    case ZipRoleDisplay:
    case ZipRoleFullName:
        return QString::fromUtf8(names_[size_t(index)]);
    case ZipRoleKind:
        return (attributes_[size_t(index)] & kFolderAttribute) ? int(ZipKindFolder) : int(ZipKindFile);
    default:
        return zipDataByRole(names_[size_t(index)].constData(), role);
    }
}

QVariant ZipData::zipDataByRole(const char* name, int role)
{
    const QString decoded = QString::fromUtf8(name);
    const int index = indexOf(decoded);
    if (index < 0)
        return {};
    switch (role) {
    case ZipRoleDisplay:
    case ZipRoleFullName:
        return decoded;
    case ZipRoleKind:
        return (attributes_[size_t(index)] & kFolderAttribute) ? int(ZipKindFolder) : int(ZipKindFile);
    case ZipRoleDecoration:
    case ZipRoleBytes:
    case ZipRoleImage:
    case ZipRoleDateTime:
        break;
    default:
        return {};
    }

    std::lock_guard lock(mutex_);
    if (!archive_)
        return {};
    if (role == ZipRoleDecoration) {
        if (const QPixmap* cached = thumbnails_.object(decoded))
            return *cached;
    }

    unzFile archive = handle(archive_);
    int located = unzLocateFile(archive, name, 1);
    if (located != UNZ_OK) {
        unzGoToFirstFile(archive);
        located = unzLocateFile(archive, name, 1);
        if (located != UNZ_OK) {
            qCritical("zipDataByRole - %s not found, code %d", name, located);
            return {};
        }
    }

    EntryInfo entry;
    char nameBuffer[kNameBuffer] = {};
    if (unzGetCurrentFileInfo(archive, &entry.info, nameBuffer, kNameBuffer - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
        qCritical("zipDataByRole - %s not found, code %d", name, UNZ_BADZIPFILE);
        return {};
    }
    if (qstrcmp(nameBuffer, name) != 0)
        qCritical("zipDataByRole: name = %s, namebuf = %s", name, nameBuffer);
    const unz_file_info& i = entry.info;
    if (i.flag & 1) {
        qDebug("zipDataByRole, unz_file_info:\n  version = %lu\n  version_needed = %lu\n  flag = %lu\n"
               "  compression_method = %lu\n  dosDate = %lu\n  crc = 0lx%lX\n  compressed_size = %lu\n"
               "  uncompressed_size = %lu\n  size_filename = %lu\n  size_file_extra = %lu\n"
               "  size_file_comment = %lu\n  disk_num_start = %lu\n  internal_fa = %lu\n  external_fa = %lu",
               i.version, i.version_needed, i.flag, i.compression_method, i.dosDate, i.crc, i.compressed_size,
               i.uncompressed_size, i.size_filename, i.size_file_extra, i.size_file_comment, i.disk_num_start,
               i.internal_fa, i.external_fa);
    }

    const QByteArray stored(name);
    switch (role) {
    case ZipRoleBytes:
        return readMember(entry, stored);
    case ZipRoleImage:
        return loadImage(entry, stored);
    case ZipRoleDateTime: {
        const unsigned long d = i.dosDate;
        QDate date;
        QTime time;
        if (d != 0) {
            date = QDate(int((d >> 25) + 1980), int((d >> 21) & 15), int((d >> 16) & 31));
            time = QTime(int((d >> 11) & 31), int((d >> 5) & 63), int(d & 31) * 2);
        } else {
            const tm_unz& t = i.tmu_date;
            date = QDate(int(t.tm_year), int(t.tm_mon) + 1, int(t.tm_mday));
            time = QTime(int(t.tm_hour), int(t.tm_min), int(t.tm_sec));
        }
        return QDateTime(date, time, Qt::LocalTime);
    }
    default:
        return thumbnail(entry, stored);
    }
}

QByteArray ZipData::readMember(const EntryInfo& entry, const QByteArray& name)
{
    const unz_file_info& info = entry.info;
    const bool encrypted = (info.flag & 1) != 0;
    const char* password = encrypted && !password_.isEmpty() ? password_.constData() : nullptr;
    unzFile archive = handle(archive_);

    // The declared size sizes the buffer: it is checked before anything is
    // allocated, so a few header bytes cannot ask for gigabytes.
    if (uint64_t(info.uncompressed_size) > kMaxMemberBytes) {
        logCritical(fmt::format("zip member {:s} declares {:d} bytes, more than the {:d} accepted\n",
                                name.constData(), uint64_t(info.uncompressed_size), kMaxMemberBytes));
        return {};
    }

    const int opened = unzOpenCurrentFilePassword(archive, password);
    if (opened != UNZ_OK) {
        if (password)
            logCritical(fmt::format("error {:d} opening stream for {:s} with the password given\n", opened,
                                    name.constData()));
        else
            logCritical(fmt::format("error {:d} opening stream for {:s}, no password\n", opened, name.constData()));
        return {};
    }

    const int size = int(info.uncompressed_size);
    QByteArray bytes(size, Qt::Uninitialized);
    const int read = size > 0 ? unzReadCurrentFile(archive, bytes.data(), unsigned(size)) : 0;
    if (read < 0) {
        logCritical(fmt::format("unzReadCurrentFile, error {:d} reading stream {:s} of {:d} bytes\n", read,
                                name.constData(), size));
        bytes.clear();
    } else if (read != size) {
        logCritical(fmt::format("unzReadCurrentFile, error reading stream {:s} ({:d} of {:d})\n", name.constData(),
                                read, size));
        bytes.clear();
    }
    if (unzCloseCurrentFile(archive) == UNZ_CRCERROR) {
        logCritical(fmt::format("unzCloseCurrentFile, CRC error on {:s}\n", name.constData()));
        bytes.clear();
    }
    return bytes;
}

QVariant ZipData::thumbnail(const EntryInfo& entry, const QByteArray& name)
{
    // Pixmaps exist only beside a GUI application object.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QByteArray bytes = readMember(entry, name);
    const QByteArray extension = extensionOf(name);
    QImage image;
    if (decodedByQt(extension) && bytes.size() <= kQtThumbnailBytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!Document::FileFormat::readQtImage(buffer, extension, image))
            return {};
        if (std::max(image.width(), image.height()) > thumbnailEdge_ * 3 / 2)
            image = image.scaled(thumbnailEdge_, thumbnailEdge_, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        Document::FileFormat::FileFormatManager manager;
        if (!manager.LoadThumbnailFromDevice(&buffer, QString::fromUtf8(extension), image, thumbnailEdge_, nullptr))
            return {};
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull())
        return {};
    thumbnails_.insert(QString::fromUtf8(name), new QPixmap(pixmap), 1);
    return pixmap;
}

QImage ZipData::loadImage(const EntryInfo& entry, const QByteArray& name)
{
    if (!name.contains('.'))
        return {};
    const QByteArray bytes = readMember(entry, name);
    if (bytes.isEmpty())
        return {};
    const QByteArray extension = extensionOf(name);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImage image;
    if (decodedByQt(extension)) {
        Document::FileFormat::readQtImage(buffer, extension, image);
        return image;
    }
    // The reason of a failure stays with the manager: a message box here
    // would run an event loop while the archive lock is held.
    Document::FileFormat::FileFormatManager manager;
    QObject::disconnect(&manager, &Document::FileFormat::FileFormatManager::ShowWarning, nullptr, nullptr);
    DataStorage::PixelPlane plane;
    Pelor::Document::MetaData::ptr noMetadata;
    if (manager.LoadFromDevice(&buffer, QString::fromUtf8(extension), plane, noMetadata, nullptr, nullptr))
        DataStorage::pixelPlaneToQImage(image, {}, plane, false);
    return image;
}

} // namespace Pelor
