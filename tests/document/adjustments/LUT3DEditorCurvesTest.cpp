// The table editor's 1D page offscreen: curves fitted to a table's vectors,
// curve edits rebuilding the vectors as a double-precision natural spline
// through the points says, "All channels", the range handles, and Clear and
// Restore of the 1D stage.

#include "document/adjustments/LUT3DEditor.h"

#include "document/adjustments/CurvesWidget.h"
#include "gui/widgets/RangeGradientSlider.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <limits>

namespace LUT3DEditorCurvesTestFile {
namespace {

using namespace Pelor::Document;
using Point = CurveSpline::Point;

// The natural cubic spline through points (strictly increasing x) in double
// precision, flat outside the first and the last point.
double naturalSplineAt(const std::vector<Point>& p, double x)
{
    const size_t n = p.size();
    if (x <= p.front().X)
        return p.front().Y;
    if (x >= p.back().X)
        return p.back().Y;
    if (n == 2)
        return p[0].Y + (p[1].Y - p[0].Y) * (x - p[0].X) / (p[1].X - p[0].X);
    std::vector<double> h(n - 1), m(n, 0.0), c(n, 0.0), d(n, 0.0);
    for (size_t i = 0; i + 1 < n; ++i)
        h[i] = double(p[i + 1].X) - double(p[i].X);
    // Tridiagonal system for the second derivatives, m0 = m(n-1) = 0.
    std::vector<double> diag(n, 1.0), rhs(n, 0.0), upper(n, 0.0), lower(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        lower[i] = h[i - 1];
        diag[i] = 2.0 * (h[i - 1] + h[i]);
        upper[i] = h[i];
        rhs[i] = 6.0 * ((double(p[i + 1].Y) - p[i].Y) / h[i] - (double(p[i].Y) - p[i - 1].Y) / h[i - 1]);
    }
    for (size_t i = 1; i < n; ++i) {
        const double w = lower[i] / diag[i - 1];
        diag[i] -= w * upper[i - 1];
        rhs[i] -= w * rhs[i - 1];
    }
    m[n - 1] = rhs[n - 1] / diag[n - 1];
    for (size_t i = n - 1; i-- > 0;)
        m[i] = (rhs[i] - upper[i] * m[i + 1]) / diag[i];
    size_t k = 0;
    while (k + 2 < n && x > p[k + 1].X)
        ++k;
    const double a = p[k + 1].X - x, b = x - p[k].X;
    return (m[k] * a * a * a + m[k + 1] * b * b * b) / (6.0 * h[k]) +
           (p[k].Y / h[k] - m[k] * h[k] / 6.0) * a + (p[k + 1].Y / h[k] - m[k + 1] * h[k] / 6.0) * b;
}

std::vector<float> gammaVector(size_t n, double gamma)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = float(std::pow(n > 1 ? double(i) / double(n - 1) : 0.0, gamma));
    return v;
}

class LUT3DEditorCurves : public ::testing::Test {
protected:
    void SetUp() override { Pelor::Test::widgetApplication(); }

    // An opened ".cube" table with a 1D stage of these three vectors (and
    // an identity grid).
    void open(const std::vector<float>& r, const std::vector<float>& g, const std::vector<float>& b)
    {
        params.Name = QStringLiteral("curves.cube");
        params.Table = std::make_shared<cLUT_1D3_3D>();
        params.Table->Kind = 3;
        params.Table->UsedTables = 3;
        params.Table->Resize1D(int(r.size()));
        params.Table->Lut1D[0] = r;
        params.Table->Lut1D[1] = g;
        params.Table->Lut1D[2] = b;
        params.Table->Valid1D = true;
        params.Table->Resize3D(5);
        params.Table->Valid3D = true;
        editor = std::make_unique<Adj_LUTedit_UI>(false);
        editor->Setup(&params, nullptr);
        QCoreApplication::processEvents();
        ASSERT_TRUE(editor->IsReady());
    }
    QCheckBox* allChannels() { return editor->findChild<QCheckBox*>(QStringLiteral("chkAllChs")); }
    Pelor::GUI::CurvesWidget* box() { return editor->CurveBox(); }

    Adjustment_LUT3D::sParams params;
    std::unique_ptr<Adj_LUTedit_UI> editor;
};

TEST(LUT3DEditorCurvePoints, FittedCurvesFollowTheVector)
{
    // 1024 entries are sampled directly, 17 go through the spline route,
    // 2 are sampled directly; scale and offset choose the part read.
    struct Case {
        size_t n;
        double gamma;
        float scale, offset;
    };
    const Case cases[] = {
        {1024, 0.45, 1.0f, 0.0f}, {17, 2.2, 1.0f, 0.0f}, {2, 1.0, 1.0f, 0.0f},
        {33, 0.6, 0.5f, 0.25f},   {256, 1.8, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const std::vector<float> v = gammaVector(c.n, c.gamma);
        const std::vector<Point> points = Adj_LUTedit_UI::TableToCurvePoints(v, c.scale, c.offset);
        ASSERT_GE(points.size(), 2u) << c.n;
        for (size_t i = 1; i < points.size(); ++i)
            ASSERT_GT(points[i].X, points[i - 1].X) << c.n;
        for (int i = 0; i <= 50; ++i) {
            const double x = i / 50.0;
            const double t = std::clamp(x * c.scale + c.offset, 0.0, 1.0);
            const double want = c.n == 2 ? t : std::pow(t, c.gamma);
            // The fit stays within 1/25 of the scale of the level table.
            EXPECT_NEAR(naturalSplineAt(points, x), want, 0.05) << c.n << " at " << x;
        }
    }
    // Entries that are not numbers (a vector from a document) read as 0.
    std::vector<float> broken = gammaVector(300, 1.0);
    broken[10] = std::numeric_limits<float>::quiet_NaN();
    broken[299] = std::numeric_limits<float>::infinity();
    for (const Point& p : Adj_LUTedit_UI::TableToCurvePoints(broken, 1.0f, 0.0f)) {
        EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
        EXPECT_TRUE(p.Y >= 0.0f && p.Y <= 1.0f);
    }
    // A two-entry identity vector gives the straight line.
    const std::vector<Point> line = Adj_LUTedit_UI::TableToCurvePoints({0.0f, 1.0f}, 1.0f, 0.0f);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_NEAR(line[0].Y, 0.0f, 1e-6f);
    EXPECT_NEAR(line[1].Y, 1.0f, 1e-6f);
}

TEST_F(LUT3DEditorCurves, CurveEditRebuildsTheVectorAsTheSplineSays)
{
    // Distinct vectors: "All channels" stays off; the green and blue ramps
    // are identity curves, the red one a gamma.
    const std::vector<float> ramp = gammaVector(64, 1.0);
    open(gammaVector(64, 2.0), ramp, ramp);
    EXPECT_FALSE(allChannels()->isChecked());
    EXPECT_EQ(editor->Curves().count(2), 1u);
    const int red = editor->CurveIndexOf(2);
    ASSERT_GE(red, 0);
    EXPECT_EQ(box()->CurrentCurve(), red);

    const std::vector<Point> edit = {{0.0f, 0.05f}, {0.3f, 0.5f}, {0.7f, 0.8f}, {1.0f, 0.95f}};
    const int revision = params.Revision;
    box()->SetPoints(red, edit);
    editor->OnDefferedUpdate();
    ASSERT_GT(params.Revision, revision);
    ASSERT_TRUE(params.Table);
    const cLUT_1D3_3D& t = *params.Table;
    EXPECT_TRUE(t.Valid1D);
    ASSERT_EQ(t.Lut1D[0].size(), 64u);
    for (size_t i = 0; i < 64; ++i) {
        const double x = double(i) / 63.0;
        ASSERT_NEAR(t.Lut1D[0][i], naturalSplineAt(edit, x), 1e-4) << i;
        ASSERT_NEAR(t.Lut1D[1][i], x, 1e-6) << i;
        ASSERT_NEAR(t.Lut1D[2][i], x, 1e-6) << i;
    }

    // A new curve table size rebuilds at that many entries.
    editor->findChild<QSpinBox*>(QStringLiteral("sboxCurveSize"))->setValue(200);
    editor->OnDefferedUpdate();
    ASSERT_EQ(params.Table->Lut1D[0].size(), 200u);
    for (size_t i = 0; i < 200; i += 7)
        ASSERT_NEAR(params.Table->Lut1D[0][i], naturalSplineAt(edit, double(i) / 199.0), 1e-4) << i;

    // Clear makes the stage an identity that is not valid; Restore brings
    // back the opened vectors exactly, with their curves.
    editor->findChild<QPushButton*>(QStringLiteral("btnReset1D"))->click();
    EXPECT_FALSE(params.Table->Valid1D);
    EXPECT_TRUE(editor->Curves().empty());
    EXPECT_NEAR(params.Table->Lut1D[0][100], 100.0 / 199.0, 1e-6);
    const int restoredFrom = params.Revision;
    editor->findChild<QPushButton*>(QStringLiteral("btnRestore1D"))->click();
    EXPECT_EQ(params.Revision, restoredFrom + 1); // one publication per click
    EXPECT_TRUE(params.Table->Valid1D);
    EXPECT_EQ(params.Table->Lut1D[0], gammaVector(64, 2.0));
    EXPECT_EQ(params.Table->Lut1D[1], ramp);
    EXPECT_EQ(editor->findChild<QSpinBox*>(QStringLiteral("sboxCurveSize"))->value(), 64);
    EXPECT_EQ(editor->Curves().count(2), 1u);
}

TEST_F(LUT3DEditorCurves, AllChannelsEditTogetherAndStraightenToAnInvalidIdentity)
{
    const std::vector<float> v = gammaVector(100, 0.5);
    open(v, v, v);
    EXPECT_TRUE(allChannels()->isChecked());
    ASSERT_EQ(editor->Curves().size(), 3u);

    const std::vector<Point> edit = {{0.0f, 0.0f}, {0.5f, 0.2f}, {1.0f, 1.0f}};
    box()->SetPoints(editor->CurveIndexOf(2), edit);
    for (int id = 2; id <= 4; ++id) {
        ASSERT_EQ(editor->Curves().count(id), 1u) << id;
        EXPECT_EQ(editor->Curves().at(id), edit) << id;
        EXPECT_EQ(box()->GetCurve(editor->CurveIndexOf(id)).points, edit) << id;
    }
    editor->OnDefferedUpdate();
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(params.Table->Lut1D[k][50], naturalSplineAt(edit, 50.0 / 99.0), 1e-4) << k;

    // Bent back to the straight line: no curve is left and the next update
    // applies an identity stage that is not valid.
    box()->SetPoints(editor->CurveIndexOf(2), {{0.0f, 0.0f}, {1.0f, 1.0f}});
    EXPECT_TRUE(editor->Curves().empty());
    editor->OnDefferedUpdate();
    EXPECT_FALSE(params.Table->Valid1D);
    ASSERT_EQ(params.Table->Lut1D[2].size(), 100u);
    EXPECT_NEAR(params.Table->Lut1D[2][33], 33.0 / 99.0, 1e-6);
}

TEST_F(LUT3DEditorCurves, RangeHandlesStopBesideTheNextPointAndChannelsSwitch)
{
    const std::vector<float> ramp = gammaVector(32, 1.0);
    open(ramp, gammaVector(32, 3.0), ramp);
    auto* slider = editor->RangeSlider();
    ASSERT_EQ(slider->count(), 2);
    const int red = editor->CurveIndexOf(2);
    box()->SetPoints(red, {{0.1f, 0.0f}, {0.4f, 0.6f}, {1.0f, 1.0f}});
    EXPECT_NEAR(slider->value(0), 0.1f, 1e-6f);

    // Dragging the left handle past the second point stops 0.01 before it
    // and the handle jumps back there.
    editor->OnCurvesSliderChanged(0, 0.8f);
    EXPECT_NEAR(box()->GetCurve(red).points.front().X, 0.39f, 1e-5f);
    EXPECT_NEAR(slider->value(0), 0.39f, 1e-5f);
    EXPECT_NEAR(editor->Curves().at(2).front().X, 0.39f, 1e-5f);
    editor->OnCurvesSliderChanged(1, 0.9f);
    EXPECT_NEAR(editor->Curves().at(2).back().X, 0.9f, 1e-5f);

    // The green channel shows its own curve and its range.
    auto* channels = editor->findChild<QComboBox*>(QStringLiteral("cbChannel"));
    ASSERT_EQ(channels->count(), 3);
    EXPECT_EQ(channels->itemText(1), QStringLiteral("Green"));
    channels->setCurrentIndex(1);
    EXPECT_EQ(box()->CurrentCurve(), editor->CurveIndexOf(3));
    EXPECT_NEAR(slider->value(0), editor->Curves().at(3).front().X, 1e-6f);
    // An edit of a curve that is not the current channel's is ignored.
    const auto before = editor->Curves();
    box()->SetPoints(red, {{0.0f, 0.3f}, {1.0f, 0.6f}});
    EXPECT_EQ(editor->Curves(), before);
}

} // namespace
} // namespace LUT3DEditorCurvesTestFile
