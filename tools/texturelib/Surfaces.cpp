// Canvas textures: woven fabrics from the weave model, papers, board and
// plaster from periodic fractal noise. Every field is periodic over the
// picture size and normalised to mean 128, so the relief neither brightens
// nor darkens the painting on average.

#include "Surfaces.h"

#include "Field.h"
#include "Noise.h"
#include "Weave.h"

#include <cmath>
#include <functional>
#include <future>

namespace Pelor::TextureLib {

namespace {

constexpr float kMean = 128.0f;
constexpr int kS = kSurfaceSize;
constexpr float kP = float(kSurfaceSize);

QImage woven(const WeaveParams& params, float spread)
{
    return toGrey(weave(kS, kS, params), kMean, spread);
}

// Watercolour paper: rounded bumps of the felt pressed into the sheet
// (fractal noise raised to a power to round the tops) over fine grain. Two
// noise layers on lattices turned by +-26.6 degrees (the integer directions
// (2, 1) and (1, -2), so the picture still repeats every kSurfaceSize pixels)
// hide the lattice's grid.
QImage paper(uint32_t seed, int cells, float bumpPower, float grain, float spread)
{
    Field f(kS, kS);
    for (int y = 0; y < kS; ++y)
        for (int x = 0; x < kS; ++x) {
            const float fx = float(x), fy = float(y);
            const float a = fbm(seed, 2.0f * fx + fy, -fx + 2.0f * fy, cells, cells, kP, kP, 4, 0.5f);
            const float b = fbm(seed + 3u, fx - 2.0f * fy, 2.0f * fx + fy, cells, cells, kP, kP, 4, 0.5f);
            const float bumps = std::pow(0.5f * (a + b), bumpPower);
            const float fine = valueNoise(seed + 5u, fx, fy, 256, 256, kP, kP);
            f.at(x, y) = bumps + grain * fine;
        }
    return toGrey(f, kMean, spread);
}

// Gesso board: fine isotropic grain with faint horizontal brush marks.
QImage gessoBoard(uint32_t seed)
{
    Field f(kS, kS);
    for (int y = 0; y < kS; ++y)
        for (int x = 0; x < kS; ++x) {
            const float grain = fbm(seed, float(x), float(y), 128, 128, kP, kP, 2, 0.5f);
            const float strokes = fbm(seed + 3u, float(x), float(y), 4, 96, kP, kP, 3, 0.5f);
            const float undulation = fbm(seed + 4u, float(x), float(y), 4, 4, kP, kP, 2, 0.5f);
            f.at(x, y) = 0.6f * grain + 0.8f * strokes + 0.4f * undulation;
        }
    return toGrey(f, kMean, 20.0f);
}

// Plaster: broad trowelled swells, flattened on their tops where the trowel
// smoothed them, over sandy grain.
QImage plaster(uint32_t seed)
{
    Field f(kS, kS);
    for (int y = 0; y < kS; ++y)
        for (int x = 0; x < kS; ++x) {
            const float swell = fbm(seed, float(x), float(y), 4, 4, kP, kP, 5, 0.55f);
            const float flattened = std::min(swell, 0.56f);
            const float sand = valueNoise(seed + 9u, float(x), float(y), 170, 170, kP, kP);
            f.at(x, y) = 2.0f * flattened + 0.35f * sand;
        }
    return toGrey(f, kMean, 30.0f);
}

} // namespace

std::vector<LibraryPicture> surfaceTextures()
{
    // Each texture depends on nothing but its own parameters: draw them side
    // by side and keep their order.
    using Maker = std::function<QImage()>;
    const WeaveParams fine{.threadsX = 96, .threadsY = 96, .threadWidth = 0.95f, .thicknessVariation = 0.06f,
                           .slub = 0.1f, .fibre = 0.12f, .wobble = 0.6f, .seed = 101};
    const WeaveParams linen{.threadsX = 72, .threadsY = 64, .threadWidth = 0.92f, .thicknessVariation = 0.2f,
                            .slub = 0.3f, .fibre = 0.15f, .wobble = 1.0f, .seed = 202};
    const WeaveParams coarse{.threadsX = 40, .threadsY = 40, .threadWidth = 0.96f, .thicknessVariation = 0.1f,
                             .slub = 0.15f, .fibre = 0.15f, .wobble = 1.2f, .seed = 303};
    const WeaveParams jute{.threadsX = 24, .threadsY = 22, .threadWidth = 0.72f, .thicknessVariation = 0.3f,
                           .slub = 0.35f, .fibre = 0.25f, .wobble = 2.5f, .seed = 404};
    const struct {
        const char* entry;
        const char* description;
        Maker make;
    } textures[] = {
        {"3-Surface/001.jpg", "fine canvas", [&] { return woven(fine, 26.0f); }},
        {"3-Surface/002.jpg", "linen", [&] { return woven(linen, 28.0f); }},
        {"3-Surface/003.jpg", "coarse canvas", [&] { return woven(coarse, 30.0f); }},
        {"3-Surface/004.jpg", "jute", [&] { return woven(jute, 34.0f); }},
        {"3-Surface/005.jpg", "cold-pressed watercolour paper", [] { return paper(505, 40, 1.5f, 0.2f, 30.0f); }},
        {"3-Surface/006.jpg", "rough watercolour paper", [] { return paper(606, 20, 2.0f, 0.15f, 36.0f); }},
        {"3-Surface/007.jpg", "gesso board", [] { return gessoBoard(707); }},
        {"3-Surface/008.jpg", "plaster", [] { return plaster(808); }},
    };
    std::vector<std::future<QImage>> drawn;
    for (const auto& t : textures)
        drawn.push_back(std::async(std::launch::async, t.make));
    std::vector<LibraryPicture> out;
    for (size_t i = 0; i < drawn.size(); ++i)
        out.push_back({QString::fromLatin1(textures[i].entry), QString::fromLatin1(textures[i].description), drawn[i].get()});
    return out;
}

} // namespace Pelor::TextureLib
