// The document level of the format interface: the one-layer document that a
// loaded plane becomes (layer name, channels, mask, thumbnails, activity),
// the loss analysis of a document with its layer census, and the hand-over
// of the current document to the save record.

#include "fileformat/core/FileFormatBase.h"

#include "datastorage/channels/DataChannel.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/DocPath.h"
#include "document/core/Selection.h"
#include "document/layers/RasterLayer.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>

namespace DocumentLoadSaveTestFile {

namespace {

namespace FF = Pelor::Document::FileFormat;
namespace DS = Pelor::DataStorage;
using namespace Pelor;
using namespace Pelor::Document;

// A format whose LoadPlane hands out a prepared plane, preview and mask.
struct PlaneFormat : FF::FileFormatBase {
    int ReservedA() override { return 0; }
    const char* Extension() override { return "tpf"; }
    const char* FilterText() override { return "Test (*.tpf)"; }
    bool Probe(QIODevice*) override { return true; }
    // Taken from a member so that each test can choose what the format claims to support.
    int Capabilities() override { return caps; }
    int FormatId() override { return 98; }
    bool LoadMetaInfo(QIODevice*, const MetaData::ptr&) override { return false; }
    bool LoadPlane(QIODevice*, DS::PixelPlane& out, CMM::cProfile::ptr_t&, MetaData::ptr& metadata,
                   QImage* previewOut, DS::ProgressData*) override
    {
        // Leaving `plane` unset is how a test makes the load fail.
        if (!plane)
            return false;
        out = *plane;
        // Writes into the metadata object the caller passes in, which must not be null. The author
        // value is looked up later in the loaded document, which shows that this object ended up
        // there.
        metadata->GetSectionRW("/STD")->SetValue("Author", QStringLiteral("me"));
        if (previewOut)
            *previewOut = preview;
        return true;
    }
    bool LoadChannel(QIODevice*, DS::DataChannel::shared_ptr_t& channel) override
    {
        // Zero stands for "no mask", so this format cannot deliver a mask filled with zeros.
        if (!maskValue)
            return false;
        // The channel arrives already created and sized; only its samples are filled. The pointer
        // leads to a single 8-bit sample, so the mask channel must hold 8-bit elements.
        channel->fillRect(channel->rect(), &maskValue);
        return true;
    }
    FF::FileSaveOptionsPtr CreateSaveOptions(int, int, const ISize&, unsigned, unsigned, const QString&) override
    {
        return {};
    }
    FF::FileSaveOptionsPtr CreateSaveOptionsWithPanel(int, int, const ISize&, unsigned, unsigned,
                                                      const QString&) override
    {
        return {};
    }
    bool Save(const FF::FileSaveOptionsPtr&, DS::ProgressData*) override { return false; }

    int caps = 0x3;
    DS::PixelPlane::ptr_t plane;
    QImage preview;
    uint8_t maskValue = 0;
};

// An RGB plane of the type with an alpha channel filled with `alpha` (no
// alpha channel when `alpha` is null), and one sample changed by `poke`.
DS::PixelPlane::ptr_t rgbPlane(int type, const void* alpha, const std::function<void(DS::DataChannel&)>& poke = {})
{
    // The channel set is a bit mask: 0x1c sets bits 2, 3 and 4, and 0x201c adds bit 13, the alpha
    // channel fetched below.
    DS::PixelPlane::ptr_t plane(new DS::PixelPlane(alpha ? 0x201c : 0x1c, type, ISize(130, 70)));
    if (alpha) {
        DS::DataChannel* a = plane->channelForWrite(13);
        // `alpha` is an untyped pointer to one sample, so it must point to a value of the plane's
        // element type. The colour channels are not filled here.
        a->fillRect(a->rect(), alpha);
        if (poke)
            poke(*a);
    }
    return plane;
}

// Follows the first document to its first layer, so the list must hold a document with at least
// one layer. The reference is valid only while the list keeps that document.
Layer& onlyLayer(const NamedDocumentList& list)
{
    return *list.documents.front().document->Root()->Children().front();
}

TEST(LoadData, LayerNameFollowsAnOpaqueAlpha)
{
    // One variable for each element type, because the fill takes an untyped pointer and reads a
    // sample of the channel's own type.
    const uint8_t a8 = 255, a8low = 254;
    const uint16_t a16 = 65535;
    const float af = 1.0f;
    const double ad = 1.0;
    // "Background" needs an alpha channel that is at full value everywhere: 255, 65535 or 1.0f.
    // One sample at 254 in the last pixel, column 129 and row 69, is enough for "Layer 1", so
    // checking only the first samples would not do. A missing alpha channel and a double one both
    // give "Layer 1".
    struct Case {
        const char* what;
        DS::PixelPlane::ptr_t plane;
        const char* name;
    } cases[] = {
        {"8-bit 255", rgbPlane(DS::ElementType::UInt8, &a8), "Background"},
        {"8-bit 254", rgbPlane(DS::ElementType::UInt8, &a8low), "Layer 1"},
        {"8-bit with one pixel at 254", rgbPlane(DS::ElementType::UInt8, &a8,
                                                 [&](DS::DataChannel& c) { c.fillRect(IRect(129, 69, 130, 70), &a8low); }),
         "Layer 1"},
        {"no alpha", rgbPlane(DS::ElementType::UInt8, nullptr), "Layer 1"},
        {"16-bit 65535", rgbPlane(DS::ElementType::UInt16, &a16), "Background"},
        {"float 1.0", rgbPlane(DS::ElementType::Float, &af), "Background"},
        {"double 1.0", rgbPlane(DS::ElementType::Double, &ad), "Layer 1"},
    };
    for (const Case& c : cases) {
        PlaneFormat format;
        format.plane = c.plane;
        NamedDocumentList list;
        QBuffer device;
        ASSERT_TRUE(format.LoadData(&device, list, nullptr)) << c.what;
        // Has to stop the test on failure, because onlyLayer takes the first document without
        // checking.
        ASSERT_EQ(list.documents.size(), 1u);
        EXPECT_EQ(onlyLayer(list).Name(), c.name) << c.what;
    }
    // The loss analysis still finds a double alpha of 1.0 opaque.
    PlaneFormat format;
    uint32_t used = 0, lost = 0;
    format.LostPlaneFeatures(*rgbPlane(DS::ElementType::Double, &ad), {}, {}, used, lost);
    EXPECT_EQ(used & FF::Alpha, 0u);
}

TEST(LoadData, DocumentOfOneActiveLayerWithMaskAndThumbnails)
{
    PlaneFormat format;
    const uint16_t half = 128;
    format.plane = rgbPlane(DS::ElementType::UInt16, nullptr);
    // Only a 10 by 10 corner gets the value, and the sample read back further down lies inside it.
    format.plane->channelForWrite(2)->fillRect(IRect(0, 0, 10, 10), &half);
    // The preview differs in size from the 130 by 70 plane, so the thumbnail's size tells which of
    // the two it was made from.
    format.preview = QImage(64, 32, QImage::Format_RGB32);
    format.preview.fill(Qt::green);
    format.maskValue = 200;
    NamedDocumentList list;
    // An entry that is already there shows whether the load appends or replaces.
    list.documents.push_back(NamedDocument{DocumentData::ptr_t(new DocumentData()), "earlier"});
    QBuffer device;
    ASSERT_TRUE(format.LoadData(&device, list, nullptr));
    ASSERT_EQ(list.documents.size(), 2u) << "appended";
    const NamedDocument& entry = list.documents.back();
    EXPECT_TRUE(entry.name.isEmpty());
    const DocumentData& doc = *entry.document;
    EXPECT_EQ(doc.Channels().bits(), 0x1cu);
    EXPECT_EQ(doc.ColorType(), DS::ElementType::UInt16);
    EXPECT_EQ(doc.Size(), ISize(130, 70));
    ASSERT_TRUE(doc.GetMetaData());
    EXPECT_EQ(doc.GetMetaSection("/STD")->GetValue("Author").toString(), "me");
    // The active layer is named by its id, which must be the id that the single layer reports
    // below.
    EXPECT_EQ(doc.Active().layers.ids, std::vector<uint32_t>{1});

    ASSERT_EQ(doc.Root()->Children().size(), 1u);
    Layer& layer = *doc.Root()->Children().front();
    EXPECT_EQ(layer.Id(), 1u);
    // 0x401c is 0x1c with bit 14 added. The document's own channels, checked above, stay at 0x1c.
    EXPECT_EQ(layer.Channels().bits(), 0x401cu) << "the mask's bit joins the document's channels";
    ASSERT_TRUE(layer.Combiner());
    EXPECT_EQ(layer.Combiner()->Mode(), 2);
    EXPECT_EQ(layer.Combiner()->Opacity(), 1.0f);
    ASSERT_TRUE(layer.Mask());
    EXPECT_EQ(layer.Mask()->size(), ISize(130, 70));
    QImage maskThumb;
    // The second argument selects the mask's thumbnail instead of the layer's. The mask is
    // uniform, so one pixel is enough to check it.
    ASSERT_TRUE(layer.GetThumbnail(maskThumb, true, -1));
    EXPECT_EQ(maskThumb.size(), QSize(130, 70));
    EXPECT_EQ(qGray(maskThumb.pixel(5, 5)), 200) << "white ramp: the mask's value";

    const DS::PixelPlane& plane = *layer.GetPlane();
    EXPECT_EQ(plane.size(), ISize(130, 70));
    uint16_t v = 0;
    // The right and bottom edges are exclusive, so this rectangle is the single pixel at column 3,
    // row 3.
    DS::getData(*plane.channel(2), IRect(3, 3, 4, 4), &v, 2, DS::CopyThreads::Caller);
    EXPECT_EQ(v, 128);

    QImage thumb;
    // 64 by 32 is the preview's size, so the root's thumbnail comes from the preview and not from
    // the plane.
    ASSERT_TRUE(doc.Root()->GetThumbnail(thumb, false, -1));
    EXPECT_EQ(thumb.size(), QSize(64, 32));
    EXPECT_TRUE(thumb.text("Thumbnail").startsWith("Thumbnail_")) << "a fresh key";
    // The layer gives the preview's green too, although its plane was never filled with green.
    ASSERT_TRUE(layer.GetThumbnail(thumb, false, -1));
    EXPECT_EQ(thumb.pixel(0, 0), QColor(Qt::green).rgb());
}

TEST(LoadData, FailedLoadLeavesTheListAlone)
{
    PlaneFormat format;
    NamedDocumentList list;
    list.documents.push_back(NamedDocument{DocumentData::ptr_t(new DocumentData()), "kept"});
    QBuffer device;
    // No plane is set, so LoadPlane returns false. LoadData must pass that on and must not leave a
    // half-made document in the list.
    EXPECT_FALSE(format.LoadData(&device, list, nullptr));
    ASSERT_EQ(list.documents.size(), 1u);
    EXPECT_EQ(list.documents.front().name, "kept");
}

Layer::ptr_t rasterWithEffects(int effects)
{
    // The least an effect needs to be counted: it reports the drop shadow type and hands out its
    // combiner, which stays empty.
    struct Shadow : LayerEffect {
        Shadow* Clone() const override { return new Shadow(*this); }
        int Placement() const override { return 0; }
        int EffectType() const override { return DropShadowType; }
        void Scale(float) override {}
        LayerCombiner::ptr_t GetCombiner() const override { return combiner; }
        LayerCombiner::ptr_t* CombinerRW() override { return &combiner; }
        LayerCombiner::ptr_t combiner;
    };
    // Held as a plain pointer only until the return wraps it. With zero effects the result is a
    // bare raster layer.
    RasterLayer* layer = new RasterLayer();
    for (int i = 0; i < effects; ++i)
        layer->InsertEffect(LayerEffect::ptr_t(new Shadow()), -1);
    return Layer::ptr_t(layer);
}

// One current document built by `build`, analysed by a format with `caps`.
std::pair<uint32_t, uint32_t> analyse(int caps, const std::function<void(DocumentData&)>& build, int32_t current = -1,
                                      int options = 0)
{
    PlaneFormat format;
    format.caps = caps;
    format.m_options = options;
    NamedDocumentList list;
    list.documents.push_back(NamedDocument{DocumentData::ptr_t(new DocumentData()), "doc"});
    list.current = current;
    build(*list.documents.front().document);
    // Both words start with junk, so the analysis must set them and not merely add bits to them.
    uint32_t used = 0xdead, lost = 0xbeef;
    // The plane has no alpha channel, so the bits that come back stem from the document list.
    format.LostDocumentFeatures(list, *rgbPlane(DS::ElementType::UInt8, nullptr), used, lost);
    return {used, lost};
}

TEST(LostDocumentFeatures, LayerCensus)
{
    // A single plain raster layer counts as nothing, since a flat image can hold it. An effect on
    // it or a second layer sets Layers. A group sets SpecialLayers even when empty, and a raster
    // layer inside it adds Layers.
    struct Case {
        const char* what;
        std::function<void(DocumentData&)> build;
        uint32_t used;
    } cases[] = {
        {"one raster layer", [](DocumentData& d) { Layer::ptr_t l = rasterWithEffects(0); d.AddLayer(l, 0, 0, 1); }, 0},
        {"one raster layer with a drop shadow",
         [](DocumentData& d) { Layer::ptr_t l = rasterWithEffects(1); d.AddLayer(l, 0, 0, 1); }, FF::Layers},
        {"an empty group", [](DocumentData& d) { Layer::ptr_t g(new LayerGroup()); d.AddLayer(g, 0, 0, 1); },
         FF::SpecialLayers},
        {"a raster layer in a group",
         [](DocumentData& d) {
             Layer::ptr_t g(new LayerGroup());
             // AddLayer returns the new layer's id, which then serves as the parent id for the
             // nested layer. Zero as parent puts a layer at the top level.
             const uint32_t gid = d.AddLayer(g, 0, 0, 1);
             Layer::ptr_t l = rasterWithEffects(0);
             d.AddLayer(l, gid, 0, 1);
         },
         FF::Layers | FF::SpecialLayers},
        {"two raster layers",
         [](DocumentData& d) {
             for (int i = 0; i < 2; ++i) {
                 Layer::ptr_t l = rasterWithEffects(0);
                 d.AddLayer(l, 0, 0, 1);
             }
         },
         FF::Layers},
    };
    for (const Case& c : cases) {
        // The capabilities 0x3 cover none of the layer bits, so everything used is also lost.
        const auto [used, lost] = analyse(0x3, c.build);
        EXPECT_EQ(used, c.used) << c.what;
        EXPECT_EQ(lost, c.used) << c.what << ": the layer bits have the same value in both words";
        // With 0xFFF the same bits are still reported as used but no longer as lost: `used`
        // describes the document, `lost` what the format would drop.
        const auto [keptUsed, keptLost] = analyse(0xFFF, c.build);
        EXPECT_EQ(keptUsed, c.used) << c.what;
        EXPECT_EQ(keptLost, 0u) << c.what;
        const auto [skippedUsed, skippedLost] = analyse(0x3, c.build, -1, 0x4);
        EXPECT_EQ(skippedUsed, 0u) << c.what << ": option 0x4 skips the census";
        (void)skippedLost;
    }
}

TEST(LostDocumentFeatures, CurrentEntryPathsChannelsAndPlane)
{
    // Adds one path, one extra channel and one EXIF value, so that each sets its own bit. The
    // metadata object is attached first, so that the section has a place to go.
    const auto withAll = [](DocumentData& d) {
        DocumentData::DocPathPtr path(new DocPath());
        d.AddPath(path, true, 0, 2);
        DocumentData::SelectionPtr channel(new Selection());
        d.AddChannel(channel, 0, 2);
        d.SetMetaData(MetaData::ptr(new MetaData()));
        d.GetMetaSectionRW("/EXIF")->SetValue("ExifVersion", QStringLiteral("0230"));
    };
    // The index 0 names a current entry, which adds the CurrentDocument bit to the three set by
    // the content.
    const auto [used, lost] = analyse(0x3, withAll, 0);
    const uint32_t expectUsed = FF::CurrentDocument | FF::Paths | FF::AlphaChannels | FF::ExifIptc;
    EXPECT_EQ(used, expectUsed);
    // The expected losses are spelled with their own constants, as the two words need not use the
    // same values for these features.
    EXPECT_EQ(lost, uint32_t(FF::LostCurrentDocument | FF::LostPaths | FF::LostAlphaChannels | FF::LostExifIptc));
    // The four added capability bits together clear all four losses, while the used word stays the
    // same.
    const auto [used2, lost2] = analyse(0x3 | 0x10 | 0x20 | 0x200 | 0x400, withAll, 0);
    EXPECT_EQ(used2, expectUsed);
    EXPECT_EQ(lost2, 0u);
    const auto [used3, lost3] = analyse(0x3, [](DocumentData&) {}, -1);
    EXPECT_EQ(used3, 0u) << "a negative index names the last document but no current entry";
    EXPECT_EQ(lost3, 0u);

    PlaneFormat format;
    // Starts both words at 7 so that zeros can come only from the call. A plane is passed as well,
    // and with no document it must not add anything.
    uint32_t used4 = 7, lost4 = 7;
    format.LostDocumentFeatures(NamedDocumentList(), *rgbPlane(DS::ElementType::UInt8, nullptr), used4, lost4);
    EXPECT_EQ(used4, 0u) << "an empty list uses nothing";
    EXPECT_EQ(lost4, 0u);
}

TEST(PrepareDocumentForSave, HandsTheCurrentDocumentToTheRecord)
{
    PlaneFormat format;
    NamedDocumentList list;
    // Each document gets its own metadata object, so comparing pointers tells which one was handed
    // over.
    for (int i = 0; i < 2; ++i) {
        DocumentData::ptr_t doc(new DocumentData());
        doc->SetMetaData(MetaData::ptr(new MetaData()));
        list.documents.push_back(NamedDocument{doc, QString::number(i)});
    }
    // Index 0 is not the last entry, so this case differs from the fallback tested below.
    list.current = 0;
    DS::PixelPlane::ptr_t plane = rgbPlane(DS::ElementType::UInt8, nullptr);
    FF::FileSaveOptionsPtr options(new FF::FileSaveOptionsBase(&format, 0x3, 0, QString()));
    format.PrepareDocumentForSave(options, list, *plane);
    // Compares addresses, not contents: the record shares the document's metadata object, so a
    // later change to it is seen through both.
    EXPECT_EQ(options->m_metadata.get(), list.documents[0].document->GetMetaData().get());
    EXPECT_EQ(options->m_plane.channel(2), plane->channel(2)) << "the plane's channels are shared";
    // A negative index selects the last document. The record is used again, so the second call
    // must replace the metadata left by the first.
    list.current = -1;
    format.PrepareDocumentForSave(options, list, *plane);
    EXPECT_EQ(options->m_metadata.get(), list.documents[1].document->GetMetaData().get());
}

} // namespace

} // namespace DocumentLoadSaveTestFile
