#pragma once

// Copies between planes of different colour spaces or colour layouts, and
// between a plane and an interleaved buffer, through a colour processing.
// Only the colour channels (ids 1..12) go through the processing; alpha,
// masks and the other extra channels (ids 13..30) are copied as they are by
// the plain plane copies.
//
// A processing's two format words name its pixel layouts; their channels are
// matched to the plane's channels of the same ids. A plane written through a
// processing must hold every channel of its output layout, a plane read
// through one every channel of its input layout: makeColorConversion builds
// the processing from the planes' own colour channels, so copyConverted
// always meets this; other callers pass processings made for their planes.
// A destination lacking such a channel throws std::invalid_argument before
// anything is written; layouts whose extra channels the word cannot name
// (more than one extra channel) are refused with a critical log line.
//
// Tiles whose input channels are all uniform are converted once and filled,
// so uniform areas stay uniform and cheap. The work is split over the job
// pool by bands of destination tile rows, so no two jobs write one tile; the
// results do not depend on the split. Several threads may convert at once.

#include "app/Geometry.h"
#include "cmm/processing/CMMProcessing.h"
#include "datastorage/pyramids/DataPyramid.h"

#include <QtGlobal>

namespace Pelor::DataStorage {

class PixelPlane;
class Region;

// The processing from the source's colour channels (ids 1..12, each of its
// own element type) and profile to the destination's colour channels and
// profile, with the default transform options; empty when nothing needs
// converting or no processing can be made for the two layouts.
ProcessingPtr makeColorConversion(const PixelPlane& src, const PixelPlane& dst);
ProcessingPtr makeColorConversion(const DataPyramid::Level& src, const PixelPlane& dst);
// The same with transform options of the caller's (an intent or flags of
// their own; -1 members take the defaults).
ProcessingPtr makeColorConversion(const PixelPlane& src, const PixelPlane& dst, const sXFormOptions& options);
ProcessingPtr makeColorConversion(const DataPyramid::Level& src, const PixelPlane& dst,
                                  const sXFormOptions& options);

// Colour-managed copy of srcRect to dstPos: the colour channels through the
// processing of the two planes, the source's channels 13..30 plainly; without
// a processing every channel 1..30 plainly.
void copyConverted(PixelPlane& dst, const PixelPlane& src, const IRect& srcRect, const IPoint& dstPos);
// The same for every rectangle of a region (in source coordinates), each to
// its own place plus the offset.
void copyConverted(PixelPlane& dst, const PixelPlane& src, const Region& region, const IPoint& offset);
// The same from a pyramid's full-resolution level (channels up to id 17).
void copyConverted(PixelPlane& dst, const DataPyramid& src, const IRect& srcRect, const IPoint& dstPos);
// The copies of a plane and of a pyramid through a processing made with the
// transform options given.
void copyConverted(PixelPlane& dst, const PixelPlane& src, const IRect& srcRect, const IPoint& dstPos,
                   const sXFormOptions& options);
void copyConverted(PixelPlane& dst, const DataPyramid& src, const IRect& srcRect, const IPoint& dstPos,
                   const sXFormOptions& options);

// Runs the processing from the source's channels into the destination's over
// srcRect placed at dstPos, both clipped; the level form brings each source
// tile up to date first.
void processRect(PixelPlane& dst, const PixelPlane& src, CMM::cProcessing* processing, const IRect& srcRect,
                 const IPoint& dstPos);
void processRect(PixelPlane& dst, const DataPyramid::Level& src, CMM::cProcessing* processing,
                 const IRect& srcRect, const IPoint& dstPos);

// Reads the rectangle (clipped to the plane) through the processing into a
// buffer laid out in its output format; pixel (x, y) at
// dst + (y - rect.top) x stride + (x - rect.left) x pixel size. A stride of 0
// means packed rows of the requested width; pixels outside the plane are left
// as they were.
void getDataConverted(const PixelPlane& plane, const IRect& rect, uchar* dst, int stride,
                      CMM::cProcessing* processing);
// Writes a buffer in the processing's input format through it into the
// rectangle (clipped to the plane); only the output format's channels change.
void setDataConverted(PixelPlane& plane, const IRect& rect, const uchar* src, int stride,
                      CMM::cProcessing* processing);

} // namespace Pelor::DataStorage
