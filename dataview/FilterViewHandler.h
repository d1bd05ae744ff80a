#pragma once

// The on-view handler of the workspace's current filter, as the image window
// sees it: the window binds it with ImageWindow::SetFilterHandler and calls
// these operations, in this order of declaration; what the handler does with
// them belongs to the workspace. The handler keeps the navigator it is given
// as host until it is told to let it go.

#include "app/DGeometry.h"
#include "app/Geometry.h"

#include <QtGlobal>

class QWidget;

namespace Pelor::DataView {

class ImageWindow;

class FilterViewHandler {
public:
    // What updateCursor asks for.
    enum CursorState : int { TakeCursor = 1, GiveCursorBack = 2 };

    virtual ~FilterViewHandler() = default;

    virtual void attach(ImageWindow* window) { (void)window; }
    virtual void detach() {}
    // The navigator panel the handler may draw into; kept until resetHost.
    virtual void setHost(QWidget* navigator) { host = navigator; }
    virtual void resetHost() { host = nullptr; }
    virtual void updateCursor(int state) { (void)state; }
    virtual void deferredUpdate() {}
    virtual void imageZoomed(double imageZoom) { (void)imageZoom; }
    virtual void viewportMoved(DPoint imagePivot) { (void)imagePivot; }
    virtual void viewportSized(ISize viewportSize) { (void)viewportSize; }
    virtual void navigatorSized(ISize viewportSize) { (void)viewportSize; }
    // Keys of the view the current tool did not take; the handler sets
    // *consumed to swallow one.
    virtual void keyPress(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs)
    {
        (void)key, (void)modifiers, (void)autoRepeat, (void)consumed, (void)timeMs;
    }
    virtual void keyRelease(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs)
    {
        (void)key, (void)modifiers, (void)autoRepeat, (void)consumed, (void)timeMs;
    }

    // Non-null while the handler has a host.
    QWidget* Host() const { return host; }

protected:
    QWidget* host = nullptr;
};

} // namespace Pelor::DataView
