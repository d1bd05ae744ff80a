// Hand-made hostile PSD and PSB files, one row per fault: header sizes and
// channel counts, palettes, truncated channel data, resource walks and
// thumbnails, layer records (mask and blending-range lengths, rectangles,
// range counts, small blocks), descriptor and engine-data nesting, group
// nesting and folders without dividers. Each loads as a document with the
// layers that the sound part of it holds, or fails with the format's text;
// none crashes or allocates what the file cannot hold.

#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "fileformat/core/FileFormatError.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WorkMeasures.h"


#include <QBuffer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace PsdHostileTestFile {

namespace {

using Pelor::IRect;
using Pelor::ISize;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Psd;

// One layer record of a 4 x 4 RGB 8-bit file, its parts as bytes.
struct Record {
    int32_t top = 0, left = 0, bottom = 2, right = 3;
    // PSD channel ids; each gets raw data of the rectangle's size.
    std::vector<int16_t> channels{-1, 0, 1, 2};
    QByteArray maskBlock = Bytes().u32(0).data;
    QByteArray rangesBlock = Bytes().u32(0).data;
    QByteArray name = "Layer";
    QByteArray tagged;
    // Overrides the length the record gives its extra data (-1: the real one).
    int64_t extraLength = -1;
    QByteArray signature = "8BIM";
    // Overrides the channel count the record gives (-1: the real one).
    int channelCount = -1;
    // Overrides the bytes of raw data per channel (-1: the rectangle's).
    int64_t dataBytes = -1;
};

QByteArray pascalName(const QByteArray& name)
{
    Bytes b;
    b.u8(uint32_t(name.size())).raw(name);
    while (b.size() % 4)
        b.u8(0);
    return b.data;
}

QByteArray taggedBlock(const char* key, const QByteArray& body)
{
    return Bytes().text("8BIM").text(key).u32(uint32_t(body.size())).raw(body).data;
}

uint64_t pixelsOf(const Record& r)
{
    if (r.dataBytes >= 0)
        return uint64_t(r.dataBytes);
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    return w > 0 && h > 0 && w * h < 4096 ? uint64_t(w * h) : 0;
}

QByteArray recordBytes(const Record& r)
{
    Bytes b;
    b.u32(uint32_t(r.top)).u32(uint32_t(r.left)).u32(uint32_t(r.bottom)).u32(uint32_t(r.right));
    b.u16(uint32_t(r.channelCount < 0 ? int(r.channels.size()) : r.channelCount));
    for (int16_t id : r.channels)
        b.u16(uint16_t(id)).u32(uint32_t(2 + pixelsOf(r)));
    b.raw(r.signature).text("norm").u8(255).u8(0).u8(8).u8(0);
    const QByteArray extra = r.maskBlock + r.rangesBlock + pascalName(r.name) + r.tagged;
    b.u32(r.extraLength < 0 ? uint32_t(extra.size()) : uint32_t(r.extraLength)).raw(extra);
    return b.data;
}

QByteArray channelData(const Record& r)
{
    QByteArray out;
    uint8_t value = 10;
    for (size_t k = 0; k < r.channels.size(); ++k) {
        out += Bytes().u16(0).data;
        out += QByteArray(int(pixelsOf(r)), char(value));
        value += 60;
    }
    return out;
}

// A 4 x 4 RGB file of the records (bottom first), the global blocks and a
// raw merged image; the layer count and the header's depth may lie.
QByteArray layeredFile(const std::vector<Record>& records, const QByteArray& globalBlocks = {},
                       const QByteArray& resources = {}, int countAbove = 0, uint16_t depth = 8)
{
    Bytes info;
    info.u16(uint32_t(records.size() + countAbove));
    for (const Record& r : records)
        info.raw(recordBytes(r));
    for (const Record& r : records)
        info.raw(channelData(r));
    if (info.size() % 2)
        info.u8(0);
    Bytes section;
    section.u32(uint32_t(info.size())).raw(info.data).u32(0).raw(globalBlocks);
    Bytes file = header(3, 4, 4, depth, 3);
    file.u32(0).u32(uint32_t(resources.size())).raw(resources);
    file.u32(uint32_t(section.size())).raw(section.data);
    file.u16(0).raw(QByteArray(48, char(77)));
    return file.data;
}

Record divider()
{
    Record r;
    r.bottom = r.right = 0;
    r.name = "</Layer group>";
    r.tagged = taggedBlock("lsct", Bytes().u32(3).data);
    return r;
}

Record folder(const char* name, uint32_t type = 1)
{
    Record r;
    r.bottom = r.right = 0;
    r.name = name;
    r.tagged = taggedBlock("lsct", Bytes().u32(type).data);
    return r;
}

// A descriptor of `depth` nested objects.
QByteArray nestedDescriptor(int depth)
{
    Bytes b;
    for (int k = 0; k < depth; ++k)
        b.u32(0).u16(0).u32(4).text("null").u32(1).u32(4).text("Objc").text("Objc");
    b.u32(0).u16(0).u32(4).text("null").u32(0);
    return b.data;
}

QByteArray resourceBlock(uint16_t id, const QByteArray& data, int64_t claimed = -1)
{
    Bytes b;
    b.text("8BIM").u16(id).u16(0).u32(claimed < 0 ? uint32_t(data.size()) : uint32_t(claimed)).raw(data);
    if (data.size() & 1)
        b.u8(0);
    return b.data;
}

// The names of the document's layers, top first, groups in brackets,
// shapes layers marked with a star.
QString treeOf(const LayerGroup& group)
{
    QStringList names;
    for (const Layer::ptr_t& child : group.Children()) {
        if (const auto* inner = dynamic_cast<const LayerGroup*>(child.get()))
            names << child->Name() + QStringLiteral("[") + treeOf(*inner) + QStringLiteral("]");
        else
            names << child->Name() + (child->Kind() == Layer::ShapesKind ? QStringLiteral("*") : QString());
    }
    return names.join(QLatin1Char(','));
}

// The body of a "SoCo" block of an RGB colour.
QByteArray solidColorBody(double red, double green, double blue)
{
    Bytes b;
    b.u32(16).u32(0).u32(0).text("null").u32(1).u32(0).text("Clr ").text("Objc");
    b.u32(0).u32(0).text("RGBC").u32(3);
    for (const auto& [key, value] : {std::pair{"Rd  ", red}, std::pair{"Grn ", green}, std::pair{"Bl  ", blue}}) {
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        b.u32(0).text(key).text("doub").u64(bits);
    }
    return b.data;
}

// A shape record (no pixels, a fill block, by default red, a vector mask) of
// a closed triangle whose knots lie at the fractions of the document given.
Record shapeRecord(double x0, double y0, double x1, double y1, double x2, double y2,
                   const QByteArray& fill = taggedBlock("SoCo", solidColorBody(255, 0, 0)))
{
    Bytes mask;
    mask.u32(3).u32(0);
    mask.u16(6).zeros(24).u16(0).u16(3).u16(1).zeros(20);
    for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}, std::pair{x2, y2}}) {
        mask.u16(2);
        for (int k = 0; k < 3; ++k)
            mask.u32(uint32_t(int32_t(y * 16777216))).u32(uint32_t(int32_t(x * 16777216)));
    }
    Record r;
    r.bottom = r.right = 0;
    r.name = "Shape";
    r.tagged = fill + taggedBlock("vmsk", mask.data);
    return r;
}

struct HostileCase {
    const char* name;
    std::function<QByteArray()> make;
    // Empty: the load succeeds with `tree`; else the error text.
    const char* error;
    const char* tree;
};

QByteArray withHeader(uint16_t channels, uint32_t h, uint32_t w, uint16_t mode, uint16_t version = 1)
{
    Bytes b = header(channels, h, w, 8, mode, version);
    b.u32(0).u32(0);
    if (version == 2)
        b.u64(0);
    else
        b.u32(0);
    b.u16(0).zeros(64);
    return b.data;
}

const HostileCase kCases[] = {
    // Header sizes and channel counts, refused before anything is allocated.
    {"zero width", [] { return withHeader(3, 4, 0, 3); }, "Damaged file!", ""},
    {"psd side above 30000", [] { return withHeader(3, 4, 30001, 3); }, "Damaged file!", ""},
    {"psb side above 300000", [] { return withHeader(3, 4, 300001, 3, 2); }, "Damaged file!", ""},
    {"psb area above the cap", [] { return withHeader(3, 200000, 200000, 3, 2); }, "Damaged file!", ""},
    {"no channels", [] { return withHeader(0, 4, 4, 3); }, "Damaged file!", ""},
    {"57 channels", [] { return withHeader(57, 4, 4, 3); }, "Damaged file!", ""},
    // An indexed file's palette is 768 bytes.
    {"indexed palette of 767 bytes",
     [] {
         Bytes b = header(1, 4, 4, 8, 2);
         b.u32(767).zeros(767).u32(0).u32(0).u16(0).zeros(16);
         return b.data;
     },
     "Damaged file!", ""},
    // Truncated merged image data is a read error, never stale rows.
    {"merged image cut short",
     [] {
         QByteArray b = withHeader(3, 4, 4, 3);
         return b.left(b.size() - 40);
     },
     "Read error!", ""},
    {"merged image missing", [] { return withHeader(3, 4, 4, 3).left(26 + 12); }, "Read error!", ""},
    // Resource walks: a block claiming more than its section ends the walk,
    // fewer than 12 bytes left end it too; the layers still load.
    {"resource claiming past its section",
     [] { return layeredFile({Record()}, {}, resourceBlock(1005, QByteArray(16, '\0'), 100000)); }, nullptr,
     "Layer"},
    {"resource section tail under 12 bytes",
     [] { return layeredFile({Record()}, {}, resourceBlock(1005, QByteArray(16, '\0')) + QByteArray(7, '\0')); },
     nullptr, "Layer"},
    // Layer records.
    {"mask length 10 is skipped, not read",
     [] {
         Record r;
         r.maskBlock = Bytes().u32(10).zeros(10).data;
         return layeredFile({r});
     },
     nullptr, "Layer"},
    {"blending ranges longer than the record",
     [] {
         Record r;
         r.rangesBlock = Bytes().u32(0x7FFFFFF0u).zeros(8).data;
         return layeredFile({r});
     },
     "Damaged file!", ""},
    {"100 channel ranges read 56 and seek past the rest",
     [] {
         Record r;
         Bytes ranges;
         ranges.u32(101 * 8);
         for (int k = 0; k < 101; ++k)
             ranges.u8(0).u8(0).u8(255).u8(255).u8(0).u8(0).u8(255).u8(255);
         r.rangesBlock = ranges.data;
         return layeredFile({r});
     },
     nullptr, "Layer"},
    {"rectangle overflowing 32 bits",
     [] {
         Record r;
         r.top = INT32_MIN;
         r.bottom = INT32_MAX;
         return layeredFile({r});
     },
     "Damaged file!", ""},
    // A rectangle without area (its right or bottom at or before its left or
    // top) holds no pixels: the layer loads empty, the file with it. One 0
    // wide and 2 tall made a plane of that size, whose compaction crashed.
    {"rectangle with its right before its left",
     [] {
         Record r;
         r.left = 3;
         r.right = 1;
         return layeredFile({r});
     },
     nullptr, "Layer"},
    {"rectangle 0 wide and 2 tall",
     [] {
         Record r;
         r.right = r.left;
         return layeredFile({r});
     },
     nullptr, "Layer"},
    {"rectangle 0, 0, 0, -1 of a fill without pixels",
     [] {
         Record a, b;
         a.name = "A";
         b.name = "Fill";
         b.top = b.left = b.right = 0;
         b.bottom = -1;
         return layeredFile({a, b});
     },
     nullptr, "Fill,A"},
    {"small block shorter than its handler reads is left at its end",
     [] {
         Record r;
         QByteArray units = Bytes().u32(4).u16('N').u16('a').u16('m').u16('e').data;
         r.tagged = taggedBlock("clbl", Bytes().u8(1).u8(0).u8(0).u8(0).data) + taggedBlock("luni", units);
         return layeredFile({r});
     },
     nullptr, "Name"},
    // Nesting.
    {"descriptor nested 200 deep drops its tree, not the layer",
     [] {
         Record r;
         r.tagged = taggedBlock("lfx2", Bytes().u32(0).u32(16).raw(nestedDescriptor(200)).data);
         return layeredFile({r});
     },
     nullptr, "Layer"},
    // Layer effects: a block that claims more than it holds keeps the layer
    // and the blocks after it.
    {"old effects block claiming more records than it holds",
     [] {
         Record r;
         QByteArray units = Bytes().u32(4).u16('N').u16('a').u16('m').u16('e').data;
         r.tagged = taggedBlock("lrFX", Bytes().u16(0).u16(500).text("8BIMdsdw").u32(41).zeros(8).data) +
                    taggedBlock("luni", units);
         return layeredFile({r});
     },
     nullptr, "Name"},
    {"effects descriptor cut short",
     [] {
         Record r;
         QByteArray units = Bytes().u32(4).u16('N').u16('a').u16('m').u16('e').data;
         // Versions 0 and 16, no name, class "null" with 40 items, the
         // first an object "DrSh" whose bytes end there.
         const QByteArray descriptor =
             Bytes().u32(0).u32(16).u32(0).u32(0).text("null").u32(40).u32(0).text("DrShObjc").data;
         r.tagged = taggedBlock("lfx2", descriptor) + taggedBlock("luni", units);
         return layeredFile({r});
     },
     nullptr, "Name"},
    {"engine data nested 200 deep is dropped",
     [] {
         QByteArray engine;
         for (int k = 0; k < 200; ++k)
             engine += "<< /A ";
         for (int k = 0; k < 200; ++k)
             engine += ">> ";
         while (engine.size() % 4)
             engine += ' ';
         return layeredFile({Record()}, taggedBlock("Txt2", engine));
     },
     nullptr, "Layer"},
    {"groups nested 300 deep",
     [] {
         std::vector<Record> records(300, divider());
         records.push_back(Record());
         return layeredFile(records);
     },
     "Damaged file!", ""},
    // Shapes: one within the document is drawn; one whose knots reach 100
    // document sizes away keeps the file's pixels instead of being drawn.
    {"shape within the document", [] { return layeredFile({shapeRecord(0.1, 0.1, 0.9, 0.2, 0.5, 0.9)}); }, nullptr,
     "Shape*"},
    // A shape filled with a pattern is drawn from its pixels.
    {"shape with a pattern fill",
     [] { return layeredFile({shapeRecord(0.1, 0.1, 0.9, 0.2, 0.5, 0.9, taggedBlock("PtFl", QByteArray(16, '\0')))}); },
     nullptr, "Shape"},
    {"shape reaching 100 document sizes away",
     [] { return layeredFile({shapeRecord(-100, -100, 100, -100, 0, 100)}); }, nullptr, "Shape"},
    // The layer tree.
    {"folder without a divider", [] { return layeredFile({Record(), folder("G")}); }, "Damaged file!", ""},
    {"divider, two layers, folder",
     [] {
         Record a, b;
         a.name = "A";
         b.name = "B";
         return layeredFile({divider(), a, b, folder("G", 2)});
     },
     nullptr, "G[B,A]"},
    {"divider whose folder never comes",
     [] {
         Record a;
         a.name = "A";
         return layeredFile({Record(), divider(), a});
     },
     nullptr, "[A],Layer"},
};

// A merged image whose rows the file does not hold is refused before its
// plane is made: a PSB header of 300,000 x 3,000 (within the image limits)
// over raw rows that are not there, and packed rows whose count table lists
// more than the file holds. The plane handed in stays as it was.
TEST(PsdHostileMerged, RowsTheFileDoesNotHoldAreRefusedBeforeThePlaneIsMade)
{
    const auto packed = [](uint32_t rowBytes) {
        Bytes b = header(3, 3000, 300000, 8, 3, 2);
        b.u32(0).u32(0).u64(0).u16(1);
        for (int i = 0; i < 3 * 3000; ++i)
            b.u32(rowBytes);
        return b.data + QByteArray(64, '\0');
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"raw rows absent", withHeader(3, 3000, 300000, 3, 2)},
        {"packed rows listed past the end", packed(4690)},
    };
    for (const auto& c : cases) {
        MemoryFile memory(c.bytes, 2);
        readHeaderToLayers(*memory.file);
        Pelor::DataStorage::PixelPlane plane;
        try {
            memory.file->ReadMergedImage(plane, 1);
            ADD_FAILURE() << c.what << ": read";
        } catch (const FileFormatError& e) {
            EXPECT_EQ(e.m_message.toStdString(), "Read error!") << c.what;
        }
        EXPECT_TRUE(plane.size().isEmpty()) << c.what << ": a plane of " << plane.width() << " x " << plane.height();
        const LoadedDocument loaded = loadDocument(c.bytes);
        EXPECT_FALSE(loaded.ok) << c.what;
        EXPECT_EQ(loaded.error.toStdString(), "Read error!") << c.what;
    }
}

// 30,000 one-pixel layers (the most a PSD's layer count allows is 32,767):
// each used to take its id from a walk of every layer before it; now the
// load is linear in the layers, with the ids 1 to 30,000 from the bottom
// layer up.
TEST(PsdHostileMerged, ThirtyThousandLayersTakeTheirIdsWithoutWalkingTheTree)
{
    auto measure = [](int count) {
        std::vector<Record> records(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            Record& r = records[size_t(i)];
            r.top = i % 4;
            r.left = (i / 4) % 4;
            r.bottom = r.top + 1;
            r.right = r.left + 1;
            r.name = "L" + QByteArray::number(i);
        }
        const QByteArray bytes = layeredFile(records);
        LoadedDocument loaded;
        const double seconds = Pelor::Test::processorSeconds([&] { loaded = loadDocument(bytes); });
        if (!loaded.ok) {
            ADD_FAILURE() << loaded.error.toStdString();
            return seconds;
        }
        const auto& top = loaded.document->Root()->Children();
        EXPECT_EQ(top.size(), size_t(count));
        if (top.empty())
            return seconds;
        EXPECT_EQ(top.front()->Id(), uint32_t(count));
        EXPECT_EQ(top.front()->Name(), "L" + QString::number(count - 1));
        EXPECT_EQ(top.back()->Id(), 1u);
        EXPECT_EQ(loaded.document->MakeLayerId(), uint32_t(count + 1));
        return seconds;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 6000 : 30000));
}

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class PsdHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(PsdHostile, LoadsTheSoundPartOrFailsWithTheFormatsText)
{
    const HostileCase& c = GetParam();
    const LoadedDocument r = loadDocument(c.make());
    if (c.error) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.toStdString(), c.error);
        return;
    }
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_TRUE(r.document);
    EXPECT_EQ(treeOf(*r.document->Root()).toStdString(), c.tree);
}

INSTANTIATE_TEST_SUITE_P(Faults, PsdHostile, ::testing::ValuesIn(kCases), CaseName());

// A layer whose channel data the file cuts short keeps the rows that were
// read, the rest empty, and the format reports the load as one with damage
// (a line per channel that came short); the uncut file reports nothing.
TEST(PsdDamage, ChannelDataCutShortLoadsWhatWasReadAndIsReported)
{
    const Record record; // 3 x 2 pixels, alpha then red, green, blue
    const QByteArray whole = layeredFile({record});
    const QByteArray channels = channelData(record);
    const int at = int(whole.indexOf(channels));
    ASSERT_GT(at, 0);
    // The alpha channel whole, the red one's compression word and first row.
    const int perChannel = 2 + 6;
    const QByteArray cut = whole.left(at + perChannel + 2 + 3);
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "cut" : "whole");
        QByteArray data = damaged ? cut : whole;
        QBuffer in(&data);
        FileFormatPSD format;
        NamedDocumentList list;
        ASSERT_TRUE(format.LoadData(&in, list, nullptr)) << format.m_error.toStdString();
        ASSERT_EQ(list.documents.size(), 1u);
        const auto& children = list.documents.front().document->Root()->Children();
        ASSERT_EQ(children.size(), 1u);
        ASSERT_TRUE(children.front()->GetPlane());
        const Pelor::DataStorage::PixelPlane& plane = *children.front()->GetPlane();
        ASSERT_EQ(plane.size(), ISize(3, 2));
        const QByteArray red = planeBytes(plane, 0x4);
        const QByteArray alpha = planeBytes(plane, 0x2000);
        EXPECT_EQ(alpha, QByteArray(6, char(10)));
        if (!damaged) {
            EXPECT_TRUE(format.m_warnings.isEmpty()) << format.m_warnings.join(' ').toStdString();
            EXPECT_EQ(red, QByteArray(6, char(70)));
            continue;
        }
        EXPECT_EQ(red, QByteArray(3, char(70)) + QByteArray(3, '\0'));
        EXPECT_EQ(planeBytes(plane, 0x18), QByteArray(12, '\0')) << "green and blue were not in the file";
        // Red came short, green and blue are not in the file at all.
        EXPECT_EQ(format.m_warnings,
                  QStringList({QStringLiteral("layer channel data: Read error! (the rows not read stay empty)"),
                               QStringLiteral("layer channel data: the file ends before it (the channel stays empty)"),
                               QStringLiteral("layer channel data: the file ends before it (the channel stays empty)")}));
    }
}

// Damaged layer records never pass as sound ones: each crafted file is
// either refused with the format's text, or loads with damage reported (a
// warning naming what was dropped; the converter then exits with 3).
struct DamagedCase {
    const char* name;
    std::function<QByteArray()> make;
    // The error text of a refused file, or null.
    const char* error;
    // A text the warnings of a load with damage hold, or null.
    const char* warning;
};

QByteArray blockClaiming(const char* key, uint32_t length)
{
    return Bytes().text("8BIM").text(key).u32(length).zeros(16).data;
}

const DamagedCase kDamagedCases[] = {
    {"blend signature 8BXX",
     [] {
         Record a, b;
         b.signature = "8BXX";
         return layeredFile({a, b});
     },
     nullptr, "layer records: record 2 of 2 has the blend signature \"8BXX\""},
    // A record claiming 56 channels reads what follows it as channel
    // entries: the first record is refused with the file, a later one drops
    // with the records after it.
    {"first record claiming 56 channels",
     [] {
         Record r;
         r.channelCount = 56;
         return layeredFile({r, Record()});
     },
     "Damaged file!", nullptr},
    {"second record claiming 56 channels",
     [] {
         Record r;
         r.channelCount = 56;
         return layeredFile({Record(), r, Record(), Record(), Record(), Record()});
     },
     nullptr, "layer records: record 2 of 6"},
    {"effects block of 2^31 - 16 bytes",
     [] {
         Record r;
         r.tagged = blockClaiming("lfx2", 0x7FFFFFF0u);
         return layeredFile({r});
     },
     nullptr, "\"lfx2\" of record 1 claims 2147483632 bytes"},
    {"hue/saturation block of 2^31 - 16 bytes",
     [] {
         Record r;
         r.tagged = blockClaiming("hue2", 0x7FFFFFF0u);
         return layeredFile({r});
     },
     nullptr, "\"hue2\" of record 1 claims 2147483632 bytes"},
    {"invert block of 2^31 - 16 bytes",
     [] {
         Record r;
         r.tagged = blockClaiming("nvrt", 0x7FFFFFF0u);
         return layeredFile({r});
     },
     nullptr, "\"nvrt\" of record 1 claims 2147483632 bytes"},
    {"layer count one above the records", [] { return layeredFile({Record(), Record()}, {}, {}, 1); }, nullptr,
     "layer records: record 3 of 3"},
    {"header depth 32 over 8-bit channel data", [] { return layeredFile({Record()}, {}, {}, 0, 32); }, nullptr,
     "layer channel data: 0 of its 2 rows are in its data (the rest stay empty)"},
    {"mask of default colour 255 two billion pixels away",
     [] {
         Record r;
         r.channels = {-1, 0, 1, 2, -2};
         r.maskBlock = Bytes().u32(20).u32(0).u32(uint32_t(-2000000000)).u32(2).u32(uint32_t(-1999999997)).u8(255)
                           .u8(0).u16(0).data;
         return layeredFile({r});
     },
     nullptr, "layer mask: the mask's default colour is not applied outside its rectangle"},
    {"first layer of 30000 x 30000 over 96 x 64 bytes",
     [] {
         Record r;
         r.bottom = r.right = 30000;
         r.dataBytes = 96 * 64;
         return layeredFile({r});
     },
     nullptr, "a layer of 30000 x 30000 pixels holds more than its data"},
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class PsdDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(PsdDamaged, IsRefusedOrReadWithDamageReported)
{
    const DamagedCase& c = GetParam();
    QByteArray data = c.make();
    QBuffer in(&data);
    FileFormatPSD format;
    NamedDocumentList list;
    const bool loaded = format.LoadData(&in, list, nullptr);
    if (c.error) {
        EXPECT_FALSE(loaded);
        EXPECT_EQ(format.m_error.toStdString(), c.error);
        return;
    }
    ASSERT_TRUE(loaded) << format.m_error.toStdString();
    const std::string warnings = format.m_warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
}

INSTANTIATE_TEST_SUITE_P(Records, PsdDamaged, ::testing::ValuesIn(kDamagedCases), CaseName());

// A layer count one above the records: the record after the last is read
// from the channel data and dropped, and since the kept records' data ends
// at the section's end from there, both layers keep their pixels.
TEST(PsdDamage, ALayerCountAboveTheRecordsKeepsTheRecordsAndTheirPixels)
{
    Record a, b;
    a.name = "A";
    b.name = "B";
    QByteArray data = layeredFile({a, b}, {}, {}, 1);
    QBuffer in(&data);
    FileFormatPSD format;
    NamedDocumentList list;
    ASSERT_TRUE(format.LoadData(&in, list, nullptr)) << format.m_error.toStdString();
    EXPECT_EQ(format.m_warnings, QStringList(QStringLiteral("layer records: record 3 of 3 cannot be read (Damaged "
                                                            "file!): it and the records after it are dropped")));
    const auto& children = list.documents.front().document->Root()->Children();
    ASSERT_EQ(children.size(), 2u);
    for (const auto& layer : children) {
        SCOPED_TRACE(layer->Name().toStdString());
        ASSERT_TRUE(layer->GetPlane());
        EXPECT_EQ(planeBytes(*layer->GetPlane(), 0x2000), QByteArray(6, char(10)));
        EXPECT_EQ(planeBytes(*layer->GetPlane(), 0x10), QByteArray(6, char(190)));
    }
}

} // namespace

} // namespace PsdHostileTestFile
