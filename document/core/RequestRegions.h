#pragma once

// The whole area of a render request, whatever channel group each part of it
// belongs to: the colour-channel region first, then the regions of Alpha,
// Mask, Selection, Extra and VMask added in that order, so that no pixel is
// covered twice. The scene graph's nodes, the layer effects and the
// adjustments render over it.

#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/core/Region.h"

namespace Pelor::Document {

// A new region; the request is not changed.
DataStorage::Region UniteRequestRegions(const DataStorage::ChannelRegions& request);

} // namespace Pelor::Document
