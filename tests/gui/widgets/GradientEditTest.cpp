// The gradient bar: the bar painter against a double-precision reference of
// the shaped blend, the checkerboard and the disabled greys; adding, moving,
// removing and re-inserting stops with the mouse; the stop form.

#include "gui/widgets/GradientEdit.h"

#include "app/Settings.h"
#include "gui/widgets/PelorSpinBox.h"
#include "gui/widgets/PopupDialog.h"
#include "gui/widgets/WidgetSettings.h"

#include <QCheckBox>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Names of this file, apart from those of the files it is compiled with.
namespace GradientEditTestFile {

using Pelor::DataStorage::ColorExchange;
using Pelor::DataStorage::GradientData;
using Pelor::GUI::GradientEdit;

namespace {

using Point = GradientData::Point;

// Builds a stop from plain numbers. The position is narrowed to float here, so 0.3 is kept as the
// nearest float and a reference that wants exact agreement must narrow the same way. Left alone,
// the defaults give an opaque stop with both flags on.
Point stop(double pos, QColor c, bool colorOn = true, int opacity = 100, bool opacityOn = true)
{
    Point p;
    p.position = float(pos);
    p.colorEnabled = colorOn;
    p.opacityEnabled = opacityOn;
    p.opacity = opacity;
    p.color = ColorExchange::fromQColor(c);
    return p;
}

// A stop in plain numbers, read both by referenceColumn and, through stop(), by the painter under
// test, so the two sides start from the same values.
struct RefStop {
    double pos;
    int rgb[3];
    bool colorOn;
};

// The column colour the bar must show: nearest enabled stops around
// u = column / width, t shaped as (1 - s) t + s t^2 (3 - 2t), each channel
// truncated.
QRgb referenceColumn(std::vector<RefStop> stops, int smooth, int column, int width)
{
    // The stops arrive by value, so sorting leaves the caller's case as it was. The "unsorted" row
    // 1, 0, 0.6 becomes 0, 0.6, 1 here; a stable sort keeps stops of equal position in their given
    // order.
    std::stable_sort(stops.begin(), stops.end(), [](const RefStop& a, const RefStop& b) { return a.pos < b.pos; });
    // The left edge of the column is sampled, not its centre: in a bar of 97, column 0 gives
    // exactly 0 and the last column gives 96 / 97 = 0.9897, so the last stop's position is not
    // reached.
    const long double u = (long double)column / width;
    const int n = int(stops.size());
    // Column 0 must leave early: with a first stop at 0 both searches below would settle on that
    // stop, and t would be 0 / 0.
    if (u <= 0)
        return qRgb(stops[0].rgb[0], stops[0].rgb[1], stops[0].rgb[2]);
    // The outer stops are the fallback when a search finds nothing. The upward loop keeps its last
    // match and the downward loop its lowest, so the pair encloses u: in "smooth100", column 50
    // gives u = 0.5155, left = 1 (0.3) and right = 2 (1). In "colourOff" the middle stop is
    // skipped and each blended column runs from stop 0 to stop 2.
    int left = 0;
    int right = n - 1;
    for (int i = 0; i < n; ++i)
        if (stops[size_t(i)].colorOn && stops[size_t(i)].pos < u)
            left = i;
    for (int i = n - 1; i >= 0; --i)
        if (stops[size_t(i)].colorOn && stops[size_t(i)].pos >= u)
            right = i;
    // In long double, so that the truncation sees the exact value.
    const long double s = smooth / 100.0L;
    // Narrowed to float as in stop(). The double 0.3 would shift t slightly, enough to move a
    // channel across a whole number and change its truncated value.
    const long double lp = float(stops[size_t(left)].pos);
    const long double rp = float(stops[size_t(right)].pos);
    // Column 50 of "smooth100" continued: t = (0.5155 - 0.3) / 0.7 = 0.3078, and with s = 1 the
    // shaped T is 0.0947 * 2.3844 = 0.2259.
    const long double t = (u - lp) / (rp - lp);
    const long double T = (1 - s) * t + s * t * t * (3 - 2 * t);
    int c[3];
    // Truncated, not rounded: red from 20 to 5 at T = 0.2259 is 16.61 and must show as 16, green
    // from 200 to 60 is 168.37 and shows as 168.
    for (int k = 0; k < 3; ++k)
        c[k] = int(std::trunc(stops[size_t(left)].rgb[k] * (1 - T) + stops[size_t(right)].rgb[k] * T));
    return qRgb(c[0], c[1], c[2]);
}

// Paints one gradient into a fresh image and hands it back for pixel checks. The default size
// holds the 97 x 9 bar used below together with its frame and some background around it.
QImage render(const GradientData& g, const QRect& bar, bool enabled, QSize size = QSize(110, 16))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Magenta marks the pixels the painter leaves alone, which is how the tests see that nothing
    // is drawn beyond the frame or for an empty bar.
    image.fill(qRgb(255, 0, 255));
    QPainter p(&image);
    GradientEdit::drawGradient(&p, nullptr, g, bar, enabled);
    // Ended before the image is returned, so no painter is still active on it when its pixels are
    // read.
    p.end();
    return image;
}

// One row of the blend test. The name becomes part of the test's name, so it must be unique among
// the rows and hold letters, digits or underscores alone.
struct BlendCase {
    const char* name;
    int smooth;
    std::vector<RefStop> stops;
};

class GradientBarPainter : public ::testing::TestWithParam<BlendCase> {};

} // namespace

TEST_P(GradientBarPainter, ColumnsFollowTheShapedBlendWithTruncation)
{
    Pelor::Test::widgetApplication();
    const BlendCase& c = GetParam();
    GradientData g;
    g.smooth = c.smooth;
    // Cleared first, because push_back would add to whatever stops a newly built gradient already
    // has.
    g.points.clear();
    for (const RefStop& r : c.stops)
        g.points.push_back(stop(r.pos, QColor(r.rgb[0], r.rgb[1], r.rgb[2]), r.colorOn));
    // Covers x 3 to 99 and y 2 to 10, so the frame lies on x 2 and 100 and on y 1 and 11, all
    // inside the 110 x 16 image.
    const QRect bar(3, 2, 97, 9);
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        const QImage image = render(g, bar, enabled);
        int mismatches = 0;
        for (int x = bar.left(); x <= bar.right(); ++x) {
            QRgb expected = referenceColumn(c.stops, c.smooth, x - bar.left(), bar.width());
            // The disabled bar maps the grey value into 51..255: black gives 51, white 51 + 204 =
            // 255, and 128 gives 51 + 102 = 153. The reference converts the already truncated
            // colour, so the order of the two roundings matters.
            if (!enabled) {
                const int grey = 51 + (qGray(expected) * 8) / 10;
                expected = qRgb(grey, grey, grey);
            }
            for (int y = bar.top(); y <= bar.bottom(); ++y) {
                // Alpha is forced to full on the read pixel, so the comparison with the opaque
                // reference is about colour alone.
                const QRgb actual = image.pixel(x, y) | 0xFF000000u;
                // The counter moves on a mismatch only, since && stops before it otherwise. At
                // most five failures are printed per state, where a wrong blend could print 873,
                // one for each pixel.
                if (actual != expected && mismatches++ < 5)
                    ADD_FAILURE() << "column " << x << " row " << y << ": " << std::hex << actual << " expected "
                                  << expected;
            }
        }
        // The dark grey frame just outside the bar, on all four sides.
        const QRgb frame = QColor(Qt::darkGray).rgb();
        // Both frame loops run one pixel past the bar at either end, so the four corners are
        // checked too.
        for (int y = bar.top() - 1; y <= bar.bottom() + 1; ++y) {
            EXPECT_EQ(image.pixel(bar.left() - 1, y), frame) << y;
            EXPECT_EQ(image.pixel(bar.right() + 1, y), frame) << y;
        }
        for (int x = bar.left() - 1; x <= bar.right() + 1; ++x) {
            EXPECT_EQ(image.pixel(x, bar.top() - 1), frame) << x;
            EXPECT_EQ(image.pixel(x, bar.bottom() + 1), frame) << x;
        }
        // Nothing beyond the frame.
        EXPECT_EQ(image.pixel(bar.left() - 2, bar.top()), qRgb(255, 0, 255));
    }
}

// The rows cover a fully shaped blend (s = 1), a straight one (s = 0, where T equals t) and
// mixtures: with s = 0.4 and t = 0.25, T = 0.15 + 0.0625 = 0.2125.
const BlendCase kBlendCases[] = {
    {"smooth100", 100, {{0, {200, 10, 30}, true}, {0.3, {20, 200, 100}, true}, {1, {5, 60, 250}, true}}},
    {"linear", 0, {{0, {200, 10, 30}, true}, {0.3, {20, 200, 100}, true}, {1, {5, 60, 250}, true}}},
    {"smooth40", 40, {{0, {255, 255, 255}, true}, {0.5, {0, 0, 0}, true}, {1, {7, 77, 177}, true}}},
    {"colourOff", 70, {{0, {250, 0, 0}, true}, {0.45, {0, 0, 0}, false}, {1, {0, 0, 250}, true}}},
    {"unsorted", 100, {{1, {0, 0, 0}, true}, {0, {255, 128, 64}, true}, {0.6, {10, 250, 10}, true}}},
};

INSTANTIATE_TEST_SUITE_P(Blends, GradientBarPainter, ::testing::ValuesIn(kBlendCases),
                         [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST(GradientBarPainterChecker, TransparentStopsShowTheCheckerboard)
{
    Pelor::Test::widgetApplication();
    GradientData g;
    // Zero opacity at both ends keeps red and blue from showing anywhere along the bar, so what is
    // left is the background.
    g.points = {stop(0, Qt::red, true, 0), stop(1, Qt::blue, true, 0)};
    const QRect bar(5, 3, 33, 11);
    const QImage image = render(g, bar, true, QSize(50, 20));
    // Either of the two greys may come first. The top left pixel decides, and the rest of the
    // pattern has to follow from it.
    const QRgb first = image.pixel(bar.left(), bar.top());
    ASSERT_TRUE(first == qRgb(0xC0, 0xC0, 0xC0) || first == qRgb(0xFF, 0xFF, 0xFF));
    const QRgb second = first == qRgb(0xC0, 0xC0, 0xC0) ? qRgb(0xFF, 0xFF, 0xFF) : qRgb(0xC0, 0xC0, 0xC0);
    // Cells are 4 x 4 and counted from the bar's corner, not the image's: (4, 0) is 1 + 0, odd, so
    // second; (4, 4) is even, so first. A bar of 33 x 11 also ends in partial cells on the right
    // and at the bottom.
    for (int y = 0; y < bar.height(); ++y)
        for (int x = 0; x < bar.width(); ++x)
            ASSERT_EQ(image.pixel(bar.left() + x, bar.top() + y), ((x / 4 + y / 4) % 2 == 0) ? first : second)
                << x << "," << y;
}

TEST(GradientBarPainterChecker, DamagedGradientsDrawWithoutFaults)
{
    Pelor::Test::widgetApplication();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Point> points;
        int smooth;
    };
    // These gradients go straight to the painter without passing through setGradient, so drawing
    // itself must cope with them. That the call returns at all is the main thing each row shows.
    const Case cases[] = {
        {"no stops", {}, 100},
        {"one stop", {stop(0.5, Qt::red)}, 100},
        {"equal positions", {stop(0.5, Qt::red), stop(0.5, Qt::blue)}, 100},
        {"all at zero", {stop(0, Qt::red), stop(0, Qt::green), stop(0, Qt::blue)}, 50},
        {"outside", {stop(-3, Qt::red), stop(7, Qt::blue)}, 500},
        {"nan", {stop(nan, Qt::red), stop(1, Qt::blue), stop(nan, Qt::green)}, -20},
        {"opacity out of range", {stop(0, Qt::red, true, 1000), stop(1, Qt::blue, true, -5)}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GradientData g;
        g.points = c.points;
        g.smooth = c.smooth;
        const GradientData before = g;
        const QImage image = render(g, QRect(2, 2, 50, 6), true, QSize(60, 10));
        EXPECT_FALSE(image.isNull());
        EXPECT_EQ(g.points.size(), before.points.size()); // the caller's gradient is untouched
    }
    // Fewer than two stops draw the default black-to-white gradient.
    GradientData empty;
    empty.points.clear();
    const QImage image = render(empty, QRect(2, 2, 50, 6), true, QSize(60, 10));
    // Pixel 2 is column 0, exactly the first stop. Pixel 51 is column 49 of 50, at 0.98, where a
    // straight blend already gives 249, so 240 leaves room for any smoothness.
    EXPECT_EQ(image.pixel(2, 4), qRgb(0, 0, 0));
    EXPECT_GT(qRed(image.pixel(51, 4)), 240);
    // An empty bar draws nothing.
    const QImage none = render(GradientData(), QRect(2, 2, 0, 6), true, QSize(10, 10));
    // The corner where the frame of a bar starting at (2, 2) would lie.
    EXPECT_EQ(none.pixel(1, 1), qRgb(255, 0, 255));
}

namespace {

// The editor at scale 1: r = 6; a widget 212 x 30 has its hit-test span
// W - 1 - 2r = 199 and its handle centres on row H - 3 - r = 21.
constexpr int kWidth = 212;
constexpr int kHeight = 30;
constexpr int kRadius = 6;
constexpr int kRow = kHeight - 3 - kRadius;

// Turns a position into the x of its handle, truncated to a whole pixel: 0 gives 6, 0.5 gives 105
// (from 105.5) and 1 gives 205. Going back, a pointer at x stands for (x - 6) / 199.
int centreX(float p)
{
    return int(float(kRadius) + p * float(kWidth - 1 - 2 * kRadius));
}

// Sends a move with the left button held, which is a drag. The event goes directly to the widget,
// so positions outside it arrive as well, and it has been handled by the time the call returns.
void moveTo(QWidget* w, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Makes an editor of the size the constants above are worked out for. The store is static because
// its address is handed on and has to outlive each editor.
std::unique_ptr<GradientEdit> makeEditor()
{
    Pelor::Test::widgetApplication();
    // The stop form keeps its recent colours in the widgets' store.
    static Pelor::SettingsMap store;
    Pelor::GUI::setWidgetSettingsStore(&store);
    auto e = std::make_unique<GradientEdit>();
    e->resize(kWidth, kHeight);
    return e;
}

} // namespace

TEST(GradientEdit, ClickInTheBandAddsAStopOnlyBetweenTheEnds)
{
    auto e = makeEditor();
    // The row and span constants rest on this radius; with another one the clicks below would land
    // elsewhere.
    EXPECT_EQ(e->handleRadius(), kRadius);
    QSignalSpy changed(e.get(), &GradientEdit::dataChanged);
    struct Case {
        int x;
        bool adds;
    };
    // t = (x - r) / 199: x 7 gives 0.005, x 205 gives 0.99497 (both refused)
    for (const Case& c : {Case{7, false}, Case{205, false}, Case{106, true}}) {
        SCOPED_TRACE(c.x);
        // Read anew for each case, since an accepted click raises the count for the next one.
        const size_t before = e->gradient().points.size();
        QTest::mousePress(e.get(), Qt::LeftButton, Qt::NoModifier, QPoint(c.x, kRow - 4));
        QTest::mouseRelease(e.get(), Qt::LeftButton, Qt::NoModifier, QPoint(c.x, kRow - 4));
        EXPECT_EQ(e->gradient().points.size(), before + (c.adds ? 1 : 0));
    }
    ASSERT_EQ(e->gradient().points.size(), 3u);
    const Point& mid = e->gradient().points[1];
    EXPECT_NEAR(mid.position, (106.0 - kRadius) / 199.0, 1e-6);
    // Interpolated between black and white; the release reports it.
    const QColor c = mid.color.toQColor();
    // 255 * 0.5025 is 128.1; the margin of 2 covers the shaping and the 8-bit rounding.
    EXPECT_NEAR(c.red(), 128, 2);
    // One report for press and release together, and none from the two refused clicks.
    EXPECT_EQ(changed.count(), 1);
}

TEST(GradientEdit, DraggingOffTheBarRemovesAndBackReinsertsTheStop)
{
    auto e = makeEditor();
    GradientData g;
    // The odd colour and the opacity of 40 let the test tell the re-inserted stop from one newly
    // interpolated between black and white.
    g.points = {stop(0, Qt::black), stop(0.5, QColor(10, 200, 30), true, 40), stop(1, Qt::white)};
    e->setGradient(g);
    QSignalSpy changed(e.get(), &GradientEdit::dataChanged);
    const QPoint start(centreX(0.5f), kRow);
    QTest::mousePress(e.get(), Qt::LeftButton, Qt::NoModifier, start);
    moveTo(e.get(), QPoint(start.x() + 40, kRow));
    ASSERT_EQ(e->gradient().points.size(), 3u);
    // From 105 to 145: (145 - 6) / 199 = 0.6985. The stop follows during the drag, while the
    // signal waits for the release.
    EXPECT_NEAR(e->gradient().points[1].position, (start.x() + 40 - kRadius) / 199.0f, 1e-6);
    EXPECT_EQ(changed.count(), 0);
    // Above the widget: gone.
    moveTo(e.get(), QPoint(start.x() + 40, -8));
    EXPECT_EQ(e->gradient().points.size(), 2u);
    EXPECT_EQ(e->currentStop(), -1);
    // Back on the bar: inserted again with its colour and opacity.
    moveTo(e.get(), QPoint(60, kRow));
    ASSERT_EQ(e->gradient().points.size(), 3u);
    EXPECT_NEAR(e->gradient().points[1].position, (60.0f - kRadius) / 199.0f, 1e-6);
    EXPECT_EQ(e->gradient().points[1].color.toQColor().rgb(), qRgb(10, 200, 30));
    EXPECT_EQ(e->gradient().points[1].opacity, 40);
    QTest::mouseRelease(e.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, kRow));
    // Moving, removing and re-inserting within one drag count as a single change.
    EXPECT_EQ(changed.count(), 1);

    // End stops stay where they are.
    QTest::mousePress(e.get(), Qt::LeftButton, Qt::NoModifier, QPoint(centreX(0), kRow));
    moveTo(e.get(), QPoint(100, kRow));
    moveTo(e.get(), QPoint(100, -20));
    QTest::mouseRelease(e.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, -20));
    ASSERT_EQ(e->gradient().points.size(), 3u);
    EXPECT_EQ(e->gradient().points[0].position, 0.0f);
    // Still the one report from the drag before: an end stop that did not move reports nothing on
    // release.
    EXPECT_EQ(changed.count(), 1);
}

TEST(GradientEdit, StopFormEditsTheStopAndKeepsMiddlePositionsInside)
{
    auto e = makeEditor();
    e->show();
    GradientData g;
    g.points = {stop(0, Qt::black), stop(0.5, Qt::red), stop(1, Qt::white)};
    e->setGradient(g);
    QSignalSpy eyedropper(e.get(), &GradientEdit::EyedropperEnabled);
    QSignalSpy changed(e.get(), &GradientEdit::dataChanged);

    // An end stop first: its position may show 0..100 and cannot be edited.
    QTest::mousePress(e.get(), Qt::RightButton, Qt::NoModifier, QPoint(centreX(1), kRow));
    // The same form object serves both halves of the test, so the pointers found here stay in use
    // after the popup is closed and opened on another stop.
    auto* form = e->stopForm();
    ASSERT_TRUE(form);
    auto* position = form->findChild<PelorSpinBox*>(QStringLiteral("positionSpin"));
    auto* opacity = form->findChild<PelorSpinBox*>(QStringLiteral("opacitySpin"));
    auto* colorCheck = form->findChild<QCheckBox*>(QStringLiteral("colorCheck"));
    ASSERT_TRUE(position && opacity && colorCheck);
    EXPECT_TRUE(form->isEndStop());
    // With the middle stops' upper limit of 99 the spin box could not show this stop's 100.
    EXPECT_EQ(position->maximum(), 100);
    EXPECT_EQ(position->value(), 100);
    EXPECT_FALSE(position->isEnabled());
    EXPECT_FALSE(colorCheck->isEnabled());
    ASSERT_GE(eyedropper.count(), 1);
    EXPECT_TRUE(eyedropper.last().at(0).toBool());
    EXPECT_EQ(eyedropper.last().at(1).toInt(), 2);
    EXPECT_EQ(changed.count(), 0); // filling the form reports nothing
    e->popup()->done(0);
    EXPECT_FALSE(eyedropper.last().at(0).toBool());
    EXPECT_EQ(eyedropper.last().at(1).toInt(), 0);

    // Then the middle stop: the range is back to 1..99.
    QTest::mouseDClick(e.get(), Qt::LeftButton, Qt::NoModifier, QPoint(centreX(0.5f), kRow));
    QTest::mouseRelease(e.get(), Qt::LeftButton, Qt::NoModifier, QPoint(centreX(0.5f), kRow));
    EXPECT_FALSE(form->isEndStop());
    EXPECT_EQ(position->minimum(), 1);
    EXPECT_EQ(position->maximum(), 99);
    EXPECT_TRUE(position->isEnabled());
    // Values set by code are silent; a step by the arrow key reports at once.
    const int before = changed.count();
    // The silent 30 still counts as the starting point: the arrow key makes it 31, and the stop
    // takes the box's whole value, not just a step from its own old opacity.
    opacity->setValue(30);
    EXPECT_EQ(changed.count(), before);
    QTest::keyClick(opacity->spinBox(), Qt::Key_Up);
    EXPECT_EQ(changed.count(), before + 1);
    EXPECT_EQ(e->gradient().points[1].opacity, 31);
    // At 99 the first key has no room, so only the second one moves: 99 to 98, stored as 0.98. The
    // lower limit is tried the same way below, from 1 to 2.
    position->setValue(99);
    QTest::keyClick(position->spinBox(), Qt::Key_Up); // stays at 99
    QTest::keyClick(position->spinBox(), Qt::Key_Down);
    EXPECT_NEAR(e->gradient().points[1].position, 0.98f, 1e-6);
    position->setValue(1);
    QTest::keyClick(position->spinBox(), Qt::Key_Down); // stays at 1
    QTest::keyClick(position->spinBox(), Qt::Key_Up);
    EXPECT_NEAR(e->gradient().points[1].position, 0.02f, 1e-6);
    // A colour picked in the form reaches the stop as 8-bit sRGB.
    const int beforeColour = changed.count();
    form->OnColorFinished(ColorExchange::fromQColor(QColor(1, 2, 3)));
    EXPECT_EQ(changed.count(), beforeColour + 1);
    EXPECT_EQ(e->gradient().points[1].color.toQColor().rgb(), qRgb(1, 2, 3));
    // Turning the colour off disables the colour controls.
    auto* swatch = form->findChild<QWidget*>(QStringLiteral("colorSwatch"));
    auto* palette = form->findChild<QWidget*>(QStringLiteral("colorPalette"));
    ASSERT_TRUE(swatch && palette);
    EXPECT_TRUE(swatch->isEnabled());
    // Unlike the spin boxes' setValue, checking the box from code reaches the stop at once.
    colorCheck->setChecked(false);
    EXPECT_FALSE(e->gradient().points[1].colorEnabled);
    EXPECT_FALSE(swatch->isEnabled());
    EXPECT_FALSE(palette->isEnabled());
    e->popup()->done(0);
}

TEST(GradientEdit, SetGradientMakesTheGradientSafeAndDrawsDisabledInGreys)
{
    auto e = makeEditor();
    GradientData g;
    // Out of order and out of range: sorted and clamped to 0..1 these become blue at 0, red at 0.7
    // and green at 1.
    g.points = {stop(0.7, Qt::red), stop(2, Qt::green), stop(-1, Qt::blue)};
    QSignalSpy changed(e.get(), &GradientEdit::dataChanged);
    e->setGradient(g);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(e->gradient().points.size(), 3u);
    EXPECT_EQ(e->gradient().points[0].position, 0.0f);
    EXPECT_EQ(e->gradient().points[2].position, 1.0f);
    e->setEnabled(false);
    const QImage image = e->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Only opaque pixels are judged; equal channels mean grey.
            if (qAlpha(p) == 255 && !(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)))
                ADD_FAILURE() << "coloured pixel at " << x << "," << y;
        }
}

TEST(GradientEdit, CursorPointsOnlyInTheHandleBandAwayFromHandles)
{
    auto e = makeEditor();
    struct Case {
        QPoint pos;
        Qt::CursorShape shape;
    };
    for (const Case& c : {Case{QPoint(60, kRow - 5), Qt::PointingHandCursor}, Case{QPoint(60, 3), Qt::ArrowCursor},
                          Case{QPoint(centreX(0), kRow), Qt::ArrowCursor}}) {
        // No button is held, so this is hovering and not a drag. The last two cases lie above the
        // handle band and on the first stop's handle.
        QMouseEvent move(QEvent::MouseMove, c.pos, e->mapToGlobal(c.pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(e.get(), &move);
        EXPECT_EQ(e->cursor().shape(), c.shape) << c.pos.x() << "," << c.pos.y();
    }
}

} // namespace GradientEditTestFile
