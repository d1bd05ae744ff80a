// The IPTC dataset reader: records 1 and 2 into the "IPTC" container, one
// node per dataset number with its values in block order, every dataset
// of the two (the envelope's too) with its value; other records are
// skipped by their length. The datasets that are binary numbers are ints,
// those of binary data (the character set, the rasterized caption and the
// preview) their bytes, the rest texts. Extended lengths (top bit of the
// length word) are read as the IIM defines them: the low 15 bits give the
// size of the length field that follows (1 to 8 bytes, big-endian).

#include "fileformat/metadata/TagsFileStruct.h"
#include "fileformat/core/StoredText.h"

#include "fileformat/core/FileFormatError.h"

#include <QBuffer>

#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

// How a dataset's data are held: a 16-bit number, bytes or text.
enum class IptcDatasetKind { Number, Bytes, Text };

IptcDatasetKind iptcDatasetKind(uint32_t record, uint32_t dataset)
{
    if (record == 1) {
        switch (dataset) {
        case 0:   // ModelVersion
        case 20:  // FileFormat
        case 22:  // FileFormatVersion
        case 120: // ARMIdentifier
        case 122: // ARMVersion
            return IptcDatasetKind::Number;
        case 90: return IptcDatasetKind::Bytes; // CodeCharacterSet
        default: return IptcDatasetKind::Text;
        }
    }
    switch (dataset) {
    case 0:   // RecordVersion
    case 200: // ObjDataPreviewFileFormat
    case 201: // ObjDataPreviewFileFormatVer
        return IptcDatasetKind::Number;
    case 125: // RasterizedCaption
    case 202: // ObjDataPreviewData
        return IptcDatasetKind::Bytes;
    default: return IptcDatasetKind::Text;
    }
}

} // namespace

bool TagsFileStruct::ReadIptc(const ContainerNode::ptr& root, const QByteArray& block)
{
    const ContainerNode::ptr iptc = childContainer(root, "IPTC");
    QBuffer buffer;
    buffer.setData(block);
    buffer.open(QIODevice::ReadOnly);
    TagsFileStruct io(&buffer, kBigEndian);
    uint64_t remaining = uint64_t(block.size());
    bool utf8 = false;
    // The envelope's texts read before its mark: the mark is the
    // envelope's own dataset (1:90, after 1:5 to 1:70 in number order),
    // and names the character set of the whole block.
    struct EarlyText {
        DataNode::ptr node;
        size_t at;
        QByteArray bytes;
    };
    std::vector<EarlyText> early;
    try {
        while (remaining >= 5) {
            const uint32_t marker = io.ReadU16();
            const uint32_t dataset = io.ReadU8();
            uint64_t length = io.ReadU16();
            remaining -= 5;
            if (length & 0x8000) {
                const uint32_t fieldSize = length & 0x7FFF;
                if (fieldSize == 0 || fieldSize > 8 || fieldSize > remaining)
                    throwFormatError("Read error!");
                length = 0;
                for (uint32_t i = 0; i < fieldSize; ++i)
                    length = (length << 8) | io.ReadU8();
                remaining -= fieldSize;
            }
            const uint64_t dataLength = std::min(length, remaining);

            auto readData = [&io, dataLength]() {
                QByteArray bytes(int(dataLength), Qt::Uninitialized);
                if (io.ReadBytes(bytes.data(), int64_t(dataLength)) != int64_t(dataLength))
                    throwFormatError("Read error!");
                return bytes;
            };
            auto nodeFor = [&iptc](uint32_t id) {
                DataNode::ptr node = iptc->FindData("Id", id);
                if (node->IsEmpty()) {
                    node = std::make_shared<DataNode>();
                    node->SetAttribute("Id", id);
                    iptc->AddData(node);
                }
                return node;
            };

            if (marker == 0x1C01 || marker == 0x1C02) {
                const uint32_t record = marker & 0xFF;
                const DataNode::ptr node = nodeFor((record << 16) + dataset);
                QByteArray bytes = readData();
                switch (iptcDatasetKind(record, dataset)) {
                case IptcDatasetKind::Number:
                    // A number of another size than its two bytes is kept
                    // as its bytes, which a save writes as they are.
                    if (bytes.size() == 2)
                        node->AddValue(int(uint8_t(bytes[0]) << 8 | uint8_t(bytes[1])));
                    else
                        node->AddValue(bytes);
                    break;
                case IptcDatasetKind::Bytes:
                    node->AddValue(bytes);
                    if (record == 1 && dataset == 90 && bytes == "\x1b%G" && !utf8) {
                        utf8 = true;
                        for (const EarlyText& text : early)
                            text.node->m_values[text.at] = Utf8OrWindows1252Text(text.bytes);
                        early.clear();
                    }
                    break;
                case IptcDatasetKind::Text: {
                    // The zero bytes that end a text are no part of it;
                    // one within it is, as exiftool reads it (the text
                    // after it is the dataset's too).
                    while (bytes.endsWith('\0'))
                        bytes.chop(1);
                    // Under the UTF-8 mark, bytes that are no UTF-8 (a
                    // Latin-1 caption a tool marked) follow the EXIF rule.
                    if (!utf8 && record == 1)
                        early.push_back({node, node->m_values.size(), bytes});
                    node->AddValue(utf8 ? Utf8OrWindows1252Text(bytes) : Windows1252Text(bytes));
                    break;
                }
                }
                NameIptcDataset(node);
            } else {
                io.Skip(int64_t(dataLength));
            }
            remaining -= dataLength;
        }
    } catch (const FileFormatError&) {
        return false;
    }
    return true;
}

} // namespace Pelor::Document::FileFormat
