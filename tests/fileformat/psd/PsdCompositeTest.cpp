// Composites of PSD files as the converter makes them (loaded through the
// format, composited by the scene graph):
//  - files an image editor wrote (tests/data/psd-editor), each against the
//    merged image the editor stored in it, over white: within 0.02 RMSE,
//    where the README names no feature the file uses that is left out;
//  - Dissolve, whose noise is the editor's own: every pixel of a layer is
//    drawn at full strength or not at all, in the proportion of its opacity;
//  - hand-made layers with user masks, vector masks and both: the mask's own
//    rectangle and its default colour outside it.

#include "tests/fileformat/psd/PsdTestSupport.h"

#include "cmm/planes/PlaneConversion.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/DocumentData.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/workspace/DocumentComposite.h"
#include "fileformat/png/FileFormatPNG.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/VectorTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace PsdCompositeTestFile {

namespace {

using Pelor::IPoint;
using Pelor::ISize;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Document;
using namespace Pelor::Test::Psd;

QString faultFile(const std::string& name)
{
    return QString::fromStdString(Pelor::Test::dataFile("faults/" + name).string());
}

// An editor file loaded as the converter loads it.
LoadedDocument loadEditorFile(const std::string& name) { return loadDocument(readAll(editorFile(name + ".psd")), false); }

struct EditorFile {
    const char* name;
    const char* holds;
    double bound;
    // The feature the README lists as left out that keeps the file from
    // the merged image (the bound is then what is left of it), or null.
    const char* leftOut;
};

void PrintTo(const EditorFile& file, std::ostream* out) { *out << file.name; }

const EditorFile kFiles[] = {
    {"opacity-fill", "one colour fill at opacity and fill opacity 171", 0.02, nullptr},
    {"huesaturation_colorize_rgb", "colorized hue/saturation layers with negative hues, masked", 0.02, nullptr},
    {"clipping-mask3", "layers clipped to a pass-through group", 0.02, nullptr},
    {"passthrough_clipping_mask_blendmode", "pass-through groups as clipping bases, a Linear Dodge layer in each",
     0.02, nullptr},
    {"clipping-mask4", "a pass-through clipping base whose Exclusion layer blends onto the layer below the group", 0.02,
     nullptr},
    {"passthrough_blendmodes1", "Darken layers in pass-through groups, masks of default colour 255", 0.02, nullptr},
    {"masks3", "a group mask of default colour 255 over a gradient shape", 0.02, nullptr},
    {"300dpi", "32-bit: shapes stored without pixels over a background", 0.02, nullptr},
    {"32bit", "32-bit: a pixel layer and a shape, display-encoded beside a linear profile", 0.02, nullptr},
    {"vector-mask", "32-bit shapes under a copy of the background masked to an ellipse (initial fill every pixel)",
     0.02, nullptr},
    {"vector-mask2", "fills and shapes with vector masks, compound paths, a rectangle (0, 0, 0, -1)", 0.03,
     "the smoothness of gradients"},
    {"layer_mask_data", "user masks, vector masks and both", 0.16, "mask density and feather"},
    // Three ellipses (blue, green, red) at opacity 128 over transparency, all
    // in one mode; where two overlap the mode meets black and full channels.
    {"blendmode-normal", "Normal", 0.005, nullptr},
    {"blendmode-pass-through", "each ellipse Normal in a pass-through group of its own", 0.005, nullptr},
    {"blendmode-darken", "Darken", 0.005, nullptr},
    {"blendmode-screen", "Screen", 0.005, nullptr},
    {"blendmode-color-dodge", "Color Dodge", 0.005, nullptr},
    {"blendmode-linear-dodge", "Linear Dodge", 0.005, nullptr},
    {"blendmode-lighter-color", "Lighter Color", 0.005, nullptr},
    {"blendmode-hard-light", "Hard Light", 0.005, nullptr},
    {"blendmode-difference", "Difference", 0.005, nullptr},
    {"blendmode-subtract", "Subtract", 0.005, nullptr},
    {"blendmode-divide", "Divide: black over black stays black", 0.005, nullptr},
    {"blendmode-hue", "Hue", 0.005, nullptr},
    {"blendmode-luminosity", "Luminosity", 0.005, nullptr},
};

class PsdEditorFile : public ::testing::TestWithParam<EditorFile> {};

TEST_P(PsdEditorFile, CompositeMatchesTheMergedImageTheEditorStored)
{
    const EditorFile& file = GetParam();
    SCOPED_TRACE(file.holds);
    LoadedDocument loaded = loadEditorFile(file.name);
    ASSERT_TRUE(loaded.document);
    EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
    const PixelPlane composite = CompositeDocuments(loaded.list);
    const PixelPlane theirs = mergedImage(file.name);
    ASSERT_FALSE(theirs.size().isEmpty());
    ASSERT_EQ(composite.size(), theirs.size());
    // The composite is in the document's profile, the merged image in sRGB:
    // compared in sRGB, as a viewer shows both.
    PixelPlane ours(Pelor::DataStorage::ChannelSet(0x201C), -3, composite.size(), theirs.profile());
    Pelor::DataStorage::copyConverted(ours, composite, composite.rect(), IPoint(0, 0));
    EXPECT_LE(rmseOverWhite(ours, theirs), file.bound) << (file.leftOut ? file.leftOut : "");
}

INSTANTIATE_TEST_SUITE_P(Editor, PsdEditorFile, ::testing::ValuesIn(kFiles), CaseName());

// A file of tests/data/faults, inflated by zlib when it is gzipped.
QByteArray faultBytes(const std::string& name) { return testDataBytes("faults/" + name); }

// Valid files from another PSD library's tests (tests/data/faults), each
// against the merged image it stores, over white: read without a warning
// and drawn as the editor drew them.
struct ValidFile {
    const char* name;
    const char* holds;
};

void PrintTo(const ValidFile& file, std::ostream* out) { *out << file.name; }

const ValidFile kValidFiles[] = {
    {"psd_nested_lsdk.psd", "a black layer in ten nested groups, those past the sixth level keyed \"lsdk\""},
    {"psd_effect_blend_long_ids.psd.gz", "colour overlays in 28 modes named by their long ids (\"blendDivide\")"},
    {"psd_float_color_glow.psd", "a white outer glow whose colour is given as redFloat, greenFloat, blueFloat"},
    {"psd_soLd_obj_reference.psd.gz", "a smart object whose descriptor holds a reference (\"obj \")"},
    {"psd_shadow_glow_falloff.psd", "a drop shadow 5 pixels away at 120 degrees under an outer glow"},
};

class PsdValidFile : public ::testing::TestWithParam<ValidFile> {};

TEST_P(PsdValidFile, IsReadWithoutDamageAndDrawnAsItsMergedImage)
{
    const ValidFile& file = GetParam();
    SCOPED_TRACE(file.holds);
    const std::string name = file.name;
    LoadedDocument loaded = loadDocument(faultBytes(name), false);
    ASSERT_TRUE(loaded.document) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
    const std::string stem = name.substr(0, name.find(".psd"));
    const PixelPlane theirs = pngPlane(faultFile(stem + ".merged.png"));
    ASSERT_FALSE(theirs.size().isEmpty());
    const PixelPlane ours = CompositeDocuments(loaded.list);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_LE(rmseOverWhite(ours, theirs), 0.005);
}

INSTANTIATE_TEST_SUITE_P(OtherLibraries, PsdValidFile, ::testing::ValuesIn(kValidFiles), CaseName());

// The overlays of the long-id file saved again: psd-tools reads the mode of
// each from our file as the editor named Divide and Subtract
// ("blendDivide", "blendSubtraction"), so that other readers know them.
TEST(PsdEffectKeys, DivideAndSubtractAreSavedWithTheEditorsKeys)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saved file independently";
    LoadedDocument loaded = loadDocument(faultBytes("psd_effect_blend_long_ids.psd.gz"), false);
    ASSERT_TRUE(loaded.document) << loaded.error.toStdString();
    const QByteArray saved = saveDocument(loaded.document, CompositeDocuments(loaded.list), 1, false);
    QTemporaryDir dir;
    QByteArray modes;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "for l in PSDImage.open(sys.argv[1]):\n"
                                            "    fx = l.tagged_blocks.get_data(b'lfx2')\n"
                                            "    if l.name in ('divide', 'subtract'):\n"
                                            "        print(l.name, fx[b'SoFi'][b'Md  '].enum.decode())\n"),
                             {writeTemp(dir, "saved.psd", saved)}, &modes));
    EXPECT_EQ(modes.toStdString(), "subtract blendSubtraction\ndivide blendDivide\n");
}

// The 16-bit file stores no pixels for its reflected gradient fill (30
// degrees; blue, red, yellow) over an empty layer: it is drawn as a shapes
// layer, opaque, every pixel the ramp that the descriptor describes (as
// psd-tools reads it) as the editor draws it. Its ends lie on whole pixels,
// (2, 2) and (4, 0), so that the ramp runs at 45 degrees, as the merged
// image the editor stored shows it.
TEST(PsdEditorFiles, AGradientFillStoredWithoutPixelsIsDrawnFromItsDescription)
{
    const Ramp ramp{3,
                    30.0,
                    {{0.0, {9.605287034064531, 0.006681623253825819, 178.00438195466995}},
                     {0.5, {254.98849421739578, 0.10269977588905022, 0.03030465784831904}},
                     {1.0, {255.0, 252.01647609472275, 0.05462347166030668}}}};
    LoadedDocument loaded = loadEditorFile("4x4_16bit_rgb");
    ASSERT_TRUE(loaded.document);
    EXPECT_TRUE(loaded.warnings.isEmpty());
    const auto& layers = loaded.document->Root()->Children();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0]->Name(), "Gradient Fill 1");
    EXPECT_EQ(layers[0]->Kind(), Layer::ShapesKind);
    const PixelPlane ours = CompositeDocuments(loaded.list);
    ASSERT_EQ(ours.size(), ISize(4, 4));
    const std::vector<float> samples = rgbaFloats(ours);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const size_t p = size_t(y * 4 + x) * 4;
            const std::array<double, 3> expected = ramp.at(Pelor::IRect(0, 0, 4, 4), x, y);
            SCOPED_TRACE(::testing::Message() << "pixel " << x << ", " << y);
            EXPECT_EQ(samples[p + 3], 1.0f);
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(samples[p + c] * 255.0, expected[c], 0.5) << "channel " << c;
        }
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the descriptor independently";
    QByteArray described;
    ASSERT_TRUE(runPsdPython(
        QStringLiteral("from psd_tools import PSDImage\n"
                       "from psd_tools.constants import Tag\n"
                       "g = PSDImage.open(sys.argv[1])[1].tagged_blocks.get_data(Tag.GRADIENT_FILL_SETTING)\n"
                       "print(g[b'Type'].enum, float(g[b'Angl']))\n"
                       "for s in g[b'Grad'][b'Clrs']:\n"
                       "    c = s[b'Clr ']\n"
                       "    print(int(s[b'Lctn']), *['%.6f' % float(c[k]) for k in (b'Rd  ', b'Grn ', b'Bl  ')])\n"),
        {editorFile("4x4_16bit_rgb.psd")}, &described));
    std::string expected = "b'Rflc' 30.0\n";
    for (const Ramp::Stop& stop : ramp.stops)
        expected += QString::asprintf("%d %.6f %.6f %.6f\n", int(stop.at * 4096), stop.colour[0], stop.colour[1],
                                      stop.colour[2])
                        .toStdString();
    EXPECT_EQ(described.toStdString(), expected) << "the descriptor psd-tools reads";
}

// The same fill against the merged image the editor stored (8-bit sRGB, the
// document's profile sRGB too): within a level.
TEST(PsdEditorFiles, AGradientFillStoredWithoutPixelsIsDrawnAsTheEditorsMergedImageShowsIt)
{
    LoadedDocument loaded = loadEditorFile("4x4_16bit_rgb");
    ASSERT_TRUE(loaded.document);
    const std::vector<float> ours = rgbaFloats(CompositeDocuments(loaded.list));
    const std::vector<float> theirs = rgbaFloats(mergedImage("4x4_16bit_rgb"));
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t k = 0; k < ours.size(); ++k)
        EXPECT_NEAR(ours[k] * 255.0, theirs[k] * 255.0, 1.0) << "sample " << k;
}

// Gradient fills drawn from their descriptions as the editor drew them:
// each file is read as the converter reads it (the fills show the pixels
// the editor stored for them) and with its fills and shapes editable (drawn
// here from their records, as a 16- or 32-bit file's always are); the two
// composites agree within the editor's dither. A row per member of the
// family the editor's files hold.
struct GradientFile {
    const char* name;
    const char* holds;
};

void PrintTo(const GradientFile& file, std::ostream* out) { *out << file.name; }

const GradientFile kGradientFiles[] = {
    {"psd-editor/gradient-fill.psd", "linear at 90 degrees over 32 x 32, opaque to transparent, full smoothness"},
    {"psd-editor/4x4_8bit_rgb.psd", "reflected at 30 degrees over 4 x 4, three stops: whole-pixel ends, 45 degrees"},
    {"psd-peers/gradient-sizes.psd.gz", "linear at 10 degrees, dithered, in shapes of 64 x 64, 64 x 32 and 32 x 64"},
};

class PsdGradientFill : public ::testing::TestWithParam<GradientFile> {};

TEST_P(PsdGradientFill, IsDrawnAsTheEditorDrewIt)
{
    const GradientFile& file = GetParam();
    SCOPED_TRACE(file.holds);
    const QByteArray bytes = testDataBytes(file.name);
    ASSERT_FALSE(bytes.isEmpty());
    LoadedDocument stored = loadDocument(bytes, false);
    LoadedDocument drawn = loadDocument(bytes, true);
    ASSERT_TRUE(stored.document && drawn.document);
    int redrawn = 0;
    const std::function<void(const Layer&)> count = [&](const Layer& layer) {
        if (const auto* shapes = dynamic_cast<const ShapesLayer*>(&layer))
            redrawn += shapes->Data() && shapes->Data()->fill.mode == 2 && !shapes->Data()->pixelsAsRead;
        if (const auto* group = dynamic_cast<const LayerGroup*>(&layer))
            for (const Layer::ptr_t& child : group->Children())
                count(*child);
    };
    count(*drawn.document->Root());
    EXPECT_GT(redrawn, 0) << "no gradient fill drawn from its record";
    const std::vector<float> ours = rgbaFloats(CompositeDocuments(drawn.list));
    const std::vector<float> theirs = rgbaFloats(CompositeDocuments(stored.list));
    ASSERT_EQ(ours.size(), theirs.size());
    double worst = 0;
    size_t at = 0;
    for (size_t k = 0; k < ours.size(); ++k)
        if (std::abs(double(ours[k]) - double(theirs[k])) > worst) {
            worst = std::abs(double(ours[k]) - double(theirs[k]));
            at = k;
        }
    // One level of dither, and the rounding of both.
    EXPECT_LE(worst * 255.0, 1.5) << "sample " << at << ": " << ours[at] * 255.0 << " drawn, " << theirs[at] * 255.0
                                  << " as the editor drew it";
}

INSTANTIATE_TEST_SUITE_P(EditorFiles, PsdGradientFill, ::testing::ValuesIn(kGradientFiles), CaseName());

// The bytes of a PSD file without one of its image resources.
QByteArray withoutResource(const QByteArray& file, uint16_t id)
{
    const auto byte = [&](int at) { return at >= 0 && at < file.size() ? uint32_t(uint8_t(file[at])) : 0u; };
    const auto u32 = [&](int at) { return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3); };
    const int section = 26 + 4 + int(u32(26));
    const int start = section + 4, end = start + int(u32(section));
    QByteArray kept;
    for (int at = start; at + 12 <= end;) {
        const int name = int(byte(at + 6) + 2) & ~1;
        const int size = int(u32(at + 6 + name));
        const int whole = 6 + name + 4 + size + (size & 1);
        if ((byte(at + 4) << 8 | byte(at + 5)) != id)
            kept += file.mid(at, whole);
        at += whole;
    }
    return file.left(section) + Bytes().u32(uint32_t(kept.size())).data + kept + file.mid(end);
}

// A plane's gray samples as floats 0..1.
std::vector<float> grayFloats(const PixelPlane& plane)
{
    std::vector<float> out(size_t(plane.width()) * size_t(plane.height()), 0.0f);
    Pelor::DataStorage::getData(plane, plane.rect(), out.data(), unsigned(plane.width() * 4), PixelFormat({1}, -3));
    return out;
}

// The 16-bit grey file's reflected gradient fill is stored without pixels,
// its stops grey ink ("Gry " 90.6, 62.9 and 5.3, as psd-tools reads them:
// lightness 0.094, 0.371 and 0.947) in the document's own grey space, a
// Dot Gain profile: they are drawn there unconverted, as the same file
// without its profile draws them. The editor's merged image shows another
// angle (45 degrees for the stored 30), so its tones are compared, not its
// pixels: our darkest pixel is the first stop, as the editor's is, and every
// tone lies between the first and the last stop.
TEST(PsdEditorFiles, GreyGradientStopsAreInkInTheDocumentsGrey)
{
    const QByteArray bytes = readAll(editorFile("4x4_16bit_grayscale.psd"));
    LoadedDocument loaded = loadDocument(bytes, false);
    ASSERT_TRUE(loaded.document);
    const DocumentData& document = *loaded.document;
    ASSERT_TRUE(document.Profile());
    const auto& layers = document.Root()->Children();
    ASSERT_FALSE(layers.empty());
    const auto* fill = dynamic_cast<const ShapesLayer*>(layers[0].get());
    ASSERT_TRUE(fill && fill->Data());
    const std::vector<double> stops{1 - 0.9064667969942093, 1 - 0.6292646825313568, 1 - 0.05325329303741455};
    std::vector<double> colours;
    for (const auto& point : fill->Data()->fill.gradient.points)
        if (point.colorEnabled) {
            EXPECT_EQ(point.color.colorSpace, 1);
            EXPECT_EQ(point.color.profile.get(), document.Profile().get()) << "in the document's grey";
            colours.push_back(point.color.values[0]);
        }
    ASSERT_EQ(colours.size(), stops.size());
    for (size_t k = 0; k < stops.size(); ++k)
        EXPECT_NEAR(colours[k], stops[k], 1e-6) << "stop " << k;

    const std::vector<float> ours = grayFloats(CompositeDocuments(loaded.list));
    LoadedDocument unprofiled = loadDocument(withoutResource(bytes, 1039), false);
    ASSERT_TRUE(unprofiled.document);
    EXPECT_FALSE(unprofiled.document->Profile() && unprofiled.document->Profile() == document.Profile());
    EXPECT_EQ(ours, grayFloats(CompositeDocuments(unprofiled.list))) << "as without the profile";
    const std::vector<float> theirs = grayFloats(mergedImage("4x4_16bit_grayscale"));
    ASSERT_EQ(ours.size(), theirs.size());
    const float darkest = *std::min_element(ours.begin(), ours.end());
    EXPECT_NEAR(darkest, stops[0], 1.0 / 255);
    EXPECT_NEAR(darkest, *std::min_element(theirs.begin(), theirs.end()), 1.0 / 255) << "the editor's darkest tone";
    EXPECT_LE(*std::max_element(ours.begin(), ours.end()), stops[2] + 1.0 / 255);
}

// Three ellipses in Dissolve at opacity 128, each alone: every pixel is
// drawn in the layer's colour at full strength or not at all, and of the
// pixels the layer covers wholly, the share drawn is its opacity within 2
// points. Together they share one
// noise, as the editor draws them: where the upper layer is not drawn, the
// pixels below it are not either.
TEST(PsdEditorFiles, DissolveDrawsEachPixelWhollyOrNotInTheShareOfTheOpacity)
{
    constexpr double kShareTolerance = 0.02;
    LoadedDocument loaded = loadEditorFile("dissolve");
    ASSERT_TRUE(loaded.document);
    DocumentData& document = *loaded.document;
    std::vector<uint32_t> ids;
    for (const Layer::ptr_t& layer : document.Root()->Children())
        ids.push_back(layer->Id());
    ASSERT_EQ(ids.size(), 3u);
    const ISize size = document.Size();
    std::vector<bool> covered(size_t(size.w) * size.h, false);
    for (const uint32_t shown : ids) {
        for (const uint32_t id : ids)
            document.FindLayerRW(id)->SetVisible(id == shown);
        const PixelPlane ours = CompositeDocuments(loaded.list);
        ASSERT_EQ(ours.size(), size);
        // The layer as the composite drew it (opening fits it to the page).
        const Layer& layer = *document.FindLayerRW(shown);
        SCOPED_TRACE(layer.Name().toStdString());
        ASSERT_EQ(layer.Combiner()->Mode(), 3);
        ASSERT_NE(layer.GetPlane(), nullptr);
        const PixelPlane own = *layer.GetPlane();
        const std::vector<float> source = rgbaFloats(own);
        const std::vector<float> drawn = rgbaFloats(ours);
        const IPoint at(int(layer.Offset().x), int(layer.Offset().y));
        int whole = 0, kept = 0, partial = 0;
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
                const size_t d = (size_t(y) * size.w + x) * 4;
                const float a = drawn[d + 3];
                if (a != 0.0f && a != 1.0f)
                    ++partial;
                const int sx = x - at.x, sy = y - at.y;
                if (sx < 0 || sy < 0 || sx >= own.width() || sy >= own.height())
                    continue;
                const size_t s = (size_t(sy) * own.width() + sx) * 4;
                if (a == 1.0f) {
                    for (size_t c = 0; c < 3; ++c)
                        EXPECT_EQ(drawn[d + c], source[s + c]) << x << ", " << y;
                }
                if (source[s + 3] == 1.0f) {
                    ++whole;
                    kept += a == 1.0f;
                    covered[size_t(y) * size.w + x] = true;
                }
            }
        EXPECT_EQ(partial, 0);
        ASSERT_GT(whole, 500);
        EXPECT_NEAR(double(kept) / whole, 128.0 / 255.0, kShareTolerance) << kept << " of " << whole;
    }
    for (const uint32_t id : ids)
        document.FindLayerRW(id)->SetVisible(true);
    // Where layers overlap, one noise draws as much as one layer does (two
    // noises of their own would draw three quarters).
    const std::vector<float> all = rgbaFloats(CompositeDocuments(loaded.list));
    int union_ = 0, drawn = 0, partial = 0;
    for (size_t p = 0; p < covered.size(); ++p) {
        partial += all[p * 4 + 3] != 0.0f && all[p * 4 + 3] != 1.0f;
        if (covered[p]) {
            ++union_;
            drawn += all[p * 4 + 3] == 1.0f;
        }
    }
    EXPECT_EQ(partial, 0);
    EXPECT_NEAR(double(drawn) / union_, 128.0 / 255.0, kShareTolerance) << drawn << " of " << union_;
}

// --- Clipping to groups ---------------------------------------------------

// A composite's RGBA sample at (x, y), 0..255.
std::vector<int> pixelAt(const PixelPlane& plane, int x, int y)
{
    const std::vector<float> samples = rgbaFloats(plane);
    const size_t at = (size_t(y) * size_t(plane.width()) + size_t(x)) * 4;
    std::vector<int> out;
    for (size_t c = 0; c < 4; ++c)
        out.push_back(int(std::lround(samples[at + c] * 255)));
    return out;
}

// The layer of the loaded document with the name (top level or in a group).
Layer* layerNamed(DocumentData& document, const QString& name)
{
    std::vector<const LayerGroup*> open{document.Root()};
    while (!open.empty()) {
        const LayerGroup* group = open.back();
        open.pop_back();
        for (const Layer::ptr_t& child : group->Children()) {
            if (child->Name() == name)
                return document.FindLayerRW(child->Id()).get();
            if (const auto* inner = dynamic_cast<const LayerGroup*>(child.get()))
                open.push_back(inner);
        }
    }
    return nullptr;
}

// A pass-through group used as a clipping base is the composite of its
// layers onto what lies below it: its Difference child blends with the
// backdrop as it does without the clipped layer (the faults README: pixel
// (8, 24), below the clipped layer, is (0, 255, 255) in both, as psd-tools
// draws it), and where the clipped layer lies it shows inside the group.
TEST(PsdClipping, APassThroughBaseBlendsItsLayersOntoTheBackdrop)
{
    LoadedDocument plain = loadDocument(readAll(faultFile("group_pass_child_diff.psd")), false);
    LoadedDocument clipped = loadDocument(readAll(faultFile("group_pass_child_diff_clipped_normal.psd")), false);
    ASSERT_TRUE(plain.document && clipped.document);
    const PixelPlane without = CompositeDocuments(plain.list);
    const PixelPlane with = CompositeDocuments(clipped.list);
    ASSERT_EQ(with.size(), without.size());
    EXPECT_EQ(pixelAt(without, 8, 24), (std::vector<int>{0, 255, 255, 255}));
    EXPECT_EQ(pixelAt(with, 8, 24), (std::vector<int>{0, 255, 255, 255}));
    // Below the clipped layer (rows 16 to 27) the two pictures are the same.
    for (int y = 16; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            ASSERT_EQ(pixelAt(with, x, y), pixelAt(without, x, y)) << x << ", " << y;
    // The clipped layer is drawn inside the group and nowhere else.
    Layer* clip = layerNamed(*clipped.document, "clip");
    ASSERT_TRUE(clip);
    clip->SetVisible(false);
    const PixelPlane hidden = CompositeDocuments(clipped.list);
    EXPECT_EQ(pixelAt(hidden, 8, 8), pixelAt(without, 8, 8));
    EXPECT_NE(pixelAt(with, 8, 8), pixelAt(without, 8, 8));
    EXPECT_EQ(pixelAt(with, 2, 8), pixelAt(without, 2, 8)) << "outside the group";
}

// A layer clipped to a group that covers nothing draws nothing: the group
// empty (passing through or Normal) or holding one empty layer; the picture
// is the background alone, as psd-tools draws it.
TEST(PsdClipping, ALayerClippedToAGroupThatCoversNothingDrawsNothing)
{
    LoadedDocument loaded = loadDocument(readAll(faultFile("clipbase_pass_group_empty.psd")), false);
    ASSERT_TRUE(loaded.document);
    DocumentData& document = *loaded.document;
    Layer* clipped = layerNamed(document, "clipped");
    Layer* group = layerNamed(document, "grp");
    ASSERT_TRUE(clipped && group && group->Combiner());
    ASSERT_TRUE(clipped->Flags() & Layer::ClippedToBelow);
    clipped->SetVisible(false);
    const PixelPlane background = CompositeDocuments(loaded.list);
    clipped->SetVisible(true);
    const auto expectBackground = [&](const char* what) {
        SCOPED_TRACE(what);
        const PixelPlane ours = CompositeDocuments(loaded.list);
        ASSERT_EQ(ours.size(), background.size());
        EXPECT_EQ(rmseOverWhite(ours, background), 0.0);
    };
    expectBackground("an empty pass-through group");
    LayerCombiner::ptr_t normal(new LayerCombiner(*group->Combiner()));
    normal->SetMode(BlendMode::Normal);
    group->SetCombiner(normal);
    expectBackground("an empty Normal group");
    Layer::ptr_t empty(new RasterLayer);
    empty->SetChannels(document.Channels());
    empty->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
    document.AddLayer(empty, group->Id(), 0, 0);
    expectBackground("a group of one empty layer");
}

// --- Hand-made masks -----------------------------------------------------

// One channel of a hand-made record: its PSD id and its raw samples.
struct Channel {
    int16_t id;
    QByteArray samples;
};

// An 8 x 8 RGB file of one opaque 8 x 8 layer (colour 200, 100, 50) with
// the mask data block and mask channels given, and a vector mask when
// `vectorMask` is not empty.
QByteArray maskedLayerFile(const QByteArray& maskBlock, const std::vector<Channel>& masks,
                           const QByteArray& vectorMask = {})
{
    std::vector<Channel> channels{{-1, QByteArray(64, char(255))},
                                  {0, QByteArray(64, char(200))},
                                  {1, QByteArray(64, char(100))},
                                  {2, QByteArray(64, char(50))}};
    channels.insert(channels.end(), masks.begin(), masks.end());
    Bytes record;
    record.u32(0).u32(0).u32(8).u32(8).u16(uint32_t(channels.size()));
    for (const Channel& c : channels)
        record.u16(uint16_t(c.id)).u32(uint32_t(2 + c.samples.size()));
    record.text("8BIMnorm").u8(255).u8(0).u8(8).u8(0);
    Bytes extra;
    extra.raw(maskBlock).u32(0).u8(1).text("L").zeros(2);
    if (!vectorMask.isEmpty())
        extra.text("8BIMvmsk").u32(uint32_t(vectorMask.size())).raw(vectorMask);
    record.u32(uint32_t(extra.size())).raw(extra.data);
    Bytes info;
    info.u16(1).raw(record.data);
    for (const Channel& c : channels)
        info.u16(0).raw(c.samples);
    Bytes file = header(3, 8, 8, 8, 3);
    file.u32(0).u32(0).u32(uint32_t(info.size() + 8)).u32(uint32_t(info.size())).raw(info.data).u32(0);
    file.u16(0).zeros(3 * 64);
    return file.data;
}

// Mask data: rectangle (left, top, right, bottom), default colour, flags,
// then the real user mask's flags, default colour and rectangle when given,
// then the mask parameters' bytes when given (flag 0x10), padded to a
// multiple of 4 bytes.
QByteArray maskData(int l, int t, int r, int b, int defaultColor, int flags, const std::vector<int>& real = {},
                    const QByteArray& parameters = {})
{
    Bytes body;
    body.u32(uint32_t(t)).u32(uint32_t(l)).u32(uint32_t(b)).u32(uint32_t(r)).u8(uint32_t(defaultColor)).u8(
        uint32_t(flags));
    if (!real.empty())
        body.u8(uint32_t(real[0])).u8(uint32_t(real[1])).u32(uint32_t(real[3])).u32(uint32_t(real[2])).u32(
            uint32_t(real[5])).u32(uint32_t(real[4]));
    body.raw(parameters);
    body.zeros(body.size() == 18 ? 2 : (4 - body.size() % 4) % 4);
    return Bytes().u32(uint32_t(body.size())).raw(body.data).data;
}

// The composite's alpha as rows of '#' (opaque) and '.' (transparent),
// '?' for anything between.
std::string alphaMap(const QByteArray& file, QStringList* warnings = nullptr)
{
    LoadedDocument loaded = loadDocument(file, false);
    if (!loaded.document)
        return "no document";
    if (warnings)
        *warnings = loaded.warnings;
    const std::vector<float> samples = rgbaFloats(CompositeDocuments(loaded.list));
    std::string out;
    for (size_t p = 0; p < samples.size(); p += 4) {
        const float a = samples[p + 3];
        out += a == 1.0f ? '#' : a == 0.0f ? '.' : '?';
        if ((p / 4) % 8 == 7)
            out += '|';
    }
    return out;
}

struct MaskCase {
    const char* name;
    QByteArray file;
    const char* alpha;
};

// Each case's composite has its alpha map and loads without a warning.
template <size_t N>
void expectAlphaMaps(const MaskCase (&cases)[N])
{
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList warnings;
        EXPECT_EQ(alphaMap(c.file, &warnings), c.alpha);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(' ').toStdString();
    }
}

// Outside its rectangle a mask has its default colour: 255 shows the layer
// there, 0 hides it; an empty mask of default colour 0 hides the whole
// layer, one of 255 none of it (and a mask channel without mask data is no
// mask).
TEST(PsdMasks, OutsideItsRectangleAMaskHasItsDefaultColour)
{
    const QByteArray inside(16, char(255)), none(16, '\0');
    const MaskCase cases[] = {
        {"default 0", maskedLayerFile(maskData(2, 2, 6, 4, 0, 0), {{-2, QByteArray(8, char(255))}}),
         "........|........|..####..|..####..|........|........|........|........|"},
        {"default 255", maskedLayerFile(maskData(2, 2, 6, 4, 255, 0), {{-2, QByteArray(8, '\0')}}),
         "########|########|##....##|##....##|########|########|########|########|"},
        {"empty, default 255", maskedLayerFile(maskData(0, 0, 0, 0, 255, 0), {{-2, {}}}),
         "########|########|########|########|########|########|########|########|"},
        {"empty, default 0", maskedLayerFile(maskData(0, 0, 0, 0, 0, 0), {{-2, {}}}),
         "........|........|........|........|........|........|........|........|"},
        {"default 255, disabled", maskedLayerFile(maskData(2, 2, 6, 4, 255, 2), {{-2, QByteArray(8, '\0')}}),
         "########|########|########|########|########|########|########|########|"},
        {"a mask channel without mask data", maskedLayerFile(Bytes().u32(0).data, {{-2, {}}}),
         "########|########|########|########|########|########|########|########|"},
    };
    expectAlphaMaps(cases);
}

// A vector mask whose initial fill is every pixel starts from the whole
// page: a subtracted rectangle cuts a hole in it, an intersected one is what
// is left, an excluded one cuts a hole, and without subpaths the page shows;
// an added first rectangle is what shows, whatever the initial fill.
// Starting from no pixel, the same rectangle added, intersected or excluded
// is what shows, and subtracted it cuts a hole in the page (as the editor
// draws a first subpath that subtracts).
TEST(PsdMasks, AVectorMaskStartsFromItsInitialFill)
{
    // A layer under the rectangle (2, 2) to (6, 4) of the combine value.
    const auto masked = [](bool everyPixel, uint16_t combine) {
        return maskedLayerFile(Bytes().u32(0).data, {},
                               rectangleVectorMask(2, 2, 6, 4, ISize(8, 8), 0, everyPixel, combine));
    };
    const char* const hole = "########|########|##....##|##....##|########|########|########|########|";
    const char* const all = "########|########|########|########|########|########|########|########|";
    const char* const rectangle = "........|........|..####..|..####..|........|........|........|........|";
    const MaskCase cases[] = {
        {"every pixel, a rectangle subtracted", masked(true, 2), hole},
        // The editor draws an added first subpath alone, whatever the
        // initial fill (vector-mask.psd's masked copy of its background).
        {"every pixel, a rectangle added", masked(true, 1), rectangle},
        {"every pixel, a rectangle intersected", masked(true, 3), rectangle},
        {"every pixel, a rectangle excluded", masked(true, 0), hole},
        {"no pixel, a rectangle added", masked(false, 1), rectangle},
        {"every pixel, no subpath",
         maskedLayerFile(Bytes().u32(0).data, {}, rectangleVectorMask(2, 2, 6, 4, ISize(8, 8), 0, true).left(8 + 52)),
         all},
        {"no pixel, a rectangle intersected", masked(false, 3), rectangle},
        {"no pixel, a rectangle excluded", masked(false, 0), rectangle},
        {"no pixel, a rectangle subtracted", masked(false, 2), hole},
    };
    expectAlphaMaps(cases);
}

// A layer with a vector mask (the left half) and a user mask: the mask
// data's first fields describe the vector mask as the editor rendered it
// (flag 0x8, channel -2), the real user mask (channel -3) has its own
// flags, default colour and rectangle after them, here (2, 2) to (6, 6).
TEST(PsdMasks, TheRealUserMaskKeepsItsOwnRectangleAndDefaultColour)
{
    const QByteArray rendered(4 * 8, char(255));
    const MaskCase cases[] = {
        {"user mask opaque inside its rectangle",
         maskedLayerFile(maskData(0, 0, 4, 8, 0, 0x8, {0, 0, 2, 2, 6, 6}),
                         {{-2, rendered}, {-3, QByteArray(16, char(255))}}, rectangleVectorMask(0, 0, 4, 8)),
         "........|........|..##....|..##....|..##....|..##....|........|........|"},
        {"user mask hiding its rectangle, showing the rest",
         maskedLayerFile(maskData(0, 0, 4, 8, 0, 0x8, {0, 255, 2, 2, 6, 6}),
                         {{-2, rendered}, {-3, QByteArray(16, '\0')}}, rectangleVectorMask(0, 0, 4, 8)),
         "####....|####....|##......|##......|##......|##......|####....|####....|"},
        // Without a real user mask the rendered channel is dropped: the
        // vector mask alone applies.
        {"vector mask alone", maskedLayerFile(maskData(0, 0, 4, 8, 0, 0x8), {{-2, QByteArray(4 * 8, '\0')}},
                                              rectangleVectorMask(0, 0, 4, 8)),
         "####....|####....|####....|####....|####....|####....|####....|####....|"},
    };
    expectAlphaMaps(cases);
    LoadedDocument loaded = loadDocument(cases[0].file, false);
    ASSERT_TRUE(loaded.document);
    const Layer& layer = *loaded.document->Root()->Children().front();
    ASSERT_TRUE(layer.Mask());
    EXPECT_EQ(layer.Mask()->size(), ISize(4, 4));
    EXPECT_EQ(layer.MaskOffset(), Pelor::DPoint(2, 2));
    EXPECT_TRUE(layer.VectorMask());
}

// Mask parameters as the file stores them: their bits, then each density
// (a byte) and feather (a big-endian double) there is (-1 for none).
QByteArray maskParameters(int userDensity, double userFeather, int vectorDensity, double vectorFeather)
{
    Bytes b;
    b.u8((userDensity >= 0 ? 1 : 0) | (userFeather >= 0 ? 2 : 0) | (vectorDensity >= 0 ? 4 : 0) |
         (vectorFeather >= 0 ? 8 : 0));
    const auto feather = [&](double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        b.u64(bits);
    };
    if (userDensity >= 0)
        b.u8(uint32_t(userDensity));
    if (userFeather >= 0)
        feather(userFeather);
    if (vectorDensity >= 0)
        b.u8(uint32_t(vectorDensity));
    if (vectorFeather >= 0)
        feather(vectorFeather);
    return b.data;
}

// A layer's masks as psd-tools reads them from a file, one line a layer:
// the user mask as the file means it (the real user mask beside a vector
// mask, else the user mask; none where the user mask channel holds the
// vector mask rendered) with its flags 0x1 relative position, 0x2
// disabled and 0x4 inverted when blending, its default colour and its
// samples over the page ('#' above 191, '+' above 63, else '.'); the mask
// parameters; the vector mask's flags (inverted, not linked, disabled).
const char kMaskReading[] = R"(from psd_tools import PSDImage
from psd_tools.api.numpy_io import _parse_array
def bits(f):
    return int(f.pos_relative_to_layer) | int(f.mask_disabled) << 1 | int(f.invert_mask) << 2
for path in sys.argv[1:]:
    psd = PSDImage.open(path)
    for layer in psd.descendants():
        rec, md = layer._record, layer._record.mask_data
        vm = layer.vector_mask if layer.has_vector_mask() else None
        user = 'none'
        if md is not None and not (md.flags.user_mask_from_render and vm is not None and md.real_flags is None):
            real = md.flags.user_mask_from_render and vm is not None
            f, bg = (md.real_flags, md.real_background_color) if real else (md.flags, md.background_color)
            l, t, r, b = ((md.real_left, md.real_top, md.real_right, md.real_bottom) if real
                          else (md.left, md.top, md.right, md.bottom))
            page = np.full((psd.height, psd.width), float(bg))
            for info, data in zip(rec.channel_info, layer._channels):
                if int(info.id) == (-3 if real else -2) and len(data.data) > 0 and r > l and b > t:
                    a = _parse_array(data.get_data(r - l, b - t, psd.depth, psd.version), psd.depth)
                    a = np.asarray(a, np.float64).reshape(b - t, r - l) * 255
                    y0, y1, x0, x1 = max(t, 0), min(b, psd.height), max(l, 0), min(r, psd.width)
                    page[y0:y1, x0:x1] = a[y0 - t:y1 - t, x0 - l:x1 - l]
            samples = ''.join('#' if v > 191 else '+' if v > 63 else '.' for v in page.flatten())
            user = '%d %d %s' % (bits(f), bg, samples)
        p = md.parameters if md is not None and md.flags.parameters_applied else None
        params = 'none' if p is None else '%s %s %s %s' % (
            p.user_mask_density, p.user_mask_feather, p.vector_mask_density, p.vector_mask_feather)
        vector = 'none' if vm is None else '%d%d%d' % (vm.inverted, vm._data.not_link, vm.disabled)
        print('%s: user %s; parameters %s; vector %s' % (layer.name, user, params, vector))
    print('--')
)";

struct MaskFamilyCase {
    const char* name;
    QByteArray file;
    // A word of the note the read gives the masks it does not draw, or
    // nullptr where it draws them all.
    const char* untold;
};

// Every member of the mask family, read and saved as PSD directly and
// through the native format, comes back as psd-tools reads it in the file:
// the user mask's flags (relative position, disabled, inverted when
// blending), its default colour and samples over the page, in the 20-byte
// form, empty (hiding or showing all), larger than the layer, offset from
// it, beside a vector mask as the real user mask with its own flags,
// colour and rectangle; each mask parameter alone and together; the vector
// mask's flags. The save of each draws as its read, and a read tells the
// densities, feathers and inversion it keeps but does not draw.
TEST(PsdMaskFamily, EveryMaskFieldGoesBackAsReadDirectlyAndThroughTheNativeFormat)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the masks independently";
    const QByteArray shown(16, char(255)), hidden(16, '\0');
    QByteArray ramp;
    for (int k = 0; k < 144; ++k)
        ramp.append(char(k * 255 / 143));
    const QByteArray rendered(4 * 8, char(255));
    const QByteArray left = rectangleVectorMask(0, 0, 4, 8);
    const auto user = [](int flags, int outside, const QByteArray& samples) {
        return maskedLayerFile(maskData(2, 2, 6, 6, outside, flags), {{-2, samples}});
    };
    const auto real = [&](int flags, int outside, const QByteArray& samples, const QByteArray& parameters = {}) {
        return maskedLayerFile(maskData(0, 0, 4, 8, 0, parameters.isEmpty() ? 0x8 : 0x18,
                                        {flags, outside, 2, 2, 6, 6}, parameters),
                               {{-2, rendered}, {-3, samples}}, left);
    };
    const auto parameters = [&](const QByteArray& stored, bool vectorMask) {
        return maskedLayerFile(maskData(2, 2, 6, 6, 0, 0x10, {}, stored), {{-2, shown}},
                               vectorMask ? left : QByteArray());
    };
    const auto vector = [](uint32_t flags) {
        return maskedLayerFile(Bytes().u32(0).data, {}, rectangleVectorMask(0, 0, 4, 8, ISize(8, 8), flags));
    };
    const MaskFamilyCase cases[] = {
        {"user mask", user(0, 0, shown), nullptr},
        {"position relative to the layer", user(1, 0, shown), nullptr},
        {"disabled", user(2, 0, shown), nullptr},
        {"inverted when blending", user(4, 0, shown), nullptr},
        {"relative, disabled and inverted", user(7, 0, shown), nullptr},
        {"default colour 255", user(0, 255, hidden), nullptr},
        {"default colour 255, disabled", user(2, 255, hidden), nullptr},
        {"empty, showing all", maskedLayerFile(maskData(0, 0, 0, 0, 255, 0), {{-2, {}}}), nullptr},
        {"empty, hiding all", maskedLayerFile(maskData(0, 0, 0, 0, 0, 0), {{-2, {}}}), nullptr},
        {"larger than the layer", maskedLayerFile(maskData(-2, -2, 10, 10, 0, 0), {{-2, ramp}}), nullptr},
        {"offset past the layer", maskedLayerFile(maskData(3, 3, 8, 8, 255, 0), {{-2, QByteArray(25, '\0')}}),
         nullptr},
        {"user mask density", parameters(maskParameters(128, -1, -1, -1), false), "user mask density 50%"},
        {"user mask feather", parameters(maskParameters(-1, 2.5, -1, -1), false), "user mask feather 2.5 px"},
        {"user mask density and feather", parameters(maskParameters(200, 1.5, -1, -1), false),
         "user mask density 78%, user mask feather 1.5 px"},
        {"full density, no feather", parameters(maskParameters(255, 0, -1, -1), false), nullptr},
        {"vector mask density", parameters(maskParameters(-1, -1, 100, -1), true), "vector mask density 39%"},
        {"vector mask feather", parameters(maskParameters(-1, -1, -1, 3.0), true), "vector mask feather 3 px"},
        {"real user mask", real(0, 255, hidden), nullptr},
        {"real user mask, relative", real(1, 0, shown), nullptr},
        {"real user mask, disabled", real(2, 255, hidden), nullptr},
        {"real user mask, inverted when blending", real(4, 255, hidden), nullptr},
        {"real user mask with every parameter", real(0, 255, hidden, maskParameters(64, 2.0, 191, 4.0)),
         "user mask density 25%, user mask feather 2 px, vector mask density 75%, vector mask feather 4 px"},
        {"vector mask inverted", vector(1), "vector mask inversion"},
        {"vector mask not linked", vector(2), nullptr},
        {"vector mask disabled", vector(4), nullptr},
        {"vector mask inverted and disabled", vector(5), "vector mask inversion"},
    };
    QTemporaryDir dir;
    for (const MaskFamilyCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedDocument loaded = loadDocument(c.file, false);
        ASSERT_TRUE(loaded.document) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(' ').toStdString();
        const QString notes = loaded.notes.join(' ');
        if (c.untold)
            EXPECT_TRUE(notes.contains(QStringLiteral("its %1 ").arg(QLatin1String(c.untold))) &&
                        notes.contains(QStringLiteral("kept but not drawn here")))
                << notes.toStdString();
        else
            EXPECT_FALSE(notes.contains(QStringLiteral("not drawn"))) << notes.toStdString();
        const PixelPlane picture = CompositeDocuments(loaded.list);
        const QByteArray direct = saveDocument(loaded.document, picture, 1, false);
        const DocumentData::ptr_t native = throughNative(loaded.document);
        ASSERT_TRUE(native);
        const QByteArray via = saveDocument(native, picture, 1, false);
        for (const QByteArray* save : {&direct, &via}) {
            LoadedDocument again = loadDocument(*save, false);
            ASSERT_TRUE(again.document) << again.error.toStdString();
            EXPECT_LT(rmseOverWhite(CompositeDocuments(again.list), picture), 1e-6)
                << (save == &direct ? "saved" : "saved through the native format");
        }
        QByteArray reading;
        ASSERT_TRUE(runPsdPython(QLatin1String(kMaskReading),
                                 {writeTemp(dir, "file.psd", c.file), writeTemp(dir, "direct.psd", direct),
                                  writeTemp(dir, "via.psd", via)},
                                 &reading));
        std::vector<std::string> files(1);
        for (const QByteArray& line : reading.split('\n')) {
            if (line == "--")
                files.emplace_back();
            else if (!line.isEmpty())
                files.back() += line.toStdString() + '\n';
        }
        ASSERT_GE(files.size(), 3u) << reading.toStdString();
        EXPECT_EQ(files[1], files[0]) << "saved";
        EXPECT_EQ(files[2], files[0]) << "saved through the native format";
    }
}

} // namespace

} // namespace PsdCompositeTestFile
