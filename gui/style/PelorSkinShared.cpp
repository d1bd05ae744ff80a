#include "gui/style/PelorSkinShared.h"

#include "gui/style/PelorStyle.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleScaling.h"

#include <QStyleOption>
#include <QTabBar>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace Pelor::Style::SkinShared {

QColor currentBackground(const QStyleOption& option, const QWidget* widget)
{
    return option.palette.color(widget ? widget->backgroundRole() : QPalette::Window);
}

QColor separatorShade(const QStyleOption& option, const QWidget* widget)
{
    return mixColors(currentBackground(option, widget), option.palette.color(QPalette::Window).darker(178), 50);
}

TabLabelLayout tabLabelLayout(const PelorStyle& style, const QStyleOptionTab& tab, const QWidget* widget)
{
    const bool vertical = isVerticalTab(tab.shape);
    const bool triangular = isTriangularTab(tab.shape);
    const bool south = tab.shape == QTabBar::RoundedSouth || tab.shape == QTabBar::TriangularSouth;
    const QRect& r = tab.rect;
    const QRect t = vertical ? QRect(0, 0, r.height(), r.width()) : r;

    const int vshift = style.pixelMetric(QStyle::PM_TabBarTabShiftVertical, &tab, widget);
    const int hshift = style.pixelMetric(QStyle::PM_TabBarTabShiftHorizontal, &tab, widget);
    const int vpad = style.pixelMetric(QStyle::PM_TabBarTabVSpace, &tab, widget) / 2;
    const int hpad = triangular ? 2 : style.pixelMetric(QStyle::PM_TabBarTabHSpace, &tab, widget) / 2;

    int top = t.top() - vpad + (south ? -vshift : vshift);
    const int bottom = t.bottom() + vpad;
    int right = t.right();
    if ((tab.state & QStyle::State_Selected) && !triangular) {
        top = t.top() - vpad;
        right = t.right() - hshift;
    }

    const int g = int(uiScale() * 4);
    const auto reserve = [g, vertical](const QSize& button) {
        if (!button.isValid() || button.isEmpty())
            return g;
        return (vertical ? button.height() : button.width()) + 2 * g;
    };
    int leftReserve = reserve(tab.leftButtonSize);
    const int rightReserve = reserve(tab.rightButtonSize);

    TabLabelLayout layout;
    if (!tab.icon.isNull()) {
        QSize size = tab.iconSize;
        if (!size.isValid()) {
            const int extent = style.pixelMetric(QStyle::PM_SmallIconSize, &tab, widget);
            size = QSize(extent, extent);
        }
        const QIcon::Mode mode = (tab.state & QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled;
        const QIcon::State state = (tab.state & QStyle::State_Selected) ? QIcon::On : QIcon::Off;
        const QSize actual = tab.icon.actualSize(size, mode, state);
        layout.icon = QRect(t.left() + leftReserve, (top + bottom) / 2 - actual.height() / 2 + 1, actual.width(),
                            actual.height());
        if (!vertical)
            layout.icon = QStyle::visualRect(tab.direction, tab.rect, layout.icon);
        leftReserve += g + actual.width();
    }
    layout.text = QRect(QPoint(t.left() + std::max(hpad, leftReserve), top),
                        QPoint(right - std::max(hpad, rightReserve), bottom));
    if (!vertical)
        layout.text = QStyle::visualRect(tab.direction, tab.rect, layout.text);
    return layout;
}

} // namespace Pelor::Style::SkinShared
