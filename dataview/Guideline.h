#pragma once

// One guideline of an image window: a point and a direction in image pixels,
// with the part of it that crosses the visible image rectangle cached for
// drawing, hit-testing and snapping. Documents keep guidelines as text,
// "x:y:angle" per guideline.

#include "app/DGeometry.h"

#include <QString>

#include <vector>

namespace Pelor::DataView {

struct Guideline {
    double x = 0;      // the guideline's point, image pixels
    double y = 0;
    float angle = 0;   // degrees; y grows downwards, so positive turns clockwise on screen
    // The cached visible segment, image pixels; all zero when the line misses
    // the visible rectangle.
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};

// The angle that marks an entry hidden for a while (the one being dragged):
// drawing, hit-testing and snapping skip it. It never reaches a document.
constexpr float kHiddenGuidelineAngle = 777.0f;

// Guideline coordinates are kept within this many image pixels of the image
// origin: far beyond any image, and small enough that a position at the
// largest zoom still fits an int viewport coordinate.
constexpr double kGuidelineCoordinateLimit = 1.0e7;

enum class GuidelineOrientation { Horizontal, Vertical, Angled };

// Vertical when |angle| is within 1e-6 of 90, horizontal when |angle| is
// within 1e-6 of 0 or of 180, else angled (compared as floats).
GuidelineOrientation guidelineOrientation(float angle);

inline bool isHiddenGuideline(const Guideline& g)
{
    return g.angle == kHiddenGuidelineAngle;
}

// True when both ends of the cached segment lie within 1e-6 of each other.
bool isSegmentEmpty(const Guideline& g);

// The angle brought into [-180, 180] the way stepping by 360 would leave it
// (values above 180 end in (-180, 180], values below -180 in [-180, 180)),
// by one exact remainder. False, with angle untouched, for a value that is
// not finite.
bool normalizedGuidelineAngle(double degrees, float& angle);

// Clips the segment p0-p1 to the closed rectangle r by the parametric
// (Liang-Barsky) method over [0, 1]. A coordinate difference of at most 1e-6
// counts as parallel to the boundaries of that axis; a parallel segment
// outside one of them is rejected. False, with the ends untouched, when
// nothing remains or a coordinate is not finite.
bool clipSegmentToRect(const DRect& r, DPoint& p0, DPoint& p1);

// Recomputes the cached visible segment of g within r = (left, top, right,
// bottom): the full extent of r for vertical and horizontal guidelines that
// cross it, the clipped part of a long enough segment through the point for
// angled ones, all zero when nothing remains.
void updateVisibleSegment(Guideline& g, const DRect& r);

// "x:y:angle", each with the 'g' format and 6 significant digits; the
// segment is not written.
QString GuidelineToString(const Guideline& g);

// Reads "x:y:angle" (empty parts between ':' dropped). False unless there
// are exactly three parts and each converts; fields converted before a
// failing one stay set. Values that are not finite are refused; coordinates
// are bounded by kGuidelineCoordinateLimit; the angle is normalised into
// [-180, 180]. The segment fields are left as the caller set them.
bool GuidelineFromString(Guideline& out, const QString& text);

// The form documents keep a whole list in: each guideline's text followed
// by ";".
QString GuidelinesToText(const std::vector<Guideline>& guidelines);
// Reads that form: splits at ";" dropping empty parts and keeps, in order,
// the entries that parse (their segments zero); malformed entries are
// skipped.
std::vector<Guideline> GuidelinesFromText(const QString& text);

} // namespace Pelor::DataView
