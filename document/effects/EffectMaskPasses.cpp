#include "document/effects/EffectMaskPasses.h"

#include "datastorage/blur/ChannelGaussBlur.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "document/effects/EffectContour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Pelor::Document {

using namespace DataStorage;

int EffectRound(double v)
{
    if (!std::isfinite(v))
        return 0;
    v = std::clamp(v, -2147483520.0, 2147483520.0);
    return int(v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

int BlurExtent(int size)
{
    return EffectRound(1.2 * double(std::clamp(size, 0, kEffectMaxSize)) + 0.5);
}

IPoint EffectOffset(int angle, int distance)
{
    const double a = double(angle) * 0.017453292519943295;
    const double d = double(std::clamp(distance, -kEffectMaxDistance, kEffectMaxDistance));
    // Halves go away from zero: the products are taken to the nearest
    // billionth first, so that an exact half (distance 5 at 120 degrees is
    // 2.5 across) is not a hair below it in double precision (-cos of 120
    // degrees times 5 is 2.4999999999999996, which would give 2 where the
    // editor puts the shadow 3 pixels across).
    const auto nearestBillionth = [](double v) { return std::round(v * 1e9) / 1e9; };
    return {EffectRound(nearestBillionth(-std::cos(a) * d)), EffectRound(nearestBillionth(std::sin(a) * d))};
}

namespace EffectMaskPassesDetail {
namespace {

// The hard mask (every non-zero sample counts as 1) grown (spread) or
// shrunk (choke) by the true disc of radius e, exactly, at a cost that does
// not grow with e. Each column's vertical distance to its nearest sample of
// the other kind (capped at e + 1) comes from one pass down and one up; a
// sample at vertical distance g in a column x' covers the row's samples
// within floor(sqrt(e^2 - g^2)) of x', and one sweep along the row each way
// finds whether any covers a sample. Beyond the mask nothing counts (its
// edge samples repeated would never be nearer than the edge itself). False
// when cancelled (the mask then unchanged or fully written).
bool discThreshold(DataChannel& mask, int e, bool grow, int* cancel)
{
    const IRect whole = mask.rect();
    const int w = whole.width(), h = whole.height();
    if (w <= 0 || h <= 0 || e < 1)
        return true;
    constexpr int kBand = 64;
    const uint16_t cap = uint16_t(e + 1);
    std::vector<uint16_t> g(size_t(w) * size_t(h));
    std::vector<float> band(size_t(w) * kBand);
    for (int y0 = 0; y0 < h; y0 += kBand) {
        if (EffectCancelled(cancel))
            return false;
        const int rows = std::min(kBand, h - y0);
        getData(mask, IRect(whole.left, whole.top + y0, whole.right, whole.top + y0 + rows), band.data(),
                unsigned(w * sizeof(float)), CopyThreads::Caller);
        for (int r = 0; r < rows; ++r) {
            const float* in = band.data() + size_t(r) * w;
            uint16_t* row = g.data() + size_t(y0 + r) * w;
            const uint16_t* above = y0 + r > 0 ? row - w : nullptr;
            for (int x = 0; x < w; ++x) {
                const bool feature = grow ? in[x] != 0.0f : in[x] == 0.0f;
                row[x] = feature ? uint16_t(0) : above ? std::min<uint16_t>(uint16_t(above[x] + 1), cap) : cap;
            }
        }
    }
    for (int y = h - 2; y >= 0; --y) {
        uint16_t* row = g.data() + size_t(y) * w;
        const uint16_t* below = row + w;
        for (int x = 0; x < w; ++x)
            row[x] = std::min<uint16_t>(row[x], uint16_t(below[x] + 1));
    }
    // The half-widths: the largest k with k^2 + g^2 <= e^2.
    std::vector<int> half(size_t(e) + 1);
    for (int v = 0; v <= e; ++v) {
        const int64_t room = int64_t(e) * e - int64_t(v) * v;
        int k = int(std::sqrt(double(room)));
        while (int64_t(k + 1) * (k + 1) <= room)
            ++k;
        while (int64_t(k) * k > room)
            --k;
        half[size_t(v)] = k;
    }
    const float inside = grow ? 1.0f : 0.0f, outside = grow ? 0.0f : 1.0f;
    for (int y0 = 0; y0 < h; y0 += kBand) {
        if (EffectCancelled(cancel))
            return false;
        const int rows = std::min(kBand, h - y0);
        for (int r = 0; r < rows; ++r) {
            const uint16_t* row = g.data() + size_t(y0 + r) * w;
            float* out = band.data() + size_t(r) * w;
            int reach = -1;
            for (int x = 0; x < w; ++x) {
                if (row[x] <= e)
                    reach = std::max(reach, x + half[row[x]]);
                out[x] = reach >= x ? inside : outside;
            }
            int from = w;
            for (int x = w - 1; x >= 0; --x) {
                if (row[x] <= e)
                    from = std::min(from, x - half[row[x]]);
                if (from <= x)
                    out[x] = inside;
            }
        }
        setData(mask, IRect(whole.left, whole.top + y0, whole.right, whole.top + y0 + rows), band.data(),
                unsigned(w * sizeof(float)), CopyThreads::Caller);
    }
    return true;
}

} // namespace
} // namespace EffectMaskPassesDetail

bool SpreadAndBlur(int size, int spread, int choke, Region& region, DataChannel& mask, int* cancel)
{
    if (spread >= 1 && choke >= 1)
        return false;
    if (mask.elementType() != ElementType::Float)
        return false;
    size = std::clamp(size, 0, kEffectMaxSize);
    spread = std::clamp(spread, 0, 100);
    choke = std::clamp(choke, 0, 100);
    const int p = spread >= 1 ? spread : choke;
    const float ef = float(p) / 100.0f * float(size);
    const int e = int(ef >= 0.0f ? std::trunc(ef + 0.5f) : std::trunc(ef - 0.5f));
    // Hardened and spread over the whole mask, and blurred from its corner:
    // the blur reads beyond the region and keeps running sums from where it
    // starts, so only then does a region give the samples a larger one gives
    // there.
    const IRect whole = mask.rect();
    if (e >= 1 && !EffectMaskPassesDetail::discThreshold(mask, e, spread >= 1, cancel))
        return false;
    const int rest = size - std::max(e, 0);
    if (rest < 1)
        return true;
    const float s = std::max(1.0f, float(rest) / 2.5f);
    const float sigma[2] = {s, s};
    const IRect part = region.boundingRect();
    gaussianBlurChannel<float>(&mask, &mask, sigma, IRect(whole.left, whole.top, part.right, part.bottom), whole,
                               nullptr, true);
    return !EffectCancelled(cancel);
}

} // namespace Pelor::Document
