// The default style's primitives and controls: line-edit frames, push and
// tool button panels, radio buttons, the status bar, arc-cornered tabs, menu
// items, pill-shaped scroll-bar handles, combo-box labels, and the program's
// own tool-bar panel, popup panel and before/after tab buttons.

#include "gui/style/ModernDarkShadow.h"

#include "gui/style/StyleAids.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleWidgetState.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>

#include <algorithm>

namespace Pelor::Style {

// Paints elements by switching on the element and working from the option's rectangle, state and
// palette, with named properties on the widget or its parent choosing between variants. Both
// methods return at once without an option or a painter, and both hand elements they do not list
// to ModernStyle, so a case that only returns is what keeps an element blank. Nothing is
// remembered between calls: geometry, colours and state are worked out afresh from the arguments
// and the style's own lookups. The two methods meet at menu items and tool-bar panels, where
// drawControl prepares a changed copy of the option and sends the check mark, submenu arrow or
// handle through proxy()->drawPrimitive, so a proxy style can replace those parts.
void ModernDarkShadow::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    // Nothing to draw with, or nothing to draw from.
    if (!option || !painter)
        return;
    // Lives until the function returns, so it spans every case below as well as the base-class
    // call in the default branch.
    const FakeDisabledScope fakeDisabled(option, widget);
    const double s = scale();
    const QColor focusColor = ownColor(OnKeyBoardFocusColor);

    // The cast to unsigned lets the toolkit's enumerators and the program's own PE_Pelor elements
    // stand as labels in one switch.
    switch (unsigned(element)) {
    case PE_FrameLineEdit: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (!frame)
            return;
        // Leaves before the brush is set up, so a line edit with this property gets neither a
        // frame nor a background from here.
        if (flagOf(widget, "NoFrame"))
            return;
        const PainterStateGuard guard(painter);
        painter->setBrush(flagOf(widget, "About") ? QColor(85, 85, 85) : ownColor(ButtonNormalColor));
        const bool focus = option->state & State_HasFocus;
        const QRectF r(option->rect);
        if (flagOf(widget, "qlineEditModernStyle")) {
            QPen pen(focus ? focusColor : ownColor(ComboBoxFrameColor), focus ? 2 : 1);
            pen.setCapStyle(Qt::SquareCap);
            pen.setJoinStyle(Qt::BevelJoin);
            painter->setPen(pen);
            const bool aa = painter->testRenderHint(QPainter::Antialiasing);
            painter->setRenderHint(QPainter::Antialiasing, true);
            // The inset follows the pen width. For a left edge at 0, the one-pixel pen is centred
            // on 0.5 and covers 0 to 1, while the two-pixel focus pen is centred on 1.5 and covers
            // 0.5 to 2.5. Both stay within the rectangle.
            const QRectF frameRect = focus ? r.adjusted(1.5, 1.5, -1.5, -1.5) : r.adjusted(0.5, 0.5, -0.5, -0.5);
            painter->drawRoundedRect(frameRect, 4, 4);
            painter->setRenderHint(QPainter::Antialiasing, aa);
            return;
        }
        const int w = focus ? 2 : 1;
        QPen pen(focus ? focusColor : option->palette.color(QPalette::Active, QPalette::Midlight), w);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        // Insets by half the pen so the stroke lies inside: centred on 0.5 for width 1, on 1 for
        // width 2. The divisor must be 2.0, because w is an int and 1 / 2 would give 0, putting
        // half the line outside.
        painter->drawRect(r.adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
        return;
    }
    case PE_PanelButtonCommand: {
        if (!qstyleoption_cast<const QStyleOptionButton*>(option))
            return;
        const PainterStateGuard guard(painter);
        const State state = option->state;
        QColor pen = ownColor(ComboBoxFrameColor);
        QColor brush = ownColor(ButtonNormalColor);
        // The order of the tests is the precedence: hover wins over checked, and checked over
        // pressed, so a checked button under the mouse shows the hover colours. A disabled button
        // skips all three and keeps the normal pair.
        if (state & State_Enabled) {
            if (state & State_MouseOver) {
                pen = ownColor(ButtonHoveredFrame);
                brush = ownColor(ButtonHoveredColor);
            } else if (state & State_On) {
                pen = brush = ownColor(ButtonCheckedColor);
            } else if (state & State_Sunken) {
                pen = ownColor(ButtonClickedFrame);
                brush = ownColor(ButtonClickedColor);
            }
        }
        const bool focus = state & State_HasFocus;
        // The focus pen is a fixed 2, while the ordinary pen grows with the scale. The rectangle
        // below is inset by w / 2, so a focus stroke on a left edge at 0 is centred on 1 and
        // covers 0 to 2.
        const double w = focus ? 2 : roundHalfAway(s);
        QPen framePen(focus ? focusColor : pen, w);
        painter->setPen(framePen);
        painter->setBrush(brush);
        const bool aa = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, true);
        const QRectF r = QRectF(option->rect).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        if (flagOf(widget, "RectangularPushButton"))
            painter->drawRect(r);
        else
            painter->drawRoundedRect(r, s * 4, s * 4);
        painter->setRenderHint(QPainter::Antialiasing, aa);
        return;
    }
    // Reads only fields of the base QStyleOption, which is why this case has no cast and takes
    // whatever option type the caller passes.
    case PE_PanelButtonTool: {
        const PainterStateGuard guard(painter);
        const QString shape = shapeOrParentShape(widget);
        // Truncates rather than rounds, so a scale of 1.75 still gives an inset of 1. The value is
        // used below as the thickness of the border band.
        const int c = int(s);
        const State state = option->state;
        int x1, y1, x2, y2;
        // getCoords yields inclusive corners: x2 is x1 + width - 1, not x1 + width. The offsets in
        // this case depend on that.
        option->rect.getCoords(&x1, &y1, &x2, &y2);
        const QColor dark = option->palette.color(QPalette::Dark);
        if (shape == QLatin1String("ToolButton") || shape == QLatin1String("None")) {
            // The figure handed to mixColors starts at 100, or 80 when checked, and drops by 10
            // for hover and 15 for pressed. A checked, hovered button gives 70, and one that is
            // also pressed gives 55, the lowest value possible.
            int p = (state & State_On) ? 80 : 100;
            if (state & State_MouseOver)
                p -= 10;
            if (state & State_Sunken)
                p -= 15;
            painter->setPen(extendedColor(TooLButtonBorder));
            painter->setBrush(
                mixColors(ownColor(ButtonNormalColor), ownColor(ToolButtonHighlight, dark), p));
            // QPainter strokes the right and bottom edges of a QRect one pixel past its inclusive
            // corner. For x from 0 to 19 and c = 1 the QRect ends at 18 and the outline lands on
            // 19, the button's last column.
            painter->drawRect(QRect(QPoint(x1, y1), QPoint(x2 - c, y2 - c)));
            return;
        }
        const bool rectangular = flagOf(widget, "RectangularPushButton");
        const bool hovered = (state & State_Enabled) && (state & State_MouseOver);
        // Hover counts only on an enabled button, but the checked look is kept when the button is
        // disabled.
        if (hovered || (state & State_On)) {
            const QColor border = ownColor(TooLButtonBorder, dark);
            const QColor highlight = ownColor(ToolButtonHighlight);
            const bool aa = painter->testRenderHint(QPainter::Antialiasing);
            painter->setRenderHint(QPainter::Antialiasing, true);
            // A checked button is painted in layers: first the whole area in the border colour
            // with its outlines, then, in the part shared with hover, the highlight over the
            // middle. Swapping the two would bury the highlight under the border.
            if (state & State_On) {
                painter->setPen(border);
                painter->setBrush(highlight);
                // The outlines run along the pixel centres of the button's
                // edge, so the antialiased pen stays inside its rectangle.
                const QRectF edge = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
                if (rectangular) {
                    painter->fillRect(option->rect, border);
                    painter->drawRect(edge);
                    painter->drawRect(edge.adjusted(c, c, -c, -c));
                } else {
                    QPainterPath outer;
                    outer.addRoundedRect(edge, 4, 4);
                    painter->fillPath(outer, border);
                    painter->drawPath(outer);
                    painter->drawRoundedRect(QRect(QPoint(x1 + c, y1 + c), QPoint(x2 - c - 1, y2 - c - 1)), 4, 4);
                }
            }
            // Runs for hovered and checked buttons alike. It covers the area c pixels in from the
            // edge, so on a checked button only the outer band of border colour stays visible.
            painter->setPen(highlight);
            const QRect inner = option->rect.adjusted(c, c, -c, -c);
            if (rectangular) {
                painter->fillRect(inner, highlight);
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(inner);
            } else {
                QPainterPath path;
                // x2 - x1 is already one less than the width, which leaves room for the pen. For x
                // from 0 to 19 and c = 1 the path runs from 1 to 18, and the stroke around it
                // reaches 18.5.
                path.addRoundedRect(QRectF(x1 + c, y1 + c, x2 - x1 - 2 * c, y2 - y1 - 2 * c), 4, 4);
                painter->fillPath(path, highlight);
                painter->drawPath(path);
            }
            painter->setRenderHint(QPainter::Antialiasing, aa);
        } else if (!flagOf(widget, "NoBG")) {
            painter->fillRect(option->rect, ownColor(ToolButtonBG));
        }
        // The raised outline is for buttons that are neither checked nor auto-raised and whose
        // shape is not ToolType or ToolBar. ToolButton and None never get this far, having
        // returned above with an outline of their own.
        if (shape != QLatin1String("ToolType") && shape != QLatin1String("ToolBar")
            && !(state & (State_On | State_AutoRaise))) {
            const int f = pixelMetric(PM_DefaultFrameWidth, option, widget);
            const auto group = (state & State_Enabled) ? QPalette::Active : QPalette::Disabled;
            QPen pen(option->palette.color(group, QPalette::Midlight));
            if (f > 1) {
                pen.setWidth(f / 2);
                pen.setJoinStyle(Qt::MiterJoin);
            }
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // Keeps the stroke on the last column and row. With f = 2 the pen is 1 wide, f / 4 is
            // 0 and e is 1, so the QRect ends at x2 - 1 and its right edge is stroked on x2. With
            // f = 4 the pen is 2 wide and the QRect starts at x1 + 1, so the stroke fills x1 and
            // x1 + 1.
            const int e = (f / 2 + 1) / 2;
            painter->drawRect(QRect(QPoint(x1 + f / 4, y1 + f / 4), QPoint(x2 - e, y2 - e)));
        }
        return;
    }
    case PE_IndicatorRadioButton: {
        const State state = option->state;
        const char* name;
        // Picks one picture per state. Pressed is tested before hover, so a pressed button under
        // the mouse shows the clicked picture, and a disabled one ignores both and depends only on
        // whether it is checked.
        if (state & State_Enabled) {
            if (state & State_Sunken)
                name =
                    (state & State_On) ? "skin/radiobutton-checked-clicked.svg" : "skin/radiobutton-normal-clicked.svg";
            else if (state & State_On)
                name =
                    (state & State_MouseOver) ? "skin/radiobutton-checked-hovered.svg" : "skin/radiobutton-checked.svg";
            else
                name =
                    (state & State_MouseOver) ? "skin/radiobutton-normal-hovered.svg" : "skin/radiobutton-normal.svg";
        } else {
            name =
                (state & State_On) ? "skin/radiobutton-checked-disabled.svg" : "skin/radiobutton-normal-disabled.svg";
        }
        QPixmap pixmap;
        // The pixmap is drawn at its own size from the top left corner and is not stretched to the
        // rectangle. When skinPixmap returns false the indicator is left out, but the focus ring
        // below is still drawn.
        if (skinPixmap(name, pixmap))
            painter->drawPixmap(option->rect.topLeft(), pixmap);
        if (state & State_HasFocus) {
            const PainterStateGuard guard(painter);
            const bool aa = painter->testRenderHint(QPainter::Antialiasing);
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setBrush(Qt::NoBrush);
            const QRectF ring(option->rect.x() + 1, option->rect.y() + 1, option->rect.width() - 3,
                              option->rect.height() - 3);
            // Draws the same ellipse twice. The 3 wide window-coloured stroke goes first, so the
            // 1.75 wide focus stroke over it keeps a margin of (3 - 1.75) / 2 = 0.625 on either
            // side, separating the ring from the picture.
            painter->setPen(QPen(option->palette.color(QPalette::Window), 3));
            painter->drawEllipse(ring);
            painter->setPen(QPen(focusColor, 1.75));
            painter->drawEllipse(ring);
            painter->setRenderHint(QPainter::Antialiasing, aa);
        }
        return;
    }
    case PE_PanelStatusBar: {
        const PainterStateGuard guard(painter);
        // Drops the top row, which stays unpainted. The separator line is then drawn on the first
        // remaining row, after the fill, which would otherwise cover it.
        const QRect r = option->rect.adjusted(0, 1, 0, 0);
        painter->fillRect(r, QApplication::palette().color(QPalette::Window));
        painter->setPen(option->palette.color(QPalette::Active, QPalette::Midlight));
        painter->drawLine(r.topLeft(), r.topRight());
        return;
    }
    case PE_PelorViewItemBackground:
        // The cast serves only as a type check: its result is not used, and another kind of option
        // paints nothing.
        if (qstyleoption_cast<const QStyleOptionViewItem*>(option))
            painter->fillRect(option->rect, option->palette.color(QPalette::Base));
        return;
    case PE_PelorToolButtonHover: {
        if (!qstyleoption_cast<const QStyleOptionToolButton*>(option))
            return;
        const PainterStateGuard guard(painter);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option->palette.color(QPalette::Base));
        painter->drawRoundedRect(option->rect.adjusted(1, 1, -1, -1), s * 4, s * 4);
        return;
    }
    // Draws nothing on purpose of this case; without it the element would fall to the default
    // branch and be passed to ModernStyle.
    case PE_PelorRoundedPanel: return;
    default: ModernStyle::drawPrimitive(element, option, painter, widget); return;
    }
}

// Cases that need fields beyond the base option cast it first and return without painting if the
// type does not match. CE_PelorPopupPanel has no cast, as the base fields are enough for it. Where
// a case changes an option for a nested primitive it works on a copy, so the caller's option is
// left as it was.
void ModernDarkShadow::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    // Nothing to draw with, or nothing to draw from.
    if (!option || !painter)
        return;
    const FakeDisabledScope fakeDisabled(option, widget);
    const double s = scale();

    switch (unsigned(element)) {
    case CE_TabBarTabShape: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab)
            return;
        const auto* bar = qobject_cast<const QTabBar*>(widget);
        const QWidget* parent = widget ? widget->parentWidget() : nullptr;
        const bool prefOrAll = flagOf(parent, "PrefTab") || flagOf(parent, "AllTabs");
        // Classes are recognised by their name as a string, so renaming or moving one of them to
        // another namespace makes the test false without any compile error.
        const bool pelorBar = widget && widget->inherits("Pelor::GUI::TabBar");
        const bool inFloating = pelorBar && insideClass(widget, "Pelor::GUI::FloatingDock");
        const QColor penColor = option->palette.color(QPalette::Active, QPalette::Midlight);
        const QColor header = ownColor(ActiveTabHeaderColor);
        // A valid ActiveTabColor property on the bar overrides the style's own colour for the
        // selected tab.
        const QVariant active = widgetProperty(widget, "ActiveTabColor");
        const QColor selectedColor =
            active.isValid() ? active.value<QColor>() : ownColor(TabRealBackgroundColor);
        const PainterStateGuard guard(painter);
        // The tab rectangle computed below may reach past the option's rectangle by t and b. The
        // clip cuts that overhang off, which is how the outer edge lines are hidden.
        painter->setClipRect(option->rect);
        const double r = s * 6;
        // t is how far the tab is pushed out past its outer edge: a full pixel in a TabDoc parent
        // or a floating dock, 0.7 in the program's other tab bars and 0 elsewhere. b does the same
        // for the leading edge of the first tab, but only when t is not 0.
        const double t = (flagOf(parent, "TabDoc") || inFloating) ? 1.0 : pelorBar ? 0.7 : 0.0;
        const bool first = tab->position == QStyleOptionTab::Beginning || tab->position == QStyleOptionTab::OnlyOneTab;
        const bool last = tab->position == QStyleOptionTab::End;
        const double b = (first && t > 0) ? 1.0 : 0.0;
        const QRectF o(option->rect);
        // Leaves one pixel free on the side facing the page. For a north tab of 100 by 30 at the
        // origin with t = b = 1, R spans x from -1 to 100 and y from -1 to 29, so the last row
        // stays free. South, west and east tabs apply the same rule to their own page side.
        QRectF R;
        if (isNorthTab(tab->shape))
            R = QRectF(o.x() - b, o.y() - t, o.width() + b, o.height() + t - 1);
        else if (isSouthTab(tab->shape))
            R = QRectF(o.x() - b, o.y() + 1, o.width() + b, o.height() + t - 1);
        else if (isWestTab(tab->shape))
            R = QRectF(o.x() - t, o.y() - b, o.width() + t - 1, o.height() + b);
        else
            R = QRectF(o.x() + 1, o.y() - b, o.width() + t - 1, o.height() + b);
        // Without a bar the option's position tells whether the tab is alone.
        const int count = bar ? bar->count() : (tab->position == QStyleOptionTab::OnlyOneTab ? 1 : 2);
        const bool aa = painter->testRenderHint(QPainter::Antialiasing);
        // Moves the outline onto pixel centres. In the example above Bp starts at -0.5, so its top
        // and left strokes cover -1 to 0 and are clipped away. With t = b = 0 it starts at 0.5 and
        // those strokes are visible.
        const QRectF Bp(R.x() + 0.5, R.y() + 0.5, R.width() - 1, R.height() - 1);

        // With more than one tab the header colour is laid behind this one first. The band is
        // rounded where the row ends: at the right for the last tab, at the left for the first one
        // under a PrefTab or AllTabs parent.
        if (count > 1) {
            const QRectF B(R.x(), R.y(), R.width(), R.height() - 1);
            QPainterPath band;
            double lineFrom = R.x();
            double lineTo = R.x() + R.width();
            if (last) {
                band.moveTo(B.topLeft());
                band.lineTo(B.right() - r, B.top());
                band.arcTo(QRectF(B.right() - 2 * r, B.top(), 2 * r, 2 * r), 90, -90);
                band.lineTo(B.bottomRight());
                band.lineTo(B.bottomLeft());
                // Limits the separator line to the inner side, where the last tab meets its
                // neighbour. With r = 6 it runs over the first 6 pixels only and stays clear of
                // the rounded outer corner.
                lineTo = R.x() + r;
            } else if (first && prefOrAll) {
                band.moveTo(B.bottomLeft());
                band.lineTo(B.left(), B.top() + r);
                band.arcTo(QRectF(B.left(), B.top(), 2 * r, 2 * r), -180, -90);
                band.lineTo(B.topRight());
                band.lineTo(B.bottomRight());
                lineFrom = R.x() + R.width() - r;
            } else {
                band.addRect(B);
            }
            band.closeSubpath();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->fillPath(band, header);
            painter->setPen(penColor);
            painter->drawLine(QPointF(lineFrom, R.y() + 0.5), QPointF(lineTo, R.y() + 0.5));

            // An unselected tab is finished with an open outline over the band and returns here.
            // Only the selected tab, or a tab that is alone, goes on to the filled shape further
            // down.
            if (!(tab->state & State_Selected)) {
                painter->setBrush(Qt::NoBrush);
                QPainterPath outline;
                if (prefOrAll || inFloating || !first) {
                    // The first tab is index 0 without asking the bar; the others are found by the
                    // centre of their rectangle. tabAt gives -1 when no tab is there, which then
                    // counts as lying before the current one.
                    const int index = first ? 0 : (bar ? bar->tabAt(option->rect.center()) : 0);
                    const int current = bar ? bar->currentIndex() : 0;
                    // The rounded corner faces away from the current tab. With tab 1 current, tab
                    // 3 is rounded at the right and has no left edge, while tab 0 is rounded at
                    // the left and has no right edge. This way the neighbours do not draw a second
                    // line between them.
                    if (index > current) {
                        outline.moveTo(Bp.topLeft());
                        outline.lineTo(Bp.right() - r, Bp.top());
                        outline.arcTo(QRectF(Bp.right() - 2 * r, Bp.top(), 2 * r, 2 * r), 90, -90);
                        outline.lineTo(Bp.bottomRight());
                    } else {
                        // The first tab in a floating dock takes the larger radius of 8, which
                        // matches the ellipse used for its selected shape below and the corner of
                        // the floating tool-bar panel.
                        const double rr = (first && inFloating) ? s * 8 : r;
                        outline.moveTo(Bp.bottomLeft());
                        outline.lineTo(Bp.left(), Bp.top() + rr);
                        outline.arcTo(QRectF(Bp.left(), Bp.top(), 2 * rr, 2 * rr), 180, -90);
                        outline.lineTo(Bp.topRight());
                    }
                } else {
                    outline.moveTo(Bp.bottomLeft());
                    outline.lineTo(Bp.topLeft());
                    outline.lineTo(Bp.topRight());
                }
                painter->drawPath(outline);
                painter->setRenderHint(QPainter::Antialiasing, aa);
                return;
            }
        }

        const bool selected = tab->state & State_Selected;
        painter->setPen(penColor);
        painter->setBrush(selected ? selectedColor : header);
        QPainterPath shape;
        // The shape is built from overlapping parts. Under the default odd-even rule the overlaps
        // would become holes; winding fill keeps them solid, and simplified() later merges the
        // parts so that the pen does not trace the seams inside.
        shape.setFillRule(Qt::WindingFill);
        // Starts with all corners rounded, then adds a rectangle that leaves out r pixels on the
        // outer side. For a north tab with r = 6 it covers everything from 6 down, which squares
        // the bottom corners where the tab meets the page.
        if (prefOrAll || !first) {
            shape.addRoundedRect(Bp, r, r);
            if (isNorthTab(tab->shape))
                shape.addRect(Bp.adjusted(0, r, 0, 0));
            else if (isSouthTab(tab->shape))
                shape.addRect(Bp.adjusted(0, 0, 0, -r));
            else if (isWestTab(tab->shape))
                shape.addRect(Bp.adjusted(r, 0, 0, 0));
            else
                shape.addRect(Bp.adjusted(0, 0, -r, 0));
        } else {
            // The first tab has its left corner built separately. At scale 1 the rounded rectangle
            // starts 4 pixels in and supplies the right corner, and the rectangle from 8 down
            // fills the lower part. The gap at the upper left is closed by a circle of diameter
            // 16, giving a corner of radius 8, or by a rectangle, giving a square one.
            shape.addRoundedRect(Bp.adjusted(s * 4, 0, 0, 0), r, r);
            shape.addRect(Bp.adjusted(0, s * 8, 0, 0));
            if (inFloating)
                shape.addEllipse(QRectF(Bp.x(), Bp.y(), s * 16, s * 16));
            else
                shape.addRect(Bp.adjusted(0, 0, -r, 0));
        }
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->drawPath(shape.simplified());
        // Draws over the border on the page side in the tab's own colour, so the selected tab
        // opens into the page. The line stops one pixel short at both ends to leave the side
        // borders whole, and it must come after the shape is drawn.
        if (selected) {
            painter->setPen(selectedColor);
            if (isNorthTab(tab->shape))
                painter->drawLine(QPointF(Bp.left() + 1, Bp.bottom()), QPointF(Bp.right() - 1, Bp.bottom()));
            else if (isSouthTab(tab->shape))
                painter->drawLine(QPointF(Bp.left() + 1, Bp.top()), QPointF(Bp.right() - 1, Bp.top()));
            else if (isWestTab(tab->shape))
                painter->drawLine(QPointF(Bp.right(), Bp.top() + 1), QPointF(Bp.right(), Bp.bottom() - 1));
            else
                painter->drawLine(QPointF(Bp.left(), Bp.top() + 1), QPointF(Bp.left(), Bp.bottom() - 1));
        }
        painter->setRenderHint(QPainter::Antialiasing, aa);
        return;
    }
    case CE_MenuItem: {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item)
            return;
        const PainterStateGuard guard(painter);
        const QPalette& pal = item->palette;
        const bool enabled = item->state & State_Enabled;
        const bool selected = item->state & State_Selected;
        const QColor textColor = (selected && enabled) ? pal.color(QPalette::HighlightedText)
                                                       : pal.color(QPalette::ButtonText);
        int x1, y1, x2, y2;
        item->rect.getCoords(&x1, &y1, &x2, &y2);
        const bool rtl = item->direction == Qt::RightToLeft;
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            painter->fillRect(item->rect, pal.color(QPalette::Window).lighter(103));
            // At scale 1 the line runs from x1 + 5 to x2 - 3. A title 40 pixels wide takes 5 + 40
            // = 45 more off the start, leaving a gap of 5 after the text. In a right-to-left menu
            // the same amount comes off the other end.
            const int i = int(s * 5);
            int from = x1 + i;
            int to = x2 - i + 2;
            if (!item->text.isEmpty()) {
                painter->setFont(item->font);
                drawItemText(painter, QRect(QPoint(x1 + i, y1), QPoint(x2 - i, y2)), Qt::AlignLeft | Qt::AlignVCenter,
                             pal, enabled, item->text, QPalette::Text);
                const int gap = i + item->fontMetrics.horizontalAdvance(item->text);
                if (rtl)
                    to -= gap;
                else
                    from += gap;
            }
            painter->setPen(ownColor(MenuAndComboboxSplittersColor));
            const int y = (y1 + y2) / 2;
            painter->drawLine(from, y, to, y);
            return;
        }
        // A disabled item is not highlighted even when selected, in step with the choice of text
        // colour above.
        painter->fillRect(item->rect, (selected && enabled)
                                          ? ownColor(MenuItemHighlight, pal.color(QPalette::Dark))
                                          : pal.color(QPalette::Window).lighter(103));
        const QString shape = widgetProperty(widget, "pelorShape").toString();
        const bool iconMenu = shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton")
                              || shape == QLatin1String("IconMenu");
        const int smallIcon = pixelMetric(PM_SmallIconSize, option, widget);
        // maxIconWidth is shared by the menu's items, so the labels line up whether or not an item
        // has an icon. At scale 1 with small icons of 16, a value of 24 gives 20 in an icon menu
        // and 24 otherwise; a value of 0 gives 16 and 14.
        const int checkColumn = iconMenu ? std::max(int(item->maxIconWidth - s * 4), smallIcon)
                                         : std::max(item->maxIconWidth, int(s * 14));
        const bool checkable = item->checkType != QStyleOptionMenuItem::NotCheckable;
        // A checkable item without an icon gets a check mark. One with an icon has no room for it,
        // so in an icon menu a checked item gets a framed square behind the icon instead.
        if (checkable && item->icon.isNull()) {
            QStyleOptionMenuItem check = *item;
            // The extra pixel makes the side odd, so the box sits evenly about the middle row: at
            // scale 1 it is 13 high and runs from 6 above the centre to 6 below.
            const int side = int(s * 12) + 1;
            const QRect box(x1 + int(s * 2), item->rect.center().y() - int(s * 6), side, side);
            check.rect = visualRect(item->direction, item->rect, box);
            if (selected && enabled)
                check.state |= State_MouseOver;
            proxy()->drawPrimitive(PE_IndicatorMenuCheckMark, &check, painter, widget);
        } else if (item->checked && iconMenu && !item->icon.isNull()) {
            const int side = std::max(smallIcon, int(item->maxIconWidth - s * 4));
            const int inset = int(s);
            const QRect square(x1 + inset, item->rect.center().y() - side / 2, side, side);
            const QColor window = pal.color(QPalette::Window);
            const QColor highlight = ownColor(ToolButtonHighlight, pal.color(QPalette::Dark));
            QColor fill = mixColors(window, highlight, 85);
            // Half transparent on a selected item, so the highlight already painted beneath still
            // shows through.
            fill.setAlphaF(selected ? 0.5 : 1.0);
            painter->setBrush(fill);
            painter->setPen(mixColors(window, highlight, 40));
            painter->drawRect(visualRect(item->direction, item->rect, square));
        }
        if (!item->icon.isNull()) {
            // Disabled is tested first, so a selected but disabled item keeps the disabled icon.
            const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Active : QIcon::Normal;
            const QIcon::State iconState = (checkable && item->checked) ? QIcon::On : QIcon::Off;
            const QPixmap pixmap = item->icon.pixmap(QSize(smallIcon, smallIcon), mode, iconState);
            const QRect column =
                visualRect(item->direction, item->rect, QRect(x1, y1, checkColumn, item->rect.height()));
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::NoBrush);
            drawItemPixmap(painter, column, Qt::AlignCenter, pixmap);
        }
        // At scale 1 with x from 0 to 199, a check column of 24 and a tab width of 40, the label
        // runs from 27 to 145. The shortcut then starts at 149 and goes on to 199. Rectangles here
        // are laid out left to right and mirrored by visualRect only when drawn.
        const QRect textRect(QPoint(int(x1 + s * 3 + checkColumn), int(y1 + s * 2)),
                             QPoint(int(x2 - item->tabWidth - s * 15 + 1), int(y2 - s * 2)));
        int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip | Qt::TextShowMnemonic;
        // The ampersand that marks the mnemonic is removed with either flag; this one only
        // suppresses the underline.
        if (!proxy()->styleHint(SH_UnderlineShortcut, item, widget))
            flags |= Qt::TextHideMnemonic;
        QString label = item->text;
        const int tabAt = label.indexOf(QLatin1Char('\t'));
        painter->setPen(textColor);
        // Splits the text at the first tab character: "Open\tCtrl+O" becomes the label "Open" and
        // the shortcut "Ctrl+O". Without a tab the whole text is the label.
        if (tabAt >= 0) {
            const QString shortcut = label.mid(tabAt + 1);
            label = label.left(tabAt);
            painter->setFont(item->font);
            const QRect shortcutRect(QPoint(textRect.right() + 4, textRect.top()), QPoint(x2, textRect.bottom()));
            painter->drawText(visualRect(item->direction, item->rect, shortcutRect), flags, shortcut);
        }
        // Works on a copy set after the shortcut is drawn, so the heavier weight of a default item
        // affects its label alone.
        QFont font = item->font;
        if (item->menuItemType == QStyleOptionMenuItem::DefaultItem)
            font.setWeight(75);
        painter->setFont(font);
        painter->drawText(visualRect(item->direction, item->rect, textRect), flags, label);
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
            // For an item 24 high, d is 20 and the arrow gets a square of 10 by 10 starting 7
            // below the top and ending 4 short of the right edge. In a right-to-left menu the
            // square is mirrored and the left arrow is used.
            const int d = item->rect.height() - 4;
            const int top = y1 + item->rect.height() / 2 - d / 4;
            QStyleOptionMenuItem arrow = *item;
            arrow.rect = visualRect(item->direction, item->rect,
                                    QRect(QPoint(x2 - d / 2 - 3, top), QPoint(x2 - 4, top + d / 2 - 1)));
            proxy()->drawPrimitive(rtl ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight, &arrow, painter, widget);
        }
        return;
    }
    case CE_ScrollBarAddLine:
    // The end buttons of the scroll bar stay blank; removing these labels would let ModernStyle
    // draw them.
    case CE_ScrollBarSubLine: return;
    case CE_ScrollBarSlider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider)
            return;
        const PainterStateGuard guard(painter);
        const State state = option->state;
        painter->setPen(ownColor(SliderFrame, option->palette.color(QPalette::Active, QPalette::Mid)));
        QColor fill = ownColor(ScrollSliderColor);
        // The fill changes only under the mouse: 110 lightens it by a tenth, and pressed or on
        // raises that to 120. A slider dragged with the mouse outside it keeps the plain colour.
        if (state & State_MouseOver)
            fill = fill.lighter((state & (State_Sunken | State_On)) ? 120 : 110);
        painter->setBrush(fill);
        int l, t, r, b;
        option->rect.getCoords(&l, &t, &r, &b);
        // Trims the handle across its direction of travel. A horizontal one gives up two pixels at
        // the top, a vertical one two at the right, and the border properties each give a pixel
        // back on their side.
        if (slider->orientation == Qt::Horizontal) {
            t += 2;
            if (flagOf(widget, "noDownBorder"))
                b += 1;
        } else {
            if (flagOf(widget, "noScrollLeftBorder"))
                l -= 1;
            r -= flagOf(widget, "noScrollRightBorder") ? 1 : 2;
        }
        // For a vertical handle with x from 0 to 11, r becomes 9 and the pill spans 1.5 to 10.5,
        // so its outline covers whole pixels from 1 to 11. Half of the shorter side as radius,
        // here 4.5, makes the ends fully round.
        const QRectF pill(l + 1.5, t - 0.5, r - l, b - t);
        const double radius = std::min(pill.width(), pill.height()) / 2;
        const bool aa = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->drawRoundedRect(pill, radius, radius);
        painter->setRenderHint(QPainter::Antialiasing, aa);
        return;
    }
    case CE_ComboBoxLabel: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (!combo)
            return;
        const PainterStateGuard guard(painter);
        QRect edit = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
        painter->setClipRect(edit);
        const bool enabled = combo->state & State_Enabled;
        if (!combo->currentIcon.isNull()) {
            const QPixmap pixmap =
                combo->currentIcon.pixmap(combo->iconSize, enabled ? QIcon::Normal : QIcon::Disabled);
            // The icon takes its width plus 4 from the leading side of the field. With a 16 pixel
            // icon and a field of 100, the text keeps 80, and the clip is then narrowed so that
            // the text cannot run over the icon.
            const int w = combo->iconSize.width() + 4;
            const QRect iconRect =
                alignedRect(combo->direction, Qt::AlignLeft | Qt::AlignVCenter, QSize(w, edit.height()), edit);
            if (combo->editable)
                painter->fillRect(iconRect, combo->palette.color(QPalette::Window));
            drawItemPixmap(painter, iconRect, Qt::AlignCenter, pixmap);
            if (combo->direction == Qt::RightToLeft)
                edit.setRight(edit.right() - w);
            else
                edit.setLeft(edit.left() + w);
            painter->setClipRect(edit, Qt::IntersectClip);
        }
        // An editable combo box shows its text in its own line edit, so drawing it here would
        // double it. A field narrower than 9 pixels gets no text either.
        if (combo->editable || edit.width() < 9)
            return;
        if (!combo->currentText.isEmpty()) {
            // Otherwise the text takes the button text of the combo's own
            // palette, as a widget's painter would start with, rather than
            // whatever pen the caller's painter happens to carry (black on a
            // fresh painter, lost on the dark field).
            if (enabled && (combo->state & (State_Sunken | State_On | State_MouseOver)))
                painter->setPen(ownColor(TabSelectedTextColor));
            else
                painter->setPen(combo->palette.color(enabled ? QPalette::Active : QPalette::Disabled,
                                                     QPalette::ButtonText));
            const bool leftAlign = flagOf(widget, "leftTextAlign");
            const QRect textRect = edit.translated(leftAlign ? 5 : 1, 0);
            // Elision must measure with the font in use, so the widget's metrics come first and
            // the option's serve only when there is no widget.
            const QFontMetrics metrics = widget ? widget->fontMetrics() : combo->fontMetrics;
            const QString text = metrics.elidedText(combo->currentText, Qt::ElideRight, textRect.width());
            const Qt::Alignment align = leftAlign ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter;
            // NoRole makes drawItemText keep the current pen. Passing a real role would replace
            // the colour chosen above with one from the palette.
            drawItemText(painter, textRect, int(visualAlignment(combo->direction, align)), combo->palette, enabled,
                         text, QPalette::NoRole);
            return;
        }
        // Reached only when there is no current text. The placeholder takes the disabled text
        // colour even in an enabled combo box, which sets it apart from a real choice.
        const QString placeholder = widgetProperty(widget, "PlaceholderText").toString();
        if (!placeholder.isEmpty()) {
            painter->setPen(combo->palette.color(QPalette::Disabled, QPalette::WindowText));
            drawItemText(painter, edit.translated(1, 0), int(visualAlignment(combo->direction, Qt::AlignCenter)),
                         combo->palette, enabled, placeholder, QPalette::NoRole);
        }
        return;
    }
    case CE_PelorToolBarPanel: {
        const auto* panel = qstyleoption_cast<const StyleOptionToolBarPanel*>(option);
        if (!panel)
            return;
        const PainterStateGuard guard(painter);
        const double u = uiScale();
        QRect area = widget ? widget->contentsRect() : option->rect;
        // Ends the panel early by the whole part of the interface scale, so at scale 1 the last
        // row is left unpainted.
        area.setBottom(area.bottom() - int(u));
        const QColor fill = ownColor(ToolBarBackground, option->palette.color(QPalette::Window));
        painter->setPen(fill);
        painter->setBrush(fill);
        const bool aa = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Pen and fill are one colour; the outline runs through the edge
        // pixels' centres so that nothing is drawn past the panel.
        const QRectF inside = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
        if (insideClass(widget, "Pelor::GUI::FloatingDock"))
            painter->drawRoundedRect(inside, u * 8, u * 8);
        else
            painter->drawRect(inside);
        painter->setRenderHint(QPainter::Antialiasing, aa);
        if (panel->handle) {
            // Copies just the base option, which is enough to carry the handle's own rectangle.
            // The position is still asked for with the full option, and an invalid answer means no
            // handle is drawn.
            QStyleOption handle = *option;
            handle.rect = subElementRect(SE_ToolBarHandle, option, widget);
            if (handle.rect.isValid())
                proxy()->drawPrimitive(PE_IndicatorToolBarHandle, &handle, painter, widget);
        }
        return;
    }
    case CE_PelorPopupPanel: {
        const PainterStateGuard guard(painter);
        const int i = roundHalfAway(s * 4);
        const int r = roundHalfAway(s * 6);
        // The toolkit's panel shadow, which this style would ask for with i,
        // r and opacity 0.3, draws nothing; the panel stands alone.
        QRect area = widget ? widget->rect() : option->rect;
        // Keeps a margin at the right and bottom only: at scale 1 an area with x from 0 to 199 is
        // painted up to 195.
        area.adjust(0, 0, -i, -i);
        painter->setPen(option->palette.color(QPalette::Midlight));
        QColor fill = option->palette.color(QPalette::Base);
        // The first property found decides, so a widget with both takes the window colour.
        if (flagOf(widget, "NewsWidgetsContainer"))
            fill = option->palette.color(QPalette::Window);
        else if (flagOf(widget, "TXTpopup"))
            fill = ownColor(ComboboxNormalColor);
        painter->setBrush(fill);
        const bool aa = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        painter->setRenderHint(QPainter::Antialiasing, aa);
        return;
    }
    case CE_PelorStyledTabButton: {
        const auto* button = qstyleoption_cast<const StyleOptionStyledTabButton*>(option);
        if (!button)
            return;
        // Tests whether either property exists, not whether it is true. One that is set to false
        // still stays in this branch, where it gets the background, base line and caption but an
        // empty outline. widget->palette() below needs a real widget, so this test has to come
        // first.
        if (!widgetProperty(widget, "Before").isValid() && !widgetProperty(widget, "After").isValid()) {
            ModernStyle::drawControl(element, option, painter, widget);
            return;
        }
        // If both properties are true, the button is treated as After.
        const bool after = flagOf(widget, "After");
        const bool before = !after && flagOf(widget, "Before");
        const QPalette pal = widget->palette();
        const PainterStateGuard guard(painter, true);
        painter->fillRect(button->rect, pal.color(QPalette::Window));
        painter->setRenderHint(QPainter::Antialiasing, true);
        const double u = uiScale();
        const double g = roundHalfAway(u);
        QPen pen(pal.color(QPalette::Midlight), g, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        painter->setBrush(pal.color(QPalette::Base));
        const double W = button->rect.width();
        const double H = button->rect.height();
        const double x = button->rect.x();
        const double y = button->rect.y();
        // A marker on an unchecked button gives the same outline as a checked one, but dashed.
        if (button->checked || button->marker) {
            if (!button->checked)
                pen.setStyle(Qt::DashLine);
            painter->setPen(pen);
            const double R = u * 5;
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            if (before) {
                // For 100 by 30 at the origin with g = 1 and R = 5, the left part spans -0.5 to
                // 49.5, the rounded part 45 to 99.5, and the last rectangle squares the lower
                // right. Only the top right corner stays round. The right edge is half a pen
                // inside, so its stroke covers 99 to 100, while the other edges lie half a pen
                // outside.
                path.addRect(QRectF(x - g / 2, y - g / 2, W / 2, H + g));
                path.addRoundedRect(QRectF(x + W / 2 - R, y - g / 2, W / 2 - g / 2 + R, H + g), R, R);
                path.addRect(QRectF(x + W / 2, y + H / 2, W / 2 - g / 2, H / 2 + g / 2));
            } else if (after) {
                // The mirror image: with the same numbers the rounded part spans 0.5 to 49.5 and
                // the plain one 45 to 100.5, which leaves only the top left corner round.
                path.addRoundedRect(QRectF(x + g / 2, y - g / 2, W / 2 - g, H + g), R, R);
                path.addRect(QRectF(x + W / 2 - R, y - g / 2, W / 2 + g / 2 + R, H + g));
                path.addRect(QRectF(x + g / 2, y + H / 2, W / 2 - g, H / 2 + g / 2));
            }
            painter->drawPath(path.simplified());
        }
        // A checked button has no base line. The pen is set back to solid because a marker may
        // have left it dashed.
        if (!button->checked) {
            pen.setStyle(Qt::SolidLine);
            painter->setPen(pen);
            painter->drawLine(QPointF(g / 2, H - g / 2), QPointF(W - g / 2, H - g / 2));
        }
        QFont font = button->font;
        font.setWeight(button->checked ? 75 : 50);
        painter->setFont(font);
        QApplication::style()->drawItemText(painter, button->rect, Qt::AlignCenter, pal, button->enabled,
                                            button->caption, QPalette::ButtonText);
        return;
    }
    default: ModernStyle::drawControl(element, option, painter, widget); return;
    }
}

} // namespace Pelor::Style
