#include "gui/style/PelorStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

void PelorStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                              const QString& text, QPalette::ColorRole textRole) const
{
    BaseStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
}

QRect PelorStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    return BaseStyle::subElementRect(element, option, widget);
}

QStyle::SubControl PelorStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                     const QPoint& pos, const QWidget* widget) const
{
    return BaseStyle::hitTestComplexControl(control, option, pos, widget);
}

QRect PelorStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                 const QWidget* widget) const
{
    return BaseStyle::subControlRect(control, option, subControl, widget);
}

int PelorStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    return BaseStyle::pixelMetric(metric, option, widget);
}

QSize PelorStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                   const QWidget* widget) const
{
    return BaseStyle::sizeFromContents(type, option, contentsSize, widget);
}

int PelorStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    return BaseStyle::styleHint(hint, option, widget, returnData);
}

int PelorStyle::layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2,
                              Qt::Orientation orientation, const QStyleOption* option, const QWidget* widget) const
{
    return BaseStyle::layoutSpacing(control1, control2, orientation, option, widget);
}

} // namespace Pelor::Style
