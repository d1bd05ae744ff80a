#pragma once

// The contour lines of the stencil: from the gradients to an edge plane of
// values 0..255.
//
// MakeEdge: squared gradient magnitude e = gx^2 + gy^2 with non-maximum
// suppression against the two neighbours along the gradient (interpolated
// between the straight and the diagonal neighbour, rows and columns clamped);
// a kept pixel gets min(e x gain, 255), and the magnitude plane 255 e.
//
// GetEdge: MakeEdge, hysteresis (pixels >= 220 seed 8-connected fills
// through values >= 100; the rest becomes 0), Vectorize, then the recursive
// Gaussian with sigma 0.7. Progress: a nested stage of four steps; a set
// cancel flag ends the run at the next step boundary with a partial plane.
//
// Vectorize: every edge pixel fits a straight line to the edge pixels
// connected to it in its 7 x 7 window (at least 4 of them, correlation
// r^2 >= 0.17 unless the points lie on one row or column) and paints it into
// its 11 x 11 window, where each pixel keeps the nearest line's distance D
// and the value V of its centre. Then edge = F(-k1 F(-k2 M) D^2) V, F being
// the piecewise approximation of exp. The moments are formed exactly in
// 64-bit integers relative to the window centre, so a contour gives the same
// strokes wherever it lies in the image. Runs on the calling thread in
// row-major order (ties keep the earlier centre); the final per-pixel step
// runs over the job pool.

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Stencil {

void GetEdge(int width, int height, float* edge, const float* gx, const float* gy,
             Pelor::DataStorage::ProgressData* progress, float gain, float magnitudeFalloff, float distanceFalloff);

void MakeEdge(int width, int height, float gain, float* edge, float* magnitude, const float* gx, const float* gy);

// Keeps the pixels 8-connected to a pixel >= 220 through values >= 100 and
// sets the others to 0 (calling thread, row-major seeds).
void Hysteresis(int width, int height, float* edge);

void Vectorize(int width, int height, float* edge, const float* magnitude, float distanceFalloff,
               float magnitudeFalloff);

} // namespace Stencil
