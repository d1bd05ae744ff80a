// The image window on the offscreen platform: construction, the deferred
// update (its intervals per trigger, coalescing and the suppression of
// unchanged views, with the timer fired by hand), the scroll bars against the
// view transform both ways, also for scaled images too large for hundredths
// of a pixel, the zoom box, the size questions, the context menu, and the
// binding of tools, filter handlers and the navigator.

#include "dataview/ImageWindow.h"

#include "app/Zoom.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/ImageWindowLayout.h"
#include "dataview/MultiViewport.h"
#include "dataview/Navigator.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "gui/widgets/SpinBoxBuster.h"
#include "tests/common/TestSupport.h"
#include "tests/dataview/ImageWindowTestAccess.h"
#include "tests/dataview/RecordingTool.h"
#include "tests/dataview/ViewTestSupport.h"

#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <cmath>
#include <memory>

namespace ImageWindowTestFile {

using Pelor::DPoint;
using Pelor::DRect;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataPyramid;
using Pelor::DataView::ImageWindow;
using Pelor::DataView::ImageWindowTestAccess;
using Pelor::DataView::Navigator;
using Pelor::DataView::Test::RecordingHandler;
using Pelor::DataView::Test::RecordingTool;

// Shared by the tests here: GoogleTest builds a new fixture for each test, so the recorders start
// with empty logs. They are members of the derived class and so die before the window held by the
// base, which is why the window has to drop its pointers to them earlier. The accessors ask the
// window again on each call instead of caching its widgets.
class ImageWindowBasics : public Pelor::DataView::Test::ShownWindowTest {
protected:
    // Lets the pending deferred update happen now.
    void settle()
    {
        // The result of Fire is ignored on purpose: it is false when no timer runs, and settle()
        // may be called in that state too. The assertion then proves that handling the update did
        // not start another one. A failed ASSERT in a helper leaves the helper, not the test that
        // called it.
        ImageWindowTestAccess::Fire(*window);
        ASSERT_FALSE(window->DeferredUpdatePending());
    }
    QScrollBar* horz() const { return window->WindowLayout()->HorzScroll(); }
    QScrollBar* vert() const { return window->WindowLayout()->VertScroll(); }
    QDoubleSpinBox* zoomBox() const { return window->WindowLayout()->ZoomBox(); }
    ISize viewSize() const { return window->MainViewport()->ViewportSize(); }
    // Gives 0 when no timer runs, so comparing it with one of the window's intervals also checks
    // that an update is pending.
    int interval() const { return ImageWindowTestAccess::Interval(*window); }

    // The window lets them go in TearDown, before they are destroyed.
    RecordingTool tool;
    RecordingTool first;
    RecordingTool second;
    RecordingTool other;
    RecordingTool assistant;
    RecordingHandler handler;
};

TEST_F(ImageWindowBasics, ConstructionBuildsTheViewAndItsNames)
{
    // A fatal check, because the following lines dereference the widget.
    ASSERT_NE(window->GPUWidget(), nullptr);
    EXPECT_EQ(window->objectName(), "ImageWindow");
    EXPECT_EQ(window->GPUWidget()->objectName(), "ImageWindowGPU");
    EXPECT_EQ(window->GPUWidget()->parentWidget(), window.get());
    EXPECT_EQ(window->MultiViewport()->objectName(), "ImageWindowMuliViewport");
    // Without a QObject parent the multi viewport is not deleted by Qt's parent-child cleanup,
    // unlike the GPU widget, which is a child of the window.
    EXPECT_EQ(window->MultiViewport()->parent(), nullptr);
    ASSERT_NE(window->MainViewport(), nullptr);
    EXPECT_EQ(window->MainViewport()->objectName(), "ImageWindowMasterViewport");
    EXPECT_TRUE(window->MainViewport()->IsVisible());
    EXPECT_EQ(window->ActiveViewport(), window->MainViewport());
    EXPECT_EQ(window->TabbedViewport(), window->MainViewport());
    EXPECT_EQ(window->SecondViewport(), nullptr);
    EXPECT_EQ(window->ActiveViewportIndex(), 0);
    EXPECT_EQ(window->SplitMode(), 0);
    EXPECT_EQ(window->SplitDirection(), 0);
    EXPECT_EQ(window->SplitSwapped(), 0);
    EXPECT_NE(window->RulersAndGuides(), nullptr);
    EXPECT_NE(window->HandTool(), nullptr);
    EXPECT_TRUE(window->autoFillBackground());
    EXPECT_TRUE(window->testAttribute(Qt::WA_MouseTracking));
    EXPECT_TRUE(window->GPUWidget()->testAttribute(Qt::WA_MouseTracking));
    EXPECT_EQ(window->focusPolicy(), Qt::WheelFocus);
    // With the proxy, giving the window focus puts the keyboard on the view widget.
    EXPECT_EQ(window->focusProxy(), window->GPUWidget());
    EXPECT_EQ(ImageWindowTestAccess::CursorCount(*window), 1);
    EXPECT_FALSE(window->IsInternalAssistantActive());
    // No image: empty bars and neutral answers.
    EXPECT_FALSE(window->HasImage());
    EXPECT_EQ(horz()->maximum(), 0);
    EXPECT_EQ(vert()->maximum(), 0);
    EXPECT_EQ(window->BaseImageSize(), ISize());
    EXPECT_FALSE(window->IsImageLargerThanViewport());
    EXPECT_FALSE(window->IsScaledImageLargerThanViewport());
    // The mouse-tracking switch of the window reaches the view widget.
    window->setMouseTracking(false);
    EXPECT_FALSE(window->GPUWidget()->testAttribute(Qt::WA_MouseTracking));
    window->setMouseTracking(true);
    EXPECT_TRUE(window->GPUWidget()->testAttribute(Qt::WA_MouseTracking));
}

// The timer is never waited for here: Fire delivers its event synchronously, so the spy can be
// read on the next line. Between firings the test varies what the view looks like, to show that
// the announcement depends on a difference from the last announced view and not on how often a
// setter ran.
TEST_F(ImageWindowBasics, BurstOfZoomsGivesOneDeferredUpdateAfterTheLast)
{
    showImage(2000, 1500);
    settle();
    QSignalSpy spy(window.get(), &ImageWindow::DefferedUpdate);
    // Read just after settle(), when no update is pending, so a different id later shows that the
    // zooms started a timer.
    const int firstTimer = ImageWindowTestAccess::TimerId(*window);
    window->SetImageZoom(0.5);
    window->SetImageZoom(0.75);
    window->SetImageZoom(2.0);
    EXPECT_EQ(spy.count(), 0);
    // The zoom notification restarted the timer with 100 ms, the slot's own
    // restart after it with 30 ms: 30 ms after the last call.
    EXPECT_EQ(interval(), ImageWindow::kApiChangeMs);
    EXPECT_NE(ImageWindowTestAccess::TimerId(*window), firstTimer);
    ASSERT_TRUE(ImageWindowTestAccess::Fire(*window));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(window->DeferredUpdatePending());
    // The box counts in percent, so zoom 2.0 shows as 200. The last of the three zooms is the one
    // that reaches it.
    EXPECT_DOUBLE_EQ(zoomBox()->value(), 200.0);
    // Nothing changed since: a restarted timer brings no second notification.
    window->RestartDefferedUpdate(false);
    // Asserting the result matters: it proves a timer did run and its event was handled, so the
    // unchanged count comes from the comparison of views and not from a missing timer.
    ASSERT_TRUE(ImageWindowTestAccess::Fire(*window));
    EXPECT_EQ(spy.count(), 1);
    // A change undone within the interval brings none either.
    window->SetImageZoom(3.0);
    window->SetImageZoom(2.0);
    ASSERT_TRUE(ImageWindowTestAccess::Fire(*window));
    EXPECT_EQ(spy.count(), 1);
    // A moved view does.
    window->SetImagePivot(DPoint(100, 100));
    ASSERT_TRUE(ImageWindowTestAccess::Fire(*window));
    EXPECT_EQ(spy.count(), 2);
}

// The counterpart to firing by hand: here the event loop runs and the timer expires by itself,
// which also shows that the intervals end in a real notification.
TEST_F(ImageWindowBasics, DeferredUpdateArrivesOnceOnTheRealTimer)
{
    showImage(800, 600);
    settle();
    QSignalSpy spy(window.get(), &ImageWindow::DefferedUpdate);
    window->SetImageZoom(0.5);
    window->SetImageZoom(0.25);
    window->SetImageZoom(0.3);
    EXPECT_EQ(spy.count(), 0);
    // Runs the event loop until the signal arrives or the wait limit passes. Three zooms within
    // one interval must still give a count of one.
    ASSERT_TRUE(spy.wait(Pelor::Test::kEventWaitMs));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(window->DeferredUpdatePending()) << "no second update is on its way";
    // This delivers what is already queued and does not wait for a later timer, so it is the
    // pending check above that rules out a second update.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

// Table of everything that restarts the deferred update, with the interval expected after it.
// Where one action restarts the timer more than once, the last restart decides, since the interval
// is read after the action has returned.
TEST_F(ImageWindowBasics, EachTriggerRestartsWithItsInterval)
{
    showImage(3000, 2000);
    settle();
    // The name goes into the failure trace, so a failing row can be told from the others.
    struct Trigger {
        const char* what;
        std::function<void()> run;
        int interval;
    };
    // Several rows emit the signals of the view widget, the bar or the multi viewport directly, so
    // their arguments are arbitrary and nothing is really resized or moved. The scroll bar row
    // does need a real change: Qt emits valueChanged only when the value differs, so the bar must
    // have room to move on from its present position.
    const Trigger triggers[] = {
        {"Reset", [&] { window->Reset(); }, ImageWindow::kApiChangeMs},
        {"restart, click", [&] { window->RestartDefferedUpdate(true); }, ImageWindow::kViewChangeMs},
        {"restart", [&] { window->RestartDefferedUpdate(false); }, ImageWindow::kApiChangeMs},
        {"owner, click", [&] { window->MultiViewport()->EmitDefferedUpdate(true); }, ImageWindow::kViewChangeMs},
        {"owner", [&] { window->MultiViewport()->EmitDefferedUpdate(false); }, ImageWindow::kApiChangeMs},
        {"scroll bar", [&] { horz()->setValue(horz()->value() + 1000); }, ImageWindow::kViewChangeMs},
        {"view resized", [&] { emit window->GPUWidget()->ResizeGPU(100, 100); }, ImageWindow::kResizeMs},
        {"slider released", [&] { emit horz()->sliderReleased(); }, ImageWindow::kApiChangeMs},
        {"zoomed", [&] { emit window->MultiViewport()->ImageZoomed(1.0); }, ImageWindow::kViewChangeMs},
        {"moved", [&] { emit window->MultiViewport()->ViewportMoved(DPoint(1, 2)); }, ImageWindow::kViewChangeMs},
        {"sized", [&] { emit window->MultiViewport()->ViewportSized(ISize(5, 5)); }, ImageWindow::kViewChangeMs},
        {"Fit2Viewport", [&] { window->Fit2Viewport(); }, ImageWindow::kApiChangeMs},
    };
    for (const Trigger& t : triggers) {
        SCOPED_TRACE(t.what);
        // Fires what the previous row left running; otherwise a row that starts no timer could
        // pass on its predecessor's interval.
        settle();
        t.run();
        EXPECT_EQ(interval(), t.interval);
    }
    // Without an image a resized view has nothing to notify.
    window->MainViewport()->DisconnectAll();
    // Disconnecting the image may itself leave an update pending. It is fired first, so the check
    // below sees the resize alone.
    settle();
    emit window->GPUWidget()->ResizeGPU(100, 100);
    EXPECT_FALSE(window->DeferredUpdatePending());
}

// Moving a bar can restart the timer by two routes: the bar's own handler and the notification
// that the view has moved. The test first watches both together, then cuts the second to see the
// first by itself.
TEST_F(ImageWindowBasics, HeldSliderLeavesTheRestartToTheViewNotification)
{
    showImage(3000, 2000);
    window->SetImageZoom(1.0);
    settle();
    // In Qt this emits sliderPressed, and setting it back to false emits sliderReleased, so the
    // window sees a drag without any mouse events.
    horz()->setSliderDown(true);
    EXPECT_TRUE(ImageWindowTestAccess::ScrollDragging(*window));
    int moved = 0;
    QObject::connect(window.get(), &ImageWindow::ViewportMoved, window.get(), [&] { ++moved; });
    // At zoom 1 the bar counts hundredths of a pixel, so 500 is a move of 5 whole pixels and is
    // not lost in rounding to whole-pixel offsets.
    horz()->setValue(horz()->value() + 500);
    // The view moved, and only its notification restarted the timer.
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(interval(), ImageWindow::kViewChangeMs);
    horz()->setSliderDown(false);
    EXPECT_FALSE(ImageWindowTestAccess::ScrollDragging(*window));
    // Letting go restarts with the short interval, replacing the longer one still running from the
    // move.
    EXPECT_EQ(interval(), ImageWindow::kApiChangeMs);

    // With the view's notification cut off, the bar's own restart shows:
    // none while the slider is held, 100 ms otherwise.
    QObject::disconnect(window->MultiViewport(), &Pelor::DataView::MultiViewport::ViewportMoved, window.get(),
                        nullptr);
    // Clears the update started by the release above, so that the held slider is tested with no
    // timer running.
    settle();
    vert()->setSliderDown(true);
    vert()->setValue(vert()->value() + 700);
    EXPECT_FALSE(window->DeferredUpdatePending());
    vert()->setSliderDown(false);
    // The release has restarted the timer by itself. Without this the interval read below could
    // come from the release and not from the new value.
    settle();
    vert()->setValue(vert()->value() + 700);
    EXPECT_EQ(interval(), ImageWindow::kViewChangeMs);
}

TEST_F(ImageWindowBasics, ValuesThatAreNoNumbersLeaveTheViewAlone)
{
    showImage(1000, 800);
    // A known finite state comes first, so that any of the four bad calls getting through would
    // show as a changed zoom or a pivot that is not finite.
    window->SetImagePivotZoom(DPoint(400, 300), 2.0, false);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    window->SetImageZoom(nan);
    window->SetImageZoom(inf, false);
    window->SetImagePivot(DPoint(nan, 3));
    window->SetImageScale(DPoint(inf, inf), false);
    EXPECT_DOUBLE_EQ(window->ImageZoom(), 2.0);
    EXPECT_TRUE(std::isfinite(window->ImagePivot().x));
    EXPECT_TRUE(std::isfinite(window->ImagePivot().y));
    // Converting NaN or infinity to int is undefined in C++, so a bad value reaching the bars
    // could leave them with an arbitrary position.
    EXPECT_GE(horz()->value(), 0);
    EXPECT_LE(horz()->value(), horz()->maximum());
}

TEST_F(ImageWindowBasics, ScrollBarsFollowTheViewTransform)
{
    showImage(4000, 3000);
    // The zooms take the scaled width from 1000 to 32000 pixels, all of which fit the bars in
    // hundredths of a pixel.
    for (double zoom : {0.25, 0.5, 1.0, 2.5, 8.0}) {
        SCOPED_TRACE(zoom);
        // The fractional pivot does not fall on a whole-pixel offset at some of these zooms, which
        // is why the pivot is read back below instead of being taken as requested.
        window->SetImagePivotZoom(DPoint(1234.5, 987.25), zoom, false);
        const ISize view = viewSize();
        const DPoint scaled(4000 * zoom, 3000 * zoom);
        EXPECT_EQ(horz()->minimum(), 0);
        // The range is the scaled image less one view, or 0 when the image fits. For a view 800
        // wide at zoom 1 that is 400000 - 80000 = 320000; with the page step added it spans the
        // whole image again.
        EXPECT_EQ(horz()->maximum(), std::max(0, int(std::lround(scaled.x * 100)) - view.w * 100));
        EXPECT_EQ(vert()->maximum(), std::max(0, int(std::lround(scaled.y * 100)) - view.h * 100));
        EXPECT_EQ(horz()->pageStep(), view.w * 100);
        EXPECT_EQ(vert()->pageStep(), view.h * 100);
        // One step moves by one image pixel: 250 units at zoom 2.5, 25 at zoom 0.25. The floor of
        // 1 keeps the arrows working at tiny zooms.
        EXPECT_EQ(horz()->singleStep(), std::max(1, int(std::lround(zoom * 100))));
        // The position is where the image's left edge lies left of the view,
        // in hundredths: the pivot sits at the view's centre.
        const DPoint pivot = window->ImagePivot();
        const double left = pivot.x * zoom - view.w / 2.0;
        const double top = pivot.y * zoom - view.h / 2.0;
        // With an empty range the bar stays at 0 wherever the image lies, so there is no position
        // to compare.
        if (horz()->maximum() > 0) {
            EXPECT_NEAR(horz()->value(), std::clamp(left * 100, 0.0, double(horz()->maximum())), 100.0);
        }
        if (vert()->maximum() > 0) {
            EXPECT_NEAR(vert()->value(), std::clamp(top * 100, 0.0, double(vert()->maximum())), 100.0);
        }
        // Exact, where the check against the pivot allows one pixel: the bar has to agree with the
        // transform actually in use. This needs the image's left edge at or left of the view's
        // edge, as the bar cannot go below 0.
        EXPECT_EQ(horz()->value(), int(std::lround(-window->ImageToViewport(DPoint(0, 0)).x * 100)));
    }
}

// The opposite direction: the bar is moved and the view has to follow. Both axes are driven, and
// each zoom starts again from the image's centre.
TEST_F(ImageWindowBasics, MovingTheScrollBarsMovesThePivot)
{
    showImage(4000, 3000);
    for (double zoom : {0.5, 1.0, 3.0}) {
        SCOPED_TRACE(zoom);
        window->SetImagePivotZoom(DPoint(2000, 1500), zoom, false);
        const ISize view = viewSize();
        // The odd 37 puts the target between whole pixels. With a view 800 wide at zoom 0.5 the
        // maximum is 120000 and the target 40037, or 400.37 pixels, so the pivot should be (400.37
        // + 400) / 0.5 = 1600.74. Rounding the offset moves it by at most half a viewport pixel,
        // here 1 image pixel.
        const int target = horz()->maximum() / 3 + 37;
        horz()->setValue(target);
        // pivot = (position + half the view) / zoom, to the whole-pixel offset.
        EXPECT_NEAR(window->ImagePivot().x, (target / 100.0 + view.w * 0.5) / zoom, 0.5 / zoom + 1e-9);
        // The bar may be put back to the offset the view really took, so it may differ from the
        // target by up to one pixel, 100 units.
        EXPECT_NEAR(horz()->value(), target, 100.0);
        const int targetY = vert()->maximum() / 2 + 11;
        vert()->setValue(targetY);
        EXPECT_NEAR(window->ImagePivot().y, (targetY / 100.0 + view.h * 0.5) / zoom, 0.5 / zoom + 1e-9);
        // The ends of the bars show the image's edges.
        horz()->setValue(0);
        EXPECT_NEAR(window->ImageToViewport(DPoint(0, 0)).x, 0.0, 1.0);
        horz()->setValue(horz()->maximum());
        EXPECT_NEAR(window->ImageToViewport(DPoint(4000, 0)).x, view.w, 1.0);
    }
}

// Qt's scroll bars hold int values, so hundredths of a pixel cannot cover this image. The window
// then uses fewer units per pixel, and the test checks that range, position and pivot still agree
// in that coarser unit.
TEST_F(ImageWindowBasics, HugeScaledImageKeepsTheScrollRangeWithinTheBars)
{
    // 2,000,000 pixels at zoom 64: 1.28e8 viewport pixels, 1.28e10 hundredths.
    const int width = 2000000;
    showImage(width, 1000);
    window->SetImagePivotZoom(DPoint(width / 2.0, 500), 64.0, false);
    ASSERT_DOUBLE_EQ(window->ImageZoom(), 64.0);
    const ISize view = viewSize();
    // INT_MAX is 2147483647, so for 1.28e8 pixels at most about 16.7 units per pixel can fit. Code
    // that reads the bars must therefore divide by this value and not by 100.
    const double units = window->ScrollUnitsPerPixel();
    EXPECT_LT(units, 100.0);
    EXPECT_GT(units, 1.0);
    EXPECT_GT(horz()->maximum(), 0);
    // The sum is formed in double, since the overflow it tests for would be undefined in int.
    EXPECT_LE(double(horz()->maximum()) + horz()->pageStep(), double(INT_MAX));
    // Range plus page is the whole scaled width. Rounding to whole units may cost up to a pixel
    // here.
    EXPECT_NEAR((horz()->maximum() + horz()->pageStep()) / units, width * 64.0, 1.0);
    // The middle of the image is the middle of the bar.
    EXPECT_NEAR(horz()->value() / units, width * 32.0 - view.w / 2.0, 1.0);
    // Both ends, both ways.
    horz()->setValue(0);
    EXPECT_NEAR(window->ImageToViewport(DPoint(0, 0)).x, 0.0, 1.0);
    horz()->setValue(horz()->maximum());
    EXPECT_NEAR(window->ImageToViewport(DPoint(width, 0)).x, view.w, 1.0);
    const int quarter = horz()->maximum() / 4;
    horz()->setValue(quarter);
    // One viewport pixel is 1/64 of an image pixel at this zoom, which is the tolerance.
    EXPECT_NEAR(window->ImagePivot().x, (quarter / units + view.w * 0.5) / 64.0, 1.0 / 64.0);
    // The vertical bar of the ordinary height keeps hundredths of the same unit.
    EXPECT_EQ(vert()->pageStep(), int(std::lround(view.h * units)));
}

TEST_F(ImageWindowBasics, ZoomBoxSetsTheZoomAndIgnoresWhatIsNoZoom)
{
    showImage(1000, 800);
    window->SetImageZoom(1.0);
    settle();
    EXPECT_DOUBLE_EQ(zoomBox()->value(), 100.0);
    // The expected text is built with the current locale, since the decimal separator depends on
    // it.
    EXPECT_EQ(zoomBox()->text(), QLocale().toString(100.0, 'f', 1) + "%");

    // Goes through the keyboard so that the box's own validation sees the characters one by one.
    // The old text is cleared first, and Return ends the edit, which makes Qt emit
    // editingFinished.
    auto type = [&](const QString& text) {
        zoomBox()->selectAll();
        QTest::keyClick(zoomBox(), Qt::Key_Backspace);
        QTest::keyClicks(zoomBox(), text);
        QTest::keyClick(zoomBox(), Qt::Key_Return);
    };
    type("250");
    EXPECT_DOUBLE_EQ(window->ImageZoom(), 2.5);
    EXPECT_EQ(interval(), ImageWindow::kApiChangeMs);
    settle();
    // Within 0.001 of the current zoom: nothing happens.
    zoomBox()->setValue(250.05);
    // setValue does not emit editingFinished, so the end of the edit is signalled by hand.
    emit zoomBox()->editingFinished();
    EXPECT_DOUBLE_EQ(window->ImageZoom(), 2.5);
    EXPECT_FALSE(window->DeferredUpdatePending());
    // Beyond the range the box holds its limit.
    zoomBox()->setValue(90000);
    emit zoomBox()->editingFinished();
    // The box cuts 90000 down to 6400 percent, which is zoom 64.
    EXPECT_DOUBLE_EQ(window->ImageZoom(), 64.0);
    // Below 1 % the box refuses the text and keeps its value.
    type("0.2");
    EXPECT_DOUBLE_EQ(window->ImageZoom(), 64.0);
    EXPECT_DOUBLE_EQ(zoomBox()->value(), 6400.0);
    // Moves away from the upper limit, so that the garbage below is tested against an ordinary
    // zoom that would visibly change.
    type("125");
    ASSERT_DOUBLE_EQ(window->ImageZoom(), 1.25);
    settle();
    // Qt's text-to-double conversion accepts "nan" and "inf", so these could pass as numbers where
    // plain letters fail. There is no settle() inside the loop: each round also relies on the one
    // before having started no timer.
    for (const char* garbage : {"nan", "inf", "abc", "-", "", "e"}) {
        SCOPED_TRACE(garbage);
        type(QString::fromLatin1(garbage));
        EXPECT_DOUBLE_EQ(window->ImageZoom(), 1.25);
        EXPECT_FALSE(window->DeferredUpdatePending());
    }
}

TEST_F(ImageWindowBasics, ControlDragInTheZoomBoxStepsAlongTheSlider)
{
    showImage(1000, 800);
    window->SetImageZoom(1.0);
    settle();
    // The helper that turns drags into steps is a child of the spin box, and emitting its signal
    // replaces the drag itself.
    auto* buster = zoomBox()->findChild<SpinBoxBuster*>();
    ASSERT_NE(buster, nullptr);
    // The starting point for the numbers below. Ten steps move the slider by 0.1, so one step is
    // 0.01 of it, and the zoom grows along the slider's curve and not by a fixed percentage.
    ASSERT_DOUBLE_EQ(zoomToSlider(1.0), 0.5);
    emit buster->stepBy(10);
    // Slider 0.5 -> 0.6 is 170 %.
    EXPECT_NEAR(zoomBox()->value(), 170.0, 1e-9);
    EXPECT_NEAR(window->ImageZoom(), 1.7, 1e-9);
    // Stepping back has to land on the old zoom, so going through the box and the slider's curve
    // must not add up errors.
    emit buster->stepBy(-10);
    EXPECT_NEAR(window->ImageZoom(), 1.0, 1e-9);
    // Far beyond either end of the slider the zoom stops at the range.
    emit buster->stepBy(-500);
    EXPECT_NEAR(window->ImageZoom(), zoomMin(), 1e-12);
    emit buster->stepBy(500);
    EXPECT_NEAR(window->ImageZoom(), zoomMax(), 1e-12);
}

TEST_F(ImageWindowBasics, SizeQuestionsCompareViewAndImage)
{
    showImage(1000, 500);
    // A fixed geometry makes the comparisons independent of the size the window happens to have.
    window->MainViewport()->SetGeometry(IRect(0, 0, 800, 600));
    window->SetImageZoom(0.5);
    // Image pixels against viewport pixels, the zoom not applied.
    EXPECT_TRUE(window->IsImageLargerThanViewport());
    EXPECT_FALSE(window->IsScaledImageLargerThanViewport());
    window->SetImageZoom(1.0);
    EXPECT_TRUE(window->IsScaledImageLargerThanViewport());
    showImage(800, 600);
    // An image of exactly the view's size does not count as larger; the comparison is strict.
    EXPECT_FALSE(window->IsImageLargerThanViewport());
    // Set again, so the result does not depend on the zoom the new image was shown with.
    window->SetImageZoom(1.0);
    EXPECT_FALSE(window->IsScaledImageLargerThanViewport());
    // 808 x 606, just over the view in both directions.
    window->SetImageZoom(1.01);
    EXPECT_TRUE(window->IsScaledImageLargerThanViewport());
}

TEST_F(ImageWindowBasics, RectangleMappingsRoundHalfAwayFromZero)
{
    showImage(1000, 1000);
    window->SetImagePivotZoom(DPoint(500, 500), 0.5, false);
    const IRect image(10, 20, 101, 203);
    // The expected rectangle is built from two mapped corners, so the last two numbers of an IRect
    // are its right and bottom edges and not a width and height. At zoom 0.5 the odd coordinates
    // 101 and 203 can land on half pixels, where the rounding rule shows: 151.5 becomes 152 and
    // -0.5 becomes -1.
    const DPoint a = window->ImageToViewport(DPoint(10, 20));
    const DPoint b = window->ImageToViewport(DPoint(101, 203));
    EXPECT_EQ(window->ImageRectToViewport(image),
              IRect(int(std::round(a.x)), int(std::round(a.y)), int(std::round(b.x)), int(std::round(b.y))));
    const IRect view(3, 5, 7, 9);
    const DPoint c = window->ViewportToImage(DPoint(3, 5));
    const DPoint d = window->ViewportToImage(DPoint(7, 9));
    EXPECT_EQ(window->ViewportRectToImage(view),
              IRect(int(std::round(c.x)), int(std::round(c.y)), int(std::round(d.x)), int(std::round(d.y))));
}

// Records context-menu events that reach it from its child.
class MenuParent : public QWidget {
public:
    int menus = 0;

protected:
    // Accepting the event ends its way up the parents, so one right click counts once.
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        ++menus;
        e->accept();
    }
};

TEST_F(ImageWindowBasics, RightClickMenuGoesOnToTheParent)
{
    MenuParent parent;
    window->setParent(&parent);
    parent.show();
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(5, 5));
    // Qt passes a context-menu event on to the parent when the widget ignores it, so a count in
    // the parent shows that the window did not keep it.
    QCoreApplication::sendEvent(window.get(), &mouse);
    EXPECT_EQ(parent.menus, 1);
    // With a custom policy the frame handles it: the window asks its owner.
    window->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy asked(window.get(), &QWidget::customContextMenuRequested);
    QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(5, 5));
    QCoreApplication::sendEvent(window.get(), &again);
    EXPECT_EQ(asked.count(), 1);
    // The count is still that of the first event: with the custom policy the window consumes the
    // second.
    EXPECT_EQ(parent.menus, 1);
    // The parent lives on the stack and deletes its children when it goes, while the fixture owns
    // the window. Leaving them joined would destroy the window twice.
    window->setParent(nullptr);
}

// The recorders' logs are not cleared in this test, so each expected list is the complete history
// so far and would also show a surplus attach or detach.
TEST_F(ImageWindowBasics, ToolsAreAttachedAndDetached)
{
    window->SetTool(&first);
    EXPECT_EQ(window->Tool(), &first);
    EXPECT_EQ(first.Window(), window.get());
    EXPECT_EQ(first.names(), std::vector<std::string>{"attach"});
    // Setting the current tool again must be a no-op, not a detach followed by an attach.
    window->SetTool(&first);
    EXPECT_EQ(first.names(), std::vector<std::string>{"attach"});
    window->SetTool(&second);
    EXPECT_EQ(first.names(), (std::vector<std::string>{"attach", "detach"}));
    // A replaced tool has to lose its pointer to the window, or it could go on using it later.
    EXPECT_EQ(first.Window(), nullptr);
    EXPECT_EQ(second.names(), std::vector<std::string>{"attach"});
    EXPECT_TRUE(window->ToolOwnsCursor(&second));
    EXPECT_FALSE(window->ToolOwnsCursor(&first));

    // A filter handler replaces the current tool.
    window->SetFilterHandler(&handler);
    EXPECT_EQ(window->Tool(), nullptr);
    EXPECT_EQ(second.names(), (std::vector<std::string>{"attach", "detach"}));
    EXPECT_EQ(handler.calls, std::vector<std::string>{"attach"});
    window->SetFilterHandler(nullptr);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"attach", "detach"}));
}

TEST_F(ImageWindowBasics, ViewNotificationsReachToolsByTheirMasks)
{
    showImage(1000, 1000);
    window->SetFilterHandler(&handler);
    window->SetTool(&tool);
    // Showing the image and binding the tool can leave an update pending. It is fired before the
    // logs are cleared, so the counts below belong to the zoom alone.
    settle();
    tool.calls.clear();
    handler.calls.clear();
    QSignalSpy zoomed(window.get(), &ImageWindow::ImageZoomed);
    window->SetImageZoom(2.0);
    EXPECT_EQ(zoomed.count(), 1);
    EXPECT_EQ(tool.named("zoomed").size(), 1u);
    ASSERT_TRUE(ImageWindowTestAccess::Fire(*window));
    EXPECT_EQ(tool.named("deferred").size(), 1u);
    // The handler gets both notifications alongside the tool, so neither of them takes the event
    // from the other.
    EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), "zoomed"), 1);
    EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), "deferred"), 1);

    // A tool of the second viewport hears the zoom (its mask is not 0) but
    // not the deferred update of viewport 0; a tool of no viewport hears
    // neither.
    tool.mask = 2;
    // The mask has one bit per viewport: 2 is bit 1, the second viewport, and viewport 0 would be
    // 1. It is changed while the tool stays attached, so the window has to read it at each
    // notification.
    tool.calls.clear();
    window->SetImageZoom(3.0);
    EXPECT_EQ(tool.named("zoomed").size(), 1u);
    ASSERT_TRUE(ImageWindowTestAccess::Fire(*window));
    EXPECT_EQ(tool.named("deferred").size(), 0u);
    tool.mask = 0;
    tool.calls.clear();
    window->SetImageZoom(4.0);
    EXPECT_TRUE(tool.named("zoomed").empty());
}

// Follows the navigator's whole life. The tool and the handler have it as their host while it is
// both bound and visible, so hiding, unbinding and deleting it must each take the host away.
TEST_F(ImageWindowBasics, NavigatorIsBoundAndFollowedThroughShowHideAndDestruction)
{
    window->SetFilterHandler(&handler);
    window->SetTool(&tool);
    // Created without a parent and deleted by the test itself near the end, to check that the
    // window copes with losing it while still bound.
    auto* navigator = new Navigator;
    navigator->resize(200, 150);
    navigator->show();
    window->SetNavigator(navigator);
    EXPECT_EQ(window->BoundNavigator(), navigator);
    EXPECT_EQ(navigator->FollowedViewport(), window->MultiViewport());
    EXPECT_EQ(tool.Host(), navigator);
    EXPECT_EQ(handler.Host(), navigator);

    navigator->hide();
    EXPECT_EQ(tool.Host(), nullptr);
    EXPECT_EQ(handler.Host(), nullptr);
    // The binding survives hiding: showing the navigator again restores the hosts without another
    // SetNavigator.
    navigator->show();
    EXPECT_EQ(tool.Host(), navigator);
    EXPECT_EQ(handler.Host(), navigator);

    // The overview's size reaches the window once it shows an image.
    showImage(400, 300);
    navigator->Viewport()->ConnectSource(image.get(), DPoint(), 0);
    int sized = 0;
    QObject::connect(window.get(), &ImageWindow::NavigatorSized, window.get(), [&] { ++sized; });
    tool.calls.clear();
    handler.calls.clear();
    // Changes the overview's geometry directly, so one change has to give exactly one signal and
    // one call to each listener.
    navigator->Viewport()->SetGeometry(IRect(0, 0, 120, 90));
    EXPECT_EQ(sized, 1);
    EXPECT_EQ(handler.calls, std::vector<std::string>{"navsized"});
    EXPECT_EQ(tool.named("navsized").size(), 1u);

    // Rebinding the same navigator does nothing; unbinding lets it go.
    window->SetNavigator(navigator);
    // One unbinding is enough although the navigator was set twice.
    window->SetNavigator(nullptr);
    EXPECT_EQ(navigator->FollowedViewport(), nullptr);
    EXPECT_EQ(tool.Host(), nullptr);
    // A real change of size that must go unheard, proving the connections were cut along with the
    // pointer.
    navigator->Viewport()->SetGeometry(IRect(0, 0, 60, 40));
    EXPECT_EQ(sized, 1);

    window->SetNavigator(navigator);
    delete navigator;
    // The window must notice the destruction and clear its own pointer as well as the hosts;
    // otherwise all three would dangle.
    EXPECT_EQ(window->BoundNavigator(), nullptr);
    EXPECT_EQ(tool.Host(), nullptr);
    EXPECT_EQ(handler.Host(), nullptr);
}

TEST_F(ImageWindowBasics, BackgroundColourReachesTheViewport)
{
    window->SetBackgroundColor(QColor(10, 20, 30));
    EXPECT_EQ(window->MainViewport()->BackgroundColor(), QColor(10, 20, 30));
    // A style change puts the style's view background back: grey 136 in a
    // style without one.
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "OnStyleChange"));
    EXPECT_EQ(window->MainViewport()->BackgroundColor(), QColor(136, 136, 136));
}

TEST_F(ImageWindowBasics, NewBaseImageFillsTheScrollBarsAndIsAnnounced)
{
    // Attached before the image is shown, as a spy records nothing from before its creation. The
    // number of announcements is left open; at least one has to come.
    QSignalSpy announced(window.get(), &ImageWindow::SetBaseImage);
    showImage(5000, 4000);
    EXPECT_GE(announced.count(), 1);
    EXPECT_TRUE(window->HasImage());
    EXPECT_EQ(window->BaseImageSize(), ISize(5000, 4000));
    EXPECT_EQ(window->ImageRect(), IRect(0, 0, 5000, 4000));
    EXPECT_GT(horz()->maximum(), 0);
    EXPECT_GT(vert()->maximum(), 0);
    window->MainViewport()->DisconnectAll();
    EXPECT_FALSE(window->HasImage());
    // Removing the image has to empty the ranges at once, without waiting for the deferred update.
    EXPECT_EQ(horz()->maximum(), 0);
    EXPECT_EQ(vert()->maximum(), 0);
    // Without an image a fit leaves the view as it is: once the empty view
    // has been announced, nothing more comes.
    window->Fit2Viewport();
    // This firing announces the empty view before the spy exists, so the spy starts from a state
    // already announced.
    ASSERT_TRUE(ImageWindowTestAccess::Fire(*window));
    QSignalSpy spy(window.get(), &ImageWindow::DefferedUpdate);
    window->Fit2Viewport();
    window->Reset();
    // Fit and reset did restart the timer, as the assertion shows. The silence comes from the view
    // being equal to the one last announced.
    ASSERT_TRUE(ImageWindowTestAccess::Fire(*window));
    EXPECT_EQ(spy.count(), 0);
}

} // namespace ImageWindowTestFile
