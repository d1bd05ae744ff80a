#pragma once

// The program's Qt application object. It lives for one host call: the plug-in
// entry creates it with the default constructor and destroys it at the end of
// the call. It owns the platform settings store, the interface language and
// its three translators, the window icon, the interface style scale and the
// shared network manager, and it gives worker threads two ways to reach the
// user: a blocking hand-over of work to the GUI thread and message boxes that
// can be requested from any thread.

#include "app/Settings.h"
#include "app/SettingsGroup.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QIcon>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTranslator>

#include <functional>
#include <memory>

class QComboBox;
class QNetworkReply;
class QSslError;

class PelorApplication : public QApplication {
    Q_OBJECT
public:
    PelorApplication(int& argc, char** argv, const QString& applicationName);
    // The host bridge's form: a valid program name as argv[0] and productName
    // as the application name.
    PelorApplication();
    ~PelorApplication() override;

    // A read-write group over the application's store; an empty path gives the
    // store's root.
    Pelor::SettingsGroupRW settingsGroup(const QString& path);
    double styleScale() const { return m_styleScale; }
    // Emits styleChanged; called once a new style is in place.
    void emitStyleChanged();
    QNetworkAccessManager& networkManager() { return m_networkManager; }
    bool isNetworkReady() const { return m_networkReady; }
    bool noInternet() const { return m_noInternet; }

    // Interface language.
    QString currentLanguage() const { return m_currentLanguage; }
    QString availableLanguages() const { return m_availableLanguages; }
    QString forcedLanguage() const { return m_forcedLanguage; }
    void loadLanguageSetup();
    // Fills the preferences dialog's language box with the offered languages.
    void languageComboFill(QComboBox* box);
    // The current-language variant "<dir>/<base>_<lang>.<suffix>" of a file
    // when it exists, else the English one, else the path itself.
    QString localizedFile(const QString& path) const;

signals:
    void languageChanged(const QString& lang);
    void styleScaleChanged(double scale);
    void styleChanged();
    void quitting();
    void networkReady();

public slots:
    void switchLanguage(const QString& lang);
    void setStyleScale(double scale);
    void quit();
    // A modal message box, callable from any thread: a worker waits until the
    // box is closed. The closing button is stored into *pRes when given.
    void show_dialog(const QString& title, const QString& msg,
                     QMessageBox::StandardButtons buttons = QMessageBox::Ok, QMessageBox::Icon ico = QMessageBox::NoIcon,
                     int* pRes = nullptr);
    // Runs fn on the GUI thread and returns when it has run; an exception
    // thrown by fn reaches the caller.
    void do_in_gui_thread(std::function<void()> fn);
    void translateUi();
    // The largest visible top-level widget, to parent message boxes, or null.
    QWidget* find_dialog_parent();
    void OnNetInit();
    void do_in_gui_thread_internal();

private:
    void onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

    // Language state, in this order.
    QString m_availableLanguages;
    QString m_forcedLanguage;
    QTranslator m_productTranslator;
    QTranslator m_libraryTranslator;
    QTranslator m_qtTranslator;

    QSettings m_settings;
    Pelor::TSettings<QSettings> m_store;
    QString m_currentLanguage;
    QIcon m_windowIcon;
    double m_styleScale = 1.0;
    bool m_networkReady = false;
    QFutureWatcher<void> m_warmUpWatcher;
    QNetworkAccessManager m_networkManager;
    bool m_noInternet = false;
};

// The application's platform store (an INI file under the XDG config home,
// "PELOR/<product>.ini"), opened as the application object opens its own,
// for reading settings without it: once at the start of an executable that
// may make none, from any thread.
std::unique_ptr<QSettings> openApplicationSettings();

// Product identity texts.
QString organizationName();           // "PELOR"
QString organizationNameTranslated(); // its translation in "ProductName", trimmed
QString platformTag();                // "linux-x86_64", sent by the news feed

// Texts of the application menu, translated in the context "MacMenu".
QString macMenuApply();
QString macMenuRun();
QString macMenuHelp();
QString macMenuProductHelp();
QString macMenuWebSite();
QString macMenuAbout();
QString macMenuPreferences();
// The title of the box that "Preferences..." opens: the same name.
QString preferencesTitle();
QString macMenuCancel();
QString macMenuQuit();
QString macMenuHomePage();

namespace Pelor::Detail {
// The window icon from the "<product>_<w>x<h>.png" files of a folder: files
// whose base is the product name without blanks (any letter case) and whose
// size is square.
QIcon buildWindowIcon(const QString& folder);
} // namespace Pelor::Detail
