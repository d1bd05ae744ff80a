#include "filter/postart/panels/PelorLight.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Pelor::GUI {

PelorLight::PelorLight(QWidget* parent)
    : QFrame(parent)
{
}

PelorLight::~PelorLight() = default;

double PelorLight::sphereRadius() const
{
    const double r = std::min(width() - 1, height() - 1) * 0.5;
    return r - (markerHalfLength() + 2);
}

int PelorLight::markerHalfLength() const
{
    const double r = std::min(width() - 1, height() - 1) * 0.5;
    const int m = qRound(r / 6 * 0.5);
    return m >= 4 ? m : 3;
}

void PelorLight::setValue(QPointF v)
{
    const double length2 = v.x() * v.x() + v.y() * v.y();
    if (length2 > 1)
        v /= std::sqrt(length2);
    if (std::abs(v.x() - lightValue_.x()) <= 1e-12 && std::abs(v.y() - lightValue_.y()) <= 1e-12)
        return;
    lightValue_ = v;
    renderSphere();
    update();
}

void PelorLight::setValueFromPoint(QPointF p)
{
    const double rs = sphereRadius();
    if (rs <= 0)
        return;
    setValue(QPointF((p.x() - width() * 0.5) / rs, (p.y() - height() * 0.5) / rs));
}

void PelorLight::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setValueFromPoint(QPointF(event->pos()));
}

void PelorLight::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        setValueFromPoint(QPointF(event->pos()));
}

void PelorLight::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setValueFromPoint(QPointF(event->pos()));
    emit valueChanged(lightValue_);
}

void PelorLight::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    renderSphere();
}

void PelorLight::renderSphere()
{
    const int s = std::max(0, std::min(width(), height()));
    if (sphereImage_.isNull() || sphereImage_.size() != QSize(s, s))
        sphereImage_ = QImage(s, s, QImage::Format_ARGB32);
    sphereImage_.fill(Qt::transparent);
    if (s == 0)
        return;
    const double lx = lightValue_.x(), ly = lightValue_.y();
    const double z0 = std::sqrt(std::max(0.0, 1 - (lx * lx + ly * ly)));
    const double rs = sphereRadius();
    const float c = float(s * 0.5);
    const float outer = float(rs + 0.5), inner = float(rs - 0.5);
    for (int i = 0; i < s; ++i) {
        auto* row = reinterpret_cast<QRgb*>(sphereImage_.scanLine(i));
        const float dy = (float(i) + 0.5f) - c;
        for (int j = 0; j < s; ++j) {
            const float dx = (float(j) + 0.5f) - c;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d >= outer)
                continue;
            const float a = d <= inner ? 255.0f : (outer - d) * 255.0f;
            const int alpha = int(std::floor(a + 0.5f));
            const double nx = dx / rs, ny = dy / rs;
            const double nz = std::sqrt(std::max(0.0, 1 - (nx * nx + ny * ny)));
            const double shade = std::max(0.2, (nx * lx + ny * ly + nz * z0) * 0.8 + 0.2) * 255;
            const int v = std::clamp(qRound(shade), 0, 255);
            row[j] = qRgba(v, v, v, std::clamp(alpha, 0, 255));
        }
    }
}

void PelorLight::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    const int s = sphereImage_.width();
    painter.drawImage(QPoint(qRound(width() * 0.5 - s * 0.5), qRound(height() * 0.5 - s * 0.5)), sphereImage_);
    painter.setPen(QPen(QColor(50, 50, 50), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const double rs = sphereRadius();
    const int m = markerHalfLength();
    const double px = width() * 0.5 + lightValue_.x() * rs;
    const double py = height() * 0.5 + lightValue_.y() * rs;
    painter.drawLine(int(px - m), int(py), int(px + m), int(py));
    painter.drawLine(int(px), int(py - m), int(px), int(py + m));
}

} // namespace Pelor::GUI
