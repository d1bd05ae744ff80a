/*
 * Carries out the window's menu and button actions and keeps them in step with the filter run and
 * the interface language. Menu entries that stand for another action (run, preferences) hold no
 * behaviour of their own: they look up the real action and trigger it, so its state decides. Pages
 * go through one path that starts the desktop's launcher, waits for its exit by signals and
 * reports the outcome with pageOpened(). The window is held by a guarded pointer, because modal
 * boxes and launched processes can outlast it.
 */
#include "filter/window/ActionSet.h"

#include "app/Locations.h"
#include "app/PelorApplication.h"
#include "app/ProductInfo.h"
#include "app/VisibleText.h"
#include "filter/window/AboutBox.h"
#include "gui/PelorMessageBox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

using Pelor::visibleText;

namespace {

QString menuText(const char* text)
{
    return QCoreApplication::translate("MacMenu", text);
}

// The box that says where the page is, where no browser showed it.
void tellNoBrowser(QWidget* window, const QUrl& url, bool help)
{
    const QString where = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    qWarning("No browser opened %s\n", qUtf8Printable(visibleText(where)));
    const QString text =
        help ? QCoreApplication::translate("Canvora", "No web browser could be started to show the help.\n"
                                                      "The help page is:\n%1")
                   .arg(visibleText(where))
             : QCoreApplication::translate("Canvora", "No web browser could be started to show the page.\n"
                                                      "Its address is:\n%1")
                   .arg(visibleText(where));
    PelorMessageBox box(1, productNameTranslated(), text, QDialogButtonBox::Ok, window);
    // The path or address can be copied from the box.
    for (QLabel* label : box.findChildren<QLabel*>())
        if (label->text() == text)
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

} // namespace

// An application object whose language is still empty counts as English too, so callers can build
// file names and addresses from the code without testing it.
QString interfaceLanguage()
{
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        if (!app->currentLanguage().isEmpty())
            return app->currentLanguage();
    return QStringLiteral("en");
}

TActionWrapper::TActionWrapper(QObject* parent)
    : QAction(parent)
{
    setIconVisibleInMenu(false);
}

// QAction::setEnabled() is not virtual, so this version runs only for calls made through a
// TActionWrapper pointer. Such a call during a run has the last word: with the saved state gone,
// restore() leaves the enabled state as set here.
void TActionWrapper::setEnabled(bool enabled)
{
    savedDisabled = 2;
    QAction::setEnabled(enabled);
}

// A second save() without a restore() between overwrites the first, so it must come before the
// action is switched off, not after.
void TActionWrapper::save()
{
    savedHidden = isVisible() ? 0 : 1;
    savedDisabled = isEnabled() ? 0 : 1;
}

// An action that was already disabled before the run stays so: save() noted 1, and 1 == 0 gives
// setEnabled(false). Once restored, the marks are back at 2 and another restore() changes nothing.
void TActionWrapper::restore()
{
    if (savedHidden != 2) {
        QAction::setVisible(savedHidden == 0);
        savedHidden = 2;
    }
    if (savedDisabled != 2) {
        QAction::setEnabled(savedDisabled == 0);
        savedDisabled = 2;
    }
}

TCanvoraActionSet::TCanvoraActionSet(QWidget* window)
    : QObject(window)
    , window_(window)
    , save_(new TActionWrapper(this))
    , help_(new TActionWrapper(this))
    , webSite_(new TActionWrapper(this))
    , about_(new TActionWrapper(this))
    , preferences_(new TActionWrapper(this))
    , cancel_(new TActionWrapper(this))
    , run_(new TActionWrapper(this))
    , productPage_(new TActionWrapper(this))
{
    save_->setShortcut(QKeySequence::Save);
    help_->setShortcut(QKeySequence::HelpContents);
    about_->setMenuRole(QAction::AboutRole);
    connect(help_, &QAction::triggered, this, &TCanvoraActionSet::showHelp);
    connect(webSite_, &QAction::triggered, this, &TCanvoraActionSet::visitSite);
    connect(about_, &QAction::triggered, this, &TCanvoraActionSet::showAbout);
    connect(productPage_, &QAction::triggered, this, &TCanvoraActionSet::openProductWebPage);

    // The first menu stands for the application menu of other desktops: on
    // Linux, Preferences and Quit (Ctrl+Q) sit in the program's first menu.
    menuBar_ = new QMenuBar();
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    fileMenu_ = menuBar_->addMenu(QString());
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    // A separate action rather than preferences_ itself; its trigger is passed on by
    // OnShowOptionsTriggered().
    preferencesItem_ = fileMenu_->addAction(QString());
    preferencesItem_->setMenuRole(QAction::PreferencesRole);
    connect(preferencesItem_, &QAction::triggered, this, &TCanvoraActionSet::OnShowOptionsTriggered);
    fileMenu_->addSeparator();
    quitItem_ = fileMenu_->addAction(QString());
    quitItem_->setMenuRole(QAction::QuitRole);
    quitItem_->setShortcut(QKeySequence(int(Qt::CTRL) | Qt::Key_Q));
    connect(quitItem_, &QAction::triggered, this, &TCanvoraActionSet::OnQuitTriggered);
    runMenu_ = menuBar_->addMenu(QString());
    runMenu_->setObjectName(QStringLiteral("runMenu"));
    runItem_ = runMenu_->addAction(QString());
    connect(runItem_, &QAction::triggered, this, &TCanvoraActionSet::OnProxyRunTriggered);
    // Must be set before retranslate() below, which reads the target's text for the Run entry.
    runTarget_ = run_;
    helpMenu_ = menuBar_->addMenu(QString());
    helpMenu_->setObjectName(QStringLiteral("helpMenu"));
    helpMenu_->addAction(help_);
    helpMenu_->addAction(webSite_);
    helpMenu_->addAction(productPage_);
    helpMenu_->addSeparator();
    helpMenu_->addAction(about_);
    for (QMenu* menu : {runMenu_, helpMenu_})
        connect(menu, &QMenu::aboutToShow, this, &TCanvoraActionSet::OnMenuAboutToShow);
    for (QAction* a : {static_cast<QAction*>(save_), static_cast<QAction*>(help_), static_cast<QAction*>(webSite_),
                       static_cast<QAction*>(about_), static_cast<QAction*>(preferences_),
                       static_cast<QAction*>(cancel_), static_cast<QAction*>(run_),
                       static_cast<QAction*>(productPage_), runItem_, quitItem_, preferencesItem_})
        a->setIconVisibleInMenu(false);
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &TCanvoraActionSet::OnLanguageChanged);
    // The menus and entries were made with empty texts and get them here, so this comes after all
    // of them exist.
    retranslate();
}

TCanvoraActionSet::~TCanvoraActionSet()
{
    // The window may have taken the menu bar and deleted it already.
    delete menuBar_.data();
}

// The order matters: the Run and Preferences entries copy their texts from run_ or cancel_ and
// from preferences_, which must already be in the new language.
void TCanvoraActionSet::retranslate()
{
    save_->setText(macMenuApply());
    help_->setText(macMenuProductHelp());
    webSite_->setText(macMenuWebSite());
    about_->setText(macMenuAbout());
    preferences_->setText(macMenuPreferences());
    cancel_->setText(macMenuCancel());
    run_->setText(macMenuRun());
    productPage_->setText(macMenuHomePage());
    fileMenu_->setTitle(menuText("&File"));
    runMenu_->setTitle(macMenuRun());
    runItem_->setText(runTarget_->text());
    helpMenu_->setTitle(macMenuHelp());
    quitItem_->setText(macMenuQuit());
    preferencesItem_->setText(preferences_->text());
}

void TCanvoraActionSet::OnLanguageChanged(const QString&)
{
    retranslate();
}

void TCanvoraActionSet::setRunState(int state)
{
    if (state == 2 && runState_ == 1) {
        cancel_->restore();
        return;
    }
    if (state == 1 && runState_ == 2) {
        cancel_->save();
        cancel_->QAction::setEnabled(false);
        return;
    }
    // Asking for the present state again must not reach the saving below: it would record the
    // switched-off states as the ones to go back to.
    if (state == runState_)
        return;
    runState_ = state;
    // run_ is not in this list nor handled below, so its state is left to whoever set it.
    TActionWrapper* const others[] = {help_, webSite_, about_, preferences_, productPage_};
    if (state == 1 || state == 2) {
        save_->save();
        // The base class's setEnabled() is named on purpose here and below. The wrapper's own
        // would drop the state just saved, and restore() would then leave the action disabled.
        save_->QAction::setEnabled(false);
        cancel_->save();
        for (TActionWrapper* a : others)
            a->save();
        cancel_->QAction::setEnabled(state == 1);
        for (TActionWrapper* a : others)
            a->QAction::setEnabled(false);
    } else {
        save_->restore();
        cancel_->restore();
        for (TActionWrapper* a : others)
            a->restore();
    }
}

QUrl TCanvoraActionSet::helpUrl(const QString& language)
{
    QString file = Locations::find(Locations::Help, QStringLiteral("index_%1.html").arg(language));
    if (file.isEmpty())
        file = Locations::find(Locations::Help, QStringLiteral("index.html"));
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        // The page's bytes on disc, percent-encoded: a folder named in
        // Latin-1 ("caf\xe9") is "caf%E9", where QUrl::fromLocalFile gives
        // the UTF-8 of the character the name reads as, another name.
        const QByteArray bytes = QFile::encodeName(QFileInfo(file).absoluteFilePath());
        return QUrl::fromEncoded(QByteArrayLiteral("file://") + bytes.toPercentEncoding("/"), QUrl::StrictMode);
    }
    return QUrl(makersWebSite() + QStringLiteral("/%1/%2-tutorial/howwork/index.php").arg(language, productNameLower()));
}

void TCanvoraActionSet::showHelp()
{
    openPage(helpUrl(interfaceLanguage()), true);
}

void TCanvoraActionSet::visitSite()
{
    openPage(QUrl(makersWebSite() + QStringLiteral("?utm_source=8bf")), false);
}

void TCanvoraActionSet::openProductWebPage()
{
    openPage(QUrl(productWebPageUrl(interfaceLanguage())), false);
}

void TCanvoraActionSet::openPage(const QUrl& url, bool help)
{
    // xdg-open, the desktop's launcher (Qt's own first choice), tells by its
    // exit status whether a browser took the page: 0 when one did, else
    // the cause (3: no browser or other program for the page). It runs
    // beside the window, which waits for its end without blocking. Without
    // it, Qt's other ways are tried, which tell at once.
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        const bool opened = QDesktopServices::openUrl(url);
        if (!opened)
            tellNoBrowser(window_, url, help);
        emit pageOpened(url, opened);
        return;
    }
    // The process has no parent: a browser that xdg-open runs until it is
    // closed is not ended with the window. Its output is not the program's
    // (the standard output may carry other data); its messages go to the
    // program's error output, as the launcher's always did.
    auto* process = new QProcess();
    process->setProgram(launcher);
    // Fully encoded, so that escapes such as "%E9" reach the launcher unchanged and still name the
    // same bytes on disc.
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The process can outlive this object, so the handlers hold a guarded pointer and test it
    // before they use it. For the same reason they are connected with the process as context, not
    // this: they still run, and delete the process, after the window has gone.
    const QPointer<TCanvoraActionSet> self(this);
    const auto settle = [self, url, help](bool opened, const QString& cause) {
        if (!opened)
            qWarning("xdg-open did not open %s: %s\n", qUtf8Printable(visibleText(url.toString())),
                     qUtf8Printable(visibleText(cause)));
        if (!self)
            return; // the window is gone: nobody to tell
        if (!opened)
            tellNoBrowser(self->window_, url, help);
        emit self->pageOpened(url, opened);
    };
    // A launcher that could not start sends no finished(), so this handler and the next one share
    // the cases between them and settle() runs once.
    connect(process, &QProcess::errorOccurred, process, [process, settle](QProcess::ProcessError error) {
        // A crash comes with finished() too, and is told there.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        settle(false, process->errorString());
    });
    // Exit status 0 leads to pageOpened(url, true) without a box. Status 3 logs "exit status 3",
    // shows the box with the address and then emits pageOpened(url, false).
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
            [process, settle](int code, QProcess::ExitStatus status) {
                process->deleteLater();
                if (status == QProcess::CrashExit)
                    settle(false, QStringLiteral("it crashed"));
                else
                    settle(code == 0, QStringLiteral("exit status %1").arg(code));
            });
    // Started only after both handlers are connected, so a failure to start cannot be missed.
    process->start();
}

// The window's event filter on the application is taken off while the box is open, so the box's
// events do not pass through it. The window is tested again afterwards, because it can be
// destroyed while the box runs its own event loop.
void TCanvoraActionSet::showAbout()
{
    QWidget* window = window_.data();
    if (window)
        QCoreApplication::instance()->removeEventFilter(window);
    AboutBox::showModal(window);
    if (window_)
        QCoreApplication::instance()->installEventFilter(window_.data());
}

void TCanvoraActionSet::OnQuitTriggered()
{
    // close() goes through the window's close event, so the window can still refuse to quit.
    if (window_)
        window_->close();
}

void TCanvoraActionSet::OnShowOptionsTriggered()
{
    // setRunState() switches preferences_ but not the menu entry, so the entry can be chosen
    // during a run and the state has to be tested here.
    if (preferences_->isEnabled())
        preferences_->trigger();
}

// One menu entry serves both as Run and as Cancel. Which one is settled just before the menu
// opens, from the run state at that moment; the Help menu's signal arrives here too and is
// ignored.
void TCanvoraActionSet::OnMenuAboutToShow()
{
    if (sender() != runMenu_)
        return;
    if (runState_ == 1) {
        runTarget_ = cancel_;
        runItem_->setEnabled(true);
    } else {
        runTarget_ = run_;
        runItem_->setEnabled(run_->isVisible() && run_->isEnabled());
    }
    runItem_->setText(runTarget_->text());
}

void TCanvoraActionSet::OnProxyRunTriggered(bool)
{
    // The run can start or end while the menu stands open, which leaves the target out of date. If
    // the menu opened during a run, the target is cancel_; when the run has ended by the click,
    // the sides are false and true and nothing is triggered.
    if ((runState_ == 1) == (runTarget_ == cancel_))
        runTarget_->trigger();
}

void bindActionToButton(QAction* action, QToolButton* button, QObject* receiver, const char* slot)
{
    // setDefaultAction() makes the button take over the action's icon and tips, so the button's
    // own are read first. Set on the action afterwards, they come back to the button through it.
    const QIcon icon = button->icon();
    const QString toolTip = button->toolTip();
    const QString statusTip = button->statusTip();
    button->setDefaultAction(action);
    if (receiver && slot)
        QObject::connect(action, SIGNAL(triggered()), receiver, slot);
    action->setIcon(icon);
    action->setToolTip(toolTip);
    action->setStatusTip(statusTip);
}
