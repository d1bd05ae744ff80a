// The PNG chunk layer: the chunk index, the header, palette, resolution,
// profile, time, transparency and background chunks, and the writers of the
// fixed chunks; see the header for the edge rules.

#include "fileformat/png/PngFileStruct.h"

#include "app/ProductInfo.h"
#include "app/VisibleText.h"
#include "cmm/core/ColorMath.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "fileformat/codecs/DeflateStream.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/metadata/ExifBlock.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/png/PngSoftware.h"


#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelor::Document::FileFormat {

namespace {

constexpr uint32_t kDescTag = 0x64657363; // 'desc'

// Inflates a zlib (or raw deflate) block in 4096-byte steps up to the cap;
// false on an inflate error, when the output would pass the cap or when the
// block ends before the stream does (its check value unread). `past` counts
// the block's bytes after the stream's end.
bool inflateProfile(const QByteArray& input, bool raw, QByteArray& output, int64_t& past)
{
    past = 0;
    z_stream stream{};
    if ((raw ? inflateInit2(&stream, -15) : inflateInit(&stream)) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    char block[4096];
    bool ok = true;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        const int rc = inflate(&stream, Z_SYNC_FLUSH);
        const int produced = int(sizeof block - stream.avail_out);
        if (int64_t(output.size()) + produced > PngFileStruct::kMaxProfileBytes) {
            ok = false;
            break;
        }
        output.append(block, produced);
        if (rc == Z_STREAM_END) {
            past = int64_t(stream.avail_in);
            break;
        }
        if (rc == Z_BUF_ERROR || (rc == Z_OK && stream.avail_in == 0 && produced == 0)) {
            ok = false; // the input is used up before the stream's end
            break;
        }
        if (rc != Z_OK) {
            ok = false;
            break;
        }
    }
    inflateEnd(&stream);
    return ok;
}

// The profile as one zlib stream (the format library's deflate, 4096-byte
// writes); false when it cannot be made.
bool deflateProfile(const QByteArray& input, QByteArray& output)
{
    try {
        Codecs::DeflateStream stream(
            Z_DEFAULT_COMPRESSION,
            [&output](const uint8_t* bytes, size_t n) { output.append(reinterpret_cast<const char*>(bytes), int(n)); },
            4096);
        stream.Deflate(input.constData(), size_t(input.size()));
        return true;
    } catch (const FileFormatError&) {
        return false;
    }
}

// Within tolerance: the difference times 1000, truncated, lies in -2..2.
bool nearValue(double value, double reference)
{
    const double scaled = std::trunc((value - reference) * 1000.0);
    return scaled >= -2.0 && scaled <= 2.0;
}

// A PNG keyword made of a text as libpng's writer makes one: Latin-1
// (other characters as '?'), each byte PNG does not allow in a keyword (it
// has 32 to 126 and 161 to 255) as a space, no leading, trailing or
// consecutive spaces, at most 79 bytes; empty when nothing is left.
QByteArray pngKeyword(const QString& text)
{
    QByteArray keyword;
    for (const char c : text.toLatin1()) {
        const auto byte = uint8_t(c);
        const bool allowed = (byte > 32 && byte < 127) || byte > 160;
        if (allowed)
            keyword.append(c);
        else if (!keyword.isEmpty() && !keyword.endsWith(' '))
            keyword.append(' ');
        if (keyword.size() > 79)
            break;
    }
    keyword.truncate(79);
    while (keyword.endsWith(' '))
        keyword.chop(1);
    return keyword;
}

// Whether a file's gamma changes its colours as libpng judges a gamma
// correction worth making: the gamma times the 2.2 of sRGB's screens lies
// more than 5 % from 1 (sRGB's own 0.45455 does not; none is given as 0).
bool gammaSignificant(double gamma) { return gamma > 0.0 && std::abs(gamma * 2.2 - 1.0) > 0.05; }

// The white of PNG's colour chunks (6504 K, sRGB's).
CMM::sCIExyY pngWhite()
{
    CMM::sCIExyY white{0.3127f, 0.3290f, 1.0f};
    CMM::WhitePointFromTemp(6504, white);
    return white;
}

// The decoding curve of a gAMA value (y = x^(1/gamma)), sRGB's curve for
// none (0).
CMM::cToneCurve curveOfGamma(double gamma)
{
    CMM::cToneCurve curve;
    if (gamma > 0.0) {
        const float exponent[1] = {float(gamma)};
        CMM::BuildParametricCurve(curve, 1024, -1, exponent);
    } else {
        const float srgb[5] = {2.4f, float(1.0 / 1.055), float(0.055 / 1.055), float(1.0 / 12.92), 0.04045f};
        CMM::BuildParametricCurve(curve, 1024, 4, srgb);
    }
    return curve;
}

CMM::cProfile::ptr_t rgbProfileOf(const CMM::sCIExyY& white, const CMM::sCIExyY* primaries, double gamma)
{
    const CMM::cToneCurve curve = curveOfGamma(gamma);
    const CMM::cToneCurve curves[3] = {curve, curve, curve};
    return CMM::CreateVirtualRGBProfile(&white, primaries, curves);
}

void appendBigEndian32(QByteArray& data, uint32_t v)
{
    data.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

} // namespace

PngFileStruct::PngFileStruct(QIODevice* device) : BaseReadWrite(device, kBigEndian), m_writeBuffer(kWriteBufferSize, 0)
{
}

PngFileStruct::~PngFileStruct()
{
    // The codec reaches this structure's ReadBytes/WriteBytes: release it
    // while they still exist.
    m_codec.reset();
}

uint8_t PngFileStruct::crcU8()
{
    const uint8_t v = ReadU8();
    m_crc = uint32_t(crc32(m_crc, &v, 1));
    return v;
}

uint16_t PngFileStruct::crcU16()
{
    const uint16_t v = ReadU16();
    const uint8_t bytes[2] = {uint8_t(v >> 8), uint8_t(v)};
    m_crc = uint32_t(crc32(m_crc, bytes, 2));
    return v;
}

uint32_t PngFileStruct::crcU32()
{
    const uint32_t v = ReadU32();
    const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    m_crc = uint32_t(crc32(m_crc, bytes, 4));
    return v;
}

void PngFileStruct::crcBytes(void* buffer, int64_t count)
{
    if (count <= 0)
        return;
    const int64_t at = Pos();
    if (BaseReadWrite::ReadBytes(buffer, count) != count)
        throwFormatError("Read error!",
                         QStringLiteral("%1 of a chunk at byte %2 end past the file's %3")
                             .arg(countOf(count, "byte", "bytes"), countText(at), countOf(Size(), "byte", "bytes")));
    m_crc = uint32_t(crc32(m_crc, static_cast<const Bytef*>(buffer), uInt(count)));
}

int64_t PngFileStruct::firstChunk(uint32_t type) const
{
    auto it = m_chunks.find(int32_t(type));
    return it == m_chunks.end() ? -1 : it->second;
}

bool PngFileStruct::enterChunk(uint32_t type, uint32_t& length)
{
    int64_t position = -1;
    for (auto range = m_chunks.equal_range(int32_t(type)); range.first != range.second && position < 0; ++range.first)
        if (!m_passedOver.count(range.first->second))
            position = range.first->second;
    if (position < 0)
        return false;
    if (!Seek(position) || position + 12 > Size())
        throwFormatError("Seek error!",
                         QStringLiteral("the %1 chunk at byte %2 lies past the file's %3")
                             .arg(chunkName(type), countText(position), countOf(Size(), "byte", "bytes")));
    length = ReadU32();
    if (position + 12 + int64_t(length) > Size())
        throwFormatError("Read error!", QStringLiteral("the %1 chunk at byte %2 of %3 ends past the file's %4")
                                            .arg(chunkName(type), countText(position), countOf(length, "byte", "bytes"),
                                                 countOf(Size(), "byte", "bytes")));
    m_crc = 0;
    crcU32();
    return true;
}

bool PngFileStruct::storedCrcMatches() { return ReadU32() == m_crc; }

void PngFileStruct::checkStoredCrc(uint32_t type)
{
    const int64_t at = Pos();
    if (at + 4 > Size())
        throwFormatError("Read error!", QStringLiteral("the %1 chunk's CRC at byte %2 lies past the file's %3")
                                            .arg(chunkName(type), countText(at), countOf(Size(), "byte", "bytes")));
    const uint32_t stored = ReadU32();
    if (stored != m_crc)
        throwFormatError("CRC error!", QStringLiteral("the %1 chunk's CRC at byte %2 is %3; its data give %4")
                                           .arg(chunkName(type), countText(at), crcText(stored), crcText(m_crc)));
}

void PngFileStruct::refuseChunkPastEnd(uint32_t type, int64_t position, uint32_t length)
{
    throwFormatError("Read error!", QStringLiteral("the %1 chunk at byte %2 claims %3, past the file's %4")
                                        .arg(chunkName(type), countText(position), countOf(length, "byte", "bytes"),
                                             countOf(Size(), "byte", "bytes")));
}

bool PngFileStruct::transparencyFitsPalette(uint32_t length)
{
    // libpng keeps the palette entries the bit depth's indexes reach and
    // judges the tRNS against them.
    const uint32_t entries = uint32_t(m_palette.size() / 3);
    const uint32_t reach = m_bitDepth < 8 ? uint32_t(1) << m_bitDepth : 256u;
    const uint32_t colours = std::min(entries, reach);
    if (length <= colours)
        return true;
    if (colours < entries)
        NoteDamage(QStringLiteral("the tRNS chunk holds %1 alpha values for a palette whose %2 indexes reach %3 of "
                                  "its %4; it is ignored, as libpng ignores it")
                       .arg(countText(length), QStringLiteral("%1-bit").arg(m_bitDepth),
                            countOf(colours, "colour", "colours"))
                       .arg(entries));
    else
        NoteDamage(QStringLiteral("the tRNS chunk holds %1 alpha values for a palette of %2; it is ignored, as "
                                  "libpng ignores it")
                       .arg(countText(length), countOf(colours, "colour", "colours")));
    return false;
}

QString PngFileStruct::chunkName(uint32_t type)
{
    QString name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(type >> shift);
        name += c >= 0x20 && c < 0x7F ? QChar(QLatin1Char(c)) : QChar(QLatin1Char('?'));
    }
    return name;
}

QString PngFileStruct::crcText(uint32_t crc)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

// Before IHDR: only CgBI is recorded; the first IHDR ends the scan, which
// leaves the file after it.
void PngFileStruct::scanToHeader()
{
    const int64_t size = Size();
    for (;;) {
        const int64_t position = Pos();
        if (position + 8 > size)
            throwFormatError("Read error!", QStringLiteral("the file ends at byte %1 before an IHDR chunk")
                                                .arg(countText(size)));
        const uint32_t length = ReadU32();
        const uint32_t type = ReadU32();
        if (type == kCgBI)
            m_chunks.emplace(int32_t(type), position);
        else if (type != kIHDR && ++m_beforeHeader == 1)
            NoteDamage(QStringLiteral("the %1 chunk at byte %2 comes before IHDR, which PNG has first; it is passed "
                                      "over (libpng: missing IHDR)")
                           .arg(chunkName(type), countText(position)));
        if (type == kIHDR) {
            if (m_beforeHeader > 1)
                NoteDamage(QStringLiteral("%1 more before IHDR %2 passed over")
                               .arg(countOf(m_beforeHeader - 1, "chunk", "chunks"))
                               .arg(QLatin1String(m_beforeHeader == 2 ? "is" : "are")));
            m_chunks.emplace(int32_t(type), position);
            if (!Seek(position + 12 + int64_t(length)))
                throwFormatError("Read error!", QStringLiteral("the IHDR chunk at byte %1 cannot be passed")
                                                    .arg(countText(position)));
            return;
        }
        if (position + 12 + int64_t(length) > size || !Seek(position + 12 + int64_t(length)))
            refuseChunkPastEnd(type, position, length);
    }
}

// After IHDR, up to IEND; a chunk that reaches past the end of the data
// is recorded (its own reader meets the short data) and ends the scan.
PngFileStruct::ChunkPlace PngFileStruct::scanChunks()
{
    const int64_t size = Size();
    while (Pos() + 8 <= size) {
        const int64_t position = Pos();
        const uint32_t length = ReadU32();
        const uint32_t type = ReadU32();
        m_chunks.emplace(int32_t(type), position);
        if (type == kIEND)
            break;
        const int64_t next = position + 12 + int64_t(length);
        if (next > size || !Seek(next))
            return {position, type, length};
    }
    return {};
}

// The colour model and the samples of a pixel. A palette whose first
// entries are the gray ramp of the bit depth, without a profile or
// chromaticities, is gray.
void PngFileStruct::chooseColourModel()
{
    if (m_colorType & 1) {
        m_samplesPerPixel = 1;
        bool grayRamp = !hasChunk(kiCCP) && !hasChunk(kcHRM) && !m_palette.empty();
        const int entries = int(m_palette.size() / 3);
        const int ramp = std::min(1 << std::min<int>(m_bitDepth, 8), entries);
        const int step = 255 / ((1 << std::min<int>(m_bitDepth, 8)) - 1);
        for (int k = 0; grayRamp && k < ramp; ++k) {
            const int v = k * step;
            grayRamp = m_palette[size_t(3 * k)] == v && m_palette[size_t(3 * k + 1)] == v &&
                       m_palette[size_t(3 * k + 2)] == v;
        }
        m_colorModel = grayRamp ? 1 : 2;
    } else if (m_colorType & 2) {
        m_samplesPerPixel = 3;
        m_colorModel = 2;
    } else {
        m_samplesPerPixel = 1;
        m_colorModel = 1;
    }
    if (m_colorType & 4)
        m_samplesPerPixel = m_colorModel == 1 && !(m_colorType & 1) ? 2 : uint8_t(m_samplesPerPixel + 1);
}

void PngFileStruct::ReadStructure()
{
    m_chunks.clear();
    m_idat.clear();
    m_beforeHeader = 0;
    if (!Seek(8))
        throwFormatError(
            "Read error!",
            QStringLiteral("the file of %1 ends inside its signature").arg(countOf(Size(), "byte", "bytes")));
    scanToHeader();
    // Where a chunk past the end of the data leaves no image data, that
    // chunk is the cause.
    const ChunkPlace pastEnd = scanChunks();
    if (!hasChunk(kIHDR))
        throwFormatError("Missing 'IHDR' chunk!");
    if (!hasChunk(kIDAT) && pastEnd.position >= 0 && pastEnd.type != kIDAT)
        refuseChunkPastEnd(pastEnd.type, pastEnd.position, pastEnd.length);
    if (!hasChunk(kIDAT))
        throwFormatError("Missing 'IDAT' chunk!");
    if (!hasChunk(kIEND))
        throwFormatError("Missing 'IEND' chunk!");
    ReadHeader();
    noteChunkFaults();
    ReadPalette();
    ReadResolution();
    m_cgbi = hasChunk(kCgBI);
    chooseColourModel();
    m_depthCode = m_bitDepth == 16 ? -2 : -1;

    for (auto range = m_chunks.equal_range(int32_t(kIDAT)); range.first != range.second; ++range.first)
        m_idat.push_back(uint64_t(range.first->second));
    std::sort(m_idat.begin(), m_idat.end());
}

void PngFileStruct::noteBadCrc(uint32_t type, int64_t crcAt, uint32_t stored, uint32_t computed)
{
    // (IEND holds nothing to pass over: the file's end is taken as read.)
    NoteDamage(QStringLiteral("the %1 chunk's CRC at byte %2 is %3; its data give %4: %5 (libpng: %1: CRC error)")
                   .arg(chunkName(type), countText(crcAt), crcText(stored), crcText(computed),
                        type == kIEND ? QStringLiteral("the file's end is read as it is")
                                      : QStringLiteral("the chunk is passed over")));
}

void PngFileStruct::noteChunkFaults()
{
    std::vector<std::pair<int64_t, uint32_t>> chunks;
    for (const auto& [type, position] : m_chunks)
        chunks.emplace_back(position, uint32_t(type));
    std::sort(chunks.begin(), chunks.end());
    const auto isLetter = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // The first few are told one by one, the rest in one line.
    constexpr int kToldOneByOne = 8;
    int faults = 0;
    bool unknownCriticalPast = false;
    // Whether the next fault is one of those told by itself.
    const auto toldAlone = [&] { return ++faults <= kToldOneByOne; };
    QStringList texts;
    bool exifNoted = false, animationNoted = false;
    std::vector<uint8_t> buffer;
    for (const auto& [position, type] : chunks) {
        const uint8_t bytes[4] = {uint8_t(type >> 24), uint8_t(type >> 16), uint8_t(type >> 8), uint8_t(type)};
        if (!isLetter(bytes[0]) || !isLetter(bytes[1]) || !isLetter(bytes[2]) || !isLetter(bytes[3])) {
            if (toldAlone())
                NoteDamage(QStringLiteral("the chunk at byte %1 is of type %2 (bytes %3), which is not four letters; "
                                          "it is passed over by its length (libpng: invalid chunk type)")
                               .arg(countText(position), chunkName(type),
                                    QByteArray(reinterpret_cast<const char*>(bytes), 4).toHex(' ').toUpper()));
            continue;
        }
        // The critical chunks PNG defines are checked by their readers (the
        // image data as they are read), IEND aside; a critical chunk of
        // another type says the file cannot be read without it, and libpng
        // refuses the file: the picture is read without it, as damage.
        const bool ancillary = bytes[0] & 0x20;
        if (!ancillary && type != kIHDR && type != kPLTE && type != kIDAT && type != kIEND && type != kCgBI) {
            if (toldAlone())
                NoteDamage(QStringLiteral("the %1 chunk at byte %2 is critical (its first letter is a capital) and of "
                                          "no type PNG defines; it is passed over and the picture read without it "
                                          "(libpng: %1: unknown critical chunk)")
                               .arg(chunkName(type), countText(position)));
            else
                unknownCriticalPast = true;
            continue;
        }
        if (!ancillary && type != kIEND)
            continue;
        int64_t at = position;
        const uint32_t length = ReadU32At(at);
        if (position + 12 + int64_t(length) > Size() || !Seek(position + 8))
            continue;
        uint32_t crc = uint32_t(crc32(0, bytes, 4));
        buffer.resize(std::min<size_t>(std::max<uint32_t>(length, 1), 65536));
        QByteArray head;
        // The EXIF data whole (up to 16 MiB), for the orientation its note
        // names.
        constexpr uint32_t kExifRead = 1u << 24;
        QByteArray exif;
        bool whole = true;
        for (uint32_t left = length; left > 0 && whole;) {
            const int64_t piece = std::min<int64_t>(left, int64_t(buffer.size()));
            whole = BaseReadWrite::ReadBytes(buffer.data(), piece) == piece;
            crc = uint32_t(crc32(crc, buffer.data(), uInt(piece)));
            if (head.size() < 80)
                head.append(reinterpret_cast<const char*>(buffer.data()), int(std::min<int64_t>(piece, 80)));
            if (type == kEXIF && !exifNoted && whole && length <= kExifRead)
                exif.append(reinterpret_cast<const char*>(buffer.data()), int(piece));
            left -= uint32_t(piece);
        }
        if (!whole)
            continue;
        const int64_t crcAt = Pos();
        const uint32_t stored = ReadU32();
        if (stored != crc) {
            m_passedOver.insert(position);
            if (toldAlone())
                noteBadCrc(type, crcAt, stored, crc);
            continue;
        }
        // A text chunk's keyword: Latin-1, up to its zero byte.
        if (type == 0x74455874 || type == 0x7A545874 || type == 0x69545874) {
            const int zero = head.indexOf('\0');
            const QString keyword = QString::fromLatin1(zero < 0 ? head.left(79) : head.left(zero));
            if (keyword != QLatin1String("Software"))
                texts << QStringLiteral("%1 \"%2\"").arg(chunkName(type), visibleText(keyword));
        }
        // Nor does any reader take the EXIF data or the animation's frames.
        if (type == kEXIF && !exifNoted) {
            exifNoted = true;
            // Its Orientation is kept with the pixels read as stored, as
            // the WebP and PSD readers keep theirs: the saves that write
            // EXIF write it, and the picture shows turned as the file did.
            const ContainerNode::ptr tree =
                exif.isEmpty() ? nullptr
                               : ExifBlockToNode(reinterpret_cast<const uint8_t*>(exif.constData()), int32_t(exif.size()));
            m_exifOrientation = tree ? DirectoryTurningOrientation(tree->Container("EXIF")) : 0;
            if (const ContainerNode::ptr std = tree ? tree->Container("STD") : nullptr) {
                const auto value = [&](const char* name) {
                    const DataNode::ptr node = std->Data(QByteArray(name));
                    return node->IsEmpty() ? 0.0 : node->Value(0).toDouble();
                };
                const double x = value("XResolution"), y = value("YResolution");
                const double unit = value("ResolutionUnit");
                if ((unit == 2 || unit == 3) && x > 0 && y > 0 && std::isfinite(x) && std::isfinite(y)) {
                    m_exifXResolution = x;
                    m_exifYResolution = y;
                    m_exifResolutionUnit = unsigned(unit);
                }
            }
            // A pHYs chunk's resolution wins over it.
            const bool resolution = m_exifResolutionUnit != 0 && !hasChunk(kpHYs);
            if (m_exifOrientation)
                m_notes << QStringLiteral("the eXIf chunk (EXIF data of %1) is not kept but its Orientation %2%3: "
                                          "the PNG reader takes no other EXIF data, and reads the picture as stored, "
                                          "unturned")
                               .arg(countOf(length, "byte", "bytes"))
                               .arg(m_exifOrientation)
                               .arg(resolution ? QStringLiteral(" and its resolution") : QString());
            else if (resolution)
                m_notes << QStringLiteral("the eXIf chunk (EXIF data of %1) is not kept but its resolution: the PNG "
                                          "reader takes no other EXIF data")
                               .arg(countOf(length, "byte", "bytes"));
            else
                m_notes << QStringLiteral("the eXIf chunk (EXIF data of %1) is not kept: the PNG reader takes no "
                                          "EXIF data")
                               .arg(countOf(length, "byte", "bytes"));
        }
        if (type == 0x6163544C && head.size() >= 4 && !animationNoted) { // acTL
            animationNoted = true;
            const uint32_t frames = uint32_t(uint8_t(head[0])) << 24 | uint32_t(uint8_t(head[1])) << 16 |
                                    uint32_t(uint8_t(head[2])) << 8 | uint32_t(uint8_t(head[3]));
            // A frame control chunk ahead of the image data makes that picture
            // the animation's first frame; without one it is no frame of it.
            const auto firstOf = [&](uint32_t wanted) {
                const auto found = std::find_if(chunks.begin(), chunks.end(),
                                                [&](const auto& chunk) { return chunk.second == wanted; });
                return found == chunks.end() ? std::numeric_limits<int64_t>::max() : found->first;
            };
            const bool imageDataFirstFrame = firstOf(0x6663544C) < firstOf(kIDAT); // fcTL
            m_notes << QStringLiteral("the animation of the acTL chunk (%1) is not kept: the picture of the image "
                                      "data%2 is read alone")
                           .arg(countOf(frames, "frame", "frames"),
                                imageDataFirstFrame ? QStringLiteral(", its first frame,") : QString());
        }
    }
    if (faults > kToldOneByOne)
        NoteDamage(QStringLiteral("%1 whose type is not four letters%2 or whose CRC does not match its data %3 "
                                  "passed over")
                       .arg(countOf(faults - kToldOneByOne, "other chunk", "other chunks"),
                            unknownCriticalPast ? QStringLiteral(", of critical chunks of no type PNG defines")
                                                : QString(),
                            QLatin1String(faults - kToldOneByOne == 1 ? "is" : "are")));
    noteChunkRules(chunks);
    if (!texts.isEmpty()) {
        texts = firstNamedRestCounted(texts);
        const QString last = texts.takeLast();
        const QString listed = texts.isEmpty() ? last : texts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
        m_notes << QStringLiteral("the text %1 %2 %3 not kept: the PNG reader takes no text chunks")
                       .arg(QLatin1String(texts.isEmpty() ? "chunk" : "chunks"), listed)
                       .arg(QLatin1String(texts.isEmpty() ? "is" : "are"));
    }
}

void PngFileStruct::noteChunkRules(const std::vector<std::pair<int64_t, uint32_t>>& chunks)
{
    // The first image data and the first palette, for the rules of place.
    const int64_t data = firstChunk(kIDAT);
    const int64_t palette = firstChunk(kPLTE);
    const bool indexed = m_colorType == 3;
    constexpr int kToldOneByOne = 8;
    int faults = 0;
    const auto tell = [&](const QString& line) {
        if (++faults <= kToldOneByOne)
            NoteDamage(line);
    };
    // The first chunk of each type read, for the rule of number.
    std::map<uint32_t, int64_t> first;
    for (const auto& [position, type] : chunks) {
        if (m_passedOver.count(position))
            continue;
        // The bytes a chunk has (-1: any), whether it stands before PLTE,
        // after PLTE (in a palette picture) and before the image data.
        int64_t has = -1;
        bool beforePalette = false, afterPalette = false, beforeData = true;
        switch (type) {
        case kgAMA:
            has = 4;
            beforePalette = true;
            break;
        case kcHRM:
            has = 32;
            beforePalette = true;
            break;
        case ksRGB:
            has = 1;
            beforePalette = true;
            break;
        case kiCCP:
            beforePalette = true;
            break;
        case kpHYs:
            has = 9;
            break;
        case ktIME:
            has = 7;
            beforeData = false;
            break;
        case ktRNS:
            has = m_colorType == 0 ? 2 : m_colorType == 2 ? 6 : -1;
            afterPalette = indexed;
            break;
        case kbKGD:
            has = indexed ? 1 : (m_colorType & 2) ? 6 : 2;
            afterPalette = indexed;
            break;
        case kPLTE:
            // Read where it stands; libpng refuses a palette picture whose
            // palette comes after the image data, or a second palette.
            beforeData = indexed;
            break;
        case kIHDR: // the first is read; libpng refuses a second
            beforeData = false;
            break;
        case kIEND: // nothing to read but its end
            has = 0;
            beforeData = false;
            break;
        default:
            continue;
        }
        const QString name = chunkName(type);
        int64_t at = position;
        const uint32_t length = ReadU32At(at);
        if (type == ktRNS && (m_colorType & 4)) {
            m_passedOver.insert(position);
            tell(QStringLiteral("the tRNS chunk at byte %1 is passed over: the picture has an alpha channel (libpng: "
                                "tRNS: invalid with alpha channel)")
                     .arg(countText(position)));
            continue;
        }
        if (type == kIEND) {
            if (length != 0)
                tell(QStringLiteral("the IEND chunk at byte %1 holds %2 where it has none; the file's end is read as "
                                    "it is (libpng: IEND: invalid)")
                         .arg(countText(position), countOf(length, "byte", "bytes")));
            continue;
        }
        if ((has >= 0 && int64_t(length) != has) || (type == ktRNS && indexed && length == 0)) {
            m_passedOver.insert(position);
            tell(QStringLiteral("the %1 chunk at byte %2 holds %3 where it has %4; it is passed over (libpng: %1: "
                                "invalid)")
                     .arg(name, countText(position), countOf(length, "byte", "bytes"),
                          has >= 0 ? countText(has) : QStringLiteral("1 or more")));
            continue;
        }
        // Values libpng passes over: a gamma out of the range it takes (16
        // to 625,000,000, 0.00016 to 6,250 times 100,000), a rendering
        // intent past the four ICC has.
        int64_t valueAt = position + 8;
        if (type == kgAMA || type == ksRGB) {
            const uint32_t value = type == kgAMA ? ReadU32At(valueAt) : ReadU8At(valueAt);
            if (type == kgAMA ? (value < 16 || value > 625000000) : value > 3) {
                m_passedOver.insert(position);
                tell(QStringLiteral("the %1 chunk at byte %2 holds the %3 %4, %5; it is passed over (libpng: %1: %6)")
                         .arg(name, countText(position),
                              QLatin1String(type == kgAMA ? "gamma" : "rendering intent"))
                         .arg(value)
                         .arg(QLatin1String(type == kgAMA ? "outside 16 to 625,000,000" : "past the intents 0 to 3"),
                              QLatin1String(type == kgAMA ? "gamma value out of range"
                                                          : "invalid sRGB rendering intent")));
                continue;
            }
        }
        if (const auto it = first.find(type); it != first.end()) {
            if (type != kPLTE)
                m_passedOver.insert(position);
            tell(QStringLiteral("the %1 chunk at byte %2 is a second one: PNG has one; the first, at byte %3, is "
                                "read (libpng: %1: %4)")
                     .arg(name, countText(position), countText(it->second),
                          type == ksRGB || type == kiCCP ? QStringLiteral("too many profiles")
                          : type == kIHDR               ? QStringLiteral("out of place")
                                                        : QStringLiteral("duplicate")));
            continue;
        }
        first.emplace(type, position);
        // Out of place: told, and read as it stands.
        const char* place = nullptr;
        if (beforeData && data >= 0 && position > data)
            place = "after the image data, where PNG has it before them";
        else if (beforePalette && palette >= 0 && position > palette)
            place = "after the PLTE chunk, where PNG has it before";
        else if (afterPalette && (palette < 0 || position < palette))
            place = "before the PLTE chunk, where PNG has it after";
        if (place)
            tell(QStringLiteral("the %1 chunk at byte %2 comes %3; it is read as it stands (libpng: %4)")
                     .arg(name, countText(position), QLatin1String(place),
                          type == kPLTE ? QStringLiteral("Missing PLTE before IDAT")
                                        : name + QStringLiteral(": out of place")));
    }
    if (faults > kToldOneByOne)
        NoteDamage(QStringLiteral("%1 of a length, a number or a place PNG does not give %2 passed over or read as "
                                  "the lines above tell")
                       .arg(countOf(faults - kToldOneByOne, "other chunk", "other chunks"),
                            QLatin1String(faults - kToldOneByOne == 1 ? "is" : "are")));
}

void PngFileStruct::ReadHeader()
{
    uint32_t length = 0;
    const int64_t position = firstChunk(kIHDR);
    if (!Seek(position))
        throwFormatError("Seek error!");
    length = ReadU32();
    if (length != 13)
        throwFormatError("Damaged file!", QStringLiteral("the IHDR chunk at byte %1 holds %2; it has 13")
                                              .arg(countText(position), countOf(length, "byte", "bytes")));
    m_crc = 0;
    crcU32();
    m_width = crcU32();
    if (m_width == 0)
        throwFormatError("Image width is zero!");
    m_height = crcU32();
    if (m_height == 0)
        throwFormatError("Image height is zero!");
    m_bitDepth = crcU8();
    const auto headerValue = [](const char* what, unsigned value, const char* has) {
        return QStringLiteral("the header's %1 is %2; PNG has %3")
            .arg(QLatin1String(what))
            .arg(value)
            .arg(QLatin1String(has));
    };
    if (m_bitDepth != 1 && m_bitDepth != 2 && m_bitDepth != 4 && m_bitDepth != 8 && m_bitDepth != 16)
        throwFormatError("Invalid bit depth!", headerValue("bit depth", m_bitDepth, "1, 2, 4, 8 and 16"));
    m_colorType = crcU8();
    if (m_colorType == 1 || m_colorType == 5 || m_colorType > 6)
        throwFormatError("Invalid color type!", headerValue("colour type", m_colorType, "0, 2, 3, 4 and 6"));
    m_compression = crcU8();
    if (m_compression != 0)
        throwFormatError("Unknown compression method!", headerValue("compression method", m_compression, "0"));
    m_filter = crcU8();
    if (m_filter != 0)
        throwFormatError("Unknown filter method!", headerValue("filter method", m_filter, "0"));
    m_interlace = crcU8();
    if (m_interlace > 1)
        throwFormatError("Unknown interlace method!", headerValue("interlace method", m_interlace, "0 and 1"));
    checkStoredCrc(kIHDR);
    // Pictures past the library's limits are refused in words before any
    // row or plane is allocated.
    if (!imageSizeAccepted(m_width, m_height))
        throw FileFormatError(imageLimitRefusal(m_width, m_height));
}

void PngFileStruct::ReadPalette()
{
    uint32_t length = 0;
    if (!enterChunk(kPLTE, length))
        return;
    if (length > 768)
        throwFormatError(
            "Invalid palette size!",
            QStringLiteral("the PLTE chunk holds %1; at most 768 (256 entries)").arg(countOf(length, "byte", "bytes")));
    m_palette.assign(size_t(length / 3) * 3, 0);
    crcBytes(m_palette.data(), int64_t(m_palette.size()));
    checkStoredCrc(kPLTE);
}

void PngFileStruct::ReadResolution()
{
    uint32_t length = 0;
    if (!hasChunk(kpHYs) && m_exifResolutionUnit != 0) {
        // Per centimetre as the EXIF block holds it, or per inch.
        m_xResolution = m_exifXResolution;
        m_yResolution = m_exifYResolution;
        m_resolutionUnit = uint8_t(m_exifResolutionUnit);
        return;
    }
    if (!enterChunk(kpHYs, length) || length != 9)
        return;
    const uint32_t x = crcU32();
    const uint32_t y = crcU32();
    const uint8_t unit = crcU8();
    if (!storedCrcMatches() || x == 0 || y == 0)
        return;
    if (unit == 1) {
        m_xResolution = x * 0.0254;
        m_yResolution = y * 0.0254;
    } else if (unit == 0) {
        m_xResolution = x;
        m_yResolution = y;
        m_resolutionUnit = 1;
    }
}

// The ICC profile of an iCCP chunk of `length` bytes, entered; false when
// the chunk gives none the picture can be read through.
bool PngFileStruct::readIccProfile(uint32_t length, CMM::cProfile::ptr_t& profile)
{
    // The name: 1 to 79 bytes and its zero byte, inside the chunk. A chunk
    // whose name or method PNG does not give is passed over, the picture
    // read without it, as libpng passes it over ("bad keyword", "bad
    // compression method"); its CRC was checked with the others.
    int64_t nameLength = 0;
    for (;;) {
        if (nameLength >= 80 || nameLength >= int64_t(length)) {
            NoteDamage(QStringLiteral("the iCCP chunk's profile name has no ending zero byte in the first %1 of its "
                                      "%2 (PNG has 1 to 79 bytes); the picture is read as one without a profile "
                                      "(libpng: iCCP: bad keyword)")
                           .arg(std::min<int64_t>(80, length))
                           .arg(countOf(length, "byte", "bytes")));
            return false;
        }
        if (crcU8() == 0)
            break;
        ++nameLength;
    }
    // An empty name: told, the profile read, as Pillow reads it (libpng
    // passes it over).
    if (nameLength == 0)
        NoteDamage(QStringLiteral("the iCCP chunk's profile name is empty (PNG has 1 to 79 bytes); the profile is "
                                  "read (libpng: iCCP: bad keyword)"));
    const bool hasMethod = nameLength + 1 < int64_t(length);
    const unsigned method = hasMethod ? crcU8() : 0;
    if (!hasMethod || method != 0) {
        NoteDamage(QStringLiteral("the iCCP chunk's compression method %1; PNG has 0; the picture is read as one "
                                  "without a profile (libpng: iCCP: %2)")
                       .arg(hasMethod ? QStringLiteral("is %1").arg(method) : QStringLiteral("is missing"),
                            hasMethod ? QStringLiteral("bad compression method") : QStringLiteral("too short")));
        return false;
    }
    const int64_t dataLength = int64_t(length) - nameLength - 2;
    if (dataLength < 0 || dataLength > Size() - Pos())
        throwFormatError("Damaged file!", QStringLiteral("the iCCP chunk's %1 of profile data at byte %2 "
                                                         "end past the file's %3")
                                              .arg(countOf(dataLength, "byte", "bytes"), countText(Pos()),
                                                   countOf(Size(), "byte", "bytes")));
    QByteArray compressed(int(dataLength), '\0');
    crcBytes(compressed.data(), dataLength);
    checkStoredCrc(kiCCP);
    QByteArray inflated;
    int64_t past = 0;
    if (!inflateProfile(compressed, m_cgbi, inflated, past)) {
        NoteDamage(QStringLiteral("the ICC profile of the iCCP chunk does not inflate to its end (or inflates past %1 "
                                  "bytes); the picture is read as one without a profile")
                       .arg(kMaxProfileBytes));
        return false;
    }
    // libpng warns of them ("iCCP: extra compressed data") and takes the
    // profile the stream gave.
    if (past > 0)
        NoteDamage(QStringLiteral("the iCCP chunk holds %1 after the end of its profile's zlib stream, left unread "
                                  "(libpng: extra compressed data)")
                       .arg(countOf(past, "byte", "bytes")));
    // libpng inflates as many bytes as the profile's header gives: a stream
    // that ends before them is a profile cut short, and the chunk is passed
    // over ("iCCP: unexpected zlib return code"), however much of the
    // profile reads.
    if (inflated.size() >= 4) {
        const uint32_t declared = uint32_t(uint8_t(inflated[0])) << 24 | uint32_t(uint8_t(inflated[1])) << 16 |
                                  uint32_t(uint8_t(inflated[2])) << 8 | uint32_t(uint8_t(inflated[3]));
        if (int64_t(declared) > int64_t(inflated.size())) {
            NoteDamage(QStringLiteral("the ICC profile of the iCCP chunk is cut short: its header gives %1, its "
                                      "stream %2; the picture is read as one without a profile (libpng: iCCP: "
                                      "unexpected zlib return code)")
                           .arg(countOf(declared, "byte", "bytes"), countOf(inflated.size(), "byte", "bytes")));
            return false;
        }
    }
    profile = ReadEmbeddedProfile(inflated, m_colorModel, m_damage);
    if (profile)
        noteIlluminantBesideD50(inflated);
    return bool(profile);
}

// libpng warns of a profile whose header gives a PCS illuminant other than
// D50's (0.9642, 1, 0.8249 in s15Fixed16: bytes 68 to 79, compared as
// they are) and keeps the profile; so does the reader, in words.
void PngFileStruct::noteIlluminantBesideD50(const QByteArray& icc)
{
    static const char d50[12] = {0, 0, char(0xF6), char(0xD6), 0, 1, 0, 0, 0, 0, char(0xD3), char(0x2D)};
    if (icc.size() < 80 || std::equal(d50, d50 + 12, icc.constData() + 68))
        return;
    const auto value = [&icc](int at) {
        const uint32_t v = uint32_t(uint8_t(icc[at])) << 24 | uint32_t(uint8_t(icc[at + 1])) << 16 |
                           uint32_t(uint8_t(icc[at + 2])) << 8 | uint32_t(uint8_t(icc[at + 3]));
        return QString::number(int32_t(v) / 65536.0, 'f', 4);
    };
    NoteDamage(QStringLiteral("the iCCP chunk's profile gives the PCS illuminant X %1, Y %2, Z %3 in its header, not "
                              "D50 (0.9642, 1.0000, 0.8249); the profile is read (libpng: iCCP: PCS illuminant is not "
                              "D50)")
                   .arg(value(68), value(72), value(76)));
}

// An sRGB chunk, entered: the built-in sRGB profile (the chunk says sRGB,
// whatever the working RGB profile is) with the chunk's intent; false for a
// gray picture, which has no use for it.
bool PngFileStruct::readSrgbProfile(CMM::cProfile::ptr_t& profile)
{
    if (m_colorModel != 2)
        return false;
    const uint8_t intent = crcU8();
    checkStoredCrc(ksRGB);
    auto* manager = DataStorage::cManagerCMM_Profile::Instance();
    const CMM::cProfile::ptr_t srgb =
        manager ? manager->GetProfile(DataStorage::cManagerCMM_Profile::DefaultProfileName(2)) : CMM::cProfile::ptr_t();
    if (!srgb)
        return false;
    profile = SharedProfileWithIntent(srgb, intent);
    return true;
}

void PngFileStruct::noteChunksBesideSrgb()
{
    // libpng's test of the gamma: the ratio to sRGB's 0.45455 past 5 %;
    // of the chromaticities: a coordinate 0.001 or more away.
    const double gamma = readGamma();
    if (gamma > 0.0 && std::abs(gamma / 0.45455 - 1.0) > 0.05)
        NoteDamage(QStringLiteral("the gAMA chunk's gamma %1 does not match sRGB's 0.45455; the sRGB chunk is read "
                                  "(libpng: gAMA: gamma value does not match sRGB)")
                       .arg(gamma));
    uint32_t length = 0;
    if (!enterChunk(kcHRM, length))
        return;
    const double srgb[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    bool matches = true;
    for (const double value : srgb)
        matches = matches && std::abs(crcU32() / 100000.0 - value) < 0.001;
    if (!matches)
        NoteDamage(QStringLiteral("the cHRM chunk's white point and primaries do not match sRGB's; the sRGB chunk is "
                                  "read (libpng: cHRM: inconsistent chromaticities)"));
}

double PngFileStruct::readGamma()
{
    uint32_t length = 0;
    if (!enterChunk(kgAMA, length))
        return 0.0;
    const uint32_t stored = crcU32();
    checkStoredCrc(kgAMA);
    return stored / 100000.0;
}

// A cHRM chunk, entered: a profile of its white point and primaries with
// the gAMA chunk's curve (sRGB's without one), unless they are sRGB's and
// the gamma is absent or sRGB's (false, the profile as it was). A point
// outside the chromaticity diagram's triangle (x and y from 0, x + y to 1,
// a white of y from 0.00005), as libpng takes none, or points that make no RGB
// profile pass the chunk over, told, and with it the gAMA beside it, as
// libpng drops them both (false).
bool PngFileStruct::readChromaticities(CMM::cProfile::ptr_t& profile)
{
    double values[8];
    for (double& value : values)
        value = crcU32() / 100000.0;
    checkStoredCrc(kcHRM);
    const double gamma = readGamma();
    const CMM::sCIExyY d65 = pngWhite();
    if (nearValue(values[0], d65.x) && nearValue(values[1], d65.y) && nearValue(values[2], 0.64) &&
        nearValue(values[3], 0.33) && nearValue(values[4], 0.30) && nearValue(values[5], 0.60) &&
        nearValue(values[6], 0.15) && nearValue(values[7], 0.06) && !gammaSignificant(gamma))
        return false;
    bool inside = values[1] >= 0.00005;
    for (int i = 0; i < 8; i += 2)
        inside = inside && values[i + 1] >= 0.0 && values[i] + values[i + 1] <= 1.0;
    const auto xy = [&](int i) { return CMM::sCIExyY{float(values[i]), float(values[i + 1]), 1.0f}; };
    const CMM::sCIExyY white = xy(0);
    const CMM::sCIExyY primaries[3] = {xy(2), xy(4), xy(6)};
    CMM::cProfile::ptr_t built = inside ? rgbProfileOf(white, primaries, gamma) : CMM::cProfile::ptr_t();
    if (built) {
        profile = built;
        return true;
    }
    NoteDamage(QStringLiteral("the cHRM chunk's white point %1, %2 and primaries make no RGB profile; it is passed "
                              "over%3 (libpng: cHRM: invalid chromaticities)")
                   .arg(values[0])
                   .arg(values[1])
                   .arg(gamma > 0.0 ? QStringLiteral(" with the gAMA chunk") : QString()));
    return false;
}

// gAMA without cHRM: the samples are sRGB's primaries and white under the
// chunk's curve, as libpng's and ImageMagick's readers take them (a gamma of
// 1 is linear light); a gamma within libpng's threshold of sRGB's leaves the
// profile as it was (false).
bool PngFileStruct::readGammaAlone(CMM::cProfile::ptr_t& profile)
{
    const double gamma = readGamma();
    if (!gammaSignificant(gamma))
        return false;
    const CMM::sCIExyY white = pngWhite();
    CMM::cProfile::ptr_t built;
    if (m_colorModel == 1) {
        const CMM::cToneCurve curve = curveOfGamma(gamma);
        built = CMM::CreateGrayProfile(&white, &curve);
    } else {
        const CMM::sCIExyY primaries[3] = {{0.64f, 0.33f, 1.0f}, {0.30f, 0.60f, 1.0f}, {0.15f, 0.06f, 1.0f}};
        built = rgbProfileOf(white, primaries, gamma);
    }
    if (built)
        profile = built;
    return bool(built);
}

int64_t PngFileStruct::profileAfterSrgb(uint32_t& type)
{
    // Without an iCCP chunk a second sRGB chunk changes nothing: the first
    // is read, the second told (noteChunkRules).
    if (!hasChunk(kiCCP))
        return -1;
    int64_t srgb = -1;
    for (auto range = m_chunks.equal_range(int32_t(ksRGB)); range.first != range.second && srgb < 0; ++range.first)
        if (!m_passedOver.count(range.first->second))
            srgb = range.first->second;
    if (srgb < 0)
        return -1;
    // libpng reads a later sRGB chunk of its one byte, or an iCCP chunk of
    // at least the 14 bytes of a name, its zero, the method and a zlib
    // stream, as a second profile; shorter ones it passes over alone.
    int64_t later = -1;
    for (const uint32_t kind : {ksRGB, kiCCP})
        for (auto range = m_chunks.equal_range(int32_t(kind)); range.first != range.second; ++range.first) {
            int64_t at = range.first->second;
            if (at <= srgb || (later >= 0 && at > later))
                continue;
            const uint32_t length = ReadU32At(at);
            if (kind == ksRGB ? length == 1 : length >= 14) {
                later = range.first->second;
                type = kind;
            }
        }
    return later;
}

void PngFileStruct::ReadProfile(CMM::cProfile::ptr_t& profile)
{
    uint32_t length = 0;
    // A second profile after an sRGB chunk: libpng keeps none of the colour
    // chunks, and ImageMagick, which reads with it, shows the picture as the
    // sRGB chunk says (sRGB's colours); so is it read here, the iCCP chunk's
    // profile, wherever it stands, passed over.
    uint32_t second = 0;
    if (const int64_t at = profileAfterSrgb(second); at >= 0 && enterChunk(ksRGB, length)) {
        const int64_t srgbAt = Pos() - 8;
        readSrgbProfile(profile);
        NoteDamage(QStringLiteral("the %1 chunk at byte %2 follows the sRGB chunk at byte %3: PNG has one profile; "
                                  "the picture is read as the sRGB chunk says, as ImageMagick shows it, and no "
                                  "iCCP chunk is read (libpng: %1: too many profiles; it keeps none of the colour "
                                  "chunks)")
                       .arg(chunkName(second), countText(at), countText(srgbAt)));
        return;
    }
    if (enterChunk(kiCCP, length)) {
        if (readIccProfile(length, profile))
            return;
        // An iCCP chunk that gives no profile is passed over as libpng
        // passes it over: the colours are those of the other colour chunks.
        const char* other = readOtherColourChunks(profile);
        if (other)
            NoteDamage(QStringLiteral("the picture's colours are read from its %1 in place of the iCCP chunk's "
                                      "profile, as libpng reads them")
                           .arg(QLatin1String(other)));
        return;
    }
    readOtherColourChunks(profile);
}

const char* PngFileStruct::readOtherColourChunks(CMM::cProfile::ptr_t& profile)
{
    uint32_t length = 0;
    if (enterChunk(ksRGB, length)) {
        if (!readSrgbProfile(profile))
            return nullptr;
        noteChunksBesideSrgb();
        return "sRGB chunk";
    }
    // Chromaticities say nothing of greys: a gray picture takes the gamma
    // alone.
    if (m_colorModel == 1)
        return hasChunk(kgAMA) && readGammaAlone(profile) ? "gAMA chunk" : nullptr;
    if (enterChunk(kcHRM, length))
        return readChromaticities(profile) ? (hasChunk(kgAMA) ? "cHRM and gAMA chunks" : "cHRM chunk") : nullptr;
    return hasChunk(kgAMA) && readGammaAlone(profile) ? "gAMA chunk" : nullptr;
}

bool PngFileStruct::ReadTime()
{
    uint32_t length = 0;
    if (!enterChunk(ktIME, length) || length != 7)
        return false;
    const int year = crcU16();
    const int month = crcU8();
    const int day = crcU8();
    const int hour = crcU8();
    const int minute = crcU8();
    const int second = crcU8();
    if (!storedCrcMatches())
        return false;
    const QDateTime stamp(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    if (!stamp.isValid())
        return false;
    m_dateTime = stamp;
    return true;
}

bool PngFileStruct::ReadTransparency()
{
    uint32_t length = 0;
    if (!enterChunk(ktRNS, length))
        return false;
    switch (m_colorType % 4) {
    case 0:
        if (length < 2)
            return false;
        m_keyGray = crcU16();
        break;
    case 2:
        if (length < 6)
            return false;
        m_keyRed = crcU16();
        m_keyGreen = crcU16();
        m_keyBlue = crcU16();
        break;
    case 3:
        if (int64_t(length) > Size() - Pos() || !transparencyFitsPalette(length))
            return false;
        m_paletteAlpha.assign(length, 0);
        crcBytes(m_paletteAlpha.data(), int64_t(length));
        break;
    default:
        break;
    }
    if (!storedCrcMatches())
        return false;
    // A key past the samples of the bit depth matches no pixel; libpng warns
    // and reads the picture opaque.
    const unsigned largest = (1u << std::min<unsigned>(m_bitDepth, 16)) - 1;
    const bool gray = m_colorType % 4 == 0;
    if (m_colorType % 4 != 3 &&
        (gray ? m_keyGray > largest : m_keyRed > largest || m_keyGreen > largest || m_keyBlue > largest))
        NoteDamage(QStringLiteral("the tRNS key %1 lies past the largest %2-bit sample, %3: no pixel matches it "
                                  "(libpng: tRNS chunk has out-of-range samples for bit_depth)")
                       .arg(gray ? QString::number(m_keyGray)
                                 : QStringLiteral("%1, %2, %3").arg(m_keyRed).arg(m_keyGreen).arg(m_keyBlue))
                       .arg(m_bitDepth)
                       .arg(largest));
    return true;
}

bool PngFileStruct::ReadBackground()
{
    uint32_t length = 0;
    if (!enterChunk(kbKGD, length))
        return false;
    if (length == 6) {
        m_backgroundRed = crcU16();
        m_backgroundGreen = crcU16();
        m_backgroundBlue = crcU16();
    } else if (length == 2) {
        m_backgroundGray = crcU16();
    } else if (length == 1) {
        m_backgroundIndex = crcU8();
    } else {
        return false;
    }
    return storedCrcMatches();
}

int PngFileStruct::ReductionFactor(uint32_t width, uint32_t height, int maxSide)
{
    const int64_t s = maxSide;
    if (!(int64_t(width / 8) < s && int64_t(height / 8) < s))
        return 8;
    if (!(int64_t(width / 4) < s && int64_t(height / 4) < s))
        return 4;
    return int64_t(width / 2) < s && int64_t(height / 2) < s ? 1 : 2;
}

void PngFileStruct::writeChunk(uint32_t type, const QByteArray& data)
{
    QByteArray typed;
    appendBigEndian32(typed, type);
    typed.append(data);
    WriteU32(uint32_t(data.size()));
    BaseReadWrite::WriteBytes(typed.constData(), typed.size());
    WriteU32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}

void PngFileStruct::WriteHeader()
{
    static const char signature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1A), '\n'};
    BaseReadWrite::WriteBytes(signature, 8);
    QByteArray data;
    appendBigEndian32(data, m_width);
    appendBigEndian32(data, m_height);
    data.append(char(m_bitDepth)).append(char(m_colorType)).append(char(m_compression));
    data.append(char(m_filter)).append(char(m_interlace));
    writeChunk(kIHDR, data);
}

void PngFileStruct::WriteSoftware()
{
    QByteArray data("Software");
    data.append('\0');
    data.append(pngSoftwareText());
    writeChunk(0x74455874, data); // tEXt
}

void PngFileStruct::WriteResolution(uint32_t x, uint32_t y, uint8_t unit)
{
    QByteArray data;
    appendBigEndian32(data, x);
    appendBigEndian32(data, y);
    data.append(char(unit));
    writeChunk(kpHYs, data);
}

void PngFileStruct::WriteProfile(const CMM::cProfile::ptr_t& profile, const MetaData::ptr& metadata)
{
    if (!profile)
        return;
    const QString* description = profile->Tag<QString>(kDescTag);
    // A zero byte inside the description ends the name; the rest follows
    // PNG's keyword rules, which pngcheck checks.
    QString text = description ? *description : QString();
    text.truncate(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));
    QByteArray name = pngKeyword(text);
    if (name.isEmpty())
        name = "P";
    const QByteArray serialised = ProfileBytesForSave(profile, metadata);
    QByteArray compressed;
    if (!deflateProfile(serialised, compressed))
        throwFormatError("Cannot write the color profile!");
    QByteArray data = name;
    data.append('\0').append('\0');
    data.append(compressed);
    writeChunk(kiCCP, data);
}

void PngFileStruct::WriteEnd()
{
    WriteU32(0);
    WriteU32(kIEND);
    WriteU32(kIendCrc);
}

} // namespace Pelor::Document::FileFormat
