// The tag directory writer: one directory block per container, built in
// memory with offsets relative to the block and relocated when placed.

#include "fileformat/metadata/TagsFileStruct.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/StoredText.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace Pelor::Document::FileFormat {

namespace TagDirectoryWriterDetail {

// Bytes in the target's byte order.
struct Bytes {
    bool le;
    QByteArray data;

    void u8(uint32_t v) { data.append(char(v & 0xFF)); }
    void u16(uint32_t v)
    {
        if (le) {
            u8(v);
            u8(v >> 8);
        } else {
            u8(v >> 8);
            u8(v);
        }
    }
    void u32(uint32_t v)
    {
        if (le) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        } else {
            u16(v >> 16);
            u16(v & 0xFFFF);
        }
    }
    uint32_t read32(int pos) const
    {
        const auto b = [this, pos](int i) { return uint32_t(uint8_t(data[pos + i])); };
        return le ? b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24) : (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
    }
    void write32(int pos, uint32_t v)
    {
        Bytes tmp{le, {}};
        tmp.u32(v);
        data.replace(pos, 4, tmp.data);
    }
};

// A directory block with offsets relative to its first byte.
struct Block {
    QByteArray bytes;
    std::vector<uint32_t> fields; // offset fields, relative to the block
    uint32_t nextField = 0;
    int count = 0;
    int64_t offsetsPosition = -1;
    int64_t byteCountsPosition = -1;
};

struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    QByteArray value;     // encoded elements; stored apart when above 4 bytes
    QByteArray thumbnail; // the JPEG bytes an entry 513 points at
    int child = -1;       // the sub-directory a pointer entry points at
    int children = 1;     // with child: how many, in order from it (SubIFDs: all of them)
};

std::span<const TagDefinition> tableFor(const QByteArray& name)
{
    if (name == "EXIF")
        return ExifTagDefinitions();
    if (name == "GPS")
        return GpsTagDefinitions();
    if (name == "Interoperability")
        return InteropTagDefinitions();
    return TiffTagDefinitions();
}

uint16_t pointerTag(const QByteArray& name)
{
    if (name == "EXIF")
        return 34665;
    if (name == "GPS")
        return 34853;
    if (name == "Interoperability")
        return 40965;
    if (name.startsWith("SubIFD"))
        return 330;
    return 0;
}

bool isByteKind(int type)
{
    return type == 1 || type == 2 || type == 6 || type == 7;
}

// The elements of an entry node in the target's byte order.
QByteArray encodeEntry(const DataNode& node, int type, uint32_t count, bool le)
{
    Bytes out{le, {}};
    const QVariant first = node.Value(0);
    const bool firstIsBytes = first.userType() == QMetaType::QByteArray;
    const QByteArray bytes = node.ByteArrayValue(0);
    for (uint32_t i = 0; i < count; ++i) {
        const QVariant v = node.Value(int(std::min<uint32_t>(i, INT32_MAX)));
        switch (type) {
        case 1:
        case 2:
        case 7:
            out.u8(firstIsBytes || type == 2 ? (i < uint32_t(bytes.size()) ? uint8_t(bytes[int(i)]) : 0) : v.toUInt());
            break;
        case 6:
            out.u8(i < uint32_t(bytes.size()) ? uint8_t(bytes[int(i)]) : 0);
            break;
        case 3:
            out.u16(v.toUInt() & 0xFFFF);
            break;
        case 8:
            out.u16(uint32_t(v.toInt()) & 0xFFFF);
            break;
        case 4:
        case 13:
            out.u32(v.toUInt());
            break;
        case 9:
            out.u32(uint32_t(v.toInt()));
            break;
        case 11:
            out.u32(std::bit_cast<uint32_t>(float(v.toDouble())));
            break;
        case 5:
        case 10: {
            double x = v.toDouble();
            if (type == 5 && x < 0)
                x = 0;
            const auto [n, d] = TagsFileStruct::DoubleToRational(
                x, type == 5 ? TagsFileStruct::kUnsignedRationalLimit : TagsFileStruct::kSignedRationalLimit);
            out.u32(uint32_t(n));
            out.u32(uint32_t(d));
            break;
        }
        case 12: {
            const uint64_t b = std::bit_cast<uint64_t>(v.toDouble());
            if (le) {
                out.u32(uint32_t(b));
                out.u32(uint32_t(b >> 32));
            } else {
                out.u32(uint32_t(b >> 32));
                out.u32(uint32_t(b));
            }
            break;
        }
        default:
            break;
        }
    }
    return out.data;
}

// "2.3.0.0" as the four bytes 2, 3, 0, 0 (missing numbers are 0).
QByteArray gpsVersionBytes(const DataNode& node)
{
    const QVariant v = node.Value(0);
    QByteArray out(4, '\0');
    // The four numbers, as the EXIF block reader gives a BYTE field.
    if (node.m_values.size() > 1) {
        for (size_t k = 0; k < 4 && k < node.m_values.size(); ++k)
            out[int(k)] = char(node.m_values[k].toUInt() & 0xFF);
        return out;
    }
    if (v.userType() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        for (int k = 0; k < 4 && k < b.size(); ++k)
            out[k] = b[k];
        return out;
    }
    const QStringList parts = v.toString().split(QLatin1Char('.'));
    for (int k = 0; k < 4 && k < parts.size(); ++k)
        out[k] = char(parts[k].trimmed().toUInt() & 0xFF);
    return out;
}

uint32_t padded(uint32_t size)
{
    return size + (size & 1);
}

// The bytes an entry keeps apart from its directory when it does (a value
// above 4 bytes, or a thumbnail's JPEG bytes, which are always apart).
const QByteArray& storedBytes(const Entry& e)
{
    return e.thumbnail.isNull() ? e.value : e.thumbnail;
}

bool storedApart(const Entry& e)
{
    if (e.child >= 0)
        return e.children > 1;
    return storedBytes(e).size() > 4 || !e.thumbnail.isNull();
}

// The entries of a container's data nodes: those its table defines, the
// GPS version's four bytes, and in a TIFF directory the thumbnail's JPEG
// bytes as entries 513 and 514.
std::vector<Entry> dataEntries(const ContainerNode& container, std::span<const TagDefinition> table, bool le)
{
    const bool tiffKind = table.data() == TiffTagDefinitions().data();
    std::vector<Entry> entries;
    for (const DataNode::ptr& node : container.m_data) {
        if (!node)
            continue;
        if (container.m_name == "GPS" && node->m_name == "GPSVersionID") {
            entries.push_back(Entry{0, 1, 4, gpsVersionBytes(*node), {}, -1});
            continue;
        }
        DataNode entryNode;
        // A user comment read as its text goes out with its character code,
        // one kept as its bytes with its UTF-16 units in the file's order.
        DataNode coded;
        if (node->m_name == "UserComment" && !node->m_values.empty()) {
            coded.m_name = node->m_name;
            coded.AddValue(UserCommentBytes(node->Value(0), le));
        }
        if (TagsFileStruct::MakeTagNode(coded.m_name.isEmpty() ? *node : coded, entryNode, table)) {
            Entry e;
            e.tag = uint16_t(entryNode.Attribute("Id").toUInt());
            e.type = uint16_t(entryNode.Attribute("Type").toUInt());
            e.count = entryNode.Attribute("Length").toUInt();
            e.value = encodeEntry(entryNode, e.type, e.count, le);
            if (tiffKind && e.tag == 33723) {
                // The IPTC records as LONGs, the type exiftool writes and
                // libtiff reads the field by: the block's bytes as they
                // stand, zero bytes after it to a whole LONG.
                e.value.append(QByteArray(int((4 - e.value.size() % 4) % 4), '\0'));
                e.type = 4;
                e.count = uint32_t(e.value.size() / 4);
            }
            entries.push_back(std::move(e));
        } else if (tiffKind && node->m_name == "JPEGInterchangeFormatArray") {
            const QByteArray jpeg = node->ByteArrayValue(0);
            Bytes length{le, {}};
            length.u32(uint32_t(jpeg.size()));
            entries.push_back(Entry{513, 4, 1, QByteArray(4, '\0'), jpeg, -1});
            entries.push_back(Entry{514, 4, 1, length.data, {}, -1});
        }
    }
    return entries;
}

Block buildBlock(const ContainerNode& container, bool le, int depth);

// A pointer entry for each sub-directory of a known kind that holds
// entries, its block added to children; none past the depth limit. The
// SubIFDs are one entry of an offset each (a tag stands once in a
// directory), their blocks in their order.
void addSubDirectories(const ContainerNode& container, bool le, int depth, std::vector<Entry>& entries,
                       std::vector<Block>& children)
{
    if (depth >= TagsFileStruct::kMaxDepth)
        return;
    std::vector<Block> subIfds;
    for (const ContainerNode::ptr& child : container.m_containers) {
        if (!child)
            continue;
        const uint16_t tag = pointerTag(child->m_name);
        if (tag == 0)
            continue;
        Block sub = buildBlock(*child, le, depth + 1);
        if (sub.count == 0)
            continue;
        if (tag == 330) {
            subIfds.push_back(std::move(sub));
            continue;
        }
        entries.push_back(Entry{tag, 4, 1, QByteArray(4, '\0'), {}, int(children.size())});
        children.push_back(std::move(sub));
    }
    if (subIfds.empty())
        return;
    const uint32_t n = uint32_t(subIfds.size());
    entries.push_back(Entry{330, 4, n, QByteArray(int(4 * n), '\0'), {}, int(children.size()), int(n)});
    for (Block& sub : subIfds)
        children.push_back(std::move(sub));
}

// Where the values stored apart and the sub-directories start, relative to
// the block: after the entries and the next field, in order, each piece at
// an even distance; end is the block's size.
struct BlockLayout {
    std::vector<uint64_t> dataAt;
    std::vector<uint64_t> childAt;
    uint64_t end = 0;
};

BlockLayout layoutBlock(const std::vector<Entry>& entries, const std::vector<Block>& children)
{
    BlockLayout layout;
    layout.end = 2 + 12 * uint64_t(entries.size()) + 4;
    layout.dataAt.assign(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (storedApart(entries[i])) {
            layout.dataAt[i] = layout.end;
            layout.end += padded(uint32_t(storedBytes(entries[i]).size()));
        }
    }
    layout.childAt.assign(children.size(), 0);
    for (size_t c = 0; c < children.size(); ++c) {
        layout.childAt[c] = layout.end;
        layout.end += padded(uint32_t(children[c].bytes.size()));
    }
    if (layout.end > UINT32_MAX)
        throwFormatError("Write error!");
    return layout;
}

// Entry i's 12 bytes: its offset field noted in block when it points at
// stored bytes or a sub-directory, and the place of the strip or tile
// offsets and byte counts (their stored values, else the entry's field).
void writeEntry(Bytes& out, const std::vector<Entry>& entries, size_t i, const BlockLayout& layout, Block& block)
{
    const Entry& e = entries[i];
    const uint32_t field = uint32_t(out.data.size()) + 8;
    out.u16(e.tag);
    out.u16(e.type);
    out.u32(e.count);
    if (e.child >= 0 && e.children == 1) {
        out.u32(uint32_t(layout.childAt[size_t(e.child)]));
        block.fields.push_back(field);
    } else if (e.child >= 0) {
        out.u32(uint32_t(layout.dataAt[i]));
        block.fields.push_back(field);
    } else if (!e.thumbnail.isNull()) {
        out.u32(uint32_t(layout.dataAt[i]));
        block.fields.push_back(field);
    } else if (e.value.size() <= 4) {
        out.data.append(e.value);
        out.data.append(QByteArray(4 - e.value.size(), '\0'));
    } else {
        out.u32(uint32_t(layout.dataAt[i]));
        block.fields.push_back(field);
    }
    const bool stored = e.child < 0 && e.thumbnail.isNull() && e.value.size() > 4;
    if (e.tag == 273 || e.tag == 324)
        block.offsetsPosition = stored ? int64_t(layout.dataAt[i]) : int64_t(field);
    if (e.tag == 279 || e.tag == 325)
        block.byteCountsPosition = stored ? int64_t(layout.dataAt[i]) : int64_t(field);
}

// The sub-directories' blocks at their places, their offset fields moved by
// where each starts and noted in block.
void appendSubDirectories(Bytes& out, const std::vector<Block>& children, const BlockLayout& layout, Block& block)
{
    for (size_t c = 0; c < children.size(); ++c) {
        const Block& sub = children[c];
        const uint32_t at = uint32_t(layout.childAt[c]);
        Bytes relocated{out.le, sub.bytes};
        for (uint32_t q : sub.fields) {
            relocated.write32(int(q), relocated.read32(int(q)) + at);
            block.fields.push_back(at + q);
        }
        out.data.append(relocated.data);
        if (relocated.data.size() & 1)
            out.u8(0);
    }
}

// A container's directory block: its entries sorted by tag, the next
// field, the values stored apart, then the sub-directories.
Block buildBlock(const ContainerNode& container, bool le, int depth)
{
    Block block;
    std::vector<Entry> entries = dataEntries(container, tableFor(container.m_name), le);
    std::vector<Block> children;
    addSubDirectories(container, le, depth, entries, children);
    if (entries.empty())
        return block;
    if (entries.size() > 0xFFFF)
        throwFormatError("Write error!");
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    const BlockLayout layout = layoutBlock(entries, children);
    Bytes out{le, {}};
    out.data.reserve(int(layout.end));
    out.u16(uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        writeEntry(out, entries, i, layout, block);
    block.nextField = uint32_t(out.data.size());
    out.u32(0);
    for (const Entry& e : entries) {
        if (storedApart(e) && e.child >= 0) {
            // The sub-directories' offsets, each moved with the block.
            for (int k = 0; k < e.children; ++k) {
                block.fields.push_back(uint32_t(out.data.size()));
                out.u32(uint32_t(layout.childAt[size_t(e.child + k)]));
            }
        } else if (storedApart(e)) {
            out.data.append(storedBytes(e));
            if (storedBytes(e).size() & 1)
                out.u8(0);
        }
    }
    appendSubDirectories(out, children, layout, block);
    block.bytes = std::move(out.data);
    block.count = int(entries.size());
    return block;
}

int placeBlock(Block& block, BaseReadWrite& target, std::vector<uint32_t>& positions, uint32_t& nextField)
{
    if (block.count == 0)
        return 0;
    const int64_t base = target.Size();
    if (base < 0 || uint64_t(base) + uint64_t(block.bytes.size()) > UINT32_MAX)
        throwFormatError("Write error!");
    Bytes bytes{target.IsLittleEndian(), std::move(block.bytes)};
    for (uint32_t p : block.fields) {
        bytes.write32(int(p), bytes.read32(int(p)) + uint32_t(base));
        positions.push_back(uint32_t(base) + p);
    }
    nextField = uint32_t(base) + block.nextField;
    if (!target.Seek(base))
        throwFormatError("Seek error!");
    target.WriteBytes(bytes.data.constData(), bytes.data.size());
    if (block.offsetsPosition >= 0)
        block.offsetsPosition += base;
    if (block.byteCountsPosition >= 0)
        block.byteCountsPosition += base;
    return block.count;
}

} // namespace TagDirectoryWriterDetail

using namespace TagDirectoryWriterDetail;

std::pair<int64_t, int64_t> TagsFileStruct::DoubleToRational(double x, int64_t limit)
{
    const double kMax = double(limit);
    if (std::isnan(x))
        return {0, 1};
    if (std::fabs(x) >= kMax)
        return {x < 0 ? -limit : limit, 1};
    const double t = std::fabs(x / 1000000.0);
    int64_t a = int64_t(x);
    int64_t b = 1;
    double d = x - double(a);
    for (int step = 0; step < 64 && std::fabs(d) > t; ++step) {
        const double r = 1.0 / d;
        if (!(std::fabs(r) < kMax))
            break;
        int64_t g = int64_t(r < 0 ? r - 0.5 : r + 0.5);
        if (g == 0)
            break;
        // Products of two 32-bit terms pass 63 bits: worked out wider.
        __int128 na = __int128(a) * g + b;
        __int128 nb = __int128(b) * g;
        if (g < 0) {
            na = -na;
            nb = -nb;
        }
        __int128 common = na < 0 ? -na : na;
        for (__int128 rest = nb; rest != 0;) {
            const __int128 next = common % rest;
            common = rest;
            rest = next;
        }
        if (common >= 2) {
            na /= common;
            nb /= common;
        }
        if (na > limit || -na > limit || nb > limit)
            break;
        a = int64_t(na);
        b = int64_t(nb);
        d = x - double(a) / double(b);
    }
    // A value too small for any fraction within the limit but 0 is the
    // smallest one there is: a resolution or time of 0 is another value.
    if (a == 0 && x != 0)
        return {x < 0 ? -1 : 1, limit};
    return {a, b};
}

namespace TagDirectoryWriterDetail {

// The element type an entry of a definition's set of types is written
// with; 0 for a set that names none (a date and time is written apart).
int writtenType(uint16_t types)
{
    switch (types) {
    case typeBit(1): return 1;
    case typeBit(2): return 2;
    case typeBit(6): return 6;
    case typeBit(7): return 7;
    case typeBit(3):
    case typeBit(1) | typeBit(3): return 3;
    case typeBit(4):
    case typeBit(3) | typeBit(4): return 4;
    case typeBit(13): return 13;
    case typeBit(8): return 8;
    case typeBit(9): return 9;
    case typeBit(5): return 5;
    case typeBit(10): return 10;
    case typeBit(11): return 11;
    case typeBit(12): return 12;
    default: return 0;
    }
}

// Whether every value of the node is a number (none a text or bytes).
bool numbersOnly(const DataNode& node)
{
    if (node.m_values.empty())
        return false;
    for (const QVariant& v : node.m_values) {
        switch (v.userType()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: break;
        default: return false;
        }
    }
    return true;
}

// A date and time as its 20 ASCII bytes "yyyy:MM:dd HH:mm:ss"; one a
// reader kept as text (a date not whole, with blanks for what is unknown)
// as that text; empty when the value is none.
void setDateTimeEntry(const DataNode& source, DataNode& entry)
{
    entry.SetAttribute("Type", 2);
    const QByteArray bytes = AsciiFieldBytes(source.Value(0));
    entry.SetAttribute("Length", bytes.size() > 1 ? uint32_t(bytes.size()) : 20u);
    entry.SetValue(bytes.size() > 1 ? bytes.left(bytes.size() - 1) : QByteArray(""));
}

} // namespace TagDirectoryWriterDetail

bool TagsFileStruct::MakeTagNode(const DataNode& source, DataNode& entry, std::span<const TagDefinition> table)
{
    const TagDefinition* row = FindTagDefinition(table, source.m_name);
    if (!row)
        return false;
    entry.m_name = row->name;
    entry.SetAttribute("Id", int(row->tag));
    entry.SetAttribute("Length", row->count);
    if (row->types == kDateTimeBit) {
        setDateTimeEntry(source, entry);
        return true;
    }
    const int type = writtenType(row->types);
    if (type == 0)
        return false;
    entry.SetAttribute("Type", type);
    entry.m_values.clear();
    if (isByteKind(type)) {
        // A text is written by the text rule: UTF-8, ending in its zero
        // byte, whether it was read as bytes or is the program's own. Bytes
        // an EXIF block read holds as numbers (a BYTE field's, GPSAltitudeRef)
        // go out as those bytes, never as the digits' text.
        QByteArray bytes;
        if (type == 2)
            bytes = AsciiFieldBytes(source.Value(0), row->tag);
        else if (numbersOnly(source))
            for (const QVariant& v : source.m_values)
                bytes.append(char(v.toInt() & 0xFF));
        else
            bytes = source.ByteArrayValue(0);
        entry.AddValue(bytes);
        entry.SetAttribute("Length", uint32_t(bytes.size()));
        return true;
    }
    if (source.m_values.empty())
        return true;
    for (const QVariant& v : source.m_values) {
        if (type == 3 || type == 4 || type == 13)
            entry.AddValue(v.toUInt());
        else if (type == 8 || type == 9)
            entry.AddValue(v.toInt());
        else
            entry.AddValue(v.toDouble());
    }
    entry.SetAttribute("Length", uint32_t(source.m_values.size()));
    return true;
}

int TagsFileStruct::WriteTags(const ContainerNode::ptr& container, BaseReadWrite& target,
                              std::vector<uint32_t>& positions, uint32_t& nextField)
{
    if (!container)
        return 0;
    Block block = buildBlock(*container, target.IsLittleEndian(), 0);
    return placeBlock(block, target, positions, nextField);
}

int TagsFileStruct::WriteImageTags(const ContainerNode::ptr& container, BaseReadWrite& target,
                                   std::vector<uint32_t>& positions, uint32_t& nextField, uint32_t& offsetsPosition,
                                   uint32_t& byteCountsPosition)
{
    if (!container)
        return 0;
    Block block = buildBlock(*container, target.IsLittleEndian(), 0);
    const int count = placeBlock(block, target, positions, nextField);
    if (count > 0) {
        if (block.offsetsPosition >= 0)
            offsetsPosition = uint32_t(block.offsetsPosition);
        if (block.byteCountsPosition >= 0)
            byteCountsPosition = uint32_t(block.byteCountsPosition);
    }
    return count;
}

} // namespace Pelor::Document::FileFormat
