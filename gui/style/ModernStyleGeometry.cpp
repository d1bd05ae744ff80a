// The modern family's sizes and placements: sub-control and sub-element
// rectangles, content sizes, pixel metrics, style hints and the layout of a
// tab's icon and text.

#include "gui/style/ModernStyle.h"

#include "gui/style/ModernStyleAids.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleScaling.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QStyleOption>
#include <QTabBar>
#include <QWidget>

#include <algorithm>

namespace Pelor::Style {

using namespace ModernAids;

namespace ModernGeometry {
namespace {

bool isVerticalTab(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast || shape == QTabBar::TriangularWest ||
           shape == QTabBar::TriangularEast;
}

bool isSouthTab(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedSouth || shape == QTabBar::TriangularSouth;
}

bool isRoundedTab(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedNorth || shape == QTabBar::RoundedSouth || shape == QTabBar::RoundedWest ||
           shape == QTabBar::RoundedEast;
}

// A height with its lowest bit set, so always odd.
int oddHeight(double value)
{
    return int(value) | 1;
}

// A rectangle of the colour-pair widgets: each product with the interface
// scale truncated on its own.
QRect scaledBox(double u, double x, double y, double w, double h)
{
    return QRect(int(x * u), int(y * u), int(w * u), int(h * u));
}

} // namespace
} // namespace ModernGeometry

QRect ModernStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                  const QWidget* widget) const
{
    using namespace ModernGeometry;
    switch (control) {
    case CC_SpinBox: {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (!spin)
            break;
        const QRect r = spin->rect;
        const int f = spin->frame ? pixelMetric(PM_SpinBoxFrameWidth, spin, widget) : 1;
        QRect result;
        if (flagOf(widget, "SpinBoxDownArrow")) {
            const int b = int(scaled(16));
            switch (subControl) {
            case SC_SpinBoxUp: return QRect();
            case SC_SpinBoxDown:
                result = QRect(r.x() + r.width() - 1 - b - f + 2, r.y() + f - 2, r.height(), r.height());
                break;
            case SC_SpinBoxEditField:
                result = QRect(QPoint(r.left() + f + 6, r.top() + f - 2), QPoint(r.right() - b - f, r.bottom() - f));
                break;
            default: return QCommonStyle::subControlRect(control, option, subControl, widget);
            }
        } else if (subControl == SC_SpinBoxEditField) {
            result = QRect(QPoint(r.left() + f, r.top() + f - 2), QPoint(r.right() - f, r.bottom() - f));
        } else {
            return QCommonStyle::subControlRect(control, option, subControl, widget);
        }
        return visualRect(spin->direction, r, result);
    }
    case CC_ComboBox: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (!combo)
            break;
        const QRect r = combo->rect;
        const int a = roundHalfAway(scaled(16));
        switch (subControl) {
        case SC_ComboBoxArrow: {
            const int d = roundHalfAway(scaled(1));
            return visualRect(combo->direction, r,
                              QRect(QPoint(r.right() - a, r.top() + d), QPoint(r.right() - 1, r.bottom() - d)));
        }
        case SC_ComboBoxEditField: {
            const int f = pixelMetric(PM_DefaultFrameWidth, combo, widget);
            return visualRect(combo->direction, r,
                              QRect(QPoint(r.left() + f, r.top() + f), QPoint(r.right() - a, r.bottom() - f)));
        }
        case SC_ComboBoxFrame: return r;
        default: return QCommonStyle::subControlRect(control, option, subControl, widget);
        }
    }
    case CC_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            break;
        const QRect r = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? r.width() : r.height();
        switch (subControl) {
        case SC_ScrollBarAddLine:
        case SC_ScrollBarSubLine: return QRect();
        case SC_ScrollBarGroove: return r;
        case SC_ScrollBarSlider: {
            if (!(bar->state & State_Enabled))
                return QRect();
            const qint64 range = qint64(bar->maximum) - bar->minimum;
            qint64 sliderLength = length;
            if (range != 0) {
                const qint64 denominator = range + bar->pageStep;
                if (denominator > 0)
                    sliderLength = qint64(length) * bar->pageStep / denominator;
                const int minimum = pixelMetric(PM_ScrollBarSliderMin, bar, widget);
                if (sliderLength < minimum && range < (qint64(1) << 30))
                    sliderLength = minimum;
                sliderLength = std::clamp<qint64>(sliderLength, 0, length);
            }
            const int slider = int(sliderLength);
            const int position =
                sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - slider,
                                        bar->upsideDown);
            const QRect result = horizontal ? QRect(r.x() + position, r.y() + 1, slider, r.height() - 2)
                                            : QRect(r.x() + 1, r.y() + position, r.width() - 2, slider);
            return result.isValid() ? visualRect(bar->direction, r, result) : result;
        }
        default: return QCommonStyle::subControlRect(control, option, subControl, widget);
        }
    }
    case CC_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider)
            break;
        const QRect r = slider->rect;
        const bool horizontal = slider->orientation == Qt::Horizontal;
        const int c = pixelMetric(PM_SliderControlThickness, slider, widget);
        const int t = pixelMetric(PM_SliderThickness, slider, widget);
        switch (subControl) {
        case SC_SliderGroove:
            return horizontal ? QRect(r.x(), r.y(), r.width(), t) : QRect(r.x(), r.y(), t, r.height());
        case SC_SliderHandle: {
            const int space = pixelMetric(PM_SliderSpaceAvailable, slider, widget);
            const int along = sliderPositionFromValue(slider->minimum, slider->maximum, slider->sliderPosition,
                                                      space, slider->upsideDown);
            const int across = (t - c) / 2;
            return horizontal ? QRect(r.x() + along, r.y() + across, c, c)
                              : QRect(r.x() + across, r.y() + along, c, c);
        }
        default: return QCommonStyle::subControlRect(control, option, subControl, widget);
        }
    }
    default: break;
    }
    return PelorStyle::subControlRect(control, option, subControl, widget);
}

QRect ModernStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    using namespace ModernGeometry;
    const double u = uiScale();
    const bool complex = qstyleoption_cast<const QStyleOptionComplex*>(option) != nullptr;
    switch (static_cast<unsigned>(element)) {
    case SE_HeaderLabel: {
        if (!option)
            break;
        QRect r = QCommonStyle::subElementRect(SE_HeaderLabel, option, widget).adjusted(1, 0, -1, 0);
        if (parentFlagOf(widget, "noDownBorder"))
            r.setTop(r.top() - 4);
        return visualRect(option->direction, option->rect, r);
    }
    case SE_TabWidgetTabContents: {
        const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
        if (!frame || frame->lineWidth <= 0)
            break;
        QRect r = QCommonStyle::subElementRect(SE_TabWidgetTabPane, option, widget);
        if (shapeOf(widget) == QLatin1String("ScrollOver"))
            r.setTop(r.top() + 1);
        else if (flagOf(widget, "rawDialogTabs"))
            r.adjust(0, 2, 0, -2);
        else if (flagOf(widget, "PrefTab"))
            r.setLeft(r.left() + 1);
        else
            r.adjust(2, 2, -2, -2);
        return r;
    }
    case SE_TabBarTabText: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab)
            break;
        QRect text, icon;
        tabHeaderLayout(tab, widget, &text, &icon);
        return text;
    }
    case SE_ToolBarHandle: {
        if (!option)
            break;
        if (qstyleoption_cast<const QStyleOptionToolBar*>(option))
            return QCommonStyle::subElementRect(element, option, widget);
        const QRect r = option->rect;
        const int e = pixelMetric(PM_ToolBarHandleExtent, option, widget);
        const QRect handle = (option->state & State_Horizontal)
                                 ? QRect(QPoint(r.left() + 1, r.top() + 1), QPoint(r.left() + e - 1, r.bottom()))
                                 : QRect(QPoint(r.left() + 1, r.top() + 1), QPoint(r.right(), r.top() + e - 1));
        return visualRect(option->direction, r, handle);
    }
    case SE_ColorPairFront: return complex ? scaledBox(u, 2, 3, 39, 39) : QRect();
    case SE_ColorPairBack: return complex ? scaledBox(u, 21, 23, 38, 38) : QRect();
    case SE_ColorPairResetBlack: return complex ? scaledBox(u, 1, 48, 9, 9) : QRect();
    case SE_ColorPairResetWhite: return complex ? scaledBox(u, 7, 53, 8, 8) : QRect();
    case SE_ColorPairSwap: return complex ? QRect(int(42 * u), int(u), 25, 22) : QRect();
    case SE_SmallColorPairFront: return complex ? scaledBox(u, 2, 2, 19, 19) : QRect();
    case SE_SmallColorPairBack: return complex ? scaledBox(u, 16, 16, 18, 18) : QRect();
    case SE_SmallColorPairResetBlack: return complex ? scaledBox(u, 1, 24, 7, 7) : QRect();
    case SE_SmallColorPairResetWhite: return complex ? scaledBox(u, 5, 28, 6, 6) : QRect();
    case SE_SmallColorPairSwap: return complex ? QRect(int(23 * u), 0, 14, 14) : QRect();
    default: break;
    }
    return PelorStyle::subElementRect(element, option, widget);
}

QSize ModernStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                    const QWidget* widget) const
{
    using namespace ModernGeometry;
    switch (type) {
    case CT_PushButton: {
        if (!qstyleoption_cast<const QStyleOptionButton*>(option))
            break;
        const QString shape = shapeOf(widget);
        int width = contentsSize.width();
        const auto* push = qobject_cast<const QPushButton*>(widget);
        if (push && !push->text().isEmpty())
            width += int(scaled(10));
        width += int(scaled(shape == QLatin1String("PushLeft") ? 1 : 10));
        width += int(scaled(shape == QLatin1String("PushRight") ? 1 : 10));
        width = std::max(width, int(scaled(76)));
        return QSize(width, oddHeight(scaled(24)));
    }
    case CT_ComboBox: {
        if (!qstyleoption_cast<const QStyleOptionComboBox*>(option))
            break;
        QSize size = QCommonStyle::sizeFromContents(type, option, contentsSize, widget);
        if (flagOf(widget, "fixedWidthTwinCombo"))
            size.rwidth() += int(scaled(20));
        size.setHeight(oddHeight(scaled(23)));
        return size;
    }
    case CT_MenuItem: {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item)
            break;
        const QFontMetrics& fm = item->fontMetrics;
        if (item->menuItemType == QStyleOptionMenuItem::Separator)
            return QSize(contentsSize.width(), item->text.isEmpty() ? 3 : fm.lineSpacing() + 1);
        const int small = pixelMetric(PM_SmallIconSize, option, widget);
        int height = fm.height() + int(scaled(6));
        if (!item->icon.isNull())
            height = std::max(height, item->icon.actualSize(QSize(small, small)).height() + 2 * int(scaled(2)));
        const QString shape = shapeOf(widget);
        const bool toolMenu = shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton") ||
                              shape == QLatin1String("IconMenu");
        int width = contentsSize.width();
        if (item->text.contains(QLatin1Char('\t')))
            width += int(scaled(12));
        if (item->menuItemType == QStyleOptionMenuItem::DefaultItem) {
            QFont bold = item->font;
            bold.setWeight(QFont::Bold);
            width += QFontMetrics(bold).horizontalAdvance(item->text) - fm.horizontalAdvance(item->text);
        }
        width += toolMenu ? std::max(item->maxIconWidth - int(scaled(4)), small)
                          : std::max(item->maxIconWidth, int(scaled(14)));
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
            width += (height - 4) / 2 + 8;
        if (!item->text.isEmpty())
            width += int(scaled(6));
        return QSize(width, height);
    }
    case CT_MenuBarItem: {
        QSize size = QCommonStyle::sizeFromContents(type, option, contentsSize, widget);
        if (!size.isEmpty())
            size += QSize(4 * int(scaled(3)), 2 * int(scaled(3)));
        return size;
    }
    case CT_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider)
            break;
        QSize size = QCommonStyle::sizeFromContents(type, option, contentsSize, widget);
        int across = pixelMetric(PM_SliderThickness, option, widget);
        const int tick = pixelMetric(PM_SliderTickmarkOffset, option, widget);
        if (slider->tickPosition & QSlider::TicksAbove)
            across += tick;
        if (slider->tickPosition & QSlider::TicksBelow)
            across += tick;
        if (slider->orientation == Qt::Horizontal)
            size.setHeight(across);
        else
            size.setWidth(across);
        return size;
    }
    case CT_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            break;
        const int along = pixelMetric(PM_ScrollBarSliderMin, option, widget);
        int across = pixelMetric(PM_ScrollBarExtent, option, widget);
        if (bar->orientation == Qt::Horizontal) {
            if (flagOf(widget, "noDownBorder"))
                across -= 1;
            return QSize(along, across);
        }
        if (flagOf(widget, "noScrollLeftBorder"))
            across -= 1;
        if (flagOf(widget, "noScrollRightBorder"))
            across -= 1;
        return QSize(across, along);
    }
    case CT_SpinBox: {
        const QSize common = QCommonStyle::sizeFromContents(type, option, contentsSize, widget);
        const int width = std::max(common.width(),
                                   roundHalfAway(scaled(pixelMetric(QStyle::PixelMetric(PM_ParamSpinBoxWidth),
                                                                    option, widget))));
        return QSize(width, oddHeight(scaled(23)));
    }
    case CT_HeaderSection: {
        const QSize common = QCommonStyle::sizeFromContents(type, option, contentsSize, widget);
        return QSize(common.width(), int(scaled(16)));
    }
    default: break;
    }
    return PelorStyle::sizeFromContents(type, option, contentsSize, widget);
}

int ModernStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    using namespace ModernGeometry;
    switch (static_cast<unsigned>(metric)) {
    case PM_SpinBoxFrameWidth:
    case PM_TabBarBaseOverlap: return 2;
    case PM_ScrollBarExtent: {
        const QString shape = shapeOf(widget);
        int w = 8;
        if (shape == QLatin1String("ScrollMini") || shape == QLatin1String("ScrollMidi"))
            w = 6;
        else if (shape == QLatin1String("ScrollBig"))
            w = 10;
        return int(scaled(w)) + 4;
    }
    case PM_ScrollBarSliderMin: return oddHeight(scaled(25));
    case PM_SliderThickness: return int(scaled(15));
    case PM_SliderControlThickness:
    case PM_SliderLength: return int(scaled(13));
    case PM_SliderSpaceAvailable: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider)
            return 0;
        const int length = slider->orientation == Qt::Horizontal ? slider->rect.width() : slider->rect.height();
        return length - pixelMetric(PM_SliderLength, option, widget);
    }
    case PM_SliderTickmarkOffset:
    case PM_TabBarTabShiftVertical:
    case PM_ToolBarItemMargin: return 0;
    case PM_DockWidgetSeparatorExtent:
    case PM_ToolBarHandleExtent: return 6;
    case PM_DockWidgetHandleExtent: return 20;
    case PM_TabBarTabOverlap: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab)
            return 3;
        return isRoundedTab(tab->shape) ? 2 : 1;
    }
    case PM_HeaderMargin:
    case PM_ToolBarSeparatorExtent: return 3;
    case PM_TabBarTabHSpace: return 24;
    case PM_TabBarTabVSpace: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab)
            return -1;
        return isRoundedTab(tab->shape) ? int(scaled(12)) : int(scaled(6));
    }
    case PM_TitleBarHeight: {
        if (widget)
            return std::max(widget->fontMetrics().lineSpacing(), 30);
        if (option)
            return std::max(option->fontMetrics.lineSpacing(), 30);
        return 30;
    }
    case PM_TabBarTabShiftHorizontal:
    case PM_TabBarIconSize: return 12;
    case PM_ToolBarFrameWidth: return shapeOf(widget) == QLatin1String("TopBar") ? 0 : 1;
    case PM_DockWidgetFrameWidth:
    case PM_SplitterWidth:
    case PM_ToolBarItemSpacing: return 1;
    case PM_ToolBarExtensionExtent: return 11;
    case PM_ToolBarIconSize: return 29;
    case PM_CheckBoxLabelSpacing: return 8;
    case PM_SizeGripSize: {
        QPixmap grip;
        if (skinPixmap("skin/statusbar-resizeico.png", grip))
            return grip.height() - 5;
        break;
    }
    case PM_Extra01: return 20;
    case PM_Extra02:
    case PM_LineDockEdgeSpacing: return 2;
    case PM_LineDockMarginLeft:
    case PM_LineDockMarginTop:
    case PM_LineDockMarginRight:
    case PM_LineDockMarginBottom: return 0;
    case PM_FloatingDockMarginLeft:
    case PM_FloatingDockMarginTop:
    case PM_FloatingDockMarginRight:
    case PM_FloatingDockMarginBottom: return 1;
    case PM_Extra0C:
    case PM_Extra0D: return 65;
    case PM_Extra0E: return 35;
    case PM_Extra0F: return 36;
    case PM_NavigatorZoomSliderWidth: return 233;
    case PM_Extra11: return 14;
    case PM_Extra12: return 22;
    case PM_ZoomBarHeight: return int(scaled(40));
    case PM_Extra14:
    case PM_Extra15: return 64;
    case PM_Extra16:
    case PM_Extra17: return 70;
    case PM_ParamSpinBoxWidth: return 62;
    case PM_ParamSpinBoxHeight: return 23;
    case PM_Extra1A: return 20;
    case PM_ProgressBarBusyChunkWidth: {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        return bar ? roundHalfAway(bar->rect.width() / 4.0) : 82;
    }
    case PM_SliderGrooveThickness: return 5;
    default: break;
    }
    return PelorStyle::pixelMetric(metric, option, widget);
}

int ModernStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_ComboBox_Popup: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        return combo ? int(!combo->editable) : 0;
    }
    case SH_MainWindow_SpaceBelowMenuBar:
    case SH_DialogButtonBox_ButtonsHaveIcons:
    case SH_FormLayoutWrapPolicy: return 0;
    case SH_ToolButton_PopupDelay: return 400;
    case SH_WindowFrame_Mask: {
        auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData);
        if (mask && qstyleoption_cast<const QStyleOptionComplex*>(option))
            mask->region = roundedFrameMask(option->rect);
        return 1;
    }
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
    case SH_ScrollBar_LeftClickAbsolutePosition:
    case SH_TitleBar_AutoRaise:
    case SH_ItemView_ShowDecorationSelected:
    case SH_ItemView_ArrowKeysNavigateIntoChildren: return 1;
    case SH_Slider_AbsoluteSetButtons:
    case SH_Slider_PageSetButtons: return Qt::LeftButton;
    case SH_FormLayoutFieldGrowthPolicy: return QFormLayout::ExpandingFieldsGrow;
    case SH_DialogButtonLayout: return QDialogButtonBox::KdeLayout;
    case SH_FormLayoutLabelAlignment: return Qt::AlignRight;
    case SH_MessageBox_TextInteractionFlags: return Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse;
    case SH_FormLayoutFormAlignment: return Qt::AlignLeft | Qt::AlignTop;
    default: break;
    }
    return QCommonStyle::styleHint(hint, option, widget, returnData);
}

void ModernStyle::tabHeaderLayout(const QStyleOptionTab* option, const QWidget* widget, QRect* textRect,
                                  QRect* iconRect) const
{
    using namespace ModernGeometry;
    if (textRect)
        *textRect = QRect();
    if (iconRect)
        *iconRect = QRect();
    if (!option)
        return;
    const bool vertical = isVerticalTab(option->shape);
    QRect tr = option->rect;
    if (vertical)
        tr = QRect(0, 0, tr.height(), tr.width());

    int shift = pixelMetric(PM_TabBarTabShiftVertical, option, widget);
    if (isSouthTab(option->shape))
        shift = -shift;
    const int vpad = pixelMetric(PM_TabBarTabVSpace, option, widget) / 2;
    tr.adjust(0, shift - vpad, 0, vpad);

    const int m = int(4 * uiScale());
    const auto extent = [vertical](const QSize& size) { return vertical ? size.height() : size.width(); };
    int leading = option->leftButtonSize.isValid() ? extent(option->leftButtonSize) + 2 * m : m;
    const int trailing = option->rightButtonSize.isValid() ? extent(option->rightButtonSize) + 2 * m : m;

    const bool mirror = !vertical && option->direction == Qt::RightToLeft;
    if (!option->icon.isNull()) {
        QSize size = option->iconSize;
        if (!size.isValid()) {
            const int small = pixelMetric(PM_SmallIconSize, option, widget);
            size = QSize(small, small);
        }
        const QSize actual =
            option->icon.actualSize(size, (option->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled,
                                    (option->state & State_Selected) ? QIcon::On : QIcon::Off);
        const bool atLeft = parentFlagOf(widget, "leftTabHeaderIcon");
        const int x = atLeft ? tr.left() + leading : tr.left() + (tr.width() - actual.width()) / 2;
        const int y = (tr.top() + tr.bottom()) / 2 - actual.height() / 2 + 1;
        QRect icon(x, y, actual.width(), actual.height());
        if (mirror)
            icon = visualRect(option->direction, option->rect, icon);
        if (iconRect)
            *iconRect = icon;
        leading += m + actual.width();
    }

    QRect text = tr;
    text.setLeft(text.left() + (leading < 3 ? 2 : leading));
    text.setRight(text.right() - (trailing < 3 ? 2 : trailing));
    if (mirror)
        text = visualRect(option->direction, option->rect, text);
    if (textRect)
        *textRect = text;
}

} // namespace Pelor::Style
