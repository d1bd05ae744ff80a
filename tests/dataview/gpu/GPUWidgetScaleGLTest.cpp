// The GPU widget on a screen scaled by 1.5: the drawable is the widget's
// size in device pixels, and a frame covers all of it.

#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/gpu/GLTestSupport.h"

#include <gtest/gtest.h>

namespace GPUWidgetScaleGLTestFile {

using namespace Pelor::GPU;
using Pelor::GPU::Test::pixelNear;
using Pelor::GPU::Test::ShownGPUWidget;

// The scale must be set before the application exists.
void scaledApplication()
{
    if (!QCoreApplication::instance())
        qputenv("QT_SCALE_FACTOR", "1.5");
    Pelor::Test::widgetApplication();
}

TEST(GPUWidgetScaled, DrawsIntoEveryDevicePixel)
{
    scaledApplication();
    ShownGPUWidget shown(40, 30);
    ASSERT_TRUE(shown.widget->IsGPUReady());
    ASSERT_DOUBLE_EQ(shown.widget->devicePixelRatioF(), 1.5);
    EXPECT_EQ(shown.widget->DevicePixelSize(), QSize(60, 45));
    GLint viewport[4] = {};
    const auto frame = shown.RunFrame(1, 1, [&] {
        glGetIntegerv(GL_VIEWPORT, viewport);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The right and bottom device-pixel rows of the drawable.
        const FPoint quad[4] = {{55, 0}, {60, 0}, {60, 45}, {55, 45}};
        shown.widget->FillQuad(quad, QColor(255, 0, 0));
    });
    EXPECT_EQ(viewport[2], 60);
    EXPECT_EQ(viewport[3], 45);
    ASSERT_EQ(frame.pixels.size(), QSize(60, 45));
    EXPECT_TRUE(pixelNear(frame.pixels, 59, 44, 255, 0, 0, 0));
    EXPECT_TRUE(pixelNear(frame.pixels, 59, 0, 255, 0, 0, 0));
    EXPECT_TRUE(pixelNear(frame.pixels, 54, 20, 0, 0, 255, 0));
    // The format and the resize signal keep the widget's own size.
    EXPECT_EQ(shown.widget->PixelFormat().width, 40);
    EXPECT_EQ(shown.widget->PixelFormat().height, 30);
}

} // namespace GPUWidgetScaleGLTestFile
