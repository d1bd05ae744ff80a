#pragma once

// The render nodes of the scene graph: one per layer (content kinds, groups,
// adjustment layers), one per run of clipped layers with its base, built
// from the layer tree bottom first. A node remembers the state of its layer
// that the last composite shows (its look: pixels, position, mask, blending
// parameters, flags) and, when evaluated, reports the document areas whose
// composite changed since: the tiles in which planes or masks stopped
// sharing tile objects, or the whole footprint of a layer whose position,
// blending or visibility changed. Rendering composites the node onto a
// target plane over a region through the layer's LayerCombiner.
//
// Coordinates are document pixels (level 0). Nodes hold layers by weak
// reference and find them again by id in the document being shown; a node
// whose layer is gone draws nothing. No locks: the graph serialises every
// call into its nodes.

#include "app/Geometry.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/RefCounted.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/pyramids/ReducedPlanePyramid.h"
#include "document/combiner/BlendFunction.h"
#include "document/adjustments/Adjustment.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/effects/LayerEffect.h"

#include <QPointer>

#include <climits>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace Pelor::Document {

class Layer;
class LayerCombiner;
class LayerCombinerFilter;
class DocumentData;

namespace Detail {

struct sEffectCache; // EffectCompose.h

// The alpha channel's id, and the area of a node that changes wherever it
// lies (groups, adjustments, effects): the graph clips it to the document.
inline constexpr int kAlphaId = DataStorage::ChannelId::Alpha;
inline constexpr IRect kEverywhere{INT_MIN / 4, INT_MIN / 4, INT_MAX / 4, INT_MAX / 4};
// The smallest level size of the graph's render levels and of the nodes'
// level caches (both end at the same level).
inline constexpr int kLevelMinSize = 512;

// Node kinds, as kind_ holds them.
enum eNodeKind {
    kGroupNode = 0,
    kAdjustNode = 1,
    kRasterNode = 2,
    kTextNode = 3,
    kShapesNode = 4,
    kTextOnPathNode = 5,
    kSmartObjectNode = 6,
    kClippingMaskNode = 7,
    kAnchorNode = 8,
};

// What a render pass shares with every node it visits.
struct sRenderContext {
    BlendBuffers* buffers = nullptr;
    // Set from another thread to stop the pass; polled between steps.
    const std::atomic<int>* cancel = nullptr;
    // The document's size at the level drawn: every node's drawing is
    // clipped to it.
    IRect documentRect;
    // The pyramid level drawn (scale 1 / 2^level) and the document's
    // level-0 rectangle.
    int level = 0;
    IRect fullRect;
    // What a knockout layer shows, where it lies, instead of the layers
    // beneath it: shallow, the backdrop of its group (what lies beneath a
    // group that passes through, the base of a clipping stack, the
    // document's bottom layer at the top); deep, the document's bottom
    // layer (within an isolated group, that group's backdrop). Null is
    // transparency. Set only while a document with a knockout layer draws.
    const DataStorage::PixelPlane* shallowBackdrop = nullptr;
    const DataStorage::PixelPlane* deepBackdrop = nullptr;
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed) != 0; }
};

// The state of a layer that a composite shows.
struct sLayerLook {
    bool valid = false;
    bool visible = false;
    uint32_t flags = 0;
    uint32_t channels = 0;
    // All flags of the layer (its effects may be switched off).
    uint32_t layerFlags = 0;
    int mode = 0;
    float opacity = 1.0f, fill = 1.0f;
    // Held, so that a render reads the look and never the layer.
    SharedPtr<LayerCombiner> combiner;
    SharedPtr<LayerCombinerFilter> filter;
    SharedPtr<Adjustment, CloneViaClone> adjustmentRef;
    // The effects as they were shown (held, so that an address is never
    // reused while compared) with their Disabled flags.
    std::vector<LayerEffect::ptr_t> effects;
    std::vector<bool> effectsOff;
    const void* adjustment = nullptr;
    DataStorage::PixelPlane::ptr_t plane;
    IPoint offset;
    DataStorage::DataChannel::shared_ptr_t mask;
    IPoint maskOffset;
    // Copies of the pixels and the mask as they were shown, sharing their
    // tiles: a later write into the layer's own objects gives it new tiles,
    // which the comparison finds (whether or not the objects were replaced).
    std::shared_ptr<const DataStorage::PixelPlane> shownPixels;
    std::shared_ptr<const DataStorage::DataChannel> shownMask;
    // The vector mask's rendered coverage (shared tiles) and where it lies.
    std::shared_ptr<const DataStorage::DataChannel> vmask;
    IPoint vmaskOffset;
    // The document area the layer can change.
    IRect footprint;
};

class cBaseNodeSG : public RefCounted<MultiThreadedLocks> {
public:
    using ptr_t = SharedPtr<cBaseNodeSG>;

    cBaseNodeSG(int kind, uint32_t parentId, Layer* layer);
    ~cBaseNodeSG() override;
    cBaseNodeSG(const cBaseNodeSG&) = delete;
    cBaseNodeSG& operator=(const cBaseNodeSG&) = delete;

    int kind() const { return kind_; }
    uint32_t layerId() const { return layerId_; }
    uint32_t parentId() const { return parentId_; }
    Layer* boundLayer() const { return boundLayer_.data(); }

    // This node (or a node within) when it shows the layer id and the layer
    // is alive.
    virtual cBaseNodeSG* FindNode(uint32_t layerId);
    // Binds the node (and its members) to the layer of its id under root.
    virtual void Rebind(Layer* root);
    // Takes over the look of the node this one replaces (same layer id and
    // kind), or starts without one; false when the members did not match
    // one to one (the caller then recomposites everything).
    virtual bool Prepare(cBaseNodeSG* old);
    // Adds to out the document areas whose composite changed since the
    // last evaluation and remembers the layer's look for the next one.
    virtual void Evaluate(DataStorage::Region& out);
    // Draws the node onto target over the region (document coordinates).
    // combiner, when given, replaces the layer's own blending (a clipping
    // base draws in Normal at full opacity; a pass-through group as the
    // base also passes through at full opacity).
    virtual void Render(DataStorage::PixelPlane& target, const DataStorage::Region& region,
                        const sRenderContext& context, const LayerCombiner* combiner) = 0;

    // Matches a new node list with the old one by position, layer id and
    // kind, preparing every new node; false when they differ anywhere.
    // Background anchors draw nothing: they are left out of the match, and
    // each takes over the old anchor of its id that stood over the same
    // nodes.
    static bool MatchLists(const std::vector<ptr_t>& now, const std::vector<ptr_t>* was);

    // Marks the level caches of every node in the list (and within) out of
    // date over a document area (pixels the workspace reports edited).
    static void InvalidateLevelCachesIn(const std::vector<ptr_t>& list, const DataStorage::Region& region);

    // Areas the workspace reports changed (pixels edited in place, a
    // composite code): copied into the caches again and recomposited at the
    // next evaluation.
    void Invalidate(const DataStorage::Region& region);

    // The level-0 size of the caches and the content's format and profile
    // (the document's composite): set on every node of the lists before
    // they are evaluated.
    static void SetContentFormatIn(const std::vector<ptr_t>& list, const ISize& size,
                                   const DataStorage::PixelFormat& format,
                                   const DataStorage::PixelPlane::ProfilePtr& profile);
    // Whether the content nodes of the lists hold their layers' pixels in
    // their source caches only while they draw (a graph that composites a
    // document once): an evaluation then notes what the cache lacks, the
    // first read copies it from the pixels shown, and a level-0 render
    // empties the cache again, so that the caches of all the layers are
    // never held at once.
    static void SetPixelsOnDemandIn(const std::vector<ptr_t>& list, bool onDemand);

    // Brings a cache to the format, size and profile: 1 when it was rebuilt
    // (no levels before, or another size or format; every level then out of
    // date and the caller empties the cache's rectangle), -1 when only the
    // profile was replaced on every level, else 0.
    static int ResetCache(DataStorage::ReducedPlanePyramid& cache, const DataStorage::PixelFormat& format,
                          const ISize& size, const DataStorage::PixelPlane::ProfilePtr& profile);

    // The node's caches, in level-0 document coordinates, each with the
    // rectangle that holds the layer's data: the layer mask (channel 14),
    // the vector mask (channel 17) and, for content kinds, the layer's
    // pixels in the content's format and profile (a layer of another
    // colour model, depth or profile converted), over the layer's content
    // bounds. Only level 0 is written at evaluation; the coarser levels are
    // reduced where a render asks for them.
    const DataStorage::ReducedPlanePyramid& maskCache() const { return maskCache_; }
    const IRect& maskRect() const { return maskRect_; }
    const DataStorage::ReducedPlanePyramid& vmaskCache() const { return vmaskCache_; }
    const IRect& vmaskRect() const { return vmaskRect_; }
    const DataStorage::ReducedPlanePyramid& sourceCache() const
    {
        FlushSourceCache();
        return sourceCache_;
    }
    // Whether the source cache is made now (pixels on demand: while the node
    // draws, and once read until the next render).
    bool sourceCacheMade() const { return !sourceCache_.isEmpty(); }
    const IRect& sourceRect() const { return sourceRect_; }
    // What the last evaluation of a content node reported changed, per
    // channel group (document coordinates).
    const DataStorage::ChannelRegions& lastChanges() const { return lastChanges_; }
    // Whether the node kind keeps a source cache (raster, text, shapes,
    // text on path, smart object).
    bool HasSourceCache() const { return kind_ >= kRasterNode && kind_ <= kSmartObjectNode; }

    // Whether the layer is shown with a non-zero opacity.
    bool visible() const { return shown_.valid && shown_.visible; }
    // The look the last evaluation remembered (what a render draws).
    const sLayerLook& shown() const { return shown_; }

protected:
    // A node without a layer (a background anchor) with an id of its own.
    cBaseNodeSG(int kind, uint32_t parentId, uint32_t id);

    // The look of the bound layer now (invalid when it is gone).
    virtual sLayerLook CurrentLook() const;
    // Adds what changed between the remembered look and now; true when the
    // whole footprint was added.
    void CompareLooks(const sLayerLook& now, DataStorage::Region& out) const;
    // The layer's alpha (ids 13) in layer coordinates, times its masks where
    // they apply, over the part of the region that the layer covers.
    // Null when the layer draws nothing there.
    DataStorage::DataChannel::shared_ptr_t MaskedAlpha(const DataStorage::Region& region,
                                                      const DataStorage::PixelPlane& plane, const IPoint& offset) const;

    // The layer's look at a coarser level, kept between renders: its
    // pixels with the masked alpha (content nodes) or its mask (groups,
    // adjustments), in document coordinates, reduced level by level from a
    // document-sized level 0 that is written only where a render needs it.
    struct sLevelCache {
        DataStorage::ReducedPlanePyramid pyramid;
        // Level-0 areas not written since the look changed there.
        DataStorage::Region zeroStale;
        void swap(sLevelCache& other)
        {
            pyramid.swap(other.pyramid);
            zeroStale.swap(other.zeroStale);
        }
    };
    // Marks the level caches out of date over a document area.
    void InvalidateLevelCaches(const DataStorage::Region& changed);
    // The layer's pixels at context.level over the region (level pixels),
    // document-aligned, the alpha times the mask when the mask applies;
    // null when the layer has no pixels.
    const DataStorage::PixelPlane* LevelPixels(const DataStorage::Region& region, const sRenderContext& context);
    // The masks that apply to the layer: its layer mask (channel 14) and its
    // vector mask (channel 17), each when its bit is in the layer's channel
    // word and the cache holds it; document-aligned, zero outside the mask.
    struct sMasks {
        const DataStorage::DataChannel* mask = nullptr;
        const DataStorage::DataChannel* vmask = nullptr;
        bool any() const { return mask || vmask; }
    };
    // The masks at level 0.
    sMasks LevelZeroMasks() const;
    // Whether any mask applies.
    bool MasksApply() const { return LevelZeroMasks().any(); }
    // The masks at context.level over the region; false when a mask applies
    // but its level could not be had (the layer then draws nothing).
    bool LevelMasks(const DataStorage::Region& region, const sRenderContext& context, sMasks& masks);

    // Change collection, in this order (document coordinates, level 0):
    // the dirty words from what differs between the remembered look and
    // now; the mask caches and the source cache brought up to date from the
    // dirty record, adding what they changed to changes; then the areas to
    // recomposite from changes, the visibility, the effects and the blend
    // words, added to out. CollectChanges returns the number of enabled
    // effects (0 when the node is invisible).
    void NoteLayerChanges(const sLayerLook& now);
    virtual void UpdateMaskCaches(DataStorage::ChannelRegions& changes);
    void UpdateSourceCache(const DataStorage::PixelPlane& layerPlane, DataStorage::ChannelRegions& changes);
    // The areas of the record from the layer's plane into the source cache's
    // level 0, converted to the content's format and profile where they
    // differ.
    void copyIntoSourceCache(DataStorage::PixelPlane& zero, const DataStorage::PixelPlane& layerPlane,
                             const IPoint& offset, const DataStorage::ChannelRegions& regions) const;
    // What the source cache still lacks, copied from the pixels shown (the
    // cache made first when it is deferred); and the cache let go after a
    // render, deferred again (pixels on demand only).
    void FlushSourceCache() const;
    void DropSourcePixels();
    // The two steps of the flush: the deferred cache made, empty, with its
    // whole source rectangle noted to copy; the noted areas copied.
    void MakeDeferredSourceCache() const;
    void CopyPendingPixels() const;
    // The source cache's format: the content's channels without Extra.
    DataStorage::PixelFormat SourceFormat() const;
    // Whether the node holds a source cache, made or deferred, and that
    // cache's level-0 size and channels.
    bool SourceCacheHeld() const { return demand_.deferred || !sourceCache_.isEmpty(); }
    ISize SourceCacheSize() const { return demand_.deferred ? demand_.size : sourceCache_.size(); }
    DataStorage::ChannelSet SourceCacheChannels() const;
    int CollectChanges(DataStorage::ChannelRegions& out, DataStorage::ChannelRegions& changes, bool parentVisible,
                       const sLayerLook& now);
    // The evaluation of the content kinds (caches and change collection).
    void EvaluateContent(DataStorage::Region& out);

    const int kind_;
    const uint32_t parentId_;
    const uint32_t layerId_;
    QPointer<Layer> boundLayer_;
    sLayerLook shown_;
    // What changed in the layer since the caches were written, per channel
    // group (document coordinates).
    DataStorage::ChannelRegions dirty_;
    // Channel sets to recomposite over the source rectangle (blending
    // parameters, position) and over the whole document (effects).
    uint32_t blendDirty_ = 0, footprintDirty_ = 0, fxDirty_ = 0;
    // Visibility and effects-off state the last collection saw.
    bool visible_ = false;
    bool effectsHidden_ = false;
    ISize cacheSize_;
    // The number of the graph's levels at that size.
    int levelCount_ = 1;
    // The format and profile of the content (what the source cache holds
    // the layer's pixels in, converted there).
    DataStorage::ChannelSet contentChannels_;
    int contentType_ = 0;
    DataStorage::PixelPlane::ProfilePtr contentProfile_;
    DataStorage::ReducedPlanePyramid maskCache_, vmaskCache_;
    // Written by the first read when the pixels come on demand.
    mutable DataStorage::ReducedPlanePyramid sourceCache_;
    // Whether the pixels come on demand.
    bool pixelsOnDemand_ = false;
    // The source cache's pixels on demand: the areas of its level 0 still to
    // be copied from the pixels shown, with the channels noted there; and,
    // while the cache is deferred between renders (not made, sourceRect_
    // kept), the size and format it is made in at its next read, with the
    // whole source rectangle to copy.
    struct sSourceDemand {
        DataStorage::Region pending;
        uint32_t pendingChannels = 0;
        bool deferred = false;
        ISize size;
        DataStorage::PixelFormat format;

        void note(const DataStorage::Region& area, uint32_t channels)
        {
            pending.unite(area);
            pendingChannels |= channels;
        }
        void forgetPending()
        {
            pending.clear();
            pendingChannels = 0;
        }
        void defer(const ISize& cacheSize, const DataStorage::PixelFormat& cacheFormat)
        {
            deferred = true;
            size = cacheSize;
            format = cacheFormat;
        }
        void swap(sSourceDemand& other)
        {
            pending.swap(other.pending);
            std::swap(pendingChannels, other.pendingChannels);
            std::swap(deferred, other.deferred);
            std::swap(size, other.size);
            std::swap(format, other.format);
        }
    };
    mutable sSourceDemand demand_;
    IRect maskRect_, vmaskRect_, sourceRect_;
    DataStorage::ChannelRegions lastChanges_;
    // The layer's pixels with the masked alpha, for the coarser levels
    // (reduced after masking, so that a coarse level is the reduced level 0).
    sLevelCache pixelCache_;
    // The pixels of the effects shown, one entry per effect of the look;
    // none while the node or its effects are hidden, or while a Blend If
    // filter (which reads the backdrop) shapes the coverage they draw from.
    std::vector<sEffectCache> effectCaches_;
    // Takes the caches over for the look about to be shown and marks them
    // out of date over what the effects paint from a level-0 area where
    // their coverage changed.
    void UpdateEffectCaches(const sLayerLook& now, const DataStorage::Region& coverageChanged);
    // The caches for a render, or none.
    std::vector<sEffectCache>* EffectCachesForRender();
};

// Raster, text, shapes, text-on-path and smart-object layers: the layer's
// plane at its whole-pixel offset, its alpha times its mask, blended through
// its combiner at opacity x fill opacity.
class cBaseRasterLayerSG : public cBaseNodeSG {
public:
    using cBaseNodeSG::cBaseNodeSG;
    void Render(DataStorage::PixelPlane& target, const DataStorage::Region& region, const sRenderContext& context,
                const LayerCombiner* combiner) override;

private:
    // Where a render at the context's level draws (document coordinates at
    // that level): the layer's rectangle, the part of the request the layer
    // and its effects reach, the layer pixels needed for it (what the
    // effects read too) and the part of them read.
    struct sRenderArea {
        bool effects = false;
        IRect bounds;
        DataStorage::Region drawn;
        IRect needed;
        DataStorage::Region read;
    };
    sRenderArea RenderArea(const DataStorage::Region& region, const sRenderContext& context) const;
    // The layer's pixels over the area (document-aligned: the source cache
    // at level 0, the level pixels at a coarser level) and a copy of their
    // alpha times the masks; false when there are none.
    bool ReadPixels(const sRenderArea& area, const sRenderContext& context, const DataStorage::PixelPlane*& plane,
                    DataStorage::DataChannel::shared_ptr_t& alpha);
    // The layer and its effects composited in document coordinates, then
    // moved back towards the backdrop by 1 - opacity.
    void BlendWithEffects(DataStorage::PixelPlane& target, const sRenderArea& area,
                          const DataStorage::PixelPlane& plane, const DataStorage::DataChannel& alpha,
                          const LayerCombiner& combiner, DataStorage::ChannelSet set, float fill, float opacity,
                          const sRenderContext& context);
};

class cRasterLayerSG final : public cBaseRasterLayerSG {
public:
    cRasterLayerSG(uint32_t parentId, Layer* layer) : cBaseRasterLayerSG(kRasterNode, parentId, layer) {}
};
class cTextLayerSG final : public cBaseRasterLayerSG {
public:
    cTextLayerSG(uint32_t parentId, Layer* layer) : cBaseRasterLayerSG(kTextNode, parentId, layer) {}
};
class cShapesLayerSG final : public cBaseRasterLayerSG {
public:
    cShapesLayerSG(uint32_t parentId, Layer* layer) : cBaseRasterLayerSG(kShapesNode, parentId, layer) {}
};
class cTextOnPathLayerSG final : public cBaseRasterLayerSG {
public:
    cTextOnPathLayerSG(uint32_t parentId, Layer* layer) : cBaseRasterLayerSG(kTextOnPathNode, parentId, layer) {}
};
class cSmartObjectSG final : public cBaseRasterLayerSG {
public:
    cSmartObjectSG(uint32_t parentId, Layer* layer) : cBaseRasterLayerSG(kSmartObjectNode, parentId, layer) {}
};

// A group: isolated (any mode but Pass Through) its children composite onto
// a transparent plane that is then masked and blended at opacity x fill;
// passing through they draw onto the backdrop itself, and the result is
// moved back towards the backdrop by 1 - opacity x fill (and outside the
// mask). A group without a combiner passes through at full opacity.
class cGroupLayerSG final : public cBaseNodeSG {
public:
    cGroupLayerSG(uint32_t parentId, Layer* layer) : cBaseNodeSG(kGroupNode, parentId, layer) {}

    std::vector<cBaseNodeSG::ptr_t> children; // bottom first

    cBaseNodeSG* FindNode(uint32_t layerId) override;
    void Rebind(Layer* root) override;
    bool Prepare(cBaseNodeSG* old) override;
    void Evaluate(DataStorage::Region& out) override;
    void Render(DataStorage::PixelPlane& target, const DataStorage::Region& region, const sRenderContext& context,
                const LayerCombiner* combiner) override;
protected:
    sLayerLook CurrentLook() const override;
};

// A run of clipped layers over their base: the base draws in Normal onto a
// transparent plane, the clipped layers above it, the result takes the
// base's alpha and is blended with the base's mode at its opacity. A
// pass-through group as the base is its layers' composite onto the backdrop,
// taken as a layer of the group's coverage.
class cClippingMaskSG final : public cBaseNodeSG {
public:
    cClippingMaskSG(uint32_t parentId, Layer* baseLayer);

    cBaseNodeSG::ptr_t baseNode;
    std::vector<cBaseNodeSG::ptr_t> clippedNodes; // lowest first

    cBaseNodeSG* FindNode(uint32_t layerId) override;
    void Rebind(Layer* root) override;
    bool Prepare(cBaseNodeSG* old) override;
    void Evaluate(DataStorage::Region& out) override;
    void Render(DataStorage::PixelPlane& target, const DataStorage::Region& region, const sRenderContext& context,
                const LayerCombiner* combiner) override;
};

// An adjustment layer: the adjustment applied to what lies beneath, the
// result moved back towards it by 1 - opacity (the fill opacity has no
// effect) and outside the mask.
class cAdjustLayerSG final : public cBaseNodeSG {
public:
    cAdjustLayerSG(uint32_t parentId, Layer* layer) : cBaseNodeSG(kAdjustNode, parentId, layer) {}
    bool Prepare(cBaseNodeSG* old) override;
    void Render(DataStorage::PixelPlane& target, const DataStorage::Region& region, const sRenderContext& context,
                const LayerCombiner* combiner) override;

    // What the adjustment keeps between renders (its lookup tables, which
    // check themselves against its parameters); it moves to the node that
    // replaces this one.
    const AdjustmentCache& applyCaches() const { return applyCaches_; }
    // The plane of a level that the adjustment works in when it wants
    // another format than the document's; null when none is kept.
    const DataStorage::PixelPlane* workPlane(int level) const;

protected:
    sLayerLook CurrentLook() const override;

private:
    // The level's work plane in the format, kept while the format and the
    // level's size stay.
    DataStorage::PixelPlane& WorkPlane(int level, DataStorage::ChannelSet set, int type, const ISize& size,
                                       const CMM::cProfile::ptr_t& profile);

    AdjustmentCache applyCaches_;
    std::vector<DataStorage::PixelPlane> workPlanes_;
};

// A background anchor, placed in a node list just below the layer being
// edited. It draws nothing: while a list is drawn it keeps the composite of
// the nodes beneath it over the area drawn, and as long as nothing beneath
// changes there, drawing that list over an area it holds starts at the
// anchor with the kept pixels instead of at the bottom. What the nodes
// report changed in an evaluation (everything evaluated before the anchor
// lies beneath it, or encloses it) is forgotten.
class cAnchorBgrSG final : public cBaseNodeSG {
public:
    // Anchor ids: below a layer, the layer's id with this bit.
    static constexpr uint32_t kBelowBit = 0x40000000u;
    // Above the highest node of a list: the layer's id with this bit.
    static constexpr uint32_t kAboveTopBit = 0x80000000u;

    cAnchorBgrSG(uint32_t parentId, uint32_t anchorId) : cBaseNodeSG(kAnchorNode, parentId, anchorId) {}

    void Rebind(Layer*) override {}
    bool Prepare(cBaseNodeSG* old) override;
    void Evaluate(DataStorage::Region& out) override;
    // Nothing: the list walk (RenderNodeList) stores and restores.
    void Render(DataStorage::PixelPlane&, const DataStorage::Region&, const sRenderContext&,
                const LayerCombiner*) override
    {
    }

    // Whether the kept pixels hold the whole region, kept while the list
    // was drawn the same way (onto the backdrop or onto a clear plane).
    bool Covers(const DataStorage::Region& region, bool ontoBackdrop) const;
    // Keeps target's pixels over the region (what the nodes beneath drew).
    void Store(const DataStorage::PixelPlane& target, const DataStorage::Region& region, bool ontoBackdrop);
    // Puts the kept pixels back into target over the region.
    void Restore(DataStorage::PixelPlane& target, const DataStorage::Region& region);
    // Forgets everything kept (the lists around it changed).
    void Forget();
    // The area kept, the pixels kept there, and how often a drawing started
    // here.
    const DataStorage::Region& kept() const { return valid_; }
    const DataStorage::PixelPlane& stored() const { return stored_; }
    int restores() const { return restores_; }

private:
    DataStorage::PixelPlane stored_;
    DataStorage::Region valid_;
    bool ontoBackdrop_ = false;
    int restores_ = 0;
};

// Draws the document's node list onto target (clear over the region) as
// RenderNodeList does; when a layer knocks out, the bottom layer drawn alone
// is the backdrop its knockout shows at the top and deep within groups.
bool RenderDocumentNodes(const std::vector<cBaseNodeSG::ptr_t>& list, DataStorage::PixelPlane& target,
                         const DataStorage::Region& region, const sRenderContext& context);

// Draws a node list onto target over the region, bottom first; starts at
// the highest anchor that holds the whole region, and lets every anchor
// passed on the way keep what lies beneath it. ontoBackdrop: the list draws
// onto what lies beneath its group (passing through), not onto a clear
// plane. False when cancelled.
bool RenderNodeList(const std::vector<cBaseNodeSG::ptr_t>& list, DataStorage::PixelPlane& target,
                    const DataStorage::Region& region, const sRenderContext& context, bool ontoBackdrop);

// Forgets what every anchor in the lists (and in their groups) keeps.
void ForgetAnchors(const std::vector<cBaseNodeSG::ptr_t>& list);

// Places a background anchor just below the node of the layer in the lists
// built (a layer in a clipping stack: below the stack). The lowest node of
// a list gets one only in a pass-through group that is not itself the
// lowest of its list (elsewhere nothing lies beneath it). Returns the
// anchor, or null when none was placed.
cAnchorBgrSG* PlaceAnchorBelow(std::vector<cBaseNodeSG::ptr_t>& list, uint32_t layerId);

// Places a background anchor just above the node of the layer in the lists
// built (a layer in a clipping stack: above the stack), so that it keeps the
// composite of the layer and everything beneath it. Its id is that of the
// node above with kBelowBit (an anchor standing there is taken), or the
// layer id with kAboveTopBit when the node is the highest of its list.
// Returns the anchor, or null when the layer has no node.
cAnchorBgrSG* PlaceAnchorAbove(std::vector<cBaseNodeSG::ptr_t>& list, uint32_t layerId);

// Moves dst towards src over the region for the channel set by the weight
// opacity x alpha (alpha at alphaOffset in dst's coordinates; full without
// one): colours mix alpha-weighted (a transparent side adds no colour), the
// alphas mix plainly. Nothing for an opacity not above 0.
void BlendThroughAlpha(DataStorage::PixelPlane& dst, const DataStorage::PixelPlane& src,
                       const DataStorage::DataChannel* alpha, const IPoint& alphaOffset,
                       const DataStorage::Region& region, DataStorage::ChannelSet channels,
                       const sRenderContext& context, float opacity);

} // namespace Detail
} // namespace Pelor::Document
