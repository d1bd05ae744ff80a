/*
 * Emits the code of both spin box instantiations here once, beside the two concrete constructors.
 */
#include "gui/widgets/PelorSpinBox.h"

template class tPelorSpinBox<QSpinBox, int>;
template class tPelorSpinBox<QDoubleSpinBox, double>;

PelorSpinBox::PelorSpinBox(QWidget* parent)
    : tPelorSpinBox<QSpinBox, int>(parent)
{
}

PelorSpinBoxDbl::PelorSpinBoxDbl(QWidget* parent)
    : tPelorSpinBox<QDoubleSpinBox, double>(parent)
{
}
