// The tiled channel Gaussian blur: every output sample against a
// double-precision three-box convolution with edge replication, for 8-bit,
// 16-bit and float channels over a table of sizes (1x1, 1xN, Nx1, sizes that
// cross tiles) and contents (noise, large uniform areas that make solid and
// interior tiles, two uniform areas side by side), sub-rectangles, in place
// and out of place, both box-pass variants; zero and degenerate sigmas,
// uniform channels, clamping and rounding, cancellation, and the alpha
// weighting of a single pass.

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/blur/ChannelGaussBlur.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/common/TestSupport.h"
#include "tests/datastorage/blur/ReferenceBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ChannelGaussBlurTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

enum class Content { Noise, Blocks, TwoAreas, Edge };

template <class T>
T fromUnit(double u)
{
    if constexpr (std::is_same_v<T, float>)
        return float(u);
    else
        return T(std::lround(u * fullValueOf<T>()));
}

// A channel with the content; uniform areas are made with fillRect so that
// their tiles are uniform tiles, as in the masks the blur is written for.
template <class T>
DataChannel makeChannel(int w, int h, Content content, unsigned seed)
{
    DataChannel ch(ISize{w, h}, elementCodeOf<T>());
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    std::vector<T> noise(size_t(w) * h);
    for (T& v : noise)
        v = fromUnit<T>(dist(rng));
    switch (content) {
    case Content::Noise:
        setData(ch, ch.rect(), noise.data(), unsigned(w * sizeof(T)));
        break;
    case Content::Blocks: {
        // A large uniform board with a noisy window in its middle.
        const T board = fromUnit<T>(0.8);
        ch.fillRect(ch.rect(), &board);
        const IRect window{w / 3, h / 3, w / 3 + std::max(1, w / 5), h / 3 + std::max(1, h / 5)};
        setData(ch, window, noise.data(), unsigned(w * sizeof(T)));
        break;
    }
    case Content::TwoAreas: {
        // Two uniform areas of different values meeting on a tile border.
        const T a = fromUnit<T>(0.1), b = fromUnit<T>(0.9);
        ch.fillRect(ch.rect(), &a);
        ch.fillRect(IRect{0, std::min(h, 128), w, h}, &b);
        break;
    }
    case Content::Edge: {
        const T full = fromUnit<T>(1.0);
        ch.fillRect(IRect{0, 0, w / 2, h}, &full);
        break;
    }
    }
    return ch;
}

template <class T>
std::vector<double> readAll(const DataChannel& ch)
{
    std::vector<T> raw(size_t(ch.width()) * ch.height());
    if (!raw.empty())
        getData(ch, ch.rect(), raw.data(), unsigned(ch.width() * sizeof(T)));
    return std::vector<double>(raw.begin(), raw.end());
}

// The value the blur must store for a reference value.
template <class T>
double expected(double ref, bool clamp)
{
    if constexpr (std::is_same_v<T, float>)
        return clamp ? std::clamp(ref, 0.0, 1.0) : ref;
    else
        return std::clamp(std::floor(ref + 0.5), 0.0, fullValueOf<T>());
}

template <class T>
double tolerance()
{
    if constexpr (std::is_same_v<T, float>)
        return 2e-5;
    else
        return 1.0; // float running sums against the double reference: one step of rounding
}

struct BlurCase {
    int width, height;
    float sigmaX, sigmaY;
    Content content;
    IRect rect; // empty: the whole channel
};

const BlurCase kCases[] = {
    {1, 1, 3.0f, 3.0f, Content::Noise, {}},
    {1, 37, 2.0f, 2.0f, Content::Noise, {}},
    {37, 1, 2.0f, 2.0f, Content::Noise, {}},
    {130, 70, 0.7f, 0.7f, Content::Noise, {}},
    {130, 70, 3.3f, 1.6f, Content::Noise, {}},
    {130, 70, 0.0f, 4.0f, Content::Noise, {}},
    {130, 70, -2.5f, 1.0f, Content::Noise, {}},
    {130, 70, 5.0f, 5.0f, Content::Noise, IRect{20, 10, 97, 61}},
    {400, 330, 2.0f, 2.0f, Content::Blocks, {}},
    {400, 330, 6.0f, 3.0f, Content::Blocks, IRect{100, 70, 300, 260}},
    {200, 300, 1.5f, 1.5f, Content::TwoAreas, {}},
    {200, 300, 30.0f, 30.0f, Content::TwoAreas, {}},
    {150, 90, 4.0f, 4.0f, Content::Edge, {}},
    {70, 260, 60.0f, 60.0f, Content::Noise, {}},
};

template <class T>
void checkCase(const BlurCase& c, bool inPlace)
{
    const DataChannel src = makeChannel<T>(c.width, c.height, c.content, 11);
    const IRect all{0, 0, c.width, c.height};
    const IRect rect = c.rect.isEmpty() ? all : c.rect;
    const std::vector<double> in = readAll<T>(src);
    const std::vector<double> ref = Pelor::Test::convolve2D(in, c.width, c.height, FastGaussBlur(3, c.sigmaX, c.sigmaY));

    const T marker = fromUnit<T>(0.3);
    DataChannel dst(ISize{c.width, c.height}, elementCodeOf<T>());
    if (inPlace)
        dst = src;
    else
        dst.fillRect(all, &marker);
    const float sigma[2] = {c.sigmaX, c.sigmaY};
    gaussianBlurChannel<T>(inPlace ? &dst : &src, &dst, sigma, rect, all, nullptr, true);

    const std::vector<double> got = readAll<T>(dst);
    double worst = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const size_t i = size_t(y) * c.width + x;
            if (rect.contains(x, y)) {
                worst = std::max(worst, std::fabs(got[i] - expected<T>(ref[i], true)));
            } else {
                const double untouched = inPlace ? in[i] : double(marker);
                ASSERT_EQ(got[i], untouched) << "outside the rectangle at " << x << "," << y;
            }
        }
    EXPECT_LE(worst, tolerance<T>());
}

template <class T>
class ChannelGaussBlurTyped : public testing::Test {};
using SampleTypes = testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(ChannelGaussBlurTyped, SampleTypes);

TYPED_TEST(ChannelGaussBlurTyped, MatchesThreeBoxReferenceOverSizesAndContents)
{
    int index = 0;
    for (const BlurCase& c : kCases) {
        for (bool scalar : {false, true}) {
            if (index++ % Pelor::Test::sweepStride(2) != 0)
                continue;
            std::optional<Simd::ScalarOnlyScope> forced;
            if (scalar)
                forced.emplace();
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " sigma " << c.sigmaX << ","
                                                << c.sigmaY << " content " << int(c.content)
                                                << (scalar ? " scalar" : " sse") << (inPlace ? " in place" : ""));
                checkCase<TypeParam>(c, inPlace);
            }
        }
    }
}

TYPED_TEST(ChannelGaussBlurTyped, ZeroSigmasCopyTheRectangleOrLeaveOneChannelAlone)
{
    using T = TypeParam;
    const DataChannel src = makeChannel<T>(90, 70, Content::Noise, 3);
    const T marker = fromUnit<T>(0.5);
    const float zero[2] = {0.0f, -1.0f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float nanSigma[2] = {nan, 0.0f};
    for (const float* sigma : {zero, nanSigma}) {
        DataChannel dst(src.size(), elementCodeOf<T>());
        dst.fillRect(dst.rect(), &marker);
        const IRect rect{10, 5, 80, 66};
        gaussianBlurChannel<T>(&src, &dst, sigma, rect, src.rect(), nullptr, true);
        const std::vector<double> in = readAll<T>(src), got = readAll<T>(dst);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 90; ++x) {
                const size_t i = size_t(y) * 90 + x;
                ASSERT_EQ(got[i], rect.contains(x, y) ? in[i] : double(marker)) << x << "," << y;
            }
        DataChannel same = src;
        gaussianBlurChannel<T>(&same, &same, sigma, rect, src.rect(), nullptr, true);
        EXPECT_EQ(readAll<T>(same), in);
    }
}

TYPED_TEST(ChannelGaussBlurTyped, UniformChannelGivesExactUniformTiles)
{
    using T = TypeParam;
    DataChannel ch(ISize{300, 200}, elementCodeOf<T>());
    const T value = fromUnit<T>(0.37);
    ch.fillRect(ch.rect(), &value);
    const float sigma[2] = {7.0f, 7.0f};
    gaussianBlurChannel<T>(&ch, &ch, sigma, ch.rect(), ch.rect(), nullptr, true);
    for (int t = 0; t < ch.tileCount(); ++t) {
        ASSERT_TRUE(ch.isTileUniform(t)) << "tile " << t;
        T v{};
        ch.tileValue(t, &v);
        EXPECT_EQ(v, value) << "tile " << t;
    }
}

TYPED_TEST(ChannelGaussBlurTyped, EmptyBoundsOrRectangleOutsideLeaveTheDestination)
{
    using T = TypeParam;
    const DataChannel src = makeChannel<T>(80, 80, Content::Noise, 5);
    const T marker = fromUnit<T>(0.5);
    const float sigma[2] = {2.0f, 2.0f};
    const IRect cases[][2] = {{{0, 0, 80, 80}, {}}, {{100, 100, 150, 150}, {0, 0, 80, 80}}, {{0, 0, 80, 80}, {90, 0, 99, 9}}};
    for (const auto& c : cases) {
        DataChannel dst(src.size(), elementCodeOf<T>());
        dst.fillRect(dst.rect(), &marker);
        gaussianBlurChannel<T>(&src, &dst, sigma, c[0], c[1], nullptr, true);
        for (double v : readAll<T>(dst))
            ASSERT_EQ(v, double(marker));
    }
    // Null channels and channels of another element type are refused.
    DataChannel other(ISize{80, 80}, std::is_same_v<T, float> ? ElementType::UInt8 : ElementType::Float);
    gaussianBlurChannel<T>(nullptr, &other, sigma, other.rect(), other.rect(), nullptr, true);
    gaussianBlurChannel<T>(&src, nullptr, sigma, src.rect(), src.rect(), nullptr, true);
    gaussianBlurChannel<T>(&src, &other, sigma, src.rect(), src.rect(), nullptr, true);
    EXPECT_TRUE(other.isUniform(nullptr));
}

TYPED_TEST(ChannelGaussBlurTyped, BoundsOffTheTileGridReplicateTheirOwnEdges)
{
    // Only the samples inside the bounds count; beyond them the bounds' edge
    // samples repeat, and nothing outside rect ∩ bounds is written.
    using T = TypeParam;
    const IRect bounds{10, 70, 120, 150};
    const DataChannel src = makeChannel<T>(130, 160, Content::Noise, 8);
    const std::vector<double> all = readAll<T>(src);
    const int bw = bounds.width(), bh = bounds.height();
    std::vector<double> sub(size_t(bw) * bh);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            sub[size_t(y) * bw + x] = all[size_t(y + bounds.top) * 130 + x + bounds.left];
    const std::vector<double> ref = Pelor::Test::convolve2D(sub, bw, bh, FastGaussBlur(3, 3.0f, 2.0f));
    const T marker = fromUnit<T>(0.3);
    DataChannel dst(src.size(), elementCodeOf<T>());
    dst.fillRect(dst.rect(), &marker);
    const float sigma[2] = {3.0f, 2.0f};
    gaussianBlurChannel<T>(&src, &dst, sigma, IRect{0, 0, 100, 160}, bounds, nullptr, true);
    const std::vector<double> got = readAll<T>(dst);
    const IRect written = IRect{0, 0, 100, 160}.intersected(bounds);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 130; ++x) {
            const double g = got[size_t(y) * 130 + x];
            if (!written.contains(x, y)) {
                ASSERT_EQ(g, double(marker)) << x << "," << y;
                continue;
            }
            const double want = expected<T>(ref[size_t(y - bounds.top) * bw + (x - bounds.left)], true);
            ASSERT_LE(std::fabs(g - want), tolerance<T>()) << x << "," << y;
        }
}

TEST(ChannelGaussBlur, SixteenBitEdgeStaysInRange)
{
    // 0 | 65535 edge, a wide blur: every output within range, matching the
    // reference to one step.
    DataChannel ch = makeChannel<uint16_t>(256, 64, Content::Edge, 1);
    const std::vector<double> ref = Pelor::Test::convolve2D(readAll<uint16_t>(ch), 256, 64, FastGaussBlur(3, 20.0f, 20.0f));
    const float sigma[2] = {20.0f, 20.0f};
    gaussianBlurChannel<uint16_t>(&ch, &ch, sigma, ch.rect(), ch.rect(), nullptr, true);
    const std::vector<double> got = readAll<uint16_t>(ch);
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_LE(got[i], 65535.0);
        ASSERT_LE(std::fabs(got[i] - std::clamp(std::floor(ref[i] + 0.5), 0.0, 65535.0)), 1.0) << i;
    }
}

TEST(ChannelGaussBlur, HugeSigmasAreClampedAndStayFinite)
{
    DataChannel ch = makeChannel<float>(70, 50, Content::Noise, 9);
    const float inf = std::numeric_limits<float>::infinity();
    const float sigma[2] = {inf, 1e30f};
    gaussianBlurChannel<float>(&ch, &ch, sigma, ch.rect(), ch.rect(), nullptr, true);
    for (double v : readAll<float>(ch))
        ASSERT_TRUE(v >= 0.0 && v <= 1.0) << v;
}

TEST(ChannelGaussBlur, CancelledDuringTheFirstPassLeavesTheDestination)
{
    const DataChannel src = makeChannel<uint16_t>(200, 200, Content::Noise, 4);
    DataChannel dst(src.size(), ElementType::UInt16);
    const uint16_t marker = 1234;
    dst.fillRect(dst.rect(), &marker);
    ProgressData progress;
    progress.setCanceled(true);
    const float sigma[2] = {3.0f, 3.0f};
    gaussianBlurChannel<uint16_t>(&src, &dst, sigma, src.rect(), src.rect(), &progress, true);
    for (double v : readAll<uint16_t>(dst))
        ASSERT_EQ(v, double(marker));
    EXPECT_EQ(progress.stageDepth(), 0);
}

// One pass along y with alpha weighting: colour premultiplied by the source
// alpha on loading, divided by the (already blurred) destination alpha on
// storing, written transposed.
TEST(ChannelGaussBlur, WeightedPassDividesPremultipliedColourByBlurredAlpha)
{
    const int w = 70, h = 150;
    DataChannel colour = makeChannel<float>(w, h, Content::Noise, 21);
    DataChannel alpha = makeChannel<float>(w, h, Content::Noise, 22);
    // Rows 64..127 fully transparent with garbage colour behind them: that
    // tile row counts as uniform 0 whatever the colour.
    const float zero = 0.0f, garbage = 0.77f;
    alpha.fillRect(IRect{0, 64, w, 128}, &zero);
    colour.fillRect(IRect{0, 64, 64, 128}, &garbage);
    // Rows 140.. transparent too: the blurred alpha is tiny or zero near there.
    alpha.fillRect(IRect{0, 140, w, h}, &zero);

    const FastGaussBlur::Axis axis = FastGaussBlur::axisFor(3, 2.5f);
    const std::vector<double> a = readAll<float>(alpha), c = readAll<float>(colour);
    std::vector<double> premultiplied(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        premultiplied[i] = a[i] * c[i];
    const std::vector<double> blurredAlpha = Pelor::Test::convolve(a, w, h, axis, true);
    const std::vector<double> blurredColour = Pelor::Test::convolve(premultiplied, w, h, axis, true);

    // The divisor: the blurred alpha, transposed like the output.
    DataChannel divisor(ISize{h, w}, ElementType::Float);
    std::vector<float> t(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t[size_t(x) * h + y] = float(blurredAlpha[size_t(y) * w + x]);
    setData(divisor, divisor.rect(), t.data(), unsigned(h * sizeof(float)));

    DataChannel out(ISize{h, w}, ElementType::Float);
    BoxBlurBuffers<float> buffers(ISize{w, h}, IRect{0, 0, 2, 3});
    blurStripPass<float, float>(&colour, &out, &alpha, &divisor, axis, buffers, colour.rect(), out.rect(),
                                colour.rect(), IPoint{0, 0}, nullptr, false);
    const std::vector<double> got = readAll<float>(out);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = blurredAlpha[size_t(y) * w + x];
            const double num = blurredColour[size_t(y) * w + x];
            // Compared in the premultiplied domain: a division by a tiny alpha
            // magnifies the float rounding of both sums alike.
            const double g = got[size_t(x) * h + y];
            if (std::fabs(d) > 1e-6)
                ASSERT_NEAR(g * d, num, 1e-5) << x << "," << y;
            else
                ASSERT_NEAR(g, num, 1e-5) << x << "," << y;
        }
}

// Bit patterns. Every result of the blur (whole blurs of each sample type,
// in place and out of place, and weighted single passes with both alpha
// kinds) is hashed and compared with hashes recorded from results that
// passed the reference comparison above; the table below then pins every
// bit. Run once with the box passes on their vector path and once forced
// onto the scalar loops: both must give the same bits.

uint64_t hashBytes(const void* data, size_t n, uint64_t h)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

template <class T>
uint64_t hashChannel(const DataChannel& ch)
{
    std::vector<T> raw(size_t(ch.width()) * ch.height());
    if (!raw.empty())
        getData(ch, ch.rect(), raw.data(), unsigned(ch.width() * sizeof(T)));
    return hashBytes(raw.data(), raw.size() * sizeof(T), 1469598103934665603ull);
}

// Beyond kCases: many tile rows and columns at small and large radii (the
// latter reaching two tile rows in one pass) and a board with a noisy window
// whose columns are partly solid.
const BlurCase kPinnedExtraCases[] = {
    {333, 520, 2.0f, 2.0f, Content::Noise, {}},
    {260, 700, 110.0f, 40.0f, Content::Noise, {}},
    {520, 390, 2.0f, 10.0f, Content::Blocks, IRect{30, 50, 500, 380}},
    {300, 260, 0.0f, 2.0f, Content::Noise, IRect{5, 7, 290, 250}},
};

template <class T>
void hashBlurs(std::vector<uint64_t>& hashes)
{
    auto one = [&](const BlurCase& c) {
        const DataChannel src = makeChannel<T>(c.width, c.height, c.content, 11);
        const IRect all{0, 0, c.width, c.height};
        const IRect rect = c.rect.isEmpty() ? all : c.rect;
        const float sigma[2] = {c.sigmaX, c.sigmaY};
        const T marker = fromUnit<T>(0.3);
        DataChannel dst(ISize{c.width, c.height}, elementCodeOf<T>());
        dst.fillRect(all, &marker);
        gaussianBlurChannel<T>(&src, &dst, sigma, rect, all, nullptr, true);
        hashes.push_back(hashChannel<T>(dst));
        DataChannel same = src;
        gaussianBlurChannel<T>(&same, &same, sigma, rect, all, nullptr, true);
        hashes.push_back(hashChannel<T>(same));
    };
    for (const BlurCase& c : kCases)
        one(c);
    for (const BlurCase& c : kPinnedExtraCases)
        one(c);
}

// Single weighted passes: 8-bit colour and alpha into float, float colour
// and alpha divided by a float alpha into float, and float into 16 bits
// divided by a float alpha; a transparent tile row and a transparent tail.
void hashWeightedPasses(std::vector<uint64_t>& hashes)
{
    const int w = 150, h = 200;
    const FastGaussBlur::Axis axis = FastGaussBlur::axisFor(3, 2.5f);
    const DataChannel divisor = makeChannel<float>(h, w, Content::Noise, 23);
    {
        DataChannel colour = makeChannel<uint8_t>(w, h, Content::Noise, 24);
        DataChannel alpha = makeChannel<uint8_t>(w, h, Content::Noise, 25);
        const uint8_t zero = 0;
        alpha.fillRect(IRect{0, 64, w, 128}, &zero);
        DataChannel out(ISize{h, w}, ElementType::Float);
        BoxBlurBuffers<uint8_t> buffers(ISize{w, h}, IRect{0, 0, 3, 4});
        blurStripPass<uint8_t, float>(&colour, &out, &alpha, nullptr, axis, buffers, colour.rect(), out.rect(),
                                      colour.rect(), IPoint{0, 0}, nullptr, false);
        hashes.push_back(hashChannel<float>(out));
    }
    {
        DataChannel colour = makeChannel<float>(w, h, Content::Noise, 26);
        DataChannel alpha = makeChannel<float>(w, h, Content::Noise, 27);
        const float zero = 0.0f, garbage = 0.77f;
        alpha.fillRect(IRect{0, 64, w, 128}, &zero);
        colour.fillRect(IRect{0, 64, 64, 128}, &garbage);
        alpha.fillRect(IRect{0, 180, w, h}, &zero);
        DataChannel out(ISize{h, w}, ElementType::Float);
        BoxBlurBuffers<float> buffers(ISize{w, h}, IRect{0, 0, 3, 4});
        blurStripPass<float, float>(&colour, &out, &alpha, &divisor, axis, buffers, colour.rect(), out.rect(),
                                    colour.rect(), IPoint{0, 0}, nullptr, false);
        hashes.push_back(hashChannel<float>(out));
    }
    {
        DataChannel colour = makeChannel<float>(w, h, Content::Noise, 28);
        DataChannel out(ISize{h, w}, ElementType::UInt16);
        BoxBlurBuffers<uint16_t> buffers(ISize{w, h}, IRect{0, 0, 3, 4});
        blurStripPass<float, uint16_t>(&colour, &out, nullptr, &divisor, axis, buffers, colour.rect(), out.rect(),
                                       colour.rect(), IPoint{0, 0}, nullptr, true);
        hashes.push_back(hashChannel<uint16_t>(out));
    }
}

std::vector<uint64_t> allHashes()
{
    std::vector<uint64_t> hashes;
    hashBlurs<uint8_t>(hashes);
    hashBlurs<uint16_t>(hashes);
    hashBlurs<float>(hashes);
    hashWeightedPasses(hashes);
    return hashes;
}

const uint64_t kPinnedHashes[] = {
    0x44bd3ad473cd1116ull,
    0x44bd3ad473cd1116ull,
    0x7bae20d18245a97cull,
    0x7bae20d18245a97cull,
    0x7bae20d18245a97cull,
    0x7bae20d18245a97cull,
    0xf643715e2df332a2ull,
    0xf643715e2df332a2ull,
    0x0534213aa0ada8e4ull,
    0x0534213aa0ada8e4ull,
    0xa066f928482f875dull,
    0xa066f928482f875dull,
    0xd3d5738a0407776bull,
    0xd3d5738a0407776bull,
    0x0ebfe92717be4852ull,
    0x3cdc36a5f3ed1085ull,
    0x4f5bb9e705f5016eull,
    0x4f5bb9e705f5016eull,
    0x8e43b38b77c303b7ull,
    0xbba9daad8d9b109full,
    0x456298d116c0d503ull,
    0x456298d116c0d503ull,
    0x973f30c6f1d98843ull,
    0x973f30c6f1d98843ull,
    0x701666d01ebb1c0full,
    0x701666d01ebb1c0full,
    0x987ffb630057acb9ull,
    0x987ffb630057acb9ull,
    0x514ff09aa02a0e30ull,
    0x514ff09aa02a0e30ull,
    0xd6b16d07c6422a4cull,
    0xd6b16d07c6422a4cull,
    0x7851b612fdb3c9cdull,
    0x2ae62fd97006f161ull,
    0xd9a2d4ee7af1b2b6ull,
    0xc482b2b666b10982ull,
    0x9c0e8a00c6aeda54ull,
    0x9c0e8a00c6aeda54ull,
    0xfee8c11671b574baull,
    0xfee8c11671b574baull,
    0xfee8c11671b574baull,
    0xfee8c11671b574baull,
    0x58290aaed3d17fe2ull,
    0x58290aaed3d17fe2ull,
    0xad92438048cc04a8ull,
    0xad92438048cc04a8ull,
    0x9f34016e604120b4ull,
    0x9f34016e604120b4ull,
    0x9510863fff61b2a3ull,
    0x9510863fff61b2a3ull,
    0x0278ebd3e3b423c1ull,
    0x2dd918196816d7e8ull,
    0x2df2c19a685eeb6cull,
    0x2df2c19a685eeb6cull,
    0x225248e6472a470cull,
    0xf33714fb7dc9af1cull,
    0x4ab61fb969fb9683ull,
    0x4ab61fb969fb9683ull,
    0xec6e869c5f065bd3ull,
    0xec6e869c5f065bd3ull,
    0x3cdc0bce780d197full,
    0x3cdc0bce780d197full,
    0xd190bda912e9a029ull,
    0xd190bda912e9a029ull,
    0x7e088fcb1990f2d7ull,
    0x7e088fcb1990f2d7ull,
    0xd9b794a75c19a5a5ull,
    0xd9b794a75c19a5a5ull,
    0xc6da4351e63e3520ull,
    0x4e65a1f440dc3700ull,
    0xbd909b86ffb2b43cull,
    0xccfb02285662ca6aull,
    0x8a489158ac97e949ull,
    0x8a489158ac97e949ull,
    0xef3c6e2b1d902d9dull,
    0xef3c6e2b1d902d9dull,
    0x1e77032e8eb93ae2ull,
    0x1e77032e8eb93ae2ull,
    0xa3523eab636ebfbeull,
    0xa3523eab636ebfbeull,
    0x22e72af56f0dc719ull,
    0x22e72af56f0dc719ull,
    0x784524ecf6514159ull,
    0x784524ecf6514159ull,
    0x5cd01d4f7b16802bull,
    0x5cd01d4f7b16802bull,
    0x4ee60ecdb4959242ull,
    0x5df450017f681c0bull,
    0x7fe63abc40d8249eull,
    0x7fe63abc40d8249eull,
    0x522d5c1445f2d0cdull,
    0x07c58a77cde298edull,
    0x6b28eb75c7103973ull,
    0x6b28eb75c7103973ull,
    0x211e0919d91bc563ull,
    0x211e0919d91bc563ull,
    0x28440a75aad3c397ull,
    0x28440a75aad3c397ull,
    0xb6428a605b99e4bdull,
    0xb6428a605b99e4bdull,
    0x6053d0ce77a0c6ddull,
    0x6053d0ce77a0c6ddull,
    0x9ee297c92f2bc926ull,
    0x9ee297c92f2bc926ull,
    0x083bf665a8f076d9ull,
    0x811da4ba06aed621ull,
    0x43c487b338f815a0ull,
    0xadb31d385e44b8a2ull,
    0xd2e1c5ac0e9d0672ull,
    0x5baf5b941f281d09ull,
    0xe8c553e3e91e9a2aull,
};

TEST(ChannelGaussBlur, ResultsKeepTheirBitsOnBothBoxPassPaths)
{
    for (bool scalar : {false, true}) {
        std::optional<Simd::ScalarOnlyScope> forced;
        if (scalar)
            forced.emplace();
        const std::vector<uint64_t> got = allHashes();
        const std::vector<uint64_t> want(std::begin(kPinnedHashes), std::end(kPinnedHashes));
        if (got != want) {
            std::string table;
            char line[32];
            for (uint64_t v : got) {
                std::snprintf(line, sizeof line, "    0x%016llxull,\n", static_cast<unsigned long long>(v));
                table += line;
            }
            ADD_FAILURE() << (scalar ? "scalar" : "vector") << " path hashes:\n" << table;
        }
    }
}

} // namespace

} // namespace ChannelGaussBlurTestFile
