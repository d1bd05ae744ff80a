// Whole documents saved and read back: a layer tree of groups and raster
// layers with masks, vector masks and blend settings, alpha channels, paths,
// metadata of every stored type and the profile, at 8 and 16 bits and float
// with the lossless codecs; planes come back bit for bit, tiles shared in
// the document are stored once and shared again, and the child order is
// the saved one.

#include "NativeTestSupport.h"

#include "cmm/manager/ManagerProfile.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/core/DocPath.h"
#include "document/core/Selection.h"
#include "document/workspace/DocumentComposite.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "fileformat/native/PelorChannels.h"
#include "tests/common/TestSupport.h"

#include <QColor>
#include <QFile>

#include <random>
#include <set>

namespace {

using namespace Pelor::Test::Native;
using Pelor::DPoint;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::Document::DocPath;
using Pelor::Document::DocumentData;
using Pelor::Document::Layer;
using Pelor::Document::LayerCombiner;
using Pelor::Document::LayerCombinerFilter;
using Pelor::Document::LayerGroup;
using Pelor::Document::MetaData;
using Pelor::Document::NamedDocument;
using Pelor::Document::NamedDocumentList;
using Pelor::Document::RasterLayer;
using Pelor::Document::Selection;
using Pelor::DataStorage::VPath;
using Pelor::DataStorage::VPaths;

const ISize kSize(150, 90);

DocPath::ptr_t makePath(const QString& name, double shift)
{
    DocPath::ptr_t path(new DocPath());
    path->SetName(name);
    DocPath::sDataHolder& data = *path->SetModified();
    data.offsetX = 3.25 + shift;
    data.offsetY = -7.5;
    data.angle = 12.5f;
    data.scaleX = 1.5;
    data.scaleY = 0.75;
    data.shearX = 0.125;
    data.shearY = -0.25;
    data.perspectiveX = 0.001;
    data.perspectiveY = -0.002;
    data.paths = VPaths::shared_ptr_t(new VPaths());
    VPath::shared_ptr_t first(new VPath());
    first->moveTo(1 + shift, 2);
    first->lineTo(40.5, 2.25);
    first->cubicTo(DPoint(50, 10), DPoint(60, 30), DPoint(20, 40));
    first->lineTo(1 + shift, 2);
    first->setClosed(true);
    first->setWindingFill(true);
    first->setKind(VPath::Subtract);
    first->setGroup(7);
    first->setName("outline");
    VPath::shared_ptr_t second(new VPath());
    second->moveTo(-5, -5);
    second->lineTo(5, 5);
    data.paths->push_back(first);
    data.paths->push_back(second);
    // As the document keeps its paths: the geometry from (0, 0), placed by
    // the transform's corner, with its mask drawn.
    DocPath::NormalizeOrigin(data, data.GetXForm(false));
    DocPath::Render(data, nullptr);
    return path;
}

Layer::ptr_t makeRaster(uint32_t id, const QString& name, const PixelPlane::ptr_t& plane)
{
    auto* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetId(id);
    raster->SetName(name);
    raster->SetPlane(plane);
    raster->SetChannels(0x201C);
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    return layer;
}

struct Sample {
    NamedDocumentList list;
    PixelPlane composite;
};

// The document of the table: see the file comment.
Sample makeDocument(int type)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(kSize);
    document->SetChannels(0x201C);
    document->SetColorType(type);
    document->SetProfile(Pelor::DataStorage::cManagerCMM_Profile::Instance()->GetProfile(QStringLiteral("*sRGB")));

    // Bottom to top: the folder with two layers sharing all their tiles, a
    // layer without pixels, the top layer.
    auto* group = new LayerGroup();
    Layer::ptr_t folder(group);
    group->SetId(3);
    group->SetName(QStringLiteral("Folder"));
    group->SetLocks(1);
    group->SetFlags(0x96B | Layer::GroupCollapsed);
    LayerCombiner::ptr_t groupCombiner(new LayerCombiner());
    groupCombiner->SetMode(5);
    groupCombiner->SetOpacity(0.625f);
    group->SetCombiner(groupCombiner);
    LayerCombinerFilter::ptr_t filter(new LayerCombinerFilter());
    filter->ThisLayer = {10, 20, 200, 250};
    filter->UnderlyingLayer = {0, 5, 128, 255};
    group->SetCombinerFilter(filter);
    group->SetMask(DataChannel::shared_ptr_t(new DataChannel(patternChannel(ISize(70, 80), -1, 91))));
    group->SetMaskOffset(IPoint(2, -3));
    group->SetVectorMask(makePath(QStringLiteral("Vector mask"), 0));
    document->AddLayer(folder, 0, 0, 1);

    const PixelPlane::ptr_t inside = patternPlane(0x201C, type, ISize(130, 70), 5);
    Layer::ptr_t a = makeRaster(4, QStringLiteral("Inside A"), inside);
    a->SetPosition(10.7, -0.5);
    document->AddLayer(a, 3, 0, 1);
    Layer::ptr_t b = makeRaster(5, QStringLiteral("Inside B \u00e9\u4e2d"), PixelPlane::ptr_t(new PixelPlane(*inside)));
    b->SetVisible(false);
    document->AddLayer(b, 3, 0, 1);

    Layer::ptr_t empty = makeRaster(2, QStringLiteral("No pixels"), PixelPlane::ptr_t());
    document->AddLayer(empty, 0, 0, 1);

    const PixelPlane::ptr_t topPlane = patternPlane(0x201C, type, kSize, 17);
    Layer::ptr_t top = makeRaster(1, QStringLiteral("Top"), topPlane);
    top->SetMask(DataChannel::shared_ptr_t(new DataChannel(patternChannel(kSize, -1, 33))));
    top->Combiner().get()->SetOpacity(0.5f);
    top->Combiner().get()->SetFillOpacity(0.25f);
    document->AddLayer(top, 0, 0, 1);
    Pelor::Document::ActiveLayers active;
    active.ids = {5, 1};
    document->SetActiveLayers(active);

    Selection::ptr_t alpha(new Selection());
    alpha->SetName(QStringLiteral("Alpha 1"));
    alpha->SetStoredFlag(1);
    alpha->SetOffset(DPoint(-0.5, 3.9));
    alpha->SetMask(DataChannel::shared_ptr_t(new DataChannel(patternChannel(ISize(60, 50), -1, 44))));
    const uint32_t firstAlpha = document->AddChannel(alpha, 0, 2);
    Selection::ptr_t bare(new Selection());
    bare->SetName(QStringLiteral("No mask"));
    bare->SetBounds(IRect(1, 2, 3, 4), true);
    document->SetActiveChannel(document->AddChannel(bare, firstAlpha, 2));

    DocPath::ptr_t work = makePath(QStringLiteral("Work path"), 1);
    const uint32_t workId = document->AddPath(work, false, 0, 2);
    DocPath::ptr_t saved = makePath(QStringLiteral("Saved path"), 2);
    document->SetActivePath(document->AddPath(saved, true, workId, 2));

    MetaData::ptr metadata(new MetaData());
    auto& pelor = metadata->GetSectionRW("/PELOR");
    pelor->SetValue("Bool", true);
    pelor->SetValue("Char", QChar(0x141));
    pelor->SetValue("Int", -123456);
    pelor->SetValue("UInt", 4000000000u);
    pelor->SetValue("Int64", qlonglong(-1) << 40);
    pelor->SetValue("UInt64", qulonglong(1) << 63);
    pelor->SetValue("Double", 0.1);
    pelor->SetValue("Float", 0.5f);
    pelor->SetValue("Bytes", QByteArray("raw\x01\x02"));
    pelor->SetValue("String", QStringLiteral("Stra\u00dfe"));
    pelor->SetValue("Color", QColor(10, 20, 30, 128));
    pelor->SetValue("Ints", QVariantList{1, -2, 3});
    pelor->SetValue("OneString", QVariantList{QStringLiteral("only")});
    pelor->SetValue("Channel", QVariant::fromValue(DataChannel::shared_ptr_t(
                                   new DataChannel(patternChannel(ISize(70, 65), -2, 55)))));
    metadata->GetSectionRW("/PELOR/Nested/Deeper")->SetValue("Level", 3);
    metadata->GetSectionRW("/STD")->SetValue("XResolution", 300.0);
    metadata->GetSectionRW("/EXIF")->SetValue("Make", QStringLiteral("Camera"));
    metadata->GetSectionRW("/TMP")->SetValue("Scratch", 1);
    // The temporary section's fields of the metadata table (the first
    // directory's other texts, the JPEG comments, a camera's lens) beside
    // a reader's own record of the file it read.
    auto& ifd0 = metadata->GetSectionRW("/TMP/IFD0");
    ifd0->SetValue("DocumentName", QByteArray("A document"));
    ifd0->SetValue("XPTitle", QByteArray("T\0i\0\0\0", 6));
    ifd0->SetValue("Rating", 4u);
    ifd0->SetValue("StripOffsets", 8u);
    ifd0->SetValue("ImageDescription", QByteArray("summary, kept in /STD"));
    metadata->GetSectionRW("/TMP/TEXT")->SetValue("0", QStringLiteral("first comment"));
    metadata->GetSectionRW("/TMP/TEXT")->SetValue("1", QStringLiteral("zweiter Kommentar \u00fc"));
    metadata->GetSectionRW("/TMP/LensInfo")->SetValue("Lens", QStringLiteral("24-70mm"));
    metadata->GetSectionRW("/TMP/LensInfo")->SetValue("EXIF_MaxAp", 2.8f);
    metadata->GetSectionRW("/TMP/LensInfo")->SetValue("MinFocal", 24.0f);
    metadata->GetSectionRW("/TMP/LensInfo/dng")->SetValue("MaxAp4MinFocal", 2.8f);
    metadata->GetSectionRW("/TMP/FileHints")->SetValue("FileFormat", QStringLiteral("PSD"));
    metadata->GetSectionRW("/TMP/FILTER_Raw")->SetValue("Exposure", 1.5);
    document->SetMetaData(metadata);

    Sample sample;
    MetaData::ptr file(new MetaData());
    file->GetSectionRW("/Library")->SetValue("Note", QStringLiteral("file level"));
    sample.list.metaData = file;
    sample.list.documents.push_back(NamedDocument{document, QStringLiteral("Sheet")});
    sample.list.current = 0;
    // The composite shares its tiles with the top layer.
    sample.composite = *topPlane;
    return sample;
}

// Every tile object the document's channels and the composite refer to.
void collectTiles(const DataChannel& channel, std::set<const DataChannel::Tile*>& tiles)
{
    for (int t = 0; t < channel.tileCount(); ++t)
        tiles.insert(channel.tileAt(t));
}

void collectPlane(const PixelPlane& plane, std::set<const DataChannel::Tile*>& tiles)
{
    for (int id = 1; id <= 30; ++id)
        if (const DataChannel* c = plane.channel(id))
            if (!c->isUniform(nullptr))
                collectTiles(*c, tiles);
}

// The records that the file's tile pools hold.
size_t poolRecords(const QByteArray& file)
{
    Memory mem(file);
    FF::PelorFileStruct structure(&mem.buffer);
    FF::BlockFileStruct top(&structure, 8, uint64_t(file.size() - 8));
    const FF::BlockDirectory directory = FF::ReadBlockDirectory(top);
    FF::BlockReadContext context;
    FF::IndexTilePools(top, 2, directory, context);
    return context.poolRecords.size();
}

const Layer& child(const LayerGroup& group, size_t index) { return *group.Children().at(index); }

void expectPathsEqual(const DocPath& a, const DocPath& b)
{
    EXPECT_EQ(a.Name(), b.Name());
    const DocPath::sDataHolder& x = *a.Data();
    const DocPath::sDataHolder& y = *b.Data();
    EXPECT_EQ(x.offsetX, y.offsetX);
    EXPECT_EQ(x.offsetY, y.offsetY);
    EXPECT_EQ(x.angle, y.angle);
    EXPECT_EQ(x.scaleX, y.scaleX);
    EXPECT_EQ(x.scaleY, y.scaleY);
    EXPECT_EQ(x.shearX, y.shearX);
    EXPECT_EQ(x.shearY, y.shearY);
    EXPECT_EQ(x.perspectiveX, y.perspectiveX);
    EXPECT_EQ(x.perspectiveY, y.perspectiveY);
    EXPECT_EQ(x.mask.size(), y.mask.size());
    EXPECT_EQ(elementsOf(x.mask), elementsOf(y.mask)) << "the mask drawn on reading";
    ASSERT_EQ(x.paths->size(), y.paths->size());
    for (size_t i = 0; i < x.paths->size(); ++i) {
        const VPath& p = *(*x.paths)[i];
        const VPath& q = *(*y.paths)[i];
        EXPECT_EQ(p.kind(), q.kind());
        EXPECT_EQ(p.flags() & 3, q.flags() & 3);
        EXPECT_EQ(p.group(), q.group());
        EXPECT_EQ(p.startIndex(), q.startIndex());
        EXPECT_EQ(p.name(), q.name());
        ASSERT_EQ(p.points().size(), q.points().size());
        for (size_t k = 0; k < p.points().size(); ++k) {
            EXPECT_EQ(p.points()[k].x, q.points()[k].x);
            EXPECT_EQ(p.points()[k].y, q.points()[k].y);
            EXPECT_EQ(p.points()[k].type, q.points()[k].type);
        }
    }
}

QByteArray profileBytes(const Pelor::CMM::cProfile::ptr_t& profile)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (profile)
        profile->SaveToDevice(&buffer);
    return buffer.data();
}

struct RoundTripCase {
    int type;
    int codec;
};

class NativeRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(NativeRoundTrip, DocumentsComeBackBitForBit)
{
    const RoundTripCase c = GetParam();
    const Sample sample = makeDocument(c.type);
    const DocumentData& saved = *sample.list.documents[0].document;
    const QByteArray file = saveDocuments(sample.list, sample.composite, c.codec, false);
    ASSERT_FALSE(file.isEmpty());

    // Shared tiles are stored once: as many records as distinct tiles.
    std::set<const DataChannel::Tile*> tiles;
    collectPlane(sample.composite, tiles);
    const LayerGroup& root = *saved.Root();
    collectPlane(*child(root, 0).GetPlane(), tiles);
    collectTiles(*child(root, 0).Mask(), tiles);
    const auto& folder = static_cast<const LayerGroup&>(child(root, 2));
    collectTiles(*folder.Mask(), tiles);
    collectPlane(*child(folder, 0).GetPlane(), tiles);
    collectPlane(*child(folder, 1).GetPlane(), tiles);
    collectTiles(*saved.AlphaChannels()[0]->GetMask(), tiles);
    collectTiles(*saved.GetMetaSection("/PELOR")->GetValue("Channel").value<DataChannel::shared_ptr_t>(), tiles);
    EXPECT_EQ(poolRecords(file), tiles.size());

    const NamedDocumentList loaded = loadDocuments(file);
    ASSERT_EQ(loaded.documents.size(), 1u);
    EXPECT_EQ(loaded.current, 0);
    EXPECT_EQ(loaded.documents[0].name, QStringLiteral("Sheet"));
    const DocumentData& doc = *loaded.documents[0].document;
    EXPECT_EQ(doc.Size().w, kSize.w);
    EXPECT_EQ(doc.Size().h, kSize.h);
    EXPECT_EQ(doc.Channels().bits(), 0x201Cu);
    EXPECT_EQ(doc.ColorType(), c.type);
    EXPECT_EQ(profileBytes(doc.Profile()), profileBytes(saved.Profile()));

    // The tree in its order, with every stored field.
    const LayerGroup& back = *doc.Root();
    ASSERT_EQ(back.Children().size(), 3u);
    const Layer& top = child(back, 0);
    EXPECT_EQ(top.Name(), QStringLiteral("Top"));
    EXPECT_EQ(top.Id(), 1u);
    EXPECT_TRUE(planesIdentical(*top.GetPlane(), *child(root, 0).GetPlane()));
    EXPECT_EQ(elementsOf(*top.Mask()), elementsOf(*child(root, 0).Mask()));
    EXPECT_EQ(top.Combiner()->Opacity(), 0.5f);
    EXPECT_EQ(top.Combiner()->FillOpacity(), 0.25f) << "the fill opacity, in the layer settings block";
    EXPECT_FALSE(top.CombinerFilter()) << "default Blend If ranges make no filter";
    QImage thumbnail;
    EXPECT_TRUE(const_cast<Layer&>(top).GetThumbnail(thumbnail, false, -1));
    EXPECT_TRUE(const_cast<Layer&>(top).GetThumbnail(thumbnail, true, -1)) << "mask thumbnail";

    const Layer& empty = child(back, 1);
    EXPECT_EQ(empty.Name(), QStringLiteral("No pixels"));
    EXPECT_FALSE(empty.GetPlane() && empty.GetPlane()->width() > 0) << "a raster layer without pixels stays so";

    ASSERT_EQ(child(back, 2).Kind(), Layer::GroupKind);
    const auto& folderBack = static_cast<const LayerGroup&>(child(back, 2));
    EXPECT_EQ(folderBack.Name(), QStringLiteral("Folder"));
    EXPECT_EQ(folderBack.Id(), 3u);
    // Every flag, but those of the layer's caches, which come back as to be
    // found again (bounds and mask bounds stale, not empty; content changed).
    const uint32_t caches = Layer::BoundsEmpty | Layer::BoundsStale | Layer::MaskBoundsEmpty | Layer::MaskBoundsStale |
                            Layer::ContentChanged;
    EXPECT_EQ(folderBack.Flags() & ~caches, folder.Flags() & ~caches);
    EXPECT_EQ(folderBack.Flags() & caches,
              uint32_t(Layer::BoundsStale | Layer::MaskBoundsStale | Layer::ContentChanged));
    EXPECT_EQ(folderBack.Locks(), 1u);
    EXPECT_EQ(folderBack.Combiner()->Mode(), 5);
    EXPECT_EQ(folderBack.Combiner()->Opacity(), 0.625f);
    ASSERT_TRUE(folderBack.CombinerFilter());
    EXPECT_EQ(folderBack.CombinerFilter()->ThisLayer, folder.CombinerFilter()->ThisLayer);
    EXPECT_EQ(folderBack.CombinerFilter()->UnderlyingLayer, folder.CombinerFilter()->UnderlyingLayer);
    EXPECT_EQ(folderBack.MaskOffset().x, 2);
    EXPECT_EQ(folderBack.MaskOffset().y, -3);
    EXPECT_EQ(elementsOf(*folderBack.Mask()), elementsOf(*folder.Mask()));
    ASSERT_TRUE(folderBack.VectorMask());
    expectPathsEqual(*folderBack.VectorMask(), *folder.VectorMask());
    ASSERT_EQ(folderBack.Children().size(), 2u);
    const Layer& insideB = child(folderBack, 0);
    const Layer& insideA = child(folderBack, 1);
    EXPECT_EQ(insideB.Name(), child(folder, 0).Name());
    EXPECT_FALSE(insideB.Flags() & Layer::Visible);
    EXPECT_EQ(insideA.Name(), QStringLiteral("Inside A"));
    EXPECT_EQ(insideA.Offset().x, 10.0) << "offsets are stored floored";
    EXPECT_EQ(insideA.Offset().y, -1.0);
    EXPECT_TRUE(planesIdentical(*insideA.GetPlane(), *child(folder, 1).GetPlane()));
    // The two layers share every tile again after reading.
    for (int id : {2, 3, 4, 13})
        for (int t = 0; t < insideA.GetPlane()->channel(id)->tileCount(); ++t)
            EXPECT_EQ(insideA.GetPlane()->channel(id)->tileAt(t), insideB.GetPlane()->channel(id)->tileAt(t));

    std::vector<uint32_t> activeIds = doc.Active().layers.ids;
    std::sort(activeIds.begin(), activeIds.end());
    EXPECT_EQ(activeIds, (std::vector<uint32_t>{1, 5}));

    // Alpha channels and paths, with their ids given anew in file order.
    ASSERT_EQ(doc.AlphaChannels().size(), 2u);
    const Selection& alpha = *doc.AlphaChannels()[0];
    EXPECT_EQ(alpha.Id(), 1u);
    EXPECT_EQ(alpha.Name(), QStringLiteral("Alpha 1"));
    EXPECT_TRUE(alpha.StoredFlagSet());
    EXPECT_EQ(alpha.Offset().x, -1.0);
    EXPECT_EQ(alpha.Offset().y, 3.0);
    EXPECT_EQ(elementsOf(*alpha.GetMask()), elementsOf(*saved.AlphaChannels()[0]->GetMask()));
    EXPECT_FALSE(alpha.Thumbnails().IsEmpty());
    const Selection& bare = *doc.AlphaChannels()[1];
    EXPECT_EQ(bare.Id(), 2u);
    EXPECT_FALSE(bare.GetMask());
    EXPECT_EQ(doc.Active().activeChannelId, 2u);
    ASSERT_EQ(doc.Paths().size(), 2u);
    EXPECT_EQ(doc.Paths()[0]->Id(), 1u);
    EXPECT_EQ(doc.Paths()[1]->Id(), 2u);
    expectPathsEqual(*doc.Paths()[0], *saved.Paths()[0]);
    expectPathsEqual(*doc.Paths()[1], *saved.Paths()[1]);
    EXPECT_EQ(doc.Active().activePathId, 2u);

    // Metadata by type code, and the file's own metadata.
    const auto& pelor = doc.GetMetaSection("/PELOR");
    ASSERT_TRUE(pelor);
    EXPECT_EQ(pelor->GetValue("Bool"), QVariant(true));
    EXPECT_EQ(pelor->GetValue("Char"), QVariant(0x41)) << "a QChar keeps its low 8 bits";
    EXPECT_EQ(pelor->GetValue("Int"), QVariant(-123456));
    EXPECT_EQ(pelor->GetValue("UInt"), QVariant(4000000000u));
    EXPECT_EQ(pelor->GetValue("Int64"), QVariant(qlonglong(-1) << 40));
    EXPECT_EQ(pelor->GetValue("UInt64"), QVariant(qulonglong(1) << 63));
    EXPECT_EQ(pelor->GetValue("Double"), QVariant(0.1));
    EXPECT_EQ(pelor->GetValue("Float"), QVariant(0.5f)) << "a float comes back as a float";
    EXPECT_EQ(pelor->GetValue("Bytes"), QVariant(QByteArray("raw\x01\x02")));
    EXPECT_EQ(pelor->GetValue("String"), QVariant(QStringLiteral("Stra\u00dfe")));
    EXPECT_EQ(pelor->GetValue("Color").value<QColor>().rgba(), QColor(10, 20, 30, 128).rgba());
    EXPECT_EQ(pelor->GetValue("Ints"), QVariant(QVariantList{1, -2, 3}));
    EXPECT_EQ(pelor->GetValue("OneString"), QVariant(QStringLiteral("only"))) << "a list of one is one value";
    const auto channel = pelor->GetValue("Channel").value<DataChannel::shared_ptr_t>();
    ASSERT_TRUE(channel);
    EXPECT_EQ(elementsOf(*channel),
              elementsOf(*saved.GetMetaSection("/PELOR")->GetValue("Channel").value<DataChannel::shared_ptr_t>()));
    EXPECT_EQ(doc.GetMetaSection("/PELOR/Nested/Deeper")->GetValue("Level"), QVariant(3));
    EXPECT_EQ(doc.GetMetaSection("/STD")->GetValue("XResolution"), QVariant(300.0));
    EXPECT_EQ(doc.GetMetaSection("/STD")->GetValue("Width"), QVariant(uint(kSize.w)));
    EXPECT_EQ(doc.GetMetaSection("/EXIF")->GetValue("Make"), QVariant(QStringLiteral("Camera")));
    // Of the temporary section, the fields of the metadata table alone
    // (they were all left out, told as not kept).
    EXPECT_FALSE(doc.GetMetaSection("/TMP")->HasValue("Scratch"));
    const auto& ifd0 = doc.GetMetaSection("/TMP/IFD0");
    ASSERT_TRUE(ifd0);
    EXPECT_EQ(ifd0->GetValue("DocumentName"), QVariant(QByteArray("A document")));
    EXPECT_EQ(ifd0->GetValue("XPTitle"), QVariant(QByteArray("T\0i\0\0\0", 6)));
    EXPECT_EQ(ifd0->GetValue("Rating"), QVariant(4u));
    EXPECT_FALSE(ifd0->HasValue("StripOffsets")) << "the file's picture fields are not its metadata";
    EXPECT_EQ(ifd0->GetValue("ImageDescription"), QVariant(QByteArray("summary, kept in /STD")))
        << "a summary text's field is kept as read beside its text, which the writers write it by";
    EXPECT_EQ(doc.GetMetaSection("/TMP/TEXT")->GetValue("0"), QVariant(QStringLiteral("first comment")));
    EXPECT_EQ(doc.GetMetaSection("/TMP/TEXT")->GetValue("1"), QVariant(QStringLiteral("zweiter Kommentar \u00fc")));
    const auto& lens = doc.GetMetaSection("/TMP/LensInfo");
    ASSERT_TRUE(lens);
    EXPECT_EQ(lens->GetValue("Lens"), QVariant(QStringLiteral("24-70mm")));
    EXPECT_EQ(lens->GetValue("EXIF_MaxAp"), QVariant(2.8f));
    EXPECT_FALSE(lens->HasValue("MinFocal")) << "a decoder's value no capture field holds";
    EXPECT_FALSE(doc.GetMetaSection("/TMP/LensInfo/dng"));
    EXPECT_FALSE(doc.GetMetaSection("/TMP/FILTER_Raw"));
    EXPECT_EQ(doc.GetMetaSection("/TMP/FileHints")->GetValue("FileFormat"), QVariant(QStringLiteral("Pelor")));
    ASSERT_TRUE(loaded.metaData);
    EXPECT_EQ(loaded.metaData->GetSection("/Library")->GetValue("Note"), QVariant(QStringLiteral("file level")));

    // The composite through LoadPlane, with the document's profile and 72 dpi.
    const LoadedPlane composite = loadPlane(file);
    ASSERT_TRUE(composite.loaded) << composite.error.toStdString();
    EXPECT_TRUE(planesIdentical(composite.plane, sample.composite));
    EXPECT_EQ(profileBytes(composite.profile), profileBytes(saved.Profile()));
    EXPECT_EQ(composite.metadata->GetSection("/STD")->GetValue("XResolution"), QVariant(72.0));
    EXPECT_EQ(composite.metadata->GetSection("/PELOR")->GetValue("Int"), QVariant(-123456));
}

// The file a load and a save make of a file.
QByteArray savedAgain(const QByteArray& file)
{
    QString error;
    NamedDocumentList list = loadDocuments(file, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    if (list.documents.empty())
        return {};
    return saveDocuments(list, Pelor::Document::CompositeDocuments(list), 2);
}

// A native file read and saved unchanged is the same bytes from the first
// save on (the converter's saves of the shared files: tests/tools/
// ConvertTest.cpp): an EXIF UserComment whose character code is eight NULs
// comes back whole (it was cut at the first NUL).
TEST(NativeResave, AnExifUserCommentWithNulsComesBackWhole)
{
    QFile in(QString::fromStdString(Pelor::Test::dataFile("faults/pelor_resave_exif_usercomment.pelor").string()));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    NamedDocumentList list = loadDocuments(in.readAll());
    ASSERT_FALSE(list.documents.empty());
    const QByteArray comment = list.documents.front().document->GetMetaData()->GetSection("/EXIF")->GetValue(
        "UserComment").toByteArray();
    EXPECT_TRUE(comment.startsWith(QByteArray(8, '\0')));
    EXPECT_TRUE(comment.contains("8237f498d0a1a5ad9e20e221ed94ae4aa6a8061227e0b01e38f6093ffeb82d62"));
    const QByteArray g1 = saveDocuments(list, Pelor::Document::CompositeDocuments(list), 2);
    EXPECT_TRUE(savedAgain(g1) == g1) << "the second save differs from the first";
}

const RoundTripCase kRoundTripCases[] = {{-1, 0}, {-1, 1}, {-1, 2}, {-2, 0}, {-2, 1},
                                         {-2, 2}, {-3, 0}, {-3, 1}, {-3, 2}};

std::string roundTripName(const ::testing::TestParamInfo<RoundTripCase>& info)
{
    static const char* const types[] = {"", "UInt8", "UInt16", "Float"};
    return std::string(types[-info.param.type]) + "Codec" + std::to_string(info.param.codec);
}

INSTANTIATE_TEST_SUITE_P(TypesAndCodecs, NativeRoundTrip, ::testing::ValuesIn(kRoundTripCases), roundTripName);

} // namespace

namespace {

// A closed path of three cubic curves between random knots, whose bounds are
// reached between knots, placed by a transform of every kind of term.
DocPath::ptr_t curvedPath(std::mt19937& random, int variant)
{
    std::uniform_real_distribution<double> at(-60, 60), scale(0.2, 3), shear(-0.5, 0.5), perspective(-0.004, 0.004),
        angle(-180, 180);
    DocPath::ptr_t path(new DocPath());
    path->SetName(QStringLiteral("Curves %1").arg(variant));
    DocPath::sDataHolder& data = *path->SetModified();
    data.offsetX = at(random);
    data.offsetY = at(random);
    data.angle = float(angle(random));
    data.scaleX = scale(random);
    data.scaleY = scale(random);
    if (variant % 2) {
        data.shearX = shear(random);
        data.shearY = shear(random);
    }
    if (variant % 3 == 0) {
        data.perspectiveX = perspective(random);
        data.perspectiveY = perspective(random);
    }
    data.paths = VPaths::shared_ptr_t(new VPaths());
    VPath::shared_ptr_t curves(new VPath());
    const DPoint start(at(random), at(random));
    curves->moveTo(start.x, start.y);
    for (int c = 0; c < 3; ++c) {
        const DPoint a(at(random), at(random)), b(at(random), at(random));
        curves->cubicTo(a, b, c == 2 ? start : DPoint(at(random), at(random)));
    }
    curves->setClosed(true);
    data.paths->push_back(curves);
    DocPath::NormalizeOrigin(data, data.GetXForm(false));
    DocPath::Render(data, nullptr);
    return path;
}

} // namespace

// Paths of curves whose bounds are reached between knots, rotated, scaled,
// sheared and in perspective, as saved paths and as vector masks: a file
// read and saved again is the same bytes, from the first save again on. The
// extremes of such curves are found to units in the last place, so that
// the geometry this writer stores from (0, 0) starts a hair's breadth beside
// it; moved there through the transform again at every read, the stored
// origin drifted by two units in the last place at every save, without end.
TEST(NativeResave, CurvedPathsUnderEveryTransformAreTheirOwnBytes)
{
    std::mt19937 random(7);
    const PixelPlane composite(Pelor::DataStorage::ChannelSet(0x201C), -1, kSize);
    for (int variant = 0; variant < 48; ++variant) {
        SCOPED_TRACE("variant " + std::to_string(variant));
        DocumentData::ptr_t document(new DocumentData());
        document->SetSize(kSize);
        document->SetChannels(0x201C);
        document->SetColorType(-1);
        DocPath::ptr_t path = curvedPath(random, variant);
        Layer::ptr_t layer = makeRaster(1, QStringLiteral("Layer"), patternPlane(0x201C, -1, ISize(20, 20), 3));
        if (variant % 4 < 2)
            document->AddPath(path, true, 0, 1);
        else
            layer->SetVectorMask(path);
        document->AddLayer(layer, 0, 0, 1);
        NamedDocumentList list;
        list.documents.push_back(NamedDocument{document, QString()});
        list.current = 0;
        // A document read from a file (the read gives the metadata a file of
        // the format has).
        QByteArray file = saveDocuments(loadDocuments(saveDocuments(list, composite, 1, false)), composite, 1, false);
        for (int generation = 1; generation <= 3; ++generation) {
            const QByteArray again = saveDocuments(loadDocuments(file), composite, 1, false);
            ASSERT_TRUE(again == file) << "generation " << generation;
            file = again;
        }
    }
}

// A saved path and a shapes layer whose geometry starts within a millionth
// of a pixel of the origin, closer than moving paths goes: read, they keep
// the offset and the position they were saved with, and the file is its own
// bytes from the first save on (placed again at every read, the position
// moved by the corner while the geometry, not moved, stayed beside it).
TEST(NativeResave, GeometryWithinAMillionthOfTheOriginKeepsItsPlace)
{
    const PixelPlane composite(Pelor::DataStorage::ChannelSet(0x201C), -1, kSize);
    const auto rectangle = [](double left, double top) {
        VPaths::shared_ptr_t paths(new VPaths());
        VPath::shared_ptr_t outline(new VPath());
        outline->moveTo(left, top);
        outline->lineTo(left + 12, top);
        outline->lineTo(left + 12, top + 9);
        outline->lineTo(left, top + 9);
        outline->setClosed(true);
        paths->push_back(outline);
        return paths;
    };
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(kSize);
    document->SetChannels(0x201C);
    document->SetColorType(-1);
    DocPath::ptr_t path(new DocPath());
    path->SetName(QStringLiteral("Near the origin"));
    DocPath::sDataHolder& placed = *path->SetModified();
    placed.offsetX = 10;
    placed.offsetY = 12;
    placed.paths = rectangle(4e-7, -6e-7);
    DocPath::Render(placed, nullptr);
    document->AddPath(path, true, 0, 1);
    auto* shapes = new Pelor::Document::ShapesLayer();
    shapes->SetName(QStringLiteral("Shapes"));
    Pelor::Document::ShapesLayer::sDataHolder::ptr_t data(new Pelor::Document::ShapesLayer::sDataHolder());
    data->paths = rectangle(-9.5e-7, 3e-7);
    data->position = DPoint(5, 6);
    data->fill.mode = 1;
    shapes->SetData(data);
    shapes->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    Layer::ptr_t shapesLayer(shapes);
    document->AddLayer(shapesLayer, 0, 0, 1);
    NamedDocumentList list;
    list.documents.push_back(NamedDocument{document, QString()});
    list.current = 0;
    // Read from a file first (the read gives the metadata a file of the
    // format has).
    QByteArray file = saveDocuments(loadDocuments(saveDocuments(list, composite, 1, false)), composite, 1, false);
    const NamedDocumentList read = loadDocuments(file);
    ASSERT_EQ(read.documents.size(), size_t(1));
    const DocumentData& back = *read.documents[0].document;
    ASSERT_EQ(back.Paths().size(), size_t(1));
    EXPECT_EQ(back.Paths()[0]->Data()->offsetX, 10.0);
    EXPECT_EQ(back.Paths()[0]->Data()->offsetY, 12.0);
    const auto* readShapes = dynamic_cast<const Pelor::Document::ShapesLayer*>(back.Root()->Children().back().get());
    ASSERT_TRUE(readShapes && readShapes->Data());
    EXPECT_EQ(readShapes->Data()->position.x, 5.0);
    EXPECT_EQ(readShapes->Data()->position.y, 6.0);
    for (int generation = 1; generation <= 3; ++generation) {
        const QByteArray again = saveDocuments(loadDocuments(file), composite, 1, false);
        ASSERT_TRUE(again == file) << "generation " << generation;
        file = again;
    }
}
