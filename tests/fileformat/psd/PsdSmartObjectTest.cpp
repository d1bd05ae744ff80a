// Placed-layer and smart-object blocks ("PlLd", "SoLd", "SoLE") of a layer
// record, hand-made from the documented layout: their fields and
// descriptors land in the record's trees, the layer loads as its pixels, and
// a damaged block is dropped without shifting the blocks after it. The
// type-tool block ("TySh") as written from a text tree: its fields, its
// padding to an even length, and the tree read back from it.

#include "tests/fileformat/psd/PsdCorpusSaves.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/layers/RasterLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "fileformat/psd/PsdKeys.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace PsdSmartObjectTestFile {

namespace {

using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Psd;

QByteArray smartTagged(const char* key, const QByteArray& body)
{
    return Bytes().text("8BIM").text(key).u32(uint32_t(body.size())).raw(body).data;
}

// A 1 x 1 RGB file of one opaque 1 x 1 layer named "L" whose record ends
// with the blocks, and the global blocks after the layer information.
QByteArray smartLayerFile(const QByteArray& blocks, const QByteArray& globals = QByteArray())
{
    Bytes record;
    record.u32(0).u32(0).u32(1).u32(1).u16(1).u16(0xFFFF).u32(3);
    record.text("8BIMnorm").u8(255).u8(0).u8(8).u8(0);
    const QByteArray extra = Bytes().u32(0).u32(0).u8(1).text("L").u16(0).data + blocks;
    record.u32(uint32_t(extra.size())).raw(extra);
    Bytes info;
    info.u16(1).raw(record.data).u16(0).u8(255).u8(0);
    Bytes section;
    section.u32(uint32_t(info.size())).raw(info.data).u32(0).raw(globals);
    Bytes file = header(3, 1, 1, 8, 3);
    file.u32(0).u32(0).u32(uint32_t(section.size())).raw(section.data).u16(0).zeros(3);
    return file.data;
}

// A descriptor of the class with one item, as our writer writes it.
QByteArray smartDescriptor(const char* classId, const char* key, const char* type, const QVariant& value)
{
    ContainerNode root(classId);
    DataNode::ptr item = DataNode::Create(QByteArray(key), value);
    item->SetAttribute("Type", uint32_t(uint8_t(type[0])) << 24 | uint32_t(uint8_t(type[1])) << 16 |
                                   uint32_t(uint8_t(type[2])) << 8 | uint32_t(uint8_t(type[3])));
    root.AddData(item);
    MemoryWriter w;
    w.file->WriteDescriptor(root);
    return w.data;
}

QByteArray placedBody(uint8_t idLength, const QByteArray& id)
{
    Bytes b;
    b.text("plcL").u32(3).u8(idLength).raw(id).u32(2).u32(5).u32(16).u32(2);
    for (const double v : {0.0, 0.0, 10.0, 0.0, 10.0, 5.0, 0.0, 5.0})
        b.u64(std::bit_cast<uint64_t>(v));
    b.u32(0).u32(16).raw(smartDescriptor("warp", "warpValue", "doub", 12.5));
    return b.data;
}

std::string treeText(const ContainerNode& node, const std::string& indent = "")
{
    std::string out;
    for (const DataNode::ptr& d : node.m_data) {
        out += indent + d->m_name.toStdString() + ":";
        for (const QVariant& v : d->m_values)
            out += " " + v.toString().toStdString();
        out += "\n";
    }
    for (const ContainerNode::ptr& c : node.m_containers)
        out += indent + c->m_name.toStdString() + "\n" + treeText(*c, indent + "  ");
    return out;
}

} // namespace

TEST(PsdSmartObject, PlacedAndSmartObjectBlocksFillTheRecordsTreesAndTheLayerIsItsPixels)
{
    const QByteArray smart = Bytes().text("soLD").u32(4).u32(16).data;
    const QByteArray blocks = smartTagged("PlLd", placedBody(7, "ABCDEFG")) +
                              smartTagged("SoLd", smart + smartDescriptor("null", "Idnt", "TEXT", "abc-1")) +
                              smartTagged("SoLE", smart + smartDescriptor("null", "Idnt", "TEXT", "e-2"));
    const QByteArray file = smartLayerFile(blocks);
    MemoryFile m(file);
    readHeaderToLayers(*m.file);
    ASSERT_EQ(m.file->layerRecords.size(), 1u);
    const PsdLayerRecord& record = m.file->layerRecords[0];
    EXPECT_EQ(treeText(*record.placedLayerTree), "Unique ID: ABCDEFG\n"
                                                 "Page number: 2\n"
                                                 "Total pages: 5\n"
                                                 "Anti alias policy: 16\n"
                                                 "Placed layer type: Raster\n"
                                                 "Transformation: 0 0 10 0 10 5 0 5\n"
                                                 "warp\n"
                                                 "  warpValue: 12.5\n");
    EXPECT_EQ(treeText(*record.smartObjectTree), "null\n  Idnt: abc-1\n");
    EXPECT_EQ(treeText(*record.smartObjectSoLETree), "null\n  Idnt: e-2\n");

    for (const bool editable : {false, true}) {
        const LoadedDocument loaded = loadDocument(file, editable);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        const auto& top = loaded.document->Root()->Children();
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0]->Kind(), Layer::RasterKind);
        EXPECT_EQ(top[0]->Name(), QStringLiteral("L"));
    }
}

// A placed-layer block whose identifier runs past it: what it read stays,
// the name block after it still counts and the layer loads.
TEST(PsdSmartObject, ADamagedPlacedLayerBlockShiftsNothingAfterIt)
{
    QByteArray name = Bytes().u32(4).u16('K').u16('e').u16('p').u16('t').data;
    const QByteArray blocks = smartTagged("PlLd", Bytes().text("plcL").u32(3).u8(200).text("ABC").data) +
                              smartTagged("luni", name);
    const QByteArray file = smartLayerFile(blocks);
    MemoryFile m(file);
    readHeaderToLayers(*m.file);
    ASSERT_EQ(m.file->layerRecords.size(), 1u);
    EXPECT_EQ(m.file->layerRecords[0].name, QStringLiteral("Kept"));
    const LoadedDocument loaded = loadDocument(file);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    ASSERT_EQ(loaded.document->Root()->Children().size(), 1u);
    EXPECT_EQ(loaded.document->Root()->Children()[0]->Name(), QStringLiteral("Kept"));
}

// The block of the key among the written blocks ("" when absent).
QByteArray writtenBlock(const QByteArray& data, const char* key)
{
    for (int at = 0; at + 12 <= data.size();) {
        const uint32_t length = (uint32_t(uint8_t(data[at + 8])) << 24) | (uint32_t(uint8_t(data[at + 9])) << 16) |
                                (uint32_t(uint8_t(data[at + 10])) << 8) | uint32_t(uint8_t(data[at + 11]));
        if (data.mid(at + 4, 4) == key)
            return data.mid(at, 12 + int(length));
        at += 12 + int(length);
    }
    return QByteArray();
}

TEST(PsdSmartObject, TheTypeToolBlockIsFramedAndPaddedToAnEvenLength)
{
    for (const bool odd : {false, true}) {
        SCOPED_TRACE(odd ? "odd body" : "even body");
        PsdLayerRecord record;
        DataNode::ptr transform = std::make_shared<DataNode>(QByteArray("Transform"));
        for (const double v : {1.0, 0.0, 0.0, 1.0, 12.5, 30.25})
            transform->AddValue(v);
        record.textTree->AddData(transform);
        DataNode::ptr rectangle = std::make_shared<DataNode>(QByteArray("Rectangle"));
        for (const double v : {0.0, 0.0, 300.0, 100.5})
            rectangle->AddValue(v);
        record.textTree->AddData(rectangle);
        ContainerNode::ptr text = ContainerNode::Create("TxLr");
        DataNode::ptr words = DataNode::Create("Txt ", QStringLiteral("ab"));
        words->SetAttribute("Type", fourCC("TEXT"));
        text->AddData(words);
        record.textTree->AddContainer(text);
        ContainerNode::ptr warp = ContainerNode::Create("warp");
        if (odd) {
            DataNode::ptr flag = DataNode::Create("flag", true);
            flag->SetAttribute("Type", fourCC("bool"));
            warp->AddData(flag);
        }
        record.textTree->AddContainer(warp);

        MemoryWriter w;
        w.file->WriteAdditionalLayerInfo(record);
        const QByteArray block = writtenBlock(w.data, "TySh");
        ASSERT_FALSE(block.isEmpty());
        // Version, transform, text version, descriptor version, the text
        // descriptor (unicode name, class, count, "Txt " as TEXT of 2),
        // warp version, descriptor version, the warp descriptor, bounds.
        const int textDescriptor = 4 + 2 + 8 + 4 + (8 + 4 + 4 + 4);
        const int warpDescriptor = 4 + 2 + 8 + 4 + (odd ? 8 + 4 + 1 : 0);
        const int body = 2 + 48 + 2 + 4 + textDescriptor + 2 + 4 + warpDescriptor + 16;
        EXPECT_EQ(body % 2, odd ? 1 : 0);
        EXPECT_EQ(block.size(), 12 + body + (odd ? 1 : 0));
        Bytes expectedStart;
        expectedStart.text("8BIMTySh").u32(uint32_t(body + (odd ? 1 : 0))).u16(1);
        for (const double v : {1.0, 0.0, 0.0, 1.0, 12.5, 30.25})
            expectedStart.u64(std::bit_cast<uint64_t>(v));
        expectedStart.u16(50).u32(16);
        EXPECT_EQ(block.left(expectedStart.size()).toHex().toStdString(), expectedStart.data.toHex().toStdString());
        Bytes expectedEnd;
        for (const float v : {0.0f, 0.0f, 300.0f, 100.5f})
            expectedEnd.u32(std::bit_cast<uint32_t>(v));
        if (odd)
            expectedEnd.u8(0);
        EXPECT_EQ(block.right(expectedEnd.size()).toHex().toStdString(), expectedEnd.data.toHex().toStdString());

        // Read back, the block gives the same tree.
        MemoryFile m(smartLayerFile(block));
        readHeaderToLayers(*m.file);
        ASSERT_EQ(m.file->layerRecords.size(), 1u);
        const ContainerNode& tree = *m.file->layerRecords[0].textTree;
        EXPECT_EQ(treeText(tree), std::string("Transform: 1 0 0 1 12.5 30.25\n"
                                              "Rectangle: 0 0 300 100.5\n"
                                              "TxLr\n  Txt : ab\n"
                                              "warp\n") +
                                      (odd ? "  flag: true\n" : ""));
    }
}

// A Unicode string: its count of UTF-16 units, then the units.
Bytes& unicode(Bytes& b, const QString& text)
{
    b.u32(uint32_t(text.size()));
    for (const QChar c : text)
        b.u16(c.unicode());
    return b;
}

// One record of a linked-file block as the editor lays it out (and
// psd-tools reads it): kind, version, the Pascal id, the file name with
// its NUL, type, creator, the data's size, no open-file descriptor; an
// external file's link descriptor, time (from version 4) and size; an
// alias's 8 zero bytes; the embedded or external file's bytes; from
// version 5 the child id, 6 the time it changed, 7 its lock state.
QByteArray linkedRecord(const char* kind, uint32_t version, const char* id, const QString& name,
                        const QByteArray& data)
{
    Bytes b;
    b.text(kind).u32(version).u8(uint32_t(qstrlen(id))).text(id);
    unicode(b, name + QChar(0));
    b.text("png ").text("    ").u64(uint64_t(data.size())).u8(0);
    const bool external = qstrcmp(kind, "liFE") == 0;
    if (external) {
        b.u32(16).raw(smartDescriptor("ExternalFileLink", "fullPath", "TEXT", QStringLiteral("/nowhere/") + name));
        if (version > 3)
            b.u32(2027).u8(1).u8(3).u8(21).u8(0).u64(std::bit_cast<uint64_t>(30.5));
        b.u64(uint64_t(data.size()));
        if (version > 2)
            b.raw(data);
    } else if (qstrcmp(kind, "liFA") == 0) {
        b.zeros(8);
    } else {
        b.raw(data);
    }
    if (version >= 5)
        unicode(b, QString());
    if (version >= 6)
        b.u64(std::bit_cast<uint64_t>(1.0e9));
    if (version >= 7)
        b.u8(0);
    if (external && version == 2)
        b.raw(data);
    return b.data;
}

// A global linked-file block of the records, each framed by its 64-bit
// length and padded to 4 bytes.
QByteArray linkedBlock(const char* key, const std::vector<QByteArray>& records)
{
    Bytes body;
    for (const QByteArray& r : records) {
        body.u64(uint64_t(r.size())).raw(r);
        body.zeros((4 - r.size() % 4) % 4);
    }
    return smartTagged(key, body.data);
}

// Every member of the family through the saves that drop it: a placed or
// smart-object block ("PlLd", the older "plLd", "SoLd", "SoLE", a damaged
// one) makes its layer pixels, which the PSD save tells of the layer, and
// so does the PSD save of the native file; the linked files of the global
// blocks ("lnk2", "lnk3", "lnkD", "lnkE"; embedded, external and alias
// records of versions 1 to 7, one no layer uses, one whose record does not
// read) are named by the PSD save and by the native save, which keeps none
// of them, so that its PSD save names none. psd-tools reads each file that
// it can read as a smart object, with the linked files named.
TEST(PsdSmartObject, EveryPlacedBlockAndLinkedFileASaveDropsIsTold)
{
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    const QByteArray soLd = Bytes().text("soLD").u32(4).u32(16).data;
    const QByteArray so = smartTagged("SoLd", soLd + smartDescriptor("null", "Idnt", "TEXT", "abc-1"));
    const QByteArray soLE = smartTagged("SoLE", soLd + smartDescriptor("null", "Idnt", "TEXT", "e-2"));
    // A descriptor whose class name claims more than the block holds.
    const QByteArray soDamaged = smartTagged("SoLd", soLd + Bytes().u32(0x7FFFFFF0).data);
    const QByteArray embedded = linkedBlock("lnk2", {linkedRecord("liFD", 7, "abc-1", "A.png", png)});
    struct Row {
        const char* name;
        QByteArray blocks, globals;
        bool smart;           // the layer is told as a smart object saved as pixels
        QStringList linked;   // the linked files the saves name
        // psd-tools reads the file and gives the names as the saves show
        // them (it refuses the damaged ones, and gives controls raw).
        bool psdToolsReads;
    };
    const std::vector<Row> rows = {
        {"PlLd", smartTagged("PlLd", placedBody(7, "ABCDEFG")), QByteArray(), true, {}, true},
        {"plLd", smartTagged("plLd", placedBody(7, "ABCDEFG")), QByteArray(), true, {}, true},
        {"SoLd", so, QByteArray(), true, {}, true},
        {"SoLE", soLE, QByteArray(), true, {}, true},
        {"PlLd and SoLd", smartTagged("PlLd", placedBody(5, "abc-1")) + so, embedded, true,
         {QStringLiteral("'A.png' (embedded)")}, true},
        {"damaged PlLd", smartTagged("PlLd", Bytes().text("plcL").u32(3).u8(200).text("ABC").data), QByteArray(),
         true, {}, false},
        {"damaged SoLd", soDamaged, QByteArray(), true, {}, false},
        {"a linked file no layer uses", QByteArray(), embedded, false, {QStringLiteral("'A.png' (embedded)")}, true},
        {"every kind and version",
         so,
         linkedBlock("lnk2", {linkedRecord("liFD", 1, "d1", "one.png", png),
                              linkedRecord("liFD", 6, "d6", "six.png", png)}) +
             linkedBlock("lnk3", {linkedRecord("liFE", 2, "e2", "two.png", QByteArray())}) +
             linkedBlock("lnkD", {linkedRecord("liFE", 4, "e4", "four.png", QByteArray())}) +
             linkedBlock("lnkE", {linkedRecord("liFE", 5, "e5", "five.png", png),
                                  linkedRecord("liFA", 3, "a3", "alias.png", QByteArray())}),
         true,
         {QStringLiteral("'one.png' (embedded)"), QStringLiteral("'six.png' (embedded)"),
          QStringLiteral("'two.png' (external)"), QStringLiteral("'four.png' (external)"),
          QStringLiteral("'five.png' (external)"), QStringLiteral("'alias.png' (alias)")},
         true},
        // A name's controls show in their visible form: the line stays one.
        {"a name with controls", so,
         linkedBlock("lnk2", {linkedRecord("liFD", 7, "c7", QStringLiteral("x\x1b[2J\n.png"), png)}), true,
         {QStringLiteral("'x\\x1b[2J\\n.png' (embedded)")}, false},
        {"a record of version 9", so,
         linkedBlock("lnk2", {linkedRecord("liFD", 9, "d9", "nine.png", png)}), true,
         {QStringLiteral("a linked file whose record does not read")}, false},
    };
    const auto lineOf = [](const QStringList& told, const QString& words) { return told.filter(words); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CorpusSave s = corpusSave(row.name, smartLayerFile(row.blocks, row.globals));
        ASSERT_TRUE(s.loaded.ok) << s.loaded.error.toStdString();
        ASSERT_EQ(s.back.documents.size(), 1u);
        const QString smartLine = QStringLiteral("layer 'L': its smart object is saved as pixels");
        EXPECT_EQ(lineOf(s.toldDirect, smartLine).size(), row.smart ? 1 : 0) << s.toldDirect.join('\n').toStdString();
        EXPECT_EQ(lineOf(s.toldThrough, smartLine).size(), row.smart ? 1 : 0) << s.toldThrough.join('\n').toStdString();
        for (const auto& [told, writer] :
             {std::pair{&s.toldDirect, "PSD"}, std::pair{&s.toldNativeFile, "native (.pelor)"}}) {
            const QStringList lines = lineOf(
                *told, QStringLiteral(" not kept (the %1 writer writes no linked files").arg(QLatin1String(writer)));
            ASSERT_EQ(lines.size(), row.linked.isEmpty() ? 0 : 1) << told->join('\n').toStdString();
            for (const QString& name : row.linked)
                EXPECT_TRUE(lines.front().contains(name)) << name.toStdString() << ": " << lines.front().toStdString();
        }
        EXPECT_TRUE(lineOf(s.toldThrough, QStringLiteral("linked file")).isEmpty())
            << s.toldThrough.join('\n').toStdString();
    }

    // The oracle: what psd-tools reads of the files it can read.
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is needed";
    QTemporaryDir dir;
    QStringList paths;
    std::vector<const Row*> read;
    for (const Row& row : rows)
        if (row.psdToolsReads) {
            paths << writeTemp(dir, (std::to_string(paths.size()) + ".psd").c_str(),
                               smartLayerFile(row.blocks, row.globals));
            read.push_back(&row);
        }
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "from psd_tools.constants import LinkedLayerType as K\n"
                                            "words = {K.DATA: 'embedded', K.EXTERNAL: 'external', K.ALIAS: 'alias'}\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    psd = PSDImage.open(path)\n"
                                            "    blocks = psd._record.layer_and_mask_information.tagged_blocks\n"
                                            "    files = []\n"
                                            "    for key in (blocks.keys() if blocks else []):\n"
                                            "        if 'LINKED_LAYER' in str(key):\n"
                                            "            files += [\"'%s' (%s)\" %\n"
                                            "                      (r.filename.rstrip('\\0'), words[r.kind])\n"
                                            "                      for r in blocks.get_data(key)]\n"
                                            "    print(psd[0].kind, '|'.join(files))\n"),
                             paths, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(size_t(lines.size()), read.size()) << out.toStdString();
    for (size_t k = 0; k < read.size(); ++k) {
        SCOPED_TRACE(read[k]->name);
        const QString line = QString::fromUtf8(lines[int(k)]);
        EXPECT_EQ(line.section(QLatin1Char(' '), 0, 0),
                  read[k]->smart ? QStringLiteral("smartobject") : QStringLiteral("pixel"));
        EXPECT_EQ(line.section(QLatin1Char(' '), 1), read[k]->linked.join(QLatin1Char('|')));
    }
}

// A smart object made here (its file embedded or linked by a path, which
// nothing opens, or without pixels) goes out of a PSD save, directly and
// through the native format, as a record of the pixels it shows, and the
// save tells that it is no smart object there; read back, and as psd-tools
// reads it, it is a pixel layer of those pixels beside the layer under it.
TEST(PsdSmartObject, ASmartObjectMadeHereIsSavedAsItsPixelsAndTold)
{
    using Pelor::DPoint;
    using Pelor::ISize;
    namespace Native = Pelor::Test::Native;
    struct Row {
        const char* name;
        QByteArray embedded;
        QString link;
        bool pixels;
        const char* listing; // psd-tools' names, kinds and boxes
    };
    const Row rows[] = {
        {"embedded", QByteArray("\x89PNG\r\n\x1a\n", 8), QString(), true,
         "Base pixel (0, 0, 30, 20)\nSmart pixel (5, 6, 15, 14)\n"},
        {"linked", QByteArray(), QStringLiteral("/nowhere/linked.png"), true,
         "Base pixel (0, 0, 30, 20)\nSmart pixel (5, 6, 15, 14)\n"},
        {"without pixels", QByteArray("x"), QString(), false, "Base pixel (0, 0, 30, 20)\nSmart pixel (0, 0, 0, 0)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DocumentData::ptr_t document(new DocumentData());
        document->SetChannels(0x201C);
        document->SetColorType(-1);
        document->SetSize(ISize(30, 20));
        auto* raster = new RasterLayer();
        raster->SetName(QStringLiteral("Base"));
        raster->SetPlane(Native::patternPlane(0x201C, -1, ISize(30, 20), 2));
        Layer::ptr_t base(raster);
        const Pelor::DataStorage::PixelPlane::ptr_t shown = Native::patternPlane(0x201C, -1, ISize(10, 8), 3);
        auto* so = new SmartObjectLayer();
        so->SetName(QStringLiteral("Smart"));
        so->embedded = row.embedded;
        so->linkPath = row.link;
        if (row.pixels) {
            // Untransformed: the content is what the layer shows.
            so->content = shown;
            so->origin = DPoint(5, 6);
            so->RestoreSource();
        }
        Layer::ptr_t smart(so);
        document->AddLayer(base, 0, 0, 1);
        document->AddLayer(smart, 0, 0, 1);
        for (const bool native : {false, true}) {
            SCOPED_TRACE(native ? "through the native format" : "directly");
            const SavedAsPixels saved =
                savedAsPixelsAndTold(document, native, *Native::patternPlane(0x201C, -1, ISize(30, 20), 6),
                                     QStringLiteral("Smart"), QStringLiteral("its smart object is saved as pixels"));
            ASSERT_TRUE(saved.layer);
            const Layer::ptr_t& back = saved.layer;
            const QByteArray& bytes = saved.bytes;
            if (row.pixels) {
                EXPECT_EQ(back->Offset(), DPoint(5, 6));
                EXPECT_TRUE(Native::planesIdentical(*back->GetPlane(), *shown));
            }
            if (!havePsdTools())
                continue;
            QTemporaryDir dir;
            QByteArray reading;
            ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                                    "for l in PSDImage.open(sys.argv[1]):\n"
                                                    "    print(l.name, l.kind, l.bbox)\n"),
                                     {writeTemp(dir, "smart.psd", bytes)}, &reading));
            EXPECT_EQ(reading.toStdString(), row.listing);
        }
    }
}

} // namespace PsdSmartObjectTestFile
