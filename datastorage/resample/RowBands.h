#pragma once

// The two ends of a rescale done a band of rows at a time, for pictures too
// large to hold whole: the source rows a rescale reads as it goes, and the
// destination rows it hands on as they are made.

#include <functional>

namespace Pelor::DataStorage {

class PixelPlane;

// Fills `rows`, a plane of the source's width and bottom - top rows with the
// channels the rescale reads, with source rows [top, bottom). The rescale
// asks for the rows in order, top a multiple of 64; false ends it.
using RowFetch = std::function<bool(int top, int bottom, PixelPlane& rows)>;
// Takes destination rows [top, top + rows.height()) in `rows`, a plane of
// the destination's width; the rescale hands them on in order, top a
// multiple of 64; false ends it.
using RowSink = std::function<bool(int top, const PixelPlane& rows)>;

} // namespace Pelor::DataStorage
