#pragma once

// The document: pixel format, colour profile, size, metadata, the layer tree
// under one root group, the alpha channels, the document paths and what the
// user works on (active layers, channel, path and path points).
//
// A document is shared copy-on-write: a copy shares the profile, metadata,
// root group, channels and paths, and nothing below the root is copied until
// a writer detaches the way to what it changes (FindLayerRW, the detaching
// calls below). File readers build a fresh document through the setters;
// writers and views read a snapshot that nobody changes.

#include "app/Geometry.h"
#include "datastorage/core/ElementTypes.h"
#include "document/core/MetaData.h"
#include "document/core/Scriptable.h"
#include "document/layers/LayerGroup.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Pelor::CMM {
class cProfile;
}

namespace Pelor::Document {

class DocPath;
class Selection;
class ShapesLayer;
class SmartObjectLayer;

// The active layers, as layer commands and file readers pass them around.
struct ActiveLayers {
    std::vector<uint32_t> ids;
    // 0 the layer content, 1 the layer mask, 2 the vector mask.
    int32_t target = 0;
    // 0 none, 1 layer effects, 2 smart filters.
    int8_t subTarget = 0;
    std::vector<int32_t> subIndices;

    // Only that id (none for 0), content target, no sub-target.
    void SetSingle(uint32_t id);
    // The single active layer's id; 0 unless exactly one layer is active.
    uint32_t SingleId() const { return ids.size() == 1 ? ids.front() : 0; }
    friend bool operator==(const ActiveLayers&, const ActiveLayers&) = default;
};

// What the user works on, cleared, copied and swapped as a whole.
struct ActiveState {
    ActiveLayers layers;
    uint32_t activeChannelId = 0;
    // 0 and 0xffffffff stand for the path of the active layer.
    uint32_t activePathId = 0;
    // Selected points: vector-path index (negative: every path) -> points.
    std::map<int32_t, std::set<int32_t>> pathPoints;
    bool pointsShown = true;

    // Empties the selection of layers, points, channel and path; keeps
    // pointsShown.
    void Clear();
    void Swap(ActiveState& other) { std::swap(*this, other); }
    friend bool operator==(const ActiveState&, const ActiveState&) = default;
};

// What a path id means in a document with its active layers: a document
// path, or the vector mask, shapes data or text-on-path data of the single
// active layer.
struct PathTarget {
    SharedPtr<DocPath> path;
    // The path's data (for a document path or a layer's path).
    SharedPtr<RefCounted<MultiThreadedLocks>> data;
    Layer* layer = nullptr;
    // The shapes or text-on-path record of the layer.
    SharedPtr<RefCounted<MultiThreadedLocks>> layerData;
};

// The ids that the documents' id indexes probed, copied and sorted, and the
// channels and paths that their searches looked at and their insertions
// moved: what stays linear in the layers, channels and paths however many a
// file gives (WorkCounter.h; the tree's own walks count in layerTreeWork).
extern WorkCounter documentIndexWork;

class DocumentData : public Scriptable {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<DocumentData>;
    using SelectionPtr = SharedPtr<Selection>;
    using DocPathPtr = SharedPtr<DocPath>;
    // The profile is only declared here (the profile header costs every
    // file that includes this one); users of the profile include it.
    using ProfilePtr = SharedPtr<CMM::cProfile>;

    // The work path's reserved id and the "path of the active layer" ids.
    static constexpr uint32_t kWorkPathId = 1;
    static constexpr uint32_t kLayerPathId = 0xffffffffu;

    DocumentData();
    DocumentData(const DocumentData& other);
    ~DocumentData() override;

    DocumentData* Clone() const override { return new DocumentData(*this); }

    DataStorage::ChannelSet Channels() const { return m_channels; }
    int ColorType() const { return m_colorType; }
    const ProfilePtr& Profile() const { return m_profile; }
    const ISize& Size() const { return m_size; }
    const MetaData::ptr& GetMetaData() const { return m_metaData; }
    // The root group (never null) and the slot that holds it.
    LayerGroup* Root() const { return static_cast<LayerGroup*>(m_root.get()); }
    const Layer::ptr_t& RootSlot() const { return m_root; }
    const std::vector<SelectionPtr>& AlphaChannels() const { return m_alphaChannels; }
    const std::vector<DocPathPtr>& Paths() const { return m_paths; }
    const ActiveState& Active() const { return m_active; }
    ActiveState& ActiveRW() { return m_active; }

    // Kept within the document's channels 0x3fffe.
    void SetChannels(DataStorage::ChannelSet channels) { m_channels = channels.bits() & 0x3fffeu; }
    void SetColorType(int type) { m_colorType = type; }
    void SetProfile(const ProfilePtr& profile);
    void SetSize(const ISize& size) { m_size = size; }
    void SetMetaData(const MetaData::ptr& metadata) { m_metaData = metadata; }
    // Copies the layers' part of the active state; the rest stays.
    void SetActiveLayers(const ActiveLayers& layers) { m_active.layers = layers; }
    // The document's active state; one shared empty record for null.
    static const ActiveState& ActiveStateOf(const DocumentData* document);

    // Layers. Look-ups answer a shared null slot that callers test and
    // never assign to.
    Layer::ptr_t& FindLayer(uint32_t id);
    // The same with the root and every group on the way unshared (the
    // found layer itself is not detached).
    Layer::ptr_t& FindLayerRW(uint32_t id);
    // The root group unshared for a change. The tree's layer ids change only
    // through AddLayer: after a change through this pointer the index of used
    // ids is built again by one walk when the next new id is asked for.
    LayerGroup* RootRW();
    // The alpha channels and paths for writing (the caller detaches an
    // element before changing it). The ids of the listed channels and paths
    // change only through AddChannel, AddPath and these: after a change
    // through one of them the index of the list's ids is built again by one
    // walk when the next channel or path is added.
    std::vector<SelectionPtr>& AlphaChannelsRW()
    {
        m_channelIds.reset();
        return m_alphaChannels;
    }
    std::vector<DocPathPtr>& PathsRW()
    {
        m_pathIds.reset();
        return m_paths;
    }
    // The slot of the layer's parent group: the root slot for a layer at the
    // top level; the null slot for id 0 and unknown ids.
    Layer::ptr_t& FindParent(uint32_t id);
    // The groups that hold the layer, root included, innermost first when
    // asked; empty for id 0 and unknown ids.
    void GetParentsToLayer(uint32_t id, std::vector<LayerGroup*>& parents, bool innermostFirst);
    // Inserts the layer into the group parentId (0: the root) next to the
    // child anchorId (below it for mode 2, above for any other mode; at the
    // top without such a child), giving it a new id when it has none and,
    // once it is inserted, making it active when nothing is. 0, and a
    // critical log line, when the parent is not a group: then nothing
    // changes.
    uint32_t AddLayer(Layer::ptr_t& layer, uint32_t parentId, uint32_t anchorId, int mode);
    // The smallest positive id that no layer or group uses. The ids in use
    // are kept beside the tree (collected by one walk when first needed,
    // then updated by AddLayer and shared between copies until one of them
    // adds a layer), so a new id costs a look-up, not a walk of the tree.
    uint32_t MakeLayerId();
    // Whether a layer or group of the tree has the id (0 never): a look-up
    // in the same index.
    bool LayerIdInUse(uint32_t id);
    // A mask id for a new smart filter of the layer: the layer id in the low
    // 24 bits and the smallest filter number from 1 that no mask of its
    // filters uses in the high 8 bits. 0 (and a log line) when all 255
    // numbers are in use.
    static uint32_t MakeSmartFilterMaskId(const SmartObjectLayer& layer);
    // The layer's lock bits with those of its groups below the root; 16
    // (locked whole) for an unknown id.
    uint32_t GetTotalLocks(uint32_t id);
    // Drops groups holding the anchor and layers inside an active group,
    // clears the sub-target when not exactly one id is left, and (unless
    // keepOrder) puts the ids into tree order. Does not change the document.
    void NormalizeActiveLayers(ActiveLayers& layers, uint32_t anchorId, bool keepOrder);

    // Alpha channels. A new channel's id and its anchor come from an index
    // of the list's ids kept beside it (built by one walk on the first
    // addition, shared between document copies until one of them adds), so
    // adding costs a look-up, not a walk and a sort of the list.
    SelectionPtr& FindChannel(uint32_t id, bool requireMask);
    uint32_t AddChannel(SelectionPtr& channel, uint32_t anchorId, int mode);
    uint32_t MakeChannelId() const;
    void SetActiveChannel(uint32_t id);

    // Paths, indexed like the alpha channels.
    DocPathPtr& FindPath(uint32_t id);
    uint32_t AddPath(DocPathPtr& path, bool savedPath, uint32_t anchorId, int mode);
    uint32_t MakePathId(bool savedPath) const;
    void SetActivePath(uint32_t id);
    // The target of a path id (ids 0 and 0xffffffff follow the single active
    // layer).
    PathTarget GetPathTarget(uint32_t pathId, const ActiveLayers& active);
    // A new path named after the layer with the layer's transform values,
    // vector paths (shared) and position, rendered.
    static SharedPtr<DocPath> PathFromShapes(const ShapesLayer& layer);

    // Metadata.
    const MetaDataSection::ptr& GetMetaSection(const char* path) const;
    MetaDataSection::ptr& GetMetaSectionRW(const char* path);
    bool RemoveMetaSection(const char* path);
    // Pixels per inch from "/STD"; 72 x 72 unless both resolutions are
    // positive (and finite) and the unit is given.
    std::pair<double, double> GetResolution() const;
    // Whether both documents have the same resolution (within 1e-6); two
    // null documents count as the same.
    static bool SameResolution(const DocumentData* a, const DocumentData* b);

    // Stores a ready thumbnail: kind 0 a layer (id 0: the root group), 1 its
    // mask, 2 its vector mask, 3 an alpha channel, 4 a document path. A
    // missing object makes the call do nothing; an empty key gets a fresh one.
    void SetThumbnail(int kind, uint32_t id, const QImage& image, const QString& key);

    // "Thumbnail_<document serial>:<object serial>:<object id>@<counter>",
    // serials in lower-case hexadecimal; one process-wide counter.
    static QString MakeThumbnailKey(const DocumentData& document, const Layer& layer);
    static QString MakeThumbnailKey(const DocumentData& document, const Selection& channel);
    static QString MakeThumbnailKey(const DocumentData& document, const DocPath& path);
    // The counter value of a key; 0 without "@".
    static uint64_t ThumbnailKeySerial(const QString& key);

    // Whether the ids name existing layers and the targets fit them.
    static bool AreActiveLayersValid(const ActiveLayers& layers, DocumentData& document);

private:
    struct UsedIds;

    // An index of ids in use, filled when missing, unshared from the
    // document's copies when it is to change.
    template <class Fill>
    static UsedIds& usedIds(std::shared_ptr<UsedIds>& index, bool forWrite, Fill fill);
    // The index of the tree's layer ids.
    UsedIds& layerIds(bool forWrite);
    // The index of a list's ids, ready to change.
    template <class Ptr>
    static UsedIds& listIds(std::shared_ptr<UsedIds>& index, const std::vector<Ptr>& list);

    // The layer of an id (0: the root group) unshared for a change, with
    // every group on the way; null when there is none.
    Layer* layerForWrite(uint32_t id);
    LayerGroup* rootForWrite();

    DataStorage::ChannelSet m_channels = 0x201c;
    int m_colorType = -1;
    ProfilePtr m_profile;
    ISize m_size;
    MetaData::ptr m_metaData;
    // Always a LayerGroup.
    Layer::ptr_t m_root;
    std::vector<SelectionPtr> m_alphaChannels;
    std::vector<DocPathPtr> m_paths;
    ActiveState m_active;
    // The ids the tree, the alpha channels and the paths use; null until
    // first needed and after a change the index does not follow.
    std::shared_ptr<UsedIds> m_layerIds;
    std::shared_ptr<UsedIds> m_channelIds;
    std::shared_ptr<UsedIds> m_pathIds;
};

// A loaded or to-be-saved document and its name.
struct NamedDocument {
    DocumentData::ptr_t document;
    QString name;
};

// The documents of one file; the current one is the entry at `current`, the
// last entry when it is negative.
struct NamedDocumentList {
    std::vector<NamedDocument> documents;
    int32_t current = -1;
    // The file's own metadata beside its documents' (layered formats keep
    // one); may be null.
    MetaData::ptr metaData;
    // The document is opened as the content of a smart object.
    bool asSmartObject = false;

    // The current document; null for an empty list or an index past the end.
    DocumentData* Current() const;
};

} // namespace Pelor::Document
