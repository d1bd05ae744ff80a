#pragma once

// The membrane fill of a sparse float plane: every empty pixel receives the
// value of the membrane stretched over the known pixels, that is the solution
// of the discrete Laplace equation (5-point stencil) on the empty pixels, with
// the known pixels as fixed values and a zero-flux image border (a pixel
// averages only the neighbours that lie inside the grid).
//
// The solver is a full multigrid: the plane is first filled on a half-size
// grid (recursively, down to a grid narrower or lower than 7 pixels), the
// coarse solution is interpolated back as the starting value, and four
// V-cycles of Gauss-Seidel relaxation with coarse-grid correction follow.
//
// Masks: a byte of 0 marks a fixed (known) pixel, a byte of 1 an empty pixel
// to compute. Coarse pixel (i, j) of a W x H grid stands for the fine window
// of columns 2i..min(2i+2, W-1) and rows 2j..min(2j+2, H-1) (coarse grid
// floor(W/2) x floor(H/2)); the restriction weighs the window 1-2-1 x 1-2-1 / 16,
// renormalised where the border cuts it; the interpolation gives a coarse
// value to its window with the weights 0.25 / 0.5 / 1 (both coordinates even /
// one odd / both odd).
//
// Edge rules: a mask whose size differs from the plane's, or an empty plane,
// leaves the plane untouched. Planes of one row or one column relax along
// their only axis; a 1 x 1 plane keeps its value. Fixed pixels keep their
// exact values. A set cancel flag stops the work at the next check and leaves
// the plane partly relaxed (see fillMaskedByMembrane).

#include "app/MatrixDynamic.h"

namespace Pelor::DataStorage {
class ProgressData;
}

// Fills the empty pixels of `plane` (mask byte non-zero) with the membrane
// over its fixed pixels. Progress: one stage for the call; on grids of at
// least 7 x 7 the coarse fill takes 0.3 and each of the four V-cycles a
// quarter of the rest. With the cancel flag already set, a plane of at least
// 7 x 7 comes back unchanged and a smaller one receives one relaxation sweep.
void fillMaskedByMembrane(Pelor::MatrixDynamic<float>& plane, const Pelor::MatrixDynamic<unsigned char>& mask,
                          Pelor::DataStorage::ProgressData* progress);

// The building blocks of the fill.

// Builds the coarse mask of `fine`: floor(W/2) x floor(H/2), a coarse byte 1
// when every fine byte of its window has its lowest bit set, else 0.
void restrictMask(Pelor::MatrixDynamic<unsigned char>& coarse, const Pelor::MatrixDynamic<unsigned char>& fine);

// One in-place Gauss-Seidel sweep over the empty pixels, rows top to bottom,
// columns left to right: u = (f + sum of the n neighbours inside the grid) / n.
void relaxMembrane(Pelor::MatrixDynamic<float>& u, const Pelor::MatrixDynamic<float>& rhs,
                   const Pelor::MatrixDynamic<unsigned char>& mask);

// One V-cycle of the equation "sum of the neighbours - n u = -f" on the empty
// pixels: one sweep, the coarse-grid correction (unless the grid is the
// coarsest), three sweeps. Opens its own progress stage.
void membraneVCycle(Pelor::MatrixDynamic<float>& u, const Pelor::MatrixDynamic<float>& rhs,
                    const Pelor::MatrixDynamic<unsigned char>& mask, Pelor::DataStorage::ProgressData* progress);
