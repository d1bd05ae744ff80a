#include "gui/style/ModernStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

void ModernStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    PelorStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace Pelor::Style
