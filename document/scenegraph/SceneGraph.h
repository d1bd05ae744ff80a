#pragma once

// The scene graph of one document: the render nodes built from its layer
// tree (BuildSceneGraph.h) and the composite they draw. Every change ends in
// a request that posts at most one deferred validation; validating rebuilds
// the node lists (matching each new node with the old node of the same
// layer id and kind, which hands over what its composite shows, so an
// unchanged layer costs no pixel work), asks every node which document
// areas changed, recomposites only those, bottom node first, and copies them
// into the shown pyramid. Then Validated is emitted.
//
// The composite is kept per pyramid level, each with the areas still to be
// rendered there. A validation renders one level: the level of the
// viewport's zoom (modes 1 and 3) or level 0 (modes 0 and 2). Layer
// effects draw at every level with their sizes scaled to it. The shown
// pyramid takes its content from the level last rendered; its other
// levels follow from that one. Nodes draw coarser levels from level caches
// of their own (the layer's pixels and mask reduced level by level).
//
// Validation evaluates the nodes on the GUI thread. With a viewport, a
// deferred validation then renders on the graph's work thread: first the
// changed part in view (snapped to 64-pixel tiles) unless the view shows more
// than half of the document, then the rest, each pass copied into the shown
// pyramid on the GUI thread as soon as it is done. A change while a job runs
// cancels it (its areas stay stale) and validates again; a synchronous
// validation cancels a running job and renders at once. Without a viewport
// every validation renders on the caller's thread.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "document/effects/BufferManager.h"
#include "app/DGeometry.h"
#include "document/scenegraph/SceneGraphNodes.h"
#include "document/work/WorkThread.h"
#include "document/workspace/SceneGraphInterface.h"
#include "document/core/Selection.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <vector>

namespace Pelor::Document::Detail {

class cSceneGraph final : public ISceneGraph, public WorkJobContext {
    Q_OBJECT
public:
    explicit cSceneGraph(bool interactive = true, QThread::Priority priority = QThread::NormalPriority);
    ~cSceneGraph() override;

    void Reset() override;
    void SetDocument(const DocumentData::ptr_t& document) override;
    int SyncWithDocument(DocumentData::ptr_t& document, uint32_t activeChannel, const ActiveState& active,
                         int mode) override;
    int SetActiveChannel(uint32_t id) override;
    void SetEditLayer(uint32_t layerId, int target) override;
    void SetWorkingChannels(DataStorage::ChannelSet channels) override;
    const SGNodeData* FindNodeData(uint32_t layerId) override;
    void StructureChanged() override;
    DataStorage::PixelPlane::ptr_t ResultPlane() override;
    DataStorage::DataPyramid* ResultPyramid() override;

    void InvalidateLayer(uint32_t layerId, DataStorage::ChannelSet channels) override;
    void InvalidateLayerRegion(uint32_t layerId, const DataStorage::Region& region) override;
    void InvalidateComposite(uint32_t layerId, DataStorage::ChannelSet channels, int code) override;
    void InvalidateMaskRegion(const Selection* mask, const DataStorage::Region& region) override;
    void LayerEdited(uint32_t layerId, const Layer::ptr_t& layer, bool changed, DocumentData::ptr_t& document,
                     int thumbnailFlags) override;
    void MaskEdited(uint32_t maskId, const SharedPtr<Selection>& mask, bool changed, DocumentData::ptr_t& document,
                    int thumbnailFlags) override;

    void RequestThumbnails(DocumentData* document, uint32_t layerId, int flags) override;
    void RequestThumbnail(int kind, DocumentData* document, uint32_t id) override;
    bool ThumbnailsOn() const override { return interactive_; }
    std::vector<SGThumbnailRequest>& ThumbnailRequests() override { return thumbnailRequests_; }

    DataStorage::ChannelSet WorkingChannels() const override { return workingChannels_; }
    int ValidationLevel() const override { return state_ == 4 ? 4 : 1; }
    int DisplayMode() const override { return 1; }
    int EditMode() const override { return 0; }
    int OverlayDisplayMode() const override { return 4; }
    uint32_t CurrentChannel() const override { return currentChannel_; }
    DataStorage::PixelPlane::ptr_t CompositeLevel() override;
    // The working-channel overlay (channel 13) while the active layer's
    // Alpha or Mask or the selection is worked on; null otherwise.
    DataStorage::PixelPlane::ptr_t ChannelOverlayLevel() override;

    void Validate(int mode) override;
    void ViewportZoomed(double zoom) override;
    void ViewportPanned() override;
    void StopWork() override;
    void SetViewport(ISGViewport* viewport) override { viewport_ = viewport; }

    // The work thread's side.
    void RunSync(const void* userData) override;
    bool HasWork() override;
    void DoWork() override;

    // The thumbnail queue the workspace drains. Flags exactly 2 ask for the
    // document's own thumbnail, else 4 the layer's, 8 its mask's, 0x10 its
    // vector mask's, 0x20 its path's; nothing unless the graph is
    // interactive.
    void QueueThumbnails(DocumentData* document, uint32_t id, int flags);
    void QueueThumbnail(int kind, DocumentData* document, uint32_t id);

    // The single layer being edited (0 for none): a background anchor
    // stands just below its node, so that its edits recomposite from there.
    // Returns 4 when the working channels returned to the colour channels
    // (the layer's Alpha was worked on, or a Mask the new layer lacks).
    // partCode 1: the layer's mask part is active (a worked Mask then
    // follows a new layer that has one).
    int SetActiveLayer(uint32_t layerId, int partCode = 1);
    // 1 colour channels, 2 the active layer's Alpha or Mask, 3 the
    // selection.
    int WorkingKind() const { return workingKind_; }

    // The current selection (the document's channel of the current channel
    // id; null for none). Returns 8 when a selection appeared or went, 4
    // when the worked selection lost its mask and the working channels
    // returned to the colour channels, else 0. Another object of the same
    // id refreshes only the 64-pixel tiles whose data the two masks do not
    // share.
    int SetSelection(Selection* selection);
    // The selection overlay (channel 15) and the working-channel overlay
    // (channel 13), both 8-bit of the render size, with the areas that hold
    // pixels.
    DataStorage::DataPyramid& SelectionPyramid() { return selectionPyramid_; }
    DataStorage::DataPyramid& OverlayPyramid() { return overlayPyramid_; }
    const IRect& SelectionBounds() const { return selectionBounds_; }
    const IRect& OverlayBounds() const { return overlayBounds_; }
    // The overlay areas the last refresh copied (level-0 pixels).
    const DataStorage::Region& LastOverlayRefresh() const { return lastOverlayRefresh_; }
    const DataStorage::Region& LastSelectionRefresh() const { return lastSelectionRefresh_; }
    // The colour model of a channel set's colour channels: 1 gray, 2 RGB,
    // 3 CMYK, 4 Lab, 5 indexed, 0 anything else.
    static int ColorModelIndex(DataStorage::ChannelSet channels);
    uint32_t ActiveLayer() const { return activeLayerId_; }

    // Intermediate composites at level 0. Slot 0 follows the active layer
    // in mode 2; slot 1 is set here by the graph's owner (layer id 0: none).
    // Modes: 0 the composite, 1 the layer's own node drawn alone (in Normal
    // at full opacity onto a clear plane), 2 the composite of what lies
    // beneath the layer (an anchor just below it), 3 or more the composite
    // of the layer and what lies beneath it (an anchor just above it); in a
    // group, of its list as far as that. A plane at an anchor inside an
    // isolated group is the group's own drawing so far.
    void SetResultAnchor(uint32_t layerId, int mode);
    // The plane of the slot with this layer id and mode, validated first
    // (with validationMode, then at level 0 as far as needed); an empty
    // plane for id 0, no such slot, a missing node or an invisible one.
    DataStorage::PixelPlane PlaneAtAnchor(uint32_t layerId, int mode, int validationMode);

    // Snapshots: each callback waiting is called once with the level-0
    // composite when a validation leaves it complete (a request asks for a
    // validation). With a snapshot transform that scales (by more than 1e-6 on an
    // axis) or turns, the callbacks get the snapshot plane instead: the
    // composite warped into it over the callbacks' rectangles where it
    // changed since. The transform maps snapshot pixels to the composite:
    // scaled by 1 / scale, turned by -angle degrees, moved by -offset.
    using SnapshotCallback = std::function<void(const DataStorage::PixelPlane&)>;
    void RequestSnapshot(SnapshotCallback callback, const IRect& rect);
    // False, changing nothing, for a scale that is not finite or within 1e-9
    // of 0, an angle or offset that is not finite, and a size outside 1 to
    // 32768 on a side. The whole snapshot plane is then out of date.
    bool SetSnapshotTransform(const DPoint& scale, double angleDegrees, const DPoint& offset, const ISize& size);

    // For tests and tools.
    const std::vector<cBaseNodeSG::ptr_t>& Nodes() const { return nodes_; }
    // The level-0 composite.
    const DataStorage::PixelPlane& Composite() const { return composite_; }
    // The composite of a pyramid level (0 full size, each next one half the
    // size before, rounded up, down to about 512 pixels), and its areas not
    // yet rendered (in the level's pixels). Empty beyond the last level.
    const DataStorage::PixelPlane& LevelComposite(int level) const;
    const DataStorage::Region& LevelStale(int level) const;
    int LevelCount() const { return int(levelStale_.size()); }
    // The level the shown pyramid takes its content from.
    int ShownLevel() const { return result_.isEmpty() ? 0 : result_.currentLevel(); }
    // The level a validation in the mode renders: the viewport's zoom level
    // for modes 1 and 3 (0 without a viewport or while a layer draws
    // effects), else 0.
    int LevelForMode(int mode) const;
    // The finest level whose scale 1 / 2^n is not below the zoom (a zoom
    // within 1e-6 of 1 / 2^n takes n), at most count - 1; 0 for a zoom that
    // is not a positive number.
    static int LevelForZoom(double zoom, int count);
    // The area the last validation recomposited.
    const DataStorage::Region& LastRendered() const { return lastRendered_; }
    // Asks a running render to stop (another thread may call it).
    void Cancel() { cancel_.store(1, std::memory_order_relaxed); }
    // Whether a threaded job is under way.
    bool JobRunning() const { return running_; }
    // Jobs started on the work thread so far; whether a validation waits for
    // the running job's end (requests meanwhile fold into it); the level a
    // zoom asked for, -1 none.
    int JobsStarted() const { return jobsStarted_; }
    bool RequestPending() const { return restart_; }
    int RequestedLevel() const { return requestedLevel_; }
    // How often a pan stopped a job to render the part in view first.
    int PanRestarts() const { return panRestarts_; }

public slots:
    // A pass (tag 1, 2, with its region) or the end of a job (tag 0, with
    // a non-null pointer when it was cancelled), on the GUI thread while the
    // work thread waits.
    void SignalFromWorkThread(int tag, const void* userData);

private:
    // One threaded render: the nodes, the plane they draw into and the
    // two passes.
    struct sJob {
        std::vector<cBaseNodeSG::ptr_t> nodes;
        DataStorage::PixelPlane target;
        DataStorage::Region first, rest;
        IRect documentRect;
        int level = 0;
    };
    // Copies the region of a level's composite into the shown pyramid,
    // switching it to that level first (then everything rendered there
    // shows).
    void Publish(int level, const DataStorage::Region& region, bool fresh);
    // Renders the region of a level into plane through the nodes; false
    // when cancelled.
    bool RenderNodes(const std::vector<cBaseNodeSG::ptr_t>& nodes, DataStorage::PixelPlane& plane,
                     const DataStorage::Region& region, const IRect& documentRect, int level);
    DataStorage::PixelPlane& LevelPlane(int level) { return level == 0 ? composite_ : coarse_[size_t(level - 1)]; }

    void RequestValidation();
    // Takes the working channels (refusing, with a critical message and no
    // change, colours of another model than the rendered one, an empty set
    // and more than one extra channel); true when they changed.
    bool ChangeWorkingChannels(DataStorage::ChannelSet channels);
    // After another layer became active: change flags (4 when the working
    // channels returned to the colour channels).
    int WorkingChannelsFollowLayer();
    // The channels the composite has (or will have).
    DataStorage::ChannelSet RenderChannels() const;
    // The composite's level-0 size (or what it will be).
    ISize RenderSize() const;
    // The selection pyramid kept (or replaced by an empty one) for the size,
    // then the changed area marked; 8 when a selection appeared.
    int UpdateSelectionPyramid(const ISize& size, bool hadSelection);
    // Marks what differs between the selection shown and the current one.
    void InvalidateSelectionChange();
    // Keeps the working overlay one 8-bit Alpha channel of the render size.
    void EnsureOverlayPyramid();
    // Refreshes both overlays over their dirty areas (before a render).
    void RefreshOverlays();
    // Queues a request once; a layer's, mask's or vector mask's request
    // brings the document's own entry with it.
    void AddThumbnailRequest(int kind, DocumentData* document, uint32_t id);
    // Calls the waiting snapshot callbacks with the level-0 composite (or
    // the snapshot plane, warped from it where needed).
    void DeliverSnapshots(const DataStorage::PixelPlane& plane);
    // Delivers when callbacks wait and level 0 is complete.
    void SnapshotsIfComplete();
    // The snapshot pixels to composite pixels transform.
    DAffineTransform SnapshotToComposite() const;
    // Brings the node lists in line with the document; false when the new
    // lists do not match the old ones node for node.
    bool Rebuild(DocumentData& document);

    QPointer<DocumentData> document_;
    std::vector<cBaseNodeSG::ptr_t> nodes_;
    uint32_t activeLayerId_ = 0;
    // Anchor slot 1, and the anchors the slots placed in nodes_.
    uint32_t resultAnchorId_ = 0;
    int resultAnchorMode_ = 0;
    cBaseNodeSG::ptr_t slotAnchors_[2];
    // Waiting snapshot callbacks with their rectangles (snapshot pixels),
    // the snapshot plane and its areas out of date, the transform.
    struct sSnapshotRequest {
        SnapshotCallback callback;
        IRect rect;
    };
    std::vector<sSnapshotRequest> snapshotCallbacks_;
    DataStorage::PixelPlane snapshotPlane_;
    ISize snapshotSize_;
    DataStorage::Region snapshotDirty_;
    DPoint snapshotScale_{1.0, 1.0};
    double snapshotAngle_ = 0.0;
    DPoint snapshotOffset_;
    // 0 new, 3 stale, 4 valid.
    int state_ = 0;
    bool deferredPosted_ = false;
    DataStorage::PixelPlane composite_;
    // Levels 1 and up; and per level (0 included) what is not rendered.
    std::vector<DataStorage::PixelPlane> coarse_;
    std::vector<DataStorage::Region> levelStale_;
    // Document areas reported changed, not yet given to the levels.
    DataStorage::Region stale_;
    DataStorage::Region lastRendered_;
    DataStorage::DataPyramid result_;
    DataStorage::tBufferMgr<DataStorage::PixelPlane> buffers_;
    std::atomic<int> cancel_{0};
    DataStorage::ChannelSet workingChannels_;
    int workingKind_ = 1;
    uint32_t currentChannel_ = 0;
    QThread::Priority priority_;
    // Whether thumbnails are queued (a graph that only composites has none).
    bool interactive_ = true;
    ISGViewport* viewport_ = nullptr;
    // GUI side of a threaded job.
    bool running_ = false;
    bool validating_ = false;
    bool revalidate_ = false;
    bool restart_ = false;
    bool freshJob_ = false;
    // The job's first pass is shown and the rest is rendering.
    bool secondPass_ = false;
    int panRestarts_ = 0;
    int jobsStarted_ = 0;
    // The level a zoom asked for, taken by the next validation; -1 none.
    int requestedLevel_ = -1;
    DataStorage::Region jobRegion_;
    int jobLevel_ = 0;
    QPointer<DocumentData> jobDocument_;
    // Handed over under the thread's lock.
    sJob request_;
    bool requested_ = false;
    // The worker's job.
    sJob job_;
    std::vector<SGThumbnailRequest> thumbnailRequests_;
    // The selection and the overlays.
    uint32_t selectionId_ = 0;
    QPointer<Selection> selection_;
    // The selection's mask and offset as the overlay was last told of them
    // (sharing tiles), to find what a replacement changed.
    std::shared_ptr<const DataStorage::DataChannel> selectionShownMask_;
    IPoint selectionShownOffset_;
    bool selectionShown_ = false;
    DataStorage::Region selectionDirty_;
    IRect selectionBounds_;
    DataStorage::DataPyramid selectionPyramid_;
    DataStorage::Region overlayDirty_;
    IRect overlayBounds_;
    DataStorage::DataPyramid overlayPyramid_;
    DataStorage::Region lastOverlayRefresh_, lastSelectionRefresh_;
};

} // namespace Pelor::Document::Detail
