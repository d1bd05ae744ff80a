/*
 * Draws and erases direction lines with the mouse on a list that belongs to the caller. Segments
 * are kept in image pixels; updateLineShape copies their visible parts into the caller's
 * decoration, whose transform maps them to the viewport. A press, its moves and the release form
 * one gesture sharing pressed_, lastX_, lastY_ and changed_, and drawed_off reports whether the
 * gesture altered the lines. In draw mode lineInProgress_ can outlive the release, so that Shift
 * chains several presses. The tool also draws its own cursor and offers a popup for the eraser
 * size.
 */
#include "filter/brushes/LineTool.h"

#include "filter/brushes/ToolShapes.h"
#include "filter/styles/common/DirectionLines.h"

#include "dataview/ImageWindow.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "gui/widgets/ContextUiEvent.h"
#include "gui/widgets/PelorParam.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pelor {

namespace {

// Ids by which shapes are updated later: the lines live in the caller's decoration, the cross and
// circle in cursor_.
enum { kLineToolLines = 1, kLineToolCross = 2, kLineToolCircle = 3 };


// v lies in [a, b) or [b, a).
bool lineBetween(float v, float a, float b)
{
    // The half-open range is empty when a equals b, so an exactly vertical or horizontal segment
    // has to be found through its other axis.
    return (a <= v && v < b) || (b <= v && v < a);
}

float lineLength(float dx, float dy)
{
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// Shared by all line tools: the size to return to when the panel is cancelled.
int LineTool::savedSize_ = 100;

LineTool::LineTool()
{
    const DAffineTransform saved = cursor_.Transform();
    // The transform is carried over the Reset. The six points pair up into three strokes: two
    // horizontal halves that leave out x from 0 to 1, and one vertical stroke. The circle's radius
    // of 10 is only a start value that refreshCursorShape replaces.
    cursor_.Reset(9, true, 4, 1.0f);
    const DPoint cross[6] = {{-4, 0}, {0, 0}, {1, 0}, {5, 0}, {0, -4}, {0, 5}};
    cursor_.AddLines(cross, 6, false, kLineToolCross);
    cursor_.AddPie(DPoint(0, 0), false, false, kLineToolCircle, 10, 1, 0.0, kToolFullCircle);
    cursor_.UpdateBounds();
    cursor_.SetTransform(saved);
    cursor_.SetVisible(false);
}

LineTool::~LineTool()
{
    // The viewport must let go of cursor_ before this object is gone, whether this is still the
    // window's current tool or merely attached.
    if (DataView::ImageWindow* w = Window()) {
        if (w->Tool() == this)
            w->SetTool(nullptr);
        else if (IsAttached())
            LineTool::Detach();
    }
    // A filter with a parent is deleted by that parent, so only one without a parent is released
    // here.
    if (filter_ && !filter_->parent())
        filter_->deleteLater();
}

void LineTool::setLineDecoration(GPU::Decoration* decoration)
{
    linesDecoration_ = decoration;
    if (!decoration)
        return;
    const DAffineTransform saved = decoration->Transform();
    // The line shape is added empty under its id; updateLineShape supplies the points later. The
    // decoration is not owned, and null just ends the display.
    decoration->Reset(9, true, 4, 1.0f);
    decoration->AddLines(nullptr, 0, true, kLineToolLines);
    decoration->UpdateBounds();
    decoration->SetTransform(saved);
}

void LineTool::setMode(int mode)
{
    mode_ = mode;
    refreshCursorShape();
}

void LineTool::setBrushSize(int n)
{
    brushSize_ = std::max(minimumSize_, std::min(n, maximumSize_));
    refreshCursorShape();
}

ISize LineTool::baseSize() const
{
    GPU::FastViewport* v = ActiveViewport();
    return v ? v->BaseImageSize() : ISize();
}

bool LineTool::imageEmpty() const
{
    // Also true without a viewport, since baseSize is then empty. The mouse handlers rely on this
    // when they use the active viewport without testing it.
    const ISize s = baseSize();
    return s.w <= 0 || s.h <= 0;
}

void LineTool::refreshCursorShape()
{
    GPU::FastViewport* v = ActiveViewport();
    if (!v)
        return;
    bool cross = true, circle = false;
    cursor_.BeginUpdate();
    if (mode_ == EraseMode) {
        // The radius in viewport pixels. A size of 100 gives 2 at zoom 0.04, where only the cross
        // shows, 25 at zoom 0.5, where only the circle shows, and 50 at zoom 1, where the cross
        // marks the centre of the large circle.
        const int r = int(std::lround(v->ImageZoom() * brushSize_ * 0.5));
        if (r >= 5) {
            cursor_.UpdatePie(kLineToolCircle, DPoint(0, 0), false, r, 1, 0.0, kToolFullCircle);
            circle = true;
            cross = r > 32;
        }
    }
    cursor_.SetShapeVisible(kLineToolCross, cross);
    cursor_.SetShapeVisible(kLineToolCircle, circle);
    cursor_.EndUpdate();
}

// ---------------------------------------------------------------------------
// Erasing

bool LineTool::eraseAt(OutlineList& lines, float cx, float cy, float r)
{
    // Cuts every segment by the circle of radius r around (cx, cy), with a cheap box test first.
    // The factor of root 2 is needed for slanted lines: for (0, 0) to (10, 10), centre (11, -1)
    // and r = 9, the centre lies outside both ranges and 11 away from each end on one axis, yet
    // only 8.5 from the line. A reach of 9 would miss it; 12.7 does not.
    const float reach = float(double(r) * std::sqrt(2.0));
    const float r2 = r * r;
    bool changed = false;
    for (int i = 0; i < lines.size(); ++i) {
        OutlineLine& s = lines[i];
        const float x0 = s.x1, y0 = s.y1, x1 = s.x2, y1 = s.y2;
        const bool near = lineBetween(cx, x0, x1) || lineBetween(cy, y0, y1) ||
                          (std::fabs(cx - x0) <= reach && std::fabs(cy - y0) <= reach) ||
                          (std::fabs(cx - x1) <= reach && std::fabs(cy - y1) <= reach);
        if (!near)
            continue;
        // The foot F of the perpendicular from c on the segment's line.
        float fx, fy;
        // Nearly vertical and nearly horizontal lines are taken apart from the rest, because the
        // slope k or its inverse would grow without bound.
        if (std::fabs(x0 - x1) < 0.01f) {
            fx = x0;
            fy = cy;
        } else if (std::fabs(y0 - y1) < 0.01f) {
            fx = cx;
            fy = y0;
        } else {
            const float k = (y1 - y0) / (x1 - x0);
            const float b = y0 - k * x0;
            // The crossing of y = k * x + b with the perpendicular through the centre, y = cy - (x
            // - cx) / k.
            fx = (cx / k + cy - b) / (k + 1 / k);
            fy = ((cx / k + cy) * k + b / k) / (k + 1 / k);
        }
        // The squared distance to the endless line, not yet to the segment. A line that only
        // touches the circle is left alone.
        const float D = (cx - fx) * (cx - fx) + (cy - fy) * (cy - fy);
        if (D >= r2)
            continue;
        // Half the chord that the circle cuts from the line, measured from F to either crossing.
        const float h = std::sqrt(r2 - D);
        // L is 0 when both ends coincide. Then inP equals inQ and F counts as between no ends, so
        // such a segment is removed or skipped before anything is divided by L.
        const float L = lineLength(x1 - x0, y1 - y0);
        const bool inP = (x0 - cx) * (x0 - cx) + (y0 - cy) * (y0 - cy) <= r2;
        const bool inQ = (x1 - cx) * (x1 - cx) + (y1 - cy) * (y1 - cy) <= r2;
        if (inP && inQ) {
            // Stepping i back lets the loop visit the segment that moves into the freed place.
            lines.remove(i--);
            changed = true;
            continue;
        }
        if (inP || inQ) {
            const float ox = inP ? x1 : x0, oy = inP ? y1 : y0;
            // The length left between the outer end and the circle; a rest of 10 pixels or less is
            // dropped. For (0, 0) to (100, 0) with the centre at (100, 0) and r = 20, a is 80 and
            // the line now ends at (80, 0).
            const float a = lineLength(ox - fx, oy - fy) - h;
            if (a <= 10) {
                lines.remove(i--);
            } else if (!inP) {
                s.x2 = x0 + a / L * (x1 - x0);
                s.y2 = y0 + a / L * (y1 - y0);
            } else {
                s.x1 = x1 + a / L * (x0 - x1);
                s.y1 = y1 + a / L * (y0 - y1);
            }
            changed = true;
            continue;
        }
        // With both ends outside, the circle cuts the segment only if F lies between them. Either
        // axis may show this, as one range is empty for upright or level lines.
        if (!lineBetween(fx, x0, x1) && !lineBetween(fy, y0, y1))
            continue;
        // The lengths left on both sides. For (0, 0) to (100, 0) and r = 20, a centre at (50, 0)
        // leaves 30 each, giving (0, 0) to (30, 0) and (70, 0) to (100, 0). A centre at (25, 0)
        // leaves 5 and 55, so only (45, 0) to (100, 0) stays.
        const float aP = lineLength(x0 - fx, y0 - fy) - h;
        const float aQ = lineLength(x1 - fx, y1 - fy) - h;
        changed = true;
        if (aP <= 10 && aQ <= 10) {
            lines.remove(i--);
            continue;
        }
        const OutlineLine pPiece{x0, y0, x0 + aP / L * (x1 - x0), y0 + aP / L * (y1 - y0)};
        const OutlineLine qPiece{x1 + aQ / L * (x0 - x1), y1 + aQ / L * (y0 - y1), x1, y1};
        if (aP > 10 && aQ > 10) {
            // The first piece goes in front of the second, which keeps the drawing order. The
            // reference s must not be used after the insert, which may move the list's storage.
            lines[i] = qPiece;
            lines.insert(i, pPiece);
            ++i; // the inserted piece is not visited again
        } else {
            lines[i] = aP > 10 ? pPiece : qPiece;
        }
    }
    return changed;
}

bool LineTool::eraseAlong(OutlineList& lines, float ax, float ay, float bx, float by, float r)
{
    // Handled apart because the step below divides by the distance.
    if (ax == bx && ay == by)
        return eraseAt(lines, ax, ay, r);
    // Stamps half a radius apart overlap and leave no gaps. With r = 10, a move from (0, 0) to
    // (12, 0) erases at 0, 5 and, for the remainder of 2, at 12. The radius must be above 0, or d
    // would never shrink.
    const float s = r / 2;
    float d = lineLength(bx - ax, by - ay);
    const float ux = (bx - ax) * (s / d), uy = (by - ay) * (s / d);
    // Collected with |= because || would stop erasing after the first stamp that changed
    // something.
    bool changed = false;
    for (int k = 0; d >= s; ++k, d -= s)
        changed |= eraseAt(lines, ax + float(k) * ux, ay + float(k) * uy, r);
    if (d > 0)
        changed |= eraseAt(lines, bx, by, r);
    return changed;
}

// ---------------------------------------------------------------------------
// The lines' shape

void LineTool::updateLineShape(GPU::FastViewport* viewport, bool updateTransform, bool rebuild)
{
    if (!linesDecoration_ || !viewport)
        return;
    // Points stay in image pixels, so a zoom or scroll needs only the transform and a changed list
    // only the rebuild.
    if (rebuild) {
        if (!lines_ || lines_->isEmpty()) {
            linesDecoration_->BeginUpdate();
            linesDecoration_->UpdateLines(kLineToolLines, nullptr, 0);
            linesDecoration_->EndUpdate();
            return;
        }
        // Each line is shown as the part of it on the picture, with its own
        // direction, however it crosses the picture's edges and corners.
        const ISize base = viewport->BaseImageSize();
        std::vector<DPoint> points;
        points.reserve(size_t(lines_->size()) * 2);
        // A copy, because clipping changes the segment and the stored line must stay whole.
        // Segments without length, such as one just begun by a press, are not shown.
        for (OutlineLine s : *lines_) {
            if (s.x1 == s.x2 && s.y1 == s.y2)
                continue;
            if (!clipLineToBox(s, 0.0, 0.0, double(base.w), double(base.h)))
                continue;
            points.push_back({s.x1, s.y1});
            points.push_back({s.x2, s.y2});
        }
        linesDecoration_->BeginUpdate();
        linesDecoration_->UpdateLines(kLineToolLines, points.data(), points.size());
        linesDecoration_->EndUpdate();
    }
    if (updateTransform) {
        const DPoint b = viewport->ImageToViewport(DPoint(0, 0));
        const double z = viewport->ImageZoom();
        // Scales by the zoom and then shifts to the image's origin: at zoom 2 with the origin at
        // (30, 40), image point (10, 5) lands on (50, 50).
        linesDecoration_->SetTransform(DAffineTransform(z, 0, 0, 0, z, 0, b.x, b.y, 1));
    }
}

// ---------------------------------------------------------------------------
// Attaching and the cursor

void LineTool::Attach(DataView::ImageWindow* window)
{
    AbstractTool::Attach(window);
    GPU::FastViewport* v = ActiveViewport();
    if (v)
        v->ConnectDecoration(&cursor_, 1);
    refreshCursorShape();
    if (v) {
        // The mouse may already be over the view, so the cursor state is taken from its real
        // position and does not wait for an enter event.
        const QPoint p = v->MapFromGlobal(QCursor::pos());
        UpdateCursor(v->ViewportRect().contains(p) ? kCursorTake : kCursorGiveBack);
    }
}

void LineTool::Detach()
{
    pressed_ = false;
    // Disconnected before the base Detach, while the active viewport can still be reached.
    if (GPU::FastViewport* v = ActiveViewport())
        if (v->IsConnected(&cursor_))
            v->DisconnectDecoration(&cursor_);
    AbstractTool::Detach();
}

void LineTool::UpdateCursor(int state)
{
    if (state == kCursorGiveBack) {
        cursor_.SetVisible(false);
        CursorStateTakes(kCursorGiveBack);
        return;
    }
    if (state == kCursorRefresh)
        refreshCursorShape();
    cursor_.SetVisible(true);
    // The system cursor is blanked because the decoration stands in for it.
    if (CursorStateTakes(state))
        SetViewCursor(QCursor(Qt::BlankCursor));
}

void LineTool::OnImageZoomed(double)
{
    // Only the eraser's circle depends on the zoom; the cross keeps its size.
    if (mode_ == EraseMode)
        refreshCursorShape();
}

void LineTool::OnEnter(const IPoint& point)
{
    // Positioned before it is shown, so the cursor does not appear at its old place first.
    cursor_.SetTransform(viewTranslation(point.x, point.y));
    UpdateCursor(kCursorTake);
}

void LineTool::OnLeave(const IPoint&)
{
    UpdateCursor(kCursorGiveBack);
}

// ---------------------------------------------------------------------------
// Gestures

void LineTool::OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64,
                            const DataView::PenState*)
{
    // A further button pressed during a gesture is ignored.
    if (pressed_ || imageEmpty())
        return;
    GPU::FastViewport* v = ActiveViewport();
    const ISize size = baseSize();
    const DPoint image = v->ViewportToImage(DPoint(point.x, point.y));
    // The conversion cuts towards zero, so a position less than one pixel left of or above the
    // image still counts as inside: -0.5 becomes 0, but -1.2 becomes -1.
    const int ix = int(image.x), iy = int(image.y);
    const bool inImage = image.x > -1 && image.y > -1 && ix >= 0 && iy >= 0 && ix < size.w && iy < size.h;
    if (button == Qt::RightButton) {
        if (buttons == Qt::RightButton && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
            inImage) {
            *consumed = true;
            // Queued, so that the popup opens after this press has been handled.
            if (mode_ == EraseMode)
                QTimer::singleShot(0, this, &LineTool::ExecContextUI);
        }
        return;
    }
    if (button != Qt::LeftButton || !lines_)
        return;
    pressed_ = true;
    const float px = float(image.x), py = float(image.y);
    if (mode_ == DrawMode) {
        if (!inImage)
            return;
        *consumed = true;
        lastX_ = px;
        lastY_ = py;
        changed_ = false;
        if (lines_->size() > kFullList)
            return;
        // Sent before the list is touched, so a directly connected receiver still sees the lines
        // as they were.
        emit drawed_on();
        if (lineInProgress_ && !lines_->isEmpty()) {
            // A copy, since push_back may move the storage and the old end is compared afterwards.
            // The new segment joins the previous end to this press.
            const OutlineLine last = lines_->back();
            lines_->push_back({last.x2, last.y2, px, py});
            if (px != last.x2 || py != last.y2) {
                updateLineShape(MainViewport(), true, true);
                changed_ = true;
            }
        } else {
            lineInProgress_ = true;
            // A segment without length marks the start; the first move sets its second end instead
            // of adding another segment.
            lines_->push_back({px, py, px, py});
        }
        return;
    }
    *consumed = true;
    // Unlike drawing, erasing may begin outside the image, since the circle can reach into it.
    lastX_ = px;
    lastY_ = py;
    emit drawed_on();
    changed_ = eraseAt(*lines_, px, py, float(brushSize_) * 0.5f);
    if (changed_)
        updateLineShape(v, false, true);
}

void LineTool::OnMouseMove(const IPoint& point, int, int modifiers, bool* consumed, qint64, const DataView::PenState*)
{
    cursor_.SetTransform(viewTranslation(point.x, point.y));
    if (!pressed_ || imageEmpty() || !lines_)
        return;
    GPU::FastViewport* v = ActiveViewport();
    const DPoint image = v->ViewportToImage(DPoint(point.x, point.y));
    const float px = float(image.x), py = float(image.y);
    if (mode_ == EraseMode) {
        *consumed = true;
        if (px == lastX_ && py == lastY_)
            return;
        // Erases along the whole way since the last position, because a fast mouse reports points
        // far apart.
        if (eraseAlong(*lines_, lastX_, lastY_, px, py, float(brushSize_) * 0.5f)) {
            updateLineShape(v, false, true);
            changed_ = true;
        }
        lastX_ = px;
        lastY_ = py;
        return;
    }
    if (!lineInProgress_ || lines_->isEmpty())
        return;
    *consumed = true;
    if (px == lastX_ && py == lastY_)
        return;
    lastX_ = px;
    lastY_ = py;
    OutlineLine& s = lines_->back();
    // With Shift the last segment stretches to the mouse as one straight line; without it the path
    // is recorded freehand as a chain.
    if (modifiers & Qt::ShiftModifier) {
        s.x2 = px;
        s.y2 = py;
    } else {
        // A new point needs 10 image pixels on one axis. From an end at (100, 100), a move to
        // (107, 109) adds nothing, while (110, 103) does.
        if (std::max(std::fabs(s.x2 - px), std::fabs(s.y2 - py)) < 10)
            return;
        if (lines_->size() > kFullList)
            return;
        if (s.x1 == s.x2 && s.y1 == s.y2) {
            s.x2 = px;
            s.y2 = py;
        } else {
            // Built before the append because s refers into the list, whose storage push_back may
            // move.
            const OutlineLine next{s.x2, s.y2, px, py};
            lines_->push_back(next);
        }
    }
    updateLineShape(MainViewport(), false, true);
    changed_ = true;
}

void LineTool::OnMouseRelease(const IPoint& point, int, int modifiers, int button, bool* consumed, qint64,
                              const DataView::PenState*)
{
    if (button != Qt::LeftButton || !pressed_ || imageEmpty() || !lines_)
        return;
    pressed_ = false;
    GPU::FastViewport* v = ActiveViewport();
    const DPoint image = v->ViewportToImage(DPoint(point.x, point.y));
    const float px = float(image.x), py = float(image.y);
    if (mode_ == DrawMode) {
        if (!lineInProgress_)
            return;
        *consumed = true;
        if ((px != lastX_ || py != lastY_) && !lines_->isEmpty()) {
            lastX_ = px;
            lastY_ = py;
            lines_->back().x2 = px;
            lines_->back().y2 = py;
            updateLineShape(MainViewport(), false, true);
            changed_ = true;
        }
        // Holding Shift keeps the line open, and the next press continues from its end.
        if (!(modifiers & Qt::ShiftModifier))
            lineInProgress_ = false;
    } else {
        *consumed = true;
        if ((px != lastX_ || py != lastY_) && eraseAt(*lines_, px, py, float(brushSize_) * 0.5f)) {
            updateLineShape(v, false, true);
            changed_ = true;
        }
    }
    // Cleared before the signal, so a receiver that starts something new finds no leftover change.
    const bool commit = changed_;
    changed_ = false;
    emit drawed_off(commit);
}

void LineTool::OnKeyPress(int, int, bool, bool*, qint64) {}

void LineTool::OnKeyRelease(int key, int, bool autoRepeat, bool* consumed, qint64)
{
    if (key != Qt::Key_Shift || autoRepeat || !lines_ || mode_ != DrawMode)
        return;
    // Letting go of Shift between two presses ends the chain. While the button is down,
    // OnMouseRelease decides this from its modifiers.
    if (lineInProgress_ && !pressed_ && !imageEmpty()) {
        *consumed = true;
        lineInProgress_ = false;
    }
}

// ---------------------------------------------------------------------------
// The eraser's size panel

QWidget* LineTool::contextUI()
{
    if (panel_) {
        // Remembered at each opening, because the slider changes brushSize_ at once and a cancel
        // has to undo that.
        savedSize_ = brushSize_;
        return panel_;
    }
    if (!Window())
        return nullptr;
    panel_ = new QWidget(Window(), Qt::Popup | Qt::FramelessWindowHint);
    panel_->setProperty("contextUI", true);
    panel_->setMinimumWidth(200);
    panel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    auto* size = new PelorParam(panel_);
    size->setObjectName(QStringLiteral("brushSize"));
    size->setRange(minimumSize_, maximumSize_);
    size->setValue(brushSize_);
    size->setText(QCoreApplication::translate("Brushes", "Brush size, px"));
    size->setStatusTip(QCoreApplication::translate("Brushes", "BRUSH_SIZE_PARAM_HINT"));
    // Connected after setValue, so filling in the start value does not call setBrushSize.
    connect(size, &PelorParam::sliderChanged, this, &LineTool::setBrushSize);
    layout->addWidget(size);
    if (!filter_) {
        filter_ = new GUI::ContextUiEvent(Window());
        filter_->setAccepted(false);
        panel_->installEventFilter(filter_);
        connect(filter_, &GUI::ContextUiEvent::accept, this, &LineTool::AcceptContextUI);
    }
    savedSize_ = brushSize_;
    return panel_;
}

void LineTool::ExecContextUI()
{
    qWarning("ExecContextUI()\n");
    QWidget* panel = contextUI();
    if (!panel)
        return;
    panel->setProperty("ContextUI", true);
    const QPoint c = QCursor::pos();
    const QSize s = panel->sizeHint().expandedTo(panel->minimumSize());
    int x = c.x() - 2, y = c.y() - 2;
    // Moves the panel back by what would stick out of the screen. With the right edge at 1919, the
    // cursor at 1850 and a width of 200, the excess is 130, so x goes from 1848 to 1718. Without a
    // screen at that point the panel stays at the cursor.
    if (QScreen* screen = QGuiApplication::screenAt(QPoint(x, y))) {
        const QRect avail = screen->availableGeometry();
        x -= std::max(0, c.x() + s.width() - 1 - avail.right());
        y -= std::max(0, c.y() + s.height() - 1 - avail.bottom());
    }
    panel->move(x, y);
    panel->show();
    panel->activateWindow();
}

void LineTool::AcceptContextUI(bool ok)
{
    if (!ok) {
        // Clamped again because savedSize_ is shared between tools and may lie outside this one's
        // limits.
        brushSize_ = std::max(minimumSize_, std::min(savedSize_, maximumSize_));
        refreshCursorShape();
    }
    if (filter_) {
        if (panel_)
            panel_->removeEventFilter(filter_);
        filter_->setParent(nullptr);
        // Deferred because this slot is called by the filter's own signal, and deleting the sender
        // at once would pull it away while it is still running. The panel goes the same way, and
        // the next contextUI call builds both anew.
        filter_->deleteLater();
        filter_ = nullptr;
    }
    if (panel_) {
        panel_->deleteLater();
        panel_ = nullptr;
    }
}

} // namespace Pelor
