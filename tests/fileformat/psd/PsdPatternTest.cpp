// Patterns of the global "Patt" blocks on hand-made records: the tree of
// each pattern, its pixels through raw, PackBits and deflate (zlib's own
// compress) channels and an indexed colour table, and damaged records that
// are dropped while the file and the patterns before them load.

#include "tests/fileformat/psd/PsdTestSupport.h"

#include "datastorage/planes/PixelPlane.h"
#include "fileformat/core/PlaneMetaType.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

namespace PsdPatternTestFile {

namespace {

using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Psd;
using Pelor::DataStorage::PixelPlane;

// Builds pattern records byte by byte, wraps them in a minimal PSD and checks the node tree the
// reader makes of them. Bytes nest from the inside out: a channel goes into a list, the list into
// a pattern record, the records into a tagged block, and the block into a file held in memory. The
// way back turns the tree into text, either whole for one exact layout or as a short summary for
// the table of cases. Each length is computed from bytes already built, so a damaged case has to
// break its own bytes by hand.
struct Rect {
    int top, left, bottom, right;
};

// One virtual memory array channel: written flag 1, depth 8, the
// rectangle, the compression and the data as given.
QByteArray vmChannel(const Rect& r, int compression, const QByteArray& data)
{
    Bytes body;
    body.u32(8).u32(uint32_t(r.top)).u32(uint32_t(r.left)).u32(uint32_t(r.bottom)).u32(uint32_t(r.right));
    body.u16(8).u8(uint8_t(compression)).raw(data);
    // The length counts everything after itself: 4 for the depth, 16 for the rectangle, 2 and 1
    // for the second depth and the compression, then the data. Four raw pixels give 27.
    return Bytes().u32(1).u32(uint32_t(body.size())).raw(body.data).data;
}

QByteArray vmList(const Rect& r, int count, const QByteArray& channels)
{
    Bytes b;
    // The 20 is the rectangle (16) and the channel count (4). `count` is written as given and need
    // not match the channels that follow, which the unwritten channel case uses.
    b.u32(3).u32(uint32_t(20 + channels.size()));
    b.u32(uint32_t(r.top)).u32(uint32_t(r.left)).u32(uint32_t(r.bottom)).u32(uint32_t(r.right)).u32(uint32_t(count));
    return b.raw(channels).data;
}

// A pattern record: its length, version 1, the mode, height, width, name,
// id and the rest; `extra` bytes of slack are counted in the length.
QByteArray pattern(int mode, int width, int height, const char* name, const char* id, const QByteArray& rest,
                   int extra = 0)
{
    Bytes body;
    body.u32(1).u32(uint32_t(mode)).u16(uint16_t(height)).u16(uint16_t(width));
    const QByteArray n(name);
    body.u32(uint32_t(n.size()));
    // One 16-bit unit per char, so names here must be ASCII: a char above 127 would be widened as
    // one byte, not decoded.
    for (char c : n)
        body.u16(uint16_t(c));
    body.u8(uint8_t(qstrlen(id))).text(id).raw(rest).zeros(extra);
    Bytes record;
    // The length is taken before the padding below, so it can be a number that is no multiple of 4
    // while the next record still starts on one.
    record.u32(uint32_t(body.size())).raw(body.data);
    while (record.size() % 4 != 0)
        record.u8(0);
    return record.data;
}

// A 1 x 1 RGB file whose layer section holds only the global blocks.
QByteArray fileWithGlobal(const QByteArray& blocks)
{
    Bytes section;
    // The two zeros are the lengths of the layer information and the global mask, both empty, so
    // the tagged blocks begin right after them.
    section.u32(0).u32(0).raw(blocks);
    Bytes file = header(3, 1, 1, 8, 3);
    // Colour mode data and image resources are empty. After the section come compression 0 and the
    // one pixel's three planar samples.
    file.u32(0).u32(0).u32(uint32_t(section.size())).raw(section.data).u16(0).u8(1).u8(2).u8(3);
    return file.data;
}

QByteArray pattBlock(const QByteArray& records, const char* key = "Patt")
{
    return Bytes().text("8BIM").text(key).u32(uint32_t(records.size())).raw(records).data;
}

std::string channelBytes(const PixelPlane& plane, int id)
{
    const auto* channel = plane.channel(id);
    if (!channel)
        return "-";
    // One byte per sample: this holds for 8-bit channels only, the depth vmChannel writes.
    std::vector<uint8_t> bytes(size_t(channel->width()) * size_t(channel->height()));
    Pelor::DataStorage::getData(*channel, channel->rect(), bytes.data(), unsigned(channel->width()));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex().toStdString();
}

// A tree as text: container{data=value;...} with the plane's channels as
// hex, channel by channel.
std::string dumpPatterns(const ContainerNode& node)
{
    std::string out = node.m_name.toStdString() + "{";
    for (const DataNode::ptr& d : node.m_data) {
        out += d->m_name.toStdString() + "=";
        // Only a node's first value is shown; a node without values prints as "name=;".
        const QVariant v = d->m_values.empty() ? QVariant() : d->m_values[0];
        if (v.canConvert<PixelPlane>()) {
            const PixelPlane plane = v.value<PixelPlane>();
            out += std::to_string(plane.width()) + "x" + std::to_string(plane.height());
            for (int id = 1; id <= 12; ++id)
                if (plane.channel(id))
                    out += ":" + channelBytes(plane, id);
        } else {
            out += v.toString().toStdString();
        }
        out += ";";
    }
    // Child containers follow all the data of their parent, whatever order the record had them in.
    for (const ContainerNode::ptr& c : node.m_containers)
        out += dumpPatterns(*c);
    return out + "}";
}

QByteArray deflated(const QByteArray& raw)
{
    // compressBound gives the worst case, which for a few bytes is larger than the input. compress
    // then sets `size` to the length really used, and the result is cut to it.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(int(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
             uLong(raw.size()));
    return out.left(int(size));
}

QByteArray ramp(int n, int from)
{
    QByteArray b;
    for (int k = 0; k < n; ++k)
        b.append(char(from + k));
    return b;
}

// The pattern tree of the file, and whether the whole file loads.
ContainerNode::ptr patternsOf(const QByteArray& file, bool* loads = nullptr)
{
    MemoryFile m(file);
    readHeaderToLayers(*m.file);
    // A second, separate read of the same bytes: the first looks only at the pattern tree, this
    // one shows that the document as a whole still opens.
    if (loads)
        *loads = loadDocument(file).ok;
    return m.file->patternTree;
}

const Rect kSquare{0, 0, 2, 2};

QByteArray grayList() { return vmList(kSquare, 1, vmChannel(kSquare, 0, ramp(4, 1))); }

TEST(PsdPattern, AGrayscalePatternGivesItsNodesAndPixels)
{
    const ContainerNode::ptr tree = patternsOf(fileWithGlobal(pattBlock(pattern(1, 2, 2, "G", "id1", grayList()))));
    // The sizes can be traced: the channel is 27 long, 35 with its flag and length, so the list is
    // 20 + 35 = 55. The record's body is 22 + 8 + 55 = 85, and the tree gives it rounded up to 4,
    // as 88.
    EXPECT_EQ(dumpPatterns(*tree),
              "Patt{id1{Size=88;Mode=Grayscale;Width=2;Height=2;Name=G;Image=2x2:01020304;"
              "VirtualMemoryArray{Size=55;Left=0;Top=0;Right=2;Bottom=2;MaxChannels=1;"
              "Channel0{Written=1;Length=27;Pixel depth=8;Top=0;Left=0;Bottom=2;Right=2;Pixel depth 2=8;"
              "Compression=0;}}}}");
}

struct PatternCase {
    const char* name;
    QByteArray records;
    // Pattern ids in the tree, then for the first: mode, image, channel
    // containers.
    std::string expected;
};

// Every id is listed but only the first pattern is described, so a case that expects a later
// record to be dropped shows it by the missing id. The last number counts the channel containers,
// not the planes of the image.
std::string summary(const ContainerNode& tree)
{
    std::string out;
    for (const ContainerNode::ptr& p : tree.m_containers)
        out += p->m_name.toStdString() + " ";
    if (tree.m_containers.empty())
        return "none";
    const ContainerNode& first = *tree.m_containers.front();
    std::string image;
    for (const DataNode::ptr& d : first.m_data) {
        if (d->m_name == "Mode")
            out += d->m_values[0].toString().toStdString() + " ";
        if (d->m_name == "Image") {
            const PixelPlane plane = d->m_values[0].value<PixelPlane>();
            image = std::to_string(plane.width()) + "x" + std::to_string(plane.height());
            for (int id = 1; id <= 12; ++id)
                if (plane.channel(id))
                    image += ":" + channelBytes(plane, id);
        }
    }
    for (const ContainerNode::ptr& c : first.m_containers)
        if (c->m_name == "VirtualMemoryArray")
            return out + image + " " + std::to_string(c->m_containers.size());
    return out + image + " no list";
}

TEST(PsdPattern, PatternsAreReadByModeAndCodingAndDamagedOnesDropped)
{
    // PackBits: the row counts, then rows 01 02 and a run of two 09.
    const QByteArray packed = Bytes().u16(3).u16(2).u8(1).u8(1).u8(2).u8(0xFF).u8(9).data;
    // Four channels are stored, but an RGB pattern takes three: the ramp from 0x40 must appear
    // neither in the image nor in the container count.
    const QByteArray rgb = vmChannel(kSquare, 0, ramp(4, 0x10)) + vmChannel(kSquare, 1, packed) +
                           vmChannel(kSquare, 2, deflated(ramp(4, 0x30))) + vmChannel(kSquare, 0, ramp(4, 0x40));
    QByteArray table;
    // Entries are interleaved triples (k, 255 - k, k / 2). Index 5, used for all four pixels
    // below, becomes 05, fa, 02, so swapped or planar reading would show.
    for (int k = 0; k < 256; ++k)
        table += QByteArray(1, char(k)) + QByteArray(1, char(255 - k)) + QByteArray(1, char(k / 2));
    const QByteArray indexed =
        table + Bytes().u32(0).data + vmList(kSquare, 1, vmChannel(kSquare, 0, QByteArray(4, 5)));
    // The first channel is only a written flag of 0, with no length or data. The list ends there
    // although 7, 8, 9, 10 follow, and the image stays zero.
    const QByteArray unwritten = vmList(kSquare, 3, Bytes().u32(0).data + vmChannel(kSquare, 0, ramp(4, 7)));
    // Rows of three bytes, three rows, into a 2 x 2 pattern.
    const QByteArray wide = vmList(kSquare, 1, vmChannel(Rect{0, 0, 3, 3}, 0, ramp(9, 1)));
    // Left is 2 and right 0, a width of -2; only the channel's rectangle is wrong, the list's is
    // sound.
    const QByteArray reversed = vmList(kSquare, 1, vmChannel(Rect{0, 2, 2, 0}, 0, {}));
    // Four bytes keep the two-byte zlib header and the start of the stream, so it can neither
    // finish nor reach its checksum.
    const QByteArray cutDeflate = vmList(kSquare, 1, vmChannel(kSquare, 2, deflated(ramp(4, 1)).left(4)));
    // Claims 1000 bytes where 12 follow.
    const QByteArray longRecord = Bytes().u32(1000).u32(1).u32(1).u16(2).u16(2).data;
    // In the clipped case the rows are 1 2 3, 4 5 6 and 7 8 9, of which 2 x 2 keeps 1 2 and 4 5.
    // The long name claims 0x7FFFFFFF units, whose byte count would overflow a signed 32-bit
    // integer.
    const PatternCase cases[] = {
        {"RGB through raw, PackBits and deflate, no fourth channel", pattern(3, 2, 2, "C", "c", vmList(kSquare, 4, rgb)),
         "c RGB 2x2:10111213:01020909:30313233 3"},
        {"an unwritten channel ends the list", pattern(3, 2, 2, "U", "u", unwritten), "u RGB 2x2:00000000:00000000:00000000 0"},
        {"duotone has no pixels", pattern(8, 3, 3, "D", "d", QByteArray(12, '\1')), "d Duotone 3x3 no list"},
        {"the second of one id is kept", pattern(8, 1, 1, "first", "x", {}) + pattern(1, 2, 2, "second", "x", grayList()),
         "x Grayscale 2x2:01020304 1"},
        {"indexed through the colour table", pattern(2, 2, 2, "I", "i", indexed), "i Indexed 2x2:05050505:fafafafa:02020202 0"},
        {"a larger rectangle is clipped", pattern(1, 2, 2, "W", "w", wide), "w Grayscale 2x2:01020405 1"},
        // Damaged: dropped with what follows, the patterns before kept.
        {"a rectangle with right before left", pattern(1, 2, 2, "G", "a", grayList()) + pattern(1, 2, 2, "R", "r", reversed),
         "a Grayscale 2x2:01020304 1"},
        {"a record past its block", pattern(1, 2, 2, "G", "a", grayList()) + longRecord, "a Grayscale 2x2:01020304 1"},
        {"cut deflate data", pattern(1, 2, 2, "Z", "z", cutDeflate), "none"},
        {"pixels the record cannot hold", pattern(1, 65535, 65535, "H", "h", vmList(Rect{0, 0, 65535, 65535}, 1, {})),
         "none"},
        {"a name longer than the record", pattern(1, 2, 2, "G", "a", grayList()) + Bytes().u32(16).u32(1).u32(1).u16(2).u16(2).u32(0x7FFFFFFF).data,
         "a Grayscale 2x2:01020304 1"},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool loads = false;
        const ContainerNode::ptr tree = patternsOf(fileWithGlobal(pattBlock(c.records)), &loads);
        // Holds for damaged records too: a bad pattern costs patterns, not the document.
        EXPECT_TRUE(loads);
        EXPECT_EQ(summary(*tree), c.expected);
    }
    // An empty block reads no pattern.
    EXPECT_EQ(summary(*patternsOf(fileWithGlobal(pattBlock({}, "Pat3")))), "none");
}

} // namespace

} // namespace PsdPatternTestFile
