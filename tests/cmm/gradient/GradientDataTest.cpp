// The gradient model: point editing, derived values and the settings form.

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "cmm/gradient/GradientData.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Names of this file, apart from those of the files it is compiled with.
namespace GradientDataTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// Creates the application object before the first test runs. Qt allows only one per process, so if
// another test file has already made one, this class leaves it alone and app stays null.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QApplication keeps referring to argc and argv for as long as it lives, so they must
        // outlive SetUp and are static.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            app = new QApplication(argc, argv);
    }
    QApplication* app = nullptr;
};

// The initializer runs before main, which registers the environment in time for RUN_ALL_TESTS.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* environment = ::testing::AddGlobalTestEnvironment(new Environment);

ColorExchange rgb(float r, float g, float b, float a = 1.0f)
{
    ColorExchange c(ColorSpace_RGB);
    c.values[0] = r, c.values[1] = g, c.values[2] = b, c.values[3] = a;
    return c;
}

GradientData::Point point(float position, int opacity, const ColorExchange& color, bool colorOn = true,
    bool opacityOn = true)
{
    GradientData::Point p;
    p.position = position;
    p.opacity = opacity;
    p.color = color;
    p.colorEnabled = colorOn;
    p.opacityEnabled = opacityOn;
    return p;
}

// Three points: opacity 100 at 0, the middle one's opacity derived, 0 at 1.
GradientData opacityRamp(float middle, int smooth)
{
    GradientData g;
    g.smooth = smooth;
    g.points = {point(0.0f, 100, rgb(0, 0, 0)), point(middle, 0, rgb(0, 0, 0), true, false),
        point(1.0f, 0, rgb(1, 1, 1))};
    // Replaces the placeholder opacity 0 of the middle point with the value derived from its two
    // enabled neighbours.
    g.updateDisabledPoints();
    return g;
}

TEST(GradientModel, DefaultIsOpaqueBlackToWhiteSmooth100)
{
    const GradientData g;
    EXPECT_EQ(g.smooth, 100);
    ASSERT_EQ(g.points.size(), 2u);
    EXPECT_EQ(g.points[0].position, 0.0f);
    EXPECT_EQ(g.points[1].position, 1.0f);
    for (const auto& p : g.points) {
        EXPECT_TRUE(p.colorEnabled);
        EXPECT_TRUE(p.opacityEnabled);
        EXPECT_EQ(p.opacity, 100);
        EXPECT_EQ(p.color.colorSpace, ColorSpace_RGB);
        EXPECT_FALSE(p.color.profile);
    }
    EXPECT_TRUE(g.points[0].color.isEqual(rgb(0, 0, 0), false));
    EXPECT_TRUE(g.points[1].color.isEqual(rgb(1, 1, 1), false));
    EXPECT_TRUE(g.allColorsEnabled());
    EXPECT_TRUE(g.allOpacitiesEnabled());
}

TEST(GradientModel, SmoothStepIsTheCubic)
{
    // For example, 0.25 gives 0.0625 * 2.5 = 0.15625, while 0, 0.5 and 1 map to themselves.
    for (float x : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        EXPECT_FLOAT_EQ(smoothStep(x), x * x * (3 - 2 * x));
    EXPECT_EQ(GradientData::smoothStep(0.3f), smoothStep(0.3f));
}

TEST(GradientModel, InsertTakesTheColourAndOpacityAtThePosition)
{
    GradientData g;
    // The return value is the index of the new point, or -1 when the position is refused.
    EXPECT_EQ(g.insertPoint(0.5f), 1);
    ASSERT_EQ(g.points.size(), 3u);
    const auto& p = g.points[1];
    EXPECT_EQ(p.position, 0.5f);
    EXPECT_TRUE(p.colorEnabled && p.opacityEnabled);
    EXPECT_EQ(p.opacity, 100);
    EXPECT_NEAR(p.color.values[0], 0.5f, 1e-5f);
    EXPECT_NEAR(p.color.values[1], 0.5f, 1e-5f);
    EXPECT_NEAR(p.color.values[2], 0.5f, 1e-5f);
    EXPECT_NEAR(p.color.values[3], 1.0f, 1e-6f);

    // At an interior point's position: directly after it, with its colour.
    g.points[1].color = rgb(0.2f, 0.6f, 0.4f);
    EXPECT_EQ(g.insertPoint(0.5f), 2);
    EXPECT_TRUE(g.points[2].color.isEqual(g.points[1].color, false));

    const size_t before = g.points.size();
    EXPECT_EQ(g.insertPoint(-0.1f), -1);
    EXPECT_EQ(g.insertPoint(1.0f), -1);
    // NaN compares false with every bound, so a check that only looks for positions that are too
    // low or too high would let it in. Like the two positions before it, it must leave the list as
    // it was.
    EXPECT_EQ(g.insertPoint(std::numeric_limits<float>::quiet_NaN()), -1);
    EXPECT_EQ(g.points.size(), before);
    EXPECT_EQ(g.insertStopAt(0.25f), 1); // the editor's name for the same call
}

TEST(GradientModel, InsertInterpolatesOpacityTruncated)
{
    GradientData g;
    g.points[0].opacity = 0;
    g.points[1].opacity = 99;
    // The mix is linear although smooth is 100 by default: the smoothed fraction at 0.3 is 0.216
    // and would give 21 instead of 29.
    const int i = g.insertPoint(0.3f);
    // 99 * 0.3 + 0.7 * 0 = 29.7 -> 29
    EXPECT_EQ(g.points[size_t(i)].opacity, 29);
}

TEST(GradientModel, RemoveKeepsTheEnds)
{
    GradientData g;
    g.insertPoint(0.5f);
    // The first and last points cannot be removed, and indices outside the list are ignored, so
    // these four calls change nothing. Index 2 is the last of three points here.
    g.removePoint(0);
    g.removePoint(2);
    g.removePoint(-1);
    g.removePoint(17);
    EXPECT_EQ(g.points.size(), 3u);
    g.removeStop(1);
    ASSERT_EQ(g.points.size(), 2u);
    EXPECT_EQ(g.points[0].position, 0.0f);
    EXPECT_EQ(g.points[1].position, 1.0f);
}

TEST(GradientModel, SortMovesByNeighbourSwapsAndKeepsEqualOrder)
{
    GradientData g;
    g.insertPoint(0.3f);
    g.insertPoint(0.6f);
    g.points[1].opacity = 11;
    g.points[2].opacity = 22;
    // Moving a point takes two steps: change its position, then call sortPoint with its old index.
    // It returns the new index, here 2, because 0.8 passes the neighbour at 0.6 but not the end at
    // 1. Callers have to go on with the returned index.
    g.points[1].position = 0.8f;
    EXPECT_EQ(g.sortPoint(1), 2);
    // The opacities 11 and 22 serve as labels that show which point ended up where.
    EXPECT_EQ(g.points[2].opacity, 11);
    EXPECT_EQ(g.points[1].opacity, 22);
    // Onto the same position: no swap either way.
    g.points[2].position = 0.6f;
    EXPECT_EQ(g.sortPoint(2), 2);
    EXPECT_EQ(g.sortPoint(1), 1);
    EXPECT_EQ(g.points[1].opacity, 22);
    // Down past a lower neighbour.
    g.points[2].position = 0.1f;
    EXPECT_EQ(g.sortStop(2), 1);
    EXPECT_EQ(g.points[1].opacity, 11);
    // Indices outside the list change nothing.
    EXPECT_EQ(g.sortPoint(-1), -1);
    // The list holds four points, so 4 is the first index past its end.
    EXPECT_EQ(g.sortPoint(4), -1);
    // addPoint sorts the new point in.
    EXPECT_EQ(g.appendStop(point(0.05f, 33, rgb(1, 0, 0))), 1);
}

// One row for a middle point between opacity 100 at 0 and opacity 0 at 1. Since the neighbours
// span the whole range, the point's position is also the fraction t.
struct DerivedOpacityCase {
    float middle;
    int smooth;
    int expected;
};

class DerivedOpacity : public ::testing::TestWithParam<DerivedOpacityCase> {};

TEST_P(DerivedOpacity, FollowsTheSmoothedFraction)
{
    const auto c = GetParam();
    // Traced for middle 0.25: with smooth 100, u = 0.15625 and the opacity 84.375 becomes 84; with
    // smooth 50, u is halfway between 0.25 and 0.15625, that is 0.203125, and 79.69 becomes 79.
    // Rounding to nearest would give 80.
    EXPECT_EQ(opacityRamp(c.middle, c.smooth).points[1].opacity, c.expected);
}

// u = g t^2 (3 - 2t) + (1 - g) t; opacity = 0 u + (1 - u) 100, truncated.
INSTANTIATE_TEST_SUITE_P(GradientModel, DerivedOpacity,
    ::testing::Values(DerivedOpacityCase{0.5f, 0, 50}, DerivedOpacityCase{0.5f, 100, 50},
        DerivedOpacityCase{0.25f, 0, 75}, DerivedOpacityCase{0.25f, 100, 84}, DerivedOpacityCase{0.75f, 100, 15},
        DerivedOpacityCase{0.25f, 50, 79}));

TEST(GradientModel, DerivedColourIsTheLinearMixOfEnabledNeighbours)
{
    GradientData g;
    g.points = {point(0.0f, 100, rgb(1, 0, 0)), point(0.2f, 100, rgb(0, 1, 0), false),
        point(0.6f, 100, rgb(0, 1, 0), false), point(1.0f, 100, rgb(0, 0, 1))};
    // The two disabled points start out green, and no green may remain: each takes its colour from
    // the enabled ends, not from the other disabled point. The stored colour ignores smooth, so
    // the point at 0.2 becomes (0.8, 0, 0.2).
    g.updateDerived();
    for (int i : {1, 2}) {
        const float t = g.points[size_t(i)].position;
        EXPECT_NEAR(g.points[size_t(i)].color.values[0], 1 - t, 1e-5f);
        EXPECT_NEAR(g.points[size_t(i)].color.values[1], 0.0f, 1e-5f);
        EXPECT_NEAR(g.points[size_t(i)].color.values[2], t, 1e-5f);
    }
    EXPECT_FALSE(g.allColorsEnabled());
}

TEST(GradientModel, TwoPointsNeverChangeUnderDerivation)
{
    // Both points are ends, so a disabled one lacks an enabled neighbour on each side to derive
    // from. It keeps its own values, here the opacity 7.
    GradientData g;
    g.points[0].colorEnabled = false;
    g.points[1].opacityEnabled = false;
    g.points[1].opacity = 7;
    const GradientData before = g;
    g.updateDisabledPoints();
    EXPECT_EQ(g, before);
}

TEST(GradientModel, CoincidentEnabledNeighboursDeriveWithoutDividingByZero)
{
    GradientData g;
    // The disabled point's enabled neighbours both lie at 0, so the distance that its fraction
    // would be divided by is zero.
    g.points = {point(0.0f, 100, rgb(1, 0, 0)), point(0.0f, 40, rgb(0, 1, 0), false, false),
        point(0.0f, 60, rgb(0, 0, 1)), point(1.0f, 0, rgb(1, 1, 1))};
    g.updateDisabledPoints();
    // t = 0: the lower neighbour's values.
    EXPECT_EQ(g.points[1].opacity, 100);
    for (float v : g.points[1].color.values)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(g.points[1].color.values[0], 1.0f, 1e-6f);
}

TEST(GradientModel, EqualityToleratesTinyPositionDifferences)
{
    GradientData a, b;
    // Positions 5e-7 apart count as equal, which absorbs float rounding; a difference of 0.01 does
    // not.
    b.points[1].position = 1.0f - 5e-7f;
    EXPECT_EQ(a, b);
    b.points[1].position = 0.99f;
    EXPECT_NE(a, b);
    b = a;
    b.points[0].color.values[3] = 0.5f; // alpha counts
    EXPECT_NE(a, b);
    b = a;
    b.smooth = 99;
    EXPECT_NE(a, b);
}

TEST(GradientModel, SwapPointsExchangesEveryField)
{
    // The two points differ in every field, so a field left out of the swap would keep a value
    // that tells it apart.
    auto a = point(0.1f, 10, rgb(1, 0, 0), true, false);
    auto b = point(0.9f, 90, rgb(0, 0, 1), false, true);
    swapPoints(a, b);
    EXPECT_EQ(a.position, 0.9f);
    EXPECT_EQ(a.opacity, 90);
    EXPECT_FALSE(a.colorEnabled);
    EXPECT_TRUE(a.opacityEnabled);
    EXPECT_EQ(a.color.values[2], 1.0f);
    EXPECT_EQ(b.position, 0.1f);
    EXPECT_EQ(b.color.values[0], 1.0f);
}

// ---- settings form

TEST(GradientSettings, DefaultGradientWritesTheDocumentedKeys)
{
    SettingsMap store;
    // The group name becomes the first part of each key. The keys are read back below by their
    // full paths because stored settings depend on them: renaming one would make existing data
    // unreadable.
    SettingsGroupRW root(&store, QStringLiteral("Fill"));
    GradientData().save(root);
    EXPECT_EQ(store.value("Fill/GradientData/Smooth").toInt(), 100);
    EXPECT_EQ(store.value("Fill/GradientData/Points").toInt(), 2);
    EXPECT_EQ(store.value("Fill/GradientData/Point_0/Position").toDouble(), 0.0);
    EXPECT_EQ(store.value("Fill/GradientData/Point_1/Position").toDouble(), 1.0);
    EXPECT_TRUE(store.value("Fill/GradientData/Point_0/ColorEnabled").toBool());
    EXPECT_TRUE(store.value("Fill/GradientData/Point_0/OpacityEnabled").toBool());
    EXPECT_EQ(store.value("Fill/GradientData/Point_1/Opacity").toInt(), 100);
    EXPECT_TRUE(store.contains("Fill/GradientData/Point_1/Color"));
    EXPECT_FALSE(store.contains("Fill/GradientData/Point_2"));
}

TEST(GradientSettings, RoundTripKeepsEveryField)
{
    GradientData g;
    g.smooth = 37;
    g.points = {point(0.0f, 90, rgb(0.9f, 0.1f, 0.2f)), point(0.125f, 45, rgb(0.3f, 0.3f, 0.3f), false, true),
        point(0.4f, 30, rgb(0.2f, 0.7f, 0.5f, 0.75f), true, false), point(1.0f, 80, rgb(0.1f, 0.3f, 0.9f))};
    // The derived values must be in place before saving, or a load that derives them again would
    // give a gradient that differs from g.
    g.updateDisabledPoints();
    SettingsMap store;
    g.save(SettingsGroupRW(&store, QStringLiteral("A")));
    GradientData back;
    // Neither 3 nor the default 100 is the stored value, so a 37 afterwards can only come from the
    // store.
    back.smooth = 3;
    back.load(SettingsGroupRO(&store, QStringLiteral("A")));
    EXPECT_EQ(back, g);
    EXPECT_EQ(back.smooth, 37);
    EXPECT_FALSE(back.points[1].colorEnabled);
    EXPECT_FALSE(back.points[2].opacityEnabled);
}

TEST(GradientSettings, ShorterGradientLeavesNoStrayPoints)
{
    SettingsMap store;
    GradientData three;
    three.insertPoint(0.5f);
    three.save(SettingsGroupRW(&store, QString()));
    // The second save goes into the same store, where Point_2 from the first is still present.
    // Saving has to remove it, not just lower the count.
    GradientData().save(SettingsGroupRW(&store, QString()));
    EXPECT_EQ(store.value("GradientData/Points").toInt(), 2);
    EXPECT_FALSE(store.contains("GradientData/Point_2"));
}

TEST(GradientSettings, FewerThanTwoPointsKeepThePointsButTakeSmooth)
{
    SettingsMap store;
    // A gradient needs two points, so a stored count of 1 makes load pass over the stored point
    // and keep the three that g already has. Smooth is read regardless of this.
    store.setValue("GradientData/Points", 1);
    store.setValue("GradientData/Point_0/Position", 0.5);
    GradientData g;
    g.insertPoint(0.5f);
    g.smooth = 20;
    const auto points = g.points;
    g.load(SettingsGroupRO(&store, QString()));
    EXPECT_EQ(g.points.size(), points.size());
    EXPECT_EQ(g.smooth, 100); // missing "Smooth": the default, not the current value
    store.setValue("GradientData/Smooth", 55);
    g.load(SettingsGroupRO(&store, QString()));
    EXPECT_EQ(g.smooth, 55);
    EXPECT_EQ(g.points.size(), 3u);

    // A store without a count behaves like one with too few points, and smooth goes from 55 back
    // to its default.
    SettingsMap empty;
    g.load(SettingsGroupRO(&empty, QString()));
    EXPECT_EQ(g.points.size(), 3u);
    EXPECT_EQ(g.smooth, 100);
}

TEST(GradientSettings, StoredValuesAreClampedSortedAndCapped)
{
    SettingsMap store;
    store.setValue("GradientData/Smooth", 250);
    store.setValue("GradientData/Points", 3);
    store.setValue("GradientData/Point_0/Position", 1.5);
    store.setValue("GradientData/Point_0/Opacity", 180);
    store.setValue("GradientData/Point_1/Position", -2.0);
    store.setValue("GradientData/Point_1/Opacity", -5);
    // This point has no opacity key and gets the default 100, which is how it can be told from
    // Point_1, clamped to 0, once both lie at position 0.
    store.setValue("GradientData/Point_2/Position", std::nan(""));
    GradientData g;
    g.load(SettingsGroupRO(&store, QString()));
    EXPECT_EQ(g.smooth, 100);
    ASSERT_EQ(g.points.size(), 3u);
    // Clamped to 0, 0 (NaN), 1 and sorted stably.
    EXPECT_EQ(g.points[0].position, 0.0f);
    // Sorting gives Point_1, Point_2, Point_0. The first two share position 0 and keep their
    // stored order, hence opacity 0 before 100.
    EXPECT_EQ(g.points[0].opacity, 0);
    EXPECT_EQ(g.points[1].position, 0.0f);
    EXPECT_EQ(g.points[1].opacity, 100);
    EXPECT_EQ(g.points[2].position, 1.0f);
    EXPECT_EQ(g.points[2].opacity, 100);

    // A huge count reads only up to the cap.
    store.setValue("GradientData/Points", 2000000000);
    // Only three points have keys; the others up to the cap are filled in without any. Without the
    // cap, the stored count alone would demand two billion points.
    g.load(SettingsGroupRO(&store, QString()));
    EXPECT_EQ(int(g.points.size()), GradientData::kMaxStoredPoints);
    // Equal positions count as sorted here. A remaining NaN would make the comparison meaningless,
    // so it has to be replaced before the points are sorted.
    EXPECT_TRUE(std::is_sorted(g.points.begin(), g.points.end(),
        [](const auto& a, const auto& b) { return a.position < b.position; }));
}

TEST(GradientSettings, NonFiniteAndOutOfRangeColourValuesAreMadeUsable)
{
    GradientData g;
    g.points[0].color.values[0] = std::numeric_limits<float>::quiet_NaN();
    g.points[0].color.values[1] = 7.0f;
    g.points[0].color.values[3] = std::numeric_limits<float>::infinity();
    g.points[1].color.colorSpace = 42;
    // The result tells whether anything had to be changed: true here, false for the default
    // gradient below. NaN becomes 0, while 7 and an infinite alpha are held to 1.
    EXPECT_TRUE(g.sanitize());
    EXPECT_EQ(g.points[0].color.values[0], 0.0f);
    EXPECT_EQ(g.points[0].color.values[1], 1.0f);
    EXPECT_EQ(g.points[0].color.values[3], 1.0f);
    // An unknown colour space number falls back to RGB.
    EXPECT_EQ(g.points[1].color.colorSpace, ColorSpace_RGB);
    EXPECT_FALSE(GradientData().sanitize());

    GradientData one;
    // A single point cannot form a gradient, so sanitize has to bring the list back to two.
    one.points.resize(1);
    EXPECT_TRUE(one.sanitize());
    EXPECT_EQ(one.points.size(), 2u);
}

} // namespace

} // namespace GradientDataTestFile
