// The signature options in their three forms: round trips record -> block
// -> record and record -> tree -> block -> record with the read ranges, text
// fields read without their zero byte, the side, corner and colour texts
// (Lab texts against Little CMS), and the equality rules.

#include "filter/postart/PostSignOptions.h"
#include "filter/postart/signature/SignatureRender.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "tests/filter/ParameterTreeSupport.h"

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace SignOptionsTestFile {

using boost::property_tree::ptree;
using Pelor::Test::treeOf;

namespace {

// A text signature on the right side, centred, whose opacity, font size, outline size and colours
// differ from the defaults the tests below expect (100, 32, 5, black on white). A field lost on
// the way would therefore come back as another value and be noticed, not hidden by an equal
// default.
PostSignOptions textSignature()
{
    PostSignOptions o;
    o.use = true;
    o.opacity = 70;
    o.fontFamily = QStringLiteral("DejaVu Sans");
    o.bold = true;
    o.italic = true;
    o.underline = true;
    o.fontSize = 48;
    o.stretch = 150;
    o.placement = {40, 3, 0, 0, 0};
    // Fills in the offsets and the turn that belong to the grid position, here 100, 0 and 1 for
    // the middle of the right side. Field-by-field comparisons include these three values, so a
    // record left at 0, 0, 0 would not agree with its own side and corner.
    updateSignPlacement(o.placement);
    o.textColor = QColor(200, 10, 20);
    o.outlineColor = QColor(1, 2, 3, 128);
    // The umlaut takes more than one byte in UTF-8 and the two spaces stand side by side, so a
    // trip that cuts to Latin-1 or folds white space changes the text.
    o.text = QString::fromUtf8("Jürgen  Maler");
    o.outline = true;
    o.outlineSize = 7;
    o.imageScale = 150;
    o.imageTurn = 1;
    o.grayscale = true;
    o.imageUrl = QStringLiteral("zipframe://1-Classic/logo.png");
    return o;
}

// Every field, compared one by one (the record's equality skips some).
void expectSameFields(const PostSignOptions& a, const PostSignOptions& b, const char* what)
{
    // The helper is called several times within one test, and its checks report the same source
    // lines each time; the trace tells which trip failed.
    SCOPED_TRACE(what);
    EXPECT_EQ(a.use, b.use);
    EXPECT_EQ(a.opacity, b.opacity);
    EXPECT_EQ(a.useImage, b.useImage);
    EXPECT_EQ(a.fontFamily, b.fontFamily);
    EXPECT_EQ(a.bold, b.bold);
    EXPECT_EQ(a.italic, b.italic);
    EXPECT_EQ(a.underline, b.underline);
    EXPECT_EQ(a.fontSize, b.fontSize);
    EXPECT_EQ(a.stretch, b.stretch);
    // Compared even for a grid position, where the record's own equality ignores the offsets.
    EXPECT_EQ(a.placement.side, b.placement.side);
    EXPECT_EQ(a.placement.corner, b.placement.corner);
    EXPECT_EQ(a.placement.offsetX, b.placement.offsetX);
    EXPECT_EQ(a.placement.offsetY, b.placement.offsetY);
    EXPECT_EQ(a.placement.turn, b.placement.turn);
    EXPECT_EQ(a.textColor, b.textColor);
    EXPECT_EQ(a.outlineColor, b.outlineColor);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.outline, b.outline);
    EXPECT_EQ(a.outlineSize, b.outlineSize);
    EXPECT_EQ(a.imageScale, b.imageScale);
    EXPECT_EQ(a.imageTurn, b.imageTurn);
    EXPECT_EQ(a.grayscale, b.grayscale);
    EXPECT_EQ(a.imageUrl, b.imageUrl);
}

// Out-of-range values and what every read path makes of them.
struct ClampCase {
    const char* what;
    // Stores the number as it is, without limiting it, so the limiting seen afterwards comes from
    // the paths being tested. Lambdas without captures convert to these plain pointers.
    void (*set)(PostSignOptions&, int);
    int value;
    // What get must return after the trip: the nearest end of the range, or the value itself when
    // it lies inside.
    int want;
    int (*get)(const PostSignOptions&);
};

// The ranges these rows pin down are opacity 1 to 100, font size 4 to 200, stretch 50 to 200,
// offsets -110 to 110, turn 0 to 2, outline size up to 10 and picture scale 10 to 200. Opacity
// stops at 1 because the blend treats 0 as full strength. The last row guards the other direction:
// a font size of 77 must pass unchanged. A changed range needs its rows changed too.
const ClampCase kClamps[] = {
    {"opacity high", [](PostSignOptions& o, int v) { o.opacity = v; }, 500, 100, [](const PostSignOptions& o) { return o.opacity; }},
    {"opacity low", [](PostSignOptions& o, int v) { o.opacity = v; }, -5, 1, [](const PostSignOptions& o) { return o.opacity; }},
    {"fontSize high", [](PostSignOptions& o, int v) { o.fontSize = v; }, 300, 200, [](const PostSignOptions& o) { return o.fontSize; }},
    {"fontSize low", [](PostSignOptions& o, int v) { o.fontSize = v; }, 1, 4, [](const PostSignOptions& o) { return o.fontSize; }},
    {"stretch high", [](PostSignOptions& o, int v) { o.stretch = v; }, 1000, 200, [](const PostSignOptions& o) { return o.stretch; }},
    {"stretch low", [](PostSignOptions& o, int v) { o.stretch = v; }, 10, 50, [](const PostSignOptions& o) { return o.stretch; }},
    {"offsetX", [](PostSignOptions& o, int v) { o.placement.offsetX = v; }, -500, -110, [](const PostSignOptions& o) { return o.placement.offsetX; }},
    {"offsetY", [](PostSignOptions& o, int v) { o.placement.offsetY = v; }, 111, 110, [](const PostSignOptions& o) { return o.placement.offsetY; }},
    {"turn", [](PostSignOptions& o, int v) { o.placement.turn = v; }, 7, 2, [](const PostSignOptions& o) { return o.placement.turn; }},
    {"turn low", [](PostSignOptions& o, int v) { o.placement.turn = v; }, -1, 0, [](const PostSignOptions& o) { return o.placement.turn; }},
    {"outlineSize", [](PostSignOptions& o, int v) { o.outlineSize = v; }, 11, 10, [](const PostSignOptions& o) { return o.outlineSize; }},
    {"imageScale high", [](PostSignOptions& o, int v) { o.imageScale = v; }, 5000, 200, [](const PostSignOptions& o) { return o.imageScale; }},
    {"imageScale low", [](PostSignOptions& o, int v) { o.imageScale = v; }, 0, 10, [](const PostSignOptions& o) { return o.imageScale; }},
    {"in range stays", [](PostSignOptions& o, int v) { o.fontSize = v; }, 77, 77, [](const PostSignOptions& o) { return o.fontSize; }},
};

// Runs each row for a text and for a picture signature, since the fields that do not matter for
// the chosen kind must travel as well. Both trips start from the same out-of-range record, one
// through the block alone and one through block, tree and a second block.
TEST(SignOptions, RoundTripsThroughBlockAndTreeWithReadRanges)
{
    for (const ClampCase& c : kClamps) {
        SCOPED_TRACE(c.what);
        for (bool image : {false, true}) {
            PostSignOptions o = textSignature();
            o.useImage = image;
            o.placement = {0, 0, 30, -40, 1}; // placed freely: offsets and turn travel
            c.set(o, c.value);

            auto block = std::make_unique<PostSignParams>();
            PostSignOptionsToParams(*block, o);
            PostSignOptions viaBlock;
            PostSignParamsToOptions(*block, viaBlock);
            EXPECT_EQ(c.get(viaBlock), c.want) << "block";
            // Putting the expected value into the source record turns it into the full expected
            // result. With opacity 500, for instance, the record now says 100, and the comparison
            // shows that opacity was limited and that no other field moved.
            c.set(o, c.want);
            expectSameFields(viaBlock, o, "block");

            // Write the out-of-range value into the tree as a host could.
            c.set(o, c.value);
            auto raw = std::make_unique<PostSignParams>();
            PostSignOptionsToParams(*raw, o);
            ptree rawTree;
            PostSignWriteParams(*raw, rawTree);
            auto back = std::make_unique<PostSignParams>();
            // Read into a new block, not the one that wrote the tree, so that values can arrive
            // only through the items or as a new block's own.
            PostSignReadParams(*back, rawTree);
            PostSignOptions viaTree;
            PostSignParamsToOptions(*back, viaTree);
            EXPECT_EQ(c.get(viaTree), c.want) << "tree";
            // underline and imageTurn have no item: they come back as the
            // block read into held them, here a new one's.
            c.set(o, c.want);
            o.underline = false;
            o.imageTurn = 0;
            expectSameFields(viaTree, o, "tree");
        }
    }
}

TEST(SignOptions, TextFieldsAreReadWithoutTheirLastByte)
{
    // The block is filled properly first. With an empty font name it would count as never filled,
    // and reading it would merely switch the signature off without touching the texts.
    auto block = std::make_unique<PostSignParams>();
    PostSignOptionsToParams(*block, textSignature());
    // Fields filled to the last byte with plain text and no zero byte.
    std::memset(block->fontFamily, 'F', sizeof block->fontFamily);
    std::memset(block->text, 'T', sizeof block->text);
    std::memset(block->imageUrl, 'U', sizeof block->imageUrl);
    PostSignOptions o;
    PostSignParamsToOptions(*block, o);
    // A field of 400 bytes yields 399 characters: the last byte is dropped even though it holds a
    // letter here, which keeps the read inside the field.
    EXPECT_EQ(o.fontFamily, QString(399, QLatin1Char('F')));
    EXPECT_EQ(o.text, QString(511, QLatin1Char('T')));
    EXPECT_EQ(o.imageUrl, QString(1023, QLatin1Char('U')));

    // Tree texts longer than a field are cut to the field less its zero byte.
    auto fromTree = std::make_unique<PostSignParams>();
    PostSignReadParams(*fromTree, treeOf({{"kSap", "1"},
                                          {"kSTB", std::string(900, 't')},
                                          {"kSIF", std::string(3000, 'u')}}));
    // The length can be 511 only if a zero byte was stored at the end of the 512-byte field; 900
    // characters went in.
    EXPECT_EQ(std::strlen(fromTree->text), 511u);
    EXPECT_EQ(std::strlen(fromTree->imageUrl), 1023u);
}

// A block counts as never filled when its font name is empty, whatever its switch says. Reading it
// must leave the text and look already in the record alone, so a host's blank block cannot wipe
// them.
TEST(SignOptions, NeverFilledBlockOnlyTurnsTheSignatureOff)
{
    PostSignOptions o = textSignature();
    const PostSignOptions before = o;
    auto zero = std::make_unique<PostSignParams>();
    // The switch is on while the rest is as new, so the result "off" below must come from the
    // missing font name and not from the switch.
    zero->apply = 1;
    PostSignParamsToOptions(*zero, o);
    EXPECT_FALSE(o.use);
    // Undoes the one change that is allowed, so that the whole record can be compared with its
    // earlier copy. It also makes the second check below meaningful, as the record is on again
    // before the next block is read.
    o.use = true;
    expectSameFields(o, before, "zero block");

    auto noFont = std::make_unique<PostSignParams>();
    PostSignOptionsToParams(*noFont, before);
    // One zero byte at the start of the font name is enough, although every other field holds a
    // real signature.
    noFont->fontFamily[0] = 0;
    PostSignParamsToOptions(*noFont, o);
    EXPECT_FALSE(o.use);
}

// A signature switched off keeps its text and look in the tree the host
// keeps between runs (underline and the picture's turn have no item there);
// a block never filled in writes its switch alone.
TEST(SignOptions, OffKeepsItsItemsAndABlockNeverFilledInWritesItsSwitch)
{
    auto block = std::make_unique<PostSignParams>();
    PostSignOptions off = textSignature();
    off.use = false;
    PostSignOptionsToParams(*block, off);
    ptree tree;
    PostSignWriteParams(*block, tree);
    // Counts every item written for a filled block, the switch included. Adding or removing an
    // item in the writer changes this number, and the switch has to stay first, as the next check
    // asks.
    ASSERT_EQ(tree.size(), 21u);
    EXPECT_EQ(keyFromString(tree.front().second.get<std::string>("n")), Pelor::Filter::fourCC("kSap"));
    auto back = std::make_unique<PostSignParams>();
    PostSignReadParams(*back, tree);
    PostSignOptions o;
    PostSignParamsToOptions(*back, o);
    PostSignOptions kept = off;
    kept.underline = false;
    kept.imageTurn = 0;
    expectSameFields(o, kept, "kept");

    auto unfilled = std::make_unique<PostSignParams>();
    // Clears the bytes of the whole block, so the writer sees an empty font name and no value a
    // new block may start with.
    std::memset(static_cast<void*>(unfilled.get()), 0, sizeof *unfilled);
    ptree few;
    PostSignWriteParams(*unfilled, few);
    ASSERT_EQ(few.size(), 1u);
    // The block and the record are reused on purpose: both still hold the signature from above.
    // Equality with a new record then shows that an item absent from the tree sets its field to
    // the default and does not leave the old value standing.
    PostSignReadParams(*back, few);
    PostSignParamsToOptions(*back, o);
    PostSignOptions defaults;
    expectSameFields(o, defaults, "defaults");
}

TEST(SignOptions, UnreadableItemsKeepTheirDefaults)
{
    // Has to exist before the read, because it gathers the messages logged while it is alive.
    Pelor::Test::LogCapture log("lib.cmp.panels");
    auto block = std::make_unique<PostSignParams>();
    // Three ways for a number to be unreadable: no number at all, a number that is not finite, and
    // one beyond the range of a double. Each costs one critical log line, while the switch reads
    // normally and adds none.
    PostSignReadParams(*block, treeOf({{"kSap", "1"}, {"kSOp", "lots"}, {"kSpS", "nan"}, {"kSGS", "1e400"}}));
    EXPECT_EQ(block->opacity, 100);
    EXPECT_EQ(block->fontSize, 32);
    EXPECT_EQ(block->outlineSize, 5);
    const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
    EXPECT_EQ(lines.size(), 3u);
}

// The signature's two colours over the family of colour texts, from the
// host's tree and from a preset: a text that reads is taken as read (also a
// transparent one written out), and one that is no colour text keeps the
// colour's default, black text and a white outline. Read as transparent, it
// made the text or its outline vanish without a word ("#ff0000" through the
// program signed nothing).
TEST(SignOptions, UnreadableColourTextsKeepTheirDefaults)
{
    struct {
        const char* text;
        bool readable;
        // An invalid colour in a readable row means that no fixed value is given and the result of
        // colorFromText is expected instead, as for the Lab row.
        QColor read;
    } const cases[] = {
        {"RGB(10/20/30)", true, QColor(10, 20, 30)},  {"rgb(10/20/30/0)", true, QColor(10, 20, 30, 0)},
        {"RGB(//)", true, QColor(0, 0, 0)},           {"Lab(50/0/0)", true, QColor()},
        {"#ff0000", false, QColor()},                 {"red", false, QColor()},
        {"", false, QColor()},                        {"RGB(1/2)", false, QColor()},
        {"RGB(1/2/3/4/5)", false, QColor()},          {"HSV(1/2/3)", false, QColor()},
        {"RGB(1/2/3", false, QColor()},               {"Lab(nan/0/0)", false, QColor()},
        {"Lab(1/2)", false, QColor()},
    };
    for (const auto& c : cases) {
        const QColor asRead = colorFromText(QString::fromLatin1(c.text));
        const QColor wantText = c.readable ? (c.read.isValid() ? c.read : asRead) : QColor(Qt::black);
        // The outline tells more than the text in the row "RGB(//)": it reads as opaque black,
        // which equals the text's default but not the outline's white, so only here is a text that
        // was read distinguishable from one that was refused.
        const QColor wantOutline = c.readable ? (c.read.isValid() ? c.read : asRead) : QColor(Qt::white);
        auto block = std::make_unique<PostSignParams>();
        PostSignReadParams(*block, treeOf({{"kSap", "1"}, {"kSTC", c.text}, {"kSGC", c.text}}));
        PostSignOptions fromTree;
        PostSignParamsToOptions(*block, fromTree);
        EXPECT_EQ(fromTree.textColor, wantText) << c.text;
        EXPECT_EQ(fromTree.outlineColor, wantOutline) << c.text;
        // The preset has its own reader, and it must come to the same colours as the tree for the
        // same texts.
        PresetValues preset;
        setPresetString(preset, Pelor::Filter::fourCC("kSTC"), QString::fromLatin1(c.text));
        setPresetString(preset, Pelor::Filter::fourCC("kSGC"), QString::fromLatin1(c.text));
        PostSignOptions fromPreset;
        PostSignReadPreset(preset, fromPreset);
        EXPECT_EQ(fromPreset.textColor, wantText) << c.text;
        EXPECT_EQ(fromPreset.outlineColor, wantOutline) << c.text;
    }
}

TEST(SignOptions, SideAndCornerTexts)
{
    struct {
        int code;
        const char* written;
        int readBack;
    } const sides[] = {{0, "None", 0},          {10, "Top side", 10},   {20, "Bottom side", 20}, {25, "Bottom side", 20},
                       {30, "Left side", 30},   {40, "Right side", 40}, {50, "Inner side", 50},  {-3, "Bottom side", 20}};
    // Codes outside the known set are written as the bottom side, so 25 and -3 do not return as
    // themselves but as 20.
    for (const auto& s : sides) {
        EXPECT_EQ(signSideToText(s.code), QLatin1String(s.written)) << s.code;
        EXPECT_EQ(signSideFromText(signSideToText(s.code)), s.readBack) << s.code;
    }
    // Side and corner names are matched with their case: "top side" is unknown and falls back to
    // 20, just as "center" below gives 2 instead of 3. The colour prefixes, by contrast, are
    // accepted in lower case.
    EXPECT_EQ(signSideFromText(QStringLiteral("top side")), 20);
    EXPECT_EQ(signSideFromText(QString()), 20);
    struct {
        int code;
        const char* written;
    } const corners[] = {{0, "None"}, {1, "Left"}, {2, "Right"}, {3, "Center"}, {4, "Right"}, {99, "Right"}};
    for (const auto& c : corners)
        EXPECT_EQ(signCornerToText(c.code), QLatin1String(c.written)) << c.code;
    EXPECT_EQ(signCornerFromText(QStringLiteral("Center")), 3);
    EXPECT_EQ(signCornerFromText(QStringLiteral("center")), 2);
    EXPECT_EQ(signCornerFromText(QStringLiteral("Left")), 1);
}

TEST(SignOptions, RgbColourTexts)
{
    struct {
        const char* text;
        QColor want;
    } const cases[] = {
        {"RGB(10/20/30)", QColor(10, 20, 30)},          {"rgb(10/20/30)", QColor(10, 20, 30)},
        {"RGB(10/20/30/40)", QColor(10, 20, 30, 40)},   {"RGB(300/0/0)", QColor(255, 0, 0)},
        {"RGB(-4/x/7)", QColor(0, 0, 7)},               {"RGB(1/2)", QColor(0, 0, 0, 0)},
        {"HSV(1/2/3)", QColor(0, 0, 0, 0)},             {"RGB(1/2/3/4/5)", QColor(0, 0, 0, 0)},
        {"RGB(1/2/3", QColor(0, 0, 0, 0)},              {"", QColor(0, 0, 0, 0)},
        {"Lab(1/2)", QColor(0, 0, 0, 0)},               {"Lab(nan/0/0)", QColor(0, 0, 0, 0)},
        {"Lab(inf/0/0)", QColor(0, 0, 0, 0)},           {"RGB(//)", QColor(0, 0, 0)},
    };
    // Bad parts and bad shapes are treated differently. Within a well-formed text a part is
    // limited or becomes 0, so 300 gives 255 and "-4/x/7" gives 0, 0, 7, all opaque. A wrong
    // number of parts, a missing bracket or a Lab value that is not finite gives transparent
    // black, which QColor's comparison tells apart from opaque black.
    for (const auto& c : cases)
        EXPECT_EQ(colorFromText(QString::fromLatin1(c.text)), c.want) << c.text;
    EXPECT_EQ(colorToText(QColor(1, 2, 3)), QStringLiteral("RGB(1/2/3)"));
    EXPECT_EQ(colorToText(QColor(1, 2, 3, 128)), QStringLiteral("RGB(1/2/3/128)"));
    // A fourth part is written only when the colour is not opaque. The last colour has alpha 0 and
    // must still keep its 3, 250, 100, which separates a transparent colour from an unreadable
    // text.
    for (QColor c : {QColor(0, 0, 0), QColor(255, 128, 7, 9), QColor(3, 250, 100, 0)})
        EXPECT_EQ(colorFromText(colorToText(c)), c);
}

TEST(SignOptions, LabColourTextsMatchLittleCms)
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(t, nullptr);
    struct {
        double L, a, b;
    } const cases[] = {{50, 0, 0}, {75, 20, -30}, {30, 40, 20}, {90, -10, 60}, {100, 0, 0}, {10, 5, -5}};
    for (const auto& c : cases) {
        const cmsCIELab in{c.L, c.a, c.b};
        double rgb[3];
        cmsDoTransform(t, &in, rgb, 1);
        const QString text = QStringLiteral("Lab(%1/%2/%3)").arg(c.L).arg(c.a).arg(c.b);
        const QColor got = colorFromText(text);
        EXPECT_EQ(got.alpha(), 255) << text.toStdString();
        // Little CMS works in doubles here and may give components outside 0 to 1 for colours sRGB
        // cannot hold, so they are limited before comparing. The tolerance of 0.01 is about two
        // and a half steps of an 8-bit channel.
        EXPECT_NEAR(got.redF(), std::clamp(rgb[0], 0.0, 1.0), 0.01) << text.toStdString();
        EXPECT_NEAR(got.greenF(), std::clamp(rgb[1], 0.0, 1.0), 0.01) << text.toStdString();
        EXPECT_NEAR(got.blueF(), std::clamp(rgb[2], 0.0, 1.0), 0.01) << text.toStdString();
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    // Lower case and a colour far outside sRGB still give a valid colour.
    EXPECT_TRUE(colorFromText(QStringLiteral("lab(50/0/0)")).isValid());
    EXPECT_EQ(colorFromText(QStringLiteral("lab(50/0/0)")).alpha(), 255);
    // Only validity is asked for, so the way such a colour is brought into range stays open.
    const QColor wild = colorFromText(QStringLiteral("Lab(50/127/-128)"));
    EXPECT_TRUE(wild.isValid());
}

TEST(SignOptions, EqualityFollowsWhatIsShown)
{
    PostSignOptions a = textSignature(), b = a;
    EXPECT_TRUE(a == b);
    b.use = false;
    EXPECT_FALSE(a == b);
    a.use = false;
    a.text = QStringLiteral("other");
    EXPECT_TRUE(a == b) << "two signatures that are off are equal";

    a = textSignature();
    b = a;
    b.imageUrl = QStringLiteral("elsewhere");
    b.imageScale = 20;
    EXPECT_TRUE(a == b) << "a text signature ignores the picture fields";
    b.stretch = 60;
    EXPECT_FALSE(a == b);

    // The flag is set before the copy, so both records are pictures and differ only in the text
    // fields changed next.
    a.useImage = b.useImage = true;
    b = a;
    b.text = QStringLiteral("ignored");
    b.fontFamily = QStringLiteral("Other");
    b.bold = b.italic = b.underline = true;
    b.stretch = 60;
    b.outline = !a.outline;
    b.outlineSize = 2;
    b.textColor = Qt::red;
    b.outlineColor = Qt::blue;
    EXPECT_TRUE(a == b) << "a picture signature ignores the text fields";
    b.grayscale = !a.grayscale;
    EXPECT_FALSE(a == b);

    // A picture is placed with the text's margin, from the font size: two
    // picture signatures are equal exactly when they land on the same place.
    b = a;
    const Pelor::ISize picture(500, 400), sign(60, 40);
    Pelor::IRect atA, atB;
    int turnA = 0, turnB = 0;
    ASSERT_TRUE(placeSignature(a, picture, sign, atA, turnA));
    // Covers the whole range of font sizes. The margin is a third of the size in whole numbers:
    // 48, 49 and 50 all give 16 and the same place, so those records are equal, while 51 gives 17
    // and moves the right edge from 516 to 517. Comparing the font sizes themselves would fail at
    // 49.
    for (int size = 4; size <= 200; ++size) {
        b.fontSize = size;
        ASSERT_TRUE(placeSignature(b, picture, sign, atB, turnB));
        EXPECT_EQ(a == b, atA == atB && turnA == turnB) << size;
    }

    // Grid placement ignores the free values; free placement compares them.
    a = textSignature();
    b = a;
    b.placement.offsetX = 3;
    EXPECT_TRUE(a == b);
    // A corner of 0 makes the placement free although the side stays 40. The offsets 100 and 3,
    // ignored a moment ago, now decide where the text goes, so the records differ.
    a.placement.corner = b.placement.corner = 0;
    EXPECT_FALSE(a == b);
}

} // namespace

} // namespace SignOptionsTestFile
