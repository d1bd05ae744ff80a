// The format library's deflate: its streams inflate with zlib to their input
// at every level and length, a stream of one piece is zlib's own stream of
// the bytes, longer ones are the same bytes at one, two, three and eight
// workers however the writes are cut, within 1 % of zlib's one-stream size;
// with runs where smaller, each piece is zlib's run-length, Huffman-only or
// level deflate of it (runs for runs, literals alone for residues, the
// level for tiled bytes, the smaller for a short last piece and for pieces
// whose samples mislead, within a few per cent of the level's) at the
// levels 3 to 9 and the level's stream at the others; the sink sees writes of at most the block size; a failing sink or
// a drop while pieces deflate on the pool leaves the next stream whole.
//
// Every case sets its own worker bound (a WorkerLimit of at most 8): the
// reruns as on machines of 14 and 64 processors, which would run the same
// bounds, leave this suite out (PELOR_RERUN_OWN_BOUND in tests/CMakeLists.txt).

#include "fileformat/codecs/DeflateStream.h"

#include "app/JobsPool.h"
#include "fileformat/core/FileFormatError.h"
#include "tests/common/TestSupport.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace DeflateStreamTestFile {

namespace {

using Pelor::Document::FileFormat::Codecs::DeflateStream;
using Bytes = std::vector<uint8_t>;
using Matches = DeflateStream::Matches;

constexpr size_t kPiece = DeflateStream::kPieceBytes;
// The pieces of a stream that may take runs.
constexpr size_t kRunsPiece = DeflateStream::kRunsPieceBytes;

// Rows of a picture with smooth fields and a fine grain, as the writers
// deflate them: matches near and far, and noise that compresses a little.
Bytes photoBytes(size_t count, uint32_t seed = 5)
{
    Bytes out(count);
    std::mt19937 random(seed);
    std::normal_distribution<float> grain(0.0f, 2.5f);
    const size_t row = 3 * 1531;
    for (size_t i = 0; i < count; ++i) {
        const size_t x = i % row, y = i / row;
        const float base = 128.0f + 90.0f * std::sin(float(x) * 0.002f + float(y) * 0.01f + float(i % 3));
        out[i] = uint8_t(std::clamp(base + grain(random), 0.0f, 255.0f));
    }
    return out;
}

// Residues of smooth strokes, as a painting's filtered rows are: small
// differences around zero, which runs deflate smaller than the level's
// short matches do.
Bytes residueBytes(size_t count, uint32_t seed)
{
    Bytes out(count);
    std::mt19937 random(seed);
    std::geometric_distribution<int> size(0.55);
    std::bernoulli_distribution negative(0.5);
    for (uint8_t& b : out) {
        const int v = size(random);
        b = uint8_t(negative(random) ? -v : v);
    }
    return out;
}

// A tile of 1531 random bytes over and over, as a tiled texture's rows: the
// level's matches reach one tile back, runs find nothing. With `grain`, one
// byte in 16 at random is random too, as a texture's tiles with noise over
// them (the level's stream some 8 times under the input, where the tile
// alone deflates to next to nothing).
Bytes tiledBytes(size_t count, uint32_t seed, bool grain = false)
{
    Bytes tile(1531);
    std::mt19937 random(seed);
    for (uint8_t& b : tile)
        b = uint8_t(random());
    Bytes out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = grain && random() % 16 == 0 ? uint8_t(random()) : tile[i % tile.size()];
    return out;
}

// Runs of random bytes, 2 to 40 long: what the run-length matching is for.
Bytes runBytes(size_t count, uint32_t seed)
{
    Bytes out;
    out.reserve(count + 40);
    std::mt19937 random(seed);
    while (out.size() < count)
        out.insert(out.end(), 2 + random() % 39, uint8_t(random()));
    out.resize(count);
    return out;
}

// A stretch of 4099 residues over and over: what the samples of residues
// show, but repeating, which the level's matches reach back for and runs
// do not; one byte in 32 at random another residue (so that the level's
// stream is some 8 times under the input, not next to nothing).
Bytes repeatedResidueBytes(size_t count, uint32_t seed)
{
    const Bytes stretch = residueBytes(4099, seed);
    const Bytes grain = residueBytes(count, seed + 1);
    std::mt19937 random(seed);
    Bytes out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = random() % 32 == 0 ? grain[i] : stretch[i % stretch.size()];
    return out;
}

// A piece whose samples mislead: the 4 KiB from the start of each quarter
// of the piece (where the stream samples it) from one input, the bytes
// between from another of the same length (at most a piece).
Bytes samplesFrom(const Bytes& sampled, const Bytes& between)
{
    Bytes out(between);
    for (size_t q = 0; q < 4; ++q) {
        const size_t from = out.size() * q / 4;
        std::copy(sampled.begin() + std::ptrdiff_t(from),
                  sampled.begin() + std::ptrdiff_t(std::min(out.size(), from + 4096)),
                  out.begin() + std::ptrdiff_t(from));
    }
    return out;
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A cut that gives the whole stream to Deflate in one call (its pieces
// deflate from the caller's bytes, not copies of them).
constexpr size_t kOneDeflateCall = ~size_t(0);

// The stream of the bytes written in calls of `cut` bytes (0: one call) at
// the worker bound, then Finish; or by one Deflate call (kOneDeflateCall).
Bytes deflated(const Bytes& input, int level, unsigned workers, size_t cut = 0, size_t block = 65536,
               size_t* largestWrite = nullptr, Matches matches = Matches::AtLevel)
{
    Pelor::WorkerLimit limit(workers);
    Bytes out;
    DeflateStream stream(level, [&](const uint8_t* bytes, size_t n) {
        out.insert(out.end(), bytes, bytes + n);
        if (largestWrite)
            *largestWrite = std::max(*largestWrite, n);
    }, block, matches);
    int64_t written = 0;
    if (cut == kOneDeflateCall) {
        written += stream.Deflate(input.data(), input.size());
        EXPECT_EQ(written, int64_t(out.size())) << "the call counts every byte it wrote";
        EXPECT_FALSE(stream.IsOpen());
        return out;
    }
    if (cut == 0) {
        written += stream.Write(input.data(), input.size());
    } else {
        for (size_t at = 0; at < input.size(); at += cut)
            written += stream.Write(input.data() + at, std::min(cut, input.size() - at));
        if (input.empty())
            written += stream.Write(nullptr, 0);
    }
    written += stream.Finish();
    EXPECT_EQ(written, int64_t(out.size())) << "the calls count every byte they wrote";
    EXPECT_FALSE(stream.IsOpen());
    return out;
}

// zlib's inflate of a whole stream (header and Adler-32 checked); false
// when it is not one whole stream.
bool inflates(const Bytes& stream, Bytes& out, size_t expected)
{
    out.assign(expected + 1, 0);
    uLongf produced = uLongf(out.size());
    uLong used = uLong(stream.size());
    if (uncompress2(out.data(), &produced, stream.data(), &used) != Z_OK || used != stream.size())
        return false;
    out.resize(produced);
    return true;
}

// zlib's own stream of the bytes at the level.
Bytes zlibStream(const Bytes& input, int level)
{
    Bytes out(compressBound(uLong(input.size())));
    uLongf size = uLongf(out.size());
    EXPECT_EQ(compress2(out.data(), &size, input.data(), uLong(input.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// zlib's raw deflate of the input's bytes [at, at + count) with the 32 KiB
// before them as the dictionary, with the strategy, ended by a sync flush
// or, for the last piece, the final block: a piece of the stream.
Bytes zlibPiece(const Bytes& input, size_t at, size_t count, int level, int strategy, bool last)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    const size_t window = std::min(at, size_t(32) << 10);
    if (window > 0) {
        EXPECT_EQ(deflateSetDictionary(&stream, input.data() + at - window, uInt(window)), Z_OK);
    }
    Bytes out(deflateBound(&stream, uLong(count)) + 16);
    stream.next_in = const_cast<Bytef*>(input.data() + at);
    stream.avail_in = uInt(count);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

TEST(DeflateStream, InflatesToItsInputAtEveryLevelAndLength)
{
    const Bytes photo = photoBytes(3 * kPiece + 4321);
    for (const size_t length : {size_t(0), size_t(1), size_t(1000), kPiece - 1, kPiece, kPiece + 1, 2 * kPiece,
                                photo.size()}) {
        const Bytes input(photo.begin(), photo.begin() + std::ptrdiff_t(length));
        for (const int level : {-1, 0, 1, 6, 9}) {
            const Bytes stream = deflated(input, level, 8);
            EXPECT_EQ(deflated(input, level, 8, kOneDeflateCall), stream) << length << " bytes at level " << level;
            Bytes back;
            ASSERT_TRUE(inflates(stream, back, input.size())) << length << " bytes at level " << level;
            EXPECT_EQ(back, input) << length << " bytes at level " << level;
            // Up to one piece: zlib's own stream, header and check included.
            if (length <= kPiece) {
                EXPECT_EQ(stream, zlibStream(input, level)) << length << " bytes at level " << level;
            }
        }
    }
}

TEST(DeflateStream, SameBytesOnAnyWorkerCountAndAnyCutOfTheWrites)
{
    const size_t length = Pelor::Test::kSanitized ? 5 * kPiece + 99 : 12 * kPiece + 12345;
    // With runs: residues, photo rows and tiled bytes in stretches that do
    // not keep to the pieces, so that pieces mix them.
    const size_t third = length / 3;
    const Bytes photo = photoBytes(length, 11);
    const Bytes mixed = joined({residueBytes(third, 2), Bytes(photo.begin(), photo.begin() + std::ptrdiff_t(third)),
                                tiledBytes(length - 2 * third, 3)});
    // With runs, level 1 too, whose pieces are judged by their samples.
    const std::pair<Matches, int> cases[] = {
        {Matches::AtLevel, 6}, {Matches::RunsWhereSmaller, 6}, {Matches::RunsWhereSmaller, 1}};
    for (const auto& [matches, level] : cases) {
        const Bytes& input = matches == Matches::AtLevel ? photo : mixed;
        const Bytes reference = deflated(input, level, 1, 0, 65536, nullptr, matches);
        for (const unsigned workers : {1u, 2u, 3u, 8u})
            for (const size_t cut :
                 {size_t(0), size_t(3 * 1531 + 1), size_t(kPiece), size_t(100003), kOneDeflateCall}) {
                // With runs the choice reads whole pieces alone: two cuts do.
                if (matches == Matches::RunsWhereSmaller && (cut == kPiece || cut == 3 * 1531 + 1))
                    continue;
                EXPECT_EQ(deflated(input, level, workers, cut, 65536, nullptr, matches), reference)
                    << workers << " workers, writes of " << cut << (matches == Matches::AtLevel ? "" : ", runs")
                    << ", level " << level;
            }
        Bytes back;
        ASSERT_TRUE(inflates(reference, back, input.size())) << "level " << level;
        EXPECT_EQ(back, input) << "level " << level;
        // The pieces cost at most 1 % against zlib's one stream of the bytes.
        const size_t single = zlibStream(input, level).size();
        EXPECT_LE(double(reference.size()), 1.01 * double(single))
            << reference.size() << " against " << single << ", level " << level;
    }
}

// The stream of the bytes written in calls of `cut` bytes (kOneDeflateCall:
// one Deflate call), each from the write `givenFrom` on given the Adler-32
// of its bytes (their adler32 plus `off`, a wrong one where not 0), or with
// kEveryOtherWrite the first, third, fifth... alone.
constexpr size_t kEveryOtherWrite = ~size_t(0) - 1;

Bytes deflatedWithChecks(const Bytes& input, int level, unsigned workers, size_t cut, Matches matches,
                         size_t givenFrom, uLong off = 0)
{
    Pelor::WorkerLimit limit(workers);
    Bytes out;
    DeflateStream stream(level, [&](const uint8_t* bytes, size_t n) { out.insert(out.end(), bytes, bytes + n); },
                         65536, matches);
    const auto check = [&](size_t at, size_t n) { return adler32_z(1, input.data() + at, n) + off; };
    int64_t written = 0;
    if (cut == kOneDeflateCall) {
        written += stream.Deflate(input.data(), input.size(), check(0, input.size()));
    } else {
        size_t write = 0;
        for (size_t at = 0; at < input.size(); at += cut, ++write) {
            const size_t n = std::min(cut, input.size() - at);
            const bool gives = givenFrom == kEveryOtherWrite ? write % 2 == 0 : write >= givenFrom;
            written += gives ? stream.Write(input.data() + at, n, check(at, n))
                                          : stream.Write(input.data() + at, n);
        }
        written += stream.Finish();
    }
    EXPECT_EQ(written, int64_t(out.size())) << "the calls count every byte they wrote";
    EXPECT_FALSE(stream.IsOpen());
    return out;
}

// Check values given by the caller (the PNG writer's, made from its rows')
// make the stream the pieces' own make, however many of the writes give
// one (a stream opened without one ignores those given later; one opened
// with one works out the check of a write that gives none), on any worker
// count, in one Deflate call too; and the stream's check is the one given
// (a wrong one given fails zlib's check of the stream).
TEST(DeflateStream, CheckValuesGivenByTheCallerMakeTheSameStream)
{
    const size_t length = Pelor::Test::kSanitized ? 3 * kRunsPiece + 99 : 5 * kRunsPiece + 12345;
    const size_t third = length / 3;
    const Bytes photo = photoBytes(length, 13);
    const Bytes mixed = joined({residueBytes(third, 6), Bytes(photo.begin(), photo.begin() + std::ptrdiff_t(third)),
                                tiledBytes(length - 2 * third, 7)});
    const std::pair<Matches, int> cases[] = {
        {Matches::AtLevel, 6}, {Matches::RunsWhereSmaller, 6}, {Matches::RunsWhereSmaller, 1}};
    constexpr size_t kNone = ~size_t(0);
    for (const auto& [matches, level] : cases) {
        const Bytes& input = matches == Matches::AtLevel ? photo : mixed;
        const Bytes reference = deflated(input, level, 1, 0, 65536, nullptr, matches);
        for (const unsigned workers : {1u, 3u})
            for (const size_t cut : {size_t(100003), size_t(kRunsPiece) + 7, kOneDeflateCall})
                for (const size_t givenFrom : {size_t(0), size_t(1), size_t(5), kEveryOtherWrite, kNone}) {
                    if (cut == kOneDeflateCall && givenFrom != 0)
                        continue;
                    EXPECT_EQ(deflatedWithChecks(input, level, workers, cut, matches, givenFrom), reference)
                        << workers << " workers, writes of " << cut << ", checks given from write " << givenFrom
                        << (matches == Matches::AtLevel ? "" : ", runs") << ", level " << level;
                }
        for (const size_t cut : {size_t(100003), kOneDeflateCall}) {
            const Bytes wrong = deflatedWithChecks(input, level, 1, cut, matches, 0, 1);
            ASSERT_EQ(wrong.size(), reference.size());
            EXPECT_TRUE(std::equal(wrong.begin(), wrong.end() - 4, reference.begin()))
                << "the same deflate data, writes of " << cut << ", level " << level;
            Bytes back;
            EXPECT_FALSE(inflates(wrong, back, input.size()))
                << "a wrong check given is the stream's, writes of " << cut << ", level " << level;
        }
    }
}

// With runs where smaller, at the levels 1 to 9 (and -1, zlib's 6): a piece
// of residues, where no run pays, is zlib's Huffman-only deflate of it, a
// piece of runs its run-length deflate, a piece of tiled bytes the level's,
// and a short last piece the smaller of the two; at level 0 the stream is
// the level's alone (stored), in the pieces of a stream that may take
// runs. Every stream inflates to its input.
TEST(DeflateStream, PiecesTakeRunsWhereTheyComeOutSmaller)
{
    const size_t tail = 30000;
    const Bytes input = joined({residueBytes(kRunsPiece, 4), tiledBytes(kRunsPiece, 5, true),
                                runBytes(kRunsPiece, 6), tiledBytes(kRunsPiece + tail, 7, true)});
    // The ends of each span of levels, and one between.
    for (const int level : {-1, 0, 1, 2, 3, 5, 7, 9}) {
        const Bytes stream = deflated(input, level, 8, 0, 65536, nullptr, Matches::RunsWhereSmaller);
        Bytes back;
        ASSERT_TRUE(inflates(stream, back, input.size())) << "level " << level;
        EXPECT_EQ(back, input) << "level " << level;
        const Bytes atLevel = deflated(input, level, 8);
        const bool levelAlone = level == 0;
        // The header and the check are the level's stream's; between them,
        // piece by piece, what zlib makes of each (the level's alone at 0).
        Bytes expected(atLevel.begin(), atLevel.begin() + 2);
        for (size_t k = 0; k < 5; ++k) {
            const size_t at = k * kRunsPiece, count = k < 4 ? kRunsPiece : tail;
            const Bytes runs = zlibPiece(input, at, count, level, Z_RLE, k == 4);
            const Bytes literals = zlibPiece(input, at, count, level, Z_HUFFMAN_ONLY, k == 4);
            const Bytes matched = zlibPiece(input, at, count, level, Z_DEFAULT_STRATEGY, k == 4);
            if (levelAlone) {
                expected.insert(expected.end(), matched.begin(), matched.end());
                continue;
            }
            if (k < 4) {
                EXPECT_EQ(runs.size() < matched.size(), k % 2 == 0) << "the inputs are what they claim, piece " << k;
            }
            if (k == 0) {
                EXPECT_LT(literals.size(), runs.size()) << "the residues are what they claim";
            }
            if (k == 2) {
                EXPECT_LT(2 * runs.size(), literals.size()) << "the runs are what they claim";
            }
            const bool takeRuns = k < 4 ? k % 2 == 0 : runs.size() < matched.size();
            const Bytes& piece = !takeRuns ? matched : literals.size() <= runs.size() ? literals : runs;
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
        expected.insert(expected.end(), atLevel.end() - 4, atLevel.end());
        EXPECT_EQ(stream, expected) << "level " << level;
        if (!levelAlone) {
            EXPECT_LT(stream.size(), atLevel.size()) << "level " << level;
        }
    }
}

// Pieces whose 4 KiB samples at their quarters favour runs while the rest
// of them repeats at longer distances (runs in the samples and a tile
// between; residues in the samples and the same residues repeating
// between): each comes out as the smaller of the two ways, the level's
// here, so the stream stays within a few per cent of zlib's one stream at
// the level, where runs alone made pieces many times the level's. Pieces of
// residues between them still take runs. The same bytes on any worker count.
TEST(DeflateStream, PiecesWhoseSamplesMisleadStayWithinAFewPerCentOfTheLevel)
{
    const size_t tail = 100000;
    const Bytes runsAndTile = samplesFrom(runBytes(kRunsPiece, 21), tiledBytes(kRunsPiece, 22, true));
    const Bytes residuesRepeating = samplesFrom(residueBytes(kRunsPiece, 23), repeatedResidueBytes(kRunsPiece, 24));
    const Bytes input = joined({runsAndTile, residueBytes(kRunsPiece, 25), residuesRepeating,
                                samplesFrom(runBytes(tail, 26), tiledBytes(tail, 27, true))});
    const bool misleading[] = {true, false, true, true};
    for (const int level : {-1, 1, 2, 5, 9}) {
        const std::string at = "level " + std::to_string(level);
        // The inputs are what they claim: the samples of every piece come
        // out at least 2 % smaller with runs, and the misleading pieces
        // with runs over twice the level's (at 1 and 2, whose short search
        // finds fewer of the repeats, over 1.3 times).
        const size_t overTenths = level == 1 || level == 2 ? 13 : 20;
        Bytes expected = zlibStream(Bytes(), level);
        expected.resize(2);
        for (size_t k = 0; k < 4; ++k) {
            const size_t from = k * kRunsPiece, count = k < 3 ? kRunsPiece : tail;
            const bool last = k == 3;
            size_t sampleRuns = 0, sampleLevel = 0;
            for (size_t q = 0; q < 4; ++q) {
                const size_t sampleAt = from + count * q / 4;
                sampleRuns += zlibPiece(input, sampleAt, 4096, level, Z_RLE, false).size();
                sampleLevel += zlibPiece(input, sampleAt, 4096, level, Z_DEFAULT_STRATEGY, false).size();
            }
            ASSERT_LE(sampleRuns * 100, sampleLevel * 98) << at << ", piece " << k;
            const Bytes runs = zlibPiece(input, from, count, level, Z_RLE, last);
            const Bytes literals = zlibPiece(input, from, count, level, Z_HUFFMAN_ONLY, last);
            const Bytes matched = zlibPiece(input, from, count, level, Z_DEFAULT_STRATEGY, last);
            if (misleading[k])
                ASSERT_GT(10 * runs.size(), overTenths * matched.size()) << at << ", piece " << k;
            else
                ASSERT_LT(runs.size(), matched.size()) << at << ", piece " << k;
            const Bytes& runsOrLiterals = literals.size() <= runs.size() ? literals : runs;
            const Bytes& kept = runs.size() < matched.size() ? runsOrLiterals : matched;
            expected.insert(expected.end(), kept.begin(), kept.end());
        }
        const Bytes whole = zlibStream(input, level);
        expected.insert(expected.end(), whole.end() - 4, whole.end());
        const Bytes stream = deflated(input, level, 1, 0, 65536, nullptr, Matches::RunsWhereSmaller);
        EXPECT_EQ(stream, expected) << at;
        EXPECT_LE(double(stream.size()), 1.03 * double(whole.size())) << at << ": " << stream.size() << " against "
                                                                       << whole.size();
        for (const unsigned workers : {2u, 8u})
            EXPECT_EQ(deflated(input, level, workers, 0, 65536, nullptr, Matches::RunsWhereSmaller), stream)
                << at << ", " << workers << " workers";
        Bytes back;
        ASSERT_TRUE(inflates(stream, back, input.size())) << at;
        EXPECT_EQ(back, input) << at;
    }
}

// Where the input deflates to next to nothing (a tile repeated), the pieces
// of a stream that may take runs grow to take it whole, up to 16 MiB: a
// tile over 5 MiB, between the residues of a piece before and after it, is
// zlib's one stream of the same bytes at every level but 0, and the same
// bytes on any worker count; past 16 MiB a tile goes on in a piece of its
// own. Where the pieces do not grow (the same input without the tile's
// repeats, or a stream that does not take runs), the stream is cut into its
// pieces as before.
TEST(DeflateStream, PiecesOfInputThatDeflatesToNextToNothingGrow)
{
    const Bytes tile = tiledBytes(5 * kRunsPiece + 777, 31);
    for (const int level : {1, 3, 6, 9}) {
        const std::string at = "level " + std::to_string(level);
        const Bytes stream = deflated(tile, level, 8, 0, 65536, nullptr, Matches::RunsWhereSmaller);
        EXPECT_EQ(stream, zlibStream(tile, level)) << at;
        EXPECT_EQ(deflated(tile, level, 1, 0, 65536, nullptr, Matches::RunsWhereSmaller), stream) << at;
        // Given in one call, the pieces grow as they do when written.
        for (const unsigned workers : {1u, 8u}) {
            EXPECT_EQ(deflated(tile, level, workers, kOneDeflateCall, 65536, nullptr, Matches::RunsWhereSmaller),
                      stream)
                << at << ", one call, " << workers << " workers";
        }
        // Not a stream that takes runs: pieces of kPiece, more bytes.
        EXPECT_GT(deflated(tile, level, 8).size(), stream.size()) << at;
    }
    if (Pelor::Test::kSanitized)
        return;
    // 17 MiB of the tile: one piece of 16 MiB, then the rest.
    const Bytes longer = tiledBytes(17 * kRunsPiece, 32);
    const int level = 6;
    const Bytes stream = deflated(longer, level, 8, 0, 65536, nullptr, Matches::RunsWhereSmaller);
    EXPECT_EQ(deflated(longer, level, 8, kOneDeflateCall, 65536, nullptr, Matches::RunsWhereSmaller), stream);
    Bytes expected = zlibStream(Bytes(), level);
    expected.resize(2);
    for (const auto& [from, count] : {std::pair<size_t, size_t>{0, 16 * kRunsPiece}, {16 * kRunsPiece, kRunsPiece}}) {
        const Bytes piece = zlibPiece(longer, from, count, level, Z_DEFAULT_STRATEGY, from > 0);
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    const Bytes whole = zlibStream(longer, level);
    expected.insert(expected.end(), whole.end() - 4, whole.end());
    EXPECT_EQ(stream, expected);
    Bytes back;
    ASSERT_TRUE(inflates(stream, back, longer.size()));
    EXPECT_EQ(back, longer);
}

TEST(DeflateStream, SinkWritesAreAtMostTheBlock)
{
    const Bytes input = photoBytes(2 * kPiece + 7);
    for (const size_t block : {size_t(1), size_t(256), size_t(4096)}) {
        size_t largest = 0;
        const Bytes stream = deflated(input, 6, 3, 0, block, &largest);
        EXPECT_LE(largest, block);
        EXPECT_EQ(stream, deflated(input, 6, 1));
    }
}

TEST(DeflateStream, FailingSinkOrDropLeavesTheNextStreamWhole)
{
    const Bytes input = photoBytes(6 * kPiece + 3);
    const Bytes reference = deflated(input, 6, 1);
    Pelor::WorkerLimit limit(8);
    Bytes out;
    bool fail = true;
    DeflateStream stream(6, [&](const uint8_t* bytes, size_t n) {
        if (fail)
            throw std::runtime_error("device full");
        out.insert(out.end(), bytes, bytes + n);
    }, 4096);
    // The sink's failure comes out of the write or the finish.
    EXPECT_THROW(
        {
            stream.Write(input.data(), input.size());
            stream.Finish();
        },
        std::runtime_error);
    EXPECT_FALSE(stream.IsOpen());
    fail = false;
    stream.Deflate(input.data(), input.size());
    EXPECT_EQ(out, reference);

    // Dropped with pieces on the pool: nothing more is written, and the
    // next stream is whole.
    out.clear();
    stream.Write(input.data(), input.size());
    stream.Drop();
    EXPECT_FALSE(stream.IsOpen());
    const size_t afterDrop = out.size();
    stream.Finish();
    EXPECT_EQ(out.size(), afterDrop);
    out.clear();
    stream.Deflate(input.data(), input.size());
    EXPECT_EQ(out, reference);
}

} // namespace

} // namespace DeflateStreamTestFile
