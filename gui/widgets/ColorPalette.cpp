/*
 * Builds a hue and lightness image at the widget's size and answers mouse events with the colour
 * under the pointer. rebuildImages() fills the enabled and the grey image lazily: m_cachedRect
 * holds the rectangle they were built for, and paintEvent() rebuilds them when it differs from
 * rect(). colorAt() computes a colour from the position with the same mapping instead of reading a
 * pixel, so picked colours stay free of the screen conversion. Press and drag store the pick in
 * m_current, and release reports it.
 */
#include "gui/widgets/ColorPalette.h"

#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"
#include "gui/widgets/ColorWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace Pelor::GUI {

using Pelor::DataStorage::ColorExchange;

ColorPalette::ColorPalette(QWidget* parent)
    : QWidget(parent), m_eyedropperCursor(Style::styleCursor("EyeDrop_32x32.png", 2, 15)),
      m_current(ColorExchange::fromQColor(Qt::black))
{
    // The signals carry ColorExchange by value; queued connections need the type registered.
    qRegisterMetaType<ColorExchange>();
    m_frame.color = QColor(131, 130, 129);
    m_frame.width = 1;
    m_frame.radius = 0;
    m_frame.shaded = false;
    m_frame.innerBorder = true;
    // Without tracking Qt sends move events only while a button is held, and hovering would report
    // no colours.
    setMouseTracking(true);
    updateCellSize();
}

ColorPalette::~ColorPalette() = default;

// Takes the set UI scale, then the automatic one, then 1. The form !(s > 0) also catches NaN. A
// scale of 1.5 gives 16.5, rounded to 17 pixels.
void ColorPalette::updateCellSize()
{
    double s = Style::uiScale();
    if (!(s > 0))
        s = Style::autoUiScale();
    if (!(s > 0) || !std::isfinite(s))
        s = 1;
    m_cellSize = int(std::lround(11 * s));
    setMinimumHeight(m_cellSize);
}

bool ColorPalette::event(QEvent* event)
{
    if (event->type() == QEvent::StyleChange) {
        updateCellSize();
        // An empty rectangle no longer matches rect(), so the next paint rebuilds both images.
        m_cachedRect = QRect(QPoint(0, 0), QPoint(-1, -1));
        update();
    }
    return QWidget::event(event);
}

void ColorPalette::resizeEvent(QResizeEvent* event)
{
    m_cachedRect = QRect(QPoint(0, 0), QPoint(-1, -1));
    QWidget::resizeEvent(event);
}

void ColorPalette::rebuildImages()
{
    // Two pixels on each side belong to the frame and the inner line.
    const int w = std::max(0, width() - 4);
    const int h = std::max(0, height() - 4);
    m_image = QImage(w, h, QImage::Format_ARGB32);
    m_image.fill(Qt::transparent);
    m_grayImage = QImage(w, h, QImage::Format_ARGB32);
    m_grayImage.fill(Qt::transparent);
    if (w > 0 && h > 0) {
        // Dividing by w - 1 lets the last column reach hue 1: with w = 101 the step is 0.01 and
        // column 100 gives 1.0. A single column or row uses step 0 to avoid dividing by zero.
        const double stepX = w > 1 ? 1.0 / (w - 1) : 0.0;
        const double stepY = h > 1 ? 1.0 / (h - 1) : 0.0;
        QColor color;
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                color.setHslF(std::min(1.0, x * stepX), 1.0, std::clamp(1 - y * stepY, 0.0, 1.0), 1.0);
                row[x] = color.rgba();
            }
        }
        // Must run before the grey pass, which derives its pixels from the converted image and
        // reads them as 32-bit QRgb.
        imageToScreen(m_image, this, 0);
        for (int y = 0; y < h; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(m_grayImage.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // The weights add up to 32, so white stays 255; pure red gives 11 x 255 / 32 = 87.
                const int g = (11 * qRed(in[x]) + 16 * qGreen(in[x]) + 5 * qBlue(in[x])) / 32;
                out[x] = qRgba(g, g, g, qAlpha(in[x]));
            }
        }
    }
    m_cachedRect = QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1));
}

void ColorPalette::paintEvent(QPaintEvent*)
{
    if (rect() != m_cachedRect)
        rebuildImages();
    QPainter painter(this);
    QPen pen(m_frame.color, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel past the given width, hence width() - 1 here and width() - 3
    // for the inner line.
    painter.drawRect(0, 0, width() - 1, height() - 1);
    pen.setColor(palette().color(QPalette::Window));
    painter.setPen(pen);
    painter.drawRect(1, 1, width() - 3, height() - 3);
    if (!m_image.isNull())
        painter.drawImage(2, 2, isEnabled() ? m_image : m_grayImage);
}

// Leaves color untouched when it returns false. At width 104 the pick area runs from x = 2 (hue 0)
// to x = 101 (99 / 99, hue 1).
bool ColorPalette::colorAt(const QPoint& pos, ColorExchange& color) const
{
    const int w = width() - 4, h = height() - 4;
    if (w <= 0 || h <= 0 || pos.x() < 2 || pos.y() < 2 || pos.x() > width() - 3 || pos.y() > height() - 3)
        return false;
    const float x = float(pos.x() - 2), y = float(pos.y() - 2);
    const float hue = w > 1 ? x / float(w - 1) : 0.0f;
    const float lightness = h > 1 ? 1 - y / float(h - 1) : 1.0f;
    QColor c;
    c.setHslF(std::clamp(double(hue), 0.0, 1.0), 1.0, std::clamp(double(lightness), 0.0, 1.0), 1.0);
    color = ColorExchange::fromQColor(c);
    return true;
}

void ColorPalette::enterEvent(QEvent* event)
{
    if (isEnabled())
        setCursor(m_eyedropperCursor);
    QWidget::enterEvent(event);
}

void ColorPalette::leaveEvent(QEvent* event)
{
    if (isEnabled()) {
        unsetCursor();
        emit colorHoverLeave();
    }
    QWidget::leaveEvent(event);
}

void ColorPalette::mousePressEvent(QMouseEvent* event)
{
    ColorExchange color;
    if (isEnabled() && event->button() == Qt::LeftButton && colorAt(event->pos(), color)) {
        m_current = color;
        emit colorSelected(m_current);
    }
}

void ColorPalette::mouseMoveEvent(QMouseEvent* event)
{
    ColorExchange color;
    if (!isEnabled() || !colorAt(event->pos(), color))
        return;
    // A drag reports the hover colour first, then the selection. Outside the pick area neither is
    // sent and m_current keeps the last colour inside.
    emit colorHoverEnter(color);
    if (event->buttons() & Qt::LeftButton) {
        m_current = color;
        emit colorSelected(m_current);
    }
}

void ColorPalette::mouseReleaseEvent(QMouseEvent* event)
{
    // The position is not checked, so a drag that ends outside still finishes with the last
    // selected colour.
    if (isEnabled() && event->button() == Qt::LeftButton)
        emit colorFinished(m_current);
}

} // namespace Pelor::GUI
