// The table editor's colour wheel: the wheel images against double-precision
// HSL/HSV formulas and the closed form of the colour spread, the table from
// grid offsets against a double-precision port of its geometry, the grid fit
// to a table, and the widget's nodes, selection, drags and jobs offscreen.

#include "document/adjustments/PolarView.h"

#include "datastorage/planes/PixelPlane.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace PolarViewTestDetail {
namespace {

using namespace Pelor::Document;
using Pelor::DataStorage::PixelPlane;

constexpr double kPi = 3.14159265358979323846;

// Python colorsys's HLS to RGB, in double precision.
double hlsChannel(double m1, double m2, double h)
{
    // Callers pass the hue shifted by a third either way, so it is wrapped into one turn first:
    // -0.2 becomes 0.8.
    h = h - std::floor(h);
    if (h < 1.0 / 6.0)
        return m1 + (m2 - m1) * h * 6.0;
    if (h < 0.5)
        return m2;
    // The falling ramp, the mirror of the first one: at h = 0.6 the channel is m1 plus 0.4 of the
    // span.
    if (h < 2.0 / 3.0)
        return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6.0;
    return m1;
}

void hlsToRgb(double h, double l, double s, double rgb[3])
{
    if (s == 0.0) {
        rgb[0] = rgb[1] = rgb[2] = l;
        return;
    }
    // m2 is the largest channel and m1 the smallest. For l = 0.5 and s = 1 they are 1 and 0, and
    // hue 0 then gives red: the red channel is looked up at 1/3, on the plateau, and green at 0,
    // the foot of the ramp.
    const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double m1 = 2.0 * l - m2;
    rgb[0] = hlsChannel(m1, m2, h + 1.0 / 3.0);
    rgb[1] = hlsChannel(m1, m2, h);
    rgb[2] = hlsChannel(m1, m2, h - 1.0 / 3.0);
}

void rgbToHls(double r, double g, double b, double& h, double& l, double& s)
{
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    l = (mx + mn) / 2.0;
    // Greys leave before the divisions below: the channel spread would be zero, and for white so
    // would 2 - mx - mn.
    if (mx == mn) {
        h = s = 0.0;
        return;
    }
    s = l <= 0.5 ? (mx - mn) / (mx + mn) : (mx - mn) / (2.0 - mx - mn);
    const double rc = (mx - r) / (mx - mn), gc = (mx - g) / (mx - mn), bc = (mx - b) / (mx - mn);
    // The hue is counted in sixths of a turn, starting at 0, 2 or 4 for a red, green or blue
    // maximum. Red can give a negative value, hence the floor: magenta (1, 0, 1) gives -1, then
    // -1/6, then 5/6.
    h = r == mx ? bc - gc : g == mx ? 2.0 + rc - bc : 4.0 + gc - rc;
    h = h / 6.0 - std::floor(h / 6.0);
}

// colorsys's HSV to RGB.
void hsvToRgb(double h, double s, double v, double rgb[3])
{
    h = h - std::floor(h);
    // A tiny negative hue wraps to exactly 1.0 in rounding, which would select row 6; the modulo
    // brings it back to row 0.
    const int i = int(h * 6.0) % 6;
    const double f = h * 6.0 - std::floor(h * 6.0);
    // p is the smallest channel, q falls and t rises across the sector; the table below assigns
    // them to red, green and blue for each of the six sectors.
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const double tab[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    for (int k = 0; k < 3; ++k)
        rgb[k] = tab[i][k];
}

// The wheel hue of an angle: the models' hues are turned by pi/4.
double colorsysHue(double angle) { return (angle - kPi / 4.0) / (2.0 * kPi); }

TEST(PolarWheelImages, WheelAgainstHslAndHsvFormulas)
{
    const PolarColorConverter conv;
    struct Case {
        int colorSpace;
        const char* name;
    };
    for (const Case& c : {Case{PolarView::HSL, "HSL"}, Case{PolarView::HSV, "HSV"}}) {
        SCOPED_TRACE(c.name);
        QImage wheel;
        ASSERT_TRUE(renderColorWheel(conv, c.colorSpace, 350, 10, wheel, nullptr, 0.86f));
        // The side is 2 * (350 + 10) + 1 = 721, so pixel 360 is the centre.
        ASSERT_EQ(wheel.size(), QSize(721, 721));
        ASSERT_EQ(wheel.format(), QImage::Format_RGB32);
        int worst = 0;
        // The unequal steps sample 32 rows and 43 columns, which spreads the probes over the wheel
        // without visiting every pixel.
        for (int i = 0; i < 721; i += 23) {
            for (int j = 0; j < 721; j += 17) {
                // Rows grow downwards while angles grow anticlockwise, so y is flipped.
                const double x = j - 360, y = 360 - i;
                // Full saturation is reached at 0.86 * 350 = 301 pixels and held from there to the
                // corners.
                const double rad = std::min(1.0, std::hypot(x, y) / (0.86 * 350));
                double rgb[3];
                // HSL is drawn at a fixed lightness of 0.4, while the HSV value rises from 0.4 at
                // the centre to 0.8 at full saturation.
                if (c.colorSpace == PolarView::HSL)
                    hlsToRgb(colorsysHue(std::atan2(y, x)), 0.4, rad, rgb);
                else
                    hsvToRgb(colorsysHue(std::atan2(y, x)), rad, 0.4 + 0.4 * rad, rgb);
                const QRgb px = wheel.pixel(j, i);
                ASSERT_EQ(qAlpha(px), 255);
                worst = std::max({worst, std::abs(qRed(px) - int(std::lround(255 * rgb[0]))),
                                  std::abs(qGreen(px) - int(std::lround(255 * rgb[1]))),
                                  std::abs(qBlue(px) - int(std::lround(255 * rgb[2])))});
            }
        }
        EXPECT_LE(worst, 1);
    }
    // "Lab" is drawn at lightness 60: its centre is the sRGB grey of L* 60.
    QImage lab;
    ASSERT_TRUE(renderColorWheel(conv, PolarView::Lab, 350, 10, lab, nullptr, 0.86f));
    // Inverts the L* formula, then applies the sRGB curve: Y is about 0.281, which gives a grey of
    // about 144.5.
    const double Y = std::pow((60.0 + 16.0) / 116.0, 3.0);
    const double grey = 255.0 * (1.055 * std::pow(Y, 1.0 / 2.4) - 0.055);
    EXPECT_NEAR(qGreen(lab.pixel(360, 360)), grey, 1.5);

    // A cancelled render stops and reports it.
    Pelor::DataStorage::ProgressData progress;
    // Cancelled before the call, so the render must return false and leave the image null.
    progress.setCanceled(true);
    QImage cancelled;
    EXPECT_FALSE(renderColorWheel(conv, PolarView::HSL, 350, 10, cancelled, &progress, 0.86f));
    EXPECT_TRUE(cancelled.isNull());
}

TEST(PolarWheelImages, SpreadFollowsItsClosedForm)
{
    const PolarColorConverter conv;
    // A uniform image puts every pixel's splat on one spot: after N equal
    // splats of weight k w the value is 1 - (1 - k w)^N.
    QImage uniform(40, 30, QImage::Format_RGB32);
    // 40 * 30 = 1200 pixels of one colour, which is the exponent in the expected value below.
    uniform.fill(qRgb(200, 60, 30));
    QImage spread;
    ASSERT_TRUE(renderImageWheel(conv, PolarView::HSL, 350, 10, spread, uniform, 0.86f, nullptr));
    ASSERT_EQ(spread.size(), QSize(721, 721));
    ASSERT_EQ(spread.format(), QImage::Format_ARGB32);
    double h, l, s;
    rgbToHls(200 / 255.0, 60 / 255.0, 30 / 255.0, h, l, s);
    const double hue = h * 2 * kPi + kPi / 4;
    // Pixel centres lie at half positions, so the wheel centre is 360.5 here, against 360 as a
    // pixel index. This colour has a saturation of 170/230 = 0.739 and so lands about 222 pixels
    // out.
    const double cx = 360.5 + 301.0 * s * std::cos(hue), cy = 360.5 - 301.0 * s * std::sin(hue);
    // s2 is the squared radius of a splat, 2.5 pixels, compared directly with the squared distance
    // e2.
    const double w = 4.0 / 70.0, s2 = 2.5 * 2.5;
    int lit = 0;
    for (int y = 0; y < 721; ++y) {
        for (int x = 0; x < 721; ++x) {
            const QRgb px = spread.pixel(x, y);
            // The colour is white everywhere, even where nothing fell; the density is carried by
            // alpha alone.
            ASSERT_EQ(px & 0xFFFFFFu, 0xFFFFFFu);
            const double e2 = (x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy);
            // The splat weight falls smoothly from 1 at its centre to 0 at its edge.
            const double k = e2 < s2 ? (1 - e2 / s2) * (1 - e2 / s2) : 0.0;
            // Repeated splats approach full alpha without passing it. Where k * w is 0.001, the
            // 1200 splats give about 0.70 of 255, or 178.
            const double expected = 255.0 * (1.0 - std::pow(1.0 - k * w, 1200.0));
            // A thin ring around the splat's edge is left out, because there a float position may
            // fall on the other side of the cut-off from this double one.
            if (e2 < s2 - 0.05 || e2 > s2 + 0.05) {
                ASSERT_NEAR(qAlpha(px), expected, 1.01) << x << "," << y;
            }
            lit += qAlpha(px) > 0;
        }
    }
    EXPECT_GT(lit, 4);
    EXPECT_LE(lit, 25); // a spot at most 5 pixels wide

    // Black and white lie at the centre in HSL.
    QImage bw(10, 10, QImage::Format_RGB32);
    // A checkerboard with 50 pixels of each; both colours have saturation 0 and so share one spot.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            bw.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    ASSERT_TRUE(renderImageWheel(conv, PolarView::HSL, 350, 10, spread, bw, 0.86f, nullptr));
    EXPECT_GT(qAlpha(spread.pixel(360, 360)), 200);
    // Ten pixels from the centre is well beyond a splat's radius, so any alpha here would mean a
    // misplaced black or white.
    EXPECT_EQ(qAlpha(spread.pixel(370, 360)), 0);
}

TEST(PolarWheelImages, SourceReductionSizes)
{
    struct Case {
        int w, h, ew, eh;
    };
    // 1024 x 1536 is 1,572,864 pixels and passes unchanged. One more column triggers the reduction
    // to 837 x 1254, about 1.05 million pixels with the proportions kept. Small images are not
    // enlarged.
    for (const Case& c : {Case{1024, 1536, 1024, 1536}, Case{1025, 1536, 837, 1254}, Case{7, 5, 7, 5}}) {
        PixelPlane plane(Pelor::DataStorage::ChannelSet(0x1C), Pelor::DataStorage::ElementType::UInt8,
                         Pelor::ISize(c.w, c.h));
        QImage out;
        ASSERT_TRUE(reducePolarSourceImage(plane, out, nullptr));
        EXPECT_EQ(out.size(), QSize(c.ew, c.eh)) << c.w << "x" << c.h;
    }
    QImage none;
    EXPECT_FALSE(reducePolarSourceImage(PixelPlane(), none, nullptr));
}

// ---------------------------------------------------------------------------
// The table from grid offsets.

std::vector<float> identityTable(int n)
{
    // n must be at least 2, since the steps are divided by n - 1.
    std::vector<float> t(size_t(n) * n * n * 3);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                // The first channel varies slowest and the third fastest, with three floats per
                // entry: for n = 9, entry (1, 2, 3) starts at ((9 + 2) * 9 + 3) * 3 = 306. The
                // loops below use the same order.
                float* e = &t[((size_t(i) * n + j) * n + k) * 3];
                e[0] = float(i) / float(n - 1);
                e[1] = float(j) / float(n - 1);
                e[2] = float(k) / float(n - 1);
            }
    return t;
}

TEST(PolarTableFromOffsets, IdentityTranslationSpokeAndLightness)
{
    // Qt needs an application object before any widget is constructed.
    Pelor::Test::widgetApplication();
    PolarView view;
    const int n = 9;
    // Filled with -1 so that the comparison with the identity proves the table was written.
    std::vector<float> out(size_t(n) * n * n * 3, -1.0f);
    PolarView::Grid grid(8, 8);
    // False here means that the grid changes nothing; the table is still filled with the identity.
    // A table of the wrong size also returns false, so the result alone does not tell the two
    // apart.
    EXPECT_FALSE(view.makeLUTbyOffs(PolarView::HSL, grid, out, n));
    EXPECT_EQ(out, identityTable(n));
    std::vector<float> wrong(10);
    EXPECT_FALSE(view.makeLUTbyOffs(PolarView::HSL, grid, wrong, n));

    // Every node moved by the same offset: inside the rim the displacement is
    // exactly that offset, so each colour's wheel point moves by it (HSL,
    // double precision).
    const double ox = 0.05, oy = -0.03;
    // 8 circles of 8 sectors make 64 entries. Offsets are in units of the wheel radius, with y
    // pointing down.
    for (int i = 0; i < 64; ++i)
        grid.data[i] = {float(ox), float(oy), 0.0f};
    ASSERT_TRUE(view.makeLUTbyOffs(PolarView::HSL, grid, out, n));
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                double h, l, s;
                rgbToHls(i / 8.0, j / 8.0, k / 8.0, h, l, s);
                const double a = h * 2 * kPi + kPi / 4;
                // The expected point is the colour's place on the wheel plus the offset. The sine
                // is negated because y points down, and negated back when the new angle is taken.
                const double px = 0.86 * s * std::cos(a) + ox, py = -0.86 * s * std::sin(a) + oy;
                // Dividing by 0.86 turns the distance back into a saturation, cut at 1 for points
                // pushed past the rim. Lightness stays as it was.
                const double a2 = std::atan2(-py, px), r2 = std::min(1.0, std::hypot(px, py) / 0.86);
                double rgb[3];
                hlsToRgb(colorsysHue(a2), l, r2, rgb);
                const float* e = &out[((size_t(i) * n + j) * n + k) * 3];
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::fabs(e[c] - rgb[c]));
            }
    EXPECT_LT(worst, 2e-3);

    // One dragged inner node of sector 2 (and its spoke re-interpolated):
    // only colours in the cells beside that spoke change.
    PolarView::Grid spoke(8, 8);
    // Entries are stored as circle * 8 + sector. The x offsets on circles 1 to 6 are 0.02, 0.04,
    // 0.06, 0.06, 0.04 and 0.02; the centre and the rim stay put.
    for (int c = 1; c < 7; ++c)
        spoke.data[c * 8 + 2] = {0.02f * float(c < 4 ? c : 7 - c), 0.01f, 0.0f};
    ASSERT_TRUE(view.makeLUTbyOffs(PolarView::HSL, spoke, out, n));
    const std::vector<float> id = identityTable(n);
    int changed = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const size_t at = ((size_t(i) * n + j) * n + k) * 3;
                // Compared exactly: an entry in an untouched cell has to keep its identity value,
                // and even the small error of a round trip through the model would count as a
                // change.
                const bool same = out[at] == id[at] && out[at + 1] == id[at + 1] && out[at + 2] == id[at + 2];
                double h, l, s;
                rgbToHls(i / 8.0, j / 8.0, k / 8.0, h, l, s);
                const double a = std::fmod(h * 2 * kPi + kPi / 4, 2 * kPi);
                // Sectors are pi/4 wide and spoke 2 stands at pi/2, so the cells beside it are
                // sectors 1 and 2, from pi/4 to 3 pi/4. The modulo covers an angle that rounds up
                // to a full turn.
                const int sector = int(8 * a / (2 * kPi)) % 8;
                // Greys sit at the centre and are always converted; hues on
                // a sector border may fall on either side in floats.
                const bool border = std::fabs(a - kPi / 4) < 1e-3 || std::fabs(a - 3 * kPi / 4) < 1e-3;
                if (!same && s > 1e-6) {
                    ++changed;
                    EXPECT_TRUE(sector == 1 || sector == 2 || border) << i << j << k;
                }
            }
    // Without this, a table with no changes at all would pass the loop above.
    EXPECT_GT(changed, 0);

    // A lightness offset of -1 / +1 on the centre: grey 0.5 goes to 0.5^5
    // and 1 - 0.5^5.
    const int m = 3;
    // With three steps per channel the middle entry is exactly 0.5.
    std::vector<float> small(27 * 3);
    for (float zoff : {-1.0f, 1.0f}) {
        PolarView::Grid light(8, 8);
        // The centre is one node but is stored once per sector, so all eight entries of circle 0
        // must carry the same value.
        for (int s = 0; s < 8; ++s)
            light.data[s].z = zoff;
        ASSERT_TRUE(view.makeLUTbyOffs(PolarView::HSL, light, small, m));
        const float* grey = &small[((1 * m + 1) * m + 1) * 3];
        const float expect = zoff < 0 ? 0.03125f : 0.96875f;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(grey[c], expect, 2e-4) << zoff;
    }
}

TEST(PolarTableFromOffsets, FitAGridToATable)
{
    Pelor::Test::widgetApplication();
    PolarView view;
    ClutTable identity(9, 3, 3);
    identity.data = identityTable(9);
    QSignalSpy nodes(&view, &PolarView::currNodeChanged);
    // An identity table needs no fit: the call returns false, keeps the model and emits no node
    // change.
    EXPECT_FALSE(view.makeOffsByLUT(identity));
    EXPECT_EQ(view.colorSpace(), PolarView::HSL);
    EXPECT_EQ(nodes.count(), 0);
    ClutTable wrong(9, 3, 3);
    // 100 values where 9 * 9 * 9 * 3 = 2187 are needed.
    wrong.data.resize(100);
    EXPECT_FALSE(view.makeOffsByLUT(wrong));

    // A table made from a Lab grid with one moved node is fitted by a grid
    // that moves the table's output the same way.
    PolarView::Grid grid(8, 8);
    // The offset grows evenly along spoke 1 from nothing at the centre to 0.08 at circle 6, and
    // the rim node set below has the same 0.08.
    for (int c = 1; c < 7; ++c)
        grid.data[c * 8 + 1] = {0.0f, 0.08f * float(c) / 6.0f, 0.0f};
    grid.data[7 * 8 + 1] = {0.0f, 0.08f, 0.0f};
    ClutTable made(17, 3, 3);
    ASSERT_TRUE(view.makeLUTbyOffs(PolarView::Lab, grid, made.data, 17));
    ASSERT_TRUE(view.makeOffsByLUT(made));
    EXPECT_TRUE(view.colorSpace() == PolarView::Lab || view.colorSpace() == PolarView::YUV ||
                view.colorSpace() == PolarView::HSL);
    EXPECT_GE(nodes.count(), 1);
    // Sized beforehand, because makeLUTbyOffs refuses a table whose size does not match.
    std::vector<float> again(made.data.size());
    // The fit chooses its own model, so the table is rebuilt with whichever model and grid the
    // view now holds.
    ASSERT_TRUE(view.makeLUTbyOffs(view.colorSpace(), view.gridData(), again, 17));
    double before = 0.0, after = 0.0;
    const std::vector<float> id = identityTable(17);
    // "before" is the error of not fitting at all, "after" the error of the fitted grid. If the
    // made table differs from the identity by 100 in total, the fit must leave less than 60.
    for (size_t i = 0; i < id.size(); ++i) {
        before += std::fabs(made.data[i] - id[i]);
        after += std::fabs(again[i] - made.data[i]);
    }
    EXPECT_LT(after, 0.6 * before);
}

// ---------------------------------------------------------------------------
// The widget.

void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // "button" is the one that caused the event and "buttons" those still held, so a release names
    // the left button in the first and none in the second, and a drag move does the reverse.
    // sendEvent delivers at once, so the effects can be checked right after the call.
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

bool waitFor(const std::function<bool()>& done)
{
    // The event loop has to turn while waiting, or results delivered as events would never arrive.
    // The condition is tested once more at the end, so one met during the last pass still counts.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < Pelor::Test::kEventWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Whether a report of the view is on its way: its report timer runs.
bool reportPending(const PolarView& view)
{
    // Only timers owned directly by the view are looked at, not those of its child widgets; any of
    // them running counts as a pending report.
    const QList<QTimer*> timers = view.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(timers.begin(), timers.end(), [](const QTimer* t) { return t->isActive(); });
}

TEST(PolarViewWidget, NodesSelectionAndLightness)
{
    Pelor::Test::widgetApplication();
    PolarView view;
    // A frame would take space from the drawing area and shift the node positions.
    view.setFrameStyle(QFrame::NoFrame);
    view.resize(400, 400);
    view.show();
    // The centre counts once and the other 7 circles have 8 nodes each: 1 + 7 * 8 = 57. The rim
    // therefore holds nodes 49 to 56, which together with the centre are the key nodes.
    EXPECT_EQ(view.nodeCount(), 57);
    EXPECT_TRUE(view.isKeyNode(0));
    for (int n = 1; n < 57; ++n)
        EXPECT_EQ(view.isKeyNode(n), n >= 49) << n;
    EXPECT_EQ(view.currNode(), 0);
    EXPECT_TRUE(view.isSelected(0));
    EXPECT_EQ(view.currNodePos(), QPoint(0, 0));

    QSignalSpy values(&view, &PolarView::valueChanged);
    // The value is limited to 1, and the second argument suppresses the report.
    view.setCurrZOff(2.0f, false);
    EXPECT_FLOAT_EQ(view.currNodeZOff(), 1.0f);
    for (int s = 0; s < 8; ++s)
        EXPECT_FLOAT_EQ(view.gridData().data[s].z, 1.0f);
    // Reports are delayed by a timer, so a signal count of zero alone would not show that none is
    // coming.
    EXPECT_FALSE(reportPending(view)) << "a silent change reports nothing";
    QCoreApplication::processEvents();
    EXPECT_EQ(values.count(), 0);
    // Reports by default. On circle 4 the spread is (7 - 4) / 7 of the centre's value, about
    // -0.214.
    view.setCurrZOff(-0.5f);
    EXPECT_TRUE(reportPending(view));
    EXPECT_TRUE(values.wait(Pelor::Test::kEventWaitMs));
    EXPECT_FLOAT_EQ(view.currNodeZOff(), -0.5f);
    // The centre's lightness spreads along every spoke to the rim.
    EXPECT_NEAR(view.gridData().data[4 * 8 + 3].z, -0.5f * 3.0f / 7.0f, 1e-5);

    // 32 sectors and 12 circles give 1 + 11 * 32 = 353 nodes, the last being 352. The new grid
    // starts without offsets.
    view.setGridSize(32, 12);
    EXPECT_EQ(view.nodeCount(), 353);
    EXPECT_FLOAT_EQ(view.currNodeZOff(), 0.0f);
    view.doSelectAll();
    EXPECT_TRUE(view.isSelected(352));
    // Deselecting leaves the current node selected, here the centre.
    view.doDeselect();
    EXPECT_FALSE(view.isSelected(352));
    EXPECT_TRUE(view.isSelected(0));

    // Bad sizes and models are ignored.
    view.setColorSpace(9);
    EXPECT_EQ(view.colorSpace(), PolarView::HSL);
    view.setGridData(PolarView::HSL, PolarView::Grid(1, 1));
    EXPECT_EQ(view.nodeCount(), 353);
}

TEST(PolarViewWidget, DragsClicksAndResize)
{
    Pelor::Test::widgetApplication();
    PolarView view;
    view.setFrameStyle(QFrame::NoFrame);
    view.resize(400, 400);
    view.show();
    // R = floor(200 * 35/36) = 194, centre (199.5, 199.5).
    EXPECT_EQ(view.nodeScreenPos(0), QPointF(199.5, 199.5));
    QSignalSpy values(&view, &PolarView::valueChanged);
    // The press is half a pixel off the node's centre. The node moves by the pointer's travel, not
    // to the pointer, and so ends at 229.5 rather than 230.
    const QPoint c(200, 200);
    sendMouse(&view, QEvent::MouseMove, c, Qt::NoButton, Qt::NoButton);
    sendMouse(&view, QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
    sendMouse(&view, QEvent::MouseMove, c + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
    sendMouse(&view, QEvent::MouseButtonRelease, c + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
    // No events are processed before this check, so the report must have been sent while the mouse
    // events themselves were handled.
    EXPECT_EQ(values.count(), 1);
    const PolarView::Grid& g = view.gridData();
    // Offsets are stored relative to the wheel radius: 30 pixels of 194 is about 0.155, the same
    // in all eight copies of the centre.
    for (int s = 0; s < 8; ++s) {
        EXPECT_NEAR(g.data[s].x, 30.0f / 194.0f, 1e-5);
        EXPECT_EQ(g.data[s].y, 0.0f);
    }
    // The spokes between the centre and the rim follow on straight lines.
    for (int s = 0; s < 8; ++s)
        for (int circle = 1; circle < 7; ++circle)
            EXPECT_NEAR(g.data[circle * 8 + s].x, (30.0f / 194.0f) * (7 - circle) / 7.0f, 1e-4);
    EXPECT_EQ(view.nodeScreenPos(0), QPointF(229.5, 199.5));
    std::vector<float> table(27 * 3);
    // True, since the moved centre makes the table differ from the identity.
    EXPECT_TRUE(view.makeLUTbyOffs(view.colorSpace(), view.gridData(), table, 3));

    // Resizing keeps the offsets and scales the positions with R.
    view.resize(200, 200);
    EXPECT_NEAR(view.gridData().data[0].x, 30.0f / 194.0f, 1e-5);
    // At 200 pixels R is floor(100 * 35/36) = 97 and the centre is 99.5, so the same offset now
    // amounts to 15 pixels and the node stands at 114.5.
    EXPECT_NEAR(view.nodeScreenPos(0).x(), 99.5 + 97.0 * 30.0 / 194.0, 1e-3);
    // Back to the first size, because the clicks below need positions from the larger wheel.
    view.resize(400, 400);
    view.show();

    // Control-click toggles a rim node's selection without making it current.
    const QPoint rim = view.nodeScreenPos(49).toPoint();
    // Node 49 is the first on the rim, in sector 0.
    sendMouse(&view, QEvent::MouseMove, rim, Qt::NoButton, Qt::NoButton);
    sendMouse(&view, QEvent::MouseButtonPress, rim, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    sendMouse(&view, QEvent::MouseButtonRelease, rim, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_TRUE(view.isSelected(49));
    EXPECT_EQ(view.currNode(), 0);
    // Shift-click does nothing.
    sendMouse(&view, QEvent::MouseButtonPress, rim, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    sendMouse(&view, QEvent::MouseButtonRelease, rim, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    // A second toggle would have deselected the node, so this shows that the shift-click had no
    // effect.
    EXPECT_TRUE(view.isSelected(49));

    // A right click on the selected centre resets it and its spokes.
    const QPoint centre = view.nodeScreenPos(0).toPoint();
    sendMouse(&view, QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton);
    sendMouse(&view, QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::RightButton);
    sendMouse(&view, QEvent::MouseButtonRelease, centre, Qt::RightButton, Qt::NoButton);
    // One report for the drag and one for the reset; the control and shift clicks in between added
    // none.
    EXPECT_EQ(values.count(), 2);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(view.gridData().data[i].x, 0.0f) << i;
    // False again: with every offset back at zero the table is the identity.
    EXPECT_FALSE(view.makeLUTbyOffs(view.colorSpace(), view.gridData(), table, 3));
}

TEST(PolarViewWidget, WheelJobShowsTheLastModel)
{
    Pelor::Test::widgetApplication();
    PolarView view;
    view.resize(300, 300);
    // The second change follows before any event is processed, so a wheel for HSV must not be what
    // ends up on show.
    view.setColorSpace(PolarView::HSV);
    view.setColorSpace(PolarView::Lab);
    ASSERT_TRUE(waitFor([&] { return view.wheelReady(); }));
    QImage expected;
    const PolarColorConverter conv;
    // Rendered with the arguments the widget has to match, as the images are compared pixel for
    // pixel.
    ASSERT_TRUE(renderColorWheel(conv, PolarView::Lab, 350, 10, expected, nullptr, 0.86f));
    EXPECT_EQ(view.wheelImage(), expected);

    // A source image leads to a colour spread; a new model redraws it.
    PixelPlane plane(Pelor::DataStorage::ChannelSet(0x1C), Pelor::DataStorage::ElementType::UInt8,
                     Pelor::ISize(16, 16));
    view.setSourceImage(plane);
    ASSERT_TRUE(waitFor([&] { return view.imageReady(); }));
    // The spread has the same size as the wheel image.
    EXPECT_EQ(view.spreadImage().size(), QSize(721, 721));
    // The model places both the wheel's colours and the image's, so both pictures must become
    // ready again.
    view.setColorSpace(PolarView::HSL);
    ASSERT_TRUE(waitFor([&] { return view.imageReady() && view.wheelReady(); }));
}

} // namespace
} // namespace PolarViewTestDetail
