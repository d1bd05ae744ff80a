// Mouldings as height fields plus a surface colour: the profile across the
// strip (a function of the row), ornaments repeating along it at a period
// that divides the strip's length, and a colour pattern (gilding and its
// wear, wood grain, woven fabric). Shading: normals from central differences
// of the height (wrapping along the strip, stopping at its edges), a diffuse
// and a specular term for a light from above and slightly left.

#include "Mouldings.h"

#include "Field.h"
#include "Noise.h"
#include "Weave.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace Pelor::TextureLib {

namespace {

// The strip's size is kept twice: whole numbers index pixels, floats enter the profile and noise
// arithmetic. The profiles below use fixed row numbers up to 128, so they do not follow a change
// of kMouldingDepth.
constexpr int kW = kMouldingWidth;
constexpr int kH = kMouldingDepth;
constexpr float kPW = float(kMouldingWidth);
constexpr float kPH = float(kMouldingDepth);
constexpr float kPi = std::numbers::pi_v<float>;

// Channels run on the 0..255 scale but may leave it while noise is added; render() clamps them
// when it packs the pixel.
struct Rgb {
    float r, g, b;
};

// t is not limited here, so callers keep it within 0..1 themselves.
Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb rgb(int r, int g, int b)
{
    return {float(r), float(g), float(b)};
}

// Half-round bead between rows a and b, height (b - a) / 2 at its middle.
float bead(float y, float a, float b)
{
    const float r = (b - a) * 0.5f;
    const float d = y - (a + r);
    // The test also keeps the root's argument positive. For rows 0 to 12, r is 6, so row 6 yields
    // 6 and both ends yield 0.
    return std::fabs(d) >= r ? 0.0f : std::sqrt(r * r - d * d);
}

// Concave quarter circle falling from `high` at a to `low` at b (a cove).
float cove(float y, float a, float b, float high, float low)
{
    const float t = std::clamp((y - a) / (b - a), 0.0f, 1.0f);
    // Steep at a and level at b. Halfway, the bracket is 1 - sqrt(0.75) = 0.134, so a cove from 22
    // to 10 has already sunk to about 11.6.
    return low + (high - low) * (1.0f - std::sqrt(1.0f - (1.0f - t) * (1.0f - t)));
}

// Convex quarter circle falling from `high` at a to `low` at b.
float roundover(float y, float a, float b, float high, float low)
{
    const float t = std::clamp((y - a) / (b - a), 0.0f, 1.0f);
    // Level at a and steep at b, the reverse of a cove: halfway down, 0.87 of the drop is still
    // left. Callers pass a mirrored row such as 20 - y to get an edge that rises instead.
    return low + (high - low) * std::sqrt(1.0f - t * t);
}

// A row of pearls of the given diameter centred on row yc, `count` along the strip.
float pearls(float x, float y, float yc, int count, float diameter)
{
    const float period = kPW / float(count);
    // Centres sit half a period in from each cell's start, so the strip's ends fall between two
    // pearls and the pattern joins when the strip repeats.
    const float cx = (std::floor(x / period) + 0.5f) * period;
    const float r = diameter * 0.5f;
    const float d2 = (x - cx) * (x - cx) + (y - yc) * (y - yc);
    return d2 >= r * r ? 0.0f : std::sqrt(r * r - d2);
}

// Stylised leaves: a lobed leaf per period pointing along the strip, with a
// central rib, inside the band a..b.
float leaves(float x, float y, float a, float b, int count, float height)
{
    const float period = kPW / float(count);
    const float u = std::fmod(x, period) / period;   // 0..1 along the leaf
    const float v = (y - a) / (b - a) * 2.0f - 1.0f; // -1..1 across the band
    if (v <= -1.0f || v >= 1.0f)
        return 0.0f;
    // The cosine runs through three cycles per leaf and makes the lobes: the half width is 0.87 at
    // u = 1/3 but only 0.5 at u = 1/2. The sine closes the leaf to a point at both ends.
    const float halfWidth = std::sin(kPi * u) * (0.75f + 0.25f * std::cos(6.0f * kPi * u));
    // At the leaf's tips the half width reaches zero; the floor of 0.001 keeps the division
    // finite.
    const float across = std::fabs(v) / std::max(halfWidth, 1e-3f);
    if (across >= 1.0f)
        return 0.0f;
    const float body = std::sqrt(1.0f - across * across);
    const float rib = std::exp(-v * v * 60.0f) * 0.35f;
    // The last sine lowers the leaf to nothing at both ends of its period, so neighbouring leaves
    // meet without a step. On the centre line at u = 1/2 the sum is 0.85 + 0.35, hence a peak of
    // 1.2 times `height`.
    return height * (body * 0.85f + rib) * std::sin(kPi * u);
}

// Egg and dart: egg-shaped domes alternating with narrow darts.
float eggAndDart(float x, float y, float a, float b, int count, float height)
{
    const float period = kPW / float(count);
    const float u = std::fmod(x, period) / period - 0.5f;
    const float v = (y - a) / (b - a) - 0.5f;
    // An ellipsoid with half axes 0.3 of the period and 0.4 of the band; negative values lie
    // outside the egg.
    const float egg = 1.0f - (u * u) / 0.09f - (v * v) / 0.16f;
    // Distance from the nearest period boundary, where the dart is centred. Its two halves belong
    // to neighbouring periods. It starts at |u| = 0.44, clear of the egg's end at 0.3.
    const float dartU = std::fabs(std::fabs(u) - 0.5f);
    const float dart = (dartU < 0.06f && std::fabs(v) < 0.4f) ? (1.0f - dartU / 0.06f) * (0.4f - std::fabs(v)) : 0.0f;
    return height * (egg > 0.0f ? std::sqrt(egg) : 0.0f) + height * 1.2f * dart;
}

// Weights and exponent of the shading in render(). Callers use designated initialisers, which must
// follow the order of these fields.
struct Material {
    float ambient = 0.35f;
    float diffuse = 0.8f;
    float specular = 0.3f;
    float shininess = 20.0f;
    bool metal = false; // specular tinted by the surface colour
};

using HeightFn = std::function<float(float x, float y)>;
using ColourFn = std::function<Rgb(float x, float y, float height)>;

QImage render(const HeightFn& heightAt, const ColourFn& colourAt, const Material& m)
{
    // The whole height field is filled before any shading, because each normal needs the heights
    // of neighbouring pixels. Functions are sampled at pixel centres, hence the added 0.5.
    Field h(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            h.at(x, y) = heightAt(float(x) + 0.5f, float(y) + 0.5f);

    // Light from above (the outer edge) and a little from the left.
    const float lx = -0.3f, ly = -0.6f, lz = 0.74f;
    // Row numbers grow downwards, so the negative ly places the light beyond row 0. The vector is
    // brought to unit length so that the dot product below is a plain cosine.
    const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    const float Lx = lx / ll, Ly = ly / ll, Lz = lz / ll;
    // Half vector with the viewer straight above.
    const float hx = Lx, hy = Ly, hz = Lz + 1.0f;
    // The half vector is light plus viewer (0, 0, 1); its length is divided out in the specular
    // term.
    const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);

    QImage out(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < kW; ++x) {
            // Wrapping makes the shading continue across the strip's ends. Across the rows there
            // is no neighbour beyond the edge, so the edge row stands in for it.
            const float dx = (h.wrapped(x + 1, y) - h.wrapped(x - 1, y)) * 0.5f;
            const float dy = (h.clamped(x, y + 1) - h.clamped(x, y - 1)) * 0.5f;
            const float nl = std::sqrt(dx * dx + dy * dy + 1.0f);
            // The normal of a height surface is (-dx, -dy, 1) normalised. A slope rising downwards
            // with dy = 1 faces the light and gets a diffuse term of about 0.95; dy = -1 gets
            // about 0.10.
            const float nx = -dx / nl, ny = -dy / nl, nz = 1.0f / nl;
            const float diffuse = std::max(0.0f, nx * Lx + ny * Ly + nz * Lz);
            // Negative cosines are cut to zero first, since a negative base with a fractional
            // exponent gives no number.
            const float spec = std::pow(std::max(0.0f, (nx * hx + ny * hy + nz * hz) / hl), m.shininess) * m.specular;
            const Rgb c = colourAt(float(x) + 0.5f, float(y) + 0.5f, h.at(x, y));
            const float lit = m.ambient + m.diffuse * diffuse;
            // Metal reflects a highlight halfway between its own colour and a warm white; other
            // materials reflect pure white.
            const Rgb s = m.metal ? mix(c, rgb(255, 250, 235), 0.5f) : rgb(255, 255, 255);
            auto channel = [&](float base, float shine) {
                // Ambient plus diffuse can exceed 1 and the highlight comes on top, so bright
                // pixels must be limited here.
                return int(std::clamp(std::lround(base * lit + shine * spec), 0L, 255L));
            };
            line[x] = qRgb(channel(c.r, s.r), channel(c.g, s.g), channel(c.b, s.b));
        }
    }
    return out;
}

// Gilding: gold leaf over red bole, rubbed through on the high edges and
// darkened with grime in the recesses; `low` and `high` bound the heights.
ColourFn gilding(Rgb leaf, Rgb bole, Rgb grime, uint32_t seed, float low, float high)
{
    // Captured by value, because the returned function outlives this call's parameters.
    return [=](float x, float y, float height) {
        // 0 at `high` and above, 1 at `low` and below. The two bounds must differ.
        const float depth = 1.0f - std::clamp((height - low) / (high - low), 0.0f, 1.0f);
        const float wear = fbm(seed, x, y, 32, 8, kPW, kPH, 3, 0.5f);
        const float speck = valueNoise(seed + 1u, x, y, 256, 64, kPW, kPH);
        // Bole shows only where the wear noise passes 0.62, and fades with depth: 0.72 on a top
        // edge mixes in 0.4, in the deepest recess nothing.
        Rgb c = mix(leaf, bole, std::clamp((wear - 0.62f) * 4.0f, 0.0f, 0.7f) * (1.0f - depth));
        // Grime goes on after the bole and so covers it. Squaring the depth keeps it low down:
        // depth 0.5 gives 0.225, depth 1 gives the 0.85 limit or nearly so.
        c = mix(c, grime, std::clamp(depth * depth * 0.9f + (speck - 0.5f) * 0.2f, 0.0f, 0.85f));
        return c;
    };
}

// Wood grain running along the strip: growth rings bent by slow noise, with
// fine pores.
ColourFn woodGrain(Rgb early, Rgb late, uint32_t seed, float ringsAcross)
{
    return [=](float x, float y, float) {
        const float bend = fbm(seed, x, y, 2, 4, kPW, kPH, 3, 0.5f);
        // The row alone would give straight rings; the noise shifts the phase by up to several
        // rings and bends them.
        const float phase = y / kPH * ringsAcross + bend * 6.0f;
        // Cubing narrows the dark late wood: a sine of 0 gives 0.125 rather than 0.5.
        const float ring = std::pow(0.5f + 0.5f * std::sin(2.0f * kPi * phase), 3.0f);
        const float pores = valueNoise(seed + 2u, x, y, 128, 96, kPW, kPH);
        const float streak = valueNoise(seed + 3u, x, y, 8, 64, kPW, kPH);
        return mix(early, late, std::clamp(ring * 0.8f + (pores - 0.5f) * 0.25f + (streak - 0.5f) * 0.3f, 0.0f, 1.0f));
    };
}

LibraryPicture antiqueGold()
{
    // Each zone starts near the height where the last one ended: 22 at row 12, 10 at row 38, 3 at
    // row 118. The ornaments' bands lie inside their zones, leaving a flat margin.
    auto height = [](float x, float y) {
        float h = 0.0f;
        if (y < 12.0f)
            h = 22.0f + bead(y, 0.0f, 12.0f) * 0.8f;
        else if (y < 38.0f)
            h = cove(y, 12.0f, 38.0f, 22.0f, 10.0f);
        else if (y < 78.0f)
            h = 10.0f + leaves(x, y, 40.0f, 76.0f, 16, 9.0f);
        else if (y < 92.0f)
            h = 10.0f + pearls(x, y, 85.0f, 40, 11.0f) * 0.7f;
        else if (y < 118.0f)
            h = roundover(y, 92.0f, 118.0f, 12.0f, 3.0f);
        else
            h = 3.0f + bead(y, 118.0f, 128.0f) * 0.6f;
        return h;
    };
    // The outer bead peaks at 22 + 6 * 0.8 = 26.8, above the bound of 24, so its crest counts as
    // depth 0 and takes the full wear.
    const QImage img = render(height, gilding(rgb(206, 160, 72), rgb(140, 58, 36), rgb(58, 40, 22), 1101, 3.0f, 24.0f),
                              Material{.ambient = 0.32f, .diffuse = 0.85f, .specular = 0.55f, .shininess = 14.0f, .metal = true});
    return {"1-Classic/1-Antique/011.jpg", "gilded moulding with leaves and pearls", img};
}

LibraryPicture florentineBronze()
{
    auto height = [](float x, float y) {
        // The mirrored row makes the edge rise from 18 at row 0 to 26 at row 20, before the drop
        // to the flat fillet.
        if (y < 20.0f)
            return roundover(20.0f - y, 0.0f, 20.0f, 26.0f, 18.0f);
        if (y < 30.0f)
            return 18.0f;
        if (y < 70.0f)
            return 12.0f + eggAndDart(x, y, 30.0f, 70.0f, 20, 8.0f);
        if (y < 100.0f)
            return cove(y, 70.0f, 100.0f, 14.0f, 4.0f);
        // The bead gives 0 outside rows 104 to 122, which leaves flat ground at 4 on both sides of
        // it.
        return 4.0f + bead(y, 104.0f, 122.0f) * 0.8f;
    };
    const QImage img = render(height, gilding(rgb(168, 124, 62), rgb(96, 48, 30), rgb(40, 28, 18), 1202, 4.0f, 26.0f),
                              Material{.ambient = 0.3f, .diffuse = 0.8f, .specular = 0.45f, .shininess = 10.0f, .metal = true});
    return {"1-Classic/1-Antique/012.jpg", "Florentine bronze gilt with egg and dart", img};
}

LibraryPicture antiqueSilver()
{
    // The heights span 2 to 24, the same bounds that gilding() gets below, so the grime reaches
    // from the lowest ground to just short of the top edge.
    auto height = [](float x, float y) {
        if (y < 30.0f)
            return roundover(30.0f - y, 0.0f, 30.0f, 24.0f, 14.0f);
        if (y < 46.0f)
            return 14.0f + pearls(x, y, 38.0f, 48, 12.0f) * 0.6f;
        if (y < 108.0f)
            return cove(y, 46.0f, 108.0f, 14.0f, 2.0f);
        return 2.0f + bead(y, 110.0f, 126.0f) * 0.7f;
    };
    const QImage img = render(height, gilding(rgb(158, 158, 152), rgb(110, 102, 92), rgb(46, 44, 40), 1303, 2.0f, 24.0f),
                              Material{.ambient = 0.3f, .diffuse = 0.75f, .specular = 0.35f, .shininess = 18.0f, .metal = true});
    return {"1-Classic/1-Antique/013.jpg", "antique silver with pearls", img};
}

LibraryPicture oak()
{
    // The profile ignores x, so only the grain varies along the strip. The face sinks from 20 to
    // about 14.8 by row 100, then a groove at 10 sets off the rounded edge.
    auto height = [](float, float y) {
        if (y < 14.0f)
            return roundover(14.0f - y, 0.0f, 14.0f, 20.0f, 14.0f);
        if (y < 100.0f)
            return 20.0f - (y - 14.0f) * 0.06f;
        if (y < 106.0f)
            return 10.0f;
        return roundover(y, 106.0f, 128.0f, 10.0f, 2.0f);
    };
    const QImage img = render(height, woodGrain(rgb(186, 142, 92), rgb(120, 82, 46), 2101, 9.0f),
                              Material{.ambient = 0.45f, .diffuse = 0.65f, .specular = 0.08f, .shininess = 8.0f});
    return {"1-Classic/2-Wooden/021.jpg", "oak, flat with rounded edges", img};
}

LibraryPicture walnut()
{
    auto height = [](float, float y) {
        if (y < 24.0f)
            return roundover(24.0f - y, 0.0f, 24.0f, 24.0f, 16.0f);
        if (y < 96.0f)
            return cove(y, 24.0f, 96.0f, 24.0f, 8.0f);
        // Half of the bead's radius of 16 is added, so the inner edge swells from 8 to 16.
        return 8.0f + bead(y, 96.0f, 128.0f) * 0.5f;
    };
    const QImage img = render(height, woodGrain(rgb(104, 70, 44), rgb(58, 36, 22), 2202, 6.0f),
                              Material{.ambient = 0.42f, .diffuse = 0.7f, .specular = 0.15f, .shininess = 16.0f});
    return {"1-Classic/2-Wooden/022.jpg", "walnut cove", img};
}

LibraryPicture maple()
{
    // One bead over the full depth, flattened from 64 to 25.6 high.
    auto height = [](float, float y) { return 4.0f + bead(y, 0.0f, 128.0f) * 0.4f; };
    const QImage img = render(height, woodGrain(rgb(226, 196, 150), rgb(196, 158, 108), 2303, 12.0f),
                              Material{.ambient = 0.45f, .diffuse = 0.65f, .specular = 0.1f, .shininess = 10.0f});
    return {"1-Classic/2-Wooden/023.jpg", "maple half-round", img};
}

// A modern box moulding: a flat face with small bevels on both edges.
float boxProfile(float y)
{
    if (y < 8.0f)
        return roundover(8.0f - y, 0.0f, 8.0f, 20.0f, 12.0f);
    if (y < 116.0f)
        return 20.0f;
    return roundover(y, 116.0f, 128.0f, 20.0f, 8.0f);
}

ColourFn plainColour(Rgb c, uint32_t seed, float grain)
{
    return [=](float x, float y, float) {
        // The same offset goes to all three channels, which varies the brightness and not the
        // tint; a noise value of 0.5 leaves the colour as given.
        const float n = (valueNoise(seed, x, y, 128, 32, kPW, kPH) - 0.5f) * grain;
        return Rgb{c.r + n, c.g + n, c.b + n};
    };
}

LibraryPicture plastic(const char* entry, const char* what, Rgb colour, uint32_t seed, Material m, bool rounded)
{
    // `rounded` picks a single flattened bead, 25.2 at its crest, instead of the box profile.
    auto height = [rounded](float, float y) { return rounded ? 6.0f + bead(y, 0.0f, 128.0f) * 0.3f : boxProfile(y); };
    return {entry, what, render(height, plainColour(colour, seed, 6.0f), m)};
}

// A liner: a fabric-covered slope falling towards the picture, ending in a
// narrow gilt fillet at the sight edge.
LibraryPicture liner(const char* entry, const char* what, Rgb cloth, uint32_t seed, bool velvet)
{
    WeaveParams p{.threadsX = 128, .threadsY = 32, .threadWidth = 0.93f, .thicknessVariation = 0.15f,
                  .slub = 0.25f, .fibre = 0.2f, .wobble = 0.6f, .seed = seed};
    // Woven once for the whole strip; the height function then only looks up its pixel.
    const Field cloth3d = weave(kW, kH, p);
    // The weave is captured by reference, which holds because render() calls this function before
    // liner() returns.
    auto height = [&cloth3d, velvet](float x, float y) {
        // Truncation undoes the half-pixel offset of render(): 7.5 becomes column 7.
        const int ix = std::clamp(int(x), 0, kW - 1), iy = std::clamp(int(y), 0, kH - 1);
        if (y < 6.0f)
            return roundover(6.0f - y, 0.0f, 6.0f, 18.0f, 14.0f);
        if (y < 112.0f) {
            const float slope = 18.0f - (y - 6.0f) * 0.09f;
            // Velvet takes an eighth of the linen's thread relief, so its surface looks almost
            // smooth.
            return slope + (velvet ? 0.15f : 1.2f) * cloth3d.at(ix, iy);
        }
        return 6.0f + bead(y, 112.0f, 128.0f) * 0.6f;
    };
    const ColourFn fabric = [=](float x, float y, float) {
        const float n = velvet ? (fbm(seed + 7u, x, y, 64, 16, kPW, kPH, 2, 0.5f) - 0.5f) * 24.0f
                               : (valueNoise(seed + 7u, x, y, 256, 64, kPW, kPH) - 0.5f) * 24.0f;
        return Rgb{cloth.r + n, cloth.g + n, cloth.b + n};
    };
    // The fillet lies between 6 and 10.8, inside the bounds 4 and 16, so its depth runs from about
    // 0.83 to 0.43 and some grime stays even on its crest.
    const ColourFn gilt = gilding(rgb(204, 162, 80), rgb(140, 70, 40), rgb(70, 50, 30), seed + 9u, 4.0f, 16.0f);
    // Row 112 must match the start of the fillet in the height function, or gilt and cloth would
    // spill over the step.
    const ColourFn colour = [=](float x, float y, float h) { return y < 112.0f ? fabric(x, y, h) : gilt(x, y, h); };
    Material m{.ambient = 0.45f, .diffuse = 0.6f, .specular = velvet ? 0.02f : 0.05f, .shininess = 6.0f};
    return {entry, what, render(height, colour, m)};
}

} // namespace

std::vector<LibraryPicture> frameMouldings()
{
    std::vector<LibraryPicture> out;
    out.push_back(antiqueGold());
    out.push_back(florentineBronze());
    out.push_back(antiqueSilver());
    out.push_back(oak());
    out.push_back(walnut());
    out.push_back(maple());
    // The last argument chooses the half-round profile when true, the box when false.
    out.push_back(plastic("1-Classic/3-Plastic/031.jpg", "white box moulding", rgb(236, 234, 230), 3101,
                          Material{.ambient = 0.55f, .diffuse = 0.5f, .specular = 0.25f, .shininess = 30.0f}, false));
    out.push_back(plastic("1-Classic/3-Plastic/032.jpg", "black gloss half-round", rgb(26, 26, 28), 3202,
                          Material{.ambient = 0.5f, .diffuse = 0.6f, .specular = 0.6f, .shininess = 40.0f}, true));
    out.push_back(plastic("1-Classic/3-Plastic/033.jpg", "red lacquer box moulding", rgb(150, 28, 30), 3303,
                          Material{.ambient = 0.5f, .diffuse = 0.6f, .specular = 0.45f, .shininess = 36.0f}, false));
    out.push_back(liner("1-Classic/4-Fabric/041.jpg", "cream linen liner with gilt sight edge", rgb(222, 212, 190), 4101, false));
    out.push_back(liner("1-Classic/4-Fabric/042.jpg", "grey linen liner with gilt sight edge", rgb(150, 148, 142), 4202, false));
    // The final true selects velvet: finer relief, other colour noise and a weaker highlight.
    out.push_back(liner("1-Classic/4-Fabric/043.jpg", "green velvet liner with gilt sight edge", rgb(40, 78, 52), 4303, true));
    return out;
}

} // namespace Pelor::TextureLib
