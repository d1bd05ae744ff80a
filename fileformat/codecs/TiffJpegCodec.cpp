// The reading half of the TIFF JPEG codec: tables, stream headers and the
// decoding of the entropy-coded data into rows.

#include "fileformat/codecs/TiffJpegCodec.h"

#include "fileformat/codecs/TiffJpegTables.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/tiff/TiffFileStruct.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

using JpegTables::kNatural;

constexpr uint32_t kSOI = 0xFFD8;
constexpr uint32_t kEOI = 0xFFD9;
constexpr uint32_t kSOS = 0xFFDA;
constexpr uint32_t kDQT = 0xFFDB;
constexpr uint32_t kDHT = 0xFFC4;
constexpr uint32_t kDRI = 0xFFDD;
constexpr uint32_t kAPP0 = 0xFFE0;
constexpr uint32_t kAPP14 = 0xFFEE;


[[noreturn]] void unsupported(const char* kind)
{
    throw FileFormatError(formatText("Unsupported compression: %1").arg(QString::fromLatin1(kind)));
}

// The name of a frame marker that is not decoded, null for SOF0 and SOF1.
const char* unsupportedFrame(uint32_t marker)
{
    switch (marker) {
    case 0xFFC2:
    case 0xFFC6:
        return "progressive JPEG";
    case 0xFFC3:
    case 0xFFC7:
        return "lossless JPEG";
    case 0xFFC5:
        return "hierarchical JPEG";
    case 0xFFC9:
    case 0xFFCA:
    case 0xFFCB:
    case 0xFFCD:
    case 0xFFCE:
    case 0xFFCF:
    case 0xFFCC:
        return "arithmetic-coded JPEG";
    default:
        return nullptr;
    }
}

// Where a walk over header segments ended: after the segment it ended on
// (`scan`: the scan header), or where the bytes stopped holding segments.
struct SegmentWalk {
    size_t end = 0;
    bool scan = false;
};

// Walks the header segments of JPEG bytes in memory from `at`: fill bytes
// and the markers without a segment (image start, restarts) are passed
// over; the walk ends at the image end, at bytes that are no marker, at a
// segment the bytes do not hold whole (a header that goes on elsewhere), or
// after the segment for which take(marker, payload, size) is true. A
// segment length below 2 is damage.
template <class Take>
SegmentWalk walkSegments(const uint8_t* data, size_t size, size_t at, Take take)
{
    while (at + 2 <= size && data[at] == 0xFF) {
        const size_t markerAt = at;
        uint32_t marker = 0xFF00u | data[at + 1];
        at += 2;
        while (marker == 0xFFFF && at < size)
            marker = 0xFF00u | data[at++];
        if (marker == kEOI)
            return {at, false};
        if (marker == kSOI || (marker >= 0xFFD0 && marker <= 0xFFD7) || marker == 0xFF01)
            continue;
        if (at + 2 > size)
            return {markerAt, false};
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        if (length < 2)
            damaged(formatText("the JPEG segment of marker %1 at byte %2 of its header has a length of %3")
                        .arg(QString::number(marker, 16).toUpper())
                        .arg(markerAt)
                        .arg(length));
        if (at + length > size)
            return {markerAt, false};
        if (take(marker, data + at + 2, length - 2))
            return {at + length, true};
        at += length;
    }
    return {at, false};
}

// "Bad huff table" with what the table holds against what it may.
[[noreturn]] void badHuffTable(const QString& cause)
{
    throw FileFormatError(QStringLiteral("Bad huff table (%1)").arg(cause));
}

} // namespace

TiffJpegCodec::TiffJpegCodec(TiffFileStruct* file) : TiffCodec(file) { initialiseReading(); }

TiffJpegCodec::TiffJpegCodec(TiffFileStruct* file, const QByteArray& tables) : TiffCodec(file)
{
    initialiseReading();
    const auto* data = reinterpret_cast<const uint8_t*>(tables.constData());
    const size_t size = size_t(tables.size());
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return;
    // A tables-only stream: its quantisation and Huffman tables.
    walkSegments(data, size, 2, [this](uint32_t marker, const uint8_t* payload, size_t payloadSize) {
        if (marker == kDHT)
            ReadHuffmanTables(payload, payloadSize);
        else if (marker == kDQT)
            ReadQuantTables(payload, payloadSize);
        return false;
    });
}

TiffJpegCodec::TiffJpegCodec(TiffFileStruct* file, const QByteArray& interchange,
                             const std::vector<uint32_t>& qTables, const std::vector<uint32_t>& dcTables,
                             const std::vector<uint32_t>& acTables)
    : TiffCodec(file)
{
    initialiseReading();
    m_oldStyle = true;
    if (tiff->photometric == 6 && bitsPerSample == 8)
        m_ycbcr = YCbCrToRgb(tiff->yCbCrCoefficients, tiff->referenceBlackWhite);
    readInterchangeHeader(interchange);
    // The frame in the data comes with its tables; only without one do the
    // tags give them.
    if (!m_frameSeen)
        readOldStyleTables(qTables, dcTables, acTables);
    m_oldStyleState = streamState();
}

void TiffJpegCodec::readOldStyleTables(const std::vector<uint32_t>& qTables, const std::vector<uint32_t>& dcTables,
                                       const std::vector<uint32_t>& acTables)
{
    if (qTables.size() > 4 || dcTables.size() > 4 || acTables.size() > 4)
        damaged(formatText("JPEGQTables, JPEGDCTables and JPEGACTables list %1, %2 and %3: old-style JPEG has "
                           "at most 4")
                    .arg(qTables.size())
                    .arg(dcTables.size())
                    .arg(countOf(acTables.size(), "table", "tables")));
    const auto cut = [this](const char* tag, uint32_t offset) {
        damaged(formatText("the %1 table at byte %2 passes the file's %3")
                    .arg(QLatin1String(tag), countText(offset), countOf(tiff->Size(), "byte", "bytes")));
    };
    // An offset of 0 points at no table: the first component has none, a
    // later one takes the table of the component before.
    const auto missing = [](const char* tag) {
        throw FileFormatError(formatText("Missing JPEG tables: %1 points to offset 0").arg(QLatin1String(tag)));
    };
    for (size_t i = 0; i < qTables.size(); ++i) {
        if (qTables[i] == 0) {
            if (i == 0)
                missing("JPEGQTables");
            quantSelector[i] = quantSelector[i - 1];
            continue;
        }
        uint8_t bytes[64];
        int64_t at = qTables[i];
        if (tiff->ReadBytesAt(bytes, 64, at) != 64)
            cut("JPEGQTables", qTables[i]);
        std::array<uint16_t, 64> table{};
        for (int k = 0; k < 64; ++k)
            table[size_t(k)] = bytes[k];
        quantTables[uint8_t(i)] = table;
        quantSelector[i] = uint8_t(i);
    }
    const auto readCode = [this, &cut](const char* tag, uint32_t offset) {
        uint8_t counts[16];
        int64_t at = offset;
        if (tiff->ReadBytesAt(counts, 16, at) != 16)
            cut(tag, offset);
        int total = 0;
        for (uint8_t c : counts)
            total += c;
        if (total > 256)
            badHuffTable(formatText("the %1 table at byte %2 counts %3: a table holds at most 256")
                             .arg(QLatin1String(tag), countText(offset), countOf(total, "code", "codes")));
        uint8_t values[256] = {};
        if (total > 0 && tiff->ReadBytesAt(values, total, at) != total)
            cut(tag, offset);
        return MakeHuffmanTable(counts, values);
    };
    const auto readCodes = [&](const std::vector<uint32_t>& offsets, const char* tag,
                               std::map<uint8_t, std::shared_ptr<HuffmanTreeData>>& tables,
                               std::array<uint8_t, 4>& selectors) {
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (offsets[i] == 0) {
                if (i == 0)
                    missing(tag);
                selectors[i] = selectors[i - 1];
                continue;
            }
            tables[uint8_t(i)] = readCode(tag, offsets[i]);
            selectors[i] = uint8_t(i);
        }
    };
    readCodes(dcTables, "JPEGDCTables", this->dcTables, dcSelector);
    readCodes(acTables, "JPEGACTables", this->acTables, acSelector);
}

void TiffJpegCodec::readInterchangeHeader(const QByteArray& bytes)
{
    // Segments as far as the bytes hold them whole; a scan header, or
    // anything that is not a marker, ends the header (it may go on in the
    // first strip). Bytes after the scan header are the stream's
    // entropy-coded data, which the strips only follow.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const SegmentWalk walk = walkSegments(data, size_t(bytes.size()), 0, [this](uint32_t marker, const uint8_t* payload,
                                                                                 size_t size) {
        return takeSegment(marker, payload, size);
    });
    if (walk.scan && walk.end < size_t(bytes.size()))
        m_interchangeData = bytes.mid(int(walk.end));
}

void TiffJpegCodec::initialiseReading()
{
    // The page's geometry until a frame header says otherwise.
    components = int(tiff->planarConfiguration == 2 ? 1 : std::min<uint32_t>(samplesPerPixel, 4));
    const uint32_t h = std::clamp<uint32_t>(tiff->yCbCrSubsampling[0], 1, 4);
    const uint32_t v = std::clamp<uint32_t>(tiff->yCbCrSubsampling[1], 1, 4);
    if (components >= 3) {
        hFactors = {uint8_t(h), 1, 1, uint8_t(h)};
        vFactors = {uint8_t(v), 1, 1, uint8_t(v)};
        maxH = h;
        maxV = v;
    }
}

void TiffJpegCodec::ReadQuantTables(const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at < size) {
        const uint8_t head = data[at++];
        const bool wide = head & 0x10;
        const size_t need = wide ? 128 : 64;
        if (at + need > size)
            damaged(formatText("a JPEG quantisation table (DQT) holds %1 of its %2")
                        .arg(size - at)
                        .arg(countOf(need, "byte", "bytes")));
        std::array<uint16_t, 64> table{};
        for (int k = 0; k < 64; ++k)
            table[size_t(k)] = wide ? uint16_t(data[at + 2 * size_t(k)] << 8 | data[at + 2 * size_t(k) + 1])
                                    : data[at + size_t(k)];
        quantTables[uint8_t(head & 0x0F)] = table;
        at += need;
    }
}

void TiffJpegCodec::ReadHuffmanTables(const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at < size) {
        if (at + 17 > size)
            badHuffTable(formatText("a Huffman table (DHT) begins %1 before its segment's end: its code counts "
                                    "take 17")
                             .arg(countOf(size - at, "byte", "bytes")));
        const uint8_t head = data[at];
        const uint8_t* counts = data + at + 1;
        size_t total = 0;
        for (int i = 0; i < 16; ++i)
            total += counts[i];
        if (total > 256 || at + 17 + total > size)
            badHuffTable(formatText("a Huffman table (DHT) counts %1 where %2: a table holds at most 256")
                             .arg(countOf(total, "code", "codes"))
                             .arg(countOf(size - at - 17, "byte follows", "bytes follow")));
        auto table = MakeHuffmanTable(counts, data + at + 17);
        if (head & 0x10)
            acTables[uint8_t(head & 0x0F)] = std::move(table);
        else
            dcTables[uint8_t(head & 0x0F)] = std::move(table);
        at += 17 + total;
    }
}

void TiffJpegCodec::readFrame(const uint8_t* data, size_t size)
{
    if (size < 6)
        damaged(formatText("a JPEG frame header (SOF) of %1: it has at least 6").arg(countOf(size, "byte", "bytes")));
    const uint32_t precision = data[0];
    const uint32_t height = uint32_t(data[1]) << 8 | data[2];
    const uint32_t width = uint32_t(data[3]) << 8 | data[4];
    const int n = data[5];
    if ((precision != 8 && precision != 12) || (n != 1 && n != 3 && n != 4))
        damaged(formatText("a JPEG frame at %2 with a component count of %1: 1, 3 or 4 components at 8 or 12 "
                           "bits are decoded")
                    .arg(n)
                    .arg(countOf(precision, "bit", "bits")));
    if (size < 6 + 3 * size_t(n))
        damaged(formatText("a JPEG frame header (SOF) of %1 for a component count of %2")
                    .arg(countOf(size, "byte", "bytes"))
                    .arg(n));
    if (height == 0 || width != blockWidth || precision != bitsPerSample)
        damaged(formatText("a JPEG frame of %1 x %2 pixels at %3 on a page whose %4 are %5 wide at %6 "
                           "bits")
                    .arg(width)
                    .arg(height)
                    .arg(countOf(precision, "bit", "bits"))
                    .arg(formatText(tiff->isTiled ? "tiles" : "strips"))
                    .arg(countOf(blockWidth, "pixel", "pixels"))
                    .arg(bitsPerSample));
    // The rows the page expects: width x components x precision.
    if ((uint64_t(width) * uint64_t(n) * precision + 7) / 8 != rowBytes)
        damaged(
            formatText("a JPEG frame with a component count of %1 on a page whose rows hold %2 a pixel")
                .arg(n)
                .arg(countOf(tiff->planarConfiguration == 2 ? 1u : unsigned(samplesPerPixel), "sample", "samples")));
    components = n;
    frameHeight = height;
    uint8_t ids[4] = {};
    for (int c = 0; c < n; ++c) {
        ids[c] = data[6 + 3 * c];
        const uint8_t factors = data[7 + 3 * c];
        hFactors[size_t(c)] = factors >> 4;
        vFactors[size_t(c)] = factors & 0x0F;
        quantSelector[size_t(c)] = data[8 + 3 * c];
        if (hFactors[size_t(c)] < 1 || hFactors[size_t(c)] > 4 || vFactors[size_t(c)] < 1 || vFactors[size_t(c)] > 4)
            damaged(formatText("component %1 of the JPEG frame samples %2 x %3: factors are 1 to 4")
                        .arg(c + 1)
                        .arg(hFactors[size_t(c)])
                        .arg(vFactors[size_t(c)]));
    }
    if (tiff->compression == 7)
        checkSamplingOfPage();
    if (n == 1) {
        // One component: every MCU is one block, whatever the factors say.
        hFactors[0] = vFactors[0] = 1;
        maxH = maxV = 1;
    } else {
        maxH = hFactors[0];
        maxV = vFactors[0];
        for (int c = 1; c < 3; ++c)
            if (hFactors[size_t(c)] != 1 || vFactors[size_t(c)] != 1)
                damaged(formatText("component %1 of the JPEG frame samples %2 x %3: the decoder takes chroma "
                                   "sampled 1 x 1")
                            .arg(c + 1)
                            .arg(hFactors[size_t(c)])
                            .arg(vFactors[size_t(c)]));
        if (n == 4 && (hFactors[3] != hFactors[0] || vFactors[3] != vFactors[0]))
            damaged(formatText("component 4 of the JPEG frame samples %1 x %2, not as the first (%3 x %4)")
                        .arg(hFactors[3])
                        .arg(vFactors[3])
                        .arg(hFactors[0])
                        .arg(vFactors[0]));
    }
    rgbIds = n >= 3 && ids[0] == 'R' && ids[1] == 'G' && ids[2] == 'B';
    cmyk = n == 4 && ids[0] == 'C' && ids[1] == 'M' && ids[2] == 'Y' && ids[3] == 'K';
}

void TiffJpegCodec::checkSamplingOfPage() const
{
    const bool ycbcr = tiff->photometric == 6 && tiff->planarConfiguration == 1;
    // A YCbCr page without the tag is sampled as its stream says (libtiff
    // takes the factors from the first strip or tile).
    if (ycbcr && !tiff->yCbCrSubsamplingGiven)
        return;
    const uint32_t h = ycbcr ? tiff->yCbCrSubsampling[0] : 1;
    const uint32_t v = ycbcr ? tiff->yCbCrSubsampling[1] : 1;
    if (hFactors[0] == h && vFactors[0] == v)
        return;
    damaged(formatText("the JPEG frame samples its first component %1 x %2 where %3 gives %4 x %5: libtiff decodes "
                       "no such data (Improper JPEG sampling factors)")
                .arg(hFactors[0])
                .arg(vFactors[0])
                .arg(ycbcr                    ? formatText("YCbCrSubSampling")
                     : tiff->photometricGiven ? formatText("a page of PhotometricInterpretation %1").arg(tiff->photometric)
                                              : formatText("a page without PhotometricInterpretation"))
                .arg(h)
                .arg(v));
}

void TiffJpegCodec::readScan(const uint8_t* data, size_t size)
{
    const auto cut = [size](int n) {
        damaged(formatText("a JPEG scan header (SOS) of %1 for a component count of %2")
                    .arg(countOf(size, "byte", "bytes"))
                    .arg(n));
    };
    if (size < 1)
        cut(0);
    const int n = data[0];
    if (n != components)
        unsupported("JPEG with several scans");
    if (size < 1 + 2 * size_t(n))
        cut(n);
    for (int c = 0; c < n; ++c) {
        const uint8_t tables = data[2 + 2 * c];
        dcSelector[size_t(c)] = tables >> 4;
        acSelector[size_t(c)] = tables & 0x0F;
    }
}

bool TiffJpegCodec::takeSegment(uint32_t marker, const uint8_t* payload, size_t size)
{
    if (const char* kind = unsupportedFrame(marker))
        unsupported(kind);
    switch (marker) {
    case 0xFFC0:
    case 0xFFC1:
        readFrame(payload, size);
        m_frameSeen = true;
        break;
    case kDHT:
        ReadHuffmanTables(payload, size);
        break;
    case kDQT:
        ReadQuantTables(payload, size);
        break;
    case kDRI:
        if (size >= 2)
            restartInterval = uint32_t(payload[0]) << 8 | payload[1];
        break;
    case kAPP0:
        if (size >= 14 && std::memcmp(payload, "JFIF", 4) == 0)
            hasJfif = true;
        break;
    case kAPP14:
        if (size >= 12) {
            hasAdobe = true;
            adobeTransform = payload[11];
        }
        break;
    case kSOS:
        readScan(payload, size);
        return true;
    default:
        break;
    }
    return false;
}

void TiffJpegCodec::readHeader()
{
    const auto u16 = [this] {
        const uint32_t high = NextByte();
        return high << 8 | NextByte();
    };
    std::vector<uint8_t> payload;
    for (;;) {
        uint32_t marker = u16();
        if (marker < 0xFF00)
            return;
        // Fill bytes before a marker.
        while (marker == 0xFFFF)
            marker = 0xFF00 | NextByte();
        if (marker == kEOI)
            return;
        if (marker == kSOI || (marker >= 0xFFD0 && marker <= 0xFFD7) || marker == 0xFF01)
            continue;
        const uint32_t length = u16();
        if (length < 2)
            damaged(formatText("the JPEG segment of marker %1 has a length of %2")
                        .arg(QString::number(marker, 16).toUpper())
                        .arg(length));
        payload.resize(length - 2);
        for (uint8_t& b : payload)
            b = NextByte();
        if (takeSegment(marker, payload.data(), payload.size()))
            return;
    }
}

void TiffJpegCodec::checkTables() const
{
    const auto missing = [](int c, const char* kind, int table) {
        damaged(formatText("component %1 of the JPEG scan takes %2 table %3, which the stream never defines")
                    .arg(c + 1)
                    .arg(formatText(kind))
                    .arg(table));
    };
    for (int c = 0; c < components; ++c) {
        if (!quantTables.count(quantSelector[size_t(c)]))
            missing(c, "quantisation", quantSelector[size_t(c)]);
        if (!dcTables.count(dcSelector[size_t(c)]))
            missing(c, "DC Huffman", dcSelector[size_t(c)]);
        if (!acTables.count(acSelector[size_t(c)]))
            missing(c, "AC Huffman", acSelector[size_t(c)]);
    }
}

void TiffJpegCodec::checkRowsWithoutFrame() const
{
    const uint64_t bytes = (uint64_t(components) * bitsPerSample * blockWidth + 7) / 8;
    if (bytes != rowBytes)
        damaged(formatText("JPEG data without a frame: a component count of %1 at %2 over %3 makes rows "
                           "of %4, the page's have %5")
                    .arg(components)
                    .arg(countOf(bitsPerSample, "bit", "bits"))
                    .arg(countOf(blockWidth, "pixel", "pixels"))
                    .arg(countOf(bytes, "byte", "bytes"))
                    .arg(rowBytes));
}

void TiffJpegCodec::prepareRows()
{
    const size_t mcuWidth = 8 * size_t(maxH);
    const size_t padded = (size_t(blockWidth) + mcuWidth - 1) / mcuWidth * mcuWidth;
    m_mcuStride = padded * size_t(components);
    m_mcuRows.assign(m_mcuStride * 8 * maxV, 0);
    for (int c = 0; c < 4; ++c)
        m_blocks[size_t(c)].assign(c < components ? size_t(hFactors[size_t(c)]) * vFactors[size_t(c)] * 64 : 0, 0.0f);
}

void TiffJpegCodec::Reset()
{
    DropInput();
    m_dataEnded = false;
    m_fromInterchange = false;
    if (m_oldStyle && !m_interchangeData.isEmpty() && !m_interchangeStarted)
        startInterchangeStream();
    else
        readUnitHeader();
    startDecoding();
}

void TiffJpegCodec::startInterchangeStream()
{
    // The JPEGInterchangeFormat bytes hold the stream's entropy-coded data
    // after its header: the first strip is decoded from there, the strip's
    // own bytes following where they end, as libtiff reads it; the strips
    // after it begin at their offsets.
    m_interchangeStarted = true;
    m_fromInterchange = true;
    PrimeInput(reinterpret_cast<const uint8_t*>(m_interchangeData.constData()), size_t(m_interchangeData.size()));
    streamState() = m_oldStyleState;
    if (!m_frameSeen)
        checkRowsWithoutFrame();
}

void TiffJpegCodec::readUnitHeader()
{
    if (InputLeft() < 2)
        MoreInput();
    const uint8_t* head = InputLeft() >= 2 ? InputNext() : nullptr;
    // A stream of its own (an image start), or a header that goes on from
    // the stream's (a marker other than a restart or the end).
    const bool start = head && head[0] == 0xFF && head[1] == 0xD8;
    const bool marker = head && head[0] == 0xFF && head[1] >= 0xC0 && (head[1] < 0xD0 || head[1] > 0xD9);
    if (m_oldStyle && marker) {
        streamState() = m_oldStyleState;
        readHeader();
        m_oldStyleState = streamState();
    } else if (start || marker) {
        restartInterval = 0;
        adobeTransform = -1;
        hasJfif = hasAdobe = rgbIds = cmyk = false;
        readHeader();
    } else if (m_oldStyle) {
        // Bare entropy-coded data of the old-style stream.
        streamState() = m_oldStyleState;
        checkRowsWithoutFrame();
    } else {
        restartInterval = 0;
        adobeTransform = -1;
        hasJfif = hasAdobe = rgbIds = cmyk = false;
        // Bare entropy-coded data: component i with table i, the unit's
        // rows without a frame of their own.
        frameHeight = 0;
        initialiseReading();
        for (int c = 0; c < 4; ++c)
            quantSelector[size_t(c)] = dcSelector[size_t(c)] = acSelector[size_t(c)] = uint8_t(c);
        checkRowsWithoutFrame();
    }
}

void TiffJpegCodec::startDecoding()
{
    // Without a frame header the page's samples give the components: only
    // the frame's counts are decoded.
    if (components != 1 && components != 3 && components != 4)
        damaged(formatText("a JPEG stream with a component count of %1: 1, 3 or 4 components are decoded").arg(components));
    checkTables();
    maxSample = (1u << bitsPerSample) - 1;
    sampleOffset = float((1u << bitsPerSample) + 1) / 2.0f;
    prepareRows();
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_padBits = 0;
    m_dcPredictors = {};
    restartCount = 0;
    m_rowIndex = 0;
    m_lastRow = -1;
    m_faults = 0;
    // libjpeg upsamples subsampled components of the streams libtiff has
    // it decode (compression 7); old-style YCbCr libtiff reads raw and
    // repeats its chroma.
    m_upsampled = !m_oldStyle && components >= 3 && (maxH > 1 || maxV > 1);
    m_mcuRowsMade = 0;
    m_nextDecoded = false;
    m_nextFailure.clear();
}

void TiffJpegCodec::checkDataUsedUp()
{
    // The unit's last rows are decoded: its entropy-coded data end here but
    // for the last byte's padding and an image end. Data that go on were not
    // decoded as they were coded (a damaged code read as another of a
    // different length). Without a byte count the data's end is unknown.
    if (m_dataEnded)
        return;
    uint64_t left = InputLeft();
    if (!m_fromInterchange) {
        if (file->ReadEnd() < 0)
            return;
        left += uint64_t(std::max<int64_t>(std::min(file->ReadEnd(), file->Size()) - file->Pos(), 0));
    }
    constexpr uint64_t kSlack = 8;
    if (left > kSlack)
        noteDamagedData(formatText("go on %1 past its last row: they do not decode as they were coded")
                            .arg(countOf(int64_t(left), "byte", "bytes")));
}

void TiffJpegCodec::noteDamagedData(const QString& what)
{
    if (m_damageNoted)
        return;
    m_damageNoted = true;
    file->NoteDamage(formatText("JPEG data: the entropy-coded data of %1 %2 %3; its rows may show wrong pixels")
                         .arg(formatText(tiff->isTiled ? "tile" : "strip"))
                         .arg(std::max<uint32_t>(tiff->chunkIndex, 1))
                         .arg(what));
}

uint32_t TiffJpegCodec::readEntropyByte()
{
    // Past the image end the bits are zeros that no code may take.
    if (m_dataEnded) {
        m_padBits += 8;
        return 0;
    }
    // Past the end of the strip (its byte count, or the file's end) the
    // bits are zeros that no code may take.
    const auto more = [this] { return InputLeft() > 0 || MoreInput(); };
    for (;;) {
        if (!more()) {
            m_padBits += 8;
            return 0;
        }
        const uint32_t b = NextByte();
        if (b != 0xFF)
            return b;
        if (!more())
            return 0xFF;
        const uint32_t next = NextByte();
        if (next == 0x00)
            return 0xFF;
        if (next >= 0xD0 && next <= 0xD7)
            continue;
        if (next == 0xD9) {
            m_dataEnded = true;
            m_padBits += 8;
            return 0;
        }
        // A marker inside the entropy-coded data (fill bytes aside): the
        // data are damaged there.
        if (next != 0xFF)
            ++m_faults;
        return 0xFF;
    }
}

void TiffJpegCodec::fillBits()
{
    while (m_bitCount <= 56 - 8 && m_bitCount < 16) {
        m_bitBuffer = (m_bitBuffer << 8) | readEntropyByte();
        m_bitCount += 8;
    }
}

void TiffJpegCodec::takeBits(int n)
{
    m_bitCount -= n;
    // A code that reaches into the zeros past the data's end is missing.
    if (m_bitCount < m_padBits)
        ThrowReadError();
}

int TiffJpegCodec::decodeSymbol(const HuffmanTreeData& table)
{
    if (m_bitCount < 8)
        fillBits();
    const uint32_t index = uint32_t(m_bitBuffer >> (m_bitCount - 8)) & 0xFF;
    const HuffmanTreeData::Entry& entry = table.entries[index];
    if (entry.length != 0) {
        takeBits(entry.length);
        return entry.value;
    }
    takeBits(8);
    // A code that the table does not hold is damage; it decodes as 0.
    const HuffmanNode* node = entry.node;
    if (!node) {
        ++m_faults;
        return 0;
    }
    while (!node->IsLeaf()) {
        if (m_bitCount < 1)
            fillBits();
        const int bit = int(m_bitBuffer >> (m_bitCount - 1)) & 1;
        takeBits(1);
        node = node->child[bit].get();
        if (!node) {
            ++m_faults;
            return 0;
        }
    }
    return node->value & 0xFF;
}

int TiffJpegCodec::receive(int bits)
{
    if (bits <= 0)
        return 0;
    if (m_bitCount < bits)
        fillBits();
    const int v = int(m_bitBuffer >> (m_bitCount - bits)) & ((1 << bits) - 1);
    takeBits(bits);
    return v < (1 << (bits - 1)) ? v - (1 << bits) + 1 : v;
}

void TiffJpegCodec::decodeBlock(int c, int16_t* zigzag)
{
    const HuffmanTreeData& dc = *dcTables.find(dcSelector[size_t(c)])->second;
    const HuffmanTreeData& ac = *acTables.find(acSelector[size_t(c)])->second;
    std::memset(zigzag, 0, 64 * sizeof(int16_t));
    int s = decodeSymbol(dc);
    // A DC difference wider than the precision allows is damage.
    if (s > int(bitsPerSample) + 3)
        ++m_faults;
    if (s > 16)
        s = 0;
    const int diff = receive(s);
    m_dcPredictors[size_t(c)] = int16_t(m_dcPredictors[size_t(c)] + diff);
    zigzag[0] = m_dcPredictors[size_t(c)];
    for (int k = 1; k < 64;) {
        const int rs = decodeSymbol(ac);
        if (rs == 0)
            break;
        k += rs >> 4;
        if (k > 63) {
            // A run past the block's last coefficient is damage.
            ++m_faults;
            break;
        }
        zigzag[k] = int16_t(receive(rs & 0x0F));
        ++k;
    }
}

void TiffJpegCodec::decodeMcuRow(ComponentRows* into)
{
    const auto& T = JpegTables::dctMatrix();
    const size_t mcuWidth = 8 * size_t(maxH);
    const size_t mcus = (size_t(blockWidth) + mcuWidth - 1) / mcuWidth;
    int16_t zigzag[64];
    float coefficients[64];
    float half[64];
    std::vector<uint8_t*> rows(8 * maxV);
    for (size_t m = 0; m < mcus; ++m) {
        for (int c = 0; c < components; ++c) {
            const std::array<uint16_t, 64>& q = quantTables.find(quantSelector[size_t(c)])->second;
            const size_t blocks = size_t(hFactors[size_t(c)]) * vFactors[size_t(c)];
            for (size_t b = 0; b < blocks; ++b) {
                decodeBlock(c, zigzag);
                for (int k = 0; k < 64; ++k)
                    coefficients[kNatural[size_t(k)]] = float(zigzag[k]) * float(q[size_t(k)]);
                // f = T' F T: first over the columns of F, then over its rows.
                for (int y = 0; y < 8; ++y)
                    for (int u = 0; u < 8; ++u) {
                        float sum = 0.0f;
                        for (int v = 0; v < 8; ++v)
                            sum += T[size_t(v * 8 + y)] * coefficients[v * 8 + u];
                        half[y * 8 + u] = sum;
                    }
                float* out = m_blocks[size_t(c)].data() + b * 64;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        float sum = 0.0f;
                        for (int u = 0; u < 8; ++u)
                            sum += half[y * 8 + u] * T[size_t(u * 8 + x)];
                        out[y * 8 + x] = sum;
                    }
            }
        }
        if (into)
            storeMcu(*into, m);
        else
            writeMcu(m * mcuWidth);
        if (restartInterval != 0 && ++restartCount == restartInterval) {
            m_dcPredictors = {};
            restartCount = 0;
            m_bitCount &= ~7;
            m_padBits = std::min(m_padBits, m_bitCount);
        }
    }
}

bool TiffJpegCodec::convertColour() const
{
    // A grey page of several components is its first one as stored, as
    // libtiff's JPEG codec gives it (it converts the colours of YCbCr pages
    // only): the luma of a YCbCr stream. (Old-style JPEG grey of several
    // components libtiff reads otherwise again.)
    if (!m_oldStyle && (tiff->photometric == 0 || tiff->photometric == 1))
        return false;
    if (hasJfif)
        return true;
    if (hasAdobe) {
        if (adobeTransform == 1)
            return true;
        if (adobeTransform == 0)
            return false;
        return tiff->photometric != 2;
    }
    return !(tiff->photometric == 2 || rgbIds);
}

bool TiffJpegCodec::convertYcck() const { return hasAdobe && adobeTransform == 2 && !cmyk; }

uint16_t TiffJpegCodec::outputSample(float centred) const
{
    const float v = centred + sampleOffset;
    const float top = float(maxSample);
    if (!(v > 0.0f))
        return 0;
    return v >= top ? uint16_t(top) : uint16_t(v);
}

void TiffJpegCodec::convertPixel(float Y, float cb, float cr, uint16_t* px, bool convert, bool ycck) const
{
    if (components == 3 && convert && !m_ycbcr.standard()) {
        float rgb[3];
        m_ycbcr.convert(Y + 128.0f, cb + 128.0f, cr + 128.0f, rgb);
        for (size_t c = 0; c < 3; ++c)
            px[c] = outputSample(rgb[c] - 128.0f);
    } else if (components == 3 ? convert : ycck) {
        const uint16_t r = outputSample(Y + 1.402f * cr);
        const uint16_t g = outputSample((Y - 0.34414f * cb) - 0.71414f * cr);
        const uint16_t b = outputSample(Y + 1.772f * cb);
        if (components == 3) {
            px[0] = r;
            px[1] = g;
            px[2] = b;
        } else {
            px[0] = uint16_t(maxSample - r);
            px[1] = uint16_t(maxSample - g);
            px[2] = uint16_t(maxSample - b);
        }
    } else {
        px[0] = outputSample(Y);
        px[1] = outputSample(cb);
        px[2] = outputSample(cr);
    }
}

void TiffJpegCodec::writeMcu(size_t column)
{
    // A decoded component as libjpeg passes it to the colour conversion:
    // rounded and held to the sample range (ringing takes Y, Cb and Cr of
    // saturated colours past it), centred again.
    const float offset = sampleOffset;
    const float top = float(maxSample);
    const float level = offset - 0.5f;
    const auto held = [offset, top, level](float v) { return std::clamp(std::floor(v + offset), 0.0f, top) - level; };
    uint16_t* samples = m_mcuRows.data();
    const size_t stride = m_mcuStride;
    const size_t n = size_t(components);
    const size_t width = 8 * size_t(maxH);
    const size_t height = 8 * size_t(maxV);
    if (n == 1) {
        const float* block = m_blocks[0].data();
        for (size_t y = 0; y < 8; ++y)
            for (size_t x = 0; x < 8; ++x)
                samples[y * stride + column + x] = outputSample(block[y * 8 + x]);
        return;
    }
    const bool convert = convertColour();
    const bool ycck = n == 4 && convertYcck();
    const float* luma = m_blocks[0].data();
    const float* cbBlock = m_blocks[1].data();
    const float* crBlock = m_blocks[2].data();
    const float* kBlock = n == 4 ? m_blocks[3].data() : nullptr;
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const size_t lumaAt = ((y / 8) * maxH + x / 8) * 64 + (y % 8) * 8 + x % 8;
            const size_t chromaAt = (y / maxV) * 8 + x / maxH;
            uint16_t* px = samples + y * stride + (column + x) * n;
            convertPixel(held(luma[lumaAt]), held(cbBlock[chromaAt]), held(crBlock[chromaAt]), px, convert, ycck);
            if (kBlock)
                px[3] = outputSample(kBlock[lumaAt]);
        }
}

int64_t TiffJpegCodec::DecodeBytes(void* buffer, int32_t count)
{
    if (rowBytes == 0 || count <= 0)
        return 0;
    if (m_mcuRows.empty())
        Reset();
    auto* outBytes = static_cast<uint8_t*>(buffer);
    const uint32_t mcuHeight = 8 * maxV;
    const size_t rowSize = size_t(rowBytes);
    const size_t samplesPerRow = size_t(blockWidth) * size_t(components);
    int64_t copied = 0;
    try {
        while (copied < count) {
            if (m_lastRow < int64_t(m_rowIndex)) {
                if (m_upsampled)
                    produceUpsampledRow();
                else
                    decodeMcuRow(nullptr);
                if (m_faults > 0)
                    noteDamagedData(formatText("hold damaged codes from its row %1 (a code its tables do not give, "
                                               "a run past a block's end or a marker inside the data)")
                                        .arg(m_rowIndex + 1));
                m_lastRow += mcuHeight;
                if (m_lastRow + 1 >= int64_t(rowsOfUnit()))
                    checkDataUsedUp();
            }
            const size_t row = size_t(int64_t(m_rowIndex) - (m_lastRow - mcuHeight + 1));
            const uint16_t* samples = m_mcuRows.data() + row * m_mcuStride;
            const size_t take = std::min<size_t>(rowSize, size_t(count - copied));
            uint8_t* dst = outBytes + copied;
            if (bitsPerSample == 8) {
                for (size_t i = 0; i < take; ++i)
                    dst[i] = uint8_t(samples[i]);
            } else {
                // Twelve bits: two samples in three bytes, high bits first.
                // Room for the stream's samples of the row, which a page may
                // give wider than its own row.
                std::vector<uint8_t> packed(std::max(rowSize, (samplesPerRow + 1) / 2 * 3), 0);
                for (size_t i = 0; i + 1 < samplesPerRow + 1; i += 2) {
                    const uint32_t a = samples[i];
                    const uint32_t b = i + 1 < samplesPerRow ? samples[i + 1] : 0;
                    const size_t at = i / 2 * 3;
                    packed[at] = uint8_t(a >> 4);
                    packed[at + 1] = uint8_t((a & 0x0F) << 4 | b >> 8);
                    packed[at + 2] = uint8_t(b);
                }
                std::memcpy(dst, packed.data(), take);
            }
            copied += int64_t(take);
            ++m_rowIndex;
        }
    } catch (const FileFormatError&) {
        return copied;
    }
    return copied;
}

} // namespace Pelor::Document::FileFormat::Codecs
