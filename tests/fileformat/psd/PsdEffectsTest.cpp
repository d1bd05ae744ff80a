// Layer effects in PSD and PSB files: the effects descriptor built as a node
// tree (entry order, lists, the emboss family's selection, conversions),
// documents with every effect kind saved at every depth in PSD and PSB and
// read back by our reader and by psd-tools, hand-made descriptor trees with
// hostile values, and the old binary "lrFX" block from bytes laid out by
// hand.

#include "tests/common/EmbeddedProfiles.h"
#include "tests/fileformat/native/NativeTestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/effects/ColorOverlay.h"
#include "document/effects/ColorStroke.h"
#include "document/effects/DropShadow.h"
#include "document/effects/EffectContour.h"
#include "document/effects/Emboss.h"
#include "document/effects/InnerGlow.h"
#include "document/effects/InnerShadow.h"
#include "document/effects/OuterGlow.h"
#include "document/effects/Satin.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/DocumentComposite.h"
#include "fileformat/psd/PsdEffects.h"
#include "fileformat/psd/PsdKeys.h"

#include <QColor>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace PsdEffectsTestFile {

namespace {

using Pelor::IPoint;
using Pelor::ISize;
using Pelor::CMM::cProfile;
using Pelor::DataStorage::ColorExchange;
using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using Pelor::Test::Native::patternPlane;
using namespace Pelor::Test::Psd;

// The channels of the RGB planes and documents here, one bit for each channel id: 0x201C has bits
// 2, 3, 4 and 13 set. The filling loop of BevelStylesAndTechniquesAreKept reads it that way,
// testing `kRgb & (1u << id)`.
constexpr uint32_t kRgb = 0x201C;

// A colour in colour space 2, the number the colour class test further down expects for RGB. The
// slot after the last channel holds the opacity, here values[3], and has to be 1 for the colour to
// compare equal to one read as opaque.
ColorExchange rgb(float r, float g, float b)
{
    ColorExchange c(2);
    c.values[0] = r;
    c.values[1] = g;
    c.values[2] = b;
    c.values[3] = 1.0f;
    return c;
}

// Modes are the numbers listed in the rows of EveryBlendModeIsSavedWithTheFormatsKeys, such as 2
// for "Nrml", 11 for "Mltp" and 21 for "Scrn". Opacity runs from 0 to 1, and the descriptor stores
// it as a percentage.
LayerCombiner::ptr_t combiner(int mode, float opacity)
{
    LayerCombiner::ptr_t c(new LayerCombiner());
    c->SetMode(mode);
    c->SetOpacity(opacity);
    return c;
}

// A small 8-bit layer without effects that the descriptor tests hang theirs on. The layer pointer
// takes ownership of the new raster at once, and the raw pointer is kept only to reach the setters
// of RasterLayer.
Layer::ptr_t plainLayer()
{
    RasterLayer* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetPlane(patternPlane(kRgb, -1, ISize(8, 6), 3));
    raster->SetChannels(kRgb);
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    return layer;
}

// Only the distance differs from a default shadow, so a test can tell several shadows apart by
// "Dstn" after they were grouped or reordered.
LayerEffect::ptr_t dropShadow(int distance)
{
    DropShadow* e = new DropShadow();
    e->params.distance = distance;
    return LayerEffect::ptr_t(e);
}

// An effect of the kind with the values its constructor gives, for cases where just the kind and
// the position in the layer matter.
template <class T>
LayerEffect::ptr_t effectOf()
{
    return LayerEffect::ptr_t(new T());
}

// The keys of an object in the order the descriptor writer emits them:
// the data items, then the containers.
std::string writtenOrder(const ContainerNode& object)
{
    // Both loops look at the same string, so the comma is left out only before the very first key,
    // also when an object has containers and no data items. Keys keep their padding blanks: an
    // expected order has "Scl " and "Md  " with the spaces in.
    std::string out;
    for (const DataNode::ptr& d : object.m_data)
        out += (out.empty() ? "" : ",") + d->m_name.toStdString();
    for (const ContainerNode::ptr& c : object.m_containers)
        out += (out.empty() ? "" : ",") + c->m_name.toStdString();
    return out;
}

// The root is created without a name and handed to the builder, which fills it in. The grouping
// test relies on this: it expects the name "null" on a root with effects, and an empty root for a
// layer that has none.
ContainerNode::ptr built(const Layer& layer)
{
    ContainerNode::ptr root = ContainerNode::Create();
    BuildEffectsDescriptor(root, layer);
    return root;
}

// A number with a unit is a container under the item's key that holds one data node named after
// the unit. An opacity of 75 percent is thus read as Container("Opct")->Data("#Prc"). unitItem and
// setUnit build the same shape.
double unitOf(const ContainerNode& object, const char* key, const char* unit)
{
    return object.Container(key)->Data(unit)->Value(0).toDouble();
}

// An enumerated value is a container under the item's key holding one data node, which is named
// after the enumeration and has the chosen key as its value: "Md  " with "BlnM" = "Mltp". enumItem
// and setEnum build the same shape.
QByteArray enumOf(const ContainerNode& object, const char* key, const char* type)
{
    return object.Container(key)->Data(type)->Value(0).toByteArray();
}

// One layer's effects, in the order they are inserted, and what the root built from them must look
// like. A count of 0 marks the row of strokes and overlays, for which the loop expects 4 and
// checks the stroke list as well.
struct GroupCase {
    const char* name;
    std::vector<LayerEffect::ptr_t> effects;
    std::string rootOrder;
    int count;
    // The emboss style kept, when there is an "ebbl" entry.
    const char* style;
};

// Entries stand in the order in which their kind first occurs. Several shadows, inner shadows,
// overlays or strokes can share a list, while of two glows or satins a single entry is written.
// The emboss family shares one "ebbl" entry, where a bevel wins over an emboss and an emboss over
// a scarf, whatever their order in the layer.
TEST(PsdEffects, LayerEffectsGroupIntoEntriesInFirstOccurrenceOrder)
{
    std::vector<LayerEffect::ptr_t> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back(dropShadow(i));
    const std::string head = "masterFXSwitch,numModifyingFX,Scl ,";
    // The count of an emboss row goes up whenever an effect displaces the one kept so far. Scarf,
    // emboss, bevel gives 3, as each displaces the one before; bevel, scarf, emboss gives 1, since
    // nothing displaces the bevel. Two bevels give 1 too, so an equal kind does not displace.
    const GroupCase cases[] = {
        {"shadows and a glow",
         {dropShadow(1), effectOf<OuterGlow>(), dropShadow(2), dropShadow(3)},
         head + "dropShadowMulti,OrGl",
         4,
         nullptr},
        {"one shadow", {dropShadow(1)}, head + "DrSh", 1, nullptr},
        {"two outer glows", {effectOf<OuterGlow>(), effectOf<OuterGlow>()}, head + "OrGl", 1, nullptr},
        {"two satins then a glow", {effectOf<Satin>(), effectOf<Satin>(), effectOf<InnerGlow>()}, head + "ChFX,IrGl", 2,
         nullptr},
        {"emboss, bevel", {effectOf<Emboss>(), effectOf<Bevel>()}, head + "ebbl", 2, "InrB"},
        {"emboss, scarf", {effectOf<Emboss>(), effectOf<Scarf>()}, head + "ebbl", 1, "Embs"},
        {"scarf, emboss", {effectOf<Scarf>(), effectOf<Emboss>()}, head + "ebbl", 2, "Embs"},
        {"bevel, scarf, emboss", {effectOf<Bevel>(), effectOf<Scarf>(), effectOf<Emboss>()}, head + "ebbl", 1, "InrB"},
        {"scarf, emboss, bevel", {effectOf<Scarf>(), effectOf<Emboss>(), effectOf<Bevel>()}, head + "ebbl", 3, "InrB"},
        {"scarf alone", {effectOf<Scarf>()}, head + "ebbl", 1, "OtrB"},
        {"two bevels", {effectOf<Bevel>(), effectOf<Bevel>()}, head + "ebbl", 1, "InrB"},
        {"eleven shadows", eleven, head + "dropShadowMulti", 11, nullptr},
        {"strokes and overlays",
         {effectOf<ColorStroke>(), effectOf<ColorOverlay>(), effectOf<ColorStroke>(), effectOf<InnerShadow>()},
         head + "frameFXMulti,SoFi,IrSh", 0, nullptr},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        Layer::ptr_t layer = plainLayer();
        for (const LayerEffect::ptr_t& e : c.effects)
            layer->InsertEffect(e, -1);
        const ContainerNode::ptr root = built(*layer);
        // The root was created nameless in built(), so this name comes from the descriptor
        // builder.
        EXPECT_EQ(root->m_name, QByteArray("null"));
        EXPECT_EQ(writtenOrder(*root), c.rootOrder);
        // Strokes: two in a list, counted as two.
        const int count = c.count ? c.count : 4;
        // Two strokes, an overlay and an inner shadow make the 4 expected for this row: the
        // strokes share one list entry but are counted one by one.
        if (c.count == 0) {
            EXPECT_EQ(root->Container("frameFXMulti")->m_containers.size(), 2u);
        }
        EXPECT_EQ(root->Data("numModifyingFX")->IntValue(0), count);
        EXPECT_EQ(unitOf(*root, "Scl ", "#Prc"), 100.0);
        if (c.style) {
            EXPECT_EQ(enumOf(*root->Container("ebbl")->Container("ebbl"), "bvlS", "BESl"), QByteArray(c.style));
        }
    }
    // The 0th list element holds the layer's last shadow.
    Layer::ptr_t layer = plainLayer();
    // Inserting at -1 appends, so the layer holds the distances 1, 2, 3 in that order and its last
    // shadow is the one of distance 3.
    for (int d : {1, 2, 3})
        layer->InsertEffect(dropShadow(d), -1);
    const ContainerNode::ptr listRoot = built(*layer);
    const ContainerNode::ptr list = listRoot->Container("dropShadowMulti");
    ASSERT_EQ(list->m_containers.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        // List elements are containers named by their decimal index, and the class node sits
        // directly inside them.
        const ContainerNode::ptr element = list->Container(QByteArray::number(k));
        EXPECT_EQ(element->Attribute("Type").toUInt(), fourCC("Objc"));
        // The list runs against the layer's order: element 0 has distance 3, element 1 has 2 and
        // element 2 has 1. The reader walks the list from its last element down, which restores
        // the layer's order.
        EXPECT_EQ(unitOf(*element->Container("DrSh"), "Dstn", "#Pxl"), 3 - k);
    }
    // No effects: the container stays empty.
    EXPECT_TRUE(built(*plainLayer())->IsEmpty());
    // Effects switched off are still written.
    layer->SetEffectsDisabled(true);
    // The layer still has its three shadows. Switching effects off therefore shows only as a false
    // "masterFXSwitch" in a full descriptor, and not as an empty root.
    EXPECT_FALSE(built(*layer)->Data("masterFXSwitch")->Value(0).toBool());
}

// A three-point contour whose middle flag the caller picks: 0 makes the middle point a corner, 1
// makes it smooth. points and smooth run in step and must have equal lengths. Every other field is
// set to a fixed value as well, so a reader that overwrites part of a contour is noticed.
EffectContour cornerContour(uint8_t middleFlag)
{
    EffectContour c;
    c.name = QStringLiteral("Cone");
    c.points = {{0.0f, 0.0f}, {0.5f, 0.2f}, {1.0f, 1.0f}};
    c.smooth = {1, middleFlag, 1};
    c.antialias = true;
    c.noise = 12;
    return c;
}

// The key names both the item in the root and the class node inside it. `order` is what
// writtenOrder must give for the class node.
struct EntryCase {
    const char* name;
    LayerEffect::ptr_t effect;
    const char* key;
    std::string order;
};

// Order matters here because the entries are compared as whole strings. writtenOrder lists data
// items before containers, so the plain flags such as "uglg" and "AntA" come first in each
// expected string and the items with a unit, an enumeration or a colour follow.
TEST(PsdEffects, EntriesHoldTheirItemsInWrittenOrder)
{
    // Takes over the raw pointer and returns it owned. The parameter structs are separate types
    // that each have a contour of their own, hence the chain of casts; an effect of a kind not in
    // the chain comes back with its contour unchanged.
    const auto withContour = [](LayerEffect* e, const EffectContour& c) {
        if (auto* d = dynamic_cast<DropShadow*>(e))
            d->params.contour = c;
        else if (auto* s = dynamic_cast<Satin*>(e))
            s->params.contour = c;
        else if (auto* g = dynamic_cast<InnerGlow*>(e))
            g->params.contour = c;
        else if (auto* b = dynamic_cast<BaseEmboss*>(e))
            b->params.contour = c;
        return LayerEffect::ptr_t(e);
    };
    const std::string head = "enab,present,showInDialog,";
    // A contour that is set adds one container at the end, "TrnS" for most kinds and "MpgS" for a
    // satin, and changes nothing before it. That is why the shadow and the satin are listed both
    // with and without one. The inner shadow's list is the drop shadow's less "layerConceals".
    const EntryCase cases[] = {
        {"drop shadow", effectOf<DropShadow>(), "DrSh",
         head + "uglg,layerConceals,AntA,Md  ,Clr ,Opct,lagl,Dstn,Ckmt,blur,Nose"},
        {"drop shadow with contour", withContour(new DropShadow(), cornerContour(0)), "DrSh",
         head + "uglg,layerConceals,AntA,Md  ,Clr ,Opct,lagl,Dstn,Ckmt,blur,Nose,TrnS"},
        {"inner shadow", effectOf<InnerShadow>(), "IrSh", head + "uglg,AntA,Md  ,Clr ,Opct,lagl,Dstn,Ckmt,blur,Nose"},
        {"colour overlay", effectOf<ColorOverlay>(), "SoFi", head + "Md  ,Clr ,Opct"},
        {"outer glow", effectOf<OuterGlow>(), "OrGl", head + "AntA,Md  ,Clr ,Opct,Ckmt,blur,Inpr,Nose"},
        {"inner glow with contour", withContour(new InnerGlow(), cornerContour(1)), "IrGl",
         head + "AntA,Md  ,Clr ,Opct,Ckmt,blur,Inpr,Nose,TrnS"},
        {"satin", effectOf<Satin>(), "ChFX", head + "Invr,AntA,Md  ,Clr ,Opct,lagl,Dstn,blur"},
        {"satin with contour", withContour(new Satin(), cornerContour(0)), "ChFX",
         head + "Invr,AntA,Md  ,Clr ,Opct,lagl,Dstn,blur,MpgS"},
        {"stroke", effectOf<ColorStroke>(), "FrFX", head + "overprint,Md  ,Clr ,Opct,Styl,PntT,Sz  "},
        {"bevel", withContour(new Bevel(), cornerContour(0)), "ebbl",
         head + "uglg,useShape,useTexture,antialiasGloss,bvlS,bvlT,hglM,hglC,hglO,sdwM,sdwC,sdwO,lagl,Lald,bvlD,blur,"
                "Sftn,srgR,TrnS"},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        Layer::ptr_t layer = plainLayer();
        layer->InsertEffect(c.effect, -1);
        // The root is held in a variable while its entry is looked at, so that the tree lives as
        // long as the nodes taken from it.
        const ContainerNode::ptr entryRoot = built(*layer);
        const ContainerNode::ptr entry = entryRoot->Container(c.key);
        EXPECT_EQ(entry->Attribute("Type").toUInt(), fourCC("Objc"));
        EXPECT_EQ(writtenOrder(*entry->Container(c.key)), c.order);
    }
}

// One layer holds a shadow, a bevel and a glow whose values each show a conversion: what is
// rounded, what is widened and left alone, and what is written as it stands. Strokes need a layer
// each, as a second stroke would turn the entry into a list.
TEST(PsdEffects, EntryValuesFollowTheFormatsConversions)
{
    Layer::ptr_t layer = plainLayer();
    DropShadow* shadow = new DropShadow();
    shadow->disabled = true;
    shadow->params.combiner = combiner(13, 0.8f);
    // An angle outside -180 to 180 on purpose: the writer puts out -200 unchanged. Angles are
    // brought into range on reading, where -190 becomes 170.
    shadow->params.angle = -200;
    shadow->params.distance = 5;
    shadow->params.layerKnocks = false;
    layer->InsertEffect(LayerEffect::ptr_t(shadow), -1);
    Bevel* bevel = new Bevel();
    // The opacities of the bevel's highlight and shadow are rounded to whole percents, halves
    // upwards: 0.125 is 12.5 percent and goes out as 13, and 0.005 goes out as 1. The "Opct" of
    // the other kinds keeps its fraction.
    bevel->params.highlightCombiner = combiner(21, 0.125f);
    bevel->params.shadowCombiner = combiner(1, 0.005f);
    bevel->params.isUp = false;
    layer->InsertEffect(LayerEffect::ptr_t(bevel), -1);
    OuterGlow* glow = new OuterGlow();
    glow->params.color = rgb(1.0f, 0.5f, 0.0f);
    glow->params.combiner = combiner(2, 0.75f);
    layer->InsertEffect(LayerEffect::ptr_t(glow), -1);
    const ContainerNode::ptr root = built(*layer);

    // A plain reference into the tree, valid while `root` holds it. The first Container call gives
    // the item in the root, the second the class node of the same name.
    const ContainerNode& ds = *root->Container("DrSh")->Container("DrSh");
    EXPECT_FALSE(ds.Data("enab")->Value(0).toBool());
    EXPECT_FALSE(ds.Data("layerConceals")->Value(0).toBool()) << "the shadow not knocked out by its layer";
    // The shadow carries its own angle in "lagl", so the flag for the global light is written as
    // false. Were it true, a reader would take the document's angle instead, as the "global light"
    // case of the limits test shows.
    EXPECT_FALSE(ds.Data("uglg")->Value(0).toBool());
    EXPECT_EQ(enumOf(ds, "Md  ", "BlnM"), QByteArray("linearBurn"));
    // The widened single-precision value times 100, not rounded.
    EXPECT_EQ(unitOf(ds, "Opct", "#Prc"), double(0.8f) * 100.0);
    // 0.8f widened to double is about 0.80000001192, which gives about 80.0000012 percent. This
    // line keeps the check above honest: a writer that rounds to whole percents would put out
    // exactly 80.
    EXPECT_NE(unitOf(ds, "Opct", "#Prc"), 80.0);
    EXPECT_EQ(unitOf(ds, "lagl", "#Ang"), -200.0);
    EXPECT_EQ(unitOf(ds, "Dstn", "#Pxl"), 5.0);

    const ContainerNode& eb = *root->Container("ebbl")->Container("ebbl");
    EXPECT_EQ(unitOf(eb, "hglO", "#Prc"), 13.0);
    EXPECT_EQ(unitOf(eb, "sdwO", "#Prc"), 1.0);
    EXPECT_EQ(enumOf(eb, "hglM", "BlnM"), QByteArray("Scrn"));
    EXPECT_EQ(enumOf(eb, "sdwM", "BlnM"), QByteArray("Nrml"));
    EXPECT_EQ(enumOf(eb, "bvlD", "BESs"), QByteArray("Out "));
    // A lookup by key gives one node and would hide a second item of the same name, so the items
    // are counted in the list itself.
    int antialiasItems = 0;
    for (const DataNode::ptr& d : eb.m_data)
        antialiasItems += d->m_name == "antialiasGloss";
    EXPECT_EQ(antialiasItems, 1);

    const ContainerNode& og = *root->Container("OrGl")->Container("OrGl");
    EXPECT_EQ(unitOf(og, "Opct", "#Prc"), 75.0);
    const ContainerNode::ptr color = og.Container("Clr ")->Container("RGBC");
    EXPECT_EQ(color->Data("Rd  ")->Value(0).toDouble(), 255.0);
    // Components are multiplied by 255 and not rounded, so 0.5 is stored as 127.5.
    EXPECT_EQ(color->Data("Grn ")->Value(0).toDouble(), 127.5);
    EXPECT_EQ(color->Data("Bl  ")->Value(0).toDouble(), 0.0);

    // Stroke positions.
    const std::pair<int, const char*> positions[] = {{0, "InsF"}, {1, "CtrF"}, {2, "OutF"}, {7, "InsF"}};
    // 0, 1 and 2 are inside, centre and outside in the descriptor's keys. A position that is none
    // of these, here 7, is written as "InsF" like 0.
    for (const auto& [position, key] : positions) {
        Layer::ptr_t stroked = plainLayer();
        ColorStroke* stroke = new ColorStroke();
        stroke->params.position = position;
        stroked->InsertEffect(LayerEffect::ptr_t(stroke), -1);
        // strokeRoot has to be a variable: `fr` is a plain reference into the tree and would be
        // left dangling if the root were a temporary.
        const ContainerNode::ptr strokeRoot = built(*stroked);
        const ContainerNode& fr = *strokeRoot->Container("FrFX")->Container("FrFX");
        EXPECT_EQ(enumOf(fr, "Styl", "FStl"), QByteArray(key)) << position;
        EXPECT_EQ(enumOf(fr, "PntT", "FrFl"), QByteArray("SClr"));
        EXPECT_FALSE(fr.Data("overprint")->Value(0).toBool());
    }
}

// Writes a contour into a key node and reads it back from the same node, without any file in
// between. Unusable curves and curves that are usable in part are then built by hand, since the
// writer would not produce them.
TEST(PsdEffects, ContoursTravelAsShapeObjects)
{
    // Coordinates times 255, halves away from zero; smooth flags only when
    // a point between the ends is a corner.
    for (const uint8_t middle : {uint8_t(0), uint8_t(1)}) {
        const EffectContour written = cornerContour(middle);
        ContainerNode key("TrnS");
        WriteDescriptorContour(key, written);
        const ContainerNode::ptr shape = key.Container("ShpC");
        EXPECT_EQ(shape->Data("Nm  ")->StringValue(0), QStringLiteral("Cone"));
        const ContainerNode::ptr curve = shape->Container("Crv ");
        ASSERT_EQ(curve->m_containers.size(), 3u);
        const ContainerNode::ptr mid = curve->Container("1")->Container("CrPt");
        // 0.5 times 255 is 127.5 and becomes 128, while 0.2 gives 51. Reading divides by 255
        // again, so the middle point comes back as 128/255 and not as 0.5; contours that must
        // survive a round trip need coordinates that are whole 255ths.
        EXPECT_EQ(mid->Data("Hrzn")->Value(0).toDouble(), 128.0);
        EXPECT_EQ(mid->Data("Vrtc")->Value(0).toDouble(), 51.0);
        // The "Cnty" item is there when the middle point is a corner and absent when it is smooth.
        // An absent item reads as an empty node, so its presence is tested by IsEmpty.
        EXPECT_EQ(!mid->Data("Cnty")->IsEmpty(), middle == 0);

        EffectContour read;
        ReadDescriptorContour(key, read);
        EXPECT_EQ(read.name, QStringLiteral("Cone"));
        ASSERT_EQ(read.points.size(), 3u);
        EXPECT_FLOAT_EQ(read.points[1].X, float(128 / 255.0));
        EXPECT_FLOAT_EQ(read.points[1].Y, float(51 / 255.0));
        // A curve without "Cnty" items comes back with all flags at 1, so leaving them out for a
        // wholly smooth curve loses nothing.
        EXPECT_EQ(read.smooth, (std::vector<uint8_t>{1, middle, 1}));
    }
    // Contours that do not give a usable curve leave the contour alone.
    const auto curveOf = [](const std::vector<std::pair<double, double>>& points) {
        // Builds the nesting the reader expects: the key, "ShpC", "Crv ", one element per index,
        // "CrPt", and in it the two coordinates in the stored 0 to 255 range. There is no "Nm  "
        // item and there are no corner flags.
        ContainerNode::ptr key = ContainerNode::Create("TrnS");
        ContainerNode::ptr shape = ContainerNode::Create("ShpC");
        ContainerNode::ptr curve = ContainerNode::Create("Crv ");
        for (size_t i = 0; i < points.size(); ++i) {
            ContainerNode::ptr element = ContainerNode::Create(QByteArray::number(qulonglong(i)));
            ContainerNode::ptr point = ContainerNode::Create("CrPt");
            point->AddData(DataNode::Create("Hrzn", points[i].first));
            point->AddData(DataNode::Create("Vrtc", points[i].second));
            element->AddContainer(point);
            curve->AddContainer(element);
        }
        shape->AddContainer(curve);
        key->AddContainer(shape);
        return key;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 129 points spread evenly from 0 to 255: each is valid by itself, so only their number can
    // make the curve unusable.
    std::vector<std::pair<double, double>> many;
    for (int i = 0; i < 129; ++i)
        many.push_back({i * 255.0 / 128, 0});
    // In order: no points, a single point, too many points, two curves left with one valid point
    // because the other is not a number or lies outside the square, and a curve whose horizontal
    // positions run backwards from 100 to 50.
    const std::vector<std::vector<std::pair<double, double>>> unusable = {
        {}, {{0, 0}}, many, {{0, 0}, {nan, 9}}, {{0, 0}, {1e300, 3}}, {{100, 0}, {50, 255}}};
    for (const auto& points : unusable) {
        // The contour starts out with known values in every field, so a reader that stores a name
        // or some points before it gives up is caught by the comparison.
        EffectContour contour = cornerContour(0);
        ReadDescriptorContour(*curveOf(points), contour);
        EXPECT_TRUE(contour.IsEqual(cornerContour(0))) << points.size();
    }
    // Points outside the square are dropped, the rest kept.
    EffectContour contour;
    // 300 lies above 255 and -5 below 0, so the first and last points remain and 255 reads as 1.0.
    // Two points are enough for a curve.
    ReadDescriptorContour(*curveOf({{0, 0}, {300, 10}, {-5, 3}, {255, 255}}), contour);
    EXPECT_EQ(contour.name, QStringLiteral("Custom"));
    ASSERT_EQ(contour.points.size(), 2u);
    EXPECT_EQ(contour.points[1].X, 1.0f);
}

// Every effect kind with values other than its defaults, each exact through
// the file's conversions; grouped by kind so the list reads back in order.
std::vector<LayerEffect::ptr_t> everyEffect()
{
    // Shared by the kinds below that take a contour. The middle point stays a corner, so the
    // corner flags pass through the file as well.
    EffectContour contour = cornerContour(0);
    // 51/255 and 102/255 come back exactly from times 255 and divided by 255. The 0.5 of
    // cornerContour would be stored as 128 and return as 128/255, and the effects would no longer
    // compare equal.
    contour.points = {{0.0f, 0.0f}, {float(51 / 255.0), float(102 / 255.0)}, {1.0f, 1.0f}};
    // A satin and a bevel have no "Nose" item in their entries, so any noise in their contour
    // would be lost in the file. The drop shadows, which do have one, set their own noise below.
    contour.noise = 0;
    std::vector<LayerEffect::ptr_t> out;
    // Two shadows make a list. The distances 7 and 8 show whether its order survives, and only the
    // second is off, so psd-tools must list the one of distance 7 alone.
    for (int k = 0; k < 2; ++k) {
        DropShadow* e = new DropShadow();
        e->params = {};
        e->params.combiner = combiner(11, 0.5f);
        e->params.color = rgb(0.25f, 0.5f, 1.0f);
        e->params.distance = 7 + k;
        e->params.angle = -45;
        e->params.spread = 12;
        e->params.size = 30;
        e->params.contour = contour;
        e->params.contour.noise = 9;
        e->disabled = k == 1;
        out.push_back(LayerEffect::ptr_t(e));
    }
    // The choke of an inner shadow is stored in "Ckmt", the item that holds a drop shadow's
    // spread.
    InnerShadow* is = new InnerShadow();
    is->params.combiner = combiner(30, 0.25f);
    is->params.color = rgb(0, 1, 0);
    is->params.distance = 4;
    is->params.angle = 170;
    is->params.choke = 20;
    is->params.size = 6;
    out.push_back(LayerEffect::ptr_t(is));
    for (int k = 0; k < 2; ++k) {
        ColorOverlay* e = new ColorOverlay();
        // The two overlays have the same opacity and differ in mode and colour, so swapped list
        // elements fail the comparison by IsEqual.
        e->params.combiner = combiner(k ? 53 : 54, 0.75f);
        e->params.color = k ? rgb(0, 0, 1) : rgb(1, 0, 0);
        out.push_back(LayerEffect::ptr_t(e));
    }
    for (int k = 0; k < 2; ++k) {
        ColorStroke* e = new ColorStroke();
        e->params.combiner = combiner(2, 0.5f);
        e->params.color = rgb(0.5f, 0.25f, 0);
        // Sizes 5 and 6 with positions 0 and 2, so each stroke can be recognised in what psd-tools
        // prints: "InsF" with 5 and "OutF" with 6.
        e->params.size = 5 + k;
        e->params.position = k ? 2 : 0;
        out.push_back(LayerEffect::ptr_t(e));
    }
    OuterGlow* og = new OuterGlow();
    og->params.combiner = combiner(21, 0.5f);
    og->params.color = rgb(1, 1, 0);
    og->params.spread = 10;
    og->params.range = 40;
    og->params.size = 20;
    og->params.contour = contour;
    out.push_back(LayerEffect::ptr_t(og));
    InnerGlow* ig = new InnerGlow();
    ig->params.combiner = combiner(22, 0.25f);
    ig->params.color = rgb(0, 1, 1);
    ig->params.choke = 3;
    ig->params.range = 75;
    ig->params.size = 11;
    // Off but still written as present, so our reader gives it back as a disabled effect while
    // psd-tools leaves it out of its list.
    ig->disabled = true;
    out.push_back(LayerEffect::ptr_t(ig));
    Bevel* bevel = new Bevel();
    // ResetToDefaults returns a parameter set. Starting from it gives the fields not named below
    // their defaults, among them the style and the technique.
    bevel->params = bevel->ResetToDefaults();
    bevel->params.highlightCombiner = combiner(21, 0.75f);
    bevel->params.shadowCombiner = combiner(11, 0.5f);
    bevel->params.highlightColor = rgb(1, 1, 0.5f);
    bevel->params.shadowColor = rgb(0, 0, 0.25f);
    bevel->params.isUp = false;
    bevel->params.size = 12;
    bevel->params.smooth = 4;
    bevel->params.angle = 60;
    bevel->params.altitude = 45;
    bevel->params.depth = 120;
    bevel->params.contour = contour;
    out.push_back(LayerEffect::ptr_t(bevel));
    Satin* satin = new Satin();
    satin->params.combiner = combiner(40, 0.5f);
    satin->params.color = rgb(0.5f, 0, 0.5f);
    satin->params.distance = 14;
    satin->params.angle = 90;
    satin->params.size = 16;
    satin->params.invert = true;
    satin->params.contour = contour;
    out.push_back(LayerEffect::ptr_t(satin));
    return out;
}

// Three layers in the depth asked for: one with an effect of every kind, one with its effects
// switched off, and a group with an overlay. Each AddLayer call puts its layer before the earlier
// ones, so Children() holds the group at 0, "Embossed" at 1 and "Styled" at 2.
DocumentData::ptr_t effectsDocument(int type)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(kRgb);
    document->SetColorType(type);
    document->SetSize(ISize(40, 30));
    RasterLayer* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetName(QStringLiteral("Styled"));
    raster->SetPlane(patternPlane(kRgb, type, ISize(20, 10), 5));
    raster->SetChannels(kRgb);
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    raster->SetOffset(IPoint(4, 3));
    for (const LayerEffect::ptr_t& e : everyEffect())
        raster->InsertEffect(e, -1);
    document->AddLayer(layer, 0, 0, 1);
    // A second layer: its effects switched off, an emboss and a scarf.
    RasterLayer* second = new RasterLayer();
    Layer::ptr_t secondLayer(second);
    second->SetName(QStringLiteral("Embossed"));
    second->SetPlane(patternPlane(kRgb, type, ISize(10, 10), 6));
    second->SetChannels(kRgb);
    second->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    second->SetEffectsDisabled(true);
    Emboss* emboss = new Emboss();
    emboss->params.highlightCombiner = combiner(2, 0.25f);
    emboss->params.shadowCombiner = combiner(2, 1.0f);
    emboss->params.angle = -120;
    second->InsertEffect(LayerEffect::ptr_t(emboss), -1);
    // The scarf comes after the emboss and ranks below it, so the file keeps the emboss alone and
    // counts 1. It is here to show that the rule of the "ebbl" entry also holds through a whole
    // save.
    second->InsertEffect(effectOf<Scarf>(), -1);
    document->AddLayer(secondLayer, 0, 0, 1);
    // A group with a colour overlay of its own.
    LayerGroup* group = new LayerGroup();
    Layer::ptr_t groupLayer(group);
    group->SetName(QStringLiteral("Folder"));
    group->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    ColorOverlay* overlay = new ColorOverlay();
    overlay->params.color = rgb(0, 0.5f, 1);
    group->InsertEffect(LayerEffect::ptr_t(overlay), -1);
    document->AddLayer(groupLayer, 0, 0, 1);
    return document;
}

// `type` is the colour type: -1 for 8 bits, -2 for 16 and -3 for 32, as the instances' names tell.
// `version` is 1 for a PSD and 2 for a PSB. The name also becomes the last part of the test's
// name.
struct DepthCase {
    const char* name;
    int type;
    uint16_t version;
};

class PsdEffectsRoundTrip : public ::testing::TestWithParam<DepthCase> {};

// Saves the document, loads the bytes back, and compares layer by layer with freshly made effects
// and with the source document. The checks by our own reader come first, so they also run where
// psd-tools is not installed.
TEST_P(PsdEffectsRoundTrip, EveryEffectKindLoadsBackWithItsValues)
{
    const DepthCase& c = GetParam();
    const DocumentData::ptr_t document = effectsDocument(c.type);
    const QByteArray bytes = saveDocument(document, *patternPlane(kRgb, c.type, ISize(40, 30), 9), c.version);
    const LoadedDocument loaded = loadDocument(bytes);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const auto& top = loaded.document->Root()->Children();
    ASSERT_EQ(top.size(), 3u);

    const Layer& styled = *top[2];
    // everyEffect() is called again for a second, separate set, so the comparison does not depend
    // on the effects held by the document that was saved.
    const std::vector<LayerEffect::ptr_t> expected = everyEffect();
    ASSERT_EQ(styled.Effects().size(), expected.size());
    EXPECT_FALSE(styled.Flags() & Layer::EffectsDisabled);
    for (size_t i = 0; i < expected.size(); ++i) {
        const LayerEffect& back = *styled.Effects()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(back.EffectType(), expected[i]->EffectType());
        EXPECT_EQ(back.disabled, expected[i]->disabled);
        // The two checks above name what differs when the kind or the switch is wrong; IsEqual
        // then covers the parameters. It needs exact equality, which is why everyEffect picks
        // values that the file's conversions return unchanged.
        EXPECT_TRUE(back.IsEqual(expected[i].get()));
    }
    EXPECT_TRUE(Pelor::Test::Native::planesIdentical(*top[2]->GetPlane(),
                                                     *document->Root()->Children()[2]->GetPlane()));

    // The group's overlay.
    ASSERT_EQ(top[0]->Kind(), Layer::GroupKind);
    ASSERT_EQ(top[0]->Effects().size(), 1u);
    EXPECT_TRUE(top[0]->Effects()[0]->IsEqual(document->Root()->Children()[0]->Effects()[0].get()));

    // The emboss kept over the scarf, with the effects switched off.
    const Layer& embossed = *top[1];
    EXPECT_TRUE(embossed.Flags() & Layer::EffectsDisabled);
    ASSERT_EQ(embossed.Effects().size(), 1u);
    const auto* emboss = dynamic_cast<const Emboss*>(embossed.Effects()[0].get());
    ASSERT_TRUE(emboss);
    EXPECT_EQ(emboss->params.angle, -120);
    EXPECT_FLOAT_EQ(emboss->params.highlightCombiner->Opacity(), 0.25f);

    // Ends the test as passed, not as skipped, because the checks by our own reader are already
    // done.
    if (!havePsdTools())
        return;
    // psd-tools lists the enabled effects with their values in file order
    // (a list's element 0, the layer's last effect of the kind, first); the
    // disabled ones stay in the descriptor only.
    QTemporaryDir dir;
    QByteArray reading;
    ASSERT_TRUE(runPsdPython(
        QStringLiteral(
            "from psd_tools import PSDImage\n"
            "psd = PSDImage.open(sys.argv[1])\n"
            "for layer in psd:\n"
            "    fx = layer.effects\n"
            "    print(layer.name, fx.enabled, fx._data.get(b'numModifyingFX'))\n"
            "    for e in fx:\n"
            "        n = type(e).__name__\n"
            "        v = [n] + ([float(e.highlight_opacity), float(e.shadow_opacity)] if n == 'BevelEmboss' else "
            "[round(float(e.opacity), 3)])\n"
            "        if n in ('DropShadow', 'InnerShadow'): v += [float(e.angle), float(e.distance), float(e.size), "
            "float(e.choke)]\n"
            "        if n in ('OuterGlow',): v += [float(e.size), float(e.choke), float(e.quality_range)]\n"
            "        if n == 'Stroke': v += [str(e.position), float(e.size)]\n"
            "        if n == 'BevelEmboss': v += [str(e.bevel_style), float(e.depth), float(e.altitude), "
            "str(e.direction)]\n"
            "        if n == 'Satin': v += [bool(e.inverted), float(e.distance)]\n"
            "        print(' '.join(str(x) for x in v))\n"),
        {writeTemp(dir, c.version == 2 ? "fx.psb" : "fx.psd", bytes)}, &reading));
    // "Styled" counts 11 effects, the disabled shadow and inner glow included, but lists 9 of
    // them. The numbers after a kind follow the script: for the shadow opacity 50, angle -45,
    // distance 7, size 30 and spread 12. The depth 29 and altitude 6 of the emboss are the values
    // an Emboss has when nobody sets them.
    EXPECT_EQ(reading.toStdString(),
              "Styled True 11\n"
              "DropShadow 50.0 -45.0 7.0 30.0 12.0\n"
              "InnerShadow 25.0 170.0 4.0 6.0 20.0\n"
              "ColorOverlay 75.0\n"
              "ColorOverlay 75.0\n"
              "Stroke 50.0 b'OutF' 6.0\n"
              "Stroke 50.0 b'InsF' 5.0\n"
              "OuterGlow 50.0 20.0 10.0 40.0\n"
              "BevelEmboss 75.0 50.0 b'InrB' 120.0 45.0 b'Out '\n"
              "Satin 50.0 True 14.0\n"
              "Embossed False 1\n"
              "BevelEmboss 25.0 100.0 b'Embs' 29.0 6.0 b'In  '\n"
              "Folder True 1\n"
              "ColorOverlay 100.0\n");
}

// Three depths for each of the two file versions. The lambda takes the last part of each test's
// name from the case, so a failure reads "psb16" and not a number.
INSTANTIATE_TEST_SUITE_P(Depths, PsdEffectsRoundTrip,
                         ::testing::Values(DepthCase{"psd8", -1, 1}, DepthCase{"psd16", -2, 1},
                                           DepthCase{"psd32", -3, 1}, DepthCase{"psb8", -1, 2},
                                           DepthCase{"psb16", -2, 2}, DepthCase{"psb32", -3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The emboss family's styles and techniques: saved as PSD, directly and
// through the native format, psd-tools reads each layer's "bvlS" and "bvlT"
// as we set them (an emboss of the pillow or stroke style is that style),
// and our reader gives them back. Drawn, a pillow emboss and a chisel-hard
// bevel differ from the plain emboss and the smooth bevel they resemble.
TEST(PsdEffects, BevelStylesAndTechniquesAreKept)
{
    // One layer per form. `type` picks the class, `style` and `technique` go into its parameters,
    // and `psd` is the pair of keys psd-tools must print, the one of "bvlS" before the slash and
    // the one of "bvlT" after it.
    struct Form {
        const char* name;
        int type, style, technique;
        const char* psd;
    };
    // The class alone does not decide the stored style: an EmbossType effect gives "Embs", "PlEb"
    // or "strokeEmboss" for style 0, 1 or 2. The techniques 0, 1 and 2 are "SfBL", "PrBL" and
    // "Slmt".
    const Form forms[] = {
        {"chisel hard bevel", LayerEffect::BevelType, 0, 1, "InrB/PrBL"},
        {"chisel soft scarf", LayerEffect::ScarfType, 0, 2, "OtrB/Slmt"},
        {"emboss", LayerEffect::EmbossType, 0, 0, "Embs/SfBL"},
        {"pillow emboss", LayerEffect::EmbossType, 1, 1, "PlEb/PrBL"},
        {"stroke emboss", LayerEffect::EmbossType, 2, 0, "strokeEmboss/SfBL"},
        {"smooth bevel", LayerEffect::BevelType, 0, 0, "InrB/SfBL"},
    };
    const ISize size(40, 30);
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(size);
    document->SetChannels(kRgb);
    document->SetColorType(-1);
    for (const Form& f : forms) {
        RasterLayer* raster = new RasterLayer();
        Layer::ptr_t layer(raster);
        raster->SetName(QString::fromLatin1(f.name));
        // A square in the middle, so that the relief lies on the page.
        const PixelPlane::ptr_t plane(new PixelPlane(Pelor::DataStorage::ChannelSet(kRgb), -1, ISize(20, 16)));
        // Fills each channel that kRgb names to its maximum, which makes the layer one solid
        // opaque rectangle. Its edges are then the only place where a relief can come from.
        for (int id = 0; id < 32; ++id)
            if (kRgb & (1u << id))
                plane->channelForWrite(id)->fillRectMax(plane->rect());
        raster->SetPlane(plane);
        // A 20 by 16 plane at (10, 7) on the 40 by 30 page leaves 10 pixels free at the left and
        // right and 7 above and below, which is room for a relief of size 5 outside the edges too.
        raster->SetOffset(IPoint(10, 7));
        raster->SetChannels(kRgb);
        raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        // The casts give the branches one common type, since pointers to Bevel and Scarf have none
        // between themselves. The last branch, a plain Emboss, then converts by itself.
        BaseEmboss* emboss = f.type == LayerEffect::BevelType   ? static_cast<BaseEmboss*>(new Bevel())
                             : f.type == LayerEffect::ScarfType ? static_cast<BaseEmboss*>(new Scarf())
                                                                : new Emboss();
        // Defaults first, then the size, the style and the technique, so the forms differ in
        // nothing but what the table says and what their class has as defaults.
        emboss->params = emboss->ResetToDefaults();
        emboss->params.size = 5;
        emboss->params.style = f.style;
        emboss->params.technique = f.technique;
        raster->InsertEffect(LayerEffect::ptr_t(emboss), -1);
        document->AddLayer(layer, 0, 0, 1);
    }
    const PixelPlane composite = *patternPlane(kRgb, -1, size, 2);
    const QByteArray direct = saveDocument(document, composite, 1);
    // The second save goes through the native format first. Together the two files show that
    // neither the PSD writer nor the native format drops a style or a technique.
    const DocumentData::ptr_t native = throughNative(document);
    ASSERT_TRUE(native);
    const QByteArray throughPelor = saveDocument(native, composite, 1);

    const LoadedDocument loaded = loadDocument(direct);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const auto& top = loaded.document->Root()->Children();
    ASSERT_EQ(top.size(), std::size(forms));
    for (size_t k = 0; k < std::size(forms); ++k) {
        // The layers come back in the reverse of the order they were added: top[0] is "smooth
        // bevel", the last form, and top[5] is "chisel hard bevel".
        const Form& f = forms[std::size(forms) - 1 - k];
        SCOPED_TRACE(f.name);
        ASSERT_EQ(top[k]->Effects().size(), 1u);
        const auto* emboss = dynamic_cast<const BaseEmboss*>(top[k]->Effects()[0].get());
        ASSERT_TRUE(emboss);
        EXPECT_EQ(emboss->EffectType(), f.type);
        EXPECT_EQ(emboss->params.style, f.style);
        EXPECT_EQ(emboss->params.technique, f.technique);
    }

    // Each layer drawn alone: the styles and the technique change the relief.
    const auto drawn = [&](const char* name) {
        // Works on a copy of the document, so that one call's visibility changes do not carry over
        // into the next call.
        DocumentData::ptr_t alone(new DocumentData(*document));
        for (const Layer::ptr_t& layer : document->Root()->Children()) {
            Layer::ptr_t& own = alone->FindLayerRW(layer->Id());
            // Detached before the flags are set, so that the layer which changes belongs to the
            // copy and `document` keeps its own visibility.
            own.Detach();
            own->SetFlags(layer->Name() == QLatin1String(name) ? own->Flags() | Layer::Visible
                                                                : own->Flags() & ~Layer::Visible);
        }
        NamedDocumentList list = documentList(alone);
        return rgbaFloats(CompositeDocuments(list));
    };
    // The difference is taken on the finished pictures over white. A technique or style that is
    // stored but has no influence on the drawing would give 0 here and fail.
    EXPECT_GT(rmseOverWhite(drawn("pillow emboss"), drawn("emboss")), 0.01);
    // These two bevels differ in the technique alone. That changes the picture less, hence a bound
    // ten times lower than the one above.
    EXPECT_GT(rmseOverWhite(drawn("chisel hard bevel"), drawn("smooth bevel")), 0.001);

    // From here on psd-tools is the only judge, so its absence marks the test as skipped. Our own
    // checks above have already run.
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves' descriptors";
    QTemporaryDir dir;
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "from psd_tools.constants import Tag\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    for l in PSDImage.open(path):\n"
                                            "        e = l.tagged_blocks.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO)[b'ebbl']\n"
                                            "        print(l.name + ':' + e[b'bvlS'].enum.decode() + '/' + "
                                            "e[b'bvlT'].enum.decode())\n"),
                             {writeTemp(dir, "direct.psd", direct), writeTemp(dir, "native.psd", throughPelor)}, &out));
    // The script gets both files, so the list of forms is expected twice. psd-tools walks the
    // layers from the bottom up, which is the order they were added in, and no reversal is needed
    // here.
    std::string expected;
    for (int pass = 0; pass < 2; ++pass)
        for (const Form& f : forms)
            expected += std::string(f.name) + ":" + f.psd + "\n";
    EXPECT_EQ(out.toStdString(), expected);
}

// Every blend mode a layer can have, on a layer's record and on its colour
// overlay, saved as PSD directly and through the native format: psd-tools
// reads the record's key and the overlay's descriptor key as the format
// names them (the short keys, and the long ones of the modes added later:
// "linearBurn", "darkerColor", "blendDivide"...), and our reader gives the
// modes back. The last two rows are groups, Pass Through (its key in the
// section block; the record says "norm") and Normal, with a Normal overlay.
// At 8 bits in a PSD, 16 bits in a PSD (the "Lr16" records), 32 bits in a
// PSB.
class PsdBlendKeys : public ::testing::TestWithParam<DepthCase> {};

// One document holds a layer for each mode, so a single save and load covers the whole table. Each
// layer carries its mode twice, in its record and in its overlay's descriptor, because the two
// places use different keys for the same mode.
TEST_P(PsdBlendKeys, EveryBlendModeIsSavedWithTheFormatsKeys)
{
    const DepthCase& c = GetParam();
    // `mode` is our number, `record` the four-character key of the layer's record and `descriptor`
    // the key within the effect. With `group` set the layer is a LayerGroup and has no pixels.
    struct Row {
        int mode;
        const char* record;
        const char* descriptor;
        bool group;
    };
    const Row rows[] = {
        {2, "norm", "Nrml", false},         {3, "diss", "Dslv", false},         {10, "dark", "Drkn", false},
        {11, "mul ", "Mltp", false},        {12, "idiv", "CBrn", false},        {13, "lbrn", "linearBurn", false},
        {14, "dkCl", "darkerColor", false}, {20, "lite", "Lghn", false},        {21, "scrn", "Scrn", false},
        {22, "div ", "CDdg", false},        {23, "lddg", "linearDodge", false}, {24, "lgCl", "lighterColor", false},
        {30, "over", "Ovrl", false},        {31, "sLit", "SftL", false},        {32, "hLit", "HrdL", false},
        {33, "lLit", "linearLight", false}, {34, "vLit", "vividLight", false},  {35, "pLit", "pinLight", false},
        {36, "hMix", "hardMix", false},     {40, "diff", "Dfrn", false},        {41, "smud", "Xclu", false},
        {42, "fsub", "blendSubtraction", false}, {43, "fdiv", "blendDivide", false}, {51, "hue ", "H   ", false},
        {52, "sat ", "Strt", false},        {53, "colr", "Clr ", false},        {54, "lum ", "Lmns", false},
        {1, "pass", "Nrml", true},          {2, "norm", "Nrml", true},
    };
    const ISize size(8, 8);
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(size);
    document->SetChannels(kRgb);
    document->SetColorType(c.type);
    for (const Row& r : rows) {
        // Starts as a group and is replaced by a raster layer for the ordinary rows; what the two
        // kinds share is then set through the one pointer.
        Layer::ptr_t layer(new LayerGroup());
        if (!r.group) {
            RasterLayer* raster = new RasterLayer();
            layer = Layer::ptr_t(raster);
            raster->SetPlane(patternPlane(kRgb, c.type, ISize(8, 6), 3));
            raster->SetChannels(kRgb);
        }
        // The mode's number serves as the name, which lets the script's output be matched to the
        // rows. The ending " group" keeps the Normal group apart from the raster layer that also
        // has mode 2.
        layer->SetName(QString::number(r.mode) + (r.group ? QStringLiteral(" group") : QString()));
        layer->SetCombiner(combiner(r.mode, 1.0f));
        ColorOverlay* overlay = new ColorOverlay();
        // An overlay on a group is Normal in both group rows, since mode 1 is Pass Through, a mode
        // for groups. Its opacity of 0.5 differs from the layer's 1, so the two combiners cannot
        // be mistaken for each other.
        overlay->params.combiner = combiner(r.group ? 2 : r.mode, 0.5f);
        layer->InsertEffect(LayerEffect::ptr_t(overlay), -1);
        document->AddLayer(layer, 0, 0, 1);
    }
    const PixelPlane composite = *patternPlane(kRgb, c.type, size, 2);
    const QByteArray direct = saveDocument(document, composite, c.version);
    const DocumentData::ptr_t native = throughNative(document);
    ASSERT_TRUE(native);
    const QByteArray throughPelor = saveDocument(native, composite, c.version);

    for (const QByteArray& bytes : {direct, throughPelor}) {
        const LoadedDocument loaded = loadDocument(bytes);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        // An unknown key could be read as some fallback mode and reported, so the save must also
        // load without a warning.
        EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
        const auto& top = loaded.document->Root()->Children();
        ASSERT_EQ(top.size(), std::size(rows));
        for (size_t k = 0; k < std::size(rows); ++k) {
            // Children() runs from the last layer added to the first, so row and layer indices go
            // in opposite directions.
            const Row& r = rows[std::size(rows) - 1 - k];
            SCOPED_TRACE(top[k]->Name().toStdString());
            EXPECT_EQ(top[k]->Combiner()->Mode(), r.mode);
            ASSERT_EQ(top[k]->Effects().size(), 1u);
            const auto* overlay = dynamic_cast<const ColorOverlay*>(top[k]->Effects()[0].get());
            ASSERT_TRUE(overlay);
            EXPECT_EQ(overlay->params.combiner->Mode(), r.group ? 2 : r.mode);
        }
    }

    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves' keys";
    QTemporaryDir dir;
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "from psd_tools.constants import Tag\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    for l in PSDImage.open(path):\n"
                                            "        fx = l.tagged_blocks.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO)\n"
                                            "        print(l.name + ':' + l.blend_mode.value.decode() + '/' + "
                                            "fx[b'SoFi'][b'Md  '].enum.decode())\n"),
                             {writeTemp(dir, c.version == 2 ? "direct.psb" : "direct.psd", direct),
                              writeTemp(dir, c.version == 2 ? "native.psb" : "native.psd", throughPelor)},
                             &out));
    // A line is made of name, record key and descriptor key, for instance "13:lbrn/linearBurn" or
    // "1 group:pass/Nrml". The rows are repeated for the second file.
    std::string expected;
    for (int pass = 0; pass < 2; ++pass)
        for (const Row& r : rows)
            expected += std::to_string(r.mode) + (r.group ? " group" : "") + ":" + r.record + "/" + r.descriptor + "\n";
    EXPECT_EQ(out.toStdString(), expected);
}

INSTANTIATE_TEST_SUITE_P(Depths, PsdBlendKeys,
                         ::testing::Values(DepthCase{"psd8", -1, 1}, DepthCase{"psd16", -2, 1},
                                           DepthCase{"psb32", -3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Hand-made descriptor items as the descriptor reader gives them.
ContainerNode::ptr unitItem(const char* key, const char* unit, double value)
{
    // The counterpart of unitOf: one data node, named after the unit, in a container named after
    // the item's key. Nothing limits the value, so infinities and values that are not numbers can
    // be put in.
    ContainerNode::ptr c = ContainerNode::Create(key);
    c->AddData(DataNode::Create(QByteArray(unit), value));
    return c;
}

// The counterpart of enumOf. The enumeration's name can be given wrongly as well, which the "wrong
// item kinds" case uses for "Md  ".
ContainerNode::ptr enumItem(const char* key, const char* type, const char* value)
{
    ContainerNode::ptr c = ContainerNode::Create(key);
    c->AddData(DataNode::Create(QByteArray(type), QByteArray(value)));
    return c;
}

// The items of a class node, split like the two lists of a ContainerNode: plain values in `data`,
// and items with a unit, an enumeration or an object in `containers`.
struct Fields {
    std::vector<DataNode::ptr> data;
    std::vector<ContainerNode::ptr> containers;
};

// Puts "enab" = true before the caller's items. The reader makes no effect from an entry without
// it, so the cases about values would otherwise have nothing to look at.
Fields enabledFields(Fields more = {})
{
    more.data.insert(more.data.begin(), DataNode::Create("enab", true));
    return more;
}

// A class node as it stands inside a list's element. entry() wraps it once more for an item that
// is not in a list.
ContainerNode::ptr classNode(const char* name, const Fields& fields)
{
    ContainerNode::ptr c = ContainerNode::Create(name);
    for (const DataNode::ptr& d : fields.data)
        c->AddData(d);
    for (const ContainerNode::ptr& k : fields.containers)
        c->AddContainer(k);
    return c;
}

// The object item `key` with its class node of the same name.
ContainerNode::ptr entry(const char* key, const Fields& fields)
{
    ContainerNode::ptr item = ContainerNode::Create(key);
    item->AddContainer(classNode(key, fields));
    return item;
}

// The descriptor is handed over as a tree, so the file behind it can be empty; it is needed for
// its reading method and its global angle. The angle must be set before the read, because effects
// that use the global light take it over then.
Layer::ptr_t readRoot(const ContainerNode::ptr& root, float globalAngle = 30.0f)
{
    MemoryFile m(QByteArray(), 1);
    m.file->globalAngle = globalAngle;
    Layer::ptr_t layer = plainLayer();
    m.file->ReadEffectsDescriptor(*layer, root);
    return layer;
}

// Wraps one item in a root named "null", the name the writer gives its own root.
Layer::ptr_t readEntry(const ContainerNode::ptr& item, float globalAngle = 30.0f)
{
    ContainerNode::ptr root = ContainerNode::Create("null");
    root->AddContainer(item);
    return readRoot(root, globalAngle);
}

// Gives the layer's effect when it is the only one and of class T, and null otherwise. One
// ASSERT_TRUE on the result thus checks both the number of effects and their kind.
template <class T>
const T* only(const Layer& layer)
{
    return layer.Effects().size() == 1 ? dynamic_cast<const T*>(layer.Effects()[0].get()) : nullptr;
}

// The items given to the reader, the file's global angle, and the parameters the shadow must end
// up with. Fields left out of an entry are expected at a read shadow's defaults: distance 15,
// angle 135, spread 5, size 20, mode 2, opacity 1 and noise 0.
struct ShadowCase {
    const char* name;
    Fields fields;
    float globalAngle;
    int distance, angle, spread, size, mode;
    float opacity;
    int noise;
};

// Values are rounded, then limited: a distance of 4000 becomes 3000, a size of 249.5 becomes 250,
// a spread of -2.5 becomes 0. Angles end up above -180 and up to 180, so 270 turns into -90 and
// 180 stays. With the global light, 120.5 gives 121 and the item's own 10 is ignored.
TEST(PsdEffects, ReadValuesAreLimitedToTheEffectsRanges)
{
    // An item that is not a number counts as 0, unlike a missing one, which leaves the default: a
    // distance that is not a number reads as 0, an absent one as 15. An opacity in pixels is taken
    // as 0 too, while a size given in degrees leaves the default 20.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The defaults of a read drop shadow: the constructor's, but Normal at
    // full opacity.
    const ShadowCase cases[] = {
        {"nothing but enab", enabledFields(), 30, 15, 135, 5, 20, 2, 1.0f, 0},
        {"past the ends",
         enabledFields({{}, {unitItem("Dstn", "#Pxl", 4000), unitItem("Ckmt", "#Pxl", -2.5), unitItem("blur", "#Pxl", 249.5),
                             unitItem("Opct", "#Prc", 1e6), unitItem("Nose", "#Prc", 1e9)}}),
         30, 3000, 135, 0, 250, 2, 1.0f, 100},
        {"not numbers",
         enabledFields({{}, {unitItem("Dstn", "#Pxl", nan), unitItem("blur", "#Pxl", -inf), unitItem("lagl", "#Ang", nan),
                             unitItem("Opct", "#Prc", nan), unitItem("Nose", "#Prc", nan)}}),
         30, 0, 0, 5, 0, 2, 0.0f, 0},
        {"huge", enabledFields({{}, {unitItem("Dstn", "#Pxl", 1e300), unitItem("lagl", "#Ang", 1e300 + 0)}}), 30, 3000,
         int(std::lround(std::remainder(1e300, 360.0))), 5, 20, 2, 1.0f, 0},
        {"angle 270", enabledFields({{}, {unitItem("lagl", "#Ang", 270)}}), 30, 15, -90, 5, 20, 2, 1.0f, 0},
        {"angle -190", enabledFields({{}, {unitItem("lagl", "#Ang", -190)}}), 30, 15, 170, 5, 20, 2, 1.0f, 0},
        {"angle 180", enabledFields({{}, {unitItem("lagl", "#Ang", 180)}}), 30, 15, 180, 5, 20, 2, 1.0f, 0},
        {"global light",
         enabledFields({{DataNode::Create("uglg", true)}, {unitItem("lagl", "#Ang", 10)}}), 120.5f, 15, 121, 5, 20, 2,
         1.0f, 0},
        {"opacity in pixels", enabledFields({{}, {unitItem("Opct", "#Pxl", 50)}}), 30, 15, 135, 5, 20, 2, 0.0f, 0},
        {"mode and opacity", enabledFields({{}, {enumItem("Md  ", "BlnM", "linearBurn"), unitItem("Opct", "#Prc", 40)}}),
         30, 15, 135, 5, 20, 13, 0.4f, 0},
        {"wrong item kinds",
         enabledFields({{DataNode::Create("Dstn", 7.0), DataNode::Create("Opct", 3.0)},
                        {unitItem("blur", "#Ang", 3), enumItem("Md  ", "Clr ", "Mltp"), ContainerNode::Create("Nose")}}),
         30, 15, 135, 5, 20, 2, 1.0f, 0},
    };
    for (const ShadowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Layer::ptr_t layer = readEntry(entry("DrSh", c.fields), c.globalAngle);
        const DropShadow* shadow = only<DropShadow>(*layer);
        ASSERT_TRUE(shadow);
        EXPECT_FALSE(shadow->disabled);
        EXPECT_EQ(shadow->params.distance, c.distance);
        EXPECT_EQ(shadow->params.angle, c.angle);
        EXPECT_EQ(shadow->params.spread, c.spread);
        EXPECT_EQ(shadow->params.size, c.size);
        EXPECT_EQ(shadow->params.combiner->Mode(), c.mode);
        EXPECT_FLOAT_EQ(shadow->params.combiner->Opacity(), c.opacity);
        EXPECT_EQ(shadow->params.contour.noise, c.noise);
    }

    // The emboss family: the style picks the class, its bounds differ.
    struct EmbossCase {
        // Null leaves the "bvlS" item out altogether. The other input fields go into "blur" and
        // "srgR" as they are, and the last two are the size and depth expected after limiting.
        const char* style;
        int type;
        double blur, depth;
        int size, depthRead;
    };
    // Sizes are limited to 1 to 200 and depths to 1 to 150, so 0 and a value that is not a number
    // both end at 1, the lower limit. A style that is missing or unknown, such as "inrb" in small
    // letters, makes a bevel.
    const EmbossCase embossCases[] = {
        {"InrB", LayerEffect::BevelType, 0, 0, 1, 1},   {"OtrB", LayerEffect::ScarfType, 500, 400, 200, 150},
        {"Embs", LayerEffect::EmbossType, nan, 7, 1, 7}, {"inrb", LayerEffect::BevelType, 12.5, 1e300, 13, 150},
        {nullptr, LayerEffect::BevelType, 3, 30, 3, 30},
    };
    for (const EmbossCase& c : embossCases) {
        Fields f = enabledFields({{}, {unitItem("blur", "#Pxl", c.blur), unitItem("srgR", "#Prc", c.depth),
                                       enumItem("bvlD", "BESs", "Out ")}});
        if (c.style)
            f.containers.push_back(enumItem("bvlS", "BESl", c.style));
        const Layer::ptr_t layer = readEntry(entry("ebbl", f));
        ASSERT_EQ(layer->Effects().size(), 1u);
        const auto* emboss = dynamic_cast<const BaseEmboss*>(layer->Effects()[0].get());
        ASSERT_TRUE(emboss);
        EXPECT_EQ(emboss->EffectType(), c.type) << (c.style ? c.style : "none");
        EXPECT_EQ(emboss->params.size, c.size);
        EXPECT_EQ(emboss->params.depth, c.depthRead);
        EXPECT_FALSE(emboss->params.isUp);
        // A family member's position is not among the items given, so it must stay at the default
        // of whichever class the style picked.
        EXPECT_EQ(emboss->params.position, emboss->ResetToDefaults().position);
    }

    // A stroke filled with a gradient takes its first colour stop.
    ContainerNode::ptr gradient = ContainerNode::Create("Grad");
    {
        // Two stops, pure red at location 0 and pure blue at 4096. The colours share no component,
        // so the red channel alone tells which stop was taken.
        ContainerNode::ptr grdn = ContainerNode::Create("Grdn");
        grdn->AddData(DataNode::Create("Intr", 4096.0));
        ContainerNode::ptr colours = ContainerNode::Create("Clrs");
        for (int k = 0; k < 2; ++k) {
            ContainerNode::ptr element = ContainerNode::Create(QByteArray::number(k));
            ContainerNode::ptr stop = ContainerNode::Create("Clrt");
            stop->AddData(DataNode::Create("Lctn", k * 4096));
            ContainerNode::ptr colour = ContainerNode::Create("Clr ");
            ContainerNode::ptr rgbc = ContainerNode::Create("RGBC");
            rgbc->AddData(DataNode::Create("Rd  ", k ? 0.0 : 255.0));
            rgbc->AddData(DataNode::Create("Grn ", 0.0));
            rgbc->AddData(DataNode::Create("Bl  ", k ? 255.0 : 0.0));
            colour->AddContainer(rgbc);
            stop->AddContainer(colour);
            element->AddContainer(stop);
            colours->AddContainer(element);
        }
        grdn->AddContainer(colours);
        gradient->AddContainer(grdn);
    }
    // The same gradient is offered both times, and the fill type decides whether it counts. With
    // "GrFl" the stroke takes the red of the first stop; with "SClr" the gradient is ignored. The
    // size of 500 is limited to 200 either way.
    for (const char* fill : {"GrFl", "SClr"}) {
        const Layer::ptr_t layer = readEntry(entry(
            "FrFX", enabledFields({{}, {enumItem("PntT", "FrFl", fill), gradient, enumItem("Styl", "FStl", "OutF"),
                                        unitItem("Sz  ", "#Pxl", 500)}})));
        const ColorStroke* stroke = only<ColorStroke>(*layer);
        ASSERT_TRUE(stroke);
        EXPECT_EQ(stroke->params.position, 2);
        EXPECT_EQ(stroke->params.size, 200);
        // Without a "Clr " the stroke keeps its own black unless the
        // gradient gives red.
        const float red = stroke->params.color.values[0];
        EXPECT_EQ(red, QByteArray(fill) == "GrFl" ? 1.0f : 0.0f) << fill;
    }
    // A colour of a class the reader does not know (a book colour) is
    // opaque black.
    ContainerNode::ptr book = ContainerNode::Create("Clr ");
    // Holds a "bookID" but no components, so there is nothing a colour could be worked out from.
    book->AddContainer(ContainerNode::Create("BkCl"));
    book->Container("BkCl")->AddData(DataNode::Create("bookID", 10.0));
    const Layer::ptr_t overlaid = readEntry(entry("SoFi", enabledFields({{}, {book}})));
    ASSERT_TRUE(only<ColorOverlay>(*overlaid));
    EXPECT_TRUE(only<ColorOverlay>(*overlaid)->params.color.isEqual(rgb(0, 0, 0), false));
}

// An enabled entry always becomes an effect here. A disabled one does so only if "present" is
// true, and then arrives switched off. Without "enab" nothing is made, even when "present" is
// true.
TEST(PsdEffects, EffectObjectsAreCreatedOnlyWhenTheDescriptorSaysSo)
{
    struct Case {
        const char* name;
        std::vector<DataNode::ptr> head;
        // -1 no effect, 0 enabled, 1 disabled.
        int expected;
    };
    const Case cases[] = {
        {"enabled", {DataNode::Create("enab", true)}, 0},
        {"disabled but present", {DataNode::Create("enab", false), DataNode::Create("present", true)}, 1},
        {"disabled, not present", {DataNode::Create("enab", false), DataNode::Create("present", false)}, -1},
        {"disabled without present", {DataNode::Create("enab", false)}, -1},
        {"no enab", {DataNode::Create("present", true)}, -1},
    };
    for (const Case& c : cases) {
        const Layer::ptr_t layer = readEntry(entry("IrSh", {c.head, {}}));
        ASSERT_EQ(layer->Effects().size(), c.expected < 0 ? 0u : 1u) << c.name;
        if (c.expected >= 0) {
            // The message of the failing row carries the case's name, as no trace is set in this
            // loop.
            EXPECT_EQ(layer->Effects()[0]->disabled, c.expected == 1) << c.name;
        }
    }
    // "enab" of the wrong kind (a container) makes nothing.
    ContainerNode::ptr odd = ContainerNode::Create("SoFi");
    ContainerNode::ptr oddClass = ContainerNode::Create("SoFi");
    // Here "enab" is a number with a unit and so a container, where the reader looks for a plain
    // data item.
    oddClass->AddContainer(unitItem("enab", "#Prc", 1));
    odd->AddContainer(oddClass);
    EXPECT_TRUE(readEntry(odd)->Effects().empty());

    // Lists from the last element down; an outer glow only as an object
    // item; other classes and items passed over.
    ContainerNode::ptr root = ContainerNode::Create("null");
    // The root mixes what is read with what is passed over, so the count of four effects below
    // checks both at once: three shadows from the list and one glow.
    root->AddData(DataNode::Create("masterFXSwitch", false));
    root->AddContainer(unitItem("Scl ", "#Prc", 100));
    ContainerNode::ptr list = ContainerNode::Create("dropShadowMulti");
    for (int k = 0; k < 3; ++k) {
        ContainerNode::ptr element = ContainerNode::Create(QByteArray::number(k));
        // The elements have the distances 1, 2 and 3. Read from the last element down they become
        // the layer's effects 0, 1 and 2 with the distances 3, 2 and 1.
        element->AddContainer(classNode("DrSh", enabledFields({{}, {unitItem("Dstn", "#Pxl", k + 1)}})));
        list->AddContainer(element);
    }
    root->AddContainer(list);
    // A list of glows is not a form the reader takes, so this one adds nothing. The glow that
    // counts is the object item "OrGl" further down.
    ContainerNode::ptr glows = ContainerNode::Create("outerGlowMulti");
    ContainerNode::ptr glowElement = ContainerNode::Create("0");
    glowElement->AddContainer(classNode("OrGl", enabledFields()));
    glows->AddContainer(glowElement);
    root->AddContainer(glows);
    root->AddContainer(entry("GrFl", enabledFields()));
    // The range of 150 is limited to 100. It also marks this glow as the source of the effect
    // found, since the one in the list has no range item.
    root->AddContainer(entry("OrGl", enabledFields({{}, {unitItem("Inpr", "#Prc", 150)}})));
    const Layer::ptr_t layer = readRoot(root);
    EXPECT_TRUE(layer->Flags() & Layer::EffectsDisabled);
    ASSERT_EQ(layer->Effects().size(), 4u);
    for (int k = 0; k < 3; ++k) {
        const auto* shadow = dynamic_cast<const DropShadow*>(layer->Effects()[size_t(k)].get());
        ASSERT_TRUE(shadow);
        EXPECT_EQ(shadow->params.distance, 3 - k);
    }
    const auto* glow = dynamic_cast<const OuterGlow*>(layer->Effects()[3].get());
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->params.range, 100);
    // "masterFXSwitch" true clears the flag; without it the flag stays.
    ContainerNode::ptr on = ContainerNode::Create("null");
    on->AddData(DataNode::Create("masterFXSwitch", true));
    Layer::ptr_t switched = plainLayer();
    // The flag is set beforehand, so a cleared flag afterwards can only come from the descriptor's
    // switch.
    switched->SetEffectsDisabled(true);
    MemoryFile m(QByteArray(), 1);
    m.file->ReadEffectsDescriptor(*switched, on);
    EXPECT_FALSE(switched->Flags() & Layer::EffectsDisabled);
    switched->SetEffectsDisabled(true);
    m.file->ReadEffectsDescriptor(*switched, ContainerNode::Create("null"));
    EXPECT_TRUE(switched->Flags() & Layer::EffectsDisabled);
}

// Old-style effect records, laid out as the format documents them (RGB
// colours: a space word, then four 16-bit components).
Bytes oldColor(uint16_t r, uint16_t g, uint16_t b)
{
    // Ten bytes: the space word and four components, of which RGB uses the first three. The
    // components run over the full 16 bits, so 65535 reads back as 1.0.
    Bytes c;
    c.u16(0).u16(r).u16(g).u16(b).u16(0);
    return c;
}

// A fixed-point number with 16 fraction bits: 2.5 becomes 163840. The cast through a signed
// integer gives negative values their two's complement form. The largest value used, 32767.99,
// still fits a signed 32-bit integer.
uint32_t fixed16(double v) { return uint32_t(int32_t(std::lround(v * 65536.0))); }

// The header takes 12 bytes: signature, key and size. The size counts the body only, and nothing
// is padded, so an odd body is followed at once by the next record.
QByteArray oldRecord(const char* key, const QByteArray& body)
{
    return Bytes().text("8BIM").text(key).u32(uint32_t(body.size())).raw(body).data;
}

// The body is 41 bytes long: five 32-bit words, ten bytes of colour, eight for signature and mode,
// and three single bytes. The test of foreign signatures writes that 41 as the size, and the cuts
// of the truncation test are measured against it. The opacity byte runs from 0 to 255.
QByteArray oldShadow(double angle, double distance, double blur, uint8_t global, uint8_t opacity)
{
    Bytes b;
    b.u32(2).u32(fixed16(blur)).u32(fixed16(75)).u32(fixed16(angle)).u32(fixed16(distance));
    b.raw(oldColor(65535, 0, 0).data).text("8BIMmul ").u8(1).u8(global).u8(opacity);
    return b.data;
}

// Unlike the shadow's, the two opacity bytes are percentages: 75 and 40 must come back as 0.75 and
// 0.4. The style and the up or down byte are the caller's, as they decide the class made and
// whether the light is turned round.
QByteArray oldBevel(uint8_t style, double angle, double blur, uint8_t upOrDown)
{
    Bytes b;
    b.u32(2).u32(fixed16(angle)).u32(fixed16(3)).u32(fixed16(blur)).text("8BIMscrn").text("8BIMmul ");
    b.raw(oldColor(65535, 65535, 65535).data).raw(oldColor(0, 0, 0).data);
    b.u8(style).u8(75).u8(40).u8(1).u8(0).u8(upOrDown);
    return b.data;
}

// Builds a block, reads it into a tree, then converts the tree into effects on a fresh layer.
// `declared` replaces the true record count when it is not negative, `cut` removes that many bytes
// from the block's end, and `atEnd` receives whether reading stopped exactly there.
Layer::ptr_t readOld(const std::vector<QByteArray>& records, float globalAngle = 30.0f, int declared = -1,
                     int cut = 0, bool* atEnd = nullptr)
{
    Bytes block;
    block.u16(0).u16(uint16_t(declared < 0 ? int(records.size()) : declared));
    for (const QByteArray& r : records)
        block.raw(r);
    QByteArray bytes = block.data;
    bytes.chop(cut);
    // Sixteen filler bytes follow the block, so a reader that goes past the given size finds data
    // and not the end of the file. The position check then shows it.
    MemoryFile m(bytes + QByteArray(16, '\x55'), 1);
    m.file->colorMode = 3;
    m.file->globalAngle = globalAngle;
    ContainerNode::ptr tree = ContainerNode::Create();
    m.file->ReadOldEffects(tree, uint32_t(bytes.size()));
    if (atEnd)
        *atEnd = m.file->Pos() == bytes.size();
    Layer::ptr_t layer = plainLayer();
    m.file->ConvertOldEffects(*layer, *tree);
    return layer;
}

TEST(PsdEffects, OldEffectBlocksBecomeEffects)
{
    // Its visibility byte is 0, which must switch the layer's effects off as a whole; the shadow
    // read beside it stays enabled itself.
    const QByteArray common = oldRecord("cmnS", Bytes().u32(0).u8(0).u16(0).data);
    Layer::ptr_t layer = readOld({common, oldRecord("dsdw", oldShadow(270, 400, 2.5, 0, 191))});
    EXPECT_TRUE(layer->Flags() & Layer::EffectsDisabled);
    const DropShadow* shadow = only<DropShadow>(*layer);
    ASSERT_TRUE(shadow);
    EXPECT_FALSE(shadow->disabled);
    EXPECT_EQ(shadow->params.angle, -90);
    // Old blocks allow a distance of 300 at most, though a shadow read from a descriptor may have
    // up to 3000. The angle follows the same rule as there, so 270 becomes -90, and the size 2.5
    // is rounded to 3.
    EXPECT_EQ(shadow->params.distance, 300);
    EXPECT_EQ(shadow->params.size, 3);
    EXPECT_EQ(shadow->params.combiner->Mode(), 11);
    EXPECT_FLOAT_EQ(shadow->params.combiner->Opacity(), 191 / 255.0f);
    EXPECT_TRUE(shadow->params.color.isEqual(rgb(1, 0, 0), false));

    // The global light, rounded halves away from zero.
    for (const auto& [global, expected] : {std::pair{120.5f, 121}, std::pair{-30.5f, -31}}) {
        const InnerShadow* inner = only<InnerShadow>(*readOld({oldRecord("isdw", oldShadow(10, -3, 0, 1, 255))}, global));
        ASSERT_TRUE(inner);
        EXPECT_EQ(inner->params.angle, expected);
        EXPECT_EQ(inner->params.distance, 0);
    }
    // The largest fixed value is limited, as is the class's size.
    const DropShadow* huge = only<DropShadow>(*readOld({oldRecord("dsdw", oldShadow(-190, 32767.99, 32767.99, 0, 9))}));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->params.angle, 170);
    EXPECT_EQ(huge->params.distance, 300);
    EXPECT_EQ(huge->params.size, 250);

    // Bevel styles 1 and 3 are embosses; down turns the light round.
    const Layer::ptr_t embossed = readOld({oldRecord("bevl", oldBevel(3, 120, 0.2, 0))});
    // Style 3 is an emboss, and its last byte, 0, means down. Turning the light half round takes
    // the angle from 120 to -60. The size of 0.2 ends at 1, the least an emboss can have.
    const auto* emboss = only<Emboss>(*embossed);
    ASSERT_TRUE(emboss);
    EXPECT_EQ(emboss->params.angle, -60);
    EXPECT_EQ(emboss->params.size, 1);
    EXPECT_FLOAT_EQ(emboss->params.highlightCombiner->Opacity(), 0.75f);
    EXPECT_FLOAT_EQ(emboss->params.shadowCombiner->Opacity(), 0.4f);
    EXPECT_EQ(emboss->params.highlightCombiner->Mode(), 21);
    EXPECT_EQ(emboss->params.shadowCombiner->Mode(), 11);
    // Styles 4 and 5 are the pillow and the stroke emboss.
    for (const auto& [code, style] : {std::pair{4, 1}, std::pair{5, 2}}) {
        const Emboss* formed = only<Emboss>(*readOld({oldRecord("bevl", oldBevel(code, 120, 3, 1))}));
        ASSERT_TRUE(formed) << code;
        EXPECT_EQ(formed->params.style, style);
    }
    const auto* bevel = only<Bevel>(*readOld({oldRecord("bevl", oldBevel(2, 0, 150, 1))}));
    ASSERT_TRUE(bevel);
    EXPECT_EQ(bevel->params.size, 200);
    EXPECT_EQ(bevel->params.angle, 0);
    EXPECT_EQ(bevel->params.altitude, Bevel().ResetToDefaults().altitude);

    // A later record of a key replaces the earlier; unknown keys are
    // skipped by their size; the walk ends at a record without signature.
    const QByteArray fill = oldRecord("sofi", Bytes().u32(2).text("8BIMnorm").raw(oldColor(0, 65535, 0).data).u8(255).u8(0)
                                                  .raw(oldColor(0, 0, 0).data).data);
    // The five bytes of "xxxx" are skipped by their size. In "junkjunkjunk" the size field is made
    // of letters and comes to about 1.79 billion, far more than the block has, so the walk ends
    // there and the glow record after it adds nothing. Of the two shadows the later one, of
    // distance 9, is kept.
    layer = readOld({oldRecord("dsdw", oldShadow(0, 5, 1, 0, 255)), oldRecord("xxxx", "abcde"),
                     oldRecord("dsdw", oldShadow(0, 9, 1, 0, 255)), fill, QByteArray("junkjunkjunk"),
                     oldRecord("oglw", QByteArray(32, '\0'))});
    ASSERT_EQ(layer->Effects().size(), 2u);
    EXPECT_EQ(dynamic_cast<const DropShadow&>(*layer->Effects()[0]).params.distance, 9);
    const auto& overlay = dynamic_cast<const ColorOverlay&>(*layer->Effects()[1]);
    // The fill's enabled byte is 0. An old record that is off still becomes an effect, with its
    // colour, but disabled; no "present" item is asked for as in a descriptor.
    EXPECT_TRUE(overlay.disabled);
    EXPECT_TRUE(overlay.params.color.isEqual(rgb(0, 1, 0), false));

    // A record of another signature (of the editor's family, a typo, text)
    // is passed over by its size, told, and the records after it are read
    // (before, the walk ended there and the fill after it was lost).
    for (const char* signature : {"MeSa", "8BIX", "8B64", "abcd"}) {
        SCOPED_TRACE(signature);
        Bytes block;
        // Everything but the signature is a correct shadow of 41 bytes. If the reader took it for
        // one, the layer would end up with two effects and not with the overlay alone.
        const QByteArray foreign = Bytes().text(signature).text("dsdw").u32(41).raw(oldShadow(0, 7, 1, 0, 255)).data;
        block.u16(0).u16(2).raw(foreign).raw(fill);
        MemoryFile m(block.data + QByteArray(16, '\x55'), 1);
        m.file->colorMode = 3;
        ContainerNode::ptr tree = ContainerNode::Create();
        m.file->ReadOldEffects(tree, uint32_t(block.size()));
        const QStringList damage = m.file->m_damage;
        // The reader tells of the foreign record once, and the record read after it adds no
        // message of its own.
        ASSERT_EQ(damage.size(), 1) << damage.join(QLatin1Char('\n')).toStdString();
        // Byte 4 is where the first record starts, after the two 16-bit words for the version and
        // the count. Records are numbered from 1 in the message, and the signature is quoted as
        // found.
        EXPECT_NE(damage[0].indexOf(QStringLiteral("its record 1 (\"dsdw\") at byte 4 under the signature \"%1\", "
                                                   "where the format has \"8BIM\" (its 41 bytes are passed over)")
                                        .arg(QLatin1String(signature))),
                  -1)
            << damage[0].toStdString();
        layer = plainLayer();
        m.file->ConvertOldEffects(*layer, *tree);
        ASSERT_EQ(layer->Effects().size(), 1u);
        EXPECT_TRUE(dynamic_cast<const ColorOverlay*>(layer->Effects()[0].get()));
    }

    // Records longer or shorter than their fields: the next one is read
    // from its own start.
    for (const QByteArray& odd : {oldShadow(0, 5, 1, 0, 255) + oldColor(0, 0, 0).data + QByteArray(4, '\x7f'),
                                  oldShadow(0, 5, 1, 0, 255) + QByteArray(4, '\x7f')}) {
        // The first body has 14 extra bytes, a whole second colour and four more; the second has
        // just four, too few for a colour. In both cases the fill that follows must be found where
        // the size field says, not where the shadow's fields end.
        layer = readOld({oldRecord("dsdw", odd), fill});
        ASSERT_EQ(layer->Effects().size(), 2u);
        EXPECT_TRUE(dynamic_cast<const ColorOverlay*>(layer->Effects()[1].get()));
    }

    // Truncated blocks and counts beyond the records keep what was whole
    // and end at the block's end.
    for (const int cut : {1, 20, 45}) {
        // The block has 57 bytes: 4 of header, 12 of the record's header and 41 of body. Cutting 1
        // leaves the body one byte short, cutting 20 leaves 21 of its bytes, and cutting 45 ends
        // inside the record's header. None of them holds a whole shadow.
        bool atEnd = false;
        layer = readOld({oldRecord("dsdw", oldShadow(0, 5, 1, 0, 255))}, 30.0f, 3, cut, &atEnd);
        EXPECT_TRUE(layer->Effects().empty()) << cut;
        EXPECT_TRUE(atEnd) << cut;
    }
    bool atEnd = false;
    // 60000 records are announced and one is there. The whole one is kept, and the walk must stop
    // at the block's end without reading the filler bytes as records.
    layer = readOld({oldRecord("dsdw", oldShadow(0, 5, 1, 0, 255))}, 30.0f, 60000, 0, &atEnd);
    EXPECT_EQ(layer->Effects().size(), 1u);
    EXPECT_TRUE(atEnd);
}

// A record can hold three trees of effects. They are filled one after another without clearing the
// earlier ones, and each has a different kind of effect, so the one effect found tells which tree
// won: the multi-effects tree over the plain descriptor, and that over the old block.
TEST(PsdEffects, ADescriptorWinsOverTheOldBlock)
{
    PsdLayerRecord record;
    // The tree is written by hand in the form ReadOldEffects leaves behind: a container named
    // after the record's key, with the record's fields as data items.
    record.oldEffectsTree->AddContainer(ContainerNode::Create("dsdw"));
    record.oldEffectsTree->Container("dsdw")->AddData(DataNode::Create("Enabled", 1));
    MemoryFile m(QByteArray(), 1);
    Layer::ptr_t layer = plainLayer();
    m.file->ApplyLayerEffects(*layer, record);
    EXPECT_TRUE(only<DropShadow>(*layer));

    ContainerNode::ptr root = ContainerNode::Create("null");
    root->AddContainer(entry("SoFi", enabledFields()));
    // The descriptor's root hangs below the tree and is not the tree itself. The old block stays
    // in the record, so the overlay found proves precedence and not mere presence.
    record.effectsTree->AddContainer(root);
    layer = plainLayer();
    m.file->ApplyLayerEffects(*layer, record);
    EXPECT_TRUE(only<ColorOverlay>(*layer));

    ContainerNode::ptr multi = ContainerNode::Create("null");
    multi->AddContainer(entry("IrGl", enabledFields()));
    record.multiEffectsTree->AddContainer(multi);
    layer = plainLayer();
    m.file->ApplyLayerEffects(*layer, record);
    EXPECT_TRUE(only<InnerGlow>(*layer));
}

// Saved without its profile (UsedProfile false), a grey document of a
// profile of gamma 1 goes out in the working RGB's greys, its pixels and
// its effects' greys alike (before, an overlay of grey 0.3 was stored as
// read while the pixels moved): each stored grey as Little CMS converts
// the one the save with the profile stores (the green of its sRGB).
TEST(PsdEffects, WithoutItsProfileAGreyDocumentsEffectGreysGoWithThePixels)
{
    // The whole comparison is done in the script, so without it nothing would be left to check and
    // the test is skipped at its start.
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) and Pillow's ImageCms are needed to read the saves";
    const cProfile::ptr_t grey = Pelor::Test::profileOfBytes(testDataBytes("colour/Gray.icc"));
    ASSERT_TRUE(grey);
    // A channel mask like kRgb, with bits 1 and 13: the grey channel and the channel the RGB mask
    // also has.
    constexpr uint32_t kGrey = 0x2002;
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(kGrey);
    document->SetColorType(-1);
    document->SetSize(ISize(40, 30));
    document->SetProfile(grey);
    RasterLayer* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetName(QStringLiteral("Grey"));
    raster->SetPlane(patternPlane(kGrey, -1, ISize(20, 10), 5));
    raster->SetChannels(kGrey);
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    // A grey in the document's own profile. The colour carries the profile along, which tells the
    // writer what the number means when the file goes out without it. values[1], after the single
    // channel, is the opacity.
    const auto greyOf = [&](float v) {
        ColorExchange c(Pelor::DataStorage::ColorSpace_Gray);
        c.values[0] = v;
        c.values[1] = 1;
        c.profile = grey;
        return c;
    };
    ColorOverlay* overlay = new ColorOverlay();
    overlay->params.color = greyOf(0.3f);
    raster->InsertEffect(LayerEffect::ptr_t(overlay), -1);
    DropShadow* shadow = new DropShadow();
    shadow->params.color = greyOf(0.1f);
    raster->InsertEffect(LayerEffect::ptr_t(shadow), -1);
    document->AddLayer(layer, 0, 0, 1);
    const PixelPlane composite = *patternPlane(kGrey, -1, ISize(40, 30), 9);
    QTemporaryDir dir;
    // The two saves differ in the last argument alone: true keeps the document's profile in the
    // file, false leaves it out. The script checks the latter by looking for image resource 1039
    // in the second file.
    const QStringList paths{writeTemp(dir, "kept.psd", saveDocument(document, composite, 1, false, true)),
                            writeTemp(dir, "dropped.psd", saveDocument(document, composite, 1, false, false))};
    // The script collects the "Grsc" colours of both files in the same order, turning ink
    // percentages into 0 to 255 greys. It then converts each grey of the first file with the
    // profile found there to sRGB. Each printed line has the grey with the profile, the one
    // without it, and the converted one.
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("import io\n"
                                            "from PIL import Image, ImageCms\n"
                                            "from psd_tools import PSDImage\n"
                                            "def greys(node, out):\n"
                                            "    if hasattr(node, 'items'):\n"
                                            "        if getattr(node, 'classID', None) == b'Grsc':\n"
                                            "            out.append(255 * (1 - float(node[b'Gry ']) / 100))\n"
                                            "            return\n"
                                            "        for _, v in node.items():\n"
                                            "            greys(v, out)\n"
                                            "    elif isinstance(node, (list, tuple)):\n"
                                            "        for v in node:\n"
                                            "            greys(v, out)\n"
                                            "def stored(p):\n"
                                            "    g = []\n"
                                            "    greys(list(p)[0].tagged_blocks.get_data(b'lfx2'), g)\n"
                                            "    return g\n"
                                            "was, now = PSDImage.open(sys.argv[1]), PSDImage.open(sys.argv[2])\n"
                                            "print(int(now.image_resources.get_data(1039) is not None))\n"
                                            "t = ImageCms.buildTransform(ImageCms.ImageCmsProfile(io.BytesIO(\n"
                                            "    was.image_resources.get_data(1039))), ImageCms.createProfile('sRGB'),"
                                            " 'L', 'RGB')\n"
                                            "for a, b in zip(stored(was), stored(now)):\n"
                                            "    im = Image.new('L', (1, 1), int(round(a)))\n"
                                            "    print('%.3f' % a, '%.3f' % b, ImageCms.applyTransform(im, t).getpixel((0, 0))[1])\n"),
                             paths, &out))
        << out.toStdString();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // One line says whether the second file has a profile, and one follows for each of the two
    // effect colours.
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    EXPECT_EQ(lines[0], "0") << "the save has no profile";
    for (int k = 1; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k].toStdString());
        const QList<QByteArray> f = lines[k].split(' ');
        ASSERT_EQ(f.size(), 3);
        // Guards the check below: were the profile's greys close to the working ones, an
        // unconverted colour would pass as well. Each colour must move by more than 10 of 255,
        // while the result may miss the conversion by 1.
        EXPECT_GT(std::abs(f[0].toDouble() - f[2].toDouble()), 10.0) << "a grey the conversion moves";
        EXPECT_NEAR(f[1].toDouble(), f[2].toDouble(), 1.0);
    }
}

} // namespace

} // namespace PsdEffectsTestFile

namespace PsdEffectsTestFile {

namespace {

// An effects descriptor of a layer with one effect of each kind this reader
// draws, as this writer builds it.
ContainerNode::ptr everyDrawnKind()
{
    // Each kind occurs once, so every entry is a plain object item and not a list. The cases that
    // change one entry rely on that to find it through entryFields.
    Layer::ptr_t layer = plainLayer();
    layer->InsertEffect(LayerEffect::ptr_t(new DropShadow()), -1);
    layer->InsertEffect(LayerEffect::ptr_t(new InnerShadow()), -1);
    layer->InsertEffect(LayerEffect::ptr_t(new OuterGlow()), -1);
    layer->InsertEffect(LayerEffect::ptr_t(new InnerGlow()), -1);
    layer->InsertEffect(LayerEffect::ptr_t(new Satin()), -1);
    layer->InsertEffect(LayerEffect::ptr_t(new ColorOverlay()), -1);
    layer->InsertEffect(LayerEffect::ptr_t(new ColorStroke()), -1);
    layer->InsertEffect(LayerEffect::ptr_t(new Bevel()), -1);
    return built(*layer);
}

// The fields of the entry of the key in the root.
ContainerNode::ptr entryFields(const ContainerNode& root, const char* key)
{
    // Two steps, the item in the root and the class node of the same name in it. The entries of a
    // list have to be reached element by element instead.
    return root.Container(key)->Container(key);
}

// Changes a tree in place. The new item must win over one of the same key that is already there:
// the writer's bevel has a "useShape" and its stroke an "overprint", both false, and the cases set
// them to true this way.
void setBool(ContainerNode& fields, const char* key, bool value)
{
    fields.AddData(DataNode::Create(QByteArray(key), value));
}

// Builds what enumItem does but adds it to existing fields, for changing one setting of an
// otherwise complete descriptor.
void setEnum(ContainerNode& fields, const char* key, const char* type, const char* value)
{
    ContainerNode::ptr c = ContainerNode::Create(QByteArray(key));
    c->AddData(DataNode::Create(QByteArray(type), QByteArray(value)));
    fields.AddContainer(c);
}

// Like setEnum, for a number with a unit.
void setUnit(ContainerNode& fields, const char* key, const char* unit, double value)
{
    ContainerNode::ptr c = ContainerNode::Create(QByteArray(key));
    c->AddData(DataNode::Create(QByteArray(unit), value));
    fields.AddContainer(c);
}

} // namespace

// What of an effects descriptor this reader skips of the effects it draws:
// every item this writer writes it reads; a skipped item holding the value
// the effect is drawn with passes; one of another value, or an item of a key
// the reader does not know, is named. The effects' scale, gradients of glows
// and strokes, effects the reader does not draw (a gradient overlay) and
// entries off and not shown are the editor's.
TEST(PsdEffects, TheItemsTheReaderSkipsMustHoldTheValuesItDrawsWith)
{
    // The starting point of all the cases: the unchanged tree names nothing, so whatever a case
    // reports comes from its own change.
    EXPECT_EQ(UnreadEffectSettings(*everyDrawnKind()).toStdString(), "") << "this writer's own descriptor";
    // `change` gets the root of a fresh tree, and `named` is the whole report expected. The
    // comparison is exact, so an extra item in the report fails as well.
    struct Case {
        const char* name;
        std::function<void(ContainerNode&)> change;
        const char* named; // "" where it passes
    };
    // Most settings come in pairs, once with the value the effect is drawn with and once with
    // another: "ShdN" at 0 passes and at 80 is named. Only a difference from what is drawn is
    // reported, not the mere presence of a skipped item.
    const Case cases[] = {
        {"an outer glow softer", [](ContainerNode& r) { setEnum(*entryFields(r, "OrGl"), "GlwT", "BETE", "SfBL"); }, ""},
        {"an outer glow precise",
         [](ContainerNode& r) { setEnum(*entryFields(r, "OrGl"), "GlwT", "BETE", "PrBL"); },
         "the outer glow's \"GlwT\""},
        {"an inner glow precise",
         [](ContainerNode& r) { setEnum(*entryFields(r, "IrGl"), "GlwT", "BETE", "PrBL"); },
         "the inner glow's \"GlwT\""},
        {"an outer glow of no jitter", [](ContainerNode& r) { setUnit(*entryFields(r, "OrGl"), "ShdN", "#Prc", 0); }, ""},
        {"an outer glow's jitter",
         [](ContainerNode& r) { setUnit(*entryFields(r, "OrGl"), "ShdN", "#Prc", 80); },
         "the outer glow's \"ShdN\""},
        {"an inner glow from the edge", [](ContainerNode& r) { setEnum(*entryFields(r, "IrGl"), "glwS", "IGSr", "SrcE"); }, ""},
        {"an inner glow from the centre",
         [](ContainerNode& r) { setEnum(*entryFields(r, "IrGl"), "glwS", "IGSr", "SrcC"); },
         "the inner glow's \"glwS\""},
        {"a bevel's contour", [](ContainerNode& r) { setBool(*entryFields(r, "ebbl"), "useShape", true); },
         "the bevel's \"useShape\""},
        {"a bevel's texture", [](ContainerNode& r) { setBool(*entryFields(r, "ebbl"), "useTexture", true); },
         "the bevel's \"useTexture\""},
        {"a stroke's overprint", [](ContainerNode& r) { setBool(*entryFields(r, "FrFX"), "overprint", true); },
         "the stroke's \"overprint\""},
        {"a drop shadow's item of another key",
         [](ContainerNode& r) { setBool(*entryFields(r, "DrSh"), "xtra", true); }, "the drop shadow's \"xtra\""},
        {"an item of another key beside the effects",
         [](ContainerNode& r) { setBool(r, "xtraFXSwitch", true); }, "the effects' \"xtraFXSwitch\""},
        {"the effects' scale", [](ContainerNode& r) { setUnit(r, "Scl ", "#Prc", 208.33); }, ""},
        {"an outer glow's gradient", [](ContainerNode& r) { entryFields(r, "OrGl")->AddContainer(ContainerNode::Create("Grad")); }, ""},
        {"a gradient overlay",
         [](ContainerNode& r) {
             // The precise technique would be named in a glow. In a gradient overlay, an effect
             // the reader does not draw, it must pass.
             ContainerNode::ptr overlay = ContainerNode::Create("GrFl");
             overlay->AddContainer(ContainerNode::Create("GrFl"));
             setEnum(*overlay->Container("GrFl"), "GlwT", "BETE", "PrBL");
             r.AddContainer(overlay);
         },
         ""},
        {"a glow off and not shown, precise",
         [](ContainerNode& r) {
             ContainerNode& glow = *entryFields(r, "OrGl");
             setBool(glow, "enab", false);
             setBool(glow, "present", false);
             setEnum(glow, "GlwT", "BETE", "PrBL");
         },
         ""},
        {"a glow off but shown, precise",
         [](ContainerNode& r) {
             // "present" is left as the writer put it, so this entry would still be read as a
             // disabled effect and its skipped setting counts. The case above switches "present"
             // off too, and passes.
             ContainerNode& glow = *entryFields(r, "OrGl");
             setBool(glow, "enab", false);
             setEnum(glow, "GlwT", "BETE", "PrBL");
         },
         "the outer glow's \"GlwT\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, since the changes are made in place and would add up.
        const ContainerNode::ptr root = everyDrawnKind();
        c.change(*root);
        EXPECT_EQ(UnreadEffectSettings(*root).toStdString(), c.named);
    }
    // Of several effects of a kind, each entry of the list.
    Layer::ptr_t layer = plainLayer();
    layer->InsertEffect(LayerEffect::ptr_t(new ColorStroke()), -1);
    layer->InsertEffect(LayerEffect::ptr_t(new ColorStroke()), -1);
    const ContainerNode::ptr strokes = built(*layer);
    ASSERT_FALSE(strokes->Container("frameFXMulti")->IsEmpty());
    // Only the second of the two strokes is changed, so a check that stops at the list's first
    // element reports nothing. Container(0) is the class node within the element.
    setBool(*strokes->Container("frameFXMulti")->Container("1")->Container(0), "overprint", true);
    EXPECT_EQ(UnreadEffectSettings(*strokes).toStdString(), "the stroke's \"overprint\"");
}

} // namespace PsdEffectsTestFile

namespace PsdEffectsTestFile {

namespace {

// A colour object of the class with its items (numbers; "H   " of an HSB
// colour as a unit value in degrees when `hueUnit`).
ContainerNode::ptr colourItem(const char* kind, std::vector<std::pair<const char*, double>> items, bool hueUnit = true)
{
    ContainerNode::ptr key = ContainerNode::Create("Clr ");
    ContainerNode::ptr object = ContainerNode::Create(kind);
    for (const auto& [name, value] : items) {
        // The hue is either a number with a unit, and so a container, or a plain data item. Both
        // forms must read alike, which the case "HSB with a plain hue" checks.
        if (hueUnit && QByteArray(name) == "H   ")
            object->AddContainer(unitItem(name, "#Ang", value));
        else
            object->AddData(DataNode::Create(QByteArray(name), value));
    }
    key->AddContainer(object);
    return key;
}

} // namespace

// Every colour class an effect's colour comes in, read as its values in the
// document's space: an HSB colour (which the editor writes for a colour
// picked as HSB, in an RGB document too) as the RGB it stands for, by Qt's
// HSV conversion and by Python's colorsys (written in); a book colour, whose
// values only its book gives, black.
TEST(PsdEffects, EffectColoursOfEveryClassAreReadAsTheirValues)
{
    // Each case is an item for "SoFi" with the colour space and channel values the reader must
    // give. Values not listed are zero, and channels beyond the space's own are not compared.
    struct Case {
        const char* name;
        ContainerNode::ptr colour;
        int space;
        float values[4];
    };
    // Expected colours come from a second, independent conversion. Adding 360 between the two
    // remainders brings negative hues into range: -30 becomes 330 and 420 becomes 60.
    const auto hsv = [](double h, double s, double v) {
        // QColor takes hue in 0..1 (of 360 degrees), -1 for none.
        const QColor c = QColor::fromHsvF(std::fmod(std::fmod(h, 360.0) + 360.0, 360.0) / 360.0, s / 100.0, v / 100.0);
        return std::array<float, 3>{float(c.redF()), float(c.greenF()), float(c.blueF())};
    };
    // Every class has its own scale: RGB divides by 255, Lab puts -128 to 127 onto 0 to 1, CMYK
    // divides percentages by 100, and gray is ink, so 25 percent gives 0.75. Missing components
    // count as 0, so an HSB colour with only a hue is black.
    std::vector<Case> cases = {
        {"RGB", colourItem("RGBC", {{"Rd  ", 200}, {"Grn ", 100}, {"Bl  ", 51}}), 2, {200 / 255.f, 100 / 255.f, 0.2f}},
        // Gray as ink in percent.
        {"gray", colourItem("Grsc", {{"Gry ", 25}}), 1, {0.75f}},
        {"Lab", colourItem("LbCl", {{"Lmnc", 50}, {"A   ", -128}, {"B   ", 127}}), 4, {0.5f, 0.0f, 1.0f}},
        {"CMYK", colourItem("CMYC", {{"Cyn ", 10}, {"Mgnt", 20}, {"Ylw ", 30}, {"Blck", 40}}), 3, {0.1f, 0.2f, 0.3f, 0.4f}},
        // colorsys.hsv_to_rgb(200 / 360, 0.6, 0.8) = (0.32, 0.64, 0.8).
        {"HSB of colorsys", colourItem("HSBC", {{"H   ", 200}, {"Strt", 60}, {"Brgh", 80}}), 2, {0.32f, 0.64f, 0.8f}},
        {"HSB with a plain hue", colourItem("HSBC", {{"H   ", 200}, {"Strt", 60}, {"Brgh", 80}}, false), 2,
         {0.32f, 0.64f, 0.8f}},
        {"HSB without saturation and brightness", colourItem("HSBC", {{"H   ", 10}}), 2, {0, 0, 0}},
        {"book colour", colourItem("BkCl", {{"bookID", 3060}}), 2, {0, 0, 0}},
    };
    // Thirteen hues with three pairs of saturation and brightness make 39 cases. The hues lie on
    // and just beside the borders of the 60 degree sectors, where a conversion changes its
    // formula, and beyond the full circle on both sides.
    for (double h : {0.0, 30.0, 59.9, 60.0, 120.0, 180.0, 240.0, 299.5, 300.0, 359.9, 360.0, 420.0, -30.0})
        for (const auto& [s, v] : {std::pair{100.0, 100.0}, {35.0, 70.0}, {0.0, 50.0}}) {
            const std::array<float, 3> want = hsv(h, s, v);
            cases.push_back({"HSB sweep", colourItem("HSBC", {{"H   ", h}, {"Strt", s}, {"Brgh", v}}), 2,
                             {want[0], want[1], want[2]}});
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layer::ptr_t layer = readEntry(entry("SoFi", enabledFields({{}, {c.colour}})));
        const ColorOverlay* overlay = only<ColorOverlay>(*layer);
        ASSERT_TRUE(overlay);
        const ColorExchange& got = overlay->params.color;
        EXPECT_EQ(got.colorSpace, c.space);
        // The number of channels that belong to the space: one for gray, four for CMYK and three
        // for RGB and Lab.
        const int channels = c.space == 1 ? 1 : c.space == 3 ? 4 : 3;
        for (int k = 0; k < channels; ++k)
            EXPECT_NEAR(got.values[k], c.values[k], 1e-4) << "channel " << k;
        // The opacity follows directly after the channels, so its index changes with the colour
        // space.
        EXPECT_FLOAT_EQ(got.values[channels], 1.0f) << "opaque";
    }
}

// What of the effects the editor shows this reader draws otherwise is
// named, one item each; what it draws as the editor (the values it draws
// with, effects off, the effects switched off) names nothing.
TEST(PsdEffects, EffectsDrawnOtherwiseThanTheEditorAreNamed)
{
    // Joined with "; " the list can be compared as one text, and an empty list is the empty
    // string. The writer's own descriptor must name nothing.
    EXPECT_EQ(UndrawnEffectSettings(*everyDrawnKind()).join("; ").toStdString(), "") << "this writer's own";
    // Returns a function that adds an enabled overlay of the given key to a root. The key is
    // captured by value, as the returned function is used after this call has ended.
    const auto overlay = [](const char* key) {
        return [key](ContainerNode& r) {
            ContainerNode::ptr item = ContainerNode::Create(key);
            item->AddContainer(ContainerNode::Create(key));
            setBool(*item->Container(key), "enab", true);
            r.AddContainer(item);
        };
    };
    // A glow's gradient object (its stops are not looked at).
    const auto gradient = [] {
        ContainerNode::ptr grad = ContainerNode::Create("Grad");
        grad->AddContainer(ContainerNode::Create("Grdn"));
        grad->Container("Grdn")->AddData(DataNode::Create("Intr", 4096.0));
        return grad;
    };
    struct Case {
        const char* name;
        std::function<void(ContainerNode&)> change;
        const char* named;
    };
    // These texts tell a user what is seen, not which item was skipped. They also cover what
    // UnreadEffectSettings passes over: gradients and patterns of strokes, gradients of glows,
    // book colours, and the overlays that are not drawn at all.
    const Case cases[] = {
        {"an outer glow softer", [](ContainerNode& r) { setEnum(*entryFields(r, "OrGl"), "GlwT", "BETE", "SfBL"); }, ""},
        {"an outer glow precise", [](ContainerNode& r) { setEnum(*entryFields(r, "OrGl"), "GlwT", "BETE", "PrBL"); },
         "the outer glow's precise technique is drawn softer"},
        {"an inner glow precise", [](ContainerNode& r) { setEnum(*entryFields(r, "IrGl"), "GlwT", "BETE", "PrBL"); },
         "the inner glow's precise technique is drawn softer"},
        {"a glow of no jitter", [](ContainerNode& r) { setUnit(*entryFields(r, "OrGl"), "ShdN", "#Prc", 0); }, ""},
        {"a glow's jitter", [](ContainerNode& r) { setUnit(*entryFields(r, "OrGl"), "ShdN", "#Prc", 80); },
         "the outer glow's jitter is not drawn"},
        {"an inner glow from the edge", [](ContainerNode& r) { setEnum(*entryFields(r, "IrGl"), "glwS", "IGSr", "SrcE"); },
         ""},
        {"an inner glow from the centre",
         [](ContainerNode& r) { setEnum(*entryFields(r, "IrGl"), "glwS", "IGSr", "SrcC"); },
         "the inner glow's glow from the centre is drawn from the edge"},
        {"a bevel's contour", [](ContainerNode& r) { setBool(*entryFields(r, "ebbl"), "useShape", true); },
         "the bevel's contour is not drawn"},
        {"a bevel's texture", [](ContainerNode& r) { setBool(*entryFields(r, "ebbl"), "useTexture", true); },
         "the bevel's texture is not drawn"},
        {"a stroke's overprint", [](ContainerNode& r) { setBool(*entryFields(r, "FrFX"), "overprint", true); },
         "the stroke's overprint is not drawn"},
        {"a stroke of a colour", [](ContainerNode& r) { setEnum(*entryFields(r, "FrFX"), "PntT", "FrFl", "SClr"); }, ""},
        {"a stroke of a gradient", [](ContainerNode& r) { setEnum(*entryFields(r, "FrFX"), "PntT", "FrFl", "GrFl"); },
         "the stroke's gradient is drawn in its first colour"},
        {"a stroke of a pattern", [](ContainerNode& r) { setEnum(*entryFields(r, "FrFX"), "PntT", "FrFl", "Ptrn"); },
         "the stroke's pattern is drawn in the stroke's colour"},
        {"an outer glow's gradient",
         [&](ContainerNode& r) { entryFields(r, "OrGl")->AddContainer(gradient()); },
         "the outer glow's gradient is drawn in its first colour"},
        {"an inner glow's gradient",
         [&](ContainerNode& r) { entryFields(r, "IrGl")->AddContainer(gradient()); },
         "the inner glow's gradient is drawn in its first colour"},
        {"a drop shadow's HSB colour",
         [](ContainerNode& r) { entryFields(r, "DrSh")->AddContainer(colourItem("HSBC", {{"H   ", 1}})); }, ""},
        {"a drop shadow's book colour",
         [](ContainerNode& r) { entryFields(r, "DrSh")->AddContainer(colourItem("BkCl", {{"bookID", 1}})); },
         "the drop shadow's colour of the class \"BkCl\" is drawn black"},
        {"a bevel's book highlight",
         [](ContainerNode& r) {
             // A bevel has two colours under keys of their own, so the "Clr " item is renamed to
             // the highlight's key. The report speaks of the bevel's colour without saying which
             // of the two.
             ContainerNode::ptr c = colourItem("BkCl", {});
             c->m_name = "hglC";
             entryFields(r, "ebbl")->AddContainer(c);
         },
         "the bevel's colour of the class \"BkCl\" is drawn black"},
        {"a gradient overlay", overlay("GrFl"), "the gradient overlay is not drawn"},
        {"a pattern overlay", overlay("patternFill"), "the pattern overlay is not drawn"},
        {"a gradient overlay off",
         [&](ContainerNode& r) {
             // Adds the overlay enabled and then switches it off. It stays in the list of effects
             // as present, but an effect that is off is not seen, so nothing is drawn otherwise.
             overlay("GrFl")(r);
             setBool(*entryFields(r, "GrFl"), "enab", false);
             setBool(*entryFields(r, "GrFl"), "present", true);
         },
         ""},
        {"a glow off but listed, precise",
         [](ContainerNode& r) {
             // Here the two reports part ways: UnreadEffectSettings names the technique of a glow
             // that is off but present, while this one stays silent about it.
             ContainerNode& glow = *entryFields(r, "OrGl");
             setBool(glow, "enab", false);
             setBool(glow, "present", true);
             setEnum(glow, "GlwT", "BETE", "PrBL");
         },
         ""},
        {"every effect switched off",
         [&](ContainerNode& r) {
             // Two differences that would each be named are silenced together by the master
             // switch.
             overlay("GrFl")(r);
             setEnum(*entryFields(r, "OrGl"), "GlwT", "BETE", "PrBL");
             setBool(r, "masterFXSwitch", false);
         },
         ""},
        {"two at once",
         [&](ContainerNode& r) {
             // The overlay is added before the stroke is changed, yet the stroke comes first in
             // the report: the entries are reported in the order of the tree, where the added
             // overlay stands last.
             overlay("patternFill")(r);
             setBool(*entryFields(r, "FrFX"), "overprint", true);
         },
         "the stroke's overprint is not drawn; the pattern overlay is not drawn"},
        {"items the reader reads, of any value",
         [](ContainerNode& r) {
             // These items are read and used, so none of their values can make a difference worth
             // telling, not even a noise of 40 or the global light.
             setUnit(*entryFields(r, "DrSh"), "Nose", "#Prc", 40);
             setBool(*entryFields(r, "DrSh"), "uglg", true);
             setUnit(r, "Scl ", "#Prc", 100);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContainerNode::ptr root = everyDrawnKind();
        c.change(*root);
        EXPECT_EQ(UndrawnEffectSettings(*root).join("; ").toStdString(), c.named);
    }
    // Of several effects of a kind, each element of the list, the same
    // words once.
    Layer::ptr_t layer = plainLayer();
    // Three strokes, of which the first and the last list elements get the overprint. Both give
    // the same sentence, and it must be reported once.
    for (int k = 0; k < 3; ++k)
        layer->InsertEffect(LayerEffect::ptr_t(new ColorStroke()), -1);
    const ContainerNode::ptr strokes = built(*layer);
    ASSERT_EQ(strokes->Container("frameFXMulti")->m_containers.size(), 3u);
    for (const char* k : {"0", "2"})
        setBool(*strokes->Container("frameFXMulti")->Container(k)->Container(0), "overprint", true);
    EXPECT_EQ(UndrawnEffectSettings(*strokes).join("; ").toStdString(), "the stroke's overprint is not drawn");
}

// The files of other programs: the layers whose effects a load tells are
// drawn otherwise are those psd-tools finds shown effects of the kinds this
// reader does not draw in (gradient and pattern overlays, strokes of a
// gradient or a pattern, glows of a gradient, the settings it skips of
// another value than it draws with).
TEST(PsdEffects, ThePeersLayersOfEffectsDrawnOtherwiseAreTold)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"layer_params", "layer_comps", "effects__shape-fx2", "patterns", "agpsd_blend-mode_src",
                             "agpsd_fill-opacity_src"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = testDataBytes(std::string("psd-peers/") + name + ".psd.gz");
        ASSERT_FALSE(bytes.isEmpty());
        const LoadedDocument loaded = loadDocument(bytes);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        // The names of the layers our load tells about, cut out of its notes: a note counts when
        // it starts with the lead and has the sentence about effects, and the name is what stands
        // between them.
        QStringList ours;
        const QString lead = QStringLiteral("the layer \"");
        for (const QString& note : loaded.notes)
            if (note.startsWith(lead) && note.contains(QStringLiteral("\": its effects are drawn here otherwise")))
                ours << note.mid(lead.size(), note.indexOf(QStringLiteral("\": its effects")) - lead.size());
        QByteArray out;
        // The script applies the reader's rules by itself. For each layer it takes the first of
        // the three effect blocks it finds, skips it if the master switch is off, and looks at
        // enabled effects only, unpacking lists into their elements. Adjustment layers are left
        // out. A change in what the reader draws has to be made in these rules too.
        ASSERT_TRUE(runPsdPython(
            QStringLiteral(
                "from psd_tools import PSDImage\n"
                "from psd_tools.psd.descriptor import Descriptor\n"
                "skipped = {b'GlwT': b'SfBL', b'glwS': b'SrcE', b'ShdN': 0.0, b'overprint': False,\n"
                "           b'useShape': False, b'useTexture': False}\n"
                "def value(v):\n"
                "    return bytes(v.enum) if hasattr(v, 'enum') else v.value if hasattr(v, 'value') else v\n"
                "def otherwise(key, d):\n"
                "    if key in (b'GrFl', b'patternFill'): return True\n"
                "    if any(k in d and value(d[k]) != v for k, v in skipped.items()): return True\n"
                "    if key == b'FrFX' and b'PntT' in d and value(d[b'PntT']) in (b'GrFl', b'Ptrn'): return True\n"
                "    if key in (b'OrGl', b'IrGl') and b'Grad' in d: return True\n"
                "    return any(k in d and d[k].classID not in (b'RGBC', b'HSBC', b'LbCl', b'CMYC', b'Grsc')\n"
                "               for k in (b'Clr ', b'hglC', b'sdwC'))\n"
                "names = []\n"
                "for layer in PSDImage.open(sys.argv[1]).descendants():\n"
                "    if layer.kind == 'adjustment': continue\n"
                "    tb = layer.tagged_blocks\n"
                "    for tag in (b'lmfx', b'lfxs', b'lfx2'):\n"
                "        block = tb.get_data(tag)\n"
                "        if block is None: continue\n"
                "        root = block.descriptor if hasattr(block, 'descriptor') else block\n"
                "        if b'masterFXSwitch' in root and not value(root[b'masterFXSwitch']): break\n"
                "        hit = False\n"
                "        for key, item in root.items():\n"
                "            multi = {b'dropShadowMulti': b'DrSh', b'innerShadowMulti': b'IrSh', b'solidFillMulti': b'SoFi',\n"
                "                     b'frameFXMulti': b'FrFX', b'gradientFillMulti': b'GrFl', b'patternFillMulti': b'patternFill'}\n"
                "            key = bytes(key)\n"
                "            effects = list(item) if key in multi else [item] if isinstance(item, Descriptor) else []\n"
                "            key = multi.get(key, key)\n"
                "            hit = hit or any(b'enab' in d and value(d[b'enab']) and otherwise(key, d) for d in effects)\n"
                "        if hit: names.append(layer.name)\n"
                "        break\n"
                "print('\\n'.join(names))\n"),
            {writeTemp(dir, "peer.psd", bytes)}, &out));
        // A file without such layers makes the script print an empty line, which must not count as
        // a layer with an empty name. The names are compared in order, so both sides have to walk
        // the layers alike.
        QStringList theirs = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(ours.join(QLatin1Char('|')).toStdString(), theirs.join(QLatin1Char('|')).toStdString());
    }
}

// An edit of one value of the effects of a file another program wrote is
// what the save holds, each value the reader reads of each kind (a save
// that took the edited effects for those read would write the blocks as
// read, the edit lost): psd-tools reads the saved descriptor.
TEST(PsdEffects, AnEditOfALoadedFilesEffectIsWhatItsSaveHolds)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is not installed";
    const QByteArray original = testDataBytes("psd-peers/agpsd_blend-mode_src.psd.gz");
    ASSERT_FALSE(original.isEmpty());
    struct Case {
        const char* name;
        // Changes one value of the effect it is given. `type` has to match the class that the
        // function casts to, since the casts are static and nothing checks them.
        std::function<void(LayerEffect&)> edit;
        int type;
        // The descriptor entry and its item, and the value psd-tools reads.
        const char* entry;
        const char* item;
        const char* value;
    };
    const auto shadow = [](LayerEffect& e) -> DropShadow::EffectParams& { return static_cast<DropShadow&>(e).params; };
    const auto glow = [](LayerEffect& e) -> OuterGlow::EffectParams& { return static_cast<OuterGlow&>(e).params; };
    // Each edit differs from what the file holds in one item only, and the value is written as
    // Python prints it: "9.0" for a distance, "False" for a flag, "RGBC 255 0 0" for a colour that
    // the script has put together from its components.
    const Case cases[] = {
        {"the shadow not knocked out", [&](LayerEffect& e) { shadow(e).layerKnocks = false; },
         LayerEffect::DropShadowType, "DrSh", "layerConceals", "False"},
        {"the shadow's distance", [&](LayerEffect& e) { shadow(e).distance = 9; }, LayerEffect::DropShadowType, "DrSh",
         "Dstn", "9.0"},
        {"the shadow's spread", [&](LayerEffect& e) { shadow(e).spread = 3; }, LayerEffect::DropShadowType, "DrSh",
         "Ckmt", "3.0"},
        {"the shadow's size", [&](LayerEffect& e) { shadow(e).size = 11; }, LayerEffect::DropShadowType, "DrSh", "blur",
         "11.0"},
        {"the shadow's angle", [&](LayerEffect& e) { shadow(e).angle = -30; }, LayerEffect::DropShadowType, "DrSh",
         "lagl", "-30.0"},
        {"the shadow's noise", [&](LayerEffect& e) { shadow(e).contour.noise = 20; }, LayerEffect::DropShadowType,
         "DrSh", "Nose", "20.0"},
        {"the shadow's anti-alias", [&](LayerEffect& e) { shadow(e).contour.antialias = true; },
         LayerEffect::DropShadowType, "DrSh", "AntA", "True"},
        {"the shadow's colour", [&](LayerEffect& e) { shadow(e).color = rgb(1.0f, 0.0f, 0.0f); },
         LayerEffect::DropShadowType, "DrSh", "Clr ", "RGBC 255 0 0"},
        {"the shadow's opacity", [&](LayerEffect& e) { shadow(e).combiner = combiner(2, 0.5f); },
         LayerEffect::DropShadowType, "DrSh", "Opct", "50.0"},
        {"the shadow off", [&](LayerEffect& e) { e.disabled = true; }, LayerEffect::DropShadowType, "DrSh", "enab",
         "False"},
        {"the glow's size", [&](LayerEffect& e) { glow(e).size = 17; }, LayerEffect::OuterGlowType, "OrGl", "blur",
         "17.0"},
        {"the glow's range", [&](LayerEffect& e) { glow(e).range = 30; }, LayerEffect::OuterGlowType, "OrGl", "Inpr",
         "30.0"},
        {"the overlay's colour",
         [&](LayerEffect& e) { static_cast<ColorOverlay&>(e).params.color = rgb(0.0f, 0.0f, 1.0f); },
         LayerEffect::ColorOverlayType, "SoFi", "Clr ", "RGBC 0 0 255"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is loaded anew for every case, so each save holds a single edit and its file
        // stands for that edit alone.
        LoadedDocument loaded = loadDocument(original, false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        bool edited = false;
        for (const Layer::ptr_t& child : loaded.document->Root()->Children()) {
            Layer& layer = *loaded.document->FindLayerRW(child->Id());
            for (LayerEffect::ptr_t& effect : layer.EffectsRW())
                if (!edited && effect && effect->EffectType() == c.type) {
                    // The edit is made in a clone that then takes the old effect's place in the
                    // layer. The effect object that came from the load is not changed, so it still
                    // has its old values for whoever else holds it.
                    LayerEffect::ptr_t copy(effect->Clone());
                    c.edit(*copy);
                    effect = copy;
                    // Stops after the first effect of the kind in the top-level layers. The
                    // assertion below fails if the file has none, as the case would then check
                    // nothing.
                    edited = true;
                }
        }
        ASSERT_TRUE(edited);
        // Composited after the edit, so the picture saved with the document shows the changed
        // effect.
        const PixelPlane shown = CompositeDocuments(loaded.list);
        const QByteArray saved = saveDocument(loaded.document, shown, 1, false, false, true);
        // Three arguments per case: the path, the entry and the item. The script steps through
        // them in threes. The files are named after the list's length, which gives 0.psd, 3.psd,
        // 6.psd and so on, each different.
        paths << writeTemp(dir, (std::to_string(paths.size()) + ".psd").c_str(), saved)
              << QLatin1String(c.entry) << QLatin1String(c.item);
        expected += std::string(c.name) + ": " + c.value + "\n";
    }
    QByteArray out;
    // Prints one line per file. Every layer that has the entry adds its value to the line, so the
    // single value expected also means that one layer has such an entry.
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "args = sys.argv[1:]\n"
                                            "for k in range(0, len(args), 3):\n"
                                            "    path, entry, item = args[k], args[k + 1].encode(), args[k + 2].encode()\n"
                                            "    found = []\n"
                                            "    for layer in PSDImage.open(path).descendants():\n"
                                            "        block = layer.tagged_blocks.get_data(b'lfx2')\n"
                                            "        if block is None: continue\n"
                                            "        root = block.descriptor if hasattr(block, 'descriptor') else block\n"
                                            "        if entry not in root: continue\n"
                                            "        v = root[entry][item]\n"
                                            "        if hasattr(v, 'classID') and v.classID == b'RGBC':\n"
                                            "            v = 'RGBC ' + ' '.join(str(round(float(v[c]))) for c in (b'Rd  ', b'Grn ', b'Bl  '))\n"
                                            "        elif hasattr(v, 'value'): v = v.value\n"
                                            "        found.append(str(v))\n"
                                            "    print(' '.join(found))\n"),
                             paths, &out));
    std::string named;
    const QList<QByteArray> lines = out.split('\n');
    // Stops at the shorter of the two lists, so output with lines missing ends in a failed
    // comparison that shows what was read, and not in an access beyond the list.
    for (size_t k = 0; k < std::size(cases) && int(k) < lines.size(); ++k)
        named += std::string(cases[k].name) + ": " + lines[int(k)].toStdString() + "\n";
    EXPECT_EQ(named, expected);
}

} // namespace PsdEffectsTestFile
