// Fill and shape records (a colour or gradient fill block, with or without
// a vector mask) that a file stores without pixels, as the converter reads
// them, with bit 1 of the option word clear: hand-made 8- and 16-bit PSD
// and PSB files, each fill drawn from its record, within its vector mask or
// over the page, as psd-tools draws it (or, for a gradient, as the
// descriptor's ramp).

#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/DocumentData.h"
#include "document/layers/ShapesLayer.h"
#include "document/workspace/DocumentComposite.h"

#include <QColor>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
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

// A file of the records, bottom first, at 8 or 16 bits, PSD (1) or PSB (2):
// raw channel data, an empty merged image.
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
                bytes == 1 ? data.u8(uint32_t(v)) : data.u16(uint32_t(v * 257));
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

// A document list of one loaded document, for the composite.
NamedDocumentList listOf(const DocumentData::ptr_t& document)
{
    NamedDocumentList list;
    list.documents.push_back(NamedDocument{document, QString()});
    list.current = 0;
    return list;
}

PixelPlane compositeOf(const DocumentData::ptr_t& document)
{
    NamedDocumentList list = listOf(document);
    return CompositeDocuments(list);
}

// psd-tools' composite of the file drawn from its layers (force: fills and
// shapes from their descriptors), as RGBA floats.
std::vector<float> psdToolsComposite(const QByteArray& file)
{
    QTemporaryDir dir;
    QByteArray raw;
    if (!runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                     "image = PSDImage.open(sys.argv[1]).composite(force=True).convert('RGBA')\n"
                                     "sys.stdout.buffer.write(image.tobytes())\n"),
                      {writeTemp(dir, "fill.psd", file)}, &raw))
        return {};
    std::vector<float> out;
    for (const char c : raw)
        out.push_back(uint8_t(c) / 255.0f);
    return out;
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

} // namespace

} // namespace PsdFillRecordTestFile
