// libFuzzer harness of native-format reading: any bytes probe, load as
// documents, as the composite (with and without metadata and preview), as
// metadata, image information, thumbnail sizes and thumbnails, failing with
// the format's error text and never crashing, hanging or reading out of
// bounds. Sizes are checked by the reader itself (300000 a side, 2^30
// pixels), so no input is left out. Text layers need fonts: the harness
// runs Qt's GUI application on the offscreen platform.

#include "fileformat/native/FileFormatPelor.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    static int argc = 1;
    static char name[] = "fuzz_native_read";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.debug=false\n*.warning=false"));
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    FileFormatPelor format;
    const auto run = [&](auto call) {
        QBuffer buffer;
        buffer.setData(bytes);
        call(buffer);
    };
    run([&](QBuffer& buffer) {
        Pelor::Document::NamedDocumentList documents;
        (void)format.LoadData(&buffer, documents, nullptr);
    });
    for (int pass = 0; pass < 2; ++pass)
        run([&](QBuffer& buffer) {
            Pelor::DataStorage::PixelPlane plane;
            Pelor::CMM::cProfile::ptr_t profile;
            QImage preview;
            Pelor::Document::MetaData::ptr metadata(pass ? new Pelor::Document::MetaData : nullptr);
            (void)format.LoadPlane(&buffer, plane, profile, metadata, pass ? &preview : nullptr, nullptr);
        });
    run([&](QBuffer& buffer) {
        ImageInfo info;
        (void)format.GetImageInfo(&buffer, info);
        (void)format.GetThumbnailSizes(&buffer);
        (void)format.LoadMetaInfo(&buffer, Pelor::Document::MetaData::ptr(new Pelor::Document::MetaData));
        QImage small, large;
        (void)format.LoadThumbnail(&buffer, small, 64, nullptr);
        (void)format.LoadThumbnail(&buffer, large, 300, nullptr);
    });
    return 0;
}

// The font configuration library keeps a block it never frees (a known
// leak of that library, outside this program).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
