// The moves and free transforms of raster layers and smart objects.

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/resample/ChannelTransform.h"
#include "datastorage/resample/PlaneTransform.h"
#include "document/core/DocPath.h"
#include "document/core/MaskTransform.h"
#include "document/effects/BufferManager.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/SmartFilterCache.h"

#include <cmath>

namespace Pelor::Document {

// Names of this file, apart from those of the files it is compiled with.
namespace LayerTransformsDetail {
namespace {

using DataStorage::PixelPlane;

bool isPureTranslation(const DAffineTransform& m)
{
    return m.m11 == 1 && m.m12 == 0 && m.m13 == 0 && m.m21 == 0 && m.m22 == 1 && m.m23 == 0 && m.m33 == 1;
}

bool cancelled(const DataStorage::ProgressData* progress)
{
    return progress && progress->isCanceled();
}

// The destination-to-source map of a placement: destination plane pixels
// measured from (left - alignment) to source plane pixels; the zero matrix
// (which maps nothing) when the forward map has no inverse.
DAffineTransform planeToSource(DAffineTransform forward, const IPoint& planeOrigin)
{
    if (isPureTranslation(forward))
        forward.m31 = std::floor(forward.m31), forward.m32 = std::floor(forward.m32);
    DAffineTransform inverse;
    if (!DataStorage::resamplingInverse(forward, inverse))
        return DAffineTransform(0, 0, 0, 0, 0, 0, 0, 0, 0);
    return LayerXForm::Multiply(LayerXForm::Translation(planeOrigin.x, planeOrigin.y), inverse);
}

// The layer's filter cache record; a closed one is dropped.
WorkSpace::sSOFsCache* filterRecord(SmartObjectLayer& layer)
{
    auto* record = static_cast<WorkSpace::sSOFsCache*>(layer.filterCache.get());
    if (record && record->closed) {
        layer.filterCache.reset();
        return nullptr;
    }
    return record;
}

// The mask of the id that the record's workspace is editing (its document's
// temporary channel, made writable; the layer's filter entry takes it as
// its mask), so that what the workspace shows moves with the layer. Null
// when the record has no workspace, no transaction is open there or the
// workspace edits no mask of that id.
Selection* editedFilterMask(WorkSpace::sSOFsCache* record, SmartObjectLayer& layer, uint32_t id)
{
    WorkSpace* ws = record ? record->workspace : nullptr;
    if (!ws || !ws->IsInTransaction() || !ws->GetDocument() || !ws->GetDocument()->FindChannel(id, false))
        return nullptr;
    return ws->EditFilterMask(id, &layer);
}

// After a filter mask changed: the workspace's edited mask marks its old
// and new areas stale; another one is the smart object's change.
void reportMaskChange(WorkSpace::sSOFsCache* record, const Selection& mask, bool edited, const IRect& before)
{
    if (edited)
        record->InvalidateMaskRegion(mask, DataStorage::Region(before));
    else if (record && record->workspace)
        record->workspace->NotifyLayerChanged(3, mask.Id());
}

} // namespace
} // namespace LayerTransformsDetail

using namespace LayerTransformsDetail;

void RasterLayer::Offset(const DPoint& delta, const ISize&, DataStorage::tBufferMgr<DataStorage::PixelPlane>*)
{
    SetPosition(Layer::Offset().x + delta.x, Layer::Offset().y + delta.y);
    SetFlags(Flags() | ContentChanged);
}

void RasterLayer::Transform(const Layer& source, const LayerXForm& xform, const ISize&,
                            DataStorage::tBufferMgr<DataStorage::PixelPlane>*, int flags,
                            DataStorage::ProgressData* progress)
{
    if (!(xform.frameSize.x > 0) || !(xform.frameSize.y > 0))
        return;
    const PixelPlane::ptr_t from = source.GetPlane();
    // The bounds are a cache of the source's alpha: finding them changes no
    // content.
    const IRect bounds = const_cast<Layer&>(source).GetBounds();
    const DAffineTransform forward = TransformThroughRecord(source.GetXForm(), xform);
    TilePlacement place;
    if (!MapRectToTiles(bounds, forward, place))
        return; // not finite, or beyond the picture limits
    SetFlags(Flags() | ContentChanged);
    if (place.size.isEmpty() || !from || from->size().isEmpty()) {
        SetPosition(place.origin.x, place.origin.y);
        return;
    }
    // Always a fresh plane in the source's format: the layer keeps its own
    // until the run has finished.
    PixelPlane::ptr_t plane(
        new PixelPlane(from->pixelFormat(DataStorage::ChannelSet(0x7ffffffeu)), place.size, from->profile()));
    const IPoint planeOrigin(place.target.left - place.alignment.x, place.target.top - place.alignment.y);
    DataStorage::transformPlane(*from, *plane, IRect(place.alignment, place.target.size()),
                                planeToSource(forward, planeOrigin), SamplingKind(flags), progress);
    Invalidate();
    if (cancelled(progress))
        return;
    SetPlane(plane);
    SetPosition(place.origin.x, place.origin.y);
}

void SmartObjectLayer::Offset(const DPoint& delta, const ISize&, DataStorage::tBufferMgr<DataStorage::PixelPlane>*)
{
    if (delta.x == 0 && delta.y == 0)
        return;
    origin = DPoint(origin.x + delta.x, origin.y + delta.y);
    SetPosition(Layer::Offset().x + delta.x, Layer::Offset().y + delta.y);
    WorkSpace::sSOFsCache* record = filterRecord(*this);
    if (!filters.empty() && record)
        setSOFlag(SOFiltersPending, true);
    for (SmartFilterEntry& entry : filters) {
        if (!entry.mask)
            continue;
        Selection* mask = editedFilterMask(record, *this, entry.mask->Id());
        const bool edited = mask != nullptr;
        const IRect before = edited ? WorkSpace::sSOFsCache::MaskArea(*mask) : IRect();
        if (!edited)
            mask = entry.mask.Detach();
        mask->SetOffset(DPoint(mask->Offset().x + delta.x, mask->Offset().y + delta.y));
        mask->Invalidate();
        reportMaskChange(record, *mask, edited, before);
    }
    SetFlags(Flags() | ContentChanged);
}

void SmartObjectLayer::Transform(const Layer& source, const LayerXForm& xform, const ISize& documentSize,
                                 DataStorage::tBufferMgr<DataStorage::PixelPlane>* buffers, int flags,
                                 DataStorage::ProgressData* progress)
{
    if (!(xform.frameSize.x > 0) || !(xform.frameSize.y > 0))
        return;
    const int* directOption = buffers ? buffers->GetArray<int>(QStringLiteral("DirectXForm"), 1, false) : nullptr;
    const bool direct = directOption && *directOption != 0;
    const LayerXForm s = source.GetXForm();
    const auto* from = qobject_cast<const SmartObjectLayer*>(&source);

    // The smart filters' masks follow the content. Both lists are walked as
    // far as the shorter goes; a mask this layer lacks is made. The mask the
    // workspace edits is transformed in place, so that what it shows moves
    // too.
    WorkSpace::sSOFsCache* record = filterRecord(*this);
    if (record && !record->workspace)
        record = nullptr;
    if (from) {
        LayerXForm maskXForm = xform;
        if (direct) {
            maskXForm = LayerXForm::Difference(s, xform);
            maskXForm.SetFrame(DPoint(0, 0), DPoint(documentSize.w, documentSize.h));
            maskXForm.pivot = DPoint(maskXForm.pivot.x + xform.pivot.x - s.pivot.x, maskXForm.pivot.y + xform.pivot.y - s.pivot.y);
            maskXForm.offset =
                DPoint(maskXForm.offset.x + xform.offset.x - s.offset.x, maskXForm.offset.y + xform.offset.y - s.offset.y);
            maskXForm.Recompute();
        }
        const size_t count = std::min(filters.size(), from->filters.size());
        for (size_t i = 0; i < count; ++i) {
            // Held: the source may be this layer, whose entry the edited
            // mask replaces.
            const Selection::ptr_t sourceMask = from->filters[i].mask;
            if (!sourceMask)
                continue;
            Selection* target = editedFilterMask(record, *this, sourceMask->Id());
            const bool edited = target != nullptr;
            const IRect before = edited ? WorkSpace::sSOFsCache::MaskArea(*target) : IRect();
            if (!edited) {
                Selection::ptr_t& own = filters[i].mask;
                if (!own) {
                    own = Selection::ptr_t(new Selection);
                    own->SetId(sourceMask->Id());
                }
                target = own.Detach();
            }
            TransformMask(*target, const_cast<Selection&>(*sourceMask), maskXForm, flags, progress);
            reportMaskChange(record, *target, edited, before);
            if (cancelled(progress))
                return;
            setSOFlag(SOFiltersPending, true);
        }
    }
    SetFlags(Flags() | ContentChanged);

    // The content transform.
    const DAffineTransform matrix = direct ? xform.matrix : TransformThroughRecord(s, xform);
    const LayerXForm::Params before = from ? from->transform : transform;
    LayerXForm::Params params = transform;
    if (direct) {
        params = xform.params;
    } else if (LayerXForm::HasUnitScaleNoShear(xform.params) && !LayerXForm::HasPerspective(xform.params)) {
        params = before;
        params.angle = before.angle + xform.params.angle;
    } else {
        const DPoint centre(s.frameSize.x / 2, s.frameSize.y / 2);
        DocPath::MatrixParams p;
        if (DocPath::DecomposeMatrix(LayerXForm::Multiply(LayerXForm::Translation(centre.x, centre.y), matrix), p))
            params = {float(p.angle), p.scaleX, p.scaleY, p.shearX, p.shearY, p.perspectiveX, p.perspectiveY};
    }
    const PixelPlane::ptr_t sourcePlane = from && from->content ? from->content : content;
    TilePlacement place;
    if (!MapRectToTiles(IRect(0, 0, int(s.frameSize.x), int(s.frameSize.y)), matrix, place))
        return;
    PixelPlane::ptr_t rendered = sourcePlane;
    DPoint at = origin;
    if (sourcePlane && !place.target.isEmpty()) {
        at = DPoint(place.target.left, place.target.top);
        rendered = PixelPlane::ptr_t(new PixelPlane(
            sourcePlane->pixelFormat(DataStorage::ChannelSet(0x7ffffffeu)), place.target.size(), sourcePlane->profile()));
        DataStorage::transformPlane(*sourcePlane, *rendered, IRect(place.target.size()),
                                    planeToSource(matrix, IPoint(place.target.left, place.target.top)),
                                    SamplingKind(flags), progress);
        if (cancelled(progress))
            return; // the layer keeps its plane, position and transform
    }
    content = sourcePlane;
    transform = params;
    origin = at;
    transformed = rendered;
    setSOFlag(SOBoundsStale, true);
    if (HasActiveFilters())
        setSOFlag(SOFiltersPending, true);
    ApplyTransformedPlane();
}

} // namespace Pelor::Document
