// Periodic value noise: lattice values from an integer hash, interpolated
// with the quintic fade 6t^5 - 15t^4 + 10t^3; lattice indices are reduced
// modulo the cell count, so noise over a whole period joins itself.

#include "Noise.h"

#include <cmath>

namespace Pelor::TextureLib {

// All mixing is done in unsigned arithmetic, so overflow wraps by definition and negative lattice
// indices are valid input.
uint32_t hash3(uint32_t seed, int32_t i, int32_t j)
{
    uint32_t h = seed * 0x9E3779B1u;
    h ^= uint32_t(i) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= uint32_t(j) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Dropping the low 8 bits leaves 24, which a float holds exactly; the largest result is 16777215 /
// 16777216, so 1.0 is not reached through rounding.
float hash01(uint32_t seed, int32_t i, int32_t j)
{
    return float(hash3(seed, i, j) >> 8) * (1.0f / 16777216.0f);
}

namespace {

float fade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// The % operator keeps the sign of the dividend: with n = 8, i = -1 gives r = -1 and the result 7.
// n must be positive.
int wrap(int i, int n)
{
    const int r = i % n;
    return r < 0 ? r + n : r;
}

} // namespace

float valueNoise(uint32_t seed, float x, float y, int cellsX, int cellsY, float periodX, float periodY)
{
    const float u = x * float(cellsX) / periodX;
    const float v = y * float(cellsY) / periodY;
    const float fu = std::floor(u);
    const float fv = std::floor(v);
    const int i0 = wrap(int(fu), cellsX);
    const int j0 = wrap(int(fv), cellsY);
    // The last cell takes column 0 as its right neighbour; this is what closes the seam.
    const int i1 = wrap(i0 + 1, cellsX);
    const int j1 = wrap(j0 + 1, cellsY);
    const float tx = fade(u - fu);
    const float ty = fade(v - fv);
    const float a = hash01(seed, i0, j0);
    const float b = hash01(seed, i1, j0);
    const float c = hash01(seed, i0, j1);
    const float d = hash01(seed, i1, j1);
    const float top = a + (b - a) * tx;
    const float bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float fbm(uint32_t seed, float x, float y, int cellsX, int cellsY, float periodX, float periodY, int octaves,
          float gain)
{
    float sum = 0.0f;
    float norm = 0.0f;
    float amplitude = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        // Doubling keeps a whole number of cells in the period, so each octave tiles as well. The
        // seed step gives each octave its own lattice values.
        sum += amplitude * valueNoise(seed + uint32_t(o) * 7919u, x, y, cellsX << o, cellsY << o, periodX, periodY);
        norm += amplitude;
        amplitude *= gain;
    }
    // Dividing by the summed amplitudes keeps the result in range; with no octaves the sum is
    // empty and 0 is returned.
    return norm > 0.0f ? sum / norm : 0.0f;
}

} // namespace Pelor::TextureLib
