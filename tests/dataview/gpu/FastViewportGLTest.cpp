// Fast viewports painting into a real GPU widget under the test X server
// (Mesa): background clears of the whole viewport or only of the margins
// around a small image, the frame around it, two viewports sharing one
// frame, the navigator's unconditional clear, decorations drawn through the
// partial-draw mask of the changed pixels, the pattern textures, and the
// release of video memory with the widget's own context current. Pixels are
// read back from the buffer before the swap.

#include "dataview/gpu/FastViewport.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/SelectionDI.h"
#include "dataview/gpu/Texture.h"
#include "tests/dataview/gpu/GLTestSupport.h"

#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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

} // namespace FastViewportGLTestFile
