// libFuzzer harness of WebP reading: any bytes probe, load (with and without
// a preview image), describe, list thumbnail sizes and thumbnail cleanly
// through libwebp and its mux, failing with a false result and never
// crashing or reading out of bounds. (libwebp itself caps sides at 16383.)

#include "fileformat/webp/FileFormatWebp.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    Pelor::Test::Fuzz::startQuietApplication("fuzz_webp_read");

    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    FileFormatWebp format;
    Pelor::Test::Fuzz::readEveryWay(format, bytes);
    return 0;
}
