#pragma once

// A shown GPU widget under the test X server and frames driven through its
// own protocol (TestPaintGPU, PaintGPU), with the drawn pixels read back from
// the back buffer before the swap.

#include "dataview/gpu/GPUCaps.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <QImage>
#include <QOpenGLContext>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Pelor::GPU::Test {

// The viewport's projection: (0, 0) top-left, y downward, one unit a pixel;
// z 0 at depth 0 and z -1 at depth 1.
inline void setPixelProjection(int w, int h)
{
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The colour buffer being drawn, top row first, as RGBA bytes.
inline QImage readPixels(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    return image.mirrored();
}

// A top-level GPU widget of the given size, shown and exposed.
class ShownGPUWidget {
public:
    explicit ShownGPUWidget(int w = 64, int h = 48)
    {
        Pelor::Test::widgetApplication();
        widget = std::make_unique<GPUWidget>();
        widget->resize(w, h);
        // Test programs run side by side on one X server: a place of its own
        // keeps other windows from covering this one.
        const int slot = int(QCoreApplication::applicationPid() % 64);
        widget->move(100 + (slot % 8) * 130, 40 + (slot / 8) * 110);
        widget->show();
        exposed = QTest::qWaitForWindowExposed(widget.get(), Pelor::Test::kEventWaitMs);
    }

    // Runs one frame: paints/present are what the viewport answers to
    // TestPaintGPU; draw runs in PaintGPU with a pixel projection set, and
    // the buffer is read back after it.
    struct Frame {
        int tests = 0;
        int paints = 0;
        bool forceRepaint = false;
        QImage pixels;
    };
    Frame RunFrame(int paints, int present, const std::function<void()>& draw = {})
    {
        Frame frame;
        auto c1 = QObject::connect(widget.get(), &GPUWidget::TestPaintGPU,
                                   [&](bool force, int* p, int* pr) {
                                       ++frame.tests;
                                       frame.forceRepaint = force;
                                       *p += paints;
                                       *pr += present;
                                   });
        auto c2 = QObject::connect(widget.get(), &GPUWidget::PaintGPU, [&] {
            ++frame.paints;
            const QSize size = widget->DevicePixelSize();
            setPixelProjection(size.width(), size.height());
            if (draw)
                draw();
            frame.pixels = readPixels(size.width(), size.height());
        });
        widget->RenderFrame();
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        return frame;
    }

    std::unique_ptr<GPUWidget> widget;
    bool exposed = false;
};

// Channel difference within tolerance, for EXPECT_PRED-style messages.
inline ::testing::AssertionResult pixelNear(const QImage& image, int x, int y, int r, int g, int b, int tolerance = 1)
{
    const QRgb p = image.pixel(x, y);
    if (std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance &&
        std::abs(qBlue(p) - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << qRed(p) << ", " << qGreen(p)
                                         << ", " << qBlue(p) << "), expected (" << r << ", " << g << ", " << b
                                         << ") within " << tolerance;
}

} // namespace Pelor::GPU::Test
