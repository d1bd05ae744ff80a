// The oil filter's pipeline, buffers and output.

#include "filter/styles/oil/OilFilter.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/outline/ToolSupport.h"
#include "datastorage/planes/PixelFormat.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/oil/OilDetailStrokes.h"
#include "filter/styles/oil/OilDirectionField.h"
#include "filter/styles/oil/OilRelief.h"
#include "filter/styles/oil/OilSaturation.h"
#include "filter/styles/oil/OilSmoothing.h"
#include "filter/styles/oil/OilStrokes.h"
#include "filter/styles/outline/PlanePreview.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/window/BaseCallback.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

using Outline::Detail::cancelled;
using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace {

// A plane of the photo's size made without clearing: the workers that fill
// it touch its pages first, instead of this thread clearing some hundred
// megabytes alone before the steps begin.
std::unique_ptr<float[]> unclearedPlane(size_t samples)
{
    // The floats hold no defined value until written, so each step must fill its plane before a
    // later step reads it. Asking for at least one float keeps the allocation from being empty.
    return std::unique_ptr<float[]>(new float[std::max<size_t>(samples, 1)]);
}

// The steps from the float input to the output bytes; false when a step was
// cancelled.
bool paint(Pelor::DataUtils* owner, const OilstrParams& p, const uint8_t* input, uint8_t* output, int w, int h,
           const Pelor::IRect& rect, const Pelor::OutlineList& lines, ProgressData* progress, QObject* receiver)
{
    const size_t pixels = size_t(w) * size_t(h);
    // These two planes swap roles during the smoothing; which one ends as working image and which
    // as canvas is settled only after it.
    const std::unique_ptr<float[]> first = unclearedPlane(pixels * 4);
    const std::unique_ptr<float[]> second = unclearedPlane(pixels * 4);
    Pelor::BaseCallback callback(owner, output, w, h, Pelor::DataStorage::rgba8Format);

    Pelor::Styles::forPixels(pixels, [&](size_t from, size_t to) {
        // The zeros count when simplicity is 0: this plane then becomes the canvas as it is, so
        // the strokes start on black.
        std::fill(first.get() + 4 * from, first.get() + 4 * to, 0.0f);
        for (size_t i = 4 * from; i < 4 * to; ++i)
            second[i] = float(input[i]);
    });
    if (cancelled(progress))
        return false;

    Oil::boostSaturation(second.get(), pixels, p.saturation);
    if (cancelled(progress))
        return false;

    // The order matters: simplifyColours reads its first source from index 1, where the boosted
    // picture lies. Without smoothing, working stays 1 and the same picture serves as the working
    // image.
    float* const images[2] = {first.get(), second.get()};
    int working = 1;
    if (p.simplicity > 0 && !Oil::simplifyColours(images, w, h, p.simplicity, working, progress))
        return false;
    // An odd number of passes swaps the planes. Simplicity 4 gives (12 + 20) / 10 = 3 passes, so
    // working is 0 and the canvas is second; simplicity 1 gives 2 passes and leaves the canvas in
    // first.
    float* canvas = images[1 - working];

    // The direction field fills the three whole.
    const std::unique_ptr<float[]> grey = unclearedPlane(pixels), dirX = unclearedPlane(pixels),
                                   dirY = unclearedPlane(pixels);
    if (!Oil::directionField(images[working], grey.get(), w, h, p.gradientThreshold, lines, rect.left, rect.top,
                             dirX.get(), dirY.get(), progress))
        return false;

    // strokePass zeroes this mask before its first stroke, then marks in it the pixels it paints.
    Pelor::MatrixDynamic<char> painted(w, h);
    const Oil::PaintingPlanes planes{w, h, canvas, images[working], dirX.get(), dirY.get(), painted};
    // One generator with a fixed seed serves both passes in turn. Adding, dropping or reordering a
    // draw in the stroke pass therefore also changes the random numbers the detail strokes get.
    Oil::Random random(0);
    Oil::StrokeDisplay display{output, &callback};
    // Connected before the stroke pass, because that pass shows its white picture at the very
    // start. Without a receiver it gets no display and leaves the output alone.
    if (receiver)
        callback.connectReceiver(receiver);
    if (!Oil::strokePass(planes, p, random, receiver ? &display : nullptr, progress))
        return false;
    // The same factor of three as in the stroke pass: a maxLength of 10 gives 30.
    const float halfLength = 3.0f * float(p.maxLength);
    if (!Oil::detailPass(planes, halfLength, p.microdetails, random, progress))
        return false;
    // The direction field's grey plane has served its purpose by now, so the relief reuses it for
    // the heights of the painted canvas.
    if (!Oil::applyRelief(canvas, grey.get(), w, h, p.relief, progress))
        return false;

    Pelor::Styles::forPixels(pixels, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            // The relief can push a channel outside 0 to 255, so the clamping in the rounding is
            // needed here.
            for (size_t c = 0; c < 3; ++c)
                output[i * 4 + c] = Pelor::Filter::roundToByte(canvas[i * 4 + c]);
            // With one buffer for input and output this still finds the original alpha, since the
            // stroke pass writes only R, G and B of its intermediate pictures.
            output[i * 4 + 3] = input[i * 4 + 3];
        }
    });
    return true;
}

} // namespace

bool FilterOilstr(Pelor::DataUtils* owner, const OilstrParams& params, const uint8_t* input, uint8_t* output,
                  const Pelor::IRect& rect, const Pelor::OutlineList& lines, ProgressData* progress,
                  QObject* receiver)
{
    // Subtracting in 64 bits cannot overflow: left -2000000000 and right 2000000000 give
    // 4000000000, which the INT_MAX test below refuses before the sizes are narrowed to int.
    const int64_t w = int64_t(rect.right) - int64_t(rect.left);
    const int64_t h = int64_t(rect.bottom) - int64_t(rect.top);
    qWarning("FilterOilstr(): calcRect = [(%d, %d),(%lld x %lld)]\n", rect.left, rect.top, (long long)w,
             (long long)h);
    // An empty rectangle has nothing to paint (and no column or row for the
    // random start points).
    if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX)
        return false;
    if (Pelor::Filter::belowLeastSide(Pelor::Filter::StyleOil, int(w), int(h)))
        return false;
    // The caller's record is const, so the limits are applied to a copy, and each step of the
    // pipeline reads that copy.
    OilstrParams p = params;
    p.clamp();
    {
        ProgressStage stage(progress);
        paint(owner, p, input, output, int(w), int(h), rect, lines, progress, receiver);
        qWarning("FO.12\n");
    }
    qWarning("FilterOilstr(): exit\n");
    // Taken from the cancel flag, not from paint's result, so a flag raised as late as the final
    // rounding also gives false.
    return !cancelled(progress);
}

bool previewOilstr(Pelor::DataUtils* owner, const OilstrParams& params, const Pelor::DataStorage::PixelPlane& source,
                   Pelor::DataStorage::PixelPlane& result, const Pelor::OutlineList& lines, const Pelor::IRect& rect,
                   ProgressData* progress)
{
    return Outline::filterPlaneRect(source, result, rect, [&](uint8_t* buffer) {
        // Painting in place works because the pixels are turned into floats first; the null
        // receiver keeps intermediate pictures out of the buffer.
        return FilterOilstr(owner, params, buffer, buffer, rect, lines, progress, nullptr);
    });
}
