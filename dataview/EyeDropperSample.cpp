#include "dataview/EyeDropperSample.h"

#include "cmm/profile/Profile.h"
#include "cmm/values/ColorExchange.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/PlanePyramid.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Pelor::DataView {

namespace EyeDropperSampleDetail {
namespace {

using DataStorage::ChannelSet;
using DataStorage::ColorExchange;
using DataStorage::PixelFormat;

// Channel ids 1..30 of a plane; 1..17 of pyramid levels.
constexpr uint32_t kPlaneIds = 0x7ffffffe;
constexpr uint32_t kLevelIds = 0x3fffe;

// What the read needs of the chosen source.
struct Reader {
    PixelFormat format;           // the source's channels
    CMM::cProfile::ptr_t profile;
    ISize size;                   // the source's size in its own pixels
    int levelShift = 0;           // L for a level of number L
    const DataStorage::PixelPlane* plane = nullptr;
    DataStorage::DataPyramid::Level* level = nullptr;

    void Read(const IRect& r, void* dst, unsigned stride, const PixelFormat& as) const
    {
        if (plane)
            DataStorage::getData(*plane, r, dst, stride, as);
        else if (level)
            level->getData(r, dst, stride, as);
    }
};

// False for a source without levels or size.
bool makeReader(const EyeDropperSource& s, Reader& reader)
{
    if (s.plane) {
        reader.plane = s.plane;
        reader.format = s.plane->pixelFormat(ChannelSet(kPlaneIds));
        reader.profile = CMM::profileOf(s.plane->profile());
        reader.size = s.plane->size();
    } else if (s.pyramid) {
        // A pyramid without levels has nothing to read.
        if (s.pyramid->levelCount() < 1)
            return false;
        DataStorage::DataPyramid::Level& level0 = s.pyramid->level(0);
        reader.level = &level0;
        reader.format = level0.pixelFormat(ChannelSet(kLevelIds));
        reader.profile = CMM::profileOf(s.pyramid->profile());
        reader.size = level0.size();
    } else if (s.level) {
        reader.level = s.level;
        reader.format = s.level->pixelFormat(ChannelSet(kLevelIds));
        reader.profile = CMM::profileOf(s.level->profile());
        reader.size = s.level->size();
        reader.levelShift = std::clamp(s.level->index(), 0, 30);
    } else if (s.planePyramid) {
        if (s.planePyramid->levelCount() < 1)
            return false;
        // Level 0 of a plane pyramid is kept current by its owner, which
        // renders it; it is read as it stands.
        const DataStorage::PixelPlane& plane0 = s.planePyramid->level(0).plane();
        reader.plane = &plane0;
        reader.format = plane0.pixelFormat(ChannelSet(kLevelIds));
        reader.profile = CMM::profileOf(plane0.profile());
        reader.size = plane0.size();
    } else {
        return false;
    }
    return !reader.size.isEmpty() && !reader.format.isEmpty();
}

// floor(v / 2^shift) and ceil(v / 2^shift) in 64 bits.
int64_t shiftDown(int64_t v, int shift)
{
    return v >= 0 ? v >> shift : -((-v + (int64_t(1) << shift) - 1) >> shift);
}

int64_t shiftUp(int64_t v, int shift)
{
    return shiftDown(v + (int64_t(1) << shift) - 1, shift);
}

} // namespace
} // namespace EyeDropperSampleDetail

using namespace EyeDropperSampleDetail;

bool sampleEyeDropper(const EyeDropperSource& source, const ISize& baseImageSize, const IPoint& p, int size,
                      DataStorage::ColorExchange& out, float minAlpha)
{
    if (!source.IsSet())
        return false;
    if (p.x < 0 || p.y < 0 || p.x >= baseImageSize.w || p.y >= baseImageSize.h)
        return false;
    Reader reader;
    if (!makeReader(source, reader))
        return false;

    // The square around p, in 64 bits so that huge sizes cannot overflow.
    const int64_t side = std::max(size, 1);
    const int64_t half = (side - 1) / 2;
    int64_t x0 = int64_t(p.x) - half;
    int64_t y0 = int64_t(p.y) - half;
    int64_t x1 = x0 + side;
    int64_t y1 = y0 + side;
    if (reader.levelShift > 0) {
        x0 = shiftDown(x0, reader.levelShift);
        y0 = shiftDown(y0, reader.levelShift);
        x1 = shiftUp(x1, reader.levelShift);
        y1 = shiftUp(y1, reader.levelShift);
    }
    // Clipped to the source itself: nothing outside it is read.
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, reader.size.w);
    y1 = std::min<int64_t>(y1, reader.size.h);
    if (x1 <= x0 || y1 <= y0)
        return false;
    const IRect r{int(x0), int(y0), int(x1), int(y1)};
    const int64_t n = int64_t(r.width()) * int64_t(r.height());

    ColorExchange v = ColorExchange::fromPixel(reader.format, reader.profile, nullptr);
    const PixelFormat as = v.pixelFormat();
    const int channels = as.count();
    if (channels < 1 || channels > 5)
        return false;
    const bool extraKind = v.colorSpace == 0;
    const int alphaSlot = as.indexOf(DataStorage::ChannelId::Alpha);

    if (n == 1) {
        reader.Read(r, v.values, unsigned(as.pixelSize()), as);
    } else {
        // Row by row through the thread's scratch buffer, so that a large
        // square needs no more than one row of floats.
        const int w = r.width();
        auto* pixels = static_cast<float*>(
            DataStorage::threadLocalBuffer(size_t(w) * size_t(as.pixelSize()), false));
        double sums[5] = {0, 0, 0, 0, 0};
        double alphaSum = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            reader.Read(IRect(r.left, y, r.right, y + 1), pixels, unsigned(w * as.pixelSize()), as);
            for (int i = 0; i < w; ++i) {
                const float* px = pixels + size_t(i) * size_t(channels);
                if (extraKind) {
                    sums[0] += double(px[0]);
                    continue;
                }
                const float a = alphaSlot >= 0 ? px[alphaSlot] : 1.0f;
                if (!(a >= minAlpha))
                    continue;
                for (int k = 0; k < channels; ++k)
                    if (k != alphaSlot)
                        sums[k] += double(px[k]) * double(a);
                alphaSum += double(a);
            }
        }
        if (extraKind) {
            v.values[0] = float(sums[0] / double(n));
        } else if (alphaSum == 0) {
            if (alphaSlot >= 0)
                v.values[alphaSlot] = 0.0f;
            else
                return false;
        } else {
            for (int k = 0; k < channels; ++k)
                if (k != alphaSlot)
                    v.values[k] = float(sums[k] / alphaSum);
            if (alphaSlot >= 0)
                v.values[alphaSlot] = float(alphaSum / double(n));
        }
    }

    if (extraKind) {
        out = v;
        return true;
    }
    if (alphaSlot >= 0) {
        if (!(v.values[alphaSlot] >= minAlpha))
            return false;
        v.values[alphaSlot] = 1.0f;
    }
    out = v;
    return true;
}

} // namespace Pelor::DataView
