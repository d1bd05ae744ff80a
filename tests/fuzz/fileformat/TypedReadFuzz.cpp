// libFuzzer harness of typed binary reading: the input's first bytes choose
// a byte order and a list of operations (single reads, reads at offsets,
// array reads with counts, byte runs) that run over the rest of the input.
// Every operation either reads or throws the library's error; reads at an
// offset always return to the position they started from, and no read
// allocates more than the data holds.

#include "fileformat/core/BaseReadWrite.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"
#include "fileformat/core/FileFormatError.h"

#include <QBuffer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Pelor::Document::FileFormat::BaseReadWrite;
    using Pelor::Document::FileFormat::FileFormatError;
    Pelor::Test::Fuzz::quietLogs();
    if (size < 2)
        return 0;
    const size_t opCount = std::min<size_t>(data[1] % 32, size - 2);
    const uint8_t* ops = data + 2;
    QByteArray bytes(reinterpret_cast<const char*>(data + 2 + opCount), int(size - 2 - opCount));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    BaseReadWrite s(&buffer, data[0] & 1 ? 0x4D4D : 0x4949);
    std::vector<uint8_t> scratch(64 * 8);
    for (size_t i = 0; i < opCount; ++i) {
        const uint8_t op = ops[i];
        const int64_t arg = op >> 3;
        try {
            switch (op & 7) {
            case 0:
                s.ReadU8();
                s.ReadU16();
                break;
            case 1:
                s.ReadU32();
                s.ReadDouble();
                break;
            case 2: {
                const int64_t before = s.Pos();
                int64_t offset = arg;
                try {
                    s.ReadU64At(offset);
                } catch (const FileFormatError&) {
                    if (offset != arg)
                        std::abort();
                }
                if (s.Pos() != before)
                    std::abort();
                break;
            }
            case 3:
                if (s.ReadU24Array(scratch.data(), arg) > arg)
                    std::abort();
                break;
            case 4: {
                int64_t offset = arg;
                if (s.ReadU32ArrayAt(reinterpret_cast<uint32_t*>(scratch.data()), arg, offset) > arg)
                    std::abort();
                break;
            }
            case 5:
                if (s.Read(int64_t(1) << (arg + 10)).size() > bytes.size())
                    std::abort();
                break;
            case 6:
                s.Seek(arg);
                break;
            default:
                if (s.DecodeDouble(reinterpret_cast<double*>(scratch.data()), int32_t(arg)) > arg)
                    std::abort();
                break;
            }
        } catch (const FileFormatError&) {
        }
    }
    return 0;
}
