// The image window under the test X server (Mesa): its laid-out view widget
// draws real frames, and the viewport covers exactly the view widget, also
// after the window is resized; a decoration of the main viewport lands on
// the view widget's pixels. Pixels are read back from the buffer before the
// swap.

#include "dataview/ImageWindow.h"

#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/gpu/GLTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ImageWindowGLTestFile {

using Pelor::ISize;
using Pelor::DataView::ImageWindow;
using Pelor::GPU::Decoration;
using Pelor::GPU::GPUWidget;
using Pelor::GPU::Test::pixelNear;
using Pelor::GPU::Test::readPixels;

class ImageWindowGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        window = std::make_unique<ImageWindow>();
        window->resize(300, 200);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), Pelor::Test::kEventWaitMs));
        QCoreApplication::processEvents();
        ASSERT_TRUE(gpu()->IsGPUReady()) << "no usable OpenGL context";
        // Read back after the viewport, which was bound when the window was made.
        QObject::connect(gpu(), &GPUWidget::PaintGPU, window.get(), [this] {
            ++paints;
            const QSize size = gpu()->DevicePixelSize();
            pixels = readPixels(size.width(), size.height());
        });
    }
    void TearDown() override
    {
        if (square && window)
            window->MainViewport()->DisconnectDecoration(square.get());
        if (window)
            window->MainViewport()->DisconnectAll();
        window.reset();
        square.reset();
    }
    GPUWidget* gpu() const { return window->GPUWidget(); }
    // Draws one frame and answers whether it was painted.
    bool frame()
    {
        const int before = paints;
        gpu()->RenderFrame();
        return paints == before + 1;
    }
    // The background at the four corners and the centre of the view.
    void expectBackground(int r, int g, int b)
    {
        const int w = pixels.width();
        const int h = pixels.height();
        for (const QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1),
                               QPoint(w / 2, h / 2)})
            EXPECT_TRUE(pixelNear(pixels, p.x(), p.y(), r, g, b));
    }

    std::unique_ptr<ImageWindow> window;
    std::unique_ptr<Decoration> square;
    QImage pixels;
    int paints = 0;
};

TEST_F(ImageWindowGL, ViewportCoversTheWholeViewWidget)
{
    window->SetBackgroundColor(QColor(10, 200, 30));
    ASSERT_TRUE(frame());
    const qreal dpr = gpu()->devicePixelRatioF();
    EXPECT_EQ(pixels.size(), (QSizeF(gpu()->size()) * dpr).toSize());
    EXPECT_EQ(window->MainViewport()->ViewportSize(), ISize(gpu()->width(), gpu()->height()));
    expectBackground(10, 200, 30);
    // A second colour reaches the same corners: they belong to the viewport.
    window->SetBackgroundColor(QColor(220, 40, 90));
    ASSERT_TRUE(frame());
    expectBackground(220, 40, 90);

    // Resized, the view follows the layout.
    window->resize(260, 180);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->MainViewport()->ViewportSize(), ISize(gpu()->width(), gpu()->height()));
    window->SetBackgroundColor(QColor(0, 0, 255));
    ASSERT_TRUE(frame());
    EXPECT_EQ(pixels.size(), (QSizeF(gpu()->size()) * dpr).toSize());
    expectBackground(0, 0, 255);
}

TEST_F(ImageWindowGL, DecorationOfTheMainViewportLandsOnItsPixels)
{
    window->SetBackgroundColor(QColor(10, 200, 30));
    square = std::make_unique<Decoration>();
    square->Reset(2, true, 0, 1.0f);
    square->SetColor(QColor(255, 0, 0));
    square->AddArea(true, true, 1, 20, 15, 29, 24);
    square->UpdateBounds();
    window->MainViewport()->ConnectDecoration(square.get());
    ASSERT_TRUE(frame());
    ASSERT_EQ(gpu()->devicePixelRatioF(), 1.0);
    EXPECT_TRUE(pixelNear(pixels, 20, 15, 255, 0, 0));
    EXPECT_TRUE(pixelNear(pixels, 29, 24, 255, 0, 0));
    EXPECT_TRUE(pixelNear(pixels, 19, 15, 10, 200, 30));
    EXPECT_TRUE(pixelNear(pixels, 30, 24, 10, 200, 30));
    EXPECT_TRUE(pixelNear(pixels, 20, 14, 10, 200, 30));
    EXPECT_TRUE(pixelNear(pixels, 29, 25, 10, 200, 30));
}

} // namespace ImageWindowGLTestFile
