// libFuzzer harness of the PSD block formats on their own: the first byte
// chooses descriptors, engine data, an image-resource section (paths,
// guides, thumbnails and the rest, into a metadata tree), path records read
// as a path resource or as a vector mask (with its initial fill and the
// subpaths whose knots lie on one point), the pattern records of a "Patt"
// block or an old-style "lrFX" effects block; the rest of the input is the
// block. Descriptors and
// old effects are also read as a layer's effects, whose descriptor is built
// again. Whatever was read is written back where a writer exists, as a save
// would.

#include "document/layers/RasterLayer.h"
#include "fileformat/psd/PsdEffects.h"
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
    const int kind = data[0] % 7;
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
        Pelor::Document::RasterLayer layer;
        const auto writeEffects = [&] {
            ContainerNode::ptr effects = ContainerNode::Create();
            BuildEffectsDescriptor(effects, layer);
            if (!effects->IsEmpty())
                writer.WriteDescriptor(*effects);
        };
        switch (kind) {
        case 0:
            file.ReadDescriptor(root);
            writer.WriteDescriptor(*root);
            if (!root->m_containers.empty())
                file.ReadEffectsDescriptor(layer, root->Container(0));
            writeEffects();
            break;
        case 5:
            file.colorMode = 3;
            file.ReadOldEffects(root, uint32_t(bytes.size()));
            file.ConvertOldEffects(layer, *root);
            writeEffects();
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
            file.ReadPathRecords(paths, origin, uint64_t(bytes.size()), kind == 6);
            if (paths)
                writer.WritePathRecords(*paths, Pelor::DAffineTransform());
            break;
        }
        }
    } catch (const FileFormatError&) {
    }
    return 0;
}
