// The pastel filter's entry, its stage order with timings, and the preview.

#include "filter/styles/pastel/PastelFilter.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/outline/PlanePreview.h"
#include "filter/styles/pastel/PastelDirections.h"
#include "filter/styles/pastel/PastelProgress.h"
#include "filter/styles/pastel/PastelSmoothing.h"
#include "filter/styles/pastel/PastelStrokes.h"
#include "filter/styles/pastel/PastelTexture.h"
#include "filter/window/BaseCallback.h"
#include "filter/styles/common/ProgressSteps.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Pastel {

using Pelor::Styles::cancelled;

using Pelor::DataStorage::ProgressData;

namespace {

using Clock = std::chrono::steady_clock;


long long milliseconds(Clock::duration d)
{
    return (long long)(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 1000000);
}

// Strokes not longer than the minimum length are not painted, and a stroke
// stops at the first colour step, so on a picture that changes colour at
// every pixel (noise, a fine checkerboard, dense dark detail) almost no
// stroke is painted, short thin ones at best, and the white paper stays: a
// blank or pale page. The canvas's spare lane carries the paper share P each
// pixel still shows (1 at the start, times 1 - a for every dab a of paint).
// Where a pixel shows more paper than paint (P above 1/2, 1 where no stroke
// reached), the paper gives way to the stroke colour by 2 P - 1, as if the
// strokes were laid on a ground of the picture's own colours; every pixel
// that holds at least as much paint as paper keeps what the strokes painted.
void groundUnderSparseStrokes(Planes& planes)
{
    Pelor::Styles::forPixels(planes.pixels(), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            float* c = &planes.canvas[4 * i];
            const float t = 2.0f * c[3] - 1.0f;
            if (!(t > 0.0f))
                continue;
            const float* s = &planes.colour[4 * i];
            for (int k = 0; k < 3; ++k)
                c[k] += t * (s[k] - 1.0f);
        }
    });
}

// Every pixel's red, green and blue set to 255.
void paintWhite(uint8_t* rgba, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = 255;
}

// The stages; false when cancelled.
bool paintPastel(const uint8_t* source, uint8_t* destination, const Pelor::IRect& rect, const PastelParams& params,
                 const Pelor::OutlineList& lines, Pelor::BaseCallback* callback, float diagonal,
                 ProgressData* progress)
{
    const Clock::time_point begin = Clock::now();
    Clock::time_point marks[8];
    marks[0] = begin;

    Planes planes;
    planes.width = rect.width();
    planes.height = rect.height();
    const size_t pixels = planes.pixels();

    planes.colour = Pelor::Styles::filledPlane(4 * pixels, 0.0f); // init
    marks[1] = Clock::now();

    if (!smoothColours(source, planes.width, planes.height, planes.colour.data(), progress)) // transcate
        return false;
    marks[2] = Clock::now();

    std::vector<float> luminance; // Lum/Noise
    {
        StageProgress stage(progress, 0.02, 1);
        startCanvas(planes, luminance);
        if (stage.step())
            return false;
    }
    marks[3] = Clock::now();

    if (!directionField(luminance, rect, lines, planes.angle, progress)) // dirs
        return false;
    marks[4] = Clock::now();

    luminance = {}; // smooth
    smoothTexture(planes, params.noiseSigma);
    if (cancelled(progress))
        return false;
    marks[5] = Clock::now();

    if (callback) { // cb
        paintWhite(destination, pixels);
        callback->ShowBuffer();
    }
    marks[6] = Clock::now();

    applyTextureNoise(planes, params.colorNoise, params.lightening); // noise
    if (cancelled(progress))
        return false;
    marks[7] = Clock::now();

    const StrokeSettings settings = strokeSettings(params, diagonal, planes.width, planes.height);
    StrokeTimes times;
    if (!paintStrokes(planes, settings, callback, destination, progress, times))
        return false;
    if (settings.strokes > 0)
        groundUnderSparseStrokes(planes);
    const Clock::time_point loopEnd = Clock::now();

    writeCanvas(planes, destination);
    for (size_t i = 0; i < pixels; ++i)
        destination[4 * i + 3] = source[4 * i + 3];
    const Clock::time_point end = Clock::now();

    qDebug("Pastel Filter: total %lldms, init %lld, transcate %lld, Lum/Noise %lld, dirs %lld, smooth %lld, cb %lld, "
           "noise %lld, strokes.init %lld, strokes.all %lld (xy %lld, getstroke %lld, paint %lld[-], cb %lld, pd "
           "%lld), out %lld; num = %lld sel = %d(%d)",
           milliseconds(end - begin), milliseconds(marks[1] - marks[0]), milliseconds(marks[2] - marks[1]),
           milliseconds(marks[3] - marks[2]), milliseconds(marks[4] - marks[3]), milliseconds(marks[5] - marks[4]),
           milliseconds(marks[6] - marks[5]), milliseconds(marks[7] - marks[6]),
           milliseconds(times.setup), milliseconds(times.loop), milliseconds(times.start),
           milliseconds(times.grow), milliseconds(times.paint), milliseconds(times.show),
           milliseconds(times.progress), milliseconds(end - loopEnd), (long long)settings.strokes,
           settings.candidates, 30 * settings.candidates);
    return true;
}

} // namespace

bool Filter(Pelor::DataUtils* owner, const PastelParams& params, const uint8_t* source, uint8_t* destination,
            const Pelor::IRect& rect, const Pelor::ISize& fullSize, const Pelor::OutlineList& lines,
            ProgressData* progress, QObject* receiver)
{
    const int width = std::max(rect.width(), 0), height = std::max(rect.height(), 0);
    Pelor::BaseCallback callback(owner, destination, width, height, Pelor::DataStorage::rgba8Format);
    const bool show = receiver && callback.connectReceiver(receiver);
    if (cancelled(progress))
        return false;
    if (width == 0 || height == 0)
        return true;
    if (Pelor::Filter::belowLeastSide(Pelor::Filter::StylePastel, width, height))
        return false;

    const float diagonal = diagonalLength(fullSize.w, fullSize.h);
    return paintPastel(source, destination, rect, limitedPastelParams(params), lines, show ? &callback : nullptr,
                       diagonal, progress);
}

bool FilterPreview(Pelor::DataUtils* owner, const PastelParams& params,
                   const Pelor::DataStorage::PixelPlane& sourcePlane, Pelor::DataStorage::PixelPlane& resultPlane,
                   const Pelor::OutlineList& lines, const Pelor::IRect& rect, ProgressData* progress)
{
    const Pelor::ISize size = sourcePlane.size();
    return Outline::filterPlaneRect(sourcePlane, resultPlane, rect, [&](uint8_t* buffer) {
        return Filter(owner, params, buffer, buffer, rect, size, lines, progress, nullptr);
    });
}

} // namespace Pastel
