#pragma once

// Preset thumbnails: the reduced copy of the current image they are painted
// on, the size the popup shows them at, and the job that paints one preset
// (its style, then its finishing steps) on that copy. The jobs run on the
// global thread pool, several at once; each job works on its own buffers and
// reads only what its CalcItemFn copied on the GUI thread: the source, the
// mode, the image size; each job makes its own post-processing engine over
// the window's texture library.

#include "app/Geometry.h"
#include "app/PresetValues.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"

#include <QImage>
#include <QSize>

#include <memory>

namespace Pelor {
class ZipModelTree;
}

namespace Pelor::Thumbnails {

// The larger side of the thumbnail source for an image of w x h: 750, or
// for images of a larger side of 751 or more the side that gives an area of
// 562500 pixels (single-precision products, rounded half away from zero).
int sourceSide(int w, int h);
// The size the popup shows a thumbnail source of w x h at: itself, or for a
// larger side of 371 or more the size of an area of 136900 pixels.
QSize displaySize(int w, int h);
// The thumbnail source of an image (null when it cannot be made) and its
// display size ((-1, -1) when null).
QImage makeSource(const DataStorage::PixelPlane& image, QSize& display);

// One thumbnail job: the preset and, once painted, its picture.
struct CalcItem {
    QImage image;
    PresetValues preset;
};

// The work of one batch, copied into each job.
struct CalcItemFn {
    using result_type = CalcItem;

    int mode = 0;
    QImage source;
    DataStorage::PixelPlane sourcePlane;
    ISize imageSize; // the loaded image's size
    DataStorage::ProgressData* progress = nullptr;
    // Whether the finishing steps run, and the window's texture library the
    // jobs borrow (it outlives every job).
    bool postProcess = false;
    ZipModelTree* library = nullptr;

    CalcItemFn(int mode, const QImage& source, const ISize& imageSize, DataStorage::ProgressData* progress,
               bool postProcess, ZipModelTree* library);
    // The item with its picture; unchanged (no picture) when the source is
    // null, the style or a finishing step fails, or the job is cancelled.
    CalcItem operator()(const CalcItem& item) const;
};

} // namespace Pelor::Thumbnails
