// The gouache filter's run: stage order and weights, stroke counts and the
// displays.
//
// Weights of the call's stages: smoothing and Lab 0.05 (a step per row and
// per column), texture 0.05, direction 0.05, the two stroke passes 0.8
// shared by their counts, LAB_RGB 0.05 (a step per row).

#include "filter/styles/gouache/GouacheFilter.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelFormat.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/gouache/GouacheCallback.h"
#include "filter/styles/gouache/GouacheColor.h"
#include "filter/styles/gouache/GouacheDirection.h"
#include "filter/styles/gouache/GouacheStrokes.h"
#include "filter/styles/gouache/GouacheTexture.h"
#include "filter/styles/gouache/GouacheTranscate.h"
#include "filter/styles/outline/PlanePreview.h"
#include "filter/styles/common/ProgressSteps.h"
#include "filter/styles/common/StyleJobs.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Gouache {

using Pelor::Styles::cancelled;
using Pelor::Styles::nextStage;

using Pelor::DataStorage::ProgressData;

namespace {



// The planes of one call.
struct Planes {
    explicit Planes(size_t n)
        : sourceL(n), sourceA(n), sourceB(n), canvasL(n, 100.0f), canvasA(n, 0.0f), canvasB(n, 0.0f)
    {
    }
    std::vector<float> sourceL, sourceA, sourceB;
    std::vector<float> canvasL, canvasA, canvasB;
    std::vector<float> noise, theta;
    std::vector<float> paper; // the paper share each pixel still shows
    std::vector<uint8_t> seedMask;
};

// The stroke passes refuse every stroke shorter than its minimum length or
// narrower than its width allows, so where the picture changes colour every
// few pixels (dense dark detail, noise) few strokes or none are laid, thin
// ones at that, and the white paper stays: a dark engine painted as a white
// page with grey streaks. Where a pixel still shows more paper than paint
// (a paper share P above 1/2, 1 where no stroke reached), the paper gives
// way to the smoothed source colour the strokes take theirs from, by
// 2 P - 1: a ground of flat paint under the strokes, in full where none
// came. Every pixel that holds at least as much paint as paper keeps what
// the strokes painted.
void groundUnderSparseStrokes(Planes& p)
{
    Pelor::Styles::forPixels(p.canvasL.size(), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const float t = 2.0f * p.paper[i] - 1.0f;
            if (!(t > 0.0f))
                continue;
            p.canvasL[i] += t * (p.sourceL[i] - 100.0f);
            p.canvasA[i] += t * p.sourceA[i];
            p.canvasB[i] += t * p.sourceB[i];
        }
    });
}

// Everything up to the finished canvas; false when cancelled.
bool paintCanvas(const GouacheParams& params, const uint8_t* source, int W, int H, Planes& p, ProgressData* progress,
                 Pelor::GouacheCallback* callback)
{
    const size_t n = size_t(W) * size_t(H);
    {
        nextStage(progress, 0.05);
        Pelor::DataStorage::ProgressStage stage(progress);
        if (progress)
            progress->setTotal(int(std::min<int64_t>(int64_t(W) + H, INT32_MAX)));
        if (!FilterTranscate(W, H, source, p.sourceL.data(), p.sourceA.data(), p.sourceB.data(), progress))
            return false;
        RGB_LAB(p.sourceL.data(), p.sourceA.data(), p.sourceB.data(), n);
        qWarning("Gouache::Filter(): FilterTranscate() + RGB_LAB() exec\n");
    }

    // A picture too small for one stroke at the densities asked (under 480
    // pixels at the default ones) gets none: the ground alone, laid as
    // everywhere no stroke came, not the white paper.
    const StrokeCounts counts = strokeCounts(params, W, H);
    const int N1 = counts.primary, N2 = counts.spots;
    if (int64_t(N1) + int64_t(N2) <= 0) {
        p.paper.assign(n, 1.0f);
        groundUnderSparseStrokes(p);
        return true;
    }

    Random random(0);
    p.noise.resize(n);
    nextStage(progress, 0.05);
    if (!SmoothingAnisotropic(random, W, H, params.noiseSigmaX, params.noiseSigmaY, params.noiseContrast,
                              p.noise.data(), progress) ||
        cancelled(progress))
        return false;
    qWarning("Gouache::Filter(): SmoothingAnisotropic(Noise) exec\n");

    p.theta.resize(n);
    nextStage(progress, 0.05);
    if (!CreateDirection(W, H, p.sourceL.data(), p.theta.data(), progress) || cancelled(progress))
        return false;
    qWarning("Gouache::Filter(): CreateDirection(Theta) exec\n");

    if (callback)
        callback->showGouacheCanvas(W, H, p.canvasL.data(), p.canvasA.data(), p.canvasB.data());

    p.seedMask.resize(n);
    p.paper.assign(n, 1.0f);
    const StrokePlanes planes{p.sourceL.data(), p.sourceA.data(), p.sourceB.data(), p.canvasL.data(),
                              p.canvasA.data(), p.canvasB.data(), p.theta.data(),   p.noise.data(),
                              p.seedMask.data(), p.paper.data()};
    const double total = double(N1) + double(N2);
    if (N1 > 0) {
        std::fill(p.seedMask.begin(), p.seedMask.end(), uint8_t(0));
        nextStage(progress, double(N1) * 0.8 / total);
        DrawStroke(random, W, H, PatchStroke(params, N1, W, H), planes, progress, callback);
        if (cancelled(progress))
            return false;
        qWarning("Gouache::Filter(): DrawStroke(PatchStroke) exec\n");
    }
    if (N2 > 0) {
        std::fill(p.seedMask.begin(), p.seedMask.end(), uint8_t(0));
        nextStage(progress, double(N2) * 0.8 / total);
        DrawStroke(random, W, H, PatchSpot(params, N2, W, H), planes, progress, callback);
        if (cancelled(progress))
            return false;
        qWarning("Gouache::Filter(): DrawStroke(PatchSpot) exec\n");
    }
    groundUnderSparseStrokes(p);
    return true;
}

} // namespace

StrokeCounts strokeCounts(const GouacheParams& params, int W, int H)
{
    const float f = float(int64_t(std::max(W, 0)) * int64_t(std::max(H, 0))) / 2400000.0f * 100.0f;
    return {Pelor::Filter::truncSaturated(double(float(params.strokeDensity) * f)),
            Pelor::Filter::truncSaturated(double(f * float(params.spotDensity)))};
}

bool Filter(Pelor::DataUtils* owner, const GouacheParams& params, const uint8_t* source, uint8_t* destination,
            const Pelor::ISize& size, ProgressData* progress, QObject* receiver)
{
    const int W = std::max(size.w, 0), H = std::max(size.h, 0);
    Pelor::GouacheCallback callback(owner, destination, W, H, Pelor::DataStorage::rgba8Format);
    const bool display = receiver && callback.connectReceiver(receiver);
    Pelor::DataStorage::ProgressStage stage(progress);
    if (cancelled(progress))
        return false;
    if (W == 0 || H == 0)
        return true;
    if (Pelor::Filter::belowLeastSide(Pelor::Filter::StyleGouache, W, H))
        return false;

    Planes planes(size_t(W) * size_t(H));
    if (!paintCanvas(params, source, W, H, planes, progress, display ? &callback : nullptr) || cancelled(progress))
        return false;

    nextStage(progress, 0.05);
    if (progress)
        progress->setTotal(H);
    LAB_RGB(W, H, planes.canvasL.data(), planes.canvasA.data(), planes.canvasB.data(), source, destination,
            progress);
    qWarning("Gouache::Filter(): LAB_RGB() exec\n");
    return true;
}

} // namespace Gouache

bool previewGouache(Pelor::DataUtils* owner, const GouacheParams& params, const Pelor::DataStorage::PixelPlane& source,
                    Pelor::DataStorage::PixelPlane& output, const Pelor::IRect& rect,
                    Pelor::DataStorage::ProgressData* progress)
{
    const Pelor::ISize size(std::max(rect.width(), 0), std::max(rect.height(), 0));
    return Outline::filterPlaneRect(source, output, rect, [&](uint8_t* buffer) {
        return Gouache::Filter(owner, params, buffer, buffer, size, progress, nullptr);
    });
}
