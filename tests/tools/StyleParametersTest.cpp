// The parameter tree the host emulator stores from the command line: the
// style item and option items laid over the host's stored tree.

#include "RPC/HostParameters.h"
#include "app/ParameterTree.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "filter/ParameterItems.h"
#include "filter/postart/PostArtOptions.h"
#include "filter/styles/StyleCodes.h"
#include "filter/window/PresetList.h"
#include "tests/common/TestSupport.h"
#include "tools/hostemu/StyleParameters.h"

#include <QImage>

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace StyleParametersTestFile {

using namespace Pelor::HostEmu;
using boost::property_tree::ptree;

namespace {

struct Item {
    std::string n, t, v;
    bool operator==(const Item&) const = default;
};

std::vector<Item> items(const std::string& text)
{
    ptree tree;
    std::istringstream in(text);
    readParameterTree(in, tree);
    std::vector<Item> out;
    for (const auto& child : tree)
        out.push_back({child.second.get<std::string>("n"), child.second.get<std::string>("t"),
                       child.second.get<std::string>("v")});
    return out;
}

std::string key(const char* four)
{
    return keyToString(keyFromString(four));
}

} // namespace

TEST(StyleParameters, StyleNamesOfTheCommandLine)
{
    const std::pair<const char*, int> cases[] = {
        {"oil", 0},     {"comics", 1},  {"pen", 2},    {"pen-and-ink", 2}, {"linocut", 3},  {"watercolour", 4},
        {"watercolor", 4}, {"pastel", 5}, {"gouache", 6}, {"points", 7},      {"stencil", 8}, {"Comics", -1},
        {"", -1},       {"ink", -1},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(styleCodeOfName(name), code) << name;
}

TEST(StyleParameters, FreshTreeHoldsTheStyleFirstThenTypedOptions)
{
    const std::string text = applyStyleParameters(
        "", 3, {{"kTLP", "12"}, {"kTFo", "RGB(0/0/0.3)"}, {"kPiE", "false"}, {"kTTA", "-7"}});
    const std::vector<Item> got = items(text);
    const std::vector<Item> expected{
        {key("kAPm"), key("TEXT"), "Linotype"}, {key("kTLP"), key("long"), "12"},
        {key("kTFo"), key("TEXT"), "RGB(0/0/0.3)"}, {key("kPiE"), key("bool"), "false"},
        {key("kTTA"), key("long"), "-7"},
    };
    EXPECT_EQ(got, expected);
}

TEST(StyleParameters, ReplacesTheHostsItemsAndKeepsTheRest)
{
    ptree base;
    putDescriptorInteger(base, keyFromString("kPDD"), 4);
    putDescriptorText(base, keyFromString("kAPm"), "Oil");
    putDescriptorInteger(base, keyFromString("aJOp"), 30);
    putDescriptorInteger(base, keyFromString("kPDD"), 5);
    std::ostringstream out;
    boost::property_tree::write_info(out, base);

    const std::vector<Item> got = items(applyStyleParameters(out.str(), 1, {{"kPDD", "9"}}));
    const std::vector<Item> expected{
        {key("kAPm"), key("TEXT"), "Comics"}, {key("aJOp"), key("long"), "30"}, {key("kPDD"), key("long"), "9"}};
    EXPECT_EQ(got, expected);

    // No style: the host's style item stays.
    const std::vector<Item> kept = items(applyStyleParameters(out.str(), -1, {}));
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[1].v, "Oil");
}

TEST(StyleParameters, RefusesBadCodesAndBadTrees)
{
    EXPECT_THROW(applyStyleParameters("", 1, {{"kPD", "1"}}), std::invalid_argument);
    EXPECT_THROW(applyStyleParameters("", 1, {{"kPDDD", "1"}}), std::invalid_argument);
    EXPECT_THROW(applyStyleParameters("z { n \"unclosed\n", 1, {}), boost::property_tree::info_parser_error);
    // The emulator warns with the reader's words before it hands a stored
    // tree over.
    EXPECT_EQ(parameterTextFault(applyStyleParameters("", 1, {{"kPDD", "1"}})), "");
    EXPECT_NE(parameterTextFault("z { n \"unclosed\n").find("unexpected end of line"), std::string::npos)
        << parameterTextFault("z { n \"unclosed\n");
    EXPECT_NE(parameterTextFault(std::string(70, '{')).find("nested deeper than 64 levels"), std::string::npos);
}

// The post-processing shorthands give items that the program's own tree
// reader turns into the steps asked for.
TEST(StyleParameters, PostProcessingShorthandsSwitchTheirStepsOn)
{
    std::vector<StyleOption> all;
    for (const auto& [flag, value] : std::vector<std::pair<std::string, std::string>>{
             {"adjust", "Multiply:40"},
             {"signature", "A. Painter"},
             {"canvas", "zipframe://3-Surface/001.jpg"},
             {"frame", "classic:zipframe://1-Classic/004.jpg"}})
        for (auto& item : postProcessingOptions(flag, value))
            all.push_back(item);
    ptree tree;
    std::istringstream in(applyStyleParameters("", 0, all));
    readParameterTree(in, tree);
    auto block = std::make_unique<PostArtParams>();
    PostArtReadParams(*block, tree);
    PostArtOptions o;
    PostArtParamsToOptions(*block, o);
    EXPECT_EQ(o.adjust.method, 11);
    EXPECT_EQ(o.adjust.blend, 40);
    EXPECT_TRUE(o.sign.use);
    EXPECT_EQ(o.sign.text, QStringLiteral("A. Painter"));
    EXPECT_TRUE(o.surf.use);
    EXPECT_EQ(o.surf.url, QStringLiteral("zipframe://3-Surface/001.jpg"));
    EXPECT_TRUE(o.frame.enabled);
    EXPECT_EQ(o.frame.type, Classic);
    EXPECT_EQ(o.frame.classic.textureUrl, QStringLiteral("zipframe://1-Classic/004.jpg"));

    std::vector<StyleOption> vignette = postProcessingOptions("frame", "vignette");
    std::vector<StyleOption> adjust = postProcessingOptions("adjust", "53:100");
    vignette.insert(vignette.end(), adjust.begin(), adjust.end());
    std::istringstream in2(applyStyleParameters("", 0, vignette));
    ptree tree2;
    readParameterTree(in2, tree2);
    PostArtReadParams(*block, tree2);
    PostArtParamsToOptions(*block, o);
    EXPECT_EQ(o.frame.type, Vignette);
    EXPECT_EQ(o.adjust.method, 53);
    EXPECT_EQ(o.adjust.blend, 100);
    EXPECT_FALSE(o.sign.use);

    for (const auto& [flag, value] : std::vector<std::pair<std::string, std::string>>{
             {"adjust", "Multiply"},
             {"adjust", "Mul:20"},
             {"adjust", "11:101"},
             {"adjust", "11:-1"},
             {"canvas", ""},
             {"frame", "round"},
             {"frame", "vignette:zipframe://x.jpg"},
             {"texture", "x"}})
        EXPECT_THROW(postProcessingOptions(flag, value), std::invalid_argument) << flag << " " << value;
}

namespace {

// The value the program takes for the code from a tree, as text; none when
// it stores no item of the code.
std::optional<std::string> takenOf(const std::string& text, const std::string& code)
{
    ptree tree;
    std::istringstream in(text);
    readParameterTree(in, tree);
    const ptree taken = Pelor::Glue::parameterTreeAsTaken(tree);
    std::optional<std::string> value;
    for (const auto& child : taken)
        if (keyFromString(child.second.get<std::string>("n")) == keyFromString(code))
            value = child.second.get<std::string>("v");
    return value;
}

std::optional<int32_t> wholeNumberOf(const std::string& text)
{
    ptree item;
    item.put("v", text);
    try {
        return Pelor::Filter::itemInt(item);
    } catch (const boost::property_tree::ptree_error&) {
        return std::nullopt;
    }
}

std::string codeText(uint32_t code)
{
    return Pelor::Presets::optionId(code).toStdString();
}

} // namespace

// Every number and switch option of every style and of the post-processing
// steps, given on the command line at the edges of the ranges, one past
// them, as no number, empty, with a unit, with blanks, as NaN or infinity:
// exactly the values the program takes as given pass, and every other one
// is refused in words that name the option. Before, such an item went to
// the program, which limited it or left it at its default without a word.
TEST(StyleParameters, EveryOptionValueIsTakenAsGivenOrRefusedByName)
{
    const char* const values[] = {"-2147483648", "-1", "0", "1", "10", "21", "101", "2147483647", "abc", "",
                                  "7 px", " 1 ", "nan", "inf", "7.5", "true", "false"};
    int checked = 0;
    for (int style = 0; style <= 8; ++style) {
        for (const Pelor::Presets::PresetOption& o : Pelor::Presets::presetOptionTable()) {
            // The post-processing options once, under comics.
            if ((o.group != style + 1 && (o.group < 10 || style != 1)) ||
                o.type == Pelor::Presets::OptionType::Text)
                continue;
            const std::string code = codeText(o.code);
            for (const char* value : values) {
                const std::vector<StyleOption> items{{code, value}};
                const std::string text = applyStyleParameters("", style, items);
                const std::string fault = optionItemsFault(text, items);
                const std::optional<std::string> taken = takenOf(text, code);
                // A value that switches a step off leaves the step's items
                // out (a frame of kind 0): taken as given.
                bool asGiven = !taken && o.group >= 10 && wholeNumberOf(value) &&
                               takenOf(applyStyleParameters("", style, {}), code);
                if (taken && o.type == Pelor::Presets::OptionType::Number)
                    asGiven = wholeNumberOf(value) && wholeNumberOf(value) == wholeNumberOf(*taken);
                else if (taken) {
                    const std::string v = std::string(value).find_first_not_of(' ') == std::string::npos
                                              ? std::string()
                                              : std::string(value).substr(std::string(value).find_first_not_of(' '));
                    const bool on = v.rfind("true", 0) == 0 || v.rfind("1", 0) == 0;
                    const bool off = v.rfind("false", 0) == 0 || v.rfind("0", 0) == 0;
                    const std::string word = v.substr(0, v.find(' '));
                    asGiven = (word == "true" || word == "1" || word == "false" || word == "0") &&
                              (*taken == "true" || *taken == "1") == on && (on || off);
                }
                const std::string label = std::string(Pelor::Filter::styleName(style)) + " " + code + "=" + value;
                EXPECT_EQ(fault.empty(), asGiven) << label << ": " << fault << " (taken " << taken.value_or("none")
                                                  << ")";
                if (!fault.empty()) {
                    EXPECT_NE(fault.find(code + "=" + value + ": "), std::string::npos) << label << ": "
                                                                                                      << fault;
                }
                ++checked;
            }
        }
    }
    EXPECT_GE(checked, 170 * 17);
}

// The ranges the refusals name, as the option tables give them (oil's nine
// options, comics' simplicity radius, the point size, the adjustment's
// method and strength), and a refusal for a code no option has and for the
// option of another style, in every style.
TEST(StyleParameters, RefusalsNameTheRangeTheOptionTablesGive)
{
    const struct {
        int style;
        const char* code;
        int low, high;
    } ranges[] = {
        {0, "kOSa", 0, 100}, {0, "kOSi", 0, 10}, {0, "kODn", 1, 100}, {0, "kOLn", 1, 100}, {0, "kOTh", 1, 20},
        {0, "kOIn", 0, 10},  {0, "kOCr", 0, 100}, {0, "kOCo", 0, 100}, {0, "kORl", 0, 100}, {1, "kPDD", 0, 20},
        {7, "k0SP", 10, 100}, {1, "aJMe", 1, 54}, {1, "aJOp", 0, 100},
    };
    for (const auto& r : ranges) {
        const std::string range = std::to_string(r.low) + " to " + std::to_string(r.high);
        for (const int value : {r.low - 1, r.high + 1}) {
            const std::vector<StyleOption> items{{r.code, std::to_string(value)}};
            const std::string fault = optionItemsFault(applyStyleParameters("", r.style, items), items);
            EXPECT_NE(fault.find(std::string(r.code) + " takes " + range), std::string::npos) << r.code << " " << fault;
        }
        const std::vector<StyleOption> word{{r.code, "abc"}};
        EXPECT_NE(optionItemsFault(applyStyleParameters("", r.style, word), word).find("whole number, " + range),
                  std::string::npos)
            << r.code;
    }
    for (int style = 0; style <= 8; ++style) {
        const std::vector<StyleOption> unknown{{"kXYZ", "1"}};
        EXPECT_NE(optionItemsFault(applyStyleParameters("", style, unknown), unknown).find("has the code kXYZ"),
                  std::string::npos);
        for (const Pelor::Presets::PresetOption& o : Pelor::Presets::presetOptionTable()) {
            if (o.group > 9 || o.group == style + 1)
                continue;
            const std::vector<StyleOption> other{{codeText(o.code), "1"}};
            const std::string fault = optionItemsFault(applyStyleParameters("", style, other), other);
            EXPECT_NE(fault.find(codeText(o.code) + " is an option of the "), std::string::npos)
                << Pelor::Filter::styleName(style) << " " << codeText(o.code) << ": " << fault;
        }
    }
    // Texts: one the program reads is taken, whatever its spelling; one it
    // does not read is refused.
    const std::vector<StyleOption> colour{{"kLFo", "RGB(1/0/0)"}}, bogus{{"kLFo", "bogus"}};
    EXPECT_EQ(optionItemsFault(applyStyleParameters("", 2, colour), colour), "");
    EXPECT_NE(optionItemsFault(applyStyleParameters("", 2, bogus), bogus).find("does not read"), std::string::npos);
    // A number given to any text option is taken as given or refused: the
    // signature's stretch, a text item its reader limits to 50..200, was
    // taken silently as 50 or 200.
    int numbered = 0;
    for (int style = 0; style <= 8; ++style) {
        for (const Pelor::Presets::PresetOption& o : Pelor::Presets::presetOptionTable()) {
            if ((o.group != style + 1 && (o.group < 10 || style != 1)) || o.type != Pelor::Presets::OptionType::Text)
                continue;
            const std::string code = codeText(o.code);
            for (const char* value : {"-99999", "49", "150", "201", "99999"}) {
                const std::vector<StyleOption> items{{code, value}};
                const std::string text = applyStyleParameters("", style, items);
                const std::optional<std::string> taken = takenOf(text, code);
                const std::string fault = optionItemsFault(text, items);
                if (taken && *taken != value && wholeNumberOf(*taken)) {
                    EXPECT_NE(fault, "") << code << "=" << value << " is taken as " << *taken;
                }
                ++numbered;
            }
        }
    }
    EXPECT_GE(numbered, 5 * 18);
    const std::vector<StyleOption> stretch{{"kSSr", "49"}}, wide{{"kSSr", "201"}}, fine{{"kSSr", "150"}};
    EXPECT_NE(optionItemsFault(applyStyleParameters("", 1, stretch), stretch).find("kSSr takes 50 to 200"),
              std::string::npos);
    EXPECT_NE(optionItemsFault(applyStyleParameters("", 1, wide), wide).find("kSSr takes 50 to 200"),
              std::string::npos);
    EXPECT_EQ(optionItemsFault(applyStyleParameters("", 1, fine), fine), "");
    // The last of repeated items is the one handed over and judged.
    const std::vector<StyleOption> repeated{{"kPDD", "99"}, {"kPDD", "20"}};
    EXPECT_EQ(optionItemsFault(applyStyleParameters("", 1, repeated), repeated), "");
}

// Through the emulator: a refused option ends the run with exit status 2
// and no output before the program paints, from --option and from
// --adjust alike; the same adjustment given as --adjust and as its two
// option items paints the same bytes.
TEST(StyleParameters, TheEmulatorRefusesBeforePaintingAndBothWaysPaintAlike)
{
    const auto dir = Pelor::Test::makeTempDir("options");
    const std::string input = (dir / "in.png").string();
    QImage picture(40, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixel(x, y, qRgb(x * 6, y * 8, (x + y) % 2 ? 200 : 40));
    ASSERT_TRUE(picture.save(QString::fromStdString(input)));
    const auto emulate = [&](const std::string& output, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {PELOR_HOSTEMU, "--slave", PELOR_PROGRAM, "--input", input, "--output",
                                         output, "--work-dir", (dir / "work").string(), "--no-trace",
                                         "--style", "comics"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Pelor::Test::runProgram(args, {{"QT_QPA_PLATFORM", "offscreen"},
                                              {"XDG_CONFIG_HOME", (dir / "config").string()}});
    };
    const std::vector<std::vector<std::string>> refused = {
        {"--option", "kPDD=21"}, {"--option", "kPDD=abc"}, {"--option", "kPiE=2"},   {"--option", "kXYZ=1"},
        {"--option", "kOSi=3"},  {"--adjust", "999:50"},   {"--option", "aJOp=101"}, {"--option", "kPDDD=1"},
    };
    for (const auto& extra : refused) {
        const std::string output = (dir / "refused.png").string();
        const Pelor::Test::ProgramRun run = emulate(output, extra);
        EXPECT_EQ(run.exitCode, 2) << extra[1] << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(output)) << extra[1];
        const std::string code = extra[1].substr(0, extra[1].find_first_of("=:"));
        EXPECT_NE(run.err.find(extra[0] == "--adjust" ? "aJMe" : code), std::string::npos) << run.err;
    }
    const int multiply = Pelor::Document::BlendModeFromKey(QStringLiteral("Multiply"));
    const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
    ASSERT_EQ(emulate(a, {"--adjust", "Multiply:50", "--option", "kPDD=20"}).exitCode, 0);
    ASSERT_EQ(emulate(b, {"--option", "aJMe=" + std::to_string(multiply), "--option", "aJOp=50", "--option",
                          "kPDD= 20 "})
                  .exitCode,
              0);
    EXPECT_EQ(Pelor::Test::readText(a), Pelor::Test::readText(b));
    EXPECT_FALSE(Pelor::Test::readText(a).empty());
}

} // namespace StyleParametersTestFile
