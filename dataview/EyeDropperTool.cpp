/*
 * Turns mouse and key events into signals that carry sampled colours, image points and point
 * types. Presses and moves first ask the active viewport for its base image size, map the cursor
 * to an image pixel and then read the owner's source through Sample. A left press sets pressed_,
 * which lets moves sample as a drag and holds the point type still until the release. Modifier
 * keys choose that type in point mode, and the cursor is refreshed after each such choice.
 */
#include "dataview/EyeDropperTool.h"

#include "datastorage/channels/Cursor.h"
#include "datastorage/planes/PixelPlane.h"
#include "dataview/gpu/FastViewport.h"
#include "gui/style/StyleResources.h"

#include <QGuiApplication>

namespace Pelor::DataView {

namespace EyeDropperToolDetail {
namespace {
constexpr int kHotX = 2;
constexpr int kHotY = 15;
// Indexed by point type, so the order must stay plain, add, subtract.
constexpr const char* kCursorFiles[3] = {"EyeDrop_32x32.png", "EyeDropAdd_32x32.png", "EyeDropSub_32x32.png"};
} // namespace
} // namespace EyeDropperToolDetail

using namespace EyeDropperToolDetail;

EyeDropperTool::EyeDropperTool(QObject* parent) : QObject(parent)
{
    // The cursor images are compiled in with the style resources.
    Style::registerStyleResources();
    for (int i = 0; i < 3; ++i)
        cursors_[i] = loadCursor(kCursorFiles[i], kHotX, kHotY);
}

EyeDropperTool::~EyeDropperTool() = default;

void EyeDropperTool::SetPlane(DataStorage::PixelPlane* newPlane)
{
    // Source() prefers the plane, but the others are cleared too, so that a null or empty plane
    // leaves no source at all.
    plane = newPlane && !newPlane->size().isEmpty() ? newPlane : nullptr;
    pyramid = nullptr;
    level = nullptr;
    planePyramid = nullptr;
}

const QCursor& EyeDropperTool::Cursor(int type) const
{
    return cursors_[type >= 0 && type < 3 ? type : 0];
}

void EyeDropperTool::Attach(ImageWindow* window)
{
    AbstractTool::Attach(window);
    UpdateCursor(kCursorRefresh);
}

void EyeDropperTool::Detach()
{
    // Sent before the base class forgets the window, so directly connected slots can still reach
    // it through Window().
    emit disconnected();
    AbstractTool::Detach();
}

void EyeDropperTool::UpdateCursor(int state)
{
    if (CursorStateTakes(state))
        SetViewCursor(Cursor(pointMode ? pointType_ : 0));
}

bool EyeDropperTool::ShowsImage(ISize& baseSize) const
{
    GPU::FastViewport* v = ActiveViewport();
    if (!v)
        return false;
    baseSize = v->BaseImageSize();
    return baseSize.w > 0 && baseSize.h > 0;
}

IPoint EyeDropperTool::ImagePixel(const IPoint& point) const
{
    GPU::FastViewport* v = ActiveViewport();
    // Without a viewport the result is (-1, -1), which fails the callers' bounds checks.
    return v ? v->ViewportToImagePixel(point) : IPoint(-1, -1);
}

bool EyeDropperTool::Sample(const ISize& baseSize, const IPoint& p, ColorExchange& out, int size)
{
    const EyeDropperSource source = Source();
    // Tested before the signal, so that colorRequested() goes out only when a read will be tried.
    if (!source.IsSet() || p.x < 0 || p.y < 0 || p.x >= baseSize.w || p.y >= baseSize.h)
        return false;
    emit colorRequested();
    return sampleEyeDropper(source, baseSize, p, size, out);
}

void EyeDropperTool::TakePointType(int modifiers)
{
    // Shift wins when both keys are held.
    if (modifiers & Qt::ShiftModifier)
        pointType_ = 1;
    else if (modifiers & Qt::AltModifier)
        pointType_ = 2;
    else
        pointType_ = defaultPointType;
}

void EyeDropperTool::OnMousePress(const IPoint& point, int, int, int button, bool* consumed, qint64, const PenState*)
{
    ISize base;
    if (button != Qt::LeftButton || !ShowsImage(base))
        return;
    // Set before the bounds check: a press beside the image still starts a drag, which samples
    // once the cursor reaches the image.
    pressed_ = true;
    if (consumed)
        *consumed = true;
    const IPoint p = ImagePixel(point);
    if (p.x < 0 || p.y < 0 || p.x >= base.w || p.y >= base.h)
        return;
    ColorExchange color(DataStorage::ColorSpace_RGB);
    // With sampleSize 3 and p (10, 10) a plane is read from 9 to 11 on both axes. Too little alpha
    // gives no mousePress, yet the point below is still reported.
    if (Sample(base, p, color, sampleSize))
        emit mousePress(color, p);
    if (pointMode && Source().IsSet())
        emit pointSelected(p, pointType_);
    if (trackColor) {
        ColorExchange current(0);
        Sample(base, p, current, 1);
        emit currentColor(current, p, true);
    }
}

void EyeDropperTool::OnMouseMove(const IPoint& point, int buttons, int, bool* consumed, qint64, const PenState*)
{
    ISize base;
    if (!ShowsImage(base))
        return;
    if (consumed)
        *consumed = true;
    const IPoint p = ImagePixel(point);
    if (trackColor) {
        ColorExchange current(0);
        if (!Sample(base, p, current, 1))
            current = ColorExchange(0);
        emit currentColor(current, p, false);
    }
    if ((buttons & Qt::LeftButton) && pressed_) {
        ColorExchange color(DataStorage::ColorSpace_RGB);
        if (Sample(base, p, color, sampleSize))
            emit colorSelected(color, p);
    }
}

void EyeDropperTool::OnMouseRelease(const IPoint&, int, int modifiers, int button, bool* consumed, qint64,
                                    const PenState*)
{
    if (button != Qt::LeftButton || !pressed_)
        return;
    // Cleared before the image test, so the drag ends even if the image went away meanwhile.
    pressed_ = false;
    ISize base;
    if (ShowsImage(base)) {
        if (consumed)
            *consumed = true;
        emit mouseRelease();
    }
    if (pointMode) {
        // Key changes were ignored during the drag, so the type is brought up to date here.
        TakePointType(modifiers);
        emit pointTypeChanged(pointType_);
        UpdateCursor(kCursorRefresh);
    }
}

void EyeDropperTool::OnKeyPress(int key, int modifiers, bool, bool* consumed, qint64)
{
    if ((consumed && *consumed) || pressed_ || !pointMode)
        return;
    if (key != Qt::Key_Shift && key != Qt::Key_Alt)
        return;
    TakePointType(modifiers);
    emit pointTypeChanged(pointType_);
    UpdateCursor(kCursorRefresh);
}

void EyeDropperTool::OnKeyRelease(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs)
{
    // The modifiers must be those left after the key went up: releasing Shift with Alt still held
    // then gives type 2.
    OnKeyPress(key, modifiers, autoRepeat, consumed, timeMs);
}

void EyeDropperTool::OnEnter(const IPoint&)
{
    UpdateCursor(kCursorRefresh);
    if (pointMode) {
        // Keys may have changed while the cursor was elsewhere, so the current state is queried.
        TakePointType(int(QGuiApplication::queryKeyboardModifiers()));
        emit pointTypeChanged(pointType_);
        UpdateCursor(kCursorRefresh);
    }
}

void EyeDropperTool::OnLeave(const IPoint&)
{
    ISize base;
    // An empty colour at (-1, -1) tells listeners that no pixel is under the cursor.
    if (trackColor && ShowsImage(base))
        emit currentColor(ColorExchange(0), IPoint(-1, -1), false);
    UpdateCursor(kCursorGiveBack);
}

} // namespace Pelor::DataView
