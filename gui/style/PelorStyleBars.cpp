// The skin style's bars, grips and frames, and the control elements the
// program defines for its own widgets: scroll-bar buttons, pages and handles,
// the progress bar's groove, chunks and label, splitter handles, the size
// grip, item-view items, shaped frames, the tool-bar panel, popup panels, the
// colour button, the tab-like push button, the colour swatch and its outline.

#include "gui/style/PelorSkinShared.h"
#include "gui/style/PelorStyle.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QTextOption>
#include <QWidget>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace Pelor::Style {

namespace SkinBars {
namespace {

// The palette a custom control reads: the widget's when there is one, else
// the option's.
QPalette widgetPalette(const QStyleOption* option, const QWidget* widget)
{
    return widget ? widget->palette() : option->palette;
}

// The hover factor of a part that lightens under the mouse: more while it is
// pressed.
int hoverFactor(QStyle::State state)
{
    // QColor::lighter reads these as percentages, so 110 scales the brightness by 1.1 and 120 by
    // 1.2. A part that is switched on counts as pressed. Callers test for hover themselves before
    // using the result.
    return (state & (QStyle::State_Sunken | QStyle::State_On)) ? 120 : 110;
}

// Turns the painter about the corner of a vertical bar of size w × h so that
// x runs along it: upward from its bottom when `upward`, else downward.
void turnAlongVerticalBar(QPainter* painter, int w, int h, bool upward)
{
    // The origin must already be at the bar's top-left corner. With w 20 and h 100, the point (30,
    // 5) lands at (5, 70) when running upward and at (15, 30) when running downward. The painter
    // stays turned on return, and w and h still describe the unturned bar, so callers swap length
    // and thickness themselves.
    if (upward) {
        painter->translate(0, h);
        painter->rotate(-90);
    } else {
        painter->translate(w, 0);
        painter->rotate(90);
    }
}

} // namespace
} // namespace SkinBars

// Returns true when the element is one of those handled below, even if nothing could be drawn for
// it, and false to tell the caller that it must be drawn elsewhere.
bool PelorStyle::drawBarControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    using namespace SkinBars;

    // The program's own elements are not enumerators of Qt's ControlElement, so the switch runs on
    // plain integers. This first switch rejects foreign elements before the painter and option are
    // looked at. A new element has to be listed in both switches: missing from this one it is
    // never drawn, and missing from the second it ends in the final false.
    switch (static_cast<unsigned int>(element)) {
    case CE_ScrollBarAddLine:
    case CE_ScrollBarSubLine:
    case CE_ScrollBarAddPage:
    case CE_ScrollBarSubPage:
    case CE_ScrollBarSlider:
    case CE_ProgressBarGroove:
    case CE_ProgressBarContents:
    case CE_ProgressBarLabel:
    case CE_Splitter:
    case CE_SizeGrip:
    case CE_ItemViewItem:
    case CE_ShapedFrame:
    case CE_PelorToolBarPanel:
    case CE_PelorPopupPanel:
    case CE_PelorColorButton:
    case CE_PelorStyledTabButton:
    case CE_PelorColorSwatch:
    case CE_PelorColorOutline:
        break;
    default:
        return false;
    }
    // These elements are this style's: without a painter or an option they
    // draw nothing, and they never fall back to the base class's look.
    if (!painter || !option)
        return true;
    // Set up ahead of the reads of palette and state below and kept alive until the function
    // returns, so that it spans the whole drawing. The item-view case also asks it whether it took
    // effect.
    const FakeDisabledScope fakeDisabled(option, widget);

    const double s = scale();
    const QPalette& pal = option->palette;
    const QRect rect = option->rect;
    // QRect's right and bottom are inclusive: a rect at x 10 with width 20 gives x2 = 29. The many
    // "- 1" corrections below follow from this.
    const int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    const int w = rect.width(), h = rect.height();
    const QStyle::State state = option->state;
    const bool enabled = state & State_Enabled;
    const bool hover = state & State_MouseOver;

    switch (static_cast<unsigned int>(element)) {
    case CE_ScrollBarAddLine:
    case CE_ScrollBarSubLine: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // The cast gives null when the option is of another type. The element is still reported as
        // handled, so no other look appears in its place.
        if (!bar)
            return true;
        PainterStateGuard guard(painter);
        const bool horizontal = bar->orientation == Qt::Horizontal;
        // For a horizontal bar this means "the button at the left end": the subtract button when
        // the layout runs left to right, the add button when it runs right to left.
        const bool start = (element == CE_ScrollBarSubLine) != (bar->direction == Qt::RightToLeft);
        const QString shape = shapeOf(widget);
        const bool over = shape == QLatin1String("ScrollOver");

        QColor arrow = ownColor(SliderArrow, pal.color(QPalette::BrightText));
        if (enabled && hover)
            arrow = arrow.lighter(hoverFactor(state));

        // A one-pixel outline drawn with drawRect ends one pixel past right() and bottom().
        // Pulling a side in by one therefore puts its line on the rect's last row or column, while
        // a side left alone or moved outward falls outside the clip set below. So the button has
        // no line on the side that faces the page, and frame and page join without a double edge.
        QRect r = rect;
        if (start) {
            if (horizontal)
                r.setBottom(r.bottom() - 1);
            else
                r.setRight(r.right() - 1);
        } else if (horizontal) {
            r.setLeft(r.left() - 1);
            // For columns 0 to 15 the right line falls on column 15, or on column 14 for
            // "ScrollOver", which leaves the last column to the separate line drawn next.
            r.setRight(r.right() - (over ? 2 : 1));
            r.setBottom(r.bottom() - 1);
        } else {
            r.setTop(r.top() - 1);
            r.setRight(r.right() - 1);
            r.setBottom(r.bottom() - (over ? 2 : 1));
        }

        if (over && !start) {
            // Drawn in the window colour on the outermost row or column. The frame painted
            // afterwards stops one pixel short of it, so the line stays visible.
            painter->setPen(QPen(pal.color(QPalette::Window), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            if (horizontal)
                painter->drawLine(x2, y1, x2, y2);
            else
                painter->drawLine(x1, y2, x2, y2);
        }

        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        painter->setBrush(pal.color(QPalette::Window));
        // The clip hides the outline's unwanted side. If the painter already has a clip it is only
        // narrowed, so drawing cannot spill out of the area being repainted.
        painter->setClipRect(rect, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        painter->drawRect(r);

        // Sizes handed to drawArrowLines. At scale 1 they are 4 and 2 for the ordinary shape, 3
        // and 2 for "ScrollMidi", and 2 and 1 for "ScrollMini". "ScrollMidi" changes only the
        // first of them.
        int lines = truncated(s * 4);
        int apex = truncated(s * 2);
        if (shape == QLatin1String("ScrollMidi")) {
            lines = truncated(s * 3);
        } else if (shape == QLatin1String("ScrollMini")) {
            lines = truncated(s * 2);
            apex = truncated(s * 1);
        }
        const int direction = horizontal ? (start ? 0 : 2) : (start ? 1 : 3);
        painter->setPen(arrow);
        // The centre comes from the full rect and not from the shifted frame r, so the arrow does
        // not move with the frame's corrections. Columns 0 to 15 give 7.
        drawArrowLines(painter, (x1 + x2) / 2, (y1 + y2) / 2, lines, apex, direction);
        return true;
    }

    case CE_ScrollBarAddPage:
    case CE_ScrollBarSubPage: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            return true;
        PainterStateGuard guard(painter);
        // The side moved outward lies outside the clip: a page shows only its
        // two long sides.
        QRect r = rect;
        // The far end needs no shift, because its outline already lands one pixel past the rect
        // and is clipped away. Only the far long side is pulled in by one, which puts its line on
        // the last visible row or column.
        if (bar->orientation == Qt::Horizontal) {
            r.setLeft(r.left() - 1);
            r.setBottom(r.bottom() - 1);
        } else {
            r.setTop(r.top() - 1);
            r.setRight(r.right() - 1);
        }
        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        painter->setBrush(pal.color(QPalette::Window));
        painter->setClipRect(rect, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        painter->drawRect(r);
        return true;
    }

    case CE_ScrollBarSlider: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // An empty rect has its right edge left of its left edge, or its bottom above its top. It
        // is left out before the insets below shrink it further.
        if (!bar || x2 < x1 || y2 < y1)
            return true;
        PainterStateGuard guard(painter);
        const QString shape = shapeOf(widget);
        const QColor frame =
            ownColor(SliderFrame, pal.color(QPalette::Active, QPalette::Mid));
        QColor fill = pal.color(QPalette::Button);
        if (hover)
            fill = fill.lighter(hoverFactor(state));

        const bool horizontal = bar->orientation == Qt::Horizontal;
        QRect r = rect;
        // Across the bar, the handle leaves the first and last row free, where the page's long
        // sides run. With rows 0 to 15, r covers 1 to 13 and its outline is drawn on rows 1 and
        // 14. Along the bar the handle keeps its full length.
        if (horizontal) {
            r.setTop(r.top() + 1);
            r.setRight(r.right() - 1);
            r.setBottom(r.bottom() - 2);
        } else {
            r.setLeft(r.left() + 1);
            r.setRight(r.right() - 2);
            r.setBottom(r.bottom() - 1);
        }
        // Number of free pixels between the handle's outline and the ends of the grip lines. At 0,
        // for "ScrollMini", the lines reach right up to the outline.
        int inset = truncated(s * 2);
        if (shape == QLatin1String("ScrollMidi"))
            inset = truncated(s * 1);
        else if (shape == QLatin1String("ScrollMini"))
            inset = 0;
        const int spacing = truncated(s * 2);

        painter->setPen(frame);
        painter->setBrush(fill);
        painter->drawRect(r);

        painter->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        if (horizontal) {
            // Three grip lines, one in the middle and one on each side. With r from column 0 to 28
            // and a spacing of 2 they stand at 15, 13 and 17. With rows 1 to 13 and an inset of 2
            // they run from row 4 to row 11, leaving two free rows towards the outline at each
            // end.
            const int c = (r.left() + r.right()) / 2 + 1;
            for (const int x : {c, c + spacing, c - spacing})
                painter->drawLine(x, r.top() + inset + 1, x, r.bottom() - inset);
        } else {
            const int c = (r.top() + r.bottom()) / 2 + 1;
            for (const int y : {c, c + spacing, c - spacing})
                painter->drawLine(r.left() + inset + 1, y, r.right() - inset, y);
        }
        return true;
    }

    case CE_ProgressBarGroove: {
        if (!qstyleoption_cast<const QStyleOptionProgressBar*>(option))
            return true;
        PainterStateGuard guard(painter);
        painter->setPen(mixColors(pal.color(QPalette::Active, QPalette::Midlight),
                                  pal.color(QPalette::Active, QPalette::Window), 75));
        painter->setBrush(extendedColor(ProgressBarBackground, pal.color(QPalette::Active, QPalette::Button)));
        // One less in width and height, because the pen adds a pixel at the right and bottom; the
        // outline then ends exactly on x2 and y2.
        painter->drawRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)));
        return true;
    }

    case CE_ProgressBarContents: {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        if (!bar)
            return true;
        // A range of zero to zero is Qt's sign for a bar whose total is unknown. It shows a
        // travelling block in place of a filled part, and its progress value is not looked at.
        const bool busy = bar->minimum == 0 && bar->maximum == 0;
        if (!busy && bar->progress == -1)
            return true;
        PainterStateGuard guard(painter, true);

        // Turn the painter so that x runs along the bar from its start; the
        // turn is made about the bar's own corner.
        const bool vertical = bar->orientation == Qt::Vertical;
        // True when filling starts at the bottom of a vertical bar or at the right of a horizontal
        // one. A vertical bar fills upward unless inverted, whatever the layout direction. A
        // horizontal bar fills from the right when exactly one of right-to-left layout and
        // inversion holds.
        const bool reverse = (vertical || bar->direction == Qt::RightToLeft) != bar->invertedAppearance;
        int length = w, thickness = h;
        // The move to the bar's corner has to come before the turn, since both turns below work
        // relative to the origin. From then on x is the distance from the start of the filling,
        // and the code below needs no separate cases for orientation.
        painter->translate(x1, y1);
        if (vertical) {
            turnAlongVerticalBar(painter, w, h, reverse);
            std::swap(length, thickness);
        } else if (reverse) {
            painter->translate(w, h);
            painter->rotate(180);
        }

        // Each end gives up one pixel for the groove's outline and c pixels as a gap. With c = 1
        // and a length of 100, 96 pixels remain, from 2 to 97.
        const int c = truncated(s);
        const int usable = std::max(0, length - 2 * c - 2);
        const int start = c + 1;
        qint64 from = start;
        qint64 filled = 0;
        if (busy) {
            const int block = pixelMetric(QStyle::PixelMetric(PM_ProgressBarBusyChunkWidth), option, widget);
            if (block <= 0)
                return true;
            // One round takes the block from wholly before the start to its last pixel at the far
            // end. With usable 96 and a block of 20 the period is 116: step 0 puts the block just
            // out of sight, step 20 flush with the start, and step 115 leaves one pixel showing.
            // The remainder of a negative counter is negative too, so it is lifted back into the
            // period.
            const qint64 period = qint64(usable) + block;
            qint64 step = qint64(m_animationStep) % period;
            if (step < 0)
                step += period;
            from = start - block + step;
            filled = block;
        } else {
            // The width of the range is taken in 64 bits because extreme limits would overflow an
            // int, and is held at 1 or more so that equal limits do not divide by zero.
            const qint64 range = std::max<qint64>(1, qint64(bar->maximum) - bar->minimum);
            // Rounded down: with usable 96, a progress of 50 in 0 to 200 fills 24 pixels, while a
            // progress of 1 fills none and leaves the bar empty. Progress above the maximum is
            // capped at the usable length in the next line.
            filled = qint64(usable) * (qint64(bar->progress) - bar->minimum) / range;
            filled = std::min<qint64>(filled, usable);
        }
        if (filled <= 0)
            return true;

        const int top = c + 1;
        // The band from top to bottom is exactly one chunk high. A thickness of 20 with c = 1
        // gives rows 2 to 17 and a side of 16.
        const int bottom = thickness - 1 - c - 1;
        painter->setPen(Qt::NoPen);
        painter->setBrush(extendedColor(ProgressBarItem, QColor(Qt::gray)));
        // The chunks are cut by the filled part and by the groove.
        // Square chunks q pixels a side, c pixels apart.
        const int side = thickness - 2 * c - 2;
        // This matters for the busy bar, whose block keeps its width even when there is no room
        // between the ends. The ordinary filled part is already zero by then.
        if (usable <= 0)
            return true;
        if (side <= 0) {
            // Too thin for a chunk: the filled part is painted once, inside
            // the groove's outline (or across the whole bar when the outline
            // leaves no inside).
            int across0 = 1, across1 = thickness - 2;
            if (across1 < across0) {
                across0 = 0;
                across1 = thickness - 1;
            }
            const QRect along(QPoint(start, across0), QPoint(start + usable - 1, across1));
            const QRect fill = QRect(QPoint(int(from), across0), QPoint(int(from + filled - 1), across1)) & along;
            if (fill.isValid())
                painter->fillRect(fill, painter->brush());
            return true;
        }
        const QRect band(QPoint(start, top), QPoint(start + usable - 1, bottom));
        if (!band.isValid())
            return true;
        // The intersection trims a busy block that is still entering or already leaving. A block
        // wholly outside gives an invalid rect, and nothing is drawn.
        const QRect fill = QRect(QPoint(int(from), top), QPoint(int(from + filled - 1), bottom)) & band;
        if (!fill.isValid())
            return true;
        // Chunks are drawn at full size and the clip cuts the last one. With a side of 16 and a
        // gap of 1, a filled length of 40 places chunks at 0, 17 and 34, and the third shows only
        // 6 pixels. They are counted from the start of the fill, so in a busy bar they travel with
        // the block.
        painter->setClipRect(fill, Qt::IntersectClip);
        const qint64 pitch = std::max<qint64>(1, qint64(side) + c);
        for (qint64 offset = 0; offset < filled; offset += pitch)
            painter->drawRect(QRect(int(from + offset), top, side, side));
        return true;
    }

    case CE_ProgressBarLabel: {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        // A busy bar has no meaningful value, so it carries no text.
        if (!bar || (bar->minimum == 0 && bar->maximum == 0))
            return true;
        PainterStateGuard guard(painter, true);
        // A default-constructed QFont is the application's font, so the label does not follow a
        // font set on the painter.
        QFont font;
        font.setWeight(QFont::Bold);
        painter->setFont(font);
        const QColor normal = pal.color(QPalette::Text);
        const QColor bright = pal.color(QPalette::BrightText);

        const bool vertical = bar->orientation == Qt::Vertical;
        int length = w, thickness = h;
        painter->translate(x1, y1);
        if (vertical) {
            // Here bottomToTop alone decides which way the text reads. The direction of filling is
            // worked out separately below, because the two can differ.
            turnAlongVerticalBar(painter, w, h, bar->bottomToTop);
            std::swap(length, thickness);
        }
        const double range = std::max<qint64>(1, qint64(bar->maximum) - bar->minimum);
        const double fraction = (double(bar->progress) - bar->minimum) / range;
        // Length of the label drawn in the bright colour: a progress of 50 in 0 to 200 on a length
        // of 120 gives 30.
        const qint64 filled = qint64(fraction * length);
        // True when the filled part lies at the far end of the text's x axis. A vertical bar fills
        // upward unless inverted and its text runs upward with bottomToTop, so the two run against
        // each other exactly when both flags are equal. A horizontal bar is not turned for its
        // label, so filling from the right counts as reversed.
        const bool reverse = vertical ? bar->invertedAppearance == bar->bottomToTop
                                      : bar->invertedAppearance != (bar->direction == Qt::RightToLeft);

        const QRectF textRect(0, 0, length, thickness);
        const QTextOption textOption(Qt::AlignHCenter | Qt::AlignVCenter | Qt::AlignAbsolute);
        const auto drawText = [&](const QColor& colour) {
            painter->setPen(colour);
            painter->drawText(textRect, bar->text, textOption);
        };
        // Text over the filled part is bright and the rest is normal. When both occur the whole
        // text is drawn in one colour and then again in the other through a clip, so a letter on
        // the boundary is split at the exact pixel.
        if (filled < 0) {
            drawText(normal);
        } else if (filled > length) {
            drawText(bright);
        } else if (!reverse) {
            drawText(normal);
            painter->setClipRect(QRect(0, 0, int(filled), thickness), Qt::IntersectClip);
            drawText(bright);
        } else {
            drawText(bright);
            // With length 120 and 30 filled from the far end, the clip covers 0 to 89 and leaves
            // the last 30 pixels bright.
            painter->setClipRect(QRect(0, 0, length - int(filled), thickness), Qt::IntersectClip);
            drawText(normal);
        }
        return true;
    }

    case CE_Splitter: {
        PainterStateGuard guard(painter);
        if (enabled && hover)
            painter->fillRect(rect,
                              ownColor(Splitter1, QColor(255, 255, 255, 128)));

        // The grip: three pixels across, a third of the handle long, centred.
        QRect grip;
        // Set for a splitter whose panes stand next to each other, so its handle is upright and
        // the grip runs down it.
        const bool sideBySide = state & State_Horizontal;
        // The start is the middle moved back by a sixth of the length, half of the grip's third.
        // For rows 0 to 299 that is 149 - 50 = 99, so the grip covers 99 to 198. Across a handle
        // with columns 0 to 5 it takes columns 2 to 4.
        if (sideBySide)
            grip = QRect(x1 + (x2 - x1 - 1) / 2, (y1 + y2) / 2 + (y1 - y2 - 1) / 6, 3, (y2 - y1 + 1) / 3);
        else
            grip = QRect((x1 + x2) / 2 + (x1 - x2 - 1) / 6, y1 + (y2 - y1 - 1) / 2, (x2 - x1 + 1) / 3, 3);

        // A file beside the style's other files takes precedence over the embedded copy. If
        // neither loads, only the hover fill is shown.
        QImage image(styleRelativePath(QStringLiteral("skin/toolbar-handle-simple.png")));
        if (image.isNull())
            image = QImage(QStringLiteral(":/Styles/PelorStyle/skin/toolbar-handle-simple.png"));
        if (image.isNull())
            return true;
        // Recolours the picture to suit the palette by replacing entries 1 to 3 of its colour
        // table; entry 0 stays as it is. An image without a colour table reports zero colours and
        // is drawn unchanged. The image is loaded anew for each paint, so the change does not
        // carry over.
        if (image.colorCount() >= 4) {
            QColor shade = SkinShared::separatorShade(*option, widget);
            shade.setAlpha(170);
            image.setColor(1, shade.rgba());
            image.setColor(2, mixColors(shade, pal.color(QPalette::Light), 50).rgba());
            image.setColor(3, pal.color(QPalette::Light).rgba());
        }
        if (sideBySide) {
            // Only whole pictures are placed, each followed by two free pixels. A picture 3 pixels
            // high in a grip of 100 is repeated 20 times, and a grip shorter than one pitch shows
            // none.
            const int pitch = image.height() + 2;
            const int count = grip.height() / pitch;
            for (int i = 0; i < count; ++i)
                painter->drawImage(grip.left(), grip.top() + i * pitch, image);
        } else {
            const int pitch = image.width() + 2;
            const int count = grip.width() / pitch;
            for (int i = 0; i < count; ++i)
                painter->drawImage(grip.left() + i * pitch, grip.top(), image);
        }
        return true;
    }

    case CE_SizeGrip: {
        // Disabled wins over pressed, and pressed over hover. If the chosen picture is not found,
        // nothing is drawn.
        const char* name = "skin/statusbar-resizeico.png";
        if (!enabled)
            name = "skin/statusbar-resizeico-disabled.png";
        else if (state & State_Sunken)
            name = "skin/statusbar-resizeico-clicked.png";
        else if (hover)
            name = "skin/statusbar-resizeico-hover.png";
        QPixmap pixmap;
        if (skinPixmap(name, pixmap) && !pixmap.isNull())
            painter->drawPixmap(x1, y1 - 5, pixmap);
        return true;
    }

    case CE_ItemViewItem: {
        // A fake-disabled widget is drawn as enabled; the base class then must
        // not read the widget's own disabled state.
        const QWidget* baseWidget = fakeDisabled.applied() ? nullptr : widget;
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        // Without an icon there is nothing to adjust, so the option goes to the base class as it
        // is.
        if (!item || item->icon.isNull()) {
            BaseStyle::drawControl(element, option, painter, baseWidget);
            return true;
        }
        // Selected items show their icons untinted.
        QStyleOptionViewItem copy(*item);
        for (const QSize& size : item->icon.availableSizes(QIcon::Normal, QIcon::Off))
            copy.icon.addPixmap(item->icon.pixmap(size, QIcon::Normal, QIcon::Off), QIcon::Selected, QIcon::Off);
        BaseStyle::drawControl(element, &copy, painter, baseWidget);
        return true;
    }

    case CE_ShapedFrame: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (!frame)
            return true;
        // A widget can set this dynamic property to have its widths taken as device-independent of
        // the style's scale. If it is not set, the value reads as false and the widths are scaled.
        const bool ignoreScale = widget && widget->property("IgnoreScale").toBool();
        const int lineWidth = ignoreScale ? frame->lineWidth : roundHalfAway(s * frame->lineWidth);
        const int midWidth = ignoreScale ? frame->midLineWidth : roundHalfAway(s * frame->midLineWidth);
        const QColor plain = pal.color(QPalette::Active, QPalette::Midlight);
        // A plain frame, neither sunken nor raised, is a single line in one colour; the shaded
        // variants take their light and dark sides from the palette.
        const bool shaded = state & (State_Sunken | State_Raised);
        const bool sunken = state & State_Sunken;

        switch (frame->frameShape) {
        case QFrame::Box:
            if (shaded)
                qDrawShadeRect(painter, rect, pal, sunken, lineWidth, midWidth);
            else
                qDrawPlainRect(painter, rect, plain, lineWidth);
            break;
        case QFrame::Panel:
            if (shaded)
                qDrawShadePanel(painter, rect, pal, sunken, lineWidth);
            else
                qDrawPlainRect(painter, rect, plain, lineWidth);
            break;
        case QFrame::WinPanel:
            // qDrawWinPanel has a fixed thickness and takes no line width, so the scaled width
            // counts only for the plain variant.
            if (shaded)
                qDrawWinPanel(painter, rect, pal, sunken);
            else
                qDrawPlainRect(painter, rect, plain, lineWidth);
            break;
        case QFrame::StyledPanel:
            // Goes through the style in force for the widget, or through the proxy, and not
            // straight to this class, so that a style wrapped around this one can draw its own
            // frame. The original option is passed on, with its widths unscaled.
            if (widget)
                widget->style()->drawPrimitive(PE_Frame, option, painter, widget);
            else
                proxy()->drawPrimitive(PE_Frame, option, painter, widget);
            break;
        case QFrame::HLine:
        case QFrame::VLine: {
            QPoint p1, p2;
            if (frame->frameShape == QFrame::HLine) {
                // The separator runs through the middle of the rect: a height of 9 starting at row
                // 0 puts it on row 4.
                const int m = y1 + h / 2;
                p1 = QPoint(x1, m);
                p2 = QPoint(x2 + 1, m);
            } else {
                const int m = x1 + w / 2;
                p1 = QPoint(m, y1);
                p2 = QPoint(m, y2 + 1);
            }
            if (shaded) {
                qDrawShadeLine(painter, p1, p2, pal, sunken, lineWidth, midWidth);
            } else {
                // This case has no state guard, so the pen is put back by hand.
                const QPen previous = painter->pen();
                painter->setPen(QPen(plain, lineWidth));
                painter->drawLine(p1, p2);
                painter->setPen(previous);
            }
            break;
        }
        default:
            break;
        }
        return true;
    }

    case CE_PelorToolBarPanel: {
        // The background is filled before the option's type is checked, so a plain option still
        // gets a panel, only without a handle.
        painter->fillRect(rect, pal.color(QPalette::Active, QPalette::Window));
        const auto* panel = qstyleoption_cast<const StyleOptionToolBarPanel*>(option);
        if (!panel || !panel->handle)
            return true;
        const QRect handle = subElementRect(SE_ToolBarHandle, option, widget);
        if (!handle.isValid())
            return true;
        // The handle primitive fills the rect it is given, so it gets a copy of the option
        // narrowed to the handle's area, with the other fields kept.
        StyleOptionToolBarPanel copy(*panel);
        copy.rect = handle;
        drawPrimitive(PE_IndicatorToolBarHandle, &copy, painter, widget);
        return true;
    }

    case CE_PelorPopupPanel: {
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
            QApplication::style()->drawPrimitive(PE_FrameMenu, frame, painter, widget);
        // The parts below are measured from the widget's own size and not from the option's rect,
        // so they need the widget.
        if (!widget)
            return true;
        PainterStateGuard guard(painter);
        QPainterPath path;
        path.addRect(QRectF(0, 0, widget->width() - 1, widget->height() - 1));
        // No fallback colour is given, so a skin that does not define this colour yields an
        // invalid one and the fill is left out. The frame colour is treated the same way, which
        // lets either appear without the other.
        const QColor fill = extendedColor(WindowBase);
        if (fill.isValid())
            painter->fillPath(path, fill);
        const QColor frameColour = extendedColor(ComboBoxFrameColor);
        if (frameColour.isValid()) {
            painter->setPen(frameColour);
            painter->drawPath(path);
        }
        return true;
    }

    case CE_PelorColorButton: {
        const auto* button = qstyleoption_cast<const StyleOptionColorButton*>(option);
        if (!button)
            return true;
        PainterStateGuard guard(painter);
        const QPalette palette = widgetPalette(option, widget);
        // The widget's own enabled state takes precedence over the option's, in step with the
        // palette, which also comes from the widget.
        const bool buttonEnabled = widget ? widget->isEnabled() : enabled;
        const QRect swatch = button->swatchRect;
        // A whole number of pixels, so that the two nested frames stay sharp.
        const double p = roundHalfAway(uiScale());
        const double sx = swatch.left(), sy = swatch.top();
        const double sw = swatch.width(), sh = swatch.height();

        QBrush fill;
        if (!buttonEnabled)
            fill = palette.color(QPalette::Window);
        else if (button->alpha != 0)
            fill = QBrush(button->color);
        else
            fill = QBrush(patternPixmap(0));
        painter->setPen(QPen(palette.color(QPalette::Active, QPalette::Mid), p));
        painter->setBrush(fill);
        // The two frames lie side by side without overlapping. For a swatch 20 wide with p = 1,
        // this pen covers pixels 1 and 18, and the outer one drawn next covers 0 and 19.
        painter->drawRect(QRectF(sx + 1.5 * p, sy + 1.5 * p, sw - 3 * p, sh - 3 * p));

        // Without this the outer rectangle would paint the brush over the colour and the inner
        // frame.
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(palette.color(QPalette::Active, QPalette::Midlight), p));
        painter->drawRect(QRectF(sx + 0.5 * p, sy + 0.5 * p, sw - p, sh - p));

        if (button->dashed) {
            // Places the selection just inside both frames: with p = 1 and pixels 0 to 19, its
            // outline falls on 2 and 17. A solid white line goes down first, so that the gaps
            // between the dashes stand out on a dark colour. Changing dashOffset shifts the dashes
            // along the outline.
            const int t = int(2 * p);
            const QRect selection(QPoint(swatch.left() + t, swatch.top() + t),
                                  QPoint(swatch.right() - t - 1, swatch.bottom() - t - 1));
            painter->setPen(Qt::white);
            painter->drawRect(selection);
            QPen dash = button->pen;
            dash.setDashOffset(button->dashOffset);
            painter->setPen(dash);
            painter->drawRect(selection);
        }
        return true;
    }

    case CE_PelorStyledTabButton: {
        const auto* tab = qstyleoption_cast<const StyleOptionStyledTabButton*>(option);
        if (!tab)
            return true;
        PainterStateGuard guard(painter, true);
        const QPalette palette = widgetPalette(option, widget);
        // The button is painted from the painter's origin; of the option's rect only the size
        // counts.
        const QRect own(0, 0, w, h);
        painter->fillRect(own, palette.color(QPalette::Window));
        const int right = w - 1, bottom = h - 1;
        const QColor line = ownColor(TabLineHighlight, palette.color(QPalette::Dark));
        if (tab->checked) {
            painter->setPen(line);
            // The outline is left open at the bottom, and two short feet carry the base line to
            // the edges. A checked button thus opens into the area below it, while an unchecked
            // one is closed off by a full line.
            const QPoint outline[] = {{1, bottom}, {1, 0}, {right - 1, 0}, {right - 1, bottom}};
            painter->drawPolyline(outline, 4);
            painter->drawLine(0, bottom, 1, bottom);
            painter->drawLine(right - 1, bottom, right, bottom);
        } else {
            if (tab->marker) {
                painter->setPen(QPen(Qt::gray, 1, Qt::DashLine));
                const QPoint outline[] = {{1, bottom}, {1, 1}, {right - 1, 1}, {right - 1, bottom}};
                painter->drawPolyline(outline, 4);
            }
            // Drawn after the dashed marker, so the base line covers the lower ends of the dashes.
            painter->setPen(line);
            painter->drawLine(0, bottom, right, bottom); // ends at the last column, not past it
        }
        QFont font = tab->font;
        font.setWeight(tab->checked ? QFont::Bold : QFont::Normal);
        painter->setFont(font);
        QApplication::style()->drawItemText(painter, own, Qt::AlignCenter, palette, tab->enabled, tab->caption,
                                            QPalette::ButtonText);
        return true;
    }

    case CE_PelorColorSwatch: {
        const auto* swatch = qstyleoption_cast<const StyleOptionColorSwatch*>(option);
        if (!swatch)
            return true;
        PainterStateGuard guard(painter, true);
        QColor colour = swatch->color;
        if (!swatch->enabled) {
            const QColor rgb = colour.toRgb();
            // The weights add up to 32, so white stays 255; pure red becomes 2805 / 32 = 87. Alpha
            // is kept, so a fully transparent colour still gets its pattern when disabled.
            const int grey = (rgb.red() * 11 + rgb.green() * 16 + rgb.blue() * 5) / 32;
            colour = QColor(grey, grey, grey, rgb.alpha());
        }
        const QBrush fill = colour.alpha() != 0 ? QBrush(colour) : QBrush(patternPixmap(0));
        const int f = swatch->frameWidth;
        const int radius = swatch->cornerRadius;

        // Without a frame the colour fills the whole rect, and the corner radius is ignored.
        if (f <= 0) {
            painter->fillRect(rect, fill);
            return true;
        }
        if (radius < 0)
            return true;
        if (radius == 0) {
            QPen pen(swatch->frameColor, f, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
            // Moves the line's centre inward by half its width: with f = 3 the left line is
            // centred on x1 + 1 and covers x1 to x1 + 2.
            const int g = f / 2;
            painter->setBrush(Qt::NoBrush);
            if (swatch->raised) {
                pen.setColor(extendedColor(ColorPalette1, QColor(0, 0, 0, 100)));
                painter->setPen(pen);
                // Dark on the top and left, light on the bottom and right, for a raised look. The
                // ends are staggered so that with a one-pixel frame each corner pixel belongs to
                // one line only; the fallback colours are translucent and would otherwise blend
                // twice there.
                painter->drawLine(x1 + g, y1 + g, x2 - g - 1, y1 + g);
                painter->drawLine(x1 + g, y1 + g + 1, x1 + g, y2 - g - 1);
                pen.setColor(extendedColor(ColorPalette2, QColor(255, 255, 255, 155)));
                painter->setPen(pen);
                painter->drawLine(x2 - g, y1 + g, x2 - g, y2 - g);
                painter->drawLine(x1 + g, y2 - g, x2 - g - 1, y2 - g);
            } else {
                painter->setPen(pen);
                painter->drawRect(QRect(QPoint(x1 + g, y1 + g), QPoint(x2 - g - 1, y2 - g - 1)));
            }
            // What the frame leaves over. A swatch smaller than its frames ends with an invalid
            // rect and gets no fill.
            QRect inner = rect.adjusted(f, f, -f, -f);
            if (swatch->innerFrame) {
                painter->setPen(pal.color(QPalette::Window));
                painter->drawRect(QRect(inner.topLeft(), QPoint(inner.right() - 1, inner.bottom() - 1)));
                inner.adjust(1, 1, -1, -1);
            }
            if (inner.isValid())
                painter->fillRect(inner, fill);
            return true;
        }

        painter->setRenderHint(QPainter::Antialiasing, true);
        QBrush frameBrush(swatch->frameColor);
        if (swatch->raised) {
            painter->setPen(extendedColor(ColorPaletteInnerFrame, QColor(217, 217, 217)));
            painter->setBrush(swatch->innerFrame ? QBrush(Qt::NoBrush) : fill);
            // Shifted half a pixel outward at the sides and half a pixel inward at the top and
            // bottom. The frame drawn later covers the side lines, so only the top and bottom
            // lines of this outline remain visible, just inside the frame.
            painter->drawRoundedRect(QRectF(x1 + f - 0.5, y1 + f + 0.5, w - 2 * f + 1, h - 2 * f - 1), radius,
                                     radius);
            QLinearGradient gradient(x1, y1, x1, y2);
            // Puts the colour change where the rounded corners end: height 40 and radius 4 give
            // stops at 0, 0.1, 0.9 and 1. The limit of 0.5 keeps the stops in order when the
            // radius exceeds half the height.
            const double edge = h > 0 ? std::clamp(double(radius) / h, 0.0, 0.5) : 0.0;
            gradient.setColorAt(0, extendedColor(ColorPaletteGradient0, QColor(119, 119, 119)));
            gradient.setColorAt(edge, extendedColor(ColorPaletteGradient1, QColor(185, 185, 185)));
            gradient.setColorAt(1 - edge, extendedColor(ColorPaletteGradient1, QColor(185, 185, 185)));
            gradient.setColorAt(1, extendedColor(ColorPaletteGradient2, QColor(255, 255, 255)));
            frameBrush = QBrush(gradient);
        }
        painter->setPen(QPen(frameBrush, f, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // The fill is painted once: above for a raised swatch, below within the inner frame if
        // there is one, and otherwise here together with the frame.
        painter->setBrush(swatch->raised || swatch->innerFrame ? QBrush(Qt::NoBrush) : fill);
        painter->drawRoundedRect(QRectF(x1 + f / 2.0, y1 + f / 2.0, w - f, h - f), radius, radius);
        if (swatch->innerFrame) {
            QRect inner(QPoint(x1 + f, y1 + f), QPoint(x2 - f, y2 - f));
            // Leaves free the rows at the top and bottom that hold the raised swatch's own inner
            // outline.
            if (swatch->raised)
                inner.adjust(0, 1, 0, -1);
            painter->setPen(extendedColor(ColorPaletteDelimiter, QColor(Qt::white)));
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(inner.left() + 0.5, inner.top() + 0.5, inner.width() - 1,
                                            inner.height() - 1),
                                     radius, radius);
        }
        return true;
    }

    case CE_PelorColorOutline: {
        const auto* outline = qstyleoption_cast<const StyleOptionColorOutline*>(option);
        if (!outline)
            return true;
        PainterStateGuard guard(painter);
        const int lw = outline->lineWidth;
        painter->setPen(extendedColor(ColorWidget2Pen, QColor(200, 0, 0)));
        // The same half-pixel placement as the raised swatch's inner outline, with the line width
        // in place of the frame width, so for equal widths and radii the two coincide.
        painter->drawRoundedRect(QRectF(x1 + lw - 0.5, y1 + lw + 0.5, w - 2 * lw + 1, h - 2 * lw - 1),
                                 outline->cornerRadius, outline->cornerRadius);
        return true;
    }

    default:
        break;
    }
    return false;
}

} // namespace Pelor::Style
