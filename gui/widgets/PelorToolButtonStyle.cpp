/*
 * Paints a tool button in layers: icon, menu arrow, then text. The option's state flags choose the
 * icon variant and the arrow's background.
 */
#include "gui/widgets/PelorToolButtonStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionToolButton>

void PelorToolButtonStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                              QPainter* painter, const QWidget* widget) const
{
    if (control != CC_ToolButton) {
        QApplication::style()->drawComplexControl(control, option, painter, widget);
        return;
    }
    const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    // An option of another type draws nothing.
    if (!tool)
        return;
    const QRect button = subControlRect(CC_ToolButton, tool, SC_ToolButton, widget);
    const QRect menu = subControlRect(CC_ToolButton, tool, SC_ToolButtonMenu, widget);
    const bool enabled = tool->state & State_Enabled;

    if (tool->subControls & SC_ToolButton) {
        // The icon shrinks to fit: 32x32 in a 24x24 button gives 24x24.
        const QSize size = tool->iconSize.boundedTo(tool->rect.size());
        QIcon::Mode mode = QIcon::Normal;
        if (!enabled)
            mode = QIcon::Disabled;
        else if ((tool->state & State_AutoRaise) && (tool->state & State_MouseOver))
            mode = QIcon::Active;
        // Pressed and checked buttons share the icon's On variant.
        const QIcon::State state = (tool->state & (State_Sunken | State_On)) ? QIcon::On : QIcon::Off;
        const QPixmap pixmap = tool->icon.pixmap(size, mode, state);
        drawItemPixmap(painter, button, Qt::AlignCenter, pixmap);
    }

    if (tool->subControls & SC_ToolButtonMenu) {
        QStyleOption arrow;
        arrow.palette = tool->palette;
        arrow.rect = menu;
        arrow.state = tool->state;
        // Only an auto-raise button that is both disabled and not hovered loses the raised look.
        if ((tool->state & State_AutoRaise) && !(tool->state & State_MouseOver) && !enabled)
            arrow.state &= ~State_Raised;
        if (tool->activeSubControls & SC_ToolButtonMenu)
            arrow.state |= State_Sunken;
        // The background needs one of these states; the arrow itself is drawn regardless.
        if (arrow.state & (State_Raised | State_Sunken | State_On))
            drawPrimitive(PE_IndicatorButtonDropDown, &arrow, painter, widget);
        drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
    }

    // Uses the same centred rectangle as the icon, so text lies over it.
    if (!tool->text.isEmpty())
        drawItemText(painter, button, Qt::AlignCenter, tool->palette, enabled, tool->text, QPalette::ButtonText);
}
