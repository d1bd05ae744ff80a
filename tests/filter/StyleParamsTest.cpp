// The painting styles' option records against their host parameter tree:
// defaults, clamps and scalings of each code, the order and values the
// writers emit, and round trips on the option grid.

#include "filter/styles/LinotypeParams.h"
#include "filter/styles/PaintStyleParams.h"
#include "filter/styles/PointsParams.h"
#include "filter/styles/PosterParams.h"
#include "filter/styles/StencilParams.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"

#include <boost/property_tree/ptree.hpp>

#include "tests/filter/ParameterTreeSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace StyleParamsTestFile {

using boost::property_tree::ptree;

using Pelor::Test::treeOf;

namespace {

// Key (as four characters) and value text of every item written.
std::vector<std::pair<std::string, std::string>> itemsOf(const ptree& tree)
{
    // The result is a vector rather than a map, so it keeps the tree's order and repeated keys.
    // Comparing it with a literal list therefore checks the order the writer emits its items in,
    // as well as their values.
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& child : tree) {
        // Both get calls have no default, so an item without "n" or "v" throws and fails the test
        // instead of being skipped. The key is taken apart from its highest byte down, since the
        // first character sits there: 0x6B53426C gives 6B, 53, 42, 6C, which is "kSBl".
        const uint32_t k = keyFromString(child.second.get<std::string>("n"));
        items.emplace_back(std::string{char(k >> 24), char(k >> 16), char(k >> 8), char(k)},
                           child.second.get<std::string>("v"));
    }
    return items;
}

using Items = std::vector<std::pair<std::string, std::string>>;

} // namespace

// An empty tree is no error to the reader: it leaves a fresh record equal to the default one, so
// options missing from a host's tree need no special handling.
TEST(StyleParams, OilClampsAndWritesItsNineOptions)
{
    OilstrParams p;
    readOilstrParams(p, ptree());
    EXPECT_EQ(p, OilstrParams());
    ptree tree;
    writeOilstrParams(p, tree);
    EXPECT_EQ(itemsOf(tree), (Items{{"kOSa", "5"}, {"kOSi", "3"}, {"kODn", "60"}, {"kOLn", "25"}, {"kOTh", "4"},
                                    {"kOIn", "4"}, {"kOCr", "15"}, {"kOCo", "15"}, {"kORl", "0"}}));
    // Each number outside its range goes to the nearer end, and the lower ends differ: thickness
    // and density stop at 1, while saturation goes down to 0. At the top, 11 becomes 10 for
    // simplicity, and 25 becomes 20 for thickness further down. The 80 for relief lies inside its
    // range and passes unchanged.
    readOilstrParams(p, treeOf({{"kOTh", "0"}, {"kODn", "0"}, {"kOSi", "11"}, {"kOSa", "-3"}, {"kORl", "80"},
                                {"kOLn", "abc"}, {"kOIn", "7"}}));
    EXPECT_EQ(p.thickness, 1);
    EXPECT_EQ(p.density, 1);
    EXPECT_EQ(p.simplicity, 10);
    EXPECT_EQ(p.saturation, 0);
    EXPECT_EQ(p.relief, 80);
    EXPECT_EQ(p.maxLength, 25) << "an unreadable item keeps the default";
    EXPECT_EQ(p.intensity, 7) << "items after it are still read";
    readOilstrParams(p, treeOf({{"kOTh", "25"}}));
    EXPECT_EQ(p.thickness, 20);
}

// The record holds working values, not the numbers of the items, so the reader and the writer each
// convert. The PosterMap functions go from the working value back to the code and must stay the
// inverse of what the reader does.
TEST(StyleParams, ComicsMapsCodeValuesToWorkingValues)
{
    PosterParams p;
    ptree tree;
    writePosterParams(p, tree);
    EXPECT_EQ(itemsOf(tree), (Items{{"kPDD", "4"}, {"kPCD", "22"}, {"kPLP", "25"}, {"kPSS", "4"}, {"kPiE", "true"},
                                    {"kPDe", "40"}, {"kPSe", "42"}, {"kPTh", "51"}, {"kPRe", "6"}, {"kPSA", "40"}}));
    // Two of the scales run backwards: the lowest code gives the largest working value. A kPTh of
    // 0 gives thickness 10.0 and 150 gives 0.1; a kPSA of -4 gives smoothA 1.0 and 100 gives 0.0.
    // Clamping acts on the code side, so swapping the ends of the working range would not be the
    // same thing. The options reg and distanceDiff are plain integers, cut to 8 and 20.
    readPosterParams(p, treeOf({{"kPTh", "0"}, {"kPSA", "-4"}, {"kPDe", "0"}, {"kPRe", "9"}, {"kPDD", "25"}}));
    EXPECT_FLOAT_EQ(p.thickness, 10.0f);
    EXPECT_FLOAT_EQ(p.smoothA, 1.0f);
    EXPECT_FLOAT_EQ(p.detail, 0.525f);
    EXPECT_EQ(p.reg, 8);
    EXPECT_EQ(p.distanceDiff, 20);
    readPosterParams(p, treeOf({{"kPTh", "150"}, {"kPSA", "100"}, {"kPiE", "false"}, {"kPSe", "x"}}));
    EXPECT_FLOAT_EQ(p.thickness, 0.1f);
    EXPECT_FLOAT_EQ(p.smoothA, 0.0f);
    EXPECT_FALSE(p.edges);
    EXPECT_FLOAT_EQ(p.sensitivity, 0.42f);
    // Every code value on the grid comes back unchanged.
    for (int v = 1; v <= 100; ++v) {
        // The six options take the same v, and each is compared as an integer after a trip through
        // a float. A back conversion that cut off the fraction instead of rounding could turn a
        // value just under 42 into 41, and that might happen at a few codes only, so the whole
        // grid is walked.
        const std::string t = std::to_string(v);
        readPosterParams(p, treeOf({{"kPCD", t}, {"kPDe", t}, {"kPSe", t}, {"kPTh", t}, {"kPSA", t}, {"kPLP", t}}));
        EXPECT_EQ(PosterMap::colorDiffCode(p.colorDiff), v);
        EXPECT_EQ(PosterMap::detailCode(p.detail), v);
        EXPECT_EQ(PosterMap::sensitivityCode(p.sensitivity), v);
        EXPECT_EQ(PosterMap::thicknessCode(p.thickness), v);
        EXPECT_EQ(PosterMap::smoothACode(p.smoothA), v);
        EXPECT_EQ(PosterMap::levelPastCode(p.levelPast), v);
    }
}

// The numeric items carry the same default texts as their comics counterparts but have keys of
// their own, beginning with kL instead of kP. The two colours follow them as text with five
// decimals per channel.
TEST(StyleParams, PenAndInkCarriesTwoColours)
{
    OutlineParams p;
    ptree tree;
    writeOutlineParams(p, tree);
    EXPECT_EQ(itemsOf(tree), (Items{{"kLDe", "40"}, {"kLSe", "42"}, {"kLTh", "51"}, {"kLRe", "6"}, {"kLSA", "40"},
                                    {"kLFo", "RGB(0.00000/0.00000/0.00000)"},
                                    {"kLBa", "RGB(1.00000/1.00000/1.00000)"}}));
    // White is both the default background and what colour text that cannot be read gives in the
    // linotype cases below. The channels are compared within 1e-4 because QColor keeps 16 bits for
    // each: 0.5 is stored as 32768/65535, about 0.500008.
    readOutlineParams(p, treeOf({{"kLFo", "RGB(0.5/0.25/1)"}, {"kLBa", "garbage"}, {"kPDe", "90"}}));
    EXPECT_NEAR(p.foreground.redF(), 0.5, 1e-4);
    EXPECT_NEAR(p.foreground.greenF(), 0.25, 1e-4);
    EXPECT_EQ(p.background, QColor(Qt::white));
    EXPECT_FLOAT_EQ(p.detail, 1.5f) << "the comics code is not the pen-and-ink one";
}

TEST(StyleParams, LinotypeColourText)
{
    // The prefix may be in lower case or absent, but the brackets and all three numbers are
    // required, or the whole colour becomes white. Inside valid brackets the channels stand alone:
    // 1.5 is cut to 1, -1 to 0, blanks are ignored and the unreadable "x" counts as 0 without
    // spoiling its neighbours. Plain black is in the list because it differs from the white
    // fallback, so it shows that the text was really parsed.
    struct Case {
        const char* text;
        double r, g, b;
    } cases[] = {{"rgb(0.5/0.25/1)", 0.5, 0.25, 1},     {"(0.5/0.25/1)", 0.5, 0.25, 1},
                 {"RGB(0.5/0.25)", 1, 1, 1},             {"RGB 0/0/0", 1, 1, 1},
                 {"RGB(1.5/0/-1)", 1, 0, 0},             {"RGB(0/0/0)", 0, 0, 0},
                 {"RGB( 0.2 /x/0.4)", 0.2, 0, 0.4}};
    for (const Case& c : cases) {
        const QColor color = Linotype::colorFromText(QString::fromLatin1(c.text));
        EXPECT_NEAR(color.redF(), c.r, 1e-4) << c.text;
        EXPECT_NEAR(color.greenF(), c.g, 1e-4) << c.text;
        EXPECT_NEAR(color.blueF(), c.b, 1e-4) << c.text;
        EXPECT_EQ(color.alpha(), 255);
    }
    EXPECT_EQ(Linotype::colorToText(QColor(Qt::black)), QStringLiteral("RGB(0.00000/0.00000/0.00000)"));
    QColor c;
    c.setRgbF(0.12345, 0.5, 0.27059);
    const QColor back = Linotype::colorFromText(Linotype::colorToText(c));
    // The tolerance adds the two roundings: half of the fifth decimal from the text, and one step
    // of QColor's 16-bit channel. Here 0.12345 is stored as 8090/65535, about 0.1234455, is
    // written as 0.12345 and is stored as 8090 again.
    EXPECT_NEAR(back.redF(), c.redF(), 0.000005 + 1.0 / 65535);
}

TEST(StyleParams, LinocutScalesItsOptions)
{
    Linotype::Params p;
    ptree tree;
    Linotype::writeParams(p, tree);
    EXPECT_EQ(itemsOf(tree), (Items{{"kTLP", "80"}, {"kTDe", "50"}, {"kTTh", "38"}, {"kTWB", "5"}, {"kTTA", "50"},
                                    {"kTFo", "RGB(0.00000/0.00000/0.00000)"},
                                    {"kTBa", "RGB(1.00000/1.00000/1.00000)"}}));
    // The linocut shares field names with the comics record but not its scales. A kTTh of 0 gives
    // thickness 0.1, where a kPTh of 0 gives 10.0, so the conversions of one style can't be used
    // for the other.
    Linotype::readParams(p, treeOf({{"kTLP", "150"}, {"kTDe", "0"}, {"kTTh", "0"}, {"kTWB", "60"}, {"kTTA", "120"}}));
    EXPECT_FLOAT_EQ(p.poster.levelPast, 250.0f);
    EXPECT_FLOAT_EQ(p.poster.detail, 0.03f);
    EXPECT_FLOAT_EQ(p.poster.thickness, 0.1f);
    EXPECT_EQ(p.linotypeWBlack, 50);
    EXPECT_FLOAT_EQ(p.linotypeThrArea, 1.0f);
    EXPECT_FLOAT_EQ(p.poster.colorDiff, 4.0f) << "the linocut's own segmentation values";
    // The same key stands twice, and the items are applied in tree order. The first sets levelPast
    // to 0, replacing the 250 left by the reading before; the second fails to convert and changes
    // nothing.
    Linotype::readParams(p, treeOf({{"kTLP", "-5"}, {"kTLP", "8.5"}}));
    EXPECT_FLOAT_EQ(p.poster.levelPast, 0.0f) << "8.5 is no integer: the earlier value stays";
}

TEST(StyleParams, PointsClampsItsSevenOptions)
{
    Points::Params p;
    // The k0Sa key comes twice as well, this time with the unreadable text first: "abc" does not
    // stop the later 70 from being taken. The other four values lie outside their ranges and end
    // at the nearer limit, such as 5 raised to 10 points.
    Points::readParams(p, treeOf({{"k0NP", "5"}, {"k0SP", "500"}, {"k0Ra", "12345"}, {"k0Rf", "-3"}, {"k0Sa", "abc"},
                                  {"k0Sa", "70"}}));
    EXPECT_EQ(p.numPoints, 10);
    EXPECT_EQ(p.pointSize, 100);
    EXPECT_EQ(p.randomSeed, 9999);
    EXPECT_EQ(p.relief, 0);
    EXPECT_EQ(p.saturation, 70);
    ptree tree;
    // The writer gets a fresh record because p now holds the clamped values, and the list below
    // gives the defaults.
    Points::writeParams(Points::Params(), tree);
    EXPECT_EQ(itemsOf(tree), (Items{{"k0NP", "25"}, {"k0SP", "50"}, {"k0Sa", "10"}, {"k0Rn", "50"}, {"k0Ra", "0"},
                                    {"k0Rf", "15"}, {"k0dH", "5"}}));
}

TEST(StyleParams, StencilValuesAreClampedAndColoursNamed)
{
    StencilParams p;
    // A key may also be spelled as a hexadecimal number, and both spellings name the same option.
    // So kSBl is set twice here, first to 40 and then to 3 through 0x6B53426C, and the later one
    // stands. An unknown key is passed over without disturbing the items after it. Case counts in
    // keys: kSRn and kSrT are different options.
    readStencilParams(p, treeOf({{"kSBl", "40"}, {"kSMd", "10"}, {"kSRn", "12000"}, {"kSrT", "9"}, {"kSFr", "#102030"},
                                 {"0x6B53446C", "17"} /* kSDl: unknown */, {"0x6B53426C", "3"} /* kSBl */}));
    EXPECT_EQ(p.blur.value, 3);
    EXPECT_EQ(p.medium.value, 30);
    EXPECT_EQ(p.tiltRandom.value, 9999);
    EXPECT_EQ(p.popArtType, 9);
    EXPECT_EQ(p.paintColor, QColor(0x10, 0x20, 0x30));
    EXPECT_DOUBLE_EQ(p.light.mapped(), 0.65);
    ptree tree;
    writeStencilParams(p, tree);
    const Items items = itemsOf(tree);
    // This has to be an ASSERT: the checks below index up to 19, and a shorter list would be read
    // past its end. Colours here are written as "#rrggbb", not in the RGB(r/g/b) form of the
    // pen-and-ink and linocut styles.
    ASSERT_EQ(items.size(), 22u);
    EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"kSFr", "#102030"}));
    EXPECT_EQ(items[19], (std::pair<std::string, std::string>{"kSrP", "true"}));
    StencilParams back;
    readStencilParams(back, tree);
    EXPECT_EQ(back.blur.value, 3);
    EXPECT_EQ(back.paintColor, p.paintColor);
    EXPECT_EQ(back.placing, 1);
}

TEST(StyleParams, WatercolourPositionsAndWorkingValues)
{
    WatercolorParams p;
    ptree tree;
    writeWatercolorParams(p, tree);
    EXPECT_EQ(itemsOf(tree), (Items{{"kWrg", "2"}, {"kWsr", "85"}, {"kWds", "61"}, {"kWbs", "69"}, {"kWdf", "false"},
                                    {"kWhh", "0"}, {"kWsh", "0"}}));
    // Reading the style's own output makes the saturation checked next the result of the reader's
    // conversion of "85", not just the value the record was created with.
    readWatercolorParams(p, tree);
    EXPECT_NEAR(p.saturation, 0.0805f, 1e-6);
    readWatercolorParams(p, treeOf({{"kWrg", "0"}, {"kWds", "0"}, {"kWsr", "150"}, {"kWsh", "-5"}}));
    EXPECT_EQ(p.simplicity, 1);
    EXPECT_FLOAT_EQ(p.variance, 250000.0f);
    EXPECT_NEAR(p.saturation, 0.13f, 1e-6);
    EXPECT_FLOAT_EQ(p.glazing, 0.0f);
    for (int v = 1; v <= 100; ++v) {
        const std::string t = std::to_string(v);
        readWatercolorParams(p, treeOf({{"kWsr", t}, {"kWds", t}, {"kWbs", t}, {"kWhh", t}, {"kWsh", t}}));
        ptree out;
        writeWatercolorParams(p, out);
        const Items items = itemsOf(out);
        // These are the places of kWsr, kWds, kWbs, kWhh and kWsh in the writer's order, as listed
        // above. Places 0 and 4 are left out because kWrg and the switch kWdf are not set in this
        // loop. Should the writer's order change, the numbers here must change with it.
        for (size_t i : {1u, 2u, 3u, 5u, 6u})
            EXPECT_EQ(items[i].second, t) << items[i].first;
    }
}

TEST(StyleParams, PastelLengthsDependOnEachOther)
{
    PastelParams p;
    // A kAMa of 20 lies below the minimum length of 35, and the record ends with 45 rather than
    // 20.
    readPastelParams(p, treeOf({{"kAMa", "20"}}));
    EXPECT_EQ(p.maxLength, 45);
    EXPECT_EQ(p.minLength, 35);
    // The dependence does not hold the other way: kAMi is accepted at 50 although maxLength is 45.
    // Code that uses the record can't assume that minLength is at most maxLength.
    readPastelParams(p, treeOf({{"kAMa", "20"}, {"kAMi", "50"}}));
    EXPECT_EQ(p.maxLength, 45);
    EXPECT_EQ(p.minLength, 50);
    readPastelParams(p, treeOf({{"kAMi", "0"}, {"kASe", "11"}, {"kAWS", "-5"}}));
    EXPECT_EQ(p.minLength, 1);
    EXPECT_EQ(p.smoothing, 10);
    EXPECT_FLOAT_EQ(p.strokeWidth, 0.4f);
    ptree tree;
    writePastelParams(PastelParams(), tree);
    EXPECT_EQ(itemsOf(tree), (Items{{"kAWS", "17"}, {"kAMi", "35"}, {"kAMa", "45"}, {"kASS", "70"}, {"kALS", "58"},
                                    {"kANS", "20"}, {"kASe", "5"}}));
    // Unlike the comics and watercolour grids, this one starts at 0, which must also come back as
    // itself for these four options.
    for (int v = 0; v <= 100; ++v) {
        const std::string t = std::to_string(v);
        readPastelParams(p, treeOf({{"kAWS", t}, {"kASS", t}, {"kALS", t}, {"kANS", t}}));
        ptree out;
        writePastelParams(p, out);
        const Items items = itemsOf(out);
        // Places 0, 3, 4 and 5 are kAWS, kASS, kALS and kANS. The two lengths at 1 and 2 are left
        // out, as is kASe at 6, because the loop does not set them.
        for (size_t i : {0u, 3u, 4u, 5u})
            EXPECT_EQ(items[i].second, t) << items[i].first;
    }
}

TEST(StyleParams, GouacheConvertsItsTwoFloatOptions)
{
    GouacheParams p;
    // Contrast runs backwards: kGBZ 0 gives noiseContrast 40.0, and 150, read further down, gives
    // 0.0. The integer options are only clamped, with 250 cut to 200 and 3 raised to 5.
    readGouacheParams(p, treeOf({{"kGNK", "250"}, {"kGXP", "3"}, {"kGLK", "0"}, {"kGBZ", "0"}, {"kGDR", "50"}}));
    EXPECT_EQ(p.strokeDensity, 200);
    EXPECT_EQ(p.spotMaxLength, 5);
    EXPECT_EQ(p.strokeMinLength, 1);
    EXPECT_FLOAT_EQ(p.noiseContrast, 40.0f);
    EXPECT_FLOAT_EQ(p.deviation, 1.0f);
    readGouacheParams(p, treeOf({{"kGBZ", "150"}}));
    EXPECT_FLOAT_EQ(p.noiseContrast, 0.0f);
    for (int v = 0; v <= 100; ++v) {
        readGouacheParams(p, treeOf({{"kGBZ", std::to_string(v)}, {"kGDR", std::to_string(v)}}));
        ptree out;
        writeGouacheParams(p, out);
        const Items items = itemsOf(out);
        // The two converted options are at places 8 and 9 of the writer's list. Both were given
        // the same v, so one text is expected at either place.
        EXPECT_EQ(items[8].second, std::to_string(v));
        EXPECT_EQ(items[9].second, std::to_string(v));
    }
}

// Every option of every style through both stores a style's options are read
// from: the host's parameter tree and a preset. Each case starts from the
// items the tree writer gives for the default record (the same text in both
// stores, a switch as "1"/"0" in the preset), sets one option's text to a
// value at, inside or outside its range, and reads the record from both. The
// two records must be equal, and so must the record read back from the tree
// written from it: a field one store carries and the other drops, clamps
// otherwise or keeps raw shows here.
namespace {

// One style's functions, gathered so that a single check can run over records of unrelated types.
// The std::function members accept free functions, std::equal_to objects and lambdas alike, which
// matters for equal: some styles are compared by a named function or a lambda instead of
// operator==.
template <class Record>
struct StyleStores {
    const char* name;
    std::function<void(const Record&, ptree&)> write;
    std::function<void(Record&, const ptree&)> read;
    std::function<void(const PresetValues&, Record&)> fromPreset;
    std::function<bool(const Record&, const Record&)> equal;
};

template <class Record>
void checkEveryOptionThroughBothStores(const StyleStores<Record>& style)
{
    ptree defaults;
    style.write(Record(), defaults);
    // With no items there would be no option to vary, and the style would pass without a single
    // comparison.
    ASSERT_FALSE(defaults.empty()) << style.name;
    Pelor::Test::forEachOptionInBothStores(
        defaults, {}, [&](const ptree& tree, const PresetValues& preset, const std::string& key, const std::string& value) {
            // The records are new for each case because a reader leaves a field as it was when the
            // text can't be read. A reused record would carry the value of the previous case into
            // this one.
            Record fromTree, fromPreset, again;
            style.read(fromTree, tree);
            style.fromPreset(preset, fromPreset);
            EXPECT_TRUE(style.equal(fromTree, fromPreset))
                << style.name << " " << key << " = " << value << ": the tree and the preset differ";
            // What gets written is the record after clamping, not the tree it was read from. An
            // oil kOTh of 25 is read as 20, so the written tree has to give 20 again. Both checks
            // are EXPECTs, so one failing option does not hide the ones after it.
            ptree written;
            style.write(fromTree, written);
            style.read(again, written);
            EXPECT_TRUE(style.equal(again, fromTree))
                << style.name << " " << key << " = " << value << ": the tree does not read back";
        });
}

} // namespace

TEST(StyleParams, EveryOptionReadsAlikeFromTheTreeAndThePreset)
{
    // The record type is named in each call because a template argument can't be deduced from a
    // braced list.
    checkEveryOptionThroughBothStores<OilstrParams>({"oil", writeOilstrParams, readOilstrParams,
                                                     oilstrParamsFromPreset, std::equal_to<OilstrParams>()});
    checkEveryOptionThroughBothStores<PosterParams>(
        {"comics", writePosterParams, readPosterParams, posterParamsFromPreset, equalPosterParams});
    checkEveryOptionThroughBothStores<OutlineParams>({"pen and ink", writeOutlineParams, readOutlineParams,
                                                      outlineParamsFromPreset, std::equal_to<OutlineParams>()});
    checkEveryOptionThroughBothStores<Linotype::Params>({"linocut", Linotype::writeParams, Linotype::readParams,
                                                         Linotype::paramsFromPreset,
                                                         std::equal_to<Linotype::Params>()});
    checkEveryOptionThroughBothStores<WatercolorParams>({"watercolour", writeWatercolorParams,
                                                         readWatercolorParams, watercolorParamsFromPreset,
                                                         std::equal_to<WatercolorParams>()});
    checkEveryOptionThroughBothStores<PastelParams>(
        {"pastel", writePastelParams, readPastelParams, pastelParamsFromPreset, std::equal_to<PastelParams>()});
    checkEveryOptionThroughBothStores<GouacheParams>(
        {"gouache", writeGouacheParams, readGouacheParams, gouacheParamsFromPreset, equalGouacheParams});
    checkEveryOptionThroughBothStores<Points::Params>(
        {"points", Points::writeParams, Points::readParams, Points::paramsFromPreset, Points::equalPointsParams});
    // Every field, not only those of the groups switched on.
    const auto stencilEqual = [](const StencilParams& a, const StencilParams& b) {
        // The limits are compared along with the value, so a store that set the right number but
        // altered the option's range would also be noticed.
        const auto same = [](const StencilValue& x, const StencilValue& y) {
            return x.value == y.value && x.minimum == y.minimum && x.maximum == y.maximum;
        };
        // This list is kept by hand: a field added to StencilParams has to be added here too, or a
        // difference in it between the tree and the preset goes unnoticed.
        return a.paintColor == b.paintColor && a.backgroundColor == b.backgroundColor && a.colorize == b.colorize &&
               same(a.blur, b.blur) && same(a.distortion, b.distortion) && same(a.light, b.light) &&
               same(a.shadow, b.shadow) && same(a.medium, b.medium) && a.edge == b.edge &&
               same(a.extent, b.extent) && same(a.accent, b.accent) && a.hatching == b.hatching &&
               same(a.stepHatching, b.stepHatching) && same(a.thickHatching, b.thickHatching) &&
               same(a.poster, b.poster) && a.cross == b.cross && same(a.tiltRandom, b.tiltRandom) &&
               a.popArt == b.popArt && a.popArtType == b.popArtType && a.placing == b.placing &&
               same(a.elementStep, b.elementStep) && same(a.elementSize, b.elementSize);
    };
    checkEveryOptionThroughBothStores<StencilParams>(
        {"stencil", writeStencilParams, readStencilParams, stencilParamsFromPreset, stencilEqual});
}

} // namespace StyleParamsTestFile
