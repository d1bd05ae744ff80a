#pragma once

// The post-processing of a result rendered without the window: the
// texture library is looked up and opened, the photograph goes into the
// adjust step, and the pipeline runs over the whole painting.
//
// Post-processing never loses the painting: when the library does not open
// ("Error opening texture library") or a step fails, the reason is logged
// and the painting stays as the style left it.

#include "filter/postart/PostArtOptions.h"

namespace Pelor::DataStorage {
class PixelPlane;
}

namespace Pelor::Glue {

// Runs the steps the options use on `painting` in place; `photo` is the
// photograph the painting was made from, at the painting's size. True when
// the painting now holds the processed picture (or nothing was asked).
bool postProcessWithoutWindow(const PostArtOptions& options, const DataStorage::PixelPlane& photo,
                              DataStorage::PixelPlane& painting);

} // namespace Pelor::Glue
