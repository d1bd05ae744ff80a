// PackBits runs, decoded from a read-ahead input and packed into a buffer.

#include "fileformat/codecs/PackBits.h"

#include <algorithm>
#include <cstring>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

// Copies `want` literal bytes of the input to out; the bytes taken.
int32_t copyLiteral(CodecInput& input, uint8_t* out, int32_t want)
{
    int32_t copied = 0;
    while (copied < want) {
        // Input may arrive in parts, so a literal can span several refills; running out inside one
        // is an error, never a short count.
        if (input.Left() == 0 && !input.More())
            CodecInput::ThrowReadError();
        const int32_t take = int32_t(std::min<size_t>(size_t(want - copied), input.Left()));
        std::memcpy(out + copied, input.Next(), size_t(take));
        input.Take(size_t(take));
        copied += take;
    }
    return copied;
}

} // namespace

// Decodes until count bytes are out, resuming first what pending holds. With count zero or less,
// row and pending stay untouched. At most one of pending's two counts is set here, because a
// packet is cut only when the output is full.
int64_t unpackBits(CodecInput& input, uint8_t* out, int32_t count, UnpackedRow* row, PendingRun* pending)
{
    if (count <= 0)
        return 0;
    UnpackedRow took;
    int32_t produced = 0;
    // The rest of a run an earlier request ended inside.
    if (pending && pending->repeat > 0) {
        const int32_t take = std::min(pending->repeat, count);
        // The repeated byte was read by the earlier request, so took.used does not grow here,
        // unlike for a resumed literal.
        std::memset(out, pending->value, size_t(take));
        pending->repeat -= take;
        produced = take;
    } else if (pending && pending->literal > 0) {
        const int32_t take = copyLiteral(input, out, std::min(pending->literal, count));
        pending->literal -= take;
        took.used += take;
        produced = take;
    }
    while (produced < count) {
        // The header is signed: 2 announces three literal bytes, 0xFD (-3) four copies of the next
        // byte, and -128 yields nothing but still counts as used.
        const int n = int(int8_t(input.NextByte()));
        ++took.used;
        if (n >= 0) {
            const int32_t take = copyLiteral(input, out + produced, std::min<int32_t>(n + 1, count - produced));
            took.used += take;
            produced += take;
            took.cut = take < n + 1;
            if (took.cut && pending)
                pending->literal = n + 1 - take;
        } else if (n != -128) {
            const uint8_t value = input.NextByte();
            ++took.used;
            const int32_t take = std::min<int32_t>(1 - n, count - produced);
            took.cut = take < 1 - n;
            if (took.cut && pending) {
                // With 0xFD and room for three bytes, one copy is left for the next request.
                pending->repeat = 1 - n - take;
                pending->value = value;
            }
            std::memset(out + produced, value, size_t(take));
            produced += take;
        }
    }
    if (row)
        *row = took;
    return produced;
}

// Appends to out without clearing it; empty input adds nothing.
void packBits(const uint8_t* data, size_t n, std::vector<uint8_t>& out)
{
    size_t p = 0;
    while (p < n) {
        // A lone last byte is handled first so that data[p + 1] below stays within the input.
        if (p + 1 == n) {
            out.push_back(0);
            out.push_back(data[p]);
            break;
        }
        if (data[p] == data[p + 1]) {
            size_t r = 2;
            // The cap of 128 makes the lowest header -127, so the no-op -128 is never written.
            while (p + r < n && r < 128 && data[p + r] == data[p])
                ++r;
            out.push_back(uint8_t(1 - int(r)));
            out.push_back(data[p]);
            p += r;
            continue;
        }
        // A literal ends before the first pair of equal bytes.
        size_t k = 1;
        // For 1 2 3 3 this stops at k = 2, giving header 1 with bytes 1 2, then the run 0xFF 3.
        while (p + k < n && k < 128 && !(p + k + 1 < n && data[p + k] == data[p + k + 1]))
            ++k;
        out.push_back(uint8_t(k - 1));
        out.insert(out.end(), data + p, data + p + k);
        p += k;
    }
}

} // namespace Pelor::Document::FileFormat::Codecs
