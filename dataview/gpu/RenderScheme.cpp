// The ten render schemes: texture-combine set-ups, alpha test and blending
// for drawing image tiles, with the tile on texture unit 0 or, over a pattern
// on unit 0, on unit 1.

#include "dataview/gpu/RenderScheme.h"

#include "dataview/gpu/GPUCaps.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/Texture.h"
#include "dataview/gpu/TextureFormats.h"

#include <algorithm>
#include <cmath>

namespace Pelor::GPU {

namespace RenderSchemeDetail {
namespace {

// Opacities below this make Begin return false before it has touched any GL state, so DrawTile and
// End are not called for them.
constexpr float kInvisible = 0.00001f;
// Texture coordinates sit 0.033 texel up and left so sampling stays inside
// the used texels.
constexpr float kTexelShift = 0.033f;

void activeUnit(int unit)
{
    // When the entry point is null the call is skipped and the unit that was active stays active.
    if (GLExt::ActiveTextureARB)
        GLExt::ActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
}

void texCoord(int unit, float s, float t)
{
    // Without the multitexture entry point, unit 0 falls back to the plain GL call and coordinates
    // meant for any other unit are dropped.
    if (GLExt::MultiTexCoord2fARB)
        GLExt::MultiTexCoord2fARB(GLenum(GL_TEXTURE0_ARB + unit), s, t);
    else if (unit == 0)
        glTexCoord2f(s, t);
}

void envColor(float r, float g, float b, float a)
{
    const GLfloat c[4] = {r, g, b, a};
    // The constant colour belongs to the active texture unit, so activeUnit has to run before
    // this; each unit keeps its own colour.
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
}

void envColor(const QColor& c)
{
    envColor(c.red() / 255.0f, c.green() / 255.0f, c.blue() / 255.0f, c.alpha() / 255.0f);
}

// White with the opacity as alpha, stored as an 8-bit colour first.
void envOpacity(float opacity)
{
    // The 8-bit step quantises the opacity: 0.5 gives lround(127.5) = 128, which reaches GL as 128
    // / 255, about 0.502.
    envColor(QColor(255, 255, 255, int(std::lround(opacity * 255.0f))));
}

// Builds one half (colour or alpha) of a unit's combine set-up. GL_REPLACE reads source 0,
// GL_MODULATE multiplies sources 0 and 1, and GL_INTERPOLATE_ARB uses source 2 as the weight
// between them, so the defaults fill slots that the simpler functions ignore.
sCombineStage::Half half(GLenum function, GLenum s0, GLenum o0, GLenum s1 = GL_PREVIOUS_ARB,
                         GLenum o1 = GL_SRC_COLOR, GLenum s2 = GL_PREVIOUS_ARB, GLenum o2 = GL_SRC_COLOR)
{
    sCombineStage::Half h;
    h.function = function;
    h.source[0] = s0;
    h.operand[0] = o0;
    h.source[1] = s1;
    h.operand[1] = o1;
    h.source[2] = s2;
    h.operand[2] = o2;
    return h;
}

// Sets both halves of the unit; callers select that unit first.
void stage(GPUWidget& w, const sCombineStage::Half& rgb, const sCombineStage::Half& alpha)
{
    w.SetRGBCombine(rgb);
    w.SetAlphaCombine(alpha);
}

// Unit 0 shows the pattern as it is.
void patternOnUnit0(GPUWidget& w, const cTexture& pattern)
{
    activeUnit(0);
    glEnable(GL_TEXTURE_2D);
    const_cast<cTexture&>(pattern).Bind();  // binding only updates the sent filter words
    // Unit 0 passes the pattern's colour and alpha through unchanged, which is what
    // GL_PREVIOUS_ARB then reads on unit 1. Unit 0 is still active on return, so callers switch to
    // unit 1 before setting up the image stage.
    stage(w, half(GL_REPLACE, GL_TEXTURE, GL_SRC_COLOR), half(GL_REPLACE, GL_TEXTURE, GL_SRC_ALPHA));
}

// Unbinds and disables one unit and leaves it active. End therefore resets unit 1 before unit 0,
// so that unit 0 is the selected one afterwards.
void resetUnit(int unit)
{
    activeUnit(unit);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

// Enables the alpha test without choosing its function: the standing one applies. That is why End
// puts GL_GREATER 0 back after kAlphaLevels, which changes it.
void blendOn()
{
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void blendOff()
{
    // GL_ONE, GL_ZERO makes a source pixel replace the target, should blending be enabled again
    // without new factors.
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
}

// Pattern coordinates of a span: positions relative to the origin in
// pattern repeats, both ends shifted by the same whole number of repeats so
// the span stays continuous however far it lies from the origin.
void patternSpan(float a, float b, float origin, float size, float& ca, float& cb)
{
    // Computed in double so that far-off positions keep their fraction. With size 64 and origin 0,
    // a span from 1000 to 1256 gives 15.625 and 19.625; taking off 15 repeats leaves 0.625 and
    // 4.625 before the texel shift. The end may exceed 1, so the pattern has to wrap by repeating.
    const double ra = (double(a) - origin) / size;
    const double rb = (double(b) - origin) / size;
    const double whole = std::floor(ra);
    ca = float(ra - whole) - kTexelShift / size;
    cb = float(rb - whole) - kTexelShift / size;
}

struct TileCoords {
    float s0, s1, t0, t1;
};

TileCoords tileCoords(const cTexture& tile, int usedWidth, int usedHeight)
{
    // The lower bound of 1 avoids a division by zero for a texture without a size. For 100 used
    // texels in a 256-wide texture, s1 is 99.967 / 256, about 0.39, so the unused rest of the tile
    // is not stretched into the quad.
    const float tw = float(std::max(1, tile.width));
    const float th = float(std::max(1, tile.height));
    return {-kTexelShift / tw, (float(usedWidth) - kTexelShift) / tw, -kTexelShift / th,
            (float(usedHeight) - kTexelShift) / th};
}

// The quad as the strip p0, p1, p3, p2 with the tile's coordinates on
// tileUnit and, when pattern is given, pattern coordinates on unit 0.
void drawQuad(const FPoint q[4], const TileCoords& c, int tileUnit, const cTexture* pattern, const FPoint& origin)
{
    float sA = 0, sB = 0, tA = 0, tB = 0;
    if (pattern) {
        const float pw = float(std::max(1, pattern->width));
        const float ph = float(std::max(1, pattern->height));
        // The spans come from corners 0 and 2 alone, which fits an axis-aligned quad.
        patternSpan(q[0].x, q[2].x, origin.x, pw, sA, sB);
        patternSpan(q[0].y, q[2].y, origin.y, ph, tA, tB);
    }
    // Corner 3 precedes corner 2 because a strip reuses the last two vertices: the triangles are
    // 0, 1, 3 and 1, 3, 2, which together cover the quad.
    const struct {
        int corner;
        float s, t, ps, pt;
    } strip[4] = {
        {0, c.s0, c.t0, sA, tA},
        {1, c.s1, c.t0, sB, tA},
        {3, c.s0, c.t1, sA, tB},
        {2, c.s1, c.t1, sB, tB},
    };
    glBegin(GL_TRIANGLE_STRIP);
    for (const auto& v : strip) {
        // glVertex2f captures the current coordinates of the units, so both sets have to be given
        // before it.
        if (pattern)
            texCoord(0, v.ps, v.pt);
        texCoord(tileUnit, v.s, v.t);
        glVertex2f(q[v.corner].x, q[v.corner].y);
    }
    glEnd();
}

float clampedOpacity(float opacity)
{
    // NaN would pass through std::clamp and fail the "too small" comparison in Begin, so it
    // becomes 0 and nothing is drawn. Infinities also become 0, not 1.
    return std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 0.0f;
}

bool colorFillTransparent(const GPUWidget& w)
{
    // DrawTile and End use this to find out which branch Begin took for the colour schemes, so
    // schemeColor must not change between Begin and End.
    return w.schemeColor.alpha() == 0;
}

} // namespace
} // namespace RenderSchemeDetail

// Sets up the units and the blending for a scheme. The tests that return false come before any GL
// call, except in the colour schemes, which undo their blending first; a false return therefore
// needs no End.
bool RenderScheme::Begin(GPUWidget& w, int scheme, const RenderSchemeArgs& args)
{
    using namespace RenderSchemeDetail;
    switch (scheme) {
    case kImageOverPattern: {
        if (!args.pattern)
            return false;
        // The pointer is kept for DrawTile until End clears it, so the pattern has to outlive the
        // whole sequence.
        w.currentPattern = args.pattern;
        patternOnUnit0(w, *args.pattern);
        activeUnit(1);
        glEnable(GL_TEXTURE_2D);
        // Colour is image * alpha + pattern * (1 - alpha): a tile alpha of 0.25 shows a quarter
        // image and three quarters pattern. The mix happens in the units, so framebuffer blending
        // is not needed.
        stage(w,
              half(GL_INTERPOLATE_ARB, GL_TEXTURE, GL_SRC_COLOR, GL_PREVIOUS_ARB, GL_SRC_COLOR, GL_TEXTURE,
                   GL_SRC_ALPHA),
              half(GL_REPLACE, GL_PREVIOUS_ARB, GL_SRC_ALPHA));
        return true;
    }
    case kPatternThroughAlpha: {
        const float opacity = clampedOpacity(args.opacity);
        if (opacity < kInvisible || !args.pattern)
            return false;
        w.currentPattern = args.pattern;
        blendOn();
        patternOnUnit0(w, *args.pattern);
        activeUnit(1);
        glEnable(GL_TEXTURE_2D);
        if (opacity == 1.0f) {
            stage(w, half(GL_REPLACE, GL_PREVIOUS_ARB, GL_SRC_COLOR), half(GL_REPLACE, GL_TEXTURE, GL_SRC_ALPHA));
        } else {
            envOpacity(opacity);
            // Colour comes from the pattern and the tile supplies just its alpha, scaled by the
            // opacity: tile alpha 0.5 at opacity 0.5 gives about 0.25.
            stage(w, half(GL_REPLACE, GL_PREVIOUS_ARB, GL_SRC_COLOR),
                  half(GL_MODULATE, GL_TEXTURE, GL_SRC_ALPHA, GL_CONSTANT_ARB, GL_SRC_ALPHA));
        }
        return true;
    }
    case kImageWithOpacity:
    case kImageWithOpacity2: {
        const float opacity = clampedOpacity(args.opacity);
        if (opacity < kInvisible)
            return false;
        blendOn();
        activeUnit(0);
        glEnable(GL_TEXTURE_2D);
        const auto rgb = half(GL_REPLACE, GL_TEXTURE, GL_SRC_COLOR);
        if (opacity > 0.99999f) {
            stage(w, rgb, half(GL_REPLACE, GL_TEXTURE, GL_SRC_ALPHA));
        } else {
            envOpacity(opacity);
            // With an alpha channel the opacity scales the tile's own alpha; without one the
            // opacity alone becomes the alpha.
            if (textureHasAlpha(args.textureFormat))
                stage(w, rgb, half(GL_MODULATE, GL_TEXTURE, GL_SRC_ALPHA, GL_CONSTANT_ARB, GL_SRC_ALPHA));
            else
                stage(w, rgb, half(GL_REPLACE, GL_CONSTANT_ARB, GL_SRC_ALPHA));
        }
        return true;
    }
    case kAlphaAsGrey:
        activeUnit(0);
        glEnable(GL_TEXTURE_2D);
        envColor(1.0f, 1.0f, 1.0f, 1.0f);
        // The alpha operand in the colour half copies alpha into red, green and blue; the constant
        // supplies an alpha of 1.
        stage(w, half(GL_REPLACE, GL_TEXTURE, GL_SRC_ALPHA), half(GL_REPLACE, GL_CONSTANT_ARB, GL_SRC_ALPHA));
        return true;
    case kAlphaLevels:
        glEnable(GL_ALPHA_TEST);
        activeUnit(0);
        glEnable(GL_TEXTURE_2D);
        // The constant colour is left open here because DrawTile changes it for each of its three
        // passes.
        stage(w, half(GL_REPLACE, GL_CONSTANT_ARB, GL_SRC_COLOR), half(GL_REPLACE, GL_TEXTURE, GL_SRC_ALPHA));
        return true;
    case kColorWhereTransparent:
    case kColorWhereOpaque:
    case kSelectionColor: {
        // For a tile alpha of 0.25, scheme 5 weights the fill with 0.75 and schemes 6 and 8 with
        // 0.25.
        const GLenum operand = scheme == kColorWhereTransparent ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
        QColor color = args.color.isValid() ? args.color : QColor(0, 0, 0, 0);
        // Schemes 6 and 8 keep at least half coverage, and an invalid colour turns into
        // half-transparent black. Their alpha is thus never 0, so only kColorWhereTransparent can
        // reach the pattern branch below.
        if (scheme != kColorWhereTransparent && color.alpha() < 128)
            color.setAlpha(128);
        w.currentPattern = args.pattern;
        w.schemeColor = color;
        blendOn();
        if (color.alpha() > 0) {
            activeUnit(0);
            glEnable(GL_TEXTURE_2D);
            envColor(color);
            stage(w, half(GL_REPLACE, GL_CONSTANT_ARB, GL_SRC_COLOR),
                  half(GL_MODULATE, GL_TEXTURE, operand, GL_CONSTANT_ARB, GL_SRC_ALPHA));
            return true;
        }
        // A fully transparent colour: the pattern shows where the image is
        // transparent.
        if (!args.pattern) {
            // No End follows a false return, so the blending switched on above is undone here.
            blendOff();
            w.currentPattern = nullptr;
            return false;
        }
        patternOnUnit0(w, *args.pattern);
        activeUnit(1);
        glEnable(GL_TEXTURE_2D);
        stage(w, half(GL_REPLACE, GL_PREVIOUS_ARB, GL_SRC_COLOR), half(GL_REPLACE, GL_TEXTURE, operand));
        return true;
    }
    case kContrastMark:
        glEnable(GL_ALPHA_TEST);
        activeUnit(0);
        glEnable(GL_TEXTURE_2D);
        // Alpha serves as both colour and coverage. No blend factors are chosen here.
        stage(w, half(GL_REPLACE, GL_TEXTURE, GL_SRC_ALPHA), half(GL_REPLACE, GL_TEXTURE, GL_SRC_ALPHA));
        glEnable(GL_BLEND);
        return true;
    default:
        return false;
    }
}

void RenderScheme::DrawTile(GPUWidget& w, int scheme, const FPoint quad[4], const FPoint& origin, int usedWidth,
                            int usedHeight, const cTexture& tileIn)
{
    using namespace RenderSchemeDetail;
    if (!quad)
        return;
    // Binding only updates the texture's sent filter words.
    cTexture& tile = const_cast<cTexture&>(tileIn);
    const TileCoords coords = tileCoords(tile, usedWidth, usedHeight);
    switch (scheme) {
    case kPatternThroughAlpha:
        // Tiles with a negative uniformState are skipped. kImageOverPattern has no such test,
        // because its quad also puts the pattern on the screen.
        if (tile.uniformState < 0)
            return;
        [[fallthrough]];
    case kImageOverPattern:
        activeUnit(1);
        tile.Bind();
        drawQuad(quad, coords, 1, w.currentPattern, origin);
        return;
    case kImageWithOpacity:
    case kImageWithOpacity2:
        if (tile.uniformState < 0)
            return;
        [[fallthrough]];
    case kAlphaAsGrey:
        activeUnit(0);
        tile.Bind();
        drawQuad(quad, coords, 0, nullptr, origin);
        return;
    case kAlphaLevels:
        activeUnit(0);
        tile.Bind();
        // Grey goes down first over the whole quad; the next two passes overwrite the exact
        // extremes. A texel with alpha 0.4 fails both GL_EQUAL tests and stays grey, alpha 0 turns
        // black and alpha 1 turns white. Drawing grey later would cover the other two.
        envColor(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1.0f);
        glAlphaFunc(GL_ALWAYS, 1.0f);
        drawQuad(quad, coords, 0, nullptr, origin);
        envColor(0.0f, 0.0f, 0.0f, 1.0f);
        glAlphaFunc(GL_EQUAL, 0.0f);
        drawQuad(quad, coords, 0, nullptr, origin);
        envColor(1.0f, 1.0f, 1.0f, 1.0f);
        glAlphaFunc(GL_EQUAL, 1.0f);
        drawQuad(quad, coords, 0, nullptr, origin);
        return;
    case kColorWhereTransparent:
    case kColorWhereOpaque:
    case kSelectionColor:
        // The pattern branch of Begin placed the image on unit 1; the colour branch placed it on
        // unit 0 and uses no pattern.
        if (colorFillTransparent(w)) {
            activeUnit(1);
            tile.Bind();
            drawQuad(quad, coords, 1, w.currentPattern, origin);
        } else {
            activeUnit(0);
            tile.Bind();
            drawQuad(quad, coords, 0, nullptr, origin);
        }
        return;
    case kContrastMark:
        if (tile.uniformState < 0)
            return;
        activeUnit(0);
        tile.Bind();
        w.DrawInvertedPasses([&] { drawQuad(quad, coords, 0, nullptr, origin); });
        // The passes leave blending off; the scheme keeps it on until End.
        glEnable(GL_BLEND);
        return;
    default:
        return;
    }
}

// Undoes what Begin set up, so it needs the same scheme number.
void RenderScheme::End(GPUWidget& w, int scheme)
{
    using namespace RenderSchemeDetail;
    switch (scheme) {
    case kImageOverPattern:
    case kPatternThroughAlpha:
        w.currentPattern = nullptr;
        resetUnit(1);
        resetUnit(0);
        if (scheme == kPatternThroughAlpha)
            blendOff();
        return;
    case kImageWithOpacity:
    case kImageWithOpacity2:
        resetUnit(0);
        blendOff();
        return;
    case kAlphaAsGrey:
        activeUnit(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        return;
    case kAlphaLevels:
        activeUnit(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        // Replaces the GL_EQUAL left by the last pass, which would otherwise affect later drawing
        // that enables the alpha test without setting a function.
        glAlphaFunc(GL_GREATER, 0.0f);
        glDisable(GL_ALPHA_TEST);
        return;
    case kColorWhereTransparent:
    case kColorWhereOpaque:
    case kSelectionColor:
        // Unit 1 was enabled only in the pattern branch.
        if (colorFillTransparent(w))
            resetUnit(1);
        w.currentPattern = nullptr;
        resetUnit(0);
        blendOff();
        return;
    case kContrastMark:
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_BLEND);
        resetUnit(0);
        glDisable(GL_ALPHA_TEST);
        return;
    default:
        return;
    }
}

} // namespace Pelor::GPU
