// The TIFF file structure: page choice, the image description with its
// layout checks, the codec of the page, metadata and thumbnails.

#include "fileformat/tiff/TiffFileStruct.h"

#include "fileformat/codecs/TiffCCITTCodec.h"
#include "fileformat/codecs/TiffCodec.h"
#include "fileformat/codecs/TiffJpegCodec.h"
#include "fileformat/codecs/TiffLZWCodec.h"
#include "fileformat/codecs/TiffPackBitsCodec.h"
#include "fileformat/codecs/TiffSGILogCodec.h"
#include "fileformat/codecs/TiffThunderScanCodec.h"
#include "fileformat/codecs/TiffYCbCrCodec.h"
#include "fileformat/codecs/TiffZipCodec.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/jpeg/JpegFileStruct.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/metadata/TiffImageList.h"
#include "fileformat/png/PngSoftware.h"
#include "fileformat/psd/PsdFileStruct.h"

#include <QBuffer>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

namespace Pelor::Document::FileFormat {

namespace TiffFileStructDetail {

// The values of an entry the readers take (present(): of a whole-number
// type, every value in its tag's range), read by its stored type.
std::vector<uint32_t> allValues(const ContainerNode& directory, const char* name)
{
    std::vector<uint32_t> values;
    for (const int64_t v : TagsFileStruct::IntegerValues(*directory.Data(name)))
        values.push_back(uint32_t(std::clamp<int64_t>(v, 0, UINT32_MAX)));
    return values;
}

uint32_t firstValue(const ContainerNode& directory, const char* name)
{
    const std::vector<int64_t> values = TagsFileStruct::IntegerValues(*directory.Data(name));
    return values.empty() ? 0 : uint32_t(std::clamp<int64_t>(values.front(), 0, UINT32_MAX));
}

// The name of a compression code the readers refuse (empty: taken).
QString refusedCompression(uint32_t code)
{
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 32771:
    case 32773:
    case 32809:
    case 32946:
    case 34676:
    case 34677:
        return QString();
    case 32766: return QStringLiteral("NeXT");
    case 32895: return QStringLiteral("IT8 CT w/padding");
    case 32896: return QStringLiteral("IT8 Linework RLE");
    case 32897: return QStringLiteral("IT8 Monochrome picture");
    case 32898: return QStringLiteral("IT8 Binary line art");
    case 32908: return QStringLiteral("PixarFilm");
    case 32909: return QStringLiteral("PixarLog");
    case 32947: return QStringLiteral("Kodak DCS");
    case 34661: return QStringLiteral("ISO JBIG");
    case 34712: return QStringLiteral("JP2000");
    case 34887: return QStringLiteral("LERC");
    case 34925: return QStringLiteral("LZMA");
    case 50000: return QStringLiteral("ZSTD");
    case 50001: return QStringLiteral("WebP");
    default: return QString::number(code);
    }
}

// A palette's ColorMap must give every index its colour: 3 x 2^bits SHORT
// values (the readers index by the low 16 bits of deeper samples, so 3 x
// 65536 there). Any other map is refused with what it holds.
void checkColorMap(const DataNode& node, uint32_t bitsPerSample)
{
    const int type = node.Attribute("Type").toInt();
    if (type != 3)
        throw FileFormatError(formatText("Invalid color map: its values are of type %1, a ColorMap holds SHORT values")
                                  .arg(TagsFileStruct::TypeName(type)));
    const uint32_t indexBits = std::min<uint32_t>(bitsPerSample, 16);
    const uint64_t needed = uint64_t(3) << indexBits;
    const uint64_t count = node.m_values.size();
    if (count != needed)
        throw FileFormatError(formatText("Invalid color map: %1 where %2-bit indexes need %3 (3 x %4)")
                                  .arg(countOf(count, "value", "values"))
                                  .arg(bitsPerSample)
                                  .arg(needed)
                                  .arg(uint64_t(1) << indexBits));
}

// The tags whose values describe the picture's data (the readers take
// them), in ascending order.
constexpr uint32_t kPictureTags[] = {254, 256, 257, 258, 259, 262, 266, 273, 274, 277, 278, 279, 284, 292, 317,
                                     320, 322, 323, 324, 325, 332, 338, 339, 347, 513, 514, 519, 520, 521, 529,
                                     530, 532, 32998};
// The last of them that directories list among the picture's entries
// (TileDepth comes long after: without it a tile is one slice deep).
constexpr uint32_t kLastPictureTag = 532;

bool describesPicture(uint32_t tag)
{
    return std::binary_search(std::begin(kPictureTags), std::end(kPictureTags), tag);
}

// YCbCrCoefficients and ReferenceBlackWhite hold ratios; every other tag
// the readers take holds whole numbers (JPEGTables and the interchange
// format's bytes aside).
bool holdsRatios(uint32_t tag) { return tag == 529 || tag == 532; }

bool wholeNumberTag(uint32_t tag) { return tag != 347 && tag != 513 && !holdsRatios(tag); }

// Whether an entry's field type is one its tag's values can be read from,
// as libtiff's TIFFReadDirEntry* read them: whole numbers from BYTE, SHORT,
// LONG, LONG8 and their signed kinds (not from IFD or IFD8); ratios from
// any number. A node the reader made itself (the interchange format's
// bytes, a directory built in memory) has no tag or type of the file's.
bool typeFits(const DataNode& node)
{
    const QVariant stored = node.Attribute("Type");
    if (!stored.isValid() || !node.Attribute("Id").isValid())
        return true;
    const uint32_t tag = node.Attribute("Id").toUInt();
    if (!describesPicture(tag))
        return true;
    const int type = stored.toInt();
    const bool whole = type == 1 || type == 3 || type == 4 || type == 6 || type == 8 || type == 9 || type == 16 ||
                       type == 17;
    if (holdsRatios(tag))
        return whole || type == 5 || type == 10 || type == 11 || type == 12;
    if (wholeNumberTag(tag))
        return whole;
    return true;
}

// The largest value of a tag of whole numbers, as libtiff holds the field:
// 16 bits for the sample layout and the coding, 32 bits for sizes, offsets
// and counts.
int64_t largestValue(uint32_t tag)
{
    switch (tag) {
    case 258:
    case 259:
    case 262:
    case 266:
    case 274:
    case 277:
    case 284:
    case 317:
    case 332:
    case 338:
    case 339:
    case 530:
        return 0xFFFF;
    default:
        return 0xFFFFFFFF;
    }
}

// Whether every value of a whole-number entry of the picture lies in its
// tag's range: a negative value, or one past the field's bits, is none of
// its values (libtiff: "Incorrect value for ..."). The first such value
// when one does not.
bool valuesFit(const DataNode& node, int64_t* outside = nullptr)
{
    if (!node.Attribute("Type").isValid() || !node.Attribute("Id").isValid())
        return true;
    const uint32_t tag = node.Attribute("Id").toUInt();
    // A ColorMap has its own check (checkColorMap).
    if (!describesPicture(tag) || !wholeNumberTag(tag) || tag == 320)
        return true;
    const int64_t largest = largestValue(tag);
    for (const int64_t v : TagsFileStruct::IntegerValues(node))
        if (v < 0 || v > largest) {
            if (outside)
                *outside = v;
            return false;
        }
    return true;
}

// The tags whose entry libtiff must read to take the directory (it refuses
// the directory when it cannot): the size, the layout of the samples, the
// compression and where the data lie.
bool neededAsStored(uint32_t tag)
{
    switch (tag) {
    case 256:
    case 257:
    case 258:
    case 259:
    case 273:
    case 277:
    case 278:
    case 279:
    case 284:
    case 322:
    case 323:
    case 324:
    case 325:
    case 338:
    case 339:
    case 32998:
        return true;
    default:
        return false;
    }
}

// How many values libtiff's table of fields gives a field the readers take,
// and what TIFFReadDirectory does with an entry of another count: it
// refuses the directory ("Incorrect count for ImageWidth") where it must
// read the field to take the page, and warns and ignores the entry
// elsewhere ("Incorrect count for \"Orientation\"; tag ignored").
enum class CountKind {
    One,         // one value
    PerSample,   // one value, or one a sample (at least SamplesPerPixel)
    AtMostPerSample, // one an extra sample: no more than SamplesPerPixel
    Fixed,       // exactly `count` values
};

struct FieldCount {
    uint32_t tag;
    const char* name;
    CountKind kind;
    uint32_t count;
    // Another count is refused: libtiff refuses the directory, or (the
    // old-style JPEG stream's header) ignores the entry and then cannot
    // decode the page.
    bool refused;
};

// In ascending order of tags.
constexpr FieldCount kFieldCounts[] = {
    {254, "NewSubfileType", CountKind::One, 1, false},
    {256, "ImageWidth", CountKind::One, 1, true},
    {257, "ImageLength", CountKind::One, 1, true},
    {258, "BitsPerSample", CountKind::PerSample, 1, true},
    {259, "Compression", CountKind::PerSample, 1, true},
    {262, "PhotometricInterpretation", CountKind::One, 1, false},
    {266, "FillOrder", CountKind::One, 1, false},
    {274, "Orientation", CountKind::One, 1, false},
    {277, "SamplesPerPixel", CountKind::One, 1, true},
    {278, "RowsPerStrip", CountKind::One, 1, true},
    {282, "XResolution", CountKind::One, 1, false},
    {283, "YResolution", CountKind::One, 1, false},
    {284, "PlanarConfiguration", CountKind::One, 1, true},
    {292, "T4Options", CountKind::One, 1, false},
    {296, "ResolutionUnit", CountKind::One, 1, false},
    {317, "Predictor", CountKind::One, 1, false},
    {322, "TileWidth", CountKind::One, 1, true},
    {323, "TileLength", CountKind::One, 1, true},
    {332, "InkSet", CountKind::One, 1, false},
    {338, "ExtraSamples", CountKind::AtMostPerSample, 1, true},
    {339, "SampleFormat", CountKind::PerSample, 1, true},
    {513, "JPEGInterchangeFormat", CountKind::One, 1, true},
    {514, "JPEGInterchangeFormatLength", CountKind::One, 1, true},
    {529, "YCbCrCoefficients", CountKind::Fixed, 3, false},
    {530, "YCbCrSubSampling", CountKind::Fixed, 2, false},
    {532, "ReferenceBlackWhite", CountKind::Fixed, 6, false},
    {32998, "TileDepth", CountKind::One, 1, true},
};

const FieldCount* fieldCountOfTag(uint32_t tag)
{
    for (const FieldCount& f : kFieldCounts)
        if (f.tag == tag)
            return &f;
    return nullptr;
}

// The count rule of an entry: by its tag, or by its name for a node the
// reader made itself; null for a field without one.
const FieldCount* fieldCount(const DataNode& node)
{
    const QVariant id = node.Attribute("Id");
    if (id.isValid())
        return fieldCountOfTag(id.toUInt());
    for (const FieldCount& f : kFieldCounts)
        if (node.m_name == f.name)
            return &f;
    return nullptr;
}

// The strip and tile tables: libtiff reads their first values, one a strip
// or tile, whatever their count (TIFFFetchStripThing).
bool unitTable(uint32_t tag)
{
    return tag == 273 || tag == 279 || tag == 324 || tag == 325;
}

// The entries of a directory the tag reader left unread, as nodes of their
// claim (tag, name, type and count, no value) with "Unread", the refusal
// their values met (empty where they were not read for their count).
std::vector<DataNode::ptr> unreadEntries(const ContainerNode& directory)
{
    std::vector<DataNode::ptr> nodes;
    for (const QVariant& item : directory.Attribute("UnreadEntries").toList()) {
        const QVariantMap record = item.toMap();
        auto node = std::make_shared<DataNode>(record.value(QStringLiteral("Name")).toString().toLatin1());
        for (auto it = record.begin(); it != record.end(); ++it)
            if (it.key() != QLatin1String("Name"))
                node->SetAttribute(it.key().toLatin1(), it.value());
        nodes.push_back(node);
    }
    return nodes;
}

// The count of an entry as stored (0 for an entry of no value; a node the
// reader made itself counts its values).
uint64_t entryCount(const DataNode& node)
{
    if (node.Attribute("NoValues").toBool())
        return 0;
    const QVariant length = node.Attribute("Length");
    if (length.isValid() && node.Attribute("Type").isValid())
        return length.toULongLong();
    const std::vector<double> numbers = TagsFileStruct::NumberValues(node);
    return numbers.empty() ? uint64_t(node.m_values.size()) : uint64_t(numbers.size());
}

// Whether an entry's count is one its field takes (per-sample counts are
// checked against the page's SamplesPerPixel by checkEntryCounts).
bool countFits(const DataNode& node)
{
    const FieldCount* rule = fieldCount(node);
    if (!rule)
        return true;
    const uint64_t count = entryCount(node);
    return rule->kind == CountKind::One || rule->kind == CountKind::Fixed ? count == rule->count : count >= 1;
}

// "1 value", "2 values".
QString valueCountText(uint64_t count)
{
    return countOf(count, "value", "values");
}

// An entry of the tag that is there, of a type its values can be read from,
// with values in its range and of a count its field takes (another entry is
// ignored: checkEntryTypes and checkEntryCounts tell it).
bool present(const ContainerNode& directory, const char* name)
{
    const DataNode::ptr node = directory.Data(name);
    return !node->IsEmpty() && typeFits(*node) && valuesFit(*node) && countFits(*node);
}

// Values as the causes list them: "3, 1".
QString valuesText(const std::vector<uint32_t>& values)
{
    QStringList parts;
    for (uint32_t v : values)
        parts.append(QString::number(v));
    return parts.isEmpty() ? formatText("no value") : parts.join(QStringLiteral(", "));
}


// The floating-point predictor works on the bytes of 16, 24, 32 or 64-bit
// floating-point samples; on any other samples it cannot be undone (libtiff:
// "Floating point Predictor not supported with 1-bit samples").
void checkFloatPredictor(uint32_t sampleFormat, uint32_t bitsPerSample)
{
    if (sampleFormat != 3)
        damaged(formatText("the floating-point predictor (Predictor 3) is not defined for SampleFormat %1: it "
                           "takes floating-point samples (SampleFormat 3)")
                    .arg(sampleFormat));
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32 && bitsPerSample != 64)
        damaged(formatText("the floating-point predictor (Predictor 3) is not defined for %1-bit samples: it takes "
                           "16, 24, 32 or 64-bit samples")
                    .arg(bitsPerSample));
}

// Horizontal differencing works on whole 8, 16, 32 or 64-bit samples, as
// libtiff undoes it ("Horizontal differencing Predictor not supported with
// 4-bit samples").
void checkDifferencingPredictor(uint32_t bitsPerSample)
{
    if (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 32 && bitsPerSample != 64)
        damaged(formatText("horizontal differencing (Predictor 2) is not defined for %1-bit samples: it takes 8, 16, "
                           "32 or 64-bit samples")
                    .arg(bitsPerSample));
}

// Complex samples (SampleFormat 5 and 6) are pairs of numbers a sample:
// no colour the readers make.
[[noreturn]] void refuseComplexSamples(uint32_t sampleFormat)
{
    throwFormatError("Unsupported bit depth!",
                     formatText("SampleFormat %1: complex %2 samples are not read")
                         .arg(sampleFormat)
                         .arg(sampleFormat == 5 ? formatText("integer") : formatText("floating-point")));
}

// The readers take one depth and one sample format for all samples of a
// pixel (libtiff: "Cannot handle different values per sample").
void checkOneValueForAllSamples(const DataNode& node, uint32_t samplesPerPixel)
{
    const std::vector<int64_t> read = TagsFileStruct::IntegerValues(node);
    const size_t n = std::min<size_t>(read.size(), samplesPerPixel);
    std::vector<uint32_t> values;
    for (size_t i = 0; i < n; ++i)
        values.push_back(uint32_t(read[i]));
    if (std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) != values.end())
        damaged(formatText("%1 %2: the samples of a pixel differ, and one value for all of them is read")
                    .arg(QString::fromLatin1(node.m_name), valuesText(values)));
}

// The largest strip row or tile the readers decode: never more than 1 GiB,
// and no more than a generous expansion of the bytes the file holds (no
// compression of TIFF packs more than about 1000:1 in practice).
uint64_t unitByteLimit(int64_t fileSize)
{
    const uint64_t size = uint64_t(std::max<int64_t>(fileSize, 0));
    return std::min<uint64_t>(uint64_t(1) << 30, (uint64_t(16) << 20) + size * 1024);
}

} // namespace TiffFileStructDetail

using namespace TiffFileStructDetail;

bool compressionTakesPredictor(uint32_t compression)
{
    return compression == 5 || compression == 8 || compression == 32946;
}

bool tiffYCbCrDecoded(uint32_t compression)
{
    return compression == 1 || compression == 5 || compression == 8 || compression == 32946 || compression == 32773;
}

int tiffColorModel(uint32_t photometric, uint32_t compression, uint32_t samplesPerPixel)
{
    switch (photometric) {
    case 0:
    case 1:
    case 4:
        return 1;
    case 2:
    case 3:
    case 32845:
        return 2;
    case 5:
        return 3;
    case 6:
        return tiffYCbCrDecoded(compression) || compression == 6 || compression == 7 ? 2 : 0;
    case 8:
        return 4;
    case 32844:
        return samplesPerPixel == 1 ? 1 : 2;
    default:
        return 0;
    }
}

TiffFileStruct::TiffFileStruct(QIODevice* device) : TagsFileStruct(device, kLittleEndian)
{
    if (!device)
        throwFormatError("Can not create TiffFileStruct!");
}

TiffFileStruct::TiffFileStruct(QIODevice* device, uint16_t byteOrder) : TagsFileStruct(device, byteOrder)
{
    if (!device)
        throwFormatError("Can not create TiffFileStruct!");
}

TiffFileStruct::~TiffFileStruct() = default;

uint64_t TiffFileStruct::RowBytes(uint32_t width) const
{
    const uint64_t samples = uint64_t(width) * (planarConfiguration == 1 ? uint64_t(samplesPerPixel) : 1u);
    return (samples * uint64_t(bitsPerSample) + 7) / 8;
}

bool TiffFileStruct::ReadTags(const ContainerNode::ptr& root)
{
    if (!TagsFileStruct::ReadTags(root))
        damaged(formatText("the file's %1 do not hold a TIFF header with the offset of its first directory")
                    .arg(countOf(Size(), "byte", "bytes")));
    const ContainerNode::ptr tmp = root->ContainerByPath("TMP");
    // The page is the first directory that is neither a reduced-resolution
    // image nor a transparency mask (bits 0 and 2 of NewSubfileType; a
    // directory without the tag has TIFF's default 0, a full image, as every
    // reader takes it), else the first such sub-directory of a directory
    // that is. A directory of the old SubfileType alone (255) is reduced
    // when it says 2, as the image list takes it: its full image is read,
    // not the reduced one ahead of it.
    const auto fullImage = [](const ContainerNode& directory) {
        if (present(directory, "NewSubfileType"))
            return (firstValue(directory, "NewSubfileType") & 0x5) == 0;
        return !present(directory, "SubfileType") || firstValue(directory, "SubfileType") != 2;
    };
    ContainerNode::ptr page;
    for (const ContainerNode::ptr& directory : tmp->m_containers) {
        if (!directory || !directory->m_name.startsWith("IFD"))
            continue;
        if (fullImage(*directory)) {
            if (!page)
                page = directory;
            continue;
        }
        for (const ContainerNode::ptr& sub : directory->m_containers) {
            if (!page && sub && sub->m_name.startsWith("SubIFD") && fullImage(*sub))
                page = sub;
        }
    }
    if (!page)
        page = root->ContainerByPath("TMP/IFD0");
    pageName = page ? page->m_name : QByteArray();
    // Every other picture of the chain and its SubIFDs, by kind: a mask
    // (NewSubfileType bit 2), a reduced-resolution copy (bit 0, or the old
    // SubfileType 2; a thumbnail IFD0 beside a full SubIFD is one), else a
    // full page.
    picturesLeftOut = {};
    const auto tally = [&](const ContainerNode::ptr& directory) {
        if (!directory || directory == page)
            return;
        if (present(*directory, "NewSubfileType") && (firstValue(*directory, "NewSubfileType") & 0x4))
            ++picturesLeftOut.masks;
        else if (!fullImage(*directory))
            ++picturesLeftOut.reduced;
        else
            ++picturesLeftOut.pages;
    };
    for (const ContainerNode::ptr& directory : tmp->m_containers) {
        if (!directory || !directory->m_name.startsWith("IFD"))
            continue;
        tally(directory);
        for (const ContainerNode::ptr& sub : directory->m_containers)
            if (sub && sub->m_name.startsWith("SubIFD"))
                tally(sub);
    }
    // A page of no Orientation entry turns by its XMP tiff:Orientation, as
    // ImageMagick's -auto-orient turns it; the entry wins where there is one.
    if (!ParseImageIFD(page, page && present(*page, "Orientation") ? 1 : uint16_t(TreeXmpOrientation(root)))) {
        int64_t at = 4;
        const uint32_t first = ReadU32At(at);
        if (first == 0)
            damaged(formatText("the header gives no first directory (its offset is 0)"));
        if (first < 8)
            damaged(formatText("the first directory's offset, %1, points into the 8-byte header").arg(first));
        damaged(formatText("the first directory, at byte %1, cannot be read: the file has %2")
                    .arg(countText(first), countOf(Size(), "byte", "bytes")));
    }
    chunkIndex = 0;
    return true;
}

TagsFileStruct::EntryReading TiffFileStruct::EntryReadingOf(uint32_t tag, uint64_t count) const
{
    // As libtiff's TIFFReadDirectory reads an entry: the strip and tile
    // tables for their first values; an entry of a count its field does not
    // take is not read at all (its count refuses the directory or the entry
    // is ignored, however far its values would reach); one whose values
    // cannot be read refuses the directory where the page needs it, and is
    // ignored elsewhere ("IO error during reading of ...; tag ignored").
    if (unitTable(tag))
        return EntryReading::Leading;
    const FieldCount* rule = fieldCountOfTag(tag);
    if (rule && count != 0 && (rule->kind == CountKind::One || rule->kind == CountKind::Fixed) && count != rule->count)
        return EntryReading::None;
    return neededAsStored(tag) ? EntryReading::All : EntryReading::AllOrNone;
}

namespace TiffFileStructDetail {

// The data of the first resource `id` of the first directory's
// ImageResources field (34377) that holds any; empty without one.
QByteArray firstDirectoryResource(const ContainerNode& ifd0, uint16_t id)
{
    const DataNode::ptr field = ifd0.Data("ImageResources");
    if (!field || field->IsEmpty())
        return {};
    for (const auto& [block, data] : PsdFileStruct::SplitResources(field->ByteArrayValue(0)))
        if (block == id && !data.isEmpty())
            return data;
    return {};
}

} // namespace TiffFileStructDetail

bool TiffFileStruct::ReadColorProfile(const ContainerNode::ptr& root, int model, CMM::cProfile::ptr_t& profile)
{
    const ContainerNode::ptr ifd0 = root->ContainerByPath("TMP/IFD0");
    if (ifd0->IsEmpty())
        return false;
    // The profile of the directory read is its picture's, as libtiff's
    // readers and exiftool take each directory's: a full page after a
    // thumbnail IFD0 has its own, never the thumbnail's. A page without one
    // has the first directory's, as the first directory's resources serve
    // the file (a DNG-like file's SubIFDs hold none of their own).
    // The directory's own field wins over the profile resource (1039) of
    // its ImageResources, as libtiff's readers take it (they read no
    // resource); an editor that keeps the profile in the resource alone
    // has it read from there, as a PSD's is (ImageMagick and exiftool read
    // it there).
    QByteArray bytes;
    if (parsedDirectory && parsedDirectory != ifd0 && present(*parsedDirectory, "InterColorProfile"))
        bytes = parsedDirectory->Data("InterColorProfile")->ByteArrayValue(0);
    else if (present(*ifd0, "InterColorProfile"))
        bytes = ifd0->Data("InterColorProfile")->ByteArrayValue(0);
    else if (bytes = firstDirectoryResource(*ifd0, 1039); bytes.isEmpty())
        return false;
    profile = ReadEmbeddedProfile(bytes, model, m_damage);
    return bool(profile);
}

bool TiffFileStruct::ParseImageIFD(const ContainerNode::ptr& directory, uint16_t defaultOrientation)
{
    if (!directory || directory->IsEmpty())
        return false;
    parsedDirectory = directory;
    const ContainerNode& d = *directory;
    checkEntriesReadable(d);
    checkEntryCounts(d);
    checkEntryTypes(d);
    resetDescription(defaultOrientation);
    readGeometry(d);
    readSampleLayout(d);
    readUnits(d);
    readCodingTables(d);
    readPhotometric(d);
    // A grey page has one colour sample, and every other sample is an extra
    // one (libtiff: "Defining non-color channels as ExtraSamples"), as on a
    // page without PhotometricInterpretation, libtiff's guess. ExtraSamples
    // name the last samples: where they name fewer than follow the grey (an
    // RGBA page without its PhotometricInterpretation), the sample after the
    // grey is a colour sample of another colour model, no alpha, and the
    // page is drawn opaque, as libtiff draws it.
    const size_t namedExtra = present(d, "ExtraSamples") ? allValues(d, "ExtraSamples").size() : 0;
    if ((photometric == 0 || photometric == 1) && namedExtra + 1 < samplesPerPixel)
        extraSamples.clear();
    // YCbCr without (a usable) YCbCrSubSampling is subsampled 2 x 2, TIFF's
    // default, as libtiff reads it.
    if (photometric == 6 && !yCbCrSubsamplingGiven)
        yCbCrSubsampling = {2, 2};
    // RGB in four samples without ExtraSamples: the fourth is alpha, as the
    // writers of such files mean it (it holds no colour), and associated
    // alpha, as libtiff takes it.
    if (photometric == 2 && samplesPerPixel == 4 && extraSamples.empty())
        extraSamples.push_back(1);
    // Associated alpha (ExtraSamples 1) is premultiplied into the colours;
    // the plane holds them straight.
    alphaPremultiplied = !extraSamples.empty() && extraSamples.front() == 1;
    if (photometric == 3 && present(d, "ColorMap")) {
        checkColorMap(*d.Data("ColorMap"), bitsPerSample);
        checkEightBitColorMap();
    }
    if (predictor == 3 && compressionTakesPredictor(compression))
        checkFloatPredictor(sampleFormat, bitsPerSample);
    if (predictor == 2 && compressionTakesPredictor(compression))
        checkDifferencingPredictor(bitsPerSample);
    if (sampleFormat == 5 || sampleFormat == 6)
        refuseComplexSamples(sampleFormat);
    // The conversion that reads the tags refuses what gives no RGB.
    if (photometric == 6 && (tiffYCbCrDecoded(compression) || compression == 6))
        (void)Codecs::YCbCrToRgb(yCbCrCoefficients, referenceBlackWhite);
    readDisplay(d);
    checkLayout();
    return true;
}

void TiffFileStruct::checkEntryTypes(const ContainerNode& d)
{
    for (const DataNode::ptr& node : d.m_data) {
        // An entry of a count its field does not take is told by its count.
        if (!node || !node->Attribute("Id").isValid() || !countFits(*node))
            continue;
        const uint32_t tag = node->Attribute("Id").toUInt();
        int64_t outside = 0;
        QString fault;
        if (!typeFits(*node))
            fault = wrongTypeText(*node, QString());
        else if (!valuesFit(*node, &outside))
            fault = formatText("%1 (tag %2) holds %3: its values are whole numbers from 0 to %4")
                        .arg(QString::fromLatin1(node->m_name))
                        .arg(tag)
                        .arg(outside)
                        .arg(countText(largestValue(tag)));
        if (fault.isEmpty())
            continue;
        if (neededAsStored(tag))
            damaged(fault);
        NoteDamage(fault + formatText(": the entry is ignored"));
    }
}

// "StripOffsets (tag 273) is of type RATIONAL: its values are whole
// numbers of type SHORT or LONG" and what follows.
QString TiffFileStruct::wrongTypeText(const DataNode& node, const QString& consequence)
{
    const uint32_t tag = node.Attribute("Id").toUInt();
    return formatText("%1 (tag %2) is of type %3: its values are %4%5")
        .arg(QString::fromLatin1(node.m_name))
        .arg(tag)
        .arg(TypeName(node.Attribute("Type").toInt()))
        .arg(holdsRatios(tag) ? formatText("numbers") : formatText("whole numbers of type SHORT or LONG"))
        .arg(consequence);
}

void TiffFileStruct::checkEntriesReadable(const ContainerNode& d)
{
    // A directory that ends at an entry it cannot read (one the page needs,
    // EntryReadingOf) has lost that entry and the ones after it (directories
    // list them in ascending order): where that happens before the last
    // entry that describes the picture, what is left does not describe it
    // (libtiff: "IO error during reading of BitsPerSample").
    const QVariant broken = d.Attribute("BrokenEntry");
    if (broken.isValid() && broken.toUInt() <= kLastPictureTag)
        throw FileFormatError(d.Attribute("BrokenEntryError").toString());
    // An entry whose values could not be read is ignored where the page
    // does not need it, as libtiff ignores it; one not read for its count
    // is told by checkEntryCounts. The first few are told one by one, the
    // rest in one line.
    constexpr int kToldOneByOne = 8;
    int ignored = 0;
    for (const DataNode::ptr& node : unreadEntries(d)) {
        const QString why = node->Attribute("Unread").toString();
        if (why.isEmpty() || !countFits(*node))
            continue;
        // (A tag of no name the reader knows is named by its number.)
        const uint32_t tag = node->Attribute("Id").toUInt();
        const QString place = node->m_name.startsWith("Unknown")
                                  ? QStringLiteral("tag %1").arg(tag)
                                  : QStringLiteral("%1 (tag %2)").arg(QString::fromLatin1(node->m_name)).arg(tag);
        // (TileDepth is needed by a tiled page alone.)
        const bool tiled = present(d, "TileWidth") || present(d, "TileLength") || present(d, "TileOffsets");
        if (neededAsStored(tag) && (tag != 32998 || tiled))
            throw FileFormatError(atPlace(why, place));
        if (++ignored <= kToldOneByOne)
            NoteDamage(formatText("%1: %2: the entry is ignored").arg(place, causeOf(why)));
    }
    if (ignored == kToldOneByOne + 1)
        NoteDamage(formatText("1 other entry whose values cannot be read is ignored"));
    else if (ignored > kToldOneByOne)
        NoteDamage(formatText("%1 other entries whose values cannot be read are ignored")
                       .arg(countText(ignored - kToldOneByOne)));
    // An entry of a count of 0 is read as one value, which the file never
    // gave (libtiff: "Incorrect count").
    // (The fields of a count rule are told by checkEntryCounts.)
    for (const DataNode::ptr& node : d.m_data) {
        if (!node || !node->Attribute("NoValues").toBool() || fieldCount(*node))
            continue;
        const uint32_t tag = node->Attribute("Id").toUInt();
        if (describesPicture(tag))
            damaged(formatText("%1 (tag %2) holds no value: its count is 0").arg(QString::fromLatin1(node->m_name)).arg(tag));
    }
}

void TiffFileStruct::checkEntryCounts(const ContainerNode& d)
{
    // SamplesPerPixel first: the per-sample counts are counted against it.
    const uint32_t samples = present(d, "SamplesPerPixel") ? firstValue(d, "SamplesPerPixel") : 1;
    // The entries read and those not read for their count alike.
    std::vector<DataNode::ptr> entries = d.m_data;
    for (const DataNode::ptr& node : unreadEntries(d))
        entries.push_back(node);
    for (const DataNode::ptr& node : entries) {
        const FieldCount* rule = node ? fieldCount(*node) : nullptr;
        if (!rule)
            continue;
        const uint64_t count = entryCount(*node);
        const QString name = QString::fromLatin1(node->m_name);
        QString fault;
        if (count == 0)
            fault = formatText("%1 (tag %2) holds no value: its count is 0").arg(name).arg(rule->tag);
        else if (!countFits(*node))
            fault = formatText("%1 (tag %2) holds %3 where the field holds %4")
                        .arg(name)
                        .arg(rule->tag)
                        .arg(valueCountText(count), rule->count == 1 ? formatText("one") : QString::number(rule->count));
        else if (rule->kind == CountKind::PerSample && count != 1 && count < samples)
            // (BitsPerSample's words of old, now every such field's.)
            fault = formatText("%1 holds %2 for SamplesPerPixel %3: one for all samples, or one a sample")
                        .arg(name)
                        .arg(valueCountText(count))
                        .arg(countText(samples));
        else if (rule->kind == CountKind::AtMostPerSample && count > samples)
            fault = formatText("%1 (tag %2) holds %3 for SamplesPerPixel %4: at most one a sample")
                        .arg(name)
                        .arg(rule->tag)
                        .arg(valueCountText(count))
                        .arg(countText(samples));
        if (fault.isEmpty())
            continue;
        if (rule->refused)
            damaged(fault);
        NoteDamage(fault + formatText(": the entry is ignored"));
    }
}

void TiffFileStruct::resetDescription(uint16_t defaultOrientation)
{
    isTiled = false;
    orientation = defaultOrientation;
    planarConfiguration = 1;
    bitsPerSample = 1;
    tileDepth = 1;
    imageWidth = imageLength = 0;
    compression = 1;
    samplesPerPixel = 1;
    resolutionUnit = 2;
    resolutionGiven = false;
    inkSet = 1;
    yCbCrSubsampling = {1, 1};
    yCbCrSubsamplingGiven = false;
    photometricGiven = false;
    yCbCrCoefficients = Codecs::YCbCrToRgb::kDefaultCoefficients;
    referenceBlackWhite = Codecs::YCbCrToRgb::kDefaultReference;
    sampleFormat = 1;
    predictor = 1;
    tileWidth = tileLength = 0;
    t4Options = 0;
    fillOrder = 1;
    colorMap.clear();
    colorMapEightBit = false;
    jpegQTables.clear();
    jpegDCTables.clear();
    jpegACTables.clear();
    jpegInterchange.clear();
    extraSamples.clear();
    alphaPremultiplied = false;
    m_offsetsCut.clear();
    m_byteCountsCut.clear();
}

void TiffFileStruct::readGeometry(const ContainerNode& d)
{
    // A value outside 1 to 8 is ignored, the page shown as stored, as
    // libtiff ignores it ("Bad value 9 for \"Orientation\" tag").
    if (present(d, "Orientation")) {
        const uint32_t v = firstValue(d, "Orientation");
        if (v >= 1 && v <= 8)
            orientation = uint16_t(v);
        else
            NoteDamage(formatText("Orientation (tag 274) holds %1, which is none of 1 to 8: the entry is ignored")
                           .arg(v));
    }
    if (present(d, "ImageWidth"))
        imageWidth = firstValue(d, "ImageWidth");
    if (imageWidth == 0)
        throwFormatError("Image width is zero!");
    if (present(d, "ImageLength")) {
        imageLength = firstValue(d, "ImageLength");
        rowsPerStrip = imageLength;
    }
    if (imageLength == 0)
        throwFormatError("Image height is zero!");
    if (present(d, "Compression")) {
        const uint32_t code = firstValue(d, "Compression");
        const QString refused = refusedCompression(code);
        if (!refused.isEmpty())
            throw FileFormatError(formatText("Unsupported compression: %1").arg(refused));
        compression = code;
    }
    if (present(d, "Predictor")) {
        const uint32_t v = firstValue(d, "Predictor");
        if (v >= 1 && v <= 3)
            predictor = v;
        else if (compressionTakesPredictor(compression))
            damaged(formatText("Predictor %1 is none of TIFF's predictors: 1 none, 2 horizontal differencing, 3 "
                               "floating point")
                        .arg(v));
    }
}

void TiffFileStruct::readSampleLayout(const ContainerNode& d)
{
    if (present(d, "SamplesPerPixel"))
        samplesPerPixel = firstValue(d, "SamplesPerPixel");
    // A Compression of one a sample (as TIFF 5 had it) takes one for all.
    if (present(d, "Compression"))
        checkOneValueForAllSamples(*d.Data("Compression"), samplesPerPixel);
    if (present(d, "BitsPerSample")) {
        bitsPerSample = firstValue(d, "BitsPerSample");
        if (bitsPerSample < 1 || bitsPerSample > 64)
            throwFormatError("Invalid bit depth!", formatText("BitsPerSample %1: 1 to 64 bits are read").arg(bitsPerSample));
        // (One value for all samples, or one a sample: checkEntryCounts.)
        checkOneValueForAllSamples(*d.Data("BitsPerSample"), samplesPerPixel);
    }
    if (present(d, "PlanarConfiguration")) {
        const uint32_t v = firstValue(d, "PlanarConfiguration");
        if (v == 1 || v == 2)
            planarConfiguration = v;
    }
    if (present(d, "InkSet")) {
        const uint32_t v = firstValue(d, "InkSet");
        if (v == 1 || v == 2)
            inkSet = v;
    }
    if (present(d, "ExtraSamples"))
        for (uint32_t v : allValues(d, "ExtraSamples"))
            if (v < 3)
                extraSamples.push_back(v);
    if (present(d, "SampleFormat")) {
        const uint32_t v = firstValue(d, "SampleFormat");
        if (v >= 1 && v <= 6)
            sampleFormat = v;
        checkOneValueForAllSamples(*d.Data("SampleFormat"), samplesPerPixel);
    }
}

void TiffFileStruct::readUnits(const ContainerNode& d)
{
    // A table the file's end cut holds the values in the file: enough where
    // the page has no more units (libtiff reads no more).
    const auto table = [&](const char* name, std::vector<uint32_t>& into, QString& cut) {
        into = allValues(d, name);
        const DataNode::ptr node = d.Data(name);
        if (node->Attribute("Cut").isValid())
            cut = atPlace(node->Attribute("Cut").toString(),
                          QStringLiteral("%1 (tag %2)").arg(QLatin1String(name)).arg(node->Attribute("Id").toUInt()));
    };
    // An old-style JPEG page may point at its whole stream alone, without
    // StripOffsets or TileOffsets: the stream is the page's one strip, as
    // libtiff reads it.
    const bool streamAlone = compression == 6 && !present(d, "StripOffsets") && !present(d, "TileOffsets") &&
                             present(d, "JPEGInterchangeFormat") && present(d, "JPEGInterchangeFormatLength");
    if (present(d, "StripOffsets"))
        table("StripOffsets", stripOffsets, m_offsetsCut);
    else if (present(d, "TileOffsets"))
        table("TileOffsets", stripOffsets, m_offsetsCut);
    else if (!streamAlone)
        damaged(formatText("the directory has neither StripOffsets nor TileOffsets"));
    byteCountsOfPage = true;
    if (streamAlone) {
        stripOffsets = {firstValue(d, "JPEGInterchangeFormat")};
        stripByteCounts = {firstValue(d, "JPEGInterchangeFormatLength")};
    } else if (present(d, "StripByteCounts"))
        table("StripByteCounts", stripByteCounts, m_byteCountsCut);
    else if (present(d, "TileByteCounts"))
        table("TileByteCounts", stripByteCounts, m_byteCountsCut);
    else
        byteCountsOfPage = false;
    if (present(d, "TileWidth") && present(d, "TileLength") && !streamAlone) {
        isTiled = true;
        tileWidth = firstValue(d, "TileWidth");
        tileLength = firstValue(d, "TileLength");
        if (present(d, "TileDepth"))
            tileDepth = firstValue(d, "TileDepth");
    }
    if (present(d, "RowsPerStrip") && !streamAlone)
        rowsPerStrip = firstValue(d, "RowsPerStrip");
}

void TiffFileStruct::readCodingTables(const ContainerNode& d)
{
    if (present(d, "ColorMap")) {
        const std::vector<uint32_t> values = allValues(d, "ColorMap");
        const size_t n = values.size() / 3;
        colorMap.resize(n);
        for (size_t i = 0; i < n; ++i)
            colorMap[i] = TiffColor{uint16_t(values[i]), uint16_t(values[i + n]), uint16_t(values[i + 2 * n])};
    }
    if (present(d, "YCbCrSubSampling")) {
        // The units libtiff reads: the vertical factor at most the
        // horizontal one, and 1 x 2 (TIFF 6 does not list it; libtiff and
        // libjpeg read it).
        const std::vector<uint32_t> v = allValues(d, "YCbCrSubSampling");
        const auto valid = [](uint32_t f) { return f == 1 || f == 2 || f == 4; };
        if (v.size() != 2 || !valid(v[0]) || !valid(v[1]) || (v[0] < v[1] && !(v[0] == 1 && v[1] == 2)))
            damaged(formatText("YCbCrSubSampling %1: two factors of 1, 2 or 4, the vertical one at most the "
                               "horizontal one, or 1, 2")
                        .arg(valuesText(v)));
        yCbCrSubsampling = {uint16_t(v[0]), uint16_t(v[1])};
        yCbCrSubsamplingGiven = true;
    }
    // The conversion of YCbCr; an entry of another count than 3 and 6 is
    // ignored (checkEntryCounts), as libtiff ignores it: the defaults.
    const auto doubles = [&](const char* name, auto& into) {
        if (!present(d, name))
            return;
        const std::vector<double> values = TagsFileStruct::NumberValues(*d.Data(name));
        if (values.size() < into.size())
            return;
        std::copy_n(values.begin(), into.size(), into.begin());
    };
    doubles("YCbCrCoefficients", yCbCrCoefficients);
    doubles("ReferenceBlackWhite", referenceBlackWhite);
    if (present(d, "JPEGTables"))
        jpegTables = d.Data("JPEGTables")->ByteArrayValue(0);
    if (present(d, "JPEGQTables"))
        jpegQTables = allValues(d, "JPEGQTables");
    if (present(d, "JPEGDCTables"))
        jpegDCTables = allValues(d, "JPEGDCTables");
    if (present(d, "JPEGACTables"))
        jpegACTables = allValues(d, "JPEGACTables");
    if (present(d, "JPEGInterchangeFormatArray"))
        jpegInterchange = d.Data("JPEGInterchangeFormatArray")->ByteArrayValue(0);
}

void TiffFileStruct::checkEightBitColorMap()
{
    colorMapEightBit = !colorMap.empty() && std::all_of(colorMap.begin(), colorMap.end(), [](const TiffColor& c) {
        return c.red < 256 && c.green < 256 && c.blue < 256;
    });
    if (colorMapEightBit)
        NoteDamage(formatText("the ColorMap's values all lie below 256, where a ColorMap holds 16-bit colours: they "
                              "are read as 8-bit colours, as libtiff reads them"));
}

void TiffFileStruct::readPhotometric(const ContainerNode& d)
{
    photometricGiven = present(d, "PhotometricInterpretation");
    uint32_t v = photometricGiven ? firstValue(d, "PhotometricInterpretation") : guessedPhotometric(d);
    // Old-style JPEG data said to be RGB are YCbCr, as libtiff takes them
    // ("Photometric tag value assumed incorrect, assuming data is YCbCr
    // instead of RGB"): the writers of such files meant it.
    if (compression == 6 && v == 2) {
        NoteDamage(formatText("PhotometricInterpretation 2 (RGB) on old-style JPEG data (compression 6): they are "
                              "read as YCbCr (6), as libtiff reads them"));
        v = 6;
    }
    switch (v) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 8:
    case 9:
    case 10:
    // Colour filter array and linear raw data (DNG's) are sound pages of
    // colour spaces the readers do not take: refused as such, not damaged.
    case 32803:
    case 34892:
        photometric = v;
        break;
    case 32844:
    case 32845:
        checkLogCoding(v);
        photometric = v;
        break;
    case 4:
        checkMask();
        photometric = v;
        break;
    case 6:
        if (bitsPerSample != 8 && bitsPerSample != 12)
            damaged(formatText("YCbCr of %1-bit samples: YCbCr is read at 8 or 12 bits").arg(bitsPerSample));
        photometric = v;
        break;
    default:
        damaged(formatText("PhotometricInterpretation %1 is none the reader takes").arg(v));
    }
    // SGILog data are LogL or LogLuv values, and nothing else (libtiff:
    // "Inappropriate photometric interpretation 1 for SGILog compression").
    if ((compression == 34676 || compression == 34677) && photometric != 32844 && photometric != 32845)
        damaged(photometricGiven
                    ? formatText("compression %1 (SGILog) under PhotometricInterpretation %2: SGILog data must be "
                                 "LogL (32844) or LogLuv (32845)")
                          .arg(compression)
                          .arg(photometric)
                    : formatText("compression %1 (SGILog) without PhotometricInterpretation: SGILog data must be "
                                 "named LogL (32844) or LogLuv (32845)")
                          .arg(compression));
}

uint32_t TiffFileStruct::guessedPhotometric(const ContainerNode& d) const
{
    // libtiff takes old-style JPEG data for YCbCr ("Photometric tag is
    // missing, assuming data is YCbCr").
    if (compression == 6)
        return 6;
    // Any other page is grey of its first sample: libtiff's directory counts
    // one colour sample and takes the others for extra samples ("Defining
    // non-color channels as ExtraSamples"), and its RGBA reader reads it as
    // white is zero under the fax codings and black is zero under every
    // other, a ColorMap or not. A page whose ExtraSamples leave no colour
    // sample it refuses ("Missing needed PhotometricInterpretation tag").
    // (A page of no samples is told by checkLayout.)
    const size_t extra = present(d, "ExtraSamples") ? allValues(d, "ExtraSamples").size() : 0;
    if (samplesPerPixel > 0 && extra >= samplesPerPixel)
        damaged(formatText("ExtraSamples of %1 on SamplesPerPixel %2 without PhotometricInterpretation: no colour "
                           "sample is left")
                    .arg(valueCountText(extra))
                    .arg(countText(samplesPerPixel)));
    const bool fax = compression == 2 || compression == 3 || compression == 4 || compression == 32771;
    return fax ? 0 : 1;
}

void TiffFileStruct::checkMask() const
{
    // A transparency mask is one sample a pixel (libtiff: "can not handle
    // image with PhotometricInterpretation=4" on others) of 1 bit, as TIFF
    // defines it, or of whole bytes: a mask of 2 or 4-bit levels is none.
    if (samplesPerPixel != 1)
        damaged(formatText("PhotometricInterpretation 4 (a transparency mask) on %1 a pixel: a mask has one")
                    .arg(countOf(samplesPerPixel, "sample", "samples")));
    if (bitsPerSample != 1 && bitsPerSample != 8 && bitsPerSample != 16)
        damaged(formatText("PhotometricInterpretation 4 (a transparency mask) of %1-bit samples: a mask has 1-bit "
                           "samples (or 8 or 16-bit ones)")
                    .arg(bitsPerSample));
}

void TiffFileStruct::checkLogCoding(uint32_t photometricCode) const
{
    // LogL and LogLuv are what the SGILog codings give; other data are no
    // such values (libtiff: "LogL data must have Compression=34676").
    if (photometricCode == 32844 && compression != 34676)
        damaged(formatText("PhotometricInterpretation 32844 (LogL) under compression %1: LogL data must have "
                           "Compression=34676")
                    .arg(compression));
    if (photometricCode == 32845 && compression != 34676 && compression != 34677)
        damaged(formatText("PhotometricInterpretation 32845 (LogLuv) under compression %1: LogLuv data must have "
                           "Compression=34676 or 34677")
                    .arg(compression));
}

void TiffFileStruct::readDisplay(const ContainerNode& d)
{
    if (present(d, "FillOrder") && firstValue(d, "FillOrder") == 2)
        fillOrder = 2;
    if (present(d, "T4Options"))
        t4Options = firstValue(d, "T4Options");
    if (present(d, "ResolutionUnit")) {
        const uint32_t v = firstValue(d, "ResolutionUnit");
        if (v >= 1 && v <= 3)
            resolutionUnit = uint16_t(v);
    }
    const auto number = [&](const char* name, double& into) {
        const std::vector<double> values = TagsFileStruct::NumberValues(*d.Data(name));
        if (present(d, name) && !values.empty())
            into = values.front();
    };
    number("XResolution", xResolution);
    number("YResolution", yResolution);
    resolutionGiven = present(d, "XResolution");
}

void TiffFileStruct::checkLayout() const
{
    if (!imageSizeAccepted(imageWidth, imageLength))
        throw FileFormatError(imageLimitRefusal(imageWidth, imageLength));
    if (stripOffsets.empty() && !m_offsetsCut.isEmpty())
        throw FileFormatError(m_offsetsCut);
    if (stripOffsets.empty())
        damaged(formatText("%1 lists no offset").arg(QLatin1String(isTiled ? "TileOffsets" : "StripOffsets")));
    if (samplesPerPixel == 0)
        damaged(formatText("SamplesPerPixel is 0"));
    checkSamplesOfModel();
    checkCodingOfSamples();
    checkUnits();
}

uint32_t TiffFileStruct::samplesRead() const
{
    const int model = tiffColorModel(photometric, compression, samplesPerPixel);
    if (model == 0)
        return 0;
    static constexpr uint32_t kModelChannels[] = {0, 1, 3, 4, 3};
    uint32_t needed = photometric == 3 ? 1 : kModelChannels[model];
    if (photometric == 6 || photometric == 32845)
        needed = 3;
    if (!extraSamples.empty())
        ++needed;
    return needed;
}

QString TiffFileStruct::SamplesNotRead() const
{
    const uint32_t read = samplesRead();
    if (read == 0 || samplesPerPixel <= read)
        return QString();
    const uint32_t left = samplesPerPixel - read;
    return formatText("%1 of each pixel's %2 %3 not kept: the TIFF reader reads its colour samples%4 alone")
        .arg(countOf(left, "sample", "samples"))
        .arg(samplesPerPixel)
        .arg(QLatin1String(left == 1 ? "is" : "are"))
        .arg(extraSamples.empty() ? QString() : formatText(" and its first extra sample, as alpha,"));
}

QString TiffFileStruct::PagesNotRead(int masksTaken) const
{
    QStringList kinds;
    if (picturesLeftOut.pages > 0)
        kinds << countOf(picturesLeftOut.pages, "other page", "other pages");
    if (picturesLeftOut.reduced > 0)
        kinds << countOf(picturesLeftOut.reduced, "reduced-resolution copy", "reduced-resolution copies");
    if (const int masks = picturesLeftOut.masks - std::clamp(masksTaken, 0, picturesLeftOut.masks); masks > 0)
        kinds << countOf(masks, "transparency mask", "transparency masks");
    if (kinds.isEmpty())
        return QString();
    const QString last = kinds.takeLast();
    return formatText("the file holds %1 beside the one read, %2; the TIFF reader reads one page")
        .arg(kinds.isEmpty() ? last : formatText("%1 and %2").arg(kinds.join(QLatin1String(", ")), last),
             QString::fromLatin1(pageName));
}

void TiffFileStruct::checkSamplesOfModel() const
{
    // The samples the readers take from every pixel.
    const uint32_t needed = samplesRead();
    if (needed == 0)
        return;
    if (samplesPerPixel < needed)
        damaged(formatText("SamplesPerPixel %1 where PhotometricInterpretation %2%3%4 needs %5")
                    .arg(samplesPerPixel)
                    .arg(photometric)
                    .arg(photometricGiven ? QString() : formatText(" (taken for a page without one)"))
                    .arg(extraSamples.empty() ? QString() : formatText(" with ExtraSamples"))
                    .arg(needed));
    if (photometric == 3 && colorMap.empty())
        damaged(formatText("a palette page (PhotometricInterpretation 3) without ColorMap"));
}

void TiffFileStruct::checkCodingOfSamples() const
{
    const bool bilevelCoding = compression == 2 || compression == 3 || compression == 4 || compression == 32771;
    if (bilevelCoding && (bitsPerSample != 1 || (planarConfiguration == 1 && samplesPerPixel != 1)))
        damaged(formatText("compression %1 (fax) codes one 1-bit sample a pixel; the page has SamplesPerPixel %2 "
                           "and BitsPerSample %3")
                    .arg(compression)
                    .arg(countText(samplesPerPixel))
                    .arg(bitsPerSample));
    if (compression == 32809 && bitsPerSample != 4)
        damaged(formatText("compression 32809 (ThunderScan) codes 4-bit samples; the page has BitsPerSample %1")
                    .arg(bitsPerSample));
}

void TiffFileStruct::checkUnits() const
{
    const uint64_t planes = planarConfiguration == 2 ? samplesPerPixel : 1;
    const int64_t fileSize = const_cast<TiffFileStruct*>(this)->Size();
    const uint64_t limit = unitByteLimit(fileSize);
    const auto tooLarge = [&](const char* unit, uint64_t bytes) {
        damaged(formatText("%1 of %2, more than the file's %3 can decode to")
                    .arg(formatText(unit), countOf(int64_t(std::min<uint64_t>(bytes, INT64_MAX)), "byte", "bytes"),
                         countOf(fileSize, "byte", "bytes")));
    };
    uint64_t units = 0;
    if (isTiled) {
        // Tiles whose sides are no multiples of 16, as TIFF asks, are read
        // as they are, as libtiff reads them ("Nonstandard tile width").
        if (tileWidth == 0 || tileLength == 0 || tileDepth == 0)
            damaged(formatText("tiles of %1 x %2 pixels (TileDepth %3): TileWidth, TileLength and TileDepth are at "
                               "least 1")
                        .arg(tileWidth)
                        .arg(tileLength)
                        .arg(tileDepth));
        const uint64_t bytes = RowBytes(tileWidth) * tileLength * tileDepth;
        if (bytes > limit)
            tooLarge("a tile", bytes);
        units = (uint64_t(imageWidth) + tileWidth - 1) / tileWidth * ((uint64_t(imageLength) + tileLength - 1) / tileLength);
    } else {
        if (rowsPerStrip == 0)
            damaged(formatText("RowsPerStrip is 0"));
        if (RowBytes(imageWidth) > limit)
            tooLarge("a row", RowBytes(imageWidth));
        units = (uint64_t(imageLength) + rowsPerStrip - 1) / rowsPerStrip;
    }
    // Every unit has its offset and, where the page lists byte counts, its
    // byte count (libtiff reads a unit past the counts as of 0 bytes:
    // "Invalid strip byte count 0, strip 1").
    const auto fewer = [&](const char* strips, const char* tiles, size_t listed, const QString& cut) {
        if (units * planes > listed && !cut.isEmpty())
            throw FileFormatError(cut);
        if (units * planes > listed)
            damaged(formatText("the page has %1 %2 and %3 lists only %4")
                        .arg(countText(int64_t(units * planes)), formatText(isTiled ? "tiles" : "strips"),
                             QLatin1String(isTiled ? tiles : strips), countText(int64_t(listed))));
    };
    fewer("StripOffsets", "TileOffsets", stripOffsets.size(), m_offsetsCut);
    if (byteCountsOfPage)
        fewer("StripByteCounts", "TileByteCounts", stripByteCounts.size(), m_byteCountsCut);
}

void TiffFileStruct::CreateCodec()
{
    using namespace Codecs;
    std::shared_ptr<BaseCodec> codec;
    // Chunky YCbCr is stored in units of its subsampling; YCbCr planes are
    // plain samples, converted once the page is read.
    const bool ycbcrUnits = photometric == 6 && planarConfiguration == 1;
    switch (compression) {
    case 1:
        codec = ycbcrUnits ? std::shared_ptr<BaseCodec>(std::make_shared<TiffYCbCrCodec>(this))
                           : std::make_shared<TiffCodec>(this);
        break;
    case 2:
        codec = std::make_shared<TiffCCITTRLECodec>(this);
        break;
    case 3:
        codec = std::make_shared<TiffCCITT_T4Codec>(this);
        break;
    case 4:
        codec = std::make_shared<TiffCCITT_T6Codec>(this);
        break;
    case 5:
        codec = ycbcrUnits ? std::shared_ptr<BaseCodec>(std::make_shared<TiffLZWYCbCrCodec>(this))
                           : std::make_shared<TiffLZWCodec>(this);
        break;
    case 6:
    case 7:
        if (!jpegTables.isEmpty())
            codec = std::make_shared<TiffJpegCodec>(this, jpegTables);
        else if (compression == 6 || (!jpegQTables.empty() && !jpegDCTables.empty() && !jpegACTables.empty()))
            codec = std::make_shared<TiffJpegCodec>(this, compression == 6 ? jpegInterchange : QByteArray(),
                                                    jpegQTables, jpegDCTables, jpegACTables);
        else
            codec = std::make_shared<TiffJpegCodec>(this);
        break;
    case 8:
    case 32946:
        codec = ycbcrUnits ? std::shared_ptr<BaseCodec>(std::make_shared<TiffZipYCbCrCodec>(this))
                           : std::make_shared<TiffZipCodec>(this);
        break;
    case 32771:
        codec = std::make_shared<TiffCCITTRLEWCodec>(this);
        break;
    case 32773:
        codec = ycbcrUnits ? std::shared_ptr<BaseCodec>(std::make_shared<TiffPackBitsYCbCrCodec>(this))
                           : std::make_shared<TiffPackBitsCodec>(this);
        break;
    case 32809:
        codec = std::make_shared<TiffThunderScanCodec>(this);
        break;
    case 34676:
        if (photometric == 32844)
            codec = std::make_shared<TiffSGILogCodec>(this);
        else
            codec = std::make_shared<TiffSGILog32Codec>(this);
        break;
    case 34677:
        codec = std::make_shared<TiffSGILog24Codec>(this);
        break;
    default:
        return;
    }
    SetCodec(codec);
}

namespace TiffFileStructDetail {

// The image resources of the first directory's ImageResources field (34377)
// that no save writes, for the saves to name as a PSD read's: every one but
// those the read has from the directory's own fields or from the resource
// where the directory holds none (the resolution, the IPTC records, EXIF
// and GPS, the profile and XMP), the
// thumbnails, which a save makes of its own picture, and a
// URL that names this software, which a save writes there. The read takes
// in none of the rest (guides, paths, the global light...). Their ids,
// blank-separated, ascending; empty where none is left out.
QString tiffResourcesLeftOut(const ContainerNode& root)
{
    const ContainerNode::ptr ifd0 = root.ContainerByPath("TMP/IFD0");
    const DataNode::ptr field = ifd0->Data("ImageResources");
    if (!field || field->IsEmpty())
        return {};
    const auto held = [&](const char* name) {
        const DataNode::ptr node = ifd0->Data(QByteArray(name));
        return node && !node->IsEmpty();
    };
    const auto read = [&](const char* name) {
        const ContainerNode::ptr section = root.Container(QByteArray(name));
        return section && !section->IsEmpty();
    };
    std::vector<uint16_t> lost;
    for (const auto& [id, data] : PsdFileStruct::SplitResources(field->ByteArrayValue(0))) {
        bool carried = false;
        switch (id) {
        // The directory's field, or else the resource itself, is read.
        case 1005: carried = held("XResolution") || data.size() >= 16; break;
        case 1028: carried = read("IPTC"); break;
        case 1033:
        case 1036: carried = true; break;
        case 1035: carried = data == pngSoftwareText(); break;
        // The directory's field, or else the resource itself, is read.
        case 1039:
        case 1060: carried = true; break;
        case 1058:
        case 1059: carried = read("EXIF") || read("GPS"); break;
        default: break;
        }
        if (!carried && !data.isEmpty() && std::find(lost.begin(), lost.end(), id) == lost.end())
            lost.push_back(id);
    }
    std::sort(lost.begin(), lost.end());
    QStringList ids;
    for (const uint16_t id : lost)
        ids << QString::number(id);
    return ids.join(QLatin1Char(' '));
}

// The IPTC records an editor keeps in the ImageResources field alone
// (resource 1028, no tag 33723), read as a PSD's or a JPEG's are.
void readResourceIptc(const ContainerNode::ptr& root)
{
    const ContainerNode::ptr iptc = root->Container("IPTC");
    if (iptc && !iptc->IsEmpty())
        return;
    const DataNode::ptr field = root->ContainerByPath("TMP/IFD0")->Data("ImageResources");
    if (!field || field->IsEmpty())
        return;
    for (const auto& [id, data] : PsdFileStruct::SplitResources(field->ByteArrayValue(0)))
        if (id == 1028 && !data.isEmpty()) {
            TagsFileStruct::ReadIptc(root, data);
            return;
        }
}

// The XMP packet an editor keeps in the ImageResources field alone
// (resource 1060, no tag 700), read as a PSD's is; the tag's packet wins
// where both are held, as ImageMagick and libtiff's readers take it.
void readResourceXmp(const ContainerNode::ptr& root)
{
    const ContainerNode::ptr xmp = root->Container("XMP");
    if (xmp && !xmp->IsEmpty())
        return;
    if (const QByteArray packet = firstDirectoryResource(*root->ContainerByPath("TMP/IFD0"), 1060); !packet.isEmpty())
        TagsFileStruct::ReadXmp(root, packet);
}

// The EXIF block an editor keeps in the ImageResources field (resource
// 1058), read as a PSD's is, where the file's own tags hold none of it, as
// exiftool reads it: its EXIF and GPS directories where the file has no
// such directory, its first directory's texts (the summary texts and the
// others a save writes) where the file's first directory holds no such
// field. The file's own fields win; the rest of the block's first
// directory (its resolution, its picture's fields) is no field of this
// file's.
void readResourceExif(const ContainerNode::ptr& root)
{
    const ContainerNode::ptr ifd0 = root->ContainerByPath("TMP/IFD0");
    QByteArray block = firstDirectoryResource(*ifd0, 1058);
    if (block.isEmpty())
        return;
    const ContainerNode::ptr read = ContainerNode::Create(root->m_name);
    PsdFileStruct::ReadExifResource(std::move(block), read);
    for (const char* name : {"EXIF", "GPS"}) {
        const ContainerNode::ptr theirs = read->Container(QByteArray(name));
        if (!theirs->IsEmpty() && root->Container(QByteArray(name))->IsEmpty())
            root->AddContainer(theirs);
    }
    const ContainerNode::ptr first = read->ContainerByPath("TMP/IFD0");
    for (const DataNode::ptr& node : first->m_data)
        if (node && !node->IsEmpty() && ifd0->Data(node->m_name)->IsEmpty() &&
            IsTemporaryTableField("IFD0", node->m_name))
            ifd0->AddData(node);
    // A maker note the block's read passed over, for the saves to name.
    const DataNode::ptr note = read->ContainerByPath("TMP/FileHints")->Data(QByteArray(kMakerNoteLeftOutHint));
    const ContainerNode::ptr hints = root->ContainerByPath("TMP/FileHints");
    if (!note->IsEmpty() && hints->Data(QByteArray(kMakerNoteLeftOutHint))->IsEmpty())
        hints->AddData(note);
}

} // namespace TiffFileStructDetail

void TiffFileStruct::FillMetaData(const ContainerNode::ptr& root)
{
    // A page without XResolution has the resolution resource (1005) of the
    // first directory's ImageResources, where it holds one, as a PSD's is
    // read (pixels per inch, the horizontal unit kept as the unit) and as
    // ImageMagick reads it; else the default.
    if (const QByteArray resource = firstDirectoryResource(*root->ContainerByPath("TMP/IFD0"), 1005);
        !resolutionGiven && resource.size() >= 16) {
        const auto u32 = [&](int at) { return qFromBigEndian<quint32>(resource.constData() + at); };
        const double x = u32(0) / 65536.0, y = u32(8) / 65536.0;
        const uint16_t unit = qFromBigEndian<quint16>(resource.constData() + 4) == 1 ? 2 : 3;
        if (x > 0.0 && y > 0.0) {
            xResolution = unit == 3 ? x / 2.54 : x;
            yResolution = unit == 3 ? y / 2.54 : y;
            resolutionUnit = unit;
        }
    }
    ContainerNode::ptr std = root->Container("STD");
    if (std->IsEmpty()) {
        std->m_name = "STD";
        root->AddContainer(std);
    }
    std->AddData(DataNode::Create("XResolution", xResolution));
    std->AddData(DataNode::Create("YResolution", yResolution));
    std->AddData(DataNode::Create("ResolutionUnit", int(resolutionUnit)));
    std->AddData(DataNode::Create("Width", imageWidth));
    std->AddData(DataNode::Create("Height", imageLength));

    ContainerNode::ptr tmp = root->Container("TMP");
    if (tmp->IsEmpty()) {
        tmp->m_name = "TMP";
        root->AddContainer(tmp);
    }
    ContainerNode::ptr hints = tmp->Container("FileHints");
    if (hints->IsEmpty()) {
        hints->m_name = "FileHints";
        tmp->AddContainer(hints);
    }
    readResourceExif(root);
    AddSummaryTexts(root);
    hints->AddData(DataNode::Create("FileFormat", QStringLiteral("TIFF")));
    readResourceIptc(root);
    readResourceXmp(root);
    AddFirstDirectoryFieldsLeftOut(root);
    const QString resourcesLeftOut = tiffResourcesLeftOut(*root);
    if (!resourcesLeftOut.isEmpty())
        hints->AddData(DataNode::Create(kImageResourcesLeftOutHint, resourcesLeftOut));
    // The editor's layers, which the read does not take in, for the saves to
    // name.
    if (const DataNode::ptr layers = root->ContainerByPath("TMP/IFD0")->Data("ImageSourceData");
        layers && !layers->IsEmpty()) {
        const qint64 bytes = layers->ByteArrayValue(0).size();
        hints->AddData(DataNode::Create(kLayerDataLeftOutHint,
                                        bytes > 0 ? bytes : layers->Attribute("Length").toLongLong()));
    }
}

bool tiffJpegHeaderSize(BaseReadWrite& file, uint32_t offset, uint32_t& width, uint32_t& height)
{
    JpegFileStruct jpeg(&file, offset);
    if (jpeg.ReadHeader(false, false) != 1)
        return false;
    width = jpeg.Width();
    height = jpeg.Height();
    return true;
}

namespace TiffFileStructDetail {

// Decodes the JPEG thumbnail of a directory: from the in-memory copy when
// the tag reader kept one, else from the file at its offset.
template <class Body>
auto withThumbnailJpeg(TiffFileStruct& file, const ContainerNode& directory, Body body)
{
    const DataNode::ptr array = directory.Data("JPEGInterchangeFormatArray");
    if (!array->IsEmpty()) {
        QByteArray bytes = array->ByteArrayValue(0);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        JpegFileStruct jpeg(&buffer);
        return body(jpeg);
    }
    JpegFileStruct jpeg(&file, firstValue(directory, "JPEGInterchangeFormat"));
    return body(jpeg);
}

} // namespace TiffFileStructDetail

bool TiffFileStruct::ReadThumbnailPlane(const ContainerNode::ptr& root, DataStorage::PixelPlane& plane, int mask,
                                        int maxSide, DataStorage::ProgressData* progress)
{
    const QList<QByteArray> paths = TiffImagePaths(*this, root, mask, tiffJpegHeaderSize);
    try {
        uint16_t cameraOrientation = 1;
        const ContainerNode::ptr ifd0 = root->ContainerByPath("TMP/IFD0");
        // As the page is read: its XMP orientation without an entry.
        if (const unsigned xmp = TreeXmpOrientation(root); xmp && !present(*ifd0, "Orientation"))
            cameraOrientation = uint16_t(xmp);
        if (present(*ifd0, "Orientation"))
            cameraOrientation = uint16_t(firstValue(*ifd0, "Orientation"));
        const ContainerNode::ptr camera = root->ContainerByPath("TMP/MakerNote/CameraInfo");
        if (present(*camera, "CameraOrientation")) {
            const uint32_t v = firstValue(*camera, "CameraOrientation");
            if (v < 3)
                cameraOrientation = v == 0 ? 1 : v == 1 ? 6 : 8;
        }
        for (int k = int(paths.size()) - 1; k >= 0; --k) {
            const ContainerNode::ptr directory = root->ContainerByPath(paths[k]);
            const bool jpeg = present(*directory, "JPEGInterchangeFormat") &&
                              present(*directory, "JPEGInterchangeFormatLength");
            uint32_t width = 0;
            uint32_t height = 0;
            if (present(*directory, "ImageWidth") && present(*directory, "ImageLength")) {
                width = firstValue(*directory, "ImageWidth");
                height = firstValue(*directory, "ImageLength");
            } else if (jpeg) {
                try {
                    const bool read = withThumbnailJpeg(*this, *directory, [&](JpegFileStruct& j) {
                        if (j.ReadHeader(false, false) != 1)
                            return false;
                        width = j.Width();
                        height = j.Height();
                        return true;
                    });
                    if (!read)
                        continue;
                } catch (const FileFormatError&) {
                    continue;
                }
            } else {
                continue;
            }
            if (std::max(width, height) < unsigned(maxSide) && k != 0)
                continue;
            if (jpeg) {
                uint16_t o = cameraOrientation;
                if (present(*directory, "Orientation"))
                    o = uint16_t(firstValue(*directory, "Orientation"));
                withThumbnailJpeg(*this, *directory, [&](JpegFileStruct& j) {
                    j.ReadHeader(true, false);
                    j.ReadPlane(plane, 1, false, o, progress);
                    return true;
                });
                return true;
            }
            try {
                if (!ParseImageIFD(directory, cameraOrientation))
                    continue;
            } catch (const FileFormatError&) {
                // A directory the description refuses is no thumbnail.
                continue;
            }
            ReadImageScaled(plane, 1, progress);
            CMM::cProfile::ptr_t profile;
            ReadColorProfile(root, tiffColorModel(photometric, compression, samplesPerPixel), profile);
            plane.setProfile(profile);
            return true;
        }
    } catch (...) {
        return false;
    }
    return false;
}

} // namespace Pelor::Document::FileFormat
