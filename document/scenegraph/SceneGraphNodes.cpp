#include "document/scenegraph/SceneGraphNodes.h"

#include "app/DGeometry.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/interpolation/Interpolate3.h"
#include "datastorage/interpolation/Interpolate5.h"
#include "datastorage/processing/Multiply.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/pyramids/PlanePyramid.h"
#include "document/adjustments/Adjustment.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/Layer.h"
#include "document/scenegraph/EffectCompose.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace Pelor::Document::Detail {

using namespace DataStorage;

// Names of this file, apart from those of the files it is compiled with.
namespace SceneGraphNodesDetail {
namespace {

constexpr uint32_t kLookFlags = Layer::Visible | Layer::EffectsDisabled | Layer::ClippedToBelow;
constexpr uint32_t kColorIds = 0x1ffe;
constexpr uint32_t kMaskBit = 0x4000;

IPoint wholePixels(const DPoint& p)
{
    auto clampFloor = [](double v) {
        if (!(v == v))
            return 0;
        return int(std::clamp(std::floor(v), double(INT_MIN / 4), double(INT_MAX / 4)));
    };
    return IPoint(clampFloor(p.x), clampFloor(p.y));
}

void addRect(Region& out, const IRect& r)
{
    if (!r.isEmpty())
        out.addRect(r);
}

// The combiner a node blends with: the one lent to it, else its layer's as
// the look holds it.
const LayerCombiner* combinerOf(const sLayerLook& look, const LayerCombiner* lent)
{
    return lent ? lent : look.combiner.get();
}

// The colour channels the layer contributes to and Alpha, within what the
// target holds.
ChannelSet blendChannels(const PixelPlane& target, uint32_t layerChannels)
{
    uint32_t set = target.presentChannels(ChannelSet(kColorIds)).bits() & layerChannels;
    if (target.hasChannel(kAlphaId))
        set |= 0x2000u;
    return ChannelSet(set);
}

// Multiplies dst (destination coordinates) by a channel lying at offset,
// over the region; zero where the region leaves that channel.
void multiplyBy(DataChannel& dst, const Region& region, const DataChannel& by, const IPoint& byOffset)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_mul(dst.elementType(), dst.elementType(), by.elementType());
    if (!op)
        return;
    // Outside the factor's rectangle the product is 0. The driver fills only
    // what a run leaves out of a region it partly computes; a region wholly
    // outside is filled here, so that a part of a layer beyond its mask
    // draws nothing, as the whole layer's render does there.
    if (!region.intersects(IRect(byOffset, by.size()).intersected(dst.rect()))) {
        const uint8_t zero[16] = {};
        for (const IRect& r : region.rects())
            dst.fillRect(r, zero);
        return;
    }
    const DataChannel before(dst);
    ProcessingTarget target;
    target.channel = &dst;
    target.region = region;
    target.fillOutside = true;
    target.fillValue = 0;
    runDataProcessing2(op.get(), target, ProcessingSource{&before, IPoint()}, ProcessingSource{&by, byOffset},
                       nullptr);
}

float unitScale(int type)
{
    return type == ElementType::UInt8 ? 255.0f : type == ElementType::UInt16 ? 65535.0f : 1.0f;
}

std::vector<float> readRect(const DataChannel& c, const IRect& r)
{
    const size_t n = size_t(r.width()) * size_t(r.height());
    std::vector<float> out(n);
    const float scale = 1.0f / unitScale(c.elementType());
    if (c.elementType() == ElementType::UInt8) {
        std::vector<uint8_t> raw(n);
        getData(c, r, raw.data(), unsigned(r.width()), CopyThreads::Caller);
        for (size_t i = 0; i < n; ++i)
            out[i] = raw[i] * scale;
    } else if (c.elementType() == ElementType::UInt16) {
        std::vector<uint16_t> raw(n);
        getData(c, r, raw.data(), unsigned(r.width() * 2), CopyThreads::Caller);
        for (size_t i = 0; i < n; ++i)
            out[i] = raw[i] * scale;
    } else if (c.elementType() == ElementType::Float) {
        getData(c, r, out.data(), unsigned(r.width() * 4), CopyThreads::Caller);
    }
    return out;
}

void writeRect(DataChannel& c, const IRect& r, const std::vector<float>& v)
{
    const size_t n = v.size();
    const float scale = unitScale(c.elementType());
    auto toInt = [&](float x, float full) {
        const float s = x * full;
        return !(s > 0.0f) ? 0.0f : s >= full ? full : std::trunc(s + 0.5f);
    };
    if (c.elementType() == ElementType::UInt8) {
        std::vector<uint8_t> raw(n);
        for (size_t i = 0; i < n; ++i)
            raw[i] = uint8_t(toInt(v[i], scale));
        setData(c, r, raw.data(), unsigned(r.width()), CopyThreads::Caller);
    } else if (c.elementType() == ElementType::UInt16) {
        std::vector<uint16_t> raw(n);
        for (size_t i = 0; i < n; ++i)
            raw[i] = uint16_t(toInt(v[i], scale));
        setData(c, r, raw.data(), unsigned(r.width() * 2), CopyThreads::Caller);
    } else if (c.elementType() == ElementType::Float) {
        setData(c, r, v.data(), unsigned(r.width() * 4), CopyThreads::Caller);
    }
}

// The intersection of two regions.
Region intersectedRegions(const Region& a, const Region& b)
{
    Region out;
    if (a.isEmpty() || b.isEmpty())
        return out;
    for (const IRect& q : b.rects())
        out.unite(Region::intersected(a, q));
    return out;
}

// The level-0 area a reduction to the level reads for a region of that
// level: its 64-pixel tiles there, scaled up, clipped to the document.
Region levelZeroArea(const Region& region, int level, const IRect& fullRect)
{
    Region out;
    for (const IRect& q : region.rects()) {
        const IRect tiles{q.left & ~63, q.top & ~63, (q.right + 63) & ~63, (q.bottom + 63) & ~63};
        const IRect up{tiles.left * (1 << level), tiles.top * (1 << level), tiles.right * (1 << level),
                       tiles.bottom * (1 << level)};
        const IRect clipped = up.intersected(fullRect);
        if (!clipped.isEmpty())
            out.addRect(clipped);
    }
    return out;
}

} // namespace
} // namespace SceneGraphNodesDetail

using namespace SceneGraphNodesDetail;

void BlendThroughAlpha(PixelPlane& dst, const PixelPlane& src, const DataChannel* alpha, const IPoint& alphaOffset,
                       const Region& region, ChannelSet channels, const sRenderContext& context, float opacity)
{
    if (!(opacity > 0.0f) || region.isEmpty() || channels.isEmpty() || !dst.hasChannel(kAlphaId))
        return;
    opacity = std::min(opacity, 1.0f);
    const int type = dst.channelType(kAlphaId);
    // Without a mask, or without a source alpha: a full channel.
    DataChannel full;
    auto fullChannel = [&]() -> const DataChannel& {
        if (full.size().isEmpty()) {
            full = DataChannel(dst.size(), type);
            full.fillRectMax(full.rect());
        }
        return full;
    };
    const DataChannel& mask = alpha ? *alpha : fullChannel();
    const IPoint maskAt = alpha ? alphaOffset : IPoint();
    const DataChannel dstAlpha(*dst.channel(kAlphaId));
    const DataChannel& srcAlpha = src.hasChannel(kAlphaId) ? *src.channel(kAlphaId) : fullChannel();
    for (int id = 1; id < kAlphaId; ++id) {
        if (!channels.contains(id) || !dst.hasChannel(id) || !src.hasChannel(id))
            continue;
        if (context.cancelled())
            return;
        BaseDataProcessing::ptr_t op =
            createDataProcessing_ipol5(dst.channelType(id), dst.channelType(id), src.channelType(id), mask.elementType());
        if (!op)
            return;
        op->setOpacity(opacity);
        const DataChannel before(*dst.channel(id));
        ProcessingTarget target;
        target.channel = dst.channelForWrite(id);
        target.region = region;
        runDataProcessing5(op.get(), target, ProcessingSource{&before, IPoint()}, ProcessingSource{&dstAlpha, IPoint()},
                           ProcessingSource{src.channel(id), IPoint()}, ProcessingSource{&srcAlpha, IPoint()},
                           ProcessingSource{&mask, maskAt}, nullptr);
    }
    if (!channels.contains(kAlphaId) || context.cancelled())
        return;
    BaseDataProcessing::ptr_t op = createDataProcessing_ipol3(type, type, srcAlpha.elementType(), mask.elementType());
    if (!op)
        return;
    op->setOpacity(opacity);
    ProcessingTarget target;
    target.channel = dst.channelForWrite(kAlphaId);
    target.region = region;
    runDataProcessing3(op.get(), target, ProcessingSource{&dstAlpha, IPoint()}, ProcessingSource{&srcAlpha, IPoint()},
                       ProcessingSource{&mask, maskAt}, nullptr);
}

// --- The node base --------------------------------------------------------

cBaseNodeSG::cBaseNodeSG(int kind, uint32_t parentId, Layer* layer)
    : kind_(kind), parentId_(parentId), layerId_(layer ? layer->Id() : 0), boundLayer_(layer)
{
}

cBaseNodeSG::cBaseNodeSG(int kind, uint32_t parentId, uint32_t id) : kind_(kind), parentId_(parentId), layerId_(id) {}

cBaseNodeSG::~cBaseNodeSG() = default;

cBaseNodeSG* cBaseNodeSG::FindNode(uint32_t layerId)
{
    return layerId == layerId_ && boundLayer_ ? this : nullptr;
}

void cBaseNodeSG::Rebind(Layer* root)
{
    boundLayer_ = root && layerId_ ? root->FindLayer(layerId_).get() : nullptr;
}

bool cBaseNodeSG::Prepare(cBaseNodeSG* old)
{
    if (old && old != this) {
        shown_ = old->shown_;
        dirty_ = old->dirty_;
        // The old node is dropped: its level caches move over.
        pixelCache_.swap(old->pixelCache_);
        maskCache_.swap(old->maskCache_);
    }
    return true;
}

bool cBaseNodeSG::DrawsCoarseLevels() const
{
    return !visible() || !SummarizeEffects(shown_.effects, shown_.layerFlags).any();
}

bool cBaseNodeSG::MaskApplies() const
{
    return (shown_.channels & kMaskBit) && shown_.mask && !shown_.mask->size().isEmpty();
}

void cBaseNodeSG::InvalidateLevelCaches(const Region& changed)
{
    for (sLevelCache* cache : {&pixelCache_, &maskCache_}) {
        if (cache->pyramid.isEmpty() || changed.isEmpty())
            continue;
        const IRect all(cache->pyramid.size());
        Region r;
        for (const IRect& q : changed.rects())
            if (const IRect c = q.intersected(all); !c.isEmpty())
                r.addRect(c);
        if (r.isEmpty())
            continue;
        cache->zeroStale.unite(r);
        cache->pyramid.invalidate(r, cache->pyramid.level(0).plane().presentChannels(ChannelSet(0x7ffffffe)), true);
    }
}

const PixelPlane* cBaseNodeSG::LevelPixels(const Region& region, const sRenderContext& context)
{
    const PixelPlane* plane = shown_.plane.get();
    if (!plane || plane->size().isEmpty() || region.isEmpty())
        return nullptr;
    const ChannelSet colours = plane->presentChannels(ChannelSet(kColorIds));
    const ChannelSet set(colours.bits() | 0x2000u);
    const PixelFormat format(set, plane->colorType());
    ReducedPlanePyramid& pyramid = pixelCache_.pyramid;
    const ISize size = context.fullRect.size();
    if (pyramid.isEmpty() || pyramid.size() != size ||
        pyramid.level(0).plane().pixelFormat(ChannelSet(0x7ffffffe)) != format) {
        pyramid.reset(size, format, plane->profile(), kLevelMinSize);
        pixelCache_.zeroStale = Region(IRect(size));
    }
    if (context.level < 0 || context.level >= pyramid.levelCount())
        return nullptr;
    const Region write = intersectedRegions(pixelCache_.zeroStale, levelZeroArea(region, context.level, context.fullRect));
    if (!write.isEmpty()) {
        // Level 0 over what is out of date: zero, then the layer's pixels
        // and its masked alpha where it lies.
        PixelPlane& zero = pyramid.level(0).plane();
        fillRegion(zero, write, nullptr, format);
        const Region covered = Region::intersected(write, IRect(shown_.offset, plane->size()));
        if (!covered.isEmpty()) {
            for (const IRect& q : covered.rects())
                copyRect(zero, *plane, colours, q.translated(-shown_.offset.x, -shown_.offset.y), IPoint(q.left, q.top));
            if (DataChannel::shared_ptr_t alpha = MaskedAlpha(covered, *plane, shown_.offset))
                copyRegion(zero, covered, *alpha, kAlphaId, shown_.offset);
        }
        pyramid.invalidate(write, set, true);
        pixelCache_.zeroStale.subtract(write);
    }
    return pyramid.level(context.level).update(region, set);
}

const DataChannel* cBaseNodeSG::LevelMask(const Region& region, const sRenderContext& context)
{
    if (!MaskApplies() || region.isEmpty())
        return nullptr;
    const DataChannel& mask = *shown_.mask;
    const PixelFormat format(ChannelSet(kMaskBit), mask.elementType());
    ReducedPlanePyramid& pyramid = maskCache_.pyramid;
    const ISize size = context.fullRect.size();
    if (pyramid.isEmpty() || pyramid.size() != size ||
        pyramid.level(0).plane().pixelFormat(ChannelSet(0x7ffffffe)) != format) {
        pyramid.reset(size, format, {}, kLevelMinSize);
        maskCache_.zeroStale = Region(IRect(size));
    }
    if (context.level < 0 || context.level >= pyramid.levelCount())
        return nullptr;
    const Region write = intersectedRegions(maskCache_.zeroStale, levelZeroArea(region, context.level, context.fullRect));
    if (!write.isEmpty()) {
        PixelPlane& zero = pyramid.level(0).plane();
        fillRegion(zero, write, nullptr, format);
        const Region covered = Region::intersected(write, IRect(shown_.maskOffset, mask.size()));
        if (!covered.isEmpty())
            copyRegion(zero, covered, mask, 14, shown_.maskOffset);
        pyramid.invalidate(write, ChannelSet(kMaskBit), true);
        maskCache_.zeroStale.subtract(write);
    }
    const PixelPlane* plane = pyramid.level(context.level).update(region, ChannelSet(kMaskBit));
    return plane ? plane->channel(14) : nullptr;
}

sLayerLook cBaseNodeSG::CurrentLook() const
{
    sLayerLook look;
    const Layer* layer = boundLayer_.data();
    if (!layer)
        return look;
    look.valid = true;
    look.flags = layer->Flags() & kLookFlags;
    look.layerFlags = layer->Flags();
    look.combiner = layer->Combiner();
    look.channels = layer->Channels().bits();
    if (const LayerCombiner* c = layer->Combiner().get()) {
        look.mode = c->Mode();
        look.opacity = c->Opacity();
        look.fill = c->FillOpacity();
    }
    look.visible = layer->IsVisible() && look.opacity > 0.0f;
    if (const LayerCombinerFilter* filter = layer->CombinerFilter().get(); filter && !filter->isIdentity())
        look.filter = layer->CombinerFilter();
    look.effects = layer->Effects();
    for (const LayerEffect::ptr_t& e : look.effects)
        look.effectsOff.push_back(!e || e->disabled);
    look.plane = layer->GetPlane();
    look.offset = wholePixels(layer->Offset());
    look.mask = layer->Mask();
    look.maskOffset = wholePixels(layer->MaskOffset());
    if (look.plane && !look.plane->size().isEmpty())
        look.footprint = EffectFootprint(*layer, IRect(look.offset, look.plane->size()));
    return look;
}

void cBaseNodeSG::CompareLooks(const sLayerLook& now, Region& out) const
{
    const sLayerLook& was = shown_;
    auto whole = [&] {
        if (was.valid)
            addRect(out, was.footprint);
        if (now.valid)
            addRect(out, now.footprint);
    };
    if (was.valid != now.valid) {
        whole();
        return;
    }
    if (!now.valid || (!was.visible && !now.visible))
        return;
    const bool planeGeometry = (was.shownPixels == nullptr) == (now.plane.get() == nullptr) &&
                               (!now.plane || was.shownPixels->size() == now.plane->size());
    const bool maskGeometry = (was.shownMask == nullptr) == (now.mask.get() == nullptr) &&
                              (!now.mask || (was.shownMask->size() == now.mask->size() && was.maskOffset == now.maskOffset));
    if (was.visible != now.visible || was.flags != now.flags || was.channels != now.channels ||
        was.mode != now.mode || was.opacity != now.opacity || was.fill != now.fill || was.filter.get() != now.filter.get() ||
        was.effects != now.effects || was.effectsOff != now.effectsOff || was.adjustment != now.adjustment || was.offset != now.offset ||
        was.footprint != now.footprint || !planeGeometry || !maskGeometry) {
        whole();
        return;
    }
    // Same geometry: the tiles the shown and the present pixels no longer
    // share.
    if (now.plane) {
        Region changed;
        for (int id = 1; id <= 30; ++id) {
            const DataChannel* a = now.plane->channel(id);
            const DataChannel* b = was.shownPixels->channel(id);
            if (!a && !b)
                continue;
            if (!a || !b) {
                whole();
                return;
            }
            a->addDifferingTiles(*b, changed);
        }
        out.unite(changed.translated(now.offset));
    }
    if (now.mask) {
        Region changed;
        now.mask->addDifferingTiles(*was.shownMask, changed);
        out.unite(changed.translated(now.maskOffset));
    }
}

void cBaseNodeSG::Evaluate(Region& out)
{
    const sLayerLook now = CurrentLook();
    Region mine;
    CompareLooks(now, mine);
    mine.unite(dirty_);
    dirty_.clear();
    // Pixels changed under shown effects change what the effects paint
    // from them too (a shadow beside them, a glow around them).
    if (now.valid && now.visible)
        mine = EffectReach(now.effects, now.layerFlags, mine);
    if (!now.valid || !now.visible) {
        // Nothing is drawn, and what changes meanwhile is not compared:
        // the level caches start again when the layer shows.
        pixelCache_ = sLevelCache();
        maskCache_ = sLevelCache();
    } else {
        InvalidateLevelCaches(mine);
    }
    out.unite(mine);
    shown_ = now;
    if (now.plane)
        shown_.shownPixels = std::make_shared<const PixelPlane>(*now.plane);
    if (now.mask)
        shown_.shownMask = std::make_shared<const DataChannel>(*now.mask);
}

DataChannel::shared_ptr_t cBaseNodeSG::MaskedAlpha(const Region& region, const PixelPlane& plane,
                                                   const IPoint& offset) const
{
    const Region local = Region::intersected(region.translated(IPoint(-offset.x, -offset.y)), plane.rect());
    if (local.isEmpty())
        return {};
    DataChannel::shared_ptr_t alpha;
    if (const DataChannel* own = plane.channel(kAlphaId)) {
        alpha = DataChannel::shared_ptr_t(new DataChannel(*own));
    } else {
        alpha = DataChannel::shared_ptr_t(new DataChannel(plane.size(), plane.colorType()));
        alpha->fillRectMax(plane.rect());
    }
    const bool masked = (shown_.channels & kMaskBit) && shown_.mask && !shown_.mask->size().isEmpty();
    if (masked)
        multiplyBy(*alpha, local, *shown_.mask,
                   IPoint(shown_.maskOffset.x - offset.x, shown_.maskOffset.y - offset.y));
    return alpha;
}

// --- Content nodes ----------------------------------------------------------

void cBaseRasterLayerSG::Render(PixelPlane& target, const Region& region, const sRenderContext& context,
                                const LayerCombiner* lent)
{
    if (!visible() || context.cancelled())
        return;
    const PixelPlane* plane = shown_.plane.get();
    const LayerCombiner* combiner = combinerOf(shown_, lent);
    if (!plane || !combiner)
        return;
    if (context.level > 0) {
        // A coarser level: the layer's reduced pixels, document-aligned,
        // their alpha already masked (effects draw at level 0 only).
        const IRect bounds = scaleToLevel(IRect(shown_.offset, plane->size()).intersected(context.fullRect),
                                          context.level)
                                 .intersected(context.documentRect);
        const Region r = Region::intersected(region, bounds);
        if (r.isEmpty())
            return;
        const PixelPlane* pixels = LevelPixels(r, context);
        if (!pixels || !pixels->hasChannel(kAlphaId) || context.cancelled())
            return;
        DataChannel alpha(*pixels->channel(kAlphaId));
        if (shown_.filter) {
            shown_.filter->Apply(alpha, r, *pixels, nullptr, target, nullptr);
            if (context.cancelled())
                return;
        }
        const ChannelSet set = blendChannels(target, shown_.channels);
        const float weight = lent ? 1.0f : shown_.opacity * shown_.fill;
        if (weight > 0.0f)
            combiner->Blend(target, r, &set, *pixels, &alpha, weight, nullptr, false, context.buffers, false);
        return;
    }
    const IRect bounds = IRect(shown_.offset, plane->size()).intersected(context.documentRect);
    const bool effects = SummarizeEffects(shown_.effects, shown_.layerFlags).any();
    const Region r = Region::intersected(region, effects ? shown_.footprint.intersected(context.documentRect) : bounds);
    if (r.isEmpty())
        return;
    // The layer pixels needed: the request, or what the effects read for it.
    const IRect needed = (effects ? EffectInput(shown_.effects, r.boundingRect()) : r.boundingRect()).intersected(bounds);
    DataChannel::shared_ptr_t alpha = MaskedAlpha(Region(needed), *plane, shown_.offset);
    if (!alpha || context.cancelled())
        return;
    if (shown_.filter) {
        const IPoint under(-shown_.offset.x, -shown_.offset.y);
        shown_.filter->Apply(*alpha, Region(needed).translated(under), *plane, nullptr, target, &under);
        if (context.cancelled())
            return;
    }
    const ChannelSet set = blendChannels(target, shown_.channels);
    if (!effects) {
        const float weight = lent ? 1.0f : shown_.opacity * shown_.fill;
        if (weight > 0.0f)
            combiner->Blend(target, r, &set, *plane, alpha.get(), weight, &shown_.offset, true, context.buffers,
                            false);
        return;
    }
    // With effects: the layer's pixels in document coordinates, composited
    // with its effects, then moved back towards the backdrop by the opacity.
    PixelPlane content(target.presentChannels(ChannelSet(0x3fffe)), target.colorType(), target.size(),
                       target.profile());
    if (!needed.isEmpty()) {
        copyRect(content, *plane, ChannelSet(kColorIds), needed.translated(-shown_.offset.x, -shown_.offset.y),
                 IPoint(needed.left, needed.top));
        copyRegion(content, Region(needed), *alpha, kAlphaId, shown_.offset);
    }
    const PixelPlane kept(target);
    ComposeWithEffects(shown_.effects, shown_.layerFlags, *combiner, content, target, r, set, lent ? 1.0f : shown_.fill,
                       bounds, context);
    const float opacity = lent ? 1.0f : shown_.opacity;
    if (opacity < 1.0f && !context.cancelled())
        BlendThroughAlpha(target, kept, nullptr, IPoint(), r, set, context, 1.0f - opacity);
}

// --- Groups ---------------------------------------------------------------

sLayerLook cGroupLayerSG::CurrentLook() const
{
    sLayerLook look = cBaseNodeSG::CurrentLook();
    look.plane = {};
    if (look.valid)
        look.footprint = kEverywhere;
    return look;
}

cBaseNodeSG* cGroupLayerSG::FindNode(uint32_t layerId)
{
    if (cBaseNodeSG* self = cBaseNodeSG::FindNode(layerId))
        return self;
    for (const ptr_t& child : children)
        if (cBaseNodeSG* found = child->FindNode(layerId))
            return found;
    return nullptr;
}

void cGroupLayerSG::Rebind(Layer* root)
{
    cBaseNodeSG::Rebind(root);
    for (const ptr_t& child : children)
        child->Rebind(root);
}

bool cBaseNodeSG::MatchLists(const std::vector<cBaseNodeSG::ptr_t>& now, const std::vector<cBaseNodeSG::ptr_t>* was)
{
    // The old list without its anchors, and each anchor with the number of
    // nodes beneath it.
    std::vector<cBaseNodeSG*> wasNodes;
    std::vector<std::pair<cBaseNodeSG*, size_t>> wasAnchors;
    if (was)
        for (const ptr_t& node : *was) {
            if (node->kind() == kAnchorNode)
                wasAnchors.emplace_back(node.get(), wasNodes.size());
            else
                wasNodes.push_back(node.get());
        }
    bool same = was != nullptr;
    size_t index = 0;
    for (const ptr_t& node : now) {
        if (node->kind() == kAnchorNode) {
            cBaseNodeSG* old = nullptr;
            for (const auto& [anchor, beneath] : wasAnchors)
                if (anchor->layerId() == node->layerId() && beneath == index)
                    old = anchor;
            node->Prepare(old);
            continue;
        }
        cBaseNodeSG* old = nullptr;
        if (index < wasNodes.size() && wasNodes[index]->layerId() == node->layerId() &&
            wasNodes[index]->kind() == node->kind())
            old = wasNodes[index];
        same = node->Prepare(old) && old && same;
        ++index;
    }
    return same && index == wasNodes.size();
}

bool cGroupLayerSG::Prepare(cBaseNodeSG* old)
{
    cBaseNodeSG::Prepare(old);
    auto* was = dynamic_cast<cGroupLayerSG*>(old);
    return MatchLists(children, was && was != this ? &was->children : (was ? &children : nullptr));
}

void cGroupLayerSG::Evaluate(Region& out)
{
    cBaseNodeSG::Evaluate(out);
    // What the children change, the group's effects paint from as well.
    Region mine;
    for (const ptr_t& child : children) {
        Region own = out; // anchors within forget all that is reported before them
        own.unite(mine);
        const Region before = own;
        child->Evaluate(own);
        mine.unite(own.subtracted(before));
    }
    if (visible())
        mine = EffectReach(shown_.effects, shown_.layerFlags, mine);
    out.unite(mine);
}

void cGroupLayerSG::Render(PixelPlane& target, const Region& region, const sRenderContext& context,
                           const LayerCombiner* lent)
{
    if (!visible() || children.empty() || context.cancelled())
        return;
    const LayerCombiner* combiner = combinerOf(shown_, lent);
    const Region r = Region::intersected(region, context.documentRect);
    if (r.isEmpty())
        return;
    const bool masked = MaskApplies();
    // The mask at the level drawn.
    const DataChannel* mask = !masked ? nullptr : context.level > 0 ? LevelMask(r, context) : shown_.mask.get();
    const IPoint maskAt = context.level > 0 ? IPoint() : shown_.maskOffset;
    if (masked && !mask)
        return;
    const ChannelSet set = blendChannels(target, shown_.channels);
    const bool passThrough = !combiner || combiner->Mode() == BlendMode::PassThrough;
    const bool effects = !lent && SummarizeEffects(shown_.effects, shown_.layerFlags).any();
    if (effects) {
        // With effects a group is isolated; passing through it takes Normal
        // at full opacity.
        PixelPlane content(target.presentChannels(ChannelSet(0x3fffe)), target.colorType(), target.size(),
                           target.profile());
        if (!RenderNodeList(children, content, r, context, false))
            return;
        if (masked && content.hasChannel(kAlphaId))
            multiplyBy(*content.channelForWrite(kAlphaId), r, *mask, maskAt);
        const LayerCombiner normal;
        const LayerCombiner& look = passThrough ? normal : *combiner;
        const PixelPlane kept(target);
        ComposeWithEffects(shown_.effects, shown_.layerFlags, look, content, target, r, set,
                           passThrough ? 1.0f : shown_.fill, context.documentRect, context);
        const float opacity = passThrough ? 1.0f : shown_.opacity;
        if (opacity < 1.0f && !context.cancelled())
            BlendThroughAlpha(target, kept, nullptr, IPoint(), r, set, context, 1.0f - opacity);
        return;
    }
    if (!passThrough) {
        PixelPlane content(target.presentChannels(ChannelSet(0x3fffe)), target.colorType(), target.size(),
                           target.profile());
        if (!RenderNodeList(children, content, r, context, false))
            return;
        if (masked && content.hasChannel(kAlphaId))
            multiplyBy(*content.channelForWrite(kAlphaId), r, *mask, maskAt);
        const float weight = lent ? 1.0f : shown_.opacity * shown_.fill;
        if (weight > 0.0f)
            combiner->Blend(target, r, &set, content, content.channel(kAlphaId), weight, nullptr, false,
                            context.buffers, false);
        return;
    }
    const ChannelSet all = target.presentChannels(ChannelSet(kColorIds | 0x2000u));
    const float weight = combiner && !lent ? shown_.opacity * shown_.fill : 1.0f;
    if (masked) {
        // Masked pass-through: the children draw onto a copy of the
        // backdrop, which then shows through the mask at opacity x fill.
        PixelPlane content(target);
        if (!RenderNodeList(children, content, r, context, true))
            return;
        BlendThroughAlpha(target, content, mask, maskAt, r, set, context, weight);
        return;
    }
    // Plain pass-through: the children draw onto the backdrop itself, which
    // then moves back towards what it was by 1 - opacity x fill.
    const PixelPlane kept(target);
    if (!RenderNodeList(children, target, r, context, true))
        return;
    if (weight < 1.0f)
        BlendThroughAlpha(target, kept, nullptr, IPoint(), r, set, context, 1.0f - weight);
    // Colour channels the group does not contribute to keep the backdrop.
    const ChannelSet outside(all.bits() & ~set.bits());
    if (!outside.isEmpty())
        copyRegion(target, r, kept, outside, IPoint());
}

// --- Clipping masks -------------------------------------------------------

cClippingMaskSG::cClippingMaskSG(uint32_t parentId, Layer* baseLayer) : cBaseNodeSG(kClippingMaskNode, parentId, baseLayer)
{
}

cBaseNodeSG* cClippingMaskSG::FindNode(uint32_t layerId)
{
    if (baseNode)
        if (cBaseNodeSG* found = baseNode->FindNode(layerId))
            return found;
    for (const ptr_t& node : clippedNodes)
        if (cBaseNodeSG* found = node->FindNode(layerId))
            return found;
    return nullptr;
}

void cClippingMaskSG::Rebind(Layer* root)
{
    cBaseNodeSG::Rebind(root);
    if (baseNode)
        baseNode->Rebind(root);
    for (const ptr_t& node : clippedNodes)
        node->Rebind(root);
}

bool cClippingMaskSG::Prepare(cBaseNodeSG* old)
{
    auto* was = dynamic_cast<cClippingMaskSG*>(old);
    cBaseNodeSG* oldBase = nullptr;
    if (was && was->baseNode && baseNode && was->baseNode->layerId() == baseNode->layerId() &&
        was->baseNode->kind() == baseNode->kind())
        oldBase = was->baseNode.get();
    bool same = baseNode && baseNode->Prepare(oldBase) && oldBase;
    return MatchLists(clippedNodes, was ? &was->clippedNodes : nullptr) && same;
}

void cClippingMaskSG::Evaluate(Region& out)
{
    // When the base changes, everything the clipped layers drew is drawn
    // again: their pixels show through the base.
    std::vector<IRect> before;
    for (const ptr_t& node : clippedNodes)
        before.push_back(node->shown().valid ? node->shown().footprint : IRect());
    Region baseChanges;
    if (baseNode)
        baseNode->Evaluate(baseChanges);
    const bool baseChanged = !baseChanges.isEmpty();
    out.unite(baseChanges);
    for (size_t i = 0; i < clippedNodes.size(); ++i) {
        clippedNodes[i]->Evaluate(out);
        if (baseChanged) {
            addRect(out, before[i]);
            if (clippedNodes[i]->shown().valid)
                addRect(out, clippedNodes[i]->shown().footprint);
        }
    }
}

void cClippingMaskSG::Render(PixelPlane& target, const Region& region, const sRenderContext& context,
                             const LayerCombiner* lent)
{
    if (!baseNode || !baseNode->visible() || context.cancelled())
        return;
    const LayerCombiner* combiner = combinerOf(baseNode->shown(), lent);
    const Region r = Region::intersected(region, context.documentRect);
    if (!combiner || r.isEmpty() || !target.hasChannel(kAlphaId))
        return;
    PixelPlane content(target.presentChannels(ChannelSet(0x3fffe)), target.colorType(), target.size(),
                       target.profile());
    const LayerCombiner normal; // the stack draws plainly; the base's look applies to it as a whole
    baseNode->Render(content, r, context, &normal);
    const DataChannel baseAlpha(*content.channel(kAlphaId));
    for (const ptr_t& node : clippedNodes) {
        if (context.cancelled())
            return;
        node->Render(content, r, context, nullptr);
    }
    copyRegion(content, r, baseAlpha, kAlphaId, IPoint());
    const ChannelSet set = blendChannels(target, baseNode->shown().channels);
    if (lent)
        lent->Blend(target, r, &set, content, content.channel(kAlphaId), 1.0f, nullptr, false, context.buffers, false);
    else
        combiner->Blend(target, r, &set, content, content.channel(kAlphaId), 1.0f, nullptr, false, context.buffers,
                        true);
}

// --- Adjustment layers ----------------------------------------------------

sLayerLook cAdjustLayerSG::CurrentLook() const
{
    sLayerLook look = cBaseNodeSG::CurrentLook();
    look.plane = {};
    if (const auto* layer = qobject_cast<const AdjustLayer*>(boundLayer_.data())) {
        look.adjustmentRef = layer->GetAdjustment();
        look.adjustment = look.adjustmentRef.get();
    }
    if (look.valid)
        look.footprint = kEverywhere;
    return look;
}

void cAdjustLayerSG::Render(PixelPlane& target, const Region& region, const sRenderContext& context,
                            const LayerCombiner* lent)
{
    if (!visible() || context.cancelled())
        return;
    const Adjustment* adjustment = shown_.adjustmentRef.get();
    const Region r = Region::intersected(region, context.documentRect);
    if (!adjustment || r.isEmpty())
        return;
    const ChannelSet colour(target.presentChannels(ChannelSet(kColorIds)).bits() & shown_.channels);
    if (colour.isEmpty())
        return;
    PixelPlane adjusted(target);
    adjustment->Apply(target, adjusted, ChannelRegions(colour, r), 0, nullptr, nullptr);
    if (context.cancelled())
        return;
    const bool masked = MaskApplies();
    const DataChannel* mask = !masked ? nullptr : context.level > 0 ? LevelMask(r, context) : shown_.mask.get();
    if (masked && !mask)
        return;
    const float weight = lent ? 1.0f : shown_.opacity * shown_.fill;
    BlendThroughAlpha(target, adjusted, mask, context.level > 0 ? IPoint() : shown_.maskOffset, r, colour, context,
                      weight);
}

// --- Background anchors ---------------------------------------------------

bool cAnchorBgrSG::Prepare(cBaseNodeSG* old)
{
    if (old == this)
        return true;
    auto* was = dynamic_cast<cAnchorBgrSG*>(old);
    if (!was) {
        Forget();
        return true;
    }
    stored_ = was->stored_;
    valid_ = was->valid_;
    ontoBackdrop_ = was->ontoBackdrop_;
    restores_ = was->restores_;
    return true;
}

void cAnchorBgrSG::Evaluate(Region& out)
{
    // Everything reported so far lies beneath the anchor (or encloses it).
    if (!valid_.isEmpty() && !out.isEmpty())
        valid_.subtract(out);
}

bool cAnchorBgrSG::Covers(const Region& region, bool ontoBackdrop) const
{
    return ontoBackdrop == ontoBackdrop_ && !valid_.isEmpty() && !region.isEmpty() &&
           region.subtracted(valid_).isEmpty();
}

void cAnchorBgrSG::Store(const PixelPlane& target, const Region& region, bool ontoBackdrop)
{
    if (region.isEmpty())
        return;
    const ChannelSet set = target.presentChannels(ChannelSet(0x7ffffffe));
    if (ontoBackdrop != ontoBackdrop_ || stored_.size() != target.size() || stored_.colorType() != target.colorType() ||
        stored_.presentChannels(ChannelSet(0x7ffffffe)) != set) {
        stored_ = PixelPlane(set, target.colorType(), target.size(), target.profile());
        valid_.clear();
        ontoBackdrop_ = ontoBackdrop;
    }
    copyRegion(stored_, region, target, set, IPoint());
    valid_.unite(region);
}

void cAnchorBgrSG::Restore(PixelPlane& target, const Region& region)
{
    copyRegion(target, region, stored_, stored_.presentChannels(ChannelSet(0x7ffffffe)), IPoint());
    ++restores_;
}

void cAnchorBgrSG::Forget()
{
    stored_ = PixelPlane();
    valid_.clear();
}

bool RenderNodeList(const std::vector<cBaseNodeSG::ptr_t>& list, PixelPlane& target, const Region& region,
                    const sRenderContext& context, bool ontoBackdrop)
{
    // Anchors keep level 0 only: at coarser levels the list draws whole.
    const bool anchors = context.level == 0;
    size_t start = 0;
    for (size_t i = list.size(); anchors && i-- > 0;)
        if (list[i]->kind() == kAnchorNode &&
            static_cast<const cAnchorBgrSG&>(*list[i]).Covers(region, ontoBackdrop)) {
            static_cast<cAnchorBgrSG&>(*list[i]).Restore(target, region);
            start = i + 1;
            break;
        }
    for (size_t i = start; i < list.size(); ++i) {
        if (context.cancelled())
            return false;
        if (list[i]->kind() == kAnchorNode) {
            if (anchors)
                static_cast<cAnchorBgrSG&>(*list[i]).Store(target, region, ontoBackdrop);
        } else
            list[i]->Render(target, region, context, nullptr);
    }
    return !context.cancelled();
}

bool cGroupLayerSG::DrawsCoarseLevels() const
{
    return cBaseNodeSG::DrawsCoarseLevels() && ListDrawsCoarseLevels(children);
}

bool cClippingMaskSG::DrawsCoarseLevels() const
{
    return (!baseNode || baseNode->DrawsCoarseLevels()) && ListDrawsCoarseLevels(clippedNodes);
}

void cBaseNodeSG::InvalidateLevelCachesIn(const std::vector<ptr_t>& list, const Region& region)
{
    if (region.isEmpty())
        return;
    for (const ptr_t& node : list) {
        node->InvalidateLevelCaches(region);
        if (node->kind() == kGroupNode) {
            InvalidateLevelCachesIn(static_cast<const cGroupLayerSG&>(*node).children, region);
        } else if (node->kind() == kClippingMaskNode) {
            const auto& clip = static_cast<const cClippingMaskSG&>(*node);
            if (clip.baseNode)
                InvalidateLevelCachesIn({clip.baseNode}, region);
            InvalidateLevelCachesIn(clip.clippedNodes, region);
        }
    }
}

bool ListDrawsCoarseLevels(const std::vector<cBaseNodeSG::ptr_t>& list)
{
    for (const cBaseNodeSG::ptr_t& node : list)
        if (node->kind() != kAnchorNode && !node->DrawsCoarseLevels())
            return false;
    return true;
}

void ForgetAnchors(const std::vector<cBaseNodeSG::ptr_t>& list)
{
    for (const cBaseNodeSG::ptr_t& node : list) {
        if (node->kind() == kAnchorNode)
            static_cast<cAnchorBgrSG&>(*node).Forget();
        else if (node->kind() == kGroupNode)
            ForgetAnchors(static_cast<const cGroupLayerSG&>(*node).children);
    }
}

namespace SceneGraphAnchorsDetail {
namespace {

bool holdsLayer(cBaseNodeSG& node, uint32_t layerId)
{
    if (node.kind() == kAnchorNode)
        return false;
    if (node.kind() == kClippingMaskNode)
        return node.FindNode(layerId) != nullptr;
    return node.layerId() == layerId && node.boundLayer();
}

bool passesThrough(const cBaseNodeSG& group)
{
    const Layer* layer = group.boundLayer();
    const LayerCombiner* combiner = layer ? layer->Combiner().get() : nullptr;
    return !combiner || combiner->Mode() == BlendMode::PassThrough;
}

// list: where to look; group: the group whose children it is (null at the
// top); groupLowest: whether that group is the lowest node of its list.
cAnchorBgrSG* placeIn(std::vector<cBaseNodeSG::ptr_t>& list, uint32_t layerId, const cBaseNodeSG* group,
                      bool groupLowest)
{
    // The lowest non-anchor node of the list.
    size_t lowest = 0;
    while (lowest < list.size() && list[lowest]->kind() == kAnchorNode)
        ++lowest;
    for (size_t i = 0; i < list.size(); ++i) {
        cBaseNodeSG& node = *list[i];
        if (holdsLayer(node, layerId)) {
            if (i > 0 && list[i - 1]->kind() == kAnchorNode)
                return static_cast<cAnchorBgrSG*>(list[i - 1].get());
            if (i == lowest && !(group && passesThrough(*group) && !groupLowest))
                return nullptr;
            auto* anchor = new cAnchorBgrSG(node.parentId(), layerId | cAnchorBgrSG::kBelowBit);
            list.insert(list.begin() + std::ptrdiff_t(i), cBaseNodeSG::ptr_t(anchor));
            return anchor;
        }
        if (node.kind() == kGroupNode && node.FindNode(layerId))
            return placeIn(static_cast<cGroupLayerSG&>(node).children, layerId, &node, i == lowest);
    }
    return nullptr;
}

// The same for an anchor just above the layer's node.
cAnchorBgrSG* placeAboveIn(std::vector<cBaseNodeSG::ptr_t>& list, uint32_t layerId)
{
    for (size_t i = 0; i < list.size(); ++i) {
        cBaseNodeSG& node = *list[i];
        if (holdsLayer(node, layerId)) {
            if (i + 1 < list.size() && list[i + 1]->kind() == kAnchorNode)
                return static_cast<cAnchorBgrSG*>(list[i + 1].get());
            const uint32_t id = i + 1 < list.size() ? list[i + 1]->layerId() | cAnchorBgrSG::kBelowBit
                                                    : layerId | cAnchorBgrSG::kAboveTopBit;
            auto* anchor = new cAnchorBgrSG(node.parentId(), id);
            list.insert(list.begin() + std::ptrdiff_t(i + 1), cBaseNodeSG::ptr_t(anchor));
            return anchor;
        }
        if (node.kind() == kGroupNode && node.FindNode(layerId))
            return placeAboveIn(static_cast<cGroupLayerSG&>(node).children, layerId);
    }
    return nullptr;
}

} // namespace
} // namespace SceneGraphAnchorsDetail

cAnchorBgrSG* PlaceAnchorBelow(std::vector<cBaseNodeSG::ptr_t>& list, uint32_t layerId)
{
    if (layerId == 0)
        return nullptr;
    return SceneGraphAnchorsDetail::placeIn(list, layerId, nullptr, false);
}

cAnchorBgrSG* PlaceAnchorAbove(std::vector<cBaseNodeSG::ptr_t>& list, uint32_t layerId)
{
    if (layerId == 0)
        return nullptr;
    return SceneGraphAnchorsDetail::placeAboveIn(list, layerId);
}

} // namespace Pelor::Document::Detail
