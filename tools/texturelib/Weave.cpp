// Plain weave: warp thread i (columns) lies on top where i + j is even in
// cell (i, j), the weft thread j on top elsewhere; each thread's height
// follows a cosine along its length, highest where it crosses over, so the
// over/under changes smoothly. The visible surface is the higher of the two
// threads; where neither covers the pixel the gap stays at height 0.

#include "Weave.h"

#include "Noise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Pelor::TextureLib {

namespace {

// Round cross-section of a thread: 1 at its middle, 0 at its border.
float crossSection(float f, float width)
{
    const float d = std::fabs(f - 0.5f) * 2.0f / width;
    return d >= 1.0f ? 0.0f : std::sqrt(1.0f - d * d);
}

int wrapIndex(float u, int n)
{
    const int i = int(std::floor(u)) % n;
    return i < 0 ? i + n : i;
}

} // namespace

Field weave(int width, int height, const WeaveParams& p)
{
    const float pw = float(width);
    const float ph = float(height);
    const float pitchX = pw / float(p.threadsX);
    const float pitchY = ph / float(p.threadsY);
    const float pi = std::numbers::pi_v<float>;

    // Per-thread thickness.
    std::vector<float> warpThick(size_t(p.threadsX)), weftThick(size_t(p.threadsY));
    for (int i = 0; i < p.threadsX; ++i)
        warpThick[size_t(i)] = 1.0f + p.thicknessVariation * (hash01(p.seed + 11u, i, 0) * 2.0f - 1.0f);
    for (int j = 0; j < p.threadsY; ++j)
        weftThick[size_t(j)] = 1.0f + p.thicknessVariation * (hash01(p.seed + 12u, j, 1) * 2.0f - 1.0f);

    Field out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum = 0.0f;
            for (int s = 0; s < 4; ++s) {
                const float sx = float(x) + 0.25f + 0.5f * float(s & 1);
                const float sy = float(y) + 0.25f + 0.5f * float(s >> 1);
                // Meander: a smooth periodic displacement of the whole weave.
                const float dx = p.wobble * (fbm(p.seed + 21u, sx, sy, 3, 5, pw, ph, 2, 0.5f) * 2.0f - 1.0f);
                const float dy = p.wobble * (fbm(p.seed + 22u, sx, sy, 5, 3, pw, ph, 2, 0.5f) * 2.0f - 1.0f);
                const float u = (sx + dx) / pitchX;
                const float v = (sy + dy) / pitchY;
                const int i = wrapIndex(u, p.threadsX);
                const int j = wrapIndex(v, p.threadsY);
                const float fx = u - std::floor(u);
                const float fy = v - std::floor(v);

                // Slubs: thickness swelling along each thread (warp runs in y,
                // weft in x); fibres: streaks stretched along the thread.
                const float warpSlub =
                    1.0f + p.slub * (valueNoise(p.seed + 31u + uint32_t(i) * 131u, 0.0f, sy, 1, 8, pw, ph) * 2.0f - 1.0f);
                const float weftSlub =
                    1.0f + p.slub * (valueNoise(p.seed + 32u + uint32_t(j) * 137u, sx, 0.0f, 8, 1, pw, ph) * 2.0f - 1.0f);
                const float warpFibre = p.fibre * (valueNoise(p.seed + 41u, sx, sy, p.threadsX * 4, p.threadsY / 2 + 1, pw, ph) - 0.5f);
                const float weftFibre = p.fibre * (valueNoise(p.seed + 42u, sx, sy, p.threadsX / 2 + 1, p.threadsY * 4, pw, ph) - 0.5f);

                const float warpRise = 0.5f + 0.5f * std::cos(pi * (v - 0.5f + float(i)));
                const float weftRise = 0.5f + 0.5f * std::cos(pi * (u + 0.5f + float(j)));
                const float warpSection = crossSection(fx, std::min(1.0f, p.threadWidth * warpSlub));
                const float weftSection = crossSection(fy, std::min(1.0f, p.threadWidth * weftSlub));
                const float warp = warpSection > 0.0f
                                       ? warpSection * warpThick[size_t(i)] * (0.35f + 0.65f * warpRise) + warpFibre
                                       : 0.0f;
                const float weft = weftSection > 0.0f
                                       ? weftSection * weftThick[size_t(j)] * (0.35f + 0.65f * weftRise) + weftFibre
                                       : 0.0f;
                sum += std::max(warp, weft);
            }
            out.at(x, y) = sum * 0.25f;
        }
    }
    return out;
}

} // namespace Pelor::TextureLib
