// The layer kinds beside groups and raster layers: smart objects with their
// planes and smart filters, text, text on a path, shapes and adjustment
// layers. A document holding every kind is saved and read back at every
// sample type and lossless codec (planes bit for bit, every stored field
// equal, the scene graph's composite the same, a second save byte for byte
// the first); the records are checked at the byte level where the layout
// decides (stroke dashes, fill opacity, warps, smart-filter blocks,
// adjustment codes); older forms come from the fixture writer; hostile
// records fail cleanly. Text needs fonts, so the
// program makes Qt's GUI application on the offscreen platform.

#include "NativeFixtureWriter.h"
#include "NativeTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WorkMeasures.h"

#include "datastorage/paths/VPath.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/DocPath.h"
#include "datastorage/core/ImageLimits.h"
#include "document/core/Selection.h"
#include "document/adjustments/AdjustmentKinds.h"
#include "document/adjustments/CurvesLevels.h"
#include "document/adjustments/LUT3D.h"
#include "document/effects/ColorOverlay.h"
#include "document/effects/ColorStroke.h"
#include "document/effects/DropShadow.h"
#include "document/effects/Emboss.h"
#include "document/effects/InnerGlow.h"
#include "document/effects/InnerShadow.h"
#include "document/effects/OuterGlow.h"
#include "document/effects/Satin.h"
#include "document/layers/AdjustLayer.h"
#include "document/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "fileformat/native/PelorLayerRecords.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>

// The font configuration library keeps a block it never frees (a known
// leak of that library, outside this program).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace {

using namespace Pelor::Test::Native;
using Pelor::DPoint;
using Pelor::IPoint;
using Pelor::ISize;
using Pelor::DataStorage::ColorExchange;
using Pelor::DataStorage::VPath;
using Pelor::DataStorage::VPaths;
using namespace Pelor::Document;

void app()
{
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_fileformat_native_layers";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

const ISize kSize(160, 120);

// A test adjustment of a type id, of no kind's class: it has no parameters
// of its own, and the writer no layout for it.
class TypedAdjustment : public Adjustment {
public:
    explicit TypedAdjustment(int type) : m_type(type) {}
    TypedAdjustment* Clone() const override { return new TypedAdjustment(*this); }
    void ResetToDefaults() override {}
    int Type() const override { return m_type; }
    void Apply(const PixelPlane&, PixelPlane&, const Pelor::DataStorage::ChannelRegions&, int,
               Pelor::DataStorage::ProgressData*, AdjustmentCache*) const override
    {
    }

private:
    int m_type;
};

VPaths::shared_ptr_t rectangleAndCurve(double w, double h)
{
    VPaths::shared_ptr_t list(new VPaths());
    VPath::shared_ptr_t box(new VPath());
    box->moveTo(0, 0);
    box->lineTo(w, 0);
    box->lineTo(w, h);
    box->lineTo(0, h);
    box->setClosed(true);
    VPath::shared_ptr_t curve(new VPath());
    curve->moveTo(w * 0.2, h * 0.5);
    curve->cubicTo(DPoint(w * 0.4, 0), DPoint(w * 0.6, h), DPoint(w * 0.8, h * 0.5));
    curve->setKind(VPath::Subtract);
    curve->setName("curve");
    list->push_back(box);
    list->push_back(curve);
    return list;
}

DocPath::ptr_t linePath(double x0, double y0, double x1, double y1)
{
    DocPath::ptr_t path(new DocPath());
    path->SetName(QStringLiteral("Baseline"));
    DocPath::sDataHolder& data = *path->SetModified();
    VPath::shared_ptr_t p(new VPath());
    p->moveTo(x0, y0);
    p->cubicTo(DPoint((x0 + x1) / 2, y0 - 30), DPoint((x0 + x1) / 2, y1 + 30), DPoint(x1, y1));
    data.paths->push_back(p);
    DocPath::NormalizeOrigin(data, LayerXForm());
    DocPath::Render(data, nullptr);
    return path;
}

ColorExchange rgb(float r, float g, float b)
{
    ColorExchange c(Pelor::DataStorage::ColorSpace_RGB);
    c.values[0] = r;
    c.values[1] = g;
    c.values[2] = b;
    c.values[3] = 1.0f;
    return c;
}

template <class L>
L* named(L* layer, uint32_t id, const QString& name)
{
    layer->SetId(id);
    layer->SetName(name);
    layer->SetChannels(0x201C);
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    return layer;
}

Layer::ptr_t textLayer()
{
    auto* layer = named(new TextLayer(), 1, QStringLiteral("Title"));
    TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder());
    data->document->setHtml(
        QStringLiteral("<p style='font-family:Liberation Sans; font-size:20pt'>Paint <b>me</b></p>"));
    // A size of no whole points (10 pixels at 96 dpi), as the SVG reader
    // gives its texts.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(7.5);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferQuality | QFont::PreferAntialias));
    data->document->setDefaultFont(font);
    data->frameWidth = 120.5;
    data->frameHeight = 60.25;
    data->document->setTextWidth(data->frameWidth);
    data->params.angle = 8.5f;
    data->params.scaleX = 1.25;
    data->params.shearX = 0.125;
    data->origin = DPoint(12.75, 20.5);
    data->SetDPI(96, 96);
    data->warp.style = 3;
    data->warp.bend = 20;
    data->warp.horizontalDistortion = -10;
    data->UpdateWarpBounds();
    layer->SetData(data);
    const DPoint at = data->GetWarpedOrigin();
    layer->SetPosition(at.x, at.y);
    return Layer::ptr_t(layer);
}

Layer::ptr_t shapesLayer()
{
    auto* layer = named(new ShapesLayer(), 2, QStringLiteral("Shapes"));
    ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder());
    data->paths = rectangleAndCurve(70, 40);
    data->position = DPoint(20.5, 10.25);
    data->xformParams.angle = 15;
    data->xformParams.scaleY = 0.8;
    data->xformParams.perspectiveX = 0.0005;
    data->fill.mode = 2;
    data->fill.gradientType = 1;
    data->fill.opacity = 80;
    data->fill.reverse = true;
    data->fill.offsetX = 0.25;
    data->fill.angle = 30;
    data->fill.scale = 0.75;
    data->fill.alignWithLayer = false;
    data->fill.gradient.smooth = 70;
    data->stroke.mode = 1;
    data->stroke.width = 3;
    data->stroke.style = 6;
    data->stroke.dashes = {4, 2};
    data->stroke.capStyle = 0x20;
    data->stroke.joinStyle = 0x40;
    data->stroke.color = rgb(0.25f, 0.5f, 0.75f);
    data->stroke.opacity = 60;
    layer->SetData(data);
    const double e = data->GetStrokeExtent();
    layer->SetPosition(data->position.x - e, data->position.y - e);
    return Layer::ptr_t(layer);
}

Layer::ptr_t textOnPathLayer()
{
    auto* layer = named(new TextOnPathLayer(), 3, QStringLiteral("Along"));
    TextOnPathLayer::sDataHolder::ptr_t data(new TextOnPathLayer::sDataHolder());
    data->text = QStringLiteral("Along the line");
    data->fontFamily = QStringLiteral("Liberation Sans");
    data->pointSize = 14;
    data->weight = 75;
    data->italic = true;
    data->capitalization = 1;
    data->orientation = 4;
    data->alignment = 1;
    data->offset = 3;
    data->baselineShift = 2;
    data->letterSpacing = 1;
    data->dpiX = 96;
    data->dpiY = 120;
    data->startFraction = 0.125;
    data->endFraction = 0.875;
    data->fill.color = rgb(0.9f, 0.1f, 0.2f);
    data->fill.opacity = 37;
    data->stroke.mode = 2;
    data->path = linePath(10, 60, 150, 80);
    layer->SetData(data);
    return Layer::ptr_t(layer);
}

Layer::ptr_t smartObject(int type, bool embedded)
{
    auto* layer = named(new SmartObjectLayer(), embedded ? 4 : 5, QStringLiteral("Placed"));
    const PixelPlane::ptr_t source = patternPlane(0x201C, type, ISize(64, 48), 70);
    layer->content = source;
    if (embedded) {
        layer->embedded = QByteArray("embedded file bytes\0\x01\x02", 22);
        layer->transformed = patternPlane(0x201C, type, ISize(80, 60), 71);
        layer->SetPlane(patternPlane(0x201C, type, ISize(80, 60), 72));
        layer->transform.angle = 30;
        layer->transform.scaleX = 1.25;
        layer->transform.shearY = -0.5;
        layer->transform.perspectiveY = 0.001;
        layer->origin = DPoint(5.5, 6.25);
        layer->SetFiltersOff(true);
        SmartFilterEntry blur;
        blur.filterName = QStringLiteral("GaussianBlur");
        blur.description = QStringLiteral("{FN}Gaussian Blur{FD}Softens");
        blur.settings = QByteArray("<settings radius=\"2.5\"/>");
        Selection::ptr_t mask(new Selection());
        mask->SetName(QStringLiteral("Smart Filter"));
        mask->SetMask(DataChannel::shared_ptr_t(new DataChannel(patternChannel(ISize(80, 60), -1, 73))));
        blur.mask = mask;
        LayerCombiner::ptr_t combiner(new LayerCombiner());
        combiner->SetMode(5);
        combiner->SetOpacity(0.5f);
        blur.combiner = combiner;
        SmartFilterEntry off;
        off.enabled = 1;
        off.filterName = QStringLiteral("Invert");
        off.combiner = LayerCombiner::ptr_t(new LayerCombiner());
        layer->filters = {blur, off};
    } else {
        layer->linkPath = QStringLiteral("/nowhere/placed.png");
        layer->linkSize = 123456;
        layer->linkTime = QDateTime::fromMSecsSinceEpoch(1700000000123);
        layer->transformed = source;
        layer->SetPlane(source);
    }
    layer->SetPosition(10.25, -3.5);
    // Its bounds current, as the workspace keeps them; a displayed plane of
    // its own leaves them to be found from it.
    layer->SetBounds(layer->GetContentBounds(), true);
    if (embedded)
        layer->Invalidate();
    return Layer::ptr_t(layer);
}

Layer::ptr_t adjustmentLayer()
{
    // Levels with one entry (every kind's parameters are checked in the
    // adjustment records' own tests; the stored codes byte for byte below).
    auto* layer = named(new AdjustLayer(), 6, QStringLiteral("Hue"));
    auto* levels = static_cast<Adjustment_Levels*>(CreateAdjustment(0));
    levels->levels[3] = {0.125f, 0.875f, 1.25f, 0.0f, 1.0f};
    layer->SetAdjustment(Adjustment::ptr_t(levels));
    layer->SetMask(DataChannel::shared_ptr_t(new DataChannel(patternChannel(kSize, -1, 80))));
    return Layer::ptr_t(layer);
}

// An effect of the class with a few values away from its defaults.
template <class E>
LayerEffect::ptr_t kindsEffect(int size, const std::function<void(E&)>& more = {})
{
    auto* e = new E();
    if constexpr (!std::is_same_v<E, ColorOverlay>)
        e->params.size = size;
    if (more)
        more(*e);
    return LayerEffect::ptr_t(e);
}

// A group (id 7, with a stroke) holding a raster layer with effects of
// every other class (id 8) under a 3D lookup-table adjustment (id 9).
void addEffectsGroup(DocumentData& document, int type)
{
    auto* group = named(new LayerGroup(), 7, QStringLiteral("Effects"));
    group->InsertEffect(kindsEffect<ColorStroke>(2, [](ColorStroke& e) { e.params.position = 2; }), -1);
    Layer::ptr_t groupHeld(group);
    const uint32_t groupId = document.AddLayer(groupHeld, 0, 0, 1);

    auto* raster = named(new RasterLayer(), 8, QStringLiteral("Painted"));
    raster->SetPlane(patternPlane(0x201C, type, kSize, 23));
    raster->SetBounds(Pelor::IRect(kSize), true);
    raster->InsertEffect(kindsEffect<DropShadow>(6, [](DropShadow& e) {
                             e.params.angle = -45;
                             e.params.contour.SetPreset(3);
                         }),
                         -1);
    raster->InsertEffect(kindsEffect<InnerShadow>(4, [](InnerShadow& e) { e.params.color = rgb(0, 0, 1); }), -1);
    raster->InsertEffect(kindsEffect<Satin>(5, [](Satin& e) { e.params.invert = true; }), -1);
    raster->InsertEffect(kindsEffect<OuterGlow>(3, [](OuterGlow& e) { e.params.range = 70; }), -1);
    raster->InsertEffect(kindsEffect<InnerGlow>(3, [](InnerGlow& e) { e.SetDisabled(true); }), -1);
    raster->InsertEffect(kindsEffect<ColorOverlay>(0, [](ColorOverlay& e) {
                             e.params.combiner.Detach()->SetOpacity(0.25f);
                         }),
                         -1);
    for (BaseEmboss* e : {static_cast<BaseEmboss*>(new Emboss()), static_cast<BaseEmboss*>(new Bevel()),
                          static_cast<BaseEmboss*>(new Scarf())}) {
        e->params = e->ResetToDefaults();
        e->params.depth = 90;
        raster->InsertEffect(LayerEffect::ptr_t(e), -1);
    }
    Layer::ptr_t rasterHeld(raster);
    document.AddLayer(rasterHeld, groupId, 0, 1);

    auto* lut = new Adjustment_LUT3D();
    lut->params.Name = QStringLiteral("native-every-kind.cube");
    auto table = std::make_shared<cLUT_1D3_3D>();
    table->Resize3D(3);
    for (size_t i = 0; i < table->Grid3D.data.size(); ++i)
        table->Grid3D.data[i] = 1.0f - table->Grid3D.data[i] * 0.75f;
    table->Valid3D = true;
    table->UsedTables = 2;
    lut->params.Table = table;
    auto* adjust = named(new AdjustLayer(), 9, QStringLiteral("LUT"));
    adjust->SetAdjustment(Adjustment::ptr_t(lut));
    Layer::ptr_t adjustHeld(adjust);
    document.AddLayer(adjustHeld, groupId, 0, 1);
}

NamedDocumentList everyKind(int type)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(kSize);
    document->SetChannels(0x201C);
    document->SetColorType(type);
    // Bottom to top.
    addEffectsGroup(*document, type);
    for (Layer::ptr_t layer : {adjustmentLayer(), smartObject(type, false), smartObject(type, true),
                               textOnPathLayer(), shapesLayer(), textLayer()})
        document->AddLayer(layer, 0, 0, 1);
    NamedDocumentList list;
    list.documents.push_back(NamedDocument{document, QStringLiteral("Kinds")});
    list.current = 0;
    return list;
}

template <class L>
const L& at(const DocumentData& document, size_t index)
{
    const Layer& layer = *document.Root()->Children().at(index);
    const L* kind = qobject_cast<const L*>(&layer);
    EXPECT_TRUE(kind) << "layer " << index << " is " << layer.metaObject()->className();
    return *kind;
}

bool hasPixels(const PixelPlane::ptr_t& plane)
{
    if (!plane || plane->width() <= 0 || !plane->channel(13))
        return false;
    const std::vector<uint8_t> alpha = elementsOf(*plane->channel(13));
    return std::any_of(alpha.begin(), alpha.end(), [](uint8_t v) { return v != 0; });
}

void expectSameFill(const ShapesFill& a, const ShapesFill& b)
{
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_TRUE(a.color.isEqual(b.color, false));
    EXPECT_EQ(a.opacity, b.opacity);
    EXPECT_EQ(a.alignWithLayer, b.alignWithLayer);
    if (a.mode != 2)
        return;
    EXPECT_EQ(a.gradient.smooth, b.gradient.smooth);
    EXPECT_EQ(a.gradient.points.size(), b.gradient.points.size());
    EXPECT_EQ(a.gradientType, b.gradientType);
    EXPECT_EQ(a.reverse, b.reverse);
    EXPECT_EQ(a.offsetX, b.offsetX);
    EXPECT_EQ(a.angle, b.angle);
    EXPECT_EQ(a.scale, b.scale);
}

// The root group record of a document as the writer stores it.
QByteArray layerTreeBytes(const NamedDocument& document)
{
    Memory mem;
    FF::PelorFileStruct file(&mem.buffer);
    FF::WriteLayerRecord(file, *FF::MakeDocumentStruct(document)->root);
    return mem.data;
}

// Text, shapes and text-on-path layers drawn from their data into planes of
// the document's sample type, as the editor leaves them (the fixtures set
// their data alone).
void drawVectorKinds(DocumentData& document)
{
    using Buffers = Pelor::DataStorage::tBufferMgr<PixelPlane>;
    const int type = document.ColorType();
    for (const Layer::ptr_t& layer : document.Root()->Children()) {
        Buffers buffers;
        const auto plane = [&] { return PixelPlane::ptr_t(new PixelPlane(0x201C, type, ISize())); };
        if (auto* text = qobject_cast<TextLayer*>(layer.get())) {
            TextLayer::sDataHolder& data = *text->GetDataRW().Detach();
            data.plane = plane();
            data.Render(Pelor::DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr);
        } else if (auto* shapes = qobject_cast<ShapesLayer*>(layer.get())) {
            ShapesLayer::sDataHolder& data = *shapes->GetDataRW().Detach();
            data.plane = plane();
            data.Render(document.Size(), buffers, nullptr);
        } else if (auto* along = qobject_cast<TextOnPathLayer*>(layer.get())) {
            TextOnPathLayer::sDataHolder& data = *along->GetDataRW().Detach();
            data.plane = plane();
            data.needsRender = true;
            TextOnPathLayer::sDataHolder::UpdateLayout(*along, data, document.Size(), buffers, nullptr);
        }
    }
}

// The scene graph's composite of a document.
PixelPlane kindsComposite(const DocumentData::ptr_t& document)
{
    Pelor::Document::Detail::cSceneGraph graph;
    graph.SetDocument(document);
    graph.Validate(Pelor::Document::Detail::SGValidateSync);
    return graph.Composite();
}

struct KindsCase {
    int type;
    int codec;
};

class NativeLayerKinds : public ::testing::TestWithParam<KindsCase> {};

TEST_P(NativeLayerKinds, EveryKindComesBack)
{
    app();
    const KindsCase c = GetParam();
    const NamedDocumentList saved = everyKind(c.type);
    drawVectorKinds(*saved.documents[0].document);
    const PixelPlane composite = *patternPlane(0x201C, c.type, kSize, 90);
    const QByteArray file = saveDocuments(saved, composite, c.codec, false);
    const NamedDocumentList loaded = loadDocuments(file);
    ASSERT_EQ(loaded.documents.size(), 1u);
    const DocumentData& before = *saved.documents[0].document;
    const DocumentData& after = *loaded.documents[0].document;
    ASSERT_EQ(after.Root()->Children().size(), 7u);
    // Every layer with its effects, in order, those of the group's children
    // too.
    const auto sameLayers = [](LayerGroup::ChildList a, LayerGroup::ChildList b) {
        ASSERT_EQ(b.size(), a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(a[i]->Name().toStdString());
            EXPECT_EQ(b[i]->Id(), a[i]->Id());
            EXPECT_EQ(b[i]->Name(), a[i]->Name());
            EXPECT_STREQ(b[i]->metaObject()->className(), a[i]->metaObject()->className());
            if (qobject_cast<const AdjustLayer*>(a[i].get()))
                continue;
            ASSERT_EQ(b[i]->Effects().size(), a[i]->Effects().size());
            for (size_t k = 0; k < a[i]->Effects().size(); ++k) {
                EXPECT_TRUE(b[i]->Effects()[k]->IsEqual(a[i]->Effects()[k].get())) << k;
                EXPECT_EQ(b[i]->Effects()[k]->disabled, a[i]->Effects()[k]->disabled) << k;
            }
        }
    };
    sameLayers(before.Root()->Children(), after.Root()->Children());
    const auto* groupBefore = qobject_cast<const LayerGroup*>(before.Root()->Children()[6].get());
    const auto* groupAfter = qobject_cast<const LayerGroup*>(after.Root()->Children()[6].get());
    ASSERT_TRUE(groupBefore && groupAfter);
    EXPECT_EQ(groupBefore->Effects().size(), 1u);
    EXPECT_EQ(groupBefore->Children().at(1)->Effects().size(), 9u);
    sameLayers(groupBefore->Children(), groupAfter->Children());
    {
        // The lookup table comes back value for value.
        const auto* lutLayer = qobject_cast<const AdjustLayer*>(groupAfter->Children().at(0).get());
        ASSERT_TRUE(lutLayer);
        const auto* lut = dynamic_cast<const Adjustment_LUT3D*>(lutLayer->GetAdjustment().get());
        ASSERT_TRUE(lut && lut->params.Table);
        const auto* lut0 = dynamic_cast<const Adjustment_LUT3D*>(
            qobject_cast<const AdjustLayer*>(groupBefore->Children().at(0).get())->GetAdjustment().get());
        EXPECT_EQ(lut->params.Name, lut0->params.Name);
        EXPECT_EQ(lut->params.Table->Grid3D.data, lut0->params.Table->Grid3D.data);
        EXPECT_TRUE(lut->params.Table->Valid3D);
    }

    // Text: the frame, transform, position, resolution, warp, font and text.
    const auto& text = at<TextLayer>(after, 0);
    const TextLayer::sDataHolder& t0 = *at<TextLayer>(before, 0).Data();
    const TextLayer::sDataHolder& t1 = *text.Data();
    EXPECT_EQ(t1.frameWidth, t0.frameWidth);
    EXPECT_EQ(t1.frameHeight, t0.frameHeight);
    EXPECT_EQ(t1.params, t0.params);
    EXPECT_EQ(t1.origin, t0.origin);
    EXPECT_EQ(t1.dpiX, 96.0);
    EXPECT_EQ(t1.warp, t0.warp);
    EXPECT_EQ(t1.warpBounds, t0.warpBounds) << "the warp is rebuilt";
    EXPECT_EQ(t1.document->toPlainText(), t0.document->toPlainText());
    EXPECT_EQ(t1.document->defaultFont().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(t1.document->defaultFont().pointSizeF(), 7.5);
    EXPECT_EQ(text.Offset(), at<TextLayer>(before, 0).Offset());
    EXPECT_TRUE(hasPixels(text.GetPlane())) << "rendered from its data";

    // Shapes: geometry, fill with its gradient, stroke; rendered.
    const auto& shapes = at<ShapesLayer>(after, 1);
    const ShapesLayer::sDataHolder& s0 = *at<ShapesLayer>(before, 1).Data();
    const ShapesLayer::sDataHolder& s1 = *shapes.Data();
    EXPECT_EQ(s1.position, s0.position);
    EXPECT_EQ(s1.xformParams, s0.xformParams);
    expectSameFill(s1.fill, s0.fill);
    EXPECT_TRUE(s1.stroke == s0.stroke);
    ASSERT_EQ(s1.paths->size(), 2u);
    EXPECT_EQ((*s1.paths)[1]->points().size(), (*s0.paths)[1]->points().size());
    EXPECT_EQ((*s1.paths)[1]->name(), QByteArray("curve"));
    EXPECT_EQ(shapes.Offset(), at<ShapesLayer>(before, 1).Offset());
    EXPECT_TRUE(hasPixels(shapes.GetPlane()));

    // Text on a path: every setting and the path.
    const auto& along = at<TextOnPathLayer>(after, 2);
    const TextOnPathLayer::sDataHolder& p0 = *at<TextOnPathLayer>(before, 2).Data();
    const TextOnPathLayer::sDataHolder& p1 = *along.Data();
    EXPECT_EQ(p1.text, p0.text);
    EXPECT_EQ(p1.fontFamily, p0.fontFamily);
    EXPECT_EQ(std::make_tuple(p1.pointSize, p1.weight, p1.italic, p1.capitalization, p1.orientation, p1.alignment,
                              p1.offset, p1.baselineShift, p1.letterSpacing, p1.dpiX, p1.dpiY, p1.startFraction,
                              p1.endFraction),
              std::make_tuple(p0.pointSize, p0.weight, p0.italic, p0.capitalization, p0.orientation, p0.alignment,
                              p0.offset, p0.baselineShift, p0.letterSpacing, p0.dpiX, p0.dpiY, p0.startFraction,
                              p0.endFraction));
    expectSameFill(p1.fill, p0.fill);
    EXPECT_TRUE(p1.stroke == p0.stroke);
    ASSERT_TRUE(p1.path);
    EXPECT_EQ(p1.path->Data()->offsetX, p0.path->Data()->offsetX);
    EXPECT_EQ(elementsOf(p1.path->Data()->mask), elementsOf(p0.path->Data()->mask));
    EXPECT_TRUE(hasPixels(along.GetPlane())) << "laid out along the path and rendered";

    // The embedded smart object: data, transform, the three planes bit for
    // bit, the exact offset, the filters with their masks and combiners.
    const auto& placed = at<SmartObjectLayer>(after, 3);
    const auto& placed0 = at<SmartObjectLayer>(before, 3);
    EXPECT_EQ(placed.embedded, placed0.embedded);
    EXPECT_EQ(placed.transform, placed0.transform);
    EXPECT_EQ(placed.origin, placed0.origin);
    EXPECT_EQ(placed.Offset(), DPoint(10.25, -3.5));
    EXPECT_TRUE(placed.FiltersOff());
    EXPECT_TRUE(planesIdentical(*placed.content, *placed0.content));
    EXPECT_TRUE(planesIdentical(*placed.transformed, *placed0.transformed));
    EXPECT_TRUE(planesIdentical(*placed.RasterLayer::GetPlane(), *placed0.RasterLayer::GetPlane()));
    ASSERT_EQ(placed.filters.size(), 2u);
    const SmartFilterEntry& blur = placed.filters[0];
    EXPECT_EQ(blur.enabled, 0);
    EXPECT_EQ(blur.filterName, QStringLiteral("GaussianBlur"));
    EXPECT_EQ(blur.description, placed0.filters[0].description);
    EXPECT_EQ(blur.settings, placed0.filters[0].settings);
    EXPECT_EQ(blur.id, 0u) << "serial numbers are given anew";
    EXPECT_EQ(blur.combiner->Mode(), 5);
    EXPECT_EQ(blur.combiner->Opacity(), 0.5f);
    ASSERT_TRUE(blur.mask && blur.mask->GetMask());
    EXPECT_EQ(blur.mask->Name(), QStringLiteral("Smart Filter"));
    EXPECT_EQ(elementsOf(*blur.mask->GetMask()), elementsOf(*placed0.filters[0].mask->GetMask()));
    EXPECT_EQ(placed.filters[1].enabled, 1);
    EXPECT_FALSE(placed.filters[1].mask);

    // The linked one: the link as stored, one plane shared three ways.
    const auto& linked = at<SmartObjectLayer>(after, 4);
    EXPECT_EQ(linked.linkPath, QStringLiteral("/nowhere/placed.png"));
    EXPECT_EQ(linked.linkSize, 123456);
    EXPECT_EQ(linked.linkTime.toMSecsSinceEpoch(), 1700000000123);
    EXPECT_TRUE(linked.embedded.isEmpty());
    EXPECT_EQ(linked.content.get(), linked.transformed.get());
    EXPECT_EQ(linked.content.get(), linked.RasterLayer::GetPlane().get());
    EXPECT_TRUE(planesIdentical(*linked.content, *at<SmartObjectLayer>(before, 4).content));

    // The adjustment layer keeps its mask and its adjustment's kind.
    const auto& adjust = at<AdjustLayer>(after, 5);
    ASSERT_TRUE(adjust.GetAdjustment());
    EXPECT_EQ(adjust.GetAdjustment()->Type(), 0);
    EXPECT_TRUE(adjust.GetAdjustment()->IsEqual(at<AdjustLayer>(before, 5).GetAdjustment().get()));
    EXPECT_EQ(elementsOf(*adjust.Mask()), elementsOf(*at<AdjustLayer>(before, 5).Mask()));

    // The scene graph composites the reopened document as the saved one,
    // and the layers drawn from their data hold the same pixels.
    EXPECT_TRUE(planesIdentical(kindsComposite(loaded.documents[0].document), kindsComposite(saved.documents[0].document)));
    for (size_t i = 0; i < 3; ++i) {
        const PixelPlane::ptr_t& drawn = before.Root()->Children()[i]->GetPlane();
        const PixelPlane::ptr_t& read = after.Root()->Children()[i]->GetPlane();
        ASSERT_TRUE(drawn && read);
        EXPECT_TRUE(planesIdentical(*read, *drawn)) << "layer " << i;
    }

    // What was read is stored whole: saved and read once more, the layer
    // tree writes the same bytes (cached state such as bounds marks may
    // change on the first reading, never again).
    NamedDocumentList again = loaded;
    again.current = 0;
    const NamedDocumentList twice = loadDocuments(saveDocuments(again, composite, c.codec, false));
    ASSERT_EQ(twice.documents.size(), 1u);
    const QByteArray first = layerTreeBytes(loaded.documents[0]);
    const QByteArray second = layerTreeBytes(twice.documents[0]);
    int differ = 0;
    while (differ < std::min(first.size(), second.size()) && first[differ] == second[differ])
        ++differ;
    EXPECT_TRUE(first == second) << "sizes " << first.size() << " and " << second.size() << ", first difference at "
                                 << differ << ": " << first.mid(std::max(0, differ - 16), 48).toHex().toStdString()
                                 << " / " << second.mid(std::max(0, differ - 16), 48).toHex().toStdString();
}

const KindsCase kKindsCases[] = {{-1, 0}, {-1, 1}, {-1, 2}, {-2, 0}, {-2, 1},
                                 {-2, 2}, {-3, 0}, {-3, 1}, {-3, 2}};

std::string kindsName(const ::testing::TestParamInfo<KindsCase>& info)
{
    static const char* const types[] = {"", "UInt8", "UInt16", "Float"};
    return std::string(types[-info.param.type]) + "Codec" + std::to_string(info.param.codec);
}

INSTANTIATE_TEST_SUITE_P(TypesAndCodecs, NativeLayerKinds, ::testing::ValuesIn(kKindsCases), kindsName);

// The bytes of one layer record as the writer stores it, and its directory
// with the content base.
struct Record {
    QByteArray bytes;
    FF::BlockDirectory directory;
    uint64_t contentBase = 0;

    QByteArray sub(uint32_t id) const
    {
        for (const FF::BlockEntry& e : directory)
            if (e.id == id)
                return bytes.mid(int(contentBase + e.offset), int(e.size));
        return QByteArray();
    }
    bool has(uint32_t id) const { return FF::FindBlock(directory, id) != nullptr; }
};

FF::BlockDirectory directoryOfBytes(const QByteArray& bytes, uint64_t* contentBase)
{
    Memory mem(bytes);
    FF::PelorFileStruct file(&mem.buffer);
    FF::BlockFileStruct view(&file, 0, uint64_t(bytes.size()));
    const FF::BlockDirectory directory = FF::ReadBlockDirectory(view);
    uint32_t length = 0;
    std::memcpy(&length, bytes.constData() + bytes.size() - 4, 4);
    uint64_t blocks = 0;
    for (const FF::BlockEntry& e : directory)
        blocks += e.size;
    if (contentBase)
        *contentBase = uint64_t(bytes.size()) - (length + 4) - blocks;
    return directory;
}

Record recordOf(const FF::PelorLayerStruct& layer)
{
    Record r;
    Memory mem;
    FF::PelorFileStruct file(&mem.buffer);
    FF::WriteLayerRecord(file, layer);
    r.bytes = mem.data;
    r.directory = directoryOfBytes(r.bytes, &r.contentBase);
    return r;
}

FF::PelorLayerStruct::ptr structOf(Layer::ptr_t layer)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(kSize);
    document->SetChannels(0x201C);
    document->AddLayer(layer, 0, 0, 1);
    return FF::MakeDocumentStruct(NamedDocument{document, QString()})->root->children.at(0);
}

// The document of a file with one root child record.
DocumentData::ptr_t loadOne(const QByteArray& file, QString* error = nullptr)
{
    const NamedDocumentList list = loadDocuments(file, error);
    return list.documents.empty() ? DocumentData::ptr_t() : list.documents[0].document;
}

// The length of the common header of a layer of the name.
int commonHeader(const QString& name)
{
    LayerHeader header;
    header.name = name;
    return int(header.bytes().size());
}

TEST(NativeLayerRecords, FillOpacityAndStrokeDashes)
{
    app();
    Layer::ptr_t layer = shapesLayer();
    ShapesLayer::sDataHolder& data = *static_cast<ShapesLayer*>(layer.get())->GetDataRW().Detach();
    data.fill.mode = 1;
    data.fill.color = rgb(1, 0, 0);
    data.fill.opacity = 37;
    Record r = recordOf(*structOf(layer));
    const int kCommonHeader = commonHeader(layer->Name());
    // Fill: kind 1, the colour with the opacity as its alpha, align; the
    // stroke: kind, round cap 3, bevel join 2, width, colour, opacity, custom
    // dashes 6 with their count and lengths.
    const QByteArray expected = Bytes()
                                    .u8(1)
                                    .raw(rgbColor(1, 0, 0, 0.37f))
                                    .u8(0)
                                    .u8(1)
                                    .u8(3)
                                    .u8(2)
                                    .i32(3)
                                    .raw(rgbColor(0.25f, 0.5f, 0.75f))
                                    .i32(60)
                                    .u8(6)
                                    .u32(2)
                                    .f32(4)
                                    .f32(2);
    EXPECT_EQ(r.bytes.mid(kCommonHeader, expected.size()).toHex(), expected.toHex());
    EXPECT_FALSE(r.has(31)) << "no gradient blocks for a solid fill";
    EXPECT_TRUE(r.has(38));

    // A solid pen is stored as 1 without a count.
    const int dashed = r.bytes.size();
    data.stroke.style = 1;
    r = recordOf(*structOf(layer));
    EXPECT_EQ(r.bytes.mid(kCommonHeader + expected.size() - 13, 1).toHex(), QByteArray("01"));
    EXPECT_EQ(dashed - r.bytes.size(), 12);

    // Read back: opacity 37 and an opaque colour.
    const DocumentData::ptr_t back = loadOne(documentFile({{0x80000b, r.bytes}}));
    ASSERT_TRUE(back);
    const ShapesLayer::sDataHolder& read = *at<ShapesLayer>(*back, 0).Data();
    EXPECT_EQ(read.fill.opacity, 37);
    EXPECT_EQ(read.fill.color.values[3], 1.0f);
    EXPECT_EQ(read.stroke.style, 1);
}

// SVG's miter join keeps its limit through the format (block 0x7F0004 of
// the private range; earlier files have it as 55); the plain miter join
// stores none, and a record without the block reads as the plain join.
TEST(NativeLayerRecords, SvgMiterJoinKeepsItsLimit)
{
    app();
    Layer::ptr_t layer = shapesLayer();
    ShapesLayer::sDataHolder& data = *static_cast<ShapesLayer*>(layer.get())->GetDataRW().Detach();
    data.stroke.joinStyle = ShapesStroke::kSvgMiterJoin;
    data.stroke.miterLimit = 2.5f;
    Record r = recordOf(*structOf(layer));
    EXPECT_TRUE(r.has(0x7F0004));
    EXPECT_FALSE(r.has(55));
    EXPECT_EQ(r.sub(0x7F0004).toHex(), Bytes().f32(2.5f).data.toHex());
    DocumentData::ptr_t back = loadOne(documentFile({{0x80000b, r.bytes}}));
    ASSERT_TRUE(back);
    EXPECT_EQ(at<ShapesLayer>(*back, 0).Data()->stroke, data.stroke);
    BlockTree earlier = blockTree(r.bytes, 0x80000b);
    earlier.find(0x7F0004)->id = 55;
    back = loadOne(documentFile({{0x80000b, earlier.bytes()}}));
    ASSERT_TRUE(back);
    EXPECT_EQ(at<ShapesLayer>(*back, 0).Data()->stroke, data.stroke) << "the earlier id";

    data.stroke.joinStyle = 0x00;
    data.stroke.miterLimit = 4.0f;
    r = recordOf(*structOf(layer));
    EXPECT_FALSE(r.has(0x7F0004));
    back = loadOne(documentFile({{0x80000b, r.bytes}}));
    ASSERT_TRUE(back);
    EXPECT_EQ(at<ShapesLayer>(*back, 0).Data()->stroke, data.stroke);
}

// A stroke width with a fraction (a file's 2.83 px, 0.4 px) keeps it in
// block 0x7F0009 of the private range beside the stroke record's whole
// width (the nearest, at least 1, which older readers draw); a whole width
// stores no block. Read back, the stroke is the one saved.
TEST(NativeLayerRecords, AStrokeWidthWithAFractionKeepsIt)
{
    app();
    Layer::ptr_t layer = shapesLayer();
    ShapesLayer::sDataHolder& data = *static_cast<ShapesLayer*>(layer.get())->GetDataRW().Detach();
    data.fill.mode = 1;
    data.fill.color = rgb(1, 0, 0);
    data.fill.opacity = 100;
    // The fill record (kind, colour, align), then the stroke's kind, cap and
    // join before its width.
    const int widthAt = commonHeader(layer->Name()) + int(rgbColor(1, 0, 0).size()) + 2 + 3;
    for (const auto& [width, whole] : {std::pair<float, int32_t>{2.83f, 3}, {0.4f, 1}, {7.5f, 8}, {3.0f, 3}}) {
        SCOPED_TRACE(width);
        data.stroke.width = width;
        const Record r = recordOf(*structOf(layer));
        EXPECT_EQ(r.bytes.mid(widthAt, 4).toHex(), Bytes().i32(whole).data.toHex()) << "the record's whole width";
        EXPECT_EQ(r.has(0x7F0009), width != float(whole));
        if (width != float(whole)) {
            EXPECT_EQ(r.sub(0x7F0009).toHex(), Bytes().f32(width).data.toHex());
        }
        const DocumentData::ptr_t back = loadOne(documentFile({{0x80000b, r.bytes}}));
        ASSERT_TRUE(back);
        EXPECT_EQ(at<ShapesLayer>(*back, 0).Data()->stroke, data.stroke);
    }
}

// A text's letter spacing (block 0x7F0010) and kind of smoothing (block
// 0x7F0011), which its HTML does not hold, come back; damaged, each is a
// damage line naming the layer and the block, and the text is read
// unspaced, or smooth, as older readers read it.
TEST(NativeLayerRecords, ATextsLetterSpacingAndSmoothingComeBackOrAreToldDamaged)
{
    app();
    constexpr uint32_t kText = 0x800018, kSpacing = 0x7F0010, kSmoothing = 0x7F0011;
    auto* text = named(new TextLayer(), 1, QStringLiteral("Wide"));
    TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder());
    QTextCursor cursor(data->document);
    QTextCharFormat spaced;
    spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    spaced.setFontLetterSpacing(1.5);
    QTextCharFormat unkerned;
    unkerned.setFontKerning(false);
    cursor.insertText(QStringLiteral("ab"), unkerned);
    cursor.insertText(QStringLiteral("cdef"), spaced);
    data->smoothing = TextLayer::sDataHolder::Crisp;
    text->SetData(data);
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(kSize);
    document->SetChannels(0x201C);
    Layer::ptr_t layer(text);
    document->AddLayer(layer, 0, 0, 1);
    NamedDocumentList list;
    list.documents.push_back({document, QString()});
    list.current = 0;
    const QByteArray file = saveDocuments(list, *patternPlane(0x201C, -1, kSize, 1), 2, false);
    const auto block = [](uint32_t id, const QByteArray& bytes) {
        return [id, bytes](BlockTree& record) { record.find(id)->header = bytes; };
    };
    const QByteArray run = Bytes().u32(1).u32(2).u32(4).u8(1).f64(1.5).data;
    const struct {
        const char* name;
        std::function<void(BlockTree&)> change;
        const char* words;
        double spacing;
        int smoothing;
        // The start's kerning switched off comes back.
        bool kerningOff;
    } cases[] = {
        {"intact", {}, nullptr, 1.5, TextLayer::sDataHolder::Crisp, true},
        {"the spacing as written", block(kSpacing, run), nullptr, 1.5, TextLayer::sDataHolder::Crisp, false},
        {"a run short of its bytes", block(kSpacing, run.left(20)), "holds 20 bytes, where its layout has 21", 0,
         TextLayer::sDataHolder::Crisp, false},
        {"a block without its count", block(kSpacing, QByteArray(3, '\0')), "the letter spacing and kerning of the text", 0,
         TextLayer::sDataHolder::Crisp, false},
        {"a run past the text", block(kSpacing, Bytes().u32(1).u32(2).u32(5).u8(1).f64(1.5).data),
         "the characters 2 to 7 of 6", 0, TextLayer::sDataHolder::Crisp, false},
        {"a kind of run of no meaning", block(kSpacing, Bytes().u32(1).u32(2).u32(4).u8(3).f64(1.5).data),
         "of kind 3; the text is read unspaced", 0, TextLayer::sDataHolder::Crisp, false},
        {"a kerning neither off nor on", block(kSpacing, Bytes().u32(1).u32(2).u32(4).u8(2).f64(0.5).data),
         "the value 0.5 of kind 2", 0, TextLayer::sDataHolder::Crisp, false},
        {"a spacing not a number", block(kSpacing, Bytes().u32(1).u32(2).u32(4).u8(1).f64(std::nan("")).data),
         "the text is read unspaced", 0, TextLayer::sDataHolder::Crisp, false},
        {"a kind of smoothing of no meaning", block(kSmoothing, Bytes().u8(9).data),
         "the kind 9, where 1 to 5 are the kinds other than smooth", 1.5, TextLayer::sDataHolder::Smooth, true},
        {"a smoothing of two bytes", block(kSmoothing, Bytes().u8(1).u8(0).data), "the smoothing of the text", 1.5,
         TextLayer::sDataHolder::Smooth, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockTree tree = blockTree(file);
        if (c.change)
            tree.forEach([&](BlockTree& b) {
                if (b.id == kText)
                    c.change(b);
            });
        const LoadReport read = loadReporting(tree.bytes());
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        if (c.words) {
            ASSERT_EQ(read.warnings.size(), 1) << read.warnings.join('\n').toStdString();
            EXPECT_NE(read.warnings[0].indexOf(QLatin1String(c.words)), -1) << read.warnings[0].toStdString();
            EXPECT_NE(read.warnings[0].indexOf(QLatin1String("\"Wide\"")), -1) << read.warnings[0].toStdString();
        } else {
            EXPECT_TRUE(read.warnings.isEmpty()) << read.warnings.join('\n').toStdString();
        }
        const auto& back = at<TextLayer>(*read.document, 0);
        QTextCursor first(back.Data()->document);
        first.setPosition(1);
        EXPECT_FALSE(first.charFormat().hasProperty(QTextFormat::FontLetterSpacing)) << "the unspaced start";
        // The start's kerning, off, comes back with the block as written.
        EXPECT_EQ(first.charFormat().hasProperty(QTextFormat::FontKerning), c.kerningOff);
        EXPECT_FALSE(first.charFormat().fontKerning());
        QTextCursor later(back.Data()->document);
        later.setPosition(4);
        EXPECT_EQ(later.charFormat().fontLetterSpacing(), c.spacing);
        if (c.spacing != 0) {
            EXPECT_EQ(later.charFormat().fontLetterSpacingType(), QFont::AbsoluteSpacing);
        }
        EXPECT_EQ(int(back.Data()->smoothing), c.smoothing);
    }
}

// A warp is stored unless it is the default one (no style, bend 50, no
// distortions), so that a style without bend or distortion, or a bend of no
// style, comes back as set.
TEST(NativeLayerRecords, AWarpIsStoredUnlessItIsTheDefault)
{
    app();
    Layer::ptr_t layer = textLayer();
    auto* text = static_cast<TextLayer*>(layer.get());
    Record r = recordOf(*structOf(layer));
    EXPECT_EQ(r.sub(42).toHex(), Bytes().i32(20).i32(-10).i32(0).u8(3).u8(0).data.toHex());
    EXPECT_TRUE(r.has(8) && r.has(7));
    sTextWarp& warp = text->GetDataRW().Detach()->warp;
    warp.bend = 0;
    warp.horizontalDistortion = 0;
    r = recordOf(*structOf(layer));
    EXPECT_EQ(r.sub(42).toHex(), Bytes().i32(0).i32(0).i32(0).u8(3).u8(0).data.toHex())
        << "style 3 without bend or distortion";
    warp.style = 0;
    r = recordOf(*structOf(layer));
    EXPECT_EQ(r.sub(42).toHex(), Bytes().i32(0).i32(0).i32(0).u8(0).u8(0).data.toHex()) << "a bend of 0, no style";
    warp = sTextWarp();
    r = recordOf(*structOf(layer));
    EXPECT_FALSE(r.has(42)) << "the default warp";
}

TEST(NativeLayerRecords, SmartObjectHeaderAndFilterBlocks)
{
    app();
    const Record embedded = recordOf(*structOf(smartObject(-1, true)));
    const int kCommonHeader = commonHeader(QStringLiteral("Placed"));
    // The common header holds the floored offset, the own header the exact
    // one; embedded data and no link fields.
    Memory mem(embedded.bytes);
    FF::PelorFileStruct file(&mem.buffer);
    FF::BlockFileStruct view(&file, 0, uint64_t(embedded.bytes.size()));
    const FF::PelorLayerStruct::ptr header = FF::ReadLayerHeader(view);
    EXPECT_EQ(header->offsetX, 10);
    EXPECT_EQ(header->offsetY, -4);
    EXPECT_EQ(view.ReadU8(), 1);
    EXPECT_EQ(view.ReadU64(), 22u);
    view.Seek(view.Pos() + 22 + 4 + 6 * 8 + 2 * 8);
    EXPECT_EQ(view.ReadDouble(), 10.25);
    EXPECT_EQ(view.ReadDouble(), -3.5);
    EXPECT_EQ(view.ReadU8(), 1) << "smart filters off";
    EXPECT_EQ(uint64_t(view.Pos()), embedded.contentBase);
    EXPECT_TRUE(embedded.has(0x800020) && embedded.has(0x800021) && embedded.has(0x800002));

    // Two filters, the first with a mask: two records, the first ending
    // with the mask and a one-entry directory, the second with an empty
    // directory of 8 bytes.
    const QByteArray filters = embedded.sub(0x800022);
    uint64_t base = 0;
    const FF::BlockDirectory list = directoryOfBytes(filters, &base);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 0x800023u);
    EXPECT_EQ(list[1].id, 0x800023u);
    const QByteArray first = filters.mid(int(list[0].offset), int(list[0].size));
    const QByteArray second = filters.mid(int(list[1].offset), int(list[1].size));
    const FF::BlockDirectory firstDirectory = directoryOfBytes(first, nullptr);
    ASSERT_EQ(firstDirectory.size(), 1u);
    EXPECT_EQ(firstDirectory[0].id, 0x80000eu);
    EXPECT_EQ(second.right(8).toHex(), Bytes().u32(0).u32(4).data.toHex());
    EXPECT_TRUE(directoryOfBytes(second, nullptr).empty());

    // A linked one with its planes shared writes only the source plane; an
    // empty link path is one zero unit.
    Layer::ptr_t linked = smartObject(-1, false);
    static_cast<SmartObjectLayer*>(linked.get())->linkPath.clear();
    const Record link = recordOf(*structOf(linked));
    EXPECT_TRUE(link.has(0x800020));
    EXPECT_FALSE(link.has(0x800021) || link.has(0x800002) || link.has(0x800022));
    EXPECT_EQ(int(link.contentBase), kCommonHeader + 1 + 2 + 8 + 8 + 4 + 6 * 8 + 4 * 8 + 1);
}

TEST(NativeLayerRecords, AdjustmentCodesAndTheirParametersBlock)
{
    app();
    const uint32_t codes[16] = {1, 2, 4, 10, 5, 3, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16};
    const int kCommonHeader = commonHeader(QStringLiteral("Hue"));
    for (int type = 0; type < 16; ++type) {
        Layer::ptr_t layer = adjustmentLayer();
        static_cast<AdjustLayer*>(layer.get())->SetAdjustment(Adjustment::ptr_t(new TypedAdjustment(type)));
        layer->SetMask(DataChannel::shared_ptr_t());
        const Record r = recordOf(*structOf(layer));
        uint32_t code = 0;
        std::memcpy(&code, r.bytes.constData() + kCommonHeader, 4);
        EXPECT_EQ(code, codes[type]) << "type " << type;
        const FF::BlockEntry* params = FF::FindBlock(r.directory, 34);
        ASSERT_TRUE(params) << "listed for every adjustment layer";
        EXPECT_EQ(params->size, 0u) << "a class of no kind has no layout";
        // Read back: the adjustment of the stored kind, when this build
        // makes that kind.
        const DocumentData::ptr_t back = loadOne(documentFile({{0x80000a, r.bytes}}));
        ASSERT_TRUE(back);
        const Adjustment::ptr_t& read = at<AdjustLayer>(*back, 0).GetAdjustment();
        const std::unique_ptr<Adjustment> made(CreateAdjustment(type));
        EXPECT_EQ(bool(read), bool(made)) << "type " << type;
        if (read) {
            EXPECT_EQ(read->Type(), type);
        }
    }

    // A 3D LUT layer (code 15) whose mask is 16 wide: the writer's 16 after
    // the code keeps the mask from being taken for it.
    {
        Layer::ptr_t layer = adjustmentLayer();
        auto* adjust = static_cast<AdjustLayer*>(layer.get());
        adjust->SetAdjustment(Adjustment::ptr_t(new TypedAdjustment(14)));
        adjust->SetMask(DataChannel::shared_ptr_t(new DataChannel(patternChannel(ISize(16, 16), -1, 5))));
        const Record r = recordOf(*structOf(layer));
        EXPECT_EQ(r.bytes.mid(kCommonHeader, 8).toHex(), Bytes().u32(15).u32(16).data.toHex());
        DocumentData::ptr_t document(new DocumentData());
        document->SetSize(ISize(16, 16));
        document->SetChannels(0x201C);
        document->AddLayer(layer, 0, 0, 1);
        NamedDocumentList list;
        list.documents.push_back(NamedDocument{document, QString()});
        const NamedDocumentList back = loadDocuments(saveDocuments(list, PixelPlane(0x201C, -1, ISize(16, 16)), 1));
        ASSERT_EQ(back.documents.size(), 1u);
        ASSERT_TRUE(at<AdjustLayer>(*back.documents[0].document, 0).Mask());
        EXPECT_EQ(elementsOf(*at<AdjustLayer>(*back.documents[0].document, 0).Mask()), elementsOf(*adjust->Mask()));
    }

    // After code 15 a 16 belongs to the header: the mask is found after it;
    // any other value stays for the sub-blocks.
    LayerHeader header;
    header.id = 7;
    const QByteArray maskBlock = uniformChannel(8, 8, -1, "\x80");
    for (const bool sixteen : {true, false}) {
        Bytes fields;
        fields.raw(header.bytes()).u32(15);
        if (sixteen)
            fields.u32(16);
        const QByteArray record = block(fields, {{26, maskBlock}, {34, QByteArray()}});
        QString error;
        const DocumentData::ptr_t back = loadOne(documentFile({{0x80000a, record}}), &error);
        ASSERT_TRUE(back) << error.toStdString();
        const auto& layer = at<AdjustLayer>(*back, 0);
        ASSERT_TRUE(layer.Mask());
        EXPECT_EQ(elementsOf(*layer.Mask()), std::vector<uint8_t>(64, 0x80));
        const std::unique_ptr<Adjustment> lut(CreateAdjustment(14));
        EXPECT_EQ(bool(layer.GetAdjustment()), bool(lut)) << "code 15 is the 3D LUT";
    }
}

// Older text and shapes records, written from the format's tables.
QByteArray textHeader(uint32_t recordId, int32_t offsetX, int32_t offsetY)
{
    LayerHeader header;
    header.id = 9;
    header.offsetX = offsetX;
    header.offsetY = offsetY;
    Bytes b;
    b.raw(header.bytes());
    if (recordId == 0x800018)
        b.f64(0).f64(0);
    else
        b.i32(0).i32(0);
    b.f32(5).f64(1).f64(1).f64(0.25).f64(0);
    if (recordId != 0x800009)
        b.f64(0.001).f64(0.002);
    if (recordId == 0x800018)
        b.f64(30.5).f64(40.25);
    return b.f64(72).f64(72).u8(1);
}

QByteArray fontBlock(const QString& family, float size, uint8_t style)
{
    return Bytes().utf16(family).f32(size).u32(75).u8(uint8_t(QFont::SmallCaps)).u8(style);
}

QByteArray htmlBlock(const QString& text)
{
    QByteArray units;
    for (QChar c : text)
        units.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return Bytes().u32(uint32_t(units.size())).raw(deflated(units));
}

TEST(NativeOlderLayerRecords, TextFormsFontsAndPositions)
{
    app();
    struct Case {
        uint32_t id;
        DPoint origin;
        double perspectiveX;
    };
    for (const Case& c : {Case{0x800018, DPoint(30.5, 40.25), 0.001}, Case{0x800011, DPoint(12, -3), 0.001},
                          Case{0x800009, DPoint(12, -3), 0}}) {
        const QByteArray record = block(textHeader(c.id, 12, -3), {{8, fontBlock(QStringLiteral("Liberation Serif"), 10.5f, 1 | 2 | 4 | 8)},
                                                                  {7, htmlBlock(QStringLiteral("<p>Old</p>"))}});
        QString error;
        const DocumentData::ptr_t back = loadOne(documentFile({{c.id, record}}), &error);
        ASSERT_TRUE(back) << error.toStdString();
        const TextLayer::sDataHolder& data = *at<TextLayer>(*back, 0).Data();
        EXPECT_EQ(data.origin, c.origin) << std::hex << c.id;
        EXPECT_EQ(data.params.shearX, 0.25);
        EXPECT_EQ(data.params.perspectiveX, c.perspectiveX);
        EXPECT_EQ(data.document->toPlainText(), QStringLiteral("Old"));
        const QFont font = data.document->defaultFont();
        EXPECT_EQ(font.family(), QStringLiteral("Liberation Serif"));
        EXPECT_EQ(font.pointSizeF(), 10.5) << "the point size is kept as stored, not truncated";
        EXPECT_TRUE(font.italic());
        EXPECT_EQ(font.capitalization(), QFont::SmallCaps);
        EXPECT_FALSE(font.underline()) << "underline and strike-out do not survive a text read";
        EXPECT_FALSE(font.strikeOut());
        EXPECT_EQ(int(font.styleStrategy()), 0xC0);
    }
    // A family that is not installed keeps its name (the font system draws
    // with its nearest family) and the stored capitalization; the text is
    // drawn.
    const QByteArray record = block(textHeader(0x800018, 0, 0),
                                    {{8, fontBlock(QStringLiteral("No Such Family 123"), 12, 0)},
                                     {7, htmlBlock(QStringLiteral("<p>Fallback</p>"))}});
    const DocumentData::ptr_t back = loadOne(documentFile({{0x800018, record}}, {}, {}, 200, 100));
    ASSERT_TRUE(back);
    const QFont font = at<TextLayer>(*back, 0).Data()->document->defaultFont();
    EXPECT_FALSE(QFontInfo(font).family().isEmpty());
    EXPECT_EQ(font.pointSizeF(), 12.0) << "a font drawn with another family keeps its size";
    EXPECT_EQ(font.capitalization(), QFont::SmallCaps);
    EXPECT_TRUE(hasPixels(at<TextLayer>(*back, 0).GetPlane()));
}

QByteArray solidFill() { return Bytes().u8(1).raw(rgbColor(0, 0, 1)).u8(1); }
QByteArray noStroke(int width = 0) { return Bytes().u8(width ? 1 : 0).u8(1).u8(1).i32(width).raw(rgbColor(0, 0, 0)).i32(100).u8(1); }

QByteArray shapesRecord(uint32_t id, int32_t offsetX, const SubBlocks& geometry, int strokeWidth = 0)
{
    LayerHeader header;
    header.id = id;
    header.offsetX = offsetX;
    header.offsetY = 7;
    return block(Bytes().raw(header.bytes()).raw(solidFill()).raw(noStroke(strokeWidth)), geometry);
}

// A closed square of the side at (x, y) in form 4 or 1.
QByteArray squareGeometry(int form, double x, double y, double side)
{
    Bytes b;
    if (form == 4)
        b.f64(50).f64(60).f32(0).f64(1).f64(1).f64(0).f64(0).f64(0).f64(0);
    else
        b.f32(0).f64(1).f64(1).f64(0).f64(0);
    b.u32(1);
    if (form == 4)
        b.u32(3).u32(4).f64(0.5).f64(0.5).u8(0).u8(1).u8(1);
    else
        b.u8(0).u8(1);
    b.u32(4);
    for (const auto& [px, py] : {std::pair{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}})
        b.f64(px).f64(py).u8(px == x && py == y ? 0 : 1);
    if (form == 4)
        b.cstr("square");
    return b;
}

TEST(NativeOlderLayerRecords, ShapesGeometryForms)
{
    app();
    // 38 wins over 33.
    DocumentData::ptr_t back = loadOne(documentFile(
        {{0x80000b, shapesRecord(1, 3, {{33, squareGeometry(1, 0, 0, 5)}, {38, squareGeometry(4, 0, 0, 20)}})}}));
    ASSERT_TRUE(back);
    const ShapesLayer::sDataHolder& current = *at<ShapesLayer>(*back, 0).Data();
    EXPECT_EQ(current.position, DPoint(50, 60));
    ASSERT_EQ(current.paths->size(), 1u);
    EXPECT_EQ((*current.paths)[0]->name(), QByteArray("square"));
    EXPECT_EQ((*current.paths)[0]->group(), 3);
    EXPECT_TRUE((*current.paths)[0]->flags() & VPath::Winding);
    EXPECT_TRUE(hasPixels(at<ShapesLayer>(*back, 0).GetPlane()));

    // Form 1 alone: no attributes, no name, odd-even; the origin is the
    // header's offset plus the stroke's reach (a 4-pixel miter stroke: 8).
    back = loadOne(documentFile({{0x80000b, shapesRecord(1, 3, {{33, squareGeometry(1, 0, 0, 5)}}, 4)}}));
    ASSERT_TRUE(back);
    const ShapesLayer::sDataHolder& old = *at<ShapesLayer>(*back, 0).Data();
    ASSERT_EQ(old.paths->size(), 1u);
    const VPath& square = *(*old.paths)[0];
    EXPECT_EQ(square.group(), 0);
    EXPECT_EQ(square.startIndex(), 0);
    EXPECT_TRUE(square.name().isEmpty());
    EXPECT_FALSE(square.flags() & VPath::Winding);
    EXPECT_EQ(old.position, DPoint(3 + 8, 7 + 8));
}

// An older text-on-path record linked to a shapes layer; without a text
// block when the text is null.
QByteArray textOnPathRecord(uint32_t id, uint32_t linked, const QString& text = QStringLiteral("Linked"))
{
    LayerHeader header;
    header.id = id;
    Bytes b;
    b.raw(header.bytes()).u32(linked).f64(72).f64(72).f64(1).f64(2).utf16(QStringLiteral("Liberation Sans"));
    b.i32(12).i32(50).u8(0).i32(0).i32(0).i32(0).u8(1).i32(0).i32(0).i32(0).i32(0);
    b.raw(solidFill()).raw(noStroke());
    if (text.isNull())
        return block(b, {});
    return block(b, {{6, Bytes().utf16(text).data}});
}

// A text's default size of any fraction of a point comes back as one size:
// the markup says the default font's size to six significant digits, so a
// stored size with more became a second size where the markup said none,
// which the next save wrote into every run of characters; each save of the
// same document then differed from the last. A record whose markup gives
// no size, read and saved, and that save read and saved again: the same
// bytes, with the stored size within the markup's precision.
TEST(NativeOlderLayerRecords, ATextsDefaultSizeOfAnyFractionComesBackAsTheSameFile)
{
    app();
    for (const float size : {7.5f, 10.518344f, 13.333333f, 12.123456789f, 99.99999f, 1234.5678f}) {
        SCOPED_TRACE(size);
        const QByteArray record = block(textHeader(0x800018, 0, 0),
                                        {{8, fontBlock(QStringLiteral("Liberation Serif"), size, 0)},
                                         {7, htmlBlock(QStringLiteral("<p>Old</p>"))}});
        QString error;
        const DocumentData::ptr_t read = loadOne(documentFile({{0x800018, record}}), &error);
        ASSERT_TRUE(read) << error.toStdString();
        EXPECT_NEAR(at<TextLayer>(*read, 0).Data()->document->defaultFont().pointSizeF(), size, size * 1e-5);
        const PixelPlane::ptr_t composite = patternPlane(0x201C, -1, read->Size(), 1);
        const auto saved = [&](const DocumentData::ptr_t& d) {
            NamedDocumentList list;
            list.documents.push_back({d, QString()});
            list.current = 0;
            return saveDocuments(list, *composite, 2, false);
        };
        const QByteArray first = saved(read);
        const DocumentData::ptr_t again = loadOne(first);
        ASSERT_TRUE(again);
        EXPECT_EQ(saved(again), first);
    }
}

TEST(NativeOlderLayerRecords, TextOnPathLinkedToAShapesLayer)
{
    app();
    const QByteArray shapes = shapesRecord(2, 0, {{38, squareGeometry(4, 0, 0, 80)}});
    QString error;
    const DocumentData::ptr_t back =
        loadOne(documentFile({{0x800015, textOnPathRecord(1, 2)}, {0x80000b, shapes}}, {}, {}, 200, 200), &error);
    ASSERT_TRUE(back) << error.toStdString();
    const auto& text = at<TextOnPathLayer>(*back, 1);
    const auto& square = at<ShapesLayer>(*back, 0);
    ASSERT_TRUE(text.Data()->path);
    EXPECT_EQ(text.Data()->path->Name(), square.Name());
    EXPECT_EQ(text.Data()->path->Data()->paths->size(), 1u);
    EXPECT_TRUE(hasPixels(text.GetPlane())) << "laid out along the shapes layer's path";
    EXPECT_FALSE(square.Flags() & Layer::Visible) << "the shapes layer is hidden";
    const auto& temporary = back->GetMetaSection("/TMP");
    EXPECT_FALSE(temporary && temporary->HasValue("PathLayerIds"));

    // A link to a raster layer, or to no layer, fails the whole load.
    for (const SubBlocks& children :
         {SubBlocks{{0x800015, textOnPathRecord(1, 2)}, {0x800007, block([] {
                                                              LayerHeader h;
                                                              h.id = 2;
                                                              return h.bytes();
                                                          }(), {{0x800002, planeBlock(0x4, {uniformChannel(8, 8, -1, "\x01")})}})}},
          SubBlocks{{0x800015, textOnPathRecord(1, 5)}}}) {
        // (Both records are of the form textOnPathRecord writes: read as
        // the oldest form, 0x800014, its bytes were a colour record of no
        // kind, which failed the load before any link was looked at.)
        error.clear();
        EXPECT_FALSE(loadOne(documentFile(children), &error));
        EXPECT_THAT(error.toStdString(),
                    testing::AllOf(IsRefusal("Damaged file!"),
                                   testing::HasSubstr(children.size() == 2
                                                          ? "(document 1 of 1 at byte 10: the text-on-path link \"1/2\" "
                                                            "names no shapes layer 2)"
                                                          : "(document 1 of 1 at byte 10: the text-on-path link \"1/5\" "
                                                            "names no shapes layer 5)")));
    }
}

// 20,000 text-on-path layers linked to as many shapes layers, half of each
// in a group, the links in both directions of the file order: each link was
// a search of the tree for either layer and a copy of the whole list of
// links before it (about forty seconds); now one walk and a list. Every
// text follows its own shapes layer, which is hidden, and the list is gone.
TEST(NativeOlderLayerRecords, TwentyThousandTextOnPathLinksResolveWithoutASearchEach)
{
    app();
    // Without text or geometry, so that the links' own cost shows.
    const auto text = [](uint32_t id, uint32_t linked) { return textOnPathRecord(id, linked, QString()); };
    const auto shapes = [](uint32_t id) {
        LayerHeader header;
        header.id = id;
        header.name = QStringLiteral("S%1").arg(id);
        return block(Bytes().raw(header.bytes()).raw(solidFill()).raw(noStroke()), {});
    };
    auto measure = [&](int n) {
        const uint32_t count = uint32_t(n);
        SubBlocks top, inner;
        for (uint32_t k = 0; k < count; ++k) {
            SubBlocks& into = k % 2 ? inner : top;
            // Texts 1, 3, 5... on shapes 2, 4, 6..., read before or after them.
            if (k % 3) {
                into.emplace_back(0x800015, text(2 * k + 1, 2 * k + 2));
                into.emplace_back(0x80000b, shapes(2 * k + 2));
            } else {
                into.emplace_back(0x80000b, shapes(2 * k + 2));
                into.emplace_back(0x800015, text(2 * k + 1, 2 * k + 2));
            }
        }
        LayerHeader group;
        group.id = 3 * count;
        top.emplace_back(0x800006, block(group.bytes(), inner));
        const QByteArray file = documentFile(top, {}, {}, 16, 16);
        QString error;
        DocumentData::ptr_t back;
        const uint64_t work = Pelor::Test::countedWork({&layerTreeWork, &documentIndexWork},
                                                       [&] { back = loadOne(file, &error); });
        if (!back) {
            ADD_FAILURE() << error.toStdString();
            return work;
        }
        // The layers by id, from one walk of the tree.
        std::map<uint32_t, const Layer*> byId;
        const std::function<void(const Layer&)> collect = [&](const Layer& layer) {
            byId.emplace(layer.Id(), &layer);
            if (layer.Kind() == Layer::GroupKind)
                for (const Layer::ptr_t& child : static_cast<const LayerGroup&>(layer).Children())
                    collect(*child);
        };
        collect(*back->Root());
        EXPECT_EQ(byId.size(), size_t(2 * count + 2));
        uint32_t followed = 0;
        for (uint32_t k = 0; k < count; ++k) {
            const auto* along = qobject_cast<const TextOnPathLayer*>(byId[2 * k + 1]);
            const Layer* path = byId[2 * k + 2];
            followed += along && path && along->Data()->path && along->Data()->path->Name() == path->Name() &&
                        !(path->Flags() & Layer::Visible);
        }
        EXPECT_EQ(followed, count);
        const auto& temporary = back->GetMetaSection("/TMP");
        EXPECT_FALSE(temporary && temporary->HasValue("PathLayerIds"));
        return work;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 4000 : 20000));
}

TEST(NativeOlderLayerRecords, APathNotAtTheOriginIsPlacedThroughItsTransform)
{
    app();
    // A work path whose square stands at (10, 20) with its origin at
    // (100, 50): read, the square starts at (0, 0) and its origin is the
    // corner it was drawn at, (110, 70), where its mask covers it.
    const QByteArray path = Bytes()
                                .utf16(QStringLiteral("Offset"))
                                .f64(100)
                                .f64(50)
                                .f32(0)
                                .f64(1)
                                .f64(1)
                                .f64(0)
                                .f64(0)
                                .f64(0)
                                .f64(0)
                                .raw(squareGeometry(4, 10, 20, 30).mid(16 + 4 + 6 * 8));
    const DocumentData::ptr_t back = loadOne(documentFile({}, {{40, path}}, {}, 256, 256));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Paths().size(), 1u);
    const DocPath::sDataHolder& data = *back->Paths()[0]->Data();
    EXPECT_EQ(data.paths->boundingRect(false), Pelor::DRect(0, 0, 30, 30));
    EXPECT_EQ(data.offsetX, 110);
    EXPECT_EQ(data.offsetY, 70);
    // The mask starts at the origin's integer part.
    ASSERT_GE(data.mask.width(), 31);
    ASSERT_GE(data.mask.height(), 31);
    const std::vector<uint8_t> mask = elementsOf(data.mask);
    const auto coverage = [&](int x, int y) { return mask[size_t(y) * size_t(data.mask.width()) + size_t(x)]; };
    EXPECT_EQ(coverage(15, 15), 255);
    EXPECT_EQ(coverage(29, 0), 255);
    EXPECT_EQ(coverage(31, 15), 0);
    EXPECT_EQ(coverage(15, 31), 0);
}

// Hostile records of these kinds: each fails cleanly with the format's
// text, or reads within the limits.
struct KindHostileCase {
    const char* name;
    std::function<QByteArray()> file;
    const char* error;
    // What the refusal's cause must say (the layer it names and what was
    // wrong); empty when the file reads.
    const char* cause = "";
};

QByteArray smartObjectFields(const std::function<void(Bytes&)>& data)
{
    LayerHeader header;
    header.id = 1;
    Bytes b;
    b.raw(header.bytes());
    data(b);
    b.f32(0).f64(1).f64(1).f64(0).f64(0).f64(0).f64(0).f64(0).f64(0).f64(0).f64(0).u8(0);
    return b;
}

QByteArray onePlane() { return planeBlock(0x2000, {uniformChannel(8, 8, -1, "\xff")}); }

const KindHostileCase kKindCases[] = {
    {"embedded data longer than the record",
     [] {
         return documentFile({{0x800019, block(smartObjectFields([](Bytes& b) { b.u8(1).u64(0xFFFFFFFFFFull); }),
                                               {{0x800020, onePlane()}})}});
     },
     "Damaged file!", "(document 1 of 1 at byte 10: layer 1 of 1, a smart-object record at byte 84: the length "
                      "1,099,511,627,775 at byte 136 is more than the 132 bytes left in block 0x800019 at byte 84)"},
    {"a smart object without source plane",
     [] {
         return documentFile({{0x800019, block(smartObjectFields([](Bytes& b) { b.u8(0).utf16({}).u64(0).u64(0); }),
                                               {{0x800002, onePlane()}})}});
     },
     "Damaged file!", "a smart-object record at byte 84: block 0x800019 at byte 84 lists no source plane, block "
                      "0x800020)"},
    {"smart-filter settings longer than the record",
     [] {
         const QByteArray filter =
             block(Bytes().u8(0).utf16(QStringLiteral("F")).utf16({}).u64(0x7FFFFFFFull).u32(2).f32(1), {});
         return documentFile(
             {{0x800019, block(smartObjectFields([](Bytes& b) { b.u8(0).utf16({}).u64(0).u64(0); }),
                               {{0x800020, onePlane()}, {0x800022, block({}, {{0x800023, filter}})}})}});
     },
     "Damaged file!", "the length 2,147,483,647 at byte 277 is more than the 16 bytes left in block 0x800023 at byte "
                      "270)"},
    {"more dashes than the record holds",
     [] {
         LayerHeader header;
         header.id = 1;
         const QByteArray stroke = Bytes().u8(1).u8(1).u8(1).i32(2).raw(rgbColor(0, 0, 0)).i32(100).u8(6).u32(0x40000000);
         return documentFile({{0x80000b, block(Bytes().raw(header.bytes()).raw(solidFill()).raw(stroke), {})}});
     },
     "Damaged file!", "a shapes record at byte 84: 1,073,741,824 stroke dashes of 4 bytes each from byte "},
    {"a dashed outline of length 1e78 under perspective",
     [] {
         // Perspective maps the far point near: the drawn area is small, the
         // outline to dash is not.
         LayerHeader header;
         header.id = 1;
         const QByteArray stroke = Bytes().u8(1).u8(1).u8(1).i32(3).raw(rgbColor(0, 0, 0)).i32(100).u8(6).u32(2).f32(4).f32(2);
         Bytes geometry;
         geometry.f64(20).f64(10).f32(0).f64(1).f64(1).f64(0).f64(0).f64(0.0005).f64(0).u32(1);
         geometry.u32(0).u32(0).f64(0.5).f64(0.5).u8(0).u8(1).u8(0).u32(3);
         geometry.f64(0).f64(0).u8(0).f64(1e78).f64(0).u8(1).f64(0).f64(40).u8(1).cstr("");
         return documentFile({{0x80000b, block(Bytes().raw(header.bytes()).raw(solidFill()).raw(stroke),
                                               {{38, geometry.data}})}});
     },
     ""},
    {"a text-on-path record cut short",
     [] { return documentFile({{0x800016, block(Bytes().raw(LayerHeader().bytes()).f64(72), {})}}); },
     "Read beyond of file!",
     // The header's 51 bytes, the 8 of a double and the directory's 8 end the
     // record at byte 84 + 67.
     "a text-on-path record at byte 84: a 2-byte value at byte 151 passes the end of block 0x800016 at byte 151)"},
    {"font size and frame that are not numbers, warp style 200",
     [] {
         Bytes fields;
         LayerHeader header;
         header.id = 1;
         fields.raw(header.bytes()).f64(std::nan("")).f64(1e300).f32(std::nanf("")).f64(1e300).f64(-1e300);
         fields.f64(0).f64(0).f64(0).f64(0).f64(INFINITY).f64(0).f64(-1).f64(1e9).u8(1);
         return documentFile({{0x800018, block(fields, {{8, fontBlock(QStringLiteral("Liberation Sans"), 1e30f, 0)},
                                                      {7, htmlBlock(QStringLiteral("<p>x</p>"))},
                                                      {42, Bytes().i32(100000).i32(0).i32(0).u8(200).u8(0).data}})}});
     },
     ""},
    {"shapes far beyond the picture limits",
     [] {
         return documentFile({{0x80000b, shapesRecord(1, 0, {{38, squareGeometry(4, 0, 0, 1e12)}}, 2000000000)}});
     },
     ""},
    {"a work path covering 30000 x 30000 pixels",
     [] {
         const QByteArray path = unnamedPathOpening().raw(squareGeometry(4, 0, 0, 30000).mid(16 + 4 + 6 * 8));
         return documentFile({}, {{40, path}});
     },
     ""},
    {"an adjustment code of another program", [] {
         return documentFile({{0x80000a, block(Bytes().raw(LayerHeader().bytes()).u32(0xDEADBEEF), {{34, QByteArray(5, '\x01')}})}});
     },
     ""},
};

class NativeLayerKindsHostile : public ::testing::TestWithParam<KindHostileCase> {};

TEST_P(NativeLayerKindsHostile, FailsCleanlyOrReadsWithinTheLimits)
{
    app();
    const KindHostileCase& c = GetParam();
    QString error;
    const NamedDocumentList list = loadDocuments(c.file(), &error);
    if (*c.error)
        EXPECT_THAT(error.toStdString(), testing::AllOf(IsRefusal(c.error), testing::HasSubstr(c.cause)));
    else
        EXPECT_EQ(error.toStdString(), "");
    for (const NamedDocument& named : list.documents)
        for (const Layer::ptr_t& layer : named.document->Root()->Children()) {
            const PixelPlane::ptr_t& plane = layer->GetPlane();
            if (plane && plane->width() > 0) {
                EXPECT_TRUE(Pelor::DataStorage::imageSizeAccepted(plane->width(), plane->height()));
            }
        }
}

std::string kindHostileName(const ::testing::TestParamInfo<KindHostileCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, NativeLayerKindsHostile, ::testing::ValuesIn(kKindCases), kindHostileName);

TEST(NativeLayerKindsHostileLinks, ALinkPathIsStoredNeverOpened)
{
    app();
    // The link names a pipe that no one writes: opening it would block.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray file = documentFile(
        {{0x800019, block(smartObjectFields([&](Bytes& b) { b.u8(0).utf16(fifo).u64(5).u64(6); }),
                          {{0x800020, onePlane()}})}});
    const DocumentData::ptr_t back = loadOne(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(at<SmartObjectLayer>(*back, 0).linkPath, fifo);
}

} // namespace
