#pragma once

// The eyedropper buttons of an adjustment panel: at most one checked at a
// time; while one is, the image window runs the panel's eyedropper tool, and
// the window's own tool comes back when the last is unchecked or the panel
// finishes.

#include "dataview/EyeDropperTool.h"
#include "document/adjustments/FixedBoxFrame.h"

#include <QAbstractButton>
#include <QPointer>

#include <memory>

class QWidget;

namespace Pelor::DataView {
class AbstractTool;
class ImageWindow;
}

namespace Pelor::Document {

class PanelEyedropper {
public:
    PanelEyedropper() : m_tool(new DataView::EyeDropperTool), m_frame(new cFixedBoxFrame) {}
    ~PanelEyedropper();

    DataView::EyeDropperTool* tool() const { return m_tool.get(); }
    // The checked button, or null.
    QAbstractButton* active() const { return m_active; }
    // The box over the preview rectangle's area while a button is checked
    // and the window's own tool was the preview-rectangle tool.
    const cFixedBoxFrame& frame() const { return *m_frame; }

    // A button was clicked: it is checked and the window takes the tool, or
    // (the checked one clicked again) unchecked and the window's own tool
    // comes back. Without a window nothing is checked. When `owned` (the
    // panel edits a layer), the panel's host ignores the window while a
    // button is checked.
    void toggle(QAbstractButton* button, DataView::ImageWindow* window, QWidget* host, bool owned);
    // Gives the window its own tool back and unchecks the button (the box
    // goes first).
    void restore();
    // After a sample the panel's host is activated again (queued).
    static void reactivateHost(QWidget* host, bool owned);

private:
    std::unique_ptr<DataView::EyeDropperTool> m_tool;
    std::unique_ptr<cFixedBoxFrame> m_frame;
    QPointer<QAbstractButton> m_active;
    DataView::AbstractTool* m_previousTool = nullptr;
};

} // namespace Pelor::Document
