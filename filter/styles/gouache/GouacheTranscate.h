#pragma once

// The edge-preserving colour smoothing that the gouache style paints from.
//
// Along rows, then along columns, each pixel averages the neighbours at
// offsets -6..6 inside the image whose source colour (R, G, B bytes)
// differs from its own by dR^2 + dG^2 + dB^2 + 3 d^2 < 2500, d the offset;
// the pixel itself always counts. The row pass keeps the integer mean
// (sum + n / 2) / n of each channel; the column pass averages those row
// means as floats (sum / n), choosing its neighbours by the source bytes
// again, not by the row means.

#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Gouache {

// source: W x H pixels of 4 bytes R, G, B, A. R, G and B receive the
// smoothed channels (0..255 as floats). One progress step after every row
// of the first pass and every column of the second; a set cancel flag ends
// the smoothing after the current row or column (false; the planes then
// partly written).
bool FilterTranscate(int W, int H, const uint8_t* source, float* R, float* G, float* B,
                     Pelor::DataStorage::ProgressData* progress);

} // namespace Gouache
