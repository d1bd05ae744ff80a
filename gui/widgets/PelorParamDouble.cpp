#include "gui/widgets/PelorParamDouble.h"

#include "gui/widgets/CaptionWithoutUnits.h"
#include "gui/widgets/PelorSlider.h"

#include <QDoubleSpinBox>
#include <QLabel>

#include <algorithm>
#include <cmath>

PelorParamDouble::PelorParamDouble(QWidget* parent)
    : QFrame(parent)
{
    form_.build(this, QStringLiteral("PelorParamDoubleClass"), QStringLiteral("vboxLayout"), new QDoubleSpinBox());
    step_ = form_.slider->singleStep();
    lastEmitted_ = form_.slider->value();
    form_.slider->setDoubleRange(spinBox()->minimum(), spinBox()->maximum());
    endEditing_.setSingleShot(true);
    endEditing_.setInterval(250);
    QDoubleSpinBox* box = spinBox();
    connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), form_.slider,
            &Pelor::GUI::SkinnedSlider::setDoubleValue);
    connect(form_.slider, &Pelor::GUI::SkinnedSlider::valueDoubleChanged, box, &QDoubleSpinBox::setValue);
    connect(box, &QAbstractSpinBox::editingFinished, this, &PelorParamDouble::ParamBoxEndEditing);
    connect(form_.slider, &PelorSlider::calculateNowSignal, this, &PelorParamDouble::ParamBoxEndEditing);
    connect(&endEditing_, &QTimer::timeout, this, &PelorParamDouble::ParamBoxEndEditing);
    connect(form_.slider, &QSlider::valueChanged, this, &PelorParamDouble::sliderValueChanged);
}

QDoubleSpinBox* PelorParamDouble::spinBox() const
{
    return static_cast<QDoubleSpinBox*>(form_.paramBox);
}

int PelorParamDouble::value() const { return form_.slider->value(); }
double PelorParamDouble::doubleValue() const { return form_.slider->doubleValue(); }

void PelorParamDouble::setIntValue(int p)
{
    p = std::clamp(p, form_.slider->minimum(), form_.slider->maximum());
    const bool moves = p != form_.slider->value();
    if (moves) {
        const bool was = form_.slider->blockSignals(true);
        form_.slider->setValue(p);
        form_.slider->blockSignals(was);
    }
    {
        const bool was = spinBox()->blockSignals(true);
        spinBox()->setValue(form_.slider->doubleValue());
        spinBox()->blockSignals(was);
    }
    if (!moves)
        return;
    lastEmitted_ = p;
    if (!signalsBlocked())
        emit sliderChanged(p);
}

void PelorParamDouble::setDoubleValue(double x)
{
    setIntValue(form_.slider->toSliderValue(x));
}

void PelorParamDouble::updateSingleStep()
{
    QDoubleSpinBox* box = spinBox();
    const int positions = form_.slider->maximum() - form_.slider->minimum();
    if (box->decimals() <= 0 || positions <= 0) {
        box->setSingleStep(1);
        return;
    }
    box->setSingleStep((box->maximum() - box->minimum()) * (step_ > 0 ? step_ : 1) / positions);
}

void PelorParamDouble::setRange(int decimals, double min, double max)
{
    if (max < min)
        std::swap(min, max);
    {
        const bool a = spinBox()->blockSignals(true);
        const bool b = form_.slider->blockSignals(true);
        spinBox()->setDecimals(decimals < 0 ? 2 : decimals);
        spinBox()->setRange(min, max);
        form_.slider->setDoubleRange(min, max);
        spinBox()->blockSignals(a);
        form_.slider->blockSignals(b);
    }
    updateSingleStep();
    lastEmitted_ = form_.slider->minimum() - 1;
}

void PelorParamDouble::setSteps(int n)
{
    step_ = n;
    form_.slider->setSingleStep(n);
    updateSingleStep();
}

void PelorParamDouble::setText(const QString& text)
{
    form_.label->setText(Pelor::GUI::captionWithoutUnits(text));
}

void PelorParamDouble::setSuffix(const QString& units)
{
    spinBox()->setSuffix(QLatin1Char(' ') + units);
    form_.labelSuffix->clear();
}

void PelorParamDouble::setEndEditingDelay(int ms)
{
    endEditing_.setInterval(ms);
}

void PelorParamDouble::sliderValueChanged(int p)
{
    if (quiet())
        return;
    emit sliderChanged(p);
    if (Pelor::GUI::wantsSpinBoxFocus(this, spinBox(), form_.slider))
        Pelor::GUI::giveSpinBoxFocus(spinBox());
    if (sender() == form_.slider && endEditing_.interval() >= 90)
        endEditing_.start();
}

void PelorParamDouble::ParamBoxEndEditing()
{
    int p = form_.slider->toSliderValue(spinBox()->value());
    if (p == lastEmitted_)
        return;
    if (step_ > 0)
        p = int(std::floor(float(p) / float(step_) + 0.5f)) * step_;
    form_.slider->setValue(p);
    // Remember the position the slider took: a step rounded past the range
    // is clamped like the report.
    lastEmitted_ = form_.slider->value();
    calculateNowSignal();
}

void PelorParamDouble::calculateNowSignal()
{
    endEditing_.stop();
    if (quiet())
        return;
    const double d = form_.slider->doubleValue();
    emit valueChanged(form_.slider->value());
    emit valueChanged(d);
    emit valueChanged(QString("%1").arg(d, 0, 'g', -1));
}
