// The value-to-position mappings of the parameter sliders, the slider with a
// double scale and the colour-component row, checked against tables and a
// double-precision reference of each formula computed here.

#include "gui/style/StyleSetup.h"
#include "gui/widgets/CaptionWithoutUnits.h"
#include "gui/widgets/ColorSliderNew.h"
#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/ParamDbl.h"
#include "gui/widgets/PelorSpinBox.h"
#include "gui/widgets/SkinnedSlider.h"
#include "gui/widgets/SliderAndSpinBox.h"

#include <QSignalSpy>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace SliderScalesTestFile {

namespace {

using Pelor::GUI::NonLinear;
using Pelor::GUI::Param;
using Pelor::GUI::ParamDbl;

// Qt needs a QApplication before a widget is constructed, so the tests that build widgets call
// this first. It hands back the application provided by the shared test helper rather than making
// one here.
QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

// Shifts by half away from zero, then truncates: 2.5 gives 3 and -2.5 gives -3, where floor(x +
// 0.5) would give -2. The sign matters for the range that starts at -20.
long refRound(double x) // half away from zero
{
    return long(std::trunc(x >= 0 ? x + 0.5 : x - 0.5));
}

// ---- power curve: 0..3000 with the middle at 50 ----

struct Pair {
    // A value in the forward table, a slider position in the back table; the other field is the
    // expected result.
    int from;
    int to;
};

// The slider gets 2 * (middle - min) positions, here 100, so the middle value sits at half travel
// whatever the maximum is.
TEST(ParamScale, NonLinearWideRangeHasPowerOneThirtiethAndMiddleAtCentre)
{
    app();
    Param param;
    param.setNonLinearRange(0, 3000, 50);
    EXPECT_EQ(param.slider()->minimum(), 0);
    EXPECT_EQ(param.slider()->maximum(), 100);
    // The scale is reached through its base type, and the power exists only on NonLinear. Casting
    // a pointer gives null on a mismatch, which the assertion catches before the dereference.
    const auto* scale = dynamic_cast<const NonLinear*>(&param.scale());
    ASSERT_NE(scale, nullptr);
    EXPECT_NEAR(scale->power, 1.0 / 30.0, 1e-12);
    EXPECT_EQ(scale->valueToSlider(50), 50);
}

// The curve takes the smaller of a straight arm and a power arm. Value 50 is on the straight arm:
// (50 / 3000) * 30 = 0.5, position 50. At 100 the straight arm would reach 1.0, but (1 / 30)^(1 /
// 30) is about 0.893, so the position is 89.
TEST(ParamScale, NonLinearWideRangeForwardTable)
{
    app();
    Param param;
    param.setNonLinearRange(0, 3000, 50);
    const Pair table[] = {{0, 0}, {1, 1}, {10, 10}, {50, 50}, {89, 89}, {90, 89}, {100, 89},
                          {200, 91}, {500, 94}, {1000, 96}, {1500, 98}, {3000, 100}};
    for (const Pair& c : table)
        EXPECT_EQ(param.scale().valueToSlider(c.from), c.to) << "value " << c.from;
    // On the straight arm one value step is one position. Values 89, 90 and 100 then share
    // position 89, since the power arm rises far more slowly.
    for (int v = 0; v <= 89; ++v)
        EXPECT_EQ(param.scale().valueToSlider(v), v) << "value " << v;
}

// The way back takes the larger arm: position 90 gives 0.9^30 * 3000, about 127, against 90 from
// the straight arm. A round trip is therefore not exact above the bend: value 89 goes to position
// 89, which comes back as 91.
TEST(ParamScale, NonLinearWideRangeBackTable)
{
    app();
    Param param;
    param.setNonLinearRange(0, 3000, 50);
    const Pair table[] = {{0, 0}, {50, 50}, {89, 91}, {90, 127}, {95, 644}, {99, 2219}, {100, 3000}};
    for (const Pair& c : table)
        EXPECT_EQ(param.scale().sliderToValue(c.from), c.to) << "position " << c.from;
}

TEST(ParamScale, NonLinearMatchesReferenceOverWholeRange)
{
    app();
    const struct {
        int min, max, middle;
    } cases[] = {{0, 3000, 50}, {0, 100, 25}, {-20, 400, 10}, {5, 1000, 40}};
    for (const auto& c : cases) {
        Param param;
        param.setNonLinearRange(c.min, c.max, c.middle);
        // The middle as a fraction of the range, capped at one half; at the cap the power becomes
        // 1 and the curve a straight line.
        const double e = std::min(0.5, double(c.middle - c.min) / double(c.max - c.min));
        // With k = 2e the straight arm t / k is one half at the middle; with the logarithmic term
        // the power arm t^k is. Taking the smaller k keeps the other arm at or above one half
        // there, so the minimum of the two arms puts the middle at the centre in both cases.
        const double k = std::min(2 * e, -std::log(2.0) / std::log(e));
        const int positions = 2 * (c.middle - c.min);
        for (int v = c.min; v <= c.max; ++v) {
            const double t = double(v - c.min) / double(c.max - c.min);
            EXPECT_EQ(param.scale().valueToSlider(v), refRound(positions * std::min(std::pow(t, k), t / k)))
                << "range " << c.min << ".." << c.max << " value " << v;
        }
        for (int p = 0; p <= positions; ++p) {
            const double s = double(p) / positions;
            // Both arms rise, so the inverse of their minimum is the maximum of their inverses: t
            // = s^(1/k) and t = k * s. The result is scaled to the range and shifted by its
            // minimum before rounding.
            EXPECT_EQ(param.scale().sliderToValue(p),
                      refRound(std::max(std::pow(s, 1 / k), k * s) * (c.max - c.min) + c.min))
                << "position " << p;
        }
    }
}

// At a quarter, 2e and the logarithmic term both equal 0.5, so the upper arm is a square root:
// value 50 gives sqrt(0.5) * 50 = 35.36, position 35. Back from position 40, 0.8 squared gives 64.
TEST(ParamScale, NonLinearQuarterMiddleHasPowerOneHalf)
{
    app();
    Param param;
    param.setNonLinearRange(0, 100, 25);
    const auto* scale = dynamic_cast<const NonLinear*>(&param.scale());
    ASSERT_NE(scale, nullptr);
    EXPECT_DOUBLE_EQ(scale->power, 0.5);
    EXPECT_EQ(scale->valueToSlider(25), 25);
    EXPECT_EQ(scale->valueToSlider(50), 35);
    EXPECT_EQ(scale->valueToSlider(75), 43);
    EXPECT_EQ(scale->valueToSlider(100), 50);
    EXPECT_EQ(scale->sliderToValue(40), 64);
}

TEST(ParamScale, MiddleAtOrBeyondMidpointIsLinear)
{
    app();
    for (int middle : {50, 70, 100}) {
        Param param;
        param.setNonLinearRange(0, 100, middle);
        const auto* scale = dynamic_cast<const NonLinear*>(&param.scale());
        ASSERT_NE(scale, nullptr);
        EXPECT_DOUBLE_EQ(scale->power, 1.0) << "middle " << middle;
        // The position count still follows the middle, not the range: a middle of 70 gives 140
        // positions for the values 0 to 100, and value 100 lands on 140.
        const int positions = 2 * middle;
        for (int v = 0; v <= 100; ++v)
            EXPECT_EQ(scale->valueToSlider(v), refRound(positions * v / 100.0)) << "value " << v;
    }
}

TEST(ParamScale, LinearForwardAndBackAgainstReference)
{
    app();
    const struct {
        int min, max;
    } cases[] = {{0, 100}, {-50, 50}, {10, 17}, {0, 1000}};
    for (const auto& c : cases) {
        Param param;
        param.setRange(c.min, c.max);
        // Slider positions start at 0 even when the range does not, so -50..50 becomes 0..100 and
        // a position is the value minus the minimum.
        EXPECT_EQ(param.slider()->maximum(), c.max - c.min);
        for (int v = c.min; v <= c.max; ++v) {
            EXPECT_EQ(param.scale().valueToSlider(v), v - c.min);
            EXPECT_EQ(param.scale().sliderToValue(v - c.min), v);
        }
    }
    // A linear scale with more values than positions: ratio (values - 1) / (positions - 1).
    const Param::DrawingScaleBase scale(11, 101, 0);
    // The ratio here is 100 / 10 = 10, so ten values share a position, and halves go up: value 5
    // gives 0.5, position 1.
    for (int v = 0; v <= 100; ++v)
        EXPECT_EQ(scale.valueToSlider(v), refRound(v / 10.0)) << v;
    for (int p = 0; p <= 10; ++p)
        EXPECT_EQ(scale.sliderToValue(p), p * 10);
}

TEST(ParamScale, FreshScaleMapsValueToSameNumber)
{
    const Param::DrawingScaleBase scale;
    for (int v : {0, 1, 42, 99})
        EXPECT_EQ(scale.valueToSlider(v), v);
    EXPECT_EQ(scale.sliderToValue(7), 7);
}

// With minimum equal to maximum, both the value span and the position span are zero, and the plain
// formulas would divide zero by zero. The single value must map to position 0 and back, for
// integer and double parameters, linear or not.
TEST(ParamScale, OneValueRangesHaveNoZeroDivisor)
{
    app();
    Param param;
    param.setRange(5, 5);
    EXPECT_EQ(param.scale().valueToSlider(5), 0);
    EXPECT_EQ(param.scale().sliderToValue(0), 5);
    param.setNonLinearRange(7, 7, 7);
    EXPECT_EQ(param.scale().valueToSlider(7), 0);
    EXPECT_EQ(param.scale().sliderToValue(0), 7);
    // No value was set, so this shows that changing the range alone brings the current value
    // inside it.
    EXPECT_EQ(param.value(), 7);
    const NonLinear one(1, 1, 3, 1.0);
    EXPECT_EQ(one.valueToSlider(3), 0);
    EXPECT_EQ(one.sliderToValue(0), 3);

    ParamDbl dbl;
    dbl.setRange(2.0, 2.0);
    EXPECT_EQ(dbl.scale().valueToSlider(2.0), 0);
    EXPECT_DOUBLE_EQ(dbl.scale().sliderToValue(0), 2.0);
    dbl.setNonLinearRange(1.0, 1.0, 1.0);
    EXPECT_EQ(dbl.scale().valueToSlider(1.0), 0);
    EXPECT_DOUBLE_EQ(dbl.scale().sliderToValue(0), 1.0);
}

// ---- double scales ----

TEST(ParamDblScale, FourDecimalsGiveTenThousandPositions)
{
    app();
    ParamDbl param;
    param.setDecimals(4);
    param.setRange(-0.5, 0.5);
    EXPECT_EQ(param.slider()->minimum(), 0);
    // The range is counted in steps of the last decimal: 1.0 * 10^4 = 10000. The decimals are set
    // before the range here, as the position count depends on both.
    EXPECT_EQ(param.slider()->maximum(), 10000);
    EXPECT_EQ(param.scale().valueToSlider(0.0), 5000);
    EXPECT_EQ(param.scale().valueToSlider(-0.5), 0);
    EXPECT_EQ(param.scale().valueToSlider(0.5), 10000);
    EXPECT_NEAR(param.scale().sliderToValue(2500), -0.25, 1e-12);
}

TEST(ParamDblScale, NonLinearIsInvertedWithMiddleAtCentre)
{
    app();
    ParamDbl param;
    param.setDecimals(2);
    param.setNonLinearRange(0.01, 9.99, 1.0);
    // Twice the distance from minimum to middle, in hundredths: 2 * 0.99 * 100 = 198, which leaves
    // value 1.0 at position 99.
    EXPECT_EQ(param.slider()->maximum(), 198);
    // Only the drawn direction is reversed. The mapping still rises with the position, as the
    // reference loop below shows.
    EXPECT_TRUE(param.slider()->invertedAppearance());
    EXPECT_EQ(param.scale().valueToSlider(1.0), 99);
    // Reference of the curve over the whole slider.
    const double span = 9.99 - 0.01 + 1;
    // The one added to the span is taken off again at each use, so the formula works on 9.98. The
    // fraction is about 0.099, below one half, and needs no cap.
    const double e = (1.0 - 0.01) / (span - 1);
    const double k = std::min(2 * e, -std::log(2.0) / std::log(e));
    for (int p = 0; p <= 198; ++p) {
        const double s = p / 198.0;
        EXPECT_NEAR(param.scale().sliderToValue(p), std::max(std::pow(s, 1 / k), k * s) * (span - 1) + 0.01, 1e-9);
    }
}

TEST(ParamDblScale, DecimalsAreClampedAndSetTheStep)
{
    app();
    ParamDbl param;
    const struct {
        int given, decimals;
        double step;
    } cases[] = {{20, 16, 1e-16}, {-3, 0, 1.0}, {3, 3, 0.001}};
    for (const auto& c : cases) {
        param.setDecimals(c.given);
        EXPECT_EQ(param.decimals(), c.decimals);
        // The step is ten to the power of minus the clamped decimals. This comparison allows a few
        // units in the last place relative to the value, so it still tells 1e-16 from zero.
        EXPECT_DOUBLE_EQ(param.singleStep(), c.step);
    }
}

// ---- captions ----

TEST(Caption, UnitsAreCutAtTheLastSeparator)
{
    const struct {
        const char16_t* text;
        const char16_t* caption;
    } cases[] = {{u"Radius, px", u"Radius"},  {u"Blur (px)", u"Blur "},   {u"Angle, °", u"Angle"},
                 {u"Plain", u"Plain"},        {u"A, b (c)", u"A, b "},    {u"Size\u3001px", u"Size"},
                 {u"", u""},                  {u"(x", u""}};
    for (const auto& c : cases)
        EXPECT_EQ(Pelor::GUI::captionWithoutUnits(QString::fromUtf16(c.text)), QString::fromUtf16(c.caption));
}

// ---- slider with a double scale ----

TEST(SkinnedSlider, DoubleRangeMapsBothWays)
{
    app();
    Pelor::GUI::SkinnedSlider slider;
    slider.setRange(0, 100);
    QSignalSpy spy(&slider, &Pelor::GUI::SkinnedSlider::valueDoubleChanged);
    // Until a double range is set, a double value is ignored: the slider does not move and no
    // signal is sent.
    slider.setDoubleValue(0.3);
    EXPECT_EQ(spy.count(), 0) << "no double range yet";
    EXPECT_EQ(slider.value(), 0);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0.0);

    slider.setDoubleRange(0.0, 1.0);
    slider.setDoubleValue(0.505);
    // 0.505 falls at 50.5 on the 0..100 slider and rounds to 51. The double is then read from that
    // position, so it comes back as 0.51 and not as the value given.
    EXPECT_EQ(slider.value(), 51);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0.51);
    EXPECT_GE(spy.count(), 1);
    for (int i = 0; i <= 100; ++i)
        EXPECT_NEAR(slider.toDoubleValue(i), i / 100.0, 1e-12);
    EXPECT_EQ(slider.toSliderValue(0.125), 13); // halves round up
}

// ---- slider with spin box ----

TEST(SliderAndSpinBox, PositionsAndValuesOverByteRange)
{
    app();
    Pelor::GUI::SliderAndSpinBox row;
    row.setRange(0, 255);
    QSignalSpy spy(&row, &Pelor::GUI::SliderAndSpinBox::valueChanged);
    row.setValue(128);
    EXPECT_EQ(row.value(), 128);
    // The slider has positions 0 to 99, so a step is 255 / 99, about 2.576. Value 128 falls at
    // 49.7 and shows as position 50, while the row keeps the exact 128 and setValue sends no
    // signal.
    EXPECT_EQ(row.slider()->value(), 50);
    EXPECT_EQ(spy.count(), 0);
    row.slider()->setValue(50);
    EXPECT_EQ(spy.count(), 0) << "unchanged position";
    // Moving away and back makes the slider report position 50 as a real change. The value is now
    // computed from the position, 50 * 2.576 = 128.8, so it becomes 129 instead of the earlier
    // 128.
    row.slider()->setValue(51);
    row.slider()->setValue(50);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 129);
    EXPECT_EQ(row.value(), 129);
    for (int v = 0; v <= 255; ++v)
        EXPECT_EQ(row.positionOf(v), int(std::trunc(v / (255.0 / 99.0) + 0.5))) << v;
    for (int p = 0; p <= 99; ++p)
        EXPECT_EQ(row.valueOf(p), int(std::trunc(p * (255.0 / 99.0) + 0.5))) << p;
}

TEST(SliderAndSpinBox, SpinBoxIsWideEnoughForItsWidestValue)
{
    app();
    // The skin style draws arrow buttons beside the value: at a fixed 40
    // pixels a three-digit value was cut (and at a larger interface scale
    // every value).
    Pelor::Style::applyStyle(Pelor::Style::createStyle(QStringLiteral("PelorStyle")), 1.0);
    Pelor::GUI::SliderAndSpinBox row;
    row.setRange(0, 255);
    const int width = row.spinBox()->width();
    EXPECT_GE(width, 40);
    EXPECT_GE(width, row.spinBox()->minimumSizeHint().width());
    // A wider range must widen the spin box again, so its width has to follow each range change
    // and not just the first.
    row.setRange(-100000, 100000);
    EXPECT_GE(row.spinBox()->width(), row.spinBox()->minimumSizeHint().width());
    EXPECT_GT(row.spinBox()->width(), width);
    // The style belongs to the whole application and would carry over into later tests. The checks
    // above do not stop the test when they fail, so this line is still reached.
    Pelor::Style::applyStyle(Pelor::Style::createStyle(QStringLiteral("ModernDarkShadow")), 1.0);
}

TEST(SliderAndSpinBox, OneValueRangeHasNoZeroDivisor)
{
    app();
    Pelor::GUI::SliderAndSpinBox row;
    row.setRange(9, 9);
    row.setValue(9);
    EXPECT_EQ(row.slider()->value(), 0);
    // With a single value the step per position is zero, so even a position far from 0 gives that
    // value.
    EXPECT_EQ(row.valueOf(70), 9);
}

} // namespace

} // namespace SliderScalesTestFile
