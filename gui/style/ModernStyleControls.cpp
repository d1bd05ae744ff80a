#include "gui/style/ModernStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

void ModernStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    PelorStyle::drawControl(element, option, painter, widget);
}

} // namespace Pelor::Style
