#pragma once

// The process-wide registry of shared uniform tiles: for each element size
// and value that has been asked for, one tile whose 4096 elements all hold
// that value. Every uniform tile of every channel is the registered tile of
// its value. Entries are only added; a registered tile lives until the
// process ends. Each of the five tables (1, 2, 4, 8 and other element sizes)
// has its own reader-writer lock; creation repeats the look-up under the
// exclusive lock, so concurrent first requests get one tile.
//
// A tile handle is a Tile* that holds one owner reference of its tile:
// storing a tile into a handle adds one, replacing it releases the previous.

#include "datastorage/channels/DataChannel.h"

namespace Pelor::DataStorage {

// The handle ends up holding the registered tile of that element size and
// value (null: all-zero bytes), created on the first request.
void getUniformTile(DataChannel::Tile*& handle, int elementSize, const void* value);

// The handle holds a tile known to be uniform; it ends up holding the
// registered tile of the same value, or its own tile becomes the registered
// one when none is registered yet.
void shareUniformTile(DataChannel::Tile*& handle, int elementSize);

} // namespace Pelor::DataStorage
