// The scene graph on documents built here: the node lists the builder makes
// (clipping runs, empty groups), composites against a direct composite
// through LayerCombiner::Blend computed here (bit for bit) and against a
// double-precision model of source-over compositing, clipping stacks,
// isolated and pass-through groups, layers of other sample types and
// profiles converted (Little CMS for the profiles), coarse
// levels of the shown pyramid against box means of level 0, and the
// incremental property: after random edits the graph's composite equals a
// fresh graph's render bit for bit, and an unchanged document costs no
// pixel work. Also the union of a render request's regions.

#include "document/scenegraph/SceneGraph.h"

#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/paths/VPaths.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/DocPath.h"
#include "document/core/LayerXForm.h"
#include "document/core/MetaData.h"
#include "document/core/RequestRegions.h"
#include "document/effects/BufferManager.h"
#include "document/effects/LayerEffect.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "app/SettingsGroup.h"
#include "app/Settings.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/BuildSceneGraph.h"
#include "document/scenegraph/EffectCompose.h"
#include "document/workspace/DocumentComposite.h"
#include "cmm/profile/Profile.h"
#include "tests/common/LogCapture.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <malloc.h>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <functional>
#include <limits>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace SceneGraphTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;
using namespace Pelor::Document::Detail;

namespace {

constexpr uint32_t kRGBA = 0x201c;

// A layer of w x h pixels at an offset: smooth colours, an alpha that runs
// from transparent to opaque with a hole, and a seed of its own.
Layer::ptr_t rasterLayer(int w, int h, IPoint at, int seed, int elementType = ElementType::UInt8)
{
    auto* layer = new RasterLayer;
    layer->SetChannels(ChannelSet(kRGBA));
    PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(kRGBA), elementType, ISize{w, h}));
    const double full = elementType == ElementType::UInt8 ? 255.0 : 65535.0;
    for (int id : {2, 3, 4, 13}) {
        std::vector<uint16_t> v16(size_t(w) * h);
        std::vector<uint8_t> v8(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double u;
                if (id == 13) {
                    u = std::clamp(0.2 + 0.8 * double(x) / w + 0.3 * std::sin(0.05 * y + seed), 0.0, 1.0);
                    if (std::abs(x - w / 2) < w / 8 && std::abs(y - h / 2) < h / 8)
                        u = 0;
                } else {
                    u = 0.5 + 0.45 * std::sin(0.03 * (x + 2 * y) * (id - 1) + seed * 1.7);
                }
                v8[size_t(y) * w + x] = uint8_t(std::lround(u * 255));
                v16[size_t(y) * w + x] = uint16_t(std::lround(u * full));
            }
        DataChannel* c = plane->channelForWrite(id);
        if (elementType == ElementType::UInt8)
            setData(*c, c->rect(), v8.data(), unsigned(w), CopyThreads::Caller);
        else
            setData(*c, c->rect(), v16.data(), unsigned(w * 2), CopyThreads::Caller);
    }
    layer->SetPlane(plane);
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner)); // a layer without one draws nothing
    layer->SetOffset(at);
    layer->SetBounds(IRect(ISize{w, h}), true);
    return Layer::ptr_t(layer);
}

// A vector mask: a closed polygon (path coordinates) placed at an offset,
// rendered.
DocPath::ptr_t vectorMask(std::initializer_list<DPoint> corners, DPoint at)
{
    DataStorage::VPath::shared_ptr_t outline(new DataStorage::VPath);
    bool first = true;
    for (const DPoint& p : corners) {
        if (first)
            outline->moveTo(p.x, p.y);
        else
            outline->lineTo(p.x, p.y);
        first = false;
    }
    outline->setClosed(true);
    DataStorage::VPaths::shared_ptr_t paths(new DataStorage::VPaths);
    paths->push_back(outline);
    DocPath::ptr_t path(new DocPath);
    DocPath::sDataHolder& data = *path->SetModified();
    data.paths = paths;
    data.offsetX = at.x;
    data.offsetY = at.y;
    DocPath::Render(data, nullptr);
    return path;
}

DocumentData::ptr_t emptyDocument(ISize size)
{
    DocumentData::ptr_t doc(new DocumentData);
    doc->SetSize(size);
    doc->SetChannels(ChannelSet(kRGBA));
    doc->SetMetaData(MetaData::ptr(new MetaData));
    return doc;
}

void setLook(Layer& layer, int mode, float opacity, float fill)
{
    LayerCombiner::ptr_t c(new LayerCombiner);
    c->SetMode(mode);
    c->SetOpacity(opacity);
    c->SetFillOpacity(fill);
    layer.SetCombiner(c);
}

const LayerCombiner& combinerOf(const Layer& layer)
{
    static const LayerCombiner normal;
    return layer.Combiner() ? *layer.Combiner() : normal;
}

std::vector<uint8_t> samples(const PixelPlane& plane, int id)
{
    std::vector<uint8_t> out(size_t(plane.width()) * plane.height());
    getData(*plane.channel(id), plane.rect(), out.data(), unsigned(plane.width()), CopyThreads::Caller);
    return out;
}

void expectSamePlanes(const PixelPlane& a, const PixelPlane& b, int tolerance, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (int id : {2, 3, 4, 13}) {
        const std::vector<uint8_t> x = samples(a, id), y = samples(b, id);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_LE(std::abs(int(x[i]) - int(y[i])), tolerance)
                << what << ": channel " << id << " at " << i % a.width() << "," << i / a.width();
    }
}

// With PELOR_SCENEGRAPH_PICTURES set to a folder, composites are written
// there as PNG files to be looked at.
void writePicture(const PixelPlane& plane, const char* name)
{
    const QByteArray folder = qgetenv("PELOR_SCENEGRAPH_PICTURES");
    if (folder.isEmpty())
        return;
    QImage image(plane.width(), plane.height(), QImage::Format_RGBA8888);
    const int ids[] = {2, 3, 4, 13};
    for (int k = 0; k < 4; ++k) {
        const std::vector<uint8_t> v = samples(plane, ids[k]);
        for (int y = 0; y < plane.height(); ++y)
            for (int x = 0; x < plane.width(); ++x)
                image.scanLine(y)[4 * x + k] = v[size_t(y) * plane.width() + x];
    }
    image.save(QString::fromUtf8(folder) + "/" + name + ".png");
}

// The graph's level-0 composite of a document, validated synchronously.
PixelPlane composite(const DocumentData::ptr_t& doc)
{
    cSceneGraph graph;
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    return graph.Composite();
}

// The document's top-level raster layers composited bottom first straight
// through their combiners, at opacity x fill.
PixelPlane directComposite(const DocumentData& doc)
{
    PixelPlane out(ChannelSet(kRGBA), ElementType::UInt8, doc.Size());
    tBufferMgr<PixelPlane> buffers;
    const ChannelSet set(kRGBA);
    const auto& children = doc.Root()->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const Layer& layer = **it;
        if (!layer.IsVisible())
            continue;
        const LayerCombiner& c = combinerOf(layer);
        const IPoint at(int(std::floor(layer.Offset().x)), int(std::floor(layer.Offset().y)));
        const IRect r = IRect(at, layer.GetPlane()->size()).intersected(out.rect());
        c.Blend(out, Region(r), &set, *layer.GetPlane(), layer.GetPlane()->channel(13),
                c.Opacity() * c.FillOpacity(), &at, true, &buffers, false);
    }
    return out;
}

// Source-over in double precision for Normal, Multiply and Screen: every
// pixel, bottom layer first, the source alpha times the layer mask and the
// vector mask where they apply (0 outside them) times opacity x fill.
struct ModelLayer {
    const Layer* layer;
    int family; // 0 Normal, 1 Multiply, 2 Screen
};

std::vector<double> modelComposite(const DocumentData& doc, const std::vector<ModelLayer>& layers, int id)
{
    const int w = doc.Size().w, h = doc.Size().h;
    std::vector<double> colour(size_t(w) * h, 0.0), alpha(size_t(w) * h, 0.0);
    for (const ModelLayer& m : layers) {
        const Layer& layer = *m.layer;
        const PixelPlane& p = *layer.GetPlane();
        const std::vector<uint8_t> c = samples(p, id), a = samples(p, 13);
        std::vector<uint8_t> mask;
        const DataChannel* mc = layer.Mask().get();
        if (mc && layer.Channels().contains(14)) {
            mask.resize(size_t(mc->width()) * mc->height());
            getData(*mc, mc->rect(), mask.data(), unsigned(mc->width()), CopyThreads::Caller);
        }
        std::vector<uint8_t> vmask;
        const DataChannel* vc = layer.VectorMask() ? &layer.VectorMask()->Data()->mask : nullptr;
        if (vc && layer.Channels().contains(17)) {
            vmask.resize(size_t(vc->width()) * vc->height());
            getData(*vc, vc->rect(), vmask.data(), unsigned(vc->width()), CopyThreads::Caller);
        } else {
            vc = nullptr;
        }
        const int vx = vc ? int(std::floor(layer.VectorMask()->Data()->offsetX)) : 0;
        const int vy = vc ? int(std::floor(layer.VectorMask()->Data()->offsetY)) : 0;
        const double o = combinerOf(layer).Opacity() * combinerOf(layer).FillOpacity();
        const int ox = int(std::floor(layer.Offset().x)), oy = int(std::floor(layer.Offset().y));
        const int mx = int(std::floor(layer.MaskOffset().x)), my = int(std::floor(layer.MaskOffset().y));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int lx = x - ox, ly = y - oy;
                if (lx < 0 || ly < 0 || lx >= p.width() || ly >= p.height())
                    continue;
                const size_t li = size_t(ly) * p.width() + lx;
                double a2 = a[li] / 255.0 * o;
                if (mc && layer.Channels().contains(14)) {
                    const int kx = x - mx, ky = y - my;
                    a2 *= (kx < 0 || ky < 0 || kx >= mc->width() || ky >= mc->height())
                              ? 0.0
                              : mask[size_t(ky) * mc->width() + kx] / 255.0;
                }
                if (vc) {
                    const int kx = x - vx, ky = y - vy;
                    a2 *= (kx < 0 || ky < 0 || kx >= vc->width() || ky >= vc->height())
                              ? 0.0
                              : vmask[size_t(ky) * vc->width() + kx] / 255.0;
                }
                const size_t i = size_t(y) * w + x;
                const double cb = colour[i], ab = alpha[i], cs = c[li] / 255.0;
                const double term = m.family == 0 ? cs : m.family == 1 ? cb * cs : cb + cs - cb * cs;
                const double aout = ab + a2 - ab * a2;
                if (aout > 0)
                    colour[i] = (cs * a2 * (1 - ab) + cb * ab * (1 - a2) + term * ab * a2) / aout;
                alpha[i] = aout;
            }
    }
    return id == 13 ? alpha : colour;
}


// Small effects for the tests: an inside overlay of one colour over the
// request, and an outside shadow of one colour whose coverage is the
// layer's moved by (dx, dy), scaled with the level drawn and rounded half
// away from zero (as the real effects round their sizes).
class TestOverlay final : public LayerEffect {
public:
    explicit TestOverlay(uint8_t colour, float opacity = 1.0f) : colour_(colour), combiner_(new LayerCombiner)
    {
        combiner_->SetOpacity(opacity);
    }
    TestOverlay* Clone() const override { return new TestOverlay(*this); }
    bool IsEqual(const QObject* other) const override
    {
        const auto* o = dynamic_cast<const TestOverlay*>(other);
        return o && o->colour_ == colour_ && o->combiner_->Opacity() == combiner_->Opacity();
    }
    int Placement() const override { return Inside; }
    int EffectType() const override { return ColorOverlayType; }
    void Scale(float) override {}
    LayerCombiner::ptr_t GetCombiner() const override { return combiner_; }
    LayerCombiner::ptr_t* CombinerRW() override { return &combiner_; }
    void Render(ChannelRegions& request, const DataChannel&, PixelPlane& target, IRect&, int*, float,
                Buffers*) const override
    {
        const Region area = UniteRequestRegions(request);
        const uint8_t full = 255;
        for (const IRect& r : area.rects()) {
            for (int id : {2, 3, 4})
                target.channelForWrite(id)->fillRect(r, &colour_);
            target.channelForWrite(13)->fillRect(r, &full);
        }
    }

private:
    uint8_t colour_;
    LayerCombiner::ptr_t combiner_;
};

class TestShadow final : public LayerEffect {
public:
    TestShadow(int dx, int dy, uint8_t colour, float opacity, int type = DropShadowType)
        : dx_(dx), dy_(dy), colour_(colour), type_(type), combiner_(new LayerCombiner)
    {
        combiner_->SetOpacity(opacity);
    }
    TestShadow* Clone() const override { return new TestShadow(*this); }
    bool IsEqual(const QObject* other) const override
    {
        const auto* o = dynamic_cast<const TestShadow*>(other);
        return o && o->dx_ == dx_ && o->dy_ == dy_ && o->colour_ == colour_ && o->type_ == type_ &&
               o->combiner_->Opacity() == combiner_->Opacity();
    }
    int Placement() const override { return Outside; }
    int EffectType() const override { return type_; }
    void Scale(float factor) override
    {
        const IPoint o = offsetAt(factor);
        dx_ = o.x;
        dy_ = o.y;
    }
    LayerCombiner::ptr_t GetCombiner() const override { return combiner_; }
    LayerCombiner::ptr_t* CombinerRW() override { return &combiner_; }
    void ExpandRegion(const IRect& clip, ChannelSet channels, ChannelRegions& request) const override
    {
        const Region moved = UniteRequestRegions(request).translated(IPoint(dx_, dy_));
        request.add(channels, Region::intersected(moved, clip));
    }
    IRect EffectBounds(const IRect& outputRect, float zoom) const override
    {
        const IPoint o = offsetAt(zoom);
        return outputRect.translated(-o.x, -o.y);
    }
    void Render(ChannelRegions& request, const DataChannel& layerAlpha, PixelPlane& target, IRect&, int*, float zoom,
                Buffers*) const override
    {
        const Region area = UniteRequestRegions(request);
        for (const IRect& r : area.rects())
            for (int id : {2, 3, 4})
                target.channelForWrite(id)->fillRect(r, &colour_);
        copyRegion(target, area, layerAlpha, 13, offsetAt(zoom));
        renders.fetch_add(1);
    }

    // Renders of every test shadow, on any thread.
    static inline std::atomic<int> renders{0};

private:
    IPoint offsetAt(float zoom) const
    {
        return IPoint(int(std::lround(float(dx_) * zoom)), int(std::lround(float(dy_) * zoom)));
    }

    int dx_, dy_;
    uint8_t colour_;
    int type_;
    LayerCombiner::ptr_t combiner_;
};

} // namespace

TEST(UniteRequestRegions, CoversEveryGroupOnce)
{
    ChannelRegions onlyAlpha;
    onlyAlpha.addRect(ChannelSet(0x2000u), IRect{3, 4, 10, 12});
    const Region a = UniteRequestRegions(onlyAlpha);
    ASSERT_EQ(a.rects().size(), 1u);
    EXPECT_EQ(a.rects()[0], (IRect{3, 4, 10, 12}));
    EXPECT_EQ(a.boundingRect(), (IRect{3, 4, 10, 12}));

    ChannelRegions same;
    same.addRect(ChannelSet(0x1cu), IRect{0, 0, 64, 64});
    same.addRect(ChannelSet(0x4000u), IRect{0, 0, 64, 64});
    EXPECT_EQ(UniteRequestRegions(same).rects().size(), 1u);

    ChannelRegions overlapping;
    overlapping.addRect(ChannelSet(0x1cu), IRect{0, 0, 100, 50});
    overlapping.addRect(ChannelSet(0x20000u), IRect{50, 25, 150, 80});
    overlapping.addRect(ChannelSet(0x10000u), IRect{200, 200, 210, 210});
    const Region u = UniteRequestRegions(overlapping);
    int64_t area = 0;
    for (const IRect& r : u.rects())
        area += r.area();
    EXPECT_EQ(area, 100 * 50 + 100 * 55 - 50 * 25 + 100); // no pixel twice
    EXPECT_EQ(overlapping.region(ChannelId::Red).rects().size(), 1u); // the request is unchanged

    EXPECT_TRUE(UniteRequestRegions(ChannelRegions()).isEmpty());
}

// Three clipped layers over a base become one clipping node; clipped layers
// at the bottom of a group stay plain; an empty group goes, one with a mask
// stays.
TEST(BuildSceneGraph, MergesClippingRunsAndDropsEmptyGroups)
{
    DocumentData::ptr_t doc = emptyDocument(ISize{64, 64});
    auto add = [&](uint32_t parent, bool clipped) {
        Layer::ptr_t l = rasterLayer(8, 8, IPoint(), 1);
        if (clipped)
            l->SetFlags(l->Flags() | Layer::ClippedToBelow);
        return doc->AddLayer(l, parent, 0, 0); // each on top
    };
    const uint32_t lowClipped = add(0, true); // at the bottom: no base
    const uint32_t base = add(0, false);
    add(0, true);
    add(0, true);
    add(0, true);
    Layer::ptr_t empty(new LayerGroup);
    doc->AddLayer(empty, 0, 0, 0);
    Layer::ptr_t masked(new LayerGroup);
    masked->SetMask(DataChannel::shared_ptr_t(new DataChannel(ISize{8, 8}, ElementType::UInt8)));
    const uint32_t maskedId = doc->AddLayer(masked, 0, 0, 0);

    const std::vector<cBaseNodeSG::ptr_t> nodes = BuildNodes(*doc);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]->kind(), kRasterNode);
    EXPECT_EQ(nodes[0]->layerId(), lowClipped);
    ASSERT_EQ(nodes[1]->kind(), kClippingMaskNode);
    auto* clip = static_cast<cClippingMaskSG*>(nodes[1].get());
    EXPECT_EQ(clip->baseNode->layerId(), base);
    EXPECT_EQ(clip->clippedNodes.size(), 3u);
    EXPECT_EQ(nodes[2]->kind(), kGroupNode);
    EXPECT_EQ(nodes[2]->layerId(), maskedId);

    EXPECT_TRUE(BuildNodes(*emptyDocument(ISize{0, 10})).empty());
}

// An empty group under a clipped layer stays as the clipping base (the
// clipped layer is clipped to nothing), also inside a group; the picture is
// what lies below, passing through or not.
TEST(BuildSceneGraph, AnEmptyGroupUnderAClippedLayerIsItsBase)
{
    for (const int mode : {BlendMode::PassThrough, BlendMode::Normal}) {
        SCOPED_TRACE(mode);
        DocumentData::ptr_t doc = emptyDocument(ISize{64, 48});
        Layer::ptr_t bottom = rasterLayer(64, 48, IPoint(), 31);
        doc->AddLayer(bottom, 0, 0, 0);
        Layer::ptr_t outer(new LayerGroup);
        outer->SetChannels(ChannelSet(kRGBA));
        const uint32_t outerId = doc->AddLayer(outer, 0, 0, 0);
        Layer::ptr_t empty(new LayerGroup);
        empty->SetChannels(ChannelSet(kRGBA));
        setLook(*empty, mode, 1.0f, 1.0f);
        const uint32_t emptyId = doc->AddLayer(empty, outerId, 0, 0);
        Layer::ptr_t clipped = rasterLayer(64, 48, IPoint(), 32);
        clipped->SetFlags(clipped->Flags() | Layer::ClippedToBelow);
        doc->AddLayer(clipped, outerId, 0, 0);

        const std::vector<cBaseNodeSG::ptr_t> nodes = BuildNodes(*doc);
        ASSERT_EQ(nodes.size(), 2u);
        ASSERT_EQ(nodes[1]->kind(), kGroupNode);
        const auto& inner = static_cast<const cGroupLayerSG&>(*nodes[1]).children;
        ASSERT_EQ(inner.size(), 1u);
        ASSERT_EQ(inner[0]->kind(), kClippingMaskNode);
        EXPECT_EQ(static_cast<const cClippingMaskSG&>(*inner[0]).baseNode->layerId(), emptyId);

        const PixelPlane got = composite(doc);
        clipped->SetVisible(false);
        expectSamePlanes(got, composite(doc), 0, "clipped to an empty group");
    }
}

// Flat stacks in every kind of mode: the graph equals the layers blended
// directly through their combiners, bit for bit.
TEST(SceneGraph, FlatStackEqualsTheDirectComposite)
{
    const int modes[] = {BlendMode::Normal, BlendMode::Multiply, BlendMode::Screen, BlendMode::Overlay,
                         BlendMode::Difference, BlendMode::Hue, BlendMode::Color, BlendMode::LinearLight};
    int seed = 0;
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        DocumentData::ptr_t doc = emptyDocument(ISize{200, 150});
        Layer::ptr_t bottom = rasterLayer(200, 150, IPoint(), ++seed);
        doc->AddLayer(bottom, 0, 0, 0);
        Layer::ptr_t middle = rasterLayer(130, 90, IPoint(-20, 40), ++seed);
        setLook(*middle, mode, 0.8f, 0.7f);
        doc->AddLayer(middle, 0, 0, 0);
        Layer::ptr_t top = rasterLayer(90, 120, IPoint(150, -30), ++seed);
        setLook(*top, mode, 1.0f, 0.5f);
        doc->AddLayer(top, 0, 0, 0);
        Layer::ptr_t hidden = rasterLayer(200, 150, IPoint(), ++seed);
        hidden->SetFlags(hidden->Flags() & ~Layer::Visible);
        doc->AddLayer(hidden, 0, 0, 0);
        expectSamePlanes(composite(doc), directComposite(*doc), 0, "graph vs direct");
    }
}

// The composite a loading caller asks for (a temporary workspace's graph)
// is the graph's composite of the current document: here the direct one,
// bit for bit. No document, no plane.
TEST(SceneGraph, DocumentsCompositedThroughATemporaryWorkspace)
{
    DocumentData::ptr_t doc = emptyDocument(ISize{120, 90});
    Layer::ptr_t bottom = rasterLayer(120, 90, IPoint(), 41);
    doc->AddLayer(bottom, 0, 0, 0);
    Layer::ptr_t top = rasterLayer(70, 50, IPoint(30, 25), 42);
    setLook(*top, BlendMode::Multiply, 0.8f, 0.7f);
    doc->AddLayer(top, 0, 0, 0);
    const PixelPlane want = directComposite(*doc);
    NamedDocumentList list;
    list.documents.push_back({emptyDocument(ISize{10, 10}), QStringLiteral("other")});
    list.documents.push_back({doc, QString()});
    const PixelPlane got = CompositeDocuments(list);
    ASSERT_EQ(got.size(), doc->Size());
    expectSamePlanes(got, want, 0, "workspace vs direct");

    NamedDocumentList none;
    EXPECT_TRUE(CompositeDocuments(none).size().isEmpty());
}

// What the heap holds, in bytes.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Two small layers on a canvas of 268 megapixels (a file's header may ask
// for that over a few kilobytes): the composite costs what the layers cost.
// The canvas stays uniform tiles shared with every tile of their value; it
// used to be copied out tile by tile wherever a layer's plane (conformed to
// the document) was blended, a gigabyte here, and kept. The composite equals
// the direct blend where the layers are and is transparent elsewhere.
TEST(SceneGraph, AnEmptyCanvasCostsWhatItsLayersCost)
{
    const ISize size{16384, 16384};
    DocumentData::ptr_t doc = emptyDocument(size);
    Layer::ptr_t near = rasterLayer(32, 32, IPoint(10, 10), 51);
    doc->AddLayer(near, 0, 0, 0);
    Layer::ptr_t far = rasterLayer(32, 32, IPoint(16000, 9000), 52);
    doc->AddLayer(far, 0, 0, 0);
    NamedDocumentList list;
    list.documents.push_back({doc, QString()});
    const size_t before = heapInUse();
    const PixelPlane got = CompositeDocuments(list);
    const size_t grown = heapInUse() - std::min(heapInUse(), before);
    ASSERT_EQ(got.size(), size);
    EXPECT_LT(grown, size_t(64) << 20) << "the composite holds " << (grown >> 20) << " MiB";

    DocumentData::ptr_t small = emptyDocument(ISize{96, 96});
    Layer::ptr_t same = rasterLayer(32, 32, IPoint(10, 10), 51);
    small->AddLayer(same, 0, 0, 0);
    const PixelPlane want = directComposite(*small);
    std::vector<uint8_t> a(96 * 96 * 4), b(96 * 96 * 4);
    const PixelFormat rgba(ChannelSet(kRGBA), ElementType::UInt8);
    getData(got, IRect(0, 0, 96, 96), a.data(), 96 * 4, rgba);
    getData(want, IRect(0, 0, 96, 96), b.data(), 96 * 4, rgba);
    EXPECT_EQ(a, b) << "the layer near the origin";
    uint8_t value[4] = {1, 1, 1, 1};
    EXPECT_TRUE(got.channel(13)->isUniform(IRect(0, 128, 16384, 8960), value));
    EXPECT_EQ(value[0], 0) << "transparent between the layers";
    EXPECT_FALSE(got.channel(13)->isUniform(IRect(16000, 9000, 16032, 9032), nullptr)) << "the far layer is there";
}

// Normal, Multiply and Screen with offsets, masks, opacity and fill against
// the double-precision model: within one step per blend.
TEST(SceneGraph, MatchesTheDoublePrecisionModel)
{
    DocumentData::ptr_t doc = emptyDocument(ISize{190, 130});
    Layer::ptr_t a = rasterLayer(190, 130, IPoint(), 3);
    doc->AddLayer(a, 0, 0, 0);
    Layer::ptr_t b = rasterLayer(100, 100, IPoint(37, 11), 4);
    setLook(*b, BlendMode::Multiply, 0.6f, 0.9f);
    DataChannel::shared_ptr_t mask(new DataChannel(ISize{80, 70}, ElementType::UInt8));
    std::vector<uint8_t> m(80 * 70);
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = uint8_t((i * 7) % 256);
    setData(*mask, mask->rect(), m.data(), 80, CopyThreads::Caller);
    b->SetMask(mask);
    b->SetMaskOffset(IPoint(50, 20));
    b->SetChannels(ChannelSet(kRGBA | 0x4000u));
    doc->AddLayer(b, 0, 0, 0);
    Layer::ptr_t c = rasterLayer(120, 60, IPoint(-30, 80), 5);
    setLook(*c, BlendMode::Screen, 0.75f, 1.0f);
    doc->AddLayer(c, 0, 0, 0);

    const PixelPlane got = composite(doc);
    writePicture(got, "model");
    const std::vector<ModelLayer> model = {{a.get(), 0}, {b.get(), 1}, {c.get(), 2}};
    const std::vector<double> alpha = modelComposite(*doc, model, 13);
    for (int id : {2, 3, 4, 13}) {
        const std::vector<double> want = modelComposite(*doc, model, id);
        const std::vector<uint8_t> have = samples(got, id);
        for (size_t i = 0; i < want.size(); ++i) {
            if (id != 13 && alpha[i] < 0.1)
                continue; // colour only where something covers the pixel
            ASSERT_NEAR(have[i], want[i] * 255, 2.0) << id << " at " << i % 190 << "," << i / 190;
        }
    }
}

// Vector masks hide what lies outside their shape, alone and with a layer
// mask (the alpha is multiplied by both at once); on a group, isolated or
// passing through, they hide what the group's layers draw.
TEST(SceneGraph, VectorMasksCutLayersAndGroups)
{
    const ISize size{200, 150};
    auto masked = [&](int seed) {
        Layer::ptr_t l = rasterLayer(170, 120, IPoint(15, 10), seed);
        l->SetVectorMask(vectorMask({{0, 0}, {150, 20}, {40, 110}}, DPoint(20.6, 14.2)));
        return l;
    };
    Layer::ptr_t bottom = rasterLayer(200, 150, IPoint(), 3);
    {
        SCOPED_TRACE("layers");
        DocumentData::ptr_t doc = emptyDocument(size);
        doc->AddLayer(bottom, 0, 0, 0);
        Layer::ptr_t a = masked(4);
        setLook(*a, BlendMode::Multiply, 0.8f, 1.0f);
        a->SetChannels(ChannelSet(kRGBA | 0x20000u));
        doc->AddLayer(a, 0, 0, 0);
        Layer::ptr_t b = masked(5);
        b->SetOffset(IPoint(-20, 30));
        DataChannel::shared_ptr_t mask(new DataChannel(ISize{90, 100}, ElementType::UInt8));
        std::vector<uint8_t> m(90 * 100);
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = uint8_t(255 - (i * 5) % 256);
        setData(*mask, mask->rect(), m.data(), 90, CopyThreads::Caller);
        b->SetMask(mask);
        b->SetMaskOffset(IPoint(40, 40));
        b->SetChannels(ChannelSet(kRGBA | 0x4000u | 0x20000u));
        doc->AddLayer(b, 0, 0, 0);
        // A vector mask whose bit is off changes nothing.
        Layer::ptr_t c = masked(6);
        setLook(*c, BlendMode::Screen, 0.5f, 1.0f);
        doc->AddLayer(c, 0, 0, 0);

        const PixelPlane got = composite(doc);
        writePicture(got, "vector-masks");
        const std::vector<ModelLayer> model = {{bottom.get(), 0}, {a.get(), 1}, {b.get(), 0}, {c.get(), 2}};
        for (int id : {2, 3, 4, 13}) {
            const std::vector<double> want = modelComposite(*doc, model, id);
            const std::vector<uint8_t> have = samples(got, id);
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_NEAR(have[i], want[i] * 255, 2.0) << id << " at " << i % 200 << "," << i / 200;
        }
    }
    // A group holding one Normal layer at full opacity, with the vector mask
    // on the group, draws as the layer with the mask on itself (the bottom
    // layer is opaque, so passing through equals isolating here).
    for (const int mode : {BlendMode::Normal, BlendMode::PassThrough}) {
        SCOPED_TRACE(mode == BlendMode::Normal ? "isolated group" : "pass-through group");
        Layer::ptr_t opaque = rasterLayer(200, 150, IPoint(), 7);
        const uint8_t full = 255;
        const_cast<PixelPlane&>(*opaque->GetPlane()).channelForWrite(13)->fillRect(IRect(size), &full);
        Layer::ptr_t onLayer = masked(8);
        onLayer->SetChannels(ChannelSet(kRGBA | 0x20000u));
        DocumentData::ptr_t flat = emptyDocument(size);
        flat->AddLayer(opaque, 0, 0, 0);
        flat->AddLayer(onLayer, 0, 0, 0);

        auto grouped = [&](uint32_t groupChannels) {
            Layer::ptr_t group(new LayerGroup);
            group->SetId(50);
            setLook(*group, mode, 1.0f, 1.0f);
            group->SetVectorMask(onLayer->VectorMask());
            group->SetChannels(ChannelSet(groupChannels));
            Layer::ptr_t inside(onLayer->Clone());
            inside->SetChannels(ChannelSet(kRGBA));
            DocumentData::ptr_t doc = emptyDocument(size);
            doc->AddLayer(opaque, 0, 0, 0);
            doc->AddLayer(group, 0, 0, 0);
            doc->AddLayer(inside, 50, 0, 0);
            return doc;
        };
        const PixelPlane want = composite(flat);
        const PixelPlane got = composite(grouped(kRGBA | 0x20000u));
        expectSamePlanes(got, want, 1, "group mask vs layer mask");
        // And the mask does cut: some pixel of the layer is hidden.
        const PixelPlane open = composite(grouped(kRGBA));
        EXPECT_NE(samples(open, 2), samples(got, 2));
    }
}

// The plane's colour and alpha interleaved as 8-bit RGBA rows.
QByteArray rgbaBytes(const PixelPlane& plane)
{
    const std::vector<uint8_t> r = samples(plane, 2), g = samples(plane, 3), b = samples(plane, 4), a = samples(plane, 13);
    QByteArray out(int(r.size() * 4), 0);
    for (size_t i = 0; i < r.size(); ++i) {
        out[int(4 * i)] = char(r[i]);
        out[int(4 * i + 1)] = char(g[i]);
        out[int(4 * i + 2)] = char(b[i]);
        out[int(4 * i + 3)] = char(a[i]);
    }
    return out;
}

// Separable modes of a flat stack against ImageMagick's -compose, which
// composites a blended source over a backdrop by the W3C formula as the
// graph does; both layers have alpha that runs from clear to opaque.
// ImageMagick's linear modes, vivid light and hard mix are other formulas
// (sums of premultiplied colours, thresholds), so they are not compared.
TEST(SceneGraph, SeparableModesMatchImageMagick)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const ISize size{120, 90};
    const IPoint at(25, 17);
    Layer::ptr_t bottom = rasterLayer(size.w, size.h, IPoint(), 11);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString backdrop = dir.filePath(QStringLiteral("bottom.rgba")), source = dir.filePath(QStringLiteral("top.rgba")),
                  result = dir.filePath(QStringLiteral("out.rgba"));
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(backdrop, rgbaBytes(*bottom->GetPlane())));
    const struct {
        int mode;
        const char* magick;
    } cases[] = {{BlendMode::Multiply, "Multiply"},     {BlendMode::Screen, "Screen"},
                 {BlendMode::Darken, "Darken"},         {BlendMode::Lighten, "Lighten"},
                 {BlendMode::Difference, "Difference"}, {BlendMode::Exclusion, "Exclusion"},
                 {BlendMode::Overlay, "Overlay"},       {BlendMode::HardLight, "HardLight"},
                 {BlendMode::SoftLight, "SoftLight"},   {BlendMode::ColorDodge, "ColorDodge"},
                 {BlendMode::ColorBurn, "ColorBurn"},   {BlendMode::PinLight, "PinLight"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.magick);
        Layer::ptr_t top = rasterLayer(80, 60, at, 12);
        setLook(*top, c.mode, 1.0f, 1.0f);
        ASSERT_TRUE(write(source, rgbaBytes(*top->GetPlane())));
        DocumentData::ptr_t doc = emptyDocument(size);
        doc->AddLayer(bottom, 0, 0, 0);
        doc->AddLayer(top, 0, 0, 0);
        const PixelPlane got = composite(doc);

        QProcess magick;
        magick.start(convert, {QStringLiteral("-size"), QStringLiteral("120x90"), QStringLiteral("-depth"),
                               QStringLiteral("8"), QStringLiteral("rgba:") + backdrop, QStringLiteral("-size"),
                               QStringLiteral("80x60"), QStringLiteral("-depth"), QStringLiteral("8"),
                               QStringLiteral("rgba:") + source, QStringLiteral("-geometry"), QStringLiteral("+25+17"),
                               QStringLiteral("-compose"), QString::fromLatin1(c.magick), QStringLiteral("-composite"),
                               QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:") + result});
        ASSERT_TRUE(magick.waitForFinished(60000)) << "convert did not finish";
        ASSERT_EQ(magick.exitCode(), 0) << magick.readAllStandardError().constData();
        QFile out(result);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QByteArray want = out.readAll();
        const QByteArray have = rgbaBytes(got);
        ASSERT_EQ(want.size(), have.size());
        int worst = 0;
        for (int i = 0; i < have.size(); i += 4) {
            const int alpha = uint8_t(want[i + 3]);
            ASSERT_NEAR(uint8_t(have[i + 3]), alpha, 1) << "alpha at " << (i / 4) % size.w << "," << (i / 4) / size.w;
            // Colour where the result is not nearly clear (an unassociated
            // colour under a tiny alpha carries the rounding of both sides
            // divided by that alpha).
            if (alpha < 64)
                continue;
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int(uint8_t(have[i + k])) - int(uint8_t(want[i + k]))));
        }
        EXPECT_LE(worst, 1);
    }
}

// A clipped run: the clipped pixels show only where the base has alpha, the
// whole stack takes the base's mode and opacity.
TEST(SceneGraph, ClippingStackKeepsTheBaseAlpha)
{
    DocumentData::ptr_t doc = emptyDocument(ISize{160, 120});
    Layer::ptr_t bottom = rasterLayer(160, 120, IPoint(), 7);
    doc->AddLayer(bottom, 0, 0, 0);
    Layer::ptr_t base = rasterLayer(80, 60, IPoint(40, 30), 8);
    setLook(*base, BlendMode::Multiply, 0.7f, 1.0f);
    doc->AddLayer(base, 0, 0, 0);
    Layer::ptr_t clipped = rasterLayer(160, 120, IPoint(), 9);
    clipped->SetFlags(clipped->Flags() | Layer::ClippedToBelow);
    setLook(*clipped, BlendMode::Screen, 0.9f, 0.8f);
    doc->AddLayer(clipped, 0, 0, 0);

    // The same, composited here: base onto transparent in Normal, the
    // clipped layer over it, the base's alpha, then the base's look.
    PixelPlane want(ChannelSet(kRGBA), ElementType::UInt8, doc->Size());
    tBufferMgr<PixelPlane> buffers;
    const ChannelSet set(kRGBA);
    const IRect all(doc->Size());
    combinerOf(*bottom).Blend(want, Region(all), &set, *bottom->GetPlane(), bottom->GetPlane()->channel(13), 1.0f,
                              nullptr, true, &buffers, false);
    PixelPlane stack(ChannelSet(kRGBA), ElementType::UInt8, doc->Size());
    const IPoint at(40, 30);
    LayerCombiner().Blend(stack, Region(IRect(at, ISize{80, 60})), &set, *base->GetPlane(),
                          base->GetPlane()->channel(13), 1.0f, &at, true, &buffers, false);
    const DataChannel baseAlpha(*stack.channel(13));
    combinerOf(*clipped).Blend(stack, Region(all), &set, *clipped->GetPlane(), clipped->GetPlane()->channel(13),
                               0.9f * 0.8f, nullptr, true, &buffers, false);
    stack.setChannel(13, baseAlpha);
    combinerOf(*base).Blend(want, Region(all), &set, stack, stack.channel(13), 1.0f, nullptr, false, &buffers, true);

    const PixelPlane got = composite(doc);
    writePicture(got, "clipping");
    expectSamePlanes(got, want, 0, "clipping stack");
    // Outside the base only the bottom layer shows.
    EXPECT_EQ(samples(got, 2)[5], samples(composite([&] {
                  DocumentData::ptr_t only = emptyDocument(doc->Size());
                  Layer::ptr_t copy = bottom;
                  only->AddLayer(copy, 0, 0, 0);
                  return only;
              }()), 2)[5]);
}

// A pass-through group as a clipping base: its layers blend onto what lies
// below the group, and the clipped layers show inside the group's coverage.
// Against a double-precision model of that stack over an opaque backdrop B:
// the group's child (colour c, coverage a, Difference) draws
// P = (1 - a) B + a |B - c|, which is the group as one layer of coverage a
// and colour |B - c|; the clipped layer (c2, a2, Normal) lies over that
// colour, Y = (a2 c2 + a (1 - a2) |B - c|) / (a2 + a (1 - a2)), and the
// stack is laid over B at the group's opacity o: B + o a (Y - B).
TEST(SceneGraph, APassThroughClippingBaseBlendsOntoTheBackdrop)
{
    const ISize size{96, 64};
    DocumentData::ptr_t doc = emptyDocument(size);
    Layer::ptr_t bottom = rasterLayer(size.w, size.h, IPoint(), 21);
    {
        PixelPlane::ptr_t opaque(new PixelPlane(*bottom->GetPlane()));
        opaque->channelForWrite(13)->fillRectMax(opaque->rect());
        static_cast<RasterLayer&>(*bottom).SetPlane(opaque);
    }
    doc->AddLayer(bottom, 0, 0, 0);
    Layer::ptr_t group(new LayerGroup);
    group->SetChannels(ChannelSet(kRGBA));
    setLook(*group, BlendMode::PassThrough, 0.6f, 1.0f);
    const uint32_t gid = doc->AddLayer(group, 0, 0, 0);
    Layer::ptr_t child = rasterLayer(size.w, size.h, IPoint(), 22);
    setLook(*child, BlendMode::Difference, 1.0f, 1.0f);
    doc->AddLayer(child, gid, 0, 0);
    Layer::ptr_t clipped = rasterLayer(size.w, size.h, IPoint(), 23);
    clipped->SetFlags(clipped->Flags() | Layer::ClippedToBelow);
    setLook(*clipped, BlendMode::Normal, 0.8f, 1.0f);
    doc->AddLayer(clipped, 0, 0, 0);

    const PixelPlane got = composite(doc);
    writePicture(got, "pass-through-clipping-base");
    const double o = 0.6, clipOpacity = 0.8;
    const std::vector<uint8_t> a = samples(*child->GetPlane(), 13), a2 = samples(*clipped->GetPlane(), 13);
    int inside = 0;
    for (int id : {2, 3, 4}) {
        const std::vector<uint8_t> b = samples(*bottom->GetPlane(), id), c = samples(*child->GetPlane(), id),
                                   c2 = samples(*clipped->GetPlane(), id), have = samples(got, id);
        for (size_t i = 0; i < have.size(); ++i) {
            const double B = b[i] / 255.0, A = a[i] / 255.0, A2 = a2[i] / 255.0 * clipOpacity;
            const double X = std::abs(B - c[i] / 255.0);
            const double union_ = A2 + A * (1 - A2);
            const double Y = union_ > 0 ? (A2 * c2[i] / 255.0 + A * (1 - A2) * X) / union_ : X;
            const double want = B + o * A * (Y - B);
            ASSERT_NEAR(have[i], want * 255, 2.0) << id << " at " << i % size.w << "," << i / size.w;
            inside += A > 0.5;
        }
    }
    EXPECT_GT(inside, size.w * size.h / 4) << "the group covers much of the page";
    EXPECT_EQ(samples(got, 13), std::vector<uint8_t>(size_t(size.w) * size.h, 255));

    // With the clipped layer transparent the stack is the group alone,
    // passing through: the same picture as without a clipped layer (one
    // hidden and not clipped leaves the group a plain node).
    clipped->SetFlags(clipped->Flags() & ~Layer::ClippedToBelow);
    clipped->SetVisible(false);
    const PixelPlane without = composite(doc);
    clipped->SetFlags(clipped->Flags() | Layer::ClippedToBelow);
    clipped->SetVisible(true);
    PixelPlane::ptr_t clear(new PixelPlane(*clipped->GetPlane()));
    const uint8_t zero[16] = {};
    clear->channelForWrite(13)->fillRect(clear->rect(), zero);
    static_cast<RasterLayer&>(*clipped).SetPlane(clear);
    expectSamePlanes(composite(doc), without, 1, "a transparent clipped layer");
}

// A Normal group at full opacity gives the same picture isolated and passing
// through; a pass-through group at opacity 0.5 lies halfway between the
// backdrop and its children's composite.
TEST(SceneGraph, GroupsIsolatedAndPassingThrough)
{
    auto build = [](int groupMode, float opacity) {
        DocumentData::ptr_t doc = emptyDocument(ISize{150, 100});
        Layer::ptr_t bottom = rasterLayer(150, 100, IPoint(), 11);
        doc->AddLayer(bottom, 0, 0, 0);
        Layer::ptr_t group(new LayerGroup);
        group->SetChannels(ChannelSet(kRGBA)); // a layer without channels is hidden
        setLook(*group, groupMode, opacity, 1.0f);
        const uint32_t gid = doc->AddLayer(group, 0, 0, 0);
        Layer::ptr_t a = rasterLayer(100, 80, IPoint(10, 10), 12);
        doc->AddLayer(a, gid, 0, 0);
        Layer::ptr_t b = rasterLayer(90, 70, IPoint(50, 25), 13);
        setLook(*b, BlendMode::Normal, 0.8f, 1.0f);
        doc->AddLayer(b, gid, 0, 0);
        return doc;
    };
    const PixelPlane isolated = composite(build(BlendMode::Normal, 1.0f));
    const PixelPlane passing = composite(build(BlendMode::PassThrough, 1.0f));
    expectSamePlanes(isolated, passing, 2, "Normal isolated vs pass-through");

    DocumentData::ptr_t backdropOnly = build(BlendMode::PassThrough, 1.0f);
    Layer* group = backdropOnly->Root()->Children()[0].get();
    group->SetFlags(group->Flags() & ~Layer::Visible);
    const PixelPlane backdrop = composite(backdropOnly);
    const PixelPlane half = composite(build(BlendMode::PassThrough, 0.5f));
    writePicture(half, "pass-through-half");
    // Opaque pixels mix plainly (colours of nearly transparent ones carry
    // little precision and are left out).
    const std::vector<uint8_t> ba = samples(backdrop, 13), fa = samples(passing, 13);
    int compared = 0;
    for (int id : {2, 3, 4, 13}) {
        const std::vector<uint8_t> h = samples(half, id), b = samples(backdrop, id), f = samples(passing, id);
        for (size_t i = 0; i < h.size(); ++i)
            if (id == 13 || (ba[i] == 255 && fa[i] == 255)) {
                ASSERT_NEAR(h[i], (b[i] + f[i]) / 2.0, 1.0) << id << " at " << i;
                ++compared;
            }
    }
    EXPECT_GT(compared, 4 * 150 * 100 / 10);
}

// Knockout against a hand-worked double-precision reference. Over an opaque
// bottom layer and a half-transparent one, a layer and a knockout layer
// above it (at the top, in an isolated group, in a group passing through,
// or clipped to a base with another clipped layer between): where the
// knockout layer lies it shows, instead of the layers beneath it, its
// backdrop, the bottom layer at the top (shallow or deep), transparency in
// an isolated group (shallow or deep), what lies beneath a group passing
// through (shallow) or the bottom layer (deep), the base in a clipping
// stack; its colours drawn on the backdrop at its fill opacity, the result
// shown through its coverage at its opacity. At fill 1 the knockout draws
// as a plain layer (also where it covers partly), at fill 0 it is a hole;
// a graph that showed the layer before it knocked out draws it so.
TEST(SceneGraph, KnockoutShowsTheBackdrop)
{
    struct Colour {
        double r, g, b, a;
    };
    // Straight colours; alpha-weighted mixing as source-over and as the
    // move of one composite towards another.
    auto over = [](const Colour& d, const Colour& s) {
        const double a = s.a + d.a * (1 - s.a);
        auto c = [&](double dc, double sc) { return a > 0 ? (sc * s.a + dc * d.a * (1 - s.a)) / a : 0.0; };
        return Colour{c(d.r, s.r), c(d.g, s.g), c(d.b, s.b), a};
    };
    auto toward = [](const Colour& d, const Colour& s, double w) {
        const double a = (1 - w) * d.a + w * s.a;
        auto c = [&](double dc, double sc) { return a > 0 ? ((1 - w) * d.a * dc + w * s.a * sc) / a : 0.0; };
        return Colour{c(d.r, s.r), c(d.g, s.g), c(d.b, s.b), a};
    };
    auto at = [](Colour c, double alpha) {
        c.a *= alpha;
        return c;
    };
    const Colour clear{0, 0, 0, 0};
    const Colour bottom{40 / 255.0, 80 / 255.0, 200 / 255.0, 1.0};
    const Colour middle{200 / 255.0, 200 / 255.0, 60 / 255.0, 128 / 255.0};
    const Colour below{220 / 255.0, 60 / 255.0, 30 / 255.0, 204 / 255.0};
    const Colour between{30 / 255.0, 160 / 255.0, 220 / 255.0, 1.0};
    const Colour top{20 / 255.0, 200 / 255.0, 100 / 255.0, 1.0};
    const ISize size{40, 20};
    const IRect topRect{10, 5, 30, 15};
    auto flatLayer = [&](const Colour& c, const IRect& rect) {
        auto* layer = new RasterLayer;
        layer->SetChannels(ChannelSet(kRGBA));
        PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(kRGBA), ElementType::UInt8, size));
        const double values[] = {c.r, c.g, c.b, c.a};
        const int ids[] = {2, 3, 4, 13};
        for (int k = 0; k < 4; ++k) {
            std::vector<uint8_t> v(size_t(size.w) * size.h, 0);
            for (int y = rect.top; y < rect.bottom; ++y)
                for (int x = rect.left; x < rect.right; ++x)
                    v[size_t(y) * size.w + x] = uint8_t(std::lround(values[k] * 255));
            DataChannel* channel = plane->channelForWrite(ids[k]);
            setData(*channel, channel->rect(), v.data(), unsigned(size.w), CopyThreads::Caller);
        }
        layer->SetPlane(plane);
        layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
        layer->SetBounds(IRect(size), true);
        return Layer::ptr_t(layer);
    };

    enum Where { Top, Isolated, Passing, Clipped };
    struct Case {
        Where where;
        bool deep;
        double opacity, fill, coverage;
        const char* what;
    };
    const Case cases[] = {
        {Top, false, 0.75, 0.4, 1.0, "shallow at the top"},
        {Top, true, 0.75, 0.4, 1.0, "deep at the top"},
        {Isolated, false, 0.75, 0.4, 1.0, "shallow in an isolated group"},
        {Isolated, true, 0.75, 0.4, 1.0, "deep in an isolated group"},
        {Passing, false, 0.75, 0.4, 1.0, "shallow in a group passing through"},
        {Passing, true, 0.75, 0.4, 1.0, "deep in a group passing through"},
        {Passing, false, 1.0, 0.0, 1.0, "a hole in a group passing through"},
        {Passing, true, 1.0, 1.0, 0.6, "deep at fill 1, partly covering"},
        {Passing, false, 0.8, 0.5, 0.6, "shallow, partly covering"},
        {Isolated, false, 0.5, 0.0, 1.0, "a half hole in an isolated group"},
        {Clipped, false, 0.75, 0.4, 1.0, "shallow in a clipping stack"},
        {Clipped, true, 0.75, 0.4, 0.6, "deep in a clipping stack, partly covering"},
    };
    for (const Case& c : cases) {
        DocumentData::ptr_t doc = emptyDocument(size);
        Layer::ptr_t first = flatLayer(bottom, IRect(size)), second = flatLayer(middle, IRect(size));
        doc->AddLayer(first, 0, 0, 0);
        doc->AddLayer(second, 0, 0, 0);
        uint32_t parent = 0;
        if (c.where == Isolated || c.where == Passing) {
            Layer::ptr_t group(new LayerGroup);
            group->SetChannels(ChannelSet(kRGBA));
            setLook(*group, c.where == Isolated ? BlendMode::Normal : BlendMode::PassThrough, 1.0f, 1.0f);
            parent = doc->AddLayer(group, 0, 0, 0);
        }
        Layer::ptr_t base = flatLayer(below, IRect(size));
        doc->AddLayer(base, parent, 0, 0);
        if (c.where == Clipped) {
            Layer::ptr_t clipped = flatLayer(between, IRect(size));
            clipped->SetFlags(clipped->Flags() | Layer::ClippedToBelow);
            doc->AddLayer(clipped, parent, 0, 0);
        }
        Layer::ptr_t knockout = flatLayer(at(top, c.coverage), topRect);
        setLook(*knockout, BlendMode::Normal, float(c.opacity), float(c.fill));
        knockout->SetFlags(knockout->Flags() | (c.where == Clipped ? Layer::ClippedToBelow : 0u));
        const uint32_t knockoutId = doc->AddLayer(knockout, parent, 0, 0);
        // A graph showing the document, the knockout layer active, before the
        // setting is given: it recomposites what the setting changes.
        cSceneGraph graph;
        graph.SetActiveLayer(knockoutId);
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        knockout->SetFlags(knockout->Flags() | (c.deep ? Layer::KnockoutDeep : Layer::KnockoutShallow));

        // The reference, outside the knockout layer and inside it.
        const Colour beneath = over(bottom, middle);
        Colour outside, inside;
        auto knock = [&](const Colour& drawn, const Colour& backdrop) {
            return toward(drawn, over(backdrop, at(top, c.fill)), c.opacity * c.coverage);
        };
        switch (c.where) {
        case Top:
            outside = over(beneath, below);
            inside = knock(outside, bottom);
            break;
        case Isolated:
            outside = over(beneath, below);
            inside = over(beneath, knock(below, clear));
            break;
        case Passing:
            outside = over(beneath, below);
            inside = knock(outside, c.deep ? bottom : beneath);
            break;
        case Clipped: {
            // The stack drawn plainly on the base, then given its alpha.
            const Colour stack = over(below, between);
            outside = over(beneath, Colour{stack.r, stack.g, stack.b, below.a});
            const Colour knocked = knock(stack, below);
            inside = over(beneath, Colour{knocked.r, knocked.g, knocked.b, below.a});
            break;
        }
        }

        const PixelPlane got = composite(doc);
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        expectSamePlanes(graph.Composite(), got, 0, c.what);
        const int ids[] = {2, 3, 4, 13};
        for (int k = 0; k < 4; ++k) {
            const std::vector<uint8_t> have = samples(got, ids[k]);
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x) {
                    const Colour& want = topRect.contains(IPoint(x, y)) ? inside : outside;
                    const double value[] = {want.r, want.g, want.b, want.a};
                    ASSERT_NEAR(have[size_t(y) * size.w + x], value[k] * 255, 2.0)
                        << c.what << ": channel " << ids[k] << " at " << x << "," << y;
                }
        }
    }
}

// A layer of another sample type is converted into the document's as the
// graph caches its pixels: a 16-bit layer composites as the same layer at
// 8 bits (within 2 levels: its colour and its alpha may each round one
// level apart), and a layer whose green alone is of 16 bits (its 8-bit
// values widened) exactly as the 8-bit layer.
TEST(SceneGraph, LayersOfOtherSampleTypesCompositeConverted)
{
    auto document = [](Layer::ptr_t middle) {
        DocumentData::ptr_t doc = emptyDocument(ISize{128, 96});
        Layer::ptr_t a = rasterLayer(128, 96, IPoint(), 21);
        doc->AddLayer(a, 0, 0, 0);
        doc->AddLayer(middle, 0, 0, 0);
        Layer::ptr_t c = rasterLayer(70, 50, IPoint(40, 30), 23);
        setLook(*c, BlendMode::Screen, 0.7f, 1.0f);
        doc->AddLayer(c, 0, 0, 0);
        return doc;
    };
    const PixelPlane eight = composite(document(rasterLayer(64, 64, IPoint(10, 10), 22)));
    expectSamePlanes(composite(document(rasterLayer(64, 64, IPoint(10, 10), 22, ElementType::UInt16))), eight, 2,
                     "a 16-bit layer");
    Layer::ptr_t mixed = rasterLayer(64, 64, IPoint(10, 10), 22);
    const_cast<PixelPlane*>(mixed->GetPlane().get())->addChannel(3, ElementType::UInt16);
    ASSERT_EQ(mixed->GetPlane()->channel(3)->elementType(), ElementType::UInt16);
    expectSamePlanes(composite(document(mixed)), eight, 0, "mixed sample types");
}

// A grey layer in an RGB document is converted into RGB: a ramp of greys
// composites as neutral colours (the three channels within a level of
// each other) that grow with the grey, with and without the document's own
// sRGB profile (which is no profile for the grey plane: that stays in the
// working grey).
TEST(SceneGraph, AGreyLayerCompositesAsNeutralRgb)
{
    const QString srgbPath = QStringLiteral("/usr/share/color/icc/sRGB.icc");
    for (const bool withProfile : {false, true}) {
        SCOPED_TRACE(withProfile ? "sRGB document" : "document without a profile");
        DocumentData::ptr_t doc = emptyDocument(ISize{64, 8});
        if (withProfile) {
            if (!QFile::exists(srgbPath))
                continue;
            CMM::cProfile::ptr_t srgb(new CMM::cProfile);
            ASSERT_TRUE(srgb->LoadFromFile(srgbPath));
            doc->SetProfile(srgb);
        }
        // The layer's channel word is the document's (it blends into red,
        // green, blue and alpha); its plane is grey.
        auto* grey = new RasterLayer;
        grey->SetChannels(ChannelSet(kRGBA));
        PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(0x2002), ElementType::UInt8, ISize{64, 8}));
        for (int x = 0; x < 64; ++x) {
            const uint8_t v = uint8_t(x * 4);
            plane->channelForWrite(1)->fillRect(IRect(x, 0, x + 1, 8), &v);
        }
        plane->channelForWrite(13)->fillRectMax(plane->rect());
        grey->SetPlane(plane);
        grey->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
        Layer::ptr_t layer(grey);
        doc->AddLayer(layer, 0, 0, 0);
        const PixelPlane got = composite(doc);
        const std::vector<uint8_t> r = samples(got, 2), g = samples(got, 3), b = samples(got, 4);
        for (int x = 0; x < 64; ++x) {
            const size_t i = size_t(3 * 64 + x);
            EXPECT_LE(std::abs(int(r[i]) - int(g[i])), 1) << x;
            EXPECT_LE(std::abs(int(b[i]) - int(g[i])), 1) << x;
            // Non-decreasing; the darkest greys of a 2.2 gamma may all
            // round to black in sRGB, from a quarter up each step shows.
            if (x > 0) {
                EXPECT_GE(int(g[i]), int(g[i - 1])) << x;
            }
            if (x > 16) {
                EXPECT_GT(int(g[i]), int(g[i - 1])) << x;
            }
        }
        EXPECT_GE(int(g[3 * 64 + 63]), 240);
    }
}

// A layer whose plane is in another profile is converted into the
// document's: the composite of an opaque Adobe RGB layer in an sRGB
// document is Little CMS's conversion of its pixels. A layer without a
// profile counts as being in the document's.
TEST(SceneGraph, ALayerInAnotherProfileCompositesConverted)
{
    const QString srgbPath = QStringLiteral("/usr/share/color/icc/sRGB.icc");
    const QString adobePath = QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    if (!QFile::exists(srgbPath) || !QFile::exists(adobePath))
        GTEST_SKIP() << "the system's free profiles are not installed";
    auto load = [](const QString& path) {
        CMM::cProfile::ptr_t profile(new CMM::cProfile);
        EXPECT_TRUE(profile->LoadFromFile(path)) << path.toStdString();
        return profile;
    };
    const CMM::cProfile::ptr_t srgb = load(srgbPath), adobe = load(adobePath);
    const ISize size{48, 32};
    auto opaqueLayer = [&](const CMM::cProfile::ptr_t& profile) {
        Layer::ptr_t layer = rasterLayer(size.w, size.h, IPoint(), 5);
        PixelPlane* plane = const_cast<PixelPlane*>(layer->GetPlane().get());
        plane->channelForWrite(13)->fillRectMax(plane->rect());
        plane->setProfile(profile);
        return layer;
    };
    auto documentWith = [&](Layer::ptr_t layer) {
        DocumentData::ptr_t doc = emptyDocument(size);
        doc->SetProfile(srgb);
        doc->AddLayer(layer, 0, 0, 0);
        return doc;
    };
    const Layer::ptr_t inAdobe = opaqueLayer(adobe);
    const PixelPlane got = composite(documentWith(inAdobe));

    // Little CMS: Adobe RGB to sRGB, 8-bit RGB, perceptual.
    const QByteArray adobeBytes = [&] {
        QFile f(adobePath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QByteArray srgbBytes = [&] {
        QFile f(srgbPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    cmsHPROFILE from = cmsOpenProfileFromMem(adobeBytes.constData(), cmsUInt32Number(adobeBytes.size()));
    cmsHPROFILE to = cmsOpenProfileFromMem(srgbBytes.constData(), cmsUInt32Number(srgbBytes.size()));
    ASSERT_TRUE(from && to);
    cmsHTRANSFORM xf = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    ASSERT_TRUE(xf);
    const PixelPlane& source = *inAdobe->GetPlane();
    const std::vector<uint8_t> r = samples(source, 2), g = samples(source, 3), b = samples(source, 4);
    const std::vector<uint8_t> outR = samples(got, 2), outG = samples(got, 3), outB = samples(got, 4);
    int changed = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const uint8_t in[3] = {r[i], g[i], b[i]};
        uint8_t expected[3];
        cmsDoTransform(xf, in, expected, 1);
        const int ours[3] = {outR[i], outG[i], outB[i]};
        for (int k = 0; k < 3; ++k)
            ASSERT_LE(std::abs(ours[k] - int(expected[k])), 2) << "channel " << k << " at " << i;
        changed += expected[0] != in[0] || expected[1] != in[1] || expected[2] != in[2];
    }
    EXPECT_GT(changed, int(r.size()) / 2) << "the two profiles differ enough to show";
    cmsDeleteTransform(xf);
    cmsCloseProfile(from);
    cmsCloseProfile(to);

    // Without a profile of its own the layer's pixels are taken as they are.
    const Layer::ptr_t plain = opaqueLayer({});
    expectSamePlanes(composite(documentWith(plain)), *plain->GetPlane(), 0, "a layer without a profile");
}

TEST(LayerEffects, OrderTypesAndTheDisabledKey)
{
    const int order[] = {12, 5, 1, 8, 6, 2, 7, 9, 11, 10, 4, 3};
    for (int t = 0; t < 12; ++t)
        EXPECT_EQ(LayerEffect::OrderOf(t), order[t]);
    EXPECT_EQ(LayerEffect::OrderOf(12), -1);
    EXPECT_EQ(LayerEffect::OrderOf(-1), -1);
    for (int t = -1; t <= 12; ++t)
        EXPECT_EQ(LayerEffect::IsMultiInstanceType(t), t == 1 || t == 2 || t == 3 || t == 7 || t == 10) << t;

    SettingsMap store;
    TestOverlay effect(9);
    effect.SetDisabled(true);
    SettingsGroupRW group(&store, QStringLiteral("Effect"));
    effect.WriteParams(group);
    TestOverlay back(9);
    back.ReadParams(SettingsGroupRO(&store, QStringLiteral("Effect")));
    EXPECT_TRUE(back.disabled);
    SettingsMap empty;
    back.ReadParams(SettingsGroupRO(&empty, QStringLiteral("Effect")));
    EXPECT_FALSE(back.disabled);

    // Two shadows keep their order; a shadow always comes before a glow.
    RasterLayer layer;
    LayerEffect::ptr_t glow(new TestShadow(1, 1, 0, 1.0f, LayerEffect::OuterGlowType));
    LayerEffect::ptr_t first(new TestShadow(1, 1, 0, 1.0f)), second(new TestShadow(2, 2, 0, 1.0f));
    LayerEffect::ptr_t overlay(new TestOverlay(3));
    layer.InsertEffect(glow, -1);
    layer.InsertEffect(first, -1);
    layer.InsertEffect(overlay, -1);
    layer.InsertEffect(second, -1);
    const std::vector<const LayerEffect*> outside = EffectsOf(layer, LayerEffect::Outside);
    ASSERT_EQ(outside.size(), 3u);
    EXPECT_EQ(outside[0], first.get());
    EXPECT_EQ(outside[1], second.get());
    EXPECT_EQ(outside[2], glow.get());
    EXPECT_EQ(EffectsOf(layer, LayerEffect::Inside).size(), 1u);
}

// An overlay at full opacity paints the layer's coverage in its colour and
// leaves the rest; a shadow shows where the layer is not, moved; a disabled
// effect, effects switched off and an effect of opacity 0 draw as nothing.
TEST(SceneGraph, EffectsCompositeWithTheLayer)
{
    auto build = [](const std::vector<LayerEffect::ptr_t>& effects, float opacity, bool effectsOff) {
        DocumentData::ptr_t doc = emptyDocument(ISize{140, 100});
        Layer::ptr_t bottom = rasterLayer(140, 100, IPoint(), 41);
        doc->AddLayer(bottom, 0, 0, 0);
        Layer::ptr_t layer = rasterLayer(70, 50, IPoint(30, 20), 42);
        setLook(*layer, BlendMode::Normal, opacity, 1.0f);
        for (const LayerEffect::ptr_t& e : effects)
            layer->InsertEffect(e, -1);
        if (effectsOff)
            layer->SetFlags(layer->Flags() | Layer::EffectsDisabled);
        doc->AddLayer(layer, 0, 0, 0);
        return std::make_pair(doc, layer);
    };
    const auto [plainDoc, plainLayer] = build({}, 1.0f, false);
    const PixelPlane plain = composite(plainDoc);
    const auto [overDoc, overLayer] = build({LayerEffect::ptr_t(new TestOverlay(200))}, 1.0f, false);
    const PixelPlane over = composite(overDoc);
    writePicture(over, "overlay");
    const std::vector<uint8_t> la = samples(*overLayer->GetPlane(), 13);
    const std::vector<uint8_t> backdrop = samples(composite([&] {
        DocumentData::ptr_t d = emptyDocument(ISize{140, 100});
        Layer::ptr_t b = rasterLayer(140, 100, IPoint(), 41);
        d->AddLayer(b, 0, 0, 0);
        return d;
    }()), 2);
    const std::vector<uint8_t> r = samples(over, 2);
    int painted = 0, kept = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x) {
            const size_t at = size_t(y + 20) * 140 + size_t(x + 30);
            const uint8_t a = la[size_t(y) * 70 + x];
            if (a == 255) {
                ASSERT_EQ(r[at], 200) << x << "," << y;
                ++painted;
            } else if (a == 0) {
                ASSERT_EQ(r[at], backdrop[at]) << x << "," << y;
                ++kept;
            }
        }
    EXPECT_GT(painted, 20);
    EXPECT_GT(kept, 50);
    expectSamePlanes(composite(build({LayerEffect::ptr_t(new TestOverlay(200))}, 1.0f, true).first), plain, 0,
                     "effects off");
    LayerEffect::ptr_t off(new TestOverlay(200));
    off->SetDisabled(true);
    expectSamePlanes(composite(build({off}, 1.0f, false).first), plain, 0, "disabled effect");
    expectSamePlanes(composite(build({LayerEffect::ptr_t(new TestShadow(5, 5, 0, 0.0f))}, 1.0f, false).first), plain,
                     0, "opacity 0");

    // The shadow: below and right of the layer, outside its coverage, the
    // backdrop moves towards the shadow colour by the shadow's opacity.
    const PixelPlane shadowed = composite(build({LayerEffect::ptr_t(new TestShadow(8, 6, 0, 0.5f))}, 1.0f, false).first);
    writePicture(shadowed, "shadow");
    const std::vector<uint8_t> sr = samples(shadowed, 2);
    const size_t corner = size_t(20 + 50 + 3) * 140 + size_t(30 + 70 + 4); // outside the layer, inside the shadow
    const uint8_t layerAlphaThere = la[size_t(50 - 3) * 70 + size_t(70 - 4)];
    EXPECT_NEAR(sr[corner], backdrop[corner] * (1.0 - 0.5 * layerAlphaThere / 255.0), 2.0);

    // The layer at opacity 0.5 with its overlay lies halfway.
    const PixelPlane half = composite(build({LayerEffect::ptr_t(new TestOverlay(200))}, 0.5f, false).first);
    const std::vector<uint8_t> h = samples(half, 2), ha = samples(half, 13), oa = samples(over, 13);
    int compared = 0;
    for (size_t i = 0; i < h.size(); ++i)
        if (ha[i] == 255 && oa[i] == 255) { // opaque: colours mix plainly
            ASSERT_NEAR(h[i], (r[i] + backdrop[i]) / 2.0, 1.5) << i;
            ++compared;
        }
    EXPECT_GT(compared, 100);
}


// An effect's pixels are kept between renders: edits that leave the
// layer's coverage alone (another layer moved over the shadow, the layer's
// opacity, an effect added beside it) draw the shadow from what was kept;
// an edit of the layer's pixels draws it again. Each composite equals a
// fresh graph's.
TEST(SceneGraph, EffectPixelsAreKeptWhileTheirCoverageStands)
{
    DocumentData::ptr_t doc = emptyDocument(ISize{300, 200});
    Layer::ptr_t bottom = rasterLayer(300, 200, IPoint(), 5);
    doc->AddLayer(bottom, 0, 0, 0);
    Layer::ptr_t caster = rasterLayer(150, 110, IPoint(30, 20), 6);
    caster->SetId(2);
    caster->InsertEffect(LayerEffect::ptr_t(new TestShadow(40, 30, 10, 0.6f)), -1);
    doc->AddLayer(caster, 0, 0, 0);
    Layer::ptr_t over = rasterLayer(60, 50, IPoint(170, 120), 7);
    over->SetId(3);
    doc->AddLayer(over, 0, 0, 0);
    // The document's own layers, edited in place below.
    Layer* casterInDoc = doc->Root()->FindLayerRW(2).Detach();
    Layer* overInDoc = doc->Root()->FindLayerRW(3).Detach();
    cSceneGraph graph;
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    ASSERT_GT(TestShadow::renders.load(), 0);

    // Edits, each with whether the shadow is to be drawn again.
    const struct {
        const char* what;
        std::function<void()> edit;
        bool drawn;
    } edits[] = {
        {"another layer moved over the shadow", [&] { overInDoc->SetOffset(IPoint(150, 100)); }, false},
        {"the layer's opacity", [&] { setLook(*casterInDoc, BlendMode::Normal, 0.5f, 1.0f); }, false},
        {"an overlay added", [&] { casterInDoc->InsertEffect(LayerEffect::ptr_t(new TestOverlay(90)), -1); }, false},
        {"the layer's pixels",
         [&] {
             PixelPlane* plane = const_cast<PixelPlane*>(casterInDoc->GetPlane().get());
             const uint8_t v = 0;
             plane->channelForWrite(13)->fillRect(IRect{100, 60, 140, 100}, &v);
         },
         true},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        e.edit();
        const int before = TestShadow::renders.load();
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        EXPECT_FALSE(graph.LastRendered().isEmpty());
        EXPECT_EQ(TestShadow::renders.load() > before, e.drawn);
        expectSamePlanes(graph.Composite(), composite(doc), 0, "incremental vs fresh");
    }
}

// A group's shadow is drawn from its children: a child taken out of the
// group (into the document beside it, or away) takes its part of the
// shadow with it, although the child itself reports no change.
TEST(SceneGraph, AGroupsShadowForgetsAChildTakenOut)
{
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "moved beside the group" : "deleted");
        auto document = [&](bool inGroup) {
            DocumentData::ptr_t doc = emptyDocument(ISize{300, 200});
            Layer::ptr_t bottom = rasterLayer(300, 200, IPoint(), 5);
            bottom->SetId(1);
            doc->AddLayer(bottom, 0, 0, 0);
            Layer::ptr_t g(new LayerGroup);
            g->SetChannels(ChannelSet(kRGBA));
            g->SetId(100);
            setLook(*g, BlendMode::Normal, 1.0f, 1.0f);
            g->InsertEffect(LayerEffect::ptr_t(new TestShadow(30, 20, 10, 0.8f)), -1);
            doc->AddLayer(g, 0, 0, 0);
            Layer::ptr_t a = rasterLayer(80, 60, IPoint(20, 20), 6);
            a->SetId(2);
            doc->AddLayer(a, 100, 0, 0);
            Layer::ptr_t b = rasterLayer(90, 70, IPoint(150, 90), 7);
            b->SetId(3);
            if (inGroup)
                doc->AddLayer(b, 100, 0, 0);
            else if (kept)
                doc->AddLayer(b, 0, 0, 0);
            return doc;
        };
        cSceneGraph graph;
        const DocumentData::ptr_t before = document(true);
        graph.SetDocument(before);
        graph.Validate(SGValidateSync);
        expectSamePlanes(graph.Composite(), composite(before), 0, "first render");
        const DocumentData::ptr_t after = document(false);
        graph.SetDocument(after);
        graph.Validate(SGValidateSync);
        expectSamePlanes(graph.Composite(), composite(after), 0, "incremental vs fresh");
    }
}

// A group without a combiner passes through at full opacity: its children
// draw as if they were not grouped.
TEST(SceneGraph, AGroupWithoutACombinerPassesThrough)
{
    auto build = [](bool grouped) {
        DocumentData::ptr_t doc = emptyDocument(ISize{150, 100});
        Layer::ptr_t bottom = rasterLayer(150, 100, IPoint(), 51);
        doc->AddLayer(bottom, 0, 0, 0);
        uint32_t parent = 0;
        if (grouped) {
            Layer::ptr_t group(new LayerGroup); // no combiner
            group->SetChannels(ChannelSet(kRGBA));
            parent = doc->AddLayer(group, 0, 0, 0);
        }
        Layer::ptr_t a = rasterLayer(100, 80, IPoint(10, 10), 52);
        setLook(*a, BlendMode::Multiply, 0.7f, 1.0f);
        doc->AddLayer(a, parent, 0, 0);
        Layer::ptr_t b = rasterLayer(90, 70, IPoint(50, 25), 53);
        doc->AddLayer(b, parent, 0, 0);
        return doc;
    };
    expectSamePlanes(composite(build(true)), composite(build(false)), 0, "grouped without a combiner");
}


// Documents without pixels or without layers: nothing drawn, nothing shown,
// validated again without harm; growing to a size composites it.
TEST(SceneGraph, EmptyDocuments)
{
    for (const ISize size : {ISize{0, 40}, ISize{30, 0}, ISize{0, 0}}) {
        DocumentData::ptr_t doc = emptyDocument(size);
        Layer::ptr_t l = rasterLayer(20, 20, IPoint(), 61);
        doc->AddLayer(l, 0, 0, 0);
        cSceneGraph graph;
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        graph.Validate(SGValidateSync);
        EXPECT_TRUE(graph.Nodes().empty());
        EXPECT_TRUE(graph.ResultPyramid()->isEmpty());
        EXPECT_EQ(graph.ValidationLevel(), 4);
        doc->SetSize(ISize{20, 20});
        graph.Validate(SGValidateSync);
        expectSamePlanes(graph.Composite(), directComposite(*doc), 0, "grown");
    }
    DocumentData::ptr_t blank = emptyDocument(ISize{70, 50});
    cSceneGraph graph;
    graph.SetDocument(blank);
    graph.Validate(SGValidateSync);
    uint8_t a = 1;
    EXPECT_TRUE(graph.Composite().channel(13)->isUniform(&a));
    EXPECT_EQ(a, 0);
}

// The shown pyramid's coarser levels are the box means of level 0.
TEST(SceneGraph, CoarseLevelsAreBoxMeansOfLevelZero)
{
    DocumentData::ptr_t doc = emptyDocument(ISize{1100, 700});
    Layer::ptr_t a = rasterLayer(1100, 700, IPoint(), 31);
    doc->AddLayer(a, 0, 0, 0);
    Layer::ptr_t b = rasterLayer(600, 500, IPoint(300, 100), 32);
    setLook(*b, BlendMode::Multiply, 0.8f, 1.0f);
    doc->AddLayer(b, 0, 0, 0);
    cSceneGraph graph;
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    DataPyramid& shown = *graph.ResultPyramid();
    ASSERT_GE(shown.levelCount(), 2);
    const PixelPlane& full = graph.Composite();
    DataPyramid::Level& one = shown.level(1);
    const ISize s = one.size();
    for (int id : {2, 13}) {
        const std::vector<uint8_t> f = samples(full, id);
        const DataChannel* c = one.channel(one.rect(), id);
        ASSERT_TRUE(c);
        std::vector<uint8_t> got(size_t(s.w) * s.h);
        getData(*c, one.rect(), got.data(), unsigned(s.w), CopyThreads::Caller);
        for (int y = 0; y + 1 < s.h; ++y)
            for (int x = 0; x + 1 < s.w; ++x) {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += f[size_t(2 * y + k / 2) * full.width() + 2 * x + k % 2];
                ASSERT_NEAR(got[size_t(y) * s.w + x], sum / 4, 1.0) << id << " at " << x << "," << y;
            }
    }
}

// The thumbnail queue: a layer's, mask's or vector mask's request brings
// its document's own entry first, once per document; a repeated request is
// queued once; channels and paths come without the document's entry; flags
// exactly 2 stand for the document alone; a graph that is not interactive
// queues nothing.
TEST(SceneGraph, ThumbnailQueue)
{
    DocumentData::ptr_t a = emptyDocument(ISize{8, 8});
    DocumentData::ptr_t b = emptyDocument(ISize{8, 8});
    struct Want {
        int kind;
        DocumentData* document;
        uint32_t id;
    };
    auto expectQueue = [](cSceneGraph& graph, const std::vector<Want>& want, const char* what) {
        SCOPED_TRACE(what);
        const std::vector<SGThumbnailRequest>& got = graph.ThumbnailRequests();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].kind, want[i].kind) << i;
            EXPECT_EQ(got[i].document.data(), want[i].document) << i;
            EXPECT_EQ(got[i].id, want[i].id) << i;
        }
    };
    {
        cSceneGraph graph;
        EXPECT_TRUE(graph.ThumbnailsOn());
        graph.RequestThumbnail(3, a.get(), 7); // a channel: no document entry
        graph.RequestThumbnails(a.get(), 5, 0x4 | 0x8 | 0x10 | 0x20);
        graph.RequestThumbnails(a.get(), 5, 0x4); // again: nothing new
        graph.RequestThumbnails(a.get(), 9, 0);   // no flags: nothing
        graph.RequestThumbnails(b.get(), 6, 2);   // exactly 2: the document alone
        graph.RequestThumbnails(b.get(), 6, 2);
        graph.RequestThumbnail(1, b.get(), 6);
        expectQueue(graph,
                    {{3, a.get(), 7}, {0, a.get(), 0}, {0, a.get(), 5}, {1, a.get(), 5}, {2, a.get(), 5},
                     {4, a.get(), 5}, {0, b.get(), 0}, {1, b.get(), 6}},
                    "interactive");
        graph.ThumbnailRequests().clear();
        // A layer edit queues what its thumbnail flags name.
        graph.LayerEdited(5, a->FindLayer(5), false, a, 0x8);
        expectQueue(graph, {{0, a.get(), 0}, {1, a.get(), 5}}, "layer edited");
    }
    cSceneGraph quiet(false);
    EXPECT_FALSE(quiet.ThumbnailsOn());
    quiet.RequestThumbnails(a.get(), 5, 0x4);
    quiet.RequestThumbnail(0, a.get(), 0);
    quiet.LayerEdited(5, a->FindLayer(5), false, a, 0x4);
    EXPECT_TRUE(quiet.ThumbnailRequests().empty());
}

// Background anchors: the anchor below the active layer keeps what lies
// beneath it, so edits of the layer (and of those above) start there; a
// change beneath makes the next render start at the bottom again; every
// render equals a fresh graph's. Moving the active layer costs no pixel
// work. The lowest node of a list gets no anchor, except the lowest child
// of a pass-through group that is not itself the lowest of its list.
TEST(SceneGraph, BackgroundAnchorBelowTheActiveLayer)
{
    auto anchorIn = [](const std::vector<cBaseNodeSG::ptr_t>& list) -> const cAnchorBgrSG* {
        for (const cBaseNodeSG::ptr_t& node : list)
            if (node->kind() == kAnchorNode)
                return static_cast<const cAnchorBgrSG*>(node.get());
        return nullptr;
    };
    const ISize size{230, 170};
    DocumentData::ptr_t doc = emptyDocument(size);
    for (int i = 0; i < 4; ++i) {
        Layer::ptr_t l = rasterLayer(150, 120, IPoint(20 * i, 15 * i), 70 + i);
        l->SetId(uint32_t(i + 1));
        setLook(*l, i == 2 ? BlendMode::Multiply : BlendMode::Normal, 0.9f, 1.0f);
        doc->AddLayer(l, 0, 0, 0);
    }
    cSceneGraph graph;
    graph.SetDocument(doc);
    graph.SetActiveLayer(3);
    graph.Validate(SGValidateSync);
    const cAnchorBgrSG* anchor = anchorIn(graph.Nodes());
    ASSERT_NE(anchor, nullptr);
    ASSERT_EQ(graph.Nodes().size(), 5u);
    EXPECT_EQ(graph.Nodes()[2].get(), anchor) << "just below the active layer";
    EXPECT_EQ(anchor->layerId(), 3u | 0x40000000u);
    expectSamePlanes(graph.Composite(), composite(doc), 0, "first render");

    struct Step {
        uint32_t layer;
        bool restored; // whether this render starts at the anchor
    };
    // Edits of the active layer and the one above start at the anchor; the
    // one beneath does not, and the next edit of the active layer starts
    // there again.
    const Step steps[] = {{3, true}, {4, true}, {1, false}, {3, true}, {2, false}, {2, false}, {3, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "layer " << step.layer);
        Layer& l = *doc->FindLayer(step.layer);
        setLook(l, combinerOf(l).Mode(), combinerOf(l).Opacity() * 0.8f, 1.0f);
        anchor = anchorIn(graph.Nodes());
        ASSERT_NE(anchor, nullptr);
        const int before = anchor->restores();
        graph.Validate(SGValidateSync);
        anchor = anchorIn(graph.Nodes());
        ASSERT_NE(anchor, nullptr);
        EXPECT_FALSE(graph.LastRendered().isEmpty());
        EXPECT_EQ(anchor->restores() - before, step.restored ? 1 : 0);
        expectSamePlanes(graph.Composite(), composite(doc), 0, "after the edit");
    }
    // Another active layer: the anchor moves, nothing is recomposited.
    graph.SetActiveLayer(4);
    graph.Validate(SGValidateSync);
    EXPECT_TRUE(graph.LastRendered().isEmpty());
    ASSERT_NE(anchorIn(graph.Nodes()), nullptr);
    EXPECT_EQ(graph.Nodes()[3]->kind(), kAnchorNode);
    graph.SetActiveLayer(1);
    graph.Validate(SGValidateSync);
    EXPECT_TRUE(graph.LastRendered().isEmpty());
    EXPECT_EQ(anchorIn(graph.Nodes()), nullptr) << "nothing lies beneath the lowest layer";

    // Groups: a pass-through group above a layer, and an isolated one.
    for (const bool passThrough : {true, false}) {
        for (const bool groupLowest : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (passThrough ? "pass-through" : "isolated")
                                              << (groupLowest ? ", lowest" : ""));
            DocumentData::ptr_t gdoc = emptyDocument(size);
            if (!groupLowest) {
                Layer::ptr_t under = rasterLayer(200, 150, IPoint(), 80);
                under->SetId(1);
                gdoc->AddLayer(under, 0, 0, 0);
            }
            Layer::ptr_t g(new LayerGroup);
            g->SetChannels(ChannelSet(kRGBA));
            g->SetId(100);
            setLook(*g, passThrough ? BlendMode::PassThrough : BlendMode::Screen, 0.8f, 1.0f);
            gdoc->AddLayer(g, 0, 0, 0);
            for (uint32_t id : {10u, 11u}) {
                Layer::ptr_t l = rasterLayer(120, 100, IPoint(int(id) * 5, int(id) * 4), int(id));
                l->SetId(id);
                setLook(*l, BlendMode::Overlay, 0.7f, 1.0f);
                gdoc->AddLayer(l, 100, 0, 0);
            }
            cSceneGraph ggraph;
            ggraph.SetDocument(gdoc);
            ggraph.SetActiveLayer(10);
            ggraph.Validate(SGValidateSync);
            const auto& top = ggraph.Nodes();
            ASSERT_FALSE(top.empty());
            const auto& group = static_cast<const cGroupLayerSG&>(*top.back());
            ASSERT_EQ(group.kind(), kGroupNode);
            const cAnchorBgrSG* placed = anchorIn(group.children);
            EXPECT_EQ(placed != nullptr, passThrough && !groupLowest);
            EXPECT_EQ(anchorIn(top), nullptr);
            // Edits of the active layer render the same as a fresh graph.
            for (int k = 0; k < 3; ++k) {
                Layer& l = *gdoc->FindLayer(k == 1 ? 11 : 10);
                setLook(l, combinerOf(l).Mode(), combinerOf(l).Opacity() * 0.7f, 1.0f);
                ggraph.Validate(SGValidateSync);
                expectSamePlanes(ggraph.Composite(), composite(gdoc), 0, "group edit");
            }
            if (placed) {
                EXPECT_EQ(anchorIn(static_cast<const cGroupLayerSG&>(*ggraph.Nodes().back()).children)->restores(), 3);
            }
        }
    }
}

// Planes at anchors against composites of the layers beneath (or up to) a
// layer, built as documents of their own: slot 1 in every mode, slot 0
// following the active layer, an anchor inside a pass-through group, the
// plane after edits beneath and above, and the slots that do not exist.
TEST(SceneGraph, PlanesAtAnchorsEqualARenderFromTheBottom)
{
    const ISize size{240, 180};
    struct Look {
        uint32_t id;
        int mode;
        float opacity;
    };
    const Look looks[] = {{1, BlendMode::Normal, 0.9f},  {2, BlendMode::Multiply, 0.8f}, {3, BlendMode::Screen, 0.7f},
                          {4, BlendMode::Overlay, 1.0f}, {10, BlendMode::Normal, 0.6f},  {11, BlendMode::Darken, 0.9f},
                          {5, BlendMode::Difference, 0.5f}};
    std::vector<float> opacityOf(12, 0.0f);
    for (const Look& l : looks)
        opacityOf[l.id] = l.opacity;
    auto layerOf = [&](uint32_t id, bool plain) {
        const Look& look = *std::find_if(std::begin(looks), std::end(looks), [&](const Look& l) { return l.id == id; });
        Layer::ptr_t l = rasterLayer(150, 110, IPoint(int(id % 7) * 13, int(id % 5) * 11), int(id));
        l->SetId(id);
        setLook(*l, plain ? BlendMode::Normal : look.mode, plain ? 1.0f : opacityOf[id], 1.0f);
        return l;
    };
    // The document: 1 to 4, a pass-through group of 10 and 11, then 5.
    DocumentData::ptr_t doc = emptyDocument(size);
    for (uint32_t id : {1u, 2u, 3u, 4u}) {
        Layer::ptr_t l = layerOf(id, false);
        doc->AddLayer(l, 0, 0, 0);
    }
    Layer::ptr_t group(new LayerGroup);
    group->SetChannels(ChannelSet(kRGBA));
    group->SetId(100);
    setLook(*group, BlendMode::PassThrough, 1.0f, 1.0f);
    doc->AddLayer(group, 0, 0, 0);
    for (uint32_t id : {10u, 11u, 5u}) {
        Layer::ptr_t l = layerOf(id, false);
        doc->AddLayer(l, id == 5 ? 0 : 100, 0, 0);
    }
    // A document of some layers at top level (or one alone, plain).
    auto docOf = [&](std::initializer_list<uint32_t> ids, bool plain = false) {
        DocumentData::ptr_t d = emptyDocument(size);
        for (uint32_t id : ids) {
            Layer::ptr_t l = layerOf(id, plain);
            d->AddLayer(l, 0, 0, 0);
        }
        return d;
    };
    struct Case {
        uint32_t layer;
        int mode;
        DocumentData::ptr_t expected;
        const char* what;
    };
    const Case cases[] = {
        {3, 2, docOf({1, 2}), "below a layer"},
        {3, 3, docOf({1, 2, 3}), "above a layer"},
        {5, 2, nullptr, "below the highest layer"},
        {5, 3, nullptr, "above the highest layer: the composite"},
        {3, 0, nullptr, "the composite"},
        {3, 1, docOf({3}, true), "the layer alone"},
        {11, 2, docOf({1, 2, 3, 4, 10}), "inside a pass-through group"},
    };
    cSceneGraph graph;
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph.SetResultAnchor(c.layer, c.mode);
        const PixelPlane got = graph.PlaneAtAnchor(c.layer, c.mode, SGValidateSync);
        ASSERT_FALSE(got.size().isEmpty());
        if (c.mode == 2 && c.layer == 5) {
            DocumentData::ptr_t below = docOf({1, 2, 3, 4, 10, 11});
            expectSamePlanes(got, composite(below), 0, "plane at the anchor");
        } else {
            expectSamePlanes(got, c.expected ? composite(c.expected) : composite(doc), 0, "plane at the anchor");
        }
        PixelPlane::ptr_t result = graph.ResultPlane();
        ASSERT_TRUE(result);
        expectSamePlanes(*result, got, 0, "the result plane is slot 1's");
    }

    // Slot 1 above layer 3, slot 0 below the active layer 4 (the same
    // anchor); edits beneath and above.
    graph.SetResultAnchor(3, 3);
    graph.SetActiveLayer(4);
    expectSamePlanes(graph.PlaneAtAnchor(4, 2, SGValidateSync), composite(docOf({1, 2, 3})), 0, "slot 0");
    opacityOf[4] = 0.3f;
    setLook(*doc->FindLayer(4), BlendMode::Overlay, 0.3f, 1.0f);
    graph.Validate(SGValidateSync);
    expectSamePlanes(graph.PlaneAtAnchor(3, 3, SGValidateSync), composite(docOf({1, 2, 3})), 0, "edit above");
    opacityOf[1] = 0.4f;
    setLook(*doc->FindLayer(1), BlendMode::Normal, 0.4f, 1.0f);
    graph.InvalidateComposite(1, ChannelSet(kRGBA), -2); // as the workspace reports it
    expectSamePlanes(graph.PlaneAtAnchor(3, 3, SGValidateSync), composite(docOf({1, 2, 3})), 0, "edit beneath");
    expectSamePlanes(graph.PlaneAtAnchor(4, 2, SGValidateSync), composite(docOf({1, 2, 3})), 0, "slot 0 again");
    expectSamePlanes(graph.Composite(), composite(doc), 0, "the composite stays right");

    // No slot with that id and mode, id 0, a hidden layer alone.
    EXPECT_TRUE(graph.PlaneAtAnchor(2, 2, SGValidateSync).size().isEmpty());
    EXPECT_TRUE(graph.PlaneAtAnchor(3, 2, SGValidateSync).size().isEmpty());
    EXPECT_TRUE(graph.PlaneAtAnchor(0, 0, SGValidateSync).size().isEmpty());
    graph.SetResultAnchor(2, 1);
    doc->FindLayer(2)->SetFlags(doc->FindLayer(2)->Flags() & ~Layer::Visible);
    graph.InvalidateComposite(2, ChannelSet(kRGBA), -2);
    EXPECT_TRUE(graph.PlaneAtAnchor(2, 1, SGValidateSync).size().isEmpty());
    EXPECT_FALSE(graph.ResultPlane()) << "no plane at a hidden layer";
}

// Pixels painted in place under a shadow cast 100 pixels aside: the shadow
// moves with them, in a layer and in a group that casts it.
TEST(SceneGraph, PixelEditsRecompositeWhatTheirEffectsPaint)
{
    for (const bool inGroup : {false, true}) {
        SCOPED_TRACE(inGroup ? "the group's shadow" : "the layer's shadow");
        const ISize size{300, 160};
        DocumentData::ptr_t doc = emptyDocument(size);
        Layer::ptr_t under = rasterLayer(300, 160, IPoint(), 3);
        under->SetId(1);
        doc->AddLayer(under, 0, 0, 0);
        Layer::ptr_t l = rasterLayer(120, 120, IPoint(10, 20), 4);
        l->SetId(2);
        // The shadow goes on before the layers go in: adding a child unshares
        // its group (the document then holds a copy).
        const LayerEffect::ptr_t shadow(new TestShadow(100, 0, 20, 1.0f));
        if (inGroup) {
            Layer::ptr_t g(new LayerGroup);
            g->SetChannels(ChannelSet(kRGBA));
            g->SetId(100);
            setLook(*g, BlendMode::Normal, 1.0f, 1.0f);
            g->InsertEffect(shadow, -1);
            doc->AddLayer(g, 0, 0, 0);
            doc->AddLayer(l, 100, 0, 0);
        } else {
            l->InsertEffect(shadow, -1);
            doc->AddLayer(l, 0, 0, 0);
        }
        // The shadow shows (140, 40): below the layer's right edge, cast from
        // layer pixels the edit leaves alone.
        const uint8_t shadowed = samples(composite(doc), 2)[size_t(40) * 300 + 140];
        DocumentData::ptr_t unshadowedDoc = emptyDocument(size);
        Layer::ptr_t under2(under->Clone());
        unshadowedDoc->AddLayer(under2, 0, 0, 0);
        EXPECT_NE(shadowed, samples(composite(unshadowedDoc), 2)[size_t(40) * 300 + 140]) << "no shadow drawn";
        cSceneGraph graph;
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        expectSamePlanes(graph.Composite(), composite(doc), 0, "first render");
        PixelPlane* plane = const_cast<PixelPlane*>(l->GetPlane().get());
        const uint8_t v = 0;
        plane->channelForWrite(13)->fillRect(IRect{70, 10, 110, 50}, &v); // a hole in the layer
        graph.Validate(SGValidateSync);
        expectSamePlanes(graph.Composite(), composite(doc), 0, "after the edit");
    }
}

// Snapshots: a waiting callback gets the level-0 composite once; with a
// transform that turns by 90 degrees (every sample at a pixel centre) the
// snapshot plane is the composite turned, also after an edit; unusable
// transforms are refused and change nothing.
TEST(SceneGraph, SnapshotsOfTheComposite)
{
    const ISize size{200, 130};
    DocumentData::ptr_t doc = emptyDocument(size);
    for (uint32_t id : {1u, 2u, 3u}) {
        Layer::ptr_t l = rasterLayer(140, 100, IPoint(int(id) * 25, int(id) * 9), int(id) + 40);
        l->SetId(id);
        setLook(*l, id == 2 ? BlendMode::Multiply : BlendMode::Normal, 0.8f, 1.0f);
        doc->AddLayer(l, 0, 0, 0);
    }
    cSceneGraph graph;
    graph.SetDocument(doc);
    int calls = 0;
    PixelPlane got;
    auto take = [&](const PixelPlane& plane) {
        ++calls;
        got = plane;
    };
    graph.RequestSnapshot(take, IRect(size));
    graph.Validate(SGValidateSync);
    EXPECT_EQ(calls, 1);
    expectSamePlanes(got, graph.Composite(), 0, "snapshot without a transform");
    graph.Validate(SGValidateSync);
    EXPECT_EQ(calls, 1) << "a callback is called once";

    // The composite turned: snapshot pixel (x, y) is composite pixel
    // (y, height - 1 - x).
    const ISize turned{size.h, size.w};
    ASSERT_TRUE(graph.SetSnapshotTransform(DPoint(1, 1), 90.0, DPoint(0, -size.h), turned));
    auto expectTurned = [&](const char* what) {
        ASSERT_EQ(got.size(), turned) << what;
        const PixelPlane want = composite(doc);
        const std::vector<uint8_t> alpha = samples(want, 13), gotAlpha = samples(got, 13);
        for (int id : {2, 13}) {
            const std::vector<uint8_t> a = samples(want, id), b = samples(got, id);
            for (int y = 0; y < turned.h; ++y)
                for (int x = 0; x < turned.w; ++x) {
                    const size_t from = size_t(size.h - 1 - x) * size.w + size_t(y);
                    const size_t to = size_t(y) * turned.w + size_t(x);
                    if (id == 13 || alpha[from] > 0) {
                        ASSERT_EQ(int(b[to]), int(a[from])) << what << ": channel " << id << " at " << x << "," << y;
                    }
                }
        }
    };
    graph.RequestSnapshot(take, IRect(turned));
    graph.Validate(SGValidateSync);
    EXPECT_EQ(calls, 2);
    expectTurned("turned");
    setLook(*doc->FindLayer(3), BlendMode::Screen, 0.5f, 1.0f);
    graph.InvalidateComposite(3, ChannelSet(kRGBA), -2);
    graph.RequestSnapshot(take, IRect(turned));
    graph.Validate(SGValidateSync);
    EXPECT_EQ(calls, 3);
    expectTurned("turned after an edit");

    const double nan = std::nan("");
    EXPECT_FALSE(graph.SetSnapshotTransform(DPoint(0, 1), 0.0, DPoint(), turned));
    EXPECT_FALSE(graph.SetSnapshotTransform(DPoint(1, nan), 0.0, DPoint(), turned));
    EXPECT_FALSE(graph.SetSnapshotTransform(DPoint(1, 1), nan, DPoint(), turned));
    EXPECT_FALSE(graph.SetSnapshotTransform(DPoint(1, 1), 0.0, DPoint(std::numeric_limits<double>::infinity(), 0), turned));
    EXPECT_FALSE(graph.SetSnapshotTransform(DPoint(1, 1), 0.0, DPoint(), ISize{0, 10}));
    EXPECT_FALSE(graph.SetSnapshotTransform(DPoint(1, 1), 0.0, DPoint(), ISize{40000, 10}));
    graph.RequestSnapshot(take, IRect(turned));
    graph.Validate(SGValidateSync);
    EXPECT_EQ(calls, 4);
    expectTurned("after refused transforms");
}

// Working channels: colours of the rendered model are taken; colours of
// another model, an empty set and two extra channels are refused with a
// critical message and change nothing; the Mask of a layer without one, the
// selection and the Extra channel fall back to the rendered channels; the
// Alpha returns to them when another layer becomes active (flag 4), the
// Mask only when the new layer has none.
TEST(SceneGraph, WorkingChannels)
{
    DocumentData::ptr_t doc = emptyDocument(ISize{120, 90});
    for (uint32_t id : {1u, 2u, 3u}) {
        Layer::ptr_t l = rasterLayer(60, 50, IPoint(int(id) * 10, 5), int(id));
        l->SetId(id);
        if (id != 2) {
            l->SetMask(DataChannel::shared_ptr_t(new DataChannel(ISize{30, 30}, ElementType::UInt8)));
            l->SetChannels(ChannelSet(kRGBA | 0x4000u));
        }
        doc->AddLayer(l, 0, 0, 0);
    }
    cSceneGraph graph;
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    Pelor::Test::LogCapture log("lib.doc");
    struct Case {
        uint32_t active;
        uint32_t set;
        uint32_t want;
        int kind;
        const char* critical; // null: none
    };
    const Case cases[] = {
        {0, 0x1c, 0x1c, 1, nullptr},
        {0, 0x4, 0x4, 1, nullptr},
        {0, 0x201c, 0x201c, 1, nullptr},
        {0, 0x24, 0x201c, 1, "Set working channels from different color space ( old: 2 , new: 0"},
        {0, 0xe00, 0x201c, 1, "Set working channels from different color space ( old: 2 , new: 4"},
        {0, 0x0, 0x201c, 1, "Set empty working channels\n"},
        {0, 0x6000, 0x201c, 1, "Working extra channels must be one\n"},
        {2, 0x4000, 0x201c, 1, nullptr}, // layer 2 has no mask
        {1, 0x4000, 0x4000, 2, nullptr},
        {1, 0x2000, 0x2000, 2, nullptr},
        {1, 0x8000, 0x201c, 1, nullptr}, // the selection is not followed
        {1, 0x10000, 0x201c, 1, nullptr},
        {0, 0x2000, 0x201c, 1, nullptr}, // no active layer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "set 0x" << c.set << " active " << c.active);
        graph.SetWorkingChannels(ChannelSet(0x201c));
        graph.SetActiveLayer(c.active);
        log.clear();
        graph.SetWorkingChannels(ChannelSet(c.set));
        EXPECT_EQ(graph.WorkingChannels().bits(), c.want);
        EXPECT_EQ(graph.WorkingKind(), c.kind);
        EXPECT_EQ(log.criticals(), c.critical ? QStringList{QString::fromUtf8(c.critical)} : QStringList());
    }
    // Another active layer.
    struct Move {
        uint32_t set;
        uint32_t to;
        int flags;
        uint32_t want;
    };
    const Move moves[] = {
        {0x2000, 3, 4, 0x201c}, // the Alpha never follows
        {0x4000, 3, 0, 0x4000}, // layer 3 has a mask
        {0x4000, 2, 4, 0x201c}, // layer 2 has none
        {0x201c, 2, 0, 0x201c},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(::testing::Message() << std::hex << "set 0x" << m.set << " to " << m.to);
        graph.SetActiveLayer(1);
        graph.SetWorkingChannels(ChannelSet(m.set));
        EXPECT_EQ(graph.SetActiveLayer(m.to), m.flags);
        EXPECT_EQ(graph.WorkingChannels().bits(), m.want);
    }
    EXPECT_EQ(cSceneGraph::ColorModelIndex(ChannelSet(0x2002)), 1);
    EXPECT_EQ(cSceneGraph::ColorModelIndex(ChannelSet(0x1e0)), 3);
    EXPECT_EQ(cSceneGraph::ColorModelIndex(ChannelSet(0x1000)), 5);
    EXPECT_EQ(cSceneGraph::ColorModelIndex(ChannelSet(0xc)), 0);
}

// Random edits: after each, the graph that followed them renders only what
// changed and equals a fresh graph's render bit for bit; validating again
// without a change renders nothing.
// A view that shows nothing in particular at a zoom.
class ZoomViewportSG final : public ISGViewport {
public:
    IRect VisibleImageRect() const override { return {}; }
    double ImageZoom() const override { return zoom; }
    double zoom = 1.0;
};

// A graph showing a document through a viewport at a zoom.
struct ZoomedGraphSG {
    ZoomedGraphSG(double zoom, const DocumentData::ptr_t& doc)
    {
        view.zoom = zoom;
        graph.SetViewport(&view);
        graph.SetDocument(doc);
    }
    ZoomViewportSG view;
    cSceneGraph graph;
};

// Validations at the viewport's zoom render that level only, from the
// layers' reduced pixels and masks: a Normal stack comes close to the box
// means of level 0; level 0 is rendered when asked for; zooming in past the
// level shown asks for a validation, zooming out does not; a layer with
// effects draws them at the level.
TEST(SceneGraph, ValidatesTheLevelOfTheZoom)
{
    DocumentData::ptr_t doc = emptyDocument(ISize{2100, 1300});
    Layer::ptr_t a = rasterLayer(2100, 1300, IPoint(), 41);
    doc->AddLayer(a, 0, 0, 0);
    Layer::ptr_t b = rasterLayer(900, 700, IPoint(333, 171), 42);
    setLook(*b, BlendMode::Normal, 0.7f, 0.9f);
    DataChannel::shared_ptr_t m(new DataChannel(ISize{800, 600}, ElementType::UInt8));
    const uint8_t half = 128;
    m->fillRect(IRect{0, 0, 500, 600}, &half);
    b->SetMask(m);
    b->SetMaskOffset(IPoint(401, 203));
    b->SetChannels(ChannelSet(kRGBA | 0x4000u));
    doc->AddLayer(b, 0, 0, 0);

    ZoomedGraphSG zoomed(0.25, doc);
    cSceneGraph& graph = zoomed.graph;
    ASSERT_EQ(cSceneGraph::LevelForZoom(0.25, 4), 2);
    ASSERT_EQ(cSceneGraph::LevelForZoom(0.2500001, 4), 2);
    ASSERT_EQ(cSceneGraph::LevelForZoom(0.3, 4), 1);
    ASSERT_EQ(cSceneGraph::LevelForZoom(0.01, 4), 3);
    ASSERT_EQ(cSceneGraph::LevelForZoom(std::nan(""), 4), 0);
    graph.Validate(SGValidateAll);
    ASSERT_EQ(graph.LevelCount(), 4);
    EXPECT_EQ(graph.ShownLevel(), 2);
    EXPECT_TRUE(graph.LevelStale(2).isEmpty());
    EXPECT_FALSE(graph.LevelStale(0).isEmpty()) << "level 0 rendered for a zoomed-out view";
    EXPECT_EQ(graph.LastRendered().boundingRect(), graph.LevelComposite(2).rect());
    const PixelPlane coarse = graph.LevelComposite(2);

    // Zooming out past the level shown needs nothing; zooming in does.
    graph.ViewportZoomed(0.1);
    EXPECT_EQ(graph.ValidationLevel(), 4);
    graph.ViewportZoomed(1.0);
    EXPECT_EQ(graph.ValidationLevel(), 1);

    // Level 0 on request, and the coarse level against its box means.
    const PixelPlane::ptr_t full = graph.ResultPlane();
    ASSERT_TRUE(full);
    EXPECT_TRUE(graph.LevelStale(0).isEmpty());
    expectSamePlanes(*full, composite(doc), 0, "level 0 after a coarse validation");
    // Colours compared premultiplied (a transparent pixel's colour is
    // nothing), alpha as it is.
    auto expectBoxMeans = [](const PixelPlane& full, const PixelPlane& coarse) {
        double worst = 0, sum = 0;
        long count = 0;
        const std::vector<uint8_t> fa = samples(full, 13);
        const std::vector<uint8_t> ca = samples(coarse, 13);
        for (int id : {2, 3, 4, 13}) {
            const std::vector<uint8_t> f = samples(full, id);
            const std::vector<uint8_t> c = samples(coarse, id);
            for (int y = 0; y < coarse.height(); ++y)
                for (int x = 0; x < coarse.width(); ++x) {
                    double mean = 0;
                    for (int k = 0; k < 16; ++k) {
                        const size_t i = size_t(4 * y + k / 4) * size_t(full.width()) + size_t(4 * x + k % 4);
                        mean += id == 13 ? f[i] : f[i] * (fa[i] / 255.0);
                    }
                    const size_t j = size_t(y) * size_t(coarse.width()) + size_t(x);
                    const double e = std::abs((id == 13 ? c[j] : c[j] * (ca[j] / 255.0)) - mean / 16);
                    worst = std::max(worst, e);
                    sum += e;
                    ++count;
                }
        }
        EXPECT_LT(sum / double(count), 0.6) << "mean error of the coarse level";
        // Reducing before compositing differs where alpha and colour both
        // vary within a block (edges of holes and masks).
        EXPECT_LE(worst, 10.0) << "largest error of the coarse level";
    };
    expectBoxMeans(*full, coarse);

    // With an effect the graph still renders the level of the zoom, the
    // effect drawn there at its scale: a shadow moved by a multiple of 4
    // moves the reduced pixels by a quarter, so the box means hold as well.
    {
        SCOPED_TRACE("with a shadow");
        b->InsertEffect(LayerEffect::ptr_t(new TestShadow(-40, 24, 200, 0.5f)), -1);
        graph.ViewportZoomed(0.25);
        graph.SetDocument(doc);
        graph.Validate(SGValidateAll);
        EXPECT_EQ(graph.ShownLevel(), 2);
        EXPECT_TRUE(graph.LevelStale(2).isEmpty());
        const PixelPlane shadowed = graph.LevelComposite(2);
        const PixelPlane::ptr_t shadowedFull = graph.ResultPlane();
        ASSERT_TRUE(shadowedFull);
        expectSamePlanes(*shadowedFull, composite(doc), 0, "level 0 with an effect");
        expectBoxMeans(*shadowedFull, shadowed);
        EXPECT_FALSE(samples(shadowed, 2) == samples(coarse, 2)) << "the shadow is not drawn at the coarse level";
    }
}

// An effect's sizes scaled to a coarse level are rounded, so there it can
// reach further than a quarter of its level-0 reach: a shadow 6 pixels to
// the right is 2 pixels at level 2. An edit in the layer's tile [128, 192),
// which lies at x = 57, changes the document's [185, 249): its shadow at
// level 0 ends at 255, in the 64-pixel tile [192, 256), but at level 2 the
// block of pixel 248 casts onto pixel 64, in that level's next tile. The
// edit recomposites both.
TEST(SceneGraph, AnEffectsReachAtACoarseLevelIsRecomposited)
{
    DocumentData::ptr_t doc = emptyDocument(ISize{2100, 1300});
    Layer::ptr_t bottom = rasterLayer(2100, 1300, IPoint(), 41);
    doc->AddLayer(bottom, 0, 0, 0);
    Layer::ptr_t clear = rasterLayer(512, 512, IPoint(57, 0), 42);
    const uint8_t zero = 0, full = 255;
    PixelPlane* plane = const_cast<PixelPlane*>(clear->GetPlane().get());
    plane->channelForWrite(13)->fillRect(plane->rect(), &zero);
    clear->InsertEffect(LayerEffect::ptr_t(new TestShadow(6, 0, 0, 1.0f)), -1);
    doc->AddLayer(clear, 0, 0, 0);

    ZoomedGraphSG zoomed(0.25, doc);
    cSceneGraph& graph = zoomed.graph;
    graph.Validate(SGValidateAll);
    ASSERT_EQ(graph.ShownLevel(), 2);
    const PixelPlane unshadowed = graph.LevelComposite(2);

    plane->channelForWrite(13)->fillRect(IRect{191, 100, 192, 140}, &full);
    graph.SetDocument(doc);
    graph.Validate(SGValidateAll);
    ASSERT_EQ(graph.ShownLevel(), 2);
    ZoomedGraphSG freshGraph(0.25, doc);
    cSceneGraph& fresh = freshGraph.graph;
    fresh.Validate(SGValidateAll);
    ASSERT_EQ(fresh.ShownLevel(), 2);
    const PixelPlane& level2 = fresh.LevelComposite(2);
    const size_t at = size_t(30) * size_t(level2.width()) + 64;
    ASSERT_LT(samples(level2, 2)[at] + 10, samples(unshadowed, 2)[at]) << "the shadow does not reach level-2 pixel 64";
    expectSamePlanes(graph.LevelComposite(2), level2, 0, "level 2: incremental vs fresh");
    expectSamePlanes(*graph.ResultPlane(), composite(doc), 0, "level 0");
}

// A layer draws nothing beyond its mask's rectangle: re-rendering a part
// that lies wholly outside the mask (one rectangle, or two whose bounds
// enclose the mask) gives what the whole render gives there, the layer
// beneath alone.
TEST(SceneGraph, APartBeyondALayersMaskDrawsNothing)
{
    DocumentData::ptr_t doc = emptyDocument(ISize{256, 192});
    Layer::ptr_t under = rasterLayer(256, 192, IPoint(), 1);
    doc->AddLayer(under, 0, 0, 0);
    Layer::ptr_t top = rasterLayer(240, 180, IPoint(8, 8), 2);
    DataChannel::shared_ptr_t mask(new DataChannel(ISize{64, 64}, ElementType::UInt8));
    const uint8_t full = 255;
    mask->fillRect(mask->rect(), &full);
    top->SetMask(mask);
    top->SetMaskOffset(IPoint(16, 16));
    top->SetChannels(ChannelSet(kRGBA | 0x4000u));
    doc->AddLayer(top, 0, 0, 0);
    cSceneGraph graph;
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    const PixelPlane whole = graph.Composite();
    // Beyond the mask the whole render shows the bottom layer alone.
    top->SetFlags(top->Flags() & ~Layer::Visible);
    const PixelPlane bottom = composite(doc);
    top->SetFlags(top->Flags() | Layer::Visible);
    Region beyond(IRect(0, 0, 256, 192));
    beyond.subtract(IRect(16, 16, 80, 80));
    for (int id : {2, 3, 4, 13}) {
        const std::vector<uint8_t> w = samples(whole, id), b = samples(bottom, id);
        for (const IRect& r : beyond.rects())
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    ASSERT_EQ(w[size_t(y) * 256 + size_t(x)], b[size_t(y) * 256 + size_t(x)])
                        << "whole render, channel " << id << " at " << x << "," << y;
    }
    Region two(IRect(0, 128, 64, 192));
    two.unite(Region(IRect(128, 0, 256, 64)));
    for (const Region& part : {Region(IRect(128, 64, 256, 192)), two}) {
        graph.InvalidateLayerRegion(0, part);
        graph.Validate(SGValidateSync);
        ASSERT_FALSE(graph.LastRendered().isEmpty());
        expectSamePlanes(graph.Composite(), whole, 0, "a part beyond the mask");
    }
}

TEST(SceneGraph, IncrementalEqualsFreshAfterRandomEdits)
{
    // Once as it is, once with a background anchor below an active layer
    // that moves now and then, once on a larger document validated at the
    // level of a changing zoom (effects draw there too).
    for (const int variant : {0, 1, 2}) {
    const bool anchors = variant == 1;
    const bool coarse = variant == 2;
    SCOPED_TRACE(variant == 0 ? "plain" : anchors ? "with anchors" : "at coarse levels");
    std::mt19937 rng(36);
    std::mt19937 activeRng(37);
    // How often a render started at an anchor (over every list).
    std::function<int(const std::vector<cBaseNodeSG::ptr_t>&)> restores = [&](const auto& list) {
        int n = 0;
        for (const cBaseNodeSG::ptr_t& node : list) {
            if (node->kind() == kAnchorNode)
                n += static_cast<const cAnchorBgrSG&>(*node).restores();
            else if (node->kind() == kGroupNode)
                n += restores(static_cast<const cGroupLayerSG&>(*node).children);
        }
        return n;
    };
    int restoredSteps = 0;
    // One draw per statement: the order of draws within one call's arguments
    // is the compiler's choice, and every compiler is to run one sequence.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // Sizes and positions are scaled up on the larger document.
    const int k = coarse ? 5 : 1;
    const ISize size{260 * k, 190 * k};
    // The model: layers (with their groups) are kept and put into a new
    // document after every edit in the model's order.
    std::vector<Layer::ptr_t> layers;
    for (int i = 0; i < 6; ++i) {
        const int w = pick(200);
        const int h = pick(150);
        const int x = pick(200);
        const int dx = pick(k);
        const int y = pick(150);
        Layer::ptr_t l = rasterLayer((60 + w) * k, (50 + h) * k, IPoint((x - 50) * k + dx, (y - 40) * k), i);
        l->SetId(uint32_t(i + 1));
        layers.push_back(l);
    }
    Layer::ptr_t group(new LayerGroup);
    group->SetChannels(ChannelSet(kRGBA));
    group->SetId(100);
    // layers[groupStart .. groupStart + 1] sit in the group, at first with a
    // shadow of its own.
    int groupStart = 2;
    group->InsertEffect(LayerEffect::ptr_t(new TestShadow(7 * k, -5 * k, 30, 0.7f)), -1);
    auto document = [&] {
        DocumentData::ptr_t doc = emptyDocument(size);
        for (int i = 0; i < int(layers.size()); ++i) {
            if (i == groupStart) {
                Layer::ptr_t g(group->Clone());
                g->SetId(100);
                doc->AddLayer(g, 0, 0, 0);
                doc->AddLayer(layers[size_t(i)], 100, 0, 0);
                doc->AddLayer(layers[size_t(i + 1)], 100, 0, 0);
                ++i;
                continue;
            }
            doc->AddLayer(layers[size_t(i)], 0, 0, 0);
        }
        return doc;
    };
    const int modes[] = {BlendMode::Normal, BlendMode::Multiply, BlendMode::Screen, BlendMode::Overlay,
                         BlendMode::Darken, BlendMode::Hue, BlendMode::Difference};
    cSceneGraph graph;
    ZoomViewportSG view;
    const double zooms[] = {0.25, 0.5, 0.2, 1.0, 0.3};
    if (coarse) {
        view.zoom = 0.25;
        graph.SetViewport(&view);
    }
    // Validates at the zoom's level (synchronously) or at level 0.
    const int validation = coarse ? SGValidateAll : SGValidateSync;
    int coarseSteps = 0;
    // Steps with the group in the document and an effect of its own on.
    int groupEffectSteps = 0;
    DocumentData::ptr_t doc = document();
    graph.SetDocument(doc);
    graph.Validate(validation);
    if (coarse) {
        ASSERT_EQ(graph.LevelCount(), 3);
    }
    for (int step = 0; step < (coarse ? 30 : 60); ++step) {
        Layer* picked = layers[size_t(pick(int(layers.size())))].get();
        // With anchors, two edits in three go to the active layer, as a
        // user's edits mostly do (the anchor below it then has work).
        if (anchors && activeRng() % 3 != 0)
            for (const Layer::ptr_t& candidate : layers)
                if (candidate->Id() == graph.ActiveLayer())
                    picked = candidate.get();
        Layer& l = *picked;
        const int edit = pick(14);
        switch (edit) {
        case 0: {
            const int dx = pick(41);
            const int dy = pick(41);
            l.SetOffset(IPoint(int(std::floor(l.Offset().x)) + (dx - 20) * k,
                               int(std::floor(l.Offset().y)) + (dy - 20) * k));
            break;
        }
        case 1:
            setLook(l, modes[pick(7)], combinerOf(l).Opacity(), combinerOf(l).FillOpacity());
            break;
        case 2:
            setLook(l, combinerOf(l).Mode(), float(pick(11)) / 10, combinerOf(l).FillOpacity());
            break;
        case 3:
            setLook(l, combinerOf(l).Mode(), combinerOf(l).Opacity(), float(pick(11)) / 10);
            break;
        case 4: { // a mask, or none
            if (l.Mask()) {
                l.SetMask({});
                l.SetChannels(ChannelSet(kRGBA));
            } else {
                DataChannel::shared_ptr_t m(new DataChannel(ISize{120 * k, 90 * k}, ElementType::UInt8));
                const uint8_t v = uint8_t(pick(256));
                m->fillRect(IRect{0, 0, 60 * k, 90 * k}, &v);
                l.SetMask(m);
                const int mx = pick(200);
                const int my = pick(100);
                l.SetMaskOffset(IPoint(mx * k, my * k));
                l.SetChannels(ChannelSet(kRGBA | 0x4000u));
            }
            break;
        }
        case 5:
            l.SetFlags(l.Flags() ^ Layer::Visible);
            break;
        case 6: {
            const size_t a = size_t(pick(int(layers.size())));
            const size_t b = size_t(pick(int(layers.size())));
            std::swap(layers[a], layers[b]);
            break;
        }
        case 7:
            l.SetFlags(l.Flags() ^ Layer::ClippedToBelow);
            break;
        case 8: {
            groupStart = groupStart >= 0 ? -1 : pick(int(layers.size()) - 1);
            const int mode = pick(2) ? BlendMode::PassThrough : modes[pick(7)];
            const int opacity = pick(11);
            setLook(*group, mode, float(opacity) / 10, 1.0f);
            // Half the time the group comes with a shadow of its own.
            if (groupStart >= 0 && group->Effects().empty() && pick(2)) {
                const int dx = pick(21);
                const int dy = pick(21);
                group->InsertEffect(LayerEffect::ptr_t(new TestShadow((dx - 10) * k, (dy - 10) * k, 30, 0.7f)), -1);
            }
            break;
        }
        case 9: { // paint into the plane in place
            PixelPlane* plane = const_cast<PixelPlane*>(l.GetPlane().get());
            const uint8_t v = uint8_t(pick(256));
            const int x = pick(plane->width()), y = pick(plane->height());
            DataChannel* channel = plane->channelForWrite(2 + pick(3));
            const int w = pick(40 * k);
            const int h = pick(40 * k);
            channel->fillRect(IRect{x, y, x + 1 + w, y + 1 + h}, &v);
            break;
        }
        case 11: { // an effect added, switched or removed, on the layer or the group
            Layer& owner = groupStart >= 0 && pick(2) == 0 ? *group : l;
            auto& effects = owner.EffectsRW();
            if (effects.empty() || pick(3) == 0) {
                if (pick(2)) {
                    const int dx = pick(21);
                    const int dy = pick(21);
                    const int colour = pick(256);
                    const int opacity = pick(11);
                    owner.InsertEffect(LayerEffect::ptr_t(new TestShadow(dx - 10, dy - 10, uint8_t(colour),
                                                                     float(opacity) / 10)),
                                   -1);
                } else {
                    const int colour = pick(256);
                    const int opacity = pick(11);
                    owner.InsertEffect(LayerEffect::ptr_t(new TestOverlay(uint8_t(colour), float(opacity) / 10)), -1);
                }
            } else if (pick(2)) {
                LayerEffect* e = effects[size_t(pick(int(effects.size())))].Detach();
                e->SetDisabled(!e->disabled);
            } else {
                effects.erase(effects.begin() + pick(int(effects.size())));
            }
            break;
        }
        case 10: { // a free transform: turned about the layer's centre
            LayerXForm x = l.GetXForm();
            x.params.angle = float(pick(90) - 45);
            x.SetFrame(x.frameOrigin, x.frameSize);
            l.Transform(l, x, size, nullptr, pick(2) ? 0x800 : 0x1, nullptr);
            break;
        }
        case 12: { // a vector mask added, moved, switched off or removed
            const uint32_t bits = l.Channels().bits();
            if (!l.VectorMask()) {
                const int x = pick(150);
                const int y = pick(100);
                const int w = pick(100);
                l.SetVectorMask(vectorMask({{0, 0}, {double((60 + w) * k), double(10 * k)}, {double(20 * k), double(80 * k)}},
                                           DPoint(x * k + 0.5, y * k)));
                l.SetChannels(ChannelSet(bits | 0x20000u));
            } else if (const int what = pick(3); what == 0) {
                const int dx = pick(41);
                const int dy = pick(41);
                l.VectorMaskRW()->Offset(DPoint((dx - 20) * k, (dy - 20) * k));
            } else if (what == 1) {
                l.SetChannels(ChannelSet(bits ^ 0x20000u));
            } else {
                l.SetVectorMask({});
                l.SetChannels(ChannelSet(bits & ~0x20000u));
            }
            break;
        }
        default: { // a new plane sharing most tiles
            PixelPlane::ptr_t plane(new PixelPlane(*l.GetPlane()));
            const uint8_t v = uint8_t(pick(256));
            plane->channelForWrite(13)->fillRect(IRect{0, 0, 30, 30}, &v);
            static_cast<RasterLayer&>(l).SetPlane(plane);
            break;
        }
        }
        if (anchors && activeRng() % 3 == 0) {
            const uint32_t ids[] = {0, 1, 2, 3, 4, 5, 6, 100};
            graph.SetActiveLayer(ids[activeRng() % 8]);
        }
        if (coarse && step % 7 == 3)
            view.zoom = zooms[size_t(pick(5))];
        doc = document();
        if (groupStart >= 0)
            for (const LayerEffect::ptr_t& e : group->Effects())
                if (e && !e->disabled) {
                    ++groupEffectSteps;
                    break;
                }
        graph.SetDocument(doc);
        const int restoredBefore = restores(graph.Nodes());
        graph.Validate(validation);
        restoredSteps += restores(graph.Nodes()) > restoredBefore ? 1 : 0;
        SCOPED_TRACE(::testing::Message() << "step " << step << ", edit " << edit);
        if (!coarse) {
            expectSamePlanes(graph.Composite(), composite(doc), 0, "incremental vs fresh");
        } else {
            // The level rendered, against a fresh graph rendering that level.
            const int level = graph.ShownLevel();
            cSceneGraph fresh;
            fresh.SetViewport(&view);
            fresh.SetDocument(doc);
            fresh.Validate(SGValidateAll);
            ASSERT_EQ(fresh.ShownLevel(), level);
            EXPECT_TRUE(graph.LevelStale(level).isEmpty());
            expectSamePlanes(graph.LevelComposite(level), fresh.LevelComposite(level), 0, "level: incremental vs fresh");
            coarseSteps += level > 0 ? 1 : 0;
            if (step % 10 == 9) // level 0 catches up with what the coarse validations left
                expectSamePlanes(*graph.ResultPlane(), composite(doc), 0, "level 0 after coarse validations");
        }
        graph.Validate(validation);
        EXPECT_TRUE(graph.LastRendered().isEmpty()) << "an unchanged document is recomposited";
    }
    if (coarse) {
        EXPECT_GT(coarseSteps, 5) << "rarely validated at a coarse level";
    }
    EXPECT_GT(groupEffectSteps, 3) << "the group rarely drew an effect";
    if (anchors) {
        EXPECT_GT(restoredSteps, 5) << "renders rarely started at an anchor";
    } else {
        EXPECT_EQ(restoredSteps, 0);
    }
    }
}

} // namespace SceneGraphTestFile
