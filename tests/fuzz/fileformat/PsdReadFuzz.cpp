// libFuzzer harness of PSD and PSB reading through the format: the layered
// load with and without editable text and shapes, the merged image (bare,
// then with metadata and a preview), image information, thumbnail sizes,
// metadata and thumbnails. Sizes are checked by the reader itself, so no
// input is left out. Editable text layers need fonts: the harness runs Qt's
// GUI application on the offscreen platform.

#include "fileformat/psd/FileFormatPSD.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    static int argc = 1;
    static char name[] = "fuzz_psd_read";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Pelor::Test::Fuzz::quietLogs();
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    FileFormatPSD psd;
    for (int options : {0, 2}) {
        psd.m_options = options;
        QBuffer buffer;
        buffer.setData(bytes);
        Pelor::Document::NamedDocumentList documents;
        (void)psd.LoadData(&buffer, documents, nullptr);
    }
    Pelor::Test::Fuzz::readEveryWay(psd, bytes);
    return 0;
}

// The font configuration library keeps a block it never frees (a known
// leak of that library, outside this program).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
