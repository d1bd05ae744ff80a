#pragma once

// A user's answer to the modal box the code under test opens: its yes (the
// affirmative button: Yes, OK, Apply, Keep), its no (No, Don't apply, Paint
// anew), Escape, Return (the default button), or its close button (the title band's, where the box has
// one; else the window manager's close). The box is found once it shows, on
// the event loop that runs it, looked for every 10 ms however long the
// machine takes to open it; what it said is kept for the case to check.
// Message boxes answer at once in headless runs: AnsweredBoxes lets them
// wait for the answer while it lives.

#include "gui/widgets/FileOptionsDialog.h"
#include "tests/common/ScopedEnvironment.h"
#include "tests/common/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Pelor::Test {

enum class Answer { Yes, No, Escape, CloseButton, Return };

inline const char* answerName(Answer a)
{
    switch (a) {
    case Answer::Yes:
        return "yes";
    case Answer::No:
        return "no";
    case Answer::Escape:
        return "Escape";
    case Answer::CloseButton:
        return "close button";
    case Answer::Return:
        return "Return";
    }
    return "?";
}

// The four answers, for tables.
inline constexpr Answer kEveryAnswer[] = {Answer::Yes, Answer::No, Answer::Escape, Answer::CloseButton};
// The answers of a Yes/No question: the four and Return, which is its No
// (the default button), so that only a click does what a yes does.
inline constexpr Answer kEveryQuestionAnswer[] = {Answer::Yes, Answer::No, Answer::Escape, Answer::CloseButton,
                                                  Answer::Return};

// Message boxes wait for a user while it lives (PELOR_HEADLESS off).
class AnsweredBoxes {
public:
    AnsweredBoxes() : headless_("PELOR_HEADLESS", QByteArray("0")) {}

private:
    ScopedEnvironment headless_;
};

namespace BoxAnswerDetail {

// The button of a box for a yes or a no: by its role in a button box, else
// by the name the program's three-way question (or a dialog's own row of
// buttons: OK and Cancel, the table editor's OK that saves) gives it.
inline QAbstractButton* buttonFor(QWidget& box, bool yes)
{
    for (QDialogButtonBox* buttons : box.findChildren<QDialogButtonBox*>()) {
        const QDialogButtonBox::ButtonRole first = yes ? QDialogButtonBox::YesRole : QDialogButtonBox::NoRole;
        const QDialogButtonBox::ButtonRole second = yes ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole;
        for (QDialogButtonBox::ButtonRole role : {first, second})
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == role)
                    return b;
    }
    for (const char* name : yes ? std::initializer_list<const char*>{"keepButton", "applyButton", "btnOk", "btnSave"}
                                : std::initializer_list<const char*>{"discardButton", "dontApplyButton", "btnCancel"})
        if (auto* b = box.findChild<QPushButton*>(QString::fromLatin1(name)))
            return b;
    return nullptr;
}

} // namespace BoxAnswerDetail

// What a user does to a box.
using BoxAction = std::function<void(QWidget& box)>;

inline BoxAction answerWith(Answer answer)
{
    return [answer](QWidget& box) {
        switch (answer) {
        case Answer::Yes:
        case Answer::No:
            if (QAbstractButton* b = BoxAnswerDetail::buttonFor(box, answer == Answer::Yes)) {
                b->click();
                return;
            }
            ADD_FAILURE() << "no " << answerName(answer) << " button in " << box.windowTitle().toStdString();
            box.close();
            return;
        case Answer::Escape:
        case Answer::Return: {
            QWidget* focused = QApplication::focusWidget();
            QTest::keyClick(focused && box.isAncestorOf(focused) ? focused : &box,
                            answer == Answer::Escape ? Qt::Key_Escape : Qt::Key_Return);
            return;
        }
        case Answer::CloseButton:
            if (auto* frame = qobject_cast<GUI::FileOptionsDialog*>(&box); frame && frame->closeButton())
                frame->closeButton()->click();
            else
                box.close();
            return;
        }
    };
}

// The key pressed where the box has the focus.
inline BoxAction pressKey(Qt::Key key)
{
    return [key](QWidget& box) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused && box.isAncestorOf(focused) ? focused : &box, key);
    };
}

// In a file dialog: the names its list shows once it shows `rows` of them
// or the folder's reading tells no more (the model reads the folder on a
// thread of its own and tells each batch in an event).
inline std::set<QString> listedNames(QFileDialog& dialog, int rows)
{
    std::set<QString> names;
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (!view || !files) {
        ADD_FAILURE() << "no list of files in the dialog";
        return names;
    }
    QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
    const QAbstractItemModel* shown = view->model();
    while (shown->rowCount(view->rootIndex()) < rows && loaded.wait(kEventWaitMs / 6)) {
    }
    for (int r = 0; r < shown->rowCount(view->rootIndex()); ++r)
        names.insert(shown->index(r, 0, view->rootIndex()).data().toString());
    return names;
}

// The name field a user types into of the file dialog the box is; where
// the box is no file dialog (or has no such field), a failure, the box
// closed and null.
inline QLineEdit* fileDialogNameEdit(QWidget& box)
{
    auto* edit =
        qobject_cast<QFileDialog*>(&box) ? box.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!edit) {
        ADD_FAILURE() << "no file dialog: " << box.windowTitle().toStdString();
        box.close();
    }
    return edit;
}

// In a file dialog: the name typed into its name field, as a user types
// it, and Return (Save or Open). `listed` (when given) first receives the
// names the dialog lists, once it lists `rows`.
inline BoxAction typeFileName(const QString& name, std::set<QString>* listed = nullptr, int rows = 1)
{
    return [name, listed, rows](QWidget& box) {
        QLineEdit* edit = fileDialogNameEdit(box);
        if (!edit)
            return;
        auto& dialog = static_cast<QFileDialog&>(box);
        if (listed)
            *listed = listedNames(dialog, rows);
        edit->setText(name);
        QMetaObject::invokeMethod(&dialog, "accept");
    };
}

// Answers the modal boxes that open one after another, each with its
// action in turn; `said` (when given) receives each box's title and the
// texts of its labels, one a line. A box beyond the actions is a failure
// and is closed, and so is a box its action left open (after some
// seconds, so that a fault fails the case rather than hang it). Keep the
// returned timer until the boxes' code has returned.
inline std::unique_ptr<QTimer> answerBoxes(std::vector<BoxAction> actions, std::vector<std::string>* said = nullptr)
{
    struct State {
        std::vector<BoxAction> actions;
        size_t next = 0;
        QPointer<QWidget> last;
        int stillShown = 0;
        // Boxes whose action has not returned: one shows again once a box its
        // action opened closes (a file dialog opened from a dialog's accept),
        // and is not a new box before its action ends.
        std::vector<QWidget*> running;
    };
    auto state = std::make_shared<State>();
    state->actions = std::move(actions);
    auto poll = std::make_unique<QTimer>();
    QObject::connect(poll.get(), &QTimer::timeout, [state, said] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return;
        const auto words = [box] {
            std::string text = box->windowTitle().toStdString();
            for (const QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    text += "\n" + label->text().toStdString();
            return text;
        };
        if (std::find(state->running.begin(), state->running.end(), box) != state->running.end())
            return;
        if (box == state->last.data()) {
            if (++state->stillShown == 500) {
                ADD_FAILURE() << "the box stayed open after its answer: " << words();
                box->close();
            }
            return;
        }
        state->last = box;
        state->stillShown = 0;
        if (state->next >= state->actions.size()) {
            ADD_FAILURE() << "a box no answer was meant for: " << words();
            box->close();
            return;
        }
        if (said)
            said->push_back(words());
        // Run from an event of its own, so that a box the action opens in
        // turn (a question inside a dialog's accept) finds this timer free.
        const BoxAction& action = state->actions[state->next++];
        QTimer::singleShot(0, box, [action, state, box = QPointer<QWidget>(box)] {
            if (!box)
                return;
            QWidget* const answered = box.data();
            state->running.push_back(answered);
            action(*box);
            state->running.erase(std::find(state->running.begin(), state->running.end(), answered));
        });
    });
    poll->start(10);
    return poll;
}

// Answers the next modal box.
inline std::unique_ptr<QTimer> answerNextBox(Answer answer, std::vector<std::string>* said = nullptr)
{
    return answerBoxes({answerWith(answer)}, said);
}

} // namespace Pelor::Test
