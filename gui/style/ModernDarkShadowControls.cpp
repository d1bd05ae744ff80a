#include "gui/style/ModernDarkShadow.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

void ModernDarkShadow::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    ModernStyle::drawPrimitive(element, option, painter, widget);
}

void ModernDarkShadow::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    ModernStyle::drawControl(element, option, painter, widget);
}

} // namespace Pelor::Style
