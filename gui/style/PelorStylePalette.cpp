#include "gui/style/PelorStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

QPalette PelorStyle::standardPalette() const
{
    return BaseStyle::standardPalette();
}

const ExtendedPalette& PelorStyle::extendedPalette() const
{
    if (!m_extPalette)
        m_extPalette = std::make_unique<ExtendedPalette>();
    return *m_extPalette;
}

} // namespace Pelor::Style
