#pragma once

// The colour-gated smoothing pass four pixels at a time (SSE2): the same
// gate, the same sums in the same order and the same means as the scalar
// pass, so the results agree bit for bit. The picture is read as planes of
// red, green and blue, which the pass fills from the source.

#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/oil/OilSmoothing.h"

namespace Oil {

// The planes of one smoothing call, reused by its passes: the source's and
// the horizontal half's red, green and blue (three planes each). Each pass
// writes them whole before it reads them, so they are made without clearing.
struct SmoothingPlanes {
    Pelor::Styles::PlaneVector<float> source;
    Pelor::Styles::PlaneVector<float> scratch;
};

// One pass from src into dst (RGBA floats; only R, G and B of dst are
// written). Progress: one step per row of each half. False when cancelled.
bool smoothPassSse2(const float* src, float* dst, int width, int height, const SmoothingShape& shape,
                    SmoothingPlanes& planes, Pelor::DataStorage::ProgressData* progress);

} // namespace Oil
