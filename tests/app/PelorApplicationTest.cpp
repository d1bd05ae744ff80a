/*
 * Runs a real PelorApplication from construction to destruction and checks what it leaves in
 * settings files, signals, styles, translations and shared images. The settings are put on disk
 * first, by the fixture or by the case itself, because the application object is expected to pick
 * up its language, style and scale while it is being built. Qt permits one application object at a
 * time, so each case that needs one builds its own and lets it go before the next begins. Work
 * handed over from other threads or timers is served by turning the event loop, either through
 * spinUntil or inside exec. Process-wide state such as environment variables and the remembered
 * system language outlives a case and has to be put back.
 */
#include "app/KernelUtils.h"
#include "app/PelorApplication.h"
#include "app/SettingsXML.h"

#include "gui/ApplicationHooks.h"
#include "gui/PelorMessageBox.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleSetup.h"
#include "tests/app/QtPrinters.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QImage>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QSslError>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

// Names of this file, apart from those of the files it is compiled with.
namespace PelorApplicationTestFile {

namespace {

// The path follows XDG_CONFIG_HOME at the moment of the call. The variable must be set: without it
// the result would be "/PELOR/Canvora.ini" at the root of the file system.
QString userSettingsFile()
{
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/PELOR/Canvora.ini";
}

// Settings written before an application object exists, as a previous run left them.
void presetUserSettings(const QVariantMap& values)
{
    // Clearing first makes the file hold exactly the given values, so keys from an earlier case
    // cannot leak in. An empty map therefore means a first start without any stored choice. Call
    // it before building the application object, since values it has already read would not
    // follow.
    QSettings s(userSettingsFile(), QSettings::IniFormat);
    s.clear();
    for (auto it = values.begin(); it != values.end(); ++it)
        s.setValue(it.key(), it.value());
    s.sync();
}

// Runs the event loop until the condition holds or the longest wait for an
// event passes.
template <typename Pred>
bool spinUntil(Pred done, int ms = Pelor::Test::kEventWaitMs)
{
    // The condition is asked before the clock, so one that already holds returns true without
    // serving any event. It is asked once more at the end, which counts a change made by the last
    // batch of events. It can thus run one time more than the loop does and must have no side
    // effects.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Fixture that gives each case empty user settings and a system settings directory of its own. It
// builds no application object, so a case can still change both before it constructs one.
class ApplicationObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As the program does before it builds an application object.
        Pelor::GUI::installApplicationHooks();
        // Leaves an empty user file. A case that wants stored values calls presetUserSettings
        // again, which replaces the whole content.
        presetUserSettings({});
        systemDir = QString::fromStdString(Pelor::Test::makeTempDir("xdg").string());
        // QSettings::setPath affects only QSettings objects created later, so this has to come
        // before the application object. The fresh directory also keeps a machine-wide ForceLang
        // from deciding the language of the cases.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, systemDir);
    }
    // Writes to the place where system-scope settings of PELOR/Canvora are looked up after SetUp
    // has redirected that scope. It needs systemDir, and it must run before the application object
    // is built.
    void forceLanguage(const QString& lang)
    {
        QSettings s(systemDir + "/PELOR/Canvora.ini", QSettings::IniFormat);
        s.setValue("ForceLang", lang);
        s.sync();
    }
    QString systemDir;
};

TEST_F(ApplicationObject, RepeatedCreateAndDestroyCycles)
{
    for (int i = 0; i < 4; ++i) {
        auto app = std::make_unique<PelorApplication>();
        // A second round can only succeed if the first one took down everything global, because Qt
        // allows a new application object only after the old one is gone.
        ASSERT_EQ(QCoreApplication::instance(), app.get());
        EXPECT_EQ(QCoreApplication::applicationName(), "Canvora");
        EXPECT_EQ(QCoreApplication::organizationName(), "PELOR");
        EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
        EXPECT_EQ(QApplication::arguments().value(0), "canvora");
        EXPECT_FALSE(app->currentLanguage().isEmpty());
        EXPECT_EQ(QApplication::style()->objectName(), "ModernDarkShadow");
        app->settingsGroup("Cycle").setValue("Round", i);
        // Destroyed by hand so that the two checks below see the state afterwards: no instance is
        // registered, and the value set through settingsGroup has reached the file. The number
        // differs from round to round, so a value left by the previous round would not match.
        app.reset();
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
        QSettings s(userSettingsFile(), QSettings::IniFormat);
        EXPECT_EQ(s.value("Cycle/Round").toInt(), i);
    }
}

TEST_F(ApplicationObject, NullArgumentVectorGetsAProgramName)
{
    // No arguments at all: the count is 0 and the vector is null. The program name must still come
    // out as "canvora", although the third argument names the settings file "Other".
    int argc = 0;
    PelorApplication app(argc, nullptr, "Other");
    EXPECT_EQ(QApplication::arguments().value(0), "canvora");
    app.settingsGroup("").setValue("x", 1);
    // QSettings delays its writes, so the file is forced out here while the application object is
    // still alive. Without this the existence check could come too early.
    app.settingsGroup("").store()->sync();
    EXPECT_TRUE(QFile::exists(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/PELOR/Other.ini"));
}

TEST_F(ApplicationObject, StyleScaleSignalsOnlyChanges)
{
    PelorApplication app;
    int emits = 0;
    double last = 0;
    QObject::connect(&app, &PelorApplication::styleScaleChanged, [&](double s) {
        ++emits;
        last = s;
    });
    // Setting the scale already in force must stay silent, whatever value the application started
    // with.
    app.setStyleScale(app.styleScale());
    EXPECT_EQ(emits, 0);
    app.setStyleScale(1.5);
    EXPECT_EQ(emits, 1);
    EXPECT_EQ(last, 1.5);
    app.setStyleScale(1.5);
    EXPECT_EQ(emits, 1);
    // NaN compares unequal even to itself, so a check for change by comparison lets it through
    // each time: the count goes from 1 to 2 and then to 3.
    app.setStyleScale(std::nan(""));
    EXPECT_EQ(emits, 2);
    app.setStyleScale(std::nan(""));
    EXPECT_EQ(emits, 3) << "a NaN differs from every scale";
}

TEST_F(ApplicationObject, StoredStyleAndScaleAreNormalised)
{
    // One stored value is an old style name, which is mapped to its present name. The other is no
    // number, and the scale then falls back to the automatic one instead of becoming 0.
    presetUserSettings({{"Style", "MidStyle"}, {"UIScale", "not a number"}});
    PelorApplication app;
    EXPECT_EQ(QApplication::style()->objectName(), "ModernMidShadow");
    EXPECT_EQ(app.styleScale(), Pelor::Style::autoUiScale());
}

TEST_F(ApplicationObject, QuitAnnouncesItself)
{
    PelorApplication app;
    bool quitting = false;
    QObject::connect(&app, &PelorApplication::quitting, [&] { quitting = true; });
    // The zero timer fires only once exec is running. A quit called directly before exec would
    // have no loop to end, and exec would then not return.
    QTimer::singleShot(0, &app, &PelorApplication::quit);
    EXPECT_EQ(app.exec(), 0);
    EXPECT_TRUE(quitting);
}

TEST_F(ApplicationObject, HandOverRunsOnTheGuiThreadAndCarriesExceptionsBack)
{
    PelorApplication app;
    const std::thread::id gui = std::this_thread::get_id();

    // On the GUI thread: at once.
    bool direct = false;
    // The flag is checked right after the call, with no event loop turning in between, so a call
    // merely queued for later would fail here.
    app.do_in_gui_thread([&] { direct = true; });
    EXPECT_TRUE(direct);
    // A null function is accepted and does nothing. The worker below checks the same with an empty
    // std::function, where a wait for the GUI thread would be pointless.
    app.do_in_gui_thread(nullptr);

    // The only variable both threads touch at the same time, hence atomic. The others are written
    // during the hand-over or by the worker and read here after the join.
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    std::string caught;
    bool returnedAfterRun = false;
    std::thread worker([&] {
        app.do_in_gui_thread(std::function<void()>()); // empty: returns at once
        bool ran = false;
        app.do_in_gui_thread([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
        // Copies the flag only after the call has come back. It is true just when do_in_gui_thread
        // waited for the function to finish rather than only posting it.
        returnedAfterRun = ran;
        try {
            // The function throws on the GUI thread, yet the exception must surface in the worker
            // at the place of the call. It must not escape into the event loop.
            app.do_in_gui_thread([] { throw std::runtime_error("thrown on the GUI thread"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        done = true;
    });
    // The GUI thread has to serve events while the worker waits for it. Joining at once would
    // leave each thread waiting for the other.
    EXPECT_TRUE(spinUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, gui);
    EXPECT_TRUE(returnedAfterRun);
    EXPECT_EQ(caught, "thrown on the GUI thread");
}

TEST_F(ApplicationObject, MessageBoxFromAWorkerWaitsForTheBox)
{
    ::setenv("PELOR_HEADLESS", "1", 1);
    PelorApplication app;
    // A value that stands for no button, so that a result never stored cannot pass for an answer.
    int result = -7;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        app.show_dialog("Title", "Text", QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning, &result);
        done = true;
    });
    EXPECT_TRUE(spinUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result, int(QMessageBox::Cancel)); // closed without a button: the box's refusal
    // Called on the GUI thread with the default arguments and without a result pointer, so the
    // answer is simply dropped.
    app.show_dialog("Title", "Only a text"); // stores nothing
    ::unsetenv("PELOR_HEADLESS");
}

TEST_F(ApplicationObject, DialogParentIsTheLastWidgetThatGrewAMaximum)
{
    PelorApplication app;
    EXPECT_EQ(app.find_dialog_parent(), nullptr);
    QWidget a, b, hidden;
    a.resize(800, 600);
    b.resize(300, 900);
    // Larger than both others but never shown. If hidden windows counted, it would be chosen over
    // a and b.
    hidden.resize(2000, 2000);
    a.show();
    b.show();
    QWidgetList visible;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            visible.append(w);
    ASSERT_EQ(visible.size(), 2);
    // Each of the two windows exceeds the other in one direction. With a first, the maxima are 800
    // x 600 and b raises the height to 900; with b first, they are 300 x 900 and a raises the
    // width to 800. Either way the later one in Qt's list wins, which is why the expectation is
    // taken from the list and not from a name.
    EXPECT_EQ(app.find_dialog_parent(), visible[1]);

    b.resize(1000, 700);
    a.resize(800, 600);
    // b's 1000 x 700 is larger in both directions: whichever order, b wins.
    EXPECT_EQ(app.find_dialog_parent(), &b);
}

TEST_F(ApplicationObject, NoInternetMeansNoWarmUp)
{
    presetUserSettings({{"NoInternet", true}});
    PelorApplication app;
    EXPECT_TRUE(app.noInternet());
    bool ready = false;
    QObject::connect(&app, &PelorApplication::networkReady, [&] { ready = true; });
    // A warm-up would run on the global thread pool and report through the
    // event loop: once the pool is idle and the events in hand are served,
    // none is to come.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(Pelor::Test::kEventWaitMs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ready);
    // The state is asked as well as the signal, because a signal sent during construction would
    // have come before the connection above.
    EXPECT_FALSE(app.isNetworkReady());
}

TEST_F(ApplicationObject, WarmUpEndsInNetworkReady)
{
    PelorApplication app;
    EXPECT_FALSE(app.noInternet());
    // Polls the state instead of waiting for the signal, which might already have been sent by the
    // time a connection could be made.
    EXPECT_TRUE(spinUntil([&] { return app.isNetworkReady(); }));
}

// A reply that only carries a request, for the TLS error report.
class FakeReply : public QNetworkReply {
public:
    // setRequest is protected in QNetworkReply, so a subclass is needed to give a reply its URL
    // without sending anything. The two overrides below are there because the base class leaves
    // them pure virtual.
    explicit FakeReply(const QUrl& url)
    {
        setRequest(QNetworkRequest(url));
        open(QIODevice::ReadOnly);
    }
    void abort() override {}
    qint64 readData(char*, qint64) override { return -1; }
};

TEST_F(ApplicationObject, TlsErrorsAreLoggedAndNotIgnored)
{
    PelorApplication app;
    FakeReply reply(QUrl("https://news.example/feed"));
    // The default rules let only critical messages of "lib.kernel" through.
    const_cast<QLoggingCategory&>(Pelor::logCategory()).setEnabled(QtWarningMsg, true);
    QStringList warnings;
    {
        Pelor::Test::LogCapture log("lib.kernel");
        // Emitting the manager's own signal runs whatever the application has connected to it,
        // with no network involved. The warnings are copied out before the capture ends.
        emit app.networkManager().sslErrors(&reply, {QSslError(QSslError::CertificateExpired)});
        warnings = log.warnings();
    }
    ASSERT_EQ(warnings.size(), 1);
    // The 6 is the numeric value of QSslError::CertificateExpired. Only the start of the line is
    // compared, so more text may follow the URL.
    EXPECT_TRUE(warnings[0].startsWith("SSL error: 6 \"The certificate has expired\" on URL QUrl(\"https://news.example/feed\")"))
        << warnings[0].toStdString();
}

// --- Language -----------------------------------------------------------------

TEST_F(ApplicationObject, LanguageCodesAndCatalogues)
{
    presetUserSettings({{"LangNo", "de"}});
    PelorApplication app;
    EXPECT_EQ(app.currentLanguage(), "de");
    EXPECT_EQ(QCoreApplication::translate("MacMenu", "Cancel"), "Abbrechen");
    EXPECT_EQ(QCoreApplication::translate("Measure", "inches"), "Zoll");
    EXPECT_EQ(macMenuQuit(), "Beenden PELOR Canvora");

    QStringList emitted;
    QObject::connect(&app, &PelorApplication::languageChanged, [&](const QString& l) { emitted.append(l); });
    // Covers numbers, an alias and codes that are not on offer: "2" is fr by position, "sp" means
    // es, and "cn", "9" and "xx" end at en. The order matters, since each request is made from the
    // language the previous one left. The request is compared as given, so "xx" still counts as a
    // switch although en is already current.
    const struct {
        const char* asked;
        const char* code;
    } cases[] = {{"2", "fr"}, {"0", "en"}, {"sp", "es"}, {"cn", "en"}, {"7", "jp"}, {"9", "en"}, {"xx", "en"}};
    for (const auto& c : cases) {
        app.switchLanguage(c.asked);
        EXPECT_EQ(app.currentLanguage(), c.code) << c.asked;
        EXPECT_EQ(app.settingsGroup("").value("LangNo").toString(), c.code) << c.asked;
    }
    // One signal for each request, even for the last two, which both end at en.
    EXPECT_EQ(emitted.size(), int(std::size(cases)));
    app.switchLanguage("fr");
    EXPECT_EQ(QCoreApplication::translate("PluginErrorMessage", "Installation"), "Installation");
    EXPECT_EQ(macMenuAbout(), QString::fromUtf8("\xc3\x80 propos de PELOR Canvora..."));
}

TEST_F(ApplicationObject, SwitchToTheCurrentLanguageDoesNothingButCaseCounts)
{
    presetUserSettings({{"LangNo", "de"}});
    PelorApplication app;
    int emits = 0;
    QObject::connect(&app, &PelorApplication::languageChanged, [&] { ++emits; });
    // Overwrites the stored code behind the application's back. If the request for the current
    // language wrote anything, "marker" would be gone.
    app.settingsGroup("").setValue("LangNo", "marker");
    app.switchLanguage("de");
    EXPECT_EQ(emits, 0);
    EXPECT_EQ(app.settingsGroup("").value("LangNo").toString(), "marker");
    app.switchLanguage("DE"); // compared before the conversion to lower case
    EXPECT_EQ(emits, 1);
    EXPECT_EQ(app.currentLanguage(), "de");
    EXPECT_EQ(app.settingsGroup("").value("LangNo").toString(), "de");
}

TEST_F(ApplicationObject, ForcedLanguageRulesEverySwitch)
{
    // Upper case on purpose: the forced code is expected back as "cn". It also opens a language
    // that an ordinary switch refuses, as LanguageCodesAndCatalogues shows with "cn" ending at en.
    forceLanguage("CN");
    PelorApplication app;
    EXPECT_EQ(app.forcedLanguage(), "cn");
    EXPECT_EQ(app.availableLanguages(), "cn");
    EXPECT_EQ(app.currentLanguage(), "cn");
    EXPECT_EQ(QCoreApplication::translate("MacMenu", "Cancel"), QString::fromUtf8("\xe5\x8f\x96\xe6\xb6\x88"));
    app.switchLanguage("de");
    EXPECT_EQ(app.currentLanguage(), "cn");
    QComboBox box;
    // With a forced language the box has a single entry and is disabled, so the user sees the
    // language but cannot choose another.
    app.languageComboFill(&box);
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemData(0).toString(), "cn");
    EXPECT_FALSE(box.isEnabled());
}

TEST_F(ApplicationObject, LanguageBoxOffersTheAvailableLanguagesInTableOrder)
{
    presetUserSettings({{"LangNo", "it"}});
    PelorApplication app;
    QComboBox box;
    // An entry from an earlier fill. It must disappear, or its empty code would stand at the head
    // of the list compared below.
    box.addItem("stale");
    app.languageComboFill(&box);
    QStringList codes;
    for (int i = 0; i < box.count(); ++i)
        codes.append(box.itemData(i).toString());
    EXPECT_EQ(codes, (QStringList{"en", "de", "fr", "es", "it", "pt", "jp", "ru"}));
    EXPECT_EQ(box.currentData().toString(), "it");
    EXPECT_EQ(box.currentText(), "Italiano");
    EXPECT_TRUE(box.isEnabled());
    EXPECT_EQ(box.iconSize(), QSize(0, 0));
}

// Gives back the locale variables a case changes and the language the
// system locale last gave: that answer is remembered for the process and
// would choose the language of every later application object.
class SystemLanguageRestorer {
public:
    // Must be constructed before a case touches the locale variables: it asks for the current
    // answer first and then saves both values. A variable that is not set stays an empty optional,
    // which is different from one set to an empty text.
    SystemLanguageRestorer() : language_(systemLanguage())
    {
        for (auto& [name, value] : saved_)
            if (const char* v = std::getenv(name))
                value = v;
    }
    ~SystemLanguageRestorer()
    {
        // The remembered answer changes only through a locale variable of
        // the form "ll_CC" naming it.
        ::unsetenv("LANGUAGE");
        ::setenv("LC_ALL", (language_ + "_ZZ").c_str(), 1);
        // Called for its effect, not its result. If the saved language is "de", LC_ALL is "de_ZZ"
        // here and "de" becomes the remembered answer again. This has to happen before the loop
        // puts the real variables back.
        systemLanguage();
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    // A copy would put the environment back a second time, at a moment nobody expects.
    SystemLanguageRestorer(const SystemLanguageRestorer&) = delete;
    SystemLanguageRestorer& operator=(const SystemLanguageRestorer&) = delete;

private:
    std::string language_;
    std::pair<const char*, std::optional<std::string>> saved_[2] = {{"LANGUAGE", {}}, {"LC_ALL", {}}};
};

TEST_F(ApplicationObject, StartLanguageFromTheSystemLocale)
{
    // Declared ahead of the application object, so it is destroyed after it. The user settings
    // hold no LangNo here, which leaves the choice to the locale.
    SystemLanguageRestorer restoreLanguage;
    ::unsetenv("LANGUAGE");
    ::setenv("LC_ALL", "it_IT.UTF-8", 1);
    {
        PelorApplication app;
        EXPECT_EQ(app.currentLanguage(), "it");
    }
    ::unsetenv("LC_ALL");
}

TEST_F(ApplicationObject, LocalizedFileFallsBackToEnglishThenThePath)
{
    presetUserSettings({{"LangNo", "de"}});
    PelorApplication app;
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("loc").string());
    // A failed ASSERT_TRUE leaves only this lambda and not the case, though the failure is still
    // recorded. The file is closed, empty, when f goes out of scope.
    auto touch = [](const QString& p) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // The English file is created alone first, so the fallback is seen while the German one is
    // absent. Once help_de.html exists it takes precedence, with help_en.html still there.
    touch(dir + "/help_en.html");
    EXPECT_EQ(app.localizedFile(dir + "/help.html"), dir + "/help_en.html");
    touch(dir + "/help_de.html");
    EXPECT_EQ(app.localizedFile(dir + "/help.html"), dir + "/help_de.html");
    EXPECT_EQ(app.localizedFile(dir + "/other.html"), dir + "/other.html");
}

// --- Window icon -------------------------------------------------------------

TEST_F(ApplicationObject, WindowIconTakesSquareFilesOfTheProduct)
{
    PelorApplication app;
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("icons").string());
    // Two of the five names qualify. The product name matches in any letter case, while 32x48 is
    // not square, "Other" is another product and "ax64" is not a number.
    for (const char* name : {"Canvora_16x16.png", "cAnVoRa_32x32.png", "Canvora_32x48.png", "Other_64x64.png",
                             "Canvora_ax64.png"}) {
        // The picture is 8 x 8 whatever the name says. The sizes 16 and 32 expected below can
        // therefore come only from the file names.
        QImage img(8, 8, QImage::Format_ARGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(dir + "/" + name));
    }
    const QIcon icon = Pelor::Detail::buildWindowIcon(dir);
    QList<QSize> sizes = icon.availableSizes();
    // Sorted so that the order in which the directory was read does not matter.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
}

// The shared images: the application icon's pictures (the styles draw the
// same icon from its SVG, which Qt's renderer is the reference of here), the
// language flags and the text-warp styles, registered while an application
// object lives.
TEST_F(ApplicationObject, TheWindowIconIsTheProductsPictureAtEverySize)
{
    PelorApplication app;
    const QIcon icon = QApplication::windowIcon();
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QList<QSize> expected;
    for (int side : {16, 24, 32, 48, 64, 96, 128, 256, 512})
        expected << QSize(side, side);
    ASSERT_EQ(sizes, expected);
    const QIcon drawn = Pelor::Style::applicationIcon();
    for (int side : {16, 64, 256}) {
        SCOPED_TRACE(side);
        const QImage ours = icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage svg = drawn.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(ours.size(), QSize(side, side));
        ASSERT_EQ(svg.size(), QSize(side, side));
        // Both straight alpha; the mean difference of the channels stays
        // within a level or two, the edges' antialiasing aside.
        double sum = 0;
        // Adds up the differences of all four channels over the whole picture. Dividing by side *
        // side * 4 gives the mean per channel, in levels from 0 to 255.
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb a = ours.pixel(x, y), b = svg.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                       std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
            }
        // The small picture gets the wider limit because edge pixels make up a larger share of it.
        // Of the three sides tested, only 16 falls under 4.0; 64 and 256 must stay below 1.5.
        EXPECT_LT(sum / (side * side * 4.0), side < 32 ? 4.0 : 1.5);
        // Inside the canvas, away from the strokes, both show its colour.
        const QRgb canvas = ours.pixel(side * 40 / 64, side * 42 / 64);
        // The point is given on a grid of 64 and scaled in whole numbers: (10, 10) at side 16,
        // (40, 42) at 64 and (160, 168) at 256. Flat colour has no antialiasing, so equality is
        // exact here.
        EXPECT_EQ(canvas, svg.pixel(side * 40 / 64, side * 42 / 64));
        EXPECT_EQ(canvas, qRgb(0xf4, 0xef, 0xe4));
    }
}

TEST_F(ApplicationObject, TheSharedImagesComeAndGoWithTheApplicationObject)
{
    const QString flag = QStringLiteral(":/flags/de.png");
    // Asked before the object exists, so that finding the flag later proves that construction
    // registered it.
    EXPECT_FALSE(QFile::exists(flag));
    {
        PelorApplication app;
        for (const char* code : {"en", "de", "fr", "es", "ru", "it", "pt", "jp", "cn"}) {
            const QImage image(QStringLiteral(":/flags/%1.png").arg(QLatin1String(code)));
            EXPECT_EQ(image.size(), QSize(24, 16)) << code;
        }
        // entryList sorts by name by default, so the number at the front of each file name fixes
        // the positions 0 and 14 checked below.
        const QStringList warps = QDir(QStringLiteral(":/warps")).entryList({QStringLiteral("*.png")}, QDir::Files);
        EXPECT_EQ(warps.size(), 15);
        EXPECT_EQ(warps.value(0), QStringLiteral("01_arc.png"));
        EXPECT_EQ(warps.value(14), QStringLiteral("15_twist.png"));
        for (const QString& name : warps)
            EXPECT_EQ(QImage(QStringLiteral(":/warps/") + name).size(), QSize(32, 32)) << name.toStdString();
        // The flags differ from one another.
        EXPECT_NE(QImage(QStringLiteral(":/flags/fr.png")), QImage(QStringLiteral(":/flags/it.png")));
    }
    // The images must be gone again with the object, or a later application object in the same
    // process would not start from the same state.
    EXPECT_FALSE(QFile::exists(flag));
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/appicon/Resources/Canvora_16x16.png")));
}

// --- XML settings values that need the GUI library -------------------------

TEST_F(ApplicationObject, FontsTravelThroughTheStreamForm)
{
    PelorApplication app;
    QFont font("DejaVu Sans", 13);
    font.setBold(true);
    QByteArray doc;
    {
        // The writer lives in a scope of its own, so it is finished with the buffer before the
        // reader opens the same bytes. The second argument is false for writing and true for
        // reading.
        Pelor::SettingsXML out(&doc, false);
        out.setValue("f", font);
    }
    Pelor::SettingsXML in(&doc, true);
    EXPECT_EQ(in.status(), 0);
    EXPECT_EQ(in.value("f").value<QFont>(), font) << doc.toStdString();
}

// --- Identity texts ----------------------------------------------------------

TEST(ProductIdentity, TextsWithoutAnApplication)
{
    // A plain TEST without the fixture: these functions must work with no application object and
    // no catalogue loaded, and then give the English texts.
    EXPECT_EQ(organizationName(), "PELOR");
    EXPECT_EQ(organizationNameTranslated(), "PELOR");
    EXPECT_EQ(platformTag(), "linux-x86_64");
    EXPECT_EQ(macMenuHomePage(), "PELOR Canvora home page...");
    EXPECT_EQ(macMenuProductHelp(), "PELOR Canvora &help...");
    EXPECT_EQ(macMenuApply(), "Apply");
}

// --- Message box and styles ----------------------------------------------------

TEST_F(ApplicationObject, MessageBoxResults)
{
    PelorApplication app;
    PelorMessageBox box(3, "T", "text", QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.windowTitle(), "T");
    EXPECT_EQ(box.text(), "text");
    // exec blocks until the box closes, so the click is queued beforehand and happens inside its
    // loop.
    QTimer::singleShot(0, [&] { box.buttonBox()->button(QDialogButtonBox::Cancel)->click(); });
    // Naming QDialog's exec bypasses virtual dispatch, so any override in the box class is not
    // used. A standard button gives its own value as the result.
    EXPECT_EQ(box.QDialog::exec(), int(QDialogButtonBox::Cancel));

    PelorMessageBox custom(1, "T", "text", QDialogButtonBox::NoButton);
    custom.addButton("first", QDialogButtonBox::ActionRole);
    QPushButton* second = custom.addButton("second", QDialogButtonBox::ActionRole);
    QTimer::singleShot(0, [&] { second->click(); });
    // Buttons added by text have no standard value, so the result is their position counted from
    // 0: the second gives 1.
    EXPECT_EQ(custom.QDialog::exec(), 1);

    ::setenv("PELOR_HEADLESS", "1", 1);
    // With Ok as the only button there is no Cancel to report, and the headless box returns 0. The
    // worker's box above offered Cancel and returned that.
    EXPECT_EQ(PelorMessageBox::critical(nullptr, "T", "text", QMessageBox::Ok), 0);
    ::unsetenv("PELOR_HEADLESS");
}

TEST(StyleNames, Normalisation)
{
    using Pelor::Style::normalizeStyleName;
    // Old names lead to their present counterparts and present names map to themselves. An empty
    // or unknown name, such as "Fusion", gives the default dark style.
    const std::pair<const char*, const char*> cases[] = {
        {"", "ModernDarkShadow"},           {"Fusion", "ModernDarkShadow"},     {"PelorStyle", "ModernLightShadow"},
        {"ModernStyle", "ModernLightShadow"}, {"DarkStyle", "ModernDarkShadow"}, {"ModernGray", "ModernDarkShadow"},
        {"MidStyle", "ModernMidShadow"},    {"ModernMidShadow", "ModernMidShadow"},
        {"ModernLightShadow", "ModernLightShadow"}, {"PelorOldStyle", "ModernDarkShadow"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizeStyleName(in), out) << in;
    EXPECT_EQ(Pelor::Style::defaultStyleName(), "ModernDarkShadow");
    EXPECT_TRUE(Pelor::Style::isModernDesign());
}

TEST_F(ApplicationObject, StyleFactoryAndScale)
{
    PelorApplication app;
    // Unlike normalizeStyleName, createStyle keeps the name it is given: "DarkStyle" stays
    // "DarkStyle". An unknown name gives "PelorStyle" and not the default, so callers with stored
    // names should normalise them first.
    for (const char* name : {"PelorOldStyle", "ModernMidShadow", "DarkStyle"}) {
        std::unique_ptr<QStyle> s(Pelor::Style::createStyle(name));
        EXPECT_EQ(s->objectName(), name);
    }
    std::unique_ptr<QStyle> unknown(Pelor::Style::createStyle("Fusion"));
    EXPECT_EQ(unknown->objectName(), "PelorStyle");

    // The offscreen screen is 800 x 600 at 96 dpi: the maximum and the
    // automatic scale are 1.
    EXPECT_EQ(Pelor::Style::screenMaxScale(), 1.0);
    EXPECT_EQ(Pelor::Style::autoUiScale(), 1.0);
    int changed = 0;
    QObject::connect(&app, &PelorApplication::styleChanged, [&] { ++changed; });
    // The new style is passed on without a smart pointer, because QApplication takes ownership of
    // the style it is set to. The scale 2.5 exceeds the screen's maximum of 1.0 and is cut to it,
    // whereas setStyleScale alone accepted 1.5 in StyleScaleSignalsOnlyChanges.
    Pelor::Style::applyStyle(Pelor::Style::createStyle("ModernLightShadow"), 2.5);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(app.styleScale(), 1.0);
    EXPECT_EQ(QApplication::style()->objectName(), "ModernLightShadow");
}

} // namespace

} // namespace PelorApplicationTestFile
