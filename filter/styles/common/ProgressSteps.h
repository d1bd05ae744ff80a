#pragma once

// The progress record is optional everywhere in the painting styles and the
// post-processing steps: these are the calls they make on it, each doing
// nothing without one.

#include "datastorage/core/ProgressData.h"

namespace Pelor::Styles {

inline bool cancelled(const DataStorage::ProgressData* progress)
{
    return progress && progress->isCanceled();
}

inline void nextStage(DataStorage::ProgressData* progress, double weight)
{
    if (progress)
        progress->nextStage(weight);
}

// One step done; false when the run has been cancelled.
inline bool stepAndContinue(DataStorage::ProgressData* progress)
{
    if (!progress)
        return true;
    progress->step();
    return !progress->isCanceled();
}

} // namespace Pelor::Styles
