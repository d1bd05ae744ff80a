// The grey mixer and the hue and saturation wheel driven by the mouse, the
// wheel image against Qt's HSL colours, and the compiled-in font.

#include "gui/widgets/ColorMixers.h"

#include "gui/style/StyleScaling.h"

#include <QSignalSpy>
#include <QTest>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace ColorMixersTestFile {

namespace {

using Pelor::GUI::GrayMixer;
using Pelor::GUI::HueSaturationWidget;

const double kPi = 3.14159265358979323846;

// A move with the left button held.
void dragTo(QWidget* widget, const QPoint& pos)
{
    // No button caused the move, so the third button argument is NoButton and the held left button
    // appears only in the button state. The event is sent, not posted, so the widget has handled
    // it when the call returns.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

class ColorMixersTest : public ::testing::Test {
protected:
    void SetUp() override { Pelor::Test::widgetApplication(); }
    // Falls back to 1 when the reported scale is zero or negative, which keeps the division by 49
    // * s in the drag test valid.
    static double scale()
    {
        const double s = Pelor::Style::uiScale();
        return s > 0 ? s : 1.0;
    }
};

TEST_F(ColorMixersTest, WeightRadiiSpanTheHexagon)
{
    // The expected radii follow 15 + (weight + 2) / 5 * 49, times the scale, rounded. Weight 0.5
    // gives 15 + 24.5 = 39.5, hence 40; weight 0 at scale 1.5 gives 34.6 * 1.5 = 51.9, hence 52.
    const struct {
        float weight;
        double scale;
        int radius;
    } cases[] = {{-2, 1, 15}, {3, 1, 64}, {0.5f, 1, 40}, {-2, 2, 30}, {3, 2, 128}, {0, 1.5, 52}};
    for (const auto& c : cases)
        EXPECT_EQ(GrayMixer::radiusOf(c.weight, c.scale), c.radius) << c.weight << " " << c.scale;
}

TEST_F(ColorMixersTest, MixerPressInsideTheInnerHexagonResetsAllWeights)
{
    GrayMixer mixer;
    mixer.resize(160, 140);
    const float start[6] = {-1, 2, 0, 1, 3, -2};
    QSignalSpy spy(&mixer, &GrayMixer::changed);
    mixer.setValues(start);
    EXPECT_EQ(spy.count(), 1); // programmatic changes report at once
    // Setting the values already held must not count as a change, so the spy stays at 1.
    mixer.setValues(start);
    EXPECT_EQ(spy.count(), 1);
    const QPoint c((mixer.width() - 1) / 2, (mixer.height() - 1) / 2);
    QTest::mousePress(&mixer, Qt::LeftButton, Qt::NoModifier, c);
    // The press alters the weights at once but holds the signal back; the release below brings the
    // count to 2.
    EXPECT_EQ(spy.count(), 1);
    for (float w : mixer.values())
        EXPECT_EQ(w, 0.5f);
    QTest::mouseRelease(&mixer, Qt::LeftButton, Qt::NoModifier, c);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ColorMixersTest, MixerOuterEdgeSetsThreeAndDragsStayInTheirSector)
{
    GrayMixer mixer;
    mixer.resize(160, 140);
    const double s = scale();
    const QPoint c((mixer.width() - 1) / 2, (mixer.height() - 1) / 2);
    QSignalSpy spy(&mixer, &GrayMixer::changed);
    // On the positive x axis: sector 0, channel 0, hexagonal radius = x.
    const int edge = int(std::lround(64 * s));
    // At scale 1 this presses 64 pixels right of the centre, the radius of the largest weight: (64
    // - 15) * 5 / 49 - 2 = 3.
    QTest::mousePress(&mixer, Qt::LeftButton, Qt::NoModifier, c + QPoint(edge, 0));
    EXPECT_FLOAT_EQ(mixer.values()[0], 3.0f);
    // Moving up into sector 1 (channel 4) leaves both channels as they were.
    dragTo(&mixer, c + QPoint(0, -30));
    EXPECT_FLOAT_EQ(mixer.values()[0], 3.0f);
    // Nothing has set channel 4 in this test, so 0.5 is the weight a new mixer starts with.
    EXPECT_FLOAT_EQ(mixer.values()[4], 0.5f);
    // Back in sector 0 at radius 40 s: the weight at that hexagonal radius.
    const int x = int(std::lround(40 * s));
    dragTo(&mixer, c + QPoint(x, 0));
    // Projects the point on the normal of the hexagon side, 30 degrees off the axis, and divides
    // by cos 30, so on the x axis the result is x again. At scale 1, x = 40 gives (40 - 15) * 5 /
    // 49 - 2 = 0.551, not 0.5, because radii are whole pixels.
    const double h = std::lround(std::cos(-kPi / 6) * x / 0.8660254);
    EXPECT_NEAR(mixer.values()[0], (h - 15 * s) * 5 / (49 * s) - 2, 1e-5);
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseRelease(&mixer, Qt::LeftButton, Qt::NoModifier, c + QPoint(x, 0));
    EXPECT_EQ(spy.count(), 1);
    // A right press changes nothing.
    QTest::mouseClick(&mixer, Qt::RightButton, Qt::NoModifier, c);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ColorMixersTest, WheelImageIsTheHslSpectrum)
{
    const int t = 101;
    const QImage wheel = HueSaturationWidget::wheelImage(t);
    ASSERT_EQ(wheel.size(), QSize(t, t));
    const float v = t / 2.0f;
    int checked = 0;
    for (int y = 0; y < t; y += 3) {
        for (int x = 0; x < t; x += 3) {
            // The conversion to int cuts towards zero, so with v = 50.5 both x = 50 and x = 51
            // give an offset of 0. The expected colours hold only with this same cut.
            const int dx = int(float(x) - v), dy = int(float(y) - v);
            const double dist = std::sqrt(double(dx * dx + dy * dy));
            const QRgb pixel = wheel.pixel(x, y);
            if (dist > v) {
                EXPECT_EQ(qAlpha(pixel), 0) << x << "," << y;
                continue;
            }
            const double a = dist / v;
            // The inner tenth of the radius is plain grey; from there saturation climbs linearly
            // to 1 at the rim. A distance of 25 gives a = 0.495 and f = 0.439.
            const double f = a < 0.1 ? 0 : (a - 0.1) / 0.9;
            if (f <= 0) {
                EXPECT_EQ(pixel, 0xff808080u);
                continue;
            }
            // Image y grows downwards, so the angle runs clockwise. atan2 is negative for the
            // upper half, which is moved up by a full turn: straight up gives -0.25, then 0.75.
            double hue = std::atan2(double(dy), double(dx)) / (2 * kPi);
            if (hue < 0)
                hue += 1;
            const QColor expected = QColor::fromHslF(hue, std::min(f, 1.0), 0.5);
            EXPECT_NEAR(qRed(pixel), expected.red(), 1) << x << "," << y;
            EXPECT_NEAR(qGreen(pixel), expected.green(), 1) << x << "," << y;
            EXPECT_NEAR(qBlue(pixel), expected.blue(), 1) << x << "," << y;
            EXPECT_EQ(qAlpha(pixel), 255);
            ++checked;
        }
    }
    // Guards against a loop that passes because nearly every sample took one of the early exits.
    EXPECT_GT(checked, 500);
}

TEST_F(ColorMixersTest, WheelPicksHueAndSaturationAndReportsOnRelease)
{
    HueSaturationWidget wheel;
    // The height exceeds the width, so the wheel's radius of 50 comes from the shorter side and
    // its centre lies at (50, 60).
    wheel.resize(101, 121);
    const QPoint c(50, 60);
    QSignalSpy spy(&wheel, &HueSaturationWidget::changed);
    QTest::mousePress(&wheel, Qt::LeftButton, Qt::NoModifier, c + QPoint(0, 25));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_NEAR(wheel.value().first, 0.25, 1e-6); // straight down: a quarter turn clockwise
    EXPECT_NEAR(wheel.value().second, (25 / 50.0 - 0.1) / 0.9, 1e-6);
    // 3 / 50 = 0.06 lies below the 0.1 where colour begins, so saturation is exactly 0.
    dragTo(&wheel, c + QPoint(-3, 0)); // inside the centre disc
    EXPECT_EQ(wheel.value().second, 0.0f);
    // 60 pixels is past the radius of 50; saturation stops at 1 while the hue still follows the
    // angle, half a turn for straight left.
    dragTo(&wheel, c + QPoint(-60, 0)); // beyond the rim
    EXPECT_EQ(wheel.value().second, 1.0f);
    EXPECT_NEAR(wheel.value().first, 0.5, 1e-6);
    QTest::mouseRelease(&wheel, Qt::LeftButton, Qt::NoModifier, c + QPoint(-60, 0));
    EXPECT_EQ(spy.count(), 1);
    wheel.setValue(0.75f, 0.5f);
    EXPECT_EQ(spy.count(), 2);
    wheel.setValue(0.75f, 0.5f);
    EXPECT_EQ(spy.count(), 2);
    // Hue wraps round, 1.25 to 0.25, while saturation is clamped, 7 to 1.
    wheel.setValue(1.25f, 7.0f); // reduced into the wheel
    EXPECT_FLOAT_EQ(wheel.value().first, 0.25f);
    EXPECT_FLOAT_EQ(wheel.value().second, 1.0f);
    EXPECT_FALSE(wheel.grab().isNull());
}

TEST_F(ColorMixersTest, RobotoFontResolvesToOneFamily)
{
    const QFont first = Pelor::GUI::getRobotoFont();
    // A second call must give the same family as the first, so repeated calls are covered too.
    const QFont second = Pelor::GUI::getRobotoFont();
    EXPECT_FALSE(first.family().isEmpty());
    EXPECT_EQ(first.family(), second.family());
    EXPECT_TRUE(first.family().contains(QStringLiteral("Roboto"))) << first.family().toStdString();
}

} // namespace

} // namespace ColorMixersTestFile
