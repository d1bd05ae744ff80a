/*
 * Ties a spin box holding a double to a slider that knows only integer positions, with scale_
 * converting between them. Slider moves go through the scale into setValue, and spin box edits go
 * back through it to place the slider. remembered_ tells the slots whether the spin box's value
 * still has to be reported, at once or by the timer during a drag. The number of positions is
 * fixed when a range is set, from the decimals at that moment, so the working order is
 * setDecimals, a range call, then setValue.
 */
#include "gui/widgets/ParamDbl.h"

#include "gui/style/StyleElements.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/PelorSpinBox.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelor::GUI {

namespace ParamDblDetail {
namespace {

// Adds 0.5 and truncates toward zero (for every sign), saturating at int.
int truncHalfUp(double x)
{
    if (!(x == x))
        return 0;
    // 2.5 gives 3 but -2.5 gives -2, where roundHalfAway gives -3. Clamping comes before the cast,
    // which is undefined for a double outside int.
    const double r = std::trunc(x + 0.5);
    return int(std::clamp(r, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

int positionsFor(int decimals, double length)
{
    const double p = std::pow(10.0, decimals) * length;
    // Two decimals and a length of 1.5 give 150. The upper limit stops one short of the int
    // maximum because the callers add 1 to turn the last position into a step count.
    return int(std::clamp(std::round(p), 0.0, double(std::numeric_limits<int>::max() - 1)));
}

} // namespace
} // namespace ParamDblDetail

// Counts for ParamDbl objects only; Param has its own. Nonzero while a throttled valueChanged is
// being delivered.
int ParamDbl::reporting_ = 0;

int ParamDbl::DrawingScaleBase::valueToSlider(double v) const
{
    // One step would make the divisor below 0, and a span of 1, where min equals max, would make
    // the ratio 0.
    if (sliderSteps == 1 || valueSpan == 1)
        return 0;
    // valueSpan is the length plus 1, taken off again here. For 0..1 with two decimals there are
    // 101 steps and a span of 2, so r is 0.01 and 0.25 sits at position 25.
    const double r = (valueSpan - 1) / double(sliderSteps - 1);
    return ParamDblDetail::truncHalfUp((v - offset) / r);
}

double ParamDbl::DrawingScaleBase::sliderToValue(int p) const
{
    if (sliderSteps == 1)
        return offset;
    const double r = (valueSpan - 1) / double(sliderSteps - 1);
    // Not rounded to the decimals here; OnSliderChanged reads the result back from the spin box.
    return double(p) * r + offset;
}

int NonLinearDbl::valueToSlider(double v) const
{
    // The negated test also turns away a NaN span.
    if (!(valueSpan > 1) || sliderSteps <= 1)
        return 0;
    // Limits the share t to 0..1, so pow gets no negative base and the result stays on the slider.
    const double d = std::max(v, offset) - offset;
    const double t = std::min(valueSpan - 1, d) / (valueSpan - 1);
    // For 0..10 with middle 1 and two decimals the power is 0.2 over 201 steps: value 0.5 gives
    // 200 * 0.05 / 0.2 = 50, the middle gives 100 and the maximum 200.
    return ParamDblDetail::truncHalfUp(double(sliderSteps - 1) * std::min(std::pow(t, power), t / power));
}

double NonLinearDbl::sliderToValue(int p) const
{
    if (sliderSteps <= 1)
        return offset;
    const double s = double(p) / double(sliderSteps - 1);
    // The higher of the two inverses undoes the lower of the two parts above. Position 150 in that
    // example gives 0.75^5 * 10, about 2.37.
    return std::max(std::pow(s, 1.0 / power), power * s) * (valueSpan - 1) + offset;
}

ParamDbl::ParamDbl(QWidget* parent)
    : QWidget(parent)
    , scale_(std::make_unique<DrawingScaleBase>())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ParamDblClass"));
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
    // Maximum holds the caption to its hinted width, so the unit label follows it directly and
    // takes the rest of the row.
    QSizePolicy captionPolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    captionPolicy.setHeightForWidth(label_->sizePolicy().hasHeightForWidth());
    label_->setSizePolicy(captionPolicy);
    header_->addWidget(label_);
    labelSuffix_ = new QLabel(this);
    labelSuffix_->setObjectName(QStringLiteral("labelSuffix"));
    labelSuffix_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header_->addWidget(labelSuffix_);
    spinBox_ = new PelorSpinBoxDbl(this);
    spinBox_->setObjectName(QStringLiteral("spinBox"));
    spinBox_->setSingleStep(0.01);
    spinBox_->setMinimumWidth(style()->pixelMetric(QStyle::PixelMetric(Pelor::Style::PM_ParamSpinBoxWidth)));
    header_->addWidget(spinBox_);
    layout_->addLayout(header_);
    slider_ = new GeneralSlider(this);
    slider_->setObjectName(QStringLiteral("slider"));
    slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setOrientation(Qt::Horizontal);
    layout_->addWidget(slider_);

    connect(spinBox_, &PelorSpinBoxDbl::valueChanged, this, &ParamDbl::OnSpinBoxChanged);
    connect(spinBox_, &PelorSpinBoxDbl::finalizedValue, this, &ParamDbl::OnSpinBoxFinalized);
    connect(slider_, &QSlider::valueChanged, this, &ParamDbl::OnSliderChanged);
    // Delivered later from the event loop, when the slider's own handling is over; the slot
    // therefore reads the spin box instead of relying on the argument.
    connect(slider_, &GeneralSlider::finalizedValue, this, &ParamDbl::OnSliderFinalized, Qt::QueuedConnection);
}

ParamDbl::~ParamDbl()
{
    stopThrottle();
}

double ParamDbl::value() const { return spinBox_->value(); }
double ParamDbl::minimum() const { return spinBox_->minimum(); }
double ParamDbl::maximum() const { return spinBox_->maximum(); }
// A minimum above the maximum moves both: 2 on the range 0..1 gives 2..2.
void ParamDbl::setMinimum(double v) { setRange(v, std::max(v, maximum())); }
void ParamDbl::setMaximum(double v) { setRange(std::min(v, minimum()), v); }
double ParamDbl::singleStep() const { return spinBox_->singleStep(); }
void ParamDbl::setSingleStep(double v) { spinBox_->setSingleStep(v); }
QString ParamDbl::prefix() const { return spinBox_->prefix(); }
void ParamDbl::setPrefix(const QString& text) { spinBox_->setPrefix(text); }
int ParamDbl::decimals() const { return spinBox_->decimals(); }

QString ParamDbl::suffix() const
{
    // The design decides where the unit lives, in the spin box or in the label, and so which
    // separator has to come off.
    if (Pelor::Style::isModernDesign()) {
        const QString s = spinBox_->suffix();
        return s.startsWith(QLatin1Char(' ')) ? s.mid(1) : s;
    }
    return labelSuffix_->text().isEmpty() ? QString() : labelSuffix_->text().mid(2);
}

void ParamDbl::setSuffix(const QString& text)
{
    if (Pelor::Style::isModernDesign()) {
        spinBox_->setSuffix(QLatin1Char(' ') + text);
        labelSuffix_->clear();
    } else {
        labelSuffix_->setText(text.isEmpty() ? QString() : QStringLiteral(", ") + text);
    }
}

void ParamDbl::setDecimals(int n)
{
    n = std::clamp(n, 0, 16);
    spinBox_->setDecimals(n);
    // Replaces a step set earlier, so a custom setSingleStep has to follow this call.
    spinBox_->setSingleStep(std::pow(10.0, -n));
}

void ParamDbl::setText(const QString& text)
{
    label_->setText(text);
}

void ParamDbl::setSpinBoxMinimumWidth(int width)
{
    spinBox_->setMinimumWidth(width);
}

void ParamDbl::setRange(double min, double max)
{
    if (max < min)
        std::swap(min, max);
    {
        // Silenced because the slider may have to pull its position into the new range, and
        // OnSliderChanged would convert that position with the old scale.
        const bool was = slider_->blockSignals(true);
        slider_->setRange(0, ParamDblDetail::positionsFor(decimals(), max - min));
        slider_->blockSignals(was);
    }
    scale_ = std::make_unique<DrawingScaleBase>(slider_->maximum() - slider_->minimum() + 1, max - min + 1, min);
    spinBox_->setRange(min, max);
}

void ParamDbl::setNonLinearRange(double min, double max, double middle)
{
    if (max < min)
        std::swap(min, max);
    middle = std::clamp(middle, min, max);
    {
        const bool was = slider_->blockSignals(true);
        // Twice the distance from min to middle, at the resolution of the decimals: 0..10 with
        // middle 1 and two decimals gives positions 0..200.
        slider_->setRange(0, ParamDblDetail::positionsFor(decimals(), 2 * (middle - min)));
        slider_->blockSignals(was);
    }
    slider_->setInvertedAppearance(true);
    const double span = max - min + 1;
    // The share is taken of the true length, span - 1. Equal bounds give 0 instead of a division
    // by zero, and middlePower turns that into 1.
    const double e = span > 1 ? (middle - min) / (span - 1) : 0.0;
    scale_ = std::make_unique<NonLinearDbl>(slider_->maximum() - slider_->minimum() + 1, span, min, middlePower(e));
    spinBox_->setRange(min, max);
}

// NaN is dropped before anything changes: clamp would let it through, and since it differs from
// every number it would be reported each time. Otherwise the children are set silently and one
// valueChanged follows if the clamped value differs from remembered_.
void ParamDbl::setValue(double v)
{
    // What is remembered and reported is what the spin box can hold.
    if (!(v == v))
        return;
    v = std::clamp(v, minimum(), maximum());
    const double old = remembered_;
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

void ParamDbl::OnSliderChanged(int p)
{
    // Saved because setValue overwrites it. Once restored, it still tells the branches below, and
    // later the timer, what was last reported.
    const double kept = remembered_;
    const bool was = blockSignals(true);
    setValue(scale_->sliderToValue(p));
    blockSignals(was);
    remembered_ = kept;

    const double v = spinBox_->value();
    // With this widget's signals blocked nothing can be reported, so the value is taken over
    // silently and does not surface as a late change.
    if (signalsBlocked()) {
        remembered_ = v;
    } else if (slider_->isDragging()) {
        ticks_ = 0;
        if (!timerId_)
            timerId_ = startTimer(32, Qt::CoarseTimer);
    } else if (v != remembered_) {
        remembered_ = v;
        emit valueChanged(v);
    }
    // The focus moves to the spin box only if the pointer is over the slider, so a change made
    // from elsewhere leaves it alone.
    if (isVisible() && spinBox_->spinBox() && !spinBox_->spinBox()->hasFocus()
        && slider_->rect().contains(slider_->mapFromGlobal(QCursor::pos()))) {
        spinBox_->spinBox()->setFocus(Qt::OtherFocusReason);
        spinBox_->spinBox()->selectAll();
    }
}

void ParamDbl::stopThrottle()
{
    if (timerId_) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void ParamDbl::timerEvent(QTimerEvent* event)
{
    if (!timerId_ || event->timerId() != timerId_) {
        QWidget::timerEvent(event);
        return;
    }
    // The eighth tick passes. OnSliderChanged resets the count, so a slider in steady motion
    // postpones the report.
    if (ticks_++ < 7)
        return;
    ticks_ = 0;
    if (reporting_)
        return;
    const double v = spinBox_->value();
    if (v == remembered_)
        return;
    // Stored first, so a slot calling setValue with this same value causes no second report.
    remembered_ = v;
    ++reporting_;
    emit valueChanged(v);
    --reporting_;
}

void ParamDbl::OnSliderFinalized(int)
{
    const double v = spinBox_->value();
    // Without a running timer there is no throttled change to deliver, and only finalizedValue
    // goes out.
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

void ParamDbl::OnSpinBoxChanged(double v)
{
    const int p = scale_->valueToSlider(v);
    // An edit too small to move the slider ends here with remembered_ unchanged, which leaves
    // valueChanged to OnSpinBoxFinalized.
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

void ParamDbl::OnSpinBoxFinalized(double)
{
    // A drag in progress keeps its timer, and OnSliderFinalized closes it.
    if (slider_->isDragging())
        return;
    stopThrottle();
    const double v = spinBox_->value();
    if (v != remembered_) {
        remembered_ = v;
        emit valueChanged(v);
    }
    emit finalizedValue(v);
}

} // namespace Pelor::GUI
