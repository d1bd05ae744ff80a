// The editor's PSD files through the program's own formats, as a user
// takes them: read, saved as a native document or as PSD, read again.
//  - Every file gives the same picture directly, through the native format
//    and through PSD; where the README says it is drawn right, that picture
//    is within its bound of the merged image the editor stored.
//  - Fill and shape layers drawn again from their data (as an edit draws
//    them) are drawn as the editor drew them: path operations, gradients,
//    strokes, fill opacity, against the merged images.
//  - Every PSD and PSB file of tests/data saved as PSD through the native
//    format gives every layer record's bytes, and its channels' bytes,
//    that the PSD save made directly.

#include "tests/fileformat/psd/PsdCorpusSaves.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "cmm/planes/PlaneConversion.h"
#include "document/DocumentData.h"
#include "document/effects/BufferManager.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/ShapesLayer.h"
#include "document/workspace/DocumentComposite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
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


// The document saved as PSD (the option word clear), with its profile
// where asked, and read back.
DocumentData::ptr_t throughPsd(const DocumentData::ptr_t& document, bool withProfile = false)
{
    return readPsd(saveDocument(document, compositeOf(document), 1, false, withProfile));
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
    // How far the picture read back from a PSD save may lie from it on
    // white: 0, but where a pattern fill goes out as its pixels under its
    // vector mask, which the read applies to them again (the save divides
    // the mask's partial coverage out of them; a few levels are left at the
    // edge where the editor's coverage was more than ours).
    double throughPsd = 0;
    // Whether the PSD saves embed the document's profile: a 16-bit picture
    // in its own sRGB profile (another maker's, which Little CMS's
    // conversion into the built-in's moves by more than 8 16-bit steps)
    // goes out of a save without it converted into the working sRGB.
    bool withProfile = false;
};

void PrintTo(const EditorFile& file, std::ostream* out) { *out << file.name; }

const EditorFile kFiles[] = {
    {"300dpi", 0.07, "32-bit, compared through the linear profile"},
    {"32bit", -1, "32-bit pixels compared through the linear profile the output carries"},
    {"4x4_16bit_grayscale", -1, "the stored gradient angle differs from the one the editor drew"},
    {"4x4_16bit_rgb", -1, "the stored gradient angle differs from the one the editor drew", 0, true},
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
    {"vector-mask2", 0.03, "the smoothness of gradients", 0.03},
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
    const DocumentData::ptr_t psd = throughPsd(direct, file.withProfile);
    ASSERT_TRUE(psd);
    const DocumentData::ptr_t both = throughPsd(native, file.withProfile);
    ASSERT_TRUE(both);
    if (file.throughPsd == 0) {
        EXPECT_EQ(rgbaFloats(compositeOf(psd)), ours) << "through PSD";
        EXPECT_EQ(rgbaFloats(compositeOf(both)), ours) << "through the native format, then PSD";
    } else {
        EXPECT_LE(maxDifferenceOverWhite(rgbaFloats(compositeOf(psd)), ours), file.throughPsd) << "through PSD";
        EXPECT_LE(maxDifferenceOverWhite(rgbaFloats(compositeOf(both)), ours), file.throughPsd)
            << "through the native format, then PSD";
    }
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

// One layer record of a PSD or PSB file as stored: its bytes from the
// rectangle to its last tagged block, and its channels' data.
struct StoredRecord {
    QByteArray record;
    QByteArray channels;
};

// The layer records of the file, from its layer info and from the
// "Lr16"/"Lr32" block of 16- and 32-bit files, walked by the format's
// layout; `trouble` says where a walk fails.
std::vector<StoredRecord> storedRecords(const QByteArray& file, std::string& trouble)
{
    std::vector<StoredRecord> records;
    const auto* d = reinterpret_cast<const uint8_t*>(file.constData());
    const uint64_t size = uint64_t(file.size());
    const auto fits = [&](uint64_t at, uint64_t n) { return at <= size && n <= size - at; };
    const auto be = [&](uint64_t at, int bytes) {
        uint64_t v = 0;
        for (int k = 0; k < bytes; ++k)
            v = v << 8 | d[at + uint64_t(k)];
        return v;
    };
    if (!fits(0, 26)) {
        trouble = "no header";
        return {};
    }
    const bool psb = be(4, 2) == 2;
    const int wide = psb ? 8 : 4;
    uint64_t at = 26;
    for (int section = 0; section < 2; ++section) {
        if (!fits(at, 4)) {
            trouble = "no colour mode data or resources";
            return {};
        }
        at += 4 + be(at, 4);
    }
    if (!fits(at, uint64_t(wide))) {
        trouble = "no layer and mask information";
        return {};
    }
    const uint64_t end = std::min<uint64_t>(size, at + uint64_t(wide) + be(at, wide));
    at += uint64_t(wide);
    // The records and channel data of one layer info body.
    const auto walk = [&](uint64_t body) {
        if (!fits(body, 2))
            return false;
        const int count = std::abs(int(int16_t(be(body, 2))));
        uint64_t p = body + 2;
        std::vector<std::vector<uint64_t>> lengths;
        const size_t first = records.size();
        for (int r = 0; r < count; ++r) {
            const uint64_t start = p;
            if (!fits(p, 18))
                return false;
            const int channels = int(be(p + 16, 2));
            p += 18;
            std::vector<uint64_t> of;
            for (int c = 0; c < channels; ++c) {
                if (!fits(p, uint64_t(2 + wide)))
                    return false;
                of.push_back(be(p + 2, wide));
                p += uint64_t(2 + wide);
            }
            if (!fits(p, 16))
                return false;
            p += 12;
            p += 4 + be(p, 4);
            if (!fits(start, p - start))
                return false;
            records.push_back({file.mid(int(start), int(p - start)), QByteArray()});
            lengths.push_back(of);
        }
        for (size_t r = 0; r < lengths.size(); ++r) {
            uint64_t total = 0;
            for (const uint64_t n : lengths[r])
                total += n;
            if (!fits(p, total))
                return false;
            records[first + r].channels = file.mid(int(p), int(total));
            p += total;
        }
        return true;
    };
    if (at < end) {
        const uint64_t info = be(at, wide);
        if (info > 0 && !walk(at + uint64_t(wide))) {
            trouble = "the layer info does not walk";
            return {};
        }
        at += uint64_t(wide) + info;
        if (!fits(at, 4)) {
            trouble = "no global layer mask";
            return {};
        }
        at += 4 + be(at, 4);
    }
    while (at + 12 <= end) {
        const QByteArray key = file.mid(int(at + 4), 4);
        const bool high = key == "Lr16" || key == "Lr32";
        const int field = psb && high ? 8 : 4;
        const uint64_t length = be(at + 8, field);
        const uint64_t body = at + 8 + uint64_t(field);
        if (high && !walk(body)) {
            trouble = "the " + key.toStdString() + " block does not walk";
            return {};
        }
        at = body + ((length + 3) & ~uint64_t(3));
    }
    return records;
}

// The PSD and PSB files of tests/data, plain or gzipped, by their path
// below it.
std::vector<std::string> psdCorpus()
{
    std::vector<std::string> files;
    const std::filesystem::path root = Pelor::Test::dataFile("");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        const auto endsWith = [&](const char* tail) {
            const size_t n = std::char_traits<char>::length(tail);
            return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
        };
        if (entry.is_regular_file() &&
            (endsWith(".psd") || endsWith(".psb") || endsWith(".psd.gz") || endsWith(".psb.gz")))
            files.push_back(std::filesystem::relative(entry.path(), root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every PSD and PSB file of tests/data that reads, saved as PSD as the
// converter saves it, directly and after a round through the native format:
// the two saves hold the same layer records, byte for byte, and the same
// channel data. So a bevel's antialiased gloss contour, a colour past 255
// (a glow's, a fill's, a gradient stop's), a name ending in a NUL, a fill
// of a 16-bit Lab file drawn from its data and a shape drawn within its
// outline for want of pixels come back from the native format as read
// (records-*.psd.gz, tests/data/psd-peers/README.md).
TEST(PsdRecords, ThroughTheNativeFormatEveryLayerRecordIsTheDirectSavesByteForByte)
{
    const std::vector<std::string> corpus = psdCorpus();
    ASSERT_GE(corpus.size(), 60u);
    // The files of the shared corpus come with their two saves made (the
    // same read, native round and saves as below); the others are made here.
    std::map<std::string, const CorpusSave*> shared;
    for (const CorpusSave& s : corpusSaves())
        shared[s.name] = &s;
    int compared = 0;
    for (const std::string& name : corpus) {
        SCOPED_TRACE(name);
        QByteArray directSave, throughSave;
        if (const auto found = shared.find(name); found != shared.end()) {
            const CorpusSave& s = *found->second;
            // Refused files have no records to keep.
            if (!s.loaded.ok || !s.loaded.document)
                continue;
            EXPECT_TRUE(s.backError.isEmpty()) << s.backError.toStdString();
            ASSERT_EQ(s.back.documents.size(), 1u);
            ASSERT_TRUE(s.back.documents.front().document);
            directSave = s.saved;
            throughSave = s.through;
        } else {
            const LoadedDocument loaded = loadDocument(testDataBytes(name), false);
            if (!loaded.ok || !loaded.document)
                continue;
            const DocumentData::ptr_t native = throughNative(loaded.document);
            ASSERT_TRUE(native);
            directSave = saveAsConverter(loaded.document, compositeOf(loaded.document), 1);
            throughSave = saveAsConverter(native, compositeOf(native), 1);
        }
        std::string trouble;
        const std::vector<StoredRecord> direct = storedRecords(directSave, trouble);
        ASSERT_EQ(trouble, "") << "the direct save";
        const std::vector<StoredRecord> through = storedRecords(throughSave, trouble);
        ASSERT_EQ(trouble, "") << "the save through the native format";
        ASSERT_EQ(through.size(), direct.size()) << "layer records";
        for (size_t k = 0; k < direct.size(); ++k) {
            EXPECT_EQ(through[k].record.toHex().toStdString(), direct[k].record.toHex().toStdString())
                << "record " << k;
            EXPECT_TRUE(through[k].channels == direct[k].channels) << "the channel data of record " << k;
        }
        ++compared;
    }
    EXPECT_GE(compared, 50);
}

} // namespace

} // namespace PsdRoundTripTestFile
