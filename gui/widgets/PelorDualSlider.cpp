/*
 * Holds two positions as real numbers and derives the rest: whole user values by rounding, pixel
 * centres by scaling to the track. The setters limit the positions by the real range and gap_,
 * then signal and repaint. A mouse move without buttons finds the grip under the pointer, a press
 * takes it over, and further moves turn pixels back into positions until the release, which
 * reports a finished edit if something changed. Painting fills a style option and leaves the
 * drawing to the style.
 */
#include "gui/widgets/PelorDualSlider.h"

#include "gui/style/StyleElements.h"
#include "gui/style/StyleScaling.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <limits>

namespace PelorDualSliderDetail {
namespace {

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. NaN gives 0, and the clamp
// keeps the conversion to int defined for huge values.
int roundHalfUp(double x)
{
    const double r = std::floor(x + 0.5);
    if (!(r == r))
        return 0;
    return int(std::clamp(r, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

QBrush rampBrush(const std::vector<QColor>& colors, const QRect& rect, bool shadow)
{
    if (colors.size() < 2)
        return QBrush(Qt::transparent);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    const size_t n = colors.size();
    for (size_t i = 0; i < n; ++i)
        gradient.setColorAt(double(i) / double(n - 1), shadow ? colors[i].darker(150) : colors[i]);
    return QBrush(gradient);
}

} // namespace
} // namespace PelorDualSliderDetail

PelorDualSlider::PelorDualSlider(QWidget* parent)
    : QWidget(parent)
{
    // Needed for moves without a button, from which the press learns its grip.
    setMouseTracking(true);
    setProperty("IgnoreScale", true);
    readMetrics();
}

void PelorDualSlider::readMetrics()
{
    handleWidth_ = style()->pixelMetric(QStyle::PM_SliderLength, nullptr, this);
    handleHeight_ = style()->pixelMetric(QStyle::PM_SliderThickness, nullptr, this);
    // One handle width between the centres at equal values, so that the handles stand side by
    // side.
    pixelGap_ = handleWidth_;
    setFixedHeight(handleHeight_);
}

bool PelorDualSlider::event(QEvent* event)
{
    if (event->type() == QEvent::StyleChange) {
        readMetrics();
        update();
    }
    return QWidget::event(event);
}

QSize PelorDualSlider::sizeHint() const
{
    return QSize(100, handleHeight_);
}

QSize PelorDualSlider::minimumSizeHint() const
{
    return QSize(2 * handleWidth_ + pixelGap_, sizeHint().height());
}

int PelorDualSlider::toUserValue(double x) const
{
    // An empty or inverted real range ends here, before the division. With user values 0..100 over
    // 0.0..1.0, 0.256 gives 25.6, rounded to 26.
    if (realMin_ >= realMax_ || x <= realMin_)
        return userMin_;
    if (x >= realMax_)
        return userMax_;
    return userMin_ + PelorDualSliderDetail::roundHalfUp(double(userMax_ - userMin_) * (x - realMin_)
                                                         / (realMax_ - realMin_));
}

double PelorDualSlider::toRealValue(int u) const
{
    if (userMin_ >= userMax_ || u <= userMin_)
        return realMin_;
    if (u >= userMax_)
        return realMax_;
    return realMin_ + (realMax_ - realMin_) * double(u - userMin_) / double(userMax_ - userMin_);
}

void PelorDualSlider::setUserRange(int a, int b)
{
    if (a == userMin_ && b == userMax_)
        return;
    userMin_ = a;
    userMax_ = b;
    emit userRangeChanged(a, b);
    // The positions stay but stand for new numbers: 0.5 of 0.0..1.0 is 50 in 0..100 and 100 in
    // 0..200.
    emit leftUserValueChanged(toUserValue(left_));
    emit rightUserValueChanged(toUserValue(right_));
    update();
}

void PelorDualSlider::setRealRange(double a, double b)
{
    if (a == realMin_ && b == realMax_)
        return;
    if (!(a == a) || !(b == b))
        return;
    realMin_ = a;
    realMax_ = b;
    emit realRangeChanged(a, b);
    const double oldLeft = left_;
    const double oldRight = right_;
    // Out of reach, so that both setters store and report.
    left_ = -std::numeric_limits<double>::infinity();
    right_ = std::numeric_limits<double>::infinity();
    // The left setter runs while right_ is infinite, so the gap cannot hold it back; the right one
    // is then kept gap_ above it. The min and max give std::clamp an ordered pair even if a > b.
    setLeftRealValue(std::clamp(oldLeft, std::min(a, b), std::max(a, b)));
    setRightRealValue(std::clamp(oldRight, std::min(a, b), std::max(a, b)));
    update();
}

void PelorDualSlider::emitMoved(double oldLeft, double oldRight)
{
    update();
    if (left_ != oldLeft) {
        emit leftRealValueChanged(left_);
        emit leftUserValueChanged(toUserValue(left_));
    }
    if (right_ != oldRight) {
        emit rightRealValueChanged(right_);
        emit rightUserValueChanged(toUserValue(right_));
    }
}

void PelorDualSlider::setRealGap(double g)
{
    if (!(g == g))
        return;
    gap_ = g;
    const double oldLeft = left_;
    const double oldRight = right_;
    // The right handle gives way first, and the left only if that was not enough: in 0..100 with
    // handles at 85 and 90, a gap of 20 moves right to 100 and then left to 80.
    if (right_ < left_ + g)
        right_ = std::clamp(left_ + g, realMin_, std::max(realMin_, realMax_));
    if (left_ > right_ - g)
        left_ = std::clamp(right_ - g, realMin_, std::max(realMin_, realMax_));
    emitMoved(oldLeft, oldRight);
}

void PelorDualSlider::setUserValues(int a, int b)
{
    const double f = toRealValue(a);
    const double m = toRealValue(b);
    const double oldLeft = left_;
    const double oldRight = right_;
    // Both positions are set before a signal goes out, so the old right one does not limit the new
    // left. The lower value has priority: 95 and 20 in 0..100 with a gap of 10 give 90 and 100.
    left_ = std::max(std::min(f, realMax_ - gap_), realMin_);
    right_ = std::max(std::max(std::min(m, realMax_), realMin_ + gap_), left_ + gap_);
    emitMoved(oldLeft, oldRight);
}

void PelorDualSlider::setLeftUserValue(int u)
{
    // Keeps a position between two whole values: at 0.256, shown as 26, setting 26 does not shift
    // it to 0.26.
    if (u == toUserValue(left_))
        return;
    setLeftRealValue(toRealValue(u));
}

void PelorDualSlider::setRightUserValue(int u)
{
    if (u == toUserValue(right_))
        return;
    setRightRealValue(toRealValue(u));
}

void PelorDualSlider::setLeftRealValue(double x)
{
    if (!(x == x))
        return;
    x = std::max(std::min(x, right_ - gap_), realMin_);
    // No signal without a move, which stops two linked controls from calling each other on.
    if (x == left_)
        return;
    left_ = x;
    emit leftRealValueChanged(x);
    emit leftUserValueChanged(toUserValue(x));
    update();
}

void PelorDualSlider::setRightRealValue(double x)
{
    if (!(x == x))
        return;
    x = std::max(std::min(x, realMax_), left_ + gap_);
    if (x == right_)
        return;
    right_ = x;
    emit rightRealValueChanged(x);
    emit rightUserValueChanged(toUserValue(x));
    update();
}

void PelorDualSlider::setColors(const std::vector<QColor>& colors)
{
    colors_ = colors;
    update();
}

int PelorDualSlider::trackLength() const
{
    // Both handles travel this many pixels, the right one shifted by pixelGap_. With a width of
    // 201, halfHandle() 5 and a gap of 10 it is 180.
    return width() - 1 - 2 * halfHandle() - pixelGap_;
}

// A track without length or a range without extent puts the handles at
// their ends instead of dividing by zero.
int PelorDualSlider::leftCentre() const
{
    const int L = trackLength();
    if (L <= 0 || !(realMax_ > realMin_))
        return halfHandle();
    return halfHandle() + int(std::trunc(L * (left_ - realMin_) / (realMax_ - realMin_)));
}

int PelorDualSlider::rightCentre() const
{
    const int L = trackLength();
    if (L <= 0 || !(realMax_ > realMin_))
        return halfHandle() + pixelGap_ + std::max(L, 0);
    // With a track of 180, a half handle of 5 and a gap of 10, two values at mid-range put the
    // left centre at 95 and the right at 105.
    return halfHandle() + pixelGap_ + int(std::trunc(L * (right_ - realMin_) / (realMax_ - realMin_)));
}

double PelorDualSlider::realAtPixel(int offset) const
{
    const int L = trackLength();
    if (L <= 0)
        return realMin_;
    return double(offset) * (realMax_ - realMin_) / L + realMin_;
}

int PelorDualSlider::gripAt(int x) const
{
    const int h = halfHandle();
    const int t = std::max(5, h);
    const int A = leftCentre();
    const int B = rightCentre();
    if (B - A > handleWidth_) {
        if (std::abs(x - A) < t)
            return LeftHandle;
        if (std::abs(x - B) < t)
            return RightHandle;
        if (A < x && x < B && rangeBar_)
            return Range;
        return None;
    }
    // Handles this close are split at the midpoint, so both can be grabbed: with centres 95 and
    // 105, pixel 100 still takes the left one and 101 the right.
    const int M = (A + B) / 2;
    if (A - t <= x && x <= M)
        return LeftHandle;
    if (M <= x && x <= B + t)
        return RightHandle;
    return None;
}

void PelorDualSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || hovered_ == None)
        return QWidget::mousePressEvent(event);
    dragging_ = true;
    pressed_ = hovered_;
    pressSum_ = left_ + right_;
    lastX_ = qRound(event->localPos().x());
    update();
}

void PelorDualSlider::mouseMoveEvent(QMouseEvent* event)
{
    int x = qRound(event->localPos().x());
    if (!dragging_) {
        if (event->buttons() == Qt::NoButton) {
            const int grip = gripAt(x);
            if (grip != hovered_) {
                hovered_ = grip;
                update();
            }
        }
        return;
    }
    // The button is up but no release came; a made-up one ends the drag by the normal path.
    if (!(event->buttons() & Qt::LeftButton)) {
        const QPointF pos(x, qRound(event->localPos().y()));
        QMouseEvent release(QEvent::MouseButtonRelease, pos, mapToGlobal(pos.toPoint()), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        mouseReleaseEvent(&release);
        return;
    }
    const int h = halfHandle();
    const int lo = h;
    const int hi = std::max(h, width() - 1 - h);
    if (x < lo || x > hi) {
        const int limited = std::clamp(x, lo, hi);
        // Beyond the track the pointer counts as standing at its end; once there, further moves
        // outward are ignored.
        if ((limited == lo && lastX_ <= lo) || (limited == hi && lastX_ >= hi))
            return;
        x = limited;
    }
    if (pressed_ == LeftHandle) {
        setLeftUserValue(toUserValue(realAtPixel(x - h)));
    } else if (pressed_ == RightHandle) {
        setRightUserValue(toUserValue(realAtPixel(x - h - pixelGap_)));
    } else if (pressed_ == Range) {
        const int L = trackLength();
        const double d = L > 0 ? double(x - lastX_) * (realMax_ - realMin_) / L : 0.0;
        const double span = right_ - left_;
        // The leading handle goes first and the other follows at the old span, so the range keeps
        // its width at the ends: 10..30 moved by -15 in 0..100 becomes 0..20.
        if (d < 0) {
            setLeftRealValue(left_ + d);
            setRightRealValue(left_ + span);
        } else if (d > 0) {
            setRightRealValue(right_ + d);
            setLeftRealValue(right_ - span);
        }
    }
    lastX_ = x;
}

void PelorDualSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    // A range drag moves in fractions so that small steps add up; here both ends are snapped to
    // whole user values, before the comparison below.
    if (pressed_ == Range)
        setUserValues(toUserValue(left_), toUserValue(right_));
    pressed_ = None;
    update();
    if (left_ + right_ != pressSum_) {
        pressSum_ = left_ + right_;
        emit editingFinished();
    }
}

void PelorDualSlider::leaveEvent(QEvent* event)
{
    if (hovered_ != None) {
        hovered_ = None;
        update();
    }
    QWidget::leaveEvent(event);
}

void PelorDualSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Pelor::Style::StyleOptionDualSlider option;
    option.initFrom(this);
    option.groove = PelorDualSliderDetail::rampBrush(colors_, option.rect, true);
    option.middle = PelorDualSliderDetail::rampBrush(colors_, option.rect, false);
    option.lowerExtent = halfHandle();
    option.upperExtent = handleWidth_ - halfHandle();
    option.verticalOffset = 0;
    option.lowerPos = leftCentre();
    option.upperPos = rightCentre();
    // Set for a grip on either handle too, not just on the bar between them.
    option.middleHovered = hovered_ != None;
    option.middlePressed = pressed_ != None;
    option.upperHovered = hovered_ == RightHandle;
    option.upperPressed = pressed_ == RightHandle;
    option.lowerHovered = hovered_ == LeftHandle;
    option.lowerPressed = pressed_ == LeftHandle;
    option.handleWidth = handleWidth_;
    option.grooveMargin = int(Pelor::Style::uiScale());
    style()->drawComplexControl(QStyle::ComplexControl(Pelor::Style::CC_DualSlider), &option, &painter, this);
}
