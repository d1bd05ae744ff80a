#pragma once

// The brush strokes of the oil style.
//
// Strokes start at random pixels (draws modulo the width, then the height),
// take the working image's colour there and run both ways along the
// direction field for at most the half-stroke length L = 3 x maxLength. A
// half stroke bends on a parabola by a random amount below `curvature`
// (at most a quarter of it at its middle), and ends where the working image
// under its centre differs from the stroke colour by more than the colour
// tolerance (squared RGB distance); beyond its end it is rounded off by a
// half disc. Across the stroke, bristles every 0.4 pixel from -thickness to
// thickness blend the stroke colour into the working image with weights K
// interpolated from a random profile ((r mod (30 I + 1)) / 60 - I / 4 + 0.5,
// I the intensity), so the paint is streaked. A pixel is painted once: later
// strokes pass over painted pixels.
//
// One generator (state = state x 214013 + 2531011, 15-bit draws), started at
// state 0 for the stroke pass, serves the positions, the profiles, the bends
// and then the detail strokes, in call order.

#include "app/MatrixDynamic.h"
#include "filter/styles/PaintStyleParams.h"
#include "filter/styles/common/RandomStream.h"

#include <cstdint>
#include <vector>

namespace Pelor {
class BaseCallback;
namespace DataStorage {
class ProgressData;
}
} // namespace Pelor

namespace Oil {

using Random = Pelor::RandomStream;

// The planes the strokes read and paint; images are RGBA floats of width x
// height pixels, only R, G and B of the canvas are written.
struct PaintingPlanes {
    int width;
    int height;
    float* canvas;
    const float* working;
    const float* dirX;
    const float* dirY;
    Pelor::MatrixDynamic<char>& painted; // 1 where the canvas holds paint
};

// The painted mask of the stroke pass with, for every block of 4 x 4
// pixels, the number of its pixels still without paint. A step of a stroke
// whose bristles all land in blocks without such pixels would find paint
// under every bristle; the count lets the stroke pass over it at once.
class PaintedMask {
public:
    // Counts the pixels of the mask (1 painted, 0 empty) as they are.
    explicit PaintedMask(Pelor::MatrixDynamic<char>& mask);

    // The last block range asked about and its answer, until the next paint
    // (the steps of a stroke mostly ask about the same blocks). The mask
    // keeps one; strokes painted side by side in bands of rows (a multiple
    // of the block height each) keep one per band.
    struct BlockQuery {
        int bx0, by0, bx1, by1;
        bool answer;
        bool valid = false;
    };

    bool painted(size_t index) const { return mask_.data[index] != 0; }
    void paint(size_t index, int x, int y) { paint(index, x, y, last_); }
    void paint(size_t index, int x, int y, BlockQuery& query)
    {
        mask_.data[index] = 1;
        --unpainted_[blockOf(x, y)];
        query.valid = false;
    }
    // Whether every pixel of the box x0..x1, y0..y1 (inclusive, clipped to
    // the picture; an empty box holds none) holds paint, judged by blocks.
    bool allPainted(int x0, int y0, int x1, int y1) const { return allPainted(x0, y0, x1, y1, last_); }
    bool allPainted(int x0, int y0, int x1, int y1, BlockQuery& query) const;
    // The mask's own query, the one of the calls without one.
    BlockQuery& ownQuery() const { return last_; }

    static constexpr int kBlockShift = 2;

private:
    size_t blockOf(int x, int y) const
    {
        return size_t(y >> kBlockShift) * size_t(blocksWide_) + size_t(x >> kBlockShift);
    }

    Pelor::MatrixDynamic<char>& mask_;
    int blocksWide_;
    std::vector<uint8_t> unpainted_;
    mutable BlockQuery last_;
};

// One half stroke: from (x0, y0) towards (x1, y1), bent by `bend`, with
// the stroke colour (R, G, B), the colour tolerance, the thickness and the
// bristle profile (2 x thickness + 2 entries at least).
struct HalfStroke {
    float x0, y0, x1, y1;
    float bend;
    const float* colour;
    float tolerance;
    int thickness;
    const float* profile;
};

// Paints one half stroke on the planes (their width, height, canvas and
// working image), its bend drawn from the random numbers first (below
// `curvature`, none at 0) in place of the stroke's.
void paintHalfStroke(Random& random, HalfStroke stroke, int curvature, const PaintingPlanes& planes,
                     PaintedMask& painted);

// The half stroke with its bend given, painting only the rows rowFrom ..
// rowTo - 1: the course does not depend on the paint, so bands of rows
// painted one after another paint what the whole stroke paints. `query` is
// the band's own.
void paintHalfStrokeRows(const HalfStroke& stroke, const PaintingPlanes& planes, int rowFrom, int rowTo,
                         PaintedMask& painted, PaintedMask::BlockQuery& query);

// The number of strokes: pixels / (101 - density) in 64 bits (density
// limited to 1..100).
int64_t strokeCount(int width, int height, int density);

// The intermediate pictures of the stroke pass: the output buffer (RGBA
// bytes of the rectangle) and the callback that shows it.
struct StrokeDisplay {
    uint8_t* output;
    Pelor::BaseCallback* callback;
};

// The stroke pass with the record's options; random must stand at state 0.
// Progress: a stage of 0.6 with one step per stroke. With a display, the
// output starts white (alpha untouched) and is shown, then the painted
// pixels are shown at most every 512 strokes and once a second. False when
// cancelled.
bool strokePass(const PaintingPlanes& planes, const OilstrParams& params, Random& random, StrokeDisplay* display,
                Pelor::DataStorage::ProgressData* progress);

// Writes the canvas of the painted pixels into the output's R, G and B
// bytes (rounded, halves away from zero, clamped to 0..255).
void copyPaintedToOutput(const PaintingPlanes& planes, uint8_t* output);

} // namespace Oil
