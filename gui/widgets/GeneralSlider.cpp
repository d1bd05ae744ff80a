/*
 * Turns mouse positions into slider values and a list of colours into a gradient brush for the
 * groove. Press, move and release go through valueAtPoint to setValue, while pressed_ holds back
 * finalizedValue until the drag ends; changes made without the mouse are reported through
 * OnValueChanged. The brush depends on the colours, the track length and half the handle's length,
 * so paintGroove must run again after a change to one of them. paintEvent hands the finished brush
 * to the style.
 */
#include "gui/widgets/GeneralSlider.h"

#include "cmm/manager/ManagerProfile.h"
#include "cmm/processing/CMMProcessing.h"
#include "datastorage/planes/PixelFormat.h"
#include "gui/style/StyleElements.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <cmath>
#include <utility>

namespace Pelor::GUI {

namespace GeneralSliderDetail {
namespace {

// Converts 8-bit sRGB colours into the profile of the widget's screen; the
// colours stay as they are when the screen has no profile of its own.
void toScreenColors(std::vector<QColor>& colors, const QWidget* widget)
{
    using Pelor::DataStorage::cManagerCMM_Profile;
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    if (!manager || colors.empty())
        return;
    const QString screenName = cManagerCMM_Profile::ScreenProfileName(widget);
    if (!manager->HasProfile(screenName))
        return;
    // If a profile or the transform cannot be had, the function returns early and the colours stay
    // unconverted.
    CMM::cProfile::ptr_t screen = manager->GetProfile(screenName);
    CMM::cProfile::ptr_t srgb = manager->GetProfile(QStringLiteral("*sRGB"));
    if (!screen || !srgb)
        return;
    const auto format = Pelor::DataStorage::PixelFormat::BGRA8();
    const auto processing = Pelor::DataStorage::createCMMProcessing(format, srgb, format, screen, {});
    if (!processing)
        return;
    for (QColor& c : colors) {
        const QRgb rgb = c.rgb();
        // The byte order follows the BGRA8 format used on both sides: blue, green, red, alpha.
        const uint8_t src[4] = {uint8_t(qBlue(rgb)), uint8_t(qGreen(rgb)), uint8_t(qRed(rgb)), 255};
        uint8_t dst[4] = {src[0], src[1], src[2], 255};
        processing->transform(src, dst, 1);
        c = QColor(dst[2], dst[1], dst[0]);
    }
}

} // namespace
} // namespace GeneralSliderDetail

GeneralSlider::GeneralSlider(QWidget* parent)
    : QSlider(parent)
{
    halfHandle_ = styleHalfHandle();
    // Delivers moves without a pressed button, which the hover test in mouseMoveEvent needs.
    setMouseTracking(true);
    // With tracking off, mouseMoveEvent changes the value but does not report it as final before
    // the release.
    setTracking(false);
    connect(this, &QSlider::valueChanged, this, &GeneralSlider::OnValueChanged);
}

int GeneralSlider::styleHalfHandle() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_SliderLength, &option, this) / 2;
}

void GeneralSlider::OnValueChanged(int)
{
    // setValue also emits valueChanged during a drag; those changes are left to mouseReleaseEvent.
    if (!pressed_)
        emit finalizedValue(value());
}

void GeneralSlider::OnReleasedValue()
{
    if (!pressed_)
        emit finalizedValue(value());
}

void GeneralSlider::setColors(const QColor* colors, int count)
{
    // A negative count is taken as zero, which empties the list and makes the groove transparent.
    colors_.assign(colors, colors + std::max(count, 0));
    GeneralSliderDetail::toScreenColors(colors_, this);
    paintGroove();
    update();
}

void GeneralSlider::setColors(const std::vector<QColor>& colors)
{
    colors_ = colors;
    paintGroove();
    update();
}

int GeneralSlider::trackLength() const
{
    return orientation() == Qt::Horizontal ? width() : height();
}

void GeneralSlider::paintGroove()
{
    if (colors_.empty()) {
        groove_ = QBrush(Qt::transparent);
        return;
    }
    const int L = trackLength();
    const int h = halfHandle_;
    // The gradient runs between the two end positions of the handle's centre, so a colour lies
    // where the handle stands for it. A width of 200 with a half handle of 7 gives 7 to 193.
    // Vertical sliders start at the bottom, where the minimum is.
    QPointF start = orientation() == Qt::Horizontal ? QPointF(h, 0) : QPointF(0, L - h);
    QPointF end = orientation() == Qt::Horizontal ? QPointF(L - h, 0) : QPointF(0, h);
    if (invertedAppearance())
        std::swap(start, end);
    QLinearGradient gradient(start, end);
    const size_t n = colors_.size();
    gradient.setColorAt(0.0, colors_[0]);
    // A single colour fills both ends; the general formula would divide by n - 1 = 0.
    if (n == 1)
        gradient.setColorAt(1.0, colors_[0]);
    else
        for (size_t i = 1; i < n; ++i)
            gradient.setColorAt(double(i) / double(n - 1), colors_[i]);
    groove_ = QBrush(gradient);
}

int GeneralSlider::valueAtPoint(const QPoint& point) const
{
    const int L = trackLength();
    const int h = halfHandle_;
    // The distance in pixels from the minimum's end of the widget. Since y grows downwards, a
    // vertical slider that is not inverted counts from the bottom.
    int position;
    if (orientation() == Qt::Horizontal)
        position = invertedAppearance() ? L - 1 - point.x() : point.x();
    else
        position = invertedAppearance() ? point.y() : L - 1 - point.y();
    // A slider too short for its handle has no track: it stands at its minimum.
    const int span = L - 1 - 2 * h;
    if (span <= 0)
        return minimum();
    // For a width of 215, a half handle of 7 and a range of 0 to 100, the span is 200 and x = 107
    // gives 100 * 100 / 200 = 50. Points beyond the track give values outside the range, which
    // setValue clamps.
    const double v = double(position - h) * double(maximum() - minimum()) / double(span) + minimum();
    // The bound keeps the result within int before it is rounded.
    return qRound(qBound(-2.0e9, v, 2.0e9));
}

bool GeneralSlider::event(QEvent* event)
{
    if (event->type() == QEvent::StyleChange) {
        // Must come before paintGroove, which reads the new half handle.
        halfHandle_ = styleHalfHandle();
        paintGroove();
        update();
    }
    return QSlider::event(event);
}

void GeneralSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Set before setValue, so that OnValueChanged does not report the press as a finished change.
    pressed_ = true;
    setValue(valueAtPoint(event->localPos().toPoint()));
    update();
    event->accept();
}

void GeneralSlider::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->localPos().toPoint();
    if (pressed_) {
        if (event->buttons() & Qt::LeftButton) {
            setValue(valueAtPoint(point));
            if (hasTracking())
                emit finalizedValue(value());
            update();
        } else {
            // The button is up but no release has arrived. A release made here ends the drag, at
            // the current point, by the normal path.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(point), mapToGlobal(point), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            mouseReleaseEvent(&release);
        }
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const bool over = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this)
                          .contains(point);
    if (over != hovered_) {
        hovered_ = over;
        update();
    }
}

void GeneralSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->ignore();
        return;
    }
    // The value is set while pressed_ is still true, so valueChanged is not reported and
    // finalizedValue goes out once, even if the value did not change.
    setValue(valueAtPoint(event->localPos().toPoint()));
    pressed_ = false;
    // Assumed until the next move tests the handle's real rectangle.
    hovered_ = true;
    emit finalizedValue(value());
    update();
}

void GeneralSlider::resizeEvent(QResizeEvent* event)
{
    QSlider::resizeEvent(event);
    paintGroove();
}

void GeneralSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Pelor::Style::StyleOptionGrooveSlider option;
    initStyleOption(&option);
    option.groove = groove_;
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (tickPosition() != NoTicks)
        option.subControls |= QStyle::SC_SliderTickmarks;
    option.activeSubControls = (pressed_ || hovered_) ? QStyle::SC_SliderHandle : QStyle::SC_None;
    if (pressed_)
        option.state |= QStyle::State_Sunken;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

} // namespace Pelor::GUI
