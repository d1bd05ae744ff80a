// The TIFF codecs without JPEG and fax: the base's fill order, byte order
// and geometry; PackBits, deflate and LZW by their byte examples, round
// trips over edge rows and hand-made damaged streams (LZW also decoded by
// libtiff); subsampled YCbCr; ThunderScan; SGILog.

#include "tests/fileformat/codecs/TiffCodecTestSupport.h"

#include "fileformat/codecs/PackBits.h"
#include "fileformat/codecs/TiffLZWCodec.h"
#include "fileformat/codecs/TiffPackBitsCodec.h"
#include "fileformat/codecs/TiffSGILogCodec.h"
#include "fileformat/codecs/TiffThunderScanCodec.h"
#include "fileformat/codecs/TiffYCbCrCodec.h"
#include "fileformat/codecs/TiffZipCodec.h"
#include "fileformat/core/FileFormatError.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <zlib.h>

// Names of this file, apart from those of the files it is compiled with.
namespace TiffCodecsTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using namespace Pelor::Document::FileFormat::Codecs;
using namespace Pelor::Test::TiffCodecs;
using Bytes = std::vector<uint8_t>;

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The edge rows of the round trips: lengths around the run limits, each
// constant, alternating and random.
std::vector<Bytes> edgeRows()
{
    std::vector<Bytes> rows;
    std::mt19937 random(7);
    for (size_t n : {1, 2, 127, 128, 129, 130, 255, 256, 4097}) {
        rows.emplace_back(n, uint8_t(0x5A));
        Bytes alternating(n);
        for (size_t i = 0; i < n; ++i)
            alternating[i] = i & 1 ? 0xFF : 0x00;
        rows.push_back(alternating);
        Bytes noise(n);
        for (auto& b : noise)
            b = uint8_t(random());
        rows.push_back(noise);
        Bytes mixed(n);
        for (size_t i = 0; i < n; ++i)
            mixed[i] = uint8_t((i / 3) % 4 == 0 ? 9 : random());
        rows.push_back(mixed);
    }
    return rows;
}

TEST(TiffCodec, FillOrderTwoReversesTheBitsOfEveryDeliveredByte)
{
    Geometry g;
    g.fillOrder = 2;
    CodecFile file(bytes({0x01, 0xF0, 0x80}), g);
    file.install<TiffCodec>();
    file.rewind();
    uint8_t out[3];
    ASSERT_EQ(file.tiff.DecodeBytes(out, 3), 3);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x80, 0x0F, 0x01}));
    CodecFile plain(bytes({0x01, 0xF0}));
    plain.install<TiffCodec>();
    plain.rewind();
    ASSERT_EQ(plain.tiff.DecodeBytes(out, 2), 2);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x01, 0xF0}));
}

TEST(TiffCodec, TypedElementsArriveInHostOrderAndOnlyWholeOnesCount)
{
    Geometry g;
    g.byteOrder = 0x4D4D;
    CodecFile mm(bytes({0x12, 0x34, 0xAA, 0xBB, 0xCC}), g);
    mm.install<TiffCodec>();
    mm.rewind();
    uint16_t v[2] = {};
    EXPECT_EQ(mm.tiff.DecodeU16(v, 2), 2);
    EXPECT_EQ(v[0], 0x1234);
    EXPECT_EQ(v[1], 0xAABB);
    mm.rewind();
    uint8_t t[6] = {};
    EXPECT_EQ(mm.tiff.DecodeU24(t, 2), 1) << "five bytes hold one 24-bit element";
    EXPECT_EQ(Bytes(t, t + 3), (Bytes{0xAA, 0x34, 0x12}));
    CodecFile ii(bytes({0x12, 0x34, 0x56}));
    ii.install<TiffCodec>();
    ii.rewind();
    EXPECT_EQ(ii.tiff.DecodeU16(v, 2), 1);
    EXPECT_EQ(v[0], 0x3412);
}

TEST(TiffCodec, BigEndianEncodingSwapsACopyAndCountsBytes)
{
    Geometry g;
    g.byteOrder = 0x4D4D;
    CodecFile file({}, g);
    file.install<TiffCodec>();
    const uint32_t values[2] = {0x01020304, 0xA0B0C0D0};
    EXPECT_EQ(file.tiff.Codec()->EncodeU32(values, 2), 8);
    EXPECT_EQ(values[0], 0x01020304u);
    EXPECT_EQ(toBytes(file.data), (Bytes{1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0}));
}

TEST(TiffCodec, RowBytesFollowTheSegmentAndThePlanarConfiguration)
{
    struct {
        uint32_t width, bits, samples, planar;
        uint64_t rowBytes;
    } cases[] = {{10, 8, 3, 2, 10}, {10, 8, 3, 1, 30}, {10, 1, 1, 1, 2}, {300000, 64, 40, 1, 96000000}};
    for (const auto& c : cases) {
        Geometry g;
        g.width = c.width;
        g.bitsPerSample = c.bits;
        g.samplesPerPixel = c.samples;
        g.planar = c.planar;
        CodecFile file({}, g);
        EXPECT_EQ(file.install<TiffCodec>()->rowBytes, c.rowBytes);
    }
    Geometry tiled;
    CodecFile file({}, tiled);
    file.tiff.isTiled = true;
    file.tiff.tileWidth = 32;
    file.tiff.tileLength = 16;
    auto codec = file.install<TiffCodec>();
    EXPECT_EQ(codec->blockWidth, 32u);
    EXPECT_EQ(codec->rowsPerBlock, 16u);
}

Bytes decodePackBits(const QByteArray& data, size_t n)
{
    CodecFile file(data);
    file.install<TiffPackBitsCodec>();
    file.rewind();
    Bytes out(n, 0xEE);
    EXPECT_EQ(file.tiff.DecodeBytes(out.data(), int32_t(n)), int64_t(n));
    return out;
}

TEST(TiffPackBits, DecodesRunsLiteralsAndSkipsTheNoOperation)
{
    EXPECT_EQ(decodePackBits(bytes({0xFE, 0xAA}), 3), (Bytes{0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(decodePackBits(bytes({0x80, 0x02, 1, 2, 3}), 3), (Bytes{1, 2, 3}));
    // A strip is one stream, as libtiff decodes it: a literal or a
    // repetition that a row's end cuts goes on in the next row, and the
    // strip's end is where its runs end.
    CodecFile file(bytes({0x03, 1, 2, 3, 4, 0xFD, 9, 0x00, 7}));
    file.install<TiffPackBitsCodec>();
    file.rewind();
    uint8_t out[2];
    ASSERT_EQ(file.tiff.DecodeBytes(out, 2), 2);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{1, 2}));
    uint8_t next[3];
    ASSERT_EQ(file.tiff.DecodeBytes(next, 3), 3);
    EXPECT_EQ(Bytes(next, next + 3), (Bytes{3, 4, 9}));
    uint8_t last[4];
    ASSERT_EQ(file.tiff.DecodeBytes(last, 4), 4);
    EXPECT_EQ(Bytes(last, last + 4), (Bytes{9, 9, 9, 7}));
    EXPECT_THROW(file.tiff.DecodeBytes(out, 1), FileFormatError);
    // A new strip begins without the rest of the last one's run.
    CodecFile cut(bytes({0xFD, 5, 0x00, 6}));
    cut.install<TiffPackBitsCodec>();
    cut.rewind();
    ASSERT_EQ(cut.tiff.DecodeBytes(out, 2), 2);
    cut.tiff.Seek(2);
    cut.tiff.Codec()->Reset();
    ASSERT_EQ(cut.tiff.DecodeBytes(out, 1), 1);
    EXPECT_EQ(out[0], 6);
}

TEST(TiffPackBits, EncodesTheByteExamples)
{
    const struct {
        Bytes in, out;
    } cases[] = {{{1, 2}, {0x01, 1, 2}},
                 {{5, 5}, {0xFF, 5}},
                 {{7}, {0x00, 7}},
                 {{1, 2, 2, 3}, {0x00, 1, 0xFF, 2, 0x00, 3}},
                 {Bytes(200, 0x42), {0x81, 0x42, 0xB9, 0x42}}};
    for (const auto& c : cases) {
        Bytes packed;
        packBits(c.in.data(), c.in.size(), packed);
        EXPECT_EQ(packed, c.out);
    }
}

TEST(TiffPackBits, EdgeRowsRoundTripAndATruncatedRunIsAReadError)
{
    for (const Bytes& row : edgeRows()) {
        Bytes packed;
        packBits(row.data(), row.size(), packed);
        const QByteArray data(reinterpret_cast<const char*>(packed.data()), int(packed.size()));
        EXPECT_EQ(decodePackBits(data, row.size()), row) << row.size();
        CodecFile cut(data.left(data.size() - 1));
        cut.install<TiffPackBitsCodec>();
        cut.rewind();
        Bytes out(row.size());
        EXPECT_THROW(cut.tiff.DecodeBytes(out.data(), int32_t(out.size())), FileFormatError) << row.size();
    }
}

QByteArray deflateStrips(const std::vector<Bytes>& strips, std::vector<int64_t>& starts)
{
    CodecFile file;
    auto codec = file.install<TiffZipCodec>();
    for (const Bytes& strip : strips) {
        starts.push_back(file.tiff.Pos());
        file.tiff.EncodeBytes(strip.data(), int32_t(strip.size()));
        codec->Finish();
    }
    starts.push_back(file.tiff.Pos());
    return file.data;
}

TEST(TiffZip, StripsRoundTripAsSeparateStreamsEndingExactly)
{
    const std::vector<Bytes> rows = edgeRows();
    std::vector<int64_t> starts;
    const QByteArray data = deflateStrips(rows, starts);
    CodecFile file(data + QByteArray("TAIL"));
    file.install<TiffZipCodec>();
    for (size_t i = 0; i < rows.size(); ++i) {
        file.tiff.Seek(starts[i]);
        file.tiff.Codec()->Reset();
        Bytes out(rows[i].size());
        ASSERT_EQ(file.tiff.DecodeBytes(out.data(), int32_t(out.size())), int64_t(out.size()));
        EXPECT_EQ(out, rows[i]);
        // Past the stream's end: nothing more, and the device stands right
        // after the stream.
        uint8_t more[4];
        EXPECT_EQ(file.tiff.DecodeBytes(more, 4), 0);
        EXPECT_EQ(file.tiff.Pos(), starts[i + 1]);
    }
    // Each stream inflates with zlib alone as well.
    for (size_t i = 0; i < rows.size(); ++i) {
        uLongf size = uLongf(rows[i].size());
        Bytes out(size);
        ASSERT_EQ(uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(data.constData()) + starts[i],
                             uLong(starts[i + 1] - starts[i])),
                  Z_OK);
        EXPECT_EQ(out, rows[i]);
    }
}

TEST(TiffZip, CorruptDataThrowsZlibsMessageAndAnEmptyStripWritesNothing)
{
    CodecFile broken(bytes({0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
    broken.install<TiffZipCodec>();
    broken.rewind();
    uint8_t out[16];
    try {
        broken.tiff.DecodeBytes(out, 16);
        ADD_FAILURE() << "no exception";
    } catch (const FileFormatError& e) {
        EXPECT_FALSE(e.m_message.isEmpty());
    }
    CodecFile empty;
    auto codec = empty.install<TiffZipCodec>();
    EXPECT_EQ(codec->Finish(), 0);
    EXPECT_TRUE(empty.data.isEmpty());
    // A stream that ends early gives 0, not stale bytes.
    std::vector<int64_t> starts;
    const QByteArray whole = deflateStrips({Bytes(1000, 3)}, starts);
    CodecFile cut(whole.left(whole.size() / 2));
    cut.install<TiffZipCodec>();
    cut.rewind();
    Bytes all(1000);
    EXPECT_EQ(cut.tiff.DecodeBytes(all.data(), 1000), 0);
}

// Units read whole (the directory's byte count given) against the same
// units through zlib's stream alone (no byte counts): every row request
// gives the same bytes, counts and failures, whether the count is right,
// short of the stream, past the file's end, or the stream damaged or cut
// inside the unit; the last strip is shorter than the others.
TEST(TiffZip, WholeUnitsDeliverWhatTheStreamDelivers)
{
    Geometry g;
    g.width = 300;
    g.rows = 20;
    std::mt19937 rng(3);
    std::vector<Bytes> strips;
    for (uint32_t rows : {20u, 20u, 7u}) {
        Bytes strip(size_t(rows) * g.width);
        for (size_t i = 0; i < strip.size(); ++i)
            strip[i] = rng() % 3 == 0 ? uint8_t(rng()) : uint8_t(i / 50);
        strips.push_back(strip);
    }
    std::vector<int64_t> starts;
    const QByteArray data = deflateStrips(strips, starts);
    struct Case {
        const char* name;
        int countChange; // added to every byte count
        int damageAt;    // offset into the second unit of a flipped byte, or -1
        int cutAt;       // the file ends this far into the third unit, or -1
    };
    for (const Case& c : {Case{"exact", 0, -1, -1}, Case{"short count", -5, -1, -1}, Case{"long count", 3, -1, -1},
                          Case{"damaged", 0, 40, -1}, Case{"cut", 0, -1, 30}}) {
        QByteArray bytes = data;
        if (c.damageAt >= 0)
            bytes[int(starts[1] + c.damageAt)] = char(bytes[int(starts[1] + c.damageAt)] ^ 0x5A);
        if (c.cutAt >= 0)
            bytes.truncate(int(starts[2] + c.cutAt));
        // The outcome of every row request of every unit, byte counts given or not.
        const auto outcomes = [&](bool counts) {
            CodecFile file(bytes, g);
            file.install<TiffZipCodec>();
            for (size_t i = 0; counts && i < strips.size(); ++i)
                file.tiff.stripByteCounts.push_back(uint32_t(starts[i + 1] - starts[i] + c.countChange));
            std::vector<std::string> seen;
            for (size_t i = 0; i < strips.size(); ++i) {
                file.tiff.chunkIndex = uint32_t(i + 1);
                file.tiff.Seek(starts[i]);
                file.tiff.Codec()->Reset();
                for (uint32_t r = 0; r < g.rows + 1; ++r) {
                    Bytes row(g.width, 0xEE);
                    try {
                        const int64_t got = file.tiff.DecodeBytes(row.data(), int32_t(row.size()));
                        seen.push_back(std::to_string(got) + ":" + std::string(row.begin(), row.end()));
                    } catch (const FileFormatError& e) {
                        seen.push_back("error " + e.m_message.toStdString());
                        break;
                    }
                }
            }
            return seen;
        };
        const std::vector<std::string> streamed = outcomes(false);
        EXPECT_EQ(outcomes(true), streamed) << c.name;
        if (c.damageAt < 0 && c.cutAt < 0) { // the oracle itself against the rows
            ASSERT_EQ(streamed.size(), size_t(3 * (g.rows + 1)));
            for (size_t i = 0; i < strips.size(); ++i)
                for (size_t r = 0; r < strips[i].size() / g.width; ++r)
                    EXPECT_EQ(streamed[i * (g.rows + 1) + r],
                              std::to_string(g.width) + ":" +
                                  std::string(strips[i].begin() + long(r * g.width),
                                              strips[i].begin() + long((r + 1) * g.width)))
                        << c.name;
        }
    }
}

TEST(TiffZip, StreamsLeftOpenByResetAreReleased)
{
    // Half-read streams, reset again and again: zlib's state of each goes
    // (the leak checker of the sanitizer build sees any that stays).
    std::vector<int64_t> starts;
    const QByteArray data = deflateStrips({Bytes(50000, 1)}, starts);
    CodecFile file(data);
    file.install<TiffZipCodec>();
    for (int i = 0; i < 50; ++i) {
        file.rewind();
        uint8_t some[100];
        EXPECT_EQ(file.tiff.DecodeBytes(some, 100), 100);
    }
    CodecFile writer;
    auto codec = writer.install<TiffZipCodec>();
    const Bytes row(100, 7);
    writer.tiff.EncodeBytes(row.data(), 100);
    codec->Reset();
    writer.tiff.EncodeBytes(row.data(), 100);
}

// LZW streams written by hand, most significant bit first, with the code
// width the decoder expects.
struct LzwStream {
    void code(uint32_t c)
    {
        bits.put(c, width);
        if (c == 256) {
            size = 258;
            width = 9;
            first = true;
            return;
        }
        if (first) {
            first = false;
            return;
        }
        if (size < 4096)
            ++size;
        width = std::min(12, int(std::bit_width(size + 1)));
    }
    QByteArray bytes() { return bits.finish(); }

    BitWriter bits;
    uint32_t size = 258;
    int width = 9;
    bool first = true;
};

Bytes decodeLzw(const QByteArray& data, size_t n, int64_t* result = nullptr)
{
    CodecFile file(data);
    file.install<TiffLZWCodec>();
    file.rewind();
    Bytes out(n, 0xEE);
    const int64_t got = file.tiff.DecodeBytes(out.data(), int32_t(n));
    if (result)
        *result = got;
    return out;
}

TEST(TiffLZW, TheByteExamples)
{
    // Clear, 'A', 258 (the string being defined): A A A.
    LzwStream s;
    for (uint32_t c : {256u, 65u, 258u, 257u})
        s.code(c);
    EXPECT_EQ(decodeLzw(s.bytes(), 3), (Bytes{'A', 'A', 'A'}));
    // After EndOfInformation the request is filled with zeros, and only
    // the bytes decoded are counted: a unit that ends early is a short read.
    int64_t got = 0;
    EXPECT_EQ(decodeLzw(s.bytes(), 6, &got), (Bytes{'A', 'A', 'A', 0, 0, 0}));
    EXPECT_EQ(got, 3);
    // One byte encoded: Clear, 0x41, EndOfInformation in nine bits each.
    CodecFile file;
    auto codec = file.install<TiffLZWCodec>();
    const uint8_t a = 0x41;
    file.tiff.EncodeBytes(&a, 1);
    codec->Finish();
    EXPECT_EQ(toBytes(file.data), (Bytes{0x80, 0x10, 0x60, 0x20}));
}

TEST(TiffLZW, AStringLongerThanTheRequestGoesOnInTheNextCall)
{
    LzwStream s;
    for (uint32_t c : {256u, 1u, 2u, 258u, 3u, 4u, 260u, 257u})
        s.code(c);
    CodecFile file(s.bytes());
    file.install<TiffLZWCodec>();
    file.rewind();
    uint8_t first[3], second[2], third[3];
    ASSERT_EQ(file.tiff.DecodeBytes(first, 3), 3);
    ASSERT_EQ(file.tiff.DecodeBytes(second, 2), 2);
    ASSERT_EQ(file.tiff.DecodeBytes(third, 3), 3);
    EXPECT_EQ(Bytes(first, first + 3), (Bytes{1, 2, 1}));
    EXPECT_EQ(Bytes(second, second + 2), (Bytes{2, 3}));
    EXPECT_EQ(Bytes(third, third + 3), (Bytes{4, 1, 2}));
}

TEST(TiffLZW, TheOldFormIsReadLeastSignificantBitFirst)
{
    // Clear (256), 'B', EndOfInformation in nine bits, least significant first.
    uint32_t buffer = 0;
    int count = 0;
    QByteArray data;
    for (uint32_t c : {256u, 66u, 257u}) {
        buffer |= c << count;
        count += 9;
        while (count >= 8) {
            data.append(char(buffer & 0xFF));
            buffer >>= 8;
            count -= 8;
        }
    }
    data.append(char(buffer));
    // The second byte holds Clear's top bit and the next code's low bits.
    ASSERT_EQ(uint8_t(data[0]), 0x00);
    ASSERT_EQ(uint8_t(data[1]), 0x85);
    EXPECT_EQ(decodeLzw(data, 2), (Bytes{'B', 0}));
}

// A long stream of the old form, made by a plain encoder here (a map from
// prefix and byte to code; codes least significant bit first, the width
// growing at 512, 1024 and 2048 entries, a Clear before the table is full):
// many codes at 9 to 12 bits over bytes with repeats, decoded in requests of
// uneven sizes, against the bytes themselves.
TEST(TiffLZW, ALongOldFormStreamDecodesToItsBytes)
{
    std::mt19937 rng(77);
    Bytes source(60000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = rng() % 4 == 0 ? uint8_t(rng()) : (i > 7 ? source[i - 7 + rng() % 3] : uint8_t(i));
    QByteArray data;
    uint64_t buffer = 0;
    int count = 0;
    uint32_t width = 9;
    const auto put = [&](uint32_t c) {
        buffer |= uint64_t(c) << count;
        count += int(width);
        for (; count >= 8; count -= 8, buffer >>= 8)
            data.append(char(buffer & 0xFF));
    };
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    uint32_t next = 258;
    put(256);
    uint32_t prefix = source[0];
    for (size_t i = 1; i < source.size(); ++i) {
        const auto key = std::make_pair(prefix, source[i]);
        if (const auto it = table.find(key); it != table.end()) {
            prefix = it->second;
            continue;
        }
        put(prefix);
        table.emplace(key, next++);
        prefix = source[i];
        width = std::min<uint32_t>(uint32_t(std::bit_width(next - 1)), 12);
        if (next == 4000) {
            put(256);
            table.clear();
            next = 258;
            width = 9;
        }
    }
    put(prefix);
    width = std::min<uint32_t>(uint32_t(std::bit_width(next)), 12);
    put(257);
    if (count > 0)
        data.append(char(buffer & 0xFF));
    ASSERT_EQ(uint8_t(data[0]), 0x00);

    CodecFile file(data);
    file.install<TiffLZWCodec>();
    file.rewind();
    Bytes out(source.size());
    size_t at = 0;
    for (size_t step = 1; at < out.size(); step = step * 7 % 997 + 1) {
        const size_t n = std::min(step, out.size() - at);
        ASSERT_EQ(file.tiff.DecodeBytes(out.data() + at, int32_t(n)), int64_t(n));
        at += n;
    }
    EXPECT_EQ(out, source);
}

TEST(TiffLZW, DamagedStreamsFailOrStayInsideTheTable)
{
    // A first code that is not Clear.
    LzwStream noClear;
    noClear.first = false;
    noClear.code(65);
    EXPECT_THROW(decodeLzw(noClear.bytes(), 4), FileFormatError);
    // After a Clear, a code naming no entry.
    LzwStream early;
    early.code(256);
    early.code(300);
    EXPECT_THROW(decodeLzw(early.bytes(), 4), FileFormatError);
    // A code beyond the entry being defined.
    LzwStream beyond;
    for (uint32_t c : {256u, 65u, 66u, 270u})
        beyond.code(c);
    EXPECT_THROW(decodeLzw(beyond.bytes(), 16), FileFormatError);
    // 6000 codes without a Clear: the table stops at 4096 entries, codes
    // stay 12 bits wide and name existing entries only.
    LzwStream full;
    full.code(256);
    full.code(0);
    for (int i = 0; i < 6000; ++i)
        full.code(i % 2 ? 1 : 258);
    full.code(257);
    int64_t got = 0;
    const Bytes out = decodeLzw(full.bytes(), 9000, &got);
    EXPECT_EQ(got, 9000);
    EXPECT_EQ(out[0], 0);
}

QByteArray lzwStrip(const Bytes& data, size_t chunk)
{
    CodecFile file;
    auto codec = file.install<TiffLZWCodec>();
    for (size_t at = 0; at < data.size(); at += chunk)
        file.tiff.EncodeBytes(data.data() + at, int32_t(std::min(chunk, data.size() - at)));
    codec->Finish();
    return file.data;
}

TEST(TiffLZW, AStreamCutPastItsFirstReadAheadBlockFailsAndTheNextStripDecodes)
{
    // Noise codes to about 9 KiB; a copy cut at 5000 bytes ends the file, so
    // the stream runs out in the second block read ahead.
    std::mt19937 random(11);
    Bytes noise(8000);
    for (auto& b : noise)
        b = uint8_t(random());
    const QByteArray whole = lzwStrip(noise, noise.size());
    ASSERT_GT(whole.size(), 6000);
    CodecFile file(whole + whole.left(5000));
    file.install<TiffLZWCodec>();
    Bytes out(noise.size());
    for (int attempt = 0; attempt < 2; ++attempt) {
        file.tiff.Seek(uint64_t(whole.size()));
        file.tiff.Codec()->Reset();
        try {
            for (size_t at = 0; at < out.size(); at += 100)
                file.tiff.DecodeBytes(out.data() + at, 100);
            ADD_FAILURE() << "the cut strip decoded";
        } catch (const FileFormatError& e) {
            EXPECT_EQ(e.m_message, QStringLiteral("Read error!"));
        }
    }
    // After the failures the strip before decodes in full.
    file.tiff.Seek(0);
    file.tiff.Codec()->Reset();
    ASSERT_EQ(file.tiff.DecodeBytes(out.data(), int32_t(out.size())), int64_t(out.size()));
    EXPECT_EQ(out, noise);
}

TEST(TiffLZW, EncodedRowsRoundTripThroughClearsAndRatioChecks)
{
    std::mt19937 random(3);
    std::vector<Bytes> inputs = edgeRows();
    inputs.emplace_back(10000, uint8_t(9));
    Bytes text(200000);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = uint8_t(" etaoinshr"[random() % 10]);
    inputs.push_back(text);
    Bytes noise(70000);
    for (auto& b : noise)
        b = uint8_t(random());
    inputs.push_back(noise);
    for (const Bytes& in : inputs)
        for (size_t chunk : {size_t(1000), in.size()})
            EXPECT_EQ(decodeLzw(lzwStrip(in, chunk), in.size()), in) << in.size() << " in chunks of " << chunk;
}

QByteArray ycbcrUnits(std::initializer_list<int> values) { return bytes(values); }

TEST(TiffYCbCr, UnitsBecomeRgbRowsWithTheFixedCoefficients)
{
    Geometry g;
    g.width = 3;
    g.rows = 2;
    g.samplesPerPixel = 3;
    // Two units of 2 x 2: (Y 128 x 4, Cb 128, Cr 128) and (Y 255, 0, 0, 0, Cb 0, Cr 255).
    CodecFile file(ycbcrUnits({128, 128, 128, 128, 128, 128, 255, 0, 0, 0, 0, 255}), g);
    file.tiff.yCbCrSubsampling = {2, 2};
    file.install<TiffYCbCrCodec>();
    file.rewind();
    uint8_t rows[18];
    ASSERT_EQ(file.tiff.DecodeBytes(rows, 18), 18);
    EXPECT_EQ(Bytes(rows, rows + 6), (Bytes{128, 128, 128, 128, 128, 128}));
    // Y 255 with Cr 255 clamps red; Y 0, Cb 0, Cr 255 gives no blue.
    EXPECT_EQ(rows[6], 255);
    EXPECT_EQ(rows[9 + 6 + 2], 0);
    uint8_t rgb[3];
    YCbCrToRgb().convert(0.0f, 0.0f, 0.0f, rgb);
    EXPECT_EQ(Bytes(rgb, rgb + 3), (Bytes{0, 135, 0}));
}

TEST(TiffYCbCr, ShortDataGiveAShortCountAndLzwUnitsDecodeAlike)
{
    Geometry g;
    g.width = 4;
    g.rows = 2;
    g.samplesPerPixel = 3;
    const QByteArray units = ycbcrUnits({10, 20, 30, 40, 100, 150, 50, 60, 70, 80, 130, 120});
    CodecFile cut(units.left(9), g);
    cut.tiff.yCbCrSubsampling = {2, 2};
    cut.install<TiffYCbCrCodec>();
    cut.rewind();
    uint8_t rows[24];
    EXPECT_EQ(cut.tiff.DecodeBytes(rows, 24), 0);

    CodecFile plain(units, g);
    plain.tiff.yCbCrSubsampling = {2, 2};
    plain.install<TiffYCbCrCodec>();
    plain.rewind();
    ASSERT_EQ(plain.tiff.DecodeBytes(rows, 24), 24);
    CodecFile lzw(lzwStrip(Bytes(units.begin(), units.end()), 5), g);
    lzw.tiff.yCbCrSubsampling = {2, 2};
    lzw.install<TiffLZWYCbCrCodec>();
    lzw.rewind();
    uint8_t again[24];
    ASSERT_EQ(lzw.tiff.DecodeBytes(again, 24), 24);
    EXPECT_EQ(Bytes(rows, rows + 24), Bytes(again, again + 24));
}

Bytes thunderscan(const QByteArray& data, uint32_t width)
{
    Geometry g;
    g.width = width;
    g.bitsPerSample = 4;
    CodecFile file(data, g);
    file.install<TiffThunderScanCodec>();
    file.rewind();
    Bytes row((width + 1) / 2, 0xEE);
    EXPECT_EQ(file.tiff.DecodeBytes(row.data(), int32_t(row.size())), int64_t(row.size()));
    return row;
}

TEST(TiffThunderScan, RawPixelsRunsAndDeltas)
{
    // A raw 10, then a run of 5: six pixels of 10 in a row of eight.
    EXPECT_EQ(thunderscan(bytes({0xCA, 0x05, 0xC0, 0xC0}), 8), (Bytes{0xAA, 0xAA, 0xAA, 0x00}));
    // A run that ends at the row's width writes nothing and ends the row.
    EXPECT_EQ(thunderscan(bytes({0xC7, 0x07}), 8), (Bytes{0x70, 0x00, 0x00, 0x00}));
    // Three-bit deltas +1 and skip after a raw 3: pixels 3, 4.
    EXPECT_EQ(thunderscan(bytes({0xC3, 0x80 | (1 << 3) | 4, 0xC0, 0xC0}), 4), (Bytes{0x34, 0x00}));
    // Deltas past the row's end stay out of it.
    EXPECT_EQ(thunderscan(bytes({0xC1, 0x55}), 2), (Bytes{0x12}));
}

TEST(TiffSGILog, LogLuminanceSamplesAndRunBytes)
{
    EXPECT_EQ(logLToSample(0), 0);
    EXPECT_EQ(logLToSample(0x4000), 65535);
    EXPECT_EQ(logLToSample(0x3F00), 46371);
    EXPECT_EQ(logLToSample(0x8000 | 0x3F00), 0);
    // Row of 7 values: high plane run 0x85 0x12 (7 times), low plane 7 literals.
    Geometry g;
    g.width = 7;
    g.bitsPerSample = 16;
    CodecFile file(bytes({0x85, 0x12, 0x07, 0, 1, 2, 3, 4, 5, 6}), g);
    file.install<TiffSGILogCodec>();
    file.rewind();
    uint16_t row[7];
    ASSERT_EQ(file.tiff.DecodeU16(row, 7), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(row[i], logLToSample(0x1200u + uint32_t(i)));
    // 24-bit LogLuv: luminance 0 is black, codes past the cells the neutral point.
    double l = 1, u = 0, v = 0;
    logLuv24Decode(16289, l, u, v);
    EXPECT_EQ(l, 0.0);
    EXPECT_NEAR(u, 0.21052632, 1e-8);
    EXPECT_NEAR(v, 0.47368422, 1e-8);
    uint16_t rgb[3] = {1, 1, 1};
    logLuvToRgb(0.0, u, v, rgb);
    EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
    logLuv24Decode(0, l, u, v);
    EXPECT_NEAR(u, 0.247663 + 0.00175, 1e-6);
    EXPECT_NEAR(v, 0.016940 + 0.00175, 1e-9);
}

} // namespace

} // namespace TiffCodecsTestFile
