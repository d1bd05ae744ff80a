// The PSD and PSB formats' entry points over PsdFileStruct.

#include "fileformat/psd/FileFormatPSD.h"

#include "app/VisibleText.h"
#include "cmm/core/Signature.h"
#include "cmm/core/ToneCurve.h"
#include "cmm/planes/Thumbnail.h"
#include "cmm/profile/ProfileMatch.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/RasterLayer.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsPSD.h"
#include "fileformat/core/ScreenResolution.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "fileformat/metadata/MetadataBridge.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/metadata/TagsFileStruct.h"
#include "fileformat/png/PngSoftware.h"
#include "fileformat/psd/PsdFileStruct.h"
#include "fileformat/psd/PsdKeptRecord.h"
#include "fileformat/psd/PsdKeys.h"
#include "fileformat/psd/PsdLayerVisitor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Pelor::Document::FileFormat {

namespace {

// The names of the layers kept as a file's fill record (a noise gradient's,
// a pattern's) whose pixels a save without the profile converts: the
// record's colours are the dropped profile's, so the layer goes out as its
// pixels.
class ConvertedFills : public LayerVisitor {
public:
    ConvertedFills() : LayerVisitor(true, true) {}
    void VisitRasterLayer(RasterLayer& layer) override
    {
        if (layer.GetPlane() && layer.GetFileRecord().IsOf(kPsdRecordTag))
            names << layer.Name();
    }
    QStringList names;
};

// Walks the file to its layer and mask information: header, colour mode
// data, image resources into the root, the layers.
void readToImageData(PsdFileStruct& file, const ContainerNode::ptr& root)
{
    file.ReadHeader();
    file.ReadColorModeData(26);
    file.ReadImageResources(file.imageResourcesOffset, root);
    file.ReadLayerAndMaskInfo(file.layerMaskOffset);
}

// "/TMP/FileHints" "FileFormat" = "PSD" (for PSB files too), the EXIF
// resource's first-directory fields no save writes
// (kFirstDirectoryFieldsLeftOutHint), a duotone's
// data (kDuotoneDataHint) and the image resources no save writes
// (kImageResourcesLeftOutHint), the linked files read
// (kLinkedFilesLeftOutHint), the "/STD" summary, then the tree into the caller's metadata object itself (its
// sections copy on write), so every holder of it sees the values.
void fillMetaData(PsdFileStruct& file, const ContainerNode::ptr& root, const MetaData::ptr& metadata)
{
    const ContainerNode::ptr hints =
        TagsFileStruct::childContainer(TagsFileStruct::childContainer(root, "TMP"), "FileHints");
    hints->AddData(DataNode::Create("FileFormat", QStringLiteral("PSD")));
    // The EXIF resource's first-directory fields no save writes.
    AddFirstDirectoryFieldsLeftOut(root);
    // A duotone reads as grey; its inks (the colour mode data, in a form of
    // the editor's own) are kept for the PSD saves of the grey picture.
    if (file.colorMode == 8 && !file.colorModeData.empty())
        hints->AddData(DataNode::Create(
            kDuotoneDataHint, QByteArray(reinterpret_cast<const char*>(file.colorModeData.data()),
                                         qsizetype(file.colorModeData.size()))));
    // The resources no save writes again, for the saves to name.
    if (!file.resourcesLeftOut.empty()) {
        std::vector<uint16_t> sorted = file.resourcesLeftOut;
        std::sort(sorted.begin(), sorted.end());
        QStringList ids;
        for (const uint16_t id : sorted)
            ids << QString::number(id);
        hints->AddData(DataNode::Create(kImageResourcesLeftOutHint, ids.join(QLatin1Char(' '))));
    }
    // The linked files of its smart objects, which no save writes again.
    if (!file.linkedFilesLeftOut.isEmpty())
        hints->AddData(DataNode::Create(kLinkedFilesLeftOutHint, file.linkedFilesLeftOut.join(QLatin1Char('\n'))));
    file.AddStdMetadata(root);
    NodeToSection(*metadata->GetSectionRW("/").Detach(), root);
    // An indexed file (mode 2, a table of 256 colours) reads as RGB and a
    // bitmap (mode 0) as grey.
    if (file.colorMode == 2 || file.colorMode == 0)
        NoteIndexedSource(*metadata, file.colorMode == 2 ? 256 : 0);
}

// The colour model of a plane's channels: gray 1, RGB 2, CMYK 3, Lab 4,
// indexed 5, else 0.
int modelOfPlane(const DataStorage::PixelPlane& plane)
{
    if (plane.hasChannel(12))
        return 5;
    return planeColorModel(plane);
}

// Whether the profile's tone curves pass every sample through: a linear
// profile, as the editor gives its 32-bit documents.
bool hasLinearCurves(const CMM::cProfile& profile)
{
    const bool gray = profile.colorSpace == CMM::Sig("GRAY");
    for (const uint32_t tag : {CMM::Sig("rTRC"), CMM::Sig("gTRC"), CMM::Sig("bTRC"), CMM::Sig("kTRC")}) {
        if (gray != (tag == CMM::Sig("kTRC")))
            continue;
        const CMM::cToneCurve* curve = profile.Tag<CMM::cToneCurve>(tag);
        if (!curve)
            return false;
        for (uint32_t v = 0; v <= 0xFFFF; v += 0x1000)
            if (std::abs(int(curve->Eval(uint16_t(v))) - int(v)) > 131)
                return false;
    }
    return true;
}

// The profile the file's samples are in, for a plane or document of the
// model: the embedded one, resolved as for every format (ResolveVirtualProfile),
// or the model's own profile for a file without one (the return is then
// true). A 32-bit file is the exception: the editor stores its samples and
// colours display-encoded, as in the model's own space, beside a linear
// profile (its merged image through that profile is far lighter than the
// editor's own view), so such a profile is not the samples' space and the
// file reads as one without a profile; its output then carries the profile
// its pixels are in. `read` gets the embedded profile as read where the
// samples are in it (NoteProfileAsRead).
bool samplesProfile(PsdFileStruct& file, int model, CMM::cProfile::ptr_t& profile,
                    CMM::cProfile::ptr_t* read = nullptr)
{
    profile = ReadEmbeddedProfile(file.iccProfile, model, file.m_damage);
    if (read)
        *read = profile;
    const bool missing = ResolveVirtualProfile(profile, model, SampleTypeOfBits(file.bitsPerSample));
    if (file.bitsPerSample == 32 && profile && hasLinearCurves(*profile)) {
        profile.reset();
        ResolveVirtualProfile(profile, model);
        if (read)
            read->reset();
    }
    return missing;
}

// Whether a save of that many bits a sample would write its samples beside a
// profile that the read does not take as theirs (samplesProfile: a linear
// profile of a 32-bit file, which reads as one without a profile).
bool profileReadAsOthers(uint16_t bits, const CMM::cProfile::ptr_t& profile)
{
    return bits == 32 && profile && hasLinearCurves(*profile);
}

// The words of a profile that such a save does not keep.
QString linearProfileNotKept(const CMM::cProfile& profile)
{
    const QString* description = profile.Tag<QString>(0x64657363u);
    return QStringLiteral("the colour profile \"%1\" is not kept: a 32-bit file beside a linear profile is read "
                          "in its colour model's own space, so its pixels are converted into the working profile, "
                          "as where the profile is left out")
        .arg(description ? visibleText(*description) : QStringLiteral("without a description"));
}

// Runs a read of the file: a refusal in the format's words alone is given
// where it happened (PsdFileStruct::Located).
template <class Body>
auto located(PsdFileStruct& file, Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const FileFormatError& e) {
        throw FileFormatError(file.Located(e.m_message));
    }
}

// The duotone data a grey 8- or 16-bit save writes again, as read, with
// the file's mode set to duotone; a save that cannot keep it (of another
// colour model or 32 bits) adds a warning saying so.
QByteArray keptDuotone(const MetaData::ptr& metadata, PsdFileStruct& file, QStringList& warnings)
{
    const MetaDataSection::ptr& hints =
        metadata ? metadata->GetSection("/TMP/FileHints") : MetaDataSection::NullHandle();
    const QByteArray data = hints ? hints->GetValue(kDuotoneDataHint).toByteArray() : QByteArray();
    if (data.isEmpty())
        return data;
    if (file.colorMode != 1 || file.bitsPerSample == 32) {
        warnings << DuotoneSaveWarning(metadata);
        return QByteArray();
    }
    file.colorMode = 8;
    return data;
}

// The colour mode data section: a duotone's data, the high-dynamic-range
// toning block of a 32-bit file, else none.
void writeColorModeData(PsdFileStruct& file, const QByteArray& duotone)
{
    if (!duotone.isEmpty()) {
        file.WriteU32(uint32_t(duotone.size()));
        file.WriteBytes(duotone.constData(), duotone.size());
        return;
    }
    if (file.bitsPerSample != 32) {
        file.WriteU32(0);
        return;
    }
    file.WriteU32(74);
    file.WriteU32(fourCC("hdrt"));
    file.WriteU32(3);
    file.WriteFloat(0.5f);
    file.WriteU32(2);
    file.WriteU32(8);
    const QString name = QStringLiteral("Default");
    for (QChar c : name)
        file.WriteU16(c.unicode());
    file.WriteU16(0);
    for (uint16_t v : {2, 2})
        file.WriteU16(v);
    file.WriteU32(0);
    for (uint16_t v : {255, 255, 257})
        file.WriteU16(v);
    file.WriteU32(0);
    file.WriteU32(0);
    file.WriteFloat(16.0f);
    file.WriteU32(1);
    file.WriteFloat(0.0f);
    file.WriteFloat(1.0f);
}

void addData(const ContainerNode::ptr& container, const char* name, const QVariant& value)
{
    container->AddData(DataNode::Create(QByteArray(name), value));
}

// The file's colour mode for the colour channels of a saved plane: gray,
// RGB, CMYK or Lab.
struct SaveMode {
    uint32_t colours;
    uint16_t mode;
    int model;
};

const SaveMode& saveModeOf(DataStorage::ChannelSet set)
{
    static constexpr SaveMode kModes[] = {{0x2, 1, 1}, {0x1C, 3, 2}, {0x1E0, 4, 3}, {0xE00, 9, 4}};
    const auto* mode = std::find_if(std::begin(kModes), std::end(kModes),
                                    [&](const SaveMode& m) { return m.colours == (set.bits() & 0x1FFE); });
    if (mode == std::end(kModes))
        throwFormatError("Unsupported color space!");
    return *mode;
}

// Refuses a save the format cannot hold: a depth other than 8, 16 or 32
// bits, an empty plane, a side past the limit of the kind of file (PSD or
// PSB) written.
void checkSavedPicture(const DataStorage::PixelPlane& plane, uint16_t bits, uint16_t version)
{
    if (bits != 8 && bits != 16 && bits != 32)
        throwFormatError("Unsupported bit depth!");
    if (plane.width() < 1 || plane.height() < 1)
        throwFormatError("Write error!");
    FileFormatPSD psd;
    FileFormatPSB psb;
    FileFormatBase& written = version == 2 ? static_cast<FileFormatBase&>(psb) : psd;
    if (const QString refusal = written.SideLimitRefusal(plane.width(), plane.height()); !refusal.isEmpty())
        throw FileFormatError(refusal);
}

// The 26-byte header of the file's fields.
void writeHeader(PsdFileStruct& file)
{
    file.WriteU32(fourCC("8BPS"));
    file.WriteU16(file.version);
    file.WriteU16(0);
    file.WriteU16(0);
    file.WriteU16(0);
    file.WriteU16(file.channelCount);
    file.WriteU32(file.height);
    file.WriteU32(file.width);
    file.WriteU16(file.bitsPerSample);
    file.WriteU16(file.colorMode);
}

// The "/STD" value a save writes beside the resolution.
struct SummaryValues {
    QDateTime creation;
};

// The "/STD" values of the metadata; the file takes their resolution, to
// the resolution resource's step of a 65,536th, or the screen resolution
// where they give none PSD can name (none of at least that step, which a
// reader of the file would read as none; a unit other than per inch and
// per centimetre).
SummaryValues takeSummary(PsdFileStruct& file, const MetaData::ptr& metadata)
{
    file.TakeSaveResolution(metadata);
    SummaryValues values;
    const MetaDataSection::ptr& std = metadata ? metadata->GetSection("/STD") : MetaDataSection::NullHandle();
    if (!std)
        return values;
    values.creation = std->GetValue("CreationDate").toDateTime();
    return values;
}

// The EXIF tree of a save: the metadata's texts of the first directory,
// its EXIF and GPS directories with the values the save sets (the
// summary's, the file's resolution and size, whether the plane is sRGB);
// none of the fields that describe another file's picture (a TIFF's strips
// would point at nothing here).
ContainerNode::ptr exifTree(const PsdFileStruct& file, const MetaData& metadata, const SummaryValues& summary,
                            const DataStorage::PixelPlane& plane)
{
    ContainerNode::ptr exif = ContainerNode::Create("IFD0");
    // The description, maker, model, author and copyright, and the other
    // texts.
    AddSummaryTextEntries(exif, metadata);
    AddFirstDirectoryTextEntries(exif, metadata);
    // The pixels' orientation: the file's where a reader kept them as
    // stored (a PSD's, a WebP's), 1 where it turned them upright.
    addData(exif, "Orientation", StoredOrientation(metadata));
    addData(exif, "Software", pngSoftwareText());
    addData(exif, "DateTime", QDateTime::currentDateTime());
    addData(exif, "XResolution", file.InResolutionUnit(file.resolutionX));
    addData(exif, "YResolution", file.InResolutionUnit(file.resolutionY));
    addData(exif, "ResolutionUnit", unsigned(file.resolutionUnit));
    ContainerNode::ptr exifIfd = ExifDirectoryNode(metadata);
    addData(exifIfd, "ExifVersion", QByteArray("0231"));
    addData(exifIfd, "PixelXDimension", file.width);
    addData(exifIfd, "PixelYDimension", file.height);
    const CMM::cProfile::ptr_t profile = CMM::profileOf(plane.profile());
    const QString* description = profile ? profile->Tag<QString>(0x64657363u) : nullptr;
    const bool srgb = profile ? description && description->left(4) == QLatin1String("sRGB") && CMM::MatchesSRGB(*profile)
                              : file.colorMode == 3;
    addData(exifIfd, "ColorSpace", srgb ? 1u : 0xFFFFu);
    if (summary.creation.isValid())
        addData(exifIfd, "DateTimeOriginal", summary.creation);
    exif->AddContainer(exifIfd);
    exif->AddContainer(GpsDirectoryNode(metadata));
    return exif;
}

// The job's layer records and selection into the file; with alpha, the
// merged image's transparency as alpha channel 0.
void takeLayerRecords(PsdFileStruct& file, const FileSaveOptionsPSD& job, bool useAlpha)
{
    for (const auto& record : job.m_layerRecords)
        if (record)
            file.layerRecords.push_back(*record);
    file.selectedLayerIds = job.m_layerMap;
    // The target layer's index names the record of the first selected
    // layer (counted from the bottom record), one of those the selection
    // names, for readers that go by the index alone; without a selection
    // neither is written, and the save's read selects no layer either.
    file.hasTargetLayer = false;
    for (size_t k = 0; k < file.layerRecords.size() && k <= 0xFFFF; ++k) {
        const uint32_t id = file.layerRecords[k].layerId;
        if (id == job.m_targetRecord || (!file.hasTargetLayer && file.selectedLayerIds.count(id))) {
            file.targetLayerIndex = uint16_t(k);
            file.hasTargetLayer = true;
            if (id == job.m_targetRecord)
                break;
        }
    }
    if (useAlpha) {
        file.alphaIdentifiers.insert(0);
        file.hasMergedAlpha = true;
    }
}

// Whether the document is a flat picture, the one layer a flat file reads
// as: a raster layer of the page's size at its origin, opaque, drawn as it
// is (visible, Normal at full opacity and fill, in every colour channel,
// without mask, vector mask, Blend If, effects, locks or a kept record of a
// file's layer, its fill, mask data or blocks), and
// named as a flat read names it: "Background" (the name a PSD without layer
// records reads with), or "Layer 1" where the plane has no alpha channel (a
// picture read from a file without alpha). Saved without layer records it
// reads back as it is; any other document keeps its layer records, one
// layer too.
bool flatPicture(const DocumentData& document)
{
    const auto& children = document.Root()->Children();
    const auto* raster = children.size() == 1 ? dynamic_cast<const RasterLayer*>(children.front().get()) : nullptr;
    if (!raster || !raster->GetPlane() || !raster->GetFileRecord().IsEmpty() ||
        !raster->MaskFileRecord().IsEmpty() || !raster->BlocksFileRecord().IsEmpty())
        return false;
    const DataStorage::PixelPlane& plane = *raster->GetPlane();
    const DataStorage::DataChannel* alpha = plane.channel(kPsdAlphaId);
    const QString background = QCoreApplication::translate("Document", "Background");
    const QString unnamed = QCoreApplication::translate("Document", "Layer %1").arg(QStringLiteral("1"));
    if (raster->Name() != background && !(raster->Name() == unnamed && !alpha))
        return false;
    if (plane.size() != document.Size() || raster->Offset() != DPoint(0, 0) || !raster->IsVisible() ||
        (alpha && !IsAlphaUniformlyOpaque(*alpha, false)))
        return false;
    const uint32_t kept = Layer::ClippedToBelow | Layer::KnockoutShallow | Layer::KnockoutDeep;
    if ((raster->Flags() & kept) != 0 || raster->Locks() != 0 || raster->Mask() || raster->VectorMask() ||
        !raster->Effects().empty() || (raster->CombinerFilter() && !raster->CombinerFilter()->isIdentity()))
        return false;
    const uint32_t colours = document.Channels().bits() & 0x1FFEu;
    if ((raster->Channels().bits() & colours) != colours)
        return false;
    const LayerCombiner* combiner = raster->Combiner().get();
    return !combiner || (combiner->Mode() == BlendMode::Normal && combiner->Opacity() == 1.0f &&
                         combiner->FillOpacity() == 1.0f);
}

} // namespace

bool FileFormatPSD::Probe(QIODevice* device)
{
    if (!device)
        return false;
    if (!openForProbe(device, m_error))
        return false;
    device->seek(0);
    const QByteArray head = device->peek(12);
    if (head == QByteArray("8BPS\0\1\0\0\0\0\0\0", 12) || head == QByteArray("8BPS\0\2\0\0\0\0\0\0", 12))
        return true;
    // What of the first 12 bytes is not a header's: the signature, the
    // version (1 PSD, 2 PSB), the six reserved zero bytes.
    QString cause;
    if (!head.startsWith("8BPS"))
        cause = head.size() < 4 ? QStringLiteral("the file holds %1, fewer than the signature \"8BPS\"")
                                      .arg(countOf(head.size(), "byte", "bytes"))
                                : QStringLiteral("the file does not begin with the signature \"8BPS\" (it begins "
                                                 "with the bytes %1)")
                                      .arg(QString::fromLatin1(head.left(4).toHex(' ')));
    else if (head.size() < 12)
        cause = QStringLiteral("the file ends at byte %1, inside the header").arg(head.size());
    else if (const int v = uint8_t(head[4]) << 8 | uint8_t(head[5]); v != 1 && v != 2)
        cause = QStringLiteral("the header gives version %1, where the format has 1 (PSD) and 2 (PSB)").arg(v);
    else
        cause = QStringLiteral("the six reserved bytes after the version are not zero");
    m_error = textWithCause("Bad File Format", QStringLiteral("header: %1").arg(cause));
    return false;
}

int FileFormatPSD::ChooseColorModel(int model) { return model >= 1 && model <= 4 ? model : 2; }

int FileFormatPSD::ChooseDepth(int depth)
{
    if (depth == -4 || depth == -3)
        return -3;
    return depth == -2 ? -2 : -1;
}

DataStorage::ChannelSet FileFormatPSD::ChooseChannels(DataStorage::ChannelSet channels)
{
    switch (channels.bits() & 0x1FFE) {
    case 0x2: return 0x2002;
    case 0x1E0: return 0x21E0;
    case 0xE00: return 0x2E00;
    default: return 0x201C;
    }
}

void FileFormatPSD::LostPlaneFeatures(const DataStorage::PixelPlane& plane, const CMM::cProfile::ptr_t& profile,
                                      const MetaData::ptr& metadata, uint32_t& used, uint32_t& lost)
{
    FileFormatBase::LostPlaneFeatures(plane, profile, metadata, used, lost);
    if (!metadata || !metadata->Root())
        return;
    const MetaDataSection& root = *metadata->Root();
    if (root.Values().empty() && root.Subsections().empty())
        return;
    bool others = false;
    for (const MetaDataSection::ptr& section : root.Subsections()) {
        const QByteArray& name = section->Name();
        if (name == "EXIF" || name == "IPTC" || name == "XMP" || name == "GPS" || name == "STD" || name == "TMP")
            continue;
        // Guides travel in the grid-and-guides resource, the global light in
        // its own two.
        if (name == "PELOR" && section->Subsections().empty() &&
            std::all_of(section->Values().begin(), section->Values().end(), [](const MetaDataSection::Entry& e) {
                return e.name == "Guidelines" || IsKeptDocumentRecordKey(e.name);
            }))
            continue;
        others = true;
    }
    used &= ~uint32_t(OtherMetadata);
    lost &= ~uint32_t(LostOtherMetadata);
    if (others) {
        used |= OtherMetadata;
        lost |= LostOtherMetadata;
    }
}

void FileFormatPSD::LostDocumentFeatures(const NamedDocumentList& documents, const DataStorage::PixelPlane& plane,
                                         uint32_t& used, uint32_t& lost)
{
    FileFormatBase::LostDocumentFeatures(documents, plane, used, lost);
    // A layered document keeps its layer records, a document of one layer
    // too: only a flat picture goes out as the merged image alone.
    const DocumentData* document = documents.Current();
    if (document && !(m_options & 0x4) && !document->Root()->Children().empty() && !flatPicture(*document))
        used |= Layers;
}

bool FileFormatPSD::LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                              MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress)
{
    m_warnings.clear();
    m_notes.clear();
    if (!Probe(device))
        return false;
    bool fromLayers = false;
    const bool loaded = RunGuarded("FileFormatPSD", "LoadPlane", [&] {
        PsdFileStruct file(device, 1);
        return located(file, [&] {
            if (progress)
                file.progressEngine = std::make_unique<ProgressEngine>(&file, progress);
            ContainerNode::ptr root = ContainerNode::Create();
            readToImageData(file, root);
            // A file saved without the merged picture of its layers holds a
            // blank one in its image data: the picture is the layers'
            // composite, as ImageMagick and psd-tools compose it.
            if (file.mergedImageBlank && !file.layerRecords.empty()) {
                fromLayers = true;
                return true;
            }
            CMM::cProfile::ptr_t read;
            const bool missingProfile = samplesProfile(file, file.colorModel, profile, &read);
            if (!preview) {
                file.ReadMergedImage(plane, 1);
            } else {
                DataStorage::PixelPlane small;
                if (file.ReadJpegThumbnail(small, 256, nullptr)) {
                    DataStorage::thumbnail(*preview, small, 256);
                    file.ReadMergedImage(plane, 1);
                } else {
                    file.ReadMergedImageWithPreview(plane, small, 512);
                    small.setProfile(profile);
                    DataStorage::thumbnail(*preview, small, 256);
                }
            }
            if (metadata) {
                fillMetaData(file, root, metadata);
                if (missingProfile)
                    metadata->GetSectionRW("/TMP/FileHints").Detach()->SetValue("MissingProfile", true);
                NoteProfileAsRead(*metadata, read, profile, file.colorModel);
            }
            CompactPlane(plane);
            m_warnings = file.m_damage;
            if (const QString note = file.ExtraChannelsNotRead(); !note.isEmpty())
                m_notes << note;
            if (const QString note = file.clampedFloats.Told(); !note.isEmpty())
                m_notes << note;
            return true;
        });
    });
    if (!loaded || !fromLayers)
        return loaded;
    if (!device->seek(0)) {
        m_error = formatText("Seek error!");
        return false;
    }
    return LoadLayersComposite(device, plane, profile, metadata, preview, progress, "FileFormatPSD");
}

bool FileFormatPSD::LoadData(QIODevice* device, NamedDocumentList& documents, DataStorage::ProgressData* progress)
{
    m_warnings.clear();
    m_notes.clear();
    if (!Probe(device))
        return false;
    return RunGuarded("FileFormatPSD", "LoadData", [&] {
        PsdFileStruct file(device, 1);
        return located(file, [&] {
            file.loadEditableText = file.loadEditableShapes = (m_options & 2) != 0;
            if (progress)
                file.progressEngine = std::make_unique<ProgressEngine>(&file, progress);
            ContainerNode::ptr root = ContainerNode::Create();
            readToImageData(file, root);

            CMM::cProfile::ptr_t profile, read;
            const bool missingProfile = samplesProfile(file, file.colorModel, profile, &read);
            file.documentProfile = profile;
            QImage thumbnail;
            if (!file.hasMergedAlpha) {
                DataStorage::PixelPlane small;
                if (file.ReadJpegThumbnail(small, 160, nullptr))
                    DataStorage::thumbnail(thumbnail, small, 160);
            }
            MetaData::ptr metadata(new MetaData());
            fillMetaData(file, root, metadata);
            if (missingProfile)
                metadata->GetSectionRW("/TMP/FileHints").Detach()->SetValue("MissingProfile", true);
            NoteProfileAsRead(*metadata, read, profile, file.colorModel);

            const DataStorage::ChannelSet channels = PsdChannelSetOfModel(file.colorModel);
            DocumentData::ptr_t document(new DocumentData());
            document->SetChannels(channels);
            document->SetColorType(file.depthCode);
            document->SetSize(ISize(int(file.width), int(file.height)));
            document->SetProfile(profile);
            document->SetMetaData(metadata);

            uint32_t previousPath = 0;
            for (const PsdPathResource& resource : file.pathResources) {
                DocPath::ptr_t path(new DocPath);
                path->SetName(resource.name);
                DocPath::sDataHolder& data = *path->SetModified();
                data.paths = resource.paths;
                data.offsetX = resource.offset.x;
                data.offsetY = resource.offset.y;
                DocPath::Render(data, nullptr);
                previousPath = document->AddPath(path, resource.id != 1025, previousPath, previousPath ? 2 : 1);
            }

            ActiveLayers active;
            if (file.layerRecords.empty()) {
                DataStorage::PixelPlane::ptr_t plane(new DataStorage::PixelPlane());
                if (thumbnail.isNull()) {
                    DataStorage::PixelPlane preview;
                    file.ReadMergedImageWithPreview(*plane, preview, 512);
                    preview.setProfile(profile);
                    DataStorage::thumbnail(thumbnail, preview, 256);
                } else {
                    file.ReadMergedImage(*plane, 1);
                }
                CompactPlane(*plane);
                RasterLayer* raster = new RasterLayer();
                Layer::ptr_t layer(raster);
                raster->SetName(QCoreApplication::translate("Document", "Background"));
                raster->SetChannels(channels);
                raster->SetPlane(plane);
                raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
                const uint32_t id = document->AddLayer(layer, 0, 0, 1);
                active.SetSingle(id);
                if (!thumbnail.isNull()) {
                    document->SetThumbnail(0, 0, thumbnail, QString());
                    document->SetThumbnail(0, id, thumbnail, QString());
                }
            } else {
                size_t index = 0;
                file.BuildLayerTree(*document, index, active.ids, 0);
                file.NameUnnamedLayers(*document);
                if (!thumbnail.isNull())
                    document->SetThumbnail(0, 0, thumbnail, QString());
            }
            document->SetActiveLayers(active);
            documents.documents.push_back(NamedDocument{document, QString()});
            m_warnings = file.m_damage;
            m_notes = file.readNotes;
            for (const QString& note : {file.ExtraChannelsNotRead(), file.ExtraLayerChannelsNotKept()})
                if (!note.isEmpty())
                    m_notes << note;
            if (const QString note = file.clampedFloats.Told(); !note.isEmpty())
                m_notes << note;
            return true;
        });
    });
}

bool FileFormatPSD::LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata)
{
    if (!Probe(device) || !metadata)
        return false;
    return runQuietly(m_error, false, [&] {
        PsdFileStruct file(device, 1);
        return located(file, [&] {
            ContainerNode::ptr root = ContainerNode::Create();
            readToImageData(file, root);
            fillMetaData(file, root, metadata);
            return true;
        });
    });
}

bool FileFormatPSD::GetImageInfo(QIODevice* device, ImageInfo& info)
{
    if (!Probe(device))
        return false;
    return runQuietly(m_error, false, [&] {
        PsdFileStruct file(device, 1);
        return located(file, [&] {
            file.ReadHeader();
            info.width = int(file.width);
            info.height = int(file.height);
            info.bitsPerSample = file.bitsPerSample;
            info.channels = file.channelCount;
            info.colorModel = file.colorModel;
            return true;
        });
    });
}

QList<ISize> FileFormatPSD::GetThumbnailSizes(QIODevice* device)
{
    if (!Probe(device))
        return {};
    return runQuietly(m_error, QList<ISize>(), [&] {
        PsdFileStruct file(device, 1);
        return located(file, [&] {
            file.ReadHeader();
            QList<ISize> sizes{ISize(int(file.width), int(file.height))};
            file.ReadColorModeData(26);
            file.ScanImageResources(file.imageResourcesOffset);
            if (file.thumbnailWidth >= 1 && file.thumbnailWidth <= 160 && file.thumbnailHeight >= 1 &&
                file.thumbnailHeight <= 160)
                sizes.append(ISize(int(file.thumbnailWidth), int(file.thumbnailHeight)));
            return sizes;
        });
    });
}

bool FileFormatPSD::LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                                  DataStorage::ProgressData* progress)
{
    if (!Probe(device))
        return false;
    return runQuietly(m_error, false, [&] {
        PsdFileStruct file(device, 1);
        return located(file, [&] {
            file.ReadHeader();
            file.ReadColorModeData(26);
            file.ScanImageResources(file.imageResourcesOffset);
            DataStorage::PixelPlane plane;
            if (file.ReadJpegThumbnail(plane, largestSide, progress))
                return DataStorage::thumbnail(image, plane, largestSide);
            if (!file.Seek(file.layerMaskOffset))
                throwFormatError("Read error!");
            const uint64_t length = file.IsPsb() ? file.ReadU64() : file.ReadU32();
            file.imageDataOffset = file.layerMaskOffset + (file.IsPsb() ? 8 : 4) +
                                   int64_t(std::min<uint64_t>(length, uint64_t(file.Size())));
            // The layer count's sign tells whether the merged image has alpha.
            if (length >= (file.IsPsb() ? 10u : 6u) && (file.IsPsb() ? file.ReadU64() : file.ReadU32()) >= 2)
                file.negativeLayerCount = int16_t(file.ReadU16()) < 0;
            const int step = PsdFileStruct::PreviewStep(file.width, file.height, largestSide);
            file.ReadMergedImage(plane, step);
            CMM::cProfile::ptr_t profile;
            samplesProfile(file, modelOfPlane(plane), profile);
            plane.setProfile(profile);
            return DataStorage::thumbnail(image, plane, largestSide);
        });
    });
}

FileSaveOptionsPtr FileFormatPSD::CreateSaveOptions(int model, int depth, const ISize&, unsigned capabilities,
                                                    unsigned lost, const QString& section)
{
    return FileSaveOptionsPtr(
        new FileSaveOptionsPSD(this, model, depth, capabilities, lost, section, SaveVersion(), false));
}

FileSaveOptionsPtr FileFormatPSD::CreateSaveOptionsWithPanel(int model, int depth, const ISize&,
                                                             unsigned capabilities, unsigned lost,
                                                             const QString& section)
{
    return FileSaveOptionsPtr(
        new FileSaveOptionsPSD(this, model, depth, capabilities, lost, section, SaveVersion(), true));
}

void FileFormatPSD::PrepareDocumentForSave(const FileSaveOptionsPtr& options, const NamedDocumentList& documents,
                                           const DataStorage::PixelPlane& plane)
{
    auto* job = dynamic_cast<FileSaveOptionsPSD*>(options.get());
    DocumentData* document = documents.Current();
    if (!job || !document)
        return;
    // Samples in a profile that the read takes for another's go into the
    // working profile, as where the user leaves the profile out, and the
    // save says so.
    const CMM::cProfile::ptr_t own = PlaneProfile(plane, document->Profile());
    const bool notKept = (job->m_capabilities & job->m_usedFeatures & Profile) &&
                         profileReadAsOthers(job->m_bitsPerChannel, own);
    if (notKept)
        job->SetUsedProfile(false);
    // Without the profile, the layers go in the working profile (a reader
    // takes a file without one for it), and the merged image is their
    // picture there.
    const uint32_t used = job->m_capabilities & job->m_usedFeatures;
    DocumentData::ptr_t converted = used & Profile ? DocumentData::ptr_t() : DocumentInWorkingProfile(*document);
    // The records kept with the layers go with their colours.
    if (converted)
        PsdKeptRecordsInWorkingProfile(*document, *converted.Detach());
    const DataStorage::PixelPlane picture = converted ? PictureOfConverted(converted) : DataStorage::PixelPlane();
    FileFormatBase::SetPlaneForSave(options, converted && !picture.size().isEmpty() ? picture : plane,
                                    document->Profile(), (converted ? converted : document)->GetMetaData());
    const DocumentData& layers = converted ? *converted : *document;
    PsdLayerVisitor visitor(layers, (m_options & 2) != 0);
    visitor.maxRecordSide = MaxDimension();
    layers.Root()->Accept(visitor);
    // What the save leaves out of the layers it writes, and of the
    // metadata.
    m_warnings = visitor.warnings;
    if (const QString warning = IndexedSaveWarning(document->GetMetaData(), Extension()); !warning.isEmpty())
        m_warnings << warning;
    if (const QString warning = LowDepthSaveWarning(document->GetMetaData(), Extension()); !warning.isEmpty())
        m_warnings << warning;
    if (const QString warning = DepthSaveWarning(plane.colorType()); !warning.isEmpty())
        m_warnings << warning;
    if (notKept)
        m_warnings << linearProfileNotKept(*own);
    TellMetadataLeftOut(*job, document->GetMetaData());
    if (converted) {
        ConvertedFills fills;
        document->Root()->Accept(fills);
        for (const QString& name : fills.names)
            m_warnings << PsdSaveLossLine(name, QStringLiteral("its fill is saved as its pixels, converted with them "
                                                               "into the working profile (the save keeps no profile)"));
    }
    for (const QString& warning : visitor.warnings)
        qWarning("FileFormatPSD: %s", qUtf8Printable(warning));
    const uint32_t chosen = job->m_capabilities & job->m_usedFeatures;
    // A fill or shape record stays one, alone on an opaque page too (a fill
    // kept as the file stored it is a raster layer of its pixels).
    const bool shapeRecords =
        (chosen & SpecialLayers) && std::any_of(visitor.records.begin(), visitor.records.end(),
                                                [](const PsdLayerRecord& record) { return bool(record.shapesData); });
    const bool keptFills = std::any_of(visitor.records.begin(), visitor.records.end(),
                                       [](const PsdLayerRecord& record) { return !record.fillBlock.isEmpty(); });
    const bool take = (chosen & (Layers | Alpha)) || shapeRecords || keptFills ||
                      (!visitor.records.empty() && visitor.records.front().lockWord != 0);
    if (take) {
        job->m_layerRecords.clear();
        for (PsdLayerRecord& record : visitor.records) {
            AddRenderedVectorMask(record, document->ColorType());
            job->m_layerRecords.push_back(std::make_shared<PsdLayerRecord>(std::move(record)));
        }
        job->m_layerMap.swap(visitor.selectedRecordIds);
        job->m_targetRecord = visitor.targetRecordId;
    }
    if (chosen & Paths)
        job->m_docPaths = document->Paths();
}

void FileFormatPSD::SetPlaneForSave(const FileSaveOptionsPtr& options, const DataStorage::PixelPlane& plane,
                                    const CMM::cProfile::ptr_t& profile, const MetaData::ptr& metadata)
{
    FileFormatBase::SetPlaneForSave(options, plane, profile, metadata);
    auto* job = dynamic_cast<FileSaveOptionsPSD*>(options.get());
    if (!job || !((job->m_capabilities & job->m_usedFeatures) & Alpha))
        return;
    job->m_layerRecords.push_back(std::make_shared<PsdLayerRecord>(MakeLayerRecordFromPlane(plane)));
    job->m_layerMap.insert(1);
    job->m_targetRecord = 1;
}

bool FileFormatPSD::Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress)
{
    auto* job = dynamic_cast<FileSaveOptionsPSD*>(options.get());
    if (!job)
        return false;
    return RunGuarded("FileFormatPSD", "Save", [&] {
        const uint32_t chosen = job->m_capabilities & job->m_usedFeatures;
        const bool useAlpha = chosen & Alpha;
        const DataStorage::PixelPlane& plane = job->m_plane;
        const DataStorage::ChannelSet set = plane.presentChannels(useAlpha ? 0x3FFFE : 0x1FFE);
        const SaveMode& mode = saveModeOf(set);
        const uint16_t bits = job->m_bitsPerChannel;
        checkSavedPicture(plane, bits, job->m_version);

        PsdFileStruct file(job->m_device, job->m_version);
        file.channelCount = uint16_t(set.count());
        file.width = uint32_t(plane.width());
        file.height = uint32_t(plane.height());
        file.bitsPerSample = bits;
        file.colorMode = mode.mode;
        file.colorModel = mode.model;
        file.depthCode = bits == 8 ? -1 : bits == 16 ? -2 : -3;
        const QByteArray duotone = keptDuotone(job->m_metadata, file, m_warnings);
        writeHeader(file);
        writeColorModeData(file, duotone);

        const MetaData::ptr& metadata = job->m_metadata;
        const SummaryValues summary = takeSummary(file, metadata);
        const ContainerNode::ptr exif = (metadata && (chosen & ExifIptc)) ? exifTree(file, *metadata, summary, plane)
                                                                           : ContainerNode::Create("IFD0");
        file.iccProfile = EmbeddedProfileBytes(plane, ProfileWritten(*job), file.colorModel, metadata);
        file.MakeJpegThumbnail(plane);

        const bool layerResources = useAlpha || !job->m_layerRecords.empty();
        if (layerResources)
            takeLayerRecords(file, *job, useAlpha);
        file.pathsToWrite = job->m_docPaths;
        file.WriteImageResources(metadata, exif, layerResources, !file.pathsToWrite.empty());
        file.WriteLayerAndMaskInfo();
        // What the layers' writer left out of the blocks they were read with
        // (the records are written twice: each line once).
        file.saveNotes.removeDuplicates();
        for (const QString& note : file.saveNotes)
            qWarning("FileFormatPSD: %s", qUtf8Printable(note));
        m_warnings << file.saveNotes;
        if (const QString line = aspectRatioNotKept(metadata, QLatin1String(job->m_version == 2 ? "PSB" : "PSD"));
            !line.isEmpty())
            m_warnings << line;
        file.WriteMergedImage(plane, useAlpha, bits == 32 ? 0 : 1, progress);
        return true;
    });
}

} // namespace Pelor::Document::FileFormat
