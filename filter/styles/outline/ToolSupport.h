#pragma once

// What the outline tools share: the cancel test of an optional progress
// record and the region painting of an optional callback at display rows.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/outline/OutlineCallback.h"

namespace Outline::Detail {

inline bool cancelled(const Pelor::DataStorage::ProgressData* progress)
{
    return progress && progress->isCanceled();
}

// Paints the next regions after a row or column `index` that is a multiple
// of `period`; a period of 0 or less (a picture too small to be worth an
// intermediate display) paints nothing.
inline void showAtPeriod(Pelor::OutlineCallback* callback, int index, int period)
{
    if (callback && period > 0 && index % period == 0)
        callback->paintRegions(false);
}

} // namespace Outline::Detail
