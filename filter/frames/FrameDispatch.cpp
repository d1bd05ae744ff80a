// The frame step: cache decision, texture loading, rendering by kind, and
// putting the frame onto the preview or the result.

#include "filter/frames/FrameDispatch.h"

#include "app/DGeometry.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/warp/ProjectiveWarp.h"
#include "filter/frames/ClassicFrame.h"
#include "filter/frames/FrameCompositing.h"
#include "filter/frames/PassePartout.h"
#include "filter/frames/PassePartoutGeometry.h"
#include "filter/frames/PatternFrame.h"
#include "filter/frames/StrokesFrame.h"
#include "filter/frames/VignetteFrame.h"
#include "filter/postart/library/LibraryImage.h"
#include "filter/styles/common/ProgressSteps.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;

namespace {

constexpr double kLoadWeight = 0.1;
constexpr double kRenderWeight = 0.6;

using Pelor::Styles::cancelled;
using Pelor::Styles::nextStage;

// True for the kinds that renderFrame draws into framePlane. Strokes and vignette fill the mask
// instead, so planCache uses this to choose which buffer's size to check.
bool drawsPlane(int32_t type)
{
    return type == Classic || type == Objects || type == Partout;
}

// The pictures the frame choosers start with: a frame without a chosen
// picture is drawn with these rather than with whatever was loaded last.
const QString kDefaultMoulding = QStringLiteral("zipframe://1-Classic/1-Antique/011.jpg");
const QString kDefaultObject = QStringLiteral("zipframe://2-Pattern/5-Nature/005.png");

QString orDefault(const QString& url, const QString& fallback)
{
    return url.isEmpty() ? fallback : url;
}

// The texture the options' kind reads; empty when it reads none.
QString textureUrlOf(const FrameOptions& o)
{
    // Has to agree with usesTexture: a kind that is given a location here must be reported there
    // as well, or planCache never loads its texture.
    switch (o.type) {
    case Classic: return orDefault(o.classic.textureUrl, kDefaultMoulding);
    case Objects: return orDefault(o.pattern.textureUrl, kDefaultObject);
    case Partout:
        return o.passePartout.addClassicFrame ? orDefault(o.passePartout.classicFrame.textureUrl, kDefaultMoulding)
                                              : QString();
    default: return QString();
    }
}

// Asked before any locations are compared. A strokes frame yields an empty location, which would
// differ from the last loaded one and start a load of nothing.
bool usesTexture(const FrameOptions& o)
{
    return o.type == Classic || o.type == Objects || (o.type == Partout && o.passePartout.addClassicFrame);
}

// What the cached frame still serves and what must be done again.
struct CachePlan {
    double loadWeight = 0.0;
    double renderWeight = 0.0;
};

// Compares the wanted options with those of the last successful render and gives a weight to each
// step that must run again. A weight of 0 means the step is skipped.
CachePlan planCache(const PostFrameState& state, const FrameOptions& options, const ISize& size)
{
    // The strokes' transparency and opacity and the vignette's colour and
    // amount only steer the compositing: they never re-render.
    FrameOptions shape = options;
    // The cached values are copied into the trial options, so these four fields compare equal.
    // Moving the opacity from 80 to 40 then leaves renderWeight at 0, and putFrame applies the new
    // opacity.
    shape.strokes.transparent = state.options.strokes.transparent;
    shape.strokes.opacity = state.options.strokes.opacity;
    shape.vignette.color = state.options.vignette.color;
    shape.vignette.amount = state.options.vignette.amount;
    // Strokes and vignette are cached in the mask, the other kinds in the plane. The buffer must
    // have exactly the picture's size, since it is composited without scaling.
    const ISize cached = drawsPlane(options.type) ? state.framePlane.size() : state.mask.size();
    CachePlan plan;
    if (!(state.options == shape) || cached != size)
        plan.renderWeight = kRenderWeight;
    if (usesTexture(options) && textureUrlOf(options) != state.textureUrl)
        plan.loadWeight = kLoadWeight;
    return plan;
}

// Loads the texture and renders the frame as the plan says.
bool refreshFrame(PostFrameState& state, Pelor::ZipModelTree* library, const FrameOptions& options,
                  const ISize& size, const CachePlan& plan, ProgressData* progress)
{
    // A kind from outside (a preset file, the host's stored options) that
    // none of the five is cannot be drawn: the failure says why.
    if (options.type < Classic || options.type > Partout) {
        state.failure = QCoreApplication::translate("PostArt", "the frame kind %1 is unknown: choose one on the "
                                                               "frame page")
                            .arg(options.type);
        return false;
    }
    // Loading comes before rendering because renderFrame reads state.texture. Each cache key is
    // stored only after its step has succeeded, so a failed or cancelled step is planned again on
    // the next call.
    if (plan.loadWeight > 0) {
        nextStage(progress, plan.loadWeight);
        if (!loadImageByUrl(library, textureUrlOf(options), state.texture, PictureLimits::forPainting(size),
                            &state.failure))
            return false;
        // The key is the text carried by the loaded picture; planCache compares it with the wanted
        // location next time.
        state.textureUrl = state.texture.text(QStringLiteral("Url"));
    }
    if (plan.renderWeight > 0) {
        nextStage(progress, plan.renderWeight);
        if (!renderFrame(library, options, state.texture, size, state.mask, state.framePlane, progress,
                         &state.failure))
            return false;
        // The whole set is recorded, the values that only steer compositing included. planCache
        // levels those out before it compares.
        state.options = options;
    }
    return true;
}

QColor validOrWhite(QColor c)
{
    return c.isValid() ? c : QColor(Qt::white);
}

// Puts the cached frame's source rectangle onto the target at the position.
bool putFrame(const PostFrameState& state, const FrameOptions& options, PixelPlane& target, const IRect& from,
              const IPoint& to)
{
    // The plane kinds carry their own colours and alpha. The mask kinds hold coverage alone and
    // get their colour and strength here, which is why those can change without a render.
    switch (options.type) {
    case Classic:
    case Objects:
    case Partout:
        return compositeFramePlane(state.framePlane, target, from, to);
    case Vignette: {
        // A negative amount means a black vignette of that strength, whatever colour is set: -40
        // paints black at alpha 0.4. Amounts beyond 100 are held at full alpha.
        QColor c = options.vignette.amount < 0 ? QColor(Qt::black) : validOrWhite(options.vignette.color);
        c.setAlphaF(std::min(1.0, std::abs(options.vignette.amount) / 100.0));
        return paintThroughMask(target, state.mask, c, from, to);
    }
    case Strokes: {
        const double opacity = std::clamp(options.strokes.opacity / 100.0, 0.0, 1.0);
        // Transparent strokes take alpha away from the target. A target without an alpha channel
        // has nothing to erase, so the strokes are painted white below.
        if (options.strokes.transparent && target.hasChannel(ChannelId::Alpha)) {
            eraseThroughMask(target, state.mask, from, to, float(opacity));
            return true;
        }
        QColor c = options.strokes.transparent ? QColor(Qt::white) : validOrWhite(options.strokes.color);
        c.setAlphaF(opacity);
        return paintThroughMask(target, state.mask, c, from, to);
    }
    default:
        return false;
    }
}

// Draws the source shrunk about its centre by the inset into the target's
// rectangle.
bool shrinkInto(const PixelPlane& source, PixelPlane& target, const IRect& rect, long d, ProgressData* progress)
{
    // The longer side sets the scale and both axes share it. For 1000 x 500 with d = 50, s is 1000
    // / 900 = 1.111, so the picture loses 50 pixels at the left and right and 25 at the top and
    // bottom.
    const double e = std::max(source.width(), source.height());
    // An inset that uses up the longer side leaves no picture. Going on would divide by zero or
    // turn the scale negative.
    if (e - 2.0 * double(d) <= 0)
        return false;
    const double s = e / (e - 2.0 * double(d));
    // The matrix leads from target to source, so a scale above 1 shrinks. In the 1000-pixel
    // example m31 is -55.56: target x 50 reads source 0, and target x 950 reads source 1000.
    Pelor::DAffineTransform toSource;
    toSource.m11 = s;
    toSource.m22 = s;
    toSource.m31 = (1.0 - s) * source.width() / 2.0;
    toSource.m32 = (1.0 - s) * source.height() / 2.0;
    PixelPlane copy;
    const PixelPlane* from = &source;
    // In place, the warp would read pixels it has already overwritten, so it reads from a copy.
    // Separate planes need none.
    if (&source == &target) {
        copy = PixelPlane(source);
        from = &copy;
    }
    // The warp is a template over the element type, so the target's common type picks the
    // instance. Any other type is refused.
    switch (target.commonType()) {
    case ElementType::UInt8:
        return projectiveWarp<uint8_t>(*from, target, rect, toSource, progress, nullptr);
    case ElementType::UInt16:
        return projectiveWarp<uint16_t>(*from, target, rect, toSource, progress, nullptr);
    case ElementType::Float:
        return projectiveWarp<float>(*from, target, rect, toSource, progress, nullptr);
    default:
        return false;
    }
}

} // namespace

long frameScaleInset(const FrameOptions& o, const ISize& size)
{
    if (!o.enabled)
        return 0;
    // The shorter side is the measure. On 3000 x 2000 a classic width of 40 gives 2000 * 0.25 *
    // 0.4 = 200 pixels, and a passe-partout width of 30 gives 2000 / 3 * 0.3 = 200.
    const float m = float(std::min(size.w, size.h));
    long d = 0;
    if (o.type == Classic && o.classic.scaleImage)
        d = std::lround(m * 0.25f * float(o.classic.width) / 100.0f);
    else if (o.type == Partout && o.passePartout.scaleImage)
        d = std::lround(m / 3.0f * float(o.passePartout.frameWidth) / 100.0f);
    // A shrink of a pixel or two is not made.
    return d > 2 ? d : 0;
}

int frameEdgeDepth(const FrameOptions& options, const ISize& size)
{
    // An empty picture has no edges to cover; the geometry helpers below are asked only for sizes
    // of at least 1 x 1.
    if (!options.enabled || size.w < 1 || size.h < 1)
        return 0;
    switch (options.type) {
    case Classic:
        return classicBandDepth(options.classic, size);
    case Objects:
        return patternObjectHeight(options.pattern, size);
    case Partout: {
        const PassePartoutOptions& p = options.passePartout;
        const int board = passePartoutGeometry(p, size).boardWidth;
        // Both bands start at the picture's edge and overlap, so the deeper one counts, not the
        // sum: a board of 120 with a classic band of 150 gives 150.
        return p.addClassicFrame ? std::max(board, classicBandDepth(p.classicFrame, size)) : board;
    }
    default:
        return 0;
    }
}

bool renderFrame(Pelor::ZipModelTree* library, const FrameOptions& options, const QImage& texture,
                 const ISize& size, DataChannel& mask, PixelPlane& framePlane, ProgressData* progress,
                 QString* failure)
{
    // Only makeClassicFrame is handed `failure`. When another kind returns false the text stays as
    // the caller left it.
    switch (options.type) {
    case Classic:
        return makeClassicFrame(options.classic, texture, size, framePlane, progress, failure);
    case Objects:
        return makePatternFrame(options.pattern, texture, size, framePlane, library, progress);
    case Strokes:
        return makeStrokesFrame(options.strokes, size, mask, progress);
    case Vignette:
        return makeVignetteFrame(options.vignette, size, mask, progress);
    case Partout: {
        ProgressStage stage(progress);
        const bool inner = options.passePartout.addClassicFrame;
        // With an inner classic frame there are two renders, each given half of this stage's
        // progress.
        if (inner)
            nextStage(progress, 0.5);
        if (!makePassePartout(options.passePartout, size, framePlane, progress))
            return false;
        if (!inner)
            return true;
        nextStage(progress, 0.5);
        // The inner frame is drawn in a plane of its own, which starts as a copy of the board, and
        // is then laid over the board at the same origin.
        PixelPlane classic(framePlane);
        if (!makeClassicFrame(options.passePartout.classicFrame, texture, size, classic, progress, failure))
            return false;
        return compositeFramePlane(classic, framePlane, classic.rect(), IPoint(0, 0));
    }
    default:
        return false;
    }
}

bool PostFrameMakePreview(PostFrameState& state, Pelor::ZipModelTree* library, const FrameOptions& options,
                          const IRect& previewRect, const ISize& imageSize, PixelPlane& preview,
                          ProgressData* progress)
{
    // A frame that is off leaves the state alone, so the cached frame can still serve when it is
    // switched on again.
    if (!options.enabled)
        return true;
    state.failure.clear();
    ProgressStage stage(progress);
    // Planned at the whole picture's size, not the preview's. Moving the preview rectangle
    // therefore only composites another part of the cached frame.
    const CachePlan plan = planCache(state, options, imageSize);
    if (!refreshFrame(state, library, options, imageSize, plan, progress))
        return false;
    nextStage(progress, 1.0 - (plan.loadWeight + plan.renderWeight));
    // previewRect selects the part of the frame, and the preview plane's own origin receives it.
    // The picture is not shrunk here; frameScaleInset is applied in the result alone.
    return putFrame(state, options, preview, previewRect, IPoint(0, 0));
}

bool PostFrameMakeResult(PostFrameState& state, Pelor::ZipModelTree* library, const FrameOptions& options,
                         const IRect& rect, const PixelPlane& source, PixelPlane& target, ProgressData* progress)
{
    // When source and target are the same plane the pixels are already in place, and copying is
    // skipped.
    const auto copyThrough = [&] {
        if (&source != &target)
            copyRect(target, source, target.presentChannels(kPlaneChannels), rect, rect.topLeft());
    };
    if (!options.enabled) {
        copyThrough();
        return true;
    }
    state.failure.clear();
    ProgressStage stage(progress);
    const CachePlan plan = planCache(state, options, source.size());
    if (!refreshFrame(state, library, options, source.size(), plan, progress))
        return false;
    // Copied only after the frame is ready, so a failed load or render leaves a separate target
    // untouched.
    copyThrough();
    nextStage(progress, 1.0 - (plan.loadWeight + plan.renderWeight));
    const long d = frameScaleInset(options, source.size());
    // A cancelled warp also returns false. The failure text stays empty in that case, which keeps
    // a cancel apart from a real error.
    if (d > 0 && !shrinkInto(source, target, rect, d, progress)) {
        if (!cancelled(progress))
            state.failure = QCoreApplication::translate("PostArt", "the picture of %1 x %2 pixels cannot be "
                                                                   "scaled into the frame's opening")
                                .arg(source.width())
                                .arg(source.height());
        return false;
    }
    if (cancelled(progress))
        return false;
    // Unlike the preview, the target shares the picture's coordinates, so the rectangle is both
    // where the frame is read and where it is put.
    return putFrame(state, options, target, rect, rect.topLeft());
}
