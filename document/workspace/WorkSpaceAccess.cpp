// How panels, tools and readers reach the workspace's document: writable
// layers and effects inside a transaction, invalidation of the composite,
// loading a set of documents, and following the undo history.

#include "document/workspace/WorkSpace.h"

#include "cmm/manager/ManagerProfile.h"
#include "document/adjustments/Adjustment.h"
#include "document/core/Selection.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "document/work/ThumbnailThread.h"
#include "document/workspace/ClipboardMimeData.h"
#include "document/workspace/LayerOperations.h"
#include "document/workspace/SmartFilterCache.h"

#include <stdexcept>

namespace Pelor::Document {

namespace WorkSpaceAccessDetail {
namespace {

// Each Kind gets its own static empty slot, because the editors below return a reference and need
// an object that outlives the call. The slot is shared by later calls, so a caller must test the
// result and not assign through it.
template <class Kind>
Layer::ptr_t& nullOf()
{
    static Layer::ptr_t null;
    return null;
}

} // namespace
} // namespace WorkSpaceAccessDetail

using namespace WorkSpaceAccessDetail;

// Hands out the member itself without detaching it. A caller that means to change the document
// still has to call Detach(), or go through EditLayer, which does so.
DocumentData::ptr_t& WorkSpace::GetDocumentRW()
{
    requireTransaction();
    return m_document;
}

// Copy on write at two levels: the document is detached first, so that the slot found by
// FindLayerRW belongs to this copy, and then the layer in that slot. In the other order the new
// layer would be put into a document still shared with the undo history.
Layer::ptr_t& WorkSpace::EditLayer(DocumentData::ptr_t& document, uint32_t id, int thumbnailFlags)
{
    static Layer::ptr_t null;
    // Id 0 is refused although the thumbnail code uses it for the root, so the root layer cannot
    // be edited this way. Nothing has been detached yet when the null slot is returned.
    if (!document || id == 0 || !document->FindLayer(id))
        return null;
    // Kept only to compare addresses after the detach: a different pointer means that the layer
    // was really copied, and the scene graph is told so.
    const Layer* before = document->FindLayer(id).get();
    document.Detach();
    Layer::ptr_t& slot = document->FindLayerRW(id);
    slot.Detach();
    m_sceneGraph->LayerEdited(id, slot, slot.get() != before, document, thumbnailFlags);
    return slot;
}

// For callers that have already put the layer in place themselves. Nothing is detached or looked
// up here, so the changed flag has to be right when it is passed in.
void WorkSpace::NotifyLayerReplaced(uint32_t id, const Layer::ptr_t& layer, bool changed, DocumentData::ptr_t& document,
                                    int thumbnailFlags)
{
    m_sceneGraph->LayerEdited(id, layer, changed, document, thumbnailFlags);
}

// The type is tested before EditLayer runs, so a wrong kind of layer leaves the document shared
// and the scene graph untouched. qobject_cast gives null for a null pointer, which lets one test
// cover a missing id too.
Layer::ptr_t& WorkSpace::EditRasterLayer(DocumentData::ptr_t& document, uint32_t id, int thumbnailFlags)
{
    if (!document || !qobject_cast<RasterLayer*>(document->FindLayer(id).get()))
        return nullOf<RasterLayer>();
    return EditLayer(document, id, thumbnailFlags);
}

Layer::ptr_t& WorkSpace::EditShapesLayer(DocumentData::ptr_t& document, uint32_t id, int thumbnailFlags)
{
    if (!document || !qobject_cast<ShapesLayer*>(document->FindLayer(id).get()))
        return nullOf<ShapesLayer>();
    return EditLayer(document, id, thumbnailFlags);
}

Layer::ptr_t& WorkSpace::EditTextOnPathLayer(DocumentData::ptr_t& document, uint32_t id, int thumbnailFlags)
{
    if (!document || !qobject_cast<TextOnPathLayer*>(document->FindLayer(id).get()))
        return nullOf<TextOnPathLayer>();
    return EditLayer(document, id, thumbnailFlags);
}

Layer::ptr_t& WorkSpace::EditAdjustLayer(DocumentData::ptr_t& document, uint32_t id, int thumbnailFlags)
{
    if (!document || !qobject_cast<AdjustLayer*>(document->FindLayer(id).get()))
        return nullOf<AdjustLayer>();
    return EditLayer(document, id, thumbnailFlags);
}

// The reading counterpart of EditRasterLayer: it needs no transaction, detaches nothing and
// reports nothing to the scene graph.
const Layer::ptr_t& WorkSpace::GetRasterLayer(uint32_t id) const
{
    if (!m_document || !qobject_cast<RasterLayer*>(m_document->FindLayer(id).get()))
        return nullOf<RasterLayer>();
    return m_document->FindLayer(id);
}

LayerEffect* WorkSpace::GetEffectRW(uint32_t layerId, int index)
{
    requireTransaction();
    Layer::ptr_t& slot = EditLayer(m_document, layerId, 2);
    // The sign is tested before the cast, since -1 as size_t would become a huge number. With
    // three effects, indices 0 to 2 pass.
    if (!slot || index < 0 || size_t(index) >= slot->Effects().size())
        return nullptr;
    // The effect is a shared object of its own, so detaching the layer is not enough: without the
    // Detach() on the effect, a write could show in an older step that holds the same effect.
    LayerEffect::ptr_t& effect = slot.Detach()->EffectsRW()[size_t(index)];
    return effect ? effect.Detach() : nullptr;
}

// Takes the channel set from the layer itself, so an unknown id does nothing.
// InvalidateCompositeChannels skips the lookup and passes on whatever set it is given.
void WorkSpace::InvalidateComposite(uint32_t layerId, int code)
{
    if (!m_document)
        return;
    const Layer::ptr_t& layer = m_document->FindLayer(layerId);
    if (layer)
        m_sceneGraph->InvalidateComposite(layerId, layer->Channels(), code);
}

void WorkSpace::InvalidateCompositeChannels(uint32_t layerId, int code, DataStorage::ChannelSet channels)
{
    m_sceneGraph->InvalidateComposite(layerId, channels, code);
}

void WorkSpace::InvalidateLayer(uint32_t layerId, DataStorage::ChannelSet channels, bool markLayer)
{
    // Marking changes the layer: only a layer the open transaction owns.
    if (markLayer && m_undo.IsInTransaction() && m_document && m_document->FindLayer(layerId)) {
        m_document.Detach();
        Layer* layer = m_document->FindLayerRW(layerId).Detach();
        // The two bits are independent: 0x4000 marks the mask and 0x2000 the layer itself, so a
        // set of 0x6000 marks both.
        if (channels.bits() & 0x4000u)
            layer->InvalidateMask();
        if (channels.bits() & 0x2000u)
            layer->Invalidate();
    }
    // Runs whether or not the layer was marked, so outside a transaction the scene graph still
    // learns of the change.
    m_sceneGraph->InvalidateLayer(layerId, channels);
}

void WorkSpace::InvalidateLayerRegion(uint32_t layerId, const DataStorage::Region& region, bool markLayer)
{
    if (markLayer && m_undo.IsInTransaction() && m_document && m_document->FindLayer(layerId)) {
        // The caller gives a region and no channels, so the working channels decide whether the
        // mask, the layer or both are marked.
        const uint32_t working = GetWorkingChannels().bits();
        m_document.Detach();
        Layer* layer = m_document->FindLayerRW(layerId).Detach();
        if (working & 0x4000u)
            layer->InvalidateMask();
        if (working & 0x2000u)
            layer->Invalidate();
    }
    m_sceneGraph->InvalidateLayerRegion(layerId, region);
}

DataStorage::PixelPlane::ptr_t WorkSpace::ValidateSceneGraph(int mode)
{
    // Modes 0 and 1 return the plane as it stands; validation happens from mode 2 up.
    if (mode > 1)
        m_sceneGraph->Validate(mode);
    return m_sceneGraph->ResultPlane();
}

DataStorage::DataPyramid* WorkSpace::ValidateSceneGraphPyramid(int mode)
{
    if (mode > 1)
        m_sceneGraph->Validate(mode);
    return m_sceneGraph->ResultPyramid();
}

void WorkSpace::unloadDocument()
{
    ForgetClipboardWorkSpace(this);
    if (m_thumbnails)
        m_thumbnails->SetEnabled(false);
    m_sceneGraph->Reset();
    m_sceneGraph->ThumbnailRequests().clear();
    m_document.reset();
    m_cleanSerial = 0;
    m_active.Clear();
    m_fileName.clear();
    // Swapping in a fresh tree drops all steps at once but keeps the configured limit. The old
    // history lives in the local variable until this function returns.
    UndoRedoTree fresh;
    fresh.SetLimit(m_undo.Limit());
    m_undo.Swap(fresh);
    // The transactions open on the old document end with it: their words
    // leave the stack, and their commits or rollbacks are refused later.
    m_nested.clear();
    const std::vector<uint32_t> words = std::move(m_openWords);
    // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly.
    m_openWords.clear();
    // The words are taken off newest first, as a stack needs: A, B, C are popped as C, B, A.
    for (auto it = words.rbegin(); it != words.rend(); ++it)
        PushTransaction(false, int(*it));
    m_pending = 0;
    m_viewFlags = 0;
    m_lastUndoLineId = 0;
}

void WorkSpace::SetDocuments(NamedDocumentList& list, const QString& fileName, int clean)
{
    if (m_document)
        unloadDocument();
    m_fileName = fileName;
    const int count = int(list.documents.size());
    // A negative current index means the last entry: with three documents, -1 becomes 2. For an
    // empty list the result is -1, which matches no entry.
    const int activeIndex = list.current < 0 ? count - 1 : list.current;
    for (int i = 0; i < count; ++i) {
        NamedDocument& entry = list.documents[size_t(i)];
        if (!entry.document)
            entry.document = new DocumentData;
        // The profile, metadata and names set below must go to a copy owned by this list, not to a
        // document that someone else shares.
        entry.document.Detach();
        DocumentData& doc = *entry.document;
        if (!doc.Profile()) {
            if (DataStorage::cManagerCMM_Profile* profiles = DataStorage::cManagerCMM_Profile::Instance()) {
                const int model = Adjustment::ColorModelCode(doc.Channels());
                doc.SetProfile(profiles->GetProfile(DataStorage::cManagerCMM_Profile::DefaultProfileName(model)));
            }
        }
        if (!doc.GetMetaData())
            doc.SetMetaData(MetaData::ptr(new MetaData));
        // Only the active document is walked with the scene graph, and only while there is a
        // thumbnail thread; the others get null.
        InitValidations validations(&doc, m_thumbnails && i == activeIndex ? m_sceneGraph.get() : nullptr);
        doc.Root()->Accept(validations);
        if (i == activeIndex)
            m_hasLinkedSO = validations.hasLinkedSO;
        NameUnnamedLayers(doc);
        std::vector<Detail::SGThumbnailRequest>& requests = m_sceneGraph->ThumbnailRequests();
        if (!requests.empty()) {
            QImage image;
            if (doc.Root()->GetThumbnail(image, false, -1)) {
                for (auto it = requests.begin(); it != requests.end(); ++it)
                    if (it->kind == 0 && it->id == 0 && it->document == &doc) {
                        // Erasing invalidates the iterator, so the loop has to stop here. The
                        // request is dropped because the root already has a stored thumbnail.
                        requests.erase(it);
                        break;
                    }
            }
            m_viewFlags |= 0x10;
        }
    }
    // Unnamed entries but the last get numbers after the largest one in use.
    int largest = 0;
    for (const NamedDocument& entry : list.documents) {
        const int blank = entry.name.lastIndexOf(QLatin1Char(' '));
        if (entry.name.isEmpty() || blank < 0)
            continue;
        bool ok = false;
        // Only a number after the last blank counts: "Step 12" gives 12, while "Copy of sky" fails
        // to parse and is ignored. With 12 as the largest, the first unnamed entry becomes "13".
        const int n = entry.name.mid(blank + 1).toInt(&ok);
        if (ok)
            largest = std::max(largest, n);
    }
    for (int i = 0; i < count; ++i) {
        NamedDocument& entry = list.documents[size_t(i)];
        if (entry.name.isEmpty() && i != count - 1)
            entry.name = QString::number(++largest);
    }
    if (count == 0) {
        UpdateSOFsCache(1, false, -1);
        m_active.Clear();
        m_document.reset();
        m_cleanSerial = 0;
        m_activeResetWord = 0;
        RefreshEditDecoration(true);
        return;
    }
    const NamedDocument current = m_undo.OpenWithCheckpoints(list);
    // The document is taken from what the undo history returns, so that the workspace and the
    // history's current step start out as the same object.
    m_document = current.document;
    m_seenSerial = uint32_t(m_document->tag());
    m_cleanSerial = clean ? m_seenSerial : 0;
    m_active = m_document->Active();
    m_activeResetWord = 0;
    RefreshEditDecoration(true);
    UpdateSOFsCache(0, false, -1);
    ApplyChanges(0x8015);
}

void WorkSpace::UseUndoPosition()
{
    const DocumentData::ptr_t step = m_undo.CurrentStep().document;
    uint32_t changes = 0x8010;
    // Steps are compared by address. If the position leads to the document already shown, only the
    // thumbnail check and the basic change word remain.
    if (step.get() != m_document.get()) {
        // Has to come before m_document is replaced, because the temporary mask is dropped from
        // the old document.
        if (m_sofsCache && m_sofsCache->maskEdit && m_document)
            m_sofsCache->DropTempMask(m_document);
        if (!DocumentData::SameResolution(step.get(), m_document.get()))
            changes |= ResolutionChanged;
        if (step && m_document && step->GetMetaSection("/PELOR").get() != m_document->GetMetaSection("/PELOR").get())
            changes |= GuidesChanged;
        changes |= SyncSceneGraph;
        // Saved before m_active is overwritten; the edit layer and working channels are switched
        // only if the target differs.
        const int previousTarget = m_active.layers.target;
        m_document = step;
        // With SyncThirdMode pending, the document changes but the active state, the edit layer
        // and the view channels stay as they are.
        if (!(m_pending & SyncThirdMode)) {
            m_active = DocumentData::ActiveStateOf(m_document.get());
            m_activeResetWord = 0;
            RefreshEditDecoration(false);
            UpdateSOFsCache(0, m_active.activeChannelId > 0xffffffu, -1);
            if (m_active.layers.target != previousTarget) {
                if (m_active.layers.ids.size() == 1 && m_active.layers.target == 1) {
                    m_sceneGraph->SetEditLayer(m_active.layers.ids.front(), 1);
                    m_sceneGraph->SetWorkingChannels(DataStorage::ChannelSet(0x4000u));
                } else {
                    m_sceneGraph->SetEditLayer(0, 0);
                    m_sceneGraph->SetWorkingChannels(m_document ? m_document->Channels() : DataStorage::ChannelSet());
                }
            }
            m_viewChannels = m_sceneGraph->WorkingChannels();
            changes |= 0xc4;
        }
        if (m_undo.CurrentLineId() == 0 && m_document) {
            sHasLinkedSO linked;
            m_document->Root()->Accept(linked);
            m_hasLinkedSO = linked.found;
        }
    }
    QImage image;
    if (m_document && !m_document->Root()->GetThumbnail(image, false, -1)) {
        // Kind 0 with id 0 asks for the image of the whole document. Bit 0x10 records that
        // requests are waiting, and ProcessThumbnailRequests clears it once the queue is empty.
        m_sceneGraph->RequestThumbnail(0, m_document.get(), 0);
        m_viewFlags |= 0x10;
    }
    ApplyChanges(int(changes));
}

} // namespace Pelor::Document
