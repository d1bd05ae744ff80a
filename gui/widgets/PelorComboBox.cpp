/*
 * Forwards hiding to QComboBox before announcing it, and leaves the editable switch to a platform
 * helper.
 */
#include "gui/widgets/PelorComboBox.h"

#include "gui/platform/ComboBoxEditable.h"

PelorComboBox::PelorComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

void PelorComboBox::hidePopup()
{
    QComboBox::hidePopup();
    emit popupHided();
}

void PelorComboBox::setEditable(bool editable)
{
    Pelor::GUI::setComboBoxEditable(this, editable, true);
}
