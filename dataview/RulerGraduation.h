#pragma once

// The graduation of a ruler: how many units lie between two labels, how the
// step between labels divides into major and minor ticks, and where labels
// and ticks fall along the ruler. Headless: the ruler widget paints what
// this computes.

#include <vector>

namespace Pelor::DataView {

// One row of a step table: the step between labels in units, the major
// divisions of a step and the minor divisions of a major one.
struct RulerStep {
    int step;
    int major;
    int minor;
};

// The step table of a unit (points and picas have their own, every other
// unit shares one), and its count.
const RulerStep* rulerStepTable(int unit, int& count);

// One unit in viewport pixels along a ruler: zoom times the unit's length
// in pixels at the resolution (made usable first) for the length units; for
// percent one hundredth of extent (the image's length on screen), or 1 when
// the extent is 0 within 1e-6; 1 for other units.
double rulerUnitPixels(int unit, double zoom, double resolution, double extent);

struct RulerGraduation {
    double unitPixels = 0;   // u: viewport pixels per unit
    int step = 1;            // row chosen from the table
    int major = 1;
    int minor = 1;
    double decade = 1;       // a power of ten the step is scaled by
    double labelStep = 1;    // units between two labels
    double labelPixels = 0;  // P: viewport pixels between two labels; 0 draws nothing
    double majorPixels = 0;  // P / major
    double minorPixels = 0;  // P / major / minor
    bool minorTicks = false; // minor ticks more than 3.5 pixels apart

    bool drawable() const { return labelPixels > 0; }
};

// Chooses the graduation so that about 70 interface-scaled pixels separate
// labels. A unit size that is not finite or not above 0 gives a graduation
// that draws nothing; an interface scale that is not above 0 counts as 1.
RulerGraduation rulerGraduation(int unit, double unitPixels, double uiScale);

struct RulerLabel {
    int position;   // viewport pixels along the ruler (offset included)
    double value;   // units from the origin, never negative
};

struct RulerMarks {
    std::vector<RulerLabel> labels;  // each with a full-length line
    std::vector<int> majorTicks;
    std::vector<int> minorTicks;
    int majorLength = 0;             // tick lengths, pixels
    int minorLength = 0;
};

// Where labels and ticks fall on a ruler segment of `length` viewport
// pixels drawn at `offset` in the ruler: originPixels is the viewport
// coordinate of the ruler origin; labels start at most one label step before
// the segment and continue while their position is below length + 1. An
// origin that is not finite or farther than 1e15 pixels draws nothing.
void rulerMarks(const RulerGraduation& graduation, double originPixels, double length, double offset,
                double uiScale, RulerMarks& marks);

} // namespace Pelor::DataView
