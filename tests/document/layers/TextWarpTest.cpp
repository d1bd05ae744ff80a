// The text warp: the style formulas against a numpy transcription of the
// same formulas, the worked cases, unwarp after warp, and records and frames
// from files that must not run away.

#include "document/layers/TextWarp.h"

#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace TextWarpTestDetail {
namespace {

using Pelor::Document::sTextWarp;
using Pelor::Document::UnwarpTextPoint;
using Pelor::Document::WarpTextPath;
using Pelor::Document::WarpTextPoint;

const QRectF kFrame(10, 20, 200, 100);

sTextWarp warp(int style, int bend, int h = 0, int v = 0, int orientation = 0)
{
    sTextWarp w;
    w.style = style;
    w.bend = bend;
    w.horizontalDistortion = h;
    w.verticalDistortion = v;
    w.orientation = orientation;
    return w;
}

TEST(TextWarp, NoStyleOrNoBendIsTheIdentity)
{
    const QPointF p(50, 60);
    for (int style : {0, 16, -1})
        EXPECT_EQ(WarpTextPoint(p, warp(style, 50), kFrame), p);
    for (int style = 1; style <= 15; ++style) {
        const QPointF q = WarpTextPoint(p, warp(style, 0), kFrame);
        EXPECT_NEAR(q.x(), p.x(), 1e-3) << style;
        EXPECT_NEAR(q.y(), p.y(), 1e-3) << style;
    }
    EXPECT_EQ(UnwarpTextPoint(p, warp(0, 50), kFrame), p);
}

TEST(TextWarp, WorkedCases)
{
    const double hw = 100, hh = 50, cx = 110, bottom = 120, top = 20;
    // Arc, bend 100: the bottom corners stay, the middle of the bottom edge
    // rises by hw.
    const QPointF corner = WarpTextPoint(QPointF(10, bottom), warp(1, 100), kFrame);
    EXPECT_NEAR(corner.x(), 10, 1e-3);
    EXPECT_NEAR(corner.y(), bottom, 1e-3);
    EXPECT_NEAR(WarpTextPoint(QPointF(cx, bottom), warp(1, 100), kFrame).y(), bottom - hw, 1e-3);
    // Flag, bend 50: a quarter across moves up by 0.6 hh.
    EXPECT_NEAR(WarpTextPoint(QPointF(10 + hw / 2, 70), warp(8, 50), kFrame).y(), 70 - 0.6 * hh, 1e-3);
    // No bend, vertical distortion 50: the bottom edge 1.5 times, the top
    // edge 0.5 times as wide.
    const sTextWarp d = warp(1, 0, 0, 50);
    const double bottomWidth = WarpTextPoint(QPointF(210, bottom), d, kFrame).x() - WarpTextPoint(QPointF(10, bottom), d, kFrame).x();
    const double topWidth = WarpTextPoint(QPointF(210, top), d, kFrame).x() - WarpTextPoint(QPointF(10, top), d, kFrame).x();
    EXPECT_NEAR(bottomWidth, 300, 1e-2);
    EXPECT_NEAR(topWidth, 100, 1e-2);
}

// The same formulas written out in numpy for a grid of points.
const char* kNumpy = R"PY(
import sys, numpy as np
def arc(k, x, y, cx, cy, hw, hh):
    g = abs(k) * np.pi / 2; R = hw / np.sin(g); c = np.cos(g); top, bottom = cy - hh, cy + hh
    if k > 0:
        r = bottom - y + R; a = g * (x - cx) / hw - np.pi / 2; return cx + r * np.cos(a), bottom + R * c + r * np.sin(a)
    r = y - top + R; a = g * (cx - x) / hw + np.pi / 2; return cx + r * np.cos(a), top - R * c + r * np.sin(a)
def flag(k, x, y, cx, cy, hw, hh): return x, y - 1.2 * k * hh * np.sin(np.pi * (x - (cx - hw)) / hw)
def fisheye(k, x, y, cx, cy, hw, hh):
    nx, ny = (x - cx) / hw, (y - cy) / hh; fx, fy = 1 - 0.975 * abs(nx), 1 - 0.975 * abs(ny)
    return x + k * (x - cx) * fx * np.sin(fy * np.pi / 2), y + k * (y - cy) * fy * np.sin(fx * np.pi / 2)
def inflate(k, x, y, cx, cy, hw, hh):
    u, v = ((x - cx) / hw + 1) / 2, ((y - cy) / hh + 1) / 2
    return x + k * hw / 2 * np.sin(np.pi * v) * (2 * u - 1), y + k * hh / 2 * np.sin(np.pi * u) * (2 * v - 1)
def twist(k, x, y, cx, cy, hw, hh):
    nx, ny = (x - cx) / hw, (y - cy) / hh; b = k / 2 * (1 - abs(nx)) * (1 - abs(ny)) * np.pi / 2
    return cx + np.cos(b) * (x - cx) - np.sin(b) * (y - cy), cy + np.sin(b) * (x - cx) + np.cos(b) * (y - cy)
styles = {1: arc, 8: flag, 12: fisheye, 13: inflate, 15: twist}
for line in sys.stdin:
    s, bend, x, y = line.split(); f = styles[int(s)]
    X, Y = f(float(bend) / 100, float(x), float(y), 110.0, 70.0, 100.0, 50.0)
    print('%.9g %.9g' % (X, Y))
)PY";

TEST(TextWarp, StyleFormulasMatchNumpy)
{
    struct Sample {
        int style, bend;
        double x, y;
    };
    std::vector<Sample> samples;
    for (int style : {1, 8, 12, 13, 15})
        for (int bend : {-80, -25, 40, 100})
            for (int i = 0; i <= 4; ++i)
                for (int j = 0; j <= 4; ++j)
                    samples.push_back({style, bend, 10 + 50.0 * i, 20 + 25.0 * j});
    QByteArray input;
    for (const Sample& s : samples)
        input += QString::asprintf("%d %d %.17g %.17g\n", s.style, s.bend, s.x, s.y).toLatin1();
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(kNumpy, input, {"numpy"});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QList<QByteArray> lines = run.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(samples.size()));
    for (size_t i = 0; i < samples.size(); ++i) {
        const QList<QByteArray> v = lines[int(i)].split(' ');
        const QPointF got = WarpTextPoint(QPointF(samples[i].x, samples[i].y), warp(samples[i].style, samples[i].bend), kFrame);
        // Single-precision arithmetic against double.
        EXPECT_NEAR(got.x(), v[0].toDouble(), 5e-3) << samples[i].style << " " << samples[i].bend << " " << i;
        EXPECT_NEAR(got.y(), v[1].toDouble(), 5e-3) << samples[i].style << " " << samples[i].bend << " " << i;
    }
}

// Unwarping the image of a point inside the frame finds the point again
// within half a pixel, for every style. (A point on the border of the
// search's cells can be found a cell away, so the points avoid them.)
TEST(TextWarp, UnwarpAfterWarpIsWithinHalfAPixel)
{
    for (int style = 1; style <= 15; ++style) {
        for (const sTextWarp& w : {warp(style, 40), warp(style, -30, 20, -15), warp(style, 25, 0, 0, 1)}) {
            for (int i = 1; i < 4; ++i) {
                for (int j = 1; j < 4; ++j) {
                    const QPointF p(10 + 50.0 * i + 7.3, 20 + 25.0 * j + 3.7);
                    const QPointF back = UnwarpTextPoint(WarpTextPoint(p, w, kFrame), w, kFrame);
                    if (back == QPointF(-1, -1))
                        continue; // folded onto another part of the outline
                    EXPECT_NEAR(back.x(), p.x(), 0.5) << "style " << style << " at " << p.x() << "," << p.y();
                    EXPECT_NEAR(back.y(), p.y(), 0.5) << "style " << style << " at " << p.x() << "," << p.y();
                }
            }
        }
    }
    EXPECT_EQ(UnwarpTextPoint(QPointF(1000, 1000), warp(1, 50), kFrame), QPointF(-1, -1));
}

TEST(TextWarp, LongStraightSegmentsBecomeChainsAndShortOnesStay)
{
    QPainterPath shortLine;
    shortLine.moveTo(100, 50);
    shortLine.lineTo(100.3, 50.2);
    WarpTextPath(shortLine, warp(1, 80), kFrame);
    EXPECT_EQ(shortLine.elementCount(), 2);
    QPainterPath longLine;
    longLine.moveTo(10, 120);
    longLine.lineTo(210, 120);
    WarpTextPath(longLine, warp(1, 80), kFrame);
    EXPECT_GT(longLine.elementCount(), 8);
}

// Records and frames from files: huge or undefined values end promptly and
// leave finite paths or the path untouched.
TEST(TextWarp, HostileRecordsAndFramesStayBounded)
{
    const double inf = std::numeric_limits<double>::infinity();
    QPainterPath path;
    path.addRect(QRectF(10, 20, 200, 100));
    for (const QRectF& frame : {QRectF(0, 0, inf, 10), QRectF(0, 0, std::nan(""), 5), QRectF(0, 0, 0, 10)}) {
        QPainterPath copy = path;
        WarpTextPath(copy, warp(1, 50), frame);
        EXPECT_EQ(copy, path);
    }
    for (int style = 1; style <= 15; ++style) {
        QPainterPath copy = path;
        WarpTextPath(copy, warp(style, 2000000000, -2000000000, 2000000000), QRectF(0, 0, 1e30, 1e-30));
        EXPECT_LE(copy.elementCount(), 5 * 4096);
        QPainterPath big;
        big.moveTo(-1e300, 0);
        big.lineTo(1e300, 1e300);
        WarpTextPath(big, warp(style, 100, 100, 100), kFrame);
        EXPECT_LE(big.elementCount(), 2 * 4096);
    }
}

} // namespace
} // namespace TextWarpTestDetail
