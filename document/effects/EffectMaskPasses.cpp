#include "document/effects/EffectMaskPasses.h"

#include "datastorage/blur/ChannelGaussBlur.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/morphology/CircleFilter.h"
#include "document/effects/EffectContour.h"

#include <algorithm>
#include <cmath>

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
    return {EffectRound(-std::cos(a) * d), EffectRound(std::sin(a) * d)};
}

namespace EffectMaskPassesDetail {
namespace {

// Every non-zero element of the region becomes 1.
void hardenMask(const Region& region, DataChannel& mask)
{
    constexpr int kTile = DataChannel::kTileSize;
    const float one = 1.0f;
    for (const IRect& piece : region.rects()) {
        const IRect r = piece.intersected(mask.rect());
        if (r.isEmpty())
            continue;
        for (int ty = r.top / kTile; ty <= (r.bottom - 1) / kTile; ++ty)
            for (int tx = r.left / kTile; tx <= (r.right - 1) / kTile; ++tx) {
                const int tileNum = mask.tileNumber(tx, ty);
                const IRect tileRect = mask.tileRect(tileNum);
                const IRect part = r.intersected(tileRect);
                if (part.isEmpty())
                    continue;
                if (mask.isTileUniform(tileNum)) {
                    float v = 0.0f;
                    mask.tileValue(tileNum, &v);
                    if (v != 0.0f && v != 1.0f)
                        mask.fillRect(part, &one);
                    continue;
                }
                DataChannel::TileReadWrite writer(&mask, tileNum, 0);
                float* data = static_cast<float*>(writer.data());
                if (!data)
                    continue;
                for (int y = part.top; y < part.bottom; ++y) {
                    float* row = data + size_t(y - tileRect.top) * kTile - tileRect.left;
                    for (int x = part.left; x < part.right; ++x)
                        row[x] = row[x] != 0.0f ? 1.0f : 0.0f;
                }
            }
    }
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
    if (e >= 1) {
        EffectMaskPassesDetail::hardenMask(Region(whole), mask);
        const Region grown(whole);
        if (spread >= 1)
            dilateCircle(e, &mask, &mask, &grown, nullptr);
        else
            erodeCircle(e, &mask, &mask, &grown, nullptr);
        if (EffectCancelled(cancel))
            return false;
    }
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
