// The native format's block ids as its owners hold them. An id means
// something only within its owner; a directory entry of an id the owner
// does not hold is one of two things:
//  - an id no owner of this version holds (a later version's block): passed
//    over with a note naming the id, the read whole (no damage);
//  - an id another owner holds, or one the owner holds but whose layout the
//    block does not fit: damage (or a refusal), never read silently.
// Tested as a table: every block of the format's own ids (the private
// range) that a document block or a layer record of the documents below
// holds is listed in its owner under every other id of the format's tables
// and under ids of no owner; and every such block is added to a record of
// every layer kind under its own id. The shared fault files of the native
// format read as their rows say.

#include "NativeFixtureWriter.h"
#include "NativeTestSupport.h"
#include "document/adjustments/AdjustmentKinds.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/Selection.h"
#include "document/effects/DropShadow.h"
#include "document/effects/Emboss.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "document/workspace/DocumentComposite.h"
#include "tests/common/SaveTimes.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace NativeBlockIdsTestFile {

namespace {

using namespace Pelor::Test::Native;
using Pelor::DPoint;
using Pelor::IPoint;
using Pelor::ISize;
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

// The ids of the format's tables, written out here from the format's
// description (the container, the document and layer records, the plane
// and cache blocks, and the format's own blocks with their earlier ids).
const uint32_t kFormatIds[] = {
    // The top level.
    0x800013, 0x800003, 0x800001, 0x80000f, 0x800017, 0x80000d, 30, 13,
    // Document blocks and metadata trees.
    0x800004, 3, 0x80000e, 39, 40, 0x800005, 4,
    // Layer records.
    0x800006, 0x800007, 0x80000c, 0x80000a, 0x80000b, 0x800018, 0x800011, 0x800009, 0x800016, 0x800015, 0x800014,
    0x800019,
    // Inside layer records.
    0x800002, 26, 5, 41, 0x800010, 0x800020, 0x800021, 0x800022, 0x800023, 34, 8, 7, 42, 6, 31, 32, 38, 37, 36, 33,
    // Plane blocks and the older cached raster records.
    25, 2, 9, 27, 10, 28, 11, 29, 12, 35,
    // The format's own blocks and their earlier ids.
    0x7F0001, 0x7F0002, 0x7F0003, 0x7F0004, 0x7F0005, 0x7F0006, 0x7F0007, 0x7F0008, 0x7F0009, 0x7F000A, 0x7F000C,
    0x7F000D, 0x7F000E, 0x7F0010, 0x7F0011, 51, 52, 53, 54, 55};

// Ids no owner of this version holds, as a later version may give new
// blocks (the private range's first, next and last ids among them).
const uint32_t kLaterIds[] = {0x7F0000, 0x7F000B, 0x7F2345, 0x7FFFFF, 0x80007F, 1, 99};

// The earlier id of each of the format's own blocks that had one: the same
// block and layout, read where the current id is missing.
uint32_t earlierIdOf(uint32_t id)
{
    switch (id) {
    case 0x7F0002: return 52;
    case 0x7F0003: return 53;
    case 0x7F0004: return 55;
    default: return 0;
    }
}

// An id as the reader's words name it: "block 0x7f000b", "block 99".
std::string blockWords(uint32_t id)
{
    char text[32];
    std::snprintf(text, sizeof text, id >= 0x7F0000 ? "block 0x%x" : "block %u", id);
    return text;
}

bool isPrivate(uint32_t id) { return id >= 0x7F0000 && id <= 0x7FFFFF; }

std::string hexId(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
}

QByteArray psdBytes(const std::string& path) { return Pelor::Test::Psd::testDataBytes(path); }

// A PSD of tests/data read as the converter reads it and saved in the
// native format.
QByteArray nativeOfPsd(const std::string& path)
{
    const Pelor::Test::Psd::LoadedDocument psd = Pelor::Test::Psd::loadDocument(psdBytes(path), false);
    EXPECT_TRUE(psd.ok) << path << ": " << psd.error.toStdString();
    if (!psd.ok)
        return {};
    NamedDocumentList list = Pelor::Test::Psd::documentList(psd.document);
    return saveDocuments(list, CompositeDocuments(list), 2, false);
}

// A document of what no PSD here gives: a shapes layer whose stroke keeps
// SVG's miter join with its limit, lies inside its outline and is 2.75 px
// wide, at fill opacity 0.5, and a raster layer named with a NUL character
// (block 0x7F000C) with pillow and stroke embosses (their forms in block
// 0x7F0008), the pillow's gloss contour antialiased (block 0x7F000D), and
// a text layer whose characters are spaced (block 0x7F0010) and smoothed
// sharply (block 0x7F0011).
QByteArray ownBlocksFile()
{
    const ISize size(48, 32);
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(size);
    document->SetChannels(0x201C);
    auto* raster = new RasterLayer();
    raster->SetName(QStringLiteral("Relief") + QChar(0));
    raster->SetChannels(0x201C);
    raster->SetPlane(patternPlane(0x201C, -1, size, 5));
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    raster->InsertEffect(LayerEffect::ptr_t(new DropShadow()), -1);
    auto* pillow = new Emboss();
    pillow->params.style = 1;
    pillow->params.technique = 1;
    pillow->params.contour.antialias = true;
    raster->InsertEffect(LayerEffect::ptr_t(pillow), -1);
    Layer::ptr_t relief(raster);
    document->AddLayer(relief, 0, 0, 1);

    auto* shapes = new ShapesLayer();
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
    LayerCombiner::ptr_t combiner(new LayerCombiner());
    combiner->SetFillOpacity(0.5f);
    shapes->SetCombiner(combiner);
    Layer::ptr_t outlined(shapes);
    document->AddLayer(outlined, 0, 0, 1);

    auto* text = new TextLayer();
    text->SetName(QStringLiteral("Spaced"));
    TextLayer::sDataHolder::ptr_t textData(new TextLayer::sDataHolder());
    QTextCursor cursor(textData->document);
    QTextCharFormat spaced;
    spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    spaced.setFontLetterSpacing(1.5);
    cursor.insertText(QStringLiteral("Wide"), spaced);
    textData->smoothing = TextLayer::sDataHolder::Sharp;
    text->SetData(textData);
    Layer::ptr_t wide(text);
    document->AddLayer(wide, 0, 0, 1);
    NamedDocumentList list;
    list.documents.push_back({document, QString()});
    list.current = 0;
    return saveDocuments(list, *patternPlane(0x201C, -1, size, 1), 2, false);
}

// The documents of the table: between them, every block of the format's
// own ids in every owner kind that holds it.
struct BaseFile {
    const char* name;
    QByteArray bytes;
};

const std::vector<BaseFile>& baseFiles()
{
    static const std::vector<BaseFile> files = [] {
        std::vector<BaseFile> out;
        // Raster: kept fill record, settings, vector mask initial fills; every
        // layer: the kept blocks record;
        // shapes: kept record, side, initial fills, width.
        out.push_back({"vector-mask2", nativeOfPsd("psd-editor/vector-mask2.psd")});
        // Shapes: kept mask record.
        out.push_back({"layer_mask_data", nativeOfPsd("psd-editor/layer_mask_data.psd")});
        // Group: kept mask record.
        out.push_back({"passthrough_vector_mask", nativeOfPsd("psd-peers/passthrough_vector_mask.psd.gz")});
        // Group: kept artboard record.
        out.push_back({"artboard", nativeOfPsd("psd-peers/artboard.psd")});
        // Raster: kept mask record.
        out.push_back({"mask-density", nativeOfPsd("psd-peers/mask-density-layervectormask.psd.gz")});
        // Document: the colours in their own space.
        out.push_back({"soco16-green-widegamut", nativeOfPsd("psd-peers/soco16-green-widegamut.psd")});
        // Shapes: miter limit; raster: emboss forms.
        out.push_back({"own blocks", ownBlocksFile()});
        return out;
    }();
    return files;
}

// One block of the format's own ids in an owner of a file: the file's
// tree, and the path of sub-block indexes from the file to the owner.
struct OwnBlock {
    size_t file = 0;
    std::vector<size_t> ownerPath;
    size_t index = 0;
    uint32_t owner = 0;
    uint32_t id = 0;
};

bool isOwner(uint32_t id) { return id == 0x800017 || takenApart(id); }

// Every such block of the document blocks and layer records, the first of
// each id in each owner kind.
std::vector<OwnBlock> ownBlocks()
{
    std::vector<OwnBlock> found;
    std::set<std::pair<uint32_t, uint32_t>> seen;
    const std::vector<BaseFile>& files = baseFiles();
    for (size_t f = 0; f < files.size(); ++f) {
        const BlockTree tree = blockTree(files[f].bytes);
        std::vector<size_t> path;
        const std::function<void(const BlockTree&)> walk = [&](const BlockTree& owner) {
            for (size_t k = 0; k < owner.subs.size(); ++k) {
                const BlockTree& sub = owner.subs[k];
                if (owner.id != 0 && isPrivate(sub.id) && seen.insert({owner.id, sub.id}).second)
                    found.push_back({f, path, k, owner.id, sub.id});
                if (!sub.leaf && isOwner(sub.id)) {
                    path.push_back(k);
                    walk(sub);
                    path.pop_back();
                }
            }
        };
        walk(tree);
    }
    return found;
}

BlockTree& ownerAt(BlockTree& tree, const std::vector<size_t>& path)
{
    BlockTree* at = &tree;
    for (size_t k : path)
        at = &at->subs[k];
    return *at;
}

std::string joined(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

bool mentions(const QStringList& lines, const std::string& words)
{
    for (const QString& line : lines)
        if (line.toStdString().find(words) != std::string::npos)
            return true;
    return false;
}

// Every block of the format's own ids, listed in its owner under every
// other id of the format's tables and under ids of no owner.
TEST(NativeBlockIds, EveryOwnBlockUnderEveryOtherIdIsToldOrPassedOverWithANote)
{
    app();
    const std::vector<OwnBlock> blocks = ownBlocks();
    // Every id of the private range this version has, in an owner of each
    // kind that holds it: the table reaches every one.
    std::set<uint32_t> ids;
    std::set<uint32_t> owners;
    for (const OwnBlock& b : blocks) {
        ids.insert(b.id);
        owners.insert(b.owner);
    }
    EXPECT_EQ(ids, (std::set<uint32_t>{0x7F0001, 0x7F0002, 0x7F0003, 0x7F0004, 0x7F0005, 0x7F0006, 0x7F0007, 0x7F0008,
                                        0x7F0009, 0x7F000A, 0x7F000C, 0x7F000D, 0x7F000E, 0x7F0010, 0x7F0011}));
    EXPECT_EQ(owners, (std::set<uint32_t>{0x800017, 0x800006, 0x800007, 0x80000b, 0x800018}));

    int told = 0, noted = 0, asEarlier = 0;
    for (const OwnBlock& b : blocks) {
        const BaseFile& base = baseFiles()[b.file];
        const LoadReport intact = loadReporting(base.bytes);
        ASSERT_TRUE(intact.ok) << base.name << ": " << intact.error.toStdString();
        ASSERT_TRUE(intact.warnings.isEmpty() && intact.notes.isEmpty())
            << base.name << ": " << joined(intact.warnings) << joined(intact.notes);
        std::vector<uint32_t> targets(std::begin(kFormatIds), std::end(kFormatIds));
        targets.insert(targets.end(), std::begin(kLaterIds), std::end(kLaterIds));
        for (const uint32_t target : targets) {
            if (target == b.id)
                continue;
            SCOPED_TRACE(std::string(base.name) + ": " + hexId(b.id) + " of " + hexId(b.owner) + " listed as " +
                         hexId(target));
            BlockTree tree = blockTree(base.bytes);
            ownerAt(tree, b.ownerPath).subs[b.index].id = target;
            const LoadReport read = loadReporting(tree.bytes());
            const bool later = std::find(std::begin(kLaterIds), std::end(kLaterIds), target) != std::end(kLaterIds);
            if (later) {
                // A later version's block: passed over with a note naming
                // it, no damage.
                ASSERT_TRUE(read.ok) << read.error.toStdString();
                EXPECT_TRUE(read.warnings.isEmpty()) << joined(read.warnings);
                ASSERT_EQ(read.notes.size(), 1) << joined(read.notes);
                EXPECT_TRUE(mentions(read.notes, blockWords(target) + " of ")) << joined(read.notes);
                EXPECT_TRUE(mentions(read.notes, "a later version's data")) << joined(read.notes);
                ++noted;
                continue;
            }
            EXPECT_TRUE(read.notes.isEmpty()) << "an id of the format's tables noted as a later one: "
                                              << joined(read.notes);
            if (target == earlierIdOf(b.id)) {
                // The block under its earlier id, of the same layout: read
                // as it was.
                EXPECT_TRUE(read.ok && read.warnings.isEmpty()) << read.error.toStdString() << joined(read.warnings);
                ++asEarlier;
                continue;
            }
            EXPECT_TRUE(!read.ok || !read.warnings.isEmpty()) << "read without a word";
            ++told;
        }
    }
    EXPECT_GT(told, 0);
    EXPECT_GT(noted, 0);
    EXPECT_GT(asEarlier, 0);
}

// A document of one layer of every kind under a group, each at the top
// level of the root group: the records the second table adds blocks to.
QByteArray everyKindFile()
{
    const ISize size(64, 48);
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(size);
    document->SetChannels(0x201C);
    const auto named = [](Layer* layer, const char* name) {
        layer->SetName(QString::fromLatin1(name));
        layer->SetChannels(0x201C);
        layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        return Layer::ptr_t(layer);
    };
    std::vector<Layer::ptr_t> layers;
    auto* group = new LayerGroup();
    layers.push_back(named(group, "Group"));
    auto* raster = new RasterLayer();
    raster->SetPlane(patternPlane(0x201C, -1, size, 3));
    layers.push_back(named(raster, "Raster"));
    auto* adjust = new AdjustLayer();
    adjust->SetAdjustment(Adjustment::ptr_t(CreateAdjustment(0)));
    layers.push_back(named(adjust, "Levels"));
    auto* shapes = new ShapesLayer();
    ShapesLayer::sDataHolder::ptr_t shapesData(new ShapesLayer::sDataHolder());
    shapesData->paths->push_back(rectanglePath(20, 10));
    shapesData->fill.mode = 1;
    shapes->SetData(shapesData);
    layers.push_back(named(shapes, "Shapes"));
    auto* text = new TextLayer();
    TextLayer::sDataHolder::ptr_t textData(new TextLayer::sDataHolder());
    textData->document->setPlainText(QStringLiteral("Text"));
    textData->SetDPI(96, 96);
    text->SetData(textData);
    layers.push_back(named(text, "Text"));
    auto* along = new TextOnPathLayer();
    TextOnPathLayer::sDataHolder::ptr_t alongData(new TextOnPathLayer::sDataHolder());
    alongData->text = QStringLiteral("Along");
    alongData->fontFamily = QStringLiteral("Liberation Sans");
    alongData->pointSize = 12;
    alongData->dpiX = alongData->dpiY = 96;
    DocPath::ptr_t line(new DocPath());
    DocPath::sDataHolder& lineData = *line->SetModified();
    Pelor::DataStorage::VPath::shared_ptr_t stroke(new Pelor::DataStorage::VPath());
    stroke->moveTo(4, 30);
    stroke->lineTo(60, 30);
    lineData.paths->push_back(stroke);
    alongData->path = line;
    along->SetData(alongData);
    layers.push_back(named(along, "Along"));
    auto* placed = new SmartObjectLayer();
    placed->content = patternPlane(0x201C, -1, ISize(16, 12), 7);
    placed->transformed = placed->content;
    placed->SetPlane(placed->content);
    placed->linkPath = QStringLiteral("/nowhere/placed.png");
    layers.push_back(named(placed, "Placed"));
    for (Layer::ptr_t& layer : layers)
        document->AddLayer(layer, 0, 0, 1);
    NamedDocumentList list;
    list.documents.push_back({document, QString()});
    list.current = 0;
    return saveDocuments(list, *patternPlane(0x201C, -1, size, 1), 2, false);
}

// The layer record kinds that hold each of the format's own blocks, as
// the format's table of them says (PelorPrivateBlocks.h): the kept file
// record in raster, shapes and group records, the stroke's blocks and the
// shapes' initial fills in shapes records, the colours in their own space
// in document blocks only, the others in every layer record.
bool kindHolds(uint32_t record, uint32_t id)
{
    switch (id) {
    case 0x7F0001: return record == 0x800007 || record == 0x80000b || record == 0x800006;
    case 0x7F0003:
    case 0x7F0004:
    case 0x7F0006:
    case 0x7F0009: return record == 0x80000b;
    case 0x7F0007: return false;
    case 0x7F0010:
    case 0x7F0011: return record == 0x800018;
    default: return true;
    }
}

// Each block of the format's own ids (its bytes from the documents above)
// added under its own id to a record of every layer kind: a kind that does
// not hold it tells it, naming the block; a block of an id no owner holds
// added to each is passed over with a note.
TEST(NativeBlockIds, EveryLayerKindTellsTheOwnBlocksItDoesNotHold)
{
    app();
    const QByteArray kinds = everyKindFile();
    const LoadReport intact = loadReporting(kinds);
    ASSERT_TRUE(intact.ok) << intact.error.toStdString();
    ASSERT_TRUE(intact.warnings.isEmpty() && intact.notes.isEmpty())
        << joined(intact.warnings) << joined(intact.notes);
    // The bytes of each of the format's own blocks.
    std::map<uint32_t, QByteArray> own;
    for (const OwnBlock& b : ownBlocks()) {
        BlockTree tree = blockTree(baseFiles()[b.file].bytes);
        own.emplace(b.id, ownerAt(tree, b.ownerPath).subs[b.index].header);
    }
    own.emplace(0x7F000B, QByteArray("a later version's block"));
    const BlockTree file = blockTree(kinds);
    std::vector<size_t> records;
    const BlockTree& root = file.subs.at(size_t(std::find_if(file.subs.begin(), file.subs.end(),
                                                             [](const BlockTree& b) { return b.id == 0x800017; }) -
                                                file.subs.begin()))
                                .subs.at(0);
    std::set<uint32_t> kindsSeen;
    int told = 0;
    for (size_t r = 0; r < root.subs.size(); ++r) {
        const uint32_t record = root.subs[r].id;
        kindsSeen.insert(record);
        for (const auto& [id, bytes] : own) {
            SCOPED_TRACE(hexId(id) + " added to a record " + hexId(record));
            BlockTree tree = file;
            BlockTree* document = tree.find(0x800017);
            BlockTree& target = document->find(0x800006)->subs[r];
            // Before the children of a group, as the writer lays them out.
            const auto children = std::find_if(target.subs.begin(), target.subs.end(),
                                               [](const BlockTree& b) { return takenApart(b.id); });
            BlockTree added;
            added.id = id;
            added.header = bytes;
            target.subs.insert(children, added);
            const LoadReport read = loadReporting(tree.bytes());
            ASSERT_TRUE(read.ok) << read.error.toStdString();
            if (id == 0x7F000B) {
                EXPECT_TRUE(read.warnings.isEmpty()) << joined(read.warnings);
                EXPECT_TRUE(mentions(read.notes, "block 0x7f000b of ")) << joined(read.notes);
                continue;
            }
            EXPECT_TRUE(read.notes.isEmpty()) << joined(read.notes);
            const bool notHeld = mentions(read.warnings, blockWords(id) + " of ") &&
                                 mentions(read.warnings, "which it does not hold");
            EXPECT_EQ(notHeld, !kindHolds(record, id)) << joined(read.warnings);
            told += notHeld;
        }
    }
    EXPECT_EQ(kindsSeen, (std::set<uint32_t>{0x800006, 0x800007, 0x80000a, 0x80000b, 0x800018, 0x800016, 0x800019}));
    EXPECT_GT(told, 0);
}

QByteArray faultBytes(const char* name)
{
    QFile file(QString::fromStdString(Pelor::Test::dataFile(std::string("faults/") + name).string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The shared fault files: a shapes record's kept PSD record and a document
// block's block listed under 0x7F000B (a later version's id) read whole
// with a note naming it, their intact twin without one; the table of
// colours listed under the layer plane's id is damage naming it.
TEST(NativeBlockIds, TheSharedFaultFilesReadAsTheirRowsSay)
{
    app();
    const LoadReport intact = loadReporting(faultBytes("pelor_passthrough_vector_mask_intact.pelor"));
    ASSERT_TRUE(intact.ok) << intact.error.toStdString();
    EXPECT_TRUE(intact.warnings.isEmpty() && intact.notes.isEmpty())
        << joined(intact.warnings) << joined(intact.notes);
    for (const char* name : {"pelor_layer_kept_record_as_7f000b.pelor", "pelor_document_block_later_id_7f000b.pelor"}) {
        SCOPED_TRACE(name);
        const LoadReport read = loadReporting(faultBytes(name));
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_TRUE(read.warnings.isEmpty()) << joined(read.warnings);
        ASSERT_EQ(read.notes.size(), 1) << joined(read.notes);
        EXPECT_THAT(read.notes.front().toStdString(),
                    ::testing::AllOf(::testing::HasSubstr("lists block 0x7f000b of "),
                                     ::testing::HasSubstr("a later version's data"),
                                     ::testing::HasSubstr("the block is passed over")));
    }
    const LoadReport layer = loadReporting(faultBytes("pelor_layer_kept_record_as_7f000b.pelor"));
    EXPECT_THAT(joined(layer.notes), ::testing::StartsWith("the layer \"Color Fill 1\": "));
    const LoadReport table = loadReporting(faultBytes("pelor_colour_table_as_800002.pelor"));
    ASSERT_TRUE(table.ok) << table.error.toStdString();
    EXPECT_TRUE(table.notes.isEmpty()) << joined(table.notes);
    EXPECT_THAT(joined(table.warnings),
                ::testing::HasSubstr("lists block 0x800002 of 48 bytes, which it does not hold (the layer plane of "
                                     "raster, shapes and smart-object records); the block is passed over"));
}

// Every plane of pixels the file holds (each layer kind's planes and the
// composite), its first channel's element type made 1, a user element of one
// byte with the same stored value: the entry point that reads the plane
// refuses the file, naming the channel. Before, the layers read, and the
// composite of the document threw from its conversion of the channel.
TEST(NativeBlockIds, EveryPlaneOfPixelsRefusesAChannelOfUserElements)
{
    app();
    const QByteArray kinds = everyKindFile();
    const BlockTree file = blockTree(kinds);
    // The path of sub-block indexes to each plane block, with its owner's id.
    struct Plane {
        std::vector<size_t> path;
        uint32_t owner = 0, id = 0;
    };
    std::vector<Plane> planes;
    std::function<void(const BlockTree&, std::vector<size_t>&)> collect = [&](const BlockTree& owner,
                                                                            std::vector<size_t>& path) {
        for (size_t i = 0; i < owner.subs.size(); ++i) {
            const BlockTree& sub = owner.subs[i];
            path.push_back(i);
            if (sub.id == 0x800001 || sub.id == 0x800002 || sub.id == 0x800020 || sub.id == 0x800021)
                planes.push_back({path, owner.id, sub.id});
            collect(sub, path);
            path.pop_back();
        }
    };
    std::vector<size_t> path;
    collect(file, path);
    std::set<uint32_t> owners;
    for (const Plane& plane : planes) {
        SCOPED_TRACE(hexId(plane.id) + " of " + hexId(plane.owner));
        BlockTree tree = file;
        BlockTree* block = &tree;
        for (size_t i : plane.path)
            block = &block->subs[i];
        // The mask, then the first channel block: width, height, type.
        ASSERT_GT(block->header.size(), 12);
        ASSERT_EQ(int8_t(block->header[12]), -1);
        block->header[12] = char(1);
        owners.insert(plane.owner);
        const QByteArray bytes = tree.bytes();
        const QString error = plane.id == 0x800001 ? loadPlane(bytes).error : loadReporting(bytes).error;
        EXPECT_THAT(error, IsRefusal("Damaged file!"));
        EXPECT_THAT(error.toStdString(), ::testing::HasSubstr("holds elements of 1 byte, which are no pixels"));
    }
    // The composite at the top level, the raster and smart-object records'
    // planes (the text and shapes layers are drawn from their data; a plane
    // they keep goes through the same plane reader).
    EXPECT_EQ(owners, (std::set<uint32_t>{0, 0x800007, 0x800019}));
    EXPECT_EQ(planes.size(), 3u);
}

// Every channel of pixels outside a plane (a layer's mask, an alpha
// channel), its element type made a user element of 1 to 127 bytes, its
// tiles of one value and of many: the file reads with the channel left out
// and told, the layer's pixels as they were, and its save reads again
// without a word. Before, an alpha channel of such elements was read as
// one, and the save of one of more than 8 bytes wrote past the buffer of a
// tile's value (found by fuzzing the round trip).
TEST(NativeBlockIds, EveryChannelOfPixelsOutsidePlanesLeavesOutAChannelOfUserElements)
{
    app();
    const ISize size(64, 48);
    for (const bool uniform : {false, true}) {
        const auto channel = [&](uint32_t seed) {
            DataChannel::shared_ptr_t c(new DataChannel(patternChannel(size, -1, seed)));
            if (uniform) {
                const uint8_t value = uint8_t(seed);
                c->fillRect(c->rect(), &value);
            }
            return c;
        };
        DocumentData::ptr_t document(new DocumentData());
        document->SetSize(size);
        document->SetChannels(0x201C);
        const PixelPlane::ptr_t pixels = patternPlane(0x201C, -1, size, 3);
        auto* raster = new RasterLayer();
        raster->SetName(QStringLiteral("Raster"));
        raster->SetChannels(0x201C);
        raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        raster->SetPlane(pixels);
        raster->SetMask(channel(33));
        Layer::ptr_t layer(raster);
        document->AddLayer(layer, 0, 0, 1);
        const uint32_t rasterId = raster->Id();
        Selection::ptr_t alpha(new Selection());
        alpha->SetName(QStringLiteral("Alpha 1"));
        alpha->SetMask(channel(44));
        document->AddChannel(alpha, 0, 2);
        NamedDocumentList list;
        list.documents.push_back({document, QString()});
        list.current = 0;
        const QByteArray file = saveDocuments(list, *pixels, 2, false);
        for (const bool mask : {true, false})
            for (const int bytes : {1, 3, 8, 9, 127}) {
                SCOPED_TRACE(std::string(mask ? "the layer's mask" : "the alpha channel") + ", elements of " +
                             std::to_string(bytes) + " bytes" + (uniform ? ", of one value" : ""));
                BlockTree tree = blockTree(file);
                BlockTree* block = tree.find(0x800017);
                ASSERT_TRUE(block);
                if (mask) {
                    block = block->find(0x800006)->find(0x800007)->find(26);
                    ASSERT_TRUE(block);
                    ASSERT_EQ(int8_t(block->header.at(8)), -1);
                    block->header[8] = char(bytes);
                } else {
                    block = block->find(0x80000e);
                    ASSERT_TRUE(block);
                    BlockTree record = blockTree(block->header);
                    BlockTree* c = record.find(25);
                    ASSERT_TRUE(c);
                    ASSERT_EQ(int8_t(c->header.at(8)), -1);
                    c->header[8] = char(bytes);
                    block->header = record.bytes();
                }
                LoadReport read = loadReporting(tree.bytes());
                ASSERT_TRUE(read.ok) << read.error.toStdString();
                EXPECT_THAT(joined(read.warnings),
                            ::testing::HasSubstr(std::string(mask ? "which is no layer mask" : "which is no alpha "
                                                                                                 "channel") +
                                                 " (its elements are of 8, 16 or 32 bits, or doubles)"));
                ASSERT_EQ(read.document->AlphaChannels().size(), 1u);
                const Selection& readAlpha = *read.document->AlphaChannels()[0];
                EXPECT_EQ(readAlpha.Name(), QStringLiteral("Alpha 1"));
                EXPECT_EQ(!readAlpha.GetMask(), !mask);
                const auto* readRaster = dynamic_cast<const RasterLayer*>(read.document->FindLayer(rasterId).get());
                ASSERT_TRUE(readRaster);
                EXPECT_EQ(!readRaster->Mask(), mask);
                EXPECT_TRUE(planesIdentical(*readRaster->GetPlane(), *pixels));
                NamedDocumentList again;
                again.documents.push_back({read.document, QString()});
                again.current = 0;
                const LoadReport reread = loadReporting(saveDocuments(again, *pixels, 2, false));
                ASSERT_TRUE(reread.ok) << reread.error.toStdString();
                EXPECT_TRUE(reread.warnings.isEmpty()) << joined(reread.warnings);
            }
    }
}


// An alpha channel's record through a read and a save, its caches in every
// state a document gives them (a mask, none, its bounds found, its offset
// moved, the stored bit on and off) and its mask read empty: the save of
// the read is the bytes of the save it read (the record's flags took the
// caches of the moment, and a mask read as 0 x 0 pixels, dropped, left
// caches that the read of the save did not give; found by fuzzing the
// round trip).
TEST(NativeBlockIds, AnAlphaChannelsRecordIsItsOwnBytesFromTheFirstRead)
{
    app();
    const ISize size(64, 48);
    const PixelPlane::ptr_t pixels = patternPlane(0x201C, -1, size, 3);
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        DocumentData::ptr_t document(new DocumentData());
        document->SetSize(size);
        document->SetChannels(0x201C);
        Selection::ptr_t alpha(new Selection());
        alpha->SetName(QStringLiteral("Alpha"));
        if (row != 1)
            alpha->SetMask(DataChannel::shared_ptr_t(new DataChannel(patternChannel(size, -1, 44))));
        if (row == 2)
            alpha->GetBounds();
        if (row == 3)
            alpha->SetOffset(IPoint(3, -2));
        if (row == 4)
            alpha->SetStoredFlag(1);
        document->AddChannel(alpha, 0, 2);
        NamedDocumentList list;
        list.documents.push_back({document, QString()});
        list.current = 0;
        QByteArray file = saveDocuments(list, *pixels, 2, false);
        if (row == 5) {
            // The mask's channel block of 0 x 0 pixels.
            BlockTree tree = blockTree(file);
            BlockTree* block = tree.find(0x800017)->find(0x80000e);
            ASSERT_TRUE(block);
            BlockTree record = blockTree(block->header);
            BlockTree* c = record.find(25);
            ASSERT_TRUE(c);
            c->header.replace(0, 8, QByteArray(8, '\0'));
            block->header = record.bytes();
            file = tree.bytes();
        }
        const QByteArray first = saveDocuments(loadDocuments(file), *pixels, 2, false);
        const QByteArray second = saveDocuments(loadDocuments(first), *pixels, 2, false);
        EXPECT_TRUE(Pelor::Test::withoutSaveTimes(first) == Pelor::Test::withoutSaveTimes(second));
        const LoadReport read = loadReporting(first);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        ASSERT_EQ(read.document->AlphaChannels().size(), 1u);
        EXPECT_EQ(read.document->AlphaChannels()[0]->StoredFlagSet(), row == 4);
        EXPECT_EQ(!read.document->AlphaChannels()[0]->GetMask(), row == 1 || row == 5);
    }
}

} // namespace

} // namespace NativeBlockIdsTestFile
