#pragma once

// The linocut painting style: a picture reduced to two inks, the paint and
// the background colour of the options.
//
// The picture becomes a Gaussian pyramid (sigma 1.5) whose coarsest level
// has a shorter side of at most 400 pixels. From the coarsest level to the
// full size, each level is segmented into colour clusters by the comics
// segmentation and every cluster is decided paint or background
// (LinotypeLabelling.h), each level seeded by the decision of the coarser
// one. The full-size decision becomes a mask, darkened along the
// segmentation's outlines when outlines are on, averaged over 3 x 3 pixels
// (the pixels inside the picture) and used to mix the two inks.
//
// Buffers are 8-bit RGBA (red, green, blue, alpha), rows packed; source and
// destination may be the same buffer. Only red, green and blue are painted;
// alpha is the source's. Pictures of any size from 1 x 1 up are handled; an
// empty rectangle paints nothing.

#include "app/Geometry.h"
#include "filter/styles/LinotypeParams.h"

#include <cstdint>

class QObject;

namespace Pelor {
class DataUtils;
namespace DataStorage {
class PixelPlane;
class ProgressData;
} // namespace DataStorage
} // namespace Pelor

namespace Linotype {

// Pyramid levels for a W x H picture: 1, plus one for every halving of
// min(W, H) (integer division) while it exceeds 400.
int pyramidLevels(int width, int height);

// Paints the linocut of the source into the destination (both of the
// rectangle's size). True when the destination holds the finished picture,
// false when the progress record's cancel flag stopped the run (what the
// destination then holds is unspecified) or the rectangle is narrower or
// lower than the style's least side (Filter::leastSide, 16 pixels; the
// destination is then not written). With a callback target (a QObject
// with the slot OnShow()), each level's decision is drawn into the
// destination and shown through the owner before the next level starts.
// Progress: the levels share the run by weights 4^(coarsest - k), each half
// segmentation, half decision.
bool Filter(Pelor::DataUtils* owner, const Params& params, const uint8_t* source, uint8_t* destination,
            const Pelor::IRect& rect, Pelor::DataStorage::ProgressData* progress, QObject* callbackTarget);

// The preview: the rectangle of the source plane read into an RGBA buffer,
// painted in place, then written into a new plane of the rectangle's size
// (the source's present channels, its profile) that replaces the result
// plane. False, with the result plane left alone, when cancelled.
bool FilterPreview(Pelor::DataUtils* owner, const Params& params, const Pelor::DataStorage::PixelPlane& sourcePlane,
                   Pelor::DataStorage::PixelPlane& resultPlane, const Pelor::IRect& rect,
                   Pelor::DataStorage::ProgressData* progress);

} // namespace Linotype
