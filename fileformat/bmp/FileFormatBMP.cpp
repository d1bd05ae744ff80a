// The BMP format's entry points: probe, load, information, thumbnails, save.

#include "fileformat/bmp/FileFormatBMP.h"

#include "app/CountWords.h"
#include "app/VisibleText.h"
#include "cmm/planes/Thumbnail.h"
#include "cmm/profile/Profile.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/core/MetaData.h"
#include "fileformat/bmp/BmpFileStruct.h"
#include "fileformat/core/FileSaveOptionsBMP.h"
#include "fileformat/codecs/BmpRleCodecs.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "fileformat/core/RowStrips.h"
#include "fileformat/core/ScreenResolution.h"
#include "fileformat/png/FileFormatPNG.h"

#include <QCoreApplication>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace Pelor::Document::FileFormat {

using DataStorage::PixelFormat;
using DataStorage::PixelPlane;
namespace Id = DataStorage::ChannelId;

bool FileFormatBMP::Probe(QIODevice* device)
{
    if (!openForProbe(device, m_error))
        return false;
    device->seek(0);
    const QByteArray signature = device->peek(2);
    if (signature == "BM")
        return true;
    // The other signatures of the bitmap family: OS/2's arrays, icons and
    // pointers, which are not read.
    static const struct {
        const char* signature;
        const char* kind;
    } os2Kinds[] = {{"BA", "bitmap array"}, {"CI", "colour icon"}, {"CP", "colour pointer"},
                    {"IC", "icon"},         {"PT", "pointer"}};
    for (const auto& os2 : os2Kinds)
        if (signature == os2.signature) {
            m_error = textWithCause("Bad File Format", QStringLiteral("the file starts with \"%1\", an OS/2 %2, "
                                                                      "which is not read; BMP files start with \"BM\"")
                                                           .arg(visibleText(QLatin1String(os2.signature)), QLatin1String(os2.kind)));
            m_ownKindRefused = true;
            return false;
        }
    const bool printable = signature.size() == 2 && std::all_of(signature.begin(), signature.end(), [](char c) {
        return c >= 0x20 && c < 0x7F;
    });
    const QString start = signature.size() < 2 ? QStringLiteral("fewer than 2 bytes")
                          : printable          ? QStringLiteral("\"%1\"").arg(QString::fromLatin1(signature))
                                               : QStringLiteral("0x") + QString::fromLatin1(signature.toHex());
    m_error = textWithCause("Bad File Format", QStringLiteral("the file starts with %1, not BMP's \"BM\"").arg(start));
    return false;
}

DataStorage::ChannelSet FileFormatBMP::ChooseChannels(DataStorage::ChannelSet channels)
{
    return (channels.bits() & DataStorage::kColorChannels.bits()) == kGrayChannels ? DataStorage::ChannelSet(0x0002)
                                                                                   : DataStorage::ChannelSet(0x201C);
}

namespace FileFormatBMPFile {
namespace {

// The size and resolution of a read structure in "/STD" and the format in
// "/TMP/FileHints". The pixels-per-metre fields (signed in the file) become
// pixels per centimetre when both are positive; otherwise 72 per inch.
void writeMetaData(const BmpFileStruct& file, MetaData& metadata)
{
    const MetaDataSection::ptr& std = metadata.GetSectionRW("/STD");
    const int32_t xPerMetre = int32_t(file.m_xPixelsPerMeter), yPerMetre = int32_t(file.m_yPixelsPerMeter);
    if (xPerMetre > 0 && yPerMetre > 0) {
        std->SetValue("XResolution", xPerMetre / 100.0);
        std->SetValue("YResolution", yPerMetre / 100.0);
        std->SetValue("ResolutionUnit", 3);
    } else {
        std->SetValue("XResolution", 72.0);
        std->SetValue("YResolution", 72.0);
        std->SetValue("ResolutionUnit", 2);
    }
    std->SetValue("Width", uint32_t(file.m_width));
    std->SetValue("Height", uint32_t(std::min<int64_t>(file.AbsHeight(), UINT32_MAX)));
    metadata.GetSectionRW("/TMP/FileHints")->SetValue("FileFormat", QStringLiteral("BMP"));
    if (file.m_bitsPerPixel <= 8)
        NoteIndexedSource(metadata, int(file.m_palette.size() / 4));
}

} // namespace
} // namespace FileFormatBMPFile

bool FileFormatBMP::LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata)
{
    return runQuietly(m_error, false, [&] {
        if (!Probe(device) || !metadata)
            return false;
        BmpFileStruct file(device);
        file.ReadStructure();
        FileFormatBMPFile::writeMetaData(file, *metadata);
        return true;
    });
}

bool FileFormatBMP::LoadPlane(QIODevice* device, PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                              MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress)
{
    m_warnings.clear();
    m_notes.clear();
    return RunGuarded("FileFormatBMP", "LoadPlane", [&] {
        if (!Probe(device))
            return false;
        BmpFileStruct file(device);
        file.ReadStructure();
        file.ReadProfile(profile);
        const bool missing = ResolveVirtualProfile(profile, file.m_colorModel);
        if (metadata) {
            FileFormatBMPFile::writeMetaData(file, *metadata);
            if (missing)
                metadata->GetSectionRW("/TMP/FileHints")->SetValue("MissingProfile", true);
        }
        if (preview) {
            PixelPlane small;
            file.ReadPlaneWithPreview(plane, small, 512, progress);
            small.setProfile(profile);
            DataStorage::thumbnail(*preview, small, 256);
        } else {
            file.ReadPlane(plane, 1, progress);
        }
        CompactPlane(plane);
        m_warnings = file.m_damage;
        m_notes = file.m_notes;
        return true;
    });
}

bool FileFormatBMP::GetImageInfo(QIODevice* device, ImageInfo& info)
{
    return runQuietly(m_error, false, [&] {
        if (!Probe(device))
            return false;
        BmpFileStruct file(device);
        file.ReadStructure();
        info.width = file.m_width;
        info.height = int(std::min<int64_t>(file.AbsHeight(), INT32_MAX));
        info.colorModel = file.m_colorModel;
        switch (file.m_bitsPerPixel) {
        case 1: case 4: case 8:
            info.bitsPerSample = file.m_bitsPerPixel;
            info.channels = 1;
            break;
        case 16:
            info.bitsPerSample = 4;
            info.channels = 4;
            break;
        case 24:
            info.bitsPerSample = 8;
            info.channels = 3;
            break;
        case 32:
            info.bitsPerSample = 8;
            info.channels = 4;
            break;
        default:
            break;
        }
        return true;
    });
}

QList<ISize> FileFormatBMP::GetThumbnailSizes(QIODevice* device)
{
    return runQuietly(m_error, QList<ISize>(), [&] {
        if (!Probe(device))
            return QList<ISize>();
        BmpFileStruct file(device);
        file.ReadStructure();
        return QList<ISize>{ISize(file.m_width, int(std::min<int64_t>(file.AbsHeight(), INT32_MAX)))};
    });
}

bool FileFormatBMP::LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                                  DataStorage::ProgressData* progress)
{
    return runQuietly(m_error, false, [&] {
        if (!Probe(device))
            return false;
        BmpFileStruct file(device);
        file.ReadStructure();
        PixelPlane plane;
        file.ReadPlane(plane, BmpFileStruct::ReductionFactor(file.Width(), file.AbsHeight(), largestSide), progress);
        CMM::cProfile::ptr_t profile;
        file.ReadProfile(profile);
        ResolveVirtualProfile(profile, planeColorModel(plane));
        plane.setProfile(profile);
        return DataStorage::thumbnail(image, plane, largestSide);
    });
}

FileSaveOptionsPtr FileFormatBMP::CreateSaveOptions(int model, int depth, const ISize&, unsigned capabilities,
                                                    unsigned lost, const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsBMP(this, model, depth, capabilities, lost, section, false));
}

FileSaveOptionsPtr FileFormatBMP::CreateSaveOptionsWithPanel(int model, int depth, const ISize&,
                                                             unsigned capabilities, unsigned lost,
                                                             const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsBMP(this, model, depth, capabilities, lost, section, true));
}

namespace {

// The pixels-per-metre fields: the document's resolution in "/STD" (per
// inch with unit 2, per centimetre with 3), or the screen setting where the
// document brings none, one of no unit or one that gives no pixel per metre.
// Each is the nearest whole number per metre (300 per inch is 11,811; 72
// and 96 are the customary 2,835 and 3,780), so that a value read from a
// file (3780 per metre is 37.8, which times 100 is 3779.999...) is written
// as it was; the fields are signed, so at most 2^31 - 1, as PNG's.
void describeResolution(BmpFileStruct& file, const MetaData::ptr& metadata)
{
    file.m_xPixelsPerMeter = FileFormatPNG::PixelsPerMetre(screenResolutionSetting());
    file.m_yPixelsPerMeter = file.m_xPixelsPerMeter;
    // The format has no field for an aspect ratio without a size: a
    // resolution of no unit keeps the setting.
    const std::optional<StoredResolution> r = storedResolution(metadata);
    if (!r || !r->sized())
        return;
    const auto perMetre = [unit = r->unit](double v) {
        return unit == 2 ? FileFormatPNG::PixelsPerMetre(v) : FileFormatPNG::RoundPerMetre(v * 100.0);
    };
    const uint32_t x = perMetre(r->x);
    const uint32_t y = perMetre(r->y);
    if (x == 0 || y == 0)
        return;
    file.m_xPixelsPerMeter = x;
    file.m_yPixelsPerMeter = y;
}

// The header fields of a file of the plane's size and bit count. The alpha
// of 32-bit pixels is named by the bit fields of the 124-byte header;
// 8-bit gray files carry a table of 256 grays.
void describeFile(BmpFileStruct& file, int64_t width, int64_t height, uint32_t bits, bool compress, bool topDown,
                  bool table)
{
    const bool bitFields = bits == 32;
    file.m_headerSize = bitFields ? 124 : 40;
    file.m_width = int32_t(width);
    file.m_height = topDown ? int32_t(-height) : int32_t(height);
    file.m_planes = 1;
    file.m_bitsPerPixel = uint16_t(bits);
    file.m_compression = compress ? 1 : bitFields ? 3 : 0;
    if (bitFields) {
        file.m_redMask = 0x00FF0000;
        file.m_greenMask = 0x0000FF00;
        file.m_blueMask = 0x000000FF;
        file.m_alphaMask = 0xFF000000;
        file.m_colorSpaceType = BmpFileStruct::kColorSpaceSRGB;
        file.m_intent = BmpFileStruct::kIntentImages;
    }
    file.m_dataOffset = 14 + file.m_headerSize + (table ? 1024 : 0);
}

void writeGrayTable(BmpFileStruct& file)
{
    for (int i = 0; i < 256; ++i) {
        const uint8_t entry[4] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        file.WriteBytes(entry, 4);
    }
}

// The bytes of a row of uncompressed pixels: 32-bit pixels fill whole words,
// the others are padded to one.
int64_t rowBytesOf(int64_t width, uint32_t bits)
{
    return bits == 32 ? 4 * width : ((bits / 8) * width + 3) & ~int64_t(3);
}

QString tooLargeRefusal(int64_t width, int64_t height, uint32_t bits, uint64_t bytes)
{
    return QCoreApplication::translate("FileFormat", "BMP stores files of at most %1 (its size fields are 32-bit); "
                                                     "this one of %2 x %3 pixels at %4 bits would take %5")
        .arg(countOf(uint64_t(UINT32_MAX), "byte", "bytes"))
        .arg(width)
        .arg(height)
        .arg(bits)
        .arg(countOf(bytes, "byte", "bytes"));
}

// The plane's rows in the file's order and layout; the bytes written.
int64_t writeRows(BmpFileStruct& file, const PixelPlane& plane, uint32_t bits, bool gray, bool topDown,
                  bool compress, DataStorage::ProgressData* progress)
{
    const int64_t width = plane.size().width();
    const int64_t height = plane.size().height();
    const int64_t rowBytes = rowBytesOf(width, bits);
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    namespace ET = DataStorage::ElementType;
    const PixelFormat colourFormat = bits == 32 ? PixelFormat({Id::Blue, Id::Green, Id::Red, Id::Alpha}, ET::UInt8)
                                                : PixelFormat({Id::Blue, Id::Green, Id::Red}, ET::UInt8);
    const PixelFormat grayFormat({Id::Gray, Id::Alpha}, ET::UInt8);
    const int pixelBytes = int(bits / 8);

    int64_t written = 0;
    RowStripReader strips(plane, gray ? grayFormat : colourFormat, int(width));
    for (int64_t i = 0; i < height; ++i) {
        const int y = int(topDown ? i : height - 1 - i);
        const uint8_t* source = strips.Row(y);
        if (gray) {
            for (int64_t x = 0; x < width; ++x) {
                uint8_t* out = row.data() + x * pixelBytes;
                for (int c = 0; c < pixelBytes; ++c)
                    out[c] = c == 3 ? source[size_t(2 * x + 1)] : source[size_t(2 * x)];
            }
        } else {
            // The row's padding bytes stay as they are (zeros).
            std::memcpy(row.data(), source, size_t(width) * size_t(colourFormat.pixelSize()));
        }
        // Run-length rows hold the pixels only; padding would read as
        // pixels spilling into the next row.
        written += file.EncodeBytes(row.data(), int32_t(compress ? width : rowBytes));
        StepProgress(progress);
    }
    return written;
}

// The bits a pixel the file gets: 32 bits carry alpha; without alpha kept
// (the used word as it stands now: a caller may set it after the set chose
// its bit count) the file has its model's 24 or 8 bits.
uint32_t writtenBits(const FileSaveOptionsBMP& job, bool gray)
{
    const uint32_t bits = job.m_bitsPerPixel;
    if (bits == 32 && !(job.m_capabilities & job.m_usedFeatures & Alpha))
        return gray ? 8 : 24;
    return bits;
}

} // namespace

void FileFormatBMP::ConvertForSave(const FileSaveOptionsPtr& options)
{
    FileFormatBase::ConvertForSave(options);
    auto* job = dynamic_cast<FileSaveOptionsBMP*>(options.get());
    if (job && job->m_bitsPerPixel == 8 &&
        job->m_plane.presentChannels(DataStorage::kColorChannels).bits() != kGrayChannels) {
        job->m_bitsPerPixel = 24;
        job->m_grayPalette = false;
    }
    // An 8-bit grey picture goes out indexed through the table of every
    // grey: a palette read as grey (all its colours greys) is kept in its
    // colours, so the save does not say it is lost. A bitmap still becomes
    // 8 bits a pixel.
    const bool gray = job && job->m_plane.presentChannels(DataStorage::kColorChannels).bits() == kGrayChannels;
    if (gray && writtenBits(*job, true) == 8 && IndexedSourceColours(job->m_metadata) > 0)
        m_warnings.removeAll(IndexedSaveWarning(job->m_metadata, Extension()));
}

bool FileFormatBMP::Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress)
{
    auto* job = dynamic_cast<FileSaveOptionsBMP*>(options.get());
    if (!job) {
        m_error = formatText("Unknown exception");
        return false;
    }
    const PixelPlane& plane = job->m_plane;
    const uint32_t colours = plane.presentChannels(DataStorage::kColorChannels).bits();
    const bool gray = colours == kGrayChannels;
    if (!gray && colours != DataStorage::kRgbChannels.bits()) {
        qCritical("FileFormatBMP::Save() : Unsupported color space\n");
        m_error = formatText("Unsupported color space!");
        return false;
    }
    const uint32_t bits = writtenBits(*job, gray);
    if (!(bits == 24 || bits == 32 || (bits == 8 && gray))) {
        m_error = formatText("Unsupported bit depth!");
        return false;
    }
    return RunGuarded("FileFormatBMP", "Save", [&] {
        QIODevice* device = job->m_device;
        if (!device)
            throwFormatError("Write error!");
        const int64_t width = plane.size().width();
        const int64_t height = plane.size().height();
        if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
            throwFormatError("Unsupported color space!");
        // Run-length rows exist only for 8-bit files, stored bottom-up.
        const bool compress = job->m_compress && bits == 8;
        const bool topDown = job->m_flipped && !compress;
        if (job->m_compress && !compress)
            m_warnings << QStringLiteral("BMP/Compress=true is taken as false: BMP's run-length rows hold 8-bit grey "
                                         "pictures without alpha, and this one %1")
                              .arg(QLatin1String(bits == 32 ? "keeps its alpha" : "is stored in colour"));
        if (job->m_flipped && !topDown)
            m_warnings << QStringLiteral("BMP/Flipped=true is taken as false: BMP's run-length rows go from the "
                                         "bottom row up");
        if (const QString line = aspectRatioNotKept(job->m_metadata, QStringLiteral("BMP")); !line.isEmpty())
            m_warnings << line;
        const bool table = gray && bits == 8;

        BmpFileStruct file(device);
        const int64_t start = device->pos();
        describeFile(file, width, height, bits, compress, topDown, table);
        // The file's size and the pixels' are 32-bit fields: a larger file is
        // refused before a byte is written, where the fields would wrap.
        if (!compress) {
            const uint64_t bytes = uint64_t(file.m_dataOffset) + uint64_t(rowBytesOf(width, bits)) * uint64_t(height);
            if (bytes > UINT32_MAX)
                throw FileFormatError(tooLargeRefusal(width, height, bits, bytes));
            // Known ahead, and in the first header too.
            file.m_fileSize = uint32_t(bytes);
            file.m_imageSize = bits == 32 ? uint32_t(bytes - file.m_dataOffset) : 0;
        }
        // The header of sRGB's colour space carries the picture's rendering
        // intent, in its own numbers.
        if (file.m_colorSpaceType == BmpFileStruct::kColorSpaceSRGB)
            if (const CMM::cProfile::ptr_t profile = CMM::profileOf(plane.profile()))
                file.m_intent = BmpFileStruct::HeaderIntentOf(profile->renderingIntent);
        describeResolution(file, job->m_metadata);
        // The pixels-per-metre fields are signed: as PNG's, they end at
        // 2^31 - 1, which a resolution past it is written as, one below a
        // pixel per metre as 1, and told.
        if (const std::optional<StoredResolution> r = storedResolution(job->m_metadata))
            if (const QStringList lines =
                    perMetreOutOfRange(*r, QStringLiteral("a BMP"), FileFormatPNG::kLargestPerMetre);
                !lines.isEmpty())
                m_warnings << lines;
        if (compress)
            file.SetCodec(std::make_shared<Codecs::RLE8>(&file));
        file.WriteHeader();
        if (table)
            writeGrayTable(file);

        DataStorage::ProgressStage stage(progress);
        if (progress)
            progress->setTotal(int(height));
        const int64_t written = writeRows(file, plane, bits, gray, topDown, compress, progress);

        if (uint64_t(written) + file.m_dataOffset > UINT32_MAX)
            throw FileFormatError(tooLargeRefusal(width, height, bits, uint64_t(written) + file.m_dataOffset));
        file.m_fileSize = uint32_t(written + file.m_dataOffset);
        // Only uncompressed pixels without bit fields may leave the size 0.
        file.m_imageSize = compress || bits == 32 ? uint32_t(written) : 0;
        const int64_t end = device->pos();
        if (!file.Seek(start))
            throwFormatError("Write error!");
        file.WriteHeader();
        if (!file.Seek(end))
            throwFormatError("Write error!");
        return true;
    });
}

} // namespace Pelor::Document::FileFormat
