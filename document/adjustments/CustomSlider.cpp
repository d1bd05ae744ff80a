/*
 * Keeps a slider, a spin box and m_value in step through one piecewise-linear mapping between
 * slider positions and values. Whichever control the user moves writes m_value and then sets the
 * other control with its signals blocked, so an edit does not echo back. Spin box edits emit
 * valueChanged at once, while slider moves only store the value, which onReleaseSlider then emits.
 */
#include "document/adjustments/CustomSlider.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

CustomSlider::CustomSlider(QWidget* parent) : QWidget(parent)
{
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, kSteps);
    m_slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spin = new QDoubleSpinBox(this);
    m_spin->setRange(-kLimit, kLimit);
    m_spin->setDecimals(2);
    m_spin->setSingleStep(0.01);
    m_spin->setMinimumSize(80, 20);
    m_spin->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_spin->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_caption = new QLabel(QCoreApplication::translate("Exposure", "Exposure"), this);
    m_caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(2, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_caption);
    row->addWidget(m_spin);
    column->addLayout(row);
    column->addWidget(m_slider);

    connect(m_slider, &QSlider::valueChanged, this, &CustomSlider::onSliderValueCD);
    connect(m_slider, &QSlider::sliderReleased, this, &CustomSlider::onReleaseSlider);
    connect(m_spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &CustomSlider::onSpinBoxValueCD);
    // A new slider stands at position 0, which means -20; this brings it to the middle and, as
    // setValue blocks both controls, emits nothing.
    setValue(0.0);
}

// Interpolates within the segment that holds p: 1250 gives -20 + 17 * 1250 / 2500 = -11.5, and
// 6250 gives 3 * 1250 / 2500 = 1.5. positionOfValue inverts the same four segments, so the two
// must change together.
double CustomSlider::valueOfPosition(int p)
{
    p = std::clamp(p, 0, kSteps);
    const int mid = kSteps / 2;
    if (p <= kLowBreak)
        return -kLimit + (kLimit - kFine) * double(p) / kLowBreak;
    if (p <= mid)
        return -kFine + kFine * double(p - kLowBreak) / (mid - kLowBreak);
    if (p <= kHighBreak)
        return kFine * double(p - mid) / (kHighBreak - mid);
    return kFine + (kLimit - kFine) * double(p - kHighBreak) / (kSteps - kHighBreak);
}

int CustomSlider::positionOfValue(double v)
{
    // NaN would pass through clamp and has no defined conversion to int. Infinities also become 0
    // here, not the nearer limit.
    if (!std::isfinite(v))
        v = 0.0;
    v = std::clamp(v, -kLimit, kLimit);
    const int mid = kSteps / 2;
    double p;
    if (v <= -kFine)
        p = kLowBreak * (v + kLimit) / (kLimit - kFine);
    else if (v <= 0.0)
        p = kLowBreak + (mid - kLowBreak) * (v + kFine) / kFine;
    else if (v <= kFine)
        p = mid + (kHighBreak - mid) * v / kFine;
    else
        p = kHighBreak + (kSteps - kHighBreak) * (v - kFine) / (kLimit - kFine);
    // Truncated, with a hair of slack so exact break values land on their
    // positions despite rounding.
    return std::clamp(int(p + 1e-9), 0, kSteps);
}

void CustomSlider::setValue(double v)
{
    if (!std::isfinite(v))
        v = 0.0;
    m_value = std::clamp(v, -kLimit, kLimit);
    {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(positionOfValue(m_value));
    }
    const QSignalBlocker blocker(m_spin);
    m_spin->setValue(m_value);
}

void CustomSlider::onSliderValueCD(int sliderValue)
{
    m_value = valueOfPosition(sliderValue);
    // Unblocked, the spin box would call onSpinBoxValueCD, which emits during the drag and
    // replaces m_value with the rounded number. Position 6251 shows as 1.50, but m_value keeps
    // 1.5012 and the release reports that.
    const QSignalBlocker blocker(m_spin);
    m_spin->setValue(m_value);
}

void CustomSlider::onReleaseSlider()
{
    emit valueChanged(m_value);
}

void CustomSlider::onSpinBoxValueCD(double spinBoxValue)
{
    m_value = spinBoxValue;
    {
        // Typing 0.01 puts the slider at 5008, which maps back to 0.0096; without the blocker
        // onSliderValueCD would store that in m_value.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(positionOfValue(spinBoxValue));
    }
    emit valueChanged(spinBoxValue);
}
