// libFuzzer harness of PSD and PSB reading through the format: the layered
// load with and without editable text and shapes, the merged image (bare,
// then with metadata and a preview), image information, thumbnail sizes,
// metadata and thumbnails. Sizes are checked by the reader itself, so no
// input is left out.

#include "fileformat/psd/FileFormatPSD.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    Pelor::Test::Fuzz::startQuietApplication("fuzz_psd_read");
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
