// The navigator beside an image window: the frame and shade it places for the
// main view, click-to-centre and frame drags, the zoom box, slider and
// buttons, binding to a window, retranslation.

#include "ImageWindowTestAccess.h"

#include "app/Zoom.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/ImageWindow.h"
#include "dataview/MultiViewport.h"
#include "dataview/Navigator.h"
#include "dataview/PreviewRectTool.h"
#include "dataview/gpu/DecoShapes.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/PelorSlider.h"
#include "tests/common/TestApplication.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTranslator>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace NavigatorTestFile {

using Pelor::DPoint;
using Pelor::DRect;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataPyramid;
using Pelor::DataView::ImageWindow;
using Pelor::DataView::ImageWindowTestAccess;
using Pelor::DataView::MultiViewport;
using Pelor::DataView::Navigator;
using Pelor::GPU::cShapeArea;
using Pelor::GPU::FastViewport;

// The pivot a viewport settles on for a requested one along an axis: the
// offset zoom × pivot − view / 2 kept inside the scaled image and rounded to
// a whole pixel, and the pivot the centre of the view at that offset.
double settledPivot(double requested, double imageSize, double zoom, double viewSize)
{
    const double scaled = imageSize * zoom;
    double o = scaled <= viewSize ? scaled / 2 - viewSize / 2
                                  : std::clamp(requested * zoom - viewSize / 2, 0.0, scaled - viewSize);
    o = std::round(o);
    return (o / zoom + (viewSize + o) / zoom) / 2;
}

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        window = std::make_unique<ImageWindow>();
        window->resize(640, 480);
        window->show();
        navigator = std::make_unique<Navigator>();
        navigator->resize(220, 240);
        navigator->show();
        QCoreApplication::processEvents();
        window->SetNavigator(navigator.get());
    }
    void TearDown() override
    {
        if (window) {
            window->SetNavigator(nullptr);
            window->MainViewport()->DisconnectAll();
        }
        if (navigator)
            navigator->Viewport()->DisconnectAll();
        navigator.reset();
        window.reset();
        overviewImage.reset();
        image.reset();
    }
    // A w x h image in the main view; the overview shows the same image or,
    // with `overviewDivisor` 2, one half its size.
    void showImage(int w, int h, int overviewDivisor = 1)
    {
        image = std::make_unique<DataPyramid>(-1, ISize(w, h));
        window->MainViewport()->ConnectSource(image.get(), DPoint(), 0);
        const DataPyramid* shown = image.get();
        if (overviewDivisor != 1) {
            overviewImage = std::make_unique<DataPyramid>(-1, ISize(w / overviewDivisor, h / overviewDivisor));
            shown = overviewImage.get();
        }
        navigator->Viewport()->ConnectSource(shown, DPoint(), 0);
        // A known overview size, independent of the platform's widget sizes.
        navigator->Viewport()->SetGeometry(IRect(0, 0, 200, 160));
        QCoreApplication::processEvents();
    }
    MultiViewport* views() const { return window->MultiViewport(); }
    FastViewport* main() const { return window->MainViewport(); }
    FastViewport* overview() const { return navigator->Viewport(); }
    cShapeArea* area(Pelor::GPU::Decoration& d, int id) const
    {
        return static_cast<cShapeArea*>(d.FindShape(Pelor::GPU::cDecoShape::Area, id));
    }
    QString zoomText() const { return navigator->ZoomEdit()->currentText(); }
    // Types text into the zoom box and finishes the edit.
    void typeZoom(const QString& text)
    {
        navigator->ZoomEdit()->setEditText(text);
        emit navigator->ZoomEdit()->lineEdit()->editingFinished();
    }
    // The frame rectangle the navigator must place for the main view, in
    // overview pixels (before the one-pixel widening), from the two views'
    // mappings v = zoom × p − offset.
    DRect expectedFrame() const
    {
        const ISize view = main()->ViewportSize();
        const ISize size = main()->BaseImageSize();
        const double z = main()->ImageZoom();
        const DPoint o = main()->Offset();
        DRect r(o.x / z, o.y / z, (view.w + o.x) / z, (view.h + o.y) / z);
        r = DRect(std::max(r.left, 0.0), std::max(r.top, 0.0), std::min(r.right, double(size.w)),
                  std::min(r.bottom, double(size.h)));
        const ISize small = overview()->BaseImageSize();
        const double sx = double(size.w) / small.w;
        const double sy = double(size.h) / small.h;
        const double zn = overview()->ImageZoom();
        const DPoint on = overview()->Offset();
        return DRect(zn * r.left / sx - on.x, zn * r.top / sy - on.y, zn * r.right / sx - on.x,
                     zn * r.bottom / sy - on.y);
    }
    // The main-image point under an overview pixel.
    DPoint mainPoint(QPoint p) const
    {
        const ISize size = main()->BaseImageSize();
        const ISize small = overview()->BaseImageSize();
        const double zn = overview()->ImageZoom();
        const DPoint on = overview()->Offset();
        return DPoint((p.x() + on.x) / zn * size.w / small.w, (p.y() + on.y) / zn * size.h / small.h);
    }
    DPoint settled(DPoint requested) const
    {
        const ISize view = main()->ViewportSize();
        const ISize size = main()->BaseImageSize();
        const double z = main()->ImageZoom();
        return DPoint(settledPivot(requested.x, size.w, z, view.w), settledPivot(requested.y, size.h, z, view.h));
    }

    std::unique_ptr<ImageWindow> window;
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<DataPyramid> image;
    std::unique_ptr<DataPyramid> overviewImage;
};

TEST_F(NavigatorTest, ConstructionBuildsTheNamedPartsAndShowsOneHundredPercentDetached)
{
    Navigator lone;
    EXPECT_EQ(lone.objectName(), "Navigator");
    EXPECT_EQ(lone.GPUWidget()->objectName(), "NavigatorGPU");
    EXPECT_EQ(lone.Viewport()->objectName(), "NavigatorViewport");
    EXPECT_EQ(lone.Caption()->objectName(), "Caption");
    EXPECT_EQ(lone.ZoomEdit()->objectName(), "ZoomEdit");
    EXPECT_EQ(lone.ZoomSlider()->objectName(), "ZoomSlider");
    EXPECT_EQ(lone.ZoomOutButton()->objectName(), "ZoomButtonOut");
    EXPECT_EQ(lone.ZoomInButton()->objectName(), "ZoomButtonIn");
    EXPECT_EQ(lone.Scale(), DPoint(1, 1));
    EXPECT_FALSE(lone.Fitted());
    EXPECT_EQ(lone.FrameColor(), QColor(190, 60, 60, 255));
    EXPECT_EQ(lone.DragFrameColor(), QColor(0, 255, 0, 255));
    EXPECT_EQ(lone.ShadeColor(), QColor(128, 128, 128, 90));
    // Fit entry, separator, eight levels in the classic style.
    QComboBox* box = lone.ZoomEdit();
    ASSERT_EQ(box->count(), 9);
    EXPECT_EQ(box->itemText(0), "Fit image");
    EXPECT_EQ(box->itemText(2), "25%");
    EXPECT_EQ(box->itemText(8), "400%");
    EXPECT_EQ(box->currentText(), "100%");
    EXPECT_EQ(lone.ZoomSlider()->value(), 80000);
    EXPECT_EQ(lone.ZoomSlider()->maximum(), 160000);
    EXPECT_TRUE(lone.Viewport()->IsConnected(&lone.ViewFrame()));
    EXPECT_TRUE(lone.Viewport()->IsConnected(&lone.Shade()));
    EXPECT_FALSE(lone.ViewFrame().IsShown());
    EXPECT_FALSE(lone.Shade().IsShown());
    EXPECT_FALSE(lone.ZoomInButton()->icon().isNull());
    EXPECT_FALSE(lone.ZoomOutButton()->icon().isNull());
    // The overview's checker patterns are drawn 4 pixels large.
    FastViewport::sPattern pattern;
    lone.Viewport()->FirstPattern(pattern);
    EXPECT_EQ(pattern.size, 4);
    lone.Viewport()->SecondPattern(pattern);
    EXPECT_EQ(pattern.size, 4);
}

TEST_F(NavigatorTest, FrameAndShadeFollowTheMainViewForSeveralZoomsAndPivots)
{
    showImage(800, 600);
    ASSERT_TRUE(navigator->Fitted());
    ASSERT_EQ(navigator->Scale(), DPoint(1, 1));
    struct Case {
        double zoom;
        DPoint pivot;
    } cases[] = {{1.0, {400, 300}}, {2.0, {150, 120}}, {4.0, {700, 500}}, {1.5, {300.25, 410.5}}, {3.0, {20, 580}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        views()->SetImagePivotZoom(c.pivot, c.zoom, true);
        ASSERT_TRUE(navigator->ViewFrame().IsShown());
        const DRect q = expectedFrame();
        const DRect w(q.left - 1, q.top - 1, q.right + 1, q.bottom + 1); // classic style
        const auto& t = navigator->ViewFrame().Transform();
        EXPECT_DOUBLE_EQ(t.m31, w.left);
        EXPECT_DOUBLE_EQ(t.m32, w.top);
        cShapeArea* frame = area(navigator->ViewFrame(), -1);
        ASSERT_NE(frame, nullptr);
        EXPECT_DOUBLE_EQ(frame->left, 0);
        EXPECT_DOUBLE_EQ(frame->top, 0);
        // Shapes keep right and bottom exclusive.
        EXPECT_DOUBLE_EQ(frame->right, w.right - w.left);
        EXPECT_DOUBLE_EQ(frame->bottom, w.bottom - w.top);
        EXPECT_EQ(frame->color, navigator->FrameColor());

        // The shade covers the overview image outside the frame: its pieces
        // are disjoint from the rounded frame and add up to the rest.
        const double zn = overview()->ImageZoom();
        const DPoint on = overview()->Offset();
        IRect a(std::lround(-on.x), std::lround(-on.y), std::lround(800 * zn - on.x), std::lround(600 * zn - on.y));
        a = a.intersected(IRect(overview()->ViewportSize()));
        const IRect b(std::lround(w.left), std::lround(w.top), std::lround(w.right), std::lround(w.bottom));
        const int64_t expectedArea = a.area() - a.intersected(b).area();
        int64_t shaded = 0;
        for (int k = 1; k <= 4; ++k) {
            cShapeArea* piece = area(navigator->Shade(), k);
            ASSERT_NE(piece, nullptr);
            if (piece->visible != 1)
                continue;
            const IRect r(int(piece->left), int(piece->top), int(piece->right), int(piece->bottom));
            EXPECT_TRUE(r.intersected(b).isEmpty());
            EXPECT_TRUE(a.contains(r));
            EXPECT_EQ(piece->color, navigator->ShadeColor());
            shaded += r.area();
        }
        EXPECT_EQ(shaded, expectedArea);
        EXPECT_GT(shaded, 0);
    }
}

TEST_F(NavigatorTest, WholeImageShownLeavesNoShadeAndAnExtremeShadeAlphaHidesIt)
{
    showImage(400, 300);
    views()->SetImageZoom(0.5, true);
    ASSERT_TRUE(navigator->ViewFrame().IsShown());
    for (int k = 1; k <= 4; ++k)
        EXPECT_NE(area(navigator->Shade(), k)->visible, 1) << k;

    for (int alpha : {5, 250}) {
        navigator->SetShadeColor(QColor(128, 128, 128, alpha));
        views()->SetImagePivotZoom(DPoint(100, 100), 3.0, true);
        EXPECT_TRUE(navigator->ViewFrame().IsShown());
        EXPECT_FALSE(navigator->Shade().IsShown()) << alpha;
    }
}

TEST_F(NavigatorTest, ClickOutsideTheFrameCentresTheMainViewAndMovesFollow)
{
    showImage(800, 600);
    views()->SetImagePivotZoom(DPoint(150, 120), 2.0, true);
    QWidget* gl = navigator->GPUWidget();
    // Far from the frame, in the lower right of the overview image.
    const QPoint press(150, 110);
    ASSERT_TRUE(navigator->ViewFrame().HitTest(DPoint(press.x(), press.y()), 0).empty());
    QTest::mousePress(gl, Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_TRUE(navigator->Dragging());
    EXPECT_EQ(navigator->DragOffset(), DPoint(0, 0));
    DPoint expected = settled(mainPoint(press));
    EXPECT_DOUBLE_EQ(views()->ImagePivot().x, expected.x);
    EXPECT_DOUBLE_EQ(views()->ImagePivot().y, expected.y);
    // The frame follows the pan in the drag colour.
    EXPECT_EQ(area(navigator->ViewFrame(), -1)->color, navigator->DragFrameColor());

    // A move with the button held keeps the view centred under the cursor.
    const QPoint moved(120, 95);
    QMouseEvent move(QEvent::MouseMove, QPointF(moved), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(gl, &move);
    expected = settled(mainPoint(moved));
    EXPECT_DOUBLE_EQ(views()->ImagePivot().x, expected.x);
    EXPECT_DOUBLE_EQ(views()->ImagePivot().y, expected.y);

    QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, moved);
    EXPECT_FALSE(navigator->Dragging());
    EXPECT_EQ(area(navigator->ViewFrame(), -1)->color, navigator->FrameColor());
    // The release asks for the window's deferred update after a drag.
    EXPECT_EQ(ImageWindowTestAccess::Interval(*window), 30);
}

TEST_F(NavigatorTest, DraggingTheFrameKeepsTheGripPointUnderTheCursor)
{
    showImage(800, 600);
    views()->SetImagePivotZoom(DPoint(300, 250), 2.0, true);
    const DRect q = expectedFrame();
    const QPoint grip(int(std::lround((q.left + q.right) / 2)) + 3, int(std::lround((q.top + q.bottom) / 2)) - 2);
    ASSERT_FALSE(navigator->ViewFrame().HitTest(DPoint(grip.x(), grip.y()), 0).empty());
    const DPoint before = views()->ImagePivot();
    QWidget* gl = navigator->GPUWidget();
    QTest::mousePress(gl, Qt::LeftButton, Qt::NoModifier, grip);
    const DPoint offset = before - mainPoint(grip);
    EXPECT_DOUBLE_EQ(navigator->DragOffset().x, offset.x);
    EXPECT_DOUBLE_EQ(navigator->DragOffset().y, offset.y);
    // The press alone does not move the view.
    EXPECT_EQ(views()->ImagePivot(), before);
    EXPECT_EQ(area(navigator->ViewFrame(), -1)->color, navigator->DragFrameColor());

    for (QPoint to : {QPoint(grip.x() + 17, grip.y() + 9), QPoint(grip.x() - 11, grip.y() + 30)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(gl, &move);
        const DPoint expected = settled(offset + mainPoint(to));
        EXPECT_DOUBLE_EQ(views()->ImagePivot().x, expected.x);
        EXPECT_DOUBLE_EQ(views()->ImagePivot().y, expected.y);
        // And the frame moved with the view.
        const DRect f = expectedFrame();
        EXPECT_DOUBLE_EQ(navigator->ViewFrame().Transform().m31, f.left - 1);
        EXPECT_DOUBLE_EQ(navigator->ViewFrame().Transform().m32, f.top - 1);
    }
    QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, grip);
    EXPECT_FALSE(navigator->Dragging());
}

TEST_F(NavigatorTest, HalfSizeOverviewDoublesTheScaleAndTheClickedPoint)
{
    showImage(800, 600, 2);
    EXPECT_EQ(navigator->Scale(), DPoint(2, 2));
    views()->SetImagePivotZoom(DPoint(200, 150), 2.0, true);
    const DRect q = expectedFrame();
    EXPECT_DOUBLE_EQ(navigator->ViewFrame().Transform().m31, q.left - 1);
    EXPECT_DOUBLE_EQ(navigator->ViewFrame().Transform().m32, q.top - 1);

    const QPoint press(160, 120);
    ASSERT_TRUE(navigator->ViewFrame().HitTest(DPoint(press.x(), press.y()), 0).empty());
    QTest::mousePress(navigator->GPUWidget(), Qt::LeftButton, Qt::NoModifier, press);
    const double zn = overview()->ImageZoom();
    const DPoint on = overview()->Offset();
    const DPoint m(2 * (press.x() + on.x) / zn, 2 * (press.y() + on.y) / zn);
    const DPoint expected = settled(m);
    EXPECT_DOUBLE_EQ(views()->ImagePivot().x, expected.x);
    EXPECT_DOUBLE_EQ(views()->ImagePivot().y, expected.y);
    QTest::mouseRelease(navigator->GPUWidget(), Qt::LeftButton, Qt::NoModifier, press);
}

TEST_F(NavigatorTest, PreviewRectangleOnAHalfSizeOverviewIsDividedByTheScale)
{
    Pelor::DataView::PreviewRectTool tool;
    window->SetTool(&tool);
    showImage(800, 600, 2);
    ASSERT_EQ(tool.Host(), navigator.get());
    tool.SetRect(IRect(100, 80, 300, 240), false);
    tool.SetEnabled(true, false);
    ASSERT_TRUE(overview()->IsConnected(&tool.NavigatorDecoration()));
    const double zn = overview()->ImageZoom();
    const DPoint on = overview()->Offset();
    const auto& t = tool.NavigatorDecoration().Transform();
    // Overview pixel = zoom × main pixel / 2 − offset.
    EXPECT_DOUBLE_EQ(t.m11, zn / 2);
    EXPECT_DOUBLE_EQ(t.m22, zn / 2);
    EXPECT_DOUBLE_EQ(t.m31, zn * 100 / 2 - on.x);
    EXPECT_DOUBLE_EQ(t.m32, zn * 80 / 2 - on.y);
    window->SetTool(nullptr);
}

TEST_F(NavigatorTest, ZoomDisplayShowsPercentWithOneDecimalAndPlacesTheSlider)
{
    showImage(800, 600);
    struct Case {
        double zoom;
        const char* text;
        int slider;
    } cases[] = {
        {1.0 / 3.0, "33.3%", int(std::trunc(::zoomToSlider(1.0 / 3.0) * 160000))},
        {1.0, "100%", 80000},
        {64.0, "6400%", 160000},
        {0.01, "1%", 0},
        {1.5, "150%", int(std::trunc(::zoomToSlider(1.5) * 160000))},
        {0.1234, "12.3%", int(std::trunc(::zoomToSlider(0.1234) * 160000))},
    };
    for (const Case& c : cases) {
        views()->SetImageZoom(c.zoom, false);
        EXPECT_EQ(zoomText(), c.text) << c.zoom;
        EXPECT_EQ(navigator->ZoomSlider()->value(), c.slider) << c.zoom;
        // The display does not echo back as a zoom request.
        EXPECT_NEAR(views()->ImageZoom(), c.zoom, 1e-6);
    }
}

TEST_F(NavigatorTest, ZoomBoxTextsZoomOrAreIgnored)
{
    showImage(800, 600);
    views()->SetImageZoom(1.0, true);
    ImageWindowTestAccess::Fire(*window);
    struct Case {
        const char* text;
        double zoom; // < 0: unchanged
    } cases[] = {
        {"150", 1.5},     {"200%", 2.0},     {"33.33%", 0.333}, {"abc", -1},      {"%", -1},
        {"", -1},         {"nan", -1},       {"NaN%", -1},      {"inf", -1},      {"-inf%", -1},
        {"1e400", -1},    {"100000", 64.0},  {"0.001", 0.01},   {"-50%", 0.01},   {"12x%", -1},
        {" 75 %", 0.75},  {"1e9%", 64.0},    {"-1e12", 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        views()->SetImageZoom(1.0, true);
        ImageWindowTestAccess::Fire(*window);
        typeZoom(QString::fromLatin1(c.text));
        if (c.zoom < 0) {
            EXPECT_DOUBLE_EQ(views()->ImageZoom(), 1.0);
            EXPECT_EQ(ImageWindowTestAccess::TimerId(*window), 0);
            // The typed text stays until the next zoom update.
            EXPECT_EQ(zoomText(), QString::fromLatin1(c.text));
        } else {
            EXPECT_NEAR(views()->ImageZoom(), c.zoom, 1e-12);
            EXPECT_EQ(ImageWindowTestAccess::Interval(*window), 100);
        }
    }
    // Typing the current value changes nothing and asks for no update.
    views()->SetImageZoom(2.0, true);
    ImageWindowTestAccess::Fire(*window);
    typeZoom(QStringLiteral("200%"));
    EXPECT_EQ(ImageWindowTestAccess::TimerId(*window), 0);
}

TEST_F(NavigatorTest, ZoomBoxIsReadWithTheNavigatorsLocale)
{
    showImage(800, 600);
    navigator->setLocale(QLocale(QLocale::German, QLocale::Germany));
    typeZoom(QStringLiteral("62,5%"));
    EXPECT_DOUBLE_EQ(views()->ImageZoom(), 0.625);
}

// The box shows the zoom as the user of each locale writes it, and reads
// what it shows: the shown text typed back sets the zoom it showed; the
// number typed in the locale's own form zooms. No group separator (6400 is
// not "6.400" under de_DE).
TEST_F(NavigatorTest, ZoomBoxShowsWhatItReadsInEveryLocale)
{
    showImage(800, 600);
    struct Case {
        QLocale locale;
        const char* third;   // a zoom of 1/3
        const char* typed;   // 250.5 % as its users type it
    } cases[] = {
        {QLocale::c(), "33.3%", "250.5"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "33.3%", "250.5"},
        {QLocale(QLocale::German, QLocale::Germany), "33,3%", "250,5"},
        {QLocale(QLocale::French, QLocale::France), "33,3%", "250,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        navigator->setLocale(c.locale);
        views()->SetImageZoom(1.0 / 3.0, true);
        ImageWindowTestAccess::Fire(*window);
        EXPECT_EQ(zoomText(), QString::fromLatin1(c.third));
        // The shown text typed back at another zoom sets the zoom shown
        // (the view keeps a third as 0.333).
        const QString shown = zoomText();
        const double shownZoom = views()->ImageZoom();
        views()->SetImageZoom(1.0, true);
        typeZoom(shown);
        EXPECT_DOUBLE_EQ(views()->ImageZoom(), shownZoom);
        typeZoom(QString::fromLatin1(c.typed));
        EXPECT_NEAR(views()->ImageZoom(), 2.505, 1e-12);
        ImageWindowTestAccess::Fire(*window);
        EXPECT_EQ(zoomText(), QString::fromLatin1(c.typed) + QLatin1Char('%'));
        views()->SetImageZoom(64.0, true);
        EXPECT_EQ(zoomText(), QStringLiteral("6400%"));
    }
}

TEST_F(NavigatorTest, FitImageEntryFitsTheMainViewAndAsksForAClickUpdate)
{
    showImage(1600, 1200);
    views()->SetImageZoom(3.0, true);
    ImageWindowTestAccess::Fire(*window);
    typeZoom(navigator->FitImageText());
    const ISize view = main()->ViewportSize();
    const double fit = std::min(double(view.w) / 1600, double(view.h) / 1200);
    EXPECT_NEAR(views()->ImageZoom(), fit, 1e-6);
    EXPECT_EQ(ImageWindowTestAccess::Interval(*window), 100);
}

TEST_F(NavigatorTest, SliderMapsToZoomAndButtonsStepTheLadder)
{
    showImage(800, 600);
    PelorSlider* slider = navigator->ZoomSlider();
    for (int value : {0, 8000, 40000, 79999, 80000, 123456, 160000}) {
        slider->setValue(value);
        // The range-tested zoom is kept to three decimals.
        const double z = std::clamp(::sliderToZoom(value / 160000.0), 0.01, 64.0);
        EXPECT_DOUBLE_EQ(views()->ImageZoom(), std::round(z * 1000) / 1000) << value;
    }
    // The end of the adjustment asks for the short deferred update.
    ImageWindowTestAccess::Fire(*window);
    slider->setValue(90000);
    emit slider->calculateNowSignal();
    EXPECT_EQ(ImageWindowTestAccess::Interval(*window), 30);

    views()->SetImageZoom(1.0, true);
    double zoom = 1.0;
    for (int i = 0; i < 4; ++i) {
        zoom = ::zoomStepUp(zoom);
        navigator->ZoomInButton()->click();
        EXPECT_DOUBLE_EQ(views()->ImageZoom(), zoom);
    }
    for (int i = 0; i < 7; ++i) {
        zoom = ::zoomStepDown(zoom);
        navigator->ZoomOutButton()->click();
        EXPECT_DOUBLE_EQ(views()->ImageZoom(), zoom);
    }
    EXPECT_EQ(ImageWindowTestAccess::Interval(*window), 100);
}

TEST_F(NavigatorTest, ControlsAreDisabledWithoutAnImageAndBindingFollowsTheWindow)
{
    EXPECT_EQ(navigator->FollowedViewport(), views());
    EXPECT_FALSE(navigator->ZoomEdit()->isEnabled());
    EXPECT_FALSE(navigator->ZoomSlider()->isEnabled());
    // Without an image the controls request nothing.
    navigator->OnZoomButtonIn();
    typeZoom(QStringLiteral("300"));
    EXPECT_DOUBLE_EQ(views()->ImageZoom(), 1.0);

    showImage(800, 600);
    EXPECT_TRUE(navigator->ZoomEdit()->isEnabled());
    EXPECT_TRUE(navigator->ZoomInButton()->isEnabled());
    views()->SetImageZoom(2.0, true);
    EXPECT_EQ(zoomText(), "200%");
    EXPECT_TRUE(navigator->ViewFrame().IsShown());

    window->SetNavigator(nullptr);
    EXPECT_EQ(navigator->FollowedViewport(), nullptr);
    EXPECT_FALSE(navigator->ViewFrame().IsShown());
    EXPECT_FALSE(navigator->Shade().IsShown());
    EXPECT_EQ(zoomText(), "100%");
    EXPECT_EQ(navigator->ZoomSlider()->value(), 80000);
    // The unbound navigator no longer follows the view.
    views()->SetImageZoom(4.0, true);
    EXPECT_EQ(zoomText(), "100%");
    QTest::mousePress(navigator->GPUWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(navigator->Dragging());

    window->SetNavigator(navigator.get());
    EXPECT_EQ(zoomText(), "400%");
    EXPECT_TRUE(navigator->ViewFrame().IsShown());
}

TEST_F(NavigatorTest, AFollowedViewOwnerDestroyedFirstIsLetGo)
{
    window->SetNavigator(nullptr);
    auto owner = std::make_unique<MultiViewport>();
    navigator->SetMultiViewport(owner.get());
    EXPECT_EQ(navigator->FollowedViewport(), owner.get());
    owner.reset();
    EXPECT_EQ(navigator->FollowedViewport(), nullptr);
    navigator->OnZoomButtonIn();
    navigator->OnSyncVRect();
    navigator->OnDefferedEndDrag();
}

TEST_F(NavigatorTest, EffectSchemesAreCopiedWithTheOverviewPatternSize)
{
    FastViewport::sPattern first{QColor(1, 2, 3), QColor(4, 5, 6), 12};
    main()->SetFirstPattern(first);
    main()->SetFillColor(QColor(9, 8, 7));
    main()->SetBackgroundColor(QColor(20, 30, 40));
    FastViewport::sPattern got;
    overview()->FirstPattern(got);
    EXPECT_EQ(got.color1, first.color1);
    EXPECT_EQ(got.color2, first.color2);
    EXPECT_EQ(got.size, 4);
    EXPECT_EQ(overview()->FillColor(), QColor(9, 8, 7));
    EXPECT_EQ(overview()->BackgroundColor(), QColor(20, 30, 40));
    FastViewport::sPattern ants{QColor(0, 0, 0), QColor(255, 255, 255), 7};
    main()->SetAntsPattern(ants);
    overview()->AntsPattern(got);
    EXPECT_EQ(got, ants);
}

TEST_F(NavigatorTest, RetranslateKeepsTheShownTextAndRenamesTheFitEntry)
{
    showImage(800, 600);
    views()->SetImageZoom(2.0, true);
    navigator->ZoomEdit()->setEditText(QStringLiteral("123"));
    navigator->Retranslate();
    EXPECT_EQ(zoomText(), "123");
    EXPECT_EQ(navigator->ZoomEdit()->itemText(0), navigator->FitImageText());
    EXPECT_EQ(navigator->Caption()->text(), "Navigator");
    EXPECT_EQ(navigator->ZoomSlider()->toolTip(), "Scaling");
    EXPECT_EQ(navigator->ZoomOutButton()->toolTip(), "Reduce Scale");
    EXPECT_EQ(navigator->ZoomInButton()->toolTip(), "Increase Scale");
    EXPECT_DOUBLE_EQ(views()->ImageZoom(), 2.0);
}

// A translation of the navigator's texts into a made-up language.
class NavigatorTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "Pelor::DataView::Navigator") != 0)
            return QString();
        if (qstrcmp(source, "Fit image") == 0)
            return QStringLiteral("Ganzes Bild");
        if (qstrcmp(source, "Navigator") == 0)
            return QStringLiteral("Übersicht");
        return QString();
    }
};

TEST_F(NavigatorTest, SwitchingTheLanguageRenamesTheFitEntryAndKeepsTheShownText)
{
    showImage(800, 600);
    views()->SetImageZoom(2.0, true);
    ASSERT_EQ(zoomText(), "200%");
    NavigatorTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    navigator->Retranslate();
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(navigator->FitImageText(), "Ganzes Bild");
    EXPECT_EQ(navigator->ZoomEdit()->itemText(0), "Ganzes Bild");
    EXPECT_EQ(navigator->Caption()->text(), QStringLiteral("Übersicht"));
    EXPECT_EQ(zoomText(), "200%");
    EXPECT_DOUBLE_EQ(views()->ImageZoom(), 2.0);
    // The renamed entry still fits the view.
    typeZoom(QStringLiteral("Ganzes Bild"));
    const ISize view = main()->ViewportSize();
    EXPECT_NEAR(views()->ImageZoom(), std::min(view.w / 800.0, view.h / 600.0), 1e-6);
    // Back in English the entry is found by its translated text again.
    navigator->Retranslate();
    EXPECT_EQ(navigator->ZoomEdit()->itemText(0), "Fit image");
}

TEST_F(NavigatorTest, DestroyingTheNavigatorUnbindsItFromTheWindow)
{
    showImage(800, 600);
    navigator->Viewport()->DisconnectAll();
    navigator.reset();
    EXPECT_EQ(window->BoundNavigator(), nullptr);
    views()->SetImageZoom(2.0, true);
    views()->SetImagePivot(DPoint(100, 100), true);
}

TEST_F(NavigatorTest, PressOutsideTheOverviewImageStillCentresThereWithinTheImage)
{
    showImage(800, 600);
    views()->SetImagePivotZoom(DPoint(400, 300), 2.0, true);
    // The overview image ends above the bottom of the overview.
    const double zn = overview()->ImageZoom();
    const QPoint press(20, int(std::lround(600 * zn - overview()->Offset().y)) + 3);
    ASSERT_LT(press.y(), overview()->ViewportSize().h);
    QTest::mousePress(navigator->GPUWidget(), Qt::LeftButton, Qt::NoModifier, press);
    const DPoint m = mainPoint(press);
    ASSERT_GT(m.y, 600);
    const DPoint expected = settled(m);
    EXPECT_DOUBLE_EQ(views()->ImagePivot().x, expected.x);
    EXPECT_DOUBLE_EQ(views()->ImagePivot().y, expected.y);
    QTest::mouseRelease(navigator->GPUWidget(), Qt::LeftButton, Qt::NoModifier, press);
}

TEST_F(NavigatorTest, ChoosingAListEntryZoomsThroughTheQueuedActivation)
{
    showImage(800, 600);
    QComboBox* box = navigator->ZoomEdit();
    const int index = box->findText(QStringLiteral("300%"));
    ASSERT_GT(index, 1);
    box->setCurrentIndex(index);
    emit box->activated(index);
    // Queued: nothing before the event loop runs.
    EXPECT_DOUBLE_EQ(views()->ImageZoom(), 1.0);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(views()->ImageZoom(), 3.0);
    EXPECT_EQ(zoomText(), "300%");
    navigator->SetCaptionVisible(false);
    EXPECT_TRUE(navigator->Caption()->isHidden());
}

TEST_F(NavigatorTest, MouseTrackingReachesTheOverviewAndMouseContextMenusAreSwallowed)
{
    navigator->setMouseTracking(false);
    EXPECT_FALSE(navigator->GPUWidget()->hasMouseTracking());
    navigator->setMouseTracking(true);
    EXPECT_TRUE(navigator->GPUWidget()->hasMouseTracking());
    QContextMenuEvent byMouse(QContextMenuEvent::Mouse, QPoint(5, 5));
    EXPECT_TRUE(QCoreApplication::sendEvent(navigator.get(), &byMouse));
}

TEST(NavigatorStyles, ClassicAndModernStylesShapeThePanel)
{
    Pelor::Test::widgetApplication();
    // The other cases of this program run in the platform's own style.
    const QString platformStyle = QApplication::style()->objectName();
    struct Restore {
        QString name;
        ~Restore() { QApplication::setStyle(QStyleFactory::create(name)); }
    } restore{platformStyle};
    Pelor::Style::applyStyle(Pelor::Style::createStyle(QStringLiteral("PelorStyle")), 1.0);
    {
        Navigator classic;
        EXPECT_EQ(classic.ZoomSlider()->maximumWidth(), 133);
        EXPECT_EQ(classic.ZoomEdit()->count(), 9);
        EXPECT_EQ(classic.minimumSize(), QSize(155, 155));
        EXPECT_FALSE(classic.ZoomInButton()->isHidden());
    }
    Pelor::Style::applyStyle(Pelor::Style::createStyle(QStringLiteral("ModernGray")), 1.0);
    ASSERT_TRUE(Pelor::Style::isModernStyle());
    Navigator modern;
    EXPECT_EQ(modern.ZoomSlider()->maximumWidth(), 233);
    // Fit entry, separator and fourteen levels up to 6400%.
    ASSERT_EQ(modern.ZoomEdit()->count(), 16);
    EXPECT_EQ(modern.ZoomEdit()->itemText(15), "6400%");
    EXPECT_EQ(modern.ZoomEdit()->maxVisibleItems(), 16);
    EXPECT_EQ(modern.minimumWidth(), 155);
    EXPECT_EQ(modern.GPUWidget()->minimumHeight(), 130);
    EXPECT_TRUE(modern.ZoomInButton()->isHidden());
    EXPECT_TRUE(modern.ZoomOutButton()->isHidden());

    // The modern frame takes the palette's colour and is widened sideways only.
    ImageWindow window;
    window.resize(640, 480);
    window.show();
    modern.show();
    QCoreApplication::processEvents();
    window.SetNavigator(&modern);
    DataPyramid image(-1, ISize(800, 600));
    window.MainViewport()->ConnectSource(&image, DPoint(), 0);
    modern.Viewport()->ConnectSource(&image, DPoint(), 0);
    modern.Viewport()->SetGeometry(IRect(0, 0, 200, 160));
    window.MultiViewport()->SetImagePivotZoom(DPoint(300, 200), 2.0, true);
    ASSERT_TRUE(modern.ViewFrame().IsShown());
    auto* frame = static_cast<cShapeArea*>(modern.ViewFrame().FindShape(Pelor::GPU::cDecoShape::Area, -1));
    EXPECT_EQ(frame->color, QColor(93, 93, 93));
    FastViewport* main = window.MainViewport();
    FastViewport* overview = modern.Viewport();
    const double z = main->ImageZoom();
    const double zn = overview->ImageZoom();
    const double top = zn * main->Offset().y / z - overview->Offset().y;
    const double left = zn * main->Offset().x / z - overview->Offset().x;
    EXPECT_DOUBLE_EQ(modern.ViewFrame().Transform().m32, top);
    EXPECT_DOUBLE_EQ(modern.ViewFrame().Transform().m31, left - 1);
    window.SetNavigator(nullptr);
    window.MainViewport()->DisconnectAll();
    modern.Viewport()->DisconnectAll();
}

} // namespace NavigatorTestFile
