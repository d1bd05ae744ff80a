/*
 * Draws a one-pixel-grid box over an image by sizing a decoration area in image pixels and placing
 * it with a transform. Attach shows the decoration, hands it to the active viewport and subscribes
 * to the window's view signals, each of which recomputes the transform; Detach undoes this. The
 * decoration's Visible flag doubles as the attached state, so there is no separate flag to keep in
 * step.
 */
#include "document/adjustments/FixedBoxFrame.h"

#include "dataview/ImageWindow.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/FastViewport.h"

namespace Pelor::Document {

cFixedBoxFrame::cFixedBoxFrame() : m_decoration(new GPU::Decoration)
{
    m_decoration->SetColor(Qt::white);
    // The unit size is a placeholder; Attach resizes area 1 to the real box before showing it in a
    // viewport.
    m_decoration->AddArea(false, true, 1, 0.0, 0.0, 1.0, 1.0);
    m_decoration->UpdateBounds();
    m_decoration->SetVisible(false);
}

cFixedBoxFrame::~cFixedBoxFrame()
{
    // The viewport was given a raw pointer, so it has to be disconnected before the decoration is
    // destroyed.
    Detach();
    m_decoration.reset();
    m_window = nullptr;
}

bool cFixedBoxFrame::IsAttached() const
{
    return m_decoration && (m_decoration->State() & GPU::Decoration::Visible) != 0;
}

void cFixedBoxFrame::Attach(DataView::ImageWindow* window, const IRect& rect)
{
    if (!window || !m_decoration || IsAttached())
        return;
    m_decoration->SetVisible(true);
    m_window = window;
    m_box = rect;
    m_decoration->BeginUpdate();
    // The area is relative to the box's own corner, since the transform adds left and top. With
    // right and bottom exclusive, left 10 and right 15 give a far edge at 4, the last pixel
    // inside.
    m_decoration->UpdateArea(1, false, 0.0, 0.0, double(rect.right - rect.left - 1), double(rect.bottom - rect.top - 1));
    m_decoration->EndUpdate();
    updateViewportDecoration();
    if (GPU::FastViewport* viewport = window->ActiveViewport())
        viewport->ConnectDecoration(m_decoration.get(), 1);
    connect(window, &DataView::ImageWindow::ImageZoomed, this, &cFixedBoxFrame::updateViewportDecoration,
            Qt::UniqueConnection);
    connect(window, &DataView::ImageWindow::ViewportMoved, this, &cFixedBoxFrame::updateViewportDecoration,
            Qt::UniqueConnection);
    connect(window, &DataView::ImageWindow::ViewportSized, this, &cFixedBoxFrame::updateViewportDecoration,
            Qt::UniqueConnection);
}

void cFixedBoxFrame::Detach()
{
    if (!m_window || !m_decoration || !IsAttached())
        return;
    m_decoration->SetVisible(false);
    if (GPU::FastViewport* viewport = m_window->ActiveViewport())
        viewport->DisconnectDecoration(m_decoration.get());
    // Drops all three view connections at once, so later zooming or scrolling no longer reaches
    // this object.
    disconnect(m_window, nullptr, this, nullptr);
}

void cFixedBoxFrame::updateViewportDecoration()
{
    if (!m_window || !m_window->HasImage() || !m_decoration)
        return;
    GPU::FastViewport* viewport = m_window->ActiveViewport();
    if (!viewport)
        return;
    // The image origin in viewport pixels, so that the box stays on its
    // image pixels whatever the zoom and scrolling.
    const DPoint s = viewport->ImageScale();
    const DPoint o = viewport->ImageToViewport(DPoint(0, 0));
    // With scale 2, image origin at 30 and left 10, the box starts at 30 + 2 * 10 = 50, and its
    // local x of 4 lands on 58.
    m_decoration->SetTransform(DAffineTransform(s.x, 0, 0, 0, s.y, 0, o.x + s.x * double(m_box.left),
                                                o.y + s.y * double(m_box.top), 1));
}

} // namespace Pelor::Document
