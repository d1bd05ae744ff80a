// The gouache option record: one table of every code (raw option value ->
// record value -> value written back, through INFO text), the defaults of an
// empty tree and the writer's order, the option grid read and written back
// exactly, unreadable items logged and passed over, the preset reader with
// its fallbacks (which differ from the record's defaults) and the equality
// the calculation thread compares with, and the factory preset file. Expected record values are worked
// out by hand from the option table.

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/PaintStyleParams.h"
#include "filter/window/PresetList.h"
#include "tests/filter/styles/common/StyleOptionsOnly.h"
#include "tests/filter/ParameterTreeSupport.h"

#include <QBuffer>
#include <QFile>

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace GouacheParamsTestFile {

using boost::property_tree::ptree;
using Pelor::Filter::fourCC;
using Pelor::Test::treeOf;

namespace {

std::string codeText(const std::string& text)
{
    const uint32_t code = keyFromString(text);
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

using Items = std::vector<std::pair<std::string, std::string>>;

Items itemsOf(const ptree& tree)
{
    Items items;
    for (const auto& child : tree)
        items.emplace_back(codeText(child.second.get<std::string>("n")), child.second.get<std::string>("v"));
    return items;
}

std::string writtenValue(const ptree& tree, const std::string& code)
{
    for (const auto& [n, v] : itemsOf(tree))
        if (n == code)
            return v;
    return "";
}

// The tree after writing, INFO text and reading back.
ptree throughInfoText(const ptree& tree)
{
    std::stringstream text;
    boost::property_tree::write_info(text, tree);
    ptree back;
    readParameterTree(text, back);
    return back;
}

using Field = std::function<double(const GouacheParams&)>;
const Field strokeDensity = [](const GouacheParams& p) { return p.strokeDensity; };
const Field strokeMaxLength = [](const GouacheParams& p) { return p.strokeMaxLength; };
const Field strokeMinLength = [](const GouacheParams& p) { return p.strokeMinLength; };
const Field strokeThickness = [](const GouacheParams& p) { return p.strokeThickness; };
const Field spotDensity = [](const GouacheParams& p) { return p.spotDensity; };
const Field spotMaxLength = [](const GouacheParams& p) { return p.spotMaxLength; };
const Field spotMinLength = [](const GouacheParams& p) { return p.spotMinLength; };
const Field spotThickness = [](const GouacheParams& p) { return p.spotThickness; };
const Field noiseContrast = [](const GouacheParams& p) { return p.noiseContrast; };
const Field deviation = [](const GouacheParams& p) { return p.deviation; };

struct CodeCase {
    const char* code;
    const char* raw;
    float record;
    const char* written;
    const Field& field;
};

const CodeCase codeCases[] = {
    {"kGNK", "250", 200, "200", strokeDensity},   {"kGNK", "-1", 0, "0", strokeDensity},
    {"kGNK", "73", 73, "73", strokeDensity},      {"kGXK", "9", 10, "10", strokeMaxLength},
    {"kGXK", "1001", 1000, "1000", strokeMaxLength}, {"kGXK", "640", 640, "640", strokeMaxLength},
    {"kGLK", "0", 1, "1", strokeMinLength},       {"kGLK", "991", 990, "990", strokeMinLength},
    {"kGLK", " 45 ", 45, "45", strokeMinLength},  {"kGWK", "101", 100, "100", strokeThickness},
    {"kGWK", "0", 0, "0", strokeThickness},       {"kGNP", "100", 100, "100", spotDensity},
    {"kGNP", "120", 100, "100", spotDensity},     {"kGXP", "3", 5, "5", spotMaxLength},
    {"kGXP", "200", 200, "200", spotMaxLength},   {"kGLP", "196", 195, "195", spotMinLength},
    {"kGLP", "-7", 1, "1", spotMinLength},        {"kGWP", "21", 20, "20", spotThickness},
    {"kGWP", "13", 13, "13", spotThickness},
    // Blurring v gives (100 - v) x 0.4, clamped to 0..100 first.
    {"kGBZ", "0", 40.0f, "0", noiseContrast},     {"kGBZ", "100", 0.0f, "100", noiseContrast},
    {"kGBZ", "150", 0.0f, "100", noiseContrast},  {"kGBZ", "-5", 40.0f, "0", noiseContrast},
    {"kGBZ", "10", 36.0f, "10", noiseContrast},   {"kGBZ", "90", 4.0f, "90", noiseContrast},
    {"kGBZ", "33", 26.8f, "33", noiseContrast},
    // Deviation v gives v x 0.02.
    {"kGDR", "50", 1.0f, "50", deviation},        {"kGDR", "10", 0.2f, "10", deviation},
    {"kGDR", "101", 2.0f, "100", deviation},      {"kGDR", "-1", 0.0f, "0", deviation},
    {"kGDR", "7", 0.14f, "7", deviation},
};

} // namespace

TEST(GouacheParams, EveryCodeIsClampedConvertedAndWrittenBackThroughInfoText)
{
    for (const CodeCase& c : codeCases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.raw);
        GouacheParams p;
        p.strokeTries = 9; // the reader starts from the defaults
        readGouacheParams(p, throughInfoText(treeOf({{c.code, c.raw}})));
        EXPECT_EQ(float(c.field(p)), c.record);
        EXPECT_EQ(p.strokeTries, 4);
        ptree out;
        writeGouacheParams(p, out);
        EXPECT_EQ(writtenValue(throughInfoText(out), c.code), c.written);
    }
}

TEST(GouacheParams, EmptyTreeGivesTheDefaultsAndTheWriterItsOrder)
{
    GouacheParams p;
    p.strokeDensity = 1;
    p.spotTries = 2;
    p.noiseSigmaY = 1.0f;
    readGouacheParams(p, ptree());
    const int32_t ints[] = {p.strokeDensity, p.strokeTolerance, p.strokeMaxLength, p.strokeMinLength,
                            p.strokeThickness, p.strokeTries, p.spotDensity, p.spotTolerance,
                            p.spotMaxLength, p.spotMinLength, p.spotThickness, p.spotTries};
    const int32_t expectedInts[] = {40, 97, 500, 30, 25, 4, 50, 97, 100, 8, 7, 100};
    for (size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(ints[i], expectedInts[i]) << i;
    EXPECT_EQ(p.noiseSigmaX, 3.0f);
    EXPECT_EQ(p.noiseSigmaY, 15.0f);
    EXPECT_EQ(p.noiseContrast, 4.0f);
    EXPECT_EQ(p.deviation, 0.2f);

    ptree out;
    writeGouacheParams(p, out);
    // The record's contrast 4.0 is Blurring 90 (100 - 4 / 0.4).
    EXPECT_EQ(itemsOf(out), (Items{{"kGNK", "40"}, {"kGLK", "30"}, {"kGXK", "500"}, {"kGWK", "25"},
                                   {"kGNP", "50"}, {"kGLP", "8"}, {"kGXP", "100"}, {"kGWP", "7"},
                                   {"kGBZ", "90"}, {"kGDR", "10"}}));
    for (const auto& child : out) {
        EXPECT_EQ(codeText(child.second.get<std::string>("t")), "long");
        EXPECT_EQ(child.second.get<std::string>("f"), "0");
    }
}

// Every in-range option value comes back unchanged, the two converted reals
// included.
TEST(GouacheParams, OptionGridRoundTripsExactly)
{
    const struct {
        const char* code;
        int lo, hi;
    } ranges[] = {{"kGNK", 0, 200}, {"kGXK", 10, 1000}, {"kGLK", 1, 990}, {"kGWK", 0, 100}, {"kGNP", 0, 100},
                  {"kGXP", 5, 200}, {"kGLP", 1, 195},   {"kGWP", 0, 20},  {"kGBZ", 0, 100}, {"kGDR", 0, 100}};
    for (const auto& r : ranges)
        for (int v = r.lo; v <= r.hi; ++v) {
            GouacheParams p;
            readGouacheParams(p, treeOf({{r.code, std::to_string(v)}}));
            ptree out;
            writeGouacheParams(p, out);
            ASSERT_EQ(writtenValue(out, r.code), std::to_string(v)) << r.code;
        }
}

TEST(GouacheParams, UnreadableItemsAreLoggedAndLaterOnesStillRead)
{
    ptree tree = treeOf({{"kGNK", "abc"}, {"kGWK", "12"}, {"kGWK", "14"}, {"kOSa", "3"}, {"kGDR", "2.5"}});
    ptree noValue;
    noValue.put("n", "kGXP");
    tree.push_back({"z", noValue});
    ptree noName;
    noName.put("v", "1");
    tree.push_back({"z", noName});
    tree.push_back({"z", treeOf({{"0x6B474C50", "77"}}).begin()->second}); // "kGLP" in hexadecimal

    Pelor::Test::LogCapture log("default");
    GouacheParams p;
    EXPECT_NO_THROW(readGouacheParams(p, tree));
    EXPECT_EQ(p.strokeDensity, 40);
    EXPECT_EQ(p.strokeThickness, 14) << "a code given twice takes its last value";
    EXPECT_EQ(p.deviation, 0.2f);
    EXPECT_EQ(p.spotMaxLength, 100);
    EXPECT_EQ(p.spotMinLength, 77);
    const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("ptree_error caught, ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("key = kGNK"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("key = kGDR"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("key = kGXP"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("key = "), std::string::npos) << lines[3];
}

TEST(GouacheParams, PresetReaderUsesItsOwnFallbacksAndClamps)
{
    GouacheParams p;
    p.spotTries = 1;
    gouacheParamsFromPreset(PresetValues(), p);
    // Fallbacks: kGNK 40, the record's own default and the panel's, so that
    // the Default preset is one painting wherever it is read; kGBZ 10, which
    // is a contrast of 36 (the record's own is 4.0).
    GouacheParams expected;
    expected.noiseContrast = 36.0f;
    EXPECT_TRUE(equalGouacheParams(p, expected));
    EXPECT_EQ(p.strokeDensity, 40);
    EXPECT_NE(p.noiseContrast, GouacheParams().noiseContrast);

    PresetValues values;
    setPresetInt(values, fourCC("kGNK"), 300);
    setPresetInt(values, fourCC("kGLK"), 0);
    setPresetInt(values, fourCC("kGXP"), 3);
    setPresetInt(values, fourCC("kGBZ"), 0);
    setPresetInt(values, fourCC("kGDR"), 50);
    setPresetString(values, fourCC("kGWP"), "wide");
    gouacheParamsFromPreset(values, p);
    EXPECT_EQ(p.strokeDensity, 200);
    EXPECT_EQ(p.strokeMinLength, 1);
    EXPECT_EQ(p.spotMaxLength, 5);
    EXPECT_EQ(p.noiseContrast, 40.0f);
    EXPECT_EQ(p.deviation, 1.0f);
    EXPECT_EQ(p.spotThickness, 0) << "text that is no number counts as 0";
    EXPECT_EQ(p.strokeMaxLength, 500);
    EXPECT_EQ(p.spotTries, 100);
}

TEST(GouacheParams, EqualityComparesEverySixteenFields)
{
    const std::vector<std::function<void(GouacheParams&)>> changes = {
        [](GouacheParams& p) { p.strokeDensity = 41; },   [](GouacheParams& p) { p.strokeTolerance = 96; },
        [](GouacheParams& p) { p.strokeMaxLength = 499; }, [](GouacheParams& p) { p.strokeMinLength = 31; },
        [](GouacheParams& p) { p.strokeThickness = 24; },  [](GouacheParams& p) { p.strokeTries = 5; },
        [](GouacheParams& p) { p.spotDensity = 49; },      [](GouacheParams& p) { p.spotTolerance = 98; },
        [](GouacheParams& p) { p.spotMaxLength = 101; },   [](GouacheParams& p) { p.spotMinLength = 9; },
        [](GouacheParams& p) { p.spotThickness = 6; },     [](GouacheParams& p) { p.spotTries = 99; },
        [](GouacheParams& p) { p.noiseSigmaX = 3.5f; },    [](GouacheParams& p) { p.noiseSigmaY = 14.0f; },
        [](GouacheParams& p) { p.noiseContrast = 4.4f; },  [](GouacheParams& p) { p.deviation = 0.22f; },
    };
    EXPECT_TRUE(equalGouacheParams(GouacheParams(), GouacheParams()));
    for (size_t i = 0; i < changes.size(); ++i) {
        GouacheParams b;
        changes[i](b);
        EXPECT_FALSE(equalGouacheParams(GouacheParams(), b)) << i;
    }
    GouacheParams n;
    n.deviation = std::nanf("");
    EXPECT_FALSE(equalGouacheParams(n, n)) << "a NaN always asks for a new painting";
}

// The factory presets: a preset list of the gouache style (mode 6) with the
// nine presets in their order, the ten options each in table order inside
// the style's own group, every value inside its range and the panel's
// minimum gaps between the length pairs, written back byte for byte; the
// records they give, worked out by hand.
TEST(GouacheParams, FactoryPresetsHoldTheTabulatedValues)
{
    QFile file(QStringLiteral(PELOR_PRESET_DIR "/07_gouache.canvora"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    PresetListReader reader;
    QList<PresetValues> presets;
    int mode = -1;
    ASSERT_TRUE(reader.read(&in, presets, mode)) << reader.errorString().toStdString();
    EXPECT_EQ(mode, 6);
    // The file written back from everything read; the checks look at the
    // style's own options.
    const QList<PresetValues> everything = presets;
    Pelor::Test::keepStyleOptions(presets);

    const struct {
        const char* name;
        int nk, xk, lk, wk, np, xp, lp, wp, bz, dr; // option values in table order
    } table[] = {
        {"Short Strokes", 90, 45, 6, 12, 60, 20, 3, 5, 30, 15},
        {"Long Strokes", 35, 900, 25, 20, 40, 150, 5, 6, 25, 4},
        {"Dry Brush", 50, 400, 30, 16, 30, 60, 8, 4, 0, 12},
        {"Smooth Strokes", 60, 500, 40, 28, 40, 100, 10, 8, 85, 0},
        {"Wet", 70, 350, 20, 45, 60, 80, 10, 12, 100, 5},
        {"Rough Strokes", 80, 120, 10, 18, 90, 40, 4, 9, 5, 55},
        {"Expressive Style", 55, 650, 50, 40, 45, 120, 12, 10, 20, 80},
        {"Mixed Technique", 30, 700, 60, 50, 100, 35, 5, 4, 40, 20},
        {"Intense Strokes", 150, 300, 20, 30, 80, 70, 6, 8, 15, 25},
    };
    const char* const order[] = {"kGNK", "kGXK", "kGLK", "kGWK", "kGNP", "kGXP", "kGLP", "kGWP", "kGBZ", "kGDR"};
    ASSERT_EQ(presets.size(), int(std::size(table)));
    for (int i = 0; i < presets.size(); ++i) {
        const auto& t = table[i];
        SCOPED_TRACE(t.name);
        EXPECT_EQ(presets[i].name, QString::fromLatin1(t.name));
        const int values[] = {t.nk, t.xk, t.lk, t.wk, t.np, t.xp, t.lp, t.wp, t.bz, t.dr};
        ASSERT_EQ(presets[i].values.size(), 10);
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(presets[i].values[k].code, keyFromString(order[k]));
            EXPECT_EQ(presets[i].values[k].value, QString::number(values[k]));
        }
        // The option panel's dual sliders keep the minimum 10 (primary) and 5
        // (additional) below the maximum.
        EXPECT_LE(t.lk + 10, t.xk);
        EXPECT_LE(t.lp + 5, t.xp);

        GouacheParams p;
        gouacheParamsFromPreset(presets[i], p);
        GouacheParams expected;
        expected.strokeDensity = t.nk, expected.strokeMaxLength = t.xk, expected.strokeMinLength = t.lk;
        expected.strokeThickness = t.wk, expected.spotDensity = t.np, expected.spotMaxLength = t.xp;
        expected.spotMinLength = t.lp, expected.spotThickness = t.wp;
        expected.noiseContrast = float((100 - t.bz) * 0.4);
        expected.deviation = float(t.dr * 0.02);
        EXPECT_TRUE(equalGouacheParams(p, expected)) << "no value needed a clamp";
        ptree out;
        writeGouacheParams(p, out);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(writtenValue(out, order[k]), std::to_string(values[k])) << order[k];
    }

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PresetListWriter writer;
    ASSERT_TRUE(writer.write(&out, everything, 0, mode));
    EXPECT_EQ(out.data().toStdString(), bytes.toStdString());
}

} // namespace GouacheParamsTestFile
