// The font-family combo box: the families it lists, the popup width from the
// measured names and samples, and the process-wide cache measuring each
// family once per measuring font.

#include "gui/widgets/FontComboBox.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>

// Names of this file, apart from those of the files it is compiled with.
namespace FontComboBoxTestFile {

namespace {

using Pelor::GUI::FontComboBox;
using Pelor::GUI::fontSampleCache;

QStringList someFamilies()
{
    QStringList families = QFontDatabase().families();
    if (families.size() > 6)
        families = families.mid(0, 6);
    return families;
}

class FontComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override { Pelor::Test::widgetApplication(); }
};

TEST_F(FontComboBoxTest, EmptyComboBoxHasNoSampleColumn)
{
    FontComboBox box;
    EXPECT_EQ(box.popupWidth(), 0);
    box.sizeHint();
    EXPECT_EQ(box.widestSample(), -1);
    EXPECT_EQ(box.popupWidth(), 19);
}

TEST_F(FontComboBoxTest, PopupWidthIsTheWidestNameAndSample)
{
    const QStringList families = someFamilies();
    if (families.isEmpty())
        GTEST_SKIP() << "no fonts installed";
    FontComboBox box;
    QFont font = box.font();
    font.setPointSize(11);
    box.setFont(font);
    box.addItems(families);
    ASSERT_EQ(box.count(), families.size());
    box.sizeHint();

    // The reference: names in the combo box's font, "Sample" in each family
    // at one and a half times its point size.
    const QFontMetricsF names(font);
    QFont sampleFont = font;
    sampleFont.setPointSize(QFontInfo(font).pointSize() * 3 / 2);
    int widestName = 0, widestSample = 0;
    for (const QString& family : families) {
        widestName = std::max(widestName, int(names.horizontalAdvance(family)));
        QFont f = sampleFont;
        f.setFamily(family);
        widestSample = std::max(widestSample, int(QFontMetricsF(f).horizontalAdvance(QStringLiteral("Sample"))));
    }
    EXPECT_EQ(box.widestSample(), widestSample);
    EXPECT_EQ(box.popupWidth(), widestName + 20 + widestSample);
    for (int i = 0; i < box.count(); ++i) {
        EXPECT_TRUE(box.itemData(i, Qt::SizeHintRole).isValid()) << i;
        EXPECT_TRUE(box.itemData(i, Qt::UserRole + 1).isValid()) << i;
    }
}

TEST_F(FontComboBoxTest, CacheMeasuresEachFamilyOncePerFont)
{
    const QStringList families = someFamilies();
    if (families.isEmpty())
        GTEST_SKIP() << "no fonts installed";
    QFont font = QApplication::font();
    font.setPointSize(13);
    FontComboBox first;
    first.setFont(font);
    first.addItems(families);
    first.sizeHint();
    const int afterFirst = fontSampleCache().measureCount();

    // Same font: the cached sizes serve the second box.
    FontComboBox second;
    second.setFont(font);
    second.addItems(families);
    second.sizeHint();
    EXPECT_EQ(fontSampleCache().measureCount(), afterFirst);
    EXPECT_EQ(second.popupWidth(), first.popupWidth());
    // Asking again measures nothing either.
    second.sizeHint();
    EXPECT_EQ(fontSampleCache().measureCount(), afterFirst);

    // Another font: the cache forgets and measures each family once more.
    QFont other = font;
    other.setPointSize(17);
    FontComboBox third;
    third.setFont(other);
    third.addItems(families);
    third.sizeHint();
    EXPECT_EQ(fontSampleCache().measureCount(), afterFirst + QSet<QString>(families.begin(), families.end()).size());
}

TEST_F(FontComboBoxTest, StoredSizeHintIsNotMeasuredAgain)
{
    FontComboBox box;
    box.addItem(QStringList(someFamilies()).value(0, QStringLiteral("Sans")));
    box.setItemData(0, QSize(123, 45), Qt::SizeHintRole);
    const int before = fontSampleCache().measureCount();
    QStyleOptionViewItem option;
    EXPECT_EQ(box.itemDelegate()->sizeHint(option, box.model()->index(0, 0)), QSize(123, 45));
    EXPECT_EQ(fontSampleCache().measureCount(), before);
}

TEST_F(FontComboBoxTest, KindShowsAnIconBeforeTheName)
{
    FontComboBox box;
    box.resize(300, 30);
    box.addItem(QStringLiteral("NoSuchFamily"));
    box.setItemData(0, 2, Qt::UserRole);
    box.sizeHint();
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 24);
    option.font = box.font();
    option.palette = box.palette();
    QImage plain(300, 24, QImage::Format_ARGB32), withIcon(300, 24, QImage::Format_ARGB32);
    for (auto [image, kind] : {std::pair<QImage*, int>{&plain, 0}, {&withIcon, 2}}) {
        box.setItemData(0, kind, Qt::UserRole);
        image->fill(Qt::white);
        QPainter painter(image);
        box.itemDelegate()->paint(&painter, option, box.model()->index(0, 0));
    }
    // The icon's 16 columns differ; the name moved right with it.
    EXPECT_NE(plain.copy(0, 0, 16, 24), withIcon.copy(0, 0, 16, 24));
}

TEST_F(FontComboBoxTest, PopupSignals)
{
    FontComboBox box;
    box.addItem(QStringLiteral("A"));
    box.show();
    QSignalSpy shown(&box, &FontComboBox::ShowPopup);
    QSignalSpy hidden(&box, &FontComboBox::HidePopup);
    box.showPopup();
    box.hidePopup();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(hidden.count(), 1);
}

} // namespace

} // namespace FontComboBoxTestFile
