// The Radiance tone curve per tile and over a plane's colour channels.

#include "fileformat/hdr/HdrCorrection.h"

#include "datastorage/processing/TileDrivers.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document::FileFormat {

float HdrCorrection<-3>::apply(float x) const
{
    float t = x - low;
    // A NaN fails this comparison and becomes 0 before the division, as does every sample below
    // low.
    t = t > 0.0f ? t : 0.0f;
    t = t / range;
    t = t < 1.0f ? t : 1.0f;
    if (!(t == t)) // NaN samples come out as 0
        return 0.0f;
    return exponent == 1.0f ? t : std::pow(t, exponent);
}

void HdrCorrection<-3>::process(void* dst, const void* s1, const int size[2], int)
{
    auto* out = static_cast<float*>(dst);
    const auto* in = static_cast<const float*>(s1);
    // Rows of a taller block lie 64 samples apart even when fewer are used in each; with a single
    // row y stays 0 and the stride has no effect.
    const int stride = size[1] == 1 ? size[0] : 64;
    for (int y = 0; y < size[1]; ++y)
        for (int x = 0; x < size[0]; ++x)
            out[y * stride + x] = apply(in[y * stride + x]);
}

void ApplyHdrCorrection(DataStorage::PixelPlane& plane, float low, float mid, float high, float largest)
{
    float range = high - low;
    double exponent = 1.0;
    if (range > 0.0f) {
        if (mid - low > 0.0f) {
            // With low 0, mid 0.25 and high 1 this is ln 2 / ln 4 = 0.5, and 0.25^0.5 = 0.5. A mid
            // equal to high divides by ln 1 = 0, and one above it turns negative; both fall back
            // to 1.
            exponent = std::log(2.0) / std::log(double(range) / double(mid - low));
            if (!std::isfinite(exponent) || exponent <= 0.0)
                exponent = 1.0;
        }
    } else {
        low = 0.0f;
        range = largest > 0.0f ? largest : 1.0f;
    }
    HdrCorrection<-3> op(low, range, float(exponent));
    for (int id : {DataStorage::ChannelId::Red, DataStorage::ChannelId::Green, DataStorage::ChannelId::Blue}) {
        DataStorage::DataChannel* channel = plane.channelForWrite(id);
        if (!channel)
            continue;
        DataStorage::ProcessingTarget target{channel, DataStorage::Region(plane.rect()), false, 0};
        // Source and target are the same channel, which works because each result depends on its
        // own sample alone.
        DataStorage::runDataProcessing1(&op, target, {channel, IPoint()}, nullptr);
    }
}

} // namespace Pelor::Document::FileFormat
