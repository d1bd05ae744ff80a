#pragma once

// Seeded three-dimensional gradient noise with an octave sum: a shuffled
// 256-entry permutation (stored twice), random gradients from the project's
// generator (the draws rand() would give after srand(seed)), the fade curve
// 3t^2 - 2t^3 and trilinear interpolation of the corner dot products. The
// corner gradient goes through a third permutation look-up; no offset is
// added before the cell index is taken.

#include <cstdint>

namespace Pelor {
class RandomGenerator;
}

namespace Pelor::Document {

class GradientNoise3D {
public:
    // Fills the gradients and the permutation from the generator, seeded
    // with the seed; the generator keeps drawing where Init stopped.
    void Init(int seed, RandomGenerator& random);
    // Init, then one octave.
    void Seed(int seed, RandomGenerator& random);
    void SetOctaves(int count, float attenuation, float lacunarity);

    float Noise(float x, float y, float z) const;
    // Noise summed over the octaves, each at lacunarity times the frequency
    // of the one before and divided by a further attenuation.
    float FractalNoise(float x, float y, float z) const;

private:
    float gradients_[256][3] = {};
    int perm_[512] = {};
    float attenuation_ = 2.0f;
    float lacunarity_ = 2.0f;
    int octaves_ = 1;
};

// The name the colour adjustments use.
using PerlinNoise = GradientNoise3D;

} // namespace Pelor::Document
