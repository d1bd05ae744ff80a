// The layer-effects block of layer records in the native format. The ten
// effect classes with values away from their defaults (and a second stroke
// and drop shadow): each record's bytes against the layout built here field
// by field from the format's table, the block read back into equal effects
// in list order, the older records with the defaults of the fields they
// lack, the reading rules (glow range, stroke codes, emboss style codes,
// ids passed over, contour sizes), a raster layer's composite with every
// effect the same after reopening, and a table of hostile blocks.

#include "NativeFixtureWriter.h"
#include "NativeTestSupport.h"

#include "document/combiner/LayerCombiner.h"
#include "document/effects/ColorOverlay.h"
#include "document/effects/ColorStroke.h"
#include "document/effects/DropShadow.h"
#include "document/effects/Emboss.h"
#include "document/effects/InnerGlow.h"
#include "document/effects/InnerShadow.h"
#include "document/effects/OuterGlow.h"
#include "document/effects/Satin.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "fileformat/native/PelorLayerRecords.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <set>

namespace {

using namespace Pelor::Test::Native;
using namespace Pelor::Document;
using Pelor::ISize;
using Pelor::DataStorage::ColorExchange;

// The components go straight into the value array, so the same three numbers can be handed to
// rgbColor() when the expected bytes are built. The fourth value is set to 1 for each colour and
// no test varies it.
ColorExchange fxRgb(float r, float g, float b)
{
    ColorExchange c(Pelor::DataStorage::ColorSpace_RGB);
    c.values[0] = r;
    c.values[1] = g;
    c.values[2] = b;
    c.values[3] = 1.0f;
    return c;
}

// Each call gives a combiner of its own, so no two effects share one. Only mode and opacity are
// set; the fill opacity keeps what the constructor gave it, because the file has no place for it
// and the first test expects 1 after reading.
LayerCombiner::ptr_t fxCombiner(int mode, float opacity)
{
    LayerCombiner::ptr_t c(new LayerCombiner());
    c->SetMode(mode);
    c->SetOpacity(opacity);
    return c;
}

// A custom contour of three points, the middle one a corner.
EffectContour fxContour()
{
    EffectContour c;
    c.name = QStringLiteral("Bump");
    // 0.25, 0.5 and 0.125 are exact in binary, 0.9 is not. That one value shows whether the writer
    // widens the float it holds or writes some other double.
    c.points = {{0.0f, 0.25f}, {0.5f, 0.9f}, {1.0f, 0.125f}};
    // One flag for each point, at the same index: 0 marks the corner, 1 a smooth point. The two
    // lists must stay equally long, since the stored record has a single count for both.
    c.smooth = {1, 0, 1};
    c.antialias = true;
    c.noise = 42;
    return c;
}

// The stored form of fxContour(), from the table: name, noise, antialias,
// count, points as doubles, flags.
QByteArray fxContourBytes()
{
    // The length follows from the fields: the name takes 2 bytes for each character and 2 more,
    // noise, antialias and count take 9, and each point takes 16 for its coordinates and 1 for its
    // flag. Here that is 10 + 9 + 51 = 70 bytes. All coordinates come before the first flag, so
    // they are not interleaved.
    Bytes b;
    b.utf16(QStringLiteral("Bump")).u32(42).u8(1).u32(3);
    // The expected value is double(0.9f), about 0.899999976, and not the literal 0.9: the effect
    // holds a float, and widening it does not bring back the lost digits. With 0.9 the byte
    // comparison would fail.
    b.f64(0.0).f64(0.25).f64(0.5).f64(double(0.9f)).f64(1.0).f64(0.125);
    b.u8(1).u8(0).u8(1);
    return b.data;
}

// The head of the records outside the emboss family.
Bytes fxHead(uint8_t disabled, uint32_t mode, float opacity, float r, float g, float b)
{
    // The emboss family cannot use this head, as its records hold two combiners and two colours.
    // The builder is returned by value so that a case can chain the fields of its own class and
    // then take the data.
    Bytes head;
    head.u8(disabled).u32(mode).f32(opacity).raw(rgbColor(r, g, b));
    return head;
}

// One effect to build and the bytes its record must have. The tests in this file that need a full
// set of effects share these cases, so a change to one reaches the byte checks, the layer round
// trip and the composites.
struct FxCase {
    const char* name;
    // The record's id in the directory of the effects block. It stands for the class and not for
    // the single effect, which is why both strokes have 15 and both drop shadows have 49.
    uint32_t id;
    // Builds a new effect at each call and leaves it to the caller, who puts it into a
    // LayerEffect::ptr_t at once. A stored effect would instead be shared between the layers of
    // different tests.
    std::function<LayerEffect*()> make;
    // The record's body alone. The directory entry around it is added by block() in the test.
    QByteArray expected;
};

// Twelve cases for ten classes. The order matters: the first test looks at index 0 for the
// overlay's combiner and at index 1 for the stroke with the spare value 9, so new cases belong
// after these two.
std::vector<FxCase> fxCases()
{
    std::vector<FxCase> cases;
    cases.push_back({"ColorOverlay", 14,
                     [] {
                         auto* e = new ColorOverlay();
                         e->params.combiner = fxCombiner(5, 0.75f);
                         e->params.color = fxRgb(0.25f, 0.5f, 1.0f);
                         return e;
                     },
                     fxHead(0, 5, 0.75f, 0.25f, 0.5f, 1.0f).data});
    // After the head come the size 7, a 100 that no field set here supplies, the smoothing 4, the
    // spare value 9 and the position code. The writer puts the same 100 into the second stroke,
    // and the reader ignores it, as the stroke rules further down check.
    cases.push_back({"ColorStroke", 15,
                     [] {
                         auto* e = new ColorStroke();
                         e->params.combiner = fxCombiner(3, 0.5f);
                         e->params.color = fxRgb(1.0f, 0.0f, 0.5f);
                         e->params.size = 7;
                         e->params.smooth = 4;
                         // The position is stored one higher than its value in memory, where inner
                         // is 0 and outer is 2. The outer position therefore ends the record as 3,
                         // and the inner one of the next case as 1.
                         e->params.position = ColorStroke::OuterPosition;
                         // A value other than the 1 of a new stroke. If the reader dropped the
                         // field and kept the default, a stored 1 would hide it.
                         e->params.reserved = 9;
                         e->SetDisabled(true);
                         return e;
                     },
                     fxHead(1, 3, 0.5f, 1.0f, 0.0f, 0.5f).u32(7).u32(100).u32(4).u32(9).u8(3).data});
    // Only size and position are set, so the expected bytes also pin what a new stroke holds: mode
    // 2, opacity 1, black, smoothing 0 and spare value 1. Changing one of these defaults in the
    // class makes this case fail.
    cases.push_back({"ColorStrokeInner", 15,
                     [] {
                         auto* e = new ColorStroke();
                         e->params.size = 2;
                         e->params.position = ColorStroke::InnerPosition;
                         return e;
                     },
                     fxHead(0, 2, 1.0f, 0.0f, 0.0f, 0.0f).u32(2).u32(100).u32(0).u32(1).u8(1).data});
    // The negative angle needs the signed field: -30 is stored as a two's complement int32. Layer
    // knocks is turned off because a drop shadow starts with it on, so a byte that was not read
    // would show as true.
    cases.push_back({"DropShadow", 49,
                     [] {
                         auto* e = new DropShadow();
                         e->params.combiner = fxCombiner(11, 0.625f);
                         e->params.color = fxRgb(0.0f, 0.25f, 0.0f);
                         e->params.distance = 6;
                         e->params.angle = -30;
                         e->params.spread = 12;
                         e->params.size = 9;
                         e->params.layerKnocks = false;
                         e->params.contour = fxContour();
                         return e;
                     },
                     fxHead(0, 11, 0.625f, 0.0f, 0.25f, 0.0f).u32(6).i32(-30).u32(12).u32(9).u8(0)
                         .raw(fxContourBytes()).data});
    // Pins the drop shadow's defaults in the file: mode 11, opacity 0.65, spread 5, size 20, layer
    // knocks on and the contour "Linear" with the smooth points (0, 0) and (1, 1). The angle 200
    // lies past a half turn and is stored as it is, without being wrapped.
    cases.push_back({"DropShadowSecond", 49,
                     [] {
                         auto* e = new DropShadow();
                         e->params.distance = 3;
                         e->params.angle = 200;
                         return e;
                     },
                     fxHead(0, 11, 0.65f, 0.0f, 0.0f, 0.0f).u32(3).i32(200).u32(5).u32(20).u8(1)
                         .utf16(QStringLiteral("Linear")).u32(0).u8(0).u32(2).f64(0).f64(0).f64(1).f64(1).u8(1).u8(1)
                         .data});
    // The layout is the drop shadow's with choke in the place of spread, but without the layer
    // knocks byte: the contour follows the size directly.
    cases.push_back({"InnerShadow", 46,
                     [] {
                         auto* e = new InnerShadow();
                         e->params.combiner = fxCombiner(4, 0.25f);
                         e->params.color = fxRgb(0.5f, 0.5f, 0.0f);
                         e->params.distance = 8;
                         e->params.angle = 90;
                         e->params.choke = 33;
                         e->params.size = 5;
                         e->params.contour = fxContour();
                         return e;
                     },
                     fxHead(0, 4, 0.25f, 0.5f, 0.5f, 0.0f).u32(8).i32(90).u32(33).u32(5).raw(fxContourBytes()).data});
    // A satin has neither spread nor choke, so the size comes right after the angle. The invert
    // byte stands between the size and the contour.
    cases.push_back({"Satin", 50,
                     [] {
                         auto* e = new Satin();
                         e->params.combiner = fxCombiner(6, 0.5f);
                         e->params.color = fxRgb(0.0f, 0.0f, 0.75f);
                         e->params.distance = 11;
                         e->params.angle = 45;
                         e->params.size = 13;
                         e->params.invert = true;
                         e->params.contour = fxContour();
                         return e;
                     },
                     fxHead(0, 6, 0.5f, 0.0f, 0.0f, 0.75f).u32(11).i32(45).u32(13).u8(1).raw(fxContourBytes()).data});
    // The glows have no distance or angle, only three integers before the contour. The range 64,
    // like the 80 of the inner glow, lies within the limits 1 to 100 that reading applies, so it
    // comes back unchanged.
    cases.push_back({"OuterGlow", 48,
                     [] {
                         auto* e = new OuterGlow();
                         e->params.combiner = fxCombiner(7, 0.875f);
                         e->params.color = fxRgb(1.0f, 1.0f, 0.0f);
                         e->params.spread = 20;
                         e->params.range = 64;
                         e->params.size = 10;
                         e->params.contour = fxContour();
                         return e;
                     },
                     fxHead(0, 7, 0.875f, 1.0f, 1.0f, 0.0f).u32(20).u32(64).u32(10).raw(fxContourBytes()).data});
    cases.push_back({"InnerGlow", 47,
                     [] {
                         auto* e = new InnerGlow();
                         e->params.combiner = fxCombiner(2, 0.5f);
                         e->params.color = fxRgb(0.0f, 1.0f, 1.0f);
                         e->params.choke = 15;
                         e->params.range = 80;
                         e->params.size = 6;
                         e->params.contour = fxContour();
                         return e;
                     },
                     fxHead(0, 2, 0.5f, 0.0f, 1.0f, 1.0f).u32(15).u32(80).u32(6).raw(fxContourBytes()).data});
    // Gives the three emboss classes the same values, so that one byte array can serve as the
    // expected record for an Emboss and a Bevel. It takes the base class pointer because the
    // fields and the layout are shared; only the id in the directory tells the kinds apart.
    const auto emboss = [](BaseEmboss* e) {
        BaseEmboss::EffectParams& p = e->params;
        // Starts from the defaults of the effect's own class, which differ between the kinds, and
        // then overwrites each field that this record stores. Left at their defaults are style,
        // technique and contour, which are not part of the record and travel in blocks of their
        // own.
        p = e->ResetToDefaults();
        p.highlightCombiner = fxCombiner(9, 0.75f);
        p.shadowCombiner = fxCombiner(12, 0.5f);
        p.highlightColor = fxRgb(1.0f, 0.75f, 0.5f);
        p.shadowColor = fxRgb(0.0f, 0.0f, 0.25f);
        p.size = 12;
        p.smooth = 5;
        p.angle = -60;
        p.altitude = 40;
        p.depth = 120;
        p.border = 70;
        p.gradient = 25;
        p.isUp = false;
        p.position = 2;
        return e;
    };
    // Both combiners come first, the highlight's and then the shadow's, and only after them the
    // two colours in the same order. The last two bytes are isUp, here 0, and the position code,
    // here 2 + 1 = 3.
    Bytes embossBytes;
    embossBytes.u8(0).u32(9).f32(0.75f).u32(12).f32(0.5f).raw(rgbColor(1.0f, 0.75f, 0.5f));
    embossBytes.raw(rgbColor(0.0f, 0.0f, 0.25f));
    embossBytes.u32(12).u32(5).i32(-60).u32(40).u32(120).u32(70).u32(25).u8(0).u8(3);
    cases.push_back({"Emboss", 44, [emboss] { return emboss(new Emboss()); }, embossBytes.data});
    cases.push_back({"Bevel", 43, [emboss] { return emboss(new Bevel()); }, embossBytes.data});
    cases.push_back({"Scarf", 45,
                     [emboss] {
                         BaseEmboss* e = emboss(new Scarf());
                         e->params.position = 0;
                         e->params.isUp = true;
                         e->SetDisabled(true);
                         return e;
                     },
                     [&] {
                         // The scarf differs from the shared values in three single bytes, which
                         // are patched in a copy: byte 0 is the disabled flag, the last but one is
                         // isUp, and the last is the position code, 0 + 1 = 1. A field added at
                         // the end of the layout would shift the last two.
                         QByteArray b = embossBytes.data;
                         b[0] = 1;
                         b[b.size() - 2] = 1;
                         b[b.size() - 1] = 1;
                         return b;
                     }()});
    return cases;
}

// The writer's block for the effects.
QByteArray fxListBytes(const std::vector<LayerEffect::ptr_t>& effects)
{
    Memory mem;
    FF::PelorFileStruct file(&mem.buffer);
    FF::WriteEffectList(file, effects);
    return mem.data;
}

// A group record (id 2) with the effects block; the effects the group has
// after reading (empty with the error set when the file does not load).
std::vector<LayerEffect::ptr_t> fxRead(const QByteArray& effectsBlock, QString* error, bool* loaded = nullptr)
{
    // The group is the smallest carrier for an effects block: it needs no pixels, and the test
    // still goes through the loader of whole documents. The effects block sits as sub-block
    // 0x800010 in the group record, which sits as 0x800006 in the document.
    LayerHeader header;
    header.id = 2;
    header.name = QStringLiteral("Effects");
    const QByteArray group = block(header.bytes(), {{0x800010, effectsBlock}});
    const NamedDocumentList list = loadDocuments(documentFile({{0x800006, group}}), error);
    // An empty result can mean a document without effects or one that was refused. The optional
    // flag tells these apart, which the damaged blocks need.
    if (loaded)
        *loaded = !list.documents.empty();
    if (list.documents.empty())
        return {};
    // The group is the document's only layer and so the first child of the root. The list is
    // returned by value because the loaded documents are gone when this function ends.
    return list.documents[0].document->Root()->Children().at(0)->Effects();
}

// Three comparisons follow one another for each effect: the written bytes against the hand-built
// layout, the effect read back against the one made, and the bytes of the effect read back against
// the first bytes. Reader and writer sharing the same mistake would pass the last two but not the
// first.
TEST(NativeEffectRecords, EveryClassIsStoredInItsLayoutAndComesBackInOrder)
{
    const std::vector<FxCase> cases = fxCases();
    std::vector<LayerEffect::ptr_t> made;
    SubBlocks expected;
    for (const FxCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayerEffect::ptr_t e(c.make());
        // Each record alone: the block holds it and its directory entry.
        EXPECT_EQ(fxListBytes({e}).toHex(), block(QByteArray(), {{c.id, c.expected}}).toHex());
        // Both lists grow in step with the cases, so index i means the same effect in made,
        // expected, cases and, after loading, read.
        made.push_back(e);
        expected.emplace_back(c.id, c.expected);
    }
    // Guards the table itself: the twelve cases must still cover ten different types, so that a
    // class lost from fxCases() does not go unnoticed.
    std::set<int> types;
    for (const LayerEffect::ptr_t& e : made)
        types.insert(e->EffectType());
    ASSERT_EQ(types.size(), 10u) << "every class";

    // All of them on one layer, in list order.
    const QByteArray bytes = fxListBytes(made);
    // One directory lists all the records in list order, with repeated ids for the two strokes and
    // the two drop shadows. Records are therefore told apart by place, and sorting or merging by
    // id would break this.
    EXPECT_EQ(bytes.toHex(), block(QByteArray(), expected).toHex());
    QString error;
    const std::vector<LayerEffect::ptr_t> read = fxRead(bytes, &error);
    ASSERT_EQ(read.size(), made.size()) << error.toStdString();
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(read[i]);
        EXPECT_EQ(read[i]->EffectType(), made[i]->EffectType());
        // The dynamic class is checked besides the type number, since an object of another class
        // could report the same type.
        EXPECT_STREQ(read[i]->metaObject()->className(), made[i]->metaObject()->className());
        EXPECT_EQ(read[i]->disabled, made[i]->disabled);
        EXPECT_TRUE(read[i]->IsEqual(made[i].get()));
        // Writing the effect again compares the stored fields without leaning on IsEqual(), so a
        // field that one of the two checks did not cover can still be caught by the other.
        EXPECT_EQ(fxListBytes({read[i]}).toHex(), fxListBytes({made[i]}).toHex());
    }
    // The stroke's spare value comes back; a new stroke's is 1.
    EXPECT_EQ(static_cast<const ColorStroke&>(*read[1]).params.reserved, 9);
    EXPECT_EQ(ColorStroke().params.reserved, 1);
    // The fill opacity is not stored: read back as 1.
    EXPECT_EQ(read[0]->GetCombiner()->FillOpacity(), 1.0f);
}

TEST(NativeEffectRecords, LayersCarryTheirEffectsThroughADocument)
{
    const ISize size(40, 30);
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(size);
    document->SetChannels(0x201C);
    auto* raster = new RasterLayer();
    raster->SetId(2);
    raster->SetChannels(0x201C);
    raster->SetPlane(patternPlane(0x201C, -1, size, 5));
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    // The index -1 appends, so the layer's list has the order of fxCases(). The comparison by
    // index at the end of the test relies on it.
    for (const FxCase& c : fxCases())
        raster->InsertEffect(LayerEffect::ptr_t(c.make()), -1);
    Layer::ptr_t rasterHeld(raster);
    // The layers go in at the same place each time, so a later one comes before the earlier ones.
    // After loading, child 0 is the adjustment layer, child 1 the plain one and child 2 this one
    // with the effects.
    document->AddLayer(rasterHeld, 0, 0, 1);
    auto* plain = new RasterLayer();
    plain->SetId(3);
    plain->SetChannels(0x201C);
    plain->SetPlane(patternPlane(0x201C, -1, size, 6));
    plain->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    Layer::ptr_t plainHeld(plain);
    document->AddLayer(plainHeld, 0, 0, 1);
    // An adjustment layer's effects are written but not read.
    auto* adjust = new AdjustLayer();
    adjust->SetId(4);
    adjust->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    adjust->InsertEffect(LayerEffect::ptr_t(new ColorOverlay()), -1);
    Layer::ptr_t adjustHeld(adjust);
    document->AddLayer(adjustHeld, 0, 0, 1);

    // A layer without effects has no effects block.
    {
        // The record is written straight through WriteLayerRecord() with nothing but an id and a
        // plane, so that its directory can be listed. An empty effect list found after loading
        // would not tell a missing block from an empty one.
        Memory mem;
        FF::PelorFileStruct file(&mem.buffer);
        FF::PelorLayerStruct s;
        s.recordId = FF::BlockId::RasterLayer;
        s.plane = plain->GetPlane();
        const int64_t bytes = FF::WriteLayerRecord(file, s);
        // Must hold before reading, as the view below spans exactly this many bytes from the start
        // of the buffer.
        ASSERT_EQ(bytes, mem.data.size());
        Memory again(mem.data);
        FF::PelorFileStruct reading(&again.buffer);
        FF::BlockFileStruct view(&reading, 0, uint64_t(bytes));
        const FF::BlockDirectory directory = FF::ReadBlockDirectory(view);
        // Without this the loop below would also pass on a record whose directory could not be
        // listed at all.
        EXPECT_FALSE(directory.empty());
        for (const FF::BlockEntry& entry : directory)
            EXPECT_NE(entry.id, 0x800010u);
    }

    NamedDocumentList list;
    list.documents.push_back(NamedDocument{document, QString()});
    list.current = 0;
    const NamedDocumentList back = loadDocuments(saveDocuments(list, *patternPlane(0x201C, -1, size, 1), 2, false));
    ASSERT_EQ(back.documents.size(), 1u);
    const auto& children = back.documents[0].document->Root()->Children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_TRUE(children[0]->Effects().empty()) << "the adjustment layer's block is not read";
    EXPECT_TRUE(children[1]->Effects().empty());
    const auto& effects = children[2]->Effects();
    ASSERT_EQ(effects.size(), raster->Effects().size());
    for (size_t i = 0; i < effects.size(); ++i)
        EXPECT_TRUE(effects[i]->IsEqual(raster->Effects()[i].get())) << i;
}

TEST(NativeEffectRecords, OlderRecordsAndTheReadingRules)
{
    QString error;
    // The effects read, kept alive for the pointers the checks hold.
    std::vector<LayerEffect::ptr_t> kept;
    // Puts a single record into an effects block and loads it. The pointer returned belongs to the
    // entry in kept. On failure it is null, and as dynamic_cast of null is null too, the
    // ASSERT_TRUE after each call stops the test there.
    const auto one = [&](uint32_t id, const QByteArray& record) -> const LayerEffect* {
        const std::vector<LayerEffect::ptr_t> read = fxRead(block(QByteArray(), {{id, record}}), &error);
        if (read.size() != 1) {
            // A lambda that returns a value cannot use the ASSERT macros, which return without
            // one. The failure is added by hand, with the loader's error, before null is returned.
            ADD_FAILURE() << "id " << id << ": " << read.size() << " effects, " << error.toStdString();
            return nullptr;
        }
        // kept may move its elements when it grows, but these are the smart pointers; the effects
        // they hold stay in place, so pointers given out earlier remain valid.
        kept.push_back(read[0]);
        return read[0].get();
    };

    // 16: the drop shadow's four integers; layer knocks and the contour
    // keep their defaults.
    {
        const LayerEffect* e = one(16, fxHead(0, 5, 0.5f, 1, 0, 0).u32(4).i32(10).u32(3).u32(8).data);
        const auto* shadow = dynamic_cast<const DropShadow*>(e);
        ASSERT_TRUE(shadow);
        EXPECT_EQ(shadow->params.distance, 4);
        EXPECT_EQ(shadow->params.size, 8);
        EXPECT_TRUE(shadow->params.layerKnocks);
        EXPECT_EQ(shadow->params.contour.name, QStringLiteral("Linear"));
        EXPECT_TRUE(shadow->params.contour.IsLinear());
    }
    // 21, 24, 22, 20: the current layouts without the contour.
    {
        // Each of these four checks looks at a field further along in the record, here the third
        // integer, so a field read too early or too late shows up. The records end where the
        // contour would begin, and reading must not ask for more.
        const auto* inner = dynamic_cast<const InnerShadow*>(
            one(21, fxHead(0, 2, 1, 0, 0, 0).u32(1).i32(2).u32(3).u32(4).data));
        ASSERT_TRUE(inner);
        EXPECT_EQ(inner->params.choke, 3);
        const auto* satin =
            dynamic_cast<const Satin*>(one(24, fxHead(0, 2, 1, 0, 0, 0).u32(1).i32(2).u32(3).u8(1).data));
        ASSERT_TRUE(satin);
        EXPECT_TRUE(satin->params.invert);
        EXPECT_TRUE(satin->params.contour.IsLinear());
        const auto* outer =
            dynamic_cast<const OuterGlow*>(one(22, fxHead(0, 2, 1, 0, 0, 0).u32(1).u32(30).u32(3).data));
        ASSERT_TRUE(outer);
        EXPECT_EQ(outer->params.range, 30);
        const auto* glow =
            dynamic_cast<const InnerGlow*>(one(20, fxHead(0, 2, 1, 0, 0, 0).u32(1).u32(30).u32(3).data));
        ASSERT_TRUE(glow);
        EXPECT_EQ(glow->params.size, 3);
    }
    // 17, 18, 19: one combiner for the highlight whose opacity is the first
    // percentage; the shadow part Normal at the second; up.
    const auto olderEmboss = [](uint8_t style) {
        // Unlike the current emboss record it holds one mode and one float for both parts, then
        // the two colours, the two percentages 40 and 70, seven integers and the style code. There
        // is no isUp byte. The float 0.2 is chosen to disagree with 40 percent, so that the test
        // can tell which of them is used.
        Bytes b;
        b.u8(0).u32(9).f32(0.2f).raw(rgbColor(1, 1, 1)).raw(rgbColor(0, 0, 0)).u32(40).u32(70);
        b.u32(6).u32(2).i32(120).u32(30).u32(50).u32(60).u32(10).u8(style);
        return b.data;
    };
    {
        const auto* bevel = dynamic_cast<const Bevel*>(one(17, olderEmboss(3)));
        ASSERT_TRUE(bevel);
        EXPECT_EQ(bevel->params.highlightCombiner->Mode(), 9);
        // The first percentage gives 40 / 100 = 0.4, while the float in the record is 0.2. The
        // shadow likewise gets 70 / 100 = 0.7, and the mode 2 checked for it is not in the record
        // at all.
        EXPECT_EQ(bevel->params.highlightCombiner->Opacity(), 0.4f) << "not the stored float";
        EXPECT_EQ(bevel->params.shadowCombiner->Mode(), 2);
        EXPECT_EQ(bevel->params.shadowCombiner->Opacity(), 0.7f);
        EXPECT_TRUE(bevel->params.isUp);
        // Style codes count from 1 and positions from 0, so the stored 3 becomes 2. A bevel's own
        // default is 0, which shows that the value came from the record.
        EXPECT_EQ(bevel->params.position, 2);
        EXPECT_EQ(bevel->params.size, 6);
        EXPECT_EQ(bevel->params.angle, 120);
        EXPECT_TRUE(bevel->params.contour.IsLinear());
        ASSERT_TRUE(dynamic_cast<const Emboss*>(one(18, olderEmboss(1))));
        ASSERT_TRUE(dynamic_cast<const Scarf*>(one(19, olderEmboss(1))));
    }
    // Style codes outside 1..3 keep the kind's position (bevel 0, emboss 1,
    // scarf 2), whatever the layout.
    for (const uint8_t style : {uint8_t(0), uint8_t(4), uint8_t(255)}) {
        SCOPED_TRACE(int(style));
        // The same record read under three ids gives three positions, so the fallback comes from
        // the kind of effect and not from a common default.
        for (const auto& [id, position] : {std::pair<uint32_t, int>{17, 0}, {18, 1}, {19, 2}}) {
            const auto* e = dynamic_cast<const BaseEmboss*>(one(id, olderEmboss(style)));
            ASSERT_TRUE(e);
            EXPECT_EQ(e->params.position, position) << id;
        }
        // The current layout follows the same rule as the older one. It has an opacity for each
        // combiner, and here the stored float counts: 1.0 is expected, with no percentage in the
        // record to replace it.
        Bytes current;
        current.u8(0).u32(2).f32(1).u32(2).f32(1).raw(rgbColor(1, 1, 1)).raw(rgbColor(0, 0, 0));
        current.u32(10).u32(0).i32(135).u32(20).u32(30).u32(50).u32(15).u8(1).u8(style);
        const auto* bevel = dynamic_cast<const Bevel*>(one(43, current.data));
        ASSERT_TRUE(bevel);
        EXPECT_EQ(bevel->params.position, 0);
        EXPECT_EQ(bevel->params.highlightCombiner->Opacity(), 1.0f);
    }
    // A bevel's defaults are the bevel's own.
    {
        Bevel reset;
        reset.params = reset.ResetToDefaults();
        Bytes current;
        // Spells out the bevel's defaults as a record: opacity 0.8 for both parts, size 10,
        // smoothing 3, angle 135, altitude 20, depth 30, border 50, gradient 15 and up. The code 0
        // at the end leaves the position at the bevel's own, so the whole effect must equal the
        // one that was reset.
        current.u8(0).u32(2).f32(0.8f).u32(2).f32(0.8f).raw(rgbColor(1, 1, 1)).raw(rgbColor(0, 0, 0));
        current.u32(10).u32(3).i32(135).u32(20).u32(30).u32(50).u32(15).u8(1).u8(0);
        const LayerEffect* e = one(43, current.data);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->IsEqual(&reset));
    }
    // The glow range: below 2 becomes 1, above 100 becomes 100 (signed).
    for (const auto& [stored, range] : {std::pair<uint32_t, int>{0, 1}, {1, 1}, {150, 100}, {0xFFFFFFFFu, 1}}) {
        const auto* glow =
            dynamic_cast<const OuterGlow*>(one(22, fxHead(0, 2, 1, 0, 0, 0).u32(0).u32(stored).u32(3).data));
        ASSERT_TRUE(glow);
        EXPECT_EQ(glow->params.range, range) << stored;
        const auto* inner =
            dynamic_cast<const InnerGlow*>(one(20, fxHead(0, 2, 1, 0, 0, 0).u32(0).u32(stored).u32(3).data));
        ASSERT_TRUE(inner);
        EXPECT_EQ(inner->params.range, range) << stored;
    }
    // The stroke: the uint32 after the size is ignored; position codes.
    for (const auto& [code, position] :
         {std::pair<uint8_t, int>{1, 0}, {2, 1}, {3, 2}, {0, 0}, {4, 0}, {255, 0}}) {
        for (const uint32_t ignored : {100u, 0u, 0xFFFFFFFFu}) {
            const auto* stroke = dynamic_cast<const ColorStroke*>(
                one(15, fxHead(0, 2, 1, 0, 0, 0).u32(5).u32(ignored).u32(2).u32(1).u8(code).data));
            ASSERT_TRUE(stroke);
            EXPECT_EQ(stroke->params.position, position) << int(code);
            EXPECT_EQ(stroke->params.size, 5);
            EXPECT_EQ(stroke->params.smooth, 2);
        }
    }
    // Id 23 and ids outside the table are passed over; the others stay in
    // order.
    {
        const QByteArray overlay = fxHead(0, 2, 1, 1, 0, 0).data;
        // The filler records hold bytes that fit no effect layout, so they must be stepped over by
        // the size in the directory and never parsed. Among them is 0x800010, which is the id of
        // the effects block itself one level up and means nothing inside it.
        const std::vector<LayerEffect::ptr_t> read =
            fxRead(block(QByteArray(), {{23, QByteArray(9, 'x')}, {14, overlay}, {0x800010, QByteArray(3, 'y')},
                                        {51, QByteArray(1, 'z')}, {15, fxHead(0, 2, 1, 0, 0, 0).u32(1).u32(0).u32(0)
                                                                          .u32(1).u8(2).data}}),
                   &error);
        ASSERT_EQ(read.size(), 2u) << error.toStdString();
        EXPECT_EQ(read[0]->EffectType(), LayerEffect::ColorOverlayType);
        EXPECT_EQ(read[1]->EffectType(), LayerEffect::ColorStrokeType);
    }
    // A contour record takes 2 (L + 1) + 9 + 17 n bytes.
    {
        // Both shadows are new and differ in the contour only, so the difference in size is that
        // of the contours: 10 + 9 + 51 = 70 bytes for "Bump" against 14 + 9 + 34 = 57 for
        // "Linear", which is 13. The layer effects header and the other fields cancel out.
        DropShadow shadow;
        shadow.params.contour = fxContour();
        const QByteArray bytes = fxListBytes({LayerEffect::ptr_t(new DropShadow(shadow))});
        DropShadow linear;
        const QByteArray plain = fxListBytes({LayerEffect::ptr_t(new DropShadow(linear))});
        const int withBump = 2 * (4 + 1) + 9 + 17 * 3;
        const int withLinear = 2 * (6 + 1) + 9 + 17 * 2;
        EXPECT_EQ(bytes.size() - plain.size(), withBump - withLinear);
        EXPECT_EQ(fxContourBytes().size(), withBump);
    }
}

// A hostile effects block: the error it gives, or what the effects hold.
struct FxHostileCase {
    const char* name;
    QByteArray block;
    // Null means that the block must load, and check then looks at the effects. Otherwise it is
    // the text the refusal must carry, and check stays empty and is not called.
    const char* error;
    std::function<void(const std::vector<LayerEffect::ptr_t>&)> check;
};

std::vector<FxHostileCase> fxHostileCases()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    // All fields before the contour are valid and complete, so a refusal can only come from the
    // contour passed in.
    const auto shadowWith = [](const QByteArray& contour) {
        return block(QByteArray(),
                     {{49, fxHead(0, 2, 1, 0, 0, 0).u32(1).i32(1).u32(1).u32(1).u8(1).raw(contour).data}});
    };
    std::vector<FxHostileCase> cases;
    // The count announces 2147483647 points of 17 bytes, about 36.5 thousand million bytes, and
    // not one follows. The count must be held against what is left of the record before it is
    // used.
    cases.push_back({"ContourCountPastTheBlock",
                     shadowWith(Bytes().u16(0).u32(0).u8(0).u32(0x7FFFFFFFu).data), "Damaged file!", {}});
    // Two points need 2 * 17 = 34 bytes, and 33 are there: both coordinate pairs and one flag. A
    // check that counted the coordinates only would let this through.
    cases.push_back({"ContourOnePointShort",
                     shadowWith(Bytes().u16(0).u32(0).u8(0).u32(2).f64(0).f64(0).f64(1).f64(1).u8(1).data),
                     "Damaged file!", {}});
    // A glow record needs three integers after its head, and this one ends after two. A fixed
    // field that runs out gives the read error, whereas a contour count that does not fit gives
    // the damage error.
    cases.push_back({"RecordShort", block(QByteArray(), {{48, fxHead(0, 2, 1, 0, 0, 0).u32(1).u32(2).data}}),
                     "Read beyond of file!", {}});
    // Ends after the mode of the second combiner, before its opacity, so the record runs out
    // within the part that only the emboss family has.
    cases.push_back({"EmbossShort", block(QByteArray(), {{44, Bytes().u8(0).u32(2).f32(1).u32(2).data}}),
                     "Read beyond of file!", {}});
    // Six plain bytes stand where rgbColor() would put a valid colour. The record is refused as a
    // whole; the colour is not replaced by a default.
    cases.push_back({"ColourKindUnknown",
                     block(QByteArray(), {{14, Bytes().u8(0).u32(2).f32(1).u8(6).u8(9).u32(0).data}}),
                     "Damaged file!", {}});
    // The overlay before it is whole, and 23 is an id that is otherwise passed over, yet an entry
    // of size zero still refuses the block. The sizes are therefore checked for entries whose
    // content nobody reads, too.
    cases.push_back({"EntryOfSizeZero", block(QByteArray(), {{14, fxHead(0, 2, 1, 0, 0, 0).data}, {23, QByteArray()}}),
                     "Invalid block size!", {}});
    // Numbers out of range do not refuse the block, they are brought into range. The three records
    // between them cover a missing number, an infinity, values below and above the limits, flag
    // bytes other than 0 and 1, and contour points that have to be dropped.
    cases.push_back({"NotNumbersAndOutOfRange",
                     block(QByteArray(),
                           {{49, fxHead(0, 7, nanf, 0, 0, 0).u32(0xFFFFFFFFu).i32(INT32_MIN).u32(1000).u32(99999)
                                     .u8(7)
                                     .utf16(QStringLiteral("Odd"))
                                     .u32(0xFFFFFF00u)
                                     .u8(2)
                                     .u32(5)
                                     .f64(0)
                                     .f64(0)
                                     .f64(nan)
                                     .f64(0.5)
                                     .f64(0.75)
                                     .f64(1e300)
                                     .f64(0.5)
                                     .f64(0.25)
                                     .f64(1)
                                     .f64(1)
                                     .u8(0)
                                     .u8(0)
                                     .u8(0)
                                     .u8(0)
                                     .u8(5)
                                     .data},
                            {14, fxHead(0, 2, std::numeric_limits<float>::infinity(), 0, 0, 0).data},
                            {15, fxHead(0, 2, -3.0f, 0, 0, 0).u32(0).u32(0).u32(0xFFFFFFFFu).u32(7).u8(2).data}}),
                     nullptr, [](const std::vector<LayerEffect::ptr_t>& effects) {
                         ASSERT_EQ(effects.size(), 3u);
                         const auto& shadow = static_cast<const DropShadow&>(*effects[0]).params;
                         // An opacity that is not a number has no nearest valid value, so the
                         // class default stays. The infinity in the overlay below is treated the
                         // same way and is not cut to 1.
                         EXPECT_EQ(shadow.combiner->Opacity(), DropShadow().params.combiner->Opacity());
                         // The stored 0xFFFFFFFF is read as -1 and raised to the lower limit 0. An
                         // unsigned reading would have given a very large distance.
                         EXPECT_EQ(shadow.distance, 0);
                         EXPECT_EQ(shadow.angle, INT32_MIN) << "kept as stored";
                         // Limits at the top: 1000 becomes 100 for the spread, and 99999 becomes
                         // 250 for the size. Only the angle above is left without limits.
                         EXPECT_EQ(shadow.spread, 100);
                         EXPECT_EQ(shadow.size, 250);
                         EXPECT_TRUE(shadow.layerKnocks);
                         EXPECT_EQ(shadow.contour.name, QStringLiteral("Odd"));
                         // 0xFFFFFF00 is -256 as a signed number and rises to 0. The antialias
                         // byte 2 after it counts as true, as any value but 0 would for the layer
                         // knocks byte 7.
                         EXPECT_EQ(shadow.contour.noise, 0);
                         EXPECT_TRUE(shadow.contour.antialias);
                         // Kept: the points within 0..1 with x rising, each
                         // with its flag.
                         ASSERT_EQ(shadow.contour.points.size(), 3u);
                         // Of the stored points (0, 0), (nan, 0.5), (0.75, 1e300), (0.5, 0.25) and
                         // (1, 1), the second and third go. The point at 0.5 stays although 0.75
                         // came before it, because a dropped point does not count when x must
                         // rise. The last flag, stored as 5, becomes 1.
                         EXPECT_EQ(shadow.contour.points[1].X, 0.5f);
                         EXPECT_EQ(shadow.contour.points[1].Y, 0.25f);
                         EXPECT_EQ(shadow.contour.smooth, std::vector<uint8_t>({0, 0, 1}));
                         EXPECT_EQ(static_cast<const ColorOverlay&>(*effects[1]).params.combiner->Opacity(),
                                   ColorOverlay().params.combiner->Opacity());
                         const auto& stroke = static_cast<const ColorStroke&>(*effects[2]).params;
                         // A finite opacity is cut to the range, unlike the two above: -3 becomes
                         // 0. The stroke's size 0 rises to its lower limit 1, and its smoothing,
                         // stored as 0xFFFFFFFF, is read as -1 and becomes 0.
                         EXPECT_EQ(stroke.combiner->Opacity(), 0.0f);
                         EXPECT_EQ(stroke.size, 1);
                         EXPECT_EQ(stroke.smooth, 0);
                         EXPECT_EQ(stroke.position, 1);
                     }});
    return cases;
}

// GoogleTest finds this overload by argument lookup and uses it for the parameter in its messages.
// Without it the case would be printed as raw bytes.
void PrintTo(const FxHostileCase& c, std::ostream* out)
{
    *out << c.name;
}

class NativeEffectHostile : public ::testing::TestWithParam<FxHostileCase> {};

TEST_P(NativeEffectHostile, FailsCleanlyOrReadsWithinTheRanges)
{
    const FxHostileCase& c = GetParam();
    QString error;
    bool loaded = false;
    const std::vector<LayerEffect::ptr_t> effects = fxRead(c.block, &error, &loaded);
    if (c.error) {
        // A single bad effect refuses the whole document, not just the effect or the layer, so
        // nothing may have been loaded.
        EXPECT_FALSE(loaded);
        // The refusal names the effects' layer and its cause.
        EXPECT_THAT(error.toStdString(), testing::AllOf(IsRefusal(c.error),
                                          testing::HasSubstr("(document 1 of 1 at byte 10: layer 1 of 1, a group "
                                                             "record at byte ")));
        // The cases with an error have an empty check, and calling an empty std::function throws.
        return;
    }
    ASSERT_TRUE(loaded) << error.toStdString();
    c.check(effects);
}

// The case names become parts of the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Blocks, NativeEffectHostile, ::testing::ValuesIn(fxHostileCases()),
                         [](const ::testing::TestParamInfo<FxHostileCase>& info) {
                             return std::string(info.param.name);
                         });

// The scene graph's composite of a raster layer with every effect, before
// saving and after reopening, at each sample type.
TEST(NativeEffectRecords, TheCompositeWithEveryEffectIsTheSameAfterReopening)
{
    const ISize size(64, 48);
    for (const int type : {-1, -2, -3}) {
        SCOPED_TRACE(type);
        DocumentData::ptr_t document(new DocumentData());
        document->SetSize(size);
        document->SetChannels(0x201C);
        document->SetColorType(type);
        // A shape with transparent surroundings, so that edges exist.
        PixelPlane::ptr_t shaped = patternPlane(0x201C, type, size, 17);
        {
            // The channel 13 of the pattern is replaced by one that is filled to the maximum
            // inside the rectangle. The same rectangle goes to SetBounds() below, so the layer's
            // bounds and its visible part agree.
            Pelor::DataStorage::DataChannel a(size, type);
            a.fillRect(Pelor::IRect(16, 12, 32, 24), nullptr);
            a.fillRectMax(Pelor::IRect(16, 12, 32, 24));
            shaped->setChannel(13, a);
        }
        auto* raster = new RasterLayer();
        raster->SetId(2);
        raster->SetChannels(0x201C);
        raster->SetPlane(shaped);
        raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        raster->SetBounds(Pelor::IRect(16, 12, 32, 24), true);
        // The cases keep their order, and with it the order in which the effects are applied. The
        // first stroke and the scarf are disabled and stay in the list, so the file must carry
        // that state for the composites to agree.
        for (const FxCase& c : fxCases())
            if (std::string(c.name) != "ColorOverlay")
                raster->InsertEffect(LayerEffect::ptr_t(c.make()), -1);
        Layer::ptr_t held(raster);
        document->AddLayer(held, 0, 0, 1);

        Pelor::Document::Detail::cSceneGraph graph;
        graph.SetDocument(document);
        graph.Validate(Pelor::Document::Detail::SGValidateSync);
        // Kept as a plane of its own, because it is needed twice after this graph: as the plane
        // handed to saveDocuments() and as the reference for the reopened document.
        const PixelPlane before = graph.Composite();
        {
            // The effects take part: the layer alone composites otherwise.
            DocumentData::ptr_t bare(new DocumentData());
            bare->SetSize(size);
            bare->SetChannels(0x201C);
            bare->SetColorType(type);
            // The effects are cleared on a clone. The raster layer itself is still in the document
            // that is saved below and has to keep them.
            Layer::ptr_t copy(raster->Clone());
            copy->EffectsRW().clear();
            bare->AddLayer(copy, 0, 0, 1);
            Pelor::Document::Detail::cSceneGraph plain;
            plain.SetDocument(bare);
            plain.Validate(Pelor::Document::Detail::SGValidateSync);
            // If the graph ignored the effects, the comparison after reopening would pass without
            // showing anything. The composite must therefore differ from that of the bare layer
            // first.
            EXPECT_FALSE(planesIdentical(plain.Composite(), before));
        }

        NamedDocumentList list;
        list.documents.push_back(NamedDocument{document, QString()});
        list.current = 0;
        const NamedDocumentList back = loadDocuments(saveDocuments(list, before, 1, false));
        ASSERT_EQ(back.documents.size(), 1u);
        Pelor::Document::Detail::cSceneGraph again;
        again.SetDocument(back.documents[0].document);
        again.Validate(Pelor::Document::Detail::SGValidateSync);
        // The planes must match exactly, without a tolerance. An effect value that came back
        // slightly changed, such as a contour coordinate rounded on its way through the file, may
        // already show here.
        EXPECT_TRUE(planesIdentical(again.Composite(), before));
    }
}

// The emboss family's style and technique (PSD's pillow and stroke
// embosses, chisel hard and soft) travel in their own block, 0x7F0008,
// naming each effect by its place in the effects block (here a drop shadow
// comes first). A reader that passes the block over reads the effects plain
// and smooth. A block that does not fit its count, names an effect that is
// no emboss or a place past the block, or gives a value outside 0 to 2 is a
// damage line naming the layer, and nothing of it is taken.
TEST(NativeEffectRecords, EmbossStylesAndTechniquesTravelInTheirOwnBlock)
{
    const ISize size(40, 30);
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(size);
    document->SetChannels(0x201C);
    auto* raster = new RasterLayer();
    // The name is there for the warnings, which must name the layer they concern.
    raster->SetName(QStringLiteral("Relief"));
    raster->SetChannels(0x201C);
    raster->SetPlane(patternPlane(0x201C, -1, size, 5));
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    // Takes place 0 in the effects block, so the three embosses have the places 1, 2 and 3. Had
    // the writer counted embosses only, it would give 0, 1 and 2, and the layout check below would
    // fail.
    raster->InsertEffect(LayerEffect::ptr_t(new DropShadow()), -1);
    auto* pillow = new Emboss();
    // The three effects get the pairs 1/1, 0/2 and 2/0. No two are alike, so swapped effects or
    // swapped bytes change the result.
    pillow->params.style = 1;
    pillow->params.technique = 1;
    raster->InsertEffect(LayerEffect::ptr_t(pillow), -1);
    auto* bevel = new Bevel();
    bevel->params = bevel->ResetToDefaults();
    bevel->params.technique = 2;
    raster->InsertEffect(LayerEffect::ptr_t(bevel), -1);
    auto* stroked = new Emboss();
    stroked->params.style = 2;
    raster->InsertEffect(LayerEffect::ptr_t(stroked), -1);
    Layer::ptr_t held(raster);
    document->AddLayer(held, 0, 0, 1);
    NamedDocumentList list;
    list.documents.push_back(NamedDocument{document, QString()});
    list.current = 0;
    const QByteArray file = saveDocuments(list, *patternPlane(0x201C, -1, size, 1), 2, false);

    // Style and technique of each emboss-family effect of the one layer.
    const auto forms = [](const LoadReport& loaded) {
        std::string out;
        for (const LayerEffect::ptr_t& effect : loaded.document->Root()->Children().front()->Effects())
            if (const auto* emboss = dynamic_cast<const BaseEmboss*>(effect.get()))
                out += std::to_string(emboss->params.style) + "/" + std::to_string(emboss->params.technique) + " ";
        return out;
    };
    const LoadReport loaded = loadReporting(file);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(forms(loaded), "1/1 0/2 2/0 ");
    const auto& effects = loaded.document->Root()->Children().front()->Effects();
    ASSERT_EQ(effects.size(), raster->Effects().size());
    for (size_t i = 0; i < effects.size(); ++i)
        EXPECT_TRUE(effects[i]->IsEqual(raster->Effects()[i].get())) << i;

    BlockTree tree = blockTree(file);
    // The pointers refer to nodes inside tree, so a change to the id or the header of the one
    // found is what tree.bytes() writes later. The tree has to live on, with its nodes in place,
    // until the last variant is loaded.
    std::vector<BlockTree*> found;
    tree.forEach([&](BlockTree& block) {
        if (BlockTree* sub = block.find(0x7F0008))
            found.push_back(sub);
    });
    ASSERT_EQ(found.size(), 1u);
    // A count of 3, then 6 bytes for each effect: its place as a uint32, the style and the
    // technique. Together 4 + 6 * 3 = 22 bytes. The drop shadow at place 0 is not listed.
    EXPECT_EQ(found.front()->header.toHex().toStdString(),
              Bytes().u32(3).u32(1).u8(1).u8(1).u32(2).u8(0).u8(2).u32(3).u8(2).u8(0).data.toHex().toStdString());
    // Only the id changes, to one the reader does not know. The content and the rest of the file
    // stay as saved, which stands for a reader without knowledge of this block.
    found.front()->id = 0x7F00FF;
    const LoadReport older = loadReporting(tree.bytes());
    ASSERT_TRUE(older.ok) << older.error.toStdString();
    EXPECT_EQ(forms(older), "0/0 0/0 0/0 ");

    // In turn: place 0 is the drop shadow; place 4 lies past the last place 3; the style 3 is
    // above 2; a count of 2 needs 4 + 6 * 2 = 16 bytes where one entry makes 10; and a single byte
    // cannot hold the count. The words name the effect or the sizes, so each cause must give its
    // own text.
    for (const auto& [block, words] :
         {std::pair{Bytes().u32(1).u32(0).u8(1).u8(0).data, "effect 0 the style 1 and the technique 0, where that "
                                                            "effect is no emboss, bevel or scarf"},
          std::pair{Bytes().u32(1).u32(4).u8(1).u8(0).data, "effect 4 the style 1"},
          std::pair{Bytes().u32(1).u32(1).u8(3).u8(0).data, "both lie from 0 to 2"},
          std::pair{Bytes().u32(2).u32(1).u8(1).u8(0).data, "holds 10 bytes, where its layout has 16"},
          std::pair{Bytes().u8(1).data, "holds 1 byte, where its layout has at least 4"}}) {
        SCOPED_TRACE(words);
        // The id was changed for the run before, so it must be set back, or the block would be
        // passed over and no warning come. The header is replaced whole in each round, so nothing
        // is left of the previous one.
        found.front()->id = 0x7F0008;
        found.front()->header = block;
        const LoadReport damaged = loadReporting(tree.bytes());
        ASSERT_TRUE(damaged.ok) << damaged.error.toStdString();
        // The document still loads, with exactly one warning. This differs from damage in the
        // effects block itself, which refuses the file: here the effects are complete without the
        // extra block.
        ASSERT_EQ(damaged.warnings.size(), 1);
        const std::string line = damaged.warnings.front().toStdString();
        EXPECT_NE(line.find(words), std::string::npos) << line;
        EXPECT_NE(line.find("\"Relief\""), std::string::npos) << line;
        EXPECT_EQ(forms(damaged), "0/0 0/0 0/0 ");
    }
}

// The emboss family's contour (the gloss contour: its name, points and
// corners, antialiasing and noise), where it is not the linear one, travels
// in a block of its own, 0x7F000D, naming each effect by its place in the
// effects block (a drop shadow comes first, the emboss has the linear
// contour and is not listed). A reader that passes the block over reads
// the linear contour. A block that names an effect that is no emboss, does
// not read to its end or has bytes after its contours is a damage line
// naming the layer, and nothing of it is taken.
TEST(NativeEffectRecords, EmbossContoursTravelInTheirOwnBlock)
{
    const ISize size(40, 30);
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(size);
    document->SetChannels(0x201C);
    auto* raster = new RasterLayer();
    raster->SetName(QStringLiteral("Relief"));
    raster->SetChannels(0x201C);
    raster->SetPlane(patternPlane(0x201C, -1, size, 5));
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    raster->InsertEffect(LayerEffect::ptr_t(new DropShadow()), -1);
    auto* bevel = new Bevel();
    bevel->params = bevel->ResetToDefaults();
    bevel->params.contour = fxContour();
    raster->InsertEffect(LayerEffect::ptr_t(bevel), -1);
    raster->InsertEffect(LayerEffect::ptr_t(new Emboss()), -1);
    auto* scarf = new Scarf();
    scarf->params = scarf->ResetToDefaults();
    // The points and the name remain those of the linear contour, and antialiasing alone sets it
    // apart. That is enough for the contour to be written, so the block lists place 3.
    scarf->params.contour.antialias = true;
    raster->InsertEffect(LayerEffect::ptr_t(scarf), -1);
    Layer::ptr_t held(raster);
    document->AddLayer(held, 0, 0, 1);
    NamedDocumentList list;
    list.documents.push_back(NamedDocument{document, QString()});
    list.current = 0;
    const QByteArray file = saveDocuments(list, *patternPlane(0x201C, -1, size, 1), 2, false);

    // The contour of each emboss-family effect of the one layer: its name
    // and whether it is the linear one without antialiasing.
    const auto contours = [](const LoadReport& loaded) {
        std::string out;
        for (const LayerEffect::ptr_t& effect : loaded.document->Root()->Children().front()->Effects())
            if (const auto* emboss = dynamic_cast<const BaseEmboss*>(effect.get()))
                out += emboss->params.contour.name.toStdString() +
                       (emboss->params.contour.IsEqual(EffectContour()) ? "/plain " : "/own ");
        return out;
    };
    const LoadReport loaded = loadReporting(file);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
    const auto& effects = loaded.document->Root()->Children().front()->Effects();
    ASSERT_EQ(effects.size(), raster->Effects().size());
    for (size_t i = 0; i < effects.size(); ++i)
        EXPECT_TRUE(effects[i]->IsEqual(raster->Effects()[i].get())) << i;
    EXPECT_EQ(contours(loaded), "Bump/own Linear/plain Linear/own ");

    BlockTree tree = blockTree(file);
    std::vector<BlockTree*> found;
    tree.forEach([&](BlockTree& block) {
        if (BlockTree* sub = block.find(0x7F000D))
            found.push_back(sub);
    });
    ASSERT_EQ(found.size(), 1u);
    Bytes linear;
    linear.utf16(QStringLiteral("Linear")).u32(0).u8(1).u32(2).f64(0.0).f64(0.0).f64(1.0).f64(1.0).u8(1).u8(1);
    // The count 2, then place and contour for the bevel and for the scarf. The entries differ in
    // length, so the block takes 4 + (4 + 70) + (4 + 57) = 139 bytes. The size cannot be worked
    // out from the count, and the block must be read through to see whether it fits.
    const QByteArray layout = Bytes().u32(2).u32(1).raw(fxContourBytes()).u32(3).raw(linear.data).data;
    EXPECT_EQ(found.front()->header.toHex().toStdString(), layout.toHex().toStdString());
    found.front()->id = 0x7F00FF;
    const LoadReport older = loadReporting(tree.bytes());
    ASSERT_TRUE(older.ok) << older.error.toStdString();
    EXPECT_EQ(contours(older), "Linear/plain Linear/plain Linear/plain ");

    // In turn: the drop shadow; a place past the block; a second contour announced but absent; a
    // contour cut after 20 bytes, which is one byte into its first point as name, noise, antialias
    // and count take 19; a byte left over at the end; and a block too short for its count.
    for (const auto& [block, words] :
         {std::pair{Bytes().u32(1).u32(0).raw(fxContourBytes()).data,
                    "a contour to effect 0, which is no emboss, bevel or scarf"},
          std::pair{Bytes().u32(1).u32(7).raw(fxContourBytes()).data, "a contour to effect 7"},
          std::pair{Bytes().u32(2).u32(1).raw(fxContourBytes()).data, "do not read"},
          std::pair{Bytes().u32(1).u32(1).raw(fxContourBytes().left(20)).data, "do not read"},
          std::pair{Bytes().u32(1).u32(1).raw(fxContourBytes()).u8(0).data, "followed by 1 byte of no contour"},
          std::pair{Bytes().u8(1).data, "do not read"}}) {
        SCOPED_TRACE(words);
        found.front()->id = 0x7F000D;
        found.front()->header = block;
        const LoadReport damaged = loadReporting(tree.bytes());
        ASSERT_TRUE(damaged.ok) << damaged.error.toStdString();
        ASSERT_EQ(damaged.warnings.size(), 1);
        const std::string line = damaged.warnings.front().toStdString();
        EXPECT_NE(line.find(words), std::string::npos) << line;
        EXPECT_NE(line.find("\"Relief\""), std::string::npos) << line;
        // In the rows with the absent second contour and the byte left over, the bevel's contour
        // reads whole and is still not applied. The contours may be given to the effects only
        // after the entire block has been read and accepted.
        EXPECT_EQ(contours(damaged), "Linear/plain Linear/plain Linear/plain ");
    }
}

} // namespace
