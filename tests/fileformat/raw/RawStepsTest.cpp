// The per-sample and colour steps of camera raw development on small
// planes: linearisation (and its refusal of a zero white level), white
// balance, tone curve, gamma, rescaling, highlights, the camera-to-ProPhoto
// and ProPhoto-to-sRGB conversions, and the raw orientation.

#include "datastorage/core/ProgressData.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/raw/FileFormatLibRaw.h"
#include "fileformat/raw/RawColorSteps.h"
#include "fileformat/raw/RawDevelopSteps.h"
#include "tests/fileformat/raw/RawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Names of this file, apart from those of the files it is compiled with.
namespace RawStepsTestFile {

using namespace Pelor;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Raw;
using Pelor::DataStorage::PixelPlane;
namespace ET = Pelor::DataStorage::ElementType;

template <class T>
PixelPlane planeOf(DataStorage::ChannelSet set, int type, int w, int h, const std::vector<T>& values)
{
    PixelPlane plane(set, type, ISize{w, h});
    DataStorage::setData(plane, plane.rect(), values.data(), 0, DataStorage::PixelFormat(set, type));
    return plane;
}

TEST(RawLinearize, BlackSubtractedAndDividedByTheWhiteLevel)
{
    RawDevelopState s;
    s.whiteLevel = 4095;
    s.blackLevels = {256, 256, 256};
    BuildLinearizeTable(s);
    ASSERT_EQ(s.linearizeTable.size(), 65536u);
    PixelPlane plane = planeOf<uint16_t>(0x1C, ET::UInt16, 3, 1, {1000, 100, 8000, 256, 4095, 0, 1, 2, 3});
    Linearize(s, plane, nullptr);
    EXPECT_EQ(plane.commonType(), ET::Float);
    const std::vector<float> v = samplesOf(plane, 0x1C);
    const float black = 256.0f / 4095.0f;
    EXPECT_FLOAT_EQ(v[0], 1000.0f * (1.0f / 4095.0f) - black);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_NEAR(v[2], 1.891, 1e-3); // not clipped
    EXPECT_EQ(v[3], 0.0f);

    // Float samples truncate to their index; negative and NaN ones take
    // entry 0.
    RawDevelopState f;
    f.whiteLevel = 4095;
    f.blackLevels = {0, 0, 0};
    BuildLinearizeTable(f);
    PixelPlane floats = planeOf<float>(0x1C, ET::Float, 2, 1,
                                       {1000.7f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 70000.0f, 2.0f, -1e30f});
    Linearize(f, floats, nullptr);
    const std::vector<float> w = samplesOf(floats, 0x1C);
    EXPECT_FLOAT_EQ(w[0], 1000.0f / 4095.0f);
    EXPECT_EQ(w[1], 0.0f);
    EXPECT_EQ(w[2], 0.0f);
    EXPECT_FLOAT_EQ(w[3], 65535.0f / 4095.0f);
    EXPECT_EQ(w[5], 0.0f);

    // A curve of c entries holds its last value beyond them.
    RawDevelopState c;
    c.whiteLevel = 100;
    c.linearizeCurve = {0, 10, 20};
    BuildLinearizeTable(c);
    EXPECT_FLOAT_EQ(c.linearizeTable[1], 0.1f);
    EXPECT_FLOAT_EQ(c.linearizeTable[60000], 0.2f);

    // 8-bit planes are left as they are.
    PixelPlane bytes = planeOf<uint8_t>(0x1C, ET::UInt8, 1, 1, {1, 2, 3});
    Linearize(s, bytes, nullptr);
    EXPECT_EQ(bytes.commonType(), ET::UInt8);
}

TEST(RawLinearize, AZeroWhiteLevelIsRefusedBeforeAnyTable)
{
    RawDevelopState s;
    s.whiteLevel = 0;
    try {
        BuildLinearizeTable(s);
        FAIL() << "a zero white level was accepted";
    } catch (const FileFormatError& e) {
        EXPECT_EQ(e.m_message.toStdString(), "Damaged file!");
    }
    EXPECT_TRUE(s.linearizeTable.empty());
}

TEST(RawSampleSteps, WhiteBalanceToneCurveAndGamma)
{
    const float m[4] = {2.0f, 1.0f, 1.5f, 1.0f};
    PixelPlane plane = planeOf<float>(0x1C, ET::Float, 1, 1, {0.1f, 0.2f, 0.3f});
    ApplyWhiteBalance(plane, m, nullptr);
    std::vector<float> v = samplesOf(plane, 0x1C);
    EXPECT_FLOAT_EQ(v[0], 0.2f);
    EXPECT_FLOAT_EQ(v[1], 0.2f);
    EXPECT_FLOAT_EQ(v[2], 0.45f);
    RemoveWhiteBalance(plane, m, nullptr);
    v = samplesOf(plane, 0x1C);
    EXPECT_NEAR(v[0], 0.1f, 1e-7);
    EXPECT_NEAR(v[2], 0.3f, 1e-7);
    // Five colour channels: nothing happens.
    PixelPlane five = planeOf<float>(0x7C, ET::Float, 1, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    ApplyWhiteBalance(five, m, nullptr);
    EXPECT_EQ(samplesOf(five, 0x7C)[0], 0.5f);

    RawDevelopState s;
    BuildToneCurveTable(s);
    PixelPlane tone = planeOf<float>(0x201C, ET::Float, 1, 1, {0.5f, -0.2f, 1.7f, 0.3f});
    SetToneCurve(tone, s.toneCurveTable, nullptr);
    v = samplesOf(tone, 0x201C);
    EXPECT_NEAR(v[0], 0.80486f, 1e-5);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 1.0f);

    PixelPlane gamma = planeOf<float>(0x201C, ET::Float, 2, 1, {1.0f, 0.0f, 0.5f, 0.2f, 0.0031308f, 0.0f, 0.0f, 0.0f});
    SetGamma(gamma, DataStorage::ColorSpace_sRGB::Get().GammaEncode(), nullptr);
    EXPECT_EQ(gamma.commonType(), ET::UInt16);
    const std::vector<uint16_t> g = samples16Of(gamma, 0x201C);
    EXPECT_EQ(g[0], 65535);
    EXPECT_EQ(g[1], 0);
    EXPECT_EQ(g[2], 48191);
    EXPECT_EQ(g[3], 65535);
    EXPECT_EQ(g[4], 2650);
    EXPECT_EQ(g[7], 65535);
}

TEST(RawSampleSteps, ScalePlaneRoundsTheNewSize)
{
    PixelPlane a(0x201C, ET::Float, ISize{3, 2});
    ScalePlane(a, 1.5f, 1.0f, nullptr);
    EXPECT_EQ(a.size(), (ISize{5, 2}));
    EXPECT_TRUE(a.hasChannel(DataStorage::ChannelId::Alpha));
    PixelPlane b(0x1C, ET::UInt16, ISize{3, 3});
    ScalePlane(b, 0.5f, 0.5f, nullptr);
    EXPECT_EQ(b.size(), (ISize{2, 2}));
    EXPECT_EQ(b.commonType(), ET::UInt16);
    // A factor that would ask for a picture beyond the limits is refused.
    PixelPlane c(0x1C, ET::Float, ISize{3000, 3000});
    EXPECT_THROW(ScalePlane(c, 1e6f, 1.0f, nullptr), FileFormatError);
    EXPECT_EQ(c.size(), (ISize{3000, 3000}));
}

TEST(RawScaleRaw, NonSquarePixelsStretchTheSideLibRawStretches)
{
    // As LibRaw's own development: an aspect below 1 stretches the height by
    // its inverse, one above 1 the width by it, on any shape of sensor; no
    // aspect of 1, none at all or none that is a number stretches anything.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float aspect;
        ISize sensor, result;
        float h, v;
    } rows[] = {
        {0.5f, {8, 4}, {8, 8}, 1.0f, 2.0f},  {2.0f, {8, 4}, {16, 4}, 2.0f, 1.0f}, {0.5f, {4, 8}, {4, 16}, 1.0f, 2.0f},
        {2.0f, {4, 8}, {8, 8}, 2.0f, 1.0f},  {1.0f, {8, 4}, {8, 4}, 1.0f, 1.0f},  {0.0f, {8, 4}, {8, 4}, 1.0f, 1.0f},
        {-2.0f, {8, 4}, {8, 4}, 1.0f, 1.0f}, {nan, {8, 4}, {8, 4}, 1.0f, 1.0f},   {inf, {8, 4}, {8, 4}, 1.0f, 1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.aspect) + " on " + std::to_string(row.sensor.width()) + " x " +
                     std::to_string(row.sensor.height()));
        RawDevelopState s;
        s.pixelAspect = row.aspect;
        s.outputWidth = row.sensor.width();
        s.outputHeight = row.sensor.height();
        PixelPlane plane(0x1C, ET::Float, row.sensor);
        ScaleRaw(s, plane, nullptr);
        EXPECT_EQ(s.defaultScaleH, row.h);
        EXPECT_EQ(s.defaultScaleV, row.v);
        EXPECT_EQ(plane.size(), row.result);
    }
}

MatrixD proPhotoToXyz()
{
    return DataStorage::ColorSpace_ProPhoto::Get().ToXYZMatrix();
}

TEST(RawColorSteps, CameraToProPhotoAndHighlights)
{
    // A camera that sees ProPhoto: the conversion changes nothing.
    PixelPlane plane = planeOf<float>(0x201C, ET::Float, 2, 1, {0.2f, 0.5f, 0.9f, 1.0f, 1.3f, -0.1f, 0.0f, 1.0f});
    CameraToProPhoto(plane, proPhotoToXyz(), nullptr);
    const std::vector<float> v = samplesOf(plane, 0x201C);
    const float expected[8] = {0.2f, 0.5f, 0.9f, 1.0f, 1.3f, -0.1f, 0.0f, 1.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(v[size_t(i)], expected[i], 1e-6) << i;

    // Highlights: below the threshold unchanged, above it pulled towards
    // the ceiling, as computed here in double precision.
    RawDevelopState s;
    s.cameraToPcs = proPhotoToXyz();
    PixelPlane bright = planeOf<float>(0x1C, ET::Float, 2, 1, {0.7f, 0.7f, 0.7f, 1.0f, 1.0f, 1.0f});
    CompressHighlights(s, bright, nullptr);
    const std::vector<float> b = samplesOf(bright, 0x1C);
    EXPECT_EQ(b[0], 0.7f);
    EXPECT_EQ(b[2], 0.7f);
    // (1, 1, 1): d = 3, e = 1.5, green doubled, w = 1 / 2.125; M is the
    // identity here, so N = M too.
    const double w = 1.0 / 2.125;
    const double q[3] = {4 - (4 - 1.0) * w, 4 - (4 - 2.0) * w, 4 - (4 - 1.0) * w};
    EXPECT_NEAR(b[3], q[0], 1e-5);
    EXPECT_NEAR(b[4], q[1], 1e-5);
    EXPECT_NEAR(b[5], q[2], 1e-5);

    // Four colours pass the highlights unchanged and convert to red, green,
    // blue and an opaque alpha.
    static const int ids[] = {DataStorage::ChannelId::Green, DataStorage::ChannelId::Cyan,
                              DataStorage::ChannelId::Magenta, DataStorage::ChannelId::Yellow, -1};
    const DataStorage::PixelFormat gmcy(ids, ET::Float);
    PixelPlane four(gmcy, ISize{2, 2});
    const std::vector<float> c = {0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f};
    DataStorage::setData(four, four.rect(), c.data(), 0, gmcy);
    RawDevelopState g;
    g.cameraToPcs = MatrixD(4, 3);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            g.cameraToPcs(r, k) = r == k ? 1.0 : 0.25;
    CompressHighlights(g, four, nullptr);
    std::vector<float> same(16);
    DataStorage::getData(four, four.rect(), same.data(), 0, gmcy);
    EXPECT_EQ(same, c);
    CameraToProPhoto(four, g.cameraToPcs, nullptr);
    EXPECT_EQ(four.presentChannels(0xFFFF), DataStorage::ChannelSet(0x201C));
    const std::vector<float> rgba = samplesOf(four, 0x201C);
    const MatrixD m = DataStorage::ColorSpace_ProPhoto::Get().FromXYZMatrix() * g.cameraToPcs;
    const std::vector<double> expectedRgb = m * std::vector<double>{0.1, 0.2, 0.3, 0.4};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(rgba[size_t(k)], expectedRgb[size_t(k)], 1e-5);
    for (size_t i = 3; i < rgba.size(); i += 4)
        EXPECT_EQ(rgba[i], 1.0f);

    // A camera matrix of the wrong shape fails; five colours pass unchanged.
    PixelPlane three(0x1C, ET::Float, ISize{1, 1});
    EXPECT_THROW(CameraToProPhoto(three, MatrixD(3, 2), nullptr), MatrixError);
    PixelPlane fiveColours(0x7C, ET::Float, ISize{1, 1});
    CameraToProPhoto(fiveColours, MatrixD(3, 2), nullptr);
    EXPECT_EQ(fiveColours.presentChannels(0xFFFF), DataStorage::ChannelSet(0x7C));
}

TEST(RawColorSteps, FromProPhotoClampsToTheSrgbRange)
{
    PixelPlane plane = planeOf<float>(0x1C, ET::Float, 3, 1, {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.3f, 0.9f, 0.1f});
    FromProPhoto(plane, nullptr);
    const std::vector<float> v = samplesOf(plane, 0x1C);
    EXPECT_NEAR(v[0], 1.0f, 1e-5);
    EXPECT_NEAR(v[1], 1.0f, 1e-5);
    EXPECT_NEAR(v[2], 1.0f, 1e-5);
    EXPECT_EQ(v[3], 1.0f);
    EXPECT_EQ(v[4], 0.0f);
    EXPECT_EQ(v[5], 0.0f);
    for (float x : v) {
        EXPECT_GE(x, 0.0f);
        EXPECT_LE(x, 1.0f);
    }

    // Cancelled: the first tile is converted, the later ones are not.
    PixelPlane big(0x1C, ET::Float, ISize{130, 10});
    std::vector<float> ones(130 * 10 * 3, 0.5f);
    DataStorage::setData(big, big.rect(), ones.data(), 0, DataStorage::PixelFormat(0x1C, ET::Float));
    DataStorage::ProgressData progress;
    progress.setCanceled(true);
    FromProPhoto(big, &progress);
    EXPECT_NE(pixelOf(big, 0, 0, 0x1C)[0], 0.5f);
    EXPECT_EQ(pixelOf(big, 64, 0, 0x1C)[0], 0.5f);
    EXPECT_EQ(pixelOf(big, 129, 9, 0x1C)[0], 0.5f);
}

TEST(RawOrientation, DecoderFlipsBecomeExifOrientations)
{
    // Orientation 6 on a 6000 x 4000 plane (uniform, so its tiles stay
    // fills) gives 4000 x 6000.
    PixelPlane large(0x1C, ET::UInt16, ISize{6000, 4000});
    ApplyRawOrientation(large, 6);
    EXPECT_EQ(large.size(), (ISize{4000, 6000}));

    // A 3 x 2 plane with rows (a b c), (d e f).
    auto turned = [](uint16_t flip) {
        PixelPlane p = planeOf<uint16_t>(0x2, ET::UInt16, 3, 2, {1, 2, 3, 4, 5, 6});
        ApplyRawOrientation(p, flip);
        return std::make_pair(p.size(), samples16Of(p, 0x2));
    };
    // LibRaw's flip as its own development places the pixels (dcraw_emu on
    // DNGs of TIFF orientations 1 to 8, read by raw-identify as flips 0, 1,
    // 3, 2, 4, 6, 7, 5): bit 2 transposes first, bit 1 mirrors top-bottom,
    // bit 0 left-right.
    EXPECT_EQ(turned(1), std::make_pair(ISize{3, 2}, std::vector<uint16_t>{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(turned(2), std::make_pair(ISize{3, 2}, std::vector<uint16_t>{4, 5, 6, 1, 2, 3}));
    EXPECT_EQ(turned(3), std::make_pair(ISize{3, 2}, std::vector<uint16_t>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(turned(4), std::make_pair(ISize{2, 3}, std::vector<uint16_t>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(turned(5), std::make_pair(ISize{2, 3}, std::vector<uint16_t>{3, 6, 2, 5, 1, 4}));
    EXPECT_EQ(turned(6), std::make_pair(ISize{2, 3}, std::vector<uint16_t>{4, 1, 5, 2, 6, 3}));
    EXPECT_EQ(turned(7), std::make_pair(ISize{2, 3}, std::vector<uint16_t>{6, 3, 5, 2, 4, 1}));
    for (uint16_t other : {0, 8, 90, 0xFFFF})
        EXPECT_EQ(turned(other), std::make_pair(ISize{3, 2}, std::vector<uint16_t>{1, 2, 3, 4, 5, 6})) << other;
}

} // namespace RawStepsTestFile
