#pragma once

// The outputs of the frame engines, reset before each render.
//
// A coverage mask (strokes, vignette) becomes a uint16 channel of the
// picture's size, all 0: a channel of another element type is replaced, one
// of the size cleared, one of another size rebuilt without its content.
//
// A frame plane (classic, pattern) becomes a BGRA8 plane of the picture's
// size, all 0: a plane with 8-bit Blue, Green, Red and Alpha channels is
// cleared (of the size) or resized without its content; any other plane is
// replaced by a new one without colour profile.

#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"

inline void resetFrameMask(Pelor::DataStorage::DataChannel& mask, const Pelor::ISize& size)
{
    using namespace Pelor::DataStorage;
    if (mask.elementType() != ElementType::UInt16) {
        DataChannel fresh(size, ElementType::UInt16);
        mask.swap(fresh);
    } else if (mask.size() == size) {
        mask.fillRect(mask.rect(), nullptr);
    } else {
        mask.resize(size, false);
    }
}

inline void resetFramePlane(Pelor::DataStorage::PixelPlane& plane, const Pelor::ISize& size)
{
    using namespace Pelor::DataStorage;
    const int ids[4] = {ChannelId::Blue, ChannelId::Green, ChannelId::Red, ChannelId::Alpha};
    bool reusable = !plane.size().isEmpty();
    for (int id : ids)
        reusable = reusable && plane.channelType(id) == ElementType::UInt8;
    if (reusable && plane.size() == size) {
        for (int id : ids)
            plane.channelForWrite(id)->fillRect(plane.rect(), nullptr);
    } else if (reusable) {
        plane.resize(size, false);
    } else {
        PixelPlane fresh(PixelFormat::BGRA8(), size);
        plane.swap(fresh);
    }
}
