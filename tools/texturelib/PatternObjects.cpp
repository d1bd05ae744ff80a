// Pattern objects drawn with QPainter on a 256 x 256 transparent square
// (antialiased, so every outline fades over about one pixel), then cut to
// their content.

#include "PatternObjects.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace Pelor::TextureLib {

namespace {

// The paint functions below use absolute coordinates for a square of this size, many of them
// centred on 128, so changing it alone would leave the shapes off centre or cut off.
constexpr int kSide = 256;
constexpr double kPi = std::numbers::pi;

// Softens the outline by one more pixel: each alpha becomes at most the mean
// of its 3 x 3 neighbourhood, so the inside stays opaque while edges that
// fall on pixel borders (straight horizontal or vertical sides) fade too.
QImage featherEdges(const QImage& image)
{
    // In the non-premultiplied format alpha can be lowered on its own, without rescaling red,
    // green and blue.
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    // Neighbours are read from src and results written to out; working in one image would let
    // alphas already lowered feed into the next pixels.
    QImage out = src;
    const int w = src.width(), h = src.height();
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx >= 0 && sy >= 0 && sx < w && sy < h)
                        sum += qAlpha(src.pixel(sx, sy));
                }
            // Adding 4 rounds the division by 9. An opaque pixel on a straight vertical side has 6
            // opaque neighbours counting itself: (1530 + 4) / 9 = 170. A transparent pixel keeps 0
            // because of the minimum, so the shape does not grow. Neighbours outside the image add
            // nothing but still count in the 9.
            const int a = std::min(qAlpha(line[x]), (sum + 4) / 9);
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), a);
        }
    }
    return out;
}

// Runs one paint function on a fresh canvas, then checks the border, feathers and crops, in that
// order. The border test looks at the unfeathered drawing, because feathering lowers alpha and
// could hide a faint touch; cropping comes last so that the margin is measured from the final
// outline.
QImage draw(const std::function<void(QPainter&)>& paint)
{
    QImage canvas(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas pixels are read.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing, true);
        paint(p);
    }
    // A shape reaching the canvas border was cut off: refuse it (the null
    // picture fails the encoding, and with it the generator's run).
    for (int i = 0; i < kSide; ++i)
        if (qAlpha(canvas.pixel(i, 0)) || qAlpha(canvas.pixel(i, kSide - 1)) || qAlpha(canvas.pixel(0, i))
            || qAlpha(canvas.pixel(kSide - 1, i)))
            return QImage();
    return cropToContent(featherEdges(canvas), 2);
}

// Angles are in degrees with y pointing down, so -90 is straight up and growing angles run
// clockwise. Outer and inner vertices alternate at steps of 180 / points degrees: for 5 points the
// tips lie 72 degrees apart, with a notch 36 degrees after each. Equal radii give a regular
// polygon with twice as many corners as points.
QPainterPath starPath(QPointF c, double outer, double inner, int points, double rotation = -90.0)
{
    QPainterPath path;
    for (int i = 0; i < 2 * points; ++i) {
        const double r = (i % 2 == 0) ? outer : inner;
        const double a = (rotation + 180.0 * i / points) * kPi / 180.0;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// A star with bevelled points: each point split along its ridge into a lit
// and a shaded half, for a pressed-metal look.
void facetedStar(QPainter& p, QPointF c, double outer, double inner, int points, QColor light, QColor dark, QColor edge)
{
    for (int i = 0; i < points; ++i) {
        // Tips and notches use the same angles as starPath with its default rotation, so the
        // outline stroked at the end runs along the facet edges. Each notch is shared by two
        // neighbouring points, which leaves no gap between them.
        const double tip = (-90.0 + 360.0 * i / points) * kPi / 180.0;
        const double left = tip - kPi / points;
        const double right = tip + kPi / points;
        const QPointF t(c.x() + outer * std::cos(tip), c.y() + outer * std::sin(tip));
        const QPointF l(c.x() + inner * std::cos(left), c.y() + inner * std::sin(left));
        const QPointF r(c.x() + inner * std::cos(right), c.y() + inner * std::sin(right));
        QPainterPath a, b;
        a.moveTo(c); a.lineTo(l); a.lineTo(t); a.closeSubpath();
        b.moveTo(c); b.lineTo(t); b.lineTo(r); b.closeSubpath();
        // Halves facing the upper left are lit.
        const bool litLeft = std::sin(tip) + std::cos(tip) < 0.3;
        // With y pointing down, sin + cos is smallest towards the upper left. For 5 points the
        // tips at -90, 126 and 198 degrees give -1.0, 0.22 and -1.26 and count as lit on the left
        // half; those at -18 and 54 degrees give 0.64 and 1.40, and there the bright half changes
        // sides. The lighter and darker factors soften the contrast on that side.
        p.fillPath(a, litLeft ? light : dark.lighter(115));
        p.fillPath(b, litLeft ? dark : light.darker(110));
    }
    // Stroked after the fills, so the facets do not cover the inner half of the outline.
    p.setPen(QPen(edge, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(starPath(c, outer, inner, points));
}

// The size sets the control points, not the extent: the curves stay inside them, and the heart
// comes out about 0.83 size wide and 0.77 size high. That is why a size of 262 still fits the
// canvas. The centre c lies above the middle of the shape, with the notch at 0.45 s above it and
// the tip at 0.95 s below.
QPainterPath heartPath(QPointF c, double size)
{
    const double s = size / 2.0;
    QPainterPath path;
    path.moveTo(c.x(), c.y() + s * 0.95);
    path.cubicTo(c.x() - s * 1.25, c.y() + s * 0.1, c.x() - s * 0.95, c.y() - s * 0.95, c.x(), c.y() - s * 0.45);
    path.cubicTo(c.x() + s * 0.95, c.y() - s * 0.95, c.x() + s * 1.25, c.y() + s * 0.1, c.x(), c.y() + s * 0.95);
    return path;
}

void glossyHeart(QPainter& p, QPointF c, double size, QColor base)
{
    // The gradient is centred up and to the left of the heart, so the lower right lies farthest
    // from it and turns darkest.
    QRadialGradient g(c.x() - size * 0.18, c.y() - size * 0.2, size * 0.75);
    g.setColorAt(0.0, base.lighter(150));
    g.setColorAt(0.6, base);
    g.setColorAt(1.0, base.darker(160));
    p.setPen(QPen(base.darker(200), 2.0));
    p.setBrush(g);
    p.drawPath(heartPath(c, size));
    // Highlight.
    p.setPen(Qt::NoPen);
    // Partly transparent white, so the body colour shows through the highlight.
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawEllipse(QPointF(c.x() - size * 0.24, c.y() - size * 0.2), size * 0.09, size * 0.06);
}

// A leaf with a midrib and side veins, pointing up, tip at the top.
void leaf(QPainter& p, QPointF base, double length, double width, QColor light, QColor dark, double angle)
{
    p.save();
    // Moving the origin to the base before rotating makes the base the pivot: the blade is drawn
    // from (0, 0) to (0, -length) whatever the angle. Positive angles lean the leaf to the right,
    // negative ones to the left.
    p.translate(base);
    p.rotate(angle);
    QPainterPath blade;
    blade.moveTo(0, 0);
    blade.cubicTo(width, -length * 0.25, width * 0.8, -length * 0.75, 0, -length);
    blade.cubicTo(-width * 0.8, -length * 0.75, -width, -length * 0.25, 0, 0);
    // The gradient lives in the rotated frame, so the light side turns with the leaf.
    QLinearGradient g(-width, 0, width, 0);
    g.setColorAt(0.0, light);
    g.setColorAt(1.0, dark);
    p.setPen(QPen(dark.darker(140), 1.5));
    p.setBrush(g);
    p.drawPath(blade);
    p.setPen(QPen(dark.darker(130), 2.0));
    p.drawLine(QPointF(0, 4), QPointF(0, -length * 0.95));
    p.setPen(QPen(dark.darker(120), 1.2));
    for (int i = 1; i <= 5; ++i) {
        const double y = -length * 0.15 * i;
        // The sine makes the vein length follow the swelling of the blade: the factor is 0.71 for
        // the lowest pair, 0.99 for the third and 0.45 for the fifth.
        const double reach = width * 0.75 * std::sin(kPi * (0.15 * i + 0.1));
        p.drawLine(QPointF(0, y), QPointF(reach, y - length * 0.08));
        p.drawLine(QPointF(0, y), QPointF(-reach, y - length * 0.08));
    }
    // Restores the caller's pen and brush along with the transform.
    p.restore();
}

QPainterPath mapleLeafPath(QPointF c, double r)
{
    // Radii and angles of the outline's tips and notches, clockwise from the top.
    static const double shape[][2] = {{1.0, -90},  {0.55, -75}, {0.7, -55}, {0.45, -45}, {0.95, -20}, {0.55, -5},
                                      {0.7, 25},   {0.35, 40},  {0.55, 60}, {0.2, 80},   {0.55, 88},  {0.55, 92},
                                      {0.2, 100},  {0.55, 120}, {0.35, 140}, {0.7, 155}, {0.55, 185}, {0.95, 200},
                                      {0.45, 225}, {0.7, 235},  {0.55, 255}};
    QPainterPath path;
    bool first = true;
    for (const auto& s : shape) {
        const double a = s[1] * kPi / 180.0;
        // The first number of each entry is a fraction of r, the second an angle in degrees with y
        // down. With r = 110 and the centre at (128, 118), the entry {0.95, -20} lands near (226,
        // 82). The order of the entries is the drawing order, so a swapped pair would make the
        // outline cross itself.
        const QPointF pt(c.x() + r * s[0] * std::cos(a), c.y() + r * s[0] * std::sin(a));
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    path.closeSubpath();
    return path;
}

void mapleLeaf(QPainter& p, QColor light, QColor dark)
{
    const QPointF c(128, 118);
    QRadialGradient g(c, 110);
    g.setColorAt(0.0, light);
    g.setColorAt(1.0, dark);
    p.setPen(QPen(dark.darker(150), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPath(mapleLeafPath(c, 110));
    p.setPen(QPen(dark.darker(130), 2.5, Qt::SolidLine, Qt::RoundCap));
    // These angles repeat those of five tips in mapleLeafPath; if a tip is moved there, its vein
    // has to be moved here too.
    for (double a : {-90.0, -20.0, 200.0, 25.0, 155.0})
        p.drawLine(c, QPointF(c.x() + 85 * std::cos(a * kPi / 180.0), c.y() + 85 * std::sin(a * kPi / 180.0)));
    p.drawLine(c, QPointF(128, 250)); // stem
}

void blossom(QPainter& p, int petals, double petalLength, double petalWidth, QColor petal, QColor centre)
{
    const QPointF c(128, 128);
    for (int i = 0; i < petals; ++i) {
        p.save();
        p.translate(c);
        // After the rotation the petal's own axis is local +x, and the -90 makes the first petal
        // point up. Five petals stand 72 degrees apart.
        p.rotate(-90.0 + 360.0 * i / petals);
        QRadialGradient g(petalLength * 0.3, 0, petalLength * 0.8);
        g.setColorAt(0.0, petal.lighter(125));
        g.setColorAt(1.0, petal.darker(115));
        p.setPen(QPen(petal.darker(150), 1.5));
        p.setBrush(g);
        QPainterPath path;
        path.moveTo(0, 0);
        // petalLength is the true reach from the centre, since the curve ends there, but
        // petalWidth only places the control points: the petal is about 0.71 petalWidth wide on
        // each side of its axis. A petalLength of 120 puts the top tip at y = 8, before the pen
        // width is added.
        path.cubicTo(petalLength * 0.4, -petalWidth, petalLength, -petalWidth * 0.9, petalLength, 0);
        path.cubicTo(petalLength, petalWidth * 0.9, petalLength * 0.4, petalWidth, 0, 0);
        p.drawPath(path);
        p.restore();
    }
    QRadialGradient g(c.x() - 6, c.y() - 6, petalLength * 0.3);
    g.setColorAt(0.0, centre.lighter(140));
    g.setColorAt(1.0, centre.darker(130));
    p.setPen(QPen(centre.darker(160), 1.5));
    p.setBrush(g);
    // Drawn last to cover the point where the petals meet.
    p.drawEllipse(c, petalLength * 0.22, petalLength * 0.22);
}

void snowflake(QPainter& p)
{
    const QPointF c(128, 128);
    // The whole outline is finished before any white is drawn; with both strokes done arm by arm,
    // the blue of a later arm would cut across the white of an earlier one near the centre. Widths
    // 13 and 8 leave 2.5 pixels of blue on each side.
    for (int pass = 0; pass < 2; ++pass) {
        // A blue outline first, then the white crystal over it.
        const QColor colour = pass == 0 ? QColor(90, 140, 200) : QColor(245, 250, 255);
        const double width = pass == 0 ? 13.0 : 8.0;
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (int arm = 0; arm < 6; ++arm) {
            p.save();
            p.translate(c);
            p.rotate(60.0 * arm);
            p.drawLine(QPointF(0, 0), QPointF(0, -112));
            for (double y : {-45.0, -80.0}) {
                // The outer pair of branches is shorter: from y = -45 they reach 25.6 pixels
                // sideways, from y = -80 only 17.6.
                const double len = y < -60 ? 22.0 : 32.0;
                p.drawLine(QPointF(0, y), QPointF(len * 0.8, y - len * 0.8));
                p.drawLine(QPointF(0, y), QPointF(-len * 0.8, y - len * 0.8));
            }
            p.restore();
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 250, 255));
    // Six points from -90 degrees line the star's tips up with the six arms.
    p.drawPath(starPath(c, 26, 14, 6, -90));
}

void bauble(QPainter& p, QColor base)
{
    const QPointF c(128, 146);
    // The offset centre puts the bright spot at the upper left; the radius of 120 keeps the
    // gradient running beyond the ball's nearer edges.
    QRadialGradient g(c.x() - 30, c.y() - 32, 120);
    g.setColorAt(0.0, base.lighter(190));
    g.setColorAt(0.35, base);
    g.setColorAt(1.0, base.darker(250));
    p.setPen(QPen(base.darker(250), 2.0));
    p.setBrush(g);
    p.drawEllipse(c, 100, 100);
    // Cap and ring.
    QLinearGradient cap(104, 0, 152, 0);
    cap.setColorAt(0.0, QColor(120, 96, 40));
    cap.setColorAt(0.5, QColor(240, 214, 130));
    cap.setColorAt(1.0, QColor(110, 86, 36));
    p.setPen(QPen(QColor(90, 70, 30), 1.5));
    p.setBrush(cap);
    // The ball's top is at y = 46 and the cap reaches down to 54, so the cap must be drawn after
    // the ball to sit over its edge.
    p.drawRoundedRect(QRectF(108, 32, 40, 22), 4, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(150, 120, 50), 5.0));
    // The ring's stroke reaches from about y = 9.5 to 34.5: clear of the canvas border above and
    // overlapping the top of the cap at 32.
    p.drawEllipse(QPointF(128, 22), 10, 10);
    // Reflection of a window.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawEllipse(QPointF(c.x() - 42, c.y() - 44), 14, 22);
}

void firTree(QPainter& p)
{
    p.setPen(QPen(QColor(70, 44, 24), 1.5));
    p.setBrush(QColor(120, 78, 42));
    // The trunk is drawn first so that the lowest tier covers its top edge.
    p.drawRect(QRectF(114, 214, 28, 38));
    // Each row holds the apex height plus 30, the height of the lower corners and the half width.
    // The apexes lie at y = 10, 54 and 100 and the corners at 120, 170 and 222, so each tier drawn
    // later overlaps the foot of the one above it.
    const double tiers[][3] = {{40, 120, 70}, {84, 170, 95}, {130, 222, 120}};
    for (const auto& t : tiers) {
        QPainterPath path;
        path.moveTo(128, t[0] - 30);
        path.lineTo(128 + t[2], t[1]);
        // The control point 14 pixels above the corners lifts the middle of the hem by half of
        // that, 7 pixels.
        path.quadTo(128, t[1] - 14, 128 - t[2], t[1]);
        path.closeSubpath();
        QLinearGradient g(128 - t[2], 0, 128 + t[2], 0);
        g.setColorAt(0.0, QColor(60, 140, 70));
        g.setColorAt(1.0, QColor(18, 80, 36));
        p.setPen(QPen(QColor(14, 60, 28), 2.0));
        p.setBrush(g);
        p.drawPath(path);
    }
    p.setPen(QPen(QColor(150, 110, 20), 1.5));
    p.setBrush(QColor(250, 206, 60));
    // The upper tip lies at y = 4 before the pen width is added; moving the star up by a few
    // pixels would make draw refuse the picture.
    p.drawPath(starPath(QPointF(128, 20), 16, 7, 5));
    for (const QPointF& b : {QPointF(100, 110), QPointF(156, 150), QPointF(92, 196), QPointF(170, 206), QPointF(128, 160)}) {
        QRadialGradient g(b.x() - 3, b.y() - 3, 9);
        g.setColorAt(0.0, QColor(255, 170, 170));
        g.setColorAt(1.0, QColor(180, 20, 30));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(b, 8, 8);
    }
}

void balloon(QPainter& p, QColor base)
{
    const QPointF c(128, 96);
    QRadialGradient g(c.x() - 24, c.y() - 30, 110);
    g.setColorAt(0.0, base.lighter(170));
    g.setColorAt(0.4, base);
    g.setColorAt(1.0, base.darker(200));
    p.setPen(QPen(base.darker(220), 2.0));
    p.setBrush(g);
    QPainterPath body;
    body.moveTo(128, 182);
    body.cubicTo(60, 160, 40, 90, 60, 50);
    body.cubicTo(80, 8, 176, 8, 196, 50);
    body.cubicTo(216, 90, 196, 160, 128, 182);
    p.drawPath(body);
    // The knot starts at y = 180, inside the body that ends at 182, so no gap shows between them.
    QPainterPath knot;
    knot.moveTo(128, 180);
    knot.lineTo(138, 194);
    knot.lineTo(118, 194);
    knot.closeSubpath();
    p.setBrush(base.darker(130));
    p.drawPath(knot);
    p.setPen(QPen(QColor(90, 90, 90), 2.0));
    // QPainter fills open paths as if they were closed, so without this the string would get a
    // filled area in the knot's colour.
    p.setBrush(Qt::NoBrush);
    QPainterPath string;
    string.moveTo(128, 194);
    string.cubicTo(110, 215, 146, 230, 124, 252);
    p.drawPath(string);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawEllipse(QPointF(96, 62), 12, 20);
}

void gift(QPainter& p)
{
    QLinearGradient box(30, 0, 226, 0);
    box.setColorAt(0.0, QColor(60, 110, 200));
    box.setColorAt(1.0, QColor(26, 58, 130));
    p.setPen(QPen(QColor(20, 40, 90), 2.0));
    p.setBrush(box);
    // Drawing order gives the layering: box, then the lid overlapping its top by 6 pixels, then
    // the ribbons across both, then the bow.
    p.drawRect(QRectF(40, 110, 176, 140));
    p.drawRect(QRectF(30, 84, 196, 32));
    p.setPen(QPen(QColor(150, 20, 30), 1.5));
    p.setBrush(QColor(220, 40, 50));
    p.drawRect(QRectF(116, 84, 24, 166));
    p.drawRect(QRectF(40, 168, 176, 22));
    // Bow: two loops and a knot.
    for (int side : {-1, 1}) {
        QPainterPath loop;
        loop.moveTo(128, 84);
        loop.cubicTo(128 + side * 20, 20, 128 + side * 90, 30, 128 + side * 30, 84);
        loop.closeSubpath();
        p.drawPath(loop);
    }
    p.drawEllipse(QPointF(128, 80), 12, 10);
}

void partyHat(QPainter& p)
{
    QPainterPath cone;
    cone.moveTo(128, 30);
    cone.lineTo(200, 230);
    cone.quadTo(128, 250, 56, 230);
    cone.closeSubpath();
    QLinearGradient g(56, 0, 200, 0);
    g.setColorAt(0.0, QColor(250, 200, 60));
    g.setColorAt(1.0, QColor(210, 120, 20));
    p.setPen(QPen(QColor(140, 80, 10), 2.0));
    p.setBrush(g);
    p.drawPath(cone);
    p.save();
    // The stripes run from x = 20 to 236, wider than the cone, and the clip trims them to its
    // outline. Restoring the painter removes the clip, without which the pompom would be cut off
    // at the cone's edge.
    p.setClipPath(cone);
    p.setPen(QPen(QColor(220, 40, 110), 12.0));
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(20, 80 + 40 * i), QPointF(236, 40 + 40 * i));
    p.restore();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4.0;
        p.setBrush(i % 2 ? QColor(80, 180, 230) : QColor(240, 80, 130));
        // Eight overlapping discs on a circle of radius 14 around (128, 28) form the pompom; the
        // uppermost one reaches y = 4.
        p.drawEllipse(QPointF(128 + 14 * std::cos(a), 28 + 14 * std::sin(a)), 10, 10);
    }
}

void pumpkin(QPainter& p)
{
    // Each row is a horizontal offset and a half width. The outer ribs come first and the middle
    // one last, so each pair overlaps the one outside it and the middle rib lies in front.
    const double ribs[][2] = {{-62, 50}, {62, 50}, {-34, 58}, {34, 58}, {0, 62}};
    for (const auto& r : ribs) {
        const QPointF c(128 + r[0], 150);
        QRadialGradient g(c.x() - 14, c.y() - 30, 110);
        g.setColorAt(0.0, QColor(255, 176, 60));
        g.setColorAt(1.0, QColor(196, 80, 10));
        p.setPen(QPen(QColor(140, 56, 6), 2.0));
        p.setBrush(g);
        p.drawEllipse(c, r[1], 92);
    }
    p.setPen(QPen(QColor(60, 50, 20), 2.0));
    p.setBrush(QColor(90, 110, 40));
    QPainterPath stem;
    // The stem's foot at y = 62 lies below the top of the middle rib at 58, so the two join.
    stem.moveTo(118, 62);
    stem.cubicTo(116, 40, 124, 24, 140, 14);
    stem.lineTo(146, 22);
    stem.cubicTo(136, 34, 134, 46, 138, 62);
    stem.closeSubpath();
    p.drawPath(stem);
    // Carved face.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 24, 4));
    // Both radii are 20, so starPath returns a regular hexagon here.
    p.drawPath(starPath(QPointF(96, 134), 20, 20, 3, -90));
    p.drawPath(starPath(QPointF(160, 134), 20, 20, 3, -90));
    QPainterPath mouth;
    mouth.moveTo(70, 176);
    // The curve forms the lower edge from left to right, and the points after it zigzag back to
    // the left as teeth along the upper edge.
    mouth.quadTo(128, 230, 186, 176);
    mouth.lineTo(166, 184);
    mouth.lineTo(156, 174);
    mouth.lineTo(140, 192);
    mouth.lineTo(128, 180);
    mouth.lineTo(116, 192);
    mouth.lineTo(100, 174);
    mouth.lineTo(90, 184);
    mouth.closeSubpath();
    p.drawPath(mouth);
}

void bat(QPainter& p)
{
    QPainterPath wings;
    // The right wing mirrors the left about x = 128, so x becomes 256 - x: 4 pairs with 252, 30
    // with 226, 104 with 152. A point changed on one side needs the same change on the other.
    wings.moveTo(128, 100);
    wings.cubicTo(100, 70, 40, 50, 4, 80);
    wings.cubicTo(30, 96, 34, 120, 30, 146);
    wings.quadTo(50, 126, 70, 136);
    wings.quadTo(84, 118, 104, 140);
    wings.quadTo(116, 130, 128, 160);
    wings.quadTo(140, 130, 152, 140);
    wings.quadTo(172, 118, 186, 136);
    wings.quadTo(206, 126, 226, 146);
    wings.cubicTo(222, 120, 226, 96, 252, 80);
    wings.cubicTo(216, 50, 156, 70, 128, 100);
    wings.closeSubpath();
    QLinearGradient g(0, 60, 0, 160);
    g.setColorAt(0.0, QColor(70, 56, 80));
    g.setColorAt(1.0, QColor(20, 14, 26));
    p.setPen(QPen(QColor(10, 6, 14), 2.0));
    p.setBrush(g);
    p.drawPath(wings);
    p.setBrush(QColor(30, 22, 36));
    // The pen of the wings is still set, so body and ears get the same dark outline.
    p.drawEllipse(QPointF(128, 112), 16, 26);
    QPainterPath ears;
    ears.moveTo(116, 96); ears.lineTo(114, 74); ears.lineTo(124, 88);
    ears.lineTo(132, 88); ears.lineTo(142, 74); ears.lineTo(140, 96); ears.closeSubpath();
    p.drawPath(ears);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QPointF(121, 100), 3.5, 3.5);
    p.drawEllipse(QPointF(135, 100), 3.5, 3.5);
}

void ghost(QPainter& p)
{
    QPainterPath body;
    body.moveTo(50, 240);
    body.lineTo(50, 110);
    body.cubicTo(50, 10, 206, 10, 206, 110);
    body.lineTo(206, 240);
    for (int i = 0; i < 4; ++i) {
        // Each pass draws two scallops and moves 39 pixels to the left; four passes cover 156 =
        // 206 - 50 and end at (50, 240), where the outline began. Changing the count or the step
        // means changing the other as well.
        const double x0 = 206 - 39 * i;
        body.quadTo(x0 - 10, 214, x0 - 19.5, 236);
        body.quadTo(x0 - 29, 214, x0 - 39, 240);
    }
    body.closeSubpath();
    QRadialGradient g(110, 80, 170);
    g.setColorAt(0.0, QColor(255, 255, 255));
    g.setColorAt(1.0, QColor(176, 186, 206));
    p.setPen(QPen(QColor(110, 120, 140), 2.0));
    p.setBrush(g);
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 40));
    p.drawEllipse(QPointF(104, 106), 12, 18);
    p.drawEllipse(QPointF(152, 106), 12, 18);
    p.drawEllipse(QPointF(128, 150), 14, 10);
}

} // namespace

QImage cropToContent(const QImage& image, int margin)
{
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    // The bounds start inverted, so the first visible pixel sets all four; right stays at -1 when
    // no pixel has any alpha.
    int left = src.width(), right = -1, top = src.height(), bottom = -1;
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x)
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0)
        return QImage(1, 1, QImage::Format_ARGB32);
    // Both bounds are inclusive, hence the + 1: columns 10 to 20 with a margin of 2 give a width
    // of 15.
    QImage out(right - left + 1 + 2 * margin, bottom - top + 1 + 2 * margin, QImage::Format_ARGB32);
    // A new QImage has undefined contents, and the copy below writes only the inner rectangle, so
    // this fill is what makes the margin transparent.
    out.fill(Qt::transparent);
    for (int y = top; y <= bottom; ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(src.constScanLine(y)) + left;
        QRgb* to = reinterpret_cast<QRgb*>(out.scanLine(y - top + margin)) + margin;
        std::copy(from, from + (right - left + 1), to);
    }
    return out;
}

std::vector<LibraryPicture> patternObjects()
{
    std::vector<LibraryPicture> out;
    auto add = [&](const char* entry, const char* what, const std::function<void(QPainter&)>& paint) {
        // The object is drawn at once, and a null image from draw is stored like any other,
        // leaving the failure to show when the picture is encoded.
        out.push_back({entry, what, draw(paint)});
    };
    add("2-Pattern/1-Christmas & NY/001.png", "snowflake", snowflake);
    add("2-Pattern/1-Christmas & NY/002.png", "gold star", [](QPainter& p) {
        // A five-pointed star reaches farther up than down: with radius 120 it spans y = 14 to
        // about 231. The centre is therefore set a little below 128.
        facetedStar(p, QPointF(128, 134), 120, 50, 5, QColor(255, 226, 120), QColor(190, 130, 20), QColor(120, 80, 10));
    });
    add("2-Pattern/1-Christmas & NY/003.png", "red bauble", [](QPainter& p) { bauble(p, QColor(200, 24, 36)); });
    add("2-Pattern/1-Christmas & NY/004.png", "fir tree", firTree);
    add("2-Pattern/2-Happy Birthday/001.png", "balloon", [](QPainter& p) { balloon(p, QColor(220, 40, 60)); });
    add("2-Pattern/2-Happy Birthday/002.png", "gift box", gift);
    add("2-Pattern/2-Happy Birthday/003.png", "party hat", partyHat);
    add("2-Pattern/3-Halloween/001.png", "pumpkin", pumpkin);
    add("2-Pattern/3-Halloween/002.png", "bat", bat);
    add("2-Pattern/3-Halloween/003.png", "ghost", ghost);
    add("2-Pattern/4-St.Valentine/001.png", "red heart",
        [](QPainter& p) { glossyHeart(p, QPointF(128, 124), 262, QColor(210, 20, 40)); });
    add("2-Pattern/4-St.Valentine/002.png", "pink heart",
        [](QPainter& p) { glossyHeart(p, QPointF(128, 124), 262, QColor(240, 110, 160)); });
    add("2-Pattern/4-St.Valentine/003.png", "two hearts", [](QPainter& p) {
        // The red heart is drawn second and so overlaps the pink one.
        glossyHeart(p, QPointF(88, 104), 168, QColor(240, 110, 160));
        glossyHeart(p, QPointF(166, 156), 168, QColor(210, 20, 40));
    });
    add("2-Pattern/5-Nature/001.png", "green leaf",
        [](QPainter& p) { leaf(p, QPointF(128, 246), 236, 80, QColor(130, 200, 90), QColor(40, 110, 40), 0.0); });
    add("2-Pattern/5-Nature/002.png", "maple leaf",
        [](QPainter& p) { mapleLeaf(p, QColor(250, 180, 50), QColor(200, 60, 20)); });
    add("2-Pattern/5-Nature/003.png", "daisy",
        [](QPainter& p) { blossom(p, 14, 118, 16, QColor(250, 250, 246), QColor(246, 190, 30)); });
    add("2-Pattern/5-Nature/004.png", "tulip", [](QPainter& p) {
        // The stem starts at y = 120, inside the cup that reaches down to 140, and the cup drawn
        // last hides its upper end.
        p.setPen(QPen(QColor(40, 110, 40), 7.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(128, 120), QPointF(128, 250));
        leaf(p, QPointF(128, 250), 120, 34, QColor(120, 190, 90), QColor(40, 110, 40), -28.0);
        QLinearGradient g(60, 0, 196, 0);
        g.setColorAt(0.0, QColor(255, 120, 120));
        g.setColorAt(1.0, QColor(180, 20, 40));
        p.setPen(QPen(QColor(130, 10, 30), 2.0));
        p.setBrush(g);
        QPainterPath cup;
        cup.moveTo(70, 30);
        cup.lineTo(98, 60);
        cup.lineTo(128, 14);
        cup.lineTo(158, 60);
        cup.lineTo(186, 30);
        cup.cubicTo(200, 100, 170, 140, 128, 140);
        cup.cubicTo(86, 140, 56, 100, 70, 30);
        p.drawPath(cup);
    });
    add("2-Pattern/5-Nature/005.png", "pink blossom",
        [](QPainter& p) { blossom(p, 5, 120, 55, QColor(244, 140, 180), QColor(250, 210, 60)); });
    // The base is set to the left because the leaf leans 25 degrees to the right: a length of 250
    // puts the tip near (166, 13), inside the canvas.
    add("2-Pattern/5-Nature/006.png", "autumn leaf",
        [](QPainter& p) { leaf(p, QPointF(60, 240), 250, 90, QColor(250, 190, 60), QColor(190, 70, 20), 25.0); });
    add("2-Pattern/6-Stars/001.png", "gold star", [](QPainter& p) {
        facetedStar(p, QPointF(128, 134), 122, 48, 5, QColor(255, 230, 130), QColor(200, 140, 30), QColor(130, 90, 10));
    });
    add("2-Pattern/6-Stars/002.png", "silver star", [](QPainter& p) {
        facetedStar(p, QPointF(128, 134), 122, 48, 5, QColor(245, 245, 250), QColor(150, 155, 170), QColor(90, 95, 110));
    });
    add("2-Pattern/6-Stars/003.png", "blue six-pointed star", [](QPainter& p) {
        facetedStar(p, QPointF(128, 128), 124, 62, 6, QColor(150, 200, 255), QColor(30, 80, 170), QColor(20, 50, 120));
    });
    return out;
}

} // namespace Pelor::TextureLib
