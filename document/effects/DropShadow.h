#pragma once

// The drop shadow: a soft copy of the layer's coverage in one colour, drawn
// beneath the layer and moved away from the light. Its edge is hardened by
// the spread, softened over the rest of the size and shaped by the contour.

#include "cmm/values/ColorExchange.h"
#include "document/effects/EffectContour.h"
#include "document/effects/LayerEffect.h"

namespace Pelor::Document {

class DropShadow : public LayerEffect {
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Drop Shadow")
public:
    struct EffectParams {
        // Multiply at 65 %.
        LayerCombiner::ptr_t combiner;
        DataStorage::ColorExchange color;
        int distance = 15;
        int angle = 135;
        int spread = 5;
        int size = 20;
        bool layerKnocks = true;
        EffectContour contour;

        EffectParams();
        bool IsEqual(const EffectParams& other) const;
        // distance 0..3000, spread 0..100, size 0..250.
        void Clamp();
    };

    DropShadow() = default;
    DropShadow(const DropShadow& other) : LayerEffect(other), params(other.params) {}

    DropShadow* Clone() const override { return new DropShadow(*this); }
    // Its options panel, for the layer (the owner) that holds it.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // Missing keys take the defaults; sizes are clamped to the panel ranges.
    void ReadParams(const SettingsGroupRO& group) override;

    int Placement() const override { return Outside; }
    int EffectType() const override { return DropShadowType; }
    bool IsEqual(const QObject* other) const override;
    void Scale(float factor) override;
    bool LayerKnocksOut() const override { return params.layerKnocks; }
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
    // The parameters scaled for the zoom and clamped.
    EffectParams ParamsAt(float zoom) const;
};

} // namespace Pelor::Document
