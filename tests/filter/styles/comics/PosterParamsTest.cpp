// The comics and pen-and-ink option records: every code's clamp and map (raw
// code value -> working value -> code value written back), defaults of an
// empty tree, round trips through INFO text, unreadable items, the preset
// readers with their fallbacks, equality, and the two factory preset files.
// Expected working values are the hand-computed values of the option table.

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/LinotypeParams.h"
#include "filter/styles/PosterParams.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "tests/filter/styles/common/FactoryPresets.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "tests/filter/ParameterTreeSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PosterParamsTestFile {

using boost::property_tree::ptree;
using Pelor::Filter::fourCC;

using Pelor::Test::treeOf;

namespace {

// The value text the writer gave the code, "" when it wrote none.
std::string writtenValue(const ptree& tree, const char* code)
{
    // Both sides pass through keyFromString, so the codes are compared as keys rather than as the
    // text stored under "n". The first match wins. An item lacking "n", or a matching one lacking
    // "v", makes get() throw instead of being skipped, so this helper is only for trees made by
    // the writers.
    for (const auto& child : tree)
        if (keyFromString(child.second.get<std::string>("n")) == keyFromString(code))
            return child.second.get<std::string>("v");
    return "";
}

// One option: the field as a double, for the comparison.
template <class Record>
using Field = std::function<double(const Record&)>;

// One table row: the raw text read for a code, the value the record must then hold, and the text
// the writer must give back. raw and written differ wherever the code was clamped, as in kPDD "25"
// giving 20 and "20".
struct PosterCase {
    const char* code;
    const char* raw;
    double working;
    const char* written;
    Field<PosterParams> field;
};

// Picks the field by the enumerators declared below it, so the case numbers and the enum order
// must change together. kE has no case of its own: it falls to the default, which turns the flag
// into 1 or 0.
Field<PosterParams> posterField(int k)
{
    switch (k) {
    case 0: return [](const PosterParams& p) { return double(p.distanceDiff); };
    case 1: return [](const PosterParams& p) { return double(p.colorDiff); };
    case 2: return [](const PosterParams& p) { return double(p.detail); };
    case 3: return [](const PosterParams& p) { return double(p.sensitivity); };
    case 4: return [](const PosterParams& p) { return double(p.thickness); };
    case 5: return [](const PosterParams& p) { return double(p.reg); };
    case 6: return [](const PosterParams& p) { return double(p.smoothA); };
    case 7: return [](const PosterParams& p) { return double(p.levelPast); };
    case 8: return [](const PosterParams& p) { return double(p.segSmooth); };
    default: return [](const PosterParams& p) { return p.edges ? 1.0 : 0.0; };
    }
}

// The values run from 0 to 9 and are the case numbers of posterField(); a new entry in the middle
// would shift the ones after it onto the wrong fields.
enum { kDD, kCD, kDe, kSe, kTh, kRe, kSA, kLP, kSS, kE };

// Compares all eleven fields exactly, floats included. equalPosterParams() cannot stand in for it,
// because that one ignores thickness, reg and smoothA when edges is off, and a round trip that
// lost them would then pass.
bool samePoster(const PosterParams& a, const PosterParams& b)
{
    return a.distanceDiff == b.distanceDiff && a.colorDiff == b.colorDiff && a.detail == b.detail &&
           a.sensitivity == b.sensitivity && a.thickness == b.thickness && a.reg == b.reg &&
           a.smoothA == b.smoothA && a.levelPast == b.levelPast && a.minRegionSize == b.minRegionSize &&
           a.segSmooth == b.segSmooth && a.edges == b.edges;
}

} // namespace

TEST(PosterParams, EveryCodeIsClampedMappedAndWrittenBack)
{
    // The rows follow from these maps, applied after the clamp: kPCD * 0.4, 0.5 + kPDe * 0.025,
    // kPSe / 100, (101 - kPTh) / 10, 1 - kPSA / 100 and kPLP * 2.5. So kPTh "0" is raised to 1 and
    // gives 10.0, while "250" falls to 100 and gives 0.1. kPSe "29" guards the way back: 0.29 has
    // no exact binary form, and a product truncated in double precision would write 28.
    const PosterCase cases[] = {
        {"kPDD", "7", 7, "7", posterField(kDD)},          {"kPDD", "25", 20, "20", posterField(kDD)},
        {"kPDD", "-3", 0, "0", posterField(kDD)},         {"kPCD", "22", 8.8, "22", posterField(kCD)},
        {"kPCD", "1", 0.4, "1", posterField(kCD)},        {"kPCD", "150", 40, "100", posterField(kCD)},
        {"kPCD", "-5", 0, "0", posterField(kCD)},         {"kPDe", "0", 0.525, "1", posterField(kDe)},
        {"kPDe", "40", 1.5, "40", posterField(kDe)},      {"kPDe", "100", 3.0, "100", posterField(kDe)},
        {"kPDe", "999", 3.0, "100", posterField(kDe)},    {"kPSe", "42", 0.42, "42", posterField(kSe)},
        {"kPSe", "0", 0.01, "1", posterField(kSe)},       {"kPSe", "101", 1.0, "100", posterField(kSe)},
        {"kPSe", "29", 0.29, "29", posterField(kSe)},     {"kPTh", "0", 10.0, "1", posterField(kTh)},
        {"kPTh", "1", 10.0, "1", posterField(kTh)},       {"kPTh", "51", 5.0, "51", posterField(kTh)},
        {"kPTh", "50", 5.1, "50", posterField(kTh)},      {"kPTh", "100", 0.1, "100", posterField(kTh)},
        {"kPTh", "250", 0.1, "100", posterField(kTh)},    {"kPRe", "9", 8, "8", posterField(kRe)},
        {"kPRe", "-1", 0, "0", posterField(kRe)},         {"kPRe", "6", 6, "6", posterField(kRe)},
        {"kPSA", "-7", 1.0, "0", posterField(kSA)},       {"kPSA", "40", 0.6, "40", posterField(kSA)},
        {"kPSA", "100", 0.0, "100", posterField(kSA)},    {"kPSA", "120", 0.0, "100", posterField(kSA)},
        {"kPLP", "25", 62.5, "25", posterField(kLP)},     {"kPLP", "100", 250, "100", posterField(kLP)},
        {"kPLP", "101", 250, "100", posterField(kLP)},    {"kPLP", "-1", 0, "0", posterField(kLP)},
        {"kPSS", "11", 10, "10", posterField(kSS)},       {"kPSS", "-2", 0, "0", posterField(kSS)},
        {"kPiE", "false", 0, "false", posterField(kE)},   {"kPiE", "0", 0, "false", posterField(kE)},
        {"kPiE", "1", 1, "true", posterField(kE)},        {"kPiE", "true", 1, "true", posterField(kE)},
    };
    // A fresh record for each row keeps one code's result from reaching the next.
    for (const PosterCase& c : cases) {
        PosterParams p;
        p.distanceDiff = 13; // the reader starts from the defaults
        readPosterParams(p, treeOf({{c.code, c.raw}}));
        // The field was widened from float, and double(8.8f) is not 8.8, so both sides are
        // narrowed to float before the comparison.
        EXPECT_FLOAT_EQ(float(c.field(p)), float(c.working)) << c.code << " " << c.raw;
        ptree out;
        writePosterParams(p, out);
        EXPECT_EQ(writtenValue(out, c.code), c.written) << c.code << " " << c.raw;
        // In rows for other codes nothing sets distanceDiff, so it must have gone from 13 back to
        // the default 4. The kPDD rows are left out because they set it themselves.
        if (std::string(c.code) != "kPDD") {
            EXPECT_EQ(p.distanceDiff, 4);
        }
    }
}

// The pen-and-ink numbers use the same maps as the comics ones under their own codes: kLDe 93
// gives 0.5 + 93 * 0.025 = 2.825, and kLTh 86 gives (101 - 86) / 10 = 1.5.
TEST(PosterParams, PenAndInkCodesAndColours)
{
    struct Case {
        const char* code;
        const char* raw;
        double working;
        const char* written;
        Field<OutlineParams> field;
    } cases[] = {
        {"kLDe", "0", 0.525, "1", [](const OutlineParams& p) { return double(p.detail); }},
        {"kLDe", "93", 2.825, "93", [](const OutlineParams& p) { return double(p.detail); }},
        {"kLSe", "150", 1.0, "100", [](const OutlineParams& p) { return double(p.sensitivity); }},
        {"kLTh", "86", 1.5, "86", [](const OutlineParams& p) { return double(p.thickness); }},
        {"kLTh", "-4", 10.0, "1", [](const OutlineParams& p) { return double(p.thickness); }},
        {"kLRe", "12", 8, "8", [](const OutlineParams& p) { return double(p.reg); }},
        {"kLSA", "74", 0.26, "74", [](const OutlineParams& p) { return double(p.smoothA); }},
        {"kPDe", "90", 1.5, "40", [](const OutlineParams& p) { return double(p.detail); }}, // comics code: ignored
    };
    for (const Case& c : cases) {
        OutlineParams p;
        readOutlineParams(p, treeOf({{c.code, c.raw}}));
        EXPECT_FLOAT_EQ(float(c.field(p)), float(c.working)) << c.code << " " << c.raw;
        ptree out;
        writeOutlineParams(p, out);
        // The ignored kPDe row leaves detail at its default 1.5, which the pen-and-ink writer
        // stores under kLDe as 40; had the 90 been taken, detail would be 2.75. The lookup
        // therefore has to switch to the code that is written.
        const char* writtenCode = std::string(c.code) == "kPDe" ? "kLDe" : c.code;
        EXPECT_EQ(writtenValue(out, writtenCode), c.written) << c.code << " " << c.raw;
    }

    OutlineParams p;
    // The prefix may be in lower case, but the parentheses are required. The malformed text names
    // black, so a reader that took the numbers anyway would be told apart from one that falls back
    // to white.
    readOutlineParams(p, treeOf({{"kLFo", "rgb(0.6/0.25/1)"}, {"kLBa", "RGB 0/0/0"}}));
    EXPECT_EQ(p.foreground.rgba64(), QColor::fromRgbF(0.6, 0.25, 1.0).rgba64());
    EXPECT_EQ(p.background, QColor(Qt::white)) << "malformed colour text gives white";
    ptree out;
    writeOutlineParams(p, out);
    // The writer normalises the text: upper-case prefix and five decimals, whatever form was read.
    EXPECT_EQ(writtenValue(out, "kLFo"), "RGB(0.60000/0.25000/1.00000)");
    EXPECT_EQ(writtenValue(out, "kLBa"), "RGB(1.00000/1.00000/1.00000)");
}

TEST(PosterParams, WrittenCodesOfUnreadableWorkingValuesSaturate)
{
    // A record filled from elsewhere may hold what no code maps to: the code
    // written back saturates (NaN gives 0) instead of an undefined conversion.
    EXPECT_EQ(PosterMap::sensitivityCode(std::nanf("")), 0);
    // The inverse map multiplies by about 100, which puts 1e30 far outside int. Converting such a
    // float to int directly is undefined in C++, so the limit has to be applied before the
    // conversion.
    EXPECT_EQ(PosterMap::sensitivityCode(1e30f), 2147483647);
    // The least int is spelled as a difference because 2147483648 does not fit a 32-bit int, and
    // the minus sign would apply only after the literal had taken a wider type.
    EXPECT_EQ(PosterMap::sensitivityCode(-1e30f), -2147483647 - 1);
    EXPECT_EQ(PosterMap::thicknessCode(std::nanf("")), 0);
    EXPECT_EQ(PosterMap::detailCode(1e30f), 2147483647);
}

// Pins the defaults twice, as working values and as the code values written for them, so that a
// change to either a default or a map shows up here.
TEST(PosterParams, EmptyTreeGivesTheDefaultsAndTheirCodeValues)
{
    PosterParams p;
    // Stale values are put in first; an empty tree must still reset them, which proves that the
    // reader does not merely leave untouched what it finds no item for.
    p.levelPast = 1;
    p.edges = false;
    readPosterParams(p, ptree());
    EXPECT_EQ(p.distanceDiff, 4);
    EXPECT_FLOAT_EQ(p.colorDiff, 8.8f);
    EXPECT_FLOAT_EQ(p.detail, 1.5f);
    EXPECT_FLOAT_EQ(p.sensitivity, 0.42f);
    EXPECT_FLOAT_EQ(p.thickness, 5.0f);
    EXPECT_EQ(p.reg, 6);
    EXPECT_FLOAT_EQ(p.smoothA, 0.6f);
    EXPECT_FLOAT_EQ(p.levelPast, 62.5f);
    EXPECT_EQ(p.minRegionSize, 5);
    EXPECT_EQ(p.segSmooth, 4);
    EXPECT_TRUE(p.edges);

    ptree tree;
    writePosterParams(p, tree);
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& child : tree)
        items.emplace_back(child.second.get<std::string>("n"), child.second.get<std::string>("v"));
    // The order of the items is part of the check, and the factory preset test below relies on it.
    // minRegionSize has no item: it is not stored, and reading always brings back 5.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"kPDD", "4"}, {"kPCD", "22"}, {"kPLP", "25"}, {"kPSS", "4"}, {"kPiE", "true"},
        {"kPDe", "40"}, {"kPSe", "42"}, {"kPTh", "51"}, {"kPRe", "6"}, {"kPSA", "40"}};
    // Stops the test on a wrong count, since the loop below indexes both lists with the same i.
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(keyFromString(items[i].first), keyFromString(expected[i].first)) << i;
        EXPECT_EQ(items[i].second, expected[i].second) << i;
    }

    // The pen-and-ink reader must reset in the same way, colours included.
    OutlineParams o;
    o.foreground = Qt::red;
    o.detail = 2;
    readOutlineParams(o, ptree());
    EXPECT_EQ(o, OutlineParams());
    EXPECT_EQ(o.foreground, QColor(Qt::black));
    EXPECT_EQ(o.background, QColor(Qt::white));
    EXPECT_FLOAT_EQ(o.thickness, 5.0f);
}

// Takes each value through text and back, then requires exact equality. This holds only if the
// written integer maps to the very same float again, so rounding in the inverse maps matters for
// every step of every range.
TEST(PosterParams, EveryCodeValueSurvivesARoundTripThroughInfoText)
{
    // The sweep goes two past each end of the widest range, 0 to 100, so both clamps are met. At v
    // = 102, kPRe is written as 8 and kPSe as 100; at v = -2, kPTh is written as 1.
    for (int v = -2; v <= 102; ++v) {
        const std::string t = std::to_string(v);
        PosterParams p;
        // kPiE follows the lowest bit of v, so edges is off for every even value. The outline
        // options must survive those rounds as well.
        readPosterParams(p, treeOf({{"kPDD", t}, {"kPCD", t}, {"kPLP", t}, {"kPSS", t}, {"kPiE", v & 1 ? "1" : "0"},
                                    {"kPDe", t}, {"kPSe", t}, {"kPTh", t}, {"kPRe", t}, {"kPSA", t}}));
        ptree written;
        writePosterParams(p, written);
        std::stringstream text;
        boost::property_tree::info_parser::write_info(text, written);
        ptree back;
        readParameterTree(text, back);
        PosterParams q;
        // No code carries minRegionSize, so 99 would remain, and the comparison fail, if the
        // reader did not restore the default.
        q.minRegionSize = 99;
        readPosterParams(q, back);
        EXPECT_TRUE(samePoster(p, q)) << v;
        // The written code value is the clamped raw value.
        auto clamped = [&](int lo, int hi) { return std::to_string(std::clamp(v, lo, hi)); };
        // The ranges differ in their lower end too: kPDe, kPSe and kPTh start at 1, the others at
        // 0.
        EXPECT_EQ(writtenValue(written, "kPDD"), clamped(0, 20));
        EXPECT_EQ(writtenValue(written, "kPCD"), clamped(0, 100));
        EXPECT_EQ(writtenValue(written, "kPLP"), clamped(0, 100));
        EXPECT_EQ(writtenValue(written, "kPSS"), clamped(0, 10));
        EXPECT_EQ(writtenValue(written, "kPDe"), clamped(1, 100));
        EXPECT_EQ(writtenValue(written, "kPSe"), clamped(1, 100));
        EXPECT_EQ(writtenValue(written, "kPTh"), clamped(1, 100));
        EXPECT_EQ(writtenValue(written, "kPRe"), clamped(0, 8));
        EXPECT_EQ(writtenValue(written, "kPSA"), clamped(0, 100));

        OutlineParams o;
        readOutlineParams(o, treeOf({{"kLDe", t}, {"kLSe", t}, {"kLTh", t}, {"kLRe", t}, {"kLSA", t}}));
        // The colour is set directly instead of through a code, so it gets fractions that vary
        // with v: at v = 30 they are 0.3, 0.3 and 0.7. They are clamped because setRgbF() expects
        // components from 0 to 1.
        o.foreground.setRgbF(std::clamp(v, 0, 100) / 100.0, 0.3, 1.0 - std::clamp(v, 0, 100) / 100.0);
        ptree ow;
        writeOutlineParams(o, ow);
        std::stringstream otext;
        boost::property_tree::info_parser::write_info(otext, ow);
        ptree oback;
        readParameterTree(otext, oback);
        OutlineParams o2;
        readOutlineParams(o2, oback);
        // Exact equality covers the colours as well, although their text has only five decimals.
        EXPECT_EQ(o2, o) << v;
    }
}

TEST(PosterParams, UnreadableItemsAreLoggedAndSkipped)
{
    // kPSe appears twice, a good value before a bad one, to show that a failed item neither clears
    // nor resets what an earlier one set. A readable item follows the failures, so a reader that
    // stopped at the first error would be noticed.
    ptree tree = treeOf({{"kPSe", "50"}, {"kPSe", "abc"}, {"kPTh", "1"}});
    ptree nameless;
    nameless.put("v", "7");
    tree.push_back({"z", nameless});
    ptree valueless;
    valueless.put("n", "kPRe");
    tree.push_back({"z", valueless});
    for (const auto& item : treeOf({{"kPLP", "8.5"}, {"kPSS", "2"}}))
        tree.push_back(item);

    // The capture has to exist before the read, which is when the messages are logged.
    Pelor::Test::LogCapture log("default");
    PosterParams p;
    readPosterParams(p, tree);
    const std::vector<std::string> criticals = Pelor::Test::stdStrings(log.criticals());

    EXPECT_FLOAT_EQ(p.sensitivity, 0.5f) << "the unreadable item leaves the earlier value";
    EXPECT_FLOAT_EQ(p.thickness, 10.0f) << "the items after it are still read";
    EXPECT_EQ(p.reg, 6);
    EXPECT_FLOAT_EQ(p.levelPast, 62.5f) << "8.5 is no integer";
    EXPECT_EQ(p.segSmooth, 2) << "an item without a code does not end the reading";
    // Four items fail: "abc", the one without a code, the one without a value, and "8.5". The
    // count is asserted because the lines below index the list.
    ASSERT_EQ(criticals.size(), 4u);
    // rfind() with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(criticals[0].rfind("ptree_error caught, ", 0), 0u) << criticals[0];
    EXPECT_NE(criticals[0].find("key = kPSe\n"), std::string::npos) << criticals[0];
    // The item without a code is reported with an empty key. The newline in the search text
    // matters: without it, "key = " would match any of the messages.
    EXPECT_NE(criticals[1].find("key = \n"), std::string::npos) << criticals[1];
    EXPECT_NE(criticals[2].find("key = kPRe\n"), std::string::npos) << criticals[2];
    EXPECT_NE(criticals[3].find("key = kPLP\n"), std::string::npos) << criticals[3];
}

TEST(PosterParams, PresetReadersUseTheirOwnFallbacks)
{
    PosterParams p;
    // An empty preset gives code 50 for kPTh, hence (101 - 50) / 10 = 5.1, where an empty tree
    // gives code 51 and 5.0.
    posterParamsFromPreset(PresetValues(), p);
    EXPECT_FLOAT_EQ(p.thickness, 5.1f) << "the preset fallback of kPTh is 50, not 51";
    PosterParams expected;
    // Taking over the one field that differs lets samePoster() hold all the others to the ordinary
    // defaults.
    expected.thickness = p.thickness;
    EXPECT_TRUE(samePoster(p, expected));

    PresetValues values;
    setPresetInt(values, fourCC("kPRe"), 12);
    setPresetString(values, fourCC("kPTh"), "abc"); // not a number: 0, raised to 1
    setPresetInt(values, fourCC("kPiE"), 0);
    setPresetInt(values, fourCC("kPDD"), 25);
    setPresetInt(values, fourCC("kPSA"), -9);
    setPresetInt(values, fourCC("kLDe"), 100); // pen-and-ink code: not read by comics
    // Set off its default on purpose: the preset reader must restore it to 5, just as the tree
    // reader does.
    p.minRegionSize = 3;
    posterParamsFromPreset(values, p);
    EXPECT_EQ(p.reg, 8);
    EXPECT_FLOAT_EQ(p.thickness, 10.0f);
    EXPECT_FALSE(p.edges);
    EXPECT_EQ(p.distanceDiff, 20);
    EXPECT_FLOAT_EQ(p.smoothA, 1.0f);
    EXPECT_FLOAT_EQ(p.detail, 1.5f);
    EXPECT_EQ(p.minRegionSize, 5);

    OutlineParams o;
    // Green must give way to the white fallback even though the preset holds no colour.
    o.background = Qt::green;
    outlineParamsFromPreset(PresetValues(), o);
    EXPECT_EQ(o.foreground, QColor(Qt::black));
    EXPECT_EQ(o.background, QColor(Qt::white));
    EXPECT_FLOAT_EQ(o.thickness, 5.1f);
    EXPECT_FLOAT_EQ(o.detail, 1.5f);

    PresetValues pen;
    setPresetString(pen, fourCC("kLFo"), "RGB(0/0/0.3)");
    // Text that is present but unreadable ends in white, the same result as a missing entry.
    setPresetString(pen, fourCC("kLBa"), "nonsense");
    setPresetInt(pen, fourCC("kLDe"), 93);
    outlineParamsFromPreset(pen, o);
    EXPECT_EQ(o.foreground.rgba64(), QColor::fromRgbF(0, 0, 0.3).rgba64());
    EXPECT_EQ(o.background, QColor(Qt::white));
    EXPECT_FLOAT_EQ(o.detail, 2.825f);
}

// Without outlines, thickness, reg and smoothA do not count, whereas detail and sensitivity still
// do. Whoever adds a field has to decide which group it belongs to and add a row here.
TEST(PosterParams, EqualityIgnoresOutlineOptionsWithoutOutlines)
{
    struct Case {
        const char* what;
        std::function<void(PosterParams&)> change;
        bool equalWithEdges;
        bool equalWithoutEdges;
    } cases[] = {
        {"nothing", [](PosterParams&) {}, true, true},
        {"distanceDiff", [](PosterParams& p) { p.distanceDiff = 5; }, false, false},
        {"colorDiff", [](PosterParams& p) { p.colorDiff = 9; }, false, false},
        {"detail", [](PosterParams& p) { p.detail = 2; }, false, false},
        {"sensitivity", [](PosterParams& p) { p.sensitivity = 0.5f; }, false, false},
        {"levelPast", [](PosterParams& p) { p.levelPast = 1; }, false, false},
        {"minRegionSize", [](PosterParams& p) { p.minRegionSize = 6; }, false, false},
        {"segSmooth", [](PosterParams& p) { p.segSmooth = 0; }, false, false},
        {"thickness", [](PosterParams& p) { p.thickness = 1; }, false, true},
        {"reg", [](PosterParams& p) { p.reg = 1; }, false, true},
        {"smoothA", [](PosterParams& p) { p.smoothA = 0; }, false, true},
        {"NaN colorDiff", [](PosterParams& p) { p.colorDiff = std::nanf(""); }, false, false},
    };
    for (const Case& c : cases)
        for (bool edges : {true, false}) {
            PosterParams a, b;
            // Both records get the same flag, since a difference in edges alone already makes them
            // unequal, as checked after the loop.
            a.edges = b.edges = edges;
            c.change(b);
            // Both orders are tried because the relation must be symmetric. The NaN row also rules
            // out a test of the form "difference greater than a tolerance": every such comparison
            // with NaN is false, so the records would pass as equal.
            EXPECT_EQ(equalPosterParams(a, b), edges ? c.equalWithEdges : c.equalWithoutEdges) << c.what;
            EXPECT_EQ(equalPosterParams(b, a), edges ? c.equalWithEdges : c.equalWithoutEdges) << c.what;
        }
    PosterParams a, b;
    b.edges = false;
    EXPECT_FALSE(equalPosterParams(a, b));

    OutlineParams x, y;
    EXPECT_EQ(x, y);
    // One step in one 8-bit component is enough to make the records differ; colours are compared
    // without tolerance.
    y.background = QColor(254, 255, 255);
    EXPECT_FALSE(x == y);
    y = x;
    y.colorDiff = 1;
    EXPECT_FALSE(x == y) << "all nine fields count";
}

// Half a 16-bit step is about 0.0000076, more than the 0.000005 that rounding to five decimals can
// lose. For example, component 1 is 0.0000153, written as 0.00002; times 65535 that is 1.31, which
// rounds back to 1.
TEST(PosterParams, ColourTextDefaultsAndExactRoundTrip)
{
    EXPECT_EQ(Linotype::colorToText(Linotype::colorFromText("RGB(0/0/0)")), "RGB(0.00000/0.00000/0.00000)");
    EXPECT_EQ(Linotype::colorToText(Linotype::colorFromText("RGB(1/1/1)")), "RGB(1.00000/1.00000/1.00000)");
    // Five decimals are finer than half a step of the colour's 16-bit
    // components, so every component comes back exactly (and thus within
    // 0.000005 of the fraction written).
    for (int k = 0; k <= 65535; k += Pelor::Test::sweepStride(97)) {
        QColor c;
        // The three components move differently, red up, green down and blue wrapping at 16 bits
        // (k = 10000 gives 70000 & 0xffff = 4464), so swapped components would be noticed.
        c.setRgba64(QRgba64::fromRgba64(quint16(k), quint16(65535 - k), quint16((k * 7) & 0xffff), 65535));
        const QString text = Linotype::colorToText(c);
        const QColor back = Linotype::colorFromText(text);
        ASSERT_EQ(back.rgba64(), c.rgba64()) << text.toStdString();
        // Position 4 skips "RGB(" and the seven characters are the red fraction, such as
        // "0.60000".
        EXPECT_NEAR(back.redF(), text.mid(4, 7).toDouble(), 0.000005);
    }
}

// Each preset goes from file to record to written codes. The table thus checks the file contents
// and both directions of the maps: "Poster" has kPTh 2, which becomes 9.9 and must be written as 2
// again.
TEST(PosterParams, FactoryPresetsHoldTheTabulatedValues)
{
    QString style;
    const QList<PresetValues> comics = Pelor::Test::readFactoryFile("02_poster.canvora", style);
    EXPECT_EQ(style, "Comics");
    // kPDD kPCD kPLP kPSS kPiE kPDe kPSe kPTh kPRe kPSA, as the writer orders them.
    const std::vector<std::pair<QString, std::vector<std::string>>> comicsTable = {
        {"Poster", {"2", "8", "74", "5", "true", "43", "27", "2", "6", "66"}},
        {"Illustration", {"4", "22", "100", "4", "true", "40", "42", "63", "6", "40"}},
        {"Bright Lines", {"20", "53", "64", "10", "true", "67", "49", "78", "8", "40"}},
        {"Dreamy Effect", {"4", "21", "100", "8", "true", "40", "38", "39", "6", "100"}},
    };
    // The tables are walked by index, so a different number of presets has to end the test here.
    ASSERT_EQ(size_t(comics.size()), comicsTable.size());
    for (size_t i = 0; i < comicsTable.size(); ++i) {
        EXPECT_EQ(comics[int(i)].name, comicsTable[i].first);
        // With all ten codes present no fallback is used; a missing one could otherwise go unseen
        // where the fallback equals the tabulated value.
        EXPECT_EQ(comics[int(i)].values.size(), 10);
        PosterParams p;
        posterParamsFromPreset(comics[int(i)], p);
        ptree tree;
        writePosterParams(p, tree);
        std::vector<std::string> written;
        for (const auto& child : tree)
            written.push_back(child.second.get<std::string>("v"));
        EXPECT_EQ(written, comicsTable[i].second) << comicsTable[i].first.toStdString();
    }

    // style is passed again and must now hold the name from this second file.
    const QList<PresetValues> pen = Pelor::Test::readFactoryFile("03_outline.canvora", style);
    EXPECT_EQ(style, "Pen & Ink");
    struct PenRow {
        const char* name;
        std::vector<std::string> codes; // kLDe kLSe kLTh kLRe kLSA
        QColor fore;
        QColor back;
    };
    const PenRow penTable[] = {
        {"Pen Sketch", {"71", "42", "86", "5", "5"}, QColor::fromRgbF(0, 0, 0.3), Qt::white},
        {"Photocopy", {"93", "40", "73", "1", "74"}, Qt::black, Qt::white},
        {"Clear Lines", {"34", "54", "12", "7", "65"}, QColor(26, 26, 26), Qt::white},
        {"Soft Effect", {"50", "42", "50", "5", "0"}, Qt::black, Qt::white},
    };
    ASSERT_EQ(pen.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pen[i].name, penTable[i].name);
        OutlineParams o;
        outlineParamsFromPreset(pen[i], o);
        ptree tree;
        writeOutlineParams(o, tree);
        std::vector<std::string> written;
        for (const auto& child : tree)
            written.push_back(child.second.get<std::string>("v"));
        // The writer puts the five numeric codes first and the colours after them. Cutting the
        // list here leaves the numbers to the table and the colours to the two checks below.
        written.resize(5);
        EXPECT_EQ(written, penTable[i].codes) << penTable[i].name;
        // rgb() compares 8 bits per component, which suits a table that gives one colour in bytes
        // (26) and others as fractions; the 16-bit values of the two forms need not agree.
        EXPECT_EQ(o.foreground.rgb(), penTable[i].fore.rgb()) << penTable[i].name;
        EXPECT_EQ(o.background.rgb(), penTable[i].back.rgb()) << penTable[i].name;
    }
}

} // namespace PosterParamsTestFile
