// libFuzzer harness of PNG reading: any bytes probe, index, load (with and
// without a preview image), describe and thumbnail cleanly, failing with the
// format's error text and never crashing, hanging or reading out of bounds.
// Headers above 64 million pixels are left out: their planes are legal but
// too large for the fuzzer's memory limit.

#include "fileformat/png/FileFormatPNG.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"

#include <QtEndian>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    Pelor::Test::Fuzz::startQuietApplication("fuzz_png_read");

    // IHDR is normally the first chunk: its width and height at 16 and 20.
    if (size >= 24) {
        const uint64_t w = qFromBigEndian<uint32_t>(data + 16);
        const uint64_t h = qFromBigEndian<uint32_t>(data + 20);
        if (w * h > (uint64_t(1) << 26))
            return 0;
    }
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    FileFormatPNG format;
    Pelor::Test::Fuzz::readEveryWay(format, bytes);
    return 0;
}
