// The byte-level examples of the PSD block formats in one table: written
// descriptor items, keys and roots; descriptor items read; engine-data
// strings, numbers and values; guides both ways; path records; the layer
// and mask section's sizes; record names; small tagged blocks; and the
// predicted-deflate row of the channel codecs (inflated by zlib).

#include "tests/fileformat/psd/PsdTestSupport.h"

#include "datastorage/paths/VPaths.h"
#include "document/core/MetaData.h"
#include "fileformat/psd/PsdDescriptorValues.h"
#include "fileformat/psd/PsdEngineData.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/psd/PsdKeys.h"
#include "fileformat/psd/PsdLayerVisitor.h"

#include <QByteArray>
#include <QPainterPath>
#include <QStringList>

#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

namespace PsdBytesTestFile {

namespace {

using Pelor::DPoint;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Psd;

// What the writer call writes, as hex.
std::string written(const std::function<void(PsdFileStruct&)>& write, uint16_t version = 1)
{
    MemoryWriter w(version);
    write(*w.file);
    return w.data.toHex().toStdString();
}

// A tree as text: containers as name{...}, data as name=value|value.
std::string dump(const ContainerNode& node)
{
    std::string out = node.m_name.toStdString() + "{";
    for (const DataNode::ptr& d : node.m_data) {
        out += d->m_name.toStdString() + "=";
        for (size_t k = 0; k < d->m_values.size(); ++k) {
            const QVariant& v = d->m_values[k];
            out += (k ? "|" : "") + std::string(v.typeName()) + ":" + v.toString().toStdString();
        }
        out += ";";
    }
    for (const ContainerNode::ptr& c : node.m_containers)
        out += dump(*c);
    return out + "}";
}

// The tree the descriptor bytes read into (under an unnamed root).
std::string descriptorRead(const QByteArray& bytes)
{
    MemoryFile m(bytes);
    ContainerNode::ptr root = ContainerNode::Create();
    m.file->ReadDescriptor(root);
    return dump(*root);
}

std::string engineRead(const QByteArray& bytes)
{
    ContainerNode::ptr root = ContainerNode::Create();
    EngineDataReader(bytes).Parse("EngineData", root);
    return dump(*root);
}

DataNode::ptr typed(const char* name, const char (&type)[5], const QVariant& value)
{
    DataNode::ptr node = DataNode::Create(name, value);
    node->SetAttribute("Type", fourCC(type));
    return node;
}

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// A descriptor with one item: class "null", the key and the item bytes.
QByteArray oneItem(const char* key, const QByteArray& item)
{
    Bytes b;
    b.u32(0).u32(0).text("null").u32(1).u32(0).text(key).raw(item);
    return b.data;
}

// The layer records of a file with the given records, read.
std::vector<PsdLayerRecord> recordsOf(const QByteArray& tagged)
{
    Bytes record;
    record.u32(0).u32(0).u32(1).u32(1).u16(1).u16(0xFFFF).u32(3);
    record.text("8BIMnorm").u8(255).u8(0).u8(8).u8(0);
    const QByteArray extra = Bytes().u32(0).u32(0).u8(1).text("L").u16(0).data + tagged;
    record.u32(uint32_t(extra.size())).raw(extra);
    Bytes info;
    info.u16(1).raw(record.data).u16(0).u8(255);
    info.u8(0);
    Bytes section;
    section.u32(uint32_t(info.size())).raw(info.data).u32(0);
    Bytes file = header(3, 1, 1, 8, 3);
    file.u32(0).u32(0).u32(uint32_t(section.size())).raw(section.data).u16(0).zeros(3);
    MemoryFile m(file.data);
    readHeaderToLayers(*m.file);
    return m.file->layerRecords;
}

QByteArray tagged(const char* key, const QByteArray& body)
{
    return Bytes().text("8BIM").text(key).u32(uint32_t(body.size())).raw(body).data;
}


// A colour as "kind:v0,v1,v2,v3,v4".
std::string colorText(const Pelor::DataStorage::ColorExchange& c)
{
    return QString::asprintf("%d:%g,%g,%g,%g,%g", c.colorSpace, double(c.values[0]), double(c.values[1]),
                             double(c.values[2]), double(c.values[3]), double(c.values[4]))
        .toStdString();
}

// A key node holding a colour object of the class with the items.
ContainerNode::ptr colorObject(const char* cls, const std::vector<std::pair<const char*, double>>& items)
{
    ContainerNode::ptr key = ContainerNode::Create("Clr ");
    ContainerNode::ptr object = ContainerNode::Create(cls);
    for (const auto& [name, value] : items)
        object->AddData(DataNode::Create(name, value));
    key->AddContainer(object);
    return key;
}

// A gradient node "Grad/Grdn" with "Intr" (none for NaN) and colour stops
// at the locations.
ContainerNode::ptr gradientObject(double interval, const std::vector<int>& locations)
{
    ContainerNode::ptr root = ContainerNode::Create();
    ContainerNode::ptr grad = ContainerNode::Create("Grad");
    ContainerNode::ptr object = ContainerNode::Create("Grdn");
    if (interval == interval)
        object->AddData(DataNode::Create("Intr", interval));
    ContainerNode::ptr list = ContainerNode::Create("Clrs");
    for (size_t k = 0; k < locations.size(); ++k) {
        ContainerNode::ptr entry = ContainerNode::Create(QByteArray::number(qulonglong(k)));
        ContainerNode::ptr stop = ContainerNode::Create("Clrt");
        stop->AddData(DataNode::Create("Lctn", locations[k]));
        stop->AddContainer(colorObject("RGBC", {{"Rd  ", 255.0 * double(k)}}));
        entry->AddContainer(stop);
        list->AddContainer(entry);
    }
    object->AddContainer(list);
    grad->AddContainer(object);
    root->AddContainer(grad);
    return root;
}

std::string gradientText(const Pelor::DataStorage::GradientData& g)
{
    std::string out;
    for (const auto& p : g.points)
        out += QString::asprintf("%g/%d%d/%d/%g ", double(p.position), p.colorEnabled, p.opacityEnabled, p.opacity,
                                 double(p.color.values[0]))
                   .toStdString();
    return out;
}

// The stroke read from a stroke-style tree of a width (in points, or in the
// unit given), a resolution (none when 0) and a dash set.
std::string strokeRead(double points, double resolution, const std::vector<double>& dashes,
                       const char* unit = "#Pnt")
{
    PsdLayerRecord record;
    ContainerNode::ptr style = ContainerNode::Create("strokeStyle");
    if (resolution != 0)
        style->AddData(DataNode::Create("strokeStyleResolution", resolution));
    ContainerNode::ptr width = ContainerNode::Create("strokeStyleLineWidth");
    width->AddData(DataNode::Create(unit, points));
    style->AddContainer(width);
    ContainerNode::ptr list = ContainerNode::Create("strokeStyleLineDashSet");
    for (size_t k = 0; k < dashes.size(); ++k) {
        ContainerNode::ptr value = ContainerNode::Create(QByteArray::number(qulonglong(k)));
        value->AddData(DataNode::Create("#Nne", dashes[k]));
        list->AddContainer(value);
    }
    style->AddContainer(list);
    record.vectorStrokeTree->AddContainer(style);
    Pelor::Document::ShapesStroke stroke;
    ReadStrokeStyle(stroke, record);
    std::string out = QString::asprintf("%g", double(stroke.width)).toStdString() + " " + std::to_string(stroke.style);
    for (float d : stroke.dashes)
        out += QString::asprintf(" %g", double(d)).toStdString();
    return out;
}

// The written width and dash set of a stroke.
std::string strokeWritten(int width, double resolution, int style, const std::vector<float>& dashes)
{
    Pelor::Document::ShapesStroke stroke;
    stroke.width = width;
    stroke.style = style;
    stroke.dashes = dashes;
    const ContainerNode::ptr tree = WriteStrokeStyle(stroke, 1, resolution);
    std::string out = QString::asprintf("%g", tree->Container("strokeStyleLineWidth")->Data("#Pxl")->Value(0).toDouble())
                          .toStdString();
    const ContainerNode::ptr dashSet = tree->Container("strokeStyleLineDashSet");
    for (const ContainerNode::ptr& d : dashSet->m_containers)
        out += QString::asprintf(" %g", d->Data("#Nne")->Value(0).toDouble()).toStdString();
    return out;
}

struct ByteCase {
    const char* name;
    std::function<std::string()> run;
    std::string expected;
};

const ByteCase kCases[] = {
    // Descriptors written.
    {"descriptor TEXT item", [] { return written([](PsdFileStruct& f) {
         DataNode::ptr n = typed("Nm  ", "TEXT", QStringLiteral("ab"));
         f.WriteDescriptorKey(n->m_name);
         f.WriteDescriptorData(*n);
     }); },
     "000000004e6d2020544558540000000200610062"},
    {"descriptor short key padded", [] { return written([](PsdFileStruct& f) { f.WriteDescriptorKey("Md"); }); },
     "000000004d642020"},
    {"descriptor long key with its length",
     [] { return written([](PsdFileStruct& f) { f.WriteDescriptorKey("strokeStyle"); }); },
     "0000000b" + QByteArray("strokeStyle").toHex().toStdString()},
    {"descriptor empty root",
     [] { return written([](PsdFileStruct& f) { f.WriteDescriptor(ContainerNode(QByteArray("null"))); }); },
     "00000001000000000000" + QByteArray("null").toHex().toStdString() + "00000000"},
    {"descriptor VlLs writes only its containers",
     [] {
         return written([](PsdFileStruct& f) {
             ContainerNode list("lst ");
             list.SetAttribute("Type", fourCC("VlLs"));
             for (int k = 0; k < 2; ++k) {
                 ContainerNode::ptr unit = ContainerNode::Create(QByteArray::number(k));
                 unit->SetAttribute("Type", fourCC("UntF"));
                 unit->AddData(DataNode::Create("#Pxl", 2.0 * k));
                 list.AddContainer(unit);
             }
             list.AddData(typed("x", "long", 7));
             f.WriteDescriptorContainer(list, 0);
         });
     },
     "566c4c730000000255" "6e74462350786c0000000000000000" "556e74462350786c4000000000000000"},
    // Descriptors read.
    {"descriptor TEXT with its NUL",
     [] {
         Bytes item;
         item.text("TEXT").u32(8);
         for (char c : std::string("Layer 1"))
             item.u16(uint8_t(c));
         item.u16(0);
         return descriptorRead(oneItem("Nm  ", item.data));
     },
     "{null{Nm  =QString:Layer 1;}}"},
    {"descriptor long of all bits and bool 2",
     [] {
         Bytes b;
         b.u32(0).u32(0).text("null").u32(2);
         b.u32(0).text("Lng ").text("long").u32(0xFFFFFFFFu);
         b.u32(0).text("Bl  ").text("bool").u8(2);
         return descriptorRead(b.data);
     },
     "{null{Lng =uint:4294967295;Bl  =bool:true;}}"},
    {"descriptor key with NUL bytes in a length-prefixed key",
     [] {
         Bytes b;
         b.u32(0).u32(3).raw(QByteArray("a\0b", 3)).u32(0);
         return descriptorRead(b.data);
     },
     "{ab{}}"},
    {"descriptor VlLs of three longs",
     [] {
         Bytes item;
         item.text("VlLs").u32(3);
         for (uint32_t v : {5u, 6u, 7u})
             item.text("long").u32(v);
         return descriptorRead(oneItem("lst ", item.data));
     },
     "{null{lst {0=uint:5;1=uint:6;2=uint:7;}}}"},
    {"descriptor key met again replaces its item and goes last",
     [] {
         Bytes b;
         b.u32(0).u32(0).text("null").u32(4);
         b.u32(0).text("a   ").text("long").u32(1);
         b.u32(0).text("b   ").text("long").u32(2);
         b.u32(0).text("c   ").text("Objc").u32(0).u32(0).text("null").u32(0);
         b.u32(0).text("a   ").text("long").u32(3);
         return descriptorRead(b.data);
     },
     "{null{b   =uint:2;a   =uint:3;c   {null{}}}}"},
    {"descriptor VlLs of 300,000 items reads in linear time",
     [] {
         // Added with a search per item, as a child is added by name, this
         // list took minutes.
         Bytes item;
         item.text("VlLs").u32(300000);
         for (uint32_t v = 0; v < 300000; ++v)
             item.text("long").u32(v);
         MemoryFile m(oneItem("lst ", item.data));
         ContainerNode::ptr root = ContainerNode::Create();
         m.file->ReadDescriptor(root);
         const ContainerNode::ptr list = root->ContainerByPath("null/lst ");
         return std::to_string(list->m_data.size()) + " " + list->m_data.back()->m_name.toStdString() + "=" +
                list->m_data.back()->Value(0).toString().toStdString();
     },
     "300000 299999=299999"},
    // Engine data.
    {"engine data nested dictionaries",
     [] { return engineRead("\n\n<<\n\t/One 1\n\t/Inner\n\t<<\n\t\t/Label (x)\n\t>>\n>>\n"); },
     "{EngineData{One=int:1;Inner{Label=QString:x;}}}"},
    {"engine data last value wins", [] { return engineRead("<< /K 1 2 >>"); }, "{EngineData{K=int:2;}}"},
    {"engine data array of values",
     [] { return engineRead("<< /A [ 1 .5 (a) ] >>"); }, "{EngineData{A=int:1|double:0.5|QString:a;}}"},
    {"engine data array of dictionaries",
     [] { return engineRead("<< /A [ << /x 1 >> << /y 2 >> ] >>"); },
     "{EngineData{A{[0]{x=int:1;}[1]{y=int:2;}}}}"},
    {"engine data numbers and words",
     [] { return engineRead("<< /Big 5000000000 /Oct 007 /W abc >>"); },
     "{EngineData{Big=double:5e+09;Oct=int:7;W=QByteArray:abc;}}"},
    {"engine data UTF-16 string with an escaped bracket",
     [] { return engineRead(QByteArray("<< /S ") + hex("28feff0061005c29006229") + " >>"); },
     "{EngineData{S=QString:a)b;}}"},
    {"engine data 8-bit string with nested brackets",
     [] { return engineRead(QByteArray("<< /S ") + hex("28612862296329") + " >>"); },
     "{EngineData{S=QString:a(b)c;}}"},
    {"engine data numbers written",
     [] {
         std::string out;
         for (double v : {0.5, 12.0, -0.25, 100.125, 0.00004, 0.99999, 1.0 / 3, 2.5})
             out += EngineDataWriter::NumberText(v).toStdString() + " ";
         return out;
     },
     ".5 12.0 -0.25 100.125 0.0 1.0 .3333 2.5 "},
    // Guides.
    {"guide read",
     [] {
         Bytes guide;
         guide.u32(1).u32(0).u32(0).u32(1).u32(3216).u8(1);
         Bytes res;
         res.text("8BIM").u16(1032).u16(0).u32(uint32_t(guide.size())).raw(guide.data);
         if (res.size() % 2)
             res.u8(0);
         Bytes section;
         section.u32(uint32_t(res.size())).raw(res.data);
         MemoryFile m(section.data);
         m.file->width = 200;
         m.file->height = 300;
         ContainerNode::ptr root = ContainerNode::Create();
         m.file->ReadImageResources(0, root);
         return dump(*root);
     },
     "{PELOR{Guidelines=QString:100:100.5:0;;}}"},
    // Path records.
    {"open line path",
     [] {
         return written([](PsdFileStruct& f) {
             f.width = 100;
             f.height = 50;
             Pelor::DataStorage::VPaths paths;
             Pelor::DataStorage::VPath::shared_ptr_t line(new Pelor::DataStorage::VPath);
             line->moveTo(25, 10);
             line->lineTo(75, 40);
             paths.push_back(line);
             f.WritePathRecords(paths, Pelor::DAffineTransform());
         }).substr(104);
     },
     // After the fill-rule and initial-fill records: the open subpath of two
     // knots (an adding path, combine value 1, filled even-odd: 1, as the
     // editor writes it), each of three equal points (vertical, then
     // horizontal, in 8.24 fractions of the document).
     "0003000200010001000000000000000000000000000000000000"
     "0005003333330040000000333333004000000033333300400000"
     "000500cccccd00c0000000cccccd00c0000000cccccd00c00000"},
    {"path offset from its leftmost and topmost points",
     [] {
         Bytes b;
         b.u16(0).u16(3).u16(0).zeros(20);
         const auto knot = [&](double x, double y) {
             b.u16(1);
             for (int k = 0; k < 3; ++k)
                 b.u32(uint32_t(int32_t(y / 100 * 16777216))).u32(uint32_t(int32_t(x / 100 * 16777216)));
         };
         knot(10, 20);
         knot(90, 20);
         knot(50, 80);
         MemoryFile m(b.data);
         m.file->width = m.file->height = 100;
         Pelor::SharedPtr<Pelor::DataStorage::VPaths> paths;
         DPoint offset;
         m.file->ReadPathRecords(paths, offset, uint64_t(b.size()));
         const auto box = paths ? paths->boundingRect(true) : Pelor::DRect();
         return QString::asprintf("%g %g %g %g %g %g", offset.x, offset.y, box.left, box.top, box.right, box.bottom)
             .toStdString();
     },
     "10 20 0 0 80 60"},
    {"path length record without knots makes no path",
     [] {
         Bytes b;
         b.u16(0).u16(0).u16(0).zeros(20);
         MemoryFile m(b.data);
         m.file->width = m.file->height = 100;
         Pelor::SharedPtr<Pelor::DataStorage::VPaths> paths;
         DPoint offset;
         m.file->ReadPathRecords(paths, offset, uint64_t(b.size()));
         return std::string(paths && !paths->empty() ? "paths" : "none");
     },
     "none"},
    {"a knot before any subpath is ignored",
     [] {
         Bytes b;
         const auto knot = [&](double x, double y) {
             b.u16(1);
             for (int k = 0; k < 3; ++k)
                 b.u32(uint32_t(int32_t(y * 16777216))).u32(uint32_t(int32_t(x * 16777216)));
         };
         knot(0.95, 0.95);
         b.u16(0).u16(3).u16(0).zeros(20);
         knot(0.1, 0.2);
         knot(0.9, 0.2);
         knot(0.5, 0.8);
         MemoryFile m(b.data);
         m.file->width = m.file->height = 100;
         Pelor::SharedPtr<Pelor::DataStorage::VPaths> paths;
         DPoint offset;
         m.file->ReadPathRecords(paths, offset, uint64_t(b.size()));
         const auto box = paths && paths->size() == 1 ? paths->boundingRect(true) : Pelor::DRect();
         return QString::asprintf("%g %g %g %g", offset.x, offset.y, box.right, box.bottom).toStdString();
     },
     "10 20 80 60"},
    // A subpath whose combine value is -1 is one more figure of the path
    // before it: an outer square (adding) and an inner one make one path
    // with a hole by the even-odd rule; written again, the second figure
    // keeps its -1 and reads back the same.
    {"compound path: a figure that continues the path before it",
     [] {
         Bytes b;
         b.u16(6).zeros(24);
         const auto square = [&](uint16_t combine, double l, double t, double r, double bottom) {
             b.u16(0).u16(4).u16(combine).zeros(20);
             for (const auto& [x, y] : {std::pair{l, t}, std::pair{r, t}, std::pair{r, bottom}, std::pair{l, bottom}}) {
                 b.u16(2);
                 for (int k = 0; k < 3; ++k)
                     b.u32(uint32_t(int32_t(y / 100 * 16777216))).u32(uint32_t(int32_t(x / 100 * 16777216)));
             }
         };
         square(1, 10, 10, 90, 90);
         square(0xFFFF, 30, 30, 70, 70);
         const auto read = [](const QByteArray& bytes) {
             MemoryFile m(bytes);
             m.file->width = m.file->height = 100;
             Pelor::SharedPtr<Pelor::DataStorage::VPaths> paths;
             DPoint offset;
             m.file->ReadPathRecords(paths, offset, uint64_t(bytes.size()));
             if (!paths || paths->size() != 1)
                 return std::string("paths: ") + std::to_string(paths ? paths->size() : 0);
             const QPainterPath& q = paths->front()->cache().path;
             return std::string(q.contains(QPointF(5, 5)) ? "ring " : "no ring ") +
                    (q.contains(QPointF(40, 40)) ? "filled hole" : "hole");
         };
         QByteArray again = written([&](PsdFileStruct& f) {
             f.width = f.height = 100;
             MemoryFile m(b.data);
             m.file->width = m.file->height = 100;
             Pelor::SharedPtr<Pelor::DataStorage::VPaths> paths;
             DPoint offset;
             m.file->ReadPathRecords(paths, offset, uint64_t(b.size()));
             f.WritePathRecords(*paths, Pelor::DAffineTransform());
         }).c_str();
         again = QByteArray::fromHex(again);
         const std::string combines = again.mid(52 + 4, 2).toHex().toStdString() + " " +
                                      again.mid(52 + 26 * 5 + 4, 2).toHex().toStdString();
         return read(b.data) + " | " + combines + " | " + read(again);
     },
     "ring hole | 0001 ffff | ring hole"},
    // Records the writer refuses, and pixels without alpha.
    {"more than 32767 records are refused",
     [] {
         MemoryWriter w;
         w.file->layerRecords.resize(32768);
         try {
             w.file->WriteLayerRecords();
         } catch (const FileFormatError& e) {
             return e.m_message.toStdString() + " " + std::to_string(w.data.size());
         }
         return std::string("written");
     },
     "Too many layers for this format! 0"},
    {"pixels without alpha get an opaque transparency channel",
     [] {
         Pelor::DataStorage::PixelPlane plane(0x1C, -2, Pelor::ISize(3, 2));
         PsdLayerRecord record;
         AddPixelChannels(record, plane, plane.rect());
         std::string out;
         for (const PsdChannelEntry& e : record.channels) {
             std::vector<uint16_t> v(6);
             Pelor::DataStorage::getData(*e.data, e.data->rect(), v.data(), 6, Pelor::DataStorage::CopyThreads::Caller);
             out += std::to_string(e.psdId) + ":" + std::to_string(v[0]) + "," + std::to_string(v[5]) + " ";
         }
         return out;
     },
     "-1:65535,65535 0:0,0 1:0,0 2:0,0 "},
    // Section sizes.
    {"no records: section of 8 bytes in PSD",
     [] { return written([](PsdFileStruct& f) { f.WriteLayerAndMaskInfo(); }); }, "000000080000000000000000"},
    {"no records: section of 12 bytes in PSB",
     [] { return written([](PsdFileStruct& f) { f.WriteLayerAndMaskInfo(); }, 2); },
     "000000000000000c000000000000000000000000"},
    // Record names.
    {"record names padded with their length byte",
     [] {
         std::string out;
         for (const char* name : {"abc", "abcd", ""})
             written([&](PsdFileStruct& f) {
                 out += std::to_string(f.WriteLayerName(QString::fromLatin1(name))) + " ";
             });
         return out;
     },
     "4 8 4 "},
    {"record name in Mac Roman, cut at 255 bytes",
     [] {
         // 'é' is 0x8e; U+0100, which Mac Roman lacks, and an unpaired
         // surrogate (a byte of a file name) are '?'.
         MemoryWriter w;
         w.file->WriteLayerName(QString(2, QChar(0x00E9)) + QChar(0x0100) + QChar(0xDCE9) + QString(300, QChar('a')));
         return std::to_string(uint8_t(w.data[0])) + " " + w.data.mid(1, 5).toHex().toStdString() + " " +
                std::to_string(w.data.mid(1, uint8_t(w.data[0])).count('a'));
     },
     "255 8e8e3f3f61 251"},
    // Small tagged blocks.
    {"lspf, iOpa, clbl and luni",
     [] {
         const auto read = [](const QByteArray& blocks) {
             const std::vector<PsdLayerRecord> r = recordsOf(blocks);
             if (r.size() != 1)
                 return std::string("no record");
             return QString::asprintf("%u %.4f %d ", r[0].lockWord, r[0].fillOpacity, r[0].blendClipped)
                        .toStdString() +
                    r[0].name.toStdString();
         };
         return read(tagged("lspf", Bytes().u32(5).data)) + "|" + read(tagged("lspf", Bytes().u32(0x80000000u).data)) +
                "|" + read(tagged("iOpa", Bytes().u8(128).zeros(3).data)) + "|" +
                read(tagged("clbl", Bytes().u8(1).zeros(3).data) +
                     tagged("luni", Bytes().u32(2).u16('N').u16('m').data)) +
                "|" + read(tagged("luni", Bytes().u32(0).data));
     },
     "5 1.0000 0 L|16 1.0000 0 L|0 0.5020 0 L|0 1.0000 1 Nm|0 1.0000 0 L"},
    // Colour, gradient and stroke-style values.
    // An HSB colour (a stroke's, a fill's, an overlay's) is the document's
    // RGB: hue (an angle, as a unit float or a number), saturation and
    // brightness in percent, the items it lacks 0 (black for a hue alone).
    // The values are Python's colorsys.hsv_to_rgb of the same.
    {"colour in HSB read as RGB",
     [] {
         std::string out;
         for (const auto& [h, s, b] : std::vector<std::array<double, 3>>{
                  {0, 0, 100}, {120, 50, 80}, {200, 100, 50}, {359, 10, 90}, {-60, 100, 100}, {400, 100, 100}}) {
             ContainerNode::ptr key = colorObject("HSBC", {{"Strt", s}, {"Brgh", b}});
             ContainerNode::ptr hue = ContainerNode::Create("H   ");
             hue->AddData(DataNode::Create("#Ang", h));
             key->Container("HSBC")->AddContainer(hue);
             out += colorText(ReadDescriptorColor(*key)) + " ";
         }
         return out + colorText(ReadDescriptorColor(*colorObject("HSBC", {{"H   ", 120.0}, {"Strt", 50.0}, {"Brgh", 80.0}}))) +
                " " + colorText(ReadDescriptorColor(*colorObject("HSBC", {{"H   ", 10.0}})));
     },
     "2:1,1,1,1,0 2:0.4,0.8,0.4,1,0 2:0,0.333333,0.5,1,0 2:0.9,0.81,0.8115,1,0 2:1,0,1,1,0 2:1,0.666667,0,1,0 "
     "2:0.4,0.8,0.4,1,0 2:0,0,0,1,0"},
    {"colour of an unknown class is opaque black",
     [] { return colorText(ReadDescriptorColor(*colorObject("BkCl", {{"bookID", 10.0}}))); }, "2:0,0,0,1,0"},
    {"gray colour without its item is gray 0",
     [] { return colorText(ReadDescriptorColor(*colorObject("Grsc", {{"x", 1.0}}))); }, "1:0,1,0,0,0"},
    {"Lab colour read",
     [] {
         return colorText(
             ReadDescriptorColor(*colorObject("LbCl", {{"Lmnc", 50.0}, {"A   ", -128.0}, {"B   ", 127.0}})));
     },
     "4:0.5,0,1,1,0"},
    {"RGB colour written",
     [] {
         Pelor::DataStorage::ColorExchange c(2);
         c.values[0] = 0.5f;
         c.values[1] = 1.0f;
         c.values[2] = 0.0f;
         return dump(*WriteDescriptorColor("Clr ", c));
     },
     "Clr {RGBC{Rd  =double:127.5;Grn =double:255;Bl  =double:0;}}"},
    // A gray is ink (100 is black), as the editor draws it and psd-tools
    // reads it: 90.625 is the lightness 0.09375.
    {"gray colour read as ink", [] { return colorText(ReadDescriptorColor(*colorObject("Grsc", {{"Gry ", 90.625}}))); },
     "1:0.09375,1,0,0,0"},
    {"gray colour written as ink",
     [] {
         Pelor::DataStorage::ColorExchange c(1);
         c.values[0] = 0.25f;
         return dump(*WriteDescriptorColor("Clr ", c));
     },
     "Clr {Grsc{Gry =double:75;}}"},
    {"Lab colour written",
     [] {
         Pelor::DataStorage::ColorExchange c(4);
         c.values[0] = 1.0f;
         c.values[1] = 0.5f;
         c.values[2] = 0.0f;
         return dump(*WriteDescriptorColor("Clr ", c));
     },
     "Clr {LbCl{Lmnc=double:100;A   =double:-0.5;B   =double:-128;}}"},
    {"gradient of two stops at both ends",
     [] {
         Pelor::DataStorage::GradientData g;
         ReadDescriptorGradient(g, *gradientObject(4096, {0, 4096}));
         return gradientText(g);
     },
     "0/11/100/0 1/11/100/1 "},
    {"gradient of one stop is white to black",
     [] {
         Pelor::DataStorage::GradientData g;
         ReadDescriptorGradient(g, *gradientObject(4096, {2048}));
         return gradientText(g);
     },
     "0/11/100/1 1/11/100/0 "},
    {"gradient stop beyond the interval raises the maximum",
     [] {
         Pelor::DataStorage::GradientData g;
         ReadDescriptorGradient(g, *gradientObject(4096, {0, 4096, 5000}));
         return gradientText(g);
     },
     "0/11/100/0 0.8192/10/100/1 1/11/100/2 "},
    // "Intr" is the smoothness, not the scale of the locations, which
    // always run to 4096: a smoothness of 0 (straight ramps) with one stop
    // is white to black, one of 2048 with its last stop at 2048 ends
    // half-way, that stop's colour on to the end, as the editor draws them.
    {"gradient of smoothness 0 still spans 4096",
     [] {
         Pelor::DataStorage::GradientData g;
         ReadDescriptorGradient(g, *gradientObject(0, {0}));
         return gradientText(g);
     },
     "0/11/100/1 1/11/100/0 "},
    {"gradient of smoothness 2048 ending at 2048 ends half-way",
     [] {
         Pelor::DataStorage::GradientData g;
         ReadDescriptorGradient(g, *gradientObject(2048, {0, 2048}));
         return gradientText(g);
     },
     "0/11/100/0 0.5/10/100/1 1/11/100/1 "},
    // The editor's smoothness of 0 to 4096 (its 0 to 100 %) is 0 to 50 of
    // ours: its full smoothness blends the straight ramp and the smooth step
    // half and half (gradient-fill.psd's stored pixels are exactly that), so
    // 1638 (40 %) is 20, and a gradient written holds 50 at most; one
    // without "Intr" keeps its smoothness, one past the range is held to it.
    {"gradient smoothness read and written",
     [] {
         std::string out;
         for (double intr : {0.0, 1638.0, 2048.0, 4096.0, 5000.0, -1.0}) {
             Pelor::DataStorage::GradientData g;
             ReadDescriptorGradient(g, *gradientObject(intr, {0, 4096}));
             out += std::to_string(g.smooth) + " ";
         }
         Pelor::DataStorage::GradientData g;
         g.smooth = 30;
         ReadDescriptorGradient(g, *gradientObject(std::nan(""), {0, 4096}));
         out += std::to_string(g.smooth) + " |";
         for (int smooth : {0, 20, 40, 50, 100}) {
             g.smooth = smooth;
             out += " " + WriteDescriptorGradient(g)->Container("Grdn")->Data("Intr")->Value(0).toString().toStdString();
         }
         return out;
     },
     "0 20 25 50 50 0 30 | 0 1638 3277 4096 4096"},
    // A width is written in pixels, as the editor writes shapes' strokes;
    // one given in points is read through the resolution (72 without one).
    {"stroke widths written in pixels and read through points",
     [] {
         return strokeWritten(3, 300, 1, {}) + " | " + strokeRead(0.72, 300, {}) + " | " + strokeRead(0.72, 0, {}) +
                " | " + strokeRead(3, -5, {});
     },
     "3 | 3 1 | 0.72 1 | 3 1"},
    // Editors store shapes' strokes in pixels, whatever the resolution, and
    // fractions of a pixel are kept; a unit neither points nor pixels leaves
    // the default width 1.
    {"stroke widths in pixels",
     [] {
         return strokeRead(3.6, 300, {}, "#Pxl") + " | " + strokeRead(0.29, 72, {}, "#Pxl") + " | " +
                strokeRead(3, 72, {}, "#Prc");
     },
     "3.6 1 | 0.29 1 | 1 1"},
    {"stroke dash sets",
     [] {
         return strokeRead(1, 72, {4.005, 1.995}) + " | " + strokeRead(1, 72, {4.02, 2}) + " | " +
                strokeWritten(1, 72, 6, {0.005f, 3.0f}) + " | " + strokeRead(1, 72, {0, 3}) + " | " +
                strokeWritten(1, 72, 5, {});
     },
     "1 2 | 1 6 4.02 2 | 1 0 3 | 1 6 0.001 3 | 1 4 2 1 2 1 2"},
    // Channel codecs: predicted deflate of a 16-bit row.
    {"16-bit row 0 1 1 65535 predicted as 0 1 0 65534",
     [] {
         MemoryWriter w;
         w.file->bitsPerSample = 16;
         Pelor::DataStorage::DataChannel channel(Pelor::ISize(4, 1), -2);
         const uint16_t row[] = {0, 1, 1, 65535};
         Pelor::DataStorage::setData(channel, channel.rect(), row, 8, Pelor::DataStorage::CopyThreads::Caller);
         w.file->WriteLayerChannel(channel, 3, false);
         QByteArray out(8, '\0');
         uLongf size = 8;
         const QByteArray stream = w.data.mid(2);
         if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                        uLong(stream.size())) != Z_OK)
             return std::string("inflate failed");
         return w.data.left(2).toHex().toStdString() + " " + out.left(int(size)).toHex().toStdString();
     },
     "0003 000000010000fffe"},
    {"layer channel of width 0 is its compression code",
     [] {
         MemoryWriter w;
         Pelor::DataStorage::DataChannel channel(Pelor::ISize(0, 3), -1);
         const uint64_t n = w.file->WriteLayerChannel(channel, 1, false);
         return std::to_string(n) + " " + w.data.toHex().toStdString();
     },
     "2 0001"},
};

class PsdBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(PsdBytes, MatchTheFormatsBytes)
{
    const ByteCase& c = GetParam();
    EXPECT_EQ(c.run(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Examples, PsdBytes, ::testing::ValuesIn(kCases), CaseName());

// A subpath's fill rule is the field after its knot count and combine value
// (2 non-zero winding, 1 even-odd, as the editor writes it and ag-psd reads
// it; 0 in a subpath joined to the one before); a 0 elsewhere is the rule
// of the fill-rule record's first word, where this program's older saves
// put it. Each case is a row of five-point stars (a subpath each, side by
// side in a 100 x 100 document), read as a vector mask and as a path
// resource: each path's rule, whether its star's centre is filled (non-zero
// fills it, even-odd leaves it empty, whatever the rule of the path before
// it), and the fields written again (the fill-rule record then holds no
// data).
TEST(PsdPathRecords, EachSubpathKeepsItsFillRule)
{
    struct Subpath {
        uint16_t combine;
        uint16_t rule;
    };
    struct Case {
        const char* name;
        int fillRuleWord; // -1: no fill-rule record
        std::vector<Subpath> subpaths;
        const char* rules;
        const char* centres;
        const char* written;
    };
    const Case cases[] = {
        {"the editor's non-zero", 0, {{1, 2}}, "non-zero", "filled", "2"},
        {"the editor's even-odd", 0, {{1, 1}}, "even-odd", "empty", "1"},
        {"no fill-rule record", -1, {{1, 2}}, "non-zero", "filled", "2"},
        {"0 after a fill-rule word of 1 (older saves)", 1, {{1, 0}}, "non-zero", "filled", "2"},
        {"0 after a fill-rule word of 0", 0, {{1, 0}}, "even-odd", "empty", "1"},
        {"the subpath's own rule over the fill-rule word", 1, {{1, 1}, {1, 2}}, "even-odd non-zero", "empty filled",
         "1 2"},
        {"non-zero, then even-odd", 0, {{1, 2}, {1, 1}}, "non-zero even-odd", "filled empty", "2 1"},
        {"even-odd, then non-zero", 0, {{1, 1}, {1, 2}}, "even-odd non-zero", "empty filled", "1 2"},
        {"a star joined to the one before", 0, {{1, 2}, {0xFFFF, 0}}, "non-zero", "filled filled", "2 0"},
    };
    const auto star = [](Bytes& b, double cx) {
        for (int i = 0; i < 5; ++i) {
            const double a = (i * 144 - 90) * M_PI / 180;
            const double x = (cx + 20 * std::cos(a)) / 100, y = (50 + 20 * std::sin(a)) / 100;
            b.u16(2);
            for (int k = 0; k < 3; ++k)
                b.u32(uint32_t(int32_t(std::lround(y * 16777216)))).u32(uint32_t(int32_t(std::lround(x * 16777216))));
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b;
        if (c.fillRuleWord >= 0)
            b.u16(6).u16(uint32_t(c.fillRuleWord)).zeros(22);
        for (size_t k = 0; k < c.subpaths.size(); ++k) {
            b.u16(0).u16(5).u16(c.subpaths[k].combine).u16(c.subpaths[k].rule).zeros(18);
            star(b, 25 + 50 * double(k));
        }
        for (const bool vectorMask : {true, false}) {
            SCOPED_TRACE(vectorMask ? "vector mask" : "path resource");
            MemoryFile m(b.data);
            m.file->width = m.file->height = 100;
            Pelor::SharedPtr<Pelor::DataStorage::VPaths> paths;
            DPoint offset;
            EXPECT_EQ(m.file->ReadPathRecords(paths, offset, uint64_t(b.size()), vectorMask).toStdString(), "");
            ASSERT_TRUE(paths);
            std::string rules, centres;
            for (const auto& path : *paths)
                rules += std::string(rules.empty() ? "" : " ") + (path->isWindingFill() ? "non-zero" : "even-odd");
            // The combined outline, in the document's place.
            QPainterPath outline = paths->cache().path;
            outline.translate(offset.x, offset.y);
            for (size_t k = 0; k < c.subpaths.size(); ++k)
                centres += std::string(centres.empty() ? "" : " ") +
                           (outline.contains(QPointF(25 + 50 * double(k), 50)) ? "filled" : "empty");
            EXPECT_EQ(rules, c.rules);
            EXPECT_EQ(centres, c.centres);
            const QByteArray again = QByteArray::fromHex(QByteArray::fromStdString(written([&](PsdFileStruct& f) {
                f.width = f.height = 100;
                Pelor::DAffineTransform placed;
                placed.m31 = offset.x;
                placed.m32 = offset.y;
                f.WritePathRecords(*paths, placed);
            })));
            ASSERT_EQ(again.size(), 52 + 26 * 6 * int(c.subpaths.size()));
            EXPECT_EQ(again.mid(2, 24), QByteArray(24, '\0')) << "the fill-rule record";
            std::string fields;
            for (size_t k = 0; k < c.subpaths.size(); ++k) {
                const QByteArray field = again.mid(52 + 26 * 6 * int(k) + 6, 2);
                fields += std::string(fields.empty() ? "" : " ") +
                          std::to_string(uint8_t(field[0]) << 8 | uint8_t(field[1]));
            }
            EXPECT_EQ(fields, c.written);
        }
    }
}


// An engine-data string of each kind of unit, written and read back by us
// and by psd-tools (whose own writing of the string is the expected bytes):
// a bracket or backslash byte is escaped wherever it stands, the high byte
// of U+5C71 or U+2800, the low byte of U+4F5C or U+4E29 as the characters
// themselves. Before, only the characters were escaped: U+5C71 read back
// as other text (its backslash byte escaped the byte after it) and a low
// byte 0x29 ended the string for psd-tools. (No string here ends in a
// backslash byte: psd-tools takes the escaped one for an escape of the
// closing bracket.)
TEST(PsdEngineData, EveryUnitOfAStringIsWrittenWithItsBracketAndBackslashBytesEscaped)
{
    const struct {
        const char* what;
        QString text;
    } rows[] = {
        {"ASCII brackets and a backslash", QStringLiteral("a(b)c\\d")},
        {"a backslash as the high byte", QString::fromUtf16(u"\u5C71\u5C0F")},
        {"a backslash as the low byte", QString::fromUtf16(u"\u4F5C\u54C1")},
        {"brackets as the low bytes", QString::fromUtf16(u"\u4E28\u4E29 \u2029")},
        {"brackets as the high bytes", QString::fromUtf16(u"\u2800\u2900")},
        {"backslashes as both bytes", QString::fromUtf16(u"\u5C5C!")},
        {"a pair of surrogates", QString::fromUtf16(u"x\U0001F600y")},
    };
    QStringList written;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ContainerNode dictionary("EngineData");
        dictionary.AddData(DataNode::Create("S", row.text));
        MemoryWriter w;
        EngineDataWriter(*w.file).WriteDictionary(dictionary);
        ContainerNode::ptr root = ContainerNode::Create();
        EngineDataReader(w.data).Parse("EngineData", root);
        EXPECT_EQ(root->ContainerByPath("EngineData")->Data("S")->Value(0).toString(), row.text);
        written << QString::fromLatin1(w.data.toHex());
    }
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is needed";
    // psd-tools' reading of each string (its UTF-16 units), and whether the
    // bytes we wrote for it are those psd-tools writes.
    QByteArray output;
    ASSERT_TRUE(runPsdPython(QStringLiteral("import io\n"
                                            "from psd_tools.psd.engine_data import EngineData, String\n"
                                            "for h in sys.argv[1:]:\n"
                                            "    data = bytes.fromhex(h)\n"
                                            "    value = EngineData.frombytes(data)['S'].value\n"
                                            "    ours = io.BytesIO()\n"
                                            "    String(value).write(ours)\n"
                                            "    print(value.encode('utf-16-be', 'surrogatepass').hex(),"
                                            " ours.getvalue() in data)\n"),
                             written, &output));
    const QList<QByteArray> lines = output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(std::size(rows)));
    for (size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(rows[k].what);
        QByteArray units;
        for (const QChar c : rows[k].text)
            units.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        EXPECT_EQ(lines[int(k)].toStdString(), units.toHex().toStdString() + " True");
    }
}

// Every item type of the descriptor grammar, and a reference of each of
// its element forms, placed before a "last" item: each is read or passed
// over by its own layout, so the item after it is found with its value, as
// psd-tools reads the same bytes (before, an engine-data item "tdta" of no
// bytes took the next item's key length for its own, and the items after
// it were lost).
TEST(PsdDescriptorItems, EveryTypeLeavesTheItemAfterIt)
{
    const auto key = [](const char* k) { return Bytes().u32(0).text(k).data; };
    const auto unicode = [](const char* text) {
        Bytes b;
        b.u32(uint32_t(std::strlen(text)));
        for (const char* c = text; *c; ++c)
            b.u16(uint16_t(*c));
        return b.data;
    };
    const QByteArray inner = Bytes().raw(unicode("")).raw(key("null")).u32(1).raw(key("x   ")).text("long").u32(3).data;
    const auto reference = [&](const char* form, const QByteArray& fields) {
        return Bytes().text("obj ").u32(1).text(form).raw(fields).data;
    };
    struct Row {
        const char* what;
        QByteArray item; // the type and its bytes
    };
    const Row rows[] = {
        {"Objc", Bytes().text("Objc").raw(inner).data},
        {"GlbO", Bytes().text("GlbO").raw(inner).data},
        {"VlLs", Bytes().text("VlLs").u32(2).text("long").u32(1).text("TEXT").raw(unicode("ab")).data},
        {"VlLs empty", Bytes().text("VlLs").u32(0).data},
        {"doub", Bytes().text("doub").u32(0x3FF80000).u32(0).data},
        {"UntF", Bytes().text("UntF").text("#Pxl").u32(0x40000000).u32(0).data},
        {"UnFl", Bytes().text("UnFl").text("#Pxl").u32(2).u32(0x40000000).u32(0).u32(0).u32(0).data},
        {"TEXT", Bytes().text("TEXT").raw(unicode("text")).data},
        {"TEXT empty", Bytes().text("TEXT").u32(0).data},
        {"enum", Bytes().text("enum").raw(key("BlnM")).raw(key("Mltp")).data},
        {"enum of long keys", Bytes().text("enum").u32(8).text("blendMod").u32(8).text("multiply").data},
        {"long", Bytes().text("long").u32(0xFFFFFFFF).data},
        {"comp", Bytes().text("comp").u32(1).u32(2).data},
        {"bool", Bytes().text("bool").u8(1).data},
        {"type", Bytes().text("type").raw(unicode("Layer")).raw(key("Lyr ")).data},
        {"GlbC", Bytes().text("GlbC").raw(unicode("")).raw(key("Lyr ")).data},
        {"alis", Bytes().text("alis").u32(5).text("alias").data},
        {"alis empty", Bytes().text("alis").u32(0).data},
        {"tdta", Bytes().text("tdta").u32(10).text("<< /A 1 >>").data},
        {"tdta of raw bytes", Bytes().text("tdta").u32(3).u8(0).u8(1).u8(2).data},
        {"tdta empty", Bytes().text("tdta").u32(0).data},
        {"Pth ", Bytes().text("Pth ").u32(6).text("path").u16(0).data},
        {"Pth  empty", Bytes().text("Pth ").u32(0).data},
        {"ObAr", Bytes().text("ObAr").u32(1).raw(unicode("")).raw(key("null")).u32(1).raw(key("Hrzn")).text("UnFl")
                     .text("#Pxl").u32(1).u32(0).u32(0).data},
        {"obj  prop", reference("prop", unicode("") + key("Lyr ") + key("Nm  "))},
        {"obj  Clss", reference("Clss", unicode("Layer") + key("Lyr "))},
        {"obj  Enmr", reference("Enmr", unicode("") + key("Lyr ") + key("Ordn") + key("Trgt"))},
        {"obj  rele", reference("rele", unicode("") + key("Lyr ") + Bytes().u32(2).data)},
        {"obj  Idnt", reference("Idnt", Bytes().u32(7).data)},
        {"obj  indx", reference("indx", Bytes().u32(1).data)},
        {"obj  name", reference("name", unicode("") + key("Lyr ") + unicode("Layer 1"))},
        {"obj  of every form",
         Bytes().text("obj ").u32(3).text("name").raw(unicode("") + key("Lyr ") + unicode("L")).text("indx").u32(1)
             .text("Idnt").u32(4).data},
    };
    QStringList written;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes b;
        b.raw(unicode("")).raw(key("null")).u32(2).raw(key("frst")).raw(row.item).raw(key("last")).text("long").u32(77);
        MemoryFile m(b.data);
        ContainerNode::ptr root = ContainerNode::Create();
        ASSERT_NO_THROW(m.file->ReadDescriptor(root));
        const DataNode::ptr last = root->ContainerByPath("null")->Data("last");
        ASSERT_TRUE(last && !last->IsEmpty());
        EXPECT_EQ(last->Value(0).toUInt(), 77u);
        EXPECT_EQ(m.file->Pos(), b.size());
        written << QString::fromLatin1(b.data.toHex());
    }
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is needed for its reading of the rows";
    QByteArray output;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools.psd.descriptor import Descriptor\n"
                                            "for h in sys.argv[1:]:\n"
                                            "    data = bytes.fromhex(h)\n"
                                            "    d = Descriptor.frombytes(data)\n"
                                            "    print([int(v) for k, v in d.items()"
                                            " if (k if isinstance(k, bytes) else k.value) == b'last'])\n"),
                             written, &output));
    const QList<QByteArray> lines = output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(std::size(rows))) << output.toStdString();
    for (size_t k = 0; k < std::size(rows); ++k)
        EXPECT_EQ(lines[int(k)].trimmed().toStdString(), "[77]") << rows[k].what;
}
} // namespace

} // namespace PsdBytesTestFile
