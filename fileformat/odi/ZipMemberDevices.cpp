// Zip member devices: reading through ZipData's open member, writing
// through minizip over a QIODevice.

#include "fileformat/odi/ZipMemberDevices.h"

#include "app/CountWords.h"
#include "app/XmlReaderBound.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include <minizip/zip.h>

#include <algorithm>
#include <stdexcept>

namespace Pelor::Document::FileFormat {

namespace {

// Names as text, ignoring the case of ASCII letters only.
bool sameAsciiNoCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    const auto lower = [](QChar c) {
        return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 32) : c;
    };
    for (int i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// minizip's file functions over a QIODevice; the stream is a heap record
// deleted by the close function.
struct DeviceStream {
    QIODevice* device;
    bool error = false;
};

voidpf deviceOpen(voidpf opaque, const void* /*filename*/, int /*mode*/) { return new DeviceStream{static_cast<QIODevice*>(opaque)}; }

uLong deviceRead(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size)
{
    auto* s = static_cast<DeviceStream*>(stream);
    const qint64 got = s->device->read(static_cast<char*>(buffer), qint64(size));
    if (got < 0) {
        s->error = true;
        return 0;
    }
    return uLong(got);
}

uLong deviceWrite(voidpf /*opaque*/, voidpf stream, const void* buffer, uLong size)
{
    auto* s = static_cast<DeviceStream*>(stream);
    const char* bytes = static_cast<const char*>(buffer);
    qint64 written = s->device->write(bytes, qint64(size));
    // A short count tells no reason: the rest is written once more, which
    // goes, or fails with the system's words (a full disk, a file too large).
    if (written > 0 && written < qint64(size)) {
        const qint64 more = s->device->write(bytes + written, qint64(size) - written);
        if (more > 0)
            written += more;
    }
    if (written != qint64(size)) {
        s->error = true;
        return written < 0 ? 0 : uLong(written);
    }
    return size;
}

ZPOS64_T deviceTell(voidpf /*opaque*/, voidpf stream)
{
    return ZPOS64_T(static_cast<DeviceStream*>(stream)->device->pos());
}

long deviceSeek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin)
{
    QIODevice* device = static_cast<DeviceStream*>(stream)->device;
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = device->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = device->size();
    return device->seek(base + qint64(offset)) ? 0 : -1;
}

int deviceClose(voidpf /*opaque*/, voidpf stream)
{
    auto* s = static_cast<DeviceStream*>(stream);
    const bool error = s->error;
    delete s;
    return error ? -1 : 0;
}

int deviceError(voidpf /*opaque*/, voidpf stream) { return static_cast<DeviceStream*>(stream)->error ? 1 : 0; }

constexpr const char* kImagePath[] = {"office:document-content", "office:body", "office:image", "draw:frame",
                                      "draw:image"};

} // namespace

void OdiArchive::Open(const QString& fileName)
{
    m_data.close();
    if (!m_data.open(fileName))
        throw std::runtime_error("Not open zip file!");
}

int OdiArchive::IndexOfMember(const QByteArray& name) const
{
    const QString text = QString::fromUtf8(name);
    for (int i = 0; i < m_data.count(); ++i)
        if (sameAsciiNoCase(m_data.name(i), text))
            return i;
    return -1;
}

int OdiArchive::CountOfMembers(const QByteArray& name) const
{
    const QString text = QString::fromUtf8(name);
    int count = 0;
    for (int i = 0; i < m_data.count(); ++i)
        count += sameAsciiNoCase(m_data.name(i), text) ? 1 : 0;
    return count;
}

std::shared_ptr<FileInZip> OdiArchive::OpenMember(const QByteArray& name)
{
    if (!m_current.expired())
        return nullptr;
    auto device = std::make_shared<FileInZip>(this, name);
    if (!device->open(QIODevice::ReadOnly))
        return nullptr;
    m_current = device;
    return device;
}

QByteArray OdiArchive::FindImageMember(bool* contentRead, QString* xmlError, QString* refused)
{
    if (refused)
        refused->clear();
    std::shared_ptr<FileInZip> content = OpenMember("content.xml");
    if (contentRead)
        *contentRead = bool(content);
    if (!content)
        return {};
    // The whole member, counted before Qt's reader takes it; a stored one
    // (of any size) within the cap of a compressed one.
    const qint64 size = content->size();
    const QByteArray bytes = size > qint64(ZipData::kMaxMemberBytes) ? QByteArray() : content->readAll();
    const QString bound = size > qint64(ZipData::kMaxMemberBytes)
                              ? QStringLiteral("it holds %1, more than the reader takes")
                                    .arg(countOf(size, "byte", "bytes"))
                              : xmlReaderBoundCause(bytes);
    if (!bound.isEmpty()) {
        if (refused)
            *refused = bound;
        return {};
    }
    QXmlStreamReader xml(bytes);
    xml.setNamespaceProcessing(false);
    int level = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.qualifiedName() != QLatin1String(kImagePath[level]))
                continue;
            ++level;
            if (level == int(std::size(kImagePath))) {
                const QStringRef href = xml.attributes().value(QLatin1String("xlink:href"));
                return href.isEmpty() ? QByteArray() : href.toString().toUtf8();
            }
        } else if (token == QXmlStreamReader::EndElement && level > 0 &&
                   xml.qualifiedName() == QLatin1String(kImagePath[level - 1])) {
            return {};
        }
    }
    if (xmlError && xml.hasError())
        *xmlError = QStringLiteral("line %1, column %2: %3")
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber())
                        .arg(xml.errorString());
    return {};
}

FileInZip::FileInZip(OdiArchive* archive, const QByteArray& name) : m_archive(archive), m_name(name) {}

bool FileInZip::open(OpenMode mode)
{
    if ((mode & QIODevice::WriteOnly) || !m_archive)
        return false;
    // A name that two members answer to is refused: readers differ in
    // which of them they take (minizip the first, Python's zipfile the
    // last), so either would be a guess at the picture.
    const int index = m_archive->IndexOfMember(m_name);
    if (index < 0 || m_archive->CountOfMembers(m_name) > 1 ||
        (m_archive->Data().attributes(index) & ZipData::kFolderAttribute))
        return false;
    // A stored member (the package writer stores its image) is read where
    // it lies, at any size; a compressed one is inflated within the
    // reader's cap.
    uint64_t size = 0;
    if (!m_archive->Data().openStream(index, size))
        return false;
    m_uncompressedSize = qint64(size);
    // Unbuffered, so that readData starts at pos().
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

void FileInZip::close()
{
    if (isOpen())
        m_archive->Data().closeStream();
    QIODevice::close();
    m_uncompressedSize = 0;
}

qint64 FileInZip::size() const { return isOpen() ? m_uncompressedSize : 0; }

bool FileInZip::seek(qint64 pos)
{
    if (!isOpen() || pos < 0 || pos >= m_uncompressedSize)
        return false;
    return QIODevice::seek(pos);
}

qint64 FileInZip::readData(char* data, qint64 maxSize)
{
    return m_archive->Data().readStreamAt(uint64_t(pos()), data, maxSize);
}

qint64 FileInZip::writeData(const char* /*data*/, qint64 /*maxSize*/) { return -1; }

void* openZipWriter(QIODevice* device)
{
    if (!device || !device->isWritable())
        return nullptr;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = deviceOpen;
    functions.zread_file = deviceRead;
    functions.zwrite_file = deviceWrite;
    functions.ztell64_file = deviceTell;
    functions.zseek64_file = deviceSeek;
    functions.zclose_file = deviceClose;
    functions.zerror_file = deviceError;
    functions.opaque = device;
    return zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
}

NewFileInZip::NewFileInZip(void* zip, const QByteArray& name, int compression)
    : m_zip(zip), m_name(name), m_compression(compression)
{
}

NewFileInZip::~NewFileInZip()
{
    if (isOpen())
        close();
}

bool NewFileInZip::open(OpenMode mode)
{
    if (!m_zip || (mode & QIODevice::ReadOnly))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = uInt(now.time().second());
    info.tmz_date.tm_min = uInt(now.time().minute());
    info.tmz_date.tm_hour = uInt(now.time().hour());
    info.tmz_date.tm_mday = uInt(now.date().day());
    info.tmz_date.tm_mon = uInt(now.date().month() - 1);
    info.tmz_date.tm_year = uInt(now.date().year());
    const int method = m_compression == 0 ? 0 : Z_DEFLATED;
    if (zipOpenNewFileInZip(m_zip, m_name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                            m_compression) != ZIP_OK)
        return false;
    m_finished = false;
    return QIODevice::open(mode);
}

void NewFileInZip::close()
{
    if (!isOpen())
        return;
    m_finished = zipCloseFileInZip(m_zip) == ZIP_OK;
    QIODevice::close();
}

qint64 NewFileInZip::readData(char* /*data*/, qint64 /*maxSize*/) { return -1; }

qint64 NewFileInZip::writeData(const char* data, qint64 maxSize)
{
    // minizip takes 32-bit lengths: write in slices.
    qint64 done = 0;
    while (done < maxSize) {
        const unsigned slice = unsigned(std::min<qint64>(maxSize - done, 1 << 30));
        if (zipWriteInFileInZip(m_zip, data + done, slice) != ZIP_OK)
            return -1;
        done += slice;
    }
    return maxSize;
}

} // namespace Pelor::Document::FileFormat
