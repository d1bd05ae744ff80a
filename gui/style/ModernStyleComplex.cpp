#include "gui/style/ModernStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

void ModernStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const
{
    PelorStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace Pelor::Style
