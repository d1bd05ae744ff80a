// libFuzzer harness of EXIF reading: any bytes give an EXIF block tree with
// the "STD" and "EXIF" children (and "TMP", the first directory's other
// texts, where it holds any) without reading outside the input; the tree
// goes into document metadata, is written back as a block, and that block
// reads again. The same bytes go through the tag directory reader (as the
// TIFF structure of an APP1 segment) and the IPTC dataset reader, and the
// tree's main directory is written back with the tag directory writer and
// read again.

#include "fileformat/metadata/ExifBlock.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"
#include "fileformat/metadata/MetadataBridge.h"
#include "fileformat/metadata/TagsFileStruct.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document;
    using namespace Pelor::Document::FileFormat;
    Pelor::Test::Fuzz::quietLogs();
    if (size > (1u << 20))
        return 0;
    // An exact copy, so that a read one past the input is caught.
    std::vector<uint8_t> input(data, data + size);
    // "STD" and "EXIF", and "TMP" with the first directory's texts where
    // it holds any.
    const auto wellFormed = [](const ContainerNode::ptr& tree) {
        const size_t n = tree->m_containers.size();
        return n == 2 || (n == 3 && !tree->Container(QByteArray("TMP"))->Container(QByteArray("IFD0"))->IsEmpty());
    };
    const ContainerNode::ptr root = ExifBlockToNode(input.data(), int32_t(input.size()));
    if (!wellFormed(root))
        std::abort();

    Pelor::SharedPtr<MetaData> metadata(new MetaData);
    NodeToMetaData(metadata, root);
    std::vector<uint8_t> block;
    QString errors;
    MetaDataToExifBlock(metadata, block, errors, kExifConsultStd | kExifConsultIptc | kExifConsultXmp);
    if (block.size() < 32 || block[0] != 'I' || !errors.isEmpty())
        std::abort();
    const ContainerNode::ptr again = ExifBlockToNode(block.data(), int32_t(block.size()));
    if (!wellFormed(again))
        std::abort();

    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(input.data()), int(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TagsFileStruct tags(&buffer);
    const ContainerNode::ptr tree = ContainerNode::Create("/");
    if (tags.ReadTags(tree) != (size >= 8))
        std::abort();
    TagsFileStruct::ReadIptc(tree, bytes);
    NodeToMetaData(metadata, tree);

    QBuffer out;
    out.open(QIODevice::ReadWrite);
    TagsFileStruct writer(&out, BaseReadWrite::kLittleEndian);
    writer.WriteU16(BaseReadWrite::kLittleEndian);
    writer.WriteU16(42);
    writer.WriteU32(8);
    std::vector<uint32_t> positions;
    uint32_t next = 0;
    const int written = TagsFileStruct::WriteTags(tree->ContainerByPath("TMP/IFD0"), writer, positions, next);
    for (uint32_t p : positions) {
        if (p % 2 != 0 || int64_t(p) + 4 > out.size())
            std::abort();
    }
    QBuffer back;
    back.setData(out.data());
    back.open(QIODevice::ReadOnly);
    TagsFileStruct reader(&back);
    const ContainerNode::ptr again2 = ContainerNode::Create("/");
    if (!reader.ReadTags(again2) || (written > 0 && again2->ContainerByPath("TMP/IFD0")->IsEmpty()))
        std::abort();
    return 0;
}
