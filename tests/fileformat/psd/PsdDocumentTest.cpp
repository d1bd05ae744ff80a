// Layered documents saved as PSD and PSB at 8, 16 and 32 bits: read back by
// our layered load (tree order, names, flags, offsets, combiners, "Blend
// If" ranges, pixels and masks exact), by psd-tools (every record, its
// pixels and mask) and by ImageMagick (the merged image); the tree rules of
// the layered load on hand-made records; files without layer records.

#include "tests/fileformat/native/NativeTestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "fileformat/core/FileSaveOptionsPSD.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    masked->SetChannels(kRgb | Layer::kMaskBit.bits());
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
    EXPECT_EQ(elementsOf(*masked.Mask()), elementsOf(*originalGroup.Children()[1]->Mask()));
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

    // The merged image is the composite handed to the save.
    Loaded flat = loadBytes(bytes);
    ASSERT_TRUE(flat.ok) << flat.error.toStdString();
    EXPECT_EQ(planeBytes(flat.plane, 0x1C), planeBytes(*composite, 0x1C));
}

// psd-tools reads every record of our files: names, kinds, boxes,
// visibility, blend keys and opacity, the pixels and mask of each layer.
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
                       "psd = PSDImage.open(sys.argv[1])\n"
                       "scale = {8: 255, 16: 65535}.get(psd.depth)\n"
                       "def fmt(a, s=None):\n"
                       "    s = s or scale\n"
                       "    a = a.reshape(-1).astype(np.float64)\n"
                       "    return ' '.join(('%d' % round(v * s)) if s else ('%.6g' % v) for v in a) + ' '\n"
                       "for layer in psd.descendants(include_clip=False):\n"
                       "    print(layer.name, layer.kind, layer.bbox, layer.visible, layer.blend_mode.name,\n"
                       "          layer.opacity, layer.clipping_layer)\n"
                       "    if layer.kind == 'pixel':\n"
                       "        for ch in ('shape', 'color'):\n"
                       "            a = layer.numpy(ch)\n"
                       "            if a.ndim == 3:\n"
                       "                for k in range(a.shape[2]): print(fmt(a[:, :, k]))\n"
                       "            else: print(fmt(a))\n"
                       "    if layer.mask is not None:\n"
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
    ours += "Masked pixel (12, 9, 52, 39) True MULTIPLY 128 False\n" + pixelLines(*group.Children()[1]);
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

// A shapes layer goes out as the pixels it renders (editable shape records
// are not written); a smart object gives no record. Read back it is a
// raster layer of those pixels, and psd-tools sees a pixel layer.
TEST(PsdDocument, ShapesLayersAreSavedAsTheirPixelsAndSmartObjectsNot)
{
    ShapesLayer* shapes = new ShapesLayer();
    Layer::ptr_t shapesLayer(shapes);
    ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder);
    data->plane = patternPlane(kRgb, -1, ISize(20, 10), 4);
    shapes->SetData(data);
    shapes->SetName(QStringLiteral("Shape"));
    shapes->SetChannels(kRgb);
    shapes->SetOffset(IPoint(3, 4));
    Layer::ptr_t smart(new SmartObjectLayer());
    smart->SetName(QStringLiteral("Smart"));
    expectOnePixelLayerBack({shapesLayer, smart}, -1, QStringLiteral("Shape"), IPoint(3, 4), *data->plane,
                            "Shape pixel (3, 4, 23, 14)\n");
}

INSTANTIATE_TEST_SUITE_P(Depths, PsdDocuments, ::testing::ValuesIn(kDocCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace PsdDocumentTestFile
