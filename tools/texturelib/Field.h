#pragma once

// A float picture of one channel (a height field or a mask) and its
// conversion to an 8-bit grey picture. Reads outside the field wrap around
// (`wrapped`) or stop at the edge (`clamped`), as the caller's picture tiles
// or not.

#include <QImage>

#include <vector>

namespace Pelor::TextureLib {

struct Field {
    Field(int width, int height) : w(width), h(height), v(size_t(width) * size_t(height), 0.0f) {}

    float& at(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    float at(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
    float wrapped(int x, int y) const;
    float clamped(int x, int y) const;

    int w;
    int h;
    std::vector<float> v;
};

// The field shifted and scaled so that its mean becomes `mean` and its
// standard deviation `spread` (in 0..255 units), rounded and clamped into an
// 8-bit grey picture. A flat field becomes a flat picture of `mean`.
QImage toGrey(const Field& field, float mean, float spread);

} // namespace Pelor::TextureLib
