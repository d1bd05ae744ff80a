#pragma once

// The direction field of the gouache style (CreateDirection): the
// orientation of the strongest lightness change at every pixel, along which
// (turned by a right angle) the strokes grow.
//
// The gradient of the lightness (GaussianGradient, sigma 0.85) is strong
// where gx^2 + gy^2 > 6.25; there the structure tensor is the sum of gx^2,
// gx gy and gy^2 over the 5 x 5 window cut by the image border. With fewer
// than 10 strong pixels, ten seeds drawn by a generator started at 10
// (column = draw mod W, then row = draw mod H) take the tensor (1, -1, 1).
// The tensor is then filled over the other pixels by the membrane fill: at
// full resolution up to 1,048,576 pixels, else on a grid of 3 x 3 cells
// (the mean of each cell's known pixels) whose filled values come back by
// a fixed 2:1 interpolation towards the neighbouring cell. Theta is
// 0.5 atan2(2 Jxy, Jxx - Jyy), in -pi/2..pi/2.

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Gouache {

// L: the W x H lightness plane; theta: W x H floats, written. Opens a
// progress stage for the step (gradient 0.08, tensor 0.02 with a step per
// row, each fill 0.3). False when the cancel flag ends it (theta then
// unwritten).
bool CreateDirection(int W, int H, const float* L, float* theta, Pelor::DataStorage::ProgressData* progress);

} // namespace Gouache
