#pragma once

// The brush mask: a square grid of 16-bit strengths, full in the middle and
// falling smoothly to zero at the edge of an elliptic or rectangular brush of
// a given size, hardness, aspect and rotation. The pixels in a thin band
// around the outline are supersampled (9 x 9) so that small and hard brushes
// have smooth edges; brushes above 32 pixels of radius compute half the rows
// and mirror the rest.
//
// The dabs place the grid at sub-pixel positions by bilinear sampling
// (DabSampler): every brush's dab code goes through it, so that they all
// agree on where a dab's pixels lie.
//
// Built on the GUI thread while the brush's work thread waits, read on the
// work thread afterwards; no lock.

#include "app/Geometry.h"

#include <cstdint>
#include <vector>

namespace Pelor {

class BrushStamp {
public:
    // Shape parameters, copied from the brush before a build.
    bool ellipse = true;
    float aspect = 1.0f;
    float angle = 0.0f; // radians; the shape is drawn rotated by -angle

    // Fills the grid for an inner radius a (full strength up to it) and an
    // outer radius S (half the brush size, at least 0.5).
    void Build(float innerRadius, float outerRadius);

    float innerRadius() const { return inner_; }
    float outerRadius() const { return outer_; }
    // Width and height of the bounding box of the non-zero samples; the box
    // is centred on the grid's centre N div 2.
    ISize extent() const { return extent_; }
    int width() const { return size_; }
    int height() const { return size_; }
    const uint16_t* grid() const { return grid_.data(); }
    // The sample at (u, v), 0 outside the grid.
    uint16_t at(int u, int v) const
    {
        return unsigned(u) < unsigned(size_) && unsigned(v) < unsigned(size_) ? grid_[size_t(v) * size_t(size_) + size_t(u)]
                                                                                : 0;
    }

private:
    float inner_ = 0.0f;
    float outer_ = 0.0f;
    ISize extent_;
    int size_ = 0;
    std::vector<uint16_t> grid_;
};

// One dab of a stamp centred at (x, y) in image coordinates: its pixel
// rectangle and the bilinear weights that place the grid on it.
class DabSampler {
public:
    DabSampler(const BrushStamp& stamp, float x, float y);

    // The dab's pixels (exclusive right and bottom), not clipped.
    const IRect& rect() const { return rect_; }
    // The dab value of pixel (px, py), 0 to 65535.
    uint32_t value(int px, int py) const
    {
        const int u = half_ + px - ix_;
        const int v = half_ + py - iy_;
        const uint64_t sum = uint64_t(stamp_.at(u, v)) * w00_ + uint64_t(stamp_.at(u + sx_, v)) * w10_ +
                             uint64_t(stamp_.at(u, v + sy_)) * w01_ + uint64_t(stamp_.at(u + sx_, v + sy_)) * w11_;
        return uint32_t((sum + 5000) / 10000);
    }

private:
    const BrushStamp& stamp_;
    IRect rect_;
    int half_ = 0;
    int ix_ = 0, iy_ = 0;
    int sx_ = -1, sy_ = -1;
    uint32_t w00_ = 0, w10_ = 0, w01_ = 0, w11_ = 0;
};

// A rectangle rounded outwards to whole 64-pixel tiles and clipped to
// [0, size).
IRect tileAligned(const IRect& rect, const ISize& size);

} // namespace Pelor
