// Fast viewports painting into a real GPU widget under the test X server
// (Mesa): background clears of the whole viewport or only of the margins
// around a small image, the frame around it, two viewports sharing one
// frame, the navigator's unconditional clear, decorations drawn through the
// partial-draw mask of the changed pixels, items' own clippers and the depth
// masks they write, the pattern textures, and the release of video memory
// with the widget's own context current (on destruction, on a change of
// widget and on disconnecting everything). Pixels are read back from the
// buffer before the swap.

#include "dataview/gpu/FastViewport.h"

#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/ClipperItem.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/DrawItemWO.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/SelectionDI.h"
#include "dataview/gpu/Texture.h"
#include "tests/dataview/gpu/GLTestSupport.h"

#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace FastViewportGLTestFile {

using Pelor::DPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataPyramid;
using Pelor::GPU::Decoration;
using Pelor::GPU::FastViewport;
using Pelor::GPU::GPUWidget;
using Pelor::GPU::OGL;
using Pelor::GPU::Test::pixelNear;
using Pelor::GPU::Test::readPixels;
using Pelor::GPU::Test::ShownGPUWidget;

// What one frame of the widget did.
struct FrameResult {
    int paints = -1;
    int present = -1;
    bool painted = false;
    QImage pixels;
};

// Runs one frame; a pre-clear colour fills the whole buffer before the
// viewports draw (so that untouched pixels are known), and the buffer is
// read back after them.
class FrameRunner {
public:
    explicit FrameRunner(GPUWidget* w) : widget(w)
    {
        preClear = QObject::connect(widget, &GPUWidget::PaintGPU, [this] {
            if (!clearFirst.isValid())
                return;
            glDisable(GL_SCISSOR_TEST);
            glClearColor(clearFirst.redF(), clearFirst.greenF(), clearFirst.blueF(), 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        });
    }
    ~FrameRunner() { QObject::disconnect(preClear); }

    // Call after the viewports are bound, so these run after theirs.
    void AttachReaders()
    {
        QObject::connect(widget, &GPUWidget::TestPaintGPU, [this](bool, int* p, int* pr) {
            result.paints = *p;
            result.present = *pr;
        });
        QObject::connect(widget, &GPUWidget::PaintGPU, [this] {
            result.painted = true;
            const QSize size = widget->DevicePixelSize();
            result.pixels = readPixels(size.width(), size.height());
        });
    }

    FrameResult Run(const QColor& clear = QColor())
    {
        result = FrameResult();
        clearFirst = clear;
        widget->RenderFrame();
        return result;
    }

    GPUWidget* widget;
    QColor clearFirst;
    FrameResult result;
    QMetaObject::Connection preClear;
};

class ViewportGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        shown = std::make_unique<ShownGPUWidget>(64, 48);
        ASSERT_TRUE(shown->exposed);
        ASSERT_TRUE(shown->widget->IsGPUReady()) << "no usable OpenGL context";
        runner = std::make_unique<FrameRunner>(shown->widget.get());
    }
    void TearDown() override
    {
        for (auto& v : viewports)
            v->DisconnectAll();
        viewports.clear();
        runner.reset();
        shown.reset();
    }
    FastViewport* addViewport(const IRect& rect, const QColor& background)
    {
        viewports.push_back(std::make_unique<FastViewport>());
        FastViewport* v = viewports.back().get();
        v->SetGPUWidget(shown->widget.get());
        v->SetGeometry(rect);
        v->SetBackgroundColor(background);
        v->show();
        return v;
    }
    GPUWidget* widget() const { return shown->widget.get(); }

    std::unique_ptr<ShownGPUWidget> shown;
    std::unique_ptr<FrameRunner> runner;
    std::vector<std::unique_ptr<FastViewport>> viewports;
};

namespace Id = Pelor::DataStorage::ChannelId;

// An opaque 8-bit RGB image of one colour, without a profile.
std::unique_ptr<DataPyramid> solidImage(int w, int h, const QColor& color)
{
    auto image = std::make_unique<DataPyramid>(Pelor::DataStorage::ChannelSet::of({Id::Red, Id::Green, Id::Blue,
                                                                                   Id::Alpha}),
                                               -1, ISize(w, h));
    const uint8_t values[4] = {uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue()), 255};
    const int ids[4] = {Id::Red, Id::Green, Id::Blue, Id::Alpha};
    for (int i = 0; i < 4; ++i)
        image->channelForWrite(ids[i])->fillRect(IRect(0, 0, w, h), &values[i]);
    image->commitUpdates();
    return image;
}

// Paints a rectangle of an image in one colour and announces it.
void paintRect(DataPyramid& image, const IRect& rect, const QColor& color)
{
    const uint8_t values[3] = {uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue())};
    const int ids[3] = {Id::Red, Id::Green, Id::Blue};
    for (int i = 0; i < 3; ++i)
        image.channelForWrite(ids[i])->fillRect(rect, &values[i]);
    image.commitUpdates();
}

std::unique_ptr<Decoration> filledSquare(int left, int top, int right, int bottom, const QColor& color, int id = 1)
{
    auto d = std::make_unique<Decoration>();
    d->Reset(2, true, 0, 1.0f);
    d->SetColor(color);
    d->AddArea(true, true, id, left, top, right, bottom);
    d->UpdateBounds();
    return d;
}

TEST_F(ViewportGL, WithoutImageTheWholeViewportIsClearedAndDecorationsDrawnOnTop)
{
    FastViewport* v = addViewport(IRect(0, 0, 64, 48), QColor(10, 200, 30));
    auto square = filledSquare(10, 10, 19, 19, QColor(255, 0, 0));
    v->ConnectDecoration(square.get());
    runner->AttachReaders();
    const FrameResult f = runner->Run(QColor(0, 0, 0));
    ASSERT_TRUE(f.painted);
    EXPECT_EQ(f.paints, 1);
    EXPECT_EQ(f.present, 1);
    EXPECT_TRUE(pixelNear(f.pixels, 0, 0, 10, 200, 30));
    EXPECT_TRUE(pixelNear(f.pixels, 63, 47, 10, 200, 30));
    EXPECT_TRUE(pixelNear(f.pixels, 9, 9, 10, 200, 30));
    EXPECT_TRUE(pixelNear(f.pixels, 10, 10, 255, 0, 0));
    EXPECT_TRUE(pixelNear(f.pixels, 19, 19, 255, 0, 0));
    EXPECT_TRUE(pixelNear(f.pixels, 20, 20, 10, 200, 30));
    // Without an image the whole viewport is cleared in every frame.
    const FrameResult again = runner->Run(QColor(0, 0, 0));
    ASSERT_TRUE(again.painted);
    EXPECT_EQ(again.paints, 1);
    EXPECT_TRUE(pixelNear(again.pixels, 40, 40, 10, 200, 30));
    EXPECT_TRUE(pixelNear(again.pixels, 12, 12, 255, 0, 0));
    v->DisconnectDecoration(square.get());
}

TEST_F(ViewportGL, SmallImageClearsOnlyItsMarginsAndGetsABlackFrame)
{
    FastViewport* v = addViewport(IRect(0, 0, 64, 48), QColor(0, 255, 0));
    auto image = std::make_unique<DataPyramid>(-1, ISize(10, 10));
    v->ConnectSource(image.get(), DPoint(), 0);
    runner->AttachReaders();
    // The image lies at 27..37 x 19..29 (centred, 10 x 10 at zoom 1).
    ASSERT_EQ(v->ImageRectToViewport(IRect(0, 0, 10, 10)), IRect(27, 19, 37, 29));
    const FrameResult f = runner->Run(QColor(0, 0, 255));
    ASSERT_TRUE(f.painted);
    EXPECT_TRUE(pixelNear(f.pixels, 0, 0, 0, 255, 0));
    EXPECT_TRUE(pixelNear(f.pixels, 63, 47, 0, 255, 0));
    EXPECT_TRUE(pixelNear(f.pixels, 40, 22, 0, 255, 0));
    // Inside the image the background is not cleared: the transparent image
    // shows the checker pattern behind it (grey 214 and white).
    auto isChecker = [&](int x, int y) {
        return bool(pixelNear(f.pixels, x, y, 214, 214, 214)) || bool(pixelNear(f.pixels, x, y, 255, 255, 255));
    };
    for (int y = 19; y < 29; y += 3) {
        for (int x = 27; x < 37; x += 3)
            EXPECT_TRUE(isChecker(x, y)) << x << "," << y;
    }
    // The one-pixel frame just outside the image.
    EXPECT_TRUE(pixelNear(f.pixels, 26, 24, 0, 0, 0));
    EXPECT_TRUE(pixelNear(f.pixels, 37, 24, 0, 0, 0));
    EXPECT_TRUE(pixelNear(f.pixels, 31, 18, 0, 0, 0));
    EXPECT_TRUE(pixelNear(f.pixels, 31, 29, 0, 0, 0));
    EXPECT_TRUE(pixelNear(f.pixels, 25, 24, 0, 255, 0));
    v->DisconnectSource(image.get());
}

TEST_F(ViewportGL, TwoViewportsShareOneFrameEachInItsRectangle)
{
    FastViewport* left = addViewport(IRect(0, 0, 32, 48), QColor(255, 0, 0));
    FastViewport* right = addViewport(IRect(32, 0, 64, 48), QColor(0, 0, 255));
    // Opaque images larger than the viewports: nothing is redrawn unless asked.
    auto a = solidImage(100, 100, QColor(255, 0, 0));
    auto b = solidImage(100, 100, QColor(0, 0, 255));
    left->ConnectSource(a.get(), DPoint(), 0);
    right->ConnectSource(b.get(), DPoint(), 0);
    runner->AttachReaders();
    const FrameResult f = runner->Run(QColor(0, 0, 0));
    ASSERT_TRUE(f.painted);
    EXPECT_EQ(f.paints, 2);
    EXPECT_EQ(f.present, 2);
    EXPECT_TRUE(pixelNear(f.pixels, 0, 0, 255, 0, 0));
    EXPECT_TRUE(pixelNear(f.pixels, 31, 47, 255, 0, 0));
    EXPECT_TRUE(pixelNear(f.pixels, 32, 0, 0, 0, 255));
    EXPECT_TRUE(pixelNear(f.pixels, 63, 47, 0, 0, 255));

    // Nothing changed: both answer, neither paints.
    const FrameResult idle = runner->Run();
    EXPECT_FALSE(idle.painted);
    EXPECT_EQ(idle.paints, 0);
    EXPECT_EQ(idle.present, 2);

    // Only the left one changed: one paints, both present.
    left->SetBackgroundColor(QColor(255, 255, 0));
    const FrameResult g = runner->Run(QColor(0, 0, 0));
    EXPECT_EQ(g.paints, 1);
    EXPECT_EQ(g.present, 2);
    ASSERT_TRUE(g.painted);
    EXPECT_TRUE(pixelNear(g.pixels, 5, 5, 255, 0, 0));
    // The right viewport drew nothing: the pre-cleared black is left.
    EXPECT_TRUE(pixelNear(g.pixels, 40, 5, 0, 0, 0));
    left->DisconnectSource(a.get());
    right->DisconnectSource(b.get());
}

TEST_F(ViewportGL, NavigatorClearsItsBackgroundInEveryPaint)
{
    FastViewport* v = addViewport(IRect(0, 0, 64, 48), QColor(0, 128, 255));
    auto image = std::make_unique<DataPyramid>(-1, ISize(200, 200));
    v->ConnectSource(image.get(), DPoint(), 0);
    runner->AttachReaders();
    ASSERT_TRUE(runner->Run().painted);
    // An ordinary viewport whose image covers it has nothing to redraw.
    EXPECT_FALSE(runner->Run().painted);

    v->setObjectName(QString::fromLatin1(FastViewport::kNavigatorName));
    const FrameResult f = runner->Run(QColor(0, 0, 0));
    ASSERT_TRUE(f.painted);
    // The whole viewport was redrawn: nothing of the pre-cleared black is left.
    EXPECT_FALSE(pixelNear(f.pixels, 20, 20, 0, 0, 0));
    EXPECT_FALSE(pixelNear(f.pixels, 63, 0, 0, 0, 0));
    EXPECT_FALSE(pixelNear(f.pixels, 0, 47, 0, 0, 0));
    v->DisconnectSource(image.get());
}

// An item that reports a small changed rectangle but draws far beyond it:
// in a partial frame only the reported pixels may change.
class WideDrawing : public Decoration {
public:
    WideDrawing(GPUWidget* w, const IRect& changed) : widget(w), changed(changed) {}
    bool Prepare(FastViewport*, Pelor::DataStorage::Region& dirty, const IRect&, bool, int&) override
    {
        dirty.addRect(changed);
        return true;
    }
    bool Intersects(const Pelor::DataStorage::Region&) const override { return true; }
    void Draw(FastViewport*, const Pelor::DataStorage::Region&) override
    {
        const Pelor::GPU::FPoint quad[4] = {{0, 0}, {64, 0}, {64, 48}, {0, 48}};
        widget->FillQuad(quad, QColor(255, 0, 0));
        ++draws;
    }
    GPUWidget* widget;
    IRect changed;
    int draws = 0;
};

TEST_F(ViewportGL, PartialFramesDrawOnlyTheChangedPixels)
{
    FastViewport* v = addViewport(IRect(0, 0, 64, 48), QColor(0, 128, 0));
    auto image = std::make_unique<DataPyramid>(-1, ISize(200, 200));
    v->ConnectSource(image.get(), DPoint(), 0);
    WideDrawing item(widget(), IRect(8, 8, 16, 16));
    item.Reset(2, true, 0, 1.0f);
    v->ConnectDecoration(&item);
    runner->AttachReaders();

    // A full frame draws without a mask.
    const FrameResult full = runner->Run(QColor(0, 0, 0));
    ASSERT_TRUE(full.painted);
    EXPECT_TRUE(pixelNear(full.pixels, 40, 40, 255, 0, 0));

    // A partial frame over a covering image: no background clear, and the
    // item reaches only the changed pixels through the depth mask.
    const FrameResult masked = runner->Run(QColor(0, 0, 0));
    ASSERT_TRUE(masked.painted);
    EXPECT_EQ(item.draws, 2);
    EXPECT_TRUE(pixelNear(masked.pixels, 8, 8, 255, 0, 0));
    EXPECT_TRUE(pixelNear(masked.pixels, 15, 15, 255, 0, 0));
    EXPECT_TRUE(pixelNear(masked.pixels, 16, 16, 0, 0, 0));
    EXPECT_TRUE(pixelNear(masked.pixels, 7, 12, 0, 0, 0));
    EXPECT_TRUE(pixelNear(masked.pixels, 40, 40, 0, 0, 0));
    v->DisconnectDecoration(&item);
    v->DisconnectSource(image.get());
}

TEST_F(ViewportGL, SourcePixelsAreDrawnAtTheViewTransformAndFollowUpdates)
{
    FastViewport* v = addViewport(IRect(0, 0, 64, 48), QColor(40, 40, 40));
    auto image = solidImage(40, 30, QColor(0, 0, 255));
    paintRect(*image, IRect(0, 0, 20, 15), QColor(255, 0, 0));
    v->ConnectSource(image.get(), DPoint(), 0);
    runner->AttachReaders();

    // Zoom 1: the 40 x 30 image centred at (12, 9)-(52, 39).
    ASSERT_EQ(v->Offset(), DPoint(-12, -9));
    FrameResult f = runner->Run(QColor(0, 0, 0));
    ASSERT_TRUE(f.painted);
    EXPECT_TRUE(pixelNear(f.pixels, 12, 9, 255, 0, 0));
    EXPECT_TRUE(pixelNear(f.pixels, 31, 23, 255, 0, 0));
    EXPECT_TRUE(pixelNear(f.pixels, 32, 23, 0, 0, 255));
    EXPECT_TRUE(pixelNear(f.pixels, 31, 24, 0, 0, 255));
    EXPECT_TRUE(pixelNear(f.pixels, 51, 38, 0, 0, 255));
    EXPECT_TRUE(pixelNear(f.pixels, 5, 5, 40, 40, 40));
    EXPECT_TRUE(pixelNear(f.pixels, 11, 20, 0, 0, 0));

    // Zoom 2 around (20, 15): offsets (8, 6); every viewport pixel shows the
    // image pixel under its centre.
    v->SetImagePivotScale(DPoint(20, 15), DPoint(2, 2), false);
    ASSERT_EQ(v->Offset(), DPoint(8, 6));
    f = runner->Run(QColor(0, 0, 0));
    ASSERT_TRUE(f.painted);
    int checked = 0;
    for (int vy = 0; vy < 48; ++vy) {
        for (int vx = 0; vx < 64; ++vx) {
            const double px = (vx + 0.5 + 8) / 2, py = (vy + 0.5 + 6) / 2;
            if (std::fabs(px - 20) < 0.5 || std::fabs(py - 15) < 0.5)
                continue;
            const bool red = px < 20 && py < 15;
            ASSERT_TRUE(pixelNear(f.pixels, vx, vy, red ? 255 : 0, 0, red ? 0 : 255)) << vx << "," << vy;
            ++checked;
        }
    }
    // All but the two columns and two rows astride the colour edges.
    EXPECT_EQ(checked, 64 * 48 - 2 * 48 - 2 * 64 + 4);

    // A change of pixels reaches the screen in the next frames.
    paintRect(*image, IRect(30, 20, 40, 30), QColor(0, 255, 0));
    bool green = false;
    for (int i = 0; i < 5 && !green; ++i) {
        f = runner->Run(QColor(0, 0, 0));
        green = f.painted && pixelNear(f.pixels, 62, 44, 0, 255, 0);
    }
    EXPECT_TRUE(green);
    v->DisconnectSource(image.get());
}

// An item with marching ants: it counts as animated and reports no change.
class AnimatedItem : public Decoration {
public:
    bool Prepare(FastViewport*, Pelor::DataStorage::Region&, const IRect&, bool, int& animated) override
    {
        animated += animatedCount;
        return animatedCount > 0;
    }
    bool Intersects(const Pelor::DataStorage::Region&) const override { return false; }
    int animatedCount = 1;
};

TEST_F(ViewportGL, AnimatedItemsKeepThirtyTwoMillisecondFramesComing)
{
    FastViewport* v = addViewport(IRect(0, 0, 64, 48), QColor(0, 0, 0));
    auto image = solidImage(100, 100, QColor(9, 9, 9));
    v->ConnectSource(image.get(), DPoint(), 0);
    AnimatedItem ants;
    ants.Reset(2, true, 0, 1.0f);
    v->ConnectDecoration(&ants);
    runner->AttachReaders();

    // The pending full repaint makes the first frame paint.
    FrameResult f = runner->Run();
    EXPECT_TRUE(f.painted);
    EXPECT_FALSE(v->FullRepaintPending());

    // Nothing to redraw, but the ants are animated: a 32 ms frame timer.
    f = runner->Run();
    EXPECT_FALSE(f.painted);
    EXPECT_EQ(f.present, 1);
    EXPECT_EQ(v->PendingRequests(), 1);
    EXPECT_TRUE(v->RepaintTimerActive());
    EXPECT_EQ(v->RepaintInterval(), 32);

    // Without animation the timer stops after the next frame.
    ants.animatedCount = 0;
    runner->Run();
    EXPECT_EQ(v->PendingRequests(), 0);
    EXPECT_FALSE(v->RepaintTimerActive());

    // A change of pixels does not repaint everything.
    emit image->Updated(42);
    EXPECT_FALSE(v->FullRepaintPending());
    v->DisconnectDecoration(&ants);
    v->DisconnectSource(image.get());
}

// A 100 x 100 selection mask with the square (20, 30)-(40, 50) selected.
std::unique_ptr<DataPyramid> squareMask()
{
    auto mask = std::make_unique<DataPyramid>(-1, ISize(100, 100));
    const uint8_t full = 255;
    mask->channelForWrite(Id::Alpha)->fillRect(IRect(20, 30, 40, 50), &full);
    mask->commitUpdates();
    return mask;
}

TEST_F(ViewportGL, SelectionBoundsAreTheTracedOutlinesMovedAndClippedToTheImage)
{
    FastViewport* v = addViewport(IRect(0, 0, 64, 48), QColor(0, 0, 0));
    auto image = solidImage(100, 100, QColor(9, 9, 9));
    auto mask = squareMask();
    v->ConnectSource(image.get(), DPoint(), 0);
    v->ConnectSource(mask.get(), DPoint(5, -40), 8);
    // Nothing traced before the first frame.
    EXPECT_EQ(v->SelectionBounds(), Pelor::DRect());
    runner->AttachReaders();
    runner->Run();
    auto* selection = dynamic_cast<Pelor::GPU::SelectionDI*>(v->SourceItem(mask.get()));
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->OutlineBounds(), Pelor::DRect(20, 30, 40, 50));
    EXPECT_TRUE(selection->IsReady());
    // (25, -10)-(45, 10) after the offset, clipped to the 100 x 100 image.
    EXPECT_EQ(v->SelectionBounds(), Pelor::DRect(25, 0, 45, 10));
    EXPECT_EQ(v->PendingRequests(), 1);
    // A hidden selection has no bounds.
    v->SetSourceVisible(mask.get(), false, false);
    EXPECT_EQ(v->SelectionBounds(), Pelor::DRect());
    v->DisconnectAll();
}

TEST_F(ViewportGL, SelectionOutlineIsDrawnAsAntsAroundTheSelectedPixels)
{
    FastViewport* v = addViewport(IRect(0, 0, 64, 48), QColor(40, 40, 40));
    auto image = solidImage(100, 100, QColor(0, 128, 0));
    auto mask = std::make_unique<DataPyramid>(-1, ISize(100, 100));
    const uint8_t full = 255;
    mask->channelForWrite(Pelor::DataStorage::ChannelId::Alpha)->fillRect(IRect(10, 10, 30, 30), &full);
    mask->commitUpdates();
    v->ConnectSource(image.get(), DPoint(), 0);
    v->ConnectSource(mask.get(), DPoint(), 8);
    runner->AttachReaders();
    ASSERT_EQ(v->Offset(), DPoint(0, 0));
    const FrameResult f = runner->Run(QColor(0, 0, 0));
    ASSERT_TRUE(f.painted);
    auto isBackground = [&](int x, int y) { return bool(pixelNear(f.pixels, x, y, 0, 128, 0)); };
    auto isAnt = [&](int x, int y) {
        return bool(pixelNear(f.pixels, x, y, 255, 255, 255, 8)) || bool(pixelNear(f.pixels, x, y, 0, 0, 0, 8));
    };
    // Every side of the square carries the pattern within a pixel of its edge.
    auto antNear = [&](int x, int y, bool vertical) {
        for (int d = -1; d <= 1; ++d) {
            if (vertical ? isAnt(x + d, y) : isAnt(x, y + d))
                return true;
        }
        return false;
    };
    for (int t = 12; t < 28; t += 5) {
        EXPECT_TRUE(antNear(t, 10, false)) << "top at x " << t;
        EXPECT_TRUE(antNear(t, 29, false)) << "bottom at x " << t;
        EXPECT_TRUE(antNear(10, t, true)) << "left at y " << t;
        EXPECT_TRUE(antNear(29, t, true)) << "right at y " << t;
    }
    EXPECT_TRUE(isBackground(20, 20));
    EXPECT_TRUE(isBackground(50, 40));
    EXPECT_TRUE(isBackground(5, 5));
    // The ants keep frames coming.
    EXPECT_EQ(v->PendingRequests(), 1);
    EXPECT_TRUE(v->RepaintTimerActive());
    v->DisconnectAll();
}

TEST_F(ViewportGL, PatternTexturesAreMadeInTheFrameAndReleasedWithTheContext)
{
    FastViewport* v = addViewport(IRect(0, 0, 64, 48), QColor(0, 0, 0));
    EXPECT_EQ(v->AntsPatternTexture(), nullptr);
    runner->AttachReaders();
    runner->Run();
    ASSERT_NE(v->AntsPatternTexture(), nullptr);
    ASSERT_NE(v->FirstPatternTexture(), nullptr);
    ASSERT_NE(v->SecondPatternTexture(), nullptr);
    EXPECT_TRUE(v->AntsPatternTexture()->IsCreated());
    EXPECT_EQ(v->SecondPatternTexture()->width, 256);
    widget()->hide();
    EXPECT_FALSE(v->AntsPatternTexture()->IsCreated());
    EXPECT_FALSE(v->FirstPatternTexture()->IsCreated());
    EXPECT_FALSE(v->SecondPatternTexture()->IsCreated());
}

// A decoration that reports video memory and records what is current while
// it is asked to release it.
class GPUDecoration : public Decoration {
public:
    explicit GPUDecoration(GPUWidget* w) : widget(w) {}
    bool HasGPUObjects() const override { return held; }
    void ReleaseGPU(FastViewport*) override
    {
        ++releases;
        contextAtRelease = widget->CurrentContext();
        nativeAtRelease = QOpenGLContext::currentContext();
        held = false;
    }
    GPUWidget* widget;
    bool held = true;
    int releases = 0;
    OGL* contextAtRelease = nullptr;
    QOpenGLContext* nativeAtRelease = nullptr;
};

TEST_F(ViewportGL, DestroyedViewportReleasesVideoMemoryInItsOwnWidgetsContext)
{
    ShownGPUWidget other(16, 16);
    ASSERT_TRUE(other.widget->IsGPUReady());
    GPUDecoration deco(widget());
    deco.Reset(2, true, 0, 1.0f);
    deco.UpdateBounds();
    auto v = std::make_unique<FastViewport>();
    v->SetGPUWidget(widget());
    v->ConnectDecoration(&deco);

    // Another widget's GPU work is running when the viewport goes.
    ASSERT_TRUE(other.widget->BeginGPU());
    QOpenGLContext* otherNative = QOpenGLContext::currentContext();
    v.reset();
    EXPECT_EQ(deco.releases, 1);
    EXPECT_EQ(deco.contextAtRelease, widget()->Context());
    EXPECT_EQ(deco.nativeAtRelease, widget()->Context()->NativeContext());
    EXPECT_NE(deco.nativeAtRelease, otherNative);
    EXPECT_FALSE(deco.IsAttached());
    // The other widget's work goes on in its own context.
    EXPECT_EQ(QOpenGLContext::currentContext(), otherNative);
    other.widget->EndGPU();
    EXPECT_EQ(OGL::Current(), nullptr);
}


// ---- Items' own clippers -------------------------------------------------

using Pelor::GPU::ClipperItem;

constexpr uint32_t kPartialMaskBit = 1u << 10;

// A clip element that marks its clipper's rectangle, as mapped, in the depth
// mask being written, and remembers the region it was applied with.
class MarkRect : public ClipperItem::ClipElement {
public:
    MarkRect(GPUWidget* w, ClipperItem* c) : widget(w), clipper(c) {}
    void Rebuild() override {}
    void Apply(FastViewport*, const Pelor::DataStorage::Region& region) override
    {
        const Pelor::DRect& m = clipper->MappedRect();
        widget->ClearRects({IRect(int(m.left), int(m.top), int(m.right), int(m.bottom))});
        applied = region.boundingRect();
        ++applies;
    }
    GPUWidget* widget;
    ClipperItem* clipper;
    IRect applied;
    int applies = 0;
};

// A clipper of an integral rectangle, optionally carrying the partial-mask
// bit. A confined one affects only pixels inside the clip rectangle.
class RectClipper : public ClipperItem {
public:
    RectClipper(GPUWidget* w, const IRect& r, bool inclusive, bool maskBit = false, bool confined = false)
        : confined(confined)
    {
        SetRect(Pelor::DRect(r.left, r.top, r.right, r.bottom));
        SetInclusive(inclusive);
        if (maskBit)
            state_ |= kPartialMaskBit;
        auto element = std::make_unique<MarkRect>(w, this);
        mark = element.get();
        AddElement(std::move(element));
    }
    void PrepareClip(IRect& accumulated, const IRect& clip) override
    {
        ClipperItem::PrepareClip(accumulated, clip);
        if (confined) {
            const IRect inside = accumulated.intersected(clip);
            accumulated = inside.isEmpty() ? IRect() : inside;
        }
    }
    bool confined;
    MarkRect* mark = nullptr;
};

// A decoration that reports a fixed changed rectangle (none when empty) and
// fills the whole viewport in one colour, through its clipper if it has one.
class ClippedFill : public Decoration {
public:
    ClippedFill(GPUWidget* w, const QColor& c, const IRect& changed, ClipperItem* clipper)
        : widget(w), colour(c), changed(changed)
    {
        Reset(2, true, 0, 1.0f);
        SetClipper(clipper);
    }
    ~ClippedFill() override { SetClipper(nullptr); }
    bool Prepare(FastViewport*, Pelor::DataStorage::Region& dirty, const IRect&, bool, int&) override
    {
        ++prepares;
        if (!changed.isEmpty())
            dirty.addRect(changed);
        return true;
    }
    bool Intersects(const Pelor::DataStorage::Region&) const override { return true; }
    void Draw(FastViewport*, const Pelor::DataStorage::Region&) override
    {
        const Pelor::GPU::FPoint quad[4] = {{0, 0}, {64, 0}, {64, 48}, {0, 48}};
        widget->FillQuad(quad, colour);
        ++draws;
    }
    GPUWidget* widget;
    QColor colour;
    IRect changed;
    int prepares = 0;
    int draws = 0;
};

// The pixels an inclusive clipper affects: its rectangle widened to the
// 8-pixel repaint blocks, one pixel of margin before the left and top edges.
IRect repaintBlocksAround(const IRect& r)
{
    auto floor8 = [](int v) { return int(std::floor(v / 8.0)) * 8; };
    return IRect(floor8(r.left - 1), floor8(r.top - 1), floor8(r.right) + 8, floor8(r.bottom) + 8);
}

// The number of pixels that differ from the expected picture by more than
// the tolerance, and the first of them.
::testing::AssertionResult samePicture(const QImage& got, const QImage& want, int tolerance = 1)
{
    int differing = 0;
    QString first;
    for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
            const QColor w = want.pixelColor(x, y);
            if (pixelNear(got, x, y, w.red(), w.green(), w.blue(), tolerance))
                continue;
            if (differing++ == 0) {
                const QColor g = got.pixelColor(x, y);
                first = QString("(%1, %2) is %3 %4 %5, expected %6 %7 %8")
                            .arg(x)
                            .arg(y)
                            .arg(g.red())
                            .arg(g.green())
                            .arg(g.blue())
                            .arg(w.red())
                            .arg(w.green())
                            .arg(w.blue());
            }
        }
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, first " << first.toStdString();
}

// A picture painted in layers: each layer's colour where its predicate holds.
QImage layeredPicture(const QColor& base, const std::vector<std::pair<QColor, std::function<bool(int, int)>>>& layers)
{
    QImage out(64, 48, QImage::Format_RGB32);
    out.fill(base);
    for (const auto& [colour, covers] : layers)
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (covers(x, y))
                    out.setPixelColor(x, y, colour);
    return out;
}

bool inside(const IRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// One item of a clip scenario: it fills the viewport in its colour through
// its own clipper (none for an empty rectangle).
struct ClipLayer {
    QColor colour;
    IRect rect;
    bool inclusive;
    bool maskBit;
};

// What a full frame shows when the items are drawn in a row through their
// own clippers, from a model of the depth buffer: a mask is cleared (to 1
// for an inclusive clipper, to 0 for an exclusive one) unless it and the
// mask before both carry the partial-mask bit; the clip rectangle is marked
// at depth 0 (inclusive) or 1 (exclusive, written at z -1); an item draws
// where the depth is 0. An item without a clipper draws everywhere, and the
// next clipper starts a mask of its own.
QImage depthMaskPicture(const QColor& background, const std::vector<ClipLayer>& items)
{
    QImage out(64, 48, QImage::Format_RGB32);
    out.fill(background);
    std::vector<double> depth(64 * 48, 1.0);
    const ClipLayer* active = nullptr;
    for (const ClipLayer& item : items) {
        if (item.rect.isEmpty()) {
            out.fill(item.colour);
            active = nullptr;
            continue;
        }
        const bool clear = !(active && active->maskBit && item.maskBit);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                double& d = depth[size_t(y * 64 + x)];
                if (clear)
                    d = item.inclusive ? 1.0 : 0.0;
                if (inside(item.rect, x, y))
                    d = item.inclusive ? 0.0 : 1.0;
            }
        }
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (depth[size_t(y * 64 + x)] == 0.0)
                    out.setPixelColor(x, y, item.colour);
        active = &item;
    }
    return out;
}

TEST_F(ViewportGL, OwnClippersWriteDepthMasksSharedOnlyBetweenPartialMaskClippers)
{
    const QColor background(10, 200, 30), red(255, 0, 0), blue(0, 0, 255), yellow(255, 255, 0);
    FastViewport* v = addViewport(IRect(0, 0, 64, 48), background);
    runner->AttachReaders();
    bool depthTestAfter = true;
    QObject::connect(widget(), &GPUWidget::PaintGPU, [&] { depthTestAfter = glIsEnabled(GL_DEPTH_TEST); });

    const IRect k1(8, 8, 32, 32), k2(24, 16, 56, 40);
    struct Scenario {
        const char* name;
        std::vector<ClipLayer> items;
    };
    const Scenario scenarios[] = {
        {"inclusive alone", {{red, k1, true, false}}},
        {"exclusive alone", {{red, k1, false, false}}},
        {"two inclusive", {{red, k1, true, false}, {blue, k2, true, false}}},
        {"two inclusive, both marked", {{red, k1, true, true}, {blue, k2, true, true}}},
        {"exclusive then marked exclusive", {{red, k1, false, false}, {blue, k2, false, true}}},
        {"marked inclusive then exclusive", {{red, k1, true, true}, {blue, k2, false, false}}},
        {"two exclusive, both marked", {{red, k1, false, true}, {blue, k2, false, true}}},
        {"inclusive then exclusive, both marked", {{red, k1, true, true}, {blue, k2, false, true}}},
        {"exclusive then inclusive", {{red, k1, false, false}, {blue, k2, true, false}}},
        {"inclusive then none", {{red, k1, true, false}, {yellow, IRect(), true, false}}},
        {"marked, none, marked",
         {{red, k1, true, true}, {yellow, IRect(), true, false}, {blue, k2, true, true}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        std::vector<std::unique_ptr<RectClipper>> clippers;
        std::vector<std::unique_ptr<ClippedFill>> items;
        for (const ClipLayer& layer : s.items) {
            const bool clipped = !layer.rect.isEmpty();
            clippers.push_back(clipped ? std::make_unique<RectClipper>(widget(), layer.rect, layer.inclusive,
                                                                       layer.maskBit)
                                       : nullptr);
            items.push_back(std::make_unique<ClippedFill>(widget(), layer.colour,
                                                          clipped ? layer.rect : IRect(0, 0, 8, 8),
                                                          clippers.back().get()));
            v->ConnectDecoration(items.back().get());
        }
        depthTestAfter = true;
        const FrameResult f = runner->Run(QColor(0, 0, 0));
        ASSERT_TRUE(f.painted);
        EXPECT_TRUE(samePicture(f.pixels, depthMaskPicture(background, s.items), 0));
        for (size_t i = 0; i < s.items.size(); ++i) {
            EXPECT_EQ(items[i]->draws, 1);
            if (!clippers[i])
                continue;
            EXPECT_EQ(clippers[i]->mark->applies, 1);
            // The mask is written for the pixels the clipper affects.
            const IRect affected = s.items[i].inclusive ? repaintBlocksAround(s.items[i].rect) : IRect(0, 0, 64, 48);
            EXPECT_EQ(clippers[i]->mark->applied, affected);
        }
        // The depth test does not outlive the paint.
        EXPECT_FALSE(depthTestAfter);
        v->DisconnectAll();
        items.clear();
    }
}

TEST_F(ViewportGL, InclusiveClipperMissingTheChangedPixelsLeavesItsItemOut)
{
    const QColor red(255, 0, 0), blue(0, 0, 255), black(0, 0, 0);
    auto image = solidImage(200, 200, blue);

    struct Case {
        const char* name;
        IRect clip;
        bool confined;
        IRect changed;
        bool drawn;
    };
    const Case cases[] = {
        // Affects (32, 16)-(64, 48): clear of the changed pixels.
        {"affected pixels elsewhere", IRect(40, 24, 56, 40), false, IRect(0, 0, 16, 8), false},
        // Lies beyond the viewport: affects nothing inside it.
        {"nothing affected", IRect(80, 60, 100, 70), true, IRect(0, 0, 16, 8), false},
        {"affected pixels overlap", IRect(8, 8, 24, 24), false, IRect(16, 16, 32, 24), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IRect affected = c.confined ? repaintBlocksAround(c.clip).intersected(IRect(0, 0, 64, 48))
                                          : repaintBlocksAround(c.clip);
        ASSERT_EQ(c.drawn, !affected.isEmpty() && affected.intersects(c.changed));
        // A fresh viewport over a covering image: its first frame is full.
        viewports.clear();
        FastViewport* v = addViewport(IRect(0, 0, 64, 48), QColor(10, 200, 30));
        v->ConnectSource(image.get(), DPoint(), 0);
        runner->AttachReaders();
        RectClipper clipper(widget(), c.clip, true, false, c.confined);
        ClippedFill item(widget(), red, c.changed, &clipper);
        v->ConnectDecoration(&item);

        // A full frame: the image everywhere, the item only where its
        // clipper lets it when it takes part.
        FrameResult f = runner->Run(black);
        ASSERT_TRUE(f.painted);
        EXPECT_EQ(item.prepares, 1);
        EXPECT_EQ(item.draws, c.drawn ? 1 : 0);
        EXPECT_TRUE(samePicture(f.pixels, layeredPicture(blue, {{red, [&](int x, int y) {
                                                                      return c.drawn && inside(c.clip, x, y);
                                                                  }}})));

        // A partial frame: a left-out item's changes are not collected, so
        // nothing is painted; a kept one draws through its own clipper over
        // the image redrawn in the changed pixels.
        f = runner->Run(black);
        EXPECT_EQ(f.present, 1);
        EXPECT_EQ(f.paints, c.drawn ? 1 : 0);
        EXPECT_EQ(f.painted, c.drawn);
        EXPECT_EQ(item.draws, c.drawn ? 2 : 0);
        EXPECT_EQ(clipper.mark->applies, c.drawn ? 2 : 0);
        if (c.drawn) {
            EXPECT_TRUE(samePicture(
                f.pixels, layeredPicture(black, {{blue, [&](int x, int y) { return inside(c.changed, x, y); }},
                                                 {red, [&](int x, int y) { return inside(c.clip, x, y); }}})));
        }
        v->DisconnectAll();
    }
}

TEST_F(ViewportGL, ExclusiveClipperMissingTheChangedPixelsIsDrawnWithoutIt)
{
    const QColor background(10, 200, 30), red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0), black(0, 0, 0);
    const IRect clip(16, 8, 40, 32);

    // Full frames of a viewport without an image: an item reporting no
    // change is drawn without its exclusive clipper, over its rectangle too;
    // one whose changes meet the affected pixels keeps it.
    {
        FastViewport* v = addViewport(IRect(0, 0, 64, 48), background);
        runner->AttachReaders();
        for (const bool changes : {false, true}) {
            SCOPED_TRACE(changes ? "with changes" : "without changes");
            RectClipper clipper(widget(), clip, false);
            ClippedFill item(widget(), red, changes ? IRect(0, 0, 8, 8) : IRect(), &clipper);
            v->ConnectDecoration(&item);
            const FrameResult f = runner->Run(black);
            ASSERT_TRUE(f.painted);
            EXPECT_EQ(item.draws, 1);
            EXPECT_EQ(clipper.mark->applies, changes ? 1 : 0);
            EXPECT_TRUE(samePicture(f.pixels, layeredPicture(background, {{red, [&](int x, int y) {
                                                                                return !changes || !inside(clip, x, y);
                                                                            }}})));
            v->DisconnectDecoration(&item);
        }
        v->DisconnectAll();
    }

    // A partial frame over a covering image: the item without its clipper
    // gets the partial-draw mask instead, inside its rectangle as outside.
    {
        viewports.clear();
        FastViewport* v = addViewport(IRect(0, 0, 64, 48), background);
        auto image = solidImage(200, 200, blue);
        v->ConnectSource(image.get(), DPoint(), 0);
        runner->AttachReaders();
        const IRect changed(8, 8, 32, 24);
        ClippedFill other(widget(), green, changed, nullptr);
        RectClipper clipper(widget(), clip, false);
        ClippedFill item(widget(), red, IRect(), &clipper);
        v->ConnectDecoration(&other);
        v->ConnectDecoration(&item);
        FrameResult f = runner->Run(black);
        ASSERT_TRUE(f.painted);
        EXPECT_TRUE(samePicture(f.pixels, layeredPicture(red, {})));
        f = runner->Run(black);
        ASSERT_TRUE(f.painted);
        EXPECT_EQ(item.draws, 2);
        EXPECT_EQ(clipper.mark->applies, 0);
        EXPECT_TRUE(samePicture(
            f.pixels, layeredPicture(black, {{red, [&](int x, int y) { return inside(changed, x, y); }}})));
        v->DisconnectAll();
    }
}

// ---- Video memory on a change of widget and on disconnecting everything ---

// A decoration with an image shape of one colour, its pixels on the GPU once
// uploaded.
std::unique_ptr<Decoration> imageDecoration(const QColor& colour)
{
    using namespace Pelor::DataStorage;
    PixelPlane plane(ChannelSet::of({Id::Red, Id::Green, Id::Blue}), ElementType::UInt8,
                     ISize(16, 12));
    const uint8_t values[3] = {uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue())};
    const int ids[3] = {Id::Red, Id::Green, Id::Blue};
    for (int i = 0; i < 3; ++i)
        plane.channelForWrite(ids[i])->fillRect(plane.rect(), &values[i]);
    auto d = std::make_unique<Decoration>();
    d->Reset(2, true, 0, 1.0f);
    d->AddImage(plane, plane.rect(), {-4, -4}, true, 1);
    d->UpdateBounds();
    return d;
}

TEST_F(ViewportGL, AnotherWidgetReleasesTheOldWidgetsVideoMemoryInItsContext)
{
    FastViewport* v = addViewport(IRect(0, 0, 64, 48), QColor(0, 0, 0));
    auto image = solidImage(40, 30, QColor(0, 0, 255));
    v->ConnectSource(image.get(), DPoint(), 0);
    GPUDecoration recorder(widget());
    recorder.Reset(2, true, 0, 1.0f);
    recorder.UpdateBounds();
    v->ConnectDecoration(&recorder);
    auto pictured = imageDecoration(QColor(255, 0, 0));
    v->ConnectDecoration(pictured.get());
    runner->AttachReaders();
    Pelor::GPU::DrawItemWO* source = v->SourceItem(image.get());
    ASSERT_NE(source, nullptr);
    for (int i = 0; i < 10 && !(source->HasGPUObjects() && pictured->HasGPUObjects()); ++i) {
        v->Repaint(0);
        runner->Run();
    }
    ASSERT_TRUE(source->HasGPUObjects());
    ASSERT_TRUE(pictured->HasGPUObjects());
    ASSERT_NE(v->AntsPatternTexture(), nullptr);
    ASSERT_TRUE(v->AntsPatternTexture()->IsCreated());

    ShownGPUWidget other(32, 32);
    ASSERT_TRUE(other.widget->IsGPUReady());
    const int depth = OGL::StackDepth();
    v->SetGPUWidget(other.widget.get());
    EXPECT_EQ(v->Widget(), other.widget.get());
    // Released once, with the old widget's context current.
    EXPECT_EQ(recorder.releases, 1);
    EXPECT_EQ(recorder.contextAtRelease, widget()->Context());
    EXPECT_EQ(recorder.nativeAtRelease, widget()->Context()->NativeContext());
    EXPECT_FALSE(source->HasGPUObjects());
    EXPECT_FALSE(pictured->HasGPUObjects());
    EXPECT_FALSE(v->AntsPatternTexture()->IsCreated());
    EXPECT_FALSE(v->FirstPatternTexture()->IsCreated());
    EXPECT_FALSE(v->SecondPatternTexture()->IsCreated());
    // The GPU entry is closed again; the items stay connected.
    EXPECT_EQ(OGL::StackDepth(), depth);
    EXPECT_EQ(OGL::Current(), nullptr);
    EXPECT_TRUE(recorder.IsAttached());
    EXPECT_TRUE(pictured->IsAttached());
    EXPECT_EQ(v->SourceItem(image.get()), source);

    // The old widget's frames no longer reach the viewport.
    runner->Run();
    EXPECT_FALSE(source->HasGPUObjects());
    v->SetGPUWidget(nullptr);
    v->DisconnectAll();
}

// A decoration that records the state of the GPU entry while releasing.
class EntryRecorder : public GPUDecoration {
public:
    using GPUDecoration::GPUDecoration;
    void ReleaseGPU(FastViewport* viewport) override
    {
        stackDepth = OGL::StackDepth();
        holds = OGL::TopHolds();
        attachedAtRelease = IsAttached();
        GPUDecoration::ReleaseGPU(viewport);
    }
    int stackDepth = -1;
    int holds = -1;
    bool attachedAtRelease = false;
};

TEST_F(ViewportGL, DisconnectAllReleasesVideoMemoryInOneGPUEntryAndDetachesEveryDecoration)
{
    FastViewport* v = addViewport(IRect(0, 0, 64, 48), QColor(0, 0, 0));
    auto image = solidImage(40, 30, QColor(0, 0, 255));
    v->ConnectSource(image.get(), DPoint(), 0);
    EntryRecorder first(widget());
    auto plain = filledSquare(2, 2, 6, 6, QColor(0, 255, 0));
    EntryRecorder idle(widget());
    idle.held = false;
    auto pictured = imageDecoration(QColor(255, 0, 0));
    EntryRecorder last(widget());
    for (Decoration* d : {static_cast<Decoration*>(&first), plain.get(), static_cast<Decoration*>(&idle),
                          pictured.get(), static_cast<Decoration*>(&last)}) {
        if (d != plain.get() && d != pictured.get()) {
            d->Reset(2, true, 0, 1.0f);
            d->UpdateBounds();
        }
        v->ConnectDecoration(d);
        ASSERT_TRUE(d->IsAttached());
    }
    runner->AttachReaders();
    for (int i = 0; i < 10 && !pictured->HasGPUObjects(); ++i) {
        v->Repaint(0);
        runner->Run();
    }
    ASSERT_TRUE(pictured->HasGPUObjects());
    ASSERT_TRUE(v->SourceItem(image.get())->HasGPUObjects());

    const int depth = OGL::StackDepth();
    v->DisconnectAll();
    // Every holder of video memory released once, all within one entry of
    // the widget's context: one level above the stack as it was, one hold.
    for (EntryRecorder* r : {&first, &last}) {
        EXPECT_EQ(r->releases, 1);
        EXPECT_EQ(r->contextAtRelease, widget()->Context());
        EXPECT_EQ(r->nativeAtRelease, widget()->Context()->NativeContext());
        EXPECT_EQ(r->stackDepth, depth + 1);
        EXPECT_EQ(r->holds, 1);
        EXPECT_TRUE(r->attachedAtRelease);
    }
    EXPECT_EQ(idle.releases, 0);
    EXPECT_FALSE(pictured->HasGPUObjects());
    EXPECT_EQ(OGL::StackDepth(), depth);
    EXPECT_EQ(OGL::Current(), nullptr);
    // Every decoration detached, every source gone.
    for (const Decoration* d : {static_cast<const Decoration*>(&first), static_cast<const Decoration*>(plain.get()),
                                static_cast<const Decoration*>(&idle), static_cast<const Decoration*>(pictured.get()),
                                static_cast<const Decoration*>(&last)})
        EXPECT_FALSE(d->IsAttached());
    EXPECT_EQ(v->SourceItem(image.get()), nullptr);
    EXPECT_TRUE(v->FullRepaintPending());
}

} // namespace FastViewportGLTestFile
