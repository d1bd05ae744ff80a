#pragma once

// The application actions of the painting window (apply, run, cancel, help,
// web site, product page, about, preferences, quit) and the menu bar that
// carries them. The set keeps their texts in the current language and
// switches them on and off while the filter runs; the window binds its
// buttons to the actions and its slots to their signals. On Linux the menu
// bar is the window's own (there is no application menu bar): its first
// menu holds Preferences and Quit (Ctrl+Q), as Linux programs have them,
// then come the Run and Help menus; the actions stay reachable by their
// buttons and keys.

#include <QAction>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QAbstractButton;
class QMenu;
class QToolButton;
class QWidget;

// An action that remembers its hidden and disabled states while the filter
// runs: each 0 or 1 when saved, 2 when nothing is saved.
class TActionWrapper : public QAction {
    Q_OBJECT
public:
    explicit TActionWrapper(QObject* parent);

    // Forgets the saved disabled state, then enables or disables.
    void setEnabled(bool enabled);

    void save();
    void restore();

    int savedHidden = 2;
    int savedDisabled = 2;
};

class TCanvoraActionSet : public QObject {
    Q_OBJECT
public:
    explicit TCanvoraActionSet(QWidget* window);
    ~TCanvoraActionSet() override;

    TActionWrapper* saveAction() const { return save_; }
    TActionWrapper* helpAction() const { return help_; }
    TActionWrapper* webSiteAction() const { return webSite_; }
    TActionWrapper* aboutAction() const { return about_; }
    TActionWrapper* preferencesAction() const { return preferences_; }
    TActionWrapper* cancelAction() const { return cancel_; }
    TActionWrapper* runAction() const { return run_; }
    TActionWrapper* productPageAction() const { return productPage_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* runMenu() const { return runMenu_; }
    QMenu* helpMenu() const { return helpMenu_; }
    QAction* runItem() const { return runItem_; }
    QAction* runItemTarget() const { return runTarget_; }
    QAction* quitItem() const { return quitItem_; }
    QAction* preferencesItem() const { return preferencesItem_; }

    // 0 idle, 1 filter running, 2 window busy.
    void setRunState(int state);
    int runState() const { return runState_; }

    // The help page for a language code: "index_<code>.html" in the help
    // folder, else "index.html" there, else the online tutorial.
    static QUrl helpUrl(const QString& language);

signals:
    // Help, the web site or the product page asked the desktop for a
    // browser: opened once the launcher ended well, false once the box has
    // said where the page is.
    void pageOpened(const QUrl& url, bool opened);

public slots:
    void showHelp();
    void visitSite();
    void openProductWebPage();
    void showAbout();
    void OnQuitTriggered();
    void OnShowOptionsTriggered();
    void OnMenuAboutToShow();
    void OnProxyRunTriggered(bool checked);
    void OnLanguageChanged(const QString& language);

private:
    void retranslate();
    // Opens the page in the desktop's browser; where none shows it, a box
    // says where the page is (for Help, the help page's path).
    void openPage(const QUrl& url, bool help);

    QPointer<QWidget> window_;
    TActionWrapper* save_;
    TActionWrapper* help_;
    TActionWrapper* webSite_;
    TActionWrapper* about_;
    TActionWrapper* preferences_;
    TActionWrapper* cancel_;
    TActionWrapper* run_;
    TActionWrapper* productPage_;
    QPointer<QMenuBar> menuBar_;
    QMenu* fileMenu_ = nullptr;
    QMenu* runMenu_ = nullptr;
    QAction* runItem_ = nullptr;
    QAction* runTarget_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QAction* quitItem_ = nullptr;
    QAction* preferencesItem_ = nullptr;
    int runState_ = 0;
};

// Makes the action the button's default action, giving the action the
// button's icon, tool tip and status tip; with a receiver, the action's
// triggered() is also connected to the slot (SLOT() form).
void bindActionToButton(QAction* action, QToolButton* button, QObject* receiver = nullptr,
                        const char* slot = nullptr);

// The language code of the interface, "en" without an application object.
QString interfaceLanguage();
