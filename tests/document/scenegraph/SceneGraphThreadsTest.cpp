// The scene graph's work thread: with a viewport, validations render there,
// the part in view first, while edits keep arriving and cancel and restart
// the jobs, and the background anchor moves to other layers; a synchronous
// validation in the middle cancels a running job; a drop shadow drawn in
// view first keeps only what it drew there.
// Every finished state equals a fresh synchronous render bit for bit; a
// pan into what is still to render restarts the job. The fast viewport
// adapter. Also run under ThreadSanitizer.

#include "datastorage/channels/DataChannel.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/MetaData.h"
#include "document/effects/DropShadow.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/scenegraph/SceneGraphViewport.h"
#include "dataview/gpu/FastViewport.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace SceneGraphThreadsTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;
using namespace Pelor::Document::Detail;

namespace {

constexpr uint32_t kRGBA = 0x201c;

class TestViewport final : public ISGViewport {
public:
    IRect VisibleImageRect() const override { return IRect{100, 60, 260, 200}; }
    double ImageZoom() const override { return 1.0; }
};

PixelPlane::ptr_t planeOf(int w, int h, int seed)
{
    PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(kRGBA), ElementType::UInt8, ISize{w, h}));
    for (int id : {2, 3, 4, 13}) {
        std::vector<uint8_t> v(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[size_t(y) * w + x] = uint8_t((x * (id + seed) + y * 7 + seed * 31) % 256);
        setData(*plane->channelForWrite(id), plane->rect(), v.data(), unsigned(w), CopyThreads::Caller);
    }
    return plane;
}

// An RGBA document of the size without layers.
DocumentData::ptr_t documentOf(const ISize& size)
{
    DocumentData::ptr_t doc(new DocumentData);
    doc->SetSize(size);
    doc->SetChannels(ChannelSet(kRGBA));
    doc->SetMetaData(MetaData::ptr(new MetaData));
    return doc;
}

// A raster layer of planeOf's pixels at the offset, in Normal at full
// opacity unless a combiner is given, placed above the document's layers.
RasterLayer* addLayer(DocumentData& doc, const ISize& size, int seed, const IPoint& offset,
                      LayerCombiner::ptr_t combiner = LayerCombiner::ptr_t(new LayerCombiner))
{
    auto* layer = new RasterLayer;
    layer->SetChannels(ChannelSet(kRGBA));
    layer->SetPlane(planeOf(size.w, size.h, seed));
    layer->SetCombiner(combiner);
    layer->SetOffset(offset);
    Layer::ptr_t slot(layer);
    doc.AddLayer(slot, 0, 0, 0);
    return layer;
}

std::vector<uint8_t> samples(const PixelPlane& plane, int id)
{
    std::vector<uint8_t> out(size_t(plane.width()) * plane.height());
    getData(*plane.channel(id), plane.rect(), out.data(), unsigned(plane.width()), CopyThreads::Caller);
    return out;
}

PixelPlane fresh(const DocumentData::ptr_t& doc)
{
    cSceneGraph graph;
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    return graph.Composite();
}

void expectSame(const PixelPlane& a, const PixelPlane& b, const char* where)
{
    for (int id : {2, 3, 4, 13}) {
        const std::vector<uint8_t> x = samples(a, id), y = samples(b, id);
        size_t differ = 0;
        for (size_t i = 0; i < x.size(); ++i)
            differ += x[i] != y[i];

        ASSERT_EQ(differ, 0u) << where << ", channel " << id;
    }
}

// Lets queued validations and the worker's reports run until no job is
// left, giving up after a generous bound (two minutes of 1 ms rests; not a
// timing assertion).
void settle(cSceneGraph& graph)
{
    for (int round = 0; round < 120000; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!graph.JobRunning() && graph.ValidationLevel() == 4)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the graph did not settle";
}

// The graph shows the document in the viewport (its validations render on
// the work thread) and has rendered it.
void showInView(cSceneGraph& graph, ISGViewport& viewport, DocumentData::ptr_t doc)
{
    graph.SetViewport(&viewport);
    graph.SetDocument(doc);
    graph.SyncWithDocument(doc, 0, ActiveState(), 1);
    settle(graph);
}

} // namespace

TEST(SceneGraphThreads, EditsWhileJobsRunEndInTheFreshRender)
{
    Pelor::Test::coreApplication();
    DocumentData::ptr_t doc = documentOf(ISize{700, 500});
    std::vector<RasterLayer*> layers;
    for (int i = 0; i < 5; ++i) {
        RasterLayer* l = addLayer(*doc, ISize{300 + 40 * i, 250 + 30 * i}, i, IPoint(60 * i, 40 * i));
        // One layer casts a shadow: its pixels are kept per level and read
        // by the work thread.
        if (i == 2)
            l->InsertEffect(LayerEffect::ptr_t(new DropShadow), -1);
        layers.push_back(l);
    }
    TestViewport viewport;
    cSceneGraph graph;
    showInView(graph, viewport, doc);
    expectSame(graph.Composite(), fresh(doc), "first render");

    std::mt19937 rng(36);
    int validated = 0;
    QObject::connect(&graph, &ISceneGraph::Validated, [&validated] { ++validated; });
    for (int step = 0; step < 40; ++step) {
        RasterLayer& l = *layers[rng() % layers.size()];
        switch (rng() % 3) {
        case 0: { // new pixels, copy on write
            PixelPlane::ptr_t p(new PixelPlane(*l.GetPlane()));
            const uint8_t v = uint8_t(rng());
            p->channelForWrite(2 + int(rng() % 3))->fillRect(IRect{0, 0, 1 + int(rng() % 200), 1 + int(rng() % 200)}, &v);
            l.SetPlane(p);
            break;
        }
        case 1: { // another look
            LayerCombiner::ptr_t c(new LayerCombiner(*l.Combiner()));
            c->SetMode(int(rng() % 2) ? BlendMode::Multiply : BlendMode::Screen);
            c->SetOpacity(float(rng() % 11) / 10);
            l.SetCombiner(c);
            break;
        }
        default:
            l.SetOffset(IPoint(int(rng() % 400), int(rng() % 250)));
            break;
        }

        graph.InvalidateComposite(l.Id(), ChannelSet(kRGBA), -2);
        if (step % 5 == 2) // the background anchor moves to another layer
            graph.SetActiveLayer(layers[rng() % layers.size()]->Id());
        // Let the job start and maybe finish a pass before the next edit.
        for (int k = int(rng() % 4); k > 0; --k)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (step % 13 == 12) {
            // A synchronous validation cancels whatever runs and renders.
            graph.Validate(SGValidateSync);
            EXPECT_FALSE(graph.JobRunning());
            expectSame(graph.Composite(), fresh(doc), "synchronous");
        }
    }
    settle(graph);
    expectSame(graph.Composite(), fresh(doc), "settled");
    EXPECT_GT(validated, 0);
    // The shown pyramid holds the composite too.
    PixelPlane shown(graph.ResultPyramid()->level(0));
    expectSame(shown, graph.Composite(), "shown");
    graph.StopWork();
}

// The part in view renders first, and a drop shadow keeps its pixels
// between renders, drawn anew only where the layer's coverage changed. The
// shadow paints around what it is asked for (moved by its offset, 11 x 11,
// and grown by its blur), from the coverage as the pass reads it for the
// view alone: what it paints beyond the view is not kept, and the rest of
// the job blends the shadow there as it was drawn from the whole coverage.
// Each case changes the coverage in one block of one of the layer's tile
// columns, from inside the view (tiles [64, 320) x [0, 256)) to past its
// right edge, and the layer's opacity, so that all of the layer is
// composited again; the graph then settles on the fresh render. (A block in
// the second column leaves the shadow out of date up to x 296, inside the
// view, and the first pass paints it on to x 332.)
TEST(SceneGraphThreads, AShadowDrawnInViewFirstEndsInTheFreshRender)
{
    Pelor::Test::coreApplication();
    DocumentData::ptr_t doc = documentOf(ISize{700, 500});
    RasterLayer* layer = addLayer(*doc, ISize{400, 300}, 2, IPoint(130, 100));
    layer->InsertEffect(LayerEffect::ptr_t(new DropShadow), -1);
    TestViewport viewport;
    cSceneGraph graph;
    showInView(graph, viewport, doc);
    expectSame(graph.Composite(), fresh(doc), "first render");

    // The block's left edge in layer pixels: tile columns 0 to 3 of the
    // layer (document x 130, 194, 258 and 322 on).
    for (const int left : {20, 84, 148, 212}) {
        SCOPED_TRACE(left);
        PixelPlane::ptr_t p(new PixelPlane(*layer->GetPlane()));
        const uint8_t v = uint8_t(left);
        p->channelForWrite(13)->fillRect(IRect{left, 20, left + 20, 60}, &v);
        layer->SetPlane(p);
        LayerCombiner::ptr_t c(new LayerCombiner(*layer->Combiner()));
        c->SetOpacity(c->Opacity() > 0.9f ? 0.8f : 1.0f);
        layer->SetCombiner(c);
        graph.InvalidateComposite(layer->Id(), ChannelSet(kRGBA), -2);
        settle(graph);
        expectSame(graph.Composite(), fresh(doc), "settled");
    }
    graph.StopWork();
}

// The fast viewport as the graph's view: the visible part in whole pixels
// (outward) from the closed form of the view transform (the image larger
// than the view: offset = pivot x zoom - view / 2, clamped to the image),
// measured on the graph's shown pyramid; with the adapter the graph renders
// on its work thread and settles on the fresh render; without a viewport
// (gone, or the adapter gone) nothing is in view and validations run at
// once again.
TEST(SceneGraphThreads, FastViewportAdapter)
{
    Pelor::Test::coreApplication();
    DocumentData::ptr_t doc = documentOf(ISize{1000, 600});
    RasterLayer* raster = addLayer(*doc, ISize{700, 500}, 3, IPoint(150, 50));

    cSceneGraph graph;
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    auto viewport = std::make_unique<GPU::FastViewport>();
    viewport->SetGeometry(IRect(0, 0, 300, 200));
    viewport->ConnectSource(graph.ResultPyramid(), DPoint(0, 0), 0);
    auto adapter = std::make_unique<cFastViewportSG>(viewport.get(), &graph);

    struct Case {
        double zoom;
        DPoint pivot;
        IRect want;
    };
    const Case cases[] = {
        // x: 500 x 2 - 150 = 850 -> [425, 575]; y: 150 x 2 - 100 = 200 -> [100, 200].
        {2.0, DPoint(500, 150), IRect{425, 100, 575, 200}},
        // x: 1350 / 3 = 450 -> [450, 550]; y: 350 / 3 = 116.7 -> [116, 184].
        {3.0, DPoint(500, 150), IRect{450, 116, 550, 184}},
        // Clamped at the image's far corner: x 2000 - 300 = 1700, y 1200 - 200 = 1000.
        {2.0, DPoint(990, 590), IRect{850, 500, 1000, 600}},
    };
    for (const Case& c : cases) {
        viewport->SetImagePivotScale(c.pivot, DPoint(c.zoom, c.zoom), false);
        EXPECT_EQ(adapter->VisibleImageRect(), c.want) << c.zoom << " at " << c.pivot.x << "," << c.pivot.y;
        EXPECT_DOUBLE_EQ(adapter->ImageZoom(), c.zoom);
    }

    // Edits render on the work thread, then settle on the fresh render.
    for (int step = 0; step < 4; ++step) {
        LayerCombiner::ptr_t look(new LayerCombiner(*raster->Combiner()));
        look->SetOpacity(0.9f - 0.2f * float(step));
        raster->SetCombiner(look);
        graph.Validate(SGValidateVisible);
        EXPECT_TRUE(graph.JobRunning());
        settle(graph);
        expectSame(graph.Composite(), fresh(doc), "through the adapter");
    }

    // The viewport gone: nothing in view, the job still renders everything.
    viewport.reset();
    EXPECT_TRUE(adapter->VisibleImageRect().isEmpty());
    EXPECT_DOUBLE_EQ(adapter->ImageZoom(), 1.0);
    raster->SetOffset(IPoint(100, 20));
    graph.Validate(SGValidateVisible);
    settle(graph);
    expectSame(graph.Composite(), fresh(doc), "without the viewport");

    // The adapter gone: validations run at once.
    adapter.reset();
    raster->SetOffset(IPoint(40, 30));
    graph.Validate(SGValidateVisible);
    EXPECT_FALSE(graph.JobRunning());
    EXPECT_EQ(graph.ValidationLevel(), 4);
    expectSame(graph.Composite(), fresh(doc), "without an adapter");
    graph.StopWork();
}

// A pan while the rest of a job renders, bringing some of it into view,
// stops the job and starts another (the part now in view first); the
// composite then settles on the fresh render. A pan that shows nothing
// still to render leaves the job alone.
TEST(SceneGraphThreads, APanIntoTheRestRestartsTheJob)
{
    Pelor::Test::coreApplication();
    DocumentData::ptr_t doc = documentOf(ISize{3000, 2200});
    std::vector<RasterLayer*> layers;
    for (int i = 0; i < 4; ++i) {
        LayerCombiner::ptr_t c(new LayerCombiner);
        c->SetMode(i % 2 ? BlendMode::Multiply : BlendMode::Screen);
        c->SetOpacity(0.8f);
        layers.push_back(addLayer(*doc, ISize{2600, 1900}, i, IPoint(100 * i, 80 * i), c));
    }
    class MovingViewport final : public ISGViewport {
    public:
        IRect rect{0, 0, 256, 256};
        IRect VisibleImageRect() const override { return rect; }
        double ImageZoom() const override { return 1.0; }
    } viewport;
    cSceneGraph graph;
    showInView(graph, viewport, doc);

    // Every layer moves: everything is to be rendered again.
    for (RasterLayer* l : layers)
        l->SetOffset(IPoint(int(std::floor(l->Offset().x)) + 7, int(std::floor(l->Offset().y)) + 5));
    graph.Validate(SGValidateVisible);
    ASSERT_TRUE(graph.JobRunning());
    // A pan within what is already shown changes nothing.
    viewport.rect = IRect{10, 10, 200, 200};
    int restarts = 0;
    for (int round = 0; round < 200000 && graph.JobRunning() && restarts == 0; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        viewport.rect = IRect{10, 10, 200, 200};
        graph.ViewportPanned();
        EXPECT_EQ(graph.PanRestarts(), 0);
        viewport.rect = IRect{2400, 1800, 2700, 2100};
        graph.ViewportPanned();
        restarts = graph.PanRestarts();
    }
    EXPECT_EQ(restarts, 1) << "the job ended before a pan reached its second pass";
    settle(graph);
    expectSame(graph.Composite(), fresh(doc), "after the pan");
    graph.StopWork();
}

// Zoom requests: zooming out to a coarser level (or the one shown) never
// starts a job; zooming in past the level shown starts one at once; while
// it runs, further zooms fold into one pending validation (the job goes on),
// and a zoom is ignored when an equal or finer level is asked for already.
// The graph then settles on the finer level, equal to a fresh render.
TEST(SceneGraphThreads, ZoomRequestsFoldIntoOneValidation)
{
    Pelor::Test::coreApplication();
    DocumentData::ptr_t doc = documentOf(ISize{2600, 1800});
    for (int i = 0; i < 3; ++i) {
        LayerCombiner::ptr_t c(new LayerCombiner);
        c->SetMode(i % 2 ? BlendMode::Multiply : BlendMode::Normal);
        c->SetOpacity(0.8f);
        addLayer(*doc, ISize{2000, 1500}, i, IPoint(250 * i, 120 * i), c);
    }
    class ZoomingViewport final : public ISGViewport {
    public:
        double zoom = 0.25;
        IRect VisibleImageRect() const override { return {}; }
        double ImageZoom() const override { return zoom; }
    } viewport;
    cSceneGraph graph;
    showInView(graph, viewport, doc);
    ASSERT_GE(graph.LevelCount(), 3);
    ASSERT_EQ(graph.ShownLevel(), 2);
    int validated = 0;
    QObject::connect(&graph, &ISceneGraph::Validated, [&validated] { ++validated; });
    const int jobs = graph.JobsStarted();

    // Out, and to the level shown: nothing, not even a posted validation.
    for (const double zoom : {0.1, 0.25, 0.2}) {
        viewport.zoom = zoom;
        graph.ViewportZoomed(zoom);
        EXPECT_FALSE(graph.JobRunning()) << zoom;
        EXPECT_EQ(graph.RequestedLevel(), -1) << zoom;
    }
    for (int k = 0; k < 20; ++k)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(graph.JobsStarted(), jobs);
    EXPECT_EQ(validated, 0);
    EXPECT_EQ(graph.ValidationLevel(), 4);

    // In to level 1: a job at once, without the event loop.
    viewport.zoom = 0.5;
    graph.ViewportZoomed(0.5);
    ASSERT_TRUE(graph.JobRunning());
    EXPECT_EQ(graph.JobsStarted(), jobs + 1);
    EXPECT_FALSE(graph.RequestPending());
    // While it runs (its report waits for this thread): in to level 0 is
    // kept as one pending request; level 1 again, and anything coarser or
    // equal to level 0, changes nothing.
    struct Zoom {
        double zoom;
        int requested;
    };
    const Zoom zooms[] = {{0.5, -1}, {1.0, 0}, {0.3, 0}, {2.0, 0}, {0.7, 0}, {0.05, 0}};
    for (const Zoom& z : zooms) {
        viewport.zoom = z.zoom;
        graph.ViewportZoomed(z.zoom);
        EXPECT_EQ(graph.RequestedLevel(), z.requested) << z.zoom;
        EXPECT_EQ(graph.RequestPending(), z.requested >= 0) << z.zoom;
        EXPECT_TRUE(graph.JobRunning()) << z.zoom;
        EXPECT_EQ(graph.JobsStarted(), jobs + 1) << z.zoom;
    }
    // The job ends and the one pending validation renders level 0 (the
    // level asked for, though the view is at 0.05 by now).
    settle(graph);
    EXPECT_EQ(graph.JobsStarted(), jobs + 2);
    EXPECT_EQ(graph.RequestedLevel(), -1);
    EXPECT_EQ(graph.ShownLevel(), 0);
    EXPECT_TRUE(graph.LevelStale(0).isEmpty());
    EXPECT_EQ(validated, 2);
    expectSame(graph.Composite(), fresh(doc), "after the zooms");
    graph.StopWork();
}

} // namespace SceneGraphThreadsTestFile
