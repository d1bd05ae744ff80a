/*
 * Lets the user move, copy, turn and stretch guidelines in an image view, or pull a new one out of
 * a ruler when the tool is built in ruler mode. Without a drag, pointer moves run UpdateHover,
 * which finds the guideline and the part under the pointer and shows markers and a cursor for it.
 * A press copies the guideline into startCopy_ and dragCopy_; the first move fixes what is
 * dragged, and each DragTo then works out dragCopy_ from startCopy_ and draws it as guideLine_.
 * While an existing guideline is moved, its list entry stays hidden behind a special angle, so a
 * drag must end through release or cancel, which settle that entry. List positions are in image
 * pixels, decorations in viewport pixels.
 */
#include "dataview/GuideTool.h"

#include "app/PelorApplication.h"
#include "dataview/DataViewLog.h"
#include "dataview/ImageWindow.h"
#include "dataview/MouseInfoPanel.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/ViewUnits.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "gui/style/StyleResources.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QTimerEvent>

#include <cmath>

namespace Pelor::DataView {

namespace GuideToolDetail {
namespace {

constexpr int kLineId = 1;
constexpr int kMarkerLayer = 4;
constexpr int kMarkerInvertedStyle = 9;
constexpr int kMarkerPlainStyle = 2;
// Leaves out the keypad bit that Qt may also report, so that a comparison for "Alt and nothing
// else" stays exact.
constexpr int kModifierMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// True only when all wanted bits are set: with Alt and Shift wanted, Alt alone gives false, where
// a plain non-zero test would pass.
bool holds(int modifiers, int wanted)
{
    return (modifiers & wanted) == wanted;
}

// Halves round away from zero: 3.5 becomes 4 and 1.5 becomes 2.
int roundedInt(double v)
{
    return int(std::lround(v));
}

// The offset sits in the last row of the matrix; the rest is the identity, so a marker is moved
// without being scaled or turned.
DAffineTransform translation(const DPoint& p)
{
    return DAffineTransform(1, 0, 0, 0, 1, 0, p.x, p.y, 1);
}

QString angleText(float angle)
{
    return QStringLiteral("%1: %2%3")
        .arg(QCoreApplication::translate("Tools", "A", "angle"), QString::number(double(angle), 'f', 1),
             QString::fromUtf8("°"));
}

} // namespace
} // namespace GuideToolDetail

using namespace GuideToolDetail;

GuideTool::GuideTool(bool rulerMode, QObject* parent)
    : QObject(parent), rulerMode_(rulerMode), hoverPart_(rulerMode ? kGuidePartNew : kGuidePartNone)
{
    // The line is added once with empty end points; DragTo later changes its ends through kLineId
    // instead of building a new shape.
    guideLine_.Reset(kMarkerPlainStyle, false, kMarkerLayer, 1.0f);
    guideLine_.AddLine(true, kLineId, DPoint(), DPoint());
    guideLine_.UpdateBounds();
    if (!rulerMode_) {
        // The scale is read before the markers are built, so the Rescale below finds it unchanged
        // and only has the cursors left to load.
        if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
            markerScale_ = app->styleScale();
        BuildMarkers();
        Rescale();
        if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
            connect(app, &PelorApplication::styleScaleChanged, this, &GuideTool::Rescale);
    }
}

GuideTool::~GuideTool()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->disconnect(this);
    autoScroll.Stop();
    // Decorations may not die connected.
    if (viewport_) {
        ConnectMarkers(false);
        // ConnectMarkers returns at once in ruler mode and so leaves the preview line connected
        // there; it is taken off separately.
        if (viewport_->IsConnected(&guideLine_))
            viewport_->DisconnectDecoration(&guideLine_);
    }
}

GPU::FastViewport* GuideTool::AttachedViewport() const
{
    return viewport_.data();
}

// Runs at construction and again whenever the application's style scale changes. Cursors are
// reloaded on each run, while the markers are rebuilt only if the scale differs from the one they
// were built with.
void GuideTool::Rescale()
{
    double s = 1.0;
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        s = app->styleScale();
    const QSize own(-1, -1);
    auto load = [&](int index, const char* name, int hx, int hy) {
        cursors_[index] = Style::styleCursor(name, hx, hy, own);
    };
    load(kCursorMovePivot, "move_pivot_cursor.svg", roundedInt(4 * s), roundedInt(3 * s));
    load(kCursorSplitHor, "split_hor_cursor.svg", -1, -1);
    load(kCursorSplitHorCopy, "split_hor_copy_cursor.svg", -1, -1);
    load(kCursorSplitVer, "split_ver_cursor.svg", -1, -1);
    load(kCursorSplitVerCopy, "split_ver_copy_cursor.svg", -1, -1);
    // The hot spot follows the scale and is rounded to whole pixels: (4, 2) at scale 1, (7, 3) at
    // scale 2.
    load(kCursorMove, "move_cursor.svg", roundedInt(3.5 * s), roundedInt(1.5 * s));
    load(kCursorCopy, "copy_cursor.svg", roundedInt(4 * s), roundedInt(3 * s));
    load(kCursorSizeHor, "size_hor_cursor.svg", -1, -1);
    load(kCursorSizeHorCopy, "size_hor_copy_cursor.svg", -1, -1);
    load(kCursorSizeVer, "size_ver_cursor.svg", -1, -1);
    load(kCursorSizeVerCopy, "size_ver_copy_cursor.svg", -1, -1);
    load(kCursorRotate, "rotate_cursor.svg", -1, -1);
    load(kCursorCopyRotate, "copy_rotate_cursor.svg", -1, -1);
    SetMarkerScale(s);
}

// Draws the marker shapes around (0, 0). UpdateMarkers later moves each decoration as a whole by a
// translation, so their size on screen does not depend on the zoom.
void GuideTool::BuildMarkers()
{
    const double s = markerScale_;
    const double r = 3.5 * s;
    const DPoint origin;
    // Two pi rounded to single precision, slightly above the exact value.
    const double fullCircle = 6.2831854820251465;

    pivotMarker_.Reset(kMarkerInvertedStyle, false, kMarkerLayer, 1.0f);
    pivotMarker_.AddDots(&origin, 1, true, 1);
    pivotMarker_.AddPie(origin, false, true, 2, r, 1.0, 0.0, fullCircle);
    // The arms carry a one-pixel correction so that opposite ones come out equally long: at scale
    // 1 the left runs from -4.5 to -7.5 and the right from 3.5 to 6.5, three pixels each.
    pivotMarker_.AddLine(true, 3, DPoint(-r - 1, 0), DPoint(-7.5 * s, 0));
    pivotMarker_.AddLine(true, 4, DPoint(r, 0), DPoint(7.5 * s - 1, 0));
    pivotMarker_.AddLine(true, 5, DPoint(0, -r - 1), DPoint(0, -7.5 * s));
    pivotMarker_.AddLine(true, 6, DPoint(0, r), DPoint(0, 7.5 * s - 1));
    pivotMarker_.UpdateBounds();

    for (GPU::Decoration* circle : {&circleHandle1_, &circleHandle2_}) {
        circle->Reset(kMarkerInvertedStyle, false, kMarkerLayer, 1.0f);
        circle->AddPie(origin, false, true, 1, r, 1.0, 0.0, fullCircle);
        circle->UpdateBounds();
    }
    const double e = 4.5 * s;
    for (GPU::Decoration* square : {&squareHandle1_, &squareHandle2_}) {
        square->Reset(kMarkerPlainStyle, false, kMarkerLayer, 1.0f);
        square->SetColor(Qt::white);
        // The white area's limits lie one unit inside the black ones: at scale 1 they are -3.5 and
        // 2.5 against -4.5 and 3.5.
        square->AddArea(true, true, 1, 1 - e, 1 - e, e - 2, e - 2);
        square->SetColor(Qt::black);
        square->AddArea(false, true, 0, -e, -e, e - 1, e - 1);
        square->UpdateBounds();
    }
}

// Can be called repeatedly, since each decoration's connection is checked first. The two
// directions differ: disconnecting also takes off the preview line, connecting leaves that to
// Attach.
void GuideTool::ConnectMarkers(bool connect)
{
    if (!viewport_ || rulerMode_)
        return;
    for (GPU::Decoration* d : {&pivotMarker_, &squareHandle1_, &circleHandle1_, &squareHandle2_, &circleHandle2_}) {
        if (connect && !viewport_->IsConnected(d))
            viewport_->ConnectDecoration(d);
        else if (!connect && viewport_->IsConnected(d))
            viewport_->DisconnectDecoration(d);
    }
    if (!connect && viewport_->IsConnected(&guideLine_))
        viewport_->DisconnectDecoration(&guideLine_);
}

void GuideTool::SetMarkerScale(double scale)
{
    // The negated comparison also turns away NaN, besides zero and negative scales.
    if (scale == markerScale_ || !(scale > 0) || !std::isfinite(scale))
        return;
    markerScale_ = scale;
    if (rulerMode_)
        return;
    const bool attached = viewport_ != nullptr;
    // The markers are taken off one by one rather than with ConnectMarkers(false), which would
    // drop the preview line too; that line does not depend on the scale and nothing below would
    // connect it again.
    GPU::FastViewport* v = viewport_.data();
    if (attached) {
        for (GPU::Decoration* d : {&pivotMarker_, &squareHandle1_, &circleHandle1_, &squareHandle2_, &circleHandle2_})
            if (v->IsConnected(d))
                v->DisconnectDecoration(d);
    }
    BuildMarkers();
    if (attached)
        ConnectMarkers(true);
}

// Points at the workspace's own list, so writing through it changes the real guidelines. Null when
// there is no RulersAndGuides object; callers fetch it anew and check their index against its
// size.
std::vector<Guideline>* GuideTool::List() const
{
    RulersAndGuides* guides = Guides();
    return guides ? &guides->Guidelines() : nullptr;
}

void GuideTool::Attach(ImageWindow* window)
{
    AbstractTool::Attach(window);
    viewport_ = MainViewport();
    if (!viewport_)
        return;
    if (RulersAndGuides* guides = Guides()) {
        // The preview line takes over the colour and stipple of the guidelines, so a dragged line
        // looks like the one it stands for.
        QColor color;
        int stipple = 0;
        guides->GuidelineStyle(color, stipple);
        guideLine_.SetShapeColor(kLineId, color);
        guideLine_.SetShapeStipple(kLineId, stipple);
    }
    if (!viewport_->IsConnected(&guideLine_))
        viewport_->ConnectDecoration(&guideLine_);
    ConnectMarkers(true);
}

void GuideTool::Detach()
{
    // A running drag is cancelled as if Escape had been pressed, while the viewport is still
    // known. Otherwise the moved guideline would keep its hidden angle in the list.
    if (dragging_) {
        bool consumed = false;
        OnKeyPress(Qt::Key_Escape, 0, false, &consumed, 0);
    }
    HideInfoPanel();
    if (viewport_) {
        autoScroll.Stop();
        if (viewport_->IsConnected(&guideLine_))
            viewport_->DisconnectDecoration(&guideLine_);
        // Must come before viewport_ is cleared, because ConnectMarkers does nothing without a
        // viewport.
        ConnectMarkers(false);
        viewport_ = nullptr;
    }
    AbstractTool::Detach();
}

void GuideTool::HideInfoPanel()
{
    if (RulersAndGuides* guides = Guides())
        if (DataView::MouseInfoPanel* panel = guides->MouseInfoPanel(false))
            panel->SetContent(nullptr);
}

// Limits snapping to the direction in which the dragged guideline can use it. The orientation
// comes from the drag copy, as the list entry may hold the hidden angle at that time.
int GuideTool::SnapMask()
{
    if (!dragging_)
        return kSnapMask;
    switch (guidelineOrientation(dragCopy_.angle)) {
    case GuidelineOrientation::Vertical:
        return kSnapMaskVertical;
    case GuidelineOrientation::Horizontal:
        return kSnapMaskHorizontal;
    case GuidelineOrientation::Angled:
        break;
    }
    return kSnapMask;
}

QPoint GuideTool::PointerInViewport() const
{
    return viewport_ ? viewport_->MapFromGlobal(QCursor::pos()) : QPoint();
}

// Turns a length on screen into image pixels, so tolerances and handle distances look the same at
// any zoom: 6 viewport pixels are 3 image pixels at zoom 2. Without a usable zoom the number is
// returned unchanged.
double GuideTool::ImageLength(double viewportPixels) const
{
    const double zoom = viewport_ ? viewport_->ImageZoom() : 0.0;
    return zoom > 0 && std::isfinite(zoom) ? viewportPixels / zoom : viewportPixels;
}

// Maps the whole viewport, not just the part the image covers, so the result can reach beyond the
// image's edges.
DRect GuideTool::ViewRectInImage() const
{
    if (!viewport_)
        return {};
    const ISize size = viewport_->ViewportSize();
    return viewport_->ViewportRectToImage(DRect(0, 0, size.w, size.h));
}

// The depth counter makes UpdateCursor ignore calls that come back to this tool while the one
// beneath is handling its own; without it the two could keep calling each other.
void GuideTool::NotifyBeneath(int state)
{
    if (!beneathTool_)
        return;
    ++notifyDepth_;
    beneathTool_->UpdateCursor(state);
    --notifyDepth_;
}

void GuideTool::UpdateCursor(int state)
{
    if (notifyDepth_ != 0 || !viewport_)
        return;
    if (state == kCursorGiveBack) {
        // UpdateMarkers hides the markers when no guideline is hovered, so the index is cleared
        // just for that call. It is put back because the hover state itself has not ended.
        if (hoverIndex_ >= 0) {
            const int saved = hoverIndex_;
            hoverIndex_ = -1;
            UpdateMarkers();
            hoverIndex_ = saved;
        }
        lastCursor_ = -1;
        if (GPU::GPUWidget* widget = ViewWidget())
            widget->RestoreCursor();
        return;
    }
    if (rulerMode_)
        return;
    UpdateHover(PointerInViewport(), int(QGuiApplication::keyboardModifiers()));
}

void GuideTool::UpdateHover(const QPoint& point, int modifiers)
{
    if (!viewport_ || rulerMode_)
        return;
    // Alt and Shift together announce a copy. This is only the hover state; a drag keeps the
    // choice it made at its first move in copyDrag_.
    copyHover_ = holds(modifiers, Qt::AltModifier | Qt::ShiftModifier);
    // During a drag hoverIndex_ names the entry being moved and must not follow the pointer to
    // another guideline.
    if (dragging_) {
        UpdateMarkers();
        return;
    }
    const int previous = hoverIndex_;
    hoverIndex_ = -1;
    const DPoint p = viewport_->ViewportToImage(DPoint(point.x(), point.y()));
    const double tol = ImageLength(kGuideHoverPixels);
    RulersAndGuides* guides = Guides();
    std::vector<Guideline>* list = List();
    // Hidden guidelines cannot be hovered, and so cannot be grabbed either.
    if (guides && list && guides->GuidelinesVisible())
        hoverIndex_ = hoveredGuideline(*list, p, tol);
    if (hoverIndex_ < 0) {
        // The tool beneath is told only when the pointer leaves a guideline, not on each move over
        // empty ground.
        if (previous >= 0) {
            UpdateMarkers();
            NotifyBeneath(kCursorRefresh);
        }
        return;
    }
    const Guideline& g = (*list)[size_t(hoverIndex_)];
    // The handles have to be placed before the next line, which tests the pointer against them.
    PlaceRotationHandles(g);
    hoverPart_ = guidelineHoverPart(g, handle1_, handle2_, p, tol);
    UpdateMarkers();
    // On entering a guideline the tool beneath gives up its cursor first; this tool's cursor is
    // set afterwards and so is the one that stays.
    if (previous < 0)
        NotifyBeneath(kCursorGiveBack);
    UpdateToolCursor();
}

// Stores the handle positions in image pixels, where both the hit test in UpdateHover and the
// drawing in UpdateMarkers read them. They depend on the zoom and must be renewed when it or the
// guideline changes.
void GuideTool::PlaceRotationHandles(const Guideline& g)
{
    const double d = ImageLength(kGuideHandleScalePixels * markerScale_ + kGuideHandleBasePixels);
    guidelineRotationHandles(g, d, handle1_, handle2_);
}

void GuideTool::UpdateMarkers()
{
    if (rulerMode_ || !viewport_)
        return;
    const std::vector<Guideline>* list = List();
    const Guideline* g = nullptr;
    // Once a drag has a mode the markers follow the drag copy, because the list entry is either
    // hidden or, for a copy, stays where it was.
    if (dragMode_ != 0)
        g = &dragCopy_;
    else if (list && hoverIndex_ >= 0 && size_t(hoverIndex_) < list->size())
        g = &(*list)[size_t(hoverIndex_)];
    // The pivot marker speaks for all five, since they are shown and hidden together.
    const bool shown = (pivotMarker_.State() & GPU::Decoration::Visible) != 0;
    GPU::Decoration* markers[] = {&pivotMarker_, &squareHandle1_, &circleHandle1_, &squareHandle2_, &circleHandle2_};
    if (hoverIndex_ >= 0 && g && !isSegmentEmpty(*g)) {
        auto place = [&](GPU::Decoration& d, const DPoint& image) {
            const DPoint v = viewport_->ImageToViewport(image);
            // Rounded to whole viewport pixels, so the markers do not shift by fractions of a
            // pixel against the screen.
            d.SetTransform(translation(DPoint(std::round(v.x), std::round(v.y))));
        };
        const DPoint a(g->x1, g->y1);
        const DPoint b(g->x2, g->y2);
        const double l = std::hypot(b.x - a.x, b.y - a.y);
        // Unit vector along the segment; a segment without length gives (0, 0) and leaves both
        // squares on its ends instead of dividing by zero.
        const DPoint u = l > 0 ? DPoint((b.x - a.x) / l, (b.y - a.y) / l) : DPoint();
        const double e = ImageLength(kGuideSquareOffsetPixels * markerScale_);
        place(pivotMarker_, DPoint(g->x, g->y));
        place(circleHandle1_, handle1_);
        place(circleHandle2_, handle2_);
        // The squares sit a little inside the ends: for a segment from (0, 10) to (200, 10) and an
        // offset of 5 they land at (5, 10) and (195, 10).
        place(squareHandle1_, DPoint(a.x + e * u.x, a.y + e * u.y));
        place(squareHandle2_, DPoint(b.x - e * u.x, b.y - e * u.y));
        if (!shown)
            for (GPU::Decoration* d : markers)
                d->SetVisible(true);
    } else if (shown) {
        for (GPU::Decoration* d : markers)
            d->SetVisible(false);
    }
}

// Chooses the cursor from the dragged part during a drag and from the hovered part otherwise.
// Parts without a case, such as a new guideline from a ruler, leave the current cursor alone.
void GuideTool::UpdateToolCursor()
{
    if (!viewport_)
        return;
    const std::vector<Guideline>* list = List();
    const bool hovered = list && hoverIndex_ >= 0 && size_t(hoverIndex_) < list->size();
    if (!rulerMode_ && !hovered)
        return;
    const bool fromDrag = dragMode_ != 0;
    const int mode = fromDrag ? dragMode_ : hoverPart_;
    const bool copy = fromDrag ? copyDrag_ : copyHover_;
    // The list entry of a moved guideline carries the hidden angle during the drag, so its
    // orientation has to be read from the drag copy.
    const Guideline* g = (dragging_ && fromDrag) || !hovered ? &dragCopy_ : &(*list)[size_t(hoverIndex_)];
    int cursor = -1;
    switch (mode) {
    case kGuidePartLine:
        switch (guidelineOrientation(g->angle)) {
        case GuidelineOrientation::Vertical:
            // A vertical guideline moves sideways, hence the horizontal split cursor; a horizontal
            // one takes the vertical cursor.
            cursor = copy ? kCursorSplitHorCopy : kCursorSplitHor;
            break;
        case GuidelineOrientation::Horizontal:
            cursor = copy ? kCursorSplitVerCopy : kCursorSplitVer;
            break;
        case GuidelineOrientation::Angled:
            cursor = copy ? kCursorCopy : kCursorMove;
            break;
        }
        break;
    case kGuidePartRotate:
        cursor = copy ? kCursorCopyRotate : kCursorRotate;
        break;
    case kGuidePartPivot:
        cursor = kCursorMovePivot;
        break;
    case kGuidePartEnd1:
    case kGuidePartEnd2: {
        const double x = mode == kGuidePartEnd1 ? g->x1 : g->x2;
        const DRect visible = viewport_->VisibleImageRect();
        // An end on the left or right side of the visible image slides up and down and gets the
        // vertical cursor; with a visible range of 0 to 800, an end at x = 800 does, one at x =
        // 300 gets the horizontal cursor.
        const bool onSide = std::fabs(x - visible.left) <= 1e-6 || std::fabs(x - visible.right) <= 1e-6;
        if (onSide)
            cursor = copy ? kCursorSizeVerCopy : kCursorSizeVer;
        else
            cursor = copy ? kCursorSizeHorCopy : kCursorSizeHor;
        break;
    }
    default:
        return;
    }
    lastCursor_ = cursor;
    SetViewCursor(cursors_[cursor]);
}

void GuideTool::OnMousePress(const IPoint& point, int /*buttons*/, int modifiers, int button, bool* consumed,
                             qint64 /*timeMs*/, const PenState* /*pen*/)
{
    if (button != Qt::LeftButton || !viewport_)
        return;
    RulersAndGuides* guides = Guides();
    std::vector<Guideline>* list = List();
    if (!guides || !list)
        return;
    if (rulerMode_) {
        // Locked guidelines swallow the press without starting a drag.
        if (!guides->CheckGuidelinesUnlocked(nullptr)) {
            if (consumed)
                *consumed = true;
            return;
        }
        const DPoint p = viewport_->ViewportToImage(DPoint(point.x, point.y));
        const ISize size = viewport_->BaseImageSize();
        // Ruler 1 yields a vertical guideline on the rounded column under the pointer, ruler 0 a
        // horizontal one on the rounded row. The guideline's own point goes to the middle of the
        // image along the other axis.
        if (guides->DraggedRuler() == 1) {
            startCopy_ = Guideline();
            startCopy_.x = std::round(p.x);
            startCopy_.y = size.h * 0.5;
            startCopy_.angle = 90;
        } else if (guides->DraggedRuler() == 0) {
            startCopy_ = Guideline();
            startCopy_.x = size.w * 0.5;
            startCopy_.y = std::round(p.y);
            startCopy_.angle = 0;
        }
    } else {
        // Hit-tests again at the press itself, so the drag does not rely on an older pointer
        // position. A press beside the guidelines returns unconsumed, before the lock is even
        // asked about.
        UpdateHover(QPoint(point.x, point.y), modifiers);
        if (hoverIndex_ < 0)
            return;
        if (!guides->CheckGuidelinesUnlocked(nullptr)) {
            if (consumed)
                *consumed = true;
            return;
        }
        startCopy_ = (*list)[size_t(hoverIndex_)];
    }
    if (consumed)
        *consumed = true;
    dragging_ = true;
    // pressPoint_ is the guideline's own point in viewport pixels, not the pointer; DragTo
    // measures the movement from it. The pointer's place is kept separately in pressPointer_ for
    // turning, which needs a direction from that point.
    const DPoint v = viewport_->ImageToViewport(DPoint(startCopy_.x, startCopy_.y));
    pressPoint_ = QPoint(int(v.x), int(v.y));
    pressPointer_ = QPoint(point.x, point.y);
    // Scrolling stays off until the pointer has been inside the viewport, so a drag that starts on
    // a ruler does not scroll the view right away.
    autoScroll.enabled = false;
    dragCopy_ = startCopy_;
    // Zero means pressed but not yet moved; the first move sets the real mode.
    dragMode_ = 0;
    ResetSnap();
}

void GuideTool::OnMouseMove(const IPoint& point, int buttons, int modifiers, bool* consumed, qint64 /*timeMs*/,
                            const PenState* /*pen*/)
{
    if (dragging_) {
        // An exact comparison: moves with a further button held are ignored too.
        if (buttons != Qt::LeftButton)
            return;
        if (consumed)
            *consumed = true;
        // The first move fixes the part and the copy choice for the whole drag; changing the keys
        // later does not turn a move into a copy.
        if (dragMode_ == 0) {
            copyDrag_ = copyHover_;
            dragMode_ = hoverPart_;
            std::vector<Guideline>* list = List();
            // An existing guideline that is moved is hidden in the list, so it does not show
            // beside the preview line. Only its angle is overwritten, which is why
            // RestoreDraggedAngle needs to put back nothing else.
            if (dragMode_ > kGuidePartNew && !copyDrag_ && list && hoverIndex_ >= 0 &&
                size_t(hoverIndex_) < list->size()) {
                (*list)[size_t(hoverIndex_)].angle = kHiddenGuidelineAngle;
                Guides()->UpdateGuidelines(true);
            }
        }
        DragTo(QPoint(point.x, point.y), modifiers);
        if (!viewport_)
            return;
        if (!autoScroll.enabled) {
            const ISize size = viewport_->ViewportSize();
            if (point.x >= 0 && point.x < size.w && point.y >= 0 && point.y < size.h)
                autoScroll.enabled = true;
        }
        autoScroll.Update(this, Window(), point);
        return;
    }
    if (rulerMode_)
        return;
    UpdateHover(QPoint(point.x, point.y), modifiers);
    if (hoverIndex_ >= 0 && consumed)
        *consumed = true;
}

// Recomputes dragCopy_ from the untouched startCopy_ on each call, so rounding and snapping errors
// do not add up over a long drag.
void GuideTool::DragTo(const QPoint& pointIn, int modifiers)
{
    if (!viewport_ || pointIn == pressPoint_)
        return;
    DPoint point(pointIn.x(), pointIn.y());
    // Alt with Shift leaves the position exact. Otherwise Ctrl goes to multiples of ten image
    // pixels, and without Ctrl or Alt the point snaps, except while turning. Whenever the image
    // position changes, the viewport point is recomputed too, since turning and the info panel use
    // it.
    if (!holds(modifiers, Qt::ShiftModifier | Qt::AltModifier)) {
        DPoint p = viewport_->ViewportToImage(point);
        if (modifiers & Qt::ControlModifier) {
            // Cuts toward zero: 137.8 becomes 130 and -13 becomes -10.
            p = DPoint(std::trunc(p.x / 10) * 10, std::trunc(p.y / 10) * 10);
            point = viewport_->ImageToViewport(p);
        } else if (!(modifiers & Qt::AltModifier) && dragMode_ != kGuidePartRotate && CanSnap()) {
            const DPoint correction = SnapPoint(p);
            p = p + correction;
            point = viewport_->ImageToViewport(p);
        }
    }
    // The start point is mapped again on each call because the view may have scrolled in the
    // meantime; timerEvent shifts pressPoint_ to match.
    const DPoint a = viewport_->ViewportToImage(DPoint(pressPoint_.x(), pressPoint_.y()));
    const DPoint c = viewport_->ViewportToImage(point);
    const DPoint delta = c - a;
    const DRect visible = ViewRectInImage();
    switch (dragMode_) {
    case kGuidePartNew:
    case kGuidePartLine:
        moveGuideline(startCopy_, dragCopy_, delta);
        break;
    case kGuidePartPivot:
        slideGuidelinePivot(startCopy_, dragCopy_, delta);
        break;
    case kGuidePartEnd1:
    case kGuidePartEnd2:
        // When the helper refuses the position, the preview keeps its last state.
        if (!dragGuidelineEnd(startCopy_, dragCopy_, dragMode_ == kGuidePartEnd2, delta, visible))
            return;
        break;
    case kGuidePartRotate: {
        const DPoint k = viewport_->ImageToViewport(DPoint(startCopy_.x, startCopy_.y));
        // Holds for Alt alone; Alt together with Ctrl, Shift or Meta does not count.
        const bool five = (modifiers & kModifierMask) == Qt::AltModifier;
        float angle = dragCopy_.angle;
        // The turn is measured from where the pointer went down on the
        // handle: the guideline's own point, where the drag is anchored,
        // gives no direction.
        if (!rotatedGuidelineAngle(startCopy_.angle, k, DPoint(pressPointer_.x(), pressPointer_.y()), point, five,
                                   dragCopy_.angle, angle))
            return;
        dragCopy_.angle = angle;
        break;
    }
    default:
        return;
    }
    // Comes before the handles, the preview line and the markers, since the segment ends it renews
    // are what gets drawn.
    updateVisibleSegment(dragCopy_, visible);
    if (!rulerMode_)
        PlaceRotationHandles(dragCopy_);
    guideLine_.BeginUpdate();
    guideLine_.UpdateLine(kLineId, viewport_->ImageToViewport(DPoint(dragCopy_.x1, dragCopy_.y1)),
                          viewport_->ImageToViewport(DPoint(dragCopy_.x2, dragCopy_.y2)));
    guideLine_.EndUpdate();
    guideLine_.SetVisible(true);
    if (!rulerMode_)
        UpdateMarkers();
    ShowFeedback(c, QPoint(roundedInt(point.x), roundedInt(point.y)));
}

// Turning shows the angle alone. A vertical guideline shows only X and a horizontal one only Y, as
// the other coordinate does not place it; an angled one shows both in a small table. Dragging an
// end of a vertical or horizontal guideline adds the angle on a second line.
QString GuideTool::FeedbackText(int dragMode, const Guideline& drag, const DPoint& c, int unit,
                                const DPoint& resolution, const ISize& imageSize)
{
    if (dragMode == kGuidePartRotate)
        return angleText(drag.angle);
    const QString suffix = MouseInfoPanel::UnitSuffix(unit);
    const QString x = MouseInfoPanel::CoordinateText(c.x, unit, resolution.x, imageSize.w, 1);
    const QString y = MouseInfoPanel::CoordinateText(c.y, unit, resolution.y, imageSize.h, 1);
    const GuidelineOrientation o = guidelineOrientation(drag.angle);
    if (o == GuidelineOrientation::Angled)
        return QStringLiteral("<html><body><table><tr><td align=right>X: </td><td align=right>%1%2</td></tr><tr>"
                              "<td align=right>Y: </td><td align=right>%3%4</td></tr></table></body></html>")
            .arg(x, suffix, y, suffix);
    QString text = o == GuidelineOrientation::Vertical ? QStringLiteral("%1: %2%3").arg(QStringLiteral("X"), x, suffix)
                                                       : QStringLiteral("%1: %2%3").arg(QStringLiteral("Y"), y, suffix);
    if (dragMode == kGuidePartEnd1 || dragMode == kGuidePartEnd2)
        text += QLatin1Char('\n') + angleText(drag.angle);
    return text;
}

void GuideTool::ShowFeedback(const DPoint& c, const QPoint& point)
{
    RulersAndGuides* guides = Guides();
    if (!guides || !viewport_)
        return;
    DataView::MouseInfoPanel* panel = guides->MouseInfoPanel(true);
    if (!panel)
        return;
    // Unit and resolution come from the panel itself, so the text agrees with its current
    // settings.
    panel->Label()->setText(
        FeedbackText(dragMode_, dragCopy_, c, panel->Unit(), panel->Resolution(), viewport_->BaseImageSize()));
    panel->ShowAt(point, -10);
}

void GuideTool::OnMouseRelease(const IPoint& point, int /*buttons*/, int modifiers, int button, bool* consumed,
                               qint64 timeMs, const PenState* pen)
{
    if (button != Qt::LeftButton || !dragging_)
        return;
    const QPoint p(point.x, point.y);
    // Replays the release position as a last move, so the final point counts. The left button is
    // passed explicitly because OnMouseMove insists on it, and this must run before dragging_ is
    // cleared. It is skipped only for a release exactly on the guideline's own point with no move
    // before it.
    if (p != pressPoint_ || dragMode_ != 0)
        OnMouseMove(point, Qt::LeftButton, modifiers, nullptr, timeMs, pen);
    HideInfoPanel();
    dragging_ = false;
    if (consumed)
        *consumed = true;
    autoScroll.Stop();
    RulersAndGuides* guides = Guides();
    std::vector<Guideline>* list = List();
    if (guides && list) {
        const bool isMove = dragMode_ > kGuidePartNew && !copyDrag_;
        // The index is given only when an existing entry is moved; new guidelines and copies pass
        // -1. The result tells whether there is something to commit under an undo name or whether
        // the old entry was merely put back, which needs a redraw but no undo step.
        const GuidelineReleaseResult r =
            releaseGuidelineDrag(*list, isMove ? hoverIndex_ : -1, startCopy_, dragCopy_, isMove);
        // A guideline pulled from the ruler while guidelines are hidden switches them on, as it
        // would otherwise vanish on release.
        if (r.added && rulerMode_ && !guides->GuidelinesVisible()) {
            guides->SetGuidelinesVisible(true);
            if (ImageWindow* window = Window())
                window->EmitInternalAssistantChanged();
        }
        if (!r.undoName.isEmpty()) {
            guides->UpdateGuidelines(true);
            CommitGuidelines(r.undoName);
        } else if (r.restored) {
            guides->UpdateGuidelines(true);
        }
    }
    // Cleared before EndDrag so that RestoreDraggedAngle finds nothing to do; it would otherwise
    // overwrite the angle just settled by the release with the one from the start.
    dragMode_ = 0;
    HideSnapIndicator();
    EndDrag();
    if (!rulerMode_)
        UpdateHover(p, modifiers);
}

// Undoes the hiding from OnMouseMove under the same condition. It needs dragMode_, copyDrag_ and
// hoverIndex_ as they were during the drag.
void GuideTool::RestoreDraggedAngle()
{
    std::vector<Guideline>* list = List();
    if (dragMode_ > kGuidePartNew && !copyDrag_ && list && hoverIndex_ >= 0 && size_t(hoverIndex_) < list->size()) {
        (*list)[size_t(hoverIndex_)].angle = startCopy_.angle;
        Guides()->UpdateGuidelines(true);
    }
}

void GuideTool::EndDrag()
{
    // Has to be first, because the lines below reset the state it depends on.
    RestoreDraggedAngle();
    if (dragMode_ != 0) {
        dragMode_ = 0;
        UpdateCursor(kCursorGiveBack);
    }
    guideLine_.SetVisible(false);
    // A ruler drag makes one guideline and is over; clearing the window's internal assistant ends
    // this mode, and the hover fields keep their ruler values.
    if (rulerMode_) {
        if (ImageWindow* window = Window())
            window->SetInternalAssistant(nullptr);
        return;
    }
    hoverPart_ = kGuidePartNone;
    copyHover_ = copyDrag_ = false;
    hoverIndex_ = -1;
    UpdateMarkers();
}

void GuideTool::CancelDrag(int modifiers)
{
    HideInfoPanel();
    // Cleared before the rest: UpdateHover then makes a fresh hit test, and a Detach reached from
    // EndDrag does not cancel a second time.
    dragging_ = false;
    autoScroll.Stop();
    HideSnapIndicator();
    EndDrag();
    if (viewport_)
        UpdateHover(PointerInViewport(), modifiers);
}

// Moves a guideline's own point along the line to the place clicked. The point is projected onto
// the line first, so the line itself stays where it is.
void GuideTool::OnMouseDblClick(const IPoint& point, int /*buttons*/, int /*modifiers*/, int button, bool* consumed,
                                qint64 /*timeMs*/, const PenState* /*pen*/)
{
    RulersAndGuides* guides = Guides();
    std::vector<Guideline>* list = List();
    if (rulerMode_ || !viewport_ || !guides || !list || hoverIndex_ < 0 || size_t(hoverIndex_) >= list->size())
        return;
    if (!guides->CheckGuidelinesUnlocked(nullptr)) {
        if (consumed)
            *consumed = true;
        return;
    }
    if (button != Qt::LeftButton)
        return;
    if (consumed)
        *consumed = true;
    // The hovered entry is what the press and release before the double
    // click left in the drag copy.
    dragCopy_ = (*list)[size_t(hoverIndex_)];
    const DPoint q = projectOntoGuideline(dragCopy_, viewport_->ViewportToImage(DPoint(point.x, point.y)));
    // The point is already there, so no undo step is made for an unchanged guideline.
    if (q.x == dragCopy_.x && q.y == dragCopy_.y)
        return;
    dragCopy_.x = q.x;
    dragCopy_.y = q.y;
    // Segment and handles are renewed before the copy goes back to the list, so the stored entry
    // and the markers match the new point.
    updateVisibleSegment(dragCopy_, ViewRectInImage());
    PlaceRotationHandles(dragCopy_);
    (*list)[size_t(hoverIndex_)] = dragCopy_;
    guides->UpdateGuidelines(true);
    CommitGuidelines(guidelineRefreshName());
    UpdateMarkers();
}

void GuideTool::OnWheel(const IPoint& point, int buttons, int modifiers, int delta, int /*orientation*/,
                        bool* consumed, qint64 timeMs)
{
    if (!dragging_ || !CanSnap())
        return;
    // The wheel adjusts the snap, then the move is replayed at the same position to make the
    // change visible. Outside a drag, or when snapping is not possible, the wheel is left
    // unconsumed.
    NudgeSnap(delta);
    OnMouseMove(point, buttons, modifiers, nullptr, timeMs, nullptr);
    if (consumed)
        *consumed = true;
}

void GuideTool::OnKeyPress(int key, int modifiers, bool /*autoRepeat*/, bool* consumed, qint64 timeMs)
{
    if (dragging_) {
        // Keys are swallowed for the whole drag, including those that have no meaning here.
        if (consumed)
            *consumed = true;
        if (key == Qt::Key_Escape) {
            CancelDrag(modifiers);
            return;
        }
        // Alt suspends snapping, so the move is replayed at the current pointer position to show
        // the unsnapped place without waiting for the mouse.
        if (key == Qt::Key_Alt && dragMode_ != kGuidePartRotate && viewport_) {
            HideSnapIndicator();
            const QPoint p = PointerInViewport();
            OnMouseMove(IPoint(p.x(), p.y()), Qt::LeftButton, modifiers, nullptr, timeMs, nullptr);
        }
        return;
    }
    if (rulerMode_)
        return;
    int m = modifiers;
    // The press of Shift itself counts as Shift held, whether or not modifiers already includes
    // it.
    if (key == Qt::Key_Shift)
        m |= Qt::ShiftModifier;
    if (m & (Qt::ShiftModifier | Qt::AltModifier)) {
        const bool copy = holds(m, Qt::AltModifier | Qt::ShiftModifier);
        // The cursor is set only when the copy state flips, so key repeats cause no further work.
        if (copy != copyHover_) {
            copyHover_ = copy;
            UpdateToolCursor();
            if (hoverIndex_ >= 0 && consumed)
                *consumed = true;
        }
    }
}

void GuideTool::OnKeyRelease(int key, int modifiers, bool /*autoRepeat*/, bool* consumed, qint64 timeMs)
{
    if (dragging_) {
        if (consumed)
            *consumed = true;
        if (key == Qt::Key_Alt && dragMode_ != kGuidePartRotate && viewport_) {
            // Snapping starts afresh once Alt is up. The Alt bit is masked out of the replayed
            // move, since DragTo would skip snapping if it were still set.
            ResetSnap();
            const QPoint p = PointerInViewport();
            OnMouseMove(IPoint(p.x(), p.y()), Qt::LeftButton, modifiers & ~Qt::AltModifier, nullptr, timeMs,
                        nullptr);
        }
        return;
    }
    if (rulerMode_)
        return;
    int m = modifiers;
    // The mirror of the press: the released Shift no longer counts. Letting go of Shift with Alt
    // still down leaves Alt alone, so the copy cursor turns back into the plain one.
    if (key == Qt::Key_Shift)
        m &= ~Qt::ShiftModifier;
    if (m & (Qt::ShiftModifier | Qt::AltModifier)) {
        const bool copy = holds(modifiers, Qt::AltModifier | Qt::ShiftModifier) && key != Qt::Key_Shift;
        if (copy != copyHover_) {
            copyHover_ = copy;
            UpdateToolCursor();
            if (hoverIndex_ >= 0 && consumed)
                *consumed = true;
        }
    }
}

void GuideTool::timerEvent(QTimerEvent* event)
{
    // Other timers go to the base class; a negative id means auto-scroll is not running.
    if (event->timerId() != autoScroll.TimerId() || autoScroll.TimerId() < 0) {
        QObject::timerEvent(event);
        return;
    }
    if (std::fabs(autoScroll.velocity.x) <= 1e-6 && std::fabs(autoScroll.velocity.y) <= 1e-6) {
        autoScroll.Stop();
        return;
    }
    const QPoint shift(roundedInt(autoScroll.velocity.x), roundedInt(autoScroll.velocity.y));
    // Both anchors move along with the scrolled content, so they stay on the same image place: at
    // a velocity of 10 to the right, an anchor at x = 300 goes to 290. Without this the scrolled
    // distance would be missing from the drag.
    pressPoint_ -= shift;
    pressPointer_ -= shift;
    // The pointer may rest while the view scrolls, so the drag is carried on from here with the
    // current pointer and keys. State is checked inside the callback because the drag may be over
    // by then.
    autoScroll.Step(this, Window(), [this] {
        if (dragging_ && viewport_)
            DragTo(PointerInViewport(), int(QGuiApplication::keyboardModifiers()));
    });
}

} // namespace Pelor::DataView
