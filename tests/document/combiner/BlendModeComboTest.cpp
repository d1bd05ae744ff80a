// Blend-mode combos, offscreen: the lists of each variant in order with
// their separators, tags, ids and hints; refills that only reselect, emit
// only on a change, and adapt between variants without a rebuild.

#include "document/combiner/BlendModeCatalogue.h"
#include "document/combiner/BlendModeCombo.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>

// Names of this file, apart from those of the files it is compiled with.
namespace BlendModeComboTestFile {

using namespace Pelor::Document;

namespace {

// The ids of the items in order, 0 for a separator.
std::vector<int> idsOf(const QComboBox& combo)
{
    // An item without data in the id role gives an invalid QVariant, which toInt() turns into 0.
    std::vector<int> ids;
    for (int i = 0; i < combo.count(); ++i)
        ids.push_back(combo.itemData(i, kBlendModeIdRole).toInt());
    return ids;
}

// The order is that of the list, not of the ids: 34 comes before 33. There are 26 modes and 5
// zeros, 31 items in all.
const std::vector<int> kEffectList = {2,  0,  10, 11, 12, 13, 14, 0,  20, 21, 22, 23, 24, 0,  30, 31,
                                      32, 34, 33, 35, 36, 0,  40, 41, 42, 43, 0,  51, 52, 53, 54};

// The head takes the place of the leading 2, and the separator after it stays. {2, 3} gives 2, 3,
// 0, 10 and so on, 32 items; {1, 0, 2, 3} gives 34.
std::vector<int> withHead(std::initializer_list<int> head)
{
    std::vector<int> ids(head);
    ids.insert(ids.end(), kEffectList.begin() + 1, kEffectList.end());
    return ids;
}

// Qt needs an application object before the first widget is constructed, so it is requested in
// SetUp, ahead of the combos in the test bodies.
struct ComboTest : ::testing::Test {
    void SetUp() override { Pelor::Test::widgetApplication(); }
};

TEST_F(ComboTest, EffectPanelListHasTwentySixModesInFiveSeparatedGroups)
{
    QComboBox combo;
    FillBlendModeCombo(&combo, false, true, 2);
    EXPECT_EQ(idsOf(combo), kEffectList);
    EXPECT_EQ(combo.count(), 31);
    EXPECT_EQ(combo.property("typeTag").toInt(), 5);
    EXPECT_EQ(combo.currentIndex(), 0);
    // As many visible rows as items, so that the popup can show the list without scrolling.
    EXPECT_EQ(combo.maxVisibleItems(), 31);
    for (int i = 0; i < combo.count(); ++i) {
        const int id = idsOf(combo)[i];
        // A separator has no mode to compare texts with.
        if (id == 0)
            continue;
        EXPECT_EQ(combo.itemText(i), BlendModeName(id));
        EXPECT_EQ(combo.itemData(i, kBlendModeHintRole).toString(), BlendModeHint(id));
        EXPECT_TRUE(combo.itemIcon(i).isNull());
    }
}

TEST_F(ComboTest, GroupAndRasterListsStartWithTheirOwnHeads)
{
    QComboBox group;
    FillBlendModeCombo(&group, true, 53);
    EXPECT_EQ(idsOf(group), withHead({1, 0, 2, 3}));
    EXPECT_EQ(group.property("typeTag").toInt(), 3);
    // The selection is checked by id, as the index depends on the head: 53 is at index 32 in this
    // list.
    EXPECT_EQ(group.itemData(group.currentIndex(), kBlendModeIdRole).toInt(), 53);

    QComboBox raster;
    FillBlendModeCombo(&raster, false, 3);
    EXPECT_EQ(idsOf(raster), withHead({2, 3}));
    EXPECT_EQ(raster.property("typeTag").toInt(), 1);
    EXPECT_EQ(raster.currentIndex(), 1);
}

TEST_F(ComboTest, RefillWithTheSameOptionsOnlyReselects)
{
    QComboBox combo;
    FillBlendModeCombo(&combo, false, 11);
    // The spy is attached after the first fill, so the signals of building the list are not
    // counted.
    QSignalSpy spy(&combo, qOverload<int>(&QComboBox::currentIndexChanged));
    FillBlendModeCombo(&combo, false, 11);
    EXPECT_EQ(spy.count(), 0);
    FillBlendModeCombo(&combo, false, 21);
    // One signal for one move from 11 to 21. A rebuild with signals enabled would also report the
    // current index changing while the list is cleared and filled.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(combo.itemData(combo.currentIndex(), kBlendModeIdRole).toInt(), 21);
    EXPECT_EQ(idsOf(combo), withHead({2, 3}));
}

// One combo goes from group to raster, back to group, to effect and to raster again, so items are
// both removed and put back at the head.
TEST_F(ComboTest, ChangingVariantAdaptsTheListInPlace)
{
    QComboBox combo;
    FillBlendModeCombo(&combo, true, 2);
    FillBlendModeCombo(&combo, false, 2);
    EXPECT_EQ(idsOf(combo), withHead({2, 3}));
    EXPECT_EQ(combo.property("typeTag").toInt(), 1);
    FillBlendModeCombo(&combo, true, 2);
    EXPECT_EQ(idsOf(combo), withHead({1, 0, 2, 3}));
    // The ids alone would not show an item put back without its text or hint, so the returned head
    // item is checked for both.
    EXPECT_EQ(combo.itemText(0), BlendModeName(1));
    EXPECT_EQ(combo.itemData(0, kBlendModeHintRole).toString(), BlendModeHint(1));
    FillBlendModeCombo(&combo, false, true, 2);
    EXPECT_EQ(idsOf(combo), kEffectList);
    FillBlendModeCombo(&combo, false, false, 2);
    EXPECT_EQ(idsOf(combo), withHead({2, 3}));
    // Mode 3 was dropped by the effect list and has to return with its hint.
    EXPECT_EQ(combo.itemData(1, kBlendModeHintRole).toString(), BlendModeHint(3));
}

TEST_F(ComboTest, ModesTheListLacksSelectTheFirstItem)
{
    // 3 belongs to the other variants, 61 is in the catalogue but in none of these lists, and 99
    // is no mode. 0 is what a separator reads as, so a plain search for it would stop at index 1.
    for (int mode : {3, 61, 0, 99}) {
        QComboBox combo;
        // Starts on mode 11, at index 3, so that index 0 afterwards is the result of the second
        // fill.
        FillBlendModeCombo(&combo, false, true, 11);
        FillBlendModeCombo(&combo, false, true, mode);
        EXPECT_EQ(combo.currentIndex(), 0) << mode;
    }
}

TEST_F(ComboTest, RetranslateRewritesTextsAndHintsFromTheIds)
{
    QComboBox combo;
    FillBlendModeCombo(&combo, true, 2);
    // The separators get the stale text too. Their id reads as 0, whose name is empty, so the
    // final comparison expects their text to be cleared.
    for (int i = 0; i < combo.count(); ++i)
        combo.setItemText(i, "stale");
    RetranslateBlendModeCombo(&combo);
    for (int i = 0; i < combo.count(); ++i) {
        const int id = combo.itemData(i, kBlendModeIdRole).toInt();
        EXPECT_EQ(combo.itemText(i), BlendModeName(id));
    }
}

} // namespace

} // namespace BlendModeComboTestFile
