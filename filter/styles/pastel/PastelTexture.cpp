// Canvas, luminance and texture draws; texture smoothing; colour noise and
// stroke opacity.

#include "filter/styles/pastel/PastelTexture.h"

#include "filter/styles/common/RecursiveGaussianBlur.h"
#include "filter/styles/common/RandomStream.h"
#include "filter/styles/common/StyleJobs.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pastel {

namespace {

// Takes a channel in 0..1: 0.5 becomes (0.555 / 1.055)^2.4, about 0.214.
inline float linearised(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The weights add up to 1, so white has y = 1 and gives 1.16 - 0.16 = 1; black takes the straight
// branch, where 1.16 x 0.137931034 cancels the 0.16 and gives 0.
inline float lightness(const float* rgb)
{
    const float y = 0.2126f * linearised(rgb[0]) + 0.7152f * linearised(rgb[1]) + 0.0722f * linearised(rgb[2]);
    const float f = y > 0.008856f ? std::cbrt(y) : 7.787f * y + 0.137931034f;
    return 1.16f * f - 0.16f;
}

} // namespace

void startCanvas(Planes& planes, std::vector<float>& luminance)
{
    const size_t n = planes.pixels();
    planes.canvas.resize(4 * n);
    planes.texture.resize(n);
    luminance.resize(n);
    const float white = 255.0f / 255.0f;
    Pelor::Styles::forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            float* c = &planes.canvas[4 * i];
            c[0] = c[1] = c[2] = white;
            c[3] = 1.0f; // the paper share, which every dab multiplies by 1 - a
            luminance[i] = lightness(&planes.colour[4 * i]);
        }
    });
    // The texture draws follow one another in storage order: each worker's
    // share starts where the stream is after the draws before it.
    Pelor::Styles::forPixels(n, [&](size_t from, size_t to) {
        Pelor::RandomStream random(0);
        random.skip(from);
        for (size_t i = from; i < to; ++i)
            planes.texture[i] = float(random.next()) / 32767.0f;
    });
}

// Blurs in place, then stretches in two passes: the extremes must be known for the whole picture
// before the first value is rescaled.
void smoothTexture(Planes& planes, float sigma)
{
    const size_t n = planes.pixels();
    if (n == 0)
        return;
    float* texture = planes.texture.data();
    {
        // The scratch plane is as large as the texture; the block frees it before the stretch
        // begins.
        std::vector<float> scratch(n);
        Pelor::recursiveGaussianBlur(planes.width, planes.height, texture, texture, scratch.data(), sigma);
    }
    // The smallest and largest value of each row, then of the rows (the
    // order of comparisons leaves both as they are).
    const int width = planes.width, height = planes.height;
    // One slot per row lets the workers store their results without a lock, since no two of them
    // write the same element.
    std::vector<float> rowSmallest(static_cast<size_t>(height)), rowLargest(static_cast<size_t>(height));
    Pelor::Styles::forRows(height, Pelor::Styles::bandRows(width), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            float lo = 1000000.0f, hi = -1000000.0f;
            for (const float* v = texture + size_t(y) * size_t(width), *end = v + width; v < end; ++v) {
                lo = std::min(lo, *v);
                hi = std::max(hi, *v);
            }
            rowSmallest[size_t(y)] = lo;
            rowLargest[size_t(y)] = hi;
        }
    });
    float smallest = 1000000.0f, largest = -1000000.0f;
    for (int y = 0; y < height; ++y) {
        smallest = std::min(smallest, rowSmallest[size_t(y)]);
        largest = std::max(largest, rowLargest[size_t(y)]);
    }
    // A constant texture would divide by zero here. Otherwise, with values from 0.4 to 0.6, 0.45
    // becomes 0.05 / 0.2 = 0.25.
    if (largest > smallest) {
        const float range = largest - smallest;
        Pelor::Styles::forPixels(n, [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                texture[i] = (texture[i] - smallest) / range;
        });
    }
}

// Run this once, after smoothTexture: it replaces the noise with opacities, and a second call
// would take those for noise.
void applyTextureNoise(Planes& planes, float colorNoise, float lightening)
{
    const size_t n = planes.pixels();
    // Opacity runs from 0.05 at t = 0 to 1 - lightening at t = 1. With lightening 0.2, t = 0.5
    // gives 0.25 x 0.75 + 0.05 = 0.2375.
    const float cover = 0.95f - lightening;
    Pelor::Styles::forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const float t = planes.texture[i];
            // With colorNoise 0.1, t = 0.75 raises the channels by 0.05, t = 0.25 lowers them by
            // as much and t = 0.5 leaves them alone.
            const float offset = (2.0f * t - 1.0f) * colorNoise;
            float* c = &planes.colour[4 * i];
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = std::clamp(c[ch] + offset, 0.0f, 1.0f);
            planes.texture[i] = t * t * cover + 0.05f;
        }
    });
}

} // namespace Pastel
