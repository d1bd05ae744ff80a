#include "gui/widgets/PelorShiftParam.h"

#include "gui/style/StyleElements.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/PelorShift.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

PelorShiftParam::PelorShiftParam(QWidget* parent)
    : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PelorShiftParamClass"));
    resize(220, 100);
    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(10);
    row->setContentsMargins(0, 0, 0, 0);
    pad_ = new Pelor::GUI::PelorShift(this);
    pad_->setObjectName(QStringLiteral("vintageShiftFrame"));
    pad_->setFrameShape(QFrame::Box);
    row->addWidget(pad_);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(frame);
    column->setObjectName(QStringLiteral("verticalLayout_8"));
    column->setSpacing(2);
    column->setContentsMargins(0, 5, 0, 0);
    column->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* labelX = new QLabel(QStringLiteral("X:"), frame);
    labelX->setObjectName(QStringLiteral("label"));
    labelX->setIndent(3);
    column->addWidget(labelX);
    boxX_ = new QDoubleSpinBox(frame);
    boxX_->setObjectName(QStringLiteral("vintageShift_X"));
    column->addWidget(boxX_);
    auto* labelY = new QLabel(QStringLiteral("Y:"), frame);
    labelY->setObjectName(QStringLiteral("label_2"));
    labelY->setIndent(3);
    column->addWidget(labelY);
    boxY_ = new QDoubleSpinBox(frame);
    boxY_->setObjectName(QStringLiteral("vintageShift_Y"));
    column->addWidget(boxY_);
    row->addWidget(frame);
    for (QDoubleSpinBox* box : {boxX_, boxY_}) {
        box->setRange(-1, 1);
        box->setDecimals(2);
        box->setSingleStep(0.01);
    }
    if (Pelor::Style::isModernStyle()) {
        frame->setMinimumWidth(style()->pixelMetric(QStyle::PixelMetric(Pelor::Style::PM_ParamSpinBoxWidth)));
        boxX_->setAlignment(Qt::AlignCenter);
        boxY_->setAlignment(Qt::AlignCenter);
    }
    connect(boxX_, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &PelorShiftParam::my_boxesChanged);
    connect(boxY_, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &PelorShiftParam::my_boxesChanged);
    connect(pad_, &Pelor::GUI::PelorShift::valueChanged, this, &PelorShiftParam::my_valueChanged);
    connect(pad_, &Pelor::GUI::PelorShift::shiftChanged, this, &PelorShiftParam::my_shiftChanged);
}

QPointF PelorShiftParam::value() const
{
    return QPointF(boxX_->value(), boxY_->value());
}

// A box maximum of 0 leaves nothing to divide by: the pad then stays centred.
QPointF PelorShiftParam::padValueOf(QPointF boxes) const
{
    const double max = boxX_->maximum();
    return max > 0 ? boxes / max : QPointF();
}

void PelorShiftParam::setValue(QPointF p)
{
    for (auto [box, v] : {std::pair{boxX_, p.x()}, std::pair{boxY_, p.y()}}) {
        const bool was = box->blockSignals(true);
        box->setValue(v);
        box->blockSignals(was);
    }
    const bool was = pad_->blockSignals(true);
    pad_->setValue(padValueOf(p));
    pad_->blockSignals(was);
}

void PelorShiftParam::setRange(int decimals, double max)
{
    const int c = std::min(std::abs(decimals), 6);
    for (QDoubleSpinBox* box : {boxX_, boxY_}) {
        box->setDecimals(c);
        box->setRange(-max, max);
        box->setSingleStep(std::pow(10.0, -c));
    }
}

QSize PelorShiftParam::sizeHint() const
{
    return QSize(pad_->sizeHint().width() + boxX_->sizeHint().width(), pad_->sizeHint().height());
}

void PelorShiftParam::my_boxesChanged()
{
    const QPointF v = value();
    {
        const bool was = pad_->blockSignals(true);
        pad_->setValue(padValueOf(v));
        pad_->blockSignals(was);
    }
    emit valueChanged(v);
}

void PelorShiftParam::my_valueChanged()
{
    emit valueChanged(value());
}

void PelorShiftParam::my_shiftChanged(QPointF pt)
{
    const double max = boxX_->maximum();
    for (auto [box, v] : {std::pair{boxX_, pt.x() * max}, std::pair{boxY_, pt.y() * max}}) {
        const bool was = box->blockSignals(true);
        box->setValue(v);
        box->blockSignals(was);
    }
}
