// libFuzzer harness of WebP reading: any bytes probe, load (with and without
// a preview image), describe, list thumbnail sizes and thumbnail cleanly
// through libwebp and its mux, failing with a false result and never
// crashing or reading out of bounds. (libwebp itself caps sides at 16383.)

#include "fileformat/webp/FileFormatWebp.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    static int argc = 1;
    static char name[] = "fuzz_webp_read";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.debug=false\n*.warning=false"));
        return new QCoreApplication(argc, argv);
    }();
    (void)app;

    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    FileFormatWebp format;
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
