#pragma once

// The base of the save option panels: a widget that edits one save option
// set in place. SetProfileName names the colour profile on the panel's
// profile box (panels without one ignore it); InfoText is empty.
//
// Feature boxes: a check box bound to one feature bit of the set. At
// construction it is enabled when the capability word holds the bit,
// checked when enabled and used, and shows the warning icon
// (":/png/Warning.png") when the lost word holds its lost bit. A click
// calls the set's setter, sets or clears the lost bit with the icon and
// returns the new lost word for the panel's Attention signal.

#include "fileformat/core/FileSaveOptions.h"

#include <QCheckBox>
#include <QString>
#include <QWidget>

#include <cstdint>

class QBoxLayout;
class QLabel;

namespace Pelor::GUI {
class Param;
}

namespace Pelor::Document::FileFormat {

class SaveOptionsBaseWidget : public QWidget {
public:
    SaveOptionsBaseWidget() : QWidget(nullptr) {}

    virtual void SetProfileName(const QString& name);
    virtual QString InfoText();
};

// The compiled-in warning icon.
QIcon saveOptionsWarningIcon();

// The profile box text: "Profile" (context "FileFormat") followed by
// ": '<name>'".
QString profileBoxText(const QString& name);

// A check box with its object name and text.
QCheckBox* newPanelCheckBox(QWidget* parent, const char* objectName, const QString& text);

// A bold heading label (weight 75) named "label".
QLabel* newPanelHeading(QWidget* parent, const QString& text);

// The toolkit's parameter widget (caption, spin box and slider) named
// objectName, added to layout, with its caption, range and value; setting
// them reports nothing, so only the user's changes reach the panel's slot.
GUI::Param* newParameterWidget(QWidget* parent, QBoxLayout* layout, const char* objectName, const QString& caption,
                               int minimum, int maximum, int value);

void initFeatureBox(QCheckBox* box, FileSaveOptionsBase* set, uint32_t featureBit, uint32_t lostBit);

// setUsed is one of the set's SetUsed... members.
uint32_t clickFeatureBox(QCheckBox* box, FileSaveOptionsBase* set, void (FileSaveOptionsBase::*setUsed)(bool),
                         uint32_t lostBit, bool used);

} // namespace Pelor::Document::FileFormat
