#pragma once

// The geometry of the guide tool, apart from any window: which guideline and
// which of its parts lie under the pointer, where the rotation handles sit,
// and what one drag step (move, slide of the pivot, drag of a segment end,
// rotation) and the release make of a guideline and of the window's list.
// Points are image pixels unless a name says viewport; tolerances are image
// lengths the caller derives from the zoom.

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "dataview/Guideline.h"

#include <QString>

#include <vector>

namespace Pelor::DataView {

// What lies under the pointer (the tool's hover part).
enum GuidePart : int {
    kGuidePartNone = 0,
    kGuidePartNew = 1,      // a new guideline dragged out of a ruler
    kGuidePartLine = 2,     // the line itself: move
    kGuidePartPivot = 3,    // the guideline's point: slide along the line
    kGuidePartEnd1 = 4,     // the first end of the visible segment
    kGuidePartEnd2 = 5,     // the second end
    kGuidePartRotate = 6,   // one of the two rotation handles
};

// Hover tolerance and handle distances, viewport pixels.
constexpr double kGuideHoverPixels = 4.0;
constexpr double kGuideHandleBasePixels = 10.0;
constexpr double kGuideHandleScalePixels = 7.0;
constexpr double kGuideSquareOffsetPixels = 4.5;

// The names of the undo steps a drag or the dialog commits.
QString guidelineNewName();        // "New Guidelines"
QString guidelineRefreshName();    // "Refresh Guidelines"
QString guidelineDeleteName();     // "Delete Guideline"
QString guidelineChangingName();   // "Changing Guidelines"

// Distance from p to a guideline: horizontal distance to a vertical one,
// vertical distance to a horizontal one, perpendicular distance to the line
// through the visible segment of an angled one (the distance to its point
// when the segment has no length).
double guidelineDistance(const Guideline& g, const DPoint& p);

// The guideline nearest to p within tolerance (strictly closer than
// tolerance + 0.1; ties keep the earlier one), skipping hidden entries and
// those whose visible segment is empty; -1 when none.
int hoveredGuideline(const std::vector<Guideline>& list, const DPoint& p, double tolerance);

// The rotation handles of g at distance d from its point along the segment
// towards each end (a zero-length direction leaves a handle on the point).
// False, with the handles untouched, when the segment is empty.
bool guidelineRotationHandles(const Guideline& g, double d, DPoint& handle1, DPoint& handle2);

// The part of a hovered guideline under p: the first of pivot, handle 1,
// handle 2, first end, second end that lies strictly closer than tolerance,
// else the line.
int guidelineHoverPart(const Guideline& g, const DPoint& handle1, const DPoint& handle2, const DPoint& p,
                       double tolerance);

// One drag step. start is the guideline at the press, drag the guideline as
// dragged so far (it receives the result), delta the pointer's movement since
// the press in image pixels.
// Move (the line, or a new guideline): a vertical guideline moves in x, a
// horizontal one in y, an angled one in both.
void moveGuideline(const Guideline& start, Guideline& drag, const DPoint& delta);
// Slides the point along the line of drag's visible segment: the moved point
// projected onto it. Nothing when that segment has no length.
void slideGuidelinePivot(const Guideline& start, Guideline& drag, const DPoint& delta);
// Drags one end of start's visible segment (second: the second end) while
// the other stays: an end on the left or right edge of visible slides up and
// down, any other end left and right; the point keeps its share of the
// segment and the angle follows the new direction, rounded to 0.01 degrees.
// False, with drag untouched, when the point lies on the dragged end, the
// segment has no length or the moved segment misses visible.
bool dragGuidelineEnd(const Guideline& start, Guideline& drag, bool second, const DPoint& delta,
                      const DRect& visible);
// The angle after turning the pointer around the guideline's point: start
// angle plus the turn from pressView to pointView around pivotView (viewport
// pixels), reduced into [-180, 180], rounded to multiples of 5 (fiveDegrees)
// or to 0.01 degrees. False, with angle untouched, when it differs from
// current by 0.01 or less or the inputs give no direction.
bool rotatedGuidelineAngle(float startAngle, const DPoint& pivotView, const DPoint& pressView,
                           const DPoint& pointView, bool fiveDegrees, float current, float& angle);

// The point of a double click moved onto the line of g's visible segment and
// rounded to whole pixels; g's own point when the segment has no length.
DPoint projectOntoGuideline(const Guideline& g, const DPoint& p);

// Whether two guidelines are the same: points within 1e-6, angles within
// 1e-6.
bool sameGuideline(const Guideline& a, const Guideline& b);
// The first entry of list equal to g, -1 when none.
int findGuideline(const std::vector<Guideline>& list, const Guideline& g);

// What a drag's release does to the window's list. index is the dragged
// entry (-1 for a new guideline out of a ruler), isMove a drag of an
// existing entry that is not copied (that entry is hidden while it is
// dragged). drag's point is rounded to whole pixels first. The result tells
// the undo step to commit (empty for none) and what happened; whatever the
// outcome, the dragged entry never keeps the hidden angle.
struct GuidelineReleaseResult {
    QString undoName;
    bool added = false;     // drag appended as a new guideline
    bool replaced = false;  // the moved entry became drag
    bool erased = false;    // the moved entry was dropped outside the image
    bool restored = false;  // the moved entry got its start angle back
};
GuidelineReleaseResult releaseGuidelineDrag(std::vector<Guideline>& list, int index, const Guideline& start,
                                            Guideline& drag, bool isMove);

} // namespace Pelor::DataView
