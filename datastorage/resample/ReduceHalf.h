#pragma once

// Half-size reduction of a channel rectangle: every destination sample comes
// from a 2 x 2 block of source samples (a column or row pair, or a single
// sample, at an odd right or bottom edge). reduceHalfAverage averages the
// block (8 and 16 bits: (a + b + c + d + 2) >> 2; floats in a fixed order of
// additions); reduceHalfPick copies one sample of it, so no new value appears
// (indexed data). A uniform source tile gives its value without being read.
//
// dstRect must be srcRect halved: (left / 2, top / 2, (right + 1) / 2,
// (bottom + 1) / 2). Both channels have one of the four standard element
// types, the same one; srcRect lies inside src and dstRect inside dst.
// Returns false, touching nothing, when any of that does not hold; false
// after a cancellation (the tiles done so far stay written); true otherwise.
// Runs on the calling thread.

#include "app/Geometry.h"

namespace Pelor::DataStorage {

class DataChannel;
class ProgressData;

bool reduceHalfAverage(DataChannel* dst, const DataChannel* src, const IRect& dstRect, const IRect& srcRect,
                       ProgressData* progress);
bool reduceHalfPick(DataChannel* dst, const DataChannel* src, const IRect& dstRect, const IRect& srcRect,
                    ProgressData* progress);

} // namespace Pelor::DataStorage
