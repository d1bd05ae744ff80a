// The JPEG format's entry points over JpegFileStruct; failures become the
// format's error text (logged for LoadPlane and Save, silent otherwise).

#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/core/StoredText.h"

#include "app/CountWords.h"
#include "app/VisibleText.h"
#include "cmm/planes/Thumbnail.h"
#include "cmm/profile/ProfileMatch.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/RowStrips.h"
#include "fileformat/core/ScreenResolution.h"
#include "fileformat/core/FileSaveOptionsJpeg.h"
#include "fileformat/jpeg/JpegFileStruct.h"
#include "fileformat/png/PngSoftware.h"
#include "cmm/planes/QImageConversion.h"
#include "fileformat/metadata/MetadataBridge.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/metadata/TagsFileStruct.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileDevice>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <optional>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

// The embedded profile: the joined APP2 chunks, as libjpeg's readers take
// them; without them, the profile resource (1039) of the Photoshop segments,
// as ImageMagick reads it; without that, the Exif block's InterColorProfile
// (tag 34675 in its first directory, which the tag reader files under
// "TMP/IFD0"), which exiftool reads where ImageMagick and Pillow pass it
// over. Null without any, and null with the damage told when the one taken
// cannot be used.
CMM::cProfile::ptr_t jpegProfile(const JpegFileStruct& jpeg, const ContainerNode::ptr& root, QStringList& damage)
{
    if (jpeg.m_source && (!jpeg.m_source->m_iccChunks.empty() || !jpeg.m_source->m_iccUnnumbered.empty()))
        return ReadEmbeddedProfile(jpeg.IccProfileBytes(), jpeg.ColorModel(), damage);
    if (jpeg.m_source && !jpeg.m_source->m_resourceProfile.isEmpty())
        return ReadEmbeddedProfile(jpeg.m_source->m_resourceProfile, jpeg.ColorModel(), damage);
    const ContainerNode::ptr ifd0 = root->ContainerByPath("TMP/IFD0");
    const DataNode::ptr node = ifd0 ? ifd0->Data(QByteArray("InterColorProfile")) : DataNode::ptr();
    const QByteArray bytes = node && !node->m_values.empty() ? node->m_values.front().toByteArray() : QByteArray();
    if (bytes.isEmpty())
        return {};
    return ReadEmbeddedProfile(bytes, jpeg.ColorModel(), damage);
}

// Logs damaged or truncated data the decoder went over (libjpeg fills what
// is missing) and an Adobe colour transform it does not know, and notes
// them as damage.
void jpegWarnDamaged(JpegFileStruct& jpeg, QIODevice* device)
{
    const auto* file = qobject_cast<const QFileDevice*>(device);
    const QString transform = jpeg.TransformWarning();
    if (!transform.isEmpty()) {
        qCWarning(logCategory(), "FileFormatJpeg: in \"%s\": %s",
                  file ? qUtf8Printable(visibleText(file->fileName())) : "(memory)", qUtf8Printable(transform));
        jpeg.NoteDamage(transform);
    }
    if (!jpeg.Damaged())
        return;
    qCWarning(logCategory(), "FileFormatJpeg: damaged or truncated JPEG data in \"%s\": %s",
              file ? qUtf8Printable(visibleText(file->fileName())) : "(memory)", qUtf8Printable(jpeg.WarningText()));
    jpeg.NoteDamage(QStringLiteral("damaged or truncated JPEG data: %1").arg(jpeg.WarningText()));
}

// A child container of the node; an empty one (the lookup's answer when
// there is none) is named and added.
ContainerNode::ptr jpegChild(const ContainerNode::ptr& parent, const char* name)
{
    ContainerNode::ptr child = parent->Container(QByteArray(name));
    if (child->IsEmpty()) {
        child->m_name = name;
        parent->AddContainer(child);
    }
    return child;
}

void jpegSetValue(const ContainerNode::ptr& container, const char* name, const QVariant& value)
{
    auto node = std::make_shared<DataNode>(QByteArray(name));
    node->m_values.push_back(value);
    container->AddData(node);
}

// The comment, Exif, IPTC and XMP segments into the tree (the XMP resource
// of the Photoshop segments without an XMP segment); the orientation (the
// Exif block's, else the XMP packet's), maker, model, author, copyright and (when complete and
// valid) resolution into the structure, or without a resolution in a unit
// the Photoshop segments' resolution resource. True when any of them but
// the resolution gave something.
bool jpegReadMetadata(JpegFileStruct& jpeg, const ContainerNode::ptr& root)
{
    const MyJpegSourceMgr* source = jpeg.m_source;
    jpeg.m_orientation = 1;
    if (!source)
        return false;
    // Without an EXIF Orientation, the XMP packet's (the Photoshop
    // segments' without an XMP segment), which ImageMagick's -auto-orient
    // and Pillow's exif_transpose turn the picture by; the EXIF field, read
    // below, wins.
    if (const unsigned turn = XmpOrientation(source->m_xmp.isEmpty() ? source->m_resourceXmp : source->m_xmp))
        jpeg.m_orientation = quint16(turn);
    bool found = false;
    bool exifSized = false;
    if (!source->m_comments.isEmpty()) {
        const ContainerNode::ptr text = jpegChild(jpegChild(root, "TMP"), "TEXT");
        for (int k = 0; k < source->m_comments.size(); ++k)
            jpegSetValue(text, QByteArray::number(k).constData(), source->m_comments[k]);
        found = true;
    }
    if (!source->m_exif.isEmpty()) {
        const auto readBlock = [](QByteArray block, const ContainerNode::ptr& into) {
            QBuffer buffer(&block);
            buffer.open(QIODevice::ReadOnly);
            TagsFileStruct tags(&buffer);
            try {
                return tags.ReadTags(into);
            } catch (const FileFormatError&) {
                return false;
            }
        };
        found = readBlock(source->m_exif, root) || found;
        // The later blocks are read into the same tree, as a PSD's EXIF
        // resources are: each of their fields over the one of its name,
        // the first's other fields kept, as exiftool reads them. One whose
        // first directory does not read (exiftool: "Bad IFD0 directory")
        // is left out, told.
        int merged = 0;
        for (const QByteArray& later : source->m_exifLater) {
            const ContainerNode::ptr alone = ContainerNode::Create(root->m_name);
            const ContainerNode::ptr ifd0 = readBlock(later, alone) ? alone->ContainerByPath("TMP/IFD0") : nullptr;
            if (ifd0 && !ifd0->IsEmpty() && readBlock(later, root)) {
                ++merged;
                found = true;
            }
        }
        if (!source->m_exifLater.empty())
            jpeg.NoteDamage(MyJpegSourceMgr::LaterSegmentsWords(int(source->m_exifLater.size()), merged,
                                                                "EXIF block (APP1)", "EXIF blocks (APP1)",
                                                                QStringLiteral("its first directory does not read")));
        // Its first directory's fields no save writes, for the saves to name.
        AddFirstDirectoryFieldsLeftOut(root);
        if (const ContainerNode::ptr ifd0 = root->ContainerByPath("TMP/IFD0")) {
            const auto value = [&](const char* name) {
                const DataNode::ptr node = ifd0->Data(QByteArray(name));
                return node && !node->m_values.empty() ? node->m_values.front() : QVariant();
            };
            if (const QVariant orientation = DirectoryOrientation(ifd0); orientation.isValid())
                jpeg.m_orientation = quint16(orientation.toUInt());
            // Make and Model are kept as their bytes: by the text rule,
            // as the other texts.
            jpeg.m_make = FieldText(value("Make")).trimmed();
            jpeg.m_model = FieldText(value("Model")).trimmed();
            jpeg.m_artist = FieldText(value("Artist")).trimmed();
            jpeg.m_copyright = FieldText(value("Copyright")).trimmed();
            const QVariant x = value("XResolution"), y = value("YResolution"), unit = value("ResolutionUnit");
            if (x.isValid() && y.isValid() && unit.isValid()) {
                const int u = unit.toInt();
                const double xr = x.toDouble(), yr = y.toDouble();
                // No unit (an aspect ratio) where no JFIF density says more.
                const bool sized = u == 2 || u == 3;
                if ((sized || (u == 1 && !jpeg.m_jfifDensity)) && xr > 0.0 && yr > 0.0 && std::isfinite(xr) &&
                    std::isfinite(yr)) {
                    jpeg.m_xResolution = xr;
                    jpeg.m_yResolution = yr;
                    jpeg.m_resolutionUnit = u;
                    exifSized = sized;
                }
            }
        }
    }
    // Where neither the JFIF density nor the EXIF block gives a
    // resolution in a unit, the resolution resource of the Photoshop
    // segments, as a PSD's is read (pixels per inch, the horizontal unit
    // kept as the unit) and as ImageMagick reads it.
    const QByteArray& resolution = source->m_resourceResolution;
    if (!exifSized && !(jpeg.m_jfifDensity && (jpeg.m_resolutionUnit == 2 || jpeg.m_resolutionUnit == 3)) &&
        resolution.size() >= 16) {
        const auto u32 = [&](int at) { return qFromBigEndian<quint32>(resolution.constData() + at); };
        const double xr = u32(0) / 65536.0, yr = u32(8) / 65536.0;
        const int unit = qFromBigEndian<quint16>(resolution.constData() + 4) == 1 ? 2 : 3;
        if (xr > 0.0 && yr > 0.0) {
            jpeg.m_xResolution = unit == 3 ? xr / 2.54 : xr;
            jpeg.m_yResolution = unit == 3 ? yr / 2.54 : yr;
            jpeg.m_resolutionUnit = unit;
        }
    }
    if (!source->m_iptc.isEmpty())
        found = TagsFileStruct::ReadIptc(root, source->m_iptc) || found;
    // The Photoshop segments' resources no save writes, for the saves to
    // name as a PSD read's.
    if (!source->m_resourcesLeftOut.empty()) {
        std::vector<uint16_t> sorted = source->m_resourcesLeftOut;
        std::sort(sorted.begin(), sorted.end());
        QStringList ids;
        for (const uint16_t id : sorted)
            ids << QString::number(id);
        jpegSetValue(jpegChild(jpegChild(root, "TMP"), "FileHints"), kImageResourcesLeftOutHint,
                     ids.join(QLatin1Char(' ')));
        found = true;
    }
    if (!source->m_xmp.isEmpty()) {
        jpegSetValue(jpegChild(root, "XMP"), "XMLPacket", source->m_xmp);
        if (!source->m_xmpExtended.isEmpty())
            jpegSetValue(jpegChild(root, "XMP"), "ExtendedXMP", source->m_xmpExtended);
        found = true;
    } else if (!source->m_resourceXmp.isEmpty()) {
        // Without an APP1 packet, the XMP resource of the Photoshop segments.
        jpegSetValue(jpegChild(root, "XMP"), "XMLPacket", source->m_resourceXmp);
        found = true;
    }
    if (!source->m_xmpExtensionDamage.isEmpty())
        jpeg.NoteDamage(source->m_xmpExtensionDamage);
    if (!source->m_xmpDuplicateDamage.isEmpty())
        jpeg.NoteDamage(source->m_xmpDuplicateDamage);
    if (!source->m_resourceDamage.isEmpty())
        jpeg.NoteDamage(source->m_resourceDamage);
    return found;
}

// "/TMP/FileHints" "FileFormat" and the "/STD" values of the structure.
void jpegAddStandardKeys(const JpegFileStruct& jpeg, const ContainerNode::ptr& root)
{
    jpegSetValue(jpegChild(jpegChild(root, "TMP"), "FileHints"), "FileFormat", QStringLiteral("JPEG"));
    const ContainerNode::ptr std = jpegChild(root, "STD");
    jpegSetValue(std, "XResolution", jpeg.m_xResolution);
    jpegSetValue(std, "YResolution", jpeg.m_yResolution);
    jpegSetValue(std, "ResolutionUnit", unsigned(jpeg.m_resolutionUnit));
    jpegSetValue(std, "Width", jpeg.Width());
    jpegSetValue(std, "Height", jpeg.Height());
    // The description, maker, model, author and copyright, as every reader
    // of a first directory gives them.
    AddSummaryTexts(root);
}

// The tree into the caller's metadata object in place (its sections copy
// on write), so every holder of the metadata sees the values.
void jpegTreeToMetaData(const ContainerNode::ptr& root, const MetaData::ptr& metadata)
{
    if (!root->IsEmpty())
        NodeToSection(*metadata->GetSectionRW("/").Detach(), root);
}


// The Exif thumbnail's bytes ("/TMP/IFD1" "JPEGInterchangeFormatArray");
// empty when there is none.
QByteArray jpegExifThumbnailBytes(const ContainerNode::ptr& root)
{
    const ContainerNode::ptr ifd1 = root->ContainerByPath("TMP/IFD1");
    if (!ifd1 || ifd1->IsEmpty())
        return QByteArray();
    const DataNode::ptr node = ifd1->Data(QByteArray("JPEGInterchangeFormatArray"));
    return node && !node->m_values.empty() ? node->m_values.front().toByteArray() : QByteArray();
}

// Whether the thumbnail has the main image's orientation class: both at
// least as wide as high, or both at most (a square matches either).
bool jpegSameOrientationClass(unsigned w, unsigned h, unsigned tw, unsigned th)
{
    if (h == 0 || th == 0)
        return false;
    const double a = double(w) / double(h);
    const double b = double(tw) / double(th);
    return (a >= 1.0 && b >= 1.0) || (a <= 1.0 && b <= 1.0);
}

// The Exif thumbnail decoded upright into the plane when it has the main
// image's orientation class and a larger side of at least minSide; any
// failure gives false.
bool jpegExifThumbnail(const JpegFileStruct& main, const ContainerNode::ptr& root, DataStorage::PixelPlane& plane,
                       int minSide, DataStorage::ProgressData* progress)
{
    QByteArray bytes = jpegExifThumbnailBytes(root);
    if (bytes.isEmpty())
        return false;
    try {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        JpegFileStruct thumb(&buffer);
        if (thumb.ReadHeader(true, false) != 1)
            return false;
        if (!jpegSameOrientationClass(main.Width(), main.Height(), thumb.Width(), thumb.Height()))
            return false;
        if (int64_t(std::max(thumb.Width(), thumb.Height())) < int64_t(minSide))
            return false;
        thumb.ReadPlane(plane, 1, false, main.m_orientation, progress);
        return true;
    } catch (...) {
        return false;
    }
}

// The stored size of the Exif thumbnail when its header reads and its
// orientation class matches; false otherwise.
bool jpegExifThumbnailSize(const JpegFileStruct& main, const ContainerNode::ptr& root, ISize& size)
{
    QByteArray bytes = jpegExifThumbnailBytes(root);
    if (bytes.isEmpty())
        return false;
    try {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        JpegFileStruct thumb(&buffer);
        if (thumb.ReadHeader(false, false) != 1 ||
            !jpegSameOrientationClass(main.Width(), main.Height(), thumb.Width(), thumb.Height()))
            return false;
        size = ISize(int(thumb.Width()), int(thumb.Height()));
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool FileFormatJpeg::Probe(QIODevice* device)
{
    if (!device)
        return false;
    if (!device->isOpen() || !device->isReadable()) {
        if (device->isOpen())
            device->close();
        if (!device->open(QIODevice::ReadOnly))
            return false;
    }
    try {
        JpegFileStruct jpeg(device);
        if (jpeg.ReadHeader(false, false) == 1)
            return true;
        m_error = textWithCause("Bad File Format", QStringLiteral("the JPEG stream holds tables and no image"));
        m_ownKindRefused = true;
    } catch (const FileFormatError& error) {
        m_error = error.m_message.contains(QLatin1String("Not a JPEG file"))
                      ? textWithCause("Bad File Format", error.m_message)
                      : error.m_message;
    } catch (...) {
        m_error = caughtFailureText();
    }
    return false;
}

DataStorage::ChannelSet FileFormatJpeg::ChooseChannels(DataStorage::ChannelSet channels)
{
    const uint32_t color = channels.bits() & DataStorage::kColorChannels.bits();
    return DataStorage::ChannelSet(color == kGrayChannels || color == 0x1E0 ? color : 0x1C);
}

int FileFormatJpeg::ThumbnailScale(unsigned width, unsigned height, int limit)
{
    const unsigned n = limit > 0 ? unsigned(limit) : 0u;
    for (unsigned scale : {8u, 4u, 2u})
        if (width / scale >= n || height / scale >= n)
            return int(scale);
    return 1;
}

bool FileFormatJpeg::RunQuiet(const std::function<bool()>& body)
{
    try {
        return body();
    } catch (const FileFormatError& error) {
        m_error = error.m_message;
    } catch (...) {
        m_error = caughtFailureText();
    }
    return false;
}

bool FileFormatJpeg::LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata)
{
    if (!metadata || !Probe(device))
        return false;
    return RunQuiet([&] {
        JpegFileStruct jpeg(device);
        if (jpeg.ReadHeader(true, true) != 1)
            return false;
        // The resolution as the load reads it: the JFIF density, the Exif
        // block over it.
        jpeg.ReadResolution();
        ContainerNode::ptr root = ContainerNode::Create();
        if (!jpegReadMetadata(jpeg, root))
            return false;
        jpegAddStandardKeys(jpeg, root);
        jpegTreeToMetaData(root, metadata);
        return true;
    });
}

bool FileFormatJpeg::LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                               MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress)
{
    m_warnings.clear();
    m_notes.clear();
    if (!Probe(device))
        return false;
    return RunGuarded("FileFormatJpeg", "LoadPlane", [&] {
        JpegFileStruct jpeg(device);
        if (jpeg.ReadHeader(true, true) != 1)
            return false;
        ContainerNode::ptr root = ContainerNode::Create();
        jpeg.ReadResolution();
        jpegReadMetadata(jpeg, root);
        jpeg.ReadPlane(plane, 1, true, jpeg.m_orientation, progress);
        // A value of no turn is ignored, as every reader of the field
        // ignores it: the picture shows as stored, told.
        if (jpeg.m_orientation < 1 || jpeg.m_orientation > 8)
            m_notes << formatText("the EXIF Orientation %1 is none of 1 to 8: the picture is read as stored, not "
                                  "turned")
                           .arg(jpeg.m_orientation);
        // The first picture of a multi-picture file is its primary image, the
        // one every viewer shows; the others are told.
        if (const uint32_t pictures = jpeg.m_source ? jpeg.m_source->m_mpfPictures : 0; pictures > 1)
            m_notes << formatText("the file holds %1 beside the one read, the first of its multi-picture (MPF) "
                                  "index; the JPEG reader reads one picture")
                           .arg(countOf(pictures - 1, "other picture", "other pictures"));
        jpegWarnDamaged(jpeg, device);
        profile = jpegProfile(jpeg, root, jpeg.m_damage);
        const CMM::cProfile::ptr_t read = profile;
        const bool missing = ResolveVirtualProfile(profile, jpeg.ColorModel());
        if (metadata) {
            jpegAddStandardKeys(jpeg, root);
            jpegTreeToMetaData(root, metadata);
            if (missing)
                metadata->GetSectionRW("/TMP/FileHints")->SetValue("MissingProfile", true);
            NoteProfileAsRead(*metadata, read, profile, jpeg.ColorModel());
        }
        DataStorage::PixelPlane exifThumbnail;
        if (preview && jpegExifThumbnail(jpeg, root, exifThumbnail, 256, nullptr)) {
            DataStorage::thumbnail(*preview, exifThumbnail, 256);
        } else if (preview) {
            const unsigned storedW = jpeg.Width();
            const unsigned storedH = jpeg.Height();
            jpeg.ReadHeader(true, true);
            DataStorage::PixelPlane reduced;
            jpeg.ReadPlane(reduced, ThumbnailScale(storedW, storedH, 512), false, jpeg.m_orientation, nullptr);
            reduced.setProfile(profile);
            DataStorage::thumbnail(*preview, reduced, 256);
        }
        CompactPlane(plane);
        m_warnings = jpeg.m_damage;
        return true;
    });
}

bool FileFormatJpeg::GetImageInfo(QIODevice* device, ImageInfo& info)
{
    if (!Probe(device))
        return false;
    return RunQuiet([&] {
        JpegFileStruct jpeg(device);
        if (jpeg.ReadHeader(false, true) != 1) {
            m_error = formatText("Bad File Format");
            return false;
        }
        jpegReadMetadata(jpeg, ContainerNode::Create());
        const bool swap = jpeg.m_orientation >= 5 && jpeg.m_orientation <= 8;
        info.width = int(swap ? jpeg.Height() : jpeg.Width());
        info.height = int(swap ? jpeg.Width() : jpeg.Height());
        info.bitsPerSample = 8;
        info.channels = jpeg.m_decompress->num_components;
        info.colorModel = jpeg.ColorModel();
        return info.width != 0 && info.height != 0;
    });
}

QList<ISize> FileFormatJpeg::GetThumbnailSizes(QIODevice* device)
{
    QList<ISize> sizes;
    if (!Probe(device))
        return sizes;
    try {
        JpegFileStruct jpeg(device);
        if (jpeg.ReadHeader(true, true) != 1) {
            m_error = formatText("Bad File Format");
            return sizes;
        }
        sizes.append(ISize(int(jpeg.Width()), int(jpeg.Height())));
        ContainerNode::ptr root = ContainerNode::Create();
        ISize thumb;
        if (jpegReadMetadata(jpeg, root) && jpegExifThumbnailSize(jpeg, root, thumb))
            sizes.append(thumb);
    } catch (const FileFormatError& error) {
        m_error = error.m_message.contains(QLatin1String("Not a JPEG file"))
                      ? textWithCause("Bad File Format", error.m_message)
                      : error.m_message;
        sizes.clear();
    } catch (...) {
        m_error = caughtFailureText();
        sizes.clear();
    }
    return sizes;
}

bool FileFormatJpeg::LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                                   DataStorage::ProgressData* progress)
{
    if (!Probe(device))
        return false;
    // A thumbnail needs a side of at least one pixel.
    if (largestSide < 1) {
        m_error = formatText("Bad File Format");
        return false;
    }
    return RunQuiet([&] {
        JpegFileStruct jpeg(device);
        if (jpeg.ReadHeader(true, true) != 1)
            return false;
        ContainerNode::ptr root = ContainerNode::Create();
        DataStorage::PixelPlane plane;
        if (jpegReadMetadata(jpeg, root) && jpegExifThumbnail(jpeg, root, plane, largestSide, progress))
            return DataStorage::thumbnail(image, plane, largestSide);
        plane = DataStorage::PixelPlane();
        jpeg.ReadPlane(plane, ThumbnailScale(jpeg.Width(), jpeg.Height(), largestSide), false, jpeg.m_orientation,
                       progress);
        QStringList unused;
        CMM::cProfile::ptr_t profile = jpegProfile(jpeg, root, unused);
        ResolveVirtualProfile(profile, jpeg.ColorModel());
        plane.setProfile(profile);
        return DataStorage::thumbnail(image, plane, largestSide);
    });
}

FileSaveOptionsPtr FileFormatJpeg::CreateSaveOptions(int model, int depth, const ISize&, unsigned capabilities,
                                                     unsigned lost, const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsJpeg(this, model, depth, capabilities, lost, section, false));
}

FileSaveOptionsPtr FileFormatJpeg::CreateSaveOptionsWithPanel(int model, int depth, const ISize&,
                                                              unsigned capabilities, unsigned lost,
                                                              const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsJpeg(this, model, depth, capabilities, lost, section, true));
}

static_assert(JPEG_MAX_DIMENSION == 65500, "MaxDimension is the library's side limit");

namespace {

// The colour space a save writes: the library's code and samples per
// pixel, and the plane's colour channels that give them; none (0
// components) for a colour space the format does not write.
struct JpegSaveSpace {
    int components = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    uint32_t channels = 0;
};

JpegSaveSpace jpegSaveSpace(int colorSpace)
{
    switch (colorSpace) {
    case 1:
        return {1, JCS_GRAYSCALE, kGrayChannels};
    case 2:
        return {3, JCS_RGB, 0x1Cu};
    case 4:
        return {4, JCS_CMYK, 0x1E0u};
    default:
        return {};
    }
}

// What the save takes from the metadata's "/STD" section: the resolution
// (the screen setting per inch unless the section holds the complete
// triple) and, with the Exif feature on, the creation date the Exif
// segment carries.
struct JpegSaveTexts {
    bool exifOn = false;
    double xResolution = 72;
    double yResolution = 72;
    unsigned unit = 2;
    QDateTime creation;
};

JpegSaveTexts jpegSaveTexts(const FileSaveOptionsJpeg& job)
{
    JpegSaveTexts texts;
    texts.exifOn = (job.m_capabilities & eFeature::ExifIptc) && (job.m_usedFeatures & eFeature::ExifIptc);
    texts.xResolution = screenResolutionSetting();
    texts.yResolution = texts.xResolution;
    const MetaData::ptr& metadata = job.m_metadata;
    const MetaDataSection::ptr& std = metadata ? metadata->GetSection("/STD") : MetaDataSection::NullHandle();
    if (!std)
        return texts;
    if (const std::optional<StoredResolution> r = storedResolution(metadata)) {
        texts.xResolution = r->x;
        texts.yResolution = r->y;
        texts.unit = r->unit;
    }
    if (texts.exifOn)
        texts.creation = std->GetValue("CreationDate").toDateTime();
    return texts;
}

// The compressor's parameters (size, colour space, quality with optimised
// Huffman tables, the Adobe marker, the JFIF densities) and the start of the
// stream. The JFIF densities are 16-bit: values outside 1..65535 (and NaN)
// would wrap, so they fall back on 72.
void jpegStartCompression(JpegFileStruct& jpeg, const DataStorage::PixelPlane& plane, const JpegSaveSpace& layout,
                          unsigned quality, const JpegSaveTexts& texts)
{
    jpeg.m_compress->image_width = JDIMENSION(plane.width());
    jpeg.m_compress->image_height = JDIMENSION(plane.height());
    jpeg.m_compress->in_color_space = layout.space;
    jpeg.m_compress->input_components = layout.components;
    jpeg.SetDefaults();
    jpeg.m_compress->optimize_coding = TRUE;
    jpeg.SetQuality(int(std::min(quality, 100u)));
    jpeg.m_compress->write_Adobe_marker = TRUE;
    // To the nearest whole value (a PNG's 11,811 per metre is 299.9994 per
    // inch: 300, not 299), the nearest the 16-bit field holds past its ends
    // (1 and 65,535, beside Exif's exact value; not 72, another resolution
    // on that axis alone); no unit (an aspect ratio) as the density unit 0
    // with the ratio in two 16-bit values.
    const auto density = [](double value) { return UINT16(std::clamp(std::round(value), 1.0, 65535.0)); };
    const auto [ratioX, ratioY] = wholeAspectRatio(texts.xResolution, texts.yResolution, 65535);
    if (texts.unit == 1 && ratioX != 0) {
        jpeg.m_compress->density_unit = 0;
        jpeg.m_compress->X_density = UINT16(ratioX);
        jpeg.m_compress->Y_density = UINT16(ratioY);
    } else {
        jpeg.m_compress->density_unit = texts.unit == 3 ? 2 : 1;
        jpeg.m_compress->X_density = density(texts.xResolution);
        jpeg.m_compress->Y_density = density(texts.yResolution);
    }
    jpeg.StartCompress(true);
}

// A data node of one value added to the container.
void jpegAddValue(const ContainerNode::ptr& container, const char* name, const QVariant& value)
{
    auto node = std::make_shared<DataNode>(QByteArray(name));
    node->m_values.push_back(value);
    container->AddData(node);
}

// The Exif segment's first directory: the pixels' orientation (1 where the
// reader turned them upright) and resolution, and with
// the Exif feature the software, the date, the summary texts (description,
// maker, model, author, copyright) and the "EXIF"
// (with the picture's size and colour space) and "GPS" directories of the
// metadata. The directories also describe the stream, as the EXIF standard
// asks of a JPEG file: the chroma samples' siting (centred, as libjpeg
// samples them) and the order of its components (Y, Cb, Cr; Y alone; R, G,
// B), which the standard has no codes for in a CMYK stream.
ContainerNode::ptr jpegExifDirectory(const FileSaveOptionsJpeg& job, const DataStorage::PixelPlane& plane,
                                     const JpegSaveTexts& texts, J_COLOR_SPACE stored)
{
    const MetaData::ptr& metadata = job.m_metadata;
    ContainerNode::ptr ifd0 = ContainerNode::Create("IFD0");
    jpegAddValue(ifd0, "Orientation", StoredOrientation(*metadata));
    jpegAddValue(ifd0, "XResolution", texts.xResolution);
    jpegAddValue(ifd0, "YResolution", texts.yResolution);
    jpegAddValue(ifd0, "ResolutionUnit", texts.unit);
    jpegAddValue(ifd0, "YCbCrPositioning", 1u);
    if (!texts.exifOn)
        return ifd0;
    jpegAddValue(ifd0, "Software", pngSoftwareText());
    jpegAddValue(ifd0, "DateTime", QDateTime::currentDateTime());
    AddSummaryTextEntries(ifd0, *metadata);
    AddFirstDirectoryTextEntries(ifd0, *metadata);
    ContainerNode::ptr exif = ExifDirectoryNode(*metadata);
    jpegAddValue(exif, "ExifVersion", QByteArray("0231"));
    AddFlashpixVersion(exif);
    const char* components = stored == JCS_YCbCr     ? "\x01\x02\x03"
                             : stored == JCS_GRAYSCALE ? "\x01\x00\x00"
                             : stored == JCS_RGB       ? "\x04\x05\x06"
                                                       : nullptr;
    if (components)
        jpegAddValue(exif, "ComponentsConfiguration", QByteArray(components, 4));
    jpegAddValue(exif, "PixelXDimension", unsigned(plane.width()));
    jpegAddValue(exif, "PixelYDimension", unsigned(plane.height()));
    bool srgb = false;
    if (const CMM::cProfile::ptr_t own = CMM::profileOf(plane.profile())) {
        const QString* desc = own->Tag<QString>(0x64657363u);
        srgb = desc && desc->startsWith(QLatin1String("sRGB")) && CMM::MatchesSRGB(*own);
    } else {
        srgb = job.m_colorSpace == 2;
    }
    jpegAddValue(exif, "ColorSpace", srgb ? 1u : 65535u);
    if (texts.creation.isValid())
        jpegAddValue(exif, "DateTimeOriginal", texts.creation);
    ifd0->AddContainer(exif);
    ifd0->AddContainer(GpsDirectoryNode(*metadata));
    return ifd0;
}

// With metadata: the Exif segment (its first directory and the thumbnail's
// directory of 256 pixels at quality 90) and, with the Exif feature, the XMP,
// Photoshop (IPTC) and comment segments. The lines of what does not fit its
// segment: the fields an Exif block too large leaves out, an XMP packet
// left out, the comments cut.
QStringList jpegWriteMetadataMarkers(JpegFileStruct& jpeg, const FileSaveOptionsJpeg& job,
                                     const DataStorage::PixelPlane& plane, const JpegSaveTexts& texts)
{
    const MetaData::ptr& metadata = job.m_metadata;
    if (!metadata)
        return {};
    ContainerNode::ptr ifd0 = jpegExifDirectory(job, plane, texts, jpeg.m_compress->jpeg_color_space);
    // The thumbnail is of the same pixels, turned as they are.
    ContainerNode::ptr ifd1 = ContainerNode::Create("IFD1");
    jpegAddValue(ifd1, "Orientation", StoredOrientation(*metadata));
    jpegAddValue(ifd1, "XResolution", 72.0);
    jpegAddValue(ifd1, "YResolution", 72.0);
    jpegAddValue(ifd1, "ResolutionUnit", 2u);
    jpegAddValue(ifd1, "Compression", 6u);
    jpegAddValue(ifd1, "JPEGInterchangeFormatArray", MakeJpegThumbnail(plane, 256, 90));
    int64_t wholeSize = 0;
    const QStringList left = jpeg.WriteExifMarker(ifd0, ifd1, &wholeSize);
    QStringList lines;
    if (!left.isEmpty())
        lines << FieldsNotKeptLine("EXIF field", left,
                                   QStringLiteral("the JPEG writer writes an EXIF block of at most 65,530 bytes, and "
                                                  "the whole would hold %1")
                                       .arg(countOf(wholeSize, "byte", "bytes")));
    if (texts.exifOn) {
        if (const QString xmp = jpeg.WriteXmpMarker(metadata); !xmp.isEmpty())
            lines << xmp;
        jpeg.WritePhotoshopMarker(metadata);
        lines << jpeg.WriteCommentMarkers(metadata);
    }
    return lines;
}

// The ICC profile where it is kept: the plane's own, or for a plane without
// one the working profile of its colour kind; none where the user leaves it
// out.
void jpegWriteProfile(JpegFileStruct& jpeg, const FileSaveOptionsJpeg& job, const DataStorage::PixelPlane& plane)
{
    const bool keepProfile = ProfileWritten(job);
    const int kind = colorModelOfChannels(plane.presentChannels(DataStorage::kColorChannels));
    const QByteArray icc = EmbeddedProfileBytes(plane, keepProfile, kind, job.m_metadata);
    if (!icc.isEmpty())
        jpeg.WriteIccMarkers(reinterpret_cast<const uint8_t*>(icc.constData()), uint32_t(icc.size()));
}

// The plane's rows, one progress step each: 8-bit samples of the colour
// space's channels, CMYK inverted as Adobe writes it.
void jpegWriteRows(JpegFileStruct& jpeg, const DataStorage::PixelPlane& plane, const JpegSaveSpace& layout,
                   DataStorage::ProgressData*& progress)
{
    DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(plane.height());
    const size_t rowBytes = size_t(plane.width()) * size_t(layout.components);
    std::vector<unsigned char> row(rowBytes, 0);
    unsigned char* rows[1] = {row.data()};
    RowStripReader strips(plane, DataStorage::PixelFormat(DataStorage::ChannelSet(layout.channels), -1),
                          plane.width());
    for (int y = 0; y < plane.height(); ++y) {
        const uint8_t* source = strips.Row(y);
        if (layout.components == 4)
            for (size_t k = 0; k < rowBytes; ++k)
                row[k] = static_cast<unsigned char>(255 - source[k]);
        else
            std::memcpy(row.data(), source, rowBytes);
        jpeg.WriteScanlines(rows, 1);
        StepProgress(progress);
    }
}

} // namespace

bool FileFormatJpeg::Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress)
{
    auto* job = dynamic_cast<FileSaveOptionsJpeg*>(options.get());
    if (!job || !job->m_device)
        return false;
    const DataStorage::PixelPlane& plane = job->m_plane;
    const JpegSaveSpace layout = jpegSaveSpace(job->m_colorSpace);
    if (layout.components == 0) {
        qCCritical(logCategory(), "FileFormatJpeg::Save() : Unsupported color space");
        m_error = formatText("Unsupported color space!");
        return false;
    }
    // The library cannot write an empty picture, nor one above its side
    // limit (which would end in its error after the header was written).
    if (plane.width() <= 0 || plane.height() <= 0) {
        m_error = formatText("Bad image size!");
        return false;
    }
    if (const QString refusal = SideLimitRefusal(plane.width(), plane.height()); !refusal.isEmpty()) {
        m_error = refusal;
        return false;
    }
    // The colour channels of the plane must be those the colour space
    // writes, or the rows would not fit the row buffer; samples of other
    // element types are converted to 8 bits as the rows are read.
    if (plane.presentChannels(DataStorage::kColorChannels).bits() != layout.channels) {
        m_error = formatText("Unsupported color space!");
        return false;
    }

    // The library's errors, a failed write or a cancellation end the save
    // here with their text (the device then holds a partial stream).
    return RunGuarded("FileFormatJpeg", "Save", [&] {
        JpegFileStruct jpeg(job->m_device, JpegFileStruct::ForWriting{});
        const JpegSaveTexts texts = jpegSaveTexts(*job);
        jpegStartCompression(jpeg, plane, layout, job->m_quality, texts);
        m_warnings << jpegWriteMetadataMarkers(jpeg, *job, plane, texts);
        jpegWriteProfile(jpeg, *job, plane);
        jpegWriteRows(jpeg, plane, layout, progress);
        jpeg.FinishCompress();
        return true;
    });
}

} // namespace Pelor::Document::FileFormat
