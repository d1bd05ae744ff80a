// The curve editor, offscreen: its raster of control points against the
// 8-bit curve table and against scipy's natural cubic spline, the rules of
// its editing operations, and points added, moved and deleted by mouse
// events; pen strokes and the switch back to spline mode.

#include "document/adjustments/CurveTables.h"
#include "document/adjustments/CurvesWidget.h"
#include "document/adjustments/GradientWidget.h"
#include "tests/common/TestApplication.h"
#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <limits>

namespace CurvesWidgetTestFile {

using namespace Pelor;
using GUI::CurvePoint;
using GUI::CurvesWidget;

namespace {

// The cases the raster is checked on: three to six points, steep and flat
// pieces, one reaching past 0..1 before clamping.
const std::vector<std::vector<CurvePoint>> kSplineCases = {
    {{0.0f, 0.0f}, {0.5f, 0.7f}, {1.0f, 1.0f}},
    {{0.1f, 0.05f}, {0.4f, 0.6f}, {0.6f, 0.4f}, {0.9f, 0.95f}},
    {{0.0f, 1.0f}, {0.3f, 0.1f}, {0.55f, 0.9f}, {0.8f, 0.05f}, {1.0f, 0.6f}},
    {{0.25f, 0.25f}, {0.3f, 0.9f}, {0.35f, 0.2f}, {0.7f, 0.8f}, {0.75f, 0.1f}, {0.95f, 0.97f}},
    {{0.0f, 0.2f}, {0.02f, 0.9f}, {1.0f, 0.3f}},
};

// The spline's columns: from the first point's column up to, not including,
// the last point's.
std::pair<int, int> splineColumns(const std::vector<CurvePoint>& p, int columns)
{
    return {int(p.front().X * float(columns - 1)), int(p.back().X * float(columns - 1))};
}

// A widget shown at a drawing area of w x h, so that its resize happened.
std::unique_ptr<CurvesWidget> shownWidget(int w, int h)
{
    auto widget = std::make_unique<CurvesWidget>();
    const int fw = widget->frameWidth();
    widget->resize(w + 2 * fw, h + 2 * fw);
    widget->show();
    QApplication::processEvents();
    return widget;
}

// Mouse events at curve coordinates (column, value).
class CurveMouse {
public:
    explicit CurveMouse(CurvesWidget& w) : w_(w) {}
    QPointF at(int x, int y) const
    {
        const int fw = w_.frameWidth();
        return QPointF(x + fw, (w_.height() - 1) - y - fw);
    }
    void send(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, at(x, y), w_.mapToGlobal(at(x, y).toPoint()), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&w_, &e);
    }
    void move(int x, int y, Qt::MouseButtons held = Qt::NoButton)
    {
        send(QEvent::MouseMove, x, y, Qt::NoButton, held);
    }
    void press(int x, int y, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonPress, x, y, b, b); }
    void release(int x, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        send(QEvent::MouseButtonRelease, x, y, b, Qt::NoButton);
    }

private:
    CurvesWidget& w_;
};

} // namespace

// Within the spline the editor draws exactly the 8-bit table of the same
// points; both follow the double-precision natural spline (scipy) within
// one value at any size.
TEST(CurvesWidget, RasterEqualsTheCurveTableAndTheNaturalSpline)
{
    const std::vector<std::pair<int, int>> sizes = {{256, 256}, {300, 180}, {97, 400}};
    QByteArray input;
    for (const auto& [w, h] : sizes)
        for (const auto& pts : kSplineCases) {
            input += QByteArray::number(w) + ' ' + QByteArray::number(h);
            for (const CurvePoint& p : pts)
                input += ' ' + QByteArray::number(double(p.X), 'g', 9) + ' ' + QByteArray::number(double(p.Y), 'g', 9);
            input += '\n';
        }
    static const char* kScript = R"(
import sys, math
import numpy as np
from scipy.interpolate import CubicSpline
for line in sys.stdin.read().split('\n'):
    if not line.strip():
        continue
    v = [float(t) for t in line.split()]
    w, h = int(v[0]), int(v[1])
    xs, ys = np.array(v[2::2]), np.array(v[3::2])
    s = CubicSpline(xs, ys, bc_type='natural')
    out = []
    for i in range(w):
        y = min(max(float(s(i / (w - 1))), 0.0), 1.0)
        out.append(str(int(math.floor(y * (h - 1) + 0.5))))
    print(' '.join(out))
)";
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(QString::fromLatin1(kScript), input, {"numpy", "scipy"});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QList<QByteArray> lines = run.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(sizes.size() * kSplineCases.size()));
    int line = 0;
    for (const auto& [w, h] : sizes)
        for (const auto& pts : kSplineCases) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " case " << line % kSplineCases.size());
            std::vector<int> samples;
            GUI::CurvePointsToSamples(pts, samples, w, h);
            ASSERT_EQ(int(samples.size()), w);
            const QList<QByteArray> ref = lines[line++].split(' ');
            ASSERT_EQ(ref.size(), w);
            const auto [from, to] = splineColumns(pts, w);
            int worst = 0;
            for (int i = from; i < to; ++i)
                worst = std::max(worst, std::abs(samples[size_t(i)] - ref[i].toInt()));
            EXPECT_LE(worst, 1);
            // The flat ends hold the end points' truncated values.
            for (int i = 0; i < from; ++i)
                ASSERT_EQ(samples[size_t(i)], int(pts.front().Y * float(h - 1))) << i;
            for (int i = to; i < w; ++i)
                ASSERT_EQ(samples[size_t(i)], int(pts.back().Y * float(h - 1))) << i;
            if (w == 256 && h == 256) {
                Document::CurveSpline curve;
                curve.Points = pts;
                DataStorage::CurvesLUT<uint8_t> table(curve);
                table.Build(256);
                ASSERT_EQ(table.table().size(), 256u);
                for (int i = from; i < to; ++i)
                    ASSERT_EQ(samples[size_t(i)], int(table.table()[size_t(i)])) << i;
            }
        }
}

// The worked rules of the editing operations.
TEST(CurvesWidget, EditingRules)
{
    Pelor::Test::widgetApplication();
    // New curves are the diagonal: samples[i] = i at 256 x 256, the integer
    // line at any other size.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{256, 256}, {200, 120}, {130, 333}}) {
        auto widget = shownWidget(w, h);
        ASSERT_EQ(widget->DrawingSize(), QSize(w, h));
        const int c = widget->AddCurve(Qt::black, true);
        const auto& s = widget->GetCurve(c).samples;
        ASSERT_EQ(int(s.size()), w);
        for (int i = 0; i < w - 1; ++i)
            ASSERT_EQ(s[size_t(i)], ((h - 1) * i) / (w - 1)) << w << "x" << h << " column " << i;
        EXPECT_EQ(s.back(), h - 1);
    }

    auto widget = shownWidget(256, 256);
    const int c = widget->AddCurve(Qt::black, true);
    QSignalSpy changes(widget.get(), &CurvesWidget::ChangedByMouse);
    // Two flat points: 127 in every column.
    widget->SetPoints(c, {{0.25f, 0.5f}, {0.75f, 0.5f}});
    for (int v : widget->GetCurve(c).samples)
        ASSERT_EQ(v, 127);
    EXPECT_EQ(changes.count(), 1);
    widget->SetPoints(c, {{0.25f, 0.5f}, {0.75f, 0.5f}}); // the same: nothing
    EXPECT_EQ(changes.count(), 1);

    // Removing the first point of the diagonal pair leaves (1, 1), which
    // normalising turns into the diagonal again.
    widget->SetPoints(c, {});
    ASSERT_EQ(widget->GetCurve(c).points.size(), 2u);
    widget->SetPointAt(0.0f, -1.0f);
    ASSERT_EQ(widget->GetCurve(c).points.size(), 2u);
    EXPECT_EQ(widget->GetCurve(c).points[0].X, 0.0f);
    EXPECT_EQ(widget->GetCurve(c).points[1].X, 1.0f);
    EXPECT_EQ(widget->GetCurve(c).samples[100], 100);
    // A point added where the curve runs, moved, and moved off 0..1.
    widget->SetPointAt(0.5f, 0.8f);
    ASSERT_EQ(widget->GetCurve(c).points.size(), 3u);
    EXPECT_FLOAT_EQ(widget->GetCurve(c).points[1].Y, 0.8f);
    widget->SetPointAt(0.5f + 0.5f / 256.0f, 0.6f); // within 1 / W: the same point
    ASSERT_EQ(widget->GetCurve(c).points.size(), 3u);
    EXPECT_FLOAT_EQ(widget->GetCurve(c).points[1].Y, 0.6f);
    widget->SetPointAt(0.5f, 1.5f);
    EXPECT_EQ(widget->GetCurve(c).points.size(), 2u);
    widget->SetPointAt(0.3f, -0.2f); // no point there, value outside: nothing
    EXPECT_EQ(widget->GetCurve(c).points.size(), 2u);

    // End points: 0.01 from the neighbour, inside 0..1.
    widget->SetPoints(c, {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}});
    EXPECT_FLOAT_EQ(widget->SetFirstPointX(0.9f), 0.49f);
    EXPECT_FLOAT_EQ(widget->SetFirstPointX(-0.2f), 0.0f);
    EXPECT_FLOAT_EQ(widget->SetLastPointX(0.1f), 0.51f);
    EXPECT_FLOAT_EQ(widget->SetLastPointX(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(widget->SetLastPointX(std::numeric_limits<float>::quiet_NaN()), 1.0f);

    // Values: clamped outside 0..1 and for NaN.
    EXPECT_FLOAT_EQ(widget->ValueAt(-3.0f), widget->ValueAt(0.0f));
    EXPECT_FLOAT_EQ(widget->ValueAt(7.0f), 1.0f);
    EXPECT_FLOAT_EQ(widget->ValueAt(std::numeric_limits<float>::quiet_NaN()), 0.0f);

    // One value: flat there; NaN and out-of-range values clamp; an empty
    // list changes nothing.
    widget->SetSamples(c, {0.4f});
    for (int v : widget->GetCurve(c).samples)
        ASSERT_EQ(v, int(255 * 0.4f));
    EXPECT_FALSE(widget->GetCurve(c).followsPoints);
    widget->SetSamples(c, {std::numeric_limits<float>::quiet_NaN(), 9.0f});
    EXPECT_EQ(widget->GetCurve(c).samples.front(), 0);
    EXPECT_EQ(widget->GetCurve(c).samples.back(), 255);
    const int before = changes.count();
    widget->SetSamples(c, {});
    EXPECT_EQ(changes.count(), before);

    // Smoothing a step 0 | 255 at column 128: means of seven columns.
    std::vector<float> step(256);
    for (int i = 0; i < 256; ++i)
        step[size_t(i)] = i < 128 ? 0.0f : 1.0f;
    widget->SetSamples(c, step);
    widget->SmoothCurve(c);
    const auto& smooth = widget->GetCurve(c).samples;
    EXPECT_EQ(smooth[0], 0);
    EXPECT_EQ(smooth[125], 36);
    EXPECT_EQ(smooth[127], 109);
    EXPECT_EQ(smooth[128], 146);
    EXPECT_EQ(smooth[255], 255);

    // Duplicate x, NaN and an empty list reaching the raster.
    std::vector<int> s;
    GUI::CurvePointsToSamples({}, s, 256, 256);
    EXPECT_EQ(s[77], 77);
    GUI::CurvePointsToSamples({{0.0f, 0.0f}, {0.5f, 0.9f}, {0.5f, 0.1f}, {1.0f, 1.0f}}, s, 256, 256);
    std::vector<int> kept;
    GUI::CurvePointsToSamples({{0.0f, 0.0f}, {0.5f, 0.9f}, {1.0f, 1.0f}}, kept, 256, 256);
    EXPECT_EQ(s, kept);
    GUI::CurvePointsToSamples({{std::numeric_limits<float>::quiet_NaN(), 0.3f}, {0.0f, 0.0f}, {1.0f, 1.0f}}, s, 256,
                              256);
    EXPECT_EQ(s[200], 200);
}

// Fitting points to hand-drawn samples and the mode switches built on it.
TEST(CurvesWidget, FittingHandDrawnCurves)
{
    Pelor::Test::widgetApplication();
    std::vector<CurvePoint> points{{0.5f, 0.5f}};
    // Constant at 100: two flat points.
    ASSERT_TRUE(GUI::CurveSamplesToPoints(points, std::vector<int>(256, 100), 256));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FLOAT_EQ(points[0].X, 0.0f);
    EXPECT_FLOAT_EQ(points[1].X, 1.0f);
    EXPECT_FLOAT_EQ(points[0].Y, 100.0f / 255.0f);
    // Within 2 of a straight line between its first and last change.
    std::vector<int> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[size_t(i)] = i < 40 ? 20 : i > 200 ? 220 : 20 + (i - 40) * 200 / 160 + (i % 3 == 0 ? 2 : 0);
    ASSERT_TRUE(GUI::CurveSamplesToPoints(points, ramp, 256));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FLOAT_EQ(points[0].X, 40.0f / 255.0f);
    EXPECT_FLOAT_EQ(points[1].X, 200.0f / 255.0f);
    // A curved stroke: a few points whose spline stays within H / 25.
    std::vector<int> bowed(256);
    for (int i = 0; i < 256; ++i)
        bowed[size_t(i)] = int(std::lround(255.0 * std::pow(i / 255.0, 0.45)));
    ASSERT_TRUE(GUI::CurveSamplesToPoints(points, bowed, 256));
    EXPECT_GE(points.size(), 3u);
    EXPECT_LE(points.size(), 9u);
    std::vector<int> back;
    GUI::CurvePointsToSamples(points, back, 256, 256);
    for (int i = 1; i < 255; ++i)
        ASSERT_LE(std::abs(back[size_t(i)] - bowed[size_t(i)]), 256 / 25) << i;
    // Noise no spline follows: failure, the list kept.
    std::vector<int> noise(256);
    for (int i = 0; i < 256; ++i)
        noise[size_t(i)] = (i * 7919) % 2 ? 250 : 5;
    const std::vector<CurvePoint> old = points;
    EXPECT_FALSE(GUI::CurveSamplesToPoints(points, noise, 256));
    EXPECT_EQ(points, old);

    // A hand-drawn curve back in spline mode follows its fitted points; one
    // that cannot be fitted gets eleven points along it.
    auto widget = shownWidget(256, 256);
    const int c = widget->AddCurve(Qt::red, true);
    widget->SetCurveMode(c, 1);
    std::vector<float> values;
    for (int v : bowed)
        values.push_back(float(v) / 255.0f);
    widget->SetSamples(c, values);
    QSignalSpy changes(widget.get(), &CurvesWidget::ChangedByMouse);
    widget->SetCurveMode(c, 0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(widget->GetCurve(c).followsPoints);
    EXPECT_GE(widget->GetCurve(c).points.size(), 3u);
    values.clear();
    for (int v : noise)
        values.push_back(float(v) / 255.0f);
    widget->SetCurveMode(c, 1);
    widget->SetSamples(c, values);
    widget->SetCurveMode(c, 0);
    EXPECT_EQ(widget->GetCurve(c).points.size(), 11u);
}

// Spline editing by mouse: a press near the curve adds a point that the
// drag moves, a press on a point grabs it, a right press deletes it, and
// dragging an inner point onto the border removes it.
TEST(CurvesWidget, MouseAddsMovesAndDeletesPoints)
{
    Pelor::Test::widgetApplication();
    auto widget = shownWidget(256, 256);
    const int c = widget->AddCurve(Qt::black, true);
    QSignalSpy changes(widget.get(), &CurvesWidget::ChangedByMouse);
    CurveMouse mouse(*widget);
    const auto& pts = widget->GetCurve(c).points;

    // Far from the curve: no hover, a press adds nothing.
    mouse.move(60, 200);
    mouse.press(60, 200);
    mouse.release(60, 200);
    EXPECT_EQ(pts.size(), 2u);
    EXPECT_EQ(changes.count(), 0);

    // On the diagonal at column 100: a new point, dragged up to 160.
    mouse.move(100, 101);
    mouse.press(100, 101);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(changes.count(), 0); // the press itself reports nothing
    mouse.move(102, 130, Qt::LeftButton);
    mouse.move(104, 160, Qt::LeftButton);
    EXPECT_EQ(changes.count(), 2); // each drag step
    mouse.release(104, 160);
    EXPECT_EQ(changes.count(), 3);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_FLOAT_EQ(pts[1].X, 104.0f / 255.0f);
    EXPECT_FLOAT_EQ(pts[1].Y, 160.0f / 255.0f);
    std::vector<int> expected;
    GUI::CurvePointsToSamples(pts, expected, 256, 256);
    EXPECT_EQ(widget->GetCurve(c).samples, expected);
    EXPECT_EQ(widget->GetCurve(c).samples[104], 160);

    // Grabbed again near it and moved sideways within its neighbours.
    mouse.move(105, 161);
    mouse.press(105, 161);
    mouse.move(140, 170, Qt::LeftButton);
    mouse.release(140, 170);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_FLOAT_EQ(pts[1].X, 140.0f / 255.0f);

    // The end points: a press left of the first point grabs it; it stays on
    // the drawing area when dragged beyond it.
    mouse.move(1, 2);
    mouse.press(1, 2);
    mouse.move(-30, 40, Qt::LeftButton);
    mouse.release(-30, 40);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_FLOAT_EQ(pts[0].X, 0.0f);
    EXPECT_FLOAT_EQ(pts[0].Y, 40.0f / 255.0f);

    // A right press on the inner point deletes it, reported at release; a
    // right press on an end point deletes nothing.
    const int reported = changes.count();
    mouse.move(140, 170);
    mouse.press(140, 170, Qt::RightButton);
    EXPECT_EQ(pts.size(), 2u);
    mouse.release(140, 170, Qt::RightButton);
    EXPECT_EQ(changes.count(), reported + 1);
    mouse.press(255, 255, Qt::RightButton);
    mouse.release(255, 255, Qt::RightButton);
    EXPECT_EQ(pts.size(), 2u);

    // An inner point dragged onto the bottom row goes.
    widget->SetPoints(c, {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}});
    mouse.move(127, 127);
    mouse.press(127, 127);
    mouse.move(127, 60, Qt::LeftButton);
    EXPECT_EQ(pts.size(), 3u);
    mouse.move(127, 0, Qt::LeftButton);
    EXPECT_EQ(pts.size(), 2u);
    mouse.release(127, 0);
    EXPECT_EQ(pts.size(), 2u);
}

// Pen mode: a stroke writes the columns it crosses and is reported once at
// release; strokes outside the drawing area write nothing.
TEST(CurvesWidget, PenStrokesDrawColumns)
{
    Pelor::Test::widgetApplication();
    auto widget = shownWidget(256, 256);
    const int c = widget->AddCurve(Qt::black, true);
    widget->SetCurveMode(c, 1);
    QSignalSpy changes(widget.get(), &CurvesWidget::ChangedByMouse);
    CurveMouse mouse(*widget);
    mouse.move(10, 200);
    mouse.press(10, 200);
    mouse.move(20, 100, Qt::LeftButton);
    mouse.move(15, 150, Qt::LeftButton);
    EXPECT_EQ(changes.count(), 0);
    mouse.release(15, 150);
    EXPECT_EQ(changes.count(), 1);
    const auto& s = widget->GetCurve(c).samples;
    EXPECT_FALSE(widget->GetCurve(c).followsPoints);
    for (int i = 10; i <= 14; ++i) // written by the first segment only
        EXPECT_EQ(s[size_t(i)], int(200.0f + float(i - 10) / 10.0f * -100.0f)) << i;
    for (int i = 15; i <= 20; ++i) // then back over by the second
        EXPECT_EQ(s[size_t(i)], int(100.0f + float(i - 20) / -5.0f * 50.0f)) << i;
    EXPECT_EQ(s[9], 9);
    EXPECT_EQ(s[21], 21);
    // Outside the area: nothing.
    mouse.move(-5, 50);
    mouse.press(-5, 50);
    mouse.move(30, 50, Qt::LeftButton);
    mouse.release(30, 50);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[30], 30);
    // A resize resamples the drawn curve.
    const int fw = widget->frameWidth();
    widget->resize(128 + 2 * fw, 128 + 2 * fw);
    QApplication::processEvents();
    ASSERT_EQ(widget->GetCurve(c).samples.size(), 128u);
    EXPECT_EQ(widget->GetCurve(c).samples[127], 127);
}

// The gradient bar beside the curve: vertical white-to-black, horizontal
// black-to-white, inverted at the next resize, linear between the first and
// the last pixel inside its frame.
TEST(GradientBar, RampsByShapeAndInversion)
{
    Pelor::Test::widgetApplication();
    struct Case {
        int w, h;
        bool inverted;
        QPoint first, last;
        int firstGrey, lastGrey;
    };
    const std::vector<Case> cases = {
        {8, 200, false, {4, 1}, {4, 198}, 255, 0},
        {8, 200, true, {4, 1}, {4, 198}, 0, 255},
        {200, 8, false, {1, 4}, {198, 4}, 0, 255},
        {20, 20, false, {1, 10}, {18, 10}, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.inverted ? " inverted" : ""));
        GUI::GradientWidget bar;
        bar.setFrameShape(QFrame::Box);
        bar.setFrameShadow(QFrame::Plain);
        bar.SetInverted(c.inverted);
        bar.resize(c.w, c.h);
        bar.show();
        QApplication::processEvents();
        const QImage image = bar.grab().toImage();
        ASSERT_EQ(image.size(), QSize(c.w, c.h));
        // The ramp at a pixel's centre, from the first to the last pixel
        // inside the frame, padded beyond.
        const auto expected = [&](QPoint p) {
            const double at = c.w < c.h ? p.y() : p.x();
            const double span = (c.w < c.h ? c.h : c.w) - 3;
            const double t = std::clamp((at + 0.5 - 1.0) / span, 0.0, 1.0);
            return c.firstGrey + t * (c.lastGrey - c.firstGrey);
        };
        for (const QPoint p : {c.first, c.last, (c.first + c.last) / 2})
            EXPECT_NEAR(qGray(image.pixel(p)), expected(p), 1.0) << p.x() << "," << p.y();
    }
    // Inverting a shown bar shows at the next resize only.
    GUI::GradientWidget bar;
    bar.resize(8, 100);
    bar.show();
    QApplication::processEvents();
    bar.SetInverted(true);
    EXPECT_GE(qGray(bar.grab().toImage().pixel(4, 1)), 250);
    bar.resize(8, 101);
    QApplication::processEvents();
    EXPECT_LE(qGray(bar.grab().toImage().pixel(4, 1)), 5);
}

} // namespace CurvesWidgetTestFile
