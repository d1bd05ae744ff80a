#pragma once

// The curve editor: a frame that shows any number of tone curves over a grid
// and an optional background image, and lets the mouse edit the current one.
//
// Coordinates. The drawing area is the widget less its frame, W x H pixels
// (256 x 256 until the first resize). Column x runs 0 (left) .. W - 1, value
// y runs 0 (bottom row) .. H - 1 (top row). A normalised point is
// (x / (W - 1), y / (H - 1)), both within 0..1.
//
// Every curve is held twice: as control points (normalised, sorted by x) and
// as one integer sample per column (0..H - 1). The samples are what is drawn
// and handed out; the points are what spline editing changes.
//   - Spline mode (0): the samples are the natural cubic spline through the
//     points (CurvePointsToSamples). Left press near the curve grabs or adds
//     a point, dragging moves it (dragging an inner point off the drawing
//     area removes it), right press removes an inner point.
//   - Pen mode (1): the user draws the samples free-hand, column by column;
//     a stroke is reported once drawing pauses 200..400 ms, or at release.
// A curve "follows its points" while its samples come from its points; it is
// hand-drawn once drawn, set by SetSamples or smoothed. Switching a
// hand-drawn curve to spline mode fits points to it (CurveSamplesToPoints).
//
// ChangedByMouse(index) reports every change of a curve, from the mouse and
// from SetCurveMode, SetPoints, SetSamples, SmoothCurve, SetPointAt,
// SetFirstPointX and SetLastPointX; AddCurve, SetCurrentCurve,
// SetCurveVisible, SetBackground and SetPointShape report nothing.
//
// Used on the GUI thread only.

#include "document/adjustments/CurveTables.h"

#include <QCursor>
#include <QFrame>
#include <QPen>
#include <QPixmap>
#include <QPoint>

#include <memory>
#include <vector>

namespace Pelor::GUI {

using CurvePoint = Document::CurveSpline::Point;

// The samples of the curve through `points` at `columns` columns of `height`
// values: flat ends at the first and last point's (truncated) value, a
// straight line between exactly two points, otherwise the natural spline
// rounded to the nearest value and clamped to 0..height - 1. The points go
// through SanitizedCurvePoints first (non-finite dropped, clamped to 0..1,
// a point at or left of an earlier x dropped); without any point the curve
// is the diagonal. Within the spline the samples equal the 8-bit curve table
// of the same points at 256 x 256.
void CurvePointsToSamples(const std::vector<CurvePoint>& points, std::vector<int>& samples, int columns, int height);

// Fits 2 to 9 control points to hand-drawn samples of `height` values, so
// that their spline stays within height / 25 of the samples between the
// first and the last change. A flat curve gives its two ends, a near-straight
// one the two points where it starts and stops changing. Returns false (and
// leaves `points` as it was) when no fit is close enough.
bool CurveSamplesToPoints(std::vector<CurvePoint>& points, const std::vector<int>& samples, int height);

class CurvesWidget : public QFrame {
    Q_OBJECT
public:
    struct sCurve {
        std::vector<CurvePoint> points;
        std::vector<int> samples;
        int mode = 0; // 0 spline, 1 pen
        bool visible = true;
        bool followsPoints = true;
        QPen pen;
    };

    explicit CurvesWidget(QWidget* parent = nullptr);
    ~CurvesWidget() override;

    // Appends a diagonal spline curve drawn in `colour`; with `select` it
    // becomes the current curve. Returns its index.
    int AddCurve(const QColor& colour, bool select);
    int CurveCount() const { return int(m_curves.size()); }
    // -1 when there is none.
    int CurrentCurve() const { return m_current; }
    void SetCurrentCurve(int index);
    void SetCurveVisible(int index, bool visible);
    // 0 spline, 1 pen; -1 for an index without a curve.
    int CurveMode(int index) const;
    void SetCurveMode(int index, int mode);
    // Replaces the control points. An empty list, one point or exactly
    // (0, 0), (1, 1) resets the curve to the diagonal (nothing happens when
    // a spline curve is the diagonal already); a list equal to the curve's
    // points (within 1e-6) changes nothing.
    void SetPoints(int index, const std::vector<CurvePoint>& points);
    // Resamples values (0..1, clamped; non-finite as 0) linearly onto the
    // curve's columns and makes it hand-drawn. An empty list changes nothing.
    void SetSamples(int index, const std::vector<float>& values);
    // One value per column, sample / (H - 1).
    void GetSamples(int index, std::vector<float>& out) const;
    // The curve's record; index must name a curve.
    const sCurve& GetCurve(int index) const { return *m_curves.at(size_t(index)); }
    // Each column of a hand-drawn curve becomes the mean of the columns
    // within 3 of it; a curve that follows its points is left alone.
    void SmoothCurve(int index);

    // On the current curve: the control point within 1 / W of x gets value
    // y (removed when y lies outside 0..1), or a point (x, y) is added when
    // none is near and y lies within 0..1. x is clamped to 0..1.
    void SetPointAt(float x, float y);
    // The current curve's value at x (clamped to 0..1); 0 without a curve.
    float ValueAt(float x) const;
    // Move the current curve's first or last point horizontally, keeping
    // 0.01 from its neighbour and inside 0..1; return the x used (0 without
    // a current curve).
    float SetFirstPointX(float x);
    float SetLastPointX(float x);

    void SetBackground(const QPixmap& background);
    // 1 circle, 2 square, 3 cross; anything else draws no markers.
    void SetPointShape(int shape) { m_pointShape = shape; }
    int PointShape() const { return m_pointShape; }
    // W x H, the drawing area.
    QSize DrawingSize() const { return QSize(m_width, m_height); }
    // The last mouse position in curve coordinates.
    QPoint MousePos() const { return m_mouse; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }

signals:
    void MousePosChanged(QPoint newMousePos);
    void ChangedByMouse(int curve);
    void Resized();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    sCurve* curve(int index) const;
    sCurve* currentCurve() const { return curve(m_current); }
    void UpdateCurve(sCurve& c);
    static void NormalisePoints(sCurve& c);
    bool UpdateMousePos(const QMouseEvent* event);
    bool HitTest();
    void HoverTest();
    void DragTo(sCurve& c, bool report);
    void DrawStroke(sCurve& c, QPoint from, QPoint to);
    void DrawGrid(QPainter& painter) const;
    void DrawCurve(QPainter& painter, const sCurve& c, bool current, const QRect& area) const;
    void DrawMarker(QPainter& painter, const CurvePoint& p) const;
    void stopStrokeTimer();

    int m_dragMin = 0, m_dragMax = 0;
    int m_width = 256, m_height = 256;
    QRect m_inner;
    int m_prevWidth = 0, m_prevHeight = 0;
    int m_gridX = 4, m_gridY = 4;
    QPen m_gridPen;
    QPoint m_mouse;
    bool m_dragging = false;
    bool m_changed = false;
    bool m_hover = false;
    int m_selected = -1;
    bool m_pressed = false;
    int m_strokeTimer = -1;
    bool m_drawnSinceTick = false;
    bool m_notifyPending = false;
    int m_pointShape = 1;
    QPixmap m_background;
    int m_current = -1;
    std::vector<std::unique_ptr<sCurve>> m_curves;
    QCursor m_penCursor;
};

} // namespace Pelor::GUI
