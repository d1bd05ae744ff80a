#pragma once

// The hand: drags the view with the left button; while Control (zoom in) or
// Alt (zoom out) is held, a click zooms one step at the click point and a
// press held for half a second zooms continuously until the release. Works
// in both viewports. Every image window also owns one as its Space-key hand.

#include "dataview/AbstractTool.h"
#include "dataview/ZoomNavigation.h"

#include <QObject>
#include <QTimer>

namespace Pelor::DataView {

class MoveTool : public QObject, public AbstractTool {
    Q_OBJECT

public:
    explicit MoveTool(QObject* parent = nullptr);
    ~MoveTool() override;

    void Attach(ImageWindow* window) override;
    void Detach() override;
    int ViewportMask() override { return 3; }
    void UpdateCursor(int state) override;
    void OnImageZoomed(double imageZoom) override;
    void OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                      const PenState* pen) override;
    void OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                        qint64 timeMs, const PenState* pen) override;
    void OnMouseDblClick(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                         qint64 timeMs, const PenState* pen) override;
    void OnMouseMove(const IPoint& point, int buttons, int modifiers, bool* consumed, qint64 timeMs,
                     const PenState* pen) override;
    void OnWheel(const IPoint& point, int buttons, int modifiers, int delta, int orientation, bool* consumed,
                 qint64 timeMs) override;
    void OnKeyPress(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;
    void OnKeyRelease(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;

    // 0 panning, +1 zoom in (Control held), -1 zoom out (Alt held).
    int ZoomDirection() const { return zoomDirection_; }
    bool IsPressed() const { return pressed_; }
    bool IsZoomRunning() const { return tickTimer_.isActive(); }
    bool IsHoldArmed() const { return holdTimer_.isActive(); }
    // The cursor the tool shows in its current mode.
    const QCursor& ModeCursor() const;

private slots:
    // The press has been held long enough: start the continuous zoom.
    void OnHoldElapsed();
    // One tick of the continuous zoom.
    void OnZoomTick();

private:
    void StopZoom();
    void Pan(const IPoint& point);
    bool ZoomTickAllowed() const { return pressed_ && zoomDirection_ != 0; }

    int zoomDirection_ = 0;
    bool pressed_ = false;
    IPoint lastPoint_;
    IPoint pressPoint_;
    DPoint pivotAtPress_;
    IRect visibleRectAtPress_;
    DPoint zoomPressPoint_;
    double zoomAtPress_ = 1.0;
    DPoint zoomPivotAtPress_;
    DPoint zoomCentre_;
    QTimer tickTimer_;
    QTimer holdTimer_;
    NavigationCursors cursors_;
};

} // namespace Pelor::DataView
