// Radiance per-component run-length scanlines, decoding and encoding.

#include "fileformat/codecs/RadianceRleCodecs.h"

#include "fileformat/core/BaseReadWrite.h"

namespace Pelor::Document::FileFormat::Codecs {

int64_t NewRleCodec::DecodeBytes(void* buffer, int32_t count)
{
    auto* line = static_cast<uint8_t*>(buffer);
    int64_t placed = 0;
    try {
        file->ReadU16();
        file->ReadU16();
        for (int c = 0; c < 4; ++c) {
            int64_t pos = c;
            while (pos < count) {
                const uint8_t code = file->ReadU8();
                if (code == 0)
                    return placed;
                const bool run = code > 128;
                const int n = run ? code - 128 : code;
                if (run && placed + n > count)
                    return placed;
                const uint8_t value = run ? file->ReadU8() : 0;
                for (int i = 0; i < n; ++i) {
                    line[pos] = run ? value : file->ReadU8();
                    ++placed;
                    pos += 4;
                    if (placed >= count)
                        return count;
                    if (i + 1 < n && pos >= count)
                        return placed;
                }
            }
        }
    } catch (...) {
        return placed;
    }
    return count;
}

int64_t NewRleCodec::EncodeBytes(const void* buffer, int32_t count)
{
    const auto* line = static_cast<const uint8_t*>(buffer);
    const int32_t width = int16_t(count / 4);
    int64_t written = 0;
    try {
        file->WriteU16(0x0202);
        file->WriteU16(uint16_t(width));
        for (int c = 0; c < 4; ++c) {
            auto v = [&](int32_t x) { return line[4 * x + c]; };
            int32_t i = 0;
            while (i < width) {
                if (i == width - 1) {
                    written += file->WriteU8(1);
                    written += file->WriteU8(v(i));
                    break;
                }
                if (v(i) == v(i + 1)) {
                    int32_t n = 2;
                    while (n < 127 && i + n < width && v(i + n) == v(i))
                        ++n;
                    written += file->WriteU8(uint8_t(128 + n));
                    written += file->WriteU8(v(i));
                    i += n;
                    continue;
                }
                int32_t j = i + 1;
                while (j + 1 < width && v(j) != v(j + 1))
                    ++j;
                int32_t n = j + 1 < width ? j - i : width - i;
                if (n > 127)
                    n = 127;
                written += file->WriteU8(uint8_t(n));
                for (int32_t k = 0; k < n; ++k)
                    written += file->WriteU8(v(i + k));
                i += n;
            }
        }
    } catch (...) {
        return 0;
    }
    return written;
}

} // namespace Pelor::Document::FileFormat::Codecs
