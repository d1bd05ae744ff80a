#include "gui/style/PelorStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

void PelorStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    BaseStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace Pelor::Style
