/*
 * Builds the table of cubic filter weights and hands it, wrapped in a filter struct, to the shared
 * separable rescale templates. The whole-plane and the row-fetching entry points pass the same
 * struct, so both take their weights from bicubicWeights. The templates are defined here, so other
 * files can link only against the element types instantiated below.
 */
#include "datastorage/resample/RescaleBSpline.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/resample/SeparableRescale.h"

#include <cmath>

namespace Pelor::DataStorage {

namespace {

struct CubicFilter {
    using Taps = CubicTaps;
    static constexpr bool kSharedIntermediate = false;
    static constexpr const char* kName = "rescaleBSpline";

    static void weights(std::vector<CubicTaps>& out, int srcSize, int dstSize) { bicubicWeights(out, srcSize, dstSize); }
    static std::unique_ptr<PixelPlane> reducedCopy(const PixelPlane& plane, const ISize& size)
    {
        // Resizing a copy leaves the caller's const plane unchanged.
        auto copy = std::make_unique<PixelPlane>(plane);
        copy->resize(size, false);
        return copy;
    }
};

} // namespace

void bicubicWeights(std::vector<CubicTaps>& out, int srcSize, int dstSize)
{
    out.resize(size_t(std::max(0, dstSize)));
    for (int i = 0; i < dstSize; ++i) {
        // Maps destination centres to source positions: from 4 to 8 samples, index 7 gives 7.5 * 4
        // / 8 - 0.5 = 3.25, so base 3 and t 0.25. Index 0 gives -0.25; without the clamp t would
        // be negative and the first weight no longer 0.
        const float p = std::max(0.0f, ((float(i) + 0.5f) * float(srcSize)) / float(dstSize) - 0.5f);
        CubicTaps& e = out[size_t(i)];
        e.base = int(p);
        const float t = p - float(e.base);
        // At t = 0.5 the weights are 0, -0.09375, 0.59375, 0.59375, -0.09375; they already sum to
        // 1, so no normalising follows.
        for (int k = 0; k < 5; ++k)
            e.weight[k] = Resample::keys(std::fabs(t + 2.0f - float(k)));
        e.edge = e.base < 2 || e.base >= srcSize - 2;
    }
}

template <class T, class Source, class Destination>
void rescaleBSpline(const Source* src, Destination* dst, ProgressData* progress, bool clampFloat)
{
    // Both pointers are dereferenced here, so neither may be null.
    Resample::rescaleSeparable<CubicFilter, T>(*src, *dst, progress, clampFloat);
}

template void rescaleBSpline<unsigned char, PixelPlane, PixelPlane>(const PixelPlane*, PixelPlane*, ProgressData*,
                                                                    bool);
template void rescaleBSpline<unsigned short, PixelPlane, PixelPlane>(const PixelPlane*, PixelPlane*, ProgressData*,
                                                                     bool);
template void rescaleBSpline<float, PixelPlane, PixelPlane>(const PixelPlane*, PixelPlane*, ProgressData*, bool);

template <class T>
bool rescaleBSplineFromRows(const ISize& srcSize, const PixelFormat& fetched, const RowFetch& fetch,
                            int rowsPerFetch, PixelPlane& dst, ProgressData* progress, bool clampFloat)
{
    return Resample::rescaleFromRows<CubicFilter, T>(srcSize, fetched, fetch, rowsPerFetch, dst, progress,
                                                     clampFloat);
}

template bool rescaleBSplineFromRows<unsigned char>(const ISize&, const PixelFormat&, const RowFetch&, int,
                                                    PixelPlane&, ProgressData*, bool);
template bool rescaleBSplineFromRows<unsigned short>(const ISize&, const PixelFormat&, const RowFetch&, int,
                                                     PixelPlane&, ProgressData*, bool);
template bool rescaleBSplineFromRows<float>(const ISize&, const PixelFormat&, const RowFetch&, int, PixelPlane&,
                                            ProgressData*, bool);

} // namespace Pelor::DataStorage
