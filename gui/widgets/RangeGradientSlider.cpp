/*
 * Shows draggable handles on a gradient groove, their positions normally running from 0 to 1,
 * either single or in pairs whose halves can sit together or apart. A mouse press picks a handle
 * through m_hitOrder, moves go through setPosition, which applies neighbour limits and the pair
 * rules, and finishDrag closes the gesture. During a drag, reports wait in m_pending for the
 * timer; outside a drag valueChanged is emitted directly, and valueCommit marks a drag that ended
 * somewhere new. Painting walks the same m_hitOrder backwards, so the handle on top is also the
 * first to be hit.
 */
#include "gui/widgets/RangeGradientSlider.h"

#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace Pelor::GUI {
namespace RangeGradientSliderDetail {
namespace {

constexpr float kSamePosition = 1e-6f;
constexpr int kThrottleInterval = 32;
constexpr int kTicksPerReport = 8;

// Set while any slider is emitting a throttled report, so that a slot that
// moves another slider does not start a nested report.
bool g_reporting = false;

// Halves go away from zero, as lround does. The clamp to a billion either way keeps the result
// inside int, and infinities and NaN give 0.
int roundAway(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::lround(std::clamp(v, -1e9, 1e9)));
}

// Positions are floats that went through pixel arithmetic, so being joined is decided with a small
// tolerance and not by equality.
bool samePosition(float a, float b)
{
    return std::fabs(a - b) <= kSamePosition;
}

} // namespace
} // namespace RangeGradientSliderDetail

using namespace RangeGradientSliderDetail;

RangeGradientSlider::RangeGradientSlider(QWidget* parent) : QWidget(parent)
{
    // Moves must arrive without a pressed button too, because mouseMoveEvent uses them to end a
    // drag whose release was never delivered.
    setMouseTracking(true);
    m_handles.resize(1);
    m_hitOrder = {0};
}

RangeGradientSlider::~RangeGradientSlider()
{
    if (m_timerId)
        killTimer(m_timerId);
}

int RangeGradientSlider::margin() const
{
    return roundAway(4.0 * Style::uiScale());
}

// The distance in pixels between positions 0 and 1: at scale 1 a width of 109 gives 109 - 1 - 4 -
// 4 = 100. A very narrow widget makes it negative, so callers check it before use.
int RangeGradientSlider::trackLength() const
{
    return width() - 1 - roundAway(4.0 * Style::uiScale()) - margin();
}

int RangeGradientSlider::grooveBottom() const
{
    return height() - 1 - roundAway(4.0 * Style::uiScale());
}

int RangeGradientSlider::handleHeight() const
{
    return roundAway(8.0 * Style::uiScale());
}

int RangeGradientSlider::partnerOf(int index) const
{
    if (!m_pairMode || index < 0)
        return -1;
    // Flipping the lowest bit pairs 0 with 1 and 2 with 3. With an odd number of handles the last
    // one has no partner and acts as a single handle.
    const int other = index ^ 1;
    return other < count() ? other : -1;
}

bool RangeGradientSlider::joined(int a, int b) const
{
    return a >= 0 && b >= 0 && samePosition(m_handles[size_t(a)].position, m_handles[size_t(b)].position);
}

void RangeGradientSlider::discardImages()
{
    for (Handle& h : m_handles)
        h.image = QPixmap();
}

// Replaces the whole set without emitting valueChanged. Positions are neither sorted nor limited
// to 0 to 1 here, which is why setPosition allows for neighbours in the wrong order.
void RangeGradientSlider::setValues(const std::vector<float>& values)
{
    const size_t n = values.size();
    m_handles.resize(n);
    m_hitOrder.resize(n);
    for (size_t i = 0; i < n; ++i) {
        Handle& h = m_handles[i];
        // Taken as given, except that a value that is no number becomes 0.
        const float v = std::isfinite(values[i]) ? values[i] : 0.0f;
        h.position = v;
        h.reported = v;
        // A surviving image is kept only when it was drawn in the default
        // colours the handle gets back.
        if (h.fill != QColor(Qt::white) || h.outline != QColor(Qt::black))
            h.image = QPixmap();
        h.fill = Qt::white;
        h.outline = Qt::black;
        m_hitOrder[i] = int(i);
    }
    // A drag in progress refers to handles that may be gone.
    if (m_grabbed >= int(n) || m_partner >= int(n)) {
        m_grabbed = m_partner = -1;
        m_dragging = false;
    }
    if (m_pending >= int(n))
        m_pending = -1;
    update();
}

void RangeGradientSlider::setColors(int index, const QColor& fill, const QColor& outline)
{
    if (index < 0 || index >= count())
        return;
    Handle& h = m_handles[size_t(index)];
    h.fill = fill;
    h.outline = outline;
    h.image = QPixmap();
    update();
}

void RangeGradientSlider::setPairMode(bool on)
{
    if (m_pairMode == on)
        return;
    m_pairMode = on;
    discardImages();
    update();
}

void RangeGradientSlider::setCrossingAllowed(bool on)
{
    if (m_crossingAllowed == on)
        return;
    m_crossingAllowed = on;
    discardImages();
    if (!on) {
        std::vector<float> positions;
        for (const Handle& h : m_handles)
            positions.push_back(h.position);
        // The neighbour limits in setPosition rely on ascending positions. Only the positions are
        // sorted, so 0.7 and 0.2 become 0.2 and 0.7 while colours stay with their index; no signal
        // is emitted.
        std::sort(positions.begin(), positions.end());
        for (size_t i = 0; i < positions.size(); ++i)
            m_handles[i].position = positions[i];
    }
    update();
}

void RangeGradientSlider::setGradient(const QColor& start, const QColor& end)
{
    if (start == m_grooveStart && end == m_grooveEnd)
        return;
    m_grooveStart = start;
    m_grooveEnd = end;
    // A width that cannot occur makes the next paintEvent rebuild the cached brush.
    m_grooveBrushWidth = -1;
    update();
}

float RangeGradientSlider::value(int index) const
{
    if (index < 0 || index >= count())
        return 0.0f;
    return m_handles[size_t(index)].position;
}

// Moves one handle and, in pair mode, perhaps its partner. split asks for a joined pair to be
// pulled apart; the mouse handlers set it while Ctrl is held.
void RangeGradientSlider::setPosition(int index, bool split, float pos)
{
    if (index < 0 || index >= count())
        return;
    const int n = count();
    float x = std::isnan(pos) ? 0.0f : std::clamp(pos, 0.0f, 1.0f);
    if (samePosition(x, m_handles[size_t(index)].position))
        return;

    const int partner = partnerOf(index);
    if (!m_crossingAllowed) {
        float low = 0.0f;
        float high = 1.0f;
        if (partner < 0) {
            if (index > 0)
                low = m_handles[size_t(index - 1)].position;
            if (index < n - 1)
                high = m_handles[size_t(index + 1)].position;
        } else {
            // Pair k's halves are limited by the right half of pair k-1 and
            // the left half of pair k+1, never by each other.
            const int left = index & ~1;
            // With pairs at 0.1/0.3 and 0.6/0.9, either half of the second pair can go from 0.3 to
            // 1, and either half of the first from 0 to 0.6.
            if (left - 1 >= 0)
                low = m_handles[size_t(left - 1)].position;
            if (left + 2 < n)
                high = m_handles[size_t(left + 2)].position;
        }
        // std::clamp needs its lower bound first, and values given to setValues may be out of
        // order.
        x = std::clamp(x, std::min(low, high), std::max(low, high));
        if (samePosition(x, m_handles[size_t(index)].position))
            return;
    }

    int moved = index;
    if (partner >= 0) {
        Handle& self = m_handles[size_t(index)];
        Handle& other = m_handles[size_t(partner)];
        const bool wasJoined = samePosition(self.position, other.position);
        const bool isLeft = (index & 1) == 0;
        // Away means that the half leaves its partner: the left one going left or the right one
        // going right. A joined pair then travels together unless split is set.
        const bool away = isLeft ? x < other.position : x > other.position;
        if (away) {
            if (wasJoined && !split)
                other.position = x;
        } else if (m_dragging && m_firstMove && wasJoined && split && index == m_grabbed) {
            // The half on the side the pointer first moves to follows it.
            std::swap(m_grabbed, m_partner);
            // The press positions change places too, so that finishDrag compares each half with
            // its own starting point.
            std::swap(m_grabbedPress, m_partnerPress);
            moved = partner;
        } else {
            // Moving towards the partner stops at it or pushes it along: with halves at 0.2 and
            // 0.5, taking the left one to 0.6 puts both at 0.6.
            other.position = x;
        }
        m_firstMove = false;
        m_handles[size_t(moved)].position = x;
        // Joined and separate halves are drawn in different shapes, so both images are dropped
        // when that state changes.
        if (wasJoined != samePosition(self.position, other.position)) {
            self.image = QPixmap();
            other.image = QPixmap();
        }
    } else {
        m_handles[size_t(index)].position = x;
    }
    update();

    // With signals blocked the position counts as reported. During a drag the report is put off
    // and the tick count restarts, so it comes after about 256 ms without movement. Only the index
    // in moved is named; a partner that was pushed or carried along can be read through value().
    if (signalsBlocked()) {
        m_handles[size_t(moved)].reported = x;
    } else if (m_dragging) {
        m_pending = moved;
        m_ticks = 0;
        if (!m_timerId)
            m_timerId = startTimer(kThrottleInterval, Qt::CoarseTimer);
    } else {
        emit valueChanged(moved, x);
    }
}

float RangeGradientSlider::positionAt(double x) const
{
    const int length = trackLength();
    if (length <= 0)
        return 0.0f;
    // The grab offset keeps the handle from jumping to the pointer. At scale 1 and length 100, a
    // handle at 0.5 pressed at x = 56 has offset 50 - 52 = -2, so the same x gives (56 - 2 - 4) /
    // 100 = 0.5 again.
    const double v = (roundAway(x) + m_grabOffset - margin()) / double(length);
    return float(std::clamp(v, 0.0, 1.0));
}

void RangeGradientSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_handles.empty() || m_grabbed >= 0 || m_dragging)
        return;
    const int length = trackLength();
    if (length < 0 || grooveBottom() < 1)
        return;
    const int m = margin();
    // Measured from the start of the track, the same origin that centre uses, so the two can be
    // compared directly.
    const int c = std::clamp(roundAway(event->localPos().x()) - m, 0, length);
    const bool control = event->modifiers() & Qt::ControlModifier;
    auto centre = [&](int i) { return roundAway(double(m_handles[size_t(i)].position) * length); };

    int grabbed = -1;
    int partner = -1;
    for (int idx : m_hitOrder) {
        const int other = partnerOf(idx);
        const int hx = centre(idx);
        // A single handle, or a joined pair without Ctrl, is hit as a whole, at scale 1 within 5
        // pixels of its centre. The partner stays -1 here, yet setPosition still moves both halves
        // because it asks partnerOf itself.
        if (other < 0 || (joined(idx, other) && !control)) {
            if (c >= hx - (m + 1) && c <= hx + (m + 1)) {
                grabbed = idx;
                break;
            }
            continue;
        }
        // Each half answers only on its own side of its centre, which is how Ctrl can pick one
        // half out of a joined pair. Both include the centre pixel, where the half tested first
        // wins.
        auto inHalf = [&](int i) {
            const int h = centre(i);
            return (i & 1) == 0 ? c >= h - (m + 1) && c <= h : c >= h && c <= h + (m + 1);
        };
        if (inHalf(idx)) {
            grabbed = idx;
            partner = other;
            break;
        }
        if (inHalf(other)) {
            grabbed = other;
            partner = idx;
            break;
        }
    }
    if (grabbed < 0)
        return;

    m_grabbed = grabbed;
    m_partner = partner;
    m_grabbedPress = m_handles[size_t(grabbed)].position;
    m_partnerPress = partner >= 0 ? m_handles[size_t(partner)].position : 0.0f;
    m_grabOffset = centre(grabbed) - c;
    m_dragging = true;
    // Lets the first move of a joined pair with Ctrl choose by its direction which half to take.
    m_firstMove = true;

    if (m_pairMode) {
        // Unpick the piles at the ends, which could otherwise never be pulled
        // apart.
        const int g = m_grabbed;
        const float p = m_handles[size_t(g)].position;
        int single = -1;
        // With crossing disallowed, pairs at 0.2/1.0 and 1.0/1.0 leave handle 2 stuck, since its
        // lower limit is handle 1 at 1.0. The grab passes to handle 1, which can still move left;
        // at the 0 end the same is done the other way round.
        if ((g & 1) == 0 && g >= 1 && samePosition(p, 1.0f)
            && samePosition(m_handles[size_t(g - 1)].position, 1.0f))
            single = g - 1;
        else if ((g & 1) == 1 && g + 1 < count() && samePosition(p, 0.0f)
                 && samePosition(m_handles[size_t(g + 1)].position, 0.0f))
            single = g + 1;
        if (single >= 0) {
            m_grabbed = single;
            m_partner = -1;
            m_grabbedPress = m_handles[size_t(single)].position;
            m_grabOffset = centre(single) - c;
            // The handle has been chosen already, so the first move must not swap it for its
            // partner.
            m_firstMove = false;
        }
    }

    std::vector<int> order = m_hitOrder;
    auto toFront = [&](int i, size_t place) {
        auto it = std::find(order.begin(), order.end(), i);
        if (it != order.end())
            order.erase(it);
        order.insert(order.begin() + std::ptrdiff_t(std::min(place, order.size())), i);
    };
    // The grabbed handle and its partner go to the head of the order, so they are painted on top
    // and found first by the next press.
    toFront(m_grabbed, 0);
    if (partnerOf(m_grabbed) >= 0)
        toFront(partnerOf(m_grabbed), 1);
    if (order != m_hitOrder) {
        m_hitOrder = order;
        update();
    }
}

void RangeGradientSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // The button was let go without a release event reaching this widget, so the drag ends at the
    // current pointer position.
    if (!(event->buttons() & Qt::LeftButton)) {
        finishDrag(event->localPos(), event->modifiers());
        return;
    }
    if (trackLength() <= 0)
        return;
    setPosition(m_grabbed, event->modifiers() & Qt::ControlModifier, positionAt(event->localPos().x()));
}

void RangeGradientSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    finishDrag(event->localPos(), event->modifiers());
}

void RangeGradientSlider::finishDrag(const QPointF& pos, Qt::KeyboardModifiers modifiers)
{
    // Cleared first so that the final setPosition reports at once and does not start the timer
    // again.
    m_dragging = false;
    if (m_grabbed >= 0 && trackLength() > 0)
        setPosition(m_grabbed, modifiers & Qt::ControlModifier, positionAt(pos.x()));
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    // A drag can end before its last position was reported; that position is sent here. The index
    // is checked again because a slot called above may have shortened the handle list through
    // setValues.
    if (m_pending >= 0 && m_pending < count()) {
        Handle& h = m_handles[size_t(m_pending)];
        if (h.position != h.reported) {
            h.reported = h.position;
            emit valueChanged(m_pending, h.position);
            emit defferedValueChanged();
        }
    }
    m_pending = -1;
    // Compares the end with the position at the press, so dragging from 0.5 to 0.7 and back to 0.5
    // gives no valueCommit.
    const bool movedGrabbed =
        m_grabbed >= 0 && m_grabbed < count() && !samePosition(m_handles[size_t(m_grabbed)].position, m_grabbedPress);
    const bool movedPartner =
        m_partner >= 0 && m_partner < count() && !samePosition(m_handles[size_t(m_partner)].position, m_partnerPress);
    m_grabbed = -1;
    m_partner = -1;
    if (movedGrabbed || movedPartner)
        emit valueCommit();
}

void RangeGradientSlider::reportPending()
{
    // When another report is under way, m_pending is kept and the timer goes on, so the position
    // is tried again eight ticks later.
    if (g_reporting || m_pending < 0 || m_pending >= count())
        return;
    Handle& h = m_handles[size_t(m_pending)];
    if (h.position == h.reported)
        return;
    g_reporting = true;
    // Stored before the signals, so the position already counts as reported while the slots run.
    h.reported = h.position;
    emit valueChanged(m_pending, h.position);
    emit defferedValueChanged();
    g_reporting = false;
}

void RangeGradientSlider::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId || m_timerId == 0) {
        QWidget::timerEvent(event);
        return;
    }
    if (++m_ticks >= kTicksPerReport) {
        m_ticks = 0;
        reportPending();
    }
}

QPixmap RangeGradientSlider::handleImage(int index, HandleShape shape)
{
    Handle& h = m_handles[size_t(index)];
    const int m = margin();
    const int H = handleHeight();
    const QSize size(2 * m + 1, H);
    // The size follows the interface scale, so a change of scale redraws the image without an
    // explicit discard.
    if (!h.image.isNull() && h.image.size() == size && h.imageShape == shape)
        return h.image;

    // Single handles with equal colours share one pixmap, as a QPixmap copy shares its data. In
    // pair mode neighbours usually differ in shape, so sharing is not tried.
    if (!m_pairMode && index > 0) {
        const Handle& prev = m_handles[size_t(index - 1)];
        if (prev.fill == h.fill && prev.outline == h.outline && !prev.image.isNull() && prev.image.size() == size
            && prev.imageShape == shape) {
            h.image = prev.image;
            h.imageShape = shape;
            return h.image;
        }
    }

    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(h.outline);
    p.setBrush(QBrush(h.fill, Qt::SolidPattern));
    QPolygon poly;
    switch (shape) {
    case HandleShape::Full:
    case HandleShape::FullSplitMark:
        // A house shape: at scale 1, with m = 4 and H = 8, the tip is at (4, 0), the shoulders at
        // (0, 4) and (8, 4) and the base on row 7. The half shapes below are cut at column m but
        // keep the full image size, so every shape is placed by the same formula.
        poly << QPoint(m, 0) << QPoint(0, m) << QPoint(0, H - 1) << QPoint(m, H - 1) << QPoint(2 * m, H - 1)
             << QPoint(2 * m, m);
        break;
    case HandleShape::Left:
        poly << QPoint(m, 0) << QPoint(0, m) << QPoint(0, H - 1) << QPoint(m, H - 1);
        break;
    case HandleShape::Right:
        poly << QPoint(m, 0) << QPoint(m, H - 1) << QPoint(2 * m, H - 1) << QPoint(2 * m, m);
        break;
    }
    p.drawPolygon(poly, Qt::OddEvenFill);
    if (shape == HandleShape::FullSplitMark)
        p.drawLine(QPoint(m, H - 1 - roundAway(3.0 * Style::uiScale())), QPoint(m, H - 1));
    p.end();
    h.image = QPixmap::fromImage(image);
    h.imageShape = shape;
    return h.image;
}

void RangeGradientSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!Style::isModernDesign())
        p.fillRect(rect(), palette().brush(QPalette::Window));

    const int length = trackLength();
    const int bottom = grooveBottom();
    if (length < 0 || bottom < 1)
        return;
    const int m = margin();
    const int right = width() - 1 - roundAway(4.0 * Style::uiScale());

    QPen outline(palette().color(QPalette::Midlight), 1);
    outline.setJoinStyle(Qt::MiterJoin);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(m - 1, 0), QPoint(right, bottom)));

    const int interiorWidth = right - m + 1;
    // The gradient depends only on its colours and this width, so the brush is rebuilt when the
    // width changes or setGradient has reset the stored one.
    if (interiorWidth != m_grooveBrushWidth) {
        QLinearGradient gradient(0, 0, interiorWidth, 0);
        gradient.setColorAt(0, m_grooveStart);
        gradient.setColorAt(1, m_grooveEnd);
        m_grooveBrush = QBrush(gradient);
        m_grooveBrushWidth = interiorWidth;
    }
    p.setPen(Qt::NoPen);
    p.fillRect(QRect(QPoint(m, 1), QPoint(right, bottom)), m_grooveBrush);

    const int H = handleHeight();
    // Drawn from the back of the order to the front, which leaves the first handle to be hit on
    // top.
    for (auto it = m_hitOrder.rbegin(); it != m_hitOrder.rend(); ++it) {
        const int i = *it;
        if (i < 0 || i >= count())
            continue;
        HandleShape shape = HandleShape::Full;
        if (m_pairMode) {
            const int other = partnerOf(i);
            if ((i & 1) == 0)
                shape = (other < 0 || joined(i, other)) ? HandleShape::FullSplitMark : HandleShape::Left;
            else if (joined(i, other))
                continue; // drawn by its left half
            else
                shape = HandleShape::Right;
        }
        const QPixmap image = handleImage(i, shape);
        // The margin need not be added, because the tip already lies m pixels inside the image:
        // position 0.5 on a length of 100 draws from x = 50 and puts the tip at 54, which is
        // margin + 50.
        p.drawPixmap(roundAway(double(m_handles[size_t(i)].position) * length), height() - H, image);
    }
}

} // namespace Pelor::GUI
