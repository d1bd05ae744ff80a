/*
 * Builds the Qt application object, sets up its language, icon, style and network in a fixed
 * order, and lets other threads run work in the GUI thread. The constructor goes from argument
 * fallback to metatypes, resources, translators, language and icon, then starts a background TLS
 * warm-up whose end comes back as networkReady; the destructor takes out the translators and
 * resources. Work from other threads passes through one process-wide slot guarded by a mutex,
 * message boxes through blocking queued calls. The free functions supply names and menu texts,
 * translated by whatever translators are installed at the time.
 */
#include "app/PelorApplication.h"

#include "app/FileNameCodec.h"
#include "app/KernelUtils.h"
#include "app/Logger.h"
#include "app/ProductInfo.h"
#include "app/InterfaceHooks.h"
#include "app/JobsPool.h"

#include <QDir>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslError>
#include <QStyle>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <mutex>

// Makes the function type known to Qt's meta-type system, so that the constructor can register it
// and a queued call can carry it.
Q_DECLARE_METATYPE(std::function<void()>)

// The library's two resource sets are compiled into this library and
// registered for the life of each application object: the shared images
// (the application icon's pictures, the language flags, the text-warp
// styles; the cursors and fonts come with the styles' set, the colour
// profile with the program's) and the translation catalogues.
static void registerImageResources()
{
    // The macro declares an extern function in the scope where it is expanded, so it has to stand
    // in a function outside any namespace; inside the anonymous namespace below it would name a
    // symbol that does not exist.
    Q_INIT_RESOURCE(pelor_images);
}

static void unregisterImageResources()
{
    Q_CLEANUP_RESOURCE(pelor_images);
}

static void registerTranslationResources()
{
    Q_INIT_RESOURCE(pelor_translations);
}

static void unregisterTranslationResources()
{
    Q_CLEANUP_RESOURCE(pelor_translations);
}

namespace {

// Qt needs a program name in argv[0]; the host bridge passes none.
int g_fallbackArgc = 1;
char g_programName[] = "canvora";
// QApplication keeps referring to argc and argv for its whole life, so the fallbacks have static
// storage; the array ends in a null pointer as a C argument vector does.
char* g_fallbackArgv[] = {g_programName, nullptr};

bool hasProgramName(int argc, char** argv)
{
    return argc >= 1 && argv && argv[0];
}

// Runs before the QApplication base exists.
int& prepareArgc(int& argc, char** argv)
{
    // Qt reads this setting while the application object is being constructed, so a call from the
    // constructor's body would come too late.
    QGuiApplication::setDesktopSettingsAware(false);
    if (hasProgramName(argc, argv))
        return argc;
    // Set again on each use, since Qt may lower the count when it removes arguments it knows.
    g_fallbackArgc = 1;
    return g_fallbackArgc;
}

char** prepareArgv(int argc, char** argv)
{
    return hasProgramName(argc, argv) ? argv : g_fallbackArgv;
}

// The hand-over to the GUI thread: one at a time, process-wide.
std::mutex g_handOverLock;
// Set by the worker that holds the lock and used by the GUI thread while that worker waits, so the
// GUI side takes no lock itself.
std::function<void()> g_handOverSlot;
std::exception_ptr g_handOverError;

const QLoggingCategory& cat()
{
    return Pelor::logCategory();
}

} // namespace

QString organizationName()
{
    return QStringLiteral("PELOR");
}

std::unique_ptr<QSettings> openApplicationSettings()
{
    // Opens the same file as the application object only when that object was given productName(),
    // as its default constructor does.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, ::organizationName(), productName());
}

QString organizationNameTranslated()
{
    // Without an application object no translator is installed, so the plain name is the answer.
    if (!QCoreApplication::instance())
        return organizationName();
    return QCoreApplication::translate("ProductName", "PELOR").trimmed();
}

QString platformTag()
{
    return QStringLiteral("linux-x86_64");
}

namespace {
QString menuText(const char* text)
{
    // Context and literal together are the lookup key: changing a text passed here, even its "&"
    // or its dots, loses its translation.
    return QCoreApplication::translate("MacMenu", text);
}
} // namespace

QString macMenuApply() { return menuText("Apply"); }
QString macMenuRun() { return menuText("&Run"); }
QString macMenuHelp() { return menuText("&Help"); }
QString macMenuProductHelp() { return QStringLiteral("PELOR ") + productNameTranslated() + QLatin1Char(' ') + menuText("&help..."); }
QString macMenuWebSite() { return menuText("PELOR web-site"); }
QString macMenuAbout() { return menuText("About PELOR") + QLatin1Char(' ') + productNameTranslated() + QStringLiteral("..."); }
QString macMenuPreferences() { return menuText("Preferences..."); }
QString preferencesTitle() { return menuText("Preferences"); }
QString macMenuCancel() { return menuText("Cancel"); }
QString macMenuQuit() { return menuText("Quit") + QStringLiteral(" PELOR ") + productNameTranslated(); }
// The name goes in after the lookup, so a translation can place %1 where its grammar wants it.
QString macMenuHomePage() { return menuText("%1 home page...").arg(QStringLiteral("PELOR ") + productNameTranslated()); }

namespace Pelor::Detail {

QIcon buildWindowIcon(const QString& folder)
{
    QIcon icon;
    const QString wanted = productName().remove(QLatin1Char(' '));
    static const QRegularExpression squareSize(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QStringList files = QDir(folder).entryList({QStringLiteral("*_*x*.png")}, QDir::Files);
    for (const QString& name : files) {
        const QString path = QDir(folder).filePath(name);
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        // Searching from the slash keeps underscores in the folder out of it. For
        // ":/appicon/Resources/name_64x64.png" the slash is at 19 and the underscore at 24, so the
        // base is "name" and the size, 34 - 4 - 24 - 1 = 5 characters long, is "64x64".
        const int underscore = path.indexOf(QLatin1Char('_'), slash + 1);
        if (underscore < 0 || !path.endsWith(QLatin1String(".png")))
            continue;
        const QString base = path.mid(slash + 1, underscore - slash - 1);
        const QString size = path.mid(underscore + 1, path.size() - 4 - underscore - 1);
        const QRegularExpressionMatch m = squareSize.match(size);
        // Width and height are compared as text: "64x48" is left out, and so is "064x64".
        if (base.compare(wanted, Qt::CaseInsensitive) != 0 || !m.hasMatch() || m.captured(1) != m.captured(2))
            continue;
        const int w = m.captured(1).toInt();
        icon.addFile(path, QSize(w, w), QIcon::Normal, QIcon::Off);
    }
    return icon;
}

} // namespace Pelor::Detail

PelorApplication::PelorApplication()
    : PelorApplication(g_fallbackArgc, g_fallbackArgv, productName())
{
}

PelorApplication::PelorApplication(int& argc, char** argv, const QString& applicationName)
    : QApplication(prepareArgc(argc, argv), prepareArgv(argc, argv))
    , m_availableLanguages(QStringLiteral("en de fr es ru it pt jp"))
    , m_settings(QSettings::IniFormat, QSettings::UserScope, ::organizationName(), applicationName)
    , m_store(&m_settings)
{
    // A queued call copies its arguments by registered type; without these lines show_dialog
    // called from a worker could not be delivered.
    qRegisterMetaType<QMessageBox::StandardButtons>("QMessageBox::StandardButtons");
    qRegisterMetaType<QMessageBox::Icon>("QMessageBox::Icon");
    qRegisterMetaType<int*>("int*");
    qRegisterMetaType<std::function<void()>>("std::function<void()>");
    // Texts the platform calls "local 8-bit" are UTF-8, and file names
    // keep every byte they have (FileNameCodec.h).
    Pelor::installFileNameCodec();
    // Qt's own parallel work (image conversions and scaling) uses as many
    // threads as the job pool: the cores the program may use.
    QThreadPool::globalInstance()->setMaxThreadCount(int(hardware_threads));

    qCDebug(cat()).noquote() << "PelorApplication ctor " + productBuildVersion();
    qCDebug(cat(), "PelorApplication ctor: init logger\n");
    initLogger();
    qCDebug(cat(), "PelorApplication ctor: logger done\n");

    qCDebug(cat(), "PelorApplication ctor: init qrc\n");
    registerImageResources();
    registerTranslationResources();
    qCDebug(cat(), "PelorApplication ctor: qrc done\n");

    qCDebug(cat(), "PelorApplication ctor: init translations\n");
    // Qt asks the translator installed last first, so a product text wins over the library's, and
    // that over Qt's own.
    installTranslator(&m_qtTranslator);
    installTranslator(&m_libraryTranslator);
    installTranslator(&m_productTranslator);
    qCDebug(cat(), "PelorApplication ctor: translations done\n");

    qCDebug(cat(), "PelorApplication ctor: set lang\n");
    loadLanguageSetup();
    QString lang = m_settings.value(QStringLiteral("LangNo"), QString()).toString();
    // With no stored choice the system's language decides; either way the name is passed on in
    // lower case.
    if (lang.isEmpty())
        lang = QString::fromLatin1(systemLanguage());
    switchLanguage(lang.toLower());
    qCDebug(cat(), "PelorApplication ctor: lang done\n");

    // The "::" matters: inside this class the bare name finds QCoreApplication's static getter,
    // which would return the value not yet set here.
    setOrganizationName(::organizationName());
    setOrganizationDomain(QStringLiteral(PELOR_ORGANIZATION_DOMAIN));
    setApplicationName(productName());
    // Closing the last window must not end the event loop; it ends through quit().
    setQuitOnLastWindowClosed(false);

    m_windowIcon = Pelor::Detail::buildWindowIcon(QStringLiteral(":/appicon/Resources"));
    setWindowIcon(m_windowIcon);
    qCDebug(cat(), "PelorApplication ctor: icon done\n");

    m_noInternet = m_settings.value(QStringLiteral("NoInternet"), false).toBool();

    qCDebug(cat(), "PelorApplication ctor: params done\n");
    qCDebug(cat(), "PelorApplication ctor: async ssl\n");
    // Connected before the future is set, so that a warm-up that ends at once is not missed. With
    // NoInternet no future is set, and this route never reports the network as ready.
    connect(&m_warmUpWatcher, &QFutureWatcher<void>::finished, this, &PelorApplication::OnNetInit,
            Qt::QueuedConnection);
    if (!m_noInternet) {
        // Loading the TLS back end is slow: do it once, away from the GUI thread.
        m_warmUpWatcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [] {
            qCDebug(Pelor::logCategory(), "PelorApplication ctor: ssl init\n");
            (void)QSslConfiguration::defaultConfiguration();
            qCDebug(Pelor::logCategory(), "PelorApplication ctor: ssl done\n");
        }));
    }
    connect(&m_networkManager, &QNetworkAccessManager::sslErrors, this, &PelorApplication::onSslErrors,
            Qt::DirectConnection);
    qCDebug(cat(), "PelorApplication ctor: done\n");

    if (const auto& installStyle = Pelor::interfaceHooks().installStyle) {
        Pelor::SettingsGroupRW root = settingsGroup(QString());
        installStyle(root.value(QStringLiteral("Style")).toString(), root.value(QStringLiteral("UIScale")));
    }
}

PelorApplication::~PelorApplication()
{
    qCDebug(cat(), "PelorApplication dtor.0\n");
    // Translators go out in reverse order of installing and before the translation resources are
    // unregistered, so no lookup goes through them afterwards.
    removeTranslator(&m_productTranslator);
    removeTranslator(&m_libraryTranslator);
    removeTranslator(&m_qtTranslator);
    m_settings.sync();
    unregisterTranslationResources();
    unregisterImageResources();
    qCDebug(cat(), "PelorApplication dtor.+\n");
}

Pelor::SettingsGroupRW PelorApplication::settingsGroup(const QString& path)
{
    return Pelor::SettingsGroupRW(&m_store, path);
}

void PelorApplication::emitStyleChanged()
{
    emit styleChanged();
}

void PelorApplication::setStyleScale(double scale)
{
    if (scale == m_styleScale)
        return;
    // Stored before the signal, so that a slot reading styleScale() gets the new value. An equal
    // scale emits nothing.
    m_styleScale = scale;
    emit styleScaleChanged(scale);
}

void PelorApplication::quit()
{
    // Slots connected directly run here, before the event loop is told to stop.
    emit quitting();
    QCoreApplication::quit();
}

void PelorApplication::translateUi()
{
}

void PelorApplication::OnNetInit()
{
    m_networkReady = true;
    emit networkReady();
}

void PelorApplication::onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    if (errors.isEmpty())
        return;
    // Logs the first error only. It does not call ignoreSslErrors, so this handler does not make
    // Qt go on with the connection.
    qCWarning(cat()) << "SSL error:" << int(errors.first().error()) << errors.first().errorString() << "on URL"
                     << reply->request().url();
}

void PelorApplication::do_in_gui_thread(std::function<void()> fn)
{
    if (!fn)
        return;
    // A blocking queued call to one's own thread would deadlock, so on the GUI thread fn runs at
    // once and its exceptions pass straight through.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    {
        // Held until the GUI thread has finished, so a second worker waits here and cannot
        // overwrite the slot. For the same reason fn must not wait for another thread that itself
        // hands over work.
        std::lock_guard<std::mutex> lock(g_handOverLock);
        g_handOverSlot = std::move(fn);
        g_handOverError = nullptr;
        // Returns only after the slot has run, which needs the GUI thread to be processing events.
        QMetaObject::invokeMethod(this, "do_in_gui_thread_internal", Qt::BlockingQueuedConnection);
        g_handOverSlot = nullptr;
        // Taken out while the lock is held, since the next worker resets the shared error; it is
        // rethrown after the lock is released.
        error = g_handOverError;
        g_handOverError = nullptr;
    }
    if (error)
        std::rethrow_exception(error);
}

void PelorApplication::do_in_gui_thread_internal()
{
    if (!g_handOverSlot)
        return;
    // No exception may cross the event loop: it is carried to the caller.
    try {
        g_handOverSlot();
    } catch (...) {
        g_handOverError = std::current_exception();
    }
}

void PelorApplication::show_dialog(const QString& title, const QString& msg, QMessageBox::StandardButtons buttons,
                                   QMessageBox::Icon ico, int* pRes)
{
    if (QThread::currentThread() != thread()) {
        // Blocking keeps pRes valid even when it points to a local variable of the worker: the
        // call returns after the box is closed and the result written.
        QMetaObject::invokeMethod(this, "show_dialog", Qt::BlockingQueuedConnection, Q_ARG(QString, title),
                                  Q_ARG(QString, msg), Q_ARG(QMessageBox::StandardButtons, buttons),
                                  Q_ARG(QMessageBox::Icon, ico), Q_ARG(int*, pRes));
        return;
    }
    QWidget* parent = find_dialog_parent();
    // An icon value outside the enumeration's range, such as 7, becomes 0 (no icon); Critical, 3,
    // stays 3.
    const int kind = (ico >= QMessageBox::NoIcon && ico <= QMessageBox::Question) ? int(ico) : 0;
    const int result = Pelor::showMessageBox(kind, title, msg, buttons, parent);
    if (pRes)
        *pRes = result;
}

QWidget* PelorApplication::find_dialog_parent()
{
    QWidget* answer = nullptr;
    int maxWidth = 0, maxHeight = 0;
    for (QWidget* w : topLevelWidgets()) {
        // Hidden windows cannot serve as a parent on screen; when none is visible the result stays
        // null.
        if (!w->isVisible())
            continue;
        if (w->width() > maxWidth || w->height() > maxHeight)
            answer = w;
        maxWidth = std::max(maxWidth, w->width());
        maxHeight = std::max(maxHeight, w->height());
    }
    return answer;
}
