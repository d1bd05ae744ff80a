// The image view end to end under the test X server (Mesa): a photo read
// from a PNG file into a plane, shown as the base image of a fast viewport in
// a GPU widget, panned and zoomed to 1/8, 1/3, 1, 4 and 32. Every frame is
// read back with glReadPixels and compared, pixel by pixel, with the source
// sampled in the test: nearest sampling of the full image at zoom >= 1 and of
// the pyramid level the view draws from below 1 (bilinear where that level
// is itself scaled), the viewport's background outside the image. Sources of
// 8-bit, 16-bit and float samples show the same photo, and a CMYK separation
// of it with its own profile shows through the monitor transform. The same
// checks run once more inside an image window, driven through the window.

#include "cmm/planes/QImageConversion.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/ImageWindow.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/TestProfiles.h"
#include "tests/common/TestSupport.h"
#include "tests/dataview/gpu/GLTestSupport.h"
#include "tests/dataview/gpu/ViewImageSupport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace ViewEndToEndGLTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::GPU;
using Pelor::GPU::Test::readPixels;
using Pelor::GPU::Test::ShownGPUWidget;
using Pelor::DataView::ImageWindow;
using Pelor::GPU::Test::gridShows;
using Pelor::GPU::Test::imageItem;
using Pelor::GPU::Test::pendingCells;

constexpr int kViewW = 320;
constexpr int kViewH = 240;
const QColor kBackground(20, 40, 60);
const QColor kBackgroundToggle(21, 40, 60);
const PixelFormat kRGBA8({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);

// R, G, B, A bytes of a level.
struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * w + x) * 4]; }
};

// The photo, as the plane the program makes of a QImage (B, G, R, A bytes,
// opaque) and as R, G, B, A bytes read from the QImage directly.
struct Photo {
    PixelPlane plane;
    Pixels pixels;
};

Photo loadPhoto()
{
    Photo photo;
    QImage image(QString::fromStdString(Pelor::Test::dataFile("astronaut.png").string()));
    if (image.isNull())
        return photo;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    photo.pixels.w = rgba.width();
    photo.pixels.h = rgba.height();
    photo.pixels.rgba.resize(size_t(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(&photo.pixels.rgba[size_t(y) * rgba.width() * 4], rgba.constScanLine(y), size_t(rgba.width()) * 4);
    qImageToPixelPlane(photo.plane, image, false, false);
    return photo;
}

// The same photo in 16-bit or float samples (v * 257, v / 255).
PixelPlane widenedPlane(const Pixels& p, int elementType)
{
    const PixelFormat format({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, elementType);
    PixelPlane plane(format, ISize(p.w, p.h), PixelPlane::ProfilePtr());
    const size_t n = p.rgba.size();
    if (elementType == ElementType::UInt16) {
        std::vector<uint16_t> wide(n);
        for (size_t i = 0; i < n; ++i)
            wide[i] = uint16_t(p.rgba[i] * 257);
        setData(plane, IRect(0, 0, p.w, p.h), wide.data(), unsigned(p.w * 8), format);
    } else {
        std::vector<float> wide(n);
        for (size_t i = 0; i < n; ++i)
            wide[i] = float(p.rgba[i]) / 255.0f;
        setData(plane, IRect(0, 0, p.w, p.h), wide.data(), unsigned(p.w * 16), format);
    }
    return plane;
}

// A level of the pyramid as it derives it, read through a copy that makes
// that level its current one.
Pixels levelOf(const DataPyramid& pyramid, int level)
{
    DataPyramid copy(pyramid);
    if (level > 0)
        copy.setCurrentLevel(level, true);
    Pixels out;
    out.w = copy.level(level).size().w;
    out.h = copy.level(level).size().h;
    out.rgba.resize(size_t(out.w) * out.h * 4);
    copy.getData(IRect(0, 0, out.w, out.h), out.rgba.data(), unsigned(out.w * 4), kRGBA8);
    return out;
}

// Tiles are sampled 0.033 texel up and left of the pixel centre's position,
// so that sampling stays inside the texels a tile holds.
constexpr double kTexelShift = 0.033;

// The texel nearest sampling reads for a position on the level: shifted,
// but never into the cell to the left or above (the tile's edge clamps).
int shiftedTexel(double q)
{
    const int cell = int(std::floor(q / 128)) * 128;
    return std::max(cell, int(std::floor(q - kTexelShift)));
}

// Along one axis: the cell of the level whose quad (corners at s * q -
// offset, rounded) holds the viewport position v, and v's texel position in
// that cell's texture (shifted like the sampling). False outside the level.
bool tileAxis(double v, double offset, double s, int levelLength, double& local, int& cellStart, int& used)
{
    const int guess = int(std::floor((v + offset) / s / 128));
    for (int k = guess - 1; k <= guess + 1; ++k) {
        if (k < 0 || 128 * k >= levelLength)
            continue;
        const int w = std::min(128, levelLength - 128 * k);
        const double x0 = std::round(s * 128 * k - offset), x1 = std::round(s * (128 * k + w) - offset);
        if (v >= x0 && v < x1) {
            local = (v - x0) / (x1 - x0) * w - kTexelShift;
            cellStart = 128 * k;
            used = w;
            return true;
        }
    }
    return false;
}

// What a frame was compared with, and how it went.
struct Comparison {
    int checked = 0;
    int imagePixels = 0;
    int mismatches = 0;
    std::string first;
};

class ViewEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        photo = loadPhoto();
        ASSERT_EQ(photo.pixels.w, 512) << "the sample photo did not load";
        makeView();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(gpu->IsGPUReady()) << "no usable OpenGL context";
        // A pre-clear in a colour the view never draws, after the frame test
        // and before any paint: pixels left undrawn show up in the comparison.
        preClear = QObject::connect(gpu, &GPUWidget::TestPaintGPU, [](bool, int*, int*) {
            glDisable(GL_SCISSOR_TEST);
            glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        });
        readBack = QObject::connect(gpu, &GPUWidget::PaintGPU, [this] {
            const QSize size = gpu->DevicePixelSize();
            frame = readPixels(size.width(), size.height());
        });
    }
    // A shown GPU widget with one viewport over all of it.
    virtual void makeView()
    {
        shown = std::make_unique<ShownGPUWidget>(kViewW, kViewH);
        ASSERT_TRUE(shown->exposed);
        gpu = shown->widget.get();
        ownViewport = std::make_unique<FastViewport>();
        viewport = ownViewport.get();
        viewport->SetGPUWidget(gpu);
        viewport->SetGeometry(IRect(0, 0, kViewW, kViewH));
        viewport->SetBackgroundColor(kBackground);
        viewport->show();
    }
    // Pans and zooms the view.
    virtual void setView(const DPoint& pivot, double zoom)
    {
        viewport->SetImagePivotScale(pivot, DPoint(zoom, zoom), false);
    }
    void TearDown() override
    {
        if (viewport)
            viewport->DisconnectAll();
        QObject::disconnect(preClear);
        QObject::disconnect(readBack);
        ownViewport.reset();
        window.reset();
        pyramid.reset();
        shown.reset();
    }

    void show(const PixelPlane& plane)
    {
        pyramid = std::make_unique<DataPyramid>(plane);
        pyramid->commitUpdates();
        viewport->ConnectSource(pyramid.get(), DPoint(), 0);
        gpu->RenderFrame();
        ASSERT_NE(imageItem(*viewport, pyramid.get()), nullptr) << "the viewport made no image item";
    }

    // Sets the view, renders until every visible cell is uploaded, then
    // renders one full frame (the background toggles) and keeps it.
    void view(const DPoint& pivot, double zoom)
    {
        setView(pivot, zoom);
        for (int i = 0; i < 100; ++i) {
            gpu->RenderFrame();
            if (pendingCells(*viewport, pyramid.get()) == 0)
                break;
        }
        ASSERT_EQ(pendingCells(*viewport, pyramid.get()), 0) << "uploads still pending after 100 frames";
        toggle = !toggle;
        viewport->SetBackgroundColor(toggle ? kBackgroundToggle : kBackground);
        frame = QImage();
        gpu->RenderFrame();
        ASSERT_FALSE(frame.isNull()) << "the full frame was not painted";
    }

    // The frame against the image: each viewport pixel's centre mapped back
    // through v = zoom * p - offset; inside the image, the sample of the
    // level the view draws from (nearest when that level is drawn at scale
    // 1 or more, bilinear below, then pixels whose filter reaches across a
    // 128-pixel cell edge are left out); outside, the background colour.
    Comparison compare(const Pixels& full, int tolerance)
    {
        Comparison c;
        const double zoom = viewport->ImageZoom();
        const DPoint offset = viewport->Offset();
        double scale = zoom;
        const int level = pyramid->levelForScale(scale);
        const Pixels levelPixels = level == 0 ? full : levelOf(*pyramid, level);
        const double s = zoom * std::ldexp(1.0, level);
        const QColor bg = toggle ? kBackgroundToggle : kBackground;
        const ISize size = pyramid->size();
        const IRect geometry = viewport->Geometry();
        for (int y = 0; y < geometry.height(); ++y)
            for (int x = 0; x < geometry.width(); ++x) {
                const double px = (x + 0.5 + offset.x) / zoom, py = (y + 0.5 + offset.y) / zoom;
                int expected[3];
                // One image pixel beyond the image is its frame; skip a band there.
                const double band = 1.5 / zoom;
                if (px < -band || py < -band || px > size.w + band || py > size.h + band) {
                    expected[0] = bg.red(), expected[1] = bg.green(), expected[2] = bg.blue();
                } else if (px < 0 || py < 0 || px >= size.w || py >= size.h ||
                           (zoom < 1 && (px < band || py < band || px > size.w - band || py > size.h - band))) {
                    continue;
                } else {
                    const double qx = (x + 0.5 + offset.x) / s, qy = (y + 0.5 + offset.y) / s;
                    if (s >= 1) {
                        const uint8_t* p = levelPixels.at(std::min(shiftedTexel(qx), levelPixels.w - 1),
                                                          std::min(shiftedTexel(qy), levelPixels.h - 1));
                        expected[0] = p[0], expected[1] = p[1], expected[2] = p[2];
                    } else {
                        // The cell's quad has corners rounded to whole
                        // viewport pixels; the texture spans it linearly.
                        double lx = 0, ly = 0;
                        int cellX = 0, cellY = 0, usedX = 0, usedY = 0;
                        if (!tileAxis(x + 0.5, offset.x, s, levelPixels.w, lx, cellX, usedX) ||
                            !tileAxis(y + 0.5, offset.y, s, levelPixels.h, ly, cellY, usedY))
                            continue;
                        const double u = lx - 0.5, v = ly - 0.5;
                        const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
                        // Filters that reach past the tile's texels are left out.
                        if (x0 < 0 || y0 < 0 || x0 + 1 >= usedX || y0 + 1 >= usedY)
                            continue;
                        const double fx = u - x0, fy = v - y0;
                        const int ax = cellX + x0, ay = cellY + y0;
                        for (int k = 0; k < 3; ++k) {
                            const double top = levelPixels.at(ax, ay)[k] * (1 - fx) + levelPixels.at(ax + 1, ay)[k] * fx;
                            const double bottom =
                                levelPixels.at(ax, ay + 1)[k] * (1 - fx) + levelPixels.at(ax + 1, ay + 1)[k] * fx;
                            expected[k] = int(std::lround(top * (1 - fy) + bottom * fy));
                        }
                    }
                    ++c.imagePixels;
                }
                ++c.checked;
                const QRgb got = frame.pixel(geometry.left + x, geometry.top + y);
                const int g[3] = {qRed(got), qGreen(got), qBlue(got)};
                bool ok = true;
                for (int k = 0; k < 3; ++k)
                    ok = ok && std::abs(g[k] - expected[k]) <= tolerance;
                if (!ok) {
                    if (c.mismatches == 0) {
                        std::ostringstream m;
                        m << "first mismatch at (" << x << ", " << y << "): (" << g[0] << ", " << g[1] << ", " << g[2]
                          << "), expected (" << expected[0] << ", " << expected[1] << ", " << expected[2]
                          << ") at zoom " << zoom << ", level " << level;
                        c.first = m.str();
                    }
                    ++c.mismatches;
                }
            }
        return c;
    }

    void expectView(const DPoint& pivot, double zoom, int tolerance) { expectView(photo.pixels, pivot, zoom, tolerance); }
    void expectView(const Pixels& source, const DPoint& pivot, double zoom, int tolerance)
    {
        SCOPED_TRACE(::testing::Message() << "zoom " << zoom << ", pivot " << pivot.x << ", " << pivot.y);
        view(pivot, zoom);
        if (::testing::Test::HasFatalFailure())
            return;
        // The zoom is kept to six decimals.
        EXPECT_NEAR(viewport->ImageZoom(), zoom, 1e-6);
        const Comparison c = compare(source, tolerance);
        // At least half of the pixels the image covers were compared.
        const double covered = std::min(double(viewport->Geometry().area()),
                                        zoom * zoom * double(pyramid->size().w) * pyramid->size().h);
        EXPECT_GT(c.imagePixels, covered / 2) << "too little of the image was compared";
        EXPECT_EQ(c.mismatches, 0) << c.mismatches << " of " << c.checked << " pixels differ; " << c.first;
    }

    std::unique_ptr<ShownGPUWidget> shown;
    std::unique_ptr<FastViewport> ownViewport;
    std::unique_ptr<ImageWindow> window;
    GPUWidget* gpu = nullptr;
    FastViewport* viewport = nullptr;
    std::unique_ptr<DataPyramid> pyramid;
    Photo photo;
    QImage frame;
    bool toggle = false;
    QMetaObject::Connection preClear, readBack;
};

TEST_F(ViewEndToEnd, PhotoAtOneToOneShowsEverySourcePixelWhilePanning)
{
    show(photo.plane);
    for (const DPoint& pivot : {DPoint(160, 120), DPoint(256, 256), DPoint(351.5, 391.25), DPoint(200, 400)})
        expectView(pivot, 1.0, 0);
}

TEST_F(ViewEndToEnd, PhotoMagnifiedShowsEachSourcePixelAsABlock)
{
    show(photo.plane);
    for (const DPoint& pivot : {DPoint(100, 100), DPoint(257.3, 300.9), DPoint(500, 20)})
        expectView(pivot, 4.0, 0);
    for (const DPoint& pivot : {DPoint(127.9, 128.1), DPoint(400.5, 10.5)})
        expectView(pivot, 32.0, 0);
}

TEST_F(ViewEndToEnd, PhotoReducedShowsThePyramidLevelOfTheZoom)
{
    show(photo.plane);
    // 1/8: level 3 drawn at scale 1, the whole image centred in the view.
    expectView(DPoint(256, 256), 0.125, 0);
    double scale = 0.125;
    EXPECT_EQ(pyramid->levelForScale(scale), 3);
    EXPECT_EQ(imageItem(*viewport, pyramid.get())->Grid().level(), 3);
    // 1/3: level 1 drawn at 2/3 with linear filtering.
    for (const DPoint& pivot : {DPoint(256, 256), DPoint(300, 380)})
        expectView(pivot, 1.0 / 3.0, 2);
    EXPECT_EQ(imageItem(*viewport, pyramid.get())->Grid().level(), 1);
}

TEST_F(ViewEndToEnd, SixteenBitAndFloatPhotosShowWithinOneStep)
{
    for (int type : {int(ElementType::UInt16), int(ElementType::Float)}) {
        SCOPED_TRACE(type == ElementType::UInt16 ? "16-bit" : "float");
        if (pyramid)
            viewport->DisconnectSource(pyramid.get());
        show(widenedPlane(photo.pixels, type));
        expectView(DPoint(256, 256), 1.0, 1);
        expectView(DPoint(300.5, 200.5), 4.0, 1);
    }
}

TEST_F(ViewEndToEnd, ARegionUpdateShowsInTheNextFrame)
{
    show(photo.plane);
    view(DPoint(256, 256), 1.0);
    ASSERT_FALSE(HasFatalFailure());
    const IRect changed(200, 190, 300, 260);
    const uint8_t red[4] = {230, 10, 20, 255};
    pyramid->fill(Region(changed), red, kRGBA8);
    pyramid->commitUpdates();
    for (int y = changed.top; y < changed.bottom; ++y)
        for (int x = changed.left; x < changed.right; ++x)
            std::memcpy(&photo.pixels.rgba[(size_t(y) * 512 + x) * 4], red, 4);
    // One ordinary (partial) frame, then the comparison of the whole view.
    frame = QImage();
    gpu->RenderFrame();
    ASSERT_FALSE(frame.isNull()) << "the update asked for no frame";
    const DPoint offset = viewport->Offset();
    const QRgb inside = frame.pixel(viewport->Geometry().left + int(250 - offset.x),
                                    viewport->Geometry().top + int(220 - offset.y));
    EXPECT_EQ(qRed(inside), 230);
    EXPECT_EQ(qGreen(inside), 10);
    EXPECT_EQ(qBlue(inside), 20);
    EXPECT_TRUE(gridShows(imageItem(*viewport, pyramid.get())->Grid(), changed));
    expectView(DPoint(256, 256), 1.0, 0);
}

// A CMYK photo with its own profile is shown through the transform from
// that profile to the viewport's monitor profile: Little CMS converts the
// same source pixels for the comparison.
TEST_F(ViewEndToEnd, CmykPhotoWithItsProfileShowsThroughTheMonitorTransform)
{
    using namespace Pelor::CMM::Test;
    const CMM::cProfile::ptr_t monitor = viewport->MonitorProfile();
    ASSERT_TRUE(monitor) << "the viewport has no monitor profile";
    QByteArray monitorBytes;
    {
        QBuffer buffer(&monitorBytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(monitor->SaveToDevice(&buffer));
    }
    const QByteArray cmykBytes = makeCmykProfile(2.1);
    const QByteArray srgbBytes = systemProfileBytes("sRGB.icc");
    ASSERT_FALSE(cmykBytes.isEmpty());
    ASSERT_FALSE(srgbBytes.isEmpty());
    CMM::cProfile::ptr_t cmyk(new CMM::cProfile);
    ASSERT_TRUE(cmyk->LoadFromMemory(cmykBytes.constData(), cmykBytes.size()));

    // The photo separated into CMYK, then what the monitor should show of it.
    const size_t n = size_t(photo.pixels.w) * photo.pixels.h;
    std::vector<uint8_t> separated(n * 4);
    LcmsProfile lSrgb = lcmsOpen(srgbBytes), lCmyk = lcmsOpen(cmykBytes), lMonitor = lcmsOpen(monitorBytes);
    ASSERT_TRUE(lSrgb && lCmyk && lMonitor);
    LcmsTransform toCmyk(cmsCreateTransform(lSrgb.get(), TYPE_RGBA_8, lCmyk.get(), TYPE_CMYK_8,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    LcmsTransform toMonitor(cmsCreateTransform(lCmyk.get(), TYPE_CMYK_8, lMonitor.get(), TYPE_RGBA_8,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    ASSERT_TRUE(toCmyk && toMonitor);
    cmsDoTransform(toCmyk.get(), photo.pixels.rgba.data(), separated.data(), cmsUInt32Number(n));
    Pixels shown{photo.pixels.w, photo.pixels.h, std::vector<uint8_t>(n * 4, 255)};
    cmsDoTransform(toMonitor.get(), separated.data(), shown.rgba.data(), cmsUInt32Number(n));

    const PixelFormat format({ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow, ChannelId::Black},
                             ElementType::UInt8);
    PixelPlane plane(format, ISize(photo.pixels.w, photo.pixels.h), PixelPlane::ProfilePtr(cmyk));
    setData(plane, IRect(0, 0, photo.pixels.w, photo.pixels.h), separated.data(), unsigned(photo.pixels.w * 4),
            format);
    show(plane);
    expectView(shown, DPoint(256, 256), 1.0, 2);
    expectView(shown, DPoint(120.5, 400.5), 4.0, 2);
}

// The same view inside an image window: its GPU widget, its main viewport
// laid out beside the scroll bars, panned and zoomed through the window.
class ViewEndToEndInWindow : public ViewEndToEnd {
protected:
    void makeView() override
    {
        Pelor::Test::widgetApplication();
        window = std::make_unique<ImageWindow>();
        window->resize(420, 330);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), Pelor::Test::kEventWaitMs));
        gpu = window->GPUWidget();
        viewport = window->MainViewport();
        ASSERT_TRUE(gpu);
        ASSERT_TRUE(viewport);
        window->SetBackgroundColor(kBackground);
        QApplication::processEvents();
        ASSERT_GT(viewport->Geometry().width(), 100);
        ASSERT_GT(viewport->Geometry().height(), 100);
    }
    void setView(const DPoint& pivot, double zoom) override { window->SetImagePivotZoom(pivot, zoom, false); }
};

TEST_F(ViewEndToEndInWindow, PhotoPannedAndZoomedThroughTheWindow)
{
    show(photo.plane);
    ASSERT_TRUE(window->HasImage());
    EXPECT_EQ(window->BaseImageSize(), ISize(512, 512));
    expectView(DPoint(200, 220), 1.0, 0);
    expectView(DPoint(300.5, 100.5), 4.0, 0);
    expectView(DPoint(256, 256), 0.125, 0);
    expectView(DPoint(256, 300), 1.0 / 3.0, 2);
    expectView(DPoint(64.2, 448.7), 32.0, 0);
}

} // namespace ViewEndToEndGLTestFile
