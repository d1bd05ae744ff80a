// The colour-space sliders: the shown components of each model against
// Little CMS, the colour rebuilt from the rows, and the stored model setting.

#include "gui/widgets/ColorSpaceSliders.h"
#include "gui/widgets/SliderAndSpinBox.h"
#include "gui/widgets/WidgetSettings.h"

#include "app/Settings.h"
#include "cmm/manager/ManagerProfile.h"

#include <QSignalSpy>

#include "tests/common/TestApplication.h"

#include "tests/gui/widgets/LcmsReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace ColorSpaceSlidersTestFile {

namespace {

using Pelor::DataStorage::ColorExchange;
using Pelor::GUI::ColorSpaceSliders;

ColorExchange rgb(int r, int g, int b)
{
    return ColorExchange::fromQColor(QColor(r, g, b));
}

class ColorSpaceSlidersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        Pelor::GUI::setWidgetSettingsStore(&store);
    }
    void TearDown() override { Pelor::GUI::setWidgetSettingsStore(nullptr); }
    // The visible rows' values in order.
    static std::vector<int> values(const ColorSpaceSliders& w)
    {
        // Asks isHidden() because the sliders are not shown in these tests: isVisible() would be
        // false for every row, while isHidden() is true only for rows hidden explicitly.
        std::vector<int> out;
        for (int i = 0; i < 4; ++i)
            if (!w.row(i)->isHidden())
                out.push_back(w.row(i)->value());
        return out;
    }
    Pelor::SettingsMap store;
};

// Black, white, the three primaries, a neutral grey and mixed colours from light to very dark, so
// that both the ends and the middle of the ranges are met.
const int kSamples[][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},    {0, 255, 0},  {0, 0, 255},
                           {128, 64, 200}, {12, 200, 130},  {250, 240, 10}, {90, 90, 90}, {33, 1, 77}};

TEST_F(ColorSpaceSlidersTest, RgbRowsShowTheBytes)
{
    ColorSpaceSliders w;
    w.setColorSpace(DS::ColorSpace_RGB);
    EXPECT_EQ(w.componentCount(), 3);
    for (const auto& s : kSamples) {
        w.onColorChanged(rgb(s[0], s[1], s[2]));
        // Compares the whole list, so a fourth row left visible would fail as well.
        EXPECT_EQ(values(w), (std::vector<int>{s[0], s[1], s[2]}));
    }
}

// The rows give the inks of Little CMS's perceptual conversion with black
// point compensation (the black of the CMYK table found by its shadow
// fitting, as the engine finds it), compared by the colour they print:
// Little CMS reads both ink sets back to Lab (relative colorimetric).
TEST_F(ColorSpaceSlidersTest, CmykRowsPrintTheColourLittleCmsPrints)
{
    LcmsReference ref;
    if (!ref.toCmyk)
        GTEST_SKIP() << "no CMYK profile";
    // Little CMS takes ink in its double format as 0 to 100 percent, the same range as the rows,
    // so the shown values go in unscaled.
    cmsHTRANSFORM inkToLab =
        cmsCreateTransform(ref.cmyk, TYPE_CMYK_DBL, ref.lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(inkToLab, nullptr);
    ColorSpaceSliders w;
    w.setColorSpace(DS::ColorSpace_CMYK);
    EXPECT_EQ(w.componentCount(), 4);
    double worst = 0;
    for (const auto& s : kSamples) {
        // RGB in double format runs from 0 to 1, hence the division by 255.
        const double in[3] = {s[0] / 255.0, s[1] / 255.0, s[2] / 255.0};
        double theirs[4];
        cmsDoTransform(ref.toCmyk, in, theirs, 1);
        w.onColorChanged(rgb(s[0], s[1], s[2]));
        const std::vector<int> shown = values(w);
        ASSERT_EQ(shown.size(), 4u);
        const double ours[4] = {double(shown[0]), double(shown[1]), double(shown[2]), double(shown[3])};
        cmsCIELab labOurs, labTheirs;
        cmsDoTransform(inkToLab, ours, &labOurs, 1);
        cmsDoTransform(inkToLab, theirs, &labTheirs, 1);
        // The plain distance in Lab. The rows hold whole percents while Little CMS returns
        // fractions, so some difference remains even for equal inks.
        const double dE = cmsDeltaE(&labOurs, &labTheirs);
        worst = std::max(worst, dE);
        EXPECT_LE(dE, 3.5) << s[0] << "," << s[1] << "," << s[2];
    }
    // This transform was made by the test itself and has to be freed here.
    cmsDeleteTransform(inkToLab);
    EXPECT_LE(worst, 3.5);
}

TEST_F(ColorSpaceSlidersTest, LabRowsMatchLittleCms)
{
    LcmsReference ref;
    if (!ref.toLab)
        GTEST_SKIP() << "no RGB profile";
    ColorSpaceSliders w;
    w.setColorSpace(DS::ColorSpace_LAB);
    for (const auto& s : kSamples) {
        const double in[3] = {s[0] / 255.0, s[1] / 255.0, s[2] / 255.0};
        cmsCIELab lab;
        cmsDoTransform(ref.toLab, in, &lab, 1);
        w.onColorChanged(rgb(s[0], s[1], s[2]));
        const std::vector<int> shown = values(w);
        ASSERT_EQ(shown.size(), 3u);
        // The stored components are L / 100 and (a + 128) / 255.99609375; the
        // rows show round(c 100) and round(c 255) - 128.
        const int expected[3] = {int(std::lround(lab.L)), int(std::lround((lab.a + 128) / 255.99609375 * 255)) - 128,
                                 int(std::lround((lab.b + 128) / 255.99609375 * 255)) - 128};
        // One unit is allowed for rounding. A neutral a = 0 gives 128 / 255.99609375 * 255 =
        // 127.502, rounded to 128, and shows as 0.
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::abs(shown[size_t(i)] - expected[i]), 1) << s[0] << "," << s[1] << "," << s[2] << " " << i;
    }
}

TEST_F(ColorSpaceSlidersTest, LabExtremesAndRebuiltComponents)
{
    ColorSpaceSliders w;
    w.setColorSpace(DS::ColorSpace_LAB);
    w.setColor(rgb(100, 150, 200));
    QSignalSpy spy(&w, &ColorSpaceSliders::colorChanged);
    w.row(1)->setValue(-128);
    // The row is set first because the slot rebuilds the colour from the rows. Both steps together
    // must report exactly once.
    w.onSliderAndSpinBoxChanged(-128);
    ASSERT_EQ(spy.count(), 1);
    ColorExchange c = spy.at(0).at(0).value<ColorExchange>();
    EXPECT_EQ(c.colorSpace, DS::ColorSpace_LAB);
    // The a row maps -128 to 127 onto 0 to 1: (-128 + 128) / 255 = 0 here, and (127 + 128) / 255 =
    // 1 below.
    EXPECT_FLOAT_EQ(c.values[1], 0.0f);
    w.row(1)->setValue(127);
    w.onSliderAndSpinBoxChanged(127);
    ASSERT_EQ(spy.count(), 2);
    c = spy.at(1).at(0).value<ColorExchange>();
    EXPECT_FLOAT_EQ(c.values[1], 1.0f);
    // Lightness has its own divisor, 100, and is taken from the shown whole number, so the rebuilt
    // value is as coarse as the row.
    EXPECT_FLOAT_EQ(c.values[0], float(w.row(0)->value()) / 100.0f);
    // Unchanged rows rebuild the last reported colour: nothing is emitted.
    w.onSliderAndSpinBoxChanged(127);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ColorSpaceSlidersTest, RgbColourInCmykModelTurnsCmykOnTheFirstChange)
{
    ColorSpaceSliders w;
    w.setColorSpace(DS::ColorSpace_CMYK);
    QSignalSpy spy(&w, &ColorSpaceSliders::colorChanged);
    w.setColor(rgb(255, 0, 0));
    EXPECT_EQ(spy.count(), 0);
    // Setting a colour fills the ink rows but leaves the colour in its own space and emits
    // nothing, so merely viewing it in another model does not convert it.
    EXPECT_EQ(w.currentColor().colorSpace, DS::ColorSpace_RGB);
    const int cyan = w.row(0)->value();
    // Starts from the shown cyan, whatever the conversion gave, and stops at 100 to stay in the
    // range: 95 would become 100, not 105.
    w.row(0)->setValue(std::min(100, cyan + 10));
    // The argument 0 differs from the value of the row, yet the result below follows the row: the
    // slot does not use the number as the new component.
    w.onSliderAndSpinBoxChanged(0);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(w.currentColor().colorSpace, DS::ColorSpace_CMYK);
    EXPECT_FLOAT_EQ(w.currentColor().values[0], float(std::min(100, cyan + 10)) / 100.0f);
}

TEST_F(ColorSpaceSlidersTest, StoredModelSettingIsCheckedAndFallsBackToRgb)
{
    // Stored values 0 to 5 are kept as the model; 6, -1, 1000000 and a text fall back to 2 with
    // three rows. Model 5 is valid although it shows no row, and model 1 is the only one without a
    // context menu.
    struct Case {
        QVariant stored;
        int model;
        int rows;
        Qt::ContextMenuPolicy policy;
    } cases[] = {
        {QVariant(), 2, 3, Qt::CustomContextMenu},
        {3, 3, 4, Qt::CustomContextMenu},
        {4, 4, 3, Qt::CustomContextMenu},
        {1, 1, 1, Qt::NoContextMenu},
        {0, 0, 1, Qt::CustomContextMenu},
        {5, 5, 0, Qt::CustomContextMenu},
        {6, 2, 3, Qt::CustomContextMenu},
        {-1, 2, 3, Qt::CustomContextMenu},
        {1000000, 2, 3, Qt::CustomContextMenu},
        {QStringLiteral("lab"), 2, 3, Qt::CustomContextMenu},
    };
    for (const Case& c : cases) {
        // Clears the value of the previous case. For the first case the key stays absent, which
        // tests the default.
        store.clear();
        if (c.stored.isValid())
            store.setValue(QStringLiteral("colorSpaceForPopup"), c.stored);
        // A new widget for each case, so rows or a menu policy left by the case before cannot hide
        // a mistake.
        ColorSpaceSliders w;
        w.SetSlidersAccordingColorSpace();
        EXPECT_EQ(w.colorSpace(), c.model) << c.stored.toString().toStdString();
        EXPECT_EQ(int(values(w).size()), c.rows) << c.stored.toString().toStdString();
        EXPECT_EQ(w.contextMenuPolicy(), c.policy) << c.stored.toString().toStdString();
    }
}

TEST_F(ColorSpaceSlidersTest, GreyUsesTheSecondRowAlone)
{
    ColorSpaceSliders w;
    // The rows are checked one by one here because values() gives only a list and could not tell
    // which row is the visible one.
    w.setColorSpace(DS::ColorSpace_Gray);
    EXPECT_TRUE(w.row(0)->isHidden());
    EXPECT_FALSE(w.row(1)->isHidden());
    EXPECT_TRUE(w.row(2)->isHidden());
    ColorExchange grey(DS::ColorSpace_Gray);
    // 0.425 * 100 = 42.5 lies halfway between two row values; rounding half to even would show 42.
    grey.values[0] = 0.425f;
    // Differs from the first value on purpose of the check: the second row has to show values[0],
    // although its own index is 1.
    grey.values[1] = 1;
    w.onColorChanged(grey);
    EXPECT_EQ(w.row(1)->value(), 43); // half away from zero
}

} // namespace

} // namespace ColorSpaceSlidersTestFile
