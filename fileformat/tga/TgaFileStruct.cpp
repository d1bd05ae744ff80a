// Reading and writing the TGA structure: header, colour map, pixel rows.

#include "fileformat/tga/TgaFileStruct.h"

#include "app/VisibleText.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/codecs/TgaRleCodec.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/core/RowStrips.h"

#include <QFileDevice>

#include <algorithm>
#include <cstring>
#include <optional>

namespace Pelor::Document::FileFormat {

using DataStorage::PixelFormat;
using DataStorage::PixelPlane;
namespace Id = DataStorage::ChannelId;

namespace {

// A 5-bit channel widened to 8 bits.
inline uint8_t widen5(unsigned x) { return uint8_t((x << 3) | (x >> 2)); }

// Copying the bytes instead of shifting them fixes the order in memory as red, green, blue, alpha
// on machines of either byte order. The number itself differs between them, so entries must be
// taken apart with memcpy, as convertRow and WriteColorMap do, not with shifts.
uint32_t packEntry(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t bytes[4] = {r, g, b, a};
    uint32_t entry;
    std::memcpy(&entry, bytes, 4);
    return entry;
}

} // namespace

bool isColorMapped(uint8_t type) { return type == 1 || type == 9; }

// Checks the raw bytes at the offsets ReadHeader later reads in sequence, and returns at the first
// fault. ReadHeader repeats none of these checks, so reading relies on a header that has passed
// here.
QString TgaFileStruct::HeaderFault(const QByteArray& header, int64_t fileSize)
{
    // This must come first: the lambdas below index up to byte 16 without a bounds check.
    if (header.size() < 18 || fileSize < 18)
        return QStringLiteral("the file of %1 is shorter than the 18-byte header")
            .arg(countOf(fileSize, "byte", "bytes"));
    // The step through uint8_t matters where char is signed: a byte of 0xFF would otherwise turn
    // into a huge unsigned number instead of 255.
    auto u8 = [&](int at) { return unsigned(uint8_t(header[at])); };
    auto u16 = [&](int at) { return u8(at) | (u8(at + 1) << 8); };
    const unsigned idLength = u8(0), mapType = u8(1), type = u8(2);
    const unsigned mapLength = u16(5), entrySize = u8(7);
    const unsigned width = u16(12), height = u16(14), depth = u8(16);
    if (mapType > 1)
        return QStringLiteral("the colour-map type %1 at byte 1 is neither 0 nor 1").arg(mapType);
    const bool entryOk = entrySize == 15 || entrySize == 16 || entrySize == 24 || entrySize == 32;
    const auto depthFault = [&](const char* depths) {
        return QStringLiteral("a pixel depth of %1 (byte 16) in an image of type %2, which takes %3")
            .arg(countOf(depth, "bit", "bits"))
            .arg(type)
            .arg(QLatin1String(depths));
    };
    switch (type) {
    case 1: case 9:
        // An empty map is refused here because readRows recognises a mapped image by its map
        // having entries.
        if (mapType != 1 || mapLength == 0)
            return QStringLiteral("a colour-mapped image (type %1) without a colour map").arg(type);
        if (depth != 8)
            return depthFault("8");
        break;
    case 2: case 10:
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
            return depthFault("15, 16, 24 or 32");
        break;
    case 3: case 11:
        if (depth != 8 && depth != 16)
            return depthFault("8 or 16");
        break;
    default:
        return QStringLiteral("the image type %1 at byte 2 is none of 1, 2, 3, 9, 10 and 11").arg(type);
    }
    // This also applies to true-colour and gray images that carry a map: its entry size is needed
    // to find where the pixels start. A map without entries may state any size.
    if (mapType == 1 && mapLength != 0 && !entryOk)
        return QStringLiteral("colour-map entries of %1 (byte 7); the format has 15, 16, 24 and 32")
            .arg(countOf(entrySize, "bit", "bits"));
    if (width == 0 || height == 0)
        return QStringLiteral("a size of %1 x %2 pixels").arg(width).arg(height);
    // Entry bits are rounded up to whole bytes, so 15-bit entries take 2. With a 10-byte ID and
    // 256 entries of 24 bits, the map takes 768 bytes, the pixels start at 18 + 10 + 768 = 796,
    // and the file must have at least 797 bytes.
    const int64_t mapBytes = mapType == 1 ? int64_t(mapLength) * ((entrySize + 7) / 8) : 0;
    const int64_t pixelsAt = 18 + int64_t(idLength) + mapBytes;
    if (fileSize < pixelsAt + 1)
        return QStringLiteral("the header, an image ID of %1 and a colour map of %2 leave no pixel "
                              "data in the file's %3")
            .arg(countOf(idLength, "byte", "bytes"))
            .arg(countOf(mapBytes, "byte", "bytes"), countOf(fileSize, "byte", "bytes"));
    return QString();
}

// Takes the fields strictly in file order, 18 bytes in all, so no read may be moved or left out.
// The flags derived at the end steer readRows, which therefore needs this call first.
void TgaFileStruct::ReadHeader()
{
    m_idLength = ReadU8();
    m_colorMapType = ReadU8();
    m_imageType = ReadU8();
    m_colorMapFirst = ReadU16();
    m_colorMapLength = ReadU16();
    m_colorMapEntrySize = ReadU8();
    m_xOrigin = ReadU16();
    m_yOrigin = ReadU16();
    m_width = ReadU16();
    m_height = ReadU16();
    m_pixelDepth = ReadU8();
    m_descriptor = ReadU8();
    Skip(m_idLength);
    ReadColorMap();
    // Taken only after the ID and the map have been passed, since this is the position
    // startPixelData seeks to. With 32-bit entries it is at most 18 + 255 + 65535 * 4 = 262413 for
    // a header at byte 0, well within 32 bits.
    m_imageDataPos = uint32_t(Pos());
    m_topToBottom = (m_descriptor & 0x20) != 0;
    m_rightToLeft = (m_descriptor & 0x10) != 0;
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3.
    m_runLength = m_imageType >= 8;
    // The low two bits are 3 for the gray types 3 and 11 only; types 1, 2, 9 and 10 give model 2,
    // so mapped images load as colour.
    m_colorModel = (m_imageType & 3) == 3 ? 1 : 2;
}

// Fills m_colorMap for mapped images only and otherwise just moves past the map.
void TgaFileStruct::ReadColorMap()
{
    if (m_colorMapType != 1)
        return;
    const int64_t entryBytes = (m_colorMapEntrySize + 7) / 8;
    const int64_t skip = int64_t(m_colorMapLength) * entryBytes;
    // The map of a true-colour or gray image must leave m_colorMap empty, or readRows would take
    // the pixels for indexes.
    if (!isColorMapped(m_imageType)) {
        Skip(skip);
        return;
    }
    // Tested before the entries are allocated and read. A map of 256 24-bit entries at byte 18
    // needs a file of at least 786 bytes.
    if (skip > Size() - Pos())
        throwFormatError("Read error!", QStringLiteral("the colour map of %1 at byte %2 ends past the file's "
                                                       "%3")
                                            .arg(countOf(m_colorMapLength, "entry", "entries"))
                                            .arg(countText(Pos()), countOf(Size(), "byte", "bytes")));
    m_colorMap.assign(m_colorMapLength, 0);
    switch (m_colorMapEntrySize) {
    case 15: case 16:
        for (uint32_t& entry : m_colorMap) {
            const unsigned v = ReadU16();
            // Red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4; bit 15 is ignored and
            // the entry is opaque. 0x7C00 gives red 31, widened to 248 | 7 = 255, so the entry is
            // 255, 0, 0, 255.
            entry = packEntry(widen5((v >> 10) & 31), widen5((v >> 5) & 31), widen5(v & 31), 255);
        }
        break;
    case 24:
        for (uint32_t& entry : m_colorMap) {
            // The declarators run from left to right, which keeps the file's order of blue, green,
            // red. Passing the ReadU8 calls straight to packEntry would leave their order
            // unspecified.
            const uint8_t b = ReadU8(), g = ReadU8(), r = ReadU8();
            entry = packEntry(r, g, b, 255);
        }
        break;
    case 32:
        for (uint32_t& entry : m_colorMap) {
            const uint8_t b = ReadU8(), g = ReadU8(), r = ReadU8(), a = ReadU8();
            entry = packEntry(r, g, b, a);
        }
        break;
    // For another entry size the map stays at its full length with zero entries, so the image
    // still counts as mapped and the position still ends up behind the map.
    default:
        Skip(skip);
        break;
    }
}

// Gives the largest of 8, 4 and 2 at which the longer side, divided with the remainder dropped,
// still reaches the limit, or 1 if none does. For 1000 x 600 and a limit of 256, 1000 / 4 = 250
// falls short and 1000 / 2 = 500 does not, so the factor is 2. The reduced plane can thus be
// larger than the limit, and at factor 8 much larger.
unsigned TgaFileStruct::ReductionFactor(uint32_t width, uint32_t height, unsigned limit)
{
    unsigned f = 8;
    if (width / 8 < limit && height / 8 < limit) {
        f = 4;
        if (width / 4 < limit && height / 4 < limit) {
            f = 2;
            if (width / 2 < limit && height / 2 < limit)
                f = 1;
        }
    }
    return f;
}

void TgaFileStruct::ReadRowsAndPreview(PixelPlane& plane, PixelPlane& preview, unsigned limit,
                                       DataStorage::ProgressData* progress)
{
    readRows(&plane, preview, ReductionFactor(m_width, m_height, limit), progress);
}

void TgaFileStruct::ReadRowsSubsampled(PixelPlane& plane, unsigned factor, DataStorage::ProgressData* progress)
{
    // A factor of 0 is raised to 1, because readRows divides by it.
    readRows(nullptr, plane, std::max(factor, 1u), progress);
}

// Indexes outside the map have no colour stored: black (opaque before the
// first entry, as Pillow and ImageMagick give them), told as damage.
void TgaFileStruct::noteIndexesOutsideMap(int64_t pixels)
{
    const QString holding = pixels == 1 ? QStringLiteral("1 pixel holds a colour-map index")
                                        : QStringLiteral("%1 pixels hold colour-map indexes").arg(countText(pixels));
    if (m_colorMap.empty()) {
        NoteDamage(QStringLiteral("%1, and the map holds no entries; black").arg(holding));
        return;
    }
    // The last index counts from the map's first one: 240 entries starting at 16 are told as 16 to
    // 255.
    NoteDamage(QStringLiteral("%1 outside the map's entries %2 to %3; black")
                   .arg(holding, countText(m_colorMapFirst),
                        countText(int64_t(m_colorMapFirst) + int64_t(m_colorMap.size()) - 1)));
}

namespace {

// The cases name how a pixel is stored, not the plane's channels. Rgb16 also covers a depth of 15,
// whose pixels take two bytes as well.
enum class TgaRowCase { Mapped, Rgb24, Rgb32, Rgb16, Gray8, Gray16 };

// How the stored pixels of a row become the plane's.
struct TgaRowLayout {
    TgaRowCase rowCase = TgaRowCase::Mapped;
    bool words = false;       // 16-bit pixels, decoded as words
    int pixelBytes = 1;       // stored bytes of a pixel
    bool alphaFilled = false; // the file holds no alpha: the planes load opaque
    // In these cases pixelBytes equals outBytes, which lets readRows use one buffer for the stored
    // and the finished row.
    bool asStored = false;    // stored as the plane takes them: decoded in place
    PixelFormat format;       // a converted row, as the plane takes it
    // Must match the number of 8-bit channels in format, since readRows steps through finished
    // rows by it.
    int outBytes = 1;
};

// The mapped test comes first because mapped images also have colour model 2; by model and depth
// alone, their 8-bit indexes would be taken for Rgb16.
TgaRowLayout tgaRowLayout(bool mapped, int colorModel, uint8_t depth)
{
    TgaRowLayout l;
    if (mapped)
        l.rowCase = TgaRowCase::Mapped;
    else if (colorModel == 2)
        l.rowCase = depth == 24 ? TgaRowCase::Rgb24 : depth == 32 ? TgaRowCase::Rgb32 : TgaRowCase::Rgb16;
    else
        l.rowCase = depth <= 8 ? TgaRowCase::Gray8 : TgaRowCase::Gray16;
    const TgaRowCase c = l.rowCase;
    l.words = c == TgaRowCase::Rgb16 || c == TgaRowCase::Gray16;
    l.pixelBytes = c == TgaRowCase::Mapped || c == TgaRowCase::Gray8 ? 1
                   : c == TgaRowCase::Rgb24                          ? 3
                   : c == TgaRowCase::Rgb32                          ? 4
                                                                     : 2;
    // The remaining cases, Mapped, Rgb32 and Gray16, bring an alpha byte of their own in each
    // finished pixel.
    l.alphaFilled = c == TgaRowCase::Rgb24 || c == TgaRowCase::Rgb16 || c == TgaRowCase::Gray8;
    l.asStored = c == TgaRowCase::Rgb24 || c == TgaRowCase::Rgb32 || c == TgaRowCase::Gray8;
    // Rows decoded in place keep the file's order of blue, green, red, while convertRow writes red
    // first. The format has to name the channels in the order that the bytes really have.
    switch (c) {
    case TgaRowCase::Mapped:
        l.format = PixelFormat({Id::Red, Id::Green, Id::Blue, Id::Alpha}, DataStorage::ElementType::UInt8);
        l.outBytes = 4;
        break;
    case TgaRowCase::Rgb24:
        l.format = PixelFormat({Id::Blue, Id::Green, Id::Red}, DataStorage::ElementType::UInt8);
        l.outBytes = 3;
        break;
    case TgaRowCase::Rgb32:
        l.format = PixelFormat({Id::Blue, Id::Green, Id::Red, Id::Alpha}, DataStorage::ElementType::UInt8);
        l.outBytes = 4;
        break;
    case TgaRowCase::Rgb16:
        l.format = PixelFormat({Id::Red, Id::Green, Id::Blue}, DataStorage::ElementType::UInt8);
        l.outBytes = 3;
        break;
    case TgaRowCase::Gray8:
        l.format = PixelFormat({Id::Gray}, DataStorage::ElementType::UInt8);
        l.outBytes = 1;
        break;
    case TgaRowCase::Gray16:
        l.format = PixelFormat({Id::Gray, Id::Alpha}, DataStorage::ElementType::UInt8);
        l.outBytes = 2;
        break;
    }
    return l;
}

// A row stored right to left, put in picture order.
void mirrorRow(const TgaRowLayout& layout, uint8_t* bytes, std::vector<uint16_t>& values, int64_t width)
{
    // For words the whole vector is reversed, which is right only because readRows sizes it to
    // exactly one row.
    if (layout.words) {
        std::reverse(values.begin(), values.end());
        return;
    }
    const int n = layout.pixelBytes;
    // Whole pixels change places, so the byte order inside each one is kept. In a 24-bit row of 3
    // pixels, bytes 0 to 2 swap with 6 to 8 and the middle pixel stays.
    for (int64_t a = 0, b = width - 1; a < b; ++a, --b)
        std::swap_ranges(bytes + a * n, bytes + (a + 1) * n, bytes + b * n);
}

// The stored row in the plane's layout, where it is not decoded so; the
// count of colour-map indexes outside the map.
int64_t convertRow(const TgaRowLayout& layout, const uint8_t* bytes, const uint16_t* values, uint8_t* out,
                   int64_t width, const std::vector<uint32_t>& map, uint32_t mapFirst)
{
    int64_t outsideMap = 0;
    switch (layout.rowCase) {
    case TgaRowCase::Mapped:
        for (int64_t x = 0; x < width; ++x) {
            // The map holds the entries from its first index on; the
            // indexes before it have no colour stored and read as opaque
            // black, as other readers take them.
            const int64_t index = int64_t(bytes[size_t(x)]) - int64_t(mapFirst);
            // With a first index of 16 and 4 entries, byte 17 takes entry 1, byte 10 gives -6 and
            // so opaque black, and byte 20 gives 4, past the end, and so transparent black. The
            // last two are counted as outside.
            const uint32_t entry = index < 0                      ? packEntry(0, 0, 0, 255)
                                   : index < int64_t(map.size()) ? map[size_t(index)]
                                                                 : 0;
            outsideMap += index < 0 || index >= int64_t(map.size());
            std::memcpy(out + 4 * x, &entry, 4);
        }
        break;
    case TgaRowCase::Rgb16:
        for (int64_t x = 0; x < width; ++x) {
            const unsigned v = values[size_t(x)];
            out[size_t(3 * x)] = widen5((v >> 10) & 31);
            out[size_t(3 * x + 1)] = widen5((v >> 5) & 31);
            out[size_t(3 * x + 2)] = widen5(v & 31);
        }
        break;
    case TgaRowCase::Gray16:
        for (int64_t x = 0; x < width; ++x) {
            // Gray is the low byte and alpha the high one: 0x80FF becomes gray 255 with alpha 128.
            out[size_t(2 * x)] = uint8_t(values[size_t(x)] & 0xFF);
            out[size_t(2 * x + 1)] = uint8_t(values[size_t(x)] >> 8);
        }
        break;
    // Rows stored as the plane takes them were decoded straight into out, so nothing is left to
    // convert.
    default:
        break;
    }
    return outsideMap;
}

} // namespace

// The data must hold every row but the last before any plane is made.
void TgaFileStruct::checkPixelDataHolds(int pixelBytes)
{
    // Keeps a short file with a large size in its header from having its planes allocated. It is
    // only a lower bound: data that pass can still end too early, which decodeRow finds.
    const int64_t width = m_width;
    const int64_t height = m_height;
    const int64_t present = Size() - int64_t(m_imageDataPos);
    // Packets run on across row ends: one of 128 pixels per 128 pixels. The
    // last packet of the rows before the last may run on over the whole
    // last row, which then needs no byte of its own.
    const int64_t packets = ((height - 1) * width + 127) / 128;
    // For 100 x 10 pixels of 24 bits, raw data need 9 * 300 + 1 = 2701 bytes. Run-length data need
    // (900 + 127) / 128 = 8 packets of 4 bytes, 32 in all; these can cover 1024 pixels, so the
    // last row adds nothing. For 100 x 3 pixels, 2 packets cover only 256 of 300, which adds a
    // byte: 9.
    const int64_t needed = m_runLength ? packets * (1 + pixelBytes) + (packets * 128 < height * width ? 1 : 0)
                                       : (height - 1) * width * pixelBytes + 1;
    if (present < needed)
        throwFormatError("Read error!", QStringLiteral("the %1 x %2 pixels need at least %3 of %4 pixel data "
                                                       "from byte %5; the file holds %6 there")
                                            .arg(width)
                                            .arg(height)
                                            .arg(countOf(needed, "byte", "bytes"),
                                                 QLatin1String(m_runLength ? "run-length" : "raw"),
                                                 countText(m_imageDataPos), countText(std::max<int64_t>(present, 0))));
}

// Called once for the whole image, not per row: a run-length packet may cross a row end, so the
// same codec has to carry on into the next row.
void TgaFileStruct::startPixelData(int codecDepth)
{
    if (!Seek(m_imageDataPos))
        throwFormatError("Read error!", QStringLiteral("the pixel data at byte %1 cannot be reached")
                                            .arg(countText(m_imageDataPos)));
    if (m_runLength)
        SetCodec(std::make_shared<Codecs::TgaRleCodec>(this, codecDepth));
    else
        SetCodec(std::make_shared<Codecs::BaseCodec>(this));
}

// Row r (0-based, in file order): count bytes, or count words where values
// is given. Only the last row may end early: what it lacks reads as zero.
void TgaFileStruct::decodeRow(int64_t r, uint8_t* bytes, uint16_t* values, int64_t count)
{
    // The count is in pixels for words and in bytes otherwise, and got is in the same unit. With
    // 16-bit sides and at most 4 bytes a pixel it fits in 32 bits.
    const int64_t got = values ? DecodeU16(values, int32_t(count)) : DecodeBytes(bytes, int32_t(count));
    if (got >= count)
        return;
    if (r + 1 < int64_t(m_height))
        throwFormatError("Read error!", QStringLiteral("the pixel data end at byte %1, inside row %2 of %3")
                                            .arg(countText(Pos()))
                                            .arg(r + 1)
                                            .arg(m_height));
    // A negative result counts as nothing decoded, so the fill starts at the beginning of the row.
    const int64_t have = std::max<int64_t>(got, 0);
    if (values)
        std::fill(values + have, values + count, uint16_t(0));
    else
        std::fill(bytes + have, bytes + count, uint8_t(0));
    // The device may be something other than a file, such as a memory buffer, and then has no name
    // to log.
    const auto* file = qobject_cast<QFileDevice*>(m_device);
    qCWarning(logCategory(), "TgaFileStruct: %s ends inside its last row; the missing pixels are zero",
              file ? qUtf8Printable(visibleText(file->fileName())) : "the data");
    NoteDamage(QStringLiteral("the data ends inside the last row; the missing pixels are zero"));
}

// Does the work of both public row readers; full is null when only a reduced plane is wanted. The
// size limit and the amount of data are checked before a plane is made, and the codec is set up
// before the first row is decoded.
void TgaFileStruct::readRows(PixelPlane* full, PixelPlane& reduced, unsigned factor,
                             DataStorage::ProgressData* progress)
{
    const int64_t width = m_width;
    const int64_t height = m_height;
    if (!imageSizeAccepted(width, height))
        throw FileFormatError(imageLimitRefusal(width, height));
    // Relies on ReadColorMap leaving the map empty for every type but 1 and 9.
    const bool mapped = !m_colorMap.empty();
    const TgaRowLayout layout = tgaRowLayout(mapped, m_colorModel, m_pixelDepth);
    const int64_t rowBytes = width * layout.pixelBytes;
    checkPixelDataHolds(layout.pixelBytes);
    startPixelData(mapped ? 8 : m_pixelDepth);

    const bool gray = m_colorModel == 1 && !mapped;
    const uint32_t channels = gray ? 0x2002 : 0x201C;
    // Rounding up keeps the incomplete last step: 1001 pixels at factor 4 give 251, and the last
    // sample is taken from column 250 * 4 = 1000, still inside the row.
    const int64_t outWidth = (width + factor - 1) / factor;
    const int64_t outHeight = (height + factor - 1) / factor;
    if (full) {
        // The plane is built first and then swapped in, so the caller's plane keeps its content if
        // building it throws.
        PixelPlane made(channels, DataStorage::ElementType::UInt8, ISize(int(width), int(height)));
        full->swap(made);
    }
    {
        PixelPlane made(channels, DataStorage::ElementType::UInt8, ISize(int(outWidth), int(outHeight)));
        reduced.swap(made);
    }

    // Rows are collected per band of tiles and stored together. The plane
    // that takes every row whole (the full plane, or a plane read at factor
    // 1) gets its rows converted straight into its band, and rows stored as
    // the plane takes them (24 and 32-bit colour, 8-bit gray) are decoded
    // there.
    PixelPlane* whole = full ? full : (factor == 1 ? &reduced : nullptr);
    // Without a full plane, factor 1 makes reduced the whole plane and nothing is sampled, while a
    // larger factor leaves whole null. With a full plane, reduced is always sampled, even at
    // factor 1.
    PixelPlane* sampled = whole == &reduced ? nullptr : &reduced;
    std::optional<RowStripWriter> wholeRows, sampledRows;
    if (whole)
        wholeRows.emplace(*whole, layout.format, int(width), 0);
    if (sampled)
        sampledRows.emplace(*sampled, layout.format, int(outWidth), 0);
    // A buffer stays empty where it has no use: row when decoding goes straight to out, values
    // without 16-bit pixels, and converted when the finished row lies in the whole plane's band.
    std::vector<uint8_t> row(layout.asStored ? 0 : size_t(rowBytes), 0);
    std::vector<uint16_t> values(layout.words ? size_t(width) : 0, 0);
    std::vector<uint8_t> converted(whole ? 0 : size_t(width * layout.outBytes), 0);

    int64_t outsideMap = 0;
    DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(int(height));
    for (int64_t r = 0; r < height; ++r) {
        // r counts rows in the file and y rows in the picture: for 100 rows stored bottom-up, r =
        // 0 is y = 99.
        const int64_t y = m_topToBottom ? r : height - 1 - r;
        uint8_t* out = whole ? wholeRows->Row(int(y)) : converted.data();
        uint8_t* bytes = layout.asStored ? out : row.data();
        decodeRow(r, bytes, layout.words ? values.data() : nullptr, layout.words ? width : rowBytes);
        // Mirroring works on pixels of the stored size, so it has to come before convertRow;
        // sampling below needs the row already in picture order and converted.
        if (m_rightToLeft && width >= 2)
            mirrorRow(layout, bytes, values, width);
        outsideMap += convertRow(layout, bytes, values.data(), out, width, m_colorMap, m_colorMapFirst);
        // Takes single pixels without averaging, counted from the first row in the file. Of 10
        // rows at factor 4, r = 0, 4 and 8 are kept. Stored bottom-up, they are picture rows 9, 5
        // and 1 and go to reduced rows 2, 1 and 0; stored top-down, they are rows 0, 4 and 8 and
        // go to 0, 1 and 2.
        if (sampled && r % factor == 0) {
            const int64_t k = r / factor;
            uint8_t* kept = sampledRows->Row(int(m_topToBottom ? k : outHeight - 1 - k));
            for (int64_t x = 0; x < outWidth; ++x)
                std::memcpy(kept + x * layout.outBytes, out + x * factor * layout.outBytes, size_t(layout.outBytes));
        }
        StepProgress(progress);
    }
    // Rows are stored by the band, so the last one collected still has to be written out after the
    // loop.
    if (wholeRows)
        wholeRows->Flush();
    if (sampledRows)
        sampledRows->Flush();
    if (outsideMap > 0)
        noteIndexesOutsideMap(outsideMap);
    // The row formats of these cases have no alpha channel, so the rows never set it. It is filled
    // in one go, in the full plane if there is one and in the reduced one.
    if (layout.alphaFilled) {
        for (PixelPlane* plane : {full, &reduced})
            if (plane)
                if (DataStorage::DataChannel* alpha = plane->channelForOverwrite(Id::Alpha))
                    alpha->fillRectMax(plane->rect());
    }
}

// Writes the members as they stand, so the caller sets them first. The ID length and the first map
// index are written as 0, whatever m_idLength and m_colorMapFirst hold. The casts keep only the
// low 16 bits, so the sides must not exceed 65535.
void TgaFileStruct::WriteHeader()
{
    WriteU8(0);
    WriteU8(m_colorMapType);
    WriteU8(m_imageType);
    WriteU16(0);
    WriteU16(uint16_t(m_colorMapLength));
    WriteU8(uint8_t(m_colorMapEntrySize));
    WriteU16(uint16_t(m_xOrigin));
    WriteU16(uint16_t(m_yOrigin));
    WriteU16(uint16_t(m_width));
    WriteU16(uint16_t(m_height));
    WriteU8(m_pixelDepth);
    WriteU8(m_descriptor);
    WriteColorMap();
}

void TgaFileStruct::WriteColorMap()
{
    if (m_colorMapLength == 0)
        return;
    for (uint32_t i = 0; i < m_colorMapLength; ++i) {
        uint8_t rgba[4] = {0, 0, 0, 0};
        // Entries missing from m_colorMap are written as zeros, so the map has as many entries as
        // the header announces and the pixels start where a reader expects them.
        if (i < m_colorMap.size())
            std::memcpy(rgba, &m_colorMap[i], 4);
        const uint8_t bgra[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
        WriteBytes(bgra, m_colorMapEntrySize == 32 ? 4 : 3);
    }
}

// Expects the members WriteHeader wrote. m_runLength picks the codec and m_topToBottom the row
// order, while readers go by the image type and the descriptor, so the caller must keep each pair
// in agreement.
void TgaFileStruct::WriteRows(const PixelPlane& plane, DataStorage::ProgressData* progress)
{
    if (m_runLength)
        SetCodec(std::make_shared<Codecs::TgaRleCodec>(this, m_pixelDepth));
    else
        SetCodec(std::make_shared<Codecs::BaseCodec>(this));
    const int64_t width = m_width;
    const int64_t height = m_height;
    // Types 2 and 10 both leave 2; the gray types 3 and 11 leave 3.
    const bool rgb = m_imageType % 8 == 2;
    PixelFormat format;
    int bytes = 0;
    if (rgb && m_pixelDepth == 24) {
        format = PixelFormat({Id::Blue, Id::Green, Id::Red}, DataStorage::ElementType::UInt8);
        bytes = 3;
    } else if (rgb && m_pixelDepth == 32) {
        format = PixelFormat({Id::Blue, Id::Green, Id::Red, Id::Alpha}, DataStorage::ElementType::UInt8);
        bytes = 4;
    } else if (rgb) {
        // Packed 16-bit colour is fetched as three bytes, red first, and joined into one word per
        // pixel below.
        format = PixelFormat({Id::Red, Id::Green, Id::Blue}, DataStorage::ElementType::UInt8);
        bytes = 3;
    } else if (m_pixelDepth == 8) {
        format = PixelFormat({Id::Gray}, DataStorage::ElementType::UInt8);
        bytes = 1;
    } else {
        format = PixelFormat({Id::Gray, Id::Alpha}, DataStorage::ElementType::UInt8);
        bytes = 2;
    }
    const bool words = m_pixelDepth == 16;
    std::vector<uint8_t> row(size_t(width * bytes), 0);
    std::vector<uint16_t> values(words ? size_t(width) : 0, 0);

    DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(int(height));
    RowStripReader strips(plane, format, int(width));
    for (int64_t i = 0; i < height; ++i) {
        const int64_t y = m_topToBottom ? i : height - 1 - i;
        std::memcpy(row.data(), strips.Row(int(y)), row.size());
        if (words) {
            for (int64_t x = 0; x < width; ++x) {
                const uint8_t* p = row.data() + x * bytes;
                // Drops the low three bits of each channel and leaves bit 15 at 0: 255, 128, 0
                // becomes 31 << 10 | 16 << 5 = 0x7E00. Reading widens 16 to 132, so the green does
                // not come back exactly. Gray goes into the low byte and alpha into the high one,
                // as convertRow expects.
                values[size_t(x)] = rgb ? uint16_t(((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3))
                                        : uint16_t(p[0] | (p[1] << 8));
            }
            // The count is in pixels here, but in bytes for EncodeBytes below.
            EncodeU16(values.data(), int32_t(width));
        } else {
            EncodeBytes(row.data(), int32_t(row.size()));
        }
        StepProgress(progress);
    }
}

} // namespace Pelor::Document::FileFormat
