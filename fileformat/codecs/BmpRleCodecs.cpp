// BMP run-length decoding (8 and 4-bit) and 8-bit encoding, one row per call.

#include "fileformat/codecs/BmpRleCodecs.h"

#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileFormatError.h"

#include <algorithm>
#include <cstring>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

// Notes, once per image, a row for which the file gives more pixels than
// the row holds.
void noteOverrun(BaseReadWrite* file, bool& noted, int64_t width)
{
    if (noted)
        return;
    noted = true;
    file->NoteDamage(QStringLiteral("a run passes the end of its row of %1; the pixels past the row are "
                                    "dropped")
                         .arg(countOf(width, "pixel", "pixels")));
}

// The next byte of the run-length data; the data must not end inside a row.
uint8_t nextByte(BaseReadWrite* file)
{
    uint8_t byte = 0;
    if (file->ReadBytes(&byte, 1) != 1)
        throwFormatError("Read error!", QStringLiteral("the run-length data end at byte %1, before the row they "
                                                       "code is complete")
                                            .arg(countText(file->Pos())));
    return byte;
}

// After a full row: a run or a literal that follows before the next end of
// line, end of bitmap or skip would start past the row's end. It is read and
// dropped, never carried into the next row; the code that ends the row is
// left for the next call. Whether one was dropped.
bool dropRunsPastRow(BaseReadWrite* file, bool nibbles)
{
    bool dropped = false;
    for (;;) {
        const int64_t at = file->Pos();
        uint8_t code[2] = {};
        if (file->ReadBytes(code, 2) != 2 || (code[0] == 0 && code[1] <= 2)) {
            file->Seek(at);
            return dropped;
        }
        dropped = true;
        if (code[0] == 0) {
            const int64_t bytes = nibbles ? (int64_t(code[1]) + 3) / 4 * 2 : (int64_t(code[1]) + 1) & ~int64_t(1);
            file->Skip(bytes);
        }
    }
}

} // namespace

int64_t RLE8::DecodeBytes(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    auto* row = static_cast<uint8_t*>(buffer);
    const int64_t width = rowPixels > 0 && rowPixels < count ? rowPixels : count;
    // Whether a run or literal of this row passed its end or put a pixel
    // into its padding.
    bool over = false;
    const auto done = [&] {
        if (over)
            noteOverrun(file, overrunNoted, width);
        return int64_t(count);
    };
    int64_t pos = 0;
    // Whether the last code placed pixels (a run or literal), not a skip.
    bool lastWasRun = false;
    if (pendingSkip != 0) {
        const int64_t n = std::min<int64_t>(count, pendingSkip);
        std::memset(row, 0, size_t(n));
        pendingSkip -= int32_t(n);
        pos = n;
    }
    if (ended) {
        std::memset(row, 0, size_t(count));
        return count;
    }
    while (pos < count) {
        const uint8_t code = nextByte(file);
        const uint8_t value = nextByte(file);
        const int64_t remaining = count - pos;
        if (code != 0) {
            const int64_t n = std::min<int64_t>(code, remaining);
            std::memset(row + pos, value, size_t(n));
            over = over || code > remaining || (value != 0 && pos + n > width);
            pos += n;
            lastWasRun = true;
            continue;
        }
        switch (value) {
        case 0: // end of line
            if (pos == 0)
                continue;
            std::memset(row + pos, 0, size_t(remaining));
            return done();
        case 1: // end of bitmap
            ended = true;
            return done();
        case 2: { // delta
            const int64_t dx = nextByte(file);
            const int64_t dy = nextByte(file);
            const int64_t skip = dx + dy * count;
            const int64_t n = std::min(skip, remaining);
            std::memset(row + pos, 0, size_t(n));
            pos += n;
            pendingSkip = int32_t(std::min<int64_t>(skip - n, INT32_MAX));
            lastWasRun = false;
            break;
        }
        default: { // absolute run, padded to an even length
            const int64_t n = std::min<int64_t>(value, remaining);
            for (int64_t i = 0; i < n; ++i) {
                row[pos + i] = nextByte(file);
                over = over || (pos + i >= width && row[pos + i] != 0);
            }
            over = over || value > remaining;
            pos += n;
            lastWasRun = true;
            const int64_t padded = (int64_t(value) + 1) & ~int64_t(1);
            for (int64_t i = n; i < padded; ++i)
                nextByte(file);
            break;
        }
        }
    }
    // A row its runs filled: the codes up to its end of line start past it.
    if (lastWasRun)
        over = dropRunsPastRow(file, false) || over;
    return done();
}

int64_t RLE8::EncodeBytes(const void* buffer, int32_t count)
{
    const auto* row = static_cast<const uint8_t*>(buffer);
    int64_t written = 0;
    int32_t p = 0;
    while (p < count) {
        if (p + 1 < count && row[p] == row[p + 1]) {
            int32_t n = 1;
            while (n < 255 && p + n < count && row[p + n] == row[p])
                ++n;
            written += file->WriteU8(uint8_t(n));
            written += file->WriteU8(row[p]);
            p += n;
            continue;
        }
        // A literal stretch ends where three equal pairs in a row begin;
        // pairs reaching past the row count as equal, except the first.
        int32_t q = p;
        while (q < count && q - p < 255) {
            if (q > p) {
                const bool eq1 = q + 1 < count && row[q] == row[q + 1];
                const bool eq2 = q + 2 >= count || row[q + 1] == row[q + 2];
                const bool eq3 = q + 3 >= count || row[q + 2] == row[q + 3];
                if (eq1 && eq2 && eq3)
                    break;
            }
            ++q;
        }
        const int32_t length = q - p;
        if (length < 3) {
            written += file->WriteU8(1);
            written += file->WriteU8(row[p]);
            p += 1;
            continue;
        }
        written += file->WriteU8(0);
        written += file->WriteU8(uint8_t(length));
        written += file->WriteBytes(row + p, length);
        if (length & 1)
            written += file->WriteU8(0);
        p += length;
    }
    written += file->WriteU8(0);
    written += file->WriteU8(0);
    return written;
}

namespace {

// Places 4-bit pixels into a row two per byte: the first of a pair goes
// into the low half, the second shifts it up and joins below it. Notes
// whether a pixel other than 0 went past the row's width.
struct NibbleWriter {
    uint8_t* row;
    int64_t width;
    int64_t pos = 0;
    bool over = false;

    void put(uint8_t nibble)
    {
        uint8_t& byte = row[pos >> 1];
        byte = (pos & 1) ? uint8_t((byte << 4) + (nibble & 0xF)) : uint8_t(nibble & 0xF);
        over = over || (pos >= width && (nibble & 0xF) != 0);
        ++pos;
    }
    void zeros(int64_t n)
    {
        for (int64_t i = 0; i < n; ++i)
            put(0);
    }
};

} // namespace

int64_t RLE4::DecodeBytes(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    const int64_t nibbles = 2 * int64_t(count);
    NibbleWriter out{static_cast<uint8_t*>(buffer), rowPixels > 0 && rowPixels < nibbles ? rowPixels : nibbles};
    const auto done = [&] {
        if (out.over)
            noteOverrun(file, overrunNoted, out.width);
        return int64_t(count);
    };
    bool lastWasRun = false;
    if (pendingSkip != 0) {
        const int64_t n = std::min<int64_t>(nibbles, pendingSkip);
        out.zeros(n);
        pendingSkip -= int32_t(n);
    }
    if (ended) {
        std::memset(buffer, 0, size_t(count));
        return count;
    }
    while (out.pos < nibbles) {
        const uint8_t code = nextByte(file);
        const uint8_t value = nextByte(file);
        const int64_t remaining = nibbles - out.pos;
        if (code != 0) {
            const int64_t n = std::min<int64_t>(code, remaining);
            for (int64_t i = 0; i < n; ++i)
                out.put((i & 1) ? (value & 0xF) : (value >> 4));
            out.over = out.over || code > remaining;
            lastWasRun = true;
            continue;
        }
        switch (value) {
        case 0:
            if (out.pos == 0)
                continue;
            out.zeros(remaining);
            return done();
        case 1:
            // A pixel at an odd position still sits in the low half of its
            // byte: the byte is completed, so that it holds the pixel high.
            ended = true;
            if (out.pos & 1)
                out.put(0);
            return done();
        case 2: {
            const int64_t dx = nextByte(file);
            const int64_t dy = nextByte(file);
            const int64_t skip = dx + dy * nibbles;
            const int64_t n = std::min(skip, remaining);
            out.zeros(n);
            pendingSkip = int32_t(std::min<int64_t>(skip - n, INT32_MAX));
            lastWasRun = false;
            break;
        }
        default: {
            const int64_t taken = std::min<int64_t>(value, remaining);
            uint8_t byte = 0;
            for (int64_t i = 0; i < taken; ++i) {
                if ((i & 1) == 0)
                    byte = nextByte(file);
                out.put((i & 1) ? (byte & 0xF) : (byte >> 4));
            }
            out.over = out.over || value > remaining;
            lastWasRun = true;
            const int64_t runBytes = (int64_t(value) + 3) / 4 * 2;
            for (int64_t i = (taken + 1) / 2; i < runBytes; ++i)
                nextByte(file);
            break;
        }
        }
    }
    if (lastWasRun)
        out.over = dropRunsPastRow(file, true) || out.over;
    return done();
}

} // namespace Pelor::Document::FileFormat::Codecs
