/*
 * Makes workspace filters by class name and answers what the user may do with smart objects and
 * guidelines. Makers sit in one registry behind a mutex; CreateFilter looks a maker up, starts the
 * new filter on the workspace and only then gives it its parameters. For a single active smart
 * object, the layer is marked as a raster layer just while the filter starts. SO_Flags combines
 * the state of the active layers with counts taken by a visitor over the whole layer tree.
 */
#include "document/workspace/UserCommands.h"

#include "app/SettingsGroup.h"
#include "app/VisibleText.h"
#include "dataview/RulersAndGuides.h"
#include "document/core/Log.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/WorkSpace.h"
#include "document/workspace/WorkSpaceFilter.h"
#include "gui/PelorMessageBox.h"

#include <QCoreApplication>
#include <QDebug>

#include <map>
#include <mutex>

namespace Pelor::Document {

namespace UserCommandsDetail {
namespace {

// The lock and the map are built on first use, so a filter may register during static
// initialization, before this unit's own globals would be ready.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<QString, WorkSpaceFilterMaker>& registry()
{
    static std::map<QString, WorkSpaceFilterMaker> makers;
    return makers;
}

// A caller that passes an error string gets the text there and no message box, so automated
// callers can avoid a modal dialog by passing one.
void refuse(const QString& text, const WorkSpaceFilter& filter, QString* error)
{
    if (error) {
        *error = text;
        return;
    }
    ::PelorMessageBox::critical(nullptr, filter.DisplayName(), text);
}

// Counts of the smart objects of a tree, as SO_Flags reads them.
class CountSmartObjects : public LayerVisitor {
public:
    CountSmartObjects(DocumentData& document, const std::vector<uint32_t>& active)
        : LayerVisitor(true, true), m_document(document), m_active(active)
    {
    }
    void VisitSmartObjectLayer(SmartObjectLayer& layer) override
    {
        // Layers with this lock bit are left out of every count, so they cannot set any of the
        // count-based bits in SO_Flags.
        if (m_document.GetTotalLocks(layer.Id()) & 0x10)
            return;
        // The visitor holds a reference to the id list, which must outlive the visit.
        const bool isActive = std::find(m_active.begin(), m_active.end(), layer.Id()) != m_active.end();
        if (!layer.embedded.isEmpty()) {
            ++embedded;
            activeEmbedded += isActive;
        } else {
            ++linked;
            activeLinked += isActive;
        }
        if (!layer.linkPath.isEmpty()) {
            const int status = layer.LinkStatus();
            missing += status == 1;
            changed += status == 2;
        }
    }
    int embedded = 0, activeEmbedded = 0, linked = 0, activeLinked = 0, missing = 0, changed = 0;

private:
    DocumentData& m_document;
    const std::vector<uint32_t>& m_active;
};

} // namespace
} // namespace UserCommandsDetail

using namespace UserCommandsDetail;

void RegisterWorkSpaceFilter(const QString& className, WorkSpaceFilterMaker maker)
{
    std::lock_guard lock(registryLock());
    // Registering a name again replaces its earlier maker.
    registry()[className] = std::move(maker);
}

void UnregisterWorkSpaceFilter(const QString& className)
{
    std::lock_guard lock(registryLock());
    registry().erase(className);
}

WorkSpaceFilter* MakeWorkSpaceFilter(const QString& className)
{
    WorkSpaceFilterMaker maker;
    {
        std::lock_guard lock(registryLock());
        auto it = registry().find(className);
        if (it == registry().end())
            return nullptr;
        // The maker is copied and called after the lock is released. The mutex is not recursive,
        // so a maker that used the registry itself would otherwise deadlock, and the copy stays
        // usable if the name is unregistered meanwhile.
        maker = it->second;
    }
    return maker ? maker() : nullptr;
}

Layer::ptr_t& FindSmartObjectLayer(DocumentData& document, uint32_t id)
{
    // A miss returns a reference to this shared empty slot. Callers must test it before use and
    // must not assign to it, or later misses would return what they stored.
    static Layer::ptr_t null;
    Layer::ptr_t& slot = document.FindLayer(id);
    return qobject_cast<SmartObjectLayer*>(slot.get()) ? slot : null;
}

Layer::ptr_t& FindSmartObjectLayer(WorkSpace* ws, uint32_t id)
{
    static Layer::ptr_t null;
    if (!ws || !ws->GetDocument())
        return null;
    return FindSmartObjectLayer(*const_cast<DocumentData::ptr_t&>(ws->GetDocument()), id);
}

namespace UserCommands {

SharedPtr<WorkSpaceFilter> CreateFilter(WorkSpace* ws, const QString& className, const SettingsGroupRO* params,
                                        bool automation, QString* error)
{
    if (className.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("Document", "Empty filter class Name");
        return {};
    }
    // Tool classes are turned down without any error text, so a null result does not imply that
    // the error string was filled.
    if (className.contains(QLatin1String("::Tool::")))
        return {};
    // Only classes registered as workspace filters are made, whatever type
    // name a document carries.
    SharedPtr<WorkSpaceFilter> filter(MakeWorkSpaceFilter(className));
    if (!filter) {
        qCDebug(logCategory(), "CreateFilter, Error create effect: '%s'\n", qUtf8Printable(visibleText(className)));
        if (error)
            *error = QCoreApplication::translate("Document", "Error create filter: '%1'").arg(visibleText(className));
        return {};
    }
    filter->automation = automation;
    SmartObjectLayer* marked = nullptr;
    if (ws && ws->GetDocument() && ws->Active().layers.ids.size() == 1) {
        const uint32_t id = ws->Active().layers.ids.front();
        auto* so = qobject_cast<SmartObjectLayer*>(ws->GetDocument()->FindLayer(id).get());
        // The cast also accepts classes derived from SmartObjectLayer, hence the separate check of
        // the kind. A filter class opts out of the marking by declaring the NoSmartFilter class
        // info; -1 means it has none.
        if (so && so->Kind() == Layer::SmartObjectKind && filter->metaObject()->indexOfClassInfo("NoSmartFilter") < 0) {
            if (!filter->WorksOnSmartObjects()) {
                refuse(QCoreApplication::translate("Document", "This filter does not work on the smart object."),
                       *filter, error);
                return {};
            }
            // The mark and the property have to be in place before Start runs, as they are taken
            // away again right after it.
            so->SetAsRaster(true);
            filter->setProperty("SO2RasterId", uint(id));
            marked = so;
        }
    }
    const QString started = filter->Start(ws);
    // Undone before the result of Start is looked at, so a refused start does not leave the layer
    // marked as raster. Setting an invalid QVariant removes the dynamic property.
    if (marked) {
        marked->SetAsRaster(false);
        filter->setProperty("SO2RasterId", QVariant());
    }
    // An empty string from Start means success; any other text is the reason for refusal, and the
    // filter is released on return.
    if (!started.isEmpty()) {
        refuse(started, *filter, error);
        return {};
    }
    if (params) {
        const SettingsGroupRO group(*params, filter->ParamKey());
        filter->ReadParams(group, filter->WorksOnSmartObjects() && filter->automation);
    }
    return filter;
}

unsigned SO_Flags(WorkSpace* ws, const ActiveLayers& layers)
{
    if (!ws || !ws->GetDocument())
        return 0;
    DocumentData& document = *const_cast<DocumentData::ptr_t&>(ws->GetDocument());
    // Normalizing works on a copy, so the caller's selection stays as it was.
    ActiveLayers normal = layers;
    document.NormalizeActiveLayers(normal, 0, true);
    if (normal.ids.empty())
        return 0;
    SmartObjectLayer* so = nullptr;
    // The bits 0x04, 0x18 and 0x20 need exactly one active layer; with two or more, so stays null
    // and only the count-based bits and 0x02 can be set.
    if (normal.ids.size() == 1)
        so = qobject_cast<SmartObjectLayer*>(document.FindLayer(normal.ids.front()).get());
    if (so && so->Kind() != Layer::SmartObjectKind)
        so = nullptr;
    auto fullyLocked = [&](uint32_t id) { return (document.GetTotalLocks(id) & 0x10) != 0; };
    unsigned flags = 0;
    if (normal.target == 0 && normal.subTarget == 0 &&
        std::none_of(normal.ids.begin(), normal.ids.end(), fullyLocked))
        flags |= 0x02;
    if (so) {
        if (!so->embedded.isEmpty() && normal.target == 0 && (so->Flags() & Layer::Visible))
            flags |= 0x04;
        if (!fullyLocked(so->Id()))
            flags |= 0x18;
        if (!so->embedded.isEmpty())
            flags |= 0x20;
    }
    CountSmartObjects counts(document, normal.ids);
    document.Root()->Accept(counts);
    // These masks share bit 0x200, which either an embedded or a linked active object can set. One
    // active, visible, unlocked embedded object without a link path, with both targets 0 and no
    // linked objects in the tree, gives 0x02, 0x04, 0x18, 0x20 and 0x240, together 0x27E.
    if (counts.activeEmbedded > 0)
        flags |= 0x240;
    if (counts.linked > 0)
        flags |= 0x100;
    if (counts.activeLinked > 0 && counts.activeLinked != counts.missing)
        flags |= 0x280;
    if (counts.changed > 0)
        flags |= 0x400;
    return flags;
}

void LockGuidelines(WorkSpace* ws, DataView::RulersAndGuides* guides, bool locked)
{
    if (ws && guides)
        guides->SetGuidelinesLocked(locked);
}

void ClearGuidelines(WorkSpace* ws)
{
    // Without guides it returns before BeginTransaction, so no transaction is opened for nothing.
    if (!ws || !ws->HasGuides())
        return;
    ws->BeginTransaction(QCoreApplication::translate("UndoRedo", "Clear Guidelines"), QString(), 5);
    ws->SetGuidelines({});
    ws->ApplyChanges(0x2000000);
    ws->CommitTransaction();
}

} // namespace UserCommands
} // namespace Pelor::Document
