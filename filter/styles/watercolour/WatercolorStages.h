#pragma once

// The steps of the watercolour filter before and after its washes, each on
// planes of the working size (packed rows). Working images hold R, G, B as
// three floats per pixel on the 0..255 scale.
//
// Progress: the steps that take a record count their own steps inside the
// caller's current stage and return false when the cancel flag is set after
// one of them.

#include "app/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Watercolor {

// The working scale s = max(1, max(Wf, Hf) / 800) of the whole image and
// the buffer's size reduced by it: round(W / s) x round(H / s), halves away
// from zero, at least 1 x 1 (a thin strip of a large image would otherwise
// round to nothing). Empty sizes give 0 x 0; a whole image given smaller
// than the buffer counts as the buffer's size.
struct WorkingSize {
    float scale;
    int width, height;
};
WorkingSize workingSize(const Pelor::ISize& buffer, const Pelor::ISize& fullImage);

// The reduction: working pixel (x, y) is the mean of each of R, G, B over
// the source columns max(0, round((x - 1) / qx)) .. min(W - 1,
// round((x + 1) / qx)) and the rows alike, qx = rw / W, qy = rh / H (at
// scale 1 a 3 x 3 box mean). src holds W x H pixels of 4 bytes R, G, B, A.
// One step per working row.
bool reduceToWorkingSize(const uint8_t* src, int W, int H, int rw, int rh, float* rgb,
                         Pelor::DataStorage::ProgressData* progress);

// The colour simplification: each channel quantised to bytes (halves away
// from zero, clamped), replaced by the median of its (2 radius + 1)^2 window
// (edges repeated; the smallest v with more than half of the window <= v)
// and stored back as floats. A radius below 1 leaves the image as it is.
void simplifyColours(float* rgb, int rw, int rh, int radius);

// The conductance table of the smearing: g[i] = 0.05 exp(c i) in float, c
// the float nearest to -1/1000.0101, for every i whose entry is not below
// 0.0001 (6215 entries).
const std::vector<float>& conductanceTable();

// The edge-preserving smearing: per channel, 25 explicit diffusion steps on
// the interior pixels with the conductance of the squared central gradient
// (no change where it is off the table), the plane clamped to 0..255 after
// each step. Border pixels never change. One step per channel.
bool smearColours(float* rgb, int rw, int rh, Pelor::DataStorage::ProgressData* progress);

// The source in Lab with the paper grain laid into the lightness:
// L' = (1 - 0.2 n) L + 20 n + 10 (n - 0.45), clamped to 0..100.
void sourceToLab(const float* rgb, const float* noise, size_t count, float* L, float* a, float* b);

// The structure tensor at edge pixels (gx^2 + gy^2 > 25): the sums of
// gx gx, gx gy and gy gy over the 3 x 3 neighbourhood cut to the image; 0
// elsewhere. mask gets 0 at edge pixels and 1 elsewhere. One step per row.
bool edgeTensor(const float* gx, const float* gy, int rw, int rh, float* T11, float* T12, float* T22,
                uint8_t* mask, Pelor::DataStorage::ProgressData* progress);

// The canvas pulled back towards the source where they differ and where the
// grain is high: D = 0.4 n + (1 - s) - 0.4 n (1 - s), s = exp(-dE^2 / 1000);
// canvas = canvas (1 - D) + source D, for L, a and b.
void blendWithSource(size_t count, float* canvasL, float* canvasA, float* canvasB, const float* sourceL,
                     const float* sourceA, const float* sourceB, const float* noise);

// The canvas back to RGB (0..255, clamped; NaN gives 0), with the
// saturation change when it is not 0.
void canvasToRgb(size_t count, const float* L, const float* a, const float* b, float saturation, float* rgb);

} // namespace Watercolor
