#pragma once

// What the workspace asks of the scene graph that composites its document.
// The workspace calls the graph only through this interface; the graph is
// made by the installed factory, by default the scene graph
// (document/scenegraph/SceneGraph.h). Tests install recording stand-ins.

#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace Pelor::DataStorage {
class DataPyramid;
}

namespace Pelor::Document {

class Selection;

namespace Detail {

// The validation modes of Validate.
enum eSGValidationMode { SGValidateDeferred = 0, SGValidateVisible = 1, SGValidateSync = 2, SGValidateAll = 3 };

// One waiting thumbnail request: kind (0 layer, 1 mask, 2 vector mask, 3
// alpha channel, 4 path, 5 path of a text on a path), the document it
// belongs to, and the id.
struct SGThumbnailRequest {
    int kind = 0;
    QPointer<DocumentData> document;
    uint32_t id = 0;
};

// The cached levels of one layer's node: the finest valid level of its
// content and of its mask.
struct SGNodeData {
    DataStorage::PixelPlane::ptr_t content;
    DataStorage::PixelPlane::ptr_t mask;
};

// What the graph needs of the view that shows its composite: the part of
// the image in view (document pixels) and the zoom.
class ISGViewport {
public:
    virtual ~ISGViewport() = default;
    virtual IRect VisibleImageRect() const = 0;
    virtual double ImageZoom() const = 0;
};

class ISceneGraph : public QObject {
    Q_OBJECT
public:
    ~ISceneGraph() override = default;

    // Forgets the document (the workspace unloads it).
    virtual void Reset() = 0;
    virtual void SetDocument(const DocumentData::ptr_t& document) = 0;
    // Brings the graph in line with the document: mode 1, 2 (rebuild) or 4,
    // plus 8 for a deferred build; answers change flags for the workspace.
    virtual int SyncWithDocument(DocumentData::ptr_t& document, uint32_t activeChannel, const ActiveState& active,
                                 int mode) = 0;
    virtual int SetActiveChannel(uint32_t id) = 0;
    virtual void SetEditLayer(uint32_t layerId, int target) = 0;
    virtual void SetWorkingChannels(DataStorage::ChannelSet channels) = 0;
    virtual const SGNodeData* FindNodeData(uint32_t layerId) = 0;
    virtual void StructureChanged() = 0;
    virtual DataStorage::PixelPlane::ptr_t ResultPlane() = 0;
    virtual DataStorage::DataPyramid* ResultPyramid() = 0;

    virtual void InvalidateLayer(uint32_t layerId, DataStorage::ChannelSet channels) = 0;
    virtual void InvalidateLayerRegion(uint32_t layerId, const DataStorage::Region& region) = 0;
    virtual void InvalidateComposite(uint32_t layerId, DataStorage::ChannelSet channels, int code) = 0;
    virtual void InvalidateMaskRegion(const Selection* mask, const DataStorage::Region& region) = 0;

    virtual void LayerEdited(uint32_t layerId, const Layer::ptr_t& layer, bool changed, DocumentData::ptr_t& document,
                             int thumbnailFlags) = 0;
    virtual void MaskEdited(uint32_t maskId, const SharedPtr<Selection>& mask, bool changed,
                            DocumentData::ptr_t& document, int thumbnailFlags) = 0;

    // Thumbnail requests, only while the graph's thumbnails are on: flags 2
    // the document, 4 the layer, 8 its mask, 0x10 its vector mask, 0x20 a
    // path.
    virtual void RequestThumbnails(DocumentData* document, uint32_t layerId, int flags) = 0;
    virtual void RequestThumbnail(int kind, DocumentData* document, uint32_t id) = 0;
    virtual bool ThumbnailsOn() const = 0;
    virtual std::vector<SGThumbnailRequest>& ThumbnailRequests() = 0;

    // State the workspace reads.
    virtual DataStorage::ChannelSet WorkingChannels() const = 0;
    // 4 validated, 1 not ready.
    virtual int ValidationLevel() const = 0;
    virtual int DisplayMode() const = 0;
    virtual int EditMode() const = 0;
    virtual int OverlayDisplayMode() const = 0;
    virtual uint32_t CurrentChannel() const = 0;
    // The finest valid level of the composite and of the channel overlay.
    virtual DataStorage::PixelPlane::ptr_t CompositeLevel() = 0;
    virtual DataStorage::PixelPlane::ptr_t ChannelOverlayLevel() = 0;

    virtual void Validate(int mode) = 0;
    virtual void ViewportZoomed(double zoom) = 0;
    virtual void ViewportPanned() = 0;
    // Stops the graph's work thread.
    virtual void StopWork() = 0;
    // The view showing the composite (not owned; null for none). With one,
    // deferred validations render on the graph's work thread, the part in
    // view first; without one every validation runs at once.
    virtual void SetViewport(ISGViewport* viewport) { (void)viewport; }

signals:
    void Validated(const Pelor::Document::DocumentData* forDoc);
};

using SceneGraphFactory = std::function<std::unique_ptr<ISceneGraph>(QThread::Priority priority, bool withThumbnails)>;

// Installs the factory of every later workspace's graph; returns the one
// before. An empty factory restores the default.
SceneGraphFactory SetSceneGraphFactory(SceneGraphFactory factory);
std::unique_ptr<ISceneGraph> CreateSceneGraph(QThread::Priority priority, bool withThumbnails);

} // namespace Detail
} // namespace Pelor::Document
