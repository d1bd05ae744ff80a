// The decoration panels offscreen: a record shown reads back as itself where
// the widgets can hold it and clamped where they cannot; preset values read
// by a panel are the records the post-processing preset reader makes of them
// (written apart from the widgets); showing a record emits nothing and each
// user edit is reported once.

#include "app/PresetValues.h"
#include "filter/postart/PostArtOptions.h"
#include "filter/postart/panels/PelorImage.h"
#include "filter/postart/panels/PelorLight.h"
#include "filter/postart/panels/PostAdjustUI.h"
#include "filter/postart/panels/PostFrameUI.h"
#include "filter/frames/FrameOptions.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "filter/postart/panels/PostSignUI.h"
#include "filter/postart/panels/PostSurfUI.h"
#include "filter/postart/panels/PelorZipItem.h"
#include "fileformat/zip/ZipModelTree.h"
#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "filter/window/PostArtPage.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/FontComboBox.h"
#include "gui/widgets/PelorShiftParam.h"
#include "gui/widgets/PopupSlider.h"
#include "gui/widgets/PowerParam.h"
#include "gui/widgets/PelorParam.h"
#include "tests/common/TestApplication.h"
#include "tests/filter/styles/PanelTestSupport.h"
#include "document/combiner/BlendModeCombo.h"

#include <boost/property_tree/ptree.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QListView>
#include <QRadioButton>
#include <QSettings>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QSignalSpy>

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace DecorationPanelsTestFile {

using namespace Pelor::Test;

namespace {

// ---------------------------------------------------------------------------
// Adjust panel

struct AdjustCase {
    // The description is also the test's name once the generator lambda at the table has rewritten
    // it, so two rows must still differ after punctuation and spaces become underscores.
    const char* what;
    int method, blend;          // shown
    // These differ from the shown pair only where a control limits the value: 150 comes back as
    // 100 and -5 as 0. A method the list lacks is expected back unchanged.
    int wantMethod, wantBlend; // read back
};

class AdjustPanelRecords : public ::testing::TestWithParam<AdjustCase> {};

TEST_P(AdjustPanelRecords, ShowsAndReadsBack)
{
    // Qt aborts when a QWidget is constructed without a QApplication, so this call comes before
    // the panel here and before the widgets of the tests below.
    widgetApplication();
    const AdjustCase& c = GetParam();
    PostAdjustUI panel;
    // The spy is attached before the record is shown. Attached after setOptions it would miss
    // exactly the emission the test rules out.
    QSignalSpy spy(&panel, &PostAdjustUI::valueChanged);
    PostAdjustOptions shown;
    shown.method = c.method;
    shown.blend = c.blend;
    panel.setOptions(shown);
    EXPECT_EQ(spy.count(), 0);
    PostAdjustOptions back;
    panel.getOptions(back);
    EXPECT_EQ(back.method, c.wantMethod);
    EXPECT_EQ(back.blend, c.wantBlend);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdjustPanelRecords,
    ::testing::Values(AdjustCase{"normal", 2, 0, 2, 0}, AdjustCase{"multiply", 11, 40, 11, 40},
                      AdjustCase{"luminosity at full", 54, 100, 54, 100},
                      AdjustCase{"strength above the slider", 31, 150, 31, 100},
                      AdjustCase{"strength below the slider", 31, -5, 31, 0},
                      // Dissolve and Pass Through are not offered: no item is
                      // current, and the record keeps the method it was shown.
                      AdjustCase{"dissolve", 3, 20, 3, 20}, AdjustCase{"pass through", 1, 20, 1, 20}),
    [](const auto& info) {
        // A googletest parameter name may hold ASCII letters, digits and underscores only.
        // "strength above the slider" becomes strength_above_the_slider. The cast to unsigned char
        // is needed because isalnum is undefined for negative char values.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(AdjustPanel, OffersTheCombinerModesButPassThroughAndDissolve)
{
    widgetApplication();
    PostAdjustUI panel;
    QComboBox* list = panel.form().adjMethod;
    // Rows are recognised by the blend mode role. A row without that data, such as a separator, is
    // passed over, so the comparison covers modes only.
    QList<int> ids;
    for (int i = 0; i < list->count(); ++i)
        if (list->itemData(i, Pelor::Document::kBlendModeIdRole).isValid())
            ids << list->itemData(i, Pelor::Document::kBlendModeIdRole).toInt();
    // The comparison is of sequences, so the order of the rows counts as well as their presence:
    // 34 stands before 33 on purpose of the expected list. Ids 1 and 3 are the two left out.
    const QList<int> want = {2,  10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 30, 31, 32,
                             34, 33, 35, 36, 40, 41, 42, 43, 51, 52, 53, 54};
    EXPECT_EQ(ids, want);
    // The panel has been shown no record yet, so this reads the state its construction leaves:
    // method 2 at strength 0, the same pair an empty preset gives.
    PostAdjustOptions fresh;
    panel.getOptions(fresh);
    EXPECT_EQ(fresh.method, 2);
    EXPECT_EQ(fresh.blend, 0);
}

TEST(AdjustPanel, PresetsRoundTripThroughThePostProcessingReader)
{
    widgetApplication();
    PostAdjustUI panel;
    // An unknown method takes the strength down with it: 99 and 0 are stored with strength 30 and
    // read as method 2 with strength 0. A known method keeps its strength, limited to 100, so 31
    // with 150 gives 31 with 100.
    const struct {
        int method, blend, wantMethod, wantBlend;
    } cases[] = {{11, 50, 11, 50}, {54, 100, 54, 100}, {31, 150, 31, 100}, {99, 30, 2, 0}, {0, 30, 2, 0}};
    for (const auto& c : cases) {
        PresetValues in;
        setPresetInt(in, codeOf("aJMe"), c.method);
        setPresetInt(in, codeOf("aJOp"), c.blend);
        PostAdjustOptions read;
        PostAdjustUI::readPreset(in, read);
        // The same preset goes through the post-processing reader, and the two records must agree.
        // The wanted numbers are then checked too, since both readers could share one wrong
        // answer.
        PostArtOptions oracle;
        PostArtReadPreset(in, oracle);
        EXPECT_EQ(read.method, oracle.adjust.method) << c.method;
        EXPECT_EQ(read.blend, oracle.adjust.blend) << c.blend;
        EXPECT_EQ(read.method, c.wantMethod);
        EXPECT_EQ(read.blend, c.wantBlend);
        panel.setOptions(read);
        PresetValues out;
        panel.writePreset(out);
        // The default of -1 is outside both wanted ranges, so a code the panel failed to write
        // shows up as -1 and cannot pass for a stored 0.
        EXPECT_EQ(getPresetInt(out, codeOf("aJMe"), -1), c.wantMethod);
        EXPECT_EQ(getPresetInt(out, codeOf("aJOp"), -1), c.wantBlend);
    }
    // Absent codes: Normal, off.
    PostAdjustOptions empty;
    // The record starts with values other than the defaults. A reader that skipped absent codes
    // and left the record alone would return 40 and 70 here and fail.
    empty.method = 40;
    empty.blend = 70;
    PostAdjustUI::readPreset(PresetValues(), empty);
    EXPECT_EQ(empty.method, 2);
    EXPECT_EQ(empty.blend, 0);
}

TEST(AdjustPanel, EachUserEditIsReportedOnce)
{
    widgetApplication();
    PostAdjustUI panel;
    QSignalSpy spy(&panel, &PostAdjustUI::valueChanged);
    userEdit(panel.form().adjOpacity, 35);
    EXPECT_EQ(spy.count(), 1);
    QComboBox* list = panel.form().adjMethod;
    // The row is looked up by mode id and not by position, so the test holds if rows move. The
    // index change alone must bring the count from 1 to 2.
    list->setCurrentIndex(list->findData(21, Pelor::Document::kBlendModeIdRole));
    EXPECT_EQ(spy.count(), 2);
    PostAdjustOptions o;
    panel.getOptions(o);
    EXPECT_EQ(o.method, 21);
    EXPECT_EQ(o.blend, 35);
}


// ---------------------------------------------------------------------------
// Signature panel

// The lit grid buttons, 1..9, as a string such as "89".
std::string litButtons(const PostSignUI& panel)
{
    std::string lit;
    // The buttons run row by row from the top left: 1 to 3 along the top, 5 in the centre, 7 to 9
    // along the bottom. The digits come out in ascending order, so expected strings must be
    // written that way: "14", not "41".
    for (int i = 0; i < 9; ++i)
        if (panel.form().btnMove[i]->isChecked())
            lit += char('1' + i);
    return lit;
}

PostSignOptions shownSignRecord()
{
    // The values differ from the defaults but stay inside the controls' ranges, because the round
    // trip test expects this record back unchanged. Tests that compare the font family replace the
    // empty one with an entry of the font list first.
    PostSignOptions o;
    o.use = true;
    o.opacity = 70;
    o.fontFamily = QString(); // set by the test to a family the font list holds
    o.bold = true;
    o.fontSize = 60;
    o.stretch = 150;
    o.placement.side = 30;
    o.placement.corner = 1;
    // This runs after side and corner are set, since it brings the rest of the placement in line
    // with them. The round trip test compares the offset and the turn, which the panel derives
    // from the same grid position.
    updateSignPlacement(o.placement);
    o.textColor = QColor(10, 120, 200);
    // The alpha of 128 shows that the outline colour's transparency survives the colour button. It
    // is not 0, which agrees with the outline flag set below.
    o.outlineColor = QColor(250, 240, 0, 128);
    o.text = QStringLiteral("Signed by hand");
    o.outline = true;
    o.outlineSize = 7;
    o.imageScale = 180;
    o.grayscale = true;
    return o;
}

TEST(SignPanel, DefaultRecordShowsTheBottomRightCorner)
{
    widgetApplication();
    PostSignUI panel;
    QSignalSpy spy(&panel, &PostSignUI::valueChanged);
    // The default record lights buttons 8 and 9, the bottom edge at its right end, and the pad
    // agrees with (100, -100). The pad's y axis points up, so the bottom is negative.
    panel.setOptions(PostSignOptions());
    EXPECT_EQ(spy.count(), 0);
    const auto& f = panel.form();
    EXPECT_EQ(f.signTextEdit->text(), QStringLiteral("PELOR Sample"));
    EXPECT_EQ(f.signFontSize->value(), 32);
    EXPECT_EQ(f.signFontStretch->value(), 100);
    EXPECT_EQ(f.signAlpha->value(), 100);
    EXPECT_EQ(litButtons(panel), "89");
    EXPECT_EQ(f.signBoxIndent->value(), QPointF(100, -100));
    EXPECT_FALSE(f.signBoxToL->isChecked());
    EXPECT_FALSE(f.signBoxToR->isChecked());
    EXPECT_FALSE(f.signIsApply->isChecked());
    // The logo stands for "no picture".
    EXPECT_EQ(f.signImage->pictureUrl(), QStringLiteral("osfile://:/images/pelor-logo.png"));
}

TEST(SignPanel, RecordsReadBackAsShownAndOutOfRangeValuesAreClamped)
{
    widgetApplication();
    PostSignUI panel;
    // The round trip needs a family that the font list can select. On a machine with no fonts the
    // test stops here with a clear message instead of failing on a comparison further down.
    ASSERT_GT(panel.form().signFontFamily->count(), 0) << "no scalable font installed";
    PostSignOptions shown = shownSignRecord();
    shown.fontFamily = panel.form().signFontFamily->itemText(0);
    QSignalSpy spy(&panel, &PostSignUI::valueChanged);
    panel.setOptions(shown);
    PostSignOptions back;
    panel.getOptions(back);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(back == shown);
    // These fields are compared one by one as well, so the result does not hang on which fields
    // the record's operator== takes into account.
    EXPECT_EQ(back.fontFamily, shown.fontFamily);
    EXPECT_EQ(back.outlineColor, shown.outlineColor);
    EXPECT_EQ(back.textColor, shown.textColor);
    EXPECT_EQ(back.placement.offsetX, shown.placement.offsetX);
    EXPECT_EQ(back.placement.turn, shown.placement.turn);
    EXPECT_EQ(back.imageScale, 180);
    EXPECT_TRUE(back.grayscale);
    // Side 30 with corner 1 is the left edge at its top end, so the left middle button and the top
    // left button are lit.
    EXPECT_EQ(litButtons(panel), "14");

    // Each row pushes one field past a limit and reads that field back. The rows give the ranges:
    // opacity 1 to 100, font size 4 to 200, picture scale 10 to 200, stretch from 50 and outline
    // size up to 10. The offset row also sets side 0, free placement, where the offset comes from
    // the pad and not from a grid button; the pad stops at 110.
    const struct {
        const char* what;
        std::function<void(PostSignOptions&)> set;
        std::function<int(const PostSignOptions&)> get;
        int want;
    } clamps[] = {
        {"opacity 0", [](PostSignOptions& o) { o.opacity = 0; }, [](const PostSignOptions& o) { return o.opacity; }, 1},
        {"opacity 300", [](PostSignOptions& o) { o.opacity = 300; }, [](const PostSignOptions& o) { return o.opacity; }, 100},
        {"font size 1", [](PostSignOptions& o) { o.fontSize = 1; }, [](const PostSignOptions& o) { return o.fontSize; }, 4},
        {"font size 900", [](PostSignOptions& o) { o.fontSize = 900; }, [](const PostSignOptions& o) { return o.fontSize; }, 200},
        {"stretch 10", [](PostSignOptions& o) { o.stretch = 10; }, [](const PostSignOptions& o) { return o.stretch; }, 50},
        {"outline 40", [](PostSignOptions& o) { o.outlineSize = 40; }, [](const PostSignOptions& o) { return o.outlineSize; }, 10},
        {"picture scale 900", [](PostSignOptions& o) { o.imageScale = 900; }, [](const PostSignOptions& o) { return o.imageScale; }, 200},
        {"picture scale 2", [](PostSignOptions& o) { o.imageScale = 2; }, [](const PostSignOptions& o) { return o.imageScale; }, 10},
        {"free offset 500", [](PostSignOptions& o) { o.placement.side = 0; o.placement.offsetX = 500; },
         [](const PostSignOptions& o) { return o.placement.offsetX; }, 110},
    };
    for (const auto& c : clamps) {
        // A fresh copy of the in-range record for each row, so a value limited in one row cannot
        // affect the next.
        PostSignOptions o = shown;
        c.set(o);
        panel.setOptions(o);
        PostSignOptions read;
        panel.getOptions(read);
        EXPECT_EQ(c.get(read), c.want) << c.what;
    }
    // The spy has been listening since before the first record, so this covers the nine clamping
    // rows too: limiting a value while showing it is not a user edit.
    EXPECT_EQ(spy.count(), 0);
}

// One click on the nine-button grid: the state before it, the button, and what the buttons, the
// record and the pad must hold afterwards.
struct GridCase {
    const char* what;
    // A text can light two buttons, an edge and one of its ends, while a picture lights one. The
    // same click can therefore give different results for the two types.
    bool image;       // type Image instead of Text
    const char* lit;  // buttons lit before the click
    // Counted from 1 as in the strings of lit buttons; the test subtracts 1 to index the button
    // array.
    int button;       // clicked
    const char* want; // buttons lit after it
    // The rows show the coding. Side 10 is the top edge, 20 the bottom, 30 the left, 40 the right
    // and 50 the centre. Corner 1 is the left or upper end of that edge, 2 the right or lower end
    // and 3 its middle. Buttons 4 and 7 lit thus read as side 30, corner 2.
    int side, corner;
    // The pad runs from -100 to 100 across the grid with y pointing up: the top left button is
    // (-100, 100).
    QPointF pad;
    // The turn follows the edge: 2 on the left, 1 on the right, and 0 along the top, the bottom
    // and in the centre.
    int turn;
};

class SignPanelGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(SignPanelGrid, ClickPlacesTheSignature)
{
    widgetApplication();
    const GridCase& c = GetParam();
    PostSignUI panel;
    PostSignOptions o;
    o.use = true;
    o.useImage = c.image;
    panel.setOptions(o);
    const auto& f = panel.form();
    // setChecked raises toggled but not clicked, so the start state is laid directly on the
    // buttons without passing through the panel's click handling. All nine are set, which also
    // clears the 8 and 9 lit by the default record.
    for (int i = 0; i < 9; ++i)
        f.btnMove[i]->setChecked(std::string(c.lit).find(char('1' + i)) != std::string::npos);
    QSignalSpy spy(&panel, &PostSignUI::valueChanged);
    // click() flips a checkable button before it emits clicked, so the handler sees the new state.
    // With 1 and 2 lit, clicking 1 leaves 2 alone, the middle of the top edge. For a picture,
    // clicking its lit button 9 must light it again, since a picture keeps one place.
    f.btnMove[c.button - 1]->click();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(litButtons(panel), c.want);
    PostSignOptions read;
    panel.getOptions(read);
    EXPECT_EQ(read.placement.side, c.side);
    EXPECT_EQ(read.placement.corner, c.corner);
    EXPECT_EQ(f.signBoxIndent->value(), c.pad);
    EXPECT_EQ(read.placement.turn, c.turn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignPanelGrid,
    ::testing::Values(GridCase{"text top left corner", false, "", 1, "12", 10, 1, QPointF(-100, 100), 0},
                      GridCase{"text corner clicked off", false, "12", 1, "2", 10, 3, QPointF(0, 100), 0},
                      GridCase{"text left edge bottom", false, "4", 7, "47", 30, 2, QPointF(-100, -100), 2},
                      GridCase{"text right edge", false, "", 6, "6", 40, 3, QPointF(100, 0), 1},
                      GridCase{"text centre", false, "89", 5, "5", 50, 3, QPointF(0, 0), 0},
                      GridCase{"image left edge", true, "", 4, "4", 30, 3, QPointF(-100, 0), 2},
                      GridCase{"image corner again", true, "9", 9, "9", 20, 2, QPointF(100, -100), 0}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(SignPanel, TypeSwitchPadAndOutlineEdits)
{
    widgetApplication();
    PostSignUI panel;
    PostSignOptions o;
    o.use = true;
    o.placement.side = 30;
    o.placement.corner = 1;
    panel.setOptions(o);
    const auto& f = panel.form();
    EXPECT_EQ(litButtons(panel), "14");
    QSignalSpy spy(&panel, &PostSignUI::valueChanged);

    // Text to Image keeps only the corner.
    f.signTypeCombo->setCurrentIndex(1);
    // QComboBox emits activated for a user's choice only; setCurrentIndex does not raise it. The
    // signal is sent by hand to complete what a real selection does, and the two steps together
    // must count as one report.
    QMetaObject::invokeMethod(f.signTypeCombo, "activated", Q_ARG(int, 1));
    EXPECT_EQ(litButtons(panel), "1");
    EXPECT_EQ(f.signStacked->currentIndex(), 1);
    EXPECT_EQ(spy.count(), 1);
    PostSignOptions read;
    panel.getOptions(read);
    // The same button means something else now: 1 and 4 were the left edge at its top, side 30,
    // while 1 alone is the top edge at its left, side 10.
    EXPECT_EQ(read.placement.side, 10);
    EXPECT_EQ(read.placement.corner, 1);
    EXPECT_TRUE(read.useImage);

    // Moving the pad places the signature freely.
    f.signBoxIndent->setValue(QPointF(30, -40));
    // The signal is sent with the value just set, as a drag would. The two lines together must
    // raise the count by one, from 1 to 2.
    emit f.signBoxIndent->valueChanged(QPointF(30, -40));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(litButtons(panel), "");
    panel.getOptions(read);
    // Side and corner 0 mark free placement. No grid button may stay lit, and the offsets are
    // taken straight from the pad.
    EXPECT_EQ(read.placement.side, 0);
    EXPECT_EQ(read.placement.corner, 0);
    EXPECT_EQ(read.placement.offsetX, 30);
    EXPECT_EQ(read.placement.offsetY, -40);

    // The turn boxes exclude each other.
    f.signBoxToL->click();
    // Checking the second box unchecks the first, but that side effect must not be reported: two
    // clicks take the count from 2 to 4, not 5. Turn 2 is the value of the second box.
    f.signBoxToR->click();
    EXPECT_EQ(spy.count(), 4);
    EXPECT_FALSE(f.signBoxToL->isChecked());
    panel.getOptions(read);
    EXPECT_EQ(read.placement.turn, 2);

    // Back to text; a transparent outline colour greys out the outline size.
    f.signTypeCombo->setCurrentIndex(0);
    QMetaObject::invokeMethod(f.signTypeCombo, "activated", Q_ARG(int, 0));
    // Taken after the switch back to text has been reported, so the next check measures the colour
    // alone.
    const int before = spy.count();
    // A colour picked in the dialog is set on the button, which reports it.
    f.signBackground->setColor(QColor(255, 255, 255, 0));
    EXPECT_EQ(spy.count(), before + 1);
    // Alpha 0 means there is no outline to draw. The flag in the record goes off along with the
    // size control.
    EXPECT_FALSE(f.signGlowFrame->isEnabled());
    panel.getOptions(read);
    EXPECT_FALSE(read.outline);

    // Each other edit once.
    int expected = spy.count();
    f.signTextEdit->setText(QStringLiteral("  two   words "));
    // setText does not emit editingFinished; a line edit emits that on Enter or when it loses
    // focus. It is sent by hand to end the edit.
    emit f.signTextEdit->editingFinished();
    EXPECT_EQ(spy.count(), ++expected);
    userEdit(f.signAlpha, 40);
    EXPECT_EQ(spy.count(), ++expected);
    f.signFontBold->click();
    EXPECT_EQ(spy.count(), ++expected);
    f.signImgGray->click();
    EXPECT_EQ(spy.count(), ++expected);
    panel.getOptions(read);
    // The text is stored with its ends trimmed and runs of spaces reduced to one.
    EXPECT_EQ(read.text, QStringLiteral("two words"));
    EXPECT_EQ(read.opacity, 40);
    EXPECT_TRUE(read.bold);
    // Switching the signature off is an edit like the others: it is reported, although the record
    // then says the signature is not in use.
    f.signIsApply->click();
    EXPECT_EQ(spy.count(), ++expected);
    panel.getOptions(read);
    EXPECT_FALSE(read.use);
}

// The outline flag of a record shown comes back as it was, whatever the
// outline colour's alpha says, until the user picks an outline colour.
TEST(SignPanel, TheOutlineFlagShownReadsBackUntilAColourIsPicked)
{
    widgetApplication();
    PostSignUI panel;
    const Ui_PostSignUIClass& f = panel.form();
    // In the first two rows the flag and the alpha contradict each other, an opaque colour without
    // an outline and a transparent one with it. A panel that derived the flag from the alpha would
    // fail there.
    const struct {
        bool outline;
        QColor colour;
    } cases[] = {{false, QColor(255, 255, 255)}, {true, QColor(255, 255, 255, 0)},
                 {false, QColor(10, 20, 30, 0)}, {true, QColor(10, 20, 30)}};
    for (const auto& c : cases) {
        PostSignOptions o;
        o.use = true;
        o.outline = c.outline;
        o.outlineColor = c.colour;
        // One panel serves the four rows. A colour is picked at the end of each, so showing the
        // next record must also drop that pick, or it would go on deciding the flag.
        panel.setOptions(o);
        EXPECT_EQ(f.signGlowFrame->isEnabled(), c.outline) << c.outline << " " << c.colour.alpha();
        PostSignOptions back;
        panel.getOptions(back);
        EXPECT_EQ(back.outline, c.outline) << c.colour.alpha();
        EXPECT_EQ(back.outlineColor, c.colour) << c.outline;
        // Other edits leave it as shown.
        userEdit(f.signAlpha, 40);
        // Opacity and bold are edited because neither has to do with the outline; a panel that
        // recomputed the whole record on an edit would lose the flag here.
        f.signFontBold->click();
        panel.getOptions(back);
        EXPECT_EQ(back.outline, c.outline) << c.colour.alpha();
        EXPECT_EQ(f.signGlowFrame->isEnabled(), c.outline) << c.outline << " " << c.colour.alpha();
        // A colour picked decides from then on.
        for (const QColor& picked : {QColor(200, 0, 0), QColor(200, 0, 0, 0)}) {
            // Opaque red comes first and transparent red second, so the flag has to go on and then
            // off, whatever the record had said.
            f.signBackground->setColor(picked);
            panel.getOptions(back);
            EXPECT_EQ(back.outline, picked.alpha() != 0) << c.outline;
            EXPECT_EQ(f.signGlowFrame->isEnabled(), picked.alpha() != 0) << c.outline;
        }
    }
}

TEST(SignPanel, ResetActsOnlyOnASignatureInUse)
{
    widgetApplication();
    PostSignUI panel;
    PostSignOptions off = shownSignRecord();
    off.use = false;
    panel.setOptions(off);
    QSignalSpy spy(&panel, &PostSignUI::valueChanged);
    // The record is not in use, so the button must do nothing: no report, and the font size stays
    // at the shown 60 instead of going to the default 32.
    panel.form().btnReset->click();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(panel.form().signFontSize->value(), 60);

    PostSignOptions on = shownSignRecord();
    panel.setOptions(on);
    panel.form().btnReset->click();
    EXPECT_EQ(spy.count(), 1);
    PostSignOptions read;
    panel.getOptions(read);
    // The reset takes the signature out of use as well, so a second click on the button would
    // again have nothing to act on.
    EXPECT_FALSE(read.use);
    EXPECT_EQ(read.fontSize, 32);
    EXPECT_EQ(read.text, QStringLiteral("PELOR Sample"));
    EXPECT_EQ(litButtons(panel), "89");
}

TEST(SignPanel, PresetsFillThePanelAsTheReaderSays)
{
    widgetApplication();
    PostSignUI panel;
    ASSERT_GT(panel.form().signFontFamily->count(), 0);
    PostSignOptions record = shownSignRecord();
    record.fontFamily = panel.form().signFontFamily->itemText(0);
    PresetValues preset;
    PostSignWritePreset(preset, record);
    // Values beyond the record's ranges are limited by the reader.
    setPresetInt(preset, codeOf("kSOp"), 500);
    // Both codes are set after the record has been written, so that they replace its valid values.
    // 500 is then read as 100 and -3 as 0.
    setPresetInt(preset, codeOf("kSGS"), -3);
    PostSignOptions read;
    PostSignUI::readPreset(preset, read);
    PostSignOptions oracle;
    PostSignReadPreset(preset, oracle);
    EXPECT_TRUE(read == oracle);
    EXPECT_EQ(read.opacity, 100);
    EXPECT_EQ(read.outlineSize, 0);

    QSignalSpy spy(&panel, &PostSignUI::valueChanged);
    panel.setOptions(read);
    EXPECT_EQ(spy.count(), 0);
    PresetValues saved;
    panel.writePreset(saved);
    PresetValues want;
    // The comparison is built from the record that was read, not from the one first written,
    // because the reader has already limited opacity and outline size.
    PostSignWritePreset(want, read);
    // The loop goes over the wanted codes, so each of them must be present with the same value; a
    // further code written by the panel would go unnoticed. The text "<absent>" keeps a missing
    // code apart from an empty value.
    for (const auto& e : want.values)
        EXPECT_EQ(getPresetString(saved, e.code, "<absent>"), e.value) << e.code;

    // Absent text and family fall back to the defaults of a panel in being.
    PostSignOptions empty;
    PostSignUI::readPreset(PresetValues(), empty);
    // The empty preset holds neither text nor family, so what stands in the record afterwards
    // comes from the reader's fallbacks.
    EXPECT_FALSE(empty.text.isEmpty());
    EXPECT_TRUE(empty.fontFamily == QStringLiteral("Mistral") || empty.fontFamily == QStringLiteral("Arial"));
    EXPECT_EQ(empty.fontSize, 32);
}

TEST(SignPanel, TextLineHoldsTwoHundredCharacters)
{
    widgetApplication();
    PostSignUI panel;
    PostSignOptions o;
    // 260 ASCII characters exceed the line's own limit of 200 characters. They would fit the
    // host's field, so this checks the character limit apart from the byte limit tested below.
    o.text = QString(260, QLatin1Char('x'));
    panel.setOptions(o);
    PostSignOptions read;
    panel.getOptions(read);
    EXPECT_EQ(read.text.size(), 200);
}

// The bytes the host's record gives a signature text in its form there,
// counted apart from the code: "base64:", four characters for every three
// bytes of UTF-8 (the last three made up) and the zero byte after them.
size_t signFieldBytes(const QString& text)
{
    const size_t utf8 = size_t(text.toUtf8().size());
    // The division rounds up to whole groups of three bytes. 189 two-byte letters are 378 bytes,
    // 126 groups, and 7 + 504 + 1 = 512, an exact fit. One letter more is 380 bytes, 127 groups
    // and 516.
    return 7 + 4 * ((utf8 + 2) / 3) + 1;
}

// A signature text the line holds reaches the host's block, its tree and a
// preset whole; the line holds no longer one than the block's 512 bytes
// (200 characters of ASCII do, 200 of CJK scripts or 100 emoji did not and
// were painted here and gone from the block): shown from a preset it is cut
// to its longest start that fits, typed or pasted past it it is refused.
TEST(SignPanel, TextLineHoldsWhatTheHostsRecordHolds)
{
    widgetApplication();
    // The three samples take two, three and four bytes in UTF-8. The emoji is also two UTF-16
    // units, a surrogate pair, which a careless cut could split.
    const QString acute = QStringLiteral("\u00e9"), cjk = QStringLiteral("\u65e5"),
                  emoji = QString::fromUcs4(U"\U0001F600", 1);
    // Ampersand, angle brackets, both kinds of quotes and the CDATA end mark would upset a writer
    // that did not escape them, so this text checks the way through the tree and the preset.
    const QString mixed = QStringLiteral("Jane & <Doe> \"\u00e9\" '\u65e5\u672c' ]]> ") + emoji;
    struct Case {
        const char* what;
        QString text;
        // Counted as QString counts: 94 emoji are 188 units. 378 bytes of UTF-8 is the most that
        // fits, hence 189 two-byte letters, 126 three-byte ones and 94 emoji, whose 376 bytes need
        // the same 126 groups.
        int kept; // UTF-16 units
    };
    const Case cases[] = {
        {"200 ASCII", QString(200, QLatin1Char('x')), 200},
        {"189 two-byte", acute.repeated(189), 189},
        {"190 two-byte", acute.repeated(190), 189},
        {"126 CJK", cjk.repeated(126), 126},
        {"200 CJK", cjk.repeated(200), 126},
        {"94 emoji", emoji.repeated(94), 188},
        {"100 emoji", emoji.repeated(100), 188},
        {"mixed", mixed, int(mixed.size())},
    };
    // Texts of a thousand units are told by their lengths and first difference.
    const auto same = [](const QString& got, const QString& want) -> ::testing::AssertionResult {
        if (got == want)
            return ::testing::AssertionSuccess();
        // Both texts are walked up to the first unit that differs. If one is a beginning of the
        // other, the loop ends at the shorter length, which tells a plain cut from a changed
        // character.
        int i = 0;
        while (i < got.size() && i < want.size() && got.at(i) == want.at(i))
            ++i;
        return ::testing::AssertionFailure() << got.size() << " units, not " << want.size() << ", apart from unit "
                                             << i;
    };
    PostSignUI panel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString want = c.text.left(c.kept);
        // The rows by the count: what is kept fits, one character more not.
        ASSERT_LE(signFieldBytes(want), sizeof PostSignParams::text);
        // Checked only where something was cut: the kept text plus one character must be too long,
        // otherwise the row would accept a cut that came too early. An emoji counts as one
        // character, so two units are added when the next one starts a surrogate pair.
        if (want.size() < c.text.size()) {
            ASSERT_GT(signFieldBytes(c.text.left(c.kept + (c.text.at(c.kept).isHighSurrogate() ? 2 : 1))),
                      sizeof PostSignParams::text);
        }

        PostSignOptions o;
        o.use = true;
        o.text = c.text;
        panel.setOptions(o);
        PostSignOptions shown;
        panel.getOptions(shown);
        EXPECT_TRUE(same(shown.text, want)) << "shown";

        PostSignParams block;
        // The block is filled from what the panel returned and not from the row's text, so this
        // follows the path a real record takes from the widgets to the host.
        PostSignOptionsToParams(block, shown);
        PostSignOptions fromBlock;
        PostSignParamsToOptions(block, fromBlock);
        EXPECT_TRUE(same(fromBlock.text, want)) << "block";

        boost::property_tree::ptree tree;
        // The tree is written from the block, so a text shortened in the block would show up again
        // here.
        PostSignWriteParams(block, tree);
        PostSignParams fromTree;
        PostSignReadParams(fromTree, tree);
        PostSignOptions treeOptions;
        PostSignParamsToOptions(fromTree, treeOptions);
        EXPECT_TRUE(same(treeOptions.text, want)) << "tree";

        PresetValues preset;
        PostSignWritePreset(preset, shown);
        PresetValues stored;
        // The preset goes through its string form and back, so the escaping of that form is tested
        // as well, not just the values in memory.
        ASSERT_TRUE(stored.fromString(preset.toString()));
        PostSignOptions fromPreset;
        PostSignReadPreset(stored, fromPreset);
        EXPECT_TRUE(same(fromPreset.text, want)) << "preset";

        // Typed a character at a time: the line stops where the block does.
        QLineEdit* line = panel.form().signTextEdit;
        line->clear();
        // toUcs4 gives whole code points, so a surrogate pair arrives in one insert. Going through
        // the QString unit by unit would type half an emoji at a time.
        for (const uint code : c.text.toUcs4())
            line->insert(QString::fromUcs4(&code, 1));
        EXPECT_TRUE(same(line->text(), want)) << "typed";
        // Pasted at once: taken whole or not at all.
        line->clear();
        line->insert(c.text);
        // A paste that is too long leaves the line empty, as it was cleared just before. This
        // differs from showing a record, where the longest fitting start is kept.
        EXPECT_TRUE(same(line->text(), want.size() == c.text.size() ? c.text : QString())) << "pasted";
    }
}

// ---------------------------------------------------------------------------
// Picture picker

TEST(PicturePicker, LoadsReducesCachesAndRefusesOtherSchemes)
{
    widgetApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(30, 90, 160));
        const QString path = dir.filePath(QString::fromLatin1(name));
        // EXPECT and not ASSERT, because the lambda returns a path and a fatal googletest
        // assertion needs a function returning void.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    const QString large = write("large.png", 2000, 1500);
    const QString middle = write("middle.png", 800, 700);

    Pelor::GUI::PelorImage picker;
    // Unlike the panels' setOptions, loadImage reports: the two successful loads below give two
    // signals.
    QSignalSpy spy(&picker, &Pelor::GUI::PelorImage::imageChanged);
    ASSERT_TRUE(picker.loadImage(QStringLiteral("osfile://") + large));
    // sqrt(262144 / 3000000) = 0.29560: 591 x 443.
    EXPECT_EQ(picker.currentImage().size(), QSize(591, 443));
    EXPECT_EQ(picker.pictureUrl(), QStringLiteral("osfile://") + large);
    EXPECT_EQ(picker.currentImage().text(QStringLiteral("Url")), picker.pictureUrl());
    ASSERT_TRUE(picker.loadImage(middle));
    // 800 x 700 is 560000 pixels, more than the 262144 the large picture is brought down to, yet
    // it is left whole. The smaller number is the size aimed at, not the limit from which pictures
    // are reduced.
    EXPECT_EQ(picker.currentImage().size(), QSize(800, 700));
    EXPECT_EQ(spy.count(), 2);
    // The first picture is still held although the picker has moved on to another one.
    EXPECT_TRUE(Pelor::GUI::PelorImage::isCached(large));

    // Another scheme: refused, nothing changes.
    EXPECT_FALSE(picker.loadImage(QStringLiteral("zipframe://3-Surface/001.jpg")));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(picker.picturePath(), middle);

    // A missing file: the placeholder under the requested location.
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    EXPECT_FALSE(picker.loadImage(missing));
    // A failed load is still reported, because the picker now shows something else: the
    // placeholder. The refused scheme above changed nothing and so reported nothing.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(picker.pictureUrl(), QStringLiteral("osfile://") + missing);
    EXPECT_FALSE(picker.currentImage().isNull());

    // The shared cache keeps the last twenty.
    for (int i = 0; i < 20; ++i)
        picker.loadImage(write(QStringLiteral("p%1.png").arg(i).toLatin1().constData(), 8, 8));
    // The twenty loads use twenty new paths, which push out the large picture. The cache is shared
    // by the pickers of the whole process, so pictures from earlier tests may have been in it, but
    // the count cannot pass 20.
    EXPECT_EQ(Pelor::GUI::PelorImage::cachedPictures(), 20);
    EXPECT_FALSE(Pelor::GUI::PelorImage::isCached(large));
}

TEST(PicturePicker, FitsThePictureIntoTheFrame)
{
    widgetApplication();
    QTemporaryDir dir;
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(image.save(path, "PNG"));
    Pelor::GUI::PelorImage picker;
    picker.setFrameShape(QFrame::Box);
    picker.setLineWidth(1);
    // The size and frame are set before the picture is loaded, since the displayed image is fitted
    // to the room inside the frame. The picture is twice as wide as high, so its width decides: 96
    // / 300 = 0.32, and 150 x 0.32 = 48.
    picker.resize(100, 100);
    ASSERT_TRUE(picker.loadImage(path));
    // Room 96 x 96 at scale 1: 96 x 48.
    EXPECT_EQ(picker.displayImage().size(), QSize(96, 48));
}

// ---------------------------------------------------------------------------
// The decoration page: tab order and step order, panels relayed

std::vector<int> pageOrder(const PostArtPage& page)
{
    // The order is read through the page's record and not from the tabs, so a test can compare the
    // two independently.
    PostArtOptions o;
    page.getOptions(o);
    return {o.order[0], o.order[1], o.order[2]};
}

std::vector<QString> tabTexts(const PostArtPage& page)
{
    std::vector<QString> texts;
    // From left to right as the bar shows them, which must match the order of the steps: 1 is
    // "Text", 2 "Canvas" and 3 "Frame".
    for (int i = 0; i < page.tabs()->count(); ++i)
        texts.push_back(page.tabs()->tabText(i));
    return texts;
}

TEST(DecorationPage, TabsFollowTheStepOrderAndDraggingChangesIt)
{
    widgetApplication();
    PostArtPage page;
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Decoration"));
    // isHidden tells whether the panel itself was hidden. The page is not shown in this test, so
    // isVisible would be false for its other panels too and prove nothing.
    EXPECT_TRUE(page.adjustPanel()->isHidden());
    EXPECT_EQ(pageOrder(page), (std::vector<int>{1, 2, 3}));
    QSignalSpy spy(&page, &PostArtPage::valueChanged);

    // The last row goes back to 1, 2, 3. The drag after the loop relies on that: it moves the tab
    // at index 2, which must be "Frame".
    const struct {
        int order[3];
        std::vector<QString> tabs;
    } orders[] = {{{2, 3, 1}, {"Canvas", "Frame", "Text"}},
                  {{3, 1, 2}, {"Frame", "Text", "Canvas"}},
                  {{1, 3, 2}, {"Text", "Frame", "Canvas"}},
                  {{1, 2, 3}, {"Text", "Canvas", "Frame"}}};
    for (const auto& c : orders) {
        PostArtOptions o;
        std::copy(c.order, c.order + 3, o.order);
        // Moving tabs about must not change which one the user is looking at, so the widget is
        // remembered and not its index, which may change.
        QWidget* shown = page.tabs()->currentWidget();
        page.setOptions(o);
        EXPECT_EQ(tabTexts(page), c.tabs);
        EXPECT_EQ(pageOrder(page), (std::vector<int>(c.order, c.order + 3)));
        EXPECT_EQ(page.tabs()->currentWidget(), shown);
    }
    EXPECT_EQ(spy.count(), 0);

    // The user drags "Frame" to the far left: 3, 1, 2, one report per move.
    page.tabs()->tabBar()->moveTab(2, 0);
    // The move alone must produce the report; the shows in the loop left the count at 0.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(pageOrder(page), (std::vector<int>{3, 1, 2}));
}

TEST(DecorationPage, RecordsPassThroughThePanels)
{
    widgetApplication();
    PostArtPage page;
    PostArtOptions o;
    o.adjust.method = 11;
    o.adjust.blend = 30;
    o.order[0] = 2;
    o.order[1] = 1;
    o.order[2] = 3;
    o.sign = shownSignRecord();
    // No font list can select this name, and no library is open for the canvas location below.
    // Both must come back from the record all the same, so opening a document on another machine
    // does not lose them.
    o.sign.fontFamily = QStringLiteral("A Family No Machine Has");
    o.surf.use = true;
    o.surf.url = QStringLiteral("zipframe://3-Surface/002.jpg");
    o.surf.scale = 150;
    o.frame.enabled = true;
    QSignalSpy spy(&page, &PostArtPage::valueChanged);
    page.setOptions(o);
    EXPECT_EQ(spy.count(), 0);
    PostArtOptions back;
    page.getOptions(back);
    EXPECT_TRUE(back == o);
    EXPECT_EQ(back.sign.fontFamily, o.sign.fontFamily);
    EXPECT_EQ(back.adjust.method, 11);
    EXPECT_EQ(back.surf.url, o.surf.url);

    // A user edit in a panel is the page's change.
    userEdit(page.signPanel()->form().signAlpha, 55);
    // The panel's signal is passed on once by the page, and the edited value is in the page's
    // record.
    EXPECT_EQ(spy.count(), 1);
    page.getOptions(back);
    EXPECT_EQ(back.sign.opacity, 55);

    // Presets: what the page writes the post-processing reader reads back.
    PresetValues preset;
    page.writePreset(preset);
    PostArtOptions read;
    PostArtReadPreset(preset, read);
    // The comparison is with the record read after the edit, so opacity 55 must have reached the
    // preset, not the 70 first shown.
    EXPECT_TRUE(read == back);
    PostArtPage other;
    other.setPresetValues(preset);
    PostArtOptions loaded;
    other.getOptions(loaded);
    EXPECT_TRUE(loaded == back);

    // A reset shows the defaults in every panel.
    page.resetOptions();
    page.getOptions(back);
    EXPECT_TRUE(back == PostArtOptions());
    EXPECT_EQ(pageOrder(page), (std::vector<int>{1, 2, 3}));
    // The page's own reset is silent: the count is still 1 from the opacity edit. The reset
    // buttons inside the panels do report.
    EXPECT_EQ(spy.count(), 1);
}

// Every post-processing field, each alone at a value of its range other
// than its default, with the steps off and on: through the panels
// (setOptions, getOptions), through a preset the panels write and the
// preset reader, through the host's block and through the host's tree,
// every field comes back as it went in. The block is the judge: its bytes
// hold every field.
TEST(DecorationPage, EveryFieldGoesThroughEveryWriter)
{
    widgetApplication();
    QTemporaryDir dir;
    // A real picture file, so that rows with a disk location name something that can be read.
    const QString picture = dir.filePath(QStringLiteral("mark.png"));
    QImage mark(8, 6, QImage::Format_ARGB32);
    mark.fill(QColor(20, 40, 60, 200));
    ASSERT_TRUE(mark.save(picture));
    using Set = std::function<void(PostArtOptions&)>;
    // Each row changes one field, or a few that belong together, to a value inside its range. A
    // new field in the block needs a row here to be covered. Rows such as the vignette ones do not
    // set the frame type, so fields of a kind that is not the chosen one must survive too.
    const std::pair<const char*, Set> fields[] = {
        {"adjust method", [](PostArtOptions& o) { o.adjust.method = 11; }},
        {"adjust blend", [](PostArtOptions& o) { o.adjust.blend = 40; }},
        {"adjust method the list lacks", [](PostArtOptions& o) { o.adjust.method = 3, o.adjust.blend = 20; }},
        {"order", [](PostArtOptions& o) { o.order[0] = 3, o.order[1] = 1, o.order[2] = 2; }},
        {"sign opacity", [](PostArtOptions& o) { o.sign.opacity = 70; }},
        {"sign picture", [](PostArtOptions& o) { o.sign.useImage = true; }},
        {"sign family", [](PostArtOptions& o) { o.sign.fontFamily = QStringLiteral("No Such Family"); }},
        {"sign bold", [](PostArtOptions& o) { o.sign.bold = true; }},
        {"sign italic", [](PostArtOptions& o) { o.sign.italic = true; }},
        {"sign underline", [](PostArtOptions& o) { o.sign.underline = true; }},
        {"sign size", [](PostArtOptions& o) { o.sign.fontSize = 40; }},
        {"sign stretch", [](PostArtOptions& o) { o.sign.stretch = 120; }},
        {"sign grid", [](PostArtOptions& o) { o.sign.placement.side = 10, o.sign.placement.corner = 1,
                                               updateSignPlacement(o.sign.placement); }},
        {"sign free", [](PostArtOptions& o) { o.sign.placement = {0, 0, 30, 40, 1}; }},
        {"sign text colour", [](PostArtOptions& o) { o.sign.textColor = QColor(200, 10, 20); }},
        {"sign outline colour", [](PostArtOptions& o) { o.sign.outlineColor = QColor(10, 20, 200); }},
        {"sign text", [](PostArtOptions& o) { o.sign.text = QStringLiteral("Jane Doe"); }},
        {"sign outline off", [](PostArtOptions& o) { o.sign.outline = false; }},
        {"sign outline size", [](PostArtOptions& o) { o.sign.outlineSize = 2; }},
        {"sign picture scale", [](PostArtOptions& o) { o.sign.imageScale = 50; }},
        {"sign picture turn", [](PostArtOptions& o) { o.sign.imageTurn = 1; }},
        {"sign grey", [](PostArtOptions& o) { o.sign.grayscale = true; }},
        {"canvas scale", [](PostArtOptions& o) { o.surf.scale = 200; }},
        {"canvas mode", [](PostArtOptions& o) { o.surf.mode = 0; }},
        {"canvas light", [](PostArtOptions& o) { o.surf.lightX = 0.25, o.surf.lightY = -0.5; }},
        {"canvas brightness", [](PostArtOptions& o) { o.surf.brightness = 80; }},
        {"canvas embossment", [](PostArtOptions& o) { o.surf.embossment = 60; }},
        {"canvas distortion", [](PostArtOptions& o) { o.surf.distortion = 20; }},
        {"frame objects", [](PostArtOptions& o) { o.frame.type = Objects; }},
        {"frame strokes", [](PostArtOptions& o) { o.frame.type = Strokes; }},
        {"frame vignette", [](PostArtOptions& o) { o.frame.type = Vignette; }},
        {"frame passe-partout", [](PostArtOptions& o) { o.frame.type = Partout; }},
        {"classic brightness", [](PostArtOptions& o) { o.frame.classic.brightness = -20; }},
        {"classic width", [](PostArtOptions& o) { o.frame.classic.width = 60; }},
        {"classic flip", [](PostArtOptions& o) { o.frame.classic.flipVertical = true; }},
        {"classic scale", [](PostArtOptions& o) { o.frame.classic.scaleImage = true; }},
        {"classic mirror", [](PostArtOptions& o) { o.frame.classic.mirror = true; }},
        {"classic average", [](PostArtOptions& o) { o.frame.classic.averageBrightness = false; }},
        {"classic relief", [](PostArtOptions& o) { o.frame.classic.use3D = true; }},
        {"classic light", [](PostArtOptions& o) { o.frame.classic.lightAzimuth = 60, o.frame.classic.lightAltitude = 30; }},
        {"classic contrast", [](PostArtOptions& o) { o.frame.classic.contrast = 70; }},
        {"classic convexity", [](PostArtOptions& o) { o.frame.classic.convexity = -20; }},
        {"classic bevel", [](PostArtOptions& o) { o.frame.classic.bevelWidth = 20; }},
        {"objects brightness", [](PostArtOptions& o) { o.frame.pattern.brightness = 30; }},
        {"objects width", [](PostArtOptions& o) { o.frame.pattern.width = 60; }},
        {"objects flips", [](PostArtOptions& o) { o.frame.pattern.flipVertical = o.frame.pattern.flipHorizontal = true; }},
        {"objects tumble", [](PostArtOptions& o) { o.frame.pattern.tumble = o.frame.pattern.tumbleCorners = false; }},
        {"objects random", [](PostArtOptions& o) { o.frame.pattern.randomTexture = true; }},
        {"objects count and seed", [](PostArtOptions& o) { o.frame.pattern.randomCount = 5, o.frame.pattern.randomSeed = 77; }},
        {"strokes colour", [](PostArtOptions& o) { o.frame.strokes.color = QColor(30, 40, 50); }},
        {"strokes transparent", [](PostArtOptions& o) { o.frame.strokes.transparent = true; }},
        {"strokes sizes", [](PostArtOptions& o) { o.frame.strokes.width = 20, o.frame.strokes.strokeWidth = 10,
                                                   o.frame.strokes.strokeCount = 90, o.frame.strokes.strokeLength = 70; }},
        {"strokes seed and opacity", [](PostArtOptions& o) { o.frame.strokes.randomSeed = 5, o.frame.strokes.opacity = 80; }},
        {"vignette colour", [](PostArtOptions& o) { o.frame.vignette.color = QColor(60, 70, 80); }},
        {"vignette shape", [](PostArtOptions& o) { o.frame.vignette.amount = 20, o.frame.vignette.midpoint = 70,
                                                    o.frame.vignette.roundness = -40, o.frame.vignette.feather = 60; }},
        {"vignette shift", [](PostArtOptions& o) { o.frame.vignette.shiftX = 10, o.frame.vignette.shiftY = -20; }},
        {"partout colours", [](PostArtOptions& o) { o.frame.passePartout.frameColor = QColor(90, 80, 70),
                                                     o.frame.passePartout.shearColor = QColor(10, 90, 10); }},
        {"partout sizes", [](PostArtOptions& o) { o.frame.passePartout.frameWidth = 40, o.frame.passePartout.shearSlope = 1,
                                                   o.frame.passePartout.shearWidth = 40, o.frame.passePartout.shadowPlay = 30; }},
        {"partout corners", [](PostArtOptions& o) { o.frame.passePartout.cornerRounded = o.frame.passePartout.cornerFully = true,
                                                     o.frame.passePartout.cornerSize = 30; }},
        {"partout light", [](PostArtOptions& o) { o.frame.passePartout.lightAzimuth = 60,
                                                   o.frame.passePartout.lightAltitude = 30; }},
        {"partout scale", [](PostArtOptions& o) { o.frame.passePartout.scaleImage = true; }},
        {"partout classic frame", [](PostArtOptions& o) { o.frame.passePartout.addClassicFrame = true,
                                                           o.frame.passePartout.classicFrame.width = 60; }},
        {"canvas texture", [](PostArtOptions& o) { o.surf.url = QStringLiteral("zipframe://3-Surface/002.jpg"); }},
        {"canvas file", [&](PostArtOptions& o) { o.surf.url = QStringLiteral("osfile://") + picture; }},
        {"classic texture",
         [](PostArtOptions& o) { o.frame.classic.textureUrl = QStringLiteral("zipframe://1-Classic/1-Antique/011.jpg"); }},
        {"objects texture", [](PostArtOptions& o) { o.frame.type = Objects,
                                                     o.frame.pattern.textureUrl = QStringLiteral("zipframe://2-Objects/003.png"); }},
        {"partout classic texture", [](PostArtOptions& o) { o.frame.passePartout.addClassicFrame = true,
             o.frame.passePartout.classicFrame.textureUrl = QStringLiteral("zipframe://1-Classic/1-Antique/011.jpg"); }},
        {"sign picture file", [&](PostArtOptions& o) { o.sign.useImage = true,
                                                        o.sign.imageUrl = QStringLiteral("osfile://") + picture; }},
    };
    // Two records count as equal when their blocks match byte for byte. This is stricter than
    // operator==, and it requires that construction and conversion fill the block the same way
    // each time.
    const auto bytes = [](const PostArtOptions& o) {
        PostArtParams b;
        PostArtOptionsToParams(b, o);
        return std::string(reinterpret_cast<const char*>(&b), sizeof b);
    };
    // Returns the offset of the first differing byte, or the full length when there is none, which
    // is why the checks compare it with want.size(). It indexes both strings by the first one's
    // length, so they must be equally long, as two blocks are. A failure prints the offset, which
    // points to the field.
    const auto firstDifference = [](const std::string& a, const std::string& b) {
        size_t i = 0;
        while (i < a.size() && a[i] == b[i])
            ++i;
        return i;
    };
    PostArtPage page;
    for (const bool on : {false, true}) {
        for (const auto& [what, set] : fields) {
            PostArtOptions in;
            // The switches are set before the row's change is applied, so a row has the last word
            // on its fields.
            in.sign.use = in.surf.use = in.frame.enabled = on;
            set(in);
            const std::string want = bytes(in);
            // Guards the row itself: the change must be visible in the block against a record with
            // the same switches and nothing else set. A row using the default value would
            // otherwise pass the checks below without testing anything.
            ASSERT_NE(want, bytes([&] {
                PostArtOptions o;
                o.sign.use = o.surf.use = o.frame.enabled = on;
                return o;
            }())) << what;

            // One page is used for all rows, so showing a record must also overwrite what the row
            // before it left in the widgets.
            page.setOptions(in);
            PostArtOptions shown;
            page.getOptions(shown);
            EXPECT_EQ(firstDifference(bytes(shown), want), want.size()) << "panels: " << what << (on ? ", on" : ", off");

            PresetValues preset;
            page.writePreset(preset);
            PostArtOptions read;
            PostArtPage::presetOptions(preset, read);
            // Presets have no code for the picture's quarter turn, which no
            // control sets: a preset gives the record's 0.
            if (std::string(what) == "sign picture turn")
                read.sign.imageTurn = in.sign.imageTurn;
            EXPECT_EQ(firstDifference(bytes(read), want), want.size()) << "preset: " << what << (on ? ", on" : ", off");

            PostArtParams block;
            PostArtOptionsToParams(block, in);
            PostArtOptions fromBlock;
            PostArtParamsToOptions(block, fromBlock);
            EXPECT_EQ(firstDifference(bytes(fromBlock), want), want.size()) << "block: " << what << (on ? ", on" : ", off");

            // The host's tree, which it keeps between runs. Underline and the
            // picture's turn have no item there: they read back as 0.
            boost::property_tree::ptree tree;
            PostArtWriteParams(block, tree);
            PostArtParams fromTree;
            PostArtReadParams(fromTree, tree);
            PostArtOptions treeOptions;
            PostArtParamsToOptions(fromTree, treeOptions);
            if (std::string(what) == "sign underline" || std::string(what) == "sign picture turn") {
                // First the loss is confirmed, then the two fields are copied from the input. The
                // byte comparison below can so still judge the rest of the block in these rows.
                EXPECT_EQ(treeOptions.sign.underline || treeOptions.sign.imageTurn != 0, false) << what;
                treeOptions.sign.underline = in.sign.underline;
                treeOptions.sign.imageTurn = in.sign.imageTurn;
            }
            EXPECT_EQ(firstDifference(bytes(treeOptions), want), want.size()) << "tree: " << what << (on ? ", on" : ", off");
        }
    }
}

// ---------------------------------------------------------------------------
// Light direction

TEST(LightDirection, GeometryValueAndMouse)
{
    widgetApplication();
    Pelor::GUI::PelorLight light;
    light.resize(90, 90);
    // Both sizes fit half the side, less the marker's half length, less 2.5: 45 - 4 - 2.5 = 38.5
    // and 20 - 3 - 2.5 = 14.5.
    EXPECT_DOUBLE_EQ(light.sphereRadius(), 38.5);
    EXPECT_EQ(light.markerHalfLength(), 4);
    light.resize(40, 40);
    EXPECT_DOUBLE_EQ(light.sphereRadius(), 14.5);
    EXPECT_EQ(light.markerHalfLength(), 3);
    // Back to 90 x 90, because the mouse positions below count on the centre at 45 and the radius
    // of 38.5.
    light.resize(90, 90);

    QSignalSpy spy(&light, &Pelor::GUI::PelorLight::valueChanged);
    // (3, 4) has length 5 and lies outside the unit circle, so it is scaled back to (0.6, 0.8).
    // Setting the value in code is silent.
    light.setValue(QPointF(3, 4));
    EXPECT_NEAR(light.lightValue().x(), 0.6, 1e-12);
    EXPECT_NEAR(light.lightValue().y(), 0.8, 1e-12);
    EXPECT_EQ(spy.count(), 0);

    // Dragging reports nothing until the button is released; a point outside
    // the sphere gives a direction of length 1.
    QTest::mousePress(&light, Qt::LeftButton, Qt::NoModifier, QPoint(45, 45));
    EXPECT_NEAR(light.lightValue().x(), 0.0, 1e-12); // the centre is (W / 2, H / 2)
    // Built by hand with the left button among the held ones and NoButton as the cause, which is
    // how Qt describes a move during a drag. sendEvent delivers it at once, so the value can be
    // checked on the next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 45), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&light, &move);
    EXPECT_NEAR(light.lightValue().x(), 15 / 38.5, 1e-12);
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseRelease(&light, Qt::LeftButton, Qt::NoModifier, QPoint(0, 45));
    // Fatal, because the next line takes the first recorded signal and would read past the end of
    // an empty spy.
    ASSERT_EQ(spy.count(), 1);
    // The release at x = 0 lies 45 to the left of the centre, beyond the radius of 38.5, so the
    // direction is cut to (-1, 0).
    const QPointF v = spy.at(0).at(0).toPointF();
    EXPECT_NEAR(std::hypot(v.x(), v.y()), 1.0, 1e-12);
    EXPECT_NEAR(v.x(), -1.0, 1e-12);
}

TEST(LightDirection, SphereShadingMatchesTheLightingFormula)
{
    widgetApplication();
    Pelor::GUI::PelorLight light;
    light.resize(90, 90);
    light.setValue(QPointF(-0.55, -0.55));
    const QImage& sphere = light.sphereImage();
    ASSERT_EQ(sphere.size(), QSize(90, 90));
    // The light is a unit vector whose x and y are given; z0 is what remains, here the root of 1 -
    // 0.605, about 0.628.
    const double rs = 38.5, lx = -0.55, ly = -0.55, z0 = std::sqrt(1 - (lx * lx + ly * ly));
    // The points are the middle, one on the lit side, one on the far side, one close to the upper
    // edge and one outside the sphere.
    for (const QPoint p : {QPoint(45, 45), QPoint(20, 30), QPoint(70, 60), QPoint(45, 7), QPoint(2, 2)}) {
        // Distances are measured from pixel centres, hence the half added to both coordinates.
        const double dx = p.x() + 0.5 - 45, dy = p.y() + 0.5 - 45, d = std::hypot(dx, dy);
        const QRgb got = sphere.pixel(p);
        if (d >= rs + 0.5) {
            EXPECT_EQ(qAlpha(got), 0) << p.x() << "," << p.y();
            continue;
        }
        // In the half pixel beyond the radius, 1 - (nx * nx + ny * ny) is slightly negative.
        // Limiting it to 0 keeps the root from giving NaN there.
        const double nx = dx / rs, ny = dy / rs, nz = std::sqrt(std::max(0.0, 1 - (nx * nx + ny * ny)));
        // A fifth of the brightness is ambient and four fifths depend on the angle to the light,
        // with 0.2 as the floor for the side turned away. At the middle pixel the product is about
        // 0.614, so 0.614 * 0.8 + 0.2 = 0.691, and the grey value is 176.
        const int want = int(std::lround(std::max(0.2, (nx * lx + ny * ly + nz * z0) * 0.8 + 0.2) * 255));
        // The edge is softened over one pixel: opaque up to half a pixel inside the radius,
        // transparent from half a pixel outside, and 128 exactly on it.
        const int alpha = d <= rs - 0.5 ? 255 : int(std::floor((rs + 0.5 - d) * 255 + 0.5));
        EXPECT_NEAR(qRed(got), want, 1) << p.x() << "," << p.y();
        EXPECT_EQ(qRed(got), qBlue(got));
        EXPECT_NEAR(qAlpha(got), alpha, 1);
    }
    // The lit side is brighter than the far side.
    EXPECT_GT(qRed(sphere.pixel(25, 25)), qRed(sphere.pixel(65, 65)));
}

// ---------------------------------------------------------------------------
// Library chooser and canvas panel, over the zip tests' library fixture:
//   1-Classic/1-Antique/011.jpg, 2-Pattern/5-Nature/005.png, 006.PNG,
//   3-Surface/001.jpg, 3-Surface/Empty/, 3-Surface/notes, top.png

QString libraryFixture()
{
    return QStringLiteral(PELOR_ZIP_DATA_DIR "/library.zip");
}

QStringList comboTexts(const PelorZipItem& item)
{
    // The rows in list order, with the indentation that marks a sub-folder kept in the text.
    QStringList texts;
    for (int i = 0; i < item.form().comboLib->count(); ++i)
        texts << item.form().comboLib->itemText(i);
    return texts;
}

TEST(LibraryChooser, ListsFoldersAndSelectsLocationsSilently)
{
    widgetApplication();
    Pelor::ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(libraryFixture()));
    PelorZipItem item;
    EXPECT_TRUE(item.isCustom());
    // A folder the archive lacks is refused. The same chooser opens an existing folder further
    // down, so the failure must leave it usable.
    EXPECT_FALSE(item.openZipFile(&model, QStringLiteral("4-Missing")));
    QSignalSpy spy(&item, &PelorZipItem::imageChanged);

    // A folder holding pictures only: its own name and "<Custom>..." (the
    // source texts: this program loads no catalogue).
    ASSERT_TRUE(item.openZipFile(&model, QStringLiteral("3-Surface")));
    EXPECT_EQ(comboTexts(item), (QStringList{QStringLiteral("3-Surface"), QStringLiteral("<Custom>...")}));
    EXPECT_TRUE(item.isCustom()); // a new chooser stays custom until a location selects a picture

    item.setUrl(QStringLiteral("zipframe://3-Surface/001.jpg"));
    EXPECT_FALSE(item.isCustom());
    const QImage& texture = item.image();
    EXPECT_EQ(texture.text(QStringLiteral("Url")), QStringLiteral("zipframe://3-Surface/001.jpg"));
    EXPECT_FALSE(texture.isNull());
    // The addresses are compared, not the pixels: a second call must hand out the image already
    // held.
    EXPECT_EQ(&item.image(), &texture); // decoded once

    // A folder with a sub-folder: the sub-folder is listed, its pictures shown.
    PelorZipItem classic;
    ASSERT_TRUE(classic.openZipFile(&model, QStringLiteral("1-Classic")));
    EXPECT_EQ(comboTexts(classic), (QStringList{QStringLiteral("1-Antique"), QStringLiteral("<Custom>...")}));
    classic.setUrl(QStringLiteral("zipframe://1-Classic/1-Antique/011.jpg"));
    EXPECT_FALSE(classic.isCustom());
    EXPECT_EQ(classic.image().text(QStringLiteral("Url")), QStringLiteral("zipframe://1-Classic/1-Antique/011.jpg"));
    // A removed entry: the first picture of its folder.
    PelorZipItem again;
    ASSERT_TRUE(again.openZipFile(&model, QStringLiteral("1-Classic")));
    // The archive has no 999.jpg. The chooser stays in the folder named by the location and takes
    // the one picture there, so an old record still shows something related.
    again.setUrl(QStringLiteral("zipframe://1-Classic/1-Antique/999.jpg"));
    EXPECT_EQ(again.image().text(QStringLiteral("Url")), QStringLiteral("zipframe://1-Classic/1-Antique/011.jpg"));
    // The whole archive: the folders with their sub-folders indented.
    PelorZipItem whole;
    // The empty name stands for the root of the archive.
    ASSERT_TRUE(whole.openZipFile(&model, QString()));
    EXPECT_EQ(comboTexts(whole).first(), QStringLiteral("1-Classic"));
    EXPECT_TRUE(comboTexts(whole).contains(QStringLiteral("    1-Antique")));
    EXPECT_EQ(comboTexts(whole).indexOf(QStringLiteral("    1-Antique")), 1);
    // A folder row after the first picture of its folder is not listed.
    EXPECT_FALSE(comboTexts(whole).contains(QStringLiteral("    Empty")));
    // The spy listens to the first chooser, so this says that opening a folder and setting a
    // location on it were silent. The other choosers are not watched.
    EXPECT_EQ(spy.count(), 0);

    // The user clicks a picture: one report.
    item.form().listArchive->setCurrentIndex(model.IndexByName(QStringLiteral("3-Surface/001.jpg")));
    // Changing the current index does not emit clicked, so the signal is sent by hand as the view
    // would for a mouse click.
    emit item.form().listArchive->clicked(item.form().listArchive->currentIndex());
    EXPECT_EQ(spy.count(), 1);
}

// The library fixture open, and a picture of the user's on disk: 40 x 30,
// green.
class LibraryChooserFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgetApplication();
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests need
        // not check the library or the picture again.
        ASSERT_TRUE(model.OpenArchive(libraryFixture()));
        QImage own(40, 30, QImage::Format_RGB32);
        own.fill(Qt::green);
        path = dir.filePath(QStringLiteral("own.png"));
        ASSERT_TRUE(own.save(path, "PNG"));
    }

    // The model belongs to the fixture and the choosers to the test bodies. They hold a pointer to
    // it and are destroyed first.
    Pelor::ZipModelTree model;
    QTemporaryDir dir;
    QString path;
};

TEST_F(LibraryChooserFiles, CustomFilesAndSettings)
{

    PelorZipItem item;
    ASSERT_TRUE(item.openZipFile(&model, QStringLiteral("3-Surface")));
    QSignalSpy spy(&item, &PelorZipItem::imageChanged);
    item.setUrl(QStringLiteral("osfile://") + path);
    EXPECT_TRUE(item.isCustom());
    EXPECT_EQ(item.image().text(QStringLiteral("Url")), QStringLiteral("osfile://") + path);
    EXPECT_EQ(item.image().size(), QSize(40, 30));
    // A missing file: the placeholder, the path kept.
    const QString missing = dir.filePath(QStringLiteral("gone.png"));
    // A plain path is accepted as well as a location; it is given the osfile scheme when read
    // back.
    item.setUrl(missing);
    EXPECT_EQ(item.image().text(QStringLiteral("Url")), QStringLiteral("osfile://") + missing);
    EXPECT_FALSE(item.image().isNull());
    EXPECT_EQ(spy.count(), 0);

    QSettings qsettings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    Pelor::TSettings<QSettings> store(&qsettings);
    // Back to the existing file before saving, so that the restored chooser has a picture to load
    // and not the placeholder.
    item.setUrl(path);
    {
        // The writing group lives in a block of its own, so it is closed before the read-only
        // group is opened on the same store.
        Pelor::SettingsGroupRW group(&store, QStringLiteral("Post"));
        item.saveSettings(group, QStringLiteral("Surface"));
    }
    PelorZipItem restored;
    // The library is opened before the settings are loaded, the same order as in the test below.
    ASSERT_TRUE(restored.openZipFile(&model, QStringLiteral("3-Surface")));
    const Pelor::SettingsGroupRO group(&store, QStringLiteral("Post"));
    restored.loadSettings(group, QStringLiteral("Surface"));
    EXPECT_TRUE(restored.isCustom());
    EXPECT_EQ(restored.image().text(QStringLiteral("Url")), QStringLiteral("osfile://") + path);
}

// "<Custom>..." chosen in the chooser's list while the file an earlier
// window remembered is gone: the file dialog opens, as it does with no file
// at all. A file chosen there is the picture; the dialog cancelled leaves
// the library's picture chosen, with no report.
TEST_F(LibraryChooserFiles, ACustomFileThatIsGoneIsChosenAgainInTheFileDialog)
{
    QSettings qsettings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    Pelor::TSettings<QSettings> store(&qsettings);
    {
        Pelor::SettingsGroupRW group(&store, QStringLiteral("Post/Surface"));
        // These are the three keys of a chooser's saved state, written directly to build a state
        // that saveSettings could not give here: the library picture is chosen while the
        // remembered disk file does not exist.
        group.setValue(QStringLiteral("isCustom"), false);
        group.setValue(QStringLiteral("diskFile"), dir.filePath(QStringLiteral("gone.png")));
        group.setValue(QStringLiteral("zipFile"), QStringLiteral("3-Surface/001.jpg"));
    }
    PelorZipItem item;
    ASSERT_TRUE(item.openZipFile(&model, QStringLiteral("3-Surface")));
    item.loadSettings(Pelor::SettingsGroupRO(&store, QStringLiteral("Post")), QStringLiteral("Surface"));
    // The saved choice is the library picture, so the missing file goes unnoticed until the
    // "<Custom>..." row is selected.
    ASSERT_FALSE(item.isCustom());
    QSignalSpy spy(&item, &PelorZipItem::imageChanged);

    // The dialog answered as the user would: the file typed in, or Cancel.
    int dialogs = 0;
    // Empty means the dialog is cancelled; otherwise it is the path to be chosen.
    QString answer;
    // Selecting the custom row does not return until the dialog is closed, so the test cannot
    // answer it in sequence. This timer fires inside the dialog's own event loop and answers from
    // there.
    QTimer answering;
    // A dialog still open after its answer refused it: it is cancelled.
    QPointer<QFileDialog> answered;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(top);
            // Dialogs that are not on screen, such as one already closed but not yet deleted, are
            // skipped, or they would be counted again.
            if (!dialog || !dialog->isVisible())
                continue;
            // A dialog met a second time did not accept its answer. Without this way out it would
            // stay open and the test would hang. The QPointer turns null when a dialog is deleted,
            // so a later one at the same address is not mistaken for it.
            if (dialog == answered) {
                dialog->reject();
                continue;
            }
            // Noted before the dialog is answered, because accept may itself wait in a nested
            // event loop.
            answered = dialog;
            ++dialogs;
            if (answer.isEmpty()) {
                dialog->reject();
            } else {
                // Typed into the name field, as a user does: selectFile alone
                // can be overridden by the dialog's own preselection (the
                // remembered file, which is gone) while its folder is still
                // being read, and the dialog then answers the accept with a
                // modal "File not found".
                if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    edit->setText(answer);
                else
                    dialog->selectFile(answer);
                // accept is protected in QFileDialog, so it is called by name through the
                // meta-object system.
                QMetaObject::invokeMethod(dialog, "accept");
            }
        }
    });
    answering.start(10);
    // A message box the dialog opens inside its accept is closed by a timer
    // of its own (the answering one waits in that accept) and fails the test.
    QStringList boxes;
    QTimer closing;
    QObject::connect(&closing, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                // The text is kept for the final check, and the box is dismissed so that the
                // accept waiting behind it can return.
                boxes << box->text();
                box->reject();
            }
    });
    closing.start(10);
    QComboBox* list = item.form().comboLib;
    // "<Custom>..." is the last row of the list.
    const int custom = list->count() - 1;

    // The call returns after the dialog has been cancelled. The list must go back to the library's
    // row without a report, since nothing was chosen in the end.
    list->setCurrentIndex(custom);
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(item.isCustom());
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(spy.count(), 0);

    answer = path;
    list->setCurrentIndex(custom);
    EXPECT_EQ(dialogs, 2);
    ASSERT_TRUE(item.isCustom());
    EXPECT_EQ(item.image().text(QStringLiteral("Url")), QStringLiteral("osfile://") + path);
    EXPECT_EQ(item.image().size(), QSize(40, 30));
    // The detour through row changes and the dialog counts as one edit.
    EXPECT_EQ(spy.count(), 1);

    // A file that was read is taken again without the dialog.
    list->setCurrentIndex(0);
    // Two changes of the list, to the library and back to the file, give two reports, from 1 to 3,
    // while the number of dialogs stays at 2.
    list->setCurrentIndex(custom);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(item.image().size(), QSize(40, 30));
    EXPECT_EQ(spy.count(), 3);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
}

TEST(CanvasPanel, DefaultsEditsResetAndPresets)
{
    widgetApplication();
    Pelor::ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(libraryFixture()));
    PostSurfUI panel;
    const auto& f = panel.form();
    EXPECT_EQ(f.tabWidget->currentIndex(), 0);
    EXPECT_TRUE(f.faceTMirror->isChecked());
    // The chooser shows the default texture; the record keeps its empty
    // location (no picture), which the canvas step reads otherwise.
    PostSurfOptions fresh;
    panel.getOptions(fresh);
    // Read before a library is open: the empty location must survive although the panel displays a
    // texture.
    EXPECT_TRUE(fresh == PostSurfOptions());

    ASSERT_TRUE(panel.openLibrary(&model, QStringLiteral("3-Surface")));
    QSignalSpy spy(&panel, &PostSurfUI::valueChanged);
    PostSurfOptions shown;
    shown.use = true;
    shown.url = QStringLiteral("zipframe://3-Surface/001.jpg");
    shown.scale = 250;
    // The modes the test meets are 0 for the simple button, 1 for the mirrored default and 2.
    shown.mode = 2;
    shown.lightX = 0.25;
    shown.lightY = -0.5;
    shown.brightness = 120;
    shown.embossment = 80;
    shown.distortion = 10;
    panel.setOptions(shown);
    PostSurfOptions back;
    panel.getOptions(back);
    EXPECT_TRUE(back == shown);

    // Clamped by the controls.
    PostSurfOptions wide = shown;
    wide.scale = 900;
    wide.brightness = 400;
    wide.embossment = -4;
    wide.distortion = 99;
    wide.lightX = 3;
    wide.lightY = 4;
    panel.setOptions(wide);
    panel.getOptions(back);
    // The upper limits are 400 for the scale, 150 for the brightness and 50 for the distortion,
    // and the embossment stops at 0. The light point (3, 4) is brought onto the unit circle as
    // (0.6, 0.8).
    EXPECT_EQ(back.scale, 400);
    EXPECT_EQ(back.brightness, 150);
    EXPECT_EQ(back.embossment, 0);
    EXPECT_EQ(back.distortion, 50);
    EXPECT_NEAR(back.lightX, 0.6, 1e-12);
    EXPECT_NEAR(back.lightY, 0.8, 1e-12);
    EXPECT_EQ(spy.count(), 0);

    // With the canvas off, any control switches it on and reports once.
    PostSurfOptions off;
    panel.setOptions(off);
    userEdit(f.faceBase, 70);
    // The edit checks "use" as a side effect, and the two together must be one report.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(f.faceIsApply->isChecked());
    f.faceTSimple->click();
    EXPECT_EQ(spy.count(), 2);
    // The switch itself is the exception: clicking it turns the canvas off again and leaves it
    // off, with the edited values kept.
    f.faceIsApply->click();
    EXPECT_EQ(spy.count(), 3);
    panel.getOptions(back);
    EXPECT_FALSE(back.use);
    EXPECT_EQ(back.brightness, 70);
    EXPECT_EQ(back.mode, 0);

    // Reset: nothing while off; on, back to the defaults and off.
    f.btnReset->click();
    EXPECT_EQ(spy.count(), 3);
    f.faceIsApply->click();
    f.btnReset->click();
    // One report for switching the canvas on and one for the reset, from 3 to 5. The reset's
    // changes to the individual controls are not reported separately.
    EXPECT_EQ(spy.count(), 5);
    panel.getOptions(back);
    EXPECT_FALSE(back.use);
    EXPECT_EQ(back.brightness, 50);
    EXPECT_EQ(back.mode, 1);

    // The user picks the chooser's picture: its location is the record's.
    emit f.faceTexture->imageChanged();
    EXPECT_EQ(spy.count(), 6);
    panel.getOptions(back);
    // The record's location was empty until now. The signal makes the panel adopt the location the
    // chooser displays, and it switches the canvas on.
    EXPECT_EQ(back.url, PostSurfUI::defaultTexture());
    EXPECT_TRUE(back.use);

    // Presets: the reader's record fills the panel, the panel writes it back.
    PresetValues preset;
    PostSurfWritePreset(preset, shown);
    // Written over the record's valid 250, to be limited to 400 by the reader before the panel
    // sees it.
    setPresetInt(preset, codeOf("kFsc"), 5000);
    PostSurfOptions read;
    PostSurfUI::readPreset(preset, read);
    EXPECT_EQ(read.scale, 400);
    panel.setOptions(read);
    PresetValues saved;
    panel.writePreset(saved);
    PresetValues want;
    PostSurfWritePreset(want, read);
    for (const auto& e : want.values)
        EXPECT_EQ(getPresetString(saved, e.code, "<absent>"), e.value) << e.code;
    // A light point of (0.125, -0.125) is written as 13 and -12.
    PostSurfOptions light = shown;
    light.lightX = 0.125;
    light.lightY = -0.125;
    panel.setOptions(light);
    PresetValues lp;
    panel.writePreset(lp);
    // 12.5 is rounded as floor(12.5 + 0.5) = 13 and -12.5 as floor(-12.5 + 0.5) = -12. Rounding
    // halves away from zero would give -13. The value 0.125 is exact in binary, so these are true
    // halves.
    EXPECT_EQ(getPresetInt(lp, codeOf("kFpx"), 0), 13);
    EXPECT_EQ(getPresetInt(lp, codeOf("kFpy"), 0), -12);
}

// ---------------------------------------------------------------------------
// Frame panel

// The frame folders of a texture library, with their folder entries.
QString frameLibraryFixture()
{
    return QStringLiteral(PELOR_ZIP_DATA_DIR "/../../filter/postart/panels/frame-library.zip");
}

// A record far from the defaults in every kind: the inner classic frame and
// both 3D sets on (their light and relief count only then).
FrameOptions shownFrameRecord()
{
    FrameOptions o;
    o.enabled = true;
    o.type = Partout;
    // The references below are into the record being built, so each group of lines edits one kind
    // in place.
    ClassicFrameOptions& c = o.classic;
    c.textureUrl = QStringLiteral("zipframe://1-Classic/1-Antique/011.jpg");
    c.brightness = -35;
    c.width = 72;
    c.flipVertical = true;
    c.scaleImage = true;
    c.mirror = true;
    c.averageBrightness = false;
    c.use3D = true;
    c.lightAzimuth = 60;
    c.lightAltitude = 30;
    c.contrast = 80;
    c.convexity = -20;
    c.bevelWidth = 7;
    PatternFrameOptions& p = o.pattern;
    p.textureUrl = QStringLiteral("zipframe://2-Pattern/5-Nature/006.PNG");
    p.brightness = 44;
    p.width = 12;
    p.flipVertical = p.flipHorizontal = true;
    p.tumble = true;
    p.tumbleCorners = false;
    p.randomTexture = true;
    p.randomCount = 17;
    p.randomSeed = 4321;
    StrokesFrameOptions& s = o.strokes;
    s.color = QColor(10, 120, 200);
    s.transparent = true;
    s.width = 9;
    s.strokeWidth = 3;
    s.strokeCount = 250;
    s.strokeLength = 90;
    s.randomSeed = 77;
    s.opacity = 15;
    VignetteFrameOptions& v = o.vignette;
    v.color = QColor(90, 60, 30);
    v.amount = 80;
    v.midpoint = 20;
    v.roundness = -60;
    v.feather = 5;
    v.shiftX = 29;
    v.shiftY = -29;
    PassePartoutOptions& m = o.passePartout;
    m.frameColor = QColor(250, 240, 200);
    m.frameWidth = 33;
    m.shearSlope = 1;
    m.shearWidth = 0;
    m.shadowPlay = 99;
    // The bevel's colour keeps its alpha, whereas the board's colour is stored without one; the
    // preset test checks both.
    m.shearColor = QColor(10, 20, 30, 128);
    m.cornerRounded = true;
    m.cornerFully = true;
    m.cornerSize = 40;
    m.lightAzimuth = 120;
    m.lightAltitude = 60;
    m.scaleImage = true;
    m.addClassicFrame = true;
    // Copied once the outer classic frame is complete. Width, contrast and bevel are then changed,
    // so a panel that mixed up the inner and the outer frame would be caught.
    m.classicFrame = c;
    // Must be off: the panel returns the inner frame unscaled whatever it was shown, so a record
    // with this set would not read back as itself.
    m.classicFrame.scaleImage = false;
    m.classicFrame.width = 5;
    m.classicFrame.contrast = 3;
    m.classicFrame.bevelWidth = 100;
    return o;
}

// Every kind of the two records compared (FrameOptions compares the shown one).
void expectSameFrames(FrameOptions a, FrameOptions b)
{
    // The records are taken by value because the loop below overwrites their switch and kind.
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.type, b.type);
    for (int t = Classic; t <= Partout; ++t) {
        // Both copies are switched on and set to the same kind, so operator== looks at that kind's
        // fields in turn. The loop relies on the kinds being consecutive numbers.
        a.enabled = b.enabled = true;
        a.type = b.type = t;
        EXPECT_TRUE(a == b) << "kind " << t;
    }
    // The strokes' colour counts even when transparent, as the preset keeps it.
    EXPECT_EQ(a.strokes.color, b.strokes.color);
}

TEST(FramePanel, ShowsTheDefaultsAndReadsRecordsBackAsShown)
{
    widgetApplication();
    Pelor::ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(frameLibraryFixture()));
    PostFrameUI panel;
    const auto& f = panel.form();
    EXPECT_FALSE(f.frameIsApply->isChecked());
    EXPECT_EQ(f.comboFrame->count(), 5);
    EXPECT_EQ(f.comboFrame->currentData().toInt(), int(Classic));
    EXPECT_EQ(f.stackedFrame->currentWidget(), f.pageClassic);
    // The board and its inner frame share a page, and the board's side is the one in front at
    // first.
    EXPECT_TRUE(f.passeOuterBtn->isChecked());
    EXPECT_FALSE(f.classic.frame3DOption->isEnabled());
    // Before a library opens, the records' empty locations pass through.
    FrameOptions fresh;
    panel.getOptions(fresh);
    expectSameFrames(fresh, FrameOptions());

    ASSERT_TRUE(panel.openLibraries(&model, QStringLiteral("1-Classic"), QStringLiteral("2-Pattern")));
    QSignalSpy spy(&panel, &PostFrameUI::valueChanged);
    const FrameOptions shown = shownFrameRecord();
    panel.setOptions(shown);
    EXPECT_EQ(f.stackedFrame->currentWidget(), f.pagePartout);
    EXPECT_TRUE(f.classic.frame3DOption->isEnabled());
    // One of the values that differ between the two tumble switches, which shows they are not tied
    // together.
    EXPECT_FALSE(f.objectCornerTumbl->isChecked());
    EXPECT_FALSE(f.strokeColorFrame->isEnabled()) << "a transparent stroke has no colour to choose";
    FrameOptions back;
    panel.getOptions(back);
    expectSameFrames(back, shown);
    EXPECT_EQ(back.classic.textureUrl, shown.classic.textureUrl);
    EXPECT_EQ(back.pattern.textureUrl, shown.pattern.textureUrl);

    // A shift of 0.29 is 29 hundredths (28.999... truncated would be 28).
    EXPECT_EQ(back.vignette.shiftX, 29);
    EXPECT_EQ(back.vignette.shiftY, -29);

    // One page filled or read: the others stay as they were.
    FrameOptions strokesOnly;
    strokesOnly.type = Strokes;
    // The second argument limits the call to the strokes page. The other pages keep what the full
    // record put there.
    panel.setOptions(strokesOnly, Strokes);
    FrameOptions partly = shown;
    panel.getOptions(partly, Vignette);
    // The switch and the kind are read whichever page is asked for. They come from the record just
    // shown, which is off and of the strokes kind.
    EXPECT_FALSE(partly.enabled);
    EXPECT_EQ(partly.type, int(Strokes));
    // The target already held 9 and the panel now holds 50. Still finding 9 proves that the
    // strokes page was not read.
    EXPECT_EQ(partly.strokes.width, shown.strokes.width) << "not read";
    EXPECT_EQ(partly.vignette.amount, shown.vignette.amount);
    panel.getOptions(back);
    EXPECT_EQ(back.strokes.width, 50);
    EXPECT_EQ(back.vignette.midpoint, shown.vignette.midpoint) << "not filled";

    // A vignette with a negative amount shows black and the absolute value;
    // the inner frame never scales; a kind outside 1..5 selects no item.
    FrameOptions odd = shown;
    odd.vignette.amount = -30;
    odd.passePartout.classicFrame.scaleImage = true;
    odd.type = 9;
    panel.setOptions(odd);
    // With no item selected the page stack has nothing to follow, so the strokes page stays in
    // view and the kind is read back as 0.
    EXPECT_EQ(f.comboFrame->currentIndex(), -1);
    EXPECT_EQ(f.stackedFrame->currentWidget(), f.pageStrokes) << "the page shown before";
    panel.getOptions(back);
    EXPECT_EQ(back.type, 0);
    EXPECT_EQ(back.vignette.amount, 30);
    EXPECT_EQ(back.vignette.color, QColor(Qt::black));
    EXPECT_FALSE(back.passePartout.classicFrame.scaleImage);

    // Values outside the controls' ranges are limited by them.
    FrameOptions wide;
    wide.classic.width = 500;
    wide.classic.brightness = -500;
    wide.pattern.randomCount = 1;
    wide.strokes.strokeCount = 1000;
    wide.passePartout.shearWidth = -3;
    panel.setOptions(wide);
    panel.getOptions(back);
    // The limits met here are 100 for the classic width, -100 for its brightness, 2 for the number
    // of random patterns, 300 for the strokes and 0 for the bevel's width.
    EXPECT_EQ(back.classic.width, 100);
    EXPECT_EQ(back.classic.brightness, -100);
    EXPECT_EQ(back.pattern.randomCount, 2);
    EXPECT_EQ(back.strokes.strokeCount, 300);
    EXPECT_EQ(back.passePartout.shearWidth, 0);
    EXPECT_EQ(spy.count(), 0) << "showing a record reports nothing";
}

TEST(FramePanel, EveryUserEditSwitchesTheFrameOnAndIsReportedOnce)
{
    widgetApplication();
    PostFrameUI panel;
    const auto& f = panel.form();
    QSignalSpy spy(&panel, &PostFrameUI::valueChanged);
    // Run after each edit: one report, and the frame switched on by it. Then the defaults are
    // shown again, which switches the frame off, so the next edit has to switch it on by itself.
    const auto once = [&](const char* what) {
        EXPECT_EQ(spy.count(), 1) << what;
        EXPECT_TRUE(f.frameIsApply->isChecked()) << what;
        spy.clear();
        panel.setOptions(FrameOptions());
        EXPECT_EQ(spy.count(), 0);
    };
    int edited = 0;
    for (PelorParam* p : panel.findChildren<PelorParam*>()) {
        if (!p->isEnabled())
            continue;
        // The new value must differ from the old one, or the control would have nothing to report.
        // One step up is taken, or the minimum when the control already stands at its maximum.
        userEdit(p, p->value() == p->spinBox()->maximum() ? p->spinBox()->minimum() : p->value() + 1);
        once(qPrintable(p->objectName()));
        ++edited;
    }
    // Without this count the loop would pass even if it had found no controls at all.
    EXPECT_EQ(edited, 20) << "all but the random seed, off without random patterns";
    for (Pelor::GUI::PopupSlider* s : panel.findChildren<Pelor::GUI::PopupSlider*>()) {
        // The signal is raised directly on the slider, so this checks the panel's connection to
        // it.
        emit s->valueChanged(s->value() + 1);
        once(qPrintable(s->objectName()));
    }
    for (Pelor::GUI::colorButton* b : panel.findChildren<Pelor::GUI::colorButton*>()) {
        b->setColor(QColor(12, 34, 56));
        once(qPrintable(b->objectName()));
    }
    for (QAbstractButton* b : panel.findChildren<QAbstractButton*>()) {
        const QString name = b->objectName();
        bool inChooser = false;
        // The parents are searched up to the top, so a button at any depth inside a texture
        // chooser is left out; choosers report through imageChanged, which is tested further down.
        for (QObject* o = b->parent(); o; o = o->parent())
            inChooser = inChooser || qobject_cast<PelorZipItem*>(o);
        // The frame's own switch is tested separately at the end, since it turns the frame off as
        // well as on. click() does nothing on a disabled button, so those are skipped too.
        if (name == QLatin1String("frameIsApply") || !b->isCheckable() || !b->isEnabled() || inChooser ||
            name == QLatin1String("passeOuterBtn"))
            continue;
        b->click();
        once(qPrintable(name));
    }
    f.vintageShift->setValue(QPointF(0.5, 0.25));
    emit f.vintageShift->valueChanged(QPointF(0.5, 0.25));
    once("vintageShift");
    emit f.passeSunPointS->valueChanged(QPointF(0.5, 0.5));
    once("passeSunPointS");
    emit f.objectTexture->imageChanged();
    once("objectTexture");

    // The kind: its page is shown and the frame switched on.
    f.comboFrame->setCurrentIndex(f.comboFrame->findData(int(Vignette)));
    // The page must already have changed when the report is checked, and once() shows the defaults
    // afterwards, which would bring the classic page back.
    EXPECT_EQ(f.stackedFrame->currentWidget(), f.pageVintage);
    once("comboFrame");

    // "Use Frame" itself reports its own state, once each way.
    f.frameIsApply->click();
    // The frame is off at this point, because the last once() showed a default record. The first
    // click therefore switches it on and the second off.
    EXPECT_EQ(spy.count(), 1);
    f.frameIsApply->click();
    EXPECT_EQ(spy.count(), 2);
    FrameOptions back;
    panel.getOptions(back);
    EXPECT_FALSE(back.enabled);
}

TEST(FramePanel, ResetsActOnlyOnChangedSettingsAndKeepTheTexture)
{
    widgetApplication();
    PostFrameUI panel;
    const auto& f = panel.form();
    QSignalSpy spy(&panel, &PostFrameUI::valueChanged);
    const FrameOptions defaults;
    const struct {
        const char* name;
        QPushButton* button;
        std::function<void(FrameOptions&)> change;
        // False means the button must find nothing to reset. The loop then also checks that the
        // whole record is untouched.
        bool reports;
        std::function<void(const FrameOptions&)> check;
    } cases[] = {
        {"classic at its defaults", f.classic.frameResetBtn, [](FrameOptions&) {}, false, {}},
        {"classic 3D values while 3D is off count as equal", f.classic.frameResetBtn,
         [](FrameOptions& o) {
             // Three fields are changed, but they belong to the relief, which is off. The frame
             // counts as being at its defaults, so the click must leave even these values alone.
             o.classic.contrast = 5;
             o.classic.lightAzimuth = 100;
             o.classic.bevelWidth = 2;
         },
         false,
         [](const FrameOptions& o) {
             EXPECT_EQ(o.classic.contrast, 5);
             EXPECT_EQ(o.classic.bevelWidth, 2);
         }},
        {"classic width", f.classic.frameResetBtn,
         [](FrameOptions& o) {
             o.classic.width = 90;
             o.classic.scaleImage = true;
             o.classic.textureUrl = QStringLiteral("zipframe://1-Classic/other.jpg");
         },
         true,
         [](const FrameOptions& o) {
             EXPECT_EQ(o.classic.width, 40);
             EXPECT_FALSE(o.classic.scaleImage);
             // The reset covers the frame's settings but not the choice of picture.
             EXPECT_EQ(o.classic.textureUrl, QStringLiteral("zipframe://1-Classic/other.jpg"));
             EXPECT_FALSE(o.enabled);
         }},
        {"pattern seed", f.objectResetBtn, [](FrameOptions& o) { o.pattern.tumble = false; }, true,
         [](const FrameOptions& o) { EXPECT_TRUE(o.pattern.tumble); }},
        {"strokes at defaults", f.strokeResetBtn, [](FrameOptions&) {}, false, {}},
        {"strokes switch the frame on", f.strokeResetBtn, [](FrameOptions& o) { o.strokes.opacity = 3; }, true,
         [](const FrameOptions& o) {
             EXPECT_EQ(o.strokes.opacity, 60);
             // The record was shown switched off, and the strokes reset turns the frame on. The
             // classic and vignette resets in this table must leave it off.
             EXPECT_TRUE(o.enabled);
         }},
        {"vignette", f.vintageResetBtn, [](FrameOptions& o) { o.vignette.shiftY = 40; }, true,
         [](const FrameOptions& o) {
             EXPECT_EQ(o.vignette.shiftY, 0);
             EXPECT_FALSE(o.enabled);
         }},
        {"passe-partout: only the inner frame switch differs", f.passeResetBtn,
         [](FrameOptions& o) { o.passePartout.addClassicFrame = true; }, false,
         [](const FrameOptions& o) { EXPECT_TRUE(o.passePartout.addClassicFrame); }},
        {"passe-partout board", f.passeResetBtn,
         [](FrameOptions& o) {
             o.passePartout.shadowPlay = 2;
             o.passePartout.scaleImage = true;
             o.passePartout.addClassicFrame = true;
             o.passePartout.classicFrame.width = 77;
         },
         true,
         [](const FrameOptions& o) {
             EXPECT_EQ(o.passePartout.shadowPlay, 50);
             EXPECT_FALSE(o.passePartout.scaleImage);
             // When another board setting does differ, the reset that follows switches the inner
             // frame off too, yet keeps that frame's own settings.
             EXPECT_FALSE(o.passePartout.addClassicFrame);
             EXPECT_EQ(o.passePartout.classicFrame.width, 77) << "the inner frame is kept";
         }},
        {"inner classic frame", f.passe.frameResetBtn,
         [](FrameOptions& o) {
             o.passePartout.classicFrame.width = 77;
             o.passePartout.shadowPlay = 2;
         },
         true,
         [](const FrameOptions& o) {
             EXPECT_EQ(o.passePartout.classicFrame.width, 40);
             // The reverse of the row above: resetting the inner frame leaves the board's values
             // alone.
             EXPECT_EQ(o.passePartout.shadowPlay, 2);
         }},
    };
    for (const auto& c : cases) {
        FrameOptions o = defaults;
        c.change(o);
        panel.setOptions(o);
        // Cleared after the record has been shown, so the count belongs to the click alone.
        spy.clear();
        c.button->click();
        EXPECT_EQ(spy.count(), c.reports ? 1 : 0) << c.name;
        FrameOptions back;
        panel.getOptions(back);
        if (c.check)
            c.check(back);
        if (!c.reports) {
            FrameOptions want = o;
            // The expected record is adjusted because the panel gives back the inner frame's
            // scaling as off in every case.
            want.passePartout.classicFrame.scaleImage = false;
            expectSameFrames(back, want);
        }
    }
}

TEST(FramePanel, RandomPatternsOnlyForLibraryPictures)
{
    widgetApplication();
    Pelor::ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(frameLibraryFixture()));
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("own.png"));
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(disk));

    PostFrameUI panel;
    const auto& f = panel.form();
    ASSERT_TRUE(panel.openLibraries(&model, QStringLiteral("1-Classic"), QStringLiteral("2-Pattern")));
    FrameOptions o;
    o.type = Objects;
    o.pattern.randomTexture = true;
    panel.setOptions(o);
    // The texture location is empty, which still counts as a library picture, so random patterns
    // are offered.
    EXPECT_TRUE(f.objectRandomUse->isEnabled());
    EXPECT_TRUE(f.objectCountFrame->isEnabled());
    EXPECT_TRUE(f.objectRandomSeed->isEnabled());
    f.objectRandomUse->click();
    // The count and the seed depend on the switch and go grey with it, while the switch stays
    // usable.
    EXPECT_FALSE(f.objectCountFrame->isEnabled());
    EXPECT_FALSE(f.objectRandomSeed->isEnabled());

    o.pattern.textureUrl = disk;
    // The record still has random patterns on, although the switch was just clicked off, so
    // showing it checks the box again. The disk picture has no neighbours to pick from, and the
    // box is greyed out.
    panel.setOptions(o);
    EXPECT_FALSE(f.objectRandomUse->isEnabled());
    EXPECT_FALSE(f.objectCountFrame->isEnabled());
    EXPECT_FALSE(f.objectRandomSeed->isEnabled());
    FrameOptions back;
    panel.getOptions(back);
    EXPECT_TRUE(back.pattern.randomTexture) << "disabled, still checked and read";
    EXPECT_EQ(back.pattern.textureUrl, QStringLiteral("osfile://") + disk);
}

TEST(FramePanel, PresetsAndSettingsRoundTrip)
{
    widgetApplication();
    Pelor::ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(frameLibraryFixture()));
    PostFrameUI panel;
    ASSERT_TRUE(panel.openLibraries(&model, QStringLiteral("1-Classic"), QStringLiteral("2-Pattern")));
    FrameOptions shown = shownFrameRecord();
    // The negative amount makes what is shown differ from what is read back, so the preset must
    // carry the panel's 30 and black and not the record's own values.
    shown.vignette.amount = -30;
    panel.setOptions(shown);
    PresetValues preset;
    panel.writePreset(preset);
    EXPECT_EQ(preset.values.size(), size_t(65));
    EXPECT_EQ(getPresetInt(preset, codeOf("fVAm"), 0), 30) << "written back as its absolute value";
    // The bevel's colour is stored with its alpha of 128. The board's is stored opaque, since
    // QColor::rgb() fills in an alpha of 255.
    EXPECT_EQ(getPresetUInt(preset, codeOf("fPSC"), 0), QColor(10, 20, 30, 128).rgba());
    EXPECT_EQ(getPresetUInt(preset, codeOf("fPFC"), 0), QColor(250, 240, 200).rgb());
    FrameOptions read;
    PostFrameUI::readFramePreset(preset, read);
    FrameOptions back;
    panel.getOptions(back);
    // The reader applied to the preset and the panel itself must give the same record for the five
    // kinds.
    expectSameFrames(read, back);
    EXPECT_EQ(read.vignette.color, QColor(Qt::black));

    PresetValues off;
    PostFrameUI::writeFrameOff(off);
    // Switching the frame off in a preset takes this single code; no settings are written along
    // with it.
    ASSERT_EQ(off.values.size(), size_t(1));
    EXPECT_EQ(getPresetString(off, codeOf("fPap"), "<absent>"), QStringLiteral("0"));

    // The choosers' states under "PostFrame/Classic", "Objects", "Partout".
    QTemporaryDir dir;
    QSettings qsettings(dir.filePath(QStringLiteral("frame.ini")), QSettings::IniFormat);
    Pelor::TSettings<QSettings> store(&qsettings);
    {
        Pelor::SettingsGroupRW root(&store, QStringLiteral("Post"));
        // The group name given here is the level between "Post" and the choosers' own names in the
        // keys read below.
        panel.saveSettings(root, QStringLiteral("PostFrame"));
    }
    const Pelor::SettingsGroupRO root(&store, QStringLiteral("Post"));
    EXPECT_EQ(root.value(QStringLiteral("PostFrame/Objects/zipFile")).toString(),
              QStringLiteral("2-Pattern/5-Nature/006.PNG"));
    for (const char* chooser : {"Classic", "Partout"})
        EXPECT_EQ(root.value(QStringLiteral("PostFrame/%1/zipFile").arg(QLatin1String(chooser))).toString(),
                  QStringLiteral("1-Classic/1-Antique/011.jpg"));
    PostFrameUI other;
    ASSERT_TRUE(other.openLibraries(&model, QStringLiteral("1-Classic"), QStringLiteral("2-Pattern")));
    QSignalSpy spy(&other, &PostFrameUI::valueChanged);
    other.loadSettings(root, QStringLiteral("PostFrame"));
    EXPECT_EQ(spy.count(), 0);
    FrameOptions restored;
    other.getOptions(restored);
    // The second panel was shown no record, so this location can only have come from the settings.
    EXPECT_EQ(restored.pattern.textureUrl, QStringLiteral("zipframe://2-Pattern/5-Nature/006.PNG"));
}

TEST(DecorationPage, TheResultCarriesTheFrameEditedInThePanel)
{
    widgetApplication();
    using namespace Pelor::DataStorage;
    const PixelFormat rgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);
    PixelPlane painting(rgba.channelSet(), -1, Pelor::ISize(64, 64), nullptr);
    std::vector<uint8_t> white(64 * 64 * 4, 255);
    setData(painting, painting.rect(), white.data(), 0, rgba);
    PostArtPage page;
    DataPyramid result(PixelFormat(rgba), painting.size());
    page.filter().setImage(&painting, &result);
    const Region whole(painting.rect());
    ASSERT_TRUE(page.updateResult(whole));
    std::vector<uint8_t> px(white.size());
    getData(PixelPlane(result), painting.rect(), px.data(), 0, rgba);
    // With no step switched on, the result must be the painting byte for byte.
    EXPECT_EQ(px, white) << "nothing in use";

    // The user picks a black vignette: the next pass darkens the corners,
    // though no record was shown to the page since.
    const auto& f = page.framePanel()->form();
    f.comboFrame->setCurrentIndex(f.comboFrame->findData(int(Vignette)));
    f.vintageColor->setColor(QColor(Qt::black));
    // The second pass has to read the panels' present state, since the edits above reached the
    // page through the widgets alone.
    ASSERT_TRUE(page.updateResult(whole));
    getData(PixelPlane(result), painting.rect(), px.data(), 0, rgba);
    EXPECT_LT(px[0], 200) << "corner";
    // The index is that of the red byte of the pixel at (32, 32): 32 rows of 64 pixels plus 32,
    // times 4 bytes.
    EXPECT_EQ(px[(32 * 64 + 32) * 4], 255) << "centre";
    EXPECT_TRUE(page.filter().appliedOptions().frame.enabled);
}

// Requests that arrive while a run is under way (here from the result's
// update announcement, which comes at the end of each run) are merged and
// applied in one further run over the merged region only.
TEST(DecorationPage, RequestsDuringARunAreMergedIntoOneFurtherRun)
{
    widgetApplication();
    using namespace Pelor::DataStorage;
    const PixelFormat rgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);
    const Pelor::ISize size(128, 96);
    PixelPlane painting(rgba.channelSet(), -1, size, nullptr);
    const auto paint = [&](const Pelor::IRect& r, uint8_t v) {
        // The same value fills the four channels, so 0 means transparent black and 255 opaque
        // white.
        const std::vector<uint8_t> bytes(size_t(r.area()) * 4, v);
        setData(painting, r, bytes.data(), 0, rgba);
    };
    paint(painting.rect(), 255);
    PostArtPage page;
    DataPyramid result(PixelFormat(rgba), size);
    page.filter().setImage(&painting, &result);
    // The three rectangles do not touch, so the merged region consists of separate parts.
    const Pelor::IRect asked[] = {Pelor::IRect(0, 0, 10, 10), Pelor::IRect(40, 30, 60, 50),
                                  Pelor::IRect(100, 80, 128, 96)};
    // Lies within the bounding box of the three requests but outside each of them. A merge that
    // simply took the bounding box would include it.
    const Pelor::IRect notAsked(70, 5, 90, 20);
    int runs = 0;
    QObject::connect(&result, &DataPyramid::Updated, [&](int) {
        // Requests are made during the first run only. Without this return, the further run would
        // ask again from its own announcement and there would be no end.
        if (++runs != 1)
            return;
        for (const Pelor::IRect& r : asked) {
            paint(r, 0);
            // The call returns true although the work is put off until the present run is over.
            EXPECT_TRUE(page.updateResult(Region(r)));
        }
        // The painting is changed here without a request, so the result must go on showing the old
        // white at this place.
        paint(notAsked, 0);
    });
    ASSERT_TRUE(page.updateResult(Region(painting.rect())));
    // The full run and one more. Had each request started its own run, the count would be 4. Both
    // are over when the outer call returns.
    EXPECT_EQ(runs, 2);
    std::vector<uint8_t> px(size_t(size.w) * size_t(size.h) * 4);
    getData(PixelPlane(result), painting.rect(), px.data(), 0, rgba);
    const auto at = [&](int x, int y) { return px[(size_t(y) * size_t(size.w) + size_t(x)) * 4]; };
    for (const Pelor::IRect& r : asked)
        EXPECT_EQ(at(r.left, r.top), 0) << r.left << ", " << r.top;
    EXPECT_EQ(at(notAsked.left, notAsked.top), 255) << "outside the merged region";
    EXPECT_EQ(at(64, 64), 255);
    EXPECT_FALSE(QApplication::overrideCursor()) << "the wait cursor is restored";
}

TEST(CanvasPanel, KeepsALibraryTextureWhileNoLibraryIsOpen)
{
    widgetApplication();
    PostSurfUI panel;
    PostSurfOptions o;
    o.use = true;
    o.url = QStringLiteral("zipframe://3-Surface/017.jpg");
    // The location cannot be resolved without a library. The record must keep it, or opening the
    // panel before the library would replace the user's texture.
    panel.setOptions(o);
    PostSurfOptions back;
    panel.getOptions(back);
    EXPECT_EQ(back.url, o.url);
}

} // namespace

} // namespace DecorationPanelsTestFile
