#pragma once

// The geometry of a colour lookup table with n points per axis and c values
// per point, and its trilinear and tetrahedral interpolation at a point of
// three coordinates in [0, 1] (outside values are clamped, NaN counts as 0).
// Axis 0 varies fastest; a point (p0, p1, p2) steps p0 along the slowest axis.

#include <vector>

struct ClutGrid {
    int n = 0;
    int c = 0;
    int strides[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    // strides[k] = c * n^k for k < d; d is at most 8.
    void init(int points, int axes, int values);

    static void interpolateTrilinear(const ClutGrid& grid, const float point[3], float* out, const float* table);
    static void interpolateTetrahedral(const ClutGrid& grid, const float point[3], float* out, const float* table);
};

// A grid with its own values, c * n^dims floats, all 0 at construction.
struct ClutTable {
    int dims = 0;
    ClutGrid grid;
    std::vector<float> data;

    ClutTable() = default;
    // Throws std::invalid_argument for more than 8 axes or negative sizes and
    // std::length_error for a table beyond 2^31 values.
    ClutTable(int n, int dims, int c);
    void swap(ClutTable& other);
};
