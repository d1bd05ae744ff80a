// The JPEG structure: construction of the library objects, the sources, the
// segment readers, decoding into a plane and the compression steps. Every
// library call goes through the C shim; a -1 from it becomes FileFormatError.

#include "fileformat/jpeg/JpegFileStruct.h"
#include "fileformat/core/StoredText.h"

#include "app/CountWords.h"
#include "cmm/planes/QImageConversion.h"
#include "cmm/planes/Thumbnail.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/ExifOrientation.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/RowStrips.h"
#include "fileformat/core/ScreenResolution.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/metadata/IptcRecordBlock.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/metadata/TagsFileStruct.h"
#include "fileformat/png/PngSoftware.h"
#include "fileformat/psd/PsdFileStruct.h"
#include "fileformat/psd/PsdKeys.h"

#include <QBuffer>

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <limits>

// The C++ ends of the shim's callbacks: the owner is the source manager (or,
// for writing, the output device). None of them lets an exception out.
extern "C" long pelor_jpeg_owner_read(void* owner, unsigned char* data, long count)
{
    try {
        return long(static_cast<Pelor::Document::FileFormat::MyJpegSourceMgr*>(owner)->Read(
            reinterpret_cast<char*>(data), count));
    } catch (...) {
        return -1;
    }
}

extern "C" int pelor_jpeg_owner_seek(void* owner, long long position)
{
    try {
        return static_cast<Pelor::Document::FileFormat::MyJpegSourceMgr*>(owner)->Seek(position) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" long long pelor_jpeg_owner_pos(void* owner)
{
    try {
        return static_cast<Pelor::Document::FileFormat::MyJpegSourceMgr*>(owner)->Pos();
    } catch (...) {
        return 0;
    }
}

extern "C" int pelor_jpeg_owner_write(void* owner, const unsigned char* data, long count)
{
    try {
        auto* device = static_cast<QIODevice*>(owner);
        return device && device->write(reinterpret_cast<const char*>(data), count) == count ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

extern "C" void pelor_jpeg_owner_segment(void* owner, int marker, const unsigned char* data, unsigned length)
{
    try {
        static_cast<Pelor::Document::FileFormat::MyJpegSourceMgr*>(owner)->ReadSegment(marker, data, length);
    } catch (...) {
        // A segment that cannot be kept is dropped; the image is unaffected.
    }
}

namespace Pelor::Document::FileFormat {

namespace {

constexpr char kXmpIdentifier[] = "http://ns.adobe.com/xap/1.0/"; // 28 characters
constexpr char kXmpExtensionIdentifier[] = "http://ns.adobe.com/xmp/extension/"; // 34 characters and its zero
constexpr int64_t kJpegMemoryCap = int64_t(1) << 30;

uint16_t exifU16(const uint8_t* p, bool little)
{
    return little ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

uint32_t exifU32(const uint8_t* p, bool little)
{
    return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                  : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

// ---- segment readers: payload = the segment after its 2-byte length ----

void MyJpegSourceMgr::ReadSegment(int marker, const uint8_t* data, unsigned length)
{
    if (marker == JPEG_APP0 + 2 && length >= 4 && std::memcmp(data, "MPF", 4) == 0)
        ReadMpfMarker(data, length);
    else if (marker == JPEG_APP0 + 2)
        ReadIccMarker(data, length);
    else if (marker == JPEG_APP0 + 1)
        ReadApp1Marker(data, length);
    else if (marker == JPEG_COM)
        m_comments.append(Utf8OrWindows1252Text(QByteArray(reinterpret_cast<const char*>(data), int(length))));
    else if (marker == JPEG_APP0 + 13)
        ReadPhotoshopMarker(data, length);
}

void MyJpegSourceMgr::ReadIccMarker(const uint8_t* data, unsigned length)
{
    if (length + 2 <= 15 || std::memcmp(data, "ICC_PROFILE", 11) != 0)
        return;
    const unsigned number = data[12];
    const unsigned count = data[13];
    if (m_iccChunks.empty() && count != 0)
        m_iccChunks.resize(count);
    const QByteArray chunk(reinterpret_cast<const char*>(data + 14), int(length - 14));
    if (number >= 1 && number <= m_iccChunks.size())
        m_iccChunks[number - 1].append(chunk);
    else
        m_iccUnnumbered.emplace_back(number, chunk);
}

// The multi-picture index: a TIFF header after "MPF" and its zero byte,
// the index directory with NumberOfImages (0xB001, one LONG). The pictures
// after the first are further streams past the first one's end, which the
// decoder never reaches; they are counted to be told.
void MyJpegSourceMgr::ReadMpfMarker(const uint8_t* data, unsigned length)
{
    const uint8_t* tiff = data + 4;
    const uint64_t size = length - 4;
    if (size < 8 || !((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M')))
        return;
    const bool little = tiff[0] == 'I';
    const uint64_t ifd = exifU32(tiff + 4, little);
    if (exifU16(tiff + 2, little) != 42 || ifd + 2 > size)
        return;
    const unsigned entries = exifU16(tiff + ifd, little);
    for (unsigned i = 0; i < entries && ifd + 2 + 12 * uint64_t(i + 1) <= size; ++i) {
        const uint8_t* entry = tiff + ifd + 2 + 12 * i;
        if (exifU16(entry, little) == 0xB001 && exifU16(entry + 2, little) == 4 && exifU32(entry + 4, little) == 1)
            m_mpfPictures = exifU32(entry + 8, little);
    }
}

void MyJpegSourceMgr::ReadApp1Marker(const uint8_t* data, unsigned length)
{
    if (length + 2 <= 7)
        return;
    if (std::memcmp(data, "Exif", 4) == 0) {
        // A block too large for one segment goes on in the next ones, which
        // begin with no TIFF header of their own.
        // A later block with a TIFF header of its own is kept apart, for
        // the load to read into the first.
        const auto hasHeader = [](const QByteArray& b) {
            return b.startsWith(QByteArray("MM\0*", 4)) || b.startsWith(QByteArray("II*\0", 4));
        };
        const QByteArray block(reinterpret_cast<const char*>(data + 6), int(length - 6));
        const bool header = hasHeader(block);
        if (m_exif.isEmpty() || (header && !hasHeader(m_exif)))
            m_exif = block;
        else if (header)
            m_exifLater.push_back(block);
        else
            (m_exifLater.empty() ? m_exif : m_exifLater.back()) += block;
        return;
    }
    if (length + 2 >= 31 && std::memcmp(data, kXmpIdentifier, 28) == 0) {
        const QByteArray packet(reinterpret_cast<const char*>(data + 29), int(length - 29));
        if (m_xmp.isEmpty())
            m_xmp = packet;
        else
            m_xmpLater.push_back(packet);
    }
    else if (length >= 75 && std::memcmp(data, kXmpExtensionIdentifier, 35) == 0)
        ReadXmpExtension(data, length);
}

// An extended XMP chunk: the identifier, the GUID (32 hexadecimal digits),
// the full size and this chunk's offset in it, and the chunk's bytes.
void MyJpegSourceMgr::ReadXmpExtension(const uint8_t* data, unsigned length)
{
    XmpChunks& chunks = m_xmpChunks[QByteArray(reinterpret_cast<const char*>(data + 35), 32)];
    chunks.sizes.push_back(exifU32(data + 67, false));
    const QByteArray part(reinterpret_cast<const char*>(data + 75), int(length - 75));
    const auto [at, added] = chunks.parts.emplace(exifU32(data + 71, false), part);
    if (!added && at->second != part)
        chunks.clash = true;
}

void MyJpegSourceMgr::JoinXmpExtension()
{
    m_xmpExtended.clear();
    m_xmpExtensionDamage.clear();
    const QByteArray guid = XmpExtensionGuid(m_xmp);
    if (guid.isEmpty())
        return;
    const auto found = m_xmpChunks.find(guid);
    if (found == m_xmpChunks.end()) {
        m_xmpExtensionDamage = QStringLiteral("the file holds no extended XMP of the GUID %1 that its XMP packet "
                                              "names")
                                   .arg(QString::fromLatin1(guid));
        return;
    }
    const XmpChunks& chunks = found->second;
    const uint32_t size = chunks.sizes.front();
    const bool sizesAgree =
        std::all_of(chunks.sizes.begin(), chunks.sizes.end(), [&](uint32_t s) { return s == size; });
    QByteArray joined;
    bool whole = sizesAgree && !chunks.clash;
    for (const auto& [offset, part] : chunks.parts) {
        if (!whole || offset != uint32_t(joined.size()) || uint64_t(offset) + uint64_t(part.size()) > size) {
            whole = false;
            break;
        }
        joined += part;
    }
    if (!whole || uint32_t(joined.size()) != size) {
        m_xmpExtensionDamage =
            QStringLiteral("the extended XMP of the GUID %1 is not whole: its chunks %2 (it is not read)")
                .arg(QString::fromLatin1(guid),
                     !sizesAgree ? QStringLiteral("state different sizes")
                     : chunks.clash ? QStringLiteral("of one offset differ")
                                    : QStringLiteral("do not cover its %1 once").arg(countOf(size, "byte", "bytes")));
        return;
    }
    if (MergedXmpPacket(m_xmp, joined).isEmpty()) {
        m_xmpExtensionDamage =
            QStringLiteral("the extended XMP of the GUID %1 does not read as XMP with the packet (it is not read)")
                .arg(QString::fromLatin1(guid));
        return;
    }
    m_xmpExtended = joined;
}

void MyJpegSourceMgr::MergeLaterXmpPackets()
{
    m_xmpDuplicateDamage.clear();
    if (m_xmpLater.empty())
        return;
    // A packet that names an extension keeps its own form: the extension
    // is found and saved by it.
    int merged = 0;
    for (const QByteArray& later : m_xmpLater) {
        const QByteArray both = XmpExtensionGuid(m_xmp).isEmpty() ? MergedXmpPacket(m_xmp, later) : QByteArray();
        if (!both.isEmpty()) {
            m_xmp = both;
            ++merged;
        }
    }
    m_xmpDuplicateDamage =
        LaterSegmentsWords(int(m_xmpLater.size()), merged, "standard XMP packet (APP1)", "standard XMP packets (APP1)",
                           XmpExtensionGuid(m_xmp).isEmpty() ? QStringLiteral("not XML that merges with the first")
                                                             : QStringLiteral("the first names an extended XMP"));
    m_xmpLater.clear();
}

QString MyJpegSourceMgr::LaterSegmentsWords(int later, int merged, const char* one, const char* many,
                                            const QString& why)
{
    const QString held =
        QStringLiteral("the file holds %1 after the first, where JPEG has one").arg(countOf(later, one, many));
    return merged == later ? QStringLiteral("%1: read into the first").arg(held)
                           : QStringLiteral("%1: %2 read into the first, %3 not read (%4)")
                                 .arg(held)
                                 .arg(merged)
                                 .arg(later - merged)
                                 .arg(why);
}

void MyJpegSourceMgr::ReadPhotoshopMarker(const uint8_t* data, unsigned length)
{
    unsigned pos = 0;
    // The identifier: up to and including the first zero, 16 bytes at most.
    while (pos < 16 && pos < length && data[pos++] != 0) {
    }
    if (length < 9 || std::memcmp(data, "Photoshop", 9) != 0)
        return;
    m_resources.append(reinterpret_cast<const char*>(data + pos), int(length - pos));
    WalkResources(false);
}

void MyJpegSourceMgr::WalkResources(bool atEnd)
{
    const auto* data = reinterpret_cast<const uint8_t*>(m_resources.constData());
    const uint64_t size = uint64_t(m_resources.size());
    uint64_t at = 0;
    if (m_padPending && size > 0) {
        m_padPending = false;
        if (data[0] == 0)
            at = 1;
    }
    // A resource: signature, id, a Pascal name padded to an even length,
    // the data size and the data padded to an even length.
    while (size - at >= 12) {
        const uint32_t signature = exifU32(data + at, false);
        const uint16_t id = exifU16(data + at + 4, false);
        const uint64_t nameBytes = unsigned(data[at + 6]) | 1u;
        const uint64_t start = at + 7 + nameBytes + 4;
        if (start > size)
            break;
        const uint32_t dataSize = exifU32(data + start - 4, false);
        const uint64_t padded = (uint64_t(dataSize) + 1) & ~uint64_t(1);
        const bool iptc = id == 0x0404 && dataSize != 0 && PsdFileStruct::IsResourceSignature(signature);
        const uint64_t present = size - start;
        if (present < dataSize) {
            if (atEnd && iptc)
                m_iptc = m_resources.mid(int(start));
            if (atEnd)
                m_resourceDamage =
                    QStringLiteral("the image resources of the Photoshop segments end inside resource %1, which "
                                   "claims %2 where %3 follow%4")
                        .arg(id)
                        .arg(countOf(dataSize, "byte", "bytes"), countText(int64_t(present)),
                             iptc ? QStringLiteral(" (the IPTC block is read from them)") : QString());
            break;
        }
        const uint64_t taken = std::min(padded, present);
        // A resource of another signature is passed over by its size, told
        // (exiftool ends its walk there).
        if (!PsdFileStruct::IsResourceSignature(signature) && m_resourceDamage.isEmpty())
            m_resourceDamage = QStringLiteral("the image resources of the Photoshop segments hold resource %1 under "
                                              "the signature \"%2\", which no resource has (its %3 are passed over)")
                                   .arg(id)
                                   .arg(fourCCText(signature), countOf(dataSize, "byte", "bytes"));
        if (iptc)
            m_iptc = m_resources.mid(int(start), int(taken));
        if ((id == 0x03ED || id == 0x040F || id == 0x0424) && dataSize != 0 &&
            PsdFileStruct::IsResourceSignature(signature))
            (id == 0x03ED   ? m_resourceResolution
             : id == 0x040F ? m_resourceProfile
                            : m_resourceXmp) = m_resources.mid(int(start), int(dataSize));
        if ((id == 0x0422 || (id == 0x0423 && m_resourceExif.isEmpty())) && dataSize != 0 &&
            PsdFileStruct::IsResourceSignature(signature))
            m_resourceExif = m_resources.mid(int(start), int(dataSize));
        // The JPEG writer writes the IPTC resource alone, and the PSD
        // writer what it writes of a PSD read: the rest is named by every
        // save as a PSD's is.
        const bool lost = id == 0x040B
                              ? m_resources.mid(int(start), int(dataSize)) != pngSoftwareText()
                              : !PsdFileStruct::IsResourceSavedAgain(id);
        if (lost && dataSize != 0 && PsdFileStruct::IsResourceSignature(signature) &&
            std::find(m_resourcesLeftOut.begin(), m_resourcesLeftOut.end(), id) == m_resourcesLeftOut.end())
            m_resourcesLeftOut.push_back(id);
        m_padPending = taken < padded;
        at = start + taken;
    }
    // Less than a resource's header left at the end, other than the zero
    // bytes of a segment's padding.
    if (atEnd && at < size && m_resourceDamage.isEmpty() &&
        std::any_of(data + at, data + size, [](uint8_t b) { return b != 0; }))
        m_resourceDamage = QStringLiteral("the image resources of the Photoshop segments end inside a resource's "
                                          "header (%1 left)")
                               .arg(countOf(int64_t(size - at), "byte", "bytes"));
    m_resources.remove(0, int(at));
}

void MyJpegSourceMgr::StartSegments()
{
    m_resources.clear();
    m_resourcesLeftOut.clear();
    m_resourceProfile.clear();
    m_resourceXmp.clear();
    m_resourceResolution.clear();
    m_resourceExif.clear();
    m_padPending = false;
    m_xmpChunks.clear();
    m_xmpLater.clear();
    m_xmpDuplicateDamage.clear();
    m_exifLater.clear();
    m_resourceDamage.clear();
    m_mpfPictures = 0;
}

void MyJpegSourceMgr::FinishSegments()
{
    WalkResources(true);
    // Without an APP1 EXIF block, the Photoshop segments' EXIF resource, as
    // a PSD's is read and as ImageMagick and exiftool read it.
    if (m_exif.isEmpty())
        m_exif = m_resourceExif;
    JoinXmpExtension();
    MergeLaterXmpPackets();
    m_resources.clear();
    m_padPending = false;
    m_xmpChunks.clear();
}

// ---- sources ----

bool FileJpegSourceMgr::Seek(qint64 position) { return m_device->seek(position); }
qint64 FileJpegSourceMgr::Pos() { return m_device->pos(); }
qint64 FileJpegSourceMgr::Read(char* data, qint64 count) { return m_device->read(data, count); }
bool FileJpegSourceMgr::GetChar(char* c) { return m_device->getChar(c); }

bool ExternalJpegSourceMgr::Seek(qint64 position) { return m_structure->Seek(position + m_baseOffset); }
qint64 ExternalJpegSourceMgr::Pos() { return m_structure->Pos() - m_baseOffset; }
qint64 ExternalJpegSourceMgr::Read(char* data, qint64 count) { return m_structure->ReadBytes(data, count); }
bool ExternalJpegSourceMgr::GetChar(char* c) { return m_structure->ReadBytes(c, 1) != 0; }

// ---- construction ----

void JpegFileStruct::CreateDecompressor()
{
    m_decompress = new jpeg_decompress_struct{};
    if (pelor_jpeg_create_decompress(m_decompress, &m_errorManager) != 0) {
        delete m_decompress;
        m_decompress = nullptr;
        throw FileFormatError(m_errorManager.message);
    }
    m_decompress->client_data = this;
    m_decompress->mem->max_memory_to_use = long(kJpegMemoryCap);
}

JpegFileStruct::JpegFileStruct(QIODevice* device) : BaseReadWrite(device, kBigEndian)
{
    if (!device)
        throwFormatError("Can not create JpegFileStruct!");
    CreateDecompressor();
    m_source = new FileJpegSourceMgr(device);
    device->seek(0);
    pelor_jpeg_install_source(m_decompress, &m_source->m_library, m_source);
}

JpegFileStruct::JpegFileStruct(BaseReadWrite* structure, quint32 offset) : BaseReadWrite(nullptr, kBigEndian)
{
    if (!structure)
        throwFormatError("Can not create JpegFileStruct!");
    CreateDecompressor();
    m_source = new ExternalJpegSourceMgr(structure, offset);
    pelor_jpeg_install_source(m_decompress, &m_source->m_library, m_source);
    structure->Seek(offset);
}

JpegFileStruct::JpegFileStruct(QIODevice* device, ForWriting) : BaseReadWrite(nullptr, kBigEndian)
{
    m_compress = new jpeg_compress_struct{};
    if (pelor_jpeg_create_compress(m_compress, &m_errorManager) != 0) {
        delete m_compress;
        m_compress = nullptr;
        throw FileFormatError(m_errorManager.message);
    }
    m_compress->client_data = this;
    m_output = device;
    m_destination = new PelorJpegDestination{};
    pelor_jpeg_install_destination(m_compress, m_destination, device);
}

JpegFileStruct::~JpegFileStruct()
{
    if (m_decompress) {
        jpeg_destroy_decompress(m_decompress);
        delete m_source;
        delete m_decompress;
    }
    if (m_compress) {
        jpeg_destroy_compress(m_compress);
        delete m_destination;
        delete m_compress;
    }
}

void JpegFileStruct::Check(int result)
{
    if (result != 0)
        throw FileFormatError(m_errorManager.message);
}

// ---- reading ----

int JpegFileStruct::ReadHeader(bool withProfile, bool withMetadata)
{
    if (!m_decompress)
        throwFormatError("Read error!");
    int code = 0;
    if (m_source)
        m_source->StartSegments();
    Check(pelor_jpeg_read_header(m_decompress, withProfile ? 1 : 0, withMetadata ? 1 : 0, &code));
    if (m_source)
        m_source->FinishSegments();
    return code;
}

unsigned JpegFileStruct::Width() const { return m_decompress ? m_decompress->image_width : 0; }
unsigned JpegFileStruct::Height() const { return m_decompress ? m_decompress->image_height : 0; }

int JpegFileStruct::ColorModel() const
{
    if (!m_decompress)
        return 0;
    switch (m_decompress->out_color_space) {
    case JCS_GRAYSCALE: return 1;
    case JCS_RGB: return 2;
    case JCS_CMYK: return 3;
    default: return 0;
    }
}

bool JpegFileStruct::Damaged() const { return m_errorManager.warnings > 0 || (m_source && m_source->m_library.hitEnd); }

QString JpegFileStruct::WarningText() const
{
    if (m_errorManager.warnings > 0)
        return QString::fromLatin1(m_errorManager.firstWarning);
    return Damaged() ? QStringLiteral("Premature end of JPEG file") : QString();
}

QString JpegFileStruct::TransformWarning() const
{
    if (!m_decompress || m_errorManager.transformWarning[0] == 0)
        return QString();
    // The library then takes three components for YCbCr and four for YCCK.
    const QString space = m_decompress->jpeg_color_space == JCS_YCCK ? QStringLiteral("YCCK") : QStringLiteral("YCbCr");
    return QStringLiteral("the Adobe segment's colour transform is unknown (%1): the components are read as %2, "
                          "and the colours may be wrong")
        .arg(QString::fromLatin1(m_errorManager.transformWarning), space);
}

void JpegFileStruct::ReadPlane(DataStorage::PixelPlane& plane, int scaleDenominator, bool withAlpha,
                               quint16 orientation, DataStorage::ProgressData* progress)
{
    if (!m_decompress)
        throwFormatError("Read error!");
    // The header's size is checked before the library allocates anything.
    const int64_t storedW = m_decompress->image_width;
    const int64_t storedH = m_decompress->image_height;
    if (storedW <= 0 || storedH <= 0)
        throwFormatError("Damaged file!",
                         QStringLiteral("the frame's size is %1 x %2 pixels").arg(storedW).arg(storedH));
    if (!imageSizeAccepted(storedW, storedH))
        throw FileFormatError(imageLimitRefusal(storedW, storedH));

    const bool knownScale = scaleDenominator == 2 || scaleDenominator == 4 || scaleDenominator == 8;
    m_decompress->scale_num = 1;
    m_decompress->scale_denom = unsigned(knownScale ? scaleDenominator : 1);
    Check(pelor_jpeg_start_decompress(m_decompress));

    const int width = int(m_decompress->output_width);
    const int height = int(m_decompress->output_height);
    const int components = m_decompress->output_components;
    DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(height);

    const int model = ColorModel();
    uint32_t set = 0;
    if (model == 1)
        set = kGrayChannels;
    else if (model == 2)
        set = 0x1C;
    else if (model == 3)
        set = 0x1E0;
    if (set != 0 && withAlpha)
        set |= kAlphaChannel;
    DataStorage::PixelPlane decoded(DataStorage::ChannelSet(set), -1, ISize(width, height));
    plane.swap(decoded);
    if (model == 0)
        throwFormatError("Unsupported color space!",
                         QStringLiteral("the JPEG frame has %1, and no colour space but grey (1), RGB (3) and "
                                        "CMYK (4) is read")
                             .arg(countOf(m_decompress->num_components, "component", "components")));

    // Rows are collected per band of tiles and stored into them on a thread
    // of their own while the next rows decode; a cancellation keeps the rows
    // decoded so far (the pipe stores them as it goes out of scope).
    const DataStorage::PixelFormat format = plane.pixelFormat(DataStorage::ChannelSet(0x1FFE));
    const size_t rowBytes = size_t(width) * size_t(components);
    RowStripPipe rows(plane, format, width);
    while (m_decompress->output_scanline < m_decompress->output_height) {
        unsigned char* row = rows.Row(int(m_decompress->output_scanline));
        Check(pelor_jpeg_read_scanline(m_decompress, row));
        if (model == 3)
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = static_cast<unsigned char>(255 - row[i]);
        StepProgress(progress);
    }
    rows.Flush();
    if (withAlpha)
        if (DataStorage::DataChannel* alpha = plane.channelForOverwrite(13))
            alpha->fillRectMax(plane.rect());
    Check(pelor_jpeg_finish_decompress(m_decompress));
    ApplyExifOrientation(plane, orientation);
}

void JpegFileStruct::ReadResolution()
{
    m_xResolution = m_yResolution = screenResolutionSetting();
    m_resolutionUnit = 2;
    m_jfifDensity = false;
    if (!m_decompress || !m_decompress->saw_JFIF_marker || m_decompress->X_density == 0 ||
        m_decompress->Y_density == 0)
        return;
    // Unit 0 is the pixels' aspect ratio without a size: kept as no unit.
    if (m_decompress->density_unit <= 2) {
        m_xResolution = m_decompress->X_density;
        m_yResolution = m_decompress->Y_density;
        m_resolutionUnit = m_decompress->density_unit == 0 ? 1 : m_decompress->density_unit == 1 ? 2 : 3;
        m_jfifDensity = true;
    }
}

QByteArray JpegFileStruct::IccProfileBytes() const
{
    QByteArray joined;
    if (!m_source)
        return joined;
    for (const QByteArray& chunk : m_source->m_iccChunks)
        joined.append(chunk);
    if (!joined.isEmpty())
        return joined;
    std::vector<std::pair<unsigned, QByteArray>> unnumbered = m_source->m_iccUnnumbered;
    std::stable_sort(unnumbered.begin(), unnumbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& chunk : unnumbered)
        joined.append(chunk.second);
    return joined;
}

// ---- writing ----

void JpegFileStruct::SetDefaults() { Check(m_compress ? pelor_jpeg_set_defaults(m_compress) : -1); }
void JpegFileStruct::SetQuality(int quality) { Check(m_compress ? pelor_jpeg_set_quality(m_compress, quality) : -1); }

void JpegFileStruct::StartCompress(bool writeAllTables)
{
    Check(m_compress ? pelor_jpeg_start_compress(m_compress, writeAllTables ? 1 : 0) : -1);
}

void JpegFileStruct::WriteScanlines(unsigned char** rows, unsigned count)
{
    Check(m_compress ? pelor_jpeg_write_scanlines(m_compress, rows, count) : -1);
}

void JpegFileStruct::FinishCompress() { Check(m_compress ? pelor_jpeg_finish_compress(m_compress) : -1); }

void JpegFileStruct::WriteMarker(int marker, const QByteArray& payload)
{
    Check(m_compress ? pelor_jpeg_write_marker(m_compress, marker,
                                               reinterpret_cast<const unsigned char*>(payload.constData()),
                                               unsigned(payload.size()))
                     : -1);
}

namespace {

constexpr int kLargestExifPayload = 65530;
constexpr int kLargestXmpPacket = 65503;

// The APP1 payload of the directories: "Exif", two zero bytes and the
// big-endian TIFF block of IFD0 (its Exif and GPS directories inside)
// followed by IFD1 where given.
QByteArray exifPayload(const std::shared_ptr<ContainerNode>& ifd0, const std::shared_ptr<ContainerNode>& ifd1)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    BaseReadWrite block(&buffer, BaseReadWrite::kBigEndian);
    block.WriteU16(BaseReadWrite::kBigEndian);
    block.WriteU16(42);
    block.WriteU32(8);
    std::vector<uint32_t> positions;
    uint32_t nextField = 0;
    TagsFileStruct::WriteTags(ifd0, block, positions, nextField);
    if (ifd1 && nextField != 0) {
        // IFD1 follows at the end; IFD0's next-directory field points there.
        const int64_t end = block.Size();
        block.Seek(nextField);
        block.WriteU32(uint32_t(end));
        block.Seek(end);
        positions.clear();
        uint32_t lastField = 0;
        TagsFileStruct::WriteTags(ifd1, block, positions, lastField);
    }
    return QByteArray("Exif\0\0", 6) + buffer.data();
}

// The bytes a field's values hold, near enough to find the largest.
int64_t valueBytes(const DataNode& node)
{
    int64_t bytes = 0;
    for (const QVariant& v : node.m_values) {
        if (v.userType() == QMetaType::QByteArray)
            bytes += v.toByteArray().size();
        else if (v.userType() == QMetaType::QString)
            bytes += v.toString().toUtf8().size();
        else if (v.userType() == QMetaType::QVariantList)
            bytes += 8 * int64_t(v.toList().size());
        else
            bytes += 8;
    }
    return bytes;
}

// The largest field of the directory and those below it, with its path
// below `prefix`; none in a tree without fields.
void findLargest(const ContainerNode& directory, const QString& prefix, QString& path, int64_t& largest)
{
    for (const DataNode::ptr& node : directory.m_data)
        if (node && valueBytes(*node) > largest) {
            largest = valueBytes(*node);
            path = prefix + QString::fromLatin1(node->m_name);
        }
    for (const std::shared_ptr<ContainerNode>& child : directory.m_containers)
        if (child)
            findLargest(*child, prefix + QString::fromLatin1(child->m_name) + QLatin1Char('/'), path, largest);
}

// A copy of the directory without the field at the path below `prefix`.
std::shared_ptr<ContainerNode> withoutField(const ContainerNode& directory, const QString& prefix, const QString& path)
{
    std::shared_ptr<ContainerNode> copy = ContainerNode::Create(directory.m_name);
    copy->m_attributes = directory.m_attributes;
    for (const DataNode::ptr& node : directory.m_data)
        if (node && prefix + QString::fromLatin1(node->m_name) != path)
            copy->AddData(node);
    for (const std::shared_ptr<ContainerNode>& child : directory.m_containers)
        if (child)
            copy->AddContainer(
                withoutField(*child, prefix + QString::fromLatin1(child->m_name) + QLatin1Char('/'), path));
    return copy;
}

} // namespace

QStringList JpegFileStruct::WriteExifMarker(const std::shared_ptr<ContainerNode>& ifd0,
                                            const std::shared_ptr<ContainerNode>& ifd1, int64_t* wholeSize)
{
    QStringList left;
    if (!m_compress || !ifd0)
        return left;
    QByteArray payload = exifPayload(ifd0, ifd1);
    if (wholeSize)
        *wholeSize = payload.size();
    if (payload.size() > kLargestExifPayload) {
        // The thumbnail is the writer's own: the file's fields go first.
        std::shared_ptr<ContainerNode> fields = ifd0;
        payload = exifPayload(fields, nullptr);
        while (payload.size() > kLargestExifPayload) {
            QString path;
            int64_t largest = -1;
            findLargest(*fields, QString(), path, largest);
            if (path.isEmpty())
                break;
            // The Exif directory's fields by their own names, as the
            // metadata name them.
            left << (path.startsWith(QLatin1String("EXIF/")) ? path.mid(5) : path);
            fields = withoutField(*fields, QString(), path);
            payload = exifPayload(fields, nullptr);
        }
    }
    if (payload.size() <= kLargestExifPayload)
        WriteMarker(0xE1, payload);
    return left;
}

QString JpegFileStruct::WriteXmpMarker(const Pelor::SharedPtr<MetaData>& metadata)
{
    if (!metadata)
        return QString();
    QByteArray extended;
    QByteArray guid;
    const QByteArray packet = XmpStandardPacketBytes(*metadata, &extended, &guid);
    if (packet.isEmpty())
        return QString();
    // The segment's length field holds 65535 bytes, its own two and the
    // identifier's 29 among them.
    if (packet.size() > kLargestXmpPacket)
        return QStringLiteral("the XMP packet of %1 is not kept (a JPEG's XMP segment holds a packet of at most %2)")
            .arg(countOf(packet.size(), "byte", "bytes"), countOf(kLargestXmpPacket, "byte", "bytes"));
    WriteMarker(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + packet);
    // The extension after it, in chunks that fill a segment: the header of
    // 75 bytes, then up to 65458 bytes of it.
    constexpr int kChunk = 65533 - 75;
    for (int offset = 0; offset < extended.size(); offset += kChunk) {
        QByteArray header(kXmpExtensionIdentifier, 35);
        header += guid;
        for (uint32_t v : {uint32_t(extended.size()), uint32_t(offset)})
            for (int shift = 24; shift >= 0; shift -= 8)
                header += char(v >> shift);
        WriteMarker(0xE1, header + extended.mid(offset, kChunk));
    }
    return QString();
}

QStringList JpegFileStruct::WriteCommentMarkers(const Pelor::SharedPtr<MetaData>& metadata)
{
    QStringList cut;
    if (!metadata)
        return cut;
    constexpr int kLargest = 65533;
    const QStringList comments = JpegComments(*metadata);
    for (int k = 0; k < comments.size(); ++k) {
        QByteArray bytes = Utf8Bytes(comments[k]);
        if (bytes.size() > kLargest) {
            const qsizetype whole = bytes.size();
            int end = kLargest;
            while (end > 0 && (uint8_t(bytes[end]) & 0xC0) == 0x80)
                --end;
            bytes.truncate(end);
            cut << QStringLiteral("the JPEG comment %1 of %2 is cut to its first %3 (a JPEG comment segment "
                                  "holds at most %4)")
                       .arg(QString::number(k + 1), countOf(int64_t(whole), "byte", "bytes"),
                            countOf(int64_t(end), "byte", "bytes"), countOf(int64_t(kLargest), "byte", "bytes"));
        }
        WriteMarker(0xFE, bytes);
    }
    return cut;
}

void JpegFileStruct::WritePhotoshopMarker(const Pelor::SharedPtr<MetaData>& metadata)
{
    const QByteArray iptc = MakeIptcBlock(metadata);
    if (iptc.isEmpty())
        return;
    QByteArray resource("8BIM", 4);
    resource += QByteArray("\x04\x04\0\0", 4);
    const uint32_t size = uint32_t(iptc.size());
    resource += char(size >> 24);
    resource += char(size >> 16);
    resource += char(size >> 8);
    resource += char(size);
    resource += iptc;
    if (size % 2)
        resource += '\0';
    // A resource longer than one segment goes on in the next ones, each
    // with the identifier in front, as readers join them.
    const QByteArray identifier("Photoshop 3.0\0", 14);
    constexpr int kLargest = 65533 - 14;
    for (int at = 0; at < resource.size(); at += kLargest)
        WriteMarker(0xED, identifier + resource.mid(at, kLargest));
}

void JpegFileStruct::WriteIccMarkers(const uint8_t* data, uint32_t size)
{
    if (!m_compress || size == 0 || !data)
        return;
    // The segments are numbered, and counted, in one byte each: a profile of
    // more than 255 does not fit, and the save fails rather than go out
    // without it.
    const uint64_t chunks = (uint64_t(size) + kMaxIccChunk - 1) / kMaxIccChunk;
    if (chunks > 255)
        throwFormatError("Cannot write the color profile!",
                         QStringLiteral("the ICC profile of %1 does not fit the 255 APP2 segments a JPEG file numbers, "
                                        "%2 at most")
                             .arg(countOf(size, "byte", "bytes"), countOf(255u * kMaxIccChunk, "byte", "bytes")));
    for (uint64_t i = 0; i < chunks; ++i) {
        const uint64_t start = i * kMaxIccChunk;
        const unsigned length = unsigned(std::min<uint64_t>(kMaxIccChunk, size - start));
        Check(pelor_jpeg_write_icc_chunk(m_compress, int(i + 1), int(chunks), data + start, length));
    }
}

// ---- base operations over the source ----

int64_t JpegFileStruct::Pos() { return m_source ? m_source->Pos() : 0; }
bool JpegFileStruct::Seek(int64_t position) { return m_source && m_source->Seek(position); }

uint8_t JpegFileStruct::ReadU8()
{
    char c = 0;
    if (!m_source || !m_source->GetChar(&c))
        throwFormatError("Read error!", QStringLiteral("the JPEG data end at byte %1").arg(countText(Pos())));
    return uint8_t(c);
}

QByteArray MakeJpegThumbnail(const DataStorage::PixelPlane& plane, int maxSide, int quality, ISize* size)
{
    QImage image;
    if (!DataStorage::thumbnail(image, plane, maxSide) || image.isNull())
        return QByteArray();
    DataStorage::PixelPlane small(DataStorage::ChannelSet(0x1C), -1, ISize(image.width(), image.height()));
    if (!DataStorage::qImageToPixelPlane(small, image, false, false))
        return QByteArray();
    FlattenAlpha(small);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    JpegFileStruct jpeg(&buffer, JpegFileStruct::ForWriting{});
    jpeg.m_compress->image_width = JDIMENSION(small.width());
    jpeg.m_compress->image_height = JDIMENSION(small.height());
    jpeg.m_compress->input_components = 3;
    jpeg.m_compress->in_color_space = JCS_RGB;
    jpeg.SetDefaults();
    jpeg.m_compress->write_Adobe_marker = TRUE;
    jpeg.m_compress->density_unit = 1;
    jpeg.m_compress->X_density = 72;
    jpeg.m_compress->Y_density = 72;
    jpeg.m_compress->optimize_coding = TRUE;
    jpeg.SetQuality(quality);
    jpeg.StartCompress(true);
    const DataStorage::PixelFormat rgb(DataStorage::ChannelSet(0x1C), -1);
    std::vector<unsigned char> row(size_t(small.width()) * 3, 0);
    unsigned char* rows[1] = {row.data()};
    for (int y = 0; y < small.height(); ++y) {
        DataStorage::getData(small, IRect(0, y, small.width(), y + 1), row.data(), unsigned(row.size()), rgb);
        jpeg.WriteScanlines(rows, 1);
    }
    jpeg.FinishCompress();
    if (size)
        *size = small.size();
    return buffer.data();
}


} // namespace Pelor::Document::FileFormat
