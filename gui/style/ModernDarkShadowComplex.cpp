#include "gui/style/ModernDarkShadow.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

void ModernDarkShadow::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                          QPainter* painter, const QWidget* widget) const
{
    ModernStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace Pelor::Style
