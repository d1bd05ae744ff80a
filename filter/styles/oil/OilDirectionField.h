#pragma once

// The stroke direction field of the oil style: a unit vector per pixel along
// which the strokes run, following the image's edges.
//
// From the gradient (sigma 0.85) of the grey plane 0.114 R + 0.587 G +
// 0.299 B, every pixel whose squared gradient exceeds the threshold squared
// gets the structure tensor summed over its 3 x 3 neighbourhood and is known;
// fewer than ten known pixels add ten random seeds (generator state 10);
// the stroke-direction lines pin 7 x 7 blocks along them with a tensor
// across the line, scaled by the largest gradient tensor component t / 150;
// the membrane fill completes the three tensor planes (on a grid reduced by 3
// when the picture has more than 1,048,576 pixels); the direction is
// perpendicular to the tensor's dominant orientation:
// theta = atan2(2 Jxy, Jxx - Jyy) / 2, direction (sin theta, -cos theta).
//
// Lines come in whole-image coordinates and are shifted by the rectangle's
// left and top. Lines from outside are made safe (see usableDirectionLines):
// a line with a coordinate that is not finite is passed over, a line is cut
// to the part of it within 2^20 pixels around the rectangle (beyond any
// picture, so lines of a picture are never changed, and a cut line keeps its
// direction), only the first 10,240 lines count, and only the samples of a
// line that can land in the rectangle are visited, so the work per line is
// bounded by the rectangle's size.

#include "app/MatrixDynamic.h"
#include "filter/window/DataUtils.h"

#include <cstddef>
#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Oil {

// The grey value of the direction field and of the relief.
inline float greyOf(const float* rgba) { return 0.114f * rgba[0] + 0.587f * rgba[1] + 0.299f * rgba[2]; }
void computeGrey(const float* rgba, size_t pixels, float* grey);

// Whether the tensor of a picture is filled on the grid reduced by 3 (more
// than 1,048,576 pixels; the product in 64 bits).
bool fillsOnReducedGrid(int width, int height);

struct TensorPlanes {
    Pelor::MatrixDynamic<float> xx, xy, yy;
    Pelor::MatrixDynamic<unsigned char> mask; // 0 known, 1 to fill
};

// Pins the blocks of the lines into the planes (see the top comment); t is
// the largest gradient tensor component.
void pinDirectionLines(TensorPlanes& tensor, const Pelor::OutlineList& lines, int left, int top, float t);

// Fills dirX and dirY (width x height each) from the working RGBA float
// image; `grey` receives the grey plane. Progress: the grey plane, then a
// stage of 0.1 on the caller's range holding the gradient (0.1) and the
// three fills (0.3 each). False when cancelled (the planes are then
// incomplete).
bool directionField(const float* working, float* grey, int width, int height, int gradientThreshold,
                    const Pelor::OutlineList& lines, int left, int top, float* dirX, float* dirY,
                    Pelor::DataStorage::ProgressData* progress);

} // namespace Oil
