#pragma once

// The view aids of one image window: the ruler origin and the document
// resolution, the guidelines with their visible segments, the grid and the
// pixel grid, and the snapping engine every view tool uses, drawn over the
// image as decorations of the window's viewports. A plain object, created by
// the window after its viewports exist and destroyed with it.

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "dataview/Guideline.h"
#include "dataview/GridLines.h"
#include "dataview/Snapping.h"
#include "dataview/gpu/Decoration.h"

#include <QColor>
#include <QPointer>

#include <vector>

class QPoint;
class QRect;
class QWidget;

namespace Pelor::GPU {
class FastViewport;
}

namespace Pelor::DataView {

class CornerWidget;
class GuideTool;
class MouseInfoPanel;
class Ruler;

// The colours of the rulers and their unit.
struct RulerColors {
    QColor background = QColor(255, 255, 255);
    QColor marks = QColor(0, 0, 0);
    QColor mouseMark = QColor(136, 136, 136);
    int unit = 0;  // row of the units table

    // Fills the colours from the style's extended palette ("RulersBackground",
    // "RulersMarks", "RulersMouseMark"), with the defaults above where the
    // style has none; the unit becomes pixels.
    void Init();
};

class RulersAndGuides {
public:
    // window: the owner, parent of message boxes and of the rulers and the
    // corner (made when there is a window); viewport1 may be null.
    // Decorations are connected to the viewports that exist.
    RulersAndGuides(QWidget* window, GPU::FastViewport* viewport0, GPU::FastViewport* viewport1 = nullptr);
    ~RulersAndGuides();
    RulersAndGuides(const RulersAndGuides&) = delete;
    RulersAndGuides& operator=(const RulersAndGuides&) = delete;

    // Guidelines.
    void SetGuidelines(const std::vector<Guideline>& guidelines);
    std::vector<Guideline>& Guidelines() { return guidelines_; }
    const std::vector<Guideline>& Guidelines() const { return guidelines_; }
    // Callers that changed the list redraw it, recomputing every segment when
    // asked.
    void UpdateGuidelines(bool recompute);
    void SetGuidelinesVisible(bool visible);
    bool GuidelinesVisible() const { return guidelinesShown_; }
    void SetGuidelinesLocked(bool locked) { guidelinesLocked_ = locked; }
    bool GuidelinesLocked() const { return guidelinesLocked_; }
    // True when the guidelines may be edited; when locked, tells the user
    // (parent null: the window) and returns false.
    bool CheckGuidelinesUnlocked(QWidget* parent);
    void GuidelineStyle(QColor& color, int& stipple) const;
    // Recomputes (when the visible rectangle changed) and draws the
    // guidelines of a viewport; nothing for a missing or hidden viewport.
    void DrawGuidelines(int viewport);

    // Snapping.
    int SnapTargets() const { return snapTargets_; }
    bool SnappingOn() const { return snapping_; }
    bool CanSnap(int mask, int viewport) const;
    // Snaps a point in image pixels of viewport 0 to the targets of mask and
    // draws the indicator; returns the correction (snapped point - point) and
    // which coordinates snapped.
    DPoint Snap(const DPoint& point, int snapped[2], int mask);
    void HideSnapIndicator();
    void SetSnapRects(const std::vector<DRect>& rects);
    void SetSnapPoints(const std::vector<DPoint>& points);
    const std::vector<DPoint>& SnapPoints() const { return snapPointsB_; }

    // Ruler origin and document resolution.
    IPoint Origin() const { return origin_; }
    // Stores the origin and redraws the grid of both viewports, which is
    // anchored there.
    void SetOrigin(const IPoint& origin);
    // Values that are not finite or not above 0 become 72 pixels per inch.
    void SetResolution(const DPoint& pixelsPerInch);
    DPoint Resolution() const { return resolution_; }
    void SetRulerColors(const RulerColors& colors);
    void GetRulerColors(RulerColors& colors) const { colors = rulerColors_; }
    // The rulers' unit (of the colour record); a change repaints them.
    void SetRulerUnit(int unit);
    int RulerThickness() const;

    // Rulers and corner.
    // The viewport the rulers graduate.
    GPU::FastViewport* MainViewport() const { return Viewport(0); }
    Ruler* VerticalRuler() const;
    Ruler* HorizontalRuler() const;
    CornerWidget* Corner() const;
    void SetRulersVisible(bool visible) { rulersShown_ = visible; }
    bool RulersVisible() const { return rulersShown_; }
    // Whether a press on a ruler drags out a new guideline, and the guide
    // tool (ruler mode, owned by its maker) that does it.
    void SetRulerGuides(bool on) { rulerGuides_ = on; }
    bool RulerGuides() const { return rulerGuides_; }
    void SetRulerGuideTool(GuideTool* tool);
    GuideTool* RulerGuideTool() const;
    // Which ruler started the current guideline drag: 1 the vertical one, 0
    // the horizontal one.
    int DraggedRuler() const { return draggedRuler_; }
    void SetDraggedRuler(int ruler) { draggedRuler_ = ruler; }
    // Places the rulers and the corner along the top and left of area
    // (inclusive right and bottom) and takes their room from it; hides them
    // while rulers are not shown.
    void LayoutRulers(QRect& area);
    // The global pointer position for the rulers' mouse marks.
    void SetMousePosition(const QPoint& global);
    void Retranslate();

    // The window these aids belong to (the parent of the rulers, the corner
    // and the info panel).
    QWidget* Window() const;
    // The floating panel beside the pointer that dragging tools fill; made
    // (a child of the window) when missing and create is set, else null.
    DataView::MouseInfoPanel* MouseInfoPanel(bool create);

    // Grid and pixel grid.
    void DrawGrid(int viewport);
    void DrawPixelGrid(int viewport);
    // The switches the program has no command for yet.
    void SetGridVisible(bool visible) { gridShown_ = visible; }
    bool GridVisible() const { return gridShown_; }
    void SetPixelGridVisible(bool visible) { pixelGridShown_ = visible; }
    bool PixelGridVisible() const { return pixelGridShown_; }
    void SetGridSpacing(double spacing, int subdivisions, int unit);
    GridGeometry Grid() const;

    // Redraws after a view change.
    void Update(bool rulers, bool grid, bool pixelGrid, bool guidelines);

    // The decorations, for the viewports' owners and for tests.
    GPU::Decoration& GridDecoration(int viewport) { return gridDecoration_[viewport & 1]; }
    GPU::Decoration& PixelGridDecoration(int viewport) { return pixelGridDecoration_[viewport & 1]; }
    GPU::Decoration& GuidelineDecoration() { return guidelineDecoration_[0]; }
    GPU::Decoration& SnapIndicator() { return snapIndicator_; }

private:
    GPU::FastViewport* Viewport(int index) const;
    GPU::FastViewport* VisibleViewport(int index) const;
    SnapScene Scene(const GPU::FastViewport* viewport, int mask) const;
    void ForgetVisibleRect();
    void SetUpGridDecorations(int index);
    void RepaintRulers();

    IPoint origin_;
    DPoint resolution_{72.0, 72.0};
    int draggedRuler_ = 0;
    QPointer<QWidget> window_;
    QPointer<GPU::FastViewport> viewports_[2];
    DRect visibleRect_;
    std::vector<Guideline> guidelines_;
    std::vector<DPoint> snapPointsA_;
    std::vector<DRect> snapRects_;
    std::vector<DPoint> snapPointsB_;
    int snapTargets_ = kSnapAllTargets;
    bool snapping_ = true;
    bool rulersShown_ = false;
    bool gridShown_ = false;
    bool pixelGridShown_ = false;
    bool guidelinesShown_ = false;
    bool guidelinesLocked_ = false;
    bool secondViewportDecorated_ = false;
    QColor gridColor_ = QColor(Qt::gray);
    double gridSpacing_ = 100.0;
    int gridSubdivisions_ = 4;
    int gridUnit_ = 0;
    int gridMajorStipple_ = 0x17777;
    int gridMinorStipple_ = 0x15555;
    double pixelGridMinZoom_ = 6.0;
    QColor pixelGridColor_ = QColor(Qt::white);
    double pixelGridOpacity_ = 0.25;
    int pixelGridStipple_ = 0x1ffff;
    QColor guidelineColor_ = QColor(0, 255, 255);
    int guidelineStipple_ = 0x1ffff;
    RulerColors rulerColors_;
    QPointer<Ruler> verticalRuler_;
    QPointer<Ruler> horizontalRuler_;
    QPointer<CornerWidget> corner_;
    QPointer<DataView::MouseInfoPanel> infoPanel_;
    QPointer<GuideTool> rulerGuideTool_;
    bool rulerGuides_ = false;
    GPU::Decoration gridDecoration_[2];
    GPU::Decoration pixelGridDecoration_[2];
    GPU::Decoration guidelineDecoration_[2];
    GPU::Decoration snapIndicator_;
    // Reused point lists (pairs of viewport points, one pair per line).
    std::vector<DPoint> scratch_[3];
};

} // namespace Pelor::DataView
