#pragma once

#include <QString>

namespace Pelor::GUI {

// The caption of a parameter without its units: the text before the last
// ",", "(" or ideographic comma (U+3001), whichever comes last, or the whole
// text when none occurs. Blanks before the cut are kept ("Blur (px)" gives
// "Blur ").
QString captionWithoutUnits(const QString& text);

} // namespace Pelor::GUI
