// The post-processing options in presets: the signature, canvas and frame
// codes written from a record and read back, what an absent code gives, the
// limits applied to values from outside, and the older "k" spelling of the
// frame codes.

#include "filter/postart/PostArtOptions.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "tests/filter/ParameterTreeSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PostArtPresetTestFile {

using Pelor::Filter::fourCC;

namespace {

std::vector<std::string> codesOf(const PresetValues& p)
{
    std::vector<std::string> codes;
    for (const PresetValues::Entry& e : p.values)
        codes.push_back({char(e.code >> 24), char(e.code >> 16 & 255), char(e.code >> 8 & 255), char(e.code & 255)});
    return codes;
}

PresetValues presetOf(const std::vector<std::pair<const char*, const char*>>& values)
{
    PresetValues p;
    for (const auto& [code, value] : values)
        setPresetString(p, keyFromString(code), QString::fromUtf8(value));
    return p;
}

// Every field away from its default, in every frame kind.
FrameOptions everyFrameField()
{
    FrameOptions f;
    f.enabled = true;
    f.type = Vignette;
    f.classic = {QStringLiteral("zipframe://1-Classic/2-Wooden/028.jpg"), -20, 33, true, true, true, false, true,
                 120, 30, 70, -10, 20};
    f.pattern = {QStringLiteral("osfile:///home/u/pattern.png"), 15, 22, true, true, false, false, true, 7, 1234};
    f.strokes = {QColor(12, 34, 56), true, 44, 55, 120, 66, 4321, 77};
    f.vignette = {QColor(200, 100, 50), 61, 62, -63, 64, 29, -29};
    PassePartoutOptions& p = f.passePartout;
    p.frameColor = QColor(1, 2, 3);
    p.frameWidth = 41;
    p.shearSlope = 1;
    p.shearWidth = 42;
    p.shadowPlay = 43;
    p.shearColor = QColor(9, 8, 7, 6);
    p.cornerRounded = true;
    p.cornerFully = true;
    p.cornerSize = 44;
    p.lightAzimuth = 100;
    p.lightAltitude = 12;
    p.scaleImage = true;
    p.addClassicFrame = true;
    p.classicFrame = {QStringLiteral("zipframe://1-Classic/1-Metal/003.jpg"), 5, 6, true, false, true, false, true,
                      -45, 60, 11, 12, 13};
    return f;
}

std::vector<unsigned char> bytesOf(const FrameOptions& f)
{
    FrameOptionsBlock b;
    frameOptionsToBlock(b, f);
    const auto* p = reinterpret_cast<const unsigned char*>(&b);
    return {p, p + sizeof b};
}

std::vector<unsigned char> bytesOf(const PostSignOptions& s)
{
    PostSignParams b;
    PostSignOptionsToParams(b, s);
    const auto* p = reinterpret_cast<const unsigned char*>(&b);
    return {p, p + sizeof b};
}

} // namespace

// Written records read back field for field (compared through their blocks,
// which hold every field whatever kind is in use), with every code written
// in its order.
TEST(PostArtPreset, RecordsComeBackWhole)
{
    const FrameOptions frame = everyFrameField();
    PresetValues p;
    writeFramePreset(p, frame);
    EXPECT_EQ(codesOf(p), Pelor::Test::frameCodes());
    // Colours are unsigned ARGB numbers; the shear colour keeps its alpha.
    EXPECT_EQ(getPresetString(p, fourCC("fSFi"), ""), QString::number(0xFF0C2238u));
    EXPECT_EQ(getPresetString(p, fourCC("fPSC"), ""), QString::number(0x06090807u));
    FrameOptions frameBack;
    readFramePreset(p, frameBack);
    FrameOptions expected = frame;
    expected.passePartout.classicFrame.scaleImage = false;
    EXPECT_EQ(bytesOf(frameBack), bytesOf(expected));

    PostSignOptions sign;
    sign.use = true;
    sign.opacity = 70;
    sign.useImage = true;
    sign.fontFamily = QStringLiteral("DejaVu Serif");
    sign.bold = sign.italic = sign.underline = true;
    sign.fontSize = 48;
    sign.stretch = 120;
    sign.placement = {0, 0, -33, 44, 1};
    sign.textColor = QColor(10, 20, 30);
    sign.outlineColor = QColor(40, 50, 60, 70);
    sign.text = QString::fromUtf8("Signé à Köln");
    sign.outline = false;
    sign.outlineSize = 7;
    sign.imageScale = 150;
    sign.grayscale = true;
    sign.imageUrl = QStringLiteral("osfile://:/images/pelor-logo.png");
    PresetValues s;
    PostSignWritePreset(s, sign);
    EXPECT_EQ(codesOf(s), (std::vector<std::string>{"kSap", "kSOp", "kSFa", "kSBo", "kSIt", "kSUl", "kSpS", "kSSr",
                                                     "kSAS", "kSAT", "kSAx", "kSAy", "kSB9", "kSTC", "kSGC", "kSTB",
                                                     "kSiG", "kSGS", "kSUI", "kSIs", "kSIg", "kSIF"}));
    EXPECT_EQ(getPresetString(s, fourCC("kSGC"), ""), QStringLiteral("RGB(40/50/60/70)"));
    PostSignOptions signBack;
    PostSignReadPreset(s, signBack);
    // The picture's quarter turn has no code and keeps its default.
    EXPECT_EQ(bytesOf(signBack), bytesOf(sign));

    PostSurfOptions surf;
    surf.use = true;
    surf.url = QStringLiteral("zipframe://3-Surface/017.jpg");
    surf.scale = 250;
    surf.mode = 2;
    surf.lightX = 0.4;
    surf.lightY = -0.7;
    surf.brightness = 120;
    surf.embossment = 80;
    surf.distortion = 30;
    PresetValues c;
    PostSurfWritePreset(c, surf);
    EXPECT_EQ(codesOf(c), (std::vector<std::string>{"kFap", "kFzp", "kFfn", "kFsc", "kFgn", "kFpx", "kFpy", "kFba",
                                                     "kFdf", "kFds"}));
    PostSurfOptions surfBack;
    PostSurfReadPreset(c, surfBack);
    EXPECT_TRUE(surfBack == surf);

    // The whole record, through the post-processing options' own pair.
    PostArtOptions all;
    all.adjust = {11, 60};
    all.order[0] = 2;
    all.order[1] = 3;
    all.order[2] = 1;
    all.sign = sign;
    all.surf = surf;
    all.frame = frame;
    PresetValues a;
    PostArtWritePreset(a, all);
    EXPECT_EQ(a.values.size(), 5 + 22 + 10 + 65);
    PostArtOptions allBack;
    PostArtReadPreset(a, allBack);
    EXPECT_TRUE(allBack == all);
}

TEST(PostArtPreset, CanvasLocationsAndLight)
{
    const struct {
        const char* url;
        const char* zip;
        const char* path;
        const char* readBack; // what reading the two codes gives
    } locations[] = {
        {"zipframe://3-Surface/001.jpg", "1", "3-Surface/001.jpg", "zipframe://3-Surface/001.jpg"},
        {"osfile:///home/u/linen.jpg", "0", "/home/u/linen.jpg", "osfile:///home/u/linen.jpg"},
        {"/home/u/linen.jpg", "0", "/home/u/linen.jpg", "osfile:///home/u/linen.jpg"},
        {"", "1", "", "keep"},
    };
    for (const auto& l : locations) {
        PostSurfOptions o;
        o.url = QString::fromUtf8(l.url);
        PresetValues p;
        PostSurfWritePreset(p, o);
        EXPECT_EQ(getPresetString(p, fourCC("kFzp"), "?"), QString::fromUtf8(l.zip)) << l.url;
        EXPECT_EQ(getPresetString(p, fourCC("kFfn"), "?"), QString::fromUtf8(l.path)) << l.url;
        PostSurfOptions back;
        back.url = QStringLiteral("keep");
        PostSurfReadPreset(p, back);
        EXPECT_EQ(back.url, QString::fromUtf8(l.readBack)) << l.url;
    }

    // Halves of the light go upward.
    PostSurfOptions o;
    o.lightX = 0.125;
    o.lightY = -0.125;
    PresetValues p;
    PostSurfWritePreset(p, o);
    EXPECT_EQ(getPresetInt(p, fourCC("kFpx"), 0), 13);
    EXPECT_EQ(getPresetInt(p, fourCC("kFpy"), 0), -12);
    PostSurfOptions back;
    PostSurfReadPreset(p, back);
    EXPECT_DOUBLE_EQ(back.lightX, 0.13);
    EXPECT_DOUBLE_EQ(back.lightY, -0.12);

    // Nothing stored: the record defaults with no location.
    PostSurfOptions empty;
    empty.url.clear();
    PostSurfReadPreset(PresetValues(), empty);
    PostSurfOptions defaults;
    defaults.url.clear();
    EXPECT_TRUE(empty == defaults);
    EXPECT_FALSE(empty.use);
    EXPECT_DOUBLE_EQ(empty.lightX, -0.55);
}

// Values from a file are limited to the panels' ranges.
TEST(PostArtPreset, ValuesFromOutsideAreLimited)
{
    PostArtOptions o;
    PostArtReadPreset(presetOf({{"kFsc", "99999"},
                                {"kFgn", "7"},
                                {"kFpx", "-400"},
                                {"kFba", "-3"},
                                {"kSOp", "0"},
                                {"kSpS", "100000"},
                                {"kSSr", "1"},
                                {"kSAx", "999"},
                                {"kSB9", "5"},
                                {"kSGS", "50"},
                                {"kSIs", "0"},
                                {"fPap", "1"},
                                {"fCSz", "500"},
                                {"fCAl", "-9"},
                                {"fORC", "1"},
                                {"fSNm", "100000"},
                                {"fVAm", "-500"},
                                {"fPFW", "0"},
                                {"fPSS", "17"},
                                {"fpTC", "1000"}}),
                      o);
    EXPECT_EQ(o.surf.scale, 400);
    EXPECT_EQ(o.surf.mode, 2);
    EXPECT_DOUBLE_EQ(o.surf.lightX, -1.0);
    EXPECT_EQ(o.surf.brightness, 0);
    EXPECT_EQ(o.sign.opacity, 1);
    EXPECT_EQ(o.sign.fontSize, 200);
    EXPECT_EQ(o.sign.stretch, 50);
    EXPECT_EQ(o.sign.placement.offsetX, 110);
    EXPECT_EQ(o.sign.placement.turn, 2);
    EXPECT_EQ(o.sign.outlineSize, 10);
    EXPECT_EQ(o.sign.imageScale, 10);
    EXPECT_TRUE(o.frame.enabled);
    EXPECT_EQ(o.frame.classic.width, 100);
    EXPECT_EQ(o.frame.classic.lightAltitude, 0);
    EXPECT_EQ(o.frame.pattern.randomCount, 2);
    EXPECT_EQ(o.frame.strokes.strokeCount, 300);
    EXPECT_EQ(o.frame.vignette.amount, 100);
    EXPECT_EQ(o.frame.vignette.color, QColor(Qt::black));
    EXPECT_EQ(o.frame.passePartout.frameWidth, 1);
    EXPECT_EQ(o.frame.passePartout.shearSlope, 1);
    EXPECT_EQ(o.frame.passePartout.classicFrame.bevelWidth, 100);
}

TEST(PostArtPreset, AbsentCodesAndTheFrameReset)
{
    // Nothing stored: the signature defaults, the text and family given.
    PostSignOptions s;
    s.use = true;
    s.text = QStringLiteral("old");
    PostSignReadPreset(PresetValues(), s, QStringLiteral("Created with Canvora"), QStringLiteral("Mistral"));
    PostSignOptions d;
    d.text = QStringLiteral("Created with Canvora");
    d.fontFamily = QStringLiteral("Mistral");
    EXPECT_EQ(bytesOf(s), bytesOf(d));
    PostSignReadPreset(presetOf({{"kSTB", "  two \t words  "}}), s);
    EXPECT_EQ(s.text, QStringLiteral("two words"));
    EXPECT_EQ(s.fontFamily, QStringLiteral("Arial"));

    // The frame: every field but the locations back to its default.
    FrameOptions f = everyFrameField();
    readFramePreset(presetOf({{"fPty", "3"}}), f);
    FrameOptions expected;
    expected.type = Strokes;
    expected.classic.textureUrl = everyFrameField().classic.textureUrl;
    expected.pattern.textureUrl = everyFrameField().pattern.textureUrl;
    expected.passePartout.classicFrame.textureUrl = everyFrameField().passePartout.classicFrame.textureUrl;
    EXPECT_EQ(bytesOf(f), bytesOf(expected));

    // A vignette amount below 0 stands for a black vignette.
    readFramePreset(presetOf({{"fVAm", "-30"}, {"fVCo", "16777215"}}), f);
    EXPECT_EQ(f.vignette.amount, 30);
    EXPECT_EQ(f.vignette.color, QColor(Qt::black));
    PresetValues back;
    writeFramePreset(back, f);
    EXPECT_EQ(getPresetInt(back, fourCC("fVAm"), 0), 30);

    PresetValues off;
    writeFrameOff(off);
    EXPECT_EQ(codesOf(off), std::vector<std::string>{"fPap"});
    EXPECT_EQ(getPresetString(off, fourCC("fPap"), ""), QStringLiteral("0"));
}

TEST(PostArtPreset, OlderFrameCodes)
{
    // Without "fPap", "k" codes from "kPap" on stand for the "f" codes; the
    // caller's list is left as it was.
    const PresetValues legacy =
        presetOf({{"kSOp", "55"}, {"kPap", "1"}, {"kPty", "4"}, {"kVAm", "77"}, {"kPSc", "1"}, {"kVMp", "12"}});
    FrameOptions f;
    readFramePreset(legacy, f);
    EXPECT_TRUE(f.enabled);
    EXPECT_EQ(f.type, Vignette);
    EXPECT_EQ(f.vignette.amount, 77);
    EXPECT_EQ(f.vignette.midpoint, 12);
    EXPECT_TRUE(f.passePartout.scaleImage);
    EXPECT_EQ(codesOf(legacy).front(), "kSOp");
    EXPECT_EQ(codesOf(legacy)[1], "kPap");

    // Without "kPSc" nothing is mapped; with "fPap" the "k" codes are ignored.
    FrameOptions g;
    readFramePreset(presetOf({{"kPap", "1"}, {"kPty", "4"}}), g);
    EXPECT_FALSE(g.enabled);
    readFramePreset(presetOf({{"fPap", "0"}, {"kPap", "1"}, {"kPty", "4"}, {"kPSc", "1"}}), g);
    EXPECT_FALSE(g.enabled);
    EXPECT_EQ(g.type, Classic);
}

// A text holding a separator of the preset text form is left out of the
// preset rather than thrown at the caller, and the preset still converts.
TEST(PostArtPreset, TextsThePresetFormCannotHold)
{
    PostArtOptions o;
    o.sign.text = QStringLiteral("a{;}b");
    o.sign.imageUrl = QStringLiteral("osfile:///x{=}y.png");
    o.surf.url = QStringLiteral("osfile:///t;version=1.0;.jpg");
    o.frame.classic.textureUrl = QStringLiteral("osfile:///f{;}.jpg");
    PresetValues p;
    p.name = QStringLiteral("n");
    ASSERT_NO_THROW(PostArtWritePreset(p, o));
    EXPECT_EQ(getPresetString(p, fourCC("kSTB"), "absent"), QStringLiteral("absent"));
    EXPECT_EQ(getPresetString(p, fourCC("kSIF"), "absent"), QStringLiteral("absent"));
    EXPECT_EQ(getPresetString(p, fourCC("kFfn"), "?"), QString());
    EXPECT_EQ(getPresetString(p, fourCC("fCTe"), "?"), QString());
    PresetValues back;
    ASSERT_TRUE(back.fromString(p.toString()));
    EXPECT_EQ(back.values.size(), p.values.size());
}

// Every numeric and switch option of the post-processing steps through the
// host's parameter tree and through a preset holding the same texts: the
// two records must be the same (compared through their blocks, so every
// field counts, whatever kind or step is in use), and the tree written from
// the record must read back to it.
TEST(PostArtPreset, EveryOptionReadsAlikeFromTheTreeAndThePreset)
{
    PostArtOptions on;
    on.adjust.blend = 40;
    on.sign.use = true;
    on.surf.use = true;
    on.frame.enabled = true;
    PostArtParams block;
    PostArtOptionsToParams(block, on);
    boost::property_tree::ptree written;
    PostArtWriteParams(block, written);
    const auto fromTree = [](const boost::property_tree::ptree& tree) {
        PostArtParams b;
        PostArtOptionsToParams(b, PostArtOptions());
        PostArtReadParams(b, tree);
        PostArtOptions o;
        PostArtParamsToOptions(b, o);
        return o;
    };
    const auto blockOf = [](const PostArtOptions& o) {
        PostArtParams b;
        PostArtOptionsToParams(b, o);
        return b;
    };
    size_t cases = 0;
    // The frame's colours are signed numbers in the tree and unsigned ones in
    // presets.
    const std::vector<std::string> colours = {"fSFi", "fVCo", "fPFC", "fPSC"};
    Pelor::Test::forEachOptionInBothStores(written, colours, [&](const boost::property_tree::ptree& tree,
                                                        const PresetValues& preset, const std::string& key,
                                                        const std::string& value) {
        ++cases;
        // Kind 0 is the host's "frame off" in its tree; a preset keeps it as
        // an unknown kind, which the frame step refuses in words.
        if (key == "fPty" && value == "0")
            return;
        const PostArtOptions tree1 = fromTree(tree);
        PostArtOptions preset1;
        PostArtReadPreset(preset, preset1);
        const PostArtParams a = blockOf(tree1), b = blockOf(preset1);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << key << " = " << value << ": the tree and the preset differ";
        PostArtParams again;
        PostArtOptionsToParams(again, tree1);
        boost::property_tree::ptree rewritten;
        PostArtWriteParams(again, rewritten);
        const PostArtParams c = blockOf(fromTree(rewritten));
        EXPECT_EQ(std::memcmp(&a, &c, sizeof a), 0) << key << " = " << value << ": the tree does not read back";
    });
    EXPECT_GT(cases, 100u);
}

} // namespace PostArtPresetTestFile
