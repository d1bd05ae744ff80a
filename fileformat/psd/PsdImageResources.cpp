// Image resources: the walk over the tagged resource blocks with the
// values the loaders need and the metadata they carry, and the resources a
// save writes. Every block is read by the format's layout whatever its
// signature, within its padded size, and left by a seek to its end, so one
// block of an unexpected size never shifts the next. Blocks under the
// signatures of the editor's family ("8BIM", and its web and other tools'
// "MeSa", "PHUT", "AgHg", "DCSR") hold the same resources; a block of any
// other signature is damage, passed over by its size. A walk ends when
// less than a block header is left in the section, or at a block whose
// data would pass the section's end (damage too).

#include "fileformat/psd/PsdFileStruct.h"

#include "dataview/Guideline.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ScreenResolution.h"
#include "fileformat/jpeg/JpegFileStruct.h"
#include "fileformat/metadata/IptcRecordBlock.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/metadata/TagsFileStruct.h"
#include "fileformat/png/PngSoftware.h"
#include "fileformat/psd/PsdKeys.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace Pelor::Document::FileFormat {

namespace {

constexpr uint16_t kResolution = 1005;
constexpr uint16_t kAlphaNames = 1006;
constexpr uint16_t kOldDisplayInfo = 1007;
constexpr uint16_t kUnicodeAlphaNames = 1045;
constexpr uint16_t kDisplayInfo = 1077;
constexpr uint16_t kTargetLayer = 1024;
constexpr uint16_t kWorkPath = 1025;
constexpr uint16_t kLayerGroups = 1026;
constexpr uint16_t kIptc = 1028;
constexpr uint16_t kGuides = 1032;
constexpr uint16_t kSoftware = 1035;
constexpr uint16_t kThumbnail = 1036;
constexpr uint16_t kOldThumbnail = 1033;
constexpr uint16_t kGlobalAngle = 1037;
constexpr uint16_t kIccProfile = 1039;
constexpr uint16_t kIndexedColorCount = 1046;
constexpr uint16_t kTransparencyIndex = 1047;
constexpr uint16_t kGlobalAltitude = 1049;
constexpr uint16_t kAlphaIdentifiers = 1053;
constexpr uint16_t kVersionInfo = 1057;
constexpr uint16_t kExif1 = 1058;
constexpr uint16_t kExif3 = 1059;
constexpr uint16_t kXmp = 1060;
constexpr uint16_t kLayerSelection = 1069;
constexpr uint16_t kFirstSavedPath = 2000;
constexpr uint16_t kLastSavedPath = 2998;

// An angle resource brought into -180..180 as stepping by 360 would.
float normalizedAngle(int32_t degrees)
{
    double a = std::fmod(double(degrees), 360.0);
    if (a < -180.0)
        a += 360.0;
    if (a > 180.0)
        a -= 360.0;
    return float(a);
}

void setData(const ContainerNode::ptr& container, const char* name, const QVariant& value)
{
    container->AddData(DataNode::Create(QByteArray(name), value));
}

// The largest resolution the resource holds, pixels per inch: its fields
// are unsigned 16.16 fixed point, as the editor, ImageMagick, psd-tools and
// exiftool read them.
constexpr double kLargestResolution = 4294967295.0 / 65536.0;

// A fixed-point resolution of the resolution resource, rounded to the
// nearest step (half away from zero) and kept within its 32 bits.
uint32_t fixedResolution(double value)
{
    const double scaled = value * 65536.0;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 4294967295.0)
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(std::llround(scaled));
}

// The names of the alpha channel names resource: Pascal strings one after
// the other (MacRoman), to the block's end.
QStringList pascalNames(const QByteArray& bytes)
{
    QStringList names;
    for (int at = 0; at < bytes.size();) {
        const int n = uint8_t(bytes[at]);
        names << MacRomanText(bytes.mid(at + 1, n));
        at += 1 + n;
    }
    return names;
}

// The names of the Unicode alpha channel names resource: strings of a
// 32-bit count of UTF-16 units, each name to its first zero unit (the
// editor ends every name with one).
QStringList unicodeNames(const QByteArray& bytes)
{
    QStringList names;
    const auto unitAt = [&bytes](int at) { return uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1])); };
    for (int at = 0; bytes.size() - at >= 4;) {
        const uint32_t count = uint32_t(unitAt(at)) << 16 | unitAt(at + 2);
        at += 4;
        const int units = int(std::min<uint64_t>(count, uint64_t(bytes.size() - at) / 2));
        QString name;
        for (int k = 0; k < units; ++k) {
            const uint16_t unit = unitAt(at + 2 * k);
            if (unit == 0)
                break;
            name.append(QChar(unit));
        }
        names << name;
        if (uint64_t(count) * 2 > uint64_t(bytes.size() - at))
            break;
        at += int(count) * 2;
    }
    return names;
}

// The kind byte of every channel of a display information resource: the
// newer one (1077) holds a 32-bit version and 13 bytes a channel, the older
// one (1007) 14 bytes a channel; each entry is a colour space, four colour
// values, an opacity and the kind (0 and 1 alpha, 2 spot).
std::vector<uint8_t> displayKinds(const QByteArray& bytes, bool newer)
{
    std::vector<uint8_t> kinds;
    const int first = newer ? 4 : 0;
    const int entry = newer ? 13 : 14;
    for (int at = first; at + 13 <= bytes.size(); at += entry)
        kinds.push_back(uint8_t(bytes[at + 12]));
    return kinds;
}

} // namespace

bool PsdFileStruct::IsResourceSignature(uint32_t signature)
{
    return signature == fourCC("8BIM") || signature == fourCC("MeSa") || signature == fourCC("PHUT") ||
           signature == fourCC("AgHg") || signature == fourCC("DCSR");
}

void PsdFileStruct::walkResources(int64_t position, const std::function<void(const PsdResourceBlock&)>& handle,
                                  bool tell)
{
    readingPart = "image resources";
    if (position >= Size() || !Seek(position))
        Refuse("Read error!", readingPart,
               QStringLiteral("they would begin at byte %1, where the file of %2 has ended")
                   .arg(Count(position), countOf(Size(), "byte", "bytes")));
    const uint32_t length = ReadU32();
    layerMaskOffset = position + int64_t(length) + 4;
    const int64_t end = std::min(layerMaskOffset, Size());
    PsdResourceBlock block;
    while (end - Pos() >= 12) {
        block.at = Pos();
        block.signature = ReadU32();
        block.id = ReadU16();
        const uint8_t nameLength = ReadU8();
        block.name = Read(nameLength | 1).left(nameLength);
        block.size = ReadU32();
        block.padded = (uint64_t(block.size) + 1) & ~uint64_t(1);
        const int64_t start = Pos();
        if (start > end || block.padded > uint64_t(end - start)) {
            if (tell)
                warnDamaged("image resources",
                            QStringLiteral("the block at byte %1 (resource %2) claims %3, past the section's end at "
                                           "byte %4 (it and any after it are not read)")
                                .arg(Count(block.at))
                                .arg(block.id)
                                .arg(countOf(block.size, "byte", "bytes"))
                                .arg(Count(end)));
            break;
        }
        if (!IsResourceSignature(block.signature)) {
            if (tell)
                warnDamaged("image resources",
                            QStringLiteral("the block at byte %1 has the signature \"%2\", which no resource has (its "
                                           "%3 are passed over)")
                                .arg(Count(block.at), fourCCText(block.signature),
                                     countOf(block.size, "byte", "bytes")));
        } else {
            handle(block);
        }
        if (!Seek(start + int64_t(block.padded)))
            throwFormatError("Seek error!");
    }
}

namespace {

// The fields a resource of a fixed layout holds ahead of anything else; 0
// for resources of other layouts.
uint64_t fixedFieldBytes(uint16_t id)
{
    switch (id) {
    case kResolution: return 16;
    case kGlobalAngle:
    case kGlobalAltitude: return 4;
    case kTargetLayer:
    case kIndexedColorCount:
    case kTransparencyIndex:
    case kLayerSelection: return 2;
    default: return 0;
    }
}

// What a fixed resource is, in the words of its damage.
QString resourceWords(uint16_t id)
{
    switch (id) {
    case kResolution: return QStringLiteral("the resolution resource (1005)");
    case kGlobalAngle: return QStringLiteral("the global light's angle resource (1037)");
    case kGlobalAltitude: return QStringLiteral("the global light's altitude resource (1049)");
    case kTargetLayer: return QStringLiteral("the target layer resource (1024)");
    case kIndexedColorCount: return QStringLiteral("the indexed colour count resource (1046)");
    case kTransparencyIndex: return QStringLiteral("the transparency index resource (1047)");
    case kLayerSelection: return QStringLiteral("the layer selection resource (1069)");
    default: return QStringLiteral("the resource %1").arg(id);
    }
}

// Whether a save writes the resource again, as read or anew from what the
// read took in: the resolution, the selection, the paths, the IPTC records,
// the guides, the global light, the profile, the alpha identifiers, EXIF
// and XMP (their fields are each told where a save leaves one out), and
// what is the saved picture's own: its thumbnail (an older one's too) and
// an indexed picture's colour count and transparency index. The URL (1035)
// is told apart, by what it holds.
bool savedAgain(uint16_t id)
{
    switch (id) {
    case kResolution:
    case kTargetLayer:
    case kWorkPath:
    case kIptc:
    case kGuides:
    case kOldThumbnail:
    case kThumbnail:
    case kGlobalAngle:
    case kIccProfile:
    case kIndexedColorCount:
    case kTransparencyIndex:
    case kGlobalAltitude:
    case kAlphaIdentifiers:
    case kExif1:
    case kExif3:
    case kXmp:
    case kLayerSelection: return true;
    default: return id >= kFirstSavedPath && id <= kLastSavedPath;
    }
}

} // namespace

bool PsdFileStruct::IsResourceSavedAgain(uint16_t id)
{
    return savedAgain(id);
}

std::vector<std::pair<uint16_t, QByteArray>> PsdFileStruct::SplitResources(const QByteArray& resources)
{
    std::vector<std::pair<uint16_t, QByteArray>> blocks;
    if (resources.isEmpty() || uint64_t(resources.size()) > UINT32_MAX)
        return blocks;
    QByteArray section(4, Qt::Uninitialized);
    const auto length = uint32_t(resources.size());
    for (int k = 0; k < 4; ++k)
        section[k] = char(length >> (24 - 8 * k));
    section += resources;
    QBuffer buffer(&section);
    buffer.open(QIODevice::ReadOnly);
    PsdFileStruct file(&buffer, 1);
    file.walkResources(0, [&](const PsdResourceBlock& block) {
        blocks.emplace_back(block.id, file.Read(int64_t(block.size)));
    });
    return blocks;
}

void PsdFileStruct::ReadExifResource(QByteArray bytes, const ContainerNode::ptr& root)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TagsFileStruct tags(&buffer);
    tags.ReadTags(root);
}

void PsdFileStruct::ReadImageResources(int64_t position, const ContainerNode::ptr& root)
{
    // The blocks of the fixed resources met so far, by id: one met again is
    // damage (the last one is read, as other readers read it).
    std::map<uint16_t, int64_t> fixedAt;
    // The newer display information holds where both are given.
    bool newerDisplayInfo = false;
    resourcesLeftOut.clear();
    const auto leftOut = [this](uint16_t id) {
        if (std::find(resourcesLeftOut.begin(), resourcesLeftOut.end(), id) == resourcesLeftOut.end())
            resourcesLeftOut.push_back(id);
    };
    walkResources(
        position,
        [&](const PsdResourceBlock& block) {
            const uint16_t id = block.id;
            const uint64_t padded = block.padded;
            const uint32_t size = block.size;
            // The save writes its own software name where a URL stood:
            // one that names anything else is lost.
            if (id == kSoftware) {
                if (size != 0 && size != 0xFFFFFFFFu && Read(size) != pngSoftwareText())
                    leftOut(id);
                return;
            }
            if (!savedAgain(id))
                leftOut(id);
            // Fixed layouts read only blocks that hold them; one of another
            // size is damage.
            if (const uint64_t need = fixedFieldBytes(id); need != 0) {
                const auto before = fixedAt.find(id);
                if (before != fixedAt.end())
                    warnDamaged("image resources", QStringLiteral("%1 comes twice, at bytes %2 and %3 (the %4 is read)")
                                                       .arg(resourceWords(id), Count(before->second), Count(block.at),
                                                            size < need ? QStringLiteral("first")
                                                                        : QStringLiteral("second")));
                fixedAt[id] = block.at;
                const bool light = id == kGlobalAngle || id == kGlobalAltitude;
                if (size < need) {
                    // Without the value, the light is drawn at the one the
                    // read has (the default, or the block before).
                    const QString instead =
                        !light ? QStringLiteral("it is not read")
                               : QStringLiteral("effects that use the global light are drawn at the %1 of %2 degrees")
                                     .arg(id == kGlobalAngle ? QStringLiteral("angle") : QStringLiteral("altitude"))
                                     .arg(double(id == kGlobalAngle ? globalAngle : globalAltitude));
                    warnDamaged("image resources", QStringLiteral("%1 holds %2, fewer than its %3 (%4)")
                                                       .arg(resourceWords(id), countOf(size, "byte", "bytes"))
                                                       .arg(need)
                                                       .arg(instead));
                    return;
                }
                if (size > need && id != kLayerSelection)
                    warnDamaged("image resources", QStringLiteral("%1 holds %2, where it has %3 (the first %3 are read)")
                                                       .arg(resourceWords(id), countOf(size, "byte", "bytes"))
                                                       .arg(need));
            }
            if (size == 0 || size == 0xFFFFFFFFu)
                return;
            switch (id) {
            case kResolution: {
                // Both values are pixels per inch; the unit fields only say
                // how the editor shows them (the horizontal one is kept as
                // the unit, as ImageMagick and GIMP read the resource). All
                // four are kept as stored for a PSD save to write back.
                resolutionX = ReadU32() / 65536.0;
                const uint16_t horizontalUnit = ReadU16();
                resolutionUnit = horizontalUnit == 1 ? 2 : 3;
                const uint16_t widthUnit = ReadU16();
                resolutionY = ReadU32() / 65536.0;
                const uint16_t verticalUnit = ReadU16();
                const uint16_t heightUnit = ReadU16();
                setData(TagsFileStruct::childContainer(root, "PELOR"), kResolutionDisplayUnitsKey,
                        QStringLiteral("%1 %2 %3 %4").arg(horizontalUnit).arg(widthUnit).arg(verticalUnit).arg(heightUnit));
                break;
            }
            case kTargetLayer:
                targetLayerIndex = ReadU16();
                hasTargetLayer = true;
                break;
            case kLayerGroups:
                for (uint64_t i = 0; i + 2 <= padded; i += 2)
                    layerGroupIds.push_back(ReadU16());
                break;
            case kIptc: TagsFileStruct::ReadIptc(root, Read(int64_t(padded))); break;
            case kGuides: readGuides(root, padded); break;
            case kThumbnail: readThumbnailResource(padded); break;
            case kVersionInfo:
                // Its version (4 bytes), then the byte that says whether
                // the image data hold the layers' merged picture.
                if (padded >= 5) {
                    ReadU32();
                    mergedImageBlank = ReadU8() == 0;
                }
                break;
            case kGlobalAngle: {
                const int32_t stored = int32_t(ReadU32());
                globalAngle = normalizedAngle(stored);
                setData(TagsFileStruct::childContainer(root, "PELOR"), kGlobalLightAngleKey, stored);
                break;
            }
            case kIccProfile:
                iccProfile = Read(int64_t(padded));
                if (uint64_t(iccProfile.size()) != padded)
                    throwFormatError("Read error!");
                break;
            case kIndexedColorCount: indexedColorCount = int16_t(ReadU16()); break;
            case kTransparencyIndex: transparencyIndex = int16_t(ReadU16()); break;
            case kGlobalAltitude: {
                const int32_t stored = int32_t(ReadU32());
                globalAltitude = normalizedAngle(stored);
                setData(TagsFileStruct::childContainer(root, "PELOR"), kGlobalLightAltitudeKey, stored);
                break;
            }
            case kAlphaIdentifiers:
                for (uint64_t i = 0; i < (uint64_t(size) + 1) / 4; ++i)
                    alphaIdentifiers.insert(ReadU32());
                break;
            case kAlphaNames: extraChannelNames = pascalNames(Read(size)); break;
            case kUnicodeAlphaNames: extraChannelUnicodeNames = unicodeNames(Read(size)); break;
            case kDisplayInfo:
                extraChannelKinds = displayKinds(Read(size), true);
                newerDisplayInfo = true;
                break;
            case kOldDisplayInfo:
                if (!newerDisplayInfo)
                    extraChannelKinds = displayKinds(Read(size), false);
                break;
            case kExif1:
            case kExif3: ReadExifResource(Read(int64_t(padded)), root); break;
            case kXmp: TagsFileStruct::ReadXmp(root, Read(size)); break;
            case kLayerSelection: {
                const uint16_t stored = ReadU16();
                if (uint64_t(size) != 2 + 4 * uint64_t(stored))
                    warnDamaged("image resources",
                                QStringLiteral("%1 holds %2, where its count of %3 has %4 (%5 read)")
                                    .arg(resourceWords(id), countOf(size, "byte", "bytes"),
                                         countOf(stored, "layer", "layers"))
                                    .arg(2 + 4 * uint64_t(stored))
                                    .arg(countOf(std::min<uint64_t>(stored, (size - 2) / 4), "layer is", "layers are")));
                const uint64_t count = std::min<uint64_t>(stored, (size - 2) / 4);
                selectedLayerIds.clear();
                for (uint64_t i = 0; i < count; ++i)
                    selectedLayerIds.insert(ReadU32());
                break;
            }
            default:
                if (id == kWorkPath || (id >= kFirstSavedPath && id <= kLastSavedPath))
                    readPathResource(id, block.name, padded);
                break;
            }
        },
        true);
    hasMergedAlpha = MergedAlphaRule();
}

void PsdFileStruct::ScanImageResources(int64_t position)
{
    walkResources(position, [&](const PsdResourceBlock& block) {
        const uint16_t id = block.id;
        if (block.size == 0 || block.size == 0xFFFFFFFFu ||
            ((id == kIndexedColorCount || id == kTransparencyIndex) && block.size < 2))
            return;
        switch (id) {
        case kThumbnail: readThumbnailResource(block.padded); break;
        case kIccProfile: iccProfile = Read(int64_t(block.padded)); break;
        case kIndexedColorCount: indexedColorCount = int16_t(ReadU16()); break;
        case kTransparencyIndex: transparencyIndex = int16_t(ReadU16()); break;
        case kAlphaIdentifiers:
            for (uint64_t i = 0; i < (uint64_t(block.size) + 1) / 4; ++i)
                alphaIdentifiers.insert(ReadU32());
            break;
        default: break;
        }
    });
}

void PsdFileStruct::readGuides(const ContainerNode::ptr& root, uint64_t size)
{
    if (size < 16)
        return;
    ReadU32();
    Skip(8);
    const uint32_t count = ReadU32();
    uint64_t left = size - 16;
    QString text;
    if (left > 4) {
        for (uint32_t i = 0; i < count && left >= 5; ++i, left -= 5) {
            // A guide off the page, before its top or left, is stored
            // negative.
            const double position = int32_t(ReadU32()) / 32.0;
            DataView::Guideline guide;
            if (ReadU8() != 0) {
                guide.x = width / 2.0;
                guide.y = position;
            } else {
                guide.x = position;
                guide.y = height / 2.0;
                guide.angle = 90.0f;
            }
            text += DataView::GuidelineToString(guide) + QLatin1Char(';');
        }
    }
    if (!text.isEmpty())
        setData(TagsFileStruct::childContainer(root, "PELOR"), "Guidelines", text);
}

void PsdFileStruct::readThumbnailResource(uint64_t size)
{
    // A block too small for its header holds no thumbnail.
    if (size < 28)
        return;
    thumbnailFormat = ReadU32();
    thumbnailWidth = ReadU32();
    thumbnailHeight = ReadU32();
    thumbnailRowBytes = ReadU32();
    thumbnailTotalSize = ReadU32();
    thumbnailCompressedSize = ReadU32();
    thumbnailBitsPerPixel = ReadU16();
    thumbnailPlanes = ReadU16();
    thumbnailJpeg = Read(int64_t(size - 28));
}

void PsdFileStruct::readPathResource(uint16_t id, const QByteArray& name, uint64_t size)
{
    PsdPathResource entry;
    entry.id = id;
    const int zero = name.indexOf('\0');
    entry.name = MacRomanText(zero < 0 ? name : name.left(zero));
    entry.paths = SharedPtr<DataStorage::VPaths>(new DataStorage::VPaths);
    const QString trouble = ReadPathRecords(entry.paths, entry.offset, size);
    if (!trouble.isEmpty())
        warnDamaged("path", QStringLiteral("the path resource %1: %2 (the paths read are kept)").arg(id).arg(trouble));
    pathResources.push_back(std::move(entry));
}

void PsdFileStruct::TakeSaveResolution(const MetaData::ptr& metadata)
{
    resolutionX = resolutionY = double(screenResolutionSetting());
    resolutionUnit = 2;
    // The resource has no field for an aspect ratio without a size: a
    // resolution of no unit keeps the setting.
    const std::optional<StoredResolution> r = storedResolution(metadata);
    constexpr double kStep = 1.0 / 65536.0;
    if (r && r->sized()) {
        // As the resource holds them (pixels per inch, to its step), which
        // the Exif block gives too in the unit: a read of the file takes the
        // one value from both. Past the fields' largest the largest is
        // written, below their smallest step that step, and told.
        const auto held = [&](double v) {
            return std::round(std::clamp(v, kStep, kLargestResolution) / kStep) * kStep;
        };
        resolutionX = held(r->xPerInch());
        resolutionY = held(r->yPerInch());
        resolutionUnit = int(r->unit);
        const QString format = version == 2 ? QStringLiteral("a PSB") : QStringLiteral("a PSD");
        if (std::max(r->xPerInch(), r->yPerInch()) > kLargestResolution + kStep / 2)
            saveNotes << resolutionOutOfRange(*r, false, format,
                                              QStringLiteral("%1 pixels per inch").arg(kLargestResolution, 0, 'f', 5));
        if (std::min(r->xPerInch(), r->yPerInch()) < kStep / 2)
            saveNotes << resolutionOutOfRange(*r, true, format, QStringLiteral("1/65536 pixel per inch"));
    }
}

void PsdFileStruct::AddStdMetadata(const ContainerNode::ptr& root)
{
    const ContainerNode::ptr std = TagsFileStruct::childContainer(root, "STD");
    setData(std, "XResolution", InResolutionUnit(resolutionX));
    setData(std, "YResolution", InResolutionUnit(resolutionY));
    setData(std, "ResolutionUnit", unsigned(resolutionUnit));
    setData(std, "Width", unsigned(width));
    setData(std, "Height", unsigned(height));
    AddSummaryTexts(root);
    // The pixels are read as stored, not turned: the EXIF resource's
    // orientation stays theirs; without an Orientation entry, the XMP
    // packet's tiff:Orientation, as ImageMagick's -auto-orient turns the
    // picture by it (no save keeps the XMP property, every writer of EXIF
    // writes the turn as its Orientation).
    AddStoredOrientation(root, root->ContainerByPath("TMP/IFD0"), TreeXmpOrientation(root));
}

bool PsdFileStruct::ReadJpegThumbnail(DataStorage::PixelPlane& plane, int minSide, DataStorage::ProgressData* progress)
{
    if (thumbnailJpeg.isEmpty())
        return false;
    try {
        QByteArray bytes = thumbnailJpeg;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        JpegFileStruct jpeg(&buffer);
        jpeg.ReadHeader(true, false);
        if (int(std::max(jpeg.Width(), jpeg.Height())) < minSide)
            return false;
        jpeg.ReadPlane(plane, 1, false, 1, progress);
        return true;
    } catch (...) {
        return false;
    }
}

void PsdFileStruct::MakeJpegThumbnail(const DataStorage::PixelPlane& plane)
{
    ISize size;
    thumbnailJpeg = FileFormat::MakeJpegThumbnail(plane, 160, 100, &size);
    thumbnailFormat = 1;
    thumbnailWidth = uint32_t(size.w);
    thumbnailHeight = uint32_t(size.h);
    thumbnailRowBytes = (thumbnailWidth * 3 + 3) / 4 * 4;
    thumbnailTotalSize = thumbnailRowBytes * thumbnailHeight;
    thumbnailCompressedSize = uint32_t(thumbnailJpeg.size());
    thumbnailBitsPerPixel = 24;
    thumbnailPlanes = 1;
}

uint64_t PsdFileStruct::writeResourceHeader(uint16_t id, uint32_t size)
{
    WriteU32(fourCC("8BIM"));
    WriteU16(id);
    WriteU16(0);
    WriteU32(size);
    return 12;
}

uint64_t PsdFileStruct::writeResource(uint16_t id, const QByteArray& data)
{
    if (data.isEmpty())
        return 0;
    uint64_t n = writeResourceHeader(id, uint32_t(data.size()));
    n += uint64_t(WriteBytes(data.constData(), data.size()));
    if (data.size() & 1)
        n += uint64_t(WriteU8(0));
    return n;
}

uint64_t PsdFileStruct::writeGuides(const MetaData::ptr& metadata)
{
    if (!metadata)
        return 0;
    const MetaDataSection::ptr& section = metadata->GetSection("/PELOR");
    if (!section || !section->HasValue("Guidelines"))
        return 0;
    QByteArray horizontal, vertical;
    int count = 0;
    for (const DataView::Guideline& guide : DataView::GuidelinesFromText(section->GetValue("Guidelines").toString())) {
        const DataView::GuidelineOrientation orientation = DataView::guidelineOrientation(guide.angle);
        if (orientation == DataView::GuidelineOrientation::Angled)
            continue;
        const bool isHorizontal = orientation == DataView::GuidelineOrientation::Horizontal;
        // The position as its six-digit text, read back.
        const double position =
            QString::number(isHorizontal ? guide.y : guide.x, 'g', 6).toDouble() * 32.0;
        const uint32_t location = uint32_t(int32_t(std::clamp(position, -2147483648.0, 2147483647.0)));
        QByteArray& list = isHorizontal ? horizontal : vertical;
        const char entry[5] = {char(location >> 24), char(location >> 16), char(location >> 8), char(location),
                               char(isHorizontal ? 1 : 0)};
        list.append(entry, 5);
        ++count;
    }
    if (count == 0)
        return 0;
    QByteArray data;
    const auto u32 = [&data](uint32_t v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        data.append(bytes, 4);
    };
    u32(1);
    u32(576);
    u32(576);
    u32(uint32_t(count));
    data += horizontal + vertical;
    return writeResource(kGuides, data);
}

uint64_t PsdFileStruct::writeGlobalLight(const MetaData::ptr& metadata, uint16_t id)
{
    const MetaDataSection::ptr& section = metadata ? metadata->GetSection("/PELOR") : MetaDataSection::NullHandle();
    const char* key = id == kGlobalAngle ? kGlobalLightAngleKey : kGlobalLightAltitudeKey;
    if (!section || !section->HasValue(key))
        return 0;
    bool ok = false;
    const int value = section->GetValue(key).toInt(&ok);
    if (!ok)
        return 0;
    // The light the layers' kept effects are checked under (and read under
    // by a reader of this save).
    (id == kGlobalAngle ? globalAngle : globalAltitude) = normalizedAngle(value);
    const uint64_t n = writeResourceHeader(id, 4);
    return n + WriteU32(uint32_t(int32_t(value)));
}

PsdFileStruct::ResolutionUnits PsdFileStruct::resolutionUnits(const MetaData::ptr& metadata) const
{
    // The unit of the resolution (1 per inch, 2 per centimetre) and the
    // units the editor shows sizes in (1 inches, 2 centimetres, 3 points,
    // 4 picas, 5 columns): as a read of this resource kept them while the
    // document's unit is still the one read, else the unit's own length. A
    // unit of 0 (none of these) goes out as read too, as other readers
    // read it so.
    ResolutionUnits units;
    units.horizontal = units.vertical = resolutionUnit == 2 ? 1 : 2;
    units.width = units.height = units.horizontal;
    const MetaDataSection::ptr& section = metadata ? metadata->GetSection("/PELOR") : MetaDataSection::NullHandle();
    if (!section || !section->HasValue(kResolutionDisplayUnitsKey))
        return units;
    const QStringList fields =
        section->GetValue(kResolutionDisplayUnitsKey).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() != 4)
        return units;
    uint16_t kept[4] = {};
    for (int k = 0; k < 4; ++k) {
        bool ok = false;
        const unsigned value = fields[k].toUInt(&ok);
        const unsigned largest = k % 2 == 0 ? 2 : 5;
        if (!ok || value > largest)
            return units;
        kept[k] = uint16_t(value);
    }
    // A read takes a horizontal unit of 0 for per centimetre.
    if ((kept[0] == 0 ? 2 : kept[0]) != units.horizontal)
        return units;
    units.horizontal = kept[0];
    units.width = kept[1];
    units.vertical = kept[2];
    units.height = kept[3];
    return units;
}

uint64_t PsdFileStruct::writeExif(const ContainerNode::ptr& exifTree)
{
    if (!exifTree || exifTree->IsEmpty())
        return 0;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    BaseReadWrite block(&buffer, kBigEndian);
    block.WriteU16(kBigEndian);
    block.WriteU16(42);
    block.WriteU32(8);
    std::vector<uint32_t> positions;
    uint32_t nextField = 0;
    if (TagsFileStruct::WriteTags(exifTree, block, positions, nextField) == 0)
        return 0;
    return writeResource(kExif1, buffer.data());
}

uint64_t PsdFileStruct::WriteImageResources(const MetaData::ptr& metadata, const ContainerNode::ptr& exifTree,
                                            bool layerResources, bool paths)
{
    const int64_t start = Pos();
    WriteU32(0);
    uint64_t total = writeResourceHeader(kResolution, 16);
    const ResolutionUnits units = resolutionUnits(metadata);
    total += WriteU32(fixedResolution(resolutionX));
    total += WriteU16(units.horizontal);
    total += WriteU16(units.width);
    total += WriteU32(fixedResolution(resolutionY));
    total += WriteU16(units.vertical);
    total += WriteU16(units.height);
    if (layerResources && hasTargetLayer) {
        total += writeResourceHeader(kTargetLayer, 2);
        total += WriteU16(targetLayerIndex);
    }
    total += writeResource(kIptc, MakeIptcBlock(metadata));
    total += writeGuides(metadata);
    total += writeResource(kSoftware, pngSoftwareText());
    if (!thumbnailJpeg.isEmpty()) {
        QByteArray data;
        for (uint32_t v : {thumbnailFormat, thumbnailWidth, thumbnailHeight, thumbnailRowBytes, thumbnailTotalSize,
                           thumbnailCompressedSize}) {
            const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
            data.append(bytes, 4);
        }
        for (uint16_t v : {thumbnailBitsPerPixel, thumbnailPlanes}) {
            const char bytes[2] = {char(v >> 8), char(v)};
            data.append(bytes, 2);
        }
        total += writeResource(kThumbnail, data + thumbnailJpeg);
    }
    total += writeGlobalLight(metadata, kGlobalAngle);
    total += writeResource(kIccProfile, iccProfile);
    total += writeGlobalLight(metadata, kGlobalAltitude);
    if (!alphaIdentifiers.empty()) {
        total += writeResourceHeader(kAlphaIdentifiers, uint32_t(4 * alphaIdentifiers.size()));
        for (uint32_t id : alphaIdentifiers)
            total += WriteU32(id);
    }
    total += writeExif(exifTree);
    if (metadata)
        total += writeResource(kXmp, XmpPacketBytes(*metadata));
    if (layerResources && !selectedLayerIds.empty()) {
        const size_t count = std::min<size_t>(selectedLayerIds.size(), 0xFFFF);
        total += writeResourceHeader(kLayerSelection, uint32_t(2 + 4 * count));
        total += WriteU16(uint16_t(count));
        size_t written = 0;
        for (auto it = selectedLayerIds.begin(); written < count; ++it, ++written)
            total += WriteU32(*it);
    }
    if (paths)
        total += WritePathResources();
    const int64_t end = Pos();
    if (total > 0xFFFFFFFFu || !Seek(start))
        throwFormatError("Write error!");
    WriteU32(uint32_t(total));
    if (!Seek(end))
        throwFormatError("Write error!");
    return 4 + total;
}

} // namespace Pelor::Document::FileFormat
