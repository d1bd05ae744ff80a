// The layer panels offscreen, on a workspace with a recording scene graph:
// the fill and stroke editors' slots and what they report, the shapes and
// text-on-path panels' transactions and accept rule, a panel whose layer is
// gone, the smart-object panel's buttons, and the rectangle path.

#include "datastorage/paths/VPath.h"
#include "document/core/DocPath.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "document/layers/ui/ShapesFillStrokeUI.h"
#include "document/layers/ui/ShapesLayerUI.h"
#include "document/layers/ui/SmartObjectLayerUI.h"
#include "document/workspace/WorkSpace.h"
#include "gui/widgets/GradientEdit.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/PelorAngleParam.h"
#include "tests/common/TestApplication.h"
#include "tests/document/workspace/RecordingSceneGraph.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace LayerPanelsTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using DataStorage::ColorExchange;

ColorExchange rgb(int r, int g, int b)
{
    return ColorExchange::fromQColor(QColor(r, g, b));
}

// Qt needs an application object before a widget is created, so the fixture obtains it in SetUp,
// ahead of the editors and panels that the tests construct.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override { Pelor::Test::widgetApplication(); }
};

// --- The fill editor ---

TEST_F(EditorTest, FillOpacityAndModeRules)
{
    ShapesFill fill;
    // A default fill already has mode 1, as the last check of this test shows, so the mode is set
    // to 0 to make the switch to solid visible.
    fill.mode = 0;
    ShapesFillUI ui(&fill);
    ui.SetupControls();
    ui.UpdateControls();
    // The spy is attached after SetupControls and UpdateControls, so whatever they emit while
    // filling the controls is not counted.
    QSignalSpy spy(&ui, &ShapesFillUI::DefferedUpdate);
    // The gradient page's opacity does not switch the mode.
    ui.Form().vGrOpacity->setValue(40);
    EXPECT_EQ(fill.mode, 0);
    EXPECT_EQ(fill.opacity, 40);
    EXPECT_EQ(ui.Form().vSolidlOpacity->value(), 40) << "the other slider follows";
    // Two sliders show the one opacity. Moving the second in step with the first must not count as
    // an edit of its own, or the host would be told twice and the solid slider would also switch
    // the mode.
    EXPECT_EQ(spy.count(), 1) << "without a second report";
    // The solid page's opacity switches a fill of mode none to solid.
    ui.Form().vSolidlOpacity->setValue(60);
    EXPECT_EQ(fill.mode, 1);
    EXPECT_TRUE(ui.Form().rbFillSolidColor->isChecked());
    EXPECT_EQ(fill.opacity, 60);
    EXPECT_EQ(spy.count(), 2);

    // The scale and angle shown from odd record values.
    fill.scale = 0.996;
    fill.angle = -45.9;
    ui.UpdateControls();
    // The scale is shown in percent and rounded: 0.996 is 99.6, shown as 100. The angle is cut
    // towards zero instead: -45.9 shows as -45, where rounding or taking the floor would both give
    // -46.
    EXPECT_EQ(ui.Form().vGrScale->value(), 100);
    EXPECT_EQ(ui.Form().vGrRotate->value(), -45);
    ui.Form().vGrScale->setValue(150);
    EXPECT_DOUBLE_EQ(fill.scale, 1.5);

    // The type already chosen reports nothing; another one does.
    spy.clear();
    QAction* current = nullptr;
    QAction* other = nullptr;
    // Sorts the menu by the type property: the entry matching the record goes to current, and
    // other ends up as the last entry that does not match. Both are used below, so the menu has to
    // offer the record's type and at least one more.
    for (QAction* a : ui.TypeMenu()->actions())
        (a->property("type").toInt() == fill.gradientType ? current : other) = a;
    ui.OnGrTypeChanged(current);
    EXPECT_EQ(spy.count(), 0);
    ui.OnGrTypeChanged(other);
    EXPECT_EQ(fill.gradientType, other->property("type").toInt());
    EXPECT_EQ(spy.count(), 1);

    // Defaults: solid black.
    ui.OnFillDefaults();
    // By now the opacity is 60, the scale 1.5 and the gradient type changed, so equality with a
    // fresh ShapesFill shows that the whole record is reset and not just its colour.
    EXPECT_EQ(fill, ShapesFill());
    EXPECT_EQ(fill.mode, 1);
}

TEST_F(EditorTest, HexKeystrokesApplyTheColourReadSoFar)
{
    ShapesFill fill;
    ShapesFillUI ui(&fill);
    ui.SetupControls();
    struct Step {
        const char* text;
        int r, g, b;
    };
    // The digits are read as one hexadecimal number, filled from the right. "00FF0" is 0x000FF0,
    // so red is 0, green 0x0F = 15 and blue 0xF0 = 240; only the sixth digit makes it pure green.
    // The empty text comes after green on purpose: it has to give black, not keep the last colour.
    const Step steps[] = {{"0", 0, 0, 0},    {"00", 0, 0, 0},     {"00F", 0, 0, 15},
                          {"00FF", 0, 0, 255}, {"00FF0", 0, 15, 240}, {"00FF00", 0, 255, 0},
                          {"", 0, 0, 0}};
    for (const Step& s : steps) {
        ui.onTextChanged(QString::fromLatin1(s.text));
        EXPECT_TRUE(fill.color.isEqual(rgb(s.r, s.g, s.b), false)) << s.text;
    }
    // A palette drag previews without changing the record.
    QSignalSpy spy(&ui, &ShapesFillUI::DefferedUpdate);
    // The loop leaves the record black. The preview reaches the hex field, where 200 is C8 and 10
    // is 0A, and it is reported once, but filling that field must not feed the colour back into
    // the record.
    ui.OnColorChanged(rgb(200, 10, 10));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(fill.color.isEqual(rgb(0, 0, 0), false));
    EXPECT_EQ(ui.Form().solidEditHex->text(), "C80A0A");
}

// A colour equal to the record's chosen while the fill is off switches the
// fill on: that switch is a change the host must see.
TEST_F(EditorTest, AModeSwitchAloneIsReported)
{
    ShapesFill fill;
    fill.mode = 0;
    ShapesFillUI fillUI(&fill);
    fillUI.SetupControls();
    QSignalSpy fillSpy(&fillUI, &ShapesFillUI::DefferedUpdate);
    // The fill's own colour is passed back, so the mode is the one thing that can change. The
    // second call finds the mode already at 1 and has nothing left to report.
    fillUI.OnColorFinished(fill.color);
    EXPECT_EQ(fill.mode, 1);
    EXPECT_EQ(fillSpy.count(), 1);
    fillUI.OnColorFinished(fill.color);
    EXPECT_EQ(fillSpy.count(), 1) << "nothing changed the second time";

    struct Case {
        const char* what;
        std::function<void(ShapesStrokeUI&, ShapesStroke&)> act;
    };
    // The first three actions hand the stroke the value it already holds, which leaves the mode
    // switch as the only change. Cap and join go through the first entry of their menus, because
    // their slots take an action and not a value.
    const Case cases[] = {
        {"colour", [](ShapesStrokeUI& ui, ShapesStroke& s) { ui.OnColorFinished(s.color); }},
        {"opacity", [](ShapesStrokeUI& ui, ShapesStroke& s) { ui.OnOpacity(s.opacity); }},
        {"width", [](ShapesStrokeUI& ui, ShapesStroke& s) { ui.OnStrokeWidthChanged(s.width); }},
        {"cap", [](ShapesStrokeUI& ui, ShapesStroke&) { ui.OnStrokeCapStyleChanged(ui.CapMenu()->actions()[0]); }},
        {"join", [](ShapesStrokeUI& ui, ShapesStroke&) { ui.OnStrokeJoinStyleChanged(ui.JoinMenu()->actions()[0]); }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh stroke and editor, since the one before has already switched its
        // stroke on. The assertion guards the starting point: were the default mode not 0, the
        // switch could not be seen.
        ShapesStroke stroke;
        ASSERT_EQ(stroke.mode, 0);
        ShapesStrokeUI ui(&stroke);
        ui.SetupControls();
        QSignalSpy spy(&ui, &ShapesStrokeUI::DefferedUpdate);
        c.act(ui, stroke);
        EXPECT_EQ(stroke.mode, 1) << c.what;
        EXPECT_EQ(spy.count(), 1) << c.what;
        c.act(ui, stroke);
        EXPECT_EQ(spy.count(), 1) << c.what << ": the same value again reports nothing";
    }
}

// The smoothness slider moves the gradient editor's smoothness too, so the
// editor's next edit keeps it.
TEST_F(EditorTest, SmoothnessSurvivesTheNextGradientEdit)
{
    ShapesFill fill;
    fill.mode = 2;
    ShapesFillUI ui(&fill);
    ui.SetupControls();
    ui.UpdateControls();
    ui.Form().vGrSmooth->setValue(30);
    EXPECT_EQ(fill.gradient.smooth, 30);
    EXPECT_EQ(ui.Form().gradientEdit->gradient().smooth, 30);
    // A stop edit in the gradient editor.
    DataStorage::GradientData g = ui.Form().gradientEdit->gradient();
    // The copy comes from the editor and not from the record, so it carries the editor's own
    // smoothness through OnGrEditChanged. A slider that wrote to the record alone would pass the
    // first check above but not the last one here.
    g.points.front().opacity = 50;
    ui.Form().gradientEdit->setGradient(g);
    ui.OnGrEditChanged();
    EXPECT_EQ(fill.gradient.points.front().opacity, 50);
    EXPECT_EQ(fill.gradient.smooth, 30);
}

TEST_F(EditorTest, StrokeDefaultsAndStyles)
{
    ShapesStroke stroke;
    stroke.mode = 1;
    stroke.width = 7;
    ShapesStrokeUI ui(&stroke);
    ui.SetupControls();
    QSignalSpy spy(&ui, &ShapesStrokeUI::DefferedUpdate);
    // The buttons are indexed from 0 and the styles here run one ahead: button 2 gives style 3.
    // Clicking the chosen style again is not a change and must stay silent.
    ui.StyleButtons()[2]->click();
    EXPECT_EQ(stroke.style, 3);
    EXPECT_EQ(spy.count(), 1);
    ui.StyleButtons()[2]->click();
    EXPECT_EQ(spy.count(), 1);
    // The width of 7, the style and the mode all go back. Unlike the fill, whose default is mode
    // 1, a default stroke has mode 0.
    ui.OnStrokeDefaults();
    EXPECT_EQ(stroke, ShapesStroke());
    EXPECT_EQ(stroke.mode, 0);
}

// --- The shapes and text-on-path panels ---

DataStorage::VPaths::shared_ptr_t rectangle(double w, double h)
{
    // Both sizes must be greater than zero: for an empty or reversed rectangle SetRectPath leaves
    // no points, and the list would hold an empty path.
    DataStorage::VPaths::shared_ptr_t list(new DataStorage::VPaths);
    DataStorage::VPath::shared_ptr_t path(new DataStorage::VPath);
    SetRectPath(*path, 0, 0, w, h);
    list->push_back(path);
    return list;
}

// Builds a workspace on a 100 by 100 document with one shapes layer, a 40 by 30 rectangle at (10,
// 10). The tests reach the layer through its id.
class PanelTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        DocumentData::ptr_t doc(new DocumentData);
        doc->SetSize(ISize(100, 100));
        doc->SetMetaData(MetaData::ptr(new MetaData));
        auto* shapes = new ShapesLayer;
        ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder);
        data->paths = rectangle(40, 30);
        data->position = DPoint(10, 10);
        // The stroke is on from the start, so that later changes to its width and join alter the
        // extent of the layer.
        data->stroke.mode = 1;
        data->stroke.width = 1;
        shapes->SetData(data);
        Layer::ptr_t slot(shapes);
        shapesId = doc->AddLayer(slot, 0, 0, 0);
        ShapesLayer::Buffers buffers;
        data->UpdateBounds(*shapes, data->GetXForm(false));
        data->Render(doc->Size(), buffers, nullptr);
        ws = new WorkSpace(QThread::NormalPriority, false);
        NamedDocumentList list;
        list.documents = {{doc, QString()}};
        ws->SetDocuments(list, QString(), 1);
    }
    // Looks the layer up anew on every call, because an edit can put another document or layer
    // object in place and a kept pointer could go stale. The cast is unchecked, so shapesId must
    // name a shapes layer.
    ShapesLayer* shapes() { return static_cast<ShapesLayer*>(ws->GetDocument()->FindLayer(shapesId).get()); }

    // Declared ahead of ws: members are destroyed in reverse order, so the workspace pointer is
    // released while the recording graphs still exist.
    Pelor::Test::ScopedSceneGraph graphs;
    WorkSpace::ptr_t ws;
    uint32_t shapesId = 0;
};

TEST_F(PanelTest, AcceptKeepsRealChangesOnly)
{
    const size_t steps = ws->Undo().Line().steps.size();
    const DocumentData* before = ws->GetDocument().get();
    {
        ShapesLayerUI panel(shapes());
        panel.start(ws.get());
        ASSERT_TRUE(panel.IsEditing());
        // 18 is 0x12, the same number the tests below pass to BeginTransaction.
        EXPECT_EQ(ws->BusyWord(), 18u);
        EXPECT_EQ(panel.Form().tblMode->currentIndex(), 0);
        panel.accept(true);
    }
    EXPECT_EQ(ws->Undo().Line().steps.size(), steps) << "no change: rolled back";
    EXPECT_EQ(ws->GetDocument().get(), before);
    {
        // Opacity 100 -> 50 -> 100 ends where it began.
        ShapesLayerUI panel(shapes());
        panel.start(ws.get());
        panel.FillEditor()->OnOpacity(50);
        EXPECT_EQ(shapes()->Data()->fill.opacity, 50) << "applied at once";
        // The two edits were both applied, yet no step may be added. accept therefore has to judge
        // by the final state against the one at the start, not by whether something was touched.
        panel.FillEditor()->OnOpacity(100);
        panel.accept(true);
    }
    EXPECT_EQ(ws->Undo().Line().steps.size(), steps);
    {
        ShapesLayerUI panel(shapes());
        panel.start(ws.get());
        panel.FillEditor()->OnOpacity(50);
        // The opacity of 50 was written to the layer as soon as it was set, so cancelling has to
        // bring the old value back and not merely drop a pending one.
        panel.accept(false);
    }
    EXPECT_EQ(shapes()->Data()->fill.opacity, 100) << "cancelled";
    {
        ShapesLayerUI panel(shapes());
        panel.start(ws.get());
        panel.FillEditor()->OnOpacity(50);
        panel.accept(true);
    }
    // Exactly one step for the four panels: the unchanged, the restored and the cancelled one
    // added none. This is an assertion because back() on the next line needs a step to exist.
    ASSERT_EQ(ws->Undo().Line().steps.size(), steps + 1);
    EXPECT_EQ(ws->Undo().Line().steps.back().name, "Shapes Layer Property");
    EXPECT_EQ(shapes()->Data()->fill.opacity, 50);
}

TEST_F(PanelTest, OnlyAChangedStrokeExtentMovesTheLayer)
{
    ShapesLayerUI panel(shapes());
    panel.start(ws.get());
    Pelor::Test::RecordingSceneGraph& graph = *graphs.last;
    const DPoint offset = shapes()->Offset();
    // Drops the calls recorded while the panel started, so the single InvalidateLayerRegion below
    // belongs to the colour change.
    graph.clear();
    panel.StrokeEditor()->OnColorFinished(rgb(255, 0, 0));
    EXPECT_EQ(shapes()->Offset(), offset) << "the colour keeps the extent";
    EXPECT_EQ(graph.named("InvalidateLayerRegion").size(), 1u);
    panel.StrokeEditor()->OnStrokeWidthChanged(10); // miter: extent 2 -> 20
    // The layer starts left of its path by the stroke's extent. Growing from 2 to 20 moves it 18
    // to the left; the bevel join then shrinks the extent from 20 to 5 and moves it 15 back to the
    // right.
    EXPECT_EQ(shapes()->Offset().x, offset.x - 18);
    const DPoint wide = shapes()->Offset();
    panel.StrokeEditor()->OnStrokeJoinStyleChanged(panel.StrokeEditor()->JoinMenu()->actions()[1]); // bevel: 5
    EXPECT_EQ(shapes()->Offset().x, wide.x + 15);
    panel.accept(true);
    EXPECT_EQ(ws->Undo().Line().steps.back().name, "Shapes Layer Property");
}

// A panel made for a layer that is no longer a shapes layer of the
// document: no transaction stays open and nothing is written.
TEST_F(PanelTest, APanelWhoseLayerIsGoneRollsBack)
{
    // This layer was never added to the document, so the panel's lookup by id has nothing to find
    // there.
    ShapesLayer stranger;
    stranger.SetId(999);
    ShapesLayerUI panel(&stranger);
    int busy = 0;
    QObject::connect(ws.get(), &WorkSpace::WorkSpaceBusyChanged, [&] { ++busy; });
    const DocumentData* before = ws->GetDocument().get();
    panel.start(ws.get());
    EXPECT_FALSE(panel.IsEditing());
    EXPECT_FALSE(ws->IsInTransaction());
    EXPECT_EQ(ws->BusyWord(), 0u);
    // Both calls follow a start that left no transaction open. They have to do nothing, even with
    // accept(true), which would otherwise commit.
    panel.OnLayerInvalidateFS();
    panel.accept(true);
    EXPECT_EQ(ws->GetDocument().get(), before);
    EXPECT_FALSE(ws->IsInTransaction());
}

TEST_F(PanelTest, TextOnPathAcceptKeepsAStrokeChange)
{
    DocPath::ptr_t path(new DocPath);
    DocPath::sDataHolder& pd = *path->SetModified();
    DataStorage::VPath::shared_ptr_t p(new DataStorage::VPath);
    p->moveTo(5, 50);
    p->lineTo(95, 50);
    pd.paths->push_back(p);
    DocPath::NormalizeOrigin(pd, LayerXForm());
    ws->BeginTransaction(QStringLiteral("add"), QString(), 0x12);
    DocumentData::ptr_t& doc = ws->GetDocumentRW();
    // doc is a reference to the workspace's own pointer, so detaching it gives the workspace a
    // document of its own to change. Detaching a copy of the pointer would leave the workspace on
    // the old one.
    doc.Detach();
    auto* text = new TextOnPathLayer;
    TextOnPathLayer::sDataHolder::ptr_t data(new TextOnPathLayer::sDataHolder);
    data->text = QStringLiteral("Path");
    data->fontFamily = QStringLiteral("Liberation Sans");
    data->pointSize = 14;
    TextOnPathLayer::Buffers buffers;
    TextOnPathLayer::sDataHolder::SetPath(*data, path, buffers);
    text->SetData(data);
    Layer::ptr_t slot(text);
    const uint32_t id = doc->AddLayer(slot, 0, 0, 0);
    TextOnPathLayer::sDataHolder::UpdateLayout(*text, *data, doc->Size(), buffers, nullptr);
    ws->CommitTransaction();
    // Counted after the commit, so the step that added the text layer is not mistaken for one made
    // by a panel.
    const size_t steps = ws->Undo().Line().steps.size();
    auto layer = [&] { return static_cast<TextOnPathLayer*>(ws->GetDocument()->FindLayer(id).get()); };
    {
        TextOnPathLayerUI panel(layer());
        panel.start(ws.get());
        panel.accept(true);
    }
    EXPECT_EQ(ws->Undo().Line().steps.size(), steps) << "no change: rolled back";
    const DPoint offset = layer()->Offset();
    {
        TextOnPathLayerUI panel(layer());
        panel.start(ws.get());
        ASSERT_TRUE(panel.IsEditing());
        panel.StrokeEditor()->OnStrokeWidthChanged(6);
        EXPECT_EQ(layer()->Data()->stroke.width, 6);
        EXPECT_NE(layer()->Offset(), offset) << "the layer moves by the stroke's margin";
        panel.accept(true);
    }
    ASSERT_EQ(ws->Undo().Line().steps.size(), steps + 1) << "the change is kept";
    EXPECT_EQ(layer()->Data()->stroke.width, 6);
    {
        TextOnPathLayerUI panel(layer());
        panel.start(ws.get());
        panel.FillEditor()->OnColorFinished(rgb(0, 0, 255));
        panel.accept(false);
    }
    // The text's fill was never set above, so the colour to return to is that of a default
    // ShapesFill.
    EXPECT_TRUE(layer()->Data()->fill.color.isEqual(ShapesFill().color, false)) << "cancelled";
}

// --- The smart-object panel ---

TEST_F(PanelTest, SmartObjectPanelShowsTheLinkAndReportsCommands)
{
    ws->BeginTransaction(QStringLiteral("so"), QString(), 0x12);
    DocumentData::ptr_t& doc = ws->GetDocumentRW();
    doc.Detach();
    auto* so = new SmartObjectLayer;
    so->linkPath = QStringLiteral("/nonexistent/linked.psd");
    Layer::ptr_t slot(so);
    const uint32_t id = doc->AddLayer(slot, 0, 0, 0);
    ws->CommitTransaction();
    ws->ActiveRW().layers.SetSingle(id);
    auto* layer = static_cast<SmartObjectLayer*>(ws->GetDocument()->FindLayer(id).get());
    {
        // The host owns the panel through Qt's parent link and deletes it at the end of the block,
        // so the panel must not be deleted by hand.
        QWidget host;
        auto* panel = new SmartObjectLayerUI(layer);
        panel->setParent(&host);
        panel->start(ws.get());
        const SmartObjectLayerForm& f = panel->Form();
        // isHidden tells whether a widget was itself hidden, which works although the host is
        // never shown. isVisible would be false for every control here.
        EXPECT_TRUE(f.gbEmbed->isHidden());
        EXPECT_EQ(f.sLinkedRef->text(), "/nonexistent/linked.psd");
        EXPECT_FALSE(f.sWarning->isHidden()) << "the file is missing";
        EXPECT_TRUE(f.bnRefresh->isHidden());
        EXPECT_TRUE(f.bnRelink->isEnabled());
        EXPECT_TRUE(f.bnEditContents1->isEnabled());
        EXPECT_FALSE(f.bnLinkedToEmbed->isEnabled()) << "all the linked ones are missing";
        QSignalSpy spy(panel, &SmartObjectLayerUI::PlaySimpleCommand);
        f.bnRelink->click();
        // The click only announces the command by name; nothing here carries it out. The count is
        // asserted because at(0) needs an entry.
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toString(), "SO_RelinkToFile");
        EXPECT_FALSE(ws->IsInTransaction()) << "the panel opens no transaction";
    }
    // Locked whole: no editing, no relinking.
    ws->BeginTransaction(QStringLiteral("lock"), QString(), 0x12);
    ws->EditLayer(ws->GetDocumentRW(), id, 2)->SetLocks(Layer::LockAll);
    ws->CommitTransaction();
    // Fetched again after the commit, since the edit may have put a new layer object in the
    // document and the old pointer would not show the lock.
    layer = static_cast<SmartObjectLayer*>(ws->GetDocument()->FindLayer(id).get());
    SmartObjectLayerUI locked(layer);
    locked.start(ws.get());
    // The link is as missing as before, and both buttons were enabled then, so it is the lock that
    // turns them off.
    EXPECT_FALSE(locked.Form().bnEditContents1->isEnabled());
    EXPECT_FALSE(locked.Form().bnRelink->isEnabled());
}

TEST(SetRectPath, OutlinesOnlyProperRectangles)
{
    struct Case {
        double l, t, r, b;
        size_t points;
    };
    // The four rows are a proper rectangle, one of zero width (left and right both 3), one of zero
    // height (top and bottom both 5) and one whose right edge lies left of its left edge.
    const Case cases[] = {{0, 0, 10, 5, 5}, {3, 3, 3, 9, 0}, {0, 5, 10, 5, 0}, {10, 0, 0, 5, 0}};
    for (const Case& c : cases) {
        DataStorage::VPath path;
        path.moveTo(1, 1);
        path.lineTo(2, 2);
        // The path already holds two points, so a count of 0 shows that the old outline was
        // cleared and a count of 5 that it was replaced, not added to. The flags are saved here
        // because a refused rectangle must leave them alone, while a proper one sets both bits of
        // 5.
        const int flags = path.flags();
        SetRectPath(path, c.l, c.t, c.r, c.b);
        EXPECT_EQ(path.points().size(), c.points);
        if (c.points)
            EXPECT_EQ(path.flags() & 5, 5);
        else
            EXPECT_EQ(path.flags(), flags);
    }
}

} // namespace
} // namespace LayerPanelsTestDetail
