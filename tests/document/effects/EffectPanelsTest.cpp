// The effect panels' shared controls, offscreen: the contour combo.

#include "document/effects/EffectContour.h"

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace EffectPanelsTestDetail {
namespace {

using namespace Pelor::Document;

TEST(EffectPanels, ContourComboListsCustomThenThePresets)
{
    Pelor::Test::widgetApplication();
    QComboBox combo;
    combo.addItem("stale");
    FillContourCombo(&combo);
    ASSERT_EQ(combo.count(), 14);
    EXPECT_EQ(combo.itemData(0).toInt(), -1);
    EXPECT_EQ(combo.itemText(0), "Custom");
    EXPECT_TRUE(combo.itemText(1).isEmpty()); // the separator
    for (int i = 0; i < kContourPresetCount; ++i) {
        EXPECT_EQ(combo.itemData(i + 2).toInt(), i);
        EXPECT_EQ(combo.itemText(i + 2), ContourPresetName(i));
    }
}

} // namespace
} // namespace EffectPanelsTestDetail
