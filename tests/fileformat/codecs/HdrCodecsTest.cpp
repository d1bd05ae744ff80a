// The Radiance scanline codecs: the documented encodings, round trips of
// random scanlines, and decoding that stops short (code 0, a run longer
// than the scanline can take, a code running past its component, the end
// of the data) without writing outside the scanline or throwing.

#include "fileformat/codecs/RadianceRleCodecs.h"
#include "tests/fileformat/raster/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace HdrCodecsTestFile {

namespace {

using Pelor::Document::FileFormat::Codecs::NewRleCodec;
using Pelor::Test::Raster::bytesOf;
using Pelor::Test::Raster::MemoryFile;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kBigEndian = 0x4D4D;

QByteArray qbytes(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())); }

// A scanline whose four components are the given sequences.
Bytes interleave(const Bytes& r, const Bytes& g, const Bytes& b, const Bytes& e)
{
    Bytes out;
    for (size_t i = 0; i < r.size(); ++i)
        out.insert(out.end(), {r[i], g[i], b[i], e[i]});
    return out;
}

struct EncodeCase {
    const char* name;
    Bytes component; // used for all four components
    Bytes codes;     // the codes of one component
};

class HdrEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(HdrEncode, WritesTheDocumentedCodes)
{
    const EncodeCase& c = GetParam();
    const Bytes line = interleave(c.component, c.component, c.component, c.component);
    MemoryFile mem({}, kBigEndian);
    NewRleCodec codec(mem.file.get());
    const int64_t written = codec.EncodeBytes(line.data(), int32_t(line.size()));
    const uint16_t width = uint16_t(c.component.size());
    Bytes expected = {2, 2, uint8_t(width >> 8), uint8_t(width & 0xFF)};
    for (int k = 0; k < 4; ++k)
        expected.insert(expected.end(), c.codes.begin(), c.codes.end());
    EXPECT_EQ(bytesOf(mem.data), expected) << c.name;
    EXPECT_EQ(written, int64_t(4 * c.codes.size())) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Lines, HdrEncode,
                         ::testing::Values(EncodeCase{"one pixel", {9}, {1, 9}},
                                           EncodeCase{"run then literal", {5, 5, 5, 7}, {131, 5, 1, 7}},
                                           EncodeCase{"literal then run", {1, 2, 3, 3}, {2, 1, 2, 130, 3}},
                                           EncodeCase{"200 equal", Bytes(200, 4), {255, 4, 201, 4}}));

TEST(HdrRoundTrip, RandomScanlinesDecodeToThemselves)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 100; ++trial) {
        const int width = 1 + int(rng() % 600);
        Bytes line(size_t(4 * width));
        const int alphabet = 1 + int(rng() % 4);
        for (uint8_t& v : line)
            v = uint8_t(rng() % alphabet);
        MemoryFile mem({}, kBigEndian);
        NewRleCodec encoder(mem.file.get());
        encoder.EncodeBytes(line.data(), int32_t(line.size()));
        mem.file->Seek(0);
        NewRleCodec decoder(mem.file.get());
        Bytes out(line.size(), 0xEE);
        ASSERT_EQ(decoder.DecodeBytes(out.data(), int32_t(out.size())), int64_t(out.size()));
        ASSERT_EQ(out, line) << "width " << width;
    }
}

struct ShortCase {
    const char* name;
    Bytes data;
    int width;
    int64_t placed;
};

class HdrDecodeShort : public ::testing::TestWithParam<ShortCase> {};

TEST_P(HdrDecodeShort, StopsInsideTheScanline)
{
    const ShortCase& c = GetParam();
    MemoryFile mem(qbytes(c.data), kBigEndian);
    NewRleCodec codec(mem.file.get());
    Bytes out(size_t(4 * c.width + 8), 0xEE);
    EXPECT_EQ(codec.DecodeBytes(out.data(), 4 * c.width), c.placed) << c.name;
    for (size_t i = size_t(4 * c.width); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xEE) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HdrDecodeShort,
    ::testing::Values(ShortCase{"code 0", {2, 2, 0, 2, 1, 7, 0}, 2, 1},
                      ShortCase{"run longer than the scanline", {2, 2, 0, 2, 200, 7}, 2, 0},
                      ShortCase{"literal past its component", {2, 2, 0, 2, 3, 1, 2, 3}, 2, 2},
                      ShortCase{"data ends", {2, 2, 0, 2, 2, 1}, 2, 1},
                      ShortCase{"header cut", {2}, 2, 0}));

TEST(HdrDecode, LiteralCode128IsALiteral)
{
    Bytes data = {2, 2, 0, 128, 128};
    for (int i = 0; i < 128; ++i)
        data.push_back(uint8_t(i));
    for (int c = 0; c < 3; ++c)
        data.insert(data.end(), {255, 1, 129, 1});
    MemoryFile mem(qbytes(data), kBigEndian);
    NewRleCodec codec(mem.file.get());
    Bytes out(4 * 128);
    ASSERT_EQ(codec.DecodeBytes(out.data(), int32_t(out.size())), int64_t(out.size()));
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out[size_t(4 * i)], i);
}

} // namespace

} // namespace HdrCodecsTestFile
