// PackBits runs of TIFF strips and tiles.

#include "fileformat/codecs/TiffPackBitsCodec.h"

#include "fileformat/core/BaseReadWrite.h"

#include <algorithm>
#include <cstring>

namespace Pelor::Document::FileFormat::Codecs {

void TiffPackBitsCodec::Reset() { DropInput(); }

int64_t TiffPackBitsCodec::DecodeBytes(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t produced = 0;
    while (produced < count) {
        const int n = int(int8_t(NextByte()));
        if (n >= 0) {
            int32_t left = n + 1;
            while (left > 0) {
                if (InputLeft() == 0 && !MoreInput())
                    ThrowReadError();
                const int32_t take = int32_t(std::min<size_t>({size_t(left), InputLeft(), size_t(count - produced)}));
                std::memcpy(out + produced, InputNext(), size_t(take));
                TakeInput(size_t(take));
                produced += take;
                left -= take;
                if (produced == count)
                    return count;
            }
        } else if (n != -128) {
            const uint8_t value = NextByte();
            const int32_t take = std::min<int32_t>(1 - n, count - produced);
            std::memset(out + produced, value, size_t(take));
            produced += take;
        }
    }
    return produced;
}

void TiffPackBitsCodec::Pack(const uint8_t* data, size_t n, std::vector<uint8_t>& out)
{
    size_t p = 0;
    while (p < n) {
        if (p + 1 == n) {
            out.push_back(0);
            out.push_back(data[p]);
            break;
        }
        if (data[p] == data[p + 1]) {
            size_t r = 2;
            while (p + r < n && r < 128 && data[p + r] == data[p])
                ++r;
            out.push_back(uint8_t(1 - int(r)));
            out.push_back(data[p]);
            p += r;
            continue;
        }
        // A literal ends before the first pair of equal bytes.
        size_t k = 1;
        while (p + k < n && k < 128 && !(p + k + 1 < n && data[p + k] == data[p + k + 1]))
            ++k;
        out.push_back(uint8_t(k - 1));
        out.insert(out.end(), data + p, data + p + k);
        p += k;
    }
}

int64_t TiffPackBitsCodec::EncodeBytes(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    m_packed.clear();
    Pack(static_cast<const uint8_t*>(buffer), size_t(count), m_packed);
    return file->WriteBytes(m_packed.data(), int64_t(m_packed.size()));
}

} // namespace Pelor::Document::FileFormat::Codecs
