// Layered documents saved as PSD and PSB at 8, 16 and 32 bits: read back by
// our layered load (tree order, names, flags, offsets, combiners, "Blend
// If" ranges, pixels and masks exact), by psd-tools (every record, its
// pixels and mask) and by ImageMagick (the merged image); the tree rules of
// the layered load on hand-made records; files without layer records.

#include "tests/fileformat/native/NativeTestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "app/JobsPool.h"
#include "document/DocumentData.h"
#include "document/core/DocPath.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/ui/ShapesLayerUI.h"
#include "document/effects/OuterGlow.h"
#include "document/workspace/DocumentComposite.h"
#include "cmm/profile/ProfileMatch.h"
#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/TestSupport.h"
#include "fileformat/core/FileSaveOptionsPSD.h"

#include <QColor>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

namespace PsdDocumentTestFile {

namespace {

using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataChannel;
using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using Pelor::Test::Native::elementsOf;
using Pelor::Test::Native::patternChannel;
using Pelor::Test::Native::patternPlane;
using Pelor::Test::Native::planesIdentical;
using namespace Pelor::Test::Psd;

constexpr uint32_t kRgb = 0x201C;

Layer::ptr_t rasterLayer(const QString& name, int type, const ISize& size, IPoint offset, uint32_t seed)
{
    RasterLayer* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetName(name);
    raster->SetPlane(patternPlane(kRgb, type, size, seed));
    raster->SetChannels(kRgb);
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    raster->SetOffset(offset);
    return layer;
}

// A background, a closed group holding a masked layer with "Blend If"
// ranges, Multiply at half opacity, and a hidden layer clipped to it; the
// masked layer is the active one.
DocumentData::ptr_t makeDocument(int type)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(kRgb);
    document->SetColorType(type);
    document->SetSize(ISize(80, 60));
    Layer::ptr_t bottom = rasterLayer(QStringLiteral("Bottom"), type, ISize(80, 60), IPoint(0, 0), 1);
    document->AddLayer(bottom, 0, 0, 1);

    LayerGroup* group = new LayerGroup();
    Layer::ptr_t groupLayer(group);
    group->SetName(QStringLiteral("Folder"));
    group->SetFlags(group->Flags() | Layer::GroupCollapsed);
    group->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    const uint32_t groupId = document->AddLayer(groupLayer, 0, 0, 1);

    Layer::ptr_t masked = rasterLayer(QStringLiteral("Masked"), type, ISize(40, 30), IPoint(12, 9), 2);
    DataChannel::shared_ptr_t mask(new DataChannel(patternChannel(ISize(40, 30), -1, 7)));
    masked->SetMask(mask);
    masked->SetMaskOffset(IPoint(12, 9));
    // A linked, enabled vector mask: a triangle placed at (14, 11).
    Pelor::DataStorage::VPaths::shared_ptr_t triangle(new Pelor::DataStorage::VPaths);
    Pelor::DataStorage::VPath::shared_ptr_t outline(new Pelor::DataStorage::VPath);
    outline->moveTo(0, 0);
    outline->lineTo(24, 4);
    outline->lineTo(6, 18);
    outline->setClosed(true);
    triangle->push_back(outline);
    DocPath::ptr_t vector(new DocPath);
    DocPath::sDataHolder& shape = *vector->SetModified();
    shape.paths = triangle;
    shape.offsetX = 14;
    shape.offsetY = 11;
    masked->SetVectorMask(vector);
    masked->SetFlags(masked->Flags() | Layer::VectorMaskLinked);
    masked->SetChannels(kRgb | Layer::kMaskBit.bits() | Layer::kVectorMaskBit.bits());
    LayerCombiner::ptr_t multiply(new LayerCombiner());
    multiply->SetMode(11);
    multiply->SetOpacity(0.5f);
    masked->SetCombiner(multiply);
    LayerCombinerFilter::ptr_t filter(new LayerCombinerFilter());
    filter->ThisLayer = BlendIfRange{10, 20, 200, 240};
    filter->UnderlyingLayer = BlendIfRange{0, 5, 250, 255};
    masked->SetCombinerFilter(filter);
    const uint32_t maskedId = document->AddLayer(masked, groupId, 0, 1);

    Layer::ptr_t hidden = rasterLayer(QStringLiteral("Hidden"), type, ISize(20, 10), IPoint(50, 40), 3);
    hidden->SetVisible(false);
    hidden->SetFlags(hidden->Flags() | Layer::ClippedToBelow);
    document->AddLayer(hidden, groupId, 0, 1);

    ActiveLayers active;
    active.SetSingle(maskedId);
    document->SetActiveLayers(active);
    return document;
}

// The channel's samples as the psd-tools script prints them: integers, or
// floats with six digits.
QByteArray scaledSamples(const DataChannel& channel)
{
    const std::vector<uint8_t> bytes = elementsOf(channel);
    QByteArray out;
    const size_t n = size_t(channel.width()) * size_t(channel.height());
    for (size_t i = 0; i < n; ++i) {
        switch (channel.elementType()) {
        case -1: out += QByteArray::number(bytes[i]); break;
        case -2: out += QByteArray::number(reinterpret_cast<const uint16_t*>(bytes.data())[i]); break;
        default: out += QByteArray::number(double(reinterpret_cast<const float*>(bytes.data())[i]), 'g', 6); break;
        }
        out += ' ';
    }
    return out;
}

struct DocCase {
    const char* name;
    int type;
    uint16_t version;
};

const DocCase kDocCases[] = {
    {"psd8", -1, 1}, {"psd16", -2, 1}, {"psd32", -3, 1}, {"psb8", -1, 2}, {"psb16", -2, 2}, {"psb32", -3, 2},
};

class PsdDocuments : public ::testing::TestWithParam<DocCase> {};

TEST_P(PsdDocuments, SavedTreesLoadBackExactly)
{
    const DocCase& c = GetParam();
    const DocumentData::ptr_t document = makeDocument(c.type);
    const PixelPlane::ptr_t composite = patternPlane(kRgb, c.type, ISize(80, 60), 9);
    const QByteArray bytes = saveDocument(document, *composite, c.version);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(uint8_t(bytes[5]), c.version);

    const LoadedDocument loaded = loadDocument(bytes);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const DocumentData& back = *loaded.document;
    EXPECT_EQ(back.Size(), ISize(80, 60));
    EXPECT_EQ(back.ColorType(), c.type);
    EXPECT_EQ(back.Channels().bits(), kRgb);

    const auto& top = back.Root()->Children();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1]->Name(), QStringLiteral("Bottom"));
    auto* group = dynamic_cast<LayerGroup*>(top[0].get());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Name(), QStringLiteral("Folder"));
    EXPECT_TRUE(group->Flags() & Layer::GroupCollapsed);
    ASSERT_EQ(group->Children().size(), 2u);
    Layer& hidden = *group->Children()[0];
    Layer& masked = *group->Children()[1];
    EXPECT_EQ(hidden.Name(), QStringLiteral("Hidden"));
    EXPECT_EQ(masked.Name(), QStringLiteral("Masked"));
    EXPECT_FALSE(hidden.Flags() & Layer::Visible);
    EXPECT_TRUE(hidden.Flags() & Layer::ClippedToBelow);
    EXPECT_TRUE(masked.Flags() & Layer::Visible);
    EXPECT_EQ(hidden.Offset(), Pelor::DPoint(50, 40));
    EXPECT_EQ(masked.Offset(), Pelor::DPoint(12, 9));
    ASSERT_EQ(back.Active().layers.ids.size(), 1u);
    EXPECT_EQ(back.Active().layers.ids.front(), masked.Id());

    // Pixels exact, layer by layer.
    const DocumentData& original = *document;
    const LayerGroup& originalGroup = dynamic_cast<const LayerGroup&>(*original.Root()->Children()[0]);
    EXPECT_TRUE(planesIdentical(*top[1]->GetPlane(), *original.Root()->Children()[1]->GetPlane()));
    EXPECT_TRUE(planesIdentical(*masked.GetPlane(), *originalGroup.Children()[1]->GetPlane()));
    EXPECT_TRUE(planesIdentical(*hidden.GetPlane(), *originalGroup.Children()[0]->GetPlane()));

    // The mask, its place and the combiner.
    ASSERT_TRUE(masked.Mask());
    // The mask read at the file's depth holds the original's levels.
    EXPECT_EQ(elementsOf(*masked.Mask()),
              Pelor::Test::Native::elementsAs(*originalGroup.Children()[1]->Mask(), masked.Mask()->elementType()));
    EXPECT_EQ(masked.MaskOffset(), Pelor::DPoint(12, 9));
    EXPECT_TRUE(masked.Channels().bits() & Layer::kMaskBit.bits());
    ASSERT_TRUE(masked.Combiner());
    EXPECT_EQ(masked.Combiner()->Mode(), 11);
    // Opacity travels as a byte.
    EXPECT_FLOAT_EQ(masked.Combiner()->Opacity(), 128 / 255.0f);
    ASSERT_TRUE(masked.CombinerFilter());
    EXPECT_EQ(masked.CombinerFilter()->ThisLayer, (BlendIfRange{10, 20, 200, 240}));
    EXPECT_EQ(masked.CombinerFilter()->UnderlyingLayer, (BlendIfRange{0, 5, 250, 255}));
    EXPECT_FALSE(hidden.CombinerFilter());

    // The vector mask, in 8.24 fractions of the document.
    ASSERT_TRUE(masked.VectorMask() && masked.VectorMask()->Data() && masked.VectorMask()->Data()->paths);
    const DocPath::sDataHolder& vector = *masked.VectorMask()->Data();
    EXPECT_NEAR(vector.offsetX, 14, 1e-5);
    EXPECT_NEAR(vector.offsetY, 11, 1e-5);
    const Pelor::DRect box = vector.paths->boundingRect(true);
    EXPECT_NEAR(box.right - box.left, 24, 1e-5);
    EXPECT_NEAR(box.bottom - box.top, 18, 1e-5);
    EXPECT_TRUE(masked.Flags() & Layer::VectorMaskLinked);
    EXPECT_TRUE(masked.Channels().bits() & Layer::kVectorMaskBit.bits());
    EXPECT_FALSE(hidden.VectorMask());

    // The merged image is the composite handed to the save: its alpha
    // exactly, its colours over white within the rounding of the white
    // matte they are stored with.
    Loaded flat = loadBytes(bytes);
    ASSERT_TRUE(flat.ok) << flat.error.toStdString();
    EXPECT_EQ(planeBytes(flat.plane, 0x2000), planeBytes(*composite, 0x2000));
    const double level = c.type == -1 ? 1.0 / 255 : c.type == -2 ? 1.0 / 65535 : 1e-6;
    EXPECT_LE(maxDifferenceOverWhite(rgbaFloats(flat.plane), rgbaFloats(*composite)), level * 1.01);
}

// psd-tools reads every record of our files: names, kinds, boxes,
// visibility, blend keys and opacity, the pixels and masks of each layer (a
// vector mask rendered beside the user mask, which goes out as the real
// user mask).
TEST_P(PsdDocuments, PsdToolsReadsEveryRecordAndItsPixels)
{
    const DocCase& c = GetParam();
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is needed";
    const DocumentData::ptr_t document = makeDocument(c.type);
    const PixelPlane::ptr_t composite = patternPlane(kRgb, c.type, ISize(80, 60), 9);
    QTemporaryDir dir;
    const QString path = writeTemp(dir, c.version == 2 ? "doc.psb" : "doc.psd",
                                   saveDocument(document, *composite, c.version));
    QByteArray reference;
    ASSERT_TRUE(runPsdPython(
        QStringLiteral("from psd_tools import PSDImage\n"
                       "from psd_tools.constants import ChannelID\n"
                       "psd = PSDImage.open(sys.argv[1])\n"
                       "scale = {8: 255, 16: 65535}.get(psd.depth)\n"
                       "def fmt(a, s=None):\n"
                       "    s = s or scale\n"
                       "    a = a.reshape(-1).astype(np.float64)\n"
                       "    return ' '.join(('%d' % round(v * s)) if s else ('%.6g' % v) for v in a) + ' '\n"
                       "for layer in psd.descendants(include_clip=False):\n"
                       "    print(layer.name, layer.kind, layer.bbox, layer.visible, layer.blend_mode.name,\n"
                       "          layer.opacity, layer.clipping_layer)\n"
                       "    if layer.has_vector_mask():\n"
                       "        print('vector', [(round(k.anchor[1] * psd.width, 4), round(k.anchor[0] * psd.height, 4))\n"
                       "                         for p in layer.vector_mask.paths for k in p])\n"
                       "    if layer.kind == 'pixel':\n"
                       "        for ch in ('shape', 'color'):\n"
                       "            a = layer.numpy(ch)\n"
                       "            if a.ndim == 3:\n"
                       "                for k in range(a.shape[2]): print(fmt(a[:, :, k]))\n"
                       "            else: print(fmt(a))\n"
                       "    md = layer._record.mask_data\n"
                       "    if md is not None and md.flags.user_mask_from_render:\n"
                       "        print('rendered', layer.mask.bbox)\n"
                       "    if md is not None and md.real_flags is not None:\n"
                       "        image = layer.topil(ChannelID.REAL_USER_LAYER_MASK)\n"
                       "        box = (md.real_left, md.real_top, md.real_right, md.real_bottom)\n"
                       "        print('mask', box, fmt(np.asarray(image) / 255.0, 255))\n"
                       "    elif layer.mask is not None:\n"
                       "        print('mask', layer.mask.bbox, fmt(np.asarray(layer.mask.topil()) / 255.0, 255))\n"),
        {path}, &reference));

    const DocumentData& d = *document;
    const LayerGroup& group = dynamic_cast<const LayerGroup&>(*d.Root()->Children()[0]);
    QByteArray ours;
    const auto pixelLines = [&](const Layer& layer) {
        const PixelPlane& plane = *layer.GetPlane();
        QByteArray lines = scaledSamples(*plane.channel(13)) + '\n';
        for (int id : {2, 3, 4})
            lines += scaledSamples(*plane.channel(id)) + '\n';
        return lines;
    };
    ours += "Bottom pixel (0, 0, 80, 60) True NORMAL 255 False\n" + pixelLines(*d.Root()->Children()[1]);
    // A group's box is that of its visible layers.
    ours += "Folder group (12, 9, 52, 39) True NORMAL 255 False\n";
    ours += "Masked pixel (12, 9, 52, 39) True MULTIPLY 128 False\n";
    ours += "vector [(14.0, 11.0), (38.0, 15.0), (20.0, 29.0)]\n" + pixelLines(*group.Children()[1]);
    // The pixels reach past the vector mask: it goes out rendered too (over
    // its triangle's box), the user mask as the real user mask.
    ours += "rendered (14, 11, 38, 29)\n";
    ours += "mask (12, 9, 52, 39) " + scaledSamples(*group.Children()[1]->Mask()) + '\n';
    ours += "Hidden pixel (50, 40, 70, 50) False NORMAL 255 True\n" + pixelLines(*group.Children()[0]);
    // Line by line, the first difference shown around where it starts.
    const QList<QByteArray> theirs = reference.split('\n'), mine = ours.split('\n');
    EXPECT_EQ(theirs.size(), mine.size());
    for (int k = 0; k < std::min(theirs.size(), mine.size()); ++k) {
        if (theirs[k] == mine[k])
            continue;
        int at = 0;
        while (at < theirs[k].size() && at < mine[k].size() && theirs[k][at] == mine[k][at])
            ++at;
        at = std::max(at - 40, 0);
        ADD_FAILURE() << "line " << k << " from " << at << ": psd-tools " << theirs[k].mid(at, 100).toStdString()
                      << "\n ours " << mine[k].mid(at, 100).toStdString();
        break;
    }
}

// ImageMagick decodes the merged image of our files.
TEST_P(PsdDocuments, ImageMagickDecodesTheMergedImage)
{
    const DocCase& c = GetParam();
    if (!haveMagick())
        GTEST_SKIP() << "ImageMagick is needed";
    if (c.type == -3)
        GTEST_SKIP() << "ImageMagick 6 reads no 32-bit PSD";
    const PixelPlane::ptr_t composite = patternPlane(0x1C, c.type, ISize(80, 60), 9);
    QTemporaryDir dir;
    const QString path = writeTemp(dir, c.version == 2 ? "doc.psb" : "doc.psd",
                                   saveDocument(makeDocument(c.type), *composite, c.version));
    const int depth = c.type == -1 ? 8 : 16;
    EXPECT_EQ(magickSamples(path + QStringLiteral("[0]"), "rgb", depth), planeBytes(*composite, 0x1C));
}

// Editable shapes (bit 1 of the option word): a solid-filled rectangle with
// a dashed round-capped stroke and a radial gradient fill without a stroke
// go out as shape records (vector mask, "SoCo" or "GdFl", "vstk") and come
// back as shapes layers with the same paths, place, fill, gradient and
// stroke, rendering the same pixels; psd-tools reads them as shape layers
// with their knots, colour, gradient and stroke.

// A 30 x 20 rectangle at the position, rendered for the 60 x 40 document.
Layer::ptr_t shapesLayer(const QString& name, Pelor::DPoint position,
                         const std::function<void(ShapesLayer::sDataHolder&)>& style)
{
    ShapesLayer* shapes = new ShapesLayer();
    Layer::ptr_t layer(shapes);
    ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder);
    Pelor::DataStorage::VPaths::shared_ptr_t paths(new Pelor::DataStorage::VPaths);
    Pelor::DataStorage::VPath::shared_ptr_t rectangle(new Pelor::DataStorage::VPath);
    SetRectPath(*rectangle, 0, 0, 30, 20);
    paths->push_back(rectangle);
    data->paths = paths;
    data->position = position;
    style(*data);
    shapes->SetData(data);
    shapes->SetName(name);
    shapes->SetChannels(kRgb);
    shapes->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    ShapesLayer::Buffers buffers;
    data->UpdateBounds(*shapes, data->GetXForm(false));
    data->Render(ISize(60, 40), buffers, nullptr);
    return layer;
}

Pelor::DataStorage::ColorExchange rgb(int r, int g, int b)
{
    return Pelor::DataStorage::ColorExchange::fromQColor(QColor(r, g, b));
}

// A layer's name is saved as valid text in both its forms: a character
// that cannot be known (a byte of a file name the layer was named after,
// an unpaired surrogate) is U+FFFD in the Unicode name, where it was saved
// unpaired, which psd-tools reads as a string no encoder takes; the Pascal
// name is Mac Roman ('€' 0xdb, 'é' 0x8e), '?' for a character it lacks.
TEST(PsdDocument, ALayersNameIsSavedAsValidTextInBothForms)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed";
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(kRgb);
    document->SetColorType(-1);
    document->SetSize(ISize(8, 6));
    const QString name = QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(" ") + QChar(0x20AC) +
                         QStringLiteral(" ") + QChar(0x0100) + QStringLiteral(" ") + QChar(0x00E9);
    Layer::ptr_t layer = rasterLayer(name, -1, ISize(8, 6), IPoint(0, 0), 3);
    document->AddLayer(layer, 0, 0, 1);
    const PixelPlane::ptr_t composite = patternPlane(0x1C, -1, ISize(8, 6), 3);
    QTemporaryDir dir;
    const QString path = writeTemp(dir, "named.psd", saveDocument(document, *composite, 1));
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools.constants import Tag\n"
                                            "r = psd_tools.PSDImage.open(sys.argv[1])._record.layer_and_mask_information"
                                            ".layer_info.layer_records[0]\n"
                                            "u = r.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME)\n"
                                            "u.encode('utf-16')\n"
                                            "print(ascii(u))\n"
                                            "print(r.name.encode('mac_roman').hex())\n"),
                             {path}, &out));
    EXPECT_EQ(out.toStdString(), "'caf\\ufffd \\u20ac \\u0100 \\xe9'\n6361663f20db203f208e\n");
}

// A layer whose name begins as a divider's ("</Layer group>") is saved as a
// layer: readers take a record so named for a divider unless a section block
// says otherwise, so without one such a layer was dropped as a divider that
// ends no group when the save was opened (or, below a group, closed it).
// Each name, alone and inside a group, through PSD and PSB, saved again from
// its own save; psd-tools lists every save as the document.
TEST(PsdDocument, ALayerNamedAsADividerComesBackAsTheLayer)
{
    const char* const names[] = {"</Layer group>", "</Layer group> copy", "</Layer group", "x</Layer group>"};
    for (const char* name : names) {
        for (const bool inGroup : {false, true}) {
            for (const uint16_t version : {uint16_t(1), uint16_t(2)}) {
                SCOPED_TRACE(std::string(name) + (inGroup ? " in a group" : "") + (version == 2 ? " PSB" : " PSD"));
                DocumentData::ptr_t document(new DocumentData());
                document->SetChannels(kRgb);
                document->SetColorType(-1);
                document->SetSize(ISize(8, 6));
                Layer::ptr_t layer = rasterLayer(QString::fromLatin1(name), -1, ISize(8, 6), IPoint(0, 0), 3);
                if (inGroup) {
                    LayerGroup* group = new LayerGroup();
                    Layer::ptr_t groupLayer(group);
                    group->SetName(QStringLiteral("Group"));
                    group->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
                    document->AddLayer(layer, document->AddLayer(groupLayer, 0, 0, 1), 0, 1);
                } else {
                    document->AddLayer(layer, 0, 0, 1);
                }
                Layer::ptr_t topLayer = rasterLayer(QStringLiteral("Top"), -1, ISize(8, 6), IPoint(0, 0), 5);
                document->AddLayer(topLayer, 0, 0, 1);
                const PixelPlane::ptr_t composite = patternPlane(0x1C, -1, ISize(8, 6), 3);
                const QByteArray first = saveDocument(document, *composite, version);
                const LoadedDocument loaded = loadDocument(first);
                ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
                EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join('\n').toStdString();
                const auto& top = loaded.document->Root()->Children();
                ASSERT_EQ(top.size(), 2u);
                EXPECT_EQ(top[0]->Name(), QStringLiteral("Top"));
                const Layer* back = top[1].get();
                if (inGroup) {
                    ASSERT_EQ(back->Kind(), Layer::GroupKind);
                    const auto& inner = static_cast<const LayerGroup*>(back)->Children();
                    ASSERT_EQ(inner.size(), 1u);
                    back = inner[0].get();
                }
                EXPECT_EQ(back->Kind(), Layer::RasterKind);
                EXPECT_EQ(back->Name(), QString::fromLatin1(name));
                EXPECT_EQ(saveDocument(loaded.document, *composite, version), first);
                if (!havePsdTools())
                    continue;
                QTemporaryDir dir;
                QByteArray listing;
                ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                                        "for l in PSDImage.open(sys.argv[1]).descendants():"
                                                        " print(l.name, l.kind)\n"),
                                         {writeTemp(dir, version == 2 ? "named.psb" : "named.psd", first)}, &listing));
                EXPECT_EQ(listing.toStdString(),
                          (inGroup ? "Group group\n" : "") + std::string(name) + " pixel\nTop pixel\n");
            }
        }
    }
}

TEST(PsdDocument, EditableShapesTravelAsShapeRecords)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(kRgb);
    document->SetColorType(-1);
    document->SetSize(ISize(60, 40));
    Layer::ptr_t solid = shapesLayer(QStringLiteral("Solid"), Pelor::DPoint(10, 8), [](ShapesLayer::sDataHolder& d) {
        d.fill.mode = 1;
        d.fill.color = rgb(200, 40, 10);
        d.stroke.mode = 1;
        d.stroke.width = 3;
        d.stroke.style = 2;
        d.stroke.capStyle = 32;
        d.stroke.joinStyle = 128;
        d.stroke.color = rgb(0, 0, 255);
        d.stroke.opacity = 80;
    });
    Layer::ptr_t gradient =
        shapesLayer(QStringLiteral("Gradient"), Pelor::DPoint(25, 15), [](ShapesLayer::sDataHolder& d) {
            d.fill.mode = 2;
            d.fill.gradientType = 1;
            d.fill.angle = 30;
            d.fill.scale = 1.5;
            d.fill.reverse = true;
            d.fill.dither = false;
            d.fill.offsetX = 0.1;
            d.fill.offsetY = -0.2;
            Pelor::DataStorage::GradientData::Point middle;
            middle.position = 0.5f;
            middle.color = rgb(0, 255, 0);
            middle.opacity = 40;
            d.fill.gradient.points.insert(d.fill.gradient.points.begin() + 1, middle);
            // A smoothness the format holds (up to 50), and ends on whole
            // pixels, as a PSD fill's are drawn.
            d.fill.gradient.smooth = 40;
            d.fill.wholePixelEnds = true;
        });
    document->AddLayer(solid, 0, 0, 1);
    document->AddLayer(gradient, 0, 0, 1);

    const QByteArray bytes = saveDocument(document, *patternPlane(kRgb, -1, ISize(60, 40), 6), 1);
    const LoadedDocument loaded = loadDocument(bytes);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const auto& top = loaded.document->Root()->Children();
    ASSERT_EQ(top.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const auto& original = dynamic_cast<const ShapesLayer&>(k == 0 ? *gradient : *solid);
        const auto* back = dynamic_cast<const ShapesLayer*>(top[size_t(k)].get());
        ASSERT_TRUE(back) << k;
        SCOPED_TRACE(original.Name().toStdString());
        EXPECT_EQ(back->Name(), original.Name());
        const ShapesLayer::sDataHolder& a = *original.Data();
        const ShapesLayer::sDataHolder& b = *back->Data();
        // Path records hold fractions of the document in 8.24 fixed point.
        EXPECT_NEAR(b.position.x, a.position.x, 1e-5);
        EXPECT_NEAR(b.position.y, a.position.y, 1e-5);
        EXPECT_NEAR(back->Offset().x, original.Offset().x, 1e-5);
        EXPECT_NEAR(back->Offset().y, original.Offset().y, 1e-5);
        EXPECT_EQ(b.paths->boundingRect(true), a.paths->boundingRect(true));
        EXPECT_EQ(b.fill.mode, a.fill.mode);
        EXPECT_TRUE(b.fill.color.isEqual(a.fill.color, false));
        EXPECT_EQ(b.stroke.mode, a.stroke.mode);
        if (a.stroke.mode) {
            EXPECT_EQ(b.stroke.width, a.stroke.width);
            EXPECT_EQ(b.stroke.style, a.stroke.style);
            EXPECT_EQ(b.stroke.capStyle, a.stroke.capStyle);
            EXPECT_EQ(b.stroke.joinStyle, a.stroke.joinStyle);
            EXPECT_EQ(b.stroke.opacity, a.stroke.opacity);
            EXPECT_TRUE(b.stroke.color.isEqual(a.stroke.color, false));
        }
        if (a.fill.mode == 2) {
            EXPECT_EQ(b.fill.gradientType, 1);
            EXPECT_DOUBLE_EQ(b.fill.angle, 30);
            EXPECT_DOUBLE_EQ(b.fill.scale, 1.5);
            EXPECT_TRUE(b.fill.reverse);
            EXPECT_FALSE(b.fill.dither);
            EXPECT_DOUBLE_EQ(b.fill.offsetX, 0.1);
            EXPECT_DOUBLE_EQ(b.fill.offsetY, -0.2);
            EXPECT_EQ(b.fill.gradient.smooth, 40);
            EXPECT_TRUE(b.fill.wholePixelEnds);
            ASSERT_EQ(b.fill.gradient.points.size(), 3u);
            for (size_t p = 0; p < 3; ++p) {
                EXPECT_FLOAT_EQ(b.fill.gradient.points[p].position, a.fill.gradient.points[p].position);
                EXPECT_EQ(b.fill.gradient.points[p].opacity, a.fill.gradient.points[p].opacity);
                EXPECT_TRUE(b.fill.gradient.points[p].color.isEqual(a.fill.gradient.points[p].color, false));
            }
        }
        ASSERT_TRUE(b.plane && a.plane);
        EXPECT_TRUE(planesIdentical(*b.plane, *a.plane));
    }

    if (!havePsdTools())
        return;
    QTemporaryDir dir;
    QByteArray reading;
    ASSERT_TRUE(runPsdPython(
        QStringLiteral(
            "from psd_tools import PSDImage\n"
            "from psd_tools.constants import Tag\n"
            "psd = PSDImage.open(sys.argv[1])\n"
            "for l in psd:\n"
            "    knots = [(round(k.anchor[1] * psd.width, 3), round(k.anchor[0] * psd.height, 3))\n"
            "             for p in l.vector_mask.paths for k in p]\n"
            "    print(l.name, l.kind, knots)\n"
            "    b = l.tagged_blocks\n"
            "    if Tag.SOLID_COLOR_SHEET_SETTING in b:\n"
            "        c = b.get_data(Tag.SOLID_COLOR_SHEET_SETTING)[b'Clr ']\n"
            "        print('solid', [round(float(c[k]), 3) for k in (b'Rd  ', b'Grn ', b'Bl  ')])\n"
            "    if Tag.GRADIENT_FILL_SETTING in b:\n"
            "        g = b.get_data(Tag.GRADIENT_FILL_SETTING)\n"
            "        print('gradient', g[b'Type'].enum, float(g[b'Angl']), float(g[b'Scl ']),\n"
            "              [int(s[b'Lctn']) for s in g[b'Grad'][b'Clrs']])\n"
            "    if l.has_stroke():\n"
            "        s = l.stroke\n"
            "        print('stroke', s.enabled, s.fill_enabled, round(float(s.line_width), 3),\n"
            "              s.line_cap_type, s.line_join_type, [float(v) for v in s.line_dash_set or []])\n"),
        {writeTemp(dir, "shapes.psd", bytes)}, &reading));
    EXPECT_EQ(reading.toStdString(),
              "Solid shape [(10.0, 8.0), (40.0, 8.0), (40.0, 28.0), (10.0, 28.0)]\n"
              "solid [200.0, 40.0, 10.0]\n"
              "stroke True True 3.0 round round [4.0, 2.0]\n"
              "Gradient shape [(25.0, 15.0), (55.0, 15.0), (55.0, 35.0), (25.0, 35.0)]\n"
              "gradient b'Rdl ' 30.0 150.0 [0, 2048, 4096]\n"
              "stroke False True 1.0 butt miter []\n");
}

// One rule for a layer's descriptor colours: a shape's fill and its outer
// glow of the same colour, in a document of an Adobe RGB profile, come back
// both in the document's space, and are drawn alike: a pixel of the glow's
// hard ring (spread 100 %, Normal, opaque) is the shape's own colour.
TEST(PsdDocument, FillAndEffectColoursAreBothInTheDocumentsSpace)
{
    const Pelor::CMM::cProfile::ptr_t adobe = Pelor::Test::profileOfBytes(
        readAll(QString::fromStdString(Pelor::Test::dataFile("colour/compatibleWithAdobeRGB1998.icc").string())));
    ASSERT_TRUE(adobe);
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(kRgb);
    document->SetColorType(-1);
    document->SetSize(ISize(60, 40));
    document->SetProfile(adobe);
    Layer::ptr_t shape = shapesLayer(QStringLiteral("Shape"), Pelor::DPoint(15, 10), [](ShapesLayer::sDataHolder& d) {
        d.fill.mode = 1;
        d.fill.color = rgb(200, 40, 10);
    });
    OuterGlow* glow = new OuterGlow();
    glow->params.combiner = LayerCombiner::ptr_t(new LayerCombiner());
    glow->params.combiner->SetOpacity(1.0f);
    glow->params.color = rgb(200, 40, 10);
    glow->params.spread = 100;
    glow->params.range = 100;
    glow->params.size = 3;
    shape->EffectsRW().push_back(LayerEffect::ptr_t(glow));
    document->AddLayer(shape, 0, 0, 1);
    PixelPlane::ptr_t composite = patternPlane(kRgb, -1, ISize(60, 40), 6);
    composite->setProfile(adobe);

    LoadedDocument loaded = loadDocument(saveDocument(document, *composite, 1, true, true), true);
    ASSERT_TRUE(loaded.document) << loaded.error.toStdString();
    const Pelor::CMM::cProfile::ptr_t space = loaded.document->Profile();
    ASSERT_TRUE(space);
    EXPECT_FALSE(Pelor::CMM::MatchesSRGB(*space)) << "the document's own profile is kept";
    const auto& top = loaded.document->Root()->Children();
    ASSERT_EQ(top.size(), 1u);
    const auto* back = dynamic_cast<const ShapesLayer*>(top[0].get());
    ASSERT_TRUE(back && back->Data());
    ASSERT_EQ(back->Effects().size(), 1u);
    const auto* glowBack = dynamic_cast<const OuterGlow*>(back->Effects()[0].get());
    ASSERT_TRUE(glowBack);
    EXPECT_EQ(back->Data()->fill.color.profile.get(), space.get());
    EXPECT_EQ(glowBack->params.color.profile.get(), space.get());
    const PixelPlane drawn = CompositeDocuments(loaded.list);
    ASSERT_EQ(drawn.size(), ISize(60, 40));
    const std::vector<float> samples = rgbaFloats(drawn);
    const auto at = [&](int x, int y) {
        const size_t p = size_t(y * 60 + x) * 4;
        return std::array<float, 4>{samples[p], samples[p + 1], samples[p + 2], samples[p + 3]};
    };
    // The shape spans x 15 to 45, y 10 to 30; the ring reaches 3 pixels out.
    // Within a level of each other (the shape's coverage and the glow's mask
    // round apart); the colour taken in sRGB instead would be (172, 44, 20)
    // in the document's space, as Little CMS converts it.
    const std::array<float, 4> inside = at(30, 20), ring = at(13, 20);
    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(inside[c] * 255, ring[c] * 255, 1.0) << "channel " << c;
    EXPECT_EQ(inside[3], 1.0f);
}

// Without editable shapes a shapes layer goes out as the pixels it renders.
// Read back it is a raster layer of those pixels, and psd-tools sees a pixel
// layer. (A smart object goes out as its pixels too: PsdSmartObjectTest.)
TEST(PsdDocument, ShapesLayersAreSavedAsTheirPixels)
{
    Layer::ptr_t shapes = shapesLayer(QStringLiteral("Shape"), Pelor::DPoint(3, 4), [](ShapesLayer::sDataHolder& d) {
        d.fill.color = rgb(20, 200, 90);
    });
    // Pixels covering the whole plane, so that the record's box is the
    // plane's.
    const auto& data = dynamic_cast<const ShapesLayer&>(*shapes).Data();
    data->plane = patternPlane(kRgb, -1, ISize(20, 10), 4);
    expectOnePixelLayerBack({shapes}, -1, QStringLiteral("Shape"), IPoint(3, 4), *data->plane,
                            "Shape pixel (3, 4, 23, 14)\n");
}

// A layer may reach past the page further than a PSD page's 30,000 pixels
// a side (a shape drawn beyond the edges of a large page): saved and read
// back it is the same layer, as psd-tools reads it.
TEST(PsdDocument, ALayerTallerThanAPsdPageComesBack)
{
    Layer::ptr_t tall = rasterLayer(QStringLiteral("Tall"), -1, ISize(2, 30010), IPoint(5, -15000), 3);
    const PixelPlane pixels = *tall->GetPlane();
    expectOnePixelLayerBack({tall}, -1, QStringLiteral("Tall"), IPoint(5, -15000), pixels,
                            "Tall pixel (5, -15000, 7, 15010)\n");
}

// A 16-bit layer large enough that its zip channels (deflate with
// prediction) are deflated in many pieces on the job pool: the file is the
// same at one, three and eight workers, and psd-tools reads the layer's
// samples back.
TEST(PsdDocument, ZipChannelsAreTheSameFileOnAnyWorkerCount)
{
    const ISize size(900, 700);
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(kRgb);
    document->SetColorType(-2);
    document->SetSize(size);
    Layer::ptr_t layer = rasterLayer(QStringLiteral("Large"), -2, size, IPoint(0, 0), 5);
    document->AddLayer(layer, 0, 0, 1);
    const PixelPlane::ptr_t composite = patternPlane(kRgb, -2, size, 9);
    QByteArray reference;
    for (const unsigned workers : {1u, 3u, 8u}) {
        Pelor::WorkerLimit limit(workers);
        const QByteArray bytes = saveDocument(document, *composite, 1, false);
        ASSERT_FALSE(bytes.isEmpty());
        if (reference.isEmpty())
            reference = bytes;
        EXPECT_TRUE(bytes == reference) << workers << " workers";
    }
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is needed for the reading beside ours";
    QTemporaryDir dir;
    QByteArray samples;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "layer = list(PSDImage.open(sys.argv[1]))[0]\n"
                                            "a = np.dstack([layer.numpy('color'), layer.numpy('shape')])\n"
                                            "sys.stdout.buffer.write(np.round(a * 65535).astype('<u2').tobytes())\n"),
                             {writeTemp(dir, "large.psd", reference)}, &samples));
    const PixelPlane& plane = *document->Root()->Children()[0]->GetPlane();
    std::vector<uint16_t> ours(size_t(size.w) * size_t(size.h) * 4);
    Pelor::DataStorage::getData(plane, plane.rect(), ours.data(), 0,
                                Pelor::DataStorage::PixelFormat(Pelor::DataStorage::ChannelSet(kRgb), -2));
    ASSERT_EQ(size_t(samples.size()), ours.size() * 2);
    EXPECT_EQ(std::memcmp(samples.constData(), ours.data(), size_t(samples.size())), 0);
}

// A plane of indexed colour, of an unsaved depth or with a side above the
// version's limit writes nothing and fails with the format's text.
TEST(PsdDocument, PlanesPsdCannotHoldAreRefusedAndNothingIsWritten)
{
    struct Refused {
        uint32_t channels;
        int type;
        ISize size;
        int version;
        const char* error;
    };
    for (const Refused& r :
         {Refused{0x1000, -1, ISize(8, 4), 1, "Unsupported color space!"},
          Refused{0x1C, -4, ISize(8, 4), 1, "Unsupported bit depth!"},
          Refused{0x1C, -1, ISize(30001, 4), 1,
                  "PSD stores pictures of at most 30000 pixels a side; this one is 30001 x 4 pixels"},
          Refused{0x1C, -1, ISize(4, 300001), 2,
                  "PSB stores pictures of at most 300000 pixels a side; this one is 4 x 300001 pixels"}}) {
        SCOPED_TRACE(r.error);
        FileFormatPSD format;
        Pelor::SharedPtr<FileSaveOptionsPSD> options(new FileSaveOptionsPSD(
            &format, 2, r.type, format.Capabilities(), 0, QStringLiteral("PsdTest"), r.version, false));
        const PixelPlane plane(r.channels, r.type, r.size);
        format.SetPlaneForSave(FileSaveOptionsPtr(options.get()), plane, {}, {});
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        options->m_device = &out;
        EXPECT_FALSE(format.Save(FileSaveOptionsPtr(options.get()), nullptr));
        EXPECT_EQ(format.m_error.toStdString(), r.error);
        EXPECT_TRUE(bytes.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PsdDocuments, ::testing::ValuesIn(kDocCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A document of one layer, of the page's size or not.
struct OneLayerCase {
    const char* name;
    std::function<DocumentData::ptr_t()> make;
    // What psd-tools lists of the save as the converter makes it, one line
    // per layer record ("name kind box"), empty for a flat file.
    std::string listing;
};

// One raster layer in a 20 x 12 RGB document: its name, whether its plane
// and the document hold an opaque alpha channel or none (as a flat read of
// a file without alpha makes it), its size and offset.
DocumentData::ptr_t oneRasterLayer(const QString& name, bool alpha, ISize size, IPoint offset,
                                   const std::function<void(RasterLayer&)>& change = {})
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(alpha ? kRgb : 0x1Cu);
    document->SetColorType(-1);
    document->SetSize(ISize(20, 12));
    PixelPlane::ptr_t plane = patternPlane(alpha ? kRgb : 0x1Cu, -1, size, 9);
    if (alpha) {
        DataChannel opaque(size, -1);
        opaque.fillRectMax(opaque.rect());
        plane->setChannel(Pelor::DataStorage::ChannelId::Alpha, opaque);
    }
    auto* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetName(name);
    raster->SetPlane(plane);
    raster->SetChannels(alpha ? kRgb : 0x1Cu);
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    raster->SetOffset(offset);
    if (change)
        change(*raster);
    document->AddLayer(layer, 0, 0, 1);
    return document;
}

const OneLayerCase kOneLayerCases[] = {
    {"a page-sized pixel layer of its own name",
     [] { return oneRasterLayer(QStringLiteral("Pixel"), true, ISize(20, 12), IPoint(0, 0)); },
     "Pixel pixel (0, 0, 20, 12)\n"},
    {"a layer of two rows above the page",
     [] { return oneRasterLayer(QStringLiteral("Tall"), true, ISize(20, 14), IPoint(0, -2)); },
     "Tall pixel (0, -2, 20, 12)\n"},
    {"a layer of the page's size placed off its origin",
     [] { return oneRasterLayer(QStringLiteral("Background"), true, ISize(20, 12), IPoint(3, 1)); },
     "Background pixel (3, 1, 23, 13)\n"},
    {"a background at half opacity",
     [] {
         return oneRasterLayer(QStringLiteral("Background"), true, ISize(20, 12), IPoint(0, 0), [](RasterLayer& l) {
             LayerCombiner::ptr_t combiner(new LayerCombiner());
             combiner->SetOpacity(0.5f);
             l.SetCombiner(combiner);
         });
     },
     "Background pixel (0, 0, 20, 12)\n"},
    {"a locked background",
     [] {
         return oneRasterLayer(QStringLiteral("Background"), true, ISize(20, 12), IPoint(0, 0),
                               [](RasterLayer& l) { l.SetLocks(Layer::LockPosition); });
     },
     "Background pixel (0, 0, 20, 12)\n"},
    {"a page-sized layer of the default name with an alpha channel",
     [] { return oneRasterLayer(QStringLiteral("Layer 1"), true, ISize(20, 12), IPoint(0, 0)); },
     "Layer 1 pixel (0, 0, 20, 12)\n"},
    {"the editor's one pattern fill layer",
     [] { return loadDocument(testDataBytes("psd-peers/layers__pattern-fill.psd.gz"), false).document; },
     "Pattern Fill 1 pixel (0, 0, 32, 32)\n"},
    // Flat pictures, as a flat file reads: an opaque background, and a
    // picture read from a file without alpha ("Layer 1", no alpha channel).
    {"a flat background",
     [] { return oneRasterLayer(QStringLiteral("Background"), true, ISize(20, 12), IPoint(0, 0)); }, ""},
    {"a flat background without alpha",
     [] { return oneRasterLayer(QStringLiteral("Background"), false, ISize(20, 12), IPoint(0, 0)); }, ""},
    {"a picture of a file without alpha",
     [] { return oneRasterLayer(QStringLiteral("Layer 1"), false, ISize(20, 12), IPoint(0, 0)); }, ""},
};

// A layered document saved as PSD or PSB keeps its layers, one layer too:
// its name, its pixels past the page, its settings, a file's fill layer
// (a pattern fill goes out as its pixels); only a flat picture, one opaque
// background of the page's size as a flat file reads, goes out as the
// merged image alone, as the editor writes such files. psd-tools lists the
// saves' records, and our read gives the layer back: its name, offset and
// pixels.
TEST(PsdOneLayer, ADocumentOfOneLayerKeepsItsRecordUnlessItIsAFlatPicture)
{
    QTemporaryDir dir;
    QStringList paths;
    std::vector<std::string> listings, names;
    for (const OneLayerCase& c : kOneLayerCases) {
        SCOPED_TRACE(c.name);
        const DocumentData::ptr_t document = c.make();
        ASSERT_TRUE(document);
        const Layer& layer = *document->Root()->Children().front();
        NamedDocumentList list = documentList(document);
        const PixelPlane composite = CompositeDocuments(list);
        for (const uint16_t version : {1, 2}) {
            SCOPED_TRACE(version == 2 ? "PSB" : "PSD");
            const QByteArray saved = saveAsConverter(document, composite, version);
            LoadedDocument back = loadDocument(saved, false);
            ASSERT_TRUE(back.ok) << back.error.toStdString();
            const auto& top = back.document->Root()->Children();
            ASSERT_EQ(top.size(), 1u);
            if (c.listing.empty()) {
                EXPECT_EQ(top[0]->Name().toStdString(), "Background");
            } else {
                EXPECT_EQ(top[0]->Name(), layer.Name());
                // The pixels where they lie on the page, past it too.
                const PixelPlane& was = *layer.GetPlane();
                const PixelPlane& is = *top[0]->GetPlane();
                const IRect wasRect = IRect(was.size()).translated(int(std::floor(layer.Offset().x)),
                                                                   int(std::floor(layer.Offset().y)));
                const IRect isRect = IRect(is.size()).translated(int(std::floor(top[0]->Offset().x)),
                                                                 int(std::floor(top[0]->Offset().y)));
                const IRect content = const_cast<Layer&>(layer).GetBounds().translated(
                    int(std::floor(layer.Offset().x)), int(std::floor(layer.Offset().y)));
                ASSERT_TRUE(isRect.contains(content));
                for (int id = 2; id <= 4; ++id) {
                    ASSERT_TRUE(is.channel(id) && was.channel(id)) << "channel " << id;
                    DataChannel a(content.size(), -1), b(content.size(), -1);
                    Pelor::DataStorage::copyRect(a, *was.channel(id), content.translated(-wasRect.left, -wasRect.top),
                                                 IPoint(0, 0));
                    Pelor::DataStorage::copyRect(b, *is.channel(id), content.translated(-isRect.left, -isRect.top),
                                                 IPoint(0, 0));
                    EXPECT_EQ(elementsOf(b), elementsOf(a)) << "channel " << id;
                }
            }
            EXPECT_EQ(rgbaFloats(CompositeDocuments(back.list)), rgbaFloats(composite));
            paths << writeTemp(dir, ("one" + std::to_string(paths.size()) + ".psd").c_str(), saved);
            listings.push_back(c.listing);
            names.push_back(std::string(c.name) + (version == 2 ? ", PSB" : ", PSD"));
        }
    }
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to list the saves' records";
    QByteArray reading;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    print('file')\n"
                                            "    for l in PSDImage.open(path): print(l.name, l.kind, l.bbox)\n"),
                             paths, &reading));
    const QList<QByteArray> files = reading.split('\n');
    std::vector<std::string> listed;
    for (const QByteArray& line : files) {
        if (line == "file")
            listed.emplace_back();
        else if (!line.isEmpty() && !listed.empty())
            listed.back() += line.toStdString() + "\n";
    }
    ASSERT_EQ(listed.size(), listings.size()) << reading.toStdString();
    for (size_t k = 0; k < listed.size(); ++k)
        EXPECT_EQ(listed[k], listings[k]) << names[k];
}

} // namespace

} // namespace PsdDocumentTestFile
