#pragma once

// The guidelines dialog: a popup form that lists the guidelines of an image
// window and edits them by number (pick one, change its X, Y or angle, add a
// new one, remove one). It edits the rulers object's list directly, so the
// view follows every change; OK keeps the changes, Cancel restores the list
// as it was when the dialog opened. On closing it emits hide(result) and
// leaves in changeName how its owner should name the change.

#include "dataview/Guideline.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPoint;
class QPushButton;
class PelorSpinBoxDbl;

namespace Pelor::GUI {
class PopupDialog;
}

namespace Pelor::DataView {

class RulersAndGuides;

class GuidelinesUI : public QObject {
    Q_OBJECT
public:
    // The widgets of the form "GuidelinesUIClass", by their object names.
    struct Form {
        QWidget* form = nullptr;
        QGroupBox* groupBox_1 = nullptr;
        QLabel* imgA = nullptr;
        QLabel* sA = nullptr;
        QLabel* imgX = nullptr;
        QLabel* sX = nullptr;
        QLabel* imgY = nullptr;
        QLabel* sY = nullptr;
        PelorSpinBoxDbl* eA = nullptr;
        PelorSpinBoxDbl* eX = nullptr;
        PelorSpinBoxDbl* eY = nullptr;
        QPushButton* bnAdd = nullptr;
        QPushButton* bnChange = nullptr;
        QPushButton* bnDel = nullptr;
        QListWidget* tblGuidelines = nullptr;
        QFrame* line = nullptr;
        QDialogButtonBox* buttonBox = nullptr;
    };

    GuidelinesUI();
    ~GuidelinesUI() override;

    // Opens the dialog for owner at a global position (parent null: the
    // owner's window); receiver's slot gets hide(int), connected once when
    // the popup is made.
    void ShowAt(QWidget* parent, const QPoint& globalPos, QObject* receiver, const char* slot,
                RulersAndGuides* owner);
    // Opens it with its top-left at the anchor's bottom-left corner, or at
    // the owner's window's top-left corner without an anchor.
    void ShowBelow(QWidget* anchor, QObject* receiver, const char* slot, RulersAndGuides* owner);

    GUI::PopupDialog* Popup() const;
    const Form& Widgets() const { return ui_; }
    // The guideline being edited (-1 or -2: none) and the values shown.
    int EditedRow() const { return row_; }
    const Guideline& Edited() const { return edited_; }

    // How the owner names the change after hide(1): "New Guidelines",
    // "Changing Guidelines", "Delete Guideline", or empty.
    QString changeName;

signals:
    // 1 when the user accepted and the list differs from the one the dialog
    // opened with, else 0.
    void hide(int result);

public slots:
    void on_hide(int result);
    void on_currentRowChanged(int row);
    void on_finalized_X(double value);
    void on_finalized_Y(double value);
    void on_finalized_A(double value);
    void on_change();
    void on_add();
    void on_del();
    void on_accepted();
    void on_rejected();

private:
    void BuildForm();
    void Retranslate();
    void Present(QListWidgetItem* item, const Guideline& g) const;
    void SelectMatching();
    void UpdateButtons();
    bool Differs(const Guideline& a, const Guideline& b) const;
    bool HasRow(int row) const;

    Form ui_;
    QPointer<QWidget> content_;
    QPointer<GUI::PopupDialog> popup_;
    RulersAndGuides* owner_ = nullptr;
    std::vector<Guideline> saved_;
    int row_ = -1;
    Guideline edited_;
    QIcon iconX_;
    QIcon iconY_;
    QIcon iconAngle_;
};

} // namespace Pelor::DataView
