// The adjust step: the photograph over the painting through the layer
// combiner's blend function of the chosen mode.

#include "filter/postart/PostAdjust.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/NonSeparableBlend.h"
#include "filter/postart/PostArtLog.h"
#include "filter/styles/common/ProgressSteps.h"

#include <QCoreApplication>

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::Document::LayerCombiner;
using Pelor::Document::Detail::ColorModel;
using Pelor::Document::Detail::colorModelOf;

namespace {

bool compatible(const PixelPlane& a, const PixelPlane& b)
{
    return colorModelOf(a) == colorModelOf(b);
}

// The blend mode for a painting: on grey the modes that need colour channels
// become Normal.
int modeFor(int method, const PixelPlane& painting)
{
    if (colorModelOf(painting) != ColorModel::Gray)
        return method;
    switch (method) {
    case 14:
    case 24:
    case 51:
    case 52:
    case 53:
    case 54:
        return 2;
    default:
        return method;
    }
}

// Opaque alpha of the plane's size and common element type: the spare
// channel, refitted when its size or type no longer fits.
const DataChannel* opaqueAlpha(PostAdjustState& state, const PixelPlane& plane)
{
    const int type = plane.commonType();
    if (state.spareAlpha.size() != plane.size() || state.spareAlpha.elementType() != type) {
        state.spareAlpha = DataChannel(plane.size(), type);
        state.spareAlpha.fillRectMax(state.spareAlpha.rect());
    }
    return &state.spareAlpha;
}

// Lays the photograph over the painting's colour channels in the region.
// The photograph is the painting's own picture and covers it as the painting
// does: both are blended as opaque, so that the strength moves each pixel's
// colour between the painting's and the mode's, and the painting keeps its
// alpha (a pixel of half coverage blended in Normal at 100 % is the photo's
// pixel, not one of three quarters coverage).
void blendColours(PostAdjustState& state, LayerCombiner::BlendFunction blend, PixelPlane& destination,
                  const Region& region, const PixelPlane& backdrop, const PixelPlane& source, float opacity)
{
    const ChannelSet channels = destination.presentChannels(kColorChannels);
    const DataChannel* alpha = opaqueAlpha(state, backdrop);
    DataChannel sourceOpaque;
    const DataChannel* sourceAlpha = alpha;
    if (source.commonType() != alpha->elementType() || source.size() != alpha->size()) {
        sourceOpaque = DataChannel(source.size(), source.commonType());
        sourceOpaque.fillRectMax(sourceOpaque.rect());
        sourceAlpha = &sourceOpaque;
    }
    const IPoint origin(0, 0);
    blend(destination, region, &channels, backdrop, alpha, source, opacity, sourceAlpha, &origin, &origin,
          &state.blendCache);
}

// The photograph is usable for a painting of this size and model; the
// state keeps why not.
bool photoFits(PostAdjustState& state, const ISize& imageSize, const PixelPlane& painting, const char* call)
{
    state.failure.clear();
    if (state.photo.size().w <= 0 || state.photo.size().h <= 0) {
        qCWarning(postArtLogCategory, "%s: no photograph to blend with", call);
        state.failure = QCoreApplication::translate("PostArt", "there is no photograph to blend with");
        return false;
    }
    state.failure = QCoreApplication::translate("PostArt", "the photograph does not fit the painting");
    if (state.photo.size() != imageSize) {
        qCWarning(postArtLogCategory, "%s: photograph %dx%d does not match the picture %dx%d", call,
                  state.photo.width(), state.photo.height(), imageSize.w, imageSize.h);
        return false;
    }
    if (!compatible(state.photo, painting)) {
        qCWarning(postArtLogCategory, "%s: photograph and painting have different colour models", call);
        return false;
    }
    if (!state.photo.hasChannel(ChannelId::Alpha)) {
        qCWarning(postArtLogCategory, "%s: photograph has no alpha channel", call);
        return false;
    }
    state.failure.clear();
    return true;
}

using Pelor::Styles::cancelled;

} // namespace

bool PostAdjustMakePreview(PostAdjustState& state, const PostAdjustOptions& options, const IRect& previewRect,
                           const ISize& imageSize, PixelPlane& preview, ProgressData* progress)
{
    if (options.blend < 1)
        return true;
    if (previewRect.size() != preview.size()) {
        qCWarning(postArtLogCategory, "PostAdjustMakePreview: preview rectangle and plane differ in size");
        return false;
    }
    if (previewRect.isEmpty() || !IRect(imageSize).contains(previewRect)) {
        qCWarning(postArtLogCategory, "PostAdjustMakePreview: preview rectangle lies outside the picture");
        return false;
    }
    if (!photoFits(state, imageSize, preview, "PostAdjustMakePreview"))
        return false;

    ProgressStage stage(progress);
    const int mode = modeFor(options.method, preview);
    const LayerCombiner::BlendFunction blend = LayerCombiner::GetBlendFunction(mode);
    if (!blend)
        return true; // Pass Through leaves the painting as it is
    PixelPlane cut;
    const PixelPlane* source = &state.photo;
    if (previewRect.left != 0 || previewRect.top != 0) {
        cut = PixelPlane(state.photo.pixelFormat(kPlaneChannels), previewRect.size());
        copyRect(cut, state.photo, kPlaneChannels, previewRect, IPoint(0, 0));
        source = &cut;
    }
    const float opacity = float(std::min(options.blend, 100)) / 100.0f;
    blendColours(state, blend, preview, Region(preview.rect()), preview, *source, opacity);
    return !cancelled(progress);
}

bool PostAdjustMakeResult(PostAdjustState& state, const PostAdjustOptions& options, const IRect& rect,
                          const PixelPlane& working, PixelPlane& destination, ProgressData* progress)
{
    if (options.blend < 1) {
        if (&working != &destination)
            copyRect(destination, working, destination.presentChannels(kPlaneChannels), rect, rect.topLeft());
        return true;
    }
    if (working.size() != destination.size() || !compatible(working, destination)) {
        qCWarning(postArtLogCategory, "PostAdjustMakeResult: working and destination planes do not fit");
        return false;
    }
    if (!photoFits(state, destination.size(), destination, "PostAdjustMakeResult"))
        return false;
    const IRect area = rect.intersected(destination.rect());
    if (area.isEmpty())
        return !cancelled(progress);

    ProgressStage stage(progress);
    const int mode = modeFor(options.method, destination);
    const LayerCombiner::BlendFunction blend = LayerCombiner::GetBlendFunction(mode);
    if (!blend) {
        if (&working != &destination)
            copyRect(destination, working, destination.presentChannels(kPlaneChannels), area, area.topLeft());
        return !cancelled(progress);
    }
    if (&working != &destination && destination.hasChannel(ChannelId::Alpha))
        copyRect(destination, working, ChannelSet::of({ChannelId::Alpha}), area, area.topLeft());
    const float opacity = float(std::min(options.blend, 100)) / 100.0f;
    blendColours(state, blend, destination, Region(area), working, state.photo, opacity);
    return !cancelled(progress);
}
