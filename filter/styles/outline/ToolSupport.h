#pragma once

// What the outline tools share: the cancel test of an optional progress
// record and the region painting of an optional callback at display rows.
//
// The tools' row and column passes run in bands on the job pool
// (filter/styles/common/StyleJobs.h); the region painting, which belongs to
// the calling thread, then follows each pass: as many paintings, in the same
// order, as the rows or columns of the pass call for.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/outline/OutlineCallback.h"

#include <algorithm>
#include <functional>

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

// The region paintings of a pass over indices first .. count - 1 that shows
// after every index that is a multiple of `period`.
inline void showPass(Pelor::OutlineCallback* callback, int first, int count, int period)
{
    if (!callback || period <= 0)
        return;
    for (int i = first; i < count; ++i)
        showAtPeriod(callback, i, period);
}

using Pelor::Styles::bandRows;

// Rows [0, rows) in bands on the job pool, each band stopping at the first
// row after which the run is cancelled; false when cancelled.
inline bool forRowsCancellable(int rows, int rowLength, const Pelor::DataStorage::ProgressData* progress,
                               const std::function<void(int y)>& rowBody)
{
    Pelor::Styles::forRows(rows, bandRows(rowLength), [&](int from, int to) {
        for (int y = from; y < to && !cancelled(progress); ++y)
            rowBody(y);
    });
    return !cancelled(progress);
}

} // namespace Outline::Detail
