// The image view drawing a 12 MP (4000 x 3000) 8-bit RGBA pyramid into a
// 1920 x 1080 GPU widget (OpenGL through the X server named by DISPLAY; Mesa
// llvmpipe under Xvfb), beside plain OpenGL doing the same frames in the same
// window:
//   pan <zoom> warm/<impl>: one frame per iteration after a 16-pixel pan
//     step, the textures of the cells already in view kept (only the cells
//     that scroll in are uploaded). At 1/4 the whole image fits the view, so
//     each frame redraws all of it instead of panning.
//   pan <zoom> cold/<impl>: from no uploaded texture to a complete view, per
//     iteration (every frame it takes within the upload budget counted).
//   region update/<impl>: from the change of a 512 x 512 region of the
//     pyramid (filled and announced) to the frame that shows all of it; the
//     "frames" counter gives the frames that took.
// <impl> "Pelor" is the fast viewport with the pyramid as its base image,
// drawn by its virtual image through the texture grid cache and render
// scheme 0. The peer
// "glTexSubImage" uploads with glTexSubImage2D and draws one textured quad
// with glDrawArrays: cold, the visible part of the level each frame; warm,
// the whole level once, then only the quad; a region update uploads the
// region into the resident texture. The "fps" counter is frames (or complete
// views) per second.
//
// Without an X server or a usable OpenGL context every case reports an
// error state and no time.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/gpu/ViewImageSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>

#include <GL/gl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ViewBenchFile {
namespace {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::GPU;
using Pelor::GPU::Test::gridShows;
using Pelor::GPU::Test::imageItem;
using Pelor::GPU::Test::pendingCells;

constexpr int kImageW = 4000;
constexpr int kImageH = 3000;
constexpr int kViewW = 1920;
constexpr int kViewH = 1080;
constexpr int kPanStep = 16;
constexpr int kRegion = 512;
// Frames allowed for a complete view or a region update before the case
// reports an error.
constexpr int kMaxFrames = 200;

const PixelFormat kRGBA({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);

// One level of the image as R, G, B, A bytes.
struct LevelPixels {
    int w = 0, h = 0;
    std::vector<uint8_t> bytes;
};

// A photo-like picture: smooth gradients with fine texture, no flat cells.
LevelPixels makePicture()
{
    LevelPixels p{kImageW, kImageH, std::vector<uint8_t>(size_t(kImageW) * kImageH * 4)};
    uint32_t noise = 12345;
    for (int y = 0; y < kImageH; ++y)
        for (int x = 0; x < kImageW; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* d = &p.bytes[(size_t(y) * kImageW + x) * 4];
            d[0] = uint8_t((x * 255 / kImageW + (noise >> 28)) & 0xFF);
            d[1] = uint8_t((y * 255 / kImageH + (noise >> 24 & 15)) & 0xFF);
            d[2] = uint8_t(((x + y) / 23 + (noise >> 20 & 15)) & 0xFF);
            d[3] = 255;
        }
    return p;
}

// Two halvings by 2 x 2 means: what the peer draws at 1/4.
LevelPixels halve(const LevelPixels& in)
{
    LevelPixels out{(in.w + 1) / 2, (in.h + 1) / 2, {}};
    out.bytes.resize(size_t(out.w) * out.h * 4);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int sx = std::min(2 * x + dx, in.w - 1), sy = std::min(2 * y + dy, in.h - 1);
                        sum += in.bytes[(size_t(sy) * in.w + sx) * 4 + c];
                    }
                out.bytes[(size_t(y) * out.w + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
    return out;
}

// Whether the X server of a local display (":N" or ":N.S") accepts a
// connection; Qt ends the process when it cannot reach the display, so the
// benchmark asks first. Other display names are left to Qt.
bool displayReachable(const QByteArray& display)
{
    if (!display.startsWith(':'))
        return true;
    bool ok = false;
    const int number = display.mid(1).split('.').value(0).toInt(&ok);
    if (!ok)
        return false;
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return reached;
}

// The application, the shown widget and the image, made once.
struct Scene {
    std::string error;
    std::unique_ptr<GPUWidget> widget;
    LevelPixels level0, level2;
    std::unique_ptr<DataPyramid> pyramid;

    bool ready() const { return error.empty(); }
};

Scene& scene()
{
    static Scene* s = [] {
        auto* scene = new Scene;
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            scene->error = "no X server (DISPLAY is not set): no OpenGL";
            return scene;
        }
        if (!displayReachable(qgetenv("DISPLAY"))) {
            scene->error = "the X server of DISPLAY does not answer: no OpenGL";
            return scene;
        }
        QLoggingCategory::setFilterRules(QStringLiteral("lib.cmm.critical=false"));
        static int argc = 1;
        static char name[] = "bench_dataview_view";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        scene->widget = std::make_unique<GPUWidget>();
        scene->widget->resize(kViewW, kViewH);
        scene->widget->show();
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 5000 &&
               !(scene->widget->windowHandle() && scene->widget->windowHandle()->isExposed()))
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::processEvents();
        if (!scene->widget->windowHandle() || !scene->widget->windowHandle()->isExposed()) {
            scene->error = "the GPU widget was not exposed";
            return scene;
        }
        if (!scene->widget->IsGPUReady()) {
            scene->error = "no usable OpenGL context";
            return scene;
        }
        if (scene->widget->DevicePixelSize() != QSize(kViewW, kViewH)) {
            scene->error = "the screen is smaller than 1920 x 1080";
            return scene;
        }
        scene->level0 = makePicture();
        scene->level2 = halve(halve(scene->level0));
        PixelPlane plane(kRGBA, ISize(kImageW, kImageH), PixelPlane::ProfilePtr());
        setData(plane, IRect(0, 0, kImageW, kImageH), scene->level0.bytes.data(), unsigned(kImageW * 4), kRGBA);
        scene->pyramid = std::make_unique<DataPyramid>(plane);
        scene->pyramid->commitUpdates();
        return scene;
    }();
    return *s;
}

// The pivot of pan frame n: back and forth along a diagonal that keeps the
// view inside the image.
DPoint panPivot(int64_t n, double zoom)
{
    const double halfW = kViewW / 2.0 / zoom, halfH = kViewH / 2.0 / zoom;
    const double spanX = kImageW - 2 * halfW - 2, spanY = kImageH - 2 * halfH - 2;
    const double travel = double(n) * kPanStep / zoom;
    // An axis the image does not fill stays centred.
    auto fold = [](double t, double span, double half, double full) {
        if (span <= 0)
            return full / 2;
        const double m = std::fmod(t, 2 * span);
        return half + 1 + (m < span ? m : 2 * span - m);
    };
    return DPoint(fold(travel, spanX, halfW, kImageW), fold(travel * 0.5, spanY, halfH, kImageH));
}

// Renders one frame and checks nine pixels of it against the image level
// drawn at that zoom (level 0 at 1, level 2 at 1/4): the frames timed are
// frames that show the image. offset: the view's offset (v = zoom * p -
// offset) in viewport pixels.
bool frameShowsImage(Scene& s, double zoom, const DPoint& offset)
{
    QImage frame;
    auto c = QObject::connect(s.widget.get(), &GPUWidget::PaintGPU, [&] {
        frame = QImage(kViewW, kViewH, QImage::Format_RGBA8888);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kViewW, kViewH, GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
        frame = frame.mirrored();
    });
    s.widget->RenderFrame();
    QObject::disconnect(c);
    if (frame.isNull())
        return false;
    const LevelPixels& level = zoom < 0.5 ? s.level2 : s.level0;
    const double scale = zoom < 0.5 ? zoom * 4 : zoom;
    const int tolerance = zoom < 0.5 ? 3 : 0;
    int checked = 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            const int x = kViewW * i / 4 + 3, y = kViewH * j / 4 + 3;
            const int lx = int(std::floor((x + 0.5 + offset.x) / scale)), ly = int(std::floor((y + 0.5 + offset.y) / scale));
            if (lx < 1 || ly < 1 || lx >= level.w - 1 || ly >= level.h - 1)
                continue;
            const uint8_t* p = &level.bytes[(size_t(ly) * level.w + lx) * 4];
            const QRgb got = frame.pixel(x, y);
            if (std::abs(qRed(got) - p[0]) > tolerance || std::abs(qGreen(got) - p[1]) > tolerance ||
                std::abs(qBlue(got) - p[2]) > tolerance)
                return false;
            ++checked;
        }
    return checked > 0;
}

// ---- Ours: the fast viewport -------------------------------------------

class ViewportRig {
public:
    ViewportRig(Scene& s, double zoom) : scene_(s)
    {
        viewport_.SetGPUWidget(s.widget.get());
        viewport_.SetGeometry(IRect(0, 0, kViewW, kViewH));
        viewport_.SetBackgroundColor(QColor(90, 90, 90));
        viewport_.show();
        viewport_.ConnectSource(s.pyramid.get(), DPoint(), 0);
        viewport_.SetImagePivotScale(panPivot(0, zoom), DPoint(zoom, zoom), false);
    }
    ~ViewportRig()
    {
        viewport_.DisconnectAll();
        if (scene_.widget->BeginGPU()) {
            scene_.widget->Cleanup(true);
            scene_.widget->EndGPU();
        }
    }
    bool HasImageItem() const { return imageItem(viewport_, scene_.pyramid.get()) != nullptr; }
    bool Pending() const { return pendingCells(viewport_, scene_.pyramid.get()) != 0; }
    // Renders until nothing is left to upload; the number of frames.
    int Complete()
    {
        int frames = 0;
        do {
            scene_.widget->RenderFrame();
            ++frames;
        } while (Pending() && frames < kMaxFrames);
        return Pending() ? -1 : frames;
    }
    void DropTextures()
    {
        if (!scene_.widget->BeginGPU())
            return;
        if (VirtualImage* item = imageItem(viewport_, scene_.pyramid.get()))
            item->ReleaseGPU(&viewport_);
        scene_.widget->Cleanup(true);
        scene_.widget->EndGPU();
        viewport_.Repaint();
    }
    bool Shows(const IRect& r) const
    {
        const VirtualImage* item = imageItem(viewport_, scene_.pyramid.get());
        return item && gridShows(item->Grid(), r);
    }

    FastViewport viewport_;
    Scene& scene_;
};

// Frames of the whole view: every frame a full redraw (the background
// alternates between two greys) or a pan step.
void PanPelor(benchmark::State& state, double zoom, bool warm)
{
    Scene& s = scene();
    if (!s.ready()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    ViewportRig rig(s, zoom);
    if (!rig.HasImageItem()) {
        state.SkipWithError("the viewport made no image item");
        return;
    }
    if (rig.Complete() < 0) {
        state.SkipWithError("the view never completed its uploads");
        return;
    }
    rig.viewport_.SetBackgroundColor(QColor(92, 90, 90));
    if (!frameShowsImage(s, zoom, rig.viewport_.Offset())) {
        state.SkipWithError("the viewport's frame does not show the image");
        return;
    }
    const bool fits = kImageW * zoom <= kViewW && kImageH * zoom <= kViewH;
    int64_t n = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        ++n;
        if (fits)
            rig.viewport_.SetBackgroundColor(n % 2 ? QColor(91, 91, 91) : QColor(90, 90, 90));
        else
            rig.viewport_.SetImagePivot(panPivot(n, zoom));
        if (warm) {
            s.widget->RenderFrame();
            ++frames;
        } else {
            state.PauseTiming();
            rig.DropTextures();
            state.ResumeTiming();
            const int f = rig.Complete();
            if (f < 0) {
                state.SkipWithError("the view never completed its uploads");
                return;
            }
            frames += f;
        }
    }
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frames"] = benchmark::Counter(double(frames) / double(std::max<int64_t>(n, 1)));
}

void UpdatePelor(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ready()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    ViewportRig rig(s, 1.0);
    const DPoint pivot(kImageW / 2.0, kImageH / 2.0);
    rig.viewport_.SetImagePivot(pivot);
    if (rig.Complete() < 0) {
        state.SkipWithError("the view never completed its uploads");
        return;
    }
    // Not aligned with the 128-pixel cells: 5 x 5 cells change.
    const IRect region(int(pivot.x) - 300, int(pivot.y) - 200, int(pivot.x) - 300 + kRegion,
                       int(pivot.y) - 200 + kRegion);
    int64_t n = 0, frames = 0;
    for (auto _ : state) {
        ++n;
        const uint8_t colour[4] = {uint8_t(n * 37), uint8_t(255 - n * 11), uint8_t(n * 5), 255};
        s.pyramid->fill(Region(region), colour, kRGBA);
        s.pyramid->commitUpdates();
        int f = 0;
        do {
            s.widget->RenderFrame();
            ++f;
        } while (!rig.Shows(region) && f < kMaxFrames);
        if (!rig.Shows(region)) {
            state.SkipWithError("the update was never shown");
            return;
        }
        frames += f;
    }
    state.counters["frames"] = benchmark::Counter(double(frames) / double(std::max<int64_t>(n, 1)));
}

// ---- Peer: glTexSubImage2D and glDrawArrays ------------------------------

class PlainGLRig {
public:
    PlainGLRig(Scene& s, double zoom, bool resident) : scene_(s), resident_(resident)
    {
        level_ = zoom < 0.5 ? &s.level2 : &s.level0;
        scale_ = zoom < 0.5 ? zoom * 4 : zoom;
        zoom_ = zoom;
        test_ = QObject::connect(s.widget.get(), &GPUWidget::TestPaintGPU, [](bool, int* paints, int* present) {
            *paints += 1;
            *present += 1;
        });
        paint_ = QObject::connect(s.widget.get(), &GPUWidget::PaintGPU, [this] { Paint(); });
    }
    ~PlainGLRig()
    {
        QObject::disconnect(test_);
        QObject::disconnect(paint_);
        if (texture_ && scene_.widget->BeginGPU()) {
            glDeleteTextures(1, &texture_);
            scene_.widget->EndGPU();
        }
    }

    void SetPivot(const DPoint& pivot) { pivot_ = pivot; }
    // The view's offset in viewport pixels (v = zoom * p - offset).
    DPoint Offset() const
    {
        return DPoint(std::floor(pivot_.x * zoom_ - kViewW / 2.0), std::floor(pivot_.y * zoom_ - kViewH / 2.0));
    }
    // The next frame uploads this level rectangle into the resident texture.
    void UploadRegion(const IRect& r) { region_ = r; }
    // The source pixels of the next upload come from here (a region update).
    LevelPixels* level_;

    void Paint()
    {
        auto* f = QOpenGLContext::currentContext()->functions();
        f->glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        f->glActiveTexture(GL_TEXTURE0);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, kViewW, kViewH);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kViewW, kViewH, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(90 / 255.f, 90 / 255.f, 90 / 255.f, 1);
        glClear(GL_COLOR_BUFFER_BIT);

        const int texW = resident_ ? 4096 : 2048, texH = resident_ ? 4096 : 2048;
        if (!texture_) {
            glGenTextures(1, &texture_);
            glBindTexture(GL_TEXTURE_2D, texture_);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texW, texH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            if (resident_)
                upload(IRect(0, 0, level_->w, level_->h), 0, 0);
        }
        glBindTexture(GL_TEXTURE_2D, texture_);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

        // v = scale * p - offset on the level, with the image pivot (in
        // level-0 pixels) at the view's centre.
        const double ox = Offset().x;
        const double oy = Offset().y;
        IRect visible(int(std::floor(ox / scale_)), int(std::floor(oy / scale_)),
                      int(std::ceil((ox + kViewW) / scale_)), int(std::ceil((oy + kViewH) / scale_)));
        visible = visible.intersected(IRect(0, 0, level_->w, level_->h));
        if (visible.isEmpty())
            return;
        IRect tex = visible;
        if (resident_) {
            if (!region_.isEmpty()) {
                upload(region_, region_.left, region_.top);
                region_ = IRect();
            }
        } else {
            upload(visible, 0, 0);
            tex = IRect(0, 0, visible.width(), visible.height());
        }
        const float x0 = float(visible.left * scale_ - ox), y0 = float(visible.top * scale_ - oy);
        const float x1 = float(visible.right * scale_ - ox), y1 = float(visible.bottom * scale_ - oy);
        const float s0 = float(tex.left) / texW, t0 = float(tex.top) / texH;
        const float s1 = float(tex.right) / texW, t1 = float(tex.bottom) / texH;
        const GLfloat vertices[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
        const GLfloat coords[8] = {s0, t0, s1, t0, s1, t1, s0, t1};
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, coords);
        glDrawArrays(GL_QUADS, 0, 4);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
    }

private:
    void upload(const IRect& r, int tx, int ty)
    {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, level_->w);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, r.left);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, r.top);
        glTexSubImage2D(GL_TEXTURE_2D, 0, tx, ty, r.width(), r.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                        level_->bytes.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    }

    Scene& scene_;
    bool resident_;
    double scale_ = 1, zoom_ = 1;
    DPoint pivot_;
    IRect region_;
    GLuint texture_ = 0;
    QMetaObject::Connection test_, paint_;
};

void PanPlainGL(benchmark::State& state, double zoom, bool warm)
{
    Scene& s = scene();
    if (!s.ready()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    PlainGLRig rig(s, zoom, warm);
    rig.SetPivot(panPivot(0, zoom));
    s.widget->RenderFrame();
    if (!frameShowsImage(s, zoom, rig.Offset())) {
        state.SkipWithError("the plain OpenGL frame does not show the image");
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        ++n;
        rig.SetPivot(panPivot(n, zoom));
        s.widget->RenderFrame();
    }
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frames"] = benchmark::Counter(1);
}

void UpdatePlainGL(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ready()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    PlainGLRig rig(s, 1.0, true);
    const DPoint pivot(kImageW / 2.0, kImageH / 2.0);
    rig.SetPivot(pivot);
    s.widget->RenderFrame();
    const IRect region(int(pivot.x) - 300, int(pivot.y) - 200, int(pivot.x) - 300 + kRegion,
                       int(pivot.y) - 200 + kRegion);
    // The changed pixels, written into the peer's own copy of the level.
    LevelPixels copy = s.level0;
    rig.level_ = &copy;
    int64_t n = 0;
    for (auto _ : state) {
        ++n;
        const uint8_t colour[4] = {uint8_t(n * 37), uint8_t(255 - n * 11), uint8_t(n * 5), 255};
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x)
                std::memcpy(&copy.bytes[(size_t(y) * copy.w + x) * 4], colour, 4);
        rig.UploadRegion(region);
        s.widget->RenderFrame();
    }
    state.counters["frames"] = benchmark::Counter(1);
}

const int registered = [] {
    struct Zoom {
        const char* name;
        double value;
    };
    for (const Zoom& z : {Zoom{"1", 1.0}, Zoom{"1of4", 0.25}})
        for (bool warm : {true, false}) {
            const std::string op = std::string("pan ") + z.name + (warm ? " warm" : " cold");
            benchmark::RegisterBenchmark((op + "/Pelor").c_str(), PanPelor, z.value, warm)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark((op + "/glTexSubImage").c_str(), PanPlainGL, z.value, warm)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    benchmark::RegisterBenchmark("region update/Pelor", UpdatePelor)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("region update/glTexSubImage", UpdatePlainGL)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return 0;
}();

} // namespace
} // namespace ViewBenchFile
