#pragma once

// The Qt widget the image view draws into with OpenGL.
//
// While shown with a usable card it owns one context (OGL) on its native
// window and drives every frame by signals: TestPaintGPU asks the attached
// viewports whether they need to paint and present, PaintGPU lets them draw,
// and the buffers are swapped only when one asked to present. When the card
// cannot be used it paints the reason as text in place of the image.
//
// The drawing vocabulary (default state, depth-buffer clip mask, points,
// lines, fills) is declared here because it reads the widget's frame state;
// the render schemes are in RenderScheme.h.

#include "dataview/gpu/OGL.h"

#include <QColor>
#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Pelor {
struct IRect;
}

namespace Pelor::GPU {

class GPUCaps;
class cTexture;

// A point in viewport pixels.
struct FPoint {
    float x = 0;
    float y = 0;
};

// One texture-combine stage: an RGB half and an alpha half, each with its
// function, three (source, operand) pairs and a scale.
struct sCombineStage {
    struct Half {
        GLenum function = GL_REPLACE;
        GLenum source[3] = {GL_TEXTURE, GL_PREVIOUS, GL_PREVIOUS};
        GLenum operand[3] = {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_COLOR};
        float scale = 1.0f;
    };
    Half rgb;
    Half alpha;
};

// What the card check decided, in the log's English and the user's language.
struct CardVerdict {
    bool accepted = false;
    QString english;
    QString translated;
};

class GPUWidget : public QWidget {
    Q_OBJECT
public:
    explicit GPUWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~GPUWidget() override;

    // The entry of all GPU work: on the widget's thread, pushes the context
    // and sets the current context and capability record. Every true result
    // is paired with one EndGPU.
    bool BeginGPU();
    void EndGPU();
    // Clears the context's caches and emits CleanupGPU; the context is current.
    void Cleanup(bool onlyVRAMObjects);
    // The widget has a context with a native context.
    bool IsGPUReady() const;
    GPUCaps* Caps() const;
    int ScreenNumber() const;
    void RequestUpdate();
    void SetAnimationCounter(uint64_t value) { animationCounter_ = value; }
    uint64_t AnimationCounter() const { return animationCounter_; }

    // The context of the running GPU entry and its screen's record (null
    // outside BeginGPU/EndGPU).
    OGL* CurrentContext() const { return currentContext_; }
    GPUCaps* CurrentCaps() const { return currentCaps_; }
    // The widget's own context (null while hidden or refused).
    OGL* Context() const { return context_; }
    // The requested pixel format (kept equal to the widget's size while
    // windowed).
    const OGL::sPixelFormat& PixelFormat() const { return format_; }
    void SetPixelFormat(const OGL::sPixelFormat& format) { format_ = format; }
    bool ForceRepaint() const { return forceRepaint_; }
    // The drawable's size in device pixels (widget size × devicePixelRatioF).
    QSize DevicePixelSize() const;

    // Cursor stack of the view tools.
    void SetBlankCursor();
    void PushCursor();
    void PopCursor();
    void RestoreCursor();
    int CursorStackDepth() const { return int(cursorStack_.size()); }

    // Requirement check of the widget's screen, once per process and screen:
    // measures the record when it is unmeasured and stores the refusal text.
    static bool CheckCard(GPUCaps& caps);
    // The verdict for a measured record (measured: Measure's result).
    static CardVerdict EvaluateCard(const GPUCaps& caps, bool measured);

    // Default GL state every paint starts from.
    void ResetState();
    // Clip mask in the depth buffer.
    void BeginDepthMask(bool clear, float depth);
    void EndDepthMask();
    void EndDepthTest();
    void ClearRects(const std::vector<IRect>& rects);
    // Primitives, in viewport pixels. A stipple holds the pattern in bits
    // 0-15 and the repeat factor in bits 16-23 (0 means 1).
    void DrawPoints(const FPoint* points, int count, const QColor& color);
    void DrawPointsInverted(const FPoint* points, int count);
    void DrawLines(const FPoint* points, int count, bool strip, const QColor& color, int stipple, float width);
    void DrawLinesTextured(const FPoint* points, int count, bool strip, const cTexture* pattern, const QColor& color);
    void DrawLinesInverted(const FPoint* points, int count, bool strip, int stipple, float width);
    // Corners top-left, top-right, bottom-right, bottom-left.
    void FillQuad(const FPoint quad[4], const QColor& color);
    void FillFan(const FPoint& centre, const FPoint* rim, int count, const QColor& color);
    // Draws what draw() draws by contrast inversion, with the current colour
    // as source: with GL_NV_blend_square a two-level mark (one pass
    // multiplying the background by 1 + source, eight squaring it), then
    // source × (1 - background). Blending is off afterwards.
    void DrawInvertedPasses(const std::function<void()>& draw);
    // The RGB half of a combine stage, then its alpha half.
    void SetRGBCombine(const sCombineStage::Half& rgb);
    void SetAlphaCombine(const sCombineStage::Half& alpha);
    void SetCombine(const sCombineStage& stage);

    // Frame state shared with the render schemes.
    const cTexture* currentPattern = nullptr;
    QColor schemeColor;
    float depthValue = 0.0f;

    QPaintEngine* paintEngine() const override;

signals:
    void ResizeGPU(int w, int h);
    void VisibleChanged(bool show);
    void ScreenChanged();
    void CleanupGPU(bool onlyVRAM_Objects);
    void TestPaintGPU(bool forceRepaint, int* paints, int* present);
    void PaintGPU();

public slots:
    // One frame: TestPaintGPU, PaintGPU when something changed, swap when a
    // viewport asked to present.
    virtual void RenderFrame();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnShow();
    void OnHide();
    void SetContext(OGL* fresh);
    void DetachContext();
    void DestroyContext();
    void SetPaintOnScreen(bool on);
    void ApplyCursorEntry(const std::pair<bool, QCursor>& entry);
    void ConnectScreenSignal();

    OGL* context_ = nullptr;
    OGL::sPixelFormat format_;
    bool forceRepaint_ = true;
    OGL* currentContext_ = nullptr;
    GPUCaps* currentCaps_ = nullptr;
    uint64_t animationCounter_ = 0;
    std::vector<std::pair<bool, QCursor>> cursorStack_;
    QPointer<QWindow> screenWindow_;
    QMetaObject::Connection screenConnection_;
};

} // namespace Pelor::GPU
