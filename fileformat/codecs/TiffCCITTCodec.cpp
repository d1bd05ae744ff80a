// Fax rows of T.4 and T.6: code tables, the bit reader, one- and
// two-dimensional rows.

#include "fileformat/codecs/TiffCCITTCodec.h"

#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/tiff/TiffFileStruct.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstring>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

struct Code {
    int run;
    const char* bits;
};

// T.4 table 2: terminating codes, runs 0 to 63.
constexpr Code kWhiteTerminating[] = {
    {0, "00110101"},  {1, "000111"},    {2, "0111"},      {3, "1000"},      {4, "1011"},      {5, "1100"},
    {6, "1110"},      {7, "1111"},      {8, "10011"},     {9, "10100"},     {10, "00111"},    {11, "01000"},
    {12, "001000"},   {13, "000011"},   {14, "110100"},   {15, "110101"},   {16, "101010"},   {17, "101011"},
    {18, "0100111"},  {19, "0001100"},  {20, "0001000"},  {21, "0010111"},  {22, "0000011"},  {23, "0000100"},
    {24, "0101000"},  {25, "0101011"},  {26, "0010011"},  {27, "0100100"},  {28, "0011000"},  {29, "00000010"},
    {30, "00000011"}, {31, "00011010"}, {32, "00011011"}, {33, "00010010"}, {34, "00010011"}, {35, "00010100"},
    {36, "00010101"}, {37, "00010110"}, {38, "00010111"}, {39, "00101000"}, {40, "00101001"}, {41, "00101010"},
    {42, "00101011"}, {43, "00101100"}, {44, "00101101"}, {45, "00000100"}, {46, "00000101"}, {47, "00001010"},
    {48, "00001011"}, {49, "01010010"}, {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"},
    {54, "00100101"}, {55, "01011000"}, {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"},
    {60, "01001011"}, {61, "00110010"}, {62, "00110011"}, {63, "00110100"},
};

constexpr Code kBlackTerminating[] = {
    {0, "0000110111"},    {1, "010"},           {2, "11"},            {3, "10"},
    {4, "011"},           {5, "0011"},          {6, "0010"},          {7, "00011"},
    {8, "000101"},        {9, "000100"},        {10, "0000100"},      {11, "0000101"},
    {12, "0000111"},      {13, "00000100"},     {14, "00000111"},     {15, "000011000"},
    {16, "0000010111"},   {17, "0000011000"},   {18, "0000001000"},   {19, "00001100111"},
    {20, "00001101000"},  {21, "00001101100"},  {22, "00000110111"},  {23, "00000101000"},
    {24, "00000010111"},  {25, "00000011000"},  {26, "000011001010"}, {27, "000011001011"},
    {28, "000011001100"}, {29, "000011001101"}, {30, "000001101000"}, {31, "000001101001"},
    {32, "000001101010"}, {33, "000001101011"}, {34, "000011010010"}, {35, "000011010011"},
    {36, "000011010100"}, {37, "000011010101"}, {38, "000011010110"}, {39, "000011010111"},
    {40, "000001101100"}, {41, "000001101101"}, {42, "000011011010"}, {43, "000011011011"},
    {44, "000001010100"}, {45, "000001010101"}, {46, "000001010110"}, {47, "000001010111"},
    {48, "000001100100"}, {49, "000001100101"}, {50, "000001010010"}, {51, "000001010011"},
    {52, "000000100100"}, {53, "000000110111"}, {54, "000000111000"}, {55, "000000100111"},
    {56, "000000101000"}, {57, "000001011000"}, {58, "000001011001"}, {59, "000000101011"},
    {60, "000000101100"}, {61, "000001011010"}, {62, "000001100110"}, {63, "000001100111"},
};

// T.4 table 3: make-up codes.
constexpr Code kWhiteMakeup[] = {
    {64, "11011"},       {128, "10010"},      {192, "010111"},     {256, "0110111"},    {320, "00110110"},
    {384, "00110111"},   {448, "01100100"},   {512, "01100101"},   {576, "01101000"},   {640, "01100111"},
    {704, "011001100"},  {768, "011001101"},  {832, "011010010"},  {896, "011010011"},  {960, "011010100"},
    {1024, "011010101"}, {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"},
    {1664, "011000"},    {1728, "010011011"},
};

constexpr Code kBlackMakeup[] = {
    {64, "0000001111"},      {128, "000011001000"},   {192, "000011001001"},   {256, "000001011011"},
    {320, "000000110011"},   {384, "000000110100"},   {448, "000000110101"},   {512, "0000001101100"},
    {576, "0000001101101"},  {640, "0000001001010"},  {704, "0000001001011"},  {768, "0000001001100"},
    {832, "0000001001101"},  {896, "0000001110010"},  {960, "0000001110011"},  {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
    {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Make-up codes common to both colours.
constexpr Code kCommonMakeup[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

constexpr const char* kEol = "000000000001";

// The one-dimensional extension code, 000000001 and three bits naming the
// extension (111: uncompressed mode).
constexpr const char* kExtensions[] = {"000000001000", "000000001001", "000000001010", "000000001011",
                                       "000000001100", "000000001101", "000000001110", "000000001111"};

enum Kind : uint8_t { Invalid = 0, Terminating, Makeup, Eol, Extension };

struct RunEntry {
    uint8_t kind = Invalid;
    uint8_t length = 0;
    uint16_t run = 0;
};

template <int Bits>
struct RunTable {
    std::array<RunEntry, size_t(1) << Bits> entries{};

    void add(const char* bits, Kind kind, int run)
    {
        const int length = int(std::strlen(bits));
        uint32_t code = 0;
        for (int i = 0; i < length; ++i)
            code = code << 1 | uint32_t(bits[i] - '0');
        const uint32_t first = code << (Bits - length);
        const uint32_t last = (code + 1) << (Bits - length);
        for (uint32_t i = first; i < last; ++i)
            entries[i] = RunEntry{uint8_t(kind), uint8_t(length), uint16_t(run)};
    }
};

template <int Bits, size_t N, size_t M>
RunTable<Bits> makeRunTable(const Code (&terminating)[N], const Code (&makeup)[M])
{
    RunTable<Bits> table;
    for (const Code& c : terminating)
        table.add(c.bits, Terminating, c.run);
    for (const Code& c : makeup)
        table.add(c.bits, Makeup, c.run);
    for (const Code& c : kCommonMakeup)
        table.add(c.bits, Makeup, c.run);
    table.add(kEol, Eol, 0);
    for (const char* code : kExtensions)
        table.add(code, Extension, 0);
    return table;
}

const RunTable<12>& whiteTable()
{
    static const RunTable<12> table = makeRunTable<12>(kWhiteTerminating, kWhiteMakeup);
    return table;
}

const RunTable<13>& blackTable()
{
    static const RunTable<13> table = makeRunTable<13>(kBlackTerminating, kBlackMakeup);
    return table;
}

// Two-dimensional modes by their codes (T.4 table 4).
enum class Mode { Pass, Horizontal, Vertical, Extension, Eol, Invalid };

struct ModeEntry {
    Mode mode = Mode::Invalid;
    int length = 0;
    int delta = 0;
};

// The mode whose code begins the 7 bits given (the first most
// significant); Invalid for 0000000, with which only an EOL begins.
ModeEntry modeOf(uint32_t bits)
{
    if (bits & 0x40)
        return {Mode::Vertical, 1, 0};
    if ((bits >> 4) == 0x3)
        return {Mode::Vertical, 3, 1};
    if ((bits >> 4) == 0x2)
        return {Mode::Vertical, 3, -1};
    if ((bits >> 4) == 0x1)
        return {Mode::Horizontal, 3, 0};
    if ((bits >> 3) == 0x1)
        return {Mode::Pass, 4, 0};
    if ((bits >> 1) == 0x3)
        return {Mode::Vertical, 6, 2};
    if ((bits >> 1) == 0x2)
        return {Mode::Vertical, 6, -2};
    if (bits == 0x3)
        return {Mode::Vertical, 7, 3};
    if (bits == 0x2)
        return {Mode::Vertical, 7, -3};
    if (bits == 0x1) // 0000001 and three bits naming the extension
        return {Mode::Extension, 10, 0};
    return {};
}

} // namespace

TiffCCITTCodec::TiffCCITTCodec(TiffFileStruct* file) : TiffCodec(file)
{
    whiteTable();
    blackTable();
}

void TiffCCITTCodec::Reset()
{
    DropInput();
    m_bits = 0;
    m_bitCount = 0;
    m_padBits = 0;
    m_consumed = 0;
    m_eolSeen = false;
    m_current.clear();
    m_reference.clear();
}

void TiffCCITTCodec::refill(int n)
{
    while (m_bitCount < n) {
        uint8_t byte = 0;
        if (InputLeft() > 0 || MoreInput()) {
            byte = bitOrderTable[InputNext()[0]];
            TakeInput(1);
        } else {
            m_padBits += 8;
        }
        m_bits = (m_bits << 8) | byte;
        m_bitCount += 8;
    }
}

uint32_t TiffCCITTCodec::peekBits(int n)
{
    if (m_bitCount < n)
        refill(n);
    return uint32_t(m_bits >> (m_bitCount - n)) & ((1u << n) - 1);
}

void TiffCCITTCodec::skipBits(int n)
{
    if (m_bitCount < n)
        refill(n);
    m_bitCount -= n;
    m_consumed += uint64_t(n);
    if (m_bitCount < m_padBits)
        ThrowReadError();
}

void TiffCCITTCodec::alignTo(int bits)
{
    const int over = int(m_consumed % uint64_t(bits));
    if (over != 0)
        skipBits(bits - over);
}

int TiffCCITTCodec::decodeRun(bool black)
{
    int total = 0;
    for (int step = 0; step < 64; ++step) {
        const RunEntry& e = black ? blackTable().entries[peekBits(13)] : whiteTable().entries[peekBits(12)];
        if (e.kind == Invalid) {
            // No code in what the file still holds: the data have ended.
            if (m_padBits > 0)
                ThrowReadError();
            // The next row starts at the next bit.
            skipBits(1);
            return -2;
        }
        skipBits(e.length);
        if (e.kind == Eol)
            return -1;
        if (e.kind == Extension)
            return -2;
        total += e.run;
        if (e.kind == Terminating)
            return total;
    }
    return -2;
}

bool TiffCCITTCodec::pushChange(int64_t position)
{
    const int32_t at = int32_t(std::clamp<int64_t>(position, 0, int64_t(blockWidth)));
    if (m_current.size() > size_t(blockWidth) + 1)
        return false;
    m_current.push_back(at);
    return true;
}

TiffCCITTCodec::RowEnd TiffCCITTCodec::decode1DRow()
{
    m_current.clear();
    int64_t a0 = 0;
    bool black = false;
    int whiteRun = 0;
    while (a0 < int64_t(blockWidth)) {
        const int run = decodeRun(black);
        if (run == -1) {
            m_eolSeen = true;
            return RowEnd::Eol;
        }
        if (run < 0)
            return RowEnd::Invalid;
        a0 += run;
        if (!pushChange(a0))
            return RowEnd::Invalid;
        // A white run of 0 and a black run of 0 are dropped together.
        if (black && run == 0 && whiteRun == 0) {
            m_current.pop_back();
            m_current.pop_back();
        }
        whiteRun = run;
        black = !black;
    }
    return a0 > int64_t(blockWidth) ? RowEnd::Overshoot : RowEnd::Complete;
}

int64_t TiffCCITTCodec::referenceAt(size_t i) const
{
    return i < m_reference.size() ? int64_t(m_reference[i]) : int64_t(int32_t(blockWidth));
}

// b1: the first change of the reference row right of a0 to the colour
// opposite to the current one (even index: to black); b2 the change after
// it. a0 only moves right, so the search goes on from the last one (hint).
size_t TiffCCITTCodec::referenceChange(int64_t a0, bool black, size_t& hint) const
{
    size_t i = hint;
    while (i < m_reference.size() && int64_t(m_reference[i]) <= a0)
        ++i;
    hint = i;
    if (i < m_reference.size() && (i & 1) != (black ? 1u : 0u))
        ++i;
    return i;
}

// The horizontal mode's two runs from a0, which moves past them; false when
// they end the row: a code not taken or an EOL (an EOL in the middle of a
// row ends it; T.4's next row follows that EOL), or more changes than the
// row holds.
bool TiffCCITTCodec::horizontalRuns(int64_t& a0, bool black)
{
    const int r1 = decodeRun(black);
    const int r2 = r1 < 0 ? r1 : decodeRun(!black);
    if (r2 < 0) {
        if (r2 == -1)
            m_eolSeen = true;
        return false;
    }
    const int64_t start = a0 < 0 ? 0 : a0;
    const int64_t a1 = start + r1;
    const int64_t a2 = a1 + r2;
    if (!pushChange(a1) || !pushChange(a2))
        return false;
    a0 = a2;
    return true;
}

TiffCCITTCodec::RowEnd TiffCCITTCodec::decode2DRow()
{
    m_current.clear();
    const int32_t width = int32_t(blockWidth);
    int64_t a0 = -1;
    bool black = false;
    size_t hint = 0;
    while (a0 < width) {
        const size_t b1At = referenceChange(a0, black, hint);
        const int64_t b1 = referenceAt(b1At);
        const int64_t b2 = referenceAt(b1At + 1);
        ModeEntry mode = modeOf(peekBits(7));
        if (mode.mode == Mode::Invalid && peekBits(12) == 0x001)
            mode = {Mode::Eol, 12, 0};
        switch (mode.mode) {
        case Mode::Pass:
            skipBits(mode.length);
            a0 = b2;
            break;
        case Mode::Horizontal:
            skipBits(mode.length);
            if (!horizontalRuns(a0, black))
                return RowEnd::Invalid;
            break;
        case Mode::Vertical: {
            skipBits(mode.length);
            const int64_t a1 = b1 + mode.delta;
            if (a1 < (a0 < 0 ? 0 : a0) || a1 > width || !pushChange(a1))
                return RowEnd::Invalid;
            a0 = a1;
            black = !black;
            break;
        }
        case Mode::Eol:
            skipBits(12);
            m_eolSeen = true;
            return RowEnd::Eol;
        case Mode::Invalid:
            if (m_padBits > 0)
                ThrowReadError();
            // The next row starts at the next bit.
            skipBits(1);
            return RowEnd::Invalid;
        case Mode::Extension:
            skipBits(mode.length);
            return RowEnd::Invalid;
        }
    }
    return a0 > width ? RowEnd::Overshoot : RowEnd::Complete;
}

void TiffCCITTCodec::noteDamagedRow(RowEnd end)
{
    if (end == RowEnd::Complete)
        return;
    if (end == RowEnd::Overshoot) {
        if (m_overshootNoted)
            return;
        m_overshootNoted = true;
        file->NoteDamage(QStringLiteral("fax data: the runs of a row go past its width (the codes do not add up "
                                        "to the row); the row is cut at its width"));
        return;
    }
    if (m_damageNoted)
        return;
    m_damageNoted = true;
    file->NoteDamage(QStringLiteral("fax data: a row ends early on a code the decoder does not take (an invalid or "
                                    "extension code such as uncompressed mode, or a misplaced EOL); the rest of "
                                    "that row keeps its colour"));
}

void TiffCCITTCodec::writeRow(uint8_t* row) const
{
    std::memset(row, 0, size_t(rowBytes));
    const int32_t width = int32_t(blockWidth);
    for (size_t k = 0; k < m_current.size(); k += 2) {
        const int32_t from = m_current[k];
        const int32_t to = k + 1 < m_current.size() ? m_current[k + 1] : width;
        for (int32_t x = from; x < std::min(to, width); ++x)
            row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
}

void TiffCCITTCodec::keepAsReference() { m_reference = m_current; }

template <class DecodeRow>
int64_t TiffCCITTCodec::decodeRows(void* buffer, int32_t count, DecodeRow decodeRow)
{
    return DecodeWholeRows(buffer, count, [&](uint8_t* out) {
        if (!decodeRow())
            return false;
        writeRow(out);
        return true;
    });
}

// Rows of modified Huffman runs begin on a byte (or word) boundary: the
// bits after a row are dropped when the next row begins, so a strip's last
// row needs no padding.
int64_t TiffCCITTRLECodec::DecodeBytes(void* buffer, int32_t count)
{
    return decodeRows(buffer, count, [this] {
        alignTo(8);
        noteDamagedRow(decode1DRow());
        return true;
    });
}

int64_t TiffCCITTRLEWCodec::DecodeBytes(void* buffer, int32_t count)
{
    return decodeRows(buffer, count, [this] {
        alignTo(16);
        noteDamagedRow(decode1DRow());
        return true;
    });
}

TiffCCITT_T4Codec::TiffCCITT_T4Codec(TiffFileStruct* file) : TiffCCITTCodec(file), t4Options(file->t4Options) {}

void TiffCCITT_T4Codec::synchronise()
{
    if (m_eolSeen) {
        m_eolSeen = false;
        return;
    }
    // A row that does not begin with an EOL is searched past for the next
    // one; where the data end first, the rows have no EOL codes to tell
    // them apart by, and that is the cause.
    const bool searched = peekBits(11) != 0;
    try {
        while (peekBits(11) != 0)
            skipBits(1);
        while (peekBits(8) == 0)
            skipBits(8);
        while (peekBits(1) == 0)
            skipBits(1);
        skipBits(1);
    } catch (const FileFormatError&) {
        m_withoutEol = searched;
        throw;
    }
}

int64_t TiffCCITT_T4Codec::DecodeBytes(void* buffer, int32_t count)
{
    const int64_t rows = decodeRows(buffer, count, [this] {
        synchronise();
        if (!(t4Options & 1)) {
            noteDamagedRow(decode1DRow());
            return true;
        }
        const bool oneDimensional = peekBits(1) == 1;
        skipBits(1);
        noteDamagedRow(oneDimensional ? decode1DRow() : decode2DRow());
        keepAsReference();
        return true;
    });
    if (m_withoutEol) {
        m_withoutEol = false;
        damaged(QStringLiteral("fax data: the row begins with no EOL code (eleven 0 bits and a 1) and none follows; "
                               "Group 3 rows without EOL codes are not read"));
    }
    return rows;
}

int64_t TiffCCITT_T6Codec::DecodeBytes(void* buffer, int32_t count)
{
    return decodeRows(buffer, count, [this] {
        const RowEnd end = decode2DRow();
        if (end == RowEnd::Eol)
            return false;
        noteDamagedRow(end);
        keepAsReference();
        return true;
    });
}

} // namespace Pelor::Document::FileFormat::Codecs
