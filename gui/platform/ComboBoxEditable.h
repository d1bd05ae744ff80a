#pragma once

// Switching a combo box between editable and read-only. Stock Qt drops the
// current text when a combo box becomes editable; with `keepCurrent` the
// current index and text are put back after the switch.

class QComboBox;

namespace Pelor::GUI {

void setComboBoxEditable(QComboBox* combo, bool editable, bool keepCurrent);

} // namespace Pelor::GUI
