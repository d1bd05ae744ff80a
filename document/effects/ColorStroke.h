#pragma once

// The colour stroke: a band of one colour along the edge of the layer's
// shape, inside it, centred on it or outside it. Distances are Euclidean,
// measured from sub-pixel edge points estimated from the partly transparent
// edge pixels by bounded scans around each edge pixel; the band's edge is
// anti-aliased over one pixel and the smoothing softens it with a blur.

#include "cmm/values/ColorExchange.h"
#include "document/effects/LayerEffect.h"

namespace Pelor::Document {

class ColorStroke : public LayerEffect {
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Color Stroke")
public:
    enum ePosition { InnerPosition = 0, CentrePosition = 1, OuterPosition = 2 };

    struct EffectParams {
        // Normal at 100 %.
        LayerCombiner::ptr_t combiner;
        // Opaque black.
        DataStorage::ColorExchange color;
        int size = 3;
        int smooth = 0;
        int position = CentrePosition;
        // Kept with the record and never read; 1 in a new stroke.
        int reserved = 1;

        EffectParams();
        bool IsEqual(const EffectParams& other) const;
        // size 1..250, smooth 0..50, position 0..2.
        void Clamp();
        // The band's reach round(size f + 0.5) (f 0.5 at the centre, else 1)
        // and margin reach + smooth + 2.
        int Reach() const;
        int Margin() const { return Reach() + smooth + 2; }
    };

    ColorStroke() = default;
    ColorStroke(const ColorStroke& other) : LayerEffect(other), params(other.params) {}

    ColorStroke* Clone() const override { return new ColorStroke(*this); }
    // Its options panel, for the layer (the owner) that holds it.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // Missing keys take the defaults; values are clamped to the panel ranges.
    void ReadParams(const SettingsGroupRO& group) override;

    int Placement() const override { return Inside; }
    int EffectType() const override { return ColorStrokeType; }
    int EdgePosition() const override { return params.position; }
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

// Lowers the squared distances (to the seed at (x + ox, y + oy)) along one
// run or over one quadrant from (x, y) towards (xEnd, yEnd) in a buffer of
// rows bw long; edge pixels (flag 4) stop it, a distance beyond the limit ends
// a run or a quadrant's column after its update. Distances are taken from the
// offsets i - x, j - y, so they are the same wherever the buffer starts.
void PropagateEdgeDistance(float* dist, const uint8_t* flags, int x, int y, int bw, int xEnd, float ox, float oy,
                           float limit, int yEnd);

} // namespace Pelor::Document
