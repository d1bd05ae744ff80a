/*
 * Keeps a view's guidelines and the document's in step, and lends path points to snapping.
 * Deleting, finishing a drag or accepting the form starts from the view's list, which
 * RecordViewGuidelines reads and RecordGuidelines stores in one transaction. Clearing works the
 * other way round: the document goes first and the view follows. Locking is passed on to
 * UserCommands. A press may hand the guides extra snap points, which the next release takes away
 * again.
 */
#include "document/workspace/GuideToolWS.h"

#include "dataview/ImageWindow.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/Snapping.h"
#include "dataview/gpu/GPUWidget.h"
#include "document/core/DocPath.h"
#include "document/layers/ShapesLayer.h"
#include "document/workspace/UserCommands.h"
#include "document/workspace/WorkSpace.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>

#include <cmath>

namespace Pelor::Document {

GuideToolWS::GuideToolWS(bool rulerMode, WorkSpace* ws)
    : DataView::GuideTool(rulerMode), m_ws(ws), m_actionDialog(new QAction), m_actionDelete(new QAction),
      m_actionClears(new QAction), m_actionLocks(new QAction)
{
    // The unique_ptr members own the actions, which outlive each context menu, so these
    // connections are made once and hold for every menu that shows them.
    connect(m_actionDialog.get(), &QAction::triggered, this, &GuideToolWS::on_actionDialog_triggered);
    connect(m_actionDelete.get(), &QAction::triggered, this, &GuideToolWS::on_actionDelete_triggered);
    connect(m_actionClears.get(), &QAction::triggered, this, &GuideToolWS::on_actionClears_triggered);
    connect(m_actionLocks.get(), &QAction::triggered, this, &GuideToolWS::on_actionLocks_triggered);
    // A checkable action flips its check state before it emits triggered, which
    // on_actionLocks_triggered relies on.
    m_actionLocks->setCheckable(true);
    Retranslate();
    // The signal is looked up by name because a plain application object doesn't have it. Without
    // it the texts stay as they were just set until Retranslate is called again.
    if (QCoreApplication* app = QCoreApplication::instance())
        if (app->metaObject()->indexOfSignal("languageChanged(QString)") >= 0)
            connect(app, SIGNAL(languageChanged(QString)), this, SLOT(Retranslate()));
}

GuideToolWS::~GuideToolWS()
{
    m_actionLocks.reset();
    m_actionClears.reset();
    m_actionDelete.reset();
    m_actionDialog.reset();
}

namespace {

// Appends the points of the paths moved by the record's translation, or
// mapped through its matrix (with the perspective division where it has
// one) when it is more than a translation.
void appendMapped(const DataStorage::VPaths* paths, const LayerXForm& xform, std::vector<DPoint>& out)
{
    if (!paths)
        return;
    const DAffineTransform& m = xform.matrix;
    const double eps = LayerXForm::kEps;
    // The third column and m33 are part of the test, so a matrix with perspective never counts as
    // a translation.
    const bool translation = std::fabs(m.m11 - 1) <= eps && std::fabs(m.m12) <= eps && std::fabs(m.m13) <= eps &&
                             std::fabs(m.m21) <= eps && std::fabs(m.m22 - 1) <= eps && std::fabs(m.m23) <= eps &&
                             std::fabs(m.m33 - 1) <= eps;
    for (const DataStorage::VPath::shared_ptr_t& path : *paths) {
        if (!path)
            continue;
        for (const DataStorage::VPath::Point& p : path->points()) {
            // With m31 = 5 and m32 = -3 the point (10, 20) becomes (15, 17). Any other matrix goes
            // through MapPoint.
            const DPoint q =
                translation ? DPoint(p.x + m.m31, p.y + m.m32) : DAffineTransform::MapPoint(m, p.pos());
            // A perspective division by zero gives an infinite or undefined coordinate; such a
            // point is dropped, since nothing can snap to it.
            if (std::isfinite(q.x) && std::isfinite(q.y))
                out.push_back(q);
        }
    }
}

} // namespace

// Without a document the result is empty. A path target decides the result even when it holds no
// data: the shapes layer is looked at only when there is no path target.
std::vector<DPoint> GuideToolWS::ActivePathPoints(WorkSpace& ws)
{
    std::vector<DPoint> points;
    if (!ws.m_document)
        return points;
    const PathTarget target = ws.m_document->GetPathTarget(ws.m_active.activePathId, ws.m_active.layers);
    if (target.path) {
        if (const DocPath::sDataHolder::ptr_t& data = target.path->Data())
            appendMapped(data->paths.get(), target.path->GetXForm(), points);
    } else if (auto* shapes = qobject_cast<ShapesLayer*>(target.layer)) {
        if (const ShapesLayer::sDataHolder::ptr_t& data = shapes->Data())
            appendMapped(data->paths.get(), shapes->GetXForm(), points);
    }
    return points;
}

void GuideToolWS::Retranslate()
{
    // The texts are looked up in the WorkSpace context. Where no translation is found, translate
    // returns the key itself, so a hint such as GuidelineDelete_HINT would then show as written.
    const auto set = [](QAction* action, const char* text, const char* hint) {
        action->setText(QCoreApplication::translate("WorkSpace", text));
        action->setStatusTip(QCoreApplication::translate("WorkSpace", hint));
    };
    set(m_actionDialog.get(), "Guidelines Dialog...", "GuidelinesDlg_HINT");
    set(m_actionDelete.get(), "Guideline Delete", "GuidelineDelete_HINT");
    set(m_actionClears.get(), "Clear Guidelines", "ClearGuidelines_HINT");
    set(m_actionLocks.get(), "Lock Guidelines", "LockGuidelines_HINT");
}

// RecordGuidelines stores nothing while a transaction is open, so a drag begun then could move a
// guideline in the view alone.
bool GuideToolWS::CanStartDrag()
{
    return m_ws && !m_ws->IsInTransaction();
}

int GuideToolWS::SnapMask()
{
    return DataView::GuideTool::SnapMask() | 0x20 | 0x100;
}

void GuideToolWS::OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                               qint64 timeMs, const DataView::PenState* pen)
{
    DataView::RulersAndGuides* guides = Guides();
    if (!m_ws || !IsAttached() || !AttachedViewport() || m_ws->IsInTransaction())
        return;
    const int modifierKeys = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // The right button must be the only one held. With Shift, Ctrl or Alt down, or with no
    // guideline under the pointer (a negative index), the press goes on to the base tool.
    if (button == Qt::RightButton && buttons == Qt::RightButton && (modifiers & modifierKeys) == 0 &&
        HoverIndex() >= 0) {
        *consumed = true;
        // setChecked emits toggled but not triggered, so matching the check mark to the guides
        // doesn't run the lock command.
        m_actionLocks->setChecked(guides && guides->GuidelinesLocked());
        QWidget* parent = Window() ? static_cast<QWidget*>(Window()) : static_cast<QWidget*>(ViewWidget());
        QMenu menu(parent);
        // The menu doesn't take ownership of actions added this way, so they survive when it goes
        // out of scope.
        menu.addAction(m_actionDialog.get());
        menu.addAction(m_actionDelete.get());
        menu.addAction(m_actionClears.get());
        menu.addAction(m_actionLocks.get());
        // exec runs its own event loop, so the chosen action's slot runs before it returns. The
        // base tool doesn't see this press.
        menu.exec(QCursor::pos());
        return;
    }
    DataView::GuideTool::OnMousePress(point, buttons, modifiers, button, consumed, timeMs, pen);
    if (!guides || !guides->SnappingOn() || (guides->SnapTargets() & DataView::kSnapPointsB) == 0)
        return;
    // The points are collected once per press, in document state at that moment; a path changed
    // later in the drag isn't followed.
    const std::vector<DPoint> points = ActivePathPoints(*m_ws);
    if (!points.empty())
        guides->SetSnapPoints(points);
}

// The base tool finishes first, while the extra points are still set, so its last step can use the
// same points as the drag.
void GuideToolWS::OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                                 qint64 timeMs, const DataView::PenState* pen)
{
    DataView::GuideTool::OnMouseRelease(point, buttons, modifiers, button, consumed, timeMs, pen);
    if (DataView::RulersAndGuides* guides = Guides(); guides && !guides->SnapPoints().empty())
        guides->SetSnapPoints({});
}

void GuideToolWS::RecordGuidelines(const std::vector<DataView::Guideline>& list, const QString& undoName)
{
    if (!m_ws || m_ws->IsInTransaction())
        return;
    // The list is set and the change announced inside the transaction, so that the commit covers
    // both as one undo step.
    m_ws->BeginTransaction(undoName, QString(), 5);
    m_ws->SetGuidelines(list);
    m_ws->ApplyChanges(int(WorkSpace::GuidesChanged));
    m_ws->CommitTransaction();
}

void GuideToolWS::RecordViewGuidelines(const QString& undoName)
{
    if (DataView::RulersAndGuides* guides = Guides())
        RecordGuidelines(guides->Guidelines(), undoName);
}

void GuideToolWS::CommitGuidelines(const QString& undoName)
{
    RecordViewGuidelines(undoName);
}

void GuideToolWS::on_actionDelete_triggered()
{
    DataView::RulersAndGuides* guides = Guides();
    // Inside an open transaction the view would lose a guideline that the
    // document keeps.
    if (!m_ws || m_ws->IsInTransaction() || !guides || !guides->CheckGuidelinesUnlocked(nullptr))
        return;
    // This is a reference to the view's own list. The erase changes the view first, and
    // RecordViewGuidelines then stores what is left.
    std::vector<DataView::Guideline>& list = guides->Guidelines();
    const int index = HoverIndex();
    // With three guidelines the indexes 0 to 2 pass; -1 (nothing under the pointer) or 3 leaves
    // the list alone.
    if (index < 0 || size_t(index) >= list.size())
        return;
    list.erase(list.begin() + index);
    guides->UpdateGuidelines(true);
    RecordViewGuidelines(QCoreApplication::translate("UndoRedo", "Delete Guideline"));
}

void GuideToolWS::on_actionLocks_triggered()
{
    // isChecked already gives the new state here, so it is the state to set and not the one to
    // invert.
    if (m_ws && Guides())
        UserCommands::LockGuidelines(m_ws, Guides(), m_actionLocks->isChecked());
}

void GuideToolWS::on_actionClears_triggered()
{
    if (!m_ws || m_ws->IsInTransaction())
        return;
    DataView::RulersAndGuides* guides = Guides();
    // Without attached guides there is no lock to ask, and the document's guidelines are cleared
    // all the same.
    if (guides && !guides->CheckGuidelinesUnlocked(nullptr))
        return;
    UserCommands::ClearGuidelines(m_ws);
    // The view shows what the document now holds.
    if (guides && !m_ws->HasGuides() && !guides->Guidelines().empty()) {
        // This is reached only when the document has no guides left, so if the command kept them
        // the view keeps its list too.
        guides->SetGuidelines({});
        guides->UpdateGuidelines(true);
    }
}

void GuideToolWS::on_actionDialog_triggered()
{
    if (DataView::RulersAndGuides* guides = Guides())
        m_form.ShowAt(nullptr, QCursor::pos(), this, SLOT(HideGuidelinesPopupForm(int)), guides);
}

void GuideToolWS::ShowGuidelinesPopupForm(QWidget* parent)
{
    // The slot is named by a string, so renaming it or changing its parameter breaks the
    // connection at run time without a compile error.
    if (DataView::RulersAndGuides* guides = Guides())
        m_form.ShowBelow(parent, this, SLOT(HideGuidelinesPopupForm(int)), guides);
}

void GuideToolWS::HideGuidelinesPopupForm(int result)
{
    // Only result 1 together with a change name makes an undo step; anything else records nothing.
    if (result == 1 && !m_form.changeName.isEmpty())
        RecordViewGuidelines(m_form.changeName);
}

} // namespace Pelor::Document
