// The stencil option record: one table of every code (raw text in the tree,
// value in the record, text written back), the defaults of an empty tree,
// clamps, unreadable items, round trips through INFO text, the group-aware
// equality and the fourteen factory presets read from their file.

#include "filter/styles/StencilParams.h"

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

#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace StencilParamsTestFile {

using boost::property_tree::ptree;
using Pelor::Filter::fourCC;

using Pelor::Test::treeOf;

namespace {

// Unpacks a code into its four characters, highest byte first, so 0x6B53426C becomes "kSBl". The
// casts to char keep just the low byte of each shifted value.
std::string codeText(uint32_t k) { return std::string{char(k >> 24), char(k >> 16), char(k >> 8), char(k)}; }

// The value text written for each code, in writing order.
std::vector<std::pair<std::string, std::string>> written(const StencilParams& p)
{
    // The writer fills a fresh tree, so the list holds exactly what one call of writeStencilParams
    // produced, in tree order. Comparing two such lists therefore checks order and number of items
    // as well as the texts.
    ptree tree;
    writeStencilParams(p, tree);
    std::vector<std::pair<std::string, std::string>> items;
    // The name goes through keyFromString and back through codeText, which gives every entry the
    // four-character form the tables use. An item without "n" or "v" makes get throw, which fails
    // the calling test.
    for (const auto& child : tree)
        items.emplace_back(codeText(keyFromString(child.second.get<std::string>("n"))),
                           child.second.get<std::string>("v"));
    return items;
}

// What a record holds for one code, as text (the same form the tree carries).
std::string fieldText(const StencilParams& p, const std::string& code)
{
    // The lambdas hold p by reference and the map is rebuilt on each call, so none of them
    // outlives the record. Flags come out as "1" or "0", while the tree carries "true" or "false"
    // for them. Colours use QColor::name, that is lower-case #rrggbb without alpha.
    const std::map<std::string, std::function<std::string()>> fields = {
        {"kSFr", [&] { return p.paintColor.name().toStdString(); }},
        {"kSBk", [&] { return p.backgroundColor.name().toStdString(); }},
        {"kSPP", [&] { return std::to_string(p.colorize); }},
        {"kSBl", [&] { return std::to_string(p.blur.value); }},
        {"kSDs", [&] { return std::to_string(p.distortion.value); }},
        {"kSLg", [&] { return std::to_string(p.light.value); }},
        {"kSSh", [&] { return std::to_string(p.shadow.value); }},
        {"kSMd", [&] { return std::to_string(p.medium.value); }},
        {"kSiE", [&] { return std::to_string(p.edge); }},
        {"kSXt", [&] { return std::to_string(p.extent.value); }},
        {"kSAc", [&] { return std::to_string(p.accent.value); }},
        {"kSiH", [&] { return std::to_string(p.hatching); }},
        {"kSSH", [&] { return std::to_string(p.stepHatching.value); }},
        {"kSTH", [&] { return std::to_string(p.thickHatching.value); }},
        {"kSPs", [&] { return std::to_string(p.poster.value); }},
        {"kSiC", [&] { return std::to_string(p.cross); }},
        {"kSRn", [&] { return std::to_string(p.tiltRandom.value); }},
        {"kSiP", [&] { return std::to_string(p.popArt); }},
        {"kSrT", [&] { return std::to_string(p.popArtType); }},
        {"kSrP", [&] { return std::to_string(p.placing); }},
        {"kSrS", [&] { return std::to_string(p.elementStep.value); }},
        {"kSrZ", [&] { return std::to_string(p.elementSize.value); }},
    };
    // An unknown code makes at() throw std::out_of_range, so a mistyped code in a table fails the
    // test instead of comparing an empty text.
    return fields.at(code)();
}

} // namespace

// One row per case: the item read into an empty record, the record's value,
// and the item as the writer then puts it.
struct CodeCase {
    const char* code;
    const char* raw;
    // In the form of fieldText, so a flag is "1" or "0" here and "true" or "false" in `out`.
    const char* held;
    const char* out;
};

// Adds nothing to the gtest base; it gives the parameter type a suite name that TEST_P and the
// instantiation share.
class StencilCodes : public ::testing::TestWithParam<CodeCase> {};

// Takes one item through reader and writer. The held value is checked separately from the written
// text, so a clamp that happened in the writer alone would not pass: "40" for kSBl must already be
// 25 in the record.
TEST_P(StencilCodes, ReadClampedAndWrittenBack)
{
    const CodeCase& c = GetParam();
    StencilParams p;
    readStencilParams(p, treeOf({{c.code, c.raw}}));
    EXPECT_EQ(fieldText(p, c.code), c.held);
    // The loop checks nothing when the writer leaves the code out, so the flag turns a missing
    // item into a failure.
    bool found = false;
    for (const auto& [code, value] : written(p))
        if (code == c.code) {
            EXPECT_EQ(value, c.out);
            found = true;
        }
    EXPECT_TRUE(found);
}

// Numeric rows sit on or beyond a bound, or inside the range to show that a legal value is left
// alone: kSBl has 1 to 25, so 0 gives 1, 40 gives 25 and 7 stays 7. Flags are readable as a digit
// or as a word but are written as a word. Upper-case colour digits come back in lower case.
INSTANTIATE_TEST_SUITE_P(
    Table, StencilCodes,
    ::testing::Values(CodeCase{"kSFr", "#102030", "#102030", "#102030"},
                      CodeCase{"kSFr", "#ABCDEF", "#abcdef", "#abcdef"},
                      // A text that names no colour keeps the field's default.
                      CodeCase{"kSFr", "#12345g", "#000000", "#000000"},
                      CodeCase{"kSBk", "#0035a0", "#0035a0", "#0035a0"},
                      CodeCase{"kSBk", "not a colour", "#ffffff", "#ffffff"},
                      CodeCase{"kSPP", "1", "1", "true"}, CodeCase{"kSPP", "true", "1", "true"},
                      CodeCase{"kSBl", "40", "25", "25"}, CodeCase{"kSBl", "0", "1", "1"},
                      CodeCase{"kSBl", "7", "7", "7"}, CodeCase{"kSDs", "101", "100", "100"},
                      CodeCase{"kSDs", "0", "0", "0"}, CodeCase{"kSLg", "-5", "0", "0"},
                      CodeCase{"kSSh", "55", "55", "55"}, CodeCase{"kSMd", "10", "30", "30"},
                      CodeCase{"kSMd", "99", "95", "95"}, CodeCase{"kSiE", "false", "0", "false"},
                      CodeCase{"kSiE", "0", "0", "false"}, CodeCase{"kSXt", "200", "100", "100"},
                      CodeCase{"kSAc", "17", "17", "17"}, CodeCase{"kSiH", "1", "1", "true"},
                      CodeCase{"kSSH", "0", "1", "1"}, CodeCase{"kSTH", "100", "100", "100"},
                      CodeCase{"kSPs", "4", "5", "5"}, CodeCase{"kSiC", "true", "1", "true"},
                      CodeCase{"kSRn", "12000", "9999", "9999"}, CodeCase{"kSRn", "1071", "1071", "1071"},
                      CodeCase{"kSiP", "1", "1", "true"},
                      // The pattern type is not clamped.
                      CodeCase{"kSrT", "9", "9", "9"}, CodeCase{"kSrT", "-3", "-3", "-3"},
                      CodeCase{"kSrP", "0", "0", "false"}, CodeCase{"kSrS", "1", "2", "2"},
                      CodeCase{"kSrS", "100", "100", "100"}, CodeCase{"kSrZ", "21", "20", "20"}));

TEST(StencilParams, EmptyTreeGivesTheDefaultRecord)
{
    // Two fields are moved off their defaults first. If the reader only touched the codes it finds
    // in the tree, blur would still be 9 and the paint colour red afterwards.
    StencilParams p;
    p.blur.value = 9;
    p.paintColor = Qt::red;
    readStencilParams(p, ptree());
    // All 22 codes in the order the writer puts them. The vectors are compared whole, so
    // reordering the writer or adding a code means changing this list too.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"kSFr", "#000000"}, {"kSBk", "#ffffff"}, {"kSPP", "false"}, {"kSBl", "4"},   {"kSDs", "25"},
        {"kSLg", "65"},      {"kSSh", "40"},      {"kSMd", "75"},    {"kSiE", "true"}, {"kSXt", "30"},
        {"kSAc", "30"},      {"kSiH", "false"},   {"kSSH", "90"},    {"kSTH", "80"},   {"kSPs", "100"},
        {"kSiC", "false"},   {"kSRn", "0"},       {"kSiP", "false"}, {"kSrT", "1"},    {"kSrP", "true"},
        {"kSrS", "12"},      {"kSrZ", "5"}};
    EXPECT_EQ(written(p), expected);
    // Bounds and mapped ranges of the defaults.
    struct Bound {
        // Points into p, which has just been read from the empty tree and has to outlive this
        // table.
        const StencilValue* v;
        int minimum, maximum;
        // The range that minimum to maximum is mapped onto linearly, and the result for the
        // default. Extent 30 of 0 to 100 on 0 to 5000 gives 1500. The hatching step 90 of 1 to 100
        // on 0.2 to 20 gives 0.2 + 89 * 19.8 / 99 = 18, where the 89 and 99 come from a minimum of
        // 1 and not 0.
        double low, high, mapped;
    } bounds[] = {{&p.blur, 1, 25, 1, 25, 4},
                  {&p.distortion, 0, 100, 0, 100, 25},
                  {&p.light, 0, 100, 0, 1, 0.65},
                  {&p.shadow, 0, 100, 0, 1, 0.40},
                  {&p.medium, 30, 95, 0.3, 0.95, 0.75},
                  {&p.extent, 0, 100, 0, 5000, 1500},
                  {&p.accent, 0, 100, 0, 10, 3},
                  {&p.stepHatching, 1, 100, 0.2, 20, 0.2 + 89 * 19.8 / 99},
                  {&p.thickHatching, 1, 100, 0.05, 5, 0.05 + 79 * 4.95 / 99},
                  {&p.poster, 5, 100, 0.05, 1, 1},
                  {&p.tiltRandom, 0, 9999, 0, 9999, 0},
                  {&p.elementStep, 2, 100, 2, 100, 12},
                  {&p.elementSize, 2, 20, 2, 20, 5}};
    for (const Bound& b : bounds) {
        EXPECT_EQ(b.v->minimum, b.minimum);
        EXPECT_EQ(b.v->maximum, b.maximum);
        // After an empty tree the current value and the stored default must agree for every ranged
        // option.
        EXPECT_EQ(b.v->defaultValue, b.v->value);
        EXPECT_EQ(b.v->low, b.low);
        EXPECT_EQ(b.v->high, b.high);
        // The mapping is computed in floating point, so it gets a tolerance. The low and high ends
        // are plain stored constants and are compared exactly above.
        EXPECT_NEAR(b.v->mapped(), b.mapped, 1e-12);
        EXPECT_TRUE(b.v->wellFormed());
    }
}

TEST(StencilParams, ClampRuleLetsTheMinimumWin)
{
    // The arguments are value, minimum, maximum, low and high. The value 5 lies under the minimum
    // 10 and is raised to it; 25 is later lowered to 20.
    StencilValue v{5, 10, 20, 0, 1};
    v.clamp();
    EXPECT_EQ(v.value, 10);
    v.value = 25;
    v.clamp();
    EXPECT_EQ(v.value, 20);
    // With crossed bounds the order of the two limits shows: 5 must end at 30, whereas applying
    // the maximum last would give 20. std::clamp is no substitute here, since its behaviour is
    // undefined when the lower bound exceeds the upper.
    StencilValue inverted{5, 30, 20, 0, 1}; // minimum above maximum
    inverted.clamp();
    EXPECT_EQ(inverted.value, 30);
    EXPECT_FALSE(inverted.wellFormed());
    // The integer bounds 0 and 10 are in order and contain 5, but low equals high, and such an
    // empty mapped range alone makes the value not well-formed.
    EXPECT_FALSE((StencilValue{5, 0, 10, 1, 1}).wellFormed());
}

TEST(StencilParams, UnreadableItemsCostOnlyThemselves)
{
    // Has to exist before the read, as the messages counted at the end are logged during it.
    Pelor::Test::LogCapture log("default");
    // The code kSDs appears twice, and the unreadable second item must leave the 60 of the first
    // in place. The hexadecimal name stands for the same code as its four characters. kSLg follows
    // the bad items to show that reading goes on after them.
    ptree tree = treeOf({{"kSDs", "60"}, {"kSDs", "abc"}, {"0x6B53426C", "9"} /* kSBl */, {"kSiE", "maybe"},
                         {"kSLg", "70"}});
    // Items without a code or without a value.
    ptree noName;
    // A value without a code: there is no field to assign it to, so it can show up only in the
    // log.
    noName.put("v", "3");
    tree.push_back({"z", noName});
    ptree noValue;
    // A code without a value: shadow has to stay at its default of 40.
    noValue.put("n", "kSSh");
    tree.push_back({"z", noValue});
    // A readable item behind both broken ones. Its tree key is "z" like theirs, yet medium becomes
    // 50, because the code is taken from the "n" entry and not from the key.
    tree.push_back({"z", treeOf({{"kSMd", "50"}}).begin()->second});
    StencilParams p;
    EXPECT_NO_THROW(readStencilParams(p, tree));
    EXPECT_EQ(p.distortion.value, 60);
    EXPECT_EQ(p.blur.value, 9);
    // The text "maybe" is no flag, so the contour switch keeps its default of 1.
    EXPECT_EQ(p.edge, 1);
    EXPECT_EQ(p.light.value, 70);
    EXPECT_EQ(p.shadow.value, 40);
    EXPECT_EQ(p.medium.value, 50);
    const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
    // One message for each unreadable item, in tree order: "abc", "maybe", the item without a code
    // and the one without a value. The assertion stops the test here, because the lines below
    // index the list.
    ASSERT_EQ(lines.size(), 4u);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind("ptree_error caught, ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("key = kSDs"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("key = kSiE"), std::string::npos) << lines[1];
    // With no code to report, the key in the message is empty and the line break follows directly.
    EXPECT_NE(lines[2].find("key = \n"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("key = kSSh"), std::string::npos) << lines[3];
}

TEST(StencilParams, RoundTripThroughInfoText)
{
    StencilParams p;
    // Every field gets a value other than its default, so an item lost on the way would come back
    // as the default and show. Many of them sit exactly on a bound, such as blur at 25 and medium
    // at 30, and must pass the reader's clamp unchanged.
    p.paintColor = QColor(1, 2, 254);
    p.backgroundColor = QColor(200, 100, 50, 17); // alpha is not kept
    p.colorize = 1;
    p.blur.value = 25;
    p.distortion.value = 0;
    p.light.value = 3;
    p.shadow.value = 97;
    p.medium.value = 30;
    p.edge = 0;
    p.extent.value = 100;
    p.accent.value = 1;
    p.hatching = 1;
    p.stepHatching.value = 1;
    p.thickHatching.value = 100;
    p.poster.value = 5;
    p.cross = 1;
    p.tiltRandom.value = 9999;
    p.popArt = 1;
    p.popArtType = 6;
    p.placing = 0;
    p.elementStep.value = 2;
    p.elementSize.value = 20;
    ptree tree;
    writeStencilParams(p, tree);
    std::ostringstream out;
    // Goes through real INFO text and not just the tree, so quoting matters as well: an unquoted #
    // or ; begins a comment or ends a value in that format.
    boost::property_tree::write_info(out, tree);
    std::istringstream in(out.str());
    ptree back;
    readParameterTree(in, back);
    StencilParams q;
    readStencilParams(q, back);
    // Equal although the background alphas differ, since the written colour text has no alpha.
    // This is why the records themselves are compared separately below.
    EXPECT_EQ(written(q), written(p));
    // The background of p still has alpha 17 while q read an opaque one, and the record equality
    // sees that difference. Once p is made opaque the two are equal, which shows that alpha was
    // the only loss.
    EXPECT_FALSE(equalStencilParams(q, p));
    EXPECT_EQ(q.backgroundColor, QColor(200, 100, 50));
    p.backgroundColor.setAlpha(255);
    EXPECT_TRUE(equalStencilParams(q, p));
    // Compares the fields of q with its own written text. The flag words are turned into 1 and 0
    // first, because fieldText gives flags as numbers.
    for (const auto& [code, value] : written(q)) {
        if (code == "kSFr" || code == "kSBk")
            continue;
        EXPECT_EQ(fieldText(q, code), value == "true" ? "1" : value == "false" ? "0" : value) << code;
    }
}

// Equality: each row changes one thing of the default record (or of a
// record with the group switched on) and says whether the two still compare
// equal.
struct EqualityCase {
    const char* what;
    std::function<void(StencilParams&)> setup; // applied to both
    std::function<void(StencilParams&)> change; // applied to the right one
    bool equal;
};

class StencilEquality : public ::testing::TestWithParam<EqualityCase> {};

// Both records get the same setup and only the right one is changed, so the result depends on that
// single change under the chosen switches.
TEST_P(StencilEquality, GroupAware)
{
    const EqualityCase& c = GetParam();
    StencilParams left, right;
    c.setup(left);
    c.setup(right);
    c.change(right);
    EXPECT_EQ(equalStencilParams(left, right), c.equal) << c.what;
}

namespace {
// Does nothing; it serves as the setup for default records and as the change when both sides
// should stay identical.
auto none = [](StencilParams&) {};
}

// Options behind a switch count only while that switch is on. Extent 31 against the default 30
// makes a difference with contours on and none with them off; hatching and pop art work alike for
// their own options. The switches themselves, the colours, colorize, blur and medium differ in the
// default record without any switch being set. In the last row both sides are identical, but a
// blur maximum equal to its minimum still makes them unequal.
INSTANTIATE_TEST_SUITE_P(
    Table, StencilEquality,
    ::testing::Values(
        EqualityCase{"same", none, none, true},
        EqualityCase{"paint colour", none, [](StencilParams& p) { p.paintColor = Qt::red; }, false},
        EqualityCase{"background", none, [](StencilParams& p) { p.backgroundColor = Qt::gray; }, false},
        EqualityCase{"colorize", none, [](StencilParams& p) { p.colorize = 1; }, false},
        EqualityCase{"blur", none, [](StencilParams& p) { p.blur.value = 5; }, false},
        EqualityCase{"medium", none, [](StencilParams& p) { p.medium.value = 50; }, false},
        EqualityCase{"extent, contours on", none, [](StencilParams& p) { p.extent.value = 31; }, false},
        EqualityCase{"extent, contours off", [](StencilParams& p) { p.edge = 0; },
                     [](StencilParams& p) { p.extent.value = 31; }, true},
        EqualityCase{"accent, contours off", [](StencilParams& p) { p.edge = 0; },
                     [](StencilParams& p) { p.accent.value = 90; }, true},
        EqualityCase{"contour switch", none, [](StencilParams& p) { p.edge = 0; }, false},
        EqualityCase{"hatching step, hatching off", none, [](StencilParams& p) { p.stepHatching.value = 3; }, true},
        EqualityCase{"cross, hatching off", none, [](StencilParams& p) { p.cross = 1; }, true},
        EqualityCase{"seed, hatching off", none, [](StencilParams& p) { p.tiltRandom.value = 7; }, true},
        EqualityCase{"hatching step, hatching on", [](StencilParams& p) { p.hatching = 1; },
                     [](StencilParams& p) { p.stepHatching.value = 3; }, false},
        EqualityCase{"cross, hatching on", [](StencilParams& p) { p.hatching = 1; },
                     [](StencilParams& p) { p.cross = 1; }, false},
        EqualityCase{"seed, hatching on", [](StencilParams& p) { p.hatching = 1; },
                     [](StencilParams& p) { p.tiltRandom.value = 7; }, false},
        EqualityCase{"poster, hatching on", [](StencilParams& p) { p.hatching = 1; },
                     [](StencilParams& p) { p.poster.value = 50; }, false},
        EqualityCase{"pattern type, pop art off", none, [](StencilParams& p) { p.popArtType = 4; }, true},
        EqualityCase{"pattern type, pop art on", [](StencilParams& p) { p.popArt = 1; },
                     [](StencilParams& p) { p.popArtType = 4; }, false},
        EqualityCase{"placing, pop art on", [](StencilParams& p) { p.popArt = 1; },
                     [](StencilParams& p) { p.placing = 0; }, false},
        EqualityCase{"element size, pop art on", [](StencilParams& p) { p.popArt = 1; },
                     [](StencilParams& p) { p.elementSize.value = 9; }, false},
        EqualityCase{"element step, pop art off", none, [](StencilParams& p) { p.elementStep.value = 40; }, true},
        // A left record that is not well-formed never compares equal.
        EqualityCase{"broken bounds", [](StencilParams& p) { p.blur.maximum = p.blur.minimum; }, none, false}));

// The fourteen factory presets: the file read by the preset list reader and
// then by the preset reader gives each preset's options as tabulated here
// (codes a preset lacks take the record defaults), and the preset list
// writer writes the file back byte for byte.
TEST(StencilParams, FactoryPresets)
{
    // The column order of the rows below. It is not the writing order, as kSPP stands last here
    // and third there, so a new code needs its value added at the same position in every row.
    const char* codes[] = {"kSFr", "kSBk", "kSBl", "kSDs", "kSLg", "kSSh", "kSMd", "kSiE",
                           "kSXt", "kSAc", "kSiH", "kSSH", "kSTH", "kSPs", "kSiC", "kSRn",
                           "kSiP", "kSrT", "kSrP", "kSrS", "kSrZ", "kSPP"};
    struct Row {
        const char* name;
        std::vector<std::string> values; // in the order of `codes`, flags as 1/0
        // Counted after the list is reduced to the style's own options. A count under 22 means
        // that some columns show record defaults: Impress has 17 entries, so at least five of its
        // values come from the defaults.
        size_t options;                  // entries the file holds
    } rows[] = {
        {"Aquamarine", {"#0035a0", "#ddfeff", "2", "36", "65", "40", "58", "1", "59", "76", "0", "90", "80", "100", "0", "0", "0", "1", "1", "12", "5", "0"}, 21},
        {"Contrast", {"#000000", "#ffffff", "4", "25", "65", "40", "75", "1", "0", "93", "0", "40", "40", "15", "0", "0", "0", "1", "1", "12", "5", "0"}, 21},
        {"Emerald", {"#255e38", "#fbf5ec", "7", "26", "51", "50", "30", "1", "30", "30", "0", "37", "100", "72", "0", "1071", "0", "3", "1", "12", "7", "0"}, 21},
        {"Halftone", {"#000000", "#ffffff", "5", "31", "65", "35", "53", "1", "56", "47", "0", "37", "78", "55", "0", "1071", "1", "1", "1", "13", "6", "0"}, 21},
        {"Impress", {"#000000", "#ffffff", "4", "25", "65", "40", "75", "0", "30", "30", "0", "40", "40", "15", "0", "0", "1", "1", "1", "12", "5", "0"}, 17},
        {"Inverse", {"#ececec", "#001824", "20", "40", "65", "10", "81", "1", "30", "30", "1", "100", "58", "35", "0", "0", "0", "1", "1", "12", "5", "0"}, 21},
        {"Lines", {"#170000", "#fff6de", "15", "28", "67", "55", "73", "1", "66", "69", "1", "90", "80", "100", "0", "0", "0", "1", "1", "12", "5", "0"}, 21},
        {"Misty Gray", {"#6a6a6a", "#ffffff", "4", "41", "65", "0", "75", "1", "30", "70", "0", "90", "80", "100", "0", "0", "0", "1", "1", "12", "5", "0"}, 21},
        {"Pop Art", {"#000000", "#ffffff", "4", "25", "23", "0", "47", "1", "22", "19", "0", "90", "80", "100", "0", "0", "1", "3", "1", "30", "15", "0"}, 21},
        {"Poster", {"#000000", "#ffffff", "7", "7", "65", "41", "72", "1", "30", "30", "1", "37", "78", "55", "0", "1071", "0", "1", "1", "12", "5", "0"}, 21},
        {"Soft Gray", {"#393939", "#ffffff", "2", "18", "66", "29", "74", "0", "66", "69", "0", "90", "80", "100", "0", "0", "0", "1", "1", "12", "5", "0"}, 21},
        {"Sweetheart", {"#000000", "#ffffff", "3", "25", "0", "0", "47", "1", "22", "19", "0", "90", "80", "100", "0", "0", "0", "3", "1", "30", "15", "1"}, 22},
        {"Shadow Effect", {"#000000", "#ffffff", "4", "30", "65", "0", "46", "1", "10", "80", "0", "95", "50", "100", "0", "0", "0", "1", "1", "12", "5", "1"}, 22},
        {"Halftone Effect", {"#8a8a8a", "#ffffff", "4", "41", "65", "0", "46", "1", "42", "26", "1", "95", "50", "100", "0", "0", "0", "1", "1", "12", "5", "0"}, 22},
    };
    // The image serves only to find the source root, which lies two directories above the one that
    // holds it.
    const std::filesystem::path path =
        Pelor::Test::dataFile("astronaut.png").parent_path().parent_path().parent_path() / "resources" / "presets" / "09_stencil.canvora";
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    // The bytes are read once, without text translation, and serve both as the reader's input and
    // as the reference for the file written back at the end.
    const QByteArray text = file.readAll();
    QBuffer in;
    in.setData(text);
    in.open(QIODevice::ReadOnly);
    QList<PresetValues> presets;
    // Starts at a value other than the expected 8, so the check below passes only if the reader
    // sets it.
    int mode = -2;
    PresetListReader reader;
    ASSERT_TRUE(reader.read(&in, presets, mode)) << reader.errorString().toStdString();
    EXPECT_EQ(mode, 8);
    // The file written back from everything read; the checks look at the
    // style's own options.
    const QList<PresetValues> everything = presets;
    // Works on the list in place, so the full copy for the writer has to be taken before this
    // call.
    Pelor::Test::keepStyleOptions(presets);
    // Must stop the test on a mismatch, because the loop uses the preset index to reach into rows.
    ASSERT_EQ(presets.size(), int(std::size(rows)));
    for (int i = 0; i < presets.size(); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(presets[i].name.toStdString(), row.name);
        EXPECT_EQ(size_t(presets[i].values.size()), row.options) << row.name;
        StencilParams p;
        p.blur.value = 11; // the reader starts from the default record
        stencilParamsFromPreset(presets[i], p);
        for (size_t k = 0; k < std::size(codes); ++k)
            EXPECT_EQ(fieldText(p, codes[k]), row.values[k]) << row.name << " " << codes[k];
    }

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PresetListWriter writer;
    // Writes the unreduced list with the same mode 8 that was read. Any entry the reader dropped
    // or altered would show up in the byte comparison.
    ASSERT_TRUE(writer.write(&out, everything, 0, 8));
    EXPECT_EQ(out.data().toStdString(), text.toStdString());
}

// The reader for presets shares the clamps and the colour fallback of the tree reader: 99 becomes
// 25 for blur, 1 becomes 5 for poster, and a text that names no colour leaves black. The pattern
// type 44 again passes unclamped.
TEST(StencilParams, PresetReaderClampsAndFallsBack)
{
    PresetValues preset;
    setPresetInt(preset, fourCC("kSBl"), 99);
    setPresetInt(preset, fourCC("kSPs"), 1);
    setPresetString(preset, fourCC("kSFr"), QStringLiteral("#zzzzzz"));
    setPresetString(preset, fourCC("kSBk"), QStringLiteral("#0a0b0c"));
    // A text under a numeric code. Here the two readers differ: a tree item that is no number
    // leaves the field as it was, while this one gives 0, which lies inside 0 to 100 and so is not
    // moved by the clamp.
    setPresetString(preset, fourCC("kSDs"), QStringLiteral("lots"));
    setPresetBool(preset, fourCC("kSiE"), false);
    setPresetInt(preset, fourCC("kSrT"), 44);
    StencilParams p;
    stencilParamsFromPreset(preset, p);
    EXPECT_EQ(p.blur.value, 25);
    EXPECT_EQ(p.poster.value, 5);
    EXPECT_EQ(p.paintColor, QColor(Qt::black));
    EXPECT_EQ(p.backgroundColor, QColor(10, 11, 12));
    EXPECT_EQ(p.distortion.value, 0); // not a number reads as 0
    EXPECT_EQ(p.edge, 0);
    EXPECT_EQ(p.popArtType, 44);
    // The preset has no kSLg entry, so light takes the record default.
    EXPECT_EQ(p.light.value, 65);
}

} // namespace StencilParamsTestFile
