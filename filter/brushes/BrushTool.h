#pragma once

// The common base of the retouching brushes (blur, colour, history, smudge).
// As a view tool it follows the mouse with the brush outline, turns presses,
// drags and releases into stroke messages and hands them to its own work
// thread; the work thread stamps them in batches into the brush's buffers and
// the working plane through the hooks each brush overrides, and reports with
// blocking queued tags:
//   -1 stroke begins  (BeginStroke: stamp, snapshot of the target)
//   -2 stroke ends    (EndStroke: last update, undo record)
//   -3 stroke cancelled (CancelStroke: the target restored)
//   -4 batch done     (UpdateStroke: changed tiles copied to the target and
//                      refreshed by the post-processing stage)
// While a tag handler runs on the GUI thread the work thread waits, so the
// planes, regions and stamp are never used by both threads at once; only the
// GUI thread writes the target plane.
//
// Shift-click after a finished stroke draws a straight stroke from its end;
// Shift-drag locks the stroke to the axis it moved farther along.

#include "app/DGeometry.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "dataview/AbstractTool.h"
#include "dataview/gpu/Decoration.h"
#include "document/work/WorkThread.h"
#include "filter/brushes/BrushStamp.h"
#include "filter/brushes/StrokeMask.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class PelorParam;
class PowerParam;
class QPushButton;
class QVBoxLayout;

#include <vector>

namespace Pelor {

class BrushUndoRedo;

namespace GUI {
class ContextUiEvent;
namespace PostFilter {
class BasePostFilter;
}
} // namespace GUI

class BrushTool : public QObject, public DataView::AbstractTool, public Document::WorkJobContext {
    Q_OBJECT
public:
    struct StrokeMessage {
        enum Kind { Press = 1, Move = 2, Release = 3 };
        int kind = 0;
        double x = 0.0, y = 0.0; // image coordinates
        int modifiers = 0;
    };

    explicit BrushTool(QObject* parent = nullptr);
    ~BrushTool() override;

    // ---- AbstractTool ----------------------------------------------------
    void Attach(DataView::ImageWindow* window) override;
    void Detach() override;
    void OnImageZoomed(double imageZoom) override;
    void OnEnter(const IPoint& point) override;
    void OnLeave(const IPoint& point) override;
    void OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                      const DataView::PenState* pen) override;
    void OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                        const DataView::PenState* pen) override;
    void OnMouseMove(const IPoint& point, int buttons, int modifiers, bool* consumed, qint64 timeMs,
                     const DataView::PenState* pen) override;
    void OnWheel(const IPoint& point, int buttons, int modifiers, int delta, int orientation, bool* consumed,
                 qint64 timeMs) override;
    void OnKeyPress(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;
    void OnKeyRelease(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;
    void UpdateCursor(int state) override;
    int ViewportMask() override { return 1; }

    // ---- WorkJobContext --------------------------------------------------
    // Queues a copy of the StrokeMessage (GUI thread, under the job lock).
    void RunSync(const void* message) override;
    bool HasWork() override;
    void DoWork() override;

    // Builds or returns the context panel; the base has none.
    virtual QWidget* CreateContextUI() { return contextPanel_; }

    // ---- Set by the owner ------------------------------------------------
    DataStorage::PixelPlane* targetPlane = nullptr;
    GUI::PostFilter::BasePostFilter* postFilter = nullptr;
    BrushUndoRedo* undoRecorder = nullptr;
    int minimumSize = 1;
    int maximumSize = 500;

    bool isEllipse() const { return ellipse_; }
    int brushSize() const { return brushSize_; }
    int innerSize() const { return innerSize_; }
    float aspectY() const { return aspectY_; }
    int rotation() const { return rotate_; }
    bool strokeActive() const { return strokeActive_; }
    const BrushStamp& stamp() const { return stamp_; }
    const DataStorage::PixelPlane& snapshotPlane() const { return snapshot_; }
    const DataStorage::PixelPlane& workingPlane() const { return working_; }
    const GPU::Decoration& outlineDecoration() const { return outline_; }
    const GPU::Decoration& crossDecoration() const { return cross_; }
    QWidget* contextPanel() const { return contextPanel_; }

public slots:
    void setIsEllipse(bool set);
    void setBrushSize(int n);
    void setInnerSize(int n);
    void SetAspectY(float aspectY);
    void SetRotate(int rotate);
    void ExecContextUI();
    virtual void Retranslate() {}
    void SignalFromWorkThread(int tag, const void* nodeInfo);
    // The panel's answer: cancelling restores what the panel opened with.
    virtual void AcceptContextUI(bool ok);
    virtual void setDefaults();

protected:
    // Tag handlers (GUI thread, the work thread waiting). A brush that
    // overrides one calls the base's.
    virtual void BeginStroke();
    virtual void EndStroke();
    virtual void CancelStroke();
    virtual void UpdateStroke();
    // Work-thread hooks: press and release, moves, and the flush after a
    // release (final) and after each batch of an active stroke.
    virtual void StrokePoint(const StrokeMessage&) {}
    virtual void StrokeSegment(const StrokeMessage& /*from*/, const StrokeMessage& /*to*/) {}
    virtual void FlushStroke(bool /*final*/) {}

    // Panel parts shared by the brushes. NewPanel makes the popup (parented
    // to the image window) with its layout and the size and hardness rows;
    // FinishPanel adds the default button and installs the event filter
    // (made once), its answer going to AcceptContextUI.
    QVBoxLayout* NewPanel(const char* objectName);
    PelorParam* AddStrengthRow(QVBoxLayout* layout, int value);
    void FinishPanel(QVBoxLayout* layout);
    // Captions and status tips of the size and hardness rows and the button.
    void RetranslateCommonRows(const char* sizeCaption, const char* sizeCaptionContext, const char* sizeTip,
                               const char* sizeTipContext, const char* hardnessContext);
    // Saves size and hardness for a cancel.
    virtual void SavePanelState();
    virtual void RestorePanelState();
    // Removes the filter and deletes it and the panel later.
    void ReleasePanel();
    // Keep the panel after an answer and only hide it (the colour brush).
    bool keepPanel_ = false;

    QPointer<PowerParam> sizeParam_;
    QPointer<PelorParam> hardnessParam_;
    QPointer<QPushButton> defaultButton_;
    QPointer<GUI::ContextUiEvent> panelFilter_;
    int savedSize_ = 100;
    int savedInner_ = 50;

    void MoveBrushOutline(const QPoint& viewPos);
    void UpdateBrushOutline();
    // What the stroke mask reads of this brush.
    StrokeBrush strokeBrush();

    QPointer<QWidget> contextPanel_;
    DataStorage::PixelPlane snapshot_;
    DataStorage::PixelPlane working_;
    DataStorage::Region changed_;
    DataStorage::Region strokeRegion_;
    BrushStamp stamp_;

private:
    void BuildBrushOutline();
    bool PicturePresent() const;
    void Queue(int kind, const DPoint& p, int modifiers);
    void ApplyAxisLock(DPoint& p) const;

    DPoint lastPoint_;
    DPoint anchor_;
    bool hasLastPoint_ = false;
    bool buttonDown_ = false;
    int axisLock_ = 0;
    GPU::Decoration cross_;
    GPU::Decoration outline_;
    bool ellipse_ = true;
    int brushSize_ = 100;
    int innerSize_ = 50;
    float aspectY_ = 1.0f;
    int rotate_ = 0;
    bool stampBuilt_ = false;

    std::vector<StrokeMessage> queued_;
    std::vector<StrokeMessage> work_;
    StrokeMessage previous_;
    bool strokeActive_ = false;
};

} // namespace Pelor
