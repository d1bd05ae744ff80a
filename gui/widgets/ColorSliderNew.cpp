/*
 * Sizes the handle from the UI scale, works out where it sits and hands both, with the groove
 * brush, to the style for drawing.
 */
#include "gui/widgets/ColorSliderNew.h"

#include "gui/style/StyleElements.h"
#include "gui/style/StyleScaling.h"

#include <QEvent>
#include <QPainter>

namespace Pelor::GUI {

ColorSliderNew::ColorSliderNew(QWidget* parent)
    : GeneralSlider(parent)
{
    setHalfHandle(int(Pelor::Style::uiScale() * 5));
}

// The handle covers 2 h + 1 pixels, which limits its left end: with L = 111, h = 5 and a range of
// 0 to 100, value 100 gives 100 and the handle ends on pixel 110, the last one. A track too short
// or an empty range gives 0.
int ColorSliderNew::handlePosition() const
{
    const int L = trackLength();
    const int h = halfHandle();
    if (L - 2 * h <= 0 || maximum() <= minimum())
        return 0;
    return qRound(double(value() - minimum()) * double(L - 2 * h - 1) / double(maximum() - minimum()));
}

bool ColorSliderNew::event(QEvent* event)
{
    if (event->type() == QEvent::StyleChange) {
        setHalfHandle(int(Pelor::Style::uiScale() * 5));
        paintGroove();
        update();
        // Goes straight to QSlider, so GeneralSlider::event() does not see style changes.
        return QSlider::event(event);
    }
    return GeneralSlider::event(event);
}

void ColorSliderNew::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Pelor::Style::StyleOptionColorSlider option;
    option.initFrom(this);
    option.handlePos = handlePosition();
    option.handleHalf = halfHandle();
    option.groove = grooveBrush();
    style()->drawComplexControl(QStyle::ComplexControl(Pelor::Style::CC_ColorSlider), &option, &painter, this);
}

} // namespace Pelor::GUI
