#pragma once

// One rectangular view of images inside a GPU widget: a list of image sources
// (pyramids drawn by draw items with a render scheme, bottom to top) and over
// them a list of decorations, the view transform, the pattern and colour
// settings the render schemes read, and the monitor profile of the widget's
// screen.
//
// Coordinates: image coordinates are pixels of the base image (the first
// visible scheme-0 source; its finest level gives the size); viewport
// coordinates are pixels from the viewport's top-left corner, y downward.
// A point maps as v = zoom * p - offset with one uniform zoom and a
// whole-number offset. The image pivot is the image point at the viewport's
// centre.
//
// Threads: GUI thread only. Everything that touches video memory runs
// between the widget's BeginGPU and EndGPU.

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "cmm/profile/Profile.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

class QCursor;

namespace Pelor::DataStorage {
class DataPyramid;
}

namespace Pelor::GPU {

class ClipperItem;
class Decoration;
class DrawItemGPU;
class DrawItemWO;
class GPUWidget;
class OGL;
class cTexture;

class FastViewport : public QObject {
    Q_OBJECT

public:
    using DataPyramid = DataStorage::DataPyramid;

    // Two colours and a cell or stripe size in pixels: the marching-ants
    // stripes and the two checker patterns of the render schemes.
    struct sPattern {
        QColor color1;
        QColor color2;
        int size = 0;

        friend bool operator==(const sPattern& a, const sPattern& b)
        {
            return a.color1 == b.color1 && a.color2 == b.color2 && a.size == b.size;
        }
        friend bool operator!=(const sPattern& a, const sPattern& b) { return !(a == b); }
    };

    // The drawing settings numbered by EffectSchemeChanged.
    enum EffectScheme : int {
        EffectBackgroundColor = 0,
        EffectSecondPattern = 1,
        EffectFirstPattern = 2,
        EffectFillColor = 3,
        EffectAntsPattern = 4,
    };

    // The name that makes the viewport a navigator's: its sources' updates
    // repaint after 500 ms and it always clears its background.
    static constexpr const char* kNavigatorName = "NavigatorViewport";

    FastViewport();
    ~FastViewport() override;

    // ---- Binding ---------------------------------------------------------
    void SetGPUWidget(GPUWidget* widget);
    GPUWidget* Widget() const { return widget_; }
    void SetGeometry(const IRect& rect);
    // The viewport in widget pixels.
    const IRect& Geometry() const { return viewportRect_; }
    // (0, 0) with the viewport's width and height.
    QRect ViewportRect() const;
    ISize ViewportSize() const;
    QPoint MapFromGlobal(const QPoint& global) const;
    // The widget exists and is visible, and the viewport's own flag is set.
    bool IsVisible() const;
    // The widget's current GPU context, or null.
    OGL* CurrentContext() const;
    void SetCursor(const QCursor& cursor);
    void SetBlankCursor();

    // ---- Sources ---------------------------------------------------------
    // position 1 places the source above its equals (or above relativeTo),
    // any other value below.
    void ConnectSource(const DataPyramid* source, const DPoint& offset, int scheme, int position = 1,
                       const DataPyramid* relativeTo = nullptr, float opacity = 1.0f);
    void DisconnectSource(const DataPyramid* source);
    bool IsConnected(const QObject* source) const;
    void SetSourceVisible(const DataPyramid* source, bool visible, bool repaint = true);
    void SetSourceChannels(const DataPyramid* source, DataStorage::ChannelSet channels, bool repaint = true);
    void SetSourceScheme(const DataPyramid* source, int scheme, bool repaint = true);
    void DisconnectAll();
    // The draw item that shows the source, or null.
    DrawItemWO* SourceItem(const DataPyramid* source) const;
    // The source items, bottom to top.
    const std::vector<DrawItemWO*>& Sources() const { return sources_; }

    // ---- Decorations -----------------------------------------------------
    void ConnectDecoration(Decoration* decoration, int position = 1, Decoration* relativeTo = nullptr);
    void DisconnectDecoration(Decoration* decoration);
    bool IsConnected(const Decoration* decoration) const;
    // The decorations, bottom to top.
    const std::vector<Decoration*>& Decorations() const { return decorations_; }

    // ---- View transform --------------------------------------------------
    ISize BaseImageSize() const;
    // The base image's draw item, or null.
    DrawItemWO* BaseImage() const;
    double ImageZoom() const { return zoom_.x; }
    DPoint ImageScale() const { return zoom_; }
    // The image point at the viewport's centre, as last computed.
    DPoint ImagePivot() const { return pivot_; }
    // The viewport position of image point (0, 0), negated: whole numbers.
    DPoint Offset() const { return offset_; }
    DPoint RequestedPivot() const { return requestedPivot_; }
    DPoint RequestedZoom() const { return requestedZoom_; }
    // -1 held back (widget or viewport hidden), 0 settling, 1 active.
    int State() const { return state_; }

    void SetImagePivot(const DPoint& pivot, bool testPivotChange = true);
    void SetImagePivotScale(const DPoint& pivot, const DPoint& zoom, bool testZoomRange = true);
    void Fit2Viewport(bool testZoomRange = false);
    void FitRect2Viewport(const IRect& rect, bool testZoomRange = false);
    void ShowActualPixels();
    DPoint ScaledImageSize() const;

    // ---- Mappings (a source's offset applies to connected overlays) -------
    DPoint ImageToViewport(const DPoint& p, const DataPyramid* source = nullptr) const;
    DPoint ViewportToImage(const DPoint& v, const DataPyramid* source = nullptr) const;
    IPoint ViewportToImagePixel(const IPoint& v, const DataPyramid* source = nullptr) const;
    DPoint ViewportLengthToImage(const DPoint& d) const;
    DRect MapImageRectToViewport(const DRect& r, const DataPyramid* source = nullptr) const;
    DRect ImageRectToViewport(const DRect& r, const DataPyramid* source = nullptr) const;
    IRect ImageRectToViewport(const IRect& r, const DataPyramid* source = nullptr) const;
    DRect ViewportRectToImage(const DRect& v, const DataPyramid* source = nullptr) const;
    DRect VisibleImageRect(const DataPyramid* source = nullptr, bool clip = true) const;
    DAffineTransform ImageToViewportTransform(const DataPyramid* source = nullptr) const;
    DRect SelectionBounds() const;

    // ---- Pattern and colour settings --------------------------------------
    QColor BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(const QColor& color);
    void SecondPattern(sPattern& pattern) const { pattern = secondPattern_; }
    void SetSecondPattern(const sPattern& pattern);
    void FirstPattern(sPattern& pattern) const { pattern = firstPattern_; }
    void SetFirstPattern(const sPattern& pattern);
    QColor FillColor() const { return fillColor_; }
    void SetFillColor(const QColor& color);
    void AntsPattern(sPattern& pattern) const { pattern = antsPattern_; }
    void SetAntsPattern(const sPattern& pattern);

    // What the draw items read while they prepare and draw: the pattern
    // textures (null until the first frame built them) and the profile of
    // the widget's screen (null without a widget).
    cTexture* AntsPatternTexture() const { return antsTexture_; }
    cTexture* FirstPatternTexture() const { return firstTexture_; }
    cTexture* SecondPatternTexture() const { return secondTexture_; }
    const CMM::cProfile::ptr_t& MonitorProfile() const { return monitorProfile_; }

    // ---- Painting state, read by tests and the frame owner ----------------
    bool FullRepaintPending() const { return fullRepaint_; }
    int PendingRequests() const { return pendingRequests_; }
    int RepaintInterval() const { return interval_; }
    bool RepaintTimerActive() const { return timerId_ != 0; }
    int64_t FrameCounter() const { return frameCounter_; }
    // The pixels to redraw in the current frame (between frame test and paint).
    const DataStorage::Region& FrameRegion() const { return region_; }

    // A rectangle of viewport pixels in device pixels of the widget: moved by
    // the viewport's origin in the widget, scaled by the device-pixel ratio,
    // rounded half away from zero.
    static IRect DeviceRect(const IRect& r, const IPoint& origin, double dpr);
    // The GL viewport of a viewport (x, y from the widget's bottom-left, in
    // device pixels) as a rectangle: left, bottom-up y, left + width,
    // y + height.
    static IRect GLViewportBox(const IRect& viewportRect, int widgetHeight, double dpr);

signals:
    void SetBaseImage();
    void ImageZoomed(double imageZoom);
    void ViewportMoved(Pelor::DPoint imagePivot);
    void ViewportSized(Pelor::ISize viewportSize);
    void EffectSchemeChanged(int effect);

public slots:
    void Repaint(int deferMS);
    void Repaint() { Repaint(0); }
    void setVisible(bool set);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }

private slots:
    void OnScreenChanged();
    void OnVisibleChanged(bool show);
    void OnCleanupGPU(bool onlyVRAM_Objects);
    void OnTestPaintGPU(bool forceRepaint, int* paints, int* present);
    void OnPaintGPU();
    void DecorationDestroyed(QObject* pObject);
    void SourceDestroyed(QObject* pObject);
    void SourceRecreated(int transaction);
    void SourceUpdated(int transaction);
    void SourceFullRepaint(int transaction);
    void MonitorProfileChanged(Pelor::CMM::cProfile::ptr_t rNewProfile, Pelor::CMM::cProfile::ptr_t rOldProfile);
    void DecorationUpdated(bool fullRepaint);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct DrawEntry {
        DrawItemGPU* item = nullptr;
        ClipperItem* clipper = nullptr;
        IRect affected;
    };
    class sPartialDrawMask;

    void UpdateBaseImage();
    void RecomputeTransform();
    int SourceIndex(const QObject* source) const;
    void InsertSource(DrawItemWO* item, int scheme, int position, const DataPyramid* relativeTo);
    void ConnectSourceSignals(const DataPyramid* source);
    void DisconnectSourceSignals(const QObject* source);
    void ReleaseItemGPU(DrawItemGPU* item);
    bool IsBaseItem(const DrawItemWO* item) const;
    DrawItemWO* FirstVisibleBase(const DrawItemWO* except) const;
    DrawItemWO* FirstBase(const DrawItemWO* except) const;
    DPoint SourceOffset(const DataPyramid* source) const;
    void AdoptWidgetProfile();
    void RefreshForProfile();
    void SettingChanged(int effect, bool patternChanged);
    void StopTimer();
    void RestartFrameClock();
    bool PatternTexturesHeld() const;
    void BuildPatternTextures();
    void ReleasePatternTextures();
    void DestroyPatternTextures();
    void ScheduleAnimation();
    void PrepareItem(DrawItemGPU* item, const IRect& clip, std::vector<DrawEntry>& list);
    void DrawList(const std::vector<DrawEntry>& list, ClipperItem*& active);
    void ReleaseAllGPU();

    // Widget access kept in one place.
    bool WidgetVisible() const;
    bool WidgetReady() const;
    void RequestWidgetUpdate();
    bool BeginWidgetGPU();
    void EndWidgetGPU();

    GPUWidget* widget_ = nullptr;
    // The same widget as a QObject, taken while it was whole: a widget that
    // is being destroyed is recognised through it.
    QObject* widgetObject_ = nullptr;
    IRect viewportRect_;
    bool visible_ = false;
    bool fullRepaint_ = true;
    int state_ = 0;

    // Repaint scheduling.
    int pendingRequests_ = 0;
    int interval_ = 32;
    int timerId_ = 0;
    QElapsedTimer frameClock_;
    // Whole frames already counted from frameClock_, in ms.
    int64_t frameClockShift_ = 0;
    int64_t frameCounter_ = 0;
    bool animationStep_ = false;

    QColor backgroundColor_;
    sPattern antsPattern_;
    bool antsValid_ = false;
    cTexture* antsTexture_ = nullptr;
    sPattern firstPattern_;
    bool firstValid_ = false;
    cTexture* firstTexture_ = nullptr;
    sPattern secondPattern_;
    bool secondValid_ = false;
    cTexture* secondTexture_ = nullptr;
    QColor fillColor_;
    CMM::cProfile::ptr_t monitorProfile_;

    DPoint pivot_{0, 0};
    DPoint emittedPivot_{-1, -1};
    DPoint requestedPivot_{0, 0};
    DPoint requestedZoom_{1, 1};
    ISize baseSize_{-666, -666};
    DPoint zoom_{1, 1};
    DPoint offset_{0, 0};

    std::vector<DrawItemWO*> sources_;
    std::vector<Decoration*> decorations_;

    // Paint state: from one frame test to the end of the following paint.
    DataStorage::Region region_;
    IRect viewRect_;
    IRect imageRect_;
    bool clearBackground_ = false;
    bool clearAll_ = false;
    bool drawSources_ = false;
    bool imageSmaller_ = false;
    std::vector<DrawEntry> sourceDraws_;
    std::vector<DrawEntry> decorationDraws_;
};

} // namespace Pelor::GPU
