#pragma once
// The steps of camera raw development that mix the colour channels of each
// pixel: the roll-off of very bright camera values towards a ceiling
// (CompressHighlights), camera colours to linear ProPhoto RGB through the
// camera-to-XYZ matrix (CameraToProPhoto), and ProPhoto to sRGB clamped to
// [0, 1] (FromProPhoto). They walk the plane's float samples tile by tile,
// one progress step per tile, the rows of tiles side by side, and a row
// stops after its current tile when the progress is cancelled. A camera matrix of another shape than 3 rows by as
// many columns as the plane has colours throws Pelor::MatrixError.
//
// A four-colour plane becomes red, green, blue and an opaque alpha.

#include "app/MatrixDynamic.h"
#include "datastorage/planes/PixelPlane.h"
#include "fileformat/raw/RawDevelopState.h"

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

void CompressHighlights(const RawDevelopState& state, DataStorage::PixelPlane& plane,
                        DataStorage::ProgressData* progress);
void CameraToProPhoto(DataStorage::PixelPlane& plane, const MatrixD& cameraToPcs, DataStorage::ProgressData* progress);
void FromProPhoto(DataStorage::PixelPlane& plane, DataStorage::ProgressData* progress);

} // namespace Pelor::Document::FileFormat
