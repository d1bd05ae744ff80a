// libFuzzer harness of JPEG reading: any bytes probe, load (with and without
// a preview image), describe, list thumbnail sizes and thumbnail cleanly
// through libjpeg and the C shim, failing with the format's error text and
// never crashing, hanging or reading out of bounds. Frame headers above 4
// million pixels are left out: their planes are legal but decoding them four
// times under the sanitizers takes longer than the fuzzer's time limit.

#include "fileformat/jpeg/FileFormatJpeg.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"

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
    Pelor::Test::Fuzz::startQuietApplication("fuzz_jpeg_read");

    if (declaresHugeFrame(data, size))
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    FileFormatJpeg format;
    Pelor::Test::Fuzz::readEveryWay(format, bytes);
    return 0;
}
