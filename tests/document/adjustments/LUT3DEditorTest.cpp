// The table editor offscreen: creating and opening, the size controls, the
// formats and stages, grid edits gathered into one publication that moves
// the table as the polar model says, cancel and close, the name cleaning,
// saving into the library with the grid state, and the Hald image; the
// preview in the image view (the table on the visible area at the zoom's
// level, "Original", the eyedropper readouts, the zoom list).

#include "document/adjustments/LUT3DEditor.h"

#include "app/ProductInfo.h"
#include "document/adjustments/LUT3DGridState.h"
#include "document/adjustments/LUT3DLibrary.h"
#include "dataview/ImageWindow.h"
#include "dataview/gpu/DrawItemWO.h"
#include "dataview/gpu/FastViewport.h"
#include "gui/widgets/ColorButton.h"
#include "tests/common/BoxAnswers.h"
#include "tests/common/ScopedEnvironment.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/document/adjustments/AdjustmentTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace LUT3DEditorTestFile {
namespace {

using namespace Pelor::Document;

// Fixture for tests that work the editor without a preview image. The editor's message and
// question boxes go through hooks held in one static object, so SetUp swaps them for recorders and
// TearDown puts the old ones back.
class LUT3DEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        // An environment variable belongs to the whole process, and TearDown leaves it at 1. A
        // test that needs the box itself has to override it, as SavingInPlaceOverwritesOnYesAlone
        // does.
        qputenv("PELOR_HEADLESS", "1");
        saved = Adj_LUTedit_UI::DialogHooks();
        // Kind and text are joined into one string, so a single comparison covers both: kind 3
        // with "No data to save" is kept as "3 No data to save".
        Adj_LUTedit_UI::DialogHooks().message = [this](int kind, const QString& text) {
            messages << QString::number(kind) + QLatin1Char(' ') + text;
        };
        // The lambda reads the member when the question is asked, so a test may change answer
        // after SetUp. As it stands, a question is answered with no.
        Adj_LUTedit_UI::DialogHooks().ask = [this](QWidget*, const QString&) { return answer; };
    }
    // Both hooks capture this, so they must be gone before the fixture is destroyed. Left in
    // place, the next editor to show a message would write into a dead object.
    void TearDown() override { Adj_LUTedit_UI::DialogHooks() = saved; }
    template <typename T>
    T* child(QWidget* w, const char* name)
    {
        // A missing name is reported with EXPECT because ASSERT cannot be used in a function that
        // returns a value. The null pointer is still returned, so the caller's next use of it
        // would crash after the report.
        T* found = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Setup leaves part of its work to the event loop: IsReady and the first publication of a new
    // table are checked only after this has run.
    void settle() { QCoreApplication::processEvents(); }

    Adj_LUTedit_UI::Dialogs saved;
    QStringList messages;
    bool answer = false;
};

// An opened table with just a 3D stage: UsedTables is a bit set in which 1 stands for the 1D
// stage, 2 for the grid and 3 for both. Resize3D leaves an identity grid, so the table is marked
// valid but changes no colour, and Revision keeps its starting value of 0.
Adjustment_LUT3D::sParams editorTable(const QString& name)
{
    Adjustment_LUT3D::sParams p;
    p.Name = name;
    p.Table = std::make_shared<cLUT_1D3_3D>();
    p.Table->Kind = 3;
    p.Table->UsedTables = 2;
    p.Table->Resize3D(5);
    p.Table->Valid3D = true;
    return p;
}

// Follows a new table from Setup to Cancel and counts publications: none while the controls are
// filled, one when the event loop first runs, and one more when Cancel hands the old parameters
// back.
TEST_F(LUT3DEditor, CreatingPublishesTheIdentityOnce)
{
    Adjustment_LUT3D::sParams params;
    Adj_LUTedit_UI editor(true);
    // The spy has to be attached before Setup, or a publication made too early, during Setup
    // itself, would go unseen.
    QSignalSpy updates(&editor, &Adj_LUTedit_UI::DefferedUpdate);
    editor.Setup(&params, nullptr);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("LUT Editor - Creating"));
    EXPECT_EQ(child<QComboBox>(&editor, "cboxFormat")->currentText(), QStringLiteral(".3dl"));
    EXPECT_TRUE(child<QCheckBox>(&editor, "radio3D")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&editor, "radio1D")->isChecked());
    EXPECT_EQ(child<QSpinBox>(&editor, "sboxCurveSize")->value(), 25);
    EXPECT_EQ(child<QSpinBox>(&editor, "sboxCubeSize")->value(), 25);
    EXPECT_TRUE(child<QPushButton>(&editor, "btnRestore3D")->isHidden());
    EXPECT_EQ(child<QLineEdit>(&editor, "lineCreated")->text(), productNameTranslated());
    EXPECT_EQ(child<QLineEdit>(&editor, "lineFName")->text(), QStringLiteral("Untitled.3dl"));
    EXPECT_EQ(updates.count(), 0);
    settle();
    ASSERT_TRUE(editor.IsReady());
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(params.Revision, 1);
    ASSERT_TRUE(params.Table);
    // A table object is published, but with both stages marked as not valid. The same state makes
    // OK answer "No data to save" in NamesSavesAndHaldImages.
    EXPECT_FALSE(params.Table->Valid3D);
    EXPECT_FALSE(params.Table->Valid1D);

    // Cancel gives the parameters back what they had.
    editor.on_btnCancel_clicked();
    // Cancel signals once more after restoring, so a listener that has shown the edited table
    // learns of the change back.
    EXPECT_EQ(updates.count(), 2);
    EXPECT_FALSE(params.Table);
    EXPECT_EQ(params.Revision, 0);
    EXPECT_EQ(editor.result(), int(QDialog::Rejected));
}

// The cube size can be set by number, by named size or by Hald level, and each way must bring the
// others into line. The second half checks the curve size against its slider, whose scale is not
// even.
TEST_F(LUT3DEditor, SizeControls)
{
    Adjustment_LUT3D::sParams params;
    Adj_LUTedit_UI editor(true);
    editor.Setup(&params, nullptr);
    settle();
    auto* cube = child<QSpinBox>(&editor, "sboxCubeSize");
    auto* list = child<QComboBox>(&editor, "cboxCubeList");
    auto* hald = child<QComboBox>(&editor, "cboxHaldLevel");
    auto* haldSize = child<QLabel>(&editor, "labelHaldSize");
    struct Typed {
        int n;
        const char* item;
        const char* level;
        const char* sizes;
    };
    // A Hald level n needs a cube of n * n nodes a side and gives an image of n * n * n pixels a
    // side: 64 is 8 * 8, hence level 8 and 512 x 512. 33, 10 and 2 are not squares and show
    // "None". 300 is above the spin box's range and is cut to 256, which is 16 * 16, hence 4096 x
    // 4096.
    for (const Typed& t : {Typed{33, "Middle", "None", "0 x 0"}, Typed{64, "High", "8", "512 x 512"},
                           Typed{10, "Very Low", "None", "0 x 0"}, Typed{2, "Minimum", "None", "0 x 0"},
                           Typed{300, "Maximum", "16", "4096 x 4096"}}) {
        cube->setValue(t.n);
        EXPECT_EQ(list->currentText(), QString::fromLatin1(t.item)) << t.n;
        EXPECT_EQ(hald->currentText(), QString::fromLatin1(t.level)) << t.n;
        EXPECT_EQ(haldSize->text(), QString::fromLatin1(t.sizes)) << t.n;
    }
    struct Chosen {
        int index;
        int size;
    };
    for (const Chosen& c : {Chosen{2, 17}, Chosen{0, 2}, Chosen{5, 65}, Chosen{6, 128}}) {
        list->setCurrentIndex(c.index);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the signal is raised by hand to take the path of a real selection.
        QMetaObject::invokeMethod(list, "activated", Q_ARG(int, c.index));
        EXPECT_EQ(cube->value(), c.size) << c.index;
    }
    const int level12 = hald->findText(QStringLiteral("12"));
    hald->setCurrentIndex(level12);
    QMetaObject::invokeMethod(hald, "activated", Q_ARG(int, level12));
    // Level 12 asks for 12 * 12 = 144 nodes, and the image side is 12 * 144 = 1728.
    EXPECT_EQ(cube->value(), 144);
    EXPECT_EQ(haldSize->text(), QStringLiteral("1728 x 1728"));
    EXPECT_EQ(editor.WorkingTable().Size3D(), 144);

    auto* curve = child<QSpinBox>(&editor, "sboxCurveSize");
    auto* slider = child<QSlider>(&editor, "sldrCurveSize");
    slider->setValue(1500);
    EXPECT_EQ(curve->value(), 2048);
    curve->setValue(4096);
    EXPECT_EQ(slider->value(), 2000);
    struct Mark {
        int slider, entries;
    };
    // The scale has a different slope in each part: the first 1000 steps cover 9 to 1024 entries,
    // the next 500 go on to 2048 and the last 500 to 4096. Both directions must agree exactly at
    // these marks.
    for (const Mark& m : {Mark{0, 9}, Mark{1000, 1024}, Mark{1500, 2048}, Mark{1750, 3072}, Mark{2000, 4096}}) {
        EXPECT_EQ(Adj_LUTedit_UI::CurveEntriesOf(m.slider), m.entries);
        EXPECT_EQ(Adj_LUTedit_UI::CurveSliderOf(m.entries), m.slider);
    }
    // In the steepest part, 500 slider steps span 2048 entries, or 4.096 per step. Rounding to a
    // whole step can therefore lose up to 2.048 entries, which the tolerance of 2.1 just admits.
    for (int n = 9; n <= 4096; n += 7)
        EXPECT_NEAR(Adj_LUTedit_UI::CurveEntriesOf(Adj_LUTedit_UI::CurveSliderOf(n)), n, 2.1) << n;
}

// The chosen format decides whether the 1D and 3D boxes exclude each other or can be combined. The
// checks go through click(), so the editor's own handlers keep the boxes, the tabs and UsedTables
// in step.
TEST_F(LUT3DEditor, FormatsAndStages)
{
    Adjustment_LUT3D::sParams params;
    Adj_LUTedit_UI editor(true);
    editor.Setup(&params, nullptr);
    settle();
    auto* format = child<QComboBox>(&editor, "cboxFormat");
    auto* d1 = child<QCheckBox>(&editor, "radio1D");
    auto* d3 = child<QCheckBox>(&editor, "radio3D");
    auto* tabs = child<QTabWidget>(&editor, "tabWidget");
    format->setCurrentIndex(1); // ".cube (Ir)": one stage only
    d1->click();
    EXPECT_TRUE(d1->isChecked());
    EXPECT_FALSE(d3->isChecked());
    // With the 3D stage off, both its size box and its tab page must be disabled, so a grid that
    // is not used cannot be edited.
    EXPECT_FALSE(child<QSpinBox>(&editor, "sboxCubeSize")->isEnabled());
    EXPECT_FALSE(tabs->isTabEnabled(1));
    EXPECT_EQ(editor.WorkingTable().UsedTables, 1);
    EXPECT_EQ(editor.WorkingTable().Kind, 2);
    d1->click(); // unchecking the only stage checks the other
    EXPECT_TRUE(d3->isChecked());
    EXPECT_FALSE(d1->isChecked());
    EXPECT_TRUE(tabs->isTabEnabled(1));
    // Format 2 takes both stages: the same click that swapped them under format 1 now adds the 1D
    // stage to the 3D one, and UsedTables becomes 1 + 2 = 3.
    format->setCurrentIndex(2);
    d1->click();
    EXPECT_TRUE(d1->isChecked() && d3->isChecked());
    EXPECT_EQ(editor.WorkingTable().UsedTables, 3);
}

// Covers an opened table from its first edit to closing. Unlike a new table, opening publishes
// nothing; each publication then raises Revision by one and replaces the table object instead of
// writing into the one that was opened.
TEST_F(LUT3DEditor, GridEditsPublishOnceAndMoveTheTable)
{
    Adjustment_LUT3D::sParams params = editorTable(QStringLiteral("grid.cube"));
    // Holding the opened table keeps it alive and lets the test check two things: that edits go to
    // another object, and that closing returns this same object and not a copy.
    const cLUT_1D3_3D::ptr_t original = params.Table;
    Adj_LUTedit_UI editor(false);
    QSignalSpy updates(&editor, &Adj_LUTedit_UI::DefferedUpdate);
    editor.Setup(&params, nullptr);
    settle();
    ASSERT_TRUE(editor.IsReady());
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(child<QComboBox>(&editor, "cboxFormat")->currentText(), QStringLiteral(".cube (Re)"));
    child<QSpinBox>(&editor, "sboxCubeSize")->setValue(3);
    // A size change is not published at once but from a timer, so the test has to wait for the
    // signal before it reads Revision.
    ASSERT_TRUE(updates.wait(Pelor::Test::kEventWaitMs));
    EXPECT_EQ(params.Revision, 1);
    // A burst of edits of the centre's lightness: one publication.
    for (int i = 1; i <= 20; ++i)
        editor.Polar()->setCurrZOff(0.025f * float(i));
    ASSERT_TRUE(updates.wait(Pelor::Test::kEventWaitMs));
    // Nothing more is on its way: neither the polar view's report nor the
    // editor's publication waits on its timer.
    const auto waiting = [](const QObject& owner) {
        // Direct children only: the polar view lies inside the editor, and timers of nested
        // widgets would otherwise count against the wrong owner.
        const QList<QTimer*> timers = owner.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        return std::any_of(timers.begin(), timers.end(), [](const QTimer* t) { return t->isActive(); });
    };
    EXPECT_FALSE(waiting(*editor.Polar()));
    EXPECT_FALSE(waiting(editor));
    // One more round of events would deliver a stray queued publication, so the count of 2 below
    // is final.
    QCoreApplication::processEvents();
    EXPECT_EQ(updates.count(), 2);
    EXPECT_EQ(params.Revision, 2);
    ASSERT_TRUE(params.Table && params.Table != original);
    // Grey 0.5 at the centre with offset +0.5 (screen z 0.75): 1 - 0.5^3.
    ASSERT_EQ(params.Table->Size3D(), 3);
    // The index picks the node (1, 1, 1) of the 3-node grid: (1 * 3 + 1) * 3 + 1 = 13, times three
    // floats per node = 39. The last step of the burst set the offset to 0.025 * 20 = 0.5, and
    // only that end value may show in the result.
    const float* grey = &params.Table->Grid3D.data[((1 * 3 + 1) * 3 + 1) * 3];
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(grey[c], 0.875f, 2e-4);
    // The opened grid has 5 nodes a side, so its identity values are quarters. A 0.875 here could
    // only come from an edit written into the opened table.
    EXPECT_NE(original->Grid3D.data[((1 * 3 + 1) * 3 + 1) * 3], 0.875f);

    // Closing the window puts the table back once.
    editor.close();
    // Closing without OK works like Cancel: one signal, the old table and the old revision.
    EXPECT_EQ(updates.count(), 3);
    EXPECT_EQ(params.Table, original);
    EXPECT_EQ(params.Revision, 0);

    // An untouched table of revision 0: closing emits nothing.
    Adj_LUTedit_UI quiet(false);
    QSignalSpy none(&quiet, &Adj_LUTedit_UI::DefferedUpdate);
    quiet.Setup(&params, nullptr);
    settle();
    quiet.close();
    EXPECT_EQ(none.count(), 0);

    // A shared table: its name without the ".", read-only, no OK.
    Adjustment_LUT3D::sParams shared = editorTable(QStringLiteral(".factory.cube"));
    Adj_LUTedit_UI sharedEditor(false);
    sharedEditor.Setup(&shared, nullptr);
    EXPECT_EQ(child<QLineEdit>(&sharedEditor, "lineFName")->text(), QStringLiteral("factory.cube"));
    EXPECT_TRUE(child<QLineEdit>(&sharedEditor, "lineFName")->isReadOnly());
    EXPECT_FALSE(child<QPushButton>(&sharedEditor, "btnSave")->isEnabled());
}

// Runs through what OK and the exports do with a name and a table: cleaning the name, refusing an
// empty save, saving with the grid state, refusing a taken name, and writing Hald images. The
// second editor depends on the file the first one saved, so the order of the blocks matters.
TEST_F(LUT3DEditor, NamesSavesAndHaldImages)
{
    struct Clean {
        const char* typed;
        const char* cleaned;
    };
    // Cleaning trims the ends, drops characters such as ":", "?" and "/", shrinks a run of spaces
    // to one, and cuts the extension whatever its case. "a  b/c.3dl" thus becomes "a bc", while
    // "*?:" leaves nothing.
    for (const Clean& c : {Clean{"  My:LUT?.CUBE ", "MyLUT"}, Clean{"Untitled.3dl", "Untitled"},
                           Clean{"Untitled.3dl.cube", ""}, Clean{"a  b/c.3dl", "a bc"}, Clean{"*?:", ""}})
        EXPECT_EQ(Adj_LUTedit_UI::CleanName(QString::fromLatin1(c.typed)), QString::fromLatin1(c.cleaned))
            << c.typed;

    LUT3DLibrary* library = LUT3DLibrary::Instance();
    ASSERT_TRUE(library);
    // The library keeps its files between runs. A file left by a run that stopped early would have
    // this save refused, since a new table may not take an existing name.
    library->Remove(QStringLiteral("EditorSaved.3dl"));
    Adjustment_LUT3D::sParams params;
    Adj_LUTedit_UI editor(true);
    editor.Setup(&params, nullptr);
    settle();
    // The name has a colon and outer spaces on purpose: it must reach the library as
    // "EditorSaved", with ".3dl" added from the chosen format.
    child<QLineEdit>(&editor, "lineFName")->setText(QStringLiteral(" Editor:Saved "));
    editor.on_btnSave_clicked(); // the identity applies no stage yet
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("3 No data to save"));

    child<QSpinBox>(&editor, "sboxCubeSize")->setValue(4);
    auto* cspace = child<QComboBox>(&editor, "cboxCSpace");
    const int lab = cspace->findText(QStringLiteral("Lab"));
    cspace->setCurrentIndex(lab);
    QMetaObject::invokeMethod(cspace, "activated", Q_ARG(int, lab));
    // Given false, the test calls OnCubeGridChanged and OnDefferedUpdate itself. That takes the
    // edit to params in a straight line, with no timer to wait for.
    editor.Polar()->setCurrZOff(-0.5f, false);
    editor.OnCubeGridChanged();
    editor.OnDefferedUpdate();
    ASSERT_TRUE(params.Table && params.Table->Valid3D);
    editor.on_btnSave_clicked();
    // Still the one message from the refused attempt: a save that works reports nothing and closes
    // the dialog as accepted.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(editor.result(), int(QDialog::Accepted));
    EXPECT_EQ(params.Name, QStringLiteral("EditorSaved.3dl"));
    const QString path = library->PathOf(params.Name);
    ASSERT_TRUE(QFile::exists(path));
    // The file carries the grid it was made from.
    Adjustment_LUT3D::sParams back;
    ASSERT_TRUE(LUT3DLibrary::ReadFile(path, back));
    int space = 0;
    LUTGrid grid;
    ASSERT_TRUE(GridStateFromJson(back.TextData, space, grid));
    EXPECT_EQ(space, PolarView::Lab);
    // Node 0 is the centre, the node selected when the view starts, so it carries the offset given
    // to setCurrZOff above.
    EXPECT_FLOAT_EQ(grid.data[0].z, -0.5f);
    EXPECT_EQ(back.Table->Size3D(), 4);

    // Creating again under that name is refused with the path.
    Adjustment_LUT3D::sParams again;
    Adj_LUTedit_UI second(true);
    second.Setup(&again, nullptr);
    settle();
    child<QLineEdit>(&second, "lineFName")->setText(QStringLiteral("EditorSaved"));
    child<QSpinBox>(&second, "sboxCubeSize")->setValue(4);
    // The second editor needs an edit of its own, or OK would stop at "No data to save" before it
    // ever looked at the name.
    second.Polar()->setCurrZOff(0.5f, false);
    second.OnCubeGridChanged();
    second.OnDefferedUpdate();
    second.on_btnSave_clicked();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], QStringLiteral("1 Preset already exist\n") + path);
    // A refusal leaves the dialog unaccepted, so the user can choose another name.
    EXPECT_NE(second.result(), int(QDialog::Accepted));

    // Hald images: level 2 on a cube of 4; no level gives the level message.
    QTemporaryDir dir;
    // The hook checks what the file dialog is offered, then returns a name without an extension.
    // That the image is later read from "hald.png" shows that the editor adds it.
    Adj_LUTedit_UI::DialogHooks().saveFile = [&](QWidget*, const QString&, const QString& start,
                                                 const QString& filter) {
        EXPECT_TRUE(start.endsWith(QStringLiteral("/EditorSaved.png")));
        EXPECT_TRUE(filter.endsWith(QStringLiteral(" (*.png)")));
        return dir.filePath("hald");
    };
    auto* level = child<QComboBox>(&second, "cboxHaldLevel");
    EXPECT_EQ(level->currentText(), QStringLiteral("2"));
    second.on_btnSaveHald_clicked();
    QImage written(dir.filePath("hald.png"));
    ASSERT_FALSE(written.isNull());
    // The cube of 4 is 2 * 2, so the level is 2 and the image side is 2 * 2 * 2 = 8.
    EXPECT_EQ(written.size(), QSize(8, 8));
    const QImage expected = LUT3DLibrary::MakeHaldImage(&second.WorkingTable(), 2);
    // Both sides are converted first because QImage's comparison takes the pixel format into
    // account, and a PNG need not load in the format it was made in.
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    // Each export left in its file dialog writes and says nothing; one whose
    // file cannot be made (a file in the folder's place) is told, and makes
    // no file.
    {
        QFile aFile(dir.filePath("a-file"));
        ASSERT_TRUE(aFile.open(QIODevice::WriteOnly));
    }
    // Taken after "hald.png" and "a-file" exist, so comparing with it later shows up a file that
    // was added as well as one that was removed. Hidden entries are listed so that a leftover
    // temporary file would show too.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const auto& [name, save] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"Export LUT", [&] { second.on_btnSaveAs_clicked(); }},
             {"Save to Hald image", [&] { second.on_btnSaveHald_clicked(); }}}) {
        for (const QString& chosen : {QString(), dir.filePath("a-file/out")}) {
            SCOPED_TRACE(std::string(name) + (chosen.isEmpty() ? ", cancelled" : ", a file in the folder's place"));
            // chosen is copied into the hook because the hook object is static and remains set
            // after this pass of the loop has ended.
            Adj_LUTedit_UI::DialogHooks().saveFile = [chosen](QWidget*, const QString&, const QString&,
                                                              const QString&) { return chosen; };
            // The messages pile up over the passes, so each pass compares with the count at its
            // own start: nothing added when the dialog was cancelled, exactly one when the file
            // could not be made.
            const qsizetype told = messages.size();
            save();
            ASSERT_EQ(messages.size(), told + (chosen.isEmpty() ? 0 : 1));
            if (!chosen.isEmpty()) {
                EXPECT_TRUE(messages.back().endsWith(QStringLiteral(" Error during saving of file")))
                    << messages.back().toStdString();
            }
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        }
    }
    const qsizetype toldBefore = messages.size();
    // The hook gets a path that can be written again, so the message below comes from the cube
    // size and not from a failed write.
    Adj_LUTedit_UI::DialogHooks().saveFile = [&dir](QWidget*, const QString&, const QString&, const QString&) {
        return dir.filePath("hald");
    };
    // 5 is not the square of a whole number, so no Hald level fits and the export must say so.
    child<QSpinBox>(&second, "sboxCubeSize")->setValue(5);
    second.OnDefferedUpdate();
    second.on_btnSaveHald_clicked();
    ASSERT_EQ(messages.size(), toldBefore + 1);
    EXPECT_EQ(messages.back(), QStringLiteral("2 Error: cube size is not the square of hald-level"));
    library->Remove(QStringLiteral("EditorSaved.3dl"));
}



// A table opened without a 3D grid (curves only): the cube size shows 25 and
// Hald level 5, and "Save to Hald image" writes the grid the editor shows at
// that size (the identity here), where it wrote nothing and said nothing.
TEST_F(LUT3DEditor, SaveToHaldImageOfATableWithoutAGridWritesTheShownGrid)
{
    // The table is built with a 1D stage alone, so the editor has no grid to read a size from.
    Adjustment_LUT3D::sParams params;
    params.Name = QStringLiteral("curves.cube");
    params.Table = std::make_shared<cLUT_1D3_3D>();
    params.Table->Kind = 1;
    params.Table->UsedTables = 1;
    params.Table->Resize1D(16);
    params.Table->Valid1D = true;
    const cLUT_1D3_3D::ptr_t original = params.Table;
    Adj_LUTedit_UI editor(false);
    editor.Setup(&params, nullptr);
    settle();
    ASSERT_TRUE(editor.IsReady());
    ASSERT_EQ(child<QSpinBox>(&editor, "sboxCubeSize")->value(), 25);
    ASSERT_EQ(child<QComboBox>(&editor, "cboxHaldLevel")->currentText(), QStringLiteral("5"));
    // The premise of the test: the size box shows 25 although the working table holds no grid of
    // that size. If they agreed, the export would have nothing to make up.
    ASSERT_NE(editor.WorkingTable().Size3D(), 25);
    QTemporaryDir dir;
    Adj_LUTedit_UI::DialogHooks().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return dir.filePath("curves");
    };
    editor.on_btnSaveHald_clicked();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const QImage written(dir.filePath("curves.png"));
    // Level 5 belongs to the cube of 5 * 5 = 25 and gives 5 * 5 * 5 = 125 pixels a side.
    ASSERT_EQ(written.size(), QSize(125, 125));
    // With no table, MakeHaldImage gives the identity image, which is what the shown grid amounts
    // to while nothing in it has been moved.
    const QImage identity = LUT3DLibrary::MakeHaldImage(nullptr, 5);
    int worst = 0;
    for (int y = 0; y < 125; ++y)
        for (int x = 0; x < 125; ++x) {
            const QRgb a = written.pixel(x, y), b = identity.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    // One level of difference is allowed for rounding to 8 bits; the largest difference over all
    // pixels and channels is held to it.
    EXPECT_LE(worst, 1);
    // The export changes neither the table being edited nor the published one.
    EXPECT_NE(editor.WorkingTable().Size3D(), 25);
    // Comparing pointers shows that no new table was published, which comparing values alone would
    // not.
    EXPECT_EQ(params.Table, original);
    EXPECT_FALSE(params.Table->Valid3D);
}

// Saving an edited table in place asks "Overwrite preset?" in its real
// box: only a yes writes the edit over the library's file.
TEST_F(LUT3DEditor, SavingInPlaceOverwritesOnYesAlone)
{
    using Pelor::Test::Answer;
    LUT3DLibrary* library = LUT3DLibrary::Instance();
    ASSERT_TRUE(library);
    // SetUp replaced the question with a fixed answer. The hook saved there is put back so that
    // the editor's own box appears and can be answered like a user would.
    Adj_LUTedit_UI::DialogHooks().ask = saved.ask;
    // SetUp also switched the process to headless, so the variable is set to "0" while this test
    // asks its questions.
    const Pelor::Test::ScopedEnvironment asking("PELOR_HEADLESS", QByteArray("0"));
    for (Answer answer : Pelor::Test::kEveryQuestionAnswer) {
        SCOPED_TRACE(Pelor::Test::answerName(answer));
        library->Remove(QStringLiteral("EditorEdited.cube"));
        Adjustment_LUT3D::sParams params = editorTable(QStringLiteral("EditorEdited.cube"));
        // The table has to be in the library before the editor opens it, since the question is
        // about writing over that file. Its bytes are then read as the state to compare with.
        ASSERT_TRUE(library->Save(params, true));
        const QString path = library->PathOf(params.Name);
        QFile stored(path);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        const QByteArray before = stored.readAll();
        stored.close();
        Adj_LUTedit_UI editor(false);
        editor.Setup(&params, nullptr);
        settle();
        editor.Polar()->setCurrZOff(-0.5f, false);
        editor.OnCubeGridChanged();
        editor.OnDefferedUpdate();
        std::vector<std::string> said;
        {
            // The box is modal, so on_btnSave_clicked does not return until it is answered. The
            // answer must therefore be set up before the call, and the inner scope ends it right
            // afterwards.
            const auto answering = Pelor::Test::answerBoxes({Pelor::Test::answerWith(answer)}, &said);
            editor.on_btnSave_clicked();
        }
        // Exactly one box: none would mean the file was overwritten unasked, two that the user was
        // asked again.
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("Overwrite preset?"), std::string::npos) << said[0];
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        // Comparing the two conditions catches both mistakes at once: an answer other than yes
        // that writes, and a yes that leaves the file as it was.
        EXPECT_EQ(stored.readAll() != before, answer == Answer::Yes);
        stored.close();
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        library->Remove(QStringLiteral("EditorEdited.cube"));
    }
}

// The editor as a box of its own, opened on a new table and edited: its OK
// (and Return, OK being its default button) keeps the edit (the table is saved to the library and is the one worked
// on); Cancel, Escape and the close button give the parameters back what
// they had and save nothing. Escape once left the edited table in the
// working parameters, which the panel's OK then applied.
TEST_F(LUT3DEditor, EveryAnswerOfTheEditorLeavesWhatItSays)
{
    using Pelor::Test::Answer;
    LUT3DLibrary* library = LUT3DLibrary::Instance();
    ASSERT_TRUE(library);
    for (Answer answer : Pelor::Test::kEveryQuestionAnswer) {
        SCOPED_TRACE(Pelor::Test::answerName(answer));
        library->Remove(QStringLiteral("EditorBoxRow.3dl"));
        Adjustment_LUT3D::sParams params;
        // A name without a table is a state that the edit replaces in full, so handing the
        // parameters back can be seen in the name, the table and the revision alike.
        params.Name = QStringLiteral("before.cube");
        Adj_LUTedit_UI editor(true);
        editor.Setup(&params, nullptr);
        settle();
        ASSERT_TRUE(editor.IsReady());
        child<QLineEdit>(&editor, "lineFName")->setText(QStringLiteral("EditorBoxRow"));
        child<QSpinBox>(&editor, "sboxCubeSize")->setValue(3);
        editor.Polar()->setCurrZOff(0.5f, false);
        editor.OnCubeGridChanged();
        editor.OnDefferedUpdate();
        ASSERT_TRUE(params.Table);
        // Makes sure the edit was published before the box is answered. Without it, the checks
        // after a rejection would pass even if nothing was ever put back.
        ASSERT_GT(params.Revision, 0);
        std::vector<std::string> said;
        // -1 is neither Accepted nor Rejected, so a result that was never assigned cannot pass for
        // an answer.
        int result = -1;
        {
            // exec runs its own event loop and returns only when the dialog is finished, so the
            // answer has to be waiting before it starts.
            const auto answering = Pelor::Test::answerBoxes({Pelor::Test::answerWith(answer)}, &said);
            result = editor.exec();
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("LUT Editor"), std::string::npos) << said[0];
        const bool kept = answer == Answer::Yes || answer == Answer::Return;
        EXPECT_EQ(result, kept ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // The file must exist exactly when the edit is kept; the Remove at the top of the loop
        // makes sure it was not there before.
        EXPECT_EQ(QFileInfo::exists(library->PathOf(QStringLiteral("EditorBoxRow.3dl"))), kept);
        if (kept) {
            EXPECT_EQ(params.Name, QStringLiteral("EditorBoxRow.3dl"));
            ASSERT_TRUE(params.Table);
            EXPECT_TRUE(params.Table->Valid3D);
        } else {
            EXPECT_EQ(params.Name, QStringLiteral("before.cube"));
            EXPECT_FALSE(params.Table);
            EXPECT_EQ(params.Revision, 0);
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        // The list belongs to the fixture and lives through the whole loop, so it is emptied to
        // keep one answer's messages from failing the next.
        messages.clear();
        library->Remove(QStringLiteral("EditorBoxRow.3dl"));
    }
}

// Opens a table together with the grid state that made it, clears and restores the stage, then
// checks IsSameTable on its own. Clear must reset grid and table together, and Restore must bring
// back both exactly.
TEST_F(LUT3DEditor, ClearAndRestoreTheGridStage)
{
    PolarView maker;
    PolarView::Grid grid(8, 8);
    // Sets nodes 11, 19 and so on up to 59, with an x offset that grows by 0.01 per step. Node 8 +
    // 3 = 11, with x = 0.01, is the one looked at after Clear and Restore.
    for (int c = 1; c < 8; ++c)
        grid.data[c * 8 + 3] = {0.01f * float(c), -0.02f, 0.1f};
    Adjustment_LUT3D::sParams params = editorTable(QStringLiteral("restore.cube"));
    // The table is computed from the grid by the same model the editor uses, so the stored values
    // and the stored state belong together. The size 5 must match the grid made by editorTable.
    ASSERT_TRUE(maker.makeLUTbyOffs(PolarView::Lab, grid, params.Table->Grid3D.data, 5));
    params.TextData = GridStateToJson(PolarView::Lab, grid);
    // The values are copied, not the pointer, so the check after Restore does not depend on what
    // happens to the table object.
    const std::vector<float> original = params.Table->Grid3D.data;
    Adj_LUTedit_UI editor(false);
    editor.Setup(&params, nullptr);
    settle();
    // Opened with the exact stored grid, not a fitted one.
    EXPECT_EQ(editor.Polar()->colorSpace(), PolarView::Lab);
    // The comparison is exact and not within a tolerance: the offsets must survive the way through
    // JSON unchanged.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(editor.Polar()->gridData().data[i].x, grid.data[i].x) << i;

    editor.on_btnReset3D_clicked();
    ASSERT_TRUE(params.Table);
    EXPECT_FALSE(params.Table->Valid3D);
    EXPECT_EQ(editor.Polar()->gridData().data[8 + 3].x, 0.0f);
    EXPECT_TRUE(child<QRadioButton>(&editor, "radioTetrahedral")->isChecked());

    editor.on_btnRestore3D_clicked();
    ASSERT_TRUE(params.Table->Valid3D);
    EXPECT_EQ(params.Table->Grid3D.data, original);
    EXPECT_FLOAT_EQ(editor.Polar()->gridData().data[8 + 3].x, 0.01f);
    EXPECT_FALSE(Adj_LUTedit_UI::IsSameTable(editor.WorkingTable(), *editorTable("x").Table));

    // The comparison of tables.
    cLUT_1D3_3D a, b;
    EXPECT_TRUE(Adj_LUTedit_UI::IsSameTable(a, b)); // both without values
    a.UsedTables = b.UsedTables = 2;
    a.Resize3D(3);
    b.Resize3D(3);
    a.Valid3D = b.Valid3D = true;
    EXPECT_TRUE(Adj_LUTedit_UI::IsSameTable(a, b));
    // 5e-7 lies within the tolerance of 1e-6, so rounding does not make a table count as changed;
    // the 1e-3 added next is well above it.
    b.Grid3D.data[4] += 5e-7f;
    EXPECT_TRUE(Adj_LUTedit_UI::IsSameTable(a, b));
    b.Grid3D.data[4] += 1e-3f;
    EXPECT_FALSE(Adj_LUTedit_UI::IsSameTable(a, b));
    // b is copied from a again so that the set of used stages is the only difference left;
    // otherwise the value changed before would decide the result.
    b = a;
    b.UsedTables = 3;
    EXPECT_FALSE(Adj_LUTedit_UI::IsSameTable(a, b));

    // Both stages, one change at a time: each part of a used stage counts,
    // a stage that is not used does not.
    cLUT_1D3_3D both;
    // The base for the list of changes has both stages used and valid, so that a single change to
    // either of them is able to count.
    both.UsedTables = 3;
    both.Resize1D(5);
    both.Resize3D(3);
    both.Valid1D = both.Valid3D = true;
    both.Domain1D = both.Domain3D = true;
    struct Change {
        const char* what;
        std::function<void(cLUT_1D3_3D&)> apply;
        bool same;
    };
    // Each entry alters one table and says whether the two still count as the same. Entry 40 of
    // the 3-node grid is 13 * 3 + 1, the second value of its centre node. The two "unused" rows
    // change values that would count if their stage were in use.
    const Change changes[] = {
        {"nothing", [](cLUT_1D3_3D&) {}, true},
        {"1D value within 1e-6", [](cLUT_1D3_3D& t) { t.Lut1D[2][3] += 5e-7f; }, true},
        {"1D value of blue", [](cLUT_1D3_3D& t) { t.Lut1D[2][3] += 1e-3f; }, false},
        {"1D length", [](cLUT_1D3_3D& t) { t.Lut1D[1].push_back(1.0f); }, false},
        {"1D scale", [](cLUT_1D3_3D& t) { t.Scale1D[1] = 2.0f; }, false},
        {"1D offset", [](cLUT_1D3_3D& t) { t.Offset1D[0] = 0.1f; }, false},
        {"1D domain", [](cLUT_1D3_3D& t) { t.Domain1D = false; }, false},
        {"1D validity", [](cLUT_1D3_3D& t) { t.Valid1D = false; }, false},
        {"3D scale", [](cLUT_1D3_3D& t) { t.Scale3D[2] = 0.5f; }, false},
        {"3D offset", [](cLUT_1D3_3D& t) { t.Offset3D[1] = -0.1f; }, false},
        {"3D domain", [](cLUT_1D3_3D& t) { t.Domain3D = false; }, false},
        {"3D value", [](cLUT_1D3_3D& t) { t.Grid3D.data[40] -= 0.01f; }, false},
        {"3D size", [](cLUT_1D3_3D& t) { t.Resize3D(4), t.Valid3D = true; }, false},
        {"3D unused", [](cLUT_1D3_3D& t) { t.Grid3D.data[40] -= 0.01f, t.Scale3D[0] = 3.0f; }, true},
        {"1D unused", [](cLUT_1D3_3D& t) { t.Lut1D[0][1] = 0.9f, t.Offset1D[2] = 0.2f; }, true},
    };
    for (const Change& c : changes) {
        // Both tables start as fresh copies, so no change carries over into the next row.
        cLUT_1D3_3D x = both, y = both;
        c.apply(y);
        // The stage is switched off in both tables; in one alone, the differing UsedTables would
        // already make them unequal.
        if (std::string(c.what) == "3D unused")
            x.UsedTables = y.UsedTables = 1;
        else if (std::string(c.what) == "1D unused")
            x.UsedTables = y.UsedTables = 2;
        EXPECT_EQ(Adj_LUTedit_UI::IsSameTable(x, y), c.same) << c.what;
        // Asked in both orders, since a comparison that loops over the first table only could miss
        // entries added to the second.
        EXPECT_EQ(Adj_LUTedit_UI::IsSameTable(y, x), c.same) << c.what;
    }
}

} // namespace
} // namespace LUT3DEditorTestFile

namespace LUT3DEditorViewFile {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using Pelor::Document::Test::channelValues;

// The image is larger than the 1000 x 700 window of the fixture, so at 100% only a part of it is
// visible. The tests that look at computed areas rest on this.
constexpr int kViewW = 1200, kViewH = 900;

// An 8-bit RGB image with alpha: three ramps, opaque but for one pixel.
DataStorage::PixelPlane viewSource()
{
    // The mask has bits 2, 3, 4 and 13 set, the same channel numbers that are filled below: the
    // three colours and the alpha.
    auto plane = Document::Test::makePlane<uint8_t>(0x201C, kViewW, kViewH);
    std::vector<uint8_t> r(size_t(kViewW) * kViewH), g(r.size()), b(r.size()), a(r.size(), 255);
    for (int y = 0; y < kViewH; ++y)
        for (int x = 0; x < kViewW; ++x) {
            const size_t i = size_t(y) * kViewW + size_t(x);
            // Dividing by the width less one makes the ramp reach exactly 255 in the last column.
            // The eyedropper test repeats these three formulas to know what a pixel holds.
            r[i] = uint8_t((x * 255) / (kViewW - 1));
            g[i] = uint8_t((y * 255) / (kViewH - 1));
            b[i] = uint8_t((x + 3 * y) % 256);
        }
    // Pixel (9, 7) is the transparent one that the eyedropper test asks for.
    a[size_t(7) * kViewW + 9] = 0;
    Document::Test::setChannel(plane, 2, r);
    Document::Test::setChannel(plane, 3, g);
    Document::Test::setChannel(plane, 4, b);
    Document::Test::setChannel(plane, 13, a);
    return plane;
}

// A table that moves every colour: red inverted, green squared, blue to
// the mean of red and blue, on a 9-point grid.
Adjustment_LUT3D::sParams viewTable()
{
    Adjustment_LUT3D::sParams p;
    p.Name = QStringLiteral("moved.cube");
    p.Table = std::make_shared<cLUT_1D3_3D>();
    p.Table->Kind = 3;
    p.Table->UsedTables = 2;
    p.Table->Resize3D(9);
    std::vector<float>& v = p.Table->Grid3D.data;
    // Resize3D has filled the grid with the identity, so the values found at a node are its own
    // coordinates, and the new colour can be worked out from them.
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        // All three values are read before one is written, because the new blue needs the red from
        // before it was inverted.
        const float r = v[i], g = v[i + 1], b = v[i + 2];
        v[i] = 1.0f - r;
        v[i + 1] = g * g;
        v[i + 2] = 0.5f * (r + b);
    }
    p.Table->Valid3D = true;
    return p;
}

// Fixture for tests that need the image view: a shown editor on viewSource with the viewTable
// applied. It starts each test with the first preview finished, and its helpers wait for runs and
// compare the preview with the table.
class LUT3DEditorView : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        qputenv("PELOR_HEADLESS", "1");
        source = viewSource();
        params = viewTable();
        editor = std::make_unique<Adj_LUTedit_UI>(false);
        editor->resize(1000, 700);
        editor->show();
        editor->Setup(&params, &source);
        // Readiness comes through the event loop, not when Setup returns. The limit of 20 rounds
        // turns an editor that never gets ready into a failure instead of a hang.
        for (int i = 0; i < 20 && !editor->IsReady(); ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(editor->IsReady());
        waitForPreview();
    }
    // The editor holds pointers to source and params, so it goes first, while both are still
    // alive.
    void TearDown() override { editor.reset(); }

    template <typename T>
    T* child(const char* name)
    {
        T* found = editor->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Lets the view's deferred update, the run and its finish happen, and
    // what `until` waits for (when given).
    void waitForPreview(const std::function<bool()>& until = {})
    {
        QElapsedTimer clock;
        clock.start();
        // The three view and run conditions cover the way of an update: waiting to start, running,
        // and ended but not yet taken over by the editor. A publication that still sits on its
        // timer shows in none of them, which is what until is for.
        while ((until && !until()) || editor->View()->DeferredUpdatePending() || editor->Preview().Busy ||
               editor->Preview().isRunning()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
            // Running out of time only ends the loop. The caller's own checks must then notice
            // that until never came true, since the ASSERT below looks at Busy alone and returns
            // just from this helper.
            if (clock.elapsed() > Pelor::Test::kEventWaitMs)
                break;
        }
        ASSERT_FALSE(editor->Preview().Busy);
    }
    void chooseZoom(int value)
    {
        auto* zoom = child<QComboBox>("cbSampleZoom");
        // The item is looked up by its data, not its text: a percentage, or -2 for fit and -1 for
        // fill.
        const int i = zoom->findData(value);
        ASSERT_GE(i, 0) << value;
        zoom->setCurrentIndex(i);
        QMetaObject::invokeMethod(zoom, "activated", Q_ARG(int, i));
        waitForPreview();
    }
    // The visible area at the preview's level.
    IRect visibleAtLevel(int level) const
    {
        const DRect v = editor->View()->ActiveViewport()->VisibleImageRect(nullptr, true);
        // Rounds the right and bottom edges up while the left and top are rounded down, so a
        // partly visible pixel is included. At level 2 the step is 3: a right edge of 801 gives
        // 804 >> 2 = 201, and a left edge of 5 gives 1.
        const int step = (1 << level) - 1;
        return IRect(int(std::floor(v.left)) >> level, int(std::floor(v.top)) >> level,
                     (int(std::ceil(v.right)) + step) >> level, (int(std::ceil(v.bottom)) + step) >> level);
    }
    // Every pixel of the rectangle of the preview's current level against
    // the table's own evaluation of the source level's pixel (one level at
    // 8 bits); the count of pixels the table moved by more than one level.
    int expectPreviewIsTable(const cLUT_1D3_3D& table, bool trilinear, const IRect& rect)
    {
        const int level = editor->PreviewPyramid().currentLevel();
        const DataStorage::PixelPlane shown(editor->PreviewPyramid().level(level));
        const DataStorage::PixelPlane from(editor->SourcePyramid().level(level));
        const int w = shown.width();
        std::vector<uint8_t> got[3], in[3];
        for (int k = 0; k < 3; ++k) {
            got[k] = channelValues<uint8_t>(shown, 2 + k);
            in[k] = channelValues<uint8_t>(from, 2 + k);
        }
        int moved = 0, bad = 0;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x) {
                // The index is not checked against the plane, so the rectangle has to lie inside
                // the level it is used with.
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                const float rgb[3] = {in[0][i] / 255.0f, in[1][i] / 255.0f, in[2][i] / 255.0f};
                float out[3];
                table.Evaluate(rgb, out, trilinear);
                for (int k = 0; k < 3; ++k) {
                    const int want = int(std::lround(std::clamp(out[k], 0.0f, 1.0f) * 255.0f));
                    // bad grows only on a mismatch, so no more than the first five are printed; a
                    // wrong table would otherwise report nearly every pixel.
                    if (std::abs(int(got[k][i]) - want) > 1 && bad++ < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << int(got[k][i])
                                      << " want " << want;
                    // Compares the source with the wanted value, not with the one shown, so the
                    // count tells what the table does even where the preview is wrong. It counts
                    // channel values: one pixel can add up to three.
                    if (std::abs(int(in[k][i]) - want) > 1)
                        ++moved;
                }
            }
        return moved;
    }
    bool sourceShown() const
    {
        auto* v = editor->View()->MainViewport();
        // Source and preview are two items in the same viewport. Both conditions are needed, as
        // the preview could otherwise still be visible along with the source.
        return v->SourceItem(&editor->SourcePyramid())->IsVisible() &&
               !v->SourceItem(&editor->PreviewPyramid())->IsVisible();
    }

    // Members are destroyed in reverse order, so the editor, declared last, goes before the plane
    // and the parameters it points to.
    DataStorage::PixelPlane source;
    Adjustment_LUT3D::sParams params;
    std::unique_ptr<Adj_LUTedit_UI> editor;
};

// Follows the preview through a change of table, of view and of method, comparing its pixels with
// the table's own evaluation after each new table.
TEST_F(LUT3DEditorView, PreviewFollowsTheTableAndOriginalShowsTheSource)
{
    chooseZoom(100);
    ASSERT_DOUBLE_EQ(editor->View()->ImageZoom(), 1.0);
    EXPECT_EQ(editor->PreviewPyramid().currentLevel(), 0);
    const IRect visible = visibleAtLevel(0);
    ASSERT_FALSE(visible.isEmpty());
    // Only the visible areas are computed (this one and the one at the
    // first zoom, at the same level).
    const DataStorage::Region& done = editor->Preview().DoneRegion;
    // Taking the computed region from the visible one must leave nothing: every visible pixel has
    // been computed.
    EXPECT_TRUE(DataStorage::Region(visible).subtracted(done).isEmpty());
    EXPECT_LT(done.boundingRect().width(), kViewW);
    // More than 1000 moved values prove that the comparison means something; a table without
    // effect would match a preview that was never applied.
    EXPECT_GT(expectPreviewIsTable(*params.Table, params.Trilinear, visible), 1000);
    EXPECT_FALSE(sourceShown());

    // "Original" shows the source, and back.
    auto* before = child<QCheckBox>("checkBefore");
    EXPECT_EQ(before->text(), QStringLiteral("Original"));
    before->click();
    EXPECT_TRUE(sourceShown());
    before->click();
    EXPECT_FALSE(sourceShown());

    // Clear: the identity table reaches the preview.
    const int revision = params.Revision;
    editor->on_btnReset3D_clicked();
    waitForPreview();
    EXPECT_EQ(params.Revision, revision + 1);
    // With the identity published, no value may differ from the source by more than one level, so
    // the count must be exactly 0.
    EXPECT_EQ(expectPreviewIsTable(*params.Table, params.Trilinear, visible), 0);

    // A lightness edit of one node through the grid's own signal: one
    // publication after the 50 ms gathering, the preview as the new table.
    QSignalSpy published(editor.get(), &Adj_LUTedit_UI::DefferedUpdate);
    editor->Polar()->setCurrZOff(0.6f);
    ASSERT_TRUE(published.wait(Pelor::Test::kEventWaitMs));
    waitForPreview();
    EXPECT_EQ(params.Revision, revision + 2);
    ASSERT_TRUE(params.Table->Valid3D);
    EXPECT_GT(expectPreviewIsTable(*params.Table, params.Trilinear, visible), 0);

    // The other method empties what was done: the area is computed again.
    child<QRadioButton>("radioTrilinear")->click();
    waitForPreview();
    EXPECT_TRUE(params.Trilinear);
    // params shows that the choice was published, LastTrilinear that a run has really used it.
    EXPECT_TRUE(editor->Preview().LastTrilinear);
    expectPreviewIsTable(*params.Table, true, visible);
}

TEST_F(LUT3DEditorView, ZoomListAndLevels)
{
    auto* zoom = child<QComboBox>("cbSampleZoom");
    std::vector<int> values;
    // Entries without data, such as a separator, are not zoom choices and are left out.
    for (int i = 0; i < zoom->count(); ++i)
        if (zoom->itemData(i).isValid())
            values.push_back(zoom->itemData(i).toInt());
    EXPECT_EQ(values, (std::vector<int>{-2, -1, 10, 25, 50, 75, 100, 150, 200}));
    EXPECT_EQ(zoom->currentText(), QStringLiteral("Fill View"));
    EXPECT_EQ(zoom->itemText(0), QStringLiteral("Fit To View"));

    struct Case {
        int value;
        double zoom;
        int level;
    };
    // Each level halves the image once more: 50% reads level 1 and 25% level 2. 75% stays on level
    // 0, as level 1 would have too few pixels, and 10% takes level 3, an eighth of the size.
    for (const Case& c : {Case{50, 0.5, 1}, Case{25, 0.25, 2}, Case{75, 0.75, 0}, Case{10, 0.1, 3},
                          Case{200, 2.0, 0}}) {
        chooseZoom(c.value);
        EXPECT_DOUBLE_EQ(editor->View()->ImageZoom(), c.zoom) << c.value;
        EXPECT_EQ(editor->Preview().LastLevel, c.level) << c.value;
        EXPECT_EQ(editor->PreviewPyramid().currentLevel(), c.level) << c.value;
        const IRect visible = visibleAtLevel(c.level);
        EXPECT_TRUE(DataStorage::Region(visible).subtracted(editor->Preview().DoneRegion).isEmpty()) << c.value;
        expectPreviewIsTable(*params.Table, params.Trilinear, visible);
    }

    // Fit shows the whole image; a resize re-fits it; with 100% it does not.
    chooseZoom(-2);
    const DRect all = editor->View()->ActiveViewport()->VisibleImageRect(nullptr, true);
    EXPECT_NEAR(all.right - all.left, kViewW, 1.0);
    EXPECT_NEAR(all.bottom - all.top, kViewH, 1.0);
    const double fitted = editor->View()->ImageZoom();
    EXPECT_LT(fitted, 1.0);
    editor->resize(1200, 800);
    waitForPreview();
    // A larger window leaves more room for the same image, so a fitted zoom has to grow with it.
    EXPECT_GT(editor->View()->ImageZoom(), fitted);
    chooseZoom(-1);
    EXPECT_GE(editor->View()->ImageZoom(), editor->View()->ImageZoom());
    chooseZoom(100);
    editor->resize(1000, 700);
    waitForPreview();
    EXPECT_DOUBLE_EQ(editor->View()->ImageZoom(), 1.0);
}

// Checks that the readouts take their colours from the pyramids at the pixel's position, at full
// size and at a reduced level, and that the mark in the polar view goes away when there is no
// colour to show.
TEST_F(LUT3DEditorView, EyedropperReadsSourceAndResult)
{
    chooseZoom(100);
    EXPECT_EQ(editor->View()->Tool(), &editor->Eyedropper());
    auto* origin = child<QLabel>("labelOrigin");
    auto* result = child<QLabel>("labelRColor");
    // Takes the numbers between the brackets: "RGB (12,34,56)" gives 12, 34 and 56. An empty part
    // reads as 0, so the blank readout "RGB (,,)" is checked as text further down.
    const auto numbers = [](const QString& text) {
        std::vector<int> out;
        const QString inside = text.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0);
        for (const QString& part : inside.split(QLatin1Char(',')))
            out.push_back(part.toInt());
        return out;
    };
    const IRect visible = visibleAtLevel(0);
    // The point is taken from the visible area because the preview has values only where it was
    // computed.
    const IPoint pt(visible.left + 37, visible.top + 21);
    // Through the tool's own signal.
    emit editor->Eyedropper().currentColor(DataStorage::ColorExchange(), pt, true);
    // The signal above carried an empty colour, so these values can reach the labels only if the
    // editor looks up the pixel itself.
    const int r = (pt.x * 255) / (kViewW - 1), g = (pt.y * 255) / (kViewH - 1), b = (pt.x + 3 * pt.y) % 256;
    EXPECT_EQ(origin->text(), QStringLiteral("RGB (%1,%2,%3)").arg(r).arg(g).arg(b));
    const float in[3] = {r / 255.0f, g / 255.0f, b / 255.0f};
    float out[3];
    params.Table->Evaluate(in, out, params.Trilinear);
    const std::vector<int> shown = numbers(result->text());
    ASSERT_EQ(shown.size(), 3u) << result->text().toStdString();
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(shown[size_t(k)], std::lround(out[k] * 255.0f), 1) << k;
    EXPECT_EQ(child<GUI::colorButton>("currentOrigin")->color(), QColor(r, g, b));
    EXPECT_FALSE(editor->Polar()->colorMark().isNull());

    // Leaving the view, and a transparent pixel, remove the mark.
    emit editor->Eyedropper().currentColor(DataStorage::ColorExchange(), IPoint(-1, -1), false);
    EXPECT_TRUE(editor->Polar()->colorMark().isNull());
    editor->OnEyeDropMoved(DataStorage::ColorExchange(), IPoint(9, 7), false);
    EXPECT_EQ(origin->text(), QStringLiteral("RGB (,,)"));
    EXPECT_TRUE(editor->Polar()->colorMark().isNull());
    // Columns run from 0 to kViewW - 1, so this is the first one beyond the right edge.
    editor->OnEyeDropMoved(DataStorage::ColorExchange(), IPoint(kViewW, 0), false);
    EXPECT_TRUE(editor->Polar()->colorMark().isNull());

    // At 25% the readouts read level 2 of both pyramids.
    chooseZoom(25);
    ASSERT_EQ(editor->PreviewPyramid().currentLevel(), 2);
    const IPoint far(801, 602);
    editor->OnEyeDropMoved(DataStorage::ColorExchange(), far, false);
    const DataStorage::PixelPlane level2(editor->PreviewPyramid().level(2));
    // At level 2 a pixel stands for 4 x 4 of the image: (801, 602) falls on (200, 150).
    const size_t at = size_t(far.y / 4) * size_t(level2.width()) + size_t(far.x / 4);
    const std::vector<int> coarse = numbers(result->text());
    ASSERT_EQ(coarse.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(coarse[size_t(k)], int(channelValues<uint8_t>(level2, 2 + k)[at])) << k;

    // The hand tool and back.
    child<QToolButton>("btnSampleHandTool")->click();
    EXPECT_EQ(editor->View()->Tool(), &editor->HandTool());
    child<QToolButton>("btnSampleEyedrop")->click();
    EXPECT_EQ(editor->View()->Tool(), &editor->Eyedropper());
}

TEST_F(LUT3DEditorView, AnEditWhileARunIsBusyIsPublishedWhenTheFinishIsTaken)
{
    // As between a run's end and the handling of its finish: busy, not
    // running. The update waits, retrying, and is not lost.
    const int revision = params.Revision;
    editor->Preview().Busy = true;
    editor->on_btnReset3D_clicked();
    // However often it is tried while the run is busy, nothing is published.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Calling the update directly and then running the events covers both ways it can be
        // tried, by a caller and by its own retry.
        editor->OnDefferedUpdate();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(params.Revision, revision);
    editor->Preview().Busy = false;
    // Nothing announces the end of this made-up run, so the editor's retry alone has to publish.
    // Without the condition the wait could end before that retry, as no run or view update is
    // under way yet.
    waitForPreview([&] { return params.Revision != revision; });
    // One publication in spite of the many attempts: the waiting edit is neither lost nor
    // published twice.
    EXPECT_EQ(params.Revision, revision + 1);
    EXPECT_FALSE(params.Table->Valid3D);
}

TEST_F(LUT3DEditorView, ExportRightAfterAnEditWritesTheEditedTable)
{
    // The edit arrives while the run of the last publication is busy.
    editor->on_btnReset3D_clicked();
    // The premise of the test. No events run between the Clear and this line, so the end of the
    // run cannot have been taken over yet.
    ASSERT_TRUE(editor->Preview().Busy);
    editor->Polar()->setCurrZOff(0.5f, false);
    editor->OnCubeGridChanged();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edited.cube"));
    // This fixture does not save the dialog hooks, so the test does it itself. They must be put
    // back before it ends, as the new ones refer to its local variables.
    const Adj_LUTedit_UI::Dialogs saved = Adj_LUTedit_UI::DialogHooks();
    QStringList messages;
    Adj_LUTedit_UI::DialogHooks().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return path;
    };
    Adj_LUTedit_UI::DialogHooks().message = [&](int, const QString& text) { messages << text; };
    // The edit is still waiting behind the busy run, so the export has to bring the table up to
    // date before it writes.
    editor->on_btnSaveAs_clicked();
    Adj_LUTedit_UI::DialogHooks() = saved;
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(params.Table && params.Table->Valid3D);
    Adjustment_LUT3D::sParams read;
    ASSERT_TRUE(LUT3DLibrary::ReadFile(path, read));
    ASSERT_TRUE(read.Table && read.Table->Valid3D);
    const std::vector<float>& written = read.Table->Grid3D.data;
    ASSERT_EQ(written.size(), params.Table->Grid3D.data.size());
    // Not the cleared (identity) table of the publication before the edit.
    cLUT_1D3_3D identity;
    // Resize3D fills in the identity, which is what the file would hold if the export had used the
    // table of the Clear.
    identity.Resize3D(read.Table->Size3D());
    bool moved = false;
    for (size_t i = 0; i < written.size(); ++i) {
        // The file stores the numbers as text, so they are compared within 1e-5 and not exactly.
        EXPECT_NEAR(written[i], params.Table->Grid3D.data[i], 1e-5) << i;
        moved = moved || std::fabs(written[i] - identity.Grid3D.data[i]) > 1e-3f;
    }
    EXPECT_TRUE(moved);
    waitForPreview();
}

// The editor is destroyed in the middle of a preview run. chooseZoom waits for the earlier runs to
// end, so the run that Restore starts is the one still busy at that point.
TEST_F(LUT3DEditorView, ClosingDuringARunWaitsForIt)
{
    chooseZoom(100);
    editor->on_btnReset3D_clicked();
    chooseZoom(200);
    editor->on_btnRestore3D_clicked(); // starts a run
    EXPECT_TRUE(editor->Preview().Busy);
    editor.reset(); // cancels and waits: nothing runs on freed pyramids (the sanitizer runs see it)
}

} // namespace
} // namespace LUT3DEditorViewFile

namespace LUT3DEditorPreviewFile {
namespace {

using namespace Pelor;
using namespace Pelor::Document;

// The level chosen is the coarsest that still has at least as many pixels as the screen needs,
// limited by the number of levels. A zoom of 0.3 takes level 1 (a half), since level 2 (a quarter)
// would be too coarse; 0.01 would go deeper but stops at 3, the last of four.
TEST(LUT3DEditorPreview, LevelsOfZoom)
{
    struct Case {
        double zoom;
        int levels, level;
    };
    for (const Case& c : {Case{1.0, 4, 0}, Case{2.0, 4, 0}, Case{0.5, 4, 1}, Case{0.3, 4, 1}, Case{0.2, 4, 2},
                          Case{0.2, 2, 1}, Case{0.01, 4, 3}, Case{0.6, 1, 0}, Case{0.6, 4, 0}})
        EXPECT_EQ(Adj_LUTedit_UI::LevelForZoom(c.zoom, c.levels), c.level) << c.zoom << " " << c.levels;
}

// Drives the preview's job directly, without an editor. RunJob runs it on the calling thread, so
// each step can be checked at once. DoneRegion is what holds for the current table and method;
// UpdatedRegion is what was newly computed and still has to be taken.
TEST(LUT3DEditorPreview, RunsComputeEachAreaOnce)
{
    DataStorage::PixelPlane source(DataStorage::ChannelSet(0x1C), DataStorage::ElementType::UInt8, ISize(64, 48));
    auto table = std::make_shared<cLUT_1D3_3D>();
    table->UsedTables = 2;
    // Two nodes a side are enough: inverting the corners inverts all between them, since the
    // values in between are interpolated.
    table->Resize3D(2);
    for (float& v : table->Grid3D.data)
        v = 1.0f - v; // inverts
    table->Valid3D = true;
    Adj_LUTedit_UI::PreviewThread thread;
    thread.Source = source;
    thread.Table = table;
    thread.Revision = 1;
    thread.RequestRegion = IRect(0, 0, 32, 48);
    thread.RunJob();
    EXPECT_TRUE(thread.Completed);
    EXPECT_EQ(thread.DoneRegion.boundingRect(), IRect(0, 0, 32, 48));
    DataStorage::PixelPlane expected(DataStorage::ChannelSet(0x1C), DataStorage::ElementType::UInt8, ISize(64, 48));
    ASSERT_TRUE(LUT3DProcessing::ApplyToRects(table, false, source, expected, DataStorage::Region(IRect(0, 0, 32, 48)),
                                              nullptr));
    auto pixel = [](const DataStorage::PixelPlane& p, int id, int x, int y) {
        return int(Document::Test::channelValues<uint8_t>(p, id)[size_t(y) * size_t(p.width()) + size_t(x)]);
    };
    // The source still has its starting zeros, so an inverted pixel reads 255 and one that was not
    // computed reads 0.
    EXPECT_EQ(pixel(thread.Result, 2, 5, 5), 255);
    EXPECT_EQ(pixel(thread.Result, 2, 5, 5), pixel(expected, 2, 5, 5));
    EXPECT_EQ(pixel(thread.Result, 2, 40, 5), 0); // outside the request

    // The same area again: nothing to do, nothing new to take.
    thread.UpdatedRegion.clear();
    thread.RunJob();
    EXPECT_TRUE(thread.Completed);
    EXPECT_TRUE(thread.UpdatedRegion.isEmpty());
    // Scrolled right: only the new part is computed.
    thread.RequestRegion = IRect(16, 0, 64, 48);
    thread.RunJob();
    // The request covers columns 16 to 64, but those up to 32 were done before, which leaves 32 to
    // 64.
    EXPECT_EQ(thread.UpdatedRegion.boundingRect(), IRect(32, 0, 64, 48));
    EXPECT_EQ(pixel(thread.Result, 2, 40, 5), 255);
    // Another method empties what was done: the whole request again.
    thread.Trilinear = true;
    thread.RunJob();
    // Columns 0 to 16 are no longer counted as done, since they were computed with the other
    // method and lie outside the present request.
    EXPECT_EQ(thread.DoneRegion.boundingRect(), IRect(16, 0, 64, 48));
    EXPECT_EQ(thread.UpdatedRegion.boundingRect(), IRect(16, 0, 64, 48));
    // A raised cancel flag at the start: completed with nothing done.
    thread.Revision = 2;
    thread.Progress.setCanceled(true);
    thread.RunJob();
    EXPECT_TRUE(thread.Completed);
    EXPECT_TRUE(thread.DoneRegion.isEmpty());
    // On its own thread.
    thread.Progress.reset();
    thread.StartJob();
    ASSERT_TRUE(thread.WaitJob());
    EXPECT_TRUE(thread.Completed);
    EXPECT_EQ(thread.LastRevision, 2);
}

} // namespace
} // namespace LUT3DEditorPreviewFile
