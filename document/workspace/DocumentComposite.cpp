#include "document/workspace/DocumentComposite.h"

#include "cmm/planes/Thumbnail.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/layers/LayerGroup.h"
#include "document/work/ThumbnailThread.h"
#include "document/workspace/WorkSpace.h"

#include <QImage>

#include <algorithm>
#include <vector>

namespace Pelor::Document {

namespace {

using DataStorage::PixelFormat;
using DataStorage::PixelPlane;

// The layer's mask multiplied into the plane's alpha (added when absent).
void foldMask(PixelPlane& plane, const DataStorage::DataChannel& mask)
{
    const bool hadAlpha = plane.hasChannel(DataStorage::ChannelId::Alpha);
    if (!hadAlpha)
        plane.addChannel(DataStorage::ChannelId::Alpha, plane.colorType());
    const PixelPlane maskPlane(mask, DataStorage::ChannelId::Gray);
    const PixelFormat alphaFormat({DataStorage::ChannelId::Alpha}, -3);
    const PixelFormat maskFormat({DataStorage::ChannelId::Gray}, -3);
    const int w = plane.width();
    std::vector<float> alpha(static_cast<size_t>(w)), weight(static_cast<size_t>(w));
    for (int y = 0; y < plane.height(); ++y) {
        const IRect row(0, y, w, y + 1);
        if (hadAlpha)
            DataStorage::getData(plane, row, alpha.data(), unsigned(w * 4), alphaFormat);
        else
            std::fill(alpha.begin(), alpha.end(), 1.0f);
        DataStorage::getData(maskPlane, row, weight.data(), unsigned(w * 4), maskFormat);
        for (int x = 0; x < w; ++x)
            alpha[size_t(x)] *= weight[size_t(x)];
        DataStorage::setData(plane, row, alpha.data(), unsigned(w * 4), alphaFormat);
    }
}

// A document that is one picture: a single raster layer covering the page
// at the origin that is drawn as it is (visible, Normal at full opacity and
// fill, in every colour channel, without vector mask, Blend If or effects,
// its mask, if it applies one, lying over the page). It goes out as that
// plane (its mask folded into the alpha), keeping its own depth and colour
// model; any other layer is left to the scene graph, whose composite is what
// those settings make of it.
bool singlePicture(const DocumentData& document, PixelPlane& picture)
{
    const auto& children = document.Root()->Children();
    const Layer* layer = children.size() == 1 ? children.front().get() : nullptr;
    if (!layer || layer->Kind() != Layer::RasterKind || !layer->GetPlane() ||
        layer->GetPlane()->size() != document.Size() || layer->Offset() != DPoint(0, 0) || !layer->IsVisible())
        return false;
    const LayerCombiner* combiner = layer->Combiner().get();
    const uint32_t colours = document.Channels().bits() & 0x1ffeu;
    const bool masked = layer->Mask() && (layer->Channels().bits() & Layer::kMaskBit.bits()) != 0;
    if ((combiner && (combiner->Mode() != BlendMode::Normal || combiner->Opacity() != 1.0f ||
                      combiner->FillOpacity() != 1.0f)) ||
        (layer->Channels().bits() & colours) != colours || layer->VectorMask() ||
        (layer->CombinerFilter() && !layer->CombinerFilter()->isIdentity()) || !layer->Effects().empty() ||
        (masked && (layer->Mask()->size() != document.Size() || layer->MaskOffset() != DPoint(0, 0))))
        return false;
    picture = *layer->GetPlane();
    if (masked)
        foldMask(picture, *layer->Mask());
    return true;
}

} // namespace

DataStorage::PixelPlane CompositeDocuments(NamedDocumentList& documents, QImage* thumbnail)
{
    DataStorage::PixelPlane plane;
    if (documents.documents.empty()) {
        if (thumbnail)
            *thumbnail = Detail::ThumbnailThread::FallbackImage(0);
        return plane;
    }
    // No thumbnails: only the composite is wanted.
    WorkSpace::ptr_t workspace(new WorkSpace(QThread::NormalPriority, false));
    workspace->SetDocuments(documents, QString(), 1);
    if (DataStorage::DataPyramid* result = workspace->ValidateSceneGraphPyramid(Detail::SGValidateSync))
        plane = *result;
    if (const DocumentData::ptr_t& document = workspace->GetDocument())
        if (document->Profile())
            plane.setProfile(document->Profile());
    if (thumbnail) {
        // The workspace's thumbnails arrive later from its worker; the
        // document's own is the composite's, so it is rendered here from it.
        QImage image;
        const bool made = plane.width() > 0 && plane.height() > 0 &&
                          DataStorage::thumbnail(image, plane, Detail::ThumbnailThread::kSide) && !image.isNull();
        *thumbnail = made ? image : Detail::ThumbnailThread::FallbackImage(0);
    }
    return plane;
}

DataStorage::PixelPlane DocumentPicture(NamedDocumentList& documents)
{
    PixelPlane picture;
    const DocumentData* document = documents.Current();
    if (!document || singlePicture(*document, picture))
        return picture;
    picture = CompositeDocuments(documents);
    PixelPlane single;
    if (singlePicture(*documents.Current(), single))
        picture = single;
    return picture;
}

} // namespace Pelor::Document
