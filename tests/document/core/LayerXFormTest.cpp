// The free-transform record: the worked placements, the matrices against a
// numpy composition of the same steps, compose -> decompose -> compose, and
// transforms without an inverse.

#include "document/core/LayerXForm.h"

#include "document/core/DocPath.h"
#include "tests/document/support/PythonOracle.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace LayerXFormTestDetail {
namespace {

using Pelor::DAffineTransform;
using Pelor::DPoint;
using Pelor::DRect;
using Pelor::Document::DocPath;
using Pelor::Document::LayerXForm;

DPoint map(const LayerXForm& x, double px, double py)
{
    return DAffineTransform::MapPoint(x.matrix, DPoint(px, py));
}

TEST(LayerXForm, FramedIdentityAddsTheOrigin)
{
    LayerXForm x;
    x.SetFrame(DPoint(10, 20), DPoint(100, 50));
    EXPECT_EQ(x.offset, DPoint(60, 45));
    EXPECT_EQ(map(x, 0, 0), DPoint(10, 20));
    EXPECT_EQ(map(x, 100, 50), DPoint(110, 70));
    // The skipped steps leave exact identity parts.
    EXPECT_EQ(x.matrix.m11, 1.0);
    EXPECT_EQ(x.matrix.m12, 0.0);
    EXPECT_EQ(x.matrix.m22, 1.0);
    EXPECT_EQ(x.matrix.m13, 0.0);
    EXPECT_TRUE(x.Invertible());
}

TEST(LayerXForm, QuarterTurnKeepsTheBoxAtTheOrigin)
{
    LayerXForm x;
    x.params.angle = 90;
    x.SetFrame(DPoint(0, 0), DPoint(100, 50));
    const DRect box = x.MapRect(DRect(0, 0, 100, 50));
    EXPECT_NEAR(box.left, 0, 1e-9);
    EXPECT_NEAR(box.top, 0, 1e-9);
    EXPECT_NEAR(box.width(), 50, 1e-9);
    EXPECT_NEAR(box.height(), 100, 1e-9);
}

TEST(LayerXForm, EmptyFrameTakesTheOriginAsOffset)
{
    LayerXForm x;
    x.params.scaleX = 3;
    x.SetFrame(DPoint(7, -2), DPoint(0, 40));
    EXPECT_EQ(x.offset, DPoint(7, -2));
}

TEST(LayerXForm, DifferenceWithItselfIsTheIdentity)
{
    LayerXForm a;
    a.params = {33.5f, 2.0, 0.5, 0.25, -0.1, 1e-4, -2e-4};
    a.SetFrame(DPoint(3, 4), DPoint(20, 30));
    const LayerXForm d = LayerXForm::Difference(a, a);
    EXPECT_EQ(d.params, LayerXForm::Params());
    EXPECT_EQ(d.frameOrigin, a.frameOrigin);
}

TEST(LayerXForm, ZeroScaleHasNoInverse)
{
    for (const double scale : {0.0, 1e-15, std::nan("")}) {
        LayerXForm x;
        x.params.scaleY = scale;
        x.SetFrame(DPoint(0, 0), DPoint(10, 10));
        EXPECT_FALSE(x.Invertible()) << scale;
        EXPECT_EQ(x.inverse.m11, 0.0);
        EXPECT_EQ(x.inverse.m33, 0.0);
    }
}

struct Case {
    LayerXForm::Params p;
    DPoint origin, size;
};

std::vector<Case> randomCases(int n, bool perspective)
{
    QRandomGenerator rng(1234);
    auto u = [&](double lo, double hi) { return lo + (hi - lo) * rng.generateDouble(); };
    std::vector<Case> cases;
    for (int i = 0; i < n; ++i) {
        Case c;
        c.p.angle = float(u(-360, 360));
        c.p.scaleX = u(0.2, 3) * (rng.bounded(4) == 0 ? -1 : 1);
        c.p.scaleY = u(0.2, 3);
        c.p.shearX = i % 3 == 0 ? 0 : u(-0.8, 0.8);
        c.p.shearY = i % 3 == 1 ? 0 : u(-0.8, 0.8);
        c.p.perspectiveX = perspective ? u(-1e-3, 1e-3) : 0;
        c.p.perspectiveY = perspective ? u(-1e-3, 1e-3) : 0;
        c.origin = DPoint(u(-500, 500), u(-500, 500));
        c.size = DPoint(u(1, 400), u(1, 400));
        cases.push_back(c);
    }
    return cases;
}

// The composition written out again in numpy: pivot, scale, shear,
// perspective, rotation as row-vector matrices, the offset from the mapped
// frame's bounding box.
const char* kNumpyScript = R"PY(
import sys, numpy as np
def T(x, y): return np.array([[1,0,0],[0,1,0],[x,y,1.0]])
for line in sys.stdin:
    a, sx, sy, hx, hy, px, py, ox, oy, w, h = map(float, line.split())
    pv = (w/2, h/2)
    S = np.diag([sx, sy, 1.0]); H = np.array([[1, hy, 0], [hx, 1, 0], [0, 0, 1.0]])
    P = np.array([[1, 0, px], [0, 1, py], [0, 0, 1.0]])
    r = np.float32(a) * 0.017453292519943295
    R = np.array([[np.cos(r), np.sin(r), 0], [-np.sin(r), np.cos(r), 0], [0, 0, 1.0]])
    L = T(-pv[0], -pv[1]) @ S @ H @ P @ R
    c = np.array([[0,0,1],[w,0,1],[0,h,1],[w,h,1.0]]) @ L
    c = c[:, :2] / c[:, 2:3]
    M = L @ T(-c[:,0].min() + ox, -c[:,1].min() + oy)
    print(' '.join('%.17g' % v for v in M.flatten()))
)PY";

TEST(LayerXForm, MatricesMatchNumpy)
{
    const std::vector<Case> cases = randomCases(200, true);
    QByteArray input;
    for (const Case& c : cases)
        input += QString::asprintf("%.9g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n",
                                   double(c.p.angle), c.p.scaleX, c.p.scaleY, c.p.shearX, c.p.shearY,
                                   c.p.perspectiveX, c.p.perspectiveY, c.origin.x, c.origin.y, c.size.x, c.size.y)
                     .toLatin1();
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(kNumpyScript, input, {"numpy"});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QStringList lines = QString::fromLatin1(run.output).trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        LayerXForm x;
        x.params = cases[i].p;
        x.SetFrame(cases[i].origin, cases[i].size);
        const QStringList v = lines[int(i)].split(' ');
        const double got[9] = {x.matrix.m11, x.matrix.m12, x.matrix.m13, x.matrix.m21, x.matrix.m22,
                               x.matrix.m23, x.matrix.m31, x.matrix.m32, x.matrix.m33};
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(got[k], v[k].toDouble(), 1e-9 * (1 + std::fabs(v[k].toDouble()))) << "case " << i << " element " << k;
        // The inverse undoes the matrix.
        const DAffineTransform id = LayerXForm::Multiply(x.matrix, x.inverse);
        EXPECT_NEAR(id.m11 / id.m33, 1, 1e-9);
        EXPECT_NEAR(id.m21 / id.m33, 0, 1e-9);
    }
}

// A matrix made of the seven values splits into values that make the same
// matrix again.
TEST(LayerXForm, ComposeDecomposeComposeGivesTheSameMatrix)
{
    for (const Case& c : randomCases(300, true)) {
        LayerXForm x;
        x.params = c.p;
        x.offset = c.origin;
        x.Recompute();
        DocPath::MatrixParams mp;
        ASSERT_TRUE(DocPath::DecomposeMatrix(x.matrix, mp));
        LayerXForm y;
        y.params = {float(mp.angle), mp.scaleX, mp.scaleY, mp.shearX, mp.shearY, mp.perspectiveX, mp.perspectiveY};
        y.offset = DPoint(mp.translateX, mp.translateY);
        y.Recompute();
        const double a[9] = {x.matrix.m11, x.matrix.m12, x.matrix.m13, x.matrix.m21, x.matrix.m22,
                             x.matrix.m23, x.matrix.m31, x.matrix.m32, x.matrix.m33};
        const double b[9] = {y.matrix.m11, y.matrix.m12, y.matrix.m13, y.matrix.m21, y.matrix.m22,
                             y.matrix.m23, y.matrix.m31, y.matrix.m32, y.matrix.m33};
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(a[k], b[k], 2e-5 * (1 + std::fabs(a[k])));
    }
}

} // namespace
} // namespace LayerXFormTestDetail
