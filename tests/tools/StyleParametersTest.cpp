// The parameter tree the host emulator stores from the command line: the
// style item and option items laid over the host's stored tree.

#include "app/ParameterTree.h"
#include "filter/postart/PostArtOptions.h"
#include "tools/hostemu/StyleParameters.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <memory>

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

} // namespace StyleParametersTestFile
