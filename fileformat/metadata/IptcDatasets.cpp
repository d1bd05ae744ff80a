// The IPTC dataset reader: records 1 and 2 into the "IPTC" container, one
// node per dataset number with its values in block order; other records are
// skipped by their length. Extended lengths (top bit of the length word) are
// read as the IIM defines them: the low 15 bits give the size of the length
// field that follows (1 to 8 bytes, big-endian).

#include "fileformat/metadata/TagsFileStruct.h"
#include "fileformat/core/StoredText.h"

#include "fileformat/core/FileFormatError.h"

#include <QBuffer>

namespace Pelor::Document::FileFormat {

bool TagsFileStruct::ReadIptc(const ContainerNode::ptr& root, const QByteArray& block)
{
    const ContainerNode::ptr iptc = childContainer(root, "IPTC");
    QBuffer buffer;
    buffer.setData(block);
    buffer.open(QIODevice::ReadOnly);
    TagsFileStruct io(&buffer, kBigEndian);
    uint64_t remaining = uint64_t(block.size());
    bool utf8 = false;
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

            if (marker == 0x1C02) {
                const DataNode::ptr node = nodeFor(0x20000 + dataset);
                if (dataset != 0) {
                    QByteArray bytes = readData();
                    const int zero = bytes.indexOf('\0');
                    if (zero >= 0)
                        bytes.truncate(zero);
                    // Under the UTF-8 mark, bytes that are no UTF-8 (a
                    // Latin-1 caption a tool marked) follow the EXIF rule.
                    node->AddValue(utf8 ? Utf8OrWindows1252Text(bytes) : Windows1252Text(bytes));
                } else {
                    node->AddValue(int(io.ReadU16()));
                }
                NameIptcDataset(node);
            } else if (marker == 0x1C01) {
                const DataNode::ptr node = nodeFor(0x10000 + dataset);
                if (dataset == 0) {
                    node->AddValue(int(io.ReadU16()));
                } else {
                    const QByteArray bytes = readData();
                    if (dataset == 90) {
                        node->AddValue(bytes);
                        if (bytes == "\x1b%G")
                            utf8 = true;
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
