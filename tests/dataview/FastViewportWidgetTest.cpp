// The fast viewport bound to a shown GPU widget (offscreen platform, where
// the widget may have no usable context): the base-image state machine and
// its notifications, the relative spot kept across a new base size, repaint
// merging, decorations in layer order and the recovery from decorations
// destroyed while connected; and the window's view owner: fits against
// hand-computed scales and pivots, notification forwarding, the setter
// re-entry guard and the viewport under a global point.

#include "dataview/MultiViewport.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "tests/common/TestApplication.h"

#include <QSignalSpy>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace FastViewportWidgetTestFile {

using Pelor::DPoint;
using Pelor::DRect;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataPyramid;
using Pelor::DataView::MultiViewport;
using Pelor::GPU::Decoration;
using Pelor::GPU::FastViewport;
using Pelor::GPU::GPUWidget;

// Collects Qt's log messages while an instance lives. The list is static because Qt takes a plain
// function as its handler, which has no object to write to. Messages are kept from the usual
// output, since the handler does not pass them on.
class LogCapture {
public:
    LogCapture()
    {
        // The list outlives the instances, so what an earlier test logged has to go before this
        // one starts to listen.
        messages().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static std::vector<std::pair<QtMsgType, QString>>& messages()
    {
        static std::vector<std::pair<QtMsgType, QString>> list;
        return list;
    }
    // Type and text must match exactly, including the newline that the viewport's messages end
    // with.
    static bool contains(QtMsgType type, const QString& text)
    {
        for (const auto& [t, m] : messages()) {
            if (t == type && m == text)
                return true;
        }
        return false;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        messages().emplace_back(type, msg);
    }
    QtMessageHandler previous_;
};

// Records the viewport's notifications in order, as text.
struct Recorder {
    std::vector<std::string> events;

    // The lambdas write into this recorder through this, so it has to stay where it is while the
    // viewport can still emit.
    void attach(FastViewport& v)
    {
        QObject::connect(&v, &FastViewport::SetBaseImage, [this] { events.push_back("base"); });
        // QString::number writes 2.0 as "2", where std::to_string would write "2.000000"; the
        // expected texts rely on the short form.
        QObject::connect(&v, &FastViewport::ImageZoomed,
                         [this](double z) { events.push_back("zoom " + QString::number(z).toStdString()); });
        QObject::connect(&v, &FastViewport::ViewportMoved, [this](DPoint p) {
            events.push_back("moved " + QString::number(p.x).toStdString() + "," + QString::number(p.y).toStdString());
        });
        QObject::connect(&v, &FastViewport::ViewportSized, [this](ISize s) {
            events.push_back("sized " + std::to_string(s.w) + "x" + std::to_string(s.h));
        });
    }
};

// A viewport of 400x400 that fills its widget, both shown. Tests own the images and decorations
// they connect and take them off again before these die, as locals are gone by the time TearDown
// runs.
class ShownViewport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget is made.
        Pelor::Test::widgetApplication();
        widget = std::make_unique<GPUWidget>();
        widget->resize(400, 400);
        widget->show();
        // A fatal failure here skips the test but still runs TearDown, with viewport not yet made.
        // That is one reason for the null check there; the other is the test that destroys the
        // viewport itself.
        ASSERT_TRUE(widget->isVisible());
        viewport = std::make_unique<FastViewport>();
        viewport->SetGPUWidget(widget.get());
        viewport->SetGeometry(IRect(0, 0, 400, 400));
        viewport->show();
    }
    void TearDown() override
    {
        // Everything is disconnected first, then the viewport goes before the widget it is bound
        // to.
        if (viewport)
            viewport->DisconnectAll();
        viewport.reset();
        widget.reset();
    }

    std::unique_ptr<GPUWidget> widget;
    std::unique_ptr<FastViewport> viewport;
};

TEST_F(ShownViewport, FirstBaseImageActivatesTheTransformAndAnnouncesIt)
{
    Recorder rec;
    rec.attach(*viewport);
    auto image = std::make_unique<DataPyramid>(-1, ISize(1000, 300));
    // State() is 0 without a base image, 1 once the transform is active and -1 while the widget is
    // hidden.
    EXPECT_EQ(viewport->State(), 0);
    viewport->ConnectSource(image.get(), DPoint(), 0);
    EXPECT_EQ(viewport->State(), 1);
    EXPECT_EQ(viewport->BaseImageSize(), ISize(1000, 300));
    // The transform settles silently (signals held back), then the base is
    // announced.
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.back(), "base");
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "base"), 1);

    // Now moves announce the pivot once per change; zoom changes only the zoom.
    rec.events.clear();
    // At zoom 1 the image is 1000x300 in a view of 400x400. It is wider than the view, so x stays
    // 500, but lower than it, so y settles in the middle at 150 instead of 250.
    viewport->SetImagePivot(DPoint(500, 250), false);
    // The same request again changes nothing and is not announced.
    viewport->SetImagePivot(DPoint(500, 250), true);
    // At scale 2 the image is 2000x600, larger than the view both ways. The pivot (500, 150) can
    // be kept, so the zoom alone is announced.
    viewport->SetImagePivotScale(DPoint(500, 150), DPoint(2, 2), false);
    viewport->SetGeometry(IRect(0, 0, 300, 200));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"moved 500,150", "zoom 2", "sized 300x200"}));
    // The image dies at the end of this block, before TearDown, so it has to be disconnected here.
    viewport->DisconnectSource(image.get());
}

TEST_F(ShownViewport, NonFiniteZoomIsRefusedWithoutNotifications)
{
    auto image = std::make_unique<DataPyramid>(-1, ISize(800, 600));
    viewport->ConnectSource(image.get(), DPoint(), 0);
    Recorder rec;
    rec.attach(*viewport);
    LogCapture log;
    // One bad component is enough to refuse the whole call: the finite pivot passed along with it
    // is not announced either.
    viewport->SetImagePivotScale(DPoint(1, 1), DPoint(std::nan(""), 1), true);
    viewport->SetImagePivotScale(DPoint(1, 1), DPoint(INFINITY, 1), false);
    viewport->SetImagePivot(DPoint(NAN, 1), false);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(viewport->ImageZoom(), 1.0);
    viewport->DisconnectSource(image.get());
}

TEST_F(ShownViewport, LargerBaseImageKeepsTheViewOnTheSameRelativeSpot)
{
    viewport->SetGeometry(IRect(0, 0, 200, 200));
    auto image = std::make_unique<DataPyramid>(-1, ISize(500, 400));
    viewport->ConnectSource(image.get(), DPoint(), 0);
    // In a view of 200x200 the centre can lie from 100 to 400 across and from 100 to 300 down, so
    // (100, 300) is just within reach and is not moved.
    viewport->SetImagePivot(DPoint(100, 300), false);
    ASSERT_EQ(viewport->ImagePivot(), DPoint(100, 300));
    // The connected viewport follows the pyramid's new size without being connected again. The
    // pivot lay at 100 / 500 = 0.2 and 300 / 400 = 0.75 of the image, which is (200, 600) in
    // 1000x800.
    image->resize(ISize(1000, 800));
    EXPECT_EQ(viewport->BaseImageSize(), ISize(1000, 800));
    EXPECT_EQ(viewport->RequestedPivot(), DPoint(200, 600));
    EXPECT_EQ(viewport->ImagePivot(), DPoint(200, 600));
    viewport->DisconnectSource(image.get());
}

// The widget announces hiding once its context is gone and showing once it
// is shown; here the announcements are sent directly, so that the viewport's
// answer does not depend on the platform having a context to release.
TEST_F(ShownViewport, HiddenWidgetHoldsTheTransformBackUntilShownAgain)
{
    auto image = std::make_unique<DataPyramid>(-1, ISize(500, 400));
    viewport->ConnectSource(image.get(), DPoint(), 0);
    ASSERT_EQ(viewport->State(), 1);
    ASSERT_TRUE(viewport->RepaintTimerActive());
    emit widget->VisibleChanged(false);
    // Hiding takes the state back and stops the timer, but the image stays connected.
    EXPECT_EQ(viewport->State(), -1);
    EXPECT_FALSE(viewport->RepaintTimerActive());
    // Made after the first connection, so the count covers the announcement on showing again and
    // not the first one.
    QSignalSpy base(viewport.get(), &FastViewport::SetBaseImage);
    emit widget->VisibleChanged(true);
    EXPECT_EQ(viewport->State(), 1);
    EXPECT_EQ(base.count(), 1);
    EXPECT_TRUE(viewport->FullRepaintPending());
    viewport->DisconnectSource(image.get());
}

TEST_F(ShownViewport, RepaintRequestsMergeIntoTheEarlierTimer)
{
    // The steps below expect requests to wait on the timer, which does not hold where the viewport
    // can update at once.
    if (widget->IsGPUReady())
        GTEST_SKIP() << "a usable context updates at once while no window is active";
    // Showing the viewport asked for a repaint in 1 ms.
    EXPECT_TRUE(viewport->RepaintTimerActive());
    EXPECT_EQ(viewport->RepaintInterval(), 1);
    // A hidden widget stops the timer.
    emit widget->VisibleChanged(false);
    EXPECT_FALSE(viewport->RepaintTimerActive());
    // Taken with the timer stopped, as the base for the three requests that follow.
    const int pending = viewport->PendingRequests();

    viewport->Repaint(500);
    EXPECT_TRUE(viewport->RepaintTimerActive());
    EXPECT_EQ(viewport->RepaintInterval(), 500);
    // A sooner request replaces the slow timer.
    viewport->Repaint(1);
    EXPECT_EQ(viewport->RepaintInterval(), 1);
    // A later one keeps the short timer.
    viewport->Repaint(500);
    EXPECT_EQ(viewport->RepaintInterval(), 1);
    // All three requests count, the last one too, although it left the timer at 1 ms.
    EXPECT_EQ(viewport->PendingRequests(), pending + 3);
}

TEST_F(ShownViewport, HiddenViewportRequestsNothing)
{
    const int pending = viewport->PendingRequests();
    // Hidden through the viewport itself, while the widget stays visible.
    viewport->hide();
    EXPECT_FALSE(viewport->IsVisible());
    viewport->Repaint(0);
    viewport->Repaint(100);
    EXPECT_EQ(viewport->PendingRequests(), pending);
    // The interval is still the one from showing the viewport in SetUp; the 100 was not taken
    // over.
    EXPECT_EQ(viewport->RepaintInterval(), 1);
}

// ---- Decorations -------------------------------------------------------------

std::unique_ptr<Decoration> makeDecoration(int layer)
{
    // The caller keeps ownership: tests connect the raw pointer, so they have to disconnect it
    // before the decoration dies.
    auto d = std::make_unique<Decoration>();
    d->Reset(2, true, layer, 1.0f);
    d->AddLine(true, 1, DPoint(0, 0), DPoint(10, 10));
    d->UpdateBounds();
    return d;
}

std::vector<int> layersOf(const FastViewport& v)
{
    std::vector<int> out;
    for (const Decoration* d : v.Decorations())
        out.push_back(d->Layer());
    return out;
}

TEST_F(ShownViewport, DecorationsKeepLayerOrderAndTheirAttachedBit)
{
    auto a = makeDecoration(5);
    auto b = makeDecoration(1);
    auto c = makeDecoration(5);
    auto d = makeDecoration(3);
    auto e = makeDecoration(9);
    // Bottom to top the list grows as a; b a; b c a; b d c a; b d c a e.
    viewport->ConnectDecoration(a.get());
    viewport->ConnectDecoration(b.get());
    viewport->ConnectDecoration(c.get(), 0);
    viewport->ConnectDecoration(d.get(), 0, a.get());
    viewport->ConnectDecoration(e.get(), 0, b.get());
    // The layer outranks the neighbour passed in: e was given b, the lowest, and still ends on top
    // with its 9.
    EXPECT_EQ(layersOf(*viewport), (std::vector<int>{1, 3, 5, 5, 9}));
    // c went below its equal a.
    EXPECT_EQ(viewport->Decorations()[2], c.get());
    EXPECT_TRUE(a->IsAttached());
    EXPECT_TRUE(viewport->IsConnected(a.get()));

    LogCapture log;
    viewport->ConnectDecoration(a.get());
    EXPECT_TRUE(LogCapture::contains(QtWarningMsg, "Attempt connect decoration twice\n"));
    // One disconnect is enough to take it off, so the refused second connect left no second entry.
    viewport->DisconnectDecoration(a.get());
    EXPECT_FALSE(a->IsAttached());
    EXPECT_FALSE(viewport->IsConnected(a.get()));
    viewport->DisconnectDecoration(a.get());
    EXPECT_TRUE(LogCapture::contains(QtWarningMsg, "Decoration not connected to this viewport\n"));
    // The cast gives the null pointer the decoration type that the logged message names.
    EXPECT_FALSE(viewport->IsConnected(static_cast<const Decoration*>(nullptr)));
    EXPECT_TRUE(LogCapture::contains(QtWarningMsg, "FastViewport::IsConnected(Decoration==nullptr)\n"));

    viewport->DisconnectAll();
    // The decoration a is left out, as it was disconnected above.
    for (auto* x : {b.get(), c.get(), d.get(), e.get()})
        EXPECT_FALSE(x->IsAttached());
    EXPECT_TRUE(viewport->Decorations().empty());
}

TEST_F(ShownViewport, DecorationDestroyedWhileConnectedIsLoggedAndDropped)
{
#ifndef QT_NO_DEBUG
    GTEST_SKIP() << "debug builds assert on this broken contract";
#endif
    auto a = makeDecoration(1);
    auto b = makeDecoration(2);
    viewport->ConnectDecoration(a.get());
    viewport->ConnectDecoration(b.get());
    LogCapture log;
    // Destroyed without disconnecting first. The viewport logs this as critical and drops the
    // entry, leaving b as its one decoration.
    a.reset();
    EXPECT_TRUE(LogCapture::contains(QtCriticalMsg, "Decoration destroyed before disconnect from viewport\n"));
    ASSERT_EQ(viewport->Decorations().size(), 1u);
    EXPECT_EQ(viewport->Decorations()[0], b.get());
    // The viewport carries on: a frame test does not touch the dead entry.
    int paints = 0, present = 0;
    // Called by name through the meta-object system, with both counters passed as pointers.
    QMetaObject::invokeMethod(viewport.get(), "OnTestPaintGPU", Q_ARG(bool, true), Q_ARG(int*, &paints),
                              Q_ARG(int*, &present));
    // b is a local too, and has to come off before it is destroyed.
    viewport->DisconnectDecoration(b.get());
}

// A decoration that reports video memory and records the context current
// while it is asked to release it.
class GPUDecoration : public Decoration {
public:
    explicit GPUDecoration(GPUWidget* w) : widget(w) {}
    // True until the first release, so the decoration has something to give back exactly once.
    bool HasGPUObjects() const override { return held; }
    void ReleaseGPU(FastViewport*) override
    {
        ++releases;
        // Read during the call, because the context may no longer be current once the destructor
        // has returned.
        contextAtRelease = widget->CurrentContext();
        held = false;
    }
    GPUWidget* widget;
    bool held = true;
    int releases = 0;
    Pelor::GPU::OGL* contextAtRelease = nullptr;
};

TEST_F(ShownViewport, DestructorReleasesVideoMemoryOnlyWithTheWidgetsContextCurrent)
{
    // Declared in the test, so it outlives the viewport that is destroyed below and can be asked
    // afterwards what happened to it.
    GPUDecoration deco(widget.get());
    deco.Reset(2, true, 0, 1.0f);
    deco.UpdateBounds();
    viewport->ConnectDecoration(&deco);
    viewport.reset();
    // Whether the platform gives a usable context is not known beforehand, so both outcomes are
    // checked.
    if (widget->IsGPUReady()) {
        EXPECT_EQ(deco.releases, 1);
        EXPECT_EQ(deco.contextAtRelease, widget->Context());
        // Needed besides the comparison above, which would also hold if both contexts were null.
        EXPECT_NE(deco.contextAtRelease, nullptr);
    } else {
        // No usable context: nothing is released with no context current.
        EXPECT_EQ(deco.releases, 0);
    }
    // The decoration is detached in both cases, and no context is left current.
    EXPECT_FALSE(deco.IsAttached());
    EXPECT_EQ(widget->CurrentContext(), nullptr);
}

// ---- MultiViewport -------------------------------------------------------------

class WindowViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        widget = std::make_unique<GPUWidget>();
        widget->resize(800, 600);
        widget->show();
        views = std::make_unique<MultiViewport>();
        // The widget is given to the owner first; a viewport put into a slot later is then bound
        // to it.
        views->SetGPUWidget(widget.get());
        // No smart pointer: SetViewport hands the viewport to views, which also disposes of it
        // when it is replaced.
        auto* v = new FastViewport;
        v->SetGeometry(IRect(0, 0, 800, 600));
        v->show();
        views->SetViewport(0, v);
    }
    void TearDown() override
    {
        // The image is a member and outlives TearDown, so the viewport lets go of it before it is
        // destroyed.
        if (views && views->Viewport(0))
            views->Viewport(0)->DisconnectAll();
        views.reset();
        widget.reset();
    }
    void showImage(int w, int h)
    {
        // Assigning destroys the previous pyramid. A test that calls this more than once
        // disconnects the old one first, as the loop over the fits does.
        image = std::make_unique<DataPyramid>(-1, ISize(w, h));
        views->Viewport(0)->ConnectSource(image.get(), DPoint(), 0);
    }
    // Resizes the viewport alone; the widget keeps its 800x600.
    void setViewSize(int w, int h) { views->Viewport(0)->SetGeometry(IRect(0, 0, w, h)); }

    std::unique_ptr<GPUWidget> widget;
    std::unique_ptr<MultiViewport> views;
    std::unique_ptr<DataPyramid> image;
};

TEST_F(WindowViews, EmptySlotAnswersNeutralValues)
{
    // No viewport in the slot and no widget. Scale and zoom answer 1 rather than 0, and fits and
    // setters do nothing.
    MultiViewport empty;
    EXPECT_EQ(empty.BaseImageSize(), ISize());
    EXPECT_EQ(empty.ImageScale(), DPoint(1, 1));
    EXPECT_EQ(empty.ImageZoom(), 1.0);
    EXPECT_EQ(empty.ImagePivot(), DPoint(0, 0));
    EXPECT_EQ(empty.ImageToViewport(DPoint(3, 4)), DPoint(0, 0));
    EXPECT_EQ(empty.VisibleImageRect(true), DRect());
    EXPECT_EQ(empty.CurrentIndex(), MultiViewport::kNoSlot);
    EXPECT_FALSE(empty.HasImage());
    empty.Fit2Viewport(true);
    empty.SetImageZoom(2.0);
    EXPECT_EQ(empty.ImageZoom(), 1.0);
    EXPECT_EQ(empty.ViewportAt(QPoint(1, 1)), nullptr);
    EXPECT_EQ(empty.SplitMode(), 0);
    EXPECT_EQ(empty.TabbedIndex(), 0);
}

struct FitCase {
    const char* what;
    int imageW, imageH, viewW, viewH;
    int fit; // 0 whole, 1 width, 2 height, 3 filled
    // With the test the scale is held between 0.01 and 64 and comes out rounded, a third as 0.333.
    bool testRange;
    double scale;
    DPoint pivot;
};

TEST_F(WindowViews, FitsGiveHandComputedScalesAndPivots)
{
    // The whole image takes the smaller of the two ratios, filled the larger: for 2000x1000 in
    // 500x500 these are 0.25 and 0.5, so filled gives 0.5. Without the range test 1000 / 1 stays
    // 1000 and a third is 0.333333; with it 1000 becomes 64 and 100 / 20000 = 0.005 becomes 0.01.
    const FitCase cases[] = {
        {"whole 4000x3000 in 800x600", 4000, 3000, 800, 600, 0, false, 0.2, {2000, 1500}},
        {"whole with range test", 4000, 3000, 800, 600, 0, true, 0.2, {2000, 1500}},
        {"whole, a third, range test", 3000, 3000, 1000, 1000, 0, true, 0.333, {1500, 1500}},
        {"whole, a third", 3000, 3000, 1000, 1000, 0, false, 0.333333, {1500, 1500}},
        {"whole, tiny image, range test", 1, 1, 1000, 1000, 0, true, 64, {0.5, 0.5}},
        {"whole, tiny image", 1, 1, 1000, 1000, 0, false, 1000, {0.5, 0.5}},
        {"whole, large image, range test", 20000, 20000, 100, 100, 0, true, 0.01, {10000, 10000}},
        {"width", 2000, 1000, 500, 500, 1, false, 0.25, {1000, 500}},
        {"height", 2000, 1000, 500, 500, 2, false, 0.5, {1000, 500}},
        {"filled, wide image fits its height", 2000, 1000, 500, 500, 3, true, 0.5, {1000, 500}},
        {"filled, tall image fits its width", 1000, 2000, 500, 500, 3, true, 0.5, {500, 1000}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // showImage below destroys the image of the previous case, so it has to be off the
        // viewport by then.
        views->Viewport(0)->DisconnectAll();
        setViewSize(c.viewW, c.viewH);
        showImage(c.imageW, c.imageH);
        // Brings the view back to zoom 1 at the centre, so that no case starts from the result of
        // the one before.
        views->Reset();
        switch (c.fit) {
        case 0:
            views->Fit2Viewport(c.testRange);
            break;
        case 1:
            views->FitWidth2Viewport(c.testRange);
            break;
        case 2:
            views->FitHeight2Viewport(c.testRange);
            break;
        default:
            views->FitFilled2Viewport(c.testRange);
        }
        EXPECT_DOUBLE_EQ(views->ImageZoom(), c.scale);
        EXPECT_EQ(views->Viewport(0)->RequestedZoom(), DPoint(c.scale, c.scale));
        // The pivot asked for; the reported one is the visible centre.
        const double s = views->ImageZoom();
        const DPoint off = views->Viewport(0)->Offset();
        // The middle between the left and right edge of the view in image pixels. For "height" the
        // scale is 0.5 and the offset 250, which gives (500 + 1500) / 2 = 1000.
        const double cx = (off.x / s + (c.viewW + off.x) / s) / 2;
        EXPECT_DOUBLE_EQ(views->ImagePivot().x, cx);
        // Where the scaled image is larger than the view, the pivot is kept.
        if (c.imageW * s > c.viewW) {
            // The tolerance is half a view pixel, expressed in image pixels: 50 of them at scale
            // 0.01, 1 at scale 0.5.
            EXPECT_NEAR(views->ImagePivot().x, c.pivot.x, 0.5 / s + 1e-9);
        }
        if (c.imageH * s > c.viewH) {
            EXPECT_NEAR(views->ImagePivot().y, c.pivot.y, 0.5 / s + 1e-9);
        }
    }
}

TEST_F(WindowViews, FitsOnEmptyImageOrViewLeaveTheViewUnchanged)
{
    setViewSize(800, 600);
    views->SetImageZoom(2.0);
    // Read back instead of assumed, as the test is about the fits and not about what a zoom
    // without an image does.
    const double before = views->ImageZoom();
    views->Fit2Viewport(true);
    views->FitWidth2Viewport(true);
    views->FitHeight2Viewport(true);
    EXPECT_EQ(views->ImageZoom(), before);
    showImage(100, 100);
    // The two corners coincide, so the rectangle has no area. An image is shown by now, so it is
    // the rectangle that stops the fit.
    views->FitRect2Viewport(IRect(3, 3, 3, 3), true);
    EXPECT_EQ(views->ImageZoom(), before);
}

TEST_F(WindowViews, NotificationsAreForwardedUnlessLocked)
{
    showImage(4000, 3000);
    QSignalSpy zoomed(views.get(), &MultiViewport::ImageZoomed);
    QSignalSpy schemes(views.get(), &MultiViewport::EffectSchemeChanged);
    // A lambda takes the DPoint as it is, where a QSignalSpy would have to store it in a QVariant.
    std::vector<DPoint> moved;
    QObject::connect(views.get(), &MultiViewport::ViewportMoved, [&](DPoint p) { moved.push_back(p); });

    views->SetImageZoom(0.5);
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_EQ(zoomed.at(0).at(0).toDouble(), 0.5);
    views->SetImagePivot(DPoint(1000, 1000));
    // The zoom before this kept the pivot and announced no move, so the one entry belongs to
    // SetImagePivot.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], views->ImagePivot());

    views->BeginUpdate();
    views->SetImageZoom(0.25);
    views->SetImagePivot(DPoint(2000, 1500));
    views->EndUpdate();
    // Notifications held back between BeginUpdate and EndUpdate are dropped, not sent later,
    // though the changes themselves take effect. A listener has to read the state itself after
    // such a block.
    EXPECT_EQ(zoomed.count(), 1);
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(views->ImageZoom(), 0.25);

    views->Viewport(0)->SetFillColor(QColor(1, 2, 3));
    ASSERT_EQ(schemes.count(), 1);
    // A new fill colour reaches the owner as an effect scheme change with the value 3.
    EXPECT_EQ(schemes.at(0).at(0).toInt(), 3);
}

TEST_F(WindowViews, SetterFromANotificationOfARunningSetterIsDropped)
{
    showImage(4000, 3000);
    int calls = 0;
    QObject::connect(views.get(), &MultiViewport::ImageZoomed, [&](double) {
        ++calls;
        // While a setter runs, DrivingIndex() names the slot it works on. The two calls below see
        // that and return without effect, so the handler is not entered again.
        EXPECT_EQ(views->DrivingIndex(), 0);
        views->SetImageZoom(2.0);
        views->SetImagePivot(DPoint(10, 10));
    });
    views->SetImagePivotZoom(DPoint(2000, 1500), 0.5);
    // A second call would mean that the zoom to 2 got through and announced itself.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(views->ImageZoom(), 0.5);
    EXPECT_EQ(views->ImagePivot(), DPoint(2000, 1500));
    // The mark is taken off when the outer setter ends; otherwise later setters would be dropped
    // too.
    EXPECT_EQ(views->DrivingIndex(), MultiViewport::kNoSlot);
    // Outside a running setter the same call acts, keeping the pivot.
    QObject::disconnect(views.get(), &MultiViewport::ImageZoomed, nullptr, nullptr);
    views->SetImageZoom(2.0);
    EXPECT_EQ(views->ImageZoom(), 2.0);
    EXPECT_EQ(views->ImagePivot(), DPoint(2000, 1500));
}

TEST_F(WindowViews, ResetShowsActualPixelsAtTheImageCentre)
{
    showImage(4000, 3000);
    // Starts far from the expected result, at zoom 3 near the top left corner, so Reset has both
    // zoom and pivot to change.
    views->SetImagePivotScale(DPoint(10, 10), DPoint(3, 3), true);
    views->Reset();
    EXPECT_EQ(views->ImageZoom(), 1.0);
    EXPECT_EQ(views->ImagePivot(), DPoint(2000, 1500));
    EXPECT_EQ(views->CurrentIndex(), 0);
    EXPECT_TRUE(views->HasImage());
    EXPECT_EQ(views->ImageRect(), IRect(0, 0, 4000, 3000));
    EXPECT_EQ(views->ScaledImageSize(), DPoint(4000, 3000));
}

TEST_F(WindowViews, ViewportAtAnswersOnlyOverTheGPUWidget)
{
    showImage(100, 100);
    widget->move(0, 0);
    // Lets the move and any pending window events take effect before the point is mapped to the
    // screen.
    QApplication::processEvents();
    const QPoint inside = widget->mapToGlobal(QPoint(10, 10));
    if (QApplication::widgetAt(inside) != widget.get())
        GTEST_SKIP() << "the platform does not locate widgets";
    EXPECT_EQ(views->ViewportAt(inside), views->Viewport(0));
    // A viewport narrower than the widget does not answer outside itself.
    views->Viewport(0)->SetGeometry(IRect(0, 0, 5, 5));
    // The point (10, 10) is still over the widget but outside the viewport's 5x5.
    EXPECT_EQ(views->ViewportAt(inside), nullptr);
    // Back to full size, so that the null answer further down is due to the cover alone.
    views->Viewport(0)->SetGeometry(IRect(0, 0, 800, 600));

    // A widget covering the GPU widget hides it.
    QWidget cover(widget.get());
    cover.setGeometry(0, 0, 50, 50);
    cover.show();
    // Makes sure that the cover is what the platform finds at the point before the answer is
    // checked.
    ASSERT_EQ(QApplication::widgetAt(inside), &cover);
    EXPECT_EQ(views->ViewportAt(inside), nullptr);
}

TEST_F(WindowViews, ReplacedViewportIsUnboundAndReleasedLater)
{
    // A QPointer turns null when its object is destroyed, which lets the test tell unbound from
    // deleted.
    QPointer<FastViewport> old = views->Viewport(0);
    auto* fresh = new FastViewport;
    views->SetViewport(0, fresh);
    EXPECT_EQ(views->Viewport(0), fresh);
    EXPECT_EQ(fresh->Widget(), widget.get());
    ASSERT_FALSE(old.isNull());
    // The old viewport is cut off from the widget at once but still exists; its deletion waits in
    // the event queue.
    EXPECT_EQ(old->Widget(), nullptr);
    // Sends the waiting deletions explicitly, as no event loop runs here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(views->ViewportIndex(fresh), 0);
    // The widget is not a viewport in a slot, so it has no index.
    EXPECT_EQ(views->ViewportIndex(widget.get()), MultiViewport::kNoSlot);
}

TEST_F(WindowViews, DestroyedWidgetUnbindsTheViewports)
{
    // Destroyed ahead of views, the reverse of the order in TearDown. Owner and viewport both have
    // to forget the pointer, and the viewport also counts as hidden from then on.
    widget.reset();
    EXPECT_EQ(views->GPUWidget(), nullptr);
    EXPECT_EQ(views->Viewport(0)->Widget(), nullptr);
    EXPECT_FALSE(views->Viewport(0)->IsVisible());
}

} // namespace FastViewportWidgetTestFile
