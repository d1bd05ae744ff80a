#pragma once

// The workspace's guide tool: every change of an image window's guidelines
// becomes an undoable transaction that stores them in the document, editing
// is refused while another transaction is open, and guidelines have a
// context menu (dialog, delete, lock, clear), and while a guideline is
// dragged the points of the active path or shapes layer are extra snap
// points. The workspaces of this system are linked to no image window: the
// tool works on the view it is attached to.

#include "dataview/GuideTool.h"
#include "dataview/GuidelinesUI.h"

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
    // A plain right click on a guideline opens the context menu; any other
    // press goes to the base tool and then offers the active path's points
    // as snap points.
    void OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                      const DataView::PenState* pen) override;
    // The base tool's release; the extra snap points are dropped.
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
    DataView::GuidelinesUI& Form() { return m_form; }

    // The points of the active path (a document path, the vector mask or the
    // text path of the active layer) or of the active shapes layer, mapped
    // through its transform record; none without such a target.
    static std::vector<DPoint> ActivePathPoints(WorkSpace& ws);

public slots:
    void ShowGuidelinesPopupForm(QWidget* parent);
    void HideGuidelinesPopupForm(int result);
    void Retranslate();
    void on_actionDialog_triggered();
    void on_actionDelete_triggered();
    void on_actionLocks_triggered();
    void on_actionClears_triggered();

private:
    void RecordViewGuidelines(const QString& undoName);

    WorkSpace* m_ws;
    DataView::GuidelinesUI m_form;
    std::unique_ptr<QAction> m_actionDialog;
    std::unique_ptr<QAction> m_actionDelete;
    std::unique_ptr<QAction> m_actionClears;
    std::unique_ptr<QAction> m_actionLocks;
};

} // namespace Pelor::Document
