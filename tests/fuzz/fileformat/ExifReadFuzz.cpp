// libFuzzer harness of EXIF block reading: any bytes give a tree with the
// "STD" and "EXIF" children without reading outside the input; the tree goes
// into document metadata, is written back as a block, and that block reads
// again as a well-formed little-endian structure.

#include "fileformat/metadata/ExifBlock.h"
#include "fileformat/metadata/MetadataBridge.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document;
    using namespace Pelor::Document::FileFormat;
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.debug=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
    if (size > (1u << 20))
        return 0;
    // An exact copy, so that a read one past the input is caught.
    std::vector<uint8_t> input(data, data + size);
    const ContainerNode::ptr root = ExifBlockToNode(input.data(), int32_t(input.size()));
    if (root->m_containers.size() != 2)
        std::abort();

    Pelor::SharedPtr<MetaData> metadata(new MetaData);
    NodeToMetaData(metadata, root);
    std::vector<uint8_t> block;
    QString errors;
    MetaDataToExifBlock(metadata, block, errors, kExifConsultStd | kExifConsultIptc | kExifConsultXmp);
    if (block.size() < 32 || block[0] != 'I' || !errors.isEmpty())
        std::abort();
    const ContainerNode::ptr again = ExifBlockToNode(block.data(), int32_t(block.size()));
    if (again->m_containers.size() != 2)
        std::abort();
    return 0;
}
