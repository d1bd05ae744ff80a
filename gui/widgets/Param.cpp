/*
 * Keeps a spin box and a slider on one integer: the spin box holds the value, and scale_
 * translates it to slider positions. User input arrives through the four On... slots, program
 * changes through setValue and the range setters. remembered_ is the value last reported or
 * silently taken over, and comparing the spin box with it decides whether valueChanged is due.
 * During a drag a timer does the reporting, and the finalizing slots stop it before they emit
 * finalizedValue. The range setters size the slider first, because the scale takes its step count
 * from it.
 */
#include "gui/widgets/Param.h"

#include "gui/style/StyleElements.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/CaptionWithoutUnits.h"
#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/PelorSpinBox.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelor::GUI {

// Shared by the Param objects: while one is inside a throttled report, a timer that fires in a
// nested event loop, its own or another's, holds its report back.
int Param::reporting_ = 0;

int roundHalfAway(double x)
{
    // Only NaN differs from itself. It would pass both limit tests below and reach the cast.
    if (!(x == x))
        return 0;
    // 2.5 becomes trunc(3.0) = 3 and -2.5 becomes -3. The limits are tested while r is still a
    // double, because converting an out-of-range double to int is undefined.
    const double r = std::trunc(x >= 0 ? x + 0.5 : x - 0.5);
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}

double middlePower(double e)
{
    // For e = 0.1 the candidates are 0.2 and about 0.30, for e = 0.4 they are 0.8 and about 0.76.
    // The first puts the straight part of the scale at 0.5 for e, the second does so for the
    // curve. With the smaller one the other part is not below 0.5 there, and NonLinear uses the
    // lower part. Above 0.5 the cap gives power 1, a plain straight line.
    e = std::min(e, 0.5);
    // Negated so that NaN ends here too. An e of 0 would give power 0, by which the scale divides.
    if (!(e > 0))
        return 1.0;
    return std::min(2 * e, -std::log(2.0) / std::log(e));
}

// A scale over a single slider position or a single value has nothing to
// spread: every value sits at position 0 and every position means the minimum.
int Param::DrawingScaleBase::valueToSlider(int v) const
{
    if (sliderSteps == 1 || valueSteps == 1)
        return 0;
    // Values per slider position: 101 values over 51 positions give 2, so offset + 30 sits at
    // position 15.
    const double r = double(valueSteps - 1) / double(sliderSteps - 1);
    return roundHalfAway((double(v) - offset) / r);
}

int Param::DrawingScaleBase::sliderToValue(int p) const
{
    if (sliderSteps == 1)
        return offset;
    const double r = double(valueSteps - 1) / double(sliderSteps - 1);
    return roundHalfAway(double(p) * r + offset);
}

int NonLinear::valueToSlider(int v) const
{
    if (valueSteps <= 1 || sliderSteps <= 1)
        return 0;
    // Subtracted as double, since the distance can exceed int. Values outside the range count as
    // its ends, which keeps t within 0..1 for pow.
    const double d = double(std::max(v, offset)) - offset;
    const double t = std::min(double(valueSteps - 1), d) / double(valueSteps - 1);
    // For 0..100 with middle 10 the power is 0.2 and the slider has 21 steps. Value 5 takes the
    // line, 20 * 0.05 / 0.2 = 5; value 24 takes the curve, 20 * 0.24^0.2, about 15.
    return roundHalfAway(double(sliderSteps - 1) * std::min(std::pow(t, power), t / power));
}

int NonLinear::sliderToValue(int p) const
{
    if (sliderSteps <= 1)
        return offset;
    const double s = double(p) / double(sliderSteps - 1);
    // Inverse of valueToSlider: both parts rise, so the lower of the two inverts to the higher of
    // their inverses. In the same example position 15 gives 0.75^5 * 100, rounded to 24.
    return roundHalfAway(std::max(std::pow(s, 1.0 / power), power * s) * double(valueSteps - 1) + offset);
}

Param::Param(QWidget* parent)
    : QWidget(parent)
    , scale_(std::make_unique<DrawingScaleBase>())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ParamClass"));
    resize(250, 48);
    layout_ = new QVBoxLayout(this);
    layout_->setObjectName(QStringLiteral("verticalLayout"));
    layout_->setSpacing(4);
    layout_->setContentsMargins(0, 0, 0, 0);
    header_ = new QHBoxLayout();
    header_->setObjectName(QStringLiteral("horizontalLayout"));
    header_->setSpacing(0);
    header_->setSizeConstraint(QLayout::SetDefaultConstraint);
    header_->setContentsMargins(2, -1, -1, -1);
    label_ = new QLabel(QStringLiteral("TextLabel"), this);
    label_->setObjectName(QStringLiteral("label"));
    QSizePolicy captionPolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    captionPolicy.setHeightForWidth(label_->sizePolicy().hasHeightForWidth());
    label_->setSizePolicy(captionPolicy);
    header_->addWidget(label_);
    labelSuffix_ = new QLabel(this);
    labelSuffix_->setObjectName(QStringLiteral("labelSuffix"));
    // Takes the spare width even when empty, which pushes the spin box to the right edge.
    labelSuffix_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header_->addWidget(labelSuffix_);
    spinBox_ = new PelorSpinBox(this);
    spinBox_->setObjectName(QStringLiteral("spinBox"));
    spinBox_->setMinimumWidth(style()->pixelMetric(QStyle::PixelMetric(Pelor::Style::PM_ParamSpinBoxWidth)));
    header_->addWidget(spinBox_);
    layout_->addLayout(header_);
    slider_ = new GeneralSlider(this);
    slider_->setObjectName(QStringLiteral("slider"));
    slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setOrientation(Qt::Horizontal);
    layout_->addWidget(slider_);

    connect(spinBox_, &PelorSpinBox::valueChanged, this, &Param::OnSpinBoxChanged);
    connect(spinBox_, &PelorSpinBox::finalizedValue, this, &Param::OnSpinBoxFinalized);
    connect(slider_, &QSlider::valueChanged, this, &Param::OnSliderChanged);
    // Queued, so this slot runs from the event loop after the slider code that emitted the signal
    // has returned. The other three run inside the emit.
    connect(slider_, &GeneralSlider::finalizedValue, this, &Param::OnSliderFinalized, Qt::QueuedConnection);
}

Param::~Param()
{
    stopThrottle();
}

int Param::value() const { return spinBox_->value(); }
int Param::minimum() const { return spinBox_->minimum(); }
int Param::maximum() const { return spinBox_->maximum(); }
void Param::setMinimum(int v) { setRange(v, std::max(v, maximum())); }
void Param::setMaximum(int v) { setRange(std::min(v, minimum()), v); }
int Param::singleStep() const { return spinBox_->singleStep(); }
void Param::setSingleStep(int v) { spinBox_->setSingleStep(v); }
QString Param::prefix() const { return spinBox_->prefix(); }
void Param::setPrefix(const QString& text) { spinBox_->setPrefix(text); }

// Strips what setSuffix puts in front: one space in the modern design, the two characters of ", "
// otherwise. Change the two methods together.
QString Param::suffix() const
{
    if (Pelor::Style::isModernDesign()) {
        const QString s = spinBox_->suffix();
        return s.startsWith(QLatin1Char(' ')) ? s.mid(1) : s;
    }
    return labelSuffix_->text().isEmpty() ? QString() : labelSuffix_->text().mid(2);
}

void Param::setSuffix(const QString& text)
{
    if (Pelor::Style::isModernDesign()) {
        spinBox_->setSuffix(QLatin1Char(' ') + text);
        labelSuffix_->clear();
    } else {
        labelSuffix_->setText(text.isEmpty() ? QString() : QStringLiteral(", ") + text);
    }
}

void Param::setText(const QString& text)
{
    label_->setText(captionWithoutUnits(text));
}

void Param::setSliderColors(const QList<QColor>& colors)
{
    const std::vector<QColor> list(colors.begin(), colors.end());
    slider_->setColors(list.data(), int(list.size()));
}

void Param::setSliderColors(const std::vector<QColor>& colors)
{
    slider_->setColors(colors);
}

// Needs min <= max, as std::clamp does, and a slider that already has its new range. The value is
// clamped into the new range and becomes remembered_ at once, so it does not count as unreported:
// 80 moved to the range 100..200 becomes 100 at position 0.
void Param::applyScale(std::unique_ptr<DrawingScaleBase> scale, int min, int max)
{
    scale_ = std::move(scale);
    const int old = spinBox_->value();
    remembered_ = std::clamp(old, min, max);
    spinBox_->setRange(min, max);
    if (spinBox_->value() != remembered_) {
        const bool was = spinBox_->blockSignals(true);
        spinBox_->setValue(remembered_);
        spinBox_->blockSignals(was);
    }
    const bool was = slider_->blockSignals(true);
    slider_->setValue(scale_->valueToSlider(remembered_));
    slider_->blockSignals(was);
}

void Param::setRange(int min, int max)
{
    if (max < min)
        std::swap(min, max);
    // For 10..20 the slider runs 0..10, giving 11 steps for 11 values and a ratio of 1.
    slider_->setRange(0, int(std::min<qint64>(qint64(max) - min, std::numeric_limits<int>::max())));
    applyScale(std::make_unique<DrawingScaleBase>(slider_->maximum() - slider_->minimum() + 1,
                                                  int(std::min<qint64>(qint64(max) - min + 1,
                                                                       std::numeric_limits<int>::max())),
                                                  min),
               min, max);
}

void Param::setNonLinearRange(int min, int max, int middle)
{
    if (max < min)
        std::swap(min, max);
    middle = std::clamp(middle, min, max);
    // Half of the slider then has as many positions as there are values from min to middle: 0..100
    // with middle 10 gives positions 0..20.
    slider_->setRange(0, int(std::min<qint64>(2 * (qint64(middle) - min), std::numeric_limits<int>::max())));
    const double e = max > min ? double(middle - min) / double(max - min) : 0.0;
    applyScale(std::make_unique<NonLinear>(slider_->maximum() - slider_->minimum() + 1,
                                           int(std::min<qint64>(qint64(max) - min + 1,
                                                                std::numeric_limits<int>::max())),
                                           min, middlePower(e)),
               min, max);
}

// Both children are silenced while they are set, so their slots do not run and one valueChanged at
// most leaves here, at the end, when all three are in step.
void Param::setValue(int v)
{
    // What is remembered and reported is what the spin box can show.
    v = std::clamp(v, minimum(), maximum());
    const int old = remembered_;
    remembered_ = v;
    {
        const bool was = spinBox_->blockSignals(true);
        spinBox_->setValue(v);
        spinBox_->blockSignals(was);
    }
    {
        const bool was = slider_->blockSignals(true);
        slider_->setValue(scale_->valueToSlider(v));
        slider_->blockSignals(was);
    }
    if (v != old && !signalsBlocked())
        emit valueChanged(v);
}

void Param::OnSliderChanged(int p)
{
    // setValue would report at once and overwrite remembered_. It is therefore run with this
    // widget's signals blocked and remembered_ is put back, so that the choice below still sees
    // the last reported value.
    const int kept = remembered_;
    const bool was = blockSignals(true);
    setValue(scale_->sliderToValue(p));
    blockSignals(was);
    remembered_ = kept;

    const int v = spinBox_->value();
    if (signalsBlocked()) {
        remembered_ = v;
    } else if (slider_->isDragging()) {
        // Each new position restarts the count, so during a drag the report comes on the eighth
        // tick after the latest move. remembered_ stays behind until then.
        ticks_ = 0;
        if (!timerId_)
            timerId_ = startTimer(32, Qt::CoarseTimer);
    } else if (v != remembered_) {
        remembered_ = v;
        emit valueChanged(v);
    }
    focusSpinBoxAfterSlider();
}

void Param::focusSpinBoxAfterSlider()
{
    if (!isVisible() || !spinBox_->spinBox() || spinBox_->spinBox()->hasFocus())
        return;
    // A slider changed by code while the pointer is elsewhere must not pull the focus into this
    // spin box.
    if (!slider_->rect().contains(slider_->mapFromGlobal(QCursor::pos())))
        return;
    spinBox_->spinBox()->setFocus(Qt::OtherFocusReason);
    spinBox_->spinBox()->selectAll();
}

void Param::stopThrottle()
{
    if (timerId_) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void Param::timerEvent(QTimerEvent* event)
{
    if (!timerId_ || event->timerId() != timerId_) {
        QWidget::timerEvent(event);
        return;
    }
    // Ticks 1 to 7 return here and the eighth goes on, about 256 ms after the count began.
    if (ticks_++ < 7)
        return;
    ticks_ = 0;
    // The count has restarted but remembered_ is untouched, so the change is tried again eight
    // ticks later.
    if (reporting_)
        return;
    const int v = spinBox_->value();
    if (v == remembered_)
        return;
    // Updated before the emit, so a slot that calls back into this widget compares against the new
    // value.
    remembered_ = v;
    ++reporting_;
    emit valueChanged(v);
    --reporting_;
}

void Param::OnSliderFinalized(int)
{
    const int v = spinBox_->value();
    // A running timer means a drag may have left a value unreported; valueChanged then goes out
    // before finalizedValue.
    if (timerId_) {
        stopThrottle();
        if (v != remembered_) {
            remembered_ = v;
            emit valueChanged(v);
        }
    }
    remembered_ = v;
    emit finalizedValue(v);
}

void Param::OnSpinBoxChanged(int v)
{
    const int p = scale_->valueToSlider(v);
    // On a curved scale several values can share a position. Such a change is not reported here;
    // remembered_ keeps the old value and OnSpinBoxFinalized reports it.
    if (p == slider_->value())
        return;
    const bool was = slider_->blockSignals(true);
    slider_->setValue(p);
    slider_->blockSignals(was);
    if (slider_->isDragging())
        return;
    remembered_ = v;
    if (!signalsBlocked())
        emit valueChanged(v);
}

void Param::OnSpinBoxFinalized(int)
{
    // While a drag lasts, the end of the change is announced by OnSliderFinalized.
    if (slider_->isDragging())
        return;
    stopThrottle();
    const int v = spinBox_->value();
    if (v != remembered_) {
        remembered_ = v;
        emit valueChanged(v);
    }
    emit finalizedValue(v);
}

} // namespace Pelor::GUI
