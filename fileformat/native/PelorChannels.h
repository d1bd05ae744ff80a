#pragma once

// Pixel data of the native format. A plane block holds a channel mask
// (uint32, bit n for channel id n, ids 1..30) and one channel block (id 25)
// per channel in ascending id order, then its directory; a plane of no
// width or height is the empty-plane form: the mask, an int8 element type
// and an empty directory. A channel block is
//
//   uint32 width, uint32 height, int8 element type (-1..-4),
//   uint8 form: 77 ("M") uniform, then the one value in the element type;
//               anything else tiled, then per tile (row-major tile numbers)
//               its pool number as unsigned LEB128.
//
// Tile records are not stored with their channels: they are queued on the
// file structure and written at the end of the file in tile pools (id 30:
// uint8 codec kind, then records `uint16 n, n bytes`), one pool per run of
// records of one codec kind. A record whose n equals the element size holds
// the tile's one value; any other record is the codec's output for the
// tile's 4096 elements. A tile shared by several channels is written once
// (registered by identity) and, on reading, decoded once and shared again.
//
// Read-only older forms: channel blocks without the form byte (id 2; the
// uniform form when the block is exactly 9 + element size bytes) and tile
// pools without the kind byte (id 13, kind 2).
//
// Edge rules of the readers (all FileFormatError):
//  - "Damaged file!": a mask of 0 or with bit 0 or 31 set, fewer channel
//    sub-blocks than mask bits, channels of different sizes in one plane,
//    an element type below -4 or 0, a size above 300000 a side or 2^30
//    pixels, more tile references than bytes left in the block.
//  - "Read error!": a pool number past the indexed records, a codec that
//    delivers fewer than 4096 elements, a short raw value.
//  - A record shared into channels of another element size is decoded again
//    for that size, never shared across sizes.
//  - Channels of user element types (positive codes) keep their uniform
//    values; coded records of such channels decode to zeros. The writers
//    store only standard element types; other channels are left out. A
//    plane block holding such a channel is "Damaged file!": a plane is
//    pixels, and no conversion or composite takes those elements as pixels.
//  - A failure leaves the caller's plane or channel untouched.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "fileformat/native/PelorContainer.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

// Writing; each returns the bytes written (0: no block).
int64_t WritePlaneBlock(PelorFileStruct& structure, const DataStorage::PixelPlane& plane);
int64_t WriteUniformChannel(PelorFileStruct& structure, const DataStorage::DataChannel& channel);
// Registers the channel's tiles with the structure's current codec kind.
int64_t WriteTiledChannel(PelorFileStruct& structure, const DataStorage::DataChannel& channel);
// The uniform form when every element holds one value, else the tiled form.
int64_t WriteChannelBlock(PelorFileStruct& structure, const DataStorage::DataChannel& channel);
// One tile record through the structure's codec.
int64_t WriteTileRecord(PelorFileStruct& structure, const DataStorage::DataChannel& holder);
// Writes every queued tile in tile pools, appending (30, size) per pool.
void WriteTilePool(PelorFileStruct& structure, std::vector<std::pair<uint32_t, uint64_t>>& entries,
                   DataStorage::ProgressData* progress);

// Refuses, as damage in the view, a channel mask that names the index
// channel of a colour-mapped picture: the format keeps no palette (readers
// convert such pictures), so nothing could draw it.
void RefuseIndexChannel(BlockFileStruct& view, uint32_t mask);
// Reading, from the view's current position (plane blocks from 0).
void ReadPlaneBlock(BlockFileStruct& view, BlockReadContext& context, DataStorage::PixelPlane& plane,
                    DataStorage::ProgressData* progress);
void ReadChannelBlock(BlockFileStruct& view, BlockReadContext& context, DataStorage::DataChannel& channel,
                      DataStorage::ProgressData* progress);
void ReadChannelBlockOld(BlockFileStruct& view, BlockReadContext& context, DataStorage::DataChannel& channel,
                         DataStorage::ProgressData* progress);
// The channel of the owner's first sub-block with the current id (with the
// form byte), else of its first sub-block with the older id (without);
// null when neither exists.
DataStorage::DataChannel::shared_ptr_t ReadChannelSubBlock(BlockFileStruct& owner, BlockReadContext& context,
                                                           const BlockDirectory& directory, uint64_t contentBase,
                                                           uint32_t currentId, uint32_t olderId);
// A channel read under the id of a channel of pixels (a layer mask, an alpha
// channel) that holds elements of a size in bytes, the values of parameter
// trees, is another block: "a channel of W × H elements of N bytes, which is
// no <what> (its elements are of 8, 16 or 32 bits, or doubles)". Empty for a
// channel of pixels.
QString NotPixelsWords(const DataStorage::DataChannel& channel, const QString& what);
// Gives tile t of the channel the content of pool record m. Returns the
// damage of a record whose stream fails at its end after the tile's bytes
// (kept as inflated), naming the record; empty when there is none, or the
// record was decoded before.
QString LoadPoolTile(BlockReadContext& context, DataStorage::DataChannel& channel, int tile, uint32_t record);

} // namespace Pelor::Document::FileFormat
