/*
 * Reads and writes guidelines as text and works out which part of a guideline crosses a rectangle.
 * Parsing yields the point and the angle alone, with the angle reduced on the way in, so a freshly
 * read guideline has no visible segment until updateVisibleSegment gets a rectangle. That function
 * sorts the line by orientation and sends angled lines through the clipper. The functions keep no
 * state between calls; results go into the arguments or the return value.
 */
#include "dataview/Guideline.h"

#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Pelor::DataView {

namespace GuidelineDetail {
namespace {

// Adjacent floats near 90 are about 7.6e-6 apart, so there this tolerance accepts 90 alone; near 0
// it spans many tiny values. An angle of 89.99 is angled.
constexpr float kAngleTolerance = 1e-6f;
// Segment ends and parallel differences compare with the single-precision
// 1e-6 the rest of the view uses.
constexpr double kGuidelineTolerance = 1e-6;

bool numberFromText(const QString& text, double& value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double boundedCoordinate(double v)
{
    return std::clamp(v, -kGuidelineCoordinateLimit, kGuidelineCoordinateLimit);
}

} // namespace
} // namespace GuidelineDetail

using namespace GuidelineDetail;

GuidelineOrientation guidelineOrientation(float angle)
{
    const float a = std::fabs(angle);
    if (std::fabs(a - 90.0f) <= kAngleTolerance)
        return GuidelineOrientation::Vertical;
    if (a <= kAngleTolerance || std::fabs(a - 180.0f) <= kAngleTolerance)
        return GuidelineOrientation::Horizontal;
    return GuidelineOrientation::Angled;
}

bool isSegmentEmpty(const Guideline& g)
{
    return std::fabs(g.x1 - g.x2) <= kGuidelineTolerance && std::fabs(g.y1 - g.y2) <= kGuidelineTolerance;
}

bool normalizedGuidelineAngle(double degrees, float& angle)
{
    if (!std::isfinite(degrees))
        return false;
    // The stored angle is a float: reduce the float value the text gives when
    // it has one, so that ordinary angles come out exactly as stepping by 360
    // in float would leave them (every such step is exact).
    const double v = std::fabs(degrees) <= double(FLT_MAX) ? double(float(degrees)) : degrees;
    double r = v;
    if (v > 180.0 || v < -180.0) {
        // 540 is one and a half turns: the tie goes to the even quotient 2 and gives -180, which
        // the test below turns into 180. 270 gives -90 directly.
        r = std::remainder(v, 360.0);
        // remainder() picks -180 or 180 for odd multiples of 180; stepping
        // down from above stops at 180, stepping up from below at -180.
        if (v > 180.0 && r == -180.0)
            r = 180.0;
        else if (v < -180.0 && r == 180.0)
            r = -180.0;
    }
    angle = float(r);
    return true;
}

bool clipSegmentToRect(const DRect& r, DPoint& p0, DPoint& p1)
{
    for (double v : {p0.x, p0.y, p1.x, p1.y, r.left, r.top, r.right, r.bottom})
        if (!std::isfinite(v))
            return false;
    const double dx = p1.x - p0.x;
    const double dy = p1.y - p0.y;
    // Each p is the rate at which the segment heads out through one side, each q the room left
    // before that side at p0. From (-10, 5) to (30, 5) in a rectangle 20 wide and 10 high at the
    // origin, left gives -10 / -40 = 0.25 and right 30 / 40 = 0.75, so (0, 5) to (20, 5) remains.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {p0.x - r.left, r.right - p0.x, p0.y - r.top, r.bottom - p0.y};
    double t0 = 0.0;
    double t1 = 1.0;
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(p[i]) <= kGuidelineTolerance) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // Both ends are computed from the old p0 before either is overwritten.
    const DPoint a(p0.x + t0 * dx, p0.y + t0 * dy);
    const DPoint b(p0.x + t1 * dx, p0.y + t1 * dy);
    p0 = a;
    p1 = b;
    return true;
}

void updateVisibleSegment(Guideline& g, const DRect& r)
{
    // Cleared first, so that each early return below leaves an empty segment.
    g.x1 = g.y1 = g.x2 = g.y2 = 0;
    switch (guidelineOrientation(g.angle)) {
    case GuidelineOrientation::Vertical:
        if (r.left <= g.x && g.x <= r.right) {
            g.x1 = g.x2 = g.x;
            g.y1 = r.top;
            g.y2 = r.bottom;
        }
        return;
    case GuidelineOrientation::Horizontal:
        if (r.top <= g.y && g.y <= r.bottom) {
            g.y1 = g.y2 = g.y;
            g.x1 = r.left;
            g.x2 = r.right;
        }
        return;
    case GuidelineOrientation::Angled:
        break;
    }
    // A segment through the point twice as long each way as the farthest
    // corner is away covers the whole rectangle.
    double m = 0;
    for (const DPoint& c : {DPoint(r.left, r.top), DPoint(r.right, r.top), DPoint(r.right, r.bottom),
                            DPoint(r.left, r.bottom)})
        m = std::max(m, std::hypot(c.x - g.x, c.y - g.y));
    const double radians = double(g.angle) * (M_PI / 180.0);
    const double ux = std::cos(radians);
    const double uy = std::sin(radians);
    DPoint a(g.x - 2 * m * ux, g.y - 2 * m * uy);
    DPoint b(g.x + 2 * m * ux, g.y + 2 * m * uy);
    if (!clipSegmentToRect(r, a, b))
        return;
    g.x1 = a.x;
    g.y1 = a.y;
    g.x2 = b.x;
    g.y2 = b.y;
}

QString GuidelineToString(const Guideline& g)
{
    // Six digits limit the round trip: 1234.567 comes back as 1234.57.
    return QString::number(g.x, 'g', 6) + QLatin1Char(':') + QString::number(g.y, 'g', 6) + QLatin1Char(':') +
           QString::number(double(g.angle), 'g', 6);
}

bool GuidelineFromString(Guideline& out, const QString& text)
{
    const QStringList fields = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (fields.size() != 3)
        return false;
    double v = 0;
    if (!numberFromText(fields[0], v))
        return false;
    out.x = boundedCoordinate(v);
    if (!numberFromText(fields[1], v))
        return false;
    out.y = boundedCoordinate(v);
    if (!numberFromText(fields[2], v))
        return false;
    // The reduction also keeps the hidden marker out: a text angle of 777 becomes 57.
    return normalizedGuidelineAngle(v, out.angle);
}

QString GuidelinesToText(const std::vector<Guideline>& guidelines)
{
    QString text;
    for (const Guideline& g : guidelines)
        text += GuidelineToString(g) + QLatin1Char(';');
    return text;
}

std::vector<Guideline> GuidelinesFromText(const QString& text)
{
    std::vector<Guideline> list;
    const QStringList entries = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        // A fresh guideline per entry, so fields left by a failed parse are dropped with it.
        Guideline g;
        if (GuidelineFromString(g, entry))
            list.push_back(g);
    }
    return list;
}

} // namespace Pelor::DataView
