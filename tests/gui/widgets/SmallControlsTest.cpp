// The tab-like push button, the bare-icon tool-button style and the combo box
// that reports its popup closing.

#include "gui/widgets/PelorComboBox.h"
#include "gui/widgets/PelorStyledPushBTab.h"
#include "gui/widgets/PelorToolButtonStyle.h"

#include <QApplication>
#include <QButtonGroup>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionToolButton>
#include <QWidget>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace SmallControlsTestFile {

namespace {

// Qt requires a QApplication before a widget or pixmap is made, so a test calls this first and can
// ignore the result.
QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

// Records the custom control element it is asked to draw.
class RecordingStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style and passes on to it whatever the override
    // below doesn't catch.
    RecordingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // The custom element isn't one of QStyle's own enumerators, hence the comparison as plain
        // numbers.
        if (unsigned(element) == Pelor::Style::CE_PelorStyledTabButton) {
            const auto* o = qstyleoption_cast<const Pelor::Style::StyleOptionStyledTabButton*>(option);
            // Counted before the cast result is checked, so an option of the wrong type leaves
            // drawn ahead of recordsRead.
            ++drawn;
            if (!o)
                return;
            ++recordsRead;
            checked = o->checked;
            enabled = o->enabled;
            text = o->caption;
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // These are mutable because drawControl is const and still has to record.
    mutable int drawn = 0;
    mutable int recordsRead = 0;
    mutable bool checked = false;
    mutable bool enabled = false;
    mutable QString text;
};

QIcon redIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

} // namespace

TEST(PelorStyledPushBTab, NeverTakesFocusAndChecksExclusively)
{
    app();
    QWidget parent;
    auto* before = new PelorStyledPushBTab(&parent);
    auto* after = new PelorStyledPushBTab(&parent);
    EXPECT_EQ(before->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(before->height(), 20);
    EXPECT_TRUE(before->isFlat());
    before->setChecked(true);
    // No button group is set up here, so checking the second button must uncheck the first without
    // one.
    after->setChecked(true);
    EXPECT_FALSE(before->isChecked());
    EXPECT_TRUE(after->isChecked());
}

TEST(PelorStyledPushBTab, PaintsThroughTheStyleWithItsState)
{
    app();
    auto* style = new RecordingStyle; // the application owns it
    QApplication::setStyle(style);
    PelorStyledPushBTab button;
    button.setText(QStringLiteral("After"));
    button.setChecked(true);
    // False is also the recorder's initial value for enabled. The check below proves something
    // only together with the counts, which show that a record was read.
    button.setEnabled(false);
    button.resize(80, 20);
    QImage image(80, 20, QImage::Format_ARGB32);
    // Rendering runs the paint code before it returns, with no need to show the button or run an
    // event loop.
    button.render(&image);
    EXPECT_GE(style->drawn, 1);
    EXPECT_EQ(style->recordsRead, style->drawn) << "the button fills the style's own record";
    EXPECT_TRUE(style->checked);
    EXPECT_FALSE(style->enabled);
    EXPECT_EQ(style->text, QStringLiteral("After"));
    // Replacing the application style deletes the recorder, so its fields must be read before this
    // line. Later tests get Fusion back.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

TEST(PelorToolButtonStyle, DrawsTheIconCentredWithoutPanel)
{
    app();
    PelorToolButtonStyle style;
    for (const bool enabled : {true, false}) {
        QStyleOptionToolButton option;
        // A 16 pixel icon centred in 40 starts at (40 - 16) / 2 = 12 and covers 12 to 27. Image
        // pixel 20 is therefore icon pixel 8, and pixel 11 is the last empty one on the left.
        option.rect = QRect(0, 0, 40, 40);
        option.icon = redIcon();
        option.iconSize = QSize(16, 16);
        option.subControls = QStyle::SC_ToolButton;
        option.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is read.
            QPainter painter(&image);
            style.drawComplexControl(QStyle::CC_ToolButton, &option, &painter);
        }
        // The disabled look is generated from the icon, so the expected colour is taken from the
        // same icon and mode instead of being a constant.
        const QImage expected = option.icon.pixmap(QSize(16, 16), enabled ? QIcon::Normal : QIcon::Disabled)
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.pixel(20, 20), expected.pixel(8, 8)) << enabled;
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "no panel or frame";
        EXPECT_EQ(qAlpha(image.pixel(38, 38)), 0) << "no panel or frame";
        EXPECT_EQ(qAlpha(image.pixel(11, 20)), 0) << "icon is centred";
        EXPECT_NE(qAlpha(image.pixel(12, 20)), 0) << "icon is centred";
    }
}

TEST(PelorComboBox, ReportsEveryPopupCloseAndKeepsTheEntryWhenMadeEditable)
{
    app();
    PelorComboBox combo;
    combo.addItems({QStringLiteral("Poster"), QStringLiteral("Illustration"), QStringLiteral("Bright Lines")});
    // Index 1 is neither the first entry nor "none", so a reset to 0 or -1 while switching
    // editability would show.
    combo.setCurrentIndex(1);
    QSignalSpy spy(&combo, &PelorComboBox::popupHided);
    combo.showPopup();
    combo.hidePopup();
    EXPECT_EQ(spy.count(), 1);

    combo.setEditable(true);
    ASSERT_TRUE(combo.lineEdit());
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Illustration"));
    combo.setEditable(false);
    EXPECT_FALSE(combo.isEditable());
    EXPECT_EQ(combo.currentIndex(), 1);
}

} // namespace SmallControlsTestFile
