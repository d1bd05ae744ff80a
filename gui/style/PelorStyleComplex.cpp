// The skin style's complex controls: spin boxes, combo boxes, scroll bars,
// sliders with their ticks, tool buttons (tab-bar scroll arrows, shaped
// buttons with the text glow), group boxes, and the program's own controls:
// the icon button, dock frames, panel headers, colour pairs, the colour
// slider and the dual slider.

#include "gui/style/PelorSkinShared.h"
#include "gui/style/PelorStyle.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleWidgetState.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleGlow.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleScaling.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Pelor::Style {

namespace SkinComplex {
namespace {

// The frame of a spin box or combo box: the option rectangle less one pixel
// at the right and bottom, in the frame colour over the base.
void drawFieldFrame(QPainter* painter, const QStyleOption* option)
{
    // The pen is read from the Active group, so the frame keeps its colour when the control is
    // disabled or its window loses focus. The base brush follows the palette's current group.
    painter->setPen(option->palette.color(QPalette::Active, QPalette::Midlight));
    painter->setBrush(option->palette.brush(QPalette::Base));
    const QRect& r = option->rect;
    // With a one-pixel pen drawRect paints one column and one row beyond the rectangle's own size.
    // An option 100 pixels wide at x 0 has right() 99, the rectangle ends at 98, and the stroke
    // covers columns 0 to 99, exactly the option's width.
    painter->drawRect(QRect(r.topLeft(), QPoint(r.right() - 1, r.bottom() - 1)));
}

// The fill of a spin-box button: darker when it cannot step, lighter when
// pressed or under the mouse.
QColor buttonFill(const QColor& base, bool enabled, bool pressed, bool hovered)
{
    // The order decides which state wins: a disabled button stays dark even while pressed, and
    // pressed beats hovered. The factors are percentages of the colour's HSV value, so a value of
    // 100 becomes about 83 disabled, 130 pressed and 110 hovered. Pure black has value 0 and is
    // not changed by any of them.
    if (!enabled)
        return base.darker(120);
    if (pressed)
        return base.lighter(130);
    if (hovered)
        return base.lighter(110);
    return base;
}

// One spin-box button with its arrow: rows of one-pixel lines, each one pixel
// wider than the last, starting at `firstRow` and going `rowStep` per row.
void drawSpinButton(QPainter* painter, const QStyleOptionSpinBox* box, const QRect& r, const QRect& drawn,
                    bool enabled, bool hovered, bool pressed, int rows, int firstRow, int rowStep)
{
    const QPalette& pal = box->palette;
    // The fill reacts to a press with or without hover, while the arrow below brightens only when
    // the button is enabled and hovered.
    const QColor fill = buttonFill(pal.color(QPalette::Shadow), enabled, pressed, hovered);
    QColor arrow = pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::BrightText);
    if (enabled && hovered)
        arrow = arrow.lighter(pressed ? 130 : 110);
    // The clip replaces the current one instead of intersecting it, because the two spin buttons
    // are drawn one after the other: intersecting with the first button's rectangle would leave
    // nothing of the second. The clip stays set on return, so the caller has to restore the
    // painter.
    painter->setClipRect(r, Qt::ReplaceClip);
    painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
    painter->setBrush(fill);
    // `drawn` may reach past `r`. The parts of its outline that fall outside are cut off by the
    // clip, which is how a button leaves out one of its edges.
    painter->drawRect(drawn);
    painter->setPen(arrow);
    const int cx = (r.left() + r.right()) / 2;
    // Row i runs from cx - i to cx + i, so the rows are 1, 3, 5 pixels wide. The narrow tip is at
    // `firstRow`, and the sign of `rowStep` decides whether the arrow points up (1) or down (-1).
    for (int i = 0; i < rows; ++i) {
        const int y = firstRow + i * rowStep;
        painter->drawLine(cx - i, y, cx + i, y);
    }
}

// A slider handle's fill: the button colour lightened, more under the mouse.
QColor handleFill(const QPalette& pal, bool enabled, bool hovered, bool pressed)
{
    // The factors multiply. A button colour of value 100 gives 120 at rest, 132 hovered, 144
    // hovered and pressed, and 105 when disabled. A press without hover changes nothing here.
    QColor fill = pal.color(QPalette::Button).lighter(enabled ? 120 : 105);
    if (enabled && hovered)
        fill = fill.lighter(pressed ? 120 : 110);
    return fill;
}

// The glow behind the text of a hovered text-only button: the text is drawn
// into an image with a margin of the glow's radius, and the ring around it is
// painted under the button's text.
void drawTextGlow(const PelorStyle* style, const QStyleOptionToolButton* tool, QPainter* painter,
                  const QWidget* widget)
{
    const double s = style->scale();
    const int radius = roundHalfAway(5 * s);
    // The same lift is applied to the text itself in drawToolButton. The two must stay equal, or
    // the glow would sit above or below the glyphs.
    const int lift = roundHalfAway(1.4 * s);
    const QRect& r = tool->rect;
    // The margin gives the ring room on all four sides: with a radius of 5, a button of 60 by 20
    // needs an image of 70 by 30.
    QImage text(r.width() + 2 * radius, r.height() + 2 * radius, QImage::Format_ARGB32);
    // An image with an empty size or one that could not be allocated is null and cannot be painted
    // on. The button then simply has no glow, as its text is drawn separately.
    if (text.isNull())
        return;
    // A new QImage holds uninitialised pixels, so it is cleared to fully transparent before the
    // text goes in.
    text.fill(0);
    {
        // The inner block ends this painter before the image is read for the glow.
        QPainter textPainter(&text);
        textPainter.setFont(tool->font);
        int alignment = Qt::AlignCenter;
        // This repeats the alignment drawToolButton picks for text-only buttons. If only one of
        // the two changed, glow and text would be laid out differently.
        if (widget && widget->sizePolicy().verticalPolicy() == QSizePolicy::Preferred)
            alignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
        // Shifting the text rectangle by the radius leaves the margin free. Enabled is passed as
        // true because the caller asks for a glow only on enabled buttons.
        style->drawItemText(&textPainter, QRect(radius, radius - lift, r.width(), r.height()), alignment,
                            tool->palette, true, tool->text, QPalette::ButtonText);
    }
    const QImage glow = textGlowImage(text, radius, tool->palette.color(QPalette::BrightText));
    // The ring reaches a radius beyond the glyphs; text set against the
    // button's edge would spill it onto the neighbours, so it stays inside.
    const PainterStateGuard guard(painter);
    painter->setClipRect(r, Qt::IntersectClip);
    // Moving the image back by the radius cancels the margin, so the image's text area falls on
    // the button's rectangle again.
    painter->drawImage(r.left() - radius, r.top() - radius, glow);
}

// Takes one of three routes. Arrow buttons inside a tab bar are painted completely here, buttons
// without one of the known shapes go to the base class with adjusted colours, and shaped buttons
// are built up as panel, then glow or icon, then text, then menu indicator. That order matters,
// since each layer is painted over the one before.
void drawToolButton(const PelorStyle* style, const QStyleOptionToolButton* tool, QPainter* painter,
                    const QWidget* widget)
{
    const double s = style->scale();
    const QPalette& pal = tool->palette;
    const QStyle::State state = tool->state;
    const bool enabled = state & QStyle::State_Enabled;
    const bool hover = state & QStyle::State_MouseOver;
    // Used for the tab-bar arrows only. The shaped buttons further down look at State_Sunken and
    // State_On separately, because for an icon one selects the mode and the other the on/off
    // variant.
    const bool pressed = state & (QStyle::State_Sunken | QStyle::State_On);

    // The scroll arrows of a tab bar.
    const auto* button = qobject_cast<const QToolButton*>(widget);
    // qobject_cast gives null for a null pointer, so painting without a widget skips this branch.
    // An ordinary tool button placed in a tab bar has no arrow type and takes the normal route.
    if (button && qobject_cast<const QTabBar*>(button->parentWidget()) && button->arrowType() != Qt::NoArrow) {
        PainterStateGuard guard(painter);
        QRect box = tool->rect;
        // One pixel comes off each direction because drawRect adds it back, and one more off the
        // longer side, leaving a free line there. A button of 16 by 24 is painted 16 by 23.
        if (box.width() < box.height())
            box.adjust(0, 0, -1, -2);
        else
            box.adjust(0, 0, -2, -1);
        QColor arrow = style->ownColor(SliderArrow, pal.color(QPalette::BrightText));
        // The background comes from the widget's own palette, whereas the frame and the arrow's
        // fallback come from the option's palette.
        const QColor base = widget->palette().color(QPalette::Window);
        QColor fill = base;
        if (!enabled) {
            arrow = mixColors(arrow, base, 50);
        } else if (hover) {
            // A press counts only while the mouse is over the button. Arrow and fill are lightened
            // by the same factor.
            const int factor = pressed ? 120 : 110;
            arrow = arrow.lighter(factor);
            fill = base.lighter(factor);
        }
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        painter->setBrush(fill);
        painter->drawRect(box);
        // The direction codes for drawArrowLines are 0 left, 1 up, 2 right and 3 down.
        // Qt::DownArrow is handled by the default.
        int direction = 3;
        switch (button->arrowType()) {
        case Qt::UpArrow: direction = 1; break;
        case Qt::LeftArrow: direction = 0; break;
        case Qt::RightArrow: direction = 2; break;
        default: direction = 3; break;
        }
        painter->setPen(arrow);
        drawArrowLines(painter, (box.left() + box.right()) / 2, (box.top() + box.bottom()) / 2, truncated(4 * s),
                       truncated(2 * s), direction);
        return;
    }

    // Compared by exact text. Any string other than the four below, an empty one included, sends
    // the button to the base class.
    const QString shape = shapeOf(widget);
    const bool none = shape == QLatin1String("None");
    const bool about = shape == QLatin1String("AboutButton");
    const bool toolLike = shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton");
    if (!none && !about && !toolLike) {
        // Unshaped buttons: the base class's look, with the hover and menu
        // arrow colours of the skin.
        QStyleOptionToolButton copy(*tool);
        const QColor highlighted = pal.color(QPalette::HighlightedText);
        // The hover panel is the tool-button highlight. The highlighted text
        // colour replaces the button text unless the button text stands out
        // more from that panel (in a light look panel and highlighted text
        // are both light).
        const QColor panel = style->ownColor(ToolButtonHighlight, pal.color(QPalette::Dark));
        // Contrast is measured as the distance between grey levels. With a panel at 60,
        // highlighted text at 255 and button text at 200 the distances are 195 and 140, so the
        // highlighted colour is used. With a panel at 220 and button text at 0 they are 35 and
        // 220, and the button text stays. A tie goes to the highlighted colour.
        const auto standOut = [&panel](const QColor& text) { return std::abs(qGray(text.rgb()) - qGray(panel.rgb())); };
        if (enabled && standOut(highlighted) >= standOut(pal.color(QPalette::ButtonText))) {
            if (hover)
                copy.palette.setColor(QPalette::ButtonText, highlighted);
            // Under a "TopBar" parent the menu arrow takes the highlighted colour without hover,
            // under a "ToolBar" parent only with it. The colour is handed over in the Dark role of
            // the copied palette.
            if (tool->features & QStyleOptionToolButton::HasMenu) {
                const QString parentShape = widget ? shapeOf(widget->parentWidget()) : QString();
                if ((parentShape == QLatin1String("ToolBar") && hover) || parentShape == QLatin1String("TopBar"))
                    copy.palette.setColor(QPalette::Dark, highlighted);
            }
        }
        // Naming the class makes this a direct, non-virtual call. A virtual call to
        // drawComplexControl would come straight back here and recurse without end.
        style->QCommonStyle::drawComplexControl(QStyle::CC_ToolButton, &copy, painter, widget);
        return;
    }

    const QRect r = tool->rect;
    if (toolLike) {
        style->drawPrimitive(QStyle::PE_PanelButtonTool, tool, painter, widget);
    } else {
        // Emptiness is tested by asking for a real size, since a null icon answers with an invalid
        // one. A "None" or "AboutButton" button gets a panel only when it has neither icon nor
        // text. With content it gets at most a plain background, and that only if the widget fills
        // its own.
        const bool noIcon = !tool->icon.actualSize(QSize(512, 512), QIcon::Normal, QIcon::Off).isValid();
        if (noIcon && tool->text.isEmpty())
            style->drawPrimitive(QStyle::PE_PanelButtonTool, tool, painter, widget);
        else if (widget && widget->autoFillBackground())
            painter->fillRect(r, widget->palette().brush(QPalette::Window));
    }

    const bool textOnly = tool->toolButtonStyle == Qt::ToolButtonTextOnly;
    if (textOnly) {
        // Painted before the text further down, so the ring lies underneath it. Only the "None"
        // shape glows.
        if (enabled && hover && none && !tool->text.isEmpty())
            drawTextGlow(style, tool, painter, widget);
    } else if (!tool->icon.isNull()) {
        // Disabled comes first, then hover with a press, then hover alone. A button held down with
        // the mouse moved off it falls back to the normal icon.
        QIcon::Mode mode = QIcon::Normal;
        if (!enabled)
            mode = QIcon::Disabled;
        else if (hover && (state & QStyle::State_Sunken))
            mode = QIcon::Selected;
        else if (hover)
            mode = QIcon::Active;
        // The icon is centred in the whole rectangle, even when text is shown too. No separate
        // area is set aside for either of them.
        tool->icon.paint(painter, r, Qt::AlignCenter, mode, (state & QStyle::State_On) ? QIcon::On : QIcon::Off);
    }

    // The font and whatever drawItemText changes are undone by the matching restore, so the menu
    // indicator starts from the caller's painter state.
    if (!tool->text.isEmpty() && tool->toolButtonStyle != Qt::ToolButtonIconOnly) {
        painter->save();
        painter->setFont(tool->font);
        if (about) {
            QPalette white = pal;
            // Setting a colour without naming a group sets it for all of them, so the disabled
            // group's ButtonText is white as well. The palette is a local copy.
            white.setColor(QPalette::ButtonText, Qt::white);
            style->drawItemText(painter, r.adjusted(0, 0, 0, -truncated(10 * s)), Qt::AlignHCenter | Qt::AlignBottom,
                                white, enabled, tool->text, QPalette::ButtonText);
        } else {
            QRect textRect = r;
            int alignment = tool->toolButtonStyle == Qt::ToolButtonTextUnderIcon ? int(Qt::AlignBottom)
                                                                                  : int(Qt::AlignCenter);
            if (textOnly) {
                // Must match `lift` in drawTextGlow, which draws the same text into the glow
                // image. At scale 1 both are one pixel.
                textRect.translate(0, -roundHalfAway(1.4 * s));
                if (widget && widget->sizePolicy().verticalPolicy() == QSizePolicy::Preferred)
                    alignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
            }
            style->drawItemText(painter, textRect, alignment, pal, enabled, tool->text, QPalette::ButtonText);
        }
        painter->restore();
    }

    if (tool->features & QStyleOptionToolButton::HasMenu) {
        QStyle::State menuState = state;
        // An auto-raise button is flat until the mouse is over it, so its indicator must not be
        // painted as raised before that.
        if ((menuState & QStyle::State_AutoRaise) && !(menuState & QStyle::State_MouseOver))
            menuState &= ~QStyle::State_Raised;
        // Without a separate menu part the arrow is a small mark in the bottom right corner, and
        // the "None" shape shows no mark at all. With a separate part, that part has its own panel
        // and arrow.
        if (!(tool->subControls & QStyle::SC_ToolButtonMenu)) {
            if (!none) {
                const int m = style->pixelMetric(QStyle::PM_MenuButtonIndicator, tool, widget);
                const int d = truncated(6 * s);
                const int height = r.bottom() - r.top();
                QStyleOptionToolButton copy(*tool);
                copy.state = menuState;
                // For a 32 by 32 button at the origin, an indicator metric of 12 and scale 1, d is
                // 6 and the mark covers (26, 26) to (31, 31). The vertical values count from 0 and
                // not from r.top(), so the option's rectangle is expected to start at the top of
                // the painter's area.
                copy.rect = QRect(QPoint(r.right() - m + d + 1, height - m + d + 1), QPoint(r.right(), height));
                style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &copy, painter, widget);
            }
        } else {
            QStyleOption menu;
            menu.palette = pal;
            menu.rect = style->subControlRect(QStyle::CC_ToolButton, tool, QStyle::SC_ToolButtonMenu, widget);
            menu.state = menuState;
            // Only the menu part being active makes it look pressed. The rest of its state is that
            // of the whole button.
            if (tool->activeSubControls & QStyle::SC_ToolButtonMenu)
                menu.state |= QStyle::State_Sunken;
            if (menu.state & (QStyle::State_Raised | QStyle::State_Sunken | QStyle::State_On))
                style->drawPrimitive(QStyle::PE_PanelButtonTool, &menu, painter, widget);
            // Done after the panel is drawn, so the inset moves the arrow alone.
            menu.rect.adjust(1, 1, 0, -1);
            style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &menu, painter, widget);
        }
    }
}

} // namespace
} // namespace SkinComplex

// Draws one complex control, choosing by its number. Each case that needs more than the common
// option fields casts the option to its own type and returns without painting if the type does not
// fit. Cases that set pens, brushes or clips directly hold a PainterStateGuard, and sub-control
// rectangles come from subControlRect or subElementRect, so a change of layout belongs there and
// not here.
void PelorStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    using namespace SkinComplex;

    // The cases below dereference both pointers, so a call lacking either stops here. Only the
    // three controls this style leaves to its base class are still passed on.
    if (!option || !painter) {
        if (control == CC_TitleBar || control == CC_Dial || control == CC_MdiControls)
            BaseStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Keep this ahead of the lines below. `state`, `enabled` and `hover` are copies, so a later
    // change to the option would not reach them. It lives until the function returns and so spans
    // every case.
    const FakeDisabledScope fakeDisabled(option, widget);
    const double s = scale();
    const QPalette& pal = option->palette;
    const QRect& rect = option->rect;
    const QStyle::State state = option->state;
    const bool enabled = state & State_Enabled;
    const bool hover = state & State_MouseOver;

    // The program's own controls are not members of Qt's enum. Switching on the plain number lets
    // both kinds share one switch.
    switch (static_cast<unsigned int>(control)) {
    case CC_SpinBox: {
        const auto* box = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (!box)
            return;
        PainterStateGuard guard(painter);
        // The frame goes first, as the two buttons are painted over its right part.
        drawFieldFrame(painter, box);
        const auto button = [&](SubControl part, QAbstractSpinBox::StepEnabledFlag step) {
            const QRect r = subControlRect(CC_SpinBox, box, part, widget);
            // Hover and press are reported for the whole box. Combining them with the active part
            // makes only the button under the mouse react.
            const bool active = box->activeSubControls & part;
            // An enabled box can still have a button that cannot step: a box at its maximum that
            // does not wrap offers no StepUpEnabled, so its upper button is drawn as disabled.
            const bool on = enabled && (box->stepEnabled & step);
            const bool hovered = hover && active;
            const bool pressed = active && (state & (State_Sunken | State_On));
            const int cy = (r.top() + r.bottom()) / 2;
            if (part == SC_SpinBoxUp) {
                // The rectangle is not shortened at the bottom, so its lower line lands one row
                // below `r` and is clipped away. The upper button has no line towards the lower
                // one.
                const QRect drawn(r.topLeft(), QPoint(r.right() - 1, r.bottom()));
                // At scale 1 with cy at 5, the rows are at y 6, 7 and 8 with widths 1, 3 and 5:
                // the tip is on top.
                drawSpinButton(painter, box, r, drawn, on, hovered, pressed, truncated(3 * s), cy + truncated(s), 1);
            } else {
                // Starting one row higher moves the top line out of the clip, the counterpart of
                // the upper button's missing bottom line.
                const QRect drawn(QPoint(r.left(), r.top() - 1), QPoint(r.right() - 1, r.bottom() - 1));
                // The rows run upwards from the tip: at scale 1 they lie at cy, cy - 1 and cy - 2
                // and widen on the way, so the arrow points down.
                drawSpinButton(painter, box, r, drawn, on, hovered, pressed, truncated(3 * s),
                               cy - truncated(s / 2), -1);
            }
        };
        if (box->subControls & SC_SpinBoxUp)
            button(SC_SpinBoxUp, QAbstractSpinBox::StepUpEnabled);
        if (box->subControls & SC_SpinBoxDown)
            button(SC_SpinBoxDown, QAbstractSpinBox::StepDownEnabled);
        return;
    }

    case CC_ComboBox: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (!combo)
            return;
        PainterStateGuard guard(painter);
        drawFieldFrame(painter, combo);
        const QRect r = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
        const bool pressed = state & (State_Sunken | State_On);
        // Unlike the spin box, the arrow button reacts to hover and press anywhere on the combo
        // box, since the active sub-control is not looked at.
        const QColor fill = buttonFill(pal.color(QPalette::Shadow), enabled, pressed, hover);
        QColor arrow = pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::BrightText);
        if (enabled && hover)
            arrow = arrow.lighter(pressed ? 130 : 110);
        // Only the brush changes here. The pen is still the frame colour set by drawFieldFrame and
        // draws the button's border.
        painter->setBrush(fill);
        painter->drawRect(QRect(r.topLeft(), QPoint(r.right() - 1, r.bottom() - 1)));
        painter->setPen(arrow);
        const int cx = (r.left() + r.right()) / 2;
        const int cy = (r.top() + r.bottom()) / 2;
        const int rows = truncated(4 * s);
        // The arrow is drawn from its tip upwards. At scale 1 there are four rows, from cy + 2 to
        // cy - 1, with widths 1, 3, 5 and 7.
        for (int i = 0; i < rows; ++i) {
            const int y = cy + truncated(2 * s) - i;
            painter->drawLine(cx - i, y, cx + i, y);
        }
        return;
    }

    case CC_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            return;
        QStyleOptionSlider copy(*bar);
        // A bar whose range holds a single value has nothing to scroll, so all its parts are drawn
        // as disabled.
        if (copy.minimum == copy.maximum)
            copy.state &= ~State_Enabled;
        const QStyle::State saved = copy.state;
        // Pairs each sub-control with the element that paints it. The order is the painting order:
        // the slider comes last and therefore lies above the page areas.
        static const struct {
            SubControl part;
            ControlElement element;
        } parts[] = {
            {SC_ScrollBarSubLine, CE_ScrollBarSubLine}, {SC_ScrollBarAddLine, CE_ScrollBarAddLine},
            {SC_ScrollBarSubPage, CE_ScrollBarSubPage}, {SC_ScrollBarAddPage, CE_ScrollBarAddPage},
            {SC_ScrollBarFirst, CE_ScrollBarFirst},     {SC_ScrollBarLast, CE_ScrollBarLast},
            {SC_ScrollBarSlider, CE_ScrollBarSlider},
        };
        for (const auto& part : parts) {
            if (!(bar->subControls & part.part))
                continue;
            // Each part's rectangle comes from the whole bar's.
            copy.state = saved;
            // subControlRect reads the rectangle from the option it is given. With the previous
            // part's rectangle still in the copy, the next part would be laid out inside that
            // part.
            copy.rect = bar->rect;
            copy.rect = subControlRect(CC_ScrollBar, &copy, part.part, widget);
            if (!copy.rect.isValid())
                continue;
            // Hover and press belong to one part at a time. This is undone by restoring `saved` on
            // the next pass.
            if (!(bar->activeSubControls & part.part))
                copy.state &= ~(State_Sunken | State_MouseOver);
            // Goes through proxy() so that a proxy style wrapped around this one can replace
            // single parts.
            proxy()->drawControl(part.element, &copy, painter, widget);
        }
        return;
    }

    case CC_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider)
            return;
        PainterStateGuard guard(painter);
        const int tickOffset = pixelMetric(PM_SliderTickmarkOffset, slider, widget);
        const QRect groove = subControlRect(CC_Slider, slider, SC_SliderGroove, widget);
        const bool horizontal = slider->orientation == Qt::Horizontal;

        // A tick offset of 0 leaves no room beside the groove, so no ticks are drawn even if they
        // are asked for.
        if (tickOffset > 0 && (slider->subControls & SC_SliderTickmarks)) {
            const int length = pixelMetric(PM_SliderLength, slider, widget);
            const int available = pixelMetric(PM_SliderSpaceAvailable, slider, widget);
            const int minimum = slider->minimum, maximum = slider->maximum;
            // Below 1 means that no interval was set. For a range of 0 to 100, a single step of 1
            // and 200 pixels of travel, neighbouring ticks would be 2 pixels apart, so the page
            // step is used.
            int interval = slider->tickInterval;
            if (interval < 1) {
                interval = slider->singleStep;
                // Ticks closer than three pixels run together: use the page step.
                const int a = sliderPositionFromValue(minimum, maximum, slider->singleStep, available, false);
                const int b = sliderPositionFromValue(minimum, maximum, 0, available, false);
                if (std::abs(a - b) < 3)
                    interval = slider->pageStep;
            }
            // At least 1, since both steps may be 0 and the loop would then never move on. The
            // 64-bit type keeps the loop variable from overflowing when the maximum is near the
            // limit of int.
            const qint64 step = std::max(interval, 1);
            const QColor tick = extendedColor(NavigatorTicks, QColor(179, 179, 179));
            const QColor background = pal.color(QPalette::Window);
            const double reach = tickOffset - 3 * s;
            // Widened before subtracting, because a range across most of int does not fit in an
            // int.
            const qint64 span = qint64(maximum) - minimum;
            // Runs one past the maximum so that a range like 0 to 99 with interval 10 ends with a
            // tick: v reaches 100, which is clamped to 99 below. With an interval of 1 the maximum
            // has already had its tick, so that extra pass is dropped.
            for (qint64 v = minimum; v <= qint64(maximum) + 1; v += step) {
                if (v == qint64(maximum) + 1 && interval < 2)
                    break;
                const int value = int(std::min<qint64>(v, maximum));
                const int pos = sliderPositionFromValue(minimum, maximum, value, available, false);
                // A one-value range has no length to divide: its tick is full.
                const double f = span > 0 ? double(maximum - qint64(value)) * reach / double(span) : 0.0;
                // Whole pixels shorten the line, and the fraction left over sets the colour mix of
                // the pixel at its far end: with f at 3.5, e is 3 and the mix value is 50.
                const int e = int(f);
                QPoint near, far;
                if (horizontal) {
                    // `pos` is the travel of the handle's leading edge. Half the handle's length
                    // is added so that the tick lines up with the handle's middle.
                    const int x = pos + length / 2 + groove.left();
                    // TicksAbove and TicksBelow are separate bits, and TicksBothSides has both
                    // set, so both blocks can run for the same value.
                    if (slider->tickPosition & QSlider::TicksAbove) {
                        near = QPoint(x, truncated(groove.top() - 3 * s));
                        far = QPoint(x, groove.top() - tickOffset + e);
                        painter->setPen(tick);
                        painter->drawLine(near, far);
                        // Repaints the last pixel of the line just drawn, so it has to come after
                        // drawLine.
                        painter->setPen(mixColors(background, tick, int((f - e) * 100)));
                        painter->drawPoint(far);
                    }
                    if (slider->tickPosition & QSlider::TicksBelow) {
                        near = QPoint(x, truncated(groove.bottom() + 3 * s));
                        // Mirror image of the upper side: `e` is subtracted here, because
                        // shortening again means moving towards the groove.
                        far = QPoint(x, groove.bottom() + tickOffset - e);
                        painter->setPen(tick);
                        painter->drawLine(near, far);
                        painter->setPen(mixColors(background, tick, int((f - e) * 100)));
                        painter->drawPoint(far);
                    }
                } else {
                    // The vertical case is the same with the axes swapped. TicksLeft and
                    // TicksRight share their values with TicksAbove and TicksBelow.
                    const int y = pos + length / 2 + groove.top();
                    if (slider->tickPosition & QSlider::TicksLeft) {
                        near = QPoint(truncated(groove.left() - 3 * s), y);
                        far = QPoint(groove.left() - tickOffset + e, y);
                        painter->setPen(tick);
                        painter->drawLine(near, far);
                        painter->setPen(mixColors(background, tick, int((f - e) * 100)));
                        painter->drawPoint(far);
                    }
                    if (slider->tickPosition & QSlider::TicksRight) {
                        near = QPoint(truncated(groove.right() + 3 * s), y);
                        far = QPoint(groove.right() + tickOffset - e, y);
                        painter->setPen(tick);
                        painter->drawLine(near, far);
                        painter->setPen(mixColors(background, tick, int((f - e) * 100)));
                        painter->drawPoint(far);
                    }
                }
            }
        }

        if (slider->subControls & SC_SliderGroove) {
            QBrush brush = pal.brush(QPalette::Button);
            if (const QBrush* own = grooveBrushOf(slider)) {
                // A solid, fully transparent brush counts as none set, and the palette's button
                // brush stays in use. Other brushes, gradients among them, replace it.
                const bool none = own->style() == Qt::SolidPattern && own->color() == QColor(Qt::transparent);
                if (!none)
                    brush = *own;
            }
            painter->setBrush(brush);
            painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
            painter->drawRect(QRect(groove.topLeft(), QPoint(groove.right() - 1, groove.bottom() - 1)));
        }

        if (slider->subControls & SC_SliderHandle) {
            QColor frame =
                ownColor(SliderFrame, pal.color(QPalette::Active, QPalette::Mid));
            if (!enabled)
                frame = mixColors(frame, pal.color(QPalette::Active, QPalette::Window), 75);
            // The handle lights up only when it is itself the active part, not when the mouse is
            // over the groove. A press without that hover has no effect in handleFill.
            const bool active = slider->activeSubControls & SC_SliderHandle;
            const QColor fill = handleFill(pal, enabled, hover && active, state & (State_Sunken | State_On));
            // The handle's sub-control rectangle is taller than what is painted, and d is cut from
            // its top and bottom. With metrics of 20 and 14, d is 3: a handle on rows 0 to 19
            // gives r rows 3 to 15, and the stroke ends at row 16, which makes 14 painted rows.
            const int d = (pixelMetric(PM_SliderThickness, slider, widget) -
                           pixelMetric(PM_SliderControlThickness, slider, widget)) /
                          2;
            const QRect handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);
            const QRect r(QPoint(handle.left(), handle.top() + d), QPoint(handle.right() - 1, handle.bottom() - 1 - d));
            painter->setPen(frame);
            painter->setBrush(fill);
            painter->drawRect(r);
            painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
            // Three grip lines, two pixels apart at scale 1. The stroke reaches one pixel past
            // `r`, so its middle is at cx + 1: for r from 0 to 9 the handle covers 0 to 10, cx is
            // 4 and the centre line is at 5.
            const int i2 = truncated(2 * s), ih = truncated(s / 2);
            if (horizontal) {
                const int cx = (r.left() + r.right()) / 2;
                for (const int x : {cx + 1, cx + 1 + i2, cx + 1 - i2})
                    painter->drawLine(x, r.top() + ih + 1, x, r.bottom() - ih);
            } else {
                const int cy = (r.top() + r.bottom()) / 2;
                for (const int y : {cy + 1, cy + 1 + i2, cy + 1 - i2})
                    painter->drawLine(r.left() + ih + 1, y, r.right() - ih, y);
            }
        }
        return;
    }

    case CC_ToolButton: {
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (!tool)
            return;
        drawToolButton(this, tool, painter, widget);
        return;
    }

    case CC_GroupBox: {
        const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (!group)
            return;
        // Both rectangles are found before anything is drawn, because the frame needs them for its
        // gap and the label and check box need them again later.
        const QRect text = subControlRect(CC_GroupBox, group, SC_GroupBoxLabel, widget);
        const QRect check = subControlRect(CC_GroupBox, group, SC_GroupBoxCheckBox, widget);
        if (group->subControls & SC_GroupBoxFrame) {
            // The guard belongs to this block alone. The clip set below cuts out exactly the
            // label's place, so it has to be gone before the label and check box are drawn.
            PainterStateGuard guard(painter);
            QStyleOptionFrame frame;
            // Assigning through the base class copies the common fields such as state and palette.
            // The fields that only a frame has are set one by one.
            static_cast<QStyleOption&>(frame) = *group;
            frame.features = group->features;
            frame.lineWidth = group->lineWidth;
            frame.midLineWidth = group->midLineWidth;
            frame.rect = subControlRect(CC_GroupBox, group, SC_GroupBoxFrame, widget);
            QRegion region(rect);
            if (group->subControls & SC_GroupBoxCheckBox) {
                // One gap covers check box and label together, with 4 pixels more on the side
                // where the title starts: the left, or the right in a right-to-left layout.
                QRect cut = check.united(text);
                if (group->direction == Qt::RightToLeft)
                    cut.setRight(cut.right() + 4);
                else
                    cut.setLeft(cut.left() - 4);
                region -= cut;
            } else if (!group->text.isEmpty()) {
                region -= text;
            }
            // A clip the caller has set is narrowed and not replaced, so nothing is painted
            // outside it.
            painter->setClipRegion(region, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
            proxy()->drawPrimitive(PE_FrameGroupBox, &frame, painter, widget);
        }
        if ((group->subControls & SC_GroupBoxLabel) && !group->text.isEmpty()) {
            painter->save();
            if (group->textColor.isValid())
                painter->setPen(group->textColor);
            QFont font = widget ? widget->font() : painter->font();
            font.setWeight(QFont::Bold);
            painter->setFont(font);
            // Qt::TextHideMnemonic still removes the ampersand from the text but draws no
            // underline, so the label reads the same either way.
            int alignment = int(group->textAlignment) | Qt::TextShowMnemonic | Qt::AlignHCenter;
            if (!proxy()->styleHint(SH_UnderlineShortcut, group, widget))
                alignment |= Qt::TextHideMnemonic;
            // NoRole makes drawItemText keep the painter's pen, which holds the group's own text
            // colour. With WindowText it takes the colour from the palette.
            proxy()->drawItemText(painter, text, alignment, pal, enabled, group->text,
                                  group->textColor.isValid() ? QPalette::NoRole : QPalette::WindowText);
            if (state & State_HasFocus) {
                QStyleOptionFocusRect focus;
                static_cast<QStyleOption&>(focus) = *group;
                focus.rect = text;
                proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
            }
            painter->restore();
        }
        if (group->subControls & SC_GroupBoxCheckBox) {
            QStyleOptionButton box;
            // The copied state carries the group's on/off and enabled flags, which is how the
            // indicator knows what to show.
            static_cast<QStyleOption&>(box) = *group;
            box.rect = check;
            proxy()->drawPrimitive(PE_IndicatorCheckBox, &box, painter, widget);
        }
        return;
    }

    case CC_IconButton: {
        const auto* button = qstyleoption_cast<const StyleOptionIconButton*>(option);
        if (!button || button->icon.isNull())
            return;
        // Here `down` counts without hover and comes before it, unlike the tool buttons, whose
        // pressed icon needs the mouse over them.
        QIcon::Mode mode = QIcon::Normal;
        if (!enabled)
            mode = QIcon::Disabled;
        else if (button->down)
            mode = QIcon::Selected;
        else if (hover)
            mode = QIcon::Active;
        button->icon.paint(painter, rect, Qt::AlignCenter, mode, button->on ? QIcon::On : QIcon::Off);
        return;
    }

    case CC_MainWindowSeparators: {
        const auto* separators = qstyleoption_cast<const StyleOptionMainWindowSeparators*>(option);
        if (!separators)
            return;
        PainterStateGuard guard(painter);
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        // The order is relied on below: the first two lists are rows and the last two are columns,
        // told apart by `list < 2`.
        const QList<QLayoutItem*>* lists[4] = {&separators->rowsFirst, &separators->rowsSecond,
                                               &separators->columnsFirst, &separators->columnsSecond};
        // Items laid out in rows get their top and bottom edges, items in
        // columns their left and right edges, and each the other edges where
        // its widget keeps a margin.
        for (int i = 0; i < separators->rowsFirst.size(); ++i) {
            for (int list = 0; list < 4; ++list) {
                QRect r;
                QMargins m;
                // The size is tested first, so at() is never called past the end of a list shorter
                // than rowsFirst. An item for which no geometry is reported is skipped.
                if (i >= lists[list]->size() || !mainWindowItemGeometry(lists[list]->at(i), &r, &m))
                    continue;
                const bool rows = list < 2;
                if (rows || m.top() > 0)
                    painter->drawLine(r.topLeft(), r.topRight());
                if (rows || m.bottom() > 0)
                    painter->drawLine(r.bottomLeft(), r.bottomRight());
                if (!rows || m.left() > 0)
                    painter->drawLine(r.topLeft(), r.bottomLeft());
                if (!rows || m.right() > 0)
                    painter->drawLine(r.topRight(), r.bottomRight());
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
        // The lines are laid from 0 to the rectangle's right and bottom, so the option is expected
        // to start at the painter's origin.
        const int W = rect.right(), H = rect.bottom();
        const QLine top(0, 0, W, 0), bottom(0, H, W, H), left(0, 0, 0, H), right(W, 0, W, H);
        switch (dock->dockArea) {
        // Areas 1 and 2 have fixed lines at top and bottom, areas 4 and 8 at left and right. The
        // two other edges appear only where the dock keeps a margin. Any other value gets the side
        // lines alone.
        case 1:
        case 2:
            painter->drawLine(top);
            painter->drawLine(bottom);
            if (dock->marginLeft > 0)
                painter->drawLine(left);
            if (dock->marginRight > 0)
                painter->drawLine(right);
            break;
        case 4:
        case 8:
            painter->drawLine(left);
            painter->drawLine(right);
            if (dock->marginTop > 0)
                painter->drawLine(top);
            if (dock->marginBottom > 0)
                painter->drawLine(bottom);
            break;
        default:
            painter->drawLine(left);
            painter->drawLine(right);
            break;
        }
        return;
    }

    case CC_FloatingDockFrame: {
        PainterStateGuard guard(painter);
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        painter->setBrush(Qt::NoBrush);
        // The option needs no cast, as only its common fields are used. The frame stays one pixel
        // inside on every side: for a width of 100 at x 0 the stroke covers columns 1 to 98.
        painter->drawRect(QRect(QPoint(rect.left() + 1, rect.top() + 1), QPoint(rect.right() - 2, rect.bottom() - 2)));
        return;
    }

    case CC_PanelHeader: {
        const auto* header = qstyleoption_cast<const StyleOptionPanelHeader*>(option);
        if (!header)
            return;
        PainterStateGuard guard(painter, true);
        const int W = rect.right();
        const int width = rect.right() - rect.left();
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        painter->drawLine(0, 0, W, 0);
        // For a header height of 24 the band covers rows 1 to 22. The highlight line is painted
        // over its last row afterwards, so the fill has to come first. Below a height of 3 the
        // band is invalid and not filled.
        const QRect band(QPoint(0, 1), QPoint(width, header->headerHeight - 2));
        if (band.isValid())
            painter->fillRect(band, header->useHeaderColor ? header->headerColor
                                                           : pal.color(QPalette::Active, QPalette::Window));
        painter->setPen(extendedColor(TabLineHighlight, pal.color(QPalette::Dark)));
        painter->drawLine(0, header->headerHeight - 2, W, header->headerHeight - 2);
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        if (!header->noBottomLine)
            painter->drawLine(0, rect.bottom(), rect.right(), rect.bottom());
        // The title shows for the value 1 only. It is set in from both sides and centred over the
        // height down to the highlight line.
        if (header->showTitle == 1) {
            QFont font = painter->font();
            font.setWeight(QFont::Bold);
            painter->setFont(font);
            painter->setPen(pal.color(QPalette::WindowText));
            painter->drawText(QRect(QPoint(11, 0), QPoint(width - 10, header->headerHeight - 2)),
                              Qt::AlignLeft | Qt::AlignVCenter, header->title);
        }
        return;
    }

    case CC_ColorPair:
    case CC_SmallColorPair: {
        const auto* pair = qstyleoption_cast<const StyleOptionColorPair*>(option);
        if (!pair)
            return;
        // Both sizes share this code. They differ only in which set of sub-element rectangles is
        // looked up.
        const bool small = control == ComplexControl(CC_SmallColorPair);
        const auto area = [&](PelorSubElement large, PelorSubElement reduced) {
            return subElementRect(SubElement(small ? reduced : large), pair, widget);
        };
        const QRect back = area(SE_ColorPairBack, SE_SmallColorPairBack);
        const QRect front = area(SE_ColorPairFront, SE_SmallColorPairFront);
        const QRect resetWhite = area(SE_ColorPairResetWhite, SE_SmallColorPairResetWhite);
        const QRect resetBlack = area(SE_ColorPairResetBlack, SE_SmallColorPairResetBlack);
        PainterStateGuard guard(painter);
        painter->setBrush(Qt::NoBrush);
        // An invalid rectangle means that the part is left out, and this holds for all four parts.
        // The back colour is painted before the front one, which may overlap it.
        if (back.isValid()) {
            painter->fillRect(back, pair->back);
            painter->drawRect(back);
            // Asked for without a fallback, so the colour may be invalid. The inner ring is then
            // left out.
            const QColor inner = extendedColor(WindowBase);
            if (inner.isValid()) {
                painter->setPen(inner);
                painter->drawRect(back.adjusted(1, 1, -1, -1));
            }
        }
        if (front.isValid()) {
            // A pen of width 0 is cosmetic and stays one pixel wide under any scaling of the
            // painter.
            QPen black(Qt::black, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            painter->setPen(black);
            // One pixel larger on each side than the white ring drawn below, so black ends up
            // directly outside white and the swatch stands out on light and dark surroundings.
            painter->drawRect(front.adjusted(-1, -1, 1, 1));
            painter->fillRect(front, pair->front);
            painter->setPen(Qt::white);
            painter->drawRect(front);
        }
        if (resetWhite.isValid()) {
            painter->fillRect(resetWhite, Qt::white);
            // Each reset swatch is framed in the opposite colour, so it stays visible on a
            // background of its own colour.
            painter->setPen(Qt::black);
            painter->drawRect(resetWhite);
        }
        if (resetBlack.isValid()) {
            painter->fillRect(resetBlack, Qt::black);
            painter->setPen(Qt::white);
            painter->drawRect(resetBlack);
        }
        return;
    }

    case CC_ColorSlider: {
        const auto* slider = qstyleoption_cast<const StyleOptionColorSlider*>(option);
        if (!slider)
            return;
        PainterStateGuard guard(painter, true);
        const QRect c = widget ? widget->contentsRect() : rect;
        const int thickness = pixelMetric(PM_SliderControlThickness, slider, widget);
        // Centres the band in the height: for contents on rows 0 to 29 and a thickness of 10, this
        // gives (29 - 10 + 1) / 2 = 10, so the band covers rows 10 to 19.
        const int top = (c.bottom() - c.top() - thickness + 1) / 2;
        // Half a handle is kept free at both ends, so that the middle of the handle can reach the
        // first and last colour without the handle leaving the contents.
        const QRect band(QPoint(c.left() + slider->handleHalf, top),
                         QPoint(c.right() - slider->handleHalf, top + thickness - 1));
        if (band.isValid())
            painter->fillRect(band, slider->groove);
        painter->setPen(Qt::darkGray);
        painter->setBrush(Qt::NoBrush);
        // The stroke adds a pixel at right and bottom, so moving only the top left corner out puts
        // the outline one pixel outside the band all round.
        painter->drawRect(band.adjusted(-1, -1, 0, 0));

        const double half = slider->handleHalf;
        // `handlePos` is the left tip of the diamond, not its middle. With a position of 20, a
        // half of 6, top at 10 and scale 1, y0 is 8 and the corners are (26, 8), (20, 14), (26,
        // 20) and (32, 14).
        const double x0 = slider->handlePos;
        const double y0 = top - 1 - truncated(s);
        const QPolygonF diamond({QPointF(x0 + half, y0), QPointF(x0, y0 + half), QPointF(x0 + half, y0 + 2 * half),
                                 QPointF(x0 + 2 * half, y0 + half)});
        const QColor outline = extendedColor(RGBSliderHandleColor);
        painter->setPen(outline.isValid() ? QPen(outline, 1.1) : QPen(Qt::NoPen));
        painter->setBrush(Qt::white);
        // Smoothing is wanted for the slanted edges only, and the straight one-pixel lines above
        // are drawn without it.
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->drawPolygon(diamond, Qt::OddEvenFill);
        painter->setRenderHint(QPainter::Antialiasing, false);
        return;
    }

    case CC_DualSlider: {
        const auto* slider = qstyleoption_cast<const StyleOptionDualSlider*>(option);
        if (!slider)
            return;
        PainterStateGuard guard(painter);
        const QPalette palette = pal;
        const int m = slider->grooveMargin;
        const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
        painter->setPen(palette.color(QPalette::Midlight));
        painter->setBrush(palette.color(QPalette::Button));
        painter->drawRect(QRect(QPoint(left, top + m), QPoint(right - 1, bottom - m - 1)));

        QColor middle = extendedColor(DualSliderMiddleArea, palette.color(QPalette::Dark));
        // A press on the middle area shows only while the area is hovered too.
        if (slider->middleHovered)
            middle = middle.lighter(slider->middlePressed ? 130 : 120);
        // The area ends one pixel before the upper position: positions 20 and 60 fill columns 20
        // to 59. With equal positions the rectangle is invalid and nothing is filled. The vertical
        // offset moves this area alone, not the groove or the handles.
        const QRect area(QPoint(left + slider->lowerPos, top + m + slider->verticalOffset + 1),
                         QPoint(left + slider->upperPos - 1, bottom - m + slider->verticalOffset - 1));
        if (area.isValid())
            painter->fillRect(area, middle);

        // If there is a widget, its own enabled flag decides and not the option's state.
        const bool on = widget ? widget->isEnabled() : enabled;
        const QColor frame = extendedColor(SliderFrame, palette.color(QPalette::Active, QPalette::Mid));
        const int i2 = truncated(2 * s), ih = truncated(s / 2);
        const auto handle = [&](int x, bool hovered, bool pressed) {
            if (slider->handleWidth <= 0)
                return;
            // `r` is the full area of the handle here. The one-pixel reduction for the stroke is
            // made when drawing, which is why the grip lines below subtract 1 from the right and
            // bottom, unlike in CC_Slider.
            const QRect r(QPoint(x, top + m), QPoint(x + slider->handleWidth - 1, bottom - m));
            painter->setPen(frame);
            painter->setBrush(handleFill(palette, on, hovered, pressed));
            painter->drawRect(QRect(r.topLeft(), QPoint(r.right() - 1, r.bottom() - 1)));
            painter->setPen(palette.color(QPalette::Active, QPalette::Midlight));
            const int cx = (r.left() + r.right() - 1) / 2;
            for (const int gx : {cx + 1, cx + 1 + i2, cx + 1 - i2})
                painter->drawLine(gx, r.top() + ih + 1, gx, r.bottom() - ih - 1);
        };
        const int lowerShift = applicationStyleIsModern() ? 1 : 0;
        // Each handle is placed by its position less its extent. The upper handle is drawn second
        // and so lies on top where the two overlap.
        handle(left + slider->lowerPos - slider->lowerExtent + lowerShift, slider->lowerHovered,
               slider->lowerPressed);
        handle(left + slider->upperPos - slider->upperExtent + 1, slider->upperHovered, slider->upperPressed);
        return;
    }

    default:
        // Title bars, dials, MDI controls and every control this style does
        // not know (the first custom value among them) go to the base class.
        BaseStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
}

} // namespace Pelor::Style
