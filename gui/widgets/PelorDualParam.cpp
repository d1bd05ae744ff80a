/*
 * Keeps two spin boxes and a slider on one pair of numbers, with the slider as holder of the pair:
 * reads and reports take it from there. A box edit is limited against the other handle, passed to
 * the slider with its signals blocked, and announced by liveChange. A slider move goes the
 * opposite way, into the box and on through the box's own slot. liveChange also restarts a timer;
 * the timeout and the end of a drag or edit meet in emitValueChanged, which drops a pair equal to
 * lastMin_ and lastMax_.
 */
#include "gui/widgets/PelorDualParam.h"

#include "gui/style/StyleSetup.h"
#include "gui/widgets/PelorDualSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

PelorDualParam::PelorDualParam(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PelorDualParamClass"));
    resize(275, 51);
    setWindowTitle(QStringLiteral("PelorDualParam"));
    auto* column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    topTexts_ = new QWidget(this);
    topTexts_->setObjectName(QStringLiteral("topTextes"));
    auto* textRow = new QHBoxLayout(topTexts_);
    textRow->setObjectName(QStringLiteral("horizontalLayout"));
    textRow->setSpacing(4);
    textRow->setContentsMargins(0, 0, 0, 2);
    minText_ = new QLabel(QStringLiteral("Text1"), topTexts_);
    minText_->setObjectName(QStringLiteral("MinValueText"));
    textRow->addWidget(minText_);
    maxText_ = new QLabel(QStringLiteral("Text2"), topTexts_);
    maxText_->setObjectName(QStringLiteral("MaxValueText"));
    maxText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    textRow->addWidget(maxText_);
    column->addWidget(topTexts_);
    auto* boxRow = new QHBoxLayout();
    boxRow->setObjectName(QStringLiteral("_2"));
    boxRow->setSpacing(4);
    boxRow->setContentsMargins(-1, -1, -1, 4);
    minBox_ = new QSpinBox(this);
    minBox_->setObjectName(QStringLiteral("MinValue"));
    boxRow->addWidget(minBox_);
    caption_ = new QLabel(QStringLiteral("Name"), this);
    caption_->setObjectName(QStringLiteral("NameText"));
    caption_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    caption_->setAlignment(Qt::AlignCenter);
    boxRow->addWidget(caption_);
    maxBox_ = new QSpinBox(this);
    maxBox_->setObjectName(QStringLiteral("MaxValue"));
    boxRow->addWidget(maxBox_);
    column->addLayout(boxRow);
    slider_ = new PelorDualSlider(this);
    slider_->setObjectName(QStringLiteral("MinMaxSlider"));
    column->addWidget(slider_);

    // Set up before the connections are made, so these changes reach no slot here; the last
    // reported pair and the boxes are filled by hand below.
    slider_->setRealGap(0.0);
    slider_->setUserRange(minBox_->minimum(), maxBox_->maximum());
    slider_->setRealRange(minBox_->minimum(), maxBox_->maximum());
    lastMin_ = slider_->leftUserValue();
    lastMax_ = slider_->rightUserValue();
    {
        const bool a = minBox_->blockSignals(true);
        const bool b = maxBox_->blockSignals(true);
        minBox_->setValue(lastMin_);
        maxBox_->setValue(lastMax_);
        minBox_->blockSignals(a);
        maxBox_->blockSignals(b);
    }

    settle_.setSingleShot(true);
    settle_.setInterval(250);
    // Without this, typing 120 would move the handle to 1 and 12 on the way.
    minBox_->setKeyboardTracking(false);
    maxBox_->setKeyboardTracking(false);
    connect(minBox_, QOverload<int>::of(&QSpinBox::valueChanged), this, &PelorDualParam::MinValueChanged);
    connect(maxBox_, QOverload<int>::of(&QSpinBox::valueChanged), this, &PelorDualParam::MaxValueChanged);
    connect(slider_, &PelorDualSlider::leftUserValueChanged, this, &PelorDualParam::setMinValue);
    connect(slider_, &PelorDualSlider::rightUserValueChanged, this, &PelorDualParam::setMaxValue);
    connect(minBox_, &QAbstractSpinBox::editingFinished, this, &PelorDualParam::emitValueChanged);
    connect(maxBox_, &QAbstractSpinBox::editingFinished, this, &PelorDualParam::emitValueChanged);
    connect(slider_, &PelorDualSlider::editingFinished, this, &PelorDualParam::emitValueChanged);
    connect(&settle_, &QTimer::timeout, this, &PelorDualParam::emitValueChanged);
}

void PelorDualParam::renewBoxWidths()
{
    if (!Pelor::Style::isModernStyle())
        return;
    // The minus sign counts as a character: -180..180 gives 4 characters and a width of 8 * 4 + 4
    // = 36.
    const int chars = std::max(QString::number(minBox_->minimum()).size(), QString::number(maxBox_->maximum()).size());
    minBox_->setMinimumWidth(8 * chars + 4);
    maxBox_->setMinimumWidth(8 * chars + 4);
}

void PelorDualParam::setRange(int a, int b, double dmin, double dmax)
{
    if (b < a)
        std::swap(a, b);
    // A gap wider than the range would leave the boxes empty ranges.
    const int gap = std::clamp(gap_, 0, b - a);
    {
        const bool x = minBox_->blockSignals(true);
        const bool y = maxBox_->blockSignals(true);
        // For 0..100 with a gap of 10 the lower box runs over 0..90 and the upper over 10..100, so
        // neither can ask for a bound that leaves no room for the other.
        minBox_->setRange(a, b - gap);
        maxBox_->setRange(a + gap, b);
        minBox_->blockSignals(x);
        maxBox_->blockSignals(y);
    }
    const bool was = slider_->blockSignals(true);
    slider_->setUserRange(a, b);
    renewBoxWidths();
    if (dmin == 0.0 && dmax == 0.0) {
        slider_->setRealRange(a, b);
        slider_->setRealGap(gap);
    } else {
        slider_->setRealRange(dmin, dmax);
        // The gap is converted as a distance, after both ranges are set because toRealValue uses
        // them: 0..100 over 0.0..1.0 turns a gap of 10 into 0.1.
        slider_->setRealGap(gap > 0 ? slider_->toRealValue(a + gap) - slider_->toRealValue(a) : 0.0);
    }
    slider_->blockSignals(was);
    // The boxes show what the re-ranged handles hold.
    {
        const bool x = minBox_->blockSignals(true);
        const bool y = maxBox_->blockSignals(true);
        minBox_->setValue(slider_->leftUserValue());
        maxBox_->setValue(slider_->rightUserValue());
        minBox_->blockSignals(x);
        maxBox_->blockSignals(y);
    }
    // One off on either side of the true pair, so the next emitValueChanged reports even if the
    // handles have not moved.
    lastMin_ = slider_->leftUserValue() - 1;
    lastMax_ = slider_->rightUserValue() + 1;
}

void PelorDualParam::setMinGap(int g)
{
    // A gap as wide as the whole range is ignored: in 0..100 the largest accepted is 99.
    if (g == gap_ || g >= maxBox_->maximum() - minBox_->minimum())
        return;
    gap_ = g;
    const int m = minBox_->minimum();
    // The slider's signals stay on here: a handle pushed by a wider gap updates its box through
    // setMinValue or setMaxValue.
    slider_->setRealGap(g > 0 ? slider_->toRealValue(m + g) - slider_->toRealValue(m) : 0.0);
}

std::pair<int, int> PelorDualParam::values() const
{
    return {slider_->leftUserValue(), slider_->rightUserValue()};
}

void PelorDualParam::values(int& minimum, int& maximum) const
{
    minimum = slider_->leftUserValue();
    maximum = slider_->rightUserValue();
}

void PelorDualParam::setValues(int a, int b)
{
    if (slider_->leftUserValue() == a && slider_->rightUserValue() == b)
        return;
    {
        // Both boxes are set silently; otherwise the first would run MinValueChanged and be
        // limited against the old upper handle.
        const bool x = minBox_->blockSignals(true);
        const bool y = maxBox_->blockSignals(true);
        minBox_->setValue(a);
        maxBox_->setValue(b);
        minBox_->blockSignals(x);
        maxBox_->blockSignals(y);
    }
    const bool was = slider_->blockSignals(true);
    slider_->setUserValues(a, b);
    slider_->blockSignals(was);
    // The given pair counts as reported, and liveChange is bypassed so that no timer starts: a set
    // from code sends sliderChanged, not valueChanged.
    lastMin_ = a;
    lastMax_ = b;
    if (!signalsBlocked())
        emit sliderChanged(slider_->leftUserValue(), slider_->rightUserValue());
}

void PelorDualParam::setTexts(const QString& minText, const QString& maxText, const QString& caption)
{
    topTexts_->setVisible(!minText.isEmpty() || !maxText.isEmpty());
    minText_->setText(minText);
    maxText_->setText(maxText);
    caption_->setText(caption.isEmpty() ? QStringLiteral(" ") : caption);
}

void PelorDualParam::texts(QString& minText, QString& maxText, QString& caption) const
{
    minText = minText_->text();
    maxText = maxText_->text();
    caption = caption_->text();
}

QString PelorDualParam::text() const { return caption_->text(); }

void PelorDualParam::setText(const QString& text)
{
    topTexts_->hide();
    minText_->clear();
    maxText_->clear();
    caption_->setText(text);
}

void PelorDualParam::setColors(const std::vector<QColor>& colors)
{
    slider_->setColors(colors);
}

void PelorDualParam::liveChange()
{
    // While signals are blocked the timer is not started either, so no late valueChanged follows
    // once they are unblocked.
    if (signalsBlocked())
        return;
    if (settle_.interval() >= 90)
        settle_.start();
    emit sliderChanged(slider_->leftUserValue(), slider_->rightUserValue());
}

void PelorDualParam::MinValueChanged(int v)
{
    // With the upper handle at 60 and a gap of 10, an entry of 70 becomes 50. The correction is
    // made with the box's signals blocked, as it would otherwise call this slot again.
    const int limit = slider_->rightUserValue() - gap_;
    if (v > limit) {
        v = limit;
        const bool was = minBox_->blockSignals(true);
        minBox_->setValue(v);
        minBox_->blockSignals(was);
    }
    const bool was = slider_->blockSignals(true);
    slider_->setLeftUserValue(v);
    slider_->blockSignals(was);
    liveChange();
}

void PelorDualParam::MaxValueChanged(int v)
{
    // The mirror case: with the lower handle at 40 and a gap of 10, 45 becomes 50.
    const int limit = slider_->leftUserValue() + gap_;
    if (v < limit) {
        v = limit;
        const bool was = maxBox_->blockSignals(true);
        maxBox_->setValue(v);
        maxBox_->blockSignals(was);
    }
    const bool was = slider_->blockSignals(true);
    slider_->setRightUserValue(v);
    slider_->blockSignals(was);
    liveChange();
}

void PelorDualParam::setMinValue(int u)
{
    // The slider repeats a number when its real position moves without reaching the next whole
    // value; such reports end here.
    if (u == minBox_->value())
        return;
    minBox_->setValue(u);
    liveChange();
    const int pressed = slider_->pressedGrip();
    // A dragged handle puts the focus in its box with the number selected, ready to be typed over.
    // When the whole range is dragged this box takes the focus, unless the upper one has it.
    if (isVisible() && isEnabled() && !minBox_->hasFocus()
        && (pressed == PelorDualSlider::LeftHandle || (pressed == PelorDualSlider::Range && !maxBox_->hasFocus()))) {
        minBox_->setFocus(Qt::OtherFocusReason);
        minBox_->selectAll();
    }
}

void PelorDualParam::setMaxValue(int u)
{
    if (u == maxBox_->value())
        return;
    maxBox_->setValue(u);
    liveChange();
    if (isVisible() && isEnabled() && !maxBox_->hasFocus() && slider_->pressedGrip() == PelorDualSlider::RightHandle) {
        maxBox_->setFocus(Qt::OtherFocusReason);
        maxBox_->selectAll();
    }
}

void PelorDualParam::emitValueChanged()
{
    // Left before the last pair is updated, so a change made while blocked can still be reported
    // by a later call.
    if (signalsBlocked())
        return;
    settle_.stop();
    const int a = slider_->leftUserValue();
    const int b = slider_->rightUserValue();
    if (a == lastMin_ && b == lastMax_)
        return;
    lastMin_ = a;
    lastMax_ = b;
    emit valueChanged(a, b);
}
