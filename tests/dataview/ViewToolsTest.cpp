// The view-tool interface and the move and zoom tools on a fast viewport of
// a shown GPU widget (offscreen platform), the tools bound to a bare
// MultiViewport and driven through their slots: the fixed slot order, the
// cursor protocol over the widget's cursor stack, snapping with the wheel
// nudge, the auto-scroller, pans, zoom steps and continuous zoom against a
// double-precision model of the view mapping, and rubber-band fits.

#include "dataview/AbstractTool.h"
#include "dataview/ImageWindow.h"
#include "dataview/MoveTool.h"
#include "dataview/MultiViewport.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/Snapping.h"
#include "dataview/ZoomTool.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/ViewTestSupport.h"

#include <QMetaObject>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace ViewToolsTestFile {

using Pelor::DPoint;
using Pelor::DRect;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataPyramid;
using Pelor::DataView::AbstractTool;
using Pelor::DataView::AutoScroller;
using Pelor::DataView::Guideline;
using Pelor::DataView::MoveTool;
using Pelor::DataView::MultiViewport;
using Pelor::DataView::RulersAndGuides;
using Pelor::DataView::SnappingBase;
using Pelor::DataView::ZoomTool;
using Pelor::GPU::FastViewport;
using Pelor::GPU::GPUWidget;

// The tool handlers take buttons as plain ints: the second argument holds the buttons down once
// the event has happened, the fourth the button that changed. A left press therefore passes kLeft
// twice, and a left release passes 0 and kLeft.
constexpr int kLeft = Qt::LeftButton;

// ---------------------------------------------------------------------------
// Slot order

// The vtable index of a virtual member function (Itanium C++ ABI: the
// pointer to a virtual member holds 1 + the byte offset of its slot).
template <typename F>
long slotOf(F f)
{
    // Mirrors the two machine words of a member pointer: the function address or encoded slot,
    // then the adjustment of the this pointer. Only the first word is read below.
    struct Rep {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } rep;
    // Guards the copy below: on an ABI whose member pointers have another size this fails to
    // compile instead of reading wrong bytes.
    static_assert(sizeof(F) == sizeof(Rep));
    std::memcpy(&rep, &f, sizeof rep);
    // An even first word is the plain address of a non-virtual function. The -1 matches no
    // expected slot, so a method that stops being virtual fails its check.
    if ((rep.ptr & 1) == 0)
        return -1;
    // With 8-byte pointers the third slot is stored as 1 + 16 = 17, and (17 - 1) / 8 gives index
    // 2.
    return long((rep.ptr - 1) / sizeof(void*));
}

// Pins the position of each listed virtual method. Adding, removing or reordering one shifts the
// index of those declared after it, so the first failing line points to where the order changed.
TEST(ViewToolSlots, FollowTheSharedOrder)
{
    EXPECT_EQ(slotOf(&SnappingBase::CanSnap), 2);
    EXPECT_EQ(slotOf(&SnappingBase::SnapMask), 3);
    // The same indices as for SnappingBase: a call made through either type has to reach the same
    // table entry.
    EXPECT_EQ(slotOf(&AbstractTool::CanSnap), 2);
    EXPECT_EQ(slotOf(&AbstractTool::SnapMask), 3);
    EXPECT_EQ(slotOf(&AbstractTool::Attach), 4);
    EXPECT_EQ(slotOf(&AbstractTool::Detach), 5);
    EXPECT_EQ(slotOf(&AbstractTool::SetHost), 6);
    EXPECT_EQ(slotOf(&AbstractTool::ResetHost), 7);
    EXPECT_EQ(slotOf(&AbstractTool::ViewportMask), 8);
    EXPECT_EQ(slotOf(&AbstractTool::CanSuspend), 9);
    EXPECT_EQ(slotOf(&AbstractTool::UpdateCursor), 10);
    EXPECT_EQ(slotOf(&AbstractTool::Redraw), 11);
    EXPECT_EQ(slotOf(&AbstractTool::ActiveViewportChanged), 12);
    EXPECT_EQ(slotOf(&AbstractTool::OnDefferedUpdate), 13);
    EXPECT_EQ(slotOf(&AbstractTool::OnImageZoomed), 14);
    EXPECT_EQ(slotOf(&AbstractTool::OnViewportMoved), 15);
    EXPECT_EQ(slotOf(&AbstractTool::OnViewportSized), 16);
    EXPECT_EQ(slotOf(&AbstractTool::OnNavigatorSized), 17);
    EXPECT_EQ(slotOf(&AbstractTool::OnEnter), 18);
    EXPECT_EQ(slotOf(&AbstractTool::OnLeave), 19);
    EXPECT_EQ(slotOf(&AbstractTool::OnMousePress), 20);
    EXPECT_EQ(slotOf(&AbstractTool::OnMouseRelease), 21);
    EXPECT_EQ(slotOf(&AbstractTool::OnMouseDblClick), 22);
    EXPECT_EQ(slotOf(&AbstractTool::OnMouseMove), 23);
    EXPECT_EQ(slotOf(&AbstractTool::OnWheel), 24);
    EXPECT_EQ(slotOf(&AbstractTool::OnKeyPress), 25);
    EXPECT_EQ(slotOf(&AbstractTool::OnKeyRelease), 26);
}

// ---------------------------------------------------------------------------
// A plain tool that records its cursor states.

class RecordingTool : public AbstractTool {
public:
    // Bit 0 of the mask stands for viewport 0 and bit 1 for viewport 1, so 3 covers both and 0
    // neither.
    explicit RecordingTool(int mask) : mask_(mask) {}
    int ViewportMask() override { return mask_; }
    // Logs the state before asking CursorStateTakes, so calls that set no cursor, such as a
    // give-back or one on a detached tool, are recorded too.
    void UpdateCursor(int state) override
    {
        states.push_back(state);
        // CursorStateTakes does more than answer: for a give-back it puts the saved cursor back
        // itself and returns false. The cross is therefore set only for a refresh or a take on an
        // attached tool.
        if (CursorStateTakes(state))
            SetViewCursor(QCursor(Qt::CrossCursor));
    }
    using AbstractTool::CursorStateTakes;
    // States in call order: 0 is refresh, 1 take and 2 give back. Tests clear it when they want
    // only the calls of one step.
    std::vector<int> states;

private:
    int mask_;
};

// ---------------------------------------------------------------------------
// The view: an 800 x 600 viewport on a shown widget.

class ToolView : public Pelor::DataView::Test::ShownViewTest {
protected:
    void SetUp() override
    {
        ShownViewTest::SetUp();
    }
    void TearDown() override
    {
        // The guides were built on the widget and the viewport, both of which the base TearDown
        // destroys, so they have to go first.
        guides.reset();
        ShownViewTest::TearDown();
    }
    // The pivot is the image point shown at the centre of the view. In the 800 x 600 view, pivot
    // (100, 50) at zoom 1 puts the image origin at (300, 250), as long as the view is not held at
    // an image edge.
    void setView(DPoint pivot, double zoom) { views->SetImagePivotZoom(pivot, zoom, false); }
    // Needs the widget and viewport from SetUp. The guides snap only for a tool that also gets
    // them in AttachView.
    void makeGuides() { guides = std::make_unique<RulersAndGuides>(widget.get(), viewport()); }

    // The view mapping v = zoom * p - offset, in doubles from the viewport's
    // zoom and offset.
    DPoint toImage(DPoint v) const
    {
        // Inverse of toView. With offset (-300, -250) and zoom 1, view point (300, 250) gives
        // image point (0, 0). The result is not rounded, so it can serve as the exact reference
        // point before a zoom or pan.
        const double z = viewport()->ImageZoom();
        const DPoint o = viewport()->Offset();
        return DPoint((v.x + o.x) / z, (v.y + o.y) / z);
    }
    // Reads zoom and offset at the time of the call. Tests use this by taking an image point
    // before an action and mapping it back afterwards to see whether it stayed under the cursor.
    DPoint toView(DPoint p) const
    {
        const double z = viewport()->ImageZoom();
        const DPoint o = viewport()->Offset();
        return DPoint(z * p.x - o.x, z * p.y - o.y);
    }
    // Standard shapes compare by shape alone. Bitmap cursors all share one shape, so their pixmaps
    // are compared by cache key, which is equal only when they share the same data: a separately
    // built copy of the same picture would not match. The hot spot is not compared.
    bool cursorIs(const QCursor& c) const
    {
        const QCursor now = widget->cursor();
        if (now.shape() != c.shape())
            return false;
        if (c.shape() != Qt::BitmapCursor)
            return true;
        return now.pixmap().cacheKey() == c.pixmap().cacheKey();
    }

    std::unique_ptr<RulersAndGuides> guides;
};

// ---------------------------------------------------------------------------
// Attach, detach and the cursor protocol

TEST_F(ToolView, AttachSavesTheCursorForMasksWithAViewportBit)
{
    // Mask 2 names a viewport that this view does not have, yet the cursor is saved all the same:
    // what counts is that some viewport bit is set.
    for (int mask : {1, 2, 3}) {
        SCOPED_TRACE(mask);
        widget->setCursor(Qt::IBeamCursor);
        RecordingTool tool(mask);
        tool.AttachView(views.get());
        EXPECT_EQ(widget->CursorStackDepth(), 1);
        // Changes the cursor behind the tool's back, so that the I-beam seen after Detach can only
        // come from the saved entry.
        widget->setCursor(Qt::CrossCursor);
        tool.Detach();
        EXPECT_EQ(widget->CursorStackDepth(), 0);
        EXPECT_EQ(widget->cursor().shape(), Qt::IBeamCursor);
        EXPECT_FALSE(tool.IsAttached());
    }
    // A widget without its own cursor has it unset again (a top-level
    // widget then shows the arrow).
    widget->unsetCursor();
    RecordingTool tool(1);
    tool.AttachView(views.get());
    widget->setCursor(Qt::CrossCursor);
    tool.Detach();
    // The unset state itself has to be saved. Restoring merely a copy of the arrow would look the
    // same here, and leaving the cross would fail.
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);

    // Mask 0 saves nothing and restores nothing.
    widget->setCursor(Qt::IBeamCursor);
    RecordingTool none(0);
    none.AttachView(views.get());
    // With no entry pushed, Detach must not pop one either, hence the cross set below stays.
    EXPECT_EQ(widget->CursorStackDepth(), 0);
    widget->setCursor(Qt::CrossCursor);
    none.Detach();
    EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);
}

TEST_F(ToolView, CursorStatesRefreshTakeAndGiveBack)
{
    widget->setCursor(Qt::IBeamCursor);
    RecordingTool tool(1);
    // Detached: no state sets anything.
    EXPECT_FALSE(tool.CursorStateTakes(0));
    // Even an explicit take is refused while there is no view whose cursor could be set.
    EXPECT_FALSE(tool.CursorStateTakes(1));
    EXPECT_FALSE(tool.CursorStateTakes(2));

    tool.AttachView(views.get());
    tool.UpdateCursor(AbstractTool::kCursorTake);
    EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);
    // Give back re-applies the saved cursor without popping it.
    tool.UpdateCursor(AbstractTool::kCursorGiveBack);
    EXPECT_EQ(widget->cursor().shape(), Qt::IBeamCursor);
    // The entry has to stay on the stack, since the tool can take the cursor again, as the refresh
    // below does, and Detach still needs the saved one at the end.
    EXPECT_EQ(widget->CursorStackDepth(), 1);
    tool.UpdateCursor(AbstractTool::kCursorRefresh);
    EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);

    // The default enter refreshes, the default leave gives back.
    tool.states.clear();
    tool.OnEnter(IPoint(3, 4));
    tool.OnLeave(IPoint(0, 0));
    // 0 is kCursorRefresh from the enter and 2 is kCursorGiveBack from the leave.
    EXPECT_EQ(tool.states, (std::vector<int>{0, 2}));
    EXPECT_EQ(widget->cursor().shape(), Qt::IBeamCursor);
    tool.Detach();
}

TEST_F(ToolView, ActiveViewportChangeTakesOrGivesBackByMask)
{
    RecordingTool both(3);
    both.AttachView(views.get());
    both.ActiveViewportChanged(1);
    both.ActiveViewportChanged(0);
    // The list was not cleared after attaching, so this also shows that AttachView makes no
    // UpdateCursor call of its own. With both bits set, a change of active viewport stays within
    // the tool's area and needs no cursor change.
    EXPECT_TRUE(both.states.empty());
    both.Detach();

    RecordingTool first(1);
    first.AttachView(views.get());
    first.states.clear();
    first.ActiveViewportChanged(1);
    first.ActiveViewportChanged(0);
    // Mask 1 lacks the bit of viewport 1, so activating that one gives the cursor back (2).
    // Activating viewport 0 takes it again (1).
    EXPECT_EQ(first.states, (std::vector<int>{2, 1}));
    first.Detach();

    RecordingTool second(2);
    second.AttachView(views.get());
    second.states.clear();
    second.ActiveViewportChanged(1);
    second.ActiveViewportChanged(0);
    // The mirror image: bit 1 is set, so viewport 1 takes and viewport 0 gives back. The decision
    // rests on the index alone, as this view has no viewport in slot 1.
    EXPECT_EQ(second.states, (std::vector<int>{1, 2}));
    second.Detach();
}

TEST_F(ToolView, DetachedToolAnswersNeutrally)
{
    RecordingTool tool(1);
    EXPECT_FALSE(tool.CanSnap());
    // 15 sets all four low bits; a tool narrows its snapping by overriding SnapMask, as EdgesOnly
    // does further down.
    EXPECT_EQ(tool.SnapMask(), 15);
    EXPECT_EQ(tool.MainViewport(), nullptr);
    EXPECT_EQ(tool.ActiveViewport(), nullptr);
    EXPECT_EQ(tool.HostViewport(), nullptr);
    EXPECT_FALSE(tool.OwnsCursor());
    EXPECT_FALSE(tool.CanSuspend());
    DPoint p(10, 10);
    // SnapPoint returns the correction to add to the point, not the snapped point, so (0, 0) means
    // that nothing snapped.
    EXPECT_EQ(tool.SnapPoint(p), DPoint(0, 0));
    tool.HideSnapIndicator();
    // Detach has to bear being called without a preceding attach, because owners may detach a tool
    // more than once.
    tool.Detach();
    tool.Redraw();
    // Handlers set this flag to claim an event and otherwise leave it as it was. One flag can
    // therefore serve all three calls below: a single claim among them would leave it true.
    bool consumed = false;
    tool.OnMousePress(IPoint(1, 1), kLeft, 0, kLeft, &consumed, 0, nullptr);
    tool.OnWheel(IPoint(1, 1), 0, 0, 120, Qt::Vertical, &consumed, 0);
    tool.OnKeyPress(Qt::Key_Escape, 0, false, &consumed, 0);
    EXPECT_FALSE(consumed);

    tool.AttachView(views.get());
    // The only viewport is both the main and the active one.
    EXPECT_EQ(tool.MainViewport(), viewport());
    EXPECT_EQ(tool.ActiveViewport(), viewport());
    EXPECT_TRUE(tool.OwnsCursor());
    EXPECT_EQ(tool.ViewportMask(), 1);
    tool.Detach();
}

// ---------------------------------------------------------------------------
// Snapping and the wheel nudge

TEST_F(ToolView, SnapPointNudgesOneSnappedAxisByWholePixels)
{
    showImage(20000, 20000);
    setView(DPoint(100, 100), 1.0);
    makeGuides();
    std::vector<Guideline> list(1);
    list[0].x = 150;
    // An angle of 90 makes the guideline vertical, so its x is what counts. A horizontal one has
    // angle 0 and uses y.
    list[0].angle = 90;
    guides->SetGuidelines(list);
    guides->SetGuidelinesVisible(true);

    RecordingTool tool(1);
    tool.AttachView(views.get(), guides.get());
    ASSERT_TRUE(tool.CanSnap());
    tool.ResetSnap();
    // 2 to the right of the guideline at 150, while y = 130 is far from any target: only the x
    // axis can snap.
    DPoint p(152, 130);
    // The point itself is left unchanged by the call, which is why the same p can be passed again
    // after each nudge and still be measured from 152.
    EXPECT_EQ(tool.SnapPoint(p), DPoint(-2, 0));
    EXPECT_NE(tool.Snapped()[0], 0);
    EXPECT_EQ(tool.Snapped()[1], 0);
    EXPECT_TRUE(guides->SnapIndicator().IsShown());

    // One notch away from the user: one pixel; seven notches stop at 5.
    tool.NudgeSnap(120);
    EXPECT_EQ(tool.Nudge(), DPoint(1, 0));
    // The nudge is subtracted from the correction: -2 - 1 = -3, which puts the point at 149, one
    // pixel beyond the guideline.
    EXPECT_EQ(tool.SnapPoint(p), DPoint(-3, 0));
    // One notch is already counted, so these would make 8; the nudge is held at 5.
    for (int i = 0; i < 7; ++i)
        tool.NudgeSnap(120);
    EXPECT_EQ(tool.Nudge(), DPoint(5, 0));
    // From 5, twelve notches back would reach -7 and are held at -5. The correction becomes -2 + 5
    // = 3, so the point lands on 155.
    for (int i = 0; i < 12; ++i)
        tool.NudgeSnap(-120);
    EXPECT_EQ(tool.Nudge(), DPoint(-5, 0));
    EXPECT_EQ(tool.SnapPoint(p), DPoint(3, 0));

    // The axis stops snapping: its nudge is dropped at once.
    DPoint far(170, 130);
    // 20 away from the guideline is out of snapping range. Had the nudge been kept, the next snap
    // would start already shifted.
    EXPECT_EQ(tool.SnapPoint(far), DPoint(0, 0));
    EXPECT_EQ(tool.Nudge(), DPoint(0, 0));

    // No axis snapped: the wheel changes nothing.
    tool.NudgeSnap(120);
    EXPECT_EQ(tool.Nudge(), DPoint(0, 0));

    // Both axes snapped (the guideline and the image's top edge): nothing.
    DPoint corner(151, 2);
    // 1 from the guideline in x and 2 from the top edge in y, so each axis finds its own target.
    const DPoint c = tool.SnapPoint(corner);
    ASSERT_NE(tool.Snapped()[0], 0);
    ASSERT_NE(tool.Snapped()[1], 0);
    EXPECT_EQ(c, DPoint(-1, -2));
    // The wheel has one direction only and cannot tell which of two snapped axes is meant, so even
    // two notches in one event are ignored.
    tool.NudgeSnap(240);
    EXPECT_EQ(tool.Nudge(), DPoint(0, 0));

    tool.HideSnapIndicator();
    EXPECT_FALSE(guides->SnapIndicator().IsShown());
    tool.ResetSnap();
    EXPECT_EQ(tool.Snapped()[0], 0);
    tool.Detach();
}

TEST_F(ToolView, SnapMaskLimitsTheTargets)
{
    showImage(20000, 20000);
    setView(DPoint(100, 100), 1.0);
    makeGuides();
    // A tool that snaps to the image edges only, and may keep x.
    class EdgesOnly : public RecordingTool {
    public:
        EdgesOnly() : RecordingTool(1) {}
        // Asked anew for each snap, so changing keep between two SnapPoint calls takes effect
        // without attaching again.
        int SnapMask() override { return Pelor::DataView::kSnapImageEdges | keep; }
        int keep = 0;
    } tool;
    tool.AttachView(views.get(), guides.get());
    std::vector<Guideline> list(1);
    list[0].x = 150;
    list[0].angle = 90;
    guides->SetGuidelines(list);
    guides->SetGuidelinesVisible(true);
    // x is 2 from the guideline and would snap to it, but guidelines are not in this mask. y is 3
    // from the image's top edge, which is.
    DPoint p(152, 3);
    EXPECT_EQ(tool.SnapPoint(p), DPoint(0, -3));
    // Keeping y removes the only axis that had a permitted target, so no correction is left.
    tool.keep = Pelor::DataView::kSnapKeepY;
    EXPECT_EQ(tool.SnapPoint(p), DPoint(0, 0));
    tool.Detach();
}

// ---------------------------------------------------------------------------
// Auto-scroller

TEST_F(ToolView, AutoScrollSpeedGrowsWithTheDistanceAndStopsAtTheRoom)
{
    showImage(2000, 2000);
    // At the centre the image reaches 600 pixels past the left and right edges of the view and 700
    // past the top and bottom, so no case below is limited by missing room.
    setView(DPoint(1000, 1000), 1.0);
    RecordingTool tool(1);
    tool.AttachView(views.get());
    // Passed as the receiver of the scroll timer. The tests call Step themselves, so no timer
    // event has to arrive.
    QObject receiver;
    AutoScroller& s = tool.autoScroll;

    // Velocity is in view pixels per step, and each axis is worked out on its own from the
    // distance beyond the edge: 2 below 10 pixels, 6 from 10 to 49, 18 from 50 on. The right and
    // bottom distances count from 800 and 600, so 809 is 9 beyond and 810 is 10.
    struct Case {
        IPoint point;
        DPoint velocity;
        bool scrolls;
    } cases[] = {
        {{809, 300}, {2, 0}, true},     // 9 beyond the right edge
        {{810, 300}, {6, 0}, true},     // 10
        {{849, 300}, {6, 0}, true},     // 49
        {{850, 300}, {18, 0}, true},    // 50
        {{-50, 300}, {-18, 0}, true},   // beyond the left edge
        {{300, -9}, {0, -2}, true},     // above
        {{300, 650}, {0, 18}, true},    // below
        {{-10, 610}, {-6, 6}, true},    // a corner
        {{800, 300}, {0, 0}, false},    // on the far edge: outside, no velocity
        {{400, 300}, {0, 0}, false},    // inside
    };
    // All cases run on one scroller. The last two therefore also show that Update stops a timer
    // that an earlier case started and clears the old velocity.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(s.Update(&receiver, nullptr, c.point), c.scrolls);
        EXPECT_EQ(s.velocity, c.velocity);
        EXPECT_EQ(s.IsActive(), c.scrolls);
    }

    // Near the image's right edge only the room left is scrolled; the view
    // itself stops at the image edge.
    setView(DPoint(1596, 1000), 1.0);
    // The right image edge lies at 400 + (2000 - 1596) = 804, which leaves 4 pixels of image
    // hidden beyond the 800 wide view.
    const double right = toView(DPoint(2000, 0)).x;
    ASSERT_EQ(right, 804);
    EXPECT_TRUE(s.Update(&receiver, nullptr, IPoint(900, 300)));
    // The point is 100 beyond the edge, which gives 18 where there is room. With 4 pixels left the
    // speed drops to 6.
    EXPECT_EQ(s.velocity, DPoint(6, 0));
    s.Step(&receiver, nullptr, {});
    // The step asks for 6 pixels, but the pivot moves only the 4 that are left: at 1600 the image
    // edge meets the view's edge.
    EXPECT_EQ(views->ImagePivot(), DPoint(1600, 1000));
    s.velocity = DPoint(0, 0);

    // Step with a zero velocity stops the timer and moves nothing.
    s.SetActive(&receiver, true);
    ASSERT_TRUE(s.IsActive());
    // SetActive started the timer without setting a velocity, so it is Step that has to notice
    // there is nothing to do and end the timer.
    s.Step(&receiver, nullptr, {});
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(views->ImagePivot(), DPoint(1600, 1000));

    // Disabled: never scrolls.
    s.enabled = false;
    EXPECT_FALSE(s.Update(&receiver, nullptr, IPoint(900, 300)));
    tool.Detach();
}

TEST_F(ToolView, AutoScrollStepCallsBackAndFollowsTheZoom)
{
    showImage(4000, 4000);
    setView(DPoint(2000, 2000), 2.0);
    RecordingTool tool(1);
    tool.AttachView(views.get());
    QObject receiver;
    int calls = 0;
    // 20 pixels beyond the left edge gives -6, and 100 below the bottom gives 18.
    ASSERT_TRUE(tool.autoScroll.Update(&receiver, nullptr, IPoint(-20, 700)));
    EXPECT_EQ(tool.autoScroll.velocity, DPoint(-6, 18));
    // The callback runs once per step. It lets a tool bring its drag up to date with the moved
    // view; an empty one is accepted too, as the other tests pass.
    tool.autoScroll.Step(&receiver, nullptr, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    // The velocity is divided by the zoom to give image pixels: -6 / 2 = -3 and 18 / 2 = 9.
    EXPECT_EQ(views->ImagePivot(), DPoint(1997, 2009));
    EXPECT_TRUE(tool.autoScroll.IsActive());
    tool.autoScroll.Stop();
    tool.Detach();
}

TEST_F(ToolView, AutoScrollStopsOnceTheImageEdgeIsInside)
{
    // 200 pixels wide: the image's left edge lies 300 pixels inside.
    showImage(200, 4000);
    setView(DPoint(100, 2000), 1.0);
    RecordingTool tool(1);
    tool.AttachView(views.get());
    QObject receiver;
    tool.autoScroll.SetActive(&receiver, true);
    // Left is impossible because the image's left edge is already inside the view, but down still
    // has plenty of room.
    tool.autoScroll.velocity = DPoint(-5, 4);
    tool.autoScroll.Step(&receiver, nullptr, {});
    EXPECT_EQ(views->ImagePivot().y, 2004);
    // The vertical part was still carried out, 2000 + 4. After that the blocked horizontal
    // direction ends the whole scroll, not just its own axis.
    EXPECT_FALSE(tool.autoScroll.IsActive());
    EXPECT_EQ(tool.autoScroll.velocity, DPoint(0, 0));
    // Scrolling down only: the image's bottom is far below, it goes on.
    tool.autoScroll.SetActive(&receiver, true);
    tool.autoScroll.velocity = DPoint(0, 4);
    tool.autoScroll.Step(&receiver, nullptr, {});
    EXPECT_EQ(views->ImagePivot().y, 2008);
    // The left edge is still inside the view, but with no horizontal velocity it is not a reason
    // to stop.
    EXPECT_TRUE(tool.autoScroll.IsActive());
    tool.Detach();
    tool.autoScroll.Stop();
}

TEST_F(ToolView, AutoScrollLeavesTheTimerAloneWhenTheImageFits)
{
    showImage(200, 100);
    setView(DPoint(100, 50), 1.0);
    RecordingTool tool(1);
    tool.AttachView(views.get());
    QObject receiver;
    // Started by hand, because Update would not start it for an image that fits. Only a running
    // timer can show that Update left it alone.
    tool.autoScroll.SetActive(&receiver, true);
    // Returns false before touching the timer. That differs from a point inside the view of a
    // large image, where Update stops it.
    EXPECT_FALSE(tool.autoScroll.Update(&receiver, nullptr, IPoint(900, 300)));
    EXPECT_TRUE(tool.autoScroll.IsActive());
    tool.autoScroll.Stop();
    tool.Detach();
    EXPECT_FALSE(tool.autoScroll.IsActive());
}

// ---------------------------------------------------------------------------
// Move tool

TEST_F(ToolView, MovePansByTheCursorDeltaOverTheScale)
{
    showImage(4000, 3000);
    struct Case {
        double zoom;
        IPoint press, move;
    } cases[] = {
        {2.0, {100, 100}, {160, 130}},
        {1.0, {400, 300}, {250, 420}},
        {0.5, {10, 500}, {90, 460}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        setView(DPoint(2000, 1500), c.zoom);
        MoveTool tool;
        tool.AttachView(views.get());
        EXPECT_TRUE(cursorIs(QCursor(tool.ModeCursor())));
        // Taken before the press, while zoom and offset are still those the drag starts from.
        const DPoint grabbed = toImage(DPoint(c.press.x, c.press.y));
        bool consumed = false;
        tool.OnMousePress(c.press, kLeft, 0, kLeft, &consumed, 0, nullptr);
        EXPECT_TRUE(consumed);
        EXPECT_TRUE(tool.IsPressed());
        consumed = false;
        tool.OnMouseMove(c.move, kLeft, 0, &consumed, 0, nullptr);
        EXPECT_TRUE(consumed);
        // Dragging right brings image parts from the left into view, so the pivot moves against
        // the cursor. At zoom 2, from (100, 100) to (160, 130), it goes to 2000 - 30 = 1970 and
        // 1500 - 15 = 1485.
        const DPoint expected(2000 + (c.press.x - c.move.x) / c.zoom, 1500 + (c.press.y - c.move.y) / c.zoom);
        // Allows half a view pixel of rounding, given in image pixels: 0.25 at zoom 2 and 1 at
        // zoom 0.5.
        EXPECT_NEAR(views->ImagePivot().x, expected.x, 0.5 / c.zoom + 1e-9);
        EXPECT_NEAR(views->ImagePivot().y, expected.y, 0.5 / c.zoom + 1e-9);
        // The grabbed image point is under the cursor now.
        const DPoint under = toView(grabbed);
        EXPECT_NEAR(under.x, c.move.x, 0.5 + 1e-9);
        EXPECT_NEAR(under.y, c.move.y, 0.5 + 1e-9);
        // The wheel is swallowed while dragging.
        consumed = false;
        tool.OnWheel(c.move, kLeft, 0, 120, Qt::Vertical, &consumed, 0);
        EXPECT_TRUE(consumed);
        // The release at another point pans there first.
        consumed = false;
        tool.OnMouseRelease(c.press, 0, 0, kLeft, &consumed, 0, nullptr);
        EXPECT_TRUE(consumed);
        EXPECT_FALSE(tool.IsPressed());
        // The release came at the press point, so the total movement is zero and the pivot is back
        // at its start. A release that ignored its own position would leave the view at the last
        // move.
        EXPECT_NEAR(views->ImagePivot().x, 2000, 0.5 / c.zoom + 1e-9);
        EXPECT_NEAR(views->ImagePivot().y, 1500, 0.5 / c.zoom + 1e-9);
        consumed = false;
        tool.OnWheel(c.move, 0, 0, 120, Qt::Vertical, &consumed, 0);
        // With the drag over, the wheel is left to others.
        EXPECT_FALSE(consumed);
        tool.Detach();
    }
}

TEST_F(ToolView, MoveIgnoresOtherButtonsAndViewsWithoutImage)
{
    MoveTool tool;
    tool.AttachView(views.get());
    bool consumed = false;
    // No image is connected yet, so there is nothing to pan and the press is neither taken nor
    // remembered.
    tool.OnMousePress(IPoint(10, 10), kLeft, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_FALSE(consumed);
    EXPECT_FALSE(tool.IsPressed());
    showImage(1000, 1000);
    tool.OnMousePress(IPoint(10, 10), Qt::RightButton, 0, Qt::RightButton, &consumed, 0, nullptr);
    EXPECT_FALSE(consumed);
    EXPECT_FALSE(tool.IsPressed());
    // Neither press above was accepted, so this move belongs to no drag.
    tool.OnMouseMove(IPoint(40, 40), 0, 0, &consumed, 0, nullptr);
    EXPECT_FALSE(consumed);
    // A double click is a press.
    tool.OnMouseDblClick(IPoint(10, 10), kLeft, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_TRUE(consumed);
    EXPECT_TRUE(tool.IsPressed());
    tool.Detach();
    // Detach also drops a press in progress. Otherwise the tool would resume a drag when attached
    // to the next view.
    EXPECT_FALSE(tool.IsPressed());
}

TEST_F(ToolView, MoveKeysSwitchZoomModeAndCursor)
{
    showImage(20000, 20000);
    setView(DPoint(10000, 10000), 1.0);
    const auto cursors = Pelor::DataView::NavigationCursors::Load();
    // The cursors are the compiled-in images, not the fallback arrow.
    EXPECT_EQ(cursors.handOpen.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursors.zoomIn.shape(), Qt::BitmapCursor);
    // Zoom cursors point with a spot near their corner and the hand with its centre. The hot spot
    // alone therefore tells the two modes apart below.
    EXPECT_EQ(cursors.zoomIn.hotSpot(), QPoint(6, 6));
    EXPECT_EQ(cursors.handOpen.hotSpot(), QPoint(cursors.handOpen.pixmap().width() / 2,
                                                 cursors.handOpen.pixmap().height() / 2));

    MoveTool tool;
    tool.AttachView(views.get());
    bool consumed = false;
    // The third argument marks a key repeat. Holding the key sends a stream of them, and the mode
    // is to change once, on the real press.
    tool.OnKeyPress(Qt::Key_Control, 0, true, &consumed, 0);
    EXPECT_FALSE(consumed) << "auto-repeats are ignored";
    tool.OnKeyPress(Qt::Key_Control, 0, false, &consumed, 0);
    EXPECT_TRUE(consumed);
    // 1 means zooming in, -1 zooming out and 0 the plain hand mode.
    EXPECT_EQ(tool.ZoomDirection(), 1);
    EXPECT_EQ(widget->cursor().hotSpot(), QPoint(6, 6));
    // Releasing Alt ends a zoom mode that Control started.
    consumed = false;
    tool.OnKeyRelease(Qt::Key_Alt, 0, false, &consumed, 0);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(tool.ZoomDirection(), 0);
    tool.OnKeyPress(Qt::Key_Alt, 0, false, &consumed, 0);
    EXPECT_EQ(tool.ZoomDirection(), -1);
    consumed = false;
    tool.OnKeyPress(Qt::Key_Escape, 0, false, &consumed, 0);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(tool.ZoomDirection(), 0);

    // Control during a pan does not start zoom mode.
    tool.OnMousePress(IPoint(10, 10), kLeft, 0, kLeft, &consumed, 0, nullptr);
    consumed = false;
    tool.OnKeyPress(Qt::Key_Control, 0, false, &consumed, 0);
    // Leaving the key unclaimed keeps the running drag a pan; switching modes halfway would give
    // its release another meaning.
    EXPECT_FALSE(consumed);
    EXPECT_EQ(tool.ZoomDirection(), 0);
    tool.OnKeyPress(Qt::Key_Escape, 0, false, &consumed, 0);
    // Escape ends the pan as well as zoom mode, without waiting for the button to come up.
    EXPECT_FALSE(tool.IsPressed());
    tool.Detach();
}

// The zoom table, written out here as the reference of the steps.
const double kTable[] = {0.01, 0.05, 0.1, 0.15, 0.2, 0.25, 0.33, 0.5, 0.66, 1,  1.25, 1.5,
                         1.75, 2,    3,   4,    5,   6,    8,    10,  12,   16, 32,   64};

// The table entry that one step leads to. From 1 it is 1.25 going in and 0.66 going out; a zoom
// between two entries goes to the nearest one in that direction.
double nextInTable(double z, bool in)
{
    if (in) {
        // The margin of 0.001 keeps a zoom that equals an entry, or differs from it only by
        // rounding, from being given that same entry as its next step.
        for (double t : kTable)
            if (t > z + 0.001)
                return t;
        return 64;
    }
    // Searches downwards from the last of the 24 entries, so the first hit is the largest smaller
    // one. Below all of them the lowest is returned.
    for (int i = 23; i >= 0; --i)
        if (kTable[i] < z - 0.001)
            return kTable[i];
    return 0.01;
}

// The slider scale: 0.01 .. 1 spread evenly over [0, 0.5], 1 .. 64 over
// [0.5, 1], linear between neighbouring table entries.
double refZoomToSlider(double z)
{
    // Below the table the slider stays at its lower end, which also keeps the loop from
    // extrapolating.
    if (z <= kTable[0])
        return 0;
    for (int i = 0; i < 23; ++i) {
        if (z <= kTable[i + 1]) {
            // Entry 9 is zoom 1, so 9 intervals share the lower half and 14 the upper. Zoom 1 maps
            // to exactly 0.5 and 1.25 to 0.5 + 0.5 / 14, about 0.5357.
            const double lo = i < 9 ? 0.5 * i / 9 : 0.5 + 0.5 * (i - 9) / 14;
            const double hi = i + 1 < 9 ? 0.5 * (i + 1) / 9 : 0.5 + 0.5 * (i + 1 - 9) / 14;
            return lo + (hi - lo) * (z - kTable[i]) / (kTable[i + 1] - kTable[i]);
        }
    }
    return 1;
}

// Inverse of refZoomToSlider, with the same spacing of entries. Slider 0.502 lies 0.002 into the
// interval from 1 to 1.25, which is about 0.0357 wide, and so gives 1.014.
double refSliderToZoom(double s)
{
    if (s <= 0)
        return kTable[0];
    for (int i = 0; i < 23; ++i) {
        const double lo = i < 9 ? 0.5 * i / 9 : 0.5 + 0.5 * (i - 9) / 14;
        const double hi = i + 1 < 9 ? 0.5 * (i + 1) / 9 : 0.5 + 0.5 * (i + 1 - 9) / 14;
        // Intervals are tried in rising order, so the first upper bound that is not below s
        // belongs to the right one. No lower check is needed.
        if (s <= hi)
            return kTable[i] + (kTable[i + 1] - kTable[i]) * (s - lo) / (hi - lo);
    }
    return 64;
}

TEST_F(ToolView, ZoomStepKeepsTheImagePointUnderTheCursor)
{
    // Large enough that, from its centre, no step below brings an image edge into view; an edge
    // would hold the view back and move the point under the cursor.
    showImage(40000, 40000);
    struct Case {
        double zoom;
        bool in;
        IPoint point;
    } cases[] = {
        {1, true, {100, 100}},   {1, false, {700, 50}},   {0.5, true, {400, 300}},  {0.66, false, {13, 577}},
        {1.25, true, {799, 599}}, {2, false, {250, 410}},  {8, true, {600, 20}},     {0.33, true, {321, 123}},
        {16, true, {55, 66}},    {0.1, false, {640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << (c.in ? " in" : " out"));
        setView(DPoint(20000, 20000), c.zoom);
        // The case names its starting zoom exactly. Were it adjusted on being set, the step
        // expected below would start from another entry.
        ASSERT_EQ(views->ImageZoom(), c.zoom);
        MoveTool tool;
        tool.AttachView(views.get());
        bool consumed = false;
        tool.OnKeyPress(c.in ? Qt::Key_Control : Qt::Key_Alt, 0, false, &consumed, 0);
        const DPoint under = toImage(DPoint(c.point.x, c.point.y));
        tool.OnMousePress(c.point, kLeft, 0, kLeft, &consumed, 0, nullptr);
        // The press only arms the hold timer, since a held button zooms continuously. The single
        // step is made on release, provided the hold has not elapsed by then.
        EXPECT_TRUE(tool.IsHoldArmed());
        EXPECT_EQ(views->ImageZoom(), c.zoom) << "the press alone changes nothing";
        tool.OnMouseRelease(c.point, 0, 0, kLeft, &consumed, 0, nullptr);
        EXPECT_FALSE(tool.IsHoldArmed());
        // Compared exactly: a step takes the table value itself and does not multiply the old
        // zoom.
        EXPECT_EQ(views->ImageZoom(), nextInTable(c.zoom, c.in));
        const DPoint v = toView(under);
        EXPECT_NEAR(v.x, c.point.x, 0.5 + 1e-9);
        EXPECT_NEAR(v.y, c.point.y, 0.5 + 1e-9);
        tool.Detach();
    }
}

TEST_F(ToolView, ZoomStepAtTheTableEndsChangesNothing)
{
    showImage(400, 400);
    MoveTool tool;
    tool.AttachView(views.get());
    const auto cursors = Pelor::DataView::NavigationCursors::Load();
    bool consumed = false;

    setView(DPoint(200, 200), 64);
    tool.OnKeyPress(Qt::Key_Control, 0, false, &consumed, 0);
    // The limit cursor shows as soon as the mode starts, before any click has tried to go further.
    EXPECT_TRUE(cursorIs(cursors.zoomLimit));
    const DPoint pivot = views->ImagePivot();
    tool.OnMousePress(IPoint(10, 10), kLeft, 0, kLeft, &consumed, 0, nullptr);
    tool.OnMouseRelease(IPoint(10, 10), 0, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_EQ(views->ImageZoom(), 64);
    // The pivot has to stay too: centring on the clicked point without a zoom change would make
    // the view jump.
    EXPECT_EQ(views->ImagePivot(), pivot);
    EXPECT_TRUE(cursorIs(cursors.zoomLimit));
    // Ends zoom mode before the view is set up anew, so that the Alt press below starts from hand
    // mode.
    tool.OnKeyRelease(Qt::Key_Control, 0, false, &consumed, 0);

    setView(DPoint(200, 200), 0.01);
    tool.OnKeyPress(Qt::Key_Alt, 0, false, &consumed, 0);
    EXPECT_TRUE(cursorIs(cursors.zoomLimit));
    tool.OnMousePress(IPoint(10, 10), kLeft, 0, kLeft, &consumed, 0, nullptr);
    tool.OnMouseRelease(IPoint(10, 10), 0, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_EQ(views->ImageZoom(), 0.01);
    // Zooming in from the bottom shows the zoom-in cursor again.
    tool.OnKeyRelease(Qt::Key_Alt, 0, false, &consumed, 0);
    tool.OnKeyPress(Qt::Key_Control, 0, false, &consumed, 0);
    EXPECT_TRUE(cursorIs(cursors.zoomIn));
    tool.Detach();
}

TEST_F(ToolView, HeldPressZoomsContinuouslyAndMakesNoStepOnRelease)
{
    showImage(40000, 40000);
    for (bool in : {true, false}) {
        SCOPED_TRACE(in ? "in" : "out");
        setView(DPoint(20000, 20000), 1.0);
        MoveTool tool;
        tool.AttachView(views.get());
        bool consumed = false;
        tool.OnKeyPress(in ? Qt::Key_Control : Qt::Key_Alt, 0, false, &consumed, 0);
        const IPoint press(600, 200);
        const DPoint centre = toImage(DPoint(press.x, press.y));
        tool.OnMousePress(press, kLeft, 0, kLeft, &consumed, 0, nullptr);
        // Calls the slot by name, as the hold timer would trigger it, so the test need not wait.
        // invokeMethod returns false when there is no such slot, hence the assertion.
        ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "OnHoldElapsed"));
        EXPECT_TRUE(tool.IsZoomRunning());
        double expected = 1.0;
        for (int tick = 0; tick < 6; ++tick) {
            ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "OnZoomTick"));
            // Each tick moves the slider by 0.002 and rounds the zoom to three decimals, and the
            // next tick starts from the rounded value. From 1 the first tick gives 1.014 going in
            // and 0.988 going out.
            expected = std::round(refSliderToZoom(refZoomToSlider(expected) + (in ? 0.002 : -0.002)) * 1000) / 1000;
            EXPECT_NEAR(views->ImageZoom(), expected, 1e-12) << tick;
            const DPoint v = toView(centre);
            // Twice the tolerance of a single step, as each tick sets the view anew and rounding
            // may add up.
            EXPECT_NEAR(v.x, press.x, 1.0);
            EXPECT_NEAR(v.y, press.y, 1.0);
        }
        // A move in zoom mode does nothing.
        tool.OnMouseMove(IPoint(10, 10), kLeft, 0, &consumed, 0, nullptr);
        EXPECT_NEAR(views->ImageZoom(), expected, 1e-12);
        tool.OnMouseRelease(press, 0, 0, kLeft, &consumed, 0, nullptr);
        EXPECT_FALSE(tool.IsZoomRunning());
        EXPECT_NEAR(views->ImageZoom(), expected, 1e-12) << "no step after a continuous zoom";
        // A stale tick after the release changes nothing.
        ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "OnZoomTick"));
        // Without a pressed button the hold must not start the zoom either, should its timer fire
        // late.
        ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "OnHoldElapsed"));
        EXPECT_FALSE(tool.IsZoomRunning());
        EXPECT_NEAR(views->ImageZoom(), expected, 1e-12);
        tool.Detach();
    }
}

// ---------------------------------------------------------------------------
// Zoom tool

TEST_F(ToolView, ZoomToolClickStepsInOrOutWithAlt)
{
    showImage(40000, 40000);
    setView(DPoint(20000, 20000), 1.0);
    ZoomTool tool;
    tool.AttachView(views.get());
    const auto cursors = Pelor::DataView::NavigationCursors::Load();
    EXPECT_TRUE(cursorIs(cursors.zoomIn));
    bool consumed = false;
    const IPoint p(123, 456);
    // Taken before the click. The same image point has to be found under p afterwards.
    DPoint under = toImage(DPoint(p.x, p.y));
    tool.OnMousePress(p, kLeft, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_TRUE(consumed);
    tool.OnMouseRelease(p, 0, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_EQ(views->ImageZoom(), 1.25);
    EXPECT_NEAR(toView(under).x, p.x, 0.5 + 1e-9);
    EXPECT_NEAR(toView(under).y, p.y, 0.5 + 1e-9);

    consumed = false;
    tool.OnKeyPress(Qt::Key_Alt, 0, false, &consumed, 0);
    EXPECT_TRUE(consumed);
    EXPECT_TRUE(cursorIs(cursors.zoomOut));
    // The first step moved the view, although p still shows the same point up to rounding;
    // measured anew, so that the second check does not inherit that error.
    under = toImage(DPoint(p.x, p.y));
    tool.OnMousePress(p, kLeft, 0, kLeft, &consumed, 0, nullptr);
    // Out: no rubber band, whatever the drag.
    tool.OnMouseMove(IPoint(400, 500), kLeft, 0, &consumed, 0, nullptr);
    EXPECT_FALSE(tool.IsBandVisible());
    tool.OnMouseRelease(p, 0, 0, kLeft, &consumed, 0, nullptr);
    // 1.25 goes back to the entry below it, 1. The drag in between changed neither the direction
    // nor the result.
    EXPECT_EQ(views->ImageZoom(), 1.0);
    EXPECT_NEAR(toView(under).x, p.x, 0.5 + 1e-9);
    // Control while Alt is held is not taken.
    consumed = false;
    tool.OnKeyPress(Qt::Key_Control, 0, false, &consumed, 0);
    EXPECT_FALSE(consumed);
    tool.OnKeyRelease(Qt::Key_Alt, 0, false, &consumed, 0);
    EXPECT_FALSE(tool.IsZoomOut());
    tool.Detach();
}

TEST_F(ToolView, ZoomToolHoldZoomsContinuouslyUntilRelease)
{
    showImage(40000, 40000);
    setView(DPoint(20000, 20000), 1.0);
    ZoomTool tool;
    tool.AttachView(views.get());
    bool consumed = false;
    tool.OnMousePress(IPoint(300, 300), kLeft, 0, kLeft, &consumed, 0, nullptr);
    // Small moves below 20 pixels neither show a band nor stop the hold.
    tool.OnMouseMove(IPoint(310, 315), kLeft, 0, &consumed, 0, nullptr);
    // 15 is the larger of the two axis distances here, so the drag does not count as a band and
    // the armed hold remains.
    EXPECT_FALSE(tool.IsBandVisible());
    ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "OnHoldElapsed"));
    ASSERT_TRUE(tool.IsZoomRunning());
    // Control while the zoom runs is not taken.
    consumed = false;
    tool.OnKeyPress(Qt::Key_Control, 0, false, &consumed, 0);
    EXPECT_FALSE(consumed);
    ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "OnZoomTick"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "OnZoomTick"));
    const double held = views->ImageZoom();
    EXPECT_GT(held, 1.0);
    // Moving far while zooming draws no band.
    tool.OnMouseMove(IPoint(500, 500), kLeft, 0, &consumed, 0, nullptr);
    EXPECT_FALSE(tool.IsBandVisible());
    tool.OnMouseRelease(IPoint(500, 500), 0, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_FALSE(tool.IsZoomRunning());
    // The release far from the press adds neither a table step nor a fit: once the zoom has run,
    // the press is used up.
    EXPECT_EQ(views->ImageZoom(), held);
    tool.Detach();
}

TEST_F(ToolView, RubberBandShowsAfterTwentyPixelsAndFitsTheView)
{
    showImage(40000, 40000);
    setView(DPoint(20000, 20000), 1.0);
    ZoomTool tool;
    tool.AttachView(views.get());
    bool consumed = false;
    tool.OnMousePress(IPoint(100, 100), kLeft, 0, kLeft, &consumed, 0, nullptr);
    // 19 in each direction is about 27 along the diagonal, yet no band appears: the limit of 20
    // applies to each axis on its own. The move to (120, 105) below passes it in x alone.
    tool.OnMouseMove(IPoint(119, 119), kLeft, 0, &consumed, 0, nullptr);
    EXPECT_FALSE(tool.IsBandVisible());
    // Other buttons held: not this tool's drag.
    consumed = false;
    tool.OnMouseMove(IPoint(300, 300), kLeft | Qt::RightButton, 0, &consumed, 0, nullptr);
    EXPECT_FALSE(consumed);
    EXPECT_FALSE(tool.IsBandVisible());
    tool.OnMouseMove(IPoint(120, 105), kLeft, 0, &consumed, 0, nullptr);
    EXPECT_TRUE(tool.IsBandVisible());
    EXPECT_EQ(tool.BandViewport(), viewport());
    EXPECT_TRUE(viewport()->IsConnected(&tool.Band()));
    // The far corner excludes the cursor's own pixel: 120 - 1 = 119 and 105 - 1 = 104.
    EXPECT_EQ(tool.BandRect(), DRect(100, 100, 119, 104));
    // Once shown it follows below 20 pixels too, in any direction.
    tool.OnMouseMove(IPoint(95, 90), kLeft, 0, &consumed, 0, nullptr);
    // Dragged past the press point the corners change places, so that left and top stay the
    // smaller values. Now the press point is the excluded end, 100 - 1 = 99.
    EXPECT_EQ(tool.BandRect(), DRect(95, 90, 99, 99));
    // A tick does nothing while the band shows.
    ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "OnHoldElapsed"));
    EXPECT_FALSE(tool.IsZoomRunning());

    const DRect band(100, 100, 399, 299); // the release at (400, 300)
    // Both corners are mapped before the release, since the release changes the very zoom and
    // offset they are computed from.
    const DPoint a = toImage(DPoint(band.left, band.top));
    const DPoint b = toImage(DPoint(band.right, band.bottom));
    tool.OnMouseRelease(IPoint(400, 300), 0, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_FALSE(tool.IsBandVisible());
    const double rw = std::round(b.x) - std::round(a.x);
    const double rh = std::round(b.y) - std::round(a.y);
    // The side with the smaller ratio decides, so that the whole band fits. Here it is 299 x 199
    // image pixels: 800 / 299 is about 2.676 and 600 / 199 about 3.015, so the zoom is 2.676.
    const double zoom = std::round(std::min(800 / rw, 600 / rh) * 1000) / 1000;
    EXPECT_EQ(views->ImageZoom(), zoom);
    EXPECT_NEAR(views->ImagePivot().x, (std::round(a.x) + std::round(b.x)) / 2, 0.5 / zoom);
    EXPECT_NEAR(views->ImagePivot().y, (std::round(a.y) + std::round(b.y)) / 2, 0.5 / zoom);
    tool.Detach();
    // Detach disconnects the band from the viewport, which must not keep a source belonging to a
    // tool that may be destroyed next.
    EXPECT_FALSE(viewport()->IsConnected(&tool.Band()));
}

TEST_F(ToolView, RubberBandIsClippedToTheImageAndIgnoredOutsideIt)
{
    // A 200 x 100 image at zoom 1 lies centred at (300, 250) - (500, 350).
    showImage(200, 100);
    struct Case {
        const char* what;
        IPoint from, to;
        bool fits;
        IRect imageRect;  // the fitted image rectangle when it fits
    } cases[] = {
        {"wholly left and above", {10, 10}, {100, 80}, false, {}},
        {"wholly right, dragged backwards", {790, 590}, {600, 400}, false, {}},
        {"touching the left edge only", {250, 260}, {300, 330}, false, {}},
        {"partly over the top left corner", {250, 200}, {350, 300}, true, {0, 0, 49, 49}},
        {"over the whole image", {0, 0}, {799, 599}, true, {0, 0, 200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setView(DPoint(100, 50), 1.0);
        // The case table is written in view coordinates for exactly this placement, so the rest
        // means nothing if it does not hold.
        ASSERT_EQ(toView(DPoint(0, 0)), DPoint(300, 250));
        ZoomTool tool;
        tool.AttachView(views.get());
        bool consumed = false;
        tool.OnMousePress(c.from, kLeft, 0, kLeft, &consumed, 0, nullptr);
        tool.OnMouseMove(c.to, kLeft, 0, &consumed, 0, nullptr);
        // The band is drawn even when it lies wholly beside the image. Whether it hits the image
        // is decided on release.
        ASSERT_TRUE(tool.IsBandVisible());
        tool.OnMouseRelease(c.to, 0, 0, kLeft, &consumed, 0, nullptr);
        EXPECT_FALSE(tool.IsBandVisible());
        if (!c.fits) {
            // A band that misses the image is dropped altogether. It does not fall back to the
            // step of a plain click, which would give 1.25.
            EXPECT_EQ(views->ImageZoom(), 1.0);
            EXPECT_EQ(views->ImagePivot(), DPoint(100, 50));
        } else {
            const double rw = c.imageRect.width();
            const double rh = c.imageRect.height();
            // The fit uses only the part of the band inside the image. Over the whole image that
            // is min(800 / 200, 600 / 100) = 4, and the result is held to the ends of the zoom
            // table.
            const double zoom = std::clamp(std::round(std::min(800 / rw, 600 / rh) * 1000) / 1000, 0.01, 64.0);
            EXPECT_EQ(views->ImageZoom(), zoom);
        }
        tool.Detach();
    }
}

TEST_F(ToolView, ZoomToolEscapeCancelsAndControlPans)
{
    showImage(40000, 40000);
    setView(DPoint(20000, 20000), 2.0);
    ZoomTool tool;
    tool.AttachView(views.get());
    bool consumed = false;
    tool.OnMousePress(IPoint(100, 100), kLeft, 0, kLeft, &consumed, 0, nullptr);
    tool.OnMouseMove(IPoint(300, 300), kLeft, 0, &consumed, 0, nullptr);
    ASSERT_TRUE(tool.IsBandVisible());
    consumed = false;
    tool.OnKeyPress(Qt::Key_Escape, 0, false, &consumed, 0);
    EXPECT_TRUE(consumed);
    EXPECT_FALSE(tool.IsBandVisible());
    EXPECT_FALSE(tool.IsPressed());
    // The button is still down when Escape is pressed, so its release arrives later. It must
    // neither fit the cancelled band nor count as a click.
    tool.OnMouseRelease(IPoint(300, 300), 0, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_EQ(views->ImageZoom(), 2.0);
    EXPECT_EQ(views->ImagePivot(), DPoint(20000, 20000));

    // Control: the hand. A drag pans; releasing Control mid-drag keeps it a pan.
    const auto cursors = Pelor::DataView::NavigationCursors::Load();
    consumed = false;
    tool.OnKeyPress(Qt::Key_Control, 0, false, &consumed, 0);
    EXPECT_TRUE(consumed);
    EXPECT_TRUE(cursorIs(cursors.handOpen));
    consumed = false;
    tool.OnKeyPress(Qt::Key_Alt, 0, false, &consumed, 0);
    EXPECT_FALSE(consumed) << "Alt while Control is held";
    tool.OnMousePress(IPoint(200, 200), kLeft, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_TRUE(cursorIs(cursors.handClosed));
    tool.OnMouseMove(IPoint(260, 180), kLeft, 0, &consumed, 0, nullptr);
    // The cursor moved by (60, -20), which is 30 and 10 image pixels at zoom 2, and the pivot goes
    // the opposite way. 0.25 is half a view pixel at that zoom.
    EXPECT_NEAR(views->ImagePivot().x, 20000 - 30, 0.25);
    EXPECT_NEAR(views->ImagePivot().y, 20000 + 10, 0.25);
    tool.OnKeyRelease(Qt::Key_Control, 0, false, &consumed, 0);
    // Two separate states: the request follows the key, while the mode is held by the drag. Only
    // the release of the button lets the mode follow the request again.
    EXPECT_TRUE(tool.IsHandMode());
    EXPECT_FALSE(tool.IsHandRequested());
    tool.OnMouseMove(IPoint(280, 180), kLeft, 0, &consumed, 0, nullptr);
    tool.OnMouseRelease(IPoint(280, 180), 0, 0, kLeft, &consumed, 0, nullptr);
    // Counted from the press at x = 200: 80 / 2 = 40, whether Control is still down or not.
    EXPECT_NEAR(views->ImagePivot().x, 20000 - 40, 0.25);
    EXPECT_FALSE(tool.IsHandMode());
    EXPECT_FALSE(tool.IsBandVisible());
    EXPECT_EQ(views->ImageZoom(), 2.0);
    EXPECT_TRUE(cursorIs(cursors.zoomIn));
    tool.Detach();
}

TEST_F(ToolView, WheelNudgesTheSnappedBandCorner)
{
    showImage(20000, 20000);
    // Half the view size as pivot at zoom 1 puts the image origin in the view's top left corner,
    // so view and image coordinates are the same here.
    setView(DPoint(400, 300), 1.0);
    makeGuides();
    std::vector<Guideline> list(1);
    list[0].x = 250;
    list[0].angle = 90;
    guides->SetGuidelines(list);
    guides->SetGuidelinesVisible(true);
    const double g = toView(DPoint(250, 0)).x;

    ZoomTool tool;
    tool.AttachView(views.get(), guides.get());
    ASSERT_TRUE(tool.CanSnap());
    bool consumed = false;
    tool.OnMousePress(IPoint(100, 150), kLeft, 0, kLeft, &consumed, 0, nullptr);
    // Three pixels past the guideline, which is close enough to snap. The vertical end is away
    // from every target, so only x snaps and the wheel has one axis to nudge.
    const IPoint end(int(g) + 3, 300);
    tool.OnMouseMove(end, kLeft, 0, &consumed, 0, nullptr);
    ASSERT_TRUE(tool.IsBandVisible());
    // The end corner itself sits on g. The band's right side is one less, because the end pixel is
    // excluded.
    EXPECT_EQ(tool.BandRect().right, g - 1) << "the end corner snapped to the guideline";
    for (int notch = 1; notch <= 7; ++notch) {
        consumed = false;
        tool.OnWheel(end, kLeft, 0, 120, Qt::Vertical, &consumed, 0);
        EXPECT_TRUE(consumed);
        // Each notch moves the side one pixel to the left, up to 5. The sixth and seventh are
        // still consumed although nothing moves.
        EXPECT_EQ(tool.BandRect().right, g - 1 - std::min(notch, 5)) << notch;
    }
    tool.OnWheel(end, kLeft, 0, -120 * 3, Qt::Vertical, &consumed, 0);
    // Three notches back in one event bring the nudge from 5 to 2. Had the two surplus notches
    // been counted, it would be 7 - 3 = 4.
    EXPECT_EQ(tool.BandRect().right, g - 1 - 2);
    tool.OnMouseRelease(end, 0, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_FALSE(guides->SnapIndicator().IsShown());
    // Not pressed: the wheel is left to the window.
    consumed = false;
    tool.OnWheel(end, 0, 0, 120, Qt::Vertical, &consumed, 0);
    EXPECT_FALSE(consumed);
    tool.Detach();
}

// ---------------------------------------------------------------------------
// Tools set on an image window

namespace ViewToolsWindowFile {

using Pelor::DataView::ImageWindow;

// The same tools, but set through a real window. This covers what a bare view cannot: SetTool
// doing the attaching and detaching, the window's own guides, and a tool that outlives its window.
class ToolWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        window = std::make_unique<ImageWindow>();
        window->resize(900, 700);
        window->show();
        image = std::make_unique<DataPyramid>(-1, ISize(20000, 20000));
        window->MainViewport()->ConnectSource(image.get(), DPoint(), 0);
    }
    void TearDown() override
    {
        // Taken down from the outside in: first the tool, then the image source, then the window,
        // and last the pyramid that the viewport was connected to.
        window->SetTool(nullptr);
        window->MainViewport()->DisconnectAll();
        window.reset();
        image.reset();
    }
    // Members are destroyed in reverse order, which would free the pyramid before the window.
    // TearDown therefore resets both explicitly.
    std::unique_ptr<ImageWindow> window;
    std::unique_ptr<DataPyramid> image;
};

TEST_F(ToolWindow, SetToolAttachesAndTheToolDrivesTheWindow)
{
    ASSERT_TRUE(window->HasImage());
    window->SetImagePivotZoom(DPoint(10000, 10000), 2.0, false);
    Pelor::GPU::GPUWidget* widget = window->GPUWidget();
    widget->setCursor(Qt::IBeamCursor);
    // The window may have saved cursors of its own, so the depth is compared with this value and
    // not with zero.
    const int depth = widget->CursorStackDepth();

    MoveTool tool;
    window->SetTool(&tool);
    EXPECT_EQ(tool.Window(), window.get());
    EXPECT_EQ(tool.MainViewport(), window->MainViewport());
    EXPECT_EQ(tool.ActiveViewport(), window->ActiveViewport());
    EXPECT_TRUE(tool.OwnsCursor());
    EXPECT_EQ(widget->CursorStackDepth(), depth + 1);
    EXPECT_NE(widget->cursor().shape(), Qt::IBeamCursor) << "the open hand";

    bool consumed = false;
    tool.OnMousePress(IPoint(100, 100), kLeft, 0, kLeft, &consumed, 0, nullptr);
    tool.OnMouseMove(IPoint(140, 80), kLeft, 0, &consumed, 0, nullptr);
    tool.OnMouseRelease(IPoint(140, 80), 0, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_TRUE(consumed);
    EXPECT_NEAR(window->ImagePivot().x, 10000 - 20, 0.25);
    EXPECT_NEAR(window->ImagePivot().y, 10000 + 10, 0.25);

    // A zoom step through the window keeps the point under the cursor.
    tool.OnKeyPress(Qt::Key_Control, 0, false, &consumed, 0);
    // Taken after the pan, as that moved the view, and before the click that zooms.
    const DPoint under = window->ViewportToImage(DPoint(300, 200));
    tool.OnMousePress(IPoint(300, 200), kLeft, 0, kLeft, &consumed, 0, nullptr);
    tool.OnMouseRelease(IPoint(300, 200), 0, 0, kLeft, &consumed, 0, nullptr);
    // The entry that follows 2 in the zoom table.
    EXPECT_EQ(window->ImageZoom(), 3.0);
    const DPoint v = window->ImageToViewport(under);
    EXPECT_NEAR(v.x, 300, 0.5 + 1e-9);
    EXPECT_NEAR(v.y, 200, 0.5 + 1e-9);

    // Another tool: the old one is detached and the cursor given back.
    window->SetTool(nullptr);
    EXPECT_EQ(tool.Window(), nullptr);
    // Only the tool's own entry is popped; whatever the window had saved stays.
    EXPECT_EQ(widget->CursorStackDepth(), depth);
    EXPECT_EQ(widget->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(ToolWindow, SnappingGoesThroughTheWindowsGuides)
{
    window->SetImagePivotZoom(DPoint(400, 300), 1.0, false);
    std::vector<Guideline> list(1);
    // A horizontal guideline: 118 is 2 above it, so the correction is +2 in y and none in x.
    list[0].y = 120;
    list[0].angle = 0;
    window->RulersAndGuides()->SetGuidelines(list);
    window->RulersAndGuides()->SetGuidelinesVisible(true);
    ZoomTool tool;
    window->SetTool(&tool);
    ASSERT_TRUE(tool.CanSnap());
    DPoint p(300, 118);
    EXPECT_EQ(tool.SnapPoint(p), DPoint(0, 2));
    EXPECT_NE(tool.Snapped()[1], 0);
    tool.HideSnapIndicator();
    EXPECT_FALSE(window->RulersAndGuides()->SnapIndicator().IsShown());
    window->SetTool(nullptr);
}

TEST_F(ToolWindow, ToolOutlivingItsWindowTouchesNothingOfIt)
{
    window->SetImagePivotZoom(DPoint(10000, 10000), 1.0, false);
    // Held by a pointer so that the test can destroy it after the window and decide the order
    // itself.
    auto tool = std::make_unique<ZoomTool>();
    window->SetTool(tool.get());
    bool consumed = false;
    tool->OnMousePress(IPoint(100, 100), kLeft, 0, kLeft, &consumed, 0, nullptr);
    tool->OnMouseMove(IPoint(300, 300), kLeft, 0, &consumed, 0, nullptr);
    // The window has to go while the band is connected to its viewport and the button is still
    // down, when the tool holds the most references into it.
    ASSERT_TRUE(tool->IsBandVisible());
    ASSERT_NE(tool->BandViewport(), nullptr);
    // The owner destroys the window first (its destructor does not detach
    // the tool), then uses and destroys the tool.
    window->MainViewport()->DisconnectAll();
    window.reset();
    // Nobody told the tool to detach: its pointers to the window and the viewports become null
    // through the window's destruction alone.
    EXPECT_EQ(tool->Window(), nullptr);
    EXPECT_EQ(tool->BandViewport(), nullptr);
    EXPECT_EQ(tool->MainViewport(), nullptr);
    // Would fit the band if the view were still there. This call and the two after it have to find
    // the null pointers and return without using them.
    tool->OnMouseRelease(IPoint(300, 300), 0, 0, kLeft, &consumed, 0, nullptr);
    tool->UpdateCursor(0);
    tool->Detach();
    tool.reset();
    // TearDown uses the window without checking it, so a fresh one with the same image takes the
    // place of the destroyed one.
    window = std::make_unique<ImageWindow>();
    window->MainViewport()->ConnectSource(image.get(), DPoint(), 0);
}

} // namespace ViewToolsWindowFile

} // namespace ViewToolsTestFile
