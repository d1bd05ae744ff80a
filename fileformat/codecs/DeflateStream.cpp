// One zlib stream deflated in pieces on the job pool; see the header.

#include "fileformat/codecs/DeflateStream.h"

#include "app/JobsPool.h"
#include "fileformat/core/FileFormatError.h"

#include <QString>

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

// zlib's window: the input a piece may refer back to.
constexpr size_t kDeflateWindow = size_t(32) << 10;

// Pieces handed on at a time, per worker (of the larger pieces of a
// stream that may take runs, half as many): with one per worker the stream
// would wait for its oldest piece while the workers done with theirs idle.
constexpr size_t kPiecesPerWorker = 4;

// The run-length choice (see the header): the levels it serves, the pieces
// deflated both ways whatever the parse says, and the margins of the
// parse's verdict.
constexpr int kRunsFirstLevel = 1;
constexpr int kRunsLastLevel = 9;
constexpr size_t kBothWaysRatio = 32;
// A piece takes runs where the quick parse's matches come out at least
// this much over runs' bits (the matches' bits over runs' at least 1 plus
// the margin), else the level. The parse takes every match of 4 bytes or
// more that the latest places show and misses the longer ones that the
// level's chain of places finds, the more the higher the level. Measured on
// the filtered rows of 51 photographs, textures and made pictures (noise of
// 2 to 256 values, dithers, tokens, tiles, pictures made to bait the
// choice) and of 27 paintings of 12 megapixels in the nine styles (1,130
// pieces of 1 MiB or less, each deflated at every level and with runs):
// with these margins no picture's pieces that took runs came out over the
// level's bytes of them. Half a point to a point less put a picture over
// (by 0.03 % at 3, 0.1 % at 5, 0.2 % at 6, 0.9 % at 7: a pastel's rows and
// noise of three values); at 8 and 9 a watercolour's rows, whose level
// finds the repeats of the paper's grain that the latest places miss, came
// 0.4 and 0.8 % over at 16 % (up to 2.4 and 4.1 % with the 9 and 11 % of
// before). At 1 and 2, whose short search finds fewer of the matches than
// the parse does, 2 % (measured with the samples below on 1,291 pieces:
// those of 30 pictures of 12 megapixels, 27 of them paintings in the nine
// styles, beside the made kinds, the test photographs and textures, a page
// of text, a screen of a program's window, a chart; no picture's pieces
// that took runs came out over the level's bytes of them at 0 or 1 %, at
// -2 % the points painting's did by 0.2 % at 2).
double runsMargin(int level)
{
    static constexpr double kMargins[10] = {0, 0.02, 0.02, 0.02, 0.02, 0.02, 0.04, 0.075, 0.18, 0.18};
    return kMargins[level < 0 ? 6 : std::min(level, 9)];
}
// At the levels that take the fastest way, a piece that may take runs takes
// literals alone where the matches come out this much over their bits (or
// more), though runs cost fewer: -4 % at 1, whose search of 4 places of 3
// bytes, taking the first match, makes two-valued noise 24 % over runs
// (the parse: 5 %), 4 % at 2. Of the 1,291 pieces, no picture came out over
// the level's bytes of it at 1 with -6 %, at 2 with 0 % the points
// painting did (by 0.3 %); with 2 % at 2 a picture made to bait the choice
// (tests/fileformat/RunBaitPicture.h, 4095 x 1024) came out 1.3 % over
// zlib's stream of it, with 4 % 2 % under.
double literalsMargin(int level) { return level <= 1 ? -0.04 : 0.04; }
// The level without parsing on where the stretches so far show the
// matches this much under runs (line art, textures, few-valued repeats):
// taking the level never comes out over the level's, so only the choice of
// runs needs the whole piece. Of the 1,130 pieces above, none that showed
// this after a stretch but not at its end took runs at the end (with 2 %,
// one did: a pastel's first piece); 69 of them were parsed whole with 8 %.
// The first stretch is 16 KiB, the others 64 KiB: where the level wins, a
// small picture's piece is parsed no further than it has to be (with a
// first stretch of 16 KiB as of 64 KiB, only that pastel's piece would
// have taken runs).
constexpr double kLevelMargin = 0.03;
// At 3 to 9, the level too where a stretch after the first shows the
// matches more than kUnderMargin short of the level's margin over runs.
// On the 138 pieces of the write benchmark's pictures (the made kinds, the
// test photographs, the bait) and of the test data's PNGs, textures and
// painting, the matches over runs rose by at most 1.5 % after the first
// 80 KiB (16-valued noise; up to 8 % after the first 16 KiB), and no piece
// so far under the margin there took runs at its end. Such pieces (a
// dithered ramp at 3 to 9, small photographs and noise of 3 to 16 values
// at 7 to 9) were parsed whole for the level, the parse a third to a half
// of zlib's search beside it; taking the level never comes out over the
// level's.
constexpr double kUnderMargin = 0.02;
constexpr size_t kFirstStretch = size_t(16) << 10;
constexpr size_t kParseStretch = size_t(64) << 10;
// Runs where the parse's matches beyond runs cover less than this share of
// the piece (1/32) and cost at most kFewMatchesUnder fewer bits than runs:
// noise of 32 to 256 values, where the level's stream came out 0 to 5 %
// over runs'. A 16-bit photograph's grain with alpha, whose matches beyond
// runs cover next to nothing, priced its matches 0.003 % under runs and
// took the level; with literals alone its image data is 1 to 2 % under
// zlib's stream at every level.
constexpr size_t kFewMatches = 32;
constexpr double kFewMatchesUnder = 0.002;

// Samples of a piece: a stretch of kSampleBytes for each kSampleSpacing of
// it, 2 to kSamples of them, spread evenly (the first at its start, the
// last at its end), each parsed with up to kSampleWindow bytes before it as
// its window, their symbols priced together (0.25 ns a byte of a piece of
// 1 MiB, a tenth of the parse of the whole piece on a photograph's rows;
// twice that on pieces under 512 KiB). With a sample each 128 KiB, the
// pieces of 256 KiB of the bait pictures of 4095 x 64 had two, which
// foretold their runs 16 % under what they came to: past kSampleTolerance,
// each was deflated both ways, 1.7 of zlib's time at 2 (0.9 with a sample
// each 64 KiB). Of the 1,291 pieces above, the samples' verdict and the
// whole piece's differed on 1 to 3 % of the bytes at each level, and with
// the samples' verdict alone no picture came out over the level's bytes of
// it (at the level's margins) but a photograph scaled up, 0.3 % at 6, as
// with the whole parse (0.5 %); windows of 32 KiB cost a third more and
// changed nothing. Pieces of kSampledPieceBytes or less are parsed whole,
// at 3 to 9 those under kSampledPieceBytesAbove (samples of each 64 KiB
// with their windows cost a piece of 192 KiB a third of its parse where
// the parse of its first stretch sends it to the level, and 16-valued
// noise of 175 KiB a picture, whose samples came out under the margin at
// 6, lost runs 11 % smaller than the level at 0.45 of its time).
constexpr size_t kSamples = 8;
constexpr size_t kSampleSpacing = size_t(64) << 10;
constexpr size_t kSampleBytes = size_t(4) << 10;
constexpr size_t kSampleWindow = size_t(16) << 10;
constexpr size_t kSampledPieceBytes = size_t(64) << 10;
constexpr size_t kSampledPieceBytesAbove = size_t(512) << 10;
// Samples that plainly show the level (see sampledParse): the first two,
// their matches a quarter or more under the fewer of runs' and the literals'
// bits.
constexpr size_t kPlainSamples = 2;
constexpr double kPlainLevel = 0.25;
// The levels whose pieces take runs or literals alone on their samples'
// verdict: there the whole parse costs more than the level's search saves
// (zlib's level 1 deflates a photograph's rows at 9 ns a byte, its
// Huffman-only coding at 5, the whole parse takes 2 to 4.7). At the levels
// after them the samples send a piece to the level (which never comes out
// over the level's bytes), and a piece they show taking runs is parsed
// whole before it does.
constexpr int kSampledLastLevel = 2;
// At 3 to 9, samples that plainly show runs spare a piece the whole parse of
// its matches: their matches kPlainRunsMargin or more over the level's
// margin over runs' bits, or reaching less than 1/kPlainFewMatches of the
// samples beyond runs at no fewer bits (noise of many values), where the
// whole piece's runs come to within kLikeSamples of the bits its samples'
// runs foretold. The whole parse of the matches was a third of the write of
// a photograph's rows at 6 (its samples' matches 7.4 to 8.2 % over runs,
// the whole pieces' 9 %; their runs' bits within 0.7 % of the samples');
// a piece whose runs come out otherwise (a band of text or line art
// between the photograph's rows) is parsed whole as before.
constexpr double kPlainRunsMargin = 0.03;
constexpr size_t kPlainFewMatches = 128;
constexpr double kLikeSamples = 0.01;
// A piece deflated on its samples' verdict whose stream comes out more
// than this share off what the samples foretold is not like its samples (a
// band of text or line art between a photograph's rows, say): it is
// deflated at the level too and the smaller kept. Of the 1,291 pieces, 3 %
// of the bytes that took runs at 1 and 2 were so (paintings' pieces whose
// sky and ground differ), all of them smaller with runs anyway.
constexpr double kSampleTolerance = 0.125;

// A piece of a stream that may take runs grows by a piece's bytes, to at
// most kLargestPieceBytes, where the quick parse of its last
// kGrowthProbeBytes (with the window before them) prices them at
// 1/kGrowthRatio of their bits or less.
constexpr size_t kLargestPieceBytes = size_t(16) << 20;
constexpr size_t kGrowthProbeBytes = size_t(16) << 10;
constexpr double kGrowthRatio = 32.0;

// The longest match deflate codes.
constexpr size_t kMaxMatch = 258;

uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// How many of the first `most` bytes at a and at b agree.
size_t matchLength(const uint8_t* a, const uint8_t* b, size_t most)
{
    size_t length = 0;
    for (; length + 8 <= most; length += 8)
        if (const uint64_t differ = load64(a + length) ^ load64(b + length); differ != 0)
            return length + size_t(__builtin_ctzll(differ)) / 8;
    while (length < most && a[length] == b[length])
        ++length;
    return length;
}

// Deflate's length code (0 to 28, for the symbols 257 to 285) of each match
// length.
struct LengthCodes {
    uint8_t of[kMaxMatch + 1] = {};
    constexpr LengthCodes()
    {
        constexpr int kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        for (int length = 0; length <= int(kMaxMatch); ++length) {
            int code = 28;
            while (code > 0 && kBase[code] > length)
                --code;
            of[length] = uint8_t(code);
        }
    }
};
constexpr LengthCodes kLengthCodes;

// The symbols of a parse (literals and matches of a length at a distance)
// counted as a deflate block codes them, and what Huffman codes of those
// counts take: each symbol the length of its code (1 to 15 bits, as
// deflate's codes are), and the extra bits of the lengths and distances.
// The code lengths, not the symbols' information: on few-valued bytes the
// two differ most (two literals of about half the bytes each carry about a
// bit of information, where a code must give one of them 2 bits), and runs'
// parse priced at the information came out 11 to 13 % under zlib's stream.
class ParseTally {
public:
    void literal(uint8_t byte) { ++m_literalsAndLengths[byte]; }
    // Adds counts of the literal bytes.
    void literals(const uint32_t* counts)
    {
        for (size_t b = 0; b < 256; ++b)
            m_literalsAndLengths[b] += counts[b];
    }
    // Adds another parse's symbols (of another stretch of the same input).
    void add(const ParseTally& other)
    {
        for (size_t i = 0; i < 286; ++i)
            m_literalsAndLengths[i] += other.m_literalsAndLengths[i];
        for (size_t i = 0; i < 30; ++i)
            m_distances[i] += other.m_distances[i];
        m_extraBits += other.m_extraBits;
    }
    void match(size_t length, size_t distance)
    {
        static constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        const uint8_t code = kLengthCodes.of[length];
        ++m_literalsAndLengths[257 + code];
        m_extraBits += kLengthExtra[code];
        // Distances 1 to 4 have a code each, then two codes a power of two.
        if (distance <= 4) {
            ++m_distances[distance - 1];
        } else {
            const unsigned top = 31u - unsigned(__builtin_clz(unsigned(distance - 1)));
            ++m_distances[2 * top + (((distance - 1) >> (top - 1)) & 1u)];
            m_extraBits += top - 1;
        }
    }
    double bits() const
    {
        // The end of the block is a symbol too.
        uint32_t literalsAndLengths[286];
        std::copy(std::begin(m_literalsAndLengths), std::end(m_literalsAndLengths), literalsAndLengths);
        ++literalsAndLengths[256];
        return codedBits(literalsAndLengths, 286) + codedBits(m_distances, 30) + double(m_extraBits);
    }

private:
    // The bits of the symbols as Huffman codes of their counts take them,
    // the codes at most 15 bits long as deflate's are (the weights halved
    // until the longest fits, as a length limit roughly does).
    static double codedBits(const uint32_t* counts, size_t n)
    {
        uint32_t sorted[286];
        size_t used = 0;
        for (size_t i = 0; i < n; ++i)
            if (counts[i] > 0)
                sorted[used++] = counts[i];
        if (used < 2)
            return used == 0 ? 0.0 : double(sorted[0]);
        std::sort(sorted, sorted + used);
        uint64_t weights[286];
        std::copy(sorted, sorted + used, weights);
        uint8_t lengths[286];
        while (huffmanLengths(weights, used, lengths) > 15)
            for (size_t i = 0; i < used; ++i)
                weights[i] = (weights[i] + 1) / 2;
        double bits = 0;
        for (size_t i = 0; i < used; ++i)
            bits += double(sorted[i]) * lengths[i];
        return bits;
    }
    // The code lengths of m weights in ascending order (m >= 2), by the
    // two queues of leaves and of joined nodes; returns the longest.
    static int huffmanLengths(const uint64_t* weights, size_t m, uint8_t* lengths)
    {
        uint64_t joined[286];
        uint16_t parent[2 * 286];
        size_t leaf = 0, node = 0, made = 0;
        // Nodes: leaves 0..m-1, joined m..2m-2.
        const auto take = [&]() -> std::pair<uint64_t, size_t> {
            if (leaf < m && (node == made || weights[leaf] <= joined[node])) {
                const size_t at = leaf++;
                return {weights[at], at};
            }
            const size_t at = node++;
            return {joined[at], m + at};
        };
        while (made < m - 1) {
            const auto [wa, a] = take();
            const auto [wb, b] = take();
            joined[made] = wa + wb;
            parent[a] = parent[b] = uint16_t(m + made);
            ++made;
        }
        uint8_t depth[2 * 286];
        const size_t root = m + made - 1;
        depth[root] = 0;
        int longest = 0;
        for (size_t k = root; k-- > 0;) {
            depth[k] = uint8_t(std::min(255, depth[parent[k]] + 1));
            if (k < m) {
                lengths[k] = depth[k];
                longest = std::max<int>(longest, depth[k]);
            }
        }
        return longest;
    }

    uint32_t m_literalsAndLengths[286] = {};
    uint32_t m_distances[30] = {};
    uint64_t m_extraBits = 0;
};

// zlib's run-length strategy's parse of the n bytes at data, a stretch at a
// time: a run of at least three bytes equal to the byte before is a match
// of distance 1 (of at most kMaxMatch), any other byte a literal. `before`:
// a byte precedes data.
class RunsParse {
public:
    RunsParse(const uint8_t* data, size_t n, bool before) : m_data(data), m_n(n)
    {
        if (!before && n > 0) {
            ++m_literals[0][data[0]];
            m_at = 1;
        }
    }
    // Parses on to `end` (a run may reach beyond it).
    void parseTo(size_t end)
    {
        const uint8_t* const data = m_data;
        size_t p = m_at;
        while (p < end) {
            // Sixteen places at a time where none starts a run (most of a
            // photograph's residues): literals all.
            if (p + 18 <= m_n && p + 16 <= end) {
                const int starts = runStarts(data + p);
                const int literals = starts == 0 ? 16 : __builtin_ctz(unsigned(starts));
                for (int i = 0; i < literals; ++i)
                    ++m_literals[i & 3][data[p + size_t(i)]];
                p += size_t(literals);
                if (literals == 16)
                    continue;
            }
            const uint8_t byte = data[p];
            // The byte before and the next three alike, in one test.
            if (p + 3 > m_n || load32(data + p - 1) != byte * 0x01010101u) {
                // Four lanes of counts, so that equal bytes one after
                // another do not wait for each other's count.
                ++m_literals[p & 3][byte];
                ++p;
                continue;
            }
            const size_t most = std::min(kMaxMatch, m_n - p);
            size_t length = 3;
            while (length < most && data[p + length] == byte)
                ++length;
            m_tally.match(length, 1);
            m_runBytes[byte] += uint32_t(length);
            p += length;
        }
        m_at = p;
    }
    double bits() const
    {
        ParseTally tally = m_tally;
        for (const auto& lane : m_literals)
            tally.literals(lane);
        return tally.bits();
    }
    // The bits of the bytes parsed so far as literals alone (zlib's
    // Huffman-only strategy), priced the same way.
    double literalsBits() const
    {
        ParseTally tally;
        for (const auto& lane : m_literals)
            tally.literals(lane);
        tally.literals(m_runBytes);
        return tally.bits();
    }
    // Adds the symbols so far to those of runs and of literals alone.
    void addTo(ParseTally& withRuns, ParseTally& literalsAlone) const
    {
        withRuns.add(m_tally);
        for (const auto& lane : m_literals) {
            withRuns.literals(lane);
            literalsAlone.literals(lane);
        }
        literalsAlone.literals(m_runBytes);
    }

private:
    // Bit i set where the byte i of the 16 at `at` starts a run: it, the
    // one before and the next two alike (the 19 bytes from at - 1 read).
    static int runStarts(const uint8_t* at)
    {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
        return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(before, here), _mm_cmpeq_epi8(next, here)),
                                               _mm_cmpeq_epi8(after, here)));
    }

    const uint8_t* m_data;
    size_t m_n;
    size_t m_at = 0;
    uint32_t m_literals[4][256] = {};
    uint32_t m_runBytes[256] = {}; // the bytes in runs, by value
    ParseTally m_tally;
};

// A quick parse of the n bytes at data (the `window` bytes before them the
// dictionary) with matches at every distance the window allows, a stretch
// at a time: at each place the longest of the match one byte back and those
// at the latest places of its next 4 and its next 8 bytes (the first of
// equals), taken when 4 bytes or longer (as the level takes nearly every
// match it finds). The 4-byte places find the short matches at any distance
// that the level lives on in a picture's residues, the 8-byte places the
// longer ones among the many recurrences of few-valued bytes (noise of two
// values, dithers), where the latest 4 bytes alone show the level's matches
// 15 % too long. Where it finds nothing it steps on faster, a byte more each
// 8 places without a match (the bytes passed over are literals): noise of
// many values costs a twentieth of its bytes' search. The tables of places
// (8 Ki each) stay in the processor's first cache beside the window: with
// 16 Ki each, a place of a photograph's residues took a third longer, and
// the margins of the verdict (runsMargin) are measured with these.
// With Places::FourBytes the 8-byte places are left out: the matches that
// zlib's levels 1 and 2 find (4 and 8 places of each 3 bytes, the first
// match taken) are those, where on few-valued bytes the 8-byte places find
// the longer ones the higher levels take (two-valued noise: the matches
// 10 % under runs with them, 5 % over without, where runs are 19 % under
// level 1's stream). `tables`: room that the parse uses.
class MatchesParse {
public:
    enum class Places { FourAndEightBytes, FourBytes };
    MatchesParse(const uint8_t* data, size_t window, size_t n, std::vector<int32_t>& tables,
                 Places places = Places::FourAndEightBytes)
        : m_base(data - window), m_window(int32_t(window)), m_total(int32_t(window + n)), m_at(int32_t(window)),
          m_eightBytes(places == Places::FourAndEightBytes)
    {
        tables.resize(2 * kTable);
        std::fill(tables.begin(), tables.end(), kNone);
        m_latest4 = tables.data();
        m_latest8 = m_latest4 + kTable;
        for (int32_t q = int32_t(window - std::min(window, kDeflateWindow)); q < int32_t(window); ++q)
            enter(q);
    }
    // Parses on to `end` of the n bytes (a match may reach beyond it).
    void parseTo(size_t end)
    {
        const int32_t stop = m_window + int32_t(end);
        // The last 8 bytes are literals: the tables hold places of 8 bytes.
        const int32_t searched = std::min(stop, m_total - 8);
        const uint8_t* const base = m_base;
        int32_t* const latest4 = m_latest4;
        int32_t* const latest8 = m_latest8;
        uint32_t misses = m_misses;
        int32_t q = m_at;
        while (q < searched) {
            // The place's 8 bytes, hashed once for the look-up and the entry.
            const uint8_t* const here = base + q;
            const uint64_t word = load64(here);
            const uint32_t slot8 = hash8(word), slot4 = hash4(uint32_t(word));
            const int32_t from8 = latest8[slot8], from4 = latest4[slot4];
            latest4[slot4] = q;
            latest8[slot8] = q;
            const int32_t most = std::min<int32_t>(int32_t(kMaxMatch), m_total - q);
            int32_t best = 0, distance = 0;
            // A candidate agrees on its first 8 bytes or on fewer, where
            // the first that differs tells how many.
            const auto consider = [&](int32_t from) {
                if (from < 0 || q - from > int32_t(kDeflateWindow))
                    return;
                const uint64_t differ = load64(base + from) ^ word;
                int32_t length = differ != 0 ? int32_t(__builtin_ctzll(differ) >> 3)
                                             : int32_t(matchLength(base + from, here, size_t(most)));
                if (length < int32_t(kMinMatch))
                    return;
                length = std::min(length, most);
                if (length > best) {
                    best = length;
                    distance = q - from;
                }
            };
            consider(q - 1);
            if (best < most && m_eightBytes)
                consider(from8);
            if (best < most)
                consider(from4);
            if (best > 0) {
                m_tally.match(size_t(best), size_t(distance));
                if (distance > 1)
                    m_matchedFar += size_t(best);
                // Within a run (a match one byte back) every place but the
                // last 16 holds the same strings, whose entries the later
                // places of the run overwrite; within a longer match the
                // first and the last 16 stand for the rest, whose strings
                // the places it repeats hold already.
                const int32_t head = distance == 1 ? 0 : std::min<int32_t>(best, 16);
                for (int32_t i = 1; i < head; ++i)
                    enter(q + i);
                for (int32_t i = std::max<int32_t>(head, std::max<int32_t>(1, best - 16)); i < best; ++i)
                    enter(q + i);
                q += best;
                misses = 0;
            } else {
                const int32_t step = std::min<int32_t>(1 + int32_t(misses >> kSkipShift), stop - q);
                for (int32_t i = 0; i < step; ++i, ++q)
                    ++m_literals[q & 3][base[q]];
                ++misses;
            }
        }
        m_misses = misses;
        for (; q < stop; ++q)
            ++m_literals[q & 3][base[q]];
        m_at = std::max(q, m_at);
    }
    double bits() const
    {
        ParseTally tally = m_tally;
        for (const auto& lane : m_literals)
            tally.literals(lane);
        return tally.bits();
    }
    // The bytes parsed so far in matches more than a byte back.
    size_t matchedFar() const { return m_matchedFar; }
    // Adds the symbols so far to `tally`.
    void addTo(ParseTally& tally) const
    {
        tally.add(m_tally);
        for (const auto& lane : m_literals)
            tally.literals(lane);
    }

private:
    static constexpr size_t kMinMatch = 4;
    static constexpr unsigned kSkipShift = 3;
    static constexpr int kHashBits = 13;
    static constexpr size_t kTable = size_t(1) << kHashBits;
    static constexpr int32_t kNone = INT32_MIN / 2;

    static uint32_t hash4(uint32_t bytes) { return (bytes * 2654435761u) >> (32 - kHashBits); }
    static uint32_t hash8(uint64_t bytes) { return uint32_t((bytes * 0x9e3779b97f4a7c15ull) >> (64 - kHashBits)); }
    void enter(int32_t q)
    {
        if (q <= m_total - 8) {
            const uint64_t word = load64(m_base + q);
            m_latest4[hash4(uint32_t(word))] = q;
            m_latest8[hash8(word)] = q;
        }
    }

    const uint8_t* m_base;
    int32_t m_window;
    int32_t m_total;
    int32_t m_at;
    bool m_eightBytes;
    uint32_t m_misses = 0;
    size_t m_matchedFar = 0;
    int32_t* m_latest4 = nullptr;
    int32_t* m_latest8 = nullptr;
    uint32_t m_literals[4][256] = {};
    ParseTally m_tally;
};

// What the parses of a piece (or of its samples) add up to.
struct ParseSums {
    double runsBits = 0;
    double literalsBits = 0;
    double matchesBits = 0;
    size_t matchedFar = 0;
    size_t bytes = 0; // the bytes parsed
};

// The samples of the n bytes at data (the `dictionary` bytes before them
// the input before the piece), n > kSampledPieceBytes; `tables`: room that
// the parse uses. The samples stop after the first kPlainSamples where
// their matches come out kPlainLevel under the fewer of runs' and the
// literals' bits (or more): the piece takes the level whatever the others
// show (a repeated tile's), and the level never comes out over the
// level's bytes.
ParseSums sampledParse(const uint8_t* data, size_t dictionary, size_t n, std::vector<int32_t>& tables,
                       MatchesParse::Places places)
{
    ParseTally withRuns, literalsAlone, matches;
    ParseSums sums;
    size_t samples = std::clamp<size_t>(n / kSampleSpacing, 2, kSamples);
    for (size_t k = 0; k < samples; ++k) {
        if (k == kPlainSamples &&
            matches.bits() <= (1.0 - kPlainLevel) * std::min(withRuns.bits(), literalsAlone.bits())) {
            samples = k;
            break;
        }
        const size_t at = (n - kSampleBytes) * k / (samples - 1);
        const uint8_t* sample = data + at;
        RunsParse runs(sample, kSampleBytes, dictionary + at > 0);
        runs.parseTo(kSampleBytes);
        runs.addTo(withRuns, literalsAlone);
        MatchesParse parse(sample, std::min(dictionary + at, kSampleWindow), kSampleBytes, tables, places);
        parse.parseTo(kSampleBytes);
        parse.addTo(matches);
        sums.matchedFar += parse.matchedFar();
    }
    sums.runsBits = withRuns.bits();
    sums.literalsBits = literalsAlone.bits();
    sums.matchesBits = matches.bits();
    sums.bytes = samples * kSampleBytes;
    return sums;
}

// Whether the parse's matches come out the level's margin over `bits` or
// more, or reach less than 1/32 of the bytes beyond runs and cost at most
// 0.2 % fewer bits (noise of many values, where the level finds next to
// nothing either: runs, as small, at a fraction of the level's time).
bool matchesOver(const ParseSums& sums, double bits, double margin)
{
    const double over = sums.matchesBits / std::max(1.0, bits) - 1.0;
    return (sums.matchedFar * kFewMatches < sums.bytes && over >= -kFewMatchesUnder) || over >= margin;
}

// Whether the piece may take runs on the parse's sums at the level: where
// the matches come out over runs' bits (see matchesOver), or, at the
// levels that take the fastest way (kSampledLastLevel and under), over
// those of literals alone where they are fewer.
bool runsWin(const ParseSums& sums, int level, bool fastest)
{
    return matchesOver(sums, fastest ? std::min(sums.runsBits, sums.literalsBits) : sums.runsBits, runsMargin(level));
}

bool runsServe(int level)
{
    const int effective = level < 0 ? 6 : level;
    return effective >= kRunsFirstLevel && effective <= kRunsLastLevel;
}

[[noreturn]] void throwDeflateFailure(const z_stream& stream, int result)
{
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    const char* message = stream.msg ? stream.msg : zError(result);
    throw FileFormatError(QString::fromLatin1(message ? message : ""));
}

// The two bytes in front of a zlib stream of a 32 KiB window at the level,
// as zlib's deflate writes them: its level class in the flags, the check
// bits making the pair a multiple of 31.
void zlibHeader(int level, uint8_t out[2])
{
    const int effective = level < 0 ? 6 : level;
    const unsigned levelFlags = effective < 2 ? 0 : effective < 6 ? 1 : effective == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8 | levelFlags << 6;
    header += 31 - header % 31;
    out[0] = uint8_t(header >> 8);
    out[1] = uint8_t(header);
}

} // namespace

struct DeflateStream::Piece {
    // Bytes whose room is not cleared when it is made or grown: every byte
    // used is written first.
    struct ByteBuffer {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
        size_t room = 0;

        uint8_t* data() { return bytes.get(); }
        const uint8_t* data() const { return bytes.get(); }
        // Room for n bytes, keeping the first `size`.
        void reserve(size_t n)
        {
            if (n <= room)
                return;
            std::unique_ptr<uint8_t[]> grown(new uint8_t[n]);
            if (size > 0)
                std::memcpy(grown.get(), bytes.get(), size);
            bytes = std::move(grown);
            room = n;
        }
    };

    // The dictionary (the input before the piece), then the piece's input:
    // in `input`, or in the caller's bytes where `borrowed` points to them
    // (a whole stream given in one call, whose bytes outlive its pieces;
    // input.size counts them then).
    ByteBuffer input;
    const uint8_t* borrowed = nullptr;
    size_t dictionary = 0;
    ByteBuffer output;
    size_t produced = 0;
    uLong adler = 1;
    // The stream takes its check values from the caller: none made here.
    bool givenCheck = false;
    bool last = false;
    int group = -1; // the pool's group while it deflates there
    std::atomic<bool> done{false};
    // The input the piece takes (without the dictionary): the stream's
    // piece size, or more where it grows.
    size_t room = 0;
    // zlib's states at the level, with runs and with literals alone, made
    // when first used.
    z_stream atLevel{};
    z_stream runs{};
    z_stream literals{};
    bool atLevelOpen = false;
    bool runsOpen = false;
    bool literalsOpen = false;
    // The other way's output, and the quick parse's tables.
    ByteBuffer other;
    std::vector<int32_t> parseTables;

    explicit Piece(size_t pieceBytes) { input.reserve(kDeflateWindow + pieceBytes); }
    ~Piece()
    {
        if (atLevelOpen)
            deflateEnd(&atLevel);
        if (runsOpen)
            deflateEnd(&runs);
        if (literalsOpen)
            deflateEnd(&literals);
    }
    size_t length() const { return input.size - dictionary; }
    // The dictionary's first byte (the piece's own bytes follow it).
    const uint8_t* begin() const { return borrowed ? borrowed : input.data(); }

    void reset()
    {
        input.size = 0;
        borrowed = nullptr;
        dictionary = 0;
        produced = 0;
        adler = 1;
        givenCheck = false;
        last = false;
        group = -1;
        done.store(false, std::memory_order_relaxed);
    }

    // The piece as raw deflate data ending on a byte boundary (the last one
    // with the final block), and the Adler-32 of its input; with mayRun, by
    // the run-length choice of the header.
    void deflate(int level, bool mayRun)
    {
        const uint8_t* data = begin() + dictionary;
        const size_t n = length();
        if (!givenCheck)
            adler = adler32_z(1, data, n);
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        const Verdict verdict = mayRun ? judged(data, n, level) : Verdict{};
        if (verdict.way == Way::AtLevel) {
            produced = deflateAtLevel(level, data, dictionary, n, flush, output);
            return;
        }
        produced = verdict.way == Way::Literals ? deflateLiterals(level, data, n, flush, output)
                                                : deflateRuns(level, data, dictionary, n, flush, output);
        // A piece whose stream comes out otherwise than its samples foretold
        // is not like them (see kSampleTolerance).
        const bool unlikeSamples = verdict.foretoldBits > 0 &&
                                   std::abs(double(produced) * 8.0 / verdict.foretoldBits - 1.0) > kSampleTolerance;
        if (produced * kBothWaysRatio > n && !unlikeSamples)
            return;
        // Runs bring the piece to a thirtysecond or less (flat fields): the
        // level's stream beside them costs little there; or the piece is
        // not like its samples. The smaller kept (the level's on a tie).
        const size_t matched = deflateAtLevel(level, data, dictionary, n, flush, other);
        if (matched <= produced) {
            std::swap(output, other);
            produced = matched;
        }
    }

private:
    // The ways a piece deflates: the level's matches, runs, or literals
    // alone (where no run pays, zlib's Huffman-only strategy, which makes
    // the run-length stream less the runs that cost more than their bytes,
    // in about three quarters of its time).
    enum class Way { AtLevel, Runs, Literals };
    // A way, and for a way taken on the samples' verdict the bits they
    // foretell of its stream (0 otherwise).
    struct Verdict {
        Way way = Way::AtLevel;
        double foretoldBits = 0;
    };

    // The way the quick parse of the piece's n bytes at data, or of its
    // samples, sends it at the level: its matches against runs, in runs'
    // bits; then runs against the literals alone.
    Verdict judged(const uint8_t* data, size_t n, int level)
    {
        const bool sampledLevel = level >= 0 && level <= kSampledLastLevel;
        const MatchesParse::Places places =
            sampledLevel ? MatchesParse::Places::FourBytes : MatchesParse::Places::FourAndEightBytes;
        RunsParse withRuns(data, n, dictionary > 0);
        std::vector<RunsParse> runsMarks;
        bool runsParsed = false;
        if (n > kSampledPieceBytes && (sampledLevel || n >= kSampledPieceBytesAbove)) {
            const ParseSums sampled = sampledParse(data, dictionary, n, parseTables, places);
            if (!runsWin(sampled, level, sampledLevel))
                return {};
            if (sampledLevel) {
                const Way way = runsOrLiterals(sampled, level, true);
                const double scale = double(n) / double(sampled.bytes);
                return {way, (way == Way::Literals ? sampled.literalsBits : sampled.runsBits) * scale};
            }
            if (plainRuns(sampled, level)) {
                // Parsed stretch by stretch, the runs at each stretch's end
                // kept: a piece unlike its samples takes the whole parse
                // below, whose runs are these (the same counts at the same
                // places), not parsed a second time.
                runsMarks.reserve(n / kParseStretch + 1);
                for (size_t end = std::min(kFirstStretch, n);; end = std::min(end + kParseStretch, n)) {
                    withRuns.parseTo(end);
                    if (end == n)
                        break;
                    runsMarks.push_back(withRuns);
                }
                runsParsed = true;
                ParseSums whole;
                whole.runsBits = withRuns.bits();
                whole.literalsBits = withRuns.literalsBits();
                const double foretold = sampled.runsBits * double(n) / double(sampled.bytes);
                if (std::abs(whole.runsBits / std::max(1.0, foretold) - 1.0) <= kLikeSamples)
                    return {runsOrLiterals(whole, level, false), 0};
            }
        }
        MatchesParse matches(data, dictionary, n, parseTables, places);
        size_t stretch = 0;
        for (size_t end = std::min(kFirstStretch, n);; end = std::min(end + kParseStretch, n), ++stretch) {
            const RunsParse* runs = &withRuns;
            if (!runsParsed)
                withRuns.parseTo(end);
            else if (end < n)
                runs = &runsMarks[stretch];
            matches.parseTo(end);
            const double over = matches.bits() / std::max(1.0, runs->bits()) - 1.0;
            if (over <= -kLevelMargin)
                return {};
            if (end == n)
                break;
            // Not where the matches beyond runs are few so far (noise of
            // many values, which may take runs though under the margin).
            if (!sampledLevel && end > kFirstStretch && over < runsMargin(level) - kUnderMargin &&
                matches.matchedFar() * kFewMatches >= end)
                return {};
        }
        ParseSums whole;
        whole.runsBits = withRuns.bits();
        whole.literalsBits = withRuns.literalsBits();
        whole.matchesBits = matches.bits();
        whole.matchedFar = matches.matchedFar();
        whole.bytes = n;
        if (!runsWin(whole, level, sampledLevel))
            return {};
        return {runsOrLiterals(whole, level, sampledLevel), 0};
    }

    // Of a piece that may take runs: literals alone where they cost no more
    // bits than runs, or, with `fastest`, where the matches come out over
    // them by literalsMargin (zlib's Huffman-only coding is the fastest way:
    // on two-valued noise 4.5 ns a byte, its run-length pass 8.2, its level
    // 1 7.2); else runs.
    static bool plainRuns(const ParseSums& sums, int level)
    {
        const double over = sums.matchesBits / std::max(1.0, sums.runsBits) - 1.0;
        return over >= runsMargin(level) + kPlainRunsMargin ||
               (sums.matchedFar * kPlainFewMatches < sums.bytes && over >= 0.0);
    }

    static Way runsOrLiterals(const ParseSums& sums, int level, bool fastest)
    {
        if (sums.literalsBits <= sums.runsBits ||
            (fastest && matchesOver(sums, sums.literalsBits, literalsMargin(level))))
            return Way::Literals;
        return Way::Runs;
    }

    // Opens the state on first use, else starts it afresh.
    static void ready(z_stream& stream, bool& open, int level, int strategy)
    {
        if (!open) {
            stream = z_stream{};
            if (const int rc = deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy); rc != Z_OK)
                throwDeflateFailure(stream, rc);
            open = true;
        } else if (const int rc = deflateReset(&stream); rc != Z_OK) {
            throwDeflateFailure(stream, rc);
        }
    }

    // The n bytes at data, with the `window` bytes before them as the
    // dictionary, deflated into out up to the flush; the bytes produced.
    static size_t deflateInto(z_stream& stream, const uint8_t* data, size_t window, size_t n, int flush,
                              ByteBuffer& out)
    {
        if (window > 0)
            if (const int rc = deflateSetDictionary(&stream, data - window, uInt(window)); rc != Z_OK)
                throwDeflateFailure(stream, rc);
        // Room for the worst case and the flush's empty stored block.
        out.size = 0;
        out.reserve(size_t(deflateBound(&stream, uLong(n))) + 16);
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = uInt(n);
        size_t produced = 0;
        for (;;) {
            stream.next_out = out.data() + produced;
            stream.avail_out = uInt(out.room - produced);
            const int rc = ::deflate(&stream, flush);
            produced = out.room - stream.avail_out;
            out.size = produced;
            if (rc == Z_STREAM_END)
                break;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                throwDeflateFailure(stream, rc);
            if (flush != Z_FINISH && stream.avail_in == 0 && stream.avail_out != 0)
                break;
            if (stream.avail_out == 0)
                out.reserve(out.room * 2);
        }
        return produced;
    }

    size_t deflateAtLevel(int level, const uint8_t* data, size_t window, size_t n, int flush, ByteBuffer& out)
    {
        ready(atLevel, atLevelOpen, level, Z_DEFAULT_STRATEGY);
        return deflateInto(atLevel, data, window, n, flush, out);
    }

    // Runs reach back one byte: the last byte of the window is all of it
    // they can use, and the stream is the one the whole window gives.
    size_t deflateRuns(int level, const uint8_t* data, size_t window, size_t n, int flush, ByteBuffer& out)
    {
        ready(runs, runsOpen, level, Z_RLE);
        return deflateInto(runs, data, std::min<size_t>(window, 1), n, flush, out);
    }

    // Literals refer back to nothing: no dictionary.
    size_t deflateLiterals(int level, const uint8_t* data, size_t n, int flush, ByteBuffer& out)
    {
        ready(literals, literalsOpen, level, Z_HUFFMAN_ONLY);
        return deflateInto(literals, data, 0, n, flush, out);
    }
};

DeflateStream::DeflateStream(int level, Sink sink, size_t block, Matches matches)
    : m_level(level < -1 || level > 9 ? -1 : level),
      m_runs(matches == Matches::RunsWhereSmaller && runsServe(m_level)),
      m_pieceBytes(matches == Matches::RunsWhereSmaller ? kRunsPieceBytes : kPieceBytes),
      m_mayGrow(matches == Matches::RunsWhereSmaller && m_level != 0), m_sink(std::move(sink)),
      m_block(std::max<size_t>(block, 1))
{
}

DeflateStream::~DeflateStream() { Drop(); }

std::unique_ptr<DeflateStream::Piece> DeflateStream::sparePiece(size_t pieceBytes)
{
    if (m_spare.empty())
        return std::make_unique<Piece>(pieceBytes);
    std::unique_ptr<Piece> piece = std::move(m_spare.back());
    m_spare.pop_back();
    piece->reset();
    // A piece that lent the caller's bytes may have little room of its own.
    piece->input.reserve(kDeflateWindow + pieceBytes);
    return piece;
}

DeflateStream::Piece& DeflateStream::freshPiece()
{
    m_filling = sparePiece(m_pieceBytes);
    m_filling->room = m_pieceBytes;
    m_filling->givenCheck = m_givenChecks;
    return *m_filling;
}

bool DeflateStream::growsOn(const Piece& piece) const
{
    if (!m_mayGrow || piece.room >= kLargestPieceBytes)
        return false;
    // The quick parse of the piece's last 16 KiB with the 32 KiB before it:
    // at 32 times under their bytes or less (a tile repeated, flat fields),
    // what the next piece would cost (its block and the start of its parse)
    // is more than its share of the stream.
    const uint8_t* end = piece.begin() + piece.input.size;
    const size_t window = std::min(piece.input.size - kGrowthProbeBytes, kDeflateWindow);
    std::vector<int32_t> tables;
    MatchesParse parse(end - kGrowthProbeBytes, window, kGrowthProbeBytes, tables);
    parse.parseTo(kGrowthProbeBytes);
    return parse.bits() * kGrowthRatio <= double(kGrowthProbeBytes) * 8.0;
}

void DeflateStream::open(bool given)
{
    m_open = true;
    m_headerWritten = false;
    m_adler = 1;
    m_givenChecks = given;
    m_workers = workerBound();
}

int64_t DeflateStream::Write(const void* data, size_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_open && m_givenChecks)
        return Write(data, count, adler32_z(1, bytes, count));
    return write(bytes, count);
}

int64_t DeflateStream::Write(const void* data, size_t count, uLong adler)
{
    if (!m_open)
        open(true);
    if (m_givenChecks)
        m_adler = adler32_combine(m_adler, adler, z_off_t(count));
    return write(static_cast<const uint8_t*>(data), count);
}

int64_t DeflateStream::write(const uint8_t* bytes, size_t count)
{
    const int64_t before = m_written;
    try {
        if (!m_open)
            open(false);
        if (!m_filling)
            freshPiece();
        while (count > 0) {
            // A full piece is handed on once more input follows it, so that
            // the input's length alone decides which piece is the last; a
            // piece of a stream that may take runs whose end deflates to
            // far less grows by another piece's bytes instead (see above).
            if (m_filling->length() == m_filling->room) {
                if (growsOn(*m_filling)) {
                    // The room becomes the largest piece's at once: the
                    // memory is not touched before it is written, and grown
                    // by a piece's bytes each time, a tile of 6 MiB was
                    // copied into fresh memory 15 MiB over (doubling, 7 MiB).
                    Piece& piece = *m_filling;
                    piece.room += m_pieceBytes;
                    piece.input.reserve(std::max(piece.dictionary + piece.room, kDeflateWindow + kLargestPieceBytes));
                } else {
                    submit(false);
                    drain(false);
                }
            }
            Piece& piece = *m_filling;
            const size_t take = std::min(count, piece.room - piece.length());
            std::memcpy(piece.input.data() + piece.input.size, bytes, take);
            piece.input.size += take;
            bytes += take;
            count -= take;
        }
    } catch (...) {
        Drop();
        throw;
    }
    return m_written - before;
}

void DeflateStream::waitForRoom(bool last)
{
    // At most kPiecesPerWorker pieces a worker on their way (half as many
    // of the larger).
    const size_t perWorker = m_pieceBytes > kPieceBytes ? kPiecesPerWorker / 2 : kPiecesPerWorker;
    while (!last && m_workers > 1 && m_queue.size() >= perWorker * m_workers)
        drain(true);
}

void DeflateStream::submit(bool last)
{
    waitForRoom(last);
    std::unique_ptr<Piece> piece = std::move(m_filling);
    piece->last = last;
    if (!last) {
        // The next piece's dictionary: the window's worth before it.
        Piece& next = freshPiece();
        const uint8_t* end = piece->input.data() + piece->input.size;
        const size_t window = std::min(kDeflateWindow, piece->length());
        std::memcpy(next.input.data(), end - window, window);
        next.input.size = window;
        next.dictionary = window;
    }
    handOn(std::move(piece));
}

void DeflateStream::handOn(std::unique_ptr<Piece> piece)
{
    const bool last = piece->last;
    Piece* raw = piece.get();
    m_queue.push_back(std::move(piece));
    if (last || m_workers <= 1) {
        raw->deflate(m_level, m_runs);
        raw->done.store(true, std::memory_order_release);
        return;
    }
    const int level = m_level;
    const bool runs = m_runs;
    const JobsPool::Task task = [raw, level, runs] {
        raw->deflate(level, runs);
        raw->done.store(true, std::memory_order_release);
    };
    raw->group = JobsPool::instance().run_tasks(&task, 1);
}

int64_t DeflateStream::drain(bool wait)
{
    const int64_t before = m_written;
    while (!m_queue.empty()) {
        Piece& front = *m_queue.front();
        if (front.group >= 0) {
            if (!wait && !front.done.load(std::memory_order_acquire))
                break;
            const int group = front.group;
            front.group = -1;
            JobsPool::instance().wait(group);
        }
        wait = false;
        writeOut(front);
        m_spare.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
    return m_written - before;
}

int64_t DeflateStream::writeOut(Piece& piece)
{
    const int64_t before = m_written;
    if (!m_headerWritten) {
        uint8_t header[2];
        zlibHeader(m_level, header);
        writeSink(header, 2);
        m_headerWritten = true;
    }
    writeSink(piece.output.data(), piece.produced);
    if (!piece.givenCheck)
        m_adler = adler32_combine(m_adler, piece.adler, z_off_t(piece.length()));
    if (piece.last) {
        const uint8_t trailer[4] = {uint8_t(m_adler >> 24), uint8_t(m_adler >> 16), uint8_t(m_adler >> 8),
                                    uint8_t(m_adler)};
        writeSink(trailer, 4);
    }
    return m_written - before;
}

void DeflateStream::writeSink(const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        const size_t n = std::min(count, m_block);
        m_sink(bytes, n);
        m_written += int64_t(n);
        bytes += n;
        count -= n;
    }
}

int64_t DeflateStream::Finish()
{
    if (!m_open)
        return 0;
    const int64_t before = m_written;
    try {
        submit(true);
        while (!m_queue.empty())
            drain(true);
    } catch (...) {
        Drop();
        throw;
    }
    m_open = false;
    return m_written - before;
}

int64_t DeflateStream::Deflate(const void* data, size_t count)
{
    if (m_open || count == 0) {
        const int64_t written = Write(data, count);
        return written + Finish();
    }
    open(false);
    return deflateWhole(static_cast<const uint8_t*>(data), count);
}

int64_t DeflateStream::Deflate(const void* data, size_t count, uLong adler)
{
    if (m_open || count == 0) {
        const int64_t written = Write(data, count, adler);
        return written + Finish();
    }
    open(true);
    m_adler = adler32_combine(m_adler, adler, z_off_t(count));
    return deflateWhole(static_cast<const uint8_t*>(data), count);
}

int64_t DeflateStream::deflateWhole(const uint8_t* bytes, size_t count)
{
    // The whole stream in this call: its pieces deflate from the caller's
    // bytes, which outlive them, cut where Write would cut them (a full
    // piece with more input after it grows as it would there), so the same
    // stream without copying the input into the pieces.
    const int64_t before = m_written;
    try {
        size_t at = 0;
        size_t window = 0;
        for (;;) {
            std::unique_ptr<Piece> piece = sparePiece(0);
            piece->givenCheck = m_givenChecks;
            piece->borrowed = bytes + at - window;
            piece->dictionary = window;
            piece->room = m_pieceBytes;
            size_t length = std::min(piece->room, count - at);
            piece->input.size = window + length;
            while (length == piece->room && at + length < count && growsOn(*piece)) {
                piece->room += m_pieceBytes;
                length = std::min(piece->room, count - at);
                piece->input.size = window + length;
            }
            piece->last = at + length == count;
            waitForRoom(piece->last);
            const bool last = piece->last;
            handOn(std::move(piece));
            if (last)
                break;
            drain(false);
            at += length;
            window = std::min(kDeflateWindow, length);
        }
        while (!m_queue.empty())
            drain(true);
    } catch (...) {
        Drop();
        throw;
    }
    m_open = false;
    return m_written - before;
}

void DeflateStream::waitForAll() noexcept
{
    for (std::unique_ptr<Piece>& piece : m_queue) {
        if (piece->group < 0)
            continue;
        const int group = piece->group;
        piece->group = -1;
        try {
            JobsPool::instance().wait(group);
        } catch (...) {
            // The stream is dropped: what failed no longer matters.
        }
    }
}

void DeflateStream::Drop()
{
    waitForAll();
    for (std::unique_ptr<Piece>& piece : m_queue)
        m_spare.push_back(std::move(piece));
    m_queue.clear();
    if (m_filling)
        m_spare.push_back(std::move(m_filling));
    m_open = false;
}

} // namespace Pelor::Document::FileFormat::Codecs
