#include "gui/widgets/SkinnedSlider.h"

#include <cmath>
#include <limits>

namespace Pelor::GUI {

namespace SkinnedSliderDetail {
namespace {

// floor(x + 0.5), saturated to int so that a far-off double cannot overflow.
int roundHalfUp(double x)
{
    const double r = std::floor(x + 0.5);
    if (!(r == r))
        return 0;
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}

} // namespace
} // namespace SkinnedSliderDetail

SkinnedSlider::SkinnedSlider(QWidget* parent)
    : QSlider(parent)
{
}

void SkinnedSlider::setDoubleRange(double min, double max)
{
    dmin_ = min;
    dmax_ = max;
}

double SkinnedSlider::toDoubleValue(int i) const
{
    if (minimum() == maximum() || dmin_ == dmax_)
        return i;
    return double(i - minimum()) * (dmax_ - dmin_) / double(maximum() - minimum()) + dmin_;
}

double SkinnedSlider::doubleValue() const
{
    if (dmin_ == dmax_)
        return 0.0;
    return toDoubleValue(value());
}

int SkinnedSlider::toSliderValue(double x) const
{
    using SkinnedSliderDetail::roundHalfUp;
    if (minimum() == maximum() || dmin_ == dmax_)
        return roundHalfUp(x);
    const double offset = (x - dmin_) * double(maximum() - minimum()) / (dmax_ - dmin_);
    return roundHalfUp(double(minimum()) + std::floor(offset + 0.5));
}

void SkinnedSlider::setValue(int v)
{
    if (v == value())
        return;
    QSlider::setValue(v);
    if (hasDoubleRange())
        emit valueDoubleChanged(doubleValue());
}

void SkinnedSlider::setDoubleValue(double x)
{
    if (!hasDoubleRange())
        return;
    const int p = toSliderValue(x);
    if (p == value())
        return;
    QSlider::setValue(p);
    emit valueDoubleChanged(doubleValue());
}

void SkinnedSlider::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    if (change != SliderRangeChange)
        emit valueDoubleChanged(doubleValue());
}

} // namespace Pelor::GUI
