/*
 * Couples two controls that show one angle: a move of either is copied to the other with the
 * receiver's signals blocked, so the copy does not come back as a new change. Each move restarts a
 * timer, and dial release, finished editing and the timeout meet in my_valueChanged, which
 * compares with lastEmitted_ before it reports. A value set from code goes to the dial first, and
 * the spin box takes over the result. Wheel steps come in through an event filter on the
 * application.
 */
#include "gui/widgets/PelorAngleParam.h"

#include "gui/style/StyleElements.h"
#include "gui/widgets/PelorAngle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QWheelEvent>

PelorAngleParam::PelorAngleParam(QWidget* parent)
    : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PelorAngleParamClass"));
    resize(201, 41);
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QHBoxLayout();
    inner->setObjectName(QStringLiteral("horizontalLayout_2"));
    inner->setSpacing(0);
    caption_ = new QLabel(QStringLiteral("Angle"), this);
    caption_->setObjectName(QStringLiteral("labelAngle"));
    inner->addWidget(caption_);
    units_ = new QLabel(this);
    units_->setObjectName(QStringLiteral("label"));
    inner->addWidget(units_);
    inner->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    dial_ = new Pelor::GUI::PelorAngle(this);
    dial_->setObjectName(QStringLiteral("pelAngle"));
    dial_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dial_->setMinimumSize(39, 39);
    inner->addWidget(dial_);
    inner->addItem(new QSpacerItem(12, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    outer->addLayout(inner);
    spinBox_ = new QSpinBox(this);
    spinBox_->setObjectName(QStringLiteral("spinBox"));
    spinBox_->setWrapping(true);
    spinBox_->setRange(-180, 180);
    spinBox_->setSuffix(QStringLiteral(" \u00b0"));
    spinBox_->setMinimumWidth(style()->pixelMetric(QStyle::PixelMetric(Pelor::Style::PM_ParamSpinBoxWidth)));
    outer->addWidget(spinBox_);
    lastEmitted_ = dial_->value();

    // A named child, so that a report still to come can be seen among the
    // widget's children.
    settle_.setParent(this);
    // The timer is a member as well as a child: it is destroyed with the members, before the base
    // class deletes its children, and leaves the child list then, so it is not deleted twice.
    settle_.setObjectName(QStringLiteral("settleTimer"));
    settle_.setSingleShot(true);
    settle_.setInterval(500);
    connect(spinBox_, &QAbstractSpinBox::editingFinished, this, [this] { my_valueChanged(spinBox_->value()); });
    connect(spinBox_, QOverload<int>::of(&QSpinBox::valueChanged), this, &PelorAngleParam::my_shiftChanged);
    connect(dial_, &Pelor::GUI::PelorAngle::valueChanged, this, [this](int v) { my_valueChanged(v); });
    connect(dial_, &Pelor::GUI::PelorAngle::shiftChanged, this, &PelorAngleParam::my_shiftChanged);
    connect(&settle_, &QTimer::timeout, this, [this] { my_valueChanged(); });
    // The wheel event may go to the line edit inside the box, so one filter on the application
    // catches both targets.
    qApp->installEventFilter(this);
}

PelorAngleParam::~PelorAngleParam()
{
    // qApp is null once the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

int PelorAngleParam::value() const { return spinBox_->value(); }
QString PelorAngleParam::text() const { return caption_->text(); }
void PelorAngleParam::setText(const QString& text) { caption_->setText(text); }
void PelorAngleParam::setInverted(bool on) { dial_->setInverted(on); }

void PelorAngleParam::setHalfCircle(bool on)
{
    // The period has to change first, since setMinimum asks the dial for it: on gives 0..180, off
    // -180..180. In the other order, switching on would give the box 0..360.
    dial_->setHalfCircle(on);
    setMinimum(on ? 0 : -180);
}

void PelorAngleParam::setMinimum(int m)
{
    // Read before the range changes, because setRange clamps: -90 would already be 0 in a range of
    // 0..180.
    const int v = spinBox_->value();
    {
        const bool was = spinBox_->blockSignals(true);
        spinBox_->setRange(m, m + dial_->period());
        spinBox_->blockSignals(was);
    }
    dial_->setMinimum(m);
    setValue(v);
}

void PelorAngleParam::setValue(int val)
{
    {
        const bool was = dial_->blockSignals(true);
        dial_->setValue(val);
        dial_->blockSignals(was);
    }
    const bool was = spinBox_->blockSignals(true);
    spinBox_->setValue(dial_->value());
    spinBox_->blockSignals(was);
    // Counts as reported, so a timeout still pending finds nothing new.
    lastEmitted_ = dial_->value();
}

void PelorAngleParam::showInOther(QObject* from, int v)
{
    if (from == spinBox_) {
        const bool was = dial_->blockSignals(true);
        dial_->setValue(v);
        dial_->blockSignals(was);
    } else {
        const bool was = spinBox_->blockSignals(true);
        spinBox_->setValue(v);
        spinBox_->blockSignals(was);
    }
}

void PelorAngleParam::my_shiftChanged(int val)
{
    showInOther(sender(), val);
    settle_.start();
}

void PelorAngleParam::my_valueChanged(int val)
{
    // 9999 is the default argument and means that no value was given, as on the timeout; the box
    // then supplies it.
    if (val == 9999)
        val = spinBox_->value();
    else
        showInOther(sender(), val);
    settle_.stop();
    if (val != lastEmitted_) {
        lastEmitted_ = val;
        emit valueChanged(val);
    }
}

bool PelorAngleParam::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || !spinBox_ || (watched != spinBox_ && watched->parent() != spinBox_))
        return QFrame::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const int a = wheel->angleDelta().y();
    // A delta of 240 is two notches, so 20 steps with Control, which is tested first and wins over
    // Shift.
    int n = a / 120;
    if (wheel->modifiers() & Qt::ControlModifier)
        n *= 10;
    else if (wheel->modifiers() & Qt::ShiftModifier)
        n *= 5;
    // The step-enabled flags of a wrapping box always allow both directions.
    const bool wraps = spinBox_->wrapping();
    const bool up = wraps || spinBox_->value() < spinBox_->maximum();
    const bool down = wraps || spinBox_->value() > spinBox_->minimum();
    if ((a >= 120 && up) || (a < 120 && down))
        spinBox_->stepBy(n);
    // Consumed here, so that the box does not step a second time by its own wheel handling.
    event->accept();
    return true;
}
