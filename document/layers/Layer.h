#pragma once

// The common base of every layer of a document: identity, name, flag and
// lock bits, position, cached content and mask bounds, the layer mask, the
// blending settings, the channels the layer contributes to, its effects and
// the thumbnails of its content and of its mask.
//
// Layers are shared between document versions (the document tree, the undo
// history, the scene graph hold the same objects): a shared layer is never
// changed in place. Writers reach it through the group's FindLayerRW or
// detach it (Layer::ptr_t::Detach clones it with its own kind).
//
// Rectangles are left, top, right, bottom with exclusive ends; the caches
// keep an empty rectangle as all zeros.
//
// UpdateThumbnail conforms a layer to its document: the mask (and, for the
// kinds with pixels, the plane) is re-fitted to cover the canvas and the
// content on the 64-pixel grid (or cut to the canvas once when flag 0x2000
// asks), planes take the document's format and profile, the channel set
// follows the document's colour model and thumbnails get keys.

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/core/KeptFileRecord.h"
#include "document/core/LayerXForm.h"
#include "document/core/Scriptable.h"
#include "document/core/ThumbnailList.h"
#include "document/effects/LayerEffect.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
template <class Plane>
class tBufferMgr;
}

namespace Pelor::Document {

class DocPath;
class DocumentData;
class LayerCombiner;
class LayerCombinerFilter;
class LayerVisitor;

class Layer : public Scriptable {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<Layer, CloneViaClone>;
    using CombinerPtr = SharedPtr<LayerCombiner>;
    using CombinerFilterPtr = SharedPtr<LayerCombinerFilter>;
    using DocPathPtr = SharedPtr<DocPath>;

    // Bits of the flag word (stored whole by the file formats).
    enum eFlags : uint32_t {
        Visible = 0x1,
        MaskPositionAbsolute = 0x2,
        EffectsDisabled = 0x4,
        MaskBoundsEmpty = 0x8,
        MaskBoundsStale = 0x10,
        MaskNotFitted = 0x20,
        BoundsEmpty = 0x40,
        BoundsStale = 0x80,
        ContentChanged = 0x100,
        GroupCollapsed = 0x200,
        ClippedToBelow = 0x400,
        NewLayerMark = 0x800,
        VectorMaskLinked = 0x1000,
        FitContentToDocument = 0x2000,
        // Where the layer lies it shows, instead of the layers beneath it in
        // its group, the group's backdrop (shallow) or the document's bottom
        // layer (deep), as a PSD file's "knko" setting says; the layer's own
        // pixels are drawn on that at its fill opacity. Drawn for layers of
        // pixels, text and shapes without effects; on a group, a clipping
        // base or a layer with effects the setting is kept, not drawn.
        KnockoutShallow = 0x4000,
        KnockoutDeep = 0x8000,
    };
    static constexpr uint32_t kDefaultFlags = 0x96B;

    // Lock bits.
    enum eLocks : uint32_t { LockPosition = 0x1, LockPixels = 0x2, LockTransparency = 0x4, LockAll = 0x10 };

    // Kind codes (2 and 6 are not used).
    enum eKind {
        GroupKind = 0,
        RasterKind = 1,
        TextKind = 3,
        AdjustKind = 4,
        ShapesKind = 5,
        TextOnPathKind = 7,
        SmartObjectKind = 8,
    };

    // Channel bits beside the colour channels.
    static constexpr DataStorage::ChannelSet kAlphaBit = 0x2000;
    static constexpr DataStorage::ChannelSet kMaskBit = 0x4000;
    static constexpr DataStorage::ChannelSet kVectorMaskBit = 0x20000;

    Layer();
    // Copies the plain fields and shares mask, combiner, filter and effects;
    // the thumbnail lists are copied (their images share pixels).
    Layer(const Layer& other);
    ~Layer() override;

    Layer* Clone() const override = 0;
    virtual int Kind() const = 0;
    virtual int Capabilities() const = 0;
    // Visible bit set and contributing to some channel.
    virtual bool IsVisible() const;
    // Recomputes the content bounds; `dirty` (may be null) is the changed
    // part of the content.
    virtual void UpdateBounds(const IRect* dirty) = 0;
    // The layer's pixels; a shared empty plane for kinds without pixels.
    virtual const DataStorage::PixelPlane::ptr_t& GetPlane() const;
    virtual void Compact() {}
    virtual void SetCombiner(const CombinerPtr& combiner);
    virtual void SetChannels(DataStorage::ChannelSet channels);
    virtual void SetCombinerFilter(const CombinerFilterPtr& filter);
    // The slot holding the layer of an id below this one; a shared null
    // pointer (tested, never assigned to) when there is none.
    virtual ptr_t& FindLayer(uint32_t id);
    // The same, detaching every group passed on the way (not the found layer).
    virtual ptr_t& FindLayerRW(uint32_t id);
    virtual void Accept(LayerVisitor& visitor);
    // The identity record framed at the offset on the plane's size (when the
    // plane is not empty).
    virtual LayerXForm GetXForm() const;
    // Moving and free transform of the content; the base does nothing. The
    // transform flags choose the resampling: nearest neighbour for any bit
    // of 0x401, else bilinear for 0x800, else the perspective warp; a
    // progress record may cancel the resampling.
    virtual void Offset(const DPoint& delta, const ISize& documentSize,
                        DataStorage::tBufferMgr<DataStorage::PixelPlane>* buffers);
    virtual void Transform(const Layer& source, const LayerXForm& xform, const ISize& documentSize,
                           DataStorage::tBufferMgr<DataStorage::PixelPlane>* buffers, int flags = 0,
                           DataStorage::ProgressData* progress = nullptr);
    // Conforms the layer to the document. Flags 0x1: only what is marked
    // (0x20 the mask), without the format, channel and key steps; 0x2: every
    // thumbnail list gets a new key.
    virtual void UpdateThumbnail(const DocumentData& document, int flags);

    // The colour model of a channel set by the layers' rules (RGB, Lab, CMYK
    // tested before grey and indexed): 0 none, 1 grey, 2 RGB, 3 CMYK, 4 Lab,
    // 5 indexed.
    static int ColorModelOf(DataStorage::ChannelSet channels);

    uint32_t Id() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    uint32_t Flags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    void SetVisible(bool visible) { setFlag(Visible, visible); }
    void SetEffectsDisabled(bool disabled) { setFlag(EffectsDisabled, disabled); }
    uint32_t Locks() const { return m_locks; }
    void SetLocks(uint32_t locks) { m_locks = locks; }

    const DPoint& Offset() const { return m_offset; }
    // Moves the content (a NaN coordinate counts as a change).
    void SetPosition(double x, double y);
    // Moves the content when the point differs from the floor of the offset.
    void SetOffset(const IPoint& offset);
    const DPoint& MaskOffset() const { return m_maskOffset; }
    void SetMaskOffset(const IPoint& offset);

    const DataStorage::DataChannel::shared_ptr_t& Mask() const { return m_mask; }
    // A channel of zero width or height leaves the layer without a mask.
    void SetMask(const DataStorage::DataChannel::shared_ptr_t& mask);

    // What another file format's mask data held beside the masks (a PSD
    // file's mask densities and feathers, which are not drawn here), kept
    // for a save in that format.
    const KeptFileRecord& MaskFileRecord() const { return m_maskFileRecord; }
    void SetMaskFileRecord(const KeptFileRecord& record) { m_maskFileRecord = record; }
    // What another file format's layer record held that the document model
    // has no field for or holds in its own terms (a PSD record's sheet
    // colour, blend-interior switch, shape origination, and its fill,
    // stroke, vector mask and effects blocks as read), kept for a save in
    // that format, which writes each again while what it stands for is
    // unchanged.
    const KeptFileRecord& BlocksFileRecord() const { return m_blocksFileRecord; }
    void SetBlocksFileRecord(const KeptFileRecord& record) { m_blocksFileRecord = record; }

    const DocPathPtr& VectorMask() const { return m_vectorMask; }
    void SetVectorMask(const DocPathPtr& path);
    // The vector mask unshared for a change (null without one).
    DocPath* VectorMaskRW();

    const CombinerPtr& Combiner() const { return m_combiner; }
    const CombinerFilterPtr& CombinerFilter() const { return m_combinerFilter; }
    DataStorage::ChannelSet Channels() const { return m_channels; }

    // Content changed / mask changed: the caches are stale.
    void Invalidate() { m_flags |= BoundsStale | ContentChanged; }
    void InvalidateMask() { m_flags |= MaskBoundsStale | MaskNotFitted; }

    const IRect& GetBounds();
    void SetBounds(const IRect& bounds, bool clearStale);
    // The common body of the kinds' UpdateBounds: the bounds of the non-zero
    // elements of the channel, rescanning no more than the dirty part needs.
    void UpdateBoundsFromChannel(const DataStorage::DataChannel* channel, const IRect* dirty);
    const IRect& GetMaskBounds();
    void SetMaskBounds(const IRect& bounds, bool clearStale);

    const std::vector<LayerEffect::ptr_t>& Effects() const { return m_effects; }
    // The effects for writing (detach an element before changing it).
    std::vector<LayerEffect::ptr_t>& EffectsRW() { return m_effects; }
    // Inserts at index when it is inside the list, else appends; returns the
    // index used.
    int InsertEffect(const LayerEffect::ptr_t& effect, int index);
    // The effects of a placement; LayerEffect::kAllPlacements counts all.
    int CountEffects(int placement) const;

    // The thumbnails of the content or of the mask (nothing is stored for
    // the mask of a layer without mask).
    void SetThumbnail(const QImage& image, bool ofMask, const QString& key);
    bool GetThumbnail(QImage& out, bool ofMask, int size);
    QString GetThumbnailKey(bool ofMask) const;
    // The whole thumbnail lists, for the states that save and restore them.
    const ThumbnailList& ThumbnailsOf(bool ofMask) const { return ofMask ? m_maskThumbnails : m_thumbnails; }
    void SetThumbnails(const ThumbnailList& list, bool ofMask) { (ofMask ? m_maskThumbnails : m_thumbnails) = list; }

protected:
    // The shared null slot of the look-ups.
    static ptr_t& NullLayer();
    static ptr_t& NullLayerRW();
    // The slot of the kind's own plane, for the conforming steps; null for
    // kinds whose plane lives elsewhere.
    virtual DataStorage::PixelPlane::ptr_t* planeSlotForWrite() { return nullptr; }
    // The thumbnails of the content and of the mask, for the key steps.
    ThumbnailList& thumbnailsRW(bool ofMask) { return ofMask ? m_maskThumbnails : m_thumbnails; }
    // Replaces the mask, its offset and trusted bounds at once (the
    // conforming step), without marking the mask changed.
    void setFittedMask(const DataStorage::DataChannel::shared_ptr_t& mask, const DPoint& offset, const IRect& bounds);
    // The same for the content: a new offset and trusted bounds.
    void setFittedContent(const DPoint& offset, const IRect& bounds);

private:
    void setFlag(uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }

    uint32_t m_id = 0;
    QString m_name;
    uint32_t m_flags = kDefaultFlags;
    uint32_t m_locks = 0;
    DPoint m_offset;
    IRect m_bounds;
    DPoint m_maskOffset;
    IRect m_maskBounds;
    DataStorage::DataChannel::shared_ptr_t m_mask;
    KeptFileRecord m_maskFileRecord;
    KeptFileRecord m_blocksFileRecord;
    DocPathPtr m_vectorMask;
    CombinerPtr m_combiner;
    DataStorage::ChannelSet m_channels = 0;
    CombinerFilterPtr m_combinerFilter;
    std::vector<LayerEffect::ptr_t> m_effects;
    ThumbnailList m_thumbnails;
    ThumbnailList m_maskThumbnails;
};

} // namespace Pelor::Document
