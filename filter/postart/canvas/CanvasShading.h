#pragma once

// The canvas relief: surface normals of a height map and the lighting and
// smear of one painted pixel.
//
// Normal at (x, y), coordinates clamped to the map:
//   gx = 3 (h(x+1) - h(x-1)) + (h(x+2) - h(x-2)), gy likewise down the rows,
//   gz = 4 h(x, y); n = (gx, gy, gz) / sqrt(gx^2 + gy^2 + gz^2), (0, 0, 1)
//   when that sum is 0.
// Shading of a pixel with normal n, light (lightX, lightY) and
// lz = sqrt(max(0, 1 - lightX^2 - lightY^2)), ref = 1 - brightness / 150,
// e = embossment / 100, d = 0.8 distortion:
//   smear (d > 0): the colours along the segment from the pixel to
//   trunc((x, y) + d n), clamped into the sampling area, averaged with
//   weights (k + 1 - j) A(p_j); alpha the weighted sum over the triangle
//   number (k + 1)(k + 2) / 2;
//   light (alpha > 0): shade = max(0, n . (-lightX, -lightY, lz)); unless
//   shade equals ref the luminance Y of the JFIF YCbCr form moves by
//   (shade - ref) e 255 and the colour comes back rounded and clamped.
// A flat relief thus moves luminance by (lz - ref) e 255 everywhere.

#include "app/Geometry.h"

#include <cstdint>

struct PostSurfOptions;

namespace Canvas {

struct Normal {
    float x = 0.0f, y = 0.0f, z = 1.0f;
};
// h is a tw x th map, rows tw bytes apart.
Normal normalAt(const uint8_t* h, int tw, int th, int x, int y);

struct Light {
    float lx, ly, lz, ref, e, d;
};
// The constants of one run from (clamped) options.
Light lightOf(const PostSurfOptions& options);

// How far the smear reads beyond a rectangle: trunc(0.8 distortion + 1).
int smearMargin(int distortion);

// Shades pixel (x, y) (image coordinates). `src` holds the untouched RGBA
// pixels of the sampling area `area` (rows area width x 4 bytes apart, area
// containing (x, y)); `out` is the RGBA pixel written: colour only when the
// resulting alpha is above 0, alpha always.
void shadePixel(const Light& light, const Normal& n, const uint8_t* src, const Pelor::IRect& area, int x, int y,
                uint8_t* out);

} // namespace Canvas
