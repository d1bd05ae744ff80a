#pragma once

// The outer glow: a soft halo of one colour around the opaque parts of a
// layer, from its coverage spread, blurred and shaped by the contour with a
// range. It knocks the layer out.

#include "cmm/values/ColorExchange.h"
#include "document/effects/EffectContour.h"
#include "document/effects/LayerEffect.h"

namespace Pelor::Document {

class OuterGlow : public LayerEffect {
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Outer Glow")
public:
    struct EffectParams {
        // Normal at 35 %.
        LayerCombiner::ptr_t combiner;
        DataStorage::ColorExchange color;
        int spread = 0;
        int range = 50;
        int size = 7;
        EffectContour contour;

        EffectParams();
        bool IsEqual(const EffectParams& other) const;
        // Sizes and percentages within the panel ranges.
        void Clamp();
    };

    OuterGlow() = default;
    OuterGlow(const OuterGlow& other) : LayerEffect(other), params(other.params) {}

    OuterGlow* Clone() const override { return new OuterGlow(*this); }
    // Its options panel, for the layer (the owner) that holds it.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // Missing keys take the defaults; values are clamped to the panel ranges.
    void ReadParams(const SettingsGroupRO& group) override;

    int Placement() const override { return Outside; }
    int EffectType() const override { return OuterGlowType; }
    // The glow knocks out: it is drawn in the pass of outside effects that
    // do, after a drop shadow that does not and in list order with one that
    // does, so that a shadow lies under the glow.
    bool LayerKnocksOut() const override { return true; }
    bool IsEqual(const QObject* other) const override;
    void Scale(float factor) override;
    void ExpandRegion(const IRect& clip, DataStorage::ChannelSet channels,
                      DataStorage::ChannelRegions& request) const override;
    IRect EffectBounds(const IRect& outputRect, float zoom) const override;
    void Render(DataStorage::ChannelRegions& request, const DataStorage::DataChannel& layerAlpha,
                DataStorage::PixelPlane& target, IRect& bounds, int* cancel, float zoom,
                Buffers* buffers) const override;
    LayerCombiner::ptr_t GetCombiner() const override { return params.combiner; }
    LayerCombiner::ptr_t* CombinerRW() override { return &params.combiner; }

    EffectParams params;

private:
    EffectParams ParamsAt(float zoom) const;
};

} // namespace Pelor::Document
