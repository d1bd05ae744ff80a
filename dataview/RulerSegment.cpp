/*
 * Turns a viewport's zoom and image position into ruler coordinates and paints the result. The
 * axis computed first supplies the size of a unit, from which rulerGraduation chooses the label
 * step; rulerMarks then places labels and ticks with the segment's offset already added, so the
 * painting code uses the positions as they come. Nothing is kept between calls: the inputs are the
 * arguments and the style's current interface scale.
 */
#include "dataview/RulerSegment.h"

#include "dataview/RulersAndGuides.h"
#include "dataview/gpu/FastViewport.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace Pelor::DataView {

namespace RulerSegmentDetail {
namespace {

// The alpha of the faint edge.
constexpr int kFaintAlpha = 85;

int truncated(double v)
{
    return int(std::trunc(v));
}

} // namespace
} // namespace RulerSegmentDetail

using namespace RulerSegmentDetail;

// With zoom 2, the image's left edge at 30 and an origin of 100, originPixels is 30 + 100 * 2 =
// 230. For the pixel unit unitPixels is 2, so at interface scale 1 rulerGraduation picks a step of
// 20 and labels fall 40 pixels apart.
RulerAxis rulerAxis(const GPU::FastViewport& viewport, int orientation, int unit, double origin, double resolution)
{
    // The ruler orientations 1 and 2 are the values of Qt::Horizontal and Qt::Vertical.
    const bool horizontal = orientation == Qt::Horizontal;
    const ISize base = viewport.BaseImageSize();
    const ISize view = viewport.ViewportSize();
    double zoom = 1, start = 0, scaledOrigin = origin, extent = horizontal ? view.w : view.h;
    if (!base.isEmpty()) {
        zoom = viewport.ImageZoom();
        const IRect e = viewport.ImageRectToViewport(IRect(0, 0, base.w, base.h));
        start = horizontal ? e.left : e.top;
        scaledOrigin = origin * zoom;
        extent = horizontal ? double(e.right) - e.left : double(e.bottom) - e.top;
    }
    RulerAxis axis;
    axis.unitPixels = rulerUnitPixels(unit, zoom, resolution, extent);
    axis.originPixels = start + scaledOrigin;
    axis.length = horizontal ? view.w : view.h;
    return axis;
}

void DrawRulerSegment(QPixmap& pixmap, int orientation, const GPU::FastViewport& viewport, int offset,
                      const RulersAndGuides& owner, const RulerColors& colors, double resolutionX,
                      double resolutionY)
{
    const bool horizontal = orientation == Qt::Horizontal;
    const double s = Style::uiScale();
    const IPoint origin = owner.Origin();
    const RulerAxis axis = rulerAxis(viewport, orientation, colors.unit, horizontal ? origin.x : origin.y,
                                     horizontal ? resolutionX : resolutionY);
    const RulerGraduation g = rulerGraduation(colors.unit, axis.unitPixels, s);
    RulerMarks marks;
    rulerMarks(g, axis.originPixels, axis.length, offset, s, marks);

    const int w = pixmap.width();
    const int h = pixmap.height();
    const ISize view = viewport.ViewportSize();
    QPainter painter(&pixmap);
    if (Style::isModernStyle())
        painter.fillRect(QRect(0, 0, w, h), colors.background);
    QFont font = painter.font();
    // Qt accepts only pixel sizes above 0, so a very small scale still gives 1.
    font.setPixelSize(std::max(1, truncated(10 * s)));
    painter.setFont(font);
    QPen pen(colors.marks, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QColor faint = colors.marks;
    faint.setAlpha(kFaintAlpha);

    if (horizontal) {
        // A QRect made from two points includes both corners, so this is view.w + 1 pixels wide.
        // The clip is needed because the first label may lie up to one step before the segment.
        const QRect r(QPoint(offset, 0), QPoint(offset + view.w, h - 1));
        const int bottom = h - 1;
        painter.setClipRect(r);
        painter.fillRect(r, colors.background);
        painter.setPen(pen);
        const int baseline = truncated(truncated(10 * s) - 2 * s);
        for (const RulerLabel& label : marks.labels) {
            painter.drawLine(label.position, 0, label.position, bottom);
            painter.drawText(label.position + 2, baseline, QString::number(label.value, 'f', 0));
        }
        for (int x : marks.majorTicks)
            painter.drawLine(x, bottom - marks.majorLength + 1, x, bottom);
        for (int x : marks.minorTicks)
            painter.drawLine(x, bottom - marks.minorLength + 1, x, bottom);
        // Drawn over the pixmap's full width, but the clip keeps only this segment's part.
        painter.drawLine(0, h - 1, w - 1, h - 1);
        painter.setPen(QPen(faint, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // Column 0 is inside the clip only for a segment that starts there, so other offsets show
        // no faint edge.
        painter.drawLine(0, 0, 0, h);
    } else {
        const int right = w - 1;
        painter.setClipRect(QRect(QPoint(0, offset), QPoint(w - 1, offset + view.h)));
        // The fill leaves out column w - 1, which the edge line below paints.
        painter.fillRect(QRect(QPoint(0, offset), QPoint(right - 1, offset + view.h)), colors.background);
        painter.setPen(pen);
        const QFontMetrics metrics(painter.font());
        for (const RulerLabel& label : marks.labels) {
            painter.drawLine(0, label.position, right, label.position);
            // Reads upwards and ends 2.5 pixels below the line.
            const QString text = QString::number(label.value, 'f', 0);
            // Each label moves and rotates the painter; without save and restore the transforms
            // would add up.
            painter.save();
            painter.translate(truncated(10 * s) - 2 * s, label.position + metrics.horizontalAdvance(text) + 2.5);
            painter.rotate(270);
            painter.drawText(0, 0, text);
            painter.restore();
        }
        for (int y : marks.majorTicks)
            painter.drawLine(right - marks.majorLength + 1, y, right, y);
        for (int y : marks.minorTicks)
            painter.drawLine(right - marks.minorLength + 1, y, right, y);
        painter.drawLine(w - 1, 0, w - 1, h - 1);
        painter.setPen(QPen(faint, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(0, 0, w - 2, 0);
    }
}

} // namespace Pelor::DataView
