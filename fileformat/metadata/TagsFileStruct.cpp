// The tag directory reader: header, directory chains, entries by field
// type, pointer tags followed with a visited-offset set and a depth bound.

#include "fileformat/metadata/TagsFileStruct.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/metadata/MetadataFields.h"

#include <QBuffer>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace TagsFileStructDetail {

// Tag numbers that the directory readers below compare with an entry's Id. Most of them mark an
// entry that is followed or handed on to another reader, not simply stored.
constexpr int kSubIFDs = 330;
constexpr int kJpegOffset = 513;
constexpr int kJpegLength = 514;
constexpr int kXmp = 700;
constexpr int kKodakDcr = 33424;
constexpr int kIptc = 33723;
constexpr int kLeafPkts = 34310;
constexpr int kExifIfd = 34665;
constexpr int kGpsIfd = 34853;
constexpr int kMakerNote = 37500;
constexpr int kInteropIfd = 40965;
constexpr int kDngPrivate = 50740;
constexpr int kPrivateIfd = 51071;
constexpr int kKodakKdc = 65024;
// This one and the next are field types, not tags: they are compared with an entry's Type
// attribute.
constexpr int kAsciiType = 2;
constexpr int kIfdType = 13;

// The stream position saved on entry and restored on every way out.
class PositionGuard {
public:
    // Each directory reader makes its guard before its try block, so the position comes back after
    // a caught error as well. The caller is usually in the middle of its own entry loop and reads
    // its next entry from that position.
    explicit PositionGuard(BaseReadWrite& io) : m_io(io), m_position(io.Pos()) {}
    ~PositionGuard() { m_io.Seek(m_position); }
    PositionGuard(const PositionGuard&) = delete;
    PositionGuard& operator=(const PositionGuard&) = delete;

private:
    BaseReadWrite& m_io;
    int64_t m_position;
};

uint32_t firstUInt(const DataNode& node)
{
    return node.Value(0).toUInt();
}

} // namespace TagsFileStructDetail

using namespace TagsFileStructDetail;

// An empty result of the lookup counts as no child: a new node is made and hung under the parent
// at once, so data added to the returned pointer lands in the tree. A second call with the same
// name goes on filling the same node once it holds something.
ContainerNode::ptr TagsFileStruct::childContainer(const ContainerNode::ptr& parent, const QByteArray& name)
{
    ContainerNode::ptr child = parent->Container(name);
    if (child->IsEmpty()) {
        child = ContainerNode::Create(name);
        parent->AddContainer(child);
    }
    return child;
}

// One budget serves all entries of a file, because many small entries may point at the same large
// block and each would get its own copy. ReadTags sets it: a file of 1,000 bytes may give 16 *
// 1,000 + 1,048,576 = 1,064,576 bytes of values. Charge it before the memory for the values is
// taken.
void TagsFileStruct::spendBudget(uint64_t bytes)
{
    // Compared before the subtraction, since the budget is unsigned and would wrap to a huge
    // number. A refused charge leaves the budget as it was.
    if (bytes > m_valueBudget)
        throwFormatError("Bad TIFF tag!",
                         formatText("its %1 of values pass what is left of the values one file "
                                    "may give, 16 times its size and 1 MiB")
                             .arg(countOf(int64_t(std::min<uint64_t>(bytes, INT64_MAX)), "byte", "bytes")));
    m_valueBudget -= bytes;
}

// Takes 1 to 13 and 16 to 18. ReadTag and readValues both ask here first, so the switch over types
// in readValues meets no unknown stored type.
bool TagsFileStruct::IsFieldType(uint32_t type)
{
    return type >= 1 && type <= 18 && type != 14 && type != 15;
}

QString TagsFileStruct::TypeName(int type)
{
    // The index is the field type itself. The empty names at 0, 14 and 15 keep LONG8 at 16, and a
    // type with an empty name is shown as its number, so 14 gives "14".
    static const char* const kNames[] = {"",          "BYTE",   "ASCII", "SHORT",     "LONG",  "RATIONAL", "SBYTE",
                                         "UNDEFINED", "SSHORT", "SLONG", "SRATIONAL", "FLOAT", "DOUBLE",   "IFD",
                                         "",          "",       "LONG8", "SLONG8",    "IFD8"};
    return type >= 1 && type <= 18 && *kNames[type] ? QString::fromLatin1(kNames[type]) : QString::number(type);
}

// Gives the values of integer types only. ASCII, UNDEFINED, fractions, floats and the directory
// types 13 and 18 give an empty list, so a caller must be ready for no values even where the node
// holds some.
std::vector<int64_t> TagsFileStruct::IntegerValues(const DataNode& node)
{
    std::vector<int64_t> values;
    const QVariant stored = node.Attribute("Type");
    // A node without a Type attribute gets -1 and is read as plain numbers, the same as type 0.
    const int type = stored.isValid() ? stored.toInt() : -1;
    switch (type) {
    case 1:
    // BYTE and SBYTE differ only in the cast: the byte 0xFF gives 255 for type 1 and -1 for type
    // 6. Both casts are spelled out because the sign of a plain char depends on the platform.
    case 6:
        // One byte string holds the entry's values.
        for (const QVariant& v : node.m_values)
            for (const char c : v.toByteArray())
                values.push_back(type == 1 ? int64_t(uint8_t(c)) : int64_t(int8_t(c)));
        return values;
    case -1:
    case 0:
    case 3:
    case 4:
    case 8:
    case 9:
    case 16:
    case 17:
        values.reserve(node.m_values.size());
        // A LONG8 above the largest int64_t is held at that largest value, so that a huge unsigned
        // number does not turn negative.
        for (const QVariant& v : node.m_values)
            values.push_back(type == 16 ? int64_t(std::min<qulonglong>(v.toULongLong(), INT64_MAX)) : v.toLongLong());
        return values;
    default:
        return values;
    }
}

std::vector<double> TagsFileStruct::NumberValues(const DataNode& node)
{
    const int type = node.Attribute("Type").isValid() ? node.Attribute("Type").toInt() : -1;
    std::vector<double> values;
    // Fractions were already stored as their quotients by readRationalValues, so RATIONAL and
    // SRATIONAL are read here like FLOAT and DOUBLE. The other types go through IntegerValues and
    // share its rules, an empty list for text included.
    if (type == 5 || type == 10 || type == 11 || type == 12) {
        for (const QVariant& v : node.m_values)
            values.push_back(v.toDouble());
        return values;
    }
    for (const int64_t v : IntegerValues(node))
        values.push_back(double(v));
    return values;
}

// False means that an error reached this level, as from the header. ReadDirectory catches its own
// errors and its result is not used here, so a directory that breaks off still gives true, with
// the entries read before the break kept in the tree.
bool TagsFileStruct::ReadTags(const ContainerNode::ptr& root)
{
    try {
        if (!Seek(0))
            throwFormatError("Seek error!");
        m_byteOrder = ReadU16();
        // Read only to move on to byte 4, where the offset of the first directory stands.
        ReadU16();
        const int64_t size = Size();
        // Must be set before the first directory is read, because each block of values outside its
        // entry is charged to it. A size below 0 counts as 0 and leaves the 1 MiB.
        m_valueBudget = uint64_t(size > 0 ? size : 0) * 16 + (uint64_t(1) << 20);
        ContainerNode::ptr tmp = root->Container("TMP");
        if (tmp->IsEmpty()) {
            tmp = ContainerNode::Create("TMP");
            root->AddContainer(tmp);
        }
        // One set for the whole file, handed to each directory reader. A directory reached a
        // second time, by a chain or by a pointer tag, is passed over, which ends loops.
        VisitedOffsets visited;
        const uint32_t first = ReadU32();
        ReadDirectory(root, tmp, first, "IFD", visited);
    } catch (const FileFormatError&) {
        return false;
    }
    return true;
}

void TagsFileStruct::ReadMakerNote(const ContainerNode::ptr&, uint64_t, uint32_t, VisitedOffsets&) {}

void TagsFileStruct::ReadDNGPrivateData(const ContainerNode::ptr&, const QVariant&) {}

namespace TagsFileStructDetail {

// The directory's node under the parent: the one named so, or for "IFD"
// the next numbered one ("IFD0", "IFD1" ...), made where it is empty.
ContainerNode::ptr directoryNode(const ContainerNode::ptr& parent, const QByteArray& name, uint32_t offset,
                                 int& directoryCounter)
{
    ContainerNode::ptr directory = parent->Container(name);
    if (!directory->IsEmpty())
        return directory;
    QByteArray actual = name;
    // The counter belongs to one call of ReadDirectory, so a chain of three directories becomes
    // IFD0, IFD1 and IFD2. A directory without entries does not come here and uses up no number.
    if (name == "IFD")
        actual += QByteArray::number(directoryCounter++);
    directory = parent->Container(actual);
    if (directory->IsEmpty()) {
        directory = ContainerNode::Create(actual);
        directory->SetAttribute("IFD", offset);
        parent->AddContainer(directory);
    }
    return directory;
}

// The name of a further SubIFD of `parent`: the first SubIFD<number> no
// directory of `parent` holds yet, from the number of directories it holds
// (a chain of SubIFDs takes one name each: a search from 0 would go over
// every name taken before, a long chain's names squared).
QByteArray subDirectoryName(const ContainerNode& parent)
{
    // With two containers under the parent the search begins at SubIFD2, and goes on upwards only
    // while the name is taken.
    int number = int(parent.m_containers.size());
    QByteArray name = "SubIFD" + QByteArray::number(number);
    while (!parent.Container(name)->IsEmpty())
        name = "SubIFD" + QByteArray::number(++number);
    return name;
}

} // namespace TagsFileStructDetail

// One entry of a directory at the current position: a value, or a pointer
// to a directory or block that is followed; the thumbnail's offset and
// length are noted.
void TagsFileStruct::readEntry(const ContainerNode::ptr& root, const ContainerNode::ptr& directory,
                               VisitedOffsets& visited, int depth, int& subCounter, uint32_t& thumbOffset,
                               uint32_t& thumbLength, std::set<int>& tagsSeen)
{
    auto node = std::make_shared<DataNode>();
    try {
        // A failed read is noted on the directory and thrown on: ReadDirectory then gives up this
        // directory and the rest of its chain, as the position of the next entry is no longer
        // certain.
        ReadTag(*node);
    } catch (const FileFormatError& e) {
        noteBrokenEntry(*directory, node, e.m_message);
        throw;
    }
    // Has to come before the steps below, which use the name to list an unread entry or to look up
    // the earlier entry of the same tag.
    NameTags(node);
    const int id = node->Attribute("Id").toInt();
    // Comes before the test for repeated tags, so an unread entry does not use up its tag: a later
    // readable entry with the same number is still taken.
    if (node->Attribute("Unread").isValid()) {
        listUnreadEntry(*directory, *node);
        return;
    }
    // A tag the directory gave before: its first entry holds, as libtiff,
    // exiftool and tifffile take it (they pass over the later ones). A later
    // entry of other values is told, but not a text: writers add a second
    // ImageDescription of their own (tifffile writes its shape first).
    if (!tagsSeen.insert(id).second) {
        const DataNode::ptr earlier = directory->Data(node->m_name);
        if (node->Attribute("Type").toInt() != kAsciiType && earlier->m_values != node->m_values)
            NoteDamage(formatText("%1 holds a second entry of %2 (tag %3) of other values: it is ignored")
                           .arg(QString::fromLatin1(directory->m_name), QString::fromLatin1(node->m_name))
                           .arg(id));
        return;
    }
    const uint32_t first = firstUInt(*node);
    switch (id) {
    case kSubIFDs: {
        // Each value is the offset of one directory. With the counter at 0, three offsets ask for
        // SubIFD0, SubIFD1 and SubIFD2, and the counter moves to 3 whether or not each could be
        // read, so later names start after them.
        const int n = int(node->m_values.size());
        for (int k = 0; k < n; ++k)
            ReadDirectory(root, directory, node->Value(k).toUInt(), "SubIFD" + QByteArray::number(subCounter + k),
                          visited, depth + 1);
        subCounter += n;
        break;
    }
    case kJpegOffset:
        // Only noted here, because the length stands in another entry. readThumbnail fetches the
        // bytes after the last entry, when both are known.
        thumbOffset = first;
        node->SetAttribute("Offset", first);
        directory->AddData(node);
        break;
    case kJpegLength:
        thumbLength = first;
        directory->AddData(node);
        break;
    case kXmp:
        // The packet goes under the root and not into this directory, so this directory keeps no
        // entry for it. The IPTC block below is treated the same way.
        ReadXmp(root, node->ByteArrayValue(0));
        break;
    case kKodakDcr:
        ReadDirectory(root, directory, first, "KodakDCRPrivateIFD", visited, depth + 1);
        break;
    case kIptc:
        ReadIptc(root, node->ByteArrayValue(0));
        break;
    case kLeafPkts:
        ReadMakerNote(root, node->Attribute("Offset").toULongLong(), node->Attribute("Length").toUInt(), visited);
        // Not read, but left in its directory for the saves to name.
        directory->AddData(node);
        break;
    case kExifIfd:
        // The EXIF and GPS readers hang their nodes under the root, so the pointers of several
        // directories fill one EXIF node and one GPS node.
        ReadExifDirectory(root, first, visited, depth + 1);
        break;
    case kGpsIfd:
        ReadGpsDirectory(root, first, visited, depth + 1);
        break;
    case kDngPrivate:
        ReadDNGPrivateData(directory, node->Value(0));
        directory->AddData(node);
        break;
    case kPrivateIfd:
        ReadPrivateDirectory(directory, first, visited, depth + 1);
        break;
    case kKodakKdc:
        ReadDirectory(root, directory, first, "KodakKDCPrivateIFD", visited, depth + 1);
        break;
    default:
        // An entry of type IFD points at a directory, which is read; the
        // entry stays in its directory too, so that a reader of the tag's
        // values sees what the file gave (an ImageWidth of type IFD is no
        // width: the TIFF reader tells it).
        if (node->Attribute("Type").toInt() == kIfdType) {
            ReadDirectory(root, directory, first, "SubIFD" + QByteArray::number(subCounter), visited, depth + 1);
            ++subCounter;
        }
        directory->AddData(node);
    }
}

// The JPEG thumbnail at the offset and of the length a directory gives,
// where the file holds it whole.
void TagsFileStruct::readThumbnail(ContainerNode& directory, uint32_t offset, uint32_t length)
{
    const int64_t size = Size();
    // The order matters: only after the size is known to exceed the offset is their difference
    // taken. In a file of 1,000 bytes with offset 900, a length of 100 passes and 101 does not. A
    // thumbnail that fails a test is left out without an error, and the int limit is there because
    // the length becomes the size of a QByteArray.
    if (offset == 0 || length == 0 || length > uint32_t(std::numeric_limits<int>::max()) || size == 0 ||
        size <= int64_t(offset) || size - int64_t(offset) < int64_t(length))
        return;
    QByteArray thumb(int(length), Qt::Uninitialized);
    int64_t at = offset;
    if (ReadBytesAt(thumb.data(), thumb.size(), at) != thumb.size())
        throwFormatError("Read error!");
    auto array = DataNode::Create("JPEGInterchangeFormatArray", thumb);
    array->SetAttribute("Type", 0);
    directory.AddData(array);
}

// Reads the directory at the offset and then those its next offsets lead to, all under the same
// parent. True also covers an offset that is 0 or already visited. False means too deep, or an
// error after which the entries already read stay in the tree.
bool TagsFileStruct::ReadDirectory(const ContainerNode::ptr& root, const ContainerNode::ptr& parent, uint32_t offset,
                                   const QByteArray& name, VisitedOffsets& visited, int depth)
{
    // The visited set ends loops, but a file can still nest many different offsets, and each level
    // is one more call on the stack.
    if (depth > kMaxDepth)
        return false;
    PositionGuard guard(*this);
    int subCounter = int(parent->m_containers.size());
    int directoryCounter = 0;
    try {
        // An offset of 0 ends the chain, and one below 8 would point into the 8-byte header. Such
        // offsets are not put into the visited set, since the left test fails first.
        while (offset >= 8 && visited.insert(offset).second) {
            if (int64_t(offset) > Size() || !Seek(offset))
                throwFormatError("Seek error!");
            const uint32_t count = ReadU16();
            if (count > 0) {
                // Two bytes of count and 12 for each entry: 10 entries at offset 8 need a file of
                // at least 130 bytes. Tested before a node is made and in 64 bits, so a large
                // offset cannot wrap. The four bytes of the next offset are not counted, so a file
                // that ends right after the entries still has them read.
                if (uint64_t(offset) + 2 + 12 * uint64_t(count) > uint64_t(Size()))
                    throwFormatError("Read error!");
                // A SubIFD is read as a directory of its own, never into
                // one that holds its name already: the next directory of a
                // SubIFD is the SubIFD after it (libtiff and tifffile chain
                // the SubIFDs of a directory so), which takes the next free
                // number, and a later SubIFD whose number it took the one
                // after.
                const bool taken = name.startsWith("SubIFD") && !parent->Container(name)->IsEmpty();
                const ContainerNode::ptr directory =
                    directoryNode(parent, taken ? subDirectoryName(*parent) : name, offset, directoryCounter);
                uint32_t thumbOffset = 0;
                uint32_t thumbLength = 0;
                // New for each directory of the chain: the same tag in IFD0 and in IFD1 is no
                // repeat.
                std::set<int> tagsSeen;
                // The loop does not seek between entries. It relies on each readEntry leaving the
                // position at the start of the next entry, even after following a pointer to
                // another directory.
                for (uint32_t i = 0; i < count; ++i)
                    readEntry(root, directory, visited, depth, subCounter, thumbOffset, thumbLength, tagsSeen);
                readThumbnail(*directory, thumbOffset, thumbLength);
            }
            // Works only with the position just after the last entry, where the offset of the next
            // directory stands.
            offset = ReadU32();
        }
    } catch (const FileFormatError&) {
        return false;
    }
    return true;
}

void TagsFileStruct::listUnreadEntry(ContainerNode& directory, const DataNode& entry)
{
    QVariantMap record;
    // Attributes the entry lacks are left out of the record, so NoValues appears only for an entry
    // that claimed a count of 0. Unread is there even with an empty text.
    for (const char* key : {"Id", "Type", "Length", "NoValues", "Unread"})
        if (entry.Attribute(key).isValid())
            record.insert(QString::fromLatin1(key), entry.Attribute(key));
    record.insert(QStringLiteral("Name"), QString::fromLatin1(entry.m_name));
    // The list taken out of its attribute while it grows, so that no copy
    // shares it: a directory of 65,535 such entries lists them in linear time.
    QVariant& slot = directory.m_attributes["UnreadEntries"];
    QVariantList list = slot.toList();
    slot = QVariant();
    list.append(record);
    slot = list;
}

TagsFileStruct::EntryReading TagsFileStruct::EntryReadingOf(uint32_t, uint64_t) const
{
    // With this answer ReadTag reads the values in full and lets an error through. The other
    // answers are served there too: None keeps only the claim, Leading keeps the values that lie
    // inside the file, and AllOrNone turns a failed read into an unread entry.
    return EntryReading::All;
}

void TagsFileStruct::noteBrokenEntry(ContainerNode& directory, const DataNode::ptr& entry, const QString& error)
{
    // Without an Id the read failed before the tag number was known, so there is no entry to name.
    if (!entry->Attribute("Id").isValid())
        return;
    const uint32_t tag = entry->Attribute("Id").toUInt();
    // The error came out of ReadTag, before readEntry had named the node, so the name for the
    // message is set here.
    NameTags(entry);
    directory.SetAttribute("BrokenEntry", tag);
    directory.SetAttribute("BrokenEntryError",
                           atPlace(error, formatText("%1 ends at its entry of %2 (tag %3)")
                                              .arg(QString::fromLatin1(directory.m_name),
                                                   QString::fromLatin1(entry->m_name))
                                              .arg(tag)));
}

// What the entry claims, for the refusals.
QString TagsFileStruct::EntryClaim::text(uint64_t at) const
{
    return formatText("%1 of type %2 at byte %3")
        .arg(countOf(int64_t(count), "value", "values"), TypeName(int(type)), countText(int64_t(at)));
}

void TagsFileStruct::refuseUnreadable(const EntryClaim& claim, uint64_t at)
{
    throwFormatError("Bad TIFF tag!", formatText("%1 cannot be read").arg(claim.text(at)));
}

// Returns the text instead of throwing it, because it serves twice: as the error of valuesOffset
// and as the Cut note of readLeadingValues, which keeps the entry.
QString TagsFileStruct::pastEndText(const EntryClaim& claim, uint64_t offset)
{
    return textWithCause("Bad TIFF tag!", formatText("%1 pass the file's %2")
                                              .arg(claim.text(offset), countOf(Size(), "byte", "bytes")));
}

// The offset of out-of-entry data, checked to hold `bytes`.
int64_t TagsFileStruct::valuesOffset(const EntryClaim& claim, uint64_t bytes)
{
    // Reads the entry's four-byte value field, which also brings the position to the next entry.
    // The offset is tested first, so the subtraction cannot wrap: in a file of 1,000 bytes, 4
    // bytes at offset 996 pass and 8 do not. Only a claim that fits is charged to the budget, and
    // callers allocate after this.
    const int64_t size = Size();
    const uint32_t offset = ReadU32();
    if (uint64_t(offset) > uint64_t(size) || bytes > uint64_t(size) - offset)
        throw FileFormatError(pastEndText(claim, offset));
    spendBudget(bytes);
    return offset;
}

// BYTE, ASCII, SBYTE and UNDEFINED: one byte string.
void TagsFileStruct::readByteValues(DataNode& node, const EntryClaim& claim, uint32_t type, uint64_t count)
{
    if (count <= 4) {
        char field[4];
        // The whole field is read even for fewer values, so that the position ends at the next
        // entry. Of a count of 3, the fourth byte is dropped.
        if (ReadBytes(field, 4) < 4)
            refuseUnreadable(claim, uint64_t(Pos()));
        node.AddValue(QByteArray(field, int(count)));
        return;
    }
    // A byte string is held in one QByteArray.
    int64_t offset = valuesOffset(claim, count);
    if (count > uint64_t(std::numeric_limits<int>::max()))
        throwFormatError("Bad TIFF tag!",
                         formatText("%1 of type %2: more than one value of bytes holds")
                             .arg(countOf(int64_t(count), "value", "values"), TypeName(int(claim.type))));
    if (type != 6)
        node.SetAttribute("Offset", qulonglong(offset));
    QByteArray bytes(int(count), Qt::Uninitialized);
    // Kept for the error text, since the variable itself is handed to the read below.
    const int64_t start = offset;
    if (ReadBytesAt(bytes.data(), int64_t(count), offset) < int64_t(count))
        refuseUnreadable(claim, uint64_t(start));
    node.AddValue(bytes);
}

// SHORT and SSHORT.
void TagsFileStruct::readShortValues(DataNode& node, const EntryClaim& claim, uint32_t type, uint64_t count,
                                     int64_t at)
{
    std::vector<uint16_t> values;
    // A negative position means the values are where the entry says: up to two in its own field,
    // more at the offset it holds. With a position of 0 or more they are read from there, already
    // checked and charged by readLeadingValues, and a count of 0 then adds nothing. Both halves of
    // the field are read even for one value, to reach the next entry.
    if (at < 0 && count <= 2) {
        values.push_back(ReadU16());
        values.push_back(ReadU16());
        values.resize(count);
    } else if (count > 0) {
        int64_t offset = at >= 0 ? at : valuesOffset(claim, 2 * count);
        const int64_t start = offset;
        values.resize(count);
        if (ReadU16ArrayAt(values.data(), int64_t(count), offset) < int64_t(count))
            refuseUnreadable(claim, uint64_t(start));
    }
    // The same 16 bits give 65534 as SHORT and -2 as SSHORT when they are 0xFFFE.
    for (uint16_t v : values)
        node.AddValue(type == 3 ? int(v) : int(int16_t(v)));
}

// LONG, SLONG, FLOAT and IFD.
void TagsFileStruct::readLongValues(DataNode& node, const EntryClaim& claim, uint32_t type, uint64_t count,
                                    int64_t at)
{
    std::vector<uint32_t> values;
    if (at < 0 && count == 1) {
        values.push_back(ReadU32());
        // A single LONG or IFD value may itself be an offset, so it is kept as Offset too. The
        // maker note depends on this: readValues reads it as one value of type 13, and
        // ReadMakerNote gets its place from this attribute.
        if (type == 4 || type == 13)
            node.SetAttribute("Offset", values.front());
    } else if (count > 0) {
        int64_t offset = at >= 0 ? at : valuesOffset(claim, 4 * count);
        const int64_t start = offset;
        values.resize(count);
        if (ReadU32ArrayAt(values.data(), int64_t(count), offset) < int64_t(count))
            refuseUnreadable(claim, uint64_t(start));
    }
    // The words are read as unsigned for all four types and given their meaning here. A FLOAT
    // keeps its bits: 0x3F800000 becomes 1.0, not the number 1,065,353,216.
    for (uint32_t v : values) {
        if (type == 9)
            node.AddValue(int(int32_t(v)));
        else if (type == 11)
            node.AddValue(std::bit_cast<float>(v));
        else
            node.AddValue(v);
    }
}

void TagsFileStruct::readLong8Values(DataNode& node, const EntryClaim& claim, uint32_t type, uint64_t count,
                                     int64_t at)
{
    // Keeps 8 * count from overflowing in the next step, which would let a huge claim pass the
    // test against the file's size.
    if (count > uint64_t(std::numeric_limits<int64_t>::max()) / 8)
        refuseUnreadable(claim, uint64_t(Pos()));
    // A value of 8 bytes does not fit the four-byte field, so even a single one is read from an
    // offset. This step comes before the vector is made, so that an impossible count is refused
    // before memory is taken for it.
    const int64_t offset = at >= 0 ? at : valuesOffset(claim, 8 * count);
    std::vector<uint64_t> values(count);
    // Taken after valuesOffset has read the field, so in a plain read it is the start of the next
    // entry. The array is read at the stream's own position, which therefore has to be put back.
    const int64_t back = Pos();
    if (!Seek(offset) || ReadU64Array(values.data(), int64_t(count)) < int64_t(count))
        refuseUnreadable(claim, uint64_t(offset));
    if (!Seek(back))
        throwFormatError("Seek error!");
    for (const uint64_t v : values) {
        if (type == 17)
            node.AddValue(qlonglong(int64_t(v)));
        else
            node.AddValue(qulonglong(v));
    }
}

// RATIONAL and SRATIONAL, as their quotients (0 for 0/0).
void TagsFileStruct::readRationalValues(DataNode& node, const EntryClaim& claim, uint32_t type, uint64_t count)
{
    int64_t offset = valuesOffset(claim, 8 * count);
    const int64_t start = offset;
    // Two words for each value, numerator first. The type decides only the sign: the words
    // 0xFFFFFFFF and 2 give -0.5 as SRATIONAL.
    std::vector<uint32_t> words(2 * count);
    if (ReadU32ArrayAt(words.data(), int64_t(2 * count), offset) < int64_t(2 * count))
        refuseUnreadable(claim, uint64_t(start));
    for (uint64_t i = 0; i < count; ++i) {
        const double n = type == 5 ? double(words[2 * i]) : double(int32_t(words[2 * i]));
        const double d = type == 5 ? double(words[2 * i + 1]) : double(int32_t(words[2 * i + 1]));
        const double q = n / d;
        // Only 0/0 is replaced. Any other number over 0 stays an infinity, which readers of the
        // values have to expect.
        node.AddValue(std::isnan(q) ? 0.0 : q);
    }
}

// Stores what the file claims, not how the values are then read. A count of 0 gets a Length of 1,
// in line with the one value read for it, and NoValues keeps the difference visible.
void TagsFileStruct::setClaim(DataNode& node, const EntryClaim& claim)
{
    if (claim.count == 0)
        node.SetAttribute("NoValues", true);
    node.SetAttribute("Type", int(claim.type));
    node.SetAttribute("Length", uint32_t(std::max<uint64_t>(claim.count, 1)));
}

void TagsFileStruct::readValues(DataNode& node, uint32_t tag, const EntryClaim& claim)
{
    const uint32_t storedType = claim.type;
    if (!IsFieldType(storedType))
        throwFormatError("Bad TIFF tag!", formatText("field type %1 is none of TIFF's").arg(storedType));
    // A count of 0 is read as one value.
    uint64_t count = std::max<uint64_t>(claim.count, 1);
    // Set before the values are read and before the type is changed below, so Type and Length stay
    // those of the file.
    setClaim(node, claim);

    uint32_t type = storedType;
    // Only the offset in the field is read, not the block it points at. Together with the claimed
    // Length it is what ReadMakerNote is given.
    if (tag == kMakerNote) {
        type = 13;
        count = 1;
    } else if (tag == kDngPrivate || tag == 29217 || tag == 29264) {
        // These too are read as the one number in their field, whatever type and count they claim.
        type = 4;
        count = 1;
    } else if (tag == kIptc && storedType == 4) {
        // IPTC data is a byte stream even when declared as LONG. Read as bytes it keeps its order,
        // where reading numbers could swap it: a count of 25 becomes 100 bytes.
        type = 7;
        count *= 4;
    }

    switch (type) {
    case 1: case 2: case 6: case 7:
        readByteValues(node, claim, type, count);
        break;
    case 3: case 8:
        readShortValues(node, claim, type, count);
        break;
    case 4: case 9: case 11: case 13:
        readLongValues(node, claim, type, count);
        break;
    case 5: case 10:
        readRationalValues(node, claim, type, count);
        break;
    case 16: case 17: case 18:
        readLong8Values(node, claim, type, count);
        break;
    case 12: {
        // Checked and charged as one block of 8 bytes a value before the first is read.
        int64_t offset = valuesOffset(claim, 8 * count);
        for (uint64_t i = 0; i < count; ++i)
            node.AddValue(ReadDoubleAt(offset));
        break;
    }
    default:
        break;
    }
}

// Keeps the part of a cut-off array that the file still holds. False means this does not apply,
// because of the type, because the values fit the entry or because the file holds them all, and
// nothing has been set on the node: ReadTag then calls readValues.
bool TagsFileStruct::readLeadingValues(DataNode& node, const EntryClaim& claim, int64_t entryStart)
{
    const uint32_t type = claim.type;
    const uint64_t width = type == 3 || type == 8 ? 2 : type == 4 || type == 9 ? 4 : type == 16 || type == 17 ? 8 : 0;
    // (A count is below 2^32: no product overflows.)
    if (width == 0 || claim.count * width <= 4)
        return false;
    // The field follows 2 bytes of tag, 2 of type and 4 of count.
    int64_t field = entryStart + 8;
    const uint32_t offset = ReadU32At(field);
    const int64_t size = Size();
    // Whole values only: a claim of 50 LONGs at offset 900 of a 1,000-byte file has (1,000 - 900)
    // / 4 = 25 of them. An offset at or past the end gives 0, and the entry is kept with no
    // values.
    const uint64_t inFile = uint64_t(offset) < uint64_t(size) ? (uint64_t(size) - offset) / width : 0;
    if (inFile >= claim.count)
        return false;
    // Length stays the claimed count, so it can be larger than the number of values stored. Cut
    // tells why.
    setClaim(node, claim);
    node.SetAttribute("Cut", pastEndText(claim, offset));
    // Charged here because the readers skip valuesOffset when they are given a position.
    spendBudget(inFile * width);
    if (width == 2)
        readShortValues(node, claim, type, inFile, offset);
    else if (width == 4)
        readLongValues(node, claim, type, inFile, offset);
    else
        readLong8Values(node, claim, type, inFile, offset);
    return true;
}

void TagsFileStruct::ReadTag(DataNode& node)
{
    const int64_t start = Pos();
    const uint32_t tag = ReadU16();
    const uint32_t storedType = ReadU16();
    // Set before the count and values are read, so that noteBrokenEntry can name the entry if one
    // of those reads fails.
    node.SetAttribute("Id", int(tag));
    const EntryClaim claim{ReadU32(), storedType};
    // An entry of a field type TIFF does not have (0 among them: TIFF's
    // types start at 1, and libtiff ignores such an entry): what its values
    // take cannot be known, but the entry is 12 bytes, so it loses only
    // itself and the directory reads on.
    if (!IsFieldType(storedType)) {
        setClaim(node, claim);
        // (A blank entry, of no type and no value, loses nothing: it is
        // passed over without a word.)
        const bool blank = storedType == 0 && claim.count == 0;
        node.SetAttribute("Unread", blank ? QString()
                                          : textWithCause("Bad TIFF tag!", formatText("field type %1 is none of TIFF's")
                                                                               .arg(storedType)));
        if (!Seek(start + 12))
            throwFormatError("Seek error!");
        return;
    }
    const EntryReading reading = EntryReadingOf(tag, claim.count);
    if (reading == EntryReading::All) {
        readValues(node, tag, claim);
        return;
    }
    try {
        if (reading == EntryReading::None) {
            setClaim(node, claim);
            node.SetAttribute("Unread", QString());
        } else if (reading != EntryReading::Leading || !readLeadingValues(node, claim, start)) {
            // Reached for AllOrNone, and for Leading where readLeadingValues declined.
            readValues(node, tag, claim);
        }
    } catch (const FileFormatError& e) {
        if (reading != EntryReading::AllOrNone)
            throw;
        // Some values or an Offset may have been set before the error. They are removed so that an
        // unread entry carries its claim and the reason, and no half-read data. A refusal by the
        // budget ends here as well.
        node.m_values.clear();
        node.m_attributes.remove("Offset");
        setClaim(node, claim);
        node.SetAttribute("Unread", e.m_message);
    }
    // The paths above leave the position in different places: None has not read the value field at
    // all. The next entry starts 12 bytes after this one.
    if (!Seek(start + 12))
        throwFormatError("Seek error!");
}

// Reads a single directory: unlike the other directory readers it does not go on to a next offset.
// An offset below 8, a visited one and an empty directory all count as success and make no EXIF
// node.
bool TagsFileStruct::ReadExifDirectory(const ContainerNode::ptr& root, uint32_t offset, VisitedOffsets& visited,
                                       int depth)
{
    if (depth > kMaxDepth)
        return false;
    PositionGuard guard(*this);
    try {
        if (offset < 8 || !visited.insert(offset).second)
            return true;
        if (int64_t(offset) > Size() || !Seek(offset))
            throwFormatError("Seek error!");
        const uint32_t count = ReadU16();
        if (count == 0)
            return true;
        const ContainerNode::ptr exif = childContainer(root, "EXIF");
        int subCounter = 0;
        for (uint32_t i = 0; i < count; ++i) {
            auto node = std::make_shared<DataNode>();
            ReadTag(*node);
            if (node->Attribute("Unread").isValid())
                continue;
            NameTags(node);
            if (node->Attribute("Unread").isValid())
                continue;
            const int id = node->Attribute("Id").toInt();
            if (id == kInteropIfd) {
                // Interoperability and the sub-directories below hang under the EXIF node, while
                // the maker note hint goes to FileHints under TMP.
                ReadDirectory(root, exif, firstUInt(*node), "Interoperability", visited, depth + 1);
            } else if (id == kMakerNote) {
                ReadMakerNote(root, node->Attribute("Offset").toULongLong(), node->Attribute("Length").toUInt(),
                              visited);
                // Not kept: left for the saves to name.
                childContainer(childContainer(root, "TMP"), "FileHints")
                    ->AddData(DataNode::Create(kMakerNoteLeftOutHint, node->Attribute("Length").toLongLong()));
            } else if (id == kSubIFDs) {
                const int n = int(node->m_values.size());
                for (int k = 0; k < n; ++k)
                    ReadDirectory(root, exif, node->Value(k).toUInt(), "SubIFD" + QByteArray::number(subCounter + k),
                                  visited, depth + 1);
                subCounter += n;
            } else if (node->Attribute("Type").toInt() == kIfdType) {
                // Unlike in readEntry, the entry itself is not kept in the EXIF node, only the
                // directory it points at.
                ReadDirectory(root, exif, firstUInt(*node), "SubIFD" + QByteArray::number(subCounter++), visited,
                              depth + 1);
            } else {
                exif->AddData(node);
            }
        }
    } catch (const FileFormatError&) {
        return false;
    }
    return true;
}

// Follows the chain like ReadDirectory, but puts the entries of all its directories into one GPS
// node. Each entry is stored as data and no pointer is followed from here.
bool TagsFileStruct::ReadGpsDirectory(const ContainerNode::ptr& root, uint32_t offset, VisitedOffsets& visited,
                                      int depth)
{
    if (depth > kMaxDepth)
        return false;
    PositionGuard guard(*this);
    try {
        while (offset >= 8 && visited.insert(offset).second) {
            if (int64_t(offset) > Size() || !Seek(offset))
                throwFormatError("Seek error!");
            const uint32_t count = ReadU16();
            if (count > 0) {
                const ContainerNode::ptr gps = childContainer(root, "GPS");
                for (uint32_t i = 0; i < count; ++i) {
                    auto node = std::make_shared<DataNode>();
                    ReadTag(*node);
                    if (node->Attribute("Unread").isValid())
                        continue;
                    // GPS tags have a numbering of their own that overlaps the one of the main
                    // directories, so they need their own naming.
                    NameGpsTag(node);
                    gps->AddData(node);
                }
            }
            offset = ReadU32();
        }
    } catch (const FileFormatError&) {
        return false;
    }
    return true;
}

bool TagsFileStruct::ReadPrivateDirectory(const ContainerNode::ptr& directory, uint32_t offset,
                                          VisitedOffsets& visited, int depth)
{
    if (depth > kMaxDepth)
        return false;
    PositionGuard guard(*this);
    // Made before the offset is looked at, so the node is there even if no directory can be read.
    const ContainerNode::ptr pelor = childContainer(directory, "PELOR");
    try {
        int k = 0;
        while (offset >= 8 && visited.insert(offset).second) {
            if (int64_t(offset) > Size() || !Seek(offset))
                throwFormatError("Seek error!");
            const uint32_t count = ReadU16();
            if (count > 0) {
                // Each directory of the chain that has entries gets its own node, numbered from 0
                // in file order. An empty one takes no number.
                const ContainerNode::ptr sub = childContainer(pelor, "SubIFD" + QByteArray::number(k++));
                for (uint32_t i = 0; i < count; ++i) {
                    auto node = std::make_shared<DataNode>();
                    ReadTag(*node);
                    if (node->Attribute("Unread").isValid())
                        continue;
                    NamePrivateTag(node);
                    sub->AddData(node);
                }
            }
            offset = ReadU32();
        }
    } catch (const FileFormatError&) {
        return false;
    }
    return true;
}

// Stores the packet as it came, without parsing it, so a malformed packet causes no error here.
bool TagsFileStruct::ReadXmp(const ContainerNode::ptr& root, const QByteArray& packet)
{
    childContainer(root, "XMP")->AddData(DataNode::Create("XMLPacket", packet));
    return true;
}

} // namespace Pelor::Document::FileFormat
