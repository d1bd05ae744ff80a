// The open-file dialog with the registry's formats: filter lists, start
// paths, and runs of the real file dialog (offscreen) driven by a timer that
// chooses files or cancels, including the registry's dialog load that asks
// again after a failed load.

#include "fileformat/ui/LoadFileDialog.h"

#include "fileformat/FileFormatManager.h"
#include "fileformat/odi/FileFormatODI.h"
#include "fileformat/png/FileFormatPNG.h"
#include "tests/common/ScopedEnvironment.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/FormatTestData.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace LoadFileDialogTestFile {

namespace {

using namespace Pelor::Document::FileFormat;

// The widget application is made when the tests run, not when they are
// listed (listing runs without a display).
class WidgetApplication : public ::testing::Environment {
public:
    void SetUp() override { Pelor::Test::widgetApplication(); }
};
::testing::Environment* const kApplication = ::testing::AddGlobalTestEnvironment(new WidgetApplication);

QString odiFixture(const char* name) { return Pelor::Test::formatDataPath("odi/") + QLatin1String(name); }

// A format that only saves, as PDF does, and one whose filter text has no
// parentheses.
struct StubFormat : FileFormatBase {
    StubFormat(const char* filter, int caps) : filter(filter), caps(caps) {}
    int ReservedA() override { return 0; }
    const char* Extension() override { return "stub"; }
    const char* FilterText() override { return filter; }
    bool Probe(QIODevice*) override { return false; }
    int Capabilities() override { return caps; }
    int FormatId() override { return 99; }
    bool LoadMetaInfo(QIODevice*, const Pelor::Document::MetaData::ptr&) override { return false; }
    bool LoadPlane(QIODevice*, Pelor::DataStorage::PixelPlane&, Pelor::CMM::cProfile::ptr_t&,
                   Pelor::Document::MetaData::ptr&, QImage*, Pelor::DataStorage::ProgressData*) override
    {
        m_error = QStringLiteral("Bad File Format");
        return false;
    }
    FileSaveOptionsPtr CreateSaveOptions(int, int, const Pelor::ISize&, unsigned, unsigned, const QString&) override
    {
        return {};
    }
    FileSaveOptionsPtr CreateSaveOptionsWithPanel(int, int, const Pelor::ISize&, unsigned, unsigned,
                                                  const QString&) override
    {
        return {};
    }
    bool Save(const FileSaveOptionsPtr&, Pelor::DataStorage::ProgressData*) override { return false; }
    const char* filter;
    int caps;
};

enum Kind { Png, Odi, SaveOnly, NoParens };

std::unique_ptr<FileFormatManager> managerOf(std::initializer_list<Kind> kinds)
{
    std::vector<std::unique_ptr<FileFormatBase>> formats;
    for (Kind kind : kinds) {
        switch (kind) {
        case Png: formats.push_back(std::make_unique<FileFormatPNG>()); break;
        case Odi: formats.push_back(std::make_unique<FileFormatODI>()); break;
        case SaveOnly: formats.push_back(std::make_unique<StubFormat>("Portable Document Format (*.pdf)", 2)); break;
        case NoParens: formats.push_back(std::make_unique<StubFormat>("Nothing *.xyz", 3)); break;
        }
    }
    return std::make_unique<FileFormatManager>(std::move(formats));
}

TEST(LoadFileDialog, FiltersListLoadingFormatsBehindImageTypes)
{
    const QString png = QStringLiteral("Portable Network Graphics (*.png)");
    const QString odi = QStringLiteral("Open Document Image (*.odi)");
    const QString all = QStringLiteral("All files (*)");
    const struct {
        std::initializer_list<Kind> kinds;
        QString filters;
    } kCases[] = {
        {{Png}, png + ";;" + all},
        {{Png, Odi}, "Image types (*.png *.odi);;" + png + ";;" + odi + ";;" + all},
        {{Odi, Png}, "Image types (*.odi *.png);;" + odi + ";;" + png + ";;" + all},
        {{Png, SaveOnly}, "Image types (*.png);;" + png + ";;" + all},
        {{NoParens, Png}, "Image types (*.png);;" + png + ";;" + all},
        {{}, all},
    };
    for (const auto& c : kCases) {
        auto manager = managerOf(c.kinds);
        LoadFileDialog dialog(nullptr, manager.get(), QString(), true, QString());
        EXPECT_EQ(dialog.m_filters, c.filters);
    }
}

// A start path in a folder that does not exist, none at all, or one of the
// program's own pictures (":/...", in no folder on disk) opens the documents
// folder, or the home folder where there is none: the dialog would open the
// folder above a missing one with the missing name typed as the file name.
TEST(LoadFileDialog, StartPathFallsBackToTheDocumentsFolderOrHome)
{
    auto manager = managerOf({Png});
    QTemporaryDir home;
    const Pelor::Test::ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    const Pelor::Test::ScopedEnvironment config("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    QTemporaryDir dir;
    const QString inExisting = dir.filePath(QStringLiteral("name.png"));
    const QString documents = home.filePath(QStringLiteral("Documents"));
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);
    for (const bool withDocuments : {false, true}) {
        if (withDocuments) {
            ASSERT_TRUE(QDir().mkpath(documents));
        }
        const QString fallback = withDocuments ? documents : QDir(home.path()).absolutePath();
        const struct {
            QString given;
            QString expected;
        } kCases[] = {
            {QString(), fallback},
            {inExisting, inExisting},
            {dir.filePath(QStringLiteral("missing/name.png")), fallback},
            {QStringLiteral("/no/such/folder/\"%s%n'.png"), fallback},
            {QStringLiteral(":/images/pelor-logo.png"), fallback},
        };
        for (const auto& c : kCases)
            EXPECT_EQ(LoadFileDialog(nullptr, manager.get(), c.given, true, QString()).m_path, c.expected)
                << c.given.toStdString() << (withDocuments ? " with" : " without") << " a documents folder";
    }
}

// Drives the modal file dialogs: each step receives the dialog and either
// chooses files or rejects it. A message box in between (the manager's
// warnings, shown when the application is the product's, as in a program
// that shares it with the settings cases) is closed as a user would.
class DialogDriver {
public:
    using Step = std::function<void(QFileDialog*)>;
    explicit DialogDriver(std::deque<Step> steps) : steps_(std::move(steps))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QDialog*>(modal); box && !qobject_cast<QFileDialog*>(box)) {
                box->reject();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog || steps_.empty())
                return;
            titles.push_back(dialog->windowTitle());
            Step step = std::move(steps_.front());
            steps_.pop_front();
            step(dialog);
        });
        timer_.start(10);
    }
    bool done() const { return steps_.empty(); }
    QStringList titles;

private:
    std::deque<Step> steps_;
    QTimer timer_;
};

DialogDriver::Step choose(const QStringList& names)
{
    return [names](QFileDialog* dialog) {
        QStringList quoted;
        for (const QString& name : names)
            quoted << (names.size() > 1 ? QLatin1Char('"') + name + QLatin1Char('"') : name);
        // The names go into the name field (several quoted), as a user types
        // them; selectFile alone can be overridden by the dialog's own
        // preselection while its folder is still being read.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(quoted.join(QLatin1Char(' ')));
        else
            dialog->selectFile(quoted.join(QLatin1Char(' ')));
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

DialogDriver::Step cancel()
{
    return [](QFileDialog* dialog) { dialog->reject(); };
}

TEST(LoadFileDialog, ChoosesOneFileAsAnAbsolutePathOrCancels)
{
    auto manager = managerOf({Png, Odi});
    LoadFileDialog dialog(nullptr, manager.get(), odiFixture("standard.odi"), true, QString());
    {
        DialogDriver driver({choose({odiFixture("decorated.odi")})});
        ASSERT_TRUE(dialog.Exec());
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(dialog.m_files, QStringList{QFileInfo(odiFixture("decorated.odi")).absoluteFilePath()});
        EXPECT_EQ(driver.titles, QStringList{QStringLiteral("Select file to open")});
    }
    {
        DialogDriver driver({cancel()});
        EXPECT_FALSE(dialog.Exec());
        EXPECT_TRUE(dialog.m_files.isEmpty());
    }
}

TEST(LoadFileDialog, ChoosesSeveralFilesInOrderWithTheCallersCaption)
{
    auto manager = managerOf({Png, Odi});
    DialogDriver driver({choose({QStringLiteral("upper.odi"), QStringLiteral("mime41.odi")})});
    const QStringList files = manager->GetOpenFileNames(nullptr, odiFixture("standard.odi"), false,
                                                        QStringLiteral("Pick 'em \"%s\""));
    EXPECT_EQ(driver.titles, QStringList{QStringLiteral("Pick 'em \"%s\"")});
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], QFileInfo(odiFixture("upper.odi")).absoluteFilePath());
    EXPECT_EQ(files[1], QFileInfo(odiFixture("mime41.odi")).absoluteFilePath());
    DialogDriver cancelled({cancel()});
    EXPECT_TRUE(manager->GetOpenFileNames(nullptr, QString(), false, QString()).isEmpty());
    EXPECT_EQ(cancelled.titles, QStringList{QStringLiteral("Select one or more files to open")});
}

// With no folder of its own to start in (a home without a documents
// folder), the dialog opens in the home folder with no name typed; once the
// folder is read, its detail view shows its columns (name, size, kind,
// date) whole: each as wide as what it shows, all within the view.
TEST(LoadFileDialog, OpensTheHomeFolderWithNoNameTypedAndItsColumnsInSight)
{
    QTemporaryDir home;
    const Pelor::Test::ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    const Pelor::Test::ScopedEnvironment config("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    QFile picture(home.filePath(QStringLiteral("a picture with a long name of its own.png")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly) && picture.write(QByteArray(123456, 'x')) == 123456);
    picture.close();
    auto manager = managerOf({Png, Odi});
    for (const QString& given : {QString(), QStringLiteral(":/images/pelor-logo.png")}) {
        QString folder, typed;
        std::vector<std::string> cut;
        DialogDriver driver({[&](QFileDialog* dialog) {
            folder = dialog->directory().absolutePath();
            if (const auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                typed = edit->text();
            auto* tree = dialog->findChild<QTreeView*>();
            // The folder's list as shown (through the dialog's name filter).
            const QAbstractItemModel* model = tree ? tree->model() : nullptr;
            if (!model) {
                cut.push_back("no detail view");
                dialog->reject();
                return;
            }
            // What the view lacks, until the folder is read and the dialog
            // has answered it (events of another thread: they are waited
            // for, to the longest wait for an event).
            const QHeaderView* header = tree->header();
            const QAbstractItemView* items = tree;
            const auto lacking = [&] {
                std::vector<std::string> lacks;
                if (model->rowCount(tree->rootIndex()) == 0)
                    lacks.push_back("the folder is not read");
                for (int c = 1; c < header->count(); ++c)
                    if (!header->isSectionHidden(c) && header->sectionSize(c) < items->sizeHintForColumn(c))
                        lacks.push_back("column " + std::to_string(c) + ": " + std::to_string(header->sectionSize(c)) +
                                        " of " + std::to_string(items->sizeHintForColumn(c)));
                if (header->length() > tree->viewport()->width())
                    lacks.push_back("columns " + std::to_string(header->length()) + " in a view of " +
                                    std::to_string(tree->viewport()->width()));
                return lacks;
            };
            QElapsedTimer waited;
            waited.start();
            while (!(cut = lacking()).empty() && waited.elapsed() < Pelor::Test::kEventWaitMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            dialog->reject();
        }});
        EXPECT_FALSE(LoadFileDialog(nullptr, manager.get(), given, true, QString()).Exec());
        ASSERT_TRUE(driver.done());
        EXPECT_EQ(folder, QDir(home.path()).absolutePath()) << given.toStdString();
        EXPECT_EQ(typed, QString()) << given.toStdString();
        EXPECT_EQ(cut, std::vector<std::string>()) << given.toStdString();
    }
}

TEST(FileFormatManager, LoadWithDialogAsksAgainAfterAFailedLoad)
{
    auto manager = managerOf({Png, Odi});
    QSignalSpy warnings(manager.get(), &FileFormatManager::ShowWarning);
    DialogDriver driver({choose({odiFixture("noframe.odi")}), choose({odiFixture("standard.odi")})});
    Pelor::DataStorage::PixelPlane plane;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(manager->LoadWithDialog(nullptr, odiFixture("standard.odi"), plane, noMetadata, nullptr, nullptr));
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_EQ(plane.width(), 3);
    EXPECT_EQ(plane.height(), 2);
    EXPECT_EQ(manager->LastFile(), QFileInfo(odiFixture("standard.odi")).absoluteFilePath());

    DialogDriver cancelled({cancel()});
    EXPECT_FALSE(manager->LoadWithDialog(nullptr, QString(), plane, noMetadata, nullptr, nullptr));
    EXPECT_EQ(manager->LastError(), QStringLiteral("Canceled by user"));
}

} // namespace

} // namespace LoadFileDialogTestFile
