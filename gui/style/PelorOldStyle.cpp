/*
 * Draws sliders from skin images and leaves other controls to the platform style behind
 * QProxyStyle. pixelMetric measures the images, sizeFromContents turns those measures into a
 * slider size, and subControlRect places groove and handle within it. drawComplexControl then
 * paints at those rectangles, taking its images from skinPixmap. Measuring and loading both start
 * from the folder in the ResourcePath property, which the constructor sets. A missing image yields
 * the platform's metric and is left out of the painting.
 */
#include "gui/style/PelorOldStyle.h"

#include "gui/style/StylePalette.h"
#include "gui/style/StyleResources.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QSlider>
#include <QStyleOptionSlider>

namespace Pelor::Style::OldStyleSkin {
namespace {

const char* const kBlueBrush = "skin/slider_blue_brush.png";
const char* const kGreyBrush = "skin/slider_grey_brush.png";
const char* const kLeftBrush = "skin/slider_left_brush.png";
const char* const kRightBrush = "skin/slider_right_brush.png";
const char* const kHandleBrush = "skin/slider_brush.png";

// The pixel size of a skin image, read from the file each time; invalid when
// there is none.
QSize imageSize(const QString& folder, const char* name)
{
    // Without a readable image both width and height are -1, which pixelMetric takes as the sign
    // to ask the platform style.
    return QImageReader(folder + QLatin1String(name)).size();
}

bool validRect(const QRect& r)
{
    // QRect's right edge is left + width - 1, so a zero-width rectangle at 5 has right 4 and is
    // rejected, while a one-pixel one passes.
    return r.right() >= r.left() && r.bottom() >= r.top();
}

} // namespace
} // namespace Pelor::Style::OldStyleSkin

namespace Pelor::Style {

PelorOldStyle::PelorOldStyle()
{
    // Runs before this style reads a palette or image path.
    registerStyleResources();
    setObjectName(QStringLiteral("PelorOldStyle"));
    setProperty("ResourcePath", QStringLiteral(":/OldStyle/"));
}

PelorOldStyle::~PelorOldStyle() = default;

QPalette PelorOldStyle::standardPalette() const
{
    // Always the light skin style's palette, read once, whatever the result.
    if (!m_paletteLoaded) {
        m_palette = loadStandardPaletteFile(QStringLiteral(":/Styles/PelorStyle/Standard.palette"), QPalette());
        m_paletteLoaded = true;
    }
    return m_palette;
}

void PelorOldStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                       const QWidget* widget) const
{
    if (control != CC_Slider) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!slider || !painter)
        return;
    using namespace OldStyleSkin;
    const QRect groove = subControlRect(CC_Slider, slider, SC_SliderGroove, widget);
    const QRect handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);
    const bool horizontal = slider->orientation == Qt::Horizontal;
    QPixmap pixmap;

    // Parts are painted only when the caller asks for them, and the order matters: groove, then
    // ticks, then the handle on top, covering the place where the filled piece ends.
    if ((slider->subControls & SC_SliderGroove) && validRect(groove) && horizontal) {
        // The brush is stretched over the part before the handle: groove left 10 and handle left
        // 60 give a width of 50. With the handle at the groove's start the width is 0 and nothing
        // is painted.
        const QRect filled(groove.left(), groove.top(), handle.left() - groove.left(), groove.height());
        if (filled.width() > 0 && skinPixmap(kBlueBrush, pixmap))
            painter->drawPixmap(filled, pixmap);
        const QRect empty(handle.left(), handle.top(), groove.right() - groove.left() - handle.left() + 1,
                          groove.height());
        if (empty.width() > 0 && skinPixmap(kGreyBrush, pixmap))
            painter->drawPixmap(empty, pixmap);
        // The end images keep their natural size and go over the stretched pieces, so they must be
        // drawn after them.
        if (skinPixmap(kLeftBrush, pixmap))
            painter->drawPixmap(groove.topLeft(), pixmap);
        if (skinPixmap(kRightBrush, pixmap))
            painter->drawPixmap(QPoint(groove.right() - 1, groove.top()), pixmap);
    }
    if ((slider->subControls & SC_SliderTickmarks) && slider->tickPosition != QSlider::NoTicks) {
        QStyleOptionSlider ticks = *slider;
        // A copy limited to tick marks keeps the platform style from painting its own groove and
        // handle over the skin images, and leaves the caller's option unchanged.
        ticks.subControls = SC_SliderTickmarks;
        QProxyStyle::drawComplexControl(CC_Slider, &ticks, painter, widget);
    }
    if ((slider->subControls & SC_SliderHandle) && validRect(handle) && horizontal && skinPixmap(kHandleBrush, pixmap))
        painter->drawPixmap(handle.topLeft(), pixmap);
}

QStyle::SubControl PelorOldStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                        const QPoint& pos, const QWidget* widget) const
{
    // Qt's common implementation asks the proxy for the part rectangles, so slider hits follow
    // subControlRect.
    return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
}

QRect PelorOldStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                    SubControl subControl, const QWidget* widget) const
{
    const QRect base = QProxyStyle::subControlRect(control, option, subControl, widget);
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_Slider || !slider || (subControl != SC_SliderGroove && subControl != SC_SliderHandle) ||
        base.isNull())
        return base;
    // The platform style places groove and handle for its own slider sizes;
    // with this style's images they would stand over the tick space or past
    // the slider's edge. Across the slider they move so that the handle
    // starts right after the ticks above (left), as the size this style asks
    // for leaves room: the tick-mark offset before it, the image after it.
    const QRect handle = QProxyStyle::subControlRect(control, option, SC_SliderHandle, widget);
    const int offset = pixelMetric(PM_SliderTickmarkOffset, slider, widget);
    // TicksLeft has the same value as TicksAbove, so one test serves both orientations.
    const bool before = (slider->tickPosition & QSlider::TicksAbove) != 0;
    // The groove images are as thick as the control thickness and are drawn
    // from the groove's top (left): the groove takes that thickness, centred
    // on the handle.
    const int thickness = pixelMetric(PM_SliderThickness, slider, widget);
    const int grooveThickness = pixelMetric(PM_SliderControlThickness, slider, widget);
    // Without two positive thicknesses the groove keeps its platform size and is shifted by the
    // same distance as the handle.
    const bool groove = subControl == SC_SliderGroove && thickness > 0 && grooveThickness > 0;
    // A slider taller (wider) than its own size is centred across.
    const QSize own = sizeFromContents(CT_Slider, slider, slider->rect.size(), widget);
    const bool horizontal = slider->orientation == Qt::Horizontal;
    const int free = horizontal ? slider->rect.height() - own.height() : slider->rect.width() - own.width();
    // A slider squeezed below its own size has negative free space. That counts as 0, so the parts
    // are not pushed out past the top or left edge.
    const int centring = free > 1 ? free / 2 : 0;
    if (horizontal) {
        const int top = slider->rect.top() + centring + (before ? offset : 0);
        // Take a slider 40 high, handle 20, groove 8, offset 4 and ticks above only: its own
        // height is 24, centring is 8 and top is 12. The groove starts at 12 + 6 = 18, so groove
        // and handle share the centre 22.
        if (groove)
            return QRect(base.left(), top + (thickness - grooveThickness) / 2, base.width(), grooveThickness);
        // The shift is measured from the platform's handle position: a handle placed at 3 with top
        // 12 moves by 9 and lands exactly on top.
        return base.translated(0, top - handle.top());
    }
    const int left = slider->rect.left() + centring + (before ? offset : 0);
    if (groove)
        return QRect(left + (thickness - grooveThickness) / 2, base.top(), grooveThickness, base.height());
    return base.translated(left - handle.left(), 0);
}

int PelorOldStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    using namespace OldStyleSkin;
    const QString folder = resourcePath();
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // -1 means this style has no answer. An unreadable image or a metric not listed here leaves it
    // in place, and the request goes to the platform style at the end.
    int value = -1;
    switch (metric) {
    case PM_SliderThickness:
        value = imageSize(folder, kHandleBrush).height();
        break;
    case PM_SliderControlThickness:
        value = imageSize(folder, kGreyBrush).height();
        break;
    case PM_SliderLength:
        value = imageSize(folder, kHandleBrush).width();
        break;
    case PM_SliderTickmarkOffset:
        value = slider ? QProxyStyle::pixelMetric(metric, option, widget) : 0;
        break;
    case PM_SliderSpaceAvailable:
        if (!slider) {
            value = 0;
        } else {
            // Without the handle image there is no length to take off.
            const int length = imageSize(folder, kHandleBrush).width();
            // A horizontal slider 200 wide with a 20 wide handle image leaves 180 for the handle
            // to travel.
            if (length >= 0)
                value = (slider->orientation == Qt::Horizontal ? slider->rect.width() : slider->rect.height())
                        - length;
        }
        break;
    default:
        break;
    }
    return value == -1 ? QProxyStyle::pixelMetric(metric, option, widget) : value;
}

QSize PelorOldStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                      const QWidget* widget) const
{
    if (type != CT_Slider)
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!slider)
        return contentsSize;
    const int thickness = pixelMetric(PM_SliderThickness, slider, widget);
    const int offset = pixelMetric(PM_SliderTickmarkOffset, slider, widget);
    // Only the extent across the slider is computed; the length stays as the caller gave it.
    // Thickness 20 and offset 4 with ticks on both sides give 28. subControlRect centres by this
    // same result, so the tick space counted here must match the offset it applies.
    int extent = thickness;
    if (slider->tickPosition & QSlider::TicksBelow)
        extent += offset;
    if (slider->tickPosition & QSlider::TicksAbove)
        extent += offset;
    return slider->orientation == Qt::Horizontal ? QSize(contentsSize.width(), extent)
                                                 : QSize(extent, contentsSize.height());
}

int PelorOldStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const
{
    // A left click on the groove moves the handle to that point instead of by a page step.
    if (hint == SH_Slider_AbsoluteSetButtons)
        return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

bool PelorOldStyle::skinPixmap(const char* name, QPixmap& pixmap) const
{
    if (!name)
        return false;
    const QString key = QString::fromUtf8(name);
    // A hit fills the caller's pixmap without touching the file. QPixmapCache may drop entries at
    // any time, so a later call can load the image again.
    if (QPixmapCache::find(key, &pixmap))
        return true;
    // A failed load is not remembered: the next call tries the file again. The caller must not
    // draw the pixmap after false.
    if (!pixmap.load(resourcePath() + key))
        return false;
    QPixmapCache::insert(key, pixmap);
    return true;
}

QString PelorOldStyle::resourcePath() const
{
    // Image names are appended directly, so the stored path has to end with a slash.
    return property("ResourcePath").toString();
}

} // namespace Pelor::Style
