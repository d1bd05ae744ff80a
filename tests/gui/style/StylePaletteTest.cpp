// The palette readers on small documents, the styles' palette files and the
// generator that made them, and the extended colour of the application style.

#include "gui/style/PelorOldStyle.h"
#include "gui/style/PelorStyle.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleSetup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "tests/common/LogCapture.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// Names of this file, apart from those of the files it is compiled with.
namespace StylePaletteTestFile {

namespace {

using namespace Pelor::Style;

// The two reader suites do without an application object. Tests that create a style, load palette
// files or change the application style call this first, because widget styles need a
// QApplication.
QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

// Wraps colour entries in a complete document. The doctype is inserted as it stands, so an empty
// string gives a document without a declaration, and another one gives a document of a foreign
// type.
QString document(const QString& colors, const QString& doctype = QStringLiteral("<!DOCTYPE palette>"))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + doctype +
           QStringLiteral("\n<palette version=\"1.0\">\n") + colors + QStringLiteral("</palette>\n");
}

// An exception from the reader passes straight through, which lets a test check the refusal of a
// foreign document type.
QPalette readStandard(const QString& text, const QPalette& start)
{
    QXmlStreamReader reader(text);
    return readStandardPalette(reader, start);
}

// With the default empty start, the result holds nothing but the roles read from the text.
ExtendedPalette readExtended(const QString& text, const ExtendedPalette& start = {})
{
    QXmlStreamReader reader(text);
    return readExtendedPalette(reader, start);
}

// A palette with one colour in every group and role that no file uses.
QPalette sentinelPalette()
{
    QPalette p;
    // Groups 0 to 2 are Active, Disabled and Inactive. Setting each role explicitly makes one that
    // a reader left alone show up as 1,2,3, whereas a default palette might happen to hold the
    // expected colour.
    for (int g = 0; g < 3; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r)
            p.setBrush(QPalette::ColorGroup(g), QPalette::ColorRole(r), QColor(1, 2, 3));
    return p;
}

TEST(StandardPaletteReader, ReadsGroupsOfNamedRoles)
{
    const QPalette start = sentinelPalette();
    // Each entry stands for one or more cases: a trailing semicolon, surplus and missing numbers,
    // a nested element, a padded name, names the reader does not know, missing attributes and
    // values out of range. The start palette makes a skipped group visible as 1,2,3.
    const QPalette p = readStandard(
        document("<color name=\"Button\" active=\"47;47;47;\" inactive=\"1;2;3;4\" disabled=\"10;20;30\"/>\n"
                 "<group><color name=\" Text \" active=\"255;0;7\" inactive=\"255;0;7\" disabled=\"x;5;6\"/></group>\n"
                 "<color name=\"TabTextColor\" active=\"9;9;9\" inactive=\"9;9;9\" disabled=\"9;9;9\"/>\n"
                 "<color name=\"PlaceholderText\" active=\"9;9;9\" inactive=\"9;9;9\" disabled=\"9;9;9\"/>\n"
                 "<color name=\"Window\" active=\"1;2\" inactive=\";;4;;5;6;\" disabled=\"\"/>\n"
                 "<color name=\"Base\" active=\"8;8;8\"/>\n"
                 "<color name=\"Shadow\" active=\"300;-5;20\" inactive=\"1;2;3\" disabled=\"1;2;3\"/>\n"
                 "<!-- comment --><other name=\"Dark\" active=\"9;9;9\"/>\n"),
        start);
    // The semicolon at the end of "47;47;47;" leaves an empty part, which is dropped and does not
    // count as a fourth number.
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Button), QColor(47, 47, 47));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Button).alpha(), 255);
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Button), QColor(1, 2, 3)) << "only three numbers count";
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Button).alpha(), 255);
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Button), QColor(10, 20, 30));
    EXPECT_EQ(p.brush(QPalette::Active, QPalette::Button).style(), Qt::SolidPattern);
    // The entry sits inside a group element, so the reader has to find colour elements below the
    // top level as well.
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Text), QColor(255, 0, 7)) << "nested, name trimmed";
    // The x still counts as a part. "x;5;6" therefore has three values and is used, unlike "1;2",
    // which is too short.
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), QColor(0, 5, 6)) << "a part that is no number is 0";
    // Short values skip their group; an absent attribute too.
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), QColor(1, 2, 3));
    // Empty parts are dropped before counting: ";;4;;5;6;" leaves 4, 5 and 6, which is enough for
    // a colour.
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Window), QColor(4, 5, 6));
    // An empty attribute has no parts at all, so it is skipped in the same way as a short one.
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Window), QColor(1, 2, 3));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Base), QColor(8, 8, 8));
    // The Base entry has an active attribute only. The groups are set independently, so Inactive
    // keeps the colour of the start.
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Base), QColor(1, 2, 3));
    // 300 becomes 255, -5 becomes 0 and 20 stays. Without the limit, QColor would treat the
    // components as out of range and give an invalid colour.
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Shadow), QColor(255, 0, 20)) << "components limited to 0..255";
    // Unknown roles and other elements change nothing.
    for (const QPalette::ColorRole role : {QPalette::Dark, QPalette::PlaceholderText, QPalette::WindowText})
        for (int g = 0; g < 3; ++g)
            EXPECT_EQ(p.color(QPalette::ColorGroup(g), role), QColor(1, 2, 3)) << role;
}

TEST(StandardPaletteReader, DocumentTypeAndMalformedDocuments)
{
    const QPalette start = sentinelPalette();
    const QString entry = "<color name=\"Button\" active=\"47;47;47\" inactive=\"47;47;47\" disabled=\"47;47;47\"/>\n";
    // No document type declaration is fine.
    EXPECT_EQ(readStandard(document(entry, QString()), start).color(QPalette::Active, QPalette::Button),
              QColor(47, 47, 47));
    // The exception is caught by hand because its text is checked too. ADD_FAILURE is reached only
    // when the reader returns without throwing.
    try {
        readStandard(document(entry, "<!DOCTYPE html>"), start);
        ADD_FAILURE() << "a document of another type is refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Type of document is not a palette");
    }
    // Malformed XML gives the start unchanged, entries before the error too.
    const QString broken = document(entry).replace("</palette>", "<color name=\"Text\" </palette>");
    // The Button entry before the broken tag is complete and valid. Equality of the whole palette
    // with the start shows that the reader drops what it had already read instead of returning
    // half a palette.
    EXPECT_EQ(readStandard(broken, start), start);
    // Cuts the text just before the closing root tag. All entries are intact, but the document
    // ends too early, which counts as malformed as well.
    const QString truncated = document(entry).left(document(entry).indexOf("</palette>"));
    EXPECT_EQ(readStandard(truncated, start), start);
}

TEST(ExtendedPaletteReader, ReadsThreeOrFourNumbers)
{
    // One role that the document does not mention, to show that reading adds to the start and does
    // not replace it.
    ExtendedPalette start;
    start.insert(ChartPen, qRgb(1, 1, 1));
    const ExtendedPalette p = readExtended(
        document("<color name=\"TabBorder\" active=\"1;2;3\"/>\n"
                 "<color name=\"SpinBoxShadowColor\" active=\"0;0;0;100\"/>\n"
                 "<color name=\"ViewportBackground\" active=\"63;63;63;\" inactive=\"9;9;9\"/>\n"
                 "<color name=\"TabShadow\" active=\"5;6\"/>\n"
                 "<color name=\"TabLineShadow\" active=\"1;2;3;4;5\"/>\n"
                 "<color name=\"None\" active=\"1;2;3\"/>\n"
                 "<color name=\"TabTextColor\" active=\"1;2;3\"/>\n"
                 "<color name=\"tabborder\" active=\"7;7;7\"/>\n"
                 "<color name=\" TabBorder \" active=\"40;41;42\"/>\n"
                 "<color name=\"NewDockPresetCheskedColor\" active=\"9;8;7\"/>\n"),
        start);
    // Three entries come close to this name. "1;2;3" is read first, "tabborder" does not match
    // because case counts, and the padded name is trimmed and overwrites the first value with
    // 40,41,42.
    EXPECT_EQ(p.value(TabBorder), qRgb(40, 41, 42)) << "the later entry wins";
    // The fourth number is the alpha value. With three numbers the colour is opaque, as the next
    // check shows.
    EXPECT_EQ(p.value(SpinBoxShadowColor), qRgba(0, 0, 0, 100));
    // Only the active attribute matters here; the inactive value 9;9;9 leaves no trace in the
    // result.
    EXPECT_EQ(p.value(ViewportBackground), qRgba(63, 63, 63, 255));
    // Names are matched exactly as spelled, so changing the spelling on one side alone would lose
    // the entry.
    EXPECT_EQ(p.value(NewDockPresetCheskedColor), qRgb(9, 8, 7));
    EXPECT_EQ(p.value(ChartPen), qRgb(1, 1, 1)) << "the start is kept";
    // Asks with contains() because value() gives a default of 0 for a missing role, which would
    // look like a stored colour.
    EXPECT_FALSE(p.contains(TabShadow)) << "two numbers are skipped";
    EXPECT_FALSE(p.contains(TabLineShadow)) << "five numbers are skipped";
    EXPECT_FALSE(p.contains(None));
    // ChartPen from the start plus the four roles checked above. The total also proves that
    // TabTextColor and the lower-case "tabborder" were ignored and not stored under some other
    // key.
    EXPECT_EQ(p.size(), 5);

    EXPECT_EQ(lookupExtendedColor(p, SpinBoxShadowColor, Qt::red), QColor(0, 0, 0, 100));
    // A role that is absent from the palette gives the caller's fallback.
    EXPECT_EQ(lookupExtendedColor(p, TabShadow, Qt::red), QColor(Qt::red));

    EXPECT_THROW(readExtended(document("", "<!DOCTYPE extended>")), std::runtime_error);
    // The TabBorder entry is valid, but the unclosed element after it breaks the document, so the
    // result is the start alone, as with the standard reader.
    EXPECT_EQ(readExtended(document("<color name=\"TabBorder\" active=\"1;2;3\"/><oops>"), start), start);
}

TEST(PaletteFiles, MissingAndForeignFilesAreLoggedAndLeaveTheStart)
{
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString foreign = dir.filePath("Foreign.palette");
    {
        // The file is closed at the end of the inner block, so its content is on disk before the
        // loaders open it.
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Well-formed XML with the wrong document type, so that the refusal comes from the type
        // check and not from a syntax error.
        f.write(document("<color name=\"TabBorder\" active=\"1;2;3\"/>", "<!DOCTYPE svg>").toUtf8());
    }
    const QPalette start = sentinelPalette();
    Pelor::Test::LogCapture log;
    EXPECT_EQ(loadStandardPaletteFile(dir.filePath("none.palette"), start), start);
    EXPECT_EQ(loadStandardPaletteFile(foreign, start), start);
    EXPECT_TRUE(loadExtendedPaletteFile(foreign, {}).isEmpty());
    // The loaders turn the readers' exception into one log message for each failed load and return
    // the start. The extended loader uses the same wording as the standard one, hence the third
    // message equals the second.
    EXPECT_EQ(log.messages(), QStringList({"Can not find standard palette file: " + dir.filePath("none.palette"),
                                           "Can not parse standard palette file: " + foreign,
                                           "Can not parse standard palette file: " + foreign}));

    // A style reads each of its files once, also when they are missing.
    log.clear();
    PelorStyle style;
    // The file names are appended directly to this path, so it needs the slash at its end. It has
    // to be set before the first palette request, because the files are not read again later.
    style.setProperty("ResourcePath", dir.path() + "/");
    style.standardPalette();
    style.standardPalette();
    EXPECT_TRUE(style.extendedPalette().isEmpty());
    EXPECT_TRUE(style.extendedPalette().isEmpty());
    // Four requests give two messages, one for each file, in the order in which the palettes were
    // first asked for.
    EXPECT_EQ(log.messages(),
              QStringList({"Can not find standard palette file: " + dir.path() + "/Standard.palette",
                           "Can not find standard palette file: " + dir.path() + "/Extended.palette"}));
}

struct StyleFiles {
    const char* name;
    // The exact number of entries expected in the style's extended palette.
    int extendedRoles;
};

TEST(PaletteFiles, EveryStyleSetsAllStandardRolesAndItsExtendedRoles)
{
    app();
    // The classic styles: the roles up to 85 and the news-item background.
    const StyleFiles styles[] = {{"PelorStyle", 86},       {"MidStyle", 86},          {"DarkStyle", 86},
                                 {"ModernStyle", 119},     {"ModernGray", 119},       {"ModernDarkShadow", 119},
                                 {"ModernLightShadow", 119}, {"ModernMidShadow", 119}};
    for (const StyleFiles& s : styles) {
        std::unique_ptr<QStyle> style(createStyle(s.name));
        // The cast gives null for a style of another class, and the assertion below then ends the
        // test before the pointer is used.
        auto* pelor = qobject_cast<PelorStyle*>(style.get());
        ASSERT_TRUE(pelor);
        // A fresh capture for each style, so that a message is reported under the name of the
        // style that caused it.
        Pelor::Test::LogCapture log;
        // Loads the file over the sentinel instead of asking the style, because only then does a
        // role missing from the file remain recognisable as 1,2,3.
        const QPalette p =
            loadStandardPaletteFile(pelor->resourcePath() + "Standard.palette", sentinelPalette());
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < QPalette::NColorRoles; ++r) {
                // NoRole is not a real role, and the reader ignores PlaceholderText, so both would
                // still hold the sentinel.
                if (r == QPalette::NoRole || r == QPalette::PlaceholderText)
                    continue;
                EXPECT_NE(p.color(QPalette::ColorGroup(g), QPalette::ColorRole(r)), QColor(1, 2, 3))
                    << s.name << " group " << g << " role " << r;
            }
        // The first call reads the extended file. It must come before the log check below, which
        // thereby covers both files.
        const ExtendedPalette& extended = pelor->extendedPalette();
        EXPECT_EQ(extended.size(), s.extendedRoles) << s.name;
        EXPECT_GE(extended.size(), s.extendedRoles == 86 ? 83 : 117);
        EXPECT_TRUE(log.messages().isEmpty()) << s.name << ": " << log.messages().join("; ").toStdString();
        // The style's own palette is the file's.
        EXPECT_EQ(pelor->standardPalette().color(QPalette::Active, QPalette::Window),
                  p.color(QPalette::Active, QPalette::Window));
    }
}

TEST(PaletteFiles, DefaultStyleTellingValues)
{
    app();
    std::unique_ptr<QStyle> style(createStyle("ModernDarkShadow"));
    const QPalette p = style->standardPalette();
    // The order is active, inactive, disabled, as in the palette files. QPalette numbers its
    // groups differently, with Disabled before Inactive.
    struct Row {
        QPalette::ColorRole role;
        QRgb active, inactive, disabled;
    };
    const Row rows[] = {
        {QPalette::WindowText, qRgb(225, 225, 225), qRgb(225, 225, 225), qRgb(105, 105, 105)},
        {QPalette::Button, qRgb(47, 47, 47), qRgb(47, 47, 47), qRgb(47, 47, 47)},
        {QPalette::Light, qRgb(96, 96, 96), qRgb(96, 96, 96), qRgb(96, 96, 96)},
        {QPalette::Midlight, qRgb(96, 96, 96), qRgb(96, 96, 96), qRgb(96, 96, 96)},
        {QPalette::Dark, qRgb(41, 41, 41), qRgb(41, 41, 41), qRgb(41, 41, 41)},
        {QPalette::Mid, qRgb(52, 52, 52), qRgb(52, 52, 52), qRgb(52, 52, 52)},
        {QPalette::Text, qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(105, 105, 105)},
        {QPalette::BrightText, qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(52, 52, 52)},
        {QPalette::ButtonText, qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(105, 105, 105)},
        {QPalette::Base, qRgb(63, 63, 63), qRgb(63, 63, 63), qRgb(63, 63, 63)},
        {QPalette::Window, qRgb(47, 47, 47), qRgb(47, 47, 47), qRgb(47, 47, 47)},
        {QPalette::Shadow, qRgb(102, 102, 102), qRgb(102, 102, 102), qRgb(102, 102, 102)},
        {QPalette::Highlight, qRgb(96, 96, 96), qRgb(96, 96, 96), qRgb(96, 96, 96)},
        {QPalette::HighlightedText, qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(105, 105, 105)},
        {QPalette::Link, qRgb(100, 144, 177), qRgb(100, 144, 177), qRgb(100, 144, 177)},
        {QPalette::LinkVisited, qRgb(100, 144, 177), qRgb(100, 144, 177), qRgb(100, 144, 177)},
        {QPalette::AlternateBase, qRgb(96, 96, 96), qRgb(96, 96, 96), qRgb(96, 96, 96)},
        {QPalette::ToolTipBase, qRgb(0, 120, 225), qRgb(255, 255, 220), qRgb(255, 255, 220)},
        {QPalette::ToolTipText, qRgb(24, 24, 24), qRgb(24, 24, 24), qRgb(53, 53, 53)},
    };
    for (const Row& r : rows) {
        // rgba() includes alpha and qRgb() sets it to 255, so these comparisons also require
        // opaque colours.
        EXPECT_EQ(p.color(QPalette::Active, r.role).rgba(), r.active) << r.role;
        EXPECT_EQ(p.color(QPalette::Inactive, r.role).rgba(), r.inactive) << r.role;
        EXPECT_EQ(p.color(QPalette::Disabled, r.role).rgba(), r.disabled) << r.role;
    }

    // The unchecked cast relies on this style being a PelorStyle, which the test before this one
    // verifies with qobject_cast.
    const auto& extended = static_cast<PelorStyle*>(style.get())->extendedPalette();
    // A selection, not the full set of 119 roles. SpinBoxShadowColor is the one translucent entry
    // and shows that alpha survives the way through the file.
    const std::pair<ExtendedRole, QRgb> telling[] = {
        {OnKeyBoardFocusColor, qRgba(0, 116, 214, 255)},   {ButtonHoveredFrame, qRgba(0, 113, 210, 255)},
        {ViewportBackground, qRgba(63, 63, 63, 255)},      {SpinBoxShadowColor, qRgba(0, 0, 0, 100)},
        {ComboBoxFrameColor, qRgb(93, 93, 93)},            {ButtonNormalColor, qRgb(33, 33, 33)},
        {ButtonHoveredColor, qRgb(33, 33, 33)},            {ButtonCheckedColor, qRgb(38, 38, 38)},
        {ButtonClickedColor, qRgb(20, 20, 20)},            {ButtonClickedFrame, qRgb(2, 120, 220)},
        {TooLButtonBorder, qRgb(38, 38, 38)},              {ToolButtonHighlight, qRgb(33, 33, 33)},
        {ToolButtonBG, qRgb(50, 50, 50)},                  {MenuItemHighlight, qRgb(96, 96, 96)},
        {MenuAndComboboxSplittersColor, qRgb(110, 110, 110)}, {ActiveTabHeaderColor, qRgb(47, 47, 47)},
        {TabRealBackgroundColor, qRgb(63, 63, 63)},        {TabSelectedTextColor, qRgb(255, 255, 255)},
        {SliderFrame, qRgb(102, 102, 102)},                {ScrollSliderColor, qRgb(144, 144, 144)},
        {ToolBarBackground, qRgb(63, 63, 63)},             {ComboboxNormalColor, qRgb(33, 33, 33)},
        {ComboboxHoveredColor, qRgb(33, 33, 33)},          {ComboboxClickedColor, qRgb(20, 20, 20)},
        {SpinBoxBackgroundColor, qRgb(33, 33, 33)},        {SliderArrow, qRgb(224, 225, 227)},
        {SliderLeftColor, qRgb(126, 126, 126)},            {SliderRightColor, qRgb(30, 30, 30)},
        {SliderHandleColor, qRgb(196, 196, 196)},          {SliderHandleFrameColor, qRgb(196, 196, 196)},
        {SliderDisableHandleColor, qRgb(61, 61, 61)},      {SliderDisableHandleFrameColor, qRgb(61, 61, 61)},
        {DualSliderMiddleArea, qRgb(126, 126, 126)},       {ProductModeHoveredColor, qRgb(215, 215, 215)},
        {FloatingDockFrameColor, qRgb(108, 108, 108)},     {TabBackgroundColor, qRgb(47, 47, 47)},
    };
    for (const auto& [role, value] : telling) {
        // Checked first, since a missing role would otherwise appear as the value 0 and hide the
        // real reason for the failure.
        ASSERT_TRUE(extended.contains(role)) << extendedRoleName(role).toStdString();
        EXPECT_EQ(extended.value(role), value) << extendedRoleName(role).toStdString();
    }
}

TEST(PaletteFiles, CommittedFilesAreTheGeneratorsOutput)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is needed to run the palette generator";
    // The macro must expand to a string literal, as QStringLiteral accepts nothing else.
    const QString root = QStringLiteral(PELOR_STYLE_RESOURCES);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess generator;
    // The second argument directs the output to the temporary directory, where the same
    // Styles/name/file layout as under the resource root is expected.
    generator.start(python, {root + "/generate_palettes.py", out.path()});
    // -1 waits without a time limit. The call returns false when the process could not be started.
    ASSERT_TRUE(generator.waitForFinished(-1));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    int compared = 0;
    for (const QString& name : styleNames())
        for (const char* file : {"Standard.palette", "Extended.palette"}) {
            const QString rel = "Styles/" + name + "/" + file;
            // Both files are opened without the Text flag, so the comparison is byte by byte and
            // line endings count.
            QFile committed(root + "/" + rel);
            QFile generated(out.filePath(rel));
            ASSERT_TRUE(committed.open(QIODevice::ReadOnly)) << rel.toStdString();
            ASSERT_TRUE(generated.open(QIODevice::ReadOnly)) << rel.toStdString();
            EXPECT_EQ(committed.readAll(), generated.readAll()) << rel.toStdString();
            ++compared;
        }
    // Eight styles with two files each. Without this count the test would pass having compared
    // nothing if styleNames() came back empty.
    EXPECT_EQ(compared, 16);
}

TEST(ExtendedColor, FollowsTheApplicationStyle)
{
    app();
    const QColor fallback(1, 2, 3, 4);
    // QApplication takes ownership of the style and deletes the one it owned before, so no smart
    // pointer is used here.
    QApplication::setStyle(createStyle("ModernDarkShadow"));
    EXPECT_EQ(extendedColor(OnKeyBoardFocusColor, fallback), QColor(0, 116, 214));
    EXPECT_EQ(extendedColor(SpinBoxShadowColor, fallback), QColor(0, 0, 0, 100));
    EXPECT_EQ(extendedColor(ZipViewUiBase, fallback), fallback) << "absent in the modern files";
    // The function takes plain numbers. Those without an entry in the palette, zero and negative
    // ones included, give the fallback instead of an error.
    EXPECT_EQ(extendedColor(0, fallback), fallback);
    EXPECT_EQ(extendedColor(129, fallback), fallback);
    EXPECT_EQ(extendedColor(-5, fallback), fallback);

    QApplication::setStyle(createStyle("PelorOldStyle"));
    EXPECT_EQ(extendedColor(OnKeyBoardFocusColor, fallback), fallback);
    EXPECT_EQ(uiScale(), 1.0);
    // Fusion is Qt's own style and knows nothing of extended colours, so the lookup has to cope
    // with any application style. It stays set when the test ends; a test that depends on the
    // style must set its own.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    EXPECT_EQ(extendedColor(OnKeyBoardFocusColor, fallback), fallback);
    // A number that belongs to no role has an empty name, so callers can ask without checking the
    // range first.
    EXPECT_TRUE(extendedRoleName(ExtendedRole(200)).isEmpty());
    EXPECT_EQ(extendedRoleName(SliderRightColor), "SliderRightColor");
}

} // namespace

} // namespace StylePaletteTestFile
