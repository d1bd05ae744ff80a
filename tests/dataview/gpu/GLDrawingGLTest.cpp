// The drawing primitives read back from Mesa: colours blended over a known
// background against composites computed here, stipples, the depth-buffer
// clip mask (and its absence on a context without a depth buffer), contrast
// inversion with and without GL_NV_blend_square, and the default state.

#include "app/Geometry.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/TexturePatterns.h"
#include "dataview/gpu/Texture.h"
#include "tests/dataview/gpu/GLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace GLDrawingGLTestFile {

using namespace Pelor::GPU;
using Pelor::GPU::Test::ShownGPUWidget;
using Pelor::GPU::Test::pixelNear;

// Source over destination with straight alpha, in double precision.
int over(int src, int dst, int alpha)
{
    const double a = alpha / 255.0;
    return int(std::lround(src * a + dst * (1.0 - a)));
}

void clearTo(int r, int g, int b)
{
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

class GLDrawing : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(shown.widget->IsGPUReady()); }
    ShownGPUWidget shown{96, 48};
    GPUWidget& w() { return *shown.widget; }
};

TEST_F(GLDrawing, FirstFrameStartsFromTheDefaultState)
{
    GLint depthFunc = 0, alphaFunc = 0, blendSrc = 0, blendDst = 0, unit = 0, envMode = 0;
    GLfloat color[4] = {};
    GLboolean depthWrite = GL_TRUE;
    bool blend = true, alphaTest = true, depthTest = true, texture = true;
    shown.RunFrame(1, 1, [&] {
        // The projection of the test is set; everything else is ResetState's.
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
        glGetIntegerv(GL_BLEND_SRC, &blendSrc);
        glGetIntegerv(GL_BLEND_DST, &blendDst);
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
        glGetFloatv(GL_CURRENT_COLOR, color);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
        blend = glIsEnabled(GL_BLEND);
        alphaTest = glIsEnabled(GL_ALPHA_TEST);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        GLExt::ActiveTextureARB(GL_TEXTURE1_ARB);
        texture = glIsEnabled(GL_TEXTURE_2D);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
        GLExt::ActiveTextureARB(GL_TEXTURE0_ARB);
    });
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(alphaFunc, GL_GREATER);
    EXPECT_EQ(blendSrc, GL_ONE);
    EXPECT_EQ(blendDst, GL_ZERO);
    EXPECT_EQ(unit, GL_TEXTURE0_ARB);
    EXPECT_EQ(color[0], 1.0f);
    EXPECT_EQ(color[3], 1.0f);
    EXPECT_EQ(depthWrite, GL_FALSE);
    EXPECT_FALSE(blend);
    EXPECT_FALSE(alphaTest);
    EXPECT_FALSE(depthTest);
    EXPECT_FALSE(texture);
    EXPECT_EQ(envMode, GL_REPLACE);
}

TEST_F(GLDrawing, FillsBlendTheirColourOverTheBackground)
{
    struct Case {
        QColor color;
        bool drawn;
    };
    const Case cases[] = {
        {QColor(255, 0, 0, 255), true}, {QColor(255, 0, 0, 128), true}, {QColor(20, 200, 90, 1), true},
        {QColor(255, 0, 0, 0), false},
    };
    const int bg[3] = {0, 60, 255};
    for (const Case& c : cases) {
        const auto frame = shown.RunFrame(1, 1, [&] {
            clearTo(bg[0], bg[1], bg[2]);
            const FPoint quad[4] = {{10, 10}, {40, 10}, {40, 30}, {10, 30}};
            w().FillQuad(quad, c.color);
            // A fan blends even when opaque: the same composite. The rim
            // is closed by repeating its first point.
            const FPoint rim[5] = {{50, 10}, {80, 10}, {80, 30}, {50, 30}, {50, 10}};
            w().FillFan(FPoint{65, 20}, rim, 5, c.color);
        });
        const int a = c.drawn ? c.color.alpha() : 0;
        for (const int x : {10, 39, 55, 79}) {
            EXPECT_TRUE(pixelNear(frame.pixels, x, 20, over(c.color.red(), bg[0], a), over(c.color.green(), bg[1], a),
                                  over(c.color.blue(), bg[2], a)))
                << "alpha " << c.color.alpha() << " x " << x;
        }
        EXPECT_TRUE(pixelNear(frame.pixels, 40, 20, bg[0], bg[1], bg[2], 0));
        EXPECT_TRUE(pixelNear(frame.pixels, 20, 30, bg[0], bg[1], bg[2], 0));
        GLboolean blendLeftOn = GL_TRUE;
        shown.RunFrame(1, 0, [&] { blendLeftOn = glIsEnabled(GL_BLEND); });
        EXPECT_FALSE(blendLeftOn);
    }
}

TEST_F(GLDrawing, PointsAndLinesSitOnTheirPixels)
{
    const auto frame = shown.RunFrame(1, 1, [&] {
        clearTo(0, 0, 0);
        const FPoint points[2] = {{5, 5}, {7, 40}};
        w().DrawPoints(points, 2, QColor(255, 255, 0));
        const FPoint line[2] = {{2, 20}, {90, 20}};
        w().DrawLines(line, 2, false, QColor(0, 255, 0), 0x1FFFF, 1.0f);
        const FPoint thick[2] = {{2, 30}, {90, 30}};
        w().DrawLines(thick, 2, false, QColor(255, 255, 255, 128), 0x1FFFF, 3.0f);
    });
    EXPECT_TRUE(pixelNear(frame.pixels, 5, 5, 255, 255, 0, 0));
    EXPECT_TRUE(pixelNear(frame.pixels, 7, 40, 255, 255, 0, 0));
    EXPECT_TRUE(pixelNear(frame.pixels, 6, 5, 0, 0, 0, 0));
    EXPECT_TRUE(pixelNear(frame.pixels, 5, 6, 0, 0, 0, 0));
    for (int x = 3; x < 89; ++x) {
        EXPECT_TRUE(pixelNear(frame.pixels, x, 20, 0, 255, 0, 0)) << x;
        EXPECT_TRUE(pixelNear(frame.pixels, x, 19, 0, 0, 0, 0)) << x;
        EXPECT_TRUE(pixelNear(frame.pixels, x, 21, 0, 0, 0, 0)) << x;
    }
    EXPECT_TRUE(pixelNear(frame.pixels, 92, 20, 0, 0, 0, 0));
    // Width 3: the row of the line and one on each side, blended at 128.
    const int half = over(255, 0, 128);
    for (int y = 29; y <= 31; ++y)
        EXPECT_TRUE(pixelNear(frame.pixels, 40, y, half, half, half)) << y;
    EXPECT_TRUE(pixelNear(frame.pixels, 40, 28, 0, 0, 0, 0));
    EXPECT_TRUE(pixelNear(frame.pixels, 40, 32, 0, 0, 0, 0));
}

TEST_F(GLDrawing, StipplesRepeatTheirPatternByTheirFactor)
{
    const auto frame = shown.RunFrame(1, 1, [&] {
        clearTo(0, 0, 0);
        const FPoint line[2] = {{0, 10}, {96, 10}};
        w().DrawLines(line, 2, false, QColor(255, 255, 255), (3 << 16) | 0xF0F0, 1.0f);
        const FPoint none[2] = {{0, 20}, {96, 20}};
        w().DrawLines(none, 2, false, QColor(255, 255, 255), 0x10000, 1.0f);
        const FPoint factorZero[2] = {{0, 30}, {96, 30}};
        w().DrawLines(factorZero, 2, true, QColor(255, 255, 255), 0x00FF, 1.0f);
    });
    for (int x = 0; x < 95; ++x) {
        // Bit (x / 3) mod 16 of the pattern, lowest bit first.
        const bool on = (0xF0F0 >> ((x / 3) % 16)) & 1;
        EXPECT_TRUE(pixelNear(frame.pixels, x, 10, on ? 255 : 0, on ? 255 : 0, on ? 255 : 0, 0)) << x;
        EXPECT_TRUE(pixelNear(frame.pixels, x, 20, 0, 0, 0, 0)) << x;
        const bool on1 = (0x00FF >> (x % 16)) & 1;
        EXPECT_TRUE(pixelNear(frame.pixels, x, 30, on1 ? 255 : 0, on1 ? 255 : 0, on1 ? 255 : 0, 0)) << x;
    }
    GLboolean stippleLeftOn = GL_TRUE;
    GLfloat width = 0;
    shown.RunFrame(1, 0, [&] {
        stippleLeftOn = glIsEnabled(GL_LINE_STIPPLE);
        glGetFloatv(GL_LINE_WIDTH, &width);
    });
    EXPECT_FALSE(stippleLeftOn);
    EXPECT_EQ(width, 1.0f);
}

TEST_F(GLDrawing, InvertedLinesWithoutBlendSquareAreOneMinusTheBackground)
{
    GPUCaps* caps = w().Caps();
    const uint64_t saved = caps->extensions;
    caps->extensions &= ~uint64_t(kNV_blend_square);
    const auto frame = shown.RunFrame(1, 1, [&] {
        // Left half dark, right half light.
        clearTo(60, 60, 60);
        const FPoint light[4] = {{48, 0}, {96, 0}, {96, 48}, {48, 48}};
        w().FillQuad(light, QColor(200, 120, 10));
        const FPoint line[2] = {{0, 10}, {96, 10}};
        w().DrawLinesInverted(line, 2, false, 0x1FFFF, 1.0f);
        const FPoint points[2] = {{20, 30}, {70, 30}};
        w().DrawPointsInverted(points, 2);
    });
    caps->extensions = saved;
    for (const int x : {10, 30, 20}) {
        EXPECT_TRUE(pixelNear(frame.pixels, x, 10, 195, 195, 195)) << x;
    }
    EXPECT_TRUE(pixelNear(frame.pixels, 70, 10, 55, 135, 245));
    EXPECT_TRUE(pixelNear(frame.pixels, 20, 30, 195, 195, 195));
    EXPECT_TRUE(pixelNear(frame.pixels, 70, 30, 55, 135, 245));
    EXPECT_TRUE(pixelNear(frame.pixels, 20, 11, 60, 60, 60, 0));
}

TEST_F(GLDrawing, InvertedLinesWithBlendSquareMarkInTwoLevels)
{
    GPUCaps* caps = w().Caps();
    const uint64_t saved = caps->extensions;
    caps->extensions |= kNV_blend_square;
    const auto frame = shown.RunFrame(1, 1, [&] {
        clearTo(60, 60, 60);
        const FPoint light[4] = {{48, 0}, {96, 0}, {96, 48}, {48, 48}};
        w().FillQuad(light, QColor(200, 140, 10));
        const FPoint line[2] = {{0, 10}, {96, 10}};
        w().DrawLinesInverted(line, 2, true, 0x1FFFF, 1.0f);
    });
    caps->extensions = saved;
    // Per channel: a background of at least half saturates and ends black,
    // a darker one is squared to 0 and ends white.
    EXPECT_TRUE(pixelNear(frame.pixels, 20, 10, 255, 255, 255));
    EXPECT_TRUE(pixelNear(frame.pixels, 70, 10, 0, 0, 255));
}

TEST_F(GLDrawing, TheDepthMaskClipsInsideOrOutsideItsRectangles)
{
    ASSERT_GT(w().Context()->format.depthBits, 0);
    for (const bool inclusive : {true, false}) {
        const auto frame = shown.RunFrame(1, 1, [&] {
            clearTo(0, 0, 0);
            w().BeginDepthMask(true, inclusive ? 1.0f : 0.0f);
            EXPECT_EQ(w().depthValue, inclusive ? 0.0f : -1.0f);
            w().ClearRects({Pelor::IRect(10, 10, 30, 20)});
            w().EndDepthMask();
            EXPECT_EQ(w().depthValue, 0.0f);
            const FPoint all[4] = {{0, 0}, {96, 0}, {96, 48}, {0, 48}};
            w().FillQuad(all, QColor(255, 0, 0));
            w().EndDepthTest();
            const FPoint corner[4] = {{90, 40}, {96, 40}, {96, 48}, {90, 48}};
            w().FillQuad(corner, QColor(0, 255, 0));
        });
        const int in = inclusive ? 255 : 0;
        EXPECT_TRUE(pixelNear(frame.pixels, 10, 10, in, 0, 0, 0)) << inclusive;
        EXPECT_TRUE(pixelNear(frame.pixels, 29, 19, in, 0, 0, 0)) << inclusive;
        EXPECT_TRUE(pixelNear(frame.pixels, 30, 15, 255 - in, 0, 0, 0)) << inclusive;
        EXPECT_TRUE(pixelNear(frame.pixels, 5, 40, 255 - in, 0, 0, 0)) << inclusive;
        // After the depth test is off everything draws.
        EXPECT_TRUE(pixelNear(frame.pixels, 92, 44, 0, 255, 0, 0)) << inclusive;
    }
}

// The GL state a depth mask touches, and the depth buffer at one pixel.
struct MaskState {
    bool depthTest = true;
    GLboolean depthWrite = GL_TRUE;
    GLboolean colourWrite[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    GLint depthFunc = 0;
    float depthAt = -1.0f;
    float depthValue = 1.0f;
};

// The depth is read only when the context has a depth buffer.
MaskState readMaskState(GPUWidget& widget, int x, int y)
{
    MaskState m;
    m.depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &m.depthWrite);
    glGetBooleanv(GL_COLOR_WRITEMASK, m.colourWrite);
    glGetIntegerv(GL_DEPTH_FUNC, &m.depthFunc);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    if (depthBits > 0)
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &m.depthAt);
    m.depthValue = widget.depthValue;
    return m;
}

TEST_F(GLDrawing, AWidgetWithoutDepthBufferDrawsUnmasked)
{
    // A widget asking for no depth buffer gets a context without one.
    w().hide();
    OGL::sPixelFormat format = w().PixelFormat();
    format.depthBits = 0;
    w().SetPixelFormat(format);
    w().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w(), Pelor::Test::kEventWaitMs));
    ASSERT_TRUE(w().IsGPUReady());
    ASSERT_EQ(w().Context()->format.depthBits, 0);
    for (const float depth : {1.0f, 0.0f}) {
        MaskState before, masked, ended;
        GLint depthBits = -1;
        const auto frame = shown.RunFrame(1, 1, [&] {
            glGetIntegerv(GL_DEPTH_BITS, &depthBits);
            clearTo(0, 0, 0);
            before = readMaskState(w(), 0, 0);
            w().BeginDepthMask(true, depth);
            masked = readMaskState(w(), 0, 0);
            w().ClearRects({Pelor::IRect(10, 10, 30, 20)});
            w().EndDepthMask();
            ended = readMaskState(w(), 0, 0);
            const FPoint all[4] = {{0, 0}, {96, 0}, {96, 48}, {0, 48}};
            w().FillQuad(all, QColor(255, 0, 0));
            w().EndDepthTest();
        });
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        EXPECT_EQ(depthBits, 0);
        // Beginning the mask leaves the state as it was: no depth test, all
        // colour writes, no depth writes, depth value 0.
        EXPECT_FALSE(masked.depthTest);
        EXPECT_EQ(masked.depthWrite, before.depthWrite);
        EXPECT_EQ(masked.depthFunc, before.depthFunc);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(masked.colourWrite[i], GL_TRUE) << i;
        EXPECT_EQ(masked.depthValue, 0.0f);
        EXPECT_FALSE(ended.depthTest);
        // The fill reaches every pixel, inside the rectangle as outside.
        for (const auto& [x, y] : {std::pair{15, 15}, std::pair{29, 19}, std::pair{5, 40}, std::pair{95, 0}})
            EXPECT_TRUE(pixelNear(frame.pixels, x, y, 255, 0, 0, 0));
    }
}

TEST_F(GLDrawing, TheDepthMaskChangesNothingOnAContextWithoutDepthBits)
{
    // The context's record says it has no depth buffer (the real one keeps
    // its own, so any change to it would show).
    OGL* context = w().Context();
    ASSERT_NE(context, nullptr);
    ASSERT_GT(context->format.depthBits, 0);
    const int depthBits = context->format.depthBits;
    for (const float depth : {1.0f, 0.0f}) {
        for (const bool clear : {true, false}) {
            MaskState before, after;
            const auto frame = shown.RunFrame(1, 1, [&] {
                clearTo(0, 0, 0);
                glDepthMask(GL_TRUE);
                glClearDepth(0.5);
                glClear(GL_DEPTH_BUFFER_BIT);
                glDepthMask(GL_FALSE);
                before = readMaskState(w(), 40, 20);
                context->format.depthBits = 0;
                w().BeginDepthMask(clear, depth);
                after = readMaskState(w(), 40, 20);
                // Marking a rectangle and filling still draw everywhere.
                w().ClearRects({Pelor::IRect(10, 10, 30, 20)});
                const FPoint all[4] = {{0, 0}, {96, 0}, {96, 48}, {0, 48}};
                w().FillQuad(all, QColor(255, 0, 0));
                context->format.depthBits = depthBits;
            });
            SCOPED_TRACE(testing::Message() << "depth " << depth << " clear " << clear);
            EXPECT_FALSE(after.depthTest);
            EXPECT_EQ(after.depthWrite, GL_FALSE);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(after.colourWrite[i], GL_TRUE) << i;
            EXPECT_EQ(after.depthFunc, before.depthFunc);
            EXPECT_FLOAT_EQ(before.depthAt, 0.5f);
            EXPECT_FLOAT_EQ(after.depthAt, 0.5f);
            EXPECT_EQ(after.depthValue, 0.0f);
            EXPECT_TRUE(pixelNear(frame.pixels, 15, 15, 255, 0, 0, 0));
            EXPECT_TRUE(pixelNear(frame.pixels, 60, 40, 255, 0, 0, 0));
        }
    }
}

TEST_F(GLDrawing, TexturedLinesShowTheMovingPattern)
{
    ASSERT_TRUE(w().BeginGPU());
    cTexture stripes;
    // Columns of 4: stripe value depends on x only along a horizontal line.
    fillCheckerPattern(stripes, 4, QColor(255, 255, 255), QColor(0, 0, 0));
    w().EndGPU();
    auto draw = [&](uint64_t counter, const QColor& color) {
        w().SetAnimationCounter(counter);
        return shown.RunFrame(1, 1, [&] {
            clearTo(0, 0, 255);
            const FPoint line[2] = {{0, 2}, {96, 2}};
            w().DrawLinesTextured(line, 2, false, &stripes, color);
        });
    };
    // The checker of the pattern builder: `second` where ((x ^ y) & 4) == 0.
    auto expected = [](int x, int y, int shift) {
        const int px = (x + shift) & 255;
        return ((px ^ y) & 4) == 0 ? 0 : 255;
    };
    const auto still = draw(0, QColor(255, 255, 255));
    const auto moved = draw(12345, QColor(255, 255, 255));
    const auto tinted = draw(0, QColor(255, 0, 0));
    // 12345 moves the pattern by 0.2345 of its width: 60.03 texels.
    for (int x = 1; x < 90; ++x) {
        const int v = expected(x, 2, 0);
        EXPECT_TRUE(pixelNear(still.pixels, x, 2, v, v, v, 0)) << x;
        const int m = expected(x, 2, -60);
        EXPECT_TRUE(pixelNear(moved.pixels, x, 2, m, m, m, 0)) << x;
        EXPECT_TRUE(pixelNear(tinted.pixels, x, 2, v, 0, 0, 0)) << x;
    }
    ASSERT_TRUE(w().BeginGPU());
    stripes.ReleaseGPU();
    w().EndGPU();
}

} // namespace GLDrawingGLTestFile
