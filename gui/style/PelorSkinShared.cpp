/*
 * Holds helpers for drawing widgets in the skin style. FakeEnabledScope alters a style option
 * while it lives and restores it on destruction. tabLabelLayout computes where a tab's icon and
 * text go, using the shape tests here and the metrics of the style passed in.
 */
#include "gui/style/PelorSkinShared.h"

#include "gui/style/PelorStyle.h"
#include "gui/style/StyleScaling.h"

#include <QStyleOption>
#include <QTabBar>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace Pelor::Style::SkinShared {

FakeEnabledScope::FakeEnabledScope(const QStyleOption* option, const QWidget* widget)
{
    // On this return m_option stays null, which tells the destructor that there is nothing to
    // restore.
    if (!option || !widget || (option->state & QStyle::State_Enabled) || !isFakeDisabled(widget))
        return;
    // The caller's option is changed for the duration of the drawing only.
    m_option = const_cast<QStyleOption*>(option);
    // State and colour group are saved before either is changed. The option must outlive the
    // scope, since the destructor writes to it.
    m_state = m_option->state;
    m_group = m_option->palette.currentColorGroup();
    m_option->state |= QStyle::State_Enabled;
    if (m_group == QPalette::Disabled)
        m_option->palette.setCurrentColorGroup(QPalette::Active);
}

FakeEnabledScope::~FakeEnabledScope()
{
    if (!m_option)
        return;
    m_option->state = m_state;
    m_option->palette.setCurrentColorGroup(m_group);
}

QString shapeOf(const QWidget* widget)
{
    return widget ? widget->property("pelorShape").toString() : QString();
}

bool isTriangularTab(int shape)
{
    // Relies on the four triangular shapes being consecutive in QTabBar::Shape.
    return shape >= QTabBar::TriangularNorth && shape <= QTabBar::TriangularEast;
}

bool isVerticalTab(int shape)
{
    return shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast || shape == QTabBar::TriangularWest ||
           shape == QTabBar::TriangularEast;
}

TabLabelLayout tabLabelLayout(const PelorStyle& style, const QStyleOptionTab& tab, const QWidget* widget)
{
    const bool vertical = isVerticalTab(tab.shape);
    const bool triangular = isTriangularTab(tab.shape);
    const bool south = tab.shape == QTabBar::RoundedSouth || tab.shape == QTabBar::TriangularSouth;
    const QRect& r = tab.rect;
    // A vertical tab is laid out lying down at the origin: a tab 30 wide and 100 high becomes a
    // box 100 wide and 30 high.
    const QRect t = vertical ? QRect(0, 0, r.height(), r.width()) : r;

    const int vshift = style.pixelMetric(QStyle::PM_TabBarTabShiftVertical, &tab, widget);
    const int hshift = style.pixelMetric(QStyle::PM_TabBarTabShiftHorizontal, &tab, widget);
    const int vpad = style.pixelMetric(QStyle::PM_TabBarTabVSpace, &tab, widget) / 2;
    const int hpad = triangular ? 2 : style.pixelMetric(QStyle::PM_TabBarTabHSpace, &tab, widget) / 2;

    // With t.top() 0, vpad 4 and vshift 2, an unselected tab gets top -2, a south one -6. A
    // selected rounded tab drops the shift and gets -4.
    int top = t.top() - vpad + (south ? -vshift : vshift);
    const int bottom = t.bottom() + vpad;
    int right = t.right();
    if ((tab.state & QStyle::State_Selected) && !triangular) {
        top = t.top() - vpad;
        right = t.right() - hshift;
    }

    const int g = int(uiScale() * 4);
    // At scale 1 a missing button reserves 4, and a 16 wide button 16 + 8 = 24.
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
        // The icon may be smaller than requested, so placement and text start use its actual size.
        const QSize actual = tab.icon.actualSize(size, mode, state);
        layout.icon = QRect(t.left() + leftReserve, (top + bottom) / 2 - actual.height() / 2 + 1, actual.width(),
                            actual.height());
        // Horizontal tabs are mirrored here for right-to-left; vertical ones are not, as their
        // rectangle is in rotated coordinates.
        if (!vertical)
            layout.icon = QStyle::visualRect(tab.direction, tab.rect, layout.icon);
        leftReserve += g + actual.width();
    }
    // The larger of padding and reserve applies at each end; they are not added.
    layout.text = QRect(QPoint(t.left() + std::max(hpad, leftReserve), top),
                        QPoint(right - std::max(hpad, rightReserve), bottom));
    if (!vertical)
        layout.text = QStyle::visualRect(tab.direction, tab.rect, layout.text);
    return layout;
}

} // namespace Pelor::Style::SkinShared
