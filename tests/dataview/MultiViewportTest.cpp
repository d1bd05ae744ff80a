// The window's view owner with one fast viewport on a shown GPU widget
// (offscreen platform): fits against hand-computed scales and pivots, the
// neutral answers of an empty slot, notification forwarding and its lock,
// the setter re-entry guard, binding and the viewport under a global point.

#include "dataview/MultiViewport.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/ViewTestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace MultiViewportTestFile {

using Pelor::DPoint;
using Pelor::DRect;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataPyramid;
using Pelor::DataView::MultiViewport;
using Pelor::GPU::FastViewport;
using Pelor::GPU::GPUWidget;

class WindowViews : public Pelor::DataView::Test::ShownViewTest {
protected:
    void setViewSize(int w, int h) { views->Viewport(0)->SetGeometry(IRect(0, 0, w, h)); }

};

TEST_F(WindowViews, EmptySlotAnswersNeutralValues)
{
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
    bool testRange;
    double scale;
    DPoint pivot;
};

TEST_F(WindowViews, FitsGiveHandComputedScalesAndPivots)
{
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
        views->Viewport(0)->DisconnectAll();
        setViewSize(c.viewW, c.viewH);
        showImage(c.imageW, c.imageH);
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
        const double cx = (off.x / s + (c.viewW + off.x) / s) / 2;
        EXPECT_DOUBLE_EQ(views->ImagePivot().x, cx);
        // Where the scaled image is larger than the view, the pivot is kept.
        if (c.imageW * s > c.viewW) {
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
    const double before = views->ImageZoom();
    views->Fit2Viewport(true);
    views->FitWidth2Viewport(true);
    views->FitHeight2Viewport(true);
    EXPECT_EQ(views->ImageZoom(), before);
    showImage(100, 100);
    views->FitRect2Viewport(IRect(3, 3, 3, 3), true);
    EXPECT_EQ(views->ImageZoom(), before);
}

TEST_F(WindowViews, NotificationsAreForwardedUnlessLocked)
{
    showImage(4000, 3000);
    QSignalSpy zoomed(views.get(), &MultiViewport::ImageZoomed);
    QSignalSpy schemes(views.get(), &MultiViewport::EffectSchemeChanged);
    std::vector<DPoint> moved;
    QObject::connect(views.get(), &MultiViewport::ViewportMoved, [&](DPoint p) { moved.push_back(p); });

    views->SetImageZoom(0.5);
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_EQ(zoomed.at(0).at(0).toDouble(), 0.5);
    views->SetImagePivot(DPoint(1000, 1000));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], views->ImagePivot());

    views->BeginUpdate();
    views->SetImageZoom(0.25);
    views->SetImagePivot(DPoint(2000, 1500));
    views->EndUpdate();
    EXPECT_EQ(zoomed.count(), 1);
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(views->ImageZoom(), 0.25);

    views->Viewport(0)->SetFillColor(QColor(1, 2, 3));
    ASSERT_EQ(schemes.count(), 1);
    EXPECT_EQ(schemes.at(0).at(0).toInt(), 3);
}

TEST_F(WindowViews, SetterFromANotificationOfARunningSetterIsDropped)
{
    showImage(4000, 3000);
    int calls = 0;
    QObject::connect(views.get(), &MultiViewport::ImageZoomed, [&](double) {
        ++calls;
        EXPECT_EQ(views->DrivingIndex(), 0);
        views->SetImageZoom(2.0);
        views->SetImagePivot(DPoint(10, 10));
    });
    views->SetImagePivotZoom(DPoint(2000, 1500), 0.5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(views->ImageZoom(), 0.5);
    EXPECT_EQ(views->ImagePivot(), DPoint(2000, 1500));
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
    QApplication::processEvents();
    const QPoint inside = widget->mapToGlobal(QPoint(10, 10));
    if (QApplication::widgetAt(inside) != widget.get())
        GTEST_SKIP() << "the platform does not locate widgets";
    EXPECT_EQ(views->ViewportAt(inside), views->Viewport(0));
    // A viewport narrower than the widget does not answer outside itself.
    views->Viewport(0)->SetGeometry(IRect(0, 0, 5, 5));
    EXPECT_EQ(views->ViewportAt(inside), nullptr);
    views->Viewport(0)->SetGeometry(IRect(0, 0, 800, 600));

    // A widget covering the GPU widget hides it.
    QWidget cover(widget.get());
    cover.setGeometry(0, 0, 50, 50);
    cover.show();
    ASSERT_EQ(QApplication::widgetAt(inside), &cover);
    EXPECT_EQ(views->ViewportAt(inside), nullptr);
}

TEST_F(WindowViews, ReplacedViewportIsUnboundAndReleasedLater)
{
    QPointer<FastViewport> old = views->Viewport(0);
    auto* fresh = new FastViewport;
    views->SetViewport(0, fresh);
    EXPECT_EQ(views->Viewport(0), fresh);
    EXPECT_EQ(fresh->Widget(), widget.get());
    ASSERT_FALSE(old.isNull());
    EXPECT_EQ(old->Widget(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(views->ViewportIndex(fresh), 0);
    EXPECT_EQ(views->ViewportIndex(widget.get()), MultiViewport::kNoSlot);
}

TEST_F(WindowViews, DestroyedWidgetUnbindsTheViewports)
{
    widget.reset();
    EXPECT_EQ(views->GPUWidget(), nullptr);
    EXPECT_EQ(views->Viewport(0)->Widget(), nullptr);
    EXPECT_FALSE(views->Viewport(0)->IsVisible());
}

} // namespace MultiViewportTestFile
