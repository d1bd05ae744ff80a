// Preview, metadata trees, ICC profile and document summary of the native
// format.

#include "fileformat/native/PelorDocumentBlocks.h"

#include "cmm/planes/QImageConversion.h"
#include "cmm/planes/Thumbnail.h"
#include "fileformat/codecs/PelorZipCodecs.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/StoredText.h"
#include "fileformat/jpeg/JpegFileStruct.h"
#include "fileformat/metadata/MetadataBridge.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/native/PelorChannels.h"
#include "fileformat/native/PelorColorRecords.h"

#include <QColor>

#include <algorithm>

namespace Pelor::Document::FileFormat {

using DataStorage::DataChannel;

namespace {

// ReadMetaDataBlock enters its sections at depth 1 and each nested section adds one, so depth 64
// is still read and depth 65 is reported as damage. The limit keeps a file's content from driving
// the recursion without bound.
constexpr int kMaxSectionDepth = 64;
// For example, a list of strings has the type word 0x800E and a uint16 count after it, while a
// single string has 0x000E and no count.
constexpr uint16_t kListBit = 0x8000;

// These numbers are stored in files, so an existing one must keep its meaning. Codes 3, 4, 5 and
// 12 are only read: codeOfType does not return them. ReadMetaValueBlock checks the range from
// CodeBool to CodeChannel, so a code added after the last one needs that check and the default
// case of readElement changed too.
enum ValueCode : uint16_t {
    CodeBool = 1,
    CodeChar = 2,
    CodeUInt8 = 3,
    CodeInt16 = 4,
    CodeUInt16 = 5,
    CodeInt = 6,
    CodeUInt = 7,
    CodeInt64 = 8,
    CodeUInt64 = 9,
    CodeFloat = 10,
    CodeDouble = 11,
    CodeChannelOld = 12,
    CodeBytes = 13,
    CodeString = 14,
    CodeColor = 15,
    CodeChannel = 16,
};

// The id comes from Qt's registration of the type, which is why codeOfType compares it in its
// default case instead of giving it a case label.
int channelMetaType() { return qMetaTypeId<DataChannel::shared_ptr_t>(); }

// A result of 0 means the type has no code, and WriteMetaValueBlock then leaves the value out.
// Dates and times share the string code, so they come back as QString.
uint16_t codeOfType(int type)
{
    switch (type) {
    case QMetaType::Bool: return CodeBool;
    case QMetaType::QChar: return CodeChar;
    case QMetaType::Int: return CodeInt;
    case QMetaType::UInt: return CodeUInt;
    case QMetaType::LongLong: return CodeInt64;
    case QMetaType::ULongLong: return CodeUInt64;
    // The camera RAW reader's numbers of capture and lens are floats.
    case QMetaType::Float: return CodeFloat;
    case QMetaType::Double: return CodeDouble;
    case QMetaType::QByteArray: return CodeBytes;
    case QMetaType::QString: return CodeString;
    case QMetaType::QColor: return CodeColor;
    // A date, a time or both as the text of the field it came from
    // (StoredDateText), which every writer of the field writes as it is.
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: return CodeString;
    default: return type == channelMetaType() ? CodeChannel : 0;
    }
}

// A shared channel that a channel block can hold.
bool writableChannel(const QVariant& element)
{
    // An element of another type gives a null pointer here, so a list mixing channels with other
    // values fails too. writeElement dereferences the pointer without a test of its own and
    // depends on this check.
    const DataChannel::shared_ptr_t channel = element.value<DataChannel::shared_ptr_t>();
    return channel && channel->tileCount() > 0 && DataStorage::isStandardElementType(channel->elementType());
}

// The code was chosen from the first element of a list, so QVariant converts each later element to
// that type: in a list that starts with an int, the text "12" is stored as the number 12. The byte
// count returned becomes part of the block's size.
int64_t writeElement(PelorFileStruct& structure, uint16_t code, const QVariant& element)
{
    switch (code) {
    case CodeBool: return structure.WriteU8(element.toBool() ? 1 : 0);
    // Only the low 8 bits are kept. U+0041 is stored as 0x41, and readElement returns it as the
    // int 65, not as a QChar.
    case CodeChar: return structure.WriteU8(uint8_t(element.toChar().unicode()));
    // A negative number is stored in two's complement: -2 becomes 0xFFFFFFFE, and the int32_t cast
    // in readElement turns it back into -2.
    case CodeInt: return structure.WriteU32(uint32_t(element.toInt()));
    case CodeUInt: return structure.WriteU32(element.toUInt());
    case CodeInt64: return structure.WriteU64(uint64_t(element.toLongLong()));
    case CodeUInt64: return structure.WriteU64(element.toULongLong());
    case CodeFloat: return structure.WriteFloat(element.toFloat());
    case CodeDouble: return structure.WriteDouble(element.toDouble());
    case CodeBytes: {
        const QByteArray bytes = element.toByteArray();
        return structure.WriteBytes(bytes.constData(), bytes.size()) + structure.WriteU8(0);
    }
    case CodeString: {
        const int type = element.userType();
        const bool date = type == QMetaType::QDateTime || type == QMetaType::QDate || type == QMetaType::QTime;
        return WriteUtf16String(structure, date ? StoredDateText(element) : element.toString());
    }
    case CodeColor: return WriteColorRecord(structure, DataStorage::ColorExchange::fromQColor(element.value<QColor>()));
    case CodeChannel: return WriteChannelBlock(structure, *element.value<DataChannel::shared_ptr_t>());
    default: return 0;
    }
}

// Reads one element and leaves the view at the next one. The narrow integer codes widen to int, so
// a value read with code 3 is written with code 6 when the document is saved again.
QVariant readElement(BlockFileStruct& view, BlockReadContext& context, uint16_t code)
{
    switch (code) {
    case CodeBool: return QVariant(view.ReadU8() != 0);
    case CodeChar: return QVariant(int(int8_t(view.ReadU8())));
    case CodeUInt8: return QVariant(int(view.ReadU8()));
    case CodeInt16: return QVariant(int(int16_t(view.ReadU16())));
    case CodeUInt16: return QVariant(int(view.ReadU16()));
    case CodeInt: return QVariant(int(int32_t(view.ReadU32())));
    case CodeUInt: return QVariant(uint(view.ReadU32()));
    case CodeInt64: return QVariant(qlonglong(int64_t(view.ReadU64())));
    case CodeUInt64: return QVariant(qulonglong(view.ReadU64()));
    case CodeFloat: return QVariant(view.ReadFloat());
    case CodeDouble: return QVariant(view.ReadDouble());
    case CodeBytes: return QVariant(ReadByteString(view));
    case CodeString: return QVariant(ReadUtf16String(view));
    case CodeColor: return QVariant(ReadColorRecord(view).toQColor());
    case CodeChannelOld: {
        DataChannel::shared_ptr_t channel(new DataChannel());
        ReadChannelBlockOld(view, context, *channel, nullptr);
        return QVariant::fromValue(channel);
    }
    // With the range check in ReadMetaValueBlock only CodeChannel arrives here. A caller without
    // that check would have an unknown code parsed as a channel block.
    default: {
        DataChannel::shared_ptr_t channel(new DataChannel());
        ReadChannelBlock(view, context, *channel, nullptr);
        return QVariant::fromValue(channel);
    }
    }
}

// The comparison is exact and case-sensitive. WriteMetaDataBlock applies it to the sections
// directly below the root, not to deeper ones of the same name.
bool isExifFamily(const QByteArray& name)
{
    return name == "EXIF" || name == "IPTC" || name == "GPS" || name == "XMP";
}

// This looks at one level only: a section whose single subsection is itself empty does not count
// as empty.
bool isEmptySection(const MetaDataSection& section)
{
    return section.Values().empty() && section.Subsections().empty();
}

// The child container of that name, or null.
ContainerNode::ptr childContainer(const ContainerNode& parent, const QByteArray& name)
{
    // Lets ReadMetaSectionBlock merge a second section block of the same name into the first one's
    // container.
    for (const ContainerNode::ptr& child : parent.m_containers)
        if (child && child->m_name == name)
            return child;
    return nullptr;
}

} // namespace

int64_t WritePreviewBlock(PelorFileStruct& structure, const QImage& image)
{
    // A return of 0 is how the writers here tell the caller that no block was written.
    if (image.isNull())
        return 0;
    DataStorage::PixelPlane plane(DataStorage::ChannelSet(0x1C), DataStorage::ElementType::UInt8, ISize());
    DataStorage::qImageToPixelPlane(plane, image, true, false);
    return WritePlaneBlock(structure, plane);
}

// The plane is read in full before the thumbnail is made, so the work depends on the stored size
// and not on largestSide.
void ReadPreviewBlock(BlockFileStruct& view, BlockReadContext& context, QImage& image, int largestSide)
{
    DataStorage::PixelPlane plane;
    ReadPlaneBlock(view, context, plane, nullptr);
    if (!DataStorage::thumbnail(image, plane, largestSide))
        damaged(QStringLiteral("the plane of %2 \u00d7 %3 pixels in %1 gives no picture")
                    .arg(view.Described(), countText(plane.width()), countText(plane.height())));
}

// The JPEG reader works directly on the block's view. The header has to be read before the plane,
// and the embedded profile must be on the plane before the thumbnail call, which is given nothing
// but the plane.
void ReadJpegPreviewBlock(BlockFileStruct& view, QImage& image, int largestSide)
{
    JpegFileStruct jpeg(&view, 0);
    if (jpeg.ReadHeader(true, false) != 1)
        damaged(QStringLiteral("%1 holds no JPEG header").arg(view.Described()));
    DataStorage::PixelPlane plane;
    jpeg.ReadPlane(plane, 1, false, 1, nullptr);
    // Notes about a bad embedded profile are collected here and dropped. They concern the preview
    // alone, so they do not reach the document's damage list, and the plane simply gets no profile
    // from the file.
    QStringList unused;
    if (const CMM::cProfile::ptr_t profile = ReadEmbeddedProfile(jpeg.IccProfileBytes(), jpeg.ColorModel(), unused))
        plane.setProfile(profile);
    if (!DataStorage::thumbnail(image, plane, largestSide))
        damaged(QStringLiteral("the JPEG picture of %2 \u00d7 %3 pixels in %1 gives no picture")
                    .arg(view.Described(), countText(plane.width()), countText(plane.height())));
}

// Every test that can reject the value comes before the first write. A return of 0 after bytes had
// gone out would leave data in the stream that the enclosing block does not count.
int64_t WriteMetaValueBlock(PelorFileStruct& structure, const MetaDataSection::Entry& value)
{
    // A single value is wrapped in a list of one so that the same loop writes both forms. This
    // flag alone decides about the list bit and the count: a real list of one int is stored as
    // 0x8006, count 1, then the int.
    const bool list = value.value.userType() == QMetaType::QVariantList;
    QVariantList elements = list ? value.value.toList() : QVariantList{value.value};
    // A stored text ends at its first U+0000: an EXIF user comment of
    // UTF-16 units that holds one (the EXIF block reader's copy of it in
    // "/STD" "Comment" too) is stored as the field's bytes, its character
    // code before them, which every writer of EXIF writes as read.
    if (!list && value.value.userType() == QMetaType::QString && value.value.toString().contains(QChar(0)) &&
        (value.name == "UserComment" || value.name == "Comment"))
        elements = {UserCommentBytes(value.value, true)};
    // An empty list is not stored, although ReadMetaValueBlock accepts a count of 0.
    if (elements.isEmpty())
        return 0;
    // The count field is a uint16. Of 70000 elements the first 65535 are stored; without the cut
    // the count would wrap to 4464 while all elements were written.
    if (elements.size() > 0xFFFF)
        elements = elements.mid(0, 0xFFFF);
    const uint16_t code = codeOfType(elements.first().userType());
    if (code == 0)
        return 0;
    // One unusable channel drops the whole list, since leaving out only that element would shift
    // the positions of the others.
    if (code == CodeChannel && !std::all_of(elements.begin(), elements.end(), writableChannel))
        return 0;
    int64_t bytes = WriteByteString(structure, value.name);
    bytes += structure.WriteU16(list ? uint16_t(code | kListBit) : code);
    if (list)
        bytes += structure.WriteU16(uint16_t(elements.size()));
    for (const QVariant& element : elements)
        bytes += writeElement(structure, code, element);
    return bytes;
}

int64_t WriteMetaSectionBlock(PelorFileStruct& structure, const MetaDataSection& section)
{
    if (isEmptySection(section))
        return 0;
    // The name must come before the sub-blocks, because the reader takes the position just after
    // it as the base for their offsets.
    const int64_t name = WriteByteString(structure, section.Name());
    SubBlockList blocks;
    // Each recursive call writes its complete block, directory included, before the next one
    // starts. The sizes are therefore added in the order in which the bytes lie in the stream.
    for (const MetaDataSection::ptr& child : section.Subsections())
        if (child)
            blocks.Add(BlockId::MetaSection, WriteMetaSectionBlock(structure, *child));
    for (const MetaDataSection::Entry& value : section.Values())
        blocks.Add(BlockId::MetaValue, WriteMetaValueBlock(structure, value));
    return name + blocks.Finish(structure);
}

namespace {

// Whether the temporary section holds a field of the metadata table.
bool holdsTemporaryTableField(const MetaDataSection& subsection)
{
    return std::any_of(subsection.Values().begin(), subsection.Values().end(),
                       [&](const MetaDataSection::Entry& value) {
                           return IsTemporaryTableField(subsection.Name(), value.name);
                       });
}

// The temporary section ("/TMP") as the fields of the metadata table it
// holds (IsTemporaryTableField), one block of values per subsection; the
// readers' own records of the files they read are not stored.
int64_t writeTemporarySectionBlock(PelorFileStruct& structure, const MetaDataSection& section)
{
    const int64_t name = WriteByteString(structure, section.Name());
    SubBlockList blocks;
    // Two levels are handled: values directly in the temporary section, and sections below its
    // subsections, are not stored.
    for (const MetaDataSection::ptr& child : section.Subsections()) {
        if (!child || !holdsTemporaryTableField(*child))
            continue;
        const int64_t childName = WriteByteString(structure, child->Name());
        SubBlockList values;
        // The test is repeated for each value because one subsection can hold table fields next to
        // a reader's own records.
        for (const MetaDataSection::Entry& value : child->Values())
            if (IsTemporaryTableField(child->Name(), value.name))
                values.Add(BlockId::MetaValue, WriteMetaValueBlock(structure, value));
        // The child's name belongs to its section block, so its bytes are added to the size.
        // Leaving them out would make the block too short and misplace the ones after it.
        blocks.Add(BlockId::MetaSection, childName + values.Finish(structure));
    }
    return name + blocks.Finish(structure);
}

// Asked before anything is written, so that a temporary section holding only the readers' records
// does not cause a metadata block with nothing in it.
bool holdsTemporaryTableFields(const MetaDataSection& section)
{
    return std::any_of(section.Subsections().begin(), section.Subsections().end(),
                       [](const MetaDataSection::ptr& child) { return child && holdsTemporaryTableField(*child); });
}

} // namespace

// The sections are chosen first and written afterwards, so nothing reaches the stream when none
// qualifies. Without the EXIF family, "TMP", "EXIF", "IPTC", "GPS" and "XMP" are passed over.
// Values that lie directly in the root are not stored.
int64_t WriteMetaDataBlock(PelorFileStruct& structure, const MetaData::ptr& metadata, bool includeExif)
{
    if (!metadata || !metadata->Root())
        return 0;
    // Borrowed pointers: the metadata passed in owns the sections and must stay unchanged until
    // the second loop has written them.
    std::vector<const MetaDataSection*> chosen;
    for (const MetaDataSection::ptr& section : metadata->Root()->Subsections()) {
        if (!section || isEmptySection(*section))
            continue;
        // The temporary section's fields of the table go with the EXIF
        // family: the first directory's texts, the JPEG comments, the lens.
        if (section->Name() == "TMP" ? !includeExif || !holdsTemporaryTableFields(*section)
                                     : !includeExif && isExifFamily(section->Name()))
            continue;
        chosen.push_back(section.get());
    }
    if (chosen.empty())
        return 0;
    const int64_t name = WriteByteString(structure, QByteArrayLiteral("/"));
    SubBlockList blocks;
    // The filter for "TMP" applies at this level only. A section of that name further down goes
    // through WriteMetaSectionBlock and is written whole.
    for (const MetaDataSection* section : chosen)
        blocks.Add(BlockId::MetaSection, section->Name() == "TMP" ? writeTemporarySectionBlock(structure, *section)
                                                                  : WriteMetaSectionBlock(structure, *section));
    return name + blocks.Finish(structure);
}

// An unknown type code returns false and adds nothing to the container. The caller can go on with
// the next value, since each one is read through a view of its own block.
bool ReadMetaValueBlock(BlockFileStruct& view, BlockReadContext& context, ContainerNode& container)
{
    auto node = std::make_shared<DataNode>(ReadByteString(view));
    const uint16_t word = view.ReadU16();
    const uint16_t code = word & 0x7FFF;
    int count = 1;
    if (word & kListBit) {
        count = view.ReadU16();
        // An empty list becomes a node without values and still counts as read. This happens
        // before the code is checked, since there is no element to decode.
        if (count == 0) {
            container.AddData(node);
            return true;
        }
    }
    if (code < CodeBool || code > CodeChannel)
        return false;
    if (code == CodeBytes && !(word & kListBit)) {
        // The bytes and a NUL fill the block: its end bounds them, so that
        // bytes holding a NUL of their own (an EXIF UserComment's character
        // code) come back whole.
        const int64_t start = view.Pos();
        // For example, the content 41 00 42 00 comes back as the three bytes 41 00 42. In a list
        // the end of the block cannot bound each element, so lists take the ReadByteString path
        // below.
        QByteArray bytes = view.Read(view.Remaining());
        if (bytes.endsWith('\0')) {
            bytes.chop(1);
            node->AddValue(QVariant(bytes));
            container.AddData(node);
            return true;
        }
        // The attempt above consumed the whole block. Without going back, the loop below would
        // start at its end.
        view.Seek(start);
    }
    for (int i = 0; i < count; ++i)
        node->AddValue(readElement(view, context, code));
    container.AddData(node);
    return true;
}

bool ReadMetaSectionBlock(BlockFileStruct& view, BlockReadContext& context, ContainerNode& parent, int depth)
{
    // Tested before anything of this section is read, so a section that is too deep costs no
    // further work.
    if (depth > kMaxSectionDepth)
        damaged(QStringLiteral("%1 is a metadata section %2 deep; sections nest at most %3 deep")
                    .arg(view.Described())
                    .arg(countOf(depth, "level", "levels"))
                    .arg(kMaxSectionDepth));
    // Reading the directory moves the position, so the view returns to 0 for the name. The offsets
    // in the directory count from contentBase, the position after that name.
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    const QByteArray name = ReadByteString(view);
    const uint64_t contentBase = uint64_t(view.Pos());
    ContainerNode::ptr container = childContainer(parent, name);
    if (!container)
        container = ContainerNode::Create(name);
    // A container found in the parent was attached earlier, when it got its first content, so it
    // is not empty and is not added again. A new one is attached below only if something was read
    // into it.
    const bool wasEmpty = container->IsEmpty();
    bool read = false;
    for (const BlockEntry& entry : directory) {
        BlockFileStruct block = OpenBlock(view, contentBase, entry);
        // The call stands to the left of "|| read" on purpose. The other way round, the first
        // success would short-circuit the expression and the remaining blocks would not be read.
        // Entries with other ids are ignored.
        if (entry.id == BlockId::MetaValue)
            read = ReadMetaValueBlock(block, context, *container) || read;
        else if (entry.id == BlockId::MetaSection)
            read = ReadMetaSectionBlock(block, context, *container, depth + 1) || read;
    }
    if (wasEmpty && !container->IsEmpty())
        parent.AddContainer(container);
    return read;
}

bool ReadMetaDataBlock(BlockFileStruct& view, BlockReadContext& context, MetaData& target)
{
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    ContainerNode::ptr root = ContainerNode::Create(ReadByteString(view));
    const uint64_t contentBase = uint64_t(view.Pos());
    bool read = false;
    for (const BlockEntry& entry : directory) {
        // An entry of size 0 has no content to parse and is skipped before a view is opened on it.
        if (entry.size == 0)
            continue;
        BlockFileStruct block = OpenBlock(view, contentBase, entry);
        if (entry.id == BlockId::MetaValue)
            read = ReadMetaValueBlock(block, context, *root) || read;
        else if (entry.id == BlockId::MetaSection)
            read = ReadMetaSectionBlock(block, context, *root, 1) || read;
    }
    if (!read)
        return false;
    // The tree is built completely in nodes before the target is touched. Damage that throws
    // during reading, or a block in which nothing could be read, therefore leaves the target as it
    // was.
    NodeToSection(*target.GetSectionRW("/").Detach(), root);
    return true;
}

int64_t WriteProfileBlock(PelorFileStruct& structure, const CMM::cProfile::ptr_t& profile, const MetaData::ptr& metadata)
{
    if (!profile)
        return 0;
    // A profile that cannot be written fails the save in words; it is not
    // dropped. A file's own profile taken for a built-in one goes as read.
    const QByteArray bytes = ProfileBytesForSave(profile, metadata);
    // Later writes use the structure's codec too, so the current one is kept and put back both
    // after success and after an exception.
    const std::shared_ptr<Codecs::BaseCodec> kept = structure.Codec();
    structure.SetCodec(std::make_shared<Codecs::PelorZipPredCodec>(&structure));
    int64_t encoded = 0;
    try {
        // The uncompressed length goes ahead of the deflated data, because the reader needs it to
        // size its buffer and to notice a short stream.
        structure.WriteU32(uint32_t(bytes.size()));
        encoded = structure.EncodeBytes(bytes.constData(), int32_t(bytes.size()));
    } catch (...) {
        structure.SetCodec(kept);
        throw;
    }
    structure.SetCodec(kept);
    // The 4 is the length field: a profile deflated to 2600 bytes gives 2604.
    return 4 + encoded;
}

bool ReadProfileBlock(BlockFileStruct& view, int model, QStringList& damage, CMM::cProfile::ptr_t& profile)
{
    // The codec is set on the view and not restored. ReadDocumentSummary opens a view for this
    // block alone, so no other block is affected.
    view.SetCodec(std::make_shared<Codecs::PelorZipPredCodec>(&view));
    const uint32_t size = view.ReadU32();
    QByteArray bytes;
    // The stored length is tested before memory is allocated for it. It must fit an int and may
    // not exceed the bytes left times kMaxInflateRatio. A length that fails leaves bytes empty and
    // is noted as damage further down.
    if (size <= 0x7FFFFFFFu && int64_t(size) <= view.Remaining() * kMaxInflateRatio) {
        bytes = QByteArray(int(size), Qt::Uninitialized);
        try {
            // Too few decoded bytes are treated like an impossible length: the partial profile is
            // discarded. A stored length of 0 skips decoding and ends in the same damage note.
            if (size > 0 && view.DecodeBytes(bytes.data(), int32_t(size)) < int64_t(size))
                bytes.clear();
        } catch (const FileFormatError& e) {
            // A stream that fails its check is damage, as a short one is;
            // a failing device is not.
            const QString words = formatText("Damaged file!") + QStringLiteral(" (");
            // The kind of error is told from its text alone, so this depends on damage being
            // worded as "Damaged file!" followed by a reason in brackets. Any other message is
            // thrown on with the place added.
            if (!e.m_message.startsWith(words) || !e.m_message.endsWith(QLatin1Char(')')))
                throw FileFormatError(atPlace(e.m_message, QStringLiteral("the ICC profile in %1").arg(view.Described())));
            // Only the reason inside the brackets is quoted: "Damaged file! (bad data)"
            // contributes "bad data".
            damage << QStringLiteral("the document's ICC profile in %1: %2; the document is read as one without "
                                     "a profile")
                          .arg(view.Described(), e.m_message.mid(words.size()).chopped(1));
            return false;
        }
    }
    if (bytes.isEmpty()) {
        damage << QStringLiteral("the document's ICC profile block does not hold the %1 it gives; the "
                                 "document is read as one without a profile")
                      .arg(countOf(size, "byte", "bytes"));
        return false;
    }
    // The result is assigned even when it is null, so from here on a profile the caller passed in
    // is replaced.
    profile = ReadEmbeddedProfile(bytes, model, damage);
    return bool(profile);
}

ISize ReadDocumentSummary(BlockFileStruct& view, uint32_t id, BlockReadContext& context,
                          CMM::cProfile::ptr_t& profile, MetaData* metadata)
{
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    // The text is not needed here, but it has to be read because its length decides where the
    // fields after it begin.
    ReadUtf16String(view);
    const uint32_t width = view.ReadU32();
    const uint32_t height = view.ReadU32();
    // The top bit is not part of the channel set: a stored 0x80000003 gives the channels
    // 0x00000003.
    const uint32_t channels = view.ReadU32() & 0x7FFFFFFFu;
    // The byte is signed, so 0xFF means -1.
    const int colorType = int8_t(view.ReadU8());
    view.ReadU32();
    // A block with the Document id has one more uint32 in its header. Skipping it wrongly would
    // put contentBase 4 bytes off and misplace every sub-block.
    if (id == BlockId::Document)
        view.ReadU32();
    CheckStoredSize(width, height, view);
    const uint64_t contentBase = uint64_t(view.Pos());
    const int model = colorModelOfChannels(DataStorage::ChannelSet(channels));
    // The result of ReadProfileBlock is not needed: failures are already in context.damage, and
    // the code below looks at the profile pointer itself.
    if (const BlockEntry* entry = FindBlock(directory, BlockId::Profile)) {
        BlockFileStruct block = OpenBlock(view, contentBase, *entry);
        ReadProfileBlock(block, model, context.damage, profile);
    }
    const bool missing = !profile;
    // Kept because ResolveVirtualProfile works on profile itself, while NoteProfileAsRead below
    // needs both the profile as read and the resolved one.
    const CMM::cProfile::ptr_t read = profile;
    if (profile)
        ResolveVirtualProfile(profile, model, colorType);
    if (metadata) {
        // The stored metadata is merged before the hint and the profile note are set, so that what
        // was found in this read is not overwritten by stored values.
        if (const BlockEntry* entry = FindBlock(directory, BlockId::DocumentMetaData)) {
            BlockFileStruct block = OpenBlock(view, contentBase, *entry);
            ReadMetaDataBlock(block, context, *metadata);
        }
        // As the other readers tell a file without a usable profile.
        if (missing)
            metadata->GetSectionRW("/TMP/FileHints")->SetValue("MissingProfile", true);
        NoteProfileAsRead(*metadata, read, profile, model);
    }
    return ISize(int(width), int(height));
}

// This merges and does not replace: sections and values that only the target has remain. The
// recursion goes through the subsections first, then copies this level's values.
void CopyMetaSection(MetaDataSection& target, const MetaDataSection& source)
{
    for (const MetaDataSection::ptr& child : source.Subsections()) {
        if (!child)
            continue;
        // Works on the target's writable subsection of the same name. Where none is given, that
        // branch of the source is skipped.
        MetaDataSection::ptr& into = target.GetSubsectionRW(child->Name().constData());
        if (into)
            CopyMetaSection(*into, *child);
    }
    for (const MetaDataSection::Entry& value : source.Values())
        target.SetValue(value.name.constData(), value.value);
}

} // namespace Pelor::Document::FileFormat
