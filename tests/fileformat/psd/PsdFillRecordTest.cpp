// Fill and shape records (a colour or gradient fill block, with or without
// a vector mask and pixels) as the converter reads and writes them, with
// bit 1 of the option word clear:
//  - hand-made 8- and 16-bit PSD and PSB files whose fills the file stores
//    without pixels: drawn from the record's fill, within its vector mask or
//    over the page, as psd-tools draws them (or, for a gradient, as the
//    descriptor's ramp);
//  - a fill whose pixels the file holds: those pixels, not masked again by
//    its vector mask (drawn from its data once editable shapes are asked);
//  - round trips of the editor's files and of hand-made ones (load, save as
//    PSD or PSB, directly or after a native round trip, load again): the
//    composite unchanged, and psd-tools reads every layer's kind, every fill
//    and shape record's source key, flags and fill, and every vector mask's
//    state, initial fill and subpath operations as they were, and draws the
//    saved file as it draws the original;
//  - fills of every depth and version, with and without pixels, through the
//    native format: drawn as the PSD's read draws them, and that native
//    save read and saved again the same bytes.

#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/ShapesLayer.h"
#include "document/workspace/DocumentComposite.h"
#include "tests/common/TestSupport.h"

#include <QColor>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace PsdFillRecordTestFile {

namespace {

using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Psd;

constexpr int kWidth = 16, kHeight = 12;
using Rgb = std::array<double, 3>;
const Rgb kBackground{60, 81, 128};

// One layer record of a hand-made 16 x 12 RGB file: its rectangle (empty:
// stored without pixels) and the opaque colour of its pixels, its flags
// byte and the tagged blocks after its name.
struct Record {
    QByteArray name;
    IRect rect;
    Rgb colour{};
    QByteArray blocks;
    uint8_t flags = 8;
};

QByteArray tagged(const char* key, const QByteArray& body)
{
    return Bytes().text("8BIM").text(key).u32(uint32_t(body.size())).raw(body).data;
}

// A file of the records, bottom first, at 8, 16 or 32 bits (floats 0..1),
// PSD (1) or PSB (2): raw channel data, an empty merged image.
QByteArray recordsFile(const std::vector<Record>& records, int depth, int version)
{
    const int bytes = depth / 8;
    const auto length = [&](Bytes& b, uint64_t n) -> Bytes& { return version == 2 ? b.u64(n) : b.u32(uint32_t(n)); };
    Bytes info, data;
    info.u16(uint32_t(records.size()));
    for (const Record& r : records) {
        const int64_t pixels = int64_t(std::max(r.rect.width(), 0)) * std::max(r.rect.height(), 0);
        info.u32(uint32_t(r.rect.top)).u32(uint32_t(r.rect.left)).u32(uint32_t(r.rect.bottom)).u32(uint32_t(r.rect.right));
        info.u16(4);
        for (int id = -1; id < 3; ++id) {
            info.u16(uint16_t(int16_t(id)));
            length(info, uint64_t(2 + pixels * bytes));
            const double v = id < 0 ? 255.0 : r.colour[size_t(id)];
            data.u16(0);
            for (int64_t k = 0; k < pixels; ++k)
                bytes == 1   ? data.u8(uint32_t(v))
                : bytes == 2 ? data.u16(uint32_t(v * 257))
                             : data.u32(std::bit_cast<uint32_t>(float(v / 255.0)));
        }
        Bytes extra;
        extra.u32(0).u32(0).u8(uint32_t(r.name.size())).raw(r.name);
        while ((extra.size() - 8) % 4)
            extra.u8(0);
        extra.raw(r.blocks);
        info.text("8BIMnorm").u8(255).u8(0).u8(r.flags).u8(0).u32(uint32_t(extra.size())).raw(extra.data);
    }
    info.raw(data.data);
    if (info.size() % 2)
        info.u8(0);
    Bytes section;
    length(section, uint64_t(info.size())).raw(info.data).u32(0);
    Bytes file = header(3, kHeight, kWidth, uint16_t(depth), 3, uint16_t(version));
    file.u32(0).u32(0);
    length(file, uint64_t(section.size())).raw(section.data);
    file.u16(0).zeros(3 * kWidth * kHeight * bytes);
    return file.data;
}

Record background() { return Record{"bg", IRect(0, 0, kWidth, kHeight), kBackground, {}, 8}; }

// A fill stored without pixels: an empty rectangle and the blocks.
Record fillRecord(const QByteArray& blocks) { return Record{"Fill", IRect(), {}, blocks, 8}; }

QByteArray solidFill(int r, int g, int b)
{
    MemoryWriter w;
    w.file->WriteSolidColorFill(Pelor::DataStorage::ColorExchange::fromQColor(QColor(r, g, b)));
    return tagged("SoCo", w.data);
}

// A linear gradient fill of the angle from red to blue, aligned with the
// layer.
QByteArray gradientFill(double angle)
{
    PsdLayerRecord record;
    record.shapesData = ShapesLayer::sDataHolder::ptr_t(new ShapesLayer::sDataHolder);
    ShapesFill& fill = record.shapesData->fill;
    fill.mode = 2;
    fill.angle = angle;
    fill.dither = false;
    Pelor::DataStorage::GradientData::Point from, to;
    from.color = Pelor::DataStorage::ColorExchange::fromQColor(QColor(255, 0, 0));
    to.position = 1.0f;
    to.color = Pelor::DataStorage::ColorExchange::fromQColor(QColor(0, 0, 255));
    fill.gradient.points = {from, to};
    MemoryWriter w;
    w.file->WriteGradientFill(record);
    return tagged("GdFl", w.data);
}

const QByteArray kShapeSource = tagged("lnsr", "shap");

// A gradient fill drawn from its description is told where the drawing
// leaves some of it out: a midpoint other than 50 % (the editor bends the
// blend there), a blend in linear light or the perceptual space. Those the
// drawing follows (a plain ramp, the classic blend) are not.
TEST(PsdFillRecord, AGradientDrawnOtherwiseThanItsDescriptionSaysIsTold)
{
    const QByteArray plain = gradientFill(90);
    const QByteArray midpoint = "Mdpnlong" + Bytes().u32(50).data;
    // The first stop's midpoint bends nothing; the second's does.
    QByteArray first = plain;
    first.replace(first.indexOf(midpoint) + 8, 4, Bytes().u32(13).data);
    QByteArray bent = plain;
    bent.replace(bent.indexOf(midpoint, bent.indexOf(midpoint) + 1) + 8, 4, Bytes().u32(13).data);
    struct Row {
        const char* name;
        QByteArray blocks;
        const char* told;
    };
    const Row rows[] = {
        {"plain", plain, ""},
        {"the first stop's midpoint at 13 %", first, ""},
        {"a midpoint at 13 %", bent, "the layer \"Fill\": its midpoints between stops are drawn half-way"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const LoadedDocument loaded = loadDocument(recordsFile({background(), fillRecord(row.blocks)}, 16, 1), false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_EQ(loaded.notes.join(QLatin1Char('|')).toStdString(), row.told);
    }
}

PixelPlane compositeOf(const DocumentData::ptr_t& document)
{
    NamedDocumentList list = documentList(document);
    return CompositeDocuments(list);
}

// --- Fills stored without pixels ------------------------------------------

struct DrawnCase {
    const char* name;
    int depth;
    int version;
    QByteArray blocks;
    // The colour of the page at a pixel (samples 0..255).
    std::function<Rgb(int x, int y)> expected;
    // Whether a shapes layer is drawn (else the record stays its pixels:
    // none).
    bool drawn;
    // Whether psd-tools draws the same (its gradients are its own).
    bool psdToolsAgrees;
};

void PrintTo(const DrawnCase& c, std::ostream* out) { *out << c.name; }

Rgb everywhere(const Rgb& colour, int, int) { return colour; }

const Ramp kRedToBlueUp{0, 90.0, {{0.0, {255, 0, 0}}, {1.0, {0, 0, 255}}}};

const DrawnCase kDrawn[] = {
    {"a shape record without vector mask", 8, 1, kShapeSource + solidFill(204, 204, 153),
     [](int x, int y) { return everywhere({204, 204, 153}, x, y); }, true, true},
    {"a shape record without vector mask in a PSB", 8, 2, kShapeSource + solidFill(204, 204, 153),
     [](int x, int y) { return everywhere({204, 204, 153}, x, y); }, true, true},
    {"a fill without name source or vector mask, 16-bit", 16, 1, solidFill(20, 200, 40),
     [](int x, int y) { return everywhere({20, 200, 40}, x, y); }, true, true},
    {"a gradient fill without vector mask, 16-bit", 16, 1, gradientFill(90),
     [](int x, int y) { return kRedToBlueUp.at(IRect(0, 0, kWidth, kHeight), x, y); }, true, false},
    {"a fill within its vector mask", 8, 1,
     solidFill(20, 200, 40) + tagged("vmsk", rectangleVectorMask(4, 3, 12, 9, ISize(kWidth, kHeight))),
     [](int x, int y) { return x >= 4 && x < 12 && y >= 3 && y < 9 ? Rgb{20, 200, 40} : kBackground; }, true, true},
    // A vector mask block that gives no path is no page-wide fill.
    {"a shape record whose vector mask holds no path", 8, 1,
     kShapeSource + solidFill(20, 200, 40) + tagged("vmsk", Bytes().u32(3).u32(0).u16(6).zeros(24).u16(8).zeros(24).data),
     [](int x, int y) { return everywhere(kBackground, x, y); }, false, true},
};

class PsdFillWithoutPixels : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(PsdFillWithoutPixels, IsDrawnFromItsRecordWithinItsVectorMaskOrOverThePage)
{
    const DrawnCase& c = GetParam();
    const QByteArray file = recordsFile({background(), fillRecord(c.blocks)}, c.depth, c.version);
    const LoadedDocument loaded = loadDocument(file, false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const auto& layers = loaded.document->Root()->Children();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0]->Kind(), c.drawn ? Layer::ShapesKind : Layer::RasterKind);
    const PixelPlane composite = compositeOf(loaded.document);
    ASSERT_EQ(composite.size(), ISize(kWidth, kHeight));
    const std::vector<float> ours = rgbaFloats(composite);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t p = size_t(y * kWidth + x) * 4;
            const Rgb expected = c.expected(x, y);
            EXPECT_EQ(ours[p + 3], 1.0f) << x << ", " << y;
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(ours[p + k] * 255.0, expected[k], 0.5) << x << ", " << y << " channel " << k;
        }
    if (!c.psdToolsAgrees)
        return;
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to draw the file independently";
    const std::vector<float> theirs = psdToolsComposite(file);
    ASSERT_EQ(theirs.size(), ours.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // psd-tools smooths a vector mask's outline over a pixel: it is
            // compared away from it.
            const Rgb expected = c.expected(x, y);
            bool inside = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    inside = inside && c.expected(x + dx, y + dy) == expected;
            const size_t p = size_t(y * kWidth + x) * 4;
            for (size_t k = 0; inside && k < 3; ++k)
                EXPECT_NEAR(ours[p + k], theirs[p + k], 1.5 / 255) << x << ", " << y << " channel " << k;
        }
}

INSTANTIATE_TEST_SUITE_P(Records, PsdFillWithoutPixels, ::testing::ValuesIn(kDrawn), CaseName());

// A fill whose pixels the file holds (here another colour than its block
// says, over a rectangle wider than its vector mask) shows those pixels,
// not masked again by its vector mask, and stays a fill (a shapes layer);
// asked for editable shapes, it is drawn from its fill within its mask.
TEST(PsdFillWithPixels, ShowsItsPixelsUnmaskedAndIsDrawnFromItsDataWhenEditable)
{
    const Record fill{"Fill", IRect(2, 2, 14, 10), {10, 20, 30},
                      kShapeSource + solidFill(255, 0, 0) +
                          tagged("vmsk", rectangleVectorMask(0, 0, 8, 12, ISize(kWidth, kHeight))),
                      24};
    const QByteArray file = recordsFile({background(), fill}, 8, 1);
    for (const bool editable : {false, true}) {
        SCOPED_TRACE(editable ? "editable shapes" : "option word clear");
        const LoadedDocument loaded = loadDocument(file, editable);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_EQ(loaded.document->Root()->Children().front()->Kind(), Layer::ShapesKind);
        const std::vector<float> ours = rgbaFloats(compositeOf(loaded.document));
        ASSERT_EQ(ours.size(), size_t(kWidth * kHeight * 4));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool stored = x >= 2 && x < 14 && y >= 2 && y < 10, masked = x < 8;
                const Rgb expected = editable ? (masked ? Rgb{255, 0, 0} : kBackground)
                                              : (stored ? fill.colour : kBackground);
                const size_t p = size_t(y * kWidth + x) * 4;
                for (size_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(ours[p + k] * 255.0, expected[k], 0.5) << x << ", " << y << " channel " << k;
            }
    }
}

// A fill block whose descriptor's class name claims more characters than
// the block holds: the reader cannot read the fill.
QByteArray damagedFill(QByteArray block)
{
    block.replace(16, 4, QByteArray::fromHex("00090001"));
    return block;
}

// A fill record the load keeps as the pixels the file holds, with no record
// to save it as a fill again (its fill block damaged, or, loaded editable, a
// fill record of no shape source), shows those pixels unmasked: its vector
// mask is read turned off, and told, so that a save of the pixels, which
// every reader masks by a vector mask that is on, shows what the file
// showed. Before, the mask went out on: the save's read and psd-tools cut
// the pixels to it, and each save of the same file drew otherwise.
TEST(PsdFillKeptAsPixels, KeepsItsVectorMaskTurnedOffThroughEverySave)
{
    const QByteArray mask = tagged("vmsk", rectangleVectorMask(0, 0, 8, 12, ISize(kWidth, kHeight)));
    const struct {
        const char* name;
        QByteArray blocks;
        bool editable;
        bool damage;
    } cases[] = {
        {"a colour fill that cannot be read", kShapeSource + damagedFill(solidFill(255, 0, 0)) + mask, false, true},
        {"a gradient fill that cannot be read", kShapeSource + damagedFill(gradientFill(90)) + mask, false, true},
        {"a colour fill that cannot be read, loaded editable", kShapeSource + damagedFill(solidFill(255, 0, 0)) + mask,
         true, true},
        {"an editable load's fill of no shape source", solidFill(255, 0, 0) + mask, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Record fill{"Fill", IRect(2, 2, 14, 10), {10, 20, 30}, c.blocks, 24};
        const QByteArray file = recordsFile({background(), fill}, 8, 1);
        const LoadedDocument loaded = loadDocument(file, c.editable);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        const QStringList& told = c.damage ? loaded.warnings : loaded.notes;
        EXPECT_EQ(told.filter(QStringLiteral("the layer \"Fill\" is a fill read as the pixels the file holds for it, "
                                             "which its vector mask already shapes: the vector mask is kept turned "
                                             "off"))
                      .size(),
                  1)
            << told.join('\n').toStdString();
        const Layer& layer = *loaded.document->Root()->Children().front();
        EXPECT_EQ(layer.Kind(), Layer::RasterKind);
        EXPECT_TRUE(layer.VectorMask()) << "the vector mask is kept";
        const std::vector<float> ours = rgbaFloats(compositeOf(loaded.document));
        ASSERT_EQ(ours.size(), size_t(kWidth * kHeight * 4));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool stored = x >= 2 && x < 14 && y >= 2 && y < 10;
                const Rgb expected = stored ? fill.colour : kBackground;
                const size_t p = size_t(y * kWidth + x) * 4;
                for (size_t k = 0; k < 3; ++k)
                    ASSERT_NEAR(ours[p + k] * 255.0, expected[k], 0.5) << x << ", " << y << " channel " << k;
            }
        for (const uint16_t version : {uint16_t(1), uint16_t(2)}) {
            SCOPED_TRACE(version == 2 ? "PSB" : "PSD");
            const QByteArray saved = saveDocument(loaded.document, compositeOf(loaded.document), version, false);
            const LoadedDocument back = loadDocument(saved, c.editable);
            ASSERT_TRUE(back.ok) << back.error.toStdString();
            EXPECT_EQ(rgbaFloats(compositeOf(back.document)), ours);
            EXPECT_EQ(saveDocument(back.document, compositeOf(back.document), version, false), saved);
            if (havePsdTools() && version == 1) {
                EXPECT_LE(maxDifferenceOverWhite(psdToolsComposite(saved), ours), 0.002) << "psd-tools' drawing";
            }
        }
    }
}

// --- Round trips -----------------------------------------------------------

// Every layer as psd-tools lists it (groups before their children, bottom
// first): name, kind, name-source key and flags byte of the record, vector
// mask (none, or on/off, linked or not, inverted or not, its initial fill
// and its subpaths' operations) and fill: a colour fill's colour, a
// gradient fill's kind, angle, scale, switches and its colours and
// opacities at nine places.
const char* const kListing = R"(from psd_tools import PSDImage
from psd_tools.constants import Tag
def numbers(d):
    out = []
    for k in sorted(d.keys()):
        try:
            out.append('%.2f' % float(d[k]))
        except Exception:
            pass
    return ' '.join(out)
def sample(stops, key):
    points = sorted((int(s[b'Lctn']) / 4096.0, key(s)) for s in stops)
    out = []
    for i in range(9):
        t = i / 8.0
        lo = max([p for p in points if p[0] <= t] or [points[0]])
        hi = min([p for p in points if p[0] >= t] or [points[-1]])
        w = 0.0 if hi[0] <= lo[0] else (t - lo[0]) / (hi[0] - lo[0])
        out.append(' '.join('%.1f' % (a + (b - a) * w) for a, b in zip(lo[1], hi[1])))
    return ', '.join(out)
def fill(l):
    b = l.tagged_blocks
    for tag in (Tag.SOLID_COLOR_SHEET_SETTING, Tag.VECTOR_STROKE_CONTENT_DATA):
        if tag in b and b'Clr ' in b.get_data(tag):
            return 'colour ' + numbers(b.get_data(tag)[b'Clr '])
    if Tag.GRADIENT_FILL_SETTING in b:
        g = b.get_data(Tag.GRADIENT_FILL_SETTING)
        grad = g[b'Grad']
        return 'gradient %s %.2f %.2f %s %s %s | %s | %s' % (
            g[b'Type'].enum, float(g.get(b'Angl', 0)), float(g.get(b'Scl ', 100)), bool(g.get(b'Rvrs', False)),
            bool(g.get(b'Dthr', False)), bool(g.get(b'Algn', True)),
            sample(grad[b'Clrs'], lambda s: [float(v) for v in numbers(s[b'Clr ']).split()]),
            sample(grad[b'Trns'], lambda s: [float(s[b'Opct'])]))
    if Tag.PATTERN_FILL_SETTING in b:
        return 'pattern'
    return '-'
def flags(f):
    return (f.transparency_protected * 1 | (not f.visible) * 2 | f.obsolete * 4 | f.photoshop_v5_later * 8 |
            f.pixel_data_irrelevant * 16 | f.undocumented_1 * 32 | f.undocumented_2 * 64 | f.undocumented_3 * 128)
import base64
for path in sys.argv[1:]:
    image = PSDImage.open(path)
    for l in image.descendants(include_clip=False):
        m = l.vector_mask
        mask = 'none' if m is None else '%s %s %s, initial fill %d, operations %s' % (
            'off' if m.disabled else 'on', 'unlinked' if m.not_linked else 'linked',
            'inverted' if m.inverted else 'upright', m.initial_fill_rule, [p.operation for p in m.paths])
        b = l.tagged_blocks
        source = b.get_data(Tag.LAYER_NAME_SOURCE_SETTING) if b and Tag.LAYER_NAME_SOURCE_SETTING in b else b'-'
        print('L\t%s\t%s\t%s\t%d\t%s\t%s' % (l.name, l.kind, source.decode(), flags(l._record.flags), mask, fill(l)))
    drawn = image.composite(force=True).convert('RGBA')
    print('C\t' + base64.b64encode(drawn.tobytes()).decode())
)";

// What psd-tools reads of a file: a line a layer (name, kind, source key,
// flags byte, vector mask, fill, tab-separated) and its composite drawn
// from the layers (force: fills and shapes from their descriptors), RGBA
// floats.
struct PsdToolsReading {
    QStringList layers;
    std::vector<float> composite;
};

// psd-tools' readings of the files, in one run of it (its start takes
// longer than a reading); empty when it fails.
std::vector<PsdToolsReading> psdToolsReadings(const std::vector<QByteArray>& files)
{
    QTemporaryDir dir;
    QStringList paths;
    for (size_t k = 0; k < files.size(); ++k)
        paths << writeTemp(dir, ("read" + std::to_string(k) + ".psd").c_str(), files[k]);
    QByteArray out;
    if (!runPsdPython(QString::fromLatin1(kListing), paths, &out))
        return {};
    std::vector<PsdToolsReading> readings(1);
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("L\t")) {
            readings.back().layers << QString::fromUtf8(line.mid(2));
        } else if (line.startsWith("C\t")) {
            const QByteArray samples = QByteArray::fromBase64(line.mid(2));
            for (const char c : samples)
                readings.back().composite.push_back(uint8_t(c) / 255.0f);
            readings.emplace_back();
        }
    }
    readings.pop_back();
    return readings.size() == files.size() ? readings : std::vector<PsdToolsReading>();
}

QByteArray faultBytes(const char* name)
{
    return readAll(QString::fromStdString(Pelor::Test::dataFile(std::string("faults/") + name).string()));
}

struct RoundTrip {
    const char* name;
    std::function<QByteArray()> file;
    // The version the round trip saves (1 PSD, 2 PSB).
    int version;
    // How far psd-tools' composite of the saved file may lie from its
    // composite of the original, with why when it is not near 0.
    double psdTools;
    const char* why;
    // Whether the save embeds the document's profile: a 16-bit picture in
    // its own sRGB profile (another maker's, which Little CMS's conversion
    // into the built-in's moves by more than 8 16-bit steps) goes out of a
    // save without it converted into the working sRGB, its samples and its
    // records' colours changed.
    bool withProfile = false;
};

void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

constexpr double kSame = 0.002;

const RoundTrip kRoundTrips[] = {
    {"300dpi", [] { return editorBytes("300dpi"); }, 1, kSame, nullptr},
    {"4x4_16bit_rgb", [] { return editorBytes("4x4_16bit_rgb"); }, 1, kSame, nullptr, true},
    {"4x4_8bit_rgb", [] { return editorBytes("4x4_8bit_rgb"); }, 1, kSame, nullptr},
    {"clipping-mask3", [] { return editorBytes("clipping-mask3"); }, 1, kSame, nullptr},
    {"dissolve", [] { return editorBytes("dissolve"); }, 1, kSame, nullptr},
    {"double-stroke-effects", [] { return editorBytes("double-stroke-effects"); }, 1, kSame, nullptr},
    {"exclude", [] { return editorBytes("exclude"); }, 1, kSame, nullptr},
    {"exclude-first", [] { return editorBytes("exclude-first"); }, 1, kSame, nullptr},
    {"huesaturation_colorize_rgb", [] { return editorBytes("huesaturation_colorize_rgb"); }, 1, kSame, nullptr},
    {"layer_mask_data", [] { return editorBytes("layer_mask_data"); }, 1, 0.1,
     "the user masks' density and feather are not written"},
    {"masks3", [] { return editorBytes("masks3"); }, 1, kSame, nullptr},
    {"opacity-fill", [] { return editorBytes("opacity-fill"); }, 1, kSame, nullptr},
    {"passthrough_blendmodes1", [] { return editorBytes("passthrough_blendmodes1"); }, 1, kSame, nullptr},
    {"shape-layer", [] { return editorBytes("shape-layer"); }, 1, kSame, nullptr},
    {"subtract-all", [] { return editorBytes("subtract-all"); }, 1, kSame, nullptr},
    {"unicode_pathname", [] { return editorBytes("unicode_pathname"); }, 1, kSame, nullptr},
    {"vector-mask", [] { return editorBytes("vector-mask"); }, 1, 0.02,
     "32-bit shapes stored without pixels are saved with the rectangle of the pixels drawn here; psd-tools multiplies "
     "the vector mask rendered into the user mask channel (written as the editor writes it, for readers that draw "
     "raster masks only) by its own drawing of the vector mask, whose outline it smooths a pixel further"},
    {"vector-mask2", [] { return editorBytes("vector-mask2"); }, 1, 0.1,
     "psd-tools draws the original's pattern fill from its record, the save's from its pixels; strokes of less than "
     "a pixel are written as none"},
    {"a fill without pixels whose vector mask excludes", [] { return faultBytes("psd_fill_vmsk_op0.psd"); }, 1,
     0.025,
     "saved with its pixels over the page and its vector mask rendered into the user mask channel, which psd-tools "
     "multiplies by its own drawing of the vector mask, whose outline it smooths a pixel further"},
    {"a shape record without vector mask or pixels, saved as PSB",
     [] { return recordsFile({background(), fillRecord(kShapeSource + solidFill(204, 204, 153))}, 8, 1); }, 2, kSame,
     nullptr},
    {"16-bit fills without vector mask or pixels",
     [] {
         return recordsFile({background(), fillRecord(solidFill(20, 200, 40)), fillRecord(gradientFill(90))}, 16,
                            1);
     },
     1, kSame, nullptr},
    {"a fill with pixels and an unlinked, disabled vector mask",
     [] {
         return recordsFile({background(), Record{"Fill", IRect(2, 2, 14, 10), {10, 20, 30},
                                                  kShapeSource + solidFill(255, 0, 0) +
                                                      tagged("vmsk", rectangleVectorMask(0, 0, 8, 12,
                                                                                         ISize(kWidth, kHeight), 6)),
                                                  24}},
                            8, 1);
     },
     1, kSame, nullptr},
};


class PsdFillRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Read, saved as PSD (directly, or after a save and read as a native
// document), read again: the composite is unchanged; psd-tools lists every
// layer of the saved file with the kind of the original, every fill and
// shape record with its source key, flags byte and fill, every vector mask
// on or off with its initial fill and subpath operations, and draws the
// saved file as it draws the original.
TEST_P(PsdFillRoundTrip, KeepsTheCompositeTheRecordsTheVectorMasksAndTheFills)
{
    const RoundTrip& c = GetParam();
    const QByteArray original = c.file();
    ASSERT_FALSE(original.isEmpty());
    const LoadedDocument first = loadDocument(original, false);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    const PixelPlane before = compositeOf(first.document);
    const DocumentData::ptr_t native = throughNative(first.document);
    ASSERT_TRUE(native);
    std::vector<QByteArray> files{original};
    std::vector<QStringList> tolds;
    for (const bool throughTheNativeFormat : {false, true}) {
        SCOPED_TRACE(throughTheNativeFormat ? "through the native format" : "directly");
        const DocumentData::ptr_t& source = throughTheNativeFormat ? native : first.document;
        QStringList& told = tolds.emplace_back();
        const QByteArray saved = saveDocument(source, compositeOf(source), uint16_t(c.version), false, c.withProfile,
                                              false, &told);
        const LoadedDocument second = loadDocument(saved, false);
        ASSERT_TRUE(second.ok) << second.error.toStdString();
        // A pattern fill saved as its pixels keeps its vector mask on only
        // where the mask, which the read applies to them, changes none of
        // them by more than 0.02 (before, by up to a quarter: 0.03 here).
        if (told.filter(QStringLiteral("its pattern fill is saved as pixels")).isEmpty()) {
            EXPECT_EQ(rgbaFloats(compositeOf(second.document)), rgbaFloats(before))
                << "the composite changed by the round trip";
        } else {
            EXPECT_LE(maxDifferenceOverWhite(rgbaFloats(compositeOf(second.document)), rgbaFloats(before)), 0.021)
                << "the composite changed by the round trip";
        }
        files.push_back(saved);
    }
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saved file";
    const std::vector<PsdToolsReading> readings = psdToolsReadings(files);
    ASSERT_EQ(readings.size(), 3u) << "psd-tools failed";
    const QStringList& was = readings[0].layers;
    for (const size_t n : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(n == 2 ? "through the native format" : "directly");
        const QStringList& is = readings[n].layers;
        ASSERT_EQ(is.size(), was.size()) << is.join(QLatin1Char('\n')).toStdString();
        for (int k = 0; k < was.size(); ++k) {
            const QStringList w = was[k].split(QLatin1Char('\t')), i = is[k].split(QLatin1Char('\t'));
            ASSERT_EQ(w.size(), 6) << was[k].toStdString();
            ASSERT_EQ(i.size(), 6) << is[k].toStdString();
            SCOPED_TRACE(w[0].toStdString());
            EXPECT_EQ(i[0], w[0]);
            // A pattern fill names patterns of the file that a save does not
            // write: it goes out as its pixels, with the vector mask as read
            // (psd-tools sees a pixel layer with a vector mask), turned off
            // where the save tells so.
            if (w[5] == QLatin1String("pattern")) {
                EXPECT_EQ(i[1].toStdString(), "pixel") << "the kind";
                const bool off = tolds[n - 1].contains(
                    QStringLiteral("layer '%1': its vector mask is saved turned off, as its pixels reach past it")
                        .arg(w[0]));
                const QString mask = off && w[4].startsWith(QLatin1String("on "))
                                         ? QStringLiteral("off ") + w[4].mid(3)
                                         : w[4];
                EXPECT_EQ(i[4].toStdString(), mask.toStdString()) << "the vector mask";
                EXPECT_EQ(i[5].toStdString(), "-") << "the fill";
                continue;
            }
            EXPECT_EQ(i[1].toStdString(), w[1].toStdString()) << "the kind";
            EXPECT_EQ(i[4].toStdString(), w[4].toStdString()) << "the vector mask";
            // A fill or shape record is saved as it was read.
            if (w[5] != QLatin1String("-")) {
                EXPECT_EQ(i[2].toStdString(), w[2].toStdString()) << "the source key";
                EXPECT_EQ(i[3].toStdString(), w[3].toStdString()) << "the flags";
                EXPECT_EQ(i[5].toStdString(), w[5].toStdString()) << "the fill";
            }
        }
        EXPECT_LE(rmseOverWhite(readings[n].composite, readings[0].composite), c.psdTools) << (c.why ? c.why : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PsdFillRoundTrip, ::testing::ValuesIn(kRoundTrips), CaseName());

// --- Fills through the native format ---------------------------------------

struct NativeCase {
    std::string name;
    int depth;
    int version;
    bool gradient;
    bool stored;
    bool damagedSource;
};

void PrintTo(const NativeCase& c, std::ostream* out) { *out << c.name; }

// Every depth and version, a colour and a gradient fill, stored without
// pixels (drawn over the page) and with them (within a vector mask the
// pixels reach past), named as a shape record by a sound name-source key or
// by one of bytes that are no characters (a damaged block: the record is
// read without it).
std::vector<NativeCase> nativeCases()
{
    std::vector<NativeCase> cases;
    for (const int depth : {8, 16, 32})
        for (const int version : {1, 2})
            for (const bool gradient : {false, true})
                for (const bool stored : {false, true})
                    for (const bool damaged : {false, true})
                        cases.push_back({std::to_string(depth) + "-bit " + (version == 2 ? "PSB" : "PSD") + " " +
                                             (gradient ? "gradient" : "colour") + " fill " +
                                             (stored ? "with pixels" : "without pixels") +
                                             (damaged ? ", name-source key of no characters" : ""),
                                         depth, version, gradient, stored, damaged});
    return cases;
}

class PsdFillThroughNative : public ::testing::TestWithParam<NativeCase> {};

// The fill read from the PSD, saved as a native document and read back, is
// drawn as the PSD's read draws it (within float rounding); saved again it
// gives the same bytes; and saved as PSD it is a fill still. A damaged
// name-source key once left the record a key no save writes: the native
// save dropped the record with it and drew the gradient half a pixel off
// (the ends no longer on whole pixels), and the PSD save wrote the fill as
// a pixel layer.
TEST_P(PsdFillThroughNative, IsDrawnAlikeAndSavedAgainTheSame)
{
    const NativeCase& c = GetParam();
    const QByteArray source =
        c.damagedSource ? tagged("lnsr", Bytes().u32(0x38746304).data) : kShapeSource;
    const QByteArray fill = c.gradient ? gradientFill(30) : solidFill(20, 200, 40);
    const Record record =
        c.stored ? Record{"Fill", IRect(2, 2, 14, 10), {10, 20, 30},
                          source + fill + tagged("vmsk", rectangleVectorMask(0, 0, 8, 12, ISize(kWidth, kHeight))), 24}
                 : fillRecord(source + fill);
    const LoadedDocument read = loadDocument(recordsFile({background(), record}, c.depth, c.version), false);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.warnings.filter(QStringLiteral("name-source key")).size(), c.damagedSource ? 1 : 0)
        << read.warnings.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(read.document->Root()->Children().front()->Kind(), Layer::ShapesKind);
    const std::vector<float> before = rgbaFloats(compositeOf(read.document));

    NamedDocumentList list = documentList(read.document);
    const QByteArray native = Pelor::Test::Native::saveDocuments(list, CompositeDocuments(list), 2);
    QString error;
    NamedDocumentList back = Pelor::Test::Native::loadDocuments(native, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(back.documents.size(), 1u);
    const DocumentData::ptr_t again = back.documents.front().document;
    const std::vector<float> after = rgbaFloats(compositeOf(again));
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < before.size(); ++k)
        ASSERT_NEAR(after[k], before[k], 1e-6) << "sample " << k << " of the composite after the native save";
    NamedDocumentList againList = documentList(again);
    EXPECT_TRUE(Pelor::Test::Native::saveDocuments(againList, CompositeDocuments(againList), 2) == native)
        << "the native save read and saved again gives other bytes";

    for (const bool throughNativeFormat : {false, true}) {
        SCOPED_TRACE(throughNativeFormat ? "saved as PSD after the native format" : "saved as PSD");
        const DocumentData::ptr_t& document = throughNativeFormat ? again : read.document;
        const LoadedDocument psd =
            loadDocument(saveAsConverter(document, compositeOf(document), uint16_t(c.version)), false);
        ASSERT_TRUE(psd.ok) << psd.error.toStdString();
        EXPECT_EQ(psd.document->Root()->Children().front()->Kind(), Layer::ShapesKind) << "the fill's kind";
        EXPECT_LE(maxDifferenceOverWhite(rgbaFloats(compositeOf(psd.document)), before), 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Fills, PsdFillThroughNative, ::testing::ValuesIn(nativeCases()), CaseName());

} // namespace

} // namespace PsdFillRecordTestFile
