// The content nodes' caches and their change collection: the mask cache
// follows a deleted, moved and empty mask; the source cache shares the
// layer's tiles at a tile-aligned offset; hiding, blend changes and effect
// toggles report the source rectangle, the same with what the effects paint
// from it, or what the layer and its effects paint before and after; and
// after every step the graph's composite equals a fresh graph's.

#include "document/scenegraph/SceneGraph.h"

#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/DocumentData.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/MetaData.h"
#include "document/core/RequestRegions.h"
#include "document/effects/DropShadow.h"
#include "document/effects/LayerEffect.h"
#include "document/layers/RasterLayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace SceneGraphCachesTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;
using namespace Pelor::Document::Detail;

namespace {

constexpr uint32_t kCacheRGBA = 0x201c;

// A w x h layer at an offset with a gradient in every channel (no uniform
// tiles), opaque where the gradient is above a quarter.
Layer::ptr_t cacheTestLayer(int w, int h, IPoint at, uint32_t channels = kCacheRGBA)
{
    auto* layer = new RasterLayer;
    layer->SetChannels(ChannelSet(channels));
    PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(kCacheRGBA), ElementType::UInt8, ISize{w, h}));
    for (int id : {2, 3, 4, 13}) {
        std::vector<uint8_t> v(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[size_t(y) * w + x] = uint8_t(id == 13 ? 128 + (x * 7 + y * 3) % 128 : (x * id + y * 5 + id * 31) % 256);
        setData(*plane->channelForWrite(id), IRect(ISize{w, h}), v.data(), unsigned(w), CopyThreads::Caller);
    }
    layer->SetPlane(plane);
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
    layer->SetOffset(at);
    layer->SetBounds(IRect(ISize{w, h}), true);
    return Layer::ptr_t(layer);
}

DocumentData::ptr_t cacheTestDocument(ISize size)
{
    DocumentData::ptr_t doc(new DocumentData);
    doc->SetSize(size);
    doc->SetChannels(ChannelSet(kCacheRGBA));
    doc->SetMetaData(MetaData::ptr(new MetaData));
    return doc;
}

DataChannel::shared_ptr_t cacheTestMask(ISize size, const IRect& on, uint8_t value = 255)
{
    DataChannel::shared_ptr_t mask(new DataChannel(size, ElementType::UInt8));
    if (!on.isEmpty())
        mask->fillRect(on, &value);
    return mask;
}

// An outside effect whose coverage is the layer's moved by (dx, 0).
class CacheTestShadow final : public LayerEffect {
public:
    explicit CacheTestShadow(int dx) : dx_(dx), combiner_(new LayerCombiner) {}
    CacheTestShadow* Clone() const override { return new CacheTestShadow(*this); }
    int Placement() const override { return Outside; }
    int EffectType() const override { return DropShadowType; }
    void Scale(float) override {}
    LayerCombiner::ptr_t GetCombiner() const override { return combiner_; }
    LayerCombiner::ptr_t* CombinerRW() override { return &combiner_; }
    void ExpandRegion(const IRect& clip, ChannelSet channels, ChannelRegions& request) const override
    {
        const Region moved = UniteRequestRegions(request).translated(IPoint(dx_, 0));
        request.add(channels, Region::intersected(moved, clip));
    }
    IRect EffectBounds(const IRect& outputRect, float) const override { return outputRect.translated(-dx_, 0); }
    void Render(ChannelRegions& request, const DataChannel& layerAlpha, PixelPlane& target, IRect&, int*, float,
                Buffers*) const override
    {
        const Region area = UniteRequestRegions(request);
        const uint8_t colour = 40;
        for (const IRect& r : area.rects())
            for (int id : {2, 3, 4})
                target.channelForWrite(id)->fillRect(r, &colour);
        copyRegion(target, area, layerAlpha, 13, IPoint(dx_, 0));
    }

private:
    int dx_;
    LayerCombiner::ptr_t combiner_;
};

std::vector<uint8_t> cacheTestSamples(const DataChannel& c, const IRect& r)
{
    std::vector<uint8_t> out(size_t(r.width()) * r.height());
    getData(c, r, out.data(), unsigned(r.width()), CopyThreads::Caller);
    return out;
}

bool sameRegions(const Region& a, const Region& b)
{
    return a.subtracted(b).isEmpty() && b.subtracted(a).isEmpty();
}

// The graph's composite against a fresh graph's, bit for bit.
void expectFreshComposite(cSceneGraph& graph, const DocumentData::ptr_t& doc, const char* what)
{
    cSceneGraph fresh;
    fresh.SetDocument(doc);
    fresh.Validate(SGValidateSync);
    const PixelPlane& a = graph.Composite();
    const PixelPlane& b = fresh.Composite();
    ASSERT_EQ(a.size(), b.size()) << what;
    for (int id : {2, 3, 4, 13}) {
        const std::vector<uint8_t> x = cacheTestSamples(*a.channel(id), a.rect());
        const std::vector<uint8_t> y = cacheTestSamples(*b.channel(id), b.rect());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != y[i] && differ++ == 0)
                first = i;
        EXPECT_EQ(differ, 0u) << what << ": channel " << id << ", first at " << first % a.width() << ","
                              << first / a.width() << ": " << int(x[first]) << " vs " << int(y[first]);
    }
}

// A graph with a view (interactive), or one that composites a document once
// and holds a layer's pixels in its caches only while the layer draws.
struct CacheTestScene {
    explicit CacheTestScene(bool interactive = true) : graph(interactive) {}
    DocumentData::ptr_t doc;
    uint32_t id = 0;
    cSceneGraph graph;
    Layer& layer() { return *doc->FindLayer(id); }
    const cBaseNodeSG& node() const
    {
        for (const cBaseNodeSG::ptr_t& n : graph.Nodes())
            if (n->layerId() == id)
                return *n;
        static const cRasterLayerSG none(0, nullptr);
        ADD_FAILURE() << "no node";
        return none;
    }
    void validate() { graph.Validate(SGValidateSync); }
};

// One layer over a background in a document of the size.
void buildCacheScene(CacheTestScene& scene, ISize size, Layer::ptr_t layer)
{
    scene.doc = cacheTestDocument(size);
    Layer::ptr_t background = cacheTestLayer(size.w, size.h, IPoint());
    scene.doc->AddLayer(background, 0, 0, 0);
    scene.id = scene.doc->AddLayer(layer, 0, 0, 0);
    scene.graph.SetDocument(scene.doc);
    scene.validate();
}

// A profile of its own (pixel storage only compares the objects).
struct CacheTestProfile final : ColorProfileBase {
};

} // namespace

// Rebuilt on a new size or format (1), relabelled on another profile only
// (-1, the pixels kept), else untouched (0).
TEST(SceneGraphCaches, ResetCacheRebuildsOrRelabels)
{
    ReducedPlanePyramid cache;
    const PixelFormat rgba(ChannelSet(kCacheRGBA), ElementType::UInt8);
    const PixelFormat mask(ChannelSet(0x4000), ElementType::UInt8);
    const ProfileHandle a(new CacheTestProfile), b(new CacheTestProfile);
    EXPECT_EQ(cBaseNodeSG::ResetCache(cache, rgba, ISize{600, 400}, a), 1) << "no levels";
    EXPECT_EQ(cache.levelCount(), 2) << "levels down to 512";
    const uint8_t v = 77;
    cache.level(0).plane().channelForWrite(2)->fillRect(IRect(0, 0, 10, 10), &v);
    EXPECT_EQ(cBaseNodeSG::ResetCache(cache, rgba, ISize{600, 400}, a), 0);
    EXPECT_EQ(cBaseNodeSG::ResetCache(cache, rgba, ISize{600, 400}, b), -1);
    EXPECT_EQ(cache.level(0).plane().profile(), b);
    EXPECT_EQ(cache.level(1).plane().profile(), b);
    EXPECT_EQ(cacheTestSamples(*cache.level(0).plane().channel(2), IRect(0, 0, 10, 10)), std::vector<uint8_t>(100, 77))
        << "relabelled, not rebuilt";
    EXPECT_EQ(cBaseNodeSG::ResetCache(cache, rgba, ISize{600, 401}, b), 1) << "another size";
    EXPECT_EQ(cBaseNodeSG::ResetCache(cache, mask, ISize{600, 401}, b), 1) << "another format";
    EXPECT_EQ(cBaseNodeSG::ResetCache(cache, PixelFormat(ChannelSet(0x4000), ElementType::UInt16), ISize{600, 401}, b),
              1)
        << "another element type";
}

// The mask cache: a deleted mask reports Alpha over the whole document and
// leaves no cache; a moved mask clears what it no longer covers and reports
// it; a mask without coverage keeps the one-pixel rectangle. The same in a
// graph with a view and in one that composites the document once.
void maskCacheFollowsTheMask(bool interactive)
{
    const ISize size{256, 192};
    CacheTestScene scene(interactive);
    buildCacheScene(scene, size, cacheTestLayer(160, 120, IPoint(10, 20), kCacheRGBA | 0x4000));
    scene.layer().SetMask(cacheTestMask(ISize{80, 60}, IRect(10, 10, 50, 40)));
    scene.layer().SetMaskOffset(IPoint(20, 30));
    scene.validate();
    ASSERT_FALSE(scene.node().maskCache().isEmpty());
    EXPECT_EQ(scene.node().maskRect(), IRect(30, 40, 70, 70));
    {
        // The cache holds the mask at its offset, zero elsewhere.
        const DataChannel& cached = *scene.node().maskCache().level(0).plane().channel(14);
        EXPECT_EQ(cached.size(), size);
        const std::vector<uint8_t> inside = cacheTestSamples(cached, IRect(30, 40, 70, 70));
        EXPECT_EQ(inside, std::vector<uint8_t>(inside.size(), 255));
        EXPECT_EQ(cacheTestSamples(cached, IRect(29, 40, 30, 70)), std::vector<uint8_t>(30, 0));
    }
    expectFreshComposite(scene.graph, scene.doc, "masked");

    // Moved right by 20: the left 20 columns are uncovered.
    scene.layer().SetMaskOffset(IPoint(40, 30));
    scene.validate();
    EXPECT_EQ(scene.node().maskRect(), IRect(50, 40, 90, 70));
    {
        const DataChannel& cached = *scene.node().maskCache().level(0).plane().channel(14);
        const std::vector<uint8_t> gone = cacheTestSamples(cached, IRect(30, 40, 50, 70));
        EXPECT_EQ(gone, std::vector<uint8_t>(gone.size(), 0));
        const std::vector<uint8_t> now = cacheTestSamples(cached, IRect(50, 40, 90, 70));
        EXPECT_EQ(now, std::vector<uint8_t>(now.size(), 255));
        EXPECT_TRUE(Region(IRect(30, 40, 50, 70)).subtracted(scene.node().lastChanges().region(13)).isEmpty());
    }
    expectFreshComposite(scene.graph, scene.doc, "mask moved");

    // No coverage at all: the one-pixel rectangle, nothing left in the cache.
    scene.layer().SetMask(cacheTestMask(ISize{80, 60}, IRect()));
    scene.validate();
    EXPECT_EQ(scene.node().maskRect(), IRect(50, 40, 90, 70)) << "an empty mask keeps the old rectangle";
    {
        const DataChannel& cached = *scene.node().maskCache().level(0).plane().channel(14);
        const std::vector<uint8_t> all = cacheTestSamples(cached, cached.rect());
        EXPECT_EQ(all, std::vector<uint8_t>(all.size(), 0));
    }
    expectFreshComposite(scene.graph, scene.doc, "mask cleared");

    // Deleted: Alpha over the whole document, an empty cache.
    scene.layer().SetMask({});
    scene.validate();
    EXPECT_TRUE(scene.node().maskCache().isEmpty());
    EXPECT_TRUE(scene.node().maskRect().isEmpty());
    EXPECT_TRUE(sameRegions(scene.node().lastChanges().region(13), Region(IRect(size))));
    expectFreshComposite(scene.graph, scene.doc, "mask deleted");

    // A fresh node whose mask has no coverage: (0, 0, 1, 1).
    CacheTestScene empty(interactive);
    Layer::ptr_t l = cacheTestLayer(64, 64, IPoint(), kCacheRGBA | 0x4000);
    l->SetMask(cacheTestMask(ISize{32, 32}, IRect()));
    buildCacheScene(empty, size, l);
    EXPECT_EQ(empty.node().maskRect(), IRect(0, 0, 1, 1));
}

TEST(SceneGraphCaches, MaskCacheFollowsTheMask)
{
    for (const bool interactive : {true, false}) {
        SCOPED_TRACE(interactive ? "with a view" : "composited once");
        maskCacheFollowsTheMask(interactive);
    }
}

// The source cache holds the layer's pixels at its offset; at an offset on
// the 64-pixel grid it shares the layer's tiles, one pixel off it copies;
// in a graph with a view and (once read) in one that composites once.
TEST(SceneGraphCaches, SourceCacheSharesTilesOnTheGrid)
{
    const ISize size{320, 256};
    struct Case {
        IPoint at;
        bool shared;
        bool interactive;
    };
    for (const Case& c : {Case{IPoint(128, 64), true, true}, Case{IPoint(128, 65), false, true},
                          Case{IPoint(128, 64), true, false}, Case{IPoint(128, 65), false, false}}) {
        SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.y << (c.interactive ? "" : ", composited once"));
        CacheTestScene scene(c.interactive);
        buildCacheScene(scene, size, cacheTestLayer(128, 128, c.at));
        const cBaseNodeSG& node = scene.node();
        ASSERT_FALSE(node.sourceCache().isEmpty());
        EXPECT_EQ(node.sourceRect(), IRect(c.at, ISize{128, 128}));
        const PixelPlane& cached = node.sourceCache().level(0).plane();
        const PixelPlane& own = *scene.layer().GetPlane();
        for (int id : {2, 13}) {
            EXPECT_EQ(cacheTestSamples(*cached.channel(id), IRect(c.at, ISize{128, 128})),
                      cacheTestSamples(*own.channel(id), own.rect()));
            const DataChannel& cc = *cached.channel(id);
            const DataChannel& oc = *own.channel(id);
            const int tx = c.at.x / 64, ty = c.at.y / 64;
            EXPECT_EQ(cc.tileAt(cc.tileNumber(tx, ty)) == oc.tileAt(oc.tileNumber(0, 0)), c.shared) << id;
        }
        // An edit of one tile of the layer: only that tile is reported.
        DataChannel* red = scene.layer().GetPlane()->channelForWrite(2);
        const uint8_t v = 7;
        red->fillRect(IRect(70, 70, 80, 80), &v);
        scene.validate();
        const Region changed = scene.node().lastChanges().region(2);
        EXPECT_FALSE(changed.isEmpty());
        EXPECT_TRUE(changed.subtracted(IRect(c.at.x + 64, c.at.y + 64, c.at.x + 128, c.at.y + 128)).isEmpty());
        expectFreshComposite(scene.graph, scene.doc, "after the edit");
    }
}

// What hiding, blending and effect toggles report: the source rectangle,
// the same with what the shown effects paint from it, and where effects
// change what the layer and its effects paint before and after; the same in
// a graph that composites once.
TEST(SceneGraphCaches, ChangeCollectionRules)
{
    const ISize size{256, 192};
    const IRect source(40, 30, 140, 110);
    const IRect whole(size);
    const Region shadowed = Region(source).united(Region(source.translated(50, 0)));
    // What the layer and its shadow paint, as one rectangle, and that
    // rectangle with what the shadow paints from it.
    const IRect painted = source.united(source.translated(50, 0));
    const Region paintedAndShadow =
        Region::intersected(Region(painted).united(Region(painted.translated(50, 0))), whole);
    struct Case {
        const char* what;
        bool effect;
        std::function<void(Layer&)> edit;
        Region expected;
    };
    auto setOpacity = [](Layer& l, float o) {
        LayerCombiner::ptr_t c(new LayerCombiner(*l.Combiner()));
        c->SetOpacity(o);
        l.SetCombiner(c);
    };
    const Case cases[] = {
        {"hidden without effects", false, [](Layer& l) { l.SetVisible(false); }, Region(source)},
        {"hidden with a shadow", true, [](Layer& l) { l.SetVisible(false); }, shadowed},
        {"blend without effects", false, [&](Layer& l) { setOpacity(l, 0.5f); }, Region(source)},
        {"blend with a shadow", true, [&](Layer& l) { setOpacity(l, 0.5f); }, paintedAndShadow},
        {"effect disabled", true,
         [](Layer& l) {
             LayerEffect* e = l.EffectsRW()[0].Detach();
             e->SetDisabled(true);
         },
         Region(painted)},
        {"effects switched off", true, [](Layer& l) { l.SetEffectsDisabled(true); }, Region(painted)},
    };
    for (const bool interactive : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what << (interactive ? "" : ", composited once"));
        CacheTestScene scene(interactive);
        Layer::ptr_t l = cacheTestLayer(source.width(), source.height(), IPoint(source.left, source.top));
        if (c.effect)
            l->InsertEffect(LayerEffect::ptr_t(new CacheTestShadow(50)), -1);
        buildCacheScene(scene, size, l);
        EXPECT_EQ(scene.node().sourceRect(), source);
        c.edit(scene.layer());
        scene.validate();
        const ChannelRegions& got = scene.node().lastChanges();
        EXPECT_TRUE(sameRegions(got.region(13), c.expected)) << "alpha";
        expectFreshComposite(scene.graph, scene.doc, "after the edit");
        if (std::string(c.what).rfind("hidden", 0) == 0) {
            // Shown again: the same area.
            scene.layer().SetVisible(true);
            scene.validate();
            EXPECT_TRUE(sameRegions(scene.node().lastChanges().region(13), c.expected)) << "shown again";
            expectFreshComposite(scene.graph, scene.doc, "shown again");
        }
    }
}

// Another document size: the caches take it, and nothing of the old size is
// drawn.
TEST(SceneGraphCaches, ADocumentResizedRebuildsTheCaches)
{
    for (const bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "with a view" : "composited once");
    CacheTestScene scene(interactive);
    buildCacheScene(scene, ISize{200, 150}, cacheTestLayer(120, 90, IPoint(30, 20), kCacheRGBA | 0x4000));
    scene.layer().SetMask(cacheTestMask(ISize{60, 50}, IRect(0, 0, 60, 50)));
    scene.layer().SetMaskOffset(IPoint(50, 40));
    scene.validate();
    scene.doc->SetSize(ISize{260, 170});
    scene.validate();
    EXPECT_EQ(scene.node().sourceCache().size(), (ISize{260, 170}));
    EXPECT_EQ(scene.node().maskCache().size(), (ISize{260, 170}));
    expectFreshComposite(scene.graph, scene.doc, "resized");
    }
}

// A graph that composites a document once holds no layer's pixels in its
// caches between renders: after every validation no content node's source
// cache is made, whatever the layers are (on the tile grid and off it,
// masked, with a shadow, hidden, of one colour); its composites, the first
// and those after edits, equal a fresh graph's with a view; and what a
// one-tile edit reports stays that tile.
TEST(SceneGraphCaches, AGraphThatCompositesOnceHoldsNoLayersPixelsBetweenRenders)
{
    const ISize size{320, 256};
    CacheTestScene scene(false);
    scene.doc = cacheTestDocument(size);
    auto add = [&](Layer::ptr_t layer) { return scene.doc->AddLayer(layer, 0, 0, 0); };
    add(cacheTestLayer(size.w, size.h, IPoint()));
    const uint32_t onGrid = add(cacheTestLayer(128, 128, IPoint(64, 64)));
    const uint32_t offGrid = add(cacheTestLayer(100, 90, IPoint(131, 77)));
    Layer::ptr_t masked = cacheTestLayer(90, 70, IPoint(20, 150), kCacheRGBA | 0x4000);
    masked->SetMask(cacheTestMask(ISize{60, 50}, IRect(10, 5, 50, 45)));
    masked->SetMaskOffset(IPoint(30, 160));
    add(masked);
    Layer::ptr_t shadowed = cacheTestLayer(60, 40, IPoint(200, 30));
    shadowed->InsertEffect(LayerEffect::ptr_t(new CacheTestShadow(30)), -1);
    add(shadowed);
    Layer::ptr_t hidden = cacheTestLayer(50, 50, IPoint(250, 190));
    hidden->SetVisible(false);
    const uint32_t hiddenId = add(hidden);
    Layer::ptr_t plain = cacheTestLayer(33, 21, IPoint(5, 3));
    const uint8_t grey = 90;
    for (int id : {2, 3, 4})
        plain->GetPlane()->channelForWrite(id)->fillRect(IRect(0, 0, 33, 21), &grey);
    add(plain);
    scene.graph.SetDocument(scene.doc);
    auto expectNoneMade = [&](const char* what) {
        for (const cBaseNodeSG::ptr_t& n : scene.graph.Nodes())
            if (n->HasSourceCache()) {
                EXPECT_FALSE(n->sourceCacheMade()) << what << ": layer " << n->layerId();
            }
    };
    scene.validate();
    expectNoneMade("first composite");
    expectFreshComposite(scene.graph, scene.doc, "first composite");

    // Read, the cache holds the layer's pixels (on the grid its very tiles).
    scene.id = onGrid;
    const PixelPlane& cached = scene.node().sourceCache().level(0).plane();
    EXPECT_TRUE(scene.node().sourceCacheMade());
    const PixelPlane& own = *scene.layer().GetPlane();
    EXPECT_EQ(cached.channel(13)->tileAt(cached.channel(13)->tileNumber(1, 1)), own.channel(13)->tileAt(0));

    // One tile of the layer off the grid edited, the one on it moved, the
    // hidden one shown.
    scene.id = offGrid;
    const uint8_t v = 7;
    scene.layer().GetPlane()->channelForWrite(2)->fillRect(IRect(70, 10, 80, 20), &v);
    scene.validate();
    const Region changed = scene.node().lastChanges().region(2);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(changed.subtracted(IRect(131 + 64, 77, 131 + 128, 77 + 64)).isEmpty());
    expectNoneMade("after the edit");
    expectFreshComposite(scene.graph, scene.doc, "after the edit");
    scene.doc->FindLayer(onGrid)->SetOffset(IPoint(70, 40));
    scene.doc->FindLayer(hiddenId)->SetVisible(true);
    scene.validate();
    expectNoneMade("moved and shown");
    expectFreshComposite(scene.graph, scene.doc, "moved and shown");
    // Nothing changed: nothing reported.
    scene.validate();
    for (const cBaseNodeSG::ptr_t& n : scene.graph.Nodes())
        EXPECT_TRUE(n->lastChanges().flags().isEmpty()) << n->layerId();
    expectFreshComposite(scene.graph, scene.doc, "validated again");
}

// Dissolve hands a layer's effects the coverage its noise keeps, so a change
// into or out of it, or of the strength it dissolves by, reaches what the
// effects drew from it: after each the composite is a fresh graph's.
TEST(SceneGraphCaches, ADissolveChangeRedrawsTheEffectsFromTheNewCoverage)
{
    struct Change {
        const char* name;
        int fromMode, toMode;
        float fromFill, toFill, fromOpacity, toOpacity;
    };
    const Change changes[] = {
        {"Dissolve to Normal", BlendMode::Dissolve, BlendMode::Normal, 1.0f, 1.0f, 1.0f, 1.0f},
        {"Normal to Dissolve", BlendMode::Normal, BlendMode::Dissolve, 0.6f, 0.6f, 1.0f, 1.0f},
        {"Dissolve to Multiply", BlendMode::Dissolve, BlendMode::Multiply, 0.5f, 0.5f, 1.0f, 1.0f},
        {"Dissolve's fill", BlendMode::Dissolve, BlendMode::Dissolve, 0.9f, 0.3f, 1.0f, 1.0f},
        {"Dissolve's opacity", BlendMode::Dissolve, BlendMode::Dissolve, 0.7f, 0.7f, 0.9f, 0.4f},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        Layer::ptr_t layer = cacheTestLayer(40, 36, IPoint(20, 18));
        auto* shadow = new DropShadow;
        shadow->params.distance = 6;
        shadow->params.size = 4;
        layer->InsertEffect(LayerEffect::ptr_t(shadow), -1);
        LayerCombiner::ptr_t before(new LayerCombiner);
        before->SetMode(c.fromMode);
        before->SetFillOpacity(c.fromFill);
        before->SetOpacity(c.fromOpacity);
        layer->SetCombiner(before);
        CacheTestScene scene;
        buildCacheScene(scene, ISize{80, 72}, layer);
        expectFreshComposite(scene.graph, scene.doc, "before");
        LayerCombiner::ptr_t after(new LayerCombiner(*before));
        after->SetMode(c.toMode);
        after->SetFillOpacity(c.toFill);
        after->SetOpacity(c.toOpacity);
        scene.layer().SetCombiner(after);
        scene.validate();
        expectFreshComposite(scene.graph, scene.doc, "after");
    }
}

} // namespace SceneGraphCachesTestFile
