// The modern family's complex controls: the buttonless spin box, the combo box
// with its SVG arrow, flat scroll bars with a pill slider, sliders with a thin
// two-coloured groove and a round handle, tool buttons (panels, the hover
// glow of text-only buttons, icons, captions, menu arrows), the tab bar's
// scroll buttons and the program's own complex controls.

#include "gui/style/ModernStyle.h"

#include "gui/style/ModernStyleAids.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleWidgetState.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleGlow.h"

#include <QApplication>
#include <QLayoutItem>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace Pelor::Style {

using namespace ModernAids;

namespace ModernComplex {
namespace {

// The program's own tool-button feature bit, beside Qt's features: the
// button draws a menu arrow, and under a "ToolBar" or "TopBar" parent its
// dark role follows the highlighted text.
constexpr int kToolButtonExtraFeature = 0x10;

// A focus ring of the control's rectangle, drawn at opacity 0.7.
void drawFocusFrame(const ModernStyle& style, const QStyleOption* option, QPainter* painter)
{
    // Callers invoke this without testing focus themselves, so an unfocused control leaves here
    // before the painter is touched.
    if (!(option->state & QStyle::State_HasFocus))
        return;
    PainterStateGuard guard(painter, true);
    painter->setOpacity(0.7);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(style.ownColor(OnKeyBoardFocusColor), 2));
    painter->setBrush(Qt::NoBrush);
    const QRect r = option->rect;
    // The pen is 2 wide and centred on the path, so the path lies 1 inside the rectangle. For a
    // 100 by 30 control at the origin it runs from 1 to 99 and 1 to 29, and the stroke reaches
    // exactly 0 to 100 and 0 to 30. Without the inset, half the ring would fall outside the
    // control.
    painter->drawRoundedRect(QRectF(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 2), style.scaled(4),
                             style.scaled(4));
}

bool isTabBarScrollButton(const QWidget* widget)
{
    // qobject_cast gives null for a null widget or another class, so both end in false. A true
    // result therefore proves that the widget exists and is a QToolButton, which the tool-button
    // case relies on for its static_cast.
    const auto* button = qobject_cast<const QToolButton*>(widget);
    return button && button->arrowType() != Qt::NoArrow &&
           qobject_cast<const QTabBar*>(button->parentWidget()) != nullptr;
}

int arrowDirection(Qt::ArrowType type)
{
    // The result is the direction code that drawArrowLines takes. Qt::UpArrow has no label of its
    // own: it shares 1 with Qt::NoArrow through the default.
    switch (type) {
    case Qt::LeftArrow: return 0;
    case Qt::RightArrow: return 2;
    case Qt::DownArrow: return 3;
    default: return 1;
    }
}

bool isPreferredHeight(const QWidget* widget)
{
    // A missing widget counts as not preferred. The answer decides how a text-only caption is laid
    // out: true gives left-aligned, wrapped text, false gives centred text on one line.
    return widget && widget->sizePolicy().verticalPolicy() == QSizePolicy::Preferred;
}

} // namespace
} // namespace ModernComplex

// Each case first casts the option to the type it needs and returns without painting when the cast
// fails. A case that has painted returns as well, so PelorStyle at the end sees just the controls
// that have no case here. A new case that ends in break instead of return would be painted a
// second time by the base class.
void ModernStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const
{
    using namespace ModernComplex;
    // This has to be a named object, so that it lives until the method returns. An unnamed
    // temporary would be destroyed at the end of this line, before anything is drawn.
    const FakeDisabledScope fakeDisabled(option, widget);
    if (!option || !painter)
        return;
    const QRect rect = option->rect;
    const QPalette& pal = option->palette;
    const bool enabled = option->state & State_Enabled;
    const bool hovered = option->state & State_MouseOver;
    const bool pressed = option->state & State_Sunken;
    const bool checked = option->state & State_On;
    const bool focused = option->state & State_HasFocus;
    // The raw factor serves the floating dock frame, the panel header and the colour slider; the
    // other cases take their sizes through scaled().
    const double u = uiScale();

    // The cast to unsigned lets the program's own control values, which are not enumerators of
    // QStyle::ComplexControl, stand as case labels beside Qt's.
    switch (static_cast<unsigned>(control)) {
    case CC_SpinBox: {
        // The cast is a type test alone. Its result is not kept, because the painting below reads
        // just the base option and the widget's flags.
        if (!qstyleoption_cast<const QStyleOptionSpinBox*>(option))
            return;
        PainterStateGuard guard(painter, true);
        const bool box = flagOf(widget, "boxBorder");
        // Focus comes first: it replaces the normal frame by a 2 wide ring, so this case never
        // calls drawFocusFrame. Next comes the square "boxBorder" frame, whose width stays 1 at
        // every scale, and last the scaled frame, rounded to whole units so that its edge stays
        // even.
        const double width = focused ? 2 : box ? 1 : roundHalfAway(scaled(1));
        QPen pen(focused ? ownColor(OnKeyBoardFocusColor) : ownColor(SpinBoxFrameColor), width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(ownColor(SpinBoxBackgroundColor));
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Insetting by half the pen keeps the whole stroke inside the control. With a width of 2
        // and a rectangle from 0 to 80, the path runs from 1 to 79 and the stroke covers 0 to 80.
        const double h = width / 2;
        const QRectF frame = QRectF(rect).adjusted(h, h, -h, -h);
        if (box)
            painter->drawRect(frame);
        else
            painter->drawRoundedRect(frame, scaled(4), scaled(4));
        // The spin box has no buttons of its own; just a widget that sets this flag gets an arrow,
        // and then only the down one. The place still comes from subControlRect, so the picture
        // follows the area that the style reports for that sub-control.
        if (flagOf(widget, "SpinBoxDownArrow")) {
            const QRect down = subControlRect(CC_SpinBox, option, SC_SpinBoxDown, widget);
            drawLightenedImage(painter,
                               componentImagePath(enabled ? "arrow_down-normal.svg" : "arrow_down-disabled.svg"),
                               arrowLightness(), QPointF(down.center()) + QPointF(-scaled(3), scaled(1)));
        }
        return;
    }
    case CC_ComboBox: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (!combo)
            return;
        PainterStateGuard guard(painter, true);
        // Pressed and checked count as hover here, and the test on enabled keeps a disabled combo
        // out of the highlighted look whatever its other state bits say.
        const bool hover = enabled && (hovered || pressed || checked);
        // An enabled editable combo keeps the input-field colour even under the pointer. A
        // disabled editable one fails the first test, and since hover is false for it too, it ends
        // with the window colour.
        const QColor fill = (enabled && combo->editable) ? ownColor(SpinBoxBackgroundColor)
                            : hover                       ? ownColor(ActiveTabHeaderColor)
                                                          : pal.color(QPalette::Window);
        const double width = focused ? 2 : roundHalfAway(scaled(1));
        painter->setPen(QPen(focused ? ownColor(OnKeyBoardFocusColor) : ownColor(ComboBoxFrameColor), width));
        painter->setBrush(fill);
        painter->setRenderHint(QPainter::Antialiasing, true);
        const double h = width / 2;
        const QRect frame = subControlRect(CC_ComboBox, combo, SC_ComboBoxFrame, widget);
        painter->drawRoundedRect(QRectF(frame).adjusted(h, h, -h, -h), scaled(4), scaled(4));
        const QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
        // The checked arrow goes with the highlighted fill. An editable combo does not change its
        // fill on hover, so its arrow stays normal as well; changing one of the two conditions
        // alone would put the wrong arrow on a fill.
        const char* image = !enabled                     ? "arrow_down-disabled.svg"
                             : (hover && !combo->editable) ? "arrow_down-checked.svg"
                                                           : "arrow_down-normal.svg";
        drawLightenedImage(painter, componentImagePath(image), arrowLightness(),
                           QPointF(arrow.center()) + QPointF(-scaled(3), scaled(1)));
        return;
    }
    case CC_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            return;
        {
            // The inner block ends this guard before the slider is drawn, so the pen and brush set
            // for the track are not carried into the slider's own drawing.
            PainterStateGuard guard(painter);
            painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
            painter->setBrush(pal.color(QPalette::Window));
            painter->fillRect(rect, pal.color(QPalette::Window));
            const bool endLines = flagOf(widget, "drawScrollEndLines");
            // QRect::right() and bottom() are the last pixel inside the rectangle, so these lines
            // lie within the bar. A bar 100 wide at x 0 gets lines from 0 to 99.
            const auto hline = [&](int y) { painter->drawLine(rect.left(), y, rect.right(), y); };
            const auto vline = [&](int x) { painter->drawLine(x, rect.top(), x, rect.bottom()); };
            if (bar->orientation == Qt::Horizontal) {
                hline(rect.top());
                // The three border flags read here are also read where drawControl paints the
                // slider, which lets the pill grow by one pixel into the edge whose line is left
                // out. Both places must keep the same flag names, or the pill would cover a line
                // or leave a gap.
                if (!flagOf(widget, "noDownBorder"))
                    hline(rect.bottom());
                if (endLines) {
                    vline(rect.left());
                    vline(rect.right());
                }
            } else {
                if (!flagOf(widget, "noScrollLeftBorder"))
                    vline(rect.left());
                if (!flagOf(widget, "noScrollRightBorder"))
                    vline(rect.right());
                if (endLines) {
                    hline(rect.top());
                    hline(rect.bottom());
                }
            }
        }
        if (bar->subControls & SC_ScrollBarSlider) {
            QStyleOptionSlider slider = *bar;
            // The slider's place comes from the bar as given; a bar without a
            // range draws it in the disabled look.
            slider.rect = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
            if (bar->minimum == bar->maximum)
                slider.state &= ~State_Enabled;
            // The mouse-over and pressed bits in the option describe the whole bar. They are kept
            // for the slider just when it is the active sub-control; otherwise hovering over the
            // empty track would lighten the pill too.
            if (!(bar->activeSubControls & SC_ScrollBarSlider))
                slider.state &= ~(State_MouseOver | State_Sunken);
            // The call goes through proxy(), so a style wrapped around this one can replace the
            // slider. Without such a style it arrives at the CE_ScrollBarSlider case of
            // ModernStyle::drawControl.
            if (slider.rect.isValid())
                proxy()->drawControl(CE_ScrollBarSlider, &slider, painter, widget);
        }
        return;
    }
    case CC_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider)
            return;
        PainterStateGuard guard(painter, true);
        QBrush passed = ownColor(SliderLeftColor);
        QBrush rest = ownColor(WindowBase).darker(120);
        // A brush supplied with the option colours both parts of the groove alike, so the split at
        // the handle no longer shows. A solid, fully transparent brush stands for "no choice" and
        // keeps the two default colours.
        if (const QBrush* groove = grooveBrushOf(option)) {
            const bool transparent = groove->style() == Qt::SolidPattern && groove->color() == QColor(Qt::transparent);
            if (!transparent)
                passed = rest = *groove;
        }
        const int t = int(scaled(pixelMetric(QStyle::PixelMetric(PM_SliderGrooveThickness), option, widget)));
        // The offset centres the groove band across the slider's thickness. With a thickness of 20
        // and a band of 4 it is 8, so the band takes 8 to 12.
        const int offset = (pixelMetric(PM_SliderThickness, option, widget) - t) / 2;
        const QRect groove = subControlRect(CC_Slider, slider, SC_SliderGroove, widget);
        const QRect handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);
        const QRectF handleF(handle);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        if (slider->orientation == Qt::Horizontal) {
            const QRectF band(groove.x(), groove.y() + offset, groove.width(), t);
            // The colours change at the middle of the handle. The clamp keeps both parts from
            // getting a negative width when that middle lies beyond the band: for a band from 0 to
            // 100 and a middle of -1, the split is 0, the first part is empty and the second is
            // 100 wide.
            const double split = std::clamp(handleF.center().x(), band.left(), band.right());
            painter->fillRect(QRectF(band.left(), band.top(), split - band.left(), t), passed);
            painter->fillRect(QRectF(split, band.top(), band.right() - split, t), rest);
        } else {
            const QRectF band(groove.x() + offset, groove.y(), t, groove.height());
            const double split = std::clamp(handleF.center().y(), band.top(), band.bottom());
            painter->fillRect(QRectF(band.left(), band.top(), t, split - band.top()), passed);
            painter->fillRect(QRectF(band.left(), split, t, band.bottom() - split), rest);
        }
        painter->setBrush(enabled ? ownColor(SliderHandleColor) : ownColor(SliderDisableHandleColor));
        painter->setPen(enabled ? ownColor(SliderHandleFrameColor) : ownColor(SliderDisableHandleFrameColor));
        // The handle comes last, over the place where the two colours meet. The half-unit inset
        // keeps its 1 wide outline within the handle's rectangle: 16 wide gives an ellipse from
        // 0.5 to 15.5 and a stroke from 0 to 16.
        painter->drawEllipse(handleF.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    case CC_ToolButton: {
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        // This branch comes before the null test on tool because it can work without a tool-button
        // option: the arrow type is then read from the widget.
        if (isTabBarScrollButton(widget)) {
            PainterStateGuard guard(painter);
            QRect r = rect;
            // QPainter::drawRect with a 1 wide pen paints one pixel more than the rectangle's
            // width and height. A 16 by 24 button becomes 15 by 22 and paints 16 by 23, filling
            // the width and leaving one row free below. When the button is not narrower than high,
            // the free strip is a column at the right.
            if (r.width() < r.height())
                r.adjust(0, 0, -1, -2);
            else
                r.adjust(0, 0, -2, -1);
            QColor fill = ownColor(ButtonNormalColor);
            QColor arrow = ownColor(SliderArrow, pal.color(QPalette::BrightText));
            if (enabled && hovered) {
                // A factor of 110 is ten percent brighter and 120 is twenty. The pressed factor
                // applies only while the pointer is over the button, and fill and arrow take the
                // same factor so that they brighten together.
                const int factor = (pressed || checked) ? 120 : 110;
                fill = fill.lighter(factor);
                arrow = arrow.lighter(factor);
            } else if (!enabled) {
                arrow = mixColors(arrow, ownColor(ButtonNormalColor), 50);
            }
            painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
            painter->setBrush(fill);
            painter->drawRect(r);
            painter->setPen(arrow);
            // The option has the first word. The static_cast in the fallback holds because
            // isTabBarScrollButton has already found a QToolButton behind this widget.
            const Qt::ArrowType type =
                tool ? tool->arrowType : static_cast<const QToolButton*>(widget)->arrowType();
            const QPoint centre = r.center();
            drawArrowLines(painter, centre.x(), centre.y(), int(scaled(4)), int(scaled(2)), arrowDirection(type));
            return;
        }
        const QString shape = shapeOf(widget);
        // These four shapes are painted step by step below. A button with another shape, or none
        // set, goes to QCommonStyle with an adjusted palette and gets the focus ring on top.
        const bool ownShape = shape == QLatin1String("None") || shape == QLatin1String("ToolType") ||
                              shape == QLatin1String("ToolButton") || shape == QLatin1String("AboutButton");
        // The option is not a tool-button option here, so it is passed on as it came. From this
        // point tool is not null, and the rest of the case uses it without testing.
        if (!tool) {
            QCommonStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        if (!ownShape) {
            // The caller's option is const, so colours are changed in a copy. Only the palette
            // differs; rectangle, state and features are those of the original, which is why the
            // focus ring can still be drawn from tool.
            QStyleOptionToolButton copy = *tool;
            if (enabled) {
                if (hovered)
                    copy.palette.setColor(QPalette::ButtonText, pal.color(QPalette::HighlightedText));
                if (copy.features & kToolButtonExtraFeature) {
                    const QString parentShape = widget ? shapeOf(widget->parentWidget()) : QString();
                    // Below a "ToolBar" parent the dark role changes just under the pointer, while
                    // below a "TopBar" parent it changes for an enabled button even without hover.
                    if ((parentShape == QLatin1String("ToolBar") && hovered) ||
                        parentShape == QLatin1String("TopBar"))
                        copy.palette.setColor(QPalette::Dark, pal.color(QPalette::HighlightedText));
                }
            }
            {
                // Qt's label drawing leaves the option's font on the painter.
                PainterStateGuard guard(painter, true);
                QCommonStyle::drawComplexControl(control, &copy, painter, widget);
            }
            drawFocusFrame(*this, tool, painter);
            return;
        }

        const bool plainShape = shape == QLatin1String("None") || shape == QLatin1String("AboutButton");
        // The large request makes the icon report the biggest size it can give. An icon object
        // that is not null but yields no size counts as having no icon.
        const QSize iconSize = tool->icon.isNull() ? QSize() : tool->icon.actualSize(QSize(512, 512));
        const bool hasIcon = iconSize.isValid() && !iconSize.isEmpty();
        // The two plain shapes get no panel, only the window colour when the widget asks for
        // automatic filling. If such a button has neither a usable icon nor text, nothing else
        // would show it, and it falls through to the ordinary panel.
        if (plainShape && (hasIcon || !tool->text.isEmpty())) {
            if (widget && widget->autoFillBackground())
                painter->fillRect(rect, pal.color(QPalette::Window));
        } else {
            proxy()->drawPrimitive(PE_PanelButtonTool, tool, painter, widget);
        }

        // The margin has two uses, the caption's offsets and the glow passed to textGlowImage, so
        // changing it moves the text and changes the glow together.
        const int m = roundHalfAway(scaled(5));
        const bool textOnly = tool->toolButtonStyle == Qt::ToolButtonTextOnly;
        const bool preferred = isPreferredHeight(widget);
        // The caption's place for text-only buttons: raised to leave room for
        // the glow, and left-aligned with word wrap in rows of free height.
        const auto textOnlyLayout = [&](QRect r, int& flags) {
            // The bottom edge rises by half the margin plus one in whole numbers: a margin of 5
            // gives 5 / 2 + 1 = 3 pixels, which lifts vertically centred text by about half of
            // that.
            r.setBottom(r.bottom() - (m / 2 + 1));
            if (preferred) {
                r.setLeft(r.left() + m);
                flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
            } else {
                flags = Qt::AlignCenter;
            }
            return r;
        };

        // The glow is made from a separate picture of the caption and painted first; the real
        // caption is drawn over it further down. An empty rectangle is ruled out because an image
        // without size cannot be painted on.
        if (textOnly && shape == QLatin1String("None") && enabled && hovered && !tool->text.isEmpty() &&
            !rect.isEmpty()) {
            QImage text(rect.size(), QImage::Format_ARGB32_Premultiplied);
            text.fill(Qt::transparent);
            {
                // The block destroys this painter before the image is handed to textGlowImage, so
                // painting on the image has ended by the time its pixels are used.
                QPainter textPainter(&text);
                // A painter on a fresh image does not know the button's font. Without this line
                // the glow would have other letter widths than the caption above it.
                textPainter.setFont(tool->font);
                int flags = 0;
                // The layout helper is the one used for the visible caption, but applied to a
                // rectangle at the image's own origin. Drawing the result at rect.topLeft() moves
                // it back, so glow and text share one layout.
                const QRect textRect = textOnlyLayout(QRect(QPoint(0, 0), rect.size()), flags);
                proxy()->drawItemText(&textPainter, textRect, flags, pal, true, tool->text, QPalette::ButtonText);
            }
            painter->drawImage(rect.topLeft(), textGlowImage(text, m, ownColor(ProductModeHoveredColor)));
        } else if (!textOnly && !tool->icon.isNull()) {
            if (flagOf(widget, "LearnPanelScrollButtons")) {
                PainterStateGuard guard(painter);
                painter->fillRect(rect, QColor(155, 155, 155));
                painter->setPen(QColor(130, 130, 130));
                painter->setBrush(Qt::NoBrush);
                // The rectangle is one smaller each way because drawRect paints one pixel beyond
                // it. For a button 20 wide from x 0 it is 19 wide, and the outline ends at pixel
                // 19, inside the button.
                painter->drawRect(QRect(rect.topLeft(), QPoint(rect.right() - 1, rect.bottom() - 1)));
            } else if (flagOf(widget, "LayoutScrollButtons")) {
                PainterStateGuard guard(painter, true);
                const int p = roundHalfAway(scaled(1));
                painter->setRenderHint(QPainter::Antialiasing, true);
                painter->setPen(QPen(ownColor(ComboBoxFrameColor), p));
                painter->setBrush(pal.color(QPalette::Window));
                const double h = p / 2.0;
                const QRectF r = QRectF(rect).adjusted(h, h, -h, -h);
                const int radius = roundHalfAway(scaled(4));
                QPainterPath rounded;
                rounded.addRoundedRect(r, radius, radius);
                // Joining a rounded rectangle with a plain one over half its width squares the
                // corners on that side. With the "left" flag the plain half lies at the right, so
                // the left corners stay round; without it the right ones do.
                QRectF half = r;
                if (flagOf(widget, "left"))
                    half.setLeft(r.center().x());
                else
                    half.setRight(r.center().x());
                QPainterPath plain;
                plain.addRect(half);
                painter->drawPath(rounded.united(plain));
            }
            // The order matters: disabled wins over the rest, and a pressed button shows the
            // selected icon only while the pointer is on it.
            const QIcon::Mode mode = !enabled   ? QIcon::Disabled
                                     : !hovered ? QIcon::Normal
                                     : pressed  ? QIcon::Selected
                                                : QIcon::Active;
            const QPixmap pixmap = tool->icon.pixmap(tool->iconSize, mode, checked ? QIcon::On : QIcon::Off);
            // Pixmap sizes are in device pixels. Dividing by the ratio gives the size for layout,
            // so a 32 pixel pixmap with ratio 2 is centred as 16 wide.
            const QSize size = pixmap.size() / pixmap.devicePixelRatioF();
            painter->drawPixmap(alignedRect(tool->direction, Qt::AlignCenter, size, rect), pixmap);
        }

        if (!tool->text.isEmpty() && tool->toolButtonStyle != Qt::ToolButtonIconOnly) {
            if (shape == QLatin1String("AboutButton")) {
                // The palette is copied because pal refers to the caller's option. White is set
                // for the caption alone, and the text then sits scaled(10) above the button's
                // lower edge.
                QPalette white = pal;
                white.setColor(QPalette::ButtonText, Qt::white);
                QRect r = rect;
                r.setBottom(r.bottom() - int(scaled(10)));
                proxy()->drawItemText(painter, r, Qt::AlignHCenter | Qt::AlignBottom, white, enabled, tool->text,
                                      QPalette::ButtonText);
            } else {
                int flags = tool->toolButtonStyle == Qt::ToolButtonTextUnderIcon ? int(Qt::AlignBottom)
                                                                                 : int(Qt::AlignCenter);
                QRect r = rect;
                // Text-only captions must take the layout used for the hover glow, or the two
                // would drift apart when the pointer enters.
                if (textOnly)
                    r = textOnlyLayout(rect, flags);
                proxy()->drawItemText(painter, r, flags, pal, enabled, tool->text, QPalette::ButtonText);
            }
        }

        if (tool->features & kToolButtonExtraFeature) {
            if (tool->subControls & SC_ToolButtonMenu) {
                QStyleOption menu;
                menu.palette = pal;
                menu.direction = tool->direction;
                menu.rect = subControlRect(CC_ToolButton, tool, SC_ToolButtonMenu, widget);
                menu.state = tool->state;
                // An auto-raise button that is not under the pointer loses its raised bit, so its
                // menu part stays flat. An active menu part gains the sunken bit and therefore
                // gets a panel even then.
                if ((menu.state & State_AutoRaise) && !(menu.state & State_MouseOver))
                    menu.state &= ~State_Raised;
                if (tool->activeSubControls & SC_ToolButtonMenu)
                    menu.state |= State_Sunken;
                if (menu.state & (State_Raised | State_Sunken | State_On))
                    proxy()->drawPrimitive(PE_PanelButtonTool, &menu, painter, widget);
                // The panel has been drawn in the full menu rectangle; the smaller one is for the
                // arrow alone.
                menu.rect.adjust(1, 1, 0, -1);
                proxy()->drawPrimitive(PE_IndicatorArrowDown, &menu, painter, widget);
            } else if (shape != QLatin1String("None")) {
                QStyleOption arrow = *tool;
                const int side = proxy()->pixelMetric(PM_MenuButtonIndicator, tool, widget) - int(scaled(6));
                // The small arrow sits in the lower right corner. QRect edges are inclusive, hence
                // the + 1: with rect.right() at 31 and a side of 8, it starts at 24 and ends at
                // 31.
                arrow.rect = QRect(rect.right() - side + 1, rect.bottom() - side + 1, side, side);
                proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
            }
        }
        drawFocusFrame(*this, tool, painter);
        return;
    }
    case CC_IconButton: {
        if (!qstyleoption_cast<const StyleOptionIconButton*>(option))
            return;
        PelorStyle::drawComplexControl(control, option, painter, widget);
        drawFocusFrame(*this, option, painter);
        return;
    }
    case CC_MainWindowSeparators: {
        const auto* separators = qstyleoption_cast<const StyleOptionMainWindowSeparators*>(option);
        if (!separators)
            return;
        PainterStateGuard guard(painter);
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        // Both variables are filled anew for each item by mainWindowItemGeometry, and an item for
        // which it returns false is skipped, so values left from the item before are never used. A
        // margin above zero is what calls for a line on that side.
        QRect g;
        QMargins mg;
        for (QLayoutItem* item : separators->rowsFirst) {
            if (!mainWindowItemGeometry(item, &g, &mg))
                continue;
            // The vertical lines of the first rows start one pixel above the item, and those of
            // the second rows go one pixel below it at the right. With a top of 50, the line here
            // begins at 49.
            if (mg.left() > 0)
                painter->drawLine(g.left(), g.top() - 1, g.left(), g.bottom());
            if (mg.right() > 0)
                painter->drawLine(g.right(), g.top() - 1, g.right(), g.bottom());
        }
        for (QLayoutItem* item : separators->rowsSecond) {
            if (!mainWindowItemGeometry(item, &g, &mg))
                continue;
            if (mg.left() > 0)
                painter->drawLine(g.left(), g.top(), g.left(), g.bottom() - 1);
            if (mg.right() > 0)
                painter->drawLine(g.right(), g.top(), g.right(), g.bottom() + 1);
        }
        for (const auto* list : {&separators->columnsFirst, &separators->columnsSecond}) {
            for (QLayoutItem* item : *list) {
                if (!mainWindowItemGeometry(item, &g, &mg))
                    continue;
                if (mg.top() > 0)
                    painter->drawLine(g.left(), g.top(), g.right(), g.top());
                if (mg.bottom() > 0)
                    painter->drawLine(g.left(), g.bottom(), g.right(), g.bottom());
            }
        }
        return;
    }
    case CC_LineDockFrame: {
        const auto* dock = qstyleoption_cast<const StyleOptionLineDock*>(option);
        if (!dock)
            return;
        PainterStateGuard guard(painter);
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        // These are the last column and row counted from 0, not from rect.topLeft(). The lines
        // land on the frame's edges only when the painter's origin is the frame's corner.
        const int r = rect.width() - 1;
        const int b = rect.height() - 1;
        switch (dock->dockArea) {
        case 1:
        case 2:
            painter->drawLine(0, b, r, b);
            if (dock->marginLeft > 0)
                painter->drawLine(0, 0, 0, b);
            if (dock->marginRight > 0)
                painter->drawLine(r, 0, r, b);
            if (dock->tailSeparator.isValid())
                painter->drawLine(dock->tailSeparator.left(), dock->tailSeparator.bottom(),
                                  dock->tailSeparator.right(), dock->tailSeparator.bottom());
            break;
        case 4:
        case 8:
            // The side lines start four pixels above the frame's own top edge, so they also join
            // what lies directly above when the painter's clip allows it.
            painter->drawLine(0, -4, 0, b);
            painter->drawLine(r, -4, r, b);
            if (dock->marginTop > 0)
                painter->drawLine(0, 0, r, 0);
            if (dock->marginBottom > 0)
                painter->drawLine(0, b, r, b);
            break;
        default:
            painter->drawLine(0, 0, 0, b);
            painter->drawLine(r, 0, r, b);
            break;
        }
        return;
    }
    case CC_FloatingDockFrame: {
        PainterStateGuard guard(painter, true);
        const QColor frame = extendedColor(FloatingDockFrameColor);
        // The four corner squares are filled in the frame colour first, and the rounded panel then
        // covers them except outside its arcs. With d at 8 and rect.right() at 99, the right
        // squares cover 92 to 99.
        const int d = roundHalfAway(8 * u);
        painter->fillRect(QRect(rect.left(), rect.top(), d, d), frame);
        painter->fillRect(QRect(rect.right() - d + 1, rect.top(), d, d), frame);
        painter->fillRect(QRect(rect.left(), rect.bottom() - d + 1, d, d), frame);
        painter->fillRect(QRect(rect.right() - d + 1, rect.bottom() - d + 1, d, d), frame);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(frame);
        painter->setBrush(pal.color(QPalette::Window));
        painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), d, d);
        return;
    }
    case CC_PanelHeader: {
        const auto* header = qstyleoption_cast<const StyleOptionPanelHeader*>(option);
        if (!header)
            return;
        PainterStateGuard guard(painter, true);
        // From here on coordinates are relative to the panel's corner, so the rectangles below
        // start at 0 and use just the width and height of rect.
        painter->translate(rect.topLeft());
        const int width = rect.width();
        const QRect headerRect(QPoint(0, 0), QPoint(width - 1, header->headerHeight - 1));
        const QColor colour =
            header->useHeaderColor ? header->headerColor : pal.color(QPalette::Active, QPalette::Window);
        if (header->roundedTop) {
            painter->save();
            const int r = roundHalfAway(8 * u);
            // The clip cuts off the lower round corners. With a header height of 24 and r at 8 the
            // shape is 32 high, its lower arcs begin at 24, and what shows of the header has round
            // corners at the top only. The restore below lifts the clip again, which the bottom
            // edge line needs.
            painter->setClipRect(headerRect.adjusted(-1, -1, 1, 1));
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(extendedColor(FloatingDockFrameColor));
            painter->setBrush(colour);
            const QRect area = header->noBottomLine ? QRect(QPoint(0, 0), rect.size())
                                                    : headerRect.adjusted(0, 0, 0, r);
            painter->drawRoundedRect(QRectF(area), r, r);
            painter->restore();
        } else {
            painter->fillRect(headerRect, colour);
        }
        painter->setPen(extendedColor(TabLineHighlight, pal.color(QPalette::Dark)));
        // bottom() is already the last row, so this line lies one above it: a header 24 high has
        // its line at y 22.
        painter->drawLine(0, headerRect.bottom() - 1, width - 1, headerRect.bottom() - 1);
        if (header->bottomEdge && !header->noBottomLine) {
            painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
            painter->drawLine(0, rect.height() - 1, width - 1, rect.height() - 1);
        }
        if (header->showTitle == 1) {
            QFont bold = painter->font();
            bold.setBold(true);
            painter->setFont(bold);
            painter->setPen(pal.color(QPalette::WindowText));
            painter->drawText(QRect(QPoint(11, 0), QPoint(headerRect.right() - 10, headerRect.bottom() - 2)),
                              Qt::AlignLeft | Qt::AlignVCenter, header->title);
        }
        return;
    }
    case CC_ColorPair:
    case CC_SmallColorPair: {
        const auto* pair = qstyleoption_cast<const StyleOptionColorPair*>(option);
        if (!pair)
            return;
        const bool small = control == QStyle::ComplexControl(CC_SmallColorPair);
        // Both sizes of the control share the painting and differ in their sub-element numbers
        // alone; the helper picks the number from the pair.
        const auto element = [small](PelorSubElement big, PelorSubElement little) {
            return QStyle::SubElement(small ? little : big);
        };
        const QRect back = subElementRect(element(SE_ColorPairBack, SE_SmallColorPairBack), option, widget);
        const QRect front = subElementRect(element(SE_ColorPairFront, SE_SmallColorPairFront), option, widget);
        const QRect white = subElementRect(element(SE_ColorPairResetWhite, SE_SmallColorPairResetWhite), option, widget);
        const QRect black = subElementRect(element(SE_ColorPairResetBlack, SE_SmallColorPairResetBlack), option, widget);
        const QColor focus = ownColor(OnKeyBoardFocusColor);
        const double r = roundHalfAway(scaled(2));
        PainterStateGuard guard(painter, true);
        painter->setRenderHint(QPainter::Antialiasing, true);

        // The back swatch, with its focus ring, is finished before the front one starts, so where
        // the two overlap the front covers both.
        QPainterPath backPath;
        backPath.addRoundedRect(QRectF(back), r, r);
        painter->fillPath(backPath, pair->back);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(ownColor(WindowBase));
        painter->drawRoundedRect(QRectF(back).adjusted(1, 1, -1, -1), r, r);
        if (focused) {
            painter->setPen(QPen(focus, 2));
            painter->drawPath(backPath);
        }

        // A pen of width 0 is one pixel wide at every transformation. This black line lies one
        // unit outside the front swatch and the white line that follows lies on its edge, so one
        // of them stands out on light and on dark colours.
        painter->setPen(QPen(Qt::black, 0));
        painter->drawRoundedRect(QRectF(front).adjusted(-1, -1, 1, 1), r, r);
        QPainterPath frontPath;
        frontPath.addRoundedRect(QRectF(front), r, r);
        painter->setPen(Qt::white);
        painter->setBrush(pair->front);
        painter->drawPath(frontPath);
        if (focused) {
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(focus, 2));
            painter->drawRoundedRect(QRectF(front).adjusted(-1, -1, 1, 1), r, r);
        }

        // The two small reset squares are drawn without smoothing, so their one pixel edges stay
        // sharp.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::black);
        painter->setBrush(Qt::white);
        painter->drawRect(white);
        painter->setPen(Qt::white);
        painter->setBrush(Qt::black);
        painter->drawRect(black);
        if (focused) {
            // One united path gives a single ring around both squares. Two separate rings would
            // cross each other where the squares overlap.
            QPainterPath a, b;
            a.addRect(QRectF(white));
            b.addRect(QRectF(black));
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(focus, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->drawPath(a.united(b));
        }
        return;
    }
    case CC_ColorSlider: {
        const auto* slider = qstyleoption_cast<const StyleOptionColorSlider*>(option);
        if (!slider)
            return;
        PainterStateGuard guard(painter, true);
        const QRect contents = widget ? widget->contentsRect() : rect;
        const int hh = slider->handleHalf;
        const int c = pixelMetric(PM_SliderControlThickness, option, widget);
        // The groove starts and ends half a handle inside the contents. A handle at position 0 has
        // its tip at hh, which is the groove's first column when the contents start at 0.
        const QRect groove(QPoint(contents.left() + hh, 1), QPoint(contents.right() - hh, c / 2));
        painter->fillRect(groove, slider->groove);
        painter->setPen(Qt::darkGray);
        painter->setBrush(Qt::NoBrush);
        // Because drawRect paints one pixel more than the size, this gives a frame just outside
        // the groove: for columns 4 to 95 the outline runs at 3 and 96.
        painter->drawRect(groove.adjusted(-1, -1, 0, 0));
        const double hp = slider->handlePos;
        // The handle is a triangle pointing up. With u at 1 and hh at 4 its tip is at y 7 and its
        // base at y 14, running from hp to hp + 8.
        const double baseY = 1 - u + 3 * hh + 2;
        QPolygonF triangle;
        triangle << QPointF(hp + hh, 1 - u + 2 * hh - 1) << QPointF(hp, baseY) << QPointF(hp + 2 * hh, baseY);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(ownColor(RGBSliderHandleColor), 1.1));
        painter->setBrush(Qt::white);
        painter->drawPolygon(triangle);
        return;
    }
    case CC_DualSlider: {
        const auto* dual = qstyleoption_cast<const StyleOptionDualSlider*>(option);
        if (!dual)
            return;
        PainterStateGuard guard(painter, true);
        const int t = int(scaled(pixelMetric(QStyle::PixelMetric(PM_SliderGrooveThickness), option, widget)));
        const QRect band(rect.x(), rect.y() + (rect.height() - t) / 2, rect.width(), t);
        const bool clearGroove = dual->groove.color() == QColor(Qt::transparent);
        painter->fillRect(band, clearGroove ? QBrush(ownColor(WindowBase).darker(120)) : dual->groove);
        QBrush middle = dual->middle;
        // A transparent colour means that the option leaves the choice to the style. A colour
        // given by the option is used as it is and does not react to the pointer.
        if (middle.color() == QColor(Qt::transparent)) {
            QColor area = ownColor(DualSliderMiddleArea);
            if (dual->middleHovered && dual->middlePressed)
                area = area.lighter(130);
            else if (dual->middleHovered)
                area = area.lighter(120);
            middle = QBrush(area);
        }
        painter->setPen(Qt::NoPen);
        // The corner points are both inside a QRect, so positions 10 and 50 give a middle area 41
        // pixels wide.
        painter->fillRect(QRect(QPoint(rect.x() + dual->lowerPos, band.top()),
                                QPoint(rect.x() + dual->upperPos, band.bottom())),
                          middle);
        // Each handle's x is its position less the extent that the option gives for it. The last
        // argument of the two calls tells drawHalfDiscHandle which of the facing halves to paint.
        const int lowerX = rect.x() + dual->lowerPos - dual->lowerExtent + (applicationStyleIsModern() ? 1 : 0);
        drawHalfDiscHandle(painter, QRect(lowerX, rect.y(), dual->handleWidth, rect.height()), true);
        drawHalfDiscHandle(painter,
                           QRect(rect.x() + dual->upperPos - dual->upperExtent + 1, rect.y(), dual->handleWidth,
                                 rect.height()),
                           false);
        return;
    }
    default: break;
    }
    // Reached only by controls without a case above, with the option unchanged.
    PelorStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace Pelor::Style
