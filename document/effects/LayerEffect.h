#pragma once

// The base of the layer effects (shadows, glows, overlays, strokes, the
// emboss family): a shared document object with an on/off switch, a type id
// that fixes its order and where it is drawn relative to the layer's own
// pixels, and the protocol through which the scene graph asks it for the
// area it reads and changes and for its pixels. A layer holds its effects in
// order; they are shared between document versions and detached before a
// change. Rendering reads the effect and never changes it.

#include "app/Geometry.h"
#include "datastorage/core/ElementTypes.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/Scriptable.h"

namespace Pelor::DataStorage {
class ChannelRegions;
class DataChannel;
class PixelPlane;
template <class Plane>
class tBufferMgr;
} // namespace Pelor::DataStorage

namespace Pelor::Document {

class LayerEffect : public Scriptable {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<LayerEffect, CloneViaClone>;
    using Buffers = DataStorage::tBufferMgr<DataStorage::PixelPlane>;

    // Where the effect is drawn: outside the layer's coverage, inside it, or
    // both sides of its edge (the emboss family).
    enum ePlacement { Outside = 0, Inside = 1, EmbossFamily = 2 };
    // Counting "every placement" (Layer::CountEffects).
    static constexpr int kAllPlacements = 3;

    // The type ids.
    enum eType {
        EmbossType = 0,
        ColorOverlayType = 1,
        DropShadowType = 2,
        InnerShadowType = 3,
        SatinType = 4,
        OuterGlowType = 5,
        InnerGlowType = 6,
        ColorStrokeType = 7,
        BevelType = 8,
        ScarfType = 9,
    };

    LayerEffect() = default;
    LayerEffect(const LayerEffect& other) : Scriptable(other), disabled(other.disabled) {}

    LayerEffect* Clone() const override = 0;
    // "Disabled" in the group the effect class opened for itself.
    void WriteParams(SettingsGroupRW& group) const override;
    // "Disabled", false when missing.
    void ReadParams(const SettingsGroupRO& group) override;

    virtual int Placement() const = 0;
    virtual int EffectType() const = 0;
    // Where a stroke or bevel lies on the layer's edge; 3 for the others.
    virtual int EdgePosition() const { return 3; }
    // An effect of the same class with equal parameters; the base: true.
    virtual bool IsEqual(const QObject* other) const;
    // Multiplies the size-like parameters in place.
    virtual void Scale(float factor) = 0;
    virtual bool LayerKnocksOut() const { return false; }
    // Adds to request, under channels and clipped to clip, the area of the
    // effect's output that the layer areas already in request change. The
    // base adds nothing.
    virtual void ExpandRegion(const IRect& clip, DataStorage::ChannelSet channels,
                              DataStorage::ChannelRegions& request) const;
    // The layer pixels the effect reads to produce outputRect at a level of
    // the zoom; the base: outputRect.
    virtual IRect EffectBounds(const IRect& outputRect, float zoom) const;
    // Draws the effect's colour and coverage into target over the request:
    // layerAlpha is the layer's coverage at the level, bounds the layer's
    // content rectangle there (enlarged by what the effect paints outside
    // it), cancel stops the work when it points to a non-zero int, zoom is
    // 1 / 2^level. The base draws nothing.
    virtual void Render(DataStorage::ChannelRegions& request, const DataStorage::DataChannel& layerAlpha,
                        DataStorage::PixelPlane& target, IRect& bounds, int* cancel, float zoom,
                        Buffers* buffers) const;
    virtual LayerCombiner::ptr_t GetCombiner() const = 0;
    virtual LayerCombiner::ptr_t* CombinerRW() = 0;
    // A second combiner (the emboss family's shadow part); the base: none.
    virtual LayerCombiner::ptr_t GetCombiner2() const { return {}; }

    void SetDisabled(bool off) { disabled = off; }

    // The order of a type within its placement list (smaller first); -1 for
    // ids outside 0..11.
    static int OrderOf(int type);
    // Whether a layer may carry several effects of the type in one record
    // (1, 2, 3, 7 and 10).
    static bool IsMultiInstanceType(int type);

    bool disabled = false;
};

} // namespace Pelor::Document
