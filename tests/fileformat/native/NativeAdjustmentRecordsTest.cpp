// The parameters of adjustment layers in the native format (sub-block 34 of
// an adjustment-layer record). Every kind with values away from its
// defaults: the block's bytes against the layout built here field by field
// from the format's table, those bytes read back into the same values, and a
// document holding every kind saved and reopened with each value bit for
// bit. Then the layout's own rules (channel order, the older hue/saturation
// block, the opaque photo-filter colour, the noise map's dithering), the
// scene graph's composite of each kind over a raster layer equal before
// saving and after reopening, and a table of hostile blocks: counts past the
// block, short blocks, values that are not numbers or lie outside the kinds'
// ranges.

#include "NativeFixtureWriter.h"
#include "NativeTestSupport.h"

#include "document/adjustments/AdjustmentKinds.h"
#include "document/adjustments/ColorAdjustments.h"
#include "document/adjustments/ColorFilters.h"
#include "document/adjustments/CurvesLevels.h"
#include "document/adjustments/GradientMaps.h"
#include "document/adjustments/HueSaturation.h"
#include "document/adjustments/LUT3D.h"
#include "document/adjustments/LUT3DLibrary.h"
#include "document/adjustments/PixelAdjustments.h"
#include "document/adjustments/SelectiveColor.h"
#include "document/adjustments/TonalAdjustments.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "fileformat/native/PelorLayerRecords.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <functional>
#include <limits>

namespace {

using namespace Pelor::Test::Native;
using namespace Pelor::Document;
using Pelor::ISize;
using Pelor::DataStorage::ColorExchange;
using Pelor::DataStorage::GradientData;

// Checks parameter blocks mostly by their bytes: paramsBytesOf writes an adjustment to memory, and
// readAdjustment wraps a block in a one-layer file, loads it and returns the layer's adjustment.
// The rows of adjustKindCases drive the layout, reopening and composite tests, while those of
// adjustHostileCases pair a bad block with an error or a check. Type() numbers differ from stored
// codes, and this array maps the first to the second: type 3 gives 10, type 5 gives 3. Tables
// registered in the shared LUT3DLibrary outlast the step that read them, so the steps that depend
// on them use separate names.
const uint32_t kAdjustCodes[16] = {1, 2, 4, 10, 5, 3, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16};

// The bytes the writer gives for the adjustment's parameters.
QByteArray paramsBytesOf(const Adjustment& adjustment)
{
    // Only the parameters are written, with no record around them, so the result can be compared
    // with a block built by hand or passed to adjustRecord as it is.
    Memory mem;
    FF::PelorFileStruct file(&mem.buffer);
    FF::WriteAdjustmentParams(file, adjustment);
    return mem.data;
}

// An adjustment-layer record of the stored code with a parameters block.
QByteArray adjustRecord(uint32_t code, const QByteArray& params, uint32_t id = 3)
{
    LayerHeader header;
    header.id = id;
    header.name = QStringLiteral("Adjust");
    Bytes fields;
    fields.raw(header.bytes()).u32(code);
    // Code 15, the 3D lookup table, has one more 32-bit number in its fields, ahead of the
    // sub-blocks.
    if (code == 15)
        fields.u32(16);
    return block(fields, {{34, params}});
}

// The adjustment of the single layer of a file; null (error set) when the
// file does not load.
Adjustment::ptr_t readAdjustment(uint32_t code, const QByteArray& params, QString* error)
{
    const NamedDocumentList list = loadDocuments(documentFile({{0x80000a, adjustRecord(code, params)}}), error);
    // Null can mean two things to a caller: the file did not load, or it loaded and the layer has
    // no adjustment, as with an unknown code. Only the first sets error.
    if (list.documents.empty())
        return Adjustment::ptr_t();
    const Layer& layer = *list.documents[0].document->Root()->Children().at(0);
    const auto* adjust = qobject_cast<const AdjustLayer*>(&layer);
    EXPECT_TRUE(adjust);
    // The pointer is used after the loaded list is gone, so it has to share ownership of the
    // adjustment.
    return adjust ? adjust->GetAdjustment() : Adjustment::ptr_t();
}

// The adjustment as its kind; a failure (and a fresh one) for any other.
template <class A>
const A* kind(const Adjustment::ptr_t& adjustment)
{
    // The result is borrowed from the adjustment and is valid only while a caller holds that. A
    // null adjustment fails the cast as well and ends in the failure below.
    if (const auto* k = dynamic_cast<const A*>(adjustment.get()))
        return k;
    // ADD_FAILURE records the failure and goes on, so callers can read fields of the default
    // object below without a null check.
    ADD_FAILURE() << "not the expected kind";
    static const A fresh;
    return &fresh;
}

ColorExchange rgbOf(float r, float g, float b)
{
    ColorExchange c(Pelor::DataStorage::ColorSpace_RGB);
    c.values[0] = r;
    c.values[1] = g;
    c.values[2] = b;
    // The fourth value is set too, so that no component depends on what the constructor leaves.
    c.values[3] = 1.0f;
    return c;
}

// A table of two 1D entries a curve and a grid of 2 points a side whose
// values the test can recognise; the stages marked as a table file's are.
std::shared_ptr<cLUT_1D3_3D> lutTestTable(float bias)
{
    auto t = std::make_shared<cLUT_1D3_3D>();
    t->Resize1D(2);
    // The bias shows in the first entry, by which the tests tell tables apart: 0.0625 gives
    // 0.1875, 0.125 gives 0.25.
    t->Lut1D[0] = {0.125f + bias, 0.875f};
    t->Lut1D[1] = {0.0f, 1.0f - bias};
    t->Lut1D[2] = {0.25f, 0.75f};
    // The loop below reads what Resize3D leaves in the grid and scales it: with bias 0 a 0 becomes
    // 1 and a 1 becomes 0.5. Two points a side make 2 * 2 * 2 * 3 = 24 values.
    t->Resize3D(2);
    for (size_t i = 0; i < t->Grid3D.data.size(); ++i)
        t->Grid3D.data[i] = 1.0f - t->Grid3D.data[i] * (0.5f + bias);
    // The lookup table test expects these same marks on a table restored from a block.
    t->Valid1D = t->Valid3D = true;
    t->UsedTables = 3;
    return t;
}

// The stored form of a table: name, sizes, curves, grid values.
QByteArray lutTestBlock(const QString& name, const cLUT_1D3_3D& t)
{
    // Both sizes come before any value. For sizes 2 and 2, six curve values and 24 grid values
    // follow, 120 bytes in all.
    Bytes b;
    b.utf16(name).u32(uint32_t(t.Size1D)).u32(uint32_t(t.Size3D()));
    for (const auto& curve : t.Lut1D)
        for (float v : curve)
            b.f32(v);
    for (float v : t.Grid3D.data)
        b.f32(v);
    return b.data;
}

// One kind with values away from its defaults and the block the format's
// table gives for them.
struct AdjustKindCase {
    const char* name;
    // What Type() must return, and the index into kAdjustCodes.
    int type;
    // Makes a new object at each call and leaves it to the caller to own, so one row can serve
    // several layers and tests.
    std::function<Adjustment*()> make;
    // Put together with Bytes and not by the writer; otherwise a mistake made alike in writing and
    // reading would go unseen.
    QByteArray expected;
};

std::vector<AdjustKindCase> adjustKindCases()
{
    std::vector<AdjustKindCase> cases;
    {
        // Entries made for channels 4, 2, 0: stored in ascending channel order.
        Bytes b;
        // The count, then 24 bytes an entry: the channel and five floats, in the order source
        // dark, source light, gamma, target dark, target light. Three entries make 4 + 3 * 24 = 76
        // bytes.
        b.u32(3);
        b.u32(0).f32(0.0625f).f32(0.9375f).f32(1.5f).f32(0.125f).f32(0.875f);
        b.u32(2).f32(0.25f).f32(0.75f).f32(0.5f).f32(0.0f).f32(1.0f);
        b.u32(4).f32(0.0f).f32(1.0f).f32(9.99f).f32(0.3f).f32(0.7f);
        cases.push_back({"Levels", 0,
                         [] {
                             auto* a = new Adjustment_Levels;
                             a->levels[4] = {0.0f, 1.0f, 9.99f, 0.3f, 0.7f};
                             a->levels[2] = {0.25f, 0.75f, 0.5f, 0.0f, 1.0f};
                             a->levels[0] = {0.0625f, 0.9375f, 1.5f, 0.125f, 0.875f};
                             return a;
                         },
                         b.data});
    }
    {
        Bytes b;
        // An entry is the channel, a flag byte for SplineMode, the number of points and the number
        // of samples, then the points as X, Y pairs and the samples. The first takes 13 + 24 = 37
        // bytes, the second 13 + 16 + 16 = 45.
        b.u32(2);
        b.u32(0).u8(1).u32(3).u32(0).f32(0.0f).f32(0.1f).f32(0.5f).f32(0.6f).f32(1.0f).f32(0.95f);
        b.u32(3).u8(0).u32(2).u32(4).f32(0.0f).f32(0.0f).f32(1.0f).f32(1.0f);
        b.f32(0.0f).f32(0.4f).f32(0.7f).f32(1.0f);
        cases.push_back({"Curves", 1,
                         [] {
                             auto* a = new Adjustment_Curves;
                             CurveSpline& c0 = a->curves[0];
                             // SplineMode is left alone here; the flag byte 1 in the expected
                             // block shows that it is on by default.
                             c0.Points = {{0.0f, 0.1f}, {0.5f, 0.6f}, {1.0f, 0.95f}};
                             CurveSpline& c3 = a->curves[3];
                             c3.SplineMode = false;
                             c3.Points = {{0.0f, 0.0f}, {1.0f, 1.0f}};
                             c3.Samples = {0.0f, 0.4f, 0.7f, 1.0f};
                             return a;
                         },
                         b.data});
    }
    cases.push_back({"BrightnessContrast", 2,
                     [] {
                         auto* a = new Adjustment_BrightnessContrast;
                         // Both values are 8-byte doubles in the block, where most kinds store
                         // floats or 32-bit integers.
                         a->params = {25.5, -40.25};
                         return a;
                     },
                     Bytes().f64(25.5).f64(-40.25).data});
    cases.push_back({"VibranceSaturation", 3,
                     [] {
                         auto* a = new Adjustment_VibranceSaturation;
                         a->params = {33.0, -12.5};
                         return a;
                     },
                     Bytes().f64(33.0).f64(-12.5).data});
    {
        Bytes b;
        // The flag, three colorize floats and 7 ranges of 7 floats: 4 + 12 + 196 = 212 bytes. The
        // values are multiples of 1/16 and so exact in a float; range 1, value 2 is 0.125 - 0.5 +
        // 0.0625 = -0.3125.
        b.u32(1).f32(1.25f).f32(0.625f).f32(-0.375f);
        for (int r = 0; r < 7; ++r)
            for (int k = 0; k < 7; ++k)
                b.f32(float(r) * 0.125f - float(k) * 0.25f + 0.0625f);
        cases.push_back({"HueSaturation", 4,
                         [] {
                             auto* a = new Adjustment_HueSaturation;
                             HueSaturationParams& p = a->params;
                             p.Colorize = true;
                             p.HueColorize = 1.25f;
                             p.SaturationColorize = 0.625f;
                             p.LightnessColorize = -0.375f;
                             for (int r = 0; r < 7; ++r) {
                                 // This array sets the order of a range's fields in the block.
                                 // Neighbouring values differ by 0.25, so two swapped neighbours
                                 // show up.
                                 float* f[7] = {&p.ranges[r].Hue, &p.ranges[r].Saturation, &p.ranges[r].Lightness,
                                                &p.ranges[r].pH0, &p.ranges[r].pH1, &p.ranges[r].pH2,
                                                &p.ranges[r].pH3};
                                 for (int k = 0; k < 7; ++k)
                                     *f[k] = float(r) * 0.125f - float(k) * 0.25f + 0.0625f;
                             }
                             return a;
                         },
                         b.data});
    }
    cases.push_back({"ColorBalance", 5,
                     [] {
                         auto* a = new Adjustment_ColorBalance;
                         // The flag is the last member of the struct but the first number of the
                         // block. The outermost values sit at the limits of -100 and 100 and must
                         // pass unchanged.
                         a->params = {-100, -50, -1, 0, 1, 17, 50, 99, 100, true};
                         return a;
                     },
                     Bytes().u32(1).i32(-100).i32(-50).i32(-1).i32(0).i32(1).i32(17).i32(50).i32(99).i32(100).data});
    cases.push_back({"Invert", 6, [] { return new Adjustment_Invert; }, QByteArray()});
    cases.push_back({"Threshold", 7,
                     [] {
                         auto* a = new Adjustment_Threshold;
                         a->threshold = 73;
                         return a;
                     },
                     Bytes().i32(73).data});
    cases.push_back({"Posterize", 8,
                     [] {
                         auto* a = new Adjustment_Posterize;
                         a->levels = 9;
                         // A negative number comes back as it is, for the reader holds only levels
                         // to a range.
                         a->secondValue = -7;
                         return a;
                     },
                     Bytes().i32(9).i32(-7).data});
    cases.push_back({"BlackAndWhite", 9,
                     [] {
                         auto* a = new Adjustment_BlackAndWhite;
                         // The struct has the weights first, then hue, saturation and coloration;
                         // the block starts with coloration 0.3, then hue 0.4 and saturation 0.5,
                         // and ends with the six weights.
                         a->params = {{-1.5f, 2.5f, 0.1f, 0.2f, 3.0f, -2.0f}, 0.4f, 0.5f, 0.3f};
                         return a;
                     },
                     Bytes().f32(0.3f).f32(0.4f).f32(0.5f).f32(-1.5f).f32(2.5f).f32(0.1f).f32(0.2f).f32(3.0f).f32(-2.0f)
                         .data});
    cases.push_back({"PhotoFilter", 10,
                     [] {
                         auto* a = new Adjustment_PhotoFilter;
                         a->params.coef_lightness = 65;
                         // Stored as one number with alpha on top: 255, 10, 200, 30 give
                         // 0xFF0AC81E.
                         a->params.color1 = QColor(10, 200, 30);
                         a->params._IsFilter = false;
                         a->params.filterColor = -1;
                         a->params.preserve_luminosity = true;
                         return a;
                     },
                     Bytes().i32(65).i32(-1).u32(0).u32(1).u32(0xFF0AC81Eu).data});
    {
        Bytes b;
        // UseAlpha and Smoothness, then the gradient's own smooth value, the number of stops and
        // the stops. A stop is its position, two flag bytes, a whole number and a colour.
        b.u32(1).f32(40.0f);
        b.u32(70).u32(3);
        b.f32(0.0f).u8(1).u8(1).u32(100).raw(rgbColor(1.0f, 0.0f, 0.0f));
        b.f32(0.5f).u8(1).u8(0).u32(35).raw(rgbColor(0.0f, 0.5f, 0.25f));
        b.f32(1.0f).u8(0).u8(1).u32(0).raw(rgbColor(0.0f, 0.0f, 1.0f));
        cases.push_back({"GradientMapSolid", 11,
                         [] {
                             auto* a = new Adjustment_GradientMapSolid;
                             a->params.UseAlpha = true;
                             a->params.Smoothness = 40.0f;
                             GradientData& g = a->params.gradient;
                             // Not the same as Smoothness above: the two are stored in different
                             // places and types, and 70 against 40 shows if they are mixed up.
                             g.smooth = 70;
                             g.points.resize(3);
                             g.points[0] = {0.0f, true, true, 100, rgbOf(1, 0, 0)};
                             // With one flag on and the other off here, and the reverse in the
                             // next stop, swapped flag bytes cannot pass.
                             g.points[1] = {0.5f, true, false, 35, rgbOf(0, 0.5f, 0.25f)};
                             g.points[2] = {1.0f, false, true, 0, rgbOf(0, 0, 1)};
                             return a;
                         },
                         b.data});
    }
    cases.push_back({"GradientMapNoise", 12,
                     [] {
                         auto* a = new Adjustment_GradientMapNoise;
                         auto& p = a->params;
                         p.ColorModelType = 2;
                         p.Seed = -12345;
                         p.UseTransparency = true;
                         // The struct is filled with the minimum first, but the block holds the
                         // maximum of each channel before its minimum: 0.9, 0.1, 0.8, 0.2, 0.7,
                         // 0.3.
                         p.Channel1Min = 0.1f;
                         p.Channel1Max = 0.9f;
                         p.Channel2Min = 0.2f;
                         p.Channel2Max = 0.8f;
                         p.Channel3Min = 0.3f;
                         p.Channel3Max = 0.7f;
                         p.Roughness = 75.0f;
                         return a;
                     },
                     Bytes().u32(2).i32(-12345).u32(1).f32(0.9f).f32(0.1f).f32(0.8f).f32(0.2f).f32(0.7f).f32(0.3f)
                         .f32(75.0f).data});
    {
        Bytes b;
        // The flag and nine ranges of four floats, 4 + 144 = 148 bytes. The expressions match
        // those in the maker, because tenths are not exact in a float and only equal rounding
        // gives equal bits. The values stay within -1..1, where the reader holds them.
        b.u32(0);
        for (int r = 0; r < 9; ++r)
            b.f32(r * 0.1f - 0.4f).f32(-r * 0.05f).f32(r * 0.125f - 1.0f).f32(1.0f - r * 0.2f);
        cases.push_back({"SelectiveColor", 13,
                         [] {
                             auto* a = new Adjustment_SelectiveColor;
                             a->params.relative = false;
                             for (int r = 0; r < 9; ++r)
                                 a->params.ranges[r] = {r * 0.1f - 0.4f, -r * 0.05f, r * 0.125f - 1.0f,
                                                        1.0f - r * 0.2f};
                             return a;
                         },
                         b.data});
    }
    cases.push_back({"LUT3D", 14,
                     [] {
                         auto* a = new Adjustment_LUT3D;
                         // Reading this block registers its table in the shared library, and later
                         // reads under the name take that one. The maker and the block must
                         // therefore keep the same bias, or the result would depend on which test
                         // ran first.
                         a->params.Name = QStringLiteral("native-record-kinds.cube");
                         a->params.Table = lutTestTable(0.0f);
                         return a;
                     },
                     lutTestBlock(QStringLiteral("native-record-kinds.cube"), *lutTestTable(0.0f))});
    cases.push_back({"Exposure", 15,
                     [] {
                         auto* a = new Adjustment_Exposure;
                         // In the block these follow in the order exposition, offset, gamma.
                         a->params.exposition = 1.5f;
                         a->params.offset = -0.2f;
                         a->params.gamma = 2.2f;
                         return a;
                     },
                     Bytes().f32(1.5f).f32(-0.2f).f32(2.2f).data});
    return cases;
}

// A row is first tried alone, in both directions, so that a failure points to one kind; then all
// the rows go through whole files.
TEST(NativeAdjustmentRecords, EveryKindIsStoredInItsLayoutAndComesBackBitForBit)
{
    const std::vector<AdjustKindCase> cases = adjustKindCases();
    // A new kind needs a row in the table, an element in kAdjustCodes and a new count here.
    ASSERT_EQ(cases.size(), 16u) << "every kind";

    // The writer's bytes are the table's layout, and reading those bytes
    // gives the same values again.
    for (const AdjustKindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Adjustment> made(c.make());
        // The type picks the stored code below; with a wrong one the block would go to another
        // kind's reader, so the test stops here.
        ASSERT_EQ(made->Type(), c.type);
        // Compared as hex so that a failure prints readable bytes.
        EXPECT_EQ(paramsBytesOf(*made).toHex(), c.expected.toHex());
        QString error;
        // Reads the bytes built by hand and not those just written, so the reader is tested even
        // when the writer's check has failed.
        const Adjustment::ptr_t read = readAdjustment(kAdjustCodes[c.type], c.expected, &error);
        ASSERT_TRUE(read) << error.toStdString();
        EXPECT_EQ(read->Type(), c.type);
        EXPECT_EQ(paramsBytesOf(*read).toHex(), c.expected.toHex());
        // A byte comparison cannot see a field that the writer leaves out, so the kind's own
        // comparison is asked as well.
        EXPECT_TRUE(read->IsEqual(made.get()));
    }

    // A document with one layer of every kind, saved and reopened.
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(ISize(32, 24));
    document->SetChannels(0x201C);
    uint32_t id = 2;
    for (const AdjustKindCase& c : cases) {
        auto* layer = new AdjustLayer();
        layer->SetId(id++);
        layer->SetName(QString::fromLatin1(c.name));
        layer->SetChannels(0x201C);
        layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        // Every layer gets an adjustment of its own from the maker.
        layer->SetAdjustment(Adjustment::ptr_t(c.make()));
        // From here on held owns the layer, and the raw pointer must not be deleted.
        Layer::ptr_t held(layer);
        document->AddLayer(held, 0, 0, 1);
    }
    NamedDocumentList list;
    list.documents.push_back(NamedDocument{document, QStringLiteral("Adjustments")});
    list.current = 0;
    // The saved composite is just a pattern and does not come from the layers; this test compares
    // parameters, not pixels.
    const PixelPlane composite = *patternPlane(0x201C, -1, ISize(32, 24), 7);
    // The same document goes through three codecs, and the parameters must not depend on the
    // choice.
    for (const int codec : {0, 1, 2}) {
        SCOPED_TRACE(codec);
        const NamedDocumentList back = loadDocuments(saveDocuments(list, composite, codec, false));
        ASSERT_EQ(back.documents.size(), 1u);
        const auto& before = document->Root()->Children();
        const auto& after = back.documents[0].document->Root()->Children();
        // Both lists are indexed together below, so differing lengths have to end the test first.
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            // Layers are matched by position; comparing the names as well shows a changed order.
            const auto* a = qobject_cast<const AdjustLayer*>(before[i].get());
            const auto* b = qobject_cast<const AdjustLayer*>(after[i].get());
            ASSERT_TRUE(a && b);
            SCOPED_TRACE(a->Name().toStdString());
            EXPECT_EQ(b->Name(), a->Name());
            ASSERT_TRUE(b->GetAdjustment());
            EXPECT_EQ(b->GetAdjustment()->Type(), a->GetAdjustment()->Type());
            EXPECT_EQ(paramsBytesOf(*b->GetAdjustment()).toHex(), paramsBytesOf(*a->GetAdjustment()).toHex());
            EXPECT_TRUE(b->GetAdjustment()->IsEqual(a->GetAdjustment().get()));
        }
    }
}

// The scene graph's composite of a document.
PixelPlane adjustComposite(const DocumentData::ptr_t& document)
{
    // A new graph for each call carries nothing over from the document before. The order matters:
    // the document is set, validated synchronously, and only then is the picture taken.
    Pelor::Document::Detail::cSceneGraph graph;
    graph.SetDocument(document);
    graph.Validate(Pelor::Document::Detail::SGValidateSync);
    return graph.Composite();
}

// Equal bytes do not prove that a restored setting takes effect. Here each kind is composited from
// the original and from the reopened document, and the pixels are compared.
TEST(NativeAdjustmentRecords, TheCompositeOfEveryKindIsTheSameAfterReopening)
{
    const ISize size(48, 32);
    for (const AdjustKindCase& c : adjustKindCases()) {
        SCOPED_TRACE(c.name);
        DocumentData::ptr_t document(new DocumentData());
        document->SetSize(size);
        document->SetChannels(0x201C);
        auto* raster = new RasterLayer();
        raster->SetId(2);
        raster->SetChannels(0x201C);
        // The pattern must hold pixels that every kind changes, or the check against the raster
        // layer alone fails.
        raster->SetPlane(patternPlane(0x201C, -1, size, 31));
        raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        raster->SetBounds(Pelor::IRect(size), true);
        Layer::ptr_t rasterHeld(raster);
        document->AddLayer(rasterHeld, 0, 0, 1);
        auto* adjust = new AdjustLayer();
        adjust->SetId(3);
        adjust->SetChannels(0x201C);
        adjust->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        // The adjustment acts on the raster layer beneath it, which is why that one was added
        // first.
        adjust->SetAdjustment(Adjustment::ptr_t(c.make()));
        Layer::ptr_t adjustHeld(adjust);
        document->AddLayer(adjustHeld, 0, 0, 1);

        const PixelPlane before = adjustComposite(document);
        // The raster layer alone composites otherwise: the adjustment takes
        // part.
        {
            DocumentData::ptr_t plain(new DocumentData());
            plain->SetSize(size);
            plain->SetChannels(0x201C);
            // The raster layer already belongs to the first document, so the second gets a clone.
            Layer::ptr_t copy(raster->Clone());
            plain->AddLayer(copy, 0, 0, 1);
            // An adjustment ignored both before saving and after reopening would give two equal
            // pictures; this check keeps such a case from passing.
            EXPECT_FALSE(planesIdentical(adjustComposite(plain), before)) << "the adjustment changes the picture";
        }
        NamedDocumentList list;
        list.documents.push_back(NamedDocument{document, QString()});
        list.current = 0;
        const NamedDocumentList back = loadDocuments(saveDocuments(list, before, 1, false));
        ASSERT_EQ(back.documents.size(), 1u);
        // The picture is composited anew from the reopened layers, not taken from the composite
        // stored in the file.
        EXPECT_TRUE(planesIdentical(adjustComposite(back.documents[0].document), before));
    }
}

TEST(NativeAdjustmentRecords, TheLayoutsOwnRules)
{
    QString error;
    // Invert: a block of size 0, read back as an Invert without parameters.
    {
        Layer::ptr_t layer(new AdjustLayer());
        static_cast<AdjustLayer*>(layer.get())->SetAdjustment(Adjustment::ptr_t(new Adjustment_Invert));
        EXPECT_TRUE(paramsBytesOf(*static_cast<AdjustLayer*>(layer.get())->GetAdjustment()).isEmpty());
        // The record still has sub-block 34, only with no bytes in it. For Invert the type and the
        // stored code are both 6.
        const Adjustment::ptr_t read = readAdjustment(6, QByteArray(), &error);
        ASSERT_TRUE(read) << error.toStdString();
        EXPECT_EQ(read->Type(), 6);
    }
    // Hue/saturation: 196 bytes are the older layout (the ranges alone,
    // colorize off with its defaults); 212 the current one.
    {
        Bytes older;
        // Float 0 is the hue of range 0; float 8 is 7 + 1, the second value of range 1. In all 49
        // * 4 = 196 bytes.
        for (int i = 0; i < 49; ++i)
            older.f32(i == 0 ? 0.5f : (i == 8 ? -0.25f : 0.0f));
        ASSERT_EQ(older.data.size(), 196);
        const Adjustment::ptr_t read = readAdjustment(5, older.data, &error);
        ASSERT_TRUE(read) << error.toStdString();
        const HueSaturationParams& p = kind<Adjustment_HueSaturation>(read)->params;
        EXPECT_FALSE(p.Colorize);
        EXPECT_EQ(p.HueColorize, 0.0f);
        // The older block has no colorize values, so 0, 0.25 and 0 come from the object's
        // defaults.
        EXPECT_EQ(p.SaturationColorize, 0.25f);
        EXPECT_EQ(p.LightnessColorize, 0.0f);
        EXPECT_EQ(p.ranges[0].Hue, 0.5f);
        EXPECT_EQ(p.ranges[1].Saturation, -0.25f) << "range 1, second value: float 8";

        Bytes current;
        current.u32(1).f32(2.0f).f32(0.75f).f32(0.5f);
        // Float 48 is 6 * 7 + 6, the last value of the last range, which shows that the reader
        // reaches the end: 4 + 12 + 196 = 212 bytes.
        for (int i = 0; i < 49; ++i)
            current.f32(i == 48 ? 1.0f : 0.0f);
        ASSERT_EQ(current.data.size(), 212);
        const Adjustment::ptr_t now = readAdjustment(5, current.data, &error);
        ASSERT_TRUE(now) << error.toStdString();
        const HueSaturationParams& q = kind<Adjustment_HueSaturation>(now)->params;
        EXPECT_TRUE(q.Colorize);
        EXPECT_EQ(q.SaturationColorize, 0.75f);
        EXPECT_EQ(q.ranges[6].pH3, 1.0f);
    }
    // Photo filter: the colour's alpha is stored in the top byte and read
    // back opaque.
    {
        Adjustment_PhotoFilter filter;
        filter.params.color1 = QColor(1, 2, 3, 128);
        const QByteArray bytes = paramsBytesOf(filter);
        ASSERT_EQ(bytes.size(), 20);
        // The colour follows four 4-byte numbers. As a little-endian number 0x80010203 lies there
        // as 03 02 01 80.
        EXPECT_EQ(bytes.mid(16).toHex(), QByteArray("03020180"));
        const Adjustment::ptr_t read = readAdjustment(11, bytes, &error);
        ASSERT_TRUE(read) << error.toStdString();
        // A QColor made of three values has alpha 255, so the stored 128 must not come back.
        EXPECT_EQ(kind<Adjustment_PhotoFilter>(read)->params.color1, QColor(1, 2, 3));
    }
    // Noise map: dithering is not stored; it reads back as a new map's.
    {
        Adjustment_GradientMapNoise noise;
        noise.params.Dithering = true;
        const QByteArray bytes = paramsBytesOf(noise);
        // Ten values of 4 bytes: model, seed, transparency, six channel limits and roughness.
        EXPECT_EQ(bytes.size(), 40);
        const Adjustment::ptr_t read = readAdjustment(13, bytes, &error);
        ASSERT_TRUE(read) << error.toStdString();
        // Compared with a new map rather than a fixed value, so the test still holds if the
        // default changes.
        EXPECT_EQ(kind<Adjustment_GradientMapNoise>(read)->params.Dithering, Adjustment_GradientMapNoise().params.Dithering);
    }
    // A new adjustment's levels and curves have no entries: n = 0 alone.
    EXPECT_EQ(paramsBytesOf(Adjustment_Levels()).toHex(), QByteArray("00000000"));
    EXPECT_EQ(paramsBytesOf(Adjustment_Curves()).toHex(), QByteArray("00000000"));
    // Bytes after the layout are left alone.
    {
        // Only the first 4 of the 8 bytes are used. A block may thus be longer than its layout,
        // while a shorter one is refused.
        const Adjustment::ptr_t read = readAdjustment(7, Bytes().i32(12).u32(0xDEADBEEF).data, &error);
        ASSERT_TRUE(read) << error.toStdString();
        EXPECT_EQ(kind<Adjustment_Threshold>(read)->threshold, 12);
    }
}

// The 3D lookup table's own rules: the empty name, the size limits, the
// table library's part (its table wins; an unknown name is registered; a
// name that is not one path component stays with the layer), values that
// are no numbers, and the restored table applying.
TEST(NativeAdjustmentRecords, The3DLookupTablesOwnRules)
{
    QString error;
    const float lutNaN = std::numeric_limits<float>::quiet_NaN();
    const float lutInf = std::numeric_limits<float>::infinity();
    // The pointer returned by lutOf points into this, and each call replaces it. A result must not
    // be used after the next call.
    Adjustment::ptr_t held;
    const auto lutOf = [&](const QByteArray& bytes) -> const Adjustment_LUT3D* {
        held = readAdjustment(15, bytes, &error);
        // Only for blocks that should load: a null adjustment counts as a failure here. Steps that
        // expect a refusal call loadDocuments themselves.
        if (!held) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        return kind<Adjustment_LUT3D>(held);
    };

    // An empty name: one zero unit and two zero sizes; reading stops after
    // the name.
    {
        Adjustment_LUT3D empty;
        // The table is set but not written, because without a name the sizes are 0 as well: 2 + 4
        // + 4 = 10 zero bytes.
        empty.params.Table = lutTestTable(0.0f);
        EXPECT_EQ(paramsBytesOf(empty).toHex(), QByteArray("00000000000000000000"));
        // The block ends after the name, so a reader that went on to the sizes would fail.
        const Adjustment_LUT3D* read = lutOf(Bytes().u16(0).data);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->params.Name.isEmpty());
        EXPECT_FALSE(read->params.Table);
        // A name without a table: the sizes are 0.
        Adjustment_LUT3D named;
        named.params.Name = QStringLiteral("x.cube");
        EXPECT_EQ(paramsBytesOf(named).toHex(), Bytes().utf16(QStringLiteral("x.cube")).u32(0).u32(0).data.toHex());
    }

    // Limits: 4096 curve entries and 256 grid points are read (a grid of
    // 256 whose values are missing fails as a short block), 4097 and 257 are
    // not restored and leave the name.
    {
        Bytes big;
        big.utf16(QStringLiteral("native-limits-1d.cube")).u32(4096).u32(0);
        // Entry i of curve k is i / 8192 + k / 8, exact in a float, so the last entry of the last
        // curve can be compared without a tolerance.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 4096; ++i)
                big.f32(float(i) / 8192.0f + float(k) * 0.125f);
        const Adjustment_LUT3D* read = lutOf(big.data);
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->params.Table);
        EXPECT_EQ(read->params.Table->Size1D, 4096);
        EXPECT_EQ(read->params.Table->Lut1D[2][4095], 4095.0f / 8192.0f + 0.25f);

        const NamedDocumentList grid = loadDocuments(
            documentFile({{0x80000a, adjustRecord(15, Bytes().utf16(QStringLiteral("g.cube")).u32(0).u32(256).data)}}),
            &error);
        EXPECT_TRUE(grid.documents.empty());
        // The count is 256 * 256 * 256 * 3 = 50,331,648. The refusal must name it, although the
        // block holds none of the values.
        EXPECT_THAT(error.toStdString(), testing::AllOf(IsRefusal("Read beyond of file!"),
                                          testing::HasSubstr("a table of 0 curve entries and 256 grid points a side: "
                                                             "50,331,648 values of 4 bytes each")));

        // One size over its limit is enough to drop the whole table, even with a valid one beside
        // it, as in 4097 and 2. The blocks end after the sizes, so loading succeeds only if no
        // value is read; 0xFFFFFFFF cubed would also overflow.
        for (const auto& [size1, n] : {std::pair<uint32_t, uint32_t>{4097, 0}, {0, 257}, {4097, 2}, {2, 0xFFFFFFFFu}}) {
            SCOPED_TRACE(testing::Message() << size1 << " " << n);
            const Adjustment_LUT3D* skipped =
                lutOf(Bytes().utf16(QStringLiteral("native-limits.cube")).u32(size1).u32(n).data);
            ASSERT_TRUE(skipped);
            EXPECT_EQ(skipped->params.Name, QStringLiteral("native-limits.cube"));
            EXPECT_FALSE(skipped->params.Table);
        }
        // Values the block cannot hold fail before anything is made.
        const NamedDocumentList shortGrid = loadDocuments(
            documentFile({{0x80000a, adjustRecord(15, lutTestBlock(QStringLiteral("s.cube"), *lutTestTable(0)).chopped(4))}}),
            &error);
        // Just the last of the 30 values is missing, and still no document is made.
        EXPECT_TRUE(shortGrid.documents.empty());
        EXPECT_THAT(error, IsRefusal("Read beyond of file!"));
    }

    LUT3DLibrary* library = LUT3DLibrary::Instance();
    ASSERT_TRUE(library);

    // A name the library knows from its folder: the library's table wins.
    {
        const QString name = QStringLiteral("native-library-wins.cube");
        // The folder has to exist before the file can be opened for writing.
        ASSERT_TRUE(QDir().mkpath(library->UserFolder()));
        QFile file(QDir(library->UserFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The last point is 0.5 in place of 1, and the file has no curves. Both set it apart from
        // the stored table, which has curves of two entries.
        file.write("LUT_3D_SIZE 2\n0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n0.5 0.5 0.5\n");
        // Closing writes out what is still buffered, so it has to come before the library reads
        // the file.
        file.close();
        ASSERT_TRUE(library->AddFile(name));
        const Adjustment_LUT3D* read = lutOf(lutTestBlock(name, *lutTestTable(0.0f)));
        ASSERT_TRUE(read && read->params.Table);
        EXPECT_EQ(read->params.Table->Size1D, 0) << "the file's table has no curves";
        // 2 * 2 * 2 points of three values; the last one, at index 23, is the 0.5 from the file.
        ASSERT_EQ(read->params.Table->Grid3D.data.size(), 24u);
        EXPECT_EQ(read->params.Table->Grid3D.data[23], 0.5f);
    }

    // An unknown name: the stored table is registered under it, and the
    // next document of that name takes the registered one.
    {
        const QString name = QStringLiteral("native-registered.cube");
        const Adjustment_LUT3D* read = lutOf(lutTestBlock(name, *lutTestTable(0.0625f)));
        ASSERT_TRUE(read && read->params.Table);
        // 0.125 plus the bias of 0.0625.
        EXPECT_EQ(read->params.Table->Lut1D[0][0], 0.1875f);
        Adjustment_LUT3D::sParams known;
        known.Name = name;
        // Asks the library directly, to show that the table was registered and not merely kept
        // with the layer.
        ASSERT_TRUE(library->Load(known));
        EXPECT_EQ(known.Table->Lut1D[0][0], 0.1875f);
        // This block's own first entry would be 0.375. The call also replaces held, so read is no
        // longer valid from here.
        const Adjustment_LUT3D* again = lutOf(lutTestBlock(name, *lutTestTable(0.25f)));
        ASSERT_TRUE(again && again->params.Table);
        EXPECT_EQ(again->params.Table->Lut1D[0][0], 0.1875f) << "the library's table wins";
    }

    // A name that is not one path component: kept with the layer, its
    // stored table used, nothing registered and no file touched.
    {
        const QString name = QStringLiteral("../native-outside.cube");
        const Adjustment_LUT3D* read = lutOf(lutTestBlock(name, *lutTestTable(0.125f)));
        ASSERT_TRUE(read && read->params.Table);
        EXPECT_EQ(read->params.Name, name);
        // 0.125 + 0.125, the value of the stored table.
        EXPECT_EQ(read->params.Table->Lut1D[0][0], 0.25f);
        Adjustment_LUT3D::sParams known;
        known.Name = name;
        // Load fails because reading the layer registered nothing under this name, and PathOf
        // gives no path for it.
        EXPECT_FALSE(library->Load(known));
        EXPECT_TRUE(library->PathOf(name).isEmpty());
    }

    // Values that are no numbers take the identity's; the restored stages
    // are marked valid and apply.
    {
        Bytes b;
        b.utf16(QStringLiteral("native-not-numbers.cube")).u32(2).u32(2);
        // The curves are stored one after another: NaN and 0.5, then 0 and infinity, then 0 and 1.
        // In a curve of two entries the identity is 0 and 1, so the first becomes 0, 0.5 and the
        // second 0, 1.
        b.f32(lutNaN).f32(0.5f).f32(0.0f).f32(lutInf).f32(0.0f).f32(1.0f);
        for (int i = 0; i < 24; ++i)
            b.f32(i == 3 ? -lutInf : 1.0f - float(i % 2));
        // In the grid, values at even indexes are 1 and those at odd ones 0, apart from the minus
        // infinity at index 3.
        const Adjustment_LUT3D* read = lutOf(b.data);
        ASSERT_TRUE(read && read->params.Table);
        const cLUT_1D3_3D& t = *read->params.Table;
        EXPECT_EQ(t.Lut1D[0], std::vector<float>({0.0f, 0.5f}));
        EXPECT_EQ(t.Lut1D[1], std::vector<float>({0.0f, 1.0f}));
        EXPECT_EQ(t.Grid3D.data[3], 0.0f) << "the identity's red of the second point";
        EXPECT_TRUE(t.Valid1D);
        EXPECT_TRUE(t.Valid3D);
        EXPECT_EQ(t.UsedTables, 3);
        const float in[3] = {1.0f, 1.0f, 1.0f};
        float out[3];
        t.Evaluate(in, out, true);
        // With red as the slowest axis, the corners where green and blue are 1 are points 3 and 7.
        // Their red values lie at indexes 9 and 21, both odd and therefore 0, so any mix of the
        // two is 0.
        EXPECT_EQ(out[0], 0.0f) << "through the curve (red 1 -> 0.5) and the grid";
    }
}

// A hostile block of one kind: the error it gives, or (none expected) what
// the adjustment holds after reading.
struct AdjustHostileCase {
    const char* name;
    // The code as stored in the record, not the Type() number.
    uint32_t code;
    QByteArray params;
    // When set, loading must fail with this text, and check is not called and may be empty. When
    // null, the document must load.
    const char* error;
    // Has to be filled in wherever error is null, since calling an empty std::function throws.
    std::function<void(const Adjustment::ptr_t&)> check;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Two refusals occur in these rows. A count of entries, points, samples or stops that the block
// cannot hold gives "Damaged file!", while a block that ends before a fixed field gives "Read
// beyond of file!".
std::vector<AdjustHostileCase> adjustHostileCases()
{
    // The floats go in as source dark, source light, gamma, target dark and target light.
    const auto levelsEntry = [](Bytes& b, uint32_t id, float a, float c, float g, float d, float e) {
        b.u32(id).f32(a).f32(c).f32(g).f32(d).f32(e);
    };
    std::vector<AdjustHostileCase> cases;
    cases.push_back({"LevelsCountPastTheBlock", 1, Bytes().u32(0xFFFFFFFFu).data, "Damaged file!", {}});
    // Two entries need 48 bytes after the count and only 24 are there; the complete first entry
    // does not save the block.
    cases.push_back({"LevelsOneEntryShort", 1, Bytes().u32(2).u32(0).f32(0).f32(1).f32(1).f32(0).f32(1).data,
                     "Damaged file!", {}});
    {
        Bytes b;
        b.u32(5);
        levelsEntry(b, 1, kNaN, 1, 1, 0, 1);         // not a number: left out
        levelsEntry(b, 2, 0, 1, 0, 0, 1);            // gamma 0: left out
        levelsEntry(b, 40, 0.2f, 1, 1, 0, 1);        // no colour channel: left out
        levelsEntry(b, 3, -1, 7, 50, -0.5f, 2);      // clamped
        levelsEntry(b, 4, 0.1f, 0.9f, kInf, 0, 1);   // infinite gamma: left out
        cases.push_back({"LevelsValuesHeldToTheirRanges", 1, b.data, nullptr, [](const Adjustment::ptr_t& a) {
                             const auto& levels = kind<Adjustment_Levels>(a)->levels;
                             // Four of the five entries are dropped whole. The one for channel 3
                             // stays, with -1 and -0.5 raised to 0, 7 and 2 lowered to 1, and
                             // gamma 50 lowered to the maximum.
                             ASSERT_EQ(levels.size(), 1u);
                             const auto& p = levels.at(3);
                             EXPECT_EQ(p.SrcDark, 0.0f);
                             EXPECT_EQ(p.SrcLight, 1.0f);
                             EXPECT_EQ(p.Gamma, Adjustment_Levels::kMaxGamma);
                             EXPECT_EQ(p.DstDark, 0.0f);
                             EXPECT_EQ(p.DstLight, 1.0f);
                         }});
    }
    cases.push_back({"CurvesCountPastTheBlock", 2, Bytes().u32(0x40000000u).data, "Damaged file!", {}});
    // At 8 bytes a point the size is 0x20000000 * 8 = 2^32, which would wrap to 0 in 32 bits and
    // seem to fit.
    cases.push_back({"CurvesPointsPastTheBlock", 2, Bytes().u32(1).u32(0).u8(1).u32(0x20000000u).u32(0).data,
                     "Damaged file!", {}});
    cases.push_back({"CurvesSamplesPastTheBlock", 2,
                     Bytes().u32(1).u32(0).u8(1).u32(1).u32(0xFFFFFFFFu).f32(0).f32(0).data, "Damaged file!", {}});
    {
        // Points kept up to the first outside 0..1 or not right of the one
        // before; samples up to the first that is not a number; the entry
        // after them is still read.
        Bytes b;
        b.u32(3);
        // The third point has X 0.4, left of 0.5, so the list ends after two points, though the
        // fourth would again lie to the right.
        b.u32(0).u8(1).u32(4).u32(3).f32(0).f32(0).f32(0.5f).f32(0.5f).f32(0.4f).f32(0.9f).f32(1).f32(1);
        b.f32(0.25f).f32(kNaN).f32(0.5f);
        // Channel 13 is skipped, but its 13 bytes still have to be consumed for the next entry to
        // start in the right place.
        b.u32(13).u8(1).u32(0).u32(0);
        // The only point has X 2 and is dropped, leaving no points; the sample 0.75 is kept all
        // the same.
        b.u32(2).u8(0).u32(1).u32(1).f32(2.0f).f32(0.5f).f32(0.75f);
        cases.push_back({"CurvesKeepTheirValidPrefix", 2, b.data, nullptr, [](const Adjustment::ptr_t& a) {
                             const auto& curves = kind<Adjustment_Curves>(a)->curves;
                             ASSERT_EQ(curves.size(), 2u) << "channel 13 names no colour channel";
                             const CurveSpline& c0 = curves.at(0);
                             ASSERT_EQ(c0.Points.size(), 2u);
                             EXPECT_EQ(c0.Points[1].X, 0.5f);
                             EXPECT_EQ(c0.Samples, std::vector<float>({0.25f}));
                             const CurveSpline& c2 = curves.at(2);
                             EXPECT_FALSE(c2.SplineMode);
                             EXPECT_TRUE(c2.Points.empty());
                             EXPECT_EQ(c2.Samples, std::vector<float>({0.75f}));
                         }});
    }
    cases.push_back({"BrightnessShort", 4, Bytes().f64(1).data, "Read beyond of file!", {}});
    // The two cases differ: a value that is not a number leaves the default 0, while a finite one
    // that is too large is clamped, here to 200.
    cases.push_back({"BrightnessNotNumbersAndTooLarge", 4, Bytes().f64(std::nan("")).f64(1e300).data, nullptr,
                     [](const Adjustment::ptr_t& a) {
                         EXPECT_EQ(kind<Adjustment_BrightnessContrast>(a)->params.brightness, 0.0);
                         EXPECT_EQ(kind<Adjustment_BrightnessContrast>(a)->params.contrast, 200.0);
                     }});
    // Infinity is handled like NaN and is not clamped to the nearer limit: minus infinity gives 0,
    // but -1000 gives -100.
    cases.push_back({"VibranceInfinite", 10, Bytes().f64(-std::numeric_limits<double>::infinity()).f64(-1000).data, nullptr,
                     [](const Adjustment::ptr_t& a) {
                         EXPECT_EQ(kind<Adjustment_VibranceSaturation>(a)->params.Vibrance, 0.0);
                         EXPECT_EQ(kind<Adjustment_VibranceSaturation>(a)->params.Saturation, -100.0);
                     }});
    // 200 bytes are more than the older 196, so the block is read as the current layout and falls
    // 12 bytes short of 212.
    cases.push_back({"HueSaturationBetweenTheLayouts", 5, QByteArray(200, '\0'), "Read beyond of file!", {}});
    cases.push_back({"HueSaturationShorterThanTheOlderLayout", 5, QByteArray(100, '\0'), "Read beyond of file!", {}});
    {
        Bytes b;
        b.u32(7).f32(kNaN).f32(5.0f).f32(-9.0f);
        // Range 0 in block order: hue 100 is held to pi, saturation is not a number, lightness -3
        // becomes -1, and -10 and 10 become -pi and pi.
        b.f32(100.0f).f32(kNaN).f32(-3.0f).f32(-10.0f).f32(10.0f).f32(0).f32(0);
        // Seven of the 49 floats are already written, so the count goes on from there.
        for (int i = 7; i < 49; ++i)
            b.f32(0);
        cases.push_back({"HueSaturationHeldToTheirRanges", 5, b.data, nullptr, [](const Adjustment::ptr_t& a) {
                             const HueSaturationParams& p = kind<Adjustment_HueSaturation>(a)->params;
                             const HueSaturationParams fresh;
                             EXPECT_TRUE(p.Colorize);
                             EXPECT_EQ(p.HueColorize, fresh.HueColorize) << "not a number keeps the field";
                             EXPECT_EQ(p.SaturationColorize, 1.0f);
                             EXPECT_EQ(p.LightnessColorize, -1.0f);
                             EXPECT_NEAR(p.ranges[0].Hue, 3.14159265, 1e-6);
                             EXPECT_EQ(p.ranges[0].Saturation, fresh.ranges[0].Saturation);
                             EXPECT_EQ(p.ranges[0].Lightness, -1.0f);
                             EXPECT_NEAR(p.ranges[0].pH0, -3.14159265, 1e-6);
                             EXPECT_NEAR(p.ranges[0].pH1, 3.14159265, 1e-6);
                         }});
    }
    // The flag 2 reads as true. INT32_MIN and INT32_MAX must be clamped directly, since negating
    // INT32_MIN would overflow.
    cases.push_back({"ColorBalanceOutOfRange", 3, Bytes().u32(2).i32(-1000).i32(1000).i32(INT32_MIN).i32(5).i32(0)
                                                      .i32(0).i32(0).i32(0).i32(INT32_MAX).data,
                     nullptr, [](const Adjustment::ptr_t& a) {
                         const auto& p = kind<Adjustment_ColorBalance>(a)->params;
                         EXPECT_TRUE(p.Preserve_Luminocity);
                         EXPECT_EQ(p.Shadows_Cyan_Red, -100);
                         EXPECT_EQ(p.Shadows_Magenta_Green, 100);
                         EXPECT_EQ(p.Shadows_Yellow_Blue, -100);
                         EXPECT_EQ(p.Midtones_Cyan_Red, 5);
                         EXPECT_EQ(p.Highlights_Yellow_Blue, 100);
                     }});
    cases.push_back({"ThresholdOutOfRange", 7, Bytes().i32(1000).data, nullptr, [](const Adjustment::ptr_t& a) {
                         EXPECT_EQ(kind<Adjustment_Threshold>(a)->threshold, 100);
                     }});
    cases.push_back({"PosterizeLevelsHeldTheSecondValueKept", 8, Bytes().i32(-3).i32(123456).data, nullptr,
                     [](const Adjustment::ptr_t& a) {
                         // -3 is raised to two levels, while the second value passes as it is,
                         // however large.
                         EXPECT_EQ(kind<Adjustment_Posterize>(a)->levels, 2);
                         EXPECT_EQ(kind<Adjustment_Posterize>(a)->secondValue, 123456);
                     }});
    cases.push_back({"PosterizeShort", 8, Bytes().i32(4).data, "Read beyond of file!", {}});
    cases.push_back({"BlackAndWhiteOutOfRange", 9,
                     Bytes().f32(kNaN).f32(2).f32(-1).f32(10).f32(-10).f32(kInf).f32(0.5f).f32(0).f32(0).data, nullptr,
                     [](const Adjustment::ptr_t& a) {
                         // The first three floats are coloration, hue and saturation, so the
                         // weights begin with the 10. Coloration and the third weight are not
                         // finite and end as 0; the fourth weight, 0.5, is within range.
                         const auto& p = kind<Adjustment_BlackAndWhite>(a)->params;
                         EXPECT_EQ(p.coloration, 0.0f);
                         EXPECT_EQ(p.hue, 1.0f);
                         EXPECT_EQ(p.saturation, 0.0f);
                         EXPECT_EQ(p.weights[0], Adjustment_BlackAndWhite::kMaxWeight);
                         EXPECT_EQ(p.weights[1], Adjustment_BlackAndWhite::kMinWeight);
                         EXPECT_EQ(p.weights[2], 0.0f);
                         EXPECT_EQ(p.weights[3], 0.5f);
                     }});
    cases.push_back({"PhotoFilterOutOfRange", 11, Bytes().i32(-5).i32(99).u32(7).u32(0).u32(0x00FF8000u).data, nullptr,
                     [](const Adjustment::ptr_t& a) {
                         const auto& p = kind<Adjustment_PhotoFilter>(a)->params;
                         EXPECT_EQ(p.coef_lightness, 0);
                         EXPECT_EQ(p.filterColor, 20);
                         EXPECT_TRUE(p._IsFilter) << "any value but 0 is true";
                         // The stored alpha is 0, yet the colour comes back opaque.
                         EXPECT_EQ(p.color1, QColor(255, 128, 0));
                     }});
    cases.push_back({"GradientMapStopsPastTheBlock", 12, Bytes().u32(0).f32(50).u32(100).u32(0x10000000u).data,
                     "Damaged file!", {}});
    cases.push_back({"GradientMapSmoothnessNotANumber", 12, Bytes().u32(0).f32(kNaN).u32(100).u32(0).data, nullptr,
                     [](const Adjustment::ptr_t& a) {
                         const auto& p = kind<Adjustment_GradientMapSolid>(a)->params;
                         EXPECT_EQ(p.Smoothness, 100.0f);
                         // A count of 0 is accepted and leaves the gradient the stops it was made
                         // with.
                         EXPECT_EQ(p.gradient.points.size(), GradientData().points.size()) << "the default stops";
                     }});
    cases.push_back({"NoiseMapOutOfRange", 13,
                     Bytes().u32(9).u32(0xFFFFFFFFu).u32(1).f32(5).f32(-5).f32(kNaN).f32(kNaN).f32(0.5f).f32(0.25f)
                         .f32(1e9f).data,
                     nullptr, [](const Adjustment::ptr_t& a) {
                         const auto& p = kind<Adjustment_GradientMapNoise>(a)->params;
                         EXPECT_EQ(p.ColorModelType, 0u);
                         // All 32 bits set, read as a signed number.
                         EXPECT_EQ(p.Seed, -1);
                         EXPECT_EQ(p.Channel1Max, 1.0f);
                         EXPECT_EQ(p.Channel1Min, 0.0f);
                         // Both limits of channel 2 are NaN and keep their defaults, while those
                         // of channel 1, 5 and -5, are clamped to 1 and 0.
                         EXPECT_EQ(p.Channel2Max, 1.0f) << "the default";
                         EXPECT_EQ(p.Channel2Min, 0.0f) << "the default";
                         EXPECT_EQ(p.Channel3Max, 0.5f);
                         EXPECT_EQ(p.Roughness, 100.0f);
                     }});
    {
        Bytes b;
        b.u32(0).f32(kNaN).f32(7).f32(-7).f32(0.5f);
        // The first range's four values are written above; 32 of the 36 remain.
        for (int i = 4; i < 36; ++i)
            b.f32(0);
        cases.push_back({"SelectiveColorOutOfRange", 14, b.data, nullptr, [](const Adjustment::ptr_t& a) {
                             const auto& p = kind<Adjustment_SelectiveColor>(a)->params;
                             EXPECT_FALSE(p.relative);
                             EXPECT_EQ(p.ranges[0].cyan, 0.0f);
                             EXPECT_EQ(p.ranges[0].magenta, 1.0f);
                             EXPECT_EQ(p.ranges[0].yellow, -1.0f);
                             EXPECT_EQ(p.ranges[0].black, 0.5f);
                         }});
        // The full block has 148 bytes, so the last two floats are missing.
        cases.push_back({"SelectiveColorShort", 14, b.data.left(140), "Read beyond of file!", {}});
    }
    cases.push_back({"ExposureOutOfRange", 16, Bytes().f32(kInf).f32(-3).f32(0).data, nullptr,
                     [](const Adjustment::ptr_t& a) {
                         const auto& p = kind<Adjustment_Exposure>(a)->params;
                         EXPECT_EQ(p.exposition, 0.0f);
                         EXPECT_EQ(p.offset, -Adjustment_Exposure::kMaxOffset);
                         // Gamma 0 is raised to the minimum here, whereas a levels entry with
                         // gamma 0 is dropped.
                         EXPECT_EQ(p.gamma, Adjustment_Exposure::kMinGamma);
                     }});
    // A code outside the table makes no adjustment and its block is not read.
    cases.push_back({"UnknownCodeBlockNotRead", 40, Bytes().u32(0xFFFFFFFFu).data, nullptr,
                     [](const Adjustment::ptr_t& a) { EXPECT_FALSE(a); }});
    return cases;
}

// GoogleTest finds this through the namespace of the type and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const AdjustHostileCase& c, std::ostream* out)
{
    *out << c.name;
}

class NativeAdjustmentHostile : public ::testing::TestWithParam<AdjustHostileCase> {};

// Loads the file itself instead of calling readAdjustment, because a refused file and a layer
// without an adjustment both come back from there as null.
TEST_P(NativeAdjustmentHostile, FailsCleanlyOrReadsWithinTheRanges)
{
    const AdjustHostileCase& c = GetParam();
    QString error;
    const NamedDocumentList list = loadDocuments(documentFile({{0x80000a, adjustRecord(c.code, c.params)}}), &error);
    if (c.error) {
        EXPECT_TRUE(list.documents.empty());
        // The refusal names the adjustment layer and its cause.
        EXPECT_THAT(error.toStdString(), testing::AllOf(IsRefusal(c.error),
                                          testing::HasSubstr("(document 1 of 1 at byte 10: layer 1 of 1, an "
                                                             "adjustment record at byte ")));
        // Rows with an error have no check to call, so the test must end here.
        return;
    }
    ASSERT_EQ(list.documents.size(), 1u) << error.toStdString();
    const auto* layer = qobject_cast<const AdjustLayer*>(list.documents[0].document->Root()->Children().at(0).get());
    ASSERT_TRUE(layer);
    // The adjustment is null for an unknown code, whose check expects that. The other checks go
    // through kind, which reports null as a failure.
    c.check(layer->GetAdjustment());
}

INSTANTIATE_TEST_SUITE_P(Blocks, NativeAdjustmentHostile, ::testing::ValuesIn(adjustHostileCases()),
                         [](const ::testing::TestParamInfo<AdjustHostileCase>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names and needs them to be unique, so both rules hold for the name
                             // of a case.
                             return std::string(info.param.name);
                         });

} // namespace
