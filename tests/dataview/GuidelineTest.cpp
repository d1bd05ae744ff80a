#include "dataview/Guideline.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace GuidelineTestFile {

using namespace Pelor;
using namespace Pelor::DataView;

namespace {

// The angle as stepping by 360 in float leaves it: the literal rule, usable
// as a reference wherever it terminates quickly.
float steppedAngle(float a)
{
    while (a > 180.0f)
        a -= 360.0f;
    while (a < -180.0f)
        a += 360.0f;
    return a;
}

// A value rounded to 6 significant digits, through the C library.
double sixDigits(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return std::stod(buf);
}

// An independent clip of p0-p1 to the closed rectangle r: the parameters
// where the segment crosses the rectangle's edge lines, together with 0 and
// 1, are kept when their point lies inside r; the smallest and largest of
// them are the ends.
bool referenceClip(const DRect& r, DPoint& p0, DPoint& p1)
{
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    auto at = [&](double t) { return DPoint(p0.x + t * dx, p0.y + t * dy); };
    const double slack = 1e-9 * (1 + std::fabs(r.right) + std::fabs(r.bottom) + std::fabs(dx) + std::fabs(dy));
    auto inside = [&](const DPoint& p) {
        return p.x >= r.left - slack && p.x <= r.right + slack && p.y >= r.top - slack && p.y <= r.bottom + slack;
    };
    std::vector<double> ts = {0.0, 1.0};
    if (dx != 0) {
        ts.push_back((r.left - p0.x) / dx);
        ts.push_back((r.right - p0.x) / dx);
    }
    if (dy != 0) {
        ts.push_back((r.top - p0.y) / dy);
        ts.push_back((r.bottom - p0.y) / dy);
    }
    double lo = 2, hi = -1;
    for (double t : ts) {
        if (t < 0 || t > 1 || !inside(at(t)))
            continue;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    if (lo > hi)
        return false;
    const DPoint a = at(lo), b = at(hi);
    p0 = a;
    p1 = b;
    return true;
}

void expectNear(const DPoint& a, const DPoint& b, double tol, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
}

TEST(GuidelineText, ParseTable)
{
    const double lim = kGuidelineCoordinateLimit;
    struct Case {
        const char* text;
        bool ok;
        double x, y;
        float angle;
    } cases[] = {
        {"12.5:40:-190", true, 12.5, 40, 170},
        {"1::2:3", true, 1, 2, 3},
        {":1:2:3:", true, 1, 2, 3},
        {"-3.25:0:90", true, -3.25, 0, 90},
        {"0:0:180", true, 0, 0, 180},
        {"0:0:-180", true, 0, 0, -180},
        // Stepping down from above ends at 180, stepping up from below at -180.
        {"0:0:540", true, 0, 0, 180},
        {"0:0:-540", true, 0, 0, -180},
        {"0:0:900", true, 0, 0, 180},
        {"0:0:360", true, 0, 0, 0},
        {"0:0:720.5", true, 0, 0, 0.5f},
        {"0:0:777", true, 0, 0, 57},
        // 1e12 read as a float is 999999995904, which is 144 past a multiple of 360.
        {"0:0:1e12", true, 0, 0, 144},
        {"0:0:-1e12", true, 0, 0, -144},
        // Coordinates far beyond any image are bounded.
        {"1e20:-1e20:0", true, lim, -lim, 0},
        {"1e300:5:0", true, lim, 5, 0},
    };
    for (const Case& c : cases) {
        Guideline g;
        ASSERT_EQ(GuidelineFromString(g, QString::fromLatin1(c.text)), c.ok) << c.text;
        EXPECT_EQ(g.x, c.x) << c.text;
        EXPECT_EQ(g.y, c.y) << c.text;
        EXPECT_EQ(g.angle, c.angle) << c.text;
        EXPECT_EQ(g.x1, 0) << c.text;
        EXPECT_EQ(g.y2, 0) << c.text;
    }
    // The exact remainders of the integer angles above.
    const int64_t f = int64_t(float(1e12));
    EXPECT_EQ(f % 360, 144);
}

TEST(GuidelineText, MalformedEntriesFailAndKeepWhatConverted)
{
    struct Case {
        const char* text;
        double x, y;  // fields after the failed parse (the record started at -1, -1, -1)
        float angle;
    } cases[] = {
        {"", -1, -1, -1},
        {":::", -1, -1, -1},
        {"1:2", -1, -1, -1},
        {"1:2:3:4", -1, -1, -1},
        {"a:2:3", -1, -1, -1},
        {"1:b:3", 1, -1, -1},
        {"1:2:c", 1, 2, -1},
        {"1:2:3x", 1, 2, -1},
        {"inf:2:3", -1, -1, -1},
        {"nan:2:3", -1, -1, -1},
        {"1:-inf:3", 1, -1, -1},
        {"1:2:inf", 1, 2, -1},
        {"1:2:-inf", 1, 2, -1},
        {"1:2:nan", 1, 2, -1},
        {"1:2:1e400", 1, 2, -1},
    };
    for (const Case& c : cases) {
        Guideline g;
        g.x = g.y = -1;
        g.angle = -1;
        EXPECT_FALSE(GuidelineFromString(g, QString::fromLatin1(c.text))) << c.text;
        EXPECT_EQ(g.x, c.x) << c.text;
        EXPECT_EQ(g.y, c.y) << c.text;
        EXPECT_EQ(g.angle, c.angle) << c.text;
    }
}

TEST(GuidelineText, AnglesMatchSteppingBy360)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> wide(-1.0e5, 1.0e5);
    std::uniform_int_distribution<int> turns(-40, 40);
    std::vector<double> values = {180.0, -180.0, 180.00001, -180.00001, 179.99999, 359.99999, -359.99999, 0.0, -0.0};
    for (int i = 0; i < 2000; ++i)
        values.push_back(wide(rng));
    for (int i = 0; i < 200; ++i)
        values.push_back(180.0 * turns(rng));  // odd and even multiples of 180
    for (double v : values) {
        float a = 1234;
        ASSERT_TRUE(normalizedGuidelineAngle(v, a)) << v;
        const float expected = steppedAngle(float(v));
        EXPECT_EQ(a, expected) << v;
        EXPECT_GE(a, -180.0f);
        EXPECT_LE(a, 180.0f);
    }
}

TEST(GuidelineText, HugeAndNonFiniteAnglesTerminate)
{
    // Beyond the float range the double is reduced; the result is the exact
    // remainder, brought into [-180, 180].
    for (double v : {1e300, -1e300, 1e39, 3.0e38, std::numeric_limits<double>::max(), 1e12, 1e30}) {
        float a = 1234;
        ASSERT_TRUE(normalizedGuidelineAngle(v, a)) << v;
        const double source = std::fabs(v) <= 3.4028234663852886e38 ? double(float(v)) : v;
        double r = std::fmod(source, 360.0);  // exact
        if (r > 180)
            r -= 360;
        if (r < -180)
            r += 360;
        EXPECT_EQ(a, float(r)) << v;
    }
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        float a = 12;
        EXPECT_FALSE(normalizedGuidelineAngle(v, a));
        EXPECT_EQ(a, 12.0f);
    }
    Guideline g;
    EXPECT_TRUE(GuidelineFromString(g, QStringLiteral("1:2:1e300")));
    EXPECT_GE(g.angle, -180.0f);
    EXPECT_LE(g.angle, 180.0f);
}

TEST(GuidelineText, WritesSixSignificantDigits)
{
    Guideline g;
    g.x = 1234567.8;
    g.y = 0.1;
    g.angle = 90;
    g.x1 = 5;  // the segment is not written
    EXPECT_EQ(GuidelineToString(g), QStringLiteral("1.23457e+06:0.1:90"));
    g.x = -0.5;
    g.y = 3;
    g.angle = -45.25f;
    EXPECT_EQ(GuidelineToString(g), QStringLiteral("-0.5:3:-45.25"));
}

TEST(GuidelineText, RoundTripKeepsSixSignificantDigits)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-2.0e6, 2.0e6);
    std::uniform_real_distribution<double> small(-2.0, 2.0);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    for (int i = 0; i < 3000; ++i) {
        Guideline g;
        g.x = i % 3 == 0 ? small(rng) : coord(rng);
        g.y = i % 5 == 0 ? small(rng) : coord(rng);
        g.angle = angle(rng);
        const QString text = GuidelineToString(g);
        Guideline back;
        ASSERT_TRUE(GuidelineFromString(back, text)) << text.toStdString();
        EXPECT_EQ(back.x, sixDigits(g.x)) << text.toStdString();
        EXPECT_EQ(back.y, sixDigits(g.y)) << text.toStdString();
        EXPECT_EQ(back.angle, float(sixDigits(double(g.angle)))) << text.toStdString();
        // A second round changes nothing.
        EXPECT_EQ(GuidelineToString(back), text);
    }
}

TEST(GuidelineText, DocumentListSkipsMalformedEntries)
{
    const QString text = QStringLiteral("10:20:90;;bad;1:2;30:40:0;5:6:nan;7:8:-370;");
    const std::vector<Guideline> list = GuidelinesFromText(text);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].x, 10);
    EXPECT_EQ(list[0].angle, 90);
    EXPECT_EQ(list[1].y, 40);
    EXPECT_EQ(list[2].angle, -10);
    EXPECT_EQ(GuidelinesToText(list), QStringLiteral("10:20:90;30:40:0;7:8:-10;"));
    EXPECT_TRUE(GuidelinesFromText(QString()).empty());
}

TEST(GuidelineGeometry, Orientation)
{
    struct Case {
        float angle;
        GuidelineOrientation expected;
    } cases[] = {
        {90, GuidelineOrientation::Vertical},     {-90, GuidelineOrientation::Vertical},
        {0, GuidelineOrientation::Horizontal},    {-0.0f, GuidelineOrientation::Horizontal},
        {180, GuidelineOrientation::Horizontal},  {-180, GuidelineOrientation::Horizontal},
        {45, GuidelineOrientation::Angled},       {89.99f, GuidelineOrientation::Angled},
        {0.001f, GuidelineOrientation::Angled},   {179.99f, GuidelineOrientation::Angled},
        {kHiddenGuidelineAngle, GuidelineOrientation::Angled},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guidelineOrientation(c.angle), c.expected) << c.angle;
}

TEST(GuidelineGeometry, ClipMatchesParametricReference)
{
    const DRect r(10, 20, 110, 70);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> c(-60, 200);
    std::vector<std::pair<DPoint, DPoint>> segments = {
        {{10, 20}, {110, 20}},   // along the top edge
        {{-50, 20}, {300, 20}},  // along the top edge, beyond both ends
        {{10, -5}, {10, 100}},   // along the left edge
        {{110, 70}, {110, 0}},   // along the right edge, reversed
        {{0, 70}, {50, 70}},     // along the bottom edge, half inside
        {{50, 40}, {50, 40}},    // a point inside
        {{10, 20}, {10, 20}},    // a point on the corner
        {{0, 30}, {30, 0}},      // touches the top-left corner only
        {{0, 0}, {200, 100}},    // diagonal through
        {{60, 45}, {200, 45}},   // from inside out
        {{200, 45}, {60, 45}},
    };
    for (int i = 0; i < 4000; ++i)
        segments.push_back({{c(rng), c(rng)}, {c(rng), c(rng)}});
    int kept = 0;
    for (const auto& [a, b] : segments) {
        DPoint p0 = a, p1 = b, q0 = a, q1 = b;
        const bool ours = clipSegmentToRect(r, p0, p1);
        const bool ref = referenceClip(r, q0, q1);
        const std::string what = std::to_string(a.x) + "," + std::to_string(a.y) + " - " + std::to_string(b.x) +
                                 "," + std::to_string(b.y);
        ASSERT_EQ(ours, ref) << what;
        if (!ours) {
            // Untouched ends when nothing remains.
            EXPECT_EQ(p0, a);
            EXPECT_EQ(p1, b);
            continue;
        }
        ++kept;
        expectNear(p0, q0, 1e-9, what);
        expectNear(p1, q1, 1e-9, what);
    }
    EXPECT_GT(kept, 1000);
}

TEST(GuidelineGeometry, ParallelSegmentsOutsideAreRejected)
{
    const DRect r(0, 0, 100, 50);
    for (auto [a, b] : std::vector<std::pair<DPoint, DPoint>>{{{-1, 10}, {-1, 40}},
                                                             {{101, -10}, {101, 80}},
                                                             {{-20, -0.5}, {150, -0.5}},
                                                             {{-20, 50.25}, {150, 50.25}},
                                                             {{200, 200}, {200, 200}},
                                                             {{-5, 10}, {-5 + 5e-7, 40}}}) {
        DPoint p0 = a, p1 = b;
        EXPECT_FALSE(clipSegmentToRect(r, p0, p1)) << a.x << "," << a.y;
    }
    // A difference within 1e-6 counts as parallel: kept whole when inside.
    DPoint p0(5, -10), p1(5 + 5e-7, 80);
    ASSERT_TRUE(clipSegmentToRect(r, p0, p1));
    EXPECT_EQ(p0.y, 0);
    EXPECT_EQ(p1.y, 50);
    // Not finite: nothing remains, no endless loop.
    DPoint n0(std::nan(""), 1), n1(5, 5);
    EXPECT_FALSE(clipSegmentToRect(r, n0, n1));
}

TEST(GuidelineGeometry, VisibleSegments)
{
    const DRect r(10, 20, 110, 70);
    struct Case {
        double x, y;
        float angle;
        double x1, y1, x2, y2;
    } cases[] = {
        {50, 999, 90, 50, 20, 50, 70},    // vertical: the point's y does not matter
        {10, 0, -90, 10, 20, 10, 70},     // on the left edge
        {110, 0, 90, 110, 20, 110, 70},   // on the right edge
        {9.5, 0, 90, 0, 0, 0, 0},         // left of the rectangle
        {-5, 30, 0, 10, 30, 110, 30},     // horizontal
        {0, 70, 180, 10, 70, 110, 70},    // on the bottom edge
        {0, 71, 0, 0, 0, 0, 0},           // below
    };
    for (const Case& c : cases) {
        Guideline g;
        g.x = c.x;
        g.y = c.y;
        g.angle = c.angle;
        g.x1 = g.y1 = g.x2 = g.y2 = 123;
        updateVisibleSegment(g, r);
        EXPECT_EQ(g.x1, c.x1) << c.x << " " << c.angle;
        EXPECT_EQ(g.y1, c.y1) << c.x << " " << c.angle;
        EXPECT_EQ(g.x2, c.x2) << c.x << " " << c.angle;
        EXPECT_EQ(g.y2, c.y2) << c.x << " " << c.angle;
    }

    // Angled guidelines: the part of the infinite line inside the rectangle,
    // from the reference clip of a very long segment.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(-100, 250);
    std::uniform_real_distribution<float> ang(-179, 179);
    int crossing = 0;
    for (int i = 0; i < 2000; ++i) {
        Guideline g;
        g.x = pos(rng);
        g.y = pos(rng);
        g.angle = ang(rng);
        if (guidelineOrientation(g.angle) != GuidelineOrientation::Angled)
            continue;
        updateVisibleSegment(g, r);
        const double a = double(g.angle) * M_PI / 180;
        DPoint q0(g.x - 1e4 * std::cos(a), g.y - 1e4 * std::sin(a));
        DPoint q1(g.x + 1e4 * std::cos(a), g.y + 1e4 * std::sin(a));
        if (!referenceClip(r, q0, q1)) {
            EXPECT_TRUE(isSegmentEmpty(g));
            EXPECT_EQ(g.x1, 0);
            EXPECT_EQ(g.y2, 0);
            continue;
        }
        ++crossing;
        expectNear({g.x1, g.y1}, q0, 1e-6, "first end");
        expectNear({g.x2, g.y2}, q1, 1e-6, "second end");
    }
    EXPECT_GT(crossing, 300);
}

TEST(GuidelineGeometry, EmptySegments)
{
    Guideline g;
    EXPECT_TRUE(isSegmentEmpty(g));
    g.x2 = 1e-6;
    EXPECT_TRUE(isSegmentEmpty(g));
    g.x2 = 2e-6;
    EXPECT_FALSE(isSegmentEmpty(g));
}

} // namespace
} // namespace GuidelineTestFile
