/*
 * Holds a mask with its offset and a lazily computed bounds rectangle, steered by flag bits.
 * Changes to mask or offset only set marks; GetBounds does the search when asked, and SetFitted
 * installs a finished result without setting the marks again.
 */
#include "document/core/Selection.h"

#include "app/DGeometry.h"
#include "datastorage/planes/ContentBounds.h"

namespace Pelor::Document {

Selection::Selection()
{
    setObjectName(QStringLiteral("Selection"));
}

Selection::Selection(const Selection& other)
    : Scriptable(other), m_id(other.m_id), m_name(other.m_name), m_flags(other.m_flags), m_offset(other.m_offset),
      m_bounds(other.m_bounds), m_mask(other.m_mask), m_thumbnails(other.m_thumbnails)
{
}

void Selection::SetStoredFlag(int bit)
{
    // Flags 0x0a become 0x0b for any non-zero bit value and return to 0x0a for zero.
    m_flags = (m_flags & ~uint32_t(StoredFlag)) | (bit != 0 ? uint32_t(StoredFlag) : 0u);
}

void Selection::SetOffset(const DPoint& offset)
{
    if (offset.x == m_offset.x && offset.y == m_offset.y)
        return;
    m_offset = offset;
    markChanged();
}

void Selection::SetOffset(const IPoint& offset)
{
    // An offset of (3.7, -0.2) already matches the point (3, -1) and keeps its fractions; the
    // point (3, 0) replaces it.
    if (floorToInt(m_offset.x) == offset.x && floorToInt(m_offset.y) == offset.y)
        return;
    m_offset = DPoint(offset.x, offset.y);
    markChanged();
}

void Selection::Invalidate()
{
    markChanged();
}

void Selection::SetMask(const Channel::shared_ptr_t& mask)
{
    markChanged();
    m_mask = mask;
    if (m_mask && (m_mask->width() <= 0 || m_mask->height() <= 0))
        m_mask.reset();
}

IRect Selection::GetBounds()
{
    // On a new object SetMask turns flags 0x0a into 0x0e; the search below then leaves 0x08, so
    // the next call returns the cached rectangle while fitting is still due.
    if ((m_flags & (BoundsEmpty | BoundsStale)) == 0)
        return m_bounds;
    if (m_mask && m_mask->width() > 0 && m_mask->height() > 0) {
        m_bounds = DataStorage::contentBounds(*m_mask, m_mask->rect());
        m_flags &= ~uint32_t(BoundsEmpty | BoundsStale);
        return m_bounds;
    }
    // Without a mask the bounds are known to be empty, whatever rectangle was
    // stored before.
    m_flags = (m_flags & ~uint32_t(BoundsEmpty | BoundsStale)) | BoundsEmpty;
    m_bounds = IRect();
    return m_bounds;
}

LayerXForm Selection::GetXForm() const
{
    LayerXForm x;
    if (m_mask && m_mask->width() > 0 && m_mask->height() > 0)
        x.SetFrame(m_offset, DPoint(m_mask->width(), m_mask->height()));
    return x;
}

void Selection::SetFitted(const Channel::shared_ptr_t& mask, const DPoint& offset, const IRect& bounds)
{
    m_mask = mask && mask->width() > 0 && mask->height() > 0 ? mask : Channel::shared_ptr_t();
    m_offset = offset;
    m_bounds = bounds;
    m_flags &= ~uint32_t(BoundsEmpty | BoundsStale | NeedsFitting | FittingClips);
}

bool Selection::TakeFittingMarks()
{
    // Read before the next line clears the bit.
    const bool clip = (m_flags & FittingClips) != 0;
    m_flags &= ~uint32_t(NeedsFitting | FittingClips);
    return clip;
}

void Selection::SetBounds(const IRect& bounds, bool valid)
{
    m_bounds = bounds;
    // Without valid the flags stay, so if a bounds bit is set, the next GetBounds replaces this
    // rectangle.
    if (valid)
        m_flags &= ~uint32_t(BoundsEmpty | BoundsStale);
}

} // namespace Pelor::Document
