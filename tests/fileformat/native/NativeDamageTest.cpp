// Damage that a native file can be read past, told wherever the format is
// read:
//  - the format's own blocks (layer settings, a stroke's side and miter
//    limit) with a value outside its range, of another size than their
//    layout, given another block's id, or one byte more in the directory
//    (its CRC matching): read with a damage line naming the layer, the block
//    and the value, and without what the block would add;
//  - a profile block whose deflated stream fails zlib's check, as a short
//    one and as PNG's iCCP chunk with the same fault: read with damage, the
//    document without a profile, by LoadData, LoadPlane and LoadMetaInfo;
//  - one format object used for a damaged file and then for sound ones (or
//    a failing call): each call's warnings are its own.

#include "NativeFixtureWriter.h"
#include "NativeTestSupport.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "fileformat/png/FileFormatPNG.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include <QFile>

#include <cmath>
#include <functional>
#include <limits>

namespace NativeDamageTestFile {

namespace {

using namespace Pelor::Test::Native;
using Pelor::DPoint;
using Pelor::ISize;
using Pelor::Document::DocumentData;
using Pelor::Document::Layer;
using Pelor::Document::NamedDocumentList;
using Pelor::Document::ShapesLayer;
using Pelor::Document::ShapesStroke;

constexpr uint32_t kSettings = 0x7F0002, kSide = 0x7F0003, kMiter = 0x7F0004, kWidth = 0x7F0009, kShapes = 0x80000b;

// A document of one shapes layer whose stroke, 2.75 px wide, lies inside
// its outline with SVG's miter join (limit 2.5), at fill opacity 0.5: a
// record with all four blocks.
DocumentData::ptr_t shapesDocument()
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(ISize(64, 48));
    document->SetChannels(0x201C);
    auto* shapes = new ShapesLayer();
    Layer::ptr_t layer(shapes);
    shapes->SetName(QStringLiteral("Shapes"));
    ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder());
    data->paths->push_back(rectanglePath(30, 20));
    data->position = DPoint(10, 8);
    data->fill.mode = 1;
    data->stroke.mode = 1;
    data->stroke.width = 2.75f;
    data->stroke.alignment = 1;
    data->stroke.joinStyle = ShapesStroke::kSvgMiterJoin;
    data->stroke.miterLimit = 2.5f;
    shapes->SetData(data);
    Pelor::Document::LayerCombiner::ptr_t combiner(new Pelor::Document::LayerCombiner());
    combiner->SetFillOpacity(0.5f);
    shapes->SetCombiner(combiner);
    document->AddLayer(layer, 0, 0, 1);
    return document;
}

QByteArray shapesFile()
{
    NamedDocumentList list;
    list.documents.push_back({shapesDocument(), QString()});
    list.current = 0;
    return saveDocuments(list, *patternPlane(0x201C, -1, ISize(64, 48), 5), 2, false);
}

// What the record holds once read: fill opacity, the stroke's side, its
// join with the limit, and its width.
struct ShapesRead {
    float fillOpacity = 0;
    int side = -1;
    int join = 0;
    float limit = 0;
    float width = 2.75f;
};

ShapesRead shapesRead(const DocumentData& document)
{
    ShapesRead read;
    const auto& children = document.Root()->Children();
    if (children.empty())
        return read;
    const auto* shapes = qobject_cast<const ShapesLayer*>(children.front().get());
    if (!shapes || !shapes->Data())
        return read;
    read.fillOpacity = shapes->Combiner() ? shapes->Combiner()->FillOpacity() : 1.0f;
    read.side = shapes->Data()->stroke.alignment;
    read.join = shapes->Data()->stroke.joinStyle;
    read.limit = shapes->Data()->stroke.miterLimit;
    read.width = shapes->Data()->stroke.width;
    return read;
}

// The file with the shapes record changed.
QByteArray changed(const std::function<void(BlockTree&)>& change)
{
    BlockTree tree = blockTree(shapesFile());
    tree.forEach([&](BlockTree& block) {
        if (block.id == kShapes)
            change(block);
    });
    return tree.bytes();
}

std::function<void(BlockTree&)> setBlock(uint32_t id, const QByteArray& bytes)
{
    return [id, bytes](BlockTree& record) { record.find(id)->header = bytes; };
}

struct Mutant {
    const char* name;
    std::function<void(BlockTree&)> change;
    // Words of one damage line; what is read instead of the damaged value.
    const char* words;
    ShapesRead expected;
};

void PrintTo(const Mutant& m, std::ostream* out) { *out << m.name; }

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kMiterJoin = ShapesStroke::kSvgMiterJoin;
const ShapesRead kSaved{0.5f, 1, kMiterJoin, 2.5f};
const ShapesRead kFullFill{1.0f, 1, kMiterJoin, 2.5f};

// The stroke record's own join, which the miter block makes SVG's.
int plainJoin()
{
    return ShapesStroke().joinStyle;
}

const Mutant kMutants[] = {
    {"fill opacity 2", setBlock(kSettings, Bytes().f32(2.0f).u8(0)), "the fill opacity 2;", kFullFill},
    {"fill opacity 1e30", setBlock(kSettings, Bytes().f32(1e30f).u8(0)), "the fill opacity 1e+30;", kFullFill},
    {"fill opacity plus inf", setBlock(kSettings, Bytes().f32(kInf).u8(0)), "the fill opacity inf;", kFullFill},
    {"fill opacity minus inf", setBlock(kSettings, Bytes().f32(-kInf).u8(0)), "the fill opacity -inf;", kFullFill},
    {"fill opacity minus 1", setBlock(kSettings, Bytes().f32(-1.0f).u8(0)), "the fill opacity -1;", kFullFill},
    {"fill opacity NaN", setBlock(kSettings, Bytes().f32(std::nanf("")).u8(0)), "the fill opacity nan;", kFullFill},
    {"settings bits 0x2", setBlock(kSettings, Bytes().f32(0.5f).u8(2)), "the bits 0x2", kSaved},
    {"settings of 6 bytes", setBlock(kSettings, Bytes().f32(0.5f).u8(0).u8(0)), "holds 6 bytes, where its layout has 5",
     kFullFill},
    // The blocks after it are read from other bytes: what they give is told,
    // not known.
    {"settings one byte more in the directory", [](BlockTree& r) { r.find(kSettings)->extraSize = 1; },
     "a size in it is not the block's", {1.0f, -1, 0, 0}},
    {"the miter limit's block under the settings' id",
     [](BlockTree& r) {
         r.find(kSettings)->header.clear();
         r.find(kSettings)->id = 0x7F00FF;
         r.find(kMiter)->id = kSettings;
     },
     "holds 4 bytes, where its layout has 5", {1.0f, 1, plainJoin(), 4.0f}},
    {"stroke side 3", setBlock(kSide, Bytes().u8(3)), "the side 3,", {0.5f, 0, kMiterJoin, 2.5f}},
    {"stroke side 255", setBlock(kSide, Bytes().u8(255)), "the side 255,", {0.5f, 0, kMiterJoin, 2.5f}},
    {"stroke side of 2 bytes", setBlock(kSide, Bytes().u8(1).u8(0)), "holds 2 bytes, where its layout has 1",
     {0.5f, 0, kMiterJoin, 2.5f}},
    {"miter limit 0.5", setBlock(kMiter, Bytes().f32(0.5f)), "the limit 0.5;", {0.5f, 1, plainJoin(), 4.0f}},
    {"miter limit 1000", setBlock(kMiter, Bytes().f32(1000.0f)), "the limit 1000;", {0.5f, 1, plainJoin(), 4.0f}},
    {"miter limit NaN", setBlock(kMiter, Bytes().f32(std::nanf(""))), "the limit nan;", {0.5f, 1, plainJoin(), 4.0f}},
    // The stroke record's whole width stays.
    {"stroke width 0", setBlock(kWidth, Bytes().f32(0.0f)), "the width 0;", {0.5f, 1, kMiterJoin, 2.5f, 3.0f}},
    {"stroke width minus 1", setBlock(kWidth, Bytes().f32(-1.0f)), "the width -1;", {0.5f, 1, kMiterJoin, 2.5f, 3.0f}},
    {"stroke width 2e6", setBlock(kWidth, Bytes().f32(2e6f)), "the width 2e+06;", {0.5f, 1, kMiterJoin, 2.5f, 3.0f}},
    {"stroke width NaN", setBlock(kWidth, Bytes().f32(std::nanf(""))), "the width nan;",
     {0.5f, 1, kMiterJoin, 2.5f, 3.0f}},
    {"stroke width of 8 bytes", setBlock(kWidth, Bytes().f32(2.75f).f32(1.0f)), "holds 8 bytes, where its layout has 4",
     {0.5f, 1, kMiterJoin, 2.5f, 3.0f}},
    // The block holds what the record's whole width (3) rounds: a fraction,
    // never a whole width.
    {"stroke width 3", setBlock(kWidth, Bytes().f32(3.0f)), "the width 3, where the stroke record's whole width is 3",
     {0.5f, 1, kMiterJoin, 2.5f, 3.0f}},
    {"stroke width 1.75", setBlock(kWidth, Bytes().f32(1.75f)),
     "the width 1.75, where the stroke record's whole width is 3", {0.5f, 1, kMiterJoin, 2.5f, 3.0f}},
    // A miter limit beside a record of the bevel join (the join byte
    // before the record's whole width 3).
    {"miter limit of a bevel join",
     [](BlockTree& r) {
         const int at = int(r.header.lastIndexOf(QByteArray("\x03\x00\x00\x00", 4)));
         ASSERT_GT(at, 0);
         ASSERT_EQ(r.header[at - 1], '\x01');
         r.header[at - 1] = '\x02';
     },
     "the limit 2.5 of a miter join, where the stroke record gives the bevel join", {0.5f, 1, 0x40, 4.0f}},
};

class NativeDamagedBlocks : public ::testing::TestWithParam<Mutant> {};

// A damaged block of the format's own is a damage line naming the layer,
// the block, where it lies and the value; the document reads on without
// what the block adds (the rest of the record as saved).
TEST_P(NativeDamagedBlocks, AreToldAndReadAsAbsent)
{
    const Mutant& m = GetParam();
    FF::FileFormatPelor format;
    const LoadReport loaded = loadReporting(format, changed(m.change));
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    bool named = false;
    for (const QString& warning : loaded.warnings) {
        const std::string line = warning.toStdString();
        EXPECT_NE(line.find("the layer \"Shapes\""), std::string::npos) << line;
        EXPECT_NE(line.find("at byte"), std::string::npos) << line;
        named = named || line.find(m.words) != std::string::npos;
    }
    EXPECT_TRUE(named) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
    const ShapesRead read = shapesRead(*loaded.document);
    EXPECT_EQ(read.fillOpacity, m.expected.fillOpacity);
    if (m.expected.side < 0)
        return;
    EXPECT_EQ(read.side, m.expected.side);
    EXPECT_EQ(read.join, m.expected.join);
    EXPECT_EQ(read.limit, m.expected.limit);
    EXPECT_EQ(read.width, m.expected.width);
}

INSTANTIATE_TEST_SUITE_P(Blocks, NativeDamagedBlocks, ::testing::ValuesIn(kMutants), Pelor::Test::Psd::CaseName());

// The sound file reads without a word and with everything as saved, also
// from the earlier ids of the three blocks (52, 53, 55).
TEST(NativeDamagedBlocks, TheSoundFileAndItsEarlierIdsReadAsSaved)
{
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "the earlier ids" : "the current ids");
        FF::FileFormatPelor format;
        const LoadReport loaded = loadReporting(format, changed([earlier](BlockTree& r) {
            if (!earlier)
                return;
            r.find(kSettings)->id = 52;
            r.find(kSide)->id = 53;
            r.find(kMiter)->id = 55;
        }));
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
        const ShapesRead read = shapesRead(*loaded.document);
        EXPECT_EQ(read.fillOpacity, kSaved.fillOpacity);
        EXPECT_EQ(read.side, kSaved.side);
        EXPECT_EQ(read.join, kSaved.join);
        EXPECT_EQ(read.limit, kSaved.limit);
        EXPECT_EQ(read.width, kSaved.width);
    }
}

QByteArray faultBytes(const char* name)
{
    QFile file(QString::fromStdString(Pelor::Test::dataFile(std::string("faults/") + name).string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The shared fault file of a layer-settings block storing fill opacity 2.0
// (an earlier writer's block 52) is read with damage naming the value, the
// layer at full fill.
TEST(NativeDamagedBlocks, TheSharedFillOpacityFileIsReadWithDamage)
{
    FF::FileFormatPelor format;
    const LoadReport loaded = loadReporting(format, faultBytes("pelor_fill_opacity_2.pelor"));
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    ASSERT_EQ(loaded.warnings.size(), 1);
    const std::string line = loaded.warnings.front().toStdString();
    EXPECT_NE(line.find("the fill opacity 2;"), std::string::npos) << line;
    EXPECT_NE(line.find("block 52"), std::string::npos) << line;
}

// What each reading entry point of one format object warns of for a file.
struct EntryWarnings {
    QStringList data, plane, meta, info, thumbnail;
};

EntryWarnings entryWarnings(FF::FileFormatPelor& format, const QByteArray& file)
{
    EntryWarnings w;
    NamedDocumentList list;
    {
        Memory in(file);
        format.LoadData(&in.buffer, list, nullptr);
        w.data = format.m_warnings;
    }
    {
        Memory in(file);
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData());
        format.LoadPlane(&in.buffer, plane, profile, metadata, nullptr, nullptr);
        w.plane = format.m_warnings;
        EXPECT_EQ(FF::FileFormatPelor::CallWarnings(), w.plane) << "the calling thread's warnings";
    }
    {
        Memory in(file);
        format.LoadMetaInfo(&in.buffer, Pelor::Document::MetaData::ptr(new Pelor::Document::MetaData()));
        w.meta = format.m_warnings;
    }
    {
        Memory in(file);
        FF::ImageInfo info;
        format.GetImageInfo(&in.buffer, info);
        w.info = format.m_warnings;
    }
    {
        Memory in(file);
        QImage image;
        format.LoadThumbnail(&in.buffer, image, 1024, nullptr);
        w.thumbnail = format.m_warnings;
    }
    return w;
}

// A profile block whose stream fails zlib's check, and one shorter than it
// says, are read with damage by every entry point that reads the profile
// (the document then has the built-in one of its kind); PNG reads the same fault in its iCCP chunk
// as damage too.
TEST(NativeDamagedProfile, IsToldByEveryEntryPointThatReadsIt)
{
    for (const auto& [name, words] : {std::pair{"pelor_profile_stream_corrupt.pelor", "incorrect data check"},
                                      std::pair{"pelor_profile_block_short.pelor", "the 4,580 bytes it gives"}}) {
        SCOPED_TRACE(name);
        const QByteArray file = faultBytes(name);
        ASSERT_FALSE(file.isEmpty());
        FF::FileFormatPelor format;
        const EntryWarnings w = entryWarnings(format, file);
        for (const QStringList* lines : {&w.data, &w.plane, &w.meta, &w.thumbnail}) {
            ASSERT_EQ(lines->size(), 1);
            EXPECT_NE(lines->front().toStdString().find(words), std::string::npos) << lines->front().toStdString();
            EXPECT_NE(lines->front().toStdString().find("without a profile"), std::string::npos);
        }
        EXPECT_TRUE(w.info.isEmpty()) << "the image information reads no profile";
    }
    const QByteArray png = faultBytes("png_iccp_stream_corrupt.png");
    ASSERT_FALSE(png.isEmpty());
    FF::FileFormatPNG reader;
    Memory in(png);
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr metadata;
    ASSERT_TRUE(reader.LoadPlane(&in.buffer, plane, profile, metadata, nullptr, nullptr)) << reader.m_error.toStdString();
    EXPECT_EQ(reader.m_warnings.size(), 1) << "the PNG twin is read with damage too";
}

// One format object reads a damaged file, then a sound one, and fails on
// a file that is not its: each call's warnings are its own.
TEST(NativeDamagedProfile, AFormatObjectKeepsNoWarningsOfAnEarlierCall)
{
    const QByteArray damaged = faultBytes("pelor_profile_block_short.pelor");
    const QByteArray sound = shapesFile();
    FF::FileFormatPelor format;
    const EntryWarnings first = entryWarnings(format, damaged);
    ASSERT_FALSE(first.data.isEmpty());
    const EntryWarnings second = entryWarnings(format, sound);
    for (const QStringList* lines : {&second.data, &second.plane, &second.meta, &second.info, &second.thumbnail})
        EXPECT_TRUE(lines->isEmpty()) << lines->join(QLatin1Char('\n')).toStdString();
    entryWarnings(format, damaged);
    const EntryWarnings refused = entryWarnings(format, QByteArray("not a native file"));
    for (const QStringList* lines : {&refused.data, &refused.plane, &refused.meta, &refused.info, &refused.thumbnail})
        EXPECT_TRUE(lines->isEmpty()) << lines->join(QLatin1Char('\n')).toStdString();
}

// A document whose shapes layer has the paths, with a raster layer whose
// vector mask has them too.
DocumentData::ptr_t pathsDocument(const std::vector<Pelor::DataStorage::VPath::shared_ptr_t>& paths)
{
    DocumentData::ptr_t document = shapesDocument();
    Layer::ptr_t& layer = document->FindLayerRW(document->Root()->Children().front()->Id());
    layer.Detach();
    ShapesLayer::sDataHolder& data = *static_cast<ShapesLayer*>(layer.get())->GetDataRW().Detach();
    data.paths = Pelor::DataStorage::VPaths::shared_ptr_t(new Pelor::DataStorage::VPaths());
    Pelor::Document::DocPath::ptr_t mask(new Pelor::Document::DocPath());
    Pelor::Document::DocPath::sDataHolder& maskData = *mask->SetModified();
    maskData.paths = Pelor::DataStorage::VPaths::shared_ptr_t(new Pelor::DataStorage::VPaths());
    for (const auto& path : paths) {
        data.paths->push_back(path);
        maskData.paths->push_back(Pelor::DataStorage::VPath::shared_ptr_t(new Pelor::DataStorage::VPath(*path)));
    }
    Pelor::Document::RasterLayer* raster = new Pelor::Document::RasterLayer();
    raster->SetName(QStringLiteral("Masked"));
    raster->SetPlane(patternPlane(0x201C, -1, ISize(64, 48), 9));
    raster->SetVectorMask(mask);
    // The vector mask enabled (its channel, 17).
    raster->SetChannels(Pelor::DataStorage::ChannelSet(0x201Cu | (1u << 17)));
    Layer::ptr_t added(raster);
    document->AddLayer(added, 0, 0, 1);
    return document;
}

QByteArray fileOf(const DocumentData::ptr_t& document)
{
    NamedDocumentList list;
    list.documents.push_back({document, QString()});
    list.current = 0;
    return saveDocuments(list, *patternPlane(0x201C, -1, ISize(64, 48), 5), 2, false);
}

// The initial fill of each path of the shapes layer and of the raster
// layer's vector mask, and each path's name.
std::string initialFills(const DocumentData& document)
{
    std::string out;
    for (const Layer::ptr_t& layer : document.Root()->Children()) {
        const Pelor::DataStorage::VPaths* paths = nullptr;
        if (const auto* shapes = qobject_cast<const ShapesLayer*>(layer.get()))
            paths = shapes->Data()->paths.get();
        else if (layer->VectorMask())
            paths = layer->VectorMask()->Data()->paths.get();
        out += layer->Name().toStdString() + ":";
        for (const auto& path : paths ? *paths : Pelor::DataStorage::VPaths())
            out += " " + std::to_string(path->initialFill()) + " '" + path->name().toStdString() + "'";
        out += ";";
    }
    return out;
}

// A gradient fill's shapes document.
QByteArray gradientFile()
{
    DocumentData::ptr_t document = shapesDocument();
    Layer::ptr_t& layer = document->FindLayerRW(document->Root()->Children().front()->Id());
    layer.Detach();
    static_cast<ShapesLayer*>(layer.get())->GetDataRW().Detach()->fill.mode = 2;
    return fileOf(document);
}

// Blocks given another known id are told: a second block of one kind, a
// gradient fill without its stops or geometry, a geometry of another size,
// pixels in a group (a raster record under a group's id), an enabled
// vector mask without its block; a tile pool of an unknown codec kind is
// refused (its tiles would be decoded by whatever codec came before).
TEST(NativeDamagedBlocks, BlocksUnderAnotherKnownIdAreTold)
{
    using Pelor::DataStorage::VPath;
    const auto renamed = [](const QByteArray& file, uint32_t record, std::vector<std::pair<uint32_t, uint32_t>> ids) {
        BlockTree tree = blockTree(file);
        tree.forEach([&](BlockTree& block) {
            if (block.id != record)
                return;
            for (const auto& [from, to] : ids)
                if (BlockTree* sub = block.find(from))
                    sub->id = to;
        });
        return tree.bytes();
    };
    const QByteArray masked = fileOf(pathsDocument({rectanglePath(20, 10)}));
    const std::pair<QByteArray, const char*> cases[] = {
        {renamed(shapesFile(), kShapes, {{kSide, kMiter}}), "lists block 0x7f0004 twice"},
        {renamed(gradientFile(), kShapes, {{32, 0x7F00FF}}), "lists no gradient geometry, block 32"},
        {renamed(gradientFile(), kShapes, {{31, 0x7F00FF}}), "lists no gradient stops, block 31"},
        {renamed(gradientFile(), kShapes, {{31, 32}}), "the gradient geometry in block 32"},
        // A geometry whose scale (its last double) is 0, which psd-tools
        // divides by when it draws the PSD saved from it.
        {[&] {
             BlockTree tree = blockTree(gradientFile());
             tree.forEach([](BlockTree& block) {
                 if (BlockTree* geometry = block.id == kShapes ? block.find(32) : nullptr)
                     geometry->header = geometry->header.left(35) + Bytes().f64(0.0).data;
             });
             return tree.bytes();
         }(),
         "the scale 0, where a gradient's length factor is more than 0"},
        {renamed(masked, 0x800007, {{41, 0x7F00FF}}), "an enabled vector mask (channel 17) but lists no vector mask"},
    };
    for (const auto& [file, words] : cases) {
        SCOPED_TRACE(words);
        FF::FileFormatPelor format;
        const LoadReport loaded = loadReporting(format, file);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        bool told = false;
        for (const QString& warning : loaded.warnings)
            told = told || warning.toStdString().find(words) != std::string::npos;
        EXPECT_TRUE(told) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
    }

    // The raster record under a group's id.
    BlockTree tree = blockTree(masked);
    tree.forEach([](BlockTree& block) {
        for (BlockTree& sub : block.subs)
            if (sub.id == 0x800007)
                sub.id = 0x800006;
    });
    FF::FileFormatPelor format;
    LoadReport loaded = loadReporting(format, tree.bytes());
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    ASSERT_FALSE(loaded.warnings.isEmpty());
    EXPECT_THAT(loaded.warnings.join(QLatin1Char('\n')).toStdString(),
                ::testing::HasSubstr("lists block 0x800002 of 88 bytes, which it does not hold (the layer plane of "
                                     "raster, shapes and smart-object records)"));

    // A tile pool of codec kind 7.
    tree = blockTree(masked);
    BlockTree* pool = tree.find(30);
    ASSERT_TRUE(pool);
    pool->header[0] = 7;
    loaded = loadReporting(format, tree.bytes());
    EXPECT_FALSE(loaded.ok);
    EXPECT_THAT(loaded.error.toStdString(), ::testing::HasSubstr("gives the codec kind 7; kinds go from 0 to 3"));
    EXPECT_THAT(loaded.error, IsRefusal("Damaged file!"));
}

// Paths that stand for an initial fill keep it through the format, in a
// vector mask and in shapes (blocks 0x7F0005 and 0x7F0006), which older
// readers pass over; a path whose name says "initial fill" is a path of its
// own, names being data.
TEST(NativeInitialFills, AreAFlagOfThePathNotItsName)
{
    using Pelor::DataStorage::VPath;
    VPath::shared_ptr_t everyPixel = rectanglePath(64, 48, VPath::Add);
    everyPixel->setInitialFill(VPath::InitialFillEveryPixel);
    VPath::shared_ptr_t underAddition = rectanglePath(64, 48, VPath::Intersect);
    underAddition->setInitialFill(VPath::InitialFillEveryPixel);
    VPath::shared_ptr_t underSubtraction = rectanglePath(64, 48, VPath::Add);
    underSubtraction->setInitialFill(VPath::InitialFillUnderSubtraction);
    const std::vector<std::pair<std::vector<VPath::shared_ptr_t>, std::string>> cases = {
        {{everyPixel, rectanglePath(20, 10, VPath::Subtract)}, "Masked: 1 '' 0 '';Shapes: 1 '' 0 '';"},
        {{rectanglePath(20, 10, VPath::Add), underAddition}, "Masked: 0 '' 1 '';Shapes: 0 '' 1 '';"},
        {{underSubtraction, rectanglePath(20, 10, VPath::Subtract)}, "Masked: 2 '' 0 '';Shapes: 2 '' 0 '';"},
        {{rectanglePath(64, 48, VPath::Add, "initial fill: every pixel"), rectanglePath(20, 10, VPath::Subtract)},
         "Masked: 0 'initial fill: every pixel' 0 '';Shapes: 0 'initial fill: every pixel' 0 '';"},
    };
    for (const auto& [paths, expected] : cases) {
        SCOPED_TRACE(expected);
        const QByteArray file = fileOf(pathsDocument(paths));
        FF::FileFormatPelor format;
        const LoadReport loaded = loadReporting(format, file);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(initialFills(*loaded.document), expected);
        // A reader that passes the blocks over reads paths of their own.
        BlockTree tree = blockTree(file);
        tree.forEach([](BlockTree& block) {
            for (BlockTree& sub : block.subs)
                if (sub.id == 0x7F0005 || sub.id == 0x7F0006)
                    sub.id = 0x7F00FF;
        });
        const LoadReport older = loadReporting(format, tree.bytes());
        ASSERT_TRUE(older.ok) << older.error.toStdString();
        std::string plain = expected;
        for (char& c : plain)
            if (c == '1' || c == '2')
                c = '0';
        EXPECT_EQ(initialFills(*older.document), plain);
    }
}

// An initial-fill block that does not fit its count, names a path past the
// list or gives another value is a damage line, and no path is marked.
TEST(NativeInitialFills, ADamagedBlockIsToldAndMarksNothing)
{
    using Pelor::DataStorage::VPath;
    VPath::shared_ptr_t page = rectanglePath(64, 48, VPath::Add);
    page->setInitialFill(VPath::InitialFillEveryPixel);
    const QByteArray file = fileOf(pathsDocument({page, rectanglePath(20, 10, VPath::Subtract)}));
    for (const auto& [block, words] :
         {std::pair{Bytes().u32(1).u32(2).u8(1).data, "path 2 of 2 the initial fill 1"},
          std::pair{Bytes().u32(1).u32(0).u8(3).data, "path 0 of 2 the initial fill 3"},
          std::pair{Bytes().u32(2).u32(0).u8(1).data, "holds 9 bytes, where its layout has 14"},
          std::pair{Bytes().u8(1).data, "holds 1 byte, where its layout has at least 4"}}) {
        SCOPED_TRACE(words);
        BlockTree tree = blockTree(file);
        tree.forEach([&block = block](BlockTree& record) {
            if (BlockTree* fills = record.find(0x7F0006))
                fills->header = block;
        });
        FF::FileFormatPelor format;
        const LoadReport loaded = loadReporting(format, tree.bytes());
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        ASSERT_EQ(loaded.warnings.size(), 1);
        EXPECT_NE(loaded.warnings.front().toStdString().find(words), std::string::npos)
            << loaded.warnings.front().toStdString();
        EXPECT_EQ(initialFills(*loaded.document), "Masked: 1 '' 0 '';Shapes: 0 '' 0 '';");
    }
}

} // namespace

} // namespace NativeDamageTestFile
