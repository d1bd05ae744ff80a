// The linocut option record: one table of every code (raw option value ->
// record value -> value written back), the option grid written and read back
// exactly, the defaults of an empty tree, a round trip through INFO text,
// unreadable items (no "v", no integer, no "n") logged and passed over, and
// the preset reader with its fallbacks, and the factory preset file. Expected
// record values are the hand-computed values of the option table.

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/LinotypeParams.h"
#include "filter/styles/PosterParams.h"
#include "tests/common/LogCapture.h"
#include "tests/filter/styles/common/FactoryPresets.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "tests/filter/ParameterTreeSupport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace LinotypeParamsTestFile {

using boost::property_tree::ptree;
using Pelor::Filter::fourCC;

using Pelor::Test::treeOf;

namespace {

// The four characters of a code written as text ("kTLP" or "0x6B544C50").
std::string codeText(const std::string& text)
{
    // Both spellings become the same number, which is unpacked from the highest byte down:
    // 0x6B544C50 gives k, T, L, P. The tests can then compare codes whichever way they were
    // written.
    const uint32_t code = keyFromString(text);
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// The items of a written tree: code characters and value text.
std::vector<std::pair<std::string, std::string>> itemsOf(const ptree& tree)
{
    // Keeps the order of the tree, which some tests compare. get throws when a child is absent, so
    // an item written without "n" or "v" fails the test instead of being dropped.
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& child : tree)
        items.emplace_back(codeText(child.second.get<std::string>("n")), child.second.get<std::string>("v"));
    return items;
}

// Returns the first item with this code. An empty result means that the code was not written or
// that its value is empty.
std::string writtenValue(const ptree& tree, const std::string& code)
{
    for (const auto& [n, v] : itemsOf(tree))
        if (n == code)
            return v;
    return "";
}

using Field = std::function<double(const Linotype::Params&)>;
// These accessors let one table check float and integer fields alike. Widening a float to double
// is exact, so casting back to float for the comparison loses nothing.
const Field levelPast = [](const Linotype::Params& p) { return double(p.poster.levelPast); };
const Field detail = [](const Linotype::Params& p) { return double(p.poster.detail); };
const Field thickness = [](const Linotype::Params& p) { return double(p.poster.thickness); };
const Field wBlack = [](const Linotype::Params& p) { return double(p.linotypeWBlack); };
const Field thrArea = [](const Linotype::Params& p) { return double(p.linotypeThrArea); };

// One row of the table: the option text going in, the record value expected from it and the text
// expected back. The field is a reference to one of the accessors above, which live as long as the
// program.
struct NumberCase {
    const char* code;
    const char* raw;
    float record;
    const char* written;
    const Field& field;
};

// The text is clamped first and scaled afterwards. "150" for kTLP becomes 100 and then 100 x 2.5 =
// 250, written back as "100". kTDe and kTTh have a lower limit of 1, so "0" is stored as 0.03 and
// 0.1 and comes back as "1". kTWB ends at 50 and is not scaled.
const NumberCase numberCases[] = {
    {"kTLP", "80", 200.0f, "80", levelPast},   {"kTLP", "150", 250.0f, "100", levelPast},
    {"kTLP", "-5", 0.0f, "0", levelPast},      {"kTLP", "37", 92.5f, "37", levelPast},
    {"kTDe", "0", 0.03f, "1", detail},         {"kTDe", "50", 1.5f, "50", detail},
    {"kTDe", "13", 0.39f, "13", detail},       {"kTDe", "100", 3.0f, "100", detail},
    {"kTTh", "0", 0.1f, "1", thickness},       {"kTTh", "38", 3.8f, "38", thickness},
    {"kTTh", "100", 10.0f, "100", thickness},  {"kTTh", "101", 10.0f, "100", thickness},
    {"kTWB", "60", 50.0f, "50", wBlack},       {"kTWB", "-1", 0.0f, "0", wBlack},
    {"kTWB", "35", 35.0f, "35", wBlack},       {"kTTA", "120", 1.0f, "100", thrArea},
    {"kTTA", "64", 0.64f, "64", thrArea},      {"kTTA", "-3", 0.0f, "0", thrArea},
    {"kTTA", " 50 ", 0.5f, "50", thrArea}, // blanks around the number are allowed
};

TEST(LinotypeParams, EveryNumericCodeIsClampedScaledAndWrittenBack)
{
    for (const NumberCase& c : numberCases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.raw);
        // Both values differ from the defaults, so the checks below can tell a field that was
        // reset from one that was left alone.
        Linotype::Params p;
        p.linotypeWBlack = 44; // the reader starts from the defaults
        p.poster.levelPast = 7.0f;
        Linotype::readParams(p, treeOf({{c.code, c.raw}}));
        EXPECT_EQ(float(c.field(p)), c.record);
        // The code under test is exempt because its field holds the value just read. For all other
        // codes the default of 5 must be back.
        if (std::string(c.code) != "kTWB") {
            EXPECT_EQ(p.linotypeWBlack, 5);
        }
        if (std::string(c.code) != "kTLP") {
            EXPECT_EQ(p.poster.levelPast, 200.0f);
        }
        // Writing undoes the scaling, so out-of-range input comes back as the limit and not as the
        // text that was read.
        ptree out;
        Linotype::writeParams(p, out);
        EXPECT_EQ(writtenValue(out, c.code), c.written);
    }
}

TEST(LinotypeParams, ColoursTravelAsColourText)
{
    Linotype::Params p;
    Linotype::readParams(p, treeOf({{"kTFo", "RGB(0/0/0.27059)"}, {"kTBa", "RGB(0.95517/0.94510/1)"}}));
    // QColor keeps 16 bits per channel, so a value read from text can be off by a fraction of
    // 1/65535. Five decimals still print as they came in.
    EXPECT_NEAR(p.linotypeFore.blueF(), 0.27059, 1.0 / 65535);
    EXPECT_NEAR(p.linotypeBack.redF(), 0.95517, 1.0 / 65535);
    ptree out;
    Linotype::writeParams(p, out);
    EXPECT_EQ(writtenValue(out, "kTFo"), "RGB(0.00000/0.00000/0.27059)");
    EXPECT_EQ(writtenValue(out, "kTBa"), "RGB(0.95517/0.94510/1.00000)");
    // Text that is no colour text gives the option's default (black ink),
    // not the white of the text reader, which would print a blank page.
    Linotype::readParams(p, treeOf({{"kTFo", "no colour"}}));
    EXPECT_EQ(p.linotypeFore, QColor(Qt::black));
}

// The four colour options of pen and ink and linocut, read from the host's
// tree and from a preset: a text that is no colour text takes the option's
// default and says so in one warning naming the option and the text; colour
// text still reads as before, without a warning.
TEST(LinotypeParams, UnreadableColourTextsTakeTheOptionsDefault)
{
    // The callback hides which record and which reader are used, so a single loop can cover two
    // filters and both sources.
    struct Option {
        const char* code;
        QColor fallback;
        std::function<QColor(const char* code, const std::string& text, bool fromPreset)> read;
    };
    // Packs four characters into a number, the first in the highest byte, as codeText unpacks
    // them. The cast to uint8_t comes first so that a character with its top bit set is not
    // sign-extended into the other bytes.
    auto codeOf = [](const char* c) {
        return quint64(uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
                       uint32_t(uint8_t(c[3])));
    };
    // Every call starts from a new record and passes on just this one option, so the colour
    // returned comes from the given text or from the option's default.
    auto linocut = [&](const char* code, const std::string& text, bool fromPreset) {
        Linotype::Params p;
        if (fromPreset) {
            PresetValues values;
            setPresetString(values, codeOf(code), QString::fromStdString(text));
            Linotype::paramsFromPreset(values, p);
        } else {
            Linotype::readParams(p, treeOf({{code, text}}));
        }
        return std::string(code) == "kTFo" ? p.linotypeFore : p.linotypeBack;
    };
    // Same two routes for the pen and ink record, whose readers are free functions.
    auto pen = [&](const char* code, const std::string& text, bool fromPreset) {
        OutlineParams p;
        if (fromPreset) {
            PresetValues values;
            setPresetString(values, codeOf(code), QString::fromStdString(text));
            outlineParamsFromPreset(values, p);
        } else {
            readOutlineParams(p, treeOf({{code, text}}));
        }
        return std::string(code) == "kLFo" ? p.foreground : p.background;
    };
    // Foregrounds fall back to black and backgrounds to white, so one fallback for all four
    // options would fail half of these rows.
    const Option options[] = {{"kTFo", Qt::black, linocut},
                              {"kTBa", Qt::white, linocut},
                              {"kLFo", Qt::black, pen},
                              {"kLBa", Qt::white, pen}};
    // Covers texts of another form, a missing channel, a channel that is no number, missing
    // brackets and values that are not finite. 1e999 is here because it exceeds the range of a
    // double. Colour names and hash notation do not count as colour text.
    const char* unreadable[] = {"#zzzzzz",      "5",           "transparent",    "",
                                "RGB(0.5/zz/1)", "RGB(0.5/0.5)", "RGB 0/0/0",      "(1/1/1",
                                "RGB(inf/0/0)",  "RGB(0/-inf/0)", "RGB(0/0/nan)", "RGB(1e999/0/0)"};
    for (const Option& option : options)
        for (const bool fromPreset : {false, true}) {
            for (const char* text : unreadable) {
                // A new capture for each text makes the count below cover exactly one read.
                Pelor::Test::LogCapture log("default");
                EXPECT_EQ(option.read(option.code, text, fromPreset), option.fallback)
                    << option.code << " '" << text << "' preset " << fromPreset;
                // Stops the test unless there is exactly one warning, because the next two checks
                // index the first entry.
                ASSERT_EQ(log.warnings().size(), 1) << option.code << " '" << text << "'";
                EXPECT_TRUE(log.warnings()[0].contains(QString::fromLatin1(option.code)));
                EXPECT_TRUE(log.warnings()[0].contains(QStringLiteral("'%1'").arg(QString::fromLatin1(text))));
            }
            Pelor::Test::LogCapture log("default");
            // Lower-case "rgb" has to be accepted as well.
            const QColor read = option.read(option.code, "rgb(0.25/0.5/1)", fromPreset);
            // Compared as 16-bit channels, the precision in which the colour is stored.
            EXPECT_EQ(read.rgba64(), QColor::fromRgbF(0.25, 0.5, 1.0).rgba64()) << option.code;
            EXPECT_TRUE(log.warnings().isEmpty()) << option.code;
        }
}

// Every value of the option grid comes back unchanged after reading and
// writing.
TEST(LinotypeParams, OptionGridRoundTripsExactly)
{
    // The scaled values often have no exact float: 13 x 0.03 = 0.39 is stored slightly off.
    // Writing back must still arrive at 13, which a plain cut to an integer would not ensure for
    // every value.
    for (const char* code : {"kTLP", "kTDe", "kTTh", "kTWB", "kTTA"}) {
        // These two options start at 1. A 0 would be clamped and come back as 1, so it is not part
        // of the grid.
        const int lo = std::string(code) == "kTDe" || std::string(code) == "kTTh" ? 1 : 0;
        const int hi = std::string(code) == "kTWB" ? 50 : 100;
        for (int v = lo; v <= hi; ++v) {
            Linotype::Params p;
            Linotype::readParams(p, treeOf({{code, std::to_string(v)}}));
            ptree out;
            Linotype::writeParams(p, out);
            ASSERT_EQ(writtenValue(out, code), std::to_string(v)) << code;
        }
    }
}

TEST(LinotypeParams, EmptyTreeGivesTheDefaults)
{
    Linotype::Params p;
    // Fields without an option code, such as fitWeight and colorDiff, are changed too. The reader
    // has to reset the whole record, not just the fields it can find in a tree.
    p.fitWeight = 1;
    p.poster.colorDiff = 9.0f;
    p.linotypeBack = Qt::red;
    Linotype::readParams(p, ptree());
    const PosterParams& s = p.poster;
    EXPECT_EQ(s.distanceDiff, 4);
    EXPECT_EQ(s.colorDiff, 4.0f);
    EXPECT_EQ(s.detail, 1.5f);
    EXPECT_EQ(s.sensitivity, 0.42f);
    EXPECT_EQ(s.thickness, 3.8f);
    EXPECT_EQ(s.reg, 3);
    EXPECT_EQ(s.smoothA, 0.0f);
    EXPECT_EQ(s.levelPast, 200.0f);
    EXPECT_EQ(s.minRegionSize, 50);
    EXPECT_EQ(s.segSmooth, 5);
    EXPECT_TRUE(s.edges);
    EXPECT_EQ(p.fitWeight, 25);
    EXPECT_EQ(p.joinWeight, 25);
    EXPECT_EQ(p.splitWeight, 25);
    EXPECT_EQ(p.linotypeWBlack, 5);
    EXPECT_EQ(p.linotypeThrArea, 0.5f);
    EXPECT_EQ(p.startTemperature, 0.5f);
    EXPECT_EQ(p.linotypeFore, QColor(Qt::black));
    EXPECT_EQ(p.linotypeBack, QColor(Qt::white));

    ptree out;
    Linotype::writeParams(p, out);
    // The order of the items is part of the expectation. The numbers are the defaults with their
    // scaling undone: 200 / 2.5 = 80, 1.5 / 0.03 = 50 and 3.8 x 10 = 38.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"kTLP", "80"}, {"kTDe", "50"}, {"kTTh", "38"}, {"kTWB", "5"}, {"kTTA", "50"},
        {"kTFo", "RGB(0.00000/0.00000/0.00000)"}, {"kTBa", "RGB(1.00000/1.00000/1.00000)"}};
    EXPECT_EQ(itemsOf(out), expected);
    // Each item also carries a type under "t": numbers are written as "long" and colours as
    // "TEXT".
    std::vector<std::string> types;
    for (const auto& child : out)
        types.push_back(codeText(child.second.get<std::string>("t")));
    EXPECT_EQ(types, (std::vector<std::string>{"long", "long", "long", "long", "long", "TEXT", "TEXT"}));
}

TEST(LinotypeParams, RoundTripThroughInfoText)
{
    Linotype::Params p;
    // Every option gets a value other than its default, so an item lost on the way through the
    // text would show up as a default in the second record.
    Linotype::readParams(p, treeOf({{"kTLP", "37"}, {"kTDe", "13"}, {"kTTh", "41"}, {"kTWB", "2"}, {"kTTA", "64"},
                                    {"kTFo", "RGB(0.00000/0.00000/0.27059)"},
                                    {"kTBa", "RGB(0.95517/0.94510/1.00000)"}}));
    ptree written;
    Linotype::writeParams(p, written);
    // The INFO format quotes and escapes where needed, so the slashes and brackets of the colour
    // text are put to the test here too.
    std::stringstream text;
    boost::property_tree::write_info(text, written);
    ptree read;
    boost::property_tree::read_info(text, read);
    Linotype::Params back;
    Linotype::readParams(back, read);
    // The numbers are compared exactly: both records scale the same integer, so the floats must be
    // identical.
    EXPECT_EQ(back.poster.levelPast, p.poster.levelPast);
    EXPECT_EQ(back.poster.detail, p.poster.detail);
    EXPECT_EQ(back.poster.thickness, p.poster.thickness);
    EXPECT_EQ(back.linotypeWBlack, p.linotypeWBlack);
    EXPECT_EQ(back.linotypeThrArea, p.linotypeThrArea);
    // The tolerance is smaller than one 16-bit step, about 0.000015, so both colours must land on
    // the same step in every channel.
    for (auto [a, b] : {std::pair{back.linotypeFore, p.linotypeFore}, std::pair{back.linotypeBack, p.linotypeBack}}) {
        EXPECT_NEAR(a.redF(), b.redF(), 0.000005);
        EXPECT_NEAR(a.greenF(), b.greenF(), 0.000005);
        EXPECT_NEAR(a.blueF(), b.blueF(), 0.000005);
    }
}

// An item without "v", one whose "v" is no integer and one without "n" are
// each logged and passed over; the items after them are still read.
TEST(LinotypeParams, UnreadableItemsAreLoggedAndPassedOver)
{
    // The first kTLP item sets the level to 0, and the second must not disturb it. Falling back to
    // the default would give 200 instead, so the two outcomes can be told apart.
    ptree tree = treeOf({{"kTLP", "-5"}, {"kTLP", "8.5"}, {"kTWB", "7"}});
    ptree noValue;
    // The reader goes by the child "n", so the key "z" of the item itself does not matter.
    noValue.put("n", "kTDe");
    tree.push_back({"z", noValue});
    ptree noName;
    noName.put("v", "12");
    tree.push_back({"z", noName});
    // A readable item at the very end shows that reading goes on after the broken ones. treeOf
    // builds a tree with a single child, which is copied out before that temporary tree is gone.
    tree.push_back({"z", treeOf({{"kTTA", "30"}}).begin()->second});

    // The capture has to exist before the read, or the messages would be missed.
    Pelor::Test::LogCapture log;
    Linotype::Params p;
    EXPECT_NO_THROW(Linotype::readParams(p, tree));
    const QStringList criticalMessages = log.criticals();

    EXPECT_EQ(p.poster.levelPast, 0.0f) << "8.5 is no integer: the earlier value stays";
    EXPECT_EQ(p.linotypeWBlack, 7);
    // An item without a value leaves its option at the default.
    EXPECT_EQ(p.poster.detail, 1.5f);
    EXPECT_EQ(p.linotypeThrArea, 0.3f);
    // One message for each broken item, in the order of the tree: the kTLP with 8.5, the kTDe
    // without a value and the item without a name.
    ASSERT_EQ(criticalMessages.size(), 3);
    EXPECT_TRUE(criticalMessages[0].startsWith("ptree_error caught, ")) << criticalMessages[0].toStdString();
    EXPECT_TRUE(criticalMessages[0].contains("key = kTLP")) << criticalMessages[0].toStdString();
    EXPECT_TRUE(criticalMessages[1].contains("key = kTDe")) << criticalMessages[1].toStdString();
    // There is no name to report for this item, so only the label in front of it is checked.
    EXPECT_TRUE(criticalMessages[2].contains("key = ")) << criticalMessages[2].toStdString();
}

TEST(LinotypeParams, LaterItemsOverrideEarlierOnesAndOtherCodesAreIgnored)
{
    Linotype::Params p;
    // Of two items with the same code the last one counts. 0x6B54574C spells kTWL, one character
    // away from kTWB, and must not be taken for it.
    Linotype::readParams(p, treeOf({{"kTWB", "10"}, {"kPLP", "3"}, {"kTWB", "20"}, {"0x6B54574C", "9"}}));
    EXPECT_EQ(p.linotypeWBlack, 20);
    EXPECT_EQ(p.poster.levelPast, 200.0f);
    // The second read starts again from the defaults, so the 9 comes from this item and not from
    // what the first read left behind.
    Linotype::readParams(p, treeOf({{"0x6B545742", "9"}})); // "kTWB" in hexadecimal
    EXPECT_EQ(p.linotypeWBlack, 9);
}

TEST(LinotypeParams, PresetReaderFallsBackAndClamps)
{
    // An empty preset must reset the record just as an empty tree does, hence the value of 44 set
    // beforehand.
    PresetValues values;
    Linotype::Params p;
    p.linotypeWBlack = 44;
    Linotype::paramsFromPreset(values, p);
    EXPECT_EQ(p.poster.levelPast, 200.0f);
    EXPECT_EQ(p.poster.detail, 1.5f);
    EXPECT_EQ(p.poster.thickness, 3.8f);
    EXPECT_EQ(p.linotypeWBlack, 5);
    EXPECT_EQ(p.linotypeThrArea, 0.5f);
    EXPECT_EQ(p.linotypeFore, QColor(Qt::black));
    EXPECT_EQ(p.linotypeBack, QColor(Qt::white));

    // Here the preset reader differs from the tree reader, which logs a value that is no integer
    // and passes over it.
    setPresetString(values, fourCC("kTWB"), "many");
    // 300 is clamped to 100 and scaled to 250; the 0 for kTDe is raised to 1 and scaled to 0.03.
    setPresetInt(values, fourCC("kTLP"), 300);
    setPresetInt(values, fourCC("kTDe"), 0);
    setPresetString(values, fourCC("kTFo"), "RGB(1/0/0)");
    Linotype::paramsFromPreset(values, p);
    EXPECT_EQ(p.linotypeWBlack, 0) << "text that is no number counts as 0";
    EXPECT_EQ(p.poster.levelPast, 250.0f);
    EXPECT_EQ(p.poster.detail, 0.03f);
    EXPECT_EQ(p.linotypeFore, QColor(Qt::red));
}

TEST(LinotypeParams, EqualityFollowsTheSegmentationRuleAndEveryOwnField)
{
    const Linotype::Params a;
    // Every entry changes exactly one field of a new record, so a comparison that leaves a field
    // out fails under that field's name. The changes are small, down to a single step in one
    // colour channel, to rule out a tolerant comparison. A field added to the record needs an
    // entry here.
    const std::vector<std::pair<const char*, std::function<void(Linotype::Params&)>>> differences = {
        {"thickness", [](Linotype::Params& p) { p.poster.thickness = 2.0f; }},
        {"levelPast", [](Linotype::Params& p) { p.poster.levelPast = 100.0f; }},
        {"fitWeight", [](Linotype::Params& p) { p.fitWeight = 24; }},
        {"joinWeight", [](Linotype::Params& p) { p.joinWeight = 24; }},
        {"splitWeight", [](Linotype::Params& p) { p.splitWeight = 24; }},
        {"linotypeWBlack", [](Linotype::Params& p) { p.linotypeWBlack = 6; }},
        {"linotypeThrArea", [](Linotype::Params& p) { p.linotypeThrArea = 0.51f; }},
        {"startTemperature", [](Linotype::Params& p) { p.startTemperature = 0.4f; }},
        {"linotypeFore", [](Linotype::Params& p) { p.linotypeFore = QColor(1, 0, 0); }},
        {"linotypeBack", [](Linotype::Params& p) { p.linotypeBack = QColor(255, 255, 254); }},
    };
    // The counterpart to the table: two untouched records must be equal, otherwise every check
    // below would pass for nothing.
    EXPECT_TRUE(a == Linotype::Params());
    for (const auto& [name, change] : differences) {
        Linotype::Params b;
        change(b);
        EXPECT_FALSE(a == b) << name;
    }
    // Without outlines the outline settings of the segmentation do not count.
    Linotype::Params c, d;
    // With the outlines on, a different thickness makes two records unequal, as the first entry of
    // the table shows. With them off in both records it must not matter.
    c.poster.edges = d.poster.edges = false;
    d.poster.thickness = 9.0f;
    EXPECT_TRUE(c == d);
}

TEST(LinotypeParams, FactoryPresetsHoldTheTabulatedValues)
{
    QString style;
    // The reader also returns the style name through its second argument.
    const QList<PresetValues> presets = Pelor::Test::readFactoryFile("04_linotype.canvora", style);
    EXPECT_EQ(style, "Linotype");
    const std::string black = "RGB(0.00000/0.00000/0.00000)", white = "RGB(1.00000/1.00000/1.00000)";
    // options is the number of values stored in the preset. Those with 5 cannot hold all seven
    // codes, so at least two of their written texts come from the reader's defaults.
    const struct {
        const char* name;
        int options;
        std::vector<std::string> written; // kTLP kTDe kTTh kTWB kTTA kTFo kTBa
    } table[] = {
        {"Black Relief", 5, {"90", "35", "40", "2", "90", black, white}},
        {"White Relief", 5, {"60", "70", "80", "35", "40", black, white}},
        {"Surreal Print", 5, {"80", "20", "2", "5", "40", black, white}},
        {"Purple Stamp", 7,
         {"37", "13", "41", "2", "64", "RGB(0.00000/0.00000/0.27059)", "RGB(0.95517/0.94510/1.00000)"}},
        {"Contrast Effect", 7, {"51", "50", "100", "10", "60", black, white}},
        {"Bold Outlines", 7, {"10", "65", "5", "15", "10", black, white}},
    };
    // Stops here on a different count, because the loop indexes both lists up to 6.
    ASSERT_EQ(presets.size(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(presets[i].name, table[i].name);
        EXPECT_EQ(presets[i].values.size(), table[i].options);
        Linotype::Params p;
        // The preset goes into a record and from there into a tree, so the table can list plain
        // option texts. 37 for kTLP becomes 92.5 in the record and 37 again in the tree. The texts
        // must come out in the order of the table's columns.
        Linotype::paramsFromPreset(presets[i], p);
        ptree tree;
        Linotype::writeParams(p, tree);
        std::vector<std::string> written;
        for (const auto& [code, value] : itemsOf(tree))
            written.push_back(value);
        EXPECT_EQ(written, table[i].written);
    }
    // Every preset's options sit in the linocut group, numbered 4.
    QFile file(QStringLiteral(PELOR_PRESET_DIR "/04_linotype.canvora"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is searched as plain text because the group is not among the values checked above.
    // Six hits match the six presets.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count(QStringLiteral("<linotype_option id=\"4\">")), 6);
}

} // namespace

} // namespace LinotypeParamsTestFile
