// Adjustment layers of every kind composited by the scene graph over an
// opaque raster layer equal the kind's Apply on the raster's pixels; a grey
// document leaves the kinds that grey cannot take out.

#include "document/adjustments/AdjustmentKinds.h"
#include "document/adjustments/ColorAdjustments.h"
#include "document/adjustments/ColorFilters.h"
#include "document/adjustments/CurvesLevels.h"
#include "document/adjustments/GradientMaps.h"
#include "document/adjustments/HueSaturation.h"
#include "document/adjustments/LUT3D.h"
#include "document/adjustments/PixelAdjustments.h"
#include "document/adjustments/SelectiveColor.h"
#include "document/adjustments/TonalAdjustments.h"

#include "cmm/planes/PlaneConversion.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "document/DocumentData.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/MetaData.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/SceneGraph.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <stdexcept>

namespace AdjustmentLayersTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;
using namespace Pelor::Document::Detail;

constexpr uint32_t kRGBA = 0x201c;
constexpr int kW = 150, kH = 90;

PixelPlane::ptr_t photo()
{
    PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(kRGBA), ElementType::UInt8, ISize{kW, kH}));
    for (int id : {2, 3, 4, 13}) {
        std::vector<uint8_t> v(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                v[size_t(y) * kW + x] =
                    id == 13 ? 255 : uint8_t(std::lround(127.5 + 120 * std::sin(0.04 * (x + 3 * y) * (id - 1) + id)));
        DataChannel* c = plane->channelForWrite(id);
        setData(*c, c->rect(), v.data(), unsigned(kW), CopyThreads::Caller);
    }
    return plane;
}

std::vector<uint8_t> samples(const PixelPlane& plane, int id)
{
    std::vector<uint8_t> out(size_t(plane.width()) * plane.height());
    getData(*plane.channel(id), plane.rect(), out.data(), unsigned(plane.width()), CopyThreads::Caller);
    return out;
}

// One adjustment of each kind with settings that change the picture.
std::vector<Adjustment::ptr_t> everyKind()
{
    std::vector<Adjustment::ptr_t> list;
    auto* levels = new Adjustment_Levels;
    levels->levels[0] = {0.1f, 0.9f, 1.4f, 0.0f, 1.0f};
    levels->levels[2] = {0.0f, 0.8f, 1.0f, 0.1f, 1.0f};
    levels->levels[3] = levels->levels[4] = Adjustment_Levels::sChannelParams();
    list.emplace_back(levels);
    auto* curves = new Adjustment_Curves;
    curves->curves[3].Points = {{0.0f, 0.1f}, {0.5f, 0.7f}, {1.0f, 0.9f}};
    list.emplace_back(curves);
    auto* bc = new Adjustment_BrightnessContrast;
    bc->params = {25, -30};
    list.emplace_back(bc);
    auto* vibrance = new Adjustment_VibranceSaturation;
    vibrance->params = {40, -20};
    list.emplace_back(vibrance);
    auto* hs = new Adjustment_HueSaturation;
    hs->params.ranges[0].Hue = 1.0f;
    hs->params.ranges[1].Saturation = -0.5f;
    list.emplace_back(hs);
    auto* balance = new Adjustment_ColorBalance;
    balance->params.Midtones_Cyan_Red = 40;
    list.emplace_back(balance);
    list.emplace_back(new Adjustment_Invert);
    list.emplace_back(new Adjustment_Threshold);
    list.emplace_back(new Adjustment_Posterize);
    auto* bw = new Adjustment_BlackAndWhite;
    bw->params.weights[0] = 0.9f;
    list.emplace_back(bw);
    auto* filter = new Adjustment_PhotoFilter;
    filter->params.coef_lightness = 70;
    list.emplace_back(filter);
    list.emplace_back(new Adjustment_GradientMapSolid);
    auto* noise = new Adjustment_GradientMapNoise;
    noise->params.Seed = 11;
    list.emplace_back(noise);
    auto* selective = new Adjustment_SelectiveColor;
    selective->params.ranges[0].cyan = 0.5f;
    list.emplace_back(selective);
    auto* exposure = new Adjustment_Exposure;
    exposure->params.exposition = 0.8f;
    list.emplace_back(exposure);
    // A 3D LUT whose grid swaps red and blue and darkens green.
    auto* lut = new Adjustment_LUT3D;
    lut->params.Name = QStringLiteral("swap.cube");
    lut->params.Table = std::make_shared<cLUT_1D3_3D>();
    lut->params.Table->UsedTables = 2;
    lut->params.Table->Resize3D(5);
    for (size_t i = 0; i < lut->params.Table->Grid3D.data.size(); i += 3) {
        float* cell = &lut->params.Table->Grid3D.data[i];
        std::swap(cell[0], cell[2]);
        cell[1] *= cell[1];
    }
    lut->params.Table->Valid3D = true;
    list.emplace_back(lut);
    return list;
}

// A document of the channels: the backdrop (the photo unless given) and an
// adjustment layer above it.
DocumentData::ptr_t documentWith(const Adjustment::ptr_t& adjustment, ChannelSet channels,
                                 PixelPlane::ptr_t backdrop = {})
{
    DocumentData::ptr_t doc(new DocumentData);
    doc->SetSize(ISize{kW, kH});
    doc->SetChannels(channels);
    doc->SetMetaData(MetaData::ptr(new MetaData));
    auto* raster = new RasterLayer;
    raster->SetChannels(channels);
    raster->SetPlane(backdrop ? backdrop : photo());
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
    raster->SetBounds(IRect(ISize{kW, kH}), true);
    Layer::ptr_t rasterHeld(raster);
    doc->AddLayer(rasterHeld, 0, 0, 0);
    auto* layer = new AdjustLayer;
    layer->SetAdjustment(adjustment);
    layer->SetChannels(channels);
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
    Layer::ptr_t layerHeld(layer);
    doc->AddLayer(layerHeld, 0, 0, 0);
    return doc;
}

// The scene graph's composite of the photo under a layer of the adjustment.
PixelPlane compositeOver(const Adjustment::ptr_t& adjustment)
{
    cSceneGraph graph;
    const DocumentData::ptr_t doc = documentWith(adjustment, ChannelSet(kRGBA));
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    return graph.Composite();
}

bool isPhotoSizedRgb(const PixelPlane& plane)
{
    return plane.size() == ISize(kW, kH) && plane.hasChannel(2) && plane.hasChannel(3) && plane.hasChannel(4);
}

TEST(AdjustmentLayers, CompositeEqualsTheDirectApply)
{
    for (const Adjustment::ptr_t& adjustment : everyKind()) {
        SCOPED_TRACE(adjustment->Type());
        const PixelPlane composite = compositeOver(adjustment);
        ASSERT_TRUE(isPhotoSizedRgb(composite));
        PixelPlane direct = *photo();
        PixelPlane result(direct);
        adjustment->Apply(direct, result, ChannelRegions(ChannelSet(0x1c), Region(direct.rect())), 0, nullptr, nullptr);
        for (int id : {2, 3, 4}) {
            const std::vector<uint8_t> a = samples(composite, id), b = samples(result, id);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_LE(std::abs(int(a[i]) - int(b[i])), 1)
                    << "channel " << id << " at " << i << " photo " << int(samples(*photo(), id)[i]) << " graph " << int(a[i]) << " direct " << int(b[i]);
        }
    }
}

TEST(AdjustmentLayers, GreyDocumentsLeaveOutWhatGreyCannotTake)
{
    for (const Adjustment::ptr_t& adjustment : everyKind()) {
        // Curves and levels follow their channel maps (RGB entries here).
        const int type = adjustment->Type();
        const bool excluded = type <= 1 || ((0x6638u >> type) & 1u);
        EXPECT_EQ(adjustment->IsAvailable(1), !excluded) << type;
        EXPECT_FALSE(adjustment->IsAvailable(0)) << type;
        EXPECT_TRUE(adjustment->IsAvailable(2)) << type;
    }
    for (int type = 0; type < 16; ++type) {
        Adjustment* made = CreateAdjustment(type);
        ASSERT_NE(made, nullptr) << type;
        EXPECT_EQ(made->Type(), type);
        EXPECT_EQ(made->IsGradientMap(), type == 11 || type == 12);
        Adjustment::ptr_t held(made);
        Adjustment::ptr_t copy(made->Clone());
        EXPECT_TRUE(copy->IsEqual(made)) << type;
    }
}

// Random edits of a stack with adjustment layers: after each, the graph that
// followed them equals a fresh graph's render bit for bit, and validating
// again without a change renders nothing. An edited adjustment is a new
// object, as copy-on-write gives the scene graph.
TEST(AdjustmentLayers, IncrementalEqualsFreshWithAdjustmentLayers)
{
    std::mt19937 rng(37);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const std::vector<Adjustment::ptr_t> pool = everyKind();
    auto adjustLayer = [&](uint32_t id) {
        auto* layer = new AdjustLayer;
        layer->SetAdjustment(Adjustment::ptr_t(pool[size_t(pick(int(pool.size())))]->Clone()));
        layer->SetChannels(ChannelSet(kRGBA));
        layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
        layer->SetId(id);
        return Layer::ptr_t(layer);
    };
    std::vector<Layer::ptr_t> layers;
    {
        auto* raster = new RasterLayer;
        raster->SetChannels(ChannelSet(kRGBA));
        raster->SetPlane(photo());
        raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
        raster->SetBounds(IRect(ISize{kW, kH}), true);
        raster->SetId(1);
        layers.emplace_back(raster);
    }
    for (uint32_t id = 2; id <= 4; ++id)
        layers.push_back(adjustLayer(id));
    auto document = [&] {
        DocumentData::ptr_t doc(new DocumentData);
        doc->SetSize(ISize{kW, kH});
        doc->SetChannels(ChannelSet(kRGBA));
        doc->SetMetaData(MetaData::ptr(new MetaData));
        for (Layer::ptr_t& l : layers)
            doc->AddLayer(l, 0, 0, 0);
        return doc;
    };
    auto fresh = [](const DocumentData::ptr_t& doc) {
        cSceneGraph graph;
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        return graph.Composite();
    };
    cSceneGraph graph;
    DocumentData::ptr_t doc = document();
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    for (int step = 0; step < 40; ++step) {
        const size_t at = size_t(1 + pick(int(layers.size()) - 1)); // an adjustment layer
        auto& layer = static_cast<AdjustLayer&>(*layers[at]);
        const int edit = pick(7);
        switch (edit) {
        case 0: // another kind
            layer.SetAdjustment(Adjustment::ptr_t(pool[size_t(pick(int(pool.size())))]->Clone()));
            break;
        case 1: { // new brightness and contrast, or the same values in a new object
            auto* bc = new Adjustment_BrightnessContrast;
            bc->params = {double(pick(3) * 40 - 40), double(pick(3) * 50 - 50)};
            layer.SetAdjustment(Adjustment::ptr_t(bc));
            break;
        }
        case 2:
            layer.SetAdjustment(Adjustment::ptr_t(layer.GetAdjustment()->Clone()));
            break;
        case 3:
            layer.SetFlags(layer.Flags() ^ Layer::Visible);
            break;
        case 4: {
            LayerCombiner::ptr_t c(new LayerCombiner);
            c->SetOpacity(float(pick(11)) / 10);
            layer.SetCombiner(c);
            break;
        }
        case 5: { // another curve: the node's kept tables must follow it
            auto* curves = new Adjustment_Curves;
            curves->curves[pick(4)].Points = {{0.0f, 0.0f}, {0.5f, float(pick(9) + 1) / 10}, {1.0f, 1.0f}};
            layer.SetAdjustment(Adjustment::ptr_t(curves));
            break;
        }
        default: // the adjustment layers reordered above the photo
            std::swap(layers[at], layers[size_t(1 + pick(int(layers.size()) - 1))]);
            break;
        }
        doc = document();
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        SCOPED_TRACE(::testing::Message() << "step " << step << ", edit " << edit);
        const PixelPlane incremental = graph.Composite();
        const PixelPlane reference = fresh(doc);
        ASSERT_EQ(incremental.size(), reference.size());
        for (int id : {2, 3, 4})
            ASSERT_EQ(samples(incremental, id), samples(reference, id)) << "channel " << id;
        graph.Validate(SGValidateSync);
        EXPECT_TRUE(graph.LastRendered().isEmpty()) << "an unchanged document is recomposited";
    }
}

// The tables an adjustment builds are kept by its node between renders and
// handed to the node that replaces it when the layer list is rebuilt; so is
// the plane a kind works in when it wants another format: after an edit of
// the backdrop's left tile column only, the right part of the plane still
// holds what the first render converted there.
TEST(AdjustmentLayers, TheNodeKeepsItsTablesAndWorkPlaneThroughARebuild)
{
    auto* curves = new Adjustment_Curves;
    curves->curves[0].Points = {{0.0f, 0.0f}, {0.5f, 0.7f}, {1.0f, 1.0f}};
    auto* vibrance = new Adjustment_VibranceSaturation; // works in float
    vibrance->params = {40, -20};
    const IRect right{64, 0, kW, kH};
    auto rightOf = [&](const PixelPlane& plane) {
        std::vector<float> v(size_t(right.area()));
        getData(*plane.channel(2), right, v.data(), unsigned(right.width() * sizeof(float)), CopyThreads::Caller);
        return v;
    };
    for (Adjustment* kind : std::initializer_list<Adjustment*>{curves, vibrance}) {
        SCOPED_TRACE(kind->metaObject()->className());
        const bool tables = kind == curves;
        Layer::ptr_t raster(new RasterLayer), adjust(new AdjustLayer);
        static_cast<RasterLayer&>(*raster).SetPlane(photo());
        static_cast<AdjustLayer&>(*adjust).SetAdjustment(Adjustment::ptr_t(kind));
        for (Layer* layer : {raster.get(), adjust.get()}) {
            layer->SetChannels(ChannelSet(kRGBA));
            layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
        }
        static_cast<RasterLayer&>(*raster).SetBounds(IRect(ISize{kW, kH}), true);
        auto document = [&] {
            DocumentData::ptr_t doc(new DocumentData);
            doc->SetSize(ISize{kW, kH});
            doc->SetChannels(ChannelSet(kRGBA));
            doc->SetMetaData(MetaData::ptr(new MetaData));
            doc->AddLayer(raster, 0, 0, 0);
            doc->AddLayer(adjust, 0, 0, 0);
            return doc;
        };
        cSceneGraph graph;
        DocumentData::ptr_t doc = document(); // the graph holds it weakly
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        auto adjustNode = [&]() -> const cAdjustLayerSG& {
            for (const cBaseNodeSG::ptr_t& node : graph.Nodes())
                if (node->kind() == kAdjustNode)
                    return static_cast<const cAdjustLayerSG&>(*node);
            throw std::logic_error("no adjustment node");
        };
        const cAdjustLayerSG* before = &adjustNode();
        ASSERT_EQ(!before->applyCaches().isEmpty(), tables);
        const void* record = tables ? before->applyCaches().first().get() : nullptr;
        ASSERT_EQ(before->workPlane(0) != nullptr, !tables) << "vibrance works in float over an 8-bit document";
        const std::vector<float> kept = tables ? std::vector<float>() : rightOf(*before->workPlane(0));

        // The backdrop's left tile column darkened: a new node list, one
        // tile column recomposited.
        PixelPlane::ptr_t edited(new PixelPlane(*static_cast<RasterLayer&>(*raster).GetPlane()));
        const uint8_t dark = 10;
        edited->channelForWrite(2)->fillRect(IRect{0, 0, 64, kH}, &dark);
        static_cast<RasterLayer&>(*raster).SetPlane(edited);
        doc = document();
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        const cAdjustLayerSG& after = adjustNode();
        ASSERT_NE(&after, before) << "the list was not rebuilt";
        EXPECT_FALSE(graph.LastRendered().intersects(right)) << "more than the edited column was recomposited";
        if (tables) {
            EXPECT_EQ(after.applyCaches().first().get(), record) << "the tables were built again";
        } else {
            ASSERT_NE(after.workPlane(0), nullptr);
            EXPECT_EQ(rightOf(*after.workPlane(0)), kept) << "the work plane was not handed over";
            EXPECT_NE(kept, std::vector<float>(kept.size(), 0.0f));
        }
    }
}

// An adjustment layer blends its adjusted copy of the backdrop by its own
// mode: inverted and multiplied, each channel becomes p (255 - p) / 255;
// screened, p + q - p q / 255 with q = 255 - p. Normal at half opacity mixes
// the two halfway; opacity 0 draws nothing. The fill opacity has no effect
// on an adjustment layer.
TEST(AdjustmentLayers, TheLayersModeBlendsTheAdjustedCopy)
{
    const struct {
        int mode;
        float opacity, fill;
        double (*expected)(double p);
    } cases[] = {
        {BlendMode::Multiply, 1.0f, 1.0f, [](double p) { return p * (255 - p) / 255; }},
        {BlendMode::Screen, 1.0f, 1.0f, [](double p) { return p + (255 - p) - p * (255 - p) / 255; }},
        {BlendMode::Multiply, 0.5f, 1.0f, [](double p) { return 0.5 * p + 0.5 * p * (255 - p) / 255; }},
        {BlendMode::Normal, 0.5f, 1.0f, [](double p) { return 0.5 * p + 0.5 * (255 - p); }},
        {BlendMode::Normal, 0.5f, 0.3f, [](double p) { return 0.5 * p + 0.5 * (255 - p); }},
        {BlendMode::Multiply, 1.0f, 0.2f, [](double p) { return p * (255 - p) / 255; }},
        {BlendMode::Normal, 0.0f, 1.0f, [](double p) { return p; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " opacity " << c.opacity << " fill " << c.fill);
        const DocumentData::ptr_t doc = documentWith(Adjustment::ptr_t(new Adjustment_Invert), ChannelSet(kRGBA));
        Layer* adjustmentLayer = nullptr;
        for (const Layer::ptr_t& l : doc->RootRW()->Children())
            if (qobject_cast<AdjustLayer*>(l.get()))
                adjustmentLayer = const_cast<Layer*>(l.get());
        ASSERT_NE(adjustmentLayer, nullptr);
        LayerCombiner::ptr_t combiner(new LayerCombiner);
        combiner->SetMode(c.mode);
        combiner->SetOpacity(c.opacity);
        combiner->SetFillOpacity(c.fill);
        adjustmentLayer->SetCombiner(combiner);
        cSceneGraph graph;
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        const PixelPlane composite = graph.Composite();
        for (int id : {2, 3, 4}) {
            const std::vector<uint8_t> got = samples(composite, id), photoSamples = samples(*photo(), id);
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_NEAR(got[i], c.expected(photoSamples[i]), 1.0) << "channel " << id << " at " << i;
        }
    }
}

// Over a half-transparent backdrop an adjustment layer keeps the backdrop's
// alpha and mixes its adjusted colour in by mask times opacity alone: a white
// mask gives what no mask gives (inverted fully at opacity 1), a mask of 128
// about half of it.
TEST(AdjustmentLayers, AMaskAloneWeighsTheAdjustedColourOverATransparentBackdrop)
{
    PixelPlane::ptr_t backdrop = photo();
    const uint8_t half = 128;
    backdrop->channelForWrite(13)->fillRect(backdrop->rect(), &half);
    const std::vector<uint8_t> photoAlpha(size_t(kW) * kH, half);
    for (int maskValue : {-1, 255, 128}) { // -1: no mask
        SCOPED_TRACE(::testing::Message() << "mask " << maskValue);
        const DocumentData::ptr_t doc =
            documentWith(Adjustment::ptr_t(new Adjustment_Invert), ChannelSet(kRGBA), backdrop);
        for (const Layer::ptr_t& l : doc->RootRW()->Children()) {
            auto* layer = const_cast<AdjustLayer*>(qobject_cast<const AdjustLayer*>(l.get()));
            if (!layer || maskValue < 0)
                continue;
            DataChannel::shared_ptr_t mask(new DataChannel(ISize{kW, kH}, ElementType::UInt8));
            const uint8_t value = uint8_t(maskValue);
            mask->fillRect(mask->rect(), &value);
            layer->SetMask(mask);
            layer->SetChannels(ChannelSet(kRGBA | 0x4000u));
        }
        cSceneGraph graph;
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        const PixelPlane composite = graph.Composite();
        const double w = maskValue < 0 ? 1.0 : maskValue / 255.0;
        for (int id : {2, 3, 4}) {
            const std::vector<uint8_t> got = samples(composite, id), p = samples(*backdrop, id);
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_NEAR(got[i], p[i] + w * (255.0 - 2.0 * p[i]), 1.0) << "channel " << id << " at " << i;
        }
        EXPECT_EQ(samples(composite, 13), photoAlpha);
    }
}

// A gradient map whose stops are half transparent (its alpha option on)
// lets the backdrop show through by half: the mapped colour of the kind's
// Apply mixed halfway with the photo.
TEST(AdjustmentLayers, AGradientMapsTransparentStopsShowTheBackdrop)
{
    auto* map = new Adjustment_GradientMapSolid;
    map->params.UseAlpha = true;
    if (map->params.gradient.points.empty())
        map->params.gradient = GradientData();
    for (GradientData::Point& p : map->params.gradient.points)
        p.opacity = 50;
    const Adjustment::ptr_t adjustment(map);
    const PixelPlane composite = compositeOver(adjustment);
    ASSERT_TRUE(isPhotoSizedRgb(composite));
    PixelPlane direct = *photo();
    PixelPlane mapped(direct);
    adjustment->Apply(direct, mapped, ChannelRegions(ChannelSet(0x201c), Region(direct.rect())), 0, nullptr, nullptr);
    const std::vector<uint8_t> a = samples(mapped, 13);
    ASSERT_NEAR(a[0], 127.5, 0.5); // the stops' opacity reached the alpha
    for (int id : {2, 3, 4}) {
        const std::vector<uint8_t> got = samples(composite, id), p = samples(direct, id), m = samples(mapped, id);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], (double(p[i]) * (255 - a[i]) + double(m[i]) * a[i]) / 255, 1.0)
                << "channel " << id << " at " << i;
    }
}

// A kind that works in RGB (threshold) over a CMYK document: the backdrop is
// taken to RGB, thresholded there and brought back, so the result holds only
// the CMYK forms of RGB black and white, as the document's conversion gives
// them. Thresholding the four inks themselves gives other colours.
TEST(AdjustmentLayers, AKindThatWorksInRgbTakesACmykBackdropThere)
{
    constexpr uint32_t kCMYKA = 0x21e0;
    const PixelPlane rgb = *photo();
    PixelPlane cmyk(ChannelSet(kCMYKA), ElementType::UInt8, rgb.size());
    copyConverted(cmyk, rgb, rgb.rect(), IPoint());
    const DocumentData::ptr_t doc = documentWith(Adjustment::ptr_t(new Adjustment_Threshold), ChannelSet(kCMYKA),
                                                 PixelPlane::ptr_t(new PixelPlane(cmyk)));

    cSceneGraph graph;
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    const PixelPlane composite = graph.Composite();
    ASSERT_TRUE(composite.hasChannel(5) && composite.hasChannel(8));

    // The CMYK forms of RGB black and white.
    PixelPlane ends(ChannelSet(kRGBA), ElementType::UInt8, ISize{2, 1});
    const uint8_t zero = 0, full = 255;
    for (int id : {2, 3, 4}) {
        ends.channelForWrite(id)->fillRect(IRect{0, 0, 1, 1}, &zero);
        ends.channelForWrite(id)->fillRect(IRect{1, 0, 2, 1}, &full);
    }
    ends.channelForWrite(13)->fillRect(IRect{0, 0, 2, 1}, &full);
    PixelPlane endsCmyk(ChannelSet(kCMYKA), ElementType::UInt8, ISize{2, 1});
    copyConverted(endsCmyk, ends, ends.rect(), IPoint());
    std::vector<std::array<uint8_t, 4>> allowed(2);
    for (int k = 0; k < 4; ++k) {
        const std::vector<uint8_t> v = samples(endsCmyk, 5 + k);
        allowed[0][size_t(k)] = v[0];
        allowed[1][size_t(k)] = v[1];
    }
    ASSERT_NE(allowed[0], allowed[1]);

    std::vector<std::vector<uint8_t>> got;
    for (int id = 5; id <= 8; ++id)
        got.push_back(samples(composite, id));
    int blacks = 0, whites = 0;
    for (size_t i = 0; i < got[0].size(); ++i) {
        const std::array<uint8_t, 4> c{got[0][i], got[1][i], got[2][i], got[3][i]};
        const bool black = c == allowed[0], white = c == allowed[1];
        ASSERT_TRUE(black || white) << "pixel " << i << ": " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]) << " "
                                    << int(c[3]);
        blacks += black;
        whites += white;
    }
    EXPECT_GT(blacks, 1000);
    EXPECT_GT(whites, 1000);
}

} // namespace
} // namespace AdjustmentLayersTestDetail
