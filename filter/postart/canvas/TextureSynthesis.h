#pragma once

// Texture synthesis for the canvas step's "Alignment" mode: an output of any
// size covered by a grid of overlapping square patches taken from an 8-bit
// grey sample. Each patch comes from the sample position whose pixels best
// match, in the sum of squared differences, what earlier patches left in its
// overlap (left band, top band); the match is searched coarse to fine on
// image pyramids, at the coarsest level for all positions at once through a
// 2-D FFT correlation and a summed-area table of squares, then on 3 x 3
// neighbourhoods of the doubled position at each finer level. Overlaps are
// cross-faded from the old content at the patch's outer edge to the patch.
//
// Edge rules: an output no larger than the sample is its centred part. The
// search starts every level from an infinite best cost and from the doubled
// position of the level above, so a patch never lands at a half-scale
// position whatever the costs. Sizes that would give empty pyramid levels
// (a patch or sample side below 2^levels, a patch step below 1) or empty
// buffers are refused: false, nothing written. Patches are done row by row,
// left to right, one progress step each; the run does not stop on cancel.

#include "app/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

// Synthesizes ow x oh pixels into output from the sw x sh sample; patches
// pw x ph, overlaps ovx, ovy; pyramid levels 0..levels below full size.
bool synthesizeTexture(Pelor::DataStorage::ProgressData* progress, int sw, int sh, int ow, int oh, int pw, int ph,
                       int ovx, int ovy, int levels, const uint8_t* sample, uint8_t* output);

namespace CanvasSynthesis {

// Levels 0..g of a float image in one array of 2 w h floats with rows of
// length w; level k is (w >> k) x (h >> k) and starts at row `top[k]`.
struct Pyramid {
    int width = 0, height = 0;
    std::vector<float> data;
    std::vector<int> top;

    float at(int level, int y, int x) const
    {
        return data[(size_t(top[size_t(level)]) + size_t(y)) * size_t(width) + size_t(x)];
    }
};
// Level k takes every 2^k-th pixel of an image that is box-averaged in place
// at step 2^k after each level, so level k + 1 holds 2 x 2 means of level k.
void buildPyramid(Pyramid& out, const float* image, int width, int height, int levels);

// The overlap of patch (i, j) at one level: the left band (all rows, the
// first ovx columns) when it has a left neighbour, the top band (the first
// ovy rows) when it has one above.
struct Mask {
    int pw, ph, ovx, ovy;
    bool left, top;
    bool contains(int y, int x) const { return (left && x < ovx) || (top && y < ovy); }
};
Mask maskAt(int pw, int ph, int ovx, int ovy, bool left, bool top, int level);

// The 3 x 3 refinement at `level`: candidates (2 above.x + dx, 2 above.y + dy),
// dx outer and dy inner, each clamped into the sample's range of positions;
// the cost is the single-precision sum of squared differences over the mask.
// The best is the first of strictly lowest cost; starting from an infinite
// cost at the doubled position, which stands when no cost is finite.
Pelor::IPoint refinePosition(const Pyramid& sample, const Pyramid& patch, const Mask& mask, int level,
                             Pelor::IPoint above);

// The search at the coarsest level g of the sample pyramid for all
// positions at once: the correlation of the level with a masked template
// through a 2-D FFT (the sample's transform made once), and the squared sum
// of the sample under the mask from a summed-area table. The cost of
// position (O, P) (rows, columns) is that squared sum less twice the
// correlation; find() returns the first position, rows outer, of strictly
// lowest cost, starting from an infinite cost at (0, 0).
class CoarseSearch {
public:
    CoarseSearch(const Pyramid& sample, int level);
    Pelor::IPoint find(const Pyramid& patch, const Mask& mask);

private:
    size_t idx(int y, int x) const { return size_t(y) * size_t(u_ + 1) + size_t(x); }
    double rectSum(int y, int x, int h, int w) const;

    int level_, u_, v_, t_, o_;
    double n_;
    std::vector<double> sat_, a_, b_, w_;
    std::vector<double*> aRows_, bRows_;
    std::vector<int> ip_;
};

} // namespace CanvasSynthesis
