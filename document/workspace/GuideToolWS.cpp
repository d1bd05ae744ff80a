#include "document/workspace/GuideToolWS.h"

#include "dataview/ImageWindow.h"
#include "dataview/RulersAndGuides.h"
#include "document/workspace/UserCommands.h"
#include "document/workspace/WorkSpace.h"

#include <QCoreApplication>

namespace Pelor::Document {

GuideToolWS::GuideToolWS(bool rulerMode, WorkSpace* ws)
    : DataView::GuideTool(rulerMode), m_ws(ws), m_actionDialog(new QAction), m_actionDelete(new QAction),
      m_actionClears(new QAction), m_actionLocks(new QAction)
{
    connect(m_actionDelete.get(), &QAction::triggered, this, &GuideToolWS::on_actionDelete_triggered);
    connect(m_actionClears.get(), &QAction::triggered, this, &GuideToolWS::on_actionClears_triggered);
    connect(m_actionLocks.get(), &QAction::triggered, this, &GuideToolWS::on_actionLocks_triggered);
    m_actionLocks->setCheckable(true);
    Retranslate();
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

void GuideToolWS::Retranslate()
{
    const auto set = [](QAction* action, const char* text, const char* hint) {
        action->setText(QCoreApplication::translate("WorkSpace", text));
        action->setStatusTip(QCoreApplication::translate("WorkSpace", hint));
    };
    set(m_actionDialog.get(), "Guidelines Dialog...", "GuidelinesDlg_HINT");
    set(m_actionDelete.get(), "Guideline Delete", "GuidelineDelete_HINT");
    set(m_actionClears.get(), "Clear Guidelines", "ClearGuidelines_HINT");
    set(m_actionLocks.get(), "Lock Guidelines", "LockGuidelines_HINT");
}

bool GuideToolWS::CanStartDrag()
{
    return m_ws && !m_ws->IsInTransaction();
}

int GuideToolWS::SnapMask()
{
    return DataView::GuideTool::SnapMask() | 0x20 | 0x100;
}

void GuideToolWS::OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                                 qint64 timeMs, const DataView::PenState* pen)
{
    DataView::GuideTool::OnMouseRelease(point, buttons, modifiers, button, consumed, timeMs, pen);
}

void GuideToolWS::RecordGuidelines(const std::vector<DataView::Guideline>& list, const QString& undoName)
{
    if (!m_ws || m_ws->IsInTransaction())
        return;
    m_ws->BeginTransaction(undoName, QString(), 5);
    m_ws->SetGuidelines(list);
    m_ws->ApplyChanges(int(WorkSpace::GuidesChanged));
    m_ws->CommitTransaction();
}

void GuideToolWS::CommitGuidelines(const QString& undoName)
{
    DataView::ImageWindow* window = Window();
    if (!window || !window->RulersAndGuides())
        return;
    RecordGuidelines(window->RulersAndGuides()->Guidelines(), undoName);
}

void GuideToolWS::on_actionDelete_triggered()
{
    DataView::ImageWindow* window = Window();
    if (!m_ws || !window || !window->RulersAndGuides() || !window->RulersAndGuides()->CheckGuidelinesUnlocked(window))
        return;
    std::vector<DataView::Guideline>& list = window->RulersAndGuides()->Guidelines();
    const int index = HoverIndex();
    if (index < 0 || size_t(index) >= list.size())
        return;
    list.erase(list.begin() + index);
    window->RulersAndGuides()->UpdateGuidelines(true);
    CommitGuidelines(QCoreApplication::translate("UndoRedo", "Delete Guideline"));
}

void GuideToolWS::on_actionLocks_triggered()
{
    if (m_ws)
        UserCommands::LockGuidelines(m_ws, m_actionLocks->isChecked());
}

void GuideToolWS::on_actionClears_triggered()
{
    if (!m_ws || m_ws->IsInTransaction())
        return;
    DataView::ImageWindow* window = Window();
    if (window && window->RulersAndGuides() && !window->RulersAndGuides()->CheckGuidelinesUnlocked(window))
        return;
    UserCommands::ClearGuidelines(m_ws);
}

} // namespace Pelor::Document
