// The default style's sizes, metrics, hints and text entry: ten metrics of
// its own, even push-button heights, spin boxes of a fixed design size, tabs
// no wider than 200 design pixels and the title layout of group boxes.

#include "gui/style/ModernDarkShadow.h"

#include "gui/style/StyleElements.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

namespace Pelor::Style {

namespace ShadowGeometry {
namespace {

// A design length times the scale, truncated toward zero.
int truncated(double value)
{
    // A length of 8.75 becomes 8, so a positive size never exceeds its exact scaled length.
    return int(value);
}

// Half away from zero.
int rounded(double value)
{
    return int(std::lround(value));
}

// A dynamic property of the widget; unset without a widget.
QVariant widgetProperty(const QWidget* widget, const char* name)
{
    // The unset value reads as an empty string or false, so callers can convert it without testing
    // for a widget first.
    return widget ? widget->property(name) : QVariant();
}

} // namespace
} // namespace ShadowGeometry

void ModernDarkShadow::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal,
                                    bool enabled, const QString& text, QPalette::ColorRole textRole) const
{
    // An empty text ends here, before the family's text routine does any work on the painter.
    if (text.isEmpty())
        return;
    PelorStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
}

QRect ModernDarkShadow::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                       SubControl subControl, const QWidget* widget) const
{
    using namespace ShadowGeometry;
    if (control != CC_GroupBox)
        return ModernStyle::subControlRect(control, option, subControl, widget);
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    // A null option or one of another type carries no title or alignment to lay out, so Qt's
    // common layout answers instead.
    if (!box)
        return QCommonStyle::subControlRect(control, option, subControl, widget);

    switch (subControl) {
    case SC_GroupBoxCheckBox:
    case SC_GroupBoxLabel: {
        // The title is set in the widget's bold font; without a widget the
        // application font stands in for it.
        QFont font = widget ? widget->font() : QApplication::font();
        // The weight is changed on a copy, so measuring does not alter the widget's own font.
        font.setWeight(QFont::Bold);
        const QFontMetrics metrics(font);
        const int h = metrics.height();
        // The mnemonic flag keeps the ampersand of a shortcut out of the width, and the added
        // space leaves a little room after the title.
        const int tw = metrics.size(Qt::TextShowMnemonic, box->text + QLatin1Char(' ')).width();
        const int side = truncated(scaled(7));
        const QRect titleBox(box->rect.x() + side, box->rect.y(), box->rect.width() - 2 * side, h);
        const bool hasCheck = box->subControls & SC_GroupBoxCheckBox;
        // Metrics are asked through the proxy, so a style wrapped around this one can change the
        // indicator and the title still makes room for it.
        const int i = proxy()->pixelMetric(PM_IndicatorWidth, option, widget);
        const int k = proxy()->pixelMetric(PM_CheckBoxLabelSpacing, option, widget) - 1;
        // With a title 60 wide, an indicator of 13 and a spacing of 7 - 1 = 6, the check box and
        // title together take 79.
        const int totalWidth = tw + (hasCheck ? i + k : 0);
        // Check box and title are aligned as one block, so they stay together whether the title is
        // left, centred or right, and a right-to-left direction mirrors the block.
        const QRect total = alignedRect(box->direction, box->textAlignment, QSize(totalWidth, h), titleBox);
        if (!hasCheck)
            return total;
        const bool rtl = box->direction == Qt::RightToLeft;
        if (subControl == SC_GroupBoxCheckBox) {
            const int ih = proxy()->pixelMetric(PM_IndicatorHeight, option, widget);
            const int x = rtl ? total.x() + total.width() - i : total.x();
            // The indicator is centred on the title's height; one taller than the text gets a
            // negative offset and starts above it.
            return QRect(x, total.y() + (h - ih) / 2, i, ih);
        }
        // Both directions leave the label exactly the text width. With 13 and 6, left to right
        // moves the left edge in by 17 and the right edge by 2, which sets the text 2 pixels
        // nearer the check box.
        return rtl ? total.adjusted(0, 0, -(i + k), 0) : total.adjusted(i + k - 2, 0, -2, 0);
    }
    case SC_GroupBoxFrame:
    case SC_GroupBoxContents:
        return QCommonStyle::subControlRect(control, option, subControl, widget);
    default:
        return ModernStyle::subControlRect(control, option, subControl, widget);
    }
}

int ModernDarkShadow::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    using namespace ShadowGeometry;
    // The cases mix Qt's metrics with the family's own, such as PM_ParamSpinBoxWidth, which are
    // not PixelMetric enumerators, so the switch compares plain unsigned values.
    switch (unsigned(metric)) {
    case PM_SliderThickness: return truncated(scaled(15));
    case PM_SplitterWidth:
    case PM_TabBarTabShiftVertical:
    case PM_ToolBarSeparatorExtent:
    case PM_Extra02:
    case PM_LineDockEdgeSpacing:
    case PM_LineDockMarginBottom:
    case PM_FloatingDockMarginBottom: return 0;
    case PM_ToolBarItemSpacing:
    case PM_FloatingDockMarginLeft:
    case PM_FloatingDockMarginTop:
    case PM_FloatingDockMarginRight: return 1;
    case PM_CheckBoxLabelSpacing: return 7;
    case PM_MenuBarItemSpacing: return 8;
    case PM_TabBarTabShiftHorizontal: return 11;
    case PM_Extra01: return 22;
    case PM_Extra1A: return 20;
    // This is an unscaled design width. The spin box case of sizeFromContents scales it, so
    // scaling it here too would apply the factor twice.
    case PM_ParamSpinBoxWidth: return 80;
    default: return ModernStyle::pixelMetric(metric, option, widget);
    }
}

QSize ModernDarkShadow::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                         const QWidget* widget) const
{
    using namespace ShadowGeometry;
    switch (type) {
    case CT_PushButton: {
        const QString shape = widgetProperty(widget, "pelorShape").toString();
        const bool noMargins = widgetProperty(widget, "NoMargins").toBool();
        int width = contentsSize.width();
        const auto* button = qobject_cast<const QPushButton*>(widget);
        // The text is read from the button itself, not from the option, so a call without a widget
        // adds no text allowance.
        if (button && !button->text().isEmpty())
            width += truncated(scaled(noMargins ? 2 : 10));
        const int sidePad = truncated(scaled(noMargins ? 1 : 12));
        // A PushLeft or PushRight shape cuts the padding on one side only. At scale 1, contents 60
        // wide with text give 60 + 10 + 12 + 12 = 94, or 83 with either shape.
        width += shape == QLatin1String("PushLeft") ? truncated(scaled(1)) : sidePad;
        width += shape == QLatin1String("PushRight") ? truncated(scaled(1)) : sidePad;
        // The minimum applies after the padding: contents of 30 reach 64 at scale 1 and are
        // widened to 76.
        width = qMax(width, truncated(scaled(76)));
        // The contents' height is ignored. Clearing the lowest bit rounds down to an even height,
        // so 27 becomes 26.
        return QSize(width, truncated(scaled(22)) & ~1);
    }
    case CT_SpinBox:
        if (!qstyleoption_cast<const QStyleOptionSpinBox*>(option))
            return QCommonStyle::sizeFromContents(type, option, contentsSize, widget);
        // The width is rounded while the height is truncated and then made odd: 22 becomes 23 and
        // 27 stays 27.
        return QSize(rounded(scaled(pixelMetric(PixelMetric(PM_ParamSpinBoxWidth), option, widget))),
                     truncated(scaled(22)) | 1);
    case CT_TabBarTab: {
        // The family's size is taken directly, passing over the modern style's own; only its width
        // is capped and the height is kept.
        QSize size = PelorStyle::sizeFromContents(type, option, contentsSize, widget);
        size.setWidth(qMin(size.width(), truncated(scaled(200))));
        return size;
    }
    default: return ModernStyle::sizeFromContents(type, option, contentsSize, widget);
    }
}

int ModernDarkShadow::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const
{
    // The modern family's answers, hint for hint.
    return ModernStyle::styleHint(hint, option, widget, returnData);
}

void ModernDarkShadow::tabHeaderLayout(const QStyleOptionTab* option, const QWidget* widget, QRect* textRect,
                                       QRect* iconRect) const
{
    // The modern layout, reading the metrics through this style.
    ModernStyle::tabHeaderLayout(option, widget, textRect, iconRect);
}

} // namespace Pelor::Style
