#pragma once

// The coverage mask of the strokes frame and the vignette, reset before each
// render: a uint16 channel of the picture's size, all 0. A channel of
// another element type is replaced, one of the size is cleared, one of
// another size rebuilt without its content.

#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"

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
