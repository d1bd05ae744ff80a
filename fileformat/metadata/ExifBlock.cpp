// EXIF blocks read into a node tree and written from the document's
// metadata; every offset and count is checked against the block in 64-bit
// arithmetic before anything is read or allocated.

#include "fileformat/metadata/ExifBlock.h"

#include "fileformat/metadata/CaptureFields.h"
#include "fileformat/core/StoredText.h"

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/metadata/ExifTagTable.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/metadata/TagsFileStruct.h"

#include <QBuffer>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace Pelor::Document::FileFormat {

namespace ExifBlockDetail {

constexpr uint32_t kExifPointer = 34665;
constexpr uint32_t kOrientationTag = 274;
constexpr uint32_t kGpsPointer = 34853;
constexpr uint32_t kInteropPointer = 40965;
constexpr uint32_t kSensitivity = 34855;
constexpr uint32_t kFlash = 37385;
constexpr uint32_t kExifVersion = 36864;
constexpr uint32_t kUserComment = 37510;
constexpr uint32_t kMakerNote = 37500;

QByteArray unknownTagName(uint32_t tag)
{
    return "tag:" + QByteArray::number(tag, 16).rightJustified(4, '0');
}

// A list value as it is; a text trimmed and split at blanks; anything else
// as a list of itself.
QVariantList valueList(const QVariant& value)
{
    if (value.userType() == QMetaType::QVariantList)
        return value.toList();
    if (value.userType() == QMetaType::QString) {
        QVariantList list;
        for (const QString& part : value.toString().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            list.append(part);
        return list;
    }
    return QVariantList{value};
}

// The containers a block's tags are filed in: "STD", "EXIF", and the first
// directory's other texts ("TMP/IFD0", made when one is read).
struct Filed {
    ContainerNode& stdNode;
    ContainerNode& exif;
    ContainerNode::ptr root;
};

void recordKnownTag(Filed& filed, const ExifTagRow& row, const QVariant& value)
{
    ContainerNode& stdNode = filed.stdNode;
    if (qstrcmp(row.group, "IFD0") == 0) {
        // As the tag directory readers file them: the Windows texts as their
        // bytes (UCS-2 with the ending zero character).
        QVariant kept = value;
        if (row.type == ExifType::kByte) {
            QByteArray bytes;
            for (const QVariant& element : valueList(value))
                bytes.append(char(uint8_t(element.toUInt())));
            kept = bytes;
        }
        TagsFileStruct::childContainer(TagsFileStruct::childContainer(filed.root, "TMP"), "IFD0")
            ->AddData(DataNode::Create(row.name, kept));
        return;
    }
    filed.exif.AddData(DataNode::Create(row.name, value));
    if (qstrcmp(row.group, "STD") != 0)
        return;
    if (row.tag == 256 || row.tag == 257 || row.tag == 40962 || row.tag == 40963)
        return;
    const char* name = row.tag == 315     ? "Author"
                       : row.tag == 36867 ? "CreationDate"
                       : row.tag == 37510 ? "Comment"
                                          : row.name;
    if (stdNode.Data(name)->IsEmpty())
        stdNode.AddData(DataNode::Create(name, value));
}

// The flash modes of bits 3 and 4 of Flash, by the names its node gives.
constexpr const char* kFlashModes[] = {"Unknown", "On", "Off", "Auto"};
// The names of PhotographicSensitivity's values in its node.
constexpr const char* kSensitivityNames[] = {"ISO Speed", "ISO Latitude"};

ContainerNode::ptr flashNode(const QVariant& value)
{
    const auto& kModes = kFlashModes;
    const uint32_t f = value.toUInt() & 0xFF;
    auto flash = ContainerNode::Create("Flash");
    auto flag = [f](uint32_t mask) { return QString::fromLatin1((f & mask) ? "True" : "False"); };
    flash->AddData(DataNode::Create("Fired: ", flag(0x01)));
    flash->AddData(DataNode::Create("Return: ", QString::number(f & 0x06)));
    flash->AddData(DataNode::Create("Mode: ", QString::fromLatin1(kModes[(f & 0x18) >> 3])));
    flash->AddData(DataNode::Create("Function: ", flag(0x20)));
    flash->AddData(DataNode::Create("RedEyeMode: ", flag(0x40)));
    return flash;
}

ContainerNode::ptr sensitivityNode(const QVariant& value)
{
    const auto& kNames = kSensitivityNames;
    auto node = ContainerNode::Create("PhotographicSensitivity");
    const QVariantList list = valueList(value);
    for (int i = 0; i < list.size() && i < 2; ++i)
        node->AddData(DataNode::Create(kNames[i], list[i].toInt()));
    return node;
}

// Little-endian output.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put32(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char(uint8_t(v >> (8 * i))));
}

// A value as a rational of 32-bit numbers, by the one fraction maker of the
// tag writers: within 2^31 - 1 signed, 2^32 - 1 unsigned.
void putRational(QByteArray& out, double x, bool isSigned)
{
    const auto [numerator, denominator] =
        TagsFileStruct::DoubleToRational(x, isSigned ? TagsFileStruct::kSignedRationalLimit
                                                     : TagsFileStruct::kUnsignedRationalLimit);
    put32(out, uint32_t(numerator));
    put32(out, uint32_t(denominator));
}

// The encoded data of a row; false for a type that cannot be encoded.
bool encodeRow(const ExifTagRow& row, const QVariant& value, QByteArray& data)
{
    using namespace ExifType;
    if (row.type == kAscii) {
        data = AsciiFieldBytes(value, row.tag);
        return true;
    }
    if (row.type == kUndefined) {
        // (The block is little-endian.)
        data = row.tag == 37510 ? UserCommentBytes(value, true) : value.toByteArray();
        return true;
    }
    if (row.type == kByte && value.userType() == QMetaType::QByteArray) {
        data = value.toByteArray();
        return true;
    }
    const QVariantList list = valueList(value);
    for (const QVariant& element : list) {
        switch (row.type) {
        case kByte:
            data.append(char(uint8_t(element.toUInt())));
            break;
        case kShort:
            data.append(char(uint8_t(element.toUInt())));
            data.append(char(uint8_t(element.toUInt() >> 8)));
            break;
        case kLong:
            put32(data, element.toUInt());
            break;
        case kSByte:
            data.append(char(int8_t(element.toInt())));
            break;
        case kSShort: {
            const uint16_t v = uint16_t(int16_t(element.toInt()));
            data.append(char(uint8_t(v)));
            data.append(char(uint8_t(v >> 8)));
            break;
        }
        case kSLong:
            put32(data, uint32_t(element.toInt()));
            break;
        case kFloat:
            put32(data, std::bit_cast<uint32_t>(float(element.toDouble())));
            break;
        case kDouble: {
            const uint64_t bits = std::bit_cast<uint64_t>(element.toDouble());
            put32(data, uint32_t(bits));
            put32(data, uint32_t(bits >> 32));
            break;
        }
        case kRational:
            putRational(data, std::fabs(element.toDouble()), false);
            break;
        case kSRational:
            putRational(data, element.toDouble(), true);
            break;
        default:
            return false;
        }
    }
    return true;
}

// The alternative value name of a row in a section.
const char* alternativeName(uint32_t tag, bool isStd)
{
    if (tag == kSensitivity)
        return "ISOSpeedRatings";
    if (tag == 18249)
        return "ImageRating";
    if (!isStd)
        return nullptr;
    switch (tag) {
    case 256:
        return "Width";
    case 257:
        return "Height";
    case 315:
        return "Author";
    case 36867:
        return "CreationDate";
    case 37510:
        return "Comment";
    default:
        return nullptr;
    }
}

// Whether the section (or one below it) holds the row; the value is the
// section's own value of the name found, invalid when only a section below
// holds it.
bool lookUp(const MetaData& metadata, const char* path, const ExifTagRow& row, QVariant& value)
{
    const MetaDataSection::ptr& section = metadata.GetSection(path);
    if (!section)
        return false;
    QStringList found;
    const char* name = row.name;
    section->FindSectionsWithValue(name, found, false);
    if (found.isEmpty()) {
        name = alternativeName(row.tag, qstrcmp(path, "/STD") == 0);
        // The camera RAW reader's copy of a capture field: the field goes
        // by its own tag (CaptureFieldValue).
        if (name && qstrcmp(path, "/STD") == 0 && IsCaptureCopy(metadata, name))
            return false;
        if (name)
            section->FindSectionsWithValue(name, found, false);
        if (found.isEmpty()) {
            // The flash and sensitivity an EXIF block read filed as nodes.
            value = qstrcmp(path, "/EXIF") == 0 ? ExifNodeFieldValue(*section, row.tag) : QVariant();
            return value.isValid();
        }
    }
    value = section->GetValue(name);
    return true;
}

struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    QByteArray data; // the value field (4 bytes) or the data stored apart
};

void reportError(QString& errors, const char* text)
{
    errors += QString::fromLatin1(text) + QLatin1Char('\n');
    if (logCategory().isCriticalEnabled())
        qCCritical(logCategory(), "%s", text);
}

// Writes one directory at the end of `out`: count, entries, next offset 0,
// then the data stored apart, each at an even offset.
void writeDirectory(std::vector<uint8_t>& out, const std::vector<Entry>& entries)
{
    const uint64_t start = out.size();
    uint64_t dataOffset = start + 2 + 12 * uint64_t(entries.size()) + 4;
    put16(out, uint32_t(entries.size()));
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.data.size() <= 4) {
            for (int i = 0; i < 4; ++i)
                out.push_back(i < e.data.size() ? uint8_t(e.data[i]) : 0);
        } else {
            put32(out, uint32_t(dataOffset));
            dataOffset += uint64_t(e.data.size() + (e.data.size() & 1));
        }
    }
    put32(out, 0);
    for (const Entry& e : entries) {
        if (e.data.size() > 4) {
            out.insert(out.end(), e.data.begin(), e.data.end());
            if (e.data.size() & 1)
                out.push_back(0);
        }
    }
}

uint64_t directorySize(const std::vector<Entry>& entries)
{
    uint64_t size = 2 + 12 * uint64_t(entries.size()) + 4;
    for (const Entry& e : entries) {
        if (e.data.size() > 4)
            size += uint64_t(e.data.size() + (e.data.size() & 1));
    }
    return size;
}

} // namespace ExifBlockDetail

uint16_t ExifBlockView::U16(const uint8_t* p) const
{
    return littleEndian ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

uint32_t ExifBlockView::U32(const uint8_t* p) const
{
    return littleEndian ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)
                        : (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool ExifBlockView::Holds(uint64_t offset, uint64_t length) const
{
    const uint64_t size = end > start ? uint64_t(end - start) : 0;
    return offset <= size && length <= size - offset;
}

QVariant DecodeExifValue(const ExifBlockView& block, const uint8_t* entry)
{
    constexpr uint16_t kCopyrightTag = 33432;
    using namespace ExifType;
    const uint32_t type = block.U16(entry + 2);
    const uint32_t count = block.U32(entry + 4);
    const int elementSize = ExifTypeSize(type);
    const uint64_t length = uint64_t(elementSize) * count;
    const uint8_t* data = entry + 8;
    if (length > 4) {
        const uint32_t offset = block.U32(entry + 8);
        if (!block.Holds(offset, length))
            return {};
        data = block.start + offset;
    }
    if (type == kUndefined)
        return QByteArray(reinterpret_cast<const char*>(data), int(length));
    if (type == kAscii) {
        if (count == 0)
            return QString(QLatin1String(""));
        const QByteArray bytes(reinterpret_cast<const char*>(data), int(length));
        // The photographer's and the editor's texts.
        if (block.U16(entry) == kCopyrightTag)
            return CopyrightText(bytes);
        const char* text = bytes.constData();
        const size_t textLength = data[length - 1] == 0 ? strnlen(text, size_t(length)) : size_t(length);
        return Utf8OrWindows1252Text(QByteArray(text, int(textLength)));
    }
    if (elementSize == 0 && count > 0)
        return {};

    ExifBlockView view = block;
    auto element = [&view, type](const uint8_t* p) -> QVariant {
        switch (type) {
        case kByte:
            return int(p[0]);
        case kShort:
            return int(view.U16(p));
        case kLong:
            return view.U32(p);
        case kSByte:
            return int(int8_t(p[0]));
        case kSShort:
            return int(int16_t(view.U16(p)));
        case kSLong:
            return int(int32_t(view.U32(p)));
        case kRational:
            return double(view.U32(p)) / double(view.U32(p + 4));
        case kSRational:
            return double(int32_t(view.U32(p))) / double(int32_t(view.U32(p + 4)));
        case kFloat:
            return std::bit_cast<float>(view.U32(p));
        default: { // kDouble
            const uint64_t a = view.U32(p);
            const uint64_t b = view.U32(p + 4);
            return std::bit_cast<double>(view.littleEndian ? (a | (b << 32)) : ((a << 32) | b));
        }
        }
    };
    if (count == 1)
        return element(data);
    QVariantList list;
    list.reserve(int(count));
    for (uint32_t i = 0; i < count; ++i)
        list.append(element(data + uint64_t(i) * uint64_t(elementSize)));
    return list;
}

namespace ExifBlockDetail {

// The TIFF header's first byte: the first "II" or "MM" of the data; -1
// without one.
int64_t byteOrderAt(const uint8_t* data, int32_t size)
{
    for (int64_t i = 0; i + 1 < size; ++i) {
        if ((data[i] == 'I' && data[i + 1] == 'I') || (data[i] == 'M' && data[i + 1] == 'M'))
            return i;
    }
    return -1;
}

// The count and entries of the directory at `position` (from the block
// start), or null when they do not fit.
const uint8_t* directoryAt(const ExifBlockView& block, uint64_t position, uint32_t& count)
{
    if (!block.Holds(position, 2))
        return nullptr;
    count = block.U16(block.start + position);
    if (!block.Holds(position + 2, 12 * uint64_t(count)))
        return nullptr;
    return block.start + position + 2;
}

// fn(tag, entry) for every entry of the directory at `position`, in order;
// false when the directory does not fit.
template <class Fn>
bool forEachEntry(const ExifBlockView& block, uint64_t position, Fn fn)
{
    uint32_t count = 0;
    const uint8_t* entries = directoryAt(block, position, count);
    if (!entries)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + 12 * uint64_t(i);
        fn(uint32_t(block.U16(entry)), entry);
    }
    return true;
}

// Where the directories that the first two point at start; 0 for none.
struct ExifPointers {
    uint64_t exif = 0;
    uint64_t gps = 0;
    uint64_t interop = 0;
};

// The first directory (at `position`, where the header points: 8 in most
// blocks, 16 in exiftool's WebP EXIF) into "STD" and "EXIF", or its
// pointers; false when it does not fit.
bool readMainDirectory(const ExifBlockView& block, uint64_t position, Filed& filed, ExifPointers& pointers)
{
    return forEachEntry(block, position, [&](uint32_t tag, const uint8_t* entry) {
        const QVariant value = DecodeExifValue(block, entry);
        if (tag == kExifPointer)
            pointers.exif = value.toUInt();
        else if (tag == kGpsPointer)
            pointers.gps = value.toUInt();
        else if (tag == kInteropPointer)
            pointers.interop = value.toUInt();
        else if (const ExifTagRow* row = FindExifTag(ExifTagTable(), tag))
            recordKnownTag(filed, *row, value);
        else {
            const DataNode::ptr node = DataNode::Create(unknownTagName(tag), value);
            node->SetAttribute(kExifFirstDirectoryAttribute, true);
            filed.exif.AddData(node);
        }
    });
}

// The EXIF directory likewise, sensitivity and flash as containers of
// their own; false when it does not fit.
bool readExifDirectory(const ExifBlockView& block, Filed& filed, ExifPointers& pointers)
{
    ContainerNode& exif = filed.exif;
    return forEachEntry(block, pointers.exif, [&](uint32_t tag, const uint8_t* entry) {
        QVariant value = DecodeExifValue(block, entry);
        // A comment of UTF-16 units is read as its text: the units' order
        // is the block's (or the one they show), which the bytes alone
        // would not carry into a block of the other order.
        if (tag == kUserComment && value.userType() == QMetaType::QByteArray &&
            value.toByteArray().startsWith(QByteArray("UNICODE\0", 8)))
            value = UnicodeCommentText(value.toByteArray().mid(8), block.littleEndian);
        if (tag == kGpsPointer)
            pointers.gps = value.toUInt();
        else if (tag == kInteropPointer)
            pointers.interop = value.toUInt();
        else if (tag == kSensitivity)
            exif.AddContainer(sensitivityNode(value));
        else if (tag == kFlash)
            exif.AddContainer(flashNode(value));
        else if (const ExifTagRow* row = FindExifTag(ExifTagTable(), tag))
            recordKnownTag(filed, *row, value);
        else
            exif.AddData(DataNode::Create(unknownTagName(tag), value));
    });
}

// The Interoperability or GPS directory at `position` as a container of
// its name below "EXIF", its tags named by the table; false when it does
// not fit.
bool readTagDirectory(const ExifBlockView& block, uint64_t position, std::span<const ExifTagRow> table,
                      const char* name, ContainerNode& exif)
{
    auto node = ContainerNode::Create(name);
    if (!forEachEntry(block, position, [&](uint32_t tag, const uint8_t* entry) {
            const ExifTagRow* row = FindExifTag(table, tag);
            node->AddData(
                DataNode::Create(row ? QByteArray(row->name) : unknownTagName(tag), DecodeExifValue(block, entry)));
        }))
        return false;
    exif.AddContainer(node);
    return true;
}

} // namespace ExifBlockDetail

ContainerNode::ptr ExifBlockToNode(const uint8_t* data, int32_t size)
{
    using namespace ExifBlockDetail;
    auto root = ContainerNode::Create("/");
    auto stdNode = ContainerNode::Create("STD");
    auto exif = ContainerNode::Create("EXIF");
    root->AddContainer(stdNode);
    root->AddContainer(exif);
    if (!data || size < 2)
        return root;
    const int64_t h = byteOrderAt(data, size);
    if (h < 0 || size - h < 10)
        return root;
    const ExifBlockView block{data + h, data + size, data[h] == 'I'};
    // The first directory lies where the header says, past the header.
    const uint32_t first = block.U32(block.start + 4);
    if (block.U16(block.start + 2) != 42 || first < 8)
        return root;

    // A directory that does not fit ends the reading; what was read stays.
    ExifPointers pointers;
    Filed filed{*stdNode, *exif, root};
    if (!readMainDirectory(block, first, filed, pointers))
        return root;
    if (pointers.exif > 0 && !readExifDirectory(block, filed, pointers))
        return root;
    // The Interoperability directory, then the GPS directory.
    if (pointers.interop > 0 && !readTagDirectory(block, pointers.interop, ExifTagTable(), "Interoperability", *exif))
        return root;
    if (pointers.gps > 0)
        readTagDirectory(block, pointers.gps, GpsTagTable(), "GPS", *exif);
    return root;
}

void MetaDataToExifBlock(const Pelor::SharedPtr<MetaData>& metadata, std::vector<uint8_t>& block, QString& errors,
                         int flags)
{
    using namespace ExifBlockDetail;
    errors.clear();
    std::vector<Entry> mainEntries;
    std::vector<Entry> exifEntries;
    const char* paths[4] = {(flags & kExifConsultStd) ? "/STD" : nullptr, "/EXIF",
                            (flags & kExifConsultIptc) ? "/IPTC" : nullptr,
                            (flags & kExifConsultXmp) ? "/XMP" : nullptr};

    for (const ExifTagRow& row : ExifTagTable()) {
        if (!metadata)
            break;
        QVariant value;
        bool held = false;
        if (row.tag == kOrientationTag) {
            // The saved pixels' orientation, not the file's: where it turns
            // them.
            const unsigned orientation = StoredOrientation(*metadata);
            held = orientation != 1;
            value = orientation;
        } else if (row.tag == kExifVersion) {
            // The writer's own, below; never the file's.
            continue;
        } else if (row.tag == kMakerNote) {
            // Its offsets point into the file it was read from; the save
            // names it (MetadataLeftOut).
            continue;
        } else if (DescribesFilePicture(QByteArray(row.name))) {
            // Another file's picture is not the one saved: its size, strips,
            // compression, colour space and the like would say what the
            // saved picture is not, or point at nothing.
            continue;
        } else if (qstrcmp(row.group, "IFD0") == 0) {
            // The first directory's other texts, where every reader files
            // them; an older read of this reader filed a page name and the
            // percent rating under "/EXIF".
            held = lookUp(*metadata, "/TMP/IFD0", row, value) || lookUp(*metadata, "/EXIF", row, value);
        } else {
            for (const char* path : paths) {
                if (path && lookUp(*metadata, path, row, value)) {
                    held = true;
                    break;
                }
            }
            if (!held) {
                const char* other = alternativeName(row.tag, false);
                value = CaptureFieldValue(*metadata, row.name);
                if (!value.isValid() && other)
                    value = CaptureFieldValue(*metadata, other);
                held = value.isValid();
            }
        }
        // A summary text's field as read, its blanks kept (one of blanks
        // alone, which has no summary text, too).
        value = SummaryFieldValue(*metadata, row.name, held ? value : QVariant());
        if (!value.isValid() || value.isNull())
            continue;

        QByteArray data;
        if (!encodeRow(row, value, data)) {
            reportError(errors, "Error tag data.");
            continue;
        }
        if (data.isEmpty() && row.type != ExifType::kAscii && row.type != ExifType::kUndefined)
            continue;
        // Element counts are 32-bit; a value of 4 GiB or more cannot be held.
        const uint64_t count = uint64_t(data.size()) / uint64_t(ExifTypeSize(row.type));
        Entry entry{row.tag, row.type, uint32_t(count), data};
        if (qstrcmp(row.directory, "image") == 0)
            mainEntries.push_back(std::move(entry));
        else if (qstrcmp(row.directory, "exif") == 0)
            exifEntries.push_back(std::move(entry));
        else
            reportError(errors, "Error tag dir.");
    }

    // The writer's own EXIF version, where the EXIF directory holds a field:
    // 2.31, that of the time offsets it keeps, as every writer of EXIF
    // writes it.
    if (!exifEntries.empty()) {
        Entry version{uint16_t(kExifVersion), ExifType::kUndefined, 4, QByteArray("0231")};
        const auto at = std::lower_bound(exifEntries.begin(), exifEntries.end(), version,
                                         [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        exifEntries.insert(at, std::move(version));
    }
    // The GPS directory, by the tag directory writer the JPEG and TIFF
    // writers write theirs with, after the EXIF directory; its pointer
    // in the first directory, where the EXIF standard puts it (exiftool
    // finds it in the wrong directory elsewhere).
    QByteArray gps;
    if (metadata) {
        QBuffer buffer(&gps);
        buffer.open(QIODevice::WriteOnly);
        BaseReadWrite target(&buffer, BaseReadWrite::kLittleEndian);
        std::vector<uint32_t> positions;
        uint32_t nextField = 0;
        try {
            if (TagsFileStruct::WriteTags(GpsDirectoryNode(*metadata), target, positions, nextField) == 0)
                gps.clear();
        } catch (const FileFormatError&) {
            gps.clear();
            reportError(errors, "Error tag dir.");
        }
        // Written from offset 0: its offsets move with the directory.
        const uint64_t gpsOffset = 8 + directorySize(mainEntries) + 24 + directorySize(exifEntries);
        if (!gps.isEmpty() && gpsOffset + uint64_t(gps.size()) <= UINT32_MAX) {
            const auto at = [&gps](uint32_t p) { return reinterpret_cast<uchar*>(gps.data()) + p; };
            for (const uint32_t p : positions)
                qToLittleEndian<uint32_t>(qFromLittleEndian<uint32_t>(at(p)) + uint32_t(gpsOffset), at(p));
            QByteArray pointer;
            put32(pointer, uint32_t(gpsOffset));
            mainEntries.push_back(Entry{uint16_t(kGpsPointer), ExifType::kLong, 1, pointer});
        } else {
            gps.clear();
        }
    }
    block.clear();
    block.reserve(8 + directorySize(mainEntries) + 12 + directorySize(exifEntries) + uint64_t(gps.size()));
    block.push_back('I');
    block.push_back('I');
    put16(block, 42);
    put32(block, 8);
    const uint64_t exifOffset = 8 + directorySize(mainEntries) + 12;
    QByteArray pointer;
    put32(pointer, uint32_t(exifOffset));
    mainEntries.push_back(Entry{uint16_t(kExifPointer), ExifType::kLong, 1, pointer});
    // Entries in ascending tag order, as TIFF asks (the Windows texts lie
    // past the EXIF pointer).
    std::stable_sort(mainEntries.begin(), mainEntries.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    writeDirectory(block, mainEntries);
    writeDirectory(block, exifEntries);
    block.insert(block.end(), gps.begin(), gps.end());
}

QVariant ExifNodeFieldValue(const MetaDataSection& exif, uint32_t tag)
{
    using namespace ExifBlockDetail;
    const auto truth = [](const MetaDataSection& node, const char* name) {
        return node.GetValue(name).toString() == QLatin1String("True");
    };
    if (tag == kFlash) {
        const MetaDataSection::ptr& flash = exif.GetSubsection("Flash");
        if (!flash || flash->Values().empty())
            return {};
        uint32_t f = (truth(*flash, "Fired: ") ? 0x01u : 0u) | (flash->GetValue("Return: ").toUInt() & 0x06u) |
                     (truth(*flash, "Function: ") ? 0x20u : 0u) | (truth(*flash, "RedEyeMode: ") ? 0x40u : 0u);
        const QString mode = flash->GetValue("Mode: ").toString();
        for (uint32_t m = 0; m < 4; ++m)
            if (mode == QLatin1String(kFlashModes[m]))
                f |= m << 3;
        return f;
    }
    if (tag == kSensitivity) {
        const MetaDataSection::ptr& node = exif.GetSubsection("PhotographicSensitivity");
        if (!node)
            return {};
        QVariantList values;
        for (const char* name : kSensitivityNames) {
            if (!node->HasValue(name))
                break;
            values << node->GetValue(name).toUInt();
        }
        if (values.isEmpty())
            return {};
        return values.size() == 1 ? values.front() : QVariant(values);
    }
    return {};
}

} // namespace Pelor::Document::FileFormat
