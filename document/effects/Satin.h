#pragma once

// The satin: a sheen inside the layer made of the difference of two blurred
// copies of the layer's coverage moved in opposite directions, each shaped
// by the contour, optionally inverted, in one colour.

#include "cmm/values/ColorExchange.h"
#include "document/effects/EffectContour.h"
#include "document/effects/LayerEffect.h"

namespace Pelor::Document {

class Satin : public LayerEffect {
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Satin")
public:
    struct EffectParams {
        // Normal at 60 %.
        LayerCombiner::ptr_t combiner;
        DataStorage::ColorExchange color;
        int distance = 25;
        int angle = 135;
        int size = 25;
        bool invert = false;
        EffectContour contour;

        EffectParams();
        bool IsEqual(const EffectParams& other) const;
        // distance 0..3000, size 0..250.
        void Clamp();
    };

    Satin() = default;
    Satin(const Satin& other) : LayerEffect(other), params(other.params) {}

    Satin* Clone() const override { return new Satin(*this); }
    // Its options panel, for the layer (the owner) that holds it.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // Missing keys take the defaults; sizes are clamped to the panel ranges.
    void ReadParams(const SettingsGroupRO& group) override;

    int Placement() const override { return Inside; }
    int EffectType() const override { return SatinType; }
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
