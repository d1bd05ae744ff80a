// The default style's complex controls: spin boxes with their soft inner
// shadow, combo boxes, scroll bars, two-coloured sliders, tool buttons with
// the glow of hovered text-only buttons, and the program's own controls (the
// main-window separators, line-dock and floating-dock frames, panel headers,
// colour sliders and range sliders).
//
// The program's own controls read their extra fields only from their own
// option record; a plain complex option draws nothing.

#include "gui/style/ModernDarkShadow.h"

#include "gui/style/ModernStyleAids.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleGlow.h"
#include "gui/style/StyleSetup.h"
#include "gui/style/StyleWidgetState.h"

#include <QLayoutItem>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace Pelor::Style {

namespace ShadowComplex {
namespace {

// The resource folder of the application style.
QString applicationStyleFolder()
{
    // The result has no trailing slash, so the image names appended to it have to begin with one.
    return QStringLiteral(":/Styles/") + applicationStyleName();
}

// True only for a solid brush of exactly transparent black. A gradient, a texture, an empty brush
// or another colour at zero alpha gives false and so counts as a brush that was really set.
bool isSolidTransparent(const QBrush& brush)
{
    return brush.style() == Qt::SolidPattern && brush.color() == QColor(Qt::transparent);
}

// A rounded rectangle over the pixels of `rect` stroked with the painter's
// (one-pixel) pen, then filled; the outline runs through the edge pixels'
// centres, so the stroke stays inside the rectangle.
void strokeThenFill(QPainter* painter, const QRect& rect, double radius, const QBrush& brush)
{
    QPainterPath path;
    // Example: a rectangle 10 pixels wide at x = 0 gives a path from 0.5 to 9.5, whose one-pixel
    // stroke covers 0 to 10 and nothing beyond.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->strokePath(path, painter->pen());
    // Filling after stroking lets the brush cover the inner half of the outline; the reverse order
    // would leave the full pen width visible.
    painter->fillPath(path, brush);
}

} // namespace
} // namespace ShadowComplex

// Each case casts the option to the record it needs and returns without drawing when the option is
// of another kind; controls not listed go to ModernStyle. Geometry comes from subControlRect and
// pixelMetric, and some parts are delegated to drawPrimitive, drawControl and drawItemText, so
// changes in those show up here as well.
void ModernDarkShadow::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                          QPainter* painter, const QWidget* widget) const
{
    using namespace ShadowComplex;
    // Nothing to draw with, or nothing to draw from.
    if (!option || !painter)
        return;
    // Has to stand before the state is copied below and to live until the method returns, so that
    // a fake-disabled widget is seen as enabled by the flags here and by the calls that are handed
    // the option.
    const FakeDisabledScope fakeDisabled(option, widget);
    const double s = scale();
    const double u = uiScale();
    const State state = option->state;
    const bool enabled = state & State_Enabled;
    // Hovered, pressed and checked count as one look, and a disabled control never has it,
    // whatever its other state bits say.
    const bool active = enabled && (state & (State_Sunken | State_On | State_MouseOver));
    const QColor focusColor = ownColor(OnKeyBoardFocusColor);

    // The cast to unsigned lets the program's own control numbers stand as case labels beside the
    // values of Qt's enumeration.
    switch (unsigned(control)) {
    case CC_SpinBox: {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (!spin)
            return;
        const PainterStateGuard guard(painter);
        const QString appStyle = applicationStyleName();
        // Stays 0 for an active spin box, which switches the inner shadow off further down.
        // Otherwise the application style decides the strength: 0.1 for the mid variant, 0.05 for
        // the light one and 0.2 for the rest.
        double alpha = 0.0;
        if (!active)
            alpha = appStyle == QLatin1String("ModernMidShadow")     ? 0.1
                    : appStyle == QLatin1String("ModernLightShadow") ? 0.05
                                                                      : 0.2;
        const bool focus = state & State_HasFocus;
        const bool boxBorder = flagOf(widget, "boxBorder");
        // Focus wins over the boxBorder flag. Without either, the width follows the scale in whole
        // pixels, so a scale of 1.25 gives 1 and a scale of 1.5 gives 2.
        const double w = focus ? 2.0 : boxBorder ? 1.0 : double(roundHalfAway(s));
        QPen pen((focus || active) ? focusColor : ownColor(ComboBoxFrameColor), w);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(ownColor(active ? ComboboxHoveredColor : ComboboxNormalColor));
        const bool aa = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Qt centres a pen on the outline, so the frame is drawn half a pen width inside the
        // option's rectangle. A focused box with w = 2 is inset by 1 on each side, and its stroke
        // ends exactly at the widget's edge instead of being cut there.
        const QRectF F = QRectF(option->rect).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        // A box with this flag gets square corners and no inner shadow.
        if (boxBorder) {
            painter->drawRect(F);
        } else {
            const double R = s * 4;
            painter->drawRoundedRect(F, R, R);
            // The shadow's gradient is scaled by the frame's width; a frame
            // with no width has no shadow.
            if (alpha != 0.0 && F.width() > 0) {
                // The centre lies one pixel beyond the top right corner and the radius is the
                // frame's width, so the shadow is strongest at that corner and fades towards the
                // left.
                QRadialGradient gradient(QPointF(F.x() + F.width() + 1, F.y() + 1), F.width());
                // Half the shorter side as a fraction of the width: a frame of 100 by 20 gives 20
                // * 0.5 / 100 = 0.1. The result lies between 0 and 0.5, the outer max catching a
                // negative height, so the stops below stay in ascending order within the
                // gradient's range of 0 to 1.
                const double k = std::max(0.0, std::min(F.width(), F.height())) * 0.5 / F.width();
                QColor shade(Qt::black);
                const auto stop = [&](double at, double a) {
                    shade.setAlphaF(a);
                    gradient.setColorAt(at, shade);
                };
                // Full strength holds up to k and then falls off unevenly to nothing. With k = 0.1
                // the middle stops lie at 0.1 + 0.2 * 0.9 = 0.28 and 0.1 + 0.8 * 0.9 = 0.82.
                stop(0, alpha);
                stop(k, alpha);
                stop(k + 0.2 * (1 - k), 0.9 * alpha);
                stop(k + 0.8 * (1 - k), 0.1 * alpha);
                stop(1, 0);
                // The shadow is painted over the whole frame first and then mostly covered by the
                // background; without NoPen both shapes would be outlined again.
                painter->setPen(Qt::NoPen);
                painter->setBrush(gradient);
                painter->drawRoundedRect(F, R, R);
                painter->setBrush(ownColor(SpinBoxBackgroundColor));
                // What this shape leaves uncovered is the visible shadow. With w = 1 it begins 2.5
                // below the frame's top and ends 2.5 before its right edge, but only 0.5 from the
                // left and the bottom. Since the frame's stroke takes 0.5 of that, two pixels of
                // shadow remain along the top and the right.
                painter->drawRoundedRect(
                    QRectF(F.x() + w / 2, F.y() + w / 2 + 2, F.width() - w - 2, F.height() - w - 2), R, R);
            }
        }
        if (flagOf(widget, "SpinBoxDownArrow")) {
            int x1, y1, x2, y2;
            subControlRect(CC_SpinBox, spin, SC_SpinBoxDown, widget).getCoords(&x1, &y1, &x2, &y2);
            // The arrow comes from the folder of the application style, while the colours above
            // are this style's own; the two can differ when a widget has a style of its own.
            const QString path = QStringLiteral(":/Styles/") + appStyle
                                 + (enabled ? QStringLiteral("/components/arrow_down-normal.svg")
                                            : QStringLiteral("/components/arrow_down-disabled.svg"));
            // The point lies 6 scaled pixels left of and 1 below the middle of the down button.
            // For a button from x = 80 to 99 at scale 1 the middle is floor(89.5) = 89 and the
            // point's x is 83. Dividing by 2.0 and flooring keeps the rounding in one direction
            // for negative coordinates too.
            const QPointF centre(std::floor((x1 + x2) / 2.0) - s * 6, std::floor((y1 + y2) / 2.0) + s * 1);
            drawLightenedImage(painter, path, appStyle == QLatin1String("ModernGray") ? 150 : 100, centre);
        }
        painter->setRenderHint(QPainter::Antialiasing, aa);
        return;
    }
    case CC_ComboBox: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (!combo)
            return;
        const PainterStateGuard guard(painter);
        QColor fill = ownColor(ComboboxNormalColor);
        if (active)
            fill = ownColor(ComboboxHoveredColor);
        else if (state & State_Sunken)
            fill = ownColor(ComboboxClickedColor);
        // Focus alone widens the frame but keeps its colour; the focus colour below needs the
        // active state. In the spin box either of the two brings that colour.
        const double w = (state & State_HasFocus) ? 2.0 : double(roundHalfAway(s));
        painter->setPen(QPen(active ? focusColor : ownColor(ComboBoxFrameColor), w));
        painter->setBrush(fill);
        const bool aa = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, true);
        // The frame comes from subControlRect and not from the option's rectangle, so a change
        // there moves the box along with its contents. The inset of half a pen again keeps the
        // stroke inside.
        const QRectF frame =
            QRectF(subControlRect(CC_ComboBox, combo, SC_ComboBoxFrame, widget)).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        painter->drawRoundedRect(frame, s * 4, s * 4);
        painter->setRenderHint(QPainter::Antialiasing, aa);
        const QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
        // An editable combo box keeps the normal arrow when hovered; only one that cannot be
        // edited switches to the checked image. These are the three names that
        // polish(QApplication*) loads in advance, so a renamed image has to be changed in both
        // places.
        const char* image = !enabled                          ? "/topbar/arrow_down-disabled.svg"
                            : (active && !combo->editable) ? "/topbar/arrow_down-checked.svg"
                                                             : "/topbar/arrow_down-normal.svg";
        const int factor = applicationStyleName() == QLatin1String("ModernDarkShadow") ? 150 : 100;
        // Halving is done in integers: an arrow area at x = 100 with a width of 15 gives 100 + 7 -
        // 4 = 103 at scale 1.
        drawLightenedImage(painter, applicationStyleFolder() + QLatin1String(image), factor,
                           QPointF(arrow.left() + arrow.width() / 2 - s * 4, arrow.top() + arrow.height() / 2 + s * 1));
        return;
    }
    case CC_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            return;
        const PainterStateGuard guard(painter);
        const QColor base = option->palette.color(QPalette::Base);
        // The fill has to come first, since the border lines and the handle are painted on top of
        // it. Line buttons and page areas get no painting of their own here.
        painter->fillRect(option->rect, base);
        painter->setPen(option->palette.color(QPalette::Active, QPalette::Midlight));
        painter->setBrush(base);
        int x1, y1, x2, y2;
        option->rect.getCoords(&x1, &y1, &x2, &y2);
        const bool endLines = flagOf(widget, "drawScrollEndLines");
        // A horizontal bar always has its top line, while a vertical one can lose either side line
        // through a flag. The flags are read from the widget, so a bar painted without one falls
        // back to the plain borders.
        if (bar->orientation == Qt::Horizontal) {
            painter->drawLine(x1, y1, x2, y1);
            if (!flagOf(widget, "noDownBorder"))
                painter->drawLine(x1, y2, x2, y2);
            if (endLines) {
                painter->drawLine(x1, y1, x1, y2);
                painter->drawLine(x2, y1, x2, y2);
            }
        } else {
            if (!flagOf(widget, "noScrollLeftBorder"))
                painter->drawLine(x1, y1, x1, y2);
            if (!flagOf(widget, "noScrollRightBorder"))
                painter->drawLine(x2, y1, x2, y2);
            if (endLines)
                painter->drawLine(x1, y1, x2, y1);
            // OnlyEndBorder closes a vertical bar at the bottom alone, whereas drawScrollEndLines
            // closes it at both ends.
            if (endLines || flagOf(widget, "OnlyEndBorder"))
                painter->drawLine(x1, y2, x2, y2);
        }
        // An additional line one pixel above the bottom edge, drawn for either orientation.
        if (flagOf(widget, "LineDockScrollBar"))
            painter->drawLine(x1, y2 - 1, x2, y2 - 1);
        // Worked on as a copy, because the caller's option is const and its hover and press flags
        // describe the whole bar.
        QStyleOptionSlider handle = *bar;
        // An empty range leaves nothing to scroll, so the handle is drawn as disabled even when
        // the bar itself is enabled.
        if (handle.minimum == handle.maximum)
            handle.state &= ~State_Enabled;
        if (bar->subControls & SC_ScrollBarSlider) {
            // The copy still carries the full bar's rectangle when subControlRect reads it, and
            // only then is that replaced by the handle's. Narrowing the rectangle earlier would
            // make the handle be computed from a wrong extent.
            handle.rect = subControlRect(CC_ScrollBar, &handle, SC_ScrollBarSlider, widget);
            if (handle.rect.isValid()) {
                // The handle lights up only when it is the part under the mouse or being pressed;
                // hovering elsewhere on the bar leaves it in its normal look.
                if (!(bar->activeSubControls & SC_ScrollBarSlider))
                    handle.state &= ~(State_Sunken | State_MouseOver);
                drawControl(CE_ScrollBarSlider, &handle, painter, widget);
            }
        }
        return;
    }
    case CC_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider)
            return;
        const PainterStateGuard guard(painter);
        QRect groove = subControlRect(CC_Slider, slider, SC_SliderGroove, widget);
        // The groove is thinner than the slider, so it is moved by half the difference to lie in
        // the middle. With T = 16 and t = 4 it moves by 6 and then takes a thickness of 4.
        const int t = int(s * pixelMetric(PixelMetric(PM_SliderGrooveThickness), option, widget));
        const int T = pixelMetric(PM_SliderThickness, option, widget);
        const bool horizontal = slider->orientation == Qt::Horizontal;
        if (horizontal) {
            groove.moveTop(groove.top() + (T - t) / 2);
            groove.setHeight(t);
        } else {
            groove.moveLeft(groove.left() + (T - t) / 2);
            groove.setWidth(t);
        }
        QBrush first = ownColor(SliderLeftColor);
        QBrush second = ownColor(SliderRightColor);
        // A brush supplied with the option colours both parts alike, so the slider no longer shows
        // two colours. No brush, or a solid transparent one, keeps the style's own pair.
        if (const QBrush* brush = grooveBrushOf(option); brush && !isSolidTransparent(*brush))
            first = second = *brush;
        const QRect handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);
        // The colours meet at the middle of the handle. A handle at 40 with a width of 12 gives c
        // = 46; both parts include that pixel, so no gap opens between them, and the handle covers
        // the joint.
        const int c = horizontal ? handle.left() + handle.width() / 2 : handle.top() + handle.height() / 2;
        const bool aa = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(option->palette.color(QPalette::Active, QPalette::Midlight));
        // Corner radius in whole pixels, with halves rounded up: a user-interface scale of 1.5
        // gives 4.5 and so 5.
        const double q = roundHalfAway(3 * u);
        if (horizontal) {
            strokeThenFill(painter, QRect(QPoint(groove.left(), groove.top()), QPoint(c, groove.bottom())), q, first);
            strokeThenFill(painter, QRect(QPoint(c, groove.top()), QPoint(groove.right(), groove.bottom())), q, second);
        } else {
            strokeThenFill(painter, QRect(QPoint(groove.left(), groove.top()), QPoint(groove.right(), c)), q, first);
            strokeThenFill(painter, QRect(QPoint(groove.left(), c), QPoint(groove.right(), groove.bottom())), q,
                           second);
        }
        // The handle is painted after both parts of the groove, because it has to hide their
        // rounded inner ends.
        painter->setBrush(ownColor(enabled ? SliderHandleColor : SliderDisableHandleColor));
        painter->setPen(ownColor(enabled ? SliderHandleFrameColor : SliderDisableHandleFrameColor));
        // Shrinking the ellipse by half a pixel on each side keeps its one-pixel outline within
        // the handle's rectangle.
        painter->drawEllipse(QRectF(handle.x() + 0.5, handle.y() + 0.5, handle.width() - 1, handle.height() - 1));
        painter->setRenderHint(QPainter::Antialiasing, aa);
        return;
    }
    // Buttons take one of three routes: the scroll arrows of a tab bar are drawn completely here,
    // shapes that are not listed as flat go to Qt's common style, and flat shapes are built up in
    // layers from panel, glow, icon, text, menu arrow and focus ring.
    case CC_ToolButton: {
        const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (!button)
            return;
        const PainterStateGuard guard(painter);
        int x1, y1, x2, y2;
        option->rect.getCoords(&x1, &y1, &x2, &y2);
        // Null without a widget or a parent; the casts and property look-ups that use it then
        // simply find nothing.
        const QWidget* parent = widget ? widget->parentWidget() : nullptr;
        const bool hovered = state & State_MouseOver;

        // The scroll arrows of a tab bar.
        if (qobject_cast<const QTabBar*>(parent) && qobject_cast<const QToolButton*>(widget)
            && button->arrowType != Qt::NoArrow) {
            // Qt's one-pixel outline reaches one pixel past the right and bottom of the rectangle
            // it is given. A button of 20 by 30 becomes 19 by 28 and so covers 20 by 29, leaving
            // one row free at the bottom; a wide or square button leaves a column free at the
            // right instead.
            const QRect r = option->rect.width() < option->rect.height() ? option->rect.adjusted(0, 0, -1, -2)
                                                                         : option->rect.adjusted(0, 0, -2, -1);
            QColor arrow = ownColor(SliderArrow, option->palette.color(QPalette::BrightText));
            QColor fill = ownColor(ButtonNormalColor);
            if (enabled && hovered) {
                // Arrow and fill are lightened by the same factor, 20 percent when pressed or
                // checked and 10 percent when merely hovered, so the contrast between them is
                // kept.
                const int factor = (state & (State_Sunken | State_On)) ? 120 : 110;
                arrow = arrow.lighter(factor);
                fill = fill.lighter(factor);
            } else if (!enabled) {
                // Disabled arrows are blended with the button's fill, which lets them fade into it
                // under any palette.
                arrow = mixColors(arrow, fill, 50);
            }
            painter->setPen(option->palette.color(QPalette::Active, QPalette::Midlight));
            painter->setBrush(fill);
            painter->drawRect(r);
            // drawArrowLines takes directions counted clockwise from the left: 0 left, 1 up, 2
            // right, 3 down. A left arrow therefore ends in the default branch.
            int direction = 0;
            switch (button->arrowType) {
            case Qt::UpArrow: direction = 1; break;
            case Qt::DownArrow: direction = 3; break;
            case Qt::RightArrow: direction = 2; break;
            default: direction = 0; break;
            }
            painter->setPen(arrow);
            drawArrowLines(painter, r.center().x(), r.center().y(), int(s * 4), int(s * 2), direction);
            return;
        }

        const QString shape = widgetProperty(widget, "pelorShape").toString();
        const bool none = shape == QLatin1String("None");
        const bool about = shape == QLatin1String("AboutButton");
        // A missing widget or property gives an empty shape, which is not in this list, so such a
        // button is drawn by the common style.
        const bool flat = none || about || shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton");
        if (!flat) {
            // Only the copy's palette is changed, which carries the highlight into the common
            // style's drawing without touching the caller's option.
            QStyleOptionToolButton copy = *button;
            if (enabled) {
                const QColor highlighted = copy.palette.color(QPalette::HighlightedText);
                if (hovered)
                    copy.palette.setColor(QPalette::ButtonText, highlighted);
                const QString parentShape = widgetProperty(parent, "pelorShape").toString();
                // A button with a menu under a ToolBar parent gets the highlighted Dark colour
                // only while hovered, but under a TopBar parent it has it whenever it is enabled.
                if ((button->features & QStyleOptionToolButton::HasMenu)
                    && ((parentShape == QLatin1String("ToolBar") && hovered) || parentShape == QLatin1String("TopBar")))
                    copy.palette.setColor(QPalette::Dark, highlighted);
            }
            // Naming QCommonStyle passes over ModernStyle's handling of this control. The common
            // style draws the panel and the label through virtual calls, so the drawing overrides
            // of this class still take part.
            QCommonStyle::drawComplexControl(control, &copy, painter, widget);
            if (state & State_HasFocus) {
                QPen pen(focusColor, 2);
                pen.setJoinStyle(Qt::MiterJoin);
                painter->setPen(pen);
                painter->setBrush(Qt::NoBrush);
                // A two-pixel pen on a rectangle inset by 1 fills exactly the outermost two
                // pixels: for a width of 20 the outline runs from 1 to 19 and the stroke covers 0
                // to 20.
                painter->drawRect(QRect(x1 + 1, y1 + 1, option->rect.width() - 2, option->rect.height() - 2));
            }
            return;
        }

        const bool hasIcon = button->icon.actualSize(QSize(512, 512)).isValid();
        // The None and AboutButton shapes go without a panel as long as they have an icon or a
        // text; one that has neither would otherwise be invisible. The other flat shapes always
        // get the panel.
        if (!(none || about) || (!hasIcon && button->text.isEmpty()))
            drawPrimitive(PE_PanelButtonTool, option, painter, widget);

        // Serves as the glow's radius, as the left indent of wrapped text and, halved, as the
        // distance by which the text is raised; at scale 1 it is 5.
        const int r = roundHalfAway(s * 5);
        const bool textOnly = button->toolButtonStyle == Qt::ToolButtonTextOnly;
        // A vertical size policy of Preferred selects left-aligned, word-wrapped text in place of
        // centred text. Changing that policy on a button therefore also changes how its label
        // looks.
        const bool wrapLeft = widget && widget->sizePolicy().verticalPolicy() == QSizePolicy::Preferred;
        // The size check is needed because an image without width or height is null and cannot be
        // painted on.
        if (textOnly && none && enabled && hovered && option->rect.width() > 0 && option->rect.height() > 0) {
            QImage text(option->rect.size(), QImage::Format_ARGB32);
            // A new QImage holds undefined pixels, and any leftovers would end up in the glow.
            text.fill(Qt::transparent);
            {
                // The inner scope ends this painter before the image is read, which Qt requires of
                // a paint device in use.
                QPainter textPainter(&text);
                textPainter.setFont(button->font);
                // Must match the rectangle used for the visible label further down, only counted
                // from the image's corner, or glow and text drift apart. For a height of 30 at
                // scale 1 the bottom is 30 - 1 - 3 = 26 here, and the label's bottom is 29 - 3 =
                // 26 as well.
                QRect textRect(QPoint(0, 0), QPoint(option->rect.width() - 1, option->rect.height() - 1 - (r + 1) / 2));
                int flags = Qt::AlignCenter;
                if (wrapLeft) {
                    textRect.setLeft(textRect.left() + r);
                    flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
                }
                drawItemText(&textPainter, textRect, flags, button->palette, enabled, button->text,
                             QPalette::ButtonText);
            }
            // Painted before the label, so that the sharp text lies on top of its own glow.
            painter->drawImage(option->rect.topLeft(),
                               textGlowImage(text, r, ownColor(ProductModeHoveredColor)));
        }

        if (!textOnly && !button->icon.isNull()) {
            // The order of the tests matters: disabled wins over everything, and Selected needs
            // the press and the mouse together. A button held down while the mouse is outside it
            // shows its normal icon.
            const QIcon::Mode mode = !enabled                            ? QIcon::Disabled
                                     : (hovered && (state & State_Sunken)) ? QIcon::Selected
                                     : hovered                             ? QIcon::Active
                                                                           : QIcon::Normal;
            if (flagOf(widget, "LearnPanelScrollButtons")) {
                painter->fillRect(option->rect, QColor(155, 155, 155));
                painter->setPen(QColor(130, 130, 130));
                painter->setBrush(Qt::NoBrush);
                // The corner is pulled in by one pixel because the outline extends one further to
                // the right and down; it then ends on the last pixel of the button.
                painter->drawRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)));
            }
            if (flagOf(widget, "LayoutScrollButtons")) {
                const bool aa = painter->testRenderHint(QPainter::Antialiasing);
                painter->setRenderHint(QPainter::Antialiasing, true);
                painter->setBrush(option->palette.color(QPalette::Window));
                painter->setPen(ownColor(ComboBoxFrameColor));
                const double inset = roundHalfAway(s) / 2.0;
                const QRectF area = QRectF(option->rect).adjusted(inset, inset, -inset, -inset);
                QPainterPath path;
                // The two shapes added below overlap. With the default odd-even rule the shared
                // area would be left out as a hole.
                path.setFillRule(Qt::WindingFill);
                const double radius = roundHalfAway(s * 4);
                path.addRoundedRect(area, radius, radius);
                // The plain rectangle squares the corners of the half it covers. The flag adds it
                // on the right, so a button marked as left keeps only its left corners rounded,
                // and the others keep their right ones.
                if (flagOf(widget, "left"))
                    path.addRect(area.adjusted(area.width() / 2, 0, 0, 0));
                else
                    path.addRect(area.adjusted(0, 0, -area.width() / 2, 0));
                // Merging the shapes removes the edges inside the union; otherwise the pen would
                // draw a seam down the middle of the button.
                painter->drawPath(path.simplified());
                painter->setRenderHint(QPainter::Antialiasing, aa);
            }
            const QPixmap pixmap =
                button->icon.pixmap(button->iconSize, mode, (state & State_On) ? QIcon::On : QIcon::Off);
            drawItemPixmap(painter, option->rect, Qt::AlignCenter, pixmap);
        }

        if (button->toolButtonStyle != Qt::ToolButtonIconOnly && !button->text.isEmpty()) {
            painter->setFont(button->font);
            if (about) {
                QPalette palette = button->palette;
                // The label is white whatever the palette says. Its bottom edge lies 10 scaled
                // pixels above the button's.
                palette.setColor(QPalette::ButtonText, Qt::white);
                drawItemText(painter, QRect(QPoint(x1, y1), QPoint(x2, int(y2 - s * 10))),
                             Qt::AlignHCenter | Qt::AlignBottom, palette, enabled, button->text, QPalette::ButtonText);
            } else {
                QRect textRect = option->rect;
                int flags = button->toolButtonStyle == Qt::ToolButtonTextUnderIcon ? Qt::AlignBottom : Qt::AlignCenter;
                if (textOnly && none) {
                    // Raised by the same amount as in the glow image; change both together.
                    textRect.setBottom(textRect.bottom() - (r + 1) / 2);
                    if (wrapLeft) {
                        textRect.setLeft(textRect.left() + r);
                        flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
                    }
                }
                drawItemText(painter, textRect, flags, button->palette, enabled, button->text, QPalette::ButtonText);
            }
        }

        if (button->features & QStyleOptionToolButton::HasMenu) {
            // A fresh option and not a copy of the button's: the arrow and its panel need only the
            // palette, direction, font metrics, state and rectangle.
            QStyleOption menu;
            menu.palette = button->palette;
            menu.direction = button->direction;
            menu.fontMetrics = button->fontMetrics;
            // With this part the menu has its own clickable area beside the button and may get a
            // panel there; without it, only a small arrow is placed in the button's corner.
            if (button->subControls & SC_ToolButtonMenu) {
                const QRect area = subControlRect(CC_ToolButton, button, SC_ToolButtonMenu, widget);
                menu.rect = area;
                menu.state = state;
                // An auto-raise button that is not hovered loses the raised flag, so its menu area
                // gets no panel unless it is pressed or checked.
                if ((state & State_AutoRaise) && !(state & State_MouseOver))
                    menu.state &= ~State_Raised;
                if (button->activeSubControls & SC_ToolButtonMenu)
                    menu.state |= State_Sunken;
                if (menu.state & (State_Raised | State_Sunken | State_On))
                    drawPrimitive(PE_PanelButtonTool, &menu, painter, widget);
                menu.rect = area.adjusted(1, 1, 0, -1);
                drawPrimitive(PE_IndicatorArrowDown, &menu, painter, widget);
            } else if (!none) {
                const int m = pixelMetric(PM_MenuButtonIndicator, option, widget);
                menu.state = state;
                // Places the arrow in the lower right corner, moved 6 scaled pixels towards it.
                // The vertical edges are counted from the height alone, so they hold for an option
                // rectangle that starts at y = 0, as that of a widget does.
                menu.rect = QRect(QPoint(int(x2 - m + 1 + s * 6), int(option->rect.height() - m + s * 6)),
                                  QPoint(x2, option->rect.height() - 1));
                drawPrimitive(PE_IndicatorArrowDown, &menu, painter, widget);
            }
        }

        // Comes last so that the panel, the icon and the text cannot cover the ring.
        if (state & State_HasFocus) {
            const bool aa = painter->testRenderHint(QPainter::Antialiasing);
            const double opacity = painter->opacity();
            painter->setRenderHint(QPainter::Antialiasing, true);
            // setOpacity replaces the painter's opacity and does not multiply it, which is why the
            // former value is kept and put back afterwards.
            painter->setOpacity(0.7);
            painter->setPen(QPen(focusColor, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(x1 + 1, y1 + 1, option->rect.width() - 2, option->rect.height() - 2),
                                     s * 4, s * 4);
            painter->setOpacity(opacity);
            painter->setRenderHint(QPainter::Antialiasing, aa);
        }
        return;
    }
    case CC_MainWindowSeparators: {
        const auto* separators = qstyleoption_cast<const StyleOptionMainWindowSeparators*>(option);
        if (!separators)
            return;
        const PainterStateGuard guard(painter);
        painter->setPen(option->palette.color(QPalette::Midlight));
        // The position in this array decides which edges are drawn below: 0 takes left and right,
        // 1 takes the left only, and 2 and 3 take top and bottom. Reordering the lists would swap
        // the separators' directions.
        const QList<QLayoutItem*>* lists[4] = {&separators->rowsFirst, &separators->rowsSecond,
                                               &separators->columnsFirst, &separators->columnsSecond};
        for (int list = 0; list < 4; ++list) {
            for (QLayoutItem* item : *lists[list]) {
                QRect g;
                QMargins m;
                // An item for which no geometry is found is passed over, and the others in its
                // list are still drawn.
                if (!mainWindowItemGeometry(item, &g, &m))
                    continue;
                if (list == 0) {
                    // A line is drawn only on a side with a positive margin: margins of 1 on the
                    // left and 0 on the right give the left line alone. It starts one pixel above
                    // the item to reach across the gap to what lies there.
                    if (m.left() > 0)
                        painter->drawLine(g.left(), g.top() - 1, g.left(), g.bottom());
                    if (m.right() > 0)
                        painter->drawLine(g.right(), g.top() - 1, g.right(), g.bottom());
                } else if (list == 1) {
                    painter->drawLine(g.left(), g.top() - 1, g.left(), g.bottom() + 1);
                } else {
                    if (m.top() > 0)
                        painter->drawLine(g.left(), g.top(), g.right(), g.top());
                    if (m.bottom() > 0)
                        painter->drawLine(g.left(), g.bottom(), g.right(), g.bottom());
                }
            }
        }
        return;
    }
    case CC_LineDockFrame: {
        const auto* dock = qstyleoption_cast<const StyleOptionLineDock*>(option);
        if (!dock)
            return;
        const PainterStateGuard guard(painter);
        const QSize size = widget ? widget->size() : option->rect.size();
        painter->setPen(Qt::NoPen);
        painter->setBrush(option->palette.color(QPalette::Base));
        // Leaves the first and the last column free for the side lines: a width of 200 fills
        // columns 1 to 198, and the line at X runs in column 199. The fill follows the widget's
        // size, while the lines follow the option's rectangle.
        painter->drawRect(QRect(1, 0, size.width() - 2, size.height()));
        painter->setPen(option->palette.color(QPalette::Midlight));
        const int X = option->rect.right();
        const int Y = option->rect.bottom();
        // The dock area decides which edges can have a line, and the margins then decide between
        // them. Left and right docks always have the bottom line.
        switch (dock->dockArea) {
        case Qt::LeftDockWidgetArea:
            painter->drawLine(0, Y, X, Y);
            if (dock->marginLeft > 0)
                painter->drawLine(0, 0, 0, Y);
            if (dock->marginRight > 0)
                painter->drawLine(X, 0, X, Y);
            // The line runs along the bottom of the tail separator; an invalid rectangle means
            // that there is none to draw.
            if (dock->tailSeparator.isValid())
                painter->drawLine(dock->tailSeparator.bottomLeft(), dock->tailSeparator.bottomRight());
            break;
        case Qt::RightDockWidgetArea:
            painter->drawLine(0, Y, X, Y);
            // The test is the opposite of the one for the left area: the line appears at a margin
            // of exactly 0.
            if (dock->marginLeft == 0)
                painter->drawLine(0, 0, 0, Y);
            if (dock->marginRight > 0)
                painter->drawLine(X, 0, X, Y);
            break;
        case Qt::TopDockWidgetArea:
        case Qt::BottomDockWidgetArea:
            // The side lines begin four pixels above the frame, and the left one runs a column
            // outside it, so the painter's clip decides how much of them shows.
            painter->drawLine(-1, -4, -1, Y);
            painter->drawLine(X, -4, X, Y);
            if (dock->marginTop > 0)
                painter->drawLine(0, 0, X, 0);
            if (dock->marginBottom > 0)
                painter->drawLine(0, Y, X, Y);
            break;
        default:
            painter->drawLine(0, 0, 0, Y);
            painter->drawLine(X, 0, X, Y);
            break;
        }
        return;
    }
    case CC_FloatingDockFrame: {
        // Reads nothing beyond the complex option itself.
        if (option->type < QStyleOption::SO_Complex)
            return;
        const PainterStateGuard guard(painter, true);
        painter->setPen(option->palette.color(QPalette::Midlight));
        painter->setBrush(option->palette.color(QPalette::Base));
        painter->setRenderHint(QPainter::Antialiasing, true);
        const double R = roundHalfAway(8 * u + 1);
        const QRect& o = option->rect;
        QPainterPath frame;
        frame.addRoundedRect(QRectF(o.x() + 0.5, o.y() + 0.5, o.width() - 1, o.height() - 1), R, R);
        painter->drawPath(frame);
        if (widgetProperty(widget, "LUT") == QVariant(true)) {
            // At a scale of 1 the band ends at 27 - 2 = 25 and its square part starts below d =
            // 13.
            const int h = int(27 * u) - 2;
            const int d = int(13.5 * u);
            const int span = o.right() - o.left();
            QPainterPath band;
            band.setFillRule(Qt::WindingFill);
            band.addRoundedRect(QRectF(1, 2, span - 1, h - 2), R, R);
            // Squares the band's lower corners, while the upper ones keep following the frame's
            // curve. At scale 1 the rounded part covers y from 2 to 25 and this one from 14 to 25;
            // the winding rule keeps their overlap filled.
            band.addRect(QRectF(1, d + 1, span - 2, h - d - 1));
            painter->fillPath(band, option->palette.color(QPalette::Window));
            painter->drawLine(QPointF(1, h), QPointF(span - 1, h));
        }
        return;
    }
    case CC_PanelHeader: {
        const auto* header = qstyleoption_cast<const StyleOptionPanelHeader*>(option);
        if (!header)
            return;
        const PainterStateGuard guard(painter, true);
        // One less than the width, since right() is the last pixel inside the rectangle: a width
        // of 200 gives 199.
        const int W = option->rect.right() - option->rect.left();
        const int H = header->headerHeight;
        const QColor background = ownColor(TabBackgroundColor);
        if (header->roundedTop) {
            const int c = roundHalfAway(8 * u);
            QPainterPath path;
            // With a bottom line the shape is made c taller, which moves its lower corners down to
            // where the clip cuts them off, so only the top looks rounded. For H = 30 and c = 8 it
            // reaches y = 36.5, while the clip ends with row 27.
            path.addRoundedRect(QRectF(-0.5, -0.5, W + 2, header->noBottomLine ? H - 1 : H - 1 + c), c + 1, c + 1);
            painter->setClipRect(QRect(QPoint(-1, -1), QPoint(W + 1, H - 3)));
            painter->setPen(ownColor(FloatingDockFrameColor));
            painter->setBrush(background);
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->drawPath(path);
            painter->setRenderHint(QPainter::Antialiasing, false);
            // The bottom line at H - 2 lies just below the clip, which ends at H - 3, so it would
            // vanish if the clip were still on.
            painter->setClipping(false);
        } else {
            painter->fillRect(QRect(QPoint(0, 0), QPoint(W - 1, H - 3)), background);
        }
        if (!header->noBottomLine) {
            painter->setPen(option->palette.color(QPalette::Active, QPalette::Midlight));
            painter->drawLine(0, H - 2, option->rect.right(), H - 2);
            // The lower edge belongs to the bottom line's branch: with noBottomLine set,
            // bottomEdge has no effect.
            if (header->bottomEdge)
                painter->drawLine(0, option->rect.bottom(), option->rect.right(), option->rect.bottom());
        }
        // Compared with exactly 1, so any other value leaves the title out. The title is drawn
        // after the background, indented by 11 pixels.
        if (header->showTitle == 1) {
            QFont font = painter->font();
            font.setWeight(75);
            painter->setFont(font);
            painter->setPen(option->palette.color(QPalette::WindowText));
            painter->drawText(QRect(QPoint(11, 0), QPoint(W - 10, H - 5)), Qt::AlignLeft | Qt::AlignVCenter,
                              header->title);
        }
        return;
    }
    case CC_ColorSlider: {
        const auto* slider = qstyleoption_cast<const StyleOptionColorSlider*>(option);
        if (!slider)
            return;
        const PainterStateGuard guard(painter, true);
        const int R = pixelMetric(PM_SliderControlThickness, option, widget);
        const QRect K = widget ? widget->contentsRect() : option->rect;
        const int i = slider->handleHalf;
        const double q = roundHalfAway(3 * u);
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPainterPath track;
        // The track is shortened by half a handle at both ends, which lets the tip of the handle
        // reach the first and last position without leaving the widget. Its height is half the
        // thickness in whole pixels, so 15 gives 7.
        track.addRoundedRect(QRectF(K.left() + i, 1, K.width() - 2 * i, R / 2), q, q);
        painter->fillPath(track, slider->groove);
        painter->setPen(QColor(Qt::darkGray));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(K.left() + i - 1, 0, K.width() - 2 * i + 1, R / 2 + 1).adjusted(0.5, 0.5, -0.5, -0.5),
                                 q, q);
        const int p = slider->handlePos;
        const int lift = int(std::floor(u));
        // The position marks the handle's left end, and its tip points up at the track. For p =
        // 20, i = 5 and a lift of 1 the tip is at (25, 9), with the base running from (20, 17) to
        // (30, 17).
        const QPointF triangle[3] = {QPointF(p + i, 2 * i - lift), QPointF(p, 3 * i - lift + 3),
                                     QPointF(p + 2 * i, 3 * i - lift + 3)};
        painter->setPen(QPen(extendedColor(SliderHandleColor), 1.1));
        painter->setBrush(ownColor(SliderHandleColor));
        painter->drawPolygon(triangle, 3);
        return;
    }
    case CC_DualSlider: {
        const auto* slider = qstyleoption_cast<const StyleOptionDualSlider*>(option);
        if (!slider)
            return;
        const PainterStateGuard guard(painter, true);
        const int t = int(s * pixelMetric(PixelMetric(PM_SliderGrooveThickness), option, widget));
        const int T = pixelMetric(PM_SliderThickness, option, widget);
        const double q = roundHalfAway(3 * u);
        int x1, y1, x2, y2;
        option->rect.getCoords(&x1, &y1, &x2, &y2);
        const int h = option->rect.height();
        const QColor pen = option->palette.color(QPalette::Active, QPalette::Midlight);
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPainterPath groove;
        groove.addRoundedRect(QRectF(x1, y1 + (T - t) / 2 - 1, x2 - x1 + 1, t + 1).adjusted(0.5, 0.5, -0.5, -0.5), q, q);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(groove);
        // A transparent groove colour means that none was set, and the style's own colour is used.
        painter->fillPath(groove, slider->groove.color() == QColor(Qt::transparent)
                                      ? QBrush(ownColor(SliderRightColor))
                                      : slider->groove);
        // The middle part is centred by the option's height, whereas the groove above is centred
        // by the slider thickness; the two line up when the height equals that thickness.
        const int top = y1 + (h - t) / 2;
        const QRect middle(QPoint(x1 + slider->lowerPos, top), QPoint(x1 + slider->upperPos, top + t - 1));
        painter->drawRect(middle);
        // A middle brush that was set always shows. Without one the section is highlighted only
        // while hovered, and more strongly when pressed as well.
        if (slider->middle.color() != QColor(Qt::transparent))
            painter->fillRect(middle, slider->middle);
        else if (slider->middleHovered)
            painter->fillRect(middle, extendedColor(DualSliderMiddleArea).lighter(slider->middlePressed ? 130 : 120));
        // Moves the lower handle one pixel to the right in the modern family; the upper handle is
        // not affected.
        const int m = isModernStyle() ? 1 : 0;
        // Each handle is placed back from its position by its own extent: a lower position of 40
        // with an extent of 8 starts at 40 + 1 - 8 = 33 when m is 1. Both handles are drawn last
        // and so cover the ends of the middle section.
        ModernAids::drawHalfDiscHandle(painter, QRect(x1 + slider->lowerPos + m - slider->lowerExtent, y1, slider->handleWidth, h),
                           true);
        ModernAids::drawHalfDiscHandle(painter, QRect(x1 + slider->upperPos - slider->upperExtent + 1, y1, slider->handleWidth, h),
                           false);
        return;
    }
    default: ModernStyle::drawComplexControl(control, option, painter, widget); return;
    }
}

} // namespace Pelor::Style
