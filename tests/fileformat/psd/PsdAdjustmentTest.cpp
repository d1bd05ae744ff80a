// Adjustment layers in PSD and PSB files: the "hue2" and "nvrt" blocks
// against hand-computed bytes both ways, invert and hue/saturation layers
// saved at every depth and read back by our layered load and by psd-tools,
// kinds without a block kept as empty pixel layers, and the regrouping of
// adjustment layers that blend clipped layers as a group.

#include "tests/fileformat/native/NativeTestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/DocumentData.h"
#include "document/adjustments/CurvesLevels.h"
#include "document/adjustments/HueSaturation.h"
#include "document/adjustments/TonalAdjustments.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "fileformat/psd/PsdKeys.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

namespace PsdAdjustmentTestFile {

namespace {

using Pelor::IPoint;
using Pelor::ISize;
using Pelor::DataStorage::DataChannel;
using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using Pelor::Test::Native::patternChannel;
using Pelor::Test::Native::patternPlane;
using namespace Pelor::Test::Psd;

constexpr uint32_t kRgb = 0x201C;
constexpr double kPi = 3.14159265358979323846;

QByteArray tagged(const char* key, const QByteArray& body)
{
    return Bytes().text("8BIM").text(key).u32(uint32_t(body.size())).raw(body).data;
}

// A one-layer file (a layer "L" of one pixel, or of none with its four
// channels empty as the editor writes an adjustment layer) whose record ends
// with the blocks.
QByteArray oneLayerFile(const QByteArray& blocks, bool empty = false)
{
    Bytes record;
    if (empty)
        record.u32(0).u32(0).u32(0).u32(0).u16(4).u16(0xFFFF).u32(2).u16(0).u32(2).u16(1).u32(2).u16(2).u32(2);
    else
        record.u32(0).u32(0).u32(1).u32(1).u16(1).u16(0xFFFF).u32(3);
    record.text("8BIMnorm").u8(255).u8(0).u8(8).u8(0);
    const QByteArray extra = Bytes().u32(0).u32(0).u8(1).text("L").u16(0).data + blocks;
    record.u32(uint32_t(extra.size())).raw(extra);
    Bytes info;
    if (empty)
        info.u16(1).raw(record.data).u16(0).u16(0).u16(0).u16(0);
    else
        info.u16(1).raw(record.data).u16(0).u8(255).u8(0);
    Bytes section;
    section.u32(uint32_t(info.size())).raw(info.data).u32(0);
    Bytes file = header(3, 1, 1, 8, 3);
    file.u32(0).u32(0).u32(uint32_t(section.size())).raw(section.data).u16(0).zeros(3);
    return file.data;
}

// The records of a one-layer file whose record ends with the blocks.
std::vector<PsdLayerRecord> recordsWith(const QByteArray& blocks)
{
    MemoryFile m(oneLayerFile(blocks));
    readHeaderToLayers(*m.file);
    return m.file->layerRecords;
}

// The length and body of the block with the key in the written blocks, as
// hex; "absent" when the record wrote none.
std::string blockOf(const PsdLayerRecord& record, const char* key)
{
    MemoryWriter w;
    w.file->WriteAdditionalLayerInfo(record);
    const QByteArray& data = w.data;
    for (int at = 0; at + 12 <= data.size();) {
        const uint32_t length = (uint32_t(uint8_t(data[at + 8])) << 24) | (uint32_t(uint8_t(data[at + 9])) << 16) |
                                (uint32_t(uint8_t(data[at + 10])) << 8) | uint32_t(uint8_t(data[at + 11]));
        if (data.mid(at + 4, 4) == key)
            return data.mid(at + 8, 4 + int(length)).toHex().toStdString();
        at += 12 + int(length);
    }
    return "absent";
}

std::string paramsText(const HueSaturationParams& p)
{
    std::string out = p.Colorize ? "colorize " : "";
    if (p.Colorize)
        out += QString::asprintf("%g %g %g | ", double(p.HueColorize), double(p.SaturationColorize),
                                 double(p.LightnessColorize))
                   .toStdString();
    for (int r = 0; r < 7; ++r) {
        const HueRange& h = p.ranges[r];
        out += QString::asprintf("%.2f %.2f %.2f", double(h.Hue) * 180 / kPi, double(h.Saturation),
                                 double(h.Lightness))
                   .toStdString();
        if (r > 0)
            out += QString::asprintf(" [%.1f %.1f %.1f %.1f]", double(h.pH0) * 180 / kPi, double(h.pH1) * 180 / kPi,
                                     double(h.pH2) * 180 / kPi, double(h.pH3) * 180 / kPi)
                       .toStdString();
        out += r < 6 ? "; " : "";
    }
    return out;
}

// Master hue 90 degrees, saturation 0.25, lightness -0.5; the Reds range
// bounded by -pi, 0, pi/2, pi with hue -45 degrees, 0.1, 1.
Adjustment::ptr_t exampleHueSaturation(bool colorize)
{
    Adjustment_HueSaturation* hs = new Adjustment_HueSaturation();
    Adjustment::ptr_t adjustment(hs);
    HueRange& master = hs->params.ranges[0];
    master.Hue = float(kPi / 2);
    master.Saturation = 0.25f;
    master.Lightness = -0.5f;
    HueRange& reds = hs->params.ranges[1];
    reds.pH0 = float(-kPi);
    reds.pH1 = 0.0f;
    reds.pH2 = float(kPi / 2);
    reds.pH3 = float(kPi);
    reds.Hue = float(-kPi / 4);
    reds.Saturation = 0.1f;
    reds.Lightness = 1.0f;
    if (colorize) {
        hs->params.Colorize = true;
        hs->params.HueColorize = 2.1f;
        hs->params.SaturationColorize = 0.4f;
        hs->params.LightnessColorize = -0.3f;
    }
    return adjustment;
}

PsdLayerRecord recordWith(const Adjustment::ptr_t& adjustment)
{
    PsdLayerRecord record;
    record.adjustment = adjustment;
    return record;
}

// Written bytes: length 100, version 2, colorize flag and pad, colorization
// values, master 90 25 -50, then the Reds range 0 180 270 360 -45 10 100.
TEST(PsdAdjustment, BlocksAreWrittenWithTheFormatsValues)
{
    const std::string plain = blockOf(recordWith(exampleHueSaturation(false)), "hue2");
    ASSERT_EQ(plain.size(), 8u + 200u);
    EXPECT_EQ(plain.substr(0, 68), "00000064"
                                   "0002"
                                   "00"
                                   "00"
                                   "000000000000"
                                   "005a0019ffce"
                                   "000000b4010e0168ffd3000a0064");
    // The Yellows keep their default bounds, -165 -135 -105 -75 degrees
    // from the hue angle minus pi, and no changes.
    EXPECT_EQ(plain.substr(68, 28), "000f002d004b0069000000000000");
    // Colorized: hue 2.1 hundreds of degrees, saturation 0.4, lightness -0.3.
    EXPECT_EQ(blockOf(recordWith(exampleHueSaturation(true)), "hue2").substr(8, 20), "0002"
                                                                                     "01"
                                                                                     "00"
                                                                                     "00d20028ffe2");
    EXPECT_EQ(blockOf(recordWith(Adjustment::ptr_t(new Adjustment_Invert())), "nvrt"), "00000000");
    EXPECT_EQ(blockOf(recordWith(Adjustment::ptr_t(new Adjustment_Invert())), "hue2"), "absent");
    // A kind this format does not carry writes no block.
    EXPECT_EQ(blockOf(recordWith(Adjustment::ptr_t(new Adjustment_Levels())), "hue2"), "absent");
    EXPECT_EQ(blockOf(recordWith(Adjustment::ptr_t(new Adjustment_Levels())), "nvrt"), "absent");
    EXPECT_EQ(blockOf(PsdLayerRecord(), "nvrt"), "absent");
}

struct ReadCase {
    const char* name;
    QByteArray blocks;
    // "none", "invert" or the parameters as paramsText gives them.
    std::string expected;
};

QByteArray hueBody(bool colorize, const std::vector<int16_t>& values, int padTo)
{
    Bytes b;
    b.u16(2).u8(colorize ? 1 : 0).u8(0);
    for (int16_t v : values)
        b.u16(uint16_t(v));
    while (int(b.size()) < padTo)
        b.u8(0);
    return b.data;
}

TEST(PsdAdjustment, BlocksAreReadIntoAdjustments)
{
    const std::string zeroRange = "; 0.00 0.00 0.00 [-180.0 -180.0 -180.0 -180.0]";
    const ReadCase cases[] = {
        {"invert", tagged("nvrt", {}), "invert"},
        // Master 30 degrees, 25, -10; Reds 0 180 270 360 with 45, -100, 50;
        // the other ranges all 0.
        {"hue/saturation", tagged("hue2", hueBody(false, {0, 0, 0, 30, 25, -10, 0, 180, 270, 360, 45, -100, 50}, 100)),
         "30.00 0.25 -0.10; 45.00 -1.00 0.50 [-180.0 0.0 90.0 180.0]" + zeroRange + zeroRange + zeroRange + zeroRange +
             zeroRange},
        // Colorized, 10 bytes: hue 210 degrees, saturation 40, lightness
        // -30; the ranges keep their defaults.
        {"colorized", tagged("hue2", hueBody(true, {210, 40, -30}, 10)),
         "colorize 2.1 0.4 -0.3 | 0.00 0.00 0.00; 0.00 0.00 0.00 [135.0 165.0 -165.0 -135.0]; 0.00 0.00 0.00 "
         "[-165.0 -135.0 -105.0 -75.0]; 0.00 0.00 0.00 [-105.0 -75.0 -45.0 -15.0]; 0.00 0.00 0.00 [-45.0 -15.0 15.0 "
         "45.0]; 0.00 0.00 0.00 [15.0 45.0 75.0 105.0]; 0.00 0.00 0.00 [75.0 105.0 135.0 165.0]"},
        // A colorize hue is an angle: -120 degrees is 240, 450 is 90.
        {"colorized at -120 degrees", tagged("hue2", hueBody(true, {-120, 40, -30}, 10)),
         "colorize 2.4 0.4 -0.3 | 0.00 0.00 0.00; 0.00 0.00 0.00 [135.0 165.0 -165.0 -135.0]; 0.00 0.00 0.00 "
         "[-165.0 -135.0 -105.0 -75.0]; 0.00 0.00 0.00 [-105.0 -75.0 -45.0 -15.0]; 0.00 0.00 0.00 [-45.0 -15.0 15.0 "
         "45.0]; 0.00 0.00 0.00 [15.0 45.0 75.0 105.0]; 0.00 0.00 0.00 [75.0 105.0 135.0 165.0]"},
        {"colorized at 450 degrees", tagged("hue2", hueBody(true, {450, 40, -30}, 10)),
         "colorize 0.9 0.4 -0.3 | 0.00 0.00 0.00; 0.00 0.00 0.00 [135.0 165.0 -165.0 -135.0]; 0.00 0.00 0.00 "
         "[-165.0 -135.0 -105.0 -75.0]; 0.00 0.00 0.00 [-105.0 -75.0 -45.0 -15.0]; 0.00 0.00 0.00 [-45.0 -15.0 15.0 "
         "45.0]; 0.00 0.00 0.00 [15.0 45.0 75.0 105.0]; 0.00 0.00 0.00 [75.0 105.0 135.0 165.0]"},
        // Too short for its fields: no adjustment, the layer keeps its
        // pixels.
        {"short", tagged("hue2", hueBody(false, {0, 0, 0, 30, 25}, 0)), "none"},
        {"tiny", tagged("hue2", Bytes().u16(2).data), "none"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PsdLayerRecord> records = recordsWith(c.blocks);
        ASSERT_EQ(records.size(), 1u);
        const Adjustment* adjustment = records[0].adjustment.get();
        if (c.expected == "none") {
            EXPECT_EQ(adjustment, nullptr);
        } else if (c.expected == "invert") {
            ASSERT_NE(adjustment, nullptr);
            EXPECT_EQ(adjustment->Type(), 6);
        } else {
            ASSERT_NE(adjustment, nullptr);
            ASSERT_EQ(adjustment->Type(), 4);
            EXPECT_EQ(paramsText(static_cast<const Adjustment_HueSaturation*>(adjustment)->params), c.expected);
        }
    }
}

// Every adjustment block the format has, each the one adjustment of a
// layer: the kinds this reader does not draw load as the layer's pixels
// (none here) and the load says so in words, naming the layer and the kind
// its key stands for, as no damage (the file is sound); invert and
// hue/saturation load as adjustments without a word.
TEST(PsdAdjustment, KindsNotDrawnAreToldOnRead)
{
    struct Row {
        const char* key;
        const char* kind; // the words for it; empty for a kind drawn here
    };
    const Row rows[] = {
        {"levl", "levels"},          {"curv", "curves"},
        {"brit", "brightness/contrast"}, {"CgEd", "brightness/contrast"},
        {"blnc", "colour balance"},  {"hue ", "hue/saturation"},
        {"selc", "selective colour"}, {"mixr", "channel mixer"},
        {"grdm", "gradient map"},    {"thrs", "threshold"},
        {"post", "posterize"},       {"vibA", "vibrance"},
        {"expA", "exposure"},        {"phfl", "photo filter"},
        {"clrL", "colour lookup"},   {"blwh", "black and white"},
        {"nvrt", ""},                {"hue2", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const std::string key = row.key;
        const QByteArray body = key == "hue2" ? hueBody(false, {0, 0, 0, 30, 25, -10}, 100)
                                : key == "nvrt" ? QByteArray()
                                                : Bytes().u16(1).u16(0).data;
        const LoadedDocument loaded = loadDocument(oneLayerFile(tagged(row.key, body), true), false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
        const LayerGroup::ChildList top = loaded.document->Root()->Children();
        ASSERT_EQ(top.size(), 1u);
        if (*row.kind == '\0') {
            EXPECT_EQ(top[0]->Kind(), Layer::AdjustKind);
            EXPECT_TRUE(loaded.notes.isEmpty()) << loaded.notes.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        EXPECT_NE(top[0]->Kind(), Layer::AdjustKind);
        ASSERT_EQ(loaded.notes.size(), 1);
        EXPECT_EQ(loaded.notes.front().toStdString(),
                  std::string("the layer \"L\": its ") + row.kind +
                      " adjustment is not drawn here, so the layers below it show without it (the layer is read as "
                      "the pixels the file holds for it)");
    }
}

// The records bottom first as letters: a named record by its name, a new
// closed folder as C and a new divider as d.
std::string recordLetters(const std::vector<PsdLayerRecord>& records)
{
    std::string out;
    for (const PsdLayerRecord& record : records)
        out += !record.name.isEmpty()                   ? record.name.toStdString()
               : record.sectionType == PsdClosedFolder ? std::string("C")
               : record.sectionType == PsdSectionEnd   ? std::string("d")
                                                       : std::string("?");
    return out;
}

// Regrouping on hand-made records, bottom first: L layer, A adjustment,
// D divider, F open folder; lower case blends clipped layers as a group,
// and "a" is also clipped to the layer below ("b" is not). New records show
// as C (closed folder) and d (divider).
TEST(PsdAdjustment, ClippedAdjustmentsAreGroupedWithTheLayerOrFolderBelow)
{
    const std::pair<const char*, const char*> cases[] = {
        // The clipped adjustment and the layer below go into a closed group.
        {"Lla", "Ldla" "C"},
        {"LlA", "LlA"},
        {"LLa", "LLa"},
        // Not clipped: it keeps reaching every layer below.
        {"Llb", "Llb"},
        // Never with the bottom record.
        {"la", "la"},
        // Two clipped adjustments: the upper group holds the lower one's.
        {"Llaa", "LddlaCaC"},
        // A folder below: the new group closes with the folder's own
        // divider, past the groups nested inside it.
        {"LDLDLFfa", "LdDLDLFfaC"},
        // The bottom of a group is never grouped across its divider.
        {"LdaF", "LdaF"},
        {"LDLFA", "LDLFA"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        MemoryFile m(QByteArray(26, '\0'));
        for (const char* p = input; *p; ++p) {
            PsdLayerRecord record;
            record.name = QString(QChar(*p));
            char up = char(std::toupper(static_cast<unsigned char>(*p)));
            record.blendClipped = up != *p ? 1 : 0;
            record.clipping = *p == 'a' ? 1 : 0;
            if (up == 'B')
                up = 'A';
            record.sectionType = up == 'D' ? PsdSectionEnd : up == 'F' ? PsdOpenFolder : PsdLayer;
            if (up == 'A')
                record.adjustment = Adjustment::ptr_t(new Adjustment_Invert());
            m.file->layerRecords.push_back(record);
        }
        m.file->NormalizeLayerGroups();
        EXPECT_EQ(recordLetters(m.file->layerRecords), expected);
    }
}

// The records of a file with a layer, a layer that blends clipped layers as
// a group, and a clipped invert layer above them (bottom first), whose
// layer and mask section holds the layer information and then `tail`, of
// which only the first `counted` bytes (all when negative) lie inside the
// section's length.
std::vector<PsdLayerRecord> clippedGroupRecords(const QByteArray& tail, int counted = -1)
{
    Bytes records;
    for (const char* name : {"L", "l", "a"}) {
        const bool adjustment = name[0] == 'a';
        records.u32(0).u32(0).u32(1).u32(1).u16(1).u16(0xFFFF).u32(3);
        records.text("8BIMnorm").u8(255).u8(adjustment ? 1 : 0).u8(8).u8(0);
        QByteArray blocks;
        if (name[0] != 'L')
            blocks += tagged("clbl", Bytes().u8(1).zeros(3).data);
        if (adjustment)
            blocks += tagged("nvrt", QByteArray());
        const QByteArray extra = Bytes().u32(0).u32(0).u8(1).text(name).u16(0).data + blocks;
        records.u32(uint32_t(extra.size())).raw(extra);
    }
    Bytes info;
    info.u16(3).raw(records.data);
    for (int i = 0; i < 3; ++i)
        info.u16(0).u8(255);
    info.u8(0);
    const int length = 4 + info.size() + (counted < 0 ? tail.size() : counted);
    Bytes file = header(3, 1, 1, 8, 3);
    file.u32(0).u32(0).u32(uint32_t(length)).u32(uint32_t(info.size())).raw(info.data).raw(tail);
    file.u16(0).zeros(3);
    MemoryFile m(file.data);
    readHeaderToLayers(*m.file);
    return m.file->layerRecords;
}

// A layer section that ends before its global layer mask (no length, part
// of one, or a length past the section's end) still regroups what it read:
// the clipped adjustment gets its group.
TEST(PsdAdjustment, ASectionEndingShortStillGroupsItsClippedAdjustments)
{
    const struct {
        const char* name;
        QByteArray tail;
        int counted;
    } cases[] = {
        {"whole section", Bytes().u32(0).data, -1},
        {"no global mask", QByteArray(), -1},
        {"two bytes of its length", Bytes().u16(0).data, -1},
        {"its length cut by the section's", Bytes().u32(0).zeros(8).data, 2},
        {"its length past the section's end", Bytes().u32(1000).data, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordLetters(clippedGroupRecords(c.tail, c.counted)), "LdlaC");
    }
}

Layer::ptr_t pixelLayer(const QString& name, int type, const ISize& size, IPoint offset, uint32_t seed)
{
    RasterLayer* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetName(name);
    raster->SetPlane(patternPlane(kRgb, type, size, seed));
    raster->SetChannels(kRgb);
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    raster->SetOffset(offset);
    return layer;
}

// Adds the layer at the top of the root group.
void addOnTop(const DocumentData::ptr_t& document, Layer::ptr_t layer) { document->AddLayer(layer, 0, 0, 1); }

Layer::ptr_t adjustLayer(const QString& name, const Adjustment::ptr_t& adjustment, float opacity = 1.0f)
{
    AdjustLayer* adjust = new AdjustLayer();
    Layer::ptr_t layer(adjust);
    adjust->SetName(name);
    adjust->SetAdjustment(adjustment);
    adjust->SetChannels(kRgb);
    LayerCombiner::ptr_t combiner(new LayerCombiner());
    combiner->SetOpacity(opacity);
    adjust->SetCombiner(combiner);
    return layer;
}

// Bottom to top: a pixel layer, a masked invert layer at half opacity, a
// hue/saturation layer, a colorized one and a levels layer.
DocumentData::ptr_t adjustmentDocument(int type)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(kRgb);
    document->SetColorType(type);
    document->SetSize(ISize(60, 40));
    addOnTop(document, pixelLayer(QStringLiteral("Bottom"), type, ISize(60, 40), IPoint(0, 0), 1));
    Layer::ptr_t invert = adjustLayer(QStringLiteral("Invert"), Adjustment::ptr_t(new Adjustment_Invert()), 0.5f);
    invert->SetMask(DataChannel::shared_ptr_t(new DataChannel(patternChannel(ISize(40, 30), -1, 7))));
    invert->SetMaskOffset(IPoint(10, 5));
    invert->SetChannels(kRgb | Layer::kMaskBit.bits());
    document->AddLayer(invert, 0, 0, 1);
    addOnTop(document, adjustLayer(QStringLiteral("Hue"), exampleHueSaturation(false)));
    addOnTop(document, adjustLayer(QStringLiteral("Tint"), exampleHueSaturation(true)));
    addOnTop(document, adjustLayer(QStringLiteral("Levels"), Adjustment::ptr_t(new Adjustment_Levels())));
    return document;
}

struct DepthCase {
    const char* name;
    int type;
    uint16_t version;
};

const DepthCase kDepthCases[] = {
    {"psd8", -1, 1}, {"psd16", -2, 1}, {"psd32", -3, 1}, {"psb8", -1, 2}, {"psb16", -2, 2}, {"psb32", -3, 2},
};

class PsdAdjustmentLayers : public ::testing::TestWithParam<DepthCase> {};

TEST_P(PsdAdjustmentLayers, LoadBackWithTheirParametersAndMasks)
{
    const DepthCase& c = GetParam();
    const DocumentData::ptr_t document = adjustmentDocument(c.type);
    const PixelPlane::ptr_t composite = patternPlane(kRgb, c.type, ISize(60, 40), 9);
    const LoadedDocument loaded = loadDocument(saveDocument(document, *composite, c.version));
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const LayerGroup::ChildList layers = loaded.document->Root()->Children();
    ASSERT_EQ(layers.size(), 5u);
    // A kind without a block comes back as a layer without pixels, never as
    // a fill of the document.
    EXPECT_EQ(layers[0]->Name(), QStringLiteral("Levels"));
    EXPECT_EQ(layers[0]->Kind(), Layer::RasterKind);
    EXPECT_TRUE(!layers[0]->GetPlane() || layers[0]->GetBounds().isEmpty());
    const LayerGroup::ChildList original = document->Root()->Children();
    for (size_t k = 1; k < 4; ++k) {
        SCOPED_TRACE(k);
        const Layer& layer = *layers[k];
        ASSERT_EQ(layer.Kind(), Layer::AdjustKind);
        EXPECT_EQ(layer.Name(), original[k]->Name());
        EXPECT_EQ(layer.Flags() & 0x29u, 0x29u);
        const auto& adjustment = static_cast<const AdjustLayer&>(layer).GetAdjustment();
        const auto& expected = static_cast<const AdjustLayer&>(*original[k]).GetAdjustment();
        ASSERT_TRUE(adjustment);
        EXPECT_TRUE(adjustment->IsEqual(expected.get()));
        EXPECT_TRUE(layer.Effects().empty());
    }
    const Layer& invert = *layers[3];
    EXPECT_FLOAT_EQ(invert.Combiner()->Opacity(), 128.0f / 255.0f);
    ASSERT_TRUE(invert.Mask());
    EXPECT_EQ(invert.MaskOffset(), Pelor::DPoint(10, 5));
    EXPECT_TRUE(invert.Channels().contains(14));
    // The mask read at the file's depth holds the original's levels.
    EXPECT_EQ(Pelor::Test::Native::elementsOf(*invert.Mask()),
              Pelor::Test::Native::elementsAs(*original[3]->Mask(), invert.Mask()->elementType()));
}

// psd-tools reads the kinds, the values of the blocks and the mask.
TEST_P(PsdAdjustmentLayers, PsdToolsReadsTheAdjustmentBlocks)
{
    const DepthCase& c = GetParam();
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is needed";
    const PixelPlane::ptr_t composite = patternPlane(kRgb, c.type, ISize(60, 40), 9);
    QTemporaryDir dir;
    const QString path =
        writeTemp(dir, c.version == 2 ? "adj.psb" : "adj.psd", saveDocument(adjustmentDocument(c.type), *composite, c.version));
    QByteArray reference;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "psd = PSDImage.open(sys.argv[1])\n"
                                            "for layer in psd:\n"
                                            "    print(layer.name, layer.kind, layer.opacity)\n"
                                            "    if layer.kind == 'huesaturation':\n"
                                            "        print(layer.enable_colorization, layer.colorization, layer.master,\n"
                                            "              layer.data[0], layer.data[1])\n"
                                            "    if layer.mask is not None:\n"
                                            "        print('mask', layer.mask.bbox)\n"),
                             {path}, &reference));
    EXPECT_EQ(reference.toStdString(), "Bottom pixel 255\n"
                                       "Invert invert 128\n"
                                       "mask (10, 5, 50, 35)\n"
                                       "Hue huesaturation 255\n"
                                       "0 (0, 0, 0) (90, 25, -50) [(0, 180, 270, 360), (-45, 10, 100)] "
                                       "[(15, 45, 75, 105), (0, 0, 0)]\n"
                                       "Tint huesaturation 255\n"
                                       "1 (210, 40, -30) (90, 25, -50) [(0, 180, 270, 360), (-45, 10, 100)] "
                                       "[(15, 45, 75, 105), (0, 0, 0)]\n"
                                       "Levels pixel 255\n");
}

INSTANTIATE_TEST_SUITE_P(Depths, PsdAdjustmentLayers, ::testing::ValuesIn(kDepthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An adjustment layer clipped to the layer below, both blending clipped
// layers as a group, loads inside a new closed group with that layer.
TEST(PsdAdjustment, AClippedAdjustmentLoadsInAClosedGroupWithTheLayerBelow)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(kRgb);
    document->SetColorType(-1);
    document->SetSize(ISize(30, 20));
    addOnTop(document, pixelLayer(QStringLiteral("Bottom"), -1, ISize(30, 20), IPoint(0, 0), 1));
    Layer::ptr_t base = pixelLayer(QStringLiteral("Base"), -1, ISize(10, 10), IPoint(3, 4), 2);
    base->SetFlags(base->Flags() | 0x800);
    document->AddLayer(base, 0, 0, 1);
    Layer::ptr_t tint = adjustLayer(QStringLiteral("Tint"), exampleHueSaturation(true));
    tint->SetFlags(tint->Flags() | 0x800 | Layer::ClippedToBelow);
    document->AddLayer(tint, 0, 0, 1);
    const PixelPlane::ptr_t composite = patternPlane(kRgb, -1, ISize(30, 20), 9);
    const LoadedDocument loaded = loadDocument(saveDocument(document, *composite, 1));
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const LayerGroup::ChildList top = loaded.document->Root()->Children();
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(top[0]->Kind(), Layer::GroupKind);
    EXPECT_TRUE(top[0]->Flags() & Layer::GroupCollapsed);
    EXPECT_EQ(top[1]->Name(), QStringLiteral("Bottom"));
    const LayerGroup::ChildList inside = static_cast<const LayerGroup&>(*top[0]).Children();
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[0]->Name(), QStringLiteral("Tint"));
    EXPECT_EQ(inside[0]->Kind(), Layer::AdjustKind);
    EXPECT_EQ(inside[1]->Name(), QStringLiteral("Base"));
    EXPECT_EQ(inside[1]->Offset(), Pelor::DPoint(3, 4));
}

} // namespace

} // namespace PsdAdjustmentTestFile
