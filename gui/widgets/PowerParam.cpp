/*
 * Keeps a spin box and a slider in step, where the slider scale is either linear or, with a usable
 * knee, fine below it and increasingly coarse above. The spin box holds the value;
 * toSliderPosition and fromSliderPosition translate between the two, and whichever widget is
 * written to has its signals blocked. User changes emit sliderChanged at once, while valueChanged
 * waits for ParamBoxEndEditing, reached through the end of editing, the slider's own signal or the
 * endEditing_ timer. lastEmitted_ keeps that step from announcing the same value twice.
 */
#include "gui/widgets/PowerParam.h"

#include "gui/widgets/CaptionWithoutUnits.h"
#include "gui/widgets/PelorSlider.h"

#include <QLabel>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>

namespace PowerParamDetail {
namespace {

// Rounds halves upward, so -2.5 becomes -2. NaN gives 0, and values beyond int are pinned to its
// limits because casting them would be undefined.
int roundFloat(float x)
{
    const float r = std::floor(x + 0.5f);
    if (!(r == r))
        return 0;
    if (r >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= float(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}

} // namespace
} // namespace PowerParamDetail

PowerParam::PowerParam(QWidget* parent)
    : QFrame(parent)
{
    form_.build(this, QStringLiteral("PowerParamClass"), QStringLiteral("vboxLayout"), new QSpinBox());
    endEditing_.setSingleShot(true);
    endEditing_.setInterval(250);
    sliderMax_ = spinBox()->maximum() - spinBox()->minimum();
    form_.slider->setRange(0, sliderMax_);
    placeSlider();
    lastEmitted_ = spinBox()->value();
    connect(spinBox(), QOverload<int>::of(&QSpinBox::valueChanged), this, &PowerParam::sboxChanged);
    connect(form_.slider, &QSlider::valueChanged, this, &PowerParam::lineChanged);
    connect(spinBox(), &QAbstractSpinBox::editingFinished, this, &PowerParam::ParamBoxEndEditing);
    connect(form_.slider, &PelorSlider::calculateNowSignal, this, &PowerParam::ParamBoxEndEditing);
    connect(&endEditing_, &QTimer::timeout, this, &PowerParam::ParamBoxEndEditing);
}

// The cast holds because the constructor hands a QSpinBox to build as the parameter box.
QSpinBox* PowerParam::spinBox() const
{
    return static_cast<QSpinBox*>(form_.paramBox);
}

int PowerParam::value() const { return spinBox()->value(); }

int PowerParam::toSliderPosition(int v) const
{
    const float a = float(v) - float(spinBox()->minimum());
    const float K = float(knee_);
    if (knee_ <= 0)
        return PowerParamDetail::roundFloat(a);
    if (a <= K)
        return PowerParamDetail::roundFloat(10 * a);
    const float R = float(spinBox()->maximum()) - float(spinBox()->minimum());
    float h = K, c = K, d = K;
    // Finds the segment from d / 2 to d that contains a; it covers the slider units c - h to c.
    // For the range 0 to 1000 with knee 100, a = 300 stops at d = 400, h = 25, c = 175, giving 10
    // * (100 * 25 / 200 + 150) = 1625.
    while (d < a) {
        h = h / 2;
        c = c + h;
        d = 2 * d;
    }
    // The halved lengths only approach 2 * K, so the last segment is stretched to end there. In
    // the same range 1000 thus lands on 2000, the slider's maximum.
    const float endValue = R <= d ? R : d;
    const float endUnit = R <= d ? 2 * K : c;
    return PowerParamDetail::roundFloat(10 * ((a - d / 2) * (endUnit - (c - h)) / (endValue - d / 2) + (c - h)));
}

int PowerParam::fromSliderPosition(int p) const
{
    const int K = knee_;
    int a;
    if (K <= 0) {
        a = p;
    } else if (p <= 10 * K) {
        a = (p + 5) / 10;
    } else {
        const float q = float(p) / 10;
        const float R = float(spinBox()->maximum()) - float(spinBox()->minimum());
        float h = float(K), c = float(K), d = float(K);
        // Runs the same segments by slider units: 1625 gives q = 162.5, stops at d = 400 and
        // yields 12.5 * 200 / 25 + 200 = 300. Any change to the segments has to be made in both
        // functions.
        while (c < q && d < R) {
            h = h / 2;
            c = c + h;
            d = 2 * d;
        }
        const float endValue = R <= d ? R : d;
        const float endUnit = R <= d ? 2.0f * K : c;
        a = PowerParamDetail::roundFloat((q - (c - h)) * (endValue - d / 2) / (endUnit - (c - h)) + d / 2);
    }
    return a + spinBox()->minimum();
}

// Several values can share a position above the knee: with the range 0 to 1000 and knee 100, 801
// and 802 both sit at 1876. Without the block, lineChanged would turn 801 into 802.
void PowerParam::placeSlider()
{
    const bool was = form_.slider->blockSignals(true);
    form_.slider->setValue(toSliderPosition(spinBox()->value()));
    form_.slider->blockSignals(was);
}

void PowerParam::setValue(int v)
{
    v = std::clamp(v, spinBox()->minimum(), spinBox()->maximum());
    if (v == spinBox()->value())
        return;
    {
        const bool was = spinBox()->blockSignals(true);
        spinBox()->setValue(v);
        spinBox()->blockSignals(was);
    }
    placeSlider();
    // Counts as announced, so a later end of editing does not emit valueChanged for a value set by
    // the program.
    lastEmitted_ = v;
    if (!quiet())
        emit sliderChanged(v);
}

void PowerParam::setRange(int min, int max, int knee)
{
    if (max < min)
        std::swap(min, max);
    const qint64 K = qint64(knee) - min;
    // The knee is used only if the upper part is more than 10 units longer than the lower one. 0
    // to 1000 with knee 100 passes and gets 2000 positions; 0 to 200 fails, as 110 is not below
    // 100, and stays linear.
    if (K > 10 && K + 10 < qint64(max) - knee && 20 * K <= std::numeric_limits<int>::max()) {
        knee_ = int(K);
        sliderMax_ = int(20 * K);
    } else {
        knee_ = 0;
        sliderMax_ = int(std::min<qint64>(qint64(max) - min, std::numeric_limits<int>::max()));
    }
    const int previous = spinBox()->value();
    {
        const bool a = spinBox()->blockSignals(true);
        const bool b = form_.slider->blockSignals(true);
        spinBox()->setRange(min, max);
        form_.slider->setRange(0, sliderMax_);
        form_.slider->blockSignals(b);
        const int clamped = std::clamp(previous, min, max);
        // If 80 is cut to 50 by a new range 0 to 50, nothing is emitted here, but lastEmitted_
        // becomes -1, so the next ParamBoxEndEditing takes 50 as new.
        if (clamped != previous) {
            spinBox()->setValue(clamped);
            lastEmitted_ = min - 1;
        }
        spinBox()->blockSignals(a);
    }
    placeSlider();
}

void PowerParam::setText(const QString& text)
{
    form_.label->setText(Pelor::GUI::captionWithoutUnits(text));
}

void PowerParam::setSuffix(const QString& units)
{
    spinBox()->setSuffix(QLatin1Char(' ') + units);
    if (!form_.labelSuffix->text().isEmpty())
        form_.labelSuffix->clear();
}

void PowerParam::setEndEditingDelay(int ms)
{
    endEditing_.setInterval(ms);
}

void PowerParam::sboxChanged(int)
{
    placeSlider();
    if (quiet())
        return;
    // Each change restarts the timer, so valueChanged follows the last one. A delay under 90 ms
    // leaves the timer unused.
    if (endEditing_.interval() >= 90)
        endEditing_.start();
    emit sliderChanged(spinBox()->value());
}

void PowerParam::lineChanged(int p)
{
    {
        // If the box answered, sboxChanged would pull the slider to the value's exact position,
        // for instance from 14 back to 10 below the knee.
        const bool was = spinBox()->blockSignals(true);
        spinBox()->setValue(fromSliderPosition(p));
        spinBox()->blockSignals(was);
    }
    if (quiet())
        return;
    if (Pelor::GUI::wantsSpinBoxFocus(this, spinBox(), form_.slider))
        QTimer::singleShot(0, this, &PowerParam::setSpinBoxFocus);
    if (endEditing_.interval() >= 90)
        endEditing_.start();
    emit sliderChanged(spinBox()->value());
}

void PowerParam::setSpinBoxFocus()
{
    Pelor::GUI::giveSpinBoxFocus(spinBox());
}

void PowerParam::ParamBoxEndEditing()
{
    const int v = spinBox()->value();
    if (v == lastEmitted_)
        return;
    // Recorded even when quiet, so a change made while disabled is not announced later.
    lastEmitted_ = v;
    if (quiet())
        return;
    endEditing_.stop();
    emit valueChanged(v);
}
