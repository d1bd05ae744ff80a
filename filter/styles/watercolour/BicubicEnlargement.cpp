// The taps of every output column and row are computed once (the same float
// arithmetic as per sample), then each channel is resampled vertically into
// the intermediate plane and horizontally into the destination bytes.

#include "filter/styles/watercolour/BicubicEnlargement.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/watercolour/KeysCubic.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Watercolor {

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace {

// The source taps of every output index along one axis: the first tap and
// up to four weights (unused ones 0).
struct AxisTaps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // four per output index
};

AxisTaps axisTaps(int outLength, int inLength)
{
    AxisTaps t;
    t.first.resize(size_t(outLength));
    t.count.resize(size_t(outLength));
    t.weights.assign(size_t(outLength) * 4, 0.0f);
    const float q = float(outLength) / float(inLength);
    for (int j = 0; j < outLength; ++j) {
        const float c = std::max(0.0f, (float(j) + 0.5f) / q - 0.5f);
        const int lo = std::max(0, int(c - 1.0f));
        const int hi = std::min(inLength - 1, int(c + 2.0f));
        t.first[size_t(j)] = lo;
        t.count[size_t(j)] = std::max(0, std::min(4, hi - lo + 1));
        for (int l = lo, k = 0; l <= hi && k < 4; ++l, ++k)
            t.weights[size_t(j) * 4 + size_t(k)] = keysCubic(c - float(l));
    }
    return t;
}

// Counts a row; false when the run is cancelled.
bool rowDone(ProgressData* progress)
{
    if (!progress)
        return true;
    if (progress->isCanceled())
        return false;
    progress->step();
    return true;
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

    for (int ch = 0; ch < 3; ++ch) {
        for (int j = 0; j < H; ++j) {
            const size_t lo = size_t(rows.first[size_t(j)]);
            const int n = rows.count[size_t(j)];
            const float* w = &rows.weights[size_t(j) * 4];
            float* m = &mid[size_t(j) * srw];
            for (size_t x = 0; x < srw; ++x) {
                float sum = 0.0f;
                for (int k = 0; k < n; ++k)
                    sum += w[k] * input[((lo + size_t(k)) * srw + x) * 3 + size_t(ch)];
                m[x] = sum;
            }
            if (!rowDone(progress))
                return;
        }
        for (int k = 0; k < H; ++k) {
            const float* m = &mid[size_t(k) * srw];
            uint8_t* out = dst + size_t(k) * sW * 4 + size_t(ch);
            for (size_t x = 0; x < sW; ++x) {
                const float* w = &cols.weights[x * 4];
                const float* src = m + cols.first[x];
                const int n = cols.count[x];
                float sum = 0.0f;
                for (int t = 0; t < n; ++t)
                    sum += w[t] * src[t];
                out[x * 4] = Pelor::Filter::roundToByte(sum);
            }
            if (!rowDone(progress))
                return;
        }
    }
}

} // namespace Watercolor
