// LZW strips and tiles: a prefix-chain decoder bounded to 4096 entries and
// a compress-style encoder.

#include "fileformat/codecs/TiffLZWCodec.h"

#include "fileformat/core/BaseReadWrite.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEndOfInformation = 257;
constexpr uint32_t kFirstFree = 258;
constexpr int kHashSize = 9001;
constexpr uint32_t kLastCodeBeforeClear = 4093;
// Strings of up to 8 bytes are kept packed in their entry and stored with one
// 8-byte move, first byte at the lowest address: on little-endian machines.
constexpr bool kPackedStrings = std::endian::native == std::endian::little;

uint32_t bitLength(uint32_t n) { return uint32_t(std::bit_width(n)); }

} // namespace

TiffLZWCodec::TiffLZWCodec(TiffFileStruct* file) : TiffCodec(file)
{
    ReverseInputByFillOrder();
    for (uint32_t i = 0; i < kFirstFree; ++i)
        m_table[i] = Entry{i, -1, 1, uint8_t(i), uint8_t(i)};
}

void TiffLZWCodec::Reset()
{
    DropInput();
    m_codeWidth = 9;
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_ended = false;
    m_pending.clear();
    m_pendingAt = 0;
    m_previous = -1;
    m_tableSize = kFirstFree;
    // The first two bytes tell the form without being taken: Clear read
    // least significant bit first leaves bit 0 of the second byte set.
    if (InputLeft() < 2 && !MoreInput())
        ThrowReadError();
    if (InputLeft() < 2)
        ThrowReadError();
    m_oldStyle = InputNext()[0] == 0x00 && (InputNext()[1] & 0x01);
    m_started = true;
}

uint32_t TiffLZWCodec::deliver(int32_t entry, uint8_t* out, uint32_t room)
{
    const uint32_t length = m_table[size_t(entry)].length;
    uint8_t* target = out;
    if (length > room) {
        m_pending.resize(length);
        target = m_pending.data();
    }
    uint8_t* p = target + length - 1;
    for (int32_t e = entry; e >= 0; e = m_table[size_t(e)].prefix)
        *p-- = m_table[size_t(e)].lastByte;
    if (length <= room)
        return length;
    std::memcpy(out, m_pending.data(), room);
    m_pendingAt = room;
    return room;
}

int64_t TiffLZWCodec::DecodeBytes(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    if (!m_started)
        Reset();
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t produced = 0;
    const uint32_t wanted = uint32_t(count);
    if (m_pendingAt < m_pending.size()) {
        const uint32_t take = uint32_t(std::min<size_t>(m_pending.size() - m_pendingAt, wanted));
        std::memcpy(out, m_pending.data() + m_pendingAt, take);
        m_pendingAt += take;
        produced = take;
        if (m_pendingAt == m_pending.size()) {
            m_pending.clear();
            m_pendingAt = 0;
        }
    }
    if (produced < wanted && !m_ended)
        produced = m_oldStyle ? decodeCodes<true>(out, produced, wanted) : decodeCodes<false>(out, produced, wanted);
    if (produced < wanted)
        std::memset(out + produced, 0, wanted - produced);
    return int64_t(produced);
}

// The string of code c read after the previous string (its entry, length,
// first byte and packed bytes): the table gains the previous string and this
// one's first byte while it has room (c may name the entry about to be
// added, whose string that is). Throws "Read error!" for a code that names
// no entry.
void TiffLZWCodec::extendTable(uint32_t c, int32_t previous, uint32_t prevLength, uint8_t prevFirst,
                               uint64_t prevBytes, uint32_t& tableSize, int32_t& entry, uint32_t& length,
                               uint8_t& first, uint64_t& packed)
{
    Entry* const table = m_table.data();
    const bool full = tableSize >= uint32_t(kTableSize);
    // The new entry: the previous string and one byte, packed while it fits
    // 8 bytes.
    const auto extended = [&](uint8_t last) {
        return prevLength < 8 ? prevBytes | uint64_t(last) << (8 * prevLength) : uint64_t(0);
    };
    if (c < tableSize && c != kClear && c != kEndOfInformation) {
        entry = int32_t(c);
        const Entry& e = table[c];
        length = e.length;
        first = e.firstByte;
        packed = e.bytes;
        if (!full) {
            table[tableSize] = Entry{extended(first), previous, uint16_t(prevLength + 1), prevFirst, first};
            ++tableSize;
        }
    } else if (c == tableSize && !full) {
        packed = extended(prevFirst);
        table[tableSize] = Entry{packed, previous, uint16_t(prevLength + 1), prevFirst, prevFirst};
        entry = int32_t(tableSize);
        length = prevLength + 1;
        first = prevFirst;
        ++tableSize;
    } else {
        ThrowReadError();
    }
}

// The string of an entry (its length, first byte and packed bytes) written
// at op, where the request has room up to end; what does not fit is kept
// pending. Past what was written.
uint8_t* TiffLZWCodec::writeString(int32_t entry, uint32_t length, uint8_t first, uint64_t packed, uint8_t* op,
                                   uint8_t* end)
{
    if (length == 1) {
        *op++ = first;
    } else if (kPackedStrings && length <= 8 && end - op >= 8) {
        // Eight bytes stored; those past the string are written over by the
        // next ones.
        std::memcpy(op, &packed, 8);
        op += length;
    } else if (length <= uint32_t(end - op)) {
        const Entry* const table = m_table.data();
        uint8_t* p = op + length - 1;
        for (int32_t e = entry; e >= 0; e = table[size_t(e)].prefix)
            *p-- = table[size_t(e)].lastByte;
        op += length;
    } else {
        op += deliver(entry, op, uint32_t(end - op));
    }
    return op;
}

// The bits of the codes: a 64-bit buffer refilled with whole bytes from the
// read-ahead input (in, up to inEnd): eight at a time while at least eight
// are buffered, else one at a time as the codes need them (so that the
// file's end is met where a code needs a byte it lacks). The TIFF 6.0 form
// keeps the bits most significant first at the low end of the buffer; the
// old form least significant first.
template <bool OldStyle>
struct TiffLZWCodec::CodeBits {
    uint64_t bits;
    int count;
    const uint8_t* in;
    const uint8_t* inEnd;

    // 6 or 7 whole bytes: the buffer then holds 56 to 63 bits.
    [[gnu::always_inline]] void takeEightBytes()
    {
        const int n = (63 - count) >> 3;
        uint64_t word;
        std::memcpy(&word, in, 8);
        if constexpr (OldStyle) {
            if constexpr (std::endian::native == std::endian::big)
                word = __builtin_bswap64(word);
            bits |= (word & ((uint64_t(1) << (8 * n)) - 1)) << count;
        } else {
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            bits = (bits << (8 * n)) | (word >> (64 - 8 * n));
        }
        in += n;
        count += 8 * n;
    }

    [[gnu::always_inline]] void takeByte(uint32_t byte)
    {
        if constexpr (OldStyle)
            bits |= uint64_t(byte) << count;
        else
            bits = (bits << 8) | byte;
        count += 8;
    }

    // The next code of `width` bits, which the buffer holds.
    [[gnu::always_inline]] uint32_t take(uint32_t width)
    {
        const uint32_t mask = (1u << width) - 1;
        count -= int(width);
        if constexpr (OldStyle) {
            const uint32_t c = uint32_t(bits) & mask;
            bits >>= width;
            return c;
        }
        return uint32_t(bits >> count) & mask;
    }
};

// The loop keeps the decoder's state and the input position in locals: the
// output bytes may alias every member, which would make the compiler reload
// each of them after every byte written. Codes of 9 to 12 bits come from
// CodeBits. The previous code's string length, first byte and packed bytes
// stay in registers (as scalars: a structure of them is slower by a sixth),
// so that a new entry needs no load of the previous one.
template <bool OldStyle>
uint32_t TiffLZWCodec::decodeCodes(uint8_t* out, uint32_t produced, uint32_t wanted)
{
    Entry* const table = m_table.data();
    uint32_t width = m_codeWidth;
    uint32_t tableSize = m_tableSize;
    int32_t previous = m_previous;
    // The TIFF 6.0 form widens its codes one entry early.
    constexpr uint32_t early = OldStyle ? 0 : 1;
    // The output as a pointer and its end, which frees a register.
    uint8_t* op = out + produced;
    uint8_t* const end = out + wanted;
    // The previous code's string: its length and first byte.
    uint32_t prevLength = previous >= 0 ? table[size_t(previous)].length : 0;
    uint8_t prevFirst = previous >= 0 ? table[size_t(previous)].firstByte : 0;
    uint64_t prevBytes = previous >= 0 ? table[size_t(previous)].bytes : 0;
    CodeBits<OldStyle> reader{m_bitBuffer, m_bitCount, InputNext(), InputNext() + InputLeft()};
    // Back into the members; the input taken only after a normal end (after
    // a failed read the local position may belong to a dropped buffer).
    const auto save = [&](bool taken) {
        if (taken)
            TakeInput(size_t(reader.in - InputNext()));
        m_bitBuffer = reader.bits;
        m_bitCount = reader.count;
        m_codeWidth = width;
        m_tableSize = tableSize;
        m_previous = previous;
    };
    const auto byte = [&]() -> uint32_t {
        if (reader.in != reader.inEnd)
            return *reader.in++;
        TakeInput(size_t(reader.in - InputNext()));
        const uint32_t b = NextByte();
        reader.in = InputNext();
        reader.inEnd = reader.in + InputLeft();
        return b;
    };
    const auto code = [&]() -> uint32_t {
        if (reader.count < int(width)) {
            if (reader.inEnd - reader.in >= 8) {
                reader.takeEightBytes();
            } else {
                while (reader.count < int(width))
                    reader.takeByte(byte());
            }
        }
        return reader.take(width);
    };
    try {
        while (op < end) {
            uint32_t c = code();
            if (c == kClear) {
                tableSize = kFirstFree;
                width = 9;
                c = code();
                if (c == kEndOfInformation) {
                    m_ended = true;
                    break;
                }
                // After a Clear only single bytes exist.
                if (c >= kClear)
                    ThrowReadError();
                *op++ = uint8_t(c);
                previous = int32_t(c);
                prevLength = 1;
                prevFirst = uint8_t(c);
                prevBytes = c;
                continue;
            }
            if (c == kEndOfInformation) {
                m_ended = true;
                break;
            }
            if (previous < 0)
                ThrowReadError();
            int32_t entry = 0;
            uint32_t length = 0;
            uint8_t first = 0;
            uint64_t packed = 0;
            extendTable(c, previous, prevLength, prevFirst, prevBytes, tableSize, entry, length, first, packed);
            width = std::min<uint32_t>(bitLength(tableSize + early), 12);
            op = writeString(entry, length, first, packed, op, end);
            previous = entry;
            prevLength = length;
            prevFirst = first;
            prevBytes = packed;
        }
    } catch (...) {
        save(false);
        throw;
    }
    save(true);
    return uint32_t(op - out);
}

void TiffLZWCodec::startEncoder()
{
    if (m_hashKeys.empty()) {
        m_hashKeys.assign(kHashSize, -1);
        m_hashCodes.assign(kHashSize, 0);
    } else {
        std::fill(m_hashKeys.begin(), m_hashKeys.end(), -1);
    }
}

void TiffLZWCodec::putCode(uint32_t code)
{
    EncoderState& s = m_encoder;
    s.outBits = (s.outBits << m_codeWidth) | code;
    s.outCountBits += int(m_codeWidth);
    while (s.outCountBits >= 8) {
        m_out.push_back(uint8_t(s.outBits >> (s.outCountBits - 8)));
        s.outCountBits -= 8;
    }
    s.outCount += m_codeWidth;
}

namespace {

// The slot of key in the encoder's hash table, probed from slot h by the
// compress step: true with the key's slot, false with the free slot where it
// goes.
[[gnu::always_inline]] inline bool findKey(const int32_t* keys, int32_t key, int& h)
{
    if (keys[h] == key)
        return true;
    if (keys[h] < 0)
        return false;
    const int step = h == 0 ? 1 : kHashSize - h;
    do {
        h -= step;
        if (h < 0)
            h += kHashSize;
        if (keys[h] == key)
            return true;
    } while (keys[h] >= 0);
    return false;
}

// The compression ratio so far (input bytes per output byte, times 256):
// false with the new best when it rose, true when it fell (the table is then
// cleared).
bool ratioFell(uint32_t inCount, uint32_t outCount, uint32_t& ratio)
{
    uint32_t now;
    if (inCount < 0x800000)
        now = outCount ? (inCount << 8) / outCount : 0x7FFFFFFF;
    else
        now = (outCount >> 8) ? inCount / (outCount >> 8) : 0x7FFFFFFF;
    if (now > ratio) {
        ratio = now;
        return false;
    }
    return true;
}

} // namespace

int64_t TiffLZWCodec::EncodeBytes(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    const auto* data = static_cast<const uint8_t*>(buffer);
    int32_t p = 0;
    if (m_encoder.prefix == 0xFFFF) {
        startEncoder();
        m_codeWidth = 9;
        putCode(kClear);
        m_encoder.prefix = data[0];
        ++m_encoder.inCount;
        p = 1;
    }
    // The loop keeps the encoder's state in locals and writes its bytes
    // through a pointer into room made beforehand (at most one code of 12
    // bits per input byte, and a Clear each): stores of output bytes may
    // alias every member, which made the compiler reload each of them.
    const size_t had = m_out.size();
    m_out.resize(had + size_t(count - p) * 3 + 16);
    uint8_t* op = m_out.data() + had;
    int32_t* const keys = m_hashKeys.data();
    uint16_t* const codes = m_hashCodes.data();
    EncoderState s = m_encoder;
    uint32_t width = m_codeWidth;
    const auto put = [&](uint32_t code) {
        s.outBits = (s.outBits << width) | code;
        s.outCountBits += int(width);
        while (s.outCountBits >= 8) {
            *op++ = uint8_t(s.outBits >> (s.outCountBits - 8));
            s.outCountBits -= 8;
        }
        s.outCount += width;
    };
    const auto clear = [&] {
        std::fill(keys, keys + kHashSize, -1);
        s.ratio = 0;
        s.inCount = 0;
        s.outCount = 0;
        put(kClear);
        width = 9;
        s.maxCode = 511;
        s.nextCode = kFirstFree;
    };
    for (; p < count; ++p) {
        const uint32_t c = data[p];
        ++s.inCount;
        const int32_t key = int32_t((c << 12) + s.prefix);
        int h = int((c << 5) ^ s.prefix);
        if (h >= kHashSize)
            h -= kHashSize;
        if (findKey(keys, key, h)) {
            s.prefix = codes[h];
            continue;
        }
        put(s.prefix);
        s.prefix = c;
        keys[h] = key;
        codes[h] = uint16_t(s.nextCode);
        if (s.nextCode == kLastCodeBeforeClear) {
            clear();
        } else if (s.nextCode < s.maxCode) {
            ++s.nextCode;
            if (s.inCount >= s.checkpoint) {
                s.checkpoint = s.inCount + 10000;
                if (ratioFell(s.inCount, s.outCount, s.ratio))
                    clear();
            }
        } else {
            ++width;
            s.maxCode = (1u << width) - 1;
            ++s.nextCode;
        }
    }
    m_encoder = s;
    m_codeWidth = width;
    m_out.resize(size_t(op - m_out.data()));
    if (!m_out.empty()) {
        file->WriteBytes(m_out.data(), int64_t(m_out.size()));
        m_out.clear();
    }
    return count;
}

int32_t TiffLZWCodec::Finish()
{
    if (m_encoder.prefix != 0xFFFF) {
        putCode(m_encoder.prefix);
        // The decoder adds an entry for that code before it reads the next
        // one, and may widen its codes for it.
        m_codeWidth = std::min<uint32_t>(bitLength(m_encoder.nextCode + 1), 12);
    }
    putCode(kEndOfInformation);
    if (m_encoder.outCountBits > 0)
        m_out.push_back(uint8_t(m_encoder.outBits << (8 - m_encoder.outCountBits)));
    if (!m_out.empty())
        file->WriteBytes(m_out.data(), int64_t(m_out.size()));
    m_out.clear();
    m_encoder = EncoderState{};
    m_codeWidth = 9;
    if (!m_hashKeys.empty())
        std::fill(m_hashKeys.begin(), m_hashKeys.end(), -1);
    return 0;
}

} // namespace Pelor::Document::FileFormat::Codecs
