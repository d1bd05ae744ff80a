#include "document/scenegraph/SceneGraphNodes.h"

#include "app/DGeometry.h"
#include "cmm/planes/PlaneConversion.h"
#include "cmm/profile/Profile.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/ContentBounds.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/processing/AlphaDissolve.h"
#include "datastorage/interpolation/Interpolate3.h"
#include "datastorage/interpolation/Interpolate5.h"
#include "datastorage/interpolation/Multiply3.h"
#include "datastorage/processing/Multiply.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/pyramids/PlanePyramid.h"
#include "document/adjustments/Adjustment.h"
#include "document/core/DocPath.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/Layer.h"
#include "document/scenegraph/EffectCompose.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace Pelor::Document::Detail {

using namespace DataStorage;

// Names of this file, apart from those of the files it is compiled with.
namespace SceneGraphNodesDetail {
namespace {

// The flags that change how a layer blends.
constexpr uint32_t kBlendFlags = Layer::ClippedToBelow | Layer::KnockoutShallow | Layer::KnockoutDeep;
constexpr uint32_t kLookFlags = Layer::Visible | Layer::EffectsDisabled | kBlendFlags;
constexpr uint32_t kColorIds = 0x1ffe;
constexpr uint32_t kMaskBit = 0x4000;
constexpr uint32_t kVectorMaskBit = 0x20000;

// Calls fn on every node of the list and on every node below it (a group's
// children, a clipping mask's base and clipped nodes), each before those below.
template <class Fn>
void forEachNodeBelow(const std::vector<cBaseNodeSG::ptr_t>& list, const Fn& fn)
{
    for (const cBaseNodeSG::ptr_t& node : list) {
        fn(*node);
        if (node->kind() == kGroupNode) {
            forEachNodeBelow(static_cast<const cGroupLayerSG&>(*node).children, fn);
        } else if (node->kind() == kClippingMaskNode) {
            const auto& clip = static_cast<const cClippingMaskSG&>(*node);
            if (clip.baseNode)
                forEachNodeBelow({clip.baseNode}, fn);
            forEachNodeBelow(clip.clippedNodes, fn);
        }
    }
}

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

// The context of the layers of an isolated group: they knock out to
// transparency, deep or shallow.
sRenderContext isolatedContext(const sRenderContext& context)
{
    sRenderContext inner = context;
    inner.shallowBackdrop = inner.deepBackdrop = nullptr;
    return inner;
}

// The context of the layers of a group passing through: shallow knockout
// shows what lies beneath the group, deep what it shows outside.
sRenderContext passingContext(const sRenderContext& context, const PixelPlane& beneath)
{
    sRenderContext inner = context;
    inner.shallowBackdrop = &beneath;
    return inner;
}

// Zero over the region.
void fillZero(DataChannel& dst, const Region& region)
{
    const uint8_t zero[16] = {};
    for (const IRect& r : region.rects())
        dst.fillRect(r, zero);
}

// A product written over the region, 0 where a factor leaves it.
ProcessingTarget productTarget(DataChannel& dst, const Region& region)
{
    ProcessingTarget target;
    target.channel = &dst;
    target.region = region;
    target.fillOutside = true;
    target.fillValue = 0;
    return target;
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
        fillZero(dst, region);
        return;
    }
    const DataChannel before(dst);
    ProcessingTarget target = productTarget(dst, region);
    runDataProcessing2(op.get(), target, ProcessingSource{&before, IPoint()}, ProcessingSource{&by, byOffset},
                       nullptr);
}

// Multiplies dst by the masks that apply (either may be null), both lying
// at offset: a product of three factors rounds once, as one factor does.
void multiplyByMasks(DataChannel& dst, const Region& region, const DataChannel* mask, const DataChannel* vmask,
                     const IPoint& offset)
{
    if (!mask || !vmask) {
        if (mask || vmask)
            multiplyBy(dst, region, mask ? *mask : *vmask, offset);
        return;
    }
    BaseDataProcessing::ptr_t op =
        createDataProcessing_mul3(dst.elementType(), dst.elementType(), mask->elementType(), vmask->elementType());
    if (!op)
        return;
    const IRect both = IRect(offset, mask->size()).intersected(IRect(offset, vmask->size())).intersected(dst.rect());
    if (!region.intersects(both)) {
        fillZero(dst, region);
        return;
    }
    const DataChannel before(dst);
    ProcessingTarget target = productTarget(dst, region);
    runDataProcessing3(op.get(), target, ProcessingSource{&before, IPoint()}, ProcessingSource{mask, offset},
                       ProcessingSource{vmask, offset}, nullptr);
}

// Dissolve: the alpha over the region made all or nothing, each sample kept
// in the proportion of its coverage times the opacity. The operation's
// pattern follows the tile and the place in it, so whole tiles are done:
// layers of one document then share the pattern, as editors draw them.
void dissolveAlpha(DataChannel& alpha, const Region& region, float opacity)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_alpha_dissolve(alpha.elementType(), alpha.elementType(), 0);
    if (!op || region.isEmpty())
        return;
    op->setOpacity(opacity);
    Region tiles = region;
    tiles.alignToGrid(64, false);
    const DataChannel before(alpha);
    ProcessingTarget target;
    target.channel = &alpha;
    target.region = Region::intersected(tiles, Region(alpha.rect()));
    runDataProcessing1(op.get(), target, ProcessingSource{&before, IPoint()}, nullptr);
}

// The one coverage the masks give together over the region: the applying
// mask itself, or the product of both written into `product`; null when
// none applies.
const DataChannel* combinedMask(const Region& region, const DataChannel* mask, const DataChannel* vmask,
                                DataChannel& product)
{
    if (!mask || !vmask)
        return mask ? mask : vmask;
    product = *mask;
    multiplyBy(product, region, *vmask, IPoint());
    return &product;
}

// The colours of a pass-through clipping base as one layer of coverage A
// (the alpha content holds): those that, laid over the backdrop at A, give
// what the base's layers drew onto the backdrop. In premultiplied terms
// drawn = colour x A + backdrop x (1 - A), so colour = (drawn - backdrop x
// (1 - A)) / A, clamped; where A is 0 the base shows nothing and the colour
// is left.
void throughBaseColours(PixelPlane& content, const PixelPlane& drawn, const PixelPlane& backdrop,
                        const Region& region)
{
    const ChannelSet colours = content.presentChannels(ChannelSet(kColorIds));
    const PixelFormat format(ChannelSet(colours.bits() | 0x2000u), ElementType::Float);
    const int n = format.count();
    const int alphaAt = format.indexOf(kAlphaId);
    if (n < 2 || alphaAt < 0)
        return;
    constexpr int kBandRows = 64;
    std::vector<float> own, onto, under;
    for (const IRect& rect : region.rects())
        for (int top = rect.top; top < rect.bottom; top += kBandRows) {
            const IRect band(rect.left, top, rect.right, std::min(rect.bottom, top + kBandRows));
            const size_t samples = size_t(band.width()) * size_t(band.height()) * size_t(n);
            own.resize(samples);
            onto.resize(samples);
            under.resize(samples);
            const unsigned stride = unsigned(band.width()) * unsigned(format.pixelSize());
            getData(content, band, own.data(), stride, format);
            getData(drawn, band, onto.data(), stride, format);
            getData(backdrop, band, under.data(), stride, format);
            for (size_t p = 0; p < samples; p += size_t(n)) {
                const float a = own[p + size_t(alphaAt)];
                if (!(a > 0.0f))
                    continue;
                const float drawnAlpha = onto[p + size_t(alphaAt)];
                const float underWeight = under[p + size_t(alphaAt)] * (1.0f - a);
                for (int k = 0; k < n; ++k)
                    if (k != alphaAt)
                        own[p + size_t(k)] = std::clamp(
                            (onto[p + size_t(k)] * drawnAlpha - under[p + size_t(k)] * underWeight) / a, 0.0f, 1.0f);
            }
            setData(content, band, own.data(), stride, format);
        }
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
        dirty_.swap(old->dirty_);
        blendDirty_ = old->blendDirty_;
        footprintDirty_ = old->footprintDirty_;
        fxDirty_ = old->fxDirty_;
        visible_ = old->visible_;
        effectsHidden_ = old->effectsHidden_;
        cacheSize_ = old->cacheSize_;
        levelCount_ = old->levelCount_;
        contentChannels_ = old->contentChannels_;
        contentType_ = old->contentType_;
        contentProfile_ = old->contentProfile_;
        // The old node is dropped: its caches move over.
        maskCache_.swap(old->maskCache_);
        vmaskCache_.swap(old->vmaskCache_);
        sourceCache_.swap(old->sourceCache_);
        demand_.swap(old->demand_);
        maskRect_ = old->maskRect_;
        vmaskRect_ = old->vmaskRect_;
        sourceRect_ = old->sourceRect_;
        pixelCache_.swap(old->pixelCache_);
        effectCaches_.swap(old->effectCaches_);
    }
    return true;
}

void cBaseNodeSG::UpdateEffectCaches(const sLayerLook& now, const Region& coverageChanged)
{
    if (!now.valid || !now.visible || (now.layerFlags & Layer::EffectsDisabled) || now.filter ||
        !SummarizeEffects(now.effects, now.layerFlags).any()) {
        effectCaches_.clear();
        return;
    }
    MatchEffectCaches(effectCaches_, now.effects);
    if (coverageChanged.isEmpty())
        return;
    const Region reach = EffectReach(now.effects, now.layerFlags, coverageChanged, levelCount_);
    for (sEffectCache& cache : effectCaches_)
        cache.invalidate(reach);
}

std::vector<sEffectCache>* cBaseNodeSG::EffectCachesForRender()
{
    return effectCaches_.size() == shown_.effects.size() && !shown_.filter ? &effectCaches_ : nullptr;
}

cBaseNodeSG::sMasks cBaseNodeSG::LevelZeroMasks() const
{
    sMasks masks;
    if ((shown_.channels & kMaskBit) && !maskCache_.isEmpty())
        masks.mask = maskCache_.level(0).plane().channel(14);
    if ((shown_.channels & kVectorMaskBit) && !vmaskCache_.isEmpty())
        masks.vmask = vmaskCache_.level(0).plane().channel(17);
    return masks;
}

void cBaseNodeSG::SetContentFormatIn(const std::vector<ptr_t>& list, const ISize& size, const PixelFormat& format,
                                     const PixelPlane::ProfilePtr& profile)
{
    const int levels = size.isEmpty() ? 1 : int(planePyramidLevelSizes(size, kLevelMinSize).size());
    forEachNodeBelow(list, [&](cBaseNodeSG& node) {
        node.cacheSize_ = size;
        node.levelCount_ = levels;
        node.contentChannels_ = format.channelSet();
        node.contentType_ = format.commonType();
        node.contentProfile_ = profile;
    });
}

void cBaseNodeSG::SetPixelsOnDemandIn(const std::vector<ptr_t>& list, bool onDemand)
{
    forEachNodeBelow(list, [&](cBaseNodeSG& node) {
        if (node.pixelsOnDemand_ && !onDemand)
            node.FlushSourceCache();
        node.pixelsOnDemand_ = onDemand;
    });
}

int cBaseNodeSG::ResetCache(ReducedPlanePyramid& cache, const PixelFormat& format, const ISize& size,
                            const PixelPlane::ProfilePtr& profile)
{
    if (cache.isEmpty() || cache.size() != size ||
        cache.level(0).plane().pixelFormat(ChannelSet(0x7ffffffe)) != format) {
        cache.reset(size, format, profile, kLevelMinSize);
        return 1;
    }
    if (cache.level(0).plane().profile() != profile) {
        cache.setProfile(profile);
        return -1;
    }
    return 0;
}

void cBaseNodeSG::Invalidate(const Region& region)
{
    if (region.isEmpty())
        return;
    dirty_.add(ChannelSet(kColorIds | 0x2000u | kMaskBit), region);
}

void cBaseNodeSG::InvalidateLevelCaches(const Region& changed)
{
    if (changed.isEmpty())
        return;
    sLevelCache* cache = &pixelCache_;
    if (cache->pyramid.isEmpty())
        return;
    const IRect all(cache->pyramid.size());
    Region r;
    for (const IRect& q : changed.rects())
        if (const IRect c = q.intersected(all); !c.isEmpty())
            r.addRect(c);
    if (r.isEmpty())
        return;
    cache->zeroStale.unite(r);
    cache->pyramid.invalidate(r, cache->pyramid.level(0).plane().presentChannels(ChannelSet(0x7ffffffe)), true);
}

const PixelPlane* cBaseNodeSG::LevelPixels(const Region& region, const sRenderContext& context)
{
    FlushSourceCache();
    if (sourceCache_.isEmpty() || sourceRect_.isEmpty() || region.isEmpty())
        return nullptr;
    const PixelPlane& source = sourceCache_.level(0).plane();
    const ChannelSet colours = source.presentChannels(ChannelSet(kColorIds));
    const ChannelSet set(colours.bits() | 0x2000u);
    const PixelFormat format(set, source.colorType());
    ReducedPlanePyramid& pyramid = pixelCache_.pyramid;
    const ISize size = context.fullRect.size();
    if (pyramid.isEmpty() || pyramid.size() != size ||
        pyramid.level(0).plane().pixelFormat(ChannelSet(0x7ffffffe)) != format) {
        pyramid.reset(size, format, source.profile(), kLevelMinSize);
        pixelCache_.zeroStale = Region(IRect(size));
    }
    if (context.level < 0 || context.level >= pyramid.levelCount())
        return nullptr;
    const Region write = Region::intersected(pixelCache_.zeroStale, levelZeroArea(region, context.level, context.fullRect));
    if (!write.isEmpty()) {
        // Level 0 over what is out of date: zero, then the cached pixels
        // and their masked alpha where the layer lies.
        PixelPlane& zero = pyramid.level(0).plane();
        fillRegion(zero, write, nullptr, format);
        const Region covered = Region::intersected(write, sourceRect_);
        if (!covered.isEmpty()) {
            copyRegion(zero, covered, source, colours, IPoint());
            if (DataChannel::shared_ptr_t alpha = MaskedAlpha(covered, source, IPoint()))
                copyRegion(zero, covered, *alpha, kAlphaId, IPoint());
        }
        pyramid.invalidate(write, set, true);
        pixelCache_.zeroStale.subtract(write);
    }
    return pyramid.level(context.level).update(region, set);
}

bool cBaseNodeSG::LevelMasks(const Region& region, const sRenderContext& context, sMasks& masks)
{
    masks = LevelZeroMasks();
    if (!masks.any() || context.level == 0)
        return true;
    if (region.isEmpty() || context.level < 0)
        return false;
    auto atLevel = [&](ReducedPlanePyramid& cache, int id) -> const DataChannel* {
        if (context.level >= cache.levelCount())
            return nullptr;
        const PixelPlane* plane = cache.level(context.level).update(region, ChannelSet(1u << id));
        return plane ? plane->channel(id) : nullptr;
    };
    if (masks.mask && !(masks.mask = atLevel(maskCache_, 14)))
        return false;
    if (masks.vmask && !(masks.vmask = atLevel(vmaskCache_, 17)))
        return false;
    return true;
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
    if (const DocPath* path = layer->VectorMask().get(); path && !path->Data()->mask.size().isEmpty()) {
        look.vmask = std::make_shared<const DataChannel>(path->Data()->mask);
        look.vmaskOffset = wholePixels(DPoint(path->Data()->offsetX, path->Data()->offsetY));
    }
    if (look.plane && !look.plane->size().isEmpty())
        look.footprint = EffectFootprint(*layer, IRect(look.offset, look.plane->size()), levelCount_);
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

namespace SceneGraphNodesDetail {
namespace {

// Every area of a record, whatever its group.
Region allAreasOf(const ChannelRegions& record)
{
    Region out = record.region(1);
    for (int id = ChannelRegions::kFirstSingle; id <= ChannelRegions::kLastSingle; ++id)
        out.unite(record.region(id));
    return out;
}

// The rectangle clipped to [0, size) on both axes.
IRect clippedToCache(const IRect& r, const ISize& size)
{
    return r.intersected(IRect(size));
}

bool onTileGrid(const IPoint& p)
{
    return (p.x & 63) == 0 && (p.y & 63) == 0;
}

// Whether the tiles of a channel under a rectangle are all the one shared
// tile of a value (written to value): their states answer, no element is
// compared, so that a layer of mixed pixels costs the test nothing.
bool uniformTiles(const DataChannel& channel, const IRect& rect, uint8_t* value)
{
    bool first = true;
    for (int row = rect.top >> 6; row < (rect.bottom + 63) >> 6; ++row)
        for (int col = rect.left >> 6; col < (rect.right + 63) >> 6; ++col) {
            const int n = channel.tileNumber(col, row);
            if (channel.tileAt(n)->state() != DataChannel::Tile::Uniform)
                return false;
            uint8_t v[16];
            channel.tileValue(n, v);
            if (!first && std::memcmp(v, value, size_t(channel.elementSize())) != 0)
                return false;
            std::memcpy(value, v, size_t(channel.elementSize()));
            first = false;
        }
    return !first;
}

// The cache tiles of the colour region in which every colour channel of the
// layer holds one value over the part inside the source rectangle: each
// such tile becomes the shared tile of its value in every colour channel
// (outside that rectangle the cache's colours are never read), and leaves
// the colour region, which is then copied as it is. A layer of one colour
// at an offset off the tile grid thus costs the cache no colour tile.
void fillUniformColourTiles(PixelPlane& zero, ChannelRegions& regions, const PixelPlane& source, const IPoint& offset,
                            const IRect& sourceRect)
{
    Region* colour = regions.regionForWrite(1);
    if (!colour || colour->isEmpty() || (regions.flags().bits() & kColorIds) == 0)
        return;
    std::vector<int> ids;
    for (int id = 1; id <= 12; ++id)
        if (zero.hasChannel(id) && source.hasChannel(id))
            ids.push_back(id);
    if (ids.empty())
        return;
    Region tiles = *colour;
    tiles.alignToGrid(64, false);
    Region filled;
    for (const IRect& band : tiles.rects())
        for (int y = band.top; y < band.bottom; y += 64)
            for (int x = band.left; x < band.right; x += 64) {
                const IRect tile = IRect(x, y, x + 64, y + 64).intersected(zero.rect());
                const IRect part = tile.intersected(sourceRect).translated(-offset.x, -offset.y);
                if (part.isEmpty() || !source.rect().contains(part))
                    continue;
                uint8_t values[12][16];
                bool uniform = true;
                for (size_t k = 0; k < ids.size() && uniform; ++k)
                    uniform = uniformTiles(*source.channel(ids[k]), part, values[k]);
                if (!uniform)
                    continue;
                for (size_t k = 0; k < ids.size(); ++k)
                    zero.channelForWrite(ids[k])->fillRect(tile, values[k]);
                filled.addRect(tile);
            }
    if (!filled.isEmpty())
        colour->subtract(filled);
}

// One mask cache (the layer mask in channel 14, the vector mask in 17)
// brought up to date from the dirty record: see UpdateMaskCaches.
void updateOneMaskCacheSG(ChannelRegions& dirty, ChannelRegions& changes, ReducedPlanePyramid& cache, IRect& rect,
                          int id, const DataChannel* source, const IRect& sourceBounds, const IPoint& offset,
                          const ISize& size)
{
    if (!source || source->size().isEmpty() || size.isEmpty()) {
        // No mask any more: the whole content shows again.
        dirty.clear(ChannelSet(1u << id));
        if (!cache.isEmpty()) {
            changes.addRect(ChannelSet(0x2000u), IRect(cache.size()));
            cache.clear();
        }
        rect = IRect();
        return;
    }
    if (cBaseNodeSG::ResetCache(cache, PixelFormat(ChannelSet(1u << id), source->elementType()), size, {}) == 1)
        rect = IRect();
    const IRect was = rect;
    const IRect now = sourceBounds.isEmpty() ? IRect() : sourceBounds.translated(offset.x, offset.y);
    if (!now.isEmpty())
        rect = clippedToCache(now, size);
    if (rect.isEmpty())
        rect = IRect(0, 0, 1, 1);
    Region touched = dirty.region(id);
    if (!was.isEmpty()) {
        const Region gone = Region(was).subtracted(now);
        if (!gone.isEmpty()) {
            // Uncovered: zero in the cache, and the content shows there.
            touched.unite(gone);
            fillRegion(cache.level(0).plane(), gone, nullptr, PixelFormat(ChannelSet(1u << id), ElementType::UInt8));
            dirty.subtract(id, gone);
        }
    }
    if (!touched.isEmpty())
        changes.add(ChannelSet(0x2000u), touched);
    if (!dirty.flags().isEmpty()) {
        if (Region* r = dirty.regionForWrite(id); r && !r->isEmpty()) {
            r->intersect(rect);
            if (r->isEmpty())
                dirty.clear(ChannelSet(1u << id));
        }
    }
    if (!now.isEmpty() && !dirty.region(id).isEmpty()) {
        Region copy = dirty.region(id);
        // Tile-aligned: whole tiles, shared with the mask's own.
        if (onTileGrid(offset))
            copy.alignToGrid(64, false);
        copyRegion(cache.level(0).plane(), copy, *source, id, offset);
    }
    dirty.clear(ChannelSet(1u << id));
    cache.invalidate(touched, ChannelSet(1u << id), true);
}

} // namespace
} // namespace SceneGraphNodesDetail

void cBaseNodeSG::NoteLayerChanges(const sLayerLook& now)
{
    const sLayerLook& was = shown_;
    // The layer mask: differing tiles with the same geometry, else all of it
    // (the part the old one covered alone is found from the rectangles).
    if (now.mask && !now.mask->size().isEmpty()) {
        const IRect at(now.maskOffset, now.mask->size());
        const bool same = was.shownMask && was.shownMask->size() == now.mask->size() &&
                          was.maskOffset == now.maskOffset && !maskCache_.isEmpty();
        if (maskCache_.isEmpty() || maskCache_.size() != cacheSize_) {
            // A mask appears: it hides everything outside its coverage.
            dirty_.addRect(ChannelSet(kMaskBit), cacheSize_.isEmpty() ? at : IRect(cacheSize_));
        } else if (!same) {
            dirty_.addRect(ChannelSet(kMaskBit), at);
        } else {
            Region changed;
            now.mask->addDifferingTiles(*was.shownMask, changed);
            dirty_.add(ChannelSet(kMaskBit), changed.translated(now.maskOffset));
        }
    } else if (!maskCache_.isEmpty()) {
        dirty_.addRect(ChannelSet(kMaskBit), maskRect_.isEmpty() ? IRect(0, 0, 1, 1) : maskRect_);
    }
    // The vector mask's rendered coverage, the same way.
    if (now.vmask && !now.vmask->size().isEmpty()) {
        const IRect at(now.vmaskOffset, now.vmask->size());
        const bool same = was.vmask && was.vmask->size() == now.vmask->size() && was.vmaskOffset == now.vmaskOffset &&
                          !vmaskCache_.isEmpty();
        if (vmaskCache_.isEmpty() || vmaskCache_.size() != cacheSize_) {
            dirty_.addRect(ChannelSet(0x20000u), cacheSize_.isEmpty() ? at : IRect(cacheSize_));
        } else if (!same) {
            dirty_.addRect(ChannelSet(0x20000u), at);
        } else {
            Region changed;
            now.vmask->addDifferingTiles(*was.vmask, changed);
            dirty_.add(ChannelSet(0x20000u), changed.translated(now.vmaskOffset));
        }
    } else if (!vmaskCache_.isEmpty()) {
        dirty_.addRect(ChannelSet(0x20000u), vmaskRect_.isEmpty() ? IRect(0, 0, 1, 1) : vmaskRect_);
    }
    if (!HasSourceCache())
        return;
    // The pixels.
    const uint32_t content = kColorIds | 0x2000u;
    if (now.plane && !now.plane->size().isEmpty()) {
        const IRect at(now.offset, now.plane->size());
        const bool same = was.shownPixels && was.shownPixels->size() == now.plane->size() &&
                          was.offset == now.offset && SourceCacheHeld() && SourceCacheSize() == cacheSize_ &&
                          was.shownPixels->presentChannels(ChannelSet(0x3fffe)) ==
                              now.plane->presentChannels(ChannelSet(0x3fffe));
        if (!same) {
            dirty_.addRect(ChannelSet(content), at);
            footprintDirty_ |= content;
        } else {
            Region changed;
            for (int id = 1; id <= 30; ++id)
                if (const DataChannel* a = now.plane->channel(id))
                    if (const DataChannel* b = was.shownPixels->channel(id))
                        a->addDifferingTiles(*b, changed);
            dirty_.add(ChannelSet(content), changed.translated(now.offset));
        }
    } else if (SourceCacheHeld()) {
        dirty_.addRect(ChannelSet(content), sourceRect_.isEmpty() ? IRect(0, 0, 1, 1) : sourceRect_);
    }
    // The blending and the effects.
    if (was.valid && now.valid &&
        (was.mode != now.mode || was.opacity != now.opacity || was.fill != now.fill ||
         was.filter.get() != now.filter.get() || was.channels != now.channels ||
         (was.flags & kBlendFlags) != (now.flags & kBlendFlags) || was.combiner.get() != now.combiner.get()))
        blendDirty_ |= content;
    if (was.valid && now.valid && was.effects != now.effects)
        fxDirty_ |= content;
}

void cBaseNodeSG::UpdateMaskCaches(ChannelRegions& changes)
{
    Layer* layer = boundLayer_.data();
    if (dirty_.flags().contains(14)) {
        const DataChannel* mask = layer ? layer->Mask().get() : nullptr;
        const IRect bounds = !mask ? IRect()
                             : layer->Flags() & (Layer::MaskBoundsEmpty | Layer::MaskBoundsStale)
                                 ? contentBounds(*mask, mask->rect())
                                 : layer->GetMaskBounds();
        updateOneMaskCacheSG(dirty_, changes, maskCache_, maskRect_, 14, mask, bounds,
                             layer ? wholePixels(layer->MaskOffset()) : IPoint(), cacheSize_);
    }
    if (dirty_.flags().contains(17)) {
        DocPath* path = layer ? layer->VectorMask().get() : nullptr;
        const DataChannel* rendered = path ? &path->Data()->mask : nullptr;
        const IRect bounds = !rendered ? IRect()
                             : path->Data()->boundsStale ? contentBounds(*rendered, rendered->rect())
                                                         : path->Data()->bounds;
        const IPoint at = path ? wholePixels(DPoint(path->Data()->offsetX, path->Data()->offsetY)) : IPoint();
        updateOneMaskCacheSG(dirty_, changes, vmaskCache_, vmaskRect_, 17, rendered, bounds, at, cacheSize_);
    }
}

void cBaseNodeSG::UpdateSourceCache(const PixelPlane& layerPlane, ChannelRegions& changes)
{
    if (dirty_.flags().isEmpty())
        return;
    if (layerPlane.size().isEmpty() || cacheSize_.isEmpty()) {
        if (SourceCacheHeld()) {
            changes.add(SourceCacheChannels(), Region(sourceRect_));
            sourceCache_.clear();
            demand_.deferred = false;
        }
        dirty_ = ChannelRegions();
        demand_.forgetPending();
        sourceRect_ = IRect();
        return;
    }
    // The cache holds the content's channels (without Extra) in the
    // content's format and profile.
    const PixelFormat format = SourceFormat();
    int reset = 0;
    if (pixelsOnDemand_ && sourceCache_.isEmpty()) {
        // Deferred, as a made cache would have been reset: in another size
        // or format it starts again.
        if (!demand_.deferred || demand_.size != cacheSize_ || !(demand_.format == format))
            reset = 1;
        demand_.defer(cacheSize_, format);
    } else {
        reset = ResetCache(sourceCache_, format, cacheSize_, contentProfile_);
    }
    if (reset == 1) {
        sourceRect_ = IRect();
        demand_.forgetPending();
    }
    Layer* layer = boundLayer_.data();
    const IPoint offset = layer ? wholePixels(layer->Offset()) : IPoint();
    const IRect was = sourceRect_;
    // The layer's content bounds at the offset, found in its plane's alpha
    // as the layer finds them, but without asking the layer: its cached
    // bounds may be stale or stored, and refreshing them would change its
    // flags. A plane without alpha is opaque over its rectangle.
    const DataChannel* layerAlpha = layerPlane.channel(kAlphaId);
    const IRect bounds = layerAlpha ? contentBounds(*layerAlpha, layerAlpha->rect()) : IRect(layerPlane.size());
    sourceRect_ = bounds.isEmpty() ? bounds.translated(offset.x, offset.y)
                                   : clippedToCache(bounds.translated(offset.x, offset.y), cacheSize_);
    ChannelRegions touched = dirty_;
    // A deferred cache is made with zeros everywhere.
    PixelPlane* zero = sourceCache_.isEmpty() ? nullptr : &sourceCache_.level(0).plane();
    if (!was.isEmpty()) {
        const Region gone = Region(was).subtracted(sourceRect_);
        if (!gone.isEmpty()) {
            touched.add(ChannelSet(0x2000u), gone);
            if (zero)
                fillRegion(*zero, gone, nullptr, PixelFormat(ChannelSet(0x2000u), ElementType::UInt8));
            dirty_.subtract(kAlphaId, gone);
        }
    }
    if (!dirty_.flags().isEmpty()) {
        // Nothing reads the cache outside the source rectangle, where its
        // alpha is zero as the layer's is: what changed is copied inside it,
        // and so is what it newly takes in. A small layer then costs the
        // cache the tiles it covers, not those of its whole plane.
        if (const Region fresh = Region(sourceRect_).subtracted(was); !fresh.isEmpty())
            dirty_.add(ChannelSet(format.channelSet().bits() & ChannelRegions::kRegionMask), fresh);
        if (pixelsOnDemand_) {
            demand_.note(allAreasOf(dirty_), dirty_.flags().bits());
        } else {
            dirty_.intersect(sourceRect_);
            if (onTileGrid(offset))
                dirty_.alignToGrid(64, false);
            copyIntoSourceCache(*zero, layerPlane, offset, dirty_);
        }
    }
    dirty_ = ChannelRegions();
    if (zero)
        sourceCache_.invalidate(touched, true);
    if (const Region& alpha = touched.region(kAlphaId); !alpha.isEmpty())
        touched.add(ChannelSet(SourceCacheChannels().bits() & kColorIds), alpha);
    changes.addRegions(touched);
}

ChannelSet cBaseNodeSG::SourceCacheChannels() const
{
    if (demand_.deferred)
        return ChannelSet(demand_.format.channelSet().bits() & 0x3fffeu);
    return sourceCache_.isEmpty() ? ChannelSet() : sourceCache_.level(0).plane().presentChannels(ChannelSet(0x3fffe));
}

PixelFormat cBaseNodeSG::SourceFormat() const
{
    return PixelFormat(ChannelSet(contentChannels_.bits() & ~0x10001u), contentType_);
}

void cBaseNodeSG::FlushSourceCache() const
{
    if (demand_.deferred)
        MakeDeferredSourceCache();
    CopyPendingPixels();
}

void cBaseNodeSG::MakeDeferredSourceCache() const
{
    demand_.deferred = false;
    ResetCache(sourceCache_, demand_.format, demand_.size, contentProfile_);
    demand_.note(Region(sourceRect_), demand_.format.channelSet().bits() & ChannelRegions::kRegionMask);
}

void cBaseNodeSG::CopyPendingPixels() const
{
    if (demand_.pending.isEmpty())
        return;
    // Every channel noted over the whole area: what is copied is the layer's
    // pixels as shown, whatever changed where.
    ChannelRegions regions(ChannelSet(demand_.pendingChannels), demand_.pending);
    demand_.forgetPending();
    if (sourceCache_.isEmpty() || sourceRect_.isEmpty() || !shown_.shownPixels)
        return;
    regions.intersect(sourceRect_);
    if (onTileGrid(shown_.offset))
        regions.alignToGrid(64, false);
    if (!regions.flags().isEmpty())
        copyIntoSourceCache(sourceCache_.level(0).plane(), *shown_.shownPixels, shown_.offset, regions);
}

void cBaseNodeSG::DropSourcePixels()
{
    if (!pixelsOnDemand_ || sourceCache_.isEmpty() || sourceRect_.isEmpty() || !demand_.pending.isEmpty() ||
        sourceCache_.level(0).plane().palette())
        return;
    // All of it, the levels' planes and records too: a small layer of a
    // document composited once then costs no cache while the others draw.
    const PixelPlane& zero = sourceCache_.level(0).plane();
    demand_.defer(zero.size(), PixelFormat(zero.presentChannels(ChannelSet(0x7ffffffe)), zero.commonType()));
    sourceCache_.clear();
}

void cBaseNodeSG::copyIntoSourceCache(PixelPlane& zero, const PixelPlane& layerPlane, const IPoint& offset,
                                      const ChannelRegions& dirty) const
{
    // A plane without a profile is taken to be in the content's, when that
    // profile is one of its colour model (else in its model's working one).
    PixelPlane source(layerPlane);
    if (!source.profile() && source.isProfileSuitable(zero.profile()))
        source.setProfile(zero.profile());
    const ProcessingPtr conversion = makeColorConversion(source, zero);
    if (!conversion) {
        ChannelRegions regions = dirty;
        if (!onTileGrid(offset))
            fillUniformColourTiles(zero, regions, source, offset, sourceRect_);
        copyChannels(zero, regions, source, offset);
    } else {
        // The colour region through the conversion, rectangle by rectangle;
        // the other channels as they are over the union of their regions.
        for (const IRect& r : dirty.region(1).rects())
            processRect(zero, source, conversion.get(), r.translated(-offset.x, -offset.y), IPoint(r.left, r.top));
        Region others;
        uint32_t ids = 0;
        for (int id = ChannelRegions::kFirstSingle; id <= ChannelRegions::kLastSingle; ++id)
            if (dirty.flags().contains(id)) {
                others.unite(dirty.region(id));
                ids |= 1u << id;
            }
        if (ids)
            copyRegion(zero, others, source, ChannelSet(ids), offset);
    }
    // Without an alpha of its own the layer is opaque where its plane lies.
    if (!source.hasChannel(kAlphaId) && zero.hasChannel(kAlphaId)) {
        Region opaque = allAreasOf(dirty);
        opaque.intersect(IRect(offset, source.size()));
        for (const IRect& r : opaque.rects())
            zero.channelForWrite(kAlphaId)->fillRectMax(r);
    }
}

int cBaseNodeSG::CollectChanges(ChannelRegions& out, ChannelRegions& changes, bool parentVisible,
                                const sLayerLook& now)
{
    const IRect whole(cacheSize_);
    const uint32_t contentChannels =
        SourceCacheHeld() ? SourceCacheChannels().bits() & (kColorIds | 0x2000u) : (kColorIds | 0x2000u);
    auto maskIntoAlpha = [](ChannelRegions& record) {
        Region masks = record.region(14);
        masks.unite(record.region(17));
        record.clear(ChannelSet(0x24000u));
        if (!masks.isEmpty())
            record.add(ChannelSet(0x2000u), masks);
    };
    // The effects a change reaches through (those shown before and now: the
    // remembered ones and the layer's).
    auto reach = [&](const Region& region) {
        Region r = EffectReach(shown_.effects, shown_.layerFlags, region, levelCount_);
        if (now.valid)
            r.unite(EffectReach(now.effects, now.layerFlags, region, levelCount_));
        return r;
    };
    auto expanded = [&](const ChannelRegions& record) {
        ChannelRegions e;
        e.add(record.flags(), reach(allAreasOf(record)));
        e.intersect(whole);
        return e;
    };
    const bool visible = parentVisible && now.valid && now.visible;
    if (visible != visible_) {
        const bool wasVisible = visible_;
        const bool hadChanges = !changes.flags().isEmpty();
        visible_ = visible;
        if (!sourceRect_.isEmpty())
            changes.addRect(ChannelSet(0x2000u), sourceRect_);
        ChannelRegions snapshot = changes;
        if (!effectsHidden_)
            out.addRegions(expanded(snapshot));
        out.addRegions(snapshot);
        if (hadChanges && wasVisible)
            maskIntoAlpha(changes);
    }
    if (!visible) {
        lastChanges_ = out;
        return 0;
    }
    if (footprintDirty_) {
        changes.addRect(ChannelSet(footprintDirty_), sourceRect_);
        footprintDirty_ = 0;
    }
    bool toggled = false;
    const bool hidden = (now.layerFlags & Layer::EffectsDisabled) != 0;
    if (hidden != effectsHidden_) {
        effectsHidden_ = hidden;
        toggled = true;
    }
    int enabled = 0;
    if (!effectsHidden_) {
        const size_t n = std::max(shown_.effectsOff.size(), now.effectsOff.size());
        for (size_t i = 0; i < n; ++i) {
            const bool was = i < shown_.effectsOff.size() ? shown_.effectsOff[i] : true;
            const bool is = i < now.effectsOff.size() ? now.effectsOff[i] : true;
            if (was != is)
                toggled = true;
            if (!is)
                ++enabled;
        }
    }
    uint32_t wholeSet = 0;
    if (blendDirty_) {
        changes.addRect(ChannelSet(blendDirty_), sourceRect_);
        blendDirty_ = 0;
        wholeSet = toggled || enabled > 0 ? contentChannels : fxDirty_;
    } else {
        wholeSet = toggled ? contentChannels : fxDirty_;
    }
    if (wholeSet) {
        // Effects are drawn from the layer when the node renders (no effect
        // keeps pixels of its own here): a change of them recomposites what
        // the layer and its effects painted before and paint now.
        IRect area = sourceRect_;
        if (shown_.valid)
            area = area.united(shown_.footprint);
        if (now.valid)
            area = area.united(now.footprint);
        changes.addRect(ChannelSet(wholeSet), area.intersected(whole));
        fxDirty_ = 0;
    }
    if (enabled > 0 && !changes.flags().isEmpty())
        out.addRegions(expanded(changes));
    maskIntoAlpha(changes);
    out.addRegions(changes);
    lastChanges_ = out;
    return enabled;
}

void cBaseNodeSG::EvaluateContent(Region& out)
{
    const sLayerLook now = CurrentLook();
    NoteLayerChanges(now);
    ChannelRegions changes;
    UpdateMaskCaches(changes);
    static const PixelPlane noPixelsSG;
    UpdateSourceCache(now.plane ? *now.plane : noPixelsSG, changes);
    // Where the coverage the effects draw from changed: the alpha and the
    // masks (blending parameters change what is composited, not that).
    Region coverage = changes.region(kAlphaId);
    coverage.unite(changes.region(14));
    coverage.unite(changes.region(17));
    // Dissolve hands the effects the coverage its noise keeps: a change into
    // or out of it, or of the strength it dissolves by, changes what every
    // effect draws from wherever the layer lies.
    const bool wasDissolve = shown_.valid && shown_.mode == BlendMode::Dissolve;
    const bool nowDissolve = now.valid && now.mode == BlendMode::Dissolve;
    if (wasDissolve != nowDissolve ||
        (nowDissolve && (shown_.fill != now.fill || shown_.opacity != now.opacity)))
        addRect(coverage, sourceRect_);
    ChannelRegions collected;
    CollectChanges(collected, changes, true, now);
    Region mine = allAreasOf(collected);
    if (!now.valid || !now.visible) {
        // Nothing is drawn: the level cache starts again when it shows.
        pixelCache_ = sLevelCache();
    } else {
        InvalidateLevelCaches(mine);
    }
    UpdateEffectCaches(now, coverage);
    out.unite(mine);
    shown_ = now;
    if (now.plane)
        shown_.shownPixels = std::make_shared<const PixelPlane>(*now.plane);
    if (now.mask)
        shown_.shownMask = std::make_shared<const DataChannel>(*now.mask);
}

void cBaseNodeSG::Evaluate(Region& out)
{
    if (HasSourceCache()) {
        EvaluateContent(out);
        return;
    }
    // Groups and adjustment layers: their mask cache, and what differs
    // between the looks (their footprint is everywhere).
    const sLayerLook now = CurrentLook();
    NoteLayerChanges(now);
    ChannelRegions changes;
    UpdateMaskCaches(changes);
    Region mine;
    CompareLooks(now, mine);
    // What the group's effects draw from changed where its masks did (and
    // where its children's composite did: the group adds that).
    Region coverage = allAreasOf(changes);
    coverage.unite(allAreasOf(dirty_));
    mine.unite(coverage);
    dirty_ = ChannelRegions();
    if (now.valid && now.visible)
        mine = EffectReach(now.effects, now.layerFlags, mine, levelCount_);
    visible_ = now.valid && now.visible;
    if (!visible_)
        pixelCache_ = sLevelCache();
    UpdateEffectCaches(now, coverage);
    out.unite(mine);
    shown_ = now;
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
    const sMasks masks = LevelZeroMasks();
    multiplyByMasks(*alpha, local, masks.mask, masks.vmask, IPoint(-offset.x, -offset.y));
    return alpha;
}

// --- Content nodes ----------------------------------------------------------

cBaseRasterLayerSG::sRenderArea cBaseRasterLayerSG::RenderArea(const Region& region,
                                                               const sRenderContext& context) const
{
    sRenderArea area;
    area.effects = SummarizeEffects(shown_.effects, shown_.layerFlags).any();
    const int level = context.level;
    area.bounds = (level > 0 ? scaleToLevel(sourceRect_.intersected(context.fullRect), level) : sourceRect_)
                      .intersected(context.documentRect);
    const IRect reach =
        area.effects
            ? (level > 0 ? scaleToLevel(shown_.footprint.intersected(context.fullRect), level) : shown_.footprint)
                  .intersected(context.documentRect)
            : area.bounds;
    area.drawn = Region::intersected(region, reach);
    if (area.drawn.isEmpty())
        return area;
    area.needed = (area.effects ? EffectInput(shown_.effects, area.drawn.boundingRect(), std::ldexp(1.0f, -level))
                                : area.drawn.boundingRect())
                      .intersected(area.bounds);
    // A coarser level reads the request alone (its level pixels are masked
    // and reduced there); level 0 and the effects read all they need.
    area.read = level > 0 && !area.effects ? area.drawn : Region(area.needed);
    return area;
}

bool cBaseRasterLayerSG::ReadPixels(const sRenderArea& area, const sRenderContext& context, const PixelPlane*& plane,
                                    DataChannel::shared_ptr_t& alpha)
{
    plane = nullptr;
    alpha.reset();
    if (context.level == 0) {
        plane = &sourceCache_.level(0).plane();
        alpha = MaskedAlpha(Region(area.needed), *plane, IPoint());
    } else if (!area.needed.isEmpty()) {
        // The level pixels' alpha was masked before the reduction.
        plane = LevelPixels(area.read, context);
        if (plane && plane->hasChannel(kAlphaId))
            alpha = DataChannel::shared_ptr_t(new DataChannel(*plane->channel(kAlphaId)));
    }
    return plane && alpha;
}

void cBaseRasterLayerSG::BlendWithEffects(PixelPlane& target, const sRenderArea& area, const PixelPlane& plane,
                                          const DataChannel& alpha, const LayerCombiner& combiner, ChannelSet set,
                                          float fill, float opacity, const sRenderContext& context)
{
    PixelPlane content(target.presentChannels(ChannelSet(0x3fffe)), target.colorType(), target.size(),
                       target.profile());
    if (!area.needed.isEmpty()) {
        copyRect(content, plane, ChannelSet(kColorIds), area.needed, IPoint(area.needed.left, area.needed.top));
        copyRegion(content, Region(area.needed), alpha, kAlphaId, IPoint());
    }
    const PixelPlane kept(target);
    ComposeWithEffects(shown_.effects, shown_.layerFlags, combiner, content, target, area.drawn, set, fill,
                       area.bounds, context, EffectCachesForRender());
    if (opacity < 1.0f && !context.cancelled())
        BlendThroughAlpha(target, kept, nullptr, IPoint(), area.drawn, set, context, 1.0f - opacity);
}

void cBaseRasterLayerSG::Render(PixelPlane& target, const Region& region, const sRenderContext& context,
                                const LayerCombiner* lent)
{
    if (!visible() || context.cancelled())
        return;
    // Pixels on demand: drawn at level 0, the cache lets them go again.
    struct LetGo {
        cBaseRasterLayerSG& node;
        bool levelZero;
        ~LetGo()
        {
            if (levelZero)
                node.DropSourcePixels();
        }
    } letGo{*this, context.level == 0};
    if (context.level == 0)
        FlushSourceCache();
    // The layer's pixels as the source cache holds them (document
    // coordinates, level 0).
    const LayerCombiner* combiner = combinerOf(shown_, lent);
    if (sourceCache_.isEmpty() || sourceRect_.isEmpty() || !combiner)
        return;
    const sRenderArea area = RenderArea(region, context);
    if (area.drawn.isEmpty())
        return;
    const PixelPlane* plane = nullptr;
    DataChannel::shared_ptr_t alpha;
    if (!ReadPixels(area, context, plane, alpha) || context.cancelled())
        return;
    // Dissolve draws the layer at full strength where its noise keeps it, in
    // the proportion of its opacity and fill (with effects, of its fill: the
    // opacity fades the layer and its effects together).
    const bool dissolve = !lent && combiner->Mode() == BlendMode::Dissolve;
    if (dissolve) {
        dissolveAlpha(*alpha, area.read, area.effects ? shown_.fill : shown_.opacity * shown_.fill);
        if (context.cancelled())
            return;
    }
    // Blend If shapes the coverage from this layer and the backdrop.
    if (shown_.filter) {
        const IPoint under;
        shown_.filter->Apply(*alpha, area.read, *plane, nullptr, target, context.level == 0 ? &under : nullptr);
        if (context.cancelled())
            return;
    }
    // A lent combiner, or Dissolve, has the strength applied already.
    const bool applied = lent || dissolve;
    const ChannelSet set = blendChannels(target, shown_.channels);
    if (area.effects) {
        BlendWithEffects(target, area, *plane, *alpha, *combiner, set, applied ? 1.0f : shown_.fill,
                         lent ? 1.0f : shown_.opacity, context);
        return;
    }
    if (!lent && (shown_.flags & (Layer::KnockoutShallow | Layer::KnockoutDeep))) {
        // Knockout: the layer's colours at its fill opacity over the
        // backdrop, shown through its coverage (its alpha and masks) at its
        // opacity, so that where it lies the backdrop takes the place of
        // what the group drew beneath it.
        const PixelPlane* backdrop =
            shown_.flags & Layer::KnockoutDeep ? context.deepBackdrop : context.shallowBackdrop;
        PixelPlane knocked = backdrop ? PixelPlane(*backdrop)
                                      : PixelPlane(target.presentChannels(ChannelSet(0x3fffe)), target.colorType(),
                                                   target.size(), target.profile());
        const float fill = applied ? 1.0f : shown_.fill;
        if (fill > 0.0f) {
            DataChannel whole(alpha->size(), alpha->elementType());
            whole.fillRectMax(area.drawn.boundingRect());
            combiner->Blend(knocked, area.drawn, &set, *plane, &whole, fill, nullptr, false, context.buffers, false);
        }
        if (!context.cancelled())
            BlendThroughAlpha(target, knocked, alpha.get(), IPoint(), area.drawn, set, context,
                              applied ? 1.0f : shown_.opacity);
        return;
    }
    const float weight = applied ? 1.0f : shown_.opacity * shown_.fill;
    if (weight > 0.0f)
        combiner->Blend(target, area.drawn, &set, *plane, alpha.get(), weight, nullptr, false, context.buffers, false);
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
    const bool same = MatchLists(children, was && was != this ? &was->children : (was ? &children : nullptr));
    // Other children: what they drew is nowhere reported (a child taken
    // out reports nothing), so the effects drawn from it start again.
    if (!same)
        effectCaches_.clear();
    return same;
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
    UpdateEffectCaches(shown_, mine);
    if (visible())
        mine = EffectReach(shown_.effects, shown_.layerFlags, mine, levelCount_);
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
    // The masks at the level drawn.
    sMasks masks;
    if (!LevelMasks(r, context, masks))
        return;
    const bool masked = masks.any();
    const IPoint maskAt;
    const ChannelSet set = blendChannels(target, shown_.channels);
    const bool passThrough = !combiner || combiner->Mode() == BlendMode::PassThrough;
    const bool effects = !lent && SummarizeEffects(shown_.effects, shown_.layerFlags).any();
    if (effects) {
        // With effects a group is isolated; passing through it takes Normal
        // at full opacity. Its children draw over all the effects read.
        Region needed(EffectInput(shown_.effects, r.boundingRect(), std::ldexp(1.0f, -context.level))
                          .intersected(context.documentRect));
        needed.unite(r);
        sMasks neededMasks;
        if (!LevelMasks(needed, context, neededMasks))
            return;
        PixelPlane content(target.presentChannels(ChannelSet(0x3fffe)), target.colorType(), target.size(),
                           target.profile());
        if (!RenderNodeList(children, content, needed, isolatedContext(context), false))
            return;
        if (masked && content.hasChannel(kAlphaId))
            multiplyByMasks(*content.channelForWrite(kAlphaId), needed, neededMasks.mask, neededMasks.vmask, maskAt);
        const LayerCombiner normal;
        const LayerCombiner& look = passThrough ? normal : *combiner;
        const PixelPlane kept(target);
        ComposeWithEffects(shown_.effects, shown_.layerFlags, look, content, target, r, set,
                           passThrough ? 1.0f : shown_.fill, context.documentRect, context, EffectCachesForRender());
        const float opacity = passThrough ? 1.0f : shown_.opacity;
        if (opacity < 1.0f && !context.cancelled())
            BlendThroughAlpha(target, kept, nullptr, IPoint(), r, set, context, 1.0f - opacity);
        return;
    }
    if (!passThrough) {
        PixelPlane content(target.presentChannels(ChannelSet(0x3fffe)), target.colorType(), target.size(),
                           target.profile());
        if (!RenderNodeList(children, content, r, isolatedContext(context), false))
            return;
        if (masked && content.hasChannel(kAlphaId))
            multiplyByMasks(*content.channelForWrite(kAlphaId), r, masks.mask, masks.vmask, maskAt);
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
        if (!RenderNodeList(children, content, r, passingContext(context, target), true))
            return;
        DataChannel product;
        BlendThroughAlpha(target, content, combinedMask(r, masks.mask, masks.vmask, product), maskAt, r, set, context,
                          weight);
        return;
    }
    // Plain pass-through: the children draw onto the backdrop itself, which
    // then moves back towards what it was by 1 - opacity x fill.
    const PixelPlane kept(target);
    if (!RenderNodeList(children, target, r, passingContext(context, kept), true))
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
    // The base as one layer: drawn plainly, its alpha the coverage the
    // clipped layers keep.
    PixelPlane content(target.presentChannels(ChannelSet(0x3fffe)), target.colorType(), target.size(),
                       target.profile());
    const LayerCombiner normal; // the stack draws plainly; the base's look applies to it as a whole
    baseNode->Render(content, r, context, &normal);
    // A group that passes through is such a layer too, but its layers blend
    // onto what lies below it: the base's colours are those of that
    // composite, taken as a layer of the group's coverage.
    const bool throughBase = !lent && baseNode->kind() == kGroupNode && combiner->Mode() == BlendMode::PassThrough;
    if (throughBase) {
        LayerCombiner passing;
        passing.SetMode(BlendMode::PassThrough);
        PixelPlane drawn(target);
        baseNode->Render(drawn, r, context, &passing);
        if (context.cancelled())
            return;
        throughBaseColours(content, drawn, target, r);
    }
    const DataChannel baseAlpha(*content.channel(kAlphaId));
    // The clipped layers knock out (shallow or deep) to the base: kept
    // only when one does (a kept copy makes the layers' writes copy tiles).
    const bool knockout = std::any_of(clippedNodes.begin(), clippedNodes.end(), [](const ptr_t& node) {
        return node->visible() && (node->shown().flags & (Layer::KnockoutShallow | Layer::KnockoutDeep));
    });
    const PixelPlane base = knockout ? PixelPlane(content) : PixelPlane();
    sRenderContext onBase = context;
    onBase.shallowBackdrop = onBase.deepBackdrop = &base;
    for (const ptr_t& node : clippedNodes) {
        if (context.cancelled())
            return;
        node->Render(content, r, onBase, nullptr);
    }
    copyRegion(content, r, baseAlpha, kAlphaId, IPoint());
    const ChannelSet set = blendChannels(target, baseNode->shown().channels);
    if (lent) {
        lent->Blend(target, r, &set, content, content.channel(kAlphaId), 1.0f, nullptr, false, context.buffers, false);
        return;
    }
    // A base that passes through gives the stack its own composite: the
    // stack draws Normal at the base's opacity.
    std::optional<LayerCombiner> throughCombiner;
    if (combiner->Mode() == BlendMode::PassThrough) {
        throughCombiner.emplace();
        throughCombiner->SetOpacity(combiner->Opacity());
        combiner = &*throughCombiner;
    }
    const bool dissolve = combiner->Mode() == BlendMode::Dissolve;
    if (dissolve)
        dissolveAlpha(*content.channelForWrite(kAlphaId), r, combiner->Opacity());
    combiner->Blend(target, r, &set, content, content.channel(kAlphaId), 1.0f, nullptr, false, context.buffers,
                    !dissolve);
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

bool cAdjustLayerSG::Prepare(cBaseNodeSG* old)
{
    const bool matched = cBaseNodeSG::Prepare(old);
    if (auto* was = dynamic_cast<cAdjustLayerSG*>(old); was && was != this) {
        applyCaches_.swap(was->applyCaches_);
        workPlanes_.swap(was->workPlanes_);
    }
    return matched;
}

const PixelPlane* cAdjustLayerSG::workPlane(int level) const
{
    return level >= 0 && size_t(level) < workPlanes_.size() && !workPlanes_[size_t(level)].size().isEmpty()
               ? &workPlanes_[size_t(level)]
               : nullptr;
}

PixelPlane& cAdjustLayerSG::WorkPlane(int level, ChannelSet set, int type, const ISize& size,
                                      const CMM::cProfile::ptr_t& profile)
{
    if (workPlanes_.size() <= size_t(level))
        workPlanes_.resize(size_t(level) + 1);
    PixelPlane& plane = workPlanes_[size_t(level)];
    if (plane.size() != size || plane.colorType() != type ||
        plane.presentChannels(ChannelSet(0x3fffe)) != set)
        plane = PixelPlane(set, type, size, profile);
    else if (CMM::profileOf(plane.profile()).get() != profile.get())
        plane.setProfile(profile);
    return plane;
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
    // The format the adjustment works in: it may want other colour channels
    // (threshold and exposure take a CMYK backdrop in RGB), another element
    // type (vibrance works in float) or no profile.
    const ChannelSet present = target.presentChannels(ChannelSet(kColorIds | 0x2000u));
    ChannelSet workSet = present;
    int workType = target.colorType();
    CMM::cProfile::ptr_t workProfile = CMM::profileOf(target.profile());
    adjustment->AdjustWorkingFormat(&workSet, &workType, &workProfile);
    PixelPlane adjusted(target);
    if (workSet == present && workType == target.colorType() && workProfile.get() == target.profile().get()) {
        workPlanes_.clear();
        adjustment->Apply(target, adjusted, ChannelRegions(colour, r), context.level, nullptr, &applyCaches_);
    } else {
        // The backdrop converted there over the region, adjusted in all its
        // colour channels, and converted back; the layer's own channel word
        // then picks what it changes.
        PixelPlane& work = WorkPlane(context.level, workSet, workType, target.size(), workProfile);
        copyConverted(work, target, r, IPoint());
        if (context.cancelled())
            return;
        adjustment->Apply(work, work, ChannelRegions(ChannelSet(workSet.bits() & kColorIds), r), context.level,
                          nullptr, &applyCaches_);
        if (context.cancelled())
            return;
        copyConverted(adjusted, work, r, IPoint());
    }
    if (context.cancelled())
        return;
    sMasks masks;
    if (!LevelMasks(r, context, masks))
        return;
    // An adjustment layer has no pixels of its own to fill: its fill opacity
    // has no effect, its opacity weighs the adjusted copy.
    const float weight = lent ? 1.0f : shown_.opacity;
    DataChannel product;
    const DataChannel* through = combinedMask(r, masks.mask, masks.vmask, product);
    const LayerCombiner* combiner = lent ? nullptr : shown_.combiner.get();
    // A gradient map's stops may be partly transparent: its copy's alpha
    // (the backdrop's times the stops' opacity) is then the source alpha.
    const bool gradientAlpha = adjustment->IsGradientMap() && adjusted.hasChannel(kAlphaId);
    if (!combiner || (combiner->Mode() == BlendMode::Normal && !shown_.filter && !gradientAlpha)) {
        // Normal: the adjusted copy shows through the masks at the opacity.
        BlendThroughAlpha(target, adjusted, through, IPoint(), r, colour, context, weight);
        return;
    }
    // Any other mode, Blend If or a gradient map: the adjusted copy is
    // blended onto the backdrop by the layer's combiner, its alpha the masks
    // (opaque without).
    if (!(weight > 0.0f))
        return;
    DataChannel alpha;
    if (gradientAlpha) {
        alpha = *adjusted.channel(kAlphaId);
        multiplyByMasks(alpha, r, masks.mask, masks.vmask, IPoint());
    } else if (through) {
        alpha = *through;
    } else {
        alpha = DataChannel(target.size(), target.hasChannel(kAlphaId) ? target.channelType(kAlphaId) : target.colorType());
        alpha.fillRectMax(alpha.rect());
    }
    if (shown_.filter) {
        const IPoint under;
        shown_.filter->Apply(alpha, r, adjusted, nullptr, target, &under);
        if (context.cancelled())
            return;
    }
    combiner->Blend(target, r, &colour, adjusted, &alpha, weight, nullptr, false, context.buffers, false);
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

bool RenderDocumentNodes(const std::vector<cBaseNodeSG::ptr_t>& list, PixelPlane& target, const Region& region,
                         const sRenderContext& context)
{
    bool knockout = false;
    forEachNodeBelow(list, [&](const cBaseNodeSG& node) {
        knockout = knockout || (node.visible() && (node.shown().flags & (Layer::KnockoutShallow | Layer::KnockoutDeep)));
    });
    const auto lowest = std::find_if(list.begin(), list.end(),
                                     [](const cBaseNodeSG::ptr_t& node) { return node->kind() != kAnchorNode; });
    if (!knockout || lowest == list.end())
        return RenderNodeList(list, target, region, context, false);
    // The bottom layer drawn alone (it knocks out to transparency itself),
    // then the layers above it onto it.
    (*lowest)->Render(target, region, context, nullptr);
    if (context.cancelled())
        return false;
    const PixelPlane background(target);
    sRenderContext above = context;
    above.shallowBackdrop = above.deepBackdrop = &background;
    const std::vector<cBaseNodeSG::ptr_t> rest(lowest + 1, list.end());
    return RenderNodeList(rest, target, region, above, false);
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

void cBaseNodeSG::InvalidateLevelCachesIn(const std::vector<ptr_t>& list, const Region& region)
{
    if (region.isEmpty())
        return;
    forEachNodeBelow(list, [&](cBaseNodeSG& node) {
        // What the workspace reports edited is copied into the caches again.
        if (!node.cacheSize_.isEmpty())
            node.Invalidate(Region::intersected(region, IRect(node.cacheSize_)));
        node.InvalidateLevelCaches(region);
    });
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
