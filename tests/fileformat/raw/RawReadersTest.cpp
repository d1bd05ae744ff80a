// The raw image readers on LibRaw data records filled here: the mosaic of
// every Bayer phase cropped to the visible area, histograms and black
// levels, the range ratios, refusals, and the full-colour, SuperCCD, GMCY
// and X-Trans variants.

#include "fileformat/raw/RawImageReaders.h"
#include "tests/fileformat/raw/RawTestSupport.h"

#include <gtest/gtest.h>

#include <libraw/libraw.h>

#include <QFile>

#include <algorithm>
#include <memory>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace RawReadersTestFile {

using namespace Pelor;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Raw;
using Pelor::DataStorage::PixelPlane;

// A record whose sample at raw (x, y) is 100 + x + 20 y.
DecoderRecord numbered(int rawW, int rawH, int w, int h, int left, int top)
{
    DecoderRecord r(rawW, rawH, w, h, left, top);
    for (int y = 0; y < rawH; ++y)
        for (int x = 0; x < rawW; ++x)
            r.at(x, y) = uint16_t(100 + x + 20 * y);
    return r;
}

void fill(RawDevelopState& s, const DecoderRecord& r)
{
    s.FillFromDecoder(*r.data);
}

struct Phase {
    const char* name;
    int codes[4]; // filter codes of (0,0), (1,0), (0,1), (1,1)
};

class RawBayerReader : public testing::TestWithParam<Phase> {};

TEST_P(RawBayerReader, SamplesLandInTheirColourCroppedToTheVisibleArea)
{
    const Phase& p = GetParam();
    DecoderRecord r = numbered(10, 8, 6, 5, 2, 1);
    r.data->idata.filters = filtersOf(p.codes[0], p.codes[1], p.codes[2], p.codes[3]);
    r.data->color.black = 7;
    RawDevelopState s;
    fill(s, r);
    PixelPlane plane;
    ASSERT_TRUE(ReadBayerImage(s, plane, *r.data));
    ASSERT_EQ(plane.width(), 6);
    ASSERT_EQ(plane.height(), 5);
    EXPECT_EQ(s.rightMargin, 2);
    const std::vector<uint16_t> rgb = samples16Of(plane, 0x1C);
    const int colourOfCode[4] = {0, 1, 2, 1}; // "RGBG"
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // The pattern is read at raw-frame coordinates.
            const int rx = x + 2, ry = y + 1;
            const int c = colourOfCode[p.codes[(ry & 1) * 2 + (rx & 1)]];
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(rgb[size_t(y * 6 + x) * 3 + size_t(k)], k == c ? uint16_t(100 + rx + 20 * ry) : 0)
                    << x << "," << y << " channel " << k;
        }
    // The decoder's black levels are kept; histograms count the whole frame.
    EXPECT_EQ(s.blackLevels, (std::vector<uint16_t>{7, 7, 7}));
    ASSERT_EQ(s.histograms.size(), 3u);
    int64_t total = 0;
    for (const auto& h : s.histograms)
        for (int32_t v : h)
            total += v;
    EXPECT_EQ(total, 80);
    EXPECT_EQ(s.colorPattern.size(), 16);
}

INSTANTIATE_TEST_SUITE_P(Phases, RawBayerReader,
                         testing::Values(Phase{"RGGB", {0, 1, 3, 2}}, Phase{"BGGR", {2, 1, 3, 0}},
                                         Phase{"GRBG", {1, 0, 2, 3}}, Phase{"GBRG", {1, 2, 0, 3}}),
                         [](const testing::TestParamInfo<Phase>& info) { return std::string(info.param.name); });

TEST(RawReaders, BlackLevelsFromThePercentilesWhenTheDecoderHasNone)
{
    // 256 x 4 sites; red samples 0..255 once each per row.
    DecoderRecord r(64, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            r.at(x, y) = uint16_t(1000 + x * 4 + y * 64 % 97);
    RawDevelopState s;
    fill(s, r);
    PixelPlane plane;
    ASSERT_TRUE(ReadBayerImage(s, plane, *r.data));
    ASSERT_EQ(s.blackLevels.size(), 3u);
    const uint64_t n = 64 * 16;
    const double divisors[3] = {4, 2, 4};
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(s.blackLevels[size_t(c)], lowPercentileLevel(s.histograms[size_t(c)], uint64_t(n / divisors[c]))) << c;

    // An EXR camera aims eight times higher.
    RawDevelopState exr;
    fill(exr, r);
    exr.isExr = true;
    ASSERT_TRUE(ReadBayerImage(exr, plane, *r.data));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(exr.blackLevels[size_t(c)], lowPercentileLevel(exr.histograms[size_t(c)], uint64_t(8 * n / divisors[c])));
    EXPECT_GT(exr.blackLevels[0], s.blackLevels[0]);

    std::vector<int32_t> empty(65536, 0);
    EXPECT_EQ(lowPercentileLevel(empty, 100), 0u);
    std::vector<int32_t> h(65536, 0);
    h[5] = 1;
    h[9] = 3;
    EXPECT_EQ(lowPercentileLevel(h, 256), 5u);
    EXPECT_EQ(lowPercentileLevel(h, 257), 9u);
}

// The reader's histograms are sized by the frame's largest sample: on the
// CR2 photograph (a 14-bit frame) they hold what histograms of all 65,536
// levels, counted here from LibRaw's unpacked frame by each site's filter
// colour, hold, and they give the same percentile black levels and range
// ratios.
TEST(RawReaders, HistogramsSizedByTheFrameGiveWhatFullHistogramsGive)
{
    const char* const photograph = "/usr/share/doc/rawtran/IMG_5952.CR2";
    if (!QFile::exists(QString::fromLatin1(photograph)))
        GTEST_SKIP() << photograph << " (rawtran-doc) is needed: scripts/install-deps.sh test";
    auto raw = std::make_unique<LibRaw>();
    ASSERT_EQ(raw->open_file(photograph), LIBRAW_SUCCESS);
    ASSERT_EQ(raw->unpack(), LIBRAW_SUCCESS);
    const libraw_data_t& d = raw->imgdata;
    const int rawW = d.rawdata.sizes.raw_width, rawH = d.rawdata.sizes.raw_height;
    RawDevelopState s;
    s.FillFromDecoder(d);
    s.blackLevels.clear(); // the percentiles, not the decoder's levels
    PixelPlane plane;
    ASSERT_TRUE(ReadBayerImage(s, plane, d));

    std::vector<std::vector<int32_t>> full(3, std::vector<int32_t>(65536, 0));
    uint16_t largest = 0;
    for (int y = 0; y < rawH; ++y)
        for (int x = 0; x < rawW; ++x) {
            const int code = int(d.idata.filters >> ((((y << 1) & 14) | (x & 1)) << 1)) & 3;
            const char letter = d.idata.cdesc[code];
            const int colour = letter == 'R' ? 0 : letter == 'G' ? 1 : 2;
            const uint16_t v = d.rawdata.raw_image[size_t(y) * size_t(rawW) + size_t(x)];
            ++full[size_t(colour)][v];
            largest = std::max(largest, v);
        }
    ASSERT_EQ(s.histograms.size(), 3u);
    for (size_t c = 0; c < 3; ++c) {
        ASSERT_EQ(s.histograms[c].size(), size_t(largest) + 1) << c;
        std::vector<int32_t> padded = s.histograms[c];
        padded.resize(65536, 0);
        EXPECT_EQ(padded, full[c]) << c;
    }
    EXPECT_LT(largest, 16384) << "a 14-bit frame";
    const uint64_t n = uint64_t(rawW) * uint64_t(rawH);
    const double divisors[3] = {4, 2, 4};
    ASSERT_EQ(s.blackLevels.size(), 3u);
    for (size_t c = 0; c < 3; ++c)
        EXPECT_EQ(s.blackLevels[c], lowPercentileLevel(full[c], uint64_t(double(n) / divisors[c]))) << c;
    EXPECT_EQ(s.channelRangeRatios, computeChannelRangeRatios(s, full, s.blackLevels));
    // Histograms of a dark frame stop at its largest level: below the
    // fraction the range ratios look for, the top is still 65535.
    std::vector<std::vector<int32_t>> dark(3, std::vector<int32_t>(3, 0));
    std::vector<std::vector<int32_t>> darkFull(3, std::vector<int32_t>(65536, 0));
    for (size_t c = 0; c < 3; ++c) {
        dark[c][0] = darkFull[c][0] = 1000;
        dark[c][2] = darkFull[c][2] = int32_t(5 * c);
    }
    EXPECT_EQ(computeChannelRangeRatios(s, dark, {0, 0, 0}), computeChannelRangeRatios(s, darkFull, {0, 0, 0}));
}

TEST(RawReaders, RangeRatiosNeitherWrapNorDivideByZero)
{
    RawDevelopState s;
    std::vector<std::vector<int32_t>> h(3, std::vector<int32_t>(65536, 0));
    h[0][1000] = 10;
    h[1][2000] = 10;
    h[2][500] = 10;
    // Blue's black level above its top: its range is 0, not 2^32 - 3500.
    const std::vector<double> ratios = computeChannelRangeRatios(s, h, {0, 0, 4000});
    EXPECT_DOUBLE_EQ(ratios[0], 0.5);
    EXPECT_DOUBLE_EQ(ratios[1], 1.0);
    EXPECT_DOUBLE_EQ(ratios[2], 0.0);
    // No range anywhere: every ratio 1.
    std::vector<std::vector<int32_t>> none(3, std::vector<int32_t>(65536, 0));
    EXPECT_EQ(computeChannelRangeRatios(s, none, {}), (std::vector<double>{1.0, 1.0, 1.0}));
}

TEST(RawReaders, ColourIndexesOutsideThreeColoursAreRefused)
{
    for (const char* letters : {"RGBE", "RGBX"}) {
        DecoderRecord r = numbered(8, 8, 8, 8, 0, 0);
        std::memcpy(r.data->idata.cdesc, letters, 5);
        r.data->idata.colors = 4;
        r.data->idata.filters = filtersOf(0, 1, 3, 2);
        RawDevelopState s;
        fill(s, r);
        s.isBayer = true;
        s.colorCount = 3;
        LogCapture log;
        PixelPlane plane;
        EXPECT_FALSE(ReadBayerImage(s, plane, *r.data)) << letters;
        EXPECT_TRUE(log.contains("ReadImage: unsupported image type or colorspace")) << letters;
        EXPECT_EQ(plane.width(), 0);
    }
}

TEST(RawReaders, EmptyFramesAndMonochromeMosaicsFail)
{
    DecoderRecord empty(0, 0);
    RawDevelopState s;
    fill(s, empty);
    LogCapture log;
    PixelPlane plane;
    EXPECT_FALSE(ReadBayerImage(s, plane, *empty.data));
    EXPECT_TRUE(log.contains("ReadBayerImage: rawdata -> raw image is null"));
    EXPECT_FALSE(ReadGMCYImage(s, plane, *empty.data));
    EXPECT_TRUE(log.contains("ReadGMCYImage: rawdata -> raw image is null"));

    DecoderRecord mono = numbered(8, 8, 8, 8, 0, 0);
    mono.data->idata.colors = 1;
    RawDevelopState m;
    fill(m, mono);
    EXPECT_FALSE(ReadBayerImage(m, plane, *mono.data));
    EXPECT_TRUE(log.contains("ReadImage: unsupported image type or colorspace"));
    EXPECT_FALSE(ReadDirectRafImage(m, plane, *mono.data));
    EXPECT_TRUE(log.contains("ReadDirectRafImage: unsupported image type or colorspace"));
}

// Frames beyond the library's image limits are refused before a sample is
// read (the record's buffer holds a handful of samples only).
TEST(RawReaders, FramesBeyondTheLimitsAreRefusedBeforeAnyRead)
{
    DecoderRecord r(4, 4);
    r.setSizes(65535, 65535, 60000, 60000, 0, 0);
    for (auto read : {ReadBayerImage, ReadGMCYImage, ReadDirectRafImage, ReadRafImage, ReadFullColorImage}) {
        RawDevelopState s;
        fill(s, r);
        s.bitsPerSample = 12;
        PixelPlane plane;
        EXPECT_FALSE(read(s, plane, *r.data));
        EXPECT_EQ(plane.width(), 0);
    }
}

TEST(RawReaders, FullColourPrefersFourSamplesAndReadsMonochrome)
{
    DecoderRecord r(4, 3, 3, 2, 1, 1);
    r.data->idata.filters = 0;
    std::vector<uint16_t> four(4 * 3 * 4), three(4 * 3 * 3, 9);
    for (size_t i = 0; i < four.size(); ++i)
        four[i] = uint16_t(i);
    r.data->rawdata.color4_image = reinterpret_cast<ushort(*)[4]>(four.data());
    r.data->rawdata.color3_image = reinterpret_cast<ushort(*)[3]>(three.data());
    r.data->rawdata.raw_image = nullptr;
    RawDevelopState s;
    fill(s, r);
    PixelPlane plane;
    ASSERT_TRUE(ReadFullColorImage(s, plane, *r.data));
    ASSERT_EQ(plane.size(), (ISize{3, 2}));
    const std::vector<uint16_t> rgb = samples16Of(plane, 0x1C);
    // Output (0, 0) is raw pixel (1, 1), index 5.
    EXPECT_EQ(rgb[0], 20);
    EXPECT_EQ(rgb[1], 21);
    EXPECT_EQ(rgb[2], 22);
    EXPECT_EQ(s.histograms.size(), 3u);

    r.data->rawdata.color4_image = nullptr;
    RawDevelopState t;
    fill(t, r);
    ASSERT_TRUE(ReadFullColorImage(t, plane, *r.data));
    EXPECT_EQ(samples16Of(plane, 0x1C)[0], 9);

    DecoderRecord mono = numbered(4, 3, 4, 3, 0, 0);
    mono.data->idata.filters = 0;
    mono.data->idata.colors = 1;
    RawDevelopState m;
    fill(m, mono);
    ASSERT_TRUE(ReadFullColorImage(m, plane, *mono.data));
    EXPECT_EQ(plane.presentChannels(0x1E), DataStorage::ChannelSet(0x2));
    EXPECT_EQ(samples16Of(plane, 0x2)[5], 100 + 1 + 20);
    EXPECT_EQ(m.histograms.size(), 1u);
    // Black levels of one colour from a quarter of the samples.
    EXPECT_EQ(m.blackLevels.size(), 1u);

    LogCapture log;
    mono.data->rawdata.raw_image = nullptr;
    mono.data->rawdata.color3_image = reinterpret_cast<ushort(*)[3]>(three.data());
    RawDevelopState e;
    fill(e, mono);
    EXPECT_FALSE(ReadFullColorImage(e, plane, *mono.data));
    EXPECT_TRUE(log.contains("ReadFullColorImage: empty data-source"));
    mono.data->rawdata.color3_image = nullptr;
    EXPECT_FALSE(ReadFullColorImage(e, plane, *mono.data));
    EXPECT_TRUE(log.contains("ReadFullColorImage: rawdata and color4_image are null"));
}

TEST(RawReaders, SuperCcdFrames)
{
    // Direct: the frame less its margins on both sides.
    DecoderRecord direct = numbered(12, 10, 12, 10, 2, 1);
    RawDevelopState d;
    fill(d, direct);
    PixelPlane plane;
    ASSERT_TRUE(ReadDirectRafImage(d, plane, *direct.data));
    EXPECT_EQ(plane.size(), (ISize{8, 8}));
    EXPECT_EQ(d.rightMargin, 2);
    EXPECT_EQ(d.bottomMargin, 1);
    EXPECT_EQ(d.colorPattern.size(), 16);
    EXPECT_EQ(d.blackLevels.size(), 3u);

    // Two raw rows per output row, every raw column two output columns on.
    DecoderRecord raf = numbered(6, 12, 6, 12, 1, 2);
    RawDevelopState r;
    fill(r, raf);
    ASSERT_TRUE(ReadRafImage(r, plane, *raf.data));
    EXPECT_EQ(plane.size(), (ISize{2 * 6 - 4, (12 - 4) / 2}));
    const std::vector<uint16_t> rgb = samples16Of(plane, 0x1C);
    auto sum = [&](int x, int y) {
        const size_t i = size_t(y * plane.width() + x) * 3;
        return rgb[i] + rgb[i + 1] + rgb[i + 2];
    };
    // Raw row 3 (after the even row 2) starts at output column 1, row 2 at 0.
    EXPECT_EQ(sum(0, 0), 100 + 1 + 20 * 2);
    EXPECT_EQ(sum(1, 0), 100 + 1 + 20 * 3);
    EXPECT_EQ(sum(2, 0), 100 + 2 + 20 * 2);

    // An odd top margin makes the last raw row run past the mosaic.
    DecoderRecord odd = numbered(6, 12, 6, 12, 1, 1);
    RawDevelopState o;
    fill(o, odd);
    LogCapture log;
    EXPECT_FALSE(ReadRafImage(o, plane, *odd.data));
    EXPECT_TRUE(log.contains("ReadRafImage: Access violation in read image"));

    // A frame wider than high is read through the fixed 1472 x 2168 frame,
    // which this small frame cannot hold.
    DecoderRecord wide = numbered(20, 10, 20, 10, 0, 0);
    RawDevelopState w;
    fill(w, wide);
    EXPECT_FALSE(ReadRafImage(w, plane, *wide.data));
    EXPECT_EQ(w.outputWidth, 2 * 1472);
    EXPECT_EQ(w.outputHeight, 2168 / 2);
}

TEST(RawReaders, GmcyFourChannelsAndTheirOwnBalance)
{
    DecoderRecord r = numbered(8, 6, 8, 6, 0, 0);
    r.data->idata.colors = 4;
    std::memcpy(r.data->idata.cdesc, "GMCY", 5);
    r.data->idata.filters = filtersOf(0, 1, 2, 3);
    r.data->color.black = 50;
    RawDevelopState s;
    fill(s, r);
    PixelPlane plane;
    ASSERT_TRUE(ReadGMCYImage(s, plane, *r.data));
    EXPECT_EQ(plane.presentChannels(0xFF), DataStorage::ChannelSet(0xE8));
    static const int ids[] = {DataStorage::ChannelId::Green, DataStorage::ChannelId::Cyan,
                              DataStorage::ChannelId::Magenta, DataStorage::ChannelId::Yellow, -1};
    const DataStorage::PixelFormat format(ids, DataStorage::ElementType::UInt16);
    std::vector<uint16_t> v(8 * 6 * 4);
    DataStorage::getData(plane, plane.rect(), v.data(), 0, format);
    // (1, 1) holds code 3 in slot 3.
    EXPECT_EQ(v[size_t(1 * 8 + 1) * 4 + 3], 100 + 1 + 20);
    EXPECT_EQ(v[size_t(1 * 8 + 1) * 4 + 0], 0);
    // The levels are recomputed, the balance is the range ratios' inverse.
    ASSERT_EQ(s.blackLevels.size(), 4u);
    ASSERT_EQ(s.balanceRatios, s.channelRangeRatios);
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(s.whiteBalance[c], float(1.0 / s.channelRangeRatios[size_t(c)]));

    RawDevelopState low;
    fill(low, r);
    low.bitsPerSample = 8;
    LogCapture log;
    EXPECT_FALSE(ReadGMCYImage(low, plane, *r.data));
    EXPECT_TRUE(log.contains("ReadGMCYImage: not supported color space"));
}

TEST(RawReaders, XTransPatternAndMarginAlignment)
{
    DecoderRecord r = numbered(12, 12, 12, 12, 0, 0);
    r.data->idata.filters = 9;
    const char xtrans[6][7] = {"110112", "112110", "201021", "110112", "112110", "021201"};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            r.data->idata.xtrans[y][x] = char(xtrans[y][x] - '0');
    RawDevelopState s;
    fill(s, r);
    PixelPlane plane;
    ASSERT_TRUE(ReadBayerImage(s, plane, *r.data));
    ASSERT_EQ(s.colorPattern.size(), 36);
    EXPECT_EQ(s.colorPattern.at(2), char(0));
    EXPECT_EQ(s.colorPattern.at(12), char(2));
    // X-Trans black targets halve the divisors.
    EXPECT_EQ(s.blackLevels[1], lowPercentileLevel(s.histograms[1], 144));

    RawDevelopState a;
    a.colorPattern = QByteArray("0123456789abcdef");
    a.topMargin = 1;
    a.leftMargin = 1;
    alignPatternToMargins(a);
    EXPECT_EQ(a.colorPattern, QByteArray("32547698badcfe10"));
}

} // namespace RawReadersTestFile
