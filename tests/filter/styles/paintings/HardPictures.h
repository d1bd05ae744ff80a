#pragma once

// Pictures made in the test that the painting styles must hold up on, 8-bit
// R, G, B, A (alpha 255), each from a fixed seed:
// - a photo-like scene (soft shading, a few hard-edged shapes, fine grain);
// - dense dark detail: small hard-edged stones of dark greys and dark
//   colours, a few pixels each, on black, with bright specks (machinery,
//   gravel at night);
// - noise: the scene with Gaussian noise of sigma 25 on every channel;
// - a black surround with one small bright subject (deep sky, a retina);
// - a checkerboard of single black and white pixels;
// - grey: the scene's luma in all three channels.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace Pelor::HardPictures {

struct Picture {
    const char* name;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

inline uint8_t byteOf(double v)
{
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

inline Picture blank(const char* name, int w, int h)
{
    Picture p;
    p.name = name;
    p.width = w;
    p.height = h;
    p.rgba.assign(size_t(w) * size_t(h) * 4, 0);
    for (size_t i = 3; i < p.rgba.size(); i += 4)
        p.rgba[i] = 255;
    return p;
}

inline Picture scene(int w, int h, unsigned seed = 3)
{
    Picture p = blank("scene", w, h);
    std::mt19937 rng(seed);
    std::normal_distribution<double> grain(0.0, 3.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const double sky = 0.35 + 0.45 * v;
            const bool disc = std::hypot(u - 0.35, v - 0.55) < 0.22;
            const bool box = u > 0.62 && u < 0.9 && v > 0.2 && v < 0.7;
            double rgb[3] = {sky * 200 + 40 * std::sin(u * 9), sky * 190 + 30 * std::cos(v * 7), 160 + 60 * u};
            if (disc)
                rgb[0] = 210, rgb[1] = 90 + 40 * v, rgb[2] = 50;
            if (box)
                rgb[0] = 40 + 30 * u, rgb[1] = 70, rgb[2] = 120 + 50 * v;
            uint8_t* px = &p.rgba[4 * (size_t(y) * size_t(w) + size_t(x))];
            for (int c = 0; c < 3; ++c)
                px[c] = byteOf(rgb[c] + grain(rng));
        }
    return p;
}

inline Picture denseDarkDetail(int w, int h, unsigned seed = 5)
{
    Picture p = blank("dark detail", w, h);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pos(0, std::max(w, h)), size(1, 4), dark(8, 70), bright(150, 255), hue(0, 2);
    // Stones: small rectangles and discs of dark greys and dark colours,
    // overlapping, until the picture is covered many times.
    const int stones = w * h / 4;
    for (int k = 0; k < stones; ++k) {
        const int cx = pos(rng) % w, cy = pos(rng) % h, r = size(rng);
        const int grey = dark(rng);
        uint8_t col[3] = {uint8_t(grey), uint8_t(grey), uint8_t(grey)};
        col[hue(rng)] = uint8_t(std::min(255, grey + dark(rng) / 2));
        const bool disc = k % 2 == 0;
        for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                if (!disc || (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    std::copy(col, col + 3, &p.rgba[4 * (size_t(y) * size_t(w) + size_t(x))]);
    }
    // Bright specks: highlights on chrome, one per 400 pixels.
    for (int k = 0; k < w * h / 400; ++k) {
        const int x = pos(rng) % w, y = pos(rng) % h;
        const uint8_t v = uint8_t(bright(rng));
        uint8_t* px = &p.rgba[4 * (size_t(y) * size_t(w) + size_t(x))];
        px[0] = px[1] = px[2] = v;
    }
    return p;
}

inline Picture noisy(int w, int h, unsigned seed = 7)
{
    Picture p = scene(w, h, seed);
    p.name = "noise";
    std::mt19937 rng(seed + 1);
    std::normal_distribution<double> noise(0.0, 25.0);
    for (size_t i = 0; i < p.rgba.size(); ++i)
        if (i % 4 != 3)
            p.rgba[i] = byteOf(p.rgba[i] + noise(rng));
    return p;
}

inline Picture blackSurround(int w, int h)
{
    Picture p = blank("black surround", w, h);
    const double cx = 0.5 * w, cy = 0.45 * h, r = 0.06 * std::min(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            // A bright disc with a soft rim and a red core.
            const double a = std::clamp(r + 1.0 - d, 0.0, 1.0);
            const bool core = d < 0.35 * r;
            uint8_t* px = &p.rgba[4 * (size_t(y) * size_t(w) + size_t(x))];
            px[0] = byteOf(a * 255);
            px[1] = byteOf(a * (core ? 70 : 232));
            px[2] = byteOf(a * (core ? 40 : 176));
        }
    return p;
}

inline Picture checkerboard(int w, int h)
{
    Picture p = blank("checkerboard", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = (x + y) % 2 == 0 ? 0 : 255;
            uint8_t* px = &p.rgba[4 * (size_t(y) * size_t(w) + size_t(x))];
            px[0] = px[1] = px[2] = v;
        }
    return p;
}

inline Picture grey(int w, int h)
{
    Picture p = scene(w, h, 9);
    p.name = "grey";
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        const uint8_t v = byteOf(0.299 * p.rgba[i] + 0.587 * p.rgba[i + 1] + 0.114 * p.rgba[i + 2]);
        p.rgba[i] = p.rgba[i + 1] = p.rgba[i + 2] = v;
    }
    return p;
}

// Rec. 601 luma of a pixel.
inline double luma(const uint8_t* px)
{
    return 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2];
}

} // namespace Pelor::HardPictures
