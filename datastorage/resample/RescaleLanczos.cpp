#include "datastorage/resample/RescaleLanczos.h"

#include <algorithm>
#include <cmath>

namespace Pelor::DataStorage {

namespace {

// The three-lobe Lanczos kernel; pi x in double precision, the rest in
// single precision.
inline float lanczos3(float x)
{
    const float ax = std::fabs(x);
    if (ax <= 0.000001f)
        return 1.0f;
    if (ax >= 3.0f)
        return 0.0f;
    const float a = float(M_PI * double(x));
    return 3.0f * std::sin(a) * std::sin(a / 3.0f) / (a * a);
}

} // namespace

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
            e.weight[k] = lanczos3(f + 3.0f - float(k));
            sum += e.weight[k];
        }
        for (float& w : e.weight)
            w /= sum;
        e.edge = e.base < 3 || e.base >= srcSize - 3;
    }
}

} // namespace Pelor::DataStorage
