/*
 * Turns a seed into two lookup tables and evaluates smooth noise from them at any point in space.
 * Seed or Init has to run first, because until then the gradients are all zero and Noise returns
 * 0. After that Noise and FractalNoise only read the tables and the octave settings, so equal
 * seeds and settings give equal results.
 */
#include "document/effects/GradientNoise3D.h"

#include "app/RandomGenerator.h"

#include <cmath>
#include <utility>

namespace Pelor::Document {

void GradientNoise3D::Init(int seed, RandomGenerator& random)
{
    random.setSeed(uint32_t(seed));
    // Each entry takes three draws, and the shuffle draws only after all the gradients are done.
    // Changing the number or order of draws changes the pattern a seed gives.
    for (int i = 0; i < 256; ++i) {
        perm_[i] = i;
        const int a = random.next() % 513 - 256;
        const int b = random.next() % 513 - 256;
        const int c = random.next() % 513 - 256;
        double length = std::sqrt(double(a) * a + double(b) * b + double(c) * c);
        // Three zero draws would divide by zero; with length 1 the gradient stays a zero vector.
        if (length == 0.0)
            length = 1.0;
        gradients_[i][0] = float(a / length);
        gradients_[i][1] = float(b / length);
        gradients_[i][2] = float(c / length);
    }
    for (int i = 0; i < 256; ++i)
        std::swap(perm_[i], perm_[random.next() % 256]);
    // Copied after the shuffle, so that an entry plus a cell index, at most 255 + 255 = 510, needs
    // no wrapping.
    for (int i = 0; i < 256; ++i)
        perm_[256 + i] = perm_[i];
}

void GradientNoise3D::Seed(int seed, RandomGenerator& random)
{
    Init(seed, random);
    SetOctaves(1, 2.0f, 2.0f);
}

void GradientNoise3D::SetOctaves(int count, float attenuation, float lacunarity)
{
    octaves_ = count;
    attenuation_ = attenuation;
    lacunarity_ = lacunarity;
}

namespace {

inline float lerp(float t, float a, float b)
{
    return a + t * (b - a);
}

inline float fade(float f)
{
    return f * f * (3.0f - 2.0f * f);
}

// The cell and fraction of one coordinate; coordinates that are not finite
// or too large for an int count as 0.
inline void cell(float v, int& c0, int& c1, float& f)
{
    // Written as a negated comparison so that NaN fails it too. The limit also leaves room for n +
    // 1 in an int.
    if (!(std::fabs(v) < 2.0e9f))
        v = 0.0f;
    const int n = int(v);
    c0 = n & 255;
    c1 = (n + 1) & 255;
    f = v - float(n);
}

} // namespace

float GradientNoise3D::Noise(float x, float y, float z) const
{
    int x0, x1, y0, y1, z0, z1;
    float fx, fy, fz;
    cell(x, x0, x1, fx);
    cell(y, y0, y1, fy);
    cell(z, z0, z1, fz);
    const float sx = fade(fx), sy = fade(fy), sz = fade(fz);
    const int A = perm_[x0], B = perm_[x1];
    const int AA = perm_[A + y0], BA = perm_[B + y0], AB = perm_[A + y1], BB = perm_[B + y1];
    const auto dot = [&](int h, int zc, float ox, float oy, float oz) {
        const float* g = gradients_[perm_[h + zc]];
        return g[0] * ox + g[1] * oy + g[2] * oz;
    };
    const float fx1 = fx - 1.0f, fy1 = fy - 1.0f, fz1 = fz - 1.0f;
    const float a0 = lerp(sx, dot(AA, z0, fx, fy, fz), dot(BA, z0, fx1, fy, fz));
    const float b0 = lerp(sx, dot(AB, z0, fx, fy1, fz), dot(BB, z0, fx1, fy1, fz));
    const float a1 = lerp(sx, dot(AA, z1, fx, fy, fz1), dot(BA, z1, fx1, fy, fz1));
    const float b1 = lerp(sx, dot(AB, z1, fx, fy1, fz1), dot(BB, z1, fx1, fy1, fz1));
    return lerp(sz, lerp(sy, a0, b0), lerp(sy, a1, b1));
}

float GradientNoise3D::FractalNoise(float x, float y, float z) const
{
    float r = Noise(x, y, z);
    if (octaves_ < 2)
        return r;
    float w = attenuation_;
    // The sum is not normalised: three octaves with both factors 2 give N(p) + N(2p)/2 + N(4p)/4,
    // up to 1.75 times the range of one octave.
    for (int k = 1; k < octaves_; ++k) {
        x *= lacunarity_;
        y *= lacunarity_;
        z *= lacunarity_;
        r += Noise(x, y, z) / w;
        w *= attenuation_;
    }
    return r;
}

} // namespace Pelor::Document
