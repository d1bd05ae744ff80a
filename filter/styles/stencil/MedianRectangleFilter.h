#pragma once

// Rectangular median of an interleaved 8-bit image, each channel on its own.
//
// The window is (2 rx + 1) x (2 ry + 1) samples centred on the pixel;
// coordinates outside the image are clamped to the nearest edge row or column
// (an edge sample counts once per clamped position). One channel, given by
// its byte offset inside the pixel, may be skipped: it is never written.
// Radii below 0 count as 0 and radii above 1000 as 1000; when both are below
// 1 the image is copied (the skipped channel excepted). Source and destination
// may be one buffer.
//
// Rows are spread over the job pool; each worker walks its rows in a
// serpentine with one histogram per channel. With a progress record the step
// total is the height, one step per row; a set cancel flag stops each worker
// after its current row (later rows stay unwritten).

#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Stencil {

void MedianRectangleFilter(int width, int height, int radiusX, int radiusY, int channels, int skippedChannel,
                           const uint8_t* src, uint8_t* dst, Pelor::DataStorage::ProgressData* progress);

} // namespace Stencil
