// The navigator under the test X server (Mesa): the frame around the part
// the main view shows is drawn in the overview at the place computed from the
// two views' mappings, in the frame colour, and in the drag colour while the
// frame is dragged.

#include "dataview/Navigator.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/ImageWindow.h"
#include "dataview/MultiViewport.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/gpu/GLTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace NavigatorGLTestFile {

using Pelor::DPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataPyramid;
using Pelor::DataView::ImageWindow;
using Pelor::DataView::Navigator;
using Pelor::GPU::GPUWidget;
using Pelor::GPU::Test::pixelNear;
using Pelor::GPU::Test::readPixels;

class NavigatorGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        window = std::make_unique<ImageWindow>();
        window->resize(400, 300);
        window->show();
        navigator = std::make_unique<Navigator>();
        navigator->resize(240, 260);
        navigator->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), Pelor::Test::kEventWaitMs));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(navigator.get(), Pelor::Test::kEventWaitMs));
        QCoreApplication::processEvents();
        ASSERT_TRUE(gpu()->IsGPUReady()) << "no usable OpenGL context";
        QObject::connect(gpu(), &GPUWidget::PaintGPU, navigator.get(), [this] {
            ++paints;
            const QSize size = gpu()->DevicePixelSize();
            pixels = readPixels(size.width(), size.height());
        });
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
        image.reset();
    }
    GPUWidget* gpu() const { return navigator->GPUWidget(); }
    bool frame()
    {
        const int before = paints;
        gpu()->RenderFrame();
        return paints > before;
    }
    // Whether one of the pixels within one of x on row y has the colour.
    bool colourNear(double x, int y, const QColor& c) const
    {
        const int cx = int(std::lround(x));
        for (int dx = -1; dx <= 1; ++dx)
            if (pixelNear(pixels, cx + dx, y, c.red(), c.green(), c.blue()))
                return true;
        return false;
    }

    std::unique_ptr<ImageWindow> window;
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<DataPyramid> image;
    QImage pixels;
    int paints = 0;
};

TEST_F(NavigatorGL, FrameIsDrawnAroundTheVisiblePart)
{
    image = std::make_unique<DataPyramid>(-1, ISize(800, 600));
    window->MainViewport()->ConnectSource(image.get(), DPoint(), 0);
    navigator->Viewport()->ConnectSource(image.get(), DPoint(), 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(navigator->Fitted());
    window->MultiViewport()->SetImagePivotZoom(DPoint(300, 250), 2.0, true);
    ASSERT_TRUE(navigator->ViewFrame().IsShown());
    ASSERT_TRUE(frame());
    ASSERT_EQ(gpu()->devicePixelRatioF(), 1.0);

    // The frame's left edge from the two mappings v = zoom × p − offset.
    Pelor::GPU::FastViewport* main = window->MainViewport();
    Pelor::GPU::FastViewport* overview = navigator->Viewport();
    const double z = main->ImageZoom();
    const ISize view = main->ViewportSize();
    const double left = main->Offset().x / z;
    const double top = main->Offset().y / z;
    const double bottom = (view.h + main->Offset().y) / z;
    const double zn = overview->ImageZoom();
    const double x = zn * left - overview->Offset().x - 1;
    const int y = int(std::lround(zn * (top + bottom) / 2 - overview->Offset().y));
    EXPECT_TRUE(colourNear(x, y, navigator->FrameColor()));
    // Well inside the frame, no frame colour.
    EXPECT_FALSE(colourNear(x + 6, y, navigator->FrameColor()));

    // Pressing inside the frame turns it green.
    QTest::mousePress(gpu(), Qt::LeftButton, Qt::NoModifier, QPoint(int(std::lround(x + 4)), y));
    ASSERT_TRUE(navigator->Dragging());
    ASSERT_TRUE(frame());
    EXPECT_TRUE(colourNear(x, y, navigator->DragFrameColor()));
    QTest::mouseRelease(gpu(), Qt::LeftButton, Qt::NoModifier, QPoint(int(std::lround(x + 4)), y));
    ASSERT_TRUE(frame());
    EXPECT_TRUE(colourNear(x, y, navigator->FrameColor()));
}

} // namespace NavigatorGLTestFile
