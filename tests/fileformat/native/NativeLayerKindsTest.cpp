// The layer kinds beside groups and raster layers: smart objects with their
// planes and smart filters, text, text on a path, shapes and adjustment
// layers. A document holding every kind is saved and read back at every
// sample type and lossless codec (planes bit for bit, every stored field
// equal, a second save byte for byte the first); the records are checked
// at the byte level where the layout decides (stroke dashes, fill opacity,
// warps, smart-filter blocks, adjustment codes); older forms come from the
// fixture writer; hostile records fail cleanly. Text needs fonts, so the
// program makes Qt's GUI application on the offscreen platform.

#include "NativeFixtureWriter.h"
#include "NativeTestSupport.h"

#include "datastorage/paths/VPath.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/DocPath.h"
#include "document/core/Selection.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "fileformat/native/PelorLayerRecords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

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

// A test adjustment of a type id, with no parameters of its own.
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
    QFont font(QStringLiteral("Liberation Sans"), 12);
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
    // Without an adjustment: the kinds are not part of the program yet, and
    // the stored code of one is looked at byte for byte below.
    auto* layer = named(new AdjustLayer(), 6, QStringLiteral("Hue"));
    layer->SetMask(DataChannel::shared_ptr_t(new DataChannel(patternChannel(kSize, -1, 80))));
    return Layer::ptr_t(layer);
}

NamedDocumentList everyKind(int type)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(kSize);
    document->SetChannels(0x201C);
    document->SetColorType(type);
    // Bottom to top.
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
    const PixelPlane composite = *patternPlane(0x201C, c.type, kSize, 90);
    const QByteArray file = saveDocuments(saved, composite, c.codec, false);
    const NamedDocumentList loaded = loadDocuments(file);
    ASSERT_EQ(loaded.documents.size(), 1u);
    const DocumentData& before = *saved.documents[0].document;
    const DocumentData& after = *loaded.documents[0].document;
    ASSERT_EQ(after.Root()->Children().size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const Layer& a = *before.Root()->Children()[i];
        const Layer& b = *after.Root()->Children()[i];
        EXPECT_EQ(b.Id(), a.Id());
        EXPECT_EQ(b.Name(), a.Name());
        EXPECT_STREQ(b.metaObject()->className(), a.metaObject()->className());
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
    EXPECT_EQ(t1.document->defaultFont().pointSize(), 12);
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

    // The adjustment layer keeps its mask; the adjustment kinds are not part
    // of the program yet, so none is made.
    const auto& adjust = at<AdjustLayer>(after, 5);
    EXPECT_EQ(elementsOf(*adjust.Mask()), elementsOf(*at<AdjustLayer>(before, 5).Mask()));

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

} // namespace
