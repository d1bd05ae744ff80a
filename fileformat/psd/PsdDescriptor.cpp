// Descriptors: the typed key/value structures of PSD blocks, read into node
// trees and written from trees whose items carry their type code in the
// attribute "Type". Counts and lengths from the file are checked against
// the bytes left in the block being read, and objects and lists nest at
// most 64 deep ("Damaged file!" beyond), so a few bytes cannot ask for a
// huge tree or a deep recursion.

#include "fileformat/psd/PsdFileStruct.h"

#include "app/VisibleText.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/psd/PsdKeys.h"

#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

// The type codes that stand between an item's key and its value, as numbers so that they can be
// case labels. ReadDescriptorItem takes all of them; the writers give a value only to TEXT, bool,
// doub, long, Objc, UntF, VlLs, enum and tdta.
constexpr uint32_t kObjc = fourCC("Objc");
constexpr uint32_t kObAr = fourCC("ObAr");
constexpr uint32_t kVlLs = fourCC("VlLs");
constexpr uint32_t kDoub = fourCC("doub");
constexpr uint32_t kUntF = fourCC("UntF");
constexpr uint32_t kUnFl = fourCC("UnFl");
constexpr uint32_t kText = fourCC("TEXT");
constexpr uint32_t kEnum = fourCC("enum");
constexpr uint32_t kLong = fourCC("long");
constexpr uint32_t kBool = fourCC("bool");
constexpr uint32_t kTdta = fourCC("tdta");
constexpr uint32_t kReference = fourCC("obj ");
constexpr uint32_t kGlobalObject = fourCC("GlbO");
constexpr uint32_t kClass = fourCC("type");
constexpr uint32_t kGlobalClass = fourCC("GlbC");
constexpr uint32_t kLargeInteger = fourCC("comp");
constexpr uint32_t kAlias = fourCC("alis");
constexpr uint32_t kPath = fourCC("Pth ");

} // namespace

// The position that counts and lengths are checked against. A negative ReadEnd() means that no
// block limit is set, so the file size serves; a limit past the end of the file is cut to the file
// size.
int64_t PsdFileStruct::blockEnd()
{
    const int64_t size = Size();
    return ReadEnd() >= 0 ? std::min(ReadEnd(), size) : size;
}

// The product is taken in 64 bits, so even the largest 32-bit count times the 9 bytes of a
// descriptor item cannot wrap round to a small number and pass. Call it before allocating or
// looping on a count.
void PsdFileStruct::requireCount(uint64_t count, uint64_t bytesEach) { RequireBytes(count * bytesEach, blockEnd()); }

// A 32-bit count of UTF-16 units, then the units. Zero units are dropped wherever they stand, so a
// terminator counted in the length leaves no trace: a count of 3 holding "A", "b" and zero gives
// "Ab".
QString PsdFileStruct::readUnicodeString()
{
    const uint32_t n = ReadU32();
    // Must come before the vector is made, or a damaged count could ask for gigabytes.
    requireCount(n, 2);
    std::vector<uint16_t> units(n);
    ReadU16Array(units.data(), n);
    QString text;
    text.reserve(int(n));
    for (uint16_t unit : units)
        if (unit != 0)
            text.append(QChar(unit));
    return text;
}

// A length of 0 stands for a key of exactly four bytes, which keeps its trailing spaces; lookups
// therefore need "Clr " and not "Clr". Any other length is the key's own size, and zero bytes are
// removed from such a key.
QByteArray PsdFileStruct::ReadDescriptorKey()
{
    const uint32_t length = ReadU32();
    if (length == 0)
        return Read(4);
    requireCount(length, 1);
    QByteArray key = Read(length);
    key.replace('\0', QByteArray());
    return key;
}

// Adds one container to the parent, named by the object's class ID, with the items as its
// children. An object item thus becomes two levels, key then class, which is why a gradient is
// found under "Grad/Grdn".
void PsdFileStruct::ReadDescriptor(const ContainerNode::ptr& parent, int depth)
{
    if (depth > kMaxDepth)
        Refuse("Damaged file!", "descriptor", QStringLiteral("objects nested more than %1 deep").arg(kMaxDepth));
    // The object's name is read only to move past it; the tree does not keep it.
    readUnicodeString();
    const ContainerNode::ptr container = ContainerNode::Create(ReadDescriptorKey());
    parent->AddContainer(container);
    // The smallest item takes 9 bytes: 4 for the key length, 1 for a one-byte key and 4 for the
    // type code.
    const uint32_t count = ReadU32();
    // Every item holds at least a key and a type code.
    requireCount(count, 9);
    // Each item is read on its own and then added, so that many items read
    // in linear time.
    {
        ContainerFiller fill(*container);
        for (uint32_t i = 0; i < count; ++i) {
            const QByteArray key = ReadDescriptorKey();
            const ContainerNode::ptr item = ContainerNode::Create();
            ReadDescriptorItem(key, item, depth);
            fill.Take(*item);
        }
    }
    // Every item is one child of its own key.
    const size_t children = container->m_data.size() + container->m_containers.size();
    // Fewer children than items means that keys were repeated: 5 items that leave 4 children add
    // 1. The total runs on over all descriptors read through this object.
    if (children < count)
        repeatedDescriptorKeys += int(count - children);
}

// Reads the type code and the value after it, and adds the result to the container under the given
// key. The key is passed in because list elements have none in the file and are named by their
// index.
void PsdFileStruct::ReadDescriptorItem(const QByteArray& key, const ContainerNode::ptr& container, int depth)
{
    const uint32_t type = ReadU32();
    switch (type) {
    case kObAr:
        // This type has one more 32-bit number in front and then reads like a plain object; the
        // number is not kept.
        ReadU32();
        [[fallthrough]];
    case kObjc:
    case kGlobalObject: {
        const ContainerNode::ptr object = ContainerNode::Create(key);
        ReadDescriptor(object, depth + 1);
        container->AddContainer(object);
        break;
    }
    case kVlLs: readDescriptorList(key, container, depth); break;
    case kDoub: {
        // The place is taken before the read, so that it points at the first of the value's 8
        // bytes. ConvertDescriptorColours later writes a changed colour over exactly those bytes,
        // without writing the descriptor anew.
        const int64_t at = Pos();
        const DataNode::ptr value = DataNode::Create(key, ReadDouble());
        if (notePlaces)
            value->SetAttribute("At", qlonglong(at));
        container->AddData(value);
        break;
    }
    // Kept unsigned: 32 set bits read as 4294967295, not as -1.
    case kLong: container->AddData(DataNode::Create(key, uint32_t(ReadU32()))); break;
    case kBool: container->AddData(DataNode::Create(key, ReadU8() != 0)); break;
    case kText: container->AddData(DataNode::Create(key, readUnicodeString())); break;
    // The unit code becomes the name of the one value inside the key's container, so a lookup by
    // unit, such as "#Prc", also tests that the value has that unit.
    case kUntF: {
        const ContainerNode::ptr unit = ContainerNode::Create(key);
        const QByteArray code = Read(4);
        const int64_t at = Pos();
        const DataNode::ptr value = DataNode::Create(code, ReadDouble());
        if (notePlaces)
            value->SetAttribute("At", qlonglong(at));
        unit->AddData(value);
        container->AddContainer(unit);
        break;
    }
    case kUnFl: readUnitFloats(key, container); break;
    case kEnum: {
        const ContainerNode::ptr enumeration = ContainerNode::Create(key);
        // Read in a statement of its own: C++ does not fix the order in which arguments are
        // evaluated, and the type must be read before the value.
        const QByteArray enumType = ReadDescriptorKey();
        enumeration->AddData(DataNode::Create(enumType, ReadDescriptorKey()));
        container->AddContainer(enumeration);
        break;
    }
    case kTdta: {
        const uint32_t length = ReadU32();
        requireCount(length, 1);
        ReadEngineData(key, container, length);
        break;
    }
    case kReference: readReference(key, container); break;
    case kClass:
    case kGlobalClass: {
        // A class: its name and its class ID.
        const QString name = readUnicodeString();
        DataNode::ptr item = DataNode::Create(key, name);
        item->AddValue(ReadDescriptorKey());
        container->AddData(item);
        break;
    }
    case kLargeInteger: container->AddData(DataNode::Create(key, qulonglong(ReadU64()))); break;
    case kAlias:
    case kPath: {
        const uint32_t length = ReadU32();
        requireCount(length, 1);
        container->AddData(DataNode::Create(key, Read(length)));
        break;
    }
    default: refuseUnknownItemType(key, type);
    }
}

// A list becomes a container whose children are named "0", "1" and so on. It counts as a nesting
// level like an object, so an object directly in a list lies two levels deeper than the list's
// owner.
void PsdFileStruct::readDescriptorList(const QByteArray& key, const ContainerNode::ptr& container, int depth)
{
    if (depth + 1 > kMaxDepth)
        Refuse("Damaged file!", "descriptor", QStringLiteral("lists nested more than %1 deep").arg(kMaxDepth));
    const ContainerNode::ptr list = ContainerNode::Create(key);
    const uint32_t count = ReadU32();
    // List elements carry no key, so the type code alone, 4 bytes, is the least each can take.
    requireCount(count, 4);
    {
        ContainerFiller fill(*list);
        for (uint32_t i = 0; i < count; ++i) {
            const ContainerNode::ptr item = ContainerNode::Create();
            ReadDescriptorItem(QByteArray::number(i), item, depth + 1);
            fill.Take(*item);
        }
    }
    container->AddContainer(list);
}

// One unit code, a count and that many doubles. All go into a single data node named by the unit,
// so value k of the node is number k of the list.
void PsdFileStruct::readUnitFloats(const QByteArray& key, const ContainerNode::ptr& container)
{
    const ContainerNode::ptr unit = ContainerNode::Create(key);
    const QByteArray code = Read(4);
    const uint32_t count = ReadU32();
    requireCount(count, 8);
    DataNode::ptr values = std::make_shared<DataNode>(code);
    for (uint32_t i = 0; i < count; ++i)
        values->AddValue(ReadDouble());
    unit->AddData(values);
    container->AddContainer(unit);
}

void PsdFileStruct::refuseUnknownItemType(const QByteArray& key, uint32_t type)
{
    // Nothing tells how long an item of another type is: what follows it
    // cannot be found.
    Refuse("Damaged file!", "descriptor",
           QStringLiteral("the item \"%1\" has the unknown type \"%2\"")
               .arg(visibleText(QString::fromLatin1(key)), fourCCText(type)));
}

void PsdFileStruct::readReference(const QByteArray& key, const ContainerNode::ptr& container)
{
    // A reference: a count, then that many elements, each a type code and
    // its fields; read whole into one data node per element, named by its
    // index as list elements are, whose values are its type and fields.
    const ContainerNode::ptr reference = ContainerNode::Create(key);
    const uint32_t count = ReadU32();
    // Each element begins with its 4-byte type code, the least it can take.
    requireCount(count, 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t type = ReadU32();
        // Value 0 is the type code. For the kinds with a class, value 1 is the class name, value 2
        // the class ID, and what the kind adds starts at value 3; for the others, value 1 is the
        // number.
        DataNode::ptr element = DataNode::Create(QByteArray::number(i), fourCCBytes(type));
        switch (type) {
        case fourCC("prop"):
        case fourCC("Clss"):
        case fourCC("Enmr"):
        case fourCC("rele"):
        case fourCC("name"): {
            // The class name and ID, then what the kind adds: a key, a
            // type and a value, an offset or a name.
            element->AddValue(readUnicodeString());
            element->AddValue(ReadDescriptorKey());
            if (type == fourCC("prop")) {
                element->AddValue(ReadDescriptorKey());
            } else if (type == fourCC("Enmr")) {
                element->AddValue(ReadDescriptorKey());
                element->AddValue(ReadDescriptorKey());
            } else if (type == fourCC("rele")) {
                element->AddValue(uint32_t(ReadU32()));
            } else if (type == fourCC("name")) {
                element->AddValue(readUnicodeString());
            }
            break;
        }
        case fourCC("Idnt"):
        case fourCC("indx"): element->AddValue(uint32_t(ReadU32())); break;
        default:
            Refuse("Damaged file!", "descriptor",
                   QStringLiteral("element %1 of the reference \"%2\" has the unknown type \"%3\"")
                       .arg(i + 1)
                       .arg(visibleText(QString::fromLatin1(key)),
                            fourCCText(type)));
        }
        reference->AddData(element);
    }
    container->AddContainer(reference);
}

// The counterpart of ReadDescriptorKey. Short keys are padded with spaces to four bytes, and a
// four-byte key is written with length 0: "Nm" goes out as 0 and "Nm  ", "strokeStyle" as 11 and
// its bytes. Like the other writers here, it returns the number of bytes written.
uint64_t PsdFileStruct::WriteDescriptorKey(const QByteArray& key)
{
    QByteArray padded = key;
    while (padded.size() < 4)
        padded.append(' ');
    uint64_t n = WriteU32(padded.size() == 4 ? 0 : uint32_t(padded.size()));
    return n + uint64_t(WriteBytes(padded.constData(), padded.size()));
}

// The root is the class container, not the key node above it: its name is written as the class ID.
// Depth is held to the reader's limit, so no tree is written that would be refused when read back
// for its nesting.
uint64_t PsdFileStruct::WriteDescriptor(const ContainerNode& root, int depth)
{
    if (depth > kMaxDepth)
        throwFormatError("Write error!");
    // An empty name: a count of 1 and a single zero unit, which readUnicodeString turns into no
    // text.
    uint64_t n = WriteU32(1);
    n += WriteU16(0);
    n += WriteDescriptorKey(root.m_name);
    // Data items are written before containers, so a tree that mixes the two does not keep their
    // relative order.
    n += WriteU32(uint32_t(root.m_data.size() + root.m_containers.size()));
    for (const DataNode::ptr& item : root.m_data)
        n += WriteDescriptorKey(item->m_name) + WriteDescriptorData(*item);
    for (const ContainerNode::ptr& item : root.m_containers)
        n += WriteDescriptorKey(item->m_name) + WriteDescriptorContainer(*item, depth);
    return n;
}

// The item must carry one of the four codes handled here as its "Type", since any other code is
// written with no value after it.
uint64_t PsdFileStruct::WriteDescriptorData(const DataNode& item)
{
    const uint32_t type = item.Attribute("Type").toUInt();
    uint64_t n = WriteU32(type);
    const QVariant value = item.Value(0);
    switch (type) {
    case kText: {
        // The text is made well formed before its length is taken, so the count matches the units
        // written. It counts UTF-16 units: a character outside the basic plane counts 2.
        const QString text = WellFormedText(value.toString());
        n += WriteU32(uint32_t(text.size()));
        n += uint64_t(WriteU16Array(reinterpret_cast<const uint16_t*>(text.utf16()), text.size()));
        break;
    }
    case kBool: n += WriteU8(uint8_t(value.toUInt() & 0xFF)); break;
    case kDoub: n += WriteDouble(value.toDouble()); break;
    case kLong: n += WriteU32(value.toUInt()); break;
    default: break;
    }
    return n;
}

// Writes the type code and the value but not the item's name, because only WriteDescriptor's items
// have keys; list elements come here directly.
uint64_t PsdFileStruct::WriteDescriptorContainer(const ContainerNode& item, int depth)
{
    const uint32_t type = item.Attribute("Type").toUInt();
    uint64_t n = WriteU32(type);
    switch (type) {
    // The item is the key node; its first child is the class container that WriteDescriptor
    // expects, so it must be there.
    case kObjc: n += WriteDescriptor(*item.Container(0), depth + 1); break;
    case kUntF: {
        const DataNode::ptr value = item.Data(0);
        QByteArray unit = value->m_name.left(4);
        while (unit.size() < 4)
            unit.append(' ');
        n += uint64_t(WriteBytes(unit.constData(), 4));
        n += WriteDouble(value->Value(0).toDouble());
        break;
    }
    // Only container children are counted and written as elements. Their index names are left out,
    // as the reader makes them again from the order.
    case kVlLs:
        if (depth + 1 > kMaxDepth)
            throwFormatError("Write error!");
        n += WriteU32(uint32_t(item.m_containers.size()));
        for (const ContainerNode::ptr& element : item.m_containers)
            n += WriteDescriptorContainer(*element, depth + 1);
        break;
    case kEnum: {
        const DataNode::ptr value = item.Data(0);
        n += WriteDescriptorKey(value->m_name);
        n += WriteDescriptorKey(value->Value(0).toByteArray());
        break;
    }
    case kTdta: n += WriteEngineData(item); break;
    default: break;
    }
    return n;
}

// Reads a colour of four 16-bit components, 8 bytes in each mode handled, into the same class and
// key names as a descriptor's colour object, so that ReadDescriptorColor can read it.
void PsdFileStruct::ReadColorComponents(const ContainerNode::ptr& parent)
{
    const auto add = [](const ContainerNode::ptr& color, const char* name, double value) {
        color->AddData(DataNode::Create(QByteArray(name), value));
    };
    ContainerNode::ptr color;
    switch (colorMode) {
    case 1: {
        // The structure's gray as the colour object's ink, so that it reads
        // back as the value it holds.
        color = ContainerNode::Create("Grsc");
        // A stored 10000 gives 0 percent ink and 0 gives 100; 2500 gives 75.
        add(color, "Gry ", 100.0 - ReadU16() / 100.0);
        Skip(6);
        break;
    }
    case 3: {
        color = ContainerNode::Create("RGBC");
        // 65535 / 257 is 255, so the full 16-bit range lands on 0 to 255.
        add(color, "Rd  ", ReadU16() / 257.0);
        add(color, "Grn ", ReadU16() / 257.0);
        add(color, "Bl  ", ReadU16() / 257.0);
        ReadU16();
        break;
    }
    case 4: {
        color = ContainerNode::Create("CMYC");
        // Stored inverted: 0 is full ink, 100 percent, and 65535 is none.
        for (const char* name : {"Cyn ", "Mgnt", "Ylw ", "Blck"})
            add(color, name, (65535 - ReadU16()) / 655.35);
        break;
    }
    case 9: {
        color = ContainerNode::Create("LbCl");
        add(color, "Lmnc", ReadU16() / 100.0);
        // The cast brings back the sign: the bits of 52736 are -12800 as a signed number, which
        // gives -128.
        add(color, "A   ", int16_t(ReadU16()) / 100.0);
        add(color, "B   ", int16_t(ReadU16()) / 100.0);
        ReadU16();
        break;
    }
    // Other modes read no bytes and add nothing to the parent.
    default: return;
    }
    parent->AddContainer(color);
}

} // namespace Pelor::Document::FileFormat
