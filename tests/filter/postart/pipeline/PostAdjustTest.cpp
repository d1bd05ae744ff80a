// The adjust step: the photograph laid over the painting by blend mode and
// strength, checked against the closed forms of a few modes; the grey
// fallback, the preview crop, the spare alpha and the refusals.

#include "filter/postart/PostAdjust.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneCopy.h"
#include "filter/postart/PostArtEngine.h"
#include "filter/postart/PostArtPipeline.h"

#include "tests/filter/ParameterTreeSupport.h"
#include "tests/filter/postart/pipeline/PlaneSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

// Names of this file, apart from those of the files it is compiled with.
namespace PostAdjustTestFile {

using namespace Pelor::DataStorage;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::Test::bytesOf;
using Pelor::Test::noiseBytes;
using Pelor::Test::planeOf;

namespace {

constexpr PixelFormat kRgb{ChannelSet(0x1C), ElementType::UInt8};
constexpr PixelFormat kGreyA{ChannelSet::of({ChannelId::Gray, ChannelId::Alpha}), ElementType::UInt8};

// Opaque RGBA noise.
std::vector<uint8_t> opaqueNoise(int w, int h, uint32_t seed)
{
    std::vector<uint8_t> v = noiseBytes(size_t(w) * h * 4, seed);
    for (size_t i = 3; i < v.size(); i += 4)
        v[i] = 255;
    return v;
}

struct ModeCase {
    int method;
    const char* name;
    std::function<double(double b, double s)> term; // backdrop, source in 0..1
};

class AdjustModes : public ::testing::TestWithParam<ModeCase> {
};

} // namespace

// Over an opaque painting and an opaque photograph the result is
// (1 - o) b + o B(b, s) with o = blend / 100.
TEST_P(AdjustModes, ResultMatchesTheClosedForm)
{
    const ModeCase& c = GetParam();
    const int w = 37, h = 23;
    const auto painting = opaqueNoise(w, h, 11);
    const auto photo = opaqueNoise(w, h, 97);
    for (int blend : {1, 40, 100}) {
        PostAdjustState state;
        state.photo = planeOf(rgba8Format, w, h, photo);
        PixelPlane work = planeOf(rgba8Format, w, h, painting);
        PixelPlane dst(rgba8Format, ISize(w, h));
        ASSERT_TRUE(PostAdjustMakeResult(state, {c.method, blend}, work.rect(), work, dst, nullptr));
        const auto out = bytesOf(dst, rgba8Format);
        const double o = blend / 100.0;
        int worst = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (i % 4 == 3) {
                EXPECT_EQ(out[i], 255);
                continue;
            }
            const double b = painting[i] / 255.0, s = photo[i] / 255.0;
            const double want = ((1 - o) * b + o * c.term(b, s)) * 255.0;
            worst = std::max(worst, int(std::ceil(std::fabs(out[i] - want) - 1e-9)));
        }
        EXPECT_LE(worst, 1) << c.name << " blend " << blend;
    }
}

// A translucent painting and its photograph share their coverage (the
// photograph is the picture the painting was made from): the step moves each
// covered pixel's colour as over an opaque one and keeps the painting's
// alpha, in the result and in a preview of any rectangle, at 8 and 16 bits,
// on shapes at the least sides, very long ones and those about a tile's edge.
// The old step composited the two as layers: a pixel of half coverage came
// out at three quarters, and Normal at 100 % was not the photograph.
TEST_P(AdjustModes, TranslucentPaintingKeepsItsAlpha)
{
    const ModeCase& c = GetParam();
    struct Shape {
        int w, h;
    };
    for (const Shape shape : {Shape{1, 1}, Shape{1, 20}, Shape{20, 1}, Shape{63, 3}, Shape{3, 65}, Shape{65, 64}}) {
        const int w = shape.w, h = shape.h;
        const size_t n = size_t(w) * size_t(h);
        // Coverage over the family: none, the least, a half, nearly full,
        // full, and noise.
        const std::vector<uint8_t> kinds{0, 1, 128, 254, 255};
        std::vector<uint8_t> painting = noiseBytes(n * 4, 31), photo = noiseBytes(n * 4, 32);
        const std::vector<uint8_t> noise = noiseBytes(n, 33);
        for (size_t p = 0; p < n; ++p)
            painting[p * 4 + 3] = photo[p * 4 + 3] = p < kinds.size() ? kinds[p] : noise[p];
        for (const int type : {int(ElementType::UInt8), int(ElementType::UInt16)}) {
            const PixelFormat format{ChannelSet(0x201C), type};
            const int unit = type == ElementType::UInt8 ? 1 : 2;
            const double top = type == ElementType::UInt8 ? 255.0 : 65535.0;
            // The 8-bit fixtures widened exactly (v * 257) for the 16-bit rows.
            const auto widen = [&](const std::vector<uint8_t>& v) {
                if (unit == 1)
                    return v;
                std::vector<uint8_t> out(v.size() * 2);
                for (size_t i = 0; i < v.size(); ++i) {
                    const uint16_t x = uint16_t(v[i] * 257);
                    std::memcpy(&out[i * 2], &x, 2);
                }
                return out;
            };
            const auto sample = [&](const std::vector<uint8_t>& bytes, size_t i) {
                if (unit == 1)
                    return double(bytes[i]);
                uint16_t x;
                std::memcpy(&x, &bytes[i * 2], 2);
                return double(x);
            };
            for (int blend : {40, 100}) {
                PostAdjustState state;
                state.photo = planeOf(format, w, h, widen(photo));
                PixelPlane work = planeOf(format, w, h, widen(painting));
                PixelPlane dst(format, ISize(w, h));
                ASSERT_TRUE(PostAdjustMakeResult(state, {c.method, blend}, work.rect(), work, dst, nullptr));
                const auto out = bytesOf(dst, format);
                const double o = blend / 100.0;
                double worst = 0;
                for (size_t p = 0; p < n; ++p) {
                    const double a = sample(out, p * 4 + 3);
                    ASSERT_EQ(a, painting[p * 4 + 3] * (top / 255.0))
                        << c.name << " " << w << "x" << h << " unit " << unit << " pixel " << p;
                    if (painting[p * 4 + 3] == 0)
                        continue;
                    for (size_t k = 0; k < 3; ++k) {
                        const double b = painting[p * 4 + k] / 255.0, s = photo[p * 4 + k] / 255.0;
                        const double want = ((1 - o) * b + o * c.term(b, s)) * top;
                        worst = std::max(worst, std::fabs(sample(out, p * 4 + k) - want));
                    }
                }
                EXPECT_LE(worst, top / 255.0 + 1e-9) << c.name << " " << w << "x" << h << " unit " << unit;
                // A preview of the lower right part agrees with the result.
                const IRect r(w / 2, h / 2, w, h);
                PixelPlane preview(format, r.size());
                copyRect(preview, work, kPlaneChannels, r, Pelor::IPoint(0, 0));
                ASSERT_TRUE(PostAdjustMakePreview(state, {c.method, blend}, r, ISize(w, h), preview, nullptr));
                EXPECT_EQ(bytesOf(preview, format), bytesOf(dst, format, r)) << c.name << " " << w << "x" << h;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AdjustModes,
    ::testing::Values(ModeCase{2, "Normal", [](double, double s) { return s; }},
                      ModeCase{10, "Darken", [](double b, double s) { return std::min(b, s); }},
                      ModeCase{11, "Multiply", [](double b, double s) { return b * s; }},
                      ModeCase{20, "Lighten", [](double b, double s) { return std::max(b, s); }},
                      ModeCase{21, "Screen", [](double b, double s) { return b + s - b * s; }},
                      ModeCase{40, "Difference", [](double b, double s) { return std::fabs(b - s); }},
                      ModeCase{41, "Exclusion", [](double b, double s) { return b + s - 2 * b * s; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Blend 0 is no step: the preview is untouched and the result copies only
// the rectangle.
TEST(PostAdjust, BlendZeroCopiesTheRectangle)
{
    PostAdjustState state; // no photograph: must not matter
    const auto painting = opaqueNoise(9, 7, 5);
    PixelPlane work = planeOf(rgba8Format, 9, 7, painting);
    PixelPlane dst(rgba8Format, ISize(9, 7));
    ASSERT_TRUE(PostAdjustMakeResult(state, {11, 0}, IRect(2, 1, 6, 5), work, dst, nullptr));
    const auto out = bytesOf(dst, rgba8Format);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            for (int k = 0; k < 4; ++k) {
                const size_t i = size_t(y * 9 + x) * 4 + k;
                const bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
                EXPECT_EQ(out[i], inside ? painting[i] : 0) << x << "," << y;
            }
    PixelPlane preview = planeOf(rgba8Format, 9, 7, painting);
    EXPECT_TRUE(PostAdjustMakePreview(state, {11, 0}, preview.rect(), ISize(9, 7), preview, nullptr));
    EXPECT_EQ(bytesOf(preview, rgba8Format), painting);
}

// A grey painting takes Normal for the modes that need colour; other modes
// keep their formula.
TEST(PostAdjust, GreyPaintingBlendsColourModesAsNormal)
{
    const int w = 20, h = 11;
    std::vector<uint8_t> grey = noiseBytes(size_t(w) * h * 2, 3), photo = noiseBytes(size_t(w) * h * 2, 4);
    for (size_t i = 1; i < grey.size(); i += 2)
        grey[i] = photo[i] = 255;
    const auto run = [&](int method) {
        PostAdjustState state;
        state.photo = planeOf(kGreyA, w, h, photo);
        PixelPlane work = planeOf(kGreyA, w, h, grey);
        PixelPlane dst(kGreyA, ISize(w, h));
        EXPECT_TRUE(PostAdjustMakeResult(state, {method, 60}, work.rect(), work, dst, nullptr));
        return bytesOf(dst, kGreyA);
    };
    const auto normal = run(2);
    for (int m : {14, 24, 51, 52, 53, 54})
        EXPECT_EQ(run(m), normal) << "mode " << m;
    EXPECT_NE(run(11), normal);
    for (size_t i = 0; i < normal.size(); i += 2)
        EXPECT_NEAR(normal[i], 0.4 * grey[i] + 0.6 * photo[i], 1.0);
}

// The preview of a rectangle equals the same area of the result.
TEST(PostAdjust, PreviewMatchesTheResultUnderItsRectangle)
{
    const int w = 150, h = 130;
    const auto painting = opaqueNoise(w, h, 21);
    PostAdjustState state;
    state.photo = planeOf(rgba8Format, w, h, opaqueNoise(w, h, 22));
    PixelPlane work = planeOf(rgba8Format, w, h, painting);
    PixelPlane dst(rgba8Format, ISize(w, h));
    ASSERT_TRUE(PostAdjustMakeResult(state, {31, 70}, work.rect(), work, dst, nullptr));
    for (const IRect r : {IRect(70, 50, 150, 130), IRect(0, 0, 64, 40), IRect(1, 77, 2, 78)}) {
        PixelPlane preview(rgba8Format, r.size());
        copyRect(preview, work, kPlaneChannels, r, Pelor::IPoint(0, 0));
        ASSERT_TRUE(PostAdjustMakePreview(state, {31, 70}, r, ISize(w, h), preview, nullptr));
        EXPECT_EQ(bytesOf(preview, rgba8Format), bytesOf(dst, rgba8Format, r));
    }
}

// A painting without alpha is blended over an opaque spare channel, made
// once for its size and type and reused.
TEST(PostAdjust, PaintingWithoutAlphaUsesOneSpareChannel)
{
    const int w = 16, h = 5;
    std::vector<uint8_t> rgb = noiseBytes(size_t(w) * h * 3, 8);
    PostAdjustState state;
    state.photo = planeOf(rgba8Format, w, h, opaqueNoise(w, h, 9));
    const auto photo = bytesOf(state.photo, rgba8Format);
    PixelPlane work = planeOf(kRgb, w, h, rgb);
    PixelPlane dst(kRgb, ISize(w, h));
    ASSERT_TRUE(PostAdjustMakeResult(state, {2, 100}, work.rect(), work, dst, nullptr));
    const auto out = bytesOf(dst, kRgb);
    for (size_t p = 0; p < size_t(w * h); ++p)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(out[p * 3 + k], photo[p * 4 + k]);
    EXPECT_EQ(state.spareAlpha.size(), ISize(w, h));
    EXPECT_EQ(bytesOf(PixelPlane(state.spareAlpha, ChannelId::Gray), PixelFormat({ChannelId::Gray}, -1)),
              std::vector<uint8_t>(size_t(w * h), 255));
    const DataChannel before = state.spareAlpha;
    ASSERT_TRUE(PostAdjustMakeResult(state, {2, 50}, work.rect(), work, dst, nullptr));
    EXPECT_EQ(state.spareAlpha.tileCount(), before.tileCount());
    EXPECT_EQ(bytesOf(PixelPlane(state.spareAlpha, ChannelId::Gray), PixelFormat({ChannelId::Gray}, -1)),
              std::vector<uint8_t>(size_t(w * h), 255));
}

// What the step refuses: nothing written, false.
TEST(PostAdjust, UnfitInputsFailWithoutWriting)
{
    const int w = 12, h = 9;
    const auto painting = opaqueNoise(w, h, 1);
    struct Case {
        const char* what;
        std::function<void(PostAdjustState&)> photo;
        IRect previewRect;
    };
    const PixelFormat cmyk{ChannelSet(0x1E0 | 0x2000), ElementType::UInt8};
    const Case cases[] = {
        {"no photograph", [](PostAdjustState&) {}, IRect(0, 0, w, h)},
        {"photograph of another size",
         [](PostAdjustState& s) { s.photo = planeOf(rgba8Format, w + 1, h, opaqueNoise(w + 1, h, 2)); },
         IRect(0, 0, w, h)},
        {"CMYK photograph",
         [&](PostAdjustState& s) { s.photo = planeOf(cmyk, w, h, noiseBytes(size_t(w) * h * 5, 3)); },
         IRect(0, 0, w, h)},
        {"photograph without alpha",
         [](PostAdjustState& s) { s.photo = planeOf(kRgb, w, h, noiseBytes(size_t(w) * h * 3, 4)); },
         IRect(0, 0, w, h)},
        {"preview outside the picture",
         [](PostAdjustState& s) { s.photo = planeOf(rgba8Format, w, h, opaqueNoise(w, h, 5)); },
         IRect(4, 4, w + 4, h + 4)},
    };
    for (const Case& c : cases) {
        PostAdjustState state;
        c.photo(state);
        PixelPlane work = planeOf(rgba8Format, w, h, painting);
        if (c.previewRect == IRect(0, 0, w, h)) {
            EXPECT_FALSE(PostAdjustMakeResult(state, {11, 50}, work.rect(), work, work, nullptr)) << c.what;
        }
        EXPECT_FALSE(PostAdjustMakePreview(state, {11, 50}, c.previewRect, ISize(w, h), work, nullptr)) << c.what;
        EXPECT_EQ(bytesOf(work, rgba8Format), painting) << c.what;
    }
}

// Through the engine: a missing photograph is a failure the caller sees and
// the log records, and the picture comes back unchanged; a second run on
// the same engine gives what the first gave.
TEST(PostAdjust, EngineReportsAMissingPhotographAndRepeatsItself)
{
    const int w = 30, h = 20;
    const auto painting = opaqueNoise(w, h, 31);
    PostArtOptions options;
    options.adjust = {30, 30};
    {
        PostArtEngine engine;
        PixelPlane picture = planeOf(rgba8Format, w, h, painting);
        QStringList errors, told;
        Pelor::Test::LogCapture log("lib.cmp.panels.postart");
        EXPECT_FALSE(PostArtMakeResult(engine, options, picture.rect(), picture, picture, nullptr, &errors, &told));
        EXPECT_EQ(errors, QStringList{"Post-adjust failed"});
        EXPECT_EQ(told, QStringList{"Adjust: there is no photograph to blend with"});
        const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
        EXPECT_EQ(lines, std::vector<std::string>{"Post-adjust failed: there is no photograph to blend with"});
        EXPECT_EQ(bytesOf(picture, rgba8Format), painting);
    }
    PostArtEngine engine;
    engine.adjustState.photo = planeOf(rgba8Format, w, h, opaqueNoise(w, h, 32));
    std::vector<uint8_t> first;
    for (int run = 0; run < 2; ++run) {
        PixelPlane picture = planeOf(rgba8Format, w, h, painting);
        QStringList errors;
        ASSERT_TRUE(PostArtMakeResult(engine, options, picture.rect(), picture, picture, nullptr, &errors));
        EXPECT_TRUE(errors.isEmpty());
        const auto out = bytesOf(picture, rgba8Format);
        EXPECT_NE(out, painting);
        if (run == 0) {
            first = out;
        } else {
            EXPECT_EQ(out, first);
        }
    }
}

// A strength beyond 100 (a record filled by hand) blends at full strength,
// never beyond it.
TEST(PostAdjust, StrengthAboveOneHundredBlendsAtFullStrength)
{
    const int w = 19, h = 13;
    const auto painting = opaqueNoise(w, h, 61);
    const auto run = [&](int blend) {
        PostAdjustState state;
        state.photo = planeOf(rgba8Format, w, h, opaqueNoise(w, h, 62));
        PixelPlane work = planeOf(rgba8Format, w, h, painting);
        EXPECT_TRUE(PostAdjustMakeResult(state, {21, blend}, work.rect(), work, work, nullptr));
        return bytesOf(work, rgba8Format);
    };
    EXPECT_EQ(run(150), run(100));
    EXPECT_EQ(run(std::numeric_limits<int>::max()), run(100));
}

} // namespace PostAdjustTestFile
