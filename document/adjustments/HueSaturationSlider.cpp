#include "document/adjustments/HueSaturationSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimerEvent>

#include <atomic>
#include <cmath>

namespace Pelor::GUI {

namespace {

constexpr float kHueSliderMinGap = 0.01f;
// A valueChanged() sent from a timer is being handled (any slider).
std::atomic<int> g_hueSliderTimerSends{0};

float hueSliderWrap(float v)
{
    if (v < 0.0f)
        v += 1.0f;
    if (v > 1.0f)
        v -= 1.0f;
    return v;
}

// Whether f lies inside the part from a to b, wrapping round when b <= a.
bool hueSliderInPart(float f, float a, float b)
{
    return a < b ? (a < f && f < b) : (f > a || f < b);
}

} // namespace

HueSaturationSlider::HueSaturationSlider(QWidget* parent) : QWidget(parent)
{
    setMaximumHeight(8);
    setMouseTracking(true);
}

HueSaturationSlider::~HueSaturationSlider()
{
    if (m_timer)
        killTimer(m_timer);
}

void HueSaturationSlider::setPositions(float p0, float p1, float p2, float p3)
{
    const std::array<float, 4> p{{p0, p1, p2, p3}};
    if (p == m_positions)
        return;
    m_positions = p;
    update();
}

void HueSaturationSlider::activate()
{
    if (m_active)
        return;
    m_active = true;
    update();
}

void HueSaturationSlider::deactivate()
{
    if (!m_active)
        return;
    m_active = false;
    update();
}

void HueSaturationSlider::pushMove(int k, float d, int n)
{
    for (int step = 0; step < n && d != 0.0f; ++step) {
        if (d > 0.0f) {
            const int j = (k + 1) % 4;
            float gap = m_positions[size_t(j)] - m_positions[size_t(k)];
            if (!(gap > 0.0f))
                gap += 1.0f;
            m_positions[size_t(k)] = hueSliderWrap(m_positions[size_t(k)] + d);
            d = std::max(0.0f, d + kHueSliderMinGap - gap);
            k = j;
        } else {
            const int j = (k + 3) % 4;
            float gap = m_positions[size_t(k)] - m_positions[size_t(j)];
            if (!(gap > 0.0f))
                gap += 1.0f;
            m_positions[size_t(k)] = hueSliderWrap(m_positions[size_t(k)] + d);
            d = -std::max(0.0f, std::fabs(d) + kHueSliderMinGap - gap);
            k = j;
        }
    }
}

float HueSaturationSlider::pointerOf(const QMouseEvent* event) const
{
    const double x = std::round(event->localPos().x());
    return float(x / double(std::max(width(), 1)));
}

void HueSaturationSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_active)
        return;
    m_pressed = true;
    if (m_centreImage.isNull())
        buildMarkers(height());
    const float f = pointerOf(event);
    const float W = float(std::max(width(), 1));
    const float A = float(m_centreImage.width() + 2) / W, B = 2.0f / W;
    const auto& p = m_positions;
    m_grabbedHandle = -1;
    m_grabbedPart = -1;
    if (f > p[0] - A + B && f < p[0] + B)
        m_grabbedHandle = 0;
    else if (f > p[1] - A / 2 && f < p[1] + A / 2)
        m_grabbedHandle = 1;
    else if (f > p[2] - A / 2 && f < p[2] + A / 2)
        m_grabbedHandle = 2;
    else if (f > p[3] - B && f < p[3] - B + A)
        m_grabbedHandle = 3;
    if (m_grabbedHandle >= 0) {
        m_lastPointer = f;
        return;
    }
    for (int s = 0; s < 3; ++s)
        if (hueSliderInPart(f, p[size_t(s)], p[size_t(s) + 1])) {
            m_grabbedPart = s;
            m_lastPointer = f;
            return;
        }
}

void HueSaturationSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(std::round(event->localPos().x()), event->localPos().y()),
                            event->screenPos(), Qt::LeftButton, Qt::NoButton, event->modifiers());
        mouseReleaseEvent(&release);
        return;
    }
    if ((m_grabbedHandle < 0 && m_grabbedPart < 0) || !m_active)
        return;
    const float f = pointerOf(event);
    const float d = f - m_lastPointer;
    if (m_grabbedHandle >= 0) {
        pushMove(m_grabbedHandle, d, 5);
    } else if (m_grabbedPart == 1) {
        if (d != 0.0f)
            for (float& v : m_positions)
                v = hueSliderWrap(v + d);
    } else {
        const int s = m_grabbedPart;
        if (d > 0.0f) {
            pushMove(s + 1, d, 3);
            pushMove(s, d, 1);
        } else {
            pushMove(s, d, 3);
            pushMove(s + 1, d, 1);
        }
    }
    m_lastPointer = f;
    update();
    m_idleTicks = 0;
    if (!m_timer)
        m_timer = startTimer(32, Qt::CoarseTimer);
}

void HueSaturationSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
        if (m_lastSent != m_lastPointer) {
            m_lastSent = m_lastPointer;
            emit valueChanged();
        }
    }
    m_grabbedHandle = -1;
    m_grabbedPart = -1;
}

void HueSaturationSlider::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer) {
        QWidget::timerEvent(event);
        return;
    }
    if (m_idleTicks++ < 7)
        return;
    m_idleTicks = 0;
    if (g_hueSliderTimerSends.load() > 0 || m_lastSent == m_lastPointer)
        return;
    ++g_hueSliderTimerSends;
    m_lastSent = m_lastPointer;
    emit valueChanged();
    --g_hueSliderTimerSends;
}

void HueSaturationSlider::buildMarkers(int H)
{
    const int q = H / 4, k = 2 * q;
    const auto draw = [&](const QPolygon& shape) {
        QImage image(k + 1, H, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(QColor(200, 200, 200));
        painter.drawPolygon(shape);
        painter.end();
        return QPixmap::fromImage(image);
    };
    m_centreImage = draw(QPolygon({QPoint(0, H - 1), QPoint(0, k), QPoint(q, -1), QPoint(k, k), QPoint(k, H - 1)}));
    m_leftImage = draw(QPolygon({QPoint(0, H - 1), QPoint(0, k - 1), QPoint(k - 1, 0), QPoint(k - 1, H - 1)}));
    m_rightImage = draw(QPolygon({QPoint(1, H - 1), QPoint(1, 0), QPoint(k, k - 1), QPoint(k, H - 1)}));
}

void HueSaturationSlider::paintEvent(QPaintEvent* event)
{
    if (!m_active) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Window));
    const int W = width(), H = height();
    int x[4];
    for (int i = 0; i < 4; ++i)
        x[i] = int(m_positions[size_t(i)] * float(W));
    painter.setPen(Qt::NoPen);
    const auto part = [&](int a, int b, const QColor& colour) {
        if (a < b) {
            painter.fillRect(QRect(a, 0, b - a, H), colour);
        } else {
            painter.fillRect(QRect(a, 0, W - a, H), colour);
            painter.fillRect(QRect(0, 0, b, H), colour);
        }
    };
    part(x[0], x[1], QColor(150, 150, 150));
    part(x[2], x[3], QColor(150, 150, 150));
    part(x[1], x[2], QColor(120, 120, 120));
    if (m_centreImage.height() != H)
        buildMarkers(H);
    painter.drawPixmap(x[0] - m_leftImage.width() + 2, 0, m_leftImage);
    painter.drawPixmap(int(x[1] - m_centreImage.width() / 2.0), 0, m_centreImage);
    painter.drawPixmap(int(x[2] - m_centreImage.width() / 2.0), 0, m_centreImage);
    painter.drawPixmap(x[3] - 2, 0, m_rightImage);
}

} // namespace Pelor::GUI
