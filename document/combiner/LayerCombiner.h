#pragma once

// How one layer, layer effect or post-processing result is composited onto
// what lies beneath it: a blend-mode id, an opacity, a fill opacity and the
// blend function that the mode selects. Combiners are shared through
// SharedPtr handles between copies of a layer or document state; a holder
// detaches its handle (SharedPtr::Detach) before it calls a setter, so a
// shared combiner is never changed in place.
//
// The blend function always equals GetBlendFunction(mode): Pass Through (1)
// has none, and every id without a function of its own (in the catalogue or
// not) has CmbFn_Normal.
//
// Opacities: the setters clamp to 0..1 and store NaN as 0; ReadParams does
// the same with what it reads, and a value that is not finite there reads
// as the default 1. Blend computes with its effective opacity clamped the
// same way.
//
// The static table GetBlendFunction(id) also serves callers that blend
// without a combiner object (the post-processing adjust step, the scene
// graph's direct calls); they do not ask for id 1.

#include "app/Geometry.h"
#include "document/combiner/BlendFunction.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "document/core/Scriptable.h"

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Pelor

namespace Pelor::Document {

class LayerCombiner : public Scriptable {
    Q_OBJECT
public:
    using BlendFunction = Pelor::Document::BlendFunction;
    using ptr_t = SharedPtr<LayerCombiner>;

    // Normal, opacity 1, fill opacity 1.
    LayerCombiner();
    // A new serial number and the other's object name; the four fields copied.
    LayerCombiner(const LayerCombiner& other);
    ~LayerCombiner() override = default;

    // A copy made by the copy constructor, reference count 0.
    LayerCombiner* Clone() const override { return new LayerCombiner(*this); }
    // The blend properties panel of the owning layer, without a parent.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;

    // Equal modes and opacities (floats compared as floats); serial number
    // and object name are not compared.
    bool IsEqual(const LayerCombiner& other) const;

    int Mode() const { return m_mode; }
    float Opacity() const { return m_opacity; }
    float FillOpacity() const { return m_fillOpacity; }
    // The function of the current mode; null in Pass Through.
    BlendFunction GetBlendFunction() const { return m_blendFunction; }

    // The function of a mode id: null for 1 (Pass Through), CmbFn_Normal for
    // ids below 1, above 54 and without a mode of their own.
    static BlendFunction GetBlendFunction(int id);

    // Clamped to 0..1; NaN stores 0.
    void SetOpacity(float value);
    void SetFillOpacity(float value);
    // Any id; the blend function follows. An equal id changes nothing.
    void SetMode(int id);

    // The sub-group "Combiner" with "Mode" (the catalogue key of the mode,
    // empty for an id outside the catalogue), "OpacityCoeff" and
    // "FillOpacity".
    void WriteParams(SettingsGroupRW& group) const override;
    // The sub-group "Combiner": a missing or unknown "Mode" reads as Normal, a
    // missing opacity as 1.
    void ReadParams(const SettingsGroupRO& group) override;

    // Composites the source onto dst in place over the region through the
    // blend function, dst serving also as the backdrop with its own alpha
    // (id 13) as the backdrop alpha. The effective opacity is opacity x (this
    // combiner's opacity when applyCombinerOpacity is set, else 1), clamped
    // to 0..1 with NaN as 0. Nothing happens in Pass Through or when the
    // effective opacity is 0. The source colour is read at sourceOffset (null
    // for (0, 0)), the source alpha there too when alphaAtSourceOffset is
    // set, else at (0, 0). The fill opacity is not read here: callers that
    // want it pass it as the opacity.
    virtual void Blend(DataStorage::PixelPlane& dst, const DataStorage::Region& region,
                       const DataStorage::ChannelSet* channels, const DataStorage::PixelPlane& source,
                       const DataStorage::DataChannel* sourceAlpha, float opacity, const IPoint* sourceOffset,
                       bool alphaAtSourceOffset, BlendBuffers* buffers, bool applyCombinerOpacity) const;

private:
    float m_opacity = 1.0f;
    float m_fillOpacity = 1.0f;
    int m_mode = BlendMode::Normal;
    BlendFunction m_blendFunction = &CmbFn_Normal;
};

} // namespace Pelor::Document
