// libFuzzer harness of the TIFF page description: any bytes read as a tag
// tree with its page choice, then every directory of the tree described on
// its own, its colour profile, metadata and unit sizes taken, failing with
// false or the format's error text and never crashing or reading out of
// bounds.

#include "fileformat/core/FileFormatError.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"
#include "fileformat/tiff/TiffFileStruct.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

using Pelor::Document::FileFormat::ContainerNode;
using Pelor::Document::FileFormat::TiffFileStruct;

void describeAll(TiffFileStruct& tiff, const ContainerNode::ptr& node, int depth)
{
    if (depth > 8)
        return;
    for (const ContainerNode::ptr& child : node->m_containers) {
        try {
            if (tiff.ParseImageIFD(child, 1)) {
                (void)tiff.RowBytes(tiff.isTiled ? tiff.tileWidth : tiff.imageWidth);
                tiff.CreateCodec();
            }
        } catch (const Pelor::Document::FileFormat::FileFormatError&) {
        }
        describeAll(tiff, child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Pelor::Test::Fuzz::quietLogs();
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        TiffFileStruct tiff(&buffer);
        ContainerNode::ptr root = ContainerNode::Create();
        bool read = false;
        try {
            read = tiff.ReadTags(root);
        } catch (const Pelor::Document::FileFormat::FileFormatError&) {
        }
        Pelor::CMM::cProfile::ptr_t profile;
        (void)tiff.ReadColorProfile(
            root, Pelor::Document::FileFormat::tiffColorModel(tiff.photometric, tiff.compression, tiff.samplesPerPixel),
            profile);
        tiff.FillMetaData(root);
        (void)read;
        describeAll(tiff, root, 0);
    } catch (const Pelor::Document::FileFormat::FileFormatError&) {
    }
    return 0;
}
