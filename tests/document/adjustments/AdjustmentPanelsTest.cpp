// The adjustment panel frame and the preset chooser, offscreen, on a
// workspace with the real scene graph and the brightness and contrast panel:
// an untouched OK rolls back without a command, changes reach the layer live
// and commit with "SetAdjustLayerParams", Defaults and Cancel restore, the
// chooser names and deletes presets that a second panel's chooser follows,
// and the import and export dialogs' lists and save names.

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/ImageWindow.h"
#include "dataview/PreviewRectTool.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/FastViewport.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "document/adjustments/AutoLevelsDialog.h"
#include "document/adjustments/ColorPanels.h"
#include "document/adjustments/FixedBoxFrame.h"
#include "document/adjustments/CurvesPanel.h"
#include "document/adjustments/CurvesWidget.h"
#include "document/adjustments/CustomSlider.h"
#include "document/adjustments/GradientMapPanels.h"
#include "document/adjustments/GradientWidget.h"
#include "document/adjustments/HueSaturationPanel.h"
#include "document/adjustments/HueSaturationSlider.h"
#include "document/adjustments/SelectiveColorPanel.h"
#include "document/adjustments/LevelsPanel.h"
#include "document/adjustments/TonalPanels.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/MetaData.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/RasterLayer.h"
#include "document/ui/PresetsDialog.h"
#include "document/ui/PresetsUI.h"
#include "document/workspace/UndoRedo.h"
#include "document/workspace/WorkSpace.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/ColorMixers.h"
#include "gui/widgets/GradientEdit.h"
#include "gui/widgets/PelorDualParam.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/ParamDbl.h"
#include "gui/widgets/PelorSpinBox.h"
#include "gui/widgets/RangeGradientSlider.h"
#include "tests/common/BoxAnswers.h"
#include "tests/common/LogCapture.h"
#include "tests/common/ScopedEnvironment.h"
#include "tests/common/TestApplication.h"
#include "tests/common/WhenShown.h"
#include "app/PelorApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSlider>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace AdjustmentPanelsTestFile {

using namespace Pelor;
using namespace Pelor::Document;

namespace {

constexpr uint32_t kPanelRGBA = 0x201c;

// A workspace whose document holds a raster layer under an adjustment layer
// with the given adjustment; the adjustment layer's id comes back.
WorkSpace::ptr_t panelWorkspace(Adjustment* adjustment, uint32_t& layerId)
{
    DocumentData::ptr_t doc(new DocumentData);
    doc->SetSize(ISize{32, 24});
    doc->SetChannels(DataStorage::ChannelSet(kPanelRGBA));
    doc->SetMetaData(MetaData::ptr(new MetaData));
    auto* raster = new RasterLayer;
    raster->SetChannels(DataStorage::ChannelSet(kPanelRGBA));
    raster->SetPlane(DataStorage::PixelPlane::ptr_t(
        new DataStorage::PixelPlane(DataStorage::ChannelSet(kPanelRGBA), -1, ISize{32, 24})));
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
    Layer::ptr_t rasterHeld(raster);
    doc->AddLayer(rasterHeld, 0, 0, 0);
    auto* adjust = new AdjustLayer;
    adjust->SetAdjustment(Adjustment::ptr_t(adjustment));
    adjust->SetChannels(DataStorage::ChannelSet(kPanelRGBA));
    adjust->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
    Layer::ptr_t adjustHeld(adjust);
    layerId = doc->AddLayer(adjustHeld, 0, 0, 0);
    WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, false));
    NamedDocumentList list;
    list.documents = {{doc, QString()}};
    ws->SetDocuments(list, QString(), 1);
    return ws;
}

class BrightnessPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        qputenv("PELOR_HEADLESS", "1");
        auto* bc = new Adjustment_BrightnessContrast;
        bc->params = start;
        ws = panelWorkspace(bc, layerId);
        // The shared store starts empty for every case.
        Presets* store = Adj_BrightnessContrastUI::Store();
        ASSERT_NE(store, nullptr);
        for (const QString& key : store->Keys())
            store->RemovePreset(key);
    }
    AdjustLayer* layer() { return qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(layerId).get()); }
    Adjustment_BrightnessContrast::sParams params()
    {
        return dynamic_cast<const Adjustment_BrightnessContrast*>(layer()->GetAdjustment().get())->params;
    }
    size_t steps() { return ws->Undo().Line().steps.size(); }
    std::unique_ptr<Adj_BrightnessContrastUI> panel()
    {
        auto* made = qobject_cast<Adj_BrightnessContrastUI*>(layer()->CreateUI(nullptr));
        return std::unique_ptr<Adj_BrightnessContrastUI>(made);
    }
    // A user's preset of the panel's brightness, named through its chooser
    // (the naming button, the name, Return).
    void nameUserPreset(Adj_BrightnessContrastUI& p, double brightness, const QString& name)
    {
        PresetsUI* chooser = p.PresetsWidget();
        p.BrightnessSlider()->setValue(brightness);
        chooser->CustomActionButton()->click();
        ASSERT_EQ(chooser->Mode(), PresetsUI::Naming);
        chooser->Combo()->lineEdit()->setText(name);
        emit chooser->Combo()->lineEdit()->returnPressed();
        ASSERT_TRUE(Adj_BrightnessContrastUI::Store()->Find(name));
    }

    Adjustment_BrightnessContrast::sParams start{0.0, 0.0};
    WorkSpace::ptr_t ws;
    uint32_t layerId = 0;
};

struct Commands {
    int count = 0;
    QString tag;
    SettingsMap params;
};

void recordCommands(BaseAutomationUI& panel, Commands& out)
{
    panel.SetRecording(true);
    QObject::connect(&panel, &BaseAutomationUI::WriteCommand, [&out](const char* tag, WorkSpace*, SettingsGroupRO* p) {
        ++out.count;
        out.tag = QString::fromLatin1(tag);
        if (p)
            for (const QString& key : p->allKeys())
                out.params.setValue(key, p->value(key));
    });
}

} // namespace

TEST_F(BrightnessPanel, UntouchedOkAndChangesUndoneRollBackWithoutACommand)
{
    const size_t before = steps();
    const Adjustment* original = layer()->GetAdjustment().get();
    auto p = panel();
    ASSERT_TRUE(p);
    Commands commands;
    recordCommands(*p, commands);
    p->start(ws.get());
    EXPECT_TRUE(ws->IsInTransaction());
    EXPECT_EQ(p->PresetsWidget()->CurrentKey(), QStringLiteral("Default"));
    EXPECT_NE(p->findChild<QGroupBox*>(), nullptr); // the frame's group box
    // Moved and moved back by "Defaults": the edited adjustment equals the
    // layer's before start.
    p->BrightnessSlider()->setValue(40.0);
    EXPECT_EQ(params().brightness, 40.0); // live in the transaction
    p->OnRestoreDefaults();
    EXPECT_EQ(p->PresetsWidget()->CurrentKey(), QStringLiteral("Default"));
    EXPECT_EQ(params().brightness, 0.0);
    p->accept(true);
    EXPECT_FALSE(ws->IsInTransaction());
    EXPECT_EQ(commands.count, 0);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(layer()->GetAdjustment().get(), original);

    // A second accept, or edits after it, touch nothing.
    p->accept(true);
    p->BrightnessSlider()->setValue(10.0);
    EXPECT_EQ(params().brightness, 0.0);
}

// Two panels open on one workspace at once, the second started while the
// first one's transaction is open, ended in every order of OK and Cancel:
// the second is part of the first one's transaction, so the document is
// never lost, the first one's Cancel takes both back, the second one's
// Cancel only its own edit, and OK of both is one step that undoes to the
// layer as it was before either and redoes to it as both left it.
TEST_F(BrightnessPanel, ASecondPanelInsideTheFirstEndsInEveryOrder)
{
    struct Row {
        bool innerOk, outerOk;
        double brightness, contrast;
        size_t newSteps;
    };
    const Row rows[] = {
        {true, true, 30.0, -40.0, 1},
        {true, false, 0.0, 0.0, 0},
        {false, true, 30.0, 0.0, 1},
        {false, false, 0.0, 0.0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "inner " << (row.innerOk ? "OK" : "Cancel") << ", outer "
                                        << (row.outerOk ? "OK" : "Cancel"));
        SetUp();
        const size_t before = steps();
        auto outer = panel();
        outer->start(ws.get());
        outer->BrightnessSlider()->setValue(30.0);
        auto inner = panel();
        inner->start(ws.get());
        EXPECT_EQ(inner->BrightnessSlider()->value(), 30.0) << "the second panel shows the first one's edit";
        inner->ContrastSlider()->setValue(-40.0);
        inner->accept(row.innerOk);
        ASSERT_TRUE(ws->GetDocument());
        EXPECT_TRUE(ws->IsInTransaction()) << "the first panel's transaction stays open";
        outer->accept(row.outerOk);
        ASSERT_TRUE(ws->GetDocument()) << "the document is never lost";
        EXPECT_FALSE(ws->IsInTransaction());
        EXPECT_EQ(ws->BusyWord(), 0u);
        EXPECT_EQ(params().brightness, row.brightness);
        EXPECT_EQ(params().contrast, row.contrast);
        ASSERT_EQ(steps(), before + row.newSteps);
        if (row.newSteps == 0)
            continue;
        EXPECT_EQ(ws->Undo().Line().steps.back().name, QStringLiteral("Adjustment Property"));
        const int current = ws->Undo().Line().current;
        ASSERT_TRUE(ws->Undo().SetPosition(0, current - 1));
        ws->UseUndoPosition();
        EXPECT_EQ(params().brightness, 0.0);
        EXPECT_EQ(params().contrast, 0.0);
        ASSERT_TRUE(ws->Undo().SetPosition(0, current));
        ws->UseUndoPosition();
        EXPECT_EQ(params().brightness, row.brightness);
        EXPECT_EQ(params().contrast, row.contrast);
    }
}

TEST_F(BrightnessPanel, ChangesCommitWithTheirCommandAndCancelRestores)
{
    const size_t before = steps();
    {
        auto p = panel();
        Commands commands;
        recordCommands(*p, commands);
        p->start(ws.get());
        QSignalSpy updates(p.get(), &AdjustmentPanel::DefferedUpdate);
        p->BrightnessSlider()->setValue(25.5);
        p->ContrastSlider()->setValue(-60.0);
        p->ContrastSlider()->setValue(-60.0); // a repeat is no change
        EXPECT_EQ(updates.count(), 2);
        EXPECT_EQ(p->PresetsWidget()->CurrentKey(), QStringLiteral("Custom"));
        p->accept(true);
        EXPECT_EQ(commands.count, 1);
        EXPECT_EQ(commands.tag, QStringLiteral("SetAdjustLayerParams"));
        EXPECT_DOUBLE_EQ(commands.params.value(QStringLiteral("BrightnessContrast/Brightness"))
                             .toDouble(),
                         25.5);
        EXPECT_DOUBLE_EQ(
            commands.params.value(QStringLiteral("BrightnessContrast/Contrast")).toDouble(),
            -60.0);
        EXPECT_GT(steps(), before);
    }
    EXPECT_EQ(params().brightness, 25.5);
    {
        const Adjustment* committed = layer()->GetAdjustment().get();
        auto p = panel();
        p->start(ws.get());
        EXPECT_EQ(p->BrightnessSlider()->value(), 25.5); // the widgets show the layer
        EXPECT_EQ(p->PresetsWidget()->CurrentKey(), QStringLiteral("Custom"));
        p->BrightnessSlider()->setValue(-100.0);
        EXPECT_EQ(params().brightness, -100.0);
        p->accept(false);
        EXPECT_EQ(params().brightness, 25.5);
        EXPECT_EQ(params().contrast, -60.0);
        EXPECT_EQ(layer()->GetAdjustment().get(), committed);
    }
    {
        // A panel dropped without accept leaves no open transaction.
        auto p = panel();
        p->start(ws.get());
        p->BrightnessSlider()->setValue(1.0);
    }
    EXPECT_FALSE(ws->IsInTransaction());
    EXPECT_EQ(params().brightness, 25.5);
}

// A name given that a preset of the store bears asks "already exist,
// override ?" in its real box: only a yes writes the panel's values over
// that preset.
TEST_F(BrightnessPanel, NamingAPresetAfterOneOfTheStoreOverridesItOnYesAlone)
{
    using Pelor::Test::Answer;
    auto first = panel();
    first->start(ws.get());
    PresetsUI* chooser = first->PresetsWidget();
    Presets* store = Adj_BrightnessContrastUI::Store();
    const auto brightnessOf = [store](const char* key) {
        const auto* preset = dynamic_cast<const BrightnessContrastPreset*>(store->Find(QLatin1String(key)).get());
        return preset ? preset->params.brightness : -1000.0;
    };
    const auto nameAs = [chooser](const char* name) {
        chooser->CustomActionButton()->click();
        ASSERT_EQ(chooser->Mode(), PresetsUI::Naming);
        chooser->Combo()->lineEdit()->setText(QLatin1String(name));
        emit chooser->Combo()->lineEdit()->returnPressed();
    };
    first->BrightnessSlider()->setValue(30.0);
    nameAs("Kept");
    ASSERT_EQ(brightnessOf("Kept"), 30.0);
    const Pelor::Test::ScopedEnvironment asking("PELOR_HEADLESS", QByteArray("0"));
    double value = 40.0;
    for (Answer answer : Pelor::Test::kEveryQuestionAnswer) {
        SCOPED_TRACE(Pelor::Test::answerName(answer));
        const double before = brightnessOf("Kept");
        value += 5.0;
        first->BrightnessSlider()->setValue(value);
        if (chooser->Mode() == PresetsUI::Naming)
            chooser->CustomActionButton()->click(); // the naming left open ends
        ASSERT_EQ(chooser->Mode(), PresetsUI::Save);
        std::vector<std::string> said;
        {
            const auto answering = Pelor::Test::answerBoxes({Pelor::Test::answerWith(answer)}, &said);
            nameAs("Kept");
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("already exist, override ?"), std::string::npos) << said[0];
        EXPECT_EQ(brightnessOf("Kept"), answer == Answer::Yes ? value : before);
    }
    store->RemovePreset(QStringLiteral("Kept"));
    first->accept(false);
}

// Escape and Ctrl+. in the naming field end the naming once their key
// is handled: alone they store nothing; a Return handled before the
// naming ended (typed right after) stores the name, and the cancel that
// follows it deletes nothing (it took the delete the button then offers).
TEST_F(BrightnessPanel, LeavingTheNamingByItsKeysNeverDeletesAPreset)
{
    auto p = panel();
    p->start(ws.get());
    // The keys count where the naming field has the focus: in a shown,
    // active window.
    p->show();
    QApplication::setActiveWindow(p.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.get()));
    PresetsUI* chooser = p->PresetsWidget();
    Presets* store = Adj_BrightnessContrastUI::Store();
    struct Row {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool thenReturn;
    };
    const Row rows[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier, false},
                        {"Ctrl+.", Qt::Key_Period, Qt::ControlModifier, false},
                        {"Escape, Return", Qt::Key_Escape, Qt::NoModifier, true},
                        {"Ctrl+., Return", Qt::Key_Period, Qt::ControlModifier, true}};
    double value = 10.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QStringLiteral("Typed %1").arg(value);
        p->BrightnessSlider()->setValue(value += 5.0);
        ASSERT_EQ(chooser->Mode(), PresetsUI::Save);
        chooser->CustomActionButton()->click();
        ASSERT_EQ(chooser->Mode(), PresetsUI::Naming);
        chooser->Combo()->lineEdit()->setText(name);
        chooser->Combo()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(chooser->Combo()->hasFocus());
        QKeyEvent key(QEvent::KeyPress, row.key, row.modifiers);
        QCoreApplication::sendEvent(chooser->Combo(), &key);
        if (row.thenReturn)
            emit chooser->Combo()->lineEdit()->returnPressed();
        QCoreApplication::processEvents();
        EXPECT_NE(chooser->Mode(), PresetsUI::Naming);
        EXPECT_EQ(store->Find(name) != nullptr, row.thenReturn);
        if (row.thenReturn) {
            EXPECT_EQ(chooser->Mode(), PresetsUI::Delete);
            store->RemovePreset(name);
            // The chooser's entry goes with it: a fresh edit names anew.
            p->BrightnessSlider()->setValue(value += 5.0);
        }
    }
    p->accept(false);
}

// The presets export box of the chooser, over a store holding a preset of
// the user's: its OK asks for the file and writes it there; the file
// dialog's Escape after OK (the box staying for its Cancel), and the box's
// Cancel, Escape and close button, write nothing (and ask for no file).
TEST_F(BrightnessPanel, ThePresetsExportBoxWritesOnOKAndAFileAlone)
{
    using Pelor::Test::Answer;
    using Pelor::Test::BoxAction;
    auto first = panel();
    first->start(ws.get());
    PresetsUI* chooser = first->PresetsWidget();
    Presets* store = Adj_BrightnessContrastUI::Store();
    ASSERT_NO_FATAL_FAILURE(nameUserPreset(*first, 30.0, QStringLiteral("Exported")));
    const Pelor::Test::ScopedEnvironment asking("PELOR_HEADLESS", QByteArray("0"));
    QTemporaryDir dir;
    struct Row {
        const char* name;
        std::vector<BoxAction> actions; // the box's, then the file dialog's
        bool writes;
    };
    int n = 0;
    for (Answer answer : {Answer::Yes, Answer::No, Answer::Escape, Answer::CloseButton, Answer::Return}) {
        const QString file = dir.filePath(QStringLiteral("out%1.presets").arg(++n));
        std::vector<Row> rows;
        if (answer == Answer::Yes || answer == Answer::Return) {
            rows.push_back({"and a file", {Pelor::Test::answerWith(answer), Pelor::Test::typeFileName(file)}, true});
            rows.push_back({"and the file dialog's Escape",
                            {Pelor::Test::answerWith(answer), Pelor::Test::answerWith(Answer::Escape),
                             Pelor::Test::answerWith(Answer::No)},
                            false});
        } else {
            rows.push_back({"", {Pelor::Test::answerWith(answer)}, false});
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(Pelor::Test::answerName(answer)) + " " + row.name);
            std::vector<std::string> said;
            {
                const auto answering = Pelor::Test::answerBoxes(row.actions, &said);
                chooser->ExportButton()->click();
            }
            ASSERT_EQ(said.size(), row.actions.size());
            QFile written(file);
            EXPECT_EQ(written.exists(), row.writes);
            if (row.writes) {
                ASSERT_TRUE(written.open(QIODevice::ReadOnly));
                EXPECT_TRUE(written.readAll().contains("Exported"));
                written.close();
                ASSERT_TRUE(written.remove());
            }
        }
    }
    store->RemovePreset(QStringLiteral("Exported"));
    first->accept(false);
}

// The presets export box, over a store holding a preset of the user's, by
// each way out of its file dialog and each outcome of the write: the box is
// accepted only when the file was written; a cancel of the file dialog (its
// Escape, its close, a No to its question about replacing a file) and a
// write that fails (a file in the folder's place, a folder that refuses a
// file) leave the box open for its Cancel, the failure told in words, no
// file made and the existing one's bytes as they were.
TEST_F(BrightnessPanel, ThePresetsExportBoxIsAcceptedOnAWrittenFileAlone)
{
    using Pelor::Test::Answer;
    using Pelor::Test::BoxAction;
    using Pelor::Test::answerWith;
    using Pelor::Test::typeFileName;
    auto first = panel();
    first->start(ws.get());
    Presets* store = Adj_BrightnessContrastUI::Store();
    ASSERT_NO_FATAL_FAILURE(nameUserPreset(*first, 30.0, QStringLiteral("Exported")));
    const Pelor::Test::ScopedEnvironment asking("PELOR_HEADLESS", QByteArray("0"));
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.presets"));
    const QString existing = dir.filePath(QStringLiteral("existing.presets"));
    const QByteArray oldBytes("<old presets of another day/>\n");
    const QString aFile = dir.filePath(QStringLiteral("a-file"));
    const QString underAFile = aFile + QStringLiteral("/out.presets");
    // A folder its owner may not write in; root writes anywhere, and the
    // row is left out.
    const QString closedFolder = dir.filePath(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkpath(closedFolder));
    QFile(closedFolder).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool folderRefuses = !QFile(closedFolder + QStringLiteral("/probe")).open(QIODevice::WriteOnly);
    QFile::remove(closedFolder + QStringLiteral("/probe"));
    const QString underClosed = closedFolder + QStringLiteral("/out.presets");

    const BoxAction ok = answerWith(Answer::Yes);
    const BoxAction cancel = answerWith(Answer::No);
    enum class Told { Nothing, Failure };
    struct Row {
        const char* name;
        QString file;
        std::vector<BoxAction> actions; // the box's OK, the file dialog's, any question's, the box's
        bool accepted;
        Told told;
    };
    std::vector<Row> rows = {
        {"a new name, written", fresh, {ok, typeFileName(fresh)}, true, Told::Nothing},
        {"the file dialog's Escape", fresh, {ok, answerWith(Answer::Escape), cancel}, false, Told::Nothing},
        {"the file dialog's close", fresh, {ok, answerWith(Answer::CloseButton), cancel}, false, Told::Nothing},
        {"a file in the folder's place", underAFile, {ok, typeFileName(underAFile), ok, cancel}, false,
         Told::Failure},
        {"an existing name, replaced on yes", existing, {ok, typeFileName(existing), answerWith(Answer::Yes)}, true,
         Told::Nothing},
    };
    for (Answer no : {Answer::No, Answer::Escape, Answer::CloseButton, Answer::Return})
        rows.push_back({"an existing name, kept", existing,
                        {ok, typeFileName(existing), answerWith(no), answerWith(Answer::Escape), cancel}, false,
                        Told::Nothing});
    if (folderRefuses)
        rows.push_back({"a folder that refuses a file", underClosed, {ok, typeFileName(underClosed), ok, cancel},
                        false, Told::Failure});
    else
        std::fprintf(stderr, "no folder that refuses a file here: its row is left out\n");

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(fresh);
        {
            QFile old(existing);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(old.write(oldBytes), oldBytes.size());
        }
        {
            QFile placeholder(aFile);
            ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        std::vector<std::string> said;
        int result = -1;
        {
            ExportPresetsDialog box(store, first.get());
            const auto answering = Pelor::Test::answerBoxes(row.actions, &said);
            result = box.exec();
        }
        ASSERT_EQ(said.size(), row.actions.size());
        EXPECT_EQ(result, row.accepted ? QDialog::Accepted : QDialog::Rejected);
        // The words: a failure names the file; nothing else tells a failure.
        const auto failureTold = [&said] {
            for (const std::string& words : said)
                if (words.find("could not be saved") != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_EQ(failureTold(), row.told == Told::Failure);
        if (row.told == Told::Failure) {
            EXPECT_NE(said[2].find(QDir::toNativeSeparators(row.file).toStdString()), std::string::npos) << said[2];
        }
        // The file: written where accepted (the export read back by the
        // store), else no file made and the old bytes untouched.
        QFile written(row.file);
        if (row.accepted) {
            SettingsXML back(row.file, true);
            ASSERT_EQ(back.status(), 0);
            std::vector<QString> names;
            ASSERT_TRUE(store->ReadNames(back, names));
            EXPECT_EQ(names, std::vector<QString>{QStringLiteral("Exported")});
        } else if (row.file != existing) {
            EXPECT_FALSE(written.exists());
        }
        if (!(row.accepted && row.file == existing)) {
            QFile old(existing);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), oldBytes);
        }
        QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (row.accepted && row.file == fresh)
            after.removeOne(QStringLiteral("fresh.presets"));
        EXPECT_EQ(after, before) << "no file left beside";
        if (folderRefuses) {
            EXPECT_TRUE(QDir(closedFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        }
    }
    QFile(closedFolder).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    store->RemovePreset(QStringLiteral("Exported"));
    first->accept(false);
}

// The presets import of the chooser: a file chosen, the box's OK brings
// its preset into the store; the file dialog's Escape, and the box's
// Cancel, Escape and close button, bring nothing.
TEST_F(BrightnessPanel, ThePresetsImportBoxImportsOnOKAndAFileAlone)
{
    using Pelor::Test::Answer;
    using Pelor::Test::BoxAction;
    auto first = panel();
    first->start(ws.get());
    PresetsUI* chooser = first->PresetsWidget();
    Presets* store = Adj_BrightnessContrastUI::Store();
    ASSERT_NO_FATAL_FAILURE(nameUserPreset(*first, 35.0, QStringLiteral("Brought")));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("brought.presets"));
    ASSERT_TRUE(store->ExportToFile(file, {QStringLiteral("Brought")}));
    const Pelor::Test::ScopedEnvironment asking("PELOR_HEADLESS", QByteArray("0"));
    struct Row {
        const char* name;
        std::vector<BoxAction> actions; // the file dialog's, then the box's
        bool imports;
    };
    const std::vector<Row> rows = {
        {"OK", {Pelor::Test::typeFileName(file), Pelor::Test::answerWith(Answer::Yes)}, true},
        {"Return", {Pelor::Test::typeFileName(file), Pelor::Test::answerWith(Answer::Return)}, true},
        {"Cancel", {Pelor::Test::typeFileName(file), Pelor::Test::answerWith(Answer::No)}, false},
        {"Escape", {Pelor::Test::typeFileName(file), Pelor::Test::answerWith(Answer::Escape)}, false},
        {"close button", {Pelor::Test::typeFileName(file), Pelor::Test::answerWith(Answer::CloseButton)}, false},
        {"the file dialog's Escape", {Pelor::Test::answerWith(Answer::Escape)}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store->RemovePreset(QStringLiteral("Brought"));
        ASSERT_FALSE(store->Find(QStringLiteral("Brought")));
        std::vector<std::string> said;
        {
            const auto answering = Pelor::Test::answerBoxes(row.actions, &said);
            chooser->ImportButton()->click();
        }
        ASSERT_EQ(said.size(), row.actions.size());
        EXPECT_EQ(bool(store->Find(QStringLiteral("Brought"))), row.imports);
    }
    store->RemovePreset(QStringLiteral("Brought"));
    first->accept(false);
}

// The presets import box whose file went after its list was read: its OK
// tells the file cannot be read and the box stays for its Cancel, nothing
// brought in.
TEST_F(BrightnessPanel, ThePresetsImportBoxTellsAFileGoneBeforeItsOK)
{
    using Pelor::Test::Answer;
    auto first = panel();
    first->start(ws.get());
    Presets* store = Adj_BrightnessContrastUI::Store();
    ASSERT_NO_FATAL_FAILURE(nameUserPreset(*first, 35.0, QStringLiteral("Brought")));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("brought.presets"));
    ASSERT_TRUE(store->ExportToFile(file, {QStringLiteral("Brought")}));
    store->RemovePreset(QStringLiteral("Brought"));
    const Pelor::Test::ScopedEnvironment asking("PELOR_HEADLESS", QByteArray("0"));
    std::vector<std::string> said;
    int result = -1;
    {
        ImportPresetsDialog box(store, first.get());
        box.SetPath(file);
        const auto answering = Pelor::Test::answerBoxes(
            {[&file](QWidget& shown) {
                 ASSERT_TRUE(QFile::remove(file));
                 Pelor::Test::answerWith(Answer::Yes)(shown);
             },
             Pelor::Test::answerWith(Answer::Yes), Pelor::Test::answerWith(Answer::No)},
            &said);
        result = box.exec();
    }
    ASSERT_EQ(said.size(), 3u);
    EXPECT_NE(said[1].find("The presets file cannot be read"), std::string::npos) << said[1];
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(store->Find(QStringLiteral("Brought")));
    first->accept(false);
}

TEST_F(BrightnessPanel, ReservedNamesAreRefusedInABoxAndNothingIsStored)
{
    auto first = panel();
    first->start(ws.get());
    PresetsUI* chooser = first->PresetsWidget();
    Presets* store = Adj_BrightnessContrastUI::Store();
    const QStringList before = store->Keys();
    const Pelor::Test::ScopedEnvironment asking("PELOR_HEADLESS", QByteArray("0"));
    double value = 10.0;
    // The chooser's own entries, and the form of the factory presets' keys.
    for (const char* name : {"Default", "Custom", ".mine", "..", ".Factory"}) {
        SCOPED_TRACE(name);
        first->BrightnessSlider()->setValue(value += 5.0);
        if (chooser->Mode() != PresetsUI::Naming)
            chooser->CustomActionButton()->click();
        ASSERT_EQ(chooser->Mode(), PresetsUI::Naming);
        std::vector<std::string> said;
        {
            const auto answering =
                Pelor::Test::answerBoxes({Pelor::Test::answerWith(Pelor::Test::Answer::Yes)}, &said);
            chooser->Combo()->lineEdit()->setText(QLatin1String(name));
            emit chooser->Combo()->lineEdit()->returnPressed();
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("reservied"), std::string::npos) << said[0];
        EXPECT_EQ(store->Keys(), before);
    }
    first->accept(false);
}

TEST_F(BrightnessPanel, PresetsAreSavedPickedAndFollowedByOtherChoosers)
{
    auto first = panel();
    first->start(ws.get());
    PresetsUI* chooser = first->PresetsWidget();
    first->BrightnessSlider()->setValue(30.0);
    ASSERT_EQ(chooser->Mode(), PresetsUI::Save);
    // Naming: the button starts it, Return ends it.
    chooser->CustomActionButton()->click();
    ASSERT_EQ(chooser->Mode(), PresetsUI::Naming);
    ASSERT_TRUE(chooser->Combo()->lineEdit());
    EXPECT_TRUE(chooser->Combo()->lineEdit()->text().startsWith(QStringLiteral("Custom_")));
    chooser->Combo()->lineEdit()->setText(QStringLiteral("Warm"));
    emit chooser->Combo()->lineEdit()->returnPressed();
    EXPECT_EQ(chooser->Mode(), PresetsUI::Delete);
    EXPECT_FALSE(chooser->Combo()->isEditable());
    Presets* store = Adj_BrightnessContrastUI::Store();
    ASSERT_TRUE(store->Find(QStringLiteral("Warm")));
    EXPECT_EQ(chooser->CurrentKey(), QStringLiteral("Warm"));

    // Reserved names keep naming going.
    first->ContrastSlider()->setValue(5.0);
    chooser->CustomActionButton()->click();
    chooser->Combo()->lineEdit()->setText(QStringLiteral("Default"));
    emit chooser->Combo()->lineEdit()->returnPressed();
    EXPECT_EQ(chooser->Mode(), PresetsUI::Naming);
    chooser->CustomActionButton()->click(); // cancel
    EXPECT_EQ(chooser->Mode(), PresetsUI::Save);
    EXPECT_FALSE(store->Find(QStringLiteral("Default")));

    // Another chooser of the kind shares the store and follows it.
    PresetsUI other;
    other.Init(store, nullptr, nullptr, nullptr, nullptr);
    ASSERT_GE(other.Combo()->findData(QStringLiteral("Warm")), 0);
    // Picking the preset loads its values; picking "Custom" changes nothing.
    QComboBox* list = chooser->Combo();
    const int warm = list->findData(QStringLiteral("Warm"));
    list->setCurrentIndex(warm);
    emit list->activated(warm);
    EXPECT_EQ(first->Working().brightness, 30.0);
    EXPECT_EQ(first->Working().contrast, 0.0);
    EXPECT_EQ(params().contrast, 0.0);
    emit list->activated(list->count() - 1);
    EXPECT_EQ(first->Working().brightness, 30.0);

    // Deleting it in the first chooser removes it from the store.
    chooser->ActivatePreset(QStringLiteral("Warm"));
    ASSERT_EQ(chooser->Mode(), PresetsUI::Delete);
    chooser->CustomActionButton()->click();
    EXPECT_FALSE(store->Find(QStringLiteral("Warm")));
    EXPECT_EQ(chooser->Combo()->findData(QStringLiteral("Warm")), -1);
    EXPECT_EQ(chooser->CurrentKey(), QStringLiteral("Custom"));
    EXPECT_EQ(other.Combo()->findData(QStringLiteral("Warm")), -1);
    for (int i = 1; i < chooser->Combo()->count(); ++i) // no doubled separator
        EXPECT_FALSE(chooser->Combo()->itemText(i).isEmpty() && chooser->Combo()->itemText(i - 1).isEmpty());
    first->accept(false);
}

TEST_F(BrightnessPanel, UnknownPresetKeysGiveTheDefaults)
{
    auto p = panel();
    p->start(ws.get());
    p->BrightnessSlider()->setValue(80.0);
    QMetaObject::invokeMethod(p.get(), "Preset_Activated", Q_ARG(QString, QStringLiteral("NoSuchKey")));
    EXPECT_EQ(p->Working().brightness, 0.0);
    EXPECT_EQ(p->BrightnessSlider()->value(), 0.0);
    EXPECT_EQ(params().brightness, 0.0);
    p->accept(true);
    EXPECT_EQ(params().brightness, 0.0);
}

// The frame's steps in every simple panel: the panel the adjustment makes,
// "Default" at start, a widget change live in the document, Cancel restoring
// it, OK committing with the command and the kind's stored keys, and a
// preset picked by key.
TEST(SimplePanels, FollowTheFrame)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    struct Kind {
        const char* name;
        std::function<Adjustment*()> make;
        // Moves the panel's first widget to a value that is not the default.
        std::function<void(BaseAutomationUI&)> move;
        std::function<double(const Adjustment&)> read;
        double moved, initial;
        const char* storedKey;
        std::function<Presets::Preset::ptr_t()> preset; // holds `moved`
    };
    const std::vector<Kind> kinds = {
        {"brightness/contrast", [] { return new Adjustment_BrightnessContrast; },
         [](BaseAutomationUI& p) { static_cast<Adj_BrightnessContrastUI&>(p).BrightnessSlider()->setValue(-42.5); },
         [](const Adjustment& a) { return dynamic_cast<const Adjustment_BrightnessContrast&>(a).params.brightness; },
         -42.5, 0.0, "BrightnessContrast/Brightness",
         [] {
             auto* p = new Adj_BrightnessContrastUI::sPreset;
             p->params.brightness = -42.5;
             return Presets::Preset::ptr_t(p);
         }},
        {"posterize", [] { return new Adjustment_Posterize; },
         [](BaseAutomationUI& p) { static_cast<Adj_PosterizeUI&>(p).LevelsSlider()->setValue(9); },
         [](const Adjustment& a) { return double(dynamic_cast<const Adjustment_Posterize&>(a).levels); }, 9.0, 4.0,
         "Posterize/Levels",
         [] {
             auto* p = new Adj_PosterizeUI::sPreset;
             p->levels = 9;
             return Presets::Preset::ptr_t(p);
         }},
        {"vibrance", [] { return new Adjustment_VibranceSaturation; },
         [](BaseAutomationUI& p) { static_cast<Adj_VibranceSaturationUI&>(p).VibranceSlider()->setValue(33.3); },
         [](const Adjustment& a) { return dynamic_cast<const Adjustment_VibranceSaturation&>(a).params.Vibrance; },
         33.3, 0.0, "VibranceSaturation/Vibrance",
         [] {
             auto* p = new Adj_VibranceSaturationUI::sPreset;
             p->params.Vibrance = 33.3;
             return Presets::Preset::ptr_t(p);
         }},
        {"colour balance", [] { return new Adjustment_ColorBalance; },
         [](BaseAutomationUI& p) { static_cast<ColorBalanceUI&>(p).Slider(4)->setValue(25); },
         [](const Adjustment& a) {
             return double(dynamic_cast<const Adjustment_ColorBalance&>(a).params.Midtones_Magenta_Green);
         },
         25.0, 0.0, "ColorBalance/Midtones_Magenta_Green",
         [] {
             auto* p = new ColorBalanceUI::sPreset;
             p->params.Midtones_Magenta_Green = 25;
             return Presets::Preset::ptr_t(p);
         }},
        {"black and white", [] { return new Adjustment_BlackAndWhite; },
         [](BaseAutomationUI& p) {
             // A drag in the mixer ends with one change report.
             GUI::GrayMixer* mixer = static_cast<Adj_BlackAndWhiteUI&>(p).Mixer();
             const float weights[6] = {1.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
             mixer->setValues(weights);
             QMetaObject::invokeMethod(mixer, "changed");
         },
         [](const Adjustment& a) { return double(dynamic_cast<const Adjustment_BlackAndWhite&>(a).params.weights[0]); },
         1.25, 0.5, "BlackAndWhite/MixerParams/1/V",
         [] {
             auto* p = new Adj_BlackAndWhiteUI::sPreset;
             p->params.weights[0] = 1.25f;
             return Presets::Preset::ptr_t(p);
         }},
        {"photo filter", [] { return new Adjustment_PhotoFilter; },
         [](BaseAutomationUI& p) { static_cast<PhotoFilterUI&>(p).Density()->setValue(70); },
         [](const Adjustment& a) { return double(dynamic_cast<const Adjustment_PhotoFilter&>(a).params.coef_lightness); },
         70.0, 50.0, "PhotoFilter/coef_lightness",
         [] {
             auto* p = new PhotoFilterUI::sPreset;
             p->params.coef_lightness = 70;
             return Presets::Preset::ptr_t(p);
         }},
        {"exposure", [] { return new Adjustment_Exposure; },
         [](BaseAutomationUI& p) { static_cast<ExposureUI&>(p).OffsetSlider()->setValue(0.25); },
         [](const Adjustment& a) { return double(dynamic_cast<const Adjustment_Exposure&>(a).params.offset); }, 0.25,
         0.0, "Exposure/offset",
         [] {
             auto* p = new ExposureUI::sPreset;
             p->params.offset = 0.25f;
             return Presets::Preset::ptr_t(p);
         }},
        {"levels", [] { return new Adjustment_Levels; },
         [](BaseAutomationUI& p) { static_cast<Adj_LevelsUI&>(p).PointBox(0)->spinBox()->setValue(64); },
         [](const Adjustment& a) {
             const auto& levels = dynamic_cast<const Adjustment_Levels&>(a).levels;
             return levels.count(0) ? double(levels.at(0).SrcDark) : 0.0;
         },
         double(64.0f / 255.0f), 0.0, "Levels/Channels/(None)/SrcDark",
         [] {
             auto* p = new Adj_LevelsUI::sPreset;
             p->levels[0].SrcDark = 64.0f / 255.0f;
             p->ColorSpace = 2;
             return Presets::Preset::ptr_t(p);
         }},
        {"curves", [] { return new Adjustment_Curves; },
         [](BaseAutomationUI& p) { static_cast<Adj_CurvesUI&>(p).CurveBox()->SetPointAt(0.5f, 0.75f); },
         [](const Adjustment& a) {
             const auto& curves = dynamic_cast<const Adjustment_Curves&>(a).curves;
             return curves.count(0) && curves.at(0).Points.size() == 3 ? double(curves.at(0).Points[1].Y) : 0.0;
         },
         double(0.75f), 0.0, "Curves/Channels/(None)/Points/2/Y",
         [] {
             auto* p = new Adj_CurvesUI::sPreset;
             p->curves[0].Points = {{0.0f, 0.0f}, {0.5f, 0.75f}, {1.0f, 1.0f}};
             p->ColorSpace = 2;
             return Presets::Preset::ptr_t(p);
         }},
        {"hue/saturation", [] { return new Adjustment_HueSaturation; },
         [](BaseAutomationUI& p) { static_cast<Adj_HueSaturationUI&>(p).Slider(1, false)->setValue(40); },
         [](const Adjustment& a) {
             return double(dynamic_cast<const Adjustment_HueSaturation&>(a).params.ranges[0].Saturation);
         },
         double(0.4f), 0.0, "HueSaturation/Params/1/Saturation",
         [] {
             auto* p = new Adj_HueSaturationUI::sPreset;
             p->params.ranges[0].Saturation = 0.4f;
             return Presets::Preset::ptr_t(p);
         }},
        {"selective colour", [] { return new Adjustment_SelectiveColor; },
         [](BaseAutomationUI& p) { static_cast<SelectiveColorUI&>(p).Slider(0)->setValue(25); },
         [](const Adjustment& a) {
             return double(dynamic_cast<const Adjustment_SelectiveColor&>(a).params.ranges[0].cyan);
         },
         double(0.25f), 0.0, "SelectiveColor/Reds/Cyan",
         [] {
             auto* p = new SelectiveColorUI::sPreset;
             p->params.ranges[0].cyan = 0.25f;
             return Presets::Preset::ptr_t(p);
         }},
        {"noise gradient map", [] { return new Adjustment_GradientMapNoise; },
         [](BaseAutomationUI& p) { static_cast<GradientMapNoiseUI&>(p).Roughness()->setValue(70); },
         [](const Adjustment& a) { return double(dynamic_cast<const Adjustment_GradientMapNoise&>(a).params.Roughness); },
         70.0, 50.0, "GradientMapNoise/Roughness",
         [] {
             auto* p = new GradientMapNoiseUI::sPreset;
             p->params.Roughness = 70.0f;
             return Presets::Preset::ptr_t(p);
         }},
        {"solid gradient map", [] { return new Adjustment_GradientMapSolid; },
         [](BaseAutomationUI& p) { static_cast<GradientMapSolidUI&>(p).AlphaBox()->click(); },
         [](const Adjustment& a) {
             return dynamic_cast<const Adjustment_GradientMapSolid&>(a).params.UseAlpha ? 1.0 : 0.0;
         },
         1.0, 0.0, "GradientMapSolid/UseAlpha",
         [] {
             auto* p = new GradientMapSolidUI::sPreset;
             p->params.UseAlpha = true;
             return Presets::Preset::ptr_t(p);
         }},
        {"threshold", [] { return new Adjustment_Threshold; },
         [](BaseAutomationUI& p) { static_cast<Adj_ThresholdUI&>(p).ThresholdSlider()->setValue(37); },
         [](const Adjustment& a) { return double(dynamic_cast<const Adjustment_Threshold&>(a).threshold); }, 37.0,
         50.0, "Threshold/Threshold",
         [] {
             auto* p = new Adj_ThresholdUI::sPreset;
             p->threshold = 37;
             return Presets::Preset::ptr_t(p);
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        uint32_t id = 0;
        WorkSpace::ptr_t ws = panelWorkspace(kind.make(), id);
        auto value = [&] {
            return kind.read(*qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(id).get())->GetAdjustment());
        };
        auto open = [&] {
            BaseAutomationUI* made = ws->GetDocument()->FindLayer(id)->CreateUI(nullptr);
            auto* panel = qobject_cast<AdjustmentPanel*>(made);
            EXPECT_NE(panel, nullptr);
            return std::unique_ptr<AdjustmentPanel>(panel);
        };
        {
            auto panel = open();
            ASSERT_TRUE(panel);
            panel->start(ws.get());
            EXPECT_EQ(panel->PresetsWidget()->CurrentKey(), QStringLiteral("Default"));
            kind.move(*panel);
            EXPECT_DOUBLE_EQ(value(), kind.moved);
            EXPECT_EQ(panel->PresetsWidget()->CurrentKey(), QStringLiteral("Custom"));
            panel->accept(false);
            EXPECT_DOUBLE_EQ(value(), kind.initial);
        }
        {
            auto panel = open();
            ASSERT_TRUE(panel);
            Commands commands;
            recordCommands(*panel, commands);
            panel->start(ws.get());
            kind.move(*panel);
            panel->accept(true);
            EXPECT_EQ(commands.count, 1);
            EXPECT_NEAR(commands.params.value(QString::fromLatin1(kind.storedKey)).toDouble(), kind.moved, 1e-9);
            EXPECT_DOUBLE_EQ(value(), kind.moved);
        }
        {
            // The moved values are stored as a preset: the next panel names
            // it, and picking "Default" then that key goes there and back.
            auto panel = open();
            ASSERT_TRUE(panel);
            panel->start(ws.get());
            Presets* store = panel->PresetsWidget()->Store();
            ASSERT_NE(store, nullptr);
            store->SetPreset(QStringLiteral("Kept"), kind.preset());
            EXPECT_EQ(store->GetPresetName(*kind.preset()), QStringLiteral("Kept"));
            QComboBox* combo = panel->PresetsWidget()->Combo();
            emit combo->activated(0);
            EXPECT_DOUBLE_EQ(value(), kind.initial);
            const int kept = combo->findData(QStringLiteral("Kept"));
            ASSERT_GT(kept, 0);
            emit combo->activated(kept);
            EXPECT_DOUBLE_EQ(value(), kind.moved);
            panel->accept(true); // back where the layer was: rolled back
            EXPECT_EQ(ws->IsInTransaction(), false);
            store->RemovePreset(QStringLiteral("Kept"));
        }
    }
}

// Colour balance in a Lab document: the cyan-red sliders are hidden, the
// others captioned from green and blue; the luminosity box toggles the flag
// and comes back to the layer's value.
TEST(SimplePanels, ColourBalanceFollowsTheDocumentModel)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    for (const uint32_t model : {0xe00u | 0x2000u, 0x1cu | 0x2000u}) {
        SCOPED_TRACE(model);
        uint32_t id = 0;
        WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_ColorBalance, id);
        {
            DocumentData::ptr_t doc(ws->GetDocument());
            doc.Detach();
            doc->SetChannels(DataStorage::ChannelSet(model));
            NamedDocumentList list;
            list.documents = {{doc, QString()}};
            ws->SetDocuments(list, QString(), 1);
        }
        std::unique_ptr<ColorBalanceUI> panel(
            qobject_cast<ColorBalanceUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
        ASSERT_TRUE(panel);
        panel->start(ws.get());
        const bool lab = (model & 0x1ffe) == 0xe00;
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(panel->Slider(i)->isHidden(), lab && i % 3 == 0) << i;
        EXPECT_EQ(panel->Slider(1)->findChildren<QLabel*>().isEmpty(), false);
        panel->PreserveLuminosity()->click();
        EXPECT_TRUE(panel->Working().Preserve_Luminocity);
        EXPECT_EQ(panel->PresetsWidget()->CurrentKey(), QStringLiteral("Custom"));
        panel->PreserveLuminosity()->click();
        EXPECT_FALSE(panel->Working().Preserve_Luminocity);
        panel->accept(true); // back to the layer's values: nothing recorded
        EXPECT_FALSE(ws->IsInTransaction());
    }
}

// Photo filter: switching from a named filter to a colour stores the flag
// once and swaps which of list and colour button is enabled; a layer with a
// colour of its own opens that way; a preset sets every widget with one
// update.
TEST(SimplePanels, PhotoFilterChoosesFilterOrColour)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    uint32_t id = 0;
    WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_PhotoFilter, id);
    {
        std::unique_ptr<PhotoFilterUI> panel(
            qobject_cast<PhotoFilterUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
        ASSERT_TRUE(panel);
        panel->start(ws.get());
        EXPECT_TRUE(panel->FilterList()->isEnabled());
        EXPECT_FALSE(panel->ColorChooser()->isEnabled());
        EXPECT_EQ(panel->FilterList()->count(), 20);
        QSignalSpy updates(panel.get(), &AdjustmentPanel::DefferedUpdate);
        panel->ColorButtonChoice()->click();
        EXPECT_EQ(updates.count(), 1);
        EXPECT_FALSE(panel->Working()._IsFilter);
        EXPECT_FALSE(panel->FilterList()->isEnabled());
        EXPECT_TRUE(panel->ColorChooser()->isEnabled());
        panel->ColorChooser()->setColor(QColor(10, 200, 30));
        EXPECT_EQ(panel->Working().color1, QColor(10, 200, 30));
        panel->accept(true);
    }
    const auto* stored =
        dynamic_cast<const Adjustment_PhotoFilter*>(qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(id).get())
                                                        ->GetAdjustment()
                                                        .get());
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->params._IsFilter);
    EXPECT_EQ(stored->params.color1, QColor(10, 200, 30));
    {
        std::unique_ptr<PhotoFilterUI> panel(
            qobject_cast<PhotoFilterUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
        panel->start(ws.get());
        EXPECT_TRUE(panel->ColorButtonChoice()->isChecked());
        EXPECT_FALSE(panel->FilterList()->isEnabled());
        EXPECT_TRUE(panel->ColorChooser()->isEnabled());
        EXPECT_EQ(panel->ColorChooser()->color(), QColor(10, 200, 30));
        Presets* store = panel->PresetsWidget()->Store();
        auto* preset = new PhotoFilterUI::sPreset;
        preset->params.filterColor = 7;
        preset->params.preserve_luminosity = true;
        store->SetPreset(QStringLiteral("Orange"), Presets::Preset::ptr_t(preset));
        QSignalSpy updates(panel.get(), &AdjustmentPanel::DefferedUpdate);
        QMetaObject::invokeMethod(panel.get(), "Preset_Activated", Q_ARG(QString, QStringLiteral("Orange")));
        EXPECT_EQ(updates.count(), 1);
        EXPECT_TRUE(panel->FilterButton()->isChecked());
        EXPECT_EQ(panel->FilterList()->currentData().toInt(), 7);
        EXPECT_TRUE(panel->PreserveLuminosity()->isChecked());
        EXPECT_TRUE(panel->FilterList()->isEnabled());
        panel->accept(false);
        store->RemovePreset(QStringLiteral("Orange"));
    }
}

// The threshold panel's histogram: drawn at start from the document image,
// and for an RGB image the luminosity histogram, counted here from two
// flat halves (grey 10 and grey 200: luminosity equals the grey).
TEST(SimplePanels, ThresholdShowsTheImageHistogram)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    uint32_t id = 0;
    WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_Threshold, id);
    std::unique_ptr<Adj_ThresholdUI> panel(
        qobject_cast<Adj_ThresholdUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
    ASSERT_TRUE(panel);
    panel->start(ws.get());
    ASSERT_FALSE(panel->HistogramLabel()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(panel->HistogramLabel()->pixmap(Qt::ReturnByValue).size(), QSize(256, 128));

    DataStorage::PixelPlane image(DataStorage::ChannelSet(0x1cu), -1, ISize{40, 10});
    for (int c : {2, 3, 4}) {
        const uint8_t dark = 10, light = 200;
        image.channelForWrite(c)->fillRect(IRect{0, 0, 20, 10}, &dark);
        image.channelForWrite(c)->fillRect(IRect{20, 0, 40, 10}, &light);
    }
    panel->UpdateHistogram(&image);
    const auto& list = panel->Histograms();
    const auto lum = std::find_if(list.begin(), list.end(), [](const auto& h) { return h.channelId() == 25; });
    ASSERT_NE(lum, list.end());
    EXPECT_EQ(lum->bins()[10], 200);
    EXPECT_EQ(lum->bins()[200], 200);
    EXPECT_EQ(lum->total(), 400);
    // The bars: the two bins reach the top of the image, others stay white.
    const QImage drawn = panel->HistogramLabel()->pixmap(Qt::ReturnByValue).toImage();
    EXPECT_EQ(QColor(drawn.pixel(10, 127)), QColor(Qt::black));
    EXPECT_EQ(QColor(drawn.pixel(100, 127)), QColor(Qt::white));

    panel->UpdateHistogram(nullptr);
    EXPECT_TRUE(panel->Histograms().empty());
    panel->accept(false);
}

// The exposure control: the fine middle half and coarse outer quarters of
// the slider, one report per drag (on release), typed values moving the
// slider without a jump, and setValue limited and silent.
TEST(SimplePanels, ExposureSliderScaleAndReports)
{
    Pelor::Test::widgetApplication();
    struct Point {
        int position;
        double value;
    };
    // The break points -3 and 3 at 2500 and 7500 in both directions.
    for (const Point& pt : std::vector<Point>{
             {0, -20.0}, {1250, -11.5}, {2500, -3.0}, {3750, -1.5}, {5000, 0.0}, {6250, 1.5}, {7500, 3.0},
             {8750, 11.5}, {10000, 20.0}}) {
        SCOPED_TRACE(pt.position);
        EXPECT_NEAR(CustomSlider::valueOfPosition(pt.position), pt.value, 1e-9);
        EXPECT_EQ(CustomSlider::positionOfValue(pt.value), pt.position);
    }
    // Increasing everywhere, and a position survives the round trip.
    for (int p = 1; p <= 10000; ++p) {
        ASSERT_LT(CustomSlider::valueOfPosition(p - 1), CustomSlider::valueOfPosition(p)) << p;
        ASSERT_EQ(CustomSlider::positionOfValue(CustomSlider::valueOfPosition(p)), p) << p;
    }

    CustomSlider slider;
    QSignalSpy reports(&slider, &CustomSlider::valueChanged);
    EXPECT_EQ(slider.slider()->value(), 5000);
    slider.slider()->setValue(6000);
    slider.slider()->setValue(7000);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_NEAR(slider.spinBox()->value(), 2.4, 1e-9);
    emit slider.slider()->sliderReleased();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_NEAR(reports.at(0).at(0).toDouble(), 2.4, 1e-9);
    emit slider.slider()->sliderReleased(); // unmoved: the shown value again
    ASSERT_EQ(reports.count(), 2);
    EXPECT_NEAR(reports.at(1).at(0).toDouble(), 2.4, 1e-9);
    for (const Point& pt : std::vector<Point>{{5000, 0.0}, {10000, 20.0}, {0, -20.0}}) {
        slider.spinBox()->setValue(pt.value == 0.0 ? 0.01 : 0.0);
        reports.clear();
        slider.spinBox()->setValue(pt.value);
        EXPECT_EQ(slider.slider()->value(), pt.position);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_DOUBLE_EQ(reports.at(0).at(0).toDouble(), pt.value);
    }
    reports.clear();
    slider.setValue(25.0);
    EXPECT_EQ(slider.spinBox()->value(), 20.0);
    EXPECT_EQ(slider.slider()->value(), 10000);
    EXPECT_EQ(slider.value(), 20.0);
    slider.setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(slider.value(), 0.0);
    EXPECT_EQ(reports.count(), 0);
}

// The exposure panel's eyedropper rules on the worked samples: the black
// point sets the offset from the darkest non-zero component, the grey and
// white points the exposure; black samples change nothing. Each sample
// shows "Custom" and reaches the layer; Defaults resets the colours too.
TEST(SimplePanels, ExposureEyedropperSamples)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    using E = ExposureUI::Eyedropper;
    struct Sample {
        E which;
        float exposureBefore;
        QColor colour;
        float exposure, offset;
    };
    const std::vector<Sample> samples = {
        {E::Black, 0.0f, QColor(64, 128, 32), 0.0f, -32.0f / 255.0f},
        {E::Black, 0.0f, QColor(0, 200, 200), 0.0f, 0.0f},
        {E::Black, 0.0f, QColor(200, 0, 0), 0.0f, -0.5f},
        {E::Black, 1.0f, QColor(64, 64, 64), 1.0f, -0.5f},
        {E::White, 0.0f, QColor(128, 64, 0), 0.999f, 0.0f},
        {E::White, 0.0f, QColor(64, 0, 0), 2.075f, 0.0f},
        {E::White, 0.0f, QColor(255, 0, 0), 0.0f, 0.0f},
        {E::White, 3.0f, QColor(0, 0, 0), 3.0f, 0.0f},
        {E::White, 0.0f, QColor(1, 0, 0), 10.3659f, 0.0f}, // 14 * 255^0.1 - 14
        {E::Gray, 0.0f, QColor(100, 100, 100), -2.4707f, 0.0f},
        {E::Gray, 0.0f, QColor(128, 128, 128), -2.893f, 0.0f},
        {E::Gray, 0.0f, QColor(50, 50, 50), -1.285f, 0.0f},
        {E::Gray, 0.0f, QColor(10, 10, 10), 1.467f, 0.0f},
        {E::Gray, 3.0f, QColor(0, 0, 0), 3.0f, 0.0f},
    };
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.colour.name().toStdString() + " " + std::to_string(int(sample.which)));
        uint32_t id = 0;
        auto* adjustment = new Adjustment_Exposure;
        adjustment->params.exposition = sample.exposureBefore;
        WorkSpace::ptr_t ws = panelWorkspace(adjustment, id);
        std::unique_ptr<ExposureUI> panel(qobject_cast<ExposureUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
        ASSERT_TRUE(panel);
        panel->ApplySample(sample.which, sample.colour); // before start: ignored
        EXPECT_TRUE(ExposureUI::sPreset::IsEqual(panel->Working(), Adjustment_Exposure::sParams()));
        panel->start(ws.get());
        // No image window: the buttons stay off.
        panel->EyedropperButton(sample.which)->click();
        EXPECT_FALSE(panel->EyedropperButton(sample.which)->isChecked());
        panel->ApplySample(sample.which, sample.colour);
        EXPECT_NEAR(panel->Working().exposition, sample.exposure, 1e-3);
        EXPECT_NEAR(panel->Working().offset, sample.offset, 1e-6);
        EXPECT_EQ(panel->PresetsWidget()->CurrentKey(), QStringLiteral("Custom"));
        EXPECT_NEAR(panel->ExposureSlider()->value(), sample.exposure, 1e-3);
        const auto* edited = dynamic_cast<const Adjustment_Exposure*>(panel->EditedAdjustment());
        ASSERT_TRUE(edited);
        EXPECT_NEAR(edited->params.offset, sample.offset, 1e-6);
        // Defaults resets the sampled colour too.
        panel->OnRestoreDefaults();
        EXPECT_TRUE(ExposureUI::sPreset::IsEqual(panel->Working(), Adjustment_Exposure::sParams()));
        panel->accept(false);
        EXPECT_FALSE(ws->IsInTransaction());
    }
}

// Exposure presets: the three values round trip, the colours are neither
// written nor read, and stored values outside the panel's ranges or not
// numbers are held to the ranges or the defaults.
TEST(SimplePanels, ExposurePresetsClampStoredValues)
{
    struct Stored {
        QVariant exposition, offset, gamma;
        float exposure, off, gam;
    };
    for (const Stored& st : std::vector<Stored>{
             {1.5, -0.125, 2.5, 1.5f, -0.125f, 2.5f},
             {99.0, 7.0, 10.0, 20.0f, 0.5f, 9.99f},
             {-99.0, -7.0, 0.0, -20.0f, -0.5f, 0.01f},
             {QStringLiteral("nan"), QStringLiteral("x"), QVariant(), 0.0f, 0.0f, 1.0f},
         }) {
        SettingsMap map;
        {
            SettingsGroupRW group(&map, QString());
            if (st.exposition.isValid())
                group.setValue("exposition", st.exposition);
            if (st.offset.isValid())
                group.setValue("offset", st.offset);
            if (st.gamma.isValid())
                group.setValue("gamma", st.gamma);
        }
        ExposureUI::sPreset preset;
        preset.params.whitePoint = QColor(1, 2, 3);
        preset.Read(SettingsGroupRO(&map, QString()));
        EXPECT_FLOAT_EQ(preset.params.exposition, st.exposure);
        EXPECT_FLOAT_EQ(preset.params.offset, st.off);
        EXPECT_FLOAT_EQ(preset.params.gamma, st.gam);
        SettingsMap written;
        {
            SettingsGroupRW group(&written, QString());
            preset.Write(group);
        }
        EXPECT_EQ(written.allKeys().size(), 3);
        ExposureUI::sPreset back;
        back.Read(SettingsGroupRO(&written, QString()));
        EXPECT_FLOAT_EQ(back.params.exposition, st.exposure);
        EXPECT_FLOAT_EQ(back.params.gamma, st.gam);
        EXPECT_EQ(back.params.whitePoint, QColor(255, 255, 255));
        EXPECT_FALSE(back.IsEqual(&preset)); // the colours differ
    }
}

// The levels panel on an RGB document: the channel list, typed points
// moving the handles with the gamma kept, the input range's smallest width,
// the middle handle's gamma, the eyedroppers' rules, Defaults, Auto on the
// composite, and presets checked against the document's colour model.
TEST(SimplePanels, LevelsRangesEyedroppersAndPresets)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    uint32_t id = 0;
    WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_Levels, id);
    std::unique_ptr<Adj_LevelsUI> panel(qobject_cast<Adj_LevelsUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
    ASSERT_TRUE(panel);
    panel->start(ws.get());
    QComboBox* combo = panel->ChannelCombo();
    ASSERT_EQ(combo->count(), 4);
    const char* names[4] = {"RGB", "Red", "Green", "Blue"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(combo->itemText(i), QString::fromLatin1(names[i]));
        EXPECT_EQ(combo->itemData(i).toInt(), i == 0 ? 0 : i + 1);
    }
    EXPECT_EQ(panel->CurrentChannel(), 0);
    // An image without data empties the histograms; the next image is
    // counted (once): the composite under id 0 (the three channels'
    // samples together) and each colour channel, here two flat halves of
    // 10 and 200.
    panel->UpdateHistogram(nullptr);
    EXPECT_TRUE(panel->Histograms().empty());
    EXPECT_TRUE(panel->HistogramLabel()->pixmap(Qt::ReturnByValue).isNull());
    DataStorage::PixelPlane image(DataStorage::ChannelSet(0x1cu), -1, ISize{40, 10});
    for (int c : {2, 3, 4}) {
        const uint8_t darkSample = 10, lightSample = 200;
        image.channelForWrite(c)->fillRect(IRect{0, 0, 20, 10}, &darkSample);
        image.channelForWrite(c)->fillRect(IRect{20, 0, 40, 10}, &lightSample);
    }
    panel->UpdateHistogram(&image);
    std::vector<int> counted;
    for (const auto& h : panel->Histograms()) {
        counted.push_back(h.channelId());
        const int expected = h.channelId() == 0 ? 600 : 200;
        EXPECT_EQ(h.bins()[10], expected) << h.channelId();
        EXPECT_EQ(h.bins()[200], expected) << h.channelId();
    }
    std::sort(counted.begin(), counted.end());
    EXPECT_EQ(counted, (std::vector<int>{0, 2, 3, 4}));
    EXPECT_FALSE(panel->HistogramLabel()->pixmap(Qt::ReturnByValue).isNull());
    combo->setCurrentIndex(1);
    EXPECT_EQ(panel->CurrentChannel(), 2);
    EXPECT_FALSE(panel->HistogramLabel()->pixmap(Qt::ReturnByValue).isNull());
    combo->setCurrentIndex(0);
    // An empty map: Defaults does nothing, not even "Default".
    QSignalSpy updates(panel.get(), &AdjustmentPanel::DefferedUpdate);
    panel->SetCustomPreset();
    panel->OnRestoreDefaults();
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(panel->PresetsWidget()->CurrentKey(), QStringLiteral("Custom"));

    GUI::RangeGradientSlider* in = panel->InputSlider();
    panel->PointBox(0)->spinBox()->setValue(64);
    const float dark = 64.0f / 255.0f;
    EXPECT_FLOAT_EQ(panel->Working().at(0).SrcDark, dark);
    EXPECT_FLOAT_EQ(panel->Working().at(0).Gamma, 1.0f);
    EXPECT_NEAR(in->value(1), (dark + 1.0f) / 2.0f, 1e-6);
    EXPECT_EQ(panel->PresetsWidget()->CurrentKey(), QStringLiteral("Custom"));

    // The middle handle: the quarter point gives gamma 2, the black handle
    // 10, the white handle 0.1.
    struct Middle {
        float at;
        float gamma;
    };
    for (const Middle& m : std::vector<Middle>{{dark + 0.25f * (1.0f - dark), 2.0f}, {dark, 10.0f}, {1.0f, 0.1f}}) {
        emit in->valueChanged(1, m.at);
        EXPECT_NEAR(panel->Working().at(0).Gamma, m.gamma, 1e-5) << m.at;
    }
    EXPECT_NEAR(panel->GammaBox()->value(), 0.1, 1e-9);
    // The white handle dragged onto the black one stays 0.01 above it.
    emit in->valueChanged(2, dark);
    EXPECT_FLOAT_EQ(panel->Working().at(0).SrcLight, dark + 0.01f);
    // Output handles may cross, each kept 0.01 from where it was dragged.
    emit panel->OutputSlider()->valueChanged(1, 0.0f);
    EXPECT_FLOAT_EQ(panel->Working().at(0).DstLight, 0.01f);
    emit panel->OutputSlider()->valueChanged(0, 0.005f);
    EXPECT_FLOAT_EQ(panel->Working().at(0).DstDark, 0.005f - 0.01f);
    const auto* edited = dynamic_cast<const Adjustment_Levels*>(panel->EditedAdjustment());
    ASSERT_TRUE(edited);
    // The composite acts on channels that have entries: all three get one.
    EXPECT_EQ(edited->levels.size(), 4u);

    // Black eyedropper on (0.5, 0.2, 0.97): the composite back to identity,
    // each channel's black point with its white point 16/255 above it.
    using E = Adj_LevelsUI::Eyedropper;
    panel->ApplySample(E::Black, {{2, 0.5f}, {3, 0.2f}, {4, 0.97f}});
    EXPECT_TRUE(panel->Working().at(0).IsIdentity());
    const float blacks[3] = {0.5f, 0.2f, 239.0f / 255.0f};
    for (int c = 2; c <= 4; ++c) {
        EXPECT_FLOAT_EQ(panel->Working().at(c).SrcDark, blacks[c - 2]) << c;
        EXPECT_GE(panel->Working().at(c).SrcLight, blacks[c - 2] + 16.0f / 255.0f - 1e-6f) << c;
    }
    // White eyedropper: white points, never below 16/255.
    panel->ApplySample(E::White, {{2, 0.9f}, {3, 0.01f}, {4, 1.0f}});
    EXPECT_FLOAT_EQ(panel->Working().at(2).SrcLight, 0.9f);
    EXPECT_FLOAT_EQ(panel->Working().at(3).SrcLight, 16.0f / 255.0f);
    EXPECT_FLOAT_EQ(panel->Working().at(3).SrcDark, 0.0f);
    // Grey eyedropper: an equal grey on identity levels keeps gamma 1; a
    // sample on a channel whose range has no span is held to gamma 1 too.
    panel->OnRestoreDefaults();
    EXPECT_TRUE(panel->Working().empty());
    panel->ApplySample(E::Gray, {{2, 0.4f}, {3, 0.4f}, {4, 0.4f}});
    for (int c = 2; c <= 4; ++c)
        EXPECT_FLOAT_EQ(panel->Working().at(c).Gamma, 1.0f) << c;
    // A tinted grey: each channel's gamma takes its value to the common
    // grey T = sqrt(mean of squares), checked with the levels formula.
    panel->ApplySample(E::Gray, {{2, 0.3f}, {3, 0.5f}, {4, 0.6f}});
    const double target = std::sqrt((0.09 + 0.25 + 0.36) / 3.0);
    const double sampled[3] = {0.3, 0.5, 0.6};
    for (int c = 2; c <= 4; ++c)
        EXPECT_NEAR(std::pow(sampled[c - 2], 1.0 / panel->Working().at(c).Gamma), target, 1e-5) << c;
    panel->ApplySample(E::Gray, {{2, std::nanf("")}, {3, 0.5f}, {4, 0.5f}});
    for (int c = 2; c <= 4; ++c)
        EXPECT_TRUE(std::isfinite(panel->Working().at(c).Gamma)) << c;
    {
        // Stored levels whose output range has no span: the grey sample
        // leaves gamma 1 there instead of dividing by zero.
        auto* flat = new Adj_LevelsUI::sPreset;
        flat->ColorSpace = 2;
        flat->levels[2].DstDark = 0.5f;
        flat->levels[2].DstLight = 0.5f;
        flat->levels[3].SrcDark = 0.3f;
        flat->levels[3].SrcLight = 0.3f;
        panel->PresetsWidget()->Store()->SetPreset(QStringLiteral("Flat"), Presets::Preset::ptr_t(flat));
        QMetaObject::invokeMethod(panel.get(), "Preset_Activated", Q_ARG(QString, QStringLiteral("Flat")));
        EXPECT_FLOAT_EQ(panel->Working().at(2).DstLight, 0.5f);
        panel->ApplySample(E::Gray, {{2, 0.3f}, {3, 0.5f}, {4, 0.6f}});
        EXPECT_FLOAT_EQ(panel->Working().at(2).Gamma, 1.0f);
        EXPECT_FLOAT_EQ(panel->Working().at(3).Gamma, 1.0f);
        EXPECT_NE(panel->Working().at(4).Gamma, 1.0f);
        panel->PresetsWidget()->Store()->RemovePreset(QStringLiteral("Flat"));
    }

    // Auto on the composite changes channel entries only.
    const int shownDark = panel->PointBox(0)->value();
    panel->AutoButton()->click();
    EXPECT_EQ(panel->PointBox(0)->value(), shownDark);

    // Presets: only entries that are not identity, with the colour model;
    // identity levels only give ColorSpace 0, which no RGB document takes.
    Presets::Preset::ptr_t made;
    QMetaObject::invokeMethod(panel.get(), "Preset_GetParams", Q_ARG(Pelor::Document::Presets::Preset::ptr_t&, made));
    const auto* preset = dynamic_cast<const Adj_LevelsUI::sPreset*>(made.get());
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->ColorSpace, 2);
    for (const auto& entry : preset->levels)
        EXPECT_FALSE(entry.second.IsIdentity()) << entry.first;
    Adj_LevelsUI::sPreset cmyk;
    cmyk.ColorSpace = 3;
    cmyk.levels[5].SrcDark = 0.5f;
    Adj_LevelsUI::sPreset identity;
    bool valid = true;
    QMetaObject::invokeMethod(panel.get(), "Preset_Validate", Q_ARG(bool, true),
                              Q_ARG(const Pelor::Document::Presets::Preset*, &cmyk), Q_ARG(bool&, valid));
    EXPECT_FALSE(valid);
    valid = true;
    QMetaObject::invokeMethod(panel.get(), "Preset_Validate", Q_ARG(bool, true),
                              Q_ARG(const Pelor::Document::Presets::Preset*, &identity), Q_ARG(bool&, valid));
    EXPECT_FALSE(valid);
    valid = true;
    QMetaObject::invokeMethod(panel.get(), "Preset_Validate", Q_ARG(bool, true),
                              Q_ARG(const Pelor::Document::Presets::Preset*, preset), Q_ARG(bool&, valid));
    EXPECT_TRUE(valid);
    panel->accept(false);
    EXPECT_FALSE(ws->IsInTransaction());
    EXPECT_TRUE(dynamic_cast<const Adjustment_Levels*>(
                    qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(id).get())->GetAdjustment().get())
                    ->levels.empty());
}

// The levels preset's stored form: "ColorSpace" then the channels; a preset
// without a colour model reads no levels; a damaged channel group is
// skipped alone and an old gamma of 10 reads as 9.99.
TEST(SimplePanels, LevelsPresetsStoredForm)
{
    Adj_LevelsUI::sPreset preset;
    preset.ColorSpace = 2;
    preset.levels[2].SrcDark = 0.25f;
    preset.levels[3].Gamma = 2.5f;
    preset.levels[4] = Adjustment_Levels::sChannelParams(); // identity: not written
    SettingsMap map;
    {
        SettingsGroupRW group(&map, QString());
        preset.Write(group);
    }
    EXPECT_EQ(map.value("ColorSpace").toInt(), 2);
    EXPECT_FALSE(map.contains("Channels/Blue/SrcDark"));
    Adj_LevelsUI::sPreset back;
    back.Read(SettingsGroupRO(&map, QString()));
    EXPECT_TRUE(back.IsEqual(&preset) == false); // the identity entry is gone
    EXPECT_EQ(back.levels.size(), 2u);
    EXPECT_FLOAT_EQ(back.levels.at(2).SrcDark, 0.25f);
    EXPECT_FLOAT_EQ(back.levels.at(3).Gamma, 2.5f);
    map.setValue("Channels/Green/Gamma", 10.0);
    map.setValue("Channels/Red/SrcLight", QStringLiteral("nan"));
    back.Read(SettingsGroupRO(&map, QString()));
    EXPECT_EQ(back.levels.count(2), 0u);
    EXPECT_FLOAT_EQ(back.levels.at(3).Gamma, 9.99f);
    map.setValue("ColorSpace", 0);
    back.Read(SettingsGroupRO(&map, QString()));
    EXPECT_TRUE(back.levels.empty());
    EXPECT_TRUE(back.IsDefault());
}

// NormalizeLevels: a composite that is not identity spreads identity
// entries to the set's channels; otherwise identity entries go.
TEST(SimplePanels, NormalizeLevelsTable)
{
    using Map = Adjustment_Levels::ChannelLevels;
    Adjustment_Levels::sChannelParams moved;
    moved.SrcDark = 0.2f;
    const Adjustment_Levels::sChannelParams same;
    struct Case {
        const char* name;
        uint32_t channels;
        Map in;
        std::vector<int> ids;
    };
    const std::vector<Case> cases = {
        {"empty set", 0, {{0, same}, {2, same}}, {0, 2}},
        {"composite spreads", 0x1c, {{0, moved}, {3, moved}}, {0, 2, 3, 4}},
        {"identity composite goes", 0x1c, {{0, same}, {2, moved}, {3, same}}, {2}},
        {"all identity", 0x1c, {{2, same}, {4, same}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Map levels = c.in;
        NormalizeLevels(DataStorage::ChannelSet(c.channels), levels);
        std::vector<int> ids;
        for (const auto& e : levels)
            ids.push_back(e.first);
        EXPECT_EQ(ids, c.ids);
        if (levels.count(3) && c.in.count(3)) {
            EXPECT_TRUE(levels.at(3).IsNear(c.in.at(3)));
        }
    }
}

// A panel closing over presets that cannot be saved says so and keeps them
// for a later save.
// The curves panel: channel list and curves by colour model, edits of the
// composite reaching every channel, the range slider, pen mode, the four
// eyedroppers' worked samples, the automatic correction, and no command for
// curves that end as identity.
TEST(SimplePanels, CurvesChannelsEditingAndEyedroppers)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    auto withModel = [](WorkSpace::ptr_t& ws, uint32_t model) {
        DocumentData::ptr_t doc(ws->GetDocument());
        doc.Detach();
        doc->SetChannels(DataStorage::ChannelSet(model));
        NamedDocumentList list;
        list.documents = {{doc, QString()}};
        ws->SetDocuments(list, QString(), 1);
    };
    auto openCurves = [](WorkSpace::ptr_t& ws, uint32_t id) {
        return std::unique_ptr<Adj_CurvesUI>(
            qobject_cast<Adj_CurvesUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
    };
    // Channel lists, curve colours, the gradient bar and the grey eyedropper.
    struct ModelCase {
        uint32_t channels;
        std::vector<std::pair<const char*, int>> items;
        bool inverted, grey;
    };
    const std::vector<ModelCase> models = {
        {0x1cu | 0x2000u, {{"RGB", 0}, {"Red", 2}, {"Green", 3}, {"Blue", 4}}, false, true},
        {0x1e0u, {{"CMYK", 0}, {"Cyan", 5}, {"Magenta", 6}, {"Yellow", 7}, {"Black", 8}}, true, true},
        {0xe00u, {{"L", 9}, {"A", 10}, {"B", 11}}, false, false},
        {0x2u, {{"Gray", 1}}, false, false},
    };
    for (const ModelCase& m : models) {
        SCOPED_TRACE(m.channels);
        uint32_t id = 0;
        WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_Curves, id);
        withModel(ws, m.channels);
        auto panel = openCurves(ws, id);
        ASSERT_TRUE(panel);
        panel->start(ws.get());
        ASSERT_EQ(panel->ChannelCombo()->count(), int(m.items.size()));
        for (int i = 0; i < int(m.items.size()); ++i) {
            EXPECT_EQ(panel->ChannelCombo()->itemText(i), QString::fromLatin1(m.items[size_t(i)].first));
            EXPECT_EQ(panel->ChannelCombo()->itemData(i).toInt(), m.items[size_t(i)].second);
        }
        EXPECT_EQ(panel->CurveBox()->CurveCount(), int(m.items.size()));
        EXPECT_EQ(panel->CurrentChannel(), m.items.front().second);
        EXPECT_EQ(panel->CurveBox()->CurrentCurve(), 0);
        EXPECT_EQ(panel->CurveBox()->PointShape(), 2);
        EXPECT_EQ(panel->GradientBar()->IsInverted(), m.inverted);
        EXPECT_EQ(panel->EyedropperButton(Adj_CurvesUI::Eyedropper::Gray)->isEnabled(), m.grey);
        if (m.channels & 0x1cu) {
            EXPECT_EQ(panel->CurveBox()->GetCurve(0).pen.color(), QColor(Qt::black));
            EXPECT_EQ(panel->CurveBox()->GetCurve(1).pen.color(), QColor::fromRgbF(0.9, 0.1, 0.0));
            EXPECT_EQ(panel->CurveBox()->GetCurve(3).pen.color(), QColor::fromRgbF(0.0, 0.0, 1.0));
        }
        panel->accept(false);
    }

    uint32_t id = 0;
    WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_Curves, id);
    auto edited = [&] {
        return dynamic_cast<const Adjustment_Curves&>(
                   *qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(id).get())->GetAdjustment())
            .curves;
    };
    auto panel = openCurves(ws, id);
    Commands commands;
    recordCommands(*panel, commands);
    panel->start(ws.get());
    GUI::CurvesWidget* box = panel->CurveBox();
    // A composite curve is applied to every channel: entries for all; back
    // to identity, they all go.
    box->SetPointAt(0.5f, 0.75f);
    EXPECT_EQ(edited().size(), 4u);
    EXPECT_TRUE(edited().at(2).IsIdentity());
    box->SetPoints(0, {});
    EXPECT_TRUE(edited().empty());
    EXPECT_TRUE(panel->Working().at(0).IsIdentity());

    // The red channel: its curve current, the hidden identity ones.
    panel->ChannelCombo()->setCurrentIndex(1);
    EXPECT_EQ(panel->CurrentChannel(), 2);
    EXPECT_EQ(box->CurrentCurve(), 1);
    box->SetPointAt(0.5f, 0.3f);
    EXPECT_TRUE(box->GetCurve(1).visible);
    EXPECT_FALSE(box->GetCurve(2).visible);
    panel->ChannelCombo()->setCurrentIndex(2);
    EXPECT_TRUE(box->GetCurve(1).visible); // not identity: still shown
    EXPECT_TRUE(box->GetCurve(2).visible); // current
    EXPECT_FALSE(box->GetCurve(3).visible);
    panel->ChannelCombo()->setCurrentIndex(1);
    // The black handle stops 0.01 before the second point.
    GUI::RangeGradientSlider* slider = panel->RangeSlider();
    ASSERT_EQ(slider->count(), 2);
    emit slider->valueChanged(0, 0.9f);
    EXPECT_FLOAT_EQ(slider->value(0), 0.49f);
    EXPECT_FLOAT_EQ(panel->Working().at(2).Points.front().X, 0.49f);
    EXPECT_FLOAT_EQ(edited().at(2).Points.front().X, 0.49f);

    // Pen mode: samples stored, the spline controls off; back to spline the
    // drawn curve is fitted.
    panel->PenModeButton()->click();
    EXPECT_FALSE(panel->Working().at(2).SplineMode);
    EXPECT_EQ(panel->Working().at(2).Samples.size(), size_t(box->DrawingSize().width()));
    EXPECT_TRUE(panel->SmoothButton()->isEnabled());
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->count(), 0);
    EXPECT_FALSE(panel->EyedropperButton(Adj_CurvesUI::Eyedropper::Black)->isEnabled());
    panel->PenModeButton()->click(); // the pair acts as radio buttons
    EXPECT_TRUE(panel->PenModeButton()->isChecked());
    panel->SplineModeButton()->click();
    EXPECT_TRUE(panel->Working().at(2).SplineMode);
    EXPECT_GE(panel->Working().at(2).Points.size(), 2u);
    EXPECT_EQ(slider->count(), 2);

    // Eyedroppers on RGB (worked samples): black, then white on the same red.
    panel->ChannelCombo()->setCurrentIndex(0);
    panel->ApplySample(Adj_CurvesUI::Eyedropper::Black, {{2, 0.2f}, {3, 0.5f}, {4, 0.95f}});
    const auto pointsOf = [&](int channel) { return panel->Working().at(channel).Points; };
    using P = CurveSpline::Point;
    EXPECT_EQ(pointsOf(0), (std::vector<P>{{0.0f, 0.0f}, {1.0f, 1.0f}}));
    EXPECT_EQ(pointsOf(2), (std::vector<P>{{0.2f, 0.0f}, {1.0f, 1.0f}}));
    EXPECT_EQ(pointsOf(3), (std::vector<P>{{0.5f, 0.0f}, {1.0f, 1.0f}}));
    EXPECT_EQ(pointsOf(4), (std::vector<P>{{0.937f, 0.0f}, {1.0f, 1.0f}}));
    panel->ApplySample(Adj_CurvesUI::Eyedropper::White, {{2, 0.2f}, {3, 0.5f}, {4, 0.95f}});
    EXPECT_FLOAT_EQ(pointsOf(2)[0].X, 0.2f - 0.063f);
    EXPECT_FLOAT_EQ(pointsOf(2)[1].X, 0.2f);
    // Grey on an even sample: the middle point (0.5, 0.5) on each channel.
    box->SetPoints(0, {});
    panel->OnRestoreDefaults();
    EXPECT_TRUE(panel->Working().empty());
    panel->ApplySample(Adj_CurvesUI::Eyedropper::Gray, {{2, 0.4f}, {3, 0.4f}, {4, 0.4f}});
    for (int channel : {2, 3, 4}) {
        ASSERT_EQ(pointsOf(channel).size(), 3u) << channel;
        EXPECT_NEAR(pointsOf(channel)[1].X, 0.5f, 1e-6f);
        EXPECT_FLOAT_EQ(pointsOf(channel)[1].Y, 0.5f);
    }
    // Grey on an uneven one: x = 2^(log2(s) / -log2(t)), t the RMS.
    panel->OnRestoreDefaults();
    panel->ApplySample(Adj_CurvesUI::Eyedropper::Gray, {{2, 0.6f}, {3, 0.3f}, {4, 0.2f}});
    const double t = std::sqrt((0.36 + 0.09 + 0.04) / 3.0);
    EXPECT_NEAR(pointsOf(2)[1].X, std::pow(2.0, std::log2(0.6) / -std::log2(t)), 1e-5);
    EXPECT_NEAR(pointsOf(4)[1].X, std::pow(2.0, std::log2(0.2) / -std::log2(t)), 1e-5);
    // Add point on the composite at the RMS tone, dragged up by half the
    // viewport, then past the top (removed) and back.
    panel->OnRestoreDefaults();
    panel->ApplySample(Adj_CurvesUI::Eyedropper::AddPoint, {{2, 0.3f}, {3, 0.4f}, {4, 0.5f}});
    const float x = std::sqrt((0.09f + 0.16f + 0.25f) / 3.0f);
    ASSERT_EQ(pointsOf(0).size(), 3u);
    EXPECT_NEAR(pointsOf(0)[1].X, x, 1e-6f);
    EXPECT_NEAR(pointsOf(0)[1].Y, x, 1.0f / 255.0f);
    const float y0 = pointsOf(0)[1].Y;
    panel->DragAddedPoint(-100, 200);
    EXPECT_NEAR(pointsOf(0)[1].Y, y0 + 0.5f, 1e-6f);
    panel->DragAddedPoint(-200, 200);
    EXPECT_EQ(pointsOf(0).size(), 2u);
    panel->DragAddedPoint(0, 200);
    EXPECT_EQ(pointsOf(0).size(), 3u);

    // Auto: one straight curve per channel from the automatic levels.
    panel->AutoButton()->click();
    Adjustment_Levels::ChannelLevels levels;
    sACCParams options;
    SettingsMap none;
    ReadACCParams(SettingsGroupRO(&none, QString()), options);
    ComputeAutoLevels(options, panel->ColourChannels(), panel->Histograms(), levels);
    ASSERT_EQ(panel->Working().size(), levels.size());
    for (const auto& [channel, p] : levels)
        EXPECT_EQ(pointsOf(channel), (std::vector<P>{{p.SrcDark, p.DstDark}, {p.SrcLight, p.DstLight}})) << channel;

    // Identity curves only: no command even when recording.
    panel->OnRestoreDefaults();
    panel->ApplySample(Adj_CurvesUI::Eyedropper::Black, {{2, 0.0f}, {3, 0.0f}, {4, 0.0f}});
    panel->ApplySample(Adj_CurvesUI::Eyedropper::White, {{2, 1.0f}, {3, 1.0f}, {4, 1.0f}});
    panel->accept(true);
    EXPECT_EQ(commands.count, 0);
    EXPECT_FALSE(ws->IsInTransaction());
    EXPECT_TRUE(edited().empty());
}

// Curves presets: an all-identity preset is stored with "ColorSpace" 0 and
// refused on any image; a preset of another model is refused; the stored
// form reads back.
TEST(SimplePanels, CurvesPresetsStoredForm)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    uint32_t id = 0;
    WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_Curves, id);
    std::unique_ptr<Adj_CurvesUI> panel(
        qobject_cast<Adj_CurvesUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
    panel->start(ws.get());
    Presets::Preset::ptr_t preset;
    QMetaObject::invokeMethod(panel.get(), "Preset_GetParams", Q_ARG(Pelor::Document::Presets::Preset::ptr_t&, preset));
    ASSERT_TRUE(preset);
    EXPECT_EQ(dynamic_cast<const Adj_CurvesUI::sPreset&>(*preset).ColorSpace, 0);
    bool valid = true;
    QMetaObject::invokeMethod(panel.get(), "Preset_Validate", Q_ARG(bool, true),
                              Q_ARG(const Pelor::Document::Presets::Preset*, preset.get()), Q_ARG(bool&, valid));
    EXPECT_FALSE(valid);
    panel->CurveBox()->SetPointAt(0.25f, 0.5f);
    QMetaObject::invokeMethod(panel.get(), "Preset_GetParams", Q_ARG(Pelor::Document::Presets::Preset::ptr_t&, preset));
    const auto& made = dynamic_cast<const Adj_CurvesUI::sPreset&>(*preset);
    EXPECT_EQ(made.ColorSpace, 2);
    EXPECT_EQ(made.curves.size(), 1u); // the composite; identity channels dropped
    valid = true;
    QMetaObject::invokeMethod(panel.get(), "Preset_Validate", Q_ARG(bool, true),
                              Q_ARG(const Pelor::Document::Presets::Preset*, preset.get()), Q_ARG(bool&, valid));
    EXPECT_TRUE(valid);
    SettingsMap stored;
    {
        SettingsGroupRW group(&stored, QString());
        made.Write(group);
    }
    EXPECT_EQ(stored.value(QStringLiteral("ColorSpace")).toInt(), 2);
    Adj_CurvesUI::sPreset back;
    back.Read(SettingsGroupRO(&stored, QString()));
    EXPECT_TRUE(back.IsEqual(&made));
    stored.setValue(QStringLiteral("ColorSpace"), 4); // made for Lab
    back.Read(SettingsGroupRO(&stored, QString()));
    valid = true;
    QMetaObject::invokeMethod(panel.get(), "Preset_Validate", Q_ARG(bool, true),
                              Q_ARG(const Pelor::Document::Presets::Preset*, &back), Q_ARG(bool&, valid));
    EXPECT_FALSE(valid);
    panel->accept(false);
}

// The hue/saturation panel: the range the panel opens on, the range slider's
// positions from the stored bounds and back, Master without bounds,
// Colorize, changes below the tolerance, and the groove colours.
TEST(SimplePanels, HueSaturationRangesAndColorize)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    auto open = [](WorkSpace::ptr_t& ws, uint32_t id) {
        return std::unique_ptr<Adj_HueSaturationUI>(
            qobject_cast<Adj_HueSaturationUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
    };
    struct RangeCase {
        int range;
        std::array<float, 4> positions;
    };
    const std::vector<RangeCase> ranges = {
        {5, {{195.0f / 360, 225.0f / 360, 255.0f / 360, 285.0f / 360}}},
        {1, {{0.875f, 0.9583333f, 0.0416667f, 0.125f}}},
    };
    for (const RangeCase& c : ranges) {
        SCOPED_TRACE(c.range);
        auto* adjustment = new Adjustment_HueSaturation;
        adjustment->params.ranges[c.range].Lightness = -0.3f;
        uint32_t id = 0;
        WorkSpace::ptr_t ws = panelWorkspace(adjustment, id);
        auto panel = open(ws, id);
        panel->start(ws.get());
        EXPECT_EQ(panel->CurrentRange(), c.range);
        EXPECT_EQ(panel->RangeCombo()->currentData().toInt(), c.range);
        EXPECT_TRUE(panel->RangeSlider()->isActive());
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(panel->RangeSlider()->positions()[size_t(i)], c.positions[size_t(i)], 1e-5f) << i;
        EXPECT_EQ(panel->Slider(2, false)->value(), -30);
        // The slider's positions go back as bounds: 0 is -pi, 1 is pi.
        panel->RangeSlider()->setPositions(0.0f, 0.25f, 0.5f, 1.0f);
        emit panel->RangeSlider()->valueChanged();
        const HueRange& r = panel->Working().ranges[c.range];
        EXPECT_FLOAT_EQ(r.pH0, float(-M_PI));
        EXPECT_FLOAT_EQ(r.pH1, float(-M_PI / 2));
        EXPECT_NEAR(r.pH2, 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(r.pH3, float(M_PI));
        EXPECT_EQ(panel->PresetsWidget()->CurrentKey(), QStringLiteral("Custom"));
        // Defaults keep the range.
        panel->OnRestoreDefaults();
        EXPECT_EQ(panel->CurrentRange(), c.range);
        panel->accept(false);
    }

    uint32_t id = 0;
    WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_HueSaturation, id);
    auto panel = open(ws, id);
    panel->start(ws.get());
    QSignalSpy updates(panel.get(), &AdjustmentPanel::DefferedUpdate);
    // Master: no bounds to edit.
    EXPECT_EQ(panel->CurrentRange(), 0);
    EXPECT_FALSE(panel->RangeSlider()->isActive());
    emit panel->RangeSlider()->valueChanged();
    EXPECT_EQ(updates.count(), 0);
    // Hue in degrees to radians; the same value again is no change.
    panel->Slider(0, false)->setValue(90);
    EXPECT_FLOAT_EQ(panel->Working().ranges[0].Hue, float(M_PI / 2));
    EXPECT_EQ(updates.count(), 1);
    panel->RangeCombo()->setCurrentIndex(3);
    EXPECT_EQ(panel->CurrentRange(), 3);
    EXPECT_TRUE(panel->RangeSlider()->isActive());
    EXPECT_EQ(panel->Slider(0, false)->value(), 0);
    EXPECT_EQ(updates.count(), 1); // choosing a range changes nothing
    // Colorize: the other sliders, the combo off, the range kept.
    panel->ColorizeBox()->click();
    EXPECT_TRUE(panel->Working().Colorize);
    EXPECT_FALSE(panel->RangeCombo()->isEnabled());
    EXPECT_TRUE(panel->Slider(0, false)->isHidden());
    EXPECT_FALSE(panel->Slider(0, true)->isHidden());
    EXPECT_EQ(panel->CurrentRange(), 3);
    panel->Slider(0, true)->setValue(360);
    EXPECT_FLOAT_EQ(panel->Working().HueColorize, 3.6f);
    panel->Slider(1, true)->setValue(80);
    EXPECT_FLOAT_EQ(panel->Working().SaturationColorize, 0.8f);
    const int before = updates.count();
    panel->Slider(1, true)->setValue(80);
    EXPECT_EQ(updates.count(), before);
    EXPECT_FALSE(panel->ResultStrip()->pixmap(Qt::ReturnByValue).isNull());
    // A preset whose only change is in the greens opens on them.
    panel->ColorizeBox()->click();
    Presets* store = panel->PresetsWidget()->Store();
    auto* greens = new Adj_HueSaturationUI::sPreset;
    greens->params.ranges[3].Saturation = 0.5f;
    store->SetPreset(QStringLiteral("Greens only"), Presets::Preset::ptr_t(greens));
    QMetaObject::invokeMethod(panel.get(), "Preset_Activated", Q_ARG(QString, QStringLiteral("Greens only")));
    EXPECT_EQ(panel->CurrentRange(), 3);
    EXPECT_EQ(panel->Slider(1, false)->value(), 50);
    store->RemovePreset(QStringLiteral("Greens only"));
    panel->accept(false);

    // The groove colour of a hue: the ramps of the hue circle.
    struct Groove {
        int degrees;
        QColor colour;
    };
    for (const Groove& g : std::vector<Groove>{{0, {255, 0, 0}},
                                                {30, {255, 127, 0}},
                                                {60, {255, 255, 0}},
                                                {90, {127, 255, 0}},
                                                {180, {0, 255, 255}},
                                                {270, {127, 0, 255}},
                                                {330, {255, 0, 127}},
                                                {360, {255, 0, 0}},
                                                {720, {255, 0, 0}},
                                                {450, {127, 255, 0}}})
        EXPECT_EQ(HueGrooveColor(g.degrees), g.colour) << g.degrees;
}

// The hue range slider: pushing neighbours round the circle, wrapping, and
// one report at release of a drag.
TEST(SimplePanels, HueRangeSliderPushesAndReports)
{
    Pelor::Test::widgetApplication();
    GUI::HueSaturationSlider slider;
    slider.resize(400, 8);
    slider.show();
    QApplication::processEvents();
    slider.setPositions(0.2f, 0.3f, 0.5f, 0.7f);
    slider.pushMove(1, 0.25f, 5); // 1 to 0.55 pushes 2 to 0.56
    EXPECT_FLOAT_EQ(slider.positions()[1], 0.55f);
    EXPECT_FLOAT_EQ(slider.positions()[2], 0.56f);
    EXPECT_FLOAT_EQ(slider.positions()[3], 0.7f);
    slider.pushMove(3, 0.5f, 5); // past 1: wraps, pushing 0
    EXPECT_NEAR(slider.positions()[3], 0.2f, 1e-6f);
    EXPECT_NEAR(slider.positions()[0], 0.21f, 1e-6f);
    slider.setPositions(0.4f, 0.4f, 0.6f, 0.8f); // equal: a full turn apart
    slider.pushMove(0, 0.05f, 5);
    EXPECT_FLOAT_EQ(slider.positions()[0], 0.45f);
    EXPECT_FLOAT_EQ(slider.positions()[1], 0.4f);

    // Drag handle 2 right by 40 pixels: one report at release; a release
    // without a move reports nothing.
    slider.setPositions(0.2f, 0.3f, 0.5f, 0.7f);
    QSignalSpy reports(&slider, &GUI::HueSaturationSlider::valueChanged);
    auto send = [&](QEvent::Type type, int x, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(x, 4), QPointF(x, 4), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &e);
    };
    send(QEvent::MouseButtonPress, 200, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 200, Qt::NoButton);
    EXPECT_EQ(reports.count(), 0);
    send(QEvent::MouseButtonPress, 200, Qt::LeftButton);
    send(QEvent::MouseMove, 220, Qt::LeftButton);
    send(QEvent::MouseMove, 240, Qt::LeftButton);
    EXPECT_EQ(reports.count(), 0);
    send(QEvent::MouseButtonRelease, 240, Qt::NoButton);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_FLOAT_EQ(slider.positions()[2], 0.6f);
    EXPECT_FLOAT_EQ(slider.positions()[1], 0.3f);
    // The band moves all four.
    send(QEvent::MouseButtonPress, 160, Qt::LeftButton);
    send(QEvent::MouseMove, 120, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 120, Qt::NoButton);
    EXPECT_NEAR(slider.positions()[0], 0.1f, 1e-6f);
    EXPECT_NEAR(slider.positions()[3], 0.6f, 1e-6f);
    // Inactive: presses are ignored.
    slider.deactivate();
    send(QEvent::MouseButtonPress, 160, Qt::LeftButton);
    send(QEvent::MouseMove, 300, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 300, Qt::NoButton);
    EXPECT_NEAR(slider.positions()[0], 0.1f, 1e-6f);
}

// The selective colour panel: the shown range is the panel's own, a slider
// rewrites its range's four amounts and the one flag, stored amounts show
// truncated, and whole percents go round unchanged.
TEST(SimplePanels, SelectiveColourRangesAndAmounts)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    auto* adjustment = new Adjustment_SelectiveColor;
    adjustment->params.ranges[4].magenta = -0.999f;
    adjustment->params.ranges[4].yellow = 0.005f;
    adjustment->params.ranges[4].black = 0.257f;
    uint32_t id = 0;
    WorkSpace::ptr_t ws = panelWorkspace(adjustment, id);
    std::unique_ptr<SelectiveColorUI> panel(
        qobject_cast<SelectiveColorUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
    panel->start(ws.get());
    EXPECT_EQ(panel->PresetsWidget()->CurrentKey(), QStringLiteral("Custom"));
    ASSERT_EQ(panel->ToneCombo()->count(), 9);
    EXPECT_EQ(panel->ToneCombo()->itemText(8), QStringLiteral("Blacks"));
    QSignalSpy updates(panel.get(), &AdjustmentPanel::DefferedUpdate);
    // Choosing a range touches nothing else.
    panel->ToneCombo()->setCurrentIndex(4);
    EXPECT_EQ(panel->CurrentRange(), 4);
    EXPECT_EQ(panel->Slider(1)->value(), -99);
    EXPECT_EQ(panel->Slider(2)->value(), 0);
    EXPECT_EQ(panel->Slider(3)->value(), 25);
    panel->ToneCombo()->setCurrentIndex(0);
    panel->ToneCombo()->setCurrentIndex(4);
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(panel->PresetsWidget()->CurrentKey(), QStringLiteral("Custom"));
    EXPECT_FLOAT_EQ(panel->Working().ranges[4].black, 0.257f);
    // One slider rewrites all four amounts of the range.
    panel->Slider(0)->setValue(10);
    EXPECT_EQ(updates.count(), 1);
    EXPECT_FLOAT_EQ(panel->Working().ranges[4].cyan, 0.1f);
    EXPECT_FLOAT_EQ(panel->Working().ranges[4].magenta, -0.99f);
    EXPECT_FLOAT_EQ(panel->Working().ranges[4].black, 0.25f);
    // One flag for every range.
    panel->RelativeBox()->click();
    EXPECT_FALSE(panel->Working().relative);
    EXPECT_EQ(updates.count(), 2);
    // Defaults keep the shown range; retranslating shows the reds again.
    panel->OnRestoreDefaults();
    EXPECT_EQ(panel->CurrentRange(), 4);
    EXPECT_TRUE(panel->Working().relative);
    panel->retranslate();
    EXPECT_EQ(panel->ToneCombo()->currentIndex(), 0);
    EXPECT_EQ(panel->CurrentRange(), 0);
    // Every whole percent goes slider -> amount -> slider unchanged.
    for (int v = -100; v <= 100; ++v) {
        panel->Slider(2)->setValue(v);
        panel->ToneCombo()->setCurrentIndex(1);
        panel->ToneCombo()->setCurrentIndex(0);
        ASSERT_EQ(panel->Slider(2)->value(), v);
    }
    panel->accept(false);
}

// The gradient map panels: stored values the widgets round are shown, not
// written back; the colour model changes the captions and keeps the bounds;
// seeds come from the panel's own generator (glibc's sequence from seed 1);
// the reverse button and "Defaults" of the solid panel.
TEST(SimplePanels, GradientMapPanels)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    {
        auto* adjustment = new Adjustment_GradientMapNoise;
        adjustment->params.Roughness = 37.5f;
        adjustment->params.Seed = 5000;
        adjustment->params.ColorModelType = 5;
        adjustment->params.Channel2Min = 0.25f;
        uint32_t id = 0;
        WorkSpace::ptr_t ws = panelWorkspace(adjustment, id);
        std::unique_ptr<GradientMapNoiseUI> panel(
            qobject_cast<GradientMapNoiseUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
        Commands commands;
        recordCommands(*panel, commands);
        panel->start(ws.get());
        EXPECT_EQ(panel->Roughness()->value(), 38);
        EXPECT_EQ(panel->SeedBox()->value(), 1000);
        EXPECT_EQ(panel->ModelCombo()->currentIndex(), 0);
        EXPECT_FLOAT_EQ(panel->Working().Roughness, 37.5f);
        EXPECT_EQ(panel->Working().Seed, 5000);
        EXPECT_EQ(panel->Working().ColorModelType, 5u);
        EXPECT_EQ(panel->Channel(1)->values(), std::make_pair(25, 100));
        // Lab: the captions follow, the bounds stay.
        emit panel->ModelCombo()->activated(2);
        EXPECT_EQ(panel->Working().ColorModelType, 2u);
        EXPECT_EQ(panel->Channel(0)->text(), QStringLiteral("L:"));
        EXPECT_EQ(panel->Channel(2)->text(), QStringLiteral("B:"));
        EXPECT_FLOAT_EQ(panel->Working().Channel2Min, 0.25f);
        emit panel->ModelCombo()->activated(0);
        EXPECT_EQ(panel->Channel(1)->text(), QStringLiteral("G:"));
        // Random seeds: glibc's rand() from seed 1 (1804289383, 846930886,
        // 1681692777), taken modulo 1000 plus 1.
        for (int expected : {384, 887, 778}) {
            panel->SeedButton()->click();
            EXPECT_EQ(panel->Working().Seed, expected);
            EXPECT_EQ(panel->SeedBox()->value(), expected);
        }
        emit panel->Channel(0)->valueChanged(10, 60);
        EXPECT_FLOAT_EQ(panel->Working().Channel1Min, 0.1f);
        EXPECT_FLOAT_EQ(panel->Working().Channel1Max, 0.6f);
        panel->DitheringBox()->click();
        EXPECT_TRUE(panel->Working().Dithering);
        panel->accept(false);
        EXPECT_EQ(commands.count, 0);
        // Untouched, the rounded roughness is no change.
        std::unique_ptr<GradientMapNoiseUI> again(
            qobject_cast<GradientMapNoiseUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
        recordCommands(*again, commands);
        again->start(ws.get());
        again->accept(true);
        EXPECT_EQ(commands.count, 0);
    }
    {
        uint32_t id = 0;
        WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_GradientMapSolid, id);
        std::unique_ptr<GradientMapSolidUI> panel(
            qobject_cast<GradientMapSolidUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
        panel->start(ws.get());
        QSignalSpy updates(panel.get(), &AdjustmentPanel::DefferedUpdate);
        // "Defaults" on the defaults still names "Default" and updates.
        panel->OnRestoreDefaults();
        EXPECT_EQ(updates.count(), 1);
        EXPECT_EQ(panel->PresetsWidget()->CurrentKey(), QStringLiteral("Default"));
        // Reverse: white at 0, black at 1; twice gives the default back.
        panel->ReverseButton()->click();
        const auto& points = panel->Working().gradient.points;
        ASSERT_EQ(points.size(), 2u);
        EXPECT_FLOAT_EQ(points[0].position, 0.0f);
        EXPECT_EQ(points[0].color.toQColor(), QColor(Qt::white));
        EXPECT_EQ(points[1].color.toQColor(), QColor(Qt::black));
        EXPECT_EQ(panel->PresetsWidget()->CurrentKey(), QStringLiteral("Custom"));
        EXPECT_EQ(panel->Editor()->gradient().points[0].color.toQColor(), QColor(Qt::white));
        panel->ReverseButton()->click();
        EXPECT_TRUE(Adjustment_GradientMapSolid::ParamsEqual(panel->Working(), GradientMapSolidUI::Params()));
        // Smoothness sets the gradient's too.
        panel->Smoothness()->setValue(40);
        EXPECT_FLOAT_EQ(panel->Working().Smoothness, 40.0f);
        EXPECT_EQ(panel->Working().gradient.smooth, 40);
        panel->accept(false);
        // A preset without stops reads as the default gradient; one with
        // stops out of order and range reads sorted and clamped.
        SettingsMap stored;
        {
            SettingsGroupRW group(&stored, QString());
            group.setValue("Smoothness", 250.0);
            SettingsArrayRW array(group, "gradientsPoints", 0);
        }
        GradientMapSolidUI::sPreset preset;
        preset.Read(SettingsGroupRO(&stored, QString()));
        EXPECT_FLOAT_EQ(preset.params.Smoothness, 100.0f);
        EXPECT_EQ(preset.params.gradient.points.size(), DataStorage::GradientData().points.size());
        GradientMapSolidUI::sPreset written;
        written.params.gradient.points[0].position = 0.8f;
        written.params.gradient.points[1].position = 1.5f;
        SettingsMap two;
        {
            SettingsGroupRW group(&two, QString());
            written.Write(group);
        }
        preset.Read(SettingsGroupRO(&two, QString()));
        ASSERT_EQ(preset.params.gradient.points.size(), 2u);
        EXPECT_FLOAT_EQ(preset.params.gradient.points[0].position, 0.8f);
        EXPECT_FLOAT_EQ(preset.params.gradient.points[1].position, 1.0f);
    }
}

// "Options..." of the curves and levels panels: the dialog recomputes as
// soon as it shows and at each change, with its own options; Cancel puts
// back what the panel held before; OK keeps the last result.
TEST(SimplePanels, AutoCorrectionOptionsDialog)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    // Runs `inDialog` on the dialog once it is open, then closes it with
    // `ok`; the returned driver is kept while the dialog runs.
    auto whileOpen = [](std::function<void(ACCOptionsDlg&)> inDialog, bool ok) {
        const auto close = [inDialog, ok](ACCOptionsDlg& dialog) {
            inDialog(dialog);
            if (ok)
                dialog.accept();
            else
                dialog.reject();
        };
        return Pelor::Test::whenShown(&Pelor::Test::modalDialog<ACCOptionsDlg>, close);
    };
    sACCParams asSet;
    asSet.Algorithm = 2;
    asSet.ShadowsClip = 5.0f;
    asSet.HighlightsClip = 0.5f;
    {
        uint32_t id = 0;
        WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_Curves, id);
        std::unique_ptr<Adj_CurvesUI> panel(
            qobject_cast<Adj_CurvesUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
        panel->start(ws.get());
        panel->CurveBox()->SetPointAt(0.5f, 0.75f);
        const ChannelCurves before = panel->Working();
        ChannelCurves seen;
        auto open = whileOpen(
            [&](ACCOptionsDlg& dialog) {
                EXPECT_TRUE(dialog.MonochromaticButton()->isVisible());
                dialog.PerChannelButton()->setChecked(true);
                dialog.ShadowsBox()->setValue(5.0);
                dialog.HighlightsBox()->setValue(0.5);
                dialog.OnParamChanged_Private();
                seen = panel->Working();
            },
            false);
        panel->AutoOptionsButton()->click();
        Adjustment_Levels::ChannelLevels levels;
        ComputeAutoLevels(asSet, panel->ColourChannels(), panel->Histograms(), levels);
        EXPECT_EQ(seen.size(), levels.size());
        EXPECT_TRUE(ChannelCurvesEqual(panel->Working(), before));
        EXPECT_EQ(panel->PresetsWidget()->CurrentKey(), QStringLiteral("Custom"));
        open = whileOpen([](ACCOptionsDlg& dialog) { dialog.OnRestoreDefaults(); }, true);
        panel->AutoOptionsButton()->click();
        EXPECT_FALSE(ChannelCurvesEqual(panel->Working(), before)); // the dialog's result stays
        panel->accept(false);
    }
    {
        uint32_t id = 0;
        WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_Levels, id);
        std::unique_ptr<Adj_LevelsUI> panel(
            qobject_cast<Adj_LevelsUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
        panel->start(ws.get());
        panel->PointBox(0)->spinBox()->setValue(64);
        const auto before = panel->Working();
        Adjustment_Levels::ChannelLevels seen;
        const auto open = whileOpen(
            [&](ACCOptionsDlg& dialog) {
                dialog.ShadowsBox()->setValue(5.0);
                dialog.OnParamChanged_Private();
                seen = panel->Working();
            },
            false);
        panel->AutoOptionsButton()->click();
        ASSERT_EQ(panel->Working().size(), before.size());
        EXPECT_TRUE(panel->Working().at(0).IsNear(before.at(0)));
        EXPECT_FALSE(seen.empty());
        panel->accept(false);
    }
}

// The levels' and the curves' auto-correction options box through the real
// box with each answer, a clip changed in it: OK and Return keep what the
// panel followed live; Cancel, Escape and the close button give the panel
// back what it had.
TEST(SimplePanels, EveryAnswerOfTheAutoCorrectionOptionsBoxKeepsItsLevelsOnOKAndReturnAlone)
{
    using Pelor::Test::Answer;
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    const auto answerAfterAClip = [](Answer answer) -> Pelor::Test::BoxAction {
        return [answer](QWidget& box) {
            auto* dialog = qobject_cast<ACCOptionsDlg*>(&box);
            if (!dialog) {
                ADD_FAILURE() << "not the options box: " << box.windowTitle().toStdString();
                box.close();
                return;
            }
            dialog->ShadowsBox()->setValue(5.0);
            dialog->OnParamChanged_Private();
            dialog->ShadowsBox()->setFocus(Qt::OtherFocusReason);
            Pelor::Test::answerWith(answer)(box);
        };
    };
    for (Answer answer : {Answer::Yes, Answer::Return, Answer::No, Answer::Escape, Answer::CloseButton}) {
        SCOPED_TRACE(Pelor::Test::answerName(answer));
        const bool kept = answer == Answer::Yes || answer == Answer::Return;
        {
            uint32_t id = 0;
            WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_Levels, id);
            std::unique_ptr<Adj_LevelsUI> panel(
                qobject_cast<Adj_LevelsUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
            panel->start(ws.get());
            panel->PointBox(0)->spinBox()->setValue(64);
            const auto before = panel->Working();
            std::vector<std::string> said;
            {
                const auto answering = Pelor::Test::answerBoxes({answerAfterAClip(answer)}, &said);
                panel->AutoOptionsButton()->click();
            }
            EXPECT_EQ(said.size(), 1u);
            bool same = panel->Working().size() == before.size();
            for (const auto& [channel, levels] : before)
                same = same && panel->Working().count(channel) && panel->Working().at(channel).IsNear(levels);
            EXPECT_EQ(same, !kept) << "levels";
            panel->accept(false);
        }
        {
            uint32_t id = 0;
            WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_Curves, id);
            std::unique_ptr<Adj_CurvesUI> panel(
                qobject_cast<Adj_CurvesUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
            panel->start(ws.get());
            panel->CurveBox()->SetPointAt(0.5f, 0.75f);
            const ChannelCurves before = panel->Working();
            std::vector<std::string> said;
            {
                const auto answering = Pelor::Test::answerBoxes({answerAfterAClip(answer)}, &said);
                panel->AutoOptionsButton()->click();
            }
            EXPECT_EQ(said.size(), 1u);
            EXPECT_EQ(ChannelCurvesEqual(panel->Working(), before), !kept) << "curves";
            panel->accept(false);
        }
    }
}

// "Save as defaults" of the options dialog, run in a process of its own
// whose application object is the program's (the panels keep their defaults
// in its settings): 1 when a check failed, with the reason on stderr.
template <class Panel>
int autoCorrectionDefaultsRun(PelorApplication& app, Adjustment* adjustment, const char* section)
{
    const auto stored = [&] {
        sACCParams p;
        p.Algorithm = 0;
        ReadACCParams(app.settingsGroup(QString::fromLatin1(section)), p);
        return p;
    };
    // Opens the options, sets monochromatic with the given clips and the
    // "Save as defaults" box, then closes with OK or Cancel.
    const auto runDialog = [](Panel& panel, double shadows, bool save, bool ok) {
        const auto choose = [=](ACCOptionsDlg& dialog) {
            dialog.MonochromaticButton()->setChecked(true);
            dialog.ShadowsBox()->setValue(shadows);
            dialog.HighlightsBox()->setValue(0.5);
            dialog.SaveAsDefaultsBox()->setChecked(save);
            dialog.OnParamChanged_Private();
            if (ok)
                dialog.accept();
            else
                dialog.reject();
        };
        const auto open = Pelor::Test::whenShown(&Pelor::Test::modalDialog<ACCOptionsDlg>, choose);
        panel.AutoOptionsButton()->click();
    };
    uint32_t id = 0;
    WorkSpace::ptr_t ws = panelWorkspace(adjustment, id);
    std::unique_ptr<Panel> panel(qobject_cast<Panel*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
    if (!panel)
        return std::fprintf(stderr, "%s: no panel\n", section), 1;
    panel->start(ws.get());
    struct Step {
        double shadows;
        bool save, ok;
        float expectShadows; // what the settings hold afterwards; 0: nothing stored
    };
    const Step steps[] = {
        {3.0, false, true, 0.0f}, // OK without the box writes nothing
        {4.0, true, false, 0.0f}, // neither does Cancel with it
        {5.0, true, true, 5.0f},  // OK with the box stores the dialog's options
        {7.0, false, true, 5.0f}, // and a later OK without it leaves them
    };
    for (const Step& step : steps) {
        runDialog(*panel, step.shadows, step.save, step.ok);
        const bool exists = app.settingsGroup(QString::fromLatin1(section) + QStringLiteral("/Auto")).contains("ShadowsClip");
        const sACCParams p = stored();
        if (step.expectShadows == 0.0f ? exists
                                       : !(exists && p.Algorithm == 1 && p.ShadowsClip == step.expectShadows &&
                                           p.HighlightsClip == 0.5f))
            return std::fprintf(stderr, "%s: after %g: stored %d (%d, %g, %g)\n", section, step.shadows, int(exists),
                                p.Algorithm, double(p.ShadowsClip), double(p.HighlightsClip)),
                   1;
    }
    panel->accept(false);
    return 0;
}

static int autoCorrectionDefaultsProcess()
{
    qputenv("PELOR_HEADLESS", "1");
    PelorApplication app;
    if (autoCorrectionDefaultsRun<Adj_LevelsUI>(app, new Adjustment_Levels, "Filters/Parameters/Levels") ||
        autoCorrectionDefaultsRun<Adj_CurvesUI>(app, new Adjustment_Curves, "Filters/Parameters/Curves"))
        return 1;
    // The curves' defaults are their own: the levels' stay as stored.
    sACCParams levels;
    ReadACCParams(app.settingsGroup(QStringLiteral("Filters/Parameters/Levels")), levels);
    return levels.ShadowsClip == 5.0f ? 0 : 1;
}

TEST(SimplePanels, AutoCorrectionSaveAsDefaultsWritesTheApplicationSettings)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(autoCorrectionDefaultsProcess()), ::testing::ExitedWithCode(0), "");
}

// The eyedroppers' box over the preview rectangle: on the image pixels
// whatever the zoom and scrolling, shown while an eyedropper is on when
// the window's own tool was the preview rectangle, gone when it goes off.
TEST(SimplePanels, EyedropperSampleFrame)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    cFixedBoxFrame idle;
    idle.Detach(); // never attached: nothing
    idle.Attach(nullptr, IRect(0, 0, 10, 10));
    EXPECT_FALSE(idle.IsAttached());

    auto window = std::make_unique<DataView::ImageWindow>();
    window->resize(900, 700);
    window->show();
    DataStorage::DataPyramid image(-1, ISize(4000, 3000));
    window->MainViewport()->ConnectSource(&image, DPoint(), 0);
    ASSERT_TRUE(window->HasImage());
    const auto cornerAt = [&](const cFixedBoxFrame& frame, double x, double y) {
        return DAffineTransform::MapPoint(frame.decoration()->Transform(), DPoint(x, y));
    };
    {
        cFixedBoxFrame frame;
        const IRect box(100, 50, 300, 250);
        frame.Attach(window.get(), box);
        frame.Attach(window.get(), IRect(0, 0, 5, 5)); // attached: nothing
        EXPECT_TRUE(frame.IsAttached());
        EXPECT_EQ(frame.Box().left, 100);
        for (const auto& [pivot, zoom] : std::vector<std::pair<DPoint, double>>{
                 {DPoint(2000, 1500), 1.0}, {DPoint(500, 400), 2.0}, {DPoint(1200, 900), 0.25}}) {
            window->SetImagePivotZoom(pivot, zoom, false);
            QApplication::processEvents();
            GPU::FastViewport* v = window->ActiveViewport();
            const DPoint expected = v->ImageToViewport(DPoint(100, 50));
            const DPoint got = cornerAt(frame, 0, 0);
            EXPECT_NEAR(got.x, expected.x, 1e-6) << zoom;
            EXPECT_NEAR(got.y, expected.y, 1e-6) << zoom;
            const DPoint far = v->ImageToViewport(DPoint(300, 250));
            EXPECT_NEAR(cornerAt(frame, 200, 200).x, far.x, 1e-6) << zoom;
        }
        frame.Detach();
        EXPECT_FALSE(frame.IsAttached());
    }

    // Through a panel: the preview rectangle tool in the window, an
    // eyedropper on and off.
    DataView::PreviewRectTool preview;
    preview.SetEnabled(true, false);
    preview.SetRect(IRect(10, 20, 110, 220), false);
    window->SetTool(&preview);
    uint32_t id = 0;
    WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_Levels, id);
    {
        std::unique_ptr<Adj_LevelsUI> panel(
            qobject_cast<Adj_LevelsUI*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
        panel->SetImageWindow(window.get());
        panel->start(ws.get());
        QToolButton* black = panel->EyedropperButton(Adj_LevelsUI::Eyedropper::Black);
        black->click();
        EXPECT_TRUE(black->isChecked());
        EXPECT_NE(window->Tool(), &preview);
        EXPECT_TRUE(panel->Eyedroppers().frame().IsAttached());
        EXPECT_EQ(panel->Eyedroppers().frame().Box().bottom, 220);
        black->click();
        EXPECT_FALSE(black->isChecked());
        EXPECT_FALSE(panel->Eyedroppers().frame().IsAttached());
        EXPECT_EQ(window->Tool(), &preview);
        black->click();
        EXPECT_TRUE(panel->Eyedroppers().frame().IsAttached());
        panel->accept(false);
        EXPECT_FALSE(panel->Eyedroppers().frame().IsAttached());
        EXPECT_EQ(window->Tool(), &preview);
    }
    window->SetTool(nullptr);
    window->MainViewport()->DisconnectAll();
}

TEST(SimplePanels, AFailedPresetSaveIsReported)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Presets* store = Adj_PosterizeUI::Store();
    store->SetFolders(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("file/sub")));
    uint32_t id = 0;
    WorkSpace::ptr_t ws = panelWorkspace(new Adjustment_Posterize, id);
    {
        Pelor::Test::LogCapture log;
        {
            std::unique_ptr<AdjustmentPanel> panel(
                qobject_cast<AdjustmentPanel*>(ws->GetDocument()->FindLayer(id)->CreateUI(nullptr)));
            ASSERT_TRUE(panel);
            panel->start(ws.get());
            auto* preset = new Adj_PosterizeUI::sPreset;
            preset->levels = 12;
            store->SetPreset(QStringLiteral("Twelve"), Presets::Preset::ptr_t(preset));
            panel->accept(false);
        }
        EXPECT_TRUE(log.contains(QStringLiteral("were not saved"))) << log.messages().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_TRUE(store->IsDirty());
    store->SetFolders(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("user")));
    EXPECT_TRUE(store->Flush());
    EXPECT_FALSE(store->IsDirty());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("user/Posterize.presets"))));
    store->RemovePreset(QStringLiteral("Twelve"));
    store->Flush();
}

TEST(PresetsDialogs, ListsChecksAndSaveNames)
{
    Pelor::Test::widgetApplication();
    qputenv("PELOR_HEADLESS", "1");
    Presets* store = Adj_BrightnessContrastUI::Store();
    ASSERT_NE(store, nullptr);
    for (const QString& key : store->Keys())
        store->RemovePreset(key);
    {
        // No user presets: the export dialog closes right after it shows.
        ExportPresetsDialog dialog(store, nullptr);
        EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
    }
    auto* one = new Adj_BrightnessContrastUI::sPreset;
    one->params.brightness = 5;
    store->SetPreset(QStringLiteral("One"), Presets::Preset::ptr_t(one));
    auto* two = new Adj_BrightnessContrastUI::sPreset;
    two->params.contrast = 7;
    store->SetPreset(QStringLiteral("Two"), Presets::Preset::ptr_t(two));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chosen.presets"));
    {
        ExportPresetsDialog dialog(store, nullptr);
        dialog.SetPath(path);
        dialog.FillList();
        ASSERT_EQ(dialog.List()->count(), 2);
        EXPECT_EQ(dialog.SelectAll()->checkState(), Qt::Checked);
        dialog.List()->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(dialog.SelectAll()->checkState(), Qt::PartiallyChecked);
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        dialog.List()->item(1)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(dialog.SelectAll()->checkState(), Qt::Unchecked);
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        dialog.List()->item(1)->setCheckState(Qt::Checked);
        dialog.on_btnOk_clicked();
    }
    store->RemovePreset(QStringLiteral("Two"));
    {
        ImportPresetsDialog dialog(store, nullptr);
        dialog.SetPath(path);
        dialog.FillList();
        ASSERT_EQ(dialog.List()->count(), 1); // only "Two" was exported
        EXPECT_EQ(dialog.List()->item(0)->text(), QStringLiteral("Two"));
        dialog.DeleteAll()->setChecked(true);
        EXPECT_FALSE(dialog.ActionGroup()->isEnabled());
        dialog.on_btnOk_clicked();
    }
    EXPECT_EQ(store->Keys(), (QStringList{"Two"})); // "One" deleted before the import

    // A file that does not read (cut short; past the bound Qt's XML reader
    // takes) is told so, not as a file of another effect; a file of another
    // effect still is; the store keeps its presets.
    QFile exported(path);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray whole = exported.readAll();
    exported.close();
    QByteArray many;
    for (int i = 0; i < 100000; ++i)
        many += " a" + QByteArray::number(i) + "='1'";
    QByteArray attributes = whole;
    attributes.replace("<Pelor", "<Pelor" + many);
    QByteArray otherEffect = whole;
    otherEffect.replace("BrightnessContrastPreset", "LevelsPreset");
    const struct {
        const char* what;
        QByteArray bytes;
        const char* said;
    } refused[] = {{"cut short", whole.left(whole.size() / 2), "The presets file cannot be read (Error[4]: "},
                   {"past the attribute bound", attributes,
                    "The presets file cannot be read (Error[2]: a tag holds more than 2,048 attributes"},
                   {"another effect", otherEffect, "The presets file is designed for another effect"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const QString bad = dir.filePath(QStringLiteral("bad.presets"));
        QFile out(bad);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(c.bytes) == c.bytes.size());
        out.close();
        ImportPresetsDialog dialog(store, nullptr);
        dialog.SetPath(bad);
        std::vector<std::string> said;
        {
            const Pelor::Test::ScopedEnvironment asking("PELOR_HEADLESS", QByteArray("0"));
            const auto answering = Pelor::Test::answerNextBox(Pelor::Test::Answer::Yes, &said);
            dialog.FillList();
        }
        EXPECT_EQ(dialog.List()->count(), 0);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
        EXPECT_EQ(store->Keys(), (QStringList{"Two"}));
    }

    struct Name {
        const char* typed;
        const char* saved;
    };
    for (const Name& n : std::vector<Name>{{"  a/b.PRESETS ", "a/b.PRESETS"},
                                           {"a/b...", "a/b.presets"},
                                           {"a\\b", "a/b.presets"},
                                           {"x.presets", "x.presets"}})
        EXPECT_EQ(normalisePresetsSaveName(QString::fromUtf8(n.typed), QStringLiteral(".presets")),
                  QString::fromUtf8(n.saved))
            << n.typed;
    for (const QString& key : store->Keys())
        store->RemovePreset(key);
}

} // namespace AdjustmentPanelsTestFile
