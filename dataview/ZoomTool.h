#pragma once

// The magnifier: a click zooms one step in (or out while Alt is held) at the
// click point, a press held for half a second zooms continuously until the
// release, a drag of 20 pixels or more draws a rectangle that the view is
// fitted to on release, and with Control held the tool is the hand. The
// rectangle's corners snap to the window's snap targets; the wheel nudges a
// snapped corner off its line. Works in both viewports.

#include "dataview/AbstractTool.h"
#include "dataview/ZoomNavigation.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/FastViewport.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace Pelor::DataView {

class ZoomTool : public QObject, public AbstractTool {
    Q_OBJECT

public:
    // The drag in viewport pixels after which the rectangle shows.
    static constexpr int kBandThreshold = 20;

    explicit ZoomTool(QObject* parent = nullptr);
    ~ZoomTool() override;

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

    bool IsPressed() const { return pressed_; }
    bool IsZoomOut() const { return zoomOut_; }
    bool IsHandRequested() const { return handRequested_; }
    bool IsHandMode() const { return handMode_; }
    bool IsZoomRunning() const { return tickTimer_.isActive(); }
    bool IsHoldArmed() const { return holdTimer_.isActive(); }
    bool IsBandVisible() const { return (band_.State() & GPU::Decoration::Visible) != 0; }
    // The rectangle in viewport pixels (right and bottom one less than the
    // exclusive edge, as drawn).
    DRect BandRect() const { return bandRect_; }
    DPoint BandStart() const { return bandStart_; }
    GPU::Decoration& Band() { return band_; }
    GPU::FastViewport* BandViewport() const { return bandViewport_; }
    const QCursor& ModeCursor() const;

private slots:
    void OnHoldElapsed();
    void OnZoomTick();

private:
    bool ZoomTickAllowed() const { return pressed_ && !handMode_ && !IsBandVisible(); }
    void StopZoom();
    void HideBand();
    // The corner of the rectangle for a cursor point, snapped when the
    // window can snap.
    DPoint SnappedCorner(const IPoint& point, bool truncate);
    void FitBand();

    bool pressed_ = false;
    bool zoomOut_ = false;
    bool handRequested_ = false;
    bool handMode_ = false;
    IPoint lastPoint_;
    IRect visibleRectAtPress_;
    DPoint bandStart_;
    double zoomAtPress_ = 1.0;
    DPoint pivotAtPress_;
    DPoint zoomCentre_;
    GPU::Decoration band_;
    QPointer<GPU::FastViewport> bandViewport_;
    DRect bandRect_;
    QTimer tickTimer_;
    QTimer holdTimer_;
    NavigationCursors cursors_;
};

} // namespace Pelor::DataView
