#pragma once

// How the circular filter approximates the disc of a radius: a polygon with 8,
// 12, 16 or 24 sides that is the Minkowski sum of centred line segments,
//   h1 along (1, 0) and (0, 1),
//   h2 along (1, 1) and (-1, 1),
//   h3 along (2, 1), (1, 2), (2, -1) and (1, -2),
//   h4 along (4, 1), (1, 4), (4, -1) and (1, -4),
// a segment of half-length h along step s being the 2h+1 points i*s, |i| <= h.
// 8 sides use h1 and h2, 12 sides h1 and h3, 16 sides h1, h2 and h3, 24 sides
// all four; unused half-lengths are 0.

#include <cstdint>

namespace Pelor::DataStorage {

struct CircleDecomposition {
    int32_t kind; // number of sides: 8, 12, 16 or 24; 0 when the radius has none
    int32_t h1;
    int32_t h2;
    int32_t h3;
    int32_t h4;

    // Extent of the polygon from its centre along x and along y.
    int64_t halfWidth() const { return int64_t(h1) + 2 * int64_t(h2) + 6 * int64_t(h3) + 10 * int64_t(h4); }
    // Width of the frame of repeated edge samples the filter pads a buffer with.
    int64_t padWidth() const { return int64_t(h1) + h2 + 2 * int64_t(h3) + 4 * int64_t(h4); }
};

// Rows 0 to 250, indexed by the radius (row 0 has kind 0). The half-width of
// every row equals its radius except at radii 12, 13, 20, 26 and 27 (one
// more) and 148, 159, 163, 167, 169, 170, 176, 193, 196, 203, 204 and 205
// (one less). Rows 25 to 250 have 24 sides.
extern const CircleDecomposition circleDecomposition[251];

// The decomposition of any radius: the table row up to 250; above, 24 sides
// with h4 = round(r / 34), h3 = round(2 (r / 34)), h2 = round(rest / 3) and
// h1 = rest - 2 h2 where rest = r - 6 h3 - 10 h4, so the half-width is exactly
// r. A radius of 0 or less gives kind 0.
CircleDecomposition circleDecompositionFor(int radius);

} // namespace Pelor::DataStorage
