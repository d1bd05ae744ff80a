// A document built from the input (raster layers, adjustment layers and
// groups, offsets up to huge, blend modes, opacities, masks and vector masks,
// clipping, hidden layers, drop shadows and colour overlays) composited by the
// scene graph,
// then edited as the input says and composited again:
// nothing may crash or hang, and the incremental composite must equal a
// fresh graph's render bit for bit.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/paths/VPaths.h"
#include "document/DocumentData.h"
#include "document/adjustments/ColorAdjustments.h"
#include "document/adjustments/CurvesLevels.h"
#include "document/adjustments/GradientMaps.h"
#include "document/adjustments/TonalAdjustments.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/DocPath.h"
#include "document/core/MetaData.h"
#include "document/effects/ColorOverlay.h"
#include "document/effects/DropShadow.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "tests/fuzz/document/FuzzInput.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;

// Throws away what Qt would print; a failure shows as a trap or a crash, not as a message.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Now and then a drop shadow (sizes and distance from the input, its
// opacity, whether the layer knocks it out) or a colour overlay.
void effectsFrom(Fuzz::Input& in, Layer& layer)
{
    // Past the end of the input byte() gives 0, which passes this test, so a layer built from
    // spent input gets a shadow. Its opacity is then NaN, as value() takes its first case on 0.
    if (in.byte() % 4 == 0) {
        auto* shadow = new DropShadow;
        shadow->params.distance = in.byte() % 40;
        shadow->params.angle = 2 * in.byte();
        shadow->params.size = in.byte() % 30;
        // Both ends, 0 and 100, can come up.
        shadow->params.spread = in.byte() % 101;
        shadow->params.layerKnocks = in.byte() % 2 != 0;
        shadow->params.combiner->SetOpacity(float(in.value(1.0)));
        layer.InsertEffect(LayerEffect::ptr_t(shadow), -1);
    }
    if (in.byte() % 6 == 0) {
        auto* overlay = new ColorOverlay;
        overlay->SetDisabled(in.byte() % 4 == 0);
        layer.InsertEffect(LayerEffect::ptr_t(overlay), -1);
    }
}

// An adjustment of a kind the input picks: a curve (tables the node keeps
// between renders), vibrance (worked in float), a gradient map (its alpha
// takes part), invert, brightness and contrast.
Adjustment::ptr_t adjustmentFrom(Fuzz::Input& in)
{
    switch (in.byte() % 5) {
    case 0:
        return Adjustment::ptr_t(new Adjustment_Invert);
    case 1: {
        auto* curves = new Adjustment_Curves;
        // The end points stay fixed and only the middle height varies. It is mostly within -1 to 1
        // (a raw -25000 gives -0.25), but may be NaN or infinite, so the curve's tables are built
        // from such points too.
        curves->curves[in.byte() % 4].Points = {{0.0f, 0.0f}, {0.5f, float(in.value(1.0))}, {1.0f, 1.0f}};
        return Adjustment::ptr_t(curves);
    }
    case 2: {
        auto* vibrance = new Adjustment_VibranceSaturation;
        // Gives -100 to 100; bytes above 200 wrap round to the low end, so 230 becomes 29 and then
        // -71.
        vibrance->params.Vibrance = double(in.byte() % 201) - 100.0;
        vibrance->params.Saturation = double(in.byte() % 201) - 100.0;
        return Adjustment::ptr_t(vibrance);
    }
    case 3:
        return Adjustment::ptr_t(new Adjustment_GradientMapSolid);
    default: {
        auto* bc = new Adjustment_BrightnessContrast;
        bc->params.brightness = double(in.byte() % 301) - 150.0;
        bc->params.contrast = double(in.byte() % 101) - 50.0;
        return Adjustment::ptr_t(bc);
    }
    }
}

LayerCombiner::ptr_t combinerFrom(Fuzz::Input& in)
{
    LayerCombiner::ptr_t c(new LayerCombiner);
    c->SetMode(in.byte() % 30);
    // Neither opacity is clamped here: negative, NaN and infinite values go to the setters as they
    // are.
    c->SetOpacity(float(in.value(1.0)));
    c->SetFillOpacity(float(in.value(1.0)));
    return c;
}

// A layer mask anywhere, now and then.
void maskFrom(Fuzz::Input& in, Layer& layer)
{
    if (in.byte() % 4 != 0)
        return;
    // The braces fix the order of reading: the width byte first, then the height byte.
    DataChannel::shared_ptr_t mask(new DataChannel(ISize{1 + in.byte() % 80, 1 + in.byte() % 80}, ElementType::UInt8));
    const uint8_t v = in.byte();
    // The rectangle stays 40 by 40 while the mask has 1 to 80 pixels a side, so it can cover a
    // part or reach past the edge. On a 60 by 20 mask it leaves the last 20 columns unfilled and
    // hangs 20 rows below.
    mask->fillRect(IRect{0, 0, 40, 40}, &v);
    layer.SetMask(mask);
    // One offset in four is the largest or smallest int and one in eight any 32 bits; the others
    // lie within -99 to 99.
    layer.SetMaskOffset(IPoint(in.field(100), in.field(100)));
    // Replaces the whole set, so callers must set their plain 0x201c before maskFrom and add
    // further bits after it.
    layer.SetChannels(ChannelSet(0x201cu | 0x4000u));
}

Layer::ptr_t adjustLayerFrom(Fuzz::Input& in)
{
    auto* layer = new AdjustLayer;
    layer->SetAdjustment(adjustmentFrom(in));
    layer->SetChannels(ChannelSet(0x201cu));
    layer->SetCombiner(combinerFrom(in));
    // Must follow SetChannels above, which would otherwise drop the bit that maskFrom adds.
    maskFrom(in, *layer);
    if (in.byte() % 5 == 0)
        layer->SetFlags(layer->Flags() & ~Layer::Visible);
    return Layer::ptr_t(layer);
}

Layer::ptr_t layerFrom(Fuzz::Input& in)
{
    auto* layer = new RasterLayer;
    layer->SetChannels(ChannelSet(0x201cu));
    const int w = 1 + in.byte() % 96, h = 1 + in.byte() % 96;
    PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(0x201cu), ElementType::UInt8, ISize{w, h}));
    // These ids are the bits set in 0x201c. Each channel gets one value all over, then another on
    // its left half, which leaves a vertical edge inside the layer. At a width of 1 the half is 0
    // wide and the first value stays.
    for (int id : {2, 3, 4, 13}) {
        const uint8_t v = in.byte(), u = in.byte();
        plane->channelForWrite(id)->fillRect(IRect{0, 0, w, h}, &v);
        plane->channelForWrite(id)->fillRect(IRect{0, 0, w / 2, h}, &u);
    }
    layer->SetPlane(plane);
    layer->SetOffset(IPoint(in.field(120), in.field(120)));
    layer->SetCombiner(combinerFrom(in));
    maskFrom(in, *layer);
    if (in.byte() % 4 == 0) {
        // A vector mask: a triangle anywhere, placed anywhere.
        DataStorage::VPath::shared_ptr_t outline(new DataStorage::VPath);
        outline->moveTo(in.field(120), in.field(120));
        outline->lineTo(in.field(120), in.field(120));
        outline->lineTo(in.field(120), in.field(120));
        outline->setClosed(true);
        DataStorage::VPaths::shared_ptr_t paths(new DataStorage::VPaths);
        paths->push_back(outline);
        DocPath::ptr_t path(new DocPath);
        // The outline and both offsets go into the holder before Render is called on it, and the
        // layer gets the path only after that.
        DocPath::sDataHolder& shape = *path->SetModified();
        shape.paths = paths;
        // The added value can give the offset a fraction, or make it NaN or infinite; offsetY
        // stays whole.
        shape.offsetX = in.field(100) + in.value(1.0);
        shape.offsetY = in.field(100);
        DocPath::Render(shape, nullptr);
        layer->SetVectorMask(path);
        // Set on about half of these layers, so a vector mask is tried with and without this bit.
        // Or-ing keeps the bit maskFrom may have added.
        if (in.byte() % 2)
            layer->SetChannels(ChannelSet(layer->Channels().bits() | 0x20000u));
    }
    effectsFrom(in, *layer);
    // Both flags are decided apart from each other, so a layer can be hidden and clipped at once.
    uint32_t flags = layer->Flags();
    if (in.byte() % 5 == 0)
        flags &= ~Layer::Visible;
    if (in.byte() % 3 == 0)
        flags |= Layer::ClippedToBelow;
    layer->SetFlags(flags);
    return Layer::ptr_t(layer);
}

// The reference render: a new graph has nothing kept from earlier edits, so a difference from the
// long-lived graph points at what that one reused.
PixelPlane fresh(const DocumentData::ptr_t& doc)
{
    Document::Detail::cSceneGraph graph;
    graph.SetDocument(doc);
    graph.Validate(Document::Detail::SGValidateSync);
    return graph.Composite();
}

bool same(const PixelPlane& a, const PixelPlane& b)
{
    if (a.size() != b.size())
        return false;
    // A document side can be 0, and then there are no pixels to fetch.
    if (a.size().isEmpty())
        return true;
    // One byte a pixel, rows packed at the plane's width. Equal sizes were checked above, so both
    // buffers fit either plane and serve for each channel in turn.
    std::vector<uint8_t> x(size_t(a.width()) * a.height()), y(x.size());
    for (int id : {2, 3, 4, 13}) {
        getData(*a.channel(id), a.rect(), x.data(), unsigned(a.width()), CopyThreads::Caller);
        getData(*b.channel(id), b.rect(), y.data(), unsigned(b.width()), CopyThreads::Caller);
        if (x != y)
            return false;
    }
    return true;
}

// One edit of a raster layer: its offset, its blending, its visibility or
// clipping, one of its effects, or its pixels in place.
void editLayer(Fuzz::Input& in, Layer& l)
{
    switch (in.byte() % 5) {
    case 0:
        l.SetOffset(IPoint(in.field(120), in.field(120)));
        break;
    case 1: {
        // Starts from a copy of the current combiner, and the change reaches the layer through
        // SetCombiner.
        LayerCombiner::ptr_t c(new LayerCombiner(*l.Combiner()));
        c->SetMode(in.byte() % 30);
        c->SetOpacity(float(in.value(1.0)));
        l.SetCombiner(c);
        break;
    }
    case 2:
        l.SetFlags(l.Flags() ^ (in.byte() % 2 ? Layer::Visible : Layer::ClippedToBelow));
        break;
    case 3: { // an effect switched off or on, or a shadow moved
        // Also keeps the modulo below from dividing by zero.
        if (l.Effects().empty())
            break;
        LayerEffect* e = l.EffectsRW()[in.byte() % l.Effects().size()].Detach();
        // A shadow is moved or switched, as the next byte says; another effect draws no byte here
        // and is always switched.
        if (auto* shadow = qobject_cast<DropShadow*>(e); shadow && in.byte() % 2)
            shadow->params.distance = in.byte() % 40;
        else
            e->SetDisabled(!e->disabled);
        break;
    }
    default: {
        // Writes to the plane the layer already holds and calls no setter of the layer, so the
        // graph has to find this change from the pixels' side.
        PixelPlane* plane = const_cast<PixelPlane*>(l.GetPlane().get());
        const uint8_t v = in.byte();
        plane->channelForWrite(2 + in.byte() % 3)->fillRect(IRect{0, 0, 1 + in.byte() % 70, 1 + in.byte() % 70}, &v);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    // All are static because this function runs once per input and the application is made only
    // once.
    static int argc = 1;
    static char name[] = "fuzz_scene_graph";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    Fuzz::Input in(data, size);
    DocumentData::ptr_t doc(new DocumentData);
    doc->SetSize(ISize{in.byte() % 160, in.byte() % 160});
    doc->SetChannels(ChannelSet(0x201cu));
    doc->SetMetaData(MetaData::ptr(new MetaData));
    std::vector<Layer::ptr_t> layers, adjustments;
    // Holds the id of the latest group, or 0 before there is one. Groups themselves are added
    // under 0, so they never nest.
    uint32_t group = 0;
    const int count = in.byte() % 9;
    for (int i = 0; i < count; ++i) {
        if (in.byte() % 6 == 0) {
            Layer::ptr_t g(new LayerGroup);
            LayerCombiner::ptr_t c(new LayerCombiner);
            // Mode 1 is favoured: a third of the groups take it outright, and the rest may still
            // draw it.
            c->SetMode(in.byte() % 3 == 0 ? 1 : in.byte() % 30);
            c->SetOpacity(float(in.value(1.0)));
            g->SetCombiner(c);
            effectsFrom(in, *g);
            group = doc->AddLayer(g, 0, 0, 0);
            continue;
        }
        if (in.byte() % 5 == 0) {
            Layer::ptr_t a = adjustLayerFrom(in);
            doc->AddLayer(a, in.byte() % 2 ? group : 0, 0, 0);
            // Kept for the edit loop. Groups go into neither list, so they are not edited later.
            adjustments.push_back(a);
            continue;
        }
        Layer::ptr_t l = layerFrom(in);
        doc->AddLayer(l, in.byte() % 2 ? group : 0, 0, 0);
        layers.push_back(l);
    }
    Document::Detail::cSceneGraph graph;
    graph.SetDocument(doc);
    graph.Validate(Document::Detail::SGValidateSync);
    // Nothing is edited yet: this checks that two first renders of one document agree.
    if (!same(graph.Composite(), fresh(doc)))
        __builtin_trap();
    // Edits in place, then the incremental render against a fresh one.
    for (int step = 0; step < 4 && !layers.empty() && !in.empty(); ++step) {
        // With no adjustment layers the test stops early and reads no byte, so the next byte picks
        // the raster layer.
        if (!adjustments.empty() && in.byte() % 4 == 0) {
            // An adjustment replaced, its layer's blending or visibility changed.
            auto& a = static_cast<AdjustLayer&>(*adjustments[in.byte() % adjustments.size()]);
            switch (in.byte() % 3) {
            case 0:
                a.SetAdjustment(adjustmentFrom(in));
                break;
            case 1:
                a.SetCombiner(combinerFrom(in));
                break;
            default:
                a.SetFlags(a.Flags() ^ Layer::Visible);
                break;
            }
        } else {
            Layer& l = *layers[in.byte() % layers.size()];
            editLayer(in, l);
        }
        // The same graph is validated after each edit, not once at the end, so a mismatch belongs
        // to the latest step or to what earlier ones left behind.
        graph.Validate(Document::Detail::SGValidateSync);
        if (!same(graph.Composite(), fresh(doc)))
            __builtin_trap();
    }
    return 0;
}
