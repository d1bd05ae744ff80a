// libFuzzer harness of JPEG reading: any bytes probe, load (with and without
// a preview image), describe, list thumbnail sizes and thumbnail cleanly
// through libjpeg and the C shim, failing with the format's error text and
// never crashing, hanging or reading out of bounds. Frame headers above 4
// million pixels are left out: their planes are legal but decoding them four
// times under the sanitizers takes longer than the fuzzer's time limit.

#include "fileformat/jpeg/FileFormatJpeg.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {

// Whether some start-of-frame segment declares more than 2^22 pixels.
bool declaresHugeFrame(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xFF || data[i + 1] < 0xC0 || data[i + 1] > 0xCF || data[i + 1] == 0xC4 ||
            data[i + 1] == 0xC8 || data[i + 1] == 0xCC)
            continue;
        const uint64_t h = uint64_t(data[i + 5]) << 8 | data[i + 6];
        const uint64_t w = uint64_t(data[i + 7]) << 8 | data[i + 8];
        if (w * h > (uint64_t(1) << 22))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    static int argc = 1;
    static char name[] = "fuzz_jpeg_read";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.debug=false\n*.warning=false"));
        return new QCoreApplication(argc, argv);
    }();
    (void)app;

    if (declaresHugeFrame(data, size))
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    FileFormatJpeg format;
    for (int pass = 0; pass < 2; ++pass) {
        QBuffer buffer;
        buffer.setData(bytes);
        Pelor::DataStorage::PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        QImage preview;
        Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData);
        (void)format.LoadPlane(&buffer, plane, profile, pass == 1 ? metadata : Pelor::Document::MetaData::ptr(),
                               pass == 1 ? &preview : nullptr, nullptr);
    }
    QBuffer buffer;
    buffer.setData(bytes);
    ImageInfo info;
    (void)format.GetImageInfo(&buffer, info);
    (void)format.GetThumbnailSizes(&buffer);
    (void)format.LoadMetaInfo(&buffer, Pelor::Document::MetaData::ptr(new Pelor::Document::MetaData));
    QImage thumbnail;
    (void)format.LoadThumbnail(&buffer, thumbnail, 64, nullptr);
    return 0;
}
