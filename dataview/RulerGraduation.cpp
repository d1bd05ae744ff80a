#include "dataview/RulerGraduation.h"

#include "dataview/ViewUnits.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Pelor::DataView {

namespace RulerGraduationDetail {
namespace {

constexpr RulerStep kPointSteps[] = {{1, 1, 1},    {3, 3, 1},     {6, 2, 3},     {12, 2, 2},  {36, 3, 4},
                                     {72, 2, 3},   {144, 2, 2},   {360, 5, 2},   {720, 2, 5}, {1440, 2, 5}};
constexpr RulerStep kPicaSteps[] = {{1, 4, 3},  {3, 3, 4},  {6, 2, 3},  {12, 2, 2},
                                    {30, 5, 2}, {60, 2, 5}, {120, 2, 5}};
constexpr RulerStep kOtherSteps[] = {{1, 1, 1}, {2, 2, 1}, {5, 5, 1}, {10, 2, 5}, {20, 2, 5}, {50, 5, 2}};

// Labels are about this many unscaled pixels apart.
constexpr double kLabelDistance = 70.0;
// Minor ticks are drawn only when they are more than this many pixels apart.
constexpr double kMinorTickDistance = 3.5;
// A safety bound on the labels of one segment.
constexpr long kMaxLabels = 1L << 16;
// Origins farther away than this many viewport pixels leave too few bits
// for the label positions: nothing is drawn.
constexpr double kMaxOriginPixels = 1.0e15;

double usableScale(double s)
{
    return std::isfinite(s) && s > 0 ? s : 1.0;
}

// The divisions of a one-unit step.
void unitStepDivisions(int unit, int& major, int& minor)
{
    switch (unit) {
    case kUnitInches:
        major = 4;
        minor = 4;
        return;
    case kUnitMillimetres:
    case kUnitCentimetres:
        major = 2;
        minor = 5;
        return;
    case kUnitPicas:
        major = 4;
        minor = 3;
        return;
    default:
        major = 1;
        minor = 1;
        return;
    }
}

} // namespace
} // namespace RulerGraduationDetail

using namespace RulerGraduationDetail;

const RulerStep* rulerStepTable(int unit, int& count)
{
    if (unit == kUnitPoints) {
        count = int(std::size(kPointSteps));
        return kPointSteps;
    }
    if (unit == kUnitPicas) {
        count = int(std::size(kPicaSteps));
        return kPicaSteps;
    }
    count = int(std::size(kOtherSteps));
    return kOtherSteps;
}

double rulerUnitPixels(int unit, double zoom, double resolution, double extent)
{
    switch (unit) {
    case kUnitPixels:
        return zoom;
    case kUnitInches:
    case kUnitMillimetres:
    case kUnitCentimetres:
    case kUnitPoints:
    case kUnitPicas: {
        double pixels = 0;
        unitLengthInPixels(unit, resolution, pixels);
        return zoom * pixels;
    }
    case kUnitPercent:
        return std::fabs(extent) <= 1e-6 ? 1.0 : extent * 0.01;
    default:
        return 1.0;
    }
}

RulerGraduation rulerGraduation(int unit, double unitPixels, double uiScale)
{
    RulerGraduation r;
    r.unitPixels = unitPixels;
    if (!std::isfinite(unitPixels) || !(unitPixels > 0))
        return r;
    const double s = usableScale(uiScale);
    int count = 0;
    const RulerStep* table = rulerStepTable(unit, count);
    const double decadeLimit = 10.0 * table[count - 3].step;

    // How many units fit into 70 unscaled pixels, brought below ten times
    // the table's decade step by whole powers of ten.
    double g = std::trunc(kLabelDistance / (unitPixels / s));
    if (!std::isfinite(g))
        return r;
    double decade = 1;
    while (g > decadeLimit) {
        g = std::trunc(g / 10);
        decade *= 10;
    }
    int step = 0, major = 1, minor = 1;
    for (int i = count - 1; i >= 0; --i) {
        if (table[i].step <= g) {
            step = table[i].step;
            major = table[i].major;
            minor = table[i].minor;
            break;
        }
    }
    if (step <= 1) {
        step = 1;
        unitStepDivisions(unit, major, minor);
    }
    r.step = step;
    r.major = major;
    r.minor = minor;
    r.decade = decade;
    r.labelStep = step * decade;
    r.labelPixels = unitPixels * r.labelStep;
    if (!std::isfinite(r.labelPixels) || !(r.labelPixels > 0)) {
        r.labelPixels = 0;
        return r;
    }
    r.majorPixels = r.labelPixels / major;
    r.minorPixels = r.majorPixels / minor;
    r.minorTicks = r.minorPixels > kMinorTickDistance && minor >= 2;
    return r;
}

void rulerMarks(const RulerGraduation& g, double originPixels, double length, double offset, double uiScale,
                RulerMarks& marks)
{
    marks.labels.clear();
    marks.majorTicks.clear();
    marks.minorTicks.clear();
    const double s = usableScale(uiScale);
    marks.majorLength = int(std::trunc(4 * s));
    marks.minorLength = int(std::trunc(3 * s));
    if (!g.drawable() || !(std::fabs(originPixels) <= kMaxOriginPixels) || !std::isfinite(length) ||
        !std::isfinite(offset))
        return;
    const double u = g.unitPixels;
    // The first label lies at most one label step before the segment start.
    const double k = std::trunc(originPixels / u / g.labelStep);
    double value = -(k + 1) * g.labelStep;
    double t = value * u + originPixels + 1;
    // Ruler positions are widget pixels: far-away ones are kept within int.
    auto pixel = [](double v) { return int(std::trunc(std::clamp(v, -1.0e9, 1.0e9))); };
    long count = 0;
    for (; t < length + 1 && count < kMaxLabels; t += g.labelPixels, value += g.labelStep, ++count) {
        const int x = pixel(t + offset);
        marks.labels.push_back({x, std::fabs(value)});
        for (int j = 1; j < g.major; ++j)
            marks.majorTicks.push_back(pixel(x + j * g.majorPixels + 0.5));
        if (g.minorTicks)
            for (int j = 0; j < g.major; ++j)
                for (int m = 1; m < g.minor; ++m)
                    marks.minorTicks.push_back(pixel(x + j * g.majorPixels + m * g.minorPixels + 0.5));
    }
}

} // namespace Pelor::DataView
