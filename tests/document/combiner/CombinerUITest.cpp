// The blend properties panel offscreen on a workspace with the real scene
// graph: an untouched OK rolls back without a command, changes commit with
// the command and its parameters, Cancel restores the layer, the Blend If
// handles keep their order, the channel boxes follow the document, a filter
// moved back to its defaults is removed, and a panel started on a layer that
// left the document rolls back and changes nothing.

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "document/combiner/BlendIf.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/combiner/ui/CombinerUI.h"
#include "document/core/MetaData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/UndoRedo.h"
#include "document/workspace/WorkSpace.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/RangeGradientSlider.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace CombinerUITestFile {

using namespace Pelor;
using namespace Pelor::Document;

namespace {

// Gives each test a fresh workspace around a 64 by 48 document with a single raster layer. The
// tests build a panel on layer(), start it on ws, move its controls and finish with accept(true)
// for OK or accept(false) for Cancel.
class CombinerPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        DocumentData::ptr_t doc(new DocumentData);
        doc->SetSize(ISize{64, 48});
        doc->SetChannels(DataStorage::ChannelSet(0x201cu));
        doc->SetMetaData(MetaData::ptr(new MetaData));
        auto* raster = new RasterLayer;
        raster->SetChannels(DataStorage::ChannelSet(0x201cu));
        raster->SetPlane(DataStorage::PixelPlane::ptr_t(
            new DataStorage::PixelPlane(DataStorage::ChannelSet(0x201cu), -1, ISize{64, 48})));
        // The layer gets a combiner of its own, so the tests can read Combiner() without a null
        // check.
        raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
        Layer::ptr_t slot(raster);
        // The id is kept and not the pointer, because an edit or an undo may put another layer
        // object in the document.
        layerId = doc->AddLayer(slot, 0, 0, 0);
        ws = new WorkSpace(QThread::NormalPriority, false);
        NamedDocumentList list;
        list.documents = {{doc, QString()}};
        ws->SetDocuments(list, QString(), 1);
    }
    // Looks the layer up in the current document on each call, so it reflects the latest edit,
    // undo or redo. The raw pointer is for immediate use and should not be kept across such a
    // change.
    Layer* layer() { return ws->GetDocument()->FindLayer(layerId).get(); }
    size_t steps() { return ws->Undo().Line().steps.size(); }

    WorkSpace::ptr_t ws;
    uint32_t layerId = 0;
};

// The parameters of the last command, read back.
struct Recorded {
    QString tag;
    SettingsMap params;
};

// Call this before accept(): it switches recording on and connects the handler that fills out when
// the command is emitted.
void record(CombinerUI& panel, Recorded& out)
{
    panel.SetRecording(true);
    // The parameters are copied key by key inside the handler, so the test doesn't depend on how
    // long the settings object lives. A command without parameters still leaves its tag.
    QObject::connect(&panel, &BaseAutomationUI::WriteCommand, [&out](const char* tag, WorkSpace*, SettingsGroupRO* p) {
        out.tag = QString::fromLatin1(tag);
        if (p)
            for (const QString& key : p->allKeys())
                out.params.setValue(key, p->value(key));
    });
}

} // namespace

TEST_F(CombinerPanel, UntouchedOkRollsBackWithoutACommand)
{
    const size_t before = steps();
    const DocumentData* doc = ws->GetDocument().get();
    CombinerUI panel(layer(), nullptr);
    int commands = 0;
    QObject::connect(&panel, &BaseAutomationUI::WriteCommand, [&commands] { ++commands; });
    // Recording is on, so a count of zero commands means that the panel had nothing to write, not
    // that recording was off.
    panel.SetRecording(true);
    panel.start(ws.get());
    EXPECT_TRUE(ws->IsInTransaction());
    // Moved and moved back: nothing changed at accept.
    panel.Form().slOpacity->setValue(40);
    // The slider counts in percent, so 100 is the opacity of 1.0 the layer began with. It is the
    // final state that decides whether there is a change, not the fact that a control was moved.
    panel.Form().slOpacity->setValue(100);
    panel.accept(true);
    EXPECT_FALSE(ws->IsInTransaction());
    EXPECT_EQ(commands, 0);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(layer()->Combiner()->Opacity(), 1.0f);
    (void)doc;
}

// The second panel opens on the result of the first, so Cancel has to return to Multiply and not
// to the state of the opened document.
TEST_F(CombinerPanel, ChangesCommitWithTheirCommandAndCancelRestores)
{
    const size_t before = steps();
    {
        CombinerUI panel(layer(), nullptr);
        Recorded rec;
        record(panel, rec);
        panel.start(ws.get());
        QComboBox* modes = panel.Form().cbBlendMode;
        // The item is found by the mode id in its user data, as its index also counts the
        // separators.
        const int multiply = modes->findData(BlendMode::Multiply, Qt::UserRole);
        // findData gives -1 for a missing mode, and setCurrentIndex(-1) would clear the selection
        // instead of choosing Multiply.
        ASSERT_GE(multiply, 0);
        EXPECT_LT(modes->findData(BlendMode::PassThrough, Qt::UserRole), 0); // only groups pass through
        modes->setCurrentIndex(multiply);
        panel.Form().slFill->setValue(50);
        panel.accept(true);
        EXPECT_EQ(rec.tag, QStringLiteral("SetLayerBlendParams"));
        // The command stores the mode by its catalogue key and not by its number, and the fill as
        // a fraction: 50 on the slider becomes 0.5.
        EXPECT_EQ(rec.params.value(QStringLiteral("Combiner/Mode")).toString(), QStringLiteral("Multiply"));
        EXPECT_FLOAT_EQ(rec.params.value(QStringLiteral("Combiner/FillOpacity")).toFloat(), 0.5f);
        EXPECT_EQ(layer()->Combiner()->Mode(), BlendMode::Multiply);
        EXPECT_GT(steps(), before);
    }
    {
        CombinerUI panel(layer(), nullptr);
        panel.start(ws.get());
        panel.Form().slOpacity->setValue(20);
        // A second kind of property is changed before Cancel, since the channels are held by the
        // layer and not by its combiner.
        panel.Form().checkBoxCh[1]->setChecked(false);
        EXPECT_FLOAT_EQ(layer()->Combiner()->Opacity(), 0.2f); // live
        panel.accept(false);
        EXPECT_EQ(layer()->Combiner()->Opacity(), 1.0f);
        EXPECT_EQ(layer()->Channels().bits(), 0x201cu);
        EXPECT_EQ(layer()->Combiner()->Mode(), BlendMode::Multiply);
    }
}

// Every blend property the panel edits, one row each and all at once:
// committed, it is one step; undone, the layer is as before in every blend
// field (the shared combiner and Blend If record of the older step are
// never written); redone, as after the edit.
std::string blendState(const Layer& layer)
{
    // The state is put into text so that a failed comparison shows which field differs. A missing
    // combiner or filter has its own wording, so it is not equal to one with default values.
    // to_string writes six decimals, so smaller differences in opacity do not show.
    std::string out = "channels " + std::to_string(layer.Channels().bits());
    if (const LayerCombiner* c = layer.Combiner().get())
        out += " mode " + std::to_string(c->Mode()) + " opacity " + std::to_string(c->Opacity()) + " fill " +
               std::to_string(c->FillOpacity());
    else
        out += " no combiner";
    if (const LayerCombinerFilter* f = layer.CombinerFilter().get())
        for (const BlendIfRange* r : {&f->ThisLayer, &f->UnderlyingLayer})
            out += " range " + std::to_string(r->MinBeg) + "/" + std::to_string(r->MinEnd) + "/" +
                   std::to_string(r->MaxBeg) + "/" + std::to_string(r->MaxEnd);
    else
        out += " no filter";
    return out;
}

// The rows share one document and build on each other, so each must change something the rows
// before it left: the last one takes the mode from Multiply to Screen, opacity from 35 to 10 and
// fill from 60 to 90.
TEST_F(CombinerPanel, EveryBlendEditIsOneStepThatUndoesAndRedoesExactly)
{
    struct Row {
        const char* name;
        std::function<void(CombinerUI&)> edit;
    };
    auto mode = [](CombinerUI& panel, int m) {
        QComboBox* modes = panel.Form().cbBlendMode;
        modes->setCurrentIndex(modes->findData(m, Qt::UserRole));
    };
    // The signal is emitted by hand after the values are set, so the panel takes them up without a
    // mouse drag.
    auto range = [](GUI::RangeGradientSlider* s, std::vector<float> v) {
        s->setValues(v);
        emit s->defferedValueChanged();
    };
    const Row rows[] = {
        {"blend mode", [&](CombinerUI& p) { mode(p, BlendMode::Multiply); }},
        {"opacity", [](CombinerUI& p) { p.Form().slOpacity->setValue(35); }},
        {"fill", [](CombinerUI& p) { p.Form().slFill->setValue(60); }},
        {"a channel box", [](CombinerUI& p) { p.Form().checkBoxCh[0]->setChecked(false); }},
        {"this layer's range", [&](CombinerUI& p) { range(p.Form().slThisLayer, {0.1f, 0.2f, 0.7f, 0.9f}); }},
        {"the underlying range", [&](CombinerUI& p) { range(p.Form().slUnderLayer, {0.3f, 0.3f, 0.5f, 1.0f}); }},
        {"all at once",
         [&](CombinerUI& p) {
             mode(p, BlendMode::Screen);
             p.Form().slOpacity->setValue(10);
             p.Form().slFill->setValue(90);
             p.Form().checkBoxCh[2]->setChecked(false);
             range(p.Form().slThisLayer, {0.2f, 0.4f, 0.6f, 0.8f});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string before = blendState(*layer());
        const size_t stepsBefore = steps();
        {
            // The panel is destroyed at the end of this block, before the undo position is moved.
            CombinerUI panel(layer(), nullptr);
            panel.start(ws.get());
            row.edit(panel);
            panel.accept(true);
        }
        // These are assertions because the undo below relies on a closed transaction and on
        // exactly one new step. The last row makes five edits and still has to add just one.
        ASSERT_FALSE(ws->IsInTransaction());
        ASSERT_EQ(steps(), stepsBefore + 1);
        const std::string after = blendState(*layer());
        ASSERT_NE(after, before);
        EXPECT_EQ(ws->Undo().Line().steps.back().name, QStringLiteral("Blend Property"));
        // Read right after the commit, so it is the position of the new step, and current - 1 is
        // the state before the edit.
        const int current = ws->Undo().Line().current;
        ASSERT_TRUE(ws->Undo().SetPosition(0, current - 1));
        // SetPosition only chooses the place in the history; the document changes when
        // UseUndoPosition applies it. The two calls belong together, in this order.
        ws->UseUndoPosition();
        EXPECT_EQ(blendState(*layer()), before);
        // Besides checking redo, this leaves the edit in place for the next row to build on.
        ASSERT_TRUE(ws->Undo().SetPosition(0, current));
        ws->UseUndoPosition();
        EXPECT_EQ(blendState(*layer()), after);
    }
    // Back through every step to the opened document.
    for (int i = ws->Undo().Line().current - 1; i >= 0; --i) {
        // Goes back one position at a time, so the states between the rows are applied as well,
        // down to position 0.
        ASSERT_TRUE(ws->Undo().SetPosition(0, i));
        ws->UseUndoPosition();
    }
    EXPECT_EQ(layer()->Combiner()->Mode(), BlendMode::Normal);
    EXPECT_EQ(layer()->Combiner()->Opacity(), 1.0f);
    EXPECT_EQ(layer()->Combiner()->FillOpacity(), 1.0f);
    EXPECT_EQ(layer()->Channels().bits(), 0x201cu);
    // The filter has to be absent again, not merely present with default ranges.
    EXPECT_FALSE(layer()->CombinerFilter());
}

TEST_F(CombinerPanel, ChannelBoxesFollowTheDocument)
{
    CombinerUI panel(layer(), nullptr);
    panel.start(ws.get());
    EXPECT_EQ(panel.Form().checkBoxCh[0]->text(), QStringLiteral("R"));
    EXPECT_EQ(panel.Form().checkBoxCh[1]->text(), QStringLiteral("G"));
    EXPECT_EQ(panel.Form().checkBoxCh[2]->text(), QStringLiteral("B"));
    // isHidden() tells whether the box itself was hidden. isVisible() would be false for all the
    // boxes here, because the panel is not shown.
    EXPECT_TRUE(panel.Form().checkBoxCh[3]->isHidden());
    panel.Form().checkBoxCh[2]->setChecked(false);
    // Unchecking B clears its bit 0x10 at once: 0x201c becomes 0x200c, and the other channels
    // stay.
    EXPECT_EQ(layer()->Channels().bits(), 0x200cu);
    panel.accept(false);
}

// Handles dragged past each other are stored in order; the labels show the
// stored bytes; back at the defaults the filter goes, with "remove" when the
// layer had one.
TEST_F(CombinerPanel, BlendIfHandlesKeepTheirOrder)
{
    {
        CombinerUI panel(layer(), nullptr);
        Recorded rec;
        record(panel, rec);
        panel.start(ws.get());
        GUI::RangeGradientSlider* s = panel.Form().slThisLayer;
        // The values are fractions in the order MinBeg, MinEnd, MaxBeg, MaxEnd. The second handle,
        // 200, is past the third, 120, and is held back to 120. Sorting would give 10, 120, 200,
        // 240 instead, which the checks on MaxBeg reject.
        s->setValues({10 / 255.0f, 200 / 255.0f, 120 / 255.0f, 240 / 255.0f});
        emit s->defferedValueChanged();
        // Stops the test here if there is no filter, since the next line dereferences it.
        ASSERT_TRUE(layer()->CombinerFilter());
        const BlendIfRange& r = layer()->CombinerFilter()->ThisLayer;
        EXPECT_EQ(r.MinBeg, 10);
        EXPECT_EQ(r.MinEnd, 120);
        EXPECT_EQ(r.MaxBeg, 120);
        EXPECT_EQ(r.MaxEnd, 240);
        EXPECT_EQ(panel.Form().vThisLayerMin->text(), QStringLiteral("10 / 120"));
        EXPECT_EQ(panel.Form().vThisLayerMax->text(), QStringLiteral("120 / 240"));
        // Editing one range creates the filter for both, and the other one has to start without
        // effect.
        EXPECT_TRUE(layer()->CombinerFilter()->UnderlyingLayer.isIdentity());
        panel.accept(true);
        EXPECT_EQ(rec.params.value(QStringLiteral("CombinerFilter/ThisLayer/MinEnd")).toInt(), 120);
        // The command carries the untouched range too, with its default upper end of 255.
        EXPECT_EQ(rec.params.value(QStringLiteral("CombinerFilter/UnderlyingLayer/MaxEnd")).toInt(), 255);
    }
    {
        CombinerUI panel(layer(), nullptr);
        Recorded rec;
        record(panel, rec);
        panel.start(ws.get());
        GUI::RangeGradientSlider* s = panel.Form().slThisLayer;
        // These are the default positions, bytes 0, 0, 255 and 255. The layer has a filter from
        // the first block, so its removal is a change to be recorded.
        s->setValues({0.0f, 0.0f, 1.0f, 1.0f});
        emit s->defferedValueChanged();
        panel.accept(true);
        EXPECT_FALSE(layer()->CombinerFilter());
        EXPECT_TRUE(rec.params.value(QStringLiteral("CombinerFilter/remove")).toBool());
        // The removal flag takes the place of the range values, so a command does not ask for
        // both.
        EXPECT_FALSE(rec.params.contains(QStringLiteral("CombinerFilter/ThisLayer/MinBeg")));
    }
}

// The group is in no document and the panel is not started: the mode list and its selection are
// already set by the constructor.
TEST_F(CombinerPanel, AGroupOffersPassThrough)
{
    LayerGroup group;
    CombinerUI panel(&group, nullptr);
    QComboBox* modes = panel.Form().cbBlendMode;
    EXPECT_GE(modes->findData(BlendMode::PassThrough, Qt::UserRole), 0);
    EXPECT_EQ(modes->currentData(Qt::UserRole).toInt(), BlendMode::PassThrough); // no combiner yet
}

// The layer the panel was made for is gone when editing begins: the
// transaction is rolled back and nothing changes, whatever follows.
TEST_F(CombinerPanel, AStaleLayerRollsBack)
{
    // The id 999 belongs to no layer of the document. The stranger has a combiner, so the test can
    // also show that the panel does not write to the object it was made for.
    RasterLayer stranger;
    stranger.SetId(999);
    stranger.SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
    const size_t before = steps();
    CombinerUI panel(&stranger, nullptr);
    int commands = 0;
    QObject::connect(&panel, &BaseAutomationUI::WriteCommand, [&commands] { ++commands; });
    panel.SetRecording(true);
    panel.start(ws.get());
    // An edit is made before the transaction is checked, so the check covers both the start and
    // the first change on a layer that can't be found.
    panel.Form().slOpacity->setValue(30);
    EXPECT_FALSE(ws->IsInTransaction());
    // A further edit and an OK after the rollback must neither open a new step nor write a
    // command.
    panel.Form().slFill->setValue(30);
    panel.accept(true);
    EXPECT_EQ(commands, 0);
    EXPECT_EQ(steps(), before);
    // Both layers are checked: the edit must not land on the document's own layer in place of the
    // missing one, nor on the stranger.
    EXPECT_EQ(layer()->Combiner()->Opacity(), 1.0f);
    EXPECT_EQ(stranger.Combiner()->Opacity(), 1.0f);
}

} // namespace CombinerUITestFile
