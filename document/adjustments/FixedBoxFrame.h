#pragma once

// A box over fixed image pixels in an image window: the curves and levels
// panels show the preview rectangle's area with it while an eyedropper is
// on. It draws through a viewport decoration (one unfilled area, id 1)
// whose transform follows the window's zoom, scrolling and resizing.

#include "app/Geometry.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace Pelor::GPU {
class Decoration;
}

namespace Pelor::DataView {
class ImageWindow;
}

namespace Pelor::Document {

class cFixedBoxFrame : public QObject {
    Q_OBJECT
public:
    cFixedBoxFrame();
    ~cFixedBoxFrame() override;

    // Shows the box (image coordinates, right and bottom exclusive) over
    // the window's active viewport; nothing while attached or without a
    // window.
    void Attach(DataView::ImageWindow* window, const IRect& rect);
    // Hides it; nothing while detached.
    void Detach();
    bool IsAttached() const;
    GPU::Decoration* decoration() const { return m_decoration.get(); }
    const IRect& Box() const { return m_box; }

private slots:
    void updateViewportDecoration();

private:
    QPointer<DataView::ImageWindow> m_window;
    std::unique_ptr<GPU::Decoration> m_decoration;
    IRect m_box;
};

} // namespace Pelor::Document
