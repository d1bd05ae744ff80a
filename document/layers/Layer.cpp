/*
 * Holds the state that the layer kinds share and keeps its cached rectangles in step with the
 * pixels. Setters that move the content or replace the mask mark the caches stale, and GetBounds
 * and GetMaskBounds measure again when next asked, the former through the kind's own UpdateBounds.
 * UpdateThumbnail fits a layer to its document in a fixed order: mask, profile, channel set,
 * thumbnail keys. It detaches the plane and the vector mask before changing them, because other
 * copies of the layer may hold them.
 */
#include "document/layers/Layer.h"

#include "cmm/profile/Profile.h"
#include "datastorage/planes/ContentBounds.h"
#include "document/DocumentData.h"
#include "document/core/DocPath.h"
#include "document/core/MaskFitting.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/layers/LayerVisitor.h"

#include <cmath>

namespace Pelor::Document {

namespace LayerDetail {
namespace {

IRect storedRect(const IRect& rect)
{
    return rect.isEmpty() ? IRect() : rect;
}

IPoint floorPoint(const DPoint& p)
{
    return IPoint(floorToInt(p.x), floorToInt(p.y));
}

bool hasArea(const DataStorage::DataChannel* channel)
{
    return channel && channel->width() > 0 && channel->height() > 0;
}

} // namespace
} // namespace LayerDetail

Layer::Layer() = default;

// Every member is listed by hand, so a new field must be added here as well, or a cloned or
// detached layer would start with its default value.
Layer::Layer(const Layer& other)
    : Scriptable(other), m_id(other.m_id), m_name(other.m_name), m_flags(other.m_flags), m_locks(other.m_locks),
      m_offset(other.m_offset), m_bounds(other.m_bounds), m_maskOffset(other.m_maskOffset),
      m_maskBounds(other.m_maskBounds), m_mask(other.m_mask), m_maskFileRecord(other.m_maskFileRecord),
      m_blocksFileRecord(other.m_blocksFileRecord),
      m_vectorMask(other.m_vectorMask), m_combiner(other.m_combiner),
      m_channels(other.m_channels), m_combinerFilter(other.m_combinerFilter), m_effects(other.m_effects),
      m_thumbnails(other.m_thumbnails), m_maskThumbnails(other.m_maskThumbnails)
{
}

Layer::~Layer() = default;

bool Layer::IsVisible() const
{
    return (m_flags & Visible) != 0 && !m_channels.isEmpty();
}

const DataStorage::PixelPlane::ptr_t& Layer::GetPlane() const
{
    static const DataStorage::PixelPlane::ptr_t empty(new DataStorage::PixelPlane());
    return empty;
}

void Layer::SetCombiner(const CombinerPtr& combiner)
{
    m_combiner = combiner;
}

void Layer::SetChannels(DataStorage::ChannelSet channels)
{
    m_channels = channels;
}

void Layer::SetCombinerFilter(const CombinerFilterPtr& filter)
{
    m_combinerFilter = filter;
}

Layer::ptr_t& Layer::NullLayer()
{
    static ptr_t null;
    return null;
}

Layer::ptr_t& Layer::NullLayerRW()
{
    static ptr_t null;
    return null;
}

Layer::ptr_t& Layer::FindLayer(uint32_t)
{
    return NullLayer();
}

Layer::ptr_t& Layer::FindLayerRW(uint32_t)
{
    return NullLayerRW();
}

void Layer::Accept(LayerVisitor& visitor)
{
    visitor.VisitLayer(*this);
}

LayerXForm Layer::GetXForm() const
{
    LayerXForm x;
    const DataStorage::PixelPlane::ptr_t& plane = GetPlane();
    if (plane && plane->width() > 0 && plane->height() > 0)
        x.SetFrame(m_offset, DPoint(plane->width(), plane->height()));
    return x;
}

void Layer::Offset(const DPoint&, const ISize&, DataStorage::tBufferMgr<DataStorage::PixelPlane>*) {}

void Layer::Transform(const Layer&, const LayerXForm&, const ISize&, DataStorage::tBufferMgr<DataStorage::PixelPlane>*, int,
                      DataStorage::ProgressData*)
{
}

int Layer::ColorModelOf(DataStorage::ChannelSet channels)
{
    const uint32_t c = channels.bits() & 0x1ffeu;
    if (c == 0)
        return 0;
    // The test asks whether no bit lies outside the model's own, so part of a model is enough:
    // 0x201c and 0x2004 both give 2, while 0x1e mixes two models and ends at 0.
    if ((c & ~0x1cu) == 0)
        return 2;
    if ((c & ~0xe00u) == 0)
        return 4;
    if ((c & ~0x1e0u) == 0)
        return 3;
    if (c == 0x2u)
        return 1;
    if (c == 0x1000u)
        return 5;
    return 0;
}

void Layer::setFittedMask(const DataStorage::DataChannel::shared_ptr_t& mask, const DPoint& offset, const IRect& bounds)
{
    m_mask = LayerDetail::hasArea(mask.get()) ? mask : DataStorage::DataChannel::shared_ptr_t();
    m_maskOffset = offset;
    SetMaskBounds(bounds, true);
}

void Layer::setFittedContent(const DPoint& offset, const IRect& bounds)
{
    m_offset = offset;
    SetBounds(bounds, true);
}

void Layer::UpdateThumbnail(const DocumentData& document, int flags)
{
    if ((flags & 0x1) && !(m_flags & MaskNotFitted))
        return;
    if (m_mask) {
        const bool crop = (m_flags & FitContentToDocument) != 0;
        const IRect b = GetMaskBounds();
        const DPoint floored(std::floor(m_maskOffset.x), std::floor(m_maskOffset.y));
        DataStorage::DataChannel::shared_ptr_t fitted;
        DPoint offset;
        IRect placed;
        if (FitMaskChannel(*m_mask, b, floored, floored, crop, document.Size(), fitted, offset, placed))
            setFittedMask(fitted, offset, placed);
    }
    m_flags &= ~uint32_t(MaskNotFitted);
    if (flags & 0x1)
        return;

    if (DataStorage::PixelPlane::ptr_t* slot = planeSlotForWrite()) {
        DataStorage::PixelPlane::ptr_t& plane = *slot;
        const CMM::cProfile::ptr_t& profile = document.Profile();
        if (plane && !plane->profile() && plane->channelCount() > 0 && profile && plane->isProfileSuitable(profile)) {
            // The plane may be shared with other versions of the layer, so it is detached before
            // the profile is set; plane refers to the slot and names the copy from then on.
            plane.Detach();
            plane->setProfile(profile);
        }
    }

    const uint32_t old = m_channels.bits();
    const int m = ColorModelOf(document.Channels());
    const int n = ColorModelOf(m_channels);
    const bool hasColour = (old & 0x1ffeu) != 0;
    uint32_t set = old;
    // A set of one known model is replaced only when the document's model differs, so a layer with
    // a single RGB channel keeps it in an RGB document. A mix that fits no model takes the
    // document's set. A set without colour is kept if it holds just alpha and mask bits, or if the
    // document has no model either.
    if (hasColour && n != 0) {
        if (n != m)
            set = document.Channels().bits();
    } else if (!(!hasColour && m == 0) && (old & ~uint32_t(0x2000u | 0x4000u | 0x20000u)) != 0) {
        set = document.Channels().bits();
    }
    // Whether the mask and the vector mask are on is the layer's own, never
    // the document's channels' (a document whose channels carry the mask
    // bit turned a layer's mask on at every read of a layer without it, and
    // off again at the next).
    const uint32_t own = kMaskBit.bits() | kVectorMaskBit.bits();
    set = (set & ~own) | (old & own);
    if (!m_mask)
        set &= ~kMaskBit.bits();
    if (!m_vectorMask)
        set &= ~kVectorMaskBit.bits();
    // A layer of 0x601c with a mask, in a document of 0x1e0, first gets 0x1e0, then its own mask
    // bit back, 0x41e0, and with alpha 0x61e0.
    m_channels = set | kAlphaBit.bits();

    const bool renew = (flags & 0x2) != 0;
    for (bool ofMask : {true, false}) {
        ThumbnailList& list = thumbnailsRW(ofMask);
        if (list.IsEmpty() || (!renew && !list.Key().isEmpty()))
            continue;
        list.SetKey(DocumentData::MakeThumbnailKey(document, *this));
    }
    if (m_vectorMask && !m_vectorMask->Thumbnails().IsEmpty() &&
        (renew || m_vectorMask->Thumbnails().Key().isEmpty()))
        VectorMaskRW()->UpdateThumbnail(document, renew);
}

void Layer::SetPosition(double x, double y)
{
    // Written so that a NaN on either side counts as a change.
    if (x == m_offset.x && y == m_offset.y)
        return;
    m_offset = DPoint(x, y);
    Invalidate();
}

void Layer::SetOffset(const IPoint& offset)
{
    // The comparison drops the fraction: a layer at 10.7 asked to go to 10 does not move and keeps
    // 10.7.
    if (offset == LayerDetail::floorPoint(m_offset))
        return;
    m_offset = DPoint(offset.x, offset.y);
    Invalidate();
}

void Layer::SetMaskOffset(const IPoint& offset)
{
    if (offset == LayerDetail::floorPoint(m_maskOffset))
        return;
    m_maskOffset = DPoint(offset.x, offset.y);
    InvalidateMask();
}

void Layer::SetMask(const DataStorage::DataChannel::shared_ptr_t& mask)
{
    InvalidateMask();
    // The mask bit of m_channels stays as it was. UpdateThumbnail clears it when there is no mask
    // but never sets it, so turning a new mask on is left to SetChannels.
    m_mask = LayerDetail::hasArea(mask.get()) ? mask : DataStorage::DataChannel::shared_ptr_t();
}

void Layer::SetVectorMask(const DocPathPtr& path)
{
    m_vectorMask = path;
}

DocPath* Layer::VectorMaskRW()
{
    return m_vectorMask.Detach();
}

const IRect& Layer::GetBounds()
{
    // Both bits lead to a measurement, but they differ: BoundsStale says that the rectangle is
    // old, BoundsEmpty that there was no channel to measure or that nothing has been measured yet.
    // A channel measured as blank has neither.
    if (m_flags & (BoundsEmpty | BoundsStale))
        UpdateBounds(nullptr);
    return m_bounds;
}

void Layer::SetBounds(const IRect& bounds, bool clearStale)
{
    m_bounds = LayerDetail::storedRect(bounds);
    if (clearStale)
        m_flags &= ~(BoundsEmpty | BoundsStale);
}

void Layer::UpdateBoundsFromChannel(const DataStorage::DataChannel* channel, const IRect* dirty)
{
    using DataStorage::contentBounds;
    if (!LayerDetail::hasArea(channel)) {
        if (!(m_flags & BoundsEmpty)) {
            m_bounds = IRect();
            m_flags = (m_flags | BoundsEmpty) & ~BoundsStale;
        }
        return;
    }
    const IRect whole = channel->rect();
    // Without a usable old rectangle or a known dirty part the whole channel is scanned. The
    // shortcuts below rely on m_bounds having been right before the change.
    if (!dirty || dirty->isEmpty() || (m_flags & BoundsEmpty)) {
        SetBounds(contentBounds(*channel, whole), true);
        return;
    }
    const IRect& d = *dirty;
    if (m_bounds.isEmpty()) {
        SetBounds(contentBounds(*channel, d), true);
        return;
    }
    const IRect& b = m_bounds;
    // The outermost rows and columns of the old bounds were not touched, so the content still
    // reaches them. Bounds of 10 to 50 stay for a dirty 11 to 49, but a dirty 10 to 49 may have
    // erased column 10.
    if (d.left > b.left && d.top > b.top && d.right < b.right && d.bottom < b.bottom) {
        SetBounds(b, true);
        return;
    }
    // Content may have been erased or added at the edge, so the bounds can shrink or grow and the
    // union has to be scanned.
    if (d.intersects(b)) {
        SetBounds(contentBounds(*channel, b.united(d)), true);
        return;
    }
    // A change apart from the old bounds cannot shrink them, so scanning the dirty part is enough.
    const IRect found = contentBounds(*channel, d);
    if (found.isEmpty())
        return;
    SetBounds(b.united(found), true);
}

const IRect& Layer::GetMaskBounds()
{
    if (!(m_flags & (MaskBoundsEmpty | MaskBoundsStale)))
        return m_maskBounds;
    if (LayerDetail::hasArea(m_mask.get())) {
        SetMaskBounds(DataStorage::contentBounds(*m_mask, m_mask->rect()), true);
    } else if (!(m_flags & MaskBoundsEmpty)) {
        m_maskBounds = IRect();
        m_flags = (m_flags | MaskBoundsEmpty) & ~MaskBoundsStale;
    }
    return m_maskBounds;
}

void Layer::SetMaskBounds(const IRect& bounds, bool clearStale)
{
    m_maskBounds = LayerDetail::storedRect(bounds);
    if (clearStale)
        m_flags &= ~(MaskBoundsEmpty | MaskBoundsStale);
}

int Layer::InsertEffect(const LayerEffect::ptr_t& effect, int index)
{
    const int count = int(m_effects.size());
    if (index >= 0 && index < count) {
        m_effects.insert(m_effects.begin() + index, effect);
        return index;
    }
    m_effects.push_back(effect);
    return count;
}

int Layer::CountEffects(int placement) const
{
    int n = 0;
    // A null entry counts under kAllPlacements but under no single placement, so the counts of the
    // placements need not add up to the total.
    for (const LayerEffect::ptr_t& effect : m_effects)
        if (placement == LayerEffect::kAllPlacements || (effect && effect->Placement() == placement))
            ++n;
    return n;
}

void Layer::SetThumbnail(const QImage& image, bool ofMask, const QString& key)
{
    ThumbnailList& list = ofMask ? m_maskThumbnails : m_thumbnails;
    // The old images go first, so a layer without a mask ends with an empty list instead of
    // keeping a past mask's thumbnail.
    list.Clear();
    if (ofMask && !m_mask)
        return;
    list.Set(image, key);
}

bool Layer::GetThumbnail(QImage& out, bool ofMask, int size)
{
    if (ofMask && !m_mask) {
        out = QImage();
        return false;
    }
    return (ofMask ? m_maskThumbnails : m_thumbnails).Get(out, size);
}

QString Layer::GetThumbnailKey(bool ofMask) const
{
    return (ofMask ? m_maskThumbnails : m_thumbnails).Key();
}

} // namespace Pelor::Document
