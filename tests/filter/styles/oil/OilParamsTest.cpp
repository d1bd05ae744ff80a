// The oil option record: one table of every code (raw tree text -> record
// value -> text written back), read through INFO text; the defaults; items
// that cannot be read; the preset reader with its fallbacks and clamps; the
// record's own clamp; and the factory preset file. Expected values are the
// option table's ranges and defaults.

#include "filter/styles/PaintStyleParams.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "tests/filter/ParameterTreeSupport.h"
#include "tests/filter/styles/common/FactoryPresets.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace OilParamsTestFile {

using boost::property_tree::ptree;
using Pelor::Filter::fourCC;
using Pelor::Test::treeOf;

namespace {

std::string codeText(uint32_t code) { return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)}; }

using Items = std::vector<std::pair<std::string, std::string>>;

Items itemsOf(const ptree& tree)
{
    Items items;
    for (const auto& child : tree)
        items.emplace_back(codeText(keyFromString(child.second.get<std::string>("n"))),
                           child.second.get<std::string>("v"));
    return items;
}

ptree throughInfoText(const ptree& tree)
{
    std::ostringstream out;
    boost::property_tree::write_info(out, tree);
    std::istringstream in(out.str());
    ptree back;
    readParameterTree(in, back);
    return back;
}

struct OptionCase {
    const char* code;
    int32_t OilstrParams::*field;
    const char* raw;
    int32_t stored; // the record's value, which is also the value written back
};

// Each option at both ends of its range, beyond both ends and inside.
const OptionCase optionCases[] = {
    {"kOSa", &OilstrParams::saturation, "-3", 0},      {"kOSa", &OilstrParams::saturation, "0", 0},
    {"kOSa", &OilstrParams::saturation, "57", 57},     {"kOSa", &OilstrParams::saturation, "101", 100},
    {"kOSi", &OilstrParams::simplicity, "0", 0},       {"kOSi", &OilstrParams::simplicity, "10", 10},
    {"kOSi", &OilstrParams::simplicity, "11", 10},     {"kOSi", &OilstrParams::simplicity, "-1", 0},
    {"kODn", &OilstrParams::density, "0", 1},          {"kODn", &OilstrParams::density, "1", 1},
    {"kODn", &OilstrParams::density, "100", 100},      {"kODn", &OilstrParams::density, "250", 100},
    {"kOLn", &OilstrParams::maxLength, "0", 1},        {"kOLn", &OilstrParams::maxLength, "33", 33},
    {"kOLn", &OilstrParams::maxLength, "100", 100},    {"kOLn", &OilstrParams::maxLength, "101", 100},
    {"kOTh", &OilstrParams::thickness, "0", 1},        {"kOTh", &OilstrParams::thickness, "20", 20},
    {"kOTh", &OilstrParams::thickness, "25", 20},      {"kOTh", &OilstrParams::thickness, "7", 7},
    {"kOIn", &OilstrParams::intensity, "0", 0},        {"kOIn", &OilstrParams::intensity, "10", 10},
    {"kOIn", &OilstrParams::intensity, "11", 10},      {"kOIn", &OilstrParams::intensity, "-5", 0},
    {"kOCr", &OilstrParams::curvature, "0", 0},        {"kOCr", &OilstrParams::curvature, "100", 100},
    {"kOCr", &OilstrParams::curvature, "1000", 100},   {"kOCr", &OilstrParams::curvature, " 42 ", 42},
    {"kOCo", &OilstrParams::microdetails, "0", 0},     {"kOCo", &OilstrParams::microdetails, "100", 100},
    {"kOCo", &OilstrParams::microdetails, "-1", 0},    {"kOCo", &OilstrParams::microdetails, "64", 64},
    {"kORl", &OilstrParams::relief, "0", 0},           {"kORl", &OilstrParams::relief, "80", 80},
    {"kORl", &OilstrParams::relief, "100", 100},       {"kORl", &OilstrParams::relief, "120", 100},
};

class OilOption : public testing::TestWithParam<OptionCase> {};

} // namespace

// The raw text read from a tree that went through INFO text, the record's
// value, the value written, and the written tree read back again.
TEST_P(OilOption, ClampsWritesAndRoundTrips)
{
    const OptionCase c = GetParam();
    OilstrParams p;
    p.saturation = 77; // the reader starts from the defaults
    readOilstrParams(p, throughInfoText(treeOf({{c.code, c.raw}})));
    EXPECT_EQ(p.*c.field, c.stored);
    OilstrParams expected;
    expected.*c.field = c.stored;
    EXPECT_EQ(p, expected) << "only the item's field differs from the defaults";

    ptree written;
    writeOilstrParams(p, written);
    bool found = false;
    for (const auto& [code, value] : itemsOf(written))
        if (code == c.code) {
            EXPECT_EQ(value, std::to_string(c.stored));
            found = true;
        }
    EXPECT_TRUE(found);
    OilstrParams back;
    readOilstrParams(back, throughInfoText(written));
    EXPECT_EQ(back, p);
}

INSTANTIATE_TEST_SUITE_P(Table, OilOption, testing::ValuesIn(optionCases));

TEST(OilParams, DefaultsAndTheWritersOrder)
{
    OilstrParams p;
    p.relief = 9;
    p.gradientThreshold = 3;
    readOilstrParams(p, treeOf({{"kAPm", "Oil"}, {"kPDD", "9"}, {"kWrg", "3"}}));
    const int32_t defaults[11] = {5, 3, 10, 60, 25, 4, 4, 15, 200, 15, 0};
    const int32_t fields[11] = {p.saturation, p.simplicity,     p.gradientThreshold, p.density,
                                p.maxLength,  p.thickness,      p.intensity,         p.curvature,
                                p.colorTolerance, p.microdetails, p.relief};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(fields[i], defaults[i]) << "field " << i;

    ptree tree;
    writeOilstrParams(p, tree);
    EXPECT_EQ(itemsOf(tree), (Items{{"kOSa", "5"}, {"kOSi", "3"}, {"kODn", "60"}, {"kOLn", "25"}, {"kOTh", "4"},
                                    {"kOIn", "4"}, {"kOCr", "15"}, {"kOCo", "15"}, {"kORl", "0"}}));
}

// An item whose value is no integer, or that has no value, is logged with
// its key and passed over; later items are still read; a later item of the
// same code wins.
TEST(OilParams, UnreadableItemsAreLoggedAndPassedOver)
{
    ptree tree = treeOf({{"kOLn", "abc"}, {"kOTh", "9"}, {"kOTh", "12"}, {"kOCr", "1.5"}});
    ptree noValue;
    noValue.put("n", "kOSa");
    tree.push_back({"z", noValue});
    tree.push_back({"z", treeOf({{"0x6B4F526C", "33"}}).begin()->second}); // "kORl" in hexadecimal
    Pelor::Test::LogCapture log("default");
    OilstrParams p;
    readOilstrParams(p, tree);
    EXPECT_EQ(p.maxLength, 25);
    EXPECT_EQ(p.thickness, 12);
    EXPECT_EQ(p.curvature, 15);
    EXPECT_EQ(p.saturation, 5);
    EXPECT_EQ(p.relief, 33);
    const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("ptree_error caught, "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("key = kOLn"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("key = kOCr"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("key = kOSa"), std::string::npos) << lines[2];
}

TEST(OilParams, PresetReaderFallsBackAndClamps)
{
    PresetValues values;
    OilstrParams p;
    p.density = 99;
    oilstrParamsFromPreset(values, p);
    EXPECT_EQ(p, OilstrParams()) << "an empty preset gives the defaults";

    setPresetInt(values, fourCC("kOTh"), 0);
    setPresetInt(values, fourCC("kORl"), 80);
    setPresetInt(values, fourCC("kOSi"), 11);
    setPresetString(values, fourCC("kODn"), "many");
    setPresetInt(values, fourCC("kOCr"), 37);
    oilstrParamsFromPreset(values, p);
    EXPECT_EQ(p.thickness, 1);
    EXPECT_EQ(p.relief, 80) << "presets reach beyond the panel's 50";
    EXPECT_EQ(p.simplicity, 10);
    EXPECT_EQ(p.density, 1) << "text that is no number counts as 0, then the range";
    EXPECT_EQ(p.curvature, 37);
    EXPECT_EQ(p.maxLength, 25) << "missing codes keep the defaults";
    EXPECT_EQ(p.gradientThreshold, 10);
    EXPECT_EQ(p.colorTolerance, 200);
}

TEST(OilParams, ClampLimitsEveryOptionAndRestoresTheFixedFields)
{
    OilstrParams p;
    p.saturation = -1;
    p.simplicity = 99;
    p.gradientThreshold = -7;
    p.density = 0;
    p.maxLength = 1000;
    p.thickness = -3;
    p.intensity = 11;
    p.curvature = -1;
    p.colorTolerance = 0;
    p.microdetails = 101;
    p.relief = 1 << 30;
    p.clamp();
    const OilstrParams expected{0, 10, 10, 1, 100, 1, 10, 0, 200, 100, 100};
    EXPECT_EQ(p, expected);
    OilstrParams q;
    q.clamp();
    EXPECT_EQ(q, OilstrParams());
}

// The twelve factory presets in their order, each with all nine options in
// range; the first is the tabulated "Strong Strokes".
TEST(OilParams, FactoryPresets)
{
    QString style;
    const QList<PresetValues> presets = Pelor::Test::readFactoryFile("01_oilstr.canvora", style);
    EXPECT_EQ(style, "Oil");
    const char* names[] = {"Strong Strokes", "Long Strokes",  "Dry Brush",     "Light Strokes",
                           "Heavy Strokes",  "Intense Oil",   "Expressive",    "Soft Strokes",
                           "Small Brush",    "Classic Style", "Bright Effect", "Delicate Touch"};
    struct Range {
        const char (&code)[5];
        int lo, hi;
    };
    const Range ranges[] = {{"kOSa", 0, 100}, {"kOSi", 0, 10}, {"kODn", 1, 100}, {"kOLn", 1, 100}, {"kOTh", 1, 20},
                            {"kOIn", 0, 10},  {"kOCr", 0, 100}, {"kOCo", 0, 100}, {"kORl", 0, 50}};
    ASSERT_EQ(presets.size(), 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_EQ(presets[i].values.size(), 9);
        for (const auto& entry : presets[i].values) {
            bool ok = false;
            const int raw = entry.value.toInt(&ok);
            EXPECT_TRUE(ok) << entry.value.toStdString();
            bool known = false;
            for (const Range& r : ranges)
                if (fourCC(r.code) == entry.code) {
                    known = true;
                    EXPECT_GE(raw, r.lo) << r.code;
                    EXPECT_LE(raw, r.hi) << r.code;
                }
            EXPECT_TRUE(known) << codeText(uint32_t(entry.code));
        }
    }
    OilstrParams strong;
    oilstrParamsFromPreset(presets[0], strong);
    EXPECT_EQ(strong, (OilstrParams{20, 9, 10, 15, 40, 15, 6, 88, 200, 40, 20}));

    // Every preset's options sit in the oil group, numbered 1, in the option
    // table's order.
    QFile file(QStringLiteral(PELOR_PRESET_DIR "/01_oilstr.canvora"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count(QStringLiteral("<oilstr_option id=\"1\">")), 12);
    const QString order[9] = {"kOSi", "kOCr", "kOLn", "kOTh", "kOIn", "kODn", "kOCo", "kOSa", "kORl"};
    int from = 0;
    for (int i = 0; i < 12; ++i)
        for (const QString& code : order) {
            const int at = text.indexOf("\"" + code + "\"", from);
            ASSERT_GE(at, 0) << code.toStdString() << " in preset " << i;
            from = at;
        }
}

} // namespace OilParamsTestFile
