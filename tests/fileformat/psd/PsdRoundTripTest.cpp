// The editor's PSD files through the program's own formats, as a user
// takes them: read, saved as a native document or as PSD, read again.
//  - Every file gives the same picture directly, through the native format
//    and through PSD; where the README says it is drawn right, that picture
//    is within its bound of the merged image the editor stored.
//  - Fill and shape layers drawn again from their data (as an edit draws
//    them) are drawn as the editor drew them: path operations, gradients,
//    strokes, fill opacity, against the merged images.

#include "tests/fileformat/psd/PsdTestSupport.h"

#include "cmm/planes/PlaneConversion.h"
#include "document/DocumentData.h"
#include "document/effects/BufferManager.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/ShapesLayer.h"
#include "document/workspace/DocumentComposite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PsdRoundTripTestFile {

namespace {

using Pelor::IPoint;
using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Document;
using namespace Pelor::Test::Psd;

// A PSD read as the converter reads it (the option word clear).
DocumentData::ptr_t readPsd(const QByteArray& bytes)
{
    const LoadedDocument loaded = loadDocument(bytes, false);
    EXPECT_TRUE(loaded.ok) << loaded.error.toStdString();
    return loaded.document;
}

PixelPlane compositeOf(const DocumentData::ptr_t& document)
{
    NamedDocumentList list = documentList(document);
    return CompositeDocuments(list);
}


// The document saved as PSD (the option word clear) and read back.
DocumentData::ptr_t throughPsd(const DocumentData::ptr_t& document)
{
    return readPsd(saveDocument(document, compositeOf(document), 1, false));
}

// The composite in the merged image's sRGB (a 32-bit document's is linear).
PixelPlane inSrgbOf(const PixelPlane& composite, const PixelPlane& merged)
{
    PixelPlane ours(Pelor::DataStorage::ChannelSet(0x201C), -3, composite.size(), merged.profile());
    Pelor::DataStorage::copyConverted(ours, composite, composite.rect(), IPoint(0, 0));
    return ours;
}

// Every shapes layer of the tree drawn again from its data, as an edit of
// its fill draws it.
void redrawShapes(DocumentData& document, const Layer& group)
{
    const auto* children = qobject_cast<const LayerGroup*>(&group);
    if (!children)
        return;
    for (const Layer::ptr_t& child : children->Children()) {
        redrawShapes(document, *child);
        if (child->Kind() != Layer::ShapesKind)
            continue;
        auto* shapes = static_cast<ShapesLayer*>(document.FindLayerRW(child->Id()).get());
        ShapesLayer::sDataHolder& data = *shapes->GetDataRW().Detach();
        data.UpdateBounds(*shapes, data.GetXForm(false));
        ShapesLayer::Buffers buffers;
        data.Render(document.Size(), buffers, nullptr);
    }
}

struct EditorFile {
    const char* name;
    // The bound of the direct picture from the merged image (negative: the
    // README says it is not drawn right, or the file has none), and why.
    double merged;
    const char* why;
};

void PrintTo(const EditorFile& file, std::ostream* out) { *out << file.name; }

const EditorFile kFiles[] = {
    {"300dpi", 0.07, "32-bit, compared through the linear profile"},
    {"32bit", -1, "32-bit pixels compared through the linear profile the output carries"},
    {"4x4_16bit_grayscale", -1, "the stored gradient angle differs from the one the editor drew"},
    {"4x4_16bit_rgb", -1, "the stored gradient angle differs from the one the editor drew"},
    {"4x4_32bit_rgb", -1, "32-bit gradient compared through the linear profile"},
    {"4x4_8bit_rgb", 0.002, nullptr},
    {"clipping-mask3", 0.002, nullptr},
    {"clipping-mask4", 0.002, nullptr},
    {"dissolve", -1, "the editor's noise"},
    {"double-stroke-effects", 0.01, nullptr},
    {"exclude", 0.002, nullptr},
    {"exclude-first", 0.002, nullptr},
    {"huesaturation_colorize_rgb", 0.005, nullptr},
    {"layer_mask_data", 0.16, "mask densities and feathers are not drawn"},
    {"masks3", 0.003, nullptr},
    {"opacity-fill", 0.002, nullptr},
    {"passthrough_blendmodes1", 0.002, nullptr},
    {"passthrough_clipping_mask_blendmode", 0.002, nullptr},
    {"shape-layer", 0.002, nullptr},
    {"subtract-all", 0.002, nullptr},
    {"unicode_pathname", -1, "the file stores no merged image"},
    {"vector-mask", -1, "32-bit shapes stored without pixels"},
    {"vector-mask2", 0.03, "the smoothness of gradients"},
};

class PsdEditorRoundTrip : public ::testing::TestWithParam<EditorFile> {};

TEST_P(PsdEditorRoundTrip, IsTheSamePictureDirectlyThroughTheNativeFormatAndThroughPsd)
{
    const EditorFile& file = GetParam();
    const DocumentData::ptr_t direct = readPsd(editorBytes(file.name));
    ASSERT_TRUE(direct);
    const PixelPlane picture = compositeOf(direct);
    const std::vector<float> ours = rgbaFloats(picture);
    const DocumentData::ptr_t native = throughNative(direct);
    ASSERT_TRUE(native);
    EXPECT_EQ(rgbaFloats(compositeOf(native)), ours) << "through the native format";
    const DocumentData::ptr_t psd = throughPsd(direct);
    ASSERT_TRUE(psd);
    EXPECT_EQ(rgbaFloats(compositeOf(psd)), ours) << "through PSD";
    const DocumentData::ptr_t both = throughPsd(native);
    ASSERT_TRUE(both);
    EXPECT_EQ(rgbaFloats(compositeOf(both)), ours) << "through the native format, then PSD";
    if (file.merged < 0)
        return;
    const PixelPlane merged = mergedImage(file.name);
    ASSERT_EQ(merged.size(), picture.size());
    EXPECT_LE(rmseOverWhite(inSrgbOf(picture, merged), merged), file.merged) << (file.why ? file.why : "");
}

INSTANTIATE_TEST_SUITE_P(Editor, PsdEditorRoundTrip, ::testing::ValuesIn(kFiles), CaseName());

struct RedrawnFile {
    const char* name;
    const char* holds;
    double bound;
};

void PrintTo(const RedrawnFile& file, std::ostream* out) { *out << file.name; }

// Each bound fails the drawing that misses the row's feature: Exclude read
// as Subtract (0.52 for exclude.psd, 0.75 for exclude-first.psd, whose one
// subpath then cuts the circle out of the page), subtracted subpaths drawn
// as added (0.44), strokes centred on the outline instead of inside it
// (0.14, 0.075, 0.115), the fill at full strength (0.18). Left out here: double-stroke-effects.psd,
// whose centred strokes of odd width the editor draws on whole pixels (its
// aligned edges, 0.20 off), and the 4 x 4 gradient fills, whose stored
// angle is not the one the editor drew.
const RedrawnFile kRedrawn[] = {
    {"exclude", "subpaths combined by Exclude, stroked inside", 0.05},
    {"exclude-first", "a first subpath marked Exclude, stroked inside", 0.025},
    {"subtract-all", "every subpath subtracted: cut out of the page, nothing stroked", 0.01},
    {"shape-layer", "a shape stroked inside", 0.09},
    {"opacity-fill", "a colour fill at a fill opacity", 0.002},
    {"clipping-mask3", "shapes clipped to a pass-through group", 0.002},
    // The editor's gradients are smoother than ours; its strokes of less
    // than a pixel are drawn as none.
    {"vector-mask2", "fills and shapes, intersected subpaths, a page-wide gradient", 0.05},
    {"masks3", "a gradient shape in a masked group", 0.03},
};

class PsdEditorRedrawn : public ::testing::TestWithParam<RedrawnFile> {};

TEST_P(PsdEditorRedrawn, FillAndShapeLayersDrawnFromTheirDataAreTheEditorsPicture)
{
    const RedrawnFile& file = GetParam();
    SCOPED_TRACE(file.holds);
    const DocumentData::ptr_t document = readPsd(editorBytes(file.name));
    ASSERT_TRUE(document);
    redrawShapes(*document, *document->Root());
    const PixelPlane merged = mergedImage(file.name);
    const PixelPlane picture = compositeOf(document);
    ASSERT_EQ(merged.size(), picture.size());
    EXPECT_LE(rmseOverWhite(inSrgbOf(picture, merged), merged), file.bound);
}

INSTANTIATE_TEST_SUITE_P(Editor, PsdEditorRedrawn, ::testing::ValuesIn(kRedrawn), CaseName());

} // namespace

} // namespace PsdRoundTripTestFile
