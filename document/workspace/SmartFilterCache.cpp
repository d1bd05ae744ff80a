// The smart-filter cache of a workspace's smart object, keeping it in step
// with the active layer, and storing a filter's work on commit.

#include "document/workspace/SmartFilterCache.h"

#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/ContentBounds.h"
#include "datastorage/processing/Multiply.h"
#include "datastorage/processing/TileDrivers.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/Selection.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/UserCommands.h"

#include <QCoreApplication>
#include <QMetaClassInfo>
#include <QThread>

#include <cmath>

namespace Pelor::Document {

namespace SmartFilterCacheDetail {
namespace {

// Opacity within this distance of 1 counts as full: 0.9999995 passes, 0.99 does not.
constexpr float kEps = 1e-6f;

// Tells whether a filter's output can stand as the step's result without blending. A null combiner
// counts as plain.
bool plainCombiner(const LayerCombiner::ptr_t& combiner)
{
    return !combiner || (combiner->Mode() == BlendMode::Normal && std::fabs(combiner->Opacity() - 1.0f) <= kEps);
}

// The first alpha channel that is a smart-filter mask.
std::vector<DocumentData::SelectionPtr>::iterator tempMask(DocumentData& document)
{
    auto& channels = document.AlphaChannelsRW();
    // Ids up to 0xffffff belong to ordinary channels, so a larger id marks the mask put in for a
    // smart filter. Callers must search again after a Detach, since the iterator belongs to the
    // channel list of the document it was found in.
    return std::find_if(channels.begin(), channels.end(),
                        [](const DocumentData::SelectionPtr& c) { return c && c->Id() > 0xffffffu; });
}

// Reads a Q_CLASSINFO value, which may come from a base class; a name that is not declared gives
// an empty string.
QString classInfo(const QObject* object, const char* name)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfClassInfo(name);
    return index >= 0 ? QString::fromUtf8(meta->classInfo(index).value()) : QString();
}

} // namespace
} // namespace SmartFilterCacheDetail

using namespace SmartFilterCacheDetail;

// Builds a cache with a private workspace in which the filters are run, so the user's own document
// and undo steps take no part in rendering. A negative index means that no present state of the
// layer is kept for later.
WorkSpace::sSOFsCache::ptr_t WorkSpace::sSOFsCache::Create(WorkSpace* ws, const DocumentData& document,
                                                           SmartObjectLayer* layer, int index)
{
    ptr_t cache(new sSOFsCache);
    cache->workspace = ws;
    cache->documentSerial = uint32_t(document.tag());
    cache->layer = layer;
    // The layer's present pixels are kept so that leaving the filter selection can put them back
    // without running a filter. RestoreSavedState uses them up.
    if (index >= 0 && layer) {
        cache->savedPlane = layer->GetPlane();
        cache->savedOffset = layer->Offset();
        cache->savedBounds = layer->GetBounds();
        cache->savedThumbnails = layer->ThumbnailsOf(false);
    }
    cache->privateWorkSpace = new WorkSpace(QThread::NormalPriority, true);
    if (!layer)
        return cache;
    // One item per filter, at the same index as its entry; the methods below rely on this pairing.
    cache->items.resize(layer->filters.size());
    if (index >= 0 && !layer->FiltersOff()) {
        // An entry takes part when its enabled field is 0. The layer's pixels are the result of
        // the last such filter, so they can fill its item at once. With filters 0 and 1 on and 2
        // off, last is 1: an index of 1 or 2 fills item 1, an index of 0 fills nothing.
        int last = -1;
        for (int i = int(layer->filters.size()) - 1; i >= 0; --i)
            if (layer->filters[size_t(i)].enabled == 0) {
                last = i;
                break;
            }
        if (last >= 0 && index >= last)
            cache->StoreLayerState(*layer, last, cache->items[size_t(last)]);
    }
    cache->privateWorkSpace->Undo().SetLimit(2);
    // The private document has the format and size of the real one and holds a single raster layer
    // with the smart object's unfiltered content at its origin, which is the input of the first
    // filter.
    DocumentData::ptr_t doc(new DocumentData);
    doc->SetChannels(document.Channels());
    doc->SetColorType(document.ColorType());
    doc->SetProfile(document.Profile());
    doc->SetSize(document.Size());
    RasterLayer::ptr_t raster(new RasterLayer);
    raster->SetName(QStringLiteral("-1"));
    raster->SetPlane(layer->content);
    raster->SetPosition(layer->origin.x, layer->origin.y);
    raster->SetChannels(document.Channels());
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
    Layer::ptr_t slot(raster.get());
    // The id is kept rather than a pointer, because an edit may replace the layer object by a
    // copy.
    cache->rasterLayerId = doc->AddLayer(slot, 0, 0, 0);
    NamedDocumentList list;
    list.documents.push_back({doc, QString()});
    list.current = 0;
    cache->privateWorkSpace->SetDocuments(list, QString(), 1);
    return cache;
}

// Finds the private raster layer anew on each call; Render asks again after each transaction or
// filter run instead of holding on to an older pointer. Null when the workspace, its document or
// the layer is not there.
RasterLayer* WorkSpace::sSOFsCache::privateLayer() const
{
    if (!privateWorkSpace || !privateWorkSpace->GetDocument())
        return nullptr;
    return qobject_cast<RasterLayer*>(privateWorkSpace->GetDocument()->FindLayer(rasterLayerId).get());
}

// Takes what the layer shows now as the result of filter index. This is right only while the layer
// really shows that step, so callers use it just after the filter has been applied or before the
// item is invalidated.
void WorkSpace::sSOFsCache::StoreLayerState(SmartObjectLayer& so, int index, SmartFilterItem& item) const
{
    item.result = so.GetPlane();
    item.offset = so.Offset();
    item.bounds = so.GetBounds();
    item.thumbnails = so.ThumbnailsOf(false);
    // With a plain combiner the shown pixels are also the filter's raw output, so nothing is
    // stale. Otherwise the raw output cannot be recovered from the blended pixels: bit 0x1 asks
    // for a new filter run, while the result itself stays usable. A null combiner is not taken as
    // plain here.
    const bool plain = index >= 0 && size_t(index) < so.filters.size() && so.filters[size_t(index)].combiner &&
                       plainCombiner(so.filters[size_t(index)].combiner);
    if (plain) {
        item.rawOutput = item.result;
        item.stale = 0;
    } else {
        item.stale = 1;
    }
}

// Marks the items from first on as outdated. Bit 0x1 means the filter must run again, bit 0x2 that
// its result must be blended again; the first implies the second. A negative first counts as 0.
void WorkSpace::sSOFsCache::Invalidate(int first, uint32_t flags)
{
    if (items.empty() || !layer)
        return;
    // The saved pixels predate the change. Putting them back also drops them, so a later
    // Render(-2) computes the result instead of returning to them.
    if (savedPlane)
        RestoreSavedState();
    bool lost = false;
    for (size_t i = size_t(std::max(first, 0)); i < items.size(); ++i) {
        SmartFilterItem& item = items[i];
        // Once a step has lost its result, the input of the steps after it changes, so their raw
        // output goes too. Invalidate(1, 2) on three fresh items keeps item 0 whole, drops only
        // the result of item 1, and drops both raw output and result of item 2.
        item.stale |= flags | (lost ? 0x1u : 0u);
        if (item.stale & 0x1) {
            item.rawOutput.reset();
            item.stale |= 0x2;
        }
        if (item.stale & 0x2) {
            item.result.reset();
            item.thumbnails.Clear();
            lost = true;
        }
    }
}

// Puts the state kept by Create back into the layer and answers whether its pixels changed. The
// saved state serves once: it is dropped even if the layer already shows that plane, and a second
// call returns false.
bool WorkSpace::sSOFsCache::RestoreSavedState()
{
    if (!layer || !savedPlane)
        return false;
    bool changed = false;
    if (savedPlane.get() != layer->GetPlane().get()) {
        layer->SetPlane(savedPlane);
        layer->SetPosition(savedOffset.x, savedOffset.y);
        layer->SetBounds(savedBounds, true);
        layer->SetThumbnails(savedThumbnails, false);
        changed = true;
    }
    savedPlane.reset();
    savedThumbnails.Clear();
    return changed;
}

// Waits until the private workspace's filter has finished, where result 0 means still running and
// 1 means success. Events are handled meanwhile so that the filter's signals can arrive, with user
// input held back.
bool WorkSpace::sSOFsCache::waitForFilter() const
{
    QPointer<WorkSpaceFilter> filter(privateWorkSpace->CurrentFilter());
    while (privateWorkSpace->FilterResult() == 0) {
        // Handling events can delete or replace the filter. The QPointer turns null in the first
        // case and the comparison finds the second, so the loop does not wait for a result that
        // cannot come.
        if (m_cancel.load() || !filter || privateWorkSpace->CurrentFilter() != filter.data())
            return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (privateWorkSpace->FilterResult() != 0)
            break;
        QThread::msleep(10);
    }
    return privateWorkSpace->FilterResult() == 1;
}

// Turns the filter output in the private layer into the step's cached result: taken as it is with
// a plain combiner, otherwise blended over the step's input. The item is marked fresh at the end.
void WorkSpace::sSOFsCache::storeFilterStep(const Step& step, RasterLayer& output)
{
    SmartObjectLayer& so = *layer;
    const SmartFilterEntry& entry = so.filters[size_t(step.index)];
    SmartFilterItem& item = *step.item;
    if (plainCombiner(entry.combiner)) {
        item.result = output.GetPlane();
        item.thumbnails = output.ThumbnailsOf(false);
    } else if (step.input && output.GetPlane()->width() > 0) {
        // Blending writes into a copy, because the input plane may be the cached result of the
        // filter before.
        DataStorage::PixelPlane::ptr_t result(new DataStorage::PixelPlane(*step.input));
        const DataStorage::PixelPlane& plane = *output.GetPlane();
        const DataStorage::DataChannel* alpha = plane.channel(DataStorage::ChannelId::Alpha);
        if (alpha && entry.mask && entry.mask->GetMask() && !entry.mask->GetBounds().isEmpty()) {
            // The output's alpha is multiplied by the filter mask, so the blend leaves the input
            // as it was where the mask is zero. The product is kept in the item; the output's own
            // alpha, which is part of the raw output, stays unchanged.
            item.maskedAlpha = *alpha;
            const auto op = DataStorage::createDataProcessing_mul(alpha->elementType(), alpha->elementType(),
                                                                  entry.mask->GetMask()->elementType());
            if (op) {
                DataStorage::ProcessingTarget t;
                t.channel = &item.maskedAlpha;
                t.region = DataStorage::Region(item.maskedAlpha.rect());
                DataStorage::ProcessingSource a;
                a.channel = alpha;
                DataStorage::ProcessingSource m;
                m.channel = entry.mask->GetMask().get();
                // The mask's position relative to the output layer: a mask at (120, 40) and an
                // output at (100, 50) give (20, -10).
                m.offset = IPoint(floorToInt(entry.mask->Offset().x - output.Offset().x),
                                  floorToInt(entry.mask->Offset().y - output.Offset().y));
                DataStorage::runDataProcessing2(op.get(), t, a, m, nullptr);
                // Without an operation for these element types, alpha still points to the unmasked
                // channel.
                alpha = &item.maskedAlpha;
            }
        }
        const IRect bounds = output.GetBounds();
        const DataStorage::ChannelSet channels = plane.presentChannels(DataStorage::ChannelSet(0x7ffffffeu));
        entry.combiner->Blend(*result, DataStorage::Region(bounds), &channels, plane, alpha, 1.0f, nullptr, false,
                              nullptr, true);
        // The private layer takes the blended plane too, since the next filter in Render's loop
        // reads its input from there.
        output.SetPlane(result);
        item.result = result;
        item.thumbnails.Clear();
    }
    item.offset = output.Offset();
    item.bounds = output.GetBounds();
    item.stale = 0;
}

// Shows the smart object as it looks after filter upTo, running just the steps whose cached data
// is stale. An upTo of -1 shows the unfiltered source, and a lower value is the call for leaving:
// the saved state if there is one, otherwise the end of the list. Returns whether the layer was
// given pixels.
bool WorkSpace::sSOFsCache::Render(int upTo)
{
    if (!layer)
        return false;
    SmartObjectLayer& so = *layer;
    if (items.size() < so.filters.size())
        items.resize(so.filters.size());
    if (so.FiltersOff())
        upTo = -1;
    int target = -1;
    if (upTo >= 0) {
        // Filters that are off have no result to show, so the target moves down to the nearest one
        // that is on. With only filter 0 on, an upTo of 2 gives target 0; with none on, the source
        // is shown.
        for (int i = std::min(upTo, int(so.filters.size()) - 1); i >= 0; --i)
            if (so.filters[size_t(i)].enabled == 0) {
                target = i;
                break;
            }
        if (target < 0)
            upTo = -1;
    }
    if (upTo == -1) {
        // The layer already shows its source, so there is nothing to repaint.
        if (so.GetPlane().get() == so.content.get())
            return false;
        so.RestoreSource();
        so.SetThumbnails(savedThumbnails, false);
        return true;
    }
    if (upTo < -1) {
        if (savedPlane)
            return RestoreSavedState();
        target = int(items.size()) - 1;
    }
    if (target < 0 || size_t(target) >= items.size())
        return false;
    // A target with only bit 0x1 still has a valid result and is shown without any rendering.
    if (items[size_t(target)].stale & 0x2) {
        int first = -1, before = -1;
        // Finds where rendering must start: first is the earliest stale filter that is on, before
        // the last fresh one in front of it. With 0 fresh, 1 off and 2 stale, first is 2 and
        // before is 0, so the result of filter 0 becomes the input of filter 2.
        for (int i = 0; i <= target; ++i) {
            if (so.filters[size_t(i)].enabled != 0)
                continue;
            if (items[size_t(i)].stale != 0) {
                first = i;
                break;
            }
            before = i;
        }
        if (first < 0)
            return false;
        RasterLayer* input = privateLayer();
        if (!input)
            return false;
        WorkSpace& ws = *privateWorkSpace;
        // The result in front of the first stale step goes into the private layer as its input, so
        // the earlier filters need not run.
        if (before >= 0 && first > 0) {
            const SmartFilterItem& b = items[size_t(before)];
            ws.BeginTransaction(QStringLiteral("input"), QString(), 5);
            Layer::ptr_t& slot = ws.EditRasterLayer(ws.GetDocumentRW(), rasterLayerId, 0);
            if (auto* raster = qobject_cast<RasterLayer*>(slot.get())) {
                raster->SetPlane(b.result);
                raster->SetPosition(b.offset.x, b.offset.y);
                raster->SetBounds(b.bounds, true);
                raster->SetThumbnails(b.thumbnails, false);
                // The private layer's name records whose result it holds: the filter's index, or
                // "-1" for the source set by Create.
                if (raster->Name() != QString::number(before))
                    raster->SetName(QString::number(before));
            }
            ws.CommitTransaction();
        } else if (ws.Undo().SetPosition(0, 0)) {
            ws.UseUndoPosition();
        } else {
            ws.ApplyChanges(0x8001);
        }
        for (int i = first; i <= target; ++i) {
            const SmartFilterEntry& entry = so.filters[size_t(i)];
            if (entry.enabled != 0)
                continue;
            SmartFilterItem& item = items[size_t(i)];
            // Fetched again in each pass, because the pass before may have put another layer
            // object in its place.
            RasterLayer* current = privateLayer();
            if (!current)
                return false;
            // The input plane is taken before the filter runs; storeFilterStep needs it to blend
            // the output over it.
            Step step{i, &item, current->GetPlane()};
            if (item.stale & 0x1) {
                const SharedPtr<WorkSpaceFilter> filter =
                    UserCommands::CreateFilter(&ws, entry.filterName, nullptr, true, nullptr);
                // A filter that cannot be created is passed over. Its item stays stale, and the
                // next filter works on the same input.
                if (!filter)
                    continue;
                ws.BeginTransaction(QStringLiteral("mask"), QString(), 5);
                DocumentData::ptr_t& doc = ws.GetDocumentRW();
                // The document is detached first, so that undo steps sharing it keep their own
                // channels.
                doc.Detach();
                // The mask of the filter before must not stay active for this one, so the channels
                // are cleared before this entry's own mask, if it has one, is added.
                doc->AlphaChannelsRW().clear();
                doc->ActiveRW().activeChannelId = 0;
                ws.ActiveRW().activeChannelId = 0;
                if (entry.mask) {
                    // The private document gets its own copy of the mask. The active id is set in
                    // both the document and the workspace, which each keep one.
                    DocumentData::SelectionPtr copy(new Selection(*entry.mask));
                    doc->AddChannel(copy, 0, 0);
                    doc->SetActiveChannel(copy->Id());
                    ws.ActiveRW().activeChannelId = copy->Id();
                }
                ws.CommitTransaction();
                if (!entry.settings.isEmpty()) {
                    // The entry is const here and the settings store takes a pointer to a writable
                    // array, so it reads from a copy.
                    QByteArray bytes = entry.settings;
                    SettingsXML store(&bytes, true);
                    filter->ReadParams(SettingsGroupRO(&store, QString()), true);
                }
                ws.SetFilter(filter.get());
                const bool kept = waitForFilter();
                // The output is collected while the filter is still set. After a failed or
                // cancelled run the item keeps its stale bits, so a later Render tries again.
                if (kept) {
                    if (RasterLayer* out = privateLayer()) {
                        out->SetName(QString::number(i));
                        item.rawOutput = out->GetPlane();
                        storeFilterStep(step, *out);
                    }
                }
                ws.SetFilter(nullptr);
            } else if (item.stale & 0x2) {
                ws.BeginTransaction(QStringLiteral("copy"), QString(), 5);
                Layer::ptr_t& slot = ws.EditRasterLayer(ws.GetDocumentRW(), rasterLayerId, 0);
                if (auto* raster = qobject_cast<RasterLayer*>(slot.get())) {
                    raster->SetName(QString::number(i));
                    raster->SetPlane(item.rawOutput);
                    raster->SetPosition(item.offset.x, item.offset.y);
                    raster->SetBounds(item.bounds, true);
                }
                ws.CommitTransaction();
                if (RasterLayer* out = privateLayer())
                    storeFilterStep(step, *out);
            }
        }
    }
    const SmartFilterItem& shown = items[size_t(target)];
    // The target's filter could not be created or did not finish, so the layer keeps what it
    // shows.
    if (!shown.result)
        return false;
    so.SetPlane(shown.result);
    so.SetPosition(shown.offset.x, shown.offset.y);
    so.SetBounds(shown.bounds, true);
    so.SetThumbnails(shown.thumbnails, false);
    return true;
}

// Renders and, if the layer was given pixels, has the scene graph composite it again and brings
// its thumbnails up to date.
void WorkSpace::sSOFsCache::RenderAndThumbnail(WorkSpace* ws, int upTo)
{
    if (!Render(upTo) || !layer || !ws)
        return;
    SmartObjectLayer& so = *layer;
    ws->m_sceneGraph->InvalidateLayer(so.Id(), so.GetPlane()->presentChannels(DataStorage::ChannelSet(0x7ffffffeu)));
    // The plane has no cached thumbnails, so new ones are requested; flag 4 asks for the layer's.
    if (so.ThumbnailsOf(false).IsEmpty() && ws->m_document) {
        ws->m_sceneGraph->RequestThumbnails(ws->m_document.get(), so.Id(), 4);
        ws->m_viewFlags |= 0x10;
    } else if (ws->m_document) {
        // Cached thumbnails are reused under a key made for the layer as it is now, and the ready
        // signal is sent at once because no request will answer.
        ThumbnailList list = so.ThumbnailsOf(false);
        list.SetKey(DocumentData::MakeThumbnailKey(*ws->m_document, so));
        so.SetThumbnails(list, false);
        emit ws->ThumbnailReady(0, int(so.Id()));
    }
}

// Takes the temporary filter mask out of a document, which need not be the workspace's current
// one, and makes the channel active there that was active before the mask was edited. The
// workspace's own active channel is not touched.
void WorkSpace::sSOFsCache::DropTempMask(DocumentData::ptr_t& document)
{
    if (!document)
        return;
    const bool present = tempMask(*document) != document->AlphaChannelsRW().end();
    if (!present && !maskEdit)
        return;
    // The document may be an undo step's: the change goes into a copy.
    document.Detach();
    if (maskEdit)
        document->ActiveRW().activeChannelId = savedActiveChannel;
    // Searched again, because the detached copy has a channel list of its own.
    auto it = tempMask(*document);
    if (it != document->AlphaChannelsRW().end())
        document->AlphaChannelsRW().erase(it);
}

// Shows the mask of filter index as the first alpha channel of the workspace's document, or takes
// it out when index is negative. With selectMask the active channel follows. At most one such mask
// is put in: a mask already there is exchanged, not joined by a second.
void WorkSpace::sSOFsCache::SetMaskEdit(int index, bool selectMask)
{
    if (!workspace || !workspace->m_document || !layer)
        return;
    WorkSpace& ws = *workspace;
    const uint32_t before = ws.m_active.activeChannelId;
    Selection::ptr_t m;
    if (index >= 0 && size_t(index) < layer->filters.size())
        m = layer->filters[size_t(index)].mask;
    DocumentData& doc = *ws.m_document;
    auto present = tempMask(doc);
    const bool has = present != doc.AlphaChannelsRW().end();
    if (index < 0) {
        // Leaving the mask gives the user back the channel that was active before.
        if (selectMask && maskEdit)
            ws.m_active.activeChannelId = savedActiveChannel;
        if (has) {
            ws.m_document.Detach();
            auto it = tempMask(*ws.m_document);
            ws.m_document->AlphaChannelsRW().erase(it);
        }
        // If the active id still names a filter mask, it would point to a channel just removed, so
        // no channel is made active.
        if (selectMask && ws.m_active.activeChannelId > 0xffffffu)
            ws.m_active.activeChannelId = 0;
    } else if (!has) {
        if (!m)
            return;
        // Inserted into the workspace's own copy: undo steps keep theirs.
        ws.m_document.Detach();
        auto& channels = ws.m_document->AlphaChannelsRW();
        // The document and the filter entry now share one mask object; EditFilterMask keeps them
        // together when the mask is changed.
        channels.insert(channels.begin(), m);
        if (selectMask) {
            // Only an ordinary channel is remembered. If a filter mask were already active, saving
            // its id would make leaving return to a mask.
            if (ws.m_active.activeChannelId <= 0xffffffu) {
                savedActiveChannel = ws.m_active.activeChannelId;
                maskEdit = true;
            }
            ws.m_active.activeChannelId = m->Id();
        }
    } else {
        // The wanted mask is already the active channel.
        if (before == (m ? m->Id() : 0u) && m)
            return;
        // Another filter's mask takes the same place in the list. A filter without a mask leaves
        // no temporary channel.
        if (present->get() != m.get()) {
            ws.m_document.Detach();
            auto it = tempMask(*ws.m_document);
            if (m)
                *it = m;
            else
                ws.m_document->AlphaChannelsRW().erase(it);
        }
        if (selectMask && m)
            ws.m_active.activeChannelId = m->Id();
        // An ordinary channel that is active during mask editing becomes the one to return to:
        // with channel 5 active, 5 is saved, while 0 leaves the saved id as it is.
        if (ws.m_active.activeChannelId >= 1 && ws.m_active.activeChannelId <= 0xffffffu && maskEdit)
            savedActiveChannel = ws.m_active.activeChannelId;
    }
    // The scene graph hears of the channel only if the id really differs from the one on entry.
    if (ws.m_active.activeChannelId != before)
        ws.ApplyChanges(ws.m_sceneGraph->SetActiveChannel(ws.m_active.activeChannelId) | 0x300);
}

// The area the mask covers in document pixels. An offset of (5.7, -2.3) moves the bounds by (5,
// -3), as floor rounds down for negative values too; empty bounds stay empty.
IRect WorkSpace::sSOFsCache::MaskArea(const Selection& mask)
{
    // The bounds are a cache of the mask's content: finding them changes no
    // content.
    const IRect b = const_cast<Selection&>(mask).GetBounds();
    return b.isEmpty() ? IRect() : b.translated(IPoint(floorToInt(mask.Offset().x), floorToInt(mask.Offset().y)));
}

void WorkSpace::sSOFsCache::InvalidateMaskRegion(const Selection& mask, DataStorage::Region region)
{
    if (!workspace)
        return;
    // The mask's present area joins the region passed in, so a caller that moved or cleared the
    // mask needs to pass the area it covered before.
    if (const IRect area = MaskArea(mask); !area.isEmpty())
        region.addRect(area);
    if (region.isEmpty())
        return;
    workspace->m_sceneGraph->InvalidateMaskRegion(&mask, region);
    workspace->ApplyChanges(0x640);
}

// Handles code 3 and ignores the others. The low 24 bits of id are the layer's id, so 0x1000005
// means layer 5; an id without a layer has no effect.
void WorkSpace::NotifyLayerChanged(int code, uint32_t id)
{
    if (code != 3 || !m_document)
        return;
    const uint32_t layerId = id & 0xffffffu;
    if (const Layer::ptr_t& layer = m_document->FindLayer(layerId))
        m_sceneGraph->InvalidateLayer(layerId, layer->Channels());
}

// Gives the caller a mask it may change, with the document and the filter entries pointing to the
// same object. It needs an open transaction, and returns null when the document has no channel
// with this id.
Selection* WorkSpace::EditFilterMask(uint32_t maskId, SmartObjectLayer* layer)
{
    if (!m_document || !m_document->FindChannel(maskId, false))
        return nullptr;
    requireTransaction();
    // Kept to tell the scene graph below whether Detach replaced the mask by a copy.
    const Selection* before = m_document->FindChannel(maskId, false).get();
    m_document.Detach();
    // Looked up again, because the detached document has its own slot for the channel.
    DocumentData::SelectionPtr& slot = m_document->FindChannel(maskId, false);
    slot.Detach();
    if (!layer && m_sofsCache && m_sofsCache->layer) {
        // The cache's smart object as the workspace's own copy: the undo
        // steps that share the layer keep their filter entries (the cache
        // moves to the copy when it is next updated).
        Layer::ptr_t& so = EditLayer(m_document, m_sofsCache->layer->Id(), 0);
        layer = qobject_cast<SmartObjectLayer*>(so.get());
    }
    if (!layer && m_sofsCache)
        layer = m_sofsCache->layer.data();
    // The entries still hold the mask from before the Detach. Without this step, edits would show
    // in the channel but not reach the filter.
    if (layer)
        for (SmartFilterEntry& entry : layer->filters)
            if (entry.mask && entry.mask->Id() == maskId)
                entry.mask = slot;
    m_sceneGraph->MaskEdited(maskId, slot, slot.get() != before, m_document,
                             m_sceneGraph->CurrentChannel() == maskId ? 0x100 : 0);
    return slot.get();
}

// Keeps the cache in step with the active layer. The first half updates or closes the present
// cache; the second takes over or creates one while a filter is selected (subTarget 2), then shows
// the mask and renders. A leave of 1 closes the present cache and stops. An index of 0 or more
// says that a filter was just inserted there, a negative one that changes must be found by
// comparing.
void WorkSpace::UpdateSOFsCache(int leave, bool selectMask, int index)
{
    const uint32_t d = m_active.layers.SingleId();
    if (m_sofsCache) {
        sSOFsCache& cache = *m_sofsCache;
        if (cache.closed) {
            if (cache.maskEdit)
                cache.SetMaskEdit(-1, selectMask);
            if (cache.layer)
                cache.layer->filterCache.reset();
            cache.layer = nullptr;
            m_sofsCache.reset();
        } else if (cache.layer) {
            SmartObjectLayer* current =
                m_document ? qobject_cast<SmartObjectLayer*>(m_document->FindLayer(d).get()) : nullptr;
            if (d == 0 || leave == 1 || !current || current->Id() != cache.layer->Id()) {
                // While filters are selected the layer may show only the steps up to the selected
                // one, so it gets its end state back before the cache goes.
                if (!cache.Render(-2))
                    cache.RestoreSavedState();
                cache.SetMaskEdit(-1, selectMask);
                // The layer's reference goes first and the workspace's last; until then
                // m_sofsCache keeps the object alive that cache refers to.
                cache.layer->filterCache.reset();
                cache.closed = true;
                m_sofsCache.reset();
            } else if (m_active.layers.subTarget == 2) {
                // The same layer id but another object: an edit or an undo step has replaced the
                // layer, so the cache must move to the new one.
                if (current != cache.layer.data()) {
                    if (cache.savedPlane)
                        cache.RestoreSavedState();
                    SmartObjectLayer* old = cache.layer.data();
                    if (index < 0) {
                        size_t j = 0;
                        // Counts the filters at the front that both lists share by id; the items
                        // behind them cannot be matched.
                        while (j < old->filters.size() && j < current->filters.size() &&
                               old->filters[j].id == current->filters[j].id)
                            ++j;
                        // No filter in common leaves nothing to reuse. The null layer makes the
                        // check further down drop this cache, so that a new one can be made.
                        if (j == 0) {
                            cache.layer = nullptr;
                        } else {
                            if (current->filters.size() > old->filters.size()) {
                                if (j < cache.items.size())
                                    cache.items.erase(cache.items.begin() + ptrdiff_t(j));
                                for (size_t k = j; k < current->filters.size(); ++k) {
                                    SmartFilterItem item;
                                    cache.StoreLayerState(*current, int(k), item);
                                    cache.items.insert(cache.items.begin() + ptrdiff_t(std::min(k, cache.items.size())), item);
                                }
                            } else if (current->filters.size() < old->filters.size() && j < cache.items.size()) {
                                // With filters A, B, C turned into A, C, j is 1: the item of B
                                // goes, and that of C moves to index 1, where it is invalidated
                                // because its input changed.
                                cache.items.erase(cache.items.begin() + ptrdiff_t(j));
                            }
                            size_t firstDiff = j;
                            // Turning all filters on or off changes no step's result, only what
                            // Render shows, so the items are kept in that case.
                            const bool offsDiffer = old->FiltersOff() != current->FiltersOff();
                            cache.layer = current;
                            if (!offsDiffer) {
                                for (size_t k = 0; k < j; ++k) {
                                    const SmartFilterEntry& a = old->filters[k];
                                    const SmartFilterEntry& b = current->filters[k];
                                    // Masks are compared by tag and not by pointer, so a copy with
                                    // the same tag does not force a new run.
                                    const bool sameMask = (a.mask ? a.mask->tag() : 0) == (b.mask ? b.mask->tag() : 0);
                                    const bool sameCombiner = (!a.combiner && !b.combiner) ||
                                                              (a.combiner && b.combiner && a.combiner->IsEqual(*b.combiner));
                                    if (a.enabled != b.enabled || !sameMask || !sameCombiner || a.settings != b.settings) {
                                        firstDiff = k;
                                        break;
                                    }
                                }
                                // Work is redone from the first shared filter that differs, or
                                // else from the end of the shared part. With three shared filters
                                // and new settings in filter 1, item 0 survives; if both lists
                                // agree throughout, no item is touched.
                                cache.Invalidate(int(std::min(j, firstDiff)), 3);
                            }
                        }
                    } else {
                        // The layer already shows the result of the filter just inserted, so its
                        // item is filled from the layer. The filters behind it now get another
                        // input and are invalidated.
                        cache.layer = current;
                        SmartFilterItem item;
                        cache.StoreLayerState(*current, index, item);
                        cache.items.insert(cache.items.begin() + ptrdiff_t(std::min(size_t(index), cache.items.size())),
                                           item);
                        cache.Invalidate(index + 1, 3);
                    }
                }
            } else if (cache.maskEdit) {
                cache.SetMaskEdit(-1, selectMask);
            }
        } else {
            // The smart object no longer exists, so its cache is of no use.
            cache.closed = true;
            m_sofsCache.reset();
        }
        if (m_sofsCache && !m_sofsCache->layer) {
            m_sofsCache->closed = true;
            m_sofsCache.reset();
        }
        if (leave == 1)
            return;
    }
    if (!m_sofsCache && m_document) {
        auto* so = qobject_cast<SmartObjectLayer*>(m_document->FindLayer(d).get());
        if (so) {
            // The layer holds its cache through a general reference-counted pointer. The cast is
            // right because this method stores an sSOFsCache there.
            auto* held = static_cast<sSOFsCache*>(so->filterCache.get());
            if (m_active.layers.subTarget == 2) {
                if (held && held->closed) {
                    so->filterCache.reset();
                } else if (held) {
                    // A cache the layer still carries is taken over with its finished steps. The
                    // repeated call finds m_sofsCache set and brings it in step with the layer.
                    m_sofsCache = held;
                    UpdateSOFsCache(leave, selectMask, index);
                    return;
                } else {
                    // With no filter selected, or with bit 0x2 of the flags set, Create gets -1
                    // and keeps no state of the layer.
                    const int at = m_active.layers.subIndices.empty() || (so->SOFlags() & 0x2)
                                       ? -1
                                       : m_active.layers.subIndices.back();
                    m_sofsCache = sSOFsCache::Create(this, *m_document, so, at);
                    // The layer and the workspace both hold the cache, so it can outlive the
                    // workspace's interest in it and be found again through the layer.
                    so->filterCache = SharedPtr<RefCounted<MultiThreadedLocks>>(m_sofsCache.get());
                }
            } else if (held && (held->closed || index >= 0)) {
                // A filter inserted while no cache was in use makes the carried items wrong for
                // the new list, so the layer lets go of them.
                so->filterCache.reset();
            }
        }
    }
    if (m_sofsCache) {
        if (m_active.layers.subTarget == 2) {
            const int last = m_active.layers.subIndices.empty() ? -1 : m_active.layers.subIndices.back();
            m_sofsCache->SetMaskEdit(last, selectMask);
            // Without a selected filter the whole list is rendered: three items give target 2.
            const int target = last >= 0 ? last : int(m_sofsCache->items.size()) - 1;
            BusyGuard guard(this, true);
            m_sofsCache->RenderAndThumbnail(this, target);
        } else {
            m_sofsCache->SetMaskEdit(-1, selectMask);
        }
    }
}

// Writes a committed filter into the smart object, either as new settings and mask for an entry
// being edited or as a new entry. Only the edit sets refresh, and changes is overwritten there
// only if the mask changed.
void WorkSpace::storeFilterOnCommit(uint32_t& changes, bool& refresh)
{
    WorkSpaceFilter& filter = *m_filter;
    bool isNew = false;
    const uint32_t d = m_active.layers.SingleId();
    if (filter.property("SO2RasterId").isValid()) {
        const MetaDataSection::ptr& raw = m_document ? m_document->GetMetaSection("/TMP/FILTER_Raw")
                                                     : MetaDataSection::NullHandle();
        const QString type = raw ? raw->GetValue("Type").toString() : QString();
        // A raw-filter record of the same type means that this filter is not to be added as a new
        // entry.
        isNew = type.isEmpty() || type != filter.TypeName();
        // Both the current document and the pending undo document may hold the layer in raster
        // mode, so it is switched off in each.
        for (DocumentData* doc : {m_document.get(), m_undo.PendingDocument().get()})
            if (doc)
                if (auto* so = qobject_cast<SmartObjectLayer*>(doc->FindLayer(d).get()))
                    so->SetAsRaster(false);
    }
    if (!m_document)
        return;
    auto* found = qobject_cast<SmartObjectLayer*>(m_document->FindLayer(d).get());
    if (!found)
        return;
    // The entry list is written into this transaction's copy of the layer.
    Layer::ptr_t& slot = m_document->FindLayerRW(d);
    // The cast relies on the check above that this id is a smart object.
    auto* so = static_cast<SmartObjectLayer*>(slot.Detach());
    if (filter.property("SOF_EditId").isValid() && !m_active.layers.subIndices.empty()) {
        const int index = m_active.layers.subIndices.front();
        if (index < 0 || size_t(index) >= so->filters.size())
            return;
        SmartFilterEntry& entry = so->filters[size_t(index)];
        {
            // The store writes through the pointer into entry.settings; sync brings the parameters
            // there before the entry is used again.
            SettingsXML store(&entry.settings, false);
            SettingsGroupRW group(&store, QString());
            filter.WriteParams(group, 1);
            store.sync();
        }
        if (m_sofsCache && m_sofsCache->closed)
            m_sofsCache.reset();
        // The layer shows the edited filter's output at this moment, so it becomes the item's
        // result and the filter need not run again.
        if (m_sofsCache && size_t(index) < m_sofsCache->items.size())
            m_sofsCache->StoreLayerState(*so, index, m_sofsCache->items[size_t(index)]);
        DocumentData::SelectionPtr& active = m_document->FindChannel(m_active.activeChannelId, true);
        // The same object in both places means the mask was not exchanged, so there is nothing to
        // store.
        if (active.get() != entry.mask.get()) {
            if (active) {
                const Selection::ptr_t old = entry.mask;
                Selection::ptr_t copy(new Selection(*active));
                if (old) {
                    // The new mask takes over the old one's id and name, so it is still recognised
                    // as this filter's mask by its id.
                    if (copy->Id() <= 0xffffffu) {
                        copy->SetId(old->Id());
                        copy->SetName(old->Name());
                    }
                    auto it = tempMask(*m_document);
                    // The document's temporary channel must be the same object as the entry's
                    // mask, or the two would drift apart.
                    if (it != m_document->AlphaChannelsRW().end())
                        *it = copy;
                } else {
                    // This is the entry's first mask, so it needs an id of its own; 0 means that
                    // none could be given, and the copy keeps the id it has.
                    const uint32_t id = DocumentData::MakeSmartFilterMaskId(*so);
                    if (id != 0)
                        copy->SetId(id);
                    copy->SetName(QCoreApplication::translate("Document", "Smart Filter"));
                    // The ordinary channel is remembered before the mask becomes active, as in
                    // SetMaskEdit, so that leaving can return to it.
                    if (m_sofsCache && !m_sofsCache->maskEdit && m_active.activeChannelId <= 0xffffffu) {
                        m_sofsCache->savedActiveChannel = m_active.activeChannelId;
                        m_sofsCache->maskEdit = true;
                    }
                }
                entry.mask = copy;
                m_active.activeChannelId = copy->Id();
                changes = 0x18300u | uint32_t(m_sceneGraph->SetActiveChannel(copy->Id()));
            } else {
                // With no active channel the entry loses its mask. The temporary channel is taken
                // out of the document first.
                if (m_sofsCache)
                    m_sofsCache->SetMaskEdit(-1, false);
                entry.mask.reset();
                changes = 0x18000;
            }
        }
        // The edited step itself was stored above, so only the filters after it are outdated.
        if (m_sofsCache)
            m_sofsCache->Invalidate(index + 1, 3);
        refresh = true;
        return;
    }
    if (!isNew)
        return;
    SmartFilterEntry entry;
    // UpdateSOFsCache matches old and new filter lists by this id, so entries must not share one.
    entry.id = SmartFilterIdCounter();
    entry.filterName = filter.TypeName();
    const QString name = classInfo(&filter, "FilterName");
    if (name == QLatin1String("PhotoshopFilter")) {
        entry.description = filter.property("PhotoshopFilterName").toString();
    } else {
        // A filter named Blur with the description Soft gives "{FN}Blur{FD}Soft"; without a
        // description the second part is left out.
        entry.description = QStringLiteral("{FN}%1").arg(name);
        const QString description = classInfo(&filter, "FilterDescription");
        if (!description.isEmpty())
            entry.description += QStringLiteral("{FD}%1").arg(description);
    }
    {
        SettingsXML store(&entry.settings, false);
        SettingsGroupRW group(&store, QString());
        filter.WriteParams(group, 1);
        store.sync();
    }
    if (const DocumentData::SelectionPtr& active = m_document->FindChannel(m_active.activeChannelId, true)) {
        // The entry gets its own copy, so later changes to the channel do not alter the filter.
        // Without a mask id the entry is stored unmasked.
        Selection::ptr_t mask(new Selection(*active));
        const uint32_t id = DocumentData::MakeSmartFilterMaskId(*so);
        if (id != 0) {
            mask->SetId(id);
            mask->SetName(QCoreApplication::translate("Document", "Smart Filter"));
            entry.mask = mask;
        }
    }
    // StoreLayerState treats a missing combiner as not plain, so a new entry gets one of its own.
    entry.combiner = new LayerCombiner;
    int at = int(so->filters.size());
    // The new filter goes right behind the selected one, otherwise at the end. With filter 0 of
    // three selected it lands at 1, and the selection then moves to it.
    if (m_active.layers.subTarget == 2 && !m_active.layers.subIndices.empty())
        at = std::min(m_active.layers.subIndices.back() + 1, int(so->filters.size()));
    so->filters.insert(so->filters.begin() + at, entry);
    if (m_active.layers.subTarget == 2 && !m_active.layers.subIndices.empty())
        m_active.layers.subIndices = {at};
    // The layer already shows the new filter's result; passing its index lets the cache take that
    // over instead of running the filter.
    UpdateSOFsCache(0, true, at);
}

} // namespace Pelor::Document
