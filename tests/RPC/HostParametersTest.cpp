// The filter's parameters towards the host: the 7440-byte record in the
// parameter handle, and the parameter tree read at every start and written
// after an accepted window.

#include "tests/RPC/InProcessHost.h"

#include "RPC/HostCalls.h"
#include "RPC/HostParameters.h"
#include "app/ParameterTree.h"
#include "filter/window/PluginUISupport.h"
#include "filter/window/StyleCompare.h"
#include "tests/filter/ParameterTreeSupport.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

// Names of this file, apart from those of the files it is compiled with.
namespace HostParametersTestFile {

using namespace Pelor;
using namespace Pelor::Glue;
using namespace Pelor::RPC;
using Pelor::HostEmu::HostDocument;
using boost::property_tree::ptree;

namespace {

// The lambda runs while this file's globals are initialised, so the variable is set before main()
// starts a test. The last argument of setenv replaces a value that is already there. The bool
// itself carries nothing; it only gives the call a place to run.
const bool traceOn = [] {
    ::setenv("PELOR_RPC_LOG", "1", 1);
    return true;
}();

// Builds one node in Boost's INFO format. The value is put in quotes so that a name with blanks
// such as "Pen & Ink" stays one value, but it is not escaped, so it must hold no quote or
// backslash; the key is bare and must hold no blank. Joined items become siblings that all have
// the key z, which a ptree keeps in the order of the text.
std::string item(const char* key, const std::string& value)
{
    return std::string("z\n{\n    v \"") + value + "\"\n    n " + key + "\n    t 0x6C6F6E67\n    f 0\n}\n";
}

// Serves an 8 x 8 document before each test. A test that needs a second start calls serve() again,
// then start(), the read or write under test, and finish().
class Parameters : public Pelor::Test::InProcessHost {
protected:
    void SetUp() override { serve(HostDocument::blank("rgb8", 8, 8, false)); }
    // Puts the tree into the session before the master starts, then sets the two record fields
    // that tests vary. The current filter record is set last, once initRecord has filled it,
    // because the functions under test take only a StoredParameters and are not handed the host's
    // record.
    void start(const std::string& tree, bool descriptor = false, int16_t playInfo = 0)
    {
        session_->parameterText = tree;
        startMaster();
        initRecord([&](SelectorRecord& r) {
            r.present[SelectorRecord::DescriptorParameters] = descriptor ? 1 : 0;
            r.playInfo = playInfo;
        });
        setCurrentFilterRecord(filterRecord);
    }
    void TearDown() override
    {
        // The global pointer is cleared before the base class tears down, so it does not outlive
        // the record it points to.
        setCurrentFilterRecord(nullptr);
        InProcessHost::TearDown();
    }
};

} // namespace

TEST(StoredParametersRecord, FreshRecord)
{
    const StoredParameters r;
    EXPECT_EQ(r.styleCode, 0);
    EXPECT_EQ(r.showDialog, 1);
    EXPECT_EQ(r.applyStored, 0);
    // Compares the raw bytes, so that a field added to the post-processing part later must start
    // at zero too.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r.postArt);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof r.postArt, [](unsigned char b) { return b == 0; }));
    // Unlike the post-processing part, the style blocks of a fresh record hold each style's
    // defaults, for example 4 for the stencil's blur, and must not be taken for zeros.
    FilterParameters set;
    r.copyStylesTo(set);
    EXPECT_EQ(set.oil, OilstrParams());
    EXPECT_EQ(set.points, Points::Params());
    EXPECT_EQ(set.penInk.background, QColor(Qt::white));
    EXPECT_FLOAT_EQ(set.linocut.poster.colorDiff, 4.0f);
    EXPECT_EQ(set.stencil.blur.value, 4);
    EXPECT_FLOAT_EQ(set.watercolor.saturation, 0.08f);
    // Zeroed post-processing bytes have to mean that no step is in use, since a fresh record holds
    // just that.
    PostArtOptions post;
    PostArtParamsToOptions(r.postArt, post);
    EXPECT_FALSE(post.isUsed());
}

TEST(StoredParametersRecord, StyleBlocksKeepTheirValuesAndRefuseDamage)
{
    StoredParameters r;
    FilterParameters set;
    set.oil.thickness = 17;
    set.penInk.foreground = QColor(1, 2, 3);
    set.linocut.poster.detail = 0.03f;
    set.watercolor.smearing = true;
    set.stencil.popArt = 1;
    set.stencil.elementSize.value = 19;
    set.gouache.deviation = 1.5f;
    r.copyStylesFrom(set);
    FilterParameters back;
    r.copyStylesTo(back);
    EXPECT_EQ(back.oil.thickness, 17);
    EXPECT_EQ(back.penInk.foreground, QColor(1, 2, 3));
    EXPECT_FLOAT_EQ(back.linocut.poster.detail, 0.03f);
    EXPECT_TRUE(back.watercolor.smearing);
    EXPECT_EQ(back.stencil.popArt, 1);
    EXPECT_EQ(back.stencil.elementSize.value, 19);
    EXPECT_FLOAT_EQ(back.gouache.deviation, 1.5f);

    // Bytes a damaged or hostile handle may hold.
    const int32_t huge = 1000000;
    // The blocks are plain bytes, so the test writes at fixed offsets: thickness is the sixth
    // 4-byte field, 5 * 4 = 20. These offsets have to follow when a block's layout changes. memcpy
    // avoids writing an int or float through a cast byte pointer.
    std::memcpy(r.oilBlock + 5 * 4, &huge, 4); // thickness
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with every number, so a plain check against a lower and an upper limit
    // can let it through; it needs handling of its own.
    std::memcpy(r.gouacheBlock + 15 * 4, &nan, 4); // deviation
    // A byte other than 0 or 1 is not a valid bool in memory. The flag must be read as a number,
    // where 7 counts as true.
    r.watercolorBlock[4] = 7;                       // smearing flag
    std::memcpy(r.stencilBlock + 40, &huge, 4);     // blur value
    // back still holds 17 and 1.5 from the first copy, so the 20 and 0.2 expected below can only
    // come from this one: 1000000 ends at 20 for thickness and at 25 for blur, and NaN gives 0.2.
    r.copyStylesTo(back);
    EXPECT_EQ(back.oil.thickness, 20);
    EXPECT_FLOAT_EQ(back.gouache.deviation, 0.2f);
    EXPECT_TRUE(back.watercolor.smearing);
    EXPECT_EQ(back.stencil.blur.value, 25);
}

// Every option of every style, at, inside and outside its range, as the
// host's tree gives it, through the style blocks of the parameter record:
// the record read back writes the same tree, and the blocks it fills are
// the same bytes, so no field the tree carries (nor one it leaves at its
// default) is lost or changed by the record.
TEST(StoredParametersRecord, EveryOptionFromTheTreeComesBackThroughTheBlocks)
{
    // Gives the read and write functions of the styles, which differ in name, namespace and
    // parameter type, one shape, so that a single loop can run them. A new style needs a row in
    // the table below to be covered.
    struct Style {
        const char* name;
        std::function<void(const ptree&, FilterParameters&)> read;
        std::function<void(const FilterParameters&, ptree&)> write;
    };
    const Style styles[] = {
        {"oil", [](const ptree& t, FilterParameters& s) { readOilstrParams(s.oil, t); },
         [](const FilterParameters& s, ptree& t) { writeOilstrParams(s.oil, t); }},
        {"comics", [](const ptree& t, FilterParameters& s) { readPosterParams(s.comics, t); },
         [](const FilterParameters& s, ptree& t) { writePosterParams(s.comics, t); }},
        {"pen and ink", [](const ptree& t, FilterParameters& s) { readOutlineParams(s.penInk, t); },
         [](const FilterParameters& s, ptree& t) { writeOutlineParams(s.penInk, t); }},
        {"linocut", [](const ptree& t, FilterParameters& s) { Linotype::readParams(s.linocut, t); },
         [](const FilterParameters& s, ptree& t) { Linotype::writeParams(s.linocut, t); }},
        {"watercolour", [](const ptree& t, FilterParameters& s) { readWatercolorParams(s.watercolor, t); },
         [](const FilterParameters& s, ptree& t) { writeWatercolorParams(s.watercolor, t); }},
        {"pastel", [](const ptree& t, FilterParameters& s) { readPastelParams(s.pastel, t); },
         [](const FilterParameters& s, ptree& t) { writePastelParams(s.pastel, t); }},
        {"gouache", [](const ptree& t, FilterParameters& s) { readGouacheParams(s.gouache, t); },
         [](const FilterParameters& s, ptree& t) { writeGouacheParams(s.gouache, t); }},
        {"points", [](const ptree& t, FilterParameters& s) { Points::readParams(s.points, t); },
         [](const FilterParameters& s, ptree& t) { Points::writeParams(s.points, t); }},
        {"stencil", [](const ptree& t, FilterParameters& s) { readStencilParams(s.stencil, t); },
         [](const FilterParameters& s, ptree& t) { writeStencilParams(s.stencil, t); }},
    };
    // Trees are compared as text, so the order of the items counts as well, and a failure prints
    // both trees in full.
    const auto text = [](const ptree& tree) {
        std::ostringstream out;
        boost::property_tree::write_info(out, tree);
        return out.str();
    };
    for (const Style& style : styles) {
        // The tree written from default parameters supplies the option keys and starting values
        // that the helper then varies one after another.
        ptree defaults;
        style.write(FilterParameters(), defaults);
        Pelor::Test::forEachOptionInBothStores(
            defaults, {}, [&](const ptree& tree, const PresetValues&, const std::string& key, const std::string& value) {
                // Starts from defaults for each value, so nothing carries over from the option
                // tried before.
                FilterParameters given;
                style.read(tree, given);
                StoredParameters record;
                record.copyStylesFrom(given);
                FilterParameters back;
                record.copyStylesTo(back);
                // The round trip is measured against what the reader made of the tree, not against
                // the tree itself: a value outside its range may already have been changed by the
                // reader, and the record must then keep the changed one.
                ptree before, after;
                style.write(given, before);
                style.write(back, after);
                EXPECT_EQ(text(after), text(before)) << style.name << " " << key << " = " << value;
                // Catches what the text comparison cannot: a field the style does not write to the
                // tree. The whole record is compared, so bytes that copyStylesFrom leaves alone
                // must be the same in two new records.
                StoredParameters again;
                again.copyStylesFrom(back);
                EXPECT_EQ(std::memcmp(&again, &record, sizeof record), 0) << style.name << " " << key << " = " << value;
            });
    }
}

TEST_F(Parameters, StyleItemSelectsTheStyleAndItsItems)
{
    // Two style items compete here, and an oil option stands between them. Pen and ink, the first,
    // sets the code to 2 and reg to 2; the oil option 9 is passed over and thickness stays 4. The
    // sign items belong to no style and are read in either case.
    start(item("kAPm", "Pen & Ink") + item("kLRe", "2") + item("kOTh", "9") + item("kAPm", "Oil") +
          item("kSap", "1") + item("kSOp", "50"));
    StoredParameters r;
    EXPECT_EQ(read_stored_parameters(r), 0);
    EXPECT_EQ(r.styleCode, 2) << "the first style item counts";
    FilterParameters set;
    r.copyStylesTo(set);
    EXPECT_EQ(set.penInk.reg, 2);
    EXPECT_EQ(set.oil.thickness, 4) << "items of other styles are not read";
    EXPECT_EQ(r.postArt.sign.apply, 1);
    EXPECT_EQ(r.postArt.sign.opacity, 50);
    EXPECT_EQ(r.showDialog, 1);
    EXPECT_EQ(r.applyStored, 1);
    finish();
}

// Stored options that name a style alone, as a host keeps them that chose
// the style and nothing else, are the style's Default preset (the preset
// without options), in each style; the post-processing items beside them
// are read. Options of the style in the tree are read over the Default
// preset's: pen and ink's thickness is the Default's position 50, (100 -
// 50) / 10 + 0.1 = 5.1, not the record's 5.0.
TEST_F(Parameters, AStyleNamedAloneIsItsDefaultPreset)
{
    for (int32_t code = 0; code < Filter::kStyleCount; ++code) {
        serve(HostDocument::blank("rgb8", 8, 8, false));
        start(item("kAPm", styleName(code)) + item("kSap", "1"));
        StoredParameters r;
        EXPECT_EQ(read_stored_parameters(r), 0) << code;
        EXPECT_EQ(r.styleCode, code);
        EXPECT_EQ(r.applyStored, 1);
        EXPECT_EQ(r.postArt.sign.apply, 1) << code;
        FilterParameters set;
        r.copyStylesTo(set);
        // The expected values are made by the window's own preset code, so the test fails if the
        // stored parameters and the window come to disagree about what Default means. The
        // comparison is made for the named style.
        StyleRecords preset;
        WindowSupport::presetToRecord(code, WindowSupport::newPresetRecord(), preset);
        EXPECT_TRUE(sameStyleResult(code, set, preset)) << styleName(code);
        if (code == StylePenInk) {
            EXPECT_FLOAT_EQ(set.penInk.thickness, 5.1f);
        }
        finish();
    }
    // One stored option must not switch the preset off: reg comes from the tree, while thickness,
    // which the tree lacks, still has the preset's 5.1.
    serve(HostDocument::blank("rgb8", 8, 8, false));
    start(item("kAPm", "Pen & Ink") + item("kLRe", "2"));
    StoredParameters r;
    EXPECT_EQ(read_stored_parameters(r), 0);
    FilterParameters set;
    r.copyStylesTo(set);
    EXPECT_EQ(set.penInk.reg, 2);
    EXPECT_FLOAT_EQ(set.penInk.thickness, 5.1f);
    finish();
}

TEST_F(Parameters, StyleNamesAreCaseSensitive)
{
    start(item("kAPm", "pen & ink") + item("kLRe", "2") + item("kSap", "1"));
    StoredParameters r;
    // A fresh record has 0 here; 1 makes it visible that the failed read does not touch the flag.
    r.applyStored = 1;
    EXPECT_EQ(read_stored_parameters(r), -50);
    // An unknown name leaves -1 as the style code even though the call fails, so a caller must
    // look at the result before using the code. reg stays at its default 6 because reading stops
    // at the name.
    EXPECT_EQ(r.styleCode, -1);
    FilterParameters set;
    r.copyStylesTo(set);
    EXPECT_EQ(set.penInk.reg, 6);
    EXPECT_EQ(r.postArt.sign.apply, 0) << "nothing more is read";
    EXPECT_EQ(r.applyStored, 1) << "the flags stay as they were";
    finish();
}

TEST_F(Parameters, TreeWithoutStyleReadsTheCurrentStyle)
{
    // No item names a style, so the options are read for the code already in the record, 0 in a
    // fresh one, which is oil. applyStored stays 0 although an option was read; in the tests above
    // a known style name turns it to 1.
    start(item("0x6B4F5468", "9") + item("kAPX", "1"));
    StoredParameters r;
    EXPECT_EQ(read_stored_parameters(r), 0);
    EXPECT_EQ(r.styleCode, 0);
    FilterParameters set;
    r.copyStylesTo(set);
    EXPECT_EQ(set.oil.thickness, 9) << "a key in hexadecimal is read";
    EXPECT_EQ(r.applyStored, 0);
    finish();
}

TEST_F(Parameters, EmptyOrRefusedTreesChangeNothing)
{
    // The three texts are an empty one, one with the INFO format's include directive, which would
    // make the parser open another file, and one whose brace is never closed.
    for (const std::string& text : {std::string(), std::string("#include \"/etc/passwd\"\n"),
                                     std::string("z\n{\n    v 1\n")}) {
        serve(HostDocument::blank("rgb8", 8, 8, false));
        start(text);
        StoredParameters r;
        r.styleCode = 5;
        EXPECT_EQ(read_stored_parameters(r), 0) << text;
        // The same tree gives another result once the dialog is off: 0 while showDialog is 1, -50
        // when it is 0. The style code 5 survives both calls.
        r.showDialog = 0;
        EXPECT_EQ(read_stored_parameters(r), -50) << text;
        EXPECT_EQ(r.styleCode, 5);
        finish();
    }
}

TEST_F(Parameters, PlayInfoDecidesTheDialog)
{
    for (int16_t play : {0, 1, 2}) {
        serve(HostDocument::blank("rgb8", 8, 8, false));
        start(item("kAPm", "Oil"), true, play);
        StoredParameters r;
        // Starts at 0 so that the 1 expected for play info 1 must be set by the call. With the
        // descriptor present, 0 and 2 leave both flags at 0, even though the tree names a style.
        r.showDialog = 0;
        read_stored_parameters(r);
        EXPECT_EQ(r.showDialog, play == 1 ? 1 : 0);
        EXPECT_EQ(r.applyStored, play == 1 ? 1 : 0);
        finish();
    }
}

TEST_F(Parameters, WrittenTreeNamesTheStyleAndItsItems)
{
    // Codes 9 and -1 stand for no style: they are written under the name Oil with no style items.
    // The total is then 1 + 0 + 6 = 7 items, against 1 + 22 + 6 = 29 for Stencil and 1 + 7 + 6 =
    // 14 for Linotype.
    struct Case {
        int32_t code;
        const char* name;
        size_t styleItems;
    } cases[] = {{8, "Stencil", 22}, {9, "Oil", 0}, {-1, "Oil", 0}, {3, "Linotype", 7}};
    for (const Case& c : cases) {
        serve(HostDocument::blank("rgb8", 8, 8, false));
        start("");
        StoredParameters r;
        r.styleCode = c.code;
        EXPECT_EQ(write_stored_parameters(r), 0);
        finish();
        ptree tree;
        std::istringstream in(session_->parameterText);
        boost::property_tree::info_parser::read_info(in, tree);
        ASSERT_FALSE(tree.empty());
        // The style item must come first. Its key is compared as a number through keyFromString,
        // so the check does not depend on how the key is spelled in the text.
        EXPECT_EQ(keyFromString(tree.begin()->second.get<std::string>("n")), fourCC("kAPm"));
        EXPECT_EQ(tree.begin()->second.get<std::string>("v"), c.name);
        // style item, style items, then kPA1..3, kSap, kFap, fPap of the post-processing
        EXPECT_EQ(tree.size(), 1 + c.styleItems + 6) << c.code;
    }
}

TEST_F(Parameters, WrittenTreeReadsBackIntoTheSameRecord)
{
    start("");
    StoredParameters r;
    r.styleCode = StyleGouache;
    FilterParameters set;
    set.gouache.strokeDensity = 123;
    set.postArt.frame.enabled = true;
    set.postArt.frame.type = Vignette;
    set.postArt.frame.vignette.amount = 77;
    // Filling a record takes two calls: copyStylesFrom for the style blocks and
    // PostArtOptionsToParams for the post-processing part.
    r.copyStylesFrom(set);
    PostArtOptionsToParams(r.postArt, set.postArt);
    write_stored_parameters(r);
    finish();
    // Copied out because the next serve() and start() give the session a new tree text.
    const std::string text = session_->parameterText;

    serve(HostDocument::blank("rgb8", 8, 8, false));
    start(text);
    // A new record, so the style code, the density 123 and the vignette's 77 can only have come
    // from the tree.
    StoredParameters again;
    EXPECT_EQ(read_stored_parameters(again), 0);
    EXPECT_EQ(again.styleCode, StyleGouache);
    FilterParameters back;
    again.copyStylesTo(back);
    EXPECT_EQ(back.gouache.strokeDensity, 123);
    PostArtParamsToOptions(again.postArt, back.postArt);
    EXPECT_TRUE(back.postArt.frame.enabled);
    EXPECT_EQ(back.postArt.frame.vignette.amount, 77);
    finish();
}

// What the host keeps after OK (its handle with the record, and the tree)
// gives the next start every post-processing option back: those of steps
// switched off, of the frame kinds not chosen, and the two fields the tree
// has no item for (underline, the picture's turn), which the record keeps.
TEST_F(Parameters, TheNextStartFindsEveryPostProcessingOption)
{
    serve(HostDocument::blank("rgb8", 8, 8, false));
    start("");
    StoredParameters r;
    r.styleCode = StyleOil;
    // The values are set without switching their steps on, and the classic and vignette frames get
    // values while the chosen type is Strokes. A writer that skipped unused parts would lose them.
    PostArtOptions o;
    o.adjust.method = 11;
    o.sign.text = QStringLiteral("Jane Doe");
    o.sign.underline = true;
    o.sign.useImage = true;
    o.sign.imageTurn = 2;
    o.surf.scale = 220;
    o.frame.type = Strokes;
    o.frame.classic.width = 61;
    o.frame.vignette.amount = 12;
    PostArtOptionsToParams(r.postArt, o);
    write_stored_parameters(r);
    finish();
    const std::string text = session_->parameterText;

    serve(HostDocument::blank("rgb8", 8, 8, false));
    start(text);
    StoredParameters again = r; // the host's handle keeps the record
    EXPECT_EQ(read_stored_parameters(again), 0);
    EXPECT_EQ(again.applyStored, 1);
    // The read runs over a filled record, so it must neither reset what the tree lacks nor change
    // what it has. The byte comparison covers the whole part; the checks after it name single
    // fields, to show which one was lost.
    EXPECT_EQ(std::memcmp(&again.postArt, &r.postArt, sizeof r.postArt), 0);
    PostArtOptions back;
    PostArtParamsToOptions(again.postArt, back);
    EXPECT_EQ(back.sign.text, o.sign.text);
    EXPECT_TRUE(back.sign.underline);
    EXPECT_EQ(back.sign.imageTurn, 2);
    EXPECT_EQ(back.adjust.method, 11);
    EXPECT_EQ(back.surf.scale, 220);
    EXPECT_EQ(back.frame.classic.width, 61);
    EXPECT_EQ(back.frame.vignette.amount, 12);
    finish();
}

} // namespace HostParametersTestFile
