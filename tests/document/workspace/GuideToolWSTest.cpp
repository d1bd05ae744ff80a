// The workspace's guide tool on a real viewport (offscreen) over a workspace
// with a recording scene graph: each command changes the document's
// "Guidelines" in one undo step that undo takes back, nothing is edited
// inside an open transaction, the context menu, the dialog, the lock, and
// the active shapes layer's points as snap points during a drag.
//
// A 400 x 300 image shown at zoom 2 fills the 800 x 600 viewport, so a
// guideline at image x = 100 sits under viewport x = 200.

#include "document/workspace/GuideToolWS.h"

#include "datastorage/paths/VPath.h"
#include "dataview/RulersAndGuides.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/ui/ShapesLayerUI.h"
#include "document/workspace/UserCommands.h"
#include "document/workspace/WorkSpace.h"
#include "tests/dataview/ViewTestSupport.h"
#include "tests/document/workspace/RecordingSceneGraph.h"
#include "tests/document/workspace/WorkSpaceTestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace GuideToolWSTestFile {

using namespace Pelor;
using namespace Pelor::Document;
using DataView::Guideline;
using DataView::RulersAndGuides;

class GuideToolWSTest : public DataView::Test::ShownViewTest {
protected:
    void SetUp() override
    {
        ShownViewTest::SetUp();
        qputenv("PELOR_HEADLESS", "1");
        showImage(400, 300);
        views->SetImagePivotZoom(DPoint(200, 150), 2.0, false);
        guides = std::make_unique<RulersAndGuides>(widget.get(), viewport());
        guides->SetGuidelinesVisible(true);

        DocumentData::ptr_t doc = Pelor::Test::rasterDocument(ISize(400, 300), 1);
        auto* shapes = new ShapesLayer;
        ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder);
        data->paths = DataStorage::VPaths::shared_ptr_t(new DataStorage::VPaths);
        DataStorage::VPath::shared_ptr_t rect(new DataStorage::VPath);
        SetRectPath(*rect, 0, 0, 40, 30);
        data->paths->push_back(rect);
        data->position = DPoint(10, 10);
        shapes->SetData(data);
        Layer::ptr_t slot(shapes);
        shapesId = doc->AddLayer(slot, 0, 0, 0);

        ws = new WorkSpace(QThread::NormalPriority, false);
        NamedDocumentList list;
        list.documents = {{doc, QString()}};
        ws->SetDocuments(list, QStringLiteral("test"), 1);
        // The workspace's own tool is the rulers' drag assistant; the
        // editing tool over the image is the same class out of ruler mode.
        editing = std::make_unique<GuideToolWS>(false, ws.get());
        tool().AttachView(views.get(), guides.get());

        // Two guidelines in the view and, as one step, in the document.
        guides->SetGuidelines({Guideline{100, 150, 90}, Guideline{0, 60, 0}});
        guides->UpdateGuidelines(true);
        tool().CommitGuidelines(QStringLiteral("New Guidelines"));
    }
    void TearDown() override
    {
        tool().AttachView(nullptr);
        editing.reset();
        ws = nullptr;
        guides.reset();
        ShownViewTest::TearDown();
        qunsetenv("PELOR_HEADLESS");
    }

    GuideToolWS& tool() { return *editing; }
    QString stored() const
    {
        const MetaDataSection::ptr& section = ws->GetDocument()->GetMetaSection("/PELOR");
        return section ? section->GetValue("Guidelines").toString() : QString();
    }
    // The steps up to the current one (a change after an undo drops the
    // undone ones).
    size_t steps() { return size_t(ws->Undo().Line().current + 1); }
    QString lastStep() { return ws->Undo().Line().steps[ws->Undo().Line().current].name; }
    void undoOnce()
    {
        ASSERT_TRUE(ws->Undo().SetPosition(ws->Undo().CurrentLineId(), ws->Undo().Line().current - 1));
        ws->UseUndoPosition();
    }
    void hover(int x, int y)
    {
        bool consumed = false;
        tool().OnMouseMove(IPoint(x, y), 0, 0, &consumed, 0, nullptr);
    }
    bool press(int x, int y, int button = Qt::LeftButton, int modifiers = 0)
    {
        bool consumed = false;
        tool().OnMousePress(IPoint(x, y), button, modifiers, button, &consumed, 0, nullptr);
        return consumed;
    }
    void release(int x, int y)
    {
        bool consumed = false;
        tool().OnMouseRelease(IPoint(x, y), 0, 0, Qt::LeftButton, &consumed, 0, nullptr);
    }

    Pelor::Test::ScopedSceneGraph graphs;
    std::unique_ptr<RulersAndGuides> guides;
    WorkSpace::ptr_t ws;
    std::unique_ptr<GuideToolWS> editing;
    uint32_t shapesId = 0;
};

TEST_F(GuideToolWSTest, ActionsTextsAndHints)
{
    struct Case {
        QAction* action;
        const char* text;
        const char* hint;
    };
    const Case cases[] = {
        {tool().ActionDialog(), "Guidelines Dialog...", "GuidelinesDlg_HINT"},
        {tool().ActionDelete(), "Guideline Delete", "GuidelineDelete_HINT"},
        {tool().ActionClears(), "Clear Guidelines", "ClearGuidelines_HINT"},
        {tool().ActionLocks(), "Lock Guidelines", "LockGuidelines_HINT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.action->statusTip(), QString::fromUtf8(c.hint));
        EXPECT_EQ(c.action->isCheckable(), c.action == tool().ActionLocks()) << c.text;
    }
    EXPECT_EQ(tool().SnapMask() & 0x120, 0x120);
}

// Delete and clear: one step each, undo restores what the document held.
TEST_F(GuideToolWSTest, DeleteAndClearAreOneStepEach)
{
    EXPECT_EQ(stored(), QStringLiteral("100:150:90;0:60:0;"));
    const QString before = stored();
    const size_t start = steps();

    hover(201, 100);
    ASSERT_EQ(tool().HoverIndex(), 0);
    QSignalSpy deleted(tool().ActionDelete(), &QAction::triggered);
    tool().ActionDelete()->trigger();
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_EQ(stored(), QStringLiteral("0:60:0;"));
    ASSERT_EQ(steps(), start + 1);
    EXPECT_EQ(lastStep(), QStringLiteral("Delete Guideline"));
    EXPECT_EQ(guides->Guidelines().size(), 1u);
    undoOnce();
    EXPECT_EQ(stored(), before);

    guides->SetGuidelines({Guideline{100, 150, 90}, Guideline{0, 60, 0}});
    const size_t beforeClear = steps();
    tool().ActionClears()->trigger();
    EXPECT_FALSE(ws->HasGuides());
    EXPECT_TRUE(guides->Guidelines().empty());
    ASSERT_EQ(steps(), beforeClear + 1);
    EXPECT_EQ(lastStep(), QStringLiteral("Clear Guidelines"));
    tool().ActionClears()->trigger();
    EXPECT_EQ(steps(), beforeClear + 1) << "nothing to clear: no step";
    undoOnce();
    EXPECT_EQ(stored(), before);
}

// The lock refuses delete and clear; inside an open transaction nothing is
// edited and a press on a guideline starts no drag.
TEST_F(GuideToolWSTest, LockAndOpenTransactionRefuseEdits)
{
    const QString before = stored();
    const size_t start = steps();
    hover(201, 100);
    ASSERT_EQ(tool().HoverIndex(), 0);

    tool().ActionLocks()->trigger();
    EXPECT_TRUE(tool().ActionLocks()->isChecked());
    EXPECT_TRUE(guides->GuidelinesLocked());
    tool().ActionDelete()->trigger();
    tool().ActionClears()->trigger();
    EXPECT_EQ(guides->Guidelines().size(), 2u);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(steps(), start);
    tool().ActionLocks()->trigger();
    EXPECT_FALSE(guides->GuidelinesLocked());

    ws->BeginTransaction(QStringLiteral("Panel"), QString(), 5);
    EXPECT_FALSE(tool().CanStartDrag());
    EXPECT_FALSE(press(201, 100));
    EXPECT_FALSE(tool().IsDragging());
    tool().ActionDelete()->trigger();
    tool().ActionClears()->trigger();
    EXPECT_EQ(guides->Guidelines().size(), 2u);
    ws->CommitTransaction();
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(steps(), start) << "the panel changed nothing: no step";
    EXPECT_TRUE(tool().CanStartDrag());
}

// A drag records one "Refresh Guidelines" step; while it lasts the active
// shapes layer's corners are snap points, placed by its transform record (a
// translation to the position, or a quarter turn whose bounding box sits at
// the position); the release drops them.
TEST_F(GuideToolWSTest, DragOffersShapePointsAndRecordsOneStep)
{
    struct Case {
        float angle;
        DRect box;  // where the four corners must land
    };
    const Case cases[] = {{0, DRect(10, 10, 50, 40)}, {90, DRect(10, 10, 40, 50)}};
    ws->ActiveRW().layers.SetSingle(shapesId);
    for (const Case& c : cases) {
        ws->BeginTransaction(QStringLiteral("Transform"), QString(), 5);
        DocumentData::ptr_t& doc = ws->GetDocumentRW();
        doc.Detach();
        auto* shapes = static_cast<ShapesLayer*>(doc->FindLayerRW(shapesId).Detach());
        ShapesLayer::sDataHolder::ptr_t& data = shapes->GetDataRW();
        data.Detach();
        data->xformParams.angle = c.angle;
        ws->CommitTransaction();

        const size_t start = steps();
        hover(201, 100);
        ASSERT_EQ(tool().HoverIndex(), 0);
        EXPECT_TRUE(press(201, 100));
        std::vector<DPoint> points = guides->SnapPoints();
        ASSERT_GE(points.size(), 4u) << c.angle;
        for (const DPoint& p : points) {
            const bool corner = (std::fabs(p.x - c.box.left) < 1e-6 || std::fabs(p.x - c.box.right) < 1e-6) &&
                                (std::fabs(p.y - c.box.top) < 1e-6 || std::fabs(p.y - c.box.bottom) < 1e-6);
            EXPECT_TRUE(corner) << c.angle << ": " << p.x << ", " << p.y;
        }
        const DPoint corners[] = {{c.box.left, c.box.top},
                                  {c.box.right, c.box.top},
                                  {c.box.right, c.box.bottom},
                                  {c.box.left, c.box.bottom}};
        for (const DPoint& k : corners)
            EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](const DPoint& p) {
                return std::fabs(p.x - k.x) < 1e-6 && std::fabs(p.y - k.y) < 1e-6;
            })) << c.angle << ": corner " << k.x << ", " << k.y;

        bool consumed = false;
        tool().OnMouseMove(IPoint(261, 100), Qt::LeftButton, Qt::AltModifier, &consumed, 0, nullptr);
        release(261, 100);
        EXPECT_TRUE(guides->SnapPoints().empty());
        ASSERT_EQ(steps(), start + 1);
        EXPECT_EQ(lastStep(), QStringLiteral("Refresh Guidelines"));
        EXPECT_EQ(stored(), QStringLiteral("131:150:90;0:60:0;"));
        undoOnce();
        EXPECT_EQ(stored(), QStringLiteral("100:150:90;0:60:0;"));
        guides->SetGuidelines({Guideline{100, 150, 90}, Guideline{0, 60, 0}});
        guides->UpdateGuidelines(true);
    }
}

// A plain right click on a guideline opens the menu (dialog, delete, clear,
// lock; lock checked for locked guidelines); with Shift it goes to the base
// tool.
TEST_F(GuideToolWSTest, RightClickMenu)
{
    guides->SetGuidelinesLocked(true);
    hover(201, 100);
    ASSERT_EQ(tool().HoverIndex(), 0);
    std::vector<QAction*> shown;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                shown.push_back(a);
            menu->close();
        }
    });
    EXPECT_TRUE(press(201, 100, Qt::RightButton));
    const std::vector<QAction*> expected = {tool().ActionDialog(), tool().ActionDelete(), tool().ActionClears(),
                                            tool().ActionLocks()};
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(tool().ActionLocks()->isChecked());

    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = true;
            popup->close();
        }
    });
    press(201, 100, Qt::RightButton, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
}

// The dialog: an accepted edit is one step under the dialog's name; an
// accept without edits records nothing.
TEST_F(GuideToolWSTest, DialogRecordsAcceptedEdits)
{
    const size_t start = steps();
    tool().ActionDialog()->trigger();
    const DataView::GuidelinesUI::Form& ui = tool().Form().Widgets();
    ASSERT_NE(ui.buttonBox, nullptr);
    ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(steps(), start);

    tool().ShowGuidelinesPopupForm(widget.get());
    ui.tblGuidelines->setCurrentRow(1);
    ui.bnDel->click();
    ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(steps(), start + 1);
    EXPECT_EQ(lastStep(), QStringLiteral("Delete Guideline"));
    EXPECT_EQ(stored(), QStringLiteral("100:150:90;"));
    undoOnce();
    EXPECT_EQ(stored(), QStringLiteral("100:150:90;0:60:0;"));
}

} // namespace GuideToolWSTestFile
