// PackBits runs, decoded from a read-ahead input and packed into a buffer.

#include "fileformat/codecs/PackBits.h"

#include <algorithm>
#include <cstring>

namespace Pelor::Document::FileFormat::Codecs {

int64_t unpackBits(CodecInput& input, uint8_t* out, int32_t count, int64_t* cut)
{
    if (count <= 0)
        return 0;
    int32_t produced = 0;
    while (produced < count) {
        const int n = int(int8_t(input.NextByte()));
        if (n >= 0) {
            int32_t left = n + 1;
            while (left > 0) {
                if (input.Left() == 0 && !input.More())
                    CodecInput::ThrowReadError();
                const int32_t take = int32_t(std::min<size_t>({size_t(left), input.Left(), size_t(count - produced)}));
                std::memcpy(out + produced, input.Next(), size_t(take));
                input.Take(size_t(take));
                produced += take;
                left -= take;
                if (produced == count) {
                    if (cut && left > 0)
                        ++*cut;
                    return count;
                }
            }
        } else if (n != -128) {
            const uint8_t value = input.NextByte();
            const int32_t take = std::min<int32_t>(1 - n, count - produced);
            if (cut && take < 1 - n)
                ++*cut;
            std::memset(out + produced, value, size_t(take));
            produced += take;
        }
    }
    return produced;
}

void packBits(const uint8_t* data, size_t n, std::vector<uint8_t>& out)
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

} // namespace Pelor::Document::FileFormat::Codecs
