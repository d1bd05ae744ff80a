#include "gui/style/PelorStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

void PelorStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (drawBarControl(element, option, painter, widget))
        return;
    BaseStyle::drawControl(element, option, painter, widget);
}

} // namespace Pelor::Style
