/*
 * Produces one preview per run in two steps: the style's picture, taken from the cache or painted,
 * and then optional post-processing on a copy of it. The cache is keyed by mode and holds the
 * picture before post-processing, so changing just the post options does not repaint the style.
 * Every early return and every exception leaves ok false, so result may be used only after
 * checking ok.
 */
#include "filter/window/FilterPreviewThread.h"

#include "app/MemoryFailure.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "filter/postart/PostArtPipeline.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/styles/gouache/GouacheFilter.h"
#include "filter/styles/linocut/LinotypeFilter.h"
#include "filter/styles/oil/OilFilter.h"
#include "filter/styles/pastel/PastelFilter.h"
#include "filter/styles/pen/OutlineFilter.h"
#include "filter/styles/points/PointsFilter.h"
#include "filter/styles/stencil/StencilFilter.h"
#include "filter/styles/watercolour/WatercolorFilter.h"
#include "filter/window/StyleCompare.h"

#include <QtGlobal>

namespace Pelor {

using namespace DataStorage;
using namespace Filter;

FilterPreviewThread::FilterPreviewThread(QObject* parent)
    : QThread(parent)
{
}

FilterPreviewThread::~FilterPreviewThread()
{
    qWarning("~FilterPreviewThread() exec\n");
    // The worker uses members of this object, so it has to end before they are destroyed.
    // Cancelling first shortens the wait, which lasts until run() returns.
    if (isRunning()) {
        progress.setCanceled(true);
        wait();
    }
}

void FilterPreviewThread::clearCache()
{
    cachedRects_ = {};
    // Clearing the flags is enough to prevent reuse, since run() tests valid before it compares
    // anything else. The old pictures stay in memory until a new preview of their style replaces
    // them.
    cache_.valid = {};
}

bool FilterPreviewThread::paint(const PixelPlane& source, PixelPlane& out)
{
    const StyleRecords& r = records;
    // Oil and pastel also take the direction lines, which is why run() compares the outline
    // revision for these two. Points gets its own analysis cache, which it can use even when the
    // finished picture does not match. An unknown mode returns false and ends the run without a
    // preview.
    switch (mode) {
    case StyleOil: return previewOilstr(owner, r.oil, source, out, outlines, rect, &progress);
    case StyleComics: return Poster::FilterPreview(owner, r.comics, source, out, rect, &progress);
    case StylePenInk: return Outline::FilterPreview(owner, r.penInk, source, out, rect, &progress);
    case StyleLinocut: return Linotype::FilterPreview(owner, r.linocut, source, out, rect, &progress);
    case StyleWatercolor: return Watercolor::FilterPreview(owner, r.watercolor, source, out, rect, &progress);
    case StylePastel: return Pastel::FilterPreview(owner, r.pastel, source, out, outlines, rect, &progress);
    case StyleGouache: return previewGouache(owner, r.gouache, source, out, rect, &progress);
    case StylePoints: return Points::FilterPreview(cache_.points, owner, r.points, source, out, rect, &progress);
    case StyleStencil: return Stencil::FilterPreview(owner, r.stencil, source, out, rect, &progress);
    default: return false;
    }
}

void FilterPreviewThread::run()
{
    qWarning("FilterPreviewThread::run(): pluginMode_ == %d\n", int(mode));
    // Set before any return, so that a run that stops early cannot pass off the previous result as
    // its own.
    ok = false;
    postFailures.clear();
    ProgressStage stage(&progress);
    try {
        const bool post = postOptions.isUsed();
        // Splits the progress bar: with post-processing the style fills 0.8 and the later stage
        // 0.2; without it the style has the whole 1.0.
        const double postShare = post ? 0.2 : 0.0;
        progress.nextStage(1.0 - postShare);
        if (!owner || mode < 0 || mode >= kStyleCount)
            return;
        const PixelPlane source(owner->sourcePyramid);
        const size_t m = size_t(mode);
        // A cached picture counts only for the same rectangle and an equal record of this style.
        // Moving the preview by one pixel therefore repaints it, while switching to another style
        // and back does not.
        bool cached = cache_.valid[m] && cachedRects_[m] == rect && sameStyleResult(mode, records, cache_.records);
        if (cached && mode == StyleOil)
            cached = cache_.oilOutlineRevision == outlineRevision;
        if (cached && mode == StylePastel)
            cached = cache_.pastelOutlineRevision == outlineRevision;
        if (cached) {
            result = cache_.planes[m];
        } else {
            PixelPlane out;
            ++painted;
            if (!paint(source, out))
                return;
            // Reached only when paint() succeeded, so a cancelled or failed filter leaves the
            // style's earlier entry as it was. Rectangle, record, picture and revision belong
            // together and must be stored as one set.
            cachedRects_[m] = rect;
            cache_.valid[m] = true;
            cache_.planes[m] = out;
            copyStyleRecord(mode, records, cache_.records);
            if (mode == StyleOil)
                cache_.oilOutlineRevision = outlineRevision;
            if (mode == StylePastel)
                cache_.pastelOutlineRevision = outlineRevision;
            result = out;
        }
        if (post && postEngine) {
            qWarning("FilterPreviewThread::run(): PArtOption.isUsed()\n");
            progress.nextStage(postShare);
            // The cached picture stays as the style made it.
            PixelPlane processed(result);
            QStringList told;
            if (!PostArtMakePreview(*postEngine, postOptions, rect, source.size(), processed, &progress, nullptr,
                                    &told)) {
                // A step that failed leaves the steps that worked, told; a
                // cancelled run or a refused order shows nothing.
                if (progress.isCanceled() || told.isEmpty())
                    return;
                postFailures = told;
            }
            result = processed;
        }
        // A cancel that arrives after the style was painted still withholds ok, but the picture
        // stays cached, so the next equal request need not paint it again.
        if (!progress.isCanceled()) {
            ok = true;
            qWarning("FilterPreviewThread::run() exit, ok = true\n");
        }
    } catch (...) {
        // Nothing may leave a thread's run: no preview is shown, and the log
        // says why (a want of memory as "not enough memory").
        qCritical("FilterPreviewThread::run(): %s\n", describeCurrentFailure().text.c_str());
        ok = false;
    }
}

} // namespace Pelor
