// The eyedropper's sampling without a view: alpha-weighted means of squares
// of 8-bit, 16-bit and float planes against a mean computed here in double
// precision from the raw samples, the square clipped at the image corners
// and to the source, the 10/255 alpha threshold, the extra-channel kind,
// pyramid levels, and the refusals (no source, no levels, outside).

#include "dataview/EyeDropperSample.h"

#include "cmm/values/ColorExchange.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/pyramids/PlanePyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace EyeDropperSampleTestFile {

using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::ChannelSet;
using Pelor::DataStorage::ColorExchange;
using Pelor::DataStorage::DataPyramid;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::DataStorage::PlanePyramid;
using Pelor::DataView::EyeDropperSource;
using Pelor::DataView::sampleEyeDropper;
namespace ElementType = Pelor::DataStorage::ElementType;

constexpr uint32_t kRGBA = 0x201C;
constexpr float kMinAlpha = 10.0f / 255.0f;

// Raw samples of an RGBA image, normalised to 0..1 per element type.
struct Image {
    int w = 0, h = 0, type = 0;
    std::vector<double> rgba; // w * h * 4

    double at(int x, int y, int k) const { return rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(k)]; }
};

// A deterministic image whose alphas include 0, 9/255, 10/255 and full.
Image makeImage(int w, int h, int type, unsigned seed)
{
    Image im{w, h, type, {}};
    im.rgba.resize(size_t(w) * size_t(h) * 4);
    uint32_t s = seed;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    const double fullScale = type == ElementType::UInt8 ? 255.0 : type == ElementType::UInt16 ? 65535.0 : 0.0;
    for (size_t i = 0; i < im.rgba.size(); ++i) {
        const bool alpha = i % 4 == 3;
        double v;
        if (alpha) {
            const unsigned pick = next() % 6;
            const double special[] = {0.0, 9.0 / 255, 10.0 / 255, 1.0};
            v = pick < 4 ? special[pick] : double(next() % 1000) / 999.0;
        } else {
            v = double(next() % 1000) / 999.0;
        }
        if (fullScale > 0)
            v = std::round(v * fullScale) / fullScale;
        else
            v = double(float(v));
        im.rgba[i] = v;
    }
    return im;
}

PixelPlane makePlane(const Image& im, uint32_t set = kRGBA)
{
    PixelPlane plane(ChannelSet(set), im.type, ISize(im.w, im.h));
    // Written as floats; the plane converts to its element type, which
    // the normalised values above represent exactly.
    std::vector<float> buffer(im.rgba.begin(), im.rgba.end());
    Pelor::DataStorage::setData(plane, IRect(0, 0, im.w, im.h), buffer.data(), unsigned(im.w * 4 * sizeof(float)),
                                PixelFormat(ChannelSet(kRGBA), ElementType::Float));
    return plane;
}

// The expected colour of a sample: the square clipped to the image, pixels
// with alpha at least 10/255 weighted by their alpha, the alpha the mean over
// all pixels of the square; nullopt when the sample must fail.
std::optional<std::vector<double>> expectedMean(const Image& im, IPoint p, int size)
{
    size = std::max(size, 1);
    const int half = (size - 1) / 2;
    const int x0 = std::max(p.x - half, 0), y0 = std::max(p.y - half, 0);
    const int x1 = std::min(p.x - half + size, im.w), y1 = std::min(p.y - half + size, im.h);
    const double n = double(x1 - x0) * double(y1 - y0);
    if (n <= 0)
        return std::nullopt;
    std::vector<double> c(3, 0.0);
    double alpha = 0;
    if (n == 1) {
        for (int k = 0; k < 3; ++k)
            c[k] = im.at(x0, y0, k);
        alpha = im.at(x0, y0, 3);
    } else {
        double weight = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double a = im.at(x, y, 3);
                if (float(a) < kMinAlpha)
                    continue;
                for (int k = 0; k < 3; ++k)
                    c[k] += im.at(x, y, k) * a;
                weight += a;
            }
        if (weight == 0)
            return std::nullopt;
        for (double& v : c)
            v /= weight;
        alpha = weight / n;
    }
    if (float(alpha) < kMinAlpha)
        return std::nullopt;
    return c;
}

void expectSample(const EyeDropperSource& src, ISize base, const Image& im, IPoint p, int size)
{
    SCOPED_TRACE(testing::Message() << "p " << p.x << "," << p.y << " size " << size);
    ColorExchange out(0);
    out.values[0] = -7;
    const bool ok = sampleEyeDropper(src, base, p, size, out);
    const auto expected = expectedMean(im, p, size);
    ASSERT_EQ(ok, expected.has_value());
    if (!ok) {
        EXPECT_EQ(out.values[0], -7) << "a failed sample leaves the value alone";
        return;
    }
    EXPECT_EQ(out.colorSpace, 2); // RGB
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(out.values[k], (*expected)[size_t(k)], 2e-7) << k;
    EXPECT_EQ(out.values[3], 1.0f);
}

TEST(EyeDropperSample, AlphaWeightedMeansOfEveryElementType)
{
    const IPoint points[] = {{0, 0}, {3, 2}, {8, 6}, {0, 6}, {8, 0}, {4, 5}, {1, 1}, {7, 3}};
    for (int type : {int(ElementType::UInt8), int(ElementType::UInt16), int(ElementType::Float)}) {
        SCOPED_TRACE(type);
        for (unsigned seed : {1u, 2u, 3u, 4u}) {
            const Image im = makeImage(9, 7, type, seed);
            PixelPlane plane = makePlane(im);
            EyeDropperSource src;
            src.plane = &plane;
            int failures = 0;
            for (IPoint p : points)
                for (int size : {1, 2, 3, 4, 5, 9, 31}) {
                    expectSample(src, ISize(9, 7), im, p, size);
                    failures += expectedMean(im, p, size).has_value() ? 0 : 1;
                }
            EXPECT_LT(failures, 20) << "the data exercises mostly successful means";
        }
    }
}

TEST(EyeDropperSample, CornerSquareAveragesOnlyThePixelsInside)
{
    // One nearly opaque pixel at the corner, the other three of the 2 x 2
    // inside fully transparent: colour of that pixel, alpha 0.9/4 passes.
    Image im = makeImage(5, 5, ElementType::Float, 9);
    for (double& v : im.rgba)
        v = 0;
    im.rgba[0] = 0.25, im.rgba[1] = 0.5, im.rgba[2] = 0.75, im.rgba[3] = double(0.9f);
    PixelPlane plane = makePlane(im);
    EyeDropperSource src;
    src.plane = &plane;
    ColorExchange out;
    ASSERT_TRUE(sampleEyeDropper(src, ISize(5, 5), IPoint(0, 0), 3, out));
    EXPECT_EQ(out.values[0], 0.25f);
    EXPECT_EQ(out.values[1], 0.5f);
    EXPECT_EQ(out.values[2], 0.75f);
    EXPECT_EQ(out.values[3], 1.0f);

    // In the middle: that pixel out of nine gives alpha 0.1 >= 10/255.
    ASSERT_TRUE(sampleEyeDropper(src, ISize(5, 5), IPoint(1, 1), 3, out));
    EXPECT_EQ(out.values[1], 0.5f);
    // Out of 25 the mean alpha 0.036 is below 10/255: refused.
    EXPECT_FALSE(sampleEyeDropper(src, ISize(5, 5), IPoint(2, 2), 5, out));
}

TEST(EyeDropperSample, TransparentPixelFailsButAnExtraChannelIsTaken)
{
    Image im = makeImage(4, 4, ElementType::UInt8, 5);
    im.rgba[3] = 0;
    PixelPlane plane = makePlane(im);
    EyeDropperSource src;
    src.plane = &plane;
    ColorExchange out;
    EXPECT_FALSE(sampleEyeDropper(src, ISize(4, 4), IPoint(0, 0), 1, out));

    // A mask plane: the extra kind, a plain mean whatever the values.
    PixelPlane mask(ChannelSet(1u << 14), ElementType::UInt8, ISize(4, 4));
    const uint8_t values[16] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
    Pelor::DataStorage::setData(mask, IRect(0, 0, 4, 4), values, 4, PixelFormat({14}, ElementType::UInt8));
    EyeDropperSource maskSrc;
    maskSrc.plane = &mask;
    ASSERT_TRUE(sampleEyeDropper(maskSrc, ISize(4, 4), IPoint(0, 0), 1, out));
    EXPECT_EQ(out.colorSpace, 0);
    EXPECT_EQ(out.extraChannel, 14);
    EXPECT_EQ(out.values[0], 0.0f);
    ASSERT_TRUE(sampleEyeDropper(maskSrc, ISize(4, 4), IPoint(2, 2), 3, out));
    const double mean = (50 + 60 + 70 + 90 + 100 + 110 + 130 + 140 + 150) / 9.0 / 255.0;
    EXPECT_NEAR(out.values[0], mean, 1e-7);
}

TEST(EyeDropperSample, SquareIsClippedToTheSourceNotTheBaseImage)
{
    const Image im = makeImage(6, 6, ElementType::UInt16, 11);
    PixelPlane plane = makePlane(im);
    EyeDropperSource src;
    src.plane = &plane;
    // The base image is larger than the source: the part outside the
    // source is not read; a point beyond the source fails.
    expectSample(src, ISize(20, 20), im, IPoint(5, 5), 5);
    expectSample(src, ISize(20, 20), im, IPoint(4, 2), 9);
    ColorExchange out;
    EXPECT_FALSE(sampleEyeDropper(src, ISize(20, 20), IPoint(9, 9), 3, out));
    EXPECT_FALSE(sampleEyeDropper(src, ISize(20, 20), IPoint(6, 0), 1, out));
    // The base image is smaller: the square still takes the source's pixels
    // beyond it.
    expectSample(src, ISize(3, 3), im, IPoint(2, 2), 3);
    // But the point itself must lie in the base image.
    EXPECT_FALSE(sampleEyeDropper(src, ISize(3, 3), IPoint(3, 2), 3, out));
}

TEST(EyeDropperSample, SizesBelowOneCountAsOne)
{
    const Image im = makeImage(5, 5, ElementType::Float, 21);
    PixelPlane plane = makePlane(im);
    EyeDropperSource src;
    src.plane = &plane;
    for (int size : {0, -1, -1000, INT32_MIN}) {
        SCOPED_TRACE(size);
        for (IPoint p : {IPoint(0, 0), IPoint(2, 3), IPoint(4, 4)})
            expectSample(src, ISize(5, 5), im, p, size);
    }
    // A huge size is the whole source.
    expectSample(src, ISize(5, 5), im, IPoint(2, 2), INT32_MAX);
}

TEST(EyeDropperSample, RefusesWithoutSourceLevelsOrPoint)
{
    ColorExchange out(0);
    out.values[0] = 3;
    EyeDropperSource none;
    EXPECT_FALSE(sampleEyeDropper(none, ISize(4, 4), IPoint(1, 1), 3, out));

    DataPyramid empty;
    ASSERT_EQ(empty.levelCount(), 0);
    EyeDropperSource pyr;
    pyr.pyramid = &empty;
    EXPECT_FALSE(sampleEyeDropper(pyr, ISize(4, 4), IPoint(1, 1), 3, out));

    PlanePyramid emptyPlanes;
    ASSERT_EQ(emptyPlanes.levelCount(), 0);
    EyeDropperSource planes;
    planes.planePyramid = &emptyPlanes;
    EXPECT_FALSE(sampleEyeDropper(planes, ISize(4, 4), IPoint(1, 1), 3, out));

    PixelPlane nothing;
    EyeDropperSource bare;
    bare.plane = &nothing;
    EXPECT_FALSE(sampleEyeDropper(bare, ISize(4, 4), IPoint(1, 1), 3, out));

    const Image im = makeImage(4, 4, ElementType::UInt8, 3);
    PixelPlane plane = makePlane(im);
    EyeDropperSource src;
    src.plane = &plane;
    for (IPoint p : {IPoint(-1, 0), IPoint(0, -1), IPoint(4, 0), IPoint(0, 4)})
        EXPECT_FALSE(sampleEyeDropper(src, ISize(4, 4), p, 3, out));
    EXPECT_FALSE(sampleEyeDropper(src, ISize(0, 0), IPoint(0, 0), 1, out));
    EXPECT_EQ(out.values[0], 3);
}

TEST(EyeDropperSample, PyramidLevelZeroAndPlanePyramidReadLikeThePlane)
{
    const Image im = makeImage(7, 5, ElementType::UInt8, 31);
    PixelPlane plane = makePlane(im);
    DataPyramid pyramid(plane);
    EyeDropperSource src;
    src.pyramid = &pyramid;
    PlanePyramid planes;
    planes.reset(ISize(7, 5), PixelFormat(ChannelSet(kRGBA), ElementType::UInt8), {}, 0);
    ASSERT_GE(planes.levelCount(), 1);
    planes.level(0).plane() = plane;
    EyeDropperSource planeSrc;
    planeSrc.planePyramid = &planes;
    for (IPoint p : {IPoint(0, 0), IPoint(3, 2), IPoint(6, 4)})
        for (int size : {1, 3, 4}) {
            expectSample(src, ISize(7, 5), im, p, size);
            expectSample(planeSrc, ISize(7, 5), im, p, size);
        }
}

TEST(EyeDropperSample, LevelSourceScalesTheSquare)
{
    const Image full = makeImage(256, 256, ElementType::UInt8, 77);
    PixelPlane plane = makePlane(full);
    DataPyramid pyramid(plane);
    ASSERT_GE(pyramid.levelCount(), 3);
    DataPyramid::Level& level2 = pyramid.level(2);
    ASSERT_EQ(level2.size(), ISize(64, 64));

    // The reference reads the level's own pixels.
    Image im{64, 64, ElementType::Float, {}};
    std::vector<float> buffer(64 * 64 * 4);
    level2.getData(IRect(0, 0, 64, 64), buffer.data(), 64 * 4 * sizeof(float),
                   PixelFormat(ChannelSet(kRGBA), ElementType::Float));
    im.rgba.assign(buffer.begin(), buffer.end());

    EyeDropperSource src;
    src.level = &level2;
    struct Case {
        IPoint p;
        int size;
        IPoint levelP;  // the same square in level pixels: centre ...
        int levelSize;  // ... and side
    } cases[] = {
        {{9, 9}, 4, {2, 2}, 1},       // (8, 8) - (12, 12) -> (2, 2) - (3, 3)
        {{9, 9}, 3, {2, 2}, 1},       // (8, 8) - (11, 11) -> (2, 2) - (3, 3)
        {{9, 9}, 8, {2, 2}, 3},       // (6, 6) - (14, 14) -> (1, 1) - (4, 4)
        {{0, 0}, 9, {0, 0}, 1},       // (-4, -4) - (5, 5) -> (0, 0) - (2, 2), clipped
        {{255, 255}, 1, {63, 63}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << " size " << c.size);
        ColorExchange out(0);
        out.values[0] = -7;
        const bool ok = sampleEyeDropper(src, ISize(256, 256), c.p, c.size, out);
        std::optional<std::vector<double>> expected;
        if (c.p.x == 0 && c.size == 9)
            expected = expectedMean(im, IPoint(0, 0), 2); // (0, 0) - (2, 2)
        else
            expected = expectedMean(im, c.levelP, c.levelSize);
        ASSERT_EQ(ok, expected.has_value());
        if (ok) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out.values[k], (*expected)[size_t(k)], 2e-7);
        }
    }
}

} // namespace EyeDropperSampleTestFile
