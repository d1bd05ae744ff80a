#pragma once

// Paints the graduation of one viewport into a ruler's cached pixmap: the
// background, a full-length line with the distance from the ruler origin at
// every label step, major and minor ticks between them, and the ruler's
// edges.

#include "dataview/RulerGraduation.h"

class QPixmap;

namespace Pelor::GPU {
class FastViewport;
}

namespace Pelor::DataView {

class RulersAndGuides;
struct RulerColors;

// The inputs of one ruler segment along its axis, in viewport pixels.
struct RulerAxis {
    double unitPixels = 1;   // u: pixels per unit
    double originPixels = 0; // where the ruler origin lies
    double length = 0;       // the viewport's width or height
};

// The axis of a viewport for a horizontal (orientation 1) or vertical
// (orientation 2) ruler: the image rectangle on screen gives the start and,
// for percent, the extent; without a base image the viewport's own size and
// zoom 1 stand in. The origin is in image pixels, the resolution in pixels
// per inch along the axis.
RulerAxis rulerAxis(const GPU::FastViewport& viewport, int orientation, int unit, double origin, double resolution);

// Paints the segment of viewport at offset (pixels along the ruler) into
// pixmap with the owner's origin and the colours' unit.
void DrawRulerSegment(QPixmap& pixmap, int orientation, const GPU::FastViewport& viewport, int offset,
                      const RulersAndGuides& owner, const RulerColors& colors, double resolutionX,
                      double resolutionY);

} // namespace Pelor::DataView
