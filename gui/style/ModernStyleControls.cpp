// The modern family's control elements: push-button labels, tabs with rounded
// outer corners, menus and menu bars with rounded highlights, flat header
// sections, pill-shaped scroll-bar sliders, combo-box labels with placeholder
// text, item views whose selected icons keep their colours, shaped frames,
// and the program's tool-bar panel, popup panel, colour button and tab-like
// push button.

#include "gui/style/ModernStyle.h"

#include "gui/style/ModernStyleAids.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleScaling.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QTabBar>
#include <QWidget>
#include <qdrawutil.h>

#include <algorithm>

namespace Pelor::Style {

using namespace ModernAids;

namespace ModernControls {
namespace {

QFrame::Shadow shadowOf(QStyle::State state)
{
    // QStyleOptionFrame has no field for the shadow, so it is recovered from the state bits.
    // Sunken is tested first and wins if both bits are set.
    if (state & QStyle::State_Sunken)
        return QFrame::Sunken;
    if (state & QStyle::State_Raised)
        return QFrame::Raised;
    return QFrame::Plain;
}

// An icon whose normal pixmaps also stand for the selected mode, so selected
// view items show their icons unchanged.
QIcon iconKeptWhenSelected(const QIcon& icon)
{
    QIcon result;
    for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
        // Only sizes that the icon lists are copied, for the off and the on state. The same pixmap
        // goes in twice, as normal and as selected; without the second entry Qt would derive a
        // tinted pixmap for the selected mode.
        for (const QSize& size : icon.availableSizes(QIcon::Normal, state)) {
            const QPixmap pixmap = icon.pixmap(size, QIcon::Normal, state);
            result.addPixmap(pixmap, QIcon::Normal, state);
            result.addPixmap(pixmap, QIcon::Selected, state);
        }
    }
    // An icon whose engine lists no sizes leaves the result null. The original is returned then,
    // so the item keeps its icon, though with the usual selected look.
    return result.isNull() ? icon : result;
}

} // namespace
} // namespace ModernControls

// Compound elements are built by calling back through proxy(): a tab draws its shape and label
// that way, and the complex scroll bar sends its slider here. A proxy style can so replace single
// parts. As in drawComplexControl, handled cases return, and elements without a case end at
// PelorStyle.
void ModernStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    using namespace ModernControls;
    // Besides covering the whole method, this object is asked again in the item-view case, where
    // it decides whether the widget is passed on.
    const FakeDisabledScope fakeDisabled(option, widget);
    if (!option || !painter)
        return;
    const QRect rect = option->rect;
    const QPalette& pal = option->palette;
    const bool enabled = option->state & State_Enabled;
    const bool hovered = option->state & State_MouseOver;
    const bool pressed = option->state & State_Sunken;
    const bool checked = option->state & State_On;
    const double u = uiScale();

    switch (static_cast<unsigned>(element)) {
    case CE_PushButtonLabel: {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!button)
            return;
        QRect textRect = rect;
        // Raising the top edge by one moves the vertical centre of icon and caption up by half a
        // pixel.
        textRect.setTop(rect.top() - 1);
        int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
        if (shapeOf(widget) == QLatin1String("PushWrapText"))
            flags |= Qt::TextWordWrap;
        // The hide flag removes the underline only. The ampersand is still taken out of the text,
        // because the show flag stays set beside it.
        if (!proxy()->styleHint(SH_UnderlineShortcut, button, widget))
            flags |= Qt::TextHideMnemonic;
        // The menu indicator's width is taken off before anything is centred, so icon and text are
        // centred in what remains. In right-to-left layouts the indicator is at the left, and so
        // is the cut.
        if (button->features & QStyleOptionButton::HasMenu) {
            const int indicator = proxy()->pixelMetric(PM_MenuButtonIndicator, button, widget);
            if (button->direction == Qt::RightToLeft)
                textRect.setLeft(textRect.left() + indicator);
            else
                textRect.setRight(textRect.right() - indicator);
        }
        if (button->icon.isNull()) {
            flags |= Qt::AlignHCenter;
        } else {
            // Focus, not the pointer, selects the active icon here; hovering changes the text
            // colour alone.
            const QIcon::Mode mode = !enabled                                ? QIcon::Disabled
                                     : (button->state & State_HasFocus) ? QIcon::Active
                                                                          : QIcon::Normal;
            const QPixmap pixmap = button->icon.pixmap(button->iconSize, mode, checked ? QIcon::On : QIcon::Off);
            const double ratio = pixmap.devicePixelRatioF();
            const int pw = int(pixmap.width() / ratio);
            const int ph = int(pixmap.height() / ratio);
            // Icon, a gap of 4 and text are centred as one group. In a field 100 wide with an icon
            // of 16 and text of 40, the group is 60 wide, the icon starts at 20 and the text at 20
            // + 16 + 4 = 40.
            int labelWidth = pw;
            if (!button->text.isEmpty())
                labelWidth += button->fontMetrics.boundingRect(rect, flags, button->text).width() + 4;
            QRect iconRect(textRect.x() + (textRect.width() - labelWidth) / 2,
                           textRect.y() + (textRect.height() - ph) / 2, pw, ph);
            // The place was worked out for left-to-right and is mirrored here. In the example of a
            // field from 0 to 99, an icon at 20 to 35 moves to 64 to 79, and the text then ends at
            // 60, aligned to the right.
            iconRect = visualRect(button->direction, textRect, iconRect);
            if (button->direction == Qt::RightToLeft) {
                textRect.setRight(iconRect.left() - 4);
                flags |= Qt::AlignRight;
            } else {
                textRect.setLeft(iconRect.left() + pw + 4);
                flags |= Qt::AlignLeft;
            }
            painter->drawPixmap(iconRect, pixmap);
        }
        // A disabled button does not take the highlighted text on hover, but it does when it is
        // checked or pressed.
        const QPalette::ColorRole role =
            ((enabled && hovered) || checked || pressed) ? QPalette::HighlightedText : QPalette::ButtonText;
        proxy()->drawItemText(painter, textRect, flags, pal, enabled, button->text, role);
        return;
    }
    case CE_TabBarTab: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab)
            return;
        // A tab that is not selected needs no change of font or text, so its two parts are drawn
        // from the option as given.
        if (!(tab->state & State_Selected)) {
            proxy()->drawControl(CE_TabBarTabShape, tab, painter, widget);
            proxy()->drawControl(CE_TabBarTabLabel, tab, painter, widget);
            return;
        }
        const QFont oldFont = painter->font();
        QFont bold = oldFont;
        bold.setWeight(QFont::Bold);
        painter->setFont(bold);
        QStyleOptionTab copy = *tab;
        if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
            // The option's text was cut to fit the normal font, and bold letters are wider. The
            // full text is fetched from the bar again and shortened with the bold metrics. This
            // relies on the selected tab being the bar's current one, since the text comes from
            // currentIndex().
            const int width = proxy()->subElementRect(SE_TabBarTabText, &copy, widget).width();
            copy.text = QFontMetrics(bold).elidedText(bar->tabText(bar->currentIndex()), bar->elideMode(), width);
        }
        proxy()->drawControl(CE_TabBarTabShape, &copy, painter, widget);
        proxy()->drawControl(CE_TabBarTabLabel, &copy, painter, widget);
        // No guard is used in this case, so the caller's font has to be put back by hand after
        // both parts are drawn.
        painter->setFont(oldFont);
        return;
    }
    case CE_TabBarTabShape: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab)
            return;
        PainterStateGuard guard(painter, true);
        // The clip is needed because the outline of a tab that is not the last one is drawn one
        // pixel past its rectangle on purpose; that pixel must not land on the neighbour.
        painter->setClipRect(rect);
        const QColor lineHighlight = ownColor(TabLineHighlight, pal.color(QPalette::Dark));
        const QColor lineShadow = ownColor(TabLineShadow, pal.color(QPalette::Light));
        const QColor tabShadow = ownColor(TabShadow, pal.color(QPalette::Mid));
        QColor tabColour;
        const QVariant active = widget ? widget->property("ActiveTabColor") : QVariant();
        // The type is tested before the value is read, so a property of another type, such as a
        // string naming a colour, is ignored instead of converted. An invalid colour also falls
        // back to the style's own.
        if (active.userType() == QMetaType::QColor && active.value<QColor>().isValid())
            tabColour = active.value<QColor>();
        else
            tabColour = ownColor(ActiveTabHeaderColor, pal.color(QPalette::Dark));

        // The codes can be read from the switches below: 0 has its round corners at the top, 1 at
        // the bottom, 2 at the left, and the remaining value at the right. The opposite side is
        // the base line, where the tab meets the page.
        const int side = tabSide(tab->shape);
        const bool last = tab->position == QStyleOptionTab::End || tab->position == QStyleOptionTab::OnlyOneTab;
        QRect r = rect;
        switch (side) {
        case 0: r.setBottom(r.bottom() - 1); break;
        case 1: r.setTop(r.top() + 1); break;
        case 2: r.setRight(r.right() - 1); break;
        default: r.setLeft(r.left() + 1); break;
        }
        if (!last) {
            // The edge towards the next tab moves one pixel outside the clip, so its line
            // disappears and the next tab's first line divides the two. The last tab, or a single
            // one, keeps its own closing line.
            if (side <= 1)
                r.setRight(r.right() + 1);
            else
                r.setBottom(r.bottom() + 1);
        }
        const bool selected = tab->state & State_Selected;
        painter->setPen(selected ? lineHighlight : lineShadow);
        painter->setBrush(selected ? tabColour : tabShadow);
        painter->setRenderHint(QPainter::Antialiasing, true);
        const QRectF rf = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath rounded;
        rounded.addRoundedRect(rf, scaled(4), scaled(4));
        // The half of the shape next to the base line is covered by a plain rectangle and joined
        // with the rounded one, so two corners stay round and two become square.
        QRectF half = rf;
        switch (side) {
        case 0: half.setTop(rf.center().y()); break;
        case 1: half.setBottom(rf.center().y()); break;
        case 2: half.setLeft(rf.center().x()); break;
        default: half.setRight(rf.center().x()); break;
        }
        QPainterPath plain;
        plain.addRect(half);
        QPainterPath shape = rounded.united(plain);
        shape.setFillRule(Qt::WindingFill);
        painter->drawPath(shape);

        // Smoothing is switched off for the base line, so that it covers exactly the row or column
        // where the outline has just been drawn.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(selected ? tabColour : lineHighlight, 0));
        // On a selected tab the line takes the tab's own colour and wipes out the outline there,
        // which opens the tab towards the page. It stops one pixel short at both ends to leave the
        // side lines whole. On other tabs it runs the full length in the line colour.
        const int inset = selected ? 1 : 0;
        switch (side) {
        case 0: painter->drawLine(r.left() + inset, r.bottom(), r.right() - inset, r.bottom()); break;
        case 1: painter->drawLine(r.left() + inset, r.top(), r.right() - inset, r.top()); break;
        case 2: painter->drawLine(r.right(), r.top() + inset, r.right(), r.bottom() - inset); break;
        default: painter->drawLine(r.left(), r.top() + inset, r.left(), r.bottom() - inset); break;
        }
        return;
    }
    case CE_TabBarTabLabel: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab)
            return;
        QStyleOptionTab copy = *tab;
        PainterStateGuard guard(painter, true);
        // For a vertical tab the painter is turned, so the layout can treat the tab as a
        // horizontal strip. Side 2 starts at the lower left corner and reads upwards; the other
        // side starts at the upper right corner and reads downwards.
        if (isVerticalTab(tab->shape)) {
            if (tabSide(tab->shape) == 2) {
                painter->translate(rect.x(), rect.y() + rect.height());
                painter->rotate(-90);
            } else {
                painter->translate(rect.x() + rect.width(), rect.y());
                painter->rotate(90);
            }
        }
        // The icon size is changed before tabHeaderLayout reads it from the copy; done later, the
        // text would not make room for the larger icon.
        if (parentFlagOf(widget, "rawDialogTabs"))
            copy.iconSize = QSize(int(scaled(32)), int(scaled(24)));
        QRect textRect, iconRect;
        tabHeaderLayout(&copy, widget, &textRect, &iconRect);
        if (!copy.icon.isNull() && iconRect.isValid()) {
            const QPixmap pixmap = copy.icon.pixmap(iconRect.size(), enabled ? QIcon::Normal : QIcon::Disabled,
                                                    (copy.state & State_Selected) ? QIcon::On : QIcon::Off);
            painter->drawPixmap(iconRect.topLeft(), pixmap);
        }
        int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
        if (!proxy()->styleHint(SH_UnderlineShortcut, option, widget))
            flags |= Qt::TextHideMnemonic;
        // The shift of three is applied in the turned coordinates, so in a vertical tab it moves
        // the caption sideways, not up. It is a fixed number that does not follow the scale.
        proxy()->drawItemText(painter, textRect.translated(0, -3), flags, copy.palette, enabled, copy.text,
                              (copy.state & State_Selected) ? QPalette::HighlightedText : QPalette::WindowText);
        return;
    }
    case CE_MenuItem: {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item)
            return;
        PainterStateGuard guard(painter, true);
        const QColor back = pal.color(QPalette::Window).lighter(103);
        const Qt::LayoutDirection dir = item->direction;
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            painter->fillRect(rect, back);
            const int m = int(scaled(5));
            // The line starts after the margin, or after the title with a margin on both sides.
            // With a margin of 5 and a title 40 wide it starts at 5 + 5 + 40 = 50 from the left,
            // and visualRect mirrors it for right-to-left menus.
            int start = m;
            if (!item->text.isEmpty()) {
                const QRect textRect = visualRect(dir, rect, rect.adjusted(m, 0, -m, 0));
                proxy()->drawItemText(painter, textRect, Qt::AlignLeft | Qt::AlignVCenter, pal, enabled, item->text,
                                      QPalette::Text);
                start += m + item->fontMetrics.horizontalAdvance(item->text);
            }
            const int y = rect.center().y();
            const QRect line = visualRect(dir, rect, QRect(QPoint(rect.left() + start, y),
                                                           QPoint(rect.right() - (m - 2), y)));
            painter->setPen(ownColor(MenuAndComboboxSplittersColor));
            painter->drawLine(line.left(), y, line.right(), y);
            return;
        }
        const QString shape = shapeOf(widget);
        const bool toolMenu = shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton") ||
                              shape == QLatin1String("IconMenu");
        // A disabled item under the pointer does not count as selected, so it keeps the plain
        // background, text and icon.
        const bool selected = (item->state & State_Selected) && enabled;
        painter->fillRect(rect, selected ? ownColor(MenuItemHighlight, pal.color(QPalette::Dark)) : back);
        const int small = proxy()->pixelMetric(PM_SmallIconSize, option, widget);
        // The column is what the icon is centred in and what the text starts after. In a tool menu
        // with maxIconWidth 20, a scaled(4) of 4 and small icons of 16, it is 16 wide; in an
        // ordinary menu the same item gets 20, and never less than scaled(14).
        const int column = toolMenu ? std::max(item->maxIconWidth - int(scaled(4)), small)
                                    : std::max(item->maxIconWidth, int(scaled(14)));
        const bool isChecked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
        // A checkable item without an icon gets a mark whether it is checked or not, and the
        // primitive reads the difference from the copied option. An item with an icon shows its
        // checked state by a square behind the icon instead, and nothing when unchecked.
        if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->icon.isNull()) {
            const int side = int(scaled(12)) + 1;
            QStyleOptionMenuItem mark = *item;
            mark.rect = visualRect(dir, rect,
                                   QRect(rect.left() + int(scaled(2)), (rect.top() + rect.bottom()) / 2 - side / 2,
                                         side, side));
            if (selected)
                mark.state |= State_MouseOver;
            proxy()->drawPrimitive(PE_IndicatorMenuCheckMark, &mark, painter, widget);
        } else if (isChecked) {
            const int side = toolMenu ? std::max(item->maxIconWidth - int(scaled(4)), small) : item->maxIconWidth;
            const int c = int(scaled(1));
            const QRect square = visualRect(
                dir, rect,
                QRect(rect.left(), (rect.top() + rect.bottom()) / 2 - side / 2, side, side).adjusted(c, c, -c, -c));
            const QColor window = pal.color(QPalette::Window);
            const QColor highlight = ownColor(ToolButtonHighlight, pal.color(QPalette::Dark));
            QColor fill = mixColors(window, highlight, 85);
            QColor line = mixColors(window, highlight, 40);
            // On the highlighted row the square is half transparent, so the highlight shows
            // through it.
            fill.setAlphaF(selected ? 0.5 : 1.0);
            painter->setPen(line);
            painter->setBrush(fill);
            painter->drawRect(square);
        }
        // The icon comes after the square, or the fill would hide it.
        if (!item->icon.isNull()) {
            const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Active : QIcon::Normal;
            const QPixmap pixmap = item->icon.pixmap(QSize(small, small), mode, isChecked ? QIcon::On : QIcon::Off);
            const QRect columnRect = visualRect(dir, rect, QRect(rect.left(), rect.top(), column, rect.height()));
            const QSize size = pixmap.size() / pixmap.devicePixelRatioF();
            painter->drawPixmap(alignedRect(dir, Qt::AlignCenter, size, columnRect), pixmap);
        }
        painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
        // The right side keeps tabWidth plus scaled(15) free for the shortcut. In a row from 0 to
        // 199 with a tabWidth of 50 and a scaled(15) of 15, the caption ends at 134 and the
        // shortcut takes 138 to 199.
        QRect textRect(QPoint(rect.left() + column + int(scaled(3)), rect.top() + int(scaled(2))),
                       QPoint(rect.right() - (item->tabWidth + int(scaled(15))), rect.bottom() - int(scaled(2))));
        int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
        if (!proxy()->styleHint(SH_UnderlineShortcut, option, widget))
            flags |= Qt::TextHideMnemonic;
        QString text = item->text;
        // The text is split at the first tab character: the caption stands before it and the
        // shortcut after it. The shortcut is drawn before the font is set, so the bold face of a
        // default item reaches the caption alone.
        const int tab = text.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            const QRect shortcut(QPoint(textRect.right() + 4, textRect.top()), QPoint(rect.right(), textRect.bottom()));
            painter->drawText(visualRect(dir, rect, shortcut), flags, text.mid(tab + 1));
            text = text.left(tab);
        }
        QFont font = item->font;
        if (item->menuItemType == QStyleOptionMenuItem::DefaultItem)
            font.setWeight(QFont::Bold);
        painter->setFont(font);
        painter->drawText(visualRect(dir, rect, textRect), flags, text);
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
            // The arrow is a square of half the row height, less a small margin. In a row 24 high
            // and ending at 199, the side is 10 and the square takes 186 to 195. Right-to-left
            // menus need both steps, the mirrored place and the other arrow.
            const int side = (rect.height() - 4) / 2;
            QStyleOptionMenuItem arrow = *item;
            arrow.rect = visualRect(dir, rect,
                                    QRect(rect.right() - 4 - side + 1, (rect.top() + rect.bottom()) / 2 - side / 2,
                                          side, side));
            proxy()->drawPrimitive(dir == Qt::RightToLeft ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight, &arrow,
                                   painter, widget);
        }
        return;
    }
    case CE_MenuBarItem: {
        PainterStateGuard guard(painter, true);
        const bool selected = (option->state & State_Selected) && enabled;
        if (selected) {
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(pal.color(QPalette::Highlight));
            painter->setBrush(pal.color(QPalette::Highlight));
            painter->drawRoundedRect(rect, scaled(4), scaled(4));
        } else {
            painter->fillRect(rect, pal.color(QPalette::Window));
        }
        // The background does not depend on the option's type and is painted before this test.
        // Only the caption needs the menu item.
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            painter->setPen((selected || hovered || pressed || checked) ? ownColor(TabSelectedTextColor)
                                                                          : pal.color(QPalette::Text));
            const int m = int(scaled(5));
            painter->drawText(rect.adjusted(m, 0, -m, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                              item->text);
        }
        return;
    }
    case CE_HeaderSection: {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (!header)
            return;
        PainterStateGuard guard(painter);
        const QColor border = ownColor(WindowBorder);
        const QColor base = ownColor(WindowBase);
        const bool horizontal = header->orientation == Qt::Horizontal;
        // A section's outline starts one pixel before its rectangle, so that it falls on the
        // closing line of the section before and neighbours share one line. With sections 100
        // wide, the first ends at pixel 99 and the second starts its outline there. Vertical
        // headers do the same at the top edge through v.
        const int d = horizontal && header->position != QStyleOptionHeader::OnlyOneSection ? 1 : 0;
        const int v = horizontal ? 0 : 1;
        const QRect section(QPoint(rect.left() - d, rect.top() - v), QPoint(rect.right() - 1, rect.bottom() - 1));
        painter->setBrush(base);
        // In this variant the box is outlined in its own fill colour, so it shows no frame. Two
        // lines are then added, below and at the right, on the last row and column of the section.
        if (parentFlagOf(widget, "noDownBorder")) {
            painter->setPen(base);
            painter->drawRect(section);
            painter->setPen(border);
            painter->drawLine(section.left(), section.bottom() + 1, section.right() + 1, section.bottom() + 1);
            painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        } else {
            painter->setPen(border);
            painter->drawRect(section);
            painter->setPen(base);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRect(QPoint(rect.left() + 1 - d, rect.top() + (horizontal ? 1 : 0)),
                                    QPoint(rect.right() - 2, rect.bottom() - 2)));
        }
        return;
    }
    case CE_HeaderLabel: {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (!header)
            return;
        const int align = parentFlagOf(widget, "noDownBorder") ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                                               : int(Qt::AlignCenter);
        // Pen and font are not set here, so the label takes those that the caller left on the
        // painter.
        painter->drawText(rect, align, header->text);
        return;
    }
    case CE_ScrollBarAddLine:
    // Returning at once is what keeps the bars without arrow buttons. Without these labels the
    // elements would go on to PelorStyle.
    case CE_ScrollBarSubLine: return;
    case CE_ScrollBarSlider: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            return;
        PainterStateGuard guard(painter);
        QColor fill = ownColor(ScrollSliderColor);
        // No test for the active sub-control is needed here, because the complex scroll bar has
        // already removed the mouse-over bit when the pointer is elsewhere on the bar.
        if (hovered)
            fill = fill.lighter((pressed || checked) ? 120 : 110);
        painter->setPen(ownColor(SliderFrame, pal.color(QPalette::Active, QPalette::Mid)));
        painter->setBrush(fill);
        // The smoothing hint is remembered and put back by hand at the end of this case.
        const bool wasAntialiased = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, true);
        QRect r;
        if (bar->orientation == Qt::Horizontal) {
            // Two pixels stay free at the ends and one along each side, where the bar's border
            // lines run. When a flag drops a border line, the pill takes that pixel too.
            r = QRect(QPoint(rect.left() + 2, rect.top() + 1),
                      QPoint(rect.right() - 2, rect.bottom() - (flagOf(widget, "noDownBorder") ? 0 : 1)));
        } else {
            r = QRect(QPoint(rect.left() + (flagOf(widget, "noScrollLeftBorder") ? 0 : 1), rect.top() + 2),
                      QPoint(rect.right() - (flagOf(widget, "noScrollRightBorder") ? 0 : 1), rect.bottom() - 2));
        }
        const QRectF pill = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
        // The radius is nearly half the shorter side, which makes the ends round in both
        // directions. A pill 10 thick gets (10 - 0.5) / 2 = 4.75. The lower limit of 0 covers a
        // slider too thin to leave a positive size after the insets.
        const double radius = std::max(0.0, (std::min(pill.height(), pill.width()) - 0.5) / 2);
        painter->drawRoundedRect(pill, radius, radius);
        painter->setRenderHint(QPainter::Antialiasing, wasAntialiased);
        return;
    }
    case CE_ComboBoxLabel: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (!combo)
            return;
        PainterStateGuard guard(painter, true);
        QRect edit = proxy()->subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
        // The clip is set from the whole field, before the icon narrows edit, so it covers the
        // icon as well as the text.
        painter->setClipRect(edit);
        if (!combo->currentIcon.isNull()) {
            const QPixmap pixmap =
                combo->currentIcon.pixmap(combo->iconSize, enabled ? QIcon::Normal : QIcon::Disabled);
            // The icon's slot is 4 wider than the icon, in which it is centred; a 16 wide icon
            // gets 20. The same sum is taken off the text's field below, so both places must
            // change together.
            const QRect iconRect = visualRect(combo->direction, edit,
                                              QRect(edit.left(), edit.top(), combo->iconSize.width() + 4,
                                                    edit.height()));
            if (combo->editable)
                painter->fillRect(iconRect, pal.color(QPalette::Window));
            const QSize size = pixmap.size() / pixmap.devicePixelRatioF();
            painter->drawPixmap(alignedRect(combo->direction, Qt::AlignCenter, size, iconRect), pixmap);
            // The text takes the rest of the field beside the icon; moving the
            // whole field instead would centre the text under the arrow.
            if (combo->direction == Qt::RightToLeft)
                edit.setRight(edit.right() - (combo->iconSize.width() + 4));
            else
                edit.setLeft(edit.left() + combo->iconSize.width() + 4);
        }
        // An editable combo shows its text in its own line edit, so drawing it here would double
        // it. A field under 9 pixels wide is left without text.
        if (combo->editable || edit.width() < 9)
            return;
        if (!combo->currentText.isEmpty()) {
            // Otherwise the text takes the button text of the combo's own
            // palette, as a widget's painter would start with, rather than
            // whatever pen the caller's painter happens to carry.
            if (enabled && (hovered || pressed || checked))
                painter->setPen(ownColor(TabSelectedTextColor));
            else
                painter->setPen(pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
            const bool leftAlign = flagOf(widget, "leftTextAlign");
            const QFontMetrics fm = widget ? widget->fontMetrics() : combo->fontMetrics;
            const QString text = fm.elidedText(combo->currentText, Qt::ElideRight, edit.width());
            // The text moves by 5 when it is aligned left and by 1 when centred, and the sign
            // turns the shift round for right-to-left combos.
            const int move = leftAlign ? 5 : 1;
            const QRect textRect = edit.translated(combo->direction == Qt::RightToLeft ? -move : move, 0);
            painter->drawText(textRect, leftAlign ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter),
                              text);
            return;
        }
        // Reached only when there is no current text. An unset property converts to an empty
        // string, which draws nothing.
        const QString placeholder = widget ? widget->property("PlaceholderText").toString() : QString();
        if (!placeholder.isEmpty()) {
            painter->setPen(pal.color(QPalette::Disabled, QPalette::WindowText));
            painter->drawText(edit.translated(1, 0), Qt::AlignCenter, placeholder);
        }
        return;
    }
    case CE_ItemViewItem: {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (!item)
            return;
        // When the scope has taken effect, the widget is held back and the base class paints from
        // the option alone.
        const QWidget* target = fakeDisabled.applied() ? nullptr : widget;
        // Items without an icon skip the copy and the rebuilding of the icon, which would
        // otherwise be repeated each time the item is painted.
        if (item->icon.isNull()) {
            QCommonStyle::drawControl(element, option, painter, target);
            return;
        }
        QStyleOptionViewItem copy = *item;
        copy.icon = iconKeptWhenSelected(item->icon);
        QCommonStyle::drawControl(element, &copy, painter, target);
        return;
    }
    case CE_ShapedFrame: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (!frame)
            return;
        const QFrame::Shadow shadow = shadowOf(option->state);
        const bool shaded = shadow != QFrame::Plain;
        const bool sunken = shadow == QFrame::Sunken;
        const QColor colour = pal.color(QPalette::Active, QPalette::Midlight);
        // Frames normally scale their line widths with the interface. This flag keeps the widths
        // exactly as the frame has set them.
        const bool ignoreScale = flagOf(widget, "IgnoreScale");
        const int lineWidth = ignoreScale ? frame->lineWidth : roundHalfAway(scaled(frame->lineWidth));
        const int midWidth = ignoreScale ? frame->midLineWidth : roundHalfAway(scaled(frame->midLineWidth));
        // Each label returns by itself, and a shape without a label, such as QFrame::NoFrame,
        // draws nothing and does not reach PelorStyle.
        switch (frame->frameShape) {
        case QFrame::Box:
            if (shaded)
                qDrawShadeRect(painter, rect, pal, sunken, lineWidth, midWidth);
            else
                qDrawPlainRect(painter, rect, colour, lineWidth);
            return;
        case QFrame::Panel: {
            const QString shape = shapeOf(widget);
            if (isRoundedShape(shape)) {
                QBrush fill;
                // The result tells whether the shape has a fill. If not, a null pointer is passed
                // on and qDrawStylePanel gets no brush.
                const bool hasFill = roundedShapeFill(shape, pal, fill);
                qDrawStylePanel(painter, rect, pal, shadow, lineWidth, hasFill ? &fill : nullptr,
                                roundHalfAway(scaled(6)));
            } else if (shaded) {
                qDrawShadePanel(painter, rect, pal, sunken, lineWidth);
            } else {
                qDrawPlainRect(painter, rect, colour, lineWidth);
            }
            return;
        }
        case QFrame::WinPanel:
            if (shaded)
                qDrawWinPanel(painter, rect, pal, sunken);
            else
                qDrawPlainRect(painter, rect, colour, lineWidth);
            return;
        // The widget's own style is asked before the proxy, so a style set on that single widget
        // decides how its panel looks.
        case QFrame::StyledPanel:
            (widget ? widget->style() : proxy())->drawPrimitive(PE_Frame, option, painter, widget);
            return;
        case QFrame::HLine:
        case QFrame::VLine: {
            const bool horizontal = frame->frameShape == QFrame::HLine;
            PainterStateGuard guard(painter);
            // This flag selects a line one pixel in from the top or left edge, with the unscaled
            // width, instead of one through the middle. It is tested before "needToHide", so a
            // frame with both flags is still drawn.
            if (flagOf(widget, "Crutch")) {
                painter->setPen(QPen(colour, frame->lineWidth));
                if (horizontal)
                    painter->drawLine(rect.left(), rect.top() + 1, rect.right() + 1, rect.top() + 1);
                else
                    painter->drawLine(rect.left() + 1, rect.top(), rect.left() + 1, rect.bottom() + 1);
                return;
            }
            if (flagOf(widget, "needToHide"))
                return;
            QPoint p1, p2;
            if (horizontal) {
                // The line runs through the middle in whole numbers: a frame 5 high has it at y +
                // 2.
                p1 = QPoint(rect.x(), rect.y() + rect.height() / 2);
                p2 = QPoint(rect.x() + rect.width(), p1.y());
            } else {
                p1 = QPoint(rect.x() + rect.width() / 2, rect.y());
                p2 = QPoint(p1.x(), rect.y() + rect.height());
            }
            if (shaded) {
                qDrawShadeLine(painter, p1, p2, pal, sunken, lineWidth, midWidth);
            } else {
                painter->setPen(QPen(colour, lineWidth));
                painter->drawLine(p1, p2);
            }
            return;
        }
        default: return;
        }
    }
    case CE_PelorToolBarPanel: {
        const auto* panel = qstyleoption_cast<const StyleOptionToolBarPanel*>(option);
        if (!panel)
            return;
        PainterStateGuard guard(painter, true);
        QRect r = widget ? widget->contentsRect() : rect;
        // A strip of five scaled units at the bottom of the widget stays unpainted by this panel.
        r.setBottom(r.bottom() - int(5 * u));
        const QColor window = pal.color(QPalette::Active, QPalette::Window);
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addRoundedRect(QRectF(r), 4, 4);
        painter->setPen(window);
        painter->setBrush(window);
        painter->drawPath(path);
        // The handle is drawn over the finished panel, and an invalid rectangle from
        // subElementRect means that there is none to draw. The new option copies just the base
        // part of the panel's option, such as state and palette.
        if (panel->handle) {
            QStyleOption handle = *panel;
            handle.rect = proxy()->subElementRect(SE_ToolBarHandle, panel, widget);
            if (handle.rect.isValid())
                proxy()->drawPrimitive(PE_IndicatorToolBarHandle, &handle, painter, widget);
        }
        return;
    }
    case CE_PelorPopupPanel: {
        PainterStateGuard guard(painter, true);
        const QSize size = widget ? widget->size() : rect.size();
        // QRect corners are inclusive, so a widget 200 wide gives a panel from 0 to 195, that is
        // 196 pixels, with 4 left free at the right and at the bottom.
        const QRect panel(QPoint(0, 0), QPoint(size.width() - 5, size.height() - 5));
        // The toolkit's drop shadow is drawn by the window system here; only
        // the panel itself is painted.
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(extendedColor(WindowBorder));
        painter->setBrush(extendedColor(ViewportBackground));
        painter->drawRoundedRect(QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        return;
    }
    case CE_PelorColorButton: {
        const auto* button = qstyleoption_cast<const StyleOptionColorButton*>(option);
        if (!button)
            return;
        PainterStateGuard guard(painter, true);
        const int p = roundHalfAway(u);
        const QPalette& widgetPalette = widget ? widget->palette() : pal;
        // The widget's own palette and enabled state are preferred to those in the option, which
        // serve only when no widget is given.
        const bool disabled = widget ? !widget->isEnabled() : !enabled;
        const double radius = 4 * u;
        const QRectF whole(rect);
        painter->setRenderHint(QPainter::Antialiasing, true);
        if (button->framed) {
            // Disabled wins over the button's colour, so a disabled button never shows it. A
            // button without a colour gets a pattern, which cannot be mistaken for a plain colour.
            const QBrush fill = disabled           ? QBrush(widgetPalette.color(QPalette::Window))
                                : button->hasColor ? QBrush(button->color)
                                                   : QBrush(patternPixmap(0));
            painter->setPen(QPen(widgetPalette.color(QPalette::Active, QPalette::Mid), p));
            painter->setBrush(fill);
            // The inner line lies just inside the outer one. With p at 1 its path is at 1.5 and
            // its stroke covers 1 to 2, while the outer stroke covers 0 to 1. The outer line is
            // drawn later, and when focused it is 2 wide and hides the inner one.
            const double in = 1.5 * p;
            painter->drawRoundedRect(whole.adjusted(in, in, -in, -in), radius, radius);
            const bool focused = button->state & State_HasFocus;
            const double width = focused ? 2 : p;
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(focused ? ownColor(OnKeyBoardFocusColor) : ownColor(SpinBoxFrameColor), width));
            const double h = width / 2;
            painter->drawRoundedRect(whole.adjusted(h, h, -h, -h), radius + width, radius + width);
        } else {
            painter->setPen(QPen(disabled ? QColor(Qt::gray) : QColor(Qt::black), p));
            painter->setBrush(Qt::NoBrush);
            const double h = p / 2.0;
            const QRectF outline = whole.adjusted(h, h, -h, -h);
            painter->drawRoundedRect(outline, radius, radius);
            const QBrush fill = disabled           ? QBrush(widgetPalette.color(QPalette::Window))
                                : button->hasColor ? QBrush(button->color)
                                                   : QBrush(Qt::gray, Qt::DiagCrossPattern);
            QPainterPath inner;
            // The swatch starts two units inside the outline's path, so a thin gap separates the
            // line from the colour.
            inner.addRoundedRect(outline.adjusted(2, 2, -2, -2), radius, radius);
            painter->fillPath(inner, fill);
        }
        if (button->dashed) {
            const double in = 2 * p + 0.5;
            const QRectF r = whole.adjusted(in, in, -in, -in);
            const double rr = radius - (p / 2.0 + 0.5);
            painter->setBrush(Qt::NoBrush);
            // A solid white line is drawn first and the dashed pen over the same path, so the gaps
            // between the dashes are white and the outline stays visible on dark colours.
            QPen white = button->pen;
            white.setStyle(Qt::SolidLine);
            white.setColor(Qt::white);
            painter->setPen(white);
            painter->drawRoundedRect(r, rr, rr);
            QPen dash = button->pen;
            // The offset moves the dashes along the outline; a caller that repaints with a
            // changing value makes them travel.
            dash.setDashOffset(button->dashOffset);
            painter->setPen(dash);
            painter->drawRoundedRect(r, rr, rr);
        }
        return;
    }
    case CE_PelorStyledTabButton: {
        const auto* button = qstyleoption_cast<const StyleOptionStyledTabButton*>(option);
        if (!button)
            return;
        PainterStateGuard guard(painter, true);
        const QPalette& widgetPalette = widget ? widget->palette() : pal;
        const bool onBase = widget && widget->backgroundRole() == QPalette::Base;
        painter->fillRect(rect, widgetPalette.color(onBase ? QPalette::Base : QPalette::Window));
        const int p = roundHalfAway(u);
        QPen pen(ownColor(TabLineHighlight, pal.color(QPalette::Dark)), p, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->translate(rect.topLeft());
        // Here q is half the pen, e is one and a half pens, and d is the diameter of the corner
        // arcs. Adding q or e to an edge keeps the strokes whole inside the button.
        const double w = rect.width(), h = rect.height(), q = p / 2.0, e = 1.5 * p, d = 10 * u;
        if (button->checked || button->marker) {
            // The outline runs from the lower left foot up, over the top and down to the lower
            // right foot, and is not closed below. Each line ends where the next arc starts. With
            // p and u at 1 and a width of 100, the left side rises at 1.5 to y 5.5, the arc ends
            // at 6.5, and the top runs on to 93.5.
            QPainterPath path(QPointF(q, h - q));
            path.lineTo(e, h - q);
            path.lineTo(e, q + 5 * u);
            path.arcTo(QRectF(e, q, d, d), 180, -90);
            path.lineTo(w - e - 5 * u, q);
            path.arcTo(QRectF(w - e - d, q, d, d), 90, -90);
            path.lineTo(w - e, h - q);
            path.lineTo(w - q, h - q);
            QPen outline = pen;
            // A button that is marked but not checked gets the same outline in dashes.
            if (!button->checked)
                outline.setStyle(Qt::DashLine);
            painter->setPen(outline);
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(path);
        }
        // The line below is left out for a checked button, which then looks open towards the page
        // under it, like a selected tab.
        if (!button->checked) {
            painter->setPen(pen);
            painter->drawLine(QPointF(q, h - q), QPointF(w - q, h - q));
        }
        // The caption is laid out in rect itself, so the shift has to be undone first. Otherwise
        // the offset would be applied twice.
        painter->translate(-rect.topLeft());
        QFont font = button->font;
        font.setWeight(button->checked ? QFont::Bold : QFont::Normal);
        painter->setFont(font);
        // QApplication::style() needs a QApplication. If the running application object is of
        // another kind, or there is none, the cast gives null and this style draws the text
        // itself.
        const QStyle* textStyle = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style()
                                                                                           : this;
        textStyle->drawItemText(painter, rect, Qt::AlignCenter, pal, button->enabled, button->caption,
                                QPalette::ButtonText);
        return;
    }
    default: break;
    }
    PelorStyle::drawControl(element, option, painter, widget);
}

} // namespace Pelor::Style
