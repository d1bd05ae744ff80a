// Every export of the painting window, through its buttons and real file
// dialogs, with a name typed without its extension: the file is written
// with the extension, and the matching import lists it and opens it; and
// each of them left without a file writes nothing.

#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterUI.h"
#include "filter/window/PluginUISupport.h"
#include "gui/widgets/PelorComboBox.h"
#include "tests/common/BoxAnswers.h"
#include "tests/filter/styles/PanelTestSupport.h"
#include "tests/filter/window/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    QTest::mouseClick(w.form().btnLinePen, Qt::LeftButton);
    drag(w, w.brushes().lines, {{10, 10}, {40, 20}, {80, 60}});
    ASSERT_EQ(w.data().outlines.size(), 2);
    userEdit(w.form().panelPoster->form().posterColorDiff, 60);
    w.form().comboPresets->lineEdit()->setText(QStringLiteral("Mine"));
    w.my_savePreset_clicked();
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

} // namespace WindowExportsTestFile
