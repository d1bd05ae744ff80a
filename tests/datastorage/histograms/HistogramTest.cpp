// Histograms: statistics and re-binning, the normalised channel request, and
// counting planes against a direct per-pixel count, with alpha masks, uniform
// tiles, float edge values, the RGB and CMYK luminosity, the composite sum,
// progress and cancellation.

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/histograms/HistogramData.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/ProgressData.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace HistogramTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using Histogram = HistogramData::Histogram;

namespace {

// The loops over R + c need the three colour ids to follow one another. The tests write some
// further ids as numbers: 5 to 8 for C, M, Y and K, 24 for the composite sum and 25 for
// luminosity.
constexpr int R = ChannelId::Red, G = ChannelId::Green, B = ChannelId::Blue, A = ChannelId::Alpha;

// Fills the bins through the write access, so the statistics are computed from them when they are
// first read.
Histogram histogramOf(const std::vector<int32_t>& bins)
{
    Histogram h;
    h.binsForWrite() = bins;
    return h;
}

// Lists the channel ids in storage order. Results are read by index, so this order is part of what
// the tests fix.
std::vector<int> idsOf(const HistogramData& data)
{
    std::vector<int> ids;
    for (int i = 0; i < data.histogramCount(); ++i)
        ids.push_back(data.histogram(i).channelId());
    return ids;
}

// The bin of a sample by the definition, computed apart from the library:
// floating samples clamped to the end bins, NaN in bin 0.
template <class T>
int expectedBin(T v)
{
    // An 8-bit sample is its own bin. For 16 bits, 257 is 65535 / 255, so the quotient runs from 0
    // to 255.
    if constexpr (std::is_same_v<T, uint8_t>)
        return v;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return v / 257;
    else {
        // The product is formed in T, so float samples round as float. NaN and both infinities are
        // handled before the cast, because converting them to int is undefined. What remains is
        // truncated: 0.5 gives 127.5 and thus bin 127.
        const T t = v * T(255);
        if (std::isnan(t) || t <= 0)
            return 0;
        if (t >= 255)
            return 255;
        return int(t);
    }
}

template <class T>
void writeChannel(PixelPlane& plane, int id, const std::vector<T>& values)
{
    // The values are stored row by row without padding, so the stride passed on is the plane width
    // in bytes. The vector must hold width x height samples of the channel's own type.
    DataChannel* ch = plane.channelForWrite(id);
    setData(*ch, ch->rect(), values.data(), unsigned(plane.width() * sizeof(T)));
}

template <class T>
std::vector<T> randomSamples(std::mt19937& rng, int count)
{
    std::vector<T> v(static_cast<size_t>(count));
    for (auto& s : v) {
        // Floating samples reach a little below 0 and above 1, so clamping at both ends is
        // exercised. Integer samples keep the low bits of the generator and cover the whole type.
        if constexpr (std::is_floating_point_v<T>)
            s = T(std::uniform_real_distribution<double>(-0.1, 1.1)(rng));
        else
            s = T(rng());
    }
    return v;
}

// Sets whole 64 x 64 blocks (within the plane) to one value, so that the
// plane holds uniform tiles beside mixed ones.
template <class T>
void paintBlock(std::vector<T>& v, int w, int h, int tx, int ty, T value)
{
    // The block is cut off at the right and bottom edges, so partial edge tiles can be painted as
    // well.
    for (int y = ty * 64; y < std::min(h, ty * 64 + 64); ++y)
        for (int x = tx * 64; x < std::min(w, tx * 64 + 64); ++x)
            v[size_t(y * w + x)] = value;
}

// Progress record that cancels itself at a known step, which makes the point of interruption
// repeatable without a second thread.
class CancelAfter : public ProgressData {
public:
    explicit CancelAfter(int steps) : steps_(steps) {}
    void step() override
    {
        // The step is published first and the flag raised afterwards, so the step that triggers
        // the cancellation is still counted.
        ProgressData::step();
        if (++seen_ >= steps_)
            setCanceled(true);
    }

private:
    int steps_;
    int seen_ = 0;
};

} // namespace

TEST(Histogram, StatisticsFollowTheWorkedExamples)
{
    std::vector<int32_t> bins(256, 0);
    bins[0] = 1000;
    bins[1] = 10;
    bins[2] = 10;
    const Histogram h = histogramOf(bins);
    EXPECT_EQ(h.total(), 1020);
    // The mean is taken over the bins that are not empty: 1020 / 3 = 340, not 1020 / 256.
    EXPECT_EQ(h.meanCount(), 340);
    EXPECT_EQ(h.maxCount(), 1000);
    // In both examples the display maximum is the smaller of the highest count and four times the
    // mean. Here 4 x 340 = 1360 lies above 1000, so the highest count stands.
    EXPECT_EQ(h.displayMax(), 1000);

    std::vector<int32_t> many(256, 0);
    for (int i = 0; i < 100; ++i)
        many[size_t(i)] = 10;
    many[200] = 100000;
    const Histogram m = histogramOf(many);
    // The total of 101000 over 101 occupied bins gives 1000. The spike of 100000 is cut to 4 x
    // 1000, so it does not flatten the other bins in a display.
    EXPECT_EQ(m.meanCount(), 1000);
    EXPECT_EQ(m.displayMax(), 4000);

    // No bin is occupied, so the mean has no divisor; the results must be 0. The histogram without
    // bins below is a separate case.
    Histogram zero = histogramOf(std::vector<int32_t>(256, 0));
    EXPECT_EQ(zero.displayMax(), 0);
    EXPECT_EQ(zero.total(), 0);
    EXPECT_EQ(Histogram().displayMax(), 0);
}

TEST(Histogram, WritingTheBinsMakesTheStatisticsStale)
{
    Histogram h = histogramOf(std::vector<int32_t>(256, 1));
    // This read makes the statistics current, so the write that follows has something to
    // invalidate. The new total is 256 - 1 + 101 = 356.
    EXPECT_EQ(h.total(), 256);
    h.binsForWrite()[7] = 101;
    EXPECT_EQ(h.total(), 356);
    EXPECT_EQ(h.maxCount(), 101);
}

TEST(Histogram, RebinByTwoPairsAndRepeatsBins)
{
    std::vector<int32_t> bins(256);
    // The values all differ, so a bin that is shifted or paired wrongly shows up. The first pair
    // gives 1 + 4 = 5.
    for (int i = 0; i < 256; ++i)
        bins[size_t(i)] = i * 3 + 1;
    Histogram h = histogramOf(bins);
    h.setChannelId(7);
    Histogram half, twice, same;
    h.rebin(half, 128);
    h.rebin(twice, 512);
    ASSERT_EQ(half.bins().size(), 128u);
    ASSERT_EQ(twice.bins().size(), 512u);
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(half.bins()[size_t(k)], bins[size_t(2 * k)] + bins[size_t(2 * k + 1)]) << k;
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(twice.bins()[size_t(2 * k)], bins[size_t(k)]);
        EXPECT_EQ(twice.bins()[size_t(2 * k + 1)], bins[size_t(k)]);
    }
    // Growing repeats each bin instead of splitting it, so the total doubles. Statistics of the
    // source must not be carried over to another bin count.
    EXPECT_EQ(twice.total(), 2 * h.total());
    EXPECT_EQ(half.channelId(), 7);

    // Reading the display maximum first makes the statistics current, so the rebin to the same
    // count starts from a histogram that already holds them.
    h.displayMax();
    h.rebin(same, 256);
    EXPECT_EQ(same.bins(), h.bins());
    EXPECT_EQ(same.channelId(), 7);
    // Another count: the statistics are those of the new bins, and shrinking
    // loses less than one count per share rounded down (two per source bin).
    Histogram fresh;
    h.rebin(fresh, 100);
    ASSERT_EQ(fresh.bins().size(), 100u);
    int64_t sum = 0;
    for (int32_t b : fresh.bins())
        sum += b;
    EXPECT_EQ(fresh.total(), sum);
    EXPECT_EQ(fresh.maxCount(), *std::max_element(fresh.bins().begin(), fresh.bins().end()));
    EXPECT_LE(fresh.total(), h.total());
    // The source total is 98176, so the result must stay above 98176 - 512 = 97664.
    EXPECT_GT(fresh.total(), h.total() - 2 * 256);
}

TEST(Histogram, ShrinkingSplitsStraddlingBinsByTheirShare)
{
    std::mt19937 rng(4);
    std::vector<int32_t> bins(256);
    for (auto& b : bins)
        b = int32_t(rng() % 5000);
    const Histogram h = histogramOf(bins);
    // The counts include one just under 256, where nearly all bins straddle a boundary, and 1,
    // where everything falls into one bin.
    for (int count : {100, 37, 200, 255, 1}) {
        Histogram out;
        h.rebin(out, count);
        ASSERT_EQ(out.bins().size(), size_t(count));
        // Reference: each source bin spread over the output bins by the
        // overlap of [i, i + 1) x count / 256 with each output bin.
        std::vector<double> want(size_t(count), 0);
        for (int i = 0; i < 256; ++i) {
            // With 100 bins, source bin 2 covers 0.78125 to 1.171875. Output bin 0 gets 0.21875 /
            // 0.390625 = 56 percent of its count and output bin 1 the other 44.
            const double lo = i * double(count) / 256, hi = (i + 1) * double(count) / 256;
            for (int j = int(lo); j < count && j < hi; ++j) {
                const double overlap = std::min(hi, j + 1.0) - std::max(lo, double(j));
                if (overlap > 0)
                    want[size_t(j)] += bins[size_t(i)] * overlap / (hi - lo);
            }
        }
        for (int j = 0; j < count; ++j) {
            // Rounding shares down can lose counts but not create them, so the upper limit leaves
            // room just for errors of the double reference. The lower limit allows a few lost
            // fractions per output bin.
            EXPECT_LE(out.bins()[size_t(j)], want[size_t(j)] + 1e-6) << count << " " << j;
            EXPECT_GE(out.bins()[size_t(j)], want[size_t(j)] - 3) << count << " " << j;
        }
    }
}

TEST(Histogram, RebinRefusesImpossibleCounts)
{
    Histogram out;
    // Zero output bins are refused, and so is a source without bins in the line below, since
    // neither has a meaningful scale.
    EXPECT_THROW(histogramOf(std::vector<int32_t>(256, 1)).rebin(out, 0), std::invalid_argument);
    EXPECT_THROW(Histogram().rebin(out, 10), std::invalid_argument);
}

// Requested channel ids, and whether id 25 is expected to survive in the normalised request.
struct RequestCase {
    std::vector<int> ids;
    bool keepsLuminosity;
};

class HistogramRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(HistogramRequest, KeepsLuminosityOnlyBesideRgbOrCmyk)
{
    HistogramData data;
    ChannelSet set;
    for (int id : GetParam().ids)
        set.insert(id);
    // setChannels does the normalising and marks the data dirty, so the request can be checked
    // without counting anything.
    data.setChannels(set);
    EXPECT_EQ(data.channels().contains(25), GetParam().keepsLuminosity);
    EXPECT_TRUE(data.isDirty());
}

// Luminosity stays when it is alone, beside R, G, B with or without alpha, and beside 5 to 8. It
// is dropped beside gray, with one of the three colours missing, or when id 2 joins the CMYK set.
INSTANTIATE_TEST_SUITE_P(Cases, HistogramRequest,
                         ::testing::Values(RequestCase{{R, G, B, 25}, true}, RequestCase{{ChannelId::Gray, 25}, false},
                                           RequestCase{{25}, true}, RequestCase{{R, G, B, A, 25}, true},
                                           RequestCase{{R, G, 25}, false}, RequestCase{{5, 6, 7, 8, 25}, true},
                                           RequestCase{{5, 6, 7, 8, 2, 25}, false}));

TEST(HistogramCompute, ANewObjectHoldsNoHistograms)
{
    EXPECT_EQ(HistogramData().histogramCount(), 0);
    // Reading an index that does not exist throws, so callers must have run compute or checked
    // histogramCount first.
    EXPECT_THROW(HistogramData().histogram(0), std::out_of_range);
}

TEST(HistogramCompute, AUniformPlaneFillsOneBin)
{
    PixelPlane plane(ChannelSet::of({ChannelId::Gray}), ElementType::UInt8, ISize(100, 100));
    const uint8_t v = 77;
    plane.channelForWrite(ChannelId::Gray)->fillRect(IRect(0, 0, 100, 100), &v);
    HistogramData data;
    data.setChannels(ChannelSet::of({ChannelId::Gray}));
    // A null progress pointer is accepted, and the count runs without reporting. All 100 x 100
    // samples must land in bin 77.
    data.compute(plane, nullptr);
    ASSERT_EQ(data.histogramCount(), 1);
    const auto& bins = data.histogram(0).bins();
    ASSERT_EQ(bins.size(), 256u);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(bins[size_t(b)], b == 77 ? 10000 : 0);
    EXPECT_FALSE(data.isDirty());
}

// Every sample type, masked by every alpha type or not masked, against a
// direct count over the same samples; the planes mix uniform and varied
// tiles at a size that is not a multiple of 64.
template <class T>
class HistogramDirectCount : public ::testing::Test {};

using SampleTypes = ::testing::Types<uint8_t, uint16_t, float, double>;
TYPED_TEST_SUITE(HistogramDirectCount, SampleTypes);

TYPED_TEST(HistogramDirectCount, MatchesForEveryMaskType)
{
    using T = TypeParam;
    // The plane has 3 x 2 tiles, and the last column is 22 pixels wide and the last row 33 high.
    // Reading past an edge tile would change the counts.
    const int w = 150, h = 97;
    std::mt19937 rng(9);
    auto gray = randomSamples<T>(rng, w * h);
    // The value depends on the type: 1 falls into bin 255 for floating samples, so those blocks
    // are painted with 1, whereas integer blocks are painted with 0. Each type thus gets a uniform
    // tile in an end bin.
    paintBlock<T>(gray, w, h, 1, 0, T(expectedBin<T>(T(1)) == 255 ? T(1) : T(0)));
    paintBlock<T>(gray, w, h, 2, 1, gray[0]);
    // 0 stands for a plane without alpha; -1 to -4 select 8-bit, 16-bit, float and double alpha,
    // matching the store calls below.
    for (int maskType : {0, -1, -2, -3, -4}) {
        PixelPlane plane(ChannelSet::of({ChannelId::Gray}), elementCodeOf<T>(), ISize(w, h));
        writeChannel(plane, ChannelId::Gray, gray);
        // Alpha: random with zeros, one block uniformly 0, one uniformly set.
        std::vector<bool> counted(size_t(w * h), true);
        if (maskType != 0) {
            plane.addChannel(A, maskType);
            std::vector<uint8_t> on(size_t(w * h));
            for (auto& o : on)
                o = rng() % 3 != 0;
            // The first tile column is made uniform: the upper tile masks everything and the lower
            // one nothing. This must come before the copy into counted, or the expected counts
            // would follow the old random mask.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < 64; ++x)
                    on[size_t(y * w + x)] = y >= 64; // tile (0, 0): none; tile (0, 1): all
            for (size_t i = 0; i < on.size(); ++i)
                counted[i] = on[i];
            DataChannel* alpha = plane.channelForWrite(A);
            // The argument is passed only for its type, which has to match the element type of the
            // alpha channel, as setData receives raw samples.
            auto store = [&](auto sample) {
                using M = decltype(sample);
                std::vector<M> a(size_t(w * h));
                // Set pixels get a small value on purpose. The 16-bit sample 1 falls into bin 0
                // and must still count as set, so the mask has to be tested on the sample and not
                // on its bin.
                for (size_t i = 0; i < a.size(); ++i)
                    a[i] = on[i] ? M(std::is_floating_point_v<M> ? M(0.5) : M(1)) : M(0);
                setData(*alpha, alpha->rect(), a.data(), unsigned(w * sizeof(M)));
            };
            if (maskType == -1)
                store(uint8_t());
            else if (maskType == -2)
                store(uint16_t());
            else if (maskType == -3)
                store(float());
            else
                store(double());
        }
        HistogramData data;
        data.setChannels(maskType != 0 ? ChannelSet::of({ChannelId::Gray, A}) : ChannelSet::of({ChannelId::Gray}));
        data.compute(plane, nullptr);

        std::vector<int32_t> want(256, 0), wantAlpha(256, 0);
        for (size_t i = 0; i < gray.size(); ++i)
            if (counted[i])
                ++want[size_t(expectedBin(gray[i]))];
        if (maskType != 0) {
            ASSERT_EQ(data.histogramCount(), 2);
            // Bins of a set alpha sample: 0.5 x 255 truncates to 127, the 16-bit value 1 gives 1 /
            // 257 = 0, and the 8-bit value 1 is bin 1.
            const int setBin = maskType <= -3 ? 127 : (maskType == -2 ? 0 : 1);
            // Alpha does not mask its own histogram, so masked pixels are counted there too, in
            // bin 0.
            for (size_t i = 0; i < gray.size(); ++i)
                ++wantAlpha[counted[i] ? size_t(setBin) : 0];
            EXPECT_EQ(data.histogram(1).bins(), wantAlpha) << maskType;
        } else {
            ASSERT_EQ(data.histogramCount(), 1);
        }
        EXPECT_EQ(data.histogram(0).bins(), want) << "mask type " << maskType;
    }
}

TEST(HistogramCompute, FloatEdgeValuesClampToTheEndBinsAndNaNToBinZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The value 0.999 gives 254.7 and so bin 254; just 1 and above reach bin 255. The float
    // nearest to 1 / 255 lies slightly above it, so it gives bin 1 in double arithmetic as well.
    const std::vector<std::pair<float, int>> cases = {
        {0.999f, 254}, {1.0f, 255},   {1.5f, 255}, {1e30f, 255}, {inf, 255},       {-0.5f, 0},
        {-inf, 0},     {nan, 0},      {0.0f, 0},   {-0.0f, 0},   {1.0f / 255, 1}, {0.5f, 127},
    };
    for (int type : {ElementType::Float, ElementType::Double}) {
        // One row with one pixel per case puts all edge values into the same varied tile.
        PixelPlane plane(ChannelSet::of({ChannelId::Gray}), type, ISize(int(cases.size()), 1));
        std::vector<int32_t> want(256, 0);
        if (type == ElementType::Float) {
            std::vector<float> v;
            for (auto& c : cases)
                v.push_back(c.first);
            writeChannel(plane, ChannelId::Gray, v);
        } else {
            std::vector<double> v;
            for (auto& c : cases)
                v.push_back(double(c.first));
            writeChannel(plane, ChannelId::Gray, v);
        }
        for (auto& c : cases)
            ++want[size_t(c.second)];
        HistogramData data;
        data.setChannels(ChannelSet::of({ChannelId::Gray}));
        data.compute(plane, nullptr);
        EXPECT_EQ(data.histogram(0).bins(), want) << type;
    }
    // The same values as uniform tiles.
    for (auto& c : cases) {
        PixelPlane plane(ChannelSet::of({ChannelId::Gray}), ElementType::Float, ISize(70, 70));
        // fillRect reads one sample of the channel's own type through the pointer, which is why
        // the pair holds a float. All 70 x 70 = 4900 pixels must reach one bin, partial edge tiles
        // included.
        plane.channelForWrite(ChannelId::Gray)->fillRect(IRect(0, 0, 70, 70), &c.first);
        HistogramData data;
        data.setChannels(ChannelSet::of({ChannelId::Gray}));
        data.compute(plane, nullptr);
        EXPECT_EQ(data.histogram(0).bins()[size_t(c.second)], 4900) << c.first;
    }
}

TEST(HistogramCompute, SixteenBitSamplesDivideBy257)
{
    PixelPlane plane(ChannelSet::of({ChannelId::Gray}), ElementType::UInt16, ISize(3, 1));
    // The values sit at the bin limits: 256 / 257 is still 0, 257 is the first sample of bin 1,
    // and 65535 / 257 is exactly 255.
    writeChannel(plane, ChannelId::Gray, std::vector<uint16_t>{256, 257, 65535});
    HistogramData data;
    data.setChannels(ChannelSet::of({ChannelId::Gray}));
    data.compute(plane, nullptr);
    const auto& bins = data.histogram(0).bins();
    EXPECT_EQ(bins[0], 1);
    EXPECT_EQ(bins[1], 1);
    EXPECT_EQ(bins[255], 1);
}

TEST(HistogramCompute, RgbLuminosityBins)
{
    PixelPlane plane(ChannelSet::of({R, G, B}), ElementType::UInt8, ISize(4, 1));
    // The four pixels are pure red, green, blue and white. With weights 299, 587 and 114 over
    // 1000, truncated, they give 76, 149, 29 and 255.
    writeChannel(plane, R, std::vector<uint8_t>{255, 0, 0, 255});
    writeChannel(plane, G, std::vector<uint8_t>{0, 255, 0, 255});
    writeChannel(plane, B, std::vector<uint8_t>{0, 0, 255, 255});
    HistogramData data;
    data.setChannels(ChannelSet::of({R, G, B, 25}));
    data.compute(plane, nullptr);
    // The luminosity follows the colours it is made from, so it is found at index 3.
    ASSERT_EQ(idsOf(data), (std::vector<int>{R, G, B, 25}));
    const auto& lum = data.histogram(3).bins();
    EXPECT_EQ(lum[76], 1);
    EXPECT_EQ(lum[149], 1);
    EXPECT_EQ(lum[29], 1);
    EXPECT_EQ(lum[255], 1);
}

TEST(HistogramCompute, JointRgbCountMatchesChannelsCountedOneByOne)
{
    for (int type : {-1, -2, -3, -4}) {
        const int w = 130, h = 70;
        std::mt19937 rng(13);
        PixelPlane plane(ChannelSet::of({R, G, B, A}), type, ISize(w, h));
        std::vector<double> lumRef(256, 0);
        std::vector<double> rgb[3];
        for (int c = 0; c < 3; ++c) {
            rgb[c].resize(size_t(w * h));
            for (auto& v : rgb[c])
                v = std::uniform_real_distribution<double>(0, 1)(rng);
            // The random picture is made once per pass in double and converted to the type under
            // test, so the channel holds values that are valid for that type.
            DataChannel src(ISize(w, h), ElementType::Double);
            setData(src, src.rect(), rgb[c].data(), unsigned(w * sizeof(double)));
            plane.setChannel(R + c, DataChannel(src, type));
        }
        std::vector<uint8_t> alpha(size_t(w * h));
        // Alpha is either 0 or 200, so about half of the pixels are left out in both ways of
        // counting.
        for (auto& a : alpha)
            a = uint8_t(rng() % 2 * 200);
        DataChannel a8(ISize(w, h), ElementType::UInt8);
        setData(a8, a8.rect(), alpha.data(), unsigned(w));
        plane.setChannel(A, DataChannel(a8, type));

        // Requesting 25 brings in the joint count of the three colours, and leaving it out counts
        // them singly. The colour bins must not depend on that choice.
        HistogramData joint, single;
        joint.setChannels(ChannelSet::of({R, G, B, 25}));
        joint.compute(plane, nullptr);
        single.setChannels(ChannelSet::of({R, G, B}));
        single.compute(plane, nullptr);
        ASSERT_EQ(joint.histogramCount(), 4);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(joint.histogram(c).bins(), single.histogram(c).bins()) << type;
        // Luminosity has to apply the same alpha mask as the colours; a different total would mean
        // that it counted other pixels.
        EXPECT_EQ(joint.histogram(3).total(), single.histogram(0).total());
    }
}

TEST(HistogramCompute, CmykIsInvertedOnlyWithLuminosity)
{
    // The samples of the new plane are 0. Inverted they become 255, and so does the luminosity
    // made from them; without id 25 they stay in bin 0.
    PixelPlane plane(ChannelSet::of({5, 6, 7, 8}), ElementType::UInt8, ISize(1, 1));
    HistogramData withLum, plain;
    withLum.setChannels(ChannelSet::of({5, 6, 7, 8, 25}));
    withLum.compute(plane, nullptr);
    plain.setChannels(ChannelSet::of({5, 6, 7, 8}));
    plain.compute(plane, nullptr);
    ASSERT_EQ(idsOf(withLum), (std::vector<int>{5, 6, 7, 8, 25}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(withLum.histogram(i).bins()[255], 1) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(plain.histogram(i).bins()[0], 1) << i;

    // Luminosity of the inverted C, M, Y (K does not enter).
    writeChannel(plane, 5, std::vector<uint8_t>{55});
    writeChannel(plane, 8, std::vector<uint8_t>{255});
    // The request is repeated although it is the same, because compute does nothing unless the
    // data is dirty.
    withLum.setChannels(ChannelSet::of({5, 6, 7, 8, 25}));
    withLum.compute(plane, nullptr);
    // C is inverted from 55 to 200, while M and Y are 255, so the bin is 238555 / 1000 = 238. K
    // was set to 255 and moves to bin 0 without affecting the luminosity.
    EXPECT_EQ(withLum.histogram(4).bins()[(299 * 200 + 587 * 255 + 114 * 255) / 1000], 1);
    EXPECT_EQ(withLum.histogram(3).bins()[0], 1);
}

TEST(HistogramCompute, OrderAndCompositeSum)
{
    const int w = 90, h = 70;
    std::mt19937 rng(2);
    PixelPlane plane(ChannelSet::of({R, G, B}), ElementType::UInt8, ISize(w, h));
    for (int id : {R, G, B})
        writeChannel(plane, id, randomSamples<uint8_t>(rng, w * h));

    HistogramData sum;
    sum.setChannels(ChannelSet::of({R, G, B, 24}));
    sum.compute(plane, nullptr);
    ASSERT_EQ(idsOf(sum), (std::vector<int>{R, G, B, 24}));
    // The composite is the bin-by-bin sum of the three colour histograms, so its total is three
    // times the pixel count.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(sum.histogram(3).bins()[size_t(b)], sum.histogram(0).bins()[size_t(b)] +
                                                          sum.histogram(1).bins()[size_t(b)] +
                                                          sum.histogram(2).bins()[size_t(b)]);

    HistogramData both;
    both.setChannels(ChannelSet::of({R, G, B, 24, 25}));
    both.compute(plane, nullptr);
    // Luminosity comes before the composite here, against the order of their ids. Callers should
    // look at channelId() and not assume an index.
    ASSERT_EQ(idsOf(both), (std::vector<int>{R, G, B, 25, 24}));
    EXPECT_EQ(both.histogram(4).bins(), sum.histogram(3).bins());

    // Requested alone, both derived histograms still exist with 256 bins, but all bins are zero,
    // as no colour was counted for them.
    for (int id : {24, 25}) {
        HistogramData alone;
        alone.setChannels(ChannelSet::of({id}));
        alone.compute(plane, nullptr);
        ASSERT_EQ(alone.histogramCount(), 1);
        EXPECT_EQ(alone.histogram(0).bins(), std::vector<int32_t>(256, 0));
    }
}

TEST(HistogramCompute, ZeroAlphaCountsNoColour)
{
    PixelPlane plane(ChannelSet::of({R, G, B, A}), ElementType::UInt8, ISize(100, 80));
    const uint8_t v = 9;
    // Only red is filled; alpha keeps its initial 0, so no colour pixel may count.
    plane.channelForWrite(R)->fillRect(plane.rect(), &v);
    HistogramData data;
    data.setChannels(ChannelSet::of({R, G, B, A, 25}));
    data.compute(plane, nullptr);
    ASSERT_EQ(idsOf(data), (std::vector<int>{R, G, B, A, 25}));
    // Index 3 is alpha and is left out of the loop. Its own histogram counts all 100 x 80 = 8000
    // pixels in bin 0.
    for (int i : {0, 1, 2, 4})
        EXPECT_EQ(data.histogram(i).total(), 0) << i;
    EXPECT_EQ(data.histogram(3).bins()[0], 8000);
}

TEST(HistogramCompute, AUniformTileUnderAVariedAlphaCountsTheSetAlphaPixels)
{
    PixelPlane plane(ChannelSet::of({ChannelId::Gray, A}), ElementType::UInt8, ISize(64, 64));
    const uint8_t seven = 7;
    plane.channelForWrite(ChannelId::Gray)->fillRect(plane.rect(), &seven);
    std::vector<uint8_t> alpha(4096, 0);
    // Each fourth pixel up to index 3996 gets a value from 1 to 255, so exactly 1000 are set.
    // Counting the uniform gray tile as a whole would give 4096.
    for (int i = 0; i < 1000; ++i)
        alpha[size_t(i * 4)] = uint8_t(1 + i % 255);
    writeChannel(plane, A, alpha);
    HistogramData data;
    // Alpha is not requested, yet the plane's alpha channel still masks the gray count.
    data.setChannels(ChannelSet::of({ChannelId::Gray}));
    data.compute(plane, nullptr);
    EXPECT_EQ(data.histogram(0).bins()[7], 1000);
    EXPECT_EQ(data.histogram(0).total(), 1000);
}

TEST(HistogramCompute, ASecondComputeWithoutANewRequestKeepsTheResults)
{
    PixelPlane plane(ChannelSet::of({ChannelId::Gray}), ElementType::UInt8, ISize(10, 10));
    HistogramData data;
    data.setChannels(ChannelSet::of({ChannelId::Gray}));
    data.compute(plane, nullptr);
    const uint8_t v = 200;
    plane.channelForWrite(ChannelId::Gray)->fillRect(plane.rect(), &v);
    // The plane now holds 200, but the request is no longer dirty, so the old counts remain. A
    // caller that changes pixels must call setChannels again to have them counted.
    data.compute(plane, nullptr);
    EXPECT_EQ(data.histogram(0).bins()[0], 100);
    data.setChannels(ChannelSet::of({ChannelId::Gray}));
    data.compute(plane, nullptr);
    EXPECT_EQ(data.histogram(0).bins()[200], 100);
}

TEST(HistogramCompute, CancellingLeavesTheRequestDirtyAndTheNextComputeRecounts)
{
    const int w = 200, h = 200; // 16 tiles
    std::mt19937 rng(8);
    PixelPlane plane(ChannelSet::of({R, G}), ElementType::UInt8, ISize(w, h));
    writeChannel(plane, R, randomSamples<uint8_t>(rng, w * h));
    writeChannel(plane, G, randomSamples<uint8_t>(rng, w * h));
    HistogramData data;
    data.setChannels(ChannelSet::of({R, G}));
    // Each channel has 4 x 4 tiles, so the cancellation at the fifth step falls within the first
    // channel. Red is partly counted, and green is not started.
    CancelAfter cancel(5);
    data.compute(plane, &cancel);
    EXPECT_TRUE(data.isDirty());
    // Cancelling still has to close the progress stage, or the record would stay nested for its
    // next user.
    EXPECT_EQ(cancel.stageDepth(), 0);
    ASSERT_EQ(data.histogramCount(), 2);
    EXPECT_GT(data.histogram(0).total(), 0);
    EXPECT_LT(data.histogram(0).total(), w * h);
    EXPECT_EQ(data.histogram(1).total(), 0);

    ProgressData progress;
    data.compute(plane, &progress);
    EXPECT_FALSE(data.isDirty());
    // The recount starts from empty bins. Adding to the partial result of the cancelled run would
    // give more than w x h.
    EXPECT_EQ(data.histogram(0).total(), w * h);
    EXPECT_EQ(data.histogram(1).total(), w * h);
    EXPECT_NEAR(progress.value(), 1.0, 1e-9);
}

TEST(HistogramCompute, CopiesShareHistogramsUntilOneIsRecomputed)
{
    PixelPlane plane(ChannelSet::of({ChannelId::Gray}), ElementType::UInt8, ISize(8, 8));
    HistogramData first;
    first.setChannels(ChannelSet::of({ChannelId::Gray}));
    first.compute(plane, nullptr);
    // The copy is made after the first count, and the pixels change afterwards. If the second
    // compute wrote into the shared histograms, the first object would lose its 64 counts in bin
    // 0.
    HistogramData second(first);
    const uint8_t v = 3;
    plane.channelForWrite(ChannelId::Gray)->fillRect(plane.rect(), &v);
    second.setChannels(ChannelSet::of({ChannelId::Gray}));
    second.compute(plane, nullptr);
    EXPECT_EQ(first.histogram(0).bins()[0], 64);
    EXPECT_EQ(second.histogram(0).bins()[3], 64);
}

TEST(HistogramCompute, MissingAndUserTypeChannelsStayZero)
{
    // The Extra channel is created with element type 3, a user type that the count leaves out,
    // while gray is added with 8 bits.
    PixelPlane plane(ChannelSet::of({ChannelId::Extra}), 3, ISize(10, 10));
    plane.addChannel(ChannelId::Gray, ElementType::UInt8);
    HistogramData data;
    data.setChannels(ChannelSet::of({ChannelId::Gray, ChannelId::Mask, ChannelId::Extra}));
    data.compute(plane, nullptr);
    // Channels that cannot be counted still get a histogram of zeros, so the result keeps one
    // entry for each requested id here.
    ASSERT_EQ(idsOf(data), (std::vector<int>{ChannelId::Gray, ChannelId::Mask, ChannelId::Extra}));
    EXPECT_EQ(data.histogram(0).total(), 100);
    EXPECT_EQ(data.histogram(1).total(), 0);
    EXPECT_EQ(data.histogram(2).total(), 0);
}

TEST(HistogramCompute, CountingRefusesMismatchedChannels)
{
    HistogramData data;
    DataChannel ch(ISize(10, 10), ElementType::UInt8), mask(ISize(20, 10), ElementType::UInt8);
    // No compute has run on this object, so it holds no histogram that could receive the counts.
    EXPECT_THROW(data.countChannel(1, &ch, nullptr, nullptr), std::invalid_argument);
    PixelPlane plane(ChannelSet::of({ChannelId::Gray}), ElementType::UInt8, ISize(10, 10));
    data.setChannels(ChannelSet::of({ChannelId::Gray}));
    data.compute(plane, nullptr);
    // Now a histogram exists, but the mask is 20 pixels wide and the channel 10. The sizes must
    // agree, because both are read pixel by pixel together.
    EXPECT_THROW(data.countChannel(1, &ch, &mask, nullptr), std::invalid_argument);
}

} // namespace HistogramTestFile
