// The points record against the host's parameter tree, preset value lists
// and the factory preset file: defaults, clamps, the writer's items, round
// trips through INFO text, failed items and equality.

#include "filter/styles/PointsParams.h"

#include "PointsTestSupport.h"
#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "tests/common/TestSupport.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PointsParamsTestFile {

using boost::property_tree::ptree;
using Points::Params;

namespace {

// Packs the characters with the first in the top byte: 'k' 0x6B, '0' 0x30, 'N' 0x4E, 'P' 0x50 give
// 0x6B304E50. The parameter is an array of exactly five, four characters plus the terminator, so a
// literal of another length does not compile.
constexpr uint32_t code(const char (&text)[5])
{
    // The step through uint8_t keeps a character above 127 from sign-extending where char is
    // signed; the extra one bits would spill over the characters packed above it.
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

// Builds one child "z" per item and appends it with push_back, so order and repeated keys survive.
// The type text stays "long" even when the value is not a number, which lets a test hand the
// reader text such as "abc".
ptree treeOf(const std::vector<std::pair<std::string, std::string>>& items)
{
    ptree tree;
    for (const auto& [key, value] : items) {
        ptree item;
        item.put("n", key);
        item.put("t", "long");
        item.put("f", "0");
        item.put("v", value);
        tree.push_back({"z", item});
    }
    return tree;
}

// The value text the writer gave a code, or "" when it wrote none.
std::string writtenValue(const ptree& tree, uint32_t wanted)
{
    // Names are compared as codes, not as text, so a table row that gives its key in hexadecimal
    // still finds the item, however the writer spells the name.
    for (const auto& child : tree)
        if (keyFromString(child.second.get<std::string>("n")) == wanted)
            return child.second.get<std::string>("v");
    return "";
}

// Writes with Boost but parses with the host's own readParameterTree, so a round trip also covers
// how that reader takes INFO text.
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
    const char* key;
    // A pointer to member lets one test body set and check whichever option the table row names.
    int32_t Params::*field;
    const char* raw;
    int32_t stored;
};

class PointsOption : public testing::TestWithParam<OptionCase> {};

} // namespace

// Each option: the raw tree text, the value the record holds (clamped), the
// text written back, and the same after a round trip through INFO text.
TEST_P(PointsOption, IsClampedStoredAndWrittenBack)
{
    const OptionCase& c = GetParam();
    Params p;
    p.*c.field = -77; // the reader starts from the defaults
    Points::readParams(p, treeOf({{c.key, c.raw}}));
    Params expected;
    expected.*c.field = c.stored;
    // The whole record is compared, so an item that also touched a second field would fail here.
    EXPECT_EQ(p, expected);

    ptree written;
    Points::writeParams(p, written);
    // The writer must give the clamped value, not the raw text: for the row with raw "5" the
    // record holds 10 and the text is "10".
    EXPECT_EQ(writtenValue(written, keyFromString(c.key)), std::to_string(c.stored));
    Params back;
    Points::readParams(back, throughInfoText(written));
    EXPECT_EQ(back, expected);
}

// Rows with a value outside the range pin its ends: numPoints "5" becomes 10 and "101" becomes
// 100, randomSeed "12345" becomes 9999 and "-5" becomes 0. Rows inside the range must come through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, PointsOption,
    testing::Values(OptionCase{"k0NP", &Params::numPoints, "5", 10}, OptionCase{"k0NP", &Params::numPoints, "55", 55},
                    OptionCase{"k0NP", &Params::numPoints, "101", 100},
                    OptionCase{"k0SP", &Params::pointSize, "500", 100}, OptionCase{"k0SP", &Params::pointSize, "9", 10},
                    OptionCase{"k0SP", &Params::pointSize, "37", 37},
                    OptionCase{"k0Sa", &Params::saturation, "-1", 0}, OptionCase{"k0Sa", &Params::saturation, "65", 65},
                    OptionCase{"k0Sa", &Params::saturation, "101", 100},
                    OptionCase{"k0Rn", &Params::aspect, "0", 0}, OptionCase{"k0Rn", &Params::aspect, "200", 100},
                    OptionCase{"k0Ra", &Params::randomSeed, "12345", 9999},
                    OptionCase{"k0Ra", &Params::randomSeed, "-5", 0},
                    OptionCase{"k0Ra", &Params::randomSeed, "3243", 3243},
                    OptionCase{"k0Rf", &Params::relief, "-3", 0}, OptionCase{"k0Rf", &Params::relief, "88", 88},
                    OptionCase{"k0dH", &Params::hueScatter, "101", 100},
                    OptionCase{"k0dH", &Params::hueScatter, "21", 21},
                    // the key in its hexadecimal form: "k0NP" is 0x6B304E50
                    OptionCase{"0x6B304E50", &Params::numPoints, "42", 42}));

TEST(PointsParams, EmptyTreeGivesTheDefaultsAndTheWriterItsSevenItemsInOrder)
{
    Params p;
    // Both fields start away from their defaults. The tree has no items, so only a reset by the
    // reader itself can bring them back, and wobble shows that the reset covers a setting the
    // writer never stores.
    p.numPoints = 99;
    p.wobble = 3;
    Points::readParams(p, ptree());
    EXPECT_EQ(p, Params());
    EXPECT_EQ(p.numPoints, 25);
    EXPECT_EQ(p.pointSize, 50);
    EXPECT_EQ(p.saturation, 10);
    EXPECT_EQ(p.aspect, 50);
    EXPECT_EQ(p.randomSeed, 0);
    EXPECT_EQ(p.relief, 15);
    EXPECT_EQ(p.hueScatter, 5);
    // internal settings
    EXPECT_EQ(p.medianRadius, 10);
    EXPECT_EQ(p.stripeLevel, 80);
    EXPECT_EQ(p.jitter, 5);
    EXPECT_EQ(p.axisAngle, 0);
    EXPECT_EQ(p.gradientThreshold, 0);
    EXPECT_EQ(p.wobble, 50);

    ptree tree;
    Points::writeParams(p, tree);
    std::vector<std::pair<uint32_t, std::string>> items;
    for (const auto& child : tree)
        items.emplace_back(keyFromString(child.second.get<std::string>("n")), child.second.get<std::string>("v"));
    // Comparing whole vectors checks count, order and values at once. The writer puts k0Ra before
    // k0Rf, while the factory preset file has k0Rf before k0Ra, so the two orders must not be
    // merged.
    const std::vector<std::pair<uint32_t, std::string>> expected{
        {code("k0NP"), "25"}, {code("k0SP"), "50"}, {code("k0Sa"), "10"}, {code("k0Rn"), "50"},
        {code("k0Ra"), "0"},  {code("k0Rf"), "15"}, {code("k0dH"), "5"}};
    EXPECT_EQ(items, expected);
}

TEST(PointsParams, RoundTripKeepsTheOptionsAndResetsTheInternalSettings)
{
    Params p;
    p.numPoints = 83, p.pointSize = 61, p.saturation = 12, p.aspect = 87, p.randomSeed = 2815, p.relief = 15,
    p.hueScatter = 7;
    // These three have no item in the written tree. After reading they are back at 10, 50 and 5,
    // which is why the expected record below differs from p in just these fields.
    p.medianRadius = 3, p.wobble = 0, p.jitter = 9;
    ptree tree;
    Points::writeParams(p, tree);
    Params back;
    Points::readParams(back, throughInfoText(tree));
    Params expected = p;
    expected.medianRadius = 10, expected.wobble = 50, expected.jitter = 5;
    EXPECT_EQ(back, expected);
}

TEST(PointsParams, UnreadableItemsAreLoggedAndSkipped)
{
    // The capture has to exist before readParams runs, since the messages checked below are logged
    // during that call.
    Pelor::Test::LogCapture log("default");
    ptree tree = treeOf({{"k0Sa", "abc"}, {"k0Rf", "12.5"}, {"k0Rn", "70"}});
    ptree nameless; // an item without "n"
    nameless.put("v", "3");
    tree.push_back({"z", nameless});
    ptree valueless; // an item without "v"
    valueless.put("n", "k0NP");
    tree.push_back({"z", valueless});
    // treeOf wraps the item in a tree of its own; front().second takes the bare item out again so
    // that it can be appended after the failing ones.
    tree.push_back({"z", treeOf({{"k0Sa", "70"}}).front().second});

    Params p;
    ASSERT_NO_THROW(Points::readParams(p, tree));
    EXPECT_EQ(p.saturation, 70) << "a later valid item of the code still sets it";
    EXPECT_EQ(p.relief, 15) << "12.5 is no integer: the default stays";
    EXPECT_EQ(p.aspect, 70);
    EXPECT_EQ(p.numPoints, 25);
    const QStringList messages = log.criticals();
    // One message for each failing item, in tree order: k0Sa, k0Rf, the nameless one, k0NP. The
    // valid k0Rn and the second k0Sa log nothing. The count is asserted because the lines below
    // index into the list.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_TRUE(messages[0].startsWith("ptree_error caught, ")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith(", key = k0Sa\n")) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].endsWith(", key = k0Rf\n"));
    EXPECT_TRUE(messages[2].endsWith(", key = \n")) << "no name: an empty key";
    EXPECT_TRUE(messages[3].endsWith(", key = k0NP\n"));
}

TEST(PointsParams, PresetReaderTakesEachCodeWithItsDefaultAndClamp)
{
    // One entry per case: text that is no number, a value above the range, a code given twice, and
    // a code that sets no field of the record. Unlike the tree reader, which keeps the default 10
    // for an unreadable saturation, this reader yields 0.
    PresetValues values;
    values.values = {{code("k0Sa"), "x"}, {code("k0NP"), "500"}, {code("k0Ra"), "1814"}, {code("k0Ra"), "7"},
                     {code("kSBl"), "3"}};
    Params p;
    // Neither field has an entry in the list, so 99 and 2 must give way to the defaults 15 and 10.
    p.relief = 99;
    p.medianRadius = 2;
    Points::paramsFromPreset(values, p);
    Params expected;
    expected.saturation = 0; // not a number
    expected.numPoints = 100;
    expected.randomSeed = 1814; // the first entry of a code
    EXPECT_EQ(p, expected);
}

TEST(PointsParams, EqualityLooksAtEveryField)
{
    // Nothing ties this list to the struct: a field added to Params is covered only once it is
    // entered here too.
    int32_t Params::*const fields[] = {
        &Params::medianRadius, &Params::numPoints,  &Params::pointSize,         &Params::saturation,
        &Params::stripeLevel,  &Params::jitter,     &Params::aspect,            &Params::axisAngle,
        &Params::gradientThreshold, &Params::randomSeed, &Params::relief, &Params::hueScatter, &Params::wobble};
    EXPECT_TRUE(Points::equalPointsParams(Params(), Params()));
    // Each round changes a single field by one and compares in both directions, so a field left
    // out of the comparison shows up as a wrong "equal".
    for (auto field : fields) {
        Params changed;
        changed.*field += 1;
        EXPECT_FALSE(Points::equalPointsParams(Params(), changed));
        EXPECT_FALSE(Points::equalPointsParams(changed, Params()));
    }
}

namespace {

struct FactoryPreset {
    const char* name;
    // The rows below fill these by position, in the preset file's order with relief before the
    // seed: "Abstract" has relief 15 and seed 9999. All seven share one type, so swapped numbers
    // would still compile.
    int32_t np, sp, sa, rn, rf, ra, dh;
};

// The factory presets as the style defines them.
const FactoryPreset kFactory[] = {
    {"Abstract", 15, 35, 20, 50, 15, 9999, 5},
    {"Bright Dots", 45, 20, 65, 50, 15, 0, 5},
    {"Brilliance", 80, 100, 30, 69, 0, 0, 0},
    {"Color Mixer", 35, 40, 10, 50, 80, 3243, 40},
    {"Crayons", 45, 45, 30, 100, 15, 0, 5},
    {"Eggshell", 68, 82, 15, 33, 67, 0, 9},
    {"Impressionist Painting + Frame", 83, 61, 12, 87, 15, 2815, 5},
    {"Large Spots", 55, 100, 7, 50, 24, 0, 3},
    {"Lumen", 35, 75, 0, 35, 20, 1814, 35},
    {"Matt", 68, 44, 15, 33, 82, 0, 9},
    {"Mosaic", 20, 76, 10, 50, 22, 0, 0},
    {"Oil Painting", 80, 50, 30, 50, 15, 0, 5},
    {"Pop Art", 60, 30, 100, 50, 15, 0, 5},
    {"Portrait 1", 30, 45, 3, 50, 60, 3243, 12},
    {"Portrait 2 + Canvas", 35, 40, 5, 35, 15, 1814, 25},
    {"Pulsar", 30, 65, 14, 50, 60, 3243, 30},
    {"Raindrops + Canvas", 98, 37, 6, 55, 15, 1789, 5},
    {"Ripple Glass", 60, 60, 30, 100, 100, 0, 20},
    {"Sandcastle + Canvas & Frame", 48, 45, 0, 69, 24, 2612, 0},
    {"Smooth Dots", 89, 90, 5, 55, 5, 2612, 3},
    {"Snakeskin", 92, 13, 27, 69, 15, 0, 15},
    {"Solid", 75, 100, 0, 100, 88, 0, 21},
    {"Stained Glass", 42, 12, 100, 50, 15, 0, 5},
    {"Sunset Colors + Frame & Canvas", 100, 76, 21, 53, 15, 9970, 5},
    {"Tender Colors", 61, 79, 0, 50, 0, 0, 0},
    {"Weak Strokes", 38, 79, 41, 50, 15, 0, 5},
};

} // namespace

// The compiled-in preset list: a preset_list document of the points style,
// one points_option group per preset with the seven options in table order,
// values as the style defines them and all inside the options' ranges.
TEST(PointsPresets, FactoryFileHoldsTheTwentySixPresets)
{
    QFile file(QString::fromStdString(
        (Pelor::Test::dataFile("..") / ".." / "resources" / "presets" / "08_points.canvora").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray text = file.readAll();
    // The file is opened without text translation, so this compares raw bytes: a byte order mark
    // or CRLF line ends would fail.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE preset_list>\n"));

    QXmlStreamReader xml(text);
    QString doctype;
    // Steps token by token because readNextStartElement would pass over the DTD without reporting
    // it. atEnd also turns true on a parse error, so a broken file cannot keep the loop running.
    while (!xml.atEnd() && !xml.isStartElement()) {
        xml.readNext();
        if (xml.isDTD())
            doctype = xml.dtdName().toString();
    }
    EXPECT_EQ(doctype, "preset_list");
    ASSERT_EQ(xml.name(), QLatin1String("preset_list"));
    EXPECT_EQ(xml.attributes().value("version"), QLatin1String("1.0"));
    EXPECT_EQ(xml.attributes().value("useStyle"), QLatin1String("Points"));

    const char* const order[] = {"k0NP", "k0SP", "k0Sa", "k0Rn", "k0Rf", "k0Ra", "k0dH"};
    std::vector<PresetValues> presets;
    // readNextStartElement returns false at the end tag of the enclosing element, so each nested
    // loop walks the children of one element. This works only if every body consumes its element
    // up to the end tag.
    while (xml.readNextStartElement()) {
        ASSERT_EQ(xml.name(), QLatin1String("preset"));
        PresetValues preset;
        preset.name = xml.attributes().value("name").toString();
        int groups = 0;
        while (xml.readNextStartElement()) {
            // The finishing steps of the presets with "+" in their names;
            // the window's factory-preset test counts them.
            if (xml.name() == QLatin1String("postart_option") || xml.name() == QLatin1String("surface_option") ||
                xml.name() == QLatin1String("postframe_option")) {
                // Without this the next call would descend into the children of the finishing step
                // and take them for groups of the preset.
                xml.skipCurrentElement();
                continue;
            }
            ASSERT_EQ(xml.name(), QLatin1String("points_option"));
            EXPECT_EQ(xml.attributes().value("id"), QLatin1String("8"));
            ++groups;
            int k = 0;
            while (xml.readNextStartElement()) {
                ASSERT_EQ(xml.name(), QLatin1String("option"));
                const QString id = xml.attributes().value("id").toString();
                // Must come before order[k++]: an eighth option would otherwise read past the
                // array. A group with too few options is caught by the check of k after the loop.
                ASSERT_LT(k, 7);
                EXPECT_EQ(id, QLatin1String(order[k++]));
                // The value is kept as text, so that its spelling can still be checked at the end
                // of the test.
                preset.values.append({keyFromString(id.toStdString()), xml.attributes().value("value").toString()});
                xml.skipCurrentElement();
            }
            EXPECT_EQ(k, 7) << preset.name.toStdString();
        }
        EXPECT_EQ(groups, 1);
        presets.push_back(preset);
    }
    // A parse error ends the loops above just as a normal end does, so it has to be ruled out
    // before the presets are judged.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Asserted, because the loop below uses one index for both lists; it also makes the order of
    // the presets part of the check.
    ASSERT_EQ(presets.size(), std::size(kFactory));

    for (size_t i = 0; i < presets.size(); ++i) {
        const FactoryPreset& f = kFactory[i];
        EXPECT_EQ(presets[i].name, QString::fromUtf8(f.name));
        // Every value read back as written: none needed a clamp.
        Params p;
        // Goes through the clamping reader: a value outside its range, such as a point size of
        // 120, would come back as 100 and differ from a table row that says 120.
        Points::paramsFromPreset(presets[i], p);
        Params expected;
        expected.numPoints = f.np, expected.pointSize = f.sp, expected.saturation = f.sa, expected.aspect = f.rn,
        expected.relief = f.rf, expected.randomSeed = f.ra, expected.hueScatter = f.dh;
        EXPECT_EQ(p, expected) << f.name;
        // Converting to int and back must reproduce the text: "007" would return as "7", and text
        // that is no number as "0".
        for (const auto& e : presets[i].values)
            EXPECT_EQ(e.value, QString::number(e.value.toInt())) << f.name << ": plain decimal text";
    }
}

} // namespace PointsParamsTestFile
