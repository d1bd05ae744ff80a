// Hand-made hostile PSD and PSB files, one row per fault: header sizes and
// channel counts, palettes, truncated channel data, resource walks and
// thumbnails, layer records (mask and blending-range lengths, rectangles,
// range counts, small blocks), descriptor and engine-data nesting, group
// nesting and folders without dividers. Each loads as a document with the
// layers that the sound part of it holds, or fails with the format's text;
// none crashes or allocates what the file cannot hold.

#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/DocumentComposite.h"
#include "fileformat/core/FileFormatError.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WorkMeasures.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace PsdHostileTestFile {

namespace {

using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::PixelPlane;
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
    QByteArray blendKey = "norm";
    uint8_t clipping = 0;
    // The flags byte (bit 0: transparency protected; bit 3 as the editor
    // writes it).
    uint8_t flags = 8;
    // Overrides the channel count the record gives (-1: the real one).
    int channelCount = -1;
    // Overrides the bytes of raw data per channel (-1: the rectangle's).
    int64_t dataBytes = -1;
    // The value of every sample of each channel in turn (empty: 10, 70,
    // 130, ...).
    std::vector<uint8_t> values;
    // Overrides every channel's whole data block, its compression code
    // included (empty: raw rows).
    QByteArray block;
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
        b.u16(uint16_t(id)).u32(uint32_t(r.block.isEmpty() ? 2 + pixelsOf(r) : uint64_t(r.block.size())));
    b.raw(r.signature).raw(r.blendKey).u8(255).u8(r.clipping).u8(r.flags).u8(0);
    const QByteArray extra = r.maskBlock + r.rangesBlock + pascalName(r.name) + r.tagged;
    b.u32(r.extraLength < 0 ? uint32_t(extra.size()) : uint32_t(r.extraLength)).raw(extra);
    return b.data;
}

QByteArray channelData(const Record& r)
{
    QByteArray out;
    uint8_t value = 10;
    for (size_t k = 0; k < r.channels.size(); ++k) {
        if (!r.block.isEmpty()) {
            out += r.block;
            continue;
        }
        out += Bytes().u16(0).data;
        out += QByteArray(int(pixelsOf(r)), char(k < r.values.size() ? r.values[k] : value));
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
    info.u16(uint32_t(int(records.size()) + countAbove));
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

// The body of a "GdFl" block: a gradient from red at location `first` to
// blue at `second` over the scale maximum `interval`, with two opacity stops
// at the same locations.
QByteArray gradientFillBody(double interval, int32_t first, int32_t second, double opacityFirst,
                            double opacitySecond)
{
    Bytes b;
    const auto key = [&](const char* k) { b.u32(0).text(k); };
    const auto number = [&](double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        b.text("doub").u64(bits);
    };
    const auto object = [&](const char* classId, uint32_t items) { b.text("Objc").u32(0).u32(0).text(classId).u32(items); };
    b.u32(16).u32(0).u32(0).text("null").u32(1);
    key("Grad");
    object("Grdn", 3);
    key("Intr");
    number(interval);
    key("Clrs");
    b.text("VlLs").u32(2);
    for (const auto& [at, red] : {std::pair{first, 255.0}, std::pair{second, 0.0}}) {
        object("Clrt", 2);
        key("Lctn");
        b.text("long").u32(uint32_t(at));
        key("Clr ");
        object("RGBC", 3);
        key("Rd  ");
        number(red);
        key("Grn ");
        number(0);
        key("Bl  ");
        number(255 - red);
    }
    key("Trns");
    b.text("VlLs").u32(2);
    for (const auto& [at, opacity] : {std::pair{first, opacityFirst}, std::pair{second, opacitySecond}}) {
        object("TrnS", 2);
        key("Lctn");
        b.text("long").u32(uint32_t(at));
        key("Opct");
        b.text("UntF").text("#Prc");
        quint64 bits;
        std::memcpy(&bits, &opacity, 8);
        b.u64(bits);
    }
    return b.data;
}

// A vector mask block's body: version, flags, the fill rule record and one
// closed subpath of the knots (fractions of the document), `claimed` the
// knot count its length record gives (-1: the real one).
QByteArray vectorMaskBody(const std::vector<std::pair<double, double>>& knots, int claimed = -1)
{
    Bytes mask;
    mask.u32(3).u32(0);
    mask.u16(6).zeros(24).u16(0).u16(uint32_t(claimed < 0 ? int(knots.size()) : claimed)).u16(1).zeros(20);
    for (const auto& [x, y] : knots) {
        mask.u16(2);
        for (int k = 0; k < 3; ++k)
            mask.u32(uint32_t(int32_t(y * 16777216))).u32(uint32_t(int32_t(x * 16777216)));
    }
    return mask.data;
}

// A shape record (no pixels, a fill block, by default red, a vector mask) of
// a closed triangle whose knots lie at the fractions of the document given.
Record shapeRecord(double x0, double y0, double x1, double y1, double x2, double y2,
                   const QByteArray& fill = taggedBlock("SoCo", solidColorBody(255, 0, 0)))
{
    Record r;
    r.bottom = r.right = 0;
    r.name = "Shape";
    r.tagged = fill + taggedBlock("vmsk", vectorMaskBody({{x0, y0}, {x1, y1}, {x2, y2}}));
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
    // What is not a header is refused naming what of it is not.
    {"300 bytes of noise",
     [] {
         QByteArray noise(300, '\0');
         uint32_t x = 2463534242u;
         for (char& c : noise) {
             x ^= x << 13;
             x ^= x >> 17;
             x ^= x << 5;
             c = char(x);
         }
         noise[0] = char(0x4F);
         noise[1] = char(0x2A);
         noise[2] = char(0x11);
         noise[3] = char(0xE0);
         return noise;
     },
     "Bad File Format (header: the file does not begin with the signature \"8BPS\" (it begins with the bytes 4f 2a "
     "11 e0))",
     ""},
    {"a file of 3 bytes", [] { return QByteArray("8BP"); },
     "Bad File Format (header: the file holds 3 bytes, fewer than the signature \"8BPS\")", ""},
    {"a header cut at byte 9", [] { return header(3, 4, 4, 8, 3).data.left(9); },
     "Bad File Format (header: the file ends at byte 9, inside the header)", ""},
    {"version 3", [] { return header(3, 4, 4, 8, 3, 3).data; },
     "Bad File Format (header: the header gives version 3, where the format has 1 (PSD) and 2 (PSB))", ""},
    {"reserved bytes not zero",
     [] {
         QByteArray b = header(3, 4, 4, 8, 3).data;
         b[8] = char(1);
         return b;
     },
     "Bad File Format (header: the six reserved bytes after the version are not zero)", ""},
    // Header sizes and channel counts, refused before anything is allocated.
    {"zero width", [] { return withHeader(3, 4, 0, 3); },
     "Damaged file! (header: a picture of 0 x 4 pixels, where a PSD holds 1 to 30,000 a side and 1,073,741,824 in all)",
     ""},
    {"psd side above 30000", [] { return withHeader(3, 4, 30001, 3); },
     "Damaged file! (header: a picture of 30,001 x 4 pixels, where a PSD holds 1 to 30,000 a side and 1,073,741,824 "
     "in all)",
     ""},
    {"psb side above 300000", [] { return withHeader(3, 4, 300001, 3, 2); },
     "Damaged file! (header: a picture of 300,001 x 4 pixels, where a PSB holds 1 to 300,000 a side and 1,073,741,824 "
     "in all)",
     ""},
    {"psb area above the cap", [] { return withHeader(3, 200000, 200000, 3, 2); },
     "Damaged file! (header: a picture of 200,000 x 200,000 pixels, where a PSB holds 1 to 300,000 a side and "
     "1,073,741,824 in all)",
     ""},
    {"no channels", [] { return withHeader(0, 4, 4, 3); },
     "Damaged file! (header: 0 channels, where the format holds 1 to 56)", ""},
    {"57 channels", [] { return withHeader(57, 4, 4, 3); },
     "Damaged file! (header: 57 channels, where the format holds 1 to 56)", ""},
    // An indexed file's palette is 768 bytes.
    {"indexed palette of 767 bytes",
     [] {
         Bytes b = header(1, 4, 4, 8, 2);
         b.u32(767).zeros(767).u32(0).u32(0).u16(0).zeros(16);
         return b.data;
     },
     "Damaged file! (colour mode data: an indexed picture with 767 bytes of palette, not 768)", ""},
    // Truncated merged image data is a read error, never stale rows.
    {"merged image cut short",
     [] {
         QByteArray b = withHeader(3, 4, 4, 3);
         return b.left(b.size() - 40);
     },
     "Read error! (merged image: 4 rows of 4 bytes in 3 channels from byte 40 pass the end of the file's 64)", ""},
    {"merged image missing", [] { return withHeader(3, 4, 4, 3).left(26 + 12); },
     "Read error! (merged image: at byte 38 of the file's 38)", ""},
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
     "Damaged file! (layer records, record 1 of 1: 2,147,483,632 bytes at byte 110 pass the end of their block at "
     "byte 126)",
     ""},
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
     "Damaged file! (layer records: record 1 has the rectangle (0, -2147483648) to (3, 2147483647), beyond the 300,000 "
     "pixels a side and 1,073,741,824 pixels in all a layer may have)",
     ""},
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
    // Blocks signed "8B64" are read as those signed "8BIM" (some writers
    // sign layer blocks so).
    {"block signed 8B64",
     [] {
         Record r;
         r.tagged = Bytes().text("8B64").text("luni").u32(12).u32(4).u16('N').u16('a').u16('m').u16('e').data;
         return layeredFile({r});
     },
     nullptr, "Name"},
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
    {"folder without a divider", [] { return layeredFile({Record(), folder("G")}); },
     "Damaged file! (layer records: record 2 is a group's folder with no divider below it)", ""},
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
     nullptr, "A,Layer"},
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
        const char* error;
    } cases[] = {
        {"raw rows absent", withHeader(3, 3000, 300000, 3, 2),
         "Read error! (merged image: 3,000 rows of 300,000 bytes in 3 channels from byte 44 pass the end of the "
         "file's 108)"},
        {"packed rows listed past the end", packed(4690),
         "Read error! (merged image: its row counts give 42,210,000 bytes of rows, more than the 64 the file holds "
         "after them)"},
    };
    for (const auto& c : cases) {
        MemoryFile memory(c.bytes, 2);
        readHeaderToLayers(*memory.file);
        Pelor::DataStorage::PixelPlane plane;
        try {
            memory.file->ReadMergedImage(plane, 1);
            ADD_FAILURE() << c.what << ": read";
        } catch (const FileFormatError& e) {
            EXPECT_EQ(e.m_message.toStdString(), c.error) << c.what;
        }
        EXPECT_TRUE(plane.size().isEmpty()) << c.what << ": a plane of " << plane.width() << " x " << plane.height();
        const LoadedDocument loaded = loadDocument(c.bytes);
        EXPECT_FALSE(loaded.ok) << c.what;
        EXPECT_EQ(loaded.error.toStdString(), c.error) << c.what;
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
        const uint64_t work = Pelor::Test::countedWork({&layerTreeWork, &documentIndexWork},
                                                       [&] { loaded = loadDocument(bytes); });
        if (!loaded.ok) {
            ADD_FAILURE() << loaded.error.toStdString();
            return work;
        }
        const auto& top = loaded.document->Root()->Children();
        EXPECT_EQ(top.size(), size_t(count));
        if (top.empty())
            return work;
        EXPECT_EQ(top.front()->Id(), uint32_t(count));
        EXPECT_EQ(top.front()->Name(), "L" + QString::number(count - 1));
        EXPECT_EQ(top.back()->Id(), 1u);
        EXPECT_EQ(loaded.document->MakeLayerId(), uint32_t(count + 1));
        return work;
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
        const LoadedDocument loaded = loadDocument(damaged ? cut : whole, false);
        ASSERT_TRUE(loaded.document) << loaded.error.toStdString();
        const auto& children = loaded.document->Root()->Children();
        ASSERT_EQ(children.size(), 1u);
        ASSERT_TRUE(children.front()->GetPlane());
        const Pelor::DataStorage::PixelPlane& plane = *children.front()->GetPlane();
        ASSERT_EQ(plane.size(), ISize(3, 2));
        const QByteArray red = planeBytes(plane, 0x4);
        const QByteArray alpha = planeBytes(plane, 0x2000);
        EXPECT_EQ(alpha, QByteArray(6, char(10)));
        if (!damaged) {
            EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(' ').toStdString();
            EXPECT_EQ(red, QByteArray(6, char(70)));
            continue;
        }
        EXPECT_EQ(red, QByteArray(3, char(70)) + QByteArray(3, '\0'));
        EXPECT_EQ(planeBytes(plane, 0x18), QByteArray(12, '\0')) << "green and blue were not in the file";
        // Red came short, green and blue are not in the file at all.
        EXPECT_EQ(loaded.warnings,
                  QStringList({QStringLiteral("layer channel data: record 1, channel 0: Read error! (the rows not read stay "
                                              "empty)"),
                               QStringLiteral("layer channel data: the file ends before it (the channel stays empty)"),
                               QStringLiteral("layer channel data: the file ends before it (the channel stays empty)")}));
    }
}

// Damaged records never pass as sound ones: each crafted file (most of them
// an intact record with one part changed) is refused with the format's
// words, or loads with damage reported (a warning naming what was dropped or
// repaired; the converter then exits with 3), or is drawn as a sound reader
// draws it. Every file that loads is composited.
struct DamagedCase {
    const char* name;
    std::function<QByteArray()> make;
    // The error text of a refused file, or null.
    const char* error;
    // A text the warnings of a load with damage hold; null: the load warns
    // of nothing.
    const char* warning;
    // The intact file whose composite the file's composite equals, or null.
    std::function<QByteArray()> drawnAs = nullptr;
    // psd-tools (its composite, forced from the layers) draws the file as
    // the composite does.
    bool psdToolsDraws = false;
};

QByteArray blockClaiming(const char* key, uint32_t length)
{
    return Bytes().text("8BIM").text(key).u32(length).zeros(16).data;
}

QByteArray unicodeName(const char* name)
{
    Bytes units;
    units.u32(uint32_t(std::strlen(name)));
    for (const char* p = name; *p; ++p)
        units.u16(uint8_t(*p));
    return taggedBlock("luni", units.data);
}

// An opaque 4 x 4 layer of one colour (60, 81, 128).
Record opaqueLayer()
{
    Record r;
    r.bottom = r.right = 4;
    r.values = {255, 60, 81, 128};
    r.name = "bg";
    return r;
}

// A 4 x 4 layer of alpha 255 and colour 200, 60, 60 with a user mask whose
// record is `maskBlock` and whose channel entries are `channels`.
Record maskedLayer(const QByteArray& maskBlock, std::vector<int16_t> channels)
{
    Record r;
    r.bottom = r.right = 4;
    r.values = {255, 200, 60, 60, 0};
    r.channels = std::move(channels);
    r.maskBlock = maskBlock;
    r.name = "m";
    return r;
}

QByteArray maskRecord(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    return Bytes().u32(20).u32(uint32_t(top)).u32(uint32_t(left)).u32(uint32_t(bottom)).u32(uint32_t(right)).u8(0)
        .u8(0).u16(0).data;
}

// A 4 x 4 layer of alpha 255 and colour 200, 90, 30 over the opaque layer,
// its blend key, clipping byte and channel ids as given.
QByteArray layerOverOpaque(const char* blendKey, uint8_t clipping = 0, std::vector<int16_t> channels = {-1, 0, 1, 2},
                           std::vector<uint8_t> values = {255, 200, 90, 30})
{
    Record r = opaqueLayer();
    r.name = "top";
    r.blendKey = blendKey;
    r.clipping = clipping;
    r.channels = std::move(channels);
    r.values = std::move(values);
    return layeredFile({opaqueLayer(), r});
}

// A group of two layers over the opaque layer, its folder record of the
// section type given (1 an open folder, 3 a divider).
QByteArray groupOverOpaque(uint32_t folderType)
{
    Record a = opaqueLayer(), b;
    a.name = "A";
    a.values = {255, 10, 200, 10};
    b.name = "B";
    return layeredFile({opaqueLayer(), divider(), a, b, folder("G", folderType)});
}

// The group of groupOverOpaque, its folder's section block naming the blend
// key given.
QByteArray groupWithBlendKey(const char* key)
{
    Record a = opaqueLayer(), b, g = folder("G");
    a.name = "A";
    a.values = {255, 10, 200, 10};
    b.name = "B";
    g.tagged = taggedBlock("lsct", Bytes().u32(1).text("8BIM").text(key).data);
    return layeredFile({opaqueLayer(), divider(), a, b, g});
}

// A layer over the opaque layer with an old-style drop shadow (the "lrFX"
// block as the format lays it out) in the blend key given.
QByteArray oldShadowOverOpaque(const char* key)
{
    Record r = opaqueLayer();
    r.name = "top";
    r.values = {255, 200, 90, 30};
    Bytes shadow;
    shadow.u32(2).u32(5 << 16).u32(75 << 16).u32(120 << 16).u32(2 << 16).u16(0).u16(0).u16(0).u16(0).u16(0);
    shadow.text("8BIM").text(key).u8(1).u8(0).u8(191);
    r.tagged = taggedBlock(
        "lrFX", Bytes().u16(0).u16(1).text("8BIMdsdw").u32(uint32_t(shadow.data.size())).raw(shadow.data).data);
    return layeredFile({opaqueLayer(), r});
}

// The colour overlays in 27 modes (tests/data/faults), the Multiply one's
// mode key overwritten.
QByteArray overlaysWithMultiplyAs(const QByteArray& key)
{
    QByteArray bytes = testDataBytes("faults/psd_effect_blend_long_ids.psd.gz");
    const QByteArray at("BlnM\0\0\0\x08multiply", 16);
    const int from = bytes.indexOf(at);
    return from < 0 ? QByteArray() : bytes.replace(from + 8, key.size(), key);
}

// A gradient fill over a triangle covering the page's upper left half,
// above an opaque layer.
QByteArray gradientFile(const QByteArray& body)
{
    return layeredFile({opaqueLayer(), shapeRecord(0, 0, 1, 0, 0, 1, taggedBlock("GdFl", body))});
}

// The intact artboard fixture (tests/data/faults) with `with` written over
// the bytes from the first `at` on: the artboard's key and its "Left" side.
QByteArray artboardPatched(const QByteArray& at, const QByteArray& with)
{
    QByteArray bytes = testDataBytes("faults/psd_artboard_intact.psd.gz");
    const int from = bytes.indexOf(at);
    return from < 0 ? QByteArray() : bytes.replace(from, with.size(), with);
}

// The fixture's group without its artboard block (its key one no reader
// knows): a plain group, as a damaged artboard is read.
QByteArray artboardAsPlainGroup() { return artboardPatched("8BIMartb", "8BIMxxxx"); }

// A layer over the page's left, 3 x 2 (its left edge as given), whose every
// channel holds run-length rows of the value 200 (compression 1, or the
// code given), each row packed alone at the width given: one run of 200
// a row, or a literal of the row's bytes.
QByteArray runLengthLayer(int32_t left, int packedWidth, bool literal = false, uint16_t code = 1)
{
    const QByteArray row = literal ? Bytes().u8(uint32_t(packedWidth - 1)).raw(QByteArray(packedWidth, char(200))).data
                                   : Bytes().u8(uint32_t(257 - packedWidth)).u8(200).data;
    Record r;
    r.left = left;
    r.block = Bytes().u16(code).u16(uint32_t(row.size())).u16(uint32_t(row.size())).raw(row).raw(row).data;
    return layeredFile({r});
}

// The same layer of raw rows.
QByteArray rawLayerOf200(int32_t left)
{
    Record r;
    r.left = left;
    r.values = {200, 200, 200, 200};
    return layeredFile({r});
}

// A flat 4 x 4 file of one channel in the mode and depth, its colour mode
// data as given.
QByteArray flatGreyFile(uint16_t mode, uint16_t depth, const QByteArray& colourModeData = {})
{
    Bytes b = header(1, 4, 4, depth, mode);
    b.u32(uint32_t(colourModeData.size())).raw(colourModeData).u32(0).u32(0).u16(0);
    for (int i = 0; i < 16 * depth / 8; ++i)
        b.u8(uint32_t(i * 13 % 256));
    return b.data;
}

const DamagedCase kDamagedCases[] = {
    // Channels listed under ids the format does not have, or a real user
    // mask without its mask data: told, naming the record, their data
    // dropped.
    {"alpha listed under -4 (tests/data/faults)", [] { return testDataBytes("faults/psd_alpha_id_minus4.psd"); },
     nullptr, "layer channels: record 2 lists channel -4, which the format does not have (its data is dropped)"},
    {"alpha listed under -32768", [] { return layerOverOpaque("norm", 0, {-32768, 0, 1, 2}, {128, 200, 90, 30}); },
     nullptr, "layer channels: record 2 lists channel -32768, which the format does not have (its data is dropped)",
     [] { return layerOverOpaque("norm", 0, {0, 1, 2}, {200, 90, 30}); }},
    {"a real user mask channel without mask data",
     [] { return layeredFile({opaqueLayer(), maskedLayer(Bytes().u32(0).data, {-1, 0, 1, 2, -3})}); }, nullptr,
     "layer channels: record 2 lists the real user mask channel -3, but its mask data holds no real user mask (the "
     "channel's data is dropped)",
     [] { return layeredFile({opaqueLayer(), maskedLayer(Bytes().u32(0).data, {-1, 0, 1, 2})}); }},
    // A user mask channel of no bytes has no pixels to hide the layer with.
    {"a user mask channel of 0 bytes (tests/data/faults)",
     [] { return testDataBytes("faults/psd_mask_channel_len0.psd"); }, nullptr,
     "layer channel data: record 2 gives channel -2 0 bytes, fewer than its compression code (the layer shows "
     "unmasked)"},
    // A deflate stream that fails zlib's check after the channel's rows.
    {"a predicted deflate stream failing its check after its rows (tests/data/faults)",
     [] { return testDataBytes("faults/psdtools_32bit5x5_zip_checksum_bad.psd"); }, nullptr,
     "layer channel data: record 3, channel -1: the deflated data go on past the channel's rows (the rows are "
     "kept)"},
    // A layer count that lost records: the records that follow are read.
    {"a layer count of 1 over 2 records",
     [] {
         Record a = opaqueLayer(), b;
         b.name = "B";
         return layeredFile({a, b}, {}, {}, -1);
     },
     nullptr, "layer records: the layer count is 1, yet 2 records follow one another (all are read)",
     [] {
         Record a = opaqueLayer(), b;
         b.name = "B";
         return layeredFile({a, b});
     }},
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
     "Damaged file! (layer records, record 1 of 2: 352 bytes at byte 62 pass the end of their block at byte 256)",
     nullptr},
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
     nullptr, "\"lfx2\" of record 1 claims 2,147,483,632 bytes"},
    {"hue/saturation block of 2^31 - 16 bytes",
     [] {
         Record r;
         r.tagged = blockClaiming("hue2", 0x7FFFFFF0u);
         return layeredFile({r});
     },
     nullptr, "\"hue2\" of record 1 claims 2,147,483,632 bytes"},
    {"invert block of 2^31 - 16 bytes",
     [] {
         Record r;
         r.tagged = blockClaiming("nvrt", 0x7FFFFFF0u);
         return layeredFile({r});
     },
     nullptr, "\"nvrt\" of record 1 claims 2,147,483,632 bytes"},
    {"layer count one above the records", [] { return layeredFile({Record(), Record()}, {}, {}, 1); }, nullptr,
     "layer records: record 3 of 3"},
    {"header depth 32 over 8-bit channel data", [] { return layeredFile({Record()}, {}, {}, 0, 32); }, nullptr,
     "layer channel data: record 1, channel -1: 0 of its 2 rows are in its data (the rest stay empty)"},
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
    // Vector masks. A block 9 bytes shorter than its body ends inside a
    // knot: the next block's signature is not where the length says, so
    // the blocks after it (here the name) cannot be found.
    {"vector mask block 9 bytes short",
     [] {
         Record r = shapeRecord(0.1, 0.1, 0.9, 0.2, 0.5, 0.9);
         const QByteArray body = vectorMaskBody({{0.1, 0.1}, {0.9, 0.2}, {0.5, 0.9}});
         r.tagged = taggedBlock("SoCo", solidColorBody(255, 0, 0)) +
                    Bytes().text("8BIMvmsk").u32(uint32_t(body.size() - 9)).raw(body).data + unicodeName("Shape");
         return layeredFile({opaqueLayer(), r});
     },
     nullptr, "layer records: record 2: no block begins after its block \"vmsk\""},
    {"vector mask claiming 65535 knots with none after it",
     [] {
         Record r = shapeRecord(0.1, 0.1, 0.9, 0.2, 0.5, 0.9);
         r.tagged = taggedBlock("SoCo", solidColorBody(255, 0, 0)) + taggedBlock("vmsk", vectorMaskBody({}, 65535));
         return layeredFile({opaqueLayer(), r});
     },
     nullptr, "vector mask: the \"vmsk\" block of record 2: subpath 1 claims 65,535 knots and 0 follow it (the layer "
              "has no vector mask)"},
    {"empty vector mask block",
     [] {
         Record r = shapeRecord(0.1, 0.1, 0.9, 0.2, 0.5, 0.9);
         r.tagged = taggedBlock("SoCo", solidColorBody(255, 0, 0)) + taggedBlock("vsms", {});
         return layeredFile({opaqueLayer(), r});
     },
     nullptr, "vector mask: the \"vsms\" block of record 2 holds 0 bytes, fewer than its version and flags"},
    // A path resource whose subpath lost its knots keeps what was read.
    {"path resource claiming 9 knots with 3 after it",
     [] {
         return layeredFile({Record()}, {}, resourceBlock(2000, vectorMaskBody({{0.1, 0.1}, {0.9, 0.2}, {0.5, 0.9}}, 9).mid(8)));
     },
     nullptr, "path: the path resource 2000: subpath 1 claims 9 knots and 3 follow it"},
    // Gradient fills: stops that are not numbers take the opacity a stop
    // has by default (opaque), so the fill draws as the intact one; with its
    // numbers set to -1 (locations read as 4294967295, past every location)
    // the stops fall on one place and the gradient is white to black.
    {"gradient opacity stops not a number and infinite",
     [] { return gradientFile(gradientFillBody(4096, 0, 4096, std::nan(""), HUGE_VAL)); }, nullptr,
     "gradient fill: the gradient of the layer \"Shape\": its opacity stop at 0 is nan % (read as 100 %)",
     [] { return gradientFile(gradientFillBody(4096, 0, 4096, 100, 100)); }},
    {"gradient numbers set to -1", [] { return gradientFile(gradientFillBody(-1, -1, -1, -1, -1)); }, nullptr,
     "gradient fill: the gradient of the layer \"Shape\": it holds 2 colour stops at 1 location (drawn white to "
     "black)"},
    // User masks: larger than their data, mask data too short for its
    // fields, mask data whose channel the record does not list.
    {"user mask of 30000 x 30000 over 16 bytes",
     [] { return layeredFile({opaqueLayer(), maskedLayer(maskRecord(0, 0, 30000, 30000), {-1, 0, 1, 2, -2})}); },
     nullptr, "layer mask: the user mask of record 2, 30000 x 30000 pixels, holds more than its data"},
    {"mask data of 7 bytes",
     [] {
         return layeredFile({opaqueLayer(), maskedLayer(Bytes().u32(7).raw(QByteArray(7, '\1')).data, {-1, 0, 1, 2, -2})});
     },
     nullptr, "layer mask: the mask data of record 2 holds 7 bytes, too few for its rectangle, colour and flags"},
    {"mask data without its mask channel",
     [] { return layeredFile({opaqueLayer(), maskedLayer(maskRecord(1, 1, 3, 3), {-1, 0, 1, 2})}); }, nullptr,
     "layer mask: record 2 has the mask data of a 2 x 2 mask but no mask channel"},
    // Mask parameters (flag 0x10) whose bits name more values than the mask
    // data holds: a user mask's density and feather in 2 bytes.
    {"mask parameters past their mask data",
     [] {
         const QByteArray data = Bytes().u32(20).u32(0).u32(0).u32(4).u32(4).u8(0).u8(0x10).u8(3).u8(128).data;
         return layeredFile({opaqueLayer(), maskedLayer(data, {-1, 0, 1, 2, -2})});
     },
     nullptr,
     "layer mask: the mask parameters of record 2 do not read: the values their bits 0x03 name need more than the 2 "
     "bytes there (the masks are kept without them)",
     [] { return layeredFile({opaqueLayer(), maskedLayer(maskRecord(0, 0, 4, 4), {-1, 0, 1, 2, -2})}); }},
    // A byte whose bits name no field is told alike in mask data of 19 and
    // 20 bytes (the parameters after the flags) and of 37 and 40 (after the
    // real user mask's fields): as the parameters' bits (past 0xf), or as
    // the flags' (past 0x1f) where a writer put the parameters before the
    // real user mask's fields, which readers take there (psd-tools too).
    {"mask parameters 0x10 in mask data of 19 bytes",
     [] {
         const QByteArray data = Bytes().u32(19).u32(0).u32(0).u32(4).u32(4).u8(0).u8(0x10).u8(0x10).data;
         return layeredFile({opaqueLayer(), maskedLayer(data, {-1, 0, 1, 2, -2})});
     },
     nullptr, "layer mask: the mask parameters of record 2 do not read: their bits 0x10 name values beside"},
    {"mask parameters 0x10 in mask data of 20 bytes",
     [] {
         const QByteArray data = Bytes().u32(20).u32(0).u32(0).u32(4).u32(4).u8(0).u8(0x10).u8(0x10).u8(0).data;
         return layeredFile({opaqueLayer(), maskedLayer(data, {-1, 0, 1, 2, -2})});
     },
     nullptr, "layer mask: the mask parameters of record 2 do not read: their bits 0x10 name values beside"},
    {"mask parameters 0xff in mask data of 37 bytes",
     [] {
         const QByteArray data = Bytes().u32(37).u32(0).u32(0).u32(4).u32(4).u8(0).u8(0x10).u8(0).u8(0).u32(0).u32(0)
                                     .u32(4).u32(4).u8(0xFF).data;
         return layeredFile({opaqueLayer(), maskedLayer(data, {-1, 0, 1, 2, -2})});
     },
     nullptr, "layer mask: the mask parameters of record 2 do not read: their bits 0xff name values beside"},
    {"mask parameters 0xff in mask data of 40 bytes",
     [] {
         const QByteArray data = Bytes().u32(40).u32(0).u32(0).u32(4).u32(4).u8(0).u8(0x10).u8(0).u8(0).u32(0).u32(0)
                                     .u32(4).u32(4).u8(0xFF).u8(0).u16(0).data;
         return layeredFile({opaqueLayer(), maskedLayer(data, {-1, 0, 1, 2, -2})});
     },
     nullptr, "layer mask: the mask parameters of record 2 do not read: their bits 0xff name values beside"},
    {"parameters 0xff before the real user mask's fields in mask data of 37 bytes",
     [] {
         const QByteArray data = Bytes().u32(37).u32(0).u32(0).u32(4).u32(4).u8(0).u8(0x10).u8(0xFF).u8(0).u8(0)
                                     .u32(0).u32(0).u32(256).u32(256).data;
         return layeredFile({opaqueLayer(), maskedLayer(data, {-1, 0, 1, 2, -2})});
     },
     nullptr, "layer mask: record 2 gives its real user mask the flags 0xff, whose bits 0xe0 name no field"},
    {"parameters 0xff before the real user mask's fields in mask data of 40 bytes",
     [] {
         const QByteArray data = Bytes().u32(40).u32(0).u32(0).u32(4).u32(4).u8(0).u8(0x10).u8(0xFF).u8(0).u8(0)
                                     .u32(0).u32(0).u32(256).u32(256).u8(0).u16(0).data;
         return layeredFile({opaqueLayer(), maskedLayer(data, {-1, 0, 1, 2, -2})});
     },
     nullptr, "layer mask: record 2 gives its real user mask the flags 0xff, whose bits 0xe0 name no field"},
    // A user mask flagged "rendered from other data" (0x8) on a layer with
    // no vector mask to render it from is the layer's mask, as psd-tools
    // draws it (it was dropped without a word).
    {"a user mask flagged as rendered on a layer without a vector mask",
     [] {
         const QByteArray data = Bytes().u32(20).u32(0).u32(0).u32(4).u32(4).u8(0).u8(0x08).u16(0).data;
         return layeredFile({opaqueLayer(), maskedLayer(data, {-1, 0, 1, 2, -2})});
     },
     nullptr, nullptr,
     [] { return layeredFile({opaqueLayer(), maskedLayer(maskRecord(0, 0, 4, 4), {-1, 0, 1, 2, -2})}); }, true},
    {"mask flags 0xe0 in mask data of 20 bytes",
     [] {
         const QByteArray data = Bytes().u32(20).u32(0).u32(0).u32(4).u32(4).u8(0).u8(0xE0).u16(0).data;
         return layeredFile({opaqueLayer(), maskedLayer(data, {-1, 0, 1, 2, -2})});
     },
     nullptr, "layer mask: record 2 gives its mask the flags 0xe0, whose bits 0xe0 name no field",
     [] { return layeredFile({opaqueLayer(), maskedLayer(maskRecord(0, 0, 4, 4), {-1, 0, 1, 2, -2})}); }},
    // A record whose rectangle has area but which lists no channel holds no
    // pixels: the layer below shows through it, as psd-tools draws it.
    {"record of 4 x 4 pixels without channels",
     [] {
         Record empty;
         empty.bottom = empty.right = 4;
         empty.channels.clear();
         return layeredFile({opaqueLayer(), empty});
     },
     nullptr, "layer records: record 2 of 4 x 4 pixels lists no colour channel (it draws nothing)",
     [] { return layeredFile({opaqueLayer()}); }, true},
    // Channel data: row counts whose rows are not in the channel's data are
    // not read from the next channel's; a compression code the format does
    // not define is not read as raw samples.
    {"channels holding row counts but no rows",
     [] {
         Record r;
         r.block = Bytes().u16(1).u16(3).u16(3).data;
         return layeredFile({r, Record()});
     },
     nullptr, "layer channel data: record 1, channel -1: Read error! (the rows not read stay empty)"},
    {"layer channel of compression code 7",
     [] {
         Record r;
         r.block = Bytes().u16(7).raw(QByteArray(6, '\x40')).data;
         return layeredFile({r});
     },
     nullptr, "layer channel data: record 1, channel -1: Unsupported compression: 7"},
    {"merged image of compression code 7",
     [] {
         Bytes b = header(1, 1, 4, 8, 1);
         b.u32(0).u32(0).u32(0).u16(7).raw(QByteArray("\x01\x02\x03\x04", 4));
         return b.data;
     },
     "Unsupported compression: 7", nullptr},
    // Records damaged in one field, read with damage and drawn as the sound
    // record nearest them: a channel listed under an id the mode does not
    // have, or twice (its data dropped, the colour channel it stood for
    // empty); a group whose folder record says "divider" (read as the
    // folder); a layer with a group's blend key, or a key that names no
    // mode (drawn as Normal); a clipping byte other than 0 and 1 (read as
    // clipped); a layer count of 0 over real records (the merged image
    // shown, as for a file without layers); vector-mask knots all at the
    // fixed-point extreme (the shape encloses nothing).
    {"green channel listed under id 3", [] { return layerOverOpaque("norm", 0, {-1, 0, 3, 2}); }, nullptr,
     "layer channels: record 2 lists channel 3, which the file's colour mode does not have (its data is dropped)",
     [] { return layerOverOpaque("norm", 0, {-1, 0, 1, 2}, {255, 200, 0, 30}); }},
    {"green channel listed under id 0 a second time", [] { return layerOverOpaque("norm", 0, {-1, 0, 0, 2}); },
     nullptr, "layer channels: record 2 of 4 x 4 pixels lists no channel 1 (it stays empty)",
     [] { return layerOverOpaque("norm", 0, {-1, 0, 1, 2}, {255, 200, 0, 30}); }},
    {"group folder record saying divider", [] { return groupOverOpaque(3); }, nullptr,
     "layer records: record 5 says it ends a group where the group of the divider record 2 opens (it is read as "
     "the group's folder)",
     [] { return groupOverOpaque(1); }},
    {"layer with the blend key pass", [] { return layerOverOpaque("pass"); }, nullptr,
     "layer records: record 2, a layer, has the blend key \"pass\" of a group (it is drawn as Normal)",
     [] { return layerOverOpaque("norm"); }},
    {"layer with the blend key Norm", [] { return layerOverOpaque("Norm"); }, nullptr,
     "layer records: record 2 has the blend key \"Norm\", which names no mode (it is drawn as Normal)",
     [] { return layerOverOpaque("norm"); }},
    // A key that names no mode in a group's section block or in an effect
    // (a descriptor's enumerator, an old effect's signature) is told too.
    {"group section block with the blend key xpas", [] { return groupWithBlendKey("xpas"); }, nullptr,
     "layer records: record 5 has the blend key \"xpas\" in its \"lsct\" block, which names no mode (it is drawn "
     "as Normal)",
     [] { return groupWithBlendKey("norm"); }},
    {"group section block with the blend key pass", [] { return groupWithBlendKey("pass"); }, nullptr, nullptr},
    {"old drop shadow with the blend key xmul", [] { return oldShadowOverOpaque("xmul"); }, nullptr,
     "layer records: record 2 has the blend key \"xmul\" in an effect, which names no mode (it is drawn as Normal)",
     [] { return oldShadowOverOpaque("norm"); }},
    {"old drop shadow with the blend key mul", [] { return oldShadowOverOpaque("mul "); }, nullptr, nullptr},
    {"colour overlay with the blend key multiplx (tests/data/faults)",
     [] { return overlaysWithMultiplyAs("multiplx"); }, nullptr,
     "has the blend key \"multiplx\" in an effect, which names no mode (it is drawn as Normal)"},
    {"clipping byte 255", [] { return layerOverOpaque("norm", 255); }, nullptr,
     "layer records: record 2 has the clipping byte 255, where the format has 0 and 1 (it is read as clipped)",
     [] { return layerOverOpaque("norm", 1); }},
    {"divider whose folder never comes",
     [] {
         Record a = opaqueLayer();
         a.name = "A";
         a.values = {255, 10, 200, 10};
         return layeredFile({opaqueLayer(), divider(), a});
     },
     nullptr, "layer records: the divider record 2 ends a group that no record above it opens (it is dropped)",
     [] {
         Record a = opaqueLayer();
         a.name = "A";
         a.values = {255, 10, 200, 10};
         return layeredFile({opaqueLayer(), a});
     }},
    {"layer count 0 over two records", [] { return layeredFile({opaqueLayer(), Record()}, {}, {}, -2); }, nullptr,
     "layer records: the layer count is 0, yet", [] { return layeredFile({}); }},
    {"vector-mask knots at the fixed-point extreme",
     [] {
         const double most = 2147483647.0 / 16777216.0;
         return layeredFile({opaqueLayer(), shapeRecord(most, -128, most, -128, most, -128)});
     },
     nullptr,
     "vector mask: the \"vmsk\" block of record 2: subpath 1 has its 3 knots on the one point (512.0, -512.0) and "
     "encloses nothing",
     [] { return layeredFile({opaqueLayer()}); }},
    // An artboard's rectangle of a side that is no number, missing or
    // inverted: told naming the artboard and the value; the group clips
    // nothing. The intact file reads without a word.
    {"an artboard's Left NaN (tests/data/faults)", [] { return testDataBytes("faults/psd_artboard_left_nan.psd.gz"); },
     nullptr,
     "layer records: the artboard \"artboard\" (record 5): its rectangle's Left is nan, not a finite number; it clips "
     "nothing",
     artboardAsPlainGroup},
    {"an artboard's Left +inf",
     [] { return artboardPatched("Leftdoub", QByteArray("Leftdoub\x7F\xF0\0\0\0\0\0\0", 16)); }, nullptr,
     "the artboard \"artboard\" (record 5): its rectangle's Left is inf, not a finite number", artboardAsPlainGroup},
    {"an artboard's rectangle without its Left", [] { return artboardPatched("Leftdoub", "Lfetdoub"); }, nullptr,
     "the artboard \"artboard\" (record 5): its rectangle has no Left", artboardAsPlainGroup},
    {"an artboard's rectangle inverted (tests/data/faults)",
     [] { return testDataBytes("faults/psd_artboard_inverted.psd.gz"); }, nullptr,
     "the artboard \"artboard\" (record 5): its rectangle (left 44, top 28, right 6, bottom 4) is inverted; it clips "
     "nothing",
     artboardAsPlainGroup},
    {"an artboard intact (tests/data/faults)", [] { return testDataBytes("faults/psd_artboard_intact.psd.gz"); },
     nullptr, nullptr},
    // Run-length rows packed for another width than the layer's (its
    // record's left edge moved): a run that a row's end cuts, or rows that
    // end elsewhere than their counts say, are told; a run-length channel
    // whose code says raw holds more bytes than its raw rows.
    {"run-length rows intact", [] { return runLengthLayer(0, 3); }, nullptr, nullptr, [] { return rawLayerOf200(0); }},
    {"run-length rows of 3 under a left edge moved to 1",
     [] { return runLengthLayer(1, 3); }, nullptr,
     "layer channel data: record 1, channel -1: 2 of its rows end inside a run: the run-length rows were not packed "
     "for the layer's width of 2 pixels"},
    {"run-length literals of 3 under a left edge moved to 1", [] { return runLengthLayer(1, 3, true); }, nullptr,
     "record 1, channel -1: 2 of its rows end inside a run"},
    {"run-length row counts that miscount their rows",
     [] {
         Record r;
         r.block = Bytes().u16(1).u16(2).u16(3).u8(254).u8(200).u8(254).u8(200).data;
         return layeredFile({r});
     },
     nullptr,
     "record 1, channel -1: its row 2 takes 2 bytes, where its count gives 3: the run-length rows were not "
     "packed"},
    {"run-length rows relabelled raw", [] { return runLengthLayer(0, 3, true, 0); }, nullptr,
     "layer channel data: record 1, channel -1: its raw data hold 12 bytes, more than the 6 of its 2 rows"},
    // A section type the format does not have (past 3) in a record between
    // a group's divider and folder: told, the record read as the layer it
    // holds, inside the group (before, it was taken for a folder and the
    // file refused as a group that nothing closes).
    {"a section type of 7 inside a group",
     [] {
         Record a = opaqueLayer(), b;
         a.name = "A";
         a.values = {255, 10, 200, 10};
         a.tagged = taggedBlock("lsct", Bytes().u32(7).data);
         b.name = "B";
         return layeredFile({opaqueLayer(), divider(), a, b, folder("G")});
     },
     nullptr,
     "layer records: record 3 has the section type 7 in its \"lsct\" block, where the format has 0 to 3 (it is read "
     "as a layer)",
     [] { return groupOverOpaque(1); }},
    // The global blocks are walked to the section's end: a walk stopped by
    // bytes that are no block, or by a block longer than the section, is
    // told (it leaves an "Lr16" block after it unread); zeros that pad the
    // section are not. A block of another signature is passed over by its
    // length, told.
    {"a global block of another signature",
     [] { return layeredFile({opaqueLayer()}, Bytes().text("8BIX").text("Patt").u32(0).data); }, nullptr,
     "global layer information: the block \"Patt\" at byte 190 has the signature \"8BIX\", where the format has "
     "\"8BIM\" or \"8B64\" (its 0 bytes are passed over)",
     [] { return layeredFile({opaqueLayer()}); }},
    {"global bytes that are no block",
     [] { return layeredFile({opaqueLayer()}, Bytes().text("8BI").u8(1).text("Patt").u32(0).data); }, nullptr,
     "global layer information: no block begins at byte 190, where the signature \"8BI\\x01\" stands (the 12 "
     "bytes from byte 190 on are not read)",
     [] { return layeredFile({opaqueLayer()}); }},
    {"a global block longer than the section", [] { return layeredFile({opaqueLayer()}, blockClaiming("Txt2", 17)); },
     nullptr,
     "global layer information: the block \"Txt2\" claims 17 bytes, more than the 16 left of the section (the 28 "
     "bytes from byte 190 on are not read)",
     [] { return layeredFile({opaqueLayer()}); }},
    {"zeros after the global blocks", [] { return layeredFile({opaqueLayer()}, QByteArray(16, '\0')); }, nullptr,
     nullptr, [] { return layeredFile({opaqueLayer()}); }},
    // A duotone's inks are its colour mode data: one without them reads as
    // grey with damage, at either depth.
    {"an 8-bit duotone without colour mode data", [] { return flatGreyFile(8, 8); }, nullptr,
     "colour mode data: the file is a duotone (mode 8) that holds no colour mode data, so it has no inks: it is read "
     "as grey",
     [] { return flatGreyFile(1, 8); }},
    {"a 16-bit duotone without colour mode data", [] { return flatGreyFile(8, 16); }, nullptr,
     "the file is a duotone (mode 8) that holds no colour mode data", [] { return flatGreyFile(1, 16); }},
    // Group nesting is limited (the tree is built by recursion); deeper
    // nesting is refused in the words of that limit.
    {"groups nested 300 deep",
     [] {
         std::vector<Record> records(300, divider());
         records.push_back(Record());
         records.insert(records.end(), 300, folder("G"));
         return layeredFile(records);
     },
     "Unsupported nesting: layer groups more than 256 deep", nullptr},
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class PsdDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(PsdDamaged, IsRefusedOrReadWithDamageReportedOrDrawnAsASoundReaderDraws)
{
    const DamagedCase& c = GetParam();
    const QByteArray bytes = c.make();
    LoadedDocument loaded = loadDocument(bytes, false);
    if (c.error) {
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.error.toStdString(), c.error);
        return;
    }
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const std::string warnings = loaded.warnings.join(QLatin1Char('\n')).toStdString();
    if (c.warning)
        EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    else
        EXPECT_TRUE(warnings.empty()) << warnings;
    const PixelPlane ours = CompositeDocuments(loaded.list);
    ASSERT_FALSE(ours.size().isEmpty());
    if (c.drawnAs) {
        LoadedDocument intact = loadDocument(c.drawnAs(), false);
        ASSERT_TRUE(intact.ok) << intact.error.toStdString();
        EXPECT_TRUE(intact.warnings.isEmpty()) << intact.warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(Pelor::Test::Native::planesIdentical(ours, CompositeDocuments(intact.list)));
    }
    if (c.psdToolsDraws && havePsdTools()) {
        QTemporaryDir dir;
        QByteArray hex;
        ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                                "image = PSDImage.open(sys.argv[1]).composite(force=True)\n"
                                                "sys.stdout.write(image.convert('RGBA').tobytes().hex())\n"),
                                 {writeTemp(dir, "damaged.psd", bytes)}, &hex));
        EXPECT_EQ(planeBytes(ours, 0x201C).toHex().toStdString(), hex.trimmed().toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Records, PsdDamaged, ::testing::ValuesIn(kDamagedCases), CaseName());

// "Blend If" ranges: the grey ranges are read into the layer's filter; ranges
// narrowed for a single colour channel, which the document does not keep,
// are told as passed over (a note, no damage), never dropped in silence.
TEST(PsdBlendIf, RangesOfSingleChannelsAreToldAsNotKept)
{
    const auto ranges = [](std::vector<uint8_t> gray, std::vector<uint8_t> red) {
        Bytes b;
        b.u32(40);
        for (uint8_t v : gray)
            b.u8(v);
        for (uint8_t v : red)
            b.u8(v);
        for (int k = 0; k < 3; ++k)
            b.u8(0).u8(0).u8(255).u8(255).u8(0).u8(0).u8(255).u8(255);
        return b.data;
    };
    const std::vector<uint8_t> whole{0, 0, 255, 255, 0, 0, 255, 255};
    const std::vector<uint8_t> narrow{10, 20, 200, 240, 0, 5, 250, 255};
    const struct {
        const char* name;
        std::vector<uint8_t> gray, red;
        bool filtered;
        const char* note;
    } cases[] = {
        {"whole ranges", whole, whole, false, nullptr},
        {"grey ranges narrowed", narrow, whole, true, nullptr},
        {"red ranges narrowed", whole, narrow, false,
         "the Blend If ranges that record 2 gives its single colour channels are not kept: the layer blends by its "
         "grey ranges alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record r = opaqueLayer();
        r.name = "top";
        r.rangesBlock = ranges(c.gray, c.red);
        const LoadedDocument loaded = loadDocument(layeredFile({opaqueLayer(), r}), false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(loaded.notes.join(QLatin1Char('\n')).toStdString(), c.note ? c.note : "");
        const Layer& top = *loaded.document->Root()->Children().front();
        ASSERT_EQ(top.Name().toStdString(), "top");
        EXPECT_EQ(bool(top.CombinerFilter()), c.filtered);
    }
}

// A layer count one above the records: the record after the last is read
// from the channel data and dropped, and since the kept records' data ends
// at the section's end from there, both layers keep their pixels.
// psd-tools, the oracle of what is damage in run-length rows, draws the
// intact layer and refuses the rows packed for another width, which we read
// with damage (the table above). Rows relabelled raw it reads, as we do,
// from the channel's first bytes, without a word: we tell them.
TEST(PsdDamage, RunLengthRowsPsdToolsRefusesAreDamage)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the files";
    QTemporaryDir dir;
    const QStringList paths{writeTemp(dir, "intact.psd", runLengthLayer(0, 3)),
                            writeTemp(dir, "moved.psd", runLengthLayer(1, 3)),
                            writeTemp(dir, "literals.psd", runLengthLayer(1, 3, true)),
                            writeTemp(dir, "raw.psd", runLengthLayer(0, 3, true, 0))};
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    try:\n"
                                            "        PSDImage.open(path).composite(force=True)\n"
                                            "        print('read')\n"
                                            "    except Exception:\n"
                                            "        print('refused')\n"),
                             paths, &out));
    EXPECT_EQ(out.trimmed().toStdString(), "read\nrefused\nrefused\nread");
}

TEST(PsdDamage, ALayerCountAboveTheRecordsKeepsTheRecordsAndTheirPixels)
{
    Record a, b;
    a.name = "A";
    b.name = "B";
    const LoadedDocument loaded = loadDocument(layeredFile({a, b}, {}, {}, 1), false);
    ASSERT_TRUE(loaded.document) << loaded.error.toStdString();
    // Record 3 is read from the channel data: samples of 10 and 70.
    EXPECT_EQ(loaded.warnings,
              QStringList(QStringLiteral("layer records: record 3 of 3 cannot be read, it and the records after it are "
                                         "dropped: Damaged file! (layer records: record 3 has the rectangle "
                                         "(168430090, 2570) to (1179010630, 17990), beyond the 300,000 pixels a side "
                                         "and 1,073,741,824 pixels in all a layer may have)")));
    const auto& children = loaded.document->Root()->Children();
    ASSERT_EQ(children.size(), 2u);
    for (const auto& layer : children) {
        SCOPED_TRACE(layer->Name().toStdString());
        ASSERT_TRUE(layer->GetPlane());
        EXPECT_EQ(planeBytes(*layer->GetPlane(), 0x2000), QByteArray(6, char(10)));
        EXPECT_EQ(planeBytes(*layer->GetPlane(), 0x10), QByteArray(6, char(190)));
    }
}

// Which layer without a transparency channel is the editor's background,
// its transparency and position locked: the bottom record whose flags
// protect its transparency (as every background of psd-tools' and ag-psd's
// files is). Another, above the bottom or not so flagged, is an opaque
// layer locked as its flags say, and psd-tools reads in each PSD save the
// locks the file gives (before, every such layer was locked as the
// background and every save wrote a locks block of 5).
TEST(PsdLayerRecords, OnlyTheFlaggedBottomRecordWithoutTransparencyIsTheBackground)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves' locks";
    const auto record = [](const char* name, std::vector<int16_t> channels, uint8_t flags) {
        Record r;
        r.bottom = r.right = 4;
        r.name = name;
        r.channels = std::move(channels);
        r.flags = flags;
        return r;
    };
    const std::vector<int16_t> opaque{0, 1, 2}, transparent{-1, 0, 1, 2};
    struct Row {
        const char* name;
        std::vector<Record> records; // bottom first
        std::vector<int> locks;      // ours, bottom first
        const char* saved;           // psd-tools: each record's locks block (-1 none), bottom first
    };
    const std::vector<Row> rows = {
        {"the editor's background", {record("A", opaque, 9)}, {0x5}, "5"},
        {"a bottom layer whose transparency is not protected", {record("A", opaque, 8)}, {0}, "0"},
        {"a bottom layer with transparency, protected", {record("A", transparent, 9)}, {0x4}, "1"},
        {"a layer above the bottom, protected",
         {record("A", transparent, 8), record("B", opaque, 9)},
         {0, 0x4},
         "0 1"},
        {"a layer above the bottom, not protected",
         {record("A", transparent, 8), record("B", opaque, 8)},
         {0, 0},
         "0 0"},
        {"two layers without transparency, both protected",
         {record("A", opaque, 9), record("B", opaque, 9)},
         {0x5, 0x4},
         "5 1"},
    };
    QTemporaryDir dir;
    QStringList paths;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadedDocument loaded = loadDocument(layeredFile(row.records), false);
        ASSERT_TRUE(loaded.document) << loaded.error.toStdString();
        std::vector<int> locks;
        const auto& children = loaded.document->Root()->Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            locks.push_back(int((*it)->Locks()));
        EXPECT_EQ(locks, row.locks);
        const PixelPlane composite = CompositeDocuments(loaded.list);
        paths << writeTemp(dir, (std::to_string(paths.size()) + ".psd").c_str(),
                           saveAsConverter(loaded.document, composite, 1));
    }
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "from psd_tools.constants import Tag\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    records = PSDImage.open(path)._record.layer_and_mask_information"
                                            ".layer_info.layer_records\n"
                                            "    print(' '.join(str(getattr(r.tagged_blocks.get_data("
                                            "Tag.PROTECTED_SETTING), 'value', r.tagged_blocks.get_data("
                                            "Tag.PROTECTED_SETTING))) if Tag.PROTECTED_SETTING in r.tagged_blocks "
                                            "else '-1' for r in records))\n"),
                             paths, &out));
    QStringList expected;
    for (const Row& row : rows)
        expected << QLatin1String(row.saved);
    EXPECT_EQ(out.trimmed().toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

// The channel past the colours that the editor's animation frames list
// beside the transparency and every colour channel is not kept, and one
// note names the layers (eight, the rest counted); another channel the
// colour mode lacks, or that channel without the transparency, is damage
// of its record. psd-tools reads every one of those channels in the file.
TEST(PsdLayerRecords, ChannelsPastTheColoursAreToldAsNotKept)
{
    std::vector<Record> records;
    for (int k = 1; k <= 10; ++k) {
        Record r;
        r.name = QByteArray("frame ") + QByteArray::number(k);
        r.channels = {-1, 0, 1, 2, 3};
        records.push_back(r);
    }
    Record other;
    other.name = "other";
    other.channels = {-1, 0, 1, 2, 4};
    Record bare;
    bare.name = "bare";
    bare.channels = {0, 1, 2, 3};
    records.push_back(other);
    records.push_back(bare);
    const QByteArray file = layeredFile(records);
    const LoadedDocument loaded = loadDocument(file, false);
    ASSERT_TRUE(loaded.document) << loaded.error.toStdString();
    EXPECT_EQ(loaded.notes, QStringList(QStringLiteral(
                                "the extra channel 3 of 10 layers is not kept (\"frame 1\", \"frame 2\", \"frame 3\", "
                                "\"frame 4\", \"frame 5\", \"frame 6\", \"frame 7\", \"frame 8\", 2 others): the PSD "
                                "reader reads a layer's colours, transparency and masks alone")));
    EXPECT_EQ(loaded.warnings,
              QStringList({QStringLiteral("layer channels: record 11 lists channel 4, which the file's colour mode "
                                          "does not have (its data is dropped)"),
                           QStringLiteral("layer channels: record 12 lists channel 3, which the file's colour mode "
                                          "does not have (its data is dropped)")}));
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the file's channels";
    QTemporaryDir dir;
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "records = PSDImage.open(sys.argv[1])._record.layer_and_mask_information"
                                            ".layer_info.layer_records\n"
                                            "print(' '.join(','.join(str(int(c.id)) for c in r.channel_info if "
                                            "int(c.id) >= 3) for r in records))\n"),
                             {writeTemp(dir, "frames.psd", file)}, &out));
    EXPECT_EQ(out.trimmed().toStdString(), "3 3 3 3 3 3 3 3 3 3 4 3");
}

// A 16-bit CMYK file of two layers (their records in "Lr16") whose layer
// count was cut to 1: both records are read, with damage told, and the
// picture is the intact file's.
TEST(PsdDamage, ALayerCountThatLostRecordsOfA16BitCmykFileReadsThemAll)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(0x21E0 | 0x2000);
    document->SetColorType(-2);
    document->SetSize(ISize(12, 9));
    for (const uint32_t seed : {3u, 8u}) {
        RasterLayer* raster = new RasterLayer();
        Layer::ptr_t layer(raster);
        raster->SetName(QStringLiteral("L%1").arg(seed));
        raster->SetPlane(Pelor::Test::Native::patternPlane(0x21E0 | 0x2000, -2, ISize(12, 9), seed));
        raster->SetChannels(0x21E0 | 0x2000);
        raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        document->AddLayer(layer, 0, 0, 1);
    }
    NamedDocumentList list = documentList(document);
    const QByteArray intact = saveDocument(document, CompositeDocuments(list), 1, false);
    const int at = intact.indexOf("8BIMLr16");
    ASSERT_GT(at, 0);
    QByteArray cut = intact;
    ASSERT_EQ(int16_t(uint8_t(cut[at + 12]) << 8 | uint8_t(cut[at + 13])), -2) << "two records, the merged alpha";
    cut[at + 13] = char(0xFF);
    LoadedDocument whole = loadDocument(intact, false), damaged = loadDocument(cut, false);
    ASSERT_TRUE(whole.ok && damaged.ok) << damaged.error.toStdString();
    EXPECT_TRUE(whole.warnings.isEmpty()) << whole.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(damaged.warnings, QStringList(QStringLiteral("layer records: the layer count is 1, yet 2 records follow "
                                                           "one another (all are read)")));
    EXPECT_EQ(treeOf(*damaged.document->Root()).toStdString(), "L8,L3");
    EXPECT_TRUE(Pelor::Test::Native::planesIdentical(CompositeDocuments(damaged.list), CompositeDocuments(whole.list)));
}

// A vector mask whose knots were lost encloses nothing; saved, it still
// encloses nothing (a lone knot where the figure's points lie), so the
// file we write draws as the damaged one read, with no damage of its own,
// and psd-tools reads a knot in each subpath.
TEST(PsdDamage, AVectorMaskThatEnclosesNothingIsSavedSo)
{
    const double most = 2147483647.0 / 16777216.0;
    LoadedDocument damaged =
        loadDocument(layeredFile({opaqueLayer(), shapeRecord(most, -128, most, -128, most, -128)}), false);
    ASSERT_TRUE(damaged.document) << damaged.error.toStdString();
    const PixelPlane composite = CompositeDocuments(damaged.list);
    const QByteArray saved = saveDocument(damaged.document, composite, 1, false);
    LoadedDocument back = loadDocument(saved, false);
    ASSERT_TRUE(back.document) << back.error.toStdString();
    EXPECT_TRUE(back.warnings.isEmpty()) << back.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Pelor::Test::Native::planesIdentical(CompositeDocuments(back.list), composite));
    if (!havePsdTools())
        return;
    QTemporaryDir dir;
    QByteArray knots;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "for l in PSDImage.open(sys.argv[1]):\n"
                                            "    if l.vector_mask: print([len(p) for p in l.vector_mask.paths])\n"),
                             {writeTemp(dir, "nothing.psd", saved)}, &knots));
    EXPECT_EQ(knots.toStdString(), "[1]\n");
}

} // namespace

} // namespace PsdHostileTestFile
