/*
 * Cuts a caption at the largest of three last-separator indices; when all are -1, it comes back
 * whole.
 */
#include "gui/widgets/CaptionWithoutUnits.h"

#include <algorithm>

namespace Pelor::GUI {

QString captionWithoutUnits(const QString& text)
{
    const int cut = std::max({text.lastIndexOf(QLatin1Char(',')), text.lastIndexOf(QLatin1Char('(')),
                              text.lastIndexOf(QChar(0x3001))});
    return cut < 0 ? text : text.left(cut);
}

} // namespace Pelor::GUI
