// The window's smaller parts: the application actions (run states that
// save and restore each action, the first menu with Preferences and Quit,
// the Run menu's item, the help and product addresses, the installed help
// page), the hot-key tooltips and keys, the product information and
// the About box.

#include "app/ProductInfo.h"
#include "filter/window/AboutBox.h"
#include "filter/window/ActionSet.h"
#include "filter/window/Hotkeys.h"
#include "tests/common/SourceTree.h"
#include "tests/common/TestSupport.h"
#include "tests/common/ScopedEnvironment.h"
#include "tests/filter/window/WindowTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Names of this file, apart from those of the files it is compiled with.
namespace WindowPartsTestFile {

using namespace Pelor::Test;

TEST(ActionSet, RunStatesSaveAndRestoreEveryAction)
{
    windowApplication();
    QWidget window;
    TCanvoraActionSet set(&window);
    set.helpAction()->setEnabled(false); // disabled before the run
    set.webSiteAction()->setVisible(false);
    set.setRunState(1);
    EXPECT_FALSE(set.saveAction()->isEnabled());
    EXPECT_TRUE(set.cancelAction()->isEnabled());
    for (QAction* a : {static_cast<QAction*>(set.helpAction()), static_cast<QAction*>(set.aboutAction()),
                       static_cast<QAction*>(set.preferencesAction()), static_cast<QAction*>(set.productPageAction())})
        EXPECT_FALSE(a->isEnabled());
    // While running, a busy window disables Cancel too, and leaving that
    // state gives it back.
    set.setRunState(2);
    EXPECT_EQ(set.runState(), 1);
    set.setRunState(1);
    EXPECT_EQ(set.runState(), 1);
    set.setRunState(0);
    EXPECT_TRUE(set.saveAction()->isEnabled());
    EXPECT_TRUE(set.aboutAction()->isEnabled());
    EXPECT_FALSE(set.helpAction()->isEnabled()) << "what was disabled before stays disabled";
    EXPECT_FALSE(set.webSiteAction()->isVisible());
    EXPECT_TRUE(set.cancelAction()->isEnabled());
}

TEST(ActionSet, TheRunMenuOffersCancelWhileRunning)
{
    windowApplication();
    QWidget window;
    TCanvoraActionSet set(&window);
    QSignalSpy run(set.runAction(), &QAction::triggered);
    QSignalSpy cancel(set.cancelAction(), &QAction::triggered);
    emit set.runMenu()->aboutToShow();
    EXPECT_EQ(set.runItemTarget(), set.runAction());
    EXPECT_EQ(set.runItem()->text(), QStringLiteral("&Run"));
    set.runItem()->trigger();
    EXPECT_EQ(run.count(), 1);
    set.setRunState(1);
    emit set.runMenu()->aboutToShow();
    EXPECT_EQ(set.runItemTarget(), set.cancelAction());
    EXPECT_EQ(set.runItem()->text(), QStringLiteral("Cancel"));
    set.runItem()->trigger();
    EXPECT_EQ(cancel.count(), 1);
    set.setRunState(0);
    set.runAction()->setEnabled(false);
    emit set.runMenu()->aboutToShow();
    EXPECT_FALSE(set.runItem()->isEnabled());
}

// The menus' items by text, separators left out.
QStringList itemTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

// On Linux the first menu holds what the application menu holds elsewhere:
// Preferences and Quit, whose key is Ctrl+Q; the Help menu keeps help, the
// web pages and About.
TEST(ActionSet, TheFirstMenuHoldsPreferencesAndQuitWithCtrlQ)
{
    windowApplication();
    QMainWindow window;
    TCanvoraActionSet set(&window);
    window.setMenuBar(set.menuBar());
    const QList<QAction*> menus = set.menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->menu(), set.fileMenu());
    EXPECT_EQ(menus[1]->menu(), set.runMenu());
    EXPECT_EQ(menus[2]->menu(), set.helpMenu());
    EXPECT_EQ(set.fileMenu()->title(), QStringLiteral("&File"));
    EXPECT_EQ(itemTexts(set.fileMenu()),
              (QStringList{QStringLiteral("Preferences..."), QStringLiteral("Quit PELOR Canvora")}));
    EXPECT_EQ(itemTexts(set.helpMenu()),
              (QStringList{QStringLiteral("PELOR Canvora &help..."), QStringLiteral("PELOR web-site"),
                           QStringLiteral("PELOR Canvora home page..."), QStringLiteral("About PELOR Canvora...")}));
    EXPECT_EQ(set.quitItem()->shortcut(), QKeySequence(int(Qt::CTRL) | Qt::Key_Q));

    // Preferences goes through the Preferences action, which a run disables.
    QSignalSpy preferences(set.preferencesAction(), &QAction::triggered);
    set.preferencesItem()->trigger();
    EXPECT_EQ(preferences.count(), 1);
    set.setRunState(1);
    set.preferencesItem()->trigger();
    EXPECT_EQ(preferences.count(), 1);
    set.setRunState(0);

    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, Pelor::Test::kEventWaitMs));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible()) << "Ctrl+Q closes the window";
}

TEST(ActionSet, HelpAndProductAddresses)
{
    windowApplication();
    EXPECT_EQ(productVersion(), QStringLiteral("15.1"));
    EXPECT_EQ(productNameLower(), QStringLiteral("canvora"));
    const QString fr = productWebPageUrl(QStringLiteral("fr"));
    EXPECT_TRUE(fr.startsWith(makersWebSite() + QStringLiteral("/fr/canvora/index.php"))) << fr.toStdString();
    EXPECT_TRUE(fr.endsWith(QStringLiteral("?utm_source=btn")));
    // Without help pages the online tutorial, in the language's path.
    const QString online = TCanvoraActionSet::helpUrl(QStringLiteral("de")).toString();
    EXPECT_EQ(online, makersWebSite() + QStringLiteral("/de/canvora-tutorial/howwork/index.php"));
    // The installed pages: the language's own, else index.html.
    const auto dir = makeTempDir("resources");
    std::filesystem::create_directories(dir / "share/canvora/help");
    qputenv("PELOR_RESOURCES_DIR", QByteArray::fromStdString((dir / "share/canvora").string()));
    std::ofstream(dir / "share/canvora/help/index.html") << "<html></html>";
    const QUrl general = TCanvoraActionSet::helpUrl(QStringLiteral("de"));
    std::ofstream(dir / "share/canvora/help/index_de.html") << "<html></html>";
    const QUrl german = TCanvoraActionSet::helpUrl(QStringLiteral("de"));
    qunsetenv("PELOR_RESOURCES_DIR");
    EXPECT_TRUE(general.isLocalFile());
    EXPECT_TRUE(general.toLocalFile().endsWith(QStringLiteral("help/index.html"))) << general.toString().toStdString();
    EXPECT_TRUE(german.toLocalFile().endsWith(QStringLiteral("help/index_de.html")))
        << german.toString().toStdString();
    // Under a folder named in Latin-1 the address holds the bytes on disc
    // ("caf%E9"), not the UTF-8 of the character the name reads as
    // ("caf%ED%B3%A9", a page that does not exist).
    const std::string latin1 = (dir / "caf\xe9").string();
    std::filesystem::create_directories(latin1 + "/help");
    std::ofstream(latin1 + "/help/index.html") << "<html></html>";
    qputenv("PELOR_RESOURCES_DIR", QByteArray::fromStdString(latin1));
    const QUrl bytes = TCanvoraActionSet::helpUrl(QStringLiteral("de"));
    qunsetenv("PELOR_RESOURCES_DIR");
    const QByteArray expected =
        "file://" + QByteArray::fromStdString(std::filesystem::absolute(latin1).string() + "/help/index.html").toPercentEncoding("/");
    EXPECT_EQ(bytes.toString(QUrl::FullyEncoded).toLatin1(), expected);
    EXPECT_TRUE(bytes.toString(QUrl::FullyEncoded).contains(QStringLiteral("caf%E9/help")));
}

namespace {

// A help page in a resources folder of its own, found while it lives.
class HelpPage {
public:
    HelpPage() : dir_(makeTempDir("help-resources"))
    {
        std::filesystem::create_directories(dir_ / "share/canvora/help");
        std::ofstream(dir_ / "share/canvora/help/index.html") << "<html></html>";
        resources_.emplace("PELOR_RESOURCES_DIR", QByteArray::fromStdString((dir_ / "share/canvora").string()));
    }
    QString path() const
    {
        return QFileInfo(QString::fromStdString((dir_ / "share/canvora/help/index.html").string())).absoluteFilePath();
    }

private:
    std::filesystem::path dir_;
    std::optional<Pelor::Test::ScopedEnvironment> resources_;
};

// Triggers the action and waits for the page's outcome (the launcher's
// end); what was written to the error output meanwhile (a headless box
// prints its text there), and whether the page opened.
std::pair<QString, bool> outcomeOf(TCanvoraActionSet& actions, QAction* action)
{
    QSignalSpy opened(&actions, &TCanvoraActionSet::pageOpened);
    testing::internal::CaptureStderr();
    action->trigger();
    const bool told = opened.count() > 0 || opened.wait(Pelor::Test::kEventWaitMs);
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(told) << "the outcome of " << action->text().toStdString() << " never came";
    return {said, told && opened.count() == 1 && opened.front().at(1).toBool()};
}

} // namespace

// Where no launcher can be found (an empty PATH; the offscreen platform
// starts no browser either), Help says in a box where the help page is, and
// the web pages' items where their pages are.
TEST(ActionSet, WithoutABrowserTheBoxSaysWhereThePageIs)
{
    windowApplication();
    const HelpPage page;
    const auto empty = makeTempDir("no-launcher");
    const Pelor::Test::ScopedEnvironment path("PATH", QByteArray::fromStdString(empty.string()));
    QWidget window;
    TCanvoraActionSet actions(&window);
    const auto [help, helpOpened] = outcomeOf(actions, actions.helpAction());
    EXPECT_FALSE(helpOpened);
    EXPECT_TRUE(help.contains(QStringLiteral("No web browser could be started to show the help.\nThe help page is:\n") +
                              page.path()))
        << help.toStdString();
    const auto [site, siteOpened] = outcomeOf(actions, actions.webSiteAction());
    EXPECT_FALSE(siteOpened);
    EXPECT_TRUE(site.contains(QStringLiteral("Its address is:\n") + makersWebSite())) << site.toStdString();
    const auto [product, productOpened] = outcomeOf(actions, actions.productPageAction());
    EXPECT_FALSE(productOpened);
    EXPECT_TRUE(product.contains(QStringLiteral("Its address is:\n") + productWebPageUrl(interfaceLanguage())))
        << product.toStdString();
}

// On a desktop with xdg-open (a fake one first on PATH), Help hands it the
// help page and waits for its exit status without blocking the window: the
// launcher still runs when the action returns and events go on being
// served. Where it fails (exit 3: no browser; another failure; a crash; a
// launcher that cannot be started) the box says where the help page is,
// once the launcher has ended; where it succeeds, no box.
TEST(ActionSet, HelpWaitsForTheLaunchersExitAndTellsWhereThePageIsWhenItFails)
{
    windowApplication();
    const HelpPage page;
    const struct {
        const char* what;
        const char* script; // after the line that keeps the argument
        bool opens;
    } cases[] = {
        {"no browser (exit 3)", "exit 3", false},
        {"an action that failed (exit 4)", "exit 4", false},
        {"a browser took the page", "exit 0", true},
        {"a crash", "kill -9 $$", false},
        {"a launcher that cannot start", nullptr, false},
    };
    for (const auto& c : cases) {
        const auto bin = makeTempDir("launcher");
        const Pelor::Test::ScopedEnvironment path("PATH", QByteArray::fromStdString(bin.string()));
        const std::string given = (bin / "given").string();
        const std::string gate = (bin / "gate").string();
        ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0) << c.what;
        {
            std::ofstream launcher(bin / "xdg-open");
            if (c.script)
                // The launcher opens the gate, keeps its argument, then
                // waits for the gate to close before it ends. It waits
                // with the shell's own read: PATH holds only this folder,
                // so a program such as cat would not be found, and the
                // launcher would end at once.
                launcher << "#!/bin/sh\nexec 3< '" << gate << "'\nprintf '%s' \"$1\" > '" << given
                         << "'\nread -r line <&3\n" << c.script << "\n";
            else
                launcher << "#!/nonexistent/interpreter\n";
        }
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        // The gate stays open (for reading and writing, so that opening it
        // waits for nobody) until the window has shown it goes on.
        const int gateFd = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(gateFd, 0) << c.what;

        QWidget window;
        TCanvoraActionSet actions(&window);
        QSignalSpy opened(&actions, &TCanvoraActionSet::pageOpened);
        testing::internal::CaptureStderr();
        actions.helpAction()->trigger();
        if (c.script) {
            // The action has returned while the launcher waits at the gate,
            // and the window's events are served.
            bool served = false;
            QTimer::singleShot(0, &window, [&served] { served = true; });
            EXPECT_TRUE(waitFor([&] { return served && QFileInfo::exists(QString::fromStdString(given)); }))
                << c.what;
            EXPECT_EQ(opened.count(), 0) << c.what << ": told before the launcher ended";
        }
        ::close(gateFd);
        const bool told = opened.count() > 0 || opened.wait(Pelor::Test::kEventWaitMs);
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
        ASSERT_TRUE(told) << c.what;
        ASSERT_EQ(opened.count(), 1) << c.what;
        EXPECT_EQ(opened.front().at(0).toUrl(), QUrl::fromLocalFile(page.path())) << c.what;
        EXPECT_EQ(opened.front().at(1).toBool(), c.opens) << c.what;
        const QString box = QStringLiteral("No web browser could be started to show the help.\nThe help page is:\n") +
                            page.path();
        EXPECT_EQ(said.contains(box), !c.opens) << c.what << ": " << said.toStdString();
        if (c.script) {
            std::ifstream in(given);
            const std::string argument((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(QUrl(QString::fromStdString(argument)), QUrl::fromLocalFile(page.path())) << c.what;
        }
    }
}

// The help page the build installs: Help finds it for every language that
// has no page of its own; it holds the help part of docs/window.md and the
// pictures it shows, and an outside HTML parser reads it.
TEST(ActionSet, HelpOpensTheInstalledPageOfTheWindow)
{
    windowApplication();
    // The build's installed-data folder, two folders above this program's.
    const QString data = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../share/canvora"))
                             .absolutePath();
    const QString page = data + QStringLiteral("/help/index.html");
    if (!QFileInfo::exists(page))
        GTEST_SKIP() << "this build writes no help page";
    qputenv("PELOR_RESOURCES_DIR", data.toUtf8());
    const QUrl english = TCanvoraActionSet::helpUrl(QStringLiteral("en"));
    const QUrl german = TCanvoraActionSet::helpUrl(QStringLiteral("de"));
    qunsetenv("PELOR_RESOURCES_DIR");
    EXPECT_EQ(english, QUrl::fromLocalFile(page));
    EXPECT_EQ(german, QUrl::fromLocalFile(page));

    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // Sentences of the help part of the page (one line of it each).
    QFile source(QString::fromStdString(sourceFile("docs/window.md").string()));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(source.readAll());
    const int start = text.indexOf(QStringLiteral("# The window\n"));
    ASSERT_GE(start, 0);
    const QString section = text.mid(start, text.indexOf(QStringLiteral("<!-- The help page"), start) - start);
    for (const char* phrase : {"the start call opens the painting window", "Each style has a preset list",
                               "The Decoration tab with the signature switched on"}) {
        EXPECT_TRUE(section.contains(QLatin1String(phrase))) << phrase;
        EXPECT_TRUE(html.contains(QLatin1String(phrase))) << phrase;
    }
    EXPECT_FALSE(html.contains(QStringLiteral("The window reaches the host through an interface")))
        << "only the help part";
    // Every picture of the section is beside the page, the same bytes.
    static const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\(([^)]+)\\)"));
    int pictures = 0;
    for (auto it = picture.globalMatch(section); it.hasNext(); ++pictures) {
        const QString path = it.next().captured(1);
        EXPECT_TRUE(html.contains(QStringLiteral("src=\"%1\"").arg(path))) << path.toStdString();
        QFile shown(data + QStringLiteral("/help/") + path);
        QFile original(QString::fromStdString(sourceFile("docs/" + path.toStdString()).string()));
        ASSERT_TRUE(shown.open(QIODevice::ReadOnly)) << path.toStdString();
        ASSERT_TRUE(original.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(shown.readAll(), original.readAll()) << path.toStdString();
    }
    EXPECT_GE(pictures, 12);
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), page});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    EXPECT_TRUE(lint.readAllStandardError().isEmpty());
}

TEST(Hotkeys, TooltipsCarryTheFirstKeyOnce)
{
    windowApplication();
    const QList<QKeySequence> undo{QKeySequence(int(Qt::CTRL) | Qt::Key_Z)};
    const QString ctrlZ = QKeySequence(int(Qt::CTRL) | Qt::Key_Z).toString(QKeySequence::NativeText);
    const struct {
        QString text;
        QList<QKeySequence> keys;
        QString expected;
    } cases[] = {
        {QStringLiteral("Undo"), undo, QStringLiteral("Undo (") + ctrlZ + QLatin1Char(')')},
        {QStringLiteral("Undo (") + ctrlZ + QLatin1Char(')'), undo, QStringLiteral("Undo (") + ctrlZ + QLatin1Char(')')},
        {QStringLiteral("Hand (H)"), {QKeySequence(Qt::Key_H)}, QStringLiteral("Hand (H)")},
        // A bracket of seven or more characters without "+" is no key.
        {QStringLiteral("Size (pixels)"), {QKeySequence(Qt::Key_S)}, QStringLiteral("Size (pixels) (S)")},
        {QStringLiteral("Zoom (Ctrl+Alt+Shift+Q)"), {}, QStringLiteral("Zoom")},
        {QStringLiteral("Plain"), {}, QStringLiteral("Plain")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hotkeyTooltip(c.text, c.keys), c.expected) << c.text.toStdString();
}

TEST(Hotkeys, RegisteredKeysWorkAnywhereInTheWindowAndDeadEntriesGo)
{
    windowApplication();
    clearHotkeys();
    QWidget window;
    auto* button = new QToolButton(&window);
    auto* field = new QPushButton(&window);
    button->setToolTip(QStringLiteral("Hand"));
    QSignalSpy clicked(button, &QToolButton::clicked);
    registerHotkey(hotkeyWithKey(button, "Hand", QKeySequence(Qt::Key_H)));
    applyHotkeys(&window);
    retranslateHotkeys();
    retranslateHotkeys();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Hand (H)"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, Pelor::Test::kEventWaitMs));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_H);
    EXPECT_EQ(clicked.count(), 1);
    delete button;
    EXPECT_TRUE(registeredHotkeys().isEmpty()) << "an entry whose button is gone is dropped";
    retranslateHotkeys();
    clearHotkeys();
}

TEST(AboutBox, NamesTheProductAndReturnCloses)
{
    windowApplication();
    AboutBox box;
    EXPECT_TRUE(box.textLabel()->text().contains(productNameTranslated()));
    EXPECT_TRUE(box.textLabel()->text().contains(productVersion()));
    EXPECT_TRUE(box.okButton()->isDefault());
    QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    // Headless runs print the box instead of waiting.
    EXPECT_EQ(AboutBox::showModal(nullptr), QDialog::Accepted);
}

// The painting window and the About box show the application's icon set
// (its pictures at every size, 16 to 512), not a second drawing of it.
TEST_F(WindowTest, TheWindowAndTheAboutBoxShowTheApplicationsIcon)
{
    const QIcon application = QApplication::windowIcon();
    ASSERT_TRUE(application.availableSizes().contains(QSize(512, 512)));
    PluginUI& w = make();
    EXPECT_EQ(w.windowIcon().cacheKey(), application.cacheKey());
    AboutBox box;
    EXPECT_EQ(box.windowIcon().cacheKey(), application.cacheKey());
    const auto* picture = box.findChild<QLabel*>(QStringLiteral("aboutIcon"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).toImage(), application.pixmap(96, 96).toImage());
}

} // namespace WindowPartsTestFile
