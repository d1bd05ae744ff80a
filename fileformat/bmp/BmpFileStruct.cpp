// Reading and writing the BMP structure: headers, colour table, profile,
// codec choice and the row decoders into full and reduced planes.

#include "fileformat/bmp/BmpFileStruct.h"

#include "app/VisibleText.h"
#include "cmm/manager/ManagerProfile.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/codecs/BitFieldCodecs.h"
#include "fileformat/codecs/BmpRleCodecs.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/core/RowStrips.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace Pelor::Document::FileFormat {

using DataStorage::PixelFormat;
using DataStorage::PixelPlane;
namespace Id = DataStorage::ChannelId;

namespace {

constexpr uint32_t kGrayAlpha = 0x2002;
constexpr uint32_t kRgbAlpha = 0x201C;

// Pixels a run-length file may claim per byte of pixel data: eight times
// what runs of 255 pixels in two bytes give, so that skips and an early end
// of bitmap still fit, while a few bytes cannot demand a huge plane.
constexpr int64_t kRlePixelsPerByte = 1024;

// A bit-field mask in a refusal: "0x00FF0000".
QString maskText(uint32_t mask)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(mask, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

void BmpFileStruct::ReadStructure()
{
    Seek(0);
    m_signature = ReadU16();
    m_fileSize = ReadU32();
    m_reserved1 = ReadU16();
    m_reserved2 = ReadU16();
    m_dataOffset = ReadU32();
    ReadHeader();
    ReadPalette();
    placePixelData();
    m_colorModel = 2;
    if (m_palette.size() >= 256 * 4) {
        bool gray = true;
        for (size_t i = 0; gray && i < m_palette.size(); i += 4)
            gray = m_palette[i] == m_palette[i + 1] && m_palette[i] == m_palette[i + 2];
        // Grey entries under an embedded RGB profile are that profile's
        // neutral colours: the picture stays RGB, so that its profile holds.
        if (gray && embeddedProfileSpace() != kProfileSpaceRGB)
            m_colorModel = 1;
    }
    m_depth = -1;
}

uint32_t BmpFileStruct::embeddedProfileSpace()
{
    if (m_headerSize < 124 || m_colorSpaceType != kProfileEmbedded || m_profileSize < 20)
        return 0;
    // The colour space is bytes 16 to 19 of the profile's header, big-endian.
    int64_t at = 14 + int64_t(m_profileOffset) + 16;
    uint8_t space[4] = {};
    if (at > Size() - 4 || ReadBytesAt(space, 4, at) != 4)
        return 0;
    return uint32_t(space[0]) << 24 | uint32_t(space[1]) << 16 | uint32_t(space[2]) << 8 | space[3];
}

void BmpFileStruct::ReadHeader()
{
    if (Size() < 18 || !Seek(14))
        throwFormatError("Read error!", QStringLiteral("the file of %1 ends before the size of its info "
                                                       "header at byte 14")
                                            .arg(countOf(Size(), "byte", "bytes")));
    m_headerSize = ReadU32();
    // The fields read below: the first 40 bytes of the header at most, more
    // for the 108 and 124-byte headers.
    const int64_t fields = m_headerSize >= 124 ? 124 : m_headerSize >= 108 ? 108 : m_headerSize >= 40 ? 40 : 16;
    if (m_headerSize != 12 && Size() < 14 + fields)
        throwFormatError("Read error!",
                         QStringLiteral("the info header of %1 at byte 14 ends past the "
                                        "file's %2")
                             .arg(countOf(m_headerSize, "byte", "bytes"), countOf(Size(), "byte", "bytes")));
    // The OS/2 header of 12 bytes holds 16-bit sizes and 3-byte table
    // entries: a layout of its own, which this reader does not take.
    if (m_headerSize == 12)
        throwFormatError("OS/2 bitmaps (12-byte header) are not read");
    m_width = int32_t(ReadU32());
    m_height = int32_t(ReadU32());
    m_planes = ReadU16();
    m_bitsPerPixel = ReadU16();
    if (m_headerSize >= 40) {
        m_compression = ReadU32();
        m_imageSize = ReadU32();
        m_xPixelsPerMeter = ReadU32();
        m_yPixelsPerMeter = ReadU32();
        m_colorsUsed = ReadU32();
        m_colorsImportant = ReadU32();
    }
    if (m_headerSize >= 108) {
        m_redMask = ReadU32();
        m_greenMask = ReadU32();
        m_blueMask = ReadU32();
        m_alphaMask = ReadU32();
        m_colorSpaceType = ReadU32();
        for (uint32_t& value : m_endpoints)
            value = ReadU32();
        m_gammaRed = ReadU32();
        m_gammaGreen = ReadU32();
        m_gammaBlue = ReadU32();
    }
    if (m_headerSize >= 124) {
        m_intent = ReadU32();
        m_profileOffset = ReadU32();
        m_profileSize = ReadU32();
        m_reserved = ReadU32();
    }
}

void BmpFileStruct::ReadPalette()
{
    m_palette.clear();
    if (m_bitsPerPixel > 8)
        return;
    int64_t entries = m_colorsUsed != 0 ? int64_t(m_colorsUsed) : (int64_t(1) << m_bitsPerPixel);
    // The table follows the whole info header (the same place as after the
    // fields read, for the 40, 108 and 124-byte headers).
    const int64_t start = 14 + int64_t(m_headerSize);
    // A table whose length is only implied (no colours-used count) ends
    // where the pixel data begin: writers store fewer entries than the bit
    // count allows and point past them.
    const int64_t offset = m_dataOffset;
    if (m_colorsUsed == 0 && offset >= start + 4 && offset < start + entries * 4)
        entries = (offset - start) / 4;
    const auto tableFault = [&] {
        throwFormatError("Read error!", QStringLiteral("the colour table of %1 at byte %2 ends past the "
                                                       "file's %3")
                                            .arg(countOf(entries, "entry", "entries"), countText(start),
                                                 countOf(Size(), "byte", "bytes")));
    };
    if (entries * 4 > Size() - start || !Seek(start))
        tableFault();
    const QByteArray bytes = Read(entries * 4);
    if (bytes.size() < entries * 4)
        tableFault();
    m_palette.assign(bytes.begin(), bytes.end());
}

void BmpFileStruct::placePixelData()
{
    // The headers, the bit-field masks that follow a 40-byte header and the
    // colour table come before the pixels. An offset that points among
    // them would read their bytes as pixels: the pixels are taken from
    // after them, and the load is one read with damage.
    int64_t end = 14 + int64_t(m_headerSize) + int64_t(m_palette.size());
    if (m_compression == 3 && m_headerSize < 52)
        end = std::max<int64_t>(end, 14 + 40 + 12);
    m_pixelsAt = std::max<int64_t>(m_dataOffset, end);
    if (m_pixelsAt == int64_t(m_dataOffset))
        return;
    const char* what = m_palette.empty() ? "the header" : "the colour table";
    qCWarning(logCategory(), "BmpFileStruct: the pixel data offset %u points into %s; the pixels are read from %lld",
              unsigned(m_dataOffset), what, static_cast<long long>(m_pixelsAt));
    NoteDamage(QStringLiteral("the pixel data offset %1 points into %2; the pixels are read from %3, after it")
                   .arg(m_dataOffset)
                   .arg(QLatin1String(what))
                   .arg(m_pixelsAt));
}

uint32_t BmpFileStruct::IccIntentOf(uint32_t headerIntent)
{
    switch (headerIntent) {
    case 1: return 2; // business: saturation
    case 2: return 1; // graphics: relative colorimetric
    case 8: return 3; // absolute colorimetric
    default: return 0; // pictures (4): perceptual
    }
}

uint32_t BmpFileStruct::HeaderIntentOf(uint32_t iccIntent)
{
    switch (iccIntent) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 8;
    default: return kIntentImages;
    }
}

bool BmpFileStruct::ReadProfile(CMM::cProfile::ptr_t& profile)
{
    if (m_headerSize < 124)
        return false;
    try {
        if (m_colorSpaceType == kColorSpaceSRGB) {
            // A grey picture in sRGB's colour space has the greys of a grey
            // file without a profile, the working RGB's (as the PNG reader
            // takes an sRGB chunk of a grey picture), not those of the
            // built-in grey profile, which a save would then write.
            if (m_colorModel != 2)
                return false;
            // sRGB, whatever the working RGB profile is, under the header's
            // intent in ICC's numbers (the header's 4, pictures, is ICC's
            // perceptual 0).
            auto* manager = DataStorage::cManagerCMM_Profile::Instance();
            if (!manager)
                return false;
            const CMM::cProfile::ptr_t srgb =
                manager->GetProfile(DataStorage::cManagerCMM_Profile::DefaultProfileName(2));
            if (!srgb)
                return false;
            profile = SharedProfileWithIntent(srgb, IccIntentOf(m_intent));
            return true;
        }
        // The profile's data (embedded bytes or a linked file's name) lie
        // at the offset from the start of the info header.
        const int64_t offset = 14 + int64_t(m_profileOffset);
        const bool inFile = m_profileSize != 0 && int64_t(m_profileSize) <= Size() - offset;
        if (m_colorSpaceType == kProfileEmbedded) {
            QByteArray bytes;
            if (inFile) {
                int64_t at = offset;
                bytes = QByteArray(int(m_profileSize), '\0');
                if (ReadBytesAt(bytes.data(), bytes.size(), at) != bytes.size())
                    bytes.clear();
            }
            // A header that names an embedded profile the file does not
            // hold: the picture loads as one without a profile, and says so.
            if (bytes.isEmpty()) {
                NoteDamage(QStringLiteral("the embedded ICC profile of %1 at byte %2 is not in the file of %3; the "
                                          "picture is read as one without a profile")
                               .arg(countOf(m_profileSize, "byte", "bytes"), countText(offset),
                                    countOf(Size(), "byte", "bytes")));
                return false;
            }
            profile = ReadEmbeddedProfile(bytes, m_colorModel, m_damage);
            return bool(profile);
        }
        // A linked profile is a path on the machine that wrote the file: it
        // is never opened (a file names no file of ours to read), only told.
        if (m_colorSpaceType == kProfileLinked) {
            QByteArray name;
            if (inFile) {
                int64_t at = offset;
                name = QByteArray(int(std::min<uint32_t>(m_profileSize, 1024)), '\0');
                name.truncate(int(std::max<int64_t>(ReadBytesAt(name.data(), name.size(), at), 0)));
                const int end = name.indexOf('\0');
                if (end >= 0)
                    name.truncate(end);
            }
            m_notes << QStringLiteral("the colour profile is linked to the file \"%1\", which is not opened: the "
                                      "picture is read as one without a profile")
                           .arg(visibleText(name));
            return false;
        }
    } catch (...) {
    }
    return false;
}

void BmpFileStruct::SelectCodec()
{
    switch (m_compression) {
    case 1: {
        // The rows are decoded padded; a pixel past the width is the file's
        // fault.
        auto rle = std::make_shared<Codecs::RLE8>(this);
        rle->rowPixels = m_width;
        SetCodec(rle);
        return;
    }
    case 2: {
        auto rle = std::make_shared<Codecs::RLE4>(this);
        rle->rowPixels = m_width;
        SetCodec(rle);
        return;
    }
    case 3: {
        // The masks follow the first 40 bytes of the info header. A 40-byte
        // header carries only the three colour masks there; its alpha mask
        // counts only when the pixel data leaves room for a fourth value.
        int64_t at = 14 + 40;
        const uint32_t red = ReadU32At(at);
        const uint32_t green = ReadU32At(at);
        const uint32_t blue = ReadU32At(at);
        uint32_t alpha = 0;
        if (m_headerSize >= 56 || m_dataOffset >= 14 + 40 + 16)
            alpha = ReadU32At(at);
        // Without a colour mask no pixel has a colour: the picture would be
        // black whatever the data says (16-bit pixels use the low 16 bits).
        // Masks that share bits do not tell the channels apart (all of them
        // 0xFFFFFFFF gave a white picture): refused as well, except that the
        // fourth value after a 40-byte header, which is there only by the
        // data's offset, is then no alpha mask.
        const uint32_t pixelBits = m_bitsPerPixel == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        const uint32_t colours = (red | green | blue) & pixelBits;
        const auto masksFault = [&](const char* why) {
            throwFormatError("Invalid bit field masks!",
                             QStringLiteral("red %1, green %2, blue %3, alpha %4: %5")
                                 .arg(maskText(red), maskText(green), maskText(blue), maskText(alpha),
                                      QLatin1String(why)));
        };
        if (colours == 0)
            masksFault("no colour mask has a bit in the pixel");
        if (((red & green) | (red & blue) | (green & blue)) & pixelBits)
            masksFault("the colour masks share bits");
        if (alpha & colours) {
            if (m_headerSize >= 56)
                masksFault("the alpha mask shares bits with a colour mask");
            alpha = 0;
        }
        if (m_bitsPerPixel == 16)
            SetCodec(std::make_shared<Codecs::BitFields16>(this, red, green, blue, alpha));
        else
            SetCodec(std::make_shared<Codecs::BitFields32>(this, red, green, blue, alpha));
        return;
    }
    default:
        if (m_bitsPerPixel == 16)
            SetCodec(std::make_shared<Codecs::BitFields16>(this, 0x7C00, 0x03E0, 0x001F, 0));
        else
            SetCodec(std::make_shared<Codecs::BaseCodec>(this));
    }
}

int BmpFileStruct::ReductionFactor(int64_t width, int64_t height, int64_t side)
{
    if (!(width / 8 < side && height / 8 < side))
        return 8;
    if (!(width / 4 < side && height / 4 < side))
        return 4;
    return (width / 2 < side && height / 2 < side) ? 1 : 2;
}

namespace {

// Compression 4 and 5 hold a whole JPEG or PNG stream as the pixels (for
// printers), 6 bit fields with an alpha mask (a 40-byte header followed by
// four masks); an OS/2 header's 3 and 4 are Huffman-coded 1-bit rows and
// 24-bit run-length rows. The reader takes none of them, nor codes past 6.
[[noreturn]] void refuseCompression(uint32_t compression, bool os2)
{
    const char* what = os2 && compression == 3 ? "the rows of an OS/2 header are Huffman-coded 1-bit pixels"
                       : os2 && compression == 4 ? "the rows of an OS/2 header are 24-bit run-length pixels"
                       : compression == 4        ? "the pixels are a JPEG stream inside the bitmap"
                       : compression == 5        ? "the pixels are a PNG stream inside the bitmap"
                       : compression == 6        ? "the pixels are bit fields with an alpha mask"
                                                 : "a compression BMP does not define";
    throwFormatError("Unknown compression method!",
                     QStringLiteral("compression %1: %2, which is not read").arg(compression).arg(QLatin1String(what)));
}

} // namespace

// Size, bit count, compression and the bytes behind the pixel data offset.
void BmpFileStruct::checkImage()
{
    const int64_t width = m_width;
    const int64_t height = AbsHeight();
    if (width < 1 || height < 1)
        throwFormatError("Bad File Format", QStringLiteral("a size of %1 x %2 pixels").arg(width).arg(height));
    if (!imageSizeAccepted(width, height))
        throw FileFormatError(imageLimitRefusal(width, height));
    // The info headers of OS/2 2.x are 16 to 64 bytes long, of sizes no
    // Windows header has; their compression 3 and 4 mean other codings.
    const bool os2 = m_headerSize >= 16 && m_headerSize <= 64 && m_headerSize != 40 && m_headerSize != 52 &&
                     m_headerSize != 56;
    if (m_compression > 3 || (os2 && m_compression == 3 && m_bitsPerPixel != 16 && m_bitsPerPixel != 32))
        refuseCompression(m_compression, os2);
    switch (m_bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32:
        break;
    default:
        throwFormatError(
            "Unsupported color space!",
            QStringLiteral("%1 a pixel; BMP has 1, 4, 8, 16, 24 and 32").arg(countOf(m_bitsPerPixel, "bit", "bits")));
    }
    const bool fits = (m_compression == 0) || (m_compression == 1 && m_bitsPerPixel == 8) ||
                      (m_compression == 2 && m_bitsPerPixel == 4) ||
                      (m_compression == 3 && (m_bitsPerPixel == 16 || m_bitsPerPixel == 32));
    if (!fits)
        throwFormatError("Bad File Format", QStringLiteral("compression %1 with %2 a pixel")
                                                .arg(m_compression)
                                                .arg(countOf(m_bitsPerPixel, "bit", "bits")));
    const int64_t rowBytes = ((int64_t(m_bitsPerPixel) * width + 7) / 8 + 3) & ~int64_t(3);
    const int64_t present = Size() - m_pixelsAt;
    if (present <= 0)
        throwFormatError("Read error!", QStringLiteral("the pixel data at byte %1 start past the file's %2")
                                            .arg(countText(m_pixelsAt), countOf(Size(), "byte", "bytes")));
    if (m_compression == 1 || m_compression == 2) {
        if (width * height > present * kRlePixelsPerByte)
            throwFormatError("Read error!", QStringLiteral("%1 x %2 pixels cannot come from the %3 of "
                                                           "run-length data at byte %4")
                                                .arg(width)
                                                .arg(height)
                                                .arg(countOf(present, "byte", "bytes"), countText(m_pixelsAt)));
    } else if (present < (height - 1) * rowBytes + 1) {
        // A last row cut short is read with damage; data that end before
        // it begins are refused.
        throwFormatError("Read error!",
                         QStringLiteral("%1 of %2 (%3 of %4) need %5 "
                                        "at byte %6, the last row beginning %7 in; the file "
                                        "holds %8 there")
                             .arg(countOf(height, "row", "rows"))
                             .arg(countOf(rowBytes, "byte", "bytes"), countOf(width, "pixel", "pixels"))
                             .arg(countOf(m_bitsPerPixel, "bit", "bits"))
                             .arg(countOf(height * rowBytes, "byte", "bytes"), countText(m_pixelsAt),
                                  countOf((height - 1) * rowBytes, "byte", "bytes"), countText(present)));
    }
}

void BmpFileStruct::ReadPlane(PixelPlane& plane, int factor, DataStorage::ProgressData* progress)
{
    checkImage();
    SelectCodec();
    readRows(nullptr, &plane, std::max(factor, 1), progress);
}

void BmpFileStruct::ReadPlaneWithPreview(PixelPlane& plane, PixelPlane& preview, int maxSide,
                                         DataStorage::ProgressData* progress)
{
    checkImage();
    SelectCodec();
    readRows(&plane, &preview, ReductionFactor(Width(), AbsHeight(), maxSide), progress);
}

namespace {

// The pixels as the plane takes them: the decoded bytes themselves for 16,
// 24 and 32 bits (blue, green, red and, from the 16-bit codec and 32-bit
// files, alpha), colour-table entries for indexes (red, green, blue and a
// gap, or the red of the entry for gray planes).
PixelFormat bmpRowFormat(bool indexed, bool gray, bool alphaInData)
{
    namespace ET = DataStorage::ElementType;
    if (indexed)
        return gray ? PixelFormat({Id::Gray}, ET::UInt8) : PixelFormat({Id::Red, Id::Green, Id::Blue, 0}, ET::UInt8);
    return alphaInData ? PixelFormat({Id::Blue, Id::Green, Id::Red, Id::Alpha}, ET::UInt8)
                       : PixelFormat({Id::Blue, Id::Green, Id::Red}, ET::UInt8);
}

[[noreturn]] void refusePaletteIndex(unsigned index, int64_t entries)
{
    throwFormatError(
        "Invalid palette index!",
        QStringLiteral("index %1 in a colour table of %2").arg(index).arg(countOf(entries, "entry", "entries")));
}

// A decoded row's pixels in the plane's layout: copied as they are, or
// looked up in the colour table by index. An index past the table's end
// has no colour: the file is refused.
class BmpRowExpander {
public:
    BmpRowExpander(const std::vector<uint8_t>& palette, int bits, bool gray, int pixelSize)
        : entries_(std::min<int64_t>(int64_t(palette.size() / 4), 256)), bits_(bits), gray_(gray),
          pixelSize_(pixelSize)
    {
        for (int64_t i = 0; i < entries_; ++i) {
            const uint8_t* e = &palette[size_t(i * 4)];
            table_[i][0] = e[2];
            table_[i][1] = e[1];
            table_[i][2] = e[0];
        }
    }

    // count pixels of a decoded row, every step-th from the first, into out.
    void expand(const uint8_t* src, uint8_t* out, int64_t step, int64_t count) const
    {
        if (bits_ > 8) {
            for (int64_t k = 0; k < count; ++k)
                std::memcpy(out + k * pixelSize_, src + k * step * pixelSize_, size_t(pixelSize_));
            return;
        }
        for (int64_t k = 0; k < count; ++k) {
            const int64_t x = k * step;
            const unsigned index = bits_ == 8   ? src[x]
                                   : bits_ == 4 ? ((x & 1) ? src[x >> 1] & 0xF : src[x >> 1] >> 4)
                                                : (src[x >> 3] >> (7 - (x & 7))) & 1;
            if (index >= entries_)
                refusePaletteIndex(index, entries_);
            if (gray_)
                out[k] = table_[index][0];
            else
                std::memcpy(out + 4 * k, table_[index], 4);
        }
    }

private:
    uint8_t table_[256][4] = {};
    int64_t entries_;
    int bits_;
    bool gray_;
    int pixelSize_;
};

// Files whose alpha bytes are all zero load opaque.
void opaqueWhereAlphaIsZero(PixelPlane* full, PixelPlane* reduced)
{
    PixelPlane& reference = full ? *full : *reduced;
    const DataStorage::DataChannel* alpha = reference.channel(Id::Alpha);
    uint8_t value = 1;
    if (!alpha || !alpha->isUniform(&value) || value != 0)
        return;
    for (PixelPlane* plane : {full, reduced})
        if (plane)
            if (DataStorage::DataChannel* channel = plane->channelForOverwrite(Id::Alpha))
                channel->fillRectMax(plane->rect());
}

} // namespace

// Row r (0-based, in file order) into row: count bytes. Of the file's last
// uncompressed row only the pixels count: one that lacks only its padding
// is whole; the last row may end early, what it lacks reads as zero.
void BmpFileStruct::decodeRow(int64_t r, uint8_t* row, int64_t count, int64_t pixelBytes)
{
    // Run-length rows leave the part after an end-of-bitmap code
    // untouched; start every row from zeros.
    if (m_compression == 1 || m_compression == 2)
        std::fill(row, row + count, uint8_t(0));
    const int64_t got = DecodeBytes(row, int32_t(count));
    if (got >= count)
        return;
    const int64_t height = AbsHeight();
    const bool paddingOnly = m_compression == 0 && m_bitsPerPixel != 16 && r + 1 == height && got >= pixelBytes;
    if (!paddingOnly && r + 1 < height)
        throwFormatError("Read error!", QStringLiteral("row %1 of %2 ends at byte %3, the end of the data "
                                                       "(%4 of its %5)")
                                            .arg(r + 1)
                                            .arg(height)
                                            .arg(countText(Pos()))
                                            .arg(std::max<int64_t>(got, 0))
                                            .arg(countOf(count, "byte", "bytes")));
    std::fill(row + std::max<int64_t>(got, 0), row + count, uint8_t(0));
    if (paddingOnly)
        return;
    qCWarning(logCategory(), "BmpFileStruct: the last row is short (%lld of %lld bytes), the rest is zero",
              static_cast<long long>(std::max<int64_t>(got, 0)), static_cast<long long>(count));
    NoteDamage(QStringLiteral("the last row is short (%1 of %2), the rest is zero")
                   .arg(std::max<int64_t>(got, 0))
                   .arg(countOf(count, "byte", "bytes")));
}

void BmpFileStruct::readRows(PixelPlane* full, PixelPlane* reduced, int factor, DataStorage::ProgressData* progress)
{
    const int64_t width = Width();
    const int64_t height = AbsHeight();
    const int64_t outWidth = (width + factor - 1) / factor;
    const int64_t outHeight = (height + factor - 1) / factor;
    const bool gray = m_colorModel == 1;
    const bool indexed = m_bitsPerPixel <= 8;
    const bool alphaInData = m_bitsPerPixel == 16 || m_bitsPerPixel == 32;
    const PixelFormat format = bmpRowFormat(indexed, gray, alphaInData);

    for (PixelPlane* plane : {full, reduced}) {
        if (!plane)
            continue;
        const ISize size = plane == full ? ISize(int(width), int(height)) : ISize(int(outWidth), int(outHeight));
        PixelPlane made(gray ? kGrayAlpha : kRgbAlpha, DataStorage::ElementType::UInt8, size);
        // Alpha that the file does not hold is opaque: one fill.
        if (!alphaInData)
            made.channelForWrite(Id::Alpha)->fillRectMax(made.rect());
        plane->swap(made);
    }

    const int64_t fileRowBytes = ((int64_t(m_bitsPerPixel) * width + 7) / 8 + 3) & ~int64_t(3);
    const int64_t decodeBytes = m_bitsPerPixel == 16 ? 2 * fileRowBytes : fileRowBytes;
    const int64_t pixelBytes = (int64_t(m_bitsPerPixel) * width + 7) / 8;
    const BmpRowExpander expander(m_palette, m_bitsPerPixel, gray, format.pixelSize());

    DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(int(full ? height : outHeight));

    if (!Seek(m_pixelsAt))
        throwFormatError("Read error!", QStringLiteral("the pixel data at byte %1 cannot be reached")
                                            .arg(countText(m_pixelsAt)));
    // Each row goes into the plane's tiles when the next one is read. The
    // plane that takes every row whole (the full plane, or a plane read at
    // factor 1) gets the decoded rows of a 16, 24 or 32-bit file in its row
    // buffer as they are, padding included.
    PixelPlane* whole = full ? full : (factor == 1 ? reduced : nullptr);
    PixelPlane* sampled = whole == reduced ? nullptr : reduced;
    const bool direct = !indexed;
    std::optional<RowStripWriter> wholeRows, sampledRows;
    if (whole)
        wholeRows.emplace(*whole, format, int(width), direct ? size_t(decodeBytes) : 0);
    if (sampled)
        sampledRows.emplace(*sampled, format, int(outWidth), 0);
    std::vector<uint8_t> source(size_t(decodeBytes), 0);
    // Rows past the last kept one are not needed by a reduced read alone.
    const int64_t rowsToRead = full ? height : (outHeight - 1) * factor + 1;
    for (int64_t r = 0; r < rowsToRead; ++r) {
        const int64_t y = TopDown() ? r : height - 1 - r;
        uint8_t* row = whole && direct ? wholeRows->Row(int(y)) : source.data();
        decodeRow(r, row, decodeBytes, pixelBytes);
        const bool keep = r % factor == 0;
        if (whole && !direct)
            expander.expand(row, wholeRows->Row(int(y)), 1, width);
        if (keep && sampled) {
            const int64_t kept = r / factor;
            expander.expand(row, sampledRows->Row(int(TopDown() ? kept : outHeight - 1 - kept)), factor, outWidth);
        }
        if (full || keep)
            StepProgress(progress);
    }

    if (wholeRows)
        wholeRows->Flush();
    if (sampledRows)
        sampledRows->Flush();
    if (alphaInData)
        opaqueWhereAlphaIsZero(full, reduced);
}

void BmpFileStruct::WriteHeader()
{
    WriteU16(uint16_t(kSignature));
    WriteU32(m_fileSize);
    WriteU16(0);
    WriteU16(0);
    WriteU32(m_dataOffset);
    WriteU32(m_headerSize);
    WriteU32(uint32_t(m_width));
    WriteU32(uint32_t(m_height));
    WriteU16(m_planes);
    WriteU16(m_bitsPerPixel);
    if (m_headerSize >= 40) {
        WriteU32(m_compression);
        WriteU32(m_imageSize);
        WriteU32(m_xPixelsPerMeter);
        WriteU32(m_yPixelsPerMeter);
        WriteU32(m_colorsUsed);
        WriteU32(m_colorsImportant);
    }
    if (m_headerSize >= 108) {
        for (const uint32_t value : {m_redMask, m_greenMask, m_blueMask, m_alphaMask, m_colorSpaceType})
            WriteU32(value);
        for (const uint32_t value : m_endpoints)
            WriteU32(value);
        for (const uint32_t value : {m_gammaRed, m_gammaGreen, m_gammaBlue})
            WriteU32(value);
    }
    if (m_headerSize >= 124)
        for (const uint32_t value : {m_intent, m_profileOffset, m_profileSize, m_reserved})
            WriteU32(value);
}

} // namespace Pelor::Document::FileFormat
