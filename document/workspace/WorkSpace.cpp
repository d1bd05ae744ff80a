// The workspace's life cycle, its transactions and busy word, and the change
// word it merges, acts on and announces.

#include "document/workspace/WorkSpace.h"

#include "dataview/Guideline.h"
#include "document/core/DocPath.h"
#include "document/core/Log.h"
#include "document/core/Selection.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "document/work/ThumbnailThread.h"
#include "document/workspace/ClipboardMimeData.h"
#include "document/workspace/GuideToolWS.h"
#include "document/workspace/SmartFilterCache.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaClassInfo>
#include <QPointer>
#include <QTimer>

#include <stdexcept>

// Runs the transactions of a workspace. A begin hands the undo tree a checkpoint, edits replace
// the document handle, and a commit or rollback ends the step, settles the active state and passes
// a change word to ApplyChanges. That word gathers in m_pending until a call carries ApplyNow,
// which the end of a transaction sets; then the scene graph, tool and filter are served and the
// signal goes out last. The busy word is kept apart on m_stack, and nested begins keep their own
// snapshots in m_nested.
Q_DECLARE_METATYPE(Pelor::Document::DocumentData::ptr_t)
Q_DECLARE_METATYPE(Pelor::Document::Selection::ptr_t)
Q_DECLARE_METATYPE(Pelor::Document::DocPath::ptr_t)
Q_DECLARE_METATYPE(Pelor::Document::MetaData::ptr)
Q_DECLARE_METATYPE(Pelor::Document::MetaDataSection::ptr)
Q_DECLARE_METATYPE(Pelor::Document::Layer::ptr_t)
Q_DECLARE_METATYPE(Pelor::Document::LayerCombiner::ptr_t)
Q_DECLARE_METATYPE(Pelor::IPoint)

namespace Pelor::Document {

namespace WorkSpaceDetail {
namespace {

const char* const kOutsideTransaction = "Attempt change document outside transaction\n";

// The document model's types by name, so that variants and queued signals
// carry them: a class's name stands for its shared handle (the objects are
// shared copy on write), and the name with "::ptr_t" for the same handle.
void registerMetaTypes()
{
    // The initializer of a local static runs once, even when several workspaces are built at the
    // same time, so later constructors pay nothing here.
    static const bool done = [] {
        qRegisterMetaType<IPoint>("Pelor::IPoint");
        qRegisterMetaType<DataStorage::ChannelSet>("Pelor::DataStorage::ChannelSet");
        qRegisterMetaType<MetaData::ptr>("Pelor::Document::MetaData");
        qRegisterMetaType<MetaDataSection::ptr>("Pelor::Document::MetaDataSection");
        qRegisterMetaType<Layer::ptr_t>("Pelor::Document::Layer::ptr_t");
        qRegisterMetaType<LayerGroup::ptr_t>("Pelor::Document::LayerGroup");
        qRegisterMetaType<AdjustLayer::ptr_t>("Pelor::Document::AdjustLayer");
        qRegisterMetaType<RasterLayer::ptr_t>("Pelor::Document::RasterLayer");
        qRegisterMetaType<ShapesLayer::ptr_t>("Pelor::Document::ShapesLayer");
        qRegisterMetaType<TextLayer::ptr_t>("Pelor::Document::TextLayer");
        qRegisterMetaType<TextOnPathLayer::ptr_t>("Pelor::Document::TextOnPathLayer");
        qRegisterMetaType<SmartObjectLayer::ptr_t>("Pelor::Document::SmartObjectLayer");
        qRegisterMetaType<Selection::ptr_t>("Pelor::Document::Selection::ptr_t");
        qRegisterMetaType<Selection::ptr_t>("Pelor::Document::Selection");
        qRegisterMetaType<DocPath::ptr_t>("Pelor::Document::DocPath::ptr_t");
        qRegisterMetaType<DocPath::ptr_t>("Pelor::Document::DocPath");
        qRegisterMetaType<DocumentData::ptr_t>("Pelor::Document::DocumentData::ptr_t");
        qRegisterMetaType<DocumentData::ptr_t>("Pelor::Document::DocumentData");
        qRegisterMetaType<LayerCombiner::ptr_t>("Pelor::Document::LayerCombiner");
        qRegisterMetaType<const DocumentData*>("const DocumentData*");
        return true;
    }();
    (void)done;
}

// The lookup also covers class infos inherited from base classes. A null object counts as not
// having the name, so callers can pass an empty tool handle.
bool hasClassInfo(const QObject* object, const char* name)
{
    if (!object)
        return false;
    const QMetaObject* meta = object->metaObject();
    return meta->indexOfClassInfo(name) >= 0;
}

} // namespace
} // namespace WorkSpaceDetail

using namespace WorkSpaceDetail;

// Called by the destructor, because clipboard data made by a copy can outlive the workspace it
// points back to.
void ForgetClipboardWorkSpace(const WorkSpace* ws)
{
    // The clipboard needs a QGuiApplication and the main thread. The cast comes first and fails on
    // a null instance, so the thread test never dereferences one.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto* data = qobject_cast<const ClipboardMimeData*>(clipboard->mimeData(QClipboard::Clipboard));
    // Data that names another workspace keeps its pointer. The const_cast is needed because
    // QClipboard hands its data out as const.
    if (data && data->workSpace == ws)
        const_cast<ClipboardMimeData*>(data)->workSpace = nullptr;
}

WorkSpace::BusyGuard::BusyGuard(WorkSpace* ws, bool set)
{
    // When a test fails m_ws stays null, and the destructor then leaves the stack alone.
    if (!ws || QThread::currentThread() != ws->thread() || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    if (set) {
        ws->PushTransaction(true, 9);
        m_ws = ws;
        m_mode = 1;
    } else if (ws->BusyWord() == 9) {
        ws->PushTransaction(false, 9);
        m_ws = ws;
        // Mode 2 is the reverse of mode 1: the 9 was taken off here, and the destructor pushes it
        // again.
        m_mode = 2;
    }
}

WorkSpace::BusyGuard::~BusyGuard()
{
    if (!m_ws)
        return;
    if (m_mode == 1)
        m_ws->PushTransaction(false, 9);
    else
        m_ws->PushTransaction(true, 9);
}

WorkSpace::WorkSpace(QThread::Priority priority, bool withThumbnails)
{
    registerMetaTypes();
    m_guideTool = std::make_unique<GuideToolWS>(true, this);
    m_sceneGraph = Detail::CreateSceneGraph(priority, withThumbnails);
    connect(m_sceneGraph.get(), &Detail::ISceneGraph::Validated, this, &WorkSpace::SG_Validated);
    EnableThumbnails(withThumbnails);
    // The signal belongs to the application's own class, not to QCoreApplication, so it is looked
    // up by name first; a string-based connect to a missing signal would fail with a warning.
    if (QCoreApplication* app = QCoreApplication::instance())
        if (app->metaObject()->indexOfSignal("styleScaleChanged(double)") >= 0)
            connect(app, SIGNAL(styleScaleChanged(double)), this, SLOT(Rescale()));
}

// The order matters: both sources of background work stop first, then the connections from the
// scene graph are cut before it is destroyed. Filter and tool are both detached before either
// handle is dropped; the handles are shared, so a reset need not delete the object.
WorkSpace::~WorkSpace()
{
    EnableThumbnails(false);
    m_sceneGraph->StopWork();
    ForgetClipboardWorkSpace(this);
    disconnect(m_sceneGraph.get(), nullptr, this, nullptr);
    m_sceneGraph.reset();
    disconnect(this, nullptr, this, nullptr);
    m_guideTool.reset();
    if (m_filter)
        m_filter->Detach();
    if (m_tool)
        m_tool->Detach();
    m_filter.reset();
    m_tool.reset();
    m_sofsCache.reset();
}

// Combines the stacked words. A single word is returned as it is; with more, words holding 0x10
// are skipped and the rest are merged under the mask 0x4f. If bit 0x1 or 0x2 results, 0x8
// suppresses 0x4: {0x5, 0x8} merges to 0xd and gives 0x9. Otherwise the innermost word stands
// alone: {0x4, 0x8} gives 0x8.
uint32_t WorkSpace::busyWordOf(const std::vector<uint32_t>& stack)
{
    if (stack.empty())
        return 0;
    if (stack.size() == 1)
        return stack.front();
    uint32_t word = 0;
    for (uint32_t w : stack)
        if (!(w & 0x10))
            word |= w & 0x4f;
    if (word & 0x3)
        return (word & 0x8) ? (word & ~0x4u) : word;
    return stack.back();
}

uint32_t WorkSpace::BusyWord() const
{
    return busyWordOf(m_stack);
}

// On a pop, word 0 takes the top entry, whatever it is; another word takes its innermost match, or
// the top when there is none. Popping an empty stack does nothing.
void WorkSpace::PushTransaction(bool push, int word)
{
    const uint32_t before = BusyWord();
    const uint32_t w = uint32_t(word);
    if (push) {
        m_stack.push_back(w);
    } else if (!m_stack.empty()) {
        if (w == 0 || m_stack.back() == w) {
            m_stack.pop_back();
        } else {
            // Searching from the back finds the innermost match: popping 9 from {9, 1, 9, 2}
            // leaves {9, 1, 2}. The base of a reverse iterator lies one past its element, hence
            // the step before the erase.
            auto it = std::find(m_stack.rbegin(), m_stack.rend(), w);
            if (it != m_stack.rend())
                m_stack.erase(std::next(it).base());
            else
                m_stack.pop_back();
        }
    }
    // The signal follows the combined word, not the stack: pushing 1 onto {9} still gives 9 and
    // stays silent.
    if (BusyWord() != before)
        emit WorkSpaceBusyChanged();
}

// A guard for write accessors. It throws before anything is written, so the document stays as it
// was.
void WorkSpace::requireTransaction() const
{
    if (!m_undo.IsInTransaction())
        throw std::logic_error(kOutsideTransaction);
}

bool WorkSpace::refuseUnpaired(const char* what) const
{
    if (m_undo.IsInTransaction())
        return false;
    qCCritical(logCategory()) << "WorkSpace::" << what << ": no transaction is open\n";
    return true;
}

void WorkSpace::BeginTransaction(const QString& name, const QString& icon, int flags)
{
    // The tool hears this before the snapshot is taken, and for nested begins too.
    if (m_tool && m_tool->property("ApplyInitValidations").toBool())
        m_tool->OnWorkSpaceChanges(ToolInitValidations);
    if (m_undo.IsInTransaction()) {
        // Part of the open transaction: the history keeps the snapshot from
        // the outermost begin, so that no edit of the open one is lost from
        // the step or from a rollback.
        m_nested.push_back({m_document, m_active, DocumentData::ActiveStateOf(m_document.get())});
        // Bit 0x20 is an option for BeginStep only and never reaches the busy word. m_openWords
        // and m_stack grow together here, so each end of a transaction has to shrink both.
        m_openWords.push_back(uint32_t(flags & ~0x20));
        PushTransaction(true, flags & ~0x20);
        return;
    }
    QString undoName = name;
    // The two-argument arg call fills both places in one pass, so the %1 inside the translated
    // text is not replaced. For the name Blur the untranslated result is Edit Smart Filter ( %1
    // ){TT1}Blur{/TT1}.
    if (m_filter && m_undo.CurrentLineId() == 0 && m_filter->property("SOF_EditId").isValid())
        undoName = QStringLiteral("%1{TT1}%2{/TT1}")
                       .arg(QCoreApplication::translate("WorkSpace", "Edit Smart Filter ( %1 )"), name);
    UndoRedo::sCheckpoint record;
    // The checkpoint shares the handle and copies no content. The commit later compares this
    // pointer with m_document to tell whether anything was edited.
    record.document = m_document;
    record.name = undoName;
    record.icon = icon;
    m_undo.BeginStep(record, (flags & 0x20) != 0);
    m_openWords.push_back(uint32_t(flags & ~0x20));
    PushTransaction(true, flags & ~0x20);
}

void WorkSpace::CommitTransaction()
{
    if (refuseUnpaired("CommitTransaction"))
        return;
    if (!m_nested.empty()) {
        // The outermost commit records the step.
        m_nested.pop_back();
        // An inner commit drops its saved begin and its words but calls no ApplyChanges, so
        // changes still held in m_pending wait for the outermost end.
        m_openWords.pop_back();
        PushTransaction(false, 0);
        return;
    }
    bool refresh = false;
    // While a mask is edited the cache is refreshed, with one exception: the tool carries the
    // class info and the working channels lack bit 0x8000.
    if (m_sofsCache && m_sofsCache->maskEdit)
        refresh = !(hasClassInfo(m_tool.get(), "NoRefreshSOFsCacheOnCommit") &&
                    !(GetWorkingChannels().bits() & 0x8000u));
    // This is TransactionEnded with Committed. The filter store below takes the word and the
    // refresh wish by reference and can alter both.
    uint32_t changes = 0x18000;
    if (m_filter) {
        storeFilterOnCommit(changes, refresh);
        // The removal is only posted to the event loop, so the filter is still in place for the
        // rest of this commit. During a filter switch it is left out.
        if (!m_filterSwitch && m_undo.CurrentLineId() <= 0)
            ScheduleRemoveFilter(0x10000);
    }
    if (refresh)
        UpdateSOFsCache(0, false, -1);
    // A filter mask being edited is a temporary channel of the workspace's
    // copy only: the step is recorded without it (and with the active
    // channel from before the edit), and the mask goes back into a copy.
    const bool changed = m_document.get() != m_undo.PendingDocument().get();
    const bool maskOut = changed && m_sofsCache && m_sofsCache->maskEdit;
    if (maskOut)
        m_sofsCache->DropTempMask(m_document);
    m_undo.CommitStep(m_document);
    // The workspace's active state goes into the document, also when the
    // transaction changed nothing else: the current step then keeps what
    // was active, and undo and redo bring it back.
    if (m_document) {
        ActiveState active = m_active;
        if (maskOut)
            active.activeChannelId = m_document->Active().activeChannelId;
        // The comparison reads through the const accessor, so an equal state causes no write
        // access to the document.
        if (!(m_document->Active() == active))
            m_document->ActiveRW() = active;
    }
    if (maskOut && m_sofsCache && m_active.layers.subTarget == 2)
        m_sofsCache->SetMaskEdit(m_active.layers.subIndices.empty() ? -1 : m_active.layers.subIndices.back(), false);
    // This has to come before ApplyChanges, which clears m_pending and with it the bits tested
    // here.
    if ((m_pending & (0x20u | 0x800u | 0x1000u)) || (m_tool && m_tool->ShowsPaths()))
        RefreshEditDecoration(false);
    ApplyChanges(int(changes));
    // At validation level 4 thumbnails can be handled at once; otherwise flag 0x10 leaves them to
    // SG_Validated.
    if (m_sceneGraph->ValidationLevel() == 4)
        ProcessThumbnailRequests(m_document.get());
    else
        m_viewFlags |= 0x10;
    m_openWords.clear();
    PushTransaction(false, 0);
}

void WorkSpace::RollbackTransaction()
{
    if (refuseUnpaired("RollbackTransaction"))
        return;
    if (!m_nested.empty()) {
        // Back to the document and active states of the inner begin; the
        // outer transaction stays open.
        NestedBegin begin = std::move(m_nested.back());
        m_nested.pop_back();
        m_openWords.pop_back();
        // Holding a reference keeps the old document alive, so the pointer comparison below cannot
        // be fooled by a reused address.
        const DocumentData::ptr_t before = m_document;
        m_document = begin.document;
        // The document's active state can differ even when the handle is the same one, so it is
        // compared and restored separately.
        if (m_document && !(m_document->Active() == begin.documentActive))
            m_document->ActiveRW() = begin.documentActive;
        m_active = begin.active;
        if (m_document.get() != before.get()) {
            RefreshEditDecoration(false);
            UpdateSOFsCache(0, false, -1);
            // The word is SyncSceneGraph, WholeDocument, TransactionEnded and RolledBack: 0x1 +
            // 0x10 + 0x8000 + 0x20000.
            ApplyChanges(0x28011);
        }
        PushTransaction(false, 0);
        return;
    }
    const DocumentData::ptr_t before = m_document;
    m_undo.RollbackStep(m_document);
    if (m_filter && m_filter->property("SO2RasterId").isValid()) {
        if (m_document)
            if (const Layer::ptr_t& layer = m_document->FindLayer(m_document->Active().layers.SingleId()))
                if (auto* so = qobject_cast<const SmartObjectLayer*>(layer.get()))
                    so->SetAsRaster(false);
        if (!m_filterSwitch && m_undo.CurrentLineId() <= 0)
            ScheduleRemoveFilter(0x20000);
    }
    if (m_document.get() != before.get()) {
        uint32_t changes = 0x28011;
        // The user's current choice survives a rollback where the restored document still has its
        // target. If the transaction added channel 7 and made it active, FindChannel no longer
        // finds it and the document's own active channel stands.
        const ActiveState kept = m_active;
        m_active = DocumentData::ActiveStateOf(m_document.get());
        if (m_document) {
            DocumentData& doc = *m_document;
            if (kept.activeChannelId != 0 && doc.FindChannel(kept.activeChannelId, false))
                m_active.activeChannelId = kept.activeChannelId;
            if (kept.activePathId != 0 && kept.activePathId != DocumentData::kLayerPathId && doc.FindPath(kept.activePathId))
                m_active.activePathId = kept.activePathId;
            // Points are checked against the path and layers set so far, that is, before the kept
            // layers are taken over below.
            if (kept.pathPoints != m_active.pathPoints &&
                (doc.GetPathTarget(m_active.activePathId, m_active.layers).path ||
                 doc.GetPathTarget(m_active.activePathId, m_active.layers).layerData))
                m_active.pathPoints = kept.pathPoints;
            if (!(kept.layers == m_active.layers) && DocumentData::AreActiveLayersValid(kept.layers, doc))
                m_active.layers = kept.layers;
        }
        m_activeResetWord = 0;
        RefreshEditDecoration(false);
        UpdateSOFsCache(0, false, -1);
        ApplyChanges(int(changes));
    } else if (m_viewFlags & 0x10) {
        // With nothing rolled back no change word is sent, so thumbnail requests that were waiting
        // for the transaction to end are picked up here.
        ProcessThumbnailRequests(m_document.get());
    }
    m_openWords.clear();
    PushTransaction(false, 0);
}

// Merges the word into m_pending and stops there, does the scene graph's share early under
// DeferredWorkNow, or, under ApplyNow, does everything and announces it.
void WorkSpace::ApplyChanges(int changesIn)
{
    uint32_t changes = uint32_t(changesIn);
    // Resolution and guides reach an image window; none is linked here.
    changes &= ~uint32_t(ResolutionChanged | GuidesChanged);
    // The document's tag shows a replacement the caller did not mention. An empty word is dropped
    // only when the tag is the one last seen.
    const uint32_t serial = m_document ? uint32_t(m_document->tag()) : 0;
    if (serial == m_seenSerial) {
        if (changes == 0)
            return;
    } else {
        m_seenSerial = serial;
        changes |= DocumentReplaced;
    }
    // Ending a transaction forces ApplyNow. A rollback's 0x28011 grows by 0x7e0 to 0x287f1 and
    // then to 0x2287f1, if tag and undo line are unchanged; a new line adds 0x40000.
    if (changes & TransactionEnded) {
        if (changes & WholeDocument)
            changes |= 0x7e0;
        const uint32_t line = uint32_t(m_undo.CurrentLineId());
        if (line == m_lastUndoLineId) {
            changes |= ApplyNow;
        } else {
            m_lastUndoLineId = line;
            changes |= ApplyNow | LineChanged;
        }
    }
    uint32_t c = changes | m_pending;
    // The test looks at the incoming word, not the merged one.
    if (!(changes & ApplyNow)) {
        m_pending = c;
        if (!(c & DeferredWorkNow))
            return;
        if (c & (SyncSceneGraph | RebuildSceneGraph)) {
            // The deferred modes are the immediate ones below plus 8: 9, 10 and 12 for 1, 2 and 4.
            // The third mode wins over a rebuild, and a rebuild over a plain sync.
            const int mode = (c & SyncThirdMode) ? 12 : (c & RebuildSceneGraph) ? 10 : 9;
            // The sync can report further changes; they join the pending word and so reach the
            // later announcement.
            if (m_document)
                m_pending |= uint32_t(m_sceneGraph->SyncWithDocument(m_document, m_active.activeChannelId, m_active, mode));
            c = m_pending;
        }
        if (c & (RefreshBase | RefreshOverlay)) {
            UpdateWorkingChannels(false);
            if (m_sceneGraph->ValidationLevel() != 4)
                m_viewFlags |= uint8_t(((c & RefreshBase) ? 0x1 : 0) | ((c & RefreshOverlay) ? 0x2 : 0));
        }
        // The sync bits are cleared so that the next apply does not repeat the work. The remaining
        // bits stay, since nothing has been announced yet.
        m_pending &= ~uint32_t(SyncSceneGraph | RebuildSceneGraph | SyncThirdMode | DeferredWorkNow);
        return;
    }
    // Cleared before tool, filter and listeners are called: if one of them calls ApplyChanges
    // again, its bits gather in a fresh word.
    m_pending = 0;
    if (c & (SyncSceneGraph | RebuildSceneGraph)) {
        const int mode = (c & SyncThirdMode) ? 4 : (c & RebuildSceneGraph) ? 2 : 1;
        if (m_document)
            c |= uint32_t(m_sceneGraph->SyncWithDocument(m_document, m_active.activeChannelId, m_active, mode));
    }
    if (c & TransactionEnded)
        m_sceneGraph->StructureChanged();
    if (c & (RefreshBase | RefreshOverlay)) {
        UpdateWorkingChannels(false);
        if (m_sceneGraph->ValidationLevel() != 4)
            m_viewFlags |= uint8_t(((c & RefreshBase) ? 0x1 : 0) | ((c & RefreshOverlay) ? 0x2 : 0));
    }
    if (m_tool) {
        // Tool and filter are told of a changed undo line only; other bits reach listeners through
        // the signal.
        const uint32_t toTool = c & LineChanged;
        if (toTool)
            m_tool->OnWorkSpaceChanges(int(toTool));
    }
    if (m_filter) {
        const uint32_t toFilter = c & LineChanged;
        if (toFilter)
            m_filter->OnWorkSpaceChanges(int(toFilter));
        // The result becomes 2 after a rollback and 1 otherwise. A filter switch leaves it
        // untouched, as the old filter is not finishing by itself.
        if ((c & LineChanged) && !m_filterSwitch)
            m_filterResult.store((c & RolledBack) ? 2 : 1);
    }
    emit WorkSpaceChanges(int(c));
}

void WorkSpace::SG_Validated(const DocumentData* forDoc)
{
    // The base image and the overlay are those of an image window.
    m_viewFlags &= ~uint8_t(0x3);
    // Inside a transaction flag 0x10 stays set, and the commit or rollback takes the requests up.
    if ((m_viewFlags & 0x10) && !m_undo.IsInTransaction())
        ProcessThumbnailRequests(forDoc);
}

void WorkSpace::ScheduleRemoveFilter(int result)
{
    // The property marks a filter whose removal is already posted, so the first result wins and
    // later calls do nothing.
    if (!m_filter || m_filter->property("_RemoveFilter_").toBool())
        return;
    m_filter->setProperty("_RemoveFilter_", true);
    QPointer<WorkSpaceFilter> filter(m_filter.get());
    QTimer::singleShot(0, this, [this, filter, result] {
        // By the time the timer fires the filter may be deleted, which nulls the QPointer, or
        // replaced, which the comparison catches. As context object, the workspace cancels the
        // call when it is destroyed first.
        if (filter && m_filter.get() == filter.data()) {
            m_filterResult.store(result);
            // Nothing is removed here: listeners get the result with 0x80000 added, so a commit
            // arrives as 0x90000.
            emit WorkSpaceChanges(result | int(FilterResultAnnounced));
        }
    });
}

// The immediate form of the scheduled announcement; it neither sets nor checks the removal mark.
void WorkSpace::EmitRemoveFilter(int result)
{
    if (!m_filter)
        return;
    m_filterResult.store(result);
    emit WorkSpaceChanges(result | int(FilterResultAnnounced));
}

void WorkSpace::EnableThumbnails(bool on)
{
    // Asking for the present state does nothing, so the destructor can switch thumbnails off
    // without knowing whether they were on.
    if (bool(m_thumbnails) == on)
        return;
    if (on) {
        m_thumbnails = std::make_unique<Detail::ThumbnailThread>();
        m_thumbnails->StartThread(this, SLOT(SignalFromThumbnailThread(int, const void*)), false, QThread::LowPriority);
    } else {
        // The thread is stopped before its object is destroyed.
        m_thumbnails->StopThread();
        m_thumbnails.reset();
    }
}

DataStorage::ChannelSet WorkSpace::GetWorkingChannels() const
{
    return m_sceneGraph->WorkingChannels();
}

// The edit decoration that takes the interface scale belongs to an image
// window; none is linked here.
void WorkSpace::Rescale() {}

} // namespace Pelor::Document
