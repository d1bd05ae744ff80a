// The logo is a chain of cubic curves sampled densely and stamped with round
// dabs whose radius follows a brush pressure (thin at the start, swelling in
// the middle of each stroke, tapering off), so the line reads as written with
// a round brush. The placeholder is plain vector drawing.

#include "BuiltInPictures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace Pelor::TextureLib {

namespace {

constexpr double kPi = std::numbers::pi;

// One brush stroke along the path: dabs every half pixel, radius from
// `thin` to `thick` by sin(pi t)^0.7 along the stroke.
void brushStroke(QPainter& p, const QPainterPath& path, double thin, double thick, const QColor& ink)
{
    const double length = path.length();
    const int steps = std::max(2, int(length * 2.0));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const QPointF at = path.pointAtPercent(path.percentAtLength(t * length));
        const double r = thin + (thick - thin) * std::pow(std::sin(kPi * t), 0.7);
        p.drawEllipse(at, r, r);
    }
}

} // namespace

QImage signatureLogo()
{
    QImage img(514, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink(34, 26, 22);

    // "C": an open loop.
    QPainterPath c;
    c.moveTo(150, 78);
    c.cubicTo(120, 52, 54, 66, 50, 136);
    c.cubicTo(46, 196, 112, 222, 160, 180);
    brushStroke(p, c, 2.0, 9.0, ink);

    // The rest of the name as a running hand: arches and loops joined up.
    QPainterPath hand;
    hand.moveTo(150, 178);
    hand.cubicTo(170, 150, 196, 140, 196, 160);   // a
    hand.cubicTo(196, 186, 168, 190, 172, 168);
    hand.cubicTo(176, 150, 200, 150, 202, 176);
    hand.cubicTo(210, 150, 226, 140, 236, 150);   // n
    hand.cubicTo(244, 160, 234, 184, 246, 184);
    hand.cubicTo(258, 184, 262, 150, 270, 150);   // v
    hand.cubicTo(276, 160, 280, 186, 292, 182);
    hand.cubicTo(304, 176, 304, 150, 318, 152);
    hand.cubicTo(336, 154, 334, 186, 318, 184);   // o
    hand.cubicTo(302, 182, 304, 156, 322, 154);
    hand.cubicTo(340, 152, 344, 170, 352, 160);   // r
    hand.cubicTo(358, 150, 366, 148, 374, 158);
    hand.cubicTo(392, 150, 408, 150, 404, 170);   // a
    hand.cubicTo(400, 190, 376, 188, 380, 170);
    hand.cubicTo(384, 154, 404, 156, 408, 182);
    hand.cubicTo(414, 190, 430, 178, 440, 166);
    brushStroke(p, hand, 2.0, 6.5, ink);

    // Swash underneath, sweeping back from right to left.
    QPainterPath swash;
    swash.moveTo(470, 150);
    swash.cubicTo(430, 230, 260, 236, 120, 226);
    swash.cubicTo(90, 224, 70, 220, 60, 214);
    brushStroke(p, swash, 1.0, 7.0, ink);

    // A dot for the flourish's end.
    p.setBrush(ink);
    p.drawEllipse(QPointF(468, 112), 6.5, 6.5);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage notFoundPlaceholder()
{
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Card.
    p.setPen(QPen(QColor(130, 130, 130), 2.0));
    p.setBrush(QColor(222, 222, 222));
    p.drawRoundedRect(QRectF(4, 4, 92, 92), 10, 10);

    // Landscape glyph: frame, sun and two hills.
    p.setPen(QPen(QColor(110, 110, 110), 2.5));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(20, 26, 60, 48));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 160, 160));
    p.drawEllipse(QPointF(64, 40), 6, 6);
    QPainterPath hills;
    hills.moveTo(21, 73);
    hills.lineTo(40, 48);
    hills.lineTo(54, 64);
    hills.lineTo(62, 55);
    hills.lineTo(79, 73);
    hills.closeSubpath();
    p.drawPath(hills);

    // Red strike-through.
    p.setPen(QPen(QColor(200, 30, 30), 7.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 82), QPointF(82, 18));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace Pelor::TextureLib
