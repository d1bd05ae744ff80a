#pragma once

// The form shared by the captioned parameter widgets (PelorParam,
// PelorParamDouble, PowerParam): a caption row with the caption, the suffix
// label and the number field "ParamBox", and the slider "ParamSlider" below.

#include <QString>

class PelorSlider;
class QAbstractSpinBox;
class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

struct PelorParamForm {
    // Builds the form on `owner`; `box` (a fresh QSpinBox or QDoubleSpinBox)
    // becomes ParamBox.
    void build(QFrame* owner, const QString& className, const QString& outerName, QAbstractSpinBox* box);

    QVBoxLayout* outer = nullptr;
    QHBoxLayout* captionRow = nullptr;
    QLabel* label = nullptr;
    QLabel* labelSuffix = nullptr;
    QHBoxLayout* boxRow = nullptr;
    QAbstractSpinBox* paramBox = nullptr;
    PelorSlider* slider = nullptr;
};

namespace Pelor::GUI {
// Hands the focus to a parameter's number field after the user moved its
// slider with the mouse, so that a number can be typed right away.
bool wantsSpinBoxFocus(const QFrame* owner, const QAbstractSpinBox* box, const PelorSlider* slider);
void giveSpinBoxFocus(QAbstractSpinBox* box);
} // namespace Pelor::GUI
