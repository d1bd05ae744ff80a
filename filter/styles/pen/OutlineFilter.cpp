// Pen-and-ink entry: Lab, fixed smoothing, edges, tone, hysteresis, strokes,
// optional blur, and the two-colour composition.

#include "filter/styles/pen/OutlineFilter.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/outline/EdgeDetection.h"
#include "filter/styles/outline/Hysteresis.h"
#include "filter/styles/outline/LabColor.h"
#include "filter/styles/outline/OutlineCallback.h"
#include "filter/styles/outline/PlanePreview.h"
#include "filter/styles/outline/RecursiveGauss.h"
#include "filter/styles/outline/SigmaFilter.h"
#include "filter/styles/outline/StrokeFitting.h"
#include "filter/styles/outline/ToolSupport.h"

#include <algorithm>
#include <vector>

namespace Outline {

// Each pixel depends on its own strength and alpha alone, so the ranges do not affect each other
// and source may equal destination. With strength 51, a black foreground and a white background, h
// is 0.2 and each colour byte becomes 0.8 x 255 = 204.
void composeColors(const ComposeContext& c)
{
    const float fore[3] = {float(c.settings->foreground.red()), float(c.settings->foreground.green()),
                           float(c.settings->foreground.blue())};
    const float back[3] = {float(c.settings->background.red()), float(c.settings->background.green()),
                           float(c.settings->background.blue())};
    Pelor::Styles::forPixels(c.count, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            float h = c.strength[i] / 255.0f;
            h = h > 0.0f ? std::min(1.0f, h) : 0.0f; // NaN counts as no line
            for (int k = 0; k < 3; ++k)
                c.destination[4 * i + size_t(k)] = toChannel8((1.0f - h) * back[k] + h * fore[k]);
            c.destination[4 * i + 3] = c.source[4 * i + 3];
        }
    });
}

bool Filter(Pelor::DataUtils* owner, const OutlineParams& settings, const uint8_t* source, uint8_t* destination,
            const Pelor::ISize& size, Pelor::DataStorage::ProgressData* progress, QObject* receiver)
{
    Pelor::DataStorage::ProgressStage stage(progress);
    // Negative sides become 0, since cast to size_t as they are they would give a huge count. An
    // empty picture skips the least-side test below.
    const int width = std::max(0, size.w), height = std::max(0, size.h);
    const size_t count = size_t(width) * size_t(height);
    if (count > 0 && Pelor::Filter::belowLeastSide(Pelor::Filter::StylePenInk, width, height))
        return false;
    Pelor::OutlineCallback callback(owner, destination, width, height, Pelor::DataStorage::rgba8Format);
    if (receiver)
        callback.connectReceiver(receiver);

    // The total must match the step calls below: 1 each for Lab, smoothing, tone curve,
    // hysteresis, stroke fitting and the final composition, 2 for the edges, and 1 more when the
    // Gaussian runs.
    if (progress)
        progress->setTotal(settings.smoothA > 0 ? 9 : 8);
    // Counts finished work, then tells whether to go on. Callers test it after the stage itself,
    // so a failed stage adds nothing.
    auto step = [&](int n) {
        if (progress)
            progress->stepBy(n);
        return !Detail::cancelled(progress);
    };

    // Photo-sized planes, cleared by the pool rather than by this thread.
    using Pelor::Styles::filledPlane;
    auto lab = filledPlane<float>(3 * count, 0.0f), second = filledPlane<float>(3 * count, 0.0f),
         smoothed = filledPlane<float>(3 * count, 0.0f);
    // The source colours are read only here. Later compositions take just its alpha and write it
    // back unchanged, so an intermediate picture may overwrite a shared buffer without changing
    // the result.
    rgbaToLab(source, count, lab.data());
    if (!step(1))
        return false;
    if (!sigmaFilter(4, 4.0f, width, height, lab.data(), smoothed.data(), second.data(), progress, nullptr) ||
        !step(1))
        return false;
    // The later stages read the smoothed plane, so Lab's memory is released before two more planes
    // are allocated; clear() would keep the capacity. The second plane stays for the Gaussian.
    Pelor::Styles::PlaneVector<float>().swap(lab);

    auto magnitude = filledPlane<float>(count, 0.0f), strength = filledPlane<float>(count, 0.0f);
    // Points at the strength plane, which later stages change in place, so each composition shows
    // its current state.
    const ComposeContext compose{&settings, source, destination, strength.data(), count};
    auto show = [&] {
        if (!receiver)
            return;
        composeColors(compose);
        callback.ShowBuffer();
    };
    const float s2 = settings.sensitivity * settings.sensitivity;
    if (!detectEdges(width, height, smoothed.data(), magnitude.data(), strength.data(), true, settings.detail,
                     s2 * s2, progress, nullptr) ||
        !step(2))
        return false;
    show();
    compressEdges(strength.data(), magnitude.data(), count);
    if (!step(1))
        return false;
    show();
    if (!hysteresis(width, height, strength.data(), progress) || !step(1))
        return false;
    show();
    if (!thickenLines(width, height, strength.data(), magnitude.data(), settings.reg, settings.thickness, progress,
                      nullptr) ||
        !step(1))
        return false;
    show();
    if (settings.smoothA > 0 &&
        (!recursiveGauss(width, height, strength.data(), second.data(), progress, nullptr, settings.smoothA) ||
         !step(1)))
        return false;
    // Needed even after the last show, which does nothing without a receiver and comes before the
    // Gaussian. A cancel seen in the step that follows still returns false.
    composeColors(compose);
    return step(1);
}

bool FilterPreview(Pelor::DataUtils* owner, const OutlineParams& settings,
                   const Pelor::DataStorage::PixelPlane& source, Pelor::DataStorage::PixelPlane& destination,
                   const Pelor::IRect& rect, Pelor::DataStorage::ProgressData* progress)
{
    // The copied rectangle is both source and destination, and without a receiver it is composed
    // only once, at the end.
    return filterPlaneRect(source, destination, rect, [&](uint8_t* buffer) {
        return Filter(owner, settings, buffer, buffer, rect.size(), progress, nullptr);
    });
}

} // namespace Outline
