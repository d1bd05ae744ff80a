#pragma once

// Deterministic, periodic noise for the texture-library generator. Every
// function is a pure function of its arguments (no global state), so the
// generated pictures are the same on every run. Periodic means: the noise
// repeats every `period` pixels in each direction, which makes tiled
// textures seamless when the period equals the picture size.

#include <cstdint>

namespace Pelor::TextureLib {

// A hash of three integers to 0 .. 2^32 - 1 (integer mixing; no floats).
uint32_t hash3(uint32_t seed, int32_t i, int32_t j);
// The same mapped to [0, 1).
float hash01(uint32_t seed, int32_t i, int32_t j);

// Value noise in [0, 1] on a lattice of cellsX x cellsY cells laid over a
// periodX x periodY area (lattice indices wrap), interpolated with the
// quintic fade so that the first and second derivatives are continuous.
// Different cell counts per axis give stretched (fibrous) noise.
float valueNoise(uint32_t seed, float x, float y, int cellsX, int cellsY, float periodX, float periodY);

// Fractal sum of `octaves` value-noise layers, the cell counts doubling and
// the amplitude multiplied by `gain` at each layer; normalised to [0, 1].
float fbm(uint32_t seed, float x, float y, int cellsX, int cellsY, float periodX, float periodY, int octaves,
          float gain);

} // namespace Pelor::TextureLib
