#pragma once

// Boxed reduction of one channel by whole-number factors: every destination
// sample is the plain mean of an fx x fy block of source samples (integer
// means rounded half up, float means the single-precision sum divided by the
// count); blocks at the right and bottom borders are cut to the source.
//
// The destination is already of the wanted size, at most
// ceil(source / factor) on each axis, and every sample of it is written. Work
// runs on the job pool, one destination tile per unit; each job reads its
// blocks in bounded strips. Progress: a nested stage of one step per
// destination tile; cancellation stops every job at its next tile.

namespace Pelor::DataStorage {

class DataChannel;
class ProgressData;

// T is unsigned char, unsigned short or float; both channels hold T.
// Throws std::invalid_argument, before anything is written, for factors
// below 1, channels of another type, an empty channel, or a destination
// larger than ceil(source / factor).
template <class T>
void reduceBoxed(const DataChannel* src, DataChannel* dst, int fx, int fy, ProgressData* progress);
// The same for destination rows [top, bottom) only (clipped to the
// destination); the other rows keep what they hold. They read source rows
// fy x top to fy x bottom.
template <class T>
void reduceBoxedRows(const DataChannel* src, DataChannel* dst, int fx, int fy, int top, int bottom,
                     ProgressData* progress);

} // namespace Pelor::DataStorage
