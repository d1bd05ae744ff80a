// The skin style's control elements of push buttons, tab bars, menus, menu
// bars, combo-box labels, header sections, tool bars and tool boxes. The bars,
// grips and the program's own controls are drawn by drawBarControl first.

#include "gui/style/PelorSkinShared.h"
#include "gui/style/PelorStyle.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleScaling.h"

#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace Pelor::Style {

namespace SkinControls {
namespace {

// Gates the switch in drawControl and must stay in step with it. An element listed here without a
// case there would reach the empty default and draw nothing, while a case added there but not
// listed here would never run, because the element goes to the base style first.
bool isDrawnHere(QStyle::ControlElement element)
{
    switch (element) {
    case QStyle::CE_PushButtonBevel:
    case QStyle::CE_PushButtonLabel:
    case QStyle::CE_TabBarTab:
    case QStyle::CE_TabBarTabShape:
    case QStyle::CE_TabBarTabLabel:
    case QStyle::CE_MenuItem:
    case QStyle::CE_MenuBarItem:
    case QStyle::CE_MenuBarEmptyArea:
    case QStyle::CE_ComboBoxLabel:
    case QStyle::CE_HeaderSection:
    case QStyle::CE_ToolBar:
    case QStyle::CE_ToolBoxTabShape: return true;
    default: return false;
    }
}

// Accepts either the tab widget itself or a direct child of it, such as its tab bar. Only one
// parent level is looked at, so a tab bar nested deeper yields null. A widget without a parent
// also ends in null, since qobject_cast passes a null pointer through.
const QTabWidget* tabWidgetOf(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (const auto* tabs = qobject_cast<const QTabWidget*>(widget))
        return tabs;
    return qobject_cast<const QTabWidget*>(widget->parentWidget());
}

} // namespace
} // namespace SkinControls

// Settles an element in three stages: drawBarControl may claim it, isDrawnHere sends unlisted ones
// to the base style, and the switch paints the rest. Some cases paint a background and then call
// the base style over it, and CE_TabBarTab calls this method again for its shape and label. A case
// whose option has the wrong type or too low a version returns without painting.
void PelorStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    using namespace SkinControls;
    if (drawBarControl(element, option, painter, widget))
        return;
    if (!option || !painter)
        return;
    if (!isDrawnHere(element)) {
        BaseStyle::drawControl(element, option, painter, widget);
        return;
    }
    // An empty rectangle ends here, so the cases below can rely on a width and height of at least
    // one pixel. Elements handed to the base style above are not filtered this way.
    if (option->rect.width() < 1 || option->rect.height() < 1)
        return;

    const FakeDisabledScope fakeDisabled(option, widget);
    const QPalette& pal = option->palette;
    const QRect& r = option->rect;
    // QRect's right and bottom are inclusive, so x2 and y2 name the last pixel column and row
    // inside the rectangle: left 10 and width 100 give x2 = 109. The pixel offsets in all the
    // cases below count on this.
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    const int w = r.width(), h = r.height();
    const double s = m_scale;
    const State state = option->state;

    const QColor darkWindow = pal.color(QPalette::Window).darker(178);
    const QColor separatorShade = SkinShared::separatorShade(*option, widget);
    const QColor lightButton = pal.color(QPalette::Button).lighter(104);
    const QColor darkButton = pal.color(QPalette::Button).darker(105);

    switch (element) {
    case CE_PushButtonBevel: {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!button)
            return;
        // Only a flat button that is enabled, hovered and neither pressed nor checked gets this
        // wash of the button colour at 40 percent opacity. It has to go down before the base style
        // draws the bevel, or it would tint the finished bevel.
        if ((button->features & QStyleOptionButton::Flat) && (state & State_Enabled) && (state & State_MouseOver) &&
            !(state & (State_Sunken | State_On))) {
            QColor fill = pal.color(QPalette::Button);
            fill.setAlphaF(0.4);
            painter->fillRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)), fill);
        }
        BaseStyle::drawControl(element, option, painter, widget);
        return;
    }
    case CE_PushButtonLabel: {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!button)
            return;
        // Just buttons with this shape take the word-wrapping path below; the label of any other
        // button is left to the base style.
        if (shapeOf(widget) != QLatin1String("PushWrapText")) {
            BaseStyle::drawControl(element, option, painter, widget);
            return;
        }
        int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextWordWrap;
        if (!proxy()->styleHint(SH_UnderlineShortcut, option, widget))
            flags |= Qt::TextHideMnemonic;
        // Starts as the full button and is narrowed first by the icon and then by the menu
        // indicator, so the text wraps inside whatever width remains.
        QRect textRect = r;
        const bool shifted = state & (State_On | State_Sunken);
        const QPoint shift(proxy()->pixelMetric(PM_ButtonShiftHorizontal, option, widget),
                           proxy()->pixelMetric(PM_ButtonShiftVertical, option, widget));
        if (button->icon.isNull()) {
            flags |= Qt::AlignHCenter;
        } else {
            // A disabled button wins over a focused one, so focus changes the icon mode only while
            // the button is enabled.
            QIcon::Mode mode = QIcon::Normal;
            if (!(state & State_Enabled))
                mode = QIcon::Disabled;
            else if (state & State_HasFocus)
                mode = QIcon::Active;
            const QIcon::State iconState = (state & State_On) ? QIcon::On : QIcon::Off;
            const QPixmap pixmap = button->icon.pixmap(widget ? widget->window()->windowHandle() : nullptr,
                                                       button->iconSize, mode, iconState);
            // The pixmap's size is in device pixels while the layout is in logical ones: 32 pixels
            // at a ratio of 2 occupy 16 units. The fallback to 1.0 keeps the division below valid
            // if the ratio is not positive.
            const double ratio = pixmap.devicePixelRatio() > 0 ? pixmap.devicePixelRatio() : 1.0;
            const QSize logical(int(pixmap.width() / ratio), int(pixmap.height() / ratio));
            int labelWidth = logical.width();
            // Icon, a gap of 4 and the text are centred as one block. With w = 100, a 16 wide icon
            // and text 40 wide, labelWidth is 60, the icon covers x1 + 20 to x1 + 35 and the text
            // starts at x1 + 40. An icon without text is centred alone.
            if (!button->text.isEmpty())
                labelWidth += button->fontMetrics.boundingRect(r, flags, button->text).width() + 4;
            QRect iconRect(QPoint(x1 + (w - labelWidth) / 2, y1 + (h - logical.height()) / 2), logical);
            // Mirrors the icon's place for right-to-left layouts. This has to come before the text
            // edge is taken from iconRect, since the text then lies on the icon's other side.
            iconRect = visualRect(button->direction, r, iconRect);
            if (button->direction == Qt::RightToLeft)
                textRect.setRight(iconRect.left() - 4);
            else
                textRect.setLeft(iconRect.right() + 5);
            flags |= Qt::AlignLeft;
            // The icon is moved only after textRect has been derived from its resting place. The
            // text gets the same shift on its own below, so shifting the icon earlier would move
            // the text's icon-side edge twice.
            if (shifted)
                iconRect.translate(shift);
            painter->drawPixmap(iconRect, pixmap);
        }
        if (shifted)
            textRect.translate(shift);
        // Keeps the text clear of the menu indicator, which takes the trailing side: the right
        // edge in left-to-right layouts, the left edge otherwise.
        if (button->features & QStyleOptionButton::HasMenu) {
            const int indicator = proxy()->pixelMetric(PM_MenuButtonIndicator, option, widget);
            if (button->direction == Qt::RightToLeft)
                textRect.setLeft(textRect.left() + indicator);
            else
                textRect.setRight(textRect.right() - indicator);
        }
        proxy()->drawItemText(painter, textRect, flags, pal, state & State_Enabled, button->text,
                              QPalette::ButtonText);
        return;
    }
    case CE_TabBarTab: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab || tab->version < 3)
            return;
        // Just the selected tab of a triangular shape is drawn in bold. The bold font is set on
        // the painter because the nested label call draws with the painter's current font; the
        // guard spans both calls so that the font does not leak into later drawing.
        if ((state & State_Selected) && isTriangularTab(tab->shape)) {
            const PainterStateGuard guard(painter, true);
            QFont bold = painter->font();
            bold.setWeight(75);
            painter->setFont(bold);
            if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
                // The text is fetched again from the tab bar and elided with the bold metrics,
                // because text already shortened for the normal font could be too wide in bold or
                // cut in the wrong place. The current index stands for the tab being drawn, which
                // holds because this branch runs for the selected tab. The option is const, hence
                // the copy.
                QStyleOptionTab copy = *tab;
                const int width = subElementRect(SE_TabBarTabText, option, widget).width();
                copy.text = QFontMetrics(bold).elidedText(bar->tabText(bar->currentIndex()), bar->elideMode(),
                                                          width, Qt::TextShowMnemonic);
                drawControl(CE_TabBarTabShape, &copy, painter, widget);
                drawControl(CE_TabBarTabLabel, &copy, painter, widget);
            } else {
                drawControl(CE_TabBarTabShape, option, painter, widget);
                drawControl(CE_TabBarTabLabel, option, painter, widget);
            }
            return;
        }
        // Shape before label, as the shape fills the tab's area and would cover the text.
        drawControl(CE_TabBarTabShape, option, painter, widget);
        drawControl(CE_TabBarTabLabel, option, painter, widget);
        return;
    }
    case CE_TabBarTabShape: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab || tab->version < 3)
            return;
        // Rounded tabs take the flat look of their triangular counterparts;
        // without a shape of their own the current tab could not be told apart.
        QTabBar::Shape flat = tab->shape;
        // Qt numbers the four rounded shapes 0 to 3 and the triangular ones 4 to 7 in the same
        // order of sides, so adding TriangularNorth maps each to its counterpart: RoundedWest, 2,
        // becomes 6, TriangularWest. A value beyond both groups is not drawn.
        if (!isTriangularTab(flat)) {
            if (flat > QTabBar::RoundedEast)
                return;
            flat = QTabBar::Shape(int(flat) + int(QTabBar::TriangularNorth));
        }
        const bool first = tab->position == QStyleOptionTab::Beginning || tab->position == QStyleOptionTab::OnlyOneTab;
        const QString shape = shapeOf(widget);
        const bool border = shape == QLatin1String("BorderOver") || shape == QLatin1String("BorderNone");
        const QColor line = ownColor(TabLineHighlight, pal.color(QPalette::Dark));
        const QColor shadow = ownColor(TabLineShadow, pal.color(QPalette::Light));
        const QColor back = ownColor(TabShadow, pal.color(QPalette::Mid));
        QColor active = pal.color(QPalette::Window);
        // A dynamic property on the widget can replace the fill of the selected tab. An unset
        // property comes back as an invalid variant and leaves the palette's window colour in
        // place.
        if (widget) {
            const QVariant colour = widget->property("ActiveTabColor");
            if (colour.isValid())
                active = colour.value<QColor>();
        }
        QRect rect = r;
        // Insets the tab by the tab widget's contents margins. The top margin applies to each tab,
        // but the left one only to the first, as the later tabs do not touch the widget's left
        // edge.
        if (const QTabWidget* tabs = tabWidgetOf(widget)) {
            const QMargins margins = tabs->contentsMargins();
            rect.setTop(rect.top() + margins.top());
            if (first)
                rect.setLeft(rect.left() + margins.left());
        }
        const PainterStateGuard guard(painter);
        if (flat == QTabBar::TriangularNorth)
            rect.setBottom(rect.bottom() - 1);
        // The clip is part of the drawing. The outlines below deliberately run one pixel past it
        // on some sides to leave those sides open, so it must be set before rect is widened for
        // the first tab and must not be enlarged.
        painter->setClipRect(rect);
        QRect q;
        // Moving the left edge out by one pixel after the clip was set puts the outline's left
        // line outside it, so a first north tab with one of the two border shapes shows no left
        // line.
        if (flat == QTabBar::TriangularNorth && border && first) {
            rect.setLeft(rect.left() - 1);
            q = rect.adjusted(0, 0, -1, 0);
        } else {
            // With a one pixel pen, drawRect paints its right and bottom lines one pixel beyond
            // the QRect, which is why those edges are pulled in where the line should show. On the
            // side facing the page the line lands just outside the clip instead: for a north tab
            // whose clip ends at row 20, the bottom line falls on row 21 and vanishes. The
            // selected tab thus opens into its page.
            switch (flat) {
            case QTabBar::TriangularNorth: q = rect.adjusted(0, 0, -1, 0); break;
            case QTabBar::TriangularSouth: q = rect.adjusted(0, -1, -1, -1); break;
            case QTabBar::TriangularWest: q = rect.adjusted(0, 0, 0, -1); break;
            default: q = rect.adjusted(-1, 0, -1, -1); break;
            }
        }
        const bool selected = state & State_Selected;
        painter->setPen(selected ? line : shadow);
        painter->setBrush(selected ? active : back);
        painter->drawRect(q);
        // An unselected tab is closed again by a line along the edge facing the page: the bottom
        // for north, the top for south, the right for west and the left for east.
        if (!selected) {
            painter->setPen(line);
            switch (flat) {
            case QTabBar::TriangularNorth:
                painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
                break;
            case QTabBar::TriangularSouth: painter->drawLine(rect.left(), rect.top(), rect.right(), rect.top()); break;
            case QTabBar::TriangularWest:
                painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
                break;
            default: painter->drawLine(rect.left(), rect.top(), rect.left(), rect.bottom()); break;
            }
        }
        return;
    }
    case CE_TabBarTabLabel: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab || tab->version < 3)
            return;
        QStyleOptionTab copy = *tab;
        int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic;
        if (!proxy()->styleHint(SH_UnderlineShortcut, option, widget))
            flags |= Qt::TextHideMnemonic;
        const bool vertical = isVerticalTab(copy.shape);
        const PainterStateGuard guard(painter, vertical);
        // For vertical tabs the origin moves to a corner and the axes turn, so the label is
        // painted as if the tab were horizontal. On an east tab spanning x 10 to 33 from y 20, the
        // origin is (34, 20) and the local point (5, 3) lands at (31, 25): text runs downwards. On
        // west tabs it runs upwards from the bottom left corner.
        if (copy.shape == QTabBar::RoundedEast || copy.shape == QTabBar::TriangularEast) {
            painter->translate(x2 + 1, y1);
            painter->rotate(90);
        } else if (vertical) {
            painter->translate(x1, y2 + 1);
            painter->rotate(-90);
        }
        // The layout's rectangles are passed to the painter as they are, so for vertical tabs they
        // have to be in the turned coordinates set up above, not in those of option->rect.
        const SkinShared::TabLabelLayout layout = SkinShared::tabLabelLayout(*this, copy, widget);
        if (!copy.icon.isNull()) {
            const QIcon::Mode mode = (state & State_Enabled) ? QIcon::Normal : QIcon::Disabled;
            const QIcon::State iconState = (state & State_Selected) ? QIcon::On : QIcon::Off;
            painter->drawPixmap(layout.icon.topLeft(), copy.icon.pixmap(copy.iconSize, mode, iconState));
        }
        proxy()->drawItemText(painter, layout.text, flags, pal, state & State_Enabled, copy.text,
                              QPalette::WindowText);
        return;
    }
    case CE_MenuItem: {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item)
            return;
        const PainterStateGuard guard(painter);
        painter->setPen(pal.color(QPalette::ButtonText));
        // A highlighted but disabled item does not count as selected here, so it keeps the normal
        // background and text colour.
        const bool selected = (state & State_Selected) && (state & State_Enabled);
        const bool rtl = item->direction == Qt::RightToLeft;
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            painter->fillRect(r, pal.color(QPalette::Window).lighter(103));
            const int m = int(s * 5);
            int t = 0;
            // A titled separator writes its text first and starts the line after it. At scale 1, m
            // is 5; a title 40 wide begins at x1 + 5, t becomes 45 and the line starts at x1 + 50,
            // leaving a gap of 5. Without a title t stays 0 and the line runs from margin to
            // margin.
            if (!item->text.isEmpty()) {
                painter->setFont(item->font);
                drawItemText(painter, QRect(QPoint(x1 + m, y1), QPoint(x2 - m, y2)), Qt::AlignLeft | Qt::AlignVCenter,
                             pal, state & State_Enabled, item->text, QPalette::Text);
                t = m + item->fontMetrics.horizontalAdvance(item->text);
            }
            painter->setPen(mixColors(pal.color(QPalette::Disabled, QPalette::Window),
                                      pal.color(QPalette::Disabled, QPalette::WindowText), 50));
            const int y = (y1 + y2) / 2;
            if (rtl)
                painter->drawLine(x1 + m, y, x2 - m - t, y);
            else
                painter->drawLine(x1 + m + t, y, x2 - m, y);
            return;
        }
        const QString shape = shapeOf(widget);
        const bool iconMenu = shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton") ||
                              shape == QLatin1String("IconMenu");
        painter->fillRect(r, selected ? ownColor(MenuItemHighlight, pal.color(QPalette::Dark))
                                      : pal.color(QPalette::Window).lighter(103));
        const int smallIcon = pixelMetric(PM_SmallIconSize, option, widget);
        // Width of the column for check marks and icons, which also decides where the text starts.
        // At scale 1 with maxIconWidth 20 and small icons of 16, an icon menu gets max(16, 16) =
        // 16 and any other menu max(20, 14) = 20, so their texts start at x1 + 19 and x1 + 23.
        const int c = iconMenu ? std::max(item->maxIconWidth - int(s * 4), smallIcon)
                               : std::max(item->maxIconWidth, int(s * 14));
        const bool checkable = item->checkType != QStyleOptionMenuItem::NotCheckable;
        // Without an icon the check mark primitive is called for checked and unchecked items
        // alike, with the item's own data in the copied option. At scale 1 the mark is 13 pixels
        // high and starts 6 above the middle row, which centres it. The hover flag passes the
        // highlight on to the primitive.
        if (checkable && item->icon.isNull()) {
            QStyleOptionMenuItem mark = *item;
            const int side = int(s * 12 + 1);
            const int left = int(x1 + s * 2);
            const int top = int((y1 + y2) / 2 - s * 6);
            mark.rect = visualRect(item->direction, r, QRect(left, top, side, side));
            if (selected)
                mark.state |= State_MouseOver;
            // A checked item that has an icon shows a framed, tinted square instead of a mark. It
            // is painted before the icon, which would otherwise be covered, and is cut to the item
            // because its side can exceed the item's height.
            drawPrimitive(PE_IndicatorMenuCheckMark, &mark, painter, widget);
        } else if (checkable && item->checked) {
            const int d = iconMenu ? std::max(item->maxIconWidth - int(s * 4), smallIcon) : item->maxIconWidth;
            const QRect square = visualRect(item->direction, r, QRect(x1, y1 + (h - d) / 2, d, d)).intersected(r);
            const PainterStateGuard frameGuard(painter);
            const QColor highlight = ownColor(ToolButtonHighlight, pal.color(QPalette::Dark));
            QColor fill = mixColors(pal.color(QPalette::Window), highlight, 85);
            fill.setAlphaF((state & State_Selected) ? 0.5 : 1.0);
            painter->setBrush(fill);
            painter->setPen(mixColors(pal.color(QPalette::Window), highlight, 40));
            const int e = int(s);
            drawOutline(painter, square.left() + e, square.top() + e, square.right() - e, square.bottom() - e);
        }
        const QRect checkColumn = visualRect(item->direction, r, QRect(QPoint(x1, y1), QPoint(x1 + c - 1, y2)));
        if (!item->icon.isNull()) {
            QIcon::Mode mode = QIcon::Normal;
            if (!(state & State_Enabled))
                mode = QIcon::Disabled;
            else if (state & State_Selected)
                mode = QIcon::Active;
            const QIcon::State iconState = checkable && item->checked ? QIcon::On : QIcon::Off;
            const QPixmap pixmap = item->icon.pixmap(QSize(smallIcon, smallIcon), mode, iconState);
            const double ratio = pixmap.devicePixelRatio() > 0 ? pixmap.devicePixelRatio() : 1.0;
            const QSize logical(int(pixmap.width() / ratio), int(pixmap.height() / ratio));
            const PainterStateGuard iconGuard(painter);
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::NoBrush);
            // The icon is centred in the column rather than on the square, using its logical size
            // so that high-resolution pixmaps are not offset.
            const QPoint centre = checkColumn.center();
            painter->drawPixmap(centre.x() - logical.width() / 2, centre.y() - logical.height() / 2, pixmap);
        }
        painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
        if (!item->text.isEmpty()) {
            const PainterStateGuard textGuard(painter, true);
            // The right edge leaves room for the shortcut column. At scale 1 with x2 = 199 and
            // tabWidth 50, the text ends at 200 - 50 - 15 = 135 and the shortcut gets 135 to 199.
            QRect textRect(QPoint(x1 + int(s * 3 + c), y1 + int(s * 2)),
                           QPoint(x2 + 1 - item->tabWidth - int(s * 15), y2 - int(s * 2)));
            textRect = visualRect(item->direction, r, textRect);
            int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip |
                        Qt::TextSingleLine;
            if (!proxy()->styleHint(SH_UnderlineShortcut, option, widget))
                flags |= Qt::TextHideMnemonic;
            QFont font = item->font;
            if (item->menuItemType == QStyleOptionMenuItem::DefaultItem)
                font.setWeight(75);
            painter->setFont(font);
            QString text = item->text;
            const int tab = text.indexOf(QLatin1Char('\t'));
            // Qt menus put the shortcut after a tab character in the item's text. Applying
            // visualRect a second time undoes the mirroring of textRect, so the shortcut's place
            // can be worked out in left-to-right terms and mirrored once at the end. Without a tab
            // the whole text is drawn as the label.
            if (tab >= 0) {
                const QRect logicalText = visualRect(item->direction, r, textRect);
                const QRect shortcut = visualRect(
                    item->direction, r, QRect(logicalText.topRight(), QPoint(x2, logicalText.bottom())));
                painter->drawText(shortcut, flags, text.mid(tab + 1));
                text = text.left(tab);
            }
            painter->drawText(textRect, flags, text);
        }
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
            // Sizes the arrow from the item's height. For h = 24, k is 20 and the arrow is a 10 by
            // 10 square from x2 - 13 to x2 - 4, with 7 rows free above and below. In right-to-left
            // menus the square is mirrored and the left arrow used.
            const int k = h - 4;
            const int top = y1 + h / 2 - k / 4;
            QStyleOptionMenuItem arrow = *item;
            arrow.rect = visualRect(item->direction, r,
                                    QRect(QPoint(x2 - k / 2 - 3, top), QPoint(x2 - 4, top + k / 2 - 1)));
            drawPrimitive(rtl ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight, &arrow, painter, widget);
        }
        return;
    }
    case CE_MenuBarItem: {
        if (!(state & State_Selected) || !(state & State_Enabled)) {
            painter->fillRect(r, pal.color(QPalette::Window));
        } else {
            const PainterStateGuard guard(painter);
            painter->setPen(darkWindow);
            painter->setBrush(pal.color(QPalette::Window));
            drawOutline(painter, x1, y1, x2 - 1, y2 - 1);
            // An open or pressed item swaps the bevel: its top and left lines turn darker than the
            // button colour instead of lighter, which makes it look sunken.
            const bool down = state & (State_Sunken | State_On);
            painter->setPen(down ? pal.color(QPalette::Button).darker(118) : lightButton);
            painter->drawLine(x1 + 1, y1 + 1, x2 - 1, y1 + 1);
            painter->drawLine(x1 + 1, y1 + 2, x1 + 1, y2 - 2);
            painter->setPen(down ? pal.color(QPalette::Button).darker(114) : darkButton.darker(102));
            painter->drawLine(x1 + 1, y2 - 1, x2 - 1, y2 - 1);
            painter->drawLine(x2 - 1, y1 + 1, x2 - 1, y2 - 2);
        }
        // The base style runs last, on top of the background painted above, and just for options
        // that really are menu items.
        if (qstyleoption_cast<const QStyleOptionMenuItem*>(option))
            BaseStyle::drawControl(element, option, painter, widget);
        return;
    }
    case CE_MenuBarEmptyArea: {
        // The rest of the menu bar is painted only if the bar sits directly in a main window;
        // elsewhere the area is left untouched, without the dividing line along its bottom row.
        if (!widget || !qobject_cast<const QMainWindow*>(widget->parentWidget()))
            return;
        const PainterStateGuard guard(painter);
        painter->fillRect(r, pal.color(QPalette::Window));
        painter->setPen(pal.color(QPalette::Dark));
        painter->drawLine(x1, y2, x2, y2);
        return;
    }
    case CE_ComboBoxLabel: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (!combo)
            return;
        const PainterStateGuard guard(painter);
        QRect edit = proxy()->subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
        // The clip keeps the original edit field. The rectangle is later moved, not narrowed, to
        // make room for the icon, so it sticks out on the far side by the same amount and long
        // text is cut only by this clip.
        painter->setClipRect(edit);
        if (!combo->currentIcon.isNull()) {
            const QIcon::Mode mode = (state & State_Enabled) ? QIcon::Normal : QIcon::Disabled;
            const QPixmap pixmap = combo->currentIcon.pixmap(combo->iconSize, mode, QIcon::Off);
            // The icon's box is its width plus 4 at the leading edge, and the text moves by the
            // same amount: a 16 wide icon gets a box of 20 and pushes the text 20 pixels to the
            // right, or to the left in right-to-left layouts.
            const QRect box = alignedRect(combo->direction, Qt::AlignLeft | Qt::AlignVCenter,
                                          QSize(combo->iconSize.width() + 4, edit.height()), edit);
            if (combo->editable)
                painter->fillRect(box, pal.color(QPalette::Base));
            proxy()->drawItemPixmap(painter, box, Qt::AlignCenter, pixmap);
            const int move = combo->iconSize.width() + 4;
            if (combo->direction == Qt::RightToLeft)
                edit.translate(-move, 0);
            else
                edit.translate(move, 0);
        }
        // An editable combo box shows its text in its own line edit, so drawing it here too would
        // double it. NoRole makes drawItemText keep the painter's current pen instead of picking a
        // palette colour.
        if (!combo->currentText.isEmpty() && !combo->editable)
            proxy()->drawItemText(painter, edit.adjusted(1, 0, -1, 0),
                                  visualAlignment(combo->direction, Qt::AlignLeft | Qt::AlignVCenter), pal,
                                  state & State_Enabled, combo->currentText, QPalette::NoRole);
        return;
    }
    case CE_HeaderSection: {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (!header)
            return;
        const PainterStateGuard guard(painter);
        QColor fill = lightButton;
        QColor inner = lightButton;
        if ((state & State_Enabled) && (state & State_Sunken)) {
            fill = pal.color(QPalette::Window).darker(110);
            inner = pal.color(QPalette::Window).darker(114);
        }
        const bool horizontal = header->orientation == Qt::Horizontal;
        // Horizontal sections start their outline one pixel further left, unless there is only one
        // section, and vertical ones one pixel further up. The leading line thus falls outside the
        // section's own rectangle, on the neighbouring side.
        const int d = horizontal && header->position != QStyleOptionHeader::OnlyOneSection ? 1 : 0;
        const int v = horizontal ? 0 : 1;
        painter->setPen(darkWindow);
        drawOutline(painter, x1 - d, y1 - v, x2 - 1, y2 - 1);
        painter->setPen(inner);
        painter->setBrush(fill);
        drawOutline(painter, x1 + 1 - d, y1 + 1 - v, x2 - 2, y2 - 2);
        return;
    }
    case CE_ToolBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionToolBar*>(option);
        if (!bar)
            return;
        const QString shape = shapeOf(widget);
        if (shape == QLatin1String("TopBar") || bar->lineWidth == 0)
            return;
        if (shape == QLatin1String("ToolBar")) {
            const PainterStateGuard guard(painter, true);
            painter->setClipRect(r);
            // As with the tabs, sides are hidden by pushing their line out of the clip. Bars on
            // the left or right lose the dark top and bottom lines, top bars the top line and
            // bottom bars the bottom line. The light box is then drawn one pixel further in.
            QRect box = r;
            switch (bar->toolBarArea) {
            case Qt::LeftToolBarArea:
            case Qt::RightToolBarArea: box.adjust(0, -1, -1, 0); break;
            case Qt::TopToolBarArea: box.adjust(0, -1, -1, -1); break;
            case Qt::BottomToolBarArea: box.adjust(0, 0, -1, 0); break;
            default: break;
            }
            painter->setPen(pal.color(QPalette::Dark));
            painter->drawRect(box);
            box.adjust(1, 1, -1, -1);
            painter->setPen(pal.color(QPalette::Light));
            painter->drawRect(box);
            return;
        }
        // This path changes nothing on the painter but the pen, so saving and restoring the pen by
        // hand is enough. A return added between here and the restore would leak the last line
        // colour.
        const QPen savedPen = painter->pen();
        const QColor light = pal.color(QPalette::Window).lighter(104);
        const auto line = [painter](const QColor& colour, int ax, int ay, int bx, int by) {
            painter->setPen(colour);
            painter->drawLine(ax, ay, bx, by);
        };
        const auto pos = bar->positionOfLine;
        const bool beginning = pos == QStyleOptionToolBar::Beginning;
        const bool middle = pos == QStyleOptionToolBar::Middle;
        const bool end = pos == QStyleOptionToolBar::End;
        const bool onlyOne = pos == QStyleOptionToolBar::OnlyOne;
        // The edges depend on the dock area and on the bar's line within it. Neighbouring lines
        // meet with single light or shaded lines, while the last line gets a two pixel groove,
        // shade beside light, on the side away from the window's edge: y1 and y1 + 1 for a bottom
        // area, y2 - 1 and y2 for a top one.
        switch (bar->toolBarArea) {
        case Qt::BottomToolBarArea:
            if (middle || end)
                line(separatorShade, x1, y2, x2, y2);
            if (beginning || onlyOne) {
                line(separatorShade, x1, y2 - 1, x2, y2 - 1);
                line(light, x1, y2, x2, y2);
            }
            if (end) {
                line(separatorShade, x1, y1, x2, y1);
                line(light, x1, y1 + 1, x2, y1 + 1);
            }
            if (beginning || middle || onlyOne)
                line(light, x1, y1, x2, y1);
            break;
        case Qt::TopToolBarArea:
            // The else branch serves both the last line and a single one, and any other value too,
            // since each needs the groove at the bottom.
            if (beginning || middle) {
                line(separatorShade, x1, y2, x2, y2);
                line(light, x1, y1, x2, y1);
            } else {
                line(light, x1, y2, x2, y2);
                line(separatorShade, x1, y2 - 1, x2, y2 - 1);
                line(light, x1, y1, x2, y1);
            }
            break;
        case Qt::RightToolBarArea:
            if (middle || end)
                line(separatorShade, x2, y1, x2, y2);
            if (beginning || middle)
                line(light, x1, y1, x1, y2);
            if (end || onlyOne) {
                line(separatorShade, x1, y1, x1, y2);
                line(light, x1 + 1, y1, x1 + 1, y2);
            }
            break;
        case Qt::LeftToolBarArea:
            if (middle || end)
                line(light, x1, y1, x1, y2);
            if (end) {
                line(separatorShade, x2 - 1, y1, x2 - 1, y2);
                line(light, x2, y1, x2, y2);
            }
            if (beginning || middle || onlyOne)
                line(separatorShade, x2, y1, x2, y2);
            break;
        default: break;
        }
        painter->setPen(savedPen);
        return;
    }
    case CE_ToolBoxTabShape: {
        const auto* box = qstyleoption_cast<const QStyleOptionToolBox*>(option);
        if (!box || box->version < 2)
            return;
        const PainterStateGuard guard(painter);
        // The contour is a low run over a tenth of the width, a slanted step and a high run to the
        // other side. For a 200 by 20 box at the origin, left-to-right, the low run goes from 199
        // to 179 on row 17, the slant from (178, 17) to (161, 0), a true diagonal, and the high
        // run from 160 to 0. Right-to-left mirrors this.
        const int d = w / 10;
        QPoint p[6];
        if (box->direction == Qt::RightToLeft) {
            p[0] = QPoint(x1, y2 - 2);
            p[1] = QPoint(x1 + d, y2 - 2);
            p[2] = QPoint(p[1].x() + 1, y2 - 2);
            p[3] = QPoint(p[1].x() + y2 - y1 - 1, y1);
            p[4] = QPoint(p[3].x() + 1, y1);
            p[5] = QPoint(x2, y1);
        } else {
            p[0] = QPoint(x2, y2 - 2);
            p[1] = QPoint(x2 - d, y2 - 2);
            p[2] = QPoint(x2 - d - 1, y2 - 2);
            p[3] = QPoint(x2 - d - (y2 - y1 - 1), y1);
            p[4] = QPoint(p[3].x() - 1, y1);
            p[5] = QPoint(x1, y1);
        }
        // The same contour is repeated one row lower in the base colour as a highlight. The points
        // stop at y2 - 2, so even this second pass stays inside the rectangle.
        const QPoint down(0, 1);
        painter->setPen(darkWindow);
        painter->drawLine(p[0], p[1]);
        painter->drawLine(p[2], p[3]);
        painter->drawLine(p[4], p[5]);
        painter->setPen(pal.color(QPalette::Base));
        painter->drawLine(p[0] + down, p[1] + down);
        painter->drawLine(p[2] + down, p[3] + down);
        painter->drawLine(p[4] + down, p[5] + down);
        return;
    }
    default: break;
    }
}

} // namespace Pelor::Style
