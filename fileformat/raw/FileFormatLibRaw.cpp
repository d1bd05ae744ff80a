// The camera raw format's entry points: the probe's checks of a TIFF-based
// file's directories, then each entry point as a task of the camera raw
// decoder, a process of its own (RawDecoder.h), whose reply it takes in; the
// thumbnail record's decoder.

#include "fileformat/raw/FileFormatLibRaw.h"

#include "app/VisibleText.h"
#include "fileformat/FileFormatManager.h"
#include "cmm/planes/QImageConversion.h"
#include "datastorage/core/ProgressData.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/ExifOrientation.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/metadata/MetadataBridge.h"
#include "fileformat/metadata/TagsFileStruct.h"
#include "fileformat/raw/RawDecoder.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

const char* const kThumbnailFormats[8] = {
    "LIBRAW_THUMBNAIL_UNKNOWN", "LIBRAW_THUMBNAIL_JPEG", "LIBRAW_THUMBNAIL_BITMAP", "LIBRAW_THUMBNAIL_BITMAP16",
    "LIBRAW_THUMBNAIL_LAYER",   "LIBRAW_THUMBNAIL_ROLLEI", "LIBRAW_THUMBNAIL_H265", "LIBRAW_THUMBNAIL_JPEGXL",
};

// The whole file, read from position 0 unless it is larger than the cap.
bool readFile(QIODevice* device, QByteArray& bytes, QString& error)
{
    if (device->size() > kMaxRawFileBytes) {
        error = formatText("Unsupported image size!");
        return false;
    }
    device->seek(0);
    // What the device holds, and one byte more to see a file that grew past
    // the cap: asking for the cap itself reserved a gigabyte on every call.
    bytes = device->read(std::min<qint64>(std::max<qint64>(device->size(), 0), kMaxRawFileBytes) + 1);
    if (bytes.size() > kMaxRawFileBytes) {
        bytes.clear();
        error = formatText("Unsupported image size!");
        return false;
    }
    return true;
}

// The colours one CFA pattern names: a pattern of n colours numbers them 0
// to n - 1 (at most four), or uses the cyan, magenta, yellow codes (3, 4, 5)
// of the three-colour and, with green (1), the four-colour complementary
// mosaics.
bool cfaColoursNumbered(const std::vector<uint32_t>& pattern)
{
    std::set<uint32_t> colours(pattern.begin(), pattern.end());
    if (colours.empty())
        return true;
    if (colours == std::set<uint32_t>{3, 4, 5} || colours == std::set<uint32_t>{1, 3, 4, 5})
        return true;
    return colours.size() <= 4 && *colours.rbegin() < colours.size();
}

// The values of a tag node: a byte string's bytes, else each value.
std::vector<uint32_t> tagValues(const DataNode& node)
{
    std::vector<uint32_t> values;
    for (const QVariant& value : node.m_values) {
        if (value.type() == QVariant::ByteArray) {
            for (char byte : value.toByteArray())
                values.push_back(uint8_t(byte));
        } else {
            values.push_back(value.toUInt());
        }
    }
    return values;
}

// The first value of a tag node, 0 when it has none.
uint32_t firstTagValue(const ContainerNode& directory, const char* name)
{
    const std::vector<uint32_t> values = tagValues(*directory.Data(name));
    return values.empty() ? 0 : values.front();
}

// The pixels LibRaw 0.20's DNG reader writes from the lossless JPEG stream
// at `offset`: the frame's samples (rows x columns x components) taken
// `samplesPerPixel` to a pixel; 0 when LibRaw would not start on it (no SOI,
// no lossless frame header (SOF3) or no Huffman table before the scan, no
// scan within 1024 segments, a frame of 0 or more than 16 bits or of more
// than 6 components, or bytes that end first). LibRaw stops at such a
// stream and leaves its part of the image as the allocation held it.
uint64_t losslessJpegPixels(const QByteArray& bytes, uint64_t offset, uint32_t samplesPerPixel)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const uint64_t size = uint64_t(bytes.size());
    uint64_t at = offset;
    const auto u16 = [&](uint64_t p) { return uint32_t(data[p]) << 8 | data[p + 1]; };
    if (at + 2 > size || u16(at) != 0xFFD8)
        return 0;
    at += 2;
    bool lossless = false, table = false, scan = false;
    uint32_t bits = 0, high = 0, wide = 0, components = 0;
    for (int segments = 0; segments < 1024 && !scan; ++segments) {
        if (at + 4 > size)
            return 0;
        const uint32_t marker = u16(at), length = u16(at + 2);
        if (marker <= 0xFF00 || length < 2 || at + 2 + length > size)
            return 0;
        const uint64_t payload = at + 4;
        if (marker == 0xFFC3 && length >= 8) {
            lossless = true;
            bits = data[payload];
            high = u16(payload + 1);
            wide = u16(payload + 3);
            components = data[payload + 5];
        } else if (marker == 0xFFC4) {
            table = true;
        }
        scan = marker == 0xFFDA;
        at += 2 + length;
    }
    if (!scan || !lossless || !table || bits == 0 || bits > 16 || components == 0 || components > 6 ||
        samplesPerPixel == 0)
        return 0;
    return uint64_t(high) * wide * components / samplesPerPixel;
}

// Whether the lossless JPEG streams of a DNG raw image (compression 7) give
// LibRaw every pixel: each tile's stream fills its tile (up to the image's
// edges), or, for an image in strips, the first strip's stream the whole
// image (LibRaw reads no further stream then).
bool losslessTilesFilled(const QByteArray& bytes, const ContainerNode& directory)
{
    const uint64_t width = firstTagValue(directory, "ImageWidth");
    const uint64_t height = firstTagValue(directory, "ImageLength");
    const uint32_t samples = std::max<uint32_t>(firstTagValue(directory, "SamplesPerPixel"), 1);
    const uint64_t tileWidth = firstTagValue(directory, "TileWidth");
    const uint64_t tileLength = firstTagValue(directory, "TileLength");
    if (tileWidth == 0 || tileLength == 0) {
        const std::vector<uint32_t> offsets = tagValues(*directory.Data("StripOffsets"));
        return !offsets.empty() && losslessJpegPixels(bytes, offsets.front(), samples) >= width * height;
    }
    const std::vector<uint32_t> offsets = tagValues(*directory.Data("TileOffsets"));
    const uint64_t across = (width + tileWidth - 1) / tileWidth;
    const uint64_t down = (height + tileLength - 1) / tileLength;
    if (across == 0 || down == 0 || down > uint64_t(offsets.size()) / across)
        return false;
    // Tiles that share a stream (a million of them, in a damaged file) have
    // it read once.
    std::unordered_map<uint32_t, uint64_t> pixelsAt;
    for (uint64_t t = 0; t < across * down; ++t) {
        const uint64_t rows = std::min(tileLength, height - t / across * tileLength);
        const uint32_t offset = offsets[size_t(t)];
        auto known = pixelsAt.find(offset);
        if (known == pixelsAt.end())
            known = pixelsAt.emplace(offset, losslessJpegPixels(bytes, offset, samples)).first;
        if (known->second < std::min(tileWidth, width) * rows)
            return false;
    }
    return true;
}

// The Make and Model texts LibRaw 0.20 reads in a file's directories:
// fgets into 64 bytes from where the entry's values lie, so up to 63 bytes
// through a newline and to the first zero, whatever the entry's count (a
// count that leaves out the zero, or that fits the entry, reads on into
// what follows). Whether a Make names Hasselblad (LibRaw looks a maker's
// name up anywhere in the Make, in any case), and the first Model of 60 or
// more bytes and its directory.
struct LibRawNames {
    bool hasselbladMake = false;
    qsizetype longModel = 0;
    QString longModelDirectory;
};

QByteArray libRawText(const QByteArray& bytes, int64_t at)
{
    if (at < 0 || at >= bytes.size())
        return {};
    QByteArray text = bytes.mid(int(at), 63);
    if (const int newline = text.indexOf('\n'); newline >= 0)
        text.truncate(newline + 1);
    if (const int zero = text.indexOf('\0'); zero >= 0)
        text.truncate(zero);
    return text;
}

// LibRaw 0.20 builds a Hasselblad camera's name past its buffer from a
// model name of 60 bytes or more, and the C library aborts it.
QString hasselbladModelRefusal(const LibRawNames& names)
{
    if (!names.hasselbladMake || names.longModel == 0)
        return {};
    return textWithCause("Damaged file!", QStringLiteral("the Model of directory %1 is a Hasselblad model name of %2, "
                                                         "which LibRaw 0.20 writes past its buffer (60 or more)")
                                              .arg(names.longModelDirectory)
                                              .arg(countOf(names.longModel, "character", "characters")));
}

// A CFA pattern entry (CFAPattern, or the Kodak P-series tag 64777) of 36
// values that no CFARepeatPatternDIM of 6 x 6 comes before in its
// directory, as LibRaw 0.20 walks a TIFF-based file's directories (the chain
// from the header and the SubIFDs, entry by entry in file order, whatever
// their values hold): LibRaw takes such an entry for an X-Trans pattern and
// writes its 36 values past the memory it set aside for them, over its own
// reading state (it crashes). Found by the walk below rather than by the
// tag reader, which leaves out an entry whose values lie past the file
// (LibRaw reads on there, and takes such a pattern too). The walk follows the directories LibRaw
// reads as directories: the chain, the SubIFDs and the Fuji HS10 table
// (tag 61440, one directory); it notes the Make and Model texts in
// `names`. The refusal's cause, or empty.
QString xtransPatternRefusal(const QByteArray& bytes, LibRawNames& names)
{
    QBuffer device;
    device.setData(bytes);
    if (!device.open(QIODevice::ReadOnly))
        return {};
    BaseReadWrite file(&device, bytes.startsWith("II") ? BaseReadWrite::kLittleEndian : BaseReadWrite::kBigEndian);
    struct Directory {
        int64_t offset;
        QString name;
    };
    std::vector<Directory> pending;
    try {
        int64_t at = 4;
        for (int64_t next = file.ReadU32At(at), n = 0; next != 0 && n < 64; ++n) {
            pending.push_back({next, QStringLiteral("IFD%1").arg(n)});
            int64_t entries = next;
            at = next + 2 + 12 * int64_t(file.ReadU16At(entries));
            next = file.ReadU32At(at);
        }
    } catch (const FileFormatError&) {
        // The chain ends where it stops reading; its directories so far count.
    }
    // Where LibRaw reads an entry's values: in the entry when they fit its
    // four bytes, else at the offset it holds, by LibRaw's own sizes of the
    // field types (a type past 13 counts as bytes, an IFD as 4: unlike
    // ExifTypeSize, which has none for them).
    static constexpr int kTypeSizes[14] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    std::set<int64_t> visited;
    while (!pending.empty() && visited.size() < 256) {
        const Directory directory = pending.back();
        pending.pop_back();
        if (!visited.insert(directory.offset).second)
            continue;
        try {
            int64_t at = directory.offset;
            const uint16_t entries = file.ReadU16At(at);
            if (entries > 512) // LibRaw reads no entry of such a directory
                continue;
            bool xtransDimensions = false;
            for (uint16_t e = 0; e < entries; ++e) {
                int64_t entry = at + 12 * int64_t(e);
                const uint16_t tag = file.ReadU16At(entry);
                const uint16_t type = file.ReadU16At(entry);
                const uint32_t count = file.ReadU32At(entry);
                int64_t values = entry;
                if (uint64_t(count) * kTypeSizes[type < 14 ? type : 0] > 4)
                    values = file.ReadU32At(entry);
                if ((tag == 33422 || tag == 64777) && count == 36 && !xtransDimensions)
                    return QStringLiteral("the %1 of directory %2 holds 36 values, an X-Trans pattern, where no "
                                          "CFARepeatPatternDIM of 6 x 6 comes before it")
                        .arg(tag == 33422 ? QStringLiteral("CFAPattern") : QStringLiteral("tag 64777"),
                             directory.name);
                // Values that lie past the file are none: LibRaw reads on
                // to the next entry (a huge count before the pattern hid
                // it from the walk).
                try {
                    if (tag == 271 || tag == 272) {
                        const QByteArray text = libRawText(bytes, values);
                        if (tag == 271)
                            names.hasselbladMake =
                                names.hasselbladMake || text.toLower().contains(QByteArrayLiteral("hasselblad"));
                        else if (text.size() >= 60 && names.longModel == 0)
                            names = {names.hasselbladMake, text.size(), directory.name};
                    } else if (tag == 33421) {
                        const uint16_t rows = file.ReadU16At(values);
                        xtransDimensions = xtransDimensions || (rows == 6 && file.ReadU16At(values) == 6);
                    } else if (tag == 330) { // SubIFDs
                        for (uint32_t i = 0; i < count && i < 64; ++i)
                            pending.push_back({file.ReadU32At(values), QStringLiteral("SubIFD%1").arg(i)});
                    } else if (tag == 61440) { // the Fuji HS10 table, at the entry's first value
                        pending.push_back(
                            {file.ReadU32At(values), QStringLiteral("%1/tag 61440").arg(directory.name)});
                    }
                } catch (const FileFormatError&) {
                }
            }
        } catch (const FileFormatError&) {
            // Entries past the file's end end the directory: LibRaw reads
            // on there, and finds no entry it knows.
        }
    }
    return {};
}

// The tag reader as LibRaw 0.20 reads a directory: an entry whose values
// cannot be read loses only itself, and the entries after it are read (an
// entry with a huge count before a CFA pattern hid the pattern from the
// checks).
class LibRawTagReader : public TagsFileStruct {
public:
    using TagsFileStruct::TagsFileStruct;

protected:
    EntryReading EntryReadingOf(uint32_t, uint64_t) const override { return EntryReading::AllOrNone; }
};

// The tag directories of a TIFF-based file as the tag reader gives them, or
// null when it cannot read them; with `partial`, those it read before it
// stopped.
ContainerNode::ptr readTagDirectories(const QByteArray& bytes, bool partial = false)
{
    QBuffer device;
    device.setData(bytes);
    if (!device.open(QIODevice::ReadOnly))
        return {};
    const ContainerNode::ptr root = ContainerNode::Create();
    try {
        LibRawTagReader tags(&device);
        if (!tags.ReadTags(root) && !partial)
            return {};
    } catch (...) {
        if (!partial)
            return {};
    }
    return root;
}

// Every directory under the tag reader's "TMP", the sub-directories of
// each after it.
std::vector<ContainerNode::ptr> directoriesOf(const ContainerNode& root)
{
    std::vector<ContainerNode::ptr> directories;
    for (std::vector<ContainerNode::ptr> pending{root.ContainerByPath("TMP")}; !pending.empty();) {
        const ContainerNode::ptr directory = pending.back();
        pending.pop_back();
        if (!directory)
            continue;
        pending.insert(pending.end(), directory->m_containers.begin(), directory->m_containers.end());
        directories.push_back(directory);
    }
    return directories;
}

QString directoryName(const ContainerNode& directory) { return QString::fromLatin1(directory.m_name); }

// A CFAPattern whose colours (its first rows x columns when the repeat
// dimensions are given) cfaColoursNumbered does not take.
QString cfaPatternRefusal(const ContainerNode& directory)
{
    const DataNode::ptr pattern = directory.Data("CFAPattern");
    if (pattern->IsEmpty())
        return {};
    std::vector<uint32_t> values = tagValues(*pattern);
    const std::vector<uint32_t> repeat = tagValues(*directory.Data("CFARepeatPatternDIM"));
    if (repeat.size() >= 2 && repeat[0] > 0 && repeat[1] > 0 && uint64_t(repeat[0]) * repeat[1] <= values.size())
        values.resize(size_t(repeat[0]) * repeat[1]);
    if (cfaColoursNumbered(values))
        return {};
    QStringList colours;
    for (size_t i = 0; i < values.size() && i < 16; ++i)
        colours << QString::number(values[i]);
    if (values.size() > 16)
        colours << QStringLiteral("...");
    return textWithCause("Invalid CFA pattern!",
                         QStringLiteral("the CFAPattern of directory %1 names the colours %2; a pattern of n colours "
                                        "numbers them from 0 to n - 1")
                             .arg(directoryName(directory), colours.join(QStringLiteral(", "))));
}

QString cfaPlaneColourRefusal(const ContainerNode& directory)
{
    const DataNode::ptr planes = directory.Data("CFAPlaneColor");
    const size_t planeCount = tagValues(*planes).size();
    if (planes->IsEmpty() || planeCount == 3 || planeCount == 4)
        return {};
    return textWithCause("Invalid CFA pattern!",
                         QStringLiteral("the CFAPlaneColor of directory %1 holds %2, not the 3 or 4 of a "
                                        "mosaic of three or four colours")
                             .arg(directoryName(directory))
                             .arg(countOf(planeCount, "value", "values")));
}

QString colourMatrixRefusal(const ContainerNode& directory, const char* matrixName)
{
    const DataNode::ptr matrix = directory.Data(matrixName);
    const size_t count = matrix->m_values.size();
    if (matrix->IsEmpty() || count == 9 || count == 12)
        return {};
    return textWithCause("Invalid color matrix!",
                         QStringLiteral("the %1 of directory %2 holds %3, not the 9 or 12 of three or four "
                                        "colours")
                             .arg(QLatin1String(matrixName), directoryName(directory))
                             .arg(countOf(count, "value", "values")));
}

// Whether a DNG directory holds the raw image (the main image of a colour
// filter array or a linear raw) in `compression`.
bool rawImageIn(const ContainerNode& directory, uint32_t compression)
{
    const uint32_t photometric = firstTagValue(directory, "PhotometricInterpretation");
    return firstTagValue(directory, "NewSubfileType") == 0 && (photometric == 32803 || photometric == 34892) &&
           firstTagValue(directory, "Compression") == compression;
}

// Whether a DNG directory is not the raw image in compression 7 (the main
// image of a colour filter array or a linear raw) or its lossless JPEG
// streams give every pixel.
bool losslessRawImageFilled(const QByteArray& bytes, const ContainerNode& directory)
{
    return !rawImageIn(directory, 7) || losslessTilesFilled(bytes, directory);
}

QString losslessRawImageRefusal(const ContainerNode& directory)
{
    return textWithCause("Damaged lossless JPEG data!",
                         QStringLiteral("the lossless JPEG streams of the raw image in directory %1 do not code all "
                                        "its %2 x %3 pixels")
                             .arg(directoryName(directory))
                             .arg(firstTagValue(directory, "ImageWidth"))
                             .arg(firstTagValue(directory, "ImageLength")));
}

// LibRaw 0.20 reads an uncompressed DNG raw image (compression 1) as one
// run of rows from its first strip's offset, each row the image's samples
// (SamplesPerPixel to a pixel) packed at the first BitsPerSample, most
// significant bit first, and beginning on a byte; it reads no byte count,
// no later strip offset and no tile offset (it reads the tile offsets
// themselves as samples). What it would develop from other bytes than the
// file's rows is refused: a depth of 0 (LibRaw takes 12 bits for it), a
// strip or tile whose byte count is not what its rows need at the depth
// (fewer: LibRaw reads on into whatever follows; more: the samples are not
// stored at that depth, as 16-bit samples under 7 or 12, and LibRaw makes
// noise of them; a last strip may hold the rows of a whole strip, as
// writers that pad it do), offsets or byte counts missing for some strips,
// strips that do not follow each other in the file, and tiles. The
// refusal's words, or empty.
QString uncompressedRawImageRefusal(const ContainerNode& directory)
{
    if (!rawImageIn(directory, 1))
        return {};
    const std::vector<uint32_t> depths = tagValues(*directory.Data("BitsPerSample"));
    if (depths.empty())
        return {};
    const QString place = QStringLiteral("the raw image of directory %1").arg(directoryName(directory));
    const uint64_t bits = depths.front();
    if (bits == 0)
        return textWithCause("Damaged file!",
                             QStringLiteral("the BitsPerSample of %1 is 0, where a sample has 1 to 16 bits").arg(place));
    // LibRaw refuses deeper samples itself.
    if (bits > 16)
        return {};
    const uint64_t width = firstTagValue(directory, "ImageWidth");
    const uint64_t height = firstTagValue(directory, "ImageLength");
    const uint64_t samples = std::max<uint32_t>(firstTagValue(directory, "SamplesPerPixel"), 1);
    const uint64_t tileWidth = firstTagValue(directory, "TileWidth");
    const uint64_t tileLength = firstTagValue(directory, "TileLength");
    const bool tiled = !directory.Data("TileOffsets")->IsEmpty();
    if (width == 0 || height == 0 || (tiled && (tileWidth == 0 || tileLength == 0)))
        return {};
    uint64_t rowsPerStrip = height;
    if (const std::vector<uint32_t> rows = tagValues(*directory.Data("RowsPerStrip")); !rows.empty() && rows[0] > 0)
        rowsPerStrip = std::min<uint64_t>(rows[0], height);
    const uint64_t across = tiled ? (width + tileWidth - 1) / tileWidth : 1;
    const uint64_t segments = tiled ? across * ((height + tileLength - 1) / tileLength)
                                    : (height + rowsPerStrip - 1) / rowsPerStrip;
    const char* const unit = tiled ? "tile" : "strip";
    const char* const offsetsName = tiled ? "TileOffsets" : "StripOffsets";
    const char* const countsName = tiled ? "TileByteCounts" : "StripByteCounts";
    const std::vector<uint32_t> offsets = tagValues(*directory.Data(offsetsName));
    const std::vector<uint32_t> counts = tagValues(*directory.Data(countsName));
    for (const auto& [name, values] : {std::pair{offsetsName, &offsets}, std::pair{countsName, &counts}})
        if (values->size() < segments)
            return textWithCause("Damaged file!", QStringLiteral("the %1 of %2 hold %3 for its %4")
                                                      .arg(QLatin1String(name), place,
                                                           countOf(values->size(), "value", "values"),
                                                           countOf(segments, unit, tiled ? "tiles" : "strips")));
    // The sizes of a hostile directory (tiles of 2^32 x 2^32 samples of
    // 65,535 to a pixel) stop at the largest count, which no byte count
    // reaches.
    const auto times = [](uint64_t a, uint64_t b) {
        return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b;
    };
    const uint64_t rowSamples = times(tiled ? tileWidth : width, samples);
    const uint64_t rowBytes = times(rowSamples, bits) / 8 + (times(rowSamples, bits) % 8 != 0 ? 1 : 0);
    for (uint64_t i = 0; i < segments; ++i) {
        const uint64_t rows = tiled ? tileLength : std::min(rowsPerStrip, height - i * rowsPerStrip);
        const uint64_t need = times(rows, rowBytes);
        const uint64_t held = counts[size_t(i)];
        if (held == need || (!tiled && i + 1 == segments && held == times(rowsPerStrip, rowBytes)))
            continue;
        return textWithCause(
            "Damaged file!",
            QStringLiteral("%1: %2 %3 of %4 holds %5 by its %6, where its %7 of %8 at BitsPerSample %9 need ")
                    .arg(place, QLatin1String(unit), countText(i + 1), countText(segments),
                         countOf(held, "byte", "bytes"), QLatin1String(countsName), countOf(rows, "row", "rows"),
                         countOf(rowSamples, "sample", "samples"), countText(bits)) +
                countText(need));
    }
    if (tiled)
        return textWithCause("Unsupported image type!",
                             QStringLiteral("%1 is uncompressed in tiles of %2 x %3, which LibRaw 0.20 does not read "
                                            "as tiles: it takes the bytes from its TileOffsets on for its rows")
                                 .arg(place, countText(tileWidth), countText(tileLength)));
    for (uint64_t i = 1; i < segments; ++i) {
        const uint64_t end = uint64_t(offsets[size_t(i - 1)]) + counts[size_t(i - 1)];
        if (offsets[size_t(i)] != end)
            return textWithCause("Unsupported image type!",
                                 QStringLiteral("%1: strip %2 of %3 begins at byte %4, not at byte %5 where strip %6 "
                                                "ends, and LibRaw 0.20 reads the strips of an uncompressed raw image "
                                                "as one run from the first")
                                     .arg(place, countText(i + 1), countText(segments), countText(offsets[size_t(i)]),
                                          countText(end), countText(i)));
    }
    return {};
}

// The first check of a directory's plane colours, model name, colour
// matrices and (in a DNG) raw image that refuses it; empty when none does.
QString directoryRefusal(const QByteArray& bytes, const ContainerNode& directory, bool dng)
{
    QString refusal = cfaPlaneColourRefusal(directory);
    if (refusal.isEmpty())
        refusal = colourMatrixRefusal(directory, "ColorMatrix1");
    if (refusal.isEmpty())
        refusal = colourMatrixRefusal(directory, "ColorMatrix2");
    if (refusal.isEmpty() && dng && !losslessRawImageFilled(bytes, directory))
        refusal = losslessRawImageRefusal(directory);
    if (refusal.isEmpty() && dng)
        refusal = uncompressedRawImageRefusal(directory);
    return refusal;
}

// What the probe refuses in the directories of TIFF data before LibRaw
// 0.20 sees them, each being a file for which LibRaw reads memory it
// never wrote: a CFA pattern (its first rows x columns values when the
// repeat dimensions are given) whose colours cfaColoursNumbered does not
// take (LibRaw looks them up in a colour table it fills only for those); a
// ColorMatrix1 or ColorMatrix2 of other than 9 or 12 values (three or four
// colours: LibRaw then reads the matrix it did not fill); and, in a DNG, a
// raw image in compression 7 whose lossless JPEG streams do not give every
// pixel; an X-Trans pattern that xtransPatternRefusal refuses; and a
// Model of 60 bytes or more, as LibRaw reads it, in a file whose Make names
// Hasselblad (`names` holds what the file's TIFF data gave so far). The
// data are TIFF, for LibRaw as here, when they begin with a byte order
// ("II" or "MM"), whatever number follows it: LibRaw does not check the 42.
// Data that are not TIFF, or whose directories the tag reader cannot read,
// pass its checks (there is nothing they can look at). The refusal's words
// and cause, or empty.
QString tiffDataRefusal(const QByteArray& bytes, LibRawNames& names)
{
    if (!bytes.startsWith("II") && !bytes.startsWith("MM"))
        return {};
    if (const QString cause = xtransPatternRefusal(bytes, names); !cause.isEmpty())
        return textWithCause("Invalid CFA pattern!", cause);
    if (QString refusal = hasselbladModelRefusal(names); !refusal.isEmpty())
        return refusal;
    const ContainerNode::ptr root = readTagDirectories(bytes);
    if (!root)
        return {};
    const bool dng = !root->ContainerByPath("TMP/IFD0")->Data("DNGVersion")->IsEmpty();
    const std::vector<ContainerNode::ptr> directories = directoriesOf(*root);
    for (const ContainerNode::ptr& directory : directories)
        if (QString refusal = cfaPatternRefusal(*directory); !refusal.isEmpty())
            return refusal;
    for (const ContainerNode::ptr& directory : directories)
        if (QString refusal = directoryRefusal(bytes, *directory, dng); !refusal.isEmpty())
            return refusal;
    return {};
}

// The big-endian number of `width` bytes at `at`, or nothing past the end.
std::optional<uint64_t> bigEndianAt(const QByteArray& bytes, int64_t at, int width)
{
    if (at < 0 || at + width > bytes.size())
        return std::nullopt;
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | uchar(bytes.at(int(at + i)));
    return value;
}

// The TIFF data LibRaw 0.20 parses in the JPEG stream at `offset`: each
// marker segment up to the start of scan, whatever its marker, at six bytes
// into its body (an APP1's "Exif\0\0" comes before its TIFF header).
// Segments follow one another by their lengths, as LibRaw steps; each step
// moves on by at least two bytes.
void jpegTiffStarts(const QByteArray& bytes, int64_t offset, std::vector<int64_t>& starts)
{
    if (bigEndianAt(bytes, offset, 2) != 0xffd8)
        return;
    for (int64_t at = offset + 2;;) {
        const std::optional<uint64_t> marker = bigEndianAt(bytes, at, 2);
        const std::optional<uint64_t> length = bigEndianAt(bytes, at + 2, 2);
        if (!marker || !length || *marker >> 8 != 0xff || (*marker & 0xff) == 0xda)
            return;
        const int64_t body = at + 4;
        starts.push_back(body + 6);
        at = body + int64_t(*length) - 2;
    }
}

// One box of an ISO media file (QuickTime, CR3): its name, where its body
// begins and where it ends, within a parent that ends at `end`.
struct MediaBox {
    QByteArray name;
    int64_t body = 0;
    int64_t end = 0;
};

std::optional<MediaBox> mediaBoxAt(const QByteArray& bytes, int64_t at, int64_t end)
{
    const std::optional<uint64_t> size32 = bigEndianAt(bytes, at, 4);
    if (!size32 || at + 8 > end)
        return std::nullopt;
    MediaBox box{bytes.mid(int(at + 4), 4), at + 8, end};
    uint64_t size = *size32;
    if (size == 1) { // a 64-bit size follows the name
        const std::optional<uint64_t> size64 = bigEndianAt(bytes, at + 8, 8);
        if (!size64)
            return std::nullopt;
        size = *size64;
        box.body = at + 16;
    }
    if (size == 0) // to the end of the parent
        return box;
    if (size < uint64_t(box.body - at))
        return std::nullopt;
    // A box longer than its parent is read to the parent's end.
    box.end = size > uint64_t(end - at) ? end : at + int64_t(size);
    return box;
}

// The boxes one after another in [begin, end), up to the first that does
// not fit.
std::vector<MediaBox> mediaBoxes(const QByteArray& bytes, int64_t begin, int64_t end)
{
    std::vector<MediaBox> boxes;
    for (int64_t at = begin; at < end;) {
        const std::optional<MediaBox> box = mediaBoxAt(bytes, at, end);
        if (!box)
            break;
        boxes.push_back(*box);
        at = box->end;
    }
    return boxes;
}

// Where LibRaw 0.20 parses TIFF data in a file, as its identification
// finds them by the file's signature: a file that begins with a byte order
// is TIFF data from its first byte; a JPEG stream has them in its marker
// segments (jpegTiffStarts); a Fujifilm RAF at the raw data's offset
// (byte 100) and 12 bytes into its JPEG preview (the offset at byte 84); a
// Minolta MRW in each TTW block; a QuickTime movie ("ftypqt") in the JPEG
// stream of each CNDA box of the top level and of the moov, udta and CNTH
// boxes, at any depth; a Canon CR3 ("ftypcrx") in each CMT1 box of a uuid
// box of a moov box. LibRaw reads the offsets of each from its first byte.
// The starts, each once, in the order found.
std::vector<int64_t> libRawTiffStarts(const QByteArray& bytes)
{
    std::vector<int64_t> starts;
    const int64_t size = bytes.size();
    if ((bytes.startsWith("II") || bytes.startsWith("MM")) && bytes.mid(6, 8) != "HEAPCCDR") // CRW is CIFF
        starts.push_back(0);
    jpegTiffStarts(bytes, 0, starts);
    if (bytes.startsWith("FUJIFILM")) {
        if (const std::optional<uint64_t> raw = bigEndianAt(bytes, 100, 4))
            starts.push_back(int64_t(*raw));
        if (const std::optional<uint64_t> preview = bigEndianAt(bytes, 84, 4))
            starts.push_back(int64_t(*preview) + 12);
    }
    if (bytes.startsWith(QByteArray("\0MRM", 4))) {
        const int64_t end = std::min<int64_t>(size, 8 + int64_t(bigEndianAt(bytes, 4, 4).value_or(0)));
        for (int64_t at = 8; at < end;) {
            const std::optional<uint64_t> tag = bigEndianAt(bytes, at, 4);
            const std::optional<uint64_t> length = bigEndianAt(bytes, at + 4, 4);
            if (!tag || !length)
                break;
            if (*tag == 0x545457) // "\0TTW"
                starts.push_back(at + 8);
            at += 8 + int64_t(*length);
        }
    }
    if (bytes.mid(4, 9) == "ftypqt   ") {
        for (std::vector<std::pair<int64_t, int64_t>> pending{{0, size}}; !pending.empty();) {
            const auto [begin, end] = pending.back();
            pending.pop_back();
            for (const MediaBox& box : mediaBoxes(bytes, begin, end)) {
                if (box.name == "moov" || box.name == "udta" || box.name == "CNTH")
                    pending.emplace_back(box.body, box.end);
                else if (box.name == "CNDA")
                    jpegTiffStarts(bytes, box.body, starts);
            }
        }
    }
    if (bytes.mid(4, 8) == "ftypcrx ")
        for (const MediaBox& moov : mediaBoxes(bytes, 0, size))
            if (moov.name == "moov")
                for (const MediaBox& uuid : mediaBoxes(bytes, moov.body, moov.end))
                    if (uuid.name == "uuid")
                        for (const MediaBox& box : mediaBoxes(bytes, uuid.body + 16, uuid.end))
                            if (box.name == "CMT1")
                                starts.push_back(box.body);
    // A JPEG of tiny segments has a start every four bytes: kept once each
    // by a set, not by a search of those kept.
    std::vector<int64_t> once;
    std::set<int64_t> seen;
    for (const int64_t start : starts)
        if (start >= 0 && start < size && seen.insert(start).second)
            once.push_back(start);
    return once;
}

// What the probe refuses in any TIFF data LibRaw 0.20 parses in the file
// (tiffDataRefusal over libRawTiffStarts); data that begin past the first
// byte are named by where they begin. The refusal's words and cause, or
// empty.
QString rawDirectoriesRefusal(const QByteArray& bytes)
{
    // Each TIFF structure's checks read its directories and the values they
    // point at, up to the tag reader's budget; a file of thousands of
    // segments that each begin with a byte order would multiply that.
    constexpr int kMostTiffData = 64;
    int tiffData = 0;
    LibRawNames names; // LibRaw's Make and Model are the file's
    for (const int64_t start : libRawTiffStarts(bytes)) {
        // The data from `start` on, without a copy.
        const QByteArray data =
            start == 0 ? bytes : QByteArray::fromRawData(bytes.constData() + start, int(bytes.size() - start));
        if (!data.startsWith("II") && !data.startsWith("MM"))
            continue;
        if (++tiffData > kMostTiffData)
            return textWithCause("Damaged file!", QStringLiteral("the file holds TIFF data in more than %1 places, "
                                                                 "past what the probe reads")
                                                      .arg(kMostTiffData));
        QString refusal = tiffDataRefusal(data, names);
        if (refusal.isEmpty())
            continue;
        if (start != 0) { // into the cause's parentheses (textWithCause)
            refusal.chop(1);
            refusal += QStringLiteral(", in the TIFF data at byte %1)").arg(countText(start));
        }
        return refusal;
    }
    return {};
}

// The probe's answers for the latest files, by the SHA-256 of their bytes:
// the entry points probe one file several times (each load through the
// probe), and one decoder for a file is enough. Only definite answers are
// kept: opened, not camera raw, refused in LibRaw's words; never a crash,
// a want of memory, a limit or a cancel.
struct Remembered {
    QByteArray key;
    RawOutcome outcome = RawOutcome::Failed;
    QString error;
};
std::mutex g_rememberedMutex;
std::array<Remembered, 16> g_remembered;
size_t g_nextRemembered = 0;

bool definite(RawOutcome outcome)
{
    return outcome == RawOutcome::Done || outcome == RawOutcome::NotRaw || outcome == RawOutcome::Damaged;
}

// The refusal of a reply whose task did not end as done, logged.
QString refusalOf(const RawReply& reply, RawTask task, const char* operation)
{
    const QString text = rawOutcomeText(reply, task);
    qCCritical(logCategory(), "%s: %s", operation, qPrintable(text));
    return text;
}

QImage scaledAndTurned(const QImage& image, int maxSide, int flip)
{
    if (image.isNull())
        return image;
    QImage out = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::FastTransformation);
    const unsigned orientation = RawFlipToExifOrientation(flip);
    if (orientation != 1)
        out = out.transformed(ExifOrientationTransform(orientation), Qt::FastTransformation);
    return out;
}

// Files LibRaw may know by their sizes alone are no larger.
constexpr qint64 kSizeIdentifiedBytes = qint64(128) << 20;

// LibRaw's identification of the bytes, remembered (see above).
RawReply identify(const QByteArray& bytes, DataStorage::ProgressData* progress)
{
    const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    {
        const std::lock_guard<std::mutex> lock(g_rememberedMutex);
        for (const Remembered& r : g_remembered)
            if (r.key == key) {
                RawReply reply;
                reply.outcome = r.outcome;
                reply.error = r.error;
                return reply;
            }
    }
    RawRequest request;
    request.task = RawTask::Identify;
    RawReply reply = RunRawDecoder(request, bytes, progress);
    if (definite(reply.outcome)) {
        const std::lock_guard<std::mutex> lock(g_rememberedMutex);
        g_remembered[g_nextRemembered++ % g_remembered.size()] = {key, reply.outcome, reply.error};
    }
    return reply;
}

// Whether the device is a file under one of the names of the filter text (a
// device that is not a file has no name to go by, and passes).
bool underRawName(QIODevice* device, const char* filter)
{
    const auto* file = qobject_cast<const QFile*>(device);
    if (!file)
        return true;
    const QString suffix = QFileInfo(file->fileName()).suffix();
    const QStringList names = extensionsOfFilter(filter);
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& name) { return name.compare(suffix, Qt::CaseInsensitive) == 0; });
}

} // namespace

QString RawImageDirectoryName(const QByteArray& bytes, int rawWidth, int rawHeight, qint64 dataOffset)
{
    if (!bytes.startsWith("II") && !bytes.startsWith("MM"))
        return {};
    // A file that ends early still names the directories before its end.
    const ContainerNode::ptr root = readTagDirectories(bytes, true);
    if (!root)
        return {};
    std::vector<ContainerNode::ptr> atOffset, framed, main;
    for (const ContainerNode::ptr& directory : directoriesOf(*root)) {
        if (directory == root->ContainerByPath("TMP"))
            continue; // the reader's root, no directory of the file
        const std::vector<uint32_t> strips = tagValues(*directory->Data("StripOffsets"));
        if (!strips.empty() && strips.front() == uint32_t(dataOffset))
            atOffset.push_back(directory);
        if (firstTagValue(*directory, "ImageWidth") != uint32_t(rawWidth) ||
            firstTagValue(*directory, "ImageLength") != uint32_t(rawHeight))
            continue;
        framed.push_back(directory);
        if (firstTagValue(*directory, "NewSubfileType") == 0)
            main.push_back(directory);
    }
    for (const std::vector<ContainerNode::ptr>* found : {&atOffset, &framed, &main})
        if (found->size() == 1)
            return directoryName(*found->front());
    return {};
}

QImage ThumbnailToImage(const libraw_thumbnail_t& t, int maxSide, int flip)
{
    if (!t.thumb) {
        qCCritical(logCategory(), "thumbData.thumb is nullptr");
        return {};
    }
    if (t.tcolors != 1 && t.tcolors != 3) {
        qCCritical(logCategory(), "thumbData.tcolors = %d", t.tcolors);
        return {};
    }
    QImage image;
    switch (int(t.tformat)) {
    case LIBRAW_THUMBNAIL_JPEG:
        if (t.tlength > 0 && t.tlength <= unsigned(INT32_MAX))
            image.loadFromData(reinterpret_cast<const uchar*>(t.thumb), int(t.tlength));
        break;
    case LIBRAW_THUMBNAIL_BITMAP: {
        const uint64_t rowBytes = uint64_t(t.tcolors) * t.twidth;
        if (!imageSizeAccepted(t.twidth, t.theight) || uint64_t(t.tlength) < rowBytes * t.theight) {
            qCCritical(logCategory(), "thumbnail of %d x %d needs more than its %u bytes", t.twidth, t.theight,
                       t.tlength);
            return {};
        }
        image = QImage(t.twidth, t.theight, t.tcolors == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        if (image.isNull())
            return {};
        for (int y = 0; y < t.theight; ++y)
            std::memcpy(image.scanLine(y), t.thumb + rowBytes * uint64_t(y), size_t(rowBytes));
        break;
    }
    case 3:
    case 4:
    case 5:
    case 6:
        qCCritical(logCategory(), "Unexpected thumbnail format: %s", kThumbnailFormats[int(t.tformat)]);
        return {};
    default:
        qCCritical(logCategory(), "Unknown thumbnail format = %d", int(t.tformat));
        return {};
    }
    return scaledAndTurned(image, maxSide, flip);
}



bool FileFormatLibRaw::Probe(QIODevice* device)
{
    QByteArray bytes;
    return probe(device, nullptr, bytes);
}

bool FileFormatLibRaw::probe(QIODevice* device, DataStorage::ProgressData* progress, QByteArray& bytes)
{
    if (!openForProbe(device, m_error))
        return false;
    if (device->isSequential()) {
        m_error = formatText("File is sequential!");
        return false;
    }
    if (!readFile(device, bytes, m_error))
        return false;
    if (bytes.isEmpty()) {
        m_error = textWithCause("Bad File Format", QStringLiteral("the file is empty"));
        return false;
    }
    if (const QString refusal = rawDirectoriesRefusal(bytes); !refusal.isEmpty()) {
        qCCritical(logCategory(), "Probe: %s", qPrintable(refusal));
        m_error = refusal;
        return false;
    }
    const RawReply reply = identify(bytes, progress);
    if (reply.outcome == RawOutcome::Done) {
        // LibRaw knows the headerless raw files of some cameras by their
        // sizes alone (all well below 128 MiB) and takes any file of such a
        // size for one, a file of zeros as well: such a file is read under a
        // camera raw name only, not as the last guess at data no other
        // format takes.
        if (bytes.size() <= kSizeIdentifiedBytes && !underRawName(device, FilterText()) &&
            identify(QByteArray(bytes.size(), '\0'), progress).outcome == RawOutcome::Done) {
            m_error = textWithCause("Bad File Format",
                                    QStringLiteral("LibRaw 0.20 takes any file of %1 for a headerless camera raw "
                                                   "file of that size, which is read only under a camera raw name")
                                        .arg(countOf(bytes.size(), "byte", "bytes")));
            return false;
        }
        device->seek(0);
        return true;
    }
    m_error = refusalOf(reply, RawTask::Identify, "Probe");
    return false;
}

bool FileFormatLibRaw::runTask(QIODevice* device, const RawRequest& request, RawReply& reply,
                               DataStorage::ProgressData* progress)
{
    // The bytes the probe checked are the task's: a file replaced between
    // two reads would reach LibRaw without the probe's checks.
    QByteArray bytes;
    if (!probe(device, progress, bytes))
        return false;
    reply = RunRawDecoder(request, bytes, progress);
    for (const QString& left : reply.skipped)
        qCCritical(logCategory(), "Decode: the decoder's reply held %s, left out", qUtf8Printable(visibleText(left)));
    if (reply.outcome == RawOutcome::Done)
        return true;
    m_error = refusalOf(reply, request.task, "Decode");
    return false;
}

bool FileFormatLibRaw::GetImageInfo(QIODevice* device, ImageInfo& info)
{
    return runQuietly(m_error, false, [&] {
        RawRequest request;
        request.task = RawTask::ImageInfo;
        RawReply reply;
        if (!runTask(device, request, reply, nullptr))
            return false;
        info.width = reply.width;
        info.height = reply.height;
        info.bitsPerSample = reply.bits == 8 ? 8 : 16;
        info.channels = 0;
        info.colorModel = reply.colors == 1 ? 1 : 2;
        return true;
    });
}

QList<ISize> FileFormatLibRaw::GetThumbnailSizes(QIODevice* device)
{
    return runQuietly(m_error, QList<ISize>(), [&] {
        RawRequest request;
        request.task = RawTask::ThumbnailSizes;
        RawReply reply;
        if (!runTask(device, request, reply, nullptr))
            return QList<ISize>();
        return reply.sizes;
    });
}

bool FileFormatLibRaw::LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                                     DataStorage::ProgressData* progress)
{
    DataStorage::ProgressStage stage(progress);
    return runQuietly(m_error, false, [&] {
        RawRequest request;
        request.task = RawTask::Thumbnail;
        request.side = largestSide;
        RawReply reply;
        if (!runTask(device, request, reply, progress))
            return false;
        // The reply's reading took no thumbnail larger than the side asked
        // for; one it left out is no thumbnail.
        if (reply.image.isNull()) {
            m_error = reply.skipped.isEmpty()
                          ? formatText("No thumbnail")
                          : textWithCause("Damaged file!", QStringLiteral("the camera raw decoder's reply held %1")
                                                               .arg(reply.skipped.join(QStringLiteral(", "))));
            return false;
        }
        image = std::move(reply.image);
        return true;
    });
}

bool FileFormatLibRaw::LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata)
{
    if (!metadata)
        return false;
    return runQuietly(m_error, false, [&] {
        RawRequest request;
        request.task = RawTask::MetaInfo;
        request.storeRawData = storeRawData;
        RawReply reply;
        if (!runTask(device, request, reply, nullptr))
            return false;
        NodeToSection(*metadata->GetSectionRW("/").Detach(), reply.root);
        return true;
    });
}

bool FileFormatLibRaw::LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                                 MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress)
{
    m_warnings.clear();
    m_notes.clear();
    DataStorage::ProgressStage stage(progress);
    try {
        CheckCanceled(progress);
        RawRequest request;
        request.task = RawTask::Develop;
        request.metadata = bool(metadata);
        request.storeRawData = storeRawData;
        request.preview = preview != nullptr;
        RawReply reply;
        if (!runTask(device, request, reply, progress))
            return false;
        // The decoder's picture: the channels of the development, all of
        // one type, each its sample size (the reply's reading checked the
        // sizes against the limits and the bytes present).
        if (reply.plane.presentChannels(0x201C) != DataStorage::ChannelSet(0x201C) ||
            (reply.hasRawData && reply.rawData.size() != reply.plane.size())) {
            m_error = textWithCause("Damaged file!", QStringLiteral("the camera raw decoder returned no RGBA picture"));
            return false;
        }
        RawDevelopment development;
        development.root = reply.root;
        development.hasRawData = reply.hasRawData;
        development.rawData = std::move(reply.rawData);
        development.embeddedProfile = reply.profile;
        QStringList damage;
        ApplyRawDevelopment(development, reply.plane, profile, metadata, damage);
        CheckCanceled(progress);
        plane.swap(reply.plane);
        if (preview) {
            *preview = reply.image;
            if (preview->isNull()) {
                QImage rendered;
                DataStorage::pixelPlaneToQImage(rendered, {}, DataStorage::PixelPlane(plane), false);
                *preview = rendered.isNull()
                               ? rendered
                               : rendered.scaled(256, 256, Qt::KeepAspectRatio, Qt::FastTransformation);
            }
        }
        m_warnings.append(reply.warnings);
        m_warnings.append(damage);
        // LibRaw develops the first raw picture of a file that holds several
        // (a DNG of more than one raw SubIFD, a camera's frames of one shot);
        // the record's count of them (LibRaw's raw_count) tells the others.
        if (const DataNode::ptr count = development.root
                                            ? development.root->ContainerByPath("TMP/FILTER_Raw")->Data("ShutterCount")
                                            : DataNode::ptr();
            count && !count->IsEmpty() && count->Value(0).toUInt() > 1)
            m_notes << formatText("the file holds %1 beside the one read, the first of its raw pictures; the camera "
                                  "raw reader reads one picture")
                           .arg(countOf(count->Value(0).toUInt() - 1, "other raw picture", "other raw pictures"));
        return true;
    } catch (const FileFormatError& error) {
        qCritical("FileFormat:LoadPlane() : exception caught %s", error.m_message.toUtf8().constData());
        m_error = error.m_message;
    } catch (...) {
        qCritical("FileFormat:LoadPlane() : exception caught");
        m_error = caughtFailureText();
    }
    return false;
}

} // namespace Pelor::Document::FileFormat
