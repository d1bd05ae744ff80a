// A change in the Decoration tab to the updated preview, for each of its
// four steps (adjust, text, canvas, frame): the user's edit in the panel,
// the page's report, its options read back and the preview's
// post-processing of a 1000 x 1000 preview rectangle of a 12 MP painting
// (4000 x 3000; the bottom-right corner, where the signature, the frame
// and the canvas all work), as the window's preview thread runs it. Beside it, the
// post-processing step alone on the same rectangle with the same options.
// Each iteration moves the control between two values, so that the step
// works again each time in both rows (the frame is made anew at the
// picture's size). The difference is what the panel adds to a step.

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/postart/PostArtEngine.h"
#include "filter/postart/PostArtPipeline.h"
#include "filter/postart/panels/PostAdjustUI.h"
#include "filter/postart/panels/PostFrameUI.h"
#include "filter/postart/panels/PostSignUI.h"
#include "filter/postart/panels/PostSurfUI.h"
#include "filter/window/PostArtPage.h"
#include "gui/widgets/PelorParam.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSpinBox>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Pelor::DataStorage;

namespace {

constexpr int W = 4000, H = 3000;
const Pelor::IRect kPreviewRect(3000, 2000, 4000, 3000);

PixelPlane decorationPicture(int seed, const Pelor::IRect& rect)
{
    std::vector<uint8_t> px(size_t(rect.width()) * rect.height() * 4);
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x) {
            uint8_t* p = &px[(size_t(y) * rect.width() + size_t(x)) * 4];
            const double u = double(x + rect.left) / W, v = double(y + rect.top) / H;
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(127.5 + 120 * std::sin(u * (7 + c + seed) + v * (5 - c) + seed));
            p[3] = 255;
        }
    PixelPlane plane(rgba8Format, rect.size());
    setData(plane, plane.rect(), px.data(), unsigned(rect.width()) * 4, rgba8Format);
    return plane;
}

QString decorationTexture(const char* name, int w, int h)
{
    const QString path = QDir::temp().filePath(QString::fromLatin1(name));
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int g = 128 + int(60 * std::sin(x * 0.21) * std::cos(y * 0.13)) + (x * 7 + y * 13) % 23;
            img.setPixel(x, y, qRgb(g, g * 9 / 10, g * 7 / 10));
        }
    img.save(path);
    return QStringLiteral("osfile://") + path;
}

void decorationApplication()
{
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_filter_decoration";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

enum DecorationStep { StepAdjust = 0, StepText = 1, StepCanvas = 2, StepFrame = 3 };

// The step in use, and the panel control the user moves.
PelorParam* prepareStep(PostArtPage& page, int step)
{
    PostArtOptions o;
    switch (step) {
    case StepAdjust:
        o.adjust = {31, 40};
        break;
    case StepText:
        o.sign.use = true;
        o.sign.text = QStringLiteral("A. Painter");
        o.sign.fontSize = 96;
        break;
    case StepCanvas:
        o.surf.use = true;
        o.surf.url = decorationTexture("pelor-bench-decoration-canvas.png", 512, 512);
        break;
    default:
        o.frame.enabled = true;
        o.frame.type = Classic;
        o.frame.classic.textureUrl = decorationTexture("pelor-bench-decoration-frame.png", 600, 120);
        break;
    }
    page.setOptions(o);
    switch (step) {
    case StepAdjust: return page.adjustPanel()->form().adjOpacity;
    case StepText: return page.signPanel()->form().signAlpha;
    case StepCanvas: return page.surfPanel()->form().faceBase;
    default: return page.framePanel()->form().classic.framePanelSize;
    }
}

void userMoves(PelorParam* control, int value)
{
    control->spinBox()->setValue(value);
    control->ParamBoxEndEditing();
}

struct DecorationRun {
    PostArtPage page;
    PelorParam* control = nullptr;
    PixelPlane painting = decorationPicture(1, kPreviewRect);
    int values[2] = {0, 0};
    PostArtOptions options[2];
    bool failed = false;

    explicit DecorationRun(int step)
    {
        page.setPhoto(decorationPicture(2, Pelor::IRect(0, 0, W, H)));
        control = prepareStep(page, step);
        values[0] = control->value();
        values[1] = values[0] > control->spinBox()->minimum() ? values[0] - 1 : values[0] + 1;
        for (int i = 0; i < 2; ++i) {
            userMoves(control, values[i]);
            page.getOptions(options[i]);
        }
    }

    bool preview(const PostArtOptions& o)
    {
        PixelPlane shown(painting);
        const bool ok = PostArtMakePreview(page.previewEngine(), o, kPreviewRect, Pelor::ISize(W, H), shown, nullptr,
                                           nullptr);
        benchmark::DoNotOptimize(shown);
        return ok;
    }
};

void decorationChange(benchmark::State& state)
{
    decorationApplication();
    DecorationRun run(int(state.range(0)));
    // The window's path: the page's report starts the preview with the
    // options read back from the panels.
    QObject::connect(&run.page, &PostArtPage::valueChanged, [&run] {
        PostArtOptions o;
        run.page.getOptions(o);
        run.failed = !run.preview(o) || run.failed;
    });
    int i = 0;
    for (auto _ : state) {
        userMoves(run.control, run.values[i]);
        i ^= 1;
    }
    if (run.failed)
        state.SkipWithError("post-processing failed");
}

void stepAlone(benchmark::State& state)
{
    decorationApplication();
    DecorationRun run(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        if (!run.preview(run.options[i])) {
            state.SkipWithError("post-processing failed");
            break;
        }
        i ^= 1;
    }
}

} // namespace

#define PELOR_DECORATION_ROWS(step, arg)                                                                              \
    BENCHMARK(decorationChange)                                                                                       \
        ->Name("Decoration" step "/Panel/1000x1000of4000x3000")                                                       \
        ->Arg(arg)                                                                                                    \
        ->Unit(benchmark::kMillisecond)                                                                               \
        ->UseRealTime();                                                                                              \
    BENCHMARK(stepAlone)                                                                                              \
        ->Name("Decoration" step "/StepAlone/1000x1000of4000x3000")                                                   \
        ->Arg(arg)                                                                                                    \
        ->Unit(benchmark::kMillisecond)                                                                               \
        ->UseRealTime()

PELOR_DECORATION_ROWS("Adjust", StepAdjust);
PELOR_DECORATION_ROWS("Text", StepText);
PELOR_DECORATION_ROWS("Canvas", StepCanvas);
PELOR_DECORATION_ROWS("Frame", StepFrame);
