#pragma once

// "Blend If": two tonal ranges of a layer, one tested on the layer's own
// pixels and one on the pixels beneath, that limit where the layer covers.
// Apply scales a coverage channel in place by both ranges' weights, just
// before the layer is blended. The tested value follows the layer's colour
// channels: gray, Lab lightness, RGB luminosity or the CMYK composite; any
// other set leaves the coverage as it is. Filters are shared by reference
// count and copied before a change under another holder.

#include "app/Geometry.h"
#include "datastorage/core/RefCounted.h"
#include "document/combiner/BlendIf.h"

#include <QObject>

namespace Pelor {
class SettingsGroupRW;
}

namespace Pelor::DataStorage {
class DataChannel;
class PixelPlane;
class Region;
} // namespace Pelor::DataStorage

namespace Pelor::Document {

class LayerCombinerFilter : public QObject, public RefCounted<MultiThreadedLocks> {
public:
    using ptr_t = SharedPtr<LayerCombinerFilter>;

    // Both ranges (0, 0, 255, 255).
    LayerCombinerFilter();
    // No parent, reference count 0, both ranges copied.
    LayerCombinerFilter(const LayerCombinerFilter& other);

    // Drops one reference; the last one deletes the filter. Out of line, as
    // for the document's shared objects (document/core/Scriptable.cpp).
    void release() const noexcept;

    // All eight range values equal.
    bool IsEqual(const LayerCombinerFilter& other) const;
    // Both ranges identity: the filter changes nothing.
    bool isIdentity() const { return ThisLayer.isIdentity() && UnderlyingLayer.isIdentity(); }

    // The sub-group "CombinerFilter" with "ThisLayer" and "UnderlyingLayer".
    void WriteParams(SettingsGroupRW& group) const;

    // coverage x weight(ThisLayer at layer) x weight(UnderlyingLayer at
    // underlying), over the region; each pass rounds on its own and an
    // identity range skips its pass. Offsets are relative to the coverage
    // (null for (0, 0)). A pass whose planes lack a tested channel or hold
    // it in another element type than the coverage is skipped (logged).
    void Apply(DataStorage::DataChannel& coverage, const DataStorage::Region& region,
               const DataStorage::PixelPlane& layer, const IPoint* layerOffset,
               const DataStorage::PixelPlane& underlying, const IPoint* underlyingOffset) const;

    BlendIfRange ThisLayer;
    BlendIfRange UnderlyingLayer;
};

// Writes "MinBeg", "MinEnd", "MaxBeg", "MaxEnd" as integers.
void WriteBlendIfRange(SettingsGroupRW& group, const BlendIfRange& range);

} // namespace Pelor::Document
