// The skin style's primitive elements: flat one-pixel frames from the option
// palette, check boxes and radio buttons from skin images, arrows as cached
// triangle images, tool-button panels that follow the widget's shape, the
// recoloured tool-bar handle and the program's own primitive elements.

#include "gui/style/PelorSkinShared.h"
#include "gui/style/PelorStyle.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleResources.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <qdrawutil.h>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleOption>
#include <QTabBar>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace Pelor::Style {

namespace SkinPrimitives {
namespace {

// The mark is decided first, with the partial state before the checked one, then the condition:
// disabled wins over pressed and pressed over hovered. Enabled, On, Sunken and MouseOver together
// therefore give "checkbox-checked-clicked.svg".
const char* checkBoxImage(QStyle::State state)
{
    const bool disabled = !(state & QStyle::State_Enabled);
    const bool pressed = state & QStyle::State_Sunken;
    const bool hovered = state & QStyle::State_MouseOver;
    if (state & QStyle::State_NoChange) {
        if (disabled)
            return "skin/checkbox-partial-disabled.svg";
        if (pressed)
            return "skin/checkbox-partial-clicked.svg";
        return hovered ? "skin/checkbox-partial-hovered.svg" : "skin/checkbox-partial.svg";
    }
    if (state & QStyle::State_On) {
        if (disabled)
            return "skin/checkbox-checked-disabled.svg";
        if (pressed)
            return "skin/checkbox-checked-clicked.svg";
        return hovered ? "skin/checkbox-checked-hovered.svg" : "skin/checkbox-checked.svg";
    }
    if (disabled)
        return "skin/checkbox-normal-disabled.svg";
    if (pressed)
        return "skin/checkbox-normal-clicked.svg";
    return hovered ? "skin/checkbox-normal-hovered.svg" : "skin/checkbox-normal.svg";
}

// Same precedence as for check boxes, but without a partial state: State_NoChange is not looked at
// here.
const char* radioButtonImage(QStyle::State state)
{
    const bool disabled = !(state & QStyle::State_Enabled);
    const bool pressed = state & QStyle::State_Sunken;
    const bool hovered = state & QStyle::State_MouseOver;
    if (state & QStyle::State_On) {
        if (disabled)
            return "skin/radiobutton-checked-disabled.svg";
        if (pressed)
            return "skin/radiobutton-checked-clicked.svg";
        return hovered ? "skin/radiobutton-checked-hovered.svg" : "skin/radiobutton-checked.svg";
    }
    if (disabled)
        return "skin/radiobutton-normal-disabled.svg";
    if (pressed)
        return "skin/radiobutton-normal-clicked.svg";
    return hovered ? "skin/radiobutton-normal-hovered.svg" : "skin/radiobutton-normal.svg";
}

// Both end points are included, unlike with a width and height: from 5,2 to 5,9 is one column of
// eight pixels. A right edge one less than the left gives an empty rectangle.
void fillFromTo(QPainter* painter, int left, int top, int right, int bottom, const QBrush& brush)
{
    painter->fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), brush);
}

// Elements that go to BaseStyle untouched, before the size check and the option checks of
// drawPrimitive(). Take an element off this list when adding a case for it there, or the case is
// never reached.
bool isPassedOn(QStyle::PrimitiveElement element)
{
    switch (element) {
    case QStyle::PE_FrameButtonBevel:
    case QStyle::PE_FrameButtonTool:
    case QStyle::PE_PanelButtonBevel:
    case QStyle::PE_PanelToolBar:
    case QStyle::PE_IndicatorDockWidgetResizeHandle:
    case QStyle::PE_IndicatorProgressChunk:
    case QStyle::PE_IndicatorSpinDown:
    case QStyle::PE_IndicatorSpinMinus:
    case QStyle::PE_IndicatorSpinPlus:
    case QStyle::PE_IndicatorSpinUp:
    case QStyle::PE_PanelTipLabel:
    case QStyle::PE_IndicatorTabTear:
    case QStyle::PE_PanelScrollAreaCorner:
    case QStyle::PE_Widget:
    case QStyle::PE_IndicatorColumnViewArrow:
    case QStyle::PE_PanelItemViewItem:
    case QStyle::PE_IndicatorTabClose:
    case QStyle::PE_PanelMenu:
    case QStyle::PE_IndicatorTabTearRight: return true;
    default: return false;
    }
}

} // namespace
} // namespace SkinPrimitives

void PelorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    using namespace SkinPrimitives;
    if (!option || !painter)
        return;
    const quint32 custom = quint32(element);
    // The program's own elements lie directly above PE_CustomBase, and PE_PelorRoundedPanel is the
    // upper end of the range. A new element numbered after it would be sent to BaseStyle until
    // this bound is moved.
    const bool ownElement = custom > quint32(PE_CustomBase) && custom <= quint32(PE_PelorRoundedPanel);
    if (isPassedOn(element) || (custom >= quint32(PE_CustomBase) && !ownElement)) {
        BaseStyle::drawPrimitive(element, option, painter, widget);
        return;
    }

    // A local object, so it stays in force until this call returns and also covers the nested
    // drawPrimitive() calls made below.
    const FakeDisabledScope fakeDisabled(option, widget);
    const QPalette& pal = option->palette;
    const QRect& r = option->rect;
    // x2 and y2 are the last pixels inside, not one past them: a rectangle at x 10 with width 20
    // has x2 = 29.
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    const int w = r.width(), h = r.height();
    const double s = m_scale;
    // A drop indicator of zero width or height is a line; every other element
    // needs an area.
    if (element != PE_IndicatorItemViewItemDrop && (w < 1 || h < 1))
        return;

    const QColor darkWindow = pal.color(QPalette::Window).darker(178);
    const QColor separatorShade = SkinShared::separatorShade(*option, widget);

    switch (custom) {
    // Draws nothing. It is still handled here because reaching the end of the function would pass
    // it to BaseStyle.
    case PE_PelorRoundedPanel: return;
    case PE_PelorViewItemBackground: {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (!item || item->version < 4)
            return;
        // There is no Inactive group here, so the background stays the same when the window loses
        // focus.
        const QPalette::ColorGroup group = (option->state & State_Enabled) ? QPalette::Active : QPalette::Disabled;
        painter->fillRect(r, pal.color(group, QPalette::Base));
        return;
    }
    case PE_PelorNewsItemPanel: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (!frame || frame->version < 3)
            return;
        const QColor colour = ownColor(NotificationsNewsItemBackgroundColor, QColor());
        const PainterStateGuard guard(painter);
        painter->setPen(colour);
        painter->setBrush(colour);
        // A one-pixel outline covers one column and row past its corner
        // points: end them at the last pixel inside.
        drawOutline(painter, x1, y1, x2 - 1, y2 - 1);
        return;
    }
    case PE_PelorToolButtonFrame:
        if (!qstyleoption_cast<const QStyleOptionToolButton*>(option))
            return;
        painter->setBrush(Qt::NoBrush);
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        drawOutline(painter, x1, y1, x2 - 1, y2 - 1);
        return;
    case PE_PelorToolButtonHover: {
        if (!qstyleoption_cast<const QStyleOptionToolButton*>(option))
            return;
        QColor hover = extendedColor(MenuItemHighlight);
        // About half opaque, so what was painted below the button remains visible through the
        // hover colour.
        hover.setAlpha(128);
        painter->fillRect(r, hover);
        return;
    }
    case PE_PelorDropDownArrow: {
        const auto* arrow = qstyleoption_cast<const StyleOptionDropDownArrow*>(option);
        if (!arrow)
            return;
        const bool enabled = option->state & State_Enabled;
        const QColor colour = enabled ? extendedColor(IndicatorArrowBase, pal.color(QPalette::Dark))
                                      : extendedColor(IndicatorArrowDisabled, pal.color(QPalette::HighlightedText));
        painter->setPen(colour);
        painter->setBrush(colour);
        // The option brings a finished polygon in the painter's coordinates; r is not added to it.
        painter->drawPolygon(arrow->arrow, Qt::OddEvenFill);
        // The shadow runs along the side between the first two points, so whoever fills in the
        // option decides by the point order which side is shaded. The size check guards the two
        // at() calls, which need existing elements.
        if (enabled && arrow->arrow.size() >= 2) {
            const QColor shadow = extendedColor(IndicatorArrowShadow, pal.color(QPalette::Dark));
            painter->setPen(shadow);
            painter->setBrush(shadow);
            painter->drawLine(arrow->arrow.at(0), arrow->arrow.at(1));
        }
        return;
    }
    default: break;
    }

    switch (element) {
    // These are deliberately blank in this style. They return instead of breaking, as a break
    // would let BaseStyle draw its own frame or focus rectangle.
    case PE_FrameDefaultButton:
    case PE_FrameFocusRect:
    case PE_FrameTabBarBase:
    case PE_PanelMenuBar: return;

    case PE_Frame: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (!frame || frame->version < 3 || frame->lineWidth < 1)
            return;
        // The width is scaled and rounded: a line width of 1 at scale 1.5 gives 2 pixels. The null
        // brush leaves the inside unpainted.
        qDrawPlainRect(painter, r, pal.color(QPalette::Midlight), qRound(s * frame->lineWidth), nullptr);
        return;
    }
    case PE_FrameDockWidget: {
        const PainterStateGuard guard(painter);
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        drawOutline(painter, x1 + 1, y1 + 1, x2 - 2, y2 - 2);
        return;
    }
    case PE_FrameGroupBox: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (!frame || frame->version < 3)
            return;
        // A flat group box gets just a line along its top edge; the other kind goes through
        // PE_Frame and its checks, so a line width below 1 draws nothing there.
        if (frame->features & QStyleOptionFrame::Flat) {
            const PainterStateGuard guard(painter);
            painter->setPen(QPen(pal.color(QPalette::Midlight), qRound(s * frame->lineWidth), Qt::SolidLine,
                                 Qt::SquareCap, Qt::BevelJoin));
            painter->drawLine(x1, y1, x2, y1);
        } else {
            drawPrimitive(PE_Frame, option, painter, widget);
        }
        return;
    }
    case PE_FrameLineEdit: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (!frame || frame->version < 3)
            return;
        const PainterStateGuard guard(painter);
        // The border takes the Active group whatever the state, while the fill follows the
        // option's current group. Only the inside changes when the field is disabled.
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        painter->setBrush(pal.color(QPalette::Base));
        drawOutline(painter, x1, y1, x2 - 1, y2 - 1);
        return;
    }
    case PE_FrameMenu: {
        const PainterStateGuard guard(painter);
        // Two rings, one inside the other: the dark one on the edge and the light one a pixel
        // further in.
        painter->setPen(pal.color(QPalette::Dark));
        drawOutline(painter, x1, y1, x2 - 1, y2 - 1);
        painter->setPen(pal.color(QPalette::Light));
        drawOutline(painter, x1 + 1, y1 + 1, x2 - 2, y2 - 2);
        return;
    }
    case PE_FrameStatusBarItem: {
        const PainterStateGuard guard(painter);
        painter->setPen(darkWindow);
        drawOutline(painter, x1, y1, x2 - 1, y2 - 1);
        return;
    }
    case PE_PanelButtonCommand: {
        if (!qstyleoption_cast<const QStyleOptionButton*>(option))
            return;
        QColor fill = pal.color(QPalette::Button);
        // Pressed and checked count only together with hover. A button colour of brightness 200
        // becomes 220 under the pointer and 240 when also pressed, but stays 200 when pressed from
        // the keyboard with the pointer elsewhere.
        if ((option->state & State_Enabled) && (option->state & State_MouseOver))
            fill = fill.lighter((option->state & (State_Sunken | State_On)) ? 120 : 110);
        const PainterStateGuard guard(painter);
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        painter->setBrush(fill);
        drawOutline(painter, x1, y1, x2 - 1, y2 - 1);
        return;
    }
    case PE_PanelLineEdit: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (!frame || frame->version < 3)
            return;
        const QObject* parent = widget ? widget->parent() : nullptr;
        // The editor inside a combo box or spin box paints neither background nor frame, so what
        // the surrounding control has drawn stays visible.
        if (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent))
            return;
        const int f = frame->lineWidth;
        // The fill leaves out the frame's width on the four sides; with a line width of 0 it
        // covers the whole rectangle and no frame follows.
        fillFromTo(painter, x1 + f, y1 + f, x2 - f, y2 - f, pal.brush(QPalette::Base));
        if (f > 0)
            drawPrimitive(PE_FrameLineEdit, option, painter, widget);
        return;
    }
    // The arrow part of a split button uses the same panel as the button, so both halves follow
    // the same shape and state rules.
    case PE_IndicatorButtonDropDown: drawPrimitive(PE_PanelButtonTool, option, painter, widget); return;
    case PE_IndicatorItemViewItemCheck:
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton: {
        QPixmap image;
        const char* name =
            element == PE_IndicatorRadioButton ? radioButtonImage(option->state) : checkBoxImage(option->state);
        // The image goes to the top left corner in its own size, neither centred nor stretched to
        // the rectangle. If it cannot be loaded the indicator stays blank; BaseStyle is not asked.
        if (skinPixmap(name, image) && !image.isNull())
            painter->drawPixmap(x1, y1, image);
        return;
    }
    case PE_IndicatorHeaderArrow: {
        // The common style outlines the arrow in the light and dark shades,
        // which on the skin's light header leaves a lone slanted stroke: the
        // sort arrow is a solid triangle in the header's text colour instead.
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (!header || w < 2 || h < 2)
            return;
        const bool up = header->sortIndicator == QStyleOptionHeader::SortUp;
        if (!up && header->sortIndicator != QStyleOptionHeader::SortDown)
            return;
        // The guard gets true here, as in the other two cases that change a render hint or the
        // clip. The cases that touch only pen and brush leave the argument out.
        const PainterStateGuard guard(painter, true);
        painter->setRenderHint(QPainter::Antialiasing);
        // The triangle is twice as wide as high and as large as fits, centred in the rectangle.
        // For 12 by 4 the side is 8 and the height 4, starting 2 pixels in; for 10 by 10 it is 10
        // by 5, starting 2.5 pixels down. Antialiasing allows for such half pixels.
        const double side = std::min<double>(w, 2.0 * h);
        const double height = side / 2;
        const double left = r.left() + (w - side) / 2, top = r.top() + (h - height) / 2;
        const QPointF apex(left + side / 2, up ? top : top + height);
        const double base = up ? top + height : top;
        const QPointF corners[] = {apex, QPointF(left, base), QPointF(left + side, base)};
        painter->setPen(Qt::NoPen);
        painter->setBrush(pal.color(QPalette::ButtonText));
        painter->drawPolygon(corners, 3);
        return;
    }
    case PE_IndicatorToolBarSeparator: {
        const PainterStateGuard guard(painter);
        // In a horizontal tool bar the separator is a pair of upright lines, the darker on the
        // left edge and the Base one on the right. They stop one pixel short at the top and two at
        // the bottom.
        if (option->state & State_Horizontal) {
            painter->setPen(separatorShade);
            painter->drawLine(x1, y1 + 1, x1, y2 - 2);
            painter->setPen(pal.color(QPalette::Base));
            painter->drawLine(x2, y1 + 1, x2, y2 - 2);
        } else {
            painter->setPen(separatorShade);
            painter->drawLine(x1 + 1, y1, x2 - 2, y1);
            painter->setPen(pal.color(QPalette::Base));
            painter->drawLine(x1 + 1, y2, x2 - 2, y2);
        }
        return;
    }
    case PE_IndicatorItemViewItemDrop:
        // Drawn with the pen the caller has set. A height of 0 marks a place between rows, a width
        // of 0 one between columns. With height 0, y2 is y1 - 1, which is why both ends of that
        // line use y1.
        if (w == 0 && h == 0)
            return;
        if (h == 0) {
            painter->drawLine(x1, y1, x2, y1);
        } else if (w == 0) {
            painter->drawLine(x1, y1, x1, y2);
        } else if (x1 <= x2 && y1 <= y2) {
            drawOutline(painter, x1, y1, x2 - 1, y2 - 1);
        }
        return;
    case PE_PanelItemViewRow: {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (!item || item->version < 4)
            return;
        QPalette::ColorGroup group = QPalette::Disabled;
        if (option->state & State_Enabled)
            group = (option->state & State_Active) ? QPalette::Active : QPalette::Inactive;
        // A selected row is filled only if the style hint asks for it, and the hint is read
        // through proxy() so that a wrapping style can change it. Otherwise the row is treated
        // like an unselected one: alternate rows get their colour, others are left unpainted.
        if ((option->state & State_Selected) && proxy()->styleHint(SH_ItemView_ShowDecorationSelected, option, widget))
            painter->fillRect(r, pal.brush(group, QPalette::Highlight));
        else if (item->features & QStyleOptionViewItem::Alternate)
            painter->fillRect(r, pal.brush(group, QPalette::AlternateBase));
        return;
    }
    case PE_PanelStatusBar: {
        const PainterStateGuard guard(painter);
        // The application's palette is used in place of the option's, so a palette set on a single
        // status bar has no effect on this panel.
        const QPalette app = QGuiApplication::palette();
        painter->fillRect(r, app.color(QPalette::Window));
        painter->setPen(app.color(QPalette::Midlight));
        painter->drawLine(x1, y1, x2, y1);
        return;
    }
    case PE_PanelButtonTool: {
        QString shape = shapeOf(widget);
        // A button without a shape of its own takes that of its direct parent, so a container can
        // set the look for the buttons it holds. Without a widget the shape stays empty.
        if (shape.isEmpty() && widget && widget->parent())
            shape = widget->parent()->property("pelorShape").toString();
        const QColor highlight = ownColor(ToolButtonHighlight, pal.color(QPalette::Dark));
        // Truncated, not rounded: scales from 1.0 up to just below 2.0 inset the outline by one
        // pixel.
        const int c = int(s);
        if (shape == QLatin1String("ToolButton") || shape == QLatin1String("None")) {
            const PainterStateGuard guard(painter);
            // The share handed to mixColors(), lowered by each state that applies: 100 for a
            // button at rest, 90 when hovered, 80 when checked, and 80 - 10 - 15 = 55 when
            // checked, hovered and pressed.
            int k = (option->state & State_On) ? 80 : 100;
            if (option->state & State_MouseOver)
                k -= 10;
            if (option->state & State_Sunken)
                k -= 15;
            painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
            painter->setBrush(mixColors(pal.color(QPalette::Window), highlight, k));
            drawOutline(painter, x1 + c, y1 + c, x2 - c - 1, y2 - c - 1);
            return;
        }
        const bool on = option->state & State_On;
        // For the remaining shapes a checked button is highlighted even when disabled, whereas
        // hover counts only on an enabled one.
        if (on || ((option->state & State_Enabled) && (option->state & State_MouseOver))) {
            const PainterStateGuard guard(painter);
            painter->fillRect(r, highlight);
            if (on) {
                QColor fill = mixColors(pal.color(QPalette::Window), highlight, 85);
                // The highlight was filled in just before, so on an enabled button it shines
                // through the half transparent fill. On a disabled one the opaque fill hides it.
                fill.setAlphaF((option->state & State_Enabled) ? 0.5 : 1.0);
                painter->setBrush(fill);
                painter->setPen(mixColors(pal.color(QPalette::Window), highlight, 40));
                drawOutline(painter, x1 + c, y1 + c, x2 - c - 1, y2 - c - 1);
            }
        } else {
            painter->fillRect(r, pal.color(QPalette::Window));
        }
        // The outline is left for plain buttons: tool-bar shapes, checked buttons and auto-raise
        // buttons end with the background painted above.
        if (shape == QLatin1String("ToolType") || shape == QLatin1String("ToolBar") || on ||
            (option->state & State_AutoRaise))
            return;
        drawToolButtonOutline(painter, r, pal, option->state & State_Enabled,
                              pixelMetric(PM_DefaultFrameWidth, option, widget));
        return;
    }
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowLeft:
    case PE_IndicatorArrowRight:
    case PE_IndicatorArrowUp: {
        if (w < 2 || h < 2)
            return;
        // The arrow is drawn in a square with the shorter side as its length and centred in r at
        // the end.
        const int n = std::min(w, h);
        const QString ownShape = shapeOf(widget);
        const bool tool = ownShape == QLatin1String("ToolButton") || ownShape == QLatin1String("ToolType");
        // Whatever changes the picture has to be part of this key, or a cached arrow would appear
        // in the wrong look. The class name keeps styles derived from this one apart, and the
        // palette's cache key changes when the palette does. The tool flag is a single last digit,
        // so it cannot be confused with the number before it.
        const QString key = QString::asprintf("%s-%s-%d-%d-%d-%lld%d", "$pelor_ia", metaObject()->className(),
                                              int(option->state), int(element), n, qint64(pal.cacheKey()),
                                              tool ? 1 : 0);
        QPixmap arrow;
        if (!QPixmapCache::find(key, &arrow)) {
            // The image has an even side. With n = 13 it is 12, a = 2, m = 6 and e = 10, so a
            // plain down arrow has the corners (2,6), (6,10) and (10,6).
            const int g = n & ~1;
            QImage image(g, g, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            const int a = n / 5, m = n / 2, e = g - a;
            QPolygon corners;
            switch (element) {
            case PE_IndicatorArrowDown:
                // On tool shapes the down arrow is a right-angled triangle with its square corner
                // at the bottom right; the other directions have the same form for both kinds.
                corners = tool ? QPolygon({QPoint(a, e), QPoint(e, a), QPoint(e, e)})
                               : QPolygon({QPoint(a, m), QPoint(m, e), QPoint(e, m)});
                break;
            // The order of the corners matters: the shadow below is drawn between the first two.
            case PE_IndicatorArrowLeft: corners = QPolygon({QPoint(a, m), QPoint(m, a), QPoint(m, e)}); break;
            case PE_IndicatorArrowRight: corners = QPolygon({QPoint(e, m), QPoint(m, a), QPoint(m, e)}); break;
            default: corners = QPolygon({QPoint(a, m), QPoint(m, a), QPoint(e, m)}); break;
            }
            const QRect bounds = corners.boundingRect();
            const int cx = (bounds.left() + bounds.right()) / 2;
            const int cy = (bounds.top() + bounds.bottom()) / 2;
            const bool enabled = option->state & State_Enabled;
            const bool lit = option->state & (State_MouseOver | State_Selected);
            QColor colour;
            // Disabled is tested first, so a disabled arrow under the pointer does not light up.
            if (!enabled)
                colour = ownColor(IndicatorArrowDisabled, pal.color(QPalette::HighlightedText));
            else if (lit)
                colour = ownColor(IndicatorArrowHidhlight, pal.color(QPalette::HighlightedText));
            else
                colour = ownColor(IndicatorArrowBase, pal.color(QPalette::Dark));
            QPainter imagePainter(&image);
            // Moves the middle of the triangle to the middle of the image. For the down arrow with
            // n = 13 the bounds have their centre at (6,8), the shift is (-1,-3) and the corners
            // end up at (1,3), (5,7) and (9,3).
            imagePainter.translate(m - 1 - cx, m - 1 - cy);
            imagePainter.setPen(colour);
            imagePainter.setBrush(colour);
            imagePainter.drawPolygon(corners, Qt::OddEvenFill);
            // The shadow line is kept to enabled tool arrows at rest and goes over the finished
            // triangle, so it has to come after drawPolygon().
            if (enabled && tool && !lit) {
                const QColor shadow = ownColor(IndicatorArrowShadow, pal.color(QPalette::Dark));
                imagePainter.setPen(shadow);
                imagePainter.setBrush(shadow);
                imagePainter.drawLine(corners.at(0), corners.at(1));
            }
            // Painting must be finished before the image is converted and cached.
            imagePainter.end();
            arrow = QPixmap::fromImage(image);
            QPixmapCache::insert(key, arrow);
        }
        painter->drawPixmap(x1 + (w - n) / 2, y1 + (h - n) / 2, arrow);
        return;
    }
    case PE_IndicatorBranch: {
        const QColor branch = mixColors(pal.color(QPalette::Window), pal.color(QPalette::Text), 50);
        const QBrush brush(branch, Qt::Dense4Pattern);
        const int cx = x1 + w / 2, cy = y1 + h / 2;
        // The lines meet in the middle of the cell: a horizontal arm towards the item, which lies
        // on the left in right-to-left layouts, a lower half if siblings follow, and an upper half
        // if one of the four flags is set. Cells drawn one below the other thus join into a
        // continuous line.
        if (option->state & State_Item) {
            if (option->direction == Qt::RightToLeft)
                fillFromTo(painter, x1, cy, cx - 1, cy, brush);
            else
                fillFromTo(painter, cx, cy, x2, cy, brush);
        }
        if (option->state & State_Sibling)
            fillFromTo(painter, cx, cy, cx, y2, brush);
        if (option->state & (State_Open | State_Children | State_Item | State_Sibling))
            fillFromTo(painter, cx, y1, cx, cy - 1, brush);
        // The expander box comes after the lines, because its Base fill has to cover their
        // crossing.
        if (option->state & State_Children) {
            const PainterStateGuard guard(painter);
            const int d = int(s * 3);
            const int mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
            painter->setPen(branch);
            painter->setBrush(pal.color(QPalette::Base));
            // At scale 1, d is 3 and the outline runs from mx - 3 to mx + 5 including its extra
            // column, so the true centre is mx + 1. That is where the sign is placed: k = 2 gives
            // a stroke from mx - 1 to mx + 3.
            drawOutline(painter, mx - d, my - d, mx + d + 1, my + d + 1);
            const int k = (d + 1) / 2;
            painter->drawLine(mx + 1 - k, my + 1, mx + 1 + k, my + 1);
            // The upright stroke turns the minus into a plus and is left out once the branch is
            // open.
            if (!(option->state & State_Open))
                painter->drawLine(mx + 1, my + 1 - k, mx + 1, my + 1 + k);
        }
        return;
    }
    case PE_IndicatorMenuCheckMark: {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item) {
            BaseStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        if (!item->checked)
            return;
        // A dot stands for a choice of one among several: entries of a combo box popup and items
        // of an exclusive group. Other checked items get the tick below.
        if (qobject_cast<const QComboBox*>(widget) || item->checkType == QStyleOptionMenuItem::Exclusive) {
            const PainterStateGuard guard(painter, true);
            painter->setPen(Qt::NoPen);
            painter->setBrush(pal.color((option->state & State_MouseOver) ? QPalette::HighlightedText
                                                                          : QPalette::ButtonText));
            painter->setRenderHint(QPainter::Antialiasing);
            const int radius = int(s * 2);
            painter->drawEllipse(QPoint((x1 + x2) / 2 + 1, (y1 + y2) / 2 + 1), radius, radius);
            return;
        }
        const PainterStateGuard guard(painter);
        // The tick is made of short upright strokes side by side and is never wider than the
        // rectangle. At scale 1 with enough room n is 7 and len is 2: three strokes step down from
        // y0 to y0 + 2, then four step up from y0 + 1 to y0 - 2.
        const int n = std::min(int(s * 7), w);
        const int x0 = x1 + (w - n) / 2 + 1;
        const int y0 = int(y1 + (h - n) / 2 + s * 3);
        const int len = int(s * 2);
        QVector<QLineF> strokes;
        const int firstArm = n < 2 ? 0 : n / 2;
        for (int i = 0; i < firstArm; ++i)
            strokes.append(QLineF(x0 + i, y0 + i, x0 + i, y0 + i + len));
        const int secondX = x0 + n / 2;
        // The last stroke of the first arm starts at y0 + n / 2 - 1; starting one pixel above that
        // continues the tick upwards without a gap or a flat spot.
        const int secondY = y0 + n / 2 - 2;
        for (int i = 0; i < n - n / 2; ++i)
            strokes.append(QLineF(secondX + i, secondY - i, secondX + i, secondY - i + len));
        painter->setPen(pal.color((option->state & State_On) ? QPalette::HighlightedText : QPalette::Text));
        painter->drawLines(strokes);
        return;
    }
    case PE_FrameWindow: {
        const PainterStateGuard guard(painter);
        // The side lines begin below the title bar, whose area is left alone here.
        const int t = y1 + pixelMetric(PM_TitleBarHeight, option, widget);
        // A copy, because the option's palette is constant. An inactive window takes its highlight
        // and window colours from the Disabled group.
        QPalette colours = pal;
        const bool active = option->state & State_Active;
        if (!active)
            colours.setCurrentColorGroup(QPalette::Disabled);
        const QColor H = colours.color(QPalette::Highlight);
        const QColor W = colours.color(QPalette::Window);
        painter->setPen(mixColors(H, Qt::black, 50));
        // The bottom line starts one pixel in and the side lines end one pixel early, so the two
        // outermost bottom corner pixels stay unpainted.
        painter->drawLine(x1 + 1, y2, x2 - 1, y2);
        painter->drawLine(x1, t, x1, y2 - 1);
        painter->drawLine(x2, t, x2, y2 - 1);
        painter->drawPoint(x1 + 1, y2 - 1);
        painter->drawPoint(x2 - 1, y2 - 1);
        painter->setPen(mixColors(H, W, 55));
        painter->drawPoint(x1 + 2, y2 - 1);
        painter->drawPoint(x1 + 1, y2 - 2);
        painter->drawPoint(x2 - 2, y2 - 1);
        painter->drawPoint(x2 - 1, y2 - 2);
        // The inner left line and the inner right and bottom lines differ slightly in shade.
        // Active windows mix them from the highlight colour, inactive ones only darken the window
        // colour.
        painter->setPen(active ? mixColors(H, W, 50) : W.darker(120));
        painter->drawLine(x1 + 1, t, x1 + 1, y2 - 2);
        painter->setPen(active ? mixColors(H, W, 57) : W.darker(130));
        painter->drawLine(x2 - 1, t, x2 - 1, y2 - 2);
        painter->drawLine(x1 + 1, y2 - 1, x2 - 1, y2 - 1);
        return;
    }
    case PE_FrameTabWidget: {
        const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
        if (!frame || frame->version < 2)
            return;
        if (!isTriangularTab(frame->shape)) {
            BaseStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const PainterStateGuard guard(painter, true);
        // Without a widget there are no contents margins to leave out.
        QRect rect = widget ? r.marginsRemoved(widget->contentsMargins()) : r;
        painter->fillRect(rect, pal.color(QPalette::Window));
        painter->setPen(ownColor(TabLineHighlight, pal.color(QPalette::Dark)));
        // Pulls in the edge the tabs sit on by one pixel. For TriangularNorth the rectangle stays
        // as it is. The background was filled before this, so it still covers the full area.
        if (frame->shape == QTabBar::TriangularSouth)
            rect.setBottom(rect.bottom() - 1);
        else if (frame->shape == QTabBar::TriangularWest)
            rect.setLeft(rect.left() + 1);
        else if (frame->shape == QTabBar::TriangularEast)
            rect.setRight(rect.right() - 1);
        const QString shape = shapeOf(widget);
        int l = rect.left(), t = rect.top(), rr = rect.right(), b = rect.bottom();
        // Only the edge next to the tabs gets a line with these shapes; the other three stay open.
        if (shape == QLatin1String("BorderNone") || shape == QLatin1String("ScrollOver")) {
            switch (frame->shape) {
            case QTabBar::TriangularNorth: painter->drawLine(l, t, rr, t); break;
            case QTabBar::TriangularSouth: painter->drawLine(l, b, rr, b); break;
            case QTabBar::TriangularWest: painter->drawLine(l, t, l, b); break;
            default: painter->drawLine(rr, t, rr, b); break;
            }
            return;
        }
        if (shape == QLatin1String("BorderOver") && frame->shape == QTabBar::TriangularNorth) {
            // The outline is widened by a pixel on both sides and clipped to the original
            // rectangle, so its upright sides fall outside and only the top and bottom lines show.
            // For columns 10 to 109 the sides would be at 9 and 110.
            painter->setClipRect(rect);
            l -= 1;
            rr += 1;
        }
        drawOutline(painter, l, t, rr - 1, b - 1);
        return;
    }
    case PE_IndicatorToolBarHandle: {
        // A file in the style's folder takes precedence over the built-in resource.
        QImage handle(styleRelativePath(QStringLiteral("skin/toolbar-handle.png")));
        if (handle.isNull())
            handle.load(QStringLiteral(":/Styles/PelorStyle/skin/toolbar-handle.png"));
        // Without a handle image there is nothing to repeat, and no size to
        // divide the handle by: nothing is drawn.
        if (handle.isNull() || handle.width() < 1 || handle.height() < 1)
            return;
        QPixmap target(w, h);
        target.fill(Qt::transparent);
        {
            QPainter targetPainter(&target);
            // The handle is put together off screen on the tool bar's current background, so the
            // pixmap drawn at the end replaces the whole rectangle.
            targetPainter.fillRect(target.rect(), SkinShared::currentBackground(*option, widget));
            // Only images with a colour table can be recoloured through it; others are drawn with
            // the colours they have. One-bit images are converted first so that the entries are
            // handled in one way.
            if (handle.format() == QImage::Format_Indexed8 || handle.format() == QImage::Format_Mono ||
                handle.format() == QImage::Format_MonoLSB) {
                if (handle.format() != QImage::Format_Indexed8)
                    handle = handle.convertToFormat(QImage::Format_Indexed8);
                QColor shade = separatorShade;
                shade.setAlpha(170);
                QColor between = mixColors(shade, pal.color(QPalette::Light), 50);
                between.setAlpha(170);
                const QRgb entries[] = {shade.rgba(), between.rgba(), pal.color(QPalette::Light).rgba()};
                for (int i = 0; i < 3; ++i) {
                    // Entry 0 keeps its colour, and the three shades go to entries 1 to 3 as far
                    // as the table reaches. With two colours only entry 1 is replaced.
                    if (handle.colorCount() > i + 1)
                        handle.setColor(i + 1, entries[i]);
                }
            }
            const int offset = shapeOf(widget) == QLatin1String("ToolBar") ? 1 : 3;
            if (option->state & State_Horizontal) {
                // Only whole copies are drawn and the rest is split between both ends: a height of
                // 30 and an image height of 4 give 7 copies starting at y 1. If the image is
                // longer than the handle, count is 0 and only the background appears.
                const int count = h / handle.height();
                const int y0 = (h - count * handle.height()) / 2;
                for (int i = 0; i < count; ++i)
                    targetPainter.drawImage(offset, y0 + i * handle.height(), handle);
            } else {
                const int count = w / handle.width();
                const int x0 = (w - count * handle.width()) / 2;
                for (int i = 0; i < count; ++i)
                    targetPainter.drawImage(x0 + i * handle.width(), offset, handle);
            }
        }
        // The inner block has ended by now and destroyed targetPainter, which must be done with
        // the pixmap before it is drawn elsewhere.
        painter->drawPixmap(x1, y1, target);
        return;
    }
    default: break;
    }
    // Reached only by elements without a case above. The cases return by themselves; a new one
    // that breaks instead would have BaseStyle paint over its result.
    BaseStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace Pelor::Style
