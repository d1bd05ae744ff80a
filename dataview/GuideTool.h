#pragma once

// The view tool that creates and edits the guidelines of an image window.
// In ruler mode it is the window's internal assistant for one drag out of a
// ruler and adds the new guideline on release; in editing mode it sits over
// the image, finds the guideline under the pointer, shows its pivot, end and
// rotation handles with a cursor for each part, and moves, copies, slides,
// rotates or deletes guidelines by dragging. Every change of the list ends in
// CommitGuidelines, which the document workspace implements (one undoable
// step named "New Guidelines", "Refresh Guidelines" or "Delete Guideline").

#include "dataview/AbstractTool.h"
#include "dataview/GuideToolGeometry.h"
#include "dataview/Guideline.h"
#include "dataview/gpu/Decoration.h"

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QLabel;
class QTimerEvent;

namespace Pelor::DataView {

class GuideTool : public QObject, public AbstractTool {
    Q_OBJECT

public:
    // The tool's cursors (with their copy variants where they have one).
    enum Cursor : int {
        kCursorMovePivot,
        kCursorSplitHor,
        kCursorSplitHorCopy,
        kCursorSplitVer,
        kCursorSplitVerCopy,
        kCursorMove,
        kCursorCopy,
        kCursorSizeHor,
        kCursorSizeHorCopy,
        kCursorSizeVer,
        kCursorSizeVerCopy,
        kCursorRotate,
        kCursorCopyRotate,
        kCursorCount
    };
    // The snap targets while idle, and while dragging a vertical or a
    // horizontal guideline.
    static constexpr int kSnapMask = 0xd7;
    static constexpr int kSnapMaskVertical = 0x4d7;
    static constexpr int kSnapMaskHorizontal = 0x2d7;

    explicit GuideTool(bool rulerMode, QObject* parent = nullptr);
    ~GuideTool() override;

    void Attach(ImageWindow* window) override;
    void Detach() override;
    int ViewportMask() override { return 1; }
    // Whether a ruler may start a drag now.
    virtual bool CanStartDrag() { return true; }
    void UpdateCursor(int state) override;
    void OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                      const PenState* pen) override;
    void OnMouseDblClick(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                         qint64 timeMs, const PenState* pen) override;
    void OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                        qint64 timeMs, const PenState* pen) override;
    void OnMouseMove(const IPoint& point, int buttons, int modifiers, bool* consumed, qint64 timeMs,
                     const PenState* pen) override;
    void OnWheel(const IPoint& point, int buttons, int modifiers, int delta, int orientation, bool* consumed,
                 qint64 timeMs) override;
    void OnKeyPress(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;
    void OnKeyRelease(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;
    int SnapMask() override;
    // Stores the window's guideline list in the document as one undo step.
    virtual void CommitGuidelines(const QString& undoName) = 0;

    // Rebuilds the markers for an interface scale (nothing when unchanged).
    void SetMarkerScale(double scale);
    // The tool that keeps the pointer while no guideline is under it.
    void SetBeneathTool(AbstractTool* tool) { beneathTool_ = tool; }

    // The text of the info panel during a drag: the angle for a rotation,
    // x and y for an angled guideline, else the moved coordinate (and the
    // angle after an end drag). c is the pointer in image pixels; the values
    // are in unit (one decimal for pixels), each axis with its own
    // resolution and image extent.
    static QString FeedbackText(int dragMode, const Guideline& drag, const DPoint& c, int unit,
                                const DPoint& resolution, const ISize& imageSize);

    // State, for the window and for tests.
    bool IsRulerMode() const { return rulerMode_; }
    bool IsDragging() const { return dragging_; }
    int HoverIndex() const { return hoverIndex_; }
    int HoverPart() const { return hoverPart_; }
    int DragMode() const { return dragMode_; }
    bool IsCopyHover() const { return copyHover_; }
    bool IsCopyDrag() const { return copyDrag_; }
    const Guideline& StartCopy() const { return startCopy_; }
    const Guideline& DragCopy() const { return dragCopy_; }
    QPoint PressPoint() const { return pressPoint_; }
    DPoint Handle1() const { return handle1_; }
    DPoint Handle2() const { return handle2_; }
    int LastCursor() const { return lastCursor_; }
    const QCursor& CursorAt(int index) const { return cursors_[index]; }
    double MarkerScale() const { return markerScale_; }
    GPU::Decoration& PivotMarker() { return pivotMarker_; }
    GPU::Decoration& SquareHandle(int i) { return i == 0 ? squareHandle1_ : squareHandle2_; }
    GPU::Decoration& CircleHandle(int i) { return i == 0 ? circleHandle1_ : circleHandle2_; }
    GPU::Decoration& GuideLine() { return guideLine_; }
    GPU::FastViewport* AttachedViewport() const;

public slots:
    void Rescale();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildMarkers();
    void ConnectMarkers(bool connect);
    void UpdateHover(const QPoint& point, int modifiers);
    void PlaceRotationHandles(const Guideline& g);
    void UpdateMarkers();
    void UpdateToolCursor();
    void DragTo(const QPoint& point, int modifiers);
    void ShowFeedback(const DPoint& c, const QPoint& point);
    void EndDrag();
    void CancelDrag(int modifiers);
    void HideInfoPanel();
    void RestoreDraggedAngle();
    void NotifyBeneath(int state);
    QPoint PointerInViewport() const;
    double ImageLength(double viewportPixels) const;
    DRect ViewRectInImage() const;
    std::vector<Guideline>* List() const;

    bool rulerMode_;
    AbstractTool* beneathTool_ = nullptr;
    int notifyDepth_ = 0;
    // Guarded: a window destroyed with the tool still attached takes its
    // viewport along.
    QPointer<GPU::FastViewport> viewport_;
    bool dragging_ = false;
    int hoverIndex_ = -1;
    QPoint pressPoint_;
    // Where the pointer went down: the reference direction of a rotation.
    QPoint pressPointer_;
    Guideline startCopy_;
    Guideline dragCopy_;
    DPoint handle1_;
    DPoint handle2_;
    int hoverPart_;
    int dragMode_ = 0;
    bool copyHover_ = false;
    bool copyDrag_ = false;
    double markerScale_ = 1.0;
    GPU::Decoration pivotMarker_;
    GPU::Decoration squareHandle1_;
    GPU::Decoration squareHandle2_;
    GPU::Decoration circleHandle1_;
    GPU::Decoration circleHandle2_;
    GPU::Decoration guideLine_;
    int lastCursor_ = -1;
    QCursor cursors_[kCursorCount];
};

} // namespace Pelor::DataView
