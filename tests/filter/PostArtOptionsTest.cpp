// The post-processing options in their three forms: the record, the plain
// block of the host's parameter block (byte offsets fixed), and the items of
// the host's parameter tree; with the rules that validate what comes back.

#include "filter/postart/PostArtOptions.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "tests/filter/ParameterTreeSupport.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PostArtOptionsTestFile {

using boost::property_tree::ptree;
using Pelor::Filter::fourCC;

using Pelor::Test::keysOf;
using Pelor::Test::treeOf;

namespace {

// A tree of integer, text and boolean items.
template <class T>
T readAt(const void* block, size_t offset)
{
    // Copied out byte by byte instead of through a cast pointer, which keeps the read valid
    // whatever the alignment or the declared type at that offset. Nothing checks the range: offset
    // plus the size of T must stay inside the block.
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(block) + offset, sizeof v);
    return v;
}

// A record with each step on and many fields away from their defaults, so that a conversion which
// loses one of them shows up as a difference. The tests also use it as a dirty target, to see what
// a reader resets.
PostArtOptions everythingOn()
{
    PostArtOptions o;
    o.adjust = {7, 40};
    // A valid order has to hold 1, 2 and 3 once each; 3, 1, 2 differs from the default at each
    // place.
    o.order[0] = 3;
    o.order[1] = 1;
    o.order[2] = 2;
    o.sign.use = true;
    o.sign.opacity = 80;
    o.sign.fontFamily = QStringLiteral("DejaVu Sans");
    // Characters outside ASCII, and a slash, check that the text survives its encoding in the
    // block and in the tree.
    o.sign.text = QString::fromUtf8("Ünïcödé / signé");
    o.sign.textColor = QColor(10, 20, 30);
    o.sign.outlineColor = QColor(1, 2, 3, 128);
    o.sign.placement.side = 30;
    o.sign.placement.corner = 1;
    // Derives the offsets and the turn from side and corner, so it must follow both assignments.
    // Side 30 with corner 1 gives x -100, y 100 and turn 2; that turn is the 2 found in the block
    // at 20 + 436.
    updateSignPlacement(o.sign.placement);
    o.surf.use = true;
    o.surf.url = QStringLiteral("zipframe://3-Surface/001.jpg");
    o.surf.scale = 150;
    o.surf.lightX = 0.25;
    o.frame.enabled = true;
    o.frame.type = Partout;
    // An alpha of 6 makes a lost alpha visible, as the colour would come back opaque.
    o.frame.passePartout.shearColor = QColor(9, 8, 7, 6);
    o.frame.passePartout.addClassicFrame = true;
    o.frame.passePartout.classicFrame.textureUrl = QStringLiteral("osfile:///tmp/wood.png");
    o.frame.passePartout.classicFrame.use3D = true;
    return o;
}

} // namespace

TEST(PostArtOptions, DefaultsAndAZeroBlock)
{
    const PostArtOptions d;
    EXPECT_EQ(d.adjust.method, 2);
    EXPECT_EQ(d.adjust.blend, 0);
    EXPECT_EQ(d.sign.placement.offsetX, 100);
    EXPECT_EQ(d.sign.placement.offsetY, -100);
    EXPECT_EQ(d.sign.placement.turn, 0);
    EXPECT_FALSE(d.isUsed());

    // A new parameter block is all zero bytes: it reads as the defaults with every step off.
    auto zero = std::make_unique<PostArtParams>();
    // Starts full so that the effect of an unfilled block can be seen: adjust and order go back to
    // 2, 0 and 1, 2, 3 and the three switches go off, while the other signature settings stay, as
    // the font family shows.
    PostArtOptions o = everythingOn();
    PostArtParamsToOptions(*zero, o);
    EXPECT_EQ(o.adjust.method, 2);
    EXPECT_EQ(o.adjust.blend, 0);
    EXPECT_EQ(o.order[0], 1);
    EXPECT_EQ(o.order[2], 3);
    EXPECT_FALSE(o.sign.use);
    EXPECT_FALSE(o.surf.use);
    EXPECT_FALSE(o.frame.enabled);
    EXPECT_FALSE(o.isUsed());
    EXPECT_EQ(o.sign.fontFamily, QStringLiteral("DejaVu Sans")) << "an unfilled block only switches the step off";
}

TEST(PostArtOptions, SignaturePlacementRule)
{
    struct Case {
        int side, corner, x, y, turn;
    } cases[] = {{20, 2, 100, -100, 0}, {20, 1, -100, -100, 0}, {10, 3, 0, 100, 0},  {30, 3, -100, 0, 2},
                 {30, 1, -100, 100, 2}, {40, 1, 100, -100, 1},  {40, 2, 100, 100, 1}, {50, 2, 0, 0, 0}};
    // The corner moves the signature along its side and 3 centres it there: on side 10, corner 3
    // gives x 0 while y stays 100. On sides 30 and 40 the text is turned opposite ways, so corner
    // 1 lies at y 100 on the one and at y -100 on the other. Side 50 gives 0, 0, 0 with corner 2
    // as well.
    for (const Case& c : cases) {
        // The 55s are no result of the rule, so an output it forgot to write would be noticed.
        SignPlacement p{c.side, c.corner, 55, 55, 55};
        updateSignPlacement(p);
        EXPECT_EQ(p.offsetX, c.x) << c.side << "/" << c.corner;
        EXPECT_EQ(p.offsetY, c.y) << c.side << "/" << c.corner;
        EXPECT_EQ(p.turn, c.turn) << c.side << "/" << c.corner;
    }
    // A side outside the list leaves the three outputs as they were, so callers must have valid
    // values in them beforehand.
    SignPlacement untouched{60, 2, 1, 2, 3};
    updateSignPlacement(untouched);
    EXPECT_EQ(untouched.offsetX, 1);
    EXPECT_EQ(untouched.offsetY, 2);
    EXPECT_EQ(untouched.turn, 3);
}

TEST(PostArtOptions, BlockHoldsEveryFieldAtItsOffset)
{
    auto block = std::make_unique<PostArtParams>();
    const PostArtOptions o = everythingOn();
    PostArtOptionsToParams(*block, o);
    // Offsets are written as the start of a part plus the place inside it: the signature starts at
    // 20, the canvas at 2056 and the frame at 3128. The first 20 bytes are method, blend and the
    // three order codes, 4 bytes each. Resizing a field moves everything behind it, and parameter
    // blocks already kept by the host would then be misread.
    const void* b = block.get();
    EXPECT_EQ(readAt<int32_t>(b, 0), 7);
    EXPECT_EQ(readAt<int32_t>(b, 4), 40);
    EXPECT_EQ(readAt<int32_t>(b, 8), 3);
    EXPECT_EQ(readAt<uint8_t>(b, 20 + 0), 1);
    EXPECT_EQ(readAt<int32_t>(b, 20 + 4), 80);
    EXPECT_EQ(readAt<int32_t>(b, 20 + 420), 30);
    EXPECT_EQ(readAt<int32_t>(b, 20 + 436), 2);
    EXPECT_EQ(readAt<int32_t>(b, 20 + 440), 1) << "RGB colour spec";
    EXPECT_EQ(readAt<uint16_t>(b, 20 + 440 + 4), 0xFFFF) << "alpha times 257";
    // An 8-bit component becomes 16 bits by multiplying with 257, which repeats the byte in both
    // halves: 255 gives 0xFFFF and 128 gives 0x8080. Alpha comes before red, hence +4 and +6.
    EXPECT_EQ(readAt<uint16_t>(b, 20 + 440 + 6), 10 * 257);
    EXPECT_EQ(readAt<uint16_t>(b, 20 + 456 + 4), 128 * 257);
    EXPECT_EQ(readAt<uint8_t>(b, 20 + 984), 1);
    EXPECT_EQ(readAt<int32_t>(b, 20 + 988), 5);
    // Texts are kept as a "base64:" prefix and the encoded bytes, so the char fields hold plain
    // ASCII whatever the user typed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 20 + 8), "base64:RGVqYVZ1IFNhbnM=");
    EXPECT_EQ(readAt<uint8_t>(b, 2056 + 0), 1);
    // The scheme is not part of the stored path. This flag stands for it, and the way back
    // rebuilds the location from the flag and the path.
    EXPECT_EQ(readAt<uint8_t>(b, 2056 + 1), 1) << "a library location";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 2056 + 2), "base64:My1TdXJmYWNlLzAwMS5qcGc=");
    EXPECT_EQ(readAt<int32_t>(b, 2056 + 1028), 150);
    EXPECT_EQ(readAt<double>(b, 2056 + 1040), 0.25);
    EXPECT_EQ(readAt<int32_t>(b, 2056 + 1060), 25);
    EXPECT_EQ(readAt<uint8_t>(b, 3128 + 0), 1);
    EXPECT_EQ(readAt<int32_t>(b, 3128 + 4), 5);
    EXPECT_EQ(readAt<int32_t>(b, 3128 + 1036), 40);
    EXPECT_EQ(readAt<int32_t>(b, 3128 + 2128), 11);
    EXPECT_EQ(readAt<uint8_t>(b, 3128 + 2102), 1);
    EXPECT_EQ(readAt<int32_t>(b, 3128 + 2164), 30);
    EXPECT_EQ(readAt<int32_t>(b, 3128 + 2208), 35);
    EXPECT_EQ(readAt<uint16_t>(b, 3128 + 2252 + 4), 6 * 257) << "shear colour alpha";
    EXPECT_EQ(readAt<int32_t>(b, 3128 + 2272), 10);
    EXPECT_EQ(readAt<uint8_t>(b, 3128 + 2285), 1);
    EXPECT_EQ(readAt<uint8_t>(b, 3128 + 3321), 0) << "the inner frame never keeps its scale flag";
    EXPECT_EQ(readAt<uint8_t>(b, 3128 + 3324), 1);
    EXPECT_EQ(readAt<int32_t>(b, 3128 + 3344), 50);

    // Starts from the defaults, so equality with o means the values came out of the block. The
    // fields checked one by one below name the culprit when a text, location or colour is lost.
    PostArtOptions back;
    PostArtParamsToOptions(*block, back);
    EXPECT_TRUE(back == o);
    EXPECT_EQ(back.sign.text, o.sign.text);
    EXPECT_EQ(back.surf.url, o.surf.url);
    EXPECT_EQ(back.sign.outlineColor, o.sign.outlineColor);
    EXPECT_EQ(back.frame.passePartout.classicFrame.textureUrl, o.frame.passePartout.classicFrame.textureUrl);
}

TEST(PostArtOptions, LocationsSplitAtTheScheme)
{
    struct Case {
        const char* url;
        bool zip;
        const char* path;
        const char* back;
    } cases[] = {{"zipframe://3-Surface/001.jpg", true, "3-Surface/001.jpg", "zipframe://3-Surface/001.jpg"},
                 {"/home/u/canvas.png", false, "/home/u/canvas.png", "osfile:///home/u/canvas.png"},
                 {"osfile:///x.png", false, "/x.png", "osfile:///x.png"},
                 {"ZipFrame://a", false, "a", "osfile://a"},
                 {"a://b://c", false, "a", "osfile://a"},
                 {"", true, "", ""}};
    for (const Case& c : cases) {
        // Starts false so that the true expected for the empty location must really have been
        // written.
        bool zip = false;
        QString path;
        splitLocation(QString::fromLatin1(c.url), zip, path);
        EXPECT_EQ(zip, c.zip) << c.url;
        EXPECT_EQ(path, QString::fromLatin1(c.path)) << c.url;
        EXPECT_EQ(joinLocation(zip, path), QString::fromLatin1(c.back)) << c.url;
    }
}

TEST(PostArtOptions, TextsTooLongForTheirFieldAreRefusedNotCut)
{
    PostArtOptions o = everythingOn();
    o.sign.text = QString(600, QLatin1Char('s')); // "base64:" + 800 characters > 512
    // The 1000 characters after the scheme grow to 1336 in base64, while the name field starts at
    // 2 and the canvas scale already follows at 1028.
    o.surf.url = QStringLiteral("osfile://") + QString(1000, QLatin1Char('p'));
    auto block = std::make_unique<PostArtParams>();
    PostArtOptionsToParams(*block, o);
    // A zero first byte is the empty text: an encoded text is stored whole or not at all, since a
    // shortened one would decode to something else.
    EXPECT_EQ(block->sign.text[0], 0);
    EXPECT_EQ(block->surf.fileName[0], 0);
    PostArtOptions back;
    PostArtParamsToOptions(*block, back);
    EXPECT_EQ(back.sign.text, QString());
    EXPECT_EQ(back.surf.url, QString()) << "never another file than the one chosen";
}

TEST(PostArtOptions, AdjustAndOrderAreValidated)
{
    auto block = std::make_unique<PostArtParams>();
    PostArtOptions o;
    // 55 is just past the last accepted method, 54. It is replaced by 2, and the blend of 50 is
    // dropped to 0 with it, so an unknown method is not turned into a visible blend with another
    // one.
    block->method = 55;
    block->blend = 50;
    block->order[0] = 2;
    // The repeated 2 makes the order invalid; the whole order then returns to 1, 2, 3 instead of
    // being repaired in part.
    block->order[1] = 2;
    block->order[2] = 3;
    PostArtParamsToOptions(*block, o);
    EXPECT_EQ(o.adjust.method, 2);
    EXPECT_EQ(o.adjust.blend, 0);
    EXPECT_EQ(o.order[0], 1);
    block->method = 54;
    // With a valid method the blend is kept and merely limited, from 250 to 100.
    block->blend = 250;
    block->order[0] = 3;
    block->order[1] = 1;
    block->order[2] = 2;
    PostArtParamsToOptions(*block, o);
    EXPECT_EQ(o.adjust.method, 54);
    EXPECT_EQ(o.adjust.blend, 100);
    EXPECT_EQ(o.order[0], 3);
    EXPECT_EQ(o.order[1], 1);

    // The block still holds 54, 100 and the order 3, 1, 2 from above, so the checks also show that
    // the reader overwrites old values. The codes 0, 1, 2 are all different but are not 1, 2, 3,
    // and the order falls back.
    PostArtReadParams(*block, treeOf({{"aJMe", "60"}, {"aJOp", "50"}, {"kPA1", "0"}, {"kPA2", "1"}, {"kPA3", "2"}}));
    // A method the step does not blend with reads as the step off, as it
    // paints: the tree stored back says what was painted.
    EXPECT_EQ(block->method, 2);
    EXPECT_EQ(block->blend, 0);
    EXPECT_EQ(block->order[0], 1);
    PostArtParamsToOptions(*block, o);
    EXPECT_EQ(o.adjust.method, 2);
    EXPECT_EQ(o.adjust.blend, 0);
    // The blend is limited on its own, even though this tree carries no method.
    PostArtReadParams(*block, treeOf({{"aJOp", "250"}}));
    EXPECT_EQ(block->blend, 100);
    PostArtReadParams(*block, treeOf({{"aJOp", "-5"}, {"kPA1", "3"}, {"kPA2", "1"}, {"kPA3", "2"}}));
    EXPECT_EQ(block->blend, 0);
    EXPECT_EQ(block->order[0], 3);
    EXPECT_EQ(block->order[2], 2);
}

TEST(PostArtOptions, UnreadableItemsAreLoggedAndSkipped)
{
    // Has to exist before the reader runs, since it collects what is logged during its lifetime in
    // the named category.
    Pelor::Test::LogCapture log("lib.cmp.panels");
    auto block = std::make_unique<PostArtParams>();
    // One unreadable item does not end the reading: the method behind "abc" still arrives as 9,
    // and the opacity "x" falls back to 100. The readable scale of 5 is raised to its lower limit,
    // 10.
    PostArtReadParams(*block, treeOf({{"aJOp", "abc"}, {"aJMe", "9"}, {"kSOp", "x"}, {"kFsc", "5"}}));
    EXPECT_EQ(block->method, 9);
    EXPECT_EQ(block->blend, 0);
    EXPECT_EQ(block->sign.opacity, 100);
    EXPECT_EQ(block->surf.scale, 10);
    const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
    // At least two, one for each unreadable text; the assertion also protects the access to
    // lines[0].
    ASSERT_GE(lines.size(), 2u);
    // rfind with position 0 can match at the start only, so this is a prefix test; the wording of
    // the rest is left open.
    EXPECT_EQ(lines[0].rfind("ptree_error caught, conversion of data to type failed", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("key = aJOp"), std::string::npos);
}

TEST(PostArtOptions, UnreadableStepItemsNameTheirKey)
{
    Pelor::Test::LogCapture log("lib.cmp.panels");
    auto block = std::make_unique<PostArtParams>();
    PostArtReadParams(*block, treeOf({{"kPA1", "first"}, {"kPA2", "1"}}));
    const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
    // Exactly one message: "first" is unreadable, whereas the absent kPA3 is not reported. A
    // missing item is normal, a damaged one is not.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("ptree_error caught, conversion of data to type failed", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(", key = kPA1"), std::string::npos) << lines[0];
}

TEST(PostArtOptions, TreeCarriesEveryStep)
{
    const PostArtOptions o = everythingOn();
    auto block = std::make_unique<PostArtParams>();
    PostArtOptionsToParams(*block, o);
    ptree tree;
    PostArtWriteParams(*block, tree);
    // The 36 codes of the adjust, order, signature and canvas items in writing order. The frame's
    // 65 follow, which makes 101 items in all.
    const std::vector<std::string> expected = {
        "aJMe", "aJOp", "kPA1", "kPA2", "kPA3", "kSap", "kSOp", "kSFa", "kSTB", "kSBo", "kSIt", "kSpS", "kSSr",
        "kSAS", "kSAT", "kSAx", "kSAy", "kSB9", "kSTC", "kSGC", "kSiG", "kSGS", "kSUI", "kSIs", "kSIg", "kSIF",
        "kFap", "kFzp", "kFfn", "kFsc", "kFgn", "kFpx", "kFpy", "kFba", "kFdf", "kFds"};
    std::vector<std::string> keys = keysOf(tree);
    // Must stop the test on a mismatch, because the iterator ranges below rely on at least this
    // many keys.
    ASSERT_EQ(keys.size(), expected.size() + Pelor::Test::frameCodes().size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + expected.size()), expected);
    EXPECT_EQ(std::vector<std::string>(keys.begin() + expected.size(), keys.end()), Pelor::Test::frameCodes());

    // Through INFO text and back.
    std::ostringstream text;
    // In INFO text each value becomes characters, so the trip also covers quoting, the switches
    // written as words, and locations with slashes.
    boost::property_tree::info_parser::write_info(text, tree);
    ptree parsed;
    std::istringstream in(text.str());
    boost::property_tree::info_parser::read_info(in, parsed);
    auto again = std::make_unique<PostArtParams>();
    PostArtReadParams(*again, parsed);
    PostArtOptions back;
    PostArtParamsToOptions(*again, back);
    EXPECT_TRUE(back == o);
    EXPECT_EQ(back.sign.text, o.sign.text);
    EXPECT_EQ(back.sign.placement.side, 30);
    EXPECT_EQ(back.sign.outlineColor, QColor(1, 2, 3, 128));
    EXPECT_EQ(back.surf.url, o.surf.url);
    // The tree holds the light position in hundredths, so 0.25 travels as 25. The comparison
    // leaves room for the last bits of the division.
    EXPECT_DOUBLE_EQ(back.surf.lightX, 0.25);
    EXPECT_EQ(back.frame.passePartout.shearColor, QColor(9, 8, 7, 6));
    EXPECT_EQ(back.frame.passePartout.classicFrame.textureUrl, o.frame.passePartout.classicFrame.textureUrl);
}

// The host keeps the tree between runs: a step switched off keeps its
// settings there for when it is switched on again, and a block never filled
// in writes only the steps' switches, as before.
TEST(PostArtOptions, StepsThatAreOffKeepTheirItems)
{
    PostArtOptions o = everythingOn();
    // The adjust step has no switch of its own; a blend of 0 is what turns it off.
    o.adjust.blend = 0;
    o.sign.use = o.surf.use = o.frame.enabled = false;
    auto block = std::make_unique<PostArtParams>();
    PostArtOptionsToParams(*block, o);
    ptree tree;
    PostArtWriteParams(*block, tree);
    EXPECT_EQ(keysOf(tree).size(), 36 + Pelor::Test::frameCodes().size());
    auto back = std::make_unique<PostArtParams>();
    PostArtReadParams(*back, tree);
    // Compares raw bytes, so padding and the unused ends of the char arrays must match too. That
    // works because both blocks start out zeroed and the reader leaves nothing behind in those
    // places.
    EXPECT_EQ(std::memcmp(back.get(), block.get(), sizeof *block), 0);
    PostArtOptions r;
    PostArtParamsToOptions(*back, r);
    // Off, yet the method, text, scale and frame settings checked next are all still there, ready
    // for the step to be switched on again.
    EXPECT_FALSE(r.isUsed());
    EXPECT_EQ(r.adjust.method, 7);
    EXPECT_EQ(r.sign.text, o.sign.text);
    EXPECT_EQ(r.surf.scale, 150);
    EXPECT_EQ(r.frame.type, Partout);
    EXPECT_EQ(r.frame.passePartout.classicFrame.textureUrl, o.frame.passePartout.classicFrame.textureUrl);

    auto unfilled = std::make_unique<PostArtParams>();
    // Clears each byte, including whatever construction may have set. The cast to void* states
    // that overwriting the object as raw memory is intended.
    std::memset(static_cast<void*>(unfilled.get()), 0, sizeof *unfilled);
    ptree few;
    PostArtWriteParams(*unfilled, few);
    // What remains is the order and the three switches of signature, canvas and frame; the adjust
    // items are left out as well.
    EXPECT_EQ(keysOf(few), (std::vector<std::string>{"kPA1", "kPA2", "kPA3", "kSap", "kFap", "fPap"}));
}

TEST(PostArtOptions, CanvasItemsAreClamped)
{
    auto block = std::make_unique<PostArtParams>();
    PostArtReadParams(*block, treeOf({{"kFsc", "5"}, {"kFpx", "-150"}, {"kFgn", "7"}, {"kFba", "1000"}}));
    EXPECT_EQ(block->surf.scale, 10);
    // The item is in hundredths: -150 is limited to -100 and stored as -1.0.
    EXPECT_EQ(block->surf.lightX, -1.0);
    EXPECT_EQ(block->surf.mode, 2);
    EXPECT_EQ(block->surf.brightness, 150);
    // The tree has no item for it, so it shows the default that the reader fills in.
    EXPECT_EQ(block->surf.embossment, 25);
}

TEST(PostArtOptions, SignatureTextsAndColours)
{
    EXPECT_EQ(signSideFromText(QStringLiteral("Left side")), 30);
    // Side names are matched with their exact case, so this one is unknown and gives the default,
    // 20. Unknown codes and names fall back the same way in both directions.
    EXPECT_EQ(signSideFromText(QStringLiteral("left side")), 20);
    EXPECT_EQ(signSideToText(99), QStringLiteral("Bottom side"));
    EXPECT_EQ(signCornerFromText(QStringLiteral("Center")), 3);
    EXPECT_EQ(signCornerFromText(QStringLiteral("Middle")), 2);
    EXPECT_EQ(signCornerToText(7), QStringLiteral("Right"));
    // The alpha part is written only for a colour that is not opaque, and reading three parts
    // gives back 255.
    EXPECT_EQ(colorToText(QColor(1, 2, 3)), QStringLiteral("RGB(1/2/3)"));
    EXPECT_EQ(colorToText(QColor(1, 2, 3, 4)), QStringLiteral("RGB(1/2/3/4)"));
    // Unlike the side names, the prefix is accepted in either case.
    EXPECT_EQ(colorFromText(QStringLiteral("rgb(1/2/3)")), QColor(1, 2, 3, 255));
    // Parts are handled one at a time: 300 is limited to 255 and the unreadable x becomes 0,
    // without giving up the colour.
    EXPECT_EQ(colorFromText(QStringLiteral("RGB(300/x/3/7)")), QColor(255, 0, 3, 7));
    // When the form itself is broken, by a missing part, a missing bracket or another notation,
    // the result is fully transparent black and no partial colour.
    EXPECT_EQ(colorFromText(QStringLiteral("RGB(1/2)")), QColor(0, 0, 0, 0));
    EXPECT_EQ(colorFromText(QStringLiteral("RGB(1/2/3")), QColor(0, 0, 0, 0));
    EXPECT_EQ(colorFromText(QStringLiteral("#ff0000")), QColor(0, 0, 0, 0));
}

TEST(PostArtOptions, SignatureItemsAreClamped)
{
    auto block = std::make_unique<PostArtParams>();
    PostArtReadParams(*block, treeOf({{"kSap", "1"},
                                      {"kSOp", "0"},
                                      {"kSpS", "500"},
                                      {"kSAx", "-1000"},
                                      {"kSB9", "5"},
                                      {"kSFa", std::string(700, 'f')},
                                      {"kSTC", "RGB(9/8/7)"}}));
    EXPECT_EQ(block->sign.apply, 1);
    // The lower limit is 1, so a signature that is switched on cannot become invisible through its
    // opacity.
    EXPECT_EQ(block->sign.opacity, 1);
    EXPECT_EQ(block->sign.fontSize, 200);
    EXPECT_EQ(block->sign.offsetX, -110);
    EXPECT_EQ(block->sign.turn, 2);
    // A family name that is too long is cut here to 399 characters and the closing zero, while the
    // conversion from the record refuses an overlong signature text.
    EXPECT_EQ(std::strlen(block->sign.fontFamily), 399u);
    EXPECT_EQ(block->sign.textColor.toColor(), QColor(9, 8, 7));
}

// The signature's two choices, its side and corner codes, read from a
// preset, from the parameter block and from the tree: a listed code comes
// back as it is on every path, any other code takes the option's default
// (side 20, corner 2) on every path, as the tree's side and corner texts
// do, rather than reaching the grid, which cannot place it.
TEST(PostArtOptions, SignaturePlacesOutsideTheirListsTakeTheDefaultOnEveryPath)
{
    struct Row {
        const char* code;
        int32_t value;
        int32_t expected;
    };
    // Beside the listed codes stand values between them (5, 15), just outside (60, -1, 4) and at
    // the ends of the integer range. 10 is a good side but no corner, so the two lists must not be
    // mixed up.
    const Row rows[] = {
        {"kSAS", 0, 0},    {"kSAS", 10, 10},   {"kSAS", 20, 20},   {"kSAS", 30, 30},   {"kSAS", 40, 40},
        {"kSAS", 50, 50},  {"kSAS", -10, 20},  {"kSAS", 5, 20},    {"kSAS", 15, 20},   {"kSAS", 60, 20},
        {"kSAS", INT32_MAX, 20},                {"kSAS", INT32_MIN, 20},
        {"kSAT", 0, 0},    {"kSAT", 1, 1},     {"kSAT", 2, 2},     {"kSAT", 3, 3},     {"kSAT", -1, 2},
        {"kSAT", 4, 2},    {"kSAT", 10, 2},    {"kSAT", INT32_MIN, 2},
    };
    for (const Row& row : rows) {
        const std::string code = row.code;
        const std::string label = code + " " + std::to_string(row.value);
        const auto valueOf = [&](const PostArtOptions& o) {
            return code == "kSAS" ? o.sign.placement.side : o.sign.placement.corner;
        };
        PostArtOptions on;
        on.sign.use = true;

        // A preset.
        PresetValues preset;
        PostArtWritePreset(preset, on);
        // Set after the whole preset is written, so the tested code replaces a good one and sits
        // among otherwise valid items.
        setPresetInt(preset, keyFromString(code), row.value);
        PostArtOptions fromPreset;
        PostArtReadPreset(preset, fromPreset);
        EXPECT_EQ(valueOf(fromPreset), row.expected) << "preset " << label;

        // The parameter block the host keeps.
        PostArtOptions withValue = on;
        (code == "kSAS" ? withValue.sign.placement.side : withValue.sign.placement.corner) = row.value;
        auto block = std::make_unique<PostArtParams>();
        // Either half of this trip may replace an unlisted code; the check looks at what comes out
        // at the end. For side 15 that must be 20.
        PostArtOptionsToParams(*block, withValue);
        PostArtOptions fromBlock;
        PostArtParamsToOptions(*block, fromBlock);
        EXPECT_EQ(valueOf(fromBlock), row.expected) << "block " << label;
        // An unlisted place is corrected and must not switch the signature off.
        EXPECT_TRUE(fromBlock.sign.use) << "block " << label;

        // The tree written from that block, through its text form.
        ptree tree;
        PostArtWriteParams(*block, tree);
        std::stringstream text;
        boost::property_tree::info_parser::write_info(text, tree);
        ptree read;
        // Reads the text with the application's own tree reader, where the test above uses the
        // library's.
        readParameterTree(text, read);
        auto again = std::make_unique<PostArtParams>();
        PostArtReadParams(*again, read);
        PostArtOptions fromTree;
        PostArtParamsToOptions(*again, fromTree);
        EXPECT_EQ(valueOf(fromTree), row.expected) << "tree " << label;
    }
}

TEST(FrameOptions, StrokeColoursComeBackOpaque)
{
    FrameOptions o;
    o.enabled = true;
    o.type = Strokes;
    o.strokes.color = QColor(10, 20, 30, 40);
    o.strokes.strokeCount = 123;
    FrameOptionsBlock block;
    frameOptionsToBlock(block, o);
    ptree tree;
    writeFrameOptionsBlock(block, tree);
    // The frame's switch is the first item written, and it is written as a word, not as 1.
    EXPECT_EQ(tree.begin()->second.get<std::string>("v"), "true");
    FrameOptionsBlock back;
    readFrameOptionsBlock(back, tree);
    FrameOptions r;
    frameOptionsFromBlock(back, r);
    EXPECT_EQ(r.strokes.strokeCount, 123);
    EXPECT_EQ(r.strokes.color, QColor(10, 20, 30)) << "stroke colours come back opaque";
    // An untouched part keeps its default on the way through the block and the tree.
    EXPECT_EQ(r.vignette.amount, 50);
}

TEST(FrameOptions, LegacyKeysVignetteSignAndInnerScale)
{
    FrameOptionsBlock block;
    // With kPap present, the k keys are read as the frame's f keys: kPty is its kind, kVAm the
    // vignette amount. The sign of the amount carries the colour, so -40 becomes an amount of 40
    // with black.
    readFrameOptionsBlock(block, treeOf({{"kPap", "1"}, {"kPty", "4"}, {"kVAm", "-40"}, {"kVMp", "70"}}));
    FrameOptions o;
    frameOptionsFromBlock(block, o);
    EXPECT_TRUE(o.enabled);
    EXPECT_EQ(o.type, Vignette);
    EXPECT_EQ(o.vignette.amount, 40);
    EXPECT_EQ(o.vignette.color, QColor(Qt::black));
    EXPECT_EQ(o.vignette.midpoint, 70);

    FrameOptionsBlock plain;
    readFrameOptionsBlock(plain, treeOf({{"kPty", "4"}, {"kVMp", "70"}}));
    EXPECT_EQ(plain.type, 1) << "without kPap, k keys are not frame keys";

    FrameOptions inner;
    inner.passePartout.classicFrame.scaleImage = true;
    inner.classic.scaleImage = true;
    // The same record is source and target. The inner flag is true before the trip, so finding it
    // false means the reader wrote it and did not merely leave it alone; the outer frame's flag
    // comes through.
    frameOptionsToBlock(block, inner);
    frameOptionsFromBlock(block, inner);
    EXPECT_FALSE(inner.passePartout.classicFrame.scaleImage);
    EXPECT_TRUE(inner.classic.scaleImage);
}

TEST(FrameOptions, ValuesOutsideThePanelRangesAreLimited)
{
    FrameOptionsBlock block;
    // The count of 1000 is limited to 20 and the size of -3 is raised to 1.
    readFrameOptionsBlock(block, treeOf({{"fPap", "true"}, {"fPty", "2"}, {"fORC", "1000"}, {"fOSz", "-3"}}));
    FrameOptions o;
    frameOptionsFromBlock(block, o);
    EXPECT_EQ(o.pattern.randomCount, 20);
    EXPECT_EQ(o.pattern.width, 1);
}

TEST(FrameOptions, LightAnglesRoundTrip)
{
    for (int a : {-30, 0, 45, 90, 135, 180, 250}) {
        for (int e : {0, 10, 45, 80}) {
            ClassicFrameOptions c;
            c.lightAzimuth = a;
            c.lightAltitude = e;
            const QPointF p = c.lightPointFromAngles();
            ClassicFrameOptions back;
            back.lightAnglesFromPoint(p);
            // The point cannot tell -30 from 330, so azimuths are compared by full turns. Since %
            // keeps the sign in C++, 360 is added before the second one: a difference of -360 or
            // 360 both end as 0.
            const int da = ((back.lightAzimuth - a) % 360 + 360) % 360;
            EXPECT_TRUE(da == 0 || da == 360) << a << "," << e << " -> " << back.lightAzimuth;
            // Compared exactly in whole degrees, so the way back has to round: a computed 44.9999
            // must come out as 45.
            EXPECT_EQ(back.lightAltitude, e);
        }
    }
    ClassicFrameOptions c;
    // The point is 5 away from the centre, outside the circle of radius 1 that holds the light
    // positions, and is taken as a light on the horizon.
    c.lightAnglesFromPoint(QPointF(3, 4));
    EXPECT_EQ(c.lightAltitude, 0);
    c.lightAzimuth = 0;
    c.lightAltitude = 0;
    // y grows downwards, so up is -1.
    EXPECT_NEAR(c.lightPointFromAngles().y(), -1.0, 1e-6) << "azimuth 0 points up";
}

TEST(FrameOptions, EqualityComparesTheChosenKindOnly)
{
    FrameOptions a, b;
    EXPECT_TRUE(a == b);
    a.enabled = b.enabled = true;
    a.type = b.type = Strokes;
    a.strokes.transparent = b.strokes.transparent = true;
    a.strokes.color = Qt::red;
    EXPECT_TRUE(a == b) << "a transparent stroke frame has no colour";
    a.vignette.amount = 3;
    EXPECT_TRUE(a == b);
    // The vignette amounts already differed while strokes were chosen, and did not matter;
    // choosing the vignette makes the same difference count.
    a.type = b.type = Vignette;
    EXPECT_FALSE(a == b);
    a.type = b.type = 9;
    EXPECT_FALSE(a == b);
}

// Presets carry the adjust settings and the order as decimal texts; reading
// limits them as the block conversion does and keeps 1, 2, 3 unless all
// three codes are there and form an order.
TEST(PostArtOptions, PresetsCarryAdjustAndOrder)
{
    PresetValues preset;
    PostArtWritePreset(preset, everythingOn());
    // The empty fallback makes a code that was not written fail the comparison.
    EXPECT_EQ(getPresetString(preset, fourCC("aJMe"), ""), QStringLiteral("7"));
    EXPECT_EQ(getPresetString(preset, fourCC("aJOp"), ""), QStringLiteral("40"));
    EXPECT_EQ(getPresetString(preset, fourCC("kPA1"), ""), QStringLiteral("3"));
    PostArtOptions back;
    PostArtReadPreset(preset, back);
    EXPECT_EQ(back.adjust.method, 7);
    EXPECT_EQ(back.adjust.blend, 40);
    EXPECT_EQ(std::vector<int>(back.order, back.order + 3), (std::vector<int>{3, 1, 2}));

    struct Case {
        std::vector<std::pair<const char*, const char*>> values;
        int method, blend;
        std::vector<int> order;
    };
    // An unusable method (60, 0 or "x") also drops a valid blend of 50 to 0. The order is taken
    // whole or not at all: with kPA1 missing, a code repeated or a 4 among them, it stays 1, 2, 3,
    // and only 2, 3, 1 gets through.
    const Case cases[] = {
        {{}, 2, 0, {1, 2, 3}},
        {{{"aJMe", "11"}, {"aJOp", "150"}}, 11, 100, {1, 2, 3}},
        {{{"aJMe", "11"}, {"aJOp", "-3"}}, 11, 0, {1, 2, 3}},
        {{{"aJMe", "60"}, {"aJOp", "50"}}, 2, 0, {1, 2, 3}},
        {{{"aJMe", "0"}, {"aJOp", "50"}}, 2, 0, {1, 2, 3}},
        {{{"aJMe", "x"}, {"aJOp", "50"}}, 2, 0, {1, 2, 3}},
        {{{"kPA2", "3"}, {"kPA3", "1"}}, 2, 0, {1, 2, 3}},
        {{{"kPA1", "2"}, {"kPA2", "2"}, {"kPA3", "1"}}, 2, 0, {1, 2, 3}},
        {{{"kPA1", "2"}, {"kPA2", "3"}, {"kPA3", "4"}}, 2, 0, {1, 2, 3}},
        {{{"kPA1", "2"}, {"kPA2", "3"}, {"kPA3", "1"}}, 2, 0, {2, 3, 1}},
    };
    for (const Case& c : cases) {
        PresetValues p;
        for (const auto& [code, value] : c.values)
            setPresetString(p, keyFromString(code), QString::fromLatin1(value));
        // Starts with 7, 40 and 3, 1, 2, so the empty preset in the first row shows that the
        // reader resets these fields when their codes are missing.
        PostArtOptions o = everythingOn();
        PostArtReadPreset(p, o);
        EXPECT_EQ(o.adjust.method, c.method) << c.values.size();
        EXPECT_EQ(o.adjust.blend, c.blend) << c.values.size();
        EXPECT_EQ(std::vector<int>(o.order, o.order + 3), c.order) << c.values.size();
    }
}

// Records with every step off are equal whatever else they hold; a record
// with a step on differs from them and from a record that differs in a
// field of the steps.
TEST(PostArtOptions, EqualityLooksOnlyAtWhatRuns)
{
    PostArtOptions off1, off2;
    off2.adjust.method = 11;
    off2.order[0] = 3;
    off2.order[2] = 1;
    off2.sign.text = QStringLiteral("hidden");
    off2.surf.scale = 300;
    off2.frame.type = Vignette;
    EXPECT_TRUE(off1 == off2);
    // A blend of 1 is enough to switch the adjust step on. Both directions are checked because the
    // operator must notice the running step on either side.
    PostArtOptions blend1;
    blend1.adjust.blend = 1;
    EXPECT_FALSE(blend1 == off1);
    EXPECT_FALSE(off1 == blend1);

    const PostArtOptions on = everythingOn();
    EXPECT_TRUE(on == everythingOn());
    // Each change touches one part and leaves the record valid; the swap, for instance, gives the
    // order 1, 3, 2.
    const std::function<void(PostArtOptions&)> changes[] = {
        [](PostArtOptions& o) { o.adjust.method = 8; },
        [](PostArtOptions& o) { o.adjust.blend = 41; },
        [](PostArtOptions& o) { std::swap(o.order[0], o.order[1]); },
        [](PostArtOptions& o) { o.sign.text = QStringLiteral("other"); },
        [](PostArtOptions& o) { o.surf.scale = 151; },
        [](PostArtOptions& o) { o.frame.passePartout.shearColor = Qt::red; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        PostArtOptions changed = everythingOn();
        changes[i](changed);
        EXPECT_FALSE(changed == on) << "change " << i;
        // The copy is made by assignment over a default record, so a member left out of the
        // assignment would show as a difference.
        PostArtOptions copy;
        copy = changed;
        EXPECT_TRUE(copy == changed) << "change " << i;
    }
}

} // namespace PostArtOptionsTestFile
