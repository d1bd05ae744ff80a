// The colour dialog: its modes against Little CMS, the web field, the custom
// cells, the settings group "ColorDialog" and the answer it gives.

#include "gui/widgets/ColorButton.h"
#include "gui/widgets/ColorDialog.h"
#include "gui/widgets/SliderAndSpinBox.h"
#include "gui/widgets/WidgetSettings.h"

#include "app/Settings.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/common/BoxAnswers.h"
#include "tests/common/TestApplication.h"
#include "tests/gui/widgets/LcmsReference.h"

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace ColorDialogTestFile {

namespace {

using Pelor::DataStorage::ColorExchange;
using Pelor::GUI::ColorDialog;

// Goes through QColor, whose alpha defaults to 255, so the test colours are opaque.
ColorExchange rgb(int r, int g, int b)
{
    return ColorExchange::fromQColor(QColor(r, g, b));
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty settings store.
// The widgets only get a pointer to it, which is taken back in TearDown(), before the store is
// destroyed; dialogs local to a test body are gone by then.
class ColorDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        Pelor::GUI::setWidgetSettingsStore(&store);
    }
    void TearDown() override { Pelor::GUI::setWidgetSettingsStore(nullptr); }
    // Collects the fields the current mode uses, in order. isHidden() is asked and not
    // isVisible(), because most tests never show the dialog and every child of an unshown window
    // counts as not visible.
    static std::vector<int> values(const ColorDialog& d)
    {
        std::vector<int> out;
        for (int i = 0; i < 4; ++i)
            if (!d.field(i)->isHidden())
                out.push_back(d.field(i)->value());
        return out;
    }
    Pelor::SettingsMap store;
};

const int kSamples[][3] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {128, 64, 200}, {12, 200, 130}, {90, 90, 90}};

TEST_F(ColorDialogTest, StartsInRgbAndTruncatesOnSwitchingButRoundsOnRefresh)
{
    ColorDialog d;
    EXPECT_EQ(d.mode(), ColorDialog::ModeRGB);
    ColorExchange c = rgb(0, 0, 0);
    // 0.999 * 255 is 254.7, a value on which rounding and truncating differ: setting the colour
    // shows 255, while going to Lab and back cuts the fraction off and shows 254.
    c.values[0] = 0.999f;
    d.setCurrentColor(c);
    EXPECT_EQ(d.field(0)->value(), 255);
    d.setColorModeLAB(true);
    d.setColorModeRGB(true);
    EXPECT_EQ(d.field(0)->value(), 254);
    d.setColorModeCMYK(false); // false does nothing
    EXPECT_EQ(d.mode(), ColorDialog::ModeRGB);
}

TEST_F(ColorDialogTest, LabModeMatchesLittleCms)
{
    LcmsReference ref;
    ASSERT_NE(ref.toLab, nullptr);
    ColorDialog d;
    d.setColorModeLAB(true);
    for (const auto& s : kSamples) {
        d.setCurrentColor(rgb(s[0], s[1], s[2]));
        const double in[3] = {s[0] / 255.0, s[1] / 255.0, s[2] / 255.0};
        cmsCIELab lab;
        cmsDoTransform(ref.toLab, in, &lab, 1);
        // L is simply rounded, but a and b pass through a 0 to 255 scale before they are shifted
        // back by 128, so the reference rounds at the same place. For a = 0 the scaled value is
        // 127.502, which rounds to 128 and gives 0 again.
        const int expected[3] = {int(std::lround(lab.L)), int(std::lround((lab.a + 128) / 255.99609375 * 255)) - 128,
                                 int(std::lround((lab.b + 128) / 255.99609375 * 255)) - 128};
        const std::vector<int> shown = values(d);
        // The loop below reads three entries, so a wrong number of visible fields has to end the
        // test here.
        ASSERT_EQ(shown.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::abs(shown[size_t(i)] - expected[i]), 1) << s[0] << "," << s[1] << "," << s[2] << " " << i;
    }
    // Editing rebuilds a Lab value from the fields.
    d.field(1)->setValue(-128);
    // The slot is called by hand to rebuild the colour from the fields. The working colour stores
    // a on a scale starting at 0, so the lowest field value, -128, must come out as 0.0.
    d.onColorValueChanged();
    EXPECT_EQ(d.workingColor().colorSpace, DS::ColorSpace_LAB);
    EXPECT_FLOAT_EQ(d.workingColor().values[1], 0.0f);
}

TEST_F(ColorDialogTest, CmykModePrintsTheColourLittleCmsPrints)
{
    LcmsReference ref;
    if (!ref.toCmyk)
        GTEST_SKIP() << "no CMYK profile";
    // Quite different ink mixtures can print the same colour, so ink percentages are not compared
    // directly. This transform turns both mixtures into Lab, where the distance between the
    // printed colours can be measured.
    cmsHTRANSFORM inkToLab =
        cmsCreateTransform(ref.cmyk, TYPE_CMYK_DBL, ref.lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(inkToLab, nullptr);
    for (const auto& s : kSamples) {
        // A new dialog for each sample starts in RGB, so every round makes a real switch to CMYK.
        ColorDialog d;
        d.setCurrentColor(rgb(s[0], s[1], s[2]));
        d.setColorModeCMYK(true);
        const std::vector<int> shown = values(d);
        ASSERT_EQ(shown.size(), 4u);
        const double in[3] = {s[0] / 255.0, s[1] / 255.0, s[2] / 255.0};
        double theirs[4];
        cmsDoTransform(ref.toCmyk, in, theirs, 1);
        // The dialog truncates: compare against the inks within one percent below.
        const double ours[4] = {shown[0] + 0.5, shown[1] + 0.5, shown[2] + 0.5, shown[3] + 0.5};
        // Adding a half puts each ink in the middle of the interval its truncated number stands
        // for: 37 shown means 37 up to 38, taken as 37.5.
        cmsCIELab a, b;
        cmsDoTransform(inkToLab, ours, &a, 1);
        cmsDoTransform(inkToLab, theirs, &b, 1);
        EXPECT_LE(cmsDeltaE(&a, &b), 3.5) << s[0] << "," << s[1] << "," << s[2];
    }
    cmsDeleteTransform(inkToLab);
}

TEST_F(ColorDialogTest, HslOfAGreyShowsHueZero)
{
    ColorDialog d;
    d.setCurrentColor(rgb(90, 90, 90));
    d.setColorModeHSL(true);
    // A grey has no hue of its own and must show 0, not an undefined or negative number. The
    // lightness is truncated: 90 * 100 / 255 is 35.
    EXPECT_EQ(values(d), (std::vector<int>{0, 0, 90 * 100 / 255}));
    d.setColorModeGRAY(true);
    EXPECT_EQ(values(d).size(), 1u);
}

TEST_F(ColorDialogTest, WebFieldShowsAndParsesHex)
{
    ColorDialog d;
    d.setCurrentColor(rgb(0x12, 0xab, 0x0f));
    // Each channel takes two upper-case digits, so 0x0f keeps its leading zero.
    EXPECT_EQ(d.webField()->text(), QStringLiteral("12AB0F"));
    // Short input is read as one hexadecimal number, so "ff" is 0x0000ff, which is blue. It is not
    // repeated or filled up on the right.
    d.onTextChanged(QStringLiteral("ff"));
    EXPECT_TRUE(d.workingColor().isEqual(rgb(0, 0, 255), false));
    EXPECT_EQ(values(d), (std::vector<int>{0, 0, 255}));
    // Text that is no number must leave the working colour, and the swatch that shows it, as they
    // were.
    d.onTextChanged(QStringLiteral("zz"));
    EXPECT_TRUE(d.workingColor().isEqual(rgb(0, 0, 255), false));
    EXPECT_TRUE(d.currentSwatch()->color.isEqual(rgb(0, 0, 255), false));
}

TEST_F(ColorDialogTest, AddToCustomColorsFillsTheClickedCellThenWraps)
{
    ColorDialog d;
    d.show();
    ASSERT_EQ(d.customCells().size(), 16u);
    d.setCurrentColor(rgb(1, 2, 3));
    // Clicking a cell makes it the next one to be filled. The colour to add is set after this
    // click, so nothing the click does to the current colour can reach the cells.
    QTest::mouseClick(d.customCells()[14], Qt::LeftButton);
    EXPECT_EQ(d.nextCustomCell(), 14);
    d.setCurrentColor(rgb(4, 5, 6));
    // Three additions starting at cell 14 fill 14, 15 and, past the last of the 16 cells, 0. The
    // next one to fill is then 1.
    QTest::mouseClick(d.addToCustomButton(), Qt::LeftButton);
    QTest::mouseClick(d.addToCustomButton(), Qt::LeftButton);
    QTest::mouseClick(d.addToCustomButton(), Qt::LeftButton);
    EXPECT_TRUE(d.customCells()[14]->color.isEqual(rgb(4, 5, 6), false));
    EXPECT_TRUE(d.customCells()[15]->color.isEqual(rgb(4, 5, 6), false));
    EXPECT_TRUE(d.customCells()[0]->color.isEqual(rgb(4, 5, 6), false));
    EXPECT_EQ(d.nextCustomCell(), 1);
}

TEST_F(ColorDialogTest, SettingsRoundTripAndDamagedValues)
{
    // Neither text that is no number nor a negative number is a usable colour, and both swatches
    // must fall back to white. The custom entry has alpha 0 and is expected to be read as opaque,
    // then written back with alpha ff.
    store.setValue(QStringLiteral("ColorDialog/LastColor"), QStringLiteral("not a colour"));
    store.setValue(QStringLiteral("ColorDialog/PrelastColor"), -7);
    store.setValue(QStringLiteral("ColorDialog/CustomColors/3"), 0x00336699u);
    {
        // The inner scope destroys the dialog before the store is read, so everything it writes up
        // to its end is there to be checked.
        ColorDialog d;
        EXPECT_TRUE(d.previousSwatch()->color.isEqual(rgb(255, 255, 255), false));
        EXPECT_TRUE(d.beforePreviousSwatch()->color.isEqual(rgb(255, 255, 255), false));
        EXPECT_TRUE(d.customCells()[3]->color.isEqual(rgb(0x33, 0x66, 0x99), false)); // read opaque
        EXPECT_TRUE(d.customCells()[4]->color.isEqual(rgb(255, 255, 255), false));
        d.setCurrentColor(rgb(10, 20, 30));
        QSignalSpy spy(&d, &ColorDialog::colorSelected);
        d.accept();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_TRUE(spy.at(0).at(0).value<ColorExchange>().isEqual(rgb(10, 20, 30), false));
    }
    // Colours are stored as one number with alpha on top: 10, 20, 30 are 0a, 14, 1e. Accepting
    // also moves the former last colour, here the white fallback, into the entry before it.
    EXPECT_EQ(store.value(QStringLiteral("ColorDialog/LastColor")).toUInt(), 0xff0a141eu);
    EXPECT_EQ(store.value(QStringLiteral("ColorDialog/PrelastColor")).toUInt(), 0xffffffffu);
    EXPECT_EQ(store.value(QStringLiteral("ColorDialog/CustomColors/3")).toUInt(), 0xff336699u);
    {
        ColorDialog d;
        EXPECT_TRUE(d.previousSwatch()->color.isEqual(rgb(10, 20, 30), false));
        d.setCurrentColor(rgb(99, 99, 99));
        // In a new dialog the next cell is 0, so the grey 99, which is hex 63, is expected there
        // even though the dialog is then cancelled.
        d.on_btAddToCustomColors_clicked(false);
        d.reject();
        // Transparent is the answer that stands for no choice, so callers can tell a cancelled
        // dialog from a chosen colour.
        EXPECT_TRUE(d.resultColor().isEqual(ColorExchange::fromQColor(Qt::transparent), false));
    }
    // Cancelled: the swatches keep their values, the custom colours are saved.
    EXPECT_EQ(store.value(QStringLiteral("ColorDialog/LastColor")).toUInt(), 0xff0a141eu);
    EXPECT_EQ(store.value(QStringLiteral("ColorDialog/CustomColors/0")).toUInt(), 0xff636363u);
}

// The colour dialog run as a box, another colour set in it: OK (and Return,
// whose default button it is) gives the colour and keeps it as the last
// one; Cancel, Escape and the close button give none and keep the last
// colour as it was.
TEST_F(ColorDialogTest, EveryAnswerOfTheBoxGivesTheColourOnOKAlone)
{
    using Pelor::Test::Answer;
    for (Answer answer : Pelor::Test::kEveryQuestionAnswer) {
        SCOPED_TRACE(Pelor::Test::answerName(answer));
        // Set again in each round, as an accepted round leaves its own colour here and the next
        // cancelled one would then be compared with the wrong value.
        store.setValue(QStringLiteral("ColorDialog/LastColor"), 0xff0a141eu);
        // Answer::Yes stands for the OK button in this dialog.
        const bool chosen = answer == Answer::Yes || answer == Answer::Return;
        {
            ColorDialog d;
            d.setCurrentColor(rgb(40, 50, 60));
            QSignalSpy spy(&d, &ColorDialog::colorSelected);
            std::vector<std::string> said;
            // -1 is neither Accepted nor Rejected, so a result that was never set cannot pass for
            // an answer.
            int result = -1;
            {
                // exec() blocks in its own event loop, so the answer has to be arranged
                // beforehand, and the returned object must live until exec() is back.
                const auto answering = Pelor::Test::answerBoxes({Pelor::Test::answerWith(answer)}, &said);
                result = d.exec();
            }
            // One entry is expected for the one box that came up; a further box, or none at all,
            // ends the test here.
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(result, chosen ? int(QDialog::Accepted) : int(QDialog::Rejected));
            ASSERT_EQ(spy.count(), chosen ? 1 : 0);
            if (chosen) {
                EXPECT_TRUE(spy.at(0).at(0).value<ColorExchange>().isEqual(rgb(40, 50, 60), false));
            }
        }
        // Kept as the dialog goes.
        EXPECT_EQ(store.value(QStringLiteral("ColorDialog/LastColor")).toUInt(), chosen ? 0xff28323cu : 0xff0a141eu);
    }
}

// The plain platform colour dialog of the colour buttons (the classic
// design's), another colour set in it: OK and Return give the colour;
// Cancel, Escape and the close button give none.
TEST_F(ColorDialogTest, EveryAnswerOfThePlatformDialogGivesTheColourOnOKAlone)
{
    using Pelor::Test::Answer;
    for (Answer answer : Pelor::Test::kEveryQuestionAnswer) {
        SCOPED_TRACE(Pelor::Test::answerName(answer));
        const bool chosen = answer == Answer::Yes || answer == Answer::Return;
        Pelor::GUI::DefaultColorDialog d(QColor(1, 2, 3), nullptr, QStringLiteral("Colour"));
        // A native dialog is drawn by the platform and offers no Qt buttons to press, so the Qt
        // one is forced.
        d.setOption(QColorDialog::DontUseNativeDialog);
        // The signal is named by its full signature because QColorDialog has a colorSelected of
        // its own that carries a QColor. The type must be spelled with its namespaces for the text
        // to match.
        QSignalSpy spy(&d, SIGNAL(colorSelected(Pelor::DataStorage::ColorExchange)));
        // The colour is set while the box is already running and before the answer is given, since
        // the answer closes it. The cast holds because the only box opened here is the
        // QColorDialog above.
        const Pelor::Test::BoxAction another = [answer](QWidget& box) {
            static_cast<QColorDialog&>(box).setCurrentColor(QColor(40, 50, 60));
            Pelor::Test::answerWith(answer)(box);
        };
        std::vector<std::string> said;
        int result = -1;
        {
            const auto answering = Pelor::Test::answerBoxes({another}, &said);
            result = d.exec();
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(result, chosen ? int(QDialog::Accepted) : int(QDialog::Rejected));
        ASSERT_EQ(spy.count(), chosen ? 1 : 0);
        if (chosen) {
            EXPECT_TRUE(spy.at(0).at(0).value<ColorExchange>().isEqual(rgb(40, 50, 60), false));
        }
    }
}

TEST_F(ColorDialogTest, EyedropperButtonOffRestoresTheCursorWithoutPicking)
{
    ColorDialog d;
    d.show();
    d.setCurrentColor(rgb(7, 8, 9));
    QTest::mouseClick(d.eyedropperButton(), Qt::LeftButton);
    EXPECT_TRUE(d.isEyedropperActive());
    // The override cursor belongs to the whole application; one left behind would also change the
    // cursor in later tests.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    // click() toggles the button without sending any mouse event, so there is no press that could
    // be taken as picking a colour from the screen.
    d.eyedropperButton()->click();
    EXPECT_FALSE(d.isEyedropperActive());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(d.workingColor().isEqual(rgb(7, 8, 9), false));
}

TEST_F(ColorDialogTest, InstallReplacesBothHooks)
{
    // The hooks are global, so the values found here are put back at the end and later tests see
    // the ones they had.
    const auto widgetHook = Pelor::GUI::ColorWidget::colorDialogHook;
    const auto buttonHook = Pelor::GUI::colorButtonDialogHook;
    Pelor::GUI::installColorDialog();
    EXPECT_EQ(Pelor::GUI::ColorWidget::colorDialogHook, &Pelor::GUI::showColorDialog);
    EXPECT_EQ(Pelor::GUI::colorButtonDialogHook, &Pelor::GUI::showColorDialog);
    Pelor::GUI::ColorWidget::colorDialogHook = widgetHook;
    Pelor::GUI::colorButtonDialogHook = buttonHook;
}

TEST_F(ColorDialogTest, HueFieldAndValueStripMapPositions)
{
    Pelor::GUI::ColorPicker picker;
    picker.setFrameStyle(int(QFrame::Panel) | int(QFrame::Sunken));
    picker.setFixedSize(222, 222);
    const QRect r = picker.contentsRect();
    QSignalSpy spy(&picker, &Pelor::GUI::ColorPicker::newCol);
    // An offset of 55 across and 100 down from the corner inside the frame. If the frame is one
    // pixel wide, the inner size is 220, so the hue is 55 * 360 / 219 = 90 and the saturation 255
    // - 116 = 139.
    const QPoint at(r.left() + 55, r.top() + 100);
    QTest::mousePress(&picker, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 55 * 360 / (r.width() - 1));
    EXPECT_EQ(spy.at(0).at(1).toInt(), 255 - 100 * 255 / (r.height() - 1));
    // Right of and above the field. The hue stops at 359, because 360 would be the same red as 0,
    // and the saturation stops at its top value.
    QTest::mousePress(&picker, Qt::LeftButton, Qt::NoModifier, QPoint(r.right() + 5, r.top() - 5));
    EXPECT_EQ(spy.last().at(0).toInt(), 359); // clamped
    EXPECT_EQ(spy.last().at(1).toInt(), 255);

    Pelor::GUI::ColorLuminancePicker strip;
    strip.setFixedSize(20, 228);
    QSignalSpy hsv(&strip, &Pelor::GUI::ColorLuminancePicker::newHsv);
    strip.setColor(10, 20, 30); // no signal
    EXPECT_EQ(hsv.count(), 0);
    // The strip begins 4 pixels down, and 110 pixels further the value is 255 - 110 * 255 / 219 =
    // 127. A second press at the same height changes nothing and must stay silent, while one below
    // the strip is clamped to 0.
    QTest::mousePress(&strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 4 + 110));
    ASSERT_EQ(hsv.count(), 1);
    EXPECT_EQ(hsv.at(0).at(2).toInt(), 255 - 110 * 255 / (228 - 9));
    QTest::mousePress(&strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 4 + 110)); // unchanged
    EXPECT_EQ(hsv.count(), 1);
    QTest::mousePress(&strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 400));
    EXPECT_EQ(hsv.last().at(2).toInt(), 0);
    // grab() paints the widget into a pixmap without showing it, so the paint code of both pickers
    // runs as well.
    EXPECT_FALSE(strip.grab().isNull());
    EXPECT_FALSE(picker.grab().isNull());
}

TEST_F(ColorDialogTest, ValueStripAndPreviousSwatchSetTheColour)
{
    ColorDialog d;
    d.show();
    // Hue 0 at full saturation and value is pure red, and one call has to bring the working
    // colour, the fields and the web text into step.
    d.setNewHsv(0, 255, 255);
    EXPECT_TRUE(d.workingColor().isEqual(rgb(255, 0, 0), false));
    EXPECT_EQ(values(d), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(d.webField()->text(), QStringLiteral("FF0000"));
    // The colour is put into the swatch directly, so that the double click has something to bring
    // back that differs from the current red.
    d.previousSwatch()->color = rgb(3, 4, 5);
    QTest::mouseDClick(d.previousSwatch(), Qt::LeftButton);
    EXPECT_TRUE(d.workingColor().isEqual(rgb(3, 4, 5), false));
    EXPECT_TRUE(d.currentSwatch()->color.isEqual(rgb(3, 4, 5), false));
}

TEST_F(ColorDialogTest, PureHueRamps)
{
    EXPECT_EQ(ColorDialog::pureHue(0), QColor(255, 0, 0));
    // Each ramp spans 60 degrees and truncates: halfway, 255 * 30 / 60 = 127.5 becomes 127. The
    // cases cover rising green at 30, falling red at 90, falling green at 210 and falling blue at
    // 330.
    EXPECT_EQ(ColorDialog::pureHue(30), QColor(255, 127, 0));
    EXPECT_EQ(ColorDialog::pureHue(90), QColor(127, 255, 0));
    EXPECT_EQ(ColorDialog::pureHue(210), QColor(0, 127, 255));
    EXPECT_EQ(ColorDialog::pureHue(330), QColor(255, 0, 127));
    // Angles past a full turn wrap, so 390 gives the same colour as 30.
    EXPECT_EQ(ColorDialog::pureHue(390), QColor(255, 127, 0));
}

} // namespace

} // namespace ColorDialogTestFile
