#pragma once

// The geometry of a colour lookup table with n points per axis and c values
// per point, and its trilinear and tetrahedral interpolation at a point of
// three coordinates in [0, 1] (outside values are clamped, NaN counts as 0).
// Axis 0 varies fastest; a point (p0, p1, p2) steps p0 along the slowest axis.

#include <algorithm>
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

// The interpolations are defined here so that per-pixel callers inline them.
namespace ClutGridDetail {

// Index, neighbour offset and weight along one axis.
struct Axis {
    int index;
    int next; // grid steps to the neighbour: 1, or 0 at the last point
    float weight;
};

inline Axis axis(float p, float e)
{
    if (!(p > 0))
        p = 0; // negative or NaN
    if (p > 1)
        p = 1;
    const float s = p * e;
    const int i = int(s);
    const int last = int(e);
    Axis a;
    a.index = std::min(i, last);
    a.next = i < last ? 1 : 0;
    a.weight = s - float(i);
    return a;
}

inline float lerp(float a, float b, float w)
{
    return a + (b - a) * w;
}

} // namespace ClutGridDetail

inline void ClutGrid::interpolateTrilinear(const ClutGrid& grid, const float point[3], float* out, const float* table)
{
    if (grid.c < 1)
        return;
    const float e = grid.n < 2 ? 0.0f : float(grid.n - 1);
    const ClutGridDetail::Axis a0 = ClutGridDetail::axis(point[0], e);
    const ClutGridDetail::Axis a1 = ClutGridDetail::axis(point[1], e);
    const ClutGridDetail::Axis a2 = ClutGridDetail::axis(point[2], e);
    const int s0 = grid.strides[2], s1 = grid.strides[1], s2 = grid.strides[0];
    const float* base = table + a0.index * s0 + a1.index * s1 + a2.index * s2;
    const int d0 = a0.next * s0, d1 = a1.next * s1, d2 = a2.next * s2;
    for (int v = 0; v < grid.c; ++v) {
        const float* b = base + v;
        // Along p0 first, then p1, then p2.
        const float c00 = ClutGridDetail::lerp(b[0], b[d0], a0.weight);
        const float c10 = ClutGridDetail::lerp(b[d1], b[d1 + d0], a0.weight);
        const float c01 = ClutGridDetail::lerp(b[d2], b[d2 + d0], a0.weight);
        const float c11 = ClutGridDetail::lerp(b[d2 + d1], b[d2 + d1 + d0], a0.weight);
        const float c0 = ClutGridDetail::lerp(c00, c10, a1.weight);
        const float c1 = ClutGridDetail::lerp(c01, c11, a1.weight);
        out[v] = ClutGridDetail::lerp(c0, c1, a2.weight);
    }
}

inline void ClutGrid::interpolateTetrahedral(const ClutGrid& grid, const float point[3], float* out, const float* table)
{
    if (grid.c < 1)
        return;
    const float e = grid.n < 2 ? 0.0f : float(grid.n - 1);
    const ClutGridDetail::Axis a0 = ClutGridDetail::axis(point[0], e);
    const ClutGridDetail::Axis a1 = ClutGridDetail::axis(point[1], e);
    const ClutGridDetail::Axis a2 = ClutGridDetail::axis(point[2], e);
    const int s0 = grid.strides[2], s1 = grid.strides[1], s2 = grid.strides[0];
    const float* base = table + a0.index * s0 + a1.index * s1 + a2.index * s2;
    const int d0 = a0.next * s0, d1 = a1.next * s1, d2 = a2.next * s2;
    const float f0 = a0.weight, f1 = a1.weight, f2 = a2.weight;
    for (int v = 0; v < grid.c; ++v) {
        const float* b = base + v;
        const float V000 = b[0], V100 = b[d0], V010 = b[d1], V001 = b[d2];
        const float V110 = b[d0 + d1], V101 = b[d0 + d2], V011 = b[d1 + d2], V111 = b[d0 + d1 + d2];
        float x, y, z;
        if (f0 >= f1 && f1 >= f2) {
            x = V100 - V000, y = V110 - V100, z = V111 - V110;
        } else if (f0 >= f2 && f2 >= f1) {
            x = V100 - V000, y = V111 - V101, z = V101 - V100;
        } else if (f2 >= f0 && f0 >= f1) {
            x = V101 - V001, y = V111 - V101, z = V001 - V000;
        } else if (f1 >= f0 && f0 >= f2) {
            x = V110 - V010, y = V010 - V000, z = V111 - V110;
        } else if (f1 >= f2 && f2 >= f0) {
            x = V111 - V011, y = V010 - V000, z = V011 - V010;
        } else if (f2 >= f1 && f1 >= f0) {
            x = V111 - V011, y = V011 - V001, z = V001 - V000;
        } else {
            out[v] = V000;
            continue;
        }
        out[v] = ((V000 + x * f0) + y * f1) + z * f2;
    }
}
