// The row of recent colours: the push order, the shared settings history and
// damaged stored counts.

#include "gui/widgets/ColorWidget.h"
#include "gui/widgets/RecentColors.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"

#include <QSignalSpy>
#include <QTest>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace RecentColorsTestFile {

namespace {

using Pelor::DataStorage::ColorExchange;
using Pelor::GUI::RecentColors;

ColorExchange rgb(int r, int g, int b)
{
    return ColorExchange::fromQColor(QColor(r, g, b));
}

// The colours named by letters: r g b c m y k w and a..e for five greys.
ColorExchange named(char letter)
{
    switch (letter) {
    case 'r': return rgb(255, 0, 0);
    case 'g': return rgb(0, 255, 0);
    case 'b': return rgb(0, 0, 255);
    case 'c': return rgb(0, 255, 255);
    case 'm': return rgb(255, 0, 255);
    case 'y': return rgb(255, 255, 0);
    case 'k': return rgb(0, 0, 0);
    default: return rgb(40 * (letter - 'a' + 1), 40 * (letter - 'a' + 1), 40 * (letter - 'a' + 1));
    }
}

// The row's shown colours as letters, "." for an empty cell.
std::string shown(const RecentColors& row)
{
    std::string out;
    for (const Pelor::GUI::ColorWidget* cell : row.cells()) {
        if (!cell->isColorShown()) {
            out += '.';
            continue;
        }
        char found = '?';
        for (char letter : std::string("rgbcmykabcde"))
            if (cell->color().isEqual(named(letter), false))
                found = letter;
        out += found;
    }
    return out;
}

struct PushCase {
    const char* name;
    int cells;
    const char* pushes;
    const char* expected;
    int count;
};

class RecentColorsPush : public ::testing::TestWithParam<PushCase> {
protected:
    void SetUp() override { Pelor::Test::widgetApplication(); }
};

TEST_P(RecentColorsPush, ShowsTheNewestFirstWithoutRepeats)
{
    const PushCase& c = GetParam();
    RecentColors row;
    row.createCells(c.cells);
    for (const char* p = c.pushes; *p; ++p)
        row.PushColor(named(*p));
    EXPECT_EQ(shown(row), c.expected);
    EXPECT_EQ(row.count(), c.count);
}

const PushCase kPushCases[] = {
    {"ThreeIntoFive", 5, "rgb", "bgr..", 3},
    {"KnownMovesToFront", 5, "rgbg", "gbr..", 3},
    {"SameTwiceOnce", 5, "rgg", "gr...", 2},
    {"OldestDropsWhenFull", 5, "abcdey", "yedcb", 5},
    {"OldestMovesToFrontWhenFull", 5, "abcdea", "aedcb", 5},
    {"TwoCells", 2, "rgb", "bg", 2},
    {"TwoCellsBackAndForth", 2, "rgrg", "gr", 2},
};

INSTANTIATE_TEST_SUITE_P(Table, RecentColorsPush, ::testing::ValuesIn(kPushCases),
                         [](const ::testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

TEST(RecentColors, BuildsFifteenPixelCellsInADarkFrameOnce)
{
    Pelor::Test::widgetApplication();
    RecentColors row;
    row.createCells(5);
    row.createCells(9);
    ASSERT_EQ(row.cells().size(), 5u);
    for (size_t i = 0; i < row.cells().size(); ++i) {
        EXPECT_EQ(row.cells()[i]->size(), QSize(15, 15));
        EXPECT_EQ(row.cells()[i]->id, int(i + 1));
        EXPECT_EQ(row.cells()[i]->clickMode, 2);
    }
    row.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(row.frame()->maximumHeight(), 17);
    EXPECT_EQ(row.frame()->maximumWidth(), 16 * 5 + 1);
    RecentColors small;
    small.createCells(1);
    EXPECT_EQ(small.cells().size(), 2u);
}

TEST(RecentColors, PushingTheNewestAgainLeavesTheModifiedFlag)
{
    Pelor::Test::widgetApplication();
    Pelor::SettingsMap store;
    Pelor::SettingsGroupRW root(&store, QString());
    RecentColors row;
    row.createCells(5);
    EXPECT_FALSE(row.isModified());
    row.PushColor(named('r'));
    EXPECT_TRUE(row.isModified());
    row.saveState(root);
    EXPECT_FALSE(row.isModified());
    row.PushColor(named('r'));
    EXPECT_FALSE(row.isModified());
    EXPECT_EQ(shown(row), "r....");
}

TEST(RecentColors, PressOnAFilledCellReportsItsColourAndAnEmptyOneNothing)
{
    Pelor::Test::widgetApplication();
    RecentColors row;
    row.createCells(5);
    row.PushColor(named('g'));
    QSignalSpy spy(&row, &RecentColors::ColorSelected);
    row.show();
    QTest::mouseClick(row.cells()[1], Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(row.cells()[0], Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).value<ColorExchange>().isEqual(named('g'), false));
}

TEST(RecentColors, SettingsRoundTripThroughTheSharedGroup)
{
    Pelor::Test::widgetApplication();
    Pelor::SettingsMap store;
    Pelor::SettingsGroupRW root(&store, QString());
    RecentColors row;
    row.createCells(5);
    for (char c : std::string("rgbc"))
        row.PushColor(named(c));
    row.cells()[2]->clearColor(); // the third entry is empty
    row.saveState(root);

    EXPECT_EQ(store.value(QStringLiteral("Gradient/RecentColors/Count")).toInt(), 4);
    EXPECT_TRUE(store.value(QStringLiteral("Gradient/RecentColors/Point_2/Empty")).toBool());
    EXPECT_FALSE(store.contains(QStringLiteral("Gradient/RecentColors/Point_2/Color")));
    EXPECT_FALSE(store.value(QStringLiteral("Gradient/RecentColors/Point_0/Empty")).toBool());
    EXPECT_FALSE(store.contains(QStringLiteral("Gradient/RecentColors/Point_4")));

    RecentColors other;
    other.createCells(5);
    other.PushColor(named('y'));
    other.loadState(root);
    EXPECT_EQ(other.count(), 4);
    EXPECT_EQ(shown(other), "cb.r.");

    // A named group holds the history itself.
    Pelor::SettingsGroupRW own(&store, QStringLiteral("Shapes/Recent"));
    row.saveState(own);
    EXPECT_EQ(store.value(QStringLiteral("Shapes/Recent/Count")).toInt(), 4);
}

struct CountCase {
    const char* name;
    QVariant stored;
    int cells;
    int expectedCount;
};

class RecentColorsDamagedCount : public ::testing::TestWithParam<CountCase> {
protected:
    void SetUp() override { Pelor::Test::widgetApplication(); }
};

TEST_P(RecentColorsDamagedCount, ClampsToTheCellsAndKeepsPushing)
{
    const CountCase& c = GetParam();
    Pelor::SettingsMap store;
    store.setValue(QStringLiteral("Gradient/RecentColors/Count"), c.stored);
    for (int i = 0; i < 14; ++i)
        Pelor::DataStorage::saveColor(
            Pelor::SettingsGroupRW(&store, QStringLiteral("Gradient/RecentColors/Point_%1").arg(i)), "Color",
            named(char('a' + i % 5)));
    Pelor::SettingsGroupRO root(&store, QString());
    RecentColors row;
    row.createCells(c.cells);
    row.loadState(root);
    EXPECT_EQ(row.count(), c.expectedCount);
    row.PushColor(named('r'));
    EXPECT_TRUE(row.cells()[0]->color().isEqual(named('r'), false));
    EXPECT_EQ(row.count(), std::min(c.expectedCount + 1, c.cells));
    EXPECT_GE(row.count(), 1);
}

const CountCase kCountCases[] = {
    {"NineIntoFive", 9, 5, 5},
    {"NineIntoFourteen", 9, 14, 9},
    {"Negative", -3, 5, 0},
    {"HugeNegative", -2147483647, 5, 0},
    {"NotANumber", QStringLiteral("many"), 5, 0},
    {"Zero", 0, 5, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, RecentColorsDamagedCount, ::testing::ValuesIn(kCountCases),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace RecentColorsTestFile
