// libFuzzer harness of PNG reading: any bytes probe, index, load (with and
// without a preview image), describe and thumbnail cleanly, failing with the
// format's error text and never crashing, hanging or reading out of bounds.
// Headers above 64 million pixels are left out: their planes are legal but
// too large for the fuzzer's memory limit.

#include "fileformat/png/FileFormatPNG.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    static int argc = 1;
    static char name[] = "fuzz_png_read";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.debug=false\n*.warning=false"));
        return new QCoreApplication(argc, argv);
    }();
    (void)app;

    // IHDR is normally the first chunk: its width and height at 16 and 20.
    if (size >= 24) {
        const uint64_t w = qFromBigEndian<uint32_t>(data + 16);
        const uint64_t h = qFromBigEndian<uint32_t>(data + 20);
        if (w * h > (uint64_t(1) << 26))
            return 0;
    }
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    FileFormatPNG format;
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
    (void)format.LoadMetaInfo(&buffer, Pelor::Document::MetaData::ptr(new Pelor::Document::MetaData));
    QImage thumbnail;
    (void)format.LoadThumbnail(&buffer, thumbnail, 64, nullptr);
    return 0;
}
