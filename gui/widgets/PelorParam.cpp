#include "gui/widgets/PelorParam.h"

#include "gui/widgets/CaptionWithoutUnits.h"
#include "gui/widgets/PelorSlider.h"

#include <QLabel>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

PelorParam::PelorParam(QWidget* parent)
    : QFrame(parent)
{
    form_.build(this, QStringLiteral("PelorParamClass"), QStringLiteral("pelorParamLayout"), new QSpinBox());
    step_ = form_.slider->singleStep();
    lastEmitted_ = form_.slider->value();
    // A named child, so that an end of editing still to come can be seen
    // among the widget's children.
    endEditing_.setParent(this);
    endEditing_.setObjectName(QStringLiteral("endEditingTimer"));
    endEditing_.setSingleShot(true);
    endEditing_.setInterval(250);
    QSpinBox* box = spinBox();
    connect(box, QOverload<int>::of(&QSpinBox::valueChanged), form_.slider, &Pelor::GUI::SkinnedSlider::setValue);
    connect(box, &QAbstractSpinBox::editingFinished, this, &PelorParam::ParamBoxEndEditing);
    connect(form_.slider, &PelorSlider::calculateNowSignal, this, &PelorParam::ParamBoxEndEditing);
    connect(form_.slider, &QSlider::valueChanged, this, &PelorParam::sliderValueChanged);
    connect(&endEditing_, &QTimer::timeout, this, &PelorParam::ParamBoxEndEditing);
}

QSpinBox* PelorParam::spinBox() const
{
    return static_cast<QSpinBox*>(form_.paramBox);
}

int PelorParam::value() const { return form_.slider->value(); }
double PelorParam::doubleValue() const { return form_.slider->doubleValue(); }

void PelorParam::setValue(int v)
{
    v = std::clamp(v, spinBox()->minimum(), spinBox()->maximum());
    if (v == form_.slider->value())
        return;
    {
        const bool was = spinBox()->blockSignals(true);
        spinBox()->setValue(v);
        spinBox()->blockSignals(was);
    }
    {
        const bool was = form_.slider->blockSignals(true);
        form_.slider->setValue(v);
        form_.slider->blockSignals(was);
    }
    lastEmitted_ = v;
    if (!signalsBlocked())
        emit sliderChanged(v);
}

void PelorParam::setValue(double v)
{
    setValue(form_.slider->toSliderValue(v));
}

void PelorParam::setRange(int min, int max)
{
    if (max < min)
        std::swap(min, max);
    const int previous = value();
    {
        const bool a = spinBox()->blockSignals(true);
        const bool b = form_.slider->blockSignals(true);
        spinBox()->setRange(min, max);
        form_.slider->setRange(min, max);
        spinBox()->blockSignals(a);
        form_.slider->blockSignals(b);
    }
    setValue(std::clamp(previous, min, max));
    lastEmitted_ = form_.slider->minimum() - 1;
}

void PelorParam::setRangeDbl(int min, int max, double dmin, double dmax)
{
    setRange(min, max);
    if (dmin == 0.0 && dmax == 0.0)
        return;
    const bool was = form_.slider->blockSignals(true);
    form_.slider->setDoubleRange(dmin, dmax);
    form_.slider->blockSignals(was);
    lastEmitted_ = form_.slider->minimum() - 1;
}

void PelorParam::setSteps(int n)
{
    step_ = n;
    const bool a = spinBox()->blockSignals(true);
    const bool b = form_.slider->blockSignals(true);
    spinBox()->setSingleStep(n);
    form_.slider->setSingleStep(n);
    spinBox()->blockSignals(a);
    form_.slider->blockSignals(b);
}

void PelorParam::setText(const QString& text)
{
    form_.label->setText(Pelor::GUI::captionWithoutUnits(text));
}

void PelorParam::setSuffix(const QString& units)
{
    spinBox()->setSuffix(QLatin1Char(' ') + units);
    form_.labelSuffix->clear();
}

void PelorParam::setEndEditingDelay(int ms)
{
    endEditing_.setInterval(ms);
}

void PelorParam::sliderValueChanged(int v)
{
    {
        const bool was = spinBox()->blockSignals(true);
        spinBox()->setValue(v);
        spinBox()->blockSignals(was);
    }
    if (quiet())
        return;
    if (Pelor::GUI::wantsSpinBoxFocus(this, spinBox(), form_.slider))
        QTimer::singleShot(0, this, &PelorParam::setSpinBoxFocus);
    if (sender() == form_.slider && endEditing_.interval() >= 90)
        endEditing_.start();
    emit sliderChanged(v);
}

void PelorParam::setSpinBoxFocus()
{
    Pelor::GUI::giveSpinBoxFocus(spinBox());
}

void PelorParam::ParamBoxEndEditing()
{
    int v = spinBox()->value();
    if (v == lastEmitted_)
        return;
    if (step_ > 0)
        v = int(std::floor(float(v) / float(step_) + 0.5f)) * step_;
    {
        const bool a = form_.slider->blockSignals(true);
        const bool b = spinBox()->blockSignals(true);
        form_.slider->setValue(v);
        spinBox()->setValue(v);
        form_.slider->blockSignals(a);
        spinBox()->blockSignals(b);
    }
    // What is remembered is what the controls hold: a step rounded past the
    // range is clamped like the report.
    lastEmitted_ = form_.slider->value();
    calculateNowSignal();
}

void PelorParam::calculateNowSignal()
{
    endEditing_.stop();
    if (quiet())
        return;
    const int v = form_.slider->value();
    emit valueChanged(form_.slider->doubleValue());
    emit valueChanged(v);
    emit valueChanged(QString::number(v));
}
