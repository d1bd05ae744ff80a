// A real GPU widget under the test X server with Mesa: the card check, the
// context made on show and released on hide, the frame protocol and the
// current-context stack with real contexts.

#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/Texture.h"
#include "tests/common/TestSupport.h"
#include "tests/dataview/gpu/GLTestSupport.h"
#include "tests/dataview/gpu/GPUTestSupport.h"

#include <QEvent>
#include <QObject>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>

namespace GPUWidgetGLTestFile {

using namespace Pelor::GPU;
using Pelor::GPU::Test::ShownGPUWidget;
using Pelor::GPU::Test::pixelNear;

// The exposure and the caps pointer are asserted, not just expected, because the lines after them
// use the widget's context and dereference caps; a failure there must end the test.
TEST(GPUWidgetGL, AShownWidgetOnAUsableCardHasAContext)
{
    ShownGPUWidget shown;
    ASSERT_TRUE(shown.exposed);
    GPUCaps* caps = shown.widget->Caps();
    ASSERT_NE(caps, nullptr);
    ASSERT_EQ(caps->state, 1) << caps->ErrorText().toStdString();
    EXPECT_FALSE(caps->renderer.isEmpty());
    EXPECT_GE(caps->maxTextureSize, 128);
    EXPECT_GE(caps->textureUnits, 2);
    EXPECT_TRUE(caps->Has(kARB_multitexture));
    // The two indices are checked in opposite directions: entry 7 must be usable and entry 6 must
    // not, so a probe that reports every format as supported fails here.
    EXPECT_TRUE(caps->formatSupported[7]);
    EXPECT_FALSE(caps->formatSupported[6]);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    EXPECT_NE(GLExt::ActiveTextureARB, nullptr);
    // Nothing is left current outside GPU work.
    EXPECT_EQ(OGL::Current(), nullptr);
}

TEST(GPUWidgetGL, AFrameDrawsReadsBackAndClearsForceRepaint)
{
    ShownGPUWidget shown(40, 30);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    // The first two arguments are what the viewports answer to TestPaintGPU, paints and then
    // present; the callback draws inside PaintGPU. Both results are read back from the returned
    // frame.
    const auto first = shown.RunFrame(1, 1, [&] {
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const FPoint quad[4] = {{10, 5}, {30, 5}, {30, 25}, {10, 25}};
        shown.widget->FillQuad(quad, QColor(255, 0, 0));
    });
    EXPECT_EQ(first.tests, 1);
    EXPECT_EQ(first.paints, 1);
    EXPECT_TRUE(first.forceRepaint);  // a new context paints everything
    ASSERT_FALSE(first.pixels.isNull());
    // The quad covers x from 10 up to 30 and y from 5 up to 25, so 10 and 29 are its first and
    // last columns and 5 and 24 its first and last rows. Pixels 9 and 30 across and 25 down are
    // the nearest ones outside and keep the blue clear colour.
    EXPECT_TRUE(pixelNear(first.pixels, 10, 5, 255, 0, 0, 0));
    EXPECT_TRUE(pixelNear(first.pixels, 29, 24, 255, 0, 0, 0));
    EXPECT_TRUE(pixelNear(first.pixels, 9, 5, 0, 0, 255, 0));
    EXPECT_TRUE(pixelNear(first.pixels, 30, 24, 0, 0, 255, 0));
    EXPECT_TRUE(pixelNear(first.pixels, 10, 25, 0, 0, 255, 0));
    // The finished frame has cleared the flag; the idle frame below depends on this to report no
    // forced repaint.
    EXPECT_FALSE(shown.widget->ForceRepaint());

    // No viewport wants to paint: TestPaintGPU only.
    const auto idle = shown.RunFrame(0, 1);
    EXPECT_EQ(idle.tests, 1);
    EXPECT_EQ(idle.paints, 0);
    EXPECT_FALSE(idle.forceRepaint);
    EXPECT_EQ(OGL::Current(), nullptr);
}

TEST(GPUWidgetGL, TheFrameIsSwappedOnlyWhenAViewportAsksToPresent)
{
    ShownGPUWidget shown(32, 32);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    // The pointer may be kept across the loop because the widget stays shown; hiding it releases
    // this context.
    const OGL* context = shown.widget->Context();
    struct Case {
        int paints, present;
        bool swapped;
    };
    // Painting and presenting are independent: {0, 1} swaps without a PaintGPU, {1, 0} paints
    // without a swap. Any nonzero count stands for a single action, so {2, 3} still gives one
    // PaintGPU and one swap.
    for (const Case c : {Case{1, 1, true}, Case{1, 0, false}, Case{0, 1, true}, Case{0, 0, false}, Case{2, 3, true}}) {
        // SwapCount is a running total, so each case compares the difference across its own frame.
        const uint64_t before = context->SwapCount();
        const auto frame = shown.RunFrame(c.paints, c.present);
        EXPECT_EQ(frame.paints, c.paints != 0 ? 1 : 0) << c.paints << " " << c.present;
        EXPECT_EQ(context->SwapCount() - before, c.swapped ? 1u : 0u) << c.paints << " " << c.present;
    }
    // A hidden widget's context (while it still has one) swaps nothing.
    OGL::sPixelFormat f = shown.widget->PixelFormat();
    // A second context on the same widget, held by the test: hide() releases the widget's own
    // context but leaves this one to flush. Being declared after shown, it is also destroyed
    // before the widget it points to.
    OGL own(f, shown.widget.get());
    ASSERT_TRUE(own.Create());
    shown.widget->hide();
    // Pushed only after the hide, so that the flush runs with this context current and the widget
    // already invisible.
    ASSERT_TRUE(OGL::Push(&own));
    own.Flush();
    EXPECT_EQ(own.SwapCount(), 0u);
    OGL::Release(&own);
}

// The nesting runs A, A, B and unwinds in reverse. Each successful BeginGPU is paired with one
// EndGPU, and after each step both Qt's current context and the OGL stack must agree.
TEST(GPUWidgetGL, NestedGPUWorkOfTwoWidgetsRestoresTheOuterContext)
{
    ShownGPUWidget a(16, 16);
    ShownGPUWidget b(16, 16);
    ASSERT_TRUE(a.widget->IsGPUReady());
    ASSERT_TRUE(b.widget->IsGPUReady());
    QOpenGLContext* ca = a.widget->Context()->NativeContext();
    QOpenGLContext* cb = b.widget->Context()->NativeContext();

    ASSERT_TRUE(a.widget->BeginGPU());
    ASSERT_TRUE(a.widget->BeginGPU());
    EXPECT_EQ(QOpenGLContext::currentContext(), ca);
    ASSERT_TRUE(b.widget->BeginGPU());
    EXPECT_EQ(QOpenGLContext::currentContext(), cb);
    EXPECT_EQ(b.widget->CurrentContext(), b.widget->Context());
    b.widget->EndGPU();
    // A's frame goes on with its own context current.
    EXPECT_EQ(QOpenGLContext::currentContext(), ca);
    EXPECT_EQ(OGL::Current(), a.widget->Context());
    // Asked through b, the answer is A's context: CurrentContext tells what is current now, not
    // what the widget owns.
    EXPECT_EQ(b.widget->CurrentContext(), a.widget->Context());
    a.widget->EndGPU();
    // This EndGPU closes only A's inner BeginGPU. The outer one is still open, so the context must
    // stay current until the next call.
    EXPECT_EQ(QOpenGLContext::currentContext(), ca);
    a.widget->EndGPU();
    EXPECT_EQ(OGL::Current(), nullptr);
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    EXPECT_EQ(a.widget->CurrentContext(), nullptr);
    EXPECT_EQ(a.widget->CurrentCaps(), nullptr);
}

TEST(GPUWidgetGL, HideReleasesTheContextAndShowMakesANewOne)
{
    ShownGPUWidget shown(24, 24);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    // The spies are attached after the first show, so the hide below is the first signal they
    // record.
    QSignalSpy visible(shown.widget.get(), &GPUWidget::VisibleChanged);
    QSignalSpy cleanup(shown.widget.get(), &GPUWidget::CleanupGPU);
    bool currentDuringCleanup = false;
    // Handlers of CleanupGPU free GL objects, which needs the context still current and still
    // returned by the widget. The flag is recorded inside the handler because both are gone once
    // hide() returns.
    QObject::connect(shown.widget.get(), &GPUWidget::CleanupGPU, [&](bool onlyVRAM) {
        currentDuringCleanup = !onlyVRAM && QOpenGLContext::currentContext() != nullptr &&
                               OGL::Current() == shown.widget->Context();
    });
    shown.widget->hide();
    EXPECT_EQ(shown.widget->Context(), nullptr);
    ASSERT_EQ(visible.count(), 1);
    EXPECT_FALSE(visible.at(0).at(0).toBool());
    EXPECT_EQ(cleanup.count(), 1);
    EXPECT_TRUE(currentDuringCleanup);
    EXPECT_EQ(OGL::Current(), nullptr);

    shown.widget->show();
    // show() returns before the window server has exposed the window, so readiness is checked only
    // after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.widget.get(), Pelor::Test::kEventWaitMs));
    ASSERT_TRUE(shown.widget->IsGPUReady());
    // One signal came from the hide and at least one from the show; only the last value is certain
    // to describe the present state.
    ASSERT_GE(visible.count(), 2);
    EXPECT_TRUE(visible.last().at(0).toBool());
    const auto frame = shown.RunFrame(1, 1, [] {
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    });
    EXPECT_TRUE(frame.forceRepaint);
    EXPECT_TRUE(pixelNear(frame.pixels, 3, 3, 255, 0, 255, 0));
}

TEST(GPUWidgetGL, ResizeToTheSameSizeDoesNotForceARepaint)
{
    ShownGPUWidget shown(30, 20);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    // A new context starts with the repaint flag set. This frame clears it, as otherwise the check
    // after the resize event could not tell who set it.
    shown.RunFrame(1, 1);
    ASSERT_FALSE(shown.widget->ForceRepaint());
    QSignalSpy resized(shown.widget.get(), &GPUWidget::ResizeGPU);
    QResizeEvent same(QSize(30, 20), QSize(30, 20));
    // sendEvent delivers the event before it returns and without the window server, which is why
    // exactly one ResizeGPU can be demanded here.
    QCoreApplication::sendEvent(shown.widget.get(), &same);
    ASSERT_EQ(resized.count(), 1);
    EXPECT_EQ(resized.at(0).at(0).toInt(), 30);
    EXPECT_FALSE(shown.widget->ForceRepaint());

    shown.widget->resize(50, 40);
    QCoreApplication::processEvents();
    EXPECT_GE(resized.count(), 2);
    EXPECT_EQ(resized.last().at(0).toInt(), 50);
    EXPECT_EQ(resized.last().at(1).toInt(), 40);
    EXPECT_TRUE(shown.widget->ForceRepaint());
    // The width is read from the widget's format and the height from the live context's, so both
    // copies must have followed the resize.
    EXPECT_EQ(shown.widget->PixelFormat().width, 50);
    EXPECT_EQ(shown.widget->Context()->format.height, 40);
}

TEST(GPUWidgetGL, ASecondWidgetOnTheScreenDoesNotMeasureAgain)
{
    ShownGPUWidget first(8, 8);
    ASSERT_TRUE(first.widget->IsGPUReady());
    GPUCaps* caps = first.widget->Caps();
    // The text serves as a marker: a second measurement would overwrite it with the driver's own
    // string. Together with the equal pointers below, its survival shows that the caps were
    // reused.
    caps->renderer = QStringLiteral("kept from the first measurement");
    ShownGPUWidget second(8, 8);
    EXPECT_TRUE(second.widget->IsGPUReady());
    EXPECT_EQ(second.widget->Caps(), caps);
    EXPECT_EQ(caps->renderer, "kept from the first measurement");
}

TEST(GPUWidgetGL, GPUWorkFromAnotherThreadIsRefused)
{
    ShownGPUWidget shown(8, 8);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    Pelor::Test::LogCapture log("lib.dv");
    // Starts as true, so a false afterwards can only have come from the call on the other thread.
    bool result = true;
    std::unique_ptr<QThread> thread(QThread::create([&] { result = shown.widget->BeginGPU(); }));
    thread->start();
    // Joining the thread lets result be read without a race and keeps the captured locals alive
    // for as long as the thread uses them.
    thread->wait();
    EXPECT_FALSE(result);
    EXPECT_EQ(OGL::Current(), nullptr);
    EXPECT_TRUE(log.criticals().contains("Attempt call GPU function from other thread\n"));
}

} // namespace GPUWidgetGLTestFile

namespace GPUWidgetGLTestFile {

// The frames a widget renders while it handles an update request, told
// apart by the events it and its window receive from the frames of its
// exposures, which the window server may send at any time after the show.
class RequestedFrames : public QObject {
public:
    // The widget must already have its native window, since windowHandle() is dereferenced here.
    // Requests are watched on both objects because the window and the widget each receive their
    // own.
    explicit RequestedFrames(GPUWidget& widget) : window_(widget.windowHandle())
    {
        widget.installEventFilter(this);
        window_->installEventFilter(this);
        QObject::connect(&widget, &GPUWidget::TestPaintGPU, this, [this](bool, int*, int*) {
            // The flag is used up by the frame it counts, so one request accounts for at most one
            // frame. For example, a request followed by two TestPaintGPU signals adds 1 and then
            // 0.
            frames += handlingRequest_ ? 1 : 0;
            handlingRequest_ = false;
        });
    }
    int frames = 0;         // frames rendered for an update request
    int windowRequests = 0; // update requests the window received

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            if (watched == window_)
                ++windowRequests;
            else
                handlingRequest_ = true;
        } else if (event->type() == QEvent::Expose) {
            // An exposure renders a frame of its own. Dropping the flag keeps that frame from
            // being counted as the answer to an earlier request.
            handlingRequest_ = false;
        }
        // False lets each event go on to its receiver; returning true would swallow the request
        // and no frame would follow.
        return false;
    }

private:
    // Not owned; used to attach the filter and to tell the window's events from the widget's.
    QObject* window_;
    bool handlingRequest_ = false;
};

TEST(GPUWidgetGL, UpdateRequestsRenderFrames)
{
    ShownGPUWidget shown(20, 20);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    RequestedFrames counted(*shown.widget);
    shown.widget->RequestUpdate();
    // The request is answered through events, so the wait has to run the event loop until the
    // frame has been counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counted.frames > 0; }, Pelor::Test::kEventWaitMs));
    EXPECT_GE(counted.windowRequests, 1) << "RequestUpdate asks the window";
    // The second wait is measured against this count, as the frame already seen would otherwise
    // satisfy it at once.
    const int before = counted.frames;
    shown.widget->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counted.frames > before; }, Pelor::Test::kEventWaitMs));
}

} // namespace GPUWidgetGLTestFile

namespace GPUWidgetGLTestFile {

// A uniform texture made in the widget's context: it lands in the context's
// uniform-texture cache.
void makeUniformTexture(cTexture& texture)
{
    // The caller must have made its context current first. A failed ASSERT leaves only this
    // helper, so the caller goes on regardless.
    ASSERT_TRUE(texture.Setup(8, 8, 7, 1, false, 0, 0));
    cTexture::sLock lock;
    ASSERT_TRUE(texture.Lock(lock, 1));
    // Every byte gets the same value over all 8 rows, with the stride taken from the lock because
    // a row may be longer than its pixels. Equal content is what makes the texture uniform and
    // brings it into the cache.
    std::memset(lock.data, 0x7F, size_t(lock.stride) * 8);
    cTexture::Unlock(lock);
}

TEST(GPUWidgetGL, DestroyingAShownWidgetCleansItsContextUp)
{
    // Declared outside the inner block, so it also captures what is logged while the widget and
    // its context are torn down.
    Pelor::Test::LogCapture log("lib.dv");
    {
        ShownGPUWidget shown(16, 16);
        ASSERT_TRUE(shown.widget->IsGPUReady());
        QSignalSpy cleanup(shown.widget.get(), &GPUWidget::CleanupGPU);
        ASSERT_TRUE(shown.widget->BeginGPU());
        cTexture texture;
        makeUniformTexture(texture);
        ASSERT_NE(shown.widget->Context()->monotoneCache, nullptr);
        EXPECT_FALSE(shown.widget->Context()->monotoneCache->IsEmpty());
        // The texture object lives on to the end of the block, past the destruction of the widget,
        // so it gives up its GL side here while the context is still current.
        texture.ReleaseGPU();
        shown.widget->EndGPU();
        shown.widget.reset();
        EXPECT_EQ(cleanup.count(), 1);
    }
    EXPECT_FALSE(log.criticals().contains("MonotoneCache has texture object\n"));
    EXPECT_EQ(OGL::Current(), nullptr);
}

TEST(GPUWidgetGL, AContextDestroyedWithCachedTexturesSaysSo)
{
    ShownGPUWidget shown(16, 16);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    Pelor::Test::LogCapture log("lib.dv");
    // Held by pointer so that the test decides when the context dies, in the middle of its use.
    auto ctx = std::make_unique<OGL>(shown.widget->PixelFormat(), shown.widget.get());
    ASSERT_TRUE(ctx->Create());
    ASSERT_TRUE(OGL::Push(ctx.get()));
    EXPECT_EQ(QOpenGLContext::currentContext(), ctx->NativeContext());
    cTexture texture;
    makeUniformTexture(texture);
    // The texture outlives the context, so it lets go of its GL name beforehand. The cache entry
    // stays behind, and that is what the critical message reports.
    texture.AbandonName();
    // Destroyed while still on the stack and holding a cached texture.
    ctx.reset();
    EXPECT_TRUE(log.criticals().contains("MonotoneCache has texture object\n"));
    EXPECT_EQ(OGL::Current(), nullptr);
    // No Release was called, so an empty stack shows that the destructor removed its own entry.
    EXPECT_EQ(OGL::StackDepth(), 0);
}

} // namespace GPUWidgetGLTestFile

namespace GPUWidgetGLTestFile {

TEST(GPUWidgetGL, AMeasurementDuringGPUWorkLeavesTheWorkingContextCurrent)
{
    ShownGPUWidget shown(16, 16);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    ASSERT_TRUE(shown.widget->BeginGPU());
    // A separate object instead of the widget's shared caps, so Measure really runs and its result
    // can be compared with the earlier one.
    GPUCaps fresh(0);
    EXPECT_TRUE(fresh.Measure(kWidgetRequestedExtensions));
    EXPECT_EQ(fresh.state, 1);
    EXPECT_EQ(fresh.Extensions(), shown.widget->Caps()->Extensions());
    // Measuring may make another context current; it has to put the working one back, or the rest
    // of the frame would draw into the wrong place.
    EXPECT_EQ(QOpenGLContext::currentContext(), shown.widget->Context()->NativeContext());
    shown.widget->EndGPU();
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

} // namespace GPUWidgetGLTestFile

namespace GPUWidgetGLTestFile {

TEST(GPUWidgetGL, FramesNeedUpdatesEnabled)
{
    ShownGPUWidget shown(16, 16);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    shown.widget->setUpdatesEnabled(false);
    // With updates disabled the frame stops before TestPaintGPU, so the viewports are not even
    // asked. The same call after enabling gives 1, which ties the zero to this setting.
    EXPECT_EQ(shown.RunFrame(1, 1).tests, 0);
    shown.widget->setUpdatesEnabled(true);
    EXPECT_EQ(shown.RunFrame(1, 1).tests, 1);
}

TEST(GPUWidgetGL, ActivationMarksANativeUpdateAndAScreenMoveIsTold)
{
    ShownGPUWidget shown(16, 16);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    // Reset first, so that the 1 below can only come from the activation event.
    shown.widget->Context()->needsUpdate = 0;
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(shown.widget.get(), &activate);
    EXPECT_EQ(shown.widget->Context()->needsUpdate, 1);

    QSignalSpy screenChanged(shown.widget.get(), &GPUWidget::ScreenChanged);
    QWindow* window = shown.widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // Emitted by hand with the screen the window already has: the widget must pass the signal on
    // without comparing screens, and exactly once.
    emit window->screenChanged(window->screen());
    EXPECT_EQ(screenChanged.count(), 1);
}

} // namespace GPUWidgetGLTestFile

namespace GPUWidgetGLTestFile {

TEST(GPUWidgetGL, AChildMovedToAnotherWindowDrawsThere)
{
    // Qt needs the application object before the first QWidget is constructed.
    Pelor::Test::widgetApplication();
    QWidget first;
    QWidget second;
    first.resize(60, 60);
    second.resize(60, 60);
    // Spreads test processes over an 8 by 8 grid of screen positions. Process id 1003 gives slot
    // 43, column 3 and row 5, so first goes to (490, 590) and second to (550, 590), directly
    // beside it.
    const int slot = int(QCoreApplication::applicationPid() % 64);
    first.move(100 + (slot % 8) * 130, 40 + (slot / 8) * 110);
    second.move(160 + (slot % 8) * 130, 40 + (slot / 8) * 110);
    // Owned by its parent window, first by first and after setParent by second, so the test never
    // deletes it.
    auto* child = new GPUWidget(&first);
    child->setGeometry(10, 10, 40, 40);
    first.show();
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first, Pelor::Test::kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second, Pelor::Test::kEventWaitMs));
    ASSERT_TRUE(child->IsGPUReady());
    QSignalSpy visible(child, &GPUWidget::VisibleChanged);

    child->setParent(&second);
    EXPECT_EQ(child->Context(), nullptr);  // hidden by the move
    child->setGeometry(5, 5, 40, 40);
    child->show();
    // Waits for the child's own native window, not the top-level one. The handle can still be null
    // right after the move, hence the test before isExposed().
    ASSERT_TRUE(QTest::qWaitFor([&] { return child->windowHandle() && child->windowHandle()->isExposed(); }, Pelor::Test::kEventWaitMs));
    ASSERT_TRUE(child->IsGPUReady());
    ASSERT_GE(visible.count(), 2);
    EXPECT_TRUE(visible.last().at(0).toBool());
    bool painted = false;
    QColor seen;
    // Stands in for a viewport that wants both to paint and to present; without the first
    // increment RenderFrame would not emit PaintGPU.
    QObject::connect(child, &GPUWidget::TestPaintGPU, [](bool, int* p, int* pr) {
        ++*p;
        ++*pr;
    });
    QObject::connect(child, &GPUWidget::PaintGPU, [&] {
        Pelor::GPU::Test::setPixelProjection(40, 40);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Read back inside the handler, while the context is current and before the frame is
        // presented. At (20, 20) the pixel is the middle of the 40 by 40 child.
        seen = Pelor::GPU::Test::readPixels(40, 40).pixelColor(20, 20);
        painted = true;
    });
    child->RenderFrame();
    EXPECT_TRUE(painted);
    EXPECT_EQ(seen, QColor(0, 255, 0));
    EXPECT_EQ(OGL::Current(), nullptr);
}

} // namespace GPUWidgetGLTestFile

namespace GPUWidgetGLTestFile {

TEST(GPUWidgetGL, AContextWithoutAWindowIsRefusedWithTheFormatInTheText)
{
    ShownGPUWidget shown(8, 8);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    // A context without a widget reports through the caps of screen -1, so the error text is
    // looked up there.
    GPUCaps* caps = GPUCaps::ForScreen(-1);
    ASSERT_EQ(caps->state, 1);
    Pelor::Test::LogCapture log("lib.dv");
    OGL::sPixelFormat f;  // colour bits -1 become 16, depth 24 then 16
    OGL ctx(f, nullptr);
    EXPECT_FALSE(ctx.Create());
    EXPECT_EQ(ctx.NativeContext(), nullptr);
    // The text must carry the values after the fallback: the depth shown is 16, not the 24 first
    // tried. The card's strings come from the same caps, whatever the driver calls itself.
    const QString expected = QStringLiteral("ERROR: OGL::Create, Unsupported PixelFormat( [0] 16:16_0 )\nVideocard: %1 ( %2 : %3 )\n")
                                 .arg(caps->vendor, caps->renderer, caps->version);
    EXPECT_EQ(caps->ErrorText(), expected);
    EXPECT_TRUE(log.criticals().contains(expected));
    EXPECT_TRUE(log.warnings().contains("Change Z-Buffer from 24 to 16 depth\n"));
    // After a failed Create there is no native context, and BeginPaint must refuse instead of
    // using it.
    EXPECT_FALSE(ctx.BeginPaint());
}

} // namespace GPUWidgetGLTestFile
