#pragma once

// The document controller. A workspace holds the current document, a working
// copy of its active state, the undo history, the scene graph that
// composites the document, an optional thumbnail thread, the current tool
// and filter, the smart-filter cache and the guide tool. Every change to the
// document happens inside a transaction that the workspace opens, commits
// (one undo step) or rolls back; what changed is a word of change flags that
// the workspace merges, acts on and announces with WorkSpaceChanges.
//
// Writing the document outside a transaction is a programming error of the
// caller: the write accessors throw std::logic_error with "Attempt change
// document outside transaction\n".
//
// The workspace and its document belong to the GUI thread. The scene graph
// and the thumbnail thread work on their own threads and hand results back
// through blocking queued signals. Linking a workspace to an image window is
// not part of this system; the workspaces here run without one.

#include "dataview/Guideline.h"
#include "document/DocumentData.h"
#include "document/workspace/SceneGraphInterface.h"
#include "document/workspace/UndoRedo.h"
#include "document/workspace/WorkSpaceFilter.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace Pelor::Document {

class AdjustLayer;
class GuideToolWS;
class LayerEffect;
class RasterLayer;
class ShapesLayer;
class SmartObjectLayer;
class TextOnPathLayer;

namespace Detail {
class ThumbnailThread;
}

class WorkSpace : public QObject, public RefCounted<MultiThreadedLocks>, public Tagged {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<WorkSpace>;
    class sSOFsCache;
    using SOFsCachePtr = SharedPtr<sSOFsCache>;

    // Bits of the change word the workspace acts on.
    enum eChanges : uint32_t {
        SyncSceneGraph = 0x1,
        RebuildSceneGraph = 0x2,
        RefreshBase = 0x4,
        RefreshOverlay = 0x8,
        WholeDocument = 0x10,
        DocumentReplaced = 0x4000,
        TransactionEnded = 0x8000,
        Committed = 0x10000,
        RolledBack = 0x20000,
        LineChanged = 0x40000,
        FilterResultAnnounced = 0x80000,
        SyncThirdMode = 0x100000,
        ApplyNow = 0x200000,
        DeferredWorkNow = 0x400000,
        ResolutionChanged = 0x1000000,
        GuidesChanged = 0x2000000,
        ToolInitValidations = 0x10000000,
    };

    // Pushes 9 for its lifetime, or lifts a 9 on top; only on the main
    // thread of a workspace that belongs to it.
    class BusyGuard {
    public:
        BusyGuard(WorkSpace* ws, bool set);
        ~BusyGuard();
        BusyGuard(const BusyGuard&) = delete;
        BusyGuard& operator=(const BusyGuard&) = delete;

    private:
        WorkSpace* m_ws = nullptr;
        int m_mode = 0;
    };

    WorkSpace(QThread::Priority priority, bool withThumbnails);
    ~WorkSpace() override;
    // Drops one reference; the last one deletes the workspace.
    void release() const noexcept;

    // --- Transactions ---
    // A transaction opened while another is open (a second panel on the
    // same workspace) is part of the open one: its commit records nothing
    // of its own, its rollback puts back the document and active state of
    // its own begin, and the outermost commit records the one step under
    // the outermost name. A commit or rollback with no transaction open is
    // refused with a critical line and changes nothing.
    void BeginTransaction(const QString& name, const QString& icon, int flags);
    void CommitTransaction();
    void RollbackTransaction();
    void PushTransaction(bool push, int word);
    // The combined busy word of the transaction stack.
    uint32_t BusyWord() const;
    bool IsInTransaction() const { return m_undo.IsInTransaction(); }
    // Merges, acts on and announces change flags.
    void ApplyChanges(int changes);
    void EnableThumbnails(bool on);
    DataStorage::ChannelSet GetWorkingChannels() const;
    void ScheduleRemoveFilter(int result);
    int FilterResult() const { return m_filterResult.load(); }

    // --- Document access ---
    const DocumentData::ptr_t& GetDocument() const { return m_document; }
    DocumentData::ptr_t& GetDocumentRW();
    Layer::ptr_t& EditLayer(DocumentData::ptr_t& document, uint32_t id, int thumbnailFlags);
    void NotifyLayerReplaced(uint32_t id, const Layer::ptr_t& layer, bool changed, DocumentData::ptr_t& document,
                             int thumbnailFlags);
    Layer::ptr_t& EditRasterLayer(DocumentData::ptr_t& document, uint32_t id, int thumbnailFlags);
    Layer::ptr_t& EditShapesLayer(DocumentData::ptr_t& document, uint32_t id, int thumbnailFlags);
    Layer::ptr_t& EditTextOnPathLayer(DocumentData::ptr_t& document, uint32_t id, int thumbnailFlags);
    Layer::ptr_t& EditAdjustLayer(DocumentData::ptr_t& document, uint32_t id, int thumbnailFlags);
    const Layer::ptr_t& GetRasterLayer(uint32_t id) const;
    LayerEffect* GetEffectRW(uint32_t layerId, int index);
    void InvalidateComposite(uint32_t layerId, int code);
    void InvalidateCompositeChannels(uint32_t layerId, int code, DataStorage::ChannelSet channels);
    void InvalidateLayer(uint32_t layerId, DataStorage::ChannelSet channels, bool markLayer);
    void InvalidateLayerRegion(uint32_t layerId, const DataStorage::Region& region, bool markLayer);
    DataStorage::PixelPlane::ptr_t ValidateSceneGraph(int mode);
    DataStorage::DataPyramid* ValidateSceneGraphPyramid(int mode);
    void SetDocuments(NamedDocumentList& list, const QString& fileName, int clean);
    // Follows the undo history's current step.
    void UseUndoPosition();
    UndoRedoTree& Undo() { return m_undo; }
    const ActiveState& Active() const { return m_active; }
    ActiveState& ActiveRW() { return m_active; }
    const QString& FileName() const { return m_fileName; }
    uint32_t CleanSerial() const { return m_cleanSerial; }
    bool HasLinkedSmartObjects() const { return m_hasLinkedSO; }

    // --- Thumbnails ---
    void ProcessThumbnailRequests(const DocumentData* validated);
    // The newest stored thumbnail of an object, here or in older steps.
    void GetThumbnail(int kind, uint32_t id, QImage* out, int size);

    // --- Filter, tool, guides ---
    void SetFilter(WorkSpaceFilter* filter);
    void SetTool(WorkSpaceTool* tool);
    WorkSpaceFilter* CurrentFilter() const { return m_filter.get(); }
    WorkSpaceTool* CurrentTool() const { return m_tool.get(); }
    bool FilterSwitchInProgress() const { return m_filterSwitch; }
    void UpdateWorkingChannels(bool force);
    DataStorage::ChannelSet ViewChannels() const { return m_viewChannels; }
    void RefreshEditDecoration(bool onlyIfChanged);
    bool HasGuides() const;
    void ReadGuides(std::vector<DataView::Guideline>& out) const;
    void SetGuidelines(const std::vector<DataView::Guideline>& list);
    GuideToolWS& GuideTool() { return *m_guideTool; }

    // --- Smart filters ---
    void UpdateSOFsCache(int leave, bool selectMask, int index);
    const SOFsCachePtr& SOFsCache() const { return m_sofsCache; }
    // The document's temporary mask channel, writable inside a transaction;
    // the filter entry of the layer (the cache's smart object when none is
    // given) whose mask has the id takes it as its mask. Null when the
    // document holds no channel of that id.
    Selection* EditFilterMask(uint32_t maskId, SmartObjectLayer* layer = nullptr);
    // A change of a layer's part for the scene graph: code 3, a smart
    // filter's mask of the id changed (its smart object, the low 24 bits of
    // the id, draws its filters again).
    void NotifyLayerChanged(int code, uint32_t id);

    Detail::ISceneGraph& SceneGraph() { return *m_sceneGraph; }
    uint8_t ViewFlags() const { return m_viewFlags; }
    uint32_t PendingChanges() const { return m_pending; }

signals:
    void WorkSpaceBusyChanged();
    void ThumbnailReady(int type, int id);
    void WorkSpaceChanges(int changes);

public slots:
    void EmitRemoveFilter(int result);

private slots:
    void SG_Validated(const Pelor::Document::DocumentData* forDoc);
    void SignalFromThumbnailThread(int tag, const void* userData);
    void Rescale();

private:
    friend class sSOFsCache;
    friend class GuideToolWS;

    static uint32_t busyWordOf(const std::vector<uint32_t>& stack);
    void requireTransaction() const;
    // True (with a critical line) when no transaction is open to end.
    bool refuseUnpaired(const char* what) const;
    void storeFilterOnCommit(uint32_t& changes, bool& refresh);
    void unloadDocument();
    void passThumbnailAlong(int kind, uint32_t id, const QImage& image, const QString& key, const DocumentData* from);

    DocumentData::ptr_t m_document;
    uint32_t m_cleanSerial = 0;
    uint32_t m_seenSerial = 0;
    QString m_fileName;
    bool m_hasLinkedSO = false;
    ActiveState m_active;
    uint32_t m_activeResetWord = 0;
    UndoRedoTree m_undo;
    // The transactions opened inside the open one, innermost last: the
    // document and the active states (the workspace's and the document's)
    // at each one's begin.
    struct NestedBegin {
        DocumentData::ptr_t document;
        ActiveState active;
        ActiveState documentActive;
    };
    std::vector<NestedBegin> m_nested;
    // The stack word of each open transaction, outermost first: new
    // documents end them all.
    std::vector<uint32_t> m_openWords;
    uint32_t m_lastUndoLineId = 0;
    std::vector<uint32_t> m_stack;
    bool m_filterSwitch = false;
    uint32_t m_pending = 0;
    uint8_t m_viewFlags = 0;
    DataStorage::ChannelSet m_viewChannels;
    int m_overlayLayer = 8;
    int m_overlayMode = 4;
    SOFsCachePtr m_sofsCache;
    SharedPtr<WorkSpaceTool> m_tool;
    SharedPtr<WorkSpaceFilter> m_filter;
    std::atomic<int> m_filterResult{0};
    std::unique_ptr<GuideToolWS> m_guideTool;
    std::unique_ptr<Detail::ISceneGraph> m_sceneGraph;
    std::unique_ptr<Detail::ThumbnailThread> m_thumbnails;
};

} // namespace Pelor::Document
