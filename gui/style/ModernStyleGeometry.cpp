#include "gui/style/ModernStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

QRect ModernStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    return PelorStyle::subElementRect(element, option, widget);
}

QRect ModernStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                  const QWidget* widget) const
{
    return PelorStyle::subControlRect(control, option, subControl, widget);
}

int ModernStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    return PelorStyle::pixelMetric(metric, option, widget);
}

QSize ModernStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                    const QWidget* widget) const
{
    return PelorStyle::sizeFromContents(type, option, contentsSize, widget);
}

int ModernStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const
{
    return PelorStyle::styleHint(hint, option, widget, returnData);
}

void ModernStyle::tabHeaderLayout(const QStyleOptionTab*, const QWidget*, QRect* textRect, QRect* iconRect) const
{
    if (textRect)
        *textRect = QRect();
    if (iconRect)
        *iconRect = QRect();
}

} // namespace Pelor::Style
