#pragma once

// The colour stroke: a band of one colour along the edge of the layer's
// shape, inside it, centred on it or outside it. Distances are Euclidean,
// measured from sub-pixel edge points estimated from the partly transparent
// edge pixels, each pixel taking its nearest edge point by a two-pass
// distance transform; the band's edge is anti-aliased over one pixel and the
// smoothing softens it with a blur.

#include "cmm/values/ColorExchange.h"
#include "document/effects/LayerEffect.h"

#include <cstdint>
#include <vector>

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

// An edge point as offsets from its pixel (x, y): seen from the pixel's own
// row at (rx, ry), from its column at (kx, ky), from elsewhere at (cx, cy).
// The stroke's points lie on the row at (dx, 0), on the column at (0, dy).
struct sEdgeSeed {
    int x = 0, y = 0;
    float rx = 0.0f, ry = 0.0f, kx = 0.0f, ky = 0.0f, cx = 0.0f, cy = 0.0f;
};

// The squared distance from every pixel of a bw x bh buffer to the nearest
// edge point, written to dist where it is below limit (elsewhere dist is
// limit or a little more). A seed's own pixel keeps the distance to its
// point, (cx, cy), and passes on no other seed, so seeds do not reach
// through each other. Two raster passes carry the nearest seed from pixel to
// pixel, a pixel taking a neighbour's seed when its point is nearer; the cost
// is a few operations a pixel whatever the limit. Distances are taken from
// the offsets between pixels, so they are the same wherever the buffer
// starts. nearest is work space of bw * bh entries. False when cancelled.
bool NearestEdgeDistances(const std::vector<sEdgeSeed>& seeds, int bw, int bh, float limit, float* dist,
                          int32_t* nearest, int* cancel);

} // namespace Pelor::Document
