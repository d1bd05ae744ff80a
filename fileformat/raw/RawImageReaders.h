#pragma once
// The raw image readers: LibRaw's unpacked sensor data become a plane of
// 16-bit samples in which every pixel holds only its own filter colour (the
// others 0), cropped to the visible area, together with the colour pattern
// for the demosaic, one histogram per colour over the whole raw frame (its
// levels from 0 to the frame's largest sample), black levels estimated from
// them when the decoder gave none, and per-colour range ratios.
//
// Readers for ordinary (Bayer and X-Trans) mosaics, full-colour data,
// SuperCCD frames (direct and two-rows-per-row) and four-colour GMCY
// mosaics. A reader returns false after a critical log line in "lib.ff" and
// leaves the caller's plane untouched; the record fields it already wrote
// keep their values. Colour indexes that have no place in a three-colour
// mosaic ("E" or an unknown letter), frames beyond the library's size limits
// and sample indexes outside the buffers are refused.

#include "datastorage/planes/PixelPlane.h"
#include "fileformat/raw/RawDevelopState.h"

#include <libraw/libraw_types.h>

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat {

// "R" 0, "G" 1, "B" 2, "E" 3; any other letter logs and gives 255.
uint8_t color_num_by_char(char letter);

// The colour pattern seen at a (column, row) position of the raw frame.
struct PatternView2x8 {
    const QByteArray& pattern;
    uint8_t operator()(int column, int row) const
    {
        return uint8_t(pattern[(row & 7) * 2 + (column & 1)]);
    }
};
struct PatternView4x4 {
    const QByteArray& pattern;
    uint8_t operator()(int column, int row) const
    {
        return uint8_t(pattern[(row & 3) * 4 + (column & 3)]);
    }
};
struct PatternView6x6 {
    const QByteArray& pattern;
    uint8_t operator()(int column, int row) const
    {
        return uint8_t(pattern[(row % 6) * 6 + (column % 6)]);
    }
};

// The first level whose running count times 256 reaches the target; 0 when
// none does.
uint32_t lowPercentileLevel(const std::vector<int32_t>& histogram, uint64_t target);
// One ratio per histogram: (top level - black level), held at 0 from below,
// over the largest such range; 1 for every channel when all ranges are 0.
// The top level is the highest one from 2 up with 1/256 of the samples at
// or above it, 65535 when there is none.
std::vector<double> computeChannelRangeRatios(const RawDevelopState& state,
                                              const std::vector<std::vector<int32_t>>& histograms,
                                              const std::vector<uint16_t>& blackLevels);
// Position (row, column) of the pattern takes what was at (row + topMargin,
// column + leftMargin), in the layout of the pattern.
void alignPatternToMargins(RawDevelopState& state);

bool ReadBayerImage(RawDevelopState& state, DataStorage::PixelPlane& plane, const libraw_data_t& decoder);
bool ReadFullColorImage(RawDevelopState& state, DataStorage::PixelPlane& plane, const libraw_data_t& decoder);
bool ReadDirectRafImage(RawDevelopState& state, DataStorage::PixelPlane& plane, const libraw_data_t& decoder);
bool ReadRafImage(RawDevelopState& state, DataStorage::PixelPlane& plane, const libraw_data_t& decoder);
bool ReadGMCYImage(RawDevelopState& state, DataStorage::PixelPlane& plane, const libraw_data_t& decoder);

} // namespace Pelor::Document::FileFormat
