/*
 * Gives layers their default names and walks the layer tree to prepare thumbnails, collect bounds
 * or find linked smart objects. Each walk is a visitor handed to the root group's Accept; it
 * gathers its result in its own members, which the caller reads afterwards. The root is the group
 * with id 0, which the visitors treat apart from ordinary groups. A visitor raises its stop flag
 * to cut a walk short.
 */
#include "document/workspace/LayerOperations.h"

#include "document/core/DocPath.h"
#include "document/core/MaskFitting.h"
#include "document/core/Selection.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/SceneGraphInterface.h"
#include "document/workspace/WorkSpace.h"

#include <QCoreApplication>

#include <cmath>

namespace Pelor::Document {

FindMaxLayerNameId::FindMaxLayerNameId(int wantLayers)
    : LayerVisitor(true, true),
      suffix(QLatin1Char(' ') + QCoreApplication::translate("Document", "copy")),
      suffixLength(suffix.size()), wantLayers(wantLayers)
{
}

// Reads the number at the end of a name, ignoring the copy suffix and what follows it: "Layer 12
// copy 3" is cut to "Layer 12" and counts as 12. A name without a blank, or whose last word isn't
// a number that fits an int, is ignored.
void FindMaxLayerNameId::Examine(const QString& name)
{
    QString text = name;
    const int at = text.lastIndexOf(suffix);
    if (at >= 0)
        text.truncate(at);
    text = text.trimmed();
    const int blank = text.lastIndexOf(QLatin1Char(' '));
    if (blank < 0)
        return;
    bool ok = false;
    const int number = text.mid(blank + 1).toInt(&ok, 10);
    if (ok && number > maxNumber)
        maxNumber = number;
}

// Groups and other layers are numbered apart, so a group counts only when wantLayers is 0. The
// root isn't a named group and is left out.
void FindMaxLayerNameId::VisitGroup(LayerGroup& group)
{
    if (wantLayers == 0 && group.Id() != 0)
        Examine(group.Name());
}

void FindMaxLayerNameId::VisitLayer(Layer& layer)
{
    if (wantLayers != 0)
        Examine(layer.Name());
}

QString DefaultLayerNames::Next(int wantLayers)
{
    // Each kind has its own slot, filled by one walk on first use. Names changed elsewhere after
    // that walk aren't seen, so an object of this class suits one run of naming.
    std::optional<FindMaxLayerNameId>& numbers = m_numbers[wantLayers != 0 ? 1 : 0];
    if (!numbers) {
        numbers.emplace(wantLayers);
        m_document.Root()->Accept(*numbers);
    }
    const char* pattern = wantLayers != 0 ? "Layer %1" : "Group %1";
    // In 64 bits: a name may already carry the largest int.
    const QString name = QCoreApplication::translate("Document", pattern).arg(qint64(numbers->maxNumber) + 1);
    // The new name is counted as if it were in the document, so with 4 as the highest number two
    // calls give "Layer 5" and "Layer 6". This needs a translated pattern that ends in a blank and
    // the number.
    numbers->Examine(name);
    return name;
}

// The document is walked afresh on each call, so two calls give the same name unless the first one
// was assigned in between.
QString DefaultLayerName(DocumentData& document, int wantLayers)
{
    return DefaultLayerNames(document).Next(wantLayers);
}

QString DefaultLayerName(WorkSpace* ws, int wantLayers)
{
    // Stands in when there is no workspace or no document, so the numbering then starts as in an
    // empty document.
    DocumentData empty;
    DocumentData* document = ws && ws->GetDocument() ? ws->GetDocument().get() : &empty;
    return DefaultLayerName(*document, wantLayers);
}

namespace {

// Only collects the layers; the names are given after the walk. The pointers don't own the layers
// and are valid only while the document keeps them.
class UnnamedLayers : public LayerVisitor {
public:
    UnnamedLayers() : LayerVisitor(true, true) {}
    void VisitGroup(LayerGroup& group) override
    {
        if (group.Id() != 0)
            VisitLayer(group);
    }
    void VisitLayer(Layer& layer) override
    {
        if (layer.Name().isEmpty())
            layers.push_back(&layer);
    }
    std::vector<Layer*> layers;
};

} // namespace

// With "Layer 2" and two unnamed raster layers the result is "Layer 3" and "Layer 4". The returned
// layers are the ones that were just named, in the order of the walk.
std::vector<Layer*> NameUnnamedLayers(DocumentData& document)
{
    UnnamedLayers unnamed;
    document.Root()->Accept(unnamed);
    DefaultLayerNames names(document);
    for (Layer* layer : unnamed.layers)
        layer->SetName(names.Next(layer->Kind() == Layer::GroupKind ? 0 : 1));
    return unnamed.layers;
}

InitValidations::InitValidations(DocumentData* document, Detail::ISceneGraph* requester)
    : LayerVisitor(true, true), document(document), requester(requester)
{
}

void InitValidations::validate(Layer& layer)
{
    // This runs before the checks below, so they see the thumbnail's state after the update, and
    // it runs even without a requester.
    layer.UpdateThumbnail(*document, 0);
    if (!requester || !requester->ThumbnailsOn())
        return;
    QImage image;
    const bool group = layer.Kind() == Layer::GroupKind;
    if (!layer.GetThumbnail(image, false, -1))
        requester->RequestThumbnails(document, layer.Id(), group ? 2 : 4);
    if (layer.Mask() && !layer.GetMaskBounds().isEmpty() && !layer.GetThumbnail(image, true, -1))
        requester->RequestThumbnails(document, layer.Id(), 8);
    // The order of the tests matters: VectorMaskRW, the writable access, is reached only for a
    // vector mask that has no thumbnail yet.
    if (layer.VectorMask() && layer.VectorMask()->Thumbnails().IsEmpty() && !layer.VectorMaskRW()->GetBounds().isEmpty())
        requester->RequestThumbnails(document, layer.Id(), 16);
}

// Handles what belongs to the document as a whole: its own thumbnail, the alpha channels and the
// paths. Channels are fitted and paths updated even when no thumbnails are wanted; only the
// requests depend on that.
void InitValidations::validateRoot(LayerGroup& root)
{
    const bool wanted = requester && requester->ThumbnailsOn();
    QImage image;
    if (wanted && !root.GetThumbnail(image, false, -1))
        requester->RequestThumbnails(document, 0, 2);
    for (DocumentData::SelectionPtr& channel : document->AlphaChannelsRW()) {
        if (!channel)
            continue;
        channel.Detach();
        FitMask(*channel, *document, 0);
        if (wanted && channel->Thumbnails().IsEmpty())
            requester->RequestThumbnail(3, document, channel->Id());
    }
    for (DocumentData::DocPathPtr& path : document->PathsRW()) {
        if (!path)
            continue;
        // Thumbnails that exist but carry an empty key are updated first, so the request below is
        // made only if the path has none after that.
        if (!path->Thumbnails().IsEmpty() && path->Thumbnails().Key().isEmpty())
            path.Detach()->UpdateThumbnail(*document, false);
        if (wanted && path->Data()->paths && !path->Data()->paths->empty() && path->Thumbnails().IsEmpty())
            requester->RequestThumbnail(4, document, path->Id());
    }
}

void InitValidations::VisitGroup(LayerGroup& group)
{
    if (group.Id() == 0)
        validateRoot(group);
    else
        validate(group);
}

void InitValidations::VisitLayer(Layer& layer)
{
    validate(layer);
}

void InitValidations::VisitSmartObjectLayer(SmartObjectLayer& layer)
{
    // The flag is only ever raised, so after the walk it tells whether at least one smart object
    // has a link path.
    if (!layer.linkPath.isEmpty())
        hasLinkedSO = true;
    validate(layer);
}

LayersBounds::LayersBounds(const ActiveLayers& active, bool usePlaneSize, bool clipToMasks)
    : LayerVisitor(true, true), usePlaneSize(usePlaneSize), clipToMasks(clipToMasks), active(active)
{
}

bool LayersBounds::isActive(uint32_t id) const
{
    return std::find(active.ids.begin(), active.ids.end(), id) != active.ids.end();
}

void LayersBounds::add(Layer& layer)
{
    // Offsets are rounded down, also below zero: (10.7, -0.5) gives (10, -1), and a plane of 100
    // by 50 then covers 10 to 110 across and -1 to 49 down.
    const IPoint at(floorToInt(layer.Offset().x), floorToInt(layer.Offset().y));
    IRect r;
    if (usePlaneSize) {
        const DataStorage::PixelPlane::ptr_t& plane = layer.GetPlane();
        if (!plane || plane->width() <= 0 || plane->height() <= 0)
            return;
        r = IRect(at.x, at.y, at.x + plane->width(), at.y + plane->height());
    } else {
        const IRect b = layer.GetBounds();
        if (b.isEmpty())
            return;
        r = b.translated(at);
        if (clipToMasks) {
            // The two masks' bounds are united before they clip. Across, a mask from 20 to 60 and
            // a vector mask from 50 to 80 cut a layer from 0 to 100 down to 20 to 80.
            IRect m;
            if (layer.Mask() && !layer.GetMaskBounds().isEmpty())
                m = layer.GetMaskBounds().translated(
                    IPoint(floorToInt(layer.MaskOffset().x), floorToInt(layer.MaskOffset().y)));
            if (layer.VectorMask()) {
                const IRect v = layer.VectorMask()->Data()->bounds;
                const DocPath::sDataHolder& d = *layer.VectorMask()->Data();
                // Stale bounds can't be relied on, so such a vector mask doesn't clip.
                if (!v.isEmpty() && !d.boundsStale) {
                    const IRect moved = v.translated(IPoint(floorToInt(d.offsetX), floorToInt(d.offsetY)));
                    m = m.isEmpty() ? moved : m.united(moved);
                }
            }
            // An empty rectangle means that no mask gave usable bounds, and the layer then counts
            // whole.
            if (!m.isEmpty())
                r = r.intersected(m);
            if (r.isEmpty())
                return;
        }
    }
    rects.emplace_back(r.left, r.top, r.right, r.bottom);
}

// The root adds no rectangle and is always entered. A visible group that isn't active adds its own
// rectangle, while a hidden or active one adds nothing, and neither do its children.
void LayersBounds::EnterGroup(LayerGroup& group)
{
    if (group.Id() == 0)
        return;
    if (group.IsVisible() && !isActive(group.Id())) {
        add(group);
    } else {
        // The group's children are skipped; LeaveGroup lifts the stop.
        stop = true;
        ++m_skipDepth;
    }
}

void LayersBounds::LeaveGroup(LayerGroup& group)
{
    // Leaving a group that was entered normally finds stop unset and changes nothing. Without the
    // reset, the layers after a skipped group would be missed too.
    if (group.Id() != 0 && m_skipDepth > 0 && stop) {
        --m_skipDepth;
        stop = false;
    }
}

void LayersBounds::VisitLayer(Layer& layer)
{
    if (!layer.IsVisible() || isActive(layer.Id()))
        return;
    add(layer);
}

void sHasLinkedSO::VisitSmartObjectLayer(SmartObjectLayer& layer)
{
    if (!layer.linkPath.isEmpty()) {
        found = true;
        // One linked layer answers the question, so the rest of the walk is given up.
        stop = true;
    }
}

} // namespace Pelor::Document
