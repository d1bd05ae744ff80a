#include "gui/widgets/PelorShift.h"

#include "gui/style/StyleScaling.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Pelor::GUI {

namespace PelorShiftDetail {
namespace {

int roundHalfUp(double x)
{
    return int(std::floor(x + 0.5));
}

int handleHalf()
{
    return roundHalfUp(3 * Pelor::Style::uiScale());
}

} // namespace
} // namespace PelorShiftDetail

PelorShift::PelorShift(QWidget* parent)
    : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
}

int PelorShift::frameExtent() const
{
    if (frameStyle() == 0)
        return 0;
    if (frameStyle() == 2)
        return lineWidth();
    return frameWidth();
}

PelorShift::Geometry PelorShift::geometry() const
{
    const int m = PelorShiftDetail::handleHalf() + frameExtent();
    const int X = width() - 1 - m;
    const int Y = height() - 1 - m;
    Geometry g;
    g.cx = (X + m) / 2;
    g.cy = (Y + m) / 2;
    g.left = std::max(1, g.cx - m);
    g.right = std::max(1, X - g.cx);
    g.up = std::max(1, g.cy - m);
    g.down = std::max(1, Y - g.cy);
    return g;
}

QSize PelorShift::sizeHint() const
{
    const int c = 2 * PelorShiftDetail::handleHalf() + 1;
    return QSize(PelorShiftDetail::roundHalfUp(12.0 * c), PelorShiftDetail::roundHalfUp(10.0 * c));
}

void PelorShift::setValue(QPointF p)
{
    p = QPointF(std::clamp(p.x(), -1.0, 1.0), std::clamp(p.y(), -1.0, 1.0));
    if (!(p.x() == p.x()) || !(p.y() == p.y()))
        return;
    if (std::abs(p.x() - value_.x()) <= 1e-12 && std::abs(p.y() - value_.y()) <= 1e-12)
        return;
    value_ = p;
    emit shiftChanged(value_);
    update();
}

QPointF PelorShift::valueAt(const QPoint& pos) const
{
    const Geometry g = geometry();
    const double dx = pos.x() - g.cx;
    const double dy = pos.y() - g.cy;
    const double x = dx / (dx >= 0 ? g.right : g.left);
    const double y = -dy / (dy <= 0 ? g.up : g.down);
    return QPointF(std::clamp(x, -1.0, 1.0), std::clamp(y, -1.0, 1.0));
}

QPoint PelorShift::handleCentre() const
{
    const Geometry g = geometry();
    const double vx = value_.x();
    const double vy = value_.y();
    return QPoint(g.cx + PelorShiftDetail::roundHalfUp(vx * (vx >= 0 ? g.right : g.left)),
                  g.cy + PelorShiftDetail::roundHalfUp(-vy * (vy >= 0 ? g.up : g.down)));
}

void PelorShift::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    setValue(valueAt(event->localPos().toPoint()));
}

void PelorShift::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return QFrame::mouseMoveEvent(event);
    setValue(valueAt(event->localPos().toPoint()));
}

void PelorShift::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mouseReleaseEvent(event);
    setValue(valueAt(event->localPos().toPoint()));
    emit valueChanged(value_);
}

void PelorShift::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    const int k = PelorShiftDetail::handleHalf();
    const QRect contents = contentsRect();
    if (2 * k >= contents.width() || 2 * k >= contents.height())
        return;
    painter.fillRect(contents, Qt::darkGray);
    painter.setPen(Qt::lightGray);
    const QRect inner = contents.adjusted(k, k, -k, -k);
    painter.drawRect(inner);
    const Geometry g = geometry();
    painter.drawLine(inner.left(), g.cy, inner.right(), g.cy);
    painter.drawLine(g.cx, inner.top(), g.cx, inner.bottom());
    const QPoint h = handleCentre();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(h.x() - k, h.y() - k, 2 * k, 2 * k));
}

} // namespace Pelor::GUI
