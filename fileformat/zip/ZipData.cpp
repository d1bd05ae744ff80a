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
#include <QTextCodec>
#include <QtDebug>

#include <fmt/format.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <vector>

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

// The bytes as UTF-8 when they are valid UTF-8.
bool utf8Text(const QByteArray& bytes, QString& text)
{
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

uint16_t le16(const QByteArray& b, int at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// The name of a member as text: the Info-ZIP Unicode Path extra field
// (0x7075, version 1, the CRC-32 of the stored name, the name in UTF-8) when
// it belongs to the stored name; else the stored name as UTF-8 when it is
// valid UTF-8; else as code page 437.
QString memberText(const QByteArray& stored, const QByteArray& extra)
{
    QString text;
    for (int at = 0; at + 4 <= extra.size();) {
        const int size = le16(extra, at + 2);
        if (at + 4 + size > extra.size())
            break;
        if (le16(extra, at) == 0x7075 && size >= 5 && extra[at + 4] == 1) {
            const uint32_t crc = uint32_t(uint8_t(extra[at + 5])) | uint32_t(uint8_t(extra[at + 6])) << 8 |
                                 uint32_t(uint8_t(extra[at + 7])) << 16 | uint32_t(uint8_t(extra[at + 8])) << 24;
            const uLong storedCrc =
                crc32(0L, reinterpret_cast<const Bytef*>(stored.constData()), uInt(stored.size()));
            if (crc == uint32_t(storedCrc) && utf8Text(extra.mid(at + 9, size - 5), text))
                return text;
        }
        at += 4 + size;
    }
    if (utf8Text(stored, text))
        return text;
    // Code page 437 is one character a byte. Qt's (ICU's) table swaps three
    // control bytes; below 0x80 the bytes are ASCII, as zip tools read them.
    static QTextCodec* const cp437 = QTextCodec::codecForName("IBM437");
    text = cp437->toUnicode(stored);
    for (int i = 0; i < stored.size(); ++i)
        if (uint8_t(stored[i]) < 0x80)
            text[i] = QChar(uint8_t(stored[i]));
    return text;
}

// What a compression method is called, for the line that refuses it.
const char* methodName(unsigned long method)
{
    switch (method) {
    case 1: return "shrink";
    case 6: return "implode";
    case 9: return "deflate64";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "xz";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES encryption";
    default: return "unknown";
    }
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
    stream_ = Stream{};
    if (archive_) {
        unzClose(handle(archive_));
        archive_ = nullptr;
    }
    names_.clear();
    attributes_.clear();
    texts_.clear();
    places_.clear();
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
    texts_.reserve(reserve);
    places_.reserve(reserve);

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

void ZipData::addMember(const QByteArray& stored, const QString& text, uint32_t attributes, const Place& place,
                        int& counter)
{
    names_.push_back(stored);
    attributes_.push_back(attributes);
    texts_.push_back(text);
    places_.push_back(place);
    nameIndex_.insert(withoutTrailingSeparator(text), counter);
    ++counter;
}

bool ZipData::scanEntry(int& counter, std::set<QByteArray>& foldersSeen)
{
    unz_file_info64 info{};
    char nameBuffer[kNameBuffer] = {};
    unzFile archive = handle(archive_);
    if (unzGetCurrentFileInfo64(archive, &info, nameBuffer, kNameBuffer - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // The extra field only for the Unicode Path field of the name.
    QByteArray extra;
    if (info.size_file_extra != 0) {
        extra.resize(int(info.size_file_extra));
        unz_file_info64 again{};
        if (unzGetCurrentFileInfo64(archive, &again, nullptr, 0, extra.data(), uLong(extra.size()), nullptr, 0) !=
            UNZ_OK)
            return false;
    }
    unz64_file_pos position{};
    if (unzGetFilePos64(archive, &position) != UNZ_OK)
        return false;
    const Place place{position.pos_in_zip_directory, position.num_of_file, true};
    const QByteArray name(nameBuffer);
    const QString text = memberText(name, extra);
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
                // The folder's text is the name's text up to its separator
                // (the separator is ASCII in every encoding read here).
                const int textSeparator = text.lastIndexOf(QLatin1Char(name[p]));
                addMember(withSeparator, text.left(textSeparator + 1), kFolderAttribute, Place{}, counter);
            }
        }
    }
    addMember(name, text, attributes, place, counter);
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
        return texts_[size_t(index)];
    case ZipRoleKind:
        return (attributes_[size_t(index)] & kFolderAttribute) ? int(ZipKindFolder) : int(ZipKindFile);
    default:
        return zipDataByRole(index, role);
    }
}

QVariant ZipData::zipDataByRole(int index, int role)
{
    const QString& decoded = texts_[size_t(index)];
    const char* name = names_[size_t(index)].constData();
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
        if (const QPixmap* cached = thumbnails_.object(QString::number(index)))
            return *cached;
    }

    EntryInfo entry;
    if (!makeCurrent(index, entry))
        return {};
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
        return thumbnail(entry, stored, QString::number(index));
    }
}

bool ZipData::makeCurrent(int index, EntryInfo& entry)
{
    const char* name = names_[size_t(index)].constData();
    unzFile archive = handle(archive_);
    // The member's own entry: a look-up by name would find the first of two
    // equal names and no name of 256 bytes or more.
    const Place& place = places_[size_t(index)];
    const unz64_file_pos position{place.directoryOffset, place.number};
    const int located = place.inArchive ? unzGoToFilePos64(archive, &position) : UNZ_END_OF_LIST_OF_FILE;
    if (located != UNZ_OK) {
        qCritical("zipDataByRole - %s not found, code %d", name, located);
        return false;
    }
    char nameBuffer[kNameBuffer] = {};
    if (unzGetCurrentFileInfo(archive, &entry.info, nameBuffer, kNameBuffer - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
        qCritical("zipDataByRole - %s not found, code %d", name, UNZ_BADZIPFILE);
        return false;
    }
    if (qstrcmp(nameBuffer, name) != 0)
        qCritical("zipDataByRole: name = %s, namebuf = %s", name, nameBuffer);
    return true;
}

bool ZipData::openCurrent(const EntryInfo& entry, const QByteArray& name, bool capped)
{
    const unz_file_info& info = entry.info;
    const bool encrypted = (info.flag & 1) != 0;
    const char* password = encrypted && !password_.isEmpty() ? password_.constData() : nullptr;
    unzFile archive = handle(archive_);

    // Only what minizip decodes: it hands a bzip2 member on as its
    // compressed bytes, and reads an encrypted one without a password as
    // if it were plain.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        logCritical(fmt::format("zip member {:s} is compressed with method {:d} ({:s}), which is not read: only "
                                "stored and deflated members are\n",
                                name.constData(), info.compression_method, methodName(info.compression_method)));
        fault_ = fmt::format("it is compressed with method {:d} ({:s}), which is not read: only stored and deflated "
                             "members are",
                             info.compression_method, methodName(info.compression_method));
        return false;
    }
    if (encrypted && !password) {
        logCritical(fmt::format("zip member {:s} is encrypted and no password is given\n", name.constData()));
        fault_ = "it is encrypted and no password is given";
        return false;
    }

    // Sizes kept in the ZIP64 extended information field: minizip 1.1 does
    // not read that field on 64-bit systems (it compares the 32-bit marker
    // with a 64-bit -1), so it would neither know where the member ends nor
    // check its CRC.
    constexpr unsigned long kZip64Marker = 0xFFFFFFFFul;
    if (info.uncompressed_size == kZip64Marker || info.compressed_size == kZip64Marker) {
        logCritical(fmt::format("zip member {:s} keeps its sizes in the ZIP64 field, which the zip library does "
                                "not read here: the member is not read\n",
                                name.constData()));
        fault_ = "it keeps its sizes in the ZIP64 field, which the zip library does not read here";
        return false;
    }

    // The declared size sizes the buffer: it is checked before anything is
    // allocated, so a few header bytes cannot ask for gigabytes.
    if (capped && uint64_t(info.uncompressed_size) > kMaxMemberBytes) {
        logCritical(fmt::format("zip member {:s} declares {:d} bytes, more than the {:d} accepted\n",
                                name.constData(), uint64_t(info.uncompressed_size), kMaxMemberBytes));
        fault_ = fmt::format("it declares {:d} bytes, more than the {:d} accepted", uint64_t(info.uncompressed_size),
                             kMaxMemberBytes);
        return false;
    }

    const int opened = unzOpenCurrentFilePassword(archive, password);
    if (opened != UNZ_OK) {
        // minizip's "bad zip file" on opening: the member's local header is
        // missing or says other than the central directory (name, method,
        // CRC or sizes; Python's reader and unzip take some of these from
        // the central directory, minizip refuses them all).
        const char* cause = opened == UNZ_BADZIPFILE
                                ? " (its local header is damaged or does not agree with the central directory)"
                                : "";
        if (password)
            logCritical(fmt::format("error {:d} opening stream for {:s} with the password given{:s}\n", opened,
                                    name.constData(), cause));
        else
            logCritical(fmt::format("error {:d} opening stream for {:s}, no password{:s}\n", opened,
                                    name.constData(), cause));
        fault_ = opened == UNZ_BADZIPFILE ? "its local header is damaged or does not agree with the central directory"
                                          : fmt::format("the zip library gives error {:d} opening it", opened);
        return false;
    }
    return true;
}

QByteArray ZipData::readMember(const EntryInfo& entry, const QByteArray& name)
{
    const unz_file_info& info = entry.info;
    if (!openCurrent(entry, name, true))
        return {};
    unzFile archive = handle(archive_);
    const int size = int(info.uncompressed_size);
    QByteArray bytes(size, Qt::Uninitialized);
    const int read = size > 0 ? unzReadCurrentFile(archive, bytes.data(), unsigned(size)) : 0;
    if (read < 0) {
        logCritical(fmt::format("unzReadCurrentFile, error {:d} reading stream {:s} of {:d} bytes\n", read,
                                name.constData(), size));
        fault_ = fmt::format("its data cannot be read (zip library error {:d})", read);
        bytes.clear();
    } else if (read != size) {
        logCritical(fmt::format("unzReadCurrentFile, error reading stream {:s} ({:d} of {:d})\n", name.constData(),
                                read, size));
        fault_ = fmt::format("its data end after {:d} of the {:d} bytes it declares", read, size);
        bytes.clear();
    }
    if (unzCloseCurrentFile(archive) == UNZ_CRCERROR) {
        logCritical(fmt::format("unzCloseCurrentFile, CRC error on {:s}\n", name.constData()));
        fault_ = "its data do not match its CRC";
        bytes.clear();
    }
    return bytes;
}

bool ZipData::openStream(int index, uint64_t& size)
{
    if (index < 0 || index >= count())
        return false;
    std::lock_guard lock(mutex_);
    endStream();
    fault_.clear();
    EntryInfo entry;
    const QByteArray& name = names_[size_t(index)];
    if (!archive_ || !makeCurrent(index, entry))
        return false;
    const unz_file_info& info = entry.info;
    if (info.compression_method != 0) {
        // A compressed member is inflated whole, within the cap.
        QByteArray bytes = readMember(entry, name);
        if (bytes.isEmpty() && info.uncompressed_size != 0)
            return false;
        stream_.bytes = std::move(bytes);
        stream_.size = uint64_t(stream_.bytes.size());
    } else {
        // A stored member is read where it lies, at any size: minizip names
        // the offset of its data and checks its CRC in one pass through it.
        if (!openCurrent(entry, name, false))
            return false;
        unzFile archive = handle(archive_);
        const uint64_t offset = unzGetCurrentFileZStreamPos64(archive);
        std::vector<char> scratch(size_t(1) << 20);
        uint64_t read = 0;
        int got = 0;
        while ((got = unzReadCurrentFile(archive, scratch.data(), unsigned(scratch.size()))) > 0)
            read += uint64_t(got);
        const int closed = unzCloseCurrentFile(archive);
        if (got < 0 || read != uint64_t(info.uncompressed_size)) {
            logCritical(fmt::format("unzReadCurrentFile, error reading stream {:s} ({:d} of {:d})\n",
                                    name.constData(), read, uint64_t(info.uncompressed_size)));
            fault_ = got < 0 ? fmt::format("its data cannot be read (zip library error {:d})", got)
                             : fmt::format("its data end after {:d} of the {:d} bytes it declares", read,
                                           uint64_t(info.uncompressed_size));
            return false;
        }
        if (closed == UNZ_CRCERROR) {
            logCritical(fmt::format("unzCloseCurrentFile, CRC error on {:s}\n", name.constData()));
            fault_ = "its data do not match its CRC";
            return false;
        }
        stream_.file = std::make_unique<QFile>(path_);
        if (!stream_.file->open(QIODevice::ReadOnly)) {
            stream_ = Stream{};
            return false;
        }
        stream_.offset = offset;
        stream_.size = read;
    }
    stream_.open = true;
    size = stream_.size;
    return true;
}

qint64 ZipData::readStreamAt(uint64_t position, char* data, qint64 count)
{
    std::lock_guard lock(mutex_);
    if (!stream_.open || count < 0)
        return -1;
    if (position >= stream_.size)
        return 0;
    const qint64 wanted = qint64(std::min<uint64_t>(uint64_t(count), stream_.size - position));
    if (!stream_.file) {
        std::copy_n(stream_.bytes.constData() + position, wanted, data);
        return wanted;
    }
    if (!stream_.file->seek(qint64(stream_.offset + position)))
        return -1;
    const qint64 got = stream_.file->read(data, wanted);
    return got == wanted ? got : -1;
}

QString ZipData::lastFault()
{
    std::lock_guard lock(mutex_);
    return QString::fromStdString(fault_);
}

void ZipData::closeStream()
{
    std::lock_guard lock(mutex_);
    endStream();
}

void ZipData::endStream() { stream_ = Stream{}; }

QVariant ZipData::thumbnail(const EntryInfo& entry, const QByteArray& name, const QString& key)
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
    thumbnails_.insert(key, new QPixmap(pixmap), 1);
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
