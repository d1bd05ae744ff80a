/*
 * Draws a black-and-white ramp from a stored brush: a resize rebuilds the brush from the new size
 * and the inverted flag, and painting only fills with it.
 */
#include "document/adjustments/GradientWidget.h"

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

namespace Pelor::GUI {

GradientWidget::GradientWidget(QWidget* parent) : QFrame(parent) {}

GradientWidget::~GradientWidget() = default;

void GradientWidget::SetInverted(bool inverted)
{
    m_inverted = inverted;
}

void GradientWidget::UpdateBrush()
{
    const int w = width(), h = height();
    const bool vertical = w < h;
    QLinearGradient ramp = vertical ? QLinearGradient(0, 1, 0, h - 2) : QLinearGradient(1, 0, w - 2, 0);
    QColor start = vertical ? Qt::white : Qt::black;
    QColor end = vertical ? Qt::black : Qt::white;
    if (m_inverted)
        std::swap(start, end);
    ramp.setColorAt(0.0, start);
    ramp.setColorAt(1.0, end);
    // Pixels before the first stop or past the last take the colour of that end.
    ramp.setSpread(QGradient::PadSpread);
    m_brush = QBrush(ramp);
}

void GradientWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateBrush();
}

void GradientWidget::paintEvent(QPaintEvent* event)
{
    // The base class draws the frame first; the ramp then fills only the rectangle inside it.
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(contentsRect(), m_brush);
}

} // namespace Pelor::GUI
