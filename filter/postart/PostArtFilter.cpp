#include "filter/postart/PostArtFilter.h"

#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "filter/postart/PostArtLog.h"
#include "filter/postart/PostArtPipeline.h"

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::IRect;

namespace {

// Every channel a pyramid level keeps (ids 1 to 17).
constexpr ChannelSet kLevelChannels{0x3FFFEu};

// Set while any filter runs: a call that arrives from an event handled
// during a run (GUI thread only) is refused rather than nested.
bool g_running = false;

struct RunGuard {
    RunGuard() { g_running = true; }
    ~RunGuard() { g_running = false; }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
};

// Whether the options scale the picture into the frame: a classic frame or
// a passe-partout with "Scale Image to Frame".
bool scalesPicture(const FrameOptions& frame)
{
    if (!frame.enabled)
        return false;
    if (frame.type == Partout)
        return frame.passePartout.scaleImage;
    if (frame.type == Classic)
        return frame.classic.scaleImage;
    return false;
}

} // namespace

PostArtOptions PostArtFilter::clearedOptions()
{
    PostArtOptions o;
    o.adjust.method = 2;
    o.adjust.blend = 0;
    o.order[0] = o.order[1] = o.order[2] = 0;
    o.sign.use = false;
    o.surf.use = false;
    o.frame.enabled = false;
    return o;
}

PostArtFilter::PostArtFilter() = default;

PostArtFilter::~PostArtFilter() = default;

void PostArtFilter::setImage(PixelPlane* source, DataPyramid* target)
{
    source_ = source;
    target_ = target;
    ready_ = true;
    scalesImage_ = false;
}

void PostArtFilter::resetOptions()
{
    applied_ = clearedOptions();
    current_ = clearedOptions();
    resultCache_ = PixelPlane();
    errors_.clear();
    failures_.clear();
    ready_ = false;
    scalesImage_ = false;
    source_ = nullptr;
    target_ = nullptr;
}

void PostArtFilter::updateAll()
{
    if (!ready_)
        return;
    const bool hasLevel = target_ && !target_->isEmpty();
    applyRect(hasLevel ? target_->level(0).rect() : IRect());
}

void PostArtFilter::updateRect(const IRect& rect)
{
    if (ready_)
        applyRect(rect);
}

void PostArtFilter::updateRegion(const Region& region)
{
    if (ready_)
        applyRegion(region);
}

void PostArtFilter::updateSource()
{
    if (ready_ && source_)
        applyRect(source_->rect());
}

bool PostArtFilter::applyRect(const IRect& rect)
{
    return applyRegion(Region(rect));
}

bool PostArtFilter::applyRegion(const Region& region)
{
    if (region.isEmpty() || !ready_ || !source_ || !target_)
        return true;
    if (source_->width() <= 0 || source_->height() <= 0 || target_->isEmpty() ||
        source_->size() != target_->size())
        return false;
    if (!(source_->pixelFormat(kPlaneChannels) == target_->level(0).pixelFormat(kLevelChannels)))
        return false;
    if (g_running)
        return false;
    const RunGuard guard;
    errors_.clear();
    failures_.clear();

    const ChannelSet written = target_->level(0).presentChannels(kLevelChannels);
    if (current_.isUsed()) {
        ProgressData progress(false);
        // The cache holds the last result outside the region while the
        // source keeps its geometry; otherwise it starts as the source (its
        // tiles shared until the steps write them).
        if (resultCache_.size() != source_->size() ||
            !(resultCache_.pixelFormat(kPlaneChannels) == source_->pixelFormat(kPlaneChannels)))
            resultCache_ = *source_;
        const IRect bounds = region.boundingRect().intersected(source_->rect());
        const bool ok =
            PostArtMakeResult(engine_, current_, bounds, *source_, resultCache_, &progress, &errors_, &failures_);
        // A cancelled run and an order the pipeline refuses leave the target
        // as it was; a step that failed leaves the steps that worked.
        if (!ok && (progress.isCanceled() || !validStepOrder(current_.order)))
            return false;
        if (!ok)
            qCCritical(postArtLogCategory, "Post-processing failed (%s): the result shows the steps that worked",
                       qUtf8Printable(errors_.join(QStringLiteral(", "))));
        target_->setData(resultCache_, written, region, IPoint());
        applied_ = current_;
        scalesImage_ = scalesPicture(current_.frame);
        target_->commitUpdates();
        return ok;
    }
    target_->setData(*source_, written, region, IPoint());
    applied_ = current_;
    scalesImage_ = false;
    target_->commitUpdates();
    return true;
}
