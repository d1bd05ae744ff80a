#pragma once

// The inner glow: the inside of a layer's shape lit along its edges, from
// its coverage choked, blurred, inverted and shaped by the contour with a
// range; the scene graph shows it inside the layer's shape.

#include "cmm/values/ColorExchange.h"
#include "document/effects/EffectContour.h"
#include "document/effects/LayerEffect.h"

namespace Pelor::Document {

class InnerGlow : public LayerEffect {
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Inner Glow")
public:
    struct EffectParams {
        // Normal at 35 %.
        LayerCombiner::ptr_t combiner;
        DataStorage::ColorExchange color;
        int choke = 0;
        int range = 50;
        int size = 7;
        EffectContour contour;

        EffectParams();
        bool IsEqual(const EffectParams& other) const;
        // Sizes and percentages within the panel ranges.
        void Clamp();
    };

    InnerGlow() = default;
    InnerGlow(const InnerGlow& other) : LayerEffect(other), params(other.params) {}

    InnerGlow* Clone() const override { return new InnerGlow(*this); }
    // Its options panel, for the layer (the owner) that holds it.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // Missing keys take the defaults; values are clamped to the panel ranges.
    void ReadParams(const SettingsGroupRO& group) override;

    int Placement() const override { return Inside; }
    int EffectType() const override { return InnerGlowType; }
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
