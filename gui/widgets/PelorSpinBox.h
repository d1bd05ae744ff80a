/*
 * Wraps one Qt spin box in a plain widget and decides when its changes are passed on. The inner
 * box's signals end in onInnerValue and onEditingFinished: the first either reports at once or
 * leaves the value to a timer, and timerEvent or the second delivers what is pending. lastValue_
 * and lastFinal_ remember what was reported and are updated before the report goes out, so a value
 * already known is dropped. The reports are pure virtual calls, which the two concrete classes
 * implement as Qt signals.
 */
#pragma once

// Spin boxes that hold back value notifications while the user types: a
// typed change is reported about a quarter second after the last keystroke
// (the eighth tick of a 32 ms timer), a change made any other way at once,
// and the end of editing (Return or focus loss) reports the value once more
// as final. Values set by code are never reported.
//
// tPelorSpinBox is the shared body over QSpinBox/int and QDoubleSpinBox/double;
// PelorSpinBox and PelorSpinBoxDbl carry the signals.

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

// Qt's moc does not support Q_OBJECT in templates, so this class can declare no signals or slots
// of its own. It connects through lambdas and leaves signals and properties to the concrete
// classes.
template <class SpinBox, class Value>
class tPelorSpinBox : public QWidget {
public:
    explicit tPelorSpinBox(QWidget* parent = nullptr);
    ~tPelorSpinBox() override;

    SpinBox* spinBox() const { return box_.data(); }

    void setKeyboardTracking(bool on);
    bool keyboardTracking() const { return keyboardTracking_; }
    // The down button opens a popup (showPopup) instead of stepping.
    void setPopupMode(bool on);
    bool popupMode() const { return popupMode_; }

    // box_ becomes null if the inner box is destroyed first. The getters then return a neutral
    // value and the setters do nothing.
    Value value() const { return box_ ? box_->value() : Value(); }
    Value minimum() const { return box_ ? box_->minimum() : Value(); }
    Value maximum() const { return box_ ? box_->maximum() : Value(); }
    Value singleStep() const { return box_ ? box_->singleStep() : Value(); }
    QString prefix() const { return box_ ? box_->prefix() : QString(); }
    QString suffix() const { return box_ ? box_->suffix() : QString(); }
    QString cleanText() const { return box_ ? box_->cleanText() : QString(); }
    Qt::Alignment alignment() const { return box_ ? box_->alignment() : Qt::Alignment(); }
    QAbstractSpinBox::ButtonSymbols buttonSymbols() const
    {
        return box_ ? box_->buttonSymbols() : QAbstractSpinBox::UpDownArrows;
    }
    void setMinimum(Value v) { if (box_) box_->setMinimum(v); }
    void setMaximum(Value v) { if (box_) box_->setMaximum(v); }
    // A range that excludes the current value makes Qt's box clamp it, and that change passes
    // through onInnerValue like any other.
    void setRange(Value a, Value b) { if (box_) box_->setRange(a, b); }
    void setSingleStep(Value v) { if (box_) box_->setSingleStep(v); }
    void setPrefix(const QString& t) { if (box_) box_->setPrefix(t); }
    void setSuffix(const QString& t) { if (box_) box_->setSuffix(t); }
    void setAlignment(Qt::Alignment a) { if (box_) box_->setAlignment(a); }
    void setButtonSymbols(QAbstractSpinBox::ButtonSymbols s) { if (box_) box_->setButtonSymbols(s); }

    QSize sizeHint() const override { return box_ ? box_->sizeHint() : QWidget::sizeHint(); }
    QSize minimumSizeHint() const override { return box_ ? box_->minimumSizeHint() : QWidget::minimumSizeHint(); }

protected:
    // The concrete classes' signals.
    virtual void valueChanged(Value v) = 0;
    virtual void finalizedValue(Value v) = 0;
    virtual void showPopup() = 0;

    // Records v as reported and final and shows it without any notification.
    void setValueSilently(Value v);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onInnerValue(Value v);
    void onEditingFinished();
    void stopDebounce();

    QPointer<SpinBox> box_;
    bool keyboardTracking_ = true;
    // Follows the inner box's focus events as eventFilter sees them, and selects between a delayed
    // and an immediate report.
    bool hasFocus_ = false;
    bool popupMode_ = false;
    // 0 means that no timer is running.
    int timerId_ = 0;
    // Ticks since the last new value; each such change sets it back to 0.
    int ticks_ = 0;
    // Differs from a new box's value 0, so the first end of editing is reported as final even if
    // nothing was changed, unless setValueSilently ran before.
    Value lastValue_ = Value(-777777);
    Value lastFinal_ = Value(-777777);
    // Non-zero while a timer-driven report of any box of this kind is delivered.
    static int reporting_;
};

// There is one counter per instantiation: an int box delivering its report does not hold back a
// double box.
template <class SpinBox, class Value>
int tPelorSpinBox<SpinBox, Value>::reporting_ = 0;

template <class SpinBox, class Value>
tPelorSpinBox<SpinBox, Value>::tPelorSpinBox(QWidget* parent)
    : QWidget(parent)
{
    // Owned through the parent link. There is no layout; resizeEvent keeps the box as large as
    // this widget.
    box_ = new SpinBox(this);
    setSizePolicy(box_->sizePolicy());
    setFocusPolicy(Qt::WheelFocus);
    // Focus given to this widget goes on to the inner box, whose focus events drive hasFocus_.
    setFocusProxy(box_);
    box_->setKeyboardTracking(keyboardTracking_);
    // With this as context object, the destructor can cut both lambdas with a single disconnect by
    // receiver.
    QObject::connect(box_.data(), QOverload<Value>::of(&SpinBox::valueChanged), this,
                     [this](Value v) { onInnerValue(v); });
    QObject::connect(box_.data(), &QAbstractSpinBox::editingFinished, this, [this] { onEditingFinished(); });
    box_->installEventFilter(this);
}

template <class SpinBox, class Value>
tPelorSpinBox<SpinBox, Value>::~tPelorSpinBox()
{
    stopDebounce();
    // The inner box outlives this part of the widget: QWidget's destructor
    // takes the focus from it, and its focus-out ends its editing. What it
    // then says must not reach the reports of a widget half destroyed (a
    // dialog closed with an edit in its box called the concrete class's
    // signal after that class was gone).
    if (box_) {
        box_->removeEventFilter(this);
        QObject::disconnect(box_.data(), nullptr, this, nullptr);
    }
}

template <class SpinBox, class Value>
void tPelorSpinBox<SpinBox, Value>::setKeyboardTracking(bool on)
{
    if (on == keyboardTracking_)
        return;
    keyboardTracking_ = on;
    if (box_)
        box_->setKeyboardTracking(on);
}

template <class SpinBox, class Value>
void tPelorSpinBox<SpinBox, Value>::setPopupMode(bool on)
{
    if (on == popupMode_)
        return;
    popupMode_ = on;
    if (box_) {
        // Setting an invalid QVariant removes the dynamic property, so outside popup mode the box
        // does not carry it at all.
        box_->setProperty("SpinBoxDownArrow", on ? QVariant(true) : QVariant());
        box_->update();
    }
}

template <class SpinBox, class Value>
void tPelorSpinBox<SpinBox, Value>::setValueSilently(Value v)
{
    // Must come before the box is changed: its signal still reaches onInnerValue, where a value
    // the box took unchanged equals lastValue_ and goes no further.
    lastValue_ = v;
    lastFinal_ = v;
    if (!box_)
        return;
    // The inner box is blocked only if this widget is, so code connected directly to the box still
    // hears of the change.
    const bool wasBlocked = box_->blockSignals(signalsBlocked());
    box_->setValue(v);
    box_->blockSignals(wasBlocked);
}

template <class SpinBox, class Value>
void tPelorSpinBox<SpinBox, Value>::stopDebounce()
{
    if (timerId_) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

template <class SpinBox, class Value>
void tPelorSpinBox<SpinBox, Value>::onInnerValue(Value v)
{
    // Going back to the reported value also ends here. With 1 reported, typing 12 starts the
    // timer; deleting the 2 gives 1 again, and the timer then finds nothing new to report.
    if (signalsBlocked() || v == lastValue_)
        return;
    // With focus, arrow and wheel steps take this path too, since only the focus is tested, not
    // the source of the change. With keyboard tracking off, the inner box itself holds typed text
    // back until editing ends, so no timer is needed.
    if (keyboardTracking_ && hasFocus_) {
        ticks_ = 0;
        if (!timerId_)
            timerId_ = startTimer(32, Qt::CoarseTimer);
        return;
    }
    // A timer left from earlier typing has nothing more to deliver, as v is the newest value.
    stopDebounce();
    lastValue_ = v;
    valueChanged(v);
}

template <class SpinBox, class Value>
void tPelorSpinBox<SpinBox, Value>::onEditingFinished()
{
    if (!box_)
        return;
    const Value v = box_->value();
    // Delivers a pending value before the final one. If 5 becomes 7 and Return follows within the
    // delay, valueChanged(7) comes first, then finalizedValue(7); a second Return reports nothing.
    if (timerId_) {
        stopDebounce();
        if (v != lastValue_) {
            lastValue_ = v;
            valueChanged(v);
        }
    }
    if (v != lastFinal_) {
        lastFinal_ = v;
        finalizedValue(v);
    }
}

template <class SpinBox, class Value>
void tPelorSpinBox<SpinBox, Value>::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId_ || !timerId_) {
        QWidget::timerEvent(event);
        return;
    }
    // Counts 0 to 6 return and the eighth tick passes, about 8 x 32 = 256 ms after the last
    // change. The timer keeps running after a report, until stopDebounce.
    if (ticks_++ < 7)
        return;
    ticks_ = 0;
    // A slot of another box's report may run an event loop in which this timer fires. The value
    // stays pending, because lastValue_ is untouched, and is tried again eight ticks later.
    if (reporting_ || !box_)
        return;
    const Value v = box_->value();
    if (v == lastValue_)
        return;
    // Recorded before the call, so that an end of editing during the report does not deliver the
    // same value twice.
    lastValue_ = v;
    ++reporting_;
    valueChanged(v);
    --reporting_;
}

template <class SpinBox, class Value>
bool tPelorSpinBox<SpinBox, Value>::eventFilter(QObject* watched, QEvent* event)
{
    if (!box_ || watched != box_.data())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusOut:
        // The filter runs before the box handles the event, so a value the box settles on losing
        // focus is already reported at once.
        hasFocus_ = false;
        break;
    case QEvent::FocusIn:
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
            // Selecting is put off to the event loop because the mouse press that brought the
            // focus is still to be handled and would clear the selection.
            QPointer<SpinBox> box = box_;
            QTimer::singleShot(0, box_.data(), [box] {
                if (box)
                    box->selectAll();
            });
        }
        hasFocus_ = true;
        break;
    case QEvent::MouseButtonPress:
        if (popupMode_) {
            // Rebuilds the option the style needs to tell which part of the box was hit; only the
            // down button is diverted.
            QStyleOptionSpinBox option;
            option.initFrom(box_);
            option.subControls = QStyle::SC_All;
            option.buttonSymbols = box_->buttonSymbols();
            option.frame = box_->hasFrame();
            const QPoint pos = static_cast<QMouseEvent*>(event)->localPos().toPoint();
            if (box_->style()->hitTestComplexControl(QStyle::CC_SpinBox, &option, pos, box_)
                == QStyle::SC_SpinBoxDown) {
                // Returning true keeps the press from the box, which would otherwise step the
                // value down.
                showPopup();
                return true;
            }
        }
        break;
    // The second press of a fast pair arrives as a double click, which Qt widgets treat as a press
    // by default. In popup mode it is swallowed anywhere on the box, the up button included, so it
    // neither steps nor opens the popup again.
    case QEvent::MouseButtonDblClick:
        if (popupMode_)
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

template <class SpinBox, class Value>
void tPelorSpinBox<SpinBox, Value>::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (box_)
        box_->setGeometry(0, 0, width(), height());
}

// Keeps including files from instantiating the bodies themselves; they link to the explicit
// instantiations.
extern template class tPelorSpinBox<QSpinBox, int>;
extern template class tPelorSpinBox<QDoubleSpinBox, double>;

class PelorSpinBox : public tPelorSpinBox<QSpinBox, int> {
    Q_OBJECT
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix)
    Q_PROPERTY(QString cleanText READ cleanText)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int singleStep READ singleStep WRITE setSingleStep)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int displayIntegerBase READ displayIntegerBase WRITE setDisplayIntegerBase)
    Q_PROPERTY(QAbstractSpinBox::ButtonSymbols buttonSymbols READ buttonSymbols WRITE setButtonSymbols)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
public:
    explicit PelorSpinBox(QWidget* parent = nullptr);

    int displayIntegerBase() const { return spinBox() ? spinBox()->displayIntegerBase() : 10; }
    void setDisplayIntegerBase(int base) { if (spinBox()) spinBox()->setDisplayIntegerBase(base); }

public slots:
    // Also the write function of the value property, so setting the property is silent as well.
    void setValue(int v) { setValueSilently(v); }

signals:
    void valueChanged(int v) override;
    void finalizedValue(int v) override;
    void showPopup() override;
};

class PelorSpinBoxDbl : public tPelorSpinBox<QDoubleSpinBox, double> {
    Q_OBJECT
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix)
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)
    Q_PROPERTY(QString cleanText READ cleanText)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(double singleStep READ singleStep WRITE setSingleStep)
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(QAbstractSpinBox::ButtonSymbols buttonSymbols READ buttonSymbols WRITE setButtonSymbols)
public:
    explicit PelorSpinBoxDbl(QWidget* parent = nullptr);

    int decimals() const { return spinBox() ? spinBox()->decimals() : 0; }
    // QDoubleSpinBox rounds range and value to this precision, so set it before a finer value:
    // with 2 decimals 0.127 becomes 0.13.
    void setDecimals(int n) { if (spinBox()) spinBox()->setDecimals(n); }

public slots:
    void setValue(double v) { setValueSilently(v); }

signals:
    void valueChanged(double v) override;
    void finalizedValue(double v) override;
    void showPopup() override;
};
