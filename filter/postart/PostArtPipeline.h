#pragma once

// The post-processing pipeline: the adjust step first, then the signature
// (code 1), canvas (code 2) and frame (code 3) steps in the options' order.
//
// Each enabled step gets an equal share of the progress range. A step that
// fails is logged in "lib.cmp.panels.postart" with its cause, its message
// ("Post-adjust failed", "Signature failed", "Surface texture failed",
// "Art-frame failed") goes to the error list when one is given, what the
// user is told of it (the step's name and the cause: "Canvas: cannot open
// /a.jpg: no such file") to the list of told failures when one is given,
// and the run goes on from the last good picture (a step that throws counts
// as failed); the run then ends with false so that the caller knows the
// picture is not what the options ask for. A cancelled progress (tested
// after the adjust step and after each step code) and a step code outside
// 1..3 end the run with false at once.

#include "app/Geometry.h"
#include "filter/postart/PostArtOptions.h"

#include <QStringList>

#include <functional>

namespace Pelor::DataStorage {
class PixelPlane;
class ProgressData;
} // namespace Pelor::DataStorage

class PostArtEngine;

// The calls of one step, bound to its state and options by the caller.
struct PostArtStep {
    std::function<bool(const Pelor::IRect& previewRect, const Pelor::ISize& imageSize,
                       Pelor::DataStorage::PixelPlane& preview, Pelor::DataStorage::ProgressData* progress)>
        preview;
    std::function<bool(const Pelor::IRect& rect, const Pelor::DataStorage::PixelPlane& working,
                       Pelor::DataStorage::PixelPlane& destination, Pelor::DataStorage::ProgressData* progress)>
        result;
    // Why the last call failed, in the user's words; empty when unknown.
    std::function<QString()> cause;
};

// The four steps in their fixed slots: adjust, then the steps of codes 1, 2
// and 3. An enabled step without calls fails as any failing step does.
struct PostArtSteps {
    PostArtStep adjust;
    PostArtStep sign;
    PostArtStep surf;
    PostArtStep frame;
};

// The pipeline over given step calls; the engine's entry points below bind
// the real steps and call these.
bool PostArtRunPreview(const PostArtOptions& options, const PostArtSteps& steps, const Pelor::IRect& previewRect,
                       const Pelor::ISize& imageSize, Pelor::DataStorage::PixelPlane& preview,
                       Pelor::DataStorage::ProgressData* progress, QStringList* errors, QStringList* told = nullptr);
bool PostArtRunResult(const PostArtOptions& options, const PostArtSteps& steps, const Pelor::IRect& rect,
                      const Pelor::DataStorage::PixelPlane& source, Pelor::DataStorage::PixelPlane& destination,
                      Pelor::DataStorage::ProgressData* progress, QStringList* errors, QStringList* told = nullptr);

// Options for a thumbnail whose larger side is factor times the working
// image's: below factor 1 the signature's image scale or font size and the
// canvas scale shrink by it (rounded half away from zero), and a signature
// image below 10 %, a font below 4 or a canvas below 10 % is dropped. The
// frame keeps its options.
PostArtOptions PostArtThumbnailOptions(const PostArtOptions& options, double factor);

// Preview in place on the preview plane (the preview rectangle of the
// working image); true at once when no step is used.
bool PostArtMakePreview(PostArtEngine& engine, const PostArtOptions& options, const Pelor::IRect& previewRect,
                        const Pelor::ISize& imageSize, Pelor::DataStorage::PixelPlane& preview,
                        Pelor::DataStorage::ProgressData* progress, QStringList* errors, QStringList* told = nullptr);
// The rectangle of the source processed into the destination (which may be
// the source itself); with no step used the rectangle is copied.
bool PostArtMakeResult(PostArtEngine& engine, const PostArtOptions& options, const Pelor::IRect& rect,
                       const Pelor::DataStorage::PixelPlane& source, Pelor::DataStorage::PixelPlane& destination,
                       Pelor::DataStorage::ProgressData* progress, QStringList* errors, QStringList* told = nullptr);
// A preset thumbnail processed in place with the options scaled to its size;
// true and untouched when nothing remains to do.
bool PostArtMakeThumbnail(PostArtEngine& engine, PostArtOptions options, const Pelor::ISize& imageSize,
                          Pelor::DataStorage::PixelPlane& thumbnail, Pelor::DataStorage::ProgressData* progress,
                          QStringList* errors);

// The photograph as the adjust step takes it: with an alpha channel (opaque
// when the photograph has none).
Pelor::DataStorage::PixelPlane postArtAdjustPhoto(const Pelor::DataStorage::PixelPlane& photo);
