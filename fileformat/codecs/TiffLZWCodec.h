#pragma once

// LZW (TIFF compression 5): codes of 9 to 12 bits, Clear 256,
// EndOfInformation 257, the first free code 258.
//
// Decoding reads the TIFF 6.0 form (most significant bit first, the width
// growing one code early: 10 bits at 511 entries, 11 at 1023, 12 at 2047)
// or the old form of early writers (least significant bit first, the width
// growing at 512, 1024, 2048), chosen per strip from its first two bytes
// (a zero byte and then one with bit 0 set is the old form). The string table holds at most 4096 entries:
// once it is full no entry is added until the next Clear, and a code may
// name only an existing entry or, as the string being defined, the entry
// about to be added; every other code, and a first code that is not Clear,
// throws "Read error!". After EndOfInformation the rest of every request is
// zeros, not counted in the result: a strip or tile whose codes end before
// the rows its reader asks for is a short read, as with every other codec
// (an image described far larger than its data is refused, not filled with
// black). A string longer than the space left is delivered over several
// calls. The file ending throws "Read error!".
//
// Encoding is a compress-style encoder (a 9001-slot hash table, Clear when
// the codes are used up or the compression ratio falls) that always writes
// the TIFF 6.0 form; the first byte of a strip writes Clear, Finish writes
// the pending code and EndOfInformation and leaves the codec ready for the
// next strip.

#include "fileformat/codecs/TiffCodec.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

class TiffLZWCodec : public TiffCodec {
public:
    explicit TiffLZWCodec(TiffFileStruct* file);

    void Reset() override;
    int32_t Finish() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;

    static constexpr int kTableSize = 4096;

private:
    struct Entry {
        // A string of at most 8 bytes itself, first byte lowest (0 for
        // longer strings, which are spelled out along their prefixes).
        uint64_t bytes;
        int32_t prefix; // entry of the string without its last byte; -1 for single bytes
        uint16_t length;
        uint8_t firstByte;
        uint8_t lastByte;
    };

    // Writes the string of the entry into out (room for `room` bytes);
    // returns the bytes written and keeps the rest pending.
    uint32_t deliver(int32_t entry, uint8_t* out, uint32_t room);
    // Steps of the decoder's loop, inlined into it so that its state stays
    // in registers: the string a code names (its entry, length, first byte
    // and packed bytes), the table extended by the entry the code defines
    // ("Read error!" for a code that names none); a string written at out,
    // the request ending at end.
    [[gnu::always_inline]] inline void extendTable(uint32_t code, int32_t previous, uint32_t prevLength,
                                                   uint8_t prevFirst, uint64_t prevBytes, uint32_t& tableSize,
                                                   int32_t& entry, uint32_t& length, uint8_t& first,
                                                   uint64_t& packed);
    [[gnu::always_inline]] inline uint8_t* writeString(int32_t entry, uint32_t length, uint8_t first,
                                                       uint64_t packed, uint8_t* out, uint8_t* end);
    // The bits the decoder's codes come from.
    template <bool OldStyle>
    struct CodeBits;
    // Decodes codes into out from `produced` until `wanted` bytes are there
    // or the data end; returns the bytes there.
    template <bool OldStyle>
    uint32_t decodeCodes(uint8_t* out, uint32_t produced, uint32_t wanted);
    void startEncoder();
    void putCode(uint32_t code);

    // Decoder.
    std::array<Entry, kTableSize> m_table{};
    uint32_t m_tableSize = 258;
    int32_t m_previous = -1;
    std::vector<uint8_t> m_pending;
    size_t m_pendingAt = 0;
    uint64_t m_bitBuffer = 0;
    int m_bitCount = 0;
    uint32_t m_codeWidth = 9;
    bool m_oldStyle = false;
    bool m_ended = false;
    bool m_started = false;

    // Encoder: its state between the calls of a strip (the code width is
    // m_codeWidth), copied into a local for each call's loop.
    struct EncoderState {
        uint32_t inCount = 0;
        uint32_t outCount = 0;
        uint32_t ratio = 0;
        uint32_t checkpoint = 10000;
        uint32_t maxCode = 511;
        uint32_t prefix = 0xFFFF; // none: the strip's first byte comes next
        uint32_t nextCode = 258;
        uint32_t outBits = 0;
        int outCountBits = 0;
    };
    EncoderState m_encoder;
    std::vector<int32_t> m_hashKeys;
    std::vector<uint16_t> m_hashCodes;
    std::vector<uint8_t> m_out;
};

} // namespace Pelor::Document::FileFormat::Codecs
