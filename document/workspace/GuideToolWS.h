#pragma once

// The workspace's guide tool: every change of an image window's guidelines
// becomes an undoable transaction that stores them in the document, editing
// is refused while another transaction is open, and guidelines have a
// context menu (dialog, delete, lock, clear). The workspaces of this system
// have no image window, so only the document side runs here.

#include "dataview/GuideTool.h"

#include <QAction>

#include <memory>

namespace Pelor::Document {

class WorkSpace;

class GuideToolWS : public DataView::GuideTool {
    Q_OBJECT
public:
    GuideToolWS(bool rulerMode, WorkSpace* ws);
    ~GuideToolWS() override;

    // True with a workspace that has no open transaction.
    bool CanStartDrag() override;
    int SnapMask() override;
    void OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                        const DataView::PenState* pen) override;
    // Records the window's guideline list under the undo name.
    void CommitGuidelines(const QString& undoName) override;

    // Records a list as the document's guidelines under the undo name.
    void RecordGuidelines(const std::vector<DataView::Guideline>& list, const QString& undoName);

    QAction* ActionDialog() const { return m_actionDialog.get(); }
    QAction* ActionDelete() const { return m_actionDelete.get(); }
    QAction* ActionClears() const { return m_actionClears.get(); }
    QAction* ActionLocks() const { return m_actionLocks.get(); }

public slots:
    void Retranslate();
    void on_actionDelete_triggered();
    void on_actionLocks_triggered();
    void on_actionClears_triggered();

private:
    WorkSpace* m_ws;
    std::unique_ptr<QAction> m_actionDialog;
    std::unique_ptr<QAction> m_actionDelete;
    std::unique_ptr<QAction> m_actionClears;
    std::unique_ptr<QAction> m_actionLocks;
};

} // namespace Pelor::Document
