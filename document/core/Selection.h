#pragma once

// One mask of the document: an alpha channel, the mask of a layer or the mask
// of a smart filter. The mask is a one-channel DataChannel placed with its
// top-left sample at a document offset; the object caches the rectangle of
// the mask's non-zero samples and keeps the mask's thumbnails.
//
// Flags (the default is 0x0a):
//  - bit 0 (0x01) a flag stored with the selection in files;
//  - bit 1 (0x02) the bounds are known to be empty;
//  - bit 2 (0x04) the cached bounds are stale;
//  - bit 3 (0x08) the mask needs fitting to the document, set whenever the
//    mask or the offset changes;
//  - bit 4 (0x10) the fitting clips the mask to the document.
// The fitting itself (which clears bits 3 and 4) is FitMask
// (document/core/MaskFitting.h).
//
// Sharing: copies share the mask channel and copy the thumbnail list; a
// selection held by more than one SharedPtr is detached before it changes.
// GetBounds and GetThumbnail update caches inside the object, so they are
// called only by the owner of the object (the GUI thread), never on a copy
// that the work or thumbnail thread also reads.

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "document/core/LayerXForm.h"
#include "document/core/Scriptable.h"
#include "document/core/ThumbnailList.h"

#include <QImage>
#include <QString>

#include <cstdint>

namespace Pelor::Document {

class Selection : public Scriptable {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<Selection>;
    using Channel = DataStorage::DataChannel;

    enum Flag : uint32_t {
        StoredFlag = 0x01,
        BoundsEmpty = 0x02,
        BoundsStale = 0x04,
        NeedsFitting = 0x08,
        FittingClips = 0x10,
    };
    static constexpr uint32_t kDefaultFlags = BoundsEmpty | NeedsFitting;

    // No mask, offset (0, 0), bounds (0, 0, 0, 0), flags 0x0a, object name
    // "Selection".
    Selection();
    // Copies id, name, flags, offset, bounds and the thumbnail list; shares
    // the mask channel.
    Selection(const Selection& other);

    Selection* Clone() const override { return new Selection(*this); }

    void SetId(uint32_t id) { m_id = id; }
    uint32_t Id() const { return m_id; }
    void SetName(const QString& name) { m_name = name; }
    const QString& Name() const { return m_name; }

    uint32_t Flags() const { return m_flags; }
    // Bit 0 of the flags becomes `bit` (any non-zero value sets it); the
    // other bits stay.
    void SetStoredFlag(int bit);
    bool StoredFlagSet() const { return (m_flags & StoredFlag) != 0; }

    const DPoint& Offset() const { return m_offset; }
    // Nothing when both coordinates equal the offset exactly; otherwise the
    // offset is replaced and the bounds become stale and the mask in need of
    // fitting.
    void SetOffset(const DPoint& offset);
    // Nothing when the floors of the current coordinates are the point;
    // otherwise as above. Coordinates beyond the int range count as the
    // nearest int, NaN as 0.
    void SetOffset(const IPoint& offset);

    // Marks the bounds stale and the mask in need of fitting.
    void Invalidate();

    // Takes the channel (marking bounds stale and fitting needed); a channel
    // without a positive width and height is dropped, leaving no mask.
    void SetMask(const Channel::shared_ptr_t& mask);
    // The mask; null for an empty selection, never a channel of zero width or
    // height.
    const Channel::shared_ptr_t& GetMask() const { return m_mask; }

    // The rectangle of the mask's non-zero samples in mask coordinates,
    // searched again only when it is stale. No mask gives (0, 0, 0, 0); a
    // mask of zeros gives the empty rectangle of the search (corners
    // exchanged), so callers test the result with isEmpty.
    IRect GetBounds();
    // Stores the rectangle; with valid it is trusted from then on (bits 1 and
    // 2 cleared), as file readers do with stored bounds.
    void SetBounds(const IRect& bounds, bool valid);

    // The identity record, framed on the mask's size at the offset when there
    // is a mask.
    LayerXForm GetXForm() const;

    // The fitting's install step: mask, offset and trusted bounds at once,
    // with bits 3 and 4 (fitting needed, clip) cleared.
    void SetFitted(const Channel::shared_ptr_t& mask, const DPoint& offset, const IRect& bounds);
    // Bits 3 and 4 cleared; returns whether bit 4 (clip) was set.
    bool TakeFittingMarks();

    // The thumbnail list of the mask (see ThumbnailList).
    void SetThumbnail(const QImage& image, const QString& key) { m_thumbnails.Set(image, key); }
    bool GetThumbnail(QImage& out, int size) { return m_thumbnails.Get(out, size); }
    QString ThumbnailKey() const { return m_thumbnails.Key(); }
    const ThumbnailList& Thumbnails() const { return m_thumbnails; }
    ThumbnailList& ThumbnailsRW() { return m_thumbnails; }

private:
    void markChanged() { m_flags |= BoundsStale | NeedsFitting; }

    uint32_t m_id = 0;
    QString m_name;
    uint32_t m_flags = kDefaultFlags;
    DPoint m_offset;
    IRect m_bounds;
    Channel::shared_ptr_t m_mask;
    ThumbnailList m_thumbnails;
};

} // namespace Pelor::Document
