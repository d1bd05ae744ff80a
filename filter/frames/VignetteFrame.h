#pragma once

// The vignette: a 16-bit coverage mask of the picture's size, 0 inside an
// inner superellipse, 65535 outside an outer one, and a smooth-step
// transition between them, which the frame step paints the vignette colour
// through.
//
// Geometry (single precision): centre (W/2 + shiftX/100 x W/2,
// H/2 - shiftY/100 x H/2); exponent 2, or up to 10 for negative roundness;
// semi-axes W/2 and H/2, drawn towards their mean by positive roundness and
// scaled by (0.5 - midpoint/100) x 0.5 + 1; inner and outer axes at least one
// pixel inside and outside, feather/100 apart. Inner axes never fall below
// 0, so tiny pictures give no NaN; a transition value that is not a number
// counts as 0.
//
// Whole tiles inside the inner curve become uniform 0 and tiles outside the
// outer one keep 65535 without touching pixels. Without a shift on pictures
// above 128 pixels each way, only the top-left quarter is computed and
// mirrored into the other three.

#include "app/Geometry.h"

struct VignetteFrameOptions;

namespace Pelor::DataStorage {
class DataChannel;
class ProgressData;
} // namespace Pelor::DataStorage

// False for an empty size or a cancel; amount 0 gives an all-0 mask and true.
bool makeVignetteFrame(const VignetteFrameOptions& options, Pelor::ISize size, Pelor::DataStorage::DataChannel& mask,
                       Pelor::DataStorage::ProgressData* progress);

// Computes the rectangle (clipped to the channel) of a uint16 mask; the rest
// of the channel becomes 65535. False for an empty or non-uint16 channel and
// on a cancel.
bool makeVignetteMask(const VignetteFrameOptions& options, Pelor::DataStorage::DataChannel& mask,
                      const Pelor::IRect& rect, Pelor::DataStorage::ProgressData* progress);
