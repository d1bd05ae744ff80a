// A 50-layer 12-megapixel document (4000 x 3000, layers of 1200 x 900 RGBA
// at scattered offsets, in Normal, Multiply, Screen, Overlay, Darken, Lighten
// and Difference) composited by the scene graph from scratch, beside
// libvips' composite and ImageMagick's layer flatten of the same layers, all
// on one thread; then a 256 x 256 edit of one layer until the graph has
// validated again, and the peak resident memory of the program.
// Fresh results on every side in each run: a new scene graph renders from
// scratch, libvips and ImageMagick make a new flattened image.

// libvips (glib) first: Qt's keyword macros would clash with its headers.
#include <vips/vips8>

#include <wand/MagickWand.h>

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/MetaData.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/SceneGraph.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;

namespace {

// The canvas is 12 million pixels. Each layer is smaller than it on both sides, which the offset
// formulas in layers() rely on: they take a remainder by kW - kLW = 2800 and kH - kLH = 2100.
constexpr int kW = 4000, kH = 3000, kLayers = 50, kLW = 1200, kLH = 900;
// Bits 2, 3, 4 and 13 are set. The edits further down paint ids 2, 3 and 4 and leave 13, the
// alpha, as it was.
constexpr uint32_t kRGBA = 0x201c;

struct LayerData {
    std::vector<uint8_t> rgba;
    int x, y, mode;
};

const int kModes[] = {BlendMode::Normal, BlendMode::Multiply, BlendMode::Screen, BlendMode::Overlay,
                      BlendMode::Darken, BlendMode::Lighten, BlendMode::Difference};

// Built on the first call and kept until the program ends. The libvips images point straight into
// these buffers, so the vector must not be changed or resized once it is handed out.
const std::vector<LayerData>& layers()
{
    static const std::vector<LayerData> all = [] {
        std::vector<LayerData> v(kLayers);
        for (int i = 0; i < kLayers; ++i) {
            LayerData& l = v[size_t(i)];
            // The remainders keep each layer wholly inside the canvas. Layer 4, for example, lands
            // at x = 2932 % 2800 = 132 and y = 2284 % 2100 = 184.
            l.x = (i * 733) % (kW - kLW);
            l.y = (i * 571) % (kH - kLH);
            l.mode = i == 0 ? BlendMode::Normal : kModes[i % 7];
            l.rgba.resize(size_t(kLW) * kLH * 4);
            for (int y = 0; y < kLH; ++y)
                for (int x = 0; x < kLW; ++x) {
                    uint8_t* p = &l.rgba[(size_t(y) * kLW + x) * 4];
                    // The first two samples wrap at 256 and so form repeating ramps, shifted from
                    // layer to layer. The third stays within 28 to 228 and never wraps.
                    p[0] = uint8_t(x + i * 11);
                    p[1] = uint8_t(y * 2 + i * 7);
                    p[2] = uint8_t(128 + 100 * std::sin(0.02 * (x + y) + i));
                    // The middle of the layer, x 201 to 999 and y 151 to 749, is opaque. The
                    // border around it has alpha 160, so the blending has both full and partial
                    // coverage to work on.
                    p[3] = uint8_t(std::abs(x - kLW / 2) < kLW / 3 && std::abs(y - kLH / 2) < kLH / 3 ? 255 : 160);
                }
        }
        return v;
    }();
    return all;
}

// Makes a new document on each call, so the planes that an edit benchmark swaps in do not show up
// in another benchmark. The source samples behind it are shared through layers().
DocumentData::ptr_t document()
{
    DocumentData::ptr_t doc(new DocumentData);
    doc->SetSize(ISize{kW, kH});
    doc->SetChannels(ChannelSet(kRGBA));
    doc->SetMetaData(MetaData::ptr(new MetaData));
    for (const LayerData& d : layers()) {
        auto* l = new RasterLayer;
        l->SetChannels(ChannelSet(kRGBA));
        PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(kRGBA), ElementType::UInt8, ISize{kLW, kLH}));
        // The row stride is given in bytes: 1200 pixels of 4 interleaved samples make 4800.
        setData(*plane, plane->rect(), d.rgba.data(), kLW * 4, PixelFormat(ChannelSet(kRGBA), ElementType::UInt8));
        l->SetPlane(plane);
        LayerCombiner::ptr_t c(new LayerCombiner);
        c->SetMode(d.mode);
        l->SetCombiner(c);
        l->SetOffset(IPoint(d.x, d.y));
        Layer::ptr_t slot(l);
        doc->AddLayer(slot, 0, 0, 0); // each on top
    }
    return doc;
}

// The figure is the high-water mark of the whole process and never falls, so a benchmark that runs
// later reports at least the peak of those before it. Run one alone with a filter to get its own
// figure. Linux gives ru_maxrss in kilobytes, so 2097152 becomes 2048.
void peakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void firstRenderPelor(benchmark::State& state)
{
    const DocumentData::ptr_t doc = document();
    for (auto _ : state) {
        // The graph is made and destroyed inside the loop, so both are timed with the render. Only
        // the document is built beforehand.
        Document::Detail::cSceneGraph graph;
        graph.SetDocument(doc);
        graph.Validate(Document::Detail::SGValidateSync);
        benchmark::DoNotOptimize(graph.Composite().channel(2));
    }
    peakMemory(state);
}

// Normal has no case of its own and takes the default, plain "over". A mode added to kModes needs
// a case here and in magickMode(), or both peers would silently composite it as Normal.
VipsBlendMode vipsMode(int mode)
{
    switch (mode) {
    case BlendMode::Multiply:
        return VIPS_BLEND_MODE_MULTIPLY;
    case BlendMode::Screen:
        return VIPS_BLEND_MODE_SCREEN;
    case BlendMode::Overlay:
        return VIPS_BLEND_MODE_OVERLAY;
    case BlendMode::Darken:
        return VIPS_BLEND_MODE_DARKEN;
    case BlendMode::Lighten:
        return VIPS_BLEND_MODE_LIGHTEN;
    case BlendMode::Difference:
        return VIPS_BLEND_MODE_DIFFERENCE;
    default:
        return VIPS_BLEND_MODE_OVER;
    }
}

void firstRenderLibvips(benchmark::State& state)
{
    static const bool started = VIPS_INIT("bench") == 0;
    (void)started;
    vips_concurrency_set(1);
    // libvips remembers recent operations and returns the earlier result when the arguments are
    // the same, as they are in each run here. A cache of size 0 makes each run build its composite
    // anew.
    vips_cache_set_max(0);
    std::vector<vips::VImage> in;
    std::vector<int> modes, xs, ys;
    // A transparent canvas goes in as the bottom image. The modes and offsets describe only the
    // images above it, so there are 51 images but 50 entries in each of the other lists.
    in.push_back(vips::VImage::black(kW, kH, vips::VImage::option()->set("bands", 4)).cast(VIPS_FORMAT_UCHAR));
    for (const LayerData& d : layers()) {
        // The image wraps the layer's buffer without copying it, which works because layers()
        // outlives the loop.
        vips::VImage img = vips::VImage::new_from_memory(const_cast<uint8_t*>(d.rgba.data()), d.rgba.size(), kLW, kLH, 4,
                                                         VIPS_FORMAT_UCHAR);
        in.push_back(img.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
        modes.push_back(vipsMode(d.mode));
        xs.push_back(d.x);
        ys.push_back(d.y);
    }
    in[0] = in[0].copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    for (auto _ : state) {
        vips::VImage out = vips::VImage::composite(in, modes, vips::VImage::option()->set("x", xs)->set("y", ys));
        // libvips evaluates lazily: composite() only sets up the pipeline, and the pixels are
        // computed here. The returned buffer, 48 million bytes, belongs to the caller and has to
        // be freed in each run.
        void* mem = out.cast(VIPS_FORMAT_UCHAR).write_to_memory(nullptr);
        benchmark::DoNotOptimize(mem);
        g_free(mem);
    }
    peakMemory(state);
}

CompositeOperator magickMode(int mode)
{
    switch (mode) {
    case BlendMode::Multiply:
        return MultiplyCompositeOp;
    case BlendMode::Screen:
        return ScreenCompositeOp;
    case BlendMode::Overlay:
        return OverlayCompositeOp;
    case BlendMode::Darken:
        return DarkenCompositeOp;
    case BlendMode::Lighten:
        return LightenCompositeOp;
    case BlendMode::Difference:
        return DifferenceCompositeOp;
    default:
        return OverCompositeOp;
    }
}

void firstRenderImageMagick(benchmark::State& state)
{
    MagickWandGenesis();
    MagickWand* stack = NewMagickWand();
    MagickSetResourceLimit(ThreadResource, 1);
    for (const LayerData& d : layers()) {
        MagickWand* one = NewMagickWand();
        MagickConstituteImage(one, kLW, kLH, "RGBA", CharPixel, d.rgba.data());
        // The page carries the canvas size and the layer's offset, and the flatten places each
        // image by it.
        MagickSetImagePage(one, kW, kH, d.x, d.y);
        MagickSetImageCompose(one, magickMode(d.mode));
        // The stack receives a clone, so the single wand can be destroyed right away.
        MagickAddImage(stack, one);
        DestroyMagickWand(one);
    }
    for (auto _ : state) {
        // Adding images leaves the iterator on the last one. The merge starts from the current
        // image, so it has to go back to the bottom layer first.
        MagickResetIterator(stack);
        MagickWand* flat = MagickMergeImageLayers(stack, FlattenLayer);
        benchmark::DoNotOptimize(flat);
        DestroyMagickWand(flat);
    }
    DestroyMagickWand(stack);
    peakMemory(state);
}

// A 256 x 256 patch of one layer painted (a new plane sharing all other
// tiles, as an edit makes it), then validated at full size; with the layer
// active the background anchor below it keeps the 25 layers beneath, and
// the edit recomposites from there.
void editToValidatedOf(benchmark::State& state, bool active)
{
    const DocumentData::ptr_t doc = document();
    Document::Detail::cSceneGraph graph;
    graph.SetDocument(doc);
    // The cast holds because document() adds nothing but RasterLayer objects. The raw pointer
    // stays valid while doc keeps the layer.
    auto* layer = static_cast<RasterLayer*>(doc->Root()->Children()[25].get());
    if (active)
        graph.SetActiveLayer(layer->Id());
    // This full render is not timed, so the loop measures only the edits that follow.
    graph.Validate(Document::Detail::SGValidateSync);
    // Raised before each fill, so each run paints a grey unlike the one already there: 1 in the
    // first run, 20 in the twentieth.
    uint8_t v = 0;
    for (auto _ : state) {
        PixelPlane::ptr_t plane(new PixelPlane(*layer->GetPlane()));
        ++v;
        // The patch lies inside the layer's opaque middle and its alpha is not touched, so only
        // colours change, never coverage.
        for (int id : {2, 3, 4})
            plane->channelForWrite(id)->fillRect(IRect{300, 200, 556, 456}, &v);
        layer->SetPlane(plane);
        graph.Validate(Document::Detail::SGValidateSync);
        benchmark::DoNotOptimize(graph.Composite().channel(2));
    }
    peakMemory(state);
}

// The same edit seen at zoom 1/4: validated at pyramid level 2 from the
// layers' reduced pixels (the first validation builds the level caches).
void editToValidatedQuarter(benchmark::State& state)
{
    // The graph is given a pointer to this object. It is declared before the graph and is
    // therefore destroyed after it.
    struct Quarter final : Document::Detail::ISGViewport {
        IRect VisibleImageRect() const override { return {}; }
        double ImageZoom() const override { return 0.25; }
    } view;
    const DocumentData::ptr_t doc = document();
    Document::Detail::cSceneGraph graph;
    graph.SetViewport(&view);
    graph.SetDocument(doc);
    auto* layer = static_cast<RasterLayer*>(doc->Root()->Children()[25].get());
    graph.Validate(Document::Detail::SGValidateAll);
    uint8_t v = 0;
    for (auto _ : state) {
        PixelPlane::ptr_t plane(new PixelPlane(*layer->GetPlane()));
        ++v;
        for (int id : {2, 3, 4})
            plane->channelForWrite(id)->fillRect(IRect{300, 200, 556, 456}, &v);
        layer->SetPlane(plane);
        graph.Validate(Document::Detail::SGValidateAll);
        // Level 2 halves each side twice, which matches zoom 0.25: 4000 x 3000 becomes 1000 x 750.
        benchmark::DoNotOptimize(graph.LevelComposite(2).channel(2));
    }
    // Reports the level the graph really showed, so the output tells whether it was the level 2
    // read in the loop.
    state.counters["level"] = graph.ShownLevel();
    peakMemory(state);
}

// The first validation of the document seen at zoom 1/4.
void firstRenderQuarter(benchmark::State& state)
{
    struct Quarter final : Document::Detail::ISGViewport {
        IRect VisibleImageRect() const override { return {}; }
        double ImageZoom() const override { return 0.25; }
    } view;
    const DocumentData::ptr_t doc = document();
    for (auto _ : state) {
        Document::Detail::cSceneGraph graph;
        graph.SetViewport(&view);
        graph.SetDocument(doc);
        graph.Validate(Document::Detail::SGValidateAll);
        benchmark::DoNotOptimize(graph.LevelComposite(2).channel(2));
    }
    peakMemory(state);
}

// BENCHMARK takes a function whose only argument is the state, so the two variants of the edit get
// a wrapper each.
void editToValidated(benchmark::State& state)
{
    editToValidatedOf(state, false);
}

void editToValidatedAnchored(benchmark::State& state)
{
    editToValidatedOf(state, true);
}

// The three full-size renders share the name before the slash, which groups them for comparison.
// The iteration counts are fixed because a render of the whole document is slow; the edits get 20
// runs.
BENCHMARK(firstRenderPelor)->Name("composite50Layers12MP/Pelor")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(firstRenderLibvips)->Name("composite50Layers12MP/libvips")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(firstRenderImageMagick)->Name("composite50Layers12MP/ImageMagick")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(editToValidated)->Name("edit256x256ToValidated/Pelor")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(editToValidatedAnchored)->Name("edit256x256ToValidatedAnchored/Pelor")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(firstRenderQuarter)->Name("composite50Layers12MPAtZoomQuarter/Pelor")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(editToValidatedQuarter)->Name("edit256x256ToValidatedAtZoomQuarter/Pelor")->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
