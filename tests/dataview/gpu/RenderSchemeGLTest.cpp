// The ten render schemes drawing one 4 x 4 tile (alpha 0, 64, 128 and 255 in
// its quarters) magnified 16 times over a known background and a checker
// pattern, read back from Mesa and compared with composites computed here in
// double precision (±1).

#include "dataview/gpu/GPUCaps.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/RenderScheme.h"
#include "dataview/gpu/Texture.h"
#include "dataview/gpu/TextureFormats.h"
#include "dataview/gpu/TexturePatterns.h"
#include "tests/dataview/gpu/GLTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace RenderSchemeGLTestFile {

using namespace Pelor::GPU;
using Pelor::GPU::Test::ShownGPUWidget;
using Pelor::GPU::Test::pixelNear;

// Channels are on the 0..255 scale but stay in double, so a composite is rounded just once, by the
// lround in expectSamples.
struct RGB {
    double r, g, b;
};

// The tile: colour and alpha of texel (i, j), i and j in 0..3.
struct Texel {
    int r, g, b, a;
};
// Red falls with i, green rises with j and blue rises with both, so a swapped axis or channel
// order changes the result. Texel (3, 0) is (140, 40, 130) with alpha 128; texel (1, 2) is (180,
// 100, 130) with alpha 255.
Texel tileTexel(int i, int j)
{
    const int alphas[4] = {0, 128, 255, 64};  // quarters: top-left, top-right, bottom-left, bottom-right
    const int quarter = (j >= 2 ? 2 : 0) + (i >= 2 ? 1 : 0);
    return {200 - 20 * i, 40 + 30 * j, 100 + 10 * (i + j), alphas[quarter]};
}

constexpr int kScale = 16;             // pixels per texel
constexpr float kLeft = 16, kTop = 8;  // the tile's top-left corner, also the pattern origin
constexpr RGB kBackground{30, 90, 160};
const QColor kPatternFirst(240, 240, 200);
const QColor kPatternSecond(15, 15, 15);
// This is the side of a square in pixels and also the bit tested in patternAt, so it has to be a
// power of two.
constexpr int kPatternSize = 8;

// The checker builder's rule at pattern texel (x, y): `second` where
// ((x ^ y) & 8) == 0, else `first`.
RGB patternAt(int px, int py, int ox = int(kLeft), int oy = int(kTop))
{
    // The C++ remainder keeps the sign of its left operand, so pixels left of the origin need the
    // added 256: a difference of -3 becomes 253.
    const int x = ((px - ox) % 256 + 256) % 256;
    const int y = ((py - oy) % 256 + 256) % 256;
    // Offsets (0, 0) and (8, 8) give 0 and the dark colour; offset (8, 0) gives 8 and the light
    // one.
    const QColor c = ((x ^ y) & kPatternSize) == 0 ? kPatternSecond : kPatternFirst;
    return {double(c.red()), double(c.green()), double(c.blue())};
}

// The weight a runs from 0 (dst) to 1 (src) and is not clamped. Texel (2, 2) has red 160 and alpha
// 64, which over the background's 30 gives 160 x 0.251 + 30 x 0.749 = 62.6.
RGB mix(const RGB& src, const RGB& dst, double a)
{
    return {src.r * a + dst.r * (1 - a), src.g * a + dst.g * (1 - a), src.b * a + dst.b * (1 - a)};
}

// The sample pixels: one per texel, away from every pattern edge.
struct Sample {
    int i, j, x, y;
};
// An offset of 4 is the middle of an 8-pixel pattern square. Texels are 16 pixels apart, a full
// pattern period, so the samples all fall in `second` squares when the pattern starts at the
// tile's corner; the `first` colour needs a check of its own.
std::vector<Sample> samples()
{
    std::vector<Sample> s;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            s.push_back({i, j, int(kLeft) + i * kScale + 4, int(kTop) + j * kScale + 4});
    return s;
}

// A test calls draw, then checks the picture with expectSamples and the GL state with
// expectRestored. GoogleTest builds a new fixture for each test, so neither textures nor state
// carry over from one to the next.
class RenderSchemes : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp at once, and GoogleTest then skips the test body but still
    // runs TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(shown.widget->IsGPUReady());
        ASSERT_TRUE(w().BeginGPU());
        ASSERT_TRUE(tile.Setup(4, 4, TextureBGRA8, 1, false, 0, 0));
        cTexture::sLock lock;
        ASSERT_TRUE(tile.Lock(lock, 0));
        for (int j = 0; j < 4; ++j) {
            // Rows are found through the stride that Lock returns, as a row may take more than its
            // 16 bytes of pixels.
            auto* row = static_cast<uint8_t*>(lock.data) + j * lock.stride;
            for (int i = 0; i < 4; ++i) {
                const Texel t = tileTexel(i, j);
                // TextureBGRA8 is filled as blue, green, red, alpha in memory, so the colour
                // members go in reversed.
                row[4 * i + 0] = uint8_t(t.b);
                row[4 * i + 1] = uint8_t(t.g);
                row[4 * i + 2] = uint8_t(t.r);
                row[4 * i + 3] = uint8_t(t.a);
            }
        }
        cTexture::Unlock(lock);
        ASSERT_TRUE(empty.Setup(4, 4, TextureBGRA8, 1, false, 0, 0));
        ASSERT_TRUE(empty.Lock(lock, 1));
        // The whole stride of the four rows is cleared, padding included.
        std::memset(lock.data, 0, size_t(lock.stride) * 4);
        cTexture::Unlock(lock);
        fillCheckerPattern(pattern, kPatternSize, kPatternFirst, kPatternSecond);
        w().EndGPU();
        // The two textures have to differ here: the all-zero tile gets a negative uniformState and
        // the tile with mixed texels gets 0. The test of skipped transparent tiles builds on this
        // difference.
        ASSERT_LT(empty.uniformState, 0);
        ASSERT_EQ(tile.uniformState, 0);
    }
    void TearDown() override
    {
        // This also runs after a SetUp that failed halfway, so BeginGPU is tested rather than
        // asserted. The textures are released while the GPU is in use and before the widget's own
        // Cleanup.
        if (w().BeginGPU()) {
            tile.ReleaseGPU();
            empty.ReleaseGPU();
            pattern.ReleaseGPU();
            w().Cleanup(false);
            w().EndGPU();
        }
    }
    GPUWidget& w() { return *shown.widget; }

    // Draws the tile with the scheme over the background; empty: the fully
    // transparent tile instead. The result of Begin is kept in began.
    QImage draw(int scheme, const RenderSchemeArgs& args, bool useEmpty = false,
                const FPoint& origin = FPoint{kLeft, kTop}, float quadWidth = 4 * kScale)
    {
        // Cleared first, so that a frame whose callback does not run cannot pass off the result of
        // an earlier draw as its own.
        began = false;
        const auto frame = shown.RunFrame(1, 1, [&] {
            glClearColor(float(kBackground.r / 255), float(kBackground.g / 255), float(kBackground.b / 255), 1);
            glClear(GL_COLOR_BUFFER_BIT);
            // When Begin refuses, neither DrawTile nor End is called: the picture holds just the
            // clear colour and stateAfterEnd keeps its previous value.
            began = RenderScheme::Begin(w(), scheme, args);
            if (!began)
                return;
            // The corners run from the top left to the right and round. quadWidth stretches the
            // tile horizontally, while the height stays at 64 pixels.
            const FPoint quad[4] = {{kLeft, kTop},
                                    {kLeft + quadWidth, kTop},
                                    {kLeft + quadWidth, kTop + 4 * kScale},
                                    {kLeft, kTop + 4 * kScale}};
            // The quad places the tile and the origin anchors the pattern; they are passed
            // separately so that a test can move the pattern without moving the tile.
            RenderScheme::DrawTile(w(), scheme, quad, origin, 4, 4, useEmpty ? empty : tile);
            RenderScheme::End(w(), scheme);
            // Read inside the callback, straight after End, while the context is current and
            // before RunFrame goes on with the frame.
            stateAfterEnd = readState();
        });
        return frame.pixels;
    }

    struct State {
        bool blend, alphaTest, texture0, texture1;
        GLint active, blendSrc, blendDst, alphaFunc, bound0;
    };
    // This needs a current GL context, so it belongs inside a frame callback.
    static State readState()
    {
        State s{};
        s.blend = glIsEnabled(GL_BLEND);
        s.alphaTest = glIsEnabled(GL_ALPHA_TEST);
        // The active unit is noted before the switches below, which would otherwise overwrite the
        // value being tested.
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &s.active);
        glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST, &s.blendDst);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &s.alphaFunc);
        // The 2D texture enable and the binding belong to the active unit, so each unit is
        // selected before it is asked. Unit 0 comes last because bound0 is read from it.
        GLExt::ActiveTextureARB(GL_TEXTURE1_ARB);
        s.texture1 = glIsEnabled(GL_TEXTURE_2D);
        GLExt::ActiveTextureARB(GL_TEXTURE0_ARB);
        s.texture0 = glIsEnabled(GL_TEXTURE_2D);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.bound0);
        // Puts the noted unit back, so that reading the state does not change it.
        GLExt::ActiveTextureARB(GLenum(s.active));
        return s;
    }

    // Compares every sample with the expected colour (given texel and pixel).
    void expectSamples(const QImage& image, const std::function<RGB(const Texel&, int x, int y)>& expected,
                       const char* label)
    {
        // A fatal failure returns from this helper only; the calling test goes on with its next
        // statement.
        ASSERT_FALSE(image.isNull()) << label;
        for (const Sample& s : samples()) {
            // The expected colour comes from the caller's formula, which gets both the texel and
            // the pixel because the pattern depends on the pixel position.
            const RGB e = expected(tileTexel(s.i, s.j), s.x, s.y);
            EXPECT_TRUE(pixelNear(image, s.x, s.y, int(std::lround(e.r)), int(std::lround(e.g)),
                                  int(std::lround(e.b))))
                << label << " texel (" << s.i << ", " << s.j << ") alpha " << tileTexel(s.i, s.j).a;
        }
        // Outside the tile the background stays.
        EXPECT_TRUE(pixelNear(image, int(kLeft) - 2, int(kTop) + 10, 30, 90, 160, 0)) << label;
        // The tile covers x from 16 to 79, so this is pixel 81. The tolerance is 0 at both outside
        // points, since nothing is blended there.
        EXPECT_TRUE(pixelNear(image, int(kLeft) + 4 * kScale + 1, int(kTop) + 10, 30, 90, 160, 0)) << label;
    }
    // The state every scheme leaves behind (schemes 3 and 4 keep unit 0's
    // combine mode, which the next set-up overwrites).
    void expectRestored(const char* label)
    {
        EXPECT_FALSE(stateAfterEnd.blend) << label;
        EXPECT_FALSE(stateAfterEnd.alphaTest) << label;
        EXPECT_FALSE(stateAfterEnd.texture0) << label;
        EXPECT_FALSE(stateAfterEnd.texture1) << label;
        EXPECT_EQ(stateAfterEnd.active, GL_TEXTURE0_ARB) << label;
        // GL_ONE and GL_ZERO are also the factors a new GL context starts with; they replace the
        // destination by the source.
        EXPECT_EQ(stateAfterEnd.blendSrc, GL_ONE) << label;
        EXPECT_EQ(stateAfterEnd.blendDst, GL_ZERO) << label;
        EXPECT_EQ(stateAfterEnd.alphaFunc, GL_GREATER) << label;
        EXPECT_EQ(stateAfterEnd.bound0, 0) << label;
        // Checked after the frame: the widget must not keep pointing at the pattern texture, which
        // belongs to the fixture.
        EXPECT_EQ(w().currentPattern, nullptr) << label;
    }

    static RGB colorOf(const Texel& t) { return {double(t.r), double(t.g), double(t.b)}; }
    static RGB rgbOf(const QColor& c) { return {double(c.red()), double(c.green()), double(c.blue())}; }

    // Declared before the textures and so destroyed after them. The tile ends at x = 80 and y =
    // 72, which leaves background on each side for the outside checks.
    ShownGPUWidget shown{96, 80};
    cTexture tile;
    cTexture empty;
    cTexture pattern;
    bool began = false;
    State stateAfterEnd{};
};

TEST_F(RenderSchemes, ImageOverPatternInterpolatesByTheTileAlpha)
{
    RenderSchemeArgs args;
    args.pattern = &pattern;
    const QImage image = draw(RenderScheme::kImageOverPattern, args);
    ASSERT_TRUE(began);
    // The pattern takes the place of the background here: alpha 0 shows it alone, alpha 255 shows
    // the image alone, and the clear colour has no part in the mix.
    expectSamples(
        image, [](const Texel& t, int x, int y) { return mix(colorOf(t), patternAt(x, y), t.a / 255.0); },
        "scheme 0");
    expectRestored("scheme 0");
    // The pattern is anchored to the origin: its squares are 8 pixels.
    EXPECT_TRUE(pixelNear(image, int(kLeft) + 2, int(kTop) + 2, 15, 15, 15));
    // Offset (10, 2) gives (10 ^ 2) & 8 = 8, the light square, whereas (2, 2) gives 0, the dark
    // one.
    EXPECT_TRUE(pixelNear(image, int(kLeft) + 10, int(kTop) + 2, 240, 240, 200));
}

TEST_F(RenderSchemes, APatternFarFromItsOriginStaysContinuousAcrossTheTile)
{
    // The tile starts a little before a multiple of 256 pattern widths from
    // the origin: its pattern coordinates cross a whole number of repeats of
    // repeats, which must not fold the pattern back inside the tile. The
    // quad is 60 pixels wide, so a fold would not alias back onto the
    // pattern's own texels.
    RenderSchemeArgs args;
    args.pattern = &pattern;
    const int width = 60;
    // The first tile starts 32 pixels before 65536 = 256 x 256, the second 40 pixels before 3 x
    // 65536, so both cross such a multiple inside their 60 pixels. The third, at 1000008, is far
    // away but crosses none.
    for (const int distance : {65536 - 32, 3 * 65536 - 40, 1000000 + 8}) {
        // Moving x down and y up makes the pattern coordinates positive in one direction and
        // negative in the other. The values stay below 2^24, so the float origin is exact.
        const FPoint origin{kLeft - float(distance), kTop + float(distance)};
        const QImage image = draw(RenderScheme::kImageOverPattern, args, false, origin, float(width));
        for (int y = int(kTop) + 1; y < int(kTop) + 4 * kScale - 1; y += 3) {
            for (int x = int(kLeft) + 1; x < int(kLeft) + width - 1; x += 3) {
                const int rx = (x - int(origin.x)) % 8;
                // y minus the origin is negative here, down to about -1000000. Adding a larger
                // multiple of 8 makes it positive without changing the remainder.
                const int ry = (y - int(origin.y) + 8 * 1000000) % 8;
                if (rx == 0 || rx == 7 || ry == 0 || ry == 7)
                    continue;  // next to a pattern edge
                // A texel is 15 pixels wide in this quad: offset 31 gives 31 x 4 / 60 = 2.
                const Texel t = tileTexel((x - int(kLeft)) * 4 / width, (y - int(kTop)) / kScale);
                if (t.a != 0 || (x - int(kLeft)) * 4 % width < 2 || (x - int(kLeft)) * 4 % width > width - 2)
                    continue;  // only the pattern shows here
                // Alpha is 0 in the top-left quarter alone, so the pixels that get here expect the
                // bare pattern, without mixing.
                const RGB p = patternAt(x, y, int(origin.x), int(origin.y));
                ASSERT_TRUE(pixelNear(image, x, y, int(p.r), int(p.g), int(p.b))) << distance;
            }
        }
    }
}

TEST_F(RenderSchemes, PatternThroughAlphaBlendsThePatternByAlphaAndOpacity)
{
    for (const float opacity : {1.0f, 0.5f, 0.2f}) {
        RenderSchemeArgs args;
        args.pattern = &pattern;
        args.opacity = opacity;
        const QImage image = draw(RenderScheme::kPatternThroughAlpha, args);
        ASSERT_TRUE(began);
        // The opacity is expected to be rounded to a byte before it is multiplied in: 0.5 becomes
        // 128 / 255 = 0.502, and 0.2 becomes 51 / 255.
        const double o8 = std::lround(opacity * 255.0) / 255.0;
        expectSamples(
            image,
            [&](const Texel& t, int x, int y) { return mix(patternAt(x, y), kBackground, t.a / 255.0 * o8); },
            "scheme 1");
        expectRestored("scheme 1");
    }
}

TEST_F(RenderSchemes, ImageWithOpacityModulatesAlphaOrReplacesIt)
{
    for (const int scheme : {RenderScheme::kImageWithOpacity, RenderScheme::kImageWithOpacity2}) {
        // 0.999995 is above the threshold and takes the tile's alpha as it is. 0.9999 is below it
        // and goes through the rounding, which gives 255 / 255 as well.
        for (const float opacity : {1.0f, 0.999995f, 0.5f, 0.9999f}) {
            RenderSchemeArgs args;
            args.opacity = opacity;
            args.textureFormat = TextureBGRA8;
            const QImage image = draw(scheme, args);
            ASSERT_TRUE(began);
            // Above 0.99999 the tile's alpha is taken unchanged.
            const double o8 = opacity > 0.99999f ? 1.0 : std::lround(opacity * 255.0) / 255.0;
            expectSamples(
                image, [&](const Texel& t, int, int) { return mix(colorOf(t), kBackground, t.a / 255.0 * o8); },
                "scheme 2/7 with alpha");
            expectRestored("scheme 2/7");
        }
        // A format without alpha: the opacity alone, every texel drawn.
        RenderSchemeArgs args;
        args.opacity = 0.5f;
        // Only the argument says that there is no alpha; the texture drawn is still the BGRA tile.
        // Texels with alpha 0 must therefore appear too, at 128 / 255.
        args.textureFormat = TextureBGRX8;
        const QImage image = draw(scheme, args);
        expectSamples(
            image, [&](const Texel& t, int, int) { return mix(colorOf(t), kBackground, 128 / 255.0); },
            "scheme 2/7 without alpha");
    }
}

TEST_F(RenderSchemes, AlphaAsGreyAndInThreeLevels)
{
    const QImage grey = draw(RenderScheme::kAlphaAsGrey, {});
    ASSERT_TRUE(began);
    // The alpha replaces the colour without blending, so the background does not enter the
    // expected value, even at alpha 0.
    expectSamples(grey, [](const Texel& t, int, int) { return RGB{double(t.a), double(t.a), double(t.a)}; },
                  "scheme 3");
    const QImage levels = draw(RenderScheme::kAlphaLevels, {});
    ASSERT_TRUE(began);
    expectSamples(
        levels,
        [](const Texel& t, int, int) {
            // Alphas 64 and 128 both end at 128, while 0 and 255 keep their own levels.
            const double v = t.a == 0 ? 0 : t.a == 255 ? 255 : 128;
            return RGB{v, v, v};
        },
        "scheme 4");
    expectRestored("scheme 4");
}

TEST_F(RenderSchemes, ColourFillsWhereTheImageIsTransparentOrOpaque)
{
    // The alphas cover a value above 128, one below it that schemes 6 and 8 raise, and a fully
    // opaque colour.
    const QColor colours[] = {QColor(255, 0, 0, 200), QColor(10, 220, 30, 40), QColor(0, 0, 0, 255)};
    for (const QColor& colour : colours) {
        RenderSchemeArgs args;
        args.pattern = &pattern;
        args.color = colour;
        const QImage transparent = draw(RenderScheme::kColorWhereTransparent, args);
        ASSERT_TRUE(began);
        expectSamples(
            transparent,
            [&](const Texel& t, int, int) {
                // The weight is the inverse of the tile's alpha times the colour's alpha: for 64
                // and 200 it is 0.749 x 0.784 = 0.587.
                return mix(rgbOf(colour), kBackground, (1 - t.a / 255.0) * colour.alpha() / 255.0);
            },
            "scheme 5");
        expectRestored("scheme 5");
        for (const int scheme : {RenderScheme::kColorWhereOpaque, RenderScheme::kSelectionColor}) {
            const QImage opaque = draw(scheme, args);
            ASSERT_TRUE(began);
            // The colour's alpha is raised to at least 128.
            const double k = std::max(colour.alpha(), 128) / 255.0;
            expectSamples(
                opaque, [&](const Texel& t, int, int) { return mix(rgbOf(colour), kBackground, t.a / 255.0 * k); },
                "scheme 6/8");
            expectRestored("scheme 6/8");
            // The widget still holds the scheme's colour after End, with the raised alpha.
            EXPECT_EQ(w().schemeColor.alpha(), std::max(colour.alpha(), 128));
        }
    }
}

TEST_F(RenderSchemes, ATransparentColourShowsThePatternWhereTheImageIsTransparent)
{
    RenderSchemeArgs args;
    args.pattern = &pattern;
    // Alpha 0 makes the same scheme draw the pattern in place of the colour, so the red has no
    // effect on the expected picture.
    args.color = QColor(255, 0, 0, 0);
    const QImage image = draw(RenderScheme::kColorWhereTransparent, args);
    ASSERT_TRUE(began);
    expectSamples(
        image, [](const Texel& t, int x, int y) { return mix(patternAt(x, y), kBackground, 1 - t.a / 255.0); },
        "scheme 5, transparent colour");
    expectRestored("scheme 5, transparent colour");
}

TEST_F(RenderSchemes, ContrastMarkInvertsTheBackgroundByTheAlpha)
{
    GPUCaps* caps = w().Caps();
    const uint64_t saved = caps->extensions;
    // The extension bit is cleared and then set by hand, so both paths are drawn whatever the
    // driver reports. The saved value goes back before the pictures are compared.
    caps->extensions &= ~uint64_t(kNV_blend_square);
    const QImage plain = draw(RenderScheme::kContrastMark, {});
    caps->extensions |= kNV_blend_square;
    const QImage twoLevel = draw(RenderScheme::kContrastMark, {});
    caps->extensions = saved;
    // source × (1 - background), the source being the alpha as grey; a
    // fully transparent texel fails the alpha test.
    expectSamples(
        plain,
        [](const Texel& t, int, int) {
            if (t.a == 0)
                return kBackground;
            const double g = t.a / 255.0;
            // At alpha 255 the background (30, 90, 160) becomes (225, 165, 95).
            return RGB{g * (255 - kBackground.r), g * (255 - kBackground.g), g * (255 - kBackground.b)};
        },
        "scheme 9");
    expectRestored("scheme 9");
    // With blend squaring, per channel: the background times 1 + source
    // either saturates (and the mark is black) or is squared towards 0 (and
    // the mark is the source).
    expectSamples(
        twoLevel,
        [](const Texel& t, int, int) {
            if (t.a == 0)
                return kBackground;
            const double g = t.a / 255.0;
            auto channel = [g](double bg) {
                // Eight squarings raise v to the power 256. At alpha 255 blue gives 0.627 x 2,
                // capped at 1, so the mark is 0; red gives 0.235, which vanishes, so the mark is
                // 255. Alpha 128 brings blue to 0.942, which also falls to about 0 and leaves 128.
                double v = std::min(1.0, bg / 255.0 * (1 + g));
                for (int i = 0; i < 8; ++i)
                    v = v * v;
                return 255 * g * (1 - v);
            };
            return RGB{channel(kBackground.r), channel(kBackground.g), channel(kBackground.b)};
        },
        "scheme 9, two levels");
}

TEST_F(RenderSchemes, AFullyTransparentTileIsSkippedOnlyWhereItShowsNothing)
{
    struct Case {
        int scheme;
        bool drawn;
        RGB expected;
    };
    const QColor colour(255, 0, 0, 200);
    // With a tile alpha of 0 the fill has the colour's full weight, 200 / 255, which gives about
    // (206, 19, 35).
    const RGB fill = mix(rgbOf(colour), kBackground, 200 / 255.0);
    const Case cases[] = {
        {RenderScheme::kPatternThroughAlpha, false, kBackground},
        {RenderScheme::kImageWithOpacity, false, kBackground},
        {RenderScheme::kImageWithOpacity2, false, kBackground},
        {RenderScheme::kContrastMark, false, kBackground},
        {RenderScheme::kAlphaAsGrey, true, {0, 0, 0}},
        {RenderScheme::kAlphaLevels, true, {0, 0, 0}},
        {RenderScheme::kColorWhereTransparent, true, fill},
    };
    for (const Case& c : cases) {
        RenderSchemeArgs args;
        args.pattern = &pattern;
        args.color = colour;
        args.opacity = 0.5f;
        const QImage image = draw(c.scheme, args, true);
        // Begin succeeds even for the schemes that show nothing here, so leaving out the
        // transparent tile is up to DrawTile, not Begin.
        ASSERT_TRUE(began) << c.scheme;
        EXPECT_TRUE(pixelNear(image, int(kLeft) + 20, int(kTop) + 20, int(std::lround(c.expected.r)),
                              int(std::lround(c.expected.g)), int(std::lround(c.expected.b))))
            << "scheme " << c.scheme;
    }
    // Scheme 0 shows the pattern through the empty tile.
    RenderSchemeArgs args;
    args.pattern = &pattern;
    const QImage image = draw(RenderScheme::kImageOverPattern, args, true);
    // Offset (20, 20) lies in a dark square, so the expected colour is 15 in each channel.
    const RGB p = patternAt(int(kLeft) + 20, int(kTop) + 20);
    EXPECT_TRUE(pixelNear(image, int(kLeft) + 20, int(kTop) + 20, int(p.r), int(p.g), int(p.b)));
}

TEST_F(RenderSchemes, InvisibleArgumentsAndUnknownNumbersDrawNothing)
{
    RenderSchemeArgs args;
    args.pattern = &pattern;
    // A NaN fails every ordered comparison, so the test for visibility has to turn it down as well
    // as zero, tiny and negative values.
    for (const float opacity : {0.0f, 0.000009f, -1.0f, std::nanf("")}) {
        args.opacity = opacity;
        for (const int scheme : {1, 2, 7}) {
            const QImage image = draw(scheme, args);
            EXPECT_FALSE(began) << scheme << " opacity " << opacity;
            EXPECT_TRUE(pixelNear(image, int(kLeft) + 40, int(kTop) + 40, 30, 90, 160, 0));
        }
    }
    // An opacity above 1 counts as 1.
    args.opacity = 7.0f;
    draw(RenderScheme::kImageWithOpacity, args);
    EXPECT_TRUE(began);
    // The schemes are numbered 0 to 9, so these lie just outside both ends and far beyond. The
    // opacity is still 7 here, which was accepted above, so a refusal comes from the number.
    for (const int scheme : {-1, 10, 1000}) {
        const QImage image = draw(scheme, args);
        EXPECT_FALSE(began) << scheme;
        EXPECT_TRUE(pixelNear(image, int(kLeft) + 40, int(kTop) + 40, 30, 90, 160, 0));
    }
}

} // namespace RenderSchemeGLTestFile
