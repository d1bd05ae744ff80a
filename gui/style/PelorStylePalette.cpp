#include "gui/style/PelorStyle.h"

namespace Pelor::Style {

QPalette PelorStyle::standardPalette() const
{
    if (!m_stdPalette) {
        // Starts from the application palette of this moment and is kept,
        // also when the file fails: the file is read once per style.
        m_stdPalette = std::make_unique<QPalette>();
        *m_stdPalette = loadStandardPaletteFile(resourcePath() + QStringLiteral("Standard.palette"), *m_stdPalette);
    }
    return *m_stdPalette;
}

const ExtendedPalette& PelorStyle::extendedPalette() const
{
    if (!m_extPalette) {
        m_extPalette = std::make_unique<ExtendedPalette>();
        *m_extPalette = loadExtendedPaletteFile(resourcePath() + QStringLiteral("Extended.palette"), *m_extPalette);
    }
    return *m_extPalette;
}

} // namespace Pelor::Style
