#pragma once

// Tile storage carved out of slabs. A loader makes thousands of tiles in a
// row (a 12-megapixel photo has about 9,000 per load), and one allocation
// per tile cost more than the codec's own work; inside a TileSlabScope the
// tiles that a thread makes take their storage from slabs of a few blocks
// instead.
//
// Each tile still owns its block: the block is given back when the tile is
// freed, and a slab is freed when the last of its blocks is given back,
// whichever thread does it. A tile that outlives its neighbours (shared with
// another plane, a document version or an undo step) keeps its slab alive,
// so a slab holds at most 64 KiB of blocks (16 tiles of 8-bit elements, 8 of
// 16-bit, 4 of 32-bit, 2 of 64-bit). A block that the carving thread gives
// back while the slab is still its current one (a tile found uniform and
// replaced by the shared uniform tile right after it was written) is handed
// out again before the slab's next fresh block. Tiles made outside a scope,
// and tiles of other element sizes, are allocated one by one.

#include <cstdint>

namespace Pelor::DataStorage {

// While an instance lives, the tiles of 1, 2, 4 and 8-byte elements that
// the calling thread makes take their storage from slabs. Scopes nest;
// when the outermost ends, the thread's current slabs are let go (their
// unused blocks are freed with the last tile of the slab).
class TileSlabScope {
public:
    TileSlabScope();
    ~TileSlabScope();
    TileSlabScope(const TileSlabScope&) = delete;
    TileSlabScope& operator=(const TileSlabScope&) = delete;
};

namespace Detail {

struct TileSlab;

// The bytes of one tile block of that element size (4096 elements), aligned
// to 64 bytes, from the thread's current slab; null outside a scope or for
// another element size (slab is then null as well).
uint8_t* takeTileBlock(int elementSize, TileSlab*& slab);
// Gives a block back to its slab; frees the slab with its last block.
void giveTileBlock(TileSlab* slab, uint8_t* block) noexcept;

// The number of slabs alive in the process (for tests).
int liveTileSlabs() noexcept;

} // namespace Detail

} // namespace Pelor::DataStorage
