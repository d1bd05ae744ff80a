/*
 * Shows an angle in whole degrees as a hand on a dial and lets the user turn it with the left
 * mouse button. A mouse position becomes an angle in angleAt, which folds it into the allowed
 * range, and takeAngle stores it. shiftChanged goes out for each new value, from the mouse or from
 * setValue, while valueChanged follows only when the button is released. Painting and hit testing
 * share centre(), so the hand points where the mouse was.
 */
#include "gui/widgets/PelorAngle.h"

#include "gui/style/StylePalette.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QStyle>

#include <cmath>

namespace Pelor::GUI {

PelorAngle::PelorAngle(QWidget* parent)
    : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void PelorAngle::setMinimum(int m)
{
    minimum_ = m;
    // The old value may lie outside the new range; it is folded back without a signal.
    value_ = normalized(value_);
    update();
}

void PelorAngle::setInverted(bool on)
{
    // Only the direction of turning changes: value_ stays and the hand is drawn mirrored.
    inverted_ = on;
    update();
}

void PelorAngle::setHalfCircle(bool on)
{
    halfCircle_ = on;
    value_ = normalized(value_);
    update();
}

// Both ends of the range are kept as they are, although they are the same direction. With minimum_
// 0 and a period of 360, 360 stays 360, 720 becomes 360, 370 becomes 10 and -90 becomes 270. long
// long keeps the differences from overflowing for extreme v.
int PelorAngle::normalized(int v) const
{
    const long long p = period();
    const long long lo = minimum_;
    const long long hi = lo + p;
    long long x = v;
    if (x > hi) {
        x = lo + (x - lo) % p; // into [lo, hi)
        if (x == lo)
            x = hi;        // into (lo, hi]
    } else if (x < lo) {
        // % keeps the sign of a negative dividend, so the period is added and the remainder taken
        // once more.
        x = lo + ((x - lo) % p + p) % p; // into [lo, hi)
    }
    return int(x);
}

int PelorAngle::frameExtent() const
{
    if (frameStyle() == 0)
        return 0;
    if (frameStyle() == 2)
        return lineWidth();
    return frameWidth();
}

QPointF PelorAngle::centre() const
{
    const int w = frameExtent();
    // Two pixels stay free on each side inside the frame, room for the circle of radius R + 1 in
    // paintEvent. A side of 41 without a frame gives centre 20.5 and radius 18.5.
    const double iw = width() - 2 * w - 4;
    const double ih = height() - 2 * w - 4;
    return QPointF(w + 2 + iw / 2, w + 2 + ih / 2);
}

double PelorAngle::radius() const
{
    const int w = frameExtent();
    const double iw = width() - 2 * w - 4;
    const double ih = height() - 2 * w - 4;
    // A widget smaller than its frame and margins gives 0, not a negative radius.
    return std::max(0.0, std::min(iw, ih)) / 2;
}

QSize PelorAngle::sizeHint() const
{
    // Always odd, so that there is a middle pixel: 41 at scale 1, 61 at scale 1.5.
    const int side = 2 * int(std::floor(20 * Pelor::Style::uiScale() + 0.5)) + 1;
    return QSize(side, side);
}

int PelorAngle::angleAt(const QPoint& pos, Qt::KeyboardModifiers modifiers) const
{
    const QPointF c = centre();
    // Widget y grows downwards, hence the minus sign. In a 41 by 41 widget the point (31, 10) is
    // 10.5 right of and 10.5 above the centre, which gives 45.
    const double degrees = std::atan2(-(pos.y() - c.y()), pos.x() - c.x()) * 180.0 / M_PI;
    int a = int(std::lround(degrees));
    if (inverted_)
        a = -a;
    a = normalized(a);
    // Snapping drops the remainder towards zero: 47 becomes 45 with Shift and 40 with Control, and
    // Shift wins if both are held.
    if (modifiers & Qt::ShiftModifier)
        a = a / 5 * 5;
    else if (modifiers & Qt::ControlModifier)
        a = a / 10 * 10;
    // Snapping can leave the range, so the result is folded again: with minimum_ 3 and a period of
    // 360, 4 snaps to 0 and becomes 360.
    return normalized(a);
}

void PelorAngle::setValue(int v)
{
    v = normalized(v);
    if (v == value_)
        return;
    value_ = v;
    emit shiftChanged(v);
    update();
}

// Expects an angle already folded by angleAt, unlike setValue, which folds its argument itself.
void PelorAngle::takeAngle(int a)
{
    if (a == value_)
        return;
    value_ = a;
    emit shiftChanged(a);
    update();
}

void PelorAngle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    takeAngle(angleAt(event->localPos().toPoint(), event->modifiers()));
}

void PelorAngle::mouseMoveEvent(QMouseEvent* event)
{
    // A move event carries no single button, so the set of held buttons is tested.
    if (!(event->buttons() & Qt::LeftButton))
        return QFrame::mouseMoveEvent(event);
    takeAngle(angleAt(event->localPos().toPoint(), event->modifiers()));
}

void PelorAngle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mouseReleaseEvent(event);
    takeAngle(angleAt(event->localPos().toPoint(), event->modifiers()));
    // Emitted even if the angle did not change, so a plain click also ends with a final value.
    emit valueChanged(value_);
}

void PelorAngle::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    const int w = frameExtent();
    // Without a frame, a side under 5 pixels leaves no room for the dial, and only the frame is
    // drawn.
    if (w + 2 > width() - w - 3 || w + 2 > height() - w - 3)
        return;
    const double s = Pelor::Style::uiScale();
    const QColor fore = palette().color(QPalette::WindowText);
    const QPointF c = centre();
    const double R = radius();
    painter.setRenderHint(QPainter::Antialiasing);
    if (Pelor::Style::isModernDarkShadow()) {
        const QColor face = Pelor::Style::extendedColor(83, palette().color(QPalette::Base));
        const QColor edge = Pelor::Style::extendedColor(86, palette().color(QPalette::Mid));
        painter.setPen(edge);
        painter.setBrush(face);
        painter.drawEllipse(c, R + 1, R + 1);
        const QString name = QApplication::style()->objectName();
        const double h = name == QLatin1String("ModernLightShadow") ? 0.08
                         : name == QLatin1String("ModernMidShadow") ? 0.1 : 0.3;
        const double iw = width() - 2 * w - 4;
        QRadialGradient shadow(QPointF(width() - w - 2, w + 3), iw);
        // In a square widget o is 0.5, which puts the stops below at 0.5, 0.6, 0.9 and 1. They are
        // clamped because setColorAt accepts only 0 to 1.
        const double o = iw > 0 ? R / iw : 0.0;
        auto black = [](double alpha) { return QColor::fromRgbF(0, 0, 0, std::clamp(alpha, 0.0, 1.0)); };
        shadow.setColorAt(0, black(h));
        shadow.setColorAt(std::clamp(o, 0.0, 1.0), black(h));
        shadow.setColorAt(std::clamp(o + 0.2 * (1 - o), 0.0, 1.0), black(0.9 * h));
        shadow.setColorAt(std::clamp(o + 0.8 * (1 - o), 0.0, 1.0), black(0.1 * h));
        shadow.setColorAt(1, black(0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        painter.drawEllipse(c, R + 1, R + 1);
        // Covers the inside of the shadow again, so it shows only as a ring between R - 2 and R +
        // 1.
        painter.setBrush(face);
        painter.drawEllipse(c, R - 2, R - 2);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, R, R);
    }
    QPen hand(fore);
    hand.setWidthF(1.2);
    painter.setPen(hand);
    const double t = (inverted_ ? -value_ : value_) * M_PI / 180.0;
    const QPointF tip(c.x() + R * std::cos(t), c.y() - R * std::sin(t));
    // A half-circle dial draws the full diameter, on which an angle and the one 180 degrees
    // further look the same.
    if (halfCircle_)
        painter.drawLine(QPointF(c.x() - R * std::cos(t), c.y() + R * std::sin(t)), tip);
    else
        painter.drawLine(c, tip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fore);
    painter.drawEllipse(c, 2 * s, 2 * s);
}

} // namespace Pelor::GUI
