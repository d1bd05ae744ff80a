#pragma once

// The About box: the application icon, the product's name and version, the
// maker and the years, on the program's own dialog frame, with an OK button
// that Return and Escape also close.

#include "gui/widgets/FileOptionsDialog.h"

class QLabel;
class QPushButton;

class AboutBox : public Pelor::GUI::FileOptionsDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    QLabel* textLabel() const { return text_; }
    QPushButton* okButton() const { return ok_; }

    // The box's text: product, version, maker and copyright years.
    static QString aboutText();
    // Shows the box modally; in headless runs (PELOR_HEADLESS) its text goes
    // to standard error and it returns at once. Returns the dialog's result.
    static int showModal(QWidget* parent);

private:
    QLabel* text_ = nullptr;
    QPushButton* ok_ = nullptr;
};
