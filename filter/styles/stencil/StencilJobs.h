#pragma once

// How the stencil filters spread their work over the job pool and report
// progress: the painting styles' shared loop helpers and worker bound
// (filter/styles/common/StyleJobs.h), named in the stencil's namespace.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/ProgressSteps.h"
#include "filter/styles/common/StyleJobs.h"

namespace Stencil {

using Pelor::Styles::forPixels;
using Pelor::Styles::forRanges;
using Pelor::Styles::rowDone;
using Pelor::Styles::workerBound;
using Pelor::Styles::WorkerLimit;
using Pelor::Styles::cancelled;

} // namespace Stencil
