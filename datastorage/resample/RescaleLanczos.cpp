/*
 * Computes normalised three-lobe Lanczos weights for each destination index and passes them,
 * through a filter struct, to the shared separable rescale templates. One entry point reads a
 * pyramid and writes a plane; the other reads a plane and delivers its result to a row sink. Both
 * use the same weight table.
 */
#include "datastorage/resample/RescaleLanczos.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/resample/SeparableRescale.h"

#include <algorithm>
#include <cmath>

namespace Pelor::DataStorage {

namespace {

// The three-lobe Lanczos kernel; pi x in double precision, the rest in
// single precision.
inline float lanczos3(float x)
{
    const float ax = std::fabs(x);
    // The formula below would divide 0 by 0 at the centre, where the kernel's limit is 1.
    if (ax <= 0.000001f)
        return 1.0f;
    if (ax >= 3.0f)
        return 0.0f;
    // With a = pi x this is sin(a)/a times sin(a/3)/(a/3); x = 1.5 gives about -0.135.
    const float a = float(M_PI * double(x));
    return 3.0f * std::sin(a) * std::sin(a / 3.0f) / (a * a);
}

struct LanczosFilter {
    using Taps = LanczosTaps;
    static constexpr bool kSharedIntermediate = true;
    static constexpr const char* kName = "rescaleLanczos";

    static void weights(std::vector<LanczosTaps>& out, int srcSize, int dstSize)
    {
        lanczosWeights(out, srcSize, dstSize);
    }
    static std::unique_ptr<DataPyramid> reducedCopy(const DataPyramid& pyramid, const ISize& size)
    {
        auto copy = std::make_unique<DataPyramid>(pyramid);
        copy->resize(size);
        return copy;
    }
};

} // namespace

// Taps stay one source sample apart at every scale, so the kernel does not widen when reducing.
void lanczosWeights(std::vector<LanczosTaps>& out, int srcSize, int dstSize)
{
    out.resize(size_t(std::max(0, dstSize)));
    for (int i = 0; i < dstSize; ++i) {
        const float p = std::max(0.0f, ((float(i) + 0.5f) * float(srcSize)) / float(dstSize) - 0.5f);
        LanczosTaps& e = out[size_t(i)];
        e.base = int(p);
        const float f = p - float(e.base);
        float sum = 0.0f;
        for (int k = 0; k < 7; ++k) {
            // Tap k stands for source sample base - 3 + k. As f is in [0, 1), tap 0 lies at
            // distance 3 or more and weighs 0.
            e.weight[k] = lanczos3(f + 3.0f - float(k));
            sum += e.weight[k];
        }
        // The raw weights do not sum exactly to 1, which would shift flat areas. At f = 0.5 they
        // sum to about 0.994, and the two middle ones grow from 0.608 to 0.611. This needs the
        // complete sum, hence the second loop.
        for (float& w : e.weight)
            w /= sum;
        // Set when base - 3 or base + 3 falls outside the source; with six samples or fewer, that
        // is every entry.
        e.edge = e.base < 3 || e.base >= srcSize - 3;
    }
}

template <class T, class Source, class Destination>
void rescaleLanczos(const Source* src, Destination* dst, ProgressData* progress, bool clampFloat)
{
    Resample::rescaleSeparable<LanczosFilter, T>(*src, *dst, progress, clampFloat);
}

template void rescaleLanczos<unsigned char, DataPyramid, PixelPlane>(const DataPyramid*, PixelPlane*, ProgressData*,
                                                                     bool);
template void rescaleLanczos<unsigned short, DataPyramid, PixelPlane>(const DataPyramid*, PixelPlane*,
                                                                      ProgressData*, bool);
template void rescaleLanczos<float, DataPyramid, PixelPlane>(const DataPyramid*, PixelPlane*, ProgressData*, bool);

template <class T>
bool rescaleLanczosToRows(const PixelPlane& src, const ISize& dstSize, int rowsPerBand, const RowSink& sink,
                          ProgressData* progress, bool clampFloat)
{
    return Resample::rescaleToRows<LanczosFilter, T>(src, dstSize, rowsPerBand, sink, progress, clampFloat);
}

template bool rescaleLanczosToRows<unsigned char>(const PixelPlane&, const ISize&, int, const RowSink&,
                                                  ProgressData*, bool);
template bool rescaleLanczosToRows<unsigned short>(const PixelPlane&, const ISize&, int, const RowSink&,
                                                   ProgressData*, bool);
template bool rescaleLanczosToRows<float>(const PixelPlane&, const ISize&, int, const RowSink&, ProgressData*,
                                          bool);

} // namespace Pelor::DataStorage
