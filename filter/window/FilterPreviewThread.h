#pragma once

// The preview thread: paints the preview rectangle of the source image in
// the current style, then runs the post-processing of the preview over it.
// Per style it keeps the rectangle, the record and the picture of its last
// finished preview, so an unchanged request takes the picture back.
//
// The window fills the members while the thread does not run, starts it,
// and reads the result after finished(); only the progress record is shared
// while it runs.

#include "app/Geometry.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "filter/postart/PostArtOptions.h"
#include "filter/styles/StyleRecords.h"
#include "filter/window/CalcThread.h"
#include "filter/window/DataUtils.h"

#include <QStringList>
#include <QThread>

#include <array>
#include <cstdint>

class PostArtEngine;

namespace Pelor {

class FilterPreviewThread : public QThread {
public:
    explicit FilterPreviewThread(QObject* parent = nullptr);
    ~FilterPreviewThread() override;

    // Forgets every cached preview (a new source image).
    void clearCache();

    // What the next preview paints; set while the thread does not run.
    DataUtils* owner = nullptr;
    PostArtEngine* postEngine = nullptr;
    int32_t mode = 0;
    IRect rect;
    StyleRecords records;
    PostArtOptions postOptions;
    // The direction lines and their revision, copied from the owner.
    OutlineList outlines;
    uint64_t outlineRevision = 0;

    DataStorage::ProgressData progress;
    // The painted rectangle; valid when ok.
    DataStorage::PixelPlane result;
    // True only after a preview that finished without cancellation.
    bool ok = false;
    // What the user is told of the post-processing steps that failed in the
    // last preview, which then shows the steps that worked.
    QStringList postFailures;
    // How many previews ran the style filter (and did not take a cached one).
    int painted = 0;

    const StyleResultCache& cache() const { return cache_; }
    const IRect& cachedRect(int style) const { return cachedRects_[size_t(style)]; }

protected:
    void run() override;

private:
    bool paint(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& out);

    StyleResultCache cache_;
    std::array<IRect, Filter::kStyleCount> cachedRects_{};
};

} // namespace Pelor
