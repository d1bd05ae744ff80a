// The watercolour option record: one table of every code (raw text in the
// tree, working value in the record, position written back), the defaults
// that lie off the slider grid, unreadable items, round trips through INFO
// text over the whole grid, the preset reader with its own defaults, and
// the eight factory presets. Expected working values are the position maps
// evaluated by hand.

#include "filter/styles/PaintStyleParams.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/window/PresetList.h"
#include "tests/filter/styles/common/StyleOptionsOnly.h"
#include "tests/common/TestSupport.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <QBuffer>
#include <QFile>

#include "tests/filter/ParameterTreeSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace WatercolorParamsTestFile {

using boost::property_tree::ptree;
using Pelor::Filter::fourCC;
using Pelor::Test::treeOf;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

Items written(const WatercolorParams& p)
{
    ptree tree;
    writeWatercolorParams(p, tree);
    Items items;
    for (const auto& child : tree) {
        const uint32_t k = keyFromString(child.second.get<std::string>("n"));
        items.emplace_back(std::string{char(k >> 24), char(k >> 16), char(k >> 8), char(k)},
                           child.second.get<std::string>("v"));
    }
    return items;
}

std::string writtenValue(const WatercolorParams& p, const std::string& code)
{
    for (const auto& [c, v] : written(p))
        if (c == code)
            return v;
    return "missing";
}

// The record's field for a code, as a double.
double field(const WatercolorParams& p, const std::string& code)
{
    if (code == "kWrg")
        return p.simplicity;
    if (code == "kWdf")
        return p.smearing ? 1 : 0;
    if (code == "kWsr")
        return p.saturation;
    if (code == "kWds")
        return p.variance;
    if (code == "kWbs")
        return p.strokeIntensity;
    if (code == "kWhh")
        return p.blurring;
    return p.glazing;
}

struct CodeCase {
    const char* code;
    const char* raw;
    double held;
    const char* out;
};

class WatercolorCodes : public ::testing::TestWithParam<CodeCase> {};

} // namespace

TEST_P(WatercolorCodes, ReadClampedMappedAndWrittenBack)
{
    const CodeCase& c = GetParam();
    WatercolorParams p;
    readWatercolorParams(p, treeOf({{c.code, c.raw}}));
    EXPECT_NEAR(field(p, c.code), c.held, std::abs(c.held) * 1e-7 + 1e-7) << c.code << " " << c.raw;
    EXPECT_EQ(writtenValue(p, c.code), c.out) << c.code << " " << c.raw;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WatercolorCodes,
    ::testing::Values(CodeCase{"kWrg", "0", 1, "1"}, CodeCase{"kWrg", "7", 7, "7"}, CodeCase{"kWrg", "11", 10, "10"},
                      CodeCase{"kWdf", "true", 1, "true"}, CodeCase{"kWdf", "1", 1, "true"},
                      CodeCase{"kWdf", "false", 0, "false"}, CodeCase{"kWsr", "0", -0.2, "0"},
                      CodeCase{"kWsr", "55", -0.0185, "55"}, CodeCase{"kWsr", "100", 0.13, "100"},
                      CodeCase{"kWsr", "150", 0.13, "100"}, CodeCase{"kWsr", "-1", -0.2, "0"},
                      CodeCase{"kWds", "0", 250000, "1"}, CodeCase{"kWds", "1", 250000, "1"},
                      CodeCase{"kWds", "78", 57500, "78"}, CodeCase{"kWds", "100", 2500, "100"},
                      CodeCase{"kWds", "1000", 2500, "100"}, CodeCase{"kWbs", "0", 0.2, "0"},
                      CodeCase{"kWbs", "32", 0.456, "32"}, CodeCase{"kWbs", "100", 1.0, "100"},
                      CodeCase{"kWhh", "0", 1.5, "0"}, CodeCase{"kWhh", "50", 2.25, "50"},
                      CodeCase{"kWhh", "101", 3.0, "100"}, CodeCase{"kWsh", "-5", 0, "0"},
                      CodeCase{"kWsh", "33", 4.95, "33"}, CodeCase{"kWsh", "100", 15, "100"}));

// The record defaults 0.08, 100000 and 0.75 are not slider positions: they
// are written as the nearest positions and read back as those positions'
// values.
TEST(WatercolorParams, DefaultsLieOffTheSliderGrid)
{
    WatercolorParams p;
    p.simplicity = 9;
    p.glazing = 3;
    readWatercolorParams(p, ptree());
    EXPECT_EQ(p, WatercolorParams());
    EXPECT_EQ(p.simplicity, 2);
    EXPECT_FALSE(p.smearing);
    EXPECT_FLOAT_EQ(p.saturation, 0.08f);
    EXPECT_FLOAT_EQ(p.variance, 100000.0f);
    EXPECT_FLOAT_EQ(p.strokeIntensity, 0.75f);
    EXPECT_FLOAT_EQ(p.blurring, 1.5f);
    EXPECT_FLOAT_EQ(p.glazing, 0.0f);
    EXPECT_EQ(written(p), (Items{{"kWrg", "2"}, {"kWsr", "85"}, {"kWds", "61"}, {"kWbs", "69"}, {"kWdf", "false"},
                                 {"kWhh", "0"}, {"kWsh", "0"}}));
    ptree tree;
    writeWatercolorParams(p, tree);
    WatercolorParams back;
    readWatercolorParams(back, tree);
    EXPECT_NEAR(back.saturation, 0.0805, 1e-7);
    EXPECT_NEAR(back.strokeIntensity, 0.752, 1e-7);
    EXPECT_FLOAT_EQ(back.variance, 100000.0f);
    EXPECT_NE(back, p);
}

TEST(WatercolorParams, UnreadableItemsCostOnlyThemselves)
{
    Pelor::Test::LogCapture log("default");
    ptree tree = treeOf({{"kWrg", "5"}, {"kWsr", "abc"}, {"kWds", "1"}, {"kWbs", "100"}, {"kWdf", "maybe"},
                         {"kWhh", "100"}, {"kWsh", "100"}, {"kOSa", "3"}});
    ptree noValue;
    noValue.put("n", "kWsh");
    tree.push_back({"z", noValue});
    WatercolorParams p;
    EXPECT_NO_THROW(readWatercolorParams(p, tree));
    EXPECT_EQ(p.simplicity, 5);
    EXPECT_FLOAT_EQ(p.saturation, 0.08f);
    EXPECT_FLOAT_EQ(p.variance, 250000.0f);
    EXPECT_FLOAT_EQ(p.strokeIntensity, 1.0f);
    EXPECT_FALSE(p.smearing);
    EXPECT_FLOAT_EQ(p.blurring, 3.0f);
    EXPECT_FLOAT_EQ(p.glazing, 15.0f);
    const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("ptree_error caught, ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("key = kWsr"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("key = kWdf"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("key = kWsh"), std::string::npos) << lines[2];
}

// Every position of every option, written, carried as INFO text and read
// again, comes back as the same record and the same positions.
TEST(WatercolorParams, EveryPositionRoundTripsThroughInfoText)
{
    for (int v = 0; v <= 100; ++v) {
        const std::string t = std::to_string(v);
        const std::string k = std::to_string(1 + v % 10);
        WatercolorParams p;
        readWatercolorParams(p, treeOf({{"kWrg", k}, {"kWsr", t}, {"kWds", v == 0 ? "1" : t}, {"kWbs", t},
                                        {"kWdf", v % 2 ? "true" : "false"}, {"kWhh", t}, {"kWsh", t}}));
        ptree tree;
        writeWatercolorParams(p, tree);
        std::ostringstream out;
        boost::property_tree::write_info(out, tree);
        std::istringstream in(out.str());
        ptree back;
        readParameterTree(in, back);
        WatercolorParams q;
        readWatercolorParams(q, back);
        EXPECT_EQ(q, p) << v;
        EXPECT_EQ(written(q), (Items{{"kWrg", k}, {"kWsr", t}, {"kWds", v == 0 ? "1" : t}, {"kWbs", t},
                                     {"kWdf", v % 2 ? "true" : "false"}, {"kWhh", t}, {"kWsh", t}}));
    }
}

TEST(WatercolorParams, PresetReaderHasItsOwnDefaultsAndClamps)
{
    WatercolorParams p;
    p.simplicity = 9;
    watercolorParamsFromPreset(PresetValues(), p);
    EXPECT_EQ(p.simplicity, 2);
    EXPECT_NEAR(p.saturation, -0.0185, 1e-7);
    EXPECT_FLOAT_EQ(p.variance, 57500.0f);
    EXPECT_NEAR(p.strokeIntensity, 0.456, 1e-7);
    EXPECT_FALSE(p.smearing);
    EXPECT_FLOAT_EQ(p.blurring, 1.5f);
    EXPECT_FLOAT_EQ(p.glazing, 0.0f);

    PresetValues preset;
    setPresetInt(preset, fourCC("kWrg"), 12);
    setPresetString(preset, fourCC("kWds"), QStringLiteral("plenty")); // no number: 0, clamped to 1
    setPresetInt(preset, fourCC("kWdf"), 5);
    setPresetInt(preset, fourCC("kWsr"), -40);
    setPresetInt(preset, fourCC("kWbs"), 100);
    setPresetInt(preset, fourCC("kWhh"), 40);
    setPresetInt(preset, fourCC("kWsh"), 101);
    watercolorParamsFromPreset(preset, p);
    EXPECT_EQ(p.simplicity, 10);
    EXPECT_FLOAT_EQ(p.variance, 250000.0f);
    EXPECT_TRUE(p.smearing);
    EXPECT_FLOAT_EQ(p.saturation, -0.2f);
    EXPECT_FLOAT_EQ(p.strokeIntensity, 1.0f);
    EXPECT_FLOAT_EQ(p.blurring, 2.1f);
    EXPECT_FLOAT_EQ(p.glazing, 15.0f);
}

// The factory file: the eight presets in the order the preset list names
// them, read as watercolour presets, each option a slider position within
// its range (written back unchanged after the clamping reader), no two
// presets alike, and the preset list writer gives the file back byte for
// byte. The values are the presets' design: soft bleeding washes (Wet on
// Wet), saturated full-strength pigment (Intense), pale blurred mist (Haze),
// strong colour shifts between washes (Glazed Wash), small washes that keep
// a face's detail (Portraiture), long hard-edged washes (Rough Strokes),
// the finest simplification and shortest spines (Fine Grain) and a balanced
// setting (Gallery Style).
TEST(WatercolorParams, FactoryPresets)
{
    const struct {
        const char* name;
        Items positions;
    } rows[] = {
        {"Wet on Wet", {{"kWrg", "3"}, {"kWsr", "62"}, {"kWds", "25"}, {"kWbs", "50"}, {"kWdf", "true"}, {"kWhh", "85"}, {"kWsh", "25"}}},
        {"Intense", {{"kWrg", "3"}, {"kWsr", "100"}, {"kWds", "60"}, {"kWbs", "85"}, {"kWdf", "false"}, {"kWhh", "20"}, {"kWsh", "10"}}},
        {"Haze", {{"kWrg", "4"}, {"kWsr", "30"}, {"kWds", "35"}, {"kWbs", "25"}, {"kWdf", "true"}, {"kWhh", "100"}, {"kWsh", "0"}}},
        {"Glazed Wash", {{"kWrg", "3"}, {"kWsr", "70"}, {"kWds", "50"}, {"kWbs", "60"}, {"kWdf", "false"}, {"kWhh", "40"}, {"kWsh", "80"}}},
        {"Portraiture", {{"kWrg", "2"}, {"kWsr", "58"}, {"kWds", "80"}, {"kWbs", "35"}, {"kWdf", "false"}, {"kWhh", "20"}, {"kWsh", "5"}}},
        {"Rough Strokes", {{"kWrg", "5"}, {"kWsr", "65"}, {"kWds", "10"}, {"kWbs", "90"}, {"kWdf", "false"}, {"kWhh", "0"}, {"kWsh", "40"}}},
        {"Fine Grain", {{"kWrg", "1"}, {"kWsr", "61"}, {"kWds", "95"}, {"kWbs", "40"}, {"kWdf", "false"}, {"kWhh", "0"}, {"kWsh", "0"}}},
        {"Gallery Style", {{"kWrg", "2"}, {"kWsr", "75"}, {"kWds", "70"}, {"kWbs", "60"}, {"kWdf", "false"}, {"kWhh", "30"}, {"kWsh", "10"}}},
    };
    const std::filesystem::path path = Pelor::Test::dataFile("astronaut.png").parent_path().parent_path().parent_path() /
                                       "resources" / "presets" / "05_watercolor.canvora";
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    const QByteArray text = file.readAll();
    QBuffer in;
    in.setData(text);
    in.open(QIODevice::ReadOnly);
    QList<PresetValues> presets;
    int mode = -2;
    PresetListReader reader;
    ASSERT_TRUE(reader.read(&in, presets, mode)) << reader.errorString().toStdString();
    EXPECT_EQ(mode, 4);
    // The file written back from everything read; the checks look at the
    // style's own options.
    const QList<PresetValues> everything = presets;
    Pelor::Test::keepStyleOptions(presets);
    ASSERT_EQ(presets.size(), int(std::size(rows)));
    std::vector<WatercolorParams> records;
    for (int i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].name.toStdString(), rows[i].name);
        EXPECT_EQ(presets[i].values.size(), 7) << rows[i].name;
        WatercolorParams p;
        watercolorParamsFromPreset(presets[i], p);
        EXPECT_EQ(written(p), rows[i].positions) << rows[i].name;
        for (const WatercolorParams& other : records)
            EXPECT_NE(other, p) << rows[i].name;
        records.push_back(p);
    }

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PresetListWriter writer;
    ASSERT_TRUE(writer.write(&out, everything, 0, 4));
    EXPECT_EQ(out.data().toStdString(), text.toStdString());
}

} // namespace WatercolorParamsTestFile
