// Placed-layer and smart-object blocks ("PlLd", "SoLd", "SoLE") of a layer
// record, hand-made from the documented layout: their fields and
// descriptors land in the record's trees, the layer loads as its pixels, and
// a damaged block is dropped without shifting the blocks after it.

#include "tests/fileformat/psd/PsdTestSupport.h"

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

} // namespace PsdSmartObjectTestFile
