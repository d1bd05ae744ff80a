// The widget's drawing vocabulary: the default GL state, the clip mask in the
// depth buffer, points, lines, filled quadrilaterals and fans, contrast
// inversion and the texture-combine stages. Fixed-function OpenGL; GL 1.1
// calls directly, multitexture through the loaded entry points.

#include "dataview/gpu/GPUWidget.h"

#include "app/Geometry.h"
#include "dataview/gpu/GPUCaps.h"
#include "dataview/gpu/Texture.h"

#include <algorithm>

namespace Pelor::GPU {

namespace GLDrawingDetail {
namespace {

// Points and line vertices sit 0.375 pixel right and down of their position,
// so lines and points fall on pixel centres under every rasteriser.
constexpr float kVertexShift = 0.375f;
// Low enough to drop nothing but full transparency: the smallest non-zero step of a 16-bit alpha,
// 1/65535 or about 0.000015, still lies above it.
constexpr float kInvisibleAlpha = 0.00001f;

float clampedAlpha(const QColor& c)
{
    return std::clamp(float(c.alphaF()), 0.0f, 1.0f);
}

void setColor(const QColor& c, float alpha)
{
    glColor4f(c.red() / 255.0f, c.green() / 255.0f, c.blue() / 255.0f, alpha);
}

// Must be paired with endBlend, which puts back the blend function and the disabled tests that
// ResetState sets up. The alpha test uses ResetState's GL_GREATER 0, so fragments with zero alpha
// are dropped before they reach any buffer.
void beginBlend()
{
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void endBlend()
{
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
}

// Call between glBegin and glEnd. glVertex2f leaves z at 0, the value EndDepthMask gives
// depthValue, so points and lines obey a finished clip mask.
void shiftedVertices(const FPoint* points, int count)
{
    for (int i = 0; i < count; ++i)
        glVertex2f(points[i].x + kVertexShift, points[i].y + kVertexShift);
}

// Bits 0-15 the pattern, bits 16-23 the repeat factor (0 means 1).
GLushort stipplePattern(int stipple)
{
    return GLushort(stipple & 0xFFFF);
}

// For 0x30F0F the factor is 3 and the pattern 0x0F0F, which gives 12 pixels drawn and 12 skipped,
// repeated along the line.
GLint stippleFactor(int stipple)
{
    const int factor = (stipple >> 16) & 0xFF;
    return factor == 0 ? 1 : factor;
}

void beginStipple(int stipple, float width)
{
    // A pattern of 0xFFFF is a solid line, so stippling stays off for it.
    if (stipplePattern(stipple) != 0xFFFF) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(stippleFactor(stipple), stipplePattern(stipple));
    }
    glLineWidth(width);
}

void endStipple()
{
    glLineWidth(1.0f);
    glDisable(GL_LINE_STIPPLE);
}

// The alpha half of a combine stage accepts alpha operands only, and GL refuses the colour ones.
// Mapping them here lets a stage carry the same operand values in both halves.
GLenum alphaOperand(GLenum operand)
{
    if (operand == GL_SRC_COLOR)
        return GL_SRC_ALPHA;
    if (operand == GL_ONE_MINUS_SRC_COLOR)
        return GL_ONE_MINUS_SRC_ALPHA;
    return operand;
}

} // namespace
} // namespace GLDrawingDetail

// The drawing methods switch on what they need and return to these values, so a change here has to
// be matched in their clean-up code. Texture enable, environment, matrix and coordinate generation
// belong to each unit and are reset unit by unit.
void GPUWidget::ResetState()
{
    glClearDepth(1.0);
    glClearStencil(0);
    glDisable(GL_CULL_FACE);
    glShadeModel(GL_FLAT);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glDepthRange(0.0, 1.0);
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    const int units = currentCaps_ ? std::max(1, currentCaps_->textureUnits) : 1;
    for (int unit = 0; unit < units; ++unit) {
        // Without the multitexture entry point only unit 0 can be reached, so the loop handles
        // that one and stops.
        if (GLExt::ActiveTextureARB)
            GLExt::ActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
        else if (unit > 0)
            break;
        glDisable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
    }
    if (GLExt::ActiveTextureARB)
        GLExt::ActiveTextureARB(GL_TEXTURE0_ARB);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The loop leaves the texture matrix selected; later matrix calls expect the modelview matrix.
    glMatrixMode(GL_MODELVIEW);
}

// First step of a clip: shapes drawn after this call go to the depth buffer only, EndDepthMask
// then turns the result into a filter, and EndDepthTest drops it. Without depth bits it returns
// before the test is enabled, so later drawing is not clipped.
void GPUWidget::BeginDepthMask(bool clear, float depth)
{
    if (!currentContext_ || currentContext_->format.depthBits <= 0)
        return;
    // glClear obeys the depth mask, so writing must be on before the buffer is cleared.
    glDepthMask(GL_TRUE);
    if (clear) {
        glClearDepth(depth);
        glClear(GL_DEPTH_BUFFER_BIT | (currentContext_->format.stencilBits > 0 ? GL_STENCIL_BUFFER_BIT : 0));
    }
    glEnable(GL_DEPTH_TEST);
    // A shape at the very depth already stored would leave no mark under this test. That is why a
    // mask based on 0 draws its shapes at another z, -1.
    glDepthFunc(GL_NOTEQUAL);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    if (depth == 0.0f)
        depthValue = -1.0f;
}

void GPUWidget::EndDepthMask()
{
    // From here a fragment passes only where the stored depth equals its own, and with writing off
    // the mask survives any number of draws. depthValue goes back to 0 so that filled shapes are
    // tested at the same z as points and lines.
    glDepthFunc(GL_EQUAL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    depthValue = 0.0f;
}

void GPUWidget::EndDepthTest()
{
    glDisable(GL_DEPTH_TEST);
}

// The zero colour is also written to the colour buffer unless BeginDepthMask has masked it. The
// alpha test must be off, as ResetState and endBlend leave it, or these zero-alpha fragments would
// be discarded and mark nothing.
void GPUWidget::ClearRects(const std::vector<IRect>& rects)
{
    // At the widget's depth value like the filled shapes, so the rectangles
    // mark the mask for an inclusive clip (cleared to 1) and an exclusive one
    // (cleared to 0) alike.
    glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    for (const IRect& r : rects) {
        glBegin(GL_TRIANGLE_STRIP);
        glVertex3f(float(r.left), float(r.top), depthValue);
        glVertex3f(float(r.right), float(r.top), depthValue);
        glVertex3f(float(r.left), float(r.bottom), depthValue);
        glVertex3f(float(r.right), float(r.bottom), depthValue);
        glEnd();
    }
}

void GPUWidget::DrawPoints(const FPoint* points, int count, const QColor& color)
{
    using namespace GLDrawingDetail;
    const float alpha = clampedAlpha(color);
    if (alpha < kInvisibleAlpha || !points || count <= 0)
        return;
    setColor(color, alpha);
    // Opaque colours skip blending, since the result would be the source colour anyway.
    const bool blend = alpha < 1.0f;
    if (blend)
        beginBlend();
    glBegin(GL_POINTS);
    shiftedVertices(points, count);
    glEnd();
    if (blend)
        endBlend();
}

void GPUWidget::DrawLines(const FPoint* points, int count, bool strip, const QColor& color, int stipple, float width)
{
    using namespace GLDrawingDetail;
    const float alpha = clampedAlpha(color);
    // An all-zero stipple pattern has no pixel to draw, so it returns before any GL state is
    // touched.
    if (alpha < kInvisibleAlpha || !points || count <= 0 || stipplePattern(stipple) == 0)
        return;
    setColor(color, alpha);
    const bool blend = alpha < 1.0f;
    if (blend)
        beginBlend();
    beginStipple(stipple, width);
    glBegin(strip ? GL_LINE_STRIP : GL_LINES);
    shiftedVertices(points, count);
    glEnd();
    endStipple();
    if (blend)
        endBlend();
}

// Corners are given in order around the outline. A fully transparent colour returns early even
// while a mask is being built, so shapes meant for the mask need a visible colour.
void GPUWidget::FillQuad(const FPoint quad[4], const QColor& color)
{
    using namespace GLDrawingDetail;
    const float alpha = clampedAlpha(color);
    if (alpha < kInvisibleAlpha || !quad)
        return;
    setColor(color, alpha);
    const bool blend = alpha < 1.0f;
    if (blend)
        beginBlend();
    glBegin(GL_TRIANGLE_STRIP);
    glVertex3f(quad[0].x, quad[0].y, depthValue);
    glVertex3f(quad[1].x, quad[1].y, depthValue);
    // A strip needs corner 3 before corner 2: the triangles become 0-1-3 and 1-3-2, which meet
    // along the diagonal from 1 to 3. Outline order would make them overlap and leave part of the
    // quadrilateral empty.
    glVertex3f(quad[3].x, quad[3].y, depthValue);
    glVertex3f(quad[2].x, quad[2].y, depthValue);
    glEnd();
    if (blend)
        endBlend();
}

// The rim is not closed here: 5 rim points give 4 triangles, so a full disc needs its first rim
// point repeated at the end.
void GPUWidget::FillFan(const FPoint& centre, const FPoint* rim, int count, const QColor& color)
{
    using namespace GLDrawingDetail;
    const float alpha = clampedAlpha(color);
    if (alpha < kInvisibleAlpha || !rim || count <= 0)
        return;
    setColor(color, alpha);
    beginBlend();
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(centre.x, centre.y);
    for (int i = 0; i < count; ++i)
        glVertex3f(rim[i].x, rim[i].y, depthValue);
    glEnd();
    endBlend();
}

// Runs the callback once or ten times, so it must cover the same pixels on each call, draw in
// white and leave the blend state alone. A pixel covered twice within the last pass is inverted
// twice and turns back.
void GPUWidget::DrawInvertedPasses(const std::function<void()>& draw)
{
    glEnable(GL_BLEND);
    if (currentCaps_ && (currentCaps_->extensions & kNV_blend_square)) {
        // With white as source this doubles the destination, clamped at 1, and each of the eight
        // passes below squares it. A channel of 128 becomes 1 and stays there; 100 becomes 0.78
        // and falls to 0. The final inversion then gives pure 0 or 1, so mid-greys keep a visible
        // contrast, where plain inversion would turn 128 into 127.
        glBlendFunc(GL_DST_COLOR, GL_ONE);
        draw();
        glBlendFunc(GL_ZERO, GL_DST_COLOR);
        for (int i = 0; i < 8; ++i)
            draw();
    }
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
    draw();
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
}

void GPUWidget::DrawPointsInverted(const FPoint* points, int count)
{
    using namespace GLDrawingDetail;
    if (!points || count <= 0)
        return;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    DrawInvertedPasses([&] {
        glBegin(GL_POINTS);
        shiftedVertices(points, count);
        glEnd();
    });
}

void GPUWidget::DrawLinesInverted(const FPoint* points, int count, bool strip, int stipple, float width)
{
    using namespace GLDrawingDetail;
    if (stipplePattern(stipple) == 0 || !points || count <= 0)
        return;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Set once around all passes; GL restarts the stipple at each glBegin, so every pass hits the
    // same pixels.
    beginStipple(stipple, width);
    DrawInvertedPasses([&] {
        glBegin(strip ? GL_LINE_STRIP : GL_LINES);
        shiftedVertices(points, count);
        glEnd();
    });
    endStipple();
}

// Texture coordinates are positions divided by the pattern size, so the stripes are fixed to the
// drawing surface and not to the start of the line. Blending is left as the caller set it.
void GPUWidget::DrawLinesTextured(const FPoint* points, int count, bool strip, const cTexture* pattern,
                                  const QColor& color)
{
    using namespace GLDrawingDetail;
    if (!points || count <= 0 || !pattern || pattern->width <= 0 || pattern->height <= 0)
        return;
    if (GLExt::ActiveTextureARB)
        GLExt::ActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    // Binding only brings the texture's filter words up to date.
    const_cast<cTexture*>(pattern)->Bind();
    sCombineStage stage;
    stage.alpha.function = GL_REPLACE;
    stage.alpha.source[0] = GL_TEXTURE;
    stage.alpha.operand[0] = GL_SRC_ALPHA;
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    // White and black show the pattern in its own colours. Any other colour multiplies the
    // texture, so white texels take that colour and black ones stay black.
    if (rgb == 0xFFFFFF || rgb == 0) {
        stage.rgb.function = GL_REPLACE;
        stage.rgb.source[0] = GL_TEXTURE;
    } else {
        const GLfloat env[4] = {color.red() / 255.0f, color.green() / 255.0f, color.blue() / 255.0f,
                                color.alpha() / 255.0f};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
        stage.rgb.function = GL_MODULATE;
        stage.rgb.source[0] = GL_TEXTURE;
        stage.rgb.source[1] = GL_CONSTANT_ARB;
    }
    SetCombine(stage);
    // The pattern moves along s with the animation counter.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // One unit of s is one pattern width. A counter of 2500 shifts an 8-pixel pattern by a
    // quarter, 2 pixels; at 10000 the shift returns to 0 after a full width.
    glTranslatef(-float(animationCounter_ % 10000) / 10000.0f, 0.0f, 0.0f);
    const float pw = float(pattern->width);
    const float ph = float(pattern->height);
    glBegin(strip ? GL_LINE_STRIP : GL_LINES);
    for (int i = 0; i < count; ++i) {
        glTexCoord2f(points[i].x / pw, points[i].y / ph);
        glVertex2f(points[i].x + kVertexShift, points[i].y + kVertexShift);
    }
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    // Has to run while the texture matrix is still selected, or the shift would stay in force for
    // later textured drawing.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// Acts on the active texture unit. All three sources are written even when the function uses
// fewer, so nothing remains from an earlier stage. GL accepts only 1, 2 or 4 as scale.
void GPUWidget::SetRGBCombine(const sCombineStage::Half& rgb)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GLint(rgb.function));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GLint(rgb.source[0]));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GLint(rgb.operand[0]));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GLint(rgb.source[1]));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GLint(rgb.operand[1]));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GLint(rgb.source[2]));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GLint(rgb.operand[2]));
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, rgb.scale);
}

void GPUWidget::SetAlphaCombine(const sCombineStage::Half& alpha)
{
    using namespace GLDrawingDetail;
    // The ARB and EXT combine extensions share their token values; one
    // routine serves both.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GLint(alpha.function));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GLint(alpha.source[0]));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GLint(alphaOperand(alpha.operand[0])));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GLint(alpha.source[1]));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GLint(alphaOperand(alpha.operand[1])));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_ALPHA_ARB, GLint(alpha.source[2]));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA_ARB, GLint(alphaOperand(alpha.operand[2])));
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, alpha.scale);
}

void GPUWidget::SetCombine(const sCombineStage& stage)
{
    SetRGBCombine(stage.rgb);
    SetAlphaCombine(stage.alpha);
}

} // namespace Pelor::GPU
