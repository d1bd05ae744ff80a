#pragma once

// The progress pattern of the pastel stages on an optional progress record:
// the stage is entered with its weight (nextStage), a nested range is opened
// for it with its step total, and every step is followed by a test of the
// cancel flag. Without a record nothing is counted and nothing is cancelled.

#include "datastorage/core/ProgressData.h"

#include <algorithm>
#include <cstdint>

namespace Pastel {

class StageProgress {
public:
    StageProgress(Pelor::DataStorage::ProgressData* progress, double weight, int64_t total)
        : progress_(progress)
        , stage_((enter(progress, weight), progress))
    {
        if (progress_)
            progress_->setTotal(int(std::clamp<int64_t>(total, 0, INT32_MAX)));
    }

    // Counts one step; true when the run must end.
    bool step()
    {
        if (!progress_)
            return false;
        progress_->step();
        return progress_->isCanceled();
    }
    bool cancelled() const { return progress_ && progress_->isCanceled(); }

private:
    static void enter(Pelor::DataStorage::ProgressData* progress, double weight)
    {
        if (progress)
            progress->nextStage(weight);
    }

    Pelor::DataStorage::ProgressData* progress_;
    Pelor::DataStorage::ProgressStage stage_;
};

} // namespace Pastel
