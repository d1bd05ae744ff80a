#pragma once

// The inner shadow: the shadow of the layer's surroundings cast into the
// layer, as if its shape were cut into the surface. The layer's coverage is
// choked, blurred, inverted, shaped by the contour and moved away from the
// light; the scene graph shows it inside the layer's shape.

#include "cmm/values/ColorExchange.h"
#include "document/effects/EffectContour.h"
#include "document/effects/LayerEffect.h"

namespace Pelor::Document {

class InnerShadow : public LayerEffect {
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Inner Shadow")
public:
    struct EffectParams {
        // Multiply at 50 %.
        LayerCombiner::ptr_t combiner;
        DataStorage::ColorExchange color;
        int distance = 10;
        int angle = 135;
        int choke = 5;
        int size = 10;
        EffectContour contour;

        EffectParams();
        bool IsEqual(const EffectParams& other) const;
        // Sizes and percentages within the panel ranges.
        void Clamp();
    };

    InnerShadow() = default;
    InnerShadow(const InnerShadow& other) : LayerEffect(other), params(other.params) {}

    InnerShadow* Clone() const override { return new InnerShadow(*this); }
    // Its options panel, for the layer (the owner) that holds it.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // Missing keys take the defaults; values are clamped to the panel ranges.
    void ReadParams(const SettingsGroupRO& group) override;

    int Placement() const override { return Inside; }
    int EffectType() const override { return InnerShadowType; }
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
