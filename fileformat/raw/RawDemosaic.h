#pragma once
// The demosaics of camera raw development, each turning the mosaic plane of
// a raw image reader into full colour in place:
//  - DeMosaicDirectional: two-by-two Bayer mosaics; per pixel a horizontal
//    or vertical interpolation chosen by colour-difference gradients;
//  - DeMosaicXTrans: the 6 x 6 X-Trans pattern, two directions, two passes;
//  - DeMosaicGMCY: four-colour complementary mosaics, by row completion and
//    smoothed chrominance;
//  - DeMosaicDiagonal: SuperCCD layouts along the two slanted axes, followed
//    by ResampleDiagonal onto a square grid (0.7071 x the width, 1.4142 x the
//    height, float red, green, blue and an opaque alpha).
// Planes too small for their neighbourhoods are passed through unchanged
// (directional and X-Trans below 8 rows or 2 and 6 columns, GMCY below 3
// rows or 2 columns, the diagonal steps below 6 rows or 8 columns).
// Progress counts one step per written row; a cancellation throws the
// format error "Canceled by user", rows already written stay demosaiced.

#include "datastorage/planes/PixelPlane.h"

#include <QByteArray>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

void DeMosaicDirectional(DataStorage::PixelPlane& plane, const QByteArray& pattern,
                         DataStorage::ProgressData* progress);
void DeMosaicXTrans(DataStorage::PixelPlane& plane, const QByteArray& pattern, DataStorage::ProgressData* progress);
void DeMosaicGMCY(DataStorage::PixelPlane& plane, const QByteArray& pattern, DataStorage::ProgressData* progress);
void DeMosaicDiagonal(DataStorage::PixelPlane& plane, const QByteArray& pattern, DataStorage::ProgressData* progress);
void ResampleDiagonal(DataStorage::PixelPlane& plane, DataStorage::ProgressData* progress);

} // namespace Pelor::Document::FileFormat
