#pragma once

// The canvas step's texture sample and height map.
//
// Sample: the texture's centred part that an image of W x H needs, as grey
// g = (11 R + 16 G + 5 B) >> 5, laid on white where alpha is below 255
// (g = (g A + (255 - A) 255) / 255), then rescaled by scale / 100. Sizes
// round half away from zero in single precision; a texture wider than
// W + 1 after scaling is cut to rnd(W / s) + 1 columns (rows likewise).
//
// Height map of a tw x th area whose first pixel lies at (ox, oy) in image
// coordinates: mode 0 repeats the sample from the image origin, mode 1
// mirrors every other copy (columns 0, 1, 2, 2, 1, 0, ... for a 3-wide
// sample), mode 2 synthesizes an area-sized texture independent of (ox, oy)
// with patches p = max(min(m, 64), m / 4), m = min(sw, sh), overlap
// (p + 2) >> 2 and max(L, 1) + 1 pyramid levels, L = trunc((ln p - 3) / ln 2).
// A sample too small for the synthesis (p >> levels below 1) is repeated as
// in mode 0.

#include "app/Geometry.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Canvas {

// Sizes of the sample: cw x ch texture pixels taken, sw x sh after scaling.
struct SampleSize {
    float s = 1.0f;
    int cw = 0, ch = 0, sw = 0, sh = 0;
    bool rescaled() const { return s != 1.0f; }
};
SampleSize sampleSize(int textureWidth, int textureHeight, int scale, Pelor::ISize image);

// The cw x ch grey sample of the texture's centre (size.cw x size.ch bytes).
void greySample(const QImage& texture, const SampleSize& size, std::vector<uint8_t>& out);

// The grey sample rescaled to sw x sh (unchanged when the scale is 1).
void scaleSample(const std::vector<uint8_t>& grey, const SampleSize& size, std::vector<uint8_t>& out,
                 Pelor::DataStorage::ProgressData* progress);

// Synthesis settings of mode 2 for a sw x sh sample; `usable` false when the
// coarsest pyramid level of a patch would be empty.
struct SynthesisSettings {
    int patch = 0, overlap = 0, levels = 0;
    bool usable = false;
};
SynthesisSettings synthesisSettings(int sw, int sh);

// The tiling mode that is actually run: 0 for the placeholder picture
// (location ending in "NotFound.png"), for mode 2 with a sample too small to
// synthesize from and for modes outside 0..2 below 0; 2 for modes above 2.
int effectiveMode(int mode, const QString& textureUrl, int sw, int sh);

// Height map rows of modes 0 and 1 for the rectangle `area` (image
// coordinates) into out (rows `stride` bytes apart).
void tileHeights(const uint8_t* sample, int sw, int sh, int mode, const Pelor::IRect& area, uint8_t* out,
                 int stride);

} // namespace Canvas
