#include "gui/widgets/SliderAndSpinBox.h"

#include "gui/widgets/ColorSliderNew.h"
#include "gui/widgets/PelorSpinBox.h"

#include <QHBoxLayout>
#include <QLabel>

#include <cmath>
#include <limits>

namespace Pelor::GUI {

namespace SliderAndSpinBoxDetail {
namespace {

int truncHalfUp(double x)
{
    const double r = std::trunc(x + 0.5);
    if (!(r == r))
        return 0;
    return int(qBound(double(std::numeric_limits<int>::min()), r, double(std::numeric_limits<int>::max())));
}

} // namespace
} // namespace SliderAndSpinBoxDetail

SliderAndSpinBox::SliderAndSpinBox(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    label_ = new QLabel(QStringLiteral("Z"), this);
    label_->setFixedWidth(9);
    row->addWidget(label_);
    auto* sliderRow = new QHBoxLayout();
    sliderRow->setContentsMargins(0, 7, 0, 0);
    slider_ = new ColorSliderNew(this);
    slider_->setOrientation(Qt::Horizontal);
    slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider_->setFixedHeight(16);
    slider_->setMouseTracking(true);
    slider_->setTracking(false);
    sliderRow->addWidget(slider_);
    row->addLayout(sliderRow);
    spinBox_ = new PelorSpinBox(this);
    spinBox_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    spinBox_->setFixedHeight(22);
    fitSpinBox();
    row->addWidget(spinBox_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setMinimumSize(0, 0);

    connect(spinBox_, &PelorSpinBox::valueChanged, this, &SliderAndSpinBox::OnSpinBoxChanged);
    connect(slider_, &QSlider::valueChanged, this, &SliderAndSpinBox::OnSliderChanged);
}

// With a single value (n = 0) every value sits at the slider's start and every
// position means the minimum.
int SliderAndSpinBox::positionOf(int v) const
{
    const double n = count_ - 1;
    const double m = slider_->maximum() - slider_->minimum();
    if (n <= 0 || m <= 0)
        return 0;
    return SliderAndSpinBoxDetail::truncHalfUp((double(v) - minimum_) / (n / m));
}

int SliderAndSpinBox::valueOf(int p) const
{
    const double n = count_ - 1;
    const double m = slider_->maximum() - slider_->minimum();
    if (n <= 0 || m <= 0)
        return minimum_;
    return minimum_ + SliderAndSpinBoxDetail::truncHalfUp(double(p) * (n / m));
}

int SliderAndSpinBox::value() const
{
    return spinBox_->value();
}

void SliderAndSpinBox::placeSlider()
{
    const bool was = slider_->blockSignals(true);
    slider_->setValue(positionOf(spinBox_->value()));
    slider_->blockSignals(was);
}

void SliderAndSpinBox::setValue(int v)
{
    spinBox_->setValue(v);
    placeSlider();
}

void SliderAndSpinBox::setRange(int min, int max)
{
    if (max < min)
        std::swap(min, max);
    minimum_ = min;
    count_ = int(qMin<qint64>(qint64(max) - min + 1, std::numeric_limits<int>::max()));
    spinBox_->setRange(min, max);
    fitSpinBox();
}

// The spin box is 40 pixels wide, or as wide as its widest value needs under
// the installed style and font (arrow buttons, a larger interface scale), so
// that no value is cut.
void SliderAndSpinBox::fitSpinBox()
{
    spinBox_->setFixedWidth(qMax(40, spinBox_->minimumSizeHint().width()));
}

void SliderAndSpinBox::setText(const QString& text)
{
    label_->setText(text);
}

void SliderAndSpinBox::setColors(const QColor& from, const QColor& to)
{
    const QColor colors[2] = {from, to};
    slider_->setColors(colors, 2);
}

void SliderAndSpinBox::setColors(const std::vector<QColor>& colors)
{
    slider_->setColors(colors);
}

void SliderAndSpinBox::OnSliderChanged(int p)
{
    const int v = valueOf(p);
    const bool was = spinBox_->blockSignals(true);
    spinBox_->setValue(v);
    spinBox_->blockSignals(was);
    emit valueChanged(v);
}

void SliderAndSpinBox::OnSpinBoxChanged(int v)
{
    const int p = positionOf(v);
    if (p != slider_->value()) {
        const bool was = slider_->blockSignals(true);
        slider_->setValue(p);
        slider_->blockSignals(was);
    }
    if (!slider_->isDragging())
        emit valueChanged(v);
}

bool SliderAndSpinBox::event(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        fitSpinBox();
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
        placeSlider();
    return QWidget::event(event);
}

} // namespace Pelor::GUI
