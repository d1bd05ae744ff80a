// Sizes, rectangles and behaviour hints of the skin style: pixel metrics (the
// program's own included), contents sizes, sub-element and sub-control
// rectangles, hit tests, style hints, layout spacings and item text.

#include "gui/style/PelorSkinShared.h"
#include "gui/style/PelorStyle.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleElements.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace Pelor::Style {

namespace SkinGeometry {
namespace {

using SkinShared::scaledOdd;
using SkinShared::scaledTrunc;

// The colour-pair controls' squares: position and side in design pixels; the
// swap areas have a fixed size instead.
struct ColorPairArea {
    int x;
    int y;
    int side;
    QSize fixed;
};

constexpr int kColorPairAreaCount = 10;

const ColorPairArea kColorPairAreas[kColorPairAreaCount] = {
    {2, 3, 39, {}},         // SE_ColorPairFront
    {21, 23, 38, {}},       // SE_ColorPairBack
    {1, 48, 9, {}},         // SE_ColorPairResetBlack
    {7, 53, 8, {}},         // SE_ColorPairResetWhite
    {42, 1, 0, {25, 22}},   // SE_ColorPairSwap
    {2, 2, 19, {}},         // SE_SmallColorPairFront
    {16, 16, 18, {}},       // SE_SmallColorPairBack
    {1, 24, 7, {}},         // SE_SmallColorPairResetBlack
    {5, 28, 6, {}},         // SE_SmallColorPairResetWhite
    {24, 0, 0, {14, 14}},   // SE_SmallColorPairSwap
};

// The program's own metrics that are one scaled design value each.
int plainCustomMetric(quint32 metric)
{
    switch (metric) {
    case PM_Extra01: return 20;
    case PM_Extra02: return 0;
    case PM_LineDockEdgeSpacing: return 0;
    case PM_FloatingDockMarginLeft: return 2;
    case PM_FloatingDockMarginTop: return 1;
    case PM_FloatingDockMarginRight: return 2;
    case PM_FloatingDockMarginBottom: return 1;
    case PM_Extra0C: return 65;
    case PM_Extra0D: return 65;
    case PM_Extra0E: return 35;
    case PM_Extra0F: return 36;
    case PM_NavigatorZoomSliderWidth: return 133;
    case PM_Extra11: return 12;
    case PM_Extra12: return 16;
    case PM_ZoomBarHeight: return 50;
    case PM_Extra14: return 71;
    case PM_Extra15: return 64;
    case PM_ParamSpinBoxWidth: return 54;
    case PM_ParamSpinBoxHeight: return 22;
    case PM_Extra1A: return 20;
    case PM_ProgressBarBusyChunkWidth: return 82;
    case PM_SliderGrooveThickness: return 0;
    default: return -1;
    }
}

// Standard metrics answered with a scaled design value; -1 when the metric
// needs more than a constant.
int plainScaledMetric(QStyle::PixelMetric metric)
{
    switch (metric) {
    case QStyle::PM_ButtonMargin:
    case QStyle::PM_SliderControlThickness:
    case QStyle::PM_DockWidgetSeparatorExtent: return 6;
    case QStyle::PM_ButtonDefaultIndicator:
    case QStyle::PM_ButtonShiftHorizontal:
    case QStyle::PM_ButtonShiftVertical:
    case QStyle::PM_MenuHMargin:
    case QStyle::PM_MenuVMargin:
    case QStyle::PM_MenuBarHMargin:
    case QStyle::PM_TabBarTabShiftVertical:
    case QStyle::PM_ToolBarItemMargin: return 0;
    case QStyle::PM_MenuButtonIndicator:
    case QStyle::PM_TabBarIconSize: return 12;
    case QStyle::PM_SpinBoxFrameWidth:
    case QStyle::PM_SplitterWidth:
    case QStyle::PM_MenuBarPanelWidth:
    case QStyle::PM_ToolBarItemSpacing: return 1;
    case QStyle::PM_SliderLength: return 26;
    case QStyle::PM_DockWidgetHandleExtent: return 20;
    case QStyle::PM_ProgressBarChunkWidth:
    case QStyle::PM_MenuPanelWidth:
    case QStyle::PM_MenuBarVMargin: return 2;
    case QStyle::PM_MenuBarItemSpacing:
    case QStyle::PM_HeaderMargin:
    case QStyle::PM_ToolBarSeparatorExtent: return 3;
    case QStyle::PM_MdiSubWindowFrameWidth: return 4;
    case QStyle::PM_TabBarScrollButtonWidth: return 16;
    // Push-button icons grow with the interface like the small icons do;
    // left to the common style they would stay at their unscaled size.
    case QStyle::PM_ButtonIconSize: return 16;
    case QStyle::PM_ToolBarHandleExtent: return 9;
    case QStyle::PM_ToolBarExtensionExtent: return 11;
    case QStyle::PM_ToolBarIconSize: return 29;
    case QStyle::PM_MessageBoxIconSize: return 32;
    default: return -1;
    }
}

bool sliderHasTicks(const QStyleOptionSlider& slider, QSlider::TickPosition side)
{
    return (slider.tickPosition & side) != 0;
}

bool isIconMenuShape(const QString& shape)
{
    return shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton") ||
           shape == QLatin1String("IconMenu");
}

} // namespace
} // namespace SkinGeometry

int PelorStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    using namespace SkinGeometry;
    const double s = m_scale;
    const quint32 custom = quint32(metric);
    if (custom > quint32(PM_CustomBase) && custom <= quint32(PM_SliderGrooveThickness)) {
        switch (custom) {
        case PM_LineDockMarginLeft:
        case PM_LineDockMarginRight:
        case PM_LineDockMarginTop:
        case PM_LineDockMarginBottom: {
            const auto* dock = qstyleoption_cast<const StyleOptionLineDock*>(option);
            if (!dock)
                break;
            const bool horizontal = dock->orientation == 1;
            const bool sideMargin = custom == PM_LineDockMarginLeft || custom == PM_LineDockMarginRight;
            return scaledTrunc(sideMargin == horizontal ? 1 : 0, s);
        }
        case PM_Extra16:
        case PM_Extra17: {
            const int referenced = pixelMetric(PixelMetric(custom == PM_Extra16 ? PM_Extra14 : PM_Extra15), option,
                                               widget);
            if (referenced == -1)
                break;
            return scaledTrunc(referenced, s);
        }
        default: return scaledTrunc(plainCustomMetric(custom), s);
        }
        return BaseStyle::pixelMetric(metric, option, widget);
    }

    const int plain = plainScaledMetric(metric);
    if (plain >= 0)
        return scaledTrunc(plain, s);

    const QString shape = shapeOf(widget);
    switch (metric) {
    case PM_DefaultFrameWidth: return scaledTrunc(qobject_cast<const QMenu*>(widget) ? 1 : 2, s);
    case PM_SliderTickmarkOffset: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        const bool ticks = slider && (slider->tickPosition & QSlider::TicksBothSides);
        return scaledTrunc(ticks ? 12 : 0, s);
    }
    case PM_TabBarTabOverlap:
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option))
            return scaledTrunc(isTriangularTab(tab->shape) ? 1 : 2, s);
        return scaledTrunc(3, s);
    case PM_TabBarTabHSpace:
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option))
            return scaledTrunc(tab->text.isEmpty() ? 6 : 24, s);
        return scaledTrunc(24, s);
    case PM_TabBarTabVSpace:
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option))
            return scaledTrunc(isTriangularTab(tab->shape) ? 7 : 6, s);
        return scaledTrunc(2, s);
    case PM_TitleBarHeight: {
        int spacing = 30;
        if (widget)
            spacing = widget->fontMetrics().lineSpacing();
        else if (option)
            spacing = option->fontMetrics.lineSpacing();
        return scaledTrunc(std::max(spacing, 30), s);
    }
    case PM_ToolBarFrameWidth: return scaledTrunc(shape == QLatin1String("TopBar") ? 0 : 2, s);
    case PM_SmallIconSize: {
        if (!widget)
            return scaledTrunc(16, s);
        const QSize iconSize = widget->property("pelorIconSize").toSize();
        if (iconSize.width() > 0 && iconSize.height() > 0)
            return scaledTrunc(iconSize.height(), s);
        if (shape.isEmpty())
            return scaledTrunc(16, s);
        if (shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton"))
            return scaledTrunc(29, s);
        return scaledTrunc(21, s);
    }
    case PM_SizeGripSize: {
        // The grip image already comes at the interface scale.
        QPixmap grip;
        if (!skinPixmap("skin/statusbar-resizeico.png", grip) || grip.isNull())
            break;
        return grip.height() - 5;
    }
    case PM_ScrollBarExtent: {
        int design = 14;
        if (shape == QLatin1String("ScrollMini"))
            design = 6;
        else if (shape == QLatin1String("ScrollMidi"))
            design = 10;
        return scaledOdd(design, s);
    }
    case PM_ScrollBarSliderMin: return scaledOdd(18, s);
    case PM_SliderThickness: return pixelMetric(PM_SliderControlThickness, option, widget) + 2 * int(s);
    case PM_SliderSpaceAvailable:
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            const int length =
                slider->orientation == Qt::Horizontal ? slider->rect.width() : slider->rect.height();
            return length - pixelMetric(PM_SliderLength, option, widget);
        }
        return 0;
    case PM_DockWidgetFrameWidth: return 1;
    case PM_TabBarBaseOverlap:
    case PM_DockWidgetTitleMargin: return 2;
    case PM_MaximumDragDistance:
    case PM_LayoutHorizontalSpacing:
    case PM_LayoutVerticalSpacing: return -1;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight: {
        const bool radio = metric == PM_ExclusiveIndicatorWidth || metric == PM_ExclusiveIndicatorHeight;
        QPixmap image;
        if (!skinPixmap(radio ? "skin/radiobutton-normal.svg" : "skin/checkbox-normal.svg", image) ||
            image.isNull())
            break; // no skin image: the common indicator size
        const bool width = metric == PM_IndicatorWidth || metric == PM_ExclusiveIndicatorWidth;
        return width ? image.width() : image.height();
    }
    case PM_LayoutLeftMargin:
    case PM_LayoutTopMargin:
    case PM_LayoutRightMargin:
    case PM_LayoutBottomMargin: {
        const bool window = option ? (option->state & State_Window) != 0 : (widget && widget->isWindow());
        return window ? 11 : 9;
    }
    default: break;
    }
    return BaseStyle::pixelMetric(metric, option, widget);
}

QSize PelorStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                   const QWidget* widget) const
{
    using namespace SkinGeometry;
    const double s = m_scale;
    const QString shape = shapeOf(widget);
    // The common sizes read the option; without one the contents stand.
    const auto baseSize = [&]() {
        return option ? BaseStyle::sizeFromContents(type, option, contentsSize, widget) : contentsSize;
    };
    switch (type) {
    case CT_PushButton: {
        int width = contentsSize.width();
        const auto* push = qobject_cast<const QPushButton*>(widget);
        if (push && !push->text().isEmpty())
            width += scaledTrunc(10, s);
        width += scaledTrunc(shape == QLatin1String("PushLeft") ? 1 : 10, s);
        width += scaledTrunc(shape == QLatin1String("PushRight") ? 1 : 10, s);
        return QSize(std::max(width, scaledTrunc(50, s)), scaledOdd(18, s));
    }
    case CT_ToolButton: {
        const QSize base = baseSize();
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        if (!button || !(shape == QLatin1String("None") || shape == QLatin1String("ToolType") ||
                         shape == QLatin1String("ToolButton") || shape == QLatin1String("AboutButton")))
            return base;
        QSize size;
        if (!button->icon().isNull()) {
            size = button->icon().actualSize(QSize(512, 512), QIcon::Normal, QIcon::Off);
            if (!size.isValid())
                size = button->iconSize();
        } else if (button->text().isEmpty()) {
            size = button->iconSize();
        } else {
            return base;
        }
        const auto* tool = qobject_cast<const QToolButton*>(widget);
        if (tool && tool->popupMode() == QToolButton::MenuButtonPopup)
            size.rwidth() += pixelMetric(PM_MenuButtonIndicator, option, widget);
        return size;
    }
    case CT_ComboBox:
        return QSize(baseSize().width(), scaledOdd(19, s));
    case CT_Splitter: {
        const int side = std::max(pixelMetric(PM_SplitterWidth, option, widget), 3);
        return QSize(side, side);
    }
    case CT_ProgressBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        const QSize base = baseSize();
        if (!bar || bar->version < 2)
            return base;
        const int thickness = int(18 * s + 1);
        return bar->orientation == Qt::Horizontal ? QSize(base.width(), thickness) : QSize(thickness, base.height());
    }
    case CT_MenuItem: {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item)
            break;
        if (item->menuItemType == QStyleOptionMenuItem::Separator)
            return QSize(contentsSize.width(), item->text.isEmpty() ? 2 : item->fontMetrics.lineSpacing());
        int height = item->fontMetrics.height() + scaledTrunc(6, s);
        if (!item->icon.isNull()) {
            const int extent = pixelMetric(PM_SmallIconSize, option, widget);
            height = std::max(height, item->icon.actualSize(QSize(extent, extent)).height() + 2 * scaledTrunc(2, s));
        }
        int width = contentsSize.width();
        if (item->text.contains(QLatin1Char('\t')))
            width += scaledTrunc(12, s);
        if (item->menuItemType == QStyleOptionMenuItem::DefaultItem) {
            QFont bold = item->font;
            bold.setBold(true);
            width += QFontMetrics(bold).horizontalAdvance(item->text) - item->fontMetrics.horizontalAdvance(item->text);
        }
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
            width += (height - 4) / 2 + 8;
        if (isIconMenuShape(shape))
            width += std::max(item->maxIconWidth - scaledTrunc(4, s), pixelMetric(PM_SmallIconSize, option, widget));
        else
            width += std::max(scaledTrunc(14, s), item->maxIconWidth);
        if (!item->text.isEmpty())
            width += scaledTrunc(6, s);
        return QSize(width, height);
    }
    case CT_MenuBarItem: {
        QSize base = baseSize();
        if (base.width() > 0 && base.height() > 0)
            base += QSize(scaledTrunc(12, s), scaledTrunc(6, s));
        return base;
    }
    case CT_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        const QSize base = baseSize();
        if (!slider)
            return base;
        // The tick-mark offset answers 12 whenever the slider has ticks.
        const int offset = pixelMetric(PM_SliderTickmarkOffset, option, widget);
        int thickness = pixelMetric(PM_SliderThickness, option, widget);
        if (sliderHasTicks(*slider, QSlider::TicksAbove))
            thickness += offset;
        if (sliderHasTicks(*slider, QSlider::TicksBelow))
            thickness += offset;
        return slider->orientation == Qt::Horizontal ? QSize(base.width(), thickness)
                                                     : QSize(thickness, base.height());
    }
    case CT_ScrollBar: {
        const int e = pixelMetric(PM_ScrollBarExtent, option, widget);
        const int m = pixelMetric(PM_ScrollBarSliderMin, option, widget);
        const bool horizontal = option ? (option->state & State_Horizontal) != 0 : true;
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        const bool isHorizontal = bar ? bar->orientation == Qt::Horizontal : horizontal;
        return isHorizontal ? QSize(m + 2 * e, e) : QSize(e, m + 2 * e);
    }
    case CT_SpinBox: {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (!spin)
            break;
        const int w0 = spin->fontMetrics.horizontalAdvance(QStringLiteral("1000"));
        const int hb = scaledOdd(18, s);
        QStyleOptionSpinBox probe = *spin;
        const QPoint origin = spin->rect.topLeft();
        probe.rect = QRect(origin, QPoint(origin.x() + w0 + 36, origin.y() + hb + 5));
        const QRect e1 = subControlRect(CC_SpinBox, &probe, SC_SpinBoxEditField, widget);
        probe.rect = QRect(origin, QPoint(origin.x() + (e1.left() - e1.right()) + 2 * w0 + 37,
                                          origin.y() + (e1.top() - e1.bottom()) + 2 * hb + 4));
        const QRect e2 = subControlRect(CC_SpinBox, &probe, SC_SpinBoxEditField, widget);
        const int f = spin->frame ? pixelMetric(PM_SpinBoxFrameWidth, option, widget) : 0;
        const int width = std::max(3 * w0 + 39 + (e1.left() - e1.right()) + (e2.left() - e2.right()),
                                   contentsSize.width() + hb + 2 * f);
        return QSize(width, hb);
    }
    case CT_SizeGrip: {
        QPixmap grip;
        if (!skinPixmap("skin/statusbar-resizeico.png", grip) || grip.isNull())
            break;
        return QSize(grip.width(), grip.height() - 5);
    }
    case CT_HeaderSection:
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
            QStyleOptionHeader plain = *header;
            plain.icon = QIcon();
            return BaseStyle::sizeFromContents(type, &plain, contentsSize, widget);
        }
        break;
    default: break;
    }
    return baseSize();
}

QStyle::SubControl PelorStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                     const QPoint& pos, const QWidget* widget) const
{
    using namespace SkinGeometry;
    if (control == CC_ScrollBar && qstyleoption_cast<const QStyleOptionSlider*>(option)) {
        if (subControlRect(control, option, SC_ScrollBarSlider, widget).contains(pos))
            return SC_ScrollBarSlider;
    } else if (control == CC_Slider && qstyleoption_cast<const QStyleOptionSlider*>(option)) {
        const QRect handle = subControlRect(control, option, SC_SliderHandle, widget);
        if (handle.isValid() && handle.contains(pos))
            return SC_SliderHandle;
        const QRect groove = subControlRect(control, option, SC_SliderGroove, widget);
        if (groove.isValid() && groove.contains(pos))
            return SC_SliderGroove;
    }
    if (!option)
        return SC_None;
    return BaseStyle::hitTestComplexControl(control, option, pos, widget);
}

QRect PelorStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                 const QWidget* widget) const
{
    using namespace SkinGeometry;
    const double s = m_scale;
    switch (control) {
    case CC_SpinBox: {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (!spin)
            break;
        const QRect& r = spin->rect;
        const int bw = scaledOdd(18, s);
        const int f = spin->frame ? pixelMetric(PM_SpinBoxFrameWidth, option, widget) : 1;
        const int h = r.height() / 2;
        const bool noButtons = spin->buttonSymbols == QAbstractSpinBox::NoButtons;
        QRect rect;
        switch (subControl) {
        case SC_SpinBoxEditField:
            rect = QRect(QPoint(r.left() + f, r.top() + f),
                         QPoint(noButtons ? r.right() - f : r.right() - bw, r.bottom() - f));
            break;
        case SC_SpinBoxUp:
            if (!noButtons)
                rect = QRect(QPoint(r.right() - bw + 1, r.top()), QPoint(r.right(), r.top() + h - 1));
            break;
        case SC_SpinBoxDown:
            if (!noButtons)
                rect = QRect(QPoint(r.right() - bw + 1, r.top() + h), r.bottomRight());
            break;
        default: rect = r; break;
        }
        return visualRect(spin->direction, r, rect);
    }
    case CC_ComboBox: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (!combo)
            break;
        const QRect& r = combo->rect;
        const int a = scaledOdd(19, s);
        if (subControl == SC_ComboBoxEditField) {
            const int f = pixelMetric(PM_DefaultFrameWidth);
            return visualRect(combo->direction, r,
                              QRect(QPoint(r.left() + f, r.top() + f), QPoint(r.right() - a - f, r.bottom() - f)));
        }
        if (subControl == SC_ComboBoxArrow)
            return visualRect(combo->direction, r, QRect(QPoint(r.right() - a + 1, r.top()), r.bottomRight()));
        break;
    }
    case CC_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar || subControl == SC_ScrollBarFirst || subControl == SC_ScrollBarLast)
            break;
        const QRect& r = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int e = pixelMetric(PM_ScrollBarExtent, option, widget);
        const int over = shapeOf(widget) == QLatin1String("ScrollOver") ? 1 : 0;
        const int length = horizontal ? r.width() : r.height();
        const int L = length - 2 * e;
        int handle = L;
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        if (bar->minimum != bar->maximum) {
            const qint64 divisor = qint64(bar->pageStep) + range;
            if (range > 1073741823 || divisor <= 0)
                handle = pixelMetric(PM_ScrollBarSliderMin, option, widget);
            else
                handle = int(qint64(bar->pageStep) * L / divisor);
            handle = std::max(handle, pixelMetric(PM_ScrollBarSliderMin, option, widget));
        }
        handle = std::min(handle, L);
        const int p = e + sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  std::max(L - handle, 0), bar->upsideDown);
        const bool enabled = (bar->state & State_Enabled) != 0;
        const int m = enabled ? p + handle / 2 : length / 2;
        // Spans along the bar, from its start (left or top), inclusive.
        int from = 0;
        int to = -1;
        switch (subControl) {
        case SC_ScrollBarAddLine: from = length - e - over; to = length - 1; break;
        case SC_ScrollBarSubLine: from = 0; to = e - 1; break;
        case SC_ScrollBarAddPage: from = m; to = length - 1 - e - over; break;
        case SC_ScrollBarSubPage: from = e; to = m - 1; break;
        case SC_ScrollBarSlider:
            if (!enabled)
                return QRect();
            from = p;
            to = p + handle - 1;
            break;
        case SC_ScrollBarGroove: from = e; to = length - 1 - e; break;
        default: return BaseStyle::subControlRect(control, option, subControl, widget);
        }
        const QRect rect = horizontal ? QRect(QPoint(r.left() + from, r.top()), QPoint(r.left() + to, r.bottom()))
                                      : QRect(QPoint(r.left(), r.top() + from), QPoint(r.right(), r.top() + to));
        return rect.isValid() ? visualRect(bar->direction, r, rect) : rect;
    }
    case CC_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider || (subControl != SC_SliderGroove && subControl != SC_SliderHandle))
            break;
        const bool horizontal = slider->orientation == Qt::Horizontal;
        const int t = pixelMetric(PM_SliderTickmarkOffset, option, widget);
        const int c = pixelMetric(PM_SliderControlThickness, option, widget);
        const int k = pixelMetric(PM_SliderThickness, option, widget);
        const QSize z = sizeFromContents(CT_Slider, option, slider->rect.size(), widget);
        QRect r = slider->rect;
        const int free = horizontal ? r.height() - z.height() : r.width() - z.width();
        if (free > 1) {
            if (horizontal)
                r.setTop(r.top() + free / 2);
            else
                r.setLeft(r.left() + free / 2);
        }
        // Only ticks above (left of) the groove push it down (right); with
        // ticks below alone the groove keeps the top of the slider, so the
        // ticks under it stay inside the size the slider asks for.
        const bool ticksBefore = (slider->tickPosition & QSlider::TicksAbove) != 0;
        const int before = ticksBefore ? t : 0;
        if (subControl == SC_SliderGroove) {
            const int g = before != 0 ? before : (k - c) / 2;
            return horizontal ? QRect(QPoint(r.left(), r.top() + g), QPoint(r.right(), r.top() + g + c - 1))
                              : QRect(QPoint(r.left() + g, r.top()), QPoint(r.left() + g + c - 1, r.bottom()));
        }
        const int len = pixelMetric(PM_SliderLength, option, widget);
        const int pos = sliderPositionFromValue(slider->minimum, slider->maximum, slider->sliderPosition,
                                                pixelMetric(PM_SliderSpaceAvailable, option, widget),
                                                slider->upsideDown);
        const int o = before > 0 ? before - (k - c) / 2 : 0;
        return horizontal ? QRect(r.left() + pos, r.top() + o, len, k) : QRect(r.left() + o, r.top() + pos, k, len);
    }
    case CC_GroupBox: {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (!box)
            break;
        const QRect& r = box->rect;
        // Without a widget the application font stands in for the box's font.
        QFont bold = widget ? widget->font() : QFont();
        bold.setWeight(75);
        const QFontMetrics boldMetrics(bold);
        const int h = boldMetrics.height();
        const int tw = boldMetrics.size(Qt::TextShowMnemonic, box->text + QLatin1Char(' ')).width();
        const bool checkable = (box->subControls & SC_GroupBoxCheckBox) != 0;
        switch (subControl) {
        case SC_GroupBoxCheckBox:
        case SC_GroupBoxLabel: {
            const QRect frame(QPoint(r.left() + scaledTrunc(8, s), r.top()),
                              QPoint(r.right() - scaledTrunc(8, s), r.top() + h - 1));
            const int iw = pixelMetric(PM_CheckBoxLabelSpacing, option, widget) +
                           pixelMetric(PM_IndicatorWidth, option, widget) - 1;
            const QRect block =
                alignedRect(box->direction, box->textAlignment, QSize(checkable ? tw + iw : tw, h), frame);
            if (!checkable)
                return block;
            if (subControl == SC_GroupBoxCheckBox) {
                const int cw = pixelMetric(PM_IndicatorWidth, option, widget);
                const int ch = pixelMetric(PM_IndicatorHeight, option, widget);
                const int left = box->direction == Qt::RightToLeft ? block.right() - cw + 1 : block.left();
                return QRect(left, block.top() + (h - ch) / 2, cw, ch);
            }
            if (box->direction == Qt::RightToLeft)
                return QRect(QPoint(block.left(), block.top()), QPoint(block.right() - iw, block.bottom()));
            return QRect(QPoint(block.left() + iw - 2, block.top()), QPoint(block.right() - 2, block.bottom()));
        }
        case SC_GroupBoxFrame:
        case SC_GroupBoxContents: {
            const bool labelled = !box->text.isEmpty() || checkable;
            const int fh = box->fontMetrics.height();
            int topMargin = 0;
            if (labelled) {
                const int align = styleHint(SH_GroupBox_TextLabelVerticalAlignment, option, widget);
                if (align & Qt::AlignVCenter)
                    topMargin = fh / 2;
                else if (align & Qt::AlignTop)
                    topMargin = fh;
            }
            if (subControl == SC_GroupBoxFrame)
                return QRect(QPoint(r.left(), r.top() + topMargin), r.bottomRight());
            const bool flat = (box->features & QStyleOptionFrame::Flat) != 0;
            const int f = (widget && widget->inherits("Q3GroupBox")) || flat
                              ? 0
                              : pixelMetric(PM_DefaultFrameWidth, option, widget);
            const int hp = labelled ? fh : 0;
            return QRect(QPoint(r.left() + f, r.top() + hp + f), QPoint(r.right() - f, r.bottom() - f));
        }
        default: break;
        }
        break;
    }
    default: break;
    }
    if (!option)
        return QRect();
    return BaseStyle::subControlRect(control, option, subControl, widget);
}

QRect PelorStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    using namespace SkinGeometry;
    const double s = m_scale;
    const quint32 custom = quint32(element);
    if (custom > quint32(SE_CustomBase) && custom <= quint32(SE_SmallColorPairSwap)) {
        // The colour-pair areas, in widget coordinates and never mirrored.
        if (!option || option->version < 1 || option->type < QStyleOption::SO_Complex)
            return QRect();
        const ColorPairArea& area = kColorPairAreas[custom - quint32(SE_CustomBase) - 1];
        const QPoint at(scaledTrunc(area.x, s), scaledTrunc(area.y, s));
        if (area.fixed.isValid())
            return QRect(at, area.fixed);
        const int side = scaledTrunc(area.side, s);
        return QRect(at, QSize(side, side));
    }

    switch (element) {
    case SE_RadioButtonIndicator: {
        if (!option)
            break;
        QRect r = visualRect(option->direction, option->rect, BaseStyle::subElementRect(element, option, widget));
        r.adjust(0, 0, 1, 1);
        return visualRect(option->direction, option->rect, r);
    }
    case SE_ProgressBarGroove:
    case SE_ProgressBarContents:
    case SE_ProgressBarLabel: return option ? option->rect : QRect();
    case SE_HeaderLabel:
        if (!option)
            return QRect();
        return BaseStyle::subElementRect(element, option, widget).adjusted(1, 0, -1, 0);
    case SE_TabWidgetTabContents: {
        const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
        if (!frame || frame->version < 2)
            return QRect();
        QRect pane = BaseStyle::subElementRect(SE_TabWidgetTabPane, option, widget);
        if (frame->lineWidth > 0) {
            if (shapeOf(widget) == QLatin1String("ScrollOver"))
                pane.setTop(pane.top() + 1);
            else
                pane.adjust(2, 2, -2, -2);
        }
        return pane;
    }
    case SE_GroupBoxLayoutItem:
        if (const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
            QRect r = box->rect;
            if (box->subControls & (SC_GroupBoxCheckBox | SC_GroupBoxLabel))
                r.setTop(r.top() + 2);
            return r;
        }
        break;
    case SE_TabBarTabLeftButton:
    case SE_TabBarTabRightButton: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab || tab->version < 3)
            break;
        const bool left = element == SE_TabBarTabLeftButton;
        const QSize size = left ? tab->leftButtonSize : tab->rightButtonSize;
        int hshift = pixelMetric(PM_TabBarTabShiftHorizontal, option, widget);
        int vshift = pixelMetric(PM_TabBarTabShiftVertical, option, widget);
        const int shape = tab->shape;
        if (isSouthTab(shape)) {
            hshift = -hshift;
            vshift = -vshift;
        } else if (isVerticalTab(shape)) {
            std::swap(hshift, vshift);
            hshift = -hshift;
            vshift = -vshift;
            if (isWestTab(shape))
                hshift = -hshift;
        }
        if (tab->state & State_Selected)
            hshift = vshift = 0;
        const QRect tr = tab->rect.adjusted(0, 0, hshift, vshift);
        const int pad = scaledTrunc(4, s);
        QRect rect;
        if (!isVerticalTab(shape)) {
            const int y = tr.top() + (tr.height() - size.height() + 1) / 2;
            const int x = left ? tr.left() + pad : tr.right() - size.width() - pad;
            rect = visualRect(tab->direction, tab->rect, QRect(QPoint(x, y), size));
        } else {
            const bool west = isWestTab(shape);
            const bool nearTop = west ? left : !left;
            const int x = tr.left() + (tr.width() - size.width()) / 2;
            const int y = nearTop ? tr.bottom() - pad - size.height() + 1 : tr.top() + pad;
            rect = QRect(QPoint(x, y), size);
        }
        return rect;
    }
    case SE_TabBarTabText: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab || tab->version < 3)
            break;
        return SkinShared::tabLabelLayout(*this, *tab, widget).text;
    }
    case SE_ToolBarHandle: {
        if (qstyleoption_cast<const QStyleOptionToolBar*>(option))
            break;
        // Without a widget there are no margins, and the option's rectangle
        // gives the size.
        QMargins margins;
        QSize size;
        if (widget) {
            margins = widget->contentsMargins();
            size = widget->size();
        } else if (option) {
            size = option->rect.size();
        } else {
            return QRect();
        }
        const int e = pixelMetric(PM_ToolBarHandleExtent, option, widget);
        const bool horizontal = option && (option->state & State_Horizontal);
        if (horizontal)
            return QRect(QPoint(margins.left(), margins.top()),
                         QPoint(margins.left() + e - 1, margins.top() + size.height() - 1 - margins.bottom()));
        return QRect(QPoint(margins.left(), margins.top()),
                     QPoint(margins.left() + size.width() - 1 - margins.right(), margins.top() + e - 1));
    }
    default: break;
    }
    if (!option)
        return QRect();
    return BaseStyle::subElementRect(element, option, widget);
}

int PelorStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    using namespace SkinGeometry;
    switch (hint) {
    case SH_ScrollBar_MiddleClickAbsolutePosition:
    case SH_Slider_SnapToValue:
    case SH_PrintDialog_RightAlignButtons:
    case SH_FontDialog_SelectAssociatedText:
    case SH_Menu_AllowActiveAndDisabled:
    case SH_MenuBar_AltKeyNavigation:
    case SH_ComboBox_ListMouseTracking:
    case SH_Menu_MouseTracking:
    case SH_MenuBar_MouseTracking:
    case SH_ItemView_ChangeHighlightOnFocus:
    case SH_TitleBar_NoBorder:
    case SH_Slider_StopMouseOverSlider:
    case SH_ToolBox_SelectedPageTitleBold:
    case SH_TitleBar_AutoRaise:
    case SH_ItemView_ShowDecorationSelected:
    case SH_ItemView_ArrowKeysNavigateIntoChildren: return 1;
    case SH_Slider_AbsoluteSetButtons:
    case SH_Slider_PageSetButtons: return Qt::LeftButton;
    case SH_FormLayoutFieldGrowthPolicy: return QFormLayout::ExpandingFieldsGrow;
    case SH_MainWindow_SpaceBelowMenuBar:
    case SH_DialogButtonBox_ButtonsHaveIcons: return 0;
    case SH_FormLayoutWrapPolicy: return QFormLayout::DontWrapRows;
    case SH_ComboBox_Popup:
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option))
            return combo->editable ? 0 : 1;
        return 0;
    case SH_ToolButton_PopupDelay: return 400;
    case SH_DialogButtonLayout: return QDialogButtonBox::KdeLayout;
    case SH_FormLayoutLabelAlignment: return Qt::AlignRight;
    case SH_MessageBox_TextInteractionFlags: return Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse;
    case SH_FormLayoutFormAlignment: return Qt::AlignLeft | Qt::AlignTop;
    case SH_WindowFrame_Mask: {
        // Without an option there is no rectangle to cut: the mask is left as
        // the caller made it.
        auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData);
        if (mask && option) {
            if (option->type >= QStyleOption::SO_Complex && option->version >= 1) {
                mask->region = QRegion();
            } else {
                const QRect& r = option->rect;
                QRegion region(r);
                const QPoint corners[] = {{r.left(), r.top()},         {r.left() + 1, r.top()},
                                          {r.left(), r.top() + 1},     {r.right() - 1, r.top()},
                                          {r.right(), r.top()},        {r.right(), r.top() + 1},
                                          {r.left(), r.bottom()},      {r.right(), r.bottom()}};
                for (const QPoint& corner : corners)
                    region -= QRegion(corner.x(), corner.y(), 1, 1);
                mask->region = region;
            }
        }
        return 1;
    }
    default: break;
    }
    return BaseStyle::styleHint(hint, option, widget, returnData);
}

int PelorStyle::layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2,
                              Qt::Orientation orientation, const QStyleOption*, const QWidget*) const
{
    using namespace SkinGeometry;
    using CT = QSizePolicy;
    const auto either = [control1, control2](QSizePolicy::ControlTypes types) {
        return (types & control1) || (types & control2);
    };
    if (control2 == CT::ButtonBox)
        return 11;
    if (either(CT::PushButton | CT::ButtonBox))
        return orientation == Qt::Horizontal ? 10 : 9;
    if (control1 == CT::Label &&
        (control2 & (CT::DefaultType | CT::CheckBox | CT::ComboBox | CT::Label | CT::LineEdit | CT::RadioButton |
                     CT::Slider | CT::SpinBox | CT::ToolButton)))
        return 6;
    if (orientation == Qt::Vertical) {
        if ((control1 == CT::CheckBox && control2 == CT::CheckBox) ||
            (control1 == CT::CheckBox && control2 == CT::RadioButton) ||
            (control1 == CT::RadioButton && control2 == CT::CheckBox))
            return 2;
        if (control1 == CT::RadioButton && control2 == CT::RadioButton)
            return 1;
    }
    if (orientation == Qt::Horizontal && (control2 == CT::CheckBox || control2 == CT::RadioButton))
        return 8;
    if (either(CT::Frame | CT::GroupBox | CT::TabWidget))
        return 11;
    return 6;
}

void PelorStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                              const QString& text, QPalette::ColorRole textRole) const
{
    using namespace SkinGeometry;
    if (text.isEmpty() || !painter)
        return;
    const QPen savedPen = painter->pen();
    if (textRole != QPalette::NoRole) {
        QPen pen(pal.brush(textRole), savedPen.widthF(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter->setPen(pen);
    }
    QRect r = rect;
    r.setTop(r.top() - 1);
    if (!enabled) {
        if (proxy()->styleHint(SH_DitherDisabledText)) {
            QRect bounding;
            painter->drawText(r, flags, text, &bounding);
            painter->fillRect(bounding, QBrush(painter->background().color(), Qt::Dense5Pattern));
            painter->setPen(savedPen);
            return;
        }
        if (proxy()->styleHint(SH_EtchDisabledText)) {
            const QColor role = pal.color(QPalette::Inactive, textRole == QPalette::NoRole ? QPalette::Text : textRole);
            const bool dark = 11 * role.red() + 16 * role.green() + 5 * role.blue() < 4512;
            const QPen textPen = painter->pen();
            painter->setPen(dark ? pal.color(QPalette::Light) : QColor(180, 180, 180));
            const double offset = (m_scale - 1) * 0.5 + 1;
            painter->drawText(QRectF(r).translated(offset, offset), flags, text);
            painter->setPen(textPen);
        }
    }
    painter->drawText(r, flags, text);
    painter->setPen(savedPen);
}

} // namespace Pelor::Style
