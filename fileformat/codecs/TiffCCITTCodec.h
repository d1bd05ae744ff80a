#pragma once

// The bilevel fax codings of TIFF, read only: modified Huffman runs with
// rows aligned to bytes (compression 2) or to 16-bit words (32771), T.4 with
// EOL codes and, with T4Options bit 0, two-dimensional rows (3), and T.6
// two-dimensional rows (4). The run-length codes and the two-dimensional
// modes are those of ITU-T T.4 and T.6.
//
// The bits of the coded stream come from each byte starting at its most
// significant bit (FillOrder 1) or its least significant bit (FillOrder 2).
// A row is a list of changing elements (where the colour flips, starting
// white; a run of length 0 is two changes at one place); it is written as
// bits most significant first, white 0 and black 1, into a row cleared
// first, never past the segment width. The first row of a strip refers to
// an all-white row. A one-dimensional row drops a white run of 0 that a
// black run of 0 follows; two-dimensional rows keep every run, as the next
// row is coded against them (a row that begins with the horizontal mode
// "0, 0" gives the next row's first changing element at 0).
//
// Bad data end only the row they are in: an invalid code (the next row
// starts at the bit after its first), an extension code (taken whole: the
// ten bits 0000001xxx of two-dimensional rows, the twelve 000000001xxx of
// one-dimensional runs, the uncompressed mode's escape among them, which is
// not decoded), a misplaced EOL (taken, so T.4 starts the next row after
// it), a vertical mode that points outside the row or before the last
// change, or more changes than a row can hold end the row there (the rest
// keeps the current colour) and decoding goes on with the next row (at the
// next EOL for T.4); the first such row of a read is noted as damage on the
// structure (BaseReadWrite::NoteDamage). A row whose runs add up to more
// than its width (flipped bits make such codes) is cut at the width, and
// the first such row of a read is noted as damage too. T.6 stops at its
// end-of-block code. Data that end before the requested rows give the rows
// completed (a short count).

#include "fileformat/codecs/TiffCodec.h"

#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

class TiffCCITTCodec : public TiffCodec {
public:
    explicit TiffCCITTCodec(TiffFileStruct* file);

    void Reset() override;

protected:
    // How a row ended: at its width, on an EOL, on a code not taken, or
    // past its width (its runs add up to more than the row).
    enum class RowEnd { Complete, Eol, Invalid, Overshoot };

    // The rows of a request: `decodeRow` decodes one into m_current and
    // returns false when the request stops before that row.
    template <class DecodeRow>
    int64_t decodeRows(void* buffer, int32_t count, DecodeRow decodeRow);

    RowEnd decode1DRow();
    RowEnd decode2DRow();
    // The reference row's change i, the row's width past its last.
    int64_t referenceAt(size_t i) const;
    size_t referenceChange(int64_t a0, bool black, size_t& hint) const;
    bool horizontalRuns(int64_t& a0, bool black);
    // Notes the first row of the read that ended before its width, and the
    // first whose runs went past it.
    void noteDamagedRow(RowEnd end);
    void writeRow(uint8_t* row) const;
    // The finished row becomes the reference of the next.
    void keepAsReference();

    uint32_t peekBits(int n);
    void skipBits(int n);
    void alignTo(int bits);
    // The total run of one colour (make-up codes and a terminating code);
    // -1 for an EOL, -2 for an invalid or extension code.
    int decodeRun(bool black);
    bool pushChange(int64_t position);

    std::vector<int32_t> m_current;
    std::vector<int32_t> m_reference;
    bool m_eolSeen = false;

private:
    void refill(int n);

    uint64_t m_bits = 0;
    int m_bitCount = 0;
    // Zero bits added after the end of the file; taking one of them is a
    // read error.
    int m_padBits = 0;
    uint64_t m_consumed = 0;
    bool m_damageNoted = false;
    bool m_overshootNoted = false;
};

class TiffCCITTRLECodec : public TiffCCITTCodec {
public:
    using TiffCCITTCodec::TiffCCITTCodec;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
};

class TiffCCITTRLEWCodec : public TiffCCITTCodec {
public:
    using TiffCCITTCodec::TiffCCITTCodec;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
};

class TiffCCITT_T4Codec : public TiffCCITTCodec {
public:
    explicit TiffCCITT_T4Codec(TiffFileStruct* file);
    int64_t DecodeBytes(void* buffer, int32_t count) override;

    uint32_t t4Options;

private:
    // Passes the EOL code that begins a row (and the fill before it); a
    // strip whose rows have none is refused naming that.
    void synchronise();
    // The data ended while a row that began with no EOL searched for one.
    bool m_withoutEol = false;
};

class TiffCCITT_T6Codec : public TiffCCITTCodec {
public:
    using TiffCCITTCodec::TiffCCITTCodec;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
};

} // namespace Pelor::Document::FileFormat::Codecs
