#include "gui/style/StyleAids.h"

#include "gui/style/StyleScaling.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QWidget>
#include <QWindow>

namespace Pelor::Style {

QColor mixColors(const QColor& a, const QColor& b, int percent)
{
    const auto mix = [percent](int x, int y) { return (percent * x + (100 - percent) * y) / 100; };
    QColor out = a;
    const QColor ra = a.toRgb();
    const QColor rb = b.toRgb();
    QColor rgb = QColor::fromRgb(mix(ra.red(), rb.red()), mix(ra.green(), rb.green()), mix(ra.blue(), rb.blue()),
                                 ra.alpha());
    // Keep a's colour spec.
    switch (a.spec()) {
    case QColor::Hsv: out = rgb.toHsv(); break;
    case QColor::Hsl: out = rgb.toHsl(); break;
    case QColor::Cmyk: out = rgb.toCmyk(); break;
    case QColor::ExtendedRgb: out = rgb.toExtendedRgb(); break;
    default: out = rgb; break;
    }
    return out;
}

PainterStateGuard::PainterStateGuard(QPainter* painter, bool fullSave) : m_painter(painter), m_fullSave(fullSave)
{
    if (!m_painter)
        return;
    if (m_fullSave) {
        m_painter->save();
        return;
    }
    m_pen = m_painter->pen();
    m_brush = m_painter->brush();
    m_clipping = m_painter->hasClipping();
    if (m_clipping)
        m_clip = m_painter->clipRegion();
}

PainterStateGuard::~PainterStateGuard()
{
    if (!m_painter)
        return;
    if (m_fullSave) {
        m_painter->restore();
        return;
    }
    m_painter->setPen(m_pen);
    m_painter->setBrush(m_brush);
    if (m_clipping)
        m_painter->setClipRegion(m_clip, Qt::ReplaceClip);
    else
        m_painter->setClipping(false);
}

PainterRestoreGuard::~PainterRestoreGuard()
{
    if (!m_painter)
        return;
    for (; m_saves > 0; --m_saves)
        m_painter->restore();
}

void PainterRestoreGuard::save()
{
    if (!m_painter)
        return;
    m_painter->save();
    ++m_saves;
}

QString stylePixmapCacheKey(const QString& base, const QStyleOption& option, const QSize& size)
{
    int subControls = 0;
    if (option.version > 0 && option.type >= QStyleOption::SO_Complex)
        subControls = int(static_cast<const QStyleOptionComplex&>(option).activeSubControls);
    return QString::asprintf("%s-%d-%d-%d-%lld-%dx%d", base.toLatin1().constData(), int(option.state),
                             int(option.direction), subControls, qint64(option.palette.cacheKey()), size.width(),
                             size.height());
}

void drawArrowLines(QPainter* painter, int cx, int cy, int n, int apex, int direction)
{
    if (!painter || n <= 0)
        return;
    // Unit step from the centre towards the apex, and the perpendicular.
    int dx = 0, dy = 0;
    switch (direction) {
    case 0: dx = -1; break;
    case 1: dy = -1; break;
    case 2: dx = 1; break;
    default: dy = 1; break;
    }
    const int px = dy != 0 ? 1 : 0;
    const int py = dx != 0 ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        const int x = cx + dx * (apex - i);
        const int y = cy + dy * (apex - i);
        const QLine line(x - px * i, y - py * i, x + px * i, y + py * i);
        painter->drawLines(&line, 1);
    }
}

QWindow* widgetWindowHandle(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QWidget* window = widget->window();
    return window ? window->windowHandle() : nullptr;
}

QRegion roundedFrameMask(const QRect& rect)
{
    if (!rect.isValid())
        return QRegion();
    QBitmap bitmap(rect.size());
    bitmap.fill(Qt::color0);
    const double radius = 9 * uiScale();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect.left() - 0.5, rect.top() - 0.5, rect.width() + 1, rect.height() + 1), radius,
                        radius);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::color1);
    painter.end();
    return QRegion(bitmap);
}

} // namespace Pelor::Style
