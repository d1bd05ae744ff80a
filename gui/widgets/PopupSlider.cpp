/*
 * Joins a spin box and a popup slider into one control in which the spin box holds the value and
 * the slider mirrors it. An edit in one widget is written to the other with that other widget's
 * signals blocked, so the write does not come back as a new edit, and then goes to the virtual
 * valueChanged. Slider drags take a detour: a timer holds their reports until the slider rests,
 * and finalize sends what is still unreported before calling finalizedValue. remembered_ links
 * these paths, telling the timer and finalize which value needs no further report.
 */
#include "gui/widgets/PopupSlider.h"

#include "gui/style/StyleSetup.h"
#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/PopupDialog.h"

#include <QResizeEvent>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace Pelor::GUI {

// One counter serves every slider of the same instantiation, so a timed report running in one
// holds back timed reports in the others.
template <class SpinBox, class Value>
int tPopupSlider<SpinBox, Value>::reporting_ = 0;

// A scale over a single slider position has nothing to spread: every
// position means the minimum.
template <class SpinBox, class Value>
int tPopupSlider<SpinBox, Value>::DrawingScaleBase::valueToSlider(Value v) const
{
    if (valueSpan == 0)
        return 0;
    // With the range 10 to 60, valueSpan is 50 and sliderSteps 51, so the value 35 gives 25 * 50 /
    // 50 + 0.5 = 25.5, cut to position 25. The clamp comes before the cast because converting a
    // double outside int is undefined.
    const double p = (double(v) - offset) * double(sliderSteps - 1) / double(valueSpan) + 0.5;
    return int(std::clamp(std::trunc(p), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

template <class SpinBox, class Value>
Value tPopupSlider<SpinBox, Value>::DrawingScaleBase::sliderToValue(int p) const
{
    // Keeps the division by sliderSteps - 1 below from dividing by zero.
    if (sliderSteps <= 1)
        return Value(offset);
    const double v = double(p) * double(valueSpan) / double(sliderSteps - 1) + offset;
    // Halves round away from zero on both sides: with offset -5, position 2 gives -3, then -3.5,
    // cut to -3. Adding 0.5 to negatives too would give -2.
    const double r = std::trunc(v >= 0 ? v + 0.5 : v - 0.5);
    return Value(std::clamp(r, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

template <class SpinBox, class Value>
tPopupSlider<SpinBox, Value>::tPopupSlider(QWidget* parent)
    : QWidget(parent)
    , scale_(std::make_unique<DrawingScaleBase>(101, 100, 0))
{
    box_ = new SpinBox(this);
    box_->setPopupMode(true);
    form_ = new PopupDialog(this, false);
    form_->setFixedWidth(200);
    form_->hide();
    auto* layout = new QVBoxLayout(form_);
    layout->setSpacing(0);
    if (Pelor::Style::isModernStyle())
        layout->setContentsMargins(7, 5, 11, 9);
    else
        layout->setContentsMargins(6, 4, 6, 4);
    slider_ = new GeneralSlider(form_);
    slider_->setOrientation(Qt::Horizontal);
    layout->addWidget(slider_);

    setSizePolicy(box_->sizePolicy());
    setFocusPolicy(Qt::WheelFocus);
    setFocusProxy(box_);
    // Runs before the connections are made, so no pure virtual handler can be called while the
    // derived object does not exist yet.
    setRange(0, 100);

    QObject::connect(slider_.data(), &QSlider::valueChanged, this, [this](int p) { onSliderChanged(p); });
    QObject::connect(slider_.data(), &GeneralSlider::finalizedValue, this, [this](int p) {
        finalize(scale_->sliderToValue(p));
    });
    QObject::connect(box_.data(), QOverload<Value>::of(&SpinBox::valueChanged), this,
                     [this](Value v) { onSpinBoxChanged(v); });
    QObject::connect(box_.data(), QOverload<Value>::of(&SpinBox::finalizedValue), this,
                     [this](Value v) { finalize(v); });
    QObject::connect(box_.data(), &SpinBox::showPopup, this, [this] {
        if (form_ && form_->isVisible())
            form_->done(1);
        else
            popUp();
    });
    // Closing the form ends the change whatever the result is: a dismissed popup also finalizes
    // the box's current value and does not bring back the earlier one.
    QObject::connect(form_.data(), &PopupDialog::finished, this, [this](int r) {
        endPopup(r == 1);
        if (box_)
            finalize(box_->value());
    });
}

template <class SpinBox, class Value>
tPopupSlider<SpinBox, Value>::~tPopupSlider()
{
    stopThrottle();
}

template <class SpinBox, class Value>
void tPopupSlider<SpinBox, Value>::stopThrottle()
{
    if (timerId_) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

// Blocks the slider's signals because onSliderChanged would otherwise write the value back into
// the box and report it as an edit.
template <class SpinBox, class Value>
void tPopupSlider<SpinBox, Value>::placeSlider(Value v)
{
    if (!slider_)
        return;
    const bool was = slider_->blockSignals(true);
    slider_->setValue(scale_->valueToSlider(v));
    slider_->blockSignals(was);
}

template <class SpinBox, class Value>
void tPopupSlider<SpinBox, Value>::setValue(Value v)
{
    if (!box_)
        return;
    const bool was = box_->blockSignals(true);
    box_->setValue(v);
    box_->blockSignals(was);
    // Read back from the box, which may have limited v to its range. Marking it as remembered
    // keeps a running throttle timer from reporting a value set by the program.
    remembered_ = box_->value();
    placeSlider(remembered_);
}

template <class SpinBox, class Value>
void tPopupSlider<SpinBox, Value>::setRange(Value min, Value max)
{
    if (max < min)
        std::swap(min, max);
    // The difference is taken in 64 bits because max - min can exceed int. The cap of one below
    // the int maximum leaves room for the step count, which is span + 1.
    const int span = int(std::min<qint64>(qint64(max) - qint64(min), std::numeric_limits<int>::max() - 1));
    if (slider_) {
        const bool was = slider_->blockSignals(true);
        slider_->setRange(0, span);
        slider_->blockSignals(was);
        scale_ = std::make_unique<DrawingScaleBase>(slider_->maximum() - slider_->minimum() + 1, span, int(min));
    }
    if (box_) {
        const bool was = box_->blockSignals(true);
        box_->setRange(min, max);
        box_->blockSignals(was);
    }
}

template <class SpinBox, class Value>
void tPopupSlider<SpinBox, Value>::onSliderChanged(int p)
{
    if (!box_)
        return;
    {
        const bool was = box_->blockSignals(true);
        box_->setValue(scale_->sliderToValue(p));
        box_->blockSignals(was);
    }
    const Value v = box_->value();
    // With signals blocked the value counts as already reported, so no later tick brings it up.
    if (signalsBlocked()) {
        remembered_ = v;
        return;
    }
    if (slider_ && slider_->isDragging()) {
        // Each move restarts the count, so a report waits until the slider has rested for eight
        // ticks of 32 ms, about 256 ms.
        ticks_ = 0;
        if (!timerId_)
            timerId_ = startTimer(32, Qt::CoarseTimer);
        return;
    }
    valueChanged(v);
}

template <class SpinBox, class Value>
void tPopupSlider<SpinBox, Value>::onSpinBoxChanged(Value v)
{
    placeSlider(v);
    if (signalsBlocked())
        remembered_ = v;
    else
        valueChanged(v);
}

template <class SpinBox, class Value>
void tPopupSlider<SpinBox, Value>::finalize(Value v)
{
    placeSlider(v);
    // A running timer means a drag whose last value may be unreported. Dragging from 20 to 35 and
    // letting go at once sends valueChanged(35) and then finalizedValue(35); if a tick had already
    // reported 35, only finalizedValue follows.
    if (timerId_) {
        stopThrottle();
        if (v != remembered_) {
            remembered_ = v;
            valueChanged(v);
        }
    }
    remembered_ = v;
    finalizedValue(v);
}

template <class SpinBox, class Value>
void tPopupSlider<SpinBox, Value>::timerEvent(QTimerEvent* event)
{
    if (!timerId_ || event->timerId() != timerId_) {
        QWidget::timerEvent(event);
        return;
    }
    if (ticks_++ < 7)
        return;
    ticks_ = 0;
    // A tick can arrive here during another report if a handler runs its own event loop.
    // remembered_ stays untouched, so the value is tried again eight ticks later.
    if (reporting_ || !box_)
        return;
    const Value v = box_->value();
    if (v == remembered_)
        return;
    remembered_ = v;
    ++reporting_;
    valueChanged(v);
    --reporting_;
}

template <class SpinBox, class Value>
void tPopupSlider<SpinBox, Value>::popUp()
{
    if (!form_)
        return;
    const QPoint anchor = mapToGlobal(rect().bottomRight());
    const int w = std::max(form_->sizeHint().width(), form_->minimumWidth());
    // Lines the form's right edge up with the control's: with w = 200 and the anchor at x = 500,
    // the form starts at 302 and ends at 501.
    const QPoint point(anchor.x() - w + 2, anchor.y() + 1);
    const QRect geometry = PopupDialog::popupGeometry(point, form_);
    beginPopup();
    form_->move(geometry.topLeft());
    form_->show();
    form_->activateWindow();
    if (slider_)
        slider_->setFocus(Qt::OtherFocusReason);
}

template <class SpinBox, class Value>
void tPopupSlider<SpinBox, Value>::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The box is in no layout, so it has to be stretched over the control by hand.
    if (box_)
        box_->setGeometry(0, 0, width(), height());
}

template <class SpinBox, class Value>
QSize tPopupSlider<SpinBox, Value>::sizeHint() const
{
    return box_ ? box_->sizeHint() : QWidget::sizeHint();
}

template <class SpinBox, class Value>
QSize tPopupSlider<SpinBox, Value>::minimumSizeHint() const
{
    return box_ ? box_->minimumSizeHint() : QWidget::minimumSizeHint();
}

// The member bodies are visible only in this file, so another spin box or value type needs its own
// instantiation here.
template class tPopupSlider<PelorSpinBox, int>;

PopupSlider::PopupSlider(QWidget* parent)
    : tPopupSlider<PelorSpinBox, int>(parent)
{
}

// Undoes the space that setSuffix puts in front: "mm" is stored as " mm" and read back as "mm".
QString PopupSlider::suffix() const
{
    const QString s = spinBox() ? spinBox()->suffix() : QString();
    return s.startsWith(QLatin1Char(' ')) ? s.mid(1) : s;
}

void PopupSlider::setSuffix(const QString& text)
{
    if (spinBox())
        spinBox()->setSuffix(QLatin1Char(' ') + text);
}

QString PopupSlider::prefix() const { return spinBox() ? spinBox()->prefix() : QString(); }
void PopupSlider::setPrefix(const QString& text) { if (spinBox()) spinBox()->setPrefix(text); }
QString PopupSlider::cleanText() const { return spinBox() ? spinBox()->cleanText() : QString(); }
// The box is held by a QPointer that turns null when the box is deleted; these accessors then give
// 0 or an empty result.
int PopupSlider::minimum() const { return spinBox() ? spinBox()->minimum() : 0; }
void PopupSlider::setMinimum(int v) { if (spinBox()) spinBox()->setMinimum(v); }
int PopupSlider::maximum() const { return spinBox() ? spinBox()->maximum() : 0; }
void PopupSlider::setMaximum(int v) { if (spinBox()) spinBox()->setMaximum(v); }
int PopupSlider::singleStep() const { return spinBox() ? spinBox()->singleStep() : 0; }

// Both widgets get the step, since one slider position stands for one value and arrow keys should
// move equally far in either.
void PopupSlider::setSingleStep(int v)
{
    if (spinBox())
        spinBox()->setSingleStep(v);
    if (slider())
        slider()->setSingleStep(v);
}

Qt::Alignment PopupSlider::alignment() const { return spinBox() ? spinBox()->alignment() : Qt::Alignment(); }
void PopupSlider::setAlignment(Qt::Alignment a) { if (spinBox()) spinBox()->setAlignment(a); }

} // namespace Pelor::GUI
