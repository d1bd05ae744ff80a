/*
 * Keeps the ruler, grid, guideline and snapping settings of one image window and turns them into
 * drawings on its viewports. The drawing methods share one path: they convert geometry to viewport
 * coordinates, collect point pairs in a scratch list and hand them to a decoration that the
 * constructor connected. A viewport that is missing or not visible is passed over, so its
 * decorations keep their last contents until a later draw. Both viewports can show the grid and
 * the pixel grid, while guidelines and the snap indicator belong to viewport 0.
 */
#include "dataview/RulersAndGuides.h"

#include "app/ProductInfo.h"
#include "dataview/DataViewLog.h"
#include "dataview/GuideTool.h"
#include "dataview/MouseInfoPanel.h"
#include "dataview/Ruler.h"
#include "dataview/ViewUnits.h"
#include "dataview/gpu/FastViewport.h"
#include "gui/PelorMessageBox.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleScaling.h"

#include <QCoreApplication>
#include <QRect>
#include <QWidget>

#include <cmath>
#include <limits>

namespace Pelor::DataView {

namespace RulersAndGuidesDetail {
namespace {

constexpr double kGuideDrawTolerance = 1e-6;
// The constructor adds line shapes under these ids, and the drawing methods address the same ids
// when they replace colour, stipple and points.
constexpr int kLinesId = 1;
constexpr int kMinorLinesId = 2;
// Decoration layers: the pixel grid lowest, grid and guidelines above it,
// the snap indicator on top.
constexpr int kPixelGridLayer = 0;
constexpr int kGridLayer = 2;
constexpr int kGuidelineLayer = 2;
constexpr int kSnapIndicatorLayer = 3;
constexpr int kPlainStyle = 2;

// Indices into scratch_. DrawGrid and DrawPixelGrid share the major list, DrawGuidelines and Snap
// the guide list; each clears what it uses first, so a list's contents last only until the next
// user.
enum ScratchList { kMajorList = 0, kMinorList = 1, kGuideList = 2 };

// Starts a decoration hidden, with its drawing style, on a layer.
void resetDecoration(GPU::Decoration& d, int layer)
{
    d.Reset(kPlainStyle, false, layer, 1.0f);
}

// Adds a line shape without points, so that later drawing has only to update it.
void addEmptyLines(GPU::Decoration& d, int id)
{
    d.AddLines(nullptr, 0, true, id);
}

} // namespace
} // namespace RulersAndGuidesDetail

using namespace RulersAndGuidesDetail;

// The ruler unit travels with the colours, so a reset of the colours also puts the unit back to 0.
void RulerColors::Init()
{
    background = Style::extendedColor(Style::RulersBackground, QColor(255, 255, 255));
    marks = Style::extendedColor(Style::RulersMarks, QColor(0, 0, 0));
    mouseMark = Style::extendedColor(Style::RulersMouseMark, QColor(136, 136, 136));
    unit = 0;
}

// Without a window there are no rulers and no corner, and each viewport may be null as well; the
// other methods check for this. The viewport pointers are stored first because
// SetUpGridDecorations reads them. The widgets start hidden and appear only when LayoutRulers
// places them.
RulersAndGuides::RulersAndGuides(QWidget* window, GPU::FastViewport* viewport0, GPU::FastViewport* viewport1)
    : window_(window)
{
    viewports_[0] = viewport0;
    viewports_[1] = viewport1;
    rulerColors_.Init();
    ForgetVisibleRect();
    if (window) {
        verticalRuler_ = new Ruler(2, this, window);
        horizontalRuler_ = new Ruler(1, this, window);
        corner_ = new CornerWidget(this, window);
        verticalRuler_->hide();
        horizontalRuler_->hide();
        corner_->hide();
    }
    if (viewport0) {
        SetUpGridDecorations(0);

        resetDecoration(guidelineDecoration_[0], kGuidelineLayer);
        addEmptyLines(guidelineDecoration_[0], kLinesId);
        guidelineDecoration_[0].UpdateBounds();
        viewport0->ConnectDecoration(&guidelineDecoration_[0]);

        resetDecoration(snapIndicator_, kSnapIndicatorLayer);
        snapIndicator_.SetColor(QColor(255, 0, 255));
        addEmptyLines(snapIndicator_, kLinesId);
        snapIndicator_.UpdateBounds();
        viewport0->ConnectDecoration(&snapIndicator_);
    }
    if (viewport1) {
        SetUpGridDecorations(1);
        // Tells the destructor that the second set of decorations was connected.
        secondViewportDecorated_ = true;
    }
}

// Requires viewports_[index] to be non-null; the constructor checks this before calling.
void RulersAndGuides::SetUpGridDecorations(int index)
{
    GPU::FastViewport* v = viewports_[index];

    GPU::Decoration& pixels = pixelGridDecoration_[index];
    resetDecoration(pixels, kPixelGridLayer);
    addEmptyLines(pixels, kLinesId);
    pixels.UpdateBounds();
    v->ConnectDecoration(&pixels);

    GPU::Decoration& grid = gridDecoration_[index];
    resetDecoration(grid, kGridLayer);
    // Major lines are added after 0.8 is set and minor lines after 0.4. DrawGrid later sets
    // colours and stipples but no opacity, so this is the one place where the two differ in
    // strength.
    grid.SetOpacity(0.8f);
    addEmptyLines(grid, kLinesId);
    grid.SetOpacity(0.4f);
    addEmptyLines(grid, kMinorLinesId);
    grid.UpdateBounds();
    v->ConnectDecoration(&grid);
}

// The widgets are deleted before the decorations are disconnected and the members destroyed, so
// none of them is left with a pointer to a dead owner.
RulersAndGuides::~RulersAndGuides()
{
    // The rulers and the corner refer to this object: they go with it, unless
    // the window has taken them already.
    delete verticalRuler_.data();
    delete horizontalRuler_.data();
    delete corner_.data();
    delete infoPanel_.data();
    // The decorations die with this object: none may stay connected.
    auto disconnect = [](GPU::FastViewport* v, GPU::Decoration& d) {
        if (v && v->IsConnected(&d))
            v->DisconnectDecoration(&d);
    };
    if (GPU::FastViewport* v = viewports_[0]) {
        disconnect(v, gridDecoration_[0]);
        disconnect(v, pixelGridDecoration_[0]);
        disconnect(v, guidelineDecoration_[0]);
        disconnect(v, snapIndicator_);
    }
    if (GPU::FastViewport* v = viewports_[1]; v && secondViewportDecorated_) {
        disconnect(v, gridDecoration_[1]);
        disconnect(v, pixelGridDecoration_[1]);
    }
}

// Gives null for an index other than 0 or 1, so callers test the result and not the index.
GPU::FastViewport* RulersAndGuides::Viewport(int index) const
{
    return index == 0 || index == 1 ? viewports_[index].data() : nullptr;
}

// Changes made while a viewport is hidden do not reach its decorations; they need another draw
// call once it is visible.
GPU::FastViewport* RulersAndGuides::VisibleViewport(int index) const
{
    GPU::FastViewport* v = Viewport(index);
    return v && v->IsVisible() ? v : nullptr;
}

void RulersAndGuides::ForgetVisibleRect()
{
    // NaN differs from every rectangle, so the next drawing recomputes.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    visibleRect_ = DRect(nan, nan, nan, nan);
}

// Guidelines.

void RulersAndGuides::SetGuidelines(const std::vector<Guideline>& guidelines)
{
    // When the object's own list is passed in, only the copy is skipped; the segments are still
    // recomputed and drawn.
    if (&guidelines != &guidelines_)
        guidelines_ = guidelines;
    ForgetVisibleRect();
    DrawGuidelines(0);
}

// Pass true after changing guideline positions. For a new colour or a scrolled view false is
// enough, since DrawGuidelines itself notices a different visible rectangle.
void RulersAndGuides::UpdateGuidelines(bool recompute)
{
    if (recompute)
        ForgetVisibleRect();
    DrawGuidelines(0);
}

void RulersAndGuides::SetGuidelinesVisible(bool visible)
{
    if (visible == guidelinesShown_)
        return;
    guidelinesShown_ = visible;
    ForgetVisibleRect();
    DrawGuidelines(0);
}

// Both the test and the report: when this returns false the user has already seen the message, so
// the caller just drops the edit.
bool RulersAndGuides::CheckGuidelinesUnlocked(QWidget* parent)
{
    if (!guidelinesLocked_)
        return true;
    PelorMessageBox::critical(parent ? parent : window_.data(), productNameTranslated(),
                              QCoreApplication::translate("Guidelines", "Guidelines is locked"), QMessageBox::Ok);
    return false;
}

void RulersAndGuides::GuidelineStyle(QColor& color, int& stipple) const
{
    color = guidelineColor_;
    stipple = guidelineStipple_;
}

// Each guideline keeps the segment computed for the last visible rectangle, and only a changed
// rectangle makes it be computed again. The conversion to viewport coordinates happens on every
// call. With guidelines switched off the list stays empty, and the update both hides the
// decoration and removes its old lines.
void RulersAndGuides::DrawGuidelines(int viewport)
{
    // Guidelines are drawn in viewport 0 only.
    GPU::FastViewport* v = viewport == 0 ? VisibleViewport(0) : nullptr;
    if (!v)
        return;
    const ISize size = v->ViewportSize();
    const DRect r = v->ViewportRectToImage(DRect(0, 0, size.w, size.h));
    std::vector<DPoint>& lines = scratch_[kGuideList];
    lines.clear();
    if (guidelinesShown_) {
        // Written as a negated equality so that the NaN rectangle left by ForgetVisibleRect counts
        // as changed.
        const bool recompute = !(r == visibleRect_);
        if (recompute)
            visibleRect_ = r;
        for (Guideline& g : guidelines_) {
            // Skipped before its segment is updated: a guideline that is unhidden under an
            // unchanged view needs ForgetVisibleRect first, or its old segment is drawn.
            if (isHiddenGuideline(g))
                continue;
            if (recompute)
                updateVisibleSegment(g, r);
            const DPoint a = v->ImageToViewport(DPoint(g.x1, g.y1));
            const DPoint b = v->ImageToViewport(DPoint(g.x2, g.y2));
            // A segment whose ends meet on screen has no length and is left out.
            if (std::fabs(a.x - b.x) > kGuideDrawTolerance || std::fabs(a.y - b.y) > kGuideDrawTolerance) {
                lines.push_back(a);
                lines.push_back(b);
            }
        }
    }
    GPU::Decoration& d = guidelineDecoration_[0];
    d.SetVisible(guidelinesShown_);
    d.BeginUpdate();
    d.SetShapeColor(kLinesId, guidelineColor_);
    d.SetShapeStipple(kLinesId, guidelineStipple_);
    d.UpdateLines(kLinesId, lines.data(), lines.size());
    d.EndUpdate();
}

// Snapping.

SnapScene RulersAndGuides::Scene(const GPU::FastViewport* viewport, int mask) const
{
    // The scene points at this object's lists and does not copy them, so use it before any of them
    // changes and do not keep it. Without a viewport the zoom, base size and selection bounds stay
    // at their defaults.
    SnapScene s;
    if (viewport) {
        s.zoom = viewport->ImageZoom();
        const ISize base = viewport->BaseImageSize();
        s.baseWidth = base.w;
        s.baseHeight = base.h;
        if (mask & kSnapSelectionBounds)
            s.selectionBounds = viewport->SelectionBounds();
    }
    s.gridShown = gridShown_;
    s.grid = Grid();
    s.rects = &snapRects_;
    s.pointsA = &snapPointsA_;
    s.pointsB = &snapPointsB_;
    s.guidelinesShown = guidelinesShown_;
    s.guidelines = &guidelines_;
    return s;
}

bool RulersAndGuides::CanSnap(int mask, int viewport) const
{
    return canSnap(Scene(Viewport(viewport), mask), snapping_, snapTargets_, mask);
}

// Returns the correction for the point, not the snapped point, and reports in snapped what
// happened on each axis. Without a viewport 0 both flags and the correction are zero.
DPoint RulersAndGuides::Snap(const DPoint& point, int snapped[2], int mask)
{
    snapped[0] = snapped[1] = 0;
    GPU::FastViewport* v = Viewport(0);
    if (!v)
        return DPoint(0, 0);
    const SnapScene scene = Scene(v, mask);
    // snapPoint receives the mask but neither snapping_ nor snapTargets_; those two are weighed in
    // CanSnap.
    const SnapOutcome out = snapPoint(scene, point, mask);
    snapped[0] = out.snapped[0];
    snapped[1] = out.snapped[1];
    if (snapping_) {
        std::vector<DPoint>& lines = scratch_[kGuideList];
        lines.clear();
        snapIndicatorLines(out, scene.zoom, lines);
        // The indicator lines are in image coordinates, while the decoration takes viewport
        // coordinates.
        for (DPoint& p : lines)
            p = v->ImageToViewport(p);
        // Shown even when there are no lines to draw. Only HideSnapIndicator turns it off again,
        // so it has to be called when the snapping gesture ends.
        snapIndicator_.SetVisible(true);
        snapIndicator_.BeginUpdate();
        snapIndicator_.UpdateLines(kLinesId, lines.data(), lines.size());
        snapIndicator_.EndUpdate();
    }
    return out.correction;
}

void RulersAndGuides::HideSnapIndicator()
{
    snapIndicator_.SetVisible(false);
}

void RulersAndGuides::SetSnapRects(const std::vector<DRect>& rects)
{
    if (&rects != &snapRects_)
        snapRects_ = rects;
}

void RulersAndGuides::SetSnapPoints(const std::vector<DPoint>& points)
{
    // Replaces only the second point list; snapPointsA_ also takes part in snapping and is left as
    // it is.
    if (&points != &snapPointsB_)
        snapPointsB_ = points;
}

// Origin, resolution, ruler colours.

void RulersAndGuides::RepaintRulers()
{
    if (corner_)
        corner_->update();
    for (Ruler* r : {verticalRuler_.data(), horizontalRuler_.data()}) {
        if (r) {
            // update() alone would paint the cached pixmap again; the dirty flag makes the ruler
            // redraw its graduation.
            r->MarkDirty();
            r->update();
        }
    }
}

// Both the ruler labels and the grid count from the origin, so both are redrawn. The pixel grid
// follows the image's pixels and does not depend on it.
void RulersAndGuides::SetOrigin(const IPoint& origin)
{
    if (origin == origin_)
        return;
    origin_ = origin;
    RepaintRulers();
    DrawGrid(0);
    DrawGrid(1);
}

void RulersAndGuides::SetResolution(const DPoint& pixelsPerInch)
{
    // A document resolution that cannot be divided by falls back to 72 pixels
    // per inch, so that rulers, grid and every reader of Resolution() can
    // divide by it.
    const DPoint usable = usableResolution(pixelsPerInch);
    if (!(usable == DPoint(pixelsPerInch.x, pixelsPerInch.y)))
        qCWarning(dataViewLog) << "Document resolution" << pixelsPerInch.x << pixelsPerInch.y
                               << "is not usable: rulers and grid measure with 72 pixels per inch";
    // Compared after the fallback, so a second unusable value is logged again but repaints nothing
    // if 72 is already in use.
    if (usable == resolution_)
        return;
    resolution_ = usable;
    RepaintRulers();
}

void RulersAndGuides::SetRulerColors(const RulerColors& colors)
{
    if (colors.background == rulerColors_.background && colors.marks == rulerColors_.marks &&
        colors.mouseMark == rulerColors_.mouseMark && colors.unit == rulerColors_.unit)
        return;
    // This replaces the unit too, so a caller that wants to change only colours must pass the
    // current unit along.
    rulerColors_ = colors;
    RepaintRulers();
}

void RulersAndGuides::SetRulerUnit(int unit)
{
    if (unit == rulerColors_.unit)
        return;
    rulerColors_.unit = unit;
    RepaintRulers();
}

Ruler* RulersAndGuides::VerticalRuler() const
{
    return verticalRuler_.data();
}

Ruler* RulersAndGuides::HorizontalRuler() const
{
    return horizontalRuler_.data();
}

CornerWidget* RulersAndGuides::Corner() const
{
    return corner_.data();
}

// Takes the rulers' strips off area and leaves the rest for the view; with rulers off or absent,
// area stays unchanged. For an area from (0, 0) to (799, 599) and thickness 13, the corner covers
// 0 to 11 both ways, the horizontal ruler runs from (12, 0) to (797, 12) and the vertical one from
// (0, 12) to (12, 597). The area then starts at (13, 13).
void RulersAndGuides::LayoutRulers(QRect& area)
{
    if (!verticalRuler_ || !horizontalRuler_ || !corner_)
        return;
    if (!rulersShown_) {
        verticalRuler_->hide();
        horizontalRuler_->hide();
        corner_->hide();
        return;
    }
    const int t = RulerThickness();
    corner_->setGeometry(QRect(QPoint(area.left(), area.top()), QPoint(area.left() + t - 2, area.top() + t - 2)));
    horizontalRuler_->setGeometry(
        QRect(QPoint(area.left() + t - 1, area.top()), QPoint(area.right() - 2, area.top() + t - 1)));
    // The top moves before the vertical ruler is placed, because that ruler's position is derived
    // from the new top. Moving the left edge has to wait until after it.
    area.setTop(area.top() + t);
    verticalRuler_->setGeometry(
        QRect(QPoint(area.left(), area.top() - 1), QPoint(area.left() + t - 1, area.bottom() - 2)));
    area.setLeft(area.left() + t);
    corner_->show();
    horizontalRuler_->show();
    verticalRuler_->show();
    RepaintRulers();
    DrawGrid(0);
    DrawGrid(1);
    DrawPixelGrid(0);
    DrawPixelGrid(1);
    DrawGuidelines(0);
}

// The rulers are not marked dirty: only the mark moves, so the cached graduation can be painted
// again on each mouse move.
void RulersAndGuides::SetMousePosition(const QPoint& global)
{
    for (Ruler* r : {verticalRuler_.data(), horizontalRuler_.data()}) {
        if (r) {
            r->SetMousePos(global);
            r->update();
        }
    }
}

void RulersAndGuides::Retranslate()
{
    for (Ruler* r : {verticalRuler_.data(), horizontalRuler_.data()})
        if (r)
            r->Retranslate();
}

int RulersAndGuides::RulerThickness() const
{
    // Rounded down to whole pixels: a scale of 1.5 gives 19.5 and so 19.
    return int(std::trunc(13 * Style::uiScale()));
}

// Grid and pixel grid.

void RulersAndGuides::SetGridSpacing(double spacing, int subdivisions, int unit)
{
    // Only stores the values. Snapping sees them at once through Grid(), the drawn lines with the
    // next DrawGrid.
    gridSpacing_ = spacing;
    gridSubdivisions_ = subdivisions;
    gridUnit_ = unit;
}

GridGeometry RulersAndGuides::Grid() const
{
    GridGeometry g;
    g.origin = origin_;
    g.resolution = resolution_;
    g.spacing = gridSpacing_;
    g.subdivisions = gridSubdivisions_;
    g.unit = gridUnit_;
    return g;
}

// An image rectangle without width or height counts as invisible; the lists then stay empty, so
// the update hides the grid and drops its old lines.
void RulersAndGuides::DrawGrid(int viewport)
{
    GPU::FastViewport* v = VisibleViewport(viewport);
    if (!v)
        return;
    std::vector<DPoint>& major = scratch_[kMajorList];
    std::vector<DPoint>& minor = scratch_[kMinorList];
    major.clear();
    minor.clear();
    GridView view;
    view.zoom = v->ImageZoom();
    const ISize base = v->BaseImageSize();
    view.imageInViewport = v->ImageRectToViewport(IRect(0, 0, base.w, base.h));
    const IRect& e = view.imageInViewport;
    const bool visible = gridShown_ && e.left < e.right && e.top < e.bottom;
    if (visible) {
        view.visibleArea = v->ImageRectToViewport(v->VisibleImageRect());
        gridLines(Grid(), view, major, minor);
    }
    GPU::Decoration& d = gridDecoration_[viewport];
    d.BeginUpdate();
    d.SetVisible(visible);
    d.SetShapeColor(kLinesId, gridColor_);
    d.SetShapeStipple(kLinesId, gridMajorStipple_);
    d.UpdateLines(kLinesId, major.data(), major.size());
    d.SetShapeColor(kMinorLinesId, gridColor_);
    d.SetShapeStipple(kMinorLinesId, gridMinorStipple_);
    d.UpdateLines(kMinorLinesId, minor.data(), minor.size());
    d.EndUpdate();
}

// Visibility and opacity both depend on the zoom, so this has to run again after each zoom change,
// even if no setting has changed.
void RulersAndGuides::DrawPixelGrid(int viewport)
{
    GPU::FastViewport* v = VisibleViewport(viewport);
    if (!v)
        return;
    std::vector<DPoint>& lines = scratch_[kMajorList];
    lines.clear();
    const double zoom = v->ImageZoom();
    const ISize base = v->BaseImageSize();
    const IRect e = v->ImageRectToViewport(IRect(0, 0, base.w, base.h));
    const bool visible = pixelGridVisible(pixelGridShown_, zoom, pixelGridMinZoom_, e);
    if (visible) {
        PixelGridView view;
        view.zoom = zoom;
        view.imageToViewport = v->ImageToViewportTransform();
        view.imageSize = base;
        view.viewportSize = v->ViewportSize();
        view.visibleImage = v->VisibleImageRect();
        // Derived from visibleImage, which must be set first.
        view.visibleArea = v->ImageRectToViewport(view.visibleImage);
        pixelGridLines(view, lines);
    }
    GPU::Decoration& d = pixelGridDecoration_[viewport];
    d.BeginUpdate();
    d.SetVisible(visible);
    d.SetShapeOpacity(kLinesId, float(pixelGridOpacity(zoom, pixelGridMinZoom_, pixelGridOpacity_)));
    d.SetShapeColor(kLinesId, pixelGridColor_);
    d.SetShapeStipple(kLinesId, pixelGridStipple_);
    d.UpdateLines(kLinesId, lines.data(), lines.size());
    d.EndUpdate();
}

// Guidelines are redrawn without forgetting the visible rectangle, so an edited list needs
// UpdateGuidelines(true) or SetGuidelines instead.
void RulersAndGuides::Update(bool rulers, bool grid, bool pixelGrid, bool guidelines)
{
    if (rulers)
        RepaintRulers();
    if (grid) {
        DrawGrid(0);
        DrawGrid(1);
    }
    if (pixelGrid) {
        DrawPixelGrid(0);
        DrawPixelGrid(1);
    }
    if (guidelines)
        DrawGuidelines(0);
}

void RulersAndGuides::SetRulerGuideTool(GuideTool* tool)
{
    // The tool is not owned: the destructor does not delete it.
    rulerGuideTool_ = tool;
}

GuideTool* RulersAndGuides::RulerGuideTool() const
{
    return rulerGuideTool_.data();
}

QWidget* RulersAndGuides::Window() const
{
    return window_.data();
}

// The panel is made on the first call with create set and reused afterwards. With create false the
// result may be null.
DataView::MouseInfoPanel* RulersAndGuides::MouseInfoPanel(bool create)
{
    // Inside the class the plain name means this method, so the type needs its namespace.
    if (!infoPanel_ && create)
        infoPanel_ = new DataView::MouseInfoPanel(this, window_.data());
    return infoPanel_.data();
}

} // namespace Pelor::DataView
