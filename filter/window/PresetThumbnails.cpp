/*
 * Paints small pictures of presets on worker threads and brings them back to the thread that owns
 * the Job. makeSource reduces an image, CalcItemFn turns the reduced copy into one pixel plane for
 * a whole batch, and its call operator takes a preset through paintStyle, the finishing steps and
 * back to a QImage. Job queues one such call per item, and each outcome returns as a queued call
 * to deliver, which stores and signals it. The batch number and running_ together decide whether a
 * late outcome still counts, so start, stop and deliver must keep them in step.
 */
#include "filter/window/PresetThumbnails.h"

#include "app/JobsPool.h"
#include "app/MemoryFailure.h"
#include "cmm/planes/QImageConversion.h"
#include "cmm/planes/Thumbnail.h"
#include "filter/postart/PostArtEngine.h"
#include "filter/postart/PostArtOptions.h"
#include "filter/postart/PostArtPipeline.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/StyleRecords.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/styles/gouache/GouacheFilter.h"
#include "filter/styles/linocut/LinotypeFilter.h"
#include "filter/styles/oil/OilFilter.h"
#include "filter/styles/pastel/PastelFilter.h"
#include "filter/styles/pen/OutlineFilter.h"
#include "filter/styles/points/PointsFilter.h"
#include "filter/styles/stencil/StencilFilter.h"
#include "filter/styles/watercolour/WatercolorFilter.h"
#include "filter/window/DataUtils.h"
#include "filter/window/PluginUISupport.h"

#include <QMetaObject>

#include <cmath>

namespace Pelor::Thumbnails {

using namespace Filter;
using DataStorage::PixelPlane;

namespace {

int roundHalfAway(float v) { return int(std::lround(v)); }

// The style's painting of the whole source plane; false when it fails.
bool paintStyle(int mode, const PresetValues& preset, const PixelPlane& source, int fullWidth, PixelPlane& out,
                DataStorage::ProgressData* progress)
{
    // The record belongs to this call, so the scaling for points and stencil below does not reach
    // the preset of the item.
    StyleRecords r;
    WindowSupport::presetToRecord(mode, preset, r);
    const int w = source.width();
    const IRect rect(0, 0, w, source.height());
    const OutlineList noLines;
    switch (mode) {
    case StyleOil: return previewOilstr(nullptr, r.oil, source, out, noLines, rect, progress);
    case StyleComics: return Poster::FilterPreview(nullptr, r.comics, source, out, rect, progress);
    case StylePenInk: return Outline::FilterPreview(nullptr, r.penInk, source, out, rect, progress);
    case StyleLinocut: return Linotype::FilterPreview(nullptr, r.linocut, source, out, rect, progress);
    case StyleWatercolor: return Watercolor::FilterPreview(nullptr, r.watercolor, source, out, rect, progress);
    case StylePastel: return Pastel::FilterPreview(nullptr, r.pastel, source, out, noLines, rect, progress);
    case StyleGouache: return previewGouache(nullptr, r.gouache, source, out, rect, progress);
    case StylePoints: {
        Points::scaleForThumbnail(r.points, w, fullWidth);
        // Each call has its own cache, because several items may be painted at the same moment.
        Points::Cache cache;
        return Points::FilterPreview(cache, nullptr, r.points, source, out, rect, progress);
    }
    case StyleStencil:
        // Blur and distortion are sizes in pixels: they shrink with the picture.
        if (fullWidth > 0 && w < fullWidth) {
            // With a source 750 wide for an image 3000 wide, f is 0.25: a blur of 10 becomes 2.5
            // and rounds to 3, while a blur of 1 becomes 0.25, rounds to 0 and is lifted back to 1
            // by the clamp.
            const float f = float(w) / float(fullWidth);
            r.stencil.blur.value = roundHalfAway(float(r.stencil.blur.value) * f);
            r.stencil.distortion.value = roundHalfAway(float(r.stencil.distortion.value) * f);
            // Within the filter's ranges (a blur of at least 1).
            r.stencil.blur.clamp();
            r.stencil.distortion.clamp();
        }
        return Stencil::FilterPreview(nullptr, r.stencil, source, out, rect, progress);
    // An unknown mode counts as a failed painting, so the item comes back without a picture.
    default: return false;
    }
}

} // namespace

int sourceSide(int w, int h)
{
    if (std::max(w, h) < 751)
        return 750;
    // One factor for both sides keeps the proportions: 3000 x 2000 gives c of about 0.306 and
    // sides of 919 and 612, so 919 is returned. The product is taken in floats because w * h as
    // int would overflow for very large images, such as 50000 x 50000.
    const float c = std::sqrt(562500.0f / (float(w) * float(h)));
    return std::max(roundHalfAway(float(h) * c), roundHalfAway(float(w) * c));
}

QSize displaySize(int w, int h)
{
    if (std::max(w, h) < 371)
        return QSize(w, h);
    // 136900 is 370 x 370, so a large square is shown 370 wide. A source of 919 x 612 gives d of
    // about 0.493 and is shown at 453 x 302.
    const double d = std::sqrt(136900.0 / (double(w) * double(h)));
    return QSize(int(std::lround(w * d)), int(std::lround(h * d)));
}

QImage makeSource(const PixelPlane& image, QSize& display)
{
    QImage source;
    // Set before anything can fail, so that every early return leaves the size that goes with a
    // null image.
    display = QSize(-1, -1);
    // The size test has to come first: sourceSide divides by the area for images with a long side.
    if (image.width() <= 0 || image.height() <= 0 ||
        !DataStorage::thumbnail(source, image, sourceSide(image.width(), image.height())) || source.isNull())
        return QImage();
    if (source.format() != QImage::Format_ARGB32)
        source = source.convertToFormat(QImage::Format_ARGB32);
    display = displaySize(source.width(), source.height());
    return source;
}

CalcItemFn::CalcItemFn(int mode_, const QImage& source_, const ISize& imageSize_,
                       DataStorage::ProgressData* progress_, bool postProcess_, ZipModelTree* library_)
    : mode(mode_)
    , source(source_)
    , imageSize(imageSize_)
    , progress(progress_)
    , postProcess(postProcess_)
    , library(library_)
{
    // Converted once here and then only read, so the items of a batch need no conversion of their
    // own. A null source leaves the plane empty, and the call operator turns back before using it.
    if (!source.isNull())
        DataStorage::qImageToPixelPlane(sourcePlane, source, false, true);
}

CalcItem CalcItemFn::operator()(const CalcItem& item) const
{
    if (source.isNull()) {
        qWarning("CalcItem: skip empty image\n");
        return item;
    }
    qWarning("CalcItem: run filter...\n");
    DataStorage::ProgressStage stage(progress);
    try {
        PixelPlane painted;
        // The cancel flag is looked at even after a successful painting, so that a stopped item
        // does not go on to the finishing steps.
        if (!paintStyle(mode, item.preset, sourcePlane, imageSize.w, painted, progress) ||
            (progress && progress->isCanceled()))
            return item;
        if (postProcess) {
            PostArtOptions options;
            PostArtReadPreset(item.preset, options);
            if (options.isUsed()) {
                // Each job its own engine: the steps' states are not shared,
                // only the lender's library, which serialises its reads.
                PostArtEngine engine(library);
                // Taken from the unpainted source, not from the painted result that the steps then
                // work on.
                engine.adjustState.photo = postArtAdjustPhoto(sourcePlane);
                if (!PostArtMakeThumbnail(engine, options, imageSize, painted, progress, nullptr))
                    return item;
            }
        }
        // The picture goes into a copy, so a failed conversion can still return the item as it
        // came.
        CalcItem done = item;
        if (!DataStorage::pixelPlaneToQImage(done.image, PixelPlane::ProfilePtr(), painted, false))
            return item;
        qWarning("CalcItem: done.\n");
        return done;
    } catch (...) {
        // Nothing may leave a job of the thumbnails' pool: the preset gets
        // no thumbnail, and the log says why.
        qWarning("CalcItem: %s\n", describeCurrentFailure().text.c_str());
        return item;
    }
}

Job::Job(QObject* parent) : QObject(parent)
{
    // As many at once as the program's other work: the cores it may use.
    threads_.setMaxThreadCount(int(hardware_threads));
}

Job::~Job()
{
    // The wait must follow the stop, which makes waiting items skip their painting. It is needed
    // because the queued work still uses this object to post its result.
    stop();
    threads_.waitForDone();
}

void Job::start(const QList<CalcItem>& items, const CalcItemFn& fn)
{
    stop();
    if (items.isEmpty())
        return;
    const uint64_t batch = ++batch_;
    // The batch's own progress: a stopped batch keeps its cancel flag while
    // the next one paints. One copy of the map function serves every item,
    // as a mapped job's does.
    progress_ = std::make_shared<DataStorage::ProgressData>();
    auto work = std::make_shared<CalcItemFn>(fn);
    // A bare pointer, kept valid by the shared progress that each queued lambda captures; a later
    // batch may replace progress_ while old items still run.
    work->progress = progress_.get();
    // The slots start as the unpainted items, but ready_ hides them from resultAt until deliver
    // has filled them.
    results_ = items.toVector();
    ready_ = QVector<bool>(items.size(), false);
    remaining_ = items.size();
    running_ = true;
    for (int k = 0; k < items.size(); ++k) {
        threads_.start([this, batch, k, item = items[k], work, progress = progress_] {
            // Skipped once the batch is stopped; the GUI thread drops what
            // comes of it.
            const CalcItem done = progress->isCanceled() ? item : (*work)(item);
            QMetaObject::invokeMethod(this, [this, batch, k, done] { deliver(batch, k, done); },
                                      Qt::QueuedConnection);
        });
    }
}

void Job::stop()
{
    // Without a batch under way there is no signal, and the results of a finished batch stay
    // readable.
    if (!running_)
        return;
    // Cleared before canceled() goes out, so that a slot sees the job idle and may start a new
    // batch.
    running_ = false;
    progress_->setCanceled(true);
    results_.clear();
    ready_.clear();
    emit canceled();
}

bool Job::isResultReadyAt(int k) const
{
    return k >= 0 && k < ready_.size() && ready_[k];
}

CalcItem Job::resultAt(int k) const
{
    return isResultReadyAt(k) ? results_[k] : CalcItem();
}

bool Job::waitForDone(int msecs)
{
    return threads_.waitForDone(msecs);
}

void Job::deliver(uint64_t batch, int k, const CalcItem& item)
{
    // If batch 4 is stopped and batch 5 started, a late result of batch 4 finds running_ true
    // again, and only the number keeps it out of the new results.
    if (!running_ || batch != batch_ || k < 0 || k >= results_.size())
        return;
    results_[k] = item;
    // Ready means that the item has ended, not that it has a picture: a failed one arrives here
    // unchanged and is counted too.
    ready_[k] = true;
    emit resultReadyAt(k);
    // What took the result may have stopped the batch or started another.
    if (!running_ || batch != batch_)
        return;
    // Results may come in any order, so the end is found by counting down and not by the last
    // index. running_ falls before finished() so that a slot may start the next batch.
    if (--remaining_ == 0) {
        running_ = false;
        emit finished();
    }
}

} // namespace Pelor::Thumbnails
