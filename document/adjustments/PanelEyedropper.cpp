/*
 * Lends an image window the panel's eyedropper tool and later hands the window's own tool back.
 * toggle stores that own tool on the first press only, and a second click on the active button or
 * restore returns it. Both ways out detach the box before the tool changes.
 */
#include "document/adjustments/PanelEyedropper.h"

#include "dataview/ImageWindow.h"
#include "dataview/PreviewRectTool.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace Pelor::Document {

PanelEyedropper::~PanelEyedropper()
{
    m_frame->Detach();
}

void PanelEyedropper::toggle(QAbstractButton* button, DataView::ImageWindow* window, QWidget* host, bool owned)
{
    if (!button)
        return;
    if (!window) {
        button->setChecked(false);
        return;
    }
    if (button == m_active) {
        button->setChecked(false);
        if (owned && host)
            host->setProperty("IgnoreWidget", QVariant());
        m_frame->Detach();
        window->SetTool(m_previousTool);
        m_previousTool = nullptr;
        m_active = nullptr;
        return;
    }
    if (m_active) {
        m_active->setChecked(false);
    } else {
        // Read only when no button was active: on a switch between buttons the window already runs
        // the eyedropper, and storing that would lose its own tool.
        m_previousTool = window->Tool();
        if (owned && host)
            host->setProperty("IgnoreWidget", QVariant::fromValue(static_cast<QWidget*>(window)));
    }
    m_active = button;
    button->setChecked(true);
    window->SetTool(m_tool.get());
    m_tool->UpdateCursor(0);
    // A null m_previousTool casts to null, so no box is attached.
    const auto* preview = dynamic_cast<const DataView::PreviewRectTool*>(m_previousTool);
    if (preview && preview->IsEnabled() && !preview->Rect().isEmpty())
        m_frame->Attach(window, preview->Rect());
}

void PanelEyedropper::restore()
{
    m_frame->Detach();
    // restore gets no window, so the tool is asked for its own.
    if (m_previousTool && m_tool->Window())
        m_tool->Window()->SetTool(m_previousTool);
    m_previousTool = nullptr;
    if (m_active)
        m_active->setChecked(false);
    m_active = nullptr;
}

void PanelEyedropper::reactivateHost(QWidget* host, bool owned)
{
    if (owned && host)
        QTimer::singleShot(0, host, [host = QPointer<QWidget>(host)] {
            if (host)
                QMetaObject::invokeMethod(host, "Activate");
        });
}

} // namespace Pelor::Document
