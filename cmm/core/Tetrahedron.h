#pragma once
// The tetrahedron of a cell that a point falls into, as the path
// 000 -> n1 -> n2 -> 111 that follows its fractions from the largest to the
// smallest, chosen without branches. Where fractions are equal, any of the
// orders that hold gives the same result (the sum is exact in 32 bits).

#include <cstdint>

namespace Pelor::CMM::Detail {

struct TetrahedronPath {
    int32_t n1, n2, n3;
    uint32_t f1, f2, f3;
};

inline TetrahedronPath ChooseTetrahedron(uint32_t rx, uint32_t ry, uint32_t rz, int32_t sx, int32_t sy, int32_t sz)
{
    // Axis order (0 x, 1 y, 2 z) by (rx >= ry, ry >= rz, rx >= rz).
    static constexpr uint8_t Order[8][3] = {
        {2, 1, 0}, // 000 rz >= ry >= rx
        {0, 1, 2}, // 001 cannot happen
        {1, 2, 0}, // 010 ry >= rz >= rx
        {1, 0, 2}, // 011 ry >= rx >= rz
        {2, 0, 1}, // 100 rz >= rx >= ry
        {0, 2, 1}, // 101 rx >= rz >= ry
        {0, 1, 2}, // 110 cannot happen
        {0, 1, 2}, // 111 rx >= ry >= rz
    };
    const unsigned index = (unsigned(rx >= ry) << 2) | (unsigned(ry >= rz) << 1) | unsigned(rx >= rz);
    const uint32_t r[3] = {rx, ry, rz};
    const int32_t s[3] = {sx, sy, sz};
    const uint8_t* o = Order[index];
    TetrahedronPath t;
    t.f1 = r[o[0]];
    t.f2 = r[o[1]];
    t.f3 = r[o[2]];
    t.n1 = s[o[0]];
    t.n2 = t.n1 + s[o[1]];
    t.n3 = sx + sy + sz;
    return t;
}

// One output of the tetrahedral kernel: c0 + (rest + 32767) / 65535 with
// the rest in 32-bit wrap-around arithmetic.
inline uint16_t TetrahedralValue(const uint16_t* base, const TetrahedronPath& t, int k)
{
    const uint32_t c0 = base[k], c1 = base[t.n1 + k], c2 = base[t.n2 + k], c3 = base[t.n3 + k];
    const uint32_t rest = (c1 - c0) * t.f1 + (c2 - c1) * t.f2 + (c3 - c2) * t.f3;
    const int64_t q = (int64_t(int32_t(rest)) + 32767) / 65535;
    return uint16_t(c0 + uint32_t(q));
}

} // namespace Pelor::CMM::Detail
