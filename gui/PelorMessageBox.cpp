#include "gui/PelorMessageBox.h"

#include "app/KernelUtils.h"
#include "app/VisibleText.h"
#include "gui/style/StyleSetup.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalMapper>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

PelorMessageBox::PelorMessageBox(int kind, const QString& title, const QString& text,
                                 QDialogButtonBox::StandardButtons buttons, QWidget* parent)
    : Pelor::GUI::FileOptionsDialog(parent, 0x1d)
    , m_kind(kind)
{
    if (Pelor::Style::isModernDesign())
        setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(450, 100);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 11);
    auto* content = new QHBoxLayout;
    content->setContentsMargins(7, 32, 7, 0);
    content->setSpacing(6);
    content->addSpacerItem(new QSpacerItem(20, 1, QSizePolicy::Maximum, QSizePolicy::Minimum));
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(31, 31);
    m_iconLabel->setAlignment(Qt::AlignRight);
    content->addWidget(m_iconLabel);
    m_textLabel = new QLabel(this);
    // Words from outside (a name holding "<b>" or "<img ...>") are shown as
    // they are, never drawn as markup; no box has markup of its own.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignCenter);
    content->addWidget(m_textLabel, 1);
    content->addSpacerItem(new QSpacerItem(20, 1, QSizePolicy::Maximum, QSizePolicy::Minimum));
    outer->addLayout(content);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(7, 6, 11, 0);
    buttonRow->setSpacing(6);
    m_buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    m_buttonBox->setCenterButtons(true);
    buttonRow->addWidget(m_buttonBox);
    outer->addLayout(buttonRow);

    // A box's words may name a file or hold its text: shown without their
    // controls (the title is one line).
    setWindowTitle(Pelor::visibleText(title));
    m_textLabel->setText(Pelor::visibleLines(text));

    static const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
                                                   QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion};
    if (kind >= 1 && kind <= 4) {
        QIcon icon = QApplication::style()->standardIcon(icons[kind - 1]);
        if (!icon.isNull())
            m_iconLabel->setPixmap(icon.pixmap(31, 31).scaled(m_iconLabel->size(), Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation));
    }
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &PelorMessageBox::onClicked);
    if (buttons)
        m_buttonBox->setStandardButtons(buttons);
    // A question's Return is its No: what a yes does (delete, overwrite,
    // drop the strokes) is done only when it is clicked.
    if (buttons.testFlag(QDialogButtonBox::Yes) && buttons.testFlag(QDialogButtonBox::No))
        setDefaultButton(QDialogButtonBox::No);
}

void PelorMessageBox::onClicked(QAbstractButton* button)
{
    m_clickedButton = button;
    m_clickedStandardButton = int(m_buttonBox->standardButton(button));
    int result = m_clickedStandardButton;
    if (result == 0)
        result = int(m_customButtons.indexOf(button)); // -1 when not a custom button
    done(result);
}

void PelorMessageBox::setIconPixmap(const QPixmap& pixmap)
{
    m_iconLabel->setPixmap(pixmap.scaled(m_iconLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PelorMessageBox::setText(const QString& text)
{
    m_textLabel->setText(Pelor::visibleLines(text));
}

QString PelorMessageBox::text() const
{
    return m_textLabel->text();
}

QPushButton* PelorMessageBox::addButton(const QString& text, QDialogButtonBox::ButtonRole role)
{
    auto* button = new QPushButton(text, this);
    if (role == QDialogButtonBox::ActionRole)
        m_customButtons.append(button);
    m_buttonBox->addButton(button, role);
    return button;
}

void PelorMessageBox::setDefaultButton(QPushButton* button)
{
    if (!button || !m_buttonBox->buttons().contains(button))
        return;
    m_defaultButton = button;
    button->setDefault(true);
    button->setFocus(Qt::OtherFocusReason);
}

void PelorMessageBox::setDefaultButton(QDialogButtonBox::StandardButton button)
{
    setDefaultButton(m_buttonBox->button(button));
}

bool PelorMessageBox::nonBlocking()
{
    return Pelor::headlessRun();
}

int PelorMessageBox::refusingAnswer() const
{
    int no = 0;
    for (QAbstractButton* button : m_buttonBox->buttons()) {
        const int value = int(m_buttonBox->standardButton(button));
        if (value == 0)
            continue;
        const QDialogButtonBox::ButtonRole role = m_buttonBox->buttonRole(button);
        if (role == QDialogButtonBox::RejectRole)
            return value;
        if (role == QDialogButtonBox::NoRole && no == 0)
            no = value;
    }
    return no;
}

void PelorMessageBox::reject()
{
    done(refusingAnswer());
}

int PelorMessageBox::exec()
{
    if (nonBlocking()) {
        std::fprintf(stderr, "%s: %s\n", Pelor::visibleText(windowTitle()).toUtf8().constData(),
                     Pelor::visibleLines(text()).toUtf8().constData());
        std::fflush(stderr);
        return refusingAnswer();
    }
    return FileOptionsDialog::exec();
}

namespace {

int runBox(int kind, QWidget* parent, const QString& title, const QString& text,
           QDialogButtonBox::StandardButtons buttons)
{
    PelorMessageBox box(kind, title, text, buttons, parent);
    return box.exec();
}

} // namespace

int PelorMessageBox::information(QWidget* parent, const QString& title, const QString& text,
                                 QDialogButtonBox::StandardButtons buttons)
{
    return runBox(1, parent, title, text, buttons);
}

int PelorMessageBox::warning(QWidget* parent, const QString& title, const QString& text,
                             QDialogButtonBox::StandardButtons buttons)
{
    return runBox(2, parent, title, text, buttons);
}

int PelorMessageBox::critical(QWidget* parent, const QString& title, const QString& text,
                              QDialogButtonBox::StandardButtons buttons)
{
    return runBox(3, parent, title, text, buttons);
}

int PelorMessageBox::question(QWidget* parent, const QString& title, const QString& text,
                              QDialogButtonBox::StandardButtons buttons)
{
    return runBox(4, parent, title, text, buttons);
}

int PelorMessageBox::critical(QWidget* parent, const QString& title, const QString& text,
                              QMessageBox::StandardButtons buttons)
{
    return runBox(3, parent, title, text, QDialogButtonBox::StandardButtons(int(buttons)));
}

int PelorMessageBox::runCustom(int kind, QWidget* parent, const QString& title, const QString& text,
                               const QString& button0, const QString& button1, const QString& button2,
                               int defaultIndex)
{
    PelorMessageBox box(kind, title, text, QDialogButtonBox::NoButton, parent);
    QPushButton* buttons[3] = {};
    buttons[0] = box.addButton(button0.isEmpty() ? QDialogButtonBox::tr("OK") : button0, QDialogButtonBox::ActionRole);
    if (!button1.isEmpty())
        buttons[1] = box.addButton(button1, QDialogButtonBox::ActionRole);
    if (!button2.isEmpty())
        buttons[2] = box.addButton(button2, QDialogButtonBox::ActionRole);
    if (defaultIndex >= 1 && defaultIndex <= 2)
        box.setDefaultButton(buttons[defaultIndex]);
    const int result = box.exec();
    // Closed without a button: no custom button was pressed.
    return box.clickedButton() ? result : -1;
}

int PelorMessageBox::information(QWidget* parent, const QString& title, const QString& text, const QString& button0,
                                 const QString& button1, const QString& button2, int defaultIndex)
{
    return runCustom(1, parent, title, text, button0, button1, button2, defaultIndex);
}

int PelorMessageBox::critical(QWidget* parent, const QString& title, const QString& text, const QString& button0,
                              const QString& button1, const QString& button2, int defaultIndex)
{
    return runCustom(3, parent, title, text, button0, button1, button2, defaultIndex);
}

// WarningDlg

WarningDlg::WarningDlg(QWidget* parent) : Pelor::GUI::FileOptionsDialog(parent, 0x1d)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WarningDlgClass"));
    resize(200, 100);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_msgLabel = new QLabel(this);
    m_msgLabel->setObjectName(QStringLiteral("msgLabel"));
    m_msgLabel->setTextFormat(Qt::PlainText);
    m_msgLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    m_msgLabel->setAlignment(Qt::AlignCenter);
    m_msgLabel->setWordWrap(true);
    row->addWidget(m_msgLabel);
    row->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    grid->addLayout(row, 0, 0);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    grid->addWidget(line, 1, 0);
    grid->addItem(new QSpacerItem(6, 6, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);
    m_buttonBox = new QDialogButtonBox(this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_buttonBox->setMinimumSize(0, 24);
    grid->addWidget(m_buttonBox, 3, 0);
    grid->addItem(new QSpacerItem(6, 6, QSizePolicy::Minimum, QSizePolicy::Fixed), 4, 0);
    setWindowTitle(QCoreApplication::translate("WarningDlgClass", "WarningDlg"));
    m_msgLabel->setText(QCoreApplication::translate("WarningDlgClass", "Question, Warning or Message"));

    m_buttonBox->setContentsMargins(6, 0, 6, 0);
    addTitleBarMargin(row, TitleSpace);
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &WarningDlg::clickedButton);
    adjustSize();
    const QSize hint = sizeHint();
    resize(std::max(hint.width(), 300), hint.height());
}

void WarningDlg::clickedButton(QAbstractButton* button)
{
    done(int(m_buttonBox->standardButton(button)));
}

void WarningDlg::reject()
{
    done(int(QDialogButtonBox::No));
}

int WarningDlg::exec()
{
    if (PelorMessageBox::nonBlocking()) {
        std::fprintf(stderr, "%s: %s\n", Pelor::visibleText(windowTitle()).toUtf8().constData(),
                     Pelor::visibleLines(m_msgLabel->text()).toUtf8().constData());
        std::fflush(stderr);
        return int(QDialogButtonBox::No);
    }
    return FileOptionsDialog::exec();
}

int WarningDlg::question(QWidget* parent, const QString& text, const QString& title)
{
    WarningDlg dialog(parent);
    dialog.m_buttonBox->setStandardButtons(QDialogButtonBox::Yes | QDialogButtonBox::No);
    dialog.m_buttonBox->setCenterButtons(true);
    // Return is No, as in the program's other questions.
    QPushButton* no = dialog.m_buttonBox->button(QDialogButtonBox::No);
    no->setDefault(true);
    no->setFocus(Qt::OtherFocusReason);
    dialog.setWindowTitle(Pelor::visibleText(title));
    dialog.m_msgLabel->setText(Pelor::visibleLines(text));
    // Anything but Yes is No: a caller testing for No alone never takes
    // another answer for a yes.
    return dialog.exec() == int(QDialogButtonBox::Yes) ? int(QDialogButtonBox::Yes) : int(QDialogButtonBox::No);
}

namespace Pelor::GUI {

namespace {

// The "Attention" question with three answers: the first button gives
// QMessageBox::Discard, Cancel QMessageBox::Cancel and the last, the
// default, QMessageBox::Save. Closed otherwise it is Cancel.
int askThreeWays(QWidget* parent, const QString& question, const QString& discardText, const char* discardName,
                 const QString& keepText, const char* keepName)
{
    if (PelorMessageBox::nonBlocking())
        return QMessageBox::Cancel;
    QPointer<QDialog> dialog;
    RoundedShadowdedDialog* rounded = nullptr;
    if (Style::isModernStyle()) {
        rounded = new RoundedShadowdedDialog(parent);
        dialog = rounded;
    } else {
        dialog = new QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    }
    dialog->setWindowTitle(QCoreApplication::translate("QuitDialog", "Attention"));
    QWidget* owner = rounded ? rounded->contentWidget() : dialog.data();
    auto* discard = new QPushButton(discardText, owner);
    auto* keep = new QPushButton(keepText, owner);
    auto* cancel = new QPushButton(QCoreApplication::translate("QuitDialog", "Cancel"), owner);
    discard->setObjectName(QString::fromLatin1(discardName));
    keep->setObjectName(QString::fromLatin1(keepName));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* label = new QLabel(owner);
    label->setObjectName(QStringLiteral("questionLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setText(Pelor::visibleLines(question));
    label->setAlignment(Qt::AlignCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(discard);
    buttons->addSpacing(20);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(keep);
    auto* column = new QVBoxLayout;
    column->addWidget(label);
    column->addSpacing(9);
    column->addLayout(buttons);
    if (rounded)
        rounded->setContentLayout(column);
    else
        dialog->setLayout(column);
    keep->setFocus();
    keep->setDefault(true);
    auto* mapper = new QSignalMapper(dialog);
    mapper->setMapping(discard, int(QMessageBox::Discard));
    mapper->setMapping(keep, int(QMessageBox::Save));
    mapper->setMapping(cancel, int(QMessageBox::Cancel));
    for (QPushButton* b : {discard, keep, cancel})
        QObject::connect(b, &QPushButton::clicked, mapper, qOverload<>(&QSignalMapper::map));
    QObject::connect(mapper, &QSignalMapper::mappedInt, dialog.data(), &QDialog::done);
    const int result = dialog->exec();
    delete dialog.data();
    return result == 0 ? int(QMessageBox::Cancel) : result;
}

} // namespace

int askApplyChanges(QWidget* parent, const QString& documentName)
{
    const QString question =
        documentName.isEmpty()
            ? QCoreApplication::translate("QuitDialog", "Do you want to apply the changes?")
            : QCoreApplication::translate("QuitDialog", "Do you want to apply the changes to %1?").arg(documentName);
    return askThreeWays(parent, question, QCoreApplication::translate("QuitDialog", "&Don't apply"),
                        "dontApplyButton", QCoreApplication::translate("QuitDialog", "&Apply"), "applyButton");
}

int askKeepOrDiscard(QWidget* parent, const QString& question, const QString& discardText, const QString& keepText)
{
    return askThreeWays(parent, question, discardText, "discardButton", keepText, "keepButton");
}

namespace MessageBoxDetail {

// Releases the handed-over grab at the end of the press.
class ButtonDownRelease : public QObject {
public:
    explicit ButtonDownRelease(QWidget* widget) : m_widget(widget) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            if (m_widget)
                m_widget->releaseMouse();
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

} // namespace MessageBoxDetail

void setButtonDownWidget(QWidget* widget)
{
    if (!widget || !qApp)
        return;
    widget->grabMouse();
    qApp->installEventFilter(new MessageBoxDetail::ButtonDownRelease(widget));
}

} // namespace Pelor::GUI
