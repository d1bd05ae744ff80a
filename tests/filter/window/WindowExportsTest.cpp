// Every export of the painting window, through its buttons and real file
// dialogs, with a name typed without its extension: the file is written
// with the extension, and the matching import lists it and opens it; and
// each of them left without a file writes nothing.

#include "filter/brushes/LineFiles.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterUI.h"
#include "filter/window/PluginUISupport.h"
#include "filter/window/PresetList.h"
#include "gui/widgets/PelorComboBox.h"
#include "tests/common/BoxAnswers.h"
#include "tests/filter/styles/PanelTestSupport.h"
#include "tests/filter/window/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace WindowExportsTestFile {

using namespace Pelor;
using namespace Pelor::Test;
using namespace Pelor::Filter;

class WindowExportsTest : public WindowTest {
protected:
    QStringList filesThere() const { return QDir(dir.path()).entryList(QDir::Files); }
    // The comics window opened with two lines drawn and a preset "Mine" of
    // an edit saved, for the exports to have something to write.
    PluginUI& withLinesAndAPreset()
    {
        PluginUI& w = make();
        w.activateStyle(w.form().modeCombo->findData(StyleComics));
        opened();
        QTest::mouseClick(w.form().btnLinePen, Qt::LeftButton);
        drag(w, w.brushes().lines, {{10, 10}, {40, 20}, {80, 60}});
        EXPECT_EQ(w.data().outlines.size(), 2);
        userEdit(w.form().panelPoster->form().posterColorDiff, 60);
        w.form().comboPresets->lineEdit()->setText(QStringLiteral("Mine"));
        w.my_savePreset_clicked();
        return w;
    }
    QTemporaryDir dir;
};

// "Export Outlines" with "lines" typed: "lines.direction" is written, and
// "Import Outlines" lists it and brings its two lines back.
TEST_F(WindowExportsTest, ExportedDirectionLinesAreListedAndOpenedByTheImport)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleOil));
    opened();
    QTest::mouseClick(w.form().btnLinePen, Qt::LeftButton);
    drag(w, w.brushes().lines, {{10, 10}, {40, 20}, {80, 60}});
    ASSERT_EQ(w.data().outlines.size(), 2);
    WindowSupport::storeWindowSetting(QStringLiteral("outlinesFilePath"), dir.path());
    {
        const AnsweredBoxes waiting;
        const auto answering = answerBoxes({typeFileName(QStringLiteral("lines"))});
        w.my_btnSaveOutlines_clicked();
    }
    EXPECT_EQ(filesThere(), QStringList{QStringLiteral("lines.direction")});

    w.undo();
    w.undo();
    ASSERT_TRUE(w.data().outlines.isEmpty());
    std::set<QString> listed;
    {
        const AnsweredBoxes waiting;
        const auto answering = answerBoxes({typeFileName(QStringLiteral("lines.direction"), &listed)});
        w.my_btnLoadOutlines_clicked();
    }
    EXPECT_EQ(listed, std::set<QString>{QStringLiteral("lines.direction")});
    EXPECT_EQ(w.data().outlines.size(), 2);
}

// "Export presets" with "mine" typed: "mine.canvora" is written, and the
// import lists it and takes its preset.
TEST_F(WindowExportsTest, ExportedPresetsAreListedAndOpenedByTheImport)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    userEdit(w.form().panelPoster->form().posterColorDiff, 60);
    w.form().comboPresets->lineEdit()->setText(QStringLiteral("Mine"));
    w.my_savePreset_clicked();
    const int count = w.presetList(StyleComics).size();
    WindowSupport::storeWindowSetting(QStringLiteral("presetsFilePath"), dir.path());
    {
        const AnsweredBoxes waiting;
        const auto answering = answerBoxes({answerWith(Answer::Yes), typeFileName(QStringLiteral("mine"))});
        w.my_btnSavePresets_clicked();
    }
    EXPECT_EQ(filesThere(), QStringList{QStringLiteral("mine.canvora")});

    std::set<QString> listed;
    {
        const AnsweredBoxes waiting;
        const auto answering =
            answerBoxes({typeFileName(QStringLiteral("mine.canvora"), &listed), answerWith(Answer::Yes)});
        w.my_btnLoadPresets_clicked();
    }
    EXPECT_EQ(listed, std::set<QString>{QStringLiteral("mine.canvora")});
    ASSERT_EQ(w.presetList(StyleComics).size(), count + 1);
    EXPECT_EQ(w.presetList(StyleComics).last().name, QStringLiteral("Mine (1)"));
}

// Each export and import left without a file (the file dialog's Escape or
// close button, the presets box's Cancel, Escape or close button) writes
// no file, keeps the folder the dialogs open in, and reads nothing: the
// lines and the presets stay as they were.
TEST_F(WindowExportsTest, AnExportOrImportLeftWithoutAFileWritesAndReadsNothing)
{
    PluginUI& w = withLinesAndAPreset();
    ASSERT_EQ(w.data().outlines.size(), 2);
    const int presets = w.presetList(StyleComics).size();
    WindowSupport::storeWindowSetting(QStringLiteral("outlinesFilePath"), dir.path());
    WindowSupport::storeWindowSetting(QStringLiteral("presetsFilePath"), dir.path());
    struct Row {
        const char* name;
        std::function<void()> run;
        std::vector<BoxAction> actions;
    };
    const BoxAction escape = answerWith(Answer::Escape), close = answerWith(Answer::CloseButton);
    const std::vector<Row> rows = {
        {"Export Outlines, Escape", [&] { w.my_btnSaveOutlines_clicked(); }, {escape}},
        {"Export Outlines, close button", [&] { w.my_btnSaveOutlines_clicked(); }, {close}},
        {"Import Outlines, Escape", [&] { w.my_btnLoadOutlines_clicked(); }, {escape}},
        {"Import Outlines, close button", [&] { w.my_btnLoadOutlines_clicked(); }, {close}},
        {"Export presets, Cancel", [&] { w.my_btnSavePresets_clicked(); }, {answerWith(Answer::No)}},
        {"Export presets, Escape", [&] { w.my_btnSavePresets_clicked(); }, {escape}},
        {"Export presets, close button", [&] { w.my_btnSavePresets_clicked(); }, {close}},
        // The presets box stays for another choice once the file dialog
        // is left; then it is left too.
        {"Export presets, the file dialog's Escape",
         [&] { w.my_btnSavePresets_clicked(); },
         {answerWith(Answer::Yes), escape, escape}},
        {"Export presets, the file dialog's close button",
         [&] { w.my_btnSavePresets_clicked(); },
         {answerWith(Answer::Yes), close, close}},
        {"Import presets, Escape", [&] { w.my_btnLoadPresets_clicked(); }, {escape}},
        {"Import presets, close button", [&] { w.my_btnLoadPresets_clicked(); }, {close}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> said;
        {
            const AnsweredBoxes waiting;
            const auto answering = answerBoxes(row.actions, &said);
            row.run();
        }
        EXPECT_EQ(said.size(), row.actions.size());
        EXPECT_TRUE(filesThere().isEmpty()) << filesThere().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(WindowSupport::windowSetting(QStringLiteral("outlinesFilePath")).toString(), dir.path());
        EXPECT_EQ(WindowSupport::windowSetting(QStringLiteral("presetsFilePath")).toString(), dir.path());
        EXPECT_EQ(w.data().outlines.size(), 2);
        EXPECT_EQ(w.presetList(StyleComics).size(), presets);
    }
}

// Each export of the window ("Export presets", whose box asks first, and
// "Export Outlines") by each way out of the question about replacing a
// file and each outcome of the write: the file is written and the box
// closes on a yes or a new name alone; a No (or Escape, close, Return) to
// the question and a write that fails (a file in the folder's place, a
// folder that refuses a file) leave the presets box for its Cancel, the
// failure told in words, no file made and the existing file's bytes as
// they were.
TEST_F(WindowExportsTest, EachExportWritesOnANewNameOrAYesAloneAndTellsAFailedWrite)
{
    PluginUI& w = withLinesAndAPreset();
    ASSERT_EQ(w.data().outlines.size(), 2);
    WindowSupport::storeWindowSetting(QStringLiteral("presetsFilePath"), dir.path());
    WindowSupport::storeWindowSetting(QStringLiteral("outlinesFilePath"), dir.path());
    // A folder its owner may not write in; root writes anywhere, and its
    // rows are left out.
    const QString closedFolder = dir.filePath(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkpath(closedFolder));
    QFile(closedFolder).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool folderRefuses = !QFile(closedFolder + QStringLiteral("/probe")).open(QIODevice::WriteOnly);
    QFile::remove(closedFolder + QStringLiteral("/probe"));
    if (!folderRefuses)
        std::fprintf(stderr, "no folder that refuses a file here: its rows are left out\n");
    const QString aFile = dir.filePath(QStringLiteral("a-file"));
    const QByteArray oldBytes("<old file of another day/>\n");

    struct Export {
        const char* name;
        QString extension;
        std::function<void()> run;
        bool boxed;         // the presets box asks first, and stays on a failure
        std::string failed; // the words of a failed write
        // Whether the file holds what the export wrote, by its import's reader.
        std::function<bool(const QString&)> holdsTheExport;
    };
    const std::vector<Export> exports = {
        {"Export presets", QStringLiteral(".canvora"), [&] { w.my_btnSavePresets_clicked(); }, true, "Error",
         [](const QString& path) {
             QFile file(path);
             PresetListReader reader;
             QList<PresetValues> read;
             int mode = -1;
             return file.open(QIODevice::ReadOnly) && reader.read(&file, read, mode) && read.size() == 1 &&
                    read.first().name == QStringLiteral("Mine");
         }},
        {"Export Outlines", QStringLiteral(".direction"), [&] { w.my_btnSaveOutlines_clicked(); }, false,
         "Write error of file",
         [&w](const QString& path) {
             // Stored as fractions of the picture's size: the lines come back
             // within a hundredth of a pixel.
             OutlineList read;
             const OutlineList& drawn = w.data().outlines;
             if (!loadLines(path, w.data().workingResult.size(), read) || read.size() != drawn.size())
                 return false;
             for (int i = 0; i < read.size(); ++i)
                 for (auto end : {&OutlineLine::x1, &OutlineLine::y1, &OutlineLine::x2, &OutlineLine::y2})
                     if (std::fabs(read[i].*end - drawn[i].*end) > 0.01f)
                         return false;
             return true;
         }},
    };
    const BoxAction ok = answerWith(Answer::Yes);
    for (const Export& e : exports) {
        const QString fresh = dir.filePath(QStringLiteral("fresh") + e.extension);
        const QString existing = dir.filePath(QStringLiteral("existing") + e.extension);
        const QString underAFile = aFile + QStringLiteral("/out") + e.extension;
        const QString underClosed = closedFolder + QStringLiteral("/out") + e.extension;
        struct Row {
            const char* name;
            QString file;
            std::vector<BoxAction> actions; // the file dialog's, any question's, the failure's
            bool written, failureTold;
        };
        std::vector<Row> rows = {
            {"a new name", fresh, {typeFileName(fresh)}, true, false},
            {"a file in the folder's place", underAFile, {typeFileName(underAFile), ok}, false, true},
            {"an existing name, replaced on yes", existing, {typeFileName(existing), answerWith(Answer::Yes)}, true,
             false},
        };
        for (Answer no : {Answer::No, Answer::Escape, Answer::CloseButton, Answer::Return})
            rows.push_back({"an existing name, kept", existing,
                            {typeFileName(existing), answerWith(no), answerWith(Answer::Escape)}, false, false});
        if (folderRefuses)
            rows.push_back({"a folder that refuses a file", underClosed, {typeFileName(underClosed), ok}, false, true});
        for (Row& row : rows) {
            SCOPED_TRACE(std::string(e.name) + ", " + row.name);
            // The presets box: its OK first, and its Cancel where it stays.
            if (e.boxed) {
                row.actions.insert(row.actions.begin(), ok);
                if (!row.written)
                    row.actions.push_back(answerWith(Answer::No));
            }
            QFile::remove(fresh);
            for (const QString& path : {existing, aFile}) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                if (path == existing) {
                    ASSERT_EQ(file.write(oldBytes), oldBytes.size());
                }
            }
            const QStringList before =
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            std::vector<std::string> said;
            {
                const AnsweredBoxes waiting;
                const auto answering = answerBoxes(row.actions, &said);
                e.run();
            }
            ASSERT_EQ(said.size(), row.actions.size());
            std::string failure;
            for (const std::string& words : said)
                if (words.find(e.failed) != std::string::npos)
                    failure = words;
            EXPECT_EQ(!failure.empty(), row.failureTold) << failure;
            if (row.failureTold) {
                EXPECT_NE(failure.find(row.file.toStdString()), std::string::npos) << failure;
            }
            if (row.written) {
                EXPECT_TRUE(e.holdsTheExport(row.file));
            } else {
                EXPECT_FALSE(QFileInfo::exists(underAFile));
                EXPECT_FALSE(QFileInfo::exists(underClosed));
            }
            if (!(row.written && row.file == existing)) {
                QFile old(existing);
                ASSERT_TRUE(old.open(QIODevice::ReadOnly));
                EXPECT_EQ(old.readAll(), oldBytes);
            }
            QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            if (row.written && row.file == fresh)
                after.removeOne(QFileInfo(fresh).fileName());
            EXPECT_EQ(after, before) << "no file left beside";
            if (folderRefuses) {
                EXPECT_TRUE(
                    QDir(closedFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
            }
        }
    }
    QFile(closedFolder).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace WindowExportsTestFile
