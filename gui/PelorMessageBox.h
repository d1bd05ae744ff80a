#pragma once

// The toolkit's modal message box on the program's own dialog frame: a title,
// an icon by kind, a word-wrapped text and a centred row of buttons. exec()
// returns the standard button that closed the box, the index of a custom
// button (-1 for a button that is neither). A box closed otherwise (Escape,
// its close button, the window manager) gives its refusing answer: Cancel,
// Close or Abort where the box has one, else No, else 0 (a box that asks
// nothing, or one of custom buttons). So Escape never reads as a yes, in no
// box and for no caller. In a box of Yes and No, No is the default button:
// Return is a no too.
// Beside it: the yes/no question dialog, the "apply the changes?" question and
// the hand-over of a mouse press in progress to another widget.
//
// With the environment variable PELOR_HEADLESS set (headless runs
// and tests), exec() writes the title and the text to standard error and
// returns at once, as a box closed without an answer, instead of waiting for
// a user.

#include "gui/widgets/FileOptionsDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QList>
#include <QMessageBox>

class QAbstractButton;
class QLabel;
class QPushButton;

class PelorMessageBox : public Pelor::GUI::FileOptionsDialog {
    Q_OBJECT
public:
    // kind: 0 no icon, 1 information, 2 warning, 3 critical, 4 question.
    PelorMessageBox(int kind, const QString& title, const QString& text, QDialogButtonBox::StandardButtons buttons,
                    QWidget* parent = nullptr);

    static int information(QWidget* parent, const QString& title, const QString& text,
                           QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Ok);
    static int warning(QWidget* parent, const QString& title, const QString& text,
                       QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Ok);
    static int critical(QWidget* parent, const QString& title, const QString& text,
                        QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Ok);
    static int question(QWidget* parent, const QString& title, const QString& text,
                        QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Yes | QDialogButtonBox::No);
    // The same with QMessageBox's button flags, whose values are the same.
    static int critical(QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons);

    // Custom buttons (information and critical kinds): button 0 with its text
    // or "OK" when empty, buttons 1 and 2 only with a text; returns the index
    // of the clicked button, -1 when the box was closed otherwise.
    static int information(QWidget* parent, const QString& title, const QString& text, const QString& button0,
                           const QString& button1, const QString& button2, int defaultIndex);
    static int critical(QWidget* parent, const QString& title, const QString& text, const QString& button0,
                        const QString& button1, const QString& button2, int defaultIndex);

    void setText(const QString& text);
    void setIconPixmap(const QPixmap& pixmap);
    QLabel* iconLabel() const { return m_iconLabel; }
    QPushButton* defaultButton() const { return m_defaultButton; }
    QAbstractButton* clickedButton() const { return m_clickedButton; }
    const QList<QAbstractButton*>& customButtons() const { return m_customButtons; }
    QString text() const;
    QPushButton* addButton(const QString& text, QDialogButtonBox::ButtonRole role);
    void setDefaultButton(QPushButton* button);
    void setDefaultButton(QDialogButtonBox::StandardButton button);
    QDialogButtonBox* buttonBox() const { return m_buttonBox; }
    int kind() const { return m_kind; }

    int exec() override;
    // Escape and every close end the box with its refusing answer.
    void reject() override;
    // That answer: the standard button of the rejecting role (Cancel, Close,
    // Abort), else of the no role (No), else 0.
    int refusingAnswer() const;

    // Whether message boxes return at once (PELOR_HEADLESS is set).
    static bool nonBlocking();

private:
    void onClicked(QAbstractButton* button);
    static int runCustom(int kind, QWidget* parent, const QString& title, const QString& text,
                         const QString& button0, const QString& button1, const QString& button2, int defaultIndex);

    int m_kind = 0;
    QPushButton* m_defaultButton = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
    QAbstractButton* m_clickedButton = nullptr;
    int m_clickedStandardButton = 0;
    QList<QAbstractButton*> m_customButtons;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_textLabel = nullptr;
};

// The yes/no question dialog.
class WarningDlg : public Pelor::GUI::FileOptionsDialog {
    Q_OBJECT
public:
    explicit WarningDlg(QWidget* parent = nullptr);
    // Yes (0x4000) or No (0x10000): a dialog closed otherwise (Escape, its
    // close button; headless, at once) answered No, and so is Return (No is
    // the default button). There is no third answer.
    static int question(QWidget* parent, const QString& text, const QString& title);
    QDialogButtonBox* buttonBox() const { return m_buttonBox; }
    QLabel* messageLabel() const { return m_msgLabel; }
    int exec() override;
    void reject() override;

private slots:
    void clickedButton(QAbstractButton* button);

private:
    QLabel* m_msgLabel = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
};

namespace Pelor::GUI {

// Asks whether to apply the changes to the document: QMessageBox::Save
// (apply), QMessageBox::Discard (do not apply) or QMessageBox::Cancel.
int askApplyChanges(QWidget* parent, const QString& documentName);
// The same question box with another question and the texts of its first
// button (QMessageBox::Discard) and of its last, the default
// (QMessageBox::Save); Cancel between them. Headless: Cancel at once.
int askKeepOrDiscard(QWidget* parent, const QString& question, const QString& discardText, const QString& keepText);

// Hands the mouse press in progress to the widget: its following moves and
// its release go to that widget.
void setButtonDownWidget(QWidget* widget);

} // namespace Pelor::GUI
