// The taps of every output column and row are computed once (the same float
// arithmetic as per sample), then each channel is resampled vertically into
// the intermediate plane and horizontally into the destination bytes. Taps
// of weight 0 add nothing, so every sum runs over four taps.

#include "filter/styles/watercolour/BicubicEnlargement.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/watercolour/KeysCubic.h"
#include "filter/styles/common/StyleJobs.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Watercolor {

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace {

// The four source taps of every output index along one axis: indices
// trunc(c) - 1 .. trunc(c) + 2 clamped to the source, weights K(c - l).
struct AxisTaps {
    std::vector<int> index;     // four per output index
    std::vector<float> weights; // four per output index
};

AxisTaps axisTaps(int outLength, int inLength)
{
    AxisTaps t;
    t.index.resize(size_t(outLength) * 4);
    t.weights.resize(size_t(outLength) * 4);
    const float q = float(outLength) / float(inLength);
    for (int j = 0; j < outLength; ++j) {
        const float c = std::max(0.0f, (float(j) + 0.5f) / q - 0.5f);
        const int first = int(c) - 1;
        for (int k = 0; k < 4; ++k) {
            const int l = first + k;
            t.index[size_t(j) * 4 + size_t(k)] = std::clamp(l, 0, inLength - 1);
            t.weights[size_t(j) * 4 + size_t(k)] = keysCubic(c - float(l));
        }
    }
    return t;
}

} // namespace

void enlargeBicubic(int rw, int rh, const float* input, int W, int H, uint8_t* dst, ProgressData* progress)
{
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(6 * H);
    if (rw < 1 || rh < 1 || W < 1 || H < 1 || !input || !dst)
        return;
    const AxisTaps rows = axisTaps(H, rh), cols = axisTaps(W, rw);
    const size_t srw = size_t(rw), sW = size_t(W);
    std::vector<float> mid(srw * size_t(H), 0.0f);

    const int midBand = Pelor::Styles::bandRows(int64_t(rw) * 4), outBand = Pelor::Styles::bandRows(int64_t(W) * 4);
    for (int ch = 0; ch < 3; ++ch) {
        const bool down = Pelor::Styles::forRowsCounted(H, midBand, progress, [&](int j) {
            const int* l = &rows.index[size_t(j) * 4];
            const float* w = &rows.weights[size_t(j) * 4];
            const float* r0 = input + size_t(l[0]) * srw * 3 + size_t(ch);
            const float* r1 = input + size_t(l[1]) * srw * 3 + size_t(ch);
            const float* r2 = input + size_t(l[2]) * srw * 3 + size_t(ch);
            const float* r3 = input + size_t(l[3]) * srw * 3 + size_t(ch);
            float* m = &mid[size_t(j) * srw];
            for (size_t x = 0; x < srw; ++x) {
                float sum = 0.0f;
                sum += w[0] * r0[3 * x];
                sum += w[1] * r1[3 * x];
                sum += w[2] * r2[3 * x];
                sum += w[3] * r3[3 * x];
                m[x] = sum;
            }
        });
        if (!down)
            return;
        const bool across = Pelor::Styles::forRowsCounted(H, outBand, progress, [&](int k) {
            const float* m = &mid[size_t(k) * srw];
            uint8_t* out = dst + size_t(k) * sW * 4 + size_t(ch);
            for (size_t x = 0; x < sW; ++x) {
                const int* l = &cols.index[x * 4];
                const float* w = &cols.weights[x * 4];
                float sum = 0.0f;
                sum += w[0] * m[l[0]];
                sum += w[1] * m[l[1]];
                sum += w[2] * m[l[2]];
                sum += w[3] * m[l[3]];
                out[x * 4] = Pelor::Filter::roundToByte(sum);
            }
        });
        if (!across)
            return;
    }
}

} // namespace Watercolor
