// The blend of whole pixels: one walk over the tiles for every colour channel
// and the alpha union, with the normal blend's whole-pixel kernel.

#include "datastorage/blend/BlendPixels.h"

#include "datastorage/blend/NormalBlend.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/processing/AlphaBlend.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/simd/NormalPixelKernels.h"
#include "datastorage/simd/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Pelor::DataStorage {

namespace {

// Sources of a walk: the two alphas, then backdrop and source colour of each
// channel.
constexpr int kBackdropAlpha = 0;
constexpr int kSourceAlpha = 1;
constexpr int kFirstColour = 2;
// Colour channels of one walk: two sources each beside the alphas, one lane
// each beside the alpha's.
constexpr int kChannelsPerWalk = 7;

// Parts of the colour lanes on one compositing path of the normal blend, and
// of the alpha lane on the union path that goes with it, computed together.
template <int T>
class NormalPixelKernel final : public LaneKernel {
public:
    using Blend = DataProcessing_blend<T, T, T, T, T>;

    using Union = DataProcessing_alpha_blend<T, T, T>;

    NormalPixelKernel(const Blend* op, int channels, const Union* alphaOp)
        : op_(op), alphaOp_(alphaOp), channels_(channels)
    {
    }

    int accept(int lanes, const int size[2], const int results[], const int paths[]) const override
    {
        if (lanes < channels_ || !vectorKernelFits(size) || !Simd::hasAVX2())
            return 0;
        const int path = paths[0];
        if (path != int(BlendPath::Opacity) && path != int(BlendPath::ConstAlpha) && path != int(BlendPath::Full))
            return 0;
        for (int c = 0; c < channels_; ++c)
            if (results[c] != 0 || paths[c] != path)
                return 0;
        // The union paths whose source weight is the colour's: a2 x opacity
        // (General), one weighed a2 (UniformSecond), a2 (FullOpacity).
        const int union_ = path == int(BlendPath::Opacity)      ? int(AlphaBlendPath::General)
                           : path == int(BlendPath::ConstAlpha) ? int(AlphaBlendPath::UniformSecond)
                                                                : int(AlphaBlendPath::FullOpacity);
        const bool alpha = alphaOp_ && lanes > channels_ && results[channels_] == 0 && paths[channels_] == union_;
        return channels_ + (alpha ? 1 : 0);
    }

    void compute(int lanes, void* const dst[], const void* const sources[], const int size[2],
                 const int paths[]) override
    {
        const void* x1[kChannelsPerWalk];
        const void* x2[kChannelsPerWalk];
        for (int c = 0; c < channels_; ++c) {
            x1[c] = sources[kFirstColour + 2 * c];
            x2[c] = sources[kFirstColour + 2 * c + 1];
        }
        void* alpha = lanes > channels_ ? dst[channels_] : nullptr;
        const void* a1 = sources[kBackdropAlpha];
        const void* a2 = sources[kSourceAlpha];
        switch (BlendPath(paths[0])) {
        case BlendPath::ConstAlpha: {
            // The union weighs a float source alpha as o x a2, the colour as
            // a2 x o + 0: they differ where that is -0, and then the union
            // runs apart.
            const float w = op_->constSourceWeight(a2);
            if constexpr (T == ElementType::Float) {
                const float q = alphaOp_ ? alphaOp_->clampedOpacity() * *static_cast<const float*>(a2) : w;
                if (alpha && std::signbit(q) != std::signbit(w)) {
                    Simd::NormalPixelFn::composite<T, false>(size, channels_, dst, x1, x2, a1, a2, w, nullptr);
                    alphaOp_->processPath(alpha, a1, a2, size, AlphaBlendPath::UniformSecond);
                    break;
                }
            }
            Simd::NormalPixelFn::composite<T, false>(size, channels_, dst, x1, x2, a1, a2, w, alpha);
            break;
        }
        case BlendPath::Full:
            Simd::NormalPixelFn::composite<T, true>(size, channels_, dst, x1, x2, a1, a2, 1.0f, alpha);
            break;
        default:
            Simd::NormalPixelFn::composite<T, true>(size, channels_, dst, x1, x2, a1, a2, op_->clampedOpacity(),
                                                    alpha);
            break;
        }
    }

private:
    const Blend* op_;
    const Union* alphaOp_;
    int channels_;
};

// The whole-pixel kernel where every colour operation is the normal blend of
// one type T at one opacity, and the alpha operation (when there is one) the
// alpha blend of T at that opacity; else none.
template <int T>
std::unique_ptr<LaneKernel> normalPixelKernelOf(const BlendPixelChannel* channels, int count,
                                                BaseDataProcessing* alphaOp)
{
    using Blend = DataProcessing_blend<T, T, T, T, T>;
    const auto* first = dynamic_cast<const Blend*>(channels[0].op);
    if (!first)
        return nullptr;
    for (int c = 1; c < count; ++c) {
        const auto* op = dynamic_cast<const Blend*>(channels[c].op);
        if (!op || op->clampedOpacity() != first->clampedOpacity())
            return nullptr;
    }
    const auto* alpha = dynamic_cast<const DataProcessing_alpha_blend<T, T, T>*>(alphaOp);
    if (alpha && alpha->clampedOpacity() != first->clampedOpacity())
        alpha = nullptr;
    return std::make_unique<NormalPixelKernel<T>>(first, count, alpha);
}

std::unique_ptr<LaneKernel> normalPixelKernel(const BlendPixelChannel* channels, int count,
                                              BaseDataProcessing* alphaOp)
{
    if (std::unique_ptr<LaneKernel> k = normalPixelKernelOf<ElementType::UInt8>(channels, count, alphaOp))
        return k;
    if (std::unique_ptr<LaneKernel> k = normalPixelKernelOf<ElementType::UInt16>(channels, count, alphaOp))
        return k;
    return normalPixelKernelOf<ElementType::Float>(channels, count, alphaOp);
}

} // namespace

void runBlendPixels(const Region& region, const BlendPixelChannel* channels, int count,
                    const DataChannel* backdropAlpha, const DataChannel* sourceAlpha, IPoint sourceOffset,
                    IPoint alphaOffset, BaseDataProcessing* alphaOp, DataChannel* alpha, ProgressData* progress)
{
    if (!alpha)
        alphaOp = nullptr;
    for (int first = 0; first < count || (first == 0 && alphaOp); first += kChannelsPerWalk) {
        const int n = std::min(count - first, kChannelsPerWalk);
        const bool last = first + n >= count;
        ProcessingSource sources[kFirstColour + 2 * kChannelsPerWalk];
        sources[kBackdropAlpha] = {backdropAlpha, IPoint()};
        sources[kSourceAlpha] = {sourceAlpha, alphaOffset};
        ProcessingLane lanes[kChannelsPerWalk + 1];
        for (int c = 0; c < n; ++c) {
            const BlendPixelChannel& ch = channels[first + c];
            const int x1 = kFirstColour + 2 * c;
            sources[x1] = {ch.backdrop, IPoint()};
            sources[x1 + 1] = {ch.source, sourceOffset};
            lanes[c] = {ch.op, ch.dst, 4, {x1, kBackdropAlpha, x1 + 1, kSourceAlpha}};
        }
        int laneCount = n;
        if (last && alphaOp)
            lanes[laneCount++] = {alphaOp, alpha, 2, {kBackdropAlpha, kSourceAlpha}};
        const std::unique_ptr<LaneKernel> kernel =
            n > 0 ? normalPixelKernel(channels + first, n, last ? alphaOp : nullptr) : nullptr;
        runDataProcessingLanes(region, sources, kFirstColour + 2 * n, lanes, laneCount, kernel.get(), progress);
        if (last)
            break;
    }
}

} // namespace Pelor::DataStorage
