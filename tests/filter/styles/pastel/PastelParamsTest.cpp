// The pastel option record: one table of codes (raw option value -> record
// value -> value written back) that also travels through INFO text, the
// order-dependent lower bound of the maximum length, unreadable items, the
// preset reader with its option-value fallbacks, the range guard of the
// filter and the host block, and the factory preset file. Expected record
// values come from the option table's formulas evaluated in double
// precision here, or are worked out by hand where marked.

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/PaintStyleParams.h"
#include "tests/filter/styles/common/FactoryPresets.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "tests/filter/ParameterTreeSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PastelParamsTestFile {

using boost::property_tree::ptree;
using Pelor::Filter::fourCC;
using Pelor::Test::treeOf;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

Items itemsOf(const ptree& tree)
{
    Items items;
    for (const auto& child : tree) {
        const uint32_t k = keyFromString(child.second.get<std::string>("n"));
        items.emplace_back(std::string{char(k >> 24), char(k >> 16), char(k >> 8), char(k)},
                           child.second.get<std::string>("v"));
    }
    return items;
}

std::string writtenValue(const ptree& tree, const std::string& code)
{
    for (const auto& [n, v] : itemsOf(tree))
        if (n == code)
            return v;
    return "";
}

ptree throughInfoText(const ptree& tree)
{
    std::stringstream text;
    boost::property_tree::write_info(text, tree);
    ptree back;
    boost::property_tree::read_info(text, back);
    return back;
}

// The option table's mapping of an option value already inside its range.
float strokeWidthOf(int v) { return float(v * (0.7 - 0.4) / 100 + 0.4); }
float intensityOf(int v) { return float(v / -100.0 + 1.7); }
float lighteningOf(int v) { return float(v * 0.6 / 100 + 0.15); }
float densityOf(int v) { return float(25 * v / 100.0 + 5); }

struct OptionCase {
    const char* code;
    const char* raw;
    float record; // the field's value after reading
    const char* written;
};

float fieldOf(const PastelParams& p, const std::string& code)
{
    if (code == "kAWS")
        return p.strokeWidth;
    if (code == "kAMa")
        return float(p.maxLength);
    if (code == "kAMi")
        return float(p.minLength);
    if (code == "kASS")
        return p.intensity;
    if (code == "kALS")
        return p.lightening;
    if (code == "kANS")
        return p.density;
    return float(p.smoothing);
}

const OptionCase optionCases[] = {
    {"kAWS", "17", 0.451f, "17"},           {"kAWS", "-5", 0.4f, "0"},
    {"kAWS", "150", 0.7f, "100"},           {"kAWS", "63", strokeWidthOf(63), "63"},
    {"kAMa", "80", 80.0f, "80"},            {"kAMa", "150", 100.0f, "100"},
    {"kAMa", "20", 45.0f, "45"},            {"kAMa", "-7", 45.0f, "45"}, // at least minLength 35 + 10
    {"kAMi", "0", 1.0f, "1"},               {"kAMi", "95", 90.0f, "90"},
    {"kAMi", "12", 12.0f, "12"},            {"kASS", "70", 1.0f, "70"},
    {"kASS", "0", 1.7f, "0"},               {"kASS", "100", 0.7f, "100"},
    {"kASS", "-1", 1.7f, "0"},              {"kASS", "33", intensityOf(33), "33"},
    {"kALS", "58", 0.498f, "58"},           {"kALS", "0", 0.15f, "0"},
    {"kALS", "200", 0.75f, "100"},          {"kALS", "41", lighteningOf(41), "41"},
    {"kANS", "20", 10.0f, "20"},            {"kANS", "101", 30.0f, "100"},
    {"kANS", "-3", 5.0f, "0"},              {"kANS", "7", densityOf(7), "7"}, // 25 x 7 / 100 + 5 = 6.75
    {"kASe", "0", 1.0f, "1"},               {"kASe", "11", 10.0f, "10"},
    {"kASe", " 4 ", 4.0f, "4"}, // blanks around the number are allowed
    {"0x6B414D69", "50", 50.0f, "50"}, // "kAMi" in hexadecimal
};

} // namespace

TEST(PastelParams, EveryCodeIsClampedMappedWrittenAndReadBackThroughInfoText)
{
    for (const OptionCase& c : optionCases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.raw);
        const uint32_t code = keyFromString(c.code);
        const std::string name{char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
        PastelParams p;
        p.smoothing = 9; // the reader starts from the defaults
        p.turnRate = 0.5f;
        readPastelParams(p, treeOf({{c.code, c.raw}}));
        EXPECT_EQ(fieldOf(p, name), c.record);
        PastelParams others = p; // every other field keeps its default
        others.maxLength = 45, others.minLength = 35, others.strokeWidth = 0.451f, others.intensity = 1.0f;
        others.lightening = 0.5f, others.density = 10.0f, others.smoothing = 5;
        EXPECT_EQ(others, PastelParams());

        ptree written;
        writePastelParams(p, written);
        EXPECT_EQ(writtenValue(written, name), c.written);
        PastelParams back;
        readPastelParams(back, throughInfoText(written));
        EXPECT_EQ(fieldOf(back, name), c.record);
    }
}

TEST(PastelParams, DefaultRecordWritesTheDefaultOptionsInOrder)
{
    ptree tree;
    writePastelParams(PastelParams(), tree);
    EXPECT_EQ(itemsOf(tree), (Items{{"kAWS", "17"}, {"kAMi", "35"}, {"kAMa", "45"}, {"kASS", "70"}, {"kALS", "58"},
                                    {"kANS", "20"}, {"kASe", "5"}}));
    for (const auto& child : tree)
        EXPECT_EQ(keyFromString(child.second.get<std::string>("t")), fourCC("long"));
    PastelParams p;
    readPastelParams(p, ptree());
    EXPECT_EQ(p, PastelParams());
    EXPECT_EQ(p.turnRate, 0.01f);
    EXPECT_EQ(p.noiseSigma, 0.9f);
    EXPECT_EQ(p.colorTolerance, 0.017f);
    EXPECT_EQ(p.colorNoise, 0.16f);
}

// Every option value of the four mapped options survives a read and a write.
TEST(PastelParams, OptionGridRoundTripsExactly)
{
    for (int v = 0; v <= 100; ++v) {
        const std::string t = std::to_string(v);
        PastelParams p;
        readPastelParams(p, treeOf({{"kAWS", t}, {"kASS", t}, {"kALS", t}, {"kANS", t}}));
        EXPECT_EQ(p.strokeWidth, strokeWidthOf(v));
        EXPECT_EQ(p.intensity, intensityOf(v));
        EXPECT_EQ(p.lightening, lighteningOf(v));
        EXPECT_EQ(p.density, densityOf(v));
        ptree out;
        writePastelParams(p, out);
        for (const char* code : {"kAWS", "kASS", "kALS", "kANS"})
            EXPECT_EQ(writtenValue(out, code), t) << code;
    }
}

// The maximum length is bounded by the minimum length the record holds when
// it is read: in the tree's order, and in the preset's fixed order.
TEST(PastelParams, MaximumLengthDependsOnTheMinimumReadBeforeIt)
{
    PastelParams p;
    readPastelParams(p, treeOf({{"kAMa", "20"}, {"kAMi", "50"}}));
    EXPECT_EQ(p.maxLength, 45);
    EXPECT_EQ(p.minLength, 50);
    readPastelParams(p, treeOf({{"kAMi", "50"}, {"kAMa", "20"}}));
    EXPECT_EQ(p.maxLength, 60);

    // The writer puts kAMi first, so a record whose maximum is below its
    // minimum + 10 comes back with the maximum raised.
    readPastelParams(p, treeOf({{"kAMi", "80"}}));
    EXPECT_EQ(p.maxLength, 45);
    ptree written;
    writePastelParams(p, written);
    readPastelParams(p, written);
    EXPECT_EQ(p.minLength, 80);
    EXPECT_EQ(p.maxLength, 90);

    PresetValues preset; // the preset reader takes kAMi before kAMa
    setPresetInt(preset, fourCC("kAMa"), 20);
    setPresetInt(preset, fourCC("kAMi"), 50);
    pastelParamsFromPreset(preset, p);
    EXPECT_EQ(p.minLength, 50);
    EXPECT_EQ(p.maxLength, 60);
}

TEST(PastelParams, UnreadableItemsAreLoggedAndPassedOver)
{
    ptree tree = treeOf({{"kASe", "abc"}, {"kAWS", "2.5"}, {"kANS", "40"}});
    ptree noValue;
    noValue.put("n", "kAMi");
    tree.push_back({"z", noValue});
    ptree noName;
    noName.put("v", "3");
    tree.push_back({"z", noName});
    tree.push_back({"z", treeOf({{"kALS", "100"}}).begin()->second});

    Pelor::Test::LogCapture log("default");
    PastelParams p;
    EXPECT_NO_THROW(readPastelParams(p, tree));
    EXPECT_EQ(p.smoothing, 5);
    EXPECT_EQ(p.strokeWidth, 0.451f);
    EXPECT_EQ(p.density, 15.0f);
    EXPECT_EQ(p.minLength, 35);
    EXPECT_EQ(p.lightening, 0.75f) << "the items after the failed ones are still read";
    const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("ptree_error caught, ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("key = kASe"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("key = kAWS"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("key = kAMi"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("key = "), std::string::npos) << lines[3];
}

TEST(PastelParams, PresetReaderUsesTheOptionDefaultsAndTheTreeMapping)
{
    PresetValues empty;
    PastelParams p;
    p.density = 29.0f;
    pastelParamsFromPreset(empty, p);
    PastelParams expected;
    expected.lightening = lighteningOf(58); // 0.498, not the record's 0.5
    EXPECT_EQ(p, expected);

    PresetValues values;
    setPresetString(values, fourCC("kASe"), "several"); // no number: 0, clamped to 1
    setPresetInt(values, fourCC("kANS"), 500);
    setPresetInt(values, fourCC("kAWS"), 63);
    setPresetInt(values, fourCC("kASS"), -9);
    setPresetInt(values, fourCC("kGNK"), 9); // another style's code
    pastelParamsFromPreset(values, p);
    EXPECT_EQ(p.smoothing, 1);
    EXPECT_EQ(p.density, 30.0f);
    EXPECT_EQ(p.strokeWidth, strokeWidthOf(63));
    EXPECT_EQ(p.intensity, 1.7f);
    EXPECT_EQ(p.maxLength, 45);
}

TEST(PastelParams, RangeGuardClampsOptionsAndRestoresTheFixedFields)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PastelParams wild;
    wild.strokeWidth = nan;
    wild.maxLength = -4;
    wild.minLength = 1000;
    wild.intensity = 0.0f;
    wild.lightening = std::numeric_limits<float>::infinity();
    wild.turnRate = 7.0f;
    wild.density = 1e30f;
    wild.noiseSigma = -1.0f;
    wild.colorTolerance = nan;
    wild.smoothing = -3;
    wild.colorNoise = 99.0f;
    const PastelParams p = limitedPastelParams(wild);
    PastelParams expected;
    expected.minLength = 90;
    expected.maxLength = 100;
    expected.intensity = 0.7f;
    expected.lightening = 0.75f;
    expected.density = 30.0f;
    expected.smoothing = 1;
    EXPECT_EQ(p, expected);
    EXPECT_EQ(limitedPastelParams(PastelParams()), PastelParams());
}

// The designed factory presets: a preset_list of the pastel style, one
// pastel group (number 6) per preset with the seven options in table order,
// every value inside its option range and read back unclamped.
TEST(PastelPresets, FactoryFileHoldsTheElevenPresetsInsideTheRanges)
{
    QString style;
    const QList<PresetValues> presets = Pelor::Test::readFactoryFile("06_pastel.canvora", style);
    EXPECT_EQ(style, "Pastel");
    const char* const names[] = {"Soft Pastel",   "Light Sparkles",     "Smooth Strokes",    "Oil Pastel",
                                 "Fine Details",  "Rough Strokes",      "Long Strokes",      "Pastel Pencils",
                                 "Dry Pastel",    "Classic Art",        "Detailing"};
    ASSERT_EQ(presets.size(), 11);
    const char* const order[] = {"kAWS", "kAMa", "kAMi", "kASS", "kALS", "kANS", "kASe"};
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(presets[i].name, QString::fromUtf8(names[i]));
        ASSERT_EQ(presets[i].values.size(), 7);
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(presets[i].values[k].code, keyFromString(order[k]));
        const int aws = getPresetInt(presets[i], fourCC("kAWS"), -1), ama = getPresetInt(presets[i], fourCC("kAMa"), -1);
        const int ami = getPresetInt(presets[i], fourCC("kAMi"), -1), ass = getPresetInt(presets[i], fourCC("kASS"), -1);
        const int als = getPresetInt(presets[i], fourCC("kALS"), -1), ans = getPresetInt(presets[i], fourCC("kANS"), -1);
        const int ase = getPresetInt(presets[i], fourCC("kASe"), -1);
        for (int v : {aws, ass, als, ans})
            EXPECT_TRUE(v >= 0 && v <= 100) << v;
        EXPECT_TRUE(ami >= 1 && ami <= 90) << ami;
        EXPECT_TRUE(ama >= ami + 10 && ama <= 100) << ama;
        EXPECT_TRUE(ase >= 1 && ase <= 10) << ase;
        // Written back exactly: no value needed a clamp.
        PastelParams p;
        pastelParamsFromPreset(presets[i], p);
        ptree tree;
        writePastelParams(p, tree);
        EXPECT_EQ(itemsOf(tree), (Items{{"kAWS", std::to_string(aws)}, {"kAMi", std::to_string(ami)},
                                        {"kAMa", std::to_string(ama)}, {"kASS", std::to_string(ass)},
                                        {"kALS", std::to_string(als)}, {"kANS", std::to_string(ans)},
                                        {"kASe", std::to_string(ase)}}));
    }
    QFile file(QStringLiteral(PELOR_PRESET_DIR "/06_pastel.canvora"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE preset_list>\n"));
    EXPECT_EQ(text.count(QStringLiteral("<pastel_option id=\"6\">")), 11);
    // The style group in every preset, and the four finishing groups in the
    // three presets with post-processing.
    EXPECT_EQ(text.count(QStringLiteral("_option id=")), 11 + 3 * 4) << "the style group and the finishing groups";
    EXPECT_EQ(text.count(QStringLiteral("<postframe_option id=\"13\">")), 3);
}

} // namespace PastelParamsTestFile
