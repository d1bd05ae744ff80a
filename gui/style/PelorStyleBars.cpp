#include "gui/style/PelorStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

bool PelorStyle::drawBarControl(ControlElement, const QStyleOption*, QPainter*, const QWidget*) const
{
    return false;
}

} // namespace Pelor::Style
