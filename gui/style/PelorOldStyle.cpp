#include "gui/style/PelorOldStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

PelorOldStyle::PelorOldStyle()
{
    setObjectName(QStringLiteral("PelorOldStyle"));
    setProperty("ResourcePath", QStringLiteral(":/OldStyle/"));
}

PelorOldStyle::~PelorOldStyle() = default;

QPalette PelorOldStyle::standardPalette() const
{
    return QProxyStyle::standardPalette();
}

void PelorOldStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                       const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QStyle::SubControl PelorOldStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                        const QPoint& pos, const QWidget* widget) const
{
    return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
}

QRect PelorOldStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                    SubControl subControl, const QWidget* widget) const
{
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

int PelorOldStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize PelorOldStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                      const QWidget* widget) const
{
    return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
}

int PelorOldStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const
{
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

bool PelorOldStyle::skinPixmap(const char*, QPixmap&) const
{
    return false;
}

QString PelorOldStyle::resourcePath() const
{
    return property("ResourcePath").toString();
}

} // namespace Pelor::Style
