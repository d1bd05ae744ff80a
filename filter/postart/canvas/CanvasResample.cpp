#include "filter/postart/canvas/CanvasResample.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/resample/RescaleBSpline.h"

namespace Pelor::DataStorage {

void rescaleBSpline(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh, ProgressData* progress,
                    bool clampFloat)
{
    if (dw < 1 || dh < 1 || sw < 1 || sh < 1 || !dst || !src)
        return;
    // The buffers go through one-channel grey planes, which the plane
    // rescale reads and writes tile by tile.
    const ChannelSet grey = ChannelSet::of({ChannelId::Gray});
    PixelPlane from(grey, ElementType::UInt8, ISize(sw, sh));
    PixelPlane to(grey, ElementType::UInt8, ISize(dw, dh));
    setData(*from.channelForWrite(ChannelId::Gray), IRect(0, 0, sw, sh), src, unsigned(sw));
    rescaleBSpline<unsigned char>(&from, &to, progress, clampFloat);
    getData(*to.channel(ChannelId::Gray), IRect(0, 0, dw, dh), dst, unsigned(dw));
}

} // namespace Pelor::DataStorage
