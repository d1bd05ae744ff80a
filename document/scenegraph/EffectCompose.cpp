#include "document/scenegraph/EffectCompose.h"
#include "document/scenegraph/SceneGraphNodes.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/pyramids/PlanePyramid.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/RequestRegions.h"
#include "document/layers/Layer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace Pelor::Document::Detail {

using namespace DataStorage;

// Names of this file, apart from those of the files it is compiled with.
namespace EffectComposeDetail {
namespace {

constexpr int kEffectAlpha = ChannelId::Alpha;
constexpr uint32_t kEffectColours = 0x1ffe;
constexpr IRect kEffectReach{INT_MIN / 4, INT_MIN / 4, INT_MAX / 4, INT_MAX / 4};

float opacityOf(const LayerCombiner::ptr_t& c)
{
    return c ? c->Opacity() : 0.0f;
}

bool isStroke(const LayerEffect& e)
{
    return e.EffectType() == LayerEffect::ColorStrokeType;
}

// Which effects a pass takes: 0 all, 1 those that do not knock the layer
// out, 2 those that do, 3 all but the colour stroke, 4 a stroke on the
// outer side, 5 a stroke on the inner side.
bool inPass(const LayerEffect& e, int pass)
{
    switch (pass) {
    case 1:
        return !e.LayerKnocksOut();
    case 2:
        return e.LayerKnocksOut();
    case 3:
        return !isStroke(e);
    case 4:
        return isStroke(e) && (e.EdgePosition() == 1 || e.EdgePosition() == 2);
    case 5:
        return isStroke(e) && (e.EdgePosition() == 0 || e.EdgePosition() == 1);
    default:
        return true;
    }
}

PixelPlane blankLike(const PixelPlane& like)
{
    return PixelPlane(like.presentChannels(ChannelSet(0x3fffe)), like.colorType(), like.size(), like.profile());
}

// What the effects paint from region (level-0 pixels) when they draw at a
// level, in level-0 pixels: the region in the level's pixels, expanded by
// the effects scaled to the level's zoom, multiplied back.
Region reachAtLevel(const EffectList& effects, const Region& region, int level)
{
    // Corners divided by 2^level rounding outward (left of 0 as well),
    // within a range that multiplies back without overflow.
    auto down = [level](int v, bool up) {
        return int(up ? -((-int64_t(v)) >> level) : int64_t(v) >> level);
    };
    const IRect clip{kEffectReach.left >> level, kEffectReach.top >> level, kEffectReach.right >> level,
                     kEffectReach.bottom >> level};
    ChannelRegions request;
    for (const IRect& r : region.rects())
        request.addRect(ChannelSet(0x3ffeu),
                        IRect{down(r.left, false), down(r.top, false), down(r.right, true), down(r.bottom, true)}
                            .intersected(clip));
    const float zoom = std::ldexp(1.0f, -level);
    for (const LayerEffect::ptr_t& e : effects) {
        if (!e || e->disabled)
            continue;
        if (level == 0) {
            e->ExpandRegion(clip, ChannelSet(0x3ffeu), request);
            continue;
        }
        LayerEffect* scaled = e->Clone();
        const LayerEffect::ptr_t held(scaled);
        scaled->Scale(zoom);
        scaled->ExpandRegion(clip, ChannelSet(0x3ffeu), request);
    }
    const Region reached = UniteRequestRegions(request);
    Region out;
    for (const IRect& r : reached.rects())
        out.addRect(IRect{r.left * (1 << level), r.top * (1 << level), r.right * (1 << level), r.bottom * (1 << level)});
    return out;
}

// The part of what an effect painted onto a clear plane that its cache
// keeps: every channel over the region, the channels the effect added (the
// emboss family's shadow) made in the cache first.
void keepPainted(PixelPlane& cache, const PixelPlane& painted, const Region& region)
{
    for (int id = 1; id <= 30; ++id)
        if (painted.hasChannel(id) && !cache.hasChannel(id))
            cache.addChannel(id, painted.channelType(id));
    copyRegion(cache, region, painted, ChannelSet(0x7ffffffe), IPoint());
}

// What one composite of a layer with its effects shares.
struct sEffectInputs {
    const EffectList& effects;
    EffectCaches* caches;
    const DataChannel& coverage;
    const IRect& contentBounds;
    const sRenderContext& context;
};

// The cache of an effect of the list, if any.
sEffectCache* cacheOf(const sEffectInputs& in, const LayerEffect* effect)
{
    if (!in.caches)
        return nullptr;
    for (size_t i = 0; i < in.effects.size() && i < in.caches->size(); ++i)
        if (in.effects[i].get() == effect && (*in.caches)[i].effect == effect)
            return &(*in.caches)[i];
    return nullptr;
}

// One placement list of effects drawn onto dst.
void renderEffects(const sEffectInputs& in, int placement, int pass, PixelPlane& dst, const Region& area, ChannelSet set,
                   const PixelPlane* backdrop)
{
    const sRenderContext& context = in.context;
    for (const LayerEffect* effect : EffectsOf(in.effects, placement)) {
        if (!EffectShows(*effect) || !inPass(*effect, pass))
            continue;
        if (context.cancelled())
            return;
        // The effect's pixels: drawn afresh over the area, or kept in its
        // cache and drawn where that is out of date (with every colour
        // channel, whatever the set blended now).
        sEffectCache* cache = cacheOf(in, effect);
        PixelPlane fresh;
        PixelPlane& plane = cache ? cache->level(context.level, dst, in.contentBounds) : (fresh = blankLike(dst));
        const Region draw = cache ? Region::intersected(area, cache->stale[size_t(context.level)]) : area;
        if (!draw.isEmpty()) {
            const ChannelSet drawn = cache ? dst.presentChannels(ChannelSet(kEffectColours | 0x2000u))
                                           : ChannelSet(set.bits() | 0x2000u);
            ChannelRegions request(drawn, draw);
            IRect bounds = in.contentBounds;
            int cancel = 0;
            // An effect paints around what it is asked for (a shadow its
            // request moved and grown by its blur), from a coverage that
            // holds the layer only where this render reads it. Into a cache
            // it paints onto a clear plane of which only the part out of
            // date is kept: the cached pixels around that part were drawn
            // from the whole coverage and stay as they are.
            PixelPlane painted;
            effect->Render(request, in.coverage, cache ? (painted = blankLike(plane)) : plane, bounds, &cancel,
                           std::ldexp(1.0f, -context.level), context.buffers);
            if (context.cancelled())
                return;
            if (cache) {
                keepPainted(plane, painted, draw);
                cache->stale[size_t(context.level)].subtract(draw);
            }
        }
        // Inside effects (but the stroke) and an emboss on the inner edge keep
        // the destination's alpha.
        ChannelSet s = set;
        if ((placement == LayerEffect::Inside && !isStroke(*effect)) ||
            (placement == LayerEffect::EmbossFamily && effect->EdgePosition() == 0))
            s = ChannelSet(s.bits() & ~0x2000u);
        else
            s = ChannelSet(s.bits() | 0x2000u);
        const LayerCombiner::ptr_t main = effect->GetCombiner();
        if (main && (isStroke(*effect) || main->Opacity() > 0.0f)) {
            if (isStroke(*effect)) {
                PixelPlane over(backdrop ? *backdrop : dst);
                DataChannel full(plane.size(), plane.channelType(kEffectAlpha));
                full.fillRectMax(full.rect());
                main->Blend(over, area, &s, plane, &full, 1.0f, nullptr, false, context.buffers, true);
                BlendThroughAlpha(dst, over, plane.channel(kEffectAlpha), IPoint(), area, s, context, 1.0f);
            } else {
                main->Blend(dst, area, &s, plane, plane.channel(kEffectAlpha), 1.0f, nullptr, false, context.buffers, true);
            }
        }
        const LayerCombiner::ptr_t second = effect->GetCombiner2();
        if (second && second->Opacity() > 0.0f) {
            // The shadow part: channel 18 + k stands for the k-th colour
            // channel, Extra for alpha.
            PixelPlane shadow(plane);
            int k = 0;
            for (int id = 1; id < kEffectAlpha; ++id) {
                if (!shadow.hasChannel(id))
                    continue;
                if (s.contains(id) && shadow.hasChannel(18 + k))
                    shadow.swapChannel(id, shadow, 18 + k);
                ++k;
            }
            if (shadow.hasChannel(ChannelId::Extra))
                shadow.swapChannel(kEffectAlpha, shadow, ChannelId::Extra);
            second->Blend(dst, area, &s, shadow, shadow.channel(kEffectAlpha), 1.0f, nullptr, false, context.buffers, true);
        }
    }
}

} // namespace
} // namespace EffectComposeDetail

using namespace EffectComposeDetail;

void sEffectCache::invalidate(const Region& changed)
{
    for (size_t level = 0; level < planes.size(); ++level) {
        if (planes[level].size().isEmpty())
            continue;
        const IRect all(planes[level].size());
        for (const IRect& r : changed.rects())
            if (const IRect c = scaleToLevel(r, int(level)).intersected(all); !c.isEmpty())
                stale[level].addRect(c);
    }
}

PixelPlane& sEffectCache::level(int level, const PixelPlane& like, const IRect& contentBounds)
{
    const size_t at = size_t(std::max(level, 0));
    if (planes.size() <= at) {
        planes.resize(at + 1);
        stale.resize(at + 1);
        bounds.resize(at + 1);
    }
    PixelPlane& plane = planes[at];
    if (plane.size() != like.size() || plane.colorType() != like.colorType() ||
        plane.presentChannels(ChannelSet(kEffectColours | 0x2000u)) !=
            like.presentChannels(ChannelSet(kEffectColours | 0x2000u)) ||
        plane.profile() != like.profile() || bounds[at] != contentBounds) {
        plane = blankLike(like);
        stale[at] = Region(plane.rect());
        bounds[at] = contentBounds;
    }
    return plane;
}

void MatchEffectCaches(EffectCaches& caches, const EffectList& effects)
{
    EffectCaches next(effects.size());
    std::vector<bool> taken(caches.size(), false);
    for (size_t i = 0; i < effects.size(); ++i) {
        const LayerEffect* e = effects[i].get();
        if (!e || !EffectShows(*e))
            continue;
        // The same effect first, then an equal one.
        size_t found = caches.size();
        for (size_t j = 0; j < caches.size() && found == caches.size(); ++j)
            if (!taken[j] && caches[j].effect == e)
                found = j;
        for (size_t j = 0; j < caches.size() && found == caches.size(); ++j)
            if (!taken[j] && caches[j].effect && caches[j].effect->EffectType() == e->EffectType() &&
                e->IsEqual(caches[j].effect))
                found = j;
        if (found < caches.size()) {
            taken[found] = true;
            next[i] = std::move(caches[found]);
        }
        next[i].effect = e;
    }
    caches.swap(next);
}

std::vector<const LayerEffect*> EffectsOf(const Layer& layer, int placement)
{
    return EffectsOf(layer.Effects(), placement);
}

std::vector<const LayerEffect*> EffectsOf(const EffectList& effects, int placement)
{
    std::vector<const LayerEffect*> out;
    for (const LayerEffect::ptr_t& e : effects)
        if (e && e->Placement() == placement)
            out.push_back(e.get());
    std::stable_sort(out.begin(), out.end(), [](const LayerEffect* a, const LayerEffect* b) {
        return LayerEffect::OrderOf(a->EffectType()) < LayerEffect::OrderOf(b->EffectType());
    });
    return out;
}

bool EffectShows(const LayerEffect& effect)
{
    if (effect.disabled || !effect.GetCombiner())
        return false;
    return isStroke(effect) || std::max(opacityOf(effect.GetCombiner()), opacityOf(effect.GetCombiner2())) > 0.0f;
}

sEffectSummary SummarizeEffects(const Layer& layer)
{
    return SummarizeEffects(layer.Effects(), layer.Flags());
}

sEffectSummary SummarizeEffects(const EffectList& effects, uint32_t layerFlags)
{
    sEffectSummary s;
    if (layerFlags & Layer::EffectsDisabled)
        return s;
    for (const LayerEffect::ptr_t& e : effects) {
        if (!e || !EffectShows(*e))
            continue;
        const int p = e->Placement();
        s.outside |= p == LayerEffect::Outside;
        s.inside |= p == LayerEffect::Inside;
        s.emboss |= p == LayerEffect::EmbossFamily;
        s.nonKnockout |= !e->LayerKnocksOut();
        if (isStroke(*e)) {
            s.strokeOuter |= e->EdgePosition() == 1 || e->EdgePosition() == 2;
            s.strokeInner |= e->EdgePosition() == 0 || e->EdgePosition() == 1;
        }
    }
    return s;
}

IRect EffectFootprint(const Layer& layer, const IRect& footprint, int levels)
{
    if (footprint.isEmpty())
        return footprint;
    return EffectReach(layer.Effects(), layer.Flags(), Region(footprint), levels).boundingRect().united(footprint);
}

Region EffectReach(const EffectList& effects, uint32_t layerFlags, const Region& region, int levels)
{
    if (region.isEmpty() || !SummarizeEffects(effects, layerFlags).any())
        return region;
    Region out = region;
    for (int level = 0; level < std::max(levels, 1); ++level)
        out.unite(reachAtLevel(effects, region, level));
    return out;
}

IRect EffectInput(const EffectList& effects, const IRect& rect, float zoom)
{
    IRect out = rect;
    for (const LayerEffect::ptr_t& e : effects)
        if (e && !e->disabled) {
            const IRect needed = e->EffectBounds(rect, zoom);
            if (!needed.isEmpty())
                out = out.isEmpty() ? needed : out.united(needed);
        }
    return out;
}

void ComposeWithEffects(const EffectList& layer, uint32_t layerFlags, const LayerCombiner& combiner,
                        const PixelPlane& content, PixelPlane& dst, const Region& region, ChannelSet set, float fill,
                        const IRect& contentBounds, const sRenderContext& context, EffectCaches* caches)
{
    const sEffectSummary summary = SummarizeEffects(layer, layerFlags);
    const DataChannel* a = content.channel(kEffectAlpha);
    if (!a || region.isEmpty())
        return;
    const DataChannel coverage(*a);
    const sEffectInputs in{layer, caches, coverage, contentBounds, context};
    if (summary.outside && summary.nonKnockout)
        renderEffects(in, LayerEffect::Outside, 1, dst, region, set, nullptr);
    const PixelPlane backdrop(dst);
    if (summary.outside)
        renderEffects(in, LayerEffect::Outside, 2, dst, region, set, &backdrop);
    if (summary.strokeOuter)
        renderEffects(in, LayerEffect::Inside, 4, dst, region, set, &backdrop);
    if (context.cancelled())
        return;
    const bool direct = !summary.inside && !summary.outside;
    const Region area = Region::intersected(region, contentBounds);
    if (direct) {
        if (!area.isEmpty())
            combiner.Blend(dst, area, &set, content, &coverage, fill, nullptr, false, context.buffers, false);
    } else {
        // Inside the layer's coverage: the layer over the backdrop at its fill
        // opacity, the inside effects over that, shown through the coverage.
        PixelPlane over(backdrop);
        if (fill != 0.0f && !area.isEmpty()) {
            DataChannel full(content.size(), coverage.elementType());
            full.fillRectMax(full.rect());
            const int mode = combiner.Mode() == BlendMode::PassThrough ? BlendMode::Normal : combiner.Mode();
            if (BlendFunction fn = LayerCombiner::GetBlendFunction(mode))
                fn(over, area, &set, over, over.channel(kEffectAlpha), content, fill, &full, nullptr, nullptr, context.buffers);
        }
        if (summary.inside) {
            renderEffects(in, LayerEffect::Inside, 3, over, region, set, &backdrop);
            if (summary.strokeInner)
                renderEffects(in, LayerEffect::Inside, 5, over, region, set, &backdrop);
        }
        if (context.cancelled())
            return;
        BlendThroughAlpha(dst, over, &coverage, IPoint(), region, set, context, 1.0f);
    }
    if (summary.emboss)
        renderEffects(in, LayerEffect::EmbossFamily, 3, dst, region, set, &backdrop);
}

} // namespace Pelor::Document::Detail
