// The frame options in their three forms (record, block, tree items): round
// trips for every frame kind, on and off, how the reader
// treats legacy keys, broken items and values outside the panel ranges, the
// equality the frame cache relies on, and the light-direction conversions.

#include "filter/frames/FrameOptions.h"

#include "app/ParameterTree.h"
#include "filter/ParameterItems.h"

#include "tests/filter/ParameterTreeSupport.h"

#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace FrameOptionsTestFile {

using boost::property_tree::ptree;
using Pelor::Test::keysOf;
using Pelor::Test::treeOf;

namespace {

// A record with every field away from its default (and inside the panel ranges).
FrameOptions everythingChanged(int type)
{
    // A field left at its default here would pass the round trips even if it were never written,
    // so a new option field needs a changed value in this function as well.
    FrameOptions o;
    o.enabled = true;
    o.type = type;
    // Shared by the outer classic frame and the one inside the passe-partout. It leaves scaleImage
    // out, since the two differ in that field: the outer one is set on its own below, and the
    // inner one is not restored from the block.
    auto classic = [](ClassicFrameOptions& c, const char* url) {
        c.textureUrl = QString::fromUtf8(url);
        c.brightness = -37;
        c.width = 77;
        c.flipVertical = true;
        c.mirror = true;
        c.averageBrightness = false;
        c.use3D = true;
        c.lightAzimuth = 120;
        c.lightAltitude = 12;
        c.contrast = 66;
        c.convexity = -21;
        c.bevelWidth = 9;
    };
    // The URL holds letters outside ASCII, so the round trip also fails if the text is not carried
    // as UTF-8.
    classic(o.classic, "zipframe://1-Classic/1-Antique/Ünïcode 011.jpg");
    o.classic.scaleImage = true;
    // These three lists are filled by position. A field added in the middle of one of the structs
    // would shift the values after it, so the lists must follow the order of declaration.
    o.pattern = {QStringLiteral("osfile:///tmp/leaf.png"), 44, 13, true, true, false, false, true, 7, 4321};
    o.strokes = {QColor(12, 34, 56), true, 81, 3, 250, 9, 9999, 17};
    o.vignette = {QColor(200, 100, 50), 99, 2, -88, 0, -73, 64};
    PassePartoutOptions& p = o.passePartout;
    p.frameColor = QColor(1, 2, 3);
    p.frameWidth = 63;
    p.shearSlope = 1;
    p.shearWidth = 0;
    p.shadowPlay = 98;
    // The only colour here with an alpha below 255; the shear colour is the one that must bring
    // its alpha back.
    p.shearColor = QColor(9, 8, 7, 6);
    p.cornerRounded = true;
    p.cornerFully = true;
    p.cornerSize = 55;
    p.lightAzimuth = 200;
    p.lightAltitude = 90;
    p.scaleImage = true;
    p.addClassicFrame = true;
    classic(p.classicFrame, "2-Pattern/x.png");
    return o;
}

// Takes the record through all four conversions: record to block, block to tree, tree to a second
// block, and that to a second record. Both second objects are new, so a value can only arrive by
// way of the tree. Callers that want to look at the items pass a pointer and get a copy of the
// tree.
FrameOptions throughTree(const FrameOptions& o, ptree* written = nullptr)
{
    FrameOptionsBlock block;
    frameOptionsToBlock(block, o);
    ptree tree;
    writeFrameOptionsBlock(block, tree);
    if (written)
        *written = tree;
    FrameOptionsBlock back;
    readFrameOptionsBlock(back, tree);
    FrameOptions r;
    frameOptionsFromBlock(back, r);
    return r;
}

// Compares field by field rather than with ==, which ignores the relief fields while 3-D is off
// and would hide their loss. A failure also names the field.
void expectClassicEqual(const ClassicFrameOptions& a, const ClassicFrameOptions& b)
{
    EXPECT_EQ(a.textureUrl, b.textureUrl);
    EXPECT_EQ(a.brightness, b.brightness);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.flipVertical, b.flipVertical);
    EXPECT_EQ(a.scaleImage, b.scaleImage);
    EXPECT_EQ(a.mirror, b.mirror);
    EXPECT_EQ(a.averageBrightness, b.averageBrightness);
    EXPECT_EQ(a.use3D, b.use3D);
    EXPECT_EQ(a.lightAzimuth, b.lightAzimuth);
    EXPECT_EQ(a.lightAltitude, b.lightAltitude);
    EXPECT_EQ(a.contrast, b.contrast);
    EXPECT_EQ(a.convexity, b.convexity);
    EXPECT_EQ(a.bevelWidth, b.bevelWidth);
}

// Every kind of the record comes back from the tree, as the block keeps it.
void expectEveryKindRestored(const FrameOptions& r, const FrameOptions& o)
{
    expectClassicEqual(r.classic, o.classic);
    ClassicFrameOptions inner = o.passePartout.classicFrame;
    // The block does not bring back this field for the inner frame, so the expectation is false
    // whatever the record held.
    inner.scaleImage = false;
    expectClassicEqual(r.passePartout.classicFrame, inner);
    EXPECT_EQ(r.passePartout.shearColor, o.passePartout.shearColor) << "the shear colour keeps its alpha";
    // The second argument takes the inner classic frame into the comparison; with false a
    // difference there would go unnoticed.
    EXPECT_TRUE(r.passePartout.equals(o.passePartout, true));
    EXPECT_EQ(r.strokes.color, o.strokes.color);
    EXPECT_EQ(r.strokes.randomSeed, o.strokes.randomSeed);
    EXPECT_EQ(r.strokes.strokeCount, o.strokes.strokeCount);
    EXPECT_EQ(r.vignette.amount, o.vignette.amount);
    EXPECT_EQ(r.vignette.shiftX, o.vignette.shiftX);
    EXPECT_EQ(r.vignette.shiftY, o.vignette.shiftY);
    EXPECT_EQ(r.pattern.textureUrl, o.pattern.textureUrl);
    EXPECT_EQ(r.pattern.randomSeed, o.pattern.randomSeed);
}

// Whichever kind is chosen, and whether the frame is on or off, the tree
// holds "fPap", "fPty" and every kind's items in the documented order (the
// host keeps the tree between runs, and the kinds not chosen keep their
// settings for when they are chosen again); reading them back restores
// every kind. An unknown kind never equals itself.
TEST(FrameOptionsTree, EveryKindIsWrittenAndRestored)
{
    for (const bool on : {true, false}) {
        // 9 stands for a kind the program does not know. It must still be written and read back as
        // 9 together with all the settings.
        for (const int type : {int(Classic), int(Objects), int(Strokes), int(Vignette), int(Partout), 9}) {
            FrameOptions o = everythingChanged(type);
            o.enabled = on;
            ptree tree;
            const FrameOptions r = throughTree(o, &tree);
            EXPECT_EQ(keysOf(tree), Pelor::Test::frameCodes()) << type << " " << on;
            EXPECT_EQ(r.enabled, on);
            EXPECT_EQ(r.type, type);
            // Two disabled records are equal whatever else they hold, so the comparison says
            // something only when the frame is on. For kind 9 it must be false although every
            // field came back.
            if (on) {
                EXPECT_EQ(r == o, type <= Partout) << type;
            }
            // The checks sit in a shared helper, so without the trace a failure would not tell
            // which of the twelve combinations it belongs to.
            SCOPED_TRACE(testing::Message() << "kind " << type << (on ? ", on" : ", off"));
            expectEveryKindRestored(r, o);
        }
    }
}

// A block never filled in (kind 0) writes its switch alone, and the kind
// when it is switched on; reading that back gives the defaults.
TEST(FrameOptionsTree, ABlockNeverFilledInWritesItsSwitch)
{
    for (const bool on : {false, true}) {
        FrameOptionsBlock block;
        // Zeroing the block leaves its kind at 0, which marks it as never filled in. The switch is
        // set afterwards, so the second round has an enabled block that still has no kind.
        std::memset(static_cast<void*>(&block), 0, sizeof block);
        block.enabled = on;
        ptree tree;
        writeFrameOptionsBlock(block, tree);
        const std::vector<std::string> want = on ? std::vector<std::string>{"fPap", "fPty"} : std::vector<std::string>{"fPap"};
        EXPECT_EQ(keysOf(tree), want);
        FrameOptionsBlock back;
        readFrameOptionsBlock(back, tree);
        FrameOptions r;
        frameOptionsFromBlock(back, r);
        // Off in both rounds, even when the tree says on: a block of kind 0 switches the frame off
        // and leaves the other fields of the record alone, which is why the defaults are still
        // there.
        EXPECT_FALSE(r.enabled);
        const FrameOptions d;
        EXPECT_EQ(r.vignette.amount, d.vignette.amount);
        EXPECT_EQ(r.classic.width, d.classic.width);
    }
}

// Items are written as the tree writer spells them: colours as signed
// 0xAARRGGBB integers, the URL as the block's "base64:" text.
TEST(FrameOptionsTree, ColoursAndUrlsAsWritten)
{
    FrameOptions o = everythingChanged(Partout);
    ptree tree;
    throughTree(o, &tree);
    // Looks an item up by its "n" entry and returns its "v" entry as text. Keys are compared after
    // keyFromString. A missing item gives a text that no expected number matches, so the failure
    // message shows the cause.
    auto value = [&](const char* key) {
        for (const auto& child : tree)
            if (keyFromString(child.second.get<std::string>("n")) == keyFromString(key))
                return child.second.get<std::string>("v");
        return std::string("<missing>");
    };
    // An opaque colour has its top byte at 0xFF and so comes out negative: 0xFF010203 is written
    // as -16711165. The shear colour below has a top byte of 6 and stays positive, 101255175.
    EXPECT_EQ(value("fPFC"), std::to_string(int32_t(0xFF010203u)));
    EXPECT_EQ(value("fPSC"), std::to_string(int32_t(0x06090807u)));
    const std::string url = value("fpTe");
    // A search from position 0 that must also end there is a test for the prefix. It has to be an
    // ASSERT because substr(7) below cuts off these seven characters and throws on a shorter text.
    ASSERT_EQ(url.rfind("base64:", 0), 0u);
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(url.substr(7)))),
              QStringLiteral("2-Pattern/x.png"));
}

// Colours read from a tree: the three opaque ones lose any alpha, the shear
// colour keeps its top byte.
TEST(FrameOptionsTree, ColourItems)
{
    FrameOptionsBlock block;
    // The top byte is 0x10 in the stroke colour, 0xFF in the vignette colour (-1) and 0 in the
    // frame colour (66051 is 0x010203), yet all three must come out opaque. The shear colour
    // carries 0x7F and must keep it.
    readFrameOptionsBlock(block, treeOf({{"fPap", "1"}, {"fPty", "5"}, {"fSFi", std::to_string(int32_t(0x10203040))},
                                         {"fVCo", "-1"}, {"fPFC", "66051"}, {"fPSC", std::to_string(0x7F112233)}}));
    FrameOptions o;
    frameOptionsFromBlock(block, o);
    EXPECT_EQ(o.strokes.color, QColor(0x20, 0x30, 0x40, 255));
    EXPECT_EQ(o.vignette.color, QColor(255, 255, 255, 255));
    EXPECT_EQ(o.passePartout.frameColor, QColor(1, 2, 3, 255));
    EXPECT_EQ(o.passePartout.shearColor, QColor(0x11, 0x22, 0x33, 0x7F));
}

// Values a panel could never give are brought into its ranges on reading
// (the tree reader takes them as they come; the block reader limits them).
TEST(FrameOptionsTree, ValuesAreLimitedToThePanelRanges)
{
    // Each row sends one item and names the field it should reach. Most values stop at the nearest
    // limit, but the azimuth is an angle and wraps: 2147483647 is 127 more than a multiple of 360
    // and must give 127, while 250 stays as it is.
    struct Case {
        const char* key;
        const char* value;
        std::function<int(const FrameOptions&)> field;
        int expected;
    } cases[] = {
        {"fCSz", "1000", [](const FrameOptions& o) { return o.classic.width; }, 100},
        {"fCSz", "0", [](const FrameOptions& o) { return o.classic.width; }, 1},
        {"fCBr", "-500", [](const FrameOptions& o) { return o.classic.brightness; }, -100},
        {"fCAl", "91", [](const FrameOptions& o) { return o.classic.lightAltitude; }, 90},
        {"fCSh", "-1", [](const FrameOptions& o) { return o.classic.contrast; }, 0},
        {"fCCx", "70", [](const FrameOptions& o) { return o.classic.convexity; }, 50},
        {"fCTC", "0", [](const FrameOptions& o) { return o.classic.bevelWidth; }, 1},
        {"fCAz", "2147483647", [](const FrameOptions& o) { return o.classic.lightAzimuth; },
         int(std::remainder(2147483647.0, 360.0))},
        {"fCAz", "250", [](const FrameOptions& o) { return o.classic.lightAzimuth; }, 250},
        {"fOSz", "-3", [](const FrameOptions& o) { return o.pattern.width; }, 1},
        {"fORC", "0", [](const FrameOptions& o) { return o.pattern.randomCount; }, 2},
        {"fORC", "1000", [](const FrameOptions& o) { return o.pattern.randomCount; }, 20},
        {"fORS", "-5", [](const FrameOptions& o) { return o.pattern.randomSeed; }, 0},
        {"fSSz", "999", [](const FrameOptions& o) { return o.strokes.width; }, 100},
        {"fSWd", "0", [](const FrameOptions& o) { return o.strokes.strokeWidth; }, 1},
        {"fSNm", "100000", [](const FrameOptions& o) { return o.strokes.strokeCount; }, 300},
        {"fSLn", "-2147483648", [](const FrameOptions& o) { return o.strokes.strokeLength; }, 1},
        {"fSSd", "10000", [](const FrameOptions& o) { return o.strokes.randomSeed; }, 9999},
        {"fSOp", "0", [](const FrameOptions& o) { return o.strokes.opacity; }, 1},
        {"fVAm", "300", [](const FrameOptions& o) { return o.vignette.amount; }, 100},
        {"fVMp", "0", [](const FrameOptions& o) { return o.vignette.midpoint; }, 1},
        {"fVRn", "-101", [](const FrameOptions& o) { return o.vignette.roundness; }, -100},
        {"fVFe", "101", [](const FrameOptions& o) { return o.vignette.feather; }, 100},
        {"fVSH", "5000", [](const FrameOptions& o) { return o.vignette.shiftX; }, 100},
        {"fVSV", "-5000", [](const FrameOptions& o) { return o.vignette.shiftY; }, -100},
        {"fPFW", "0", [](const FrameOptions& o) { return o.passePartout.frameWidth; }, 1},
        {"fPSS", "7", [](const FrameOptions& o) { return o.passePartout.shearSlope; }, 1},
        {"fPSW", "101", [](const FrameOptions& o) { return o.passePartout.shearWidth; }, 100},
        {"fPSP", "0", [](const FrameOptions& o) { return o.passePartout.shadowPlay; }, 1},
        {"fPCS", "-1", [](const FrameOptions& o) { return o.passePartout.cornerSize; }, 0},
        {"fPAl", "-10", [](const FrameOptions& o) { return o.passePartout.lightAltitude; }, 0},
        {"fpSz", "4000", [](const FrameOptions& o) { return o.passePartout.classicFrame.width; }, 100},
    };
    for (const Case& c : cases) {
        FrameOptionsBlock block;
        // No kind is given. The tree reader starts from the default options, whose kind is not 0;
        // with kind 0 the block reader would skip the fields and every row would see a default.
        readFrameOptionsBlock(block, treeOf({{"fPap", "1"}, {c.key, c.value}}));
        FrameOptions o;
        frameOptionsFromBlock(block, o);
        EXPECT_EQ(c.field(o), c.expected) << c.key << " = " << c.value;
    }
}

TEST(FrameOptionsTree, NegativeVignetteAmountGivesBlack)
{
    // The sign is read as a request for black, and the size is kept as the amount: -40 gives black
    // at 40. The smallest int has no positive counterpart, so it must be limited without a plain
    // negation, which would overflow, and gives 100.
    for (const char* amount : {"-40", "-2147483648"}) {
        FrameOptionsBlock block;
        readFrameOptionsBlock(block, treeOf({{"fPap", "1"}, {"fVCo", "255"}, {"fVAm", amount}}));
        FrameOptions o;
        frameOptionsFromBlock(block, o);
        EXPECT_EQ(o.vignette.color, QColor(Qt::black)) << amount;
        // The loop variable is a char pointer; wrapping the literal in std::string makes this
        // compare the text and not two addresses.
        EXPECT_EQ(o.vignette.amount, amount == std::string("-40") ? 40 : 100) << amount;
    }
}

// From "kPap" on, "k" keys read as "f" keys; without it they are not frame
// keys at all; "k" keys before "kPap" do not count.
TEST(FrameOptionsTree, LegacyKeys)
{
    // The keys are given without their first letter, so the same list builds the "f" tree and the
    // "k" tree and the two can differ in nothing else.
    const std::vector<std::pair<std::string, std::string>> items{
        {"Pap", "1"}, {"Pty", "3"}, {"SNm", "77"}, {"SFi", "255"}, {"CSz", "12"}, {"pBr", "-9"}, {"VAm", "-40"}};
    ptree modern, legacy, withoutMark, markLate;
    for (const auto& [k, v] : items) {
        // Builds a tree of one item and takes out its node, so items can be appended one at a time
        // in a chosen order. The node is copied before the temporary tree ends with the statement.
        modern.push_back({"z", treeOf({{"f" + k, v}}).begin()->second});
        legacy.push_back({"z", treeOf({{"k" + k, v}}).begin()->second});
        if (k != "Pap")
            withoutMark.push_back({"z", treeOf({{"k" + k, v}}).begin()->second});
    }
    // Order is the point here: the stroke count stands before the mark and must be ignored, the
    // stroke width stands after it and must count.
    markLate.push_back({"z", treeOf({{"kSNm", "5"}}).begin()->second});
    markLate.push_back({"z", treeOf({{"kPap", "1"}}).begin()->second});
    markLate.push_back({"z", treeOf({{"kSWd", "5"}}).begin()->second});

    FrameOptionsBlock a, b, c, d, defaults;
    readFrameOptionsBlock(a, modern);
    readFrameOptionsBlock(b, legacy);
    readFrameOptionsBlock(c, withoutMark);
    readFrameOptionsBlock(d, markLate);
    frameOptionsToBlock(defaults, FrameOptions());
    // Compares every byte, including the unused ends of the text fields and any padding. It holds
    // only while the reader brings the whole block into a fixed state before it applies items.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(a.strokeCount, 77);
    EXPECT_EQ(a.classic.width, 12);
    EXPECT_EQ(a.classicFrame.brightness, -9);
    // Without the mark not one of the "k" items may have been taken, so the block equals the
    // defaults to the byte.
    EXPECT_EQ(std::memcmp(&c, &defaults, sizeof c), 0);
    EXPECT_EQ(d.enabled, 1);
    EXPECT_EQ(d.strokeCount, defaults.strokeCount);
    EXPECT_EQ(d.strokeWidth, 5);
}

// A broken item is logged once and skipped; the items after it still count.
TEST(FrameOptionsTree, BrokenItemIsLoggedAndSkipped)
{
    // Two ways to be broken: "many" cannot be turned into a number, and the node added below has a
    // name but no "v" entry. Good items follow each of them, to show that reading goes on.
    ptree tree = treeOf({{"fPap", "1"}, {"fSNm", "many"}, {"fSWd", "44"}});
    ptree noValue;
    noValue.put("n", "fSLn");
    tree.push_back({"z", noValue});
    tree.push_back({"z", treeOf({{"fSSd", "12"}}).begin()->second});
    // The capture has to exist before the block is read, or the two messages would be missed.
    Pelor::Test::LogCapture log("lib.cmp.panels");
    FrameOptionsBlock block;
    readFrameOptionsBlock(block, tree);
    const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
    // An ASSERT, because the checks below index into the lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("ptree_error caught"), std::string::npos);
    EXPECT_NE(lines[0].find("key = fSNm"), std::string::npos);
    EXPECT_NE(lines[1].find("key = fSLn"), std::string::npos);
    // A skipped item leaves the default in place, not zero.
    EXPECT_EQ(block.strokeCount, FrameOptions().strokes.strokeCount);
    EXPECT_EQ(block.strokeWidth, 44);
    EXPECT_EQ(block.strokesRandomSeed, 12);
}

TEST(FrameOptionsBlock, TypeZeroOnlySwitchesTheFrameOff)
{
    // The record starts with values unlike the block's, so anything copied by mistake shows: the
    // block holds 3 strokes and the record must keep its 250. Even enabled = 1 in the block does
    // not keep the frame on.
    FrameOptions o = everythingChanged(Strokes);
    FrameOptionsBlock block;
    frameOptionsToBlock(block, FrameOptions());
    block.type = 0;
    block.enabled = 1;
    block.strokeCount = 3;
    frameOptionsFromBlock(block, o);
    EXPECT_FALSE(o.enabled);
    EXPECT_EQ(o.type, Strokes);
    EXPECT_EQ(o.strokes.strokeCount, 250);
}

// URL fields: the reader never reads past 1023 bytes of the 1024-byte
// field; a location whose "base64:" form would not fit is refused rather
// than cut to the name of another file.
TEST(FrameOptionsBlock, UrlFieldBounds)
{
    FrameOptionsBlock block;
    frameOptionsToBlock(block, FrameOptions());
    // Fills the fields to the last byte with no terminating zero, so the reader has to stop by
    // itself. The text has no "base64:" prefix and is then taken as it stands.
    std::memset(block.classic.textureUrl, 'a', sizeof block.classic.textureUrl);
    std::memset(block.patternUrl, 'b', sizeof block.patternUrl);
    FrameOptions o;
    frameOptionsFromBlock(block, o);
    EXPECT_EQ(o.classic.textureUrl, QString(1023, QLatin1Char('a')));
    EXPECT_EQ(o.pattern.textureUrl, QString(1023, QLatin1Char('b')));

    FrameOptions longUrl;
    // 800 bytes become 1068 characters in base64 and 1075 with the prefix, too many. The 760 bytes
    // below become 1016, with the prefix 1023, which leaves one byte of the 1024 for the
    // terminating zero.
    longUrl.classic.textureUrl = QString(800, QLatin1Char('x'));
    longUrl.pattern.textureUrl = QString(760, QLatin1Char('y')); // 7 + 1016 bytes: just fits
    frameOptionsToBlock(block, longUrl);
    // The block is used again and still held the letters from above, so the refused URL must be
    // cleared and not just left unwritten.
    EXPECT_EQ(block.classic.textureUrl[0], 0);
    FrameOptions back;
    frameOptionsFromBlock(block, back);
    EXPECT_TRUE(back.classic.textureUrl.isEmpty());
    EXPECT_EQ(back.pattern.textureUrl, longUrl.pattern.textureUrl);
}

// The cache equality compares only what shapes the chosen frame.
TEST(FrameOptionsEquality, ComparesOnlyTheChosenKind)
{
    // Each row changes one thing in a copy of a strokes record that is enabled and transparent.
    // The colour does not matter there because transparent strokes are erased from the picture and
    // not painted.
    struct Case {
        const char* what;
        std::function<void(FrameOptions&)> change;
        bool equal;
    } cases[] = {
        {"nothing", [](FrameOptions&) {}, true},
        {"another kind", [](FrameOptions& o) { o.vignette.amount = 3; }, true},
        {"type", [](FrameOptions& o) { o.type = Vignette; }, false},
        {"enabled", [](FrameOptions& o) { o.enabled = false; }, false},
        {"colour of transparent strokes", [](FrameOptions& o) { o.strokes.color = Qt::red; }, true},
        {"opacity", [](FrameOptions& o) { o.strokes.opacity = 2; }, false},
        {"transparent", [](FrameOptions& o) { o.strokes.transparent = false; }, false},
    };
    for (const Case& c : cases) {
        FrameOptions a = everythingChanged(Strokes), b = a;
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.what;
    }
    // The two records differ in almost every field; being off is enough to make them equal.
    FrameOptions off1, off2 = everythingChanged(Classic);
    off2.enabled = false;
    EXPECT_TRUE(off1 == off2) << "two disabled frames are equal";
    // Even an exact copy compares unequal, so == cannot be taken to hold for a record and itself
    // when the kind is unknown.
    FrameOptions odd1 = everythingChanged(7), odd2 = odd1;
    EXPECT_FALSE(odd1 == odd2) << "an unknown kind never matches";

    ClassicFrameOptions flat1, flat2;
    flat2.contrast = 1;
    flat2.lightAzimuth = 3;
    EXPECT_TRUE(flat1 == flat2) << "the relief fields count only with 3-D on";
    flat1.use3D = flat2.use3D = true;
    EXPECT_FALSE(flat1 == flat2);

    PassePartoutOptions p1, p2;
    p2.addClassicFrame = true;
    EXPECT_TRUE(p1.equals(p2, false));
    EXPECT_FALSE(p1.equals(p2, true));
    // With the inner frame now on in both, its width is the only difference left, and it must
    // count.
    p1.addClassicFrame = true;
    p2.classicFrame.width = 3;
    EXPECT_FALSE(p1.equals(p2, true));
}

// The light point against a double-precision reference of sin/cos of the
// azimuth and elevation, and its inverse.
TEST(FrameLight, PointAndAngles)
{
    ClassicFrameOptions c;
    QPointF p = c.lightPointFromAngles();
    // These are the coordinates of azimuth -30 and altitude 45: sin(-30) * cos(45) is -0.35355 and
    // -cos(-30) * cos(45) is -0.61237.
    EXPECT_NEAR(p.x(), -0.35355, 1e-5);
    EXPECT_NEAR(p.y(), -0.61237, 1e-5);
    const double rad = M_PI / 180.0;
    for (int a = -90; a <= 270; a += 15)
        for (int e = 0; e <= 90; e += 5) {
            c.lightAzimuth = a;
            c.lightAltitude = e;
            p = c.lightPointFromAngles();
            // The distance from the centre is the cosine of the altitude, and the azimuth is the
            // direction: at altitude 0, azimuth 0 gives (0, -1) and azimuth 90 gives (1, 0).
            EXPECT_NEAR(p.x(), std::sin(a * rad) * std::cos(e * rad), 1e-6);
            EXPECT_NEAR(p.y(), -std::cos(a * rad) * std::cos(e * rad), 1e-6);
            ClassicFrameOptions back;
            back.lightAnglesFromPoint(p);
            EXPECT_EQ(back.lightAltitude, e) << a << "," << e;
            // At altitude 90 the point lies in the centre, where every azimuth gives the same
            // point, so none can be recovered.
            if (e < 90) {
                // -90 and 270 are the same direction and the inverse can return only one of them,
                // so the difference is taken modulo 360. The added 360 is needed because % keeps
                // the sign: a difference of -1 becomes 359.
                const int turn = ((back.lightAzimuth - a) % 360 + 360) % 360;
                EXPECT_EQ(turn, 0) << a << "," << e << " gave " << back.lightAzimuth;
                EXPECT_GE(back.lightAzimuth, -90);
                EXPECT_LE(back.lightAzimuth, 270);
            }
        }
    PassePartoutOptions pp;
    // The point is 5 away from the centre, further than any altitude can give, so the light is put
    // on the horizon.
    pp.lightAnglesFromPoint(QPointF(3, 4));
    EXPECT_EQ(pp.lightAltitude, 0) << "outside the unit circle";
    // A coordinate that is not a number must give a fixed light straight above and not reach the
    // angle arithmetic.
    pp.lightAnglesFromPoint(QPointF(std::nan(""), 0.5));
    EXPECT_EQ(pp.lightAltitude, 90);
    EXPECT_EQ(pp.lightAzimuth, 0);
    // The smallest int has to be brought into range without overflow. The exact direction is left
    // open; at altitude 0 the point only has to be finite and lie on the unit circle.
    pp.lightAzimuth = INT_MIN;
    pp.lightAltitude = 0;
    p = pp.lightPointFromAngles();
    EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    EXPECT_NEAR(std::hypot(p.x(), p.y()), 1.0, 1e-5);
}

} // namespace

} // namespace FrameOptionsTestFile
