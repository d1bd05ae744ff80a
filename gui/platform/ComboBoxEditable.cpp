#include "gui/platform/ComboBoxEditable.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace Pelor::GUI {

void setComboBoxEditable(QComboBox* combo, bool editable, bool keepCurrent)
{
    if (!combo)
        return;
    const int index = combo->currentIndex();
    const QString text = combo->currentText();
    combo->setEditable(editable);
    if (!keepCurrent)
        return;
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(index);
    if (editable && combo->lineEdit())
        combo->lineEdit()->setText(text);
}

} // namespace Pelor::GUI
