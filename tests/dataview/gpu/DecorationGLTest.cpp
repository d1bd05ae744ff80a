// Decorations drawn by a fast viewport into a real GPU widget under the test
// X server (Mesa): outline rectangles on their inclusive pixels, blended
// fills, pies, lines, the marching-ants outline of a mask, and an image shape
// through its texture grid. Pixels are read back before the swap and checked
// against values computed here.

#include "dataview/gpu/Decoration.h"

#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"
#include "dataview/gpu/DecoShapes.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/gpu/GLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace DecorationGLTestFile {

using namespace Pelor;
using namespace Pelor::GPU;
using Pelor::GPU::Test::pixelNear;
using Pelor::GPU::Test::readPixels;
using Pelor::GPU::Test::ShownGPUWidget;

// Several checks below repeat this colour as the literals 10, 200, 30, so a change here has to be
// made there too.
const QColor kBackground(10, 200, 30);

// Each test gets its own 64 by 48 widget and a viewport covering it, so one unit of a decoration's
// coordinates is one pixel of the picture read back.
class DecorationGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        shown = std::make_unique<ShownGPUWidget>(64, 48);
        // A failed ASSERT leaves SetUp at once; googletest then skips the test body but still runs
        // TearDown, which therefore copes with a missing viewport.
        ASSERT_TRUE(shown->exposed);
        ASSERT_TRUE(shown->widget->IsGPUReady()) << "no usable OpenGL context";
        viewport = std::make_unique<FastViewport>();
        viewport->SetGPUWidget(shown->widget.get());
        viewport->SetGeometry(IRect(0, 0, 64, 48));
        viewport->SetBackgroundColor(kBackground);
        viewport->show();
        // Qt calls slots in the order they were connected, so this one, made last, runs after any
        // slot the calls above put on the same signal. It captures this and lasts as long as the
        // widget, which TearDown destroys while the fixture still exists.
        QObject::connect(shown->widget.get(), &GPUWidget::PaintGPU, [this] {
            const QSize size = shown->widget->DevicePixelSize();
            pixels = readPixels(size.width(), size.height());
            painted = true;
        });
    }
    void TearDown() override
    {
        // The viewport is null when SetUp stopped before creating it.
        if (viewport)
            viewport->DisconnectAll();
        // The viewport holds a raw pointer to the widget, so it goes first and the widget after
        // it.
        viewport.reset();
        shown.reset();
    }

    // Runs frames until one paints; the picture it read back.
    QImage Frame()
    {
        // Clearing the flag makes the loop wait for a new paint. The 20 tries bound the wait; if
        // none paints, the expectation fails and the previous picture, or a null one, is returned.
        // EXPECT is used because ASSERT cannot appear in a function that returns a value.
        painted = false;
        for (int i = 0; i < 20 && !painted; ++i)
            shown->widget->RenderFrame();
        EXPECT_TRUE(painted);
        return pixels;
    }

    // Members are destroyed in reverse order, so the viewport goes before the widget here as well.
    std::unique_ptr<ShownGPUWidget> shown;
    std::unique_ptr<FastViewport> viewport;
    QImage pixels;
    bool painted = false;
};

TEST_F(DecorationGL, AnOutlineCoversExactlyTheInclusiveBorderPixels)
{
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    d.SetColor(QColor(0, 0, 255));
    // The first flag asks for an outline instead of a fill, and both corners are inclusive:
    // columns 10 to 20 and rows 10 to 15, 11 by 6 pixels.
    d.AddArea(false, true, 1, 10, 10, 20, 15);
    d.UpdateBounds();
    viewport->ConnectDecoration(&d);
    const QImage f = Frame();
    for (int y = 7; y < 18; ++y)
        for (int x = 7; x < 23; ++x) {
            // The scanned window reaches past the rectangle on every side and includes its
            // interior, so an outline that is shifted, too thick or filled fails as surely as one
            // with gaps.
            const bool inside = x >= 10 && x <= 20 && y >= 10 && y <= 15;
            const bool border = inside && (x == 10 || x == 20 || y == 10 || y == 15);
            if (border)
                EXPECT_TRUE(pixelNear(f, x, y, 0, 0, 255)) << x << "," << y;
            else
                EXPECT_TRUE(pixelNear(f, x, y, kBackground.red(), kBackground.green(), kBackground.blue()))
                    << x << "," << y;
        }
    // The viewport outlives this local decoration, and a decoration destroyed while still
    // connected logs a critical message, so each test disconnects before its end.
    viewport->DisconnectDecoration(&d);
}

TEST_F(DecorationGL, FillsBlendWithTheShapesOpacity)
{
    Decoration d;
    d.Reset(2, true, 0, 0.5f);
    d.SetColor(QColor(255, 0, 0));
    d.AddArea(true, true, 1, 5, 5, 14, 9);
    // A shape copies the pen when it is added. The rectangle above keeps its opacity of 0.5 and
    // only the pie gets this one.
    d.SetOpacity(1.0f);
    d.SetColor(QColor(0, 0, 255, 64));
    // Angles from 0 to a full turn make a disc of radius 8 around (40, 24).
    d.AddPie({40, 24}, true, true, 2, 8, 1, 0, 2 * M_PI);
    d.UpdateBounds();
    viewport->ConnectDecoration(&d);
    const QImage f = Frame();
    // Half of red over the background, in 8-bit steps.
    auto blend = [](int src, int dst, double a) { return int(std::lround(src * a + dst * (1 - a))); };
    // Red gives 255 * 0.5 + 10 * 0.5 = 132.5, rounded to 133, with 100 for green and 15 for blue.
    // The tolerance of 2 leaves room for the GPU's own rounding.
    EXPECT_TRUE(pixelNear(f, 9, 7, blend(255, 10, 0.5), blend(0, 200, 0.5), blend(0, 30, 0.5), 2));
    // Pixel (14, 9) is the inclusive far corner and still filled; its neighbour at 15 is the first
    // one outside.
    EXPECT_TRUE(pixelNear(f, 14, 9, blend(255, 10, 0.5), blend(0, 200, 0.5), blend(0, 30, 0.5), 2));
    EXPECT_TRUE(pixelNear(f, 15, 9, 10, 200, 30));
    // The pie's colour carries its own alpha of 64/255.
    const double a = 64 / 255.0;
    // With a near 0.251 the expected colour is (7, 150, 86).
    EXPECT_TRUE(pixelNear(f, 40, 24, blend(0, 10, a), blend(0, 200, a), blend(255, 30, a), 2));
    EXPECT_TRUE(pixelNear(f, 45, 24, blend(0, 10, a), blend(0, 200, a), blend(255, 30, a), 2));
    // This point and the next lie 10 pixels from the centre, beyond the radius.
    EXPECT_TRUE(pixelNear(f, 50, 24, 10, 200, 30));
    EXPECT_TRUE(pixelNear(f, 40, 34, 10, 200, 30));
    viewport->DisconnectDecoration(&d);
}

TEST_F(DecorationGL, LinesThroughTheTransformAndHiddenShapes)
{
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    d.SetColor(QColor(255, 255, 0));
    d.AddLine(true, 1, {0, 0}, {10, 0});
    d.AddLine(false, 2, {0, 5}, {10, 5});
    d.UpdateBounds();
    // Points are row vectors, so x becomes 2x + 20 and y becomes 2y + 30. The first line runs from
    // (20, 30) to (40, 30) and the second lies on row 40.
    d.SetTransform(DAffineTransform(2, 0, 0, 0, 2, 0, 20, 30, 1));
    viewport->ConnectDecoration(&d);
    const QImage f = Frame();
    // The end pixels are left out, so the test does not depend on how the line's ends are covered.
    // Row 31 must stay background: the scale of 2 must not thicken the line.
    for (int x = 21; x < 39; ++x) {
        EXPECT_TRUE(pixelNear(f, x, 30, 255, 255, 0)) << x;
        EXPECT_TRUE(pixelNear(f, x, 31, 10, 200, 30)) << x;
        EXPECT_TRUE(pixelNear(f, x, 40, 10, 200, 30)) << x; // the hidden line
    }
    // Showing it draws it.
    d.BeginUpdate();
    // The second line was added hidden under id 2; changing the flag has to be enough, without
    // adding the shape again.
    d.SetShapeVisible(2, true);
    d.EndUpdate();
    const QImage g = Frame();
    for (int x = 21; x < 39; ++x)
        EXPECT_TRUE(pixelNear(g, x, 40, 255, 255, 0)) << x;
    viewport->DisconnectDecoration(&d);
}

TEST_F(DecorationGL, TheAntsOutlineOfAMaskRunsAlongItsEdgePixels)
{
    using namespace Pelor::DataStorage;
    // The mask is a single 8-bit alpha channel, stored row by row with 20 bytes to a row.
    PixelPlane plane(ChannelSet::of({ChannelId::Alpha}), ElementType::UInt8, ISize(20, 12));
    std::vector<uint8_t> mask(20 * 12, 0);
    for (int y = 3; y < 9; ++y)
        for (int x = 4; x < 16; ++x)
            mask[size_t(y * 20 + x)] = 255;
    setData(*plane.channelForWrite(ChannelId::Alpha), IRect(0, 0, 20, 12), mask.data(), 20);
    Decoration d;
    // Style 8 selects the marching ants, which for an image shape follow the edge of its mask.
    d.Reset(8, true, 0, 1.0f);
    // The point is subtracted: mask pixel 4 shows at 4 - (-10) = 14.
    d.AddImage(plane, plane.rect(), {-10, -10}, true, 1);
    d.UpdateBounds();
    viewport->ConnectDecoration(&d);
    const QImage f = Frame();
    // The mask's pixels 4..15 x 3..8 lie at 14..25 x 13..18; the ants run on
    // the outermost inside pixels, in the pattern's white and black.
    auto isAnts = [&](int x, int y) {
        // Either colour is accepted because the test does not fix the phase of the moving pattern.
        return pixelNear(f, x, y, 255, 255, 255, 2) || pixelNear(f, x, y, 0, 0, 0, 2);
    };
    // The corner columns 14 and 25 are skipped. Rows 12 and 19 lie just outside the mask and row
    // 15 inside it, so the outline must be one pixel thick and leave the interior unpainted.
    for (int x = 15; x < 25; ++x) {
        EXPECT_TRUE(isAnts(x, 13)) << x;
        EXPECT_TRUE(isAnts(x, 18)) << x;
        EXPECT_TRUE(pixelNear(f, x, 12, 10, 200, 30)) << x;
        EXPECT_TRUE(pixelNear(f, x, 19, 10, 200, 30)) << x;
        EXPECT_TRUE(pixelNear(f, x, 15, 10, 200, 30)) << x;
    }
    for (int y = 14; y < 18; ++y) {
        EXPECT_TRUE(isAnts(14, y)) << y;
        EXPECT_TRUE(isAnts(25, y)) << y;
        EXPECT_TRUE(pixelNear(f, 13, y, 10, 200, 30)) << y;
        EXPECT_TRUE(pixelNear(f, 26, y, 10, 200, 30)) << y;
    }
    viewport->DisconnectDecoration(&d);
}

TEST_F(DecorationGL, AnImageShapeShowsItsPixelsThroughTheTextureGrid)
{
    using namespace Pelor::DataStorage;
    PixelPlane plane(ChannelSet::of({ChannelId::Red, ChannelId::Green, ChannelId::Blue}), ElementType::UInt8,
                     ISize(20, 10));
    // The largest values are 228 for red and 225 for green, and blue goes no lower than 27, so the
    // conversion to 8 bits loses nothing.
    auto colour = [](int x, int y) { return std::make_tuple(x * 12, y * 25, 255 - x * 12); };
    // The plane takes its data one channel at a time, so the same pattern is evaluated three times
    // and one component is kept in each pass.
    for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue}) {
        std::vector<uint8_t> v(20 * 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                const auto [r, g, b] = colour(x, y);
                v[size_t(y * 20 + x)] = uint8_t(id == ChannelId::Red ? r : id == ChannelId::Green ? g : b);
            }
        setData(*plane.channelForWrite(id), IRect(0, 0, 20, 10), v.data(), 20);
    }
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    d.AddImage(plane, plane.rect(), {-5, -7}, true, 1);
    d.UpdateBounds();
    viewport->ConnectDecoration(&d);
    QImage f = Frame();
    // The cast holds because an image is the one shape added. The decoration owns it, so the
    // pointer remains valid after the disconnection at the end.
    auto* shapeImage = static_cast<cShapeImage*>(d.Shapes()[0].get());
    // One frame need not complete the grid. Further frames are requested until nothing is pending,
    // with a limit of 10 so that a stalled grid fails the assertion below instead of hanging.
    for (int i = 0; i < 10 && shapeImage->grid.pending() > 0; ++i) {
        viewport->Repaint(0);
        f = Frame();
    }
    ASSERT_EQ(shapeImage->grid.pending(), 0);
    EXPECT_TRUE(shapeImage->hasGPUObjects());
    // Image pixel (x, y) shows at (x + 5, y + 7). The plane has no profile:
    // it takes the working RGB profile, drawn to the screen's, so allow a
    // small difference.
    for (int y = 0; y < 10; y += 3)
        for (int x = 0; x < 20; x += 4) {
            // For example, image pixel (4, 3) has the colour (48, 75, 207) and is looked up at (9,
            // 10).
            const auto [r, g, b] = colour(x, y);
            EXPECT_TRUE(pixelNear(f, x + 5, y + 7, r, g, b, 3)) << x << "," << y;
        }
    // The image covers columns 5 to 24, so these are the pixels just left and right of it.
    EXPECT_TRUE(pixelNear(f, 4, 7, 10, 200, 30));
    EXPECT_TRUE(pixelNear(f, 25, 7, 10, 200, 30));
    viewport->DisconnectDecoration(&d);
    // Disconnecting must release the GPU objects even though the shape itself lives on in the
    // decoration.
    EXPECT_FALSE(shapeImage->hasGPUObjects());
}

} // namespace DecorationGLTestFile
