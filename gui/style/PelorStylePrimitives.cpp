#include "gui/style/PelorStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

void PelorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    BaseStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace Pelor::Style
