#pragma once

// The comics segmentation, shared by the comics and linocut styles: simplifies
// a Lab image (three floats per pixel) into flat colour regions, computes the
// outline darkness and reports the regions as a label plane.
//
//  1. With distanceDiff and colorDiff both positive: colour-similarity
//     smoothing of the image.
//  2. With segSmooth > 0 or edges: edges (half flag = comicsStyle) and their
//     tone curve; with edges also hysteresis, stroke fitting and, for
//     smoothA > 0, a final Gaussian: the outline plane (0..255, 255 a full
//     line), written only in this case.
//  3. Regions grown from seeds on grids of 128, 64, 32, 16 and 8 pixels
//     aligned to the rectangle's absolute coordinates, then from every pixel
//     left over: a pixel joins while its squared Lab distance to the region's
//     running mean is below levelPast.
//  4. Regions of fewer than minRegionSize pixels are merged into the
//     neighbouring region nearest in mean colour, pass after pass, until no
//     such region is left or a pass moves nothing (a picture that is one
//     small region keeps it).
//  5. With segSmooth = r > 0: four majority-vote passes over (2r+1)^2
//     windows where the compressed edge magnitude is low (below 80, or 40
//     for the linocut); pixels closer than r to a border keep their labels.
//  6. Every pixel takes its region's mean colour; a pixel beside another
//     region takes the mean of the region colours of its 3 x 3 cells (cut to
//     the picture at its border).
//  7. For the linocut (comicsStyle false) labels are renumbered 0, 1, 2, ...
//     in the order of their first pixel; otherwise they keep their creation
//     order.
//
// Progress: a nested stage whose step total is set at the start; every step
// is followed by a look at the cancel flag, and a set flag ends the core with
// false (image, labels and outline then incomplete). With a callback the
// quarter-size regions are painted as the tools go, and all that is left at
// the end. An empty rectangle runs through the steps without work.

#include "app/Geometry.h"
#include "filter/styles/PosterParams.h"

namespace Pelor {
class OutlineCallback;
namespace DataStorage {
class ProgressData;
}
} // namespace Pelor

namespace Poster {

// image: width x height Lab triples (replaced by the result colours);
// labels: width x height ints; outline: width x height floats.
bool FilterCore(const PosterParams& settings, const Pelor::IRect& rect, float* image, int* labels, float* outline,
                bool comicsStyle, Pelor::DataStorage::ProgressData* progress, Pelor::OutlineCallback* callback);

} // namespace Poster
