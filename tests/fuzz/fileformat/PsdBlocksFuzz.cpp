// libFuzzer harness of the PSD block formats on their own: the first byte
// chooses descriptors, engine data, an image-resource section (paths,
// guides, thumbnails and the rest, into a metadata tree), the path records
// of a vector mask or the pattern records of a "Patt" block; the rest of
// the input is the block. Whatever
// was read is written back where a writer exists, as a save would.

#include "fileformat/psd/PsdEngineData.h"
#include "fileformat/psd/PsdFileStruct.h"
#include "datastorage/paths/VPaths.h"
#include "fileformat/core/FileFormatError.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    Pelor::Test::Fuzz::startQuietApplication("fuzz_psd_blocks");
    if (size < 1)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const int kind = data[0] % 5;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    try {
        PsdFileStruct file(&buffer, 1);
        file.width = 300;
        file.height = 200;
        PsdFileStruct writer(&out, 1);
        ContainerNode::ptr root = ContainerNode::Create();
        switch (kind) {
        case 0:
            file.ReadDescriptor(root);
            writer.WriteDescriptor(*root);
            break;
        case 1:
            EngineDataReader(bytes).Parse("Txt2", root);
            for (const ContainerNode::ptr& child : root->m_containers)
                (void)writer.WriteEngineData(*child);
            break;
        case 2:
            file.ReadImageResources(0, root);
            file.AddStdMetadata(root);
            break;
        case 4: file.ReadPatterns(uint64_t(bytes.size())); break;
        default: {
            Pelor::SharedPtr<Pelor::DataStorage::VPaths> paths;
            Pelor::DPoint origin;
            file.ReadPathRecords(paths, origin, uint64_t(bytes.size()));
            if (paths)
                writer.WritePathRecords(*paths, Pelor::DAffineTransform());
            break;
        }
        }
    } catch (const FileFormatError&) {
    }
    return 0;
}
