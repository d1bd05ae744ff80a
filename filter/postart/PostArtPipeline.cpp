// The post-processing pipeline over the four step slots, the thumbnail
// option scaling, and the engine's entry points that bind the real steps.

#include "filter/postart/PostArtPipeline.h"

#include "app/MemoryFailure.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "filter/frames/FrameDispatch.h"
#include "filter/postart/PostArtEngine.h"
#include "filter/postart/PostArtLog.h"
#include "filter/styles/common/ProgressSteps.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;

namespace {

// One slot of the pipeline with its progress name, failure message and the
// step's name as the user knows it.
struct Slot {
    const PostArtStep* step;
    bool used;
    const char* stage;
    const char* failure;
    const char* name;
};

Slot adjustSlot(const PostArtOptions& o, const PostArtSteps& s)
{
    return {&s.adjust, o.adjust.blend > 0, "MakeAdjs", "Post-adjust failed", QT_TRANSLATE_NOOP("PostArt", "Adjust")};
}

// The slot of a step code; null step for a code outside 1..3.
Slot codeSlot(const PostArtOptions& o, const PostArtSteps& s, int32_t code)
{
    switch (code) {
    case 1:
        return {&s.sign, o.sign.use, "MakeSign", "Signature failed", QT_TRANSLATE_NOOP("PostArt", "Signature")};
    case 2:
        return {&s.surf, o.surf.use, "MakeSurf", "Surface texture failed", QT_TRANSLATE_NOOP("PostArt", "Canvas")};
    case 3:
        return {&s.frame, o.frame.enabled, "MakeFrame", "Art-frame failed", QT_TRANSLATE_NOOP("PostArt", "Frame")};
    default:
        return {nullptr, false, "", "", ""};
    }
}

StageWeights weightsOf(const PostArtOptions& o)
{
    StageWeights w;
    w.add(QStringLiteral("MakeAdjs"), o.adjust.blend > 0 ? 1.0 : 0.0);
    w.add(QStringLiteral("MakeSign"), o.sign.use ? 1.0 : 0.0);
    w.add(QStringLiteral("MakeSurf"), o.surf.use ? 1.0 : 0.0);
    w.add(QStringLiteral("MakeFrame"), o.frame.enabled ? 1.0 : 0.0);
    return w;
}

using Pelor::Styles::cancelled;

void nextStage(ProgressData* progress, const StageWeights& weights, const char* stage)
{
    if (progress)
        progress->nextStage(weights.share(QString::fromLatin1(stage)));
}

// The lists a run reports its failed steps to (either may be null).
struct Reports {
    QStringList* errors;
    QStringList* told;
};

// A failed step: logged always with its cause, listed when lists are given.
void reportFailure(const Slot& slot, QString cause, const Reports& reports)
{
    if (cause.isEmpty())
        cause = QCoreApplication::translate("PostArt", "the step did not finish");
    qCCritical(postArtLogCategory, "%s: %s", slot.failure, qUtf8Printable(cause));
    if (reports.errors)
        reports.errors->append(QString::fromLatin1(slot.failure));
    if (reports.told)
        reports.told->append(QCoreApplication::translate("PostArt", slot.name) + QStringLiteral(": ") + cause);
}

// Runs one used slot's call (a missing call counts as a failure); false when
// the step failed.
template <class Call>
bool runSlot(const Slot& slot, const Call& call, const Reports& reports, ProgressData* progress)
{
    bool ok = false;
    QString cause;
    if (!call) {
        qCWarning(postArtLogCategory, "%s: the step is not available in this build", slot.stage);
        cause = QCoreApplication::translate("PostArt", "the step is not available in this build");
    } else {
        // A step that throws (out of memory on a huge picture, or anything
        // else) fails like any other, told in the failure's words; the run
        // goes on.
        try {
            ok = call();
            if (!ok && slot.step->cause)
                cause = slot.step->cause();
        } catch (...) {
            cause = QString::fromStdString(Pelor::describeCurrentFailure().text);
            qCCritical(postArtLogCategory, "%s: %s", slot.stage, qUtf8Printable(cause));
        }
    }
    if (!ok && !cancelled(progress))
        reportFailure(slot, cause, reports);
    return ok;
}

long roundHalfAway(double v)
{
    return std::lround(v);
}

// Runs the used steps, the adjust step first and then the others in the
// options' order; false when cancelled or when the order holds an unknown code.
template <class Run>
bool runInOrder(const PostArtOptions& options, const PostArtSteps& steps, ProgressData* progress, const Run& run)
{
    const Slot adjust = adjustSlot(options, steps);
    if (adjust.used)
        run(adjust);
    if (cancelled(progress))
        return false;
    for (int32_t code : options.order) {
        const Slot slot = codeSlot(options, steps, code);
        if (!slot.step) {
            qCWarning(postArtLogCategory, "Invalid post-processing step code %d", int(code));
            return false;
        }
        if (slot.used)
            run(slot);
        if (cancelled(progress))
            return false;
    }
    return true;
}

} // namespace

bool PostArtRunPreview(const PostArtOptions& options, const PostArtSteps& steps, const IRect& previewRect,
                       const ISize& imageSize, PixelPlane& preview, ProgressData* progress, QStringList* errors,
                       QStringList* told)
{
    if (!options.isUsed())
        return true;
    ProgressStage range(progress);
    const StageWeights weights = weightsOf(options);
    bool allDone = true;

    const auto runPreview = [&](const Slot& slot) {
        nextStage(progress, weights, slot.stage);
        const auto& call = slot.step->preview;
        const bool ok = runSlot(
            slot, call ? [&] { return call(previewRect, imageSize, preview, progress); } : std::function<bool()>(),
            Reports{errors, told}, progress);
        allDone = allDone && ok;
    };

    return runInOrder(options, steps, progress, runPreview) && allDone;
}

bool PostArtRunResult(const PostArtOptions& options, const PostArtSteps& steps, const IRect& rect,
                      const PixelPlane& source, PixelPlane& destination, ProgressData* progress, QStringList* errors,
                      QStringList* told)
{
    if (!options.isUsed()) {
        if (&source != &destination)
            copyRect(destination, source, destination.presentChannels(kPlaneChannels), rect, rect.topLeft());
        return true;
    }
    ProgressStage range(progress);
    const StageWeights weights = weightsOf(options);
    // The working plane shares the source's tiles until a step's output is
    // copied back into it.
    PixelPlane working(source);
    bool allDone = true;

    const auto runResult = [&](const Slot& slot) {
        nextStage(progress, weights, slot.stage);
        const auto& call = slot.step->result;
        const bool ok = runSlot(
            slot, call ? [&] { return call(rect, working, destination, progress); } : std::function<bool()>(),
            Reports{errors, told}, progress);
        if (ok)
            copyRect(working, destination, working.presentChannels(kPlaneChannels), rect, rect.topLeft());
        allDone = allDone && ok;
    };

    return runInOrder(options, steps, progress, runResult) && allDone;
}

PostArtOptions PostArtThumbnailOptions(const PostArtOptions& options, double factor)
{
    PostArtOptions o = options;
    if (!(factor < 1.0))
        return o;
    if (o.sign.use) {
        if (o.sign.useImage) {
            o.sign.imageScale = int32_t(roundHalfAway(o.sign.imageScale * factor));
            o.sign.use = o.sign.imageScale >= 10;
        } else {
            o.sign.fontSize = int32_t(roundHalfAway(o.sign.fontSize * factor));
            o.sign.use = o.sign.fontSize >= 4;
        }
    }
    if (o.surf.use) {
        o.surf.scale = int32_t(roundHalfAway(o.surf.scale * factor));
        o.surf.use = o.surf.scale >= 10;
    }
    return o;
}

namespace {

// How far in from a picture's edges the signature is placed, at the left
// and right (x) and at the top and bottom (y): a frame that comes after it
// and lies over the edges would cover a signature at the edge, so its
// offsets count from the frame's inner edge. A frame that scales the
// picture shrinks the signed picture into its opening first: the signature
// then moves in only by what the frame still covers of the shrunk picture
// along each axis (nothing along the longer side, which shrinks by the
// frame's depth). The preview frames the picture unshrunk.
IPoint signatureInset(const PostArtOptions& options, const ISize& size, bool result)
{
    const auto position = [&](int32_t code) {
        return std::find(options.order, options.order + 3, code) - options.order;
    };
    if (!options.sign.use || !options.frame.enabled || position(3) < position(1))
        return IPoint();
    const int depth = frameEdgeDepth(options.frame, size);
    const long shrink = result ? frameScaleInset(options.frame, size) : 0;
    const double longer = std::max(size.w, size.h);
    if (shrink <= 0 || longer - 2.0 * double(shrink) <= 0)
        return IPoint(depth, depth);
    const double kept = (longer - 2.0 * double(shrink)) / longer;
    const auto along = [&](int side) {
        const double margin = double(side) * double(shrink) / longer;
        return std::max(0, int(std::ceil((double(depth) - margin) / kept - 1e-9)));
    };
    return IPoint(along(size.w), along(size.h));
}

// The real steps bound to the engine's states and the options.
PostArtSteps engineSteps(PostArtEngine& engine, const PostArtOptions& options)
{
    PostArtSteps steps;
    PostAdjustState& adjust = engine.adjustState;
    const PostAdjustOptions& adjustOptions = options.adjust;
    steps.adjust.preview = [&adjust, &adjustOptions](const IRect& r, const ISize& size, PixelPlane& plane,
                                                     ProgressData* progress) {
        return PostAdjustMakePreview(adjust, adjustOptions, r, size, plane, progress);
    };
    steps.adjust.result = [&adjust, &adjustOptions](const IRect& r, const PixelPlane& working, PixelPlane& dst,
                                                    ProgressData* progress) {
        return PostAdjustMakeResult(adjust, adjustOptions, r, working, dst, progress);
    };
    steps.adjust.cause = [&adjust] { return adjust.failure; };

    PostSignState& sign = engine.signState;
    steps.sign.preview = [&sign, &options](const IRect& r, const ISize& size, PixelPlane& plane,
                                           ProgressData* progress) {
        return PostSignMakePreview(sign, options.sign, r.topLeft(), IPoint(r.right, r.bottom), size, plane, progress,
                                   signatureInset(options, size, false));
    };
    steps.sign.result = [&sign, &options](const IRect& r, const PixelPlane& working, PixelPlane& dst,
                                          ProgressData* progress) {
        return PostSignMakeResult(sign, options.sign, r.topLeft(), IPoint(r.right, r.bottom), working, dst, progress,
                                  signatureInset(options, working.size(), true));
    };
    steps.sign.cause = [&sign] { return sign.failure; };

    PostSurfState& surf = engine.surfState;
    Pelor::ZipModelTree* library = engine.library;
    const PostSurfOptions& surfOptions = options.surf;
    steps.surf.preview = [&surf, library, &surfOptions](const IRect& r, const ISize& size, PixelPlane& plane,
                                                        ProgressData* progress) {
        return PostSurfMakePreview(surf, library, surfOptions, r.topLeft(), IPoint(r.right, r.bottom), size, plane,
                                   progress);
    };
    steps.surf.result = [&surf, library, &surfOptions](const IRect& r, const PixelPlane& working, PixelPlane& dst,
                                                       ProgressData* progress) {
        return PostSurfMakeResult(surf, library, surfOptions, r.topLeft(), IPoint(r.right, r.bottom), working, dst,
                                  progress);
    };
    steps.surf.cause = [&surf] { return surf.failure; };

    PostFrameState& frame = engine.frameState;
    const FrameOptions& frameOptions = options.frame;
    steps.frame.preview = [&frame, library, &frameOptions](const IRect& r, const ISize& size, PixelPlane& plane,
                                                           ProgressData* progress) {
        return PostFrameMakePreview(frame, library, frameOptions, r, size, plane, progress);
    };
    steps.frame.result = [&frame, library, &frameOptions](const IRect& r, const PixelPlane& working,
                                                          PixelPlane& dst, ProgressData* progress) {
        return PostFrameMakeResult(frame, library, frameOptions, r, working, dst, progress);
    };
    steps.frame.cause = [&frame] { return frame.failure; };
    return steps;
}

} // namespace

bool PostArtMakePreview(PostArtEngine& engine, const PostArtOptions& options, const IRect& previewRect,
                        const ISize& imageSize, PixelPlane& preview, ProgressData* progress, QStringList* errors,
                        QStringList* told)
{
    return PostArtRunPreview(options, engineSteps(engine, options), previewRect, imageSize, preview, progress,
                             errors, told);
}

bool PostArtMakeResult(PostArtEngine& engine, const PostArtOptions& options, const IRect& rect,
                       const PixelPlane& source, PixelPlane& destination, ProgressData* progress, QStringList* errors,
                       QStringList* told)
{
    return PostArtRunResult(options, engineSteps(engine, options), rect, source, destination, progress, errors,
                            told);
}

bool PostArtMakeThumbnail(PostArtEngine& engine, PostArtOptions options, const ISize& imageSize,
                          PixelPlane& thumbnail, ProgressData* progress, QStringList* errors)
{
    if (!options.isUsed() || !validStepOrder(options.order))
        return true;
    const int thumbSide = std::max(thumbnail.width(), thumbnail.height());
    const int imageSide = std::max(imageSize.w, imageSize.h);
    if (thumbSide <= 0 || imageSide <= 0)
        return true;
    const double factor = double(thumbSide) / double(imageSide);
    options = PostArtThumbnailOptions(options, factor);
    if (!options.isUsed())
        return true;
    return PostArtMakeResult(engine, options, thumbnail.rect(), thumbnail, thumbnail, progress, errors);
}

Pelor::DataStorage::PixelPlane postArtAdjustPhoto(const Pelor::DataStorage::PixelPlane& photo)
{
    Pelor::DataStorage::PixelPlane p(photo);
    if (!p.hasChannel(Pelor::DataStorage::ChannelId::Alpha) && p.width() > 0 && p.height() > 0) {
        p.addChannel(Pelor::DataStorage::ChannelId::Alpha, p.commonType());
        p.channelForOverwrite(Pelor::DataStorage::ChannelId::Alpha)->fillRectMax(p.rect());
    }
    return p;
}
