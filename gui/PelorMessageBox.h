#pragma once

// The toolkit's modal message box: a title, an icon by kind, a word-wrapped
// text and a centred row of buttons. exec() returns the standard button that
// closed the box, the index of a custom button, or 0 when it was closed
// otherwise.
//
// With the environment variable PELOR_HEADLESS set (headless runs
// and tests), exec() writes the title and the text to standard error and
// returns 0 at once instead of waiting for a user.

#include <QDialog>
#include <QDialogButtonBox>
#include <QList>
#include <QMessageBox>

class QAbstractButton;
class QLabel;
class QPushButton;

class PelorMessageBox : public QDialog {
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

    void setText(const QString& text);
    QString text() const;
    QPushButton* addButton(const QString& text, QDialogButtonBox::ButtonRole role);
    void setDefaultButton(QPushButton* button);
    void setDefaultButton(QDialogButtonBox::StandardButton button);
    QDialogButtonBox* buttonBox() const { return m_buttonBox; }
    int kind() const { return m_kind; }

    int exec() override;

    // Whether message boxes return at once (PELOR_HEADLESS is set).
    static bool nonBlocking();

private:
    void onClicked(QAbstractButton* button);

    int m_kind = 0;
    QPushButton* m_defaultButton = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
    QAbstractButton* m_clickedButton = nullptr;
    int m_clickedStandardButton = 0;
    QList<QAbstractButton*> m_customButtons;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_textLabel = nullptr;
};
