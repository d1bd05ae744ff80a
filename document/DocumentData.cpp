/*
 * Holds a document's layer tree, channels, paths, metadata and active state, and lets copies of it
 * share their contents until one of them writes. Lookups return references to the stored pointers;
 * a change first detaches what it touches, from the root down, so that other copies keep their
 * state. New ids come from lazily built indexes, which copies also share and clone before adding
 * to them. Code that may remove or renumber layers has to go through RootRW, which drops the layer
 * index. The active state stores ids, which NormalizeActiveLayers tidies and AreActiveLayersValid
 * checks against the tree.
 */
#include "document/DocumentData.h"

#include "cmm/profile/Profile.h"
#include "document/core/DocPath.h"
#include "document/core/Log.h"
#include "document/core/Selection.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextOnPathLayer.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace Pelor::Document {

// Tallies the elements that id look-ups, index copies and list insertions touch. No function below
// bases a decision on it.
WorkCounter documentIndexWork;

namespace DocumentDataDetail {
namespace {

// One counter for the whole process, so two documents never draw the same serial.
std::atomic<uint64_t> thumbnailCounter{0};

// The serial makes each key new, even for an object whose key was made before, so a caller that
// needs the key again has to keep it. Tags are cast to unsigned so that the hexadecimal text has
// no sign. Document tag 26, object tag 43, id 7 and serial 13 give "Thumbnail_1a:2b:7@13".
QString thumbnailKey(const DocumentData& document, int objectSerial, uint32_t objectId)
{
    // Relaxed order is enough: the serials only have to differ, and they order no other memory.
    // The first one is 1, which leaves 0 for ThumbnailKeySerial to mean "none".
    const uint64_t serial = thumbnailCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return QStringLiteral("Thumbnail_%1:%2:%3@%4")
        .arg(QString::number(uint32_t(document.tag()), 16), QString::number(uint32_t(objectSerial), 16),
             QString::number(objectId), QString::number(serial));
}

// Where to insert next to the first element of anchorId: after it (before
// it for mode 1); at the front without such an element. anchorUses is how
// many elements hold that id: with none there is nothing to search for, and
// when the only one is the last element (a reader adds each element after
// the one it added before) it is found without a search.
template <class Ptr>
typename std::vector<Ptr>::iterator insertionPoint(std::vector<Ptr>& list, uint32_t anchorId, int mode,
                                                   uint32_t anchorUses)
{
    if (anchorUses == 0 || list.empty())
        return list.begin();
    // The shortcut needs a single holder: with two, the search below takes the first one, while
    // the back would be the later one. For the ids 5, 7, 9 and anchor 9 the result is the end, or
    // the place of 9 in mode 1.
    if (anchorUses == 1 && list.back() && list.back()->Id() == anchorId)
        return mode == 1 ? list.end() - 1 : list.end();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it && (*it)->Id() == anchorId) {
            documentIndexWork.add(size_t(it - list.begin()) + 1);
            return mode == 1 ? it : it + 1;
        }
    }
    documentIndexWork.add(list.size());
    return list.begin();
}

// Collects the ids of an ActiveLayers in walk order (groups before their
// contents, children from the top); ids that name no layer drop out.
class LayersCountVisitor : public LayerVisitor {
public:
    explicit LayersCountVisitor(const ActiveLayers& active)
        : LayerVisitor(true, true), m_active(active.ids.begin(), active.ids.end())
    {
        result.reserve(active.ids.size());
    }
    void VisitLayer(Layer& layer) override
    {
        // Each id is tested against the set, so an id listed twice in the active layers comes out
        // once for a layer that is visited once.
        const uint32_t id = layer.Id();
        if (id != 0 && m_active.count(id))
            result.push_back(id);
    }

    std::vector<uint32_t> result;

private:
    std::unordered_set<uint32_t> m_active;
};

// The ids of a set that lie inside a group (not the root) whose id is in
// the set too, each judged where a search for it stops: at its first visit
// in the order of the parent search (a group after its contents, children
// from the top). One walk for all of them.
class CoveredLayersVisitor : public LayerVisitor {
public:
    explicit CoveredLayersVisitor(const std::unordered_set<uint32_t>& ids) : LayerVisitor(false, true), m_ids(ids) {}
    void EnterGroup(LayerGroup& group) override
    {
        // The root has id 0 and never counts as an active group. The flag is pushed for every
        // group all the same, so that each LeaveGroup pops its own.
        const bool counts = group.Id() != 0 && m_ids.count(group.Id());
        m_entered.push_back(counts);
        m_activeAround += counts ? 1 : 0;
    }
    void LeaveGroup(LayerGroup& group) override
    {
        // The group's own flag goes before the group is judged, or an active group would count as
        // lying inside itself. With 3 and 5 in the set and layer 5 inside group 3, 5 is covered
        // and 3 is not.
        m_activeAround -= m_entered.back() ? 1 : 0;
        m_entered.pop_back();
        if (group.Id() != 0)
            judge(group.Id());
    }
    void VisitLayer(Layer& layer) override { judge(layer.Id()); }

    std::unordered_set<uint32_t> covered;

private:
    void judge(uint32_t id)
    {
        // Id 0 has no enclosing groups to search for.
        if (id != 0 && m_ids.count(id) && m_judged.insert(id).second && m_activeAround > 0)
            covered.insert(id);
    }

    // Only a reference: the set has to outlive the visitor.
    const std::unordered_set<uint32_t>& m_ids;
    std::unordered_set<uint32_t> m_judged;
    std::vector<bool> m_entered;
    int m_activeAround = 0;
};

} // namespace
} // namespace DocumentDataDetail

// The ids of a tree or a list, each with how many of its objects hold it,
// and the smallest ids from 1 and from 2 that none holds. Ids only join (a
// change that may take some away drops the index, to be built again by one
// walk), so the free ids only move up, past the ids that fill the gap they
// stood in: n additions cost O(n) look-ups in all.
struct DocumentData::UsedIds {
    std::unordered_map<uint32_t, uint32_t> uses;
    uint32_t firstFree = 1;
    uint32_t firstFreeFrom2 = 2;

    // Only the first holder of an id can fill a gap, so duplicates just raise the count. Adding 3,
    // 1, 2 in turn leaves firstFree at 1, then 2, then 4, as the last step passes both 2 and 3;
    // firstFreeFrom2 stays at 2 until the end and then becomes 4 too. Id 0 is counted but moves
    // neither.
    void Add(uint32_t id)
    {
        uint64_t probes = 1;
        if (uses[id]++ == 0) {
            for (; uses.count(firstFree); ++probes)
                ++firstFree;
            for (; uses.count(firstFreeFrom2); ++probes)
                ++firstFreeFrom2;
        }
        documentIndexWork.add(probes);
    }
    uint32_t Uses(uint32_t id) const
    {
        documentIndexWork.add(1);
        // Uses find, not operator[]: Add tests for a used id by the presence of its key, so an
        // entry made by a mere query would make a free id look taken.
        const auto it = uses.find(id);
        return it == uses.end() ? 0 : it->second;
    }
};

template <class Fill>
DocumentData::UsedIds& DocumentData::usedIds(std::shared_ptr<UsedIds>& index, bool forWrite, Fill fill)
{
    if (!index) {
        // Filled before it is stored, so the member never holds a half-built index.
        auto built = std::make_shared<UsedIds>();
        fill(*built);
        // An index that others share may be read as it is, but adding to it would announce ids
        // that their documents do not hold. A writer therefore clones it first.
        index = std::move(built);
    } else if (forWrite && index.use_count() > 1) {
        documentIndexWork.add(index->uses.size());
        index = std::make_shared<UsedIds>(*index);
    }
    return *index;
}

// Id 0 leaves nothing active. Target, sub-target and indices are reset because they referred to
// the layer that was active before.
void ActiveLayers::SetSingle(uint32_t id)
{
    target = 0;
    subTarget = 0;
    subIndices.clear();
    ids.clear();
    if (id != 0)
        ids.push_back(id);
}

void ActiveState::Clear()
{
    layers.ids.clear();
    layers.subIndices.clear();
    pathPoints.clear();
    layers.target = 0;
    layers.subTarget = 0;
    activeChannelId = 0;
    activePathId = 0;
}

DocumentData* NamedDocumentList::Current() const
{
    if (documents.empty())
        return nullptr;
    // A negative index stands for the last document. With three documents, -1 gives the third and
    // 3 gives null.
    if (current < 0)
        return documents.back().document.get();
    return size_t(current) < documents.size() ? documents[size_t(current)].document.get() : nullptr;
}

DocumentData::DocumentData() : m_root(new LayerGroup())
{
    setObjectName(QStringLiteral("DocumentData"));
}

// The tree, the metadata and the id indexes are taken over as pointers, so a copy does not walk
// the layers. This relies on every write detaching first.
DocumentData::DocumentData(const DocumentData& other)
    : Scriptable(other), m_channels(other.m_channels), m_colorType(other.m_colorType), m_profile(other.m_profile),
      m_size(other.m_size), m_metaData(other.m_metaData), m_root(other.m_root),
      m_alphaChannels(other.m_alphaChannels), m_paths(other.m_paths), m_active(other.m_active),
      m_layerIds(other.m_layerIds), m_channelIds(other.m_channelIds), m_pathIds(other.m_pathIds)
{
}

DocumentData::~DocumentData() = default;

void DocumentData::SetProfile(const ProfilePtr& profile)
{
    m_profile = profile;
}

const ActiveState& DocumentData::ActiveStateOf(const DocumentData* document)
{
    // One shared empty state stands in for a null document, so the returned reference stays valid
    // after the call.
    static const ActiveState empty;
    return document ? document->m_active : empty;
}

Layer::ptr_t& DocumentData::FindLayer(uint32_t id)
{
    return m_root->FindLayer(id);
}

// The id is looked up for reading first, so that a search that fails does not unshare the root.
Layer::ptr_t& DocumentData::FindLayerRW(uint32_t id)
{
    if (!m_root->FindLayer(id))
        return m_root->FindLayer(id);
    return rootForWrite()->FindLayerRW(id);
}

// Returns the root itself for a top-level layer, and a null slot for id 0 or an id that is not in
// the tree. The null slot is one static shared by all calls, so callers may test it but must not
// assign to it.
Layer::ptr_t& DocumentData::FindParent(uint32_t id)
{
    static Layer::ptr_t null;
    if (id == 0)
        return null;
    Helpers::FindParentVisitor visitor{int32_t(id)};
    m_root->Accept(visitor);
    if (!visitor.stop)
        return null;
    if (visitor.parentId == 0)
        return m_root;
    return m_root->FindLayer(uint32_t(visitor.parentId));
}

// The visitor gathers the groups from the innermost outwards; the list is reversed for callers
// that want the outermost first. It comes back empty for id 0 or an unknown id. The pointers own
// nothing and hold only as long as the tree keeps those groups.
void DocumentData::GetParentsToLayer(uint32_t id, std::vector<LayerGroup*>& parents, bool innermostFirst)
{
    parents.clear();
    if (id == 0)
        return;
    Helpers::GetParentsToLayerVisitor visitor{int32_t(id)};
    m_root->Accept(visitor);
    if (!visitor.stop)
        return;
    parents = std::move(visitor.parents);
    if (!innermostFirst)
        std::reverse(parents.begin(), parents.end());
}

// Returns the id of the inserted layer, or 0 when there is no layer or the parent is not a group;
// parentId 0 means the root. A layer that arrives with an id keeps it, and only id 0 is replaced
// by a free one.
uint32_t DocumentData::AddLayer(Layer::ptr_t& layer, uint32_t parentId, uint32_t anchorId, int mode)
{
    if (!layer)
        return 0;
    // The parent is found first: a failed insertion leaves the document and
    // the active state as they were.
    if (parentId != 0) {
        const Layer::ptr_t& found = m_root->FindLayer(parentId);
        if (!found || found->Kind() != Layer::GroupKind) {
            qCCritical(logCategory) << "ParentId(" << parentId << ") isn't LayerGroup\n";
            return 0;
        }
    }
    if (layer->Id() == 0) {
        // Detached before the id is written, so that others sharing the layer do not see it
        // change. The layer is passed by reference, so the caller's pointer ends up at the object
        // that is inserted.
        layer.Detach();
        layer->SetId(MakeLayerId());
    }
    // The root is shared with the document's earlier versions: inserting
    // into it unshares it first, like every group on the way.
    LayerGroup* parent = rootForWrite();
    if (parentId != 0)
        parent = static_cast<LayerGroup*>(m_root->FindLayerRW(parentId).Detach());
    parent->InsertChild(layer, anchorId, mode);
    // The index learns the ids of what came in (a group brings its own).
    if (m_layerIds) {
        FnMakeLayerId added;
        layer->Accept(added);
        UsedIds& ids = layerIds(true);
        for (uint32_t id : added.ids)
            ids.Add(id);
    }
    // The first layer added while nothing is active becomes the active one.
    if (m_active.layers.ids.empty())
        m_active.layers.ids.push_back(layer->Id());
    return layer->Id();
}

// The caller gets the bare root and may take ids away, which the index cannot follow, so the index
// is dropped. Only this document lets go of it; copies that share it keep theirs.
LayerGroup* DocumentData::RootRW()
{
    m_layerIds.reset();
    return rootForWrite();
}

LayerGroup* DocumentData::rootForWrite()
{
    return static_cast<LayerGroup*>(m_root.Detach());
}

// Id 0 gives the root, an unknown id gives null. The id index stays in place, unlike in RootRW, so
// the result must not be used to add, remove or renumber layers.
Layer* DocumentData::layerForWrite(uint32_t id)
{
    LayerGroup* root = rootForWrite();
    if (id == 0)
        return root;
    Layer::ptr_t& slot = root->FindLayerRW(id);
    return slot ? slot.Detach() : nullptr;
}

DocumentData::UsedIds& DocumentData::layerIds(bool forWrite)
{
    return usedIds(m_layerIds, forWrite, [this](UsedIds& ids) {
        FnMakeLayerId visitor;
        m_root->Accept(visitor);
        for (uint32_t id : visitor.ids)
            ids.Add(id);
    });
}

// Always opened for writing, because the callers add an id to it right after. It has to be called
// before the insertion: an index built afterwards would count the new element twice, once in the
// fill and once in Add.
template <class Ptr>
DocumentData::UsedIds& DocumentData::listIds(std::shared_ptr<UsedIds>& index, const std::vector<Ptr>& list)
{
    return usedIds(index, true, [&list](UsedIds& ids) {
        for (const Ptr& element : list)
            if (element)
                ids.Add(element->Id());
    });
}

// The id is not reserved: two calls without an insertion between them return the same number.
uint32_t DocumentData::MakeLayerId()
{
    return layerIds(false).firstFree;
}

bool DocumentData::LayerIdInUse(uint32_t id)
{
    return id != 0 && layerIds(false).Uses(id) != 0;
}

// The mask id keeps the low 24 bits of the layer id and puts a running number into the top 8. For
// layer 5 with masks 0x01000005 and 0x03000005 the numbers 1 and 3 are taken, so the result is
// 0x02000005.
uint32_t DocumentData::MakeSmartFilterMaskId(const SmartObjectLayer& layer)
{
    const uint32_t l = layer.Id() & 0xffffffu;
    std::vector<uint32_t> used;
    for (const SmartFilterEntry& entry : layer.filters)
        if (entry.mask && (entry.mask->Id() & 0xffffffu) == l)
            used.push_back(entry.mask->Id() >> 24);
    const uint32_t n = smallestFreeId(std::move(used), 1);
    // The number has to fit into 8 bits; a larger one would lose its top bits in the shift. The
    // result 0 tells the caller that no id was made.
    if (n > 255) {
        qCCritical(logCategory) << "MakeSmartFilterMaskId: layer" << layer.Id() << "has no free smart-filter mask number";
        return 0;
    }
    return (n << 24) | l;
}

uint32_t DocumentData::GetTotalLocks(uint32_t id)
{
    Helpers::CalcTotalLocks visitor{int32_t(id)};
    m_root->Accept(visitor);
    return uint32_t(visitor.Total());
}

// Group 3 holding layer 5, both active, shrinks to 3 alone without an anchor, but to 5 alone with
// anchor 5. A list of fewer than two ids is left untouched.
void DocumentData::NormalizeActiveLayers(ActiveLayers& layers, uint32_t anchorId, bool keepOrder)
{
    std::vector<uint32_t>& ids = layers.ids;
    if (ids.size() < 2)
        return;
    // The groups around the anchor leave before the covered layers are judged; otherwise such a
    // group would push out the anchor itself.
    if (anchorId != 0) {
        std::vector<LayerGroup*> parents;
        GetParentsToLayer(anchorId, parents, true);
        std::unordered_set<uint32_t> around;
        for (LayerGroup* group : parents)
            around.insert(group->Id());
        ids.erase(std::remove_if(ids.begin(), ids.end(), [&](uint32_t id) { return around.count(id) != 0; }),
                  ids.end());
    }
    // Layers inside an active group leave: the group stands for them. One
    // walk judges them all (a search per id would walk the tree per id).
    const std::unordered_set<uint32_t> active(ids.begin(), ids.end());
    DocumentDataDetail::CoveredLayersVisitor covered(active);
    m_root->Accept(covered);
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](uint32_t id) { return covered.covered.count(id) != 0; }),
              ids.end());
    // Sub-indices refer to the parts of one layer and mean nothing for several or none.
    if (ids.size() != 1) {
        layers.subTarget = 0;
        layers.subIndices.clear();
    }
    // The ids are rebuilt in the order of the tree walk, which also drops ids that name no layer.
    // With keepOrder those ids stay.
    if (!keepOrder && ids.size() >= 2) {
        DocumentDataDetail::LayersCountVisitor visitor(layers);
        m_root->Accept(visitor);
        ids.swap(visitor.result);
    }
}

DocumentData::SelectionPtr& DocumentData::FindChannel(uint32_t id, bool requireMask)
{
    static SelectionPtr null;
    size_t looked = 0;
    for (SelectionPtr& channel : m_alphaChannels) {
        ++looked;
        if (!channel || channel->Id() != id)
            continue;
        documentIndexWork.add(looked);
        // The first channel with the id decides: if it has no mask or empty bounds the answer is
        // null, and no later channel is tried.
        if (requireMask && (!channel->GetMask() || channel->GetBounds().isEmpty()))
            return null;
        return channel;
    }
    documentIndexWork.add(looked);
    return null;
}

// The anchor's count is read before the insertion and the new id is added after it, so the index
// describes the list at both moments. Returns 0 only for a missing channel or one whose id is
// still 0.
uint32_t DocumentData::AddChannel(SelectionPtr& channel, uint32_t anchorId, int mode)
{
    if (!channel)
        return 0;
    UsedIds& ids = listIds(m_channelIds, m_alphaChannels);
    if (channel->Id() == 0) {
        channel.Detach();
        channel->SetId(MakeChannelId());
    }
    const auto at = DocumentDataDetail::insertionPoint(m_alphaChannels, anchorId, mode, ids.Uses(anchorId));
    // Counts the elements behind the insertion point, which the vector has to move, and the new
    // one.
    documentIndexWork.add(size_t(m_alphaChannels.end() - at) + 1);
    m_alphaChannels.insert(at, channel);
    ids.Add(channel->Id());
    return channel->Id();
}

uint32_t DocumentData::MakeChannelId() const
{
    if (m_alphaChannels.empty())
        return 1;
    // A lone channel gets a neighbouring number, not the smallest free one: 0 gives 1, 1 gives 2,
    // and 5 gives 4.
    if (m_alphaChannels.size() == 1) {
        const uint32_t x = m_alphaChannels.front() ? m_alphaChannels.front()->Id() : 0;
        return x <= 1 ? x + 1 : x - 1;
    }
    if (m_channelIds)
        return m_channelIds->firstFree;
    documentIndexWork.add(m_alphaChannels.size());
    std::vector<uint32_t> ids;
    // Empty slots count as id 0, which lies below the first number handed out.
    for (const SelectionPtr& channel : m_alphaChannels)
        ids.push_back(channel ? channel->Id() : 0);
    return smallestFreeId(std::move(ids), 1);
}

// An id that no channel holds switches the active channel off, whereas SetActivePath leaves its
// value alone in that case.
void DocumentData::SetActiveChannel(uint32_t id)
{
    const bool exists = std::any_of(m_alphaChannels.begin(), m_alphaChannels.end(),
                                    [id](const SelectionPtr& channel) { return channel && channel->Id() == id; });
    m_active.activeChannelId = exists ? id : 0;
}

DocumentData::DocPathPtr& DocumentData::FindPath(uint32_t id)
{
    static DocPathPtr null;
    // These two ids never name an entry of the path list, so they are refused without a search.
    if (id == 0 || id == kLayerPathId)
        return null;
    size_t looked = 0;
    for (DocPathPtr& path : m_paths) {
        ++looked;
        if (path && path->Id() == id) {
            documentIndexWork.add(looked);
            return path;
        }
    }
    documentIndexWork.add(looked);
    return null;
}

// Works like AddChannel, with savedPath choosing the range from which a missing id is taken.
uint32_t DocumentData::AddPath(DocPathPtr& path, bool savedPath, uint32_t anchorId, int mode)
{
    if (!path)
        return 0;
    UsedIds& ids = listIds(m_pathIds, m_paths);
    if (path->Id() == 0) {
        path.Detach();
        path->SetId(MakePathId(savedPath));
    }
    const auto at = DocumentDataDetail::insertionPoint(m_paths, anchorId, mode, ids.Uses(anchorId));
    documentIndexWork.add(size_t(m_paths.end() - at) + 1);
    m_paths.insert(at, path);
    ids.Add(path->Id());
    return path->Id();
}

uint32_t DocumentData::MakePathId(bool savedPath) const
{
    if (m_paths.empty())
        return savedPath ? 2 : kWorkPathId;
    // With a single path a saved one gets the number after it, at least 2: ids 0 and 1 give 2, and
    // 5 gives 6. From two paths on, the smallest free number is taken instead.
    if (m_paths.size() == 1) {
        const uint32_t x = m_paths.front() ? m_paths.front()->Id() : 0;
        if (!savedPath)
            return kWorkPathId;
        return x <= 1 ? 2 : x + 1;
    }
    if (m_pathIds)
        return savedPath ? m_pathIds->firstFreeFrom2 : m_pathIds->firstFree;
    documentIndexWork.add(m_paths.size());
    std::vector<uint32_t> ids;
    for (const DocPathPtr& path : m_paths)
        ids.push_back(path ? path->Id() : 0);
    return smallestFreeId(std::move(ids), savedPath ? 2 : kWorkPathId);
}

// A real path id picks an entry of the document's list and ignores the layers. Id 0 and
// kLayerPathId ask the active layer instead, which has to be the only one. Whatever cannot be
// resolved comes back with empty members.
PathTarget DocumentData::GetPathTarget(uint32_t pathId, const ActiveLayers& active)
{
    PathTarget target;
    if (pathId != 0 && pathId != kLayerPathId) {
        DocPathPtr& path = FindPath(pathId);
        target.path = path;
        if (path)
            target.data = path->Data();
        return target;
    }
    if (active.ids.size() != 1 || active.ids.front() == 0)
        return target;
    Layer::ptr_t& slot = FindLayer(active.ids.front());
    if (!slot)
        return target;
    Layer* layer = slot.get();
    // The vector mask is tested before the kind of layer, so a shapes layer whose mask is targeted
    // yields the mask, not its shapes. The layer is filled in even when it has no vector mask.
    if (active.target == 2) {
        target.layer = layer;
        target.path = layer->VectorMask();
        if (target.path)
            target.data = target.path->Data();
        return target;
    }
    if (auto* shapes = qobject_cast<ShapesLayer*>(layer)) {
        target.layer = layer;
        target.layerData = shapes->Data();
    } else if (auto* text = qobject_cast<TextOnPathLayer*>(layer)) {
        target.layer = layer;
        target.layerData = text->Data();
        // A text layer always reports its own data, and the path only when the text has one.
        if (text->Data() && text->Data()->path) {
            target.path = text->Data()->path;
            target.data = target.path->Data();
        }
    }
    return target;
}

SharedPtr<DocPath> DocumentData::PathFromShapes(const ShapesLayer& layer)
{
    SharedPtr<DocPath> path(new DocPath);
    path->SetName(layer.Name());
    DocPath::sDataHolder& data = *path->SetModified();
    if (const ShapesLayer::sDataHolder::ptr_t& shapes = layer.Data()) {
        data.SetParams(shapes->xformParams);
        data.paths = shapes->paths;
        data.offsetX = shapes->position.x;
        data.offsetY = shapes->position.y;
    }
    // Rendered last, once parameters, paths and offsets are in place. A layer without shape data
    // gives a path that carries only the name.
    DocPath::Render(data, nullptr);
    return path;
}

void DocumentData::SetActivePath(uint32_t id)
{
    // The two special ids are accepted by name because FindPath returns null for them. An unknown
    // id leaves the active path as it was.
    if (id == 0 || id == kLayerPathId || FindPath(id))
        m_active.activePathId = id;
}

const MetaDataSection::ptr& DocumentData::GetMetaSection(const char* path) const
{
    // Stands in for missing metadata, so that callers can query a section without testing for it
    // first.
    static const MetaDataSection::ptr empty(new MetaDataSection());
    if (!m_metaData)
        return empty;
    return m_metaData->GetSection(path);
}

MetaDataSection::ptr& DocumentData::GetMetaSectionRW(const char* path)
{
    // A fresh empty section on every call, so that what a caller writes into
    // it without metadata never shows up elsewhere.
    static MetaDataSection::ptr scratch;
    if (!m_metaData) {
        // What is written here does not reach the document. The returned reference is to the one
        // static slot, so the next such call replaces the section behind it.
        scratch = new MetaDataSection();
        return scratch;
    }
    // The metadata may be shared with copies of the document, so it is detached before a writable
    // section is given out.
    m_metaData.Detach();
    return m_metaData->GetSectionRW(path);
}

bool DocumentData::RemoveMetaSection(const char* path)
{
    if (!m_metaData)
        return false;
    m_metaData.Detach();
    return m_metaData->RemoveSection(path);
}

// The result is per inch. Both values have to be usable: if either is missing or refused, the pair
// falls back to 72 by 72.
std::pair<double, double> DocumentData::GetResolution() const
{
    const MetaDataSection::ptr& std = GetMetaSection("/STD");
    if (std && std->HasValue("XResolution") && std->HasValue("YResolution") && std->HasValue("ResolutionUnit")) {
        double x = std->GetValue("XResolution").toDouble();
        double y = std->GetValue("YResolution").toDouble();
        // Non-finite values are refused like non-positive ones.
        if (x > 0 && y > 0 && std::isfinite(x) && std::isfinite(y)) {
            // Unit 3 means per centimetre, as in TIFF: 100 becomes 254. Any other unit is passed
            // through unconverted.
            if (std->GetValue("ResolutionUnit").toInt() == 3) {
                x *= 2.54;
                y *= 2.54;
            }
            return {x, y};
        }
    }
    return {72.0, 72.0};
}

// Two null documents are equal, and a null one differs from any document. The comparison follows
// the unit conversion, so 100 per centimetre matches 254 per inch.
bool DocumentData::SameResolution(const DocumentData* a, const DocumentData* b)
{
    if (!a || !b)
        return a == b;
    const auto ra = a->GetResolution(), rb = b->GetResolution();
    return std::fabs(ra.first - rb.first) <= 1e-6 && std::fabs(ra.second - rb.second) <= 1e-6;
}

// Kind 0 is a layer, 1 its mask, 2 its vector mask, 3 a channel and 4 a path. The target is
// detached before the image is stored, so other copies of the document keep their thumbnail, and a
// generated key is made from the detached object. Unknown ids and kinds are ignored.
void DocumentData::SetThumbnail(int kind, uint32_t id, const QImage& image, const QString& key)
{
    switch (kind) {
    case 0:
    case 1: {
        Layer* layer = layerForWrite(id);
        if (!layer)
            return;
        const bool ofMask = kind == 1;
        layer->SetThumbnail(image, ofMask, key.isEmpty() ? MakeThumbnailKey(*this, *layer) : key);
        return;
    }
    case 2: {
        // layerForWrite would answer id 0 with the root, so it is ruled out here; for kinds 0 and
        // 1 the root is accepted.
        Layer* layer = id == 0 ? nullptr : layerForWrite(id);
        if (!layer || !layer->VectorMask())
            return;
        DocPath* path = layer->VectorMaskRW();
        path->SetThumbnail(image, key.isEmpty() ? MakeThumbnailKey(*this, *path) : key);
        return;
    }
    case 3: {
        // No mask is required, so an empty channel can receive a thumbnail too.
        SelectionPtr& channel = FindChannel(id, false);
        if (!channel)
            return;
        Selection* s = channel.Detach();
        s->SetThumbnail(image, key.isEmpty() ? MakeThumbnailKey(*this, *s) : key);
        return;
    }
    case 4: {
        DocPathPtr& path = FindPath(id);
        if (!path)
            return;
        DocPath* p = path.Detach();
        p->SetThumbnail(image, key.isEmpty() ? MakeThumbnailKey(*this, *p) : key);
        return;
    }
    default:
        return;
    }
}

QString DocumentData::MakeThumbnailKey(const DocumentData& document, const Layer& layer)
{
    return DocumentDataDetail::thumbnailKey(document, layer.tag(), layer.Id());
}

QString DocumentData::MakeThumbnailKey(const DocumentData& document, const Selection& channel)
{
    return DocumentDataDetail::thumbnailKey(document, channel.tag(), channel.Id());
}

QString DocumentData::MakeThumbnailKey(const DocumentData& document, const DocPath& path)
{
    return DocumentDataDetail::thumbnailKey(document, path.tag(), path.Id());
}

// Reads the number after the last '@': a key ending in "@13" gives 13. A key without '@' or
// without a number behind it gives 0.
uint64_t DocumentData::ThumbnailKeySerial(const QString& key)
{
    const int at = key.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return 0;
    return key.mid(at + 1).toULongLong();
}

bool DocumentData::AreActiveLayersValid(const ActiveLayers& layers, DocumentData& document)
{
    // Against the index of the ids in use (a search of the tree per id would
    // walk it once for every active layer); an id it lacks is searched for.
    const UsedIds& used = document.layerIds(false);
    for (uint32_t id : layers.ids)
        if (used.Uses(id) == 0 && !document.FindLayer(id))
            return false;
    // A target belongs to one layer, so with none or several active both target fields have to be
    // 0.
    if (layers.ids.size() != 1)
        return layers.target == 0 && layers.subTarget == 0;
    // The loop above has already turned away ids that name no layer; the dereference relies on
    // that.
    const Layer& layer = *document.FindLayer(layers.ids.front());
    if (layers.target == 2 && !layer.VectorMask())
        return false;
    if (layers.target == 1 && !layer.Mask())
        return false;
    if (layers.subTarget == 1) {
        const int count = layer.CountEffects(LayerEffect::kAllPlacements);
        for (int32_t index : layers.subIndices)
            if (index >= count)
                return false;
    }
    // Here the indices point into the filter list, so the layer has to be a smart object: with two
    // filters, 0 and 1 are valid.
    if (layers.subTarget == 2) {
        const auto* so = qobject_cast<const SmartObjectLayer*>(&layer);
        if (!so)
            return false;
        for (int32_t index : layers.subIndices)
            if (index < 0 || size_t(index) >= so->filters.size())
                return false;
    }
    return true;
}

} // namespace Pelor::Document
