// The 3D LUT panel offscreen on a workspace with the real scene graph: the
// list (shared tables first), choosing and the method, what reaches the
// document and the undo line, import (skipped, replaced, failing without
// losing the old file), export over a confirmed file, and delete.

#include "document/adjustments/LUT3DPanel.h"

#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "document/adjustments/LUT3DEditor.h"
#include "document/adjustments/LUT3DLibrary.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/MetaData.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/UndoRedo.h"
#include "document/workspace/WorkSpace.h"
#include "gui/widgets/FloatingLUT.h"
#include "tests/common/BoxAnswers.h"
#include "tests/common/ScopedEnvironment.h"
#include "tests/common/TestApplication.h"
#include "tests/common/WhenShown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace LUT3DPanelTestFile {
namespace {

using namespace Pelor;
using namespace Pelor::Document;

constexpr uint32_t kLutPanelRGBA = 0x201c;

Adjustment_LUT3D::sParams lutPanelTable(const QString& name, float scale)
{
    Adjustment_LUT3D::sParams p;
    p.Name = name;
    p.Table = std::make_shared<cLUT_1D3_3D>();
    p.Table->Kind = 2;
    p.Table->UsedTables = 2;
    p.Table->Resize3D(2);
    for (float& v : p.Table->Grid3D.data)
        v *= scale;
    p.Table->Valid3D = true;
    return p;
}

QByteArray lutPanelRead(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LUT3DPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        qputenv("PELOR_HEADLESS", "1");
        library = LUT3DLibrary::Instance();
        ASSERT_TRUE(library);
        for (const auto& e : library->Entries())
            if (!e.first.startsWith(QLatin1Char('.')))
                library->Remove(e.first);
        ASSERT_TRUE(library->Save(lutPanelTable("a.cube", 0.5f), false));
        ASSERT_TRUE(library->Save(lutPanelTable("b.cube", 0.25f), false));
        library->Add(lutPanelTable(".shared.cube", 0.75f));
        saved = Adj_LUT3D_UI::DialogHooks();
        Adj_LUT3D_UI::DialogHooks().showError = [this](QWidget*, const QString& text) { errors << text; };
    }
    void TearDown() override { Adj_LUT3D_UI::DialogHooks() = saved; }

    void makeWorkspace(const QString& name, bool trilinear)
    {
        auto* lut = new Adjustment_LUT3D;
        lut->params.Name = name;
        lut->params.Trilinear = trilinear;
        DocumentData::ptr_t doc(new DocumentData);
        doc->SetSize(ISize{16, 12});
        doc->SetChannels(DataStorage::ChannelSet(kLutPanelRGBA));
        doc->SetMetaData(MetaData::ptr(new MetaData));
        auto* raster = new RasterLayer;
        raster->SetChannels(DataStorage::ChannelSet(kLutPanelRGBA));
        raster->SetPlane(DataStorage::PixelPlane::ptr_t(
            new DataStorage::PixelPlane(DataStorage::ChannelSet(kLutPanelRGBA), -1, ISize{16, 12})));
        raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
        Layer::ptr_t rasterHeld(raster);
        doc->AddLayer(rasterHeld, 0, 0, 0);
        auto* adjust = new AdjustLayer;
        adjust->SetAdjustment(Adjustment::ptr_t(lut));
        adjust->SetChannels(DataStorage::ChannelSet(kLutPanelRGBA));
        adjust->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
        Layer::ptr_t adjustHeld(adjust);
        layerId = doc->AddLayer(adjustHeld, 0, 0, 0);
        ws.reset(new WorkSpace(QThread::NormalPriority, false));
        NamedDocumentList list;
        list.documents = {{doc, QString()}};
        ws->SetDocuments(list, QString(), 1);
    }
    const Adjustment_LUT3D* docLut()
    {
        auto* layer = qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(layerId).get());
        return layer ? dynamic_cast<const Adjustment_LUT3D*>(layer->GetAdjustment().get()) : nullptr;
    }
    std::unique_ptr<Adj_LUT3D_UI> panel()
    {
        auto* layer = qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(layerId).get());
        return std::unique_ptr<Adj_LUT3D_UI>(qobject_cast<Adj_LUT3D_UI*>(layer->CreateUI(nullptr)));
    }
    int indexOf(QComboBox* cb, const QString& name)
    {
        for (int i = 0; i < cb->count(); ++i)
            if (cb->itemData(i).toString() == name)
                return i;
        return -1;
    }

    LUT3DLibrary* library = nullptr;
    Adj_LUT3D_UI::Dialogs saved;
    QStringList errors;
    WorkSpace::ptr_t ws;
    uint32_t layerId = 0;
};

TEST_F(LUT3DPanel, ListChoiceMethodAndTheTransaction)
{
    makeWorkspace(QStringLiteral("a.cube"), true);
    const size_t before = ws->Undo().Line().steps.size();
    auto p = panel();
    ASSERT_TRUE(p);
    p->start(ws.get());
    auto* cb = p->findChild<QComboBox*>(QStringLiteral("cbLUTs"));
    ASSERT_TRUE(cb);
    // Shared first without its ".", one separator, then the user tables.
    ASSERT_EQ(cb->count(), 4);
    EXPECT_EQ(cb->itemText(0), QStringLiteral("shared.cube"));
    EXPECT_EQ(cb->itemData(0).toString(), QStringLiteral(".shared.cube"));
    EXPECT_TRUE(cb->itemText(1).isEmpty());
    EXPECT_EQ(cb->itemData(2).toString(), QStringLiteral("a.cube"));
    EXPECT_EQ(cb->itemData(3).toString(), QStringLiteral("b.cube"));
    EXPECT_EQ(cb->currentIndex(), 2);
    ASSERT_TRUE(p->Working().Table);
    EXPECT_TRUE(p->findChild<QRadioButton*>(QStringLiteral("radioTrilinear"))->isChecked());
    EXPECT_TRUE(p->findChild<QToolButton*>(QStringLiteral("bnDelete"))->isEnabled());
    EXPECT_FALSE(p->SourcePlane().size().w == 0);

    QSignalSpy updates(p.get(), &AdjustmentPanel::DefferedUpdate);
    p->OnCbLUTs_activated(2); // already chosen
    EXPECT_EQ(updates.count(), 0);
    p->OnCbLUTs_activated(0);
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(docLut()->params.Name, QStringLiteral(".shared.cube"));
    EXPECT_FALSE(docLut()->params.Trilinear); // a new choice goes back to tetrahedral
    EXPECT_TRUE(p->findChild<QRadioButton*>(QStringLiteral("radioTetrahedral"))->isChecked());
    EXPECT_FALSE(p->findChild<QToolButton*>(QStringLiteral("bnDelete"))->isEnabled());
    p->findChild<QRadioButton*>(QStringLiteral("radioTrilinear"))->click();
    EXPECT_EQ(updates.count(), 2);
    EXPECT_TRUE(docLut()->params.Trilinear);
    p->accept(true);
    EXPECT_EQ(ws->Undo().Line().steps.size(), before + 1);
    EXPECT_EQ(docLut()->params.Name, QStringLiteral(".shared.cube"));

    // Away and back to the same table and method: accept rolls back.
    auto q = panel();
    q->start(ws.get());
    q->OnCbLUTs_activated(indexOf(cb = q->findChild<QComboBox*>(QStringLiteral("cbLUTs")), "b.cube"));
    EXPECT_EQ(docLut()->params.Name, QStringLiteral("b.cube"));
    q->OnCbLUTs_activated(indexOf(cb, ".shared.cube"));
    q->findChild<QRadioButton*>(QStringLiteral("radioTrilinear"))->click();
    q->accept(true);
    EXPECT_EQ(ws->Undo().Line().steps.size(), before + 1);
    EXPECT_EQ(docLut()->params.Name, QStringLiteral(".shared.cube"));
}

TEST_F(LUT3DPanel, UnknownNameAndMethodWithoutTable)
{
    makeWorkspace(QStringLiteral("gone.cube"), false);
    auto p = panel();
    p->start(ws.get());
    auto* cb = p->findChild<QComboBox*>(QStringLiteral("cbLUTs"));
    EXPECT_EQ(cb->currentIndex(), -1);
    EXPECT_TRUE(p->Working().Name.isEmpty());
    EXPECT_FALSE(p->findChild<QToolButton*>(QStringLiteral("bnExport"))->isEnabled());
    EXPECT_EQ(docLut()->params.Name, QStringLiteral("gone.cube")); // nothing pushed yet
    QSignalSpy updates(p.get(), &AdjustmentPanel::DefferedUpdate);
    p->findChild<QRadioButton*>(QStringLiteral("radioTrilinear"))->click();
    EXPECT_TRUE(p->Working().Trilinear);
    EXPECT_EQ(updates.count(), 0);
    p->accept(false);
    EXPECT_EQ(docLut()->params.Name, QStringLiteral("gone.cube"));
}

TEST_F(LUT3DPanel, ImportExportAndDelete)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString& name, const Adjustment_LUT3D::sParams& p) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(LUT3DLibrary::WriteFile(p, path));
        return path;
    };
    const QString one = write("one.cube", lutPanelTable("one.cube", 0.1f));
    const QString two = write("b.cube", lutPanelTable("b.cube", 0.2f));
    const QString three = write("three.cube", lutPanelTable("three.cube", 0.3f));
    const QString oldB = lutPanelRead(library->PathOf("b.cube"));
    makeWorkspace(QStringLiteral("b.cube"), false);
    auto p = panel();
    p->start(ws.get());
    QStringList asked;
    Adj_LUT3D_UI::DialogHooks().openFiles = [&](QWidget*, const QString&, const QString&, const QString& filter) {
        EXPECT_TRUE(filter.endsWith(QStringLiteral(" (*.cube *.3dl)")));
        return QStringList{one, two, three};
    };
    bool answer = false;
    Adj_LUT3D_UI::DialogHooks().askOverride = [&](QWidget*, const QString& text) {
        asked << text;
        return answer;
    };
    // The existing "b.cube" is declined: one and three come in, one chosen.
    p->OnImport_clicked();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(p->Working().Name, QStringLiteral("one.cube"));
    EXPECT_TRUE(QFile::exists(library->PathOf("three.cube")));
    EXPECT_EQ(lutPanelRead(library->PathOf("b.cube")), oldB);
    EXPECT_EQ(docLut()->params.Name, QStringLiteral("one.cube"));

    // Over the table in use, answered Yes: the revision rises so the layer
    // is recomputed.
    Adj_LUT3D_UI::DialogHooks().openFiles = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList{one};
    };
    answer = true;
    const int revision = p->Working().Revision;
    p->OnImport_clicked();
    EXPECT_EQ(p->Working().Name, QStringLiteral("one.cube"));
    EXPECT_EQ(p->Working().Revision, revision + 1);
    EXPECT_EQ(docLut()->params.Revision, revision + 1);

    // A source that cannot be read: the message names the folder and the
    // table already there is kept whole.
    const QByteArray oldOne = lutPanelRead(library->PathOf("one.cube"));
    Adj_LUT3D_UI::DialogHooks().openFiles = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList{dir.filePath("missing/one.cube")};
    };
    p->OnImport_clicked();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error copy the LUT file to:\n\"")));
    EXPECT_EQ(lutPanelRead(library->PathOf("one.cube")), oldOne);

    // Export over a file the dialog confirmed replaces it; the extension is
    // added when missing.
    const QString target = dir.filePath("exported.cube");
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    Adj_LUT3D_UI::DialogHooks().saveFile = [&](QWidget*, const QString&, const QString& path, const QString& filter) {
        EXPECT_TRUE(path.endsWith(QStringLiteral("/one.cube")));
        EXPECT_TRUE(filter.endsWith(QStringLiteral(" (*.cube)")));
        return dir.filePath("exported");
    };
    p->OnExport_clicked();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(lutPanelRead(target), oldOne);
    // Left in its file dialog, the export writes and says nothing; a file
    // that cannot be made (a file in the folder's place) is told, and
    // makes no file.
    {
        QFile aFile(dir.filePath("a-file"));
        ASSERT_TRUE(aFile.open(QIODevice::WriteOnly));
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& chosen : {QString(), dir.filePath("a-file/out")}) {
        SCOPED_TRACE(chosen.isEmpty() ? "cancelled" : "a file in the folder's place");
        Adj_LUT3D_UI::DialogHooks().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
            return chosen;
        };
        const qsizetype told = errors.size();
        p->OnExport_clicked();
        ASSERT_EQ(errors.size(), told + (chosen.isEmpty() ? 0 : 1));
        if (!chosen.isEmpty()) {
            EXPECT_EQ(errors.back(), QStringLiteral("Error copy the LUT file to:\n\"%1.cube\"").arg(chosen));
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }
    EXPECT_EQ(lutPanelRead(target), oldOne);

    // Delete the last user table: its separator goes too when it trails.
    auto* cb = p->findChild<QComboBox*>(QStringLiteral("cbLUTs"));
    const QString gone = library->PathOf("one.cube");
    p->OnBnDelete_clicked();
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_EQ(cb->currentIndex(), -1);
    EXPECT_EQ(indexOf(cb, "one.cube"), -1);
    EXPECT_TRUE(p->Working().Name.isEmpty());
    EXPECT_TRUE(docLut()->params.Name.isEmpty());
    for (const QString& n : {QStringLiteral("a.cube"), QStringLiteral("b.cube"), QStringLiteral("three.cube")}) {
        cb->setCurrentIndex(indexOf(cb, n)); // as a user's choice does
        p->OnCbLUTs_activated(cb->currentIndex());
        p->OnBnDelete_clicked();
    }
    EXPECT_EQ(cb->count(), 1); // only the shared table, no separator
    p->accept(true);
}


// A table imported under the name of one in the library asks first: only a
// yes replaces the library's file.
TEST_F(LUT3DPanel, ImportingOverATableReplacesItOnYesAlone)
{
    using Pelor::Test::Answer;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("b.cube"));
    ASSERT_TRUE(LUT3DLibrary::WriteFile(lutPanelTable(QStringLiteral("b.cube"), 0.9f), source));
    makeWorkspace(QStringLiteral("a.cube"), false);
    auto p = panel();
    p->start(ws.get());
    Adj_LUT3D_UI::DialogHooks().openFiles = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList{source};
    };
    const Pelor::Test::ScopedEnvironment asking("PELOR_HEADLESS", QByteArray("0"));
    for (Answer answer : Pelor::Test::kEveryQuestionAnswer) {
        SCOPED_TRACE(Pelor::Test::answerName(answer));
        ASSERT_TRUE(library->Save(lutPanelTable("b.cube", 0.25f), false));
        const QByteArray before = lutPanelRead(library->PathOf("b.cube"));
        ASSERT_NE(before, lutPanelRead(source));
        std::vector<std::string> said;
        {
            const auto answering = Pelor::Test::answerBoxes({Pelor::Test::answerWith(answer)}, &said);
            p->OnImport_clicked();
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("already exist, override ?"), std::string::npos) << said[0];
        EXPECT_EQ(lutPanelRead(library->PathOf("b.cube")), answer == Answer::Yes ? lutPanelRead(source) : before);
    }
    p->accept(true);
}

// The import's dialog is the one the program's other dialogs share: a table
// whose name is no UTF-8 ("caf\xe9.cube" from an older disk) is listed
// beside one named in UTF-8 (Qt's own dialog listed neither such name), and
// the one chosen comes into the library under that name.
TEST_F(LUT3DPanel, TheImportDialogListsAndOpensATableNamedInLatin1)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString latin1 = QFile::decodeName(folder + "/caf\xe9.cube");
    ASSERT_TRUE(LUT3DLibrary::WriteFile(lutPanelTable(QStringLiteral("latin1"), 0.4f), latin1));
    ASSERT_TRUE(LUT3DLibrary::WriteFile(lutPanelTable(QStringLiteral("plain"), 0.6f), dir.filePath("plain.cube")));
    QFile notes(dir.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    makeWorkspace(QStringLiteral("a.cube"), false);
    auto p = panel();
    p->start(ws.get());
    std::set<QString> listed;
    // The user goes to the folder (its path typed, then Return), sees its
    // tables and picks the one named in Latin-1.
    const auto choosing = Pelor::Test::answerBoxes({[&](QWidget& box) {
        Pelor::Test::typeFileName(dir.path())(box);
        Pelor::Test::typeFileName(QStringLiteral("\"%1\"").arg(QFileInfo(latin1).fileName()), &listed, 2)(box);
    }});
    p->OnImport_clicked();
    EXPECT_EQ(listed, (std::set<QString>{QFileInfo(latin1).fileName(), QStringLiteral("plain.cube")}));
    const QString name = QFileInfo(latin1).fileName();
    EXPECT_EQ(p->Working().Name, name);
    const QString imported = library->PathOf(name);
    ASSERT_FALSE(imported.isEmpty());
    EXPECT_EQ(lutPanelRead(imported), lutPanelRead(latin1));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    library->Remove(name);
    p->accept(true);
}


Adj_LUTedit_UI* openEditor()
{
    // The editor sits in its floating window, ready once set up.
    for (QWidget* w : QApplication::topLevelWidgets())
        for (auto* e : w->findChildren<Adj_LUTedit_UI*>())
            if (e->isVisible() && e->IsReady())
                return e;
    return nullptr;
}

TEST_F(LUT3DPanel, CreateAndEditThroughTheEditor)
{
    makeWorkspace(QStringLiteral("a.cube"), false);
    library->Remove(QStringLiteral("made.3dl"));
    auto p = panel();
    p->start(ws.get());
    const size_t before = ws->Undo().Line().steps.size();
    // Cancelled: nothing reaches the document.
    bool seen = false;
    auto editing = Pelor::Test::whenShown(&openEditor, [&](Adj_LUTedit_UI& e) {
        seen = true;
        auto* floating = qobject_cast<GUI::FloatingLUT*>(e.window());
        EXPECT_TRUE(floating);
        if (floating) {
            EXPECT_EQ(floating->title(), QStringLiteral("LUT Editor - Creating"));
        }
        e.on_btnCancel_clicked();
    });
    p->On_btnNewLUT_clicked();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen);
    EXPECT_EQ(p->Working().Name, QStringLiteral("a.cube"));
    EXPECT_EQ(docLut()->params.Revision, 0);

    // Saved: the new table is listed, chosen and applied.
    seen = false;
    editing = Pelor::Test::whenShown(&openEditor, [&](Adj_LUTedit_UI& e) {
        seen = true;
        e.findChild<QLineEdit*>(QStringLiteral("lineFName"))->setText(QStringLiteral("made"));
        e.findChild<QSpinBox*>(QStringLiteral("sboxCubeSize"))->setValue(3);
        e.Polar()->setCurrZOff(0.5f, false);
        e.OnCubeGridChanged();
        e.OnDefferedUpdate();
        e.on_btnSave_clicked();
    });
    p->On_btnNewLUT_clicked();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen);
    EXPECT_EQ(p->Working().Name, QStringLiteral("made.3dl"));
    auto* cb = p->findChild<QComboBox*>(QStringLiteral("cbLUTs"));
    EXPECT_EQ(cb->itemData(cb->currentIndex()).toString(), QStringLiteral("made.3dl"));
    EXPECT_EQ(docLut()->params.Name, QStringLiteral("made.3dl"));
    ASSERT_TRUE(docLut()->params.Table);
    EXPECT_TRUE(docLut()->params.Table->Valid3D);
    p->accept(true);
    EXPECT_EQ(ws->Undo().Line().steps.size(), before + 1);
    library->Remove(QStringLiteral("made.3dl"));
}

// The editor opened from the panel on the listed table and edited, then
// left without its OK: its Cancel, Escape, and the window manager's close
// of the floating window it sits in (Alt+F4; the window has no close button
// of its own) each end the editor with the panel's table as it was, and
// nothing reaches the document. The floating window's close once hid the
// editor with its edit still in the panel's working parameters and its
// event loop still running.
TEST_F(LUT3DPanel, EveryAnswerOfTheFloatingEditorButOKLeavesThePanelsTableAsItWas)
{
    struct Row {
        const char* name;
        std::function<void(Adj_LUTedit_UI&)> leave;
    };
    const Row rows[] = {
        {"Cancel", [](Adj_LUTedit_UI& e) { e.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); }},
        {"Escape", [](Adj_LUTedit_UI& e) { Pelor::Test::answerWith(Pelor::Test::Answer::Escape)(e); }},
        {"the floating window's close", [](Adj_LUTedit_UI& e) { e.window()->close(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        makeWorkspace(QStringLiteral("a.cube"), false);
        auto p = panel();
        p->start(ws.get());
        const size_t before = ws->Undo().Line().steps.size();
        const auto table = p->Working().Table;
        const int revision = p->Working().Revision;
        ASSERT_TRUE(table);
        bool edited = false;
        const auto returned = std::make_shared<bool>(false);
        auto editing = Pelor::Test::whenShown(&openEditor, [&](Adj_LUTedit_UI& e) {
            e.findChild<QSpinBox*>(QStringLiteral("sboxCubeSize"))->setValue(3);
            e.Polar()->setCurrZOff(0.5f, false);
            e.OnCubeGridChanged();
            e.OnDefferedUpdate();
            edited = p->Working().Table != table;
            row.leave(e);
            // A guard against a hang only: an editor whose event loop runs
            // on, shown or not, is a failure.
            QTimer::singleShot(Pelor::Test::kEventWaitMs, &e, [returned, &e] {
                if (!*returned) {
                    ADD_FAILURE() << "the editor's event loop runs on";
                    e.reject();
                }
            });
        });
        p->On_btnEditLUT_clicked();
        *returned = true;
        QCoreApplication::processEvents();
        EXPECT_TRUE(edited);
        EXPECT_EQ(p->Working().Name, QStringLiteral("a.cube"));
        EXPECT_EQ(p->Working().Table, table);
        EXPECT_EQ(p->Working().Revision, revision);
        p->accept(true);
        EXPECT_EQ(ws->Undo().Line().steps.size(), before);
        EXPECT_EQ(docLut()->params.Name, QStringLiteral("a.cube"));
        EXPECT_TRUE(QFileInfo::exists(library->PathOf(QStringLiteral("a.cube"))));
    }
}

} // namespace
} // namespace LUT3DPanelTestFile
