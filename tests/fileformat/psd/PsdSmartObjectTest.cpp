// Placed-layer and smart-object blocks ("PlLd", "SoLd", "SoLE") of a layer
// record, hand-made from the documented layout: their fields and
// descriptors land in the record's trees, the layer loads as its pixels, and
// a damaged block is dropped without shifting the blocks after it. The
// type-tool block ("TySh") as written from a text tree: its fields, its
// padding to an even length, and the tree read back from it.

#include "tests/fileformat/psd/PsdTestSupport.h"

#include "fileformat/psd/PsdKeys.h"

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
// with the blocks.
QByteArray smartLayerFile(const QByteArray& blocks)
{
    Bytes record;
    record.u32(0).u32(0).u32(1).u32(1).u16(1).u16(0xFFFF).u32(3);
    record.text("8BIMnorm").u8(255).u8(0).u8(8).u8(0);
    const QByteArray extra = Bytes().u32(0).u32(0).u8(1).text("L").u16(0).data + blocks;
    record.u32(uint32_t(extra.size())).raw(extra);
    Bytes info;
    info.u16(1).raw(record.data).u16(0).u8(255).u8(0);
    Bytes section;
    section.u32(uint32_t(info.size())).raw(info.data).u32(0);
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

} // namespace PsdSmartObjectTestFile
