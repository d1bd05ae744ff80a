#include "gui/style/PelorStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

QString PelorStyle::resourcePath() const
{
    return property("ResourcePath").toString();
}

bool PelorStyle::skinPixmap(const char*, QPixmap&) const
{
    return false;
}

QPixmap PelorStyle::patternPixmap(int) const
{
    return QPixmap();
}

QPixmap PelorStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const
{
    return BaseStyle::generatedIconPixmap(mode, pixmap, option);
}

} // namespace Pelor::Style
