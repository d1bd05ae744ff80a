// Radiance per-component run-length scanlines, decoding and encoding.

#include "fileformat/codecs/RadianceRleCodecs.h"

#include "fileformat/core/BaseReadWrite.h"

#include <cstring>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

// The bytes 2, 2 and a width below 32768 that start a run-length scanline.
bool isRunLengthHeader(const uint8_t* head) { return head[0] == 2 && head[1] == 2 && !(head[2] & 0x80); }

// The four components of a run-length scanline after its header; the
// bytes placed (count when whole).
int64_t decodeComponents(BaseReadWrite* file, uint8_t* line, int32_t count)
{
    int64_t placed = 0;
    try {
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

} // namespace

int64_t NewRleCodec::DecodeBytes(void* buffer, int32_t count)
{
    return m_old.DecodeEitherForm(static_cast<uint8_t*>(buffer), count);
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

int64_t OldRleCodec::DecodeBytes(void* buffer, int32_t count)
{
    auto* line = static_cast<uint8_t*>(buffer);
    return m_runLengthScanlines ? DecodeEitherForm(line, count) : DecodeFrom(line, count, nullptr);
}

// Each scanline is read in the form it starts with, as Radiance reads
// them: one without the run-length header is in the old form, its first
// four bytes its first pixel.
int64_t OldRleCodec::DecodeEitherForm(uint8_t* line, int32_t count)
{
    uint8_t head[4];
    if (count < 4 || file->ReadBytes(head, 4) != 4)
        return 0;
    if (!isRunLengthHeader(head))
        return DecodeFrom(line, count, head);
    const int64_t placed = decodeComponents(file, line, count);
    if (placed == count)
        SetPrevious(line + count - 4);
    return placed;
}

void OldRleCodec::SetPrevious(const uint8_t* pixel)
{
    std::memcpy(m_previous, pixel, 4);
    m_havePrevious = true;
}

int64_t OldRleCodec::DecodeFrom(uint8_t* line, int32_t count, const uint8_t* first)
{
    const int64_t pixels = count / 4;
    int64_t x = 0;
    int shift = 0;
    try {
        while (x < pixels) {
            uint8_t pixel[4];
            if (first) {
                std::memcpy(pixel, first, 4);
                first = nullptr;
            } else if (file->ReadBytes(pixel, 4) != 4) {
                return x * 4;
            }
            if (pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1) {
                const uint64_t repeats = shift < 40 ? uint64_t(pixel[3]) << shift : ~uint64_t(0);
                if (!m_havePrevious || repeats > uint64_t(pixels - x))
                    return x * 4;
                for (uint64_t i = 0; i < repeats; ++i, ++x)
                    std::memcpy(line + 4 * x, m_previous, 4);
                shift += 8;
            } else {
                std::memcpy(line + 4 * x, pixel, 4);
                SetPrevious(pixel);
                ++x;
                shift = 0;
            }
        }
    } catch (...) {
        return x * 4;
    }
    return count;
}

int64_t OldRleMinimumBytes(int64_t width)
{
    int64_t repeats = 0, rest = width - 1;
    for (int shift = 0; rest > 0 && shift < 40; shift += 8, ++repeats)
        rest -= int64_t(255) << shift;
    return 4 * (1 + repeats);
}

} // namespace Pelor::Document::FileFormat::Codecs
