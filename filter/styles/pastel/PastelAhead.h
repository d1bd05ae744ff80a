#pragma once

// The pastel stroke loop on more than one worker. The strokes go in batches:
// each stroke of a batch draws its candidates from its own place in the
// random stream (a candidate count never depends on the canvas), and the
// job pool judges them on the canvas as the strokes still waiting at the
// batch's start will leave it, and traces a stroke from the best. One worker
// then walks the batch in order as the one-by-one loop would: a candidate
// that a stroke of the batch before it may reach is judged again on that
// stroke's dabs, and a start that moves so is traced again. Meanwhile the
// other workers lay the waiting strokes, which the walk does not read; the
// batch's own strokes wait for the next batch's walk. The
// painting is therefore the one-by-one loop's at any worker count. Batches
// shrink while their strokes move each other's starts or reach many of
// their candidates, and grow while they do not, so that the walk (on one
// thread) stays short.

#include "filter/styles/pastel/PastelStrokes.h"

#include <cstdint>

namespace Pelor {
class BaseCallback;
}

namespace Pastel {

class StageProgress;

// Paints the settings' strokes on the canvas with `workers` (more than one)
// as described above; `directions` as for traceStroke. With a callback the
// canvas is shown through `output` as by the one-by-one loop (at most once a
// second, after a stroke whose number kPreviewEvery divides, where a batch
// then ends).
// One progress step per stroke; false when the cancel flag ended the loop.
bool paintStrokesAhead(Planes& planes, const StrokeSettings& settings, const float* directions, unsigned workers,
                       Pelor::BaseCallback* callback, uint8_t* output, StageProgress& stage, StrokeTimes& times);

} // namespace Pastel
