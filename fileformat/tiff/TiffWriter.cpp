// The TIFF writer: IFD0 with the image (strips or tiles, through the
// codec of the chosen compression) and its metadata, IFD1 with an 8-bit RGB
// thumbnail. Each directory goes to the end of the file with zero
// placeholders for its offsets and byte counts, its data follow, then the
// placeholders are patched.
//
// Samples: the plane's colour channels (ids 1 to 12) and, with the alpha
// feature, its channels 13 to 17, in ascending id order. CIELab a and b are
// written signed (8-bit: top bit flipped; 16-bit: the plane's (a + 128) x 257
// as a x 256, rounded, so that the plane's neutral 32896 becomes 0; float:
// minus 0.5, the reader's +0.5 undone); float samples are limited to 0..1
// (-0 becomes +0, NaN passes). Offsets are 32-bit: a file that would grow past 4 GiB is
// refused before the offsets could wrap, by an estimate before anything is
// written and by a check of every segment.

#include "fileformat/tiff/TiffFileStruct.h"
#include "fileformat/core/StoredText.h"

#include "app/PelorApplication.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/planes/QImageConversion.h"
#include "cmm/planes/Thumbnail.h"
#include "cmm/profile/ProfileMatch.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/codecs/TiffCodec.h"
#include "fileformat/codecs/TiffJpegCodec.h"
#include "fileformat/codecs/TiffLZWCodec.h"
#include "fileformat/codecs/TiffPackBitsCodec.h"
#include "fileformat/codecs/TiffZipCodec.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsTiff.h"
#include "fileformat/core/RowStrips.h"
#include "fileformat/core/ScreenResolution.h"
#include "fileformat/metadata/IptcRecordBlock.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/png/PngSoftware.h"

#include <QBuffer>
#include <QDateTime>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace TiffWriterDetail {

using DataStorage::PixelFormat;
using DataStorage::PixelPlane;
using DataStorage::ProgressData;

constexpr uint64_t kLargestFile = 0xFFFFFFFFull;

[[noreturn]] void tooLarge()
{
    throw FileFormatError(formatText("The file would be larger than 4 GiB, the most TIFF offsets can address"));
}

// The position of the device as a 32-bit offset, refused past 4 GiB.
uint32_t offset32(TiffFileStruct& f)
{
    const int64_t pos = f.Pos();
    if (pos < 0 || uint64_t(pos) > kLargestFile)
        tooLarge();
    return uint32_t(pos);
}

void add(const ContainerNode::ptr& container, const char* name, const QVariant& value)
{
    container->AddData(DataNode::Create(name, value));
}

void addList(const ContainerNode::ptr& container, const char* name, uint32_t value, uint32_t count)
{
    auto node = std::make_shared<DataNode>(QByteArray(name));
    for (uint32_t i = 0; i < count; ++i)
        node->AddValue(value);
    container->AddData(node);
}

// The samples of one segment in the file's sample form.
template <class T, bool Lab>
struct SampleEncoding {
    static T Encode(T v, size_t position)
    {
        if constexpr (std::is_same_v<T, float>) {
            v = v < 0.0f ? 0.0f : std::min(1.0f, v) + 0.0f;
            if (Lab && (position == 1 || position == 2))
                v -= 0.5f;
            return v;
        } else if constexpr (Lab) {
            if (position == 1 || position == 2) {
                if constexpr (std::is_same_v<T, uint8_t>)
                    return T(v ^ 0x80);
                else
                    return T(((uint32_t(v) * 256u + 128u) / 257u) ^ 0x8000u);
            }
            return v;
        } else {
            return v;
        }
    }
};

template <class T>
int64_t encode(TiffFileStruct& f, const T* data, size_t count)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return f.EncodeBytes(data, int32_t(count));
    else if constexpr (std::is_same_v<T, uint16_t>)
        return f.EncodeU16(data, int32_t(count));
    else
        return f.EncodeFloat(data, int32_t(count));
}

Codecs::TiffCodec& tiffCodec(TiffFileStruct& f) { return static_cast<Codecs::TiffCodec&>(*f.Codec()); }

template <class T, bool Lab>
void writeStripData(TiffFileStruct& f, const PixelPlane& plane, bool withAlpha, uint16_t planar, uint32_t rowsPerStrip,
                    ProgressData* progress)
{
    const PixelFormat format = plane.pixelFormat(withAlpha ? 0x3FFFE : 0x1FFE);
    const size_t K = size_t(format.count());
    const uint32_t W = uint32_t(plane.width());
    const uint32_t H = uint32_t(plane.height());
    DataStorage::ProgressStage stage(progress);
    const size_t passes = planar == 1 ? 1 : K;
    if (progress)
        progress->setTotal(int(std::min<uint64_t>(uint64_t(H) * passes, INT_MAX)));
    RowStripReader reader(plane, format, int(W));
    std::vector<T> out(planar == 1 ? size_t(W) * K : size_t(W));
    for (size_t c = 0; c < passes; ++c) {
        for (uint32_t y0 = 0; y0 < H; y0 += rowsPerStrip) {
            const uint32_t rows = std::min(H - y0, rowsPerStrip);
            f.rowsPerStrip = rows;
            const uint32_t offset = offset32(f);
            f.stripOffsets.push_back(offset);
            tiffCodec(f).BeginStrip(rows);
            for (uint32_t y = y0; y < y0 + rows; ++y) {
                const T* row = reinterpret_cast<const T*>(reader.Row(int(y)));
                if (planar == 1) {
                    for (size_t i = 0; i < size_t(W) * K; ++i)
                        out[i] = SampleEncoding<T, Lab>::Encode(row[i], i % K);
                } else {
                    for (size_t x = 0; x < W; ++x)
                        out[x] = SampleEncoding<T, Lab>::Encode(row[x * K + c], c);
                }
                encode(f, out.data(), out.size());
                StepProgress(progress);
            }
            tiffCodec(f).Finish();
            f.stripByteCounts.push_back(offset32(f) - offset);
        }
    }
}

// Fills the columns from `w` and the rows from `h` of a TW x TL tile of K
// samples a pixel with the last column and row inside the image.
template <class T>
void replicateTileEdge(std::vector<T>& tile, uint32_t w, uint32_t h, uint32_t TW, uint32_t TL, size_t K)
{
    if (w == TW && h == TL)
        return;
    for (uint32_t y = 0; y < h; ++y) {
        T* row = tile.data() + size_t(y) * TW * K;
        for (uint32_t x = w; x < TW; ++x)
            std::copy(row + size_t(w - 1) * K, row + size_t(w) * K, row + size_t(x) * K);
    }
    for (uint32_t y = h; y < TL; ++y)
        std::copy(tile.data() + size_t(h - 1) * TW * K, tile.data() + size_t(h) * TW * K,
                  tile.data() + size_t(y) * TW * K);
}

template <class T, bool Lab>
void writeTileData(TiffFileStruct& f, const PixelPlane& plane, bool withAlpha, uint16_t planar, const ISize& tile,
                   ProgressData* progress)
{
    const PixelFormat format = plane.pixelFormat(withAlpha ? 0x3FFFE : 0x1FFE);
    const size_t K = size_t(format.count());
    const uint32_t W = uint32_t(plane.width());
    const uint32_t H = uint32_t(plane.height());
    const uint32_t TW = uint32_t(tile.w);
    const uint32_t TL = uint32_t(tile.h);
    const uint32_t across = (W + TW - 1) / TW;
    const uint32_t down = (H + TL - 1) / TL;
    DataStorage::ProgressStage stage(progress);
    const size_t passes = planar == 1 ? 1 : K;
    if (progress)
        progress->setTotal(int(std::min<uint64_t>(uint64_t(across) * down * passes, INT_MAX)));
    const size_t tilePixels = size_t(TW) * TL;
    std::vector<T> source(tilePixels * K, T(0));
    std::vector<T> out(planar == 1 ? tilePixels * K : tilePixels);
    for (size_t c = 0; c < passes; ++c)
        for (uint32_t ty = 0; ty < H; ty += TL)
            for (uint32_t tx = 0; tx < W; tx += TW) {
                const uint32_t offset = offset32(f);
                f.stripOffsets.push_back(offset);
                tiffCodec(f).BeginTile(TW, TL);
                DataStorage::getData(plane, IRect(int(tx), int(ty), int(tx + TW), int(ty + TL)), source.data(),
                                     unsigned(TW * K * sizeof(T)), format);
                // Edge tiles: the part outside the image repeats the last
                // column and row, so JPEG blocks there hold no sharp edge.
                replicateTileEdge(source, std::min(TW, W - tx), std::min(TL, H - ty), TW, TL, K);
                if (planar == 1) {
                    for (size_t i = 0; i < source.size(); ++i)
                        out[i] = SampleEncoding<T, Lab>::Encode(source[i], i % K);
                } else {
                    for (size_t i = 0; i < tilePixels; ++i)
                        out[i] = SampleEncoding<T, Lab>::Encode(source[i * K + c], c);
                }
                encode(f, out.data(), out.size());
                tiffCodec(f).Finish();
                f.stripByteCounts.push_back(offset32(f) - offset);
                StepProgress(progress);
            }
}

bool isLabPlane(const PixelPlane& plane) { return (plane.presentChannels(0x3FFFE).bits() & 0x1FFE) == 0xE00; }

// Writes the directory with placeholders, the data through `data`, then
// the real offsets and byte counts.
template <class Data>
void writeSegments(TiffFileStruct& f, const ContainerNode::ptr& container, const char* offsetsName,
                   const char* countsName, uint64_t segments, uint32_t* nextIfdOffsetPos, Data data)
{
    if (segments > uint64_t(INT_MAX))
        tooLarge();
    const DataNode::ptr offsets = container->Data(offsetsName);
    const DataNode::ptr counts = container->Data(countsName);
    offsets->m_name = offsetsName;
    counts->m_name = countsName;
    offsets->m_values.assign(size_t(segments), QVariant(0u));
    counts->m_values.assign(size_t(segments), QVariant(0u));
    container->AddData(offsets);
    container->AddData(counts);
    std::vector<uint32_t> positions;
    uint32_t offsetsPos = 0;
    uint32_t countsPos = 0;
    TagsFileStruct::WriteImageTags(container, f, positions, *nextIfdOffsetPos, offsetsPos, countsPos);
    f.stripOffsets.clear();
    f.stripByteCounts.clear();
    data();
    if (!f.Seek(offsetsPos))
        throwFormatError("Write error!");
    for (uint32_t v : f.stripOffsets)
        f.WriteU32(v);
    if (!f.Seek(countsPos))
        throwFormatError("Write error!");
    for (uint32_t v : f.stripByteCounts)
        f.WriteU32(v);
    if (!f.Seek(f.Size()))
        throwFormatError("Write error!");
}

template <class Run>
void byPlaneType(const PixelPlane& plane, Run run)
{
    const bool lab = isLabPlane(plane);
    switch (plane.colorType()) {
    case -3:
        lab ? run.template operator()<float, true>() : run.template operator()<float, false>();
        break;
    case -2:
        lab ? run.template operator()<uint16_t, true>() : run.template operator()<uint16_t, false>();
        break;
    case -1:
        lab ? run.template operator()<uint8_t, true>() : run.template operator()<uint8_t, false>();
        break;
    default:
        break;
    }
}

} // namespace TiffWriterDetail

using namespace TiffWriterDetail;

void TiffFileStruct::WriteStrips(const ContainerNode::ptr& container, const DataStorage::PixelPlane& plane,
                                 bool withAlpha, uint16_t planar, uint32_t rows, uint32_t* nextIfdOffsetPos,
                                 DataStorage::ProgressData* progress)
{
    const uint32_t K = uint32_t(plane.pixelFormat(withAlpha ? 0x3FFFE : 0x1FFE).count());
    const uint32_t R = std::max<uint32_t>(rows, 1);
    const uint64_t strips = (uint64_t(plane.height()) + R - 1) / R;
    writeSegments(*this, container, "StripOffsets", "StripByteCounts", planar == 2 ? strips * K : strips,
                  nextIfdOffsetPos, [&] {
                      byPlaneType(plane, [&]<class T, bool Lab>() {
                          writeStripData<T, Lab>(*this, plane, withAlpha, planar, R, progress);
                      });
                  });
}

void TiffFileStruct::WriteTiles(const ContainerNode::ptr& container, const DataStorage::PixelPlane& plane,
                                bool withAlpha, uint16_t planar, const ISize& tileSize, uint32_t* nextIfdOffsetPos,
                                DataStorage::ProgressData* progress)
{
    const uint32_t K = uint32_t(plane.pixelFormat(withAlpha ? 0x3FFFE : 0x1FFE).count());
    const ISize tile(std::max(tileSize.w, 1), std::max(tileSize.h, 1));
    const uint64_t tiles = (uint64_t(plane.width()) + tile.w - 1) / tile.w * ((uint64_t(plane.height()) + tile.h - 1) / tile.h);
    writeSegments(*this, container, "TileOffsets", "TileByteCounts", planar == 2 ? tiles * K : tiles,
                  nextIfdOffsetPos, [&] {
                      byPlaneType(plane, [&]<class T, bool Lab>() {
                          writeTileData<T, Lab>(*this, plane, withAlpha, planar, tile, progress);
                      });
                  });
}

namespace TiffWriterDetail {

// EXIF ColorSpace: sRGB (1) only for an RGB plane whose RGB profile
// describes itself as sRGB and holds sRGB's colours, or whose profile is of
// another space.
uint32_t exifColorSpace(const PixelPlane& plane, int colorKind)
{
    const CMM::cProfile::ptr_t profile = CMM::profileOf(plane.profile());
    if (colorKind != 2 || !profile)
        return 65535;
    if (DataStorage::colorModelOf(profile->colorSpace) != 2)
        return 1;
    const QString* description = profile->Tag<QString>(0x64657363u);
    return description && description->left(4) == QLatin1String("sRGB") && CMM::MatchesSRGB(*profile) ? 1 : 65535;
}

} // namespace TiffWriterDetail

namespace TiffWriterDetail {

// What the page is written with instead of the options' JPEG compression,
// planar layout or JPEG quality where it cannot take them, one line each.
QStringList describedOtherwise(const TiffFileStruct& f, const FileSaveOptionsTiff& options, uint32_t N, int type,
                               bool extraChannels)
{
    QStringList notes;
    const uint32_t asked = options.m_compression;
    if (asked == 7 && f.compression != 7) {
        const QString why = extraChannels ? QStringLiteral("this one has alpha")
                            : type == -2  ? QStringLiteral("this one has 16-bit samples")
                                          : QStringLiteral("this one has float samples");
        notes << QStringLiteral("Tiff/Compression=7 is taken as %1: TIFF's JPEG compression takes 8-bit pictures "
                                "without alpha, and %2")
                     .arg(f.compression)
                     .arg(why);
    }
    if (options.m_planar == 2 && N > 1 && f.planarConfiguration != 2)
        notes << QStringLiteral("Tiff/Planar=2 is taken as 1: JPEG-compressed pages are written chunky");
    if (asked != 7 && options.m_quality != 100)
        notes << QStringLiteral("Tiff/Quality=%1 is not used: it is the quality of JPEG compression "
                                "(Tiff/Compression=7), and the page is written with compression %2")
                     .arg(options.m_quality)
                     .arg(f.compression);
    return notes;
}

// The description the codecs read, for a plane of N samples of the type.
// The codes the writer has codecs for. Whether JPEG suits is told by the
// plane written, not by the set's offer (made from the alpha choice before
// the save knew whether the picture has alpha to keep): JPEG takes 8-bit
// colour without extra channels only.
void describeImage(TiffFileStruct& f, const FileSaveOptionsTiff& options, uint32_t N, int type, bool extraChannels)
{
    const PixelPlane& plane = options.m_plane;
    f.imageWidth = uint32_t(plane.width());
    f.imageLength = uint32_t(plane.height());
    f.compression = options.m_compression;
    const uint32_t c = f.compression;
    const bool known = c == 1 || c == 5 || c == 7 || c == 8 || c == 32773;
    if (!known || (c == 7 && (type != -1 || extraChannels)))
        f.compression = 1;
    // One sample a pixel is laid out alike either way: chunky, as readers
    // expect (Pillow refuses planar pages of one sample).
    f.planarConfiguration = f.compression == 7 || N == 1 ? 1 : (options.m_planar == 2 ? 2 : 1);
    f.bitsPerSample = type == -1 ? 8 : type == -2 ? 16 : 32;
    f.samplesPerPixel = N;
    f.tileWidth = options.m_tileWidth;
    f.tileLength = options.m_tileHeight;
    f.isTiled = options.m_division == 2;
    // RGB goes to JPEG as YCbCr with its chroma subsampled; CMYK as its four
    // channels at full size, as libtiff takes JPEG of other photometrics
    // only without subsampling ("Improper JPEG sampling factors").
    f.yCbCrSubsampling = f.compression == 7 && f.colorKind == 2 ? std::array<uint16_t, 2>{2, 2}
                                                                : std::array<uint16_t, 2>{1, 1};
    uint32_t stripRows = options.m_division == 1 ? std::max<uint32_t>(options.m_rowsPerStrip, 1) : f.imageLength;
    // JPEG strips hold whole MCU rows (16 rows with 2 x 2 subsampling).
    if (f.compression == 7 && options.m_division == 1)
        stripRows = std::max<uint32_t>(16, stripRows / 16 * 16);
    f.rowsPerStrip = stripRows;
}

// What a save takes of the picture's metadata: its creation date (with
// metadata kept) and, in place of the screen's, a stored resolution.
struct SaveTexts {
    QDateTime creation;
};

SaveTexts readSaveTexts(TiffFileStruct& f, const MetaData::ptr& metadata, bool keepMetadata)
{
    SaveTexts texts;
    const MetaDataSection::ptr& std = metadata ? metadata->GetSection("/STD") : MetaDataSection::NullHandle();
    if (!std)
        return texts;
    // In its unit, none (an aspect ratio) included: the format holds all three.
    if (const std::optional<StoredResolution> r = storedResolution(metadata)) {
        f.xResolution = r->x;
        f.yResolution = r->y;
        f.resolutionUnit = uint16_t(r->unit);
    }
    if (keepMetadata)
        texts.creation = std->GetValue("CreationDate").toDateTime();
    return texts;
}

// The summary texts (description, maker, model, author, copyright), the
// first directory's other texts, the software and the time of the save.
void addTexts(const ContainerNode::ptr& ifd0, const MetaData::ptr& metadata)
{
    if (metadata) {
        AddSummaryTextEntries(ifd0, *metadata);
        AddFirstDirectoryTextEntries(ifd0, *metadata);
    }
    add(ifd0, "Software", AsciiFieldBytes(pngSoftwareText()));
    add(ifd0, "DateTime", QDateTime::currentDateTime());
}

// IFD0's entries of the image as described, with the pixels' orientation
// (StoredOrientation); the texts where metadata are kept, ExtraSamples for
// alpha past the colours, SampleFormat for floats.
// RowsPerStrip stands in every page of strips, also of one strip, where
// TIFF lets it default to the whole page: it is among the fields every
// baseline writer writes, and ImageMagick misreads pages without it.
ContainerNode::ptr imageDirectory(const TiffFileStruct& f, const MetaData::ptr* texts, unsigned orientation,
                                  bool strips, bool extraAlpha, bool floats)
{
    const uint32_t N = f.samplesPerPixel;
    ContainerNode::ptr ifd0 = ContainerNode::Create("IFD0");
    add(ifd0, "NewSubfileType", 0u);
    add(ifd0, "ImageWidth", f.imageWidth);
    add(ifd0, "ImageLength", f.imageLength);
    addList(ifd0, "BitsPerSample", f.bitsPerSample, N);
    if (f.colorKind >= 1 && f.colorKind <= 4) {
        static constexpr uint32_t kPhotometric[] = {0, 1, 2, 5, 8};
        add(ifd0, "PhotometricInterpretation", f.colorKind == 2 && f.compression == 7 ? 6u : kPhotometric[f.colorKind]);
    }
    if (texts)
        addTexts(ifd0, *texts);
    add(ifd0, "Orientation", orientation);
    add(ifd0, "SamplesPerPixel", N);
    if (strips)
        add(ifd0, "RowsPerStrip", f.rowsPerStrip);
    add(ifd0, "XResolution", f.xResolution);
    add(ifd0, "YResolution", f.yResolution);
    add(ifd0, "PlanarConfiguration", f.planarConfiguration);
    add(ifd0, "ResolutionUnit", uint32_t(f.resolutionUnit));
    if (f.isTiled) {
        add(ifd0, "TileWidth", f.tileWidth);
        add(ifd0, "TileLength", f.tileLength);
    }
    // The planes' colours are not premultiplied: unassociated alpha.
    if (extraAlpha)
        add(ifd0, "ExtraSamples", 2u);
    if (floats)
        addList(ifd0, "SampleFormat", 3, N);
    return ifd0;
}

// The codec of the compression, and the entries it brings: JPEG's tables
// and subsampling.
void setWriteCodec(TiffFileStruct& f, const ContainerNode::ptr& ifd0, int quality)
{
    std::shared_ptr<Codecs::BaseCodec> codec;
    switch (f.compression) {
    case 5:
        codec = std::make_shared<Codecs::TiffLZWCodec>(&f);
        break;
    case 7: {
        auto jpeg = std::make_shared<Codecs::TiffJpegCodec>(&f, quality);
        f.jpegTables = jpeg->MakeJpegTables();
        codec = jpeg;
        add(ifd0, "JPEGTables", f.jpegTables);
        auto subsampling = std::make_shared<DataNode>(QByteArray("YCbCrSubSampling"));
        subsampling->AddValue(uint32_t(f.yCbCrSubsampling[0]));
        subsampling->AddValue(uint32_t(f.yCbCrSubsampling[1]));
        ifd0->AddData(subsampling);
        break;
    }
    case 8:
        codec = std::make_shared<Codecs::TiffZipCodec>(&f);
        break;
    case 32773:
        codec = std::make_shared<Codecs::TiffPackBitsCodec>(&f);
        break;
    default:
        codec = std::make_shared<Codecs::TiffCodec>(&f);
        break;
    }
    f.SetCodec(codec);
    add(ifd0, "Compression", f.compression);
}

// The IPTC block, the EXIF directory, the XMP packet and the GPS directory
// of the picture's metadata.
void addMetadataBlocks(const TiffFileStruct& f, const ContainerNode::ptr& ifd0, const MetaData::ptr& metadata,
                       const PixelPlane& plane, const QDateTime& creation)
{
    const QByteArray iptc = MakeIptcBlock(metadata);
    if (!iptc.isEmpty())
        add(ifd0, "IPTCNAA", iptc);
    ContainerNode::ptr exif = ExifDirectoryNode(*metadata);
    add(exif, "ExifVersion", QByteArray("0231"));
    AddFlashpixVersion(exif);
    if (creation.isValid())
        add(exif, "DateTimeOriginal", creation);
    // No PixelXDimension and PixelYDimension: EXIF gives them to a
    // compressed stream's picture alone, and in a TIFF the first
    // directory's size is the picture's (exiftool -validate: "not allowed
    // in TIFF").
    add(exif, "ColorSpace", exifColorSpace(plane, f.colorKind));
    if (const MetaDataSection::ptr& xmp = metadata->GetSection("XMP"); xmp && xmp->HasValue("XMLPacket")) {
        const QByteArray packet = XmpPacketBytes(*metadata);
        if (!packet.isEmpty())
            add(ifd0, "XMLPacket", packet);
    }
    ifd0->AddContainer(exif);
    if (ContainerNode::ptr gps = GpsDirectoryNode(*metadata); !gps->IsEmpty())
        ifd0->AddContainer(gps);
}

// The field at `at` pointed at the next directory, which starts on an even
// offset at the end.
void linkNextDirectory(TiffFileStruct& f, uint32_t at)
{
    if (f.Size() & 1)
        f.WriteU8(0);
    const uint32_t next = offset32(f);
    if (!f.Seek(at))
        throwFormatError("Write error!");
    f.WriteU32(next);
    if (!f.Seek(f.Size()))
        throwFormatError("Write error!");
}

// The thumbnail directory: 8-bit RGB(A), deflate, one strip.
void writeThumbnailDirectory(TiffFileStruct& f, const PixelPlane& plane, bool withAlpha, unsigned orientation)
{
    QImage image;
    if (!DataStorage::thumbnail(image, plane, 256) || image.isNull())
        throwFormatError("Write error!");
    if (withAlpha && plane.hasChannel(DataStorage::ChannelId::Alpha) && !image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_ARGB32);
    PixelPlane small(withAlpha ? 0x201C : 0x1C, -1, ISize(image.width(), image.height()));
    DataStorage::qImageToPixelPlane(small, image, false, false);
    const uint32_t M = uint32_t(small.pixelFormat(withAlpha ? 0x3FFFE : 0x1FFE).count());
    ContainerNode::ptr ifd1 = ContainerNode::Create("IFD1");
    add(ifd1, "NewSubfileType", 1u);
    add(ifd1, "ImageWidth", uint32_t(small.width()));
    add(ifd1, "ImageLength", uint32_t(small.height()));
    addList(ifd1, "BitsPerSample", 8, M);
    add(ifd1, "Compression", 8u);
    add(ifd1, "PhotometricInterpretation", 2u);
    add(ifd1, "Orientation", orientation);
    add(ifd1, "SamplesPerPixel", M);
    add(ifd1, "RowsPerStrip", uint32_t(small.height()));
    add(ifd1, "XResolution", 72.0);
    add(ifd1, "YResolution", 72.0);
    add(ifd1, "PlanarConfiguration", 1u);
    add(ifd1, "ResolutionUnit", 2u);
    if (M == 4)
        add(ifd1, "ExtraSamples", 2u);
    // The thumbnail's own geometry for its codec.
    f.imageWidth = uint32_t(small.width());
    f.imageLength = uint32_t(small.height());
    f.samplesPerPixel = M;
    f.bitsPerSample = 8;
    f.planarConfiguration = 1;
    f.isTiled = false;
    f.rowsPerStrip = f.imageLength;
    f.SetCodec(std::make_shared<Codecs::TiffZipCodec>(&f));
    uint32_t thumbnailNext = 0;
    f.WriteStrips(ifd1, small, withAlpha, 1, uint32_t(small.height()), &thumbnailNext, nullptr);
}

} // namespace TiffWriterDetail

void TiffFileStruct::WriteImage(FileSaveOptionsTiff& options, DataStorage::ProgressData* progress,
                                QStringList* notes)
{
    const PixelPlane& plane = options.m_plane;
    const auto chosen = [&options](uint32_t bit) {
        return (options.m_capabilities & bit) && (options.m_usedFeatures & bit);
    };
    // 1. Colour kind, 2. alpha and the samples.
    colorKind = planeColorModel(plane);
    const bool withAlpha = chosen(0x4);
    const uint32_t N = uint32_t(plane.pixelFormat(withAlpha ? 0x3FFFE : 0x1FFE).count());
    const int type = plane.colorType();
    if (plane.width() <= 0 || plane.height() <= 0 || N == 0 || (type != -1 && type != -2 && type != -3))
        throwFormatError("Write error!");
    // Refused before anything is written: data that cannot fit 32-bit offsets.
    const uint64_t bytesPerSample = type == -1 ? 1 : type == -2 ? 2 : 4;
    if (uint64_t(plane.width()) * uint64_t(plane.height()) * N * bytesPerSample > kLargestFile - (uint64_t(1) << 24))
        tooLarge();

    // 3. Resolution, 4. the description the codecs read, 5. metadata.
    xResolution = yResolution = double(screenResolutionSetting());
    resolutionUnit = 2;
    const bool extraChannels = N > uint32_t(plane.pixelFormat(0x1FFE).count());
    describeImage(*this, options, N, type, extraChannels);
    if (notes)
        *notes << describedOtherwise(*this, options, N, type, extraChannels);
    const MetaData::ptr& metadata = options.m_metadata;
    const bool keepMetadata = chosen(0x10);
    const SaveTexts texts = readSaveTexts(*this, metadata, keepMetadata);

    // 6. Header.
    WriteU16(m_byteOrder);
    WriteU16(42);
    WriteU32(8);

    // 7. IFD0, 8. its codec, 9. the ICC profile, 10. the metadata blocks.
    // The pixels' orientation, the thumbnail's too (with metadata or not:
    // it is how the page shows).
    const unsigned orientation = metadata ? StoredOrientation(*metadata) : 1u;
    const ContainerNode::ptr ifd0 = imageDirectory(*this, keepMetadata ? &metadata : nullptr, orientation, !isTiled,
                                                   withAlpha && extraChannels, type == -3);
    setWriteCodec(*this, ifd0, int(options.m_quality));
    const QByteArray icc = EmbeddedProfileBytes(plane, ProfileWritten(options), colorKind, metadata);
    if (!icc.isEmpty())
        add(ifd0, "InterColorProfile", icc);
    if (metadata && keepMetadata)
        addMetadataBlocks(*this, ifd0, metadata, plane, texts.creation);

    // 11. Image data.
    uint32_t nextIfdOffsetPos = 0;
    if (isTiled)
        WriteTiles(ifd0, plane, withAlpha, uint16_t(planarConfiguration), ISize(int(tileWidth), int(tileLength)),
                   &nextIfdOffsetPos, progress);
    else
        WriteStrips(ifd0, plane, withAlpha, uint16_t(planarConfiguration), rowsPerStrip, &nextIfdOffsetPos,
                    progress);

    // 12. Link to IFD1 on an even offset, 13. the thumbnail directory.
    linkNextDirectory(*this, nextIfdOffsetPos);
    writeThumbnailDirectory(*this, plane, withAlpha, orientation);
}

} // namespace Pelor::Document::FileFormat
