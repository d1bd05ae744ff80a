#pragma once

// Quarter turn of a plane or of one channel, tile by tile.
//
// For a source of width W and height H the result is H wide and W high:
//   counter-clockwise: destination (X, Y) = source (W - 1 - Y, X)
//   clockwise:         destination (X, Y) = source (Y, H - 1 - X)
// A uniform source channel gives a uniform destination; a destination tile
// whose source area lies in uniform tiles of one value becomes a uniform tile
// without touching pixels; uniform source tiles are written as fills, other
// tiles are copied with rows and columns exchanged.
//
// Progress: rotateChannel90 opens one stage counting one step per destination
// tile (one step for a uniform channel); rotateStorage90 one stage counting
// one step per channel. A cancelled record stops the turn at the next tile;
// the plane is still swapped with its turned copy, whose channels not yet
// turned are empty.

namespace Pelor::DataStorage {

class DataChannel;
class PixelPlane;
class ProgressData;

// Turns the plane in place; its size becomes (height, width). Channels 1..30
// are turned in parallel on the job pool. A plane whose channels differ in
// element type turns none of them: it gets empty channels of the turned size.
void rotateStorage90(bool counterClockwise, PixelPlane& plane, ProgressData* progress);

// Fills `destination`, whose size must be the source's with width and height
// exchanged and whose element type must be the source's (8-bit, 16-bit,
// float or double); std::invalid_argument otherwise, before anything is
// written.
void rotateChannel90(bool counterClockwise, const DataChannel& source, DataChannel& destination,
                     ProgressData* progress);

} // namespace Pelor::DataStorage
