// The modern family's primitive elements: flat frames in the midlight colour,
// rounded frames chosen by "pelorShape", rounded push-button panels in the
// extended palette's button colours, tool-button panels, the SVG check boxes
// and radio buttons, and the program's own primitives.

#include "gui/style/ModernStyle.h"

#include "gui/style/ModernStyleAids.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleScaling.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QWidget>
#include <qdrawutil.h>

namespace Pelor::Style {

using namespace ModernAids;

namespace ModernPrimitives {
namespace {

const char* checkBoxImage(QStyle::State state)
{
    const bool enabled = state & QStyle::State_Enabled;
    const bool pressed = state & QStyle::State_Sunken;
    const bool hovered = state & QStyle::State_MouseOver;
    if (state & QStyle::State_NoChange) {
        if (!enabled)
            return "skin/checkbox-partial-disabled.svg";
        if (pressed)
            return "skin/checkbox-partial-clicked.svg";
        if (hovered)
            return "skin/checkbox-partial-hovered.svg";
        return "skin/checkbox-partial.svg";
    }
    const bool on = state & QStyle::State_On;
    if (!enabled)
        return on ? "skin/checkbox-checked-disabled.svg" : "skin/checkbox-normal-disabled.svg";
    if (pressed)
        return on ? "skin/checkbox-checked-clicked.svg" : "skin/checkbox-normal-clicked.svg";
    if (hovered)
        return on ? "skin/checkbox-checked-hovered.svg" : "skin/checkbox-normal-hovered.svg";
    return on ? "skin/checkbox-checked.svg" : "skin/checkbox-normal.svg";
}

const char* radioButtonImage(QStyle::State state)
{
    const bool on = state & QStyle::State_On;
    if (!(state & QStyle::State_Enabled))
        return on ? "skin/radiobutton-checked-disabled.svg" : "skin/radiobutton-normal-disabled.svg";
    if (state & QStyle::State_Sunken)
        return on ? "skin/radiobutton-checked-clicked.svg" : "skin/radiobutton-normal-clicked.svg";
    if (state & QStyle::State_MouseOver)
        return on ? "skin/radiobutton-checked-hovered.svg" : "skin/radiobutton-normal-hovered.svg";
    return on ? "skin/radiobutton-checked.svg" : "skin/radiobutton-normal.svg";
}

// A line along one edge of the rectangle: 0 top, 1 bottom, 2 left, 3 right.
void drawEdge(QPainter* painter, const QRect& r, int edge)
{
    switch (edge) {
    case 0: painter->drawLine(r.left(), r.top(), r.right(), r.top()); break;
    case 1: painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom()); break;
    case 2: painter->drawLine(r.left(), r.top(), r.left(), r.bottom()); break;
    default: painter->drawLine(r.right(), r.top(), r.right(), r.bottom()); break;
    }
}

int oppositeEdge(int edge)
{
    return edge ^ 1;
}

} // namespace
} // namespace ModernPrimitives

void ModernStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    using namespace ModernPrimitives;
    const FakeDisabledScope fakeDisabled(option, widget);
    if (!option || !painter)
        return;
    const QRect rect = option->rect;
    const QPalette& pal = option->palette;
    const bool enabled = option->state & State_Enabled;
    const bool focused = option->state & State_HasFocus;

    switch (static_cast<unsigned>(element)) {
    case PE_FrameDockWidget: {
        PainterStateGuard guard(painter);
        painter->setPen(pal.color(QPalette::Midlight));
        painter->setBrush(Qt::NoBrush);
        drawOutline(painter, QPoint(rect.left() + 1, rect.top() + 1), QPoint(rect.right() - 2, rect.bottom() - 2));
        return;
    }
    case PE_FrameMenu: {
        PainterStateGuard guard(painter);
        painter->setPen(pal.color(QPalette::Midlight));
        painter->setBrush(Qt::NoBrush);
        drawOutline(painter, rect.topLeft(), QPoint(rect.right() - 1, rect.bottom() - 1));
        return;
    }
    case PE_FrameTabBarBase: {
        if (!qstyleoption_cast<const QStyleOptionTabBarBase*>(option))
            return;
        PainterStateGuard guard(painter);
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        painter->drawLine(rect.left(), rect.bottom() - 1, rect.right(), rect.bottom() - 1);
        return;
    }
    case PE_IndicatorCheckBox: {
        QPixmap image;
        if (skinPixmap(checkBoxImage(option->state), image))
            painter->drawPixmap(rect.topLeft(), image);
        if (focused) {
            PainterStateGuard guard(painter);
            QPen pen(ownColor(OnKeyBoardFocusColor), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(rect.adjusted(1, 1, -1, -1));
        }
        return;
    }
    case PE_IndicatorRadioButton: {
        QPixmap image;
        if (skinPixmap(radioButtonImage(option->state), image))
            painter->drawPixmap(rect.topLeft() + QPoint(focused ? 1 : 0, 0), image);
        if (focused) {
            PainterStateGuard guard(painter, true);
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(pal.color(QPalette::Window), 3));
            painter->drawEllipse(QRect(rect.x() + 1, rect.y() + 1, rect.width() - 2, rect.height() - 2));
            painter->setPen(QPen(ownColor(OnKeyBoardFocusColor), 1.75));
            painter->drawEllipse(QRect(rect.x() + 1, rect.y(), rect.width() - 1, rect.height() - 1));
        }
        return;
    }
    case PE_IndicatorToolBarHandle: {
        PainterStateGuard guard(painter);
        painter->setPen(extendedColor(ActiveTabHeaderColor));
        if (option->state & State_Horizontal)
            drawEdge(painter, rect, 3);
        else
            drawEdge(painter, rect, 1);
        return;
    }
    case PE_IndicatorToolBarSeparator: {
        PainterStateGuard guard(painter);
        const QColor splitter = ownColor(MenuAndComboboxSplittersColor);
        if (option->state & State_Horizontal) {
            painter->setPen(splitter);
            painter->drawLine(rect.left(), rect.top() + 1, rect.left(), rect.bottom() - 2);
            painter->setPen(pal.color(QPalette::Base));
            painter->drawLine(rect.right(), rect.top() + 1, rect.right(), rect.bottom() - 2);
        } else {
            painter->setPen(splitter);
            painter->drawLine(rect.left() + 1, rect.top(), rect.right() - 2, rect.top());
            painter->setPen(pal.color(QPalette::Base));
            painter->drawLine(rect.left() + 1, rect.bottom(), rect.right() - 2, rect.bottom());
        }
        return;
    }
    case PE_PanelStatusBar: {
        PainterStateGuard guard(painter);
        painter->fillRect(rect, QApplication::palette().color(QPalette::Window));
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        drawEdge(painter, rect, 0);
        return;
    }
    case PE_PelorViewItemBackground:
        if (qstyleoption_cast<const QStyleOptionViewItem*>(option))
            painter->fillRect(rect, ownColor(BrushPresetUncheckedColor));
        return;
    case PE_PelorNewsItemPanel: {
        if (!qstyleoption_cast<const QStyleOptionFrame*>(option))
            return;
        PainterStateGuard guard(painter, true);
        const QColor colour = ownColor(NotificationsNewsItemBackgroundColor);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(colour);
        painter->setBrush(colour);
        painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        return;
    }
    case PE_PelorToolButtonFrame: {
        if (!qstyleoption_cast<const QStyleOptionToolButton*>(option))
            return;
        PainterStateGuard guard(painter, true);
        const int p = roundHalfAway(scaled(1));
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(ownColor(ComboBoxFrameColor), p));
        const double h = p / 2.0;
        painter->drawRoundedRect(QRectF(rect).adjusted(h, h, -h, -h), scaled(4), scaled(4));
        return;
    }
    case PE_PelorToolButtonHover: {
        if (!qstyleoption_cast<const QStyleOptionToolButton*>(option))
            return;
        PainterStateGuard guard(painter, true);
        QColor colour = ownColor(MenuItemHighlight);
        colour.setAlpha(128);
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect.x() + 1, rect.y() + 1, rect.width() - 2, rect.height() - 2), scaled(4),
                            scaled(4));
        painter->fillPath(path, colour);
        return;
    }
    case PE_PelorDropDownArrow: {
        const auto* arrow = qstyleoption_cast<const StyleOptionDropDownArrow*>(option);
        if (!arrow)
            return;
        const double u = uiScale();
        const QPointF centre = QPointF(arrow->arrow.boundingRect().center()) - QPointF(5 * u, 3 * u);
        PainterStateGuard guard(painter, true);
        painter->setRenderHint(QPainter::Antialiasing, true);
        drawLightenedImage(painter,
                           componentImagePath(enabled ? "arrow_down-normal.svg" : "arrow_down-disabled.svg"),
                           arrowLightness(), centre);
        return;
    }
    case PE_PelorRoundedPanel:
        return;
    case PE_Frame: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (!frame || frame->lineWidth <= 0)
            return;
        const QString shape = shapeOf(widget);
        const int lineWidth = roundHalfAway(scaled(frame->lineWidth));
        if (isRoundedShape(shape)) {
            const QFrame::Shadow shadow = (option->state & State_Sunken)  ? QFrame::Sunken
                                          : (option->state & State_Raised) ? QFrame::Raised
                                                                           : QFrame::Plain;
            QBrush fill;
            const bool hasFill = roundedShapeFill(shape, pal, fill);
            qDrawStylePanel(painter, rect, pal, shadow, lineWidth, hasFill ? &fill : nullptr,
                            roundHalfAway(scaled(6)));
        } else {
            qDrawPlainRect(painter, rect, pal.color(QPalette::Midlight), lineWidth, nullptr);
        }
        return;
    }
    case PE_FrameLineEdit: {
        if (!qstyleoption_cast<const QStyleOptionFrame*>(option))
            return;
        PainterStateGuard guard(painter);
        painter->setBrush(pal.color(QPalette::Base));
        if (flagOf(widget, "qlineEditModernStyle")) {
            const bool wasAntialiased = painter->testRenderHint(QPainter::Antialiasing);
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(QPen(focused ? ownColor(OnKeyBoardFocusColor) : ownColor(ComboBoxFrameColor), focused ? 2 : 1,
                                 Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            const QRectF r = focused ? QRectF(rect.x() + 1.5, rect.y() + 1.5, rect.width() - 3, rect.height() - 3)
                                     : QRectF(rect.x() + 0.5, rect.y() + 0.5, rect.width() - 1, rect.height() - 1);
            painter->drawRoundedRect(r, 4, 4);
            painter->setRenderHint(QPainter::Antialiasing, false);
            (void)wasAntialiased;
        } else {
            const int width = focused ? 2 : 1;
            QPen pen(focused ? ownColor(OnKeyBoardFocusColor) : pal.color(QPalette::Active, QPalette::Midlight), width);
            pen.setJoinStyle(Qt::MiterJoin);
            painter->setPen(pen);
            const double h = width / 2.0;
            painter->drawRect(QRectF(rect).adjusted(h, h, -h, -h));
        }
        return;
    }
    case PE_FrameTabWidget: {
        const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
        if (!frame)
            return;
        PainterStateGuard guard(painter, true);
        QRect r = rect;
        if (widget)
            r = r.marginsRemoved(widget->contentsMargins());
        painter->fillRect(r, pal.color(QPalette::Window));
        painter->setPen(pal.color(QPalette::Midlight));
        painter->setBackground(pal.color(QPalette::Window));
        const QString shape = shapeOf(widget);
        if (shape == QLatin1String("BorderNone") || shape == QLatin1String("BorderOver") ||
            shape == QLatin1String("ScrollOver")) {
            // The edge of the frame that faces its tab bar.
            const int edge = tabSide(frame->shape);
            drawEdge(painter, r, edge);
            if (shape != QLatin1String("BorderOver"))
                drawEdge(painter, r, oppositeEdge(edge));
        } else if (flagOf(widget, "rawDialogTabs")) {
            drawEdge(painter, r, 0);
            drawEdge(painter, r, 1);
        } else if (flagOf(widget, "rawDialogTabsIns")) {
            drawEdge(painter, r, 0);
        } else if (flagOf(widget, "offsetLeftTabBorder")) {
            painter->setBrush(Qt::NoBrush);
            drawOutline(painter, QPoint(r.left() - 1, r.top()), QPoint(r.right() - 1, r.bottom() - 1));
        } else {
            painter->setBrush(Qt::NoBrush);
            drawOutline(painter, r.topLeft(), QPoint(r.right() - 1, r.bottom() - 1));
        }
        return;
    }
    case PE_PanelButtonCommand: {
        if (!qstyleoption_cast<const QStyleOptionButton*>(option))
            return;
        QColor fill = ownColor(ButtonNormalColor);
        QColor pen = ownColor(ComboBoxFrameColor);
        if (!enabled) {
        } else if (option->state & State_MouseOver) {
            fill = pen = ownColor(ButtonHoveredColor);
        } else if (option->state & State_On) {
            fill = pen = ownColor(ButtonCheckedColor);
        } else if (option->state & State_Sunken) {
            fill = pen = ownColor(ButtonClickedColor);
        }
        double width = roundHalfAway(scaled(1));
        if (focused) {
            pen = ownColor(OnKeyBoardFocusColor);
            width = 2;
        }
        PainterStateGuard guard(painter);
        const bool wasAntialiased = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(pen, width));
        painter->setBrush(fill);
        const double h = width / 2.0;
        const QRectF r = QRectF(rect).adjusted(h, h, -h, -h);
        if (flagOf(widget, "RectangularPushButton"))
            painter->drawRect(r);
        else
            painter->drawRoundedRect(r, scaled(4), scaled(4));
        painter->setRenderHint(QPainter::Antialiasing, wasAntialiased);
        return;
    }
    case PE_PanelButtonTool: {
        const QString shape = shapeOrParentShape(widget);
        const bool checked = option->state & State_On;
        const bool hovered = option->state & State_MouseOver;
        const int c = int(scaled(1));
        const QColor highlight = ownColor(ToolButtonHighlight, pal.color(QPalette::Dark));
        if (shape == QLatin1String("ToolButton") || shape == QLatin1String("None")) {
            PainterStateGuard guard(painter);
            int percent = checked ? (hovered ? 70 : 80) : (hovered ? 90 : 100);
            if (option->state & State_Sunken)
                percent -= 15;
            painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
            painter->setBrush(mixColors(ownColor(ButtonNormalColor), highlight, percent));
            painter->drawRect(rect.adjusted(c, c, -(c + 1), -(c + 1)));
            return;
        }
        const bool rectangular = flagOf(widget, "RectangularPushButton");
        if (checked || (enabled && hovered)) {
            PainterStateGuard guard(painter, true);
            const QColor border = ownColor(TooLButtonBorder, pal.color(QPalette::Dark));
            if (checked) {
                if (rectangular) {
                    painter->setPen(border);
                    painter->setBrush(border);
                    painter->drawRect(rect);
                    painter->setBrush(highlight);
                    painter->drawRect(rect.adjusted(c, c, -c, -c));
                } else {
                    painter->setRenderHint(QPainter::Antialiasing, true);
                    QPainterPath outer;
                    outer.addRoundedRect(QRectF(rect), 4, 4);
                    painter->setPen(border);
                    painter->setBrush(border);
                    painter->drawPath(outer);
                    painter->setBrush(highlight);
                    painter->drawRoundedRect(QRectF(rect.adjusted(c, c, -(c + 1), -(c + 1))), 4, 4);
                }
            }
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(highlight);
            painter->setBrush(highlight);
            if (rectangular) {
                painter->drawRect(rect.adjusted(c, c, -c, -c));
            } else {
                QPainterPath path;
                path.addRoundedRect(QRectF(rect.x() + c, rect.y() + c, rect.width() - 1 - 2 * c,
                                           rect.height() - 1 - 2 * c),
                                    4, 4);
                painter->drawPath(path);
            }
            painter->setRenderHint(QPainter::Antialiasing, false);
        } else {
            painter->fillRect(rect, ownColor(ButtonNormalColor));
        }
        const bool framed = !(shape == QLatin1String("ToolType") || shape == QLatin1String("ToolBar") || checked ||
                              (option->state & State_AutoRaise));
        if (framed)
            drawToolButtonOutline(painter, rect, pal, enabled, pixelMetric(PM_DefaultFrameWidth, option, widget));
        return;
    }
    default: break;
    }
    PelorStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace Pelor::Style
