#pragma once

// A layer's effects in the scene graph: the effects of each placement in
// their fixed order, a summary of the visible ones, the area they change,
// and the composite of a layer's content with its effects.
//
// Effects render into planes of the target's format and size (document
// coordinates), one effect after another, over the request.

#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/effects/LayerEffect.h"
#include "document/scenegraph/SceneGraphNodes.h"

#include <vector>

namespace Pelor::Document {

class Layer;
class LayerCombiner;

namespace Detail {

// What the visible, enabled effects of a layer are.
struct sEffectSummary {
    bool outside = false;
    bool inside = false;
    bool emboss = false;
    bool nonKnockout = false;
    bool strokeOuter = false;
    bool strokeInner = false;
    bool any() const { return outside || inside || emboss; }
};

using EffectList = std::vector<LayerEffect::ptr_t>;

// The pixels one shown effect drew, kept per level between renders so that
// a change elsewhere does not draw the effect again: one plane per level
// (document-aligned, the level's pixels, made when first drawn there) with
// the areas not drawn since the layer's coverage changed there.
struct sEffectCache {
    // The effect drawn (held by the node's look).
    const LayerEffect* effect = nullptr;
    std::vector<DataStorage::PixelPlane> planes;
    std::vector<DataStorage::Region> stale;
    // The layer's content rectangle each level was drawn for (effects paint
    // within what they grow it to).
    std::vector<IRect> bounds;
    // Marks every level out of date over a level-0 area.
    void invalidate(const DataStorage::Region& changed);
    // The plane of a level for a target of that level, made (wholly out of
    // date) when missing, of another size, format or profile, or drawn for
    // other content bounds.
    DataStorage::PixelPlane& level(int level, const DataStorage::PixelPlane& like, const IRect& contentBounds);
};
using EffectCaches = std::vector<sEffectCache>;

// The caches for the effects now shown: one per entry of effects (none for
// an effect not shown), taken over from was where an entry holds the same
// effect or an equal one of the same type, else new.
void MatchEffectCaches(EffectCaches& caches, const EffectList& effects);

// The effects of a placement, ordered by LayerEffect::OrderOf (stable:
// effects of one type keep the layer's order).
std::vector<const LayerEffect*> EffectsOf(const EffectList& effects, int placement);
std::vector<const LayerEffect*> EffectsOf(const Layer& layer, int placement);

// Enabled with a visible combiner: a colour stroke whatever its opacity,
// any other effect when the larger of its two combiners' opacities is above
// 0.
bool EffectShows(const LayerEffect& effect);

// The summary of a layer's effects; none while the layer's effects are off
// (layer flag 0x4).
sEffectSummary SummarizeEffects(const EffectList& effects, uint32_t layerFlags);
sEffectSummary SummarizeEffects(const Layer& layer);

// The document area the layer's effects can paint when the layer covers
// footprint, at any of the graph's levels (levels: their number).
IRect EffectFootprint(const Layer& layer, const IRect& footprint, int levels);

// The document area whose composite changes when the layer's pixels change
// over region: the region and what the layer's shown effects paint from it.
// Effects draw at every level with their sizes scaled to it, rounded: the
// area holds, in level-0 pixels, what they reach at each of the levels.
DataStorage::Region EffectReach(const EffectList& effects, uint32_t layerFlags, const DataStorage::Region& region,
                                int levels);

// The layer pixels the effects read to produce rect, both in the pixels of
// the level of the zoom (1 / 2^level).
IRect EffectInput(const EffectList& effects, const IRect& rect, float zoom);

// Composites content (the layer's pixels in document coordinates, its alpha
// the layer's coverage) with its effects onto dst over the region for the
// channel set: outside effects beneath, the layer at the fill opacity with
// the inside effects over it through its coverage, the emboss family on
// top. The layer's opacity is not applied here. Everything is in the pixels
// of context.level, where the effects draw at its zoom. With caches (one
// per entry of effects, as MatchEffectCaches makes them) an effect draws
// only where its cache is out of date and blends from the cache.
void ComposeWithEffects(const EffectList& effects, uint32_t layerFlags, const LayerCombiner& combiner, const DataStorage::PixelPlane& content,
                        DataStorage::PixelPlane& dst, const DataStorage::Region& region,
                        DataStorage::ChannelSet channels, float fill, const IRect& contentBounds,
                        const sRenderContext& context, EffectCaches* caches);

} // namespace Detail
} // namespace Pelor::Document
