#pragma once

// The emboss family: emboss (relief centred on the layer's edge), bevel
// (inside it) and scarf (outside it). From the layer's coverage a height
// field is built (the signed distance to the edge within the relief width),
// its smoothed gradient is lit by a directional light, and the lit and the
// unlit faces become two coverages: the highlight, composited through the
// first combiner, and the shadow, through the second. The effect plane
// carries the highlight in its colour channels and Alpha, the shadow's
// colour in channels 18 and up and its coverage in channel 16.
//
// Two forms of the relief come from PSD files and are kept for them: the
// style (a pillow emboss, whose outer half is sunk, so that the edge is a
// groove, or a stroke emboss, meant for the band of a stroke effect and
// drawn as an emboss of the layer's edge) and the technique (smooth,
// chisel hard, drawn without smoothing the height field's gradient beyond
// its least, and chisel soft, drawn as smooth).
//
// Stored form: the sub-group named after the class with the highlight
// combiner's keys, the shadow combiner's keys in the sub-group
// "ShadowCombiner", the colours and the scalar keys. Older stored groups
// without "ShadowCombiner" held one set of combiner keys for both; they are
// still read, and "HighlightOpacity" and "ShadowOpacity" (percent) still set
// the opacities.

#include "cmm/values/ColorExchange.h"
#include "document/effects/EffectContour.h"
#include "document/effects/LayerEffect.h"

namespace Pelor::Document {

class BaseEmboss : public LayerEffect {
    Q_OBJECT
public:
    struct EffectParams {
        LayerCombiner::ptr_t highlightCombiner;
        LayerCombiner::ptr_t shadowCombiner;
        DataStorage::ColorExchange highlightColor;
        DataStorage::ColorExchange shadowColor;
        bool isUp = true;
        int size = 8;
        int smooth = 3;
        int angle = 35;
        int altitude = 6;
        int depth = 29;
        int border = 50;
        int position = 1;
        // The style beyond the kind's own (an emboss's): 0 none, 1 pillow
        // emboss, 2 stroke emboss.
        int style = 0;
        // 0 smooth, 1 chisel hard, 2 chisel soft.
        int technique = 0;
        // Stored and compared only.
        int gradient = 15;
        // Stored, compared and edited only.
        EffectContour contour;

        // The emboss defaults.
        EffectParams();
        bool IsEqual(const EffectParams& other) const;
        // size 1..250, smooth 0..50, altitude 0..90, depth 1..150, border
        // 1..99, position 0..2, style and technique 0..2.
        void Clamp();
        // size + smooth + the gradient radius + 1.
        int Reach() const;
    };

    BaseEmboss() = default;
    BaseEmboss(const BaseEmboss& other) : LayerEffect(other), params(other.params) {}

    // Its options panel, for the layer (the owner) that holds it.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // Missing keys take the class's defaults; values are clamped to the
    // panel ranges.
    void ReadParams(const SettingsGroupRO& group) override;

    int Placement() const override { return EmbossFamily; }
    int EdgePosition() const override { return params.position; }
    // Any member of the family with an equal record.
    bool IsEqual(const QObject* other) const override;
    void Scale(float factor) override;
    void ExpandRegion(const IRect& clip, DataStorage::ChannelSet channels,
                      DataStorage::ChannelRegions& request) const override;
    IRect EffectBounds(const IRect& outputRect, float zoom) const override;
    void Render(DataStorage::ChannelRegions& request, const DataStorage::DataChannel& layerAlpha,
                DataStorage::PixelPlane& target, IRect& bounds, int* cancel, float zoom,
                Buffers* buffers) const override;
    LayerCombiner::ptr_t GetCombiner() const override { return params.highlightCombiner; }
    LayerCombiner::ptr_t* CombinerRW() override { return &params.highlightCombiner; }
    LayerCombiner::ptr_t GetCombiner2() const override { return params.shadowCombiner; }

    // A new record with the class's defaults.
    virtual EffectParams ResetToDefaults() const { return EffectParams(); }
    virtual QString Name() const = 0;

    EffectParams params;

protected:
    // Starts from the emboss defaults and sets the position, both opacities,
    // the size and the light.
    static EffectParams FamilyDefaults(int position, float opacity, int size, int angle, int altitude, int depth);

private:
    EffectParams ParamsAt(float zoom) const;
};

class Emboss : public BaseEmboss {
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Emboss")
public:
    Emboss() = default;
    Emboss* Clone() const override { return new Emboss(*this); }
    int EffectType() const override { return EmbossType; }
    QString Name() const override { return QStringLiteral("Emboss"); }
};

class Bevel : public BaseEmboss {
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Bevel")
public:
    Bevel() = default;
    Bevel* Clone() const override { return new Bevel(*this); }
    int EffectType() const override { return BevelType; }
    QString Name() const override { return QStringLiteral("Bevel"); }
    EffectParams ResetToDefaults() const override { return FamilyDefaults(0, 0.8f, 10, 135, 20, 30); }
};

class Scarf : public BaseEmboss {
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Scarf")
public:
    Scarf() = default;
    Scarf* Clone() const override { return new Scarf(*this); }
    int EffectType() const override { return ScarfType; }
    QString Name() const override { return QStringLiteral("Scarf"); }
    EffectParams ResetToDefaults() const override { return FamilyDefaults(2, 0.8f, 10, 135, 30, 50); }
};

} // namespace Pelor::Document
