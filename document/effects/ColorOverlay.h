#pragma once

// The colour overlay: one colour over the whole layer, shown inside the
// layer's shape through the effect's own combiner. It reads no layer pixels
// and needs no extra area.

#include "cmm/values/ColorExchange.h"
#include "document/effects/LayerEffect.h"

namespace Pelor::Document {

class ColorOverlay : public LayerEffect {
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Color Overlay")
public:
    struct EffectParams {
        // Normal at 100 %.
        LayerCombiner::ptr_t combiner;
        // Red.
        DataStorage::ColorExchange color;

        EffectParams();
        bool IsEqual(const EffectParams& other) const;
    };

    ColorOverlay() = default;
    ColorOverlay(const ColorOverlay& other) : LayerEffect(other), params(other.params) {}

    ColorOverlay* Clone() const override { return new ColorOverlay(*this); }
    // Its options panel, for the layer (the owner) that holds it.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // Detaches the combiner before reading into it.
    void ReadParams(const SettingsGroupRO& group) override;

    int Placement() const override { return Inside; }
    int EffectType() const override { return ColorOverlayType; }
    bool IsEqual(const QObject* other) const override;
    void Scale(float) override {}
    void Render(DataStorage::ChannelRegions& request, const DataStorage::DataChannel& layerAlpha,
                DataStorage::PixelPlane& target, IRect& bounds, int* cancel, float zoom,
                Buffers* buffers) const override;
    LayerCombiner::ptr_t GetCombiner() const override { return params.combiner; }
    LayerCombiner::ptr_t* CombinerRW() override { return &params.combiner; }

    EffectParams params;
};

} // namespace Pelor::Document
