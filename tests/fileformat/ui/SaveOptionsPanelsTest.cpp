// The save option panels, shown offscreen and clicked with QTest, read back
// through the sets they edit: feature boxes with the warning icon and
// Attention, the BMP exclusions and bit depths, TGA packing, WebP lossless,
// the clamped values that reach the value slots, the profile box text, the
// TIFF panel's compression rules, and the parameter widgets driven as the
// user drives them (typed values and slider keys) read back in the set.
// Tables go over every feature box of every panel and over each panel's
// form (size, heading, signal and slots).

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptionsBMP.h"
#include "fileformat/core/FileSaveOptionsJpeg.h"
#include "fileformat/core/FileSaveOptionsPNG.h"
#include "fileformat/core/FileSaveOptionsTGA.h"
#include "fileformat/core/FileSaveOptionsTiff.h"
#include "fileformat/core/FileSaveOptionsWebp.h"
#include "fileformat/core/FileSaveOptionsPDF.h"
#include "fileformat/core/FileSaveOptionsPSD.h"
#include "fileformat/core/FileSaveOptionsPelor.h"
#include "fileformat/panels/SaveOptionsBaseWidget.h"
#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/PelorSpinBox.h"
#include "tests/fileformat/ApplicationEnvironment.h"

#include <QCheckBox>
#include <QLabel>
#include <QMetaMethod>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace SaveOptionsPanelsTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::Test::clearOptionsGroup;
using Pelor::Test::optionsGroup;

// The comma expression runs formatApplicationEnvironment() for its effect and then yields true, so
// the bool merely gives the call a place at namespace scope. It runs during static initialization,
// before any test body builds a widget.
const bool kEnvironment = (Pelor::Test::formatApplicationEnvironment(), true);

constexpr uint32_t kAll = 0xFFF;

// Holds a save-option set together with the panel that the set made, for one test. The set's type
// is deduced from the constructor argument, so `Panel png(new FileSaveOptionsPNG(...))` gives a
// Panel<FileSaveOptionsPNG>. The set lives as long as this helper holds `ptr`; `widget` is a
// borrowed pointer that nothing here deletes.
template <class Set>
struct Panel {
    // Takes over a freshly allocated set, which must have a panel, since the pointer is used
    // without a null check. The tests pass true as the last constructor argument of each set they
    // build.
    explicit Panel(Set* set) : ptr(set)
    {
        // An unchecked downcast: m_panel has to hold a SaveOptionsBaseWidget. Concrete panel
        // classes are not named here, which is why the tests reach controls by object name.
        widget = static_cast<SaveOptionsBaseWidget*>(set->m_panel.data());
        // Showing the panel settles its layout, and click() takes its point from the resulting
        // height of the button.
        widget->show();
    }
    // `ptr` is held through the base type, so the cast brings back the concrete set and
    // `png->m_interlaced` reaches a member that the base does not offer.
    Set* operator->() const { return static_cast<Set*>(ptr.get()); }
    template <class W = QCheckBox>
    W* child(const char* name) const
    {
        // The search is recursive and matches both the object name and the type W. EXPECT is used
        // because ASSERT cannot return from a function with a result; a missing child is reported
        // by name and null is still handed back, so a caller must check it where it wants to stop
        // cleanly.
        W* w = widget->findChild<W*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Clicks on the indicator: a stretched box takes clicks only on its
    // indicator and text, not on the whole widget.
    void click(const char* name) const
    {
        // Looked up as QAbstractButton so that the same helper serves check boxes and radio
        // buttons.
        QAbstractButton* button = child<QAbstractButton>(name);
        // The point is 8 pixels from the left edge at half height: a box 20 pixels high is clicked
        // at (8, 10).
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    FileSaveOptionsPtr ptr;
    SaveOptionsBaseWidget* widget;
};

// Tells whether an icon is set at all; it does not compare it with the warning icon.
bool hasIcon(QAbstractButton* button) { return !button->icon().isNull(); }

using Pelor::GUI::Param;

// Types the value into the parameter widget's spin box over its whole text
// and ends the edit with Return, as the user does.
void typeValue(Param* param, int value)
{
    // The first spinBox() gives the wrapper widget, the second the QSpinBox inside it, which is
    // the one that takes keys.
    QSpinBox* box = param->spinBox()->spinBox();
    box->setFocus();
    // The selection makes the digits replace the old text. Without it a 3 typed into a box showing
    // 6 would be added to the 6, and the two-digit result would fall outside a range of 0 to 9.
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Return);
}

// A key on the parameter widget's slider (Home, End, Left, Right).
void slideKey(Param* param, Qt::Key key) { QTest::keyClick(param->slider(), key); }

// Reads the caption from the QLabel named "label" inside the parameter widget. The search starts
// at the parameter widget because a panel's own heading has the same object name. With no label
// the result is an empty string, so the comparison fails instead of the test crashing.
QString captionOf(Param* param)
{
    QLabel* label = param->findChild<QLabel*>(QStringLiteral("label"));
    return label ? label->text() : QString();
}

// The feature-box tests read a non-null icon as the warning. Checking the icon by itself separates
// a missing resource from a panel that fails to set it.
TEST(SaveOptionsPanels, WarningIconIsCompiledIn) { EXPECT_FALSE(saveOptionsWarningIcon().isNull()); }

// Follows one feature box through a full cycle of clicks, then the panel's plain boxes and its
// value slot. A feature box changes three things together: the used bit, the lost bit and the
// icon.
TEST(SaveOptionsPanels, PngTransparencyTogglesLostBitIconAndAttention)
{
    // Choices are remembered per settings section, so values left by an earlier run could open the
    // box unchecked and turn the meaning of each click around.
    clearOptionsGroup(QStringLiteral("Panels"));
    Panel png(new FileSaveOptionsPNG(nullptr, 2, -1, 0xF, 0, QStringLiteral("Panels"), true));
    QCheckBox* alpha = png.child("chAlpha");
    ASSERT_TRUE(alpha && alpha->isEnabled() && alpha->isChecked());
    EXPECT_FALSE(hasIcon(alpha));
    // The signal is looked up by its text in the meta-object of the actual panel class, as
    // `widget` has only the base type. A spy made here counts the clicks that follow and nothing
    // from construction.
    QSignalSpy attention(png.widget, SIGNAL(Attention(int)));
    png.click("chAlpha");
    // The used and lost bits move in opposite directions: dropping transparency clears Alpha and
    // sets LostAlpha.
    EXPECT_EQ(png->m_lostFeatures & LostAlpha, uint32_t(LostAlpha));
    EXPECT_EQ(png->m_usedFeatures & Alpha, 0u);
    EXPECT_TRUE(hasIcon(alpha));
    png.click("chAlpha");
    EXPECT_EQ(png->m_lostFeatures & LostAlpha, 0u);
    EXPECT_FALSE(hasIcon(alpha));
    ASSERT_EQ(attention.count(), 2);
    // The signal carries the lost-features word after the change. No other feature is lost here,
    // so it is LostAlpha after the first click and 0 after the second.
    EXPECT_EQ(attention.at(0).at(0).toInt(), int(LostAlpha));
    EXPECT_EQ(attention.at(1).at(0).toInt(), 0);

    png.click("chInterlaced");
    EXPECT_TRUE(png->m_interlaced);
    png.click("chResolution");
    // The starting state of this box is not assumed; the record is compared with whatever the box
    // shows after the click.
    EXPECT_EQ(png->m_resolution, png.child("chResolution")->isChecked());
    typeValue(png.child<Param>("Compression"), 3);
    EXPECT_EQ(png->m_compression, 3);
    // Calls the slot by name and so passes by the parameter widget, whose range of 0 to 9 could
    // not send 12 or -4. The slot must clamp by itself: 12 becomes 9 and -4 becomes 0.
    QMetaObject::invokeMethod(png.widget, "on_Compression_valueChanged", Q_ARG(int, 12));
    EXPECT_EQ(png->m_compression, 9);
    QMetaObject::invokeMethod(png.widget, "on_Compression_valueChanged", Q_ARG(int, -4));
    EXPECT_EQ(png->m_compression, 0);
    EXPECT_EQ(attention.count(), 2); // only feature boxes signal
}

// A box for something the format cannot store is disabled and unchecked but carries no warning,
// since the user has no choice to make there.
TEST(SaveOptionsPanels, WithoutAlphaCapabilityTransparencyIsOffWithoutIcon)
{
    // 0xB differs from the 0xF used above in the bit 0x4, and without it the transparency box is
    // disabled. LostAlpha is passed in on purpose: the set has to come out with that bit cleared.
    Panel png(new FileSaveOptionsPNG(nullptr, 2, -1, 0xB, LostAlpha, QString(), true));
    QCheckBox* alpha = png.child("chAlpha");
    EXPECT_FALSE(alpha->isEnabled());
    EXPECT_FALSE(alpha->isChecked());
    EXPECT_FALSE(hasIcon(alpha));
    EXPECT_EQ(png->m_lostFeatures & LostAlpha, 0u);
}

// The name is put in the text of the profile box, in quotes after "Profile: ", and does not appear
// in InfoText(). The BMP panel accepts the same call and leaves its box text as it was.
TEST(SaveOptionsPanels, ProfileNameGoesOnTheProfileBoxOnly)
{
    Panel png(new FileSaveOptionsPNG(nullptr, 2, -1, 0xF, 0, QString(), true));
    png.widget->SetProfileName(QStringLiteral("sRGB IEC61966-2.1"));
    EXPECT_EQ(png.child("chProfile")->text(), QStringLiteral("Profile: 'sRGB IEC61966-2.1'"));
    EXPECT_TRUE(png.widget->InfoText().isEmpty());
    Panel bmp(new FileSaveOptionsBMP(nullptr, 2, -1, 0xF, 0, QString(), true));
    bmp.widget->SetProfileName(QStringLiteral("X"));
    EXPECT_EQ(bmp.child("chProfile")->text(), QStringLiteral("Profile"));
}

// Whichever of the two boxes is clicked last wins: the other is cleared both on screen and in the
// record, so the two are not set together. The second half shows how the bit depth follows
// transparency.
TEST(SaveOptionsPanels, BmpCompressAndFlipExcludeEachOther)
{
    // The two sets below read different sections, so both are emptied. The first clicks rely on
    // flip and compression starting switched off.
    clearOptionsGroup(QStringLiteral("FileOptions/BMP"));
    clearOptionsGroup(QStringLiteral("Rgb"));
    // The second constructor argument is 1 here and 2 for the `rgb` set; the compression box is
    // enabled for the first and disabled for the second.
    Panel gray(new FileSaveOptionsBMP(nullptr, 1, -1, 0xF, 0, QString(), true));
    EXPECT_TRUE(gray.child("chCompress")->isEnabled());
    EXPECT_FALSE(gray.child("chProfile")->isEnabled());
    gray.click("chFlip");
    EXPECT_TRUE(gray->m_flipped);
    // Flip is on at this point, so this click has to undo it as well as set compression.
    gray.click("chCompress");
    EXPECT_TRUE(gray->m_compress);
    EXPECT_FALSE(gray->m_flipped);
    EXPECT_FALSE(gray.child("chFlip")->isChecked());
    gray.click("chFlip");
    EXPECT_TRUE(gray->m_flipped);
    EXPECT_FALSE(gray->m_compress);
    EXPECT_FALSE(gray.child("chCompress")->isChecked());
    // Transparency starts switched on, so the first click drops it and the gray image goes to 8
    // bits per pixel; the second brings it back and the depth returns to 32. The `rgb` set goes to
    // 24 when its transparency is dropped.
    gray.click("chAlpha");
    EXPECT_EQ(gray->m_bitsPerPixel, 8u);
    gray.click("chAlpha");
    EXPECT_EQ(gray->m_bitsPerPixel, 32u);

    Panel rgb(new FileSaveOptionsBMP(nullptr, 2, -1, 0xF, 0, QStringLiteral("Rgb"), true));
    EXPECT_FALSE(rgb.child("chCompress")->isEnabled());
    rgb.click("chAlpha");
    EXPECT_EQ(rgb->m_bitsPerPixel, 24u);
}

// For this set the packed box is withdrawn and offered again as transparency is clicked. The set
// from makeTga, with 2 as its second argument, has the box enabled while transparency is kept, so
// the rule depends on the kind of image too.
TEST(SaveOptionsPanels, TgaPackedFollowsTransparency)
{
    clearOptionsGroup(QStringLiteral("Tga"));
    // Stored after the clear, which would remove it, and before the set is built, as the set takes
    // up its choices during construction.
    optionsGroup(QStringLiteral("Tga/TGA")).setValue(QStringLiteral("Packed"), true);
    Panel gray(new FileSaveOptionsTGA(nullptr, 1, -1, 0xF, 0, QStringLiteral("Tga"), true));
    EXPECT_FALSE(gray.child("chPacked")->isEnabled());
    gray.click("chAlpha");
    EXPECT_TRUE(gray.child("chPacked")->isEnabled());
    EXPECT_TRUE(gray.child("chPacked")->isChecked());
    gray.click("chAlpha");
    EXPECT_FALSE(gray.child("chPacked")->isEnabled());
    // The box shows what applies now and the record keeps what the user chose. While unavailable
    // the box is unchecked, yet m_packed stays true, so the choice can be shown again when the box
    // returns.
    EXPECT_FALSE(gray.child("chPacked")->isChecked());
    EXPECT_TRUE(gray->m_packed);
    gray.click("chCompress");
    gray.click("chFlip");
    EXPECT_TRUE(gray->m_compress && gray->m_flipped);
}

// Lossless blocks the quality control without touching its value, so 75 is still there when
// lossless is switched off again. The slots of the WebP and JPEG panels also clamp values on their
// own.
TEST(SaveOptionsPanels, WebpLosslessDisablesQualityAndQualitiesAreClamped)
{
    clearOptionsGroup(QStringLiteral("Webp"));
    Panel webp(new FileSaveOptionsWebp(nullptr, 2, -1, 0x1F, 0, QStringLiteral("Webp"), true));
    Param* quality = webp.child<Param>("Quality");
    EXPECT_TRUE(quality->isEnabled());
    EXPECT_EQ(quality->value(), 75);
    webp.click("cbLossless");
    EXPECT_TRUE(webp->m_lossless);
    EXPECT_FALSE(quality->isEnabled());
    EXPECT_EQ(webp->m_quality, 75u);
    // A disabled quality takes no keys.
    slideKey(quality, Qt::Key_End);
    // An enabled slider would have gone to 100 on End, so an unchanged 75 shows that the key was
    // refused.
    EXPECT_EQ(webp->m_quality, 75u);
    webp.click("cbLossless");
    EXPECT_TRUE(quality->isEnabled());
    EXPECT_FALSE(webp->m_lossless);
    // Created after the lossless clicks, so the one signal counted comes from the ICC box alone.
    QSignalSpy attention(webp.widget, SIGNAL(Attention(int)));
    webp.click("cbIcc");
    ASSERT_EQ(attention.count(), 1);
    EXPECT_EQ(attention.at(0).at(0).toInt(), int(LostProfile));
    // The parameter widget stops at 100, so larger values are given to the slot directly: 130 is
    // stored as 100, and for JPEG below so is 101, the first value past the limit.
    QMetaObject::invokeMethod(webp.widget, "OnQualityValueChanged", Q_ARG(int, 130));
    EXPECT_EQ(webp->m_quality, 100u);

    Panel jpeg(new FileSaveOptionsJpeg(nullptr, 2, -1, 0x1B, 0, QString(), true));
    QMetaObject::invokeMethod(jpeg.widget, "on_Quality_valueChanged", Q_ARG(int, 101));
    EXPECT_EQ(jpeg->m_quality, 100u);
    typeValue(jpeg.child<Param>("Quality"), 40);
    EXPECT_EQ(jpeg->m_quality, 40u);
}

// The TIFF panel.
Panel<FileSaveOptionsTiff> tiffPanel(int depth, bool alphaUsed, int storedCompression = 1, int storedOrder = 0x4949,
                                     int storedPlanar = 1)
{
    // Builds a TIFF panel that opens with chosen stored values. The section is cleared, then
    // filled, then read by the new set, and that order matters. In the tests the compression
    // values pair with the buttons as 1 none, 5 LZW, 7 JPEG, 8 Deflate and 32773 PackBits; 0x4949
    // is Intel and 0x4D4D Motorola byte order; planar is 1 for interleaved pixels and 2 for
    // separate planes.
    clearOptionsGroup(QStringLiteral("TiffPanel"));
    auto group = optionsGroup(QStringLiteral("TiffPanel/Tiff"));
    group.setValue(QStringLiteral("UsedAlpha"), alphaUsed);
    group.setValue(QStringLiteral("Compression"), storedCompression);
    group.setValue(QStringLiteral("Format"), storedOrder);
    group.setValue(QStringLiteral("Planar"), storedPlanar);
    // `depth` is -1 in the tests where JPEG can be offered and -2 in the sixteen-bit ones.
    return Panel(new FileSaveOptionsTiff(nullptr, 2, depth, 100, 100, 0x1F, 0, QStringLiteral("TiffPanel"), true));
}

// Walks through the dependencies between transparency, JPEG, pixel order and the quality control.
// JPEG and transparency exclude each other, and choosing JPEG also fixes the strip height and the
// pixel order.
TEST(SaveOptionsTiffPanel, TransparencyWithdrawsJpegForDeflate)
{
    auto tiff = tiffPanel(-1, false);
    for (const char* name : {"rbNone", "rbLZW", "rbPackBits", "rbDeflate", "rbJPEG"})
        EXPECT_TRUE(tiff.child<QRadioButton>(name)->isEnabled()) << name;
    // The quality belongs to JPEG, so it stays disabled until that compression is chosen.
    EXPECT_FALSE(tiff.child<Param>("jpegQuality")->isEnabled());
    tiff.click("rbJPEG");
    // One click changes several members: compression 7, strips of 16 rows, and interleaved pixels
    // with the planar button disabled.
    EXPECT_EQ(tiff->m_compression, 7);
    EXPECT_EQ(tiff->m_rowsPerStrip, 16u);
    EXPECT_TRUE(tiff.child<QRadioButton>("rbContiguous")->isChecked());
    EXPECT_FALSE(tiff.child<QRadioButton>("rbPlanar")->isEnabled());
    EXPECT_TRUE(tiff.child<Param>("jpegQuality")->isEnabled());
    // The panel opened without transparency, so this click switches it on while JPEG is the
    // current choice. JPEG has to go, and the selection moves to Deflate (8) so that no withdrawn
    // compression stays selected.
    tiff.click("chAlpha");
    EXPECT_FALSE(tiff.child<QRadioButton>("rbJPEG")->isEnabled());
    EXPECT_TRUE(tiff.child<QRadioButton>("rbDeflate")->isChecked());
    EXPECT_EQ(tiff->m_compression, 8);
    // 0x0F has four bits set, matching the four compressions that remain once JPEG is withdrawn.
    EXPECT_EQ(tiff->m_allowedCompressions, 0x0F);
    EXPECT_TRUE(tiff.child<QRadioButton>("rbPlanar")->isEnabled());
    EXPECT_FALSE(tiff.child<Param>("jpegQuality")->isEnabled());
    // JPEG is offered again. The test does not ask for it to be selected again.
    tiff.click("chAlpha");
    EXPECT_TRUE(tiff.child<QRadioButton>("rbJPEG")->isEnabled());
}

// The depth alone rules JPEG out: the panel opens with transparency, and dropping it, which would
// offer JPEG at depth -1, changes nothing here.
TEST(SaveOptionsTiffPanel, SixteenBitsNeverOfferJpeg)
{
    auto tiff = tiffPanel(-2, true);
    EXPECT_FALSE(tiff.child<QRadioButton>("rbJPEG")->isEnabled());
    tiff.click("chAlpha");
    EXPECT_FALSE(tiff.child<QRadioButton>("rbJPEG")->isEnabled());
    EXPECT_EQ(tiff->m_allowedCompressions, 0x0F);
}

// Leaving JPEG frees the controls but does not restore earlier values: the strips stay at 16 rows
// and the pixels stay interleaved until the user picks otherwise.
TEST(SaveOptionsTiffPanel, LeavingJpegKeepsRowsAndPixelOrder)
{
    auto tiff = tiffPanel(-1, false);
    tiff.click("rbJPEG");
    tiff.click("rbLZW");
    EXPECT_EQ(tiff->m_compression, 5);
    EXPECT_EQ(tiff->m_rowsPerStrip, 16u);
    EXPECT_EQ(tiff->m_planar, 1);
    EXPECT_TRUE(tiff.child<QRadioButton>("rbPlanar")->isEnabled());
    // This click can take effect because JPEG was left first; under JPEG the button is disabled.
    tiff.click("rbPlanar");
    EXPECT_EQ(tiff->m_planar, 2);
    tiff.click("rbMotorola");
    EXPECT_EQ(tiff->m_byteOrder, 0x4D4D);
    tiff.click("rbPackBits");
    // 32773 does not fit a signed 16-bit integer, whose largest value is 32767, so the member must
    // be wider than that.
    EXPECT_EQ(tiff->m_compression, 32773);
}

// Stored values pass through the same rules as clicks, so a stored combination that is not allowed
// opens as one that is.
TEST(SaveOptionsTiffPanel, OpensFromTheStoredChoices)
{
    // JPEG (7) is stored but cannot be used at this depth, so the panel opens with no compression
    // (1). This differs from switching transparency on in an open panel, where JPEG gives way to
    // Deflate (8).
    auto refused = tiffPanel(-2, false, 7);
    EXPECT_TRUE(refused.child<QRadioButton>("rbNone")->isChecked());
    EXPECT_EQ(refused->m_compression, 1);

    auto stored = tiffPanel(-1, false, 7, 0x4D4D, 2);
    EXPECT_TRUE(stored.child<QRadioButton>("rbJPEG")->isChecked());
    EXPECT_TRUE(stored.child<QRadioButton>("rbMotorola")->isChecked());
    // JPEG forces interleaved pixels over the stored planar 2.
    EXPECT_EQ(stored->m_planar, 1);
    // The strip height of 16 is applied when JPEG comes from the store as well, not just on a
    // click.
    EXPECT_EQ(stored->m_rowsPerStrip, 16u);

    // With LZW (5) the stored planar value of 2 is kept, which shows that it was JPEG that
    // overrode it above.
    auto planar = tiffPanel(-1, false, 5, 0x4949, 2);
    EXPECT_TRUE(planar.child<QRadioButton>("rbPlanar")->isChecked());
    EXPECT_TRUE(planar.child<QRadioButton>("rbLZW")->isChecked());
    EXPECT_TRUE(planar.child<QRadioButton>("rbIntel")->isChecked());
    // The slot clamps 250 to 100 here even though LZW is the current compression.
    QMetaObject::invokeMethod(planar.widget, "on_jpegQuality_valueChanged", Q_ARG(int, 250));
    EXPECT_EQ(planar->m_quality, 100u);
}

// Any panel with its set, built from a fresh settings section.
struct AnyPanel {
    // The set is held by its base type, so the tables can treat all formats alike and cast to the
    // concrete type in their `member` functions. `ptr` keeps the set alive, and `widget` stays
    // null if the set made no panel.
    FileSaveOptionsPtr ptr;
    SaveOptionsBaseWidget* widget = nullptr;
};

using PanelFactory = std::function<FileSaveOptionsBase*(const QString& section)>;

// Clears the section first and calls the factory afterwards, so a factory may store its own
// starting values. With `show` false the panel is left as constructed, as needed where its
// creation size is checked or another widget is to adopt it.
AnyPanel buildPanel(const PanelFactory& make, bool show = true)
{
    const QString section = QStringLiteral("PanelTables");
    clearOptionsGroup(section);
    AnyPanel panel;
    panel.ptr = FileSaveOptionsPtr(make(section));
    // The cast keeps a null pointer null, so callers can assert on `widget` when no panel was
    // made.
    panel.widget = static_cast<SaveOptionsBaseWidget*>(panel.ptr->m_panel.data());
    if (panel.widget && show)
        panel.widget->show();
    return panel;
}

// These factories share one signature, so a table row can name the panel it needs. The hexadecimal
// argument decides which feature boxes are enabled, and the tables rely on each box they list
// being enabled; narrowing a mask here can make a row stop at its first assertion.
FileSaveOptionsBase* makePelor(const QString& s)
{
    return new FileSaveOptionsPelor(nullptr, 2, -1, 0x7FFFFFFF, 0, s, true);
}
FileSaveOptionsBase* makeBmp(const QString& s) { return new FileSaveOptionsBMP(nullptr, 2, -1, 0x7, 0, s, true); }
FileSaveOptionsBase* makeJpeg(const QString& s) { return new FileSaveOptionsJpeg(nullptr, 2, -1, 0x1B, 0, s, true); }
FileSaveOptionsBase* makePdf(const QString& s) { return new FileSaveOptionsPDF(nullptr, 2, -1, 0x2, 0, s, true); }
FileSaveOptionsBase* makePng(const QString& s) { return new FileSaveOptionsPNG(nullptr, 2, -1, 0xF, 0, s, true); }
// This constructor takes one more argument, the 1 before the final flag, so its list does not line
// up with the others.
FileSaveOptionsBase* makePsd(const QString& s) { return new FileSaveOptionsPSD(nullptr, 2, -1, 0x2DF, 0, s, 1, true); }
FileSaveOptionsBase* makeTga(const QString& s) { return new FileSaveOptionsTGA(nullptr, 2, -1, 0x7, 0, s, true); }
FileSaveOptionsBase* makeTiff(const QString& s)
{
    return new FileSaveOptionsTiff(nullptr, 2, -1, 100, 100, 0x1F, 0, s, true);
}
// A TIFF set whose stored choice drops transparency, so JPEG is offered.
FileSaveOptionsBase* makeOpaqueTiff(const QString& s)
{
    // This has to happen inside the factory: buildPanel() empties the section just before calling
    // it, so a value stored earlier would be lost.
    optionsGroup(s + QStringLiteral("/Tiff")).setValue(QStringLiteral("UsedAlpha"), false);
    return makeTiff(s);
}
FileSaveOptionsBase* makeWebp(const QString& s) { return new FileSaveOptionsWebp(nullptr, 2, -1, 0x1F, 0, s, true); }

// Each parameter widget: its caption, range and the set's stored default,
// then each kind of user change read back in the set.
TEST(SaveOptionsPanels, ParameterWidgetsCarryTheirCaptionRangeAndEveryUserChange)
{
    // The typed value of each row differs from the stored one and from both ends of the range, so
    // each step is a real change. For PNG the record goes 6, 3, 9, 0, 1.
    const struct {
        const char* panel;
        PanelFactory make;
        const char* object;
        const char* caption;
        int minimum;
        int maximum;
        int stored;
        int typed;
        // The record member the widget edits.
        std::function<int(FileSaveOptionsBase*)> member;
        // The radio button that enables the widget, if it starts disabled.
        const char* enabler;
    } cases[] = {
        {"PNG", makePng, "Compression", "Compression", 0, 9, 6, 3,
         [](FileSaveOptionsBase* s) { return int(static_cast<FileSaveOptionsPNG*>(s)->m_compression); }, nullptr},
        {"JPEG", makeJpeg, "Quality", "Quality", 0, 100, 90, 40,
         [](FileSaveOptionsBase* s) { return int(static_cast<FileSaveOptionsJpeg*>(s)->m_quality); }, nullptr},
        {"WebP", makeWebp, "Quality", "Quality", 0, 100, 75, 55,
         [](FileSaveOptionsBase* s) { return int(static_cast<FileSaveOptionsWebp*>(s)->m_quality); }, nullptr},
        {"TIFF", makeOpaqueTiff, "jpegQuality", "JPEG Quality", 0, 100, 100, 30,
         [](FileSaveOptionsBase* s) { return int(static_cast<FileSaveOptionsTiff*>(s)->m_quality); }, "rbJPEG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        AnyPanel panel = buildPanel(c.make);
        ASSERT_TRUE(panel.widget);
        Param* param = panel.widget->findChild<Param*>(QLatin1String(c.object));
        ASSERT_TRUE(param);
        EXPECT_EQ(captionOf(param), QLatin1String(c.caption));
        EXPECT_EQ(param->minimum(), c.minimum);
        EXPECT_EQ(param->maximum(), c.maximum);
        EXPECT_EQ(param->value(), c.stored);
        EXPECT_EQ(c.member(panel.ptr.get()), c.stored);
        // In the TIFF row the quality starts disabled, so the test first shows that it refuses
        // keys and then clicks the radio button that enables it.
        if (c.enabler) {
            EXPECT_FALSE(param->isEnabled());
            // A disabled widget takes no keys and the record keeps its value.
            slideKey(param, Qt::Key_Home);
            EXPECT_EQ(c.member(panel.ptr.get()), c.stored);
            QAbstractButton* button = panel.widget->findChild<QAbstractButton*>(QLatin1String(c.enabler));
            ASSERT_TRUE(button);
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        }
        ASSERT_TRUE(param->isEnabled());
        // Made after the enabling click, so the count covers the value changes alone.
        QSignalSpy attention(panel.widget, SIGNAL(Attention(int)));

        typeValue(param, c.typed);
        EXPECT_EQ(param->value(), c.typed);
        EXPECT_EQ(c.member(panel.ptr.get()), c.typed) << "typed";
        slideKey(param, Qt::Key_End);
        EXPECT_EQ(c.member(panel.ptr.get()), c.maximum) << "slider to the end";
        slideKey(param, Qt::Key_Home);
        EXPECT_EQ(c.member(panel.ptr.get()), c.minimum) << "slider to the start";
        // Counts on the Home key just before it: one step from the minimum gives 1 in each row.
        slideKey(param, Qt::Key_Right);
        EXPECT_EQ(c.member(panel.ptr.get()), c.minimum + 1) << "one slider step";
        EXPECT_EQ(param->value(), c.minimum + 1);
        // Setting the value from code reports nothing to the record.
        {
            // The blocker silences the parameter widget's own signals until the end of this scope.
            // For PNG the widget is set to 3 while the record keeps the 1 from the last slider
            // step.
            const QSignalBlocker quiet(param);
            param->setValue(c.typed);
        }
        EXPECT_EQ(c.member(panel.ptr.get()), c.minimum + 1);
        EXPECT_EQ(attention.count(), 0) << "value widgets never signal Attention";
    }
}

// Every feature box: the click's used bit, lost bit, warning icon and the
// Attention word, then the click back.
TEST(SaveOptionsPanels, EveryFeatureBoxTogglesItsUsedAndLostBits)
{
    // `feature` is a mask for m_usedFeatures and `lost` a mask for m_lostFeatures. They are listed
    // separately because the two words use their own constants.
    const struct {
        const char* panel;
        PanelFactory make;
        const char* box;
        const char* text;
        uint32_t feature;
        uint32_t lost;
    } cases[] = {
        {"Pelor", makePelor, "chProfile", "Profile", Profile, LostProfile},
        {"Pelor", makePelor, "chExif", "Exif/IPTC", ExifIptc, LostExifIptc},
        {"BMP", makeBmp, "chAlpha", "Transparency", Alpha, LostAlpha},
        {"JPEG", makeJpeg, "chProfile", "Profile", Profile, LostProfile},
        {"JPEG", makeJpeg, "chExif", "Exif / IPTC", ExifIptc, LostExifIptc},
        {"PNG", makePng, "chAlpha", "Transparency", Alpha, LostAlpha},
        {"PNG", makePng, "chProfile", "Profile", Profile, LostProfile},
        {"PSD", makePsd, "chAlpha", "Transparency", Alpha, LostAlpha},
        {"PSD", makePsd, "chProfile", "Profile", Profile, LostProfile},
        {"PSD", makePsd, "chExif", "Exif/IPTC", ExifIptc, LostExifIptc},
        {"PSD", makePsd, "chLayers", "Layers", Layers, LostLayers},
        {"PSD", makePsd, "chDocPath", "Paths", Paths, LostPaths},
        {"TGA", makeTga, "chAlpha", "Transparency", Alpha, LostAlpha},
        {"WebP", makeWebp, "cbIcc", "ICC", Profile, LostProfile},
        {"WebP", makeWebp, "cbExif", "EXIF", ExifIptc, LostExifIptc},
        {"TIFF", makeTiff, "chAlpha", "Transparency", Alpha, LostAlpha},
        {"TIFF", makeTiff, "chProfile", "Profile", Profile, LostProfile},
        {"TIFF", makeTiff, "chExif", "EXIF / IPTC", ExifIptc, LostExifIptc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.panel) + " " + c.box);
        AnyPanel panel = buildPanel(c.make);
        ASSERT_TRUE(panel.widget);
        QCheckBox* box = panel.widget->findChild<QCheckBox*>(QLatin1String(c.box));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QLatin1String(c.text));
        FileSaveOptionsBase* set = panel.ptr.get();
        // The stored choices are the defaults: everything kept.
        ASSERT_TRUE(box->isEnabled());
        ASSERT_TRUE(box->isChecked());
        ASSERT_NE(set->m_usedFeatures & c.feature, 0u);
        EXPECT_EQ(set->m_lostFeatures & c.lost, 0u);
        EXPECT_FALSE(hasIcon(box));
        // The remaining bits of both words are noted before the first click, so the end of the
        // loop can show that a click on one box leaves the others' features alone.
        const uint32_t otherLost = set->m_lostFeatures & ~c.lost;
        const uint32_t otherUsed = set->m_usedFeatures & ~c.feature;
        QSignalSpy attention(panel.widget, SIGNAL(Attention(int)));

        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(set->m_usedFeatures & c.feature, 0u);
        EXPECT_EQ(set->m_lostFeatures & c.lost, c.lost);
        EXPECT_TRUE(hasIcon(box));
        ASSERT_EQ(attention.count(), 1);
        // The signal is compared with the complete lost word and not with c.lost, because it
        // reports the state of the set rather than the one box that changed.
        EXPECT_EQ(uint32_t(attention.at(0).at(0).toInt()), set->m_lostFeatures);

        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        EXPECT_TRUE(box->isChecked());
        EXPECT_NE(set->m_usedFeatures & c.feature, 0u);
        EXPECT_EQ(set->m_lostFeatures & c.lost, 0u);
        EXPECT_FALSE(hasIcon(box));
        ASSERT_EQ(attention.count(), 2);
        EXPECT_EQ(uint32_t(attention.at(1).at(0).toInt()), set->m_lostFeatures);
        // The other bits of both words are as before.
        EXPECT_EQ(set->m_lostFeatures & ~c.lost, otherLost);
        EXPECT_EQ(set->m_usedFeatures & ~c.feature, otherUsed);
    }
}

// Every plain box: its text, its state from the stored choice and each
// click stored in its record member.
TEST(SaveOptionsPanels, EveryPlainBoxStoresEachClick)
{
    // The compression box is disabled for the BMP set with 2 as its second argument, so makeBmp
    // would fail the enabled check below. This factory passes 1 instead.
    const auto grayBmp = [](const QString& s) -> FileSaveOptionsBase* {
        return new FileSaveOptionsBMP(nullptr, 1, -1, 0x7, 0, s, true);
    };
    const struct {
        const char* panel;
        PanelFactory make;
        const char* box;
        const char* text;
        std::function<bool(FileSaveOptionsBase*)> member;
    } cases[] = {
        {"PNG", makePng, "chInterlaced", "Interlaced",
         [](FileSaveOptionsBase* s) { return static_cast<FileSaveOptionsPNG*>(s)->m_interlaced; }},
        {"PNG", makePng, "chResolution", "Resolution",
         [](FileSaveOptionsBase* s) { return static_cast<FileSaveOptionsPNG*>(s)->m_resolution; }},
        {"BMP", makeBmp, "chFlip", "Flip row order",
         [](FileSaveOptionsBase* s) { return static_cast<FileSaveOptionsBMP*>(s)->m_flipped; }},
        {"gray BMP", grayBmp, "chCompress", "Compress (RLE)",
         [](FileSaveOptionsBase* s) { return static_cast<FileSaveOptionsBMP*>(s)->m_compress; }},
        {"TGA", makeTga, "chCompress", "Compress (RLE)",
         [](FileSaveOptionsBase* s) { return static_cast<FileSaveOptionsTGA*>(s)->m_compress; }},
        {"TGA", makeTga, "chFlip", "Flip row order",
         [](FileSaveOptionsBase* s) { return static_cast<FileSaveOptionsTGA*>(s)->m_flipped; }},
        {"TGA", makeTga, "chPacked", "Packed",
         [](FileSaveOptionsBase* s) { return static_cast<FileSaveOptionsTGA*>(s)->m_packed; }},
        {"WebP", makeWebp, "cbLossless", "Lossless",
         [](FileSaveOptionsBase* s) { return static_cast<FileSaveOptionsWebp*>(s)->m_lossless; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.panel) + " " + c.box);
        AnyPanel panel = buildPanel(c.make);
        ASSERT_TRUE(panel.widget);
        QCheckBox* box = panel.widget->findChild<QCheckBox*>(QLatin1String(c.box));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QLatin1String(c.text));
        ASSERT_TRUE(box->isEnabled());
        // The default is read from the record and not listed in the table, so a row holds for a
        // box that starts either way.
        const bool stored = c.member(panel.ptr.get());
        EXPECT_EQ(box->isChecked(), stored);
        QSignalSpy attention(panel.widget, SIGNAL(Attention(int)));
        // Two clicks take the box away from its stored state and back. A box that starts off is
        // expected to read true, then false.
        for (bool expected : {!stored, stored}) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            EXPECT_EQ(box->isChecked(), expected);
            EXPECT_EQ(c.member(panel.ptr.get()), expected);
        }
        EXPECT_EQ(attention.count(), 0) << "only feature boxes signal Attention";
    }
}

// The forms: size at creation, minimum width, heading, window title and the
// meta-object's signal and slots in order.
TEST(SaveOptionsPanels, FormsKeepTheirSizesHeadingsAndSlots)
{
    // An invalid size, a minimum width of -1 and a null heading each skip their check; the PDF row
    // uses all three, as its panel has no form to measure. The method lists are compared in
    // declaration order, so reordering the slots of a panel class fails here.
    const struct {
        const char* panel;
        PanelFactory make;
        QSize size;
        int minimumWidth;
        const char* heading;
        const char* title;
        std::vector<const char*> methods;
    } cases[] = {
        {"Pelor", makePelor, QSize(300, 45), 300, "Save as Pelor format:", "Form",
         {"Attention(int)", "on_chProfile_clicked(bool)", "on_chExif_clicked(bool)"}},
        {"BMP", makeBmp, QSize(375, 90), 0, "Save as BMP:", "",
         {"Attention(int)", "on_chAlpha_clicked(bool)", "on_chProfile_clicked(bool)", "on_chFlip_clicked(bool)",
          "on_chCompress_clicked(bool)"}},
        {"JPEG", makeJpeg, QSize(300, 52), 300, "Save as Jpeg:", "",
         {"Attention(int)", "on_chProfile_clicked(bool)", "on_chExif_clicked(bool)", "on_Quality_valueChanged(int)"}},
        {"PDF", makePdf, QSize(), -1, nullptr, "", {"Attention(int)"}},
        {"PNG", makePng, QSize(358, 73), 305, "Save as PNG:", "Form",
         {"Attention(int)", "on_chAlpha_clicked(bool)", "on_chProfile_clicked(bool)", "on_chInterlaced_clicked(bool)",
          "on_chResolution_clicked(bool)", "on_Compression_valueChanged(int)"}},
        {"PSD", makePsd, QSize(300, 97), 300, "Save as PSD:", "Form",
         {"Attention(int)", "on_chAlpha_clicked(bool)", "on_chProfile_clicked(bool)", "on_chExif_clicked(bool)",
          "on_chLayers_clicked(bool)", "on_chDocPath_clicked(bool)"}},
        {"TGA", makeTga, QSize(375, 71), 0, "Save as TGA:", "",
         {"Attention(int)", "on_chCompress_clicked(bool)", "on_chAlpha_clicked(bool)", "on_chFlip_clicked(bool)",
          "on_chPacked_clicked(bool)"}},
        {"TIFF", makeTiff, QSize(350, 233), 350, "Save as TIF:", "Form",
         {"Attention(int)", "on_chAlpha_clicked(bool)", "on_chProfile_clicked(bool)", "on_chExif_clicked(bool)",
          "on_jpegQuality_valueChanged(int)", "OnCompression(bool)", "OnCompressionJpeg(bool)",
          "OnEndianChanged(bool)", "OnPlanarChanged(bool)"}},
        {"WebP", makeWebp, QSize(301, 61), 289, "Save as Webp:", "Form",
         {"Attention(int)", "OnChbEXIFClicked(bool)", "OnChbICCClicked(bool)", "OnChbLosslessClicked(bool)",
          "OnQualityValueChanged(int)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        // Not shown, since showing lays the form out and could change the size being checked.
        AnyPanel panel = buildPanel(c.make, false);
        ASSERT_TRUE(panel.widget);
        // A new panel is a top-level widget until a dialog adopts it.
        EXPECT_EQ(panel.widget->parent(), nullptr);
        if (c.size.isValid()) {
            EXPECT_EQ(panel.widget->size(), c.size);
        }
        if (c.minimumWidth >= 0) {
            EXPECT_EQ(panel.widget->minimumWidth(), c.minimumWidth);
        }
        EXPECT_EQ(panel.widget->windowTitle(), QLatin1String(c.title));
        if (c.heading) {
            // Limited to direct children because a parameter widget has a QLabel with the same
            // name inside it, and a recursive search could return that caption instead of the
            // heading.
            QLabel* heading = panel.widget->findChild<QLabel*>(QStringLiteral("label"), Qt::FindDirectChildrenOnly);
            ASSERT_TRUE(heading);
            EXPECT_EQ(heading->text(), QLatin1String(c.heading));
            // 75 is the value of QFont::Bold on the weight scale that runs from 0 to 99.
            EXPECT_EQ(heading->font().weight(), 75);
        }
        const QMetaObject* meta = panel.widget->metaObject();
        std::vector<std::string> methods;
        // Starting at methodOffset() leaves out the methods inherited from QWidget and the base
        // panel. "Attention(int)" therefore appears in each list because each panel class declares
        // the signal itself.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            methods.push_back(method.methodSignature().toStdString());
            // Check-box slots name their parameter "used".
            if (method.methodSignature().startsWith("on_ch") && method.parameterType(0) == QMetaType::Bool) {
                // value(0) gives an empty name when there is none, so an unnamed parameter fails
                // the comparison. The WebP slots start with "OnCh" and are not covered, as the
                // prefix test is case-sensitive.
                EXPECT_EQ(method.parameterNames().value(0), QByteArray("used")) << methods.back();
            }
        }
        EXPECT_EQ(methods, std::vector<std::string>(c.methods.begin(), c.methods.end()));
        EXPECT_TRUE(panel.widget->InfoText().isEmpty());
    }
}

// A panel that a dialog has adopted outlives its set: from then on no
// control may reach the released set, so the panel is disabled and its
// controls are no longer connected to it.
TEST(SaveOptionsPanels, AnAdoptedPanelOutlivingItsSetIsDisconnectedAndDisabled)
{
    // The three panels cover different controls: check boxes with a value widget, radio buttons as
    // well, and the WebP panel with its differently named slots.
    for (const PanelFactory& make : {PanelFactory(makePng), PanelFactory(makeOpaqueTiff), PanelFactory(makeWebp)}) {
        // Declared outside the inner scope so that it outlives the set. As the panel's parent it
        // deletes the panel at the end of each round.
        QWidget dialog;
        // A QPointer turns null when its widget is deleted, so the assertion after the scope can
        // tell a panel that survived from one that went with its set.
        QPointer<QWidget> panel;
        {
            // `held` is the owner of the set in this test, so the closing brace of this scope
            // releases the set while the dialog still has the panel.
            AnyPanel held = buildPanel(make, false);
            panel = held.widget;
            ASSERT_TRUE(panel);
            panel->setParent(&dialog);
            dialog.show();
            EXPECT_TRUE(panel->isEnabled());
        }
        ASSERT_TRUE(panel);
        EXPECT_FALSE(panel->isEnabled());
        // disconnect() serves as a probe: it returns false when it finds no connection to cut. A
        // true result would mean that a child still had a signal leading to the panel.
        for (QObject* child : panel->findChildren<QObject*>())
            EXPECT_FALSE(QObject::disconnect(child, nullptr, panel.data(), nullptr))
                << child->objectName().toStdString();
        // A value set from code reports through the parameter widget's
        // signal, which reaches no slot of the panel any more.
        for (Param* param : panel->findChildren<Param*>())
            param->setValue(param->minimum());
    }
}

} // namespace

} // namespace SaveOptionsPanelsTestFile
