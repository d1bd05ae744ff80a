// libFuzzer harness of TIFF reading through the format: any bytes probe,
// load (with and without a preview image), describe, list thumbnail sizes,
// thumbnail, give metadata and the transparency mask cleanly, failing with
// the format's error text and never crashing, hanging or reading out of
// bounds. Files that list an image above a million pixels are left out:
// their planes are legal but decoding them several times in the
// instrumented, unoptimised build takes longer than the fuzzer's time limit.

#include "fileformat/tiff/FileFormatTiff.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

bool listsHugeImage(Pelor::Document::FileFormat::FileFormatTiff& format, const QByteArray& bytes)
{
    constexpr int64_t limit = int64_t(1) << 20;
    QBuffer buffer;
    buffer.setData(bytes);
    Pelor::Document::FileFormat::ImageInfo info;
    if (format.GetImageInfo(&buffer, info) && int64_t(info.width) * info.height > limit)
        return true;
    for (const Pelor::ISize& size : format.GetThumbnailSizes(&buffer))
        if (int64_t(size.w) * size.h > limit)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    Pelor::Test::Fuzz::startQuietApplication("fuzz_tiff_read");

    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    FileFormatTiff format;
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!format.Probe(&buffer))
            return 0;
    }
    if (listsHugeImage(format, bytes))
        return 0;
    Pelor::Test::Fuzz::readEveryWay(format, bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    Pelor::DataStorage::DataChannel::shared_ptr_t channel;
    (void)format.LoadChannel(&buffer, channel);
    return 0;
}
