// The whole watercolour filter: what it must keep (alpha bytes, the same
// picture in place and between two buffers, the same picture twice),
// cancellation before and during the run, every picture size from the least
// side up including a thin strip of a large image, smaller ones refused,
// out-of-range options, grey staying grey, the preview frame, and regression
// hashes of small crops that were looked at.

#include "filter/styles/watercolour/WatercolorFilter.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/styles/StyleCodes.h"
#include "tests/filter/styles/outline/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace WatercolorFilterTestFile {

using Pelor::IRect;
using Pelor::ISize;
using Pelor::Test::fnv1a;
using Pelor::Test::photoCrop;

namespace {

// A picture with smooth areas, edges and an alpha pattern.
std::vector<uint8_t> picture(int w, int h)
{
    std::vector<uint8_t> v = Pelor::Test::shapesPicture(w, h);
    return v;
}

bool paint(const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, int w, int h,
           const WatercolorParams& p = WatercolorParams(), Pelor::DataStorage::ProgressData* progress = nullptr)
{
    return Watercolor::Filter(nullptr, p, src.data(), dst.data(), ISize(w, h), ISize(w, h), progress, nullptr);
}

bool alphaKept(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    for (size_t i = 3; i < a.size(); i += 4)
        if (a[i] != b[i])
            return false;
    return true;
}

class CancelAfter : public Pelor::DataStorage::ProgressData {
public:
    explicit CancelAfter(int limit)
        : limit_(limit)
    {
    }
    void step() override
    {
        ProgressData::step();
        if (++count == limit_)
            setCanceled(true);
    }
    int count = 0;

private:
    int limit_;
};

WatercolorParams heavy()
{
    WatercolorParams p;
    p.simplicity = 10;
    p.smearing = true;
    p.saturation = 0.13f;
    p.variance = 2500.0f;
    p.strokeIntensity = 1.0f;
    p.blurring = 3.0f;
    p.glazing = 15.0f;
    return p;
}

} // namespace

// Every size finishes, writes colour and keeps the alpha bytes; in place
// and with two buffers give one picture.
// Every size from the least side (3 pixels) on finishes, in place as with
// two buffers; a narrower or lower picture (its working picture's averages
// give one colour at 2 x 2) is refused and its destination left alone.
TEST(WatercolorFilter, EverySizeFinishesAndKeepsAlpha)
{
    ASSERT_EQ(Pelor::Filter::leastSide(Pelor::Filter::StyleWatercolor), 3);
    for (const ISize& s : {ISize(1, 1), ISize(1, 7), ISize(7, 1), ISize(2, 2), ISize(2, 900), ISize(30001, 2)}) {
        const std::vector<uint8_t> src = picture(s.w, s.h);
        std::vector<uint8_t> dst(src.size(), 7);
        EXPECT_FALSE(paint(src, dst, s.w, s.h, WatercolorParams())) << s.w << "x" << s.h;
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 7; })) << s.w << "x" << s.h;
    }
    const ISize sizes[] = {{3, 3}, {3, 7}, {7, 3}, {33, 21}, {96, 64}, {3, 900}, {30001, 3}};
    for (const ISize& s : sizes) {
        for (const WatercolorParams& p : {WatercolorParams(), heavy()}) {
            const std::vector<uint8_t> src = picture(s.w, s.h);
            std::vector<uint8_t> dst(src.size(), 0);
            for (size_t i = 3; i < dst.size(); i += 4)
                dst[i] = src[i];
            ASSERT_TRUE(paint(src, dst, s.w, s.h, p)) << s.w << "x" << s.h;
            EXPECT_TRUE(alphaKept(src, dst)) << s.w << "x" << s.h;
            std::vector<uint8_t> inPlace = src;
            ASSERT_TRUE(paint(inPlace, inPlace, s.w, s.h, p));
            EXPECT_EQ(inPlace, dst) << s.w << "x" << s.h;
            if (s.w * s.h <= 96 * 64) {
                std::vector<uint8_t> again(src.size(), 0);
                for (size_t i = 3; i < again.size(); i += 4)
                    again[i] = src[i];
                ASSERT_TRUE(paint(src, again, s.w, s.h, p));
                EXPECT_EQ(again, dst) << s.w << "x" << s.h;
            }
        }
    }
}

// The alpha bytes of the destination are never written, even where they
// differ from the source's.
TEST(WatercolorFilter, DestinationAlphaIsNeverWritten)
{
    const std::vector<uint8_t> src = picture(40, 30);
    std::vector<uint8_t> dst(src.size(), 0);
    for (size_t i = 3; i < dst.size(); i += 4)
        dst[i] = uint8_t(i / 4 % 251);
    const std::vector<uint8_t> before = dst;
    ASSERT_TRUE(paint(src, dst, 40, 30));
    EXPECT_TRUE(alphaKept(dst, before));
}

TEST(WatercolorFilter, CancelBeforeAndDuringTheRun)
{
    const std::vector<uint8_t> src = picture(48, 32);
    std::vector<uint8_t> dst(src.size(), 9);
    Pelor::DataStorage::ProgressData cancelled;
    cancelled.setCanceled(true);
    EXPECT_FALSE(paint(src, dst, 48, 32, WatercolorParams(), &cancelled));
    EXPECT_EQ(dst, std::vector<uint8_t>(src.size(), 9));

    // Stopped among the washes (after the reduction's 32 rows, the gradient's
    // 64 and the tensor's 32): false, and the destination still untouched.
    CancelAfter midway(32 + 64 + 32 + 5);
    EXPECT_FALSE(paint(src, dst, 48, 32, WatercolorParams(), &midway));
    EXPECT_EQ(dst, std::vector<uint8_t>(src.size(), 9));

    // Without cancelling, the steps run to the end.
    CancelAfter never(-1);
    EXPECT_TRUE(paint(src, dst, 48, 32, WatercolorParams(), &never));
    EXPECT_FALSE(never.isCanceled());
}

// A thin strip of a much larger image: its working width rounds to 0 at the
// image's scale and is taken as 1; the run finishes.
TEST(WatercolorFilter, ThinStripOfALargeImage)
{
    const std::vector<uint8_t> src = picture(3, 60);
    std::vector<uint8_t> dst = src;
    EXPECT_TRUE(Watercolor::Filter(nullptr, WatercolorParams(), src.data(), dst.data(), ISize(3, 60),
                                   ISize(40000, 30000), nullptr, nullptr));
    EXPECT_TRUE(alphaKept(src, dst));
    // Worked as one column, the three columns come out alike.
    for (int y = 0; y < 60; ++y)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(dst[size_t(y * 12 + c)], dst[size_t(y * 12 + 8 + c)]) << y;
}

// Options outside their ranges are taken within them: the record read from
// nowhere paints like its clamped twin, and NaN takes the default.
TEST(WatercolorFilter, OptionsOutsideTheirRangesAreClamped)
{
    const std::vector<uint8_t> src = picture(40, 28);
    WatercolorParams wild;
    wild.simplicity = 99;
    wild.saturation = 7.0f;
    wild.variance = -1.0f;
    wild.strokeIntensity = std::numeric_limits<float>::quiet_NaN();
    wild.blurring = 1e9f;
    wild.glazing = -4.0f;
    WatercolorParams tame;
    tame.simplicity = 10;
    tame.saturation = 0.13f;
    tame.variance = 2500.0f;
    tame.strokeIntensity = WatercolorParams().strokeIntensity;
    tame.blurring = 3.0f;
    tame.glazing = 0.0f;
    std::vector<uint8_t> a = src, b = src;
    ASSERT_TRUE(paint(src, a, 40, 28, wild));
    ASSERT_TRUE(paint(src, b, 40, 28, tame));
    EXPECT_EQ(a, b);
}

// Grey in, grey out (up to the matrices' rounding), with any saturation.
TEST(WatercolorFilter, GreyStaysGrey)
{
    const int w = 40, h = 30;
    std::vector<uint8_t> src(size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &src[size_t((y * w + x) * 4)];
            p[0] = p[1] = p[2] = uint8_t(x < 20 ? 40 + 3 * y : 200 - 2 * x);
            p[3] = 255;
        }
    for (float saturation : {-0.2f, 0.0f, 0.13f}) {
        WatercolorParams p;
        p.saturation = saturation;
        std::vector<uint8_t> dst = src;
        ASSERT_TRUE(paint(src, dst, w, h, p));
        for (size_t i = 0; i < dst.size(); i += 4) {
            ASSERT_NEAR(dst[i], dst[i + 1], 1) << saturation << " at " << i / 4;
            ASSERT_NEAR(dst[i], dst[i + 2], 1) << saturation << " at " << i / 4;
        }
    }
}

// The preview paints the rectangle at the whole plane's scale and swaps in
// a plane of the rectangle's size; a cancelled preview leaves it alone.
TEST(WatercolorFilter, PreviewPaintsTheRectangleAtTheImageScale)
{
    using namespace Pelor::DataStorage;
    const int W = 1700, H = 40;
    const std::vector<uint8_t> whole = picture(W, H);
    PixelPlane source(rgba8Format, ISize(W, H));
    setData(source, IRect(0, 0, W, H), whole.data(), unsigned(W) * 4, rgba8Format);
    const IRect rect(Pelor::IPoint(100, 5), ISize(60, 30));
    PixelPlane result;
    ASSERT_TRUE(Watercolor::FilterPreview(nullptr, WatercolorParams(), source, result, rect, nullptr));
    ASSERT_EQ(result.size(), ISize(60, 30));
    std::vector<uint8_t> shown(60 * 30 * 4);
    getData(result, IRect(0, 0, 60, 30), shown.data(), 240, rgba8Format);

    std::vector<uint8_t> cut(60 * 30 * 4);
    getData(source, rect, cut.data(), 240, rgba8Format);
    std::vector<uint8_t> expected = cut;
    ASSERT_TRUE(Watercolor::Filter(nullptr, WatercolorParams(), cut.data(), expected.data(), ISize(60, 30),
                                   ISize(W, H), nullptr, nullptr));
    EXPECT_EQ(shown, expected);
    // At its own scale the rectangle paints otherwise (1700 wide: s > 2).
    std::vector<uint8_t> ownScale = cut;
    ASSERT_TRUE(paint(cut, ownScale, 60, 30));
    EXPECT_NE(ownScale, expected);

    Pelor::DataStorage::ProgressData cancelled;
    cancelled.setCanceled(true);
    EXPECT_FALSE(Watercolor::FilterPreview(nullptr, WatercolorParams(), source, result, IRect(0, 0, 20, 20),
                                           &cancelled));
    EXPECT_EQ(result.size(), ISize(60, 30));
}

// Regression hashes of 96 x 64 crops. Each picture was rendered to a PNG
// and judged before its hash was taken: at the defaults the face is laid in
// soft flesh washes with darker wash rims, the hair in broader brown washes,
// eyes and brows kept as soft darker patches, no seams or stripes; with the
// heavy options (simplicity 10, smearing, saturation, short spines, full
// intensity, blurring and glazing) the cat's eye dissolves into loose washes
// whose ring and dark pupil still read, with glazed green and orange patches
// on the fur and no seams.
TEST(WatercolorFilter, RegressionCrops)
{
    struct Case {
        const char* photo;
        int left, top;
        bool heavy;
        uint64_t hash;
    } cases[] = {
        {"astronaut.png", 180, 60, false, 15650842261713913018ull},
        {"chelsea.png", 120, 80, true, 922270187578889703ull},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> src = photoCrop(c.photo, c.left, c.top, 96, 64);
        ASSERT_FALSE(src.empty()) << c.photo;
        std::vector<uint8_t> dst = src;
        ASSERT_TRUE(paint(src, dst, 96, 64, c.heavy ? heavy() : WatercolorParams()));
        EXPECT_EQ(fnv1a(dst), c.hash) << c.photo;
    }
}

} // namespace WatercolorFilterTestFile
