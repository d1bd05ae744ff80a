#include "gui/style/ModernDarkShadow.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

void ModernDarkShadow::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal,
                                    bool enabled, const QString& text, QPalette::ColorRole textRole) const
{
    ModernStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
}

QRect ModernDarkShadow::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                       SubControl subControl, const QWidget* widget) const
{
    return ModernStyle::subControlRect(control, option, subControl, widget);
}

int ModernDarkShadow::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    return ModernStyle::pixelMetric(metric, option, widget);
}

QSize ModernDarkShadow::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                         const QWidget* widget) const
{
    return ModernStyle::sizeFromContents(type, option, contentsSize, widget);
}

int ModernDarkShadow::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const
{
    return ModernStyle::styleHint(hint, option, widget, returnData);
}

void ModernDarkShadow::tabHeaderLayout(const QStyleOptionTab* option, const QWidget* widget, QRect* textRect,
                                       QRect* iconRect) const
{
    ModernStyle::tabHeaderLayout(option, widget, textRect, iconRect);
}

} // namespace Pelor::Style
