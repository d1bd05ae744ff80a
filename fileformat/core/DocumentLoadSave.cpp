// The document level of the format interface: a one-layer document from a
// loaded plane, the loss analysis of a document with its layer census, and
// the hand-over of the current document to the save record.

#include "fileformat/core/FileFormatBase.h"
#include "app/CountWords.h"

#include "cmm/planes/Thumbnail.h"
#include "datastorage/core/ElementTypes.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/DocumentComposite.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/metadata/MetadataFields.h"

#include <QCoreApplication>


namespace Pelor::Document::FileFormat {

namespace DocumentLoadSaveDetail {
namespace {

// A feature the document has always goes into used; lostBit goes into lost only when the writer's
// capabilities lack that feature. The two sets number their bits separately, so each call passes a
// matching pair, such as Paths with LostPaths.
void addFeature(uint32_t& used, uint32_t& lost, uint32_t capabilities, uint32_t feature, uint32_t lostBit)
{
    used |= feature;
    if (!(capabilities & feature))
        lost |= lostBit;
}

} // namespace
} // namespace DocumentLoadSaveDetail

void LayersCountVisitor::VisitGroup(LayerGroup& group)
{
    // A group with id 0 adds nothing to the census. Any other group counts both as a layer and as
    // special, so even one such group beside a plain raster gives layers = 2, special = 1.
    if (group.Id() != 0) {
        ++layers;
        ++special;
    }
}

void LayersCountVisitor::VisitLayer(Layer& layer)
{
    ++layers;
    if (layer.Kind() == Layer::RasterKind) {
        // A raster layer with effects counts twice, because LostDocumentFeatures takes two layers
        // as the sign of a layered document. One raster with a shadow gives layers = 2 and marks
        // Layers as used; the same raster without effects gives 1 and does not.
        if (layer.CountEffects(LayerEffect::kAllPlacements) > 0)
            ++layers;
        return;
    }
    // Whatever is not a raster layer is special. A smart object is counted in all three totals, so
    // it can mark SpecialLayers and SmartObjects together.
    ++special;
    if (layer.Kind() == Layer::SmartObjectKind)
        ++smart;
}

void FileFormatBase::LostDocumentFeatures(const NamedDocumentList& documents, const DataStorage::PixelPlane& plane,
                                          uint32_t& used, uint32_t& lost)
{
    using DocumentLoadSaveDetail::addFeature;
    DocumentData* document = documents.Current();
    // Without a current document both masks are cleared, so the caller reads no loss rather than
    // what the variables held before.
    if (!document) {
        used = 0;
        lost = 0;
        return;
    }
    // The plane's features come first; the document's bits below are then added to the same two
    // masks.
    LostPlaneFeatures(plane, document->Profile(), document->GetMetaData(), used, lost);
    const uint32_t caps = uint32_t(Capabilities());
    if (documents.current >= 0)
        addFeature(used, lost, caps, CurrentDocument, LostCurrentDocument);
    if (!document->Paths().empty())
        addFeature(used, lost, caps, Paths, LostPaths);
    if (!document->AlphaChannels().empty())
        addFeature(used, lost, caps, AlphaChannels, LostAlphaChannels);
    // With this option bit set the layer census is skipped: the features noted above are still
    // reported, but Layers, SpecialLayers and SmartObjects never are.
    if (m_options & 0x4)
        return;
    LayersCountVisitor census;
    document->Root()->Accept(census);
    // One plain raster layer is no layered document: what it shows fits in a single plane.
    if (census.layers >= 2)
        addFeature(used, lost, caps, Layers, LostLayers);
    if (census.special > 0)
        addFeature(used, lost, caps, SpecialLayers, LostSpecialLayers);
    if (census.smart > 0)
        addFeature(used, lost, caps, SmartObjects, LostSmartObjects);
}

bool IsKeptDocumentRecordKey(const QByteArray& name)
{
    return name == kGlobalLightAngleKey || name == kGlobalLightAltitudeKey || name == kResolutionDisplayUnitsKey;
}

QString DuotoneSaveWarning(const MetaData::ptr& metadata)
{
    // Null metadata takes the null handle, so the one test of hints below covers both missing
    // metadata and a missing section. The other readers of these hints use the same pattern.
    const MetaDataSection::ptr& hints =
        metadata ? metadata->GetSection("/TMP/FileHints") : MetaDataSection::NullHandle();
    if (!hints || hints->GetValue(kDuotoneDataHint).toByteArray().isEmpty())
        return QString();
    return QStringLiteral("the picture was read from a duotone file as grey: it is saved as grey, without the "
                          "duotone's inks and their curves");
}

void NoteIndexedSource(MetaData& metadata, int paletteColours)
{
    // A negative count is stored as 0, since IndexedSourceColours answers -1 for "no such source".
    // A stored 0 means bitmap mode, a positive number the size of the palette.
    metadata.GetSectionRW("/TMP/FileHints").Detach()->SetValue(kIndexedSourceHint, std::max(paletteColours, 0));
}

int IndexedSourceColours(const MetaData::ptr& metadata)
{
    const MetaDataSection::ptr& hints =
        metadata ? metadata->GetSection("/TMP/FileHints") : MetaDataSection::NullHandle();
    // Validity is tested before the conversion because an invalid QVariant converts to 0, which
    // would make every picture without the hint look like a bitmap.
    const QVariant colours = hints ? hints->GetValue(kIndexedSourceHint) : QVariant();
    return colours.isValid() ? colours.toInt() : -1;
}

QString IndexedSaveWarning(const MetaData::ptr& metadata, const char* extension)
{
    const int colours = IndexedSourceColours(metadata);
    if (colours < 0)
        return QString();
    const QString writer = WriterName(extension);
    if (colours == 0)
        return QStringLiteral("the bitmap mode (1 bit per pixel) is not kept (the %1 writer writes no bitmap): "
                              "the picture is saved in its black and white as grey")
            .arg(writer);
    // Both texts go in by one arg call, so nothing inside the first can be taken for the place of
    // the second.
    return QStringLiteral("the palette of %1 is not kept (the %2 writer writes no palette of colours): the "
                          "picture is saved in its colours")
        .arg(countOf(colours, "colour", "colours"), writer);
}

void NoteLowDepthSource(MetaData& metadata, int bitsPerSample, int colorModel)
{
    // Only depths of 1 to 7 bits leave a note; at 8 bits and above, no low depth is there to lose.
    if (bitsPerSample < 1 || bitsPerSample >= 8)
        return;
    // One-bit grey is noted as bitmap mode instead, so a save gives the bitmap warning and not the
    // low-depth one as well. Four-bit grey stores 4 here, and one-bit samples of another colour
    // model store 1.
    if (bitsPerSample == 1 && colorModel == 1)
        NoteIndexedSource(metadata, 0);
    else
        metadata.GetSectionRW("/TMP/FileHints").Detach()->SetValue(kLowDepthSourceHint, bitsPerSample);
}

int LowDepthSourceBits(const MetaData::ptr& metadata)
{
    const MetaDataSection::ptr& hints =
        metadata ? metadata->GetSection("/TMP/FileHints") : MetaDataSection::NullHandle();
    const int bits = hints ? hints->GetValue(kLowDepthSourceHint).toInt() : 0;
    // A missing hint converts to 0 and falls out of the range with any other unusable value, so
    // callers need to test only for 0.
    return bits >= 1 && bits < 8 ? bits : 0;
}

QString LowDepthSaveWarning(const MetaData::ptr& metadata, const char* extension)
{
    const int bits = LowDepthSourceBits(metadata);
    if (bits == 0)
        return QString();
    return QStringLiteral("the file's %1-bit samples are not kept (the %2 writer writes them as 8-bit samples): the "
                          "picture is saved in its levels at 8 bits")
        .arg(bits)
        .arg(WriterName(extension));
}

namespace {

// Samples of the element type in words: "16-bit samples".
QString samplesOf(int depth)
{
    switch (depth) {
    case DataStorage::ElementType::UInt8: return QStringLiteral("8-bit samples");
    case DataStorage::ElementType::UInt16: return QStringLiteral("16-bit samples");
    case DataStorage::ElementType::Float: return QStringLiteral("32-bit floating-point samples");
    // The default answers for every type not listed, so the depth must already have passed
    // isStandardElementType, as it has in DepthSaveWarning.
    default: return QStringLiteral("64-bit floating-point samples");
    }
}

} // namespace

QString FileFormatBase::DepthSaveWarning(int depth)
{
    if (!DataStorage::isStandardElementType(depth))
        return QString();
    const int written = ChooseDepth(depth);
    // Only a change to samples that are no wider is told: 16-bit samples written as 8-bit give a
    // warning, 8-bit samples written as 16-bit give none.
    if (!DataStorage::isStandardElementType(written) || written == depth ||
        DataStorage::elementTypeSize(written) > DataStorage::elementTypeSize(depth))
        return QString();
    // The last branch can only mean 32-bit floating point: a 64-bit result would be either the
    // source depth itself or wider than it, and has returned above.
    const QString bits = written == DataStorage::ElementType::UInt8    ? QStringLiteral("8 bits")
                         : written == DataStorage::ElementType::UInt16 ? QStringLiteral("16 bits")
                                                                       : QStringLiteral("32-bit floating point");
    return QStringLiteral("the %1 are not kept (the %2 writer writes samples of at most %3): the picture is saved "
                          "at %3")
        .arg(samplesOf(depth), WriterName(Extension()), bits);
}

void FileFormatBase::StartSaveWarnings(const MetaData::ptr& metadata, int depth)
{
    // The list starts afresh for each save, so anything added before this call is lost. That is
    // why PrepareDocumentForSave adds the metadata note afterwards.
    m_warnings.clear();
    if (const QString warning = DuotoneSaveWarning(metadata); !warning.isEmpty())
        m_warnings << warning;
    if (const QString warning = IndexedSaveWarning(metadata, Extension()); !warning.isEmpty())
        m_warnings << warning;
    if (const QString warning = LowDepthSaveWarning(metadata, Extension()); !warning.isEmpty())
        m_warnings << warning;
    if (const QString warning = DepthSaveWarning(depth); !warning.isEmpty())
        m_warnings << warning;
}

void FileFormatBase::TellMetadataLeftOut(const FileSaveOptionsBase& options, const MetaData::ptr& metadata)
{
    // Metadata counts as chosen only when the writer can hold it and this save also uses it.
    const bool chosen = (options.m_capabilities & ExifIptc) && (options.m_usedFeatures & ExifIptc);
    m_warnings << MetadataLeftOut(Extension(), metadata, chosen);
}

void FileFormatBase::PrepareDocumentForSave(const FileSaveOptionsPtr& options, const NamedDocumentList& documents,
                                            const DataStorage::PixelPlane& plane)
{
    DocumentData* document = documents.Current();
    // With no current document the plane is still handed over, with a null profile and null
    // metadata.
    const MetaData::ptr metadata = document ? document->GetMetaData() : MetaData::ptr();
    SetPlaneForSave(options, plane, document ? document->Profile() : CMM::cProfile::ptr_t(), metadata);
    StartSaveWarnings(metadata, plane.colorType());
    if (options)
        TellMetadataLeftOut(*options, metadata);
}

DocumentData::ptr_t OnePictureDocument(const DataStorage::PixelPlane::ptr_t& plane, const CMM::cProfile::ptr_t& profile,
                                       const MetaData::ptr& metadata,
                                       const DataStorage::DataChannel::shared_ptr_t& mask, uint32_t* layerId)
{
    plane->setProfile(profile);
    DocumentData::ptr_t document(new DocumentData());
    // The mask has bits 1 to 30 set, so bits 0 and 31 never enter the document's channel set.
    document->SetChannels(plane->presentChannels(0x7FFFFFFE));
    document->SetColorType(plane->colorType());
    document->SetSize(plane->size());
    document->SetProfile(profile);
    document->SetMetaData(metadata ? metadata : MetaData::ptr(new MetaData()));

    RasterLayer* raster = new RasterLayer();
    // The smart pointer owns the layer from here on; the raw pointer stays only to reach the
    // RasterLayer methods, and is valid as long as the layer lives.
    Layer::ptr_t layer(raster);
    const DataStorage::DataChannel* alpha = plane->channel(DataStorage::ChannelId::Alpha);
    // Only an alpha channel that is present and opaque throughout makes a "Background"; a plane
    // without alpha is named "Layer 1", like one with transparency.
    const bool background = alpha && IsAlphaUniformlyOpaque(*alpha, false);
    raster->SetName(background ? QCoreApplication::translate("Document", "Background")
                               : QCoreApplication::translate("Document", "Layer %1").arg(QStringLiteral("1")));
    raster->SetPlane(plane);

    DataStorage::ChannelSet channels = document->Channels();
    if (mask) {
        raster->SetMask(mask);
        QImage maskThumbnail;
        if (raster->Mask() && DataStorage::thumbnail(maskThumbnail, *raster->Mask(), Qt::white, 256))
            raster->SetThumbnail(maskThumbnail, true, QString());
        // The mask bit goes into the layer's channels alone; the document's own set, stored above,
        // stays as the plane gave it.
        channels = channels.bits() | kLayerMaskChannel;
    }
    raster->SetChannels(channels);
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));

    // The id exists only once the document has taken the layer, so the active layer can be set
    // only after this.
    const uint32_t id = document->AddLayer(layer, 0, 0, 1);
    ActiveLayers active;
    active.SetSingle(id);
    document->SetActiveLayers(active);
    if (layerId)
        *layerId = id;
    return document;
}

bool FileFormatBase::LoadData(QIODevice* device, NamedDocumentList& documents, DataStorage::ProgressData* progress)
{
    MetaData::ptr metadata(new MetaData());
    DataStorage::PixelPlane::ptr_t plane(new DataStorage::PixelPlane());
    CMM::cProfile::ptr_t profile;
    QImage preview;
    // This default body builds the document from LoadPlane, so a format that keeps it must have a
    // LoadPlane that does not itself go through LoadData.
    if (!LoadPlane(device, *plane, profile, metadata, &preview, progress))
        return false;
    // An exception in the steps below becomes the error text and a false result. The document is
    // appended last, so a failure before that leaves the caller's list unchanged.
    return RunGuarded("FileFormatBase", "LoadData", [&] {
        DataStorage::DataChannel::shared_ptr_t mask(
            new DataStorage::DataChannel(plane->size(), DataStorage::ElementType::UInt8));
        // The mask starts as an 8-bit channel of the plane's size. A format that loads none
        // returns false, as the base LoadChannel does, and the reset keeps the blank channel from
        // becoming a layer mask.
        if (!LoadChannel(device, mask))
            mask.reset();
        uint32_t id = 0;
        DocumentData::ptr_t document = OnePictureDocument(plane, profile, metadata, mask, &id);
        if (!preview.isNull()) {
            document->SetThumbnail(0, 0, preview, QString());
            // The same preview is also stored under the new layer's id, which is why
            // OnePictureDocument hands the id back.
            document->SetThumbnail(0, id, preview, QString());
        }
        documents.documents.push_back(NamedDocument{document, QString()});
        return true;
    });
}


bool FileFormatBase::LoadLayersComposite(QIODevice* device, DataStorage::PixelPlane& plane,
                                         CMM::cProfile::ptr_t& profile, MetaData::ptr& metadata, QImage* thumbnail,
                                         DataStorage::ProgressData* progress, const char* className)
{
    NamedDocumentList documents;
    // This is the reverse route, a plane made from the loaded documents. The format must override
    // LoadData, because the base body calls LoadPlane and the two would call each other without
    // end.
    if (!LoadData(device, documents, progress))
        return false;
    return RunGuarded(className, "LoadPlane", [&] {
        QImage small;
        DataStorage::PixelPlane composite = CompositeDocuments(documents, thumbnail ? &small : nullptr);
        // Size, profile and metadata come from the last document in the list, so a LoadData that
        // succeeds must have added at least one.
        const DocumentData* document = documents.documents.back().document.get();
        // The check comes before any result is assigned: on a mismatch, say 100 x 50 against 100 x
        // 60, the throw ends in a false result and the caller's plane, profile, metadata and
        // thumbnail stay as they were.
        if (composite.size() != document->Size())
            throwFormatError("Read error!", QStringLiteral("the composite of %1 x %2 pixels is not the document's "
                                                           "%3 x %4")
                                                .arg(composite.size().w)
                                                .arg(composite.size().h)
                                                .arg(document->Size().w)
                                                .arg(document->Size().h));
        profile = document->Profile();
        // The caller's metadata object is kept and only its root section is replaced; if either
        // side is null, nothing is copied.
        if (metadata && document->GetMetaData())
            metadata->GetSectionRW("/") = document->GetMetaData()->Root();
        plane = std::move(composite);
        if (thumbnail)
            *thumbnail = small;
        return true;
    });
}

} // namespace Pelor::Document::FileFormat
