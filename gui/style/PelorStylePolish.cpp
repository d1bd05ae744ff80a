#include "gui/style/PelorStyle.h"
#include "gui/style/StyleScaling.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

bool PelorStyle::eventFilter(QObject* watched, QEvent* event)
{
    return BaseStyle::eventFilter(watched, event);
}

void PelorStyle::timerEvent(QTimerEvent* event)
{
    BaseStyle::timerEvent(event);
}

void PelorStyle::polish(QWidget* widget)
{
    BaseStyle::polish(widget);
}

void PelorStyle::unpolish(QWidget* widget)
{
    BaseStyle::unpolish(widget);
}

void PelorStyle::polish(QApplication* app)
{
    applyFontScale(app);
    BaseStyle::polish(app);
}

void PelorStyle::unpolish(QApplication* app)
{
    BaseStyle::unpolish(app);
}

void PelorStyle::polish(QPalette& palette)
{
    BaseStyle::polish(palette);
}

QPixmap PelorStyle::standardPixmap(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const
{
    return BaseStyle::standardPixmap(pixmap, option, widget);
}

QIcon PelorStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    return BaseStyle::standardIcon(icon, option, widget);
}

} // namespace Pelor::Style
