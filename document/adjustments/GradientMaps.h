#pragma once

// The gradient maps.
//
// The solid gradient map (type 11): every pixel takes the colour a gradient
// holds at the pixel's brightness (luma for RGB, inverted luma times the
// ink left by black for CMYK, L for Lab, the grey itself), and optionally
// the gradient's opacity scales its alpha. Grey, RGB, CMYK and Lab planes at
// 8 and 16 bits and float; indexed planes and mixed sets are left alone.
// The region is worked rectangle by rectangle in bands of 64 rows, so the
// buffers stay tile-sized whatever the distance between rectangles.

#include "cmm/gradient/GradientData.h"
#include "document/adjustments/Adjustment.h"

#include <vector>

namespace Pelor {
class RandomGenerator;
}

namespace Pelor::DataStorage {
class Region;
}

namespace Pelor::Document {

class Adjustment_GradientMapSolid : public Adjustment {
public:
    struct sParams {
        float Smoothness = 100.0f;
        bool UseAlpha = false;
        DataStorage::GradientData gradient;
    };

    Adjustment_GradientMapSolid() = default;
    Adjustment_GradientMapSolid(const Adjustment_GradientMapSolid& other) = default;

    Adjustment_GradientMapSolid* Clone() const override { return new Adjustment_GradientMapSolid(*this); }
    // The solid gradient map panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    // "GradientMapSolid" with UseAlpha, Smoothness and GradientSmooth, and
    // the array "gradientsPoints" beside it in the given group.
    void WriteParams(SettingsGroupRW& group) const override;
    // Values clamped to their ranges, at most 1024 stops, sorted by
    // position; no stop at all gives the default gradient.
    void ReadParams(const SettingsGroupRO& group) override;
    // The stored fields: UseAlpha, Smoothness and GradientSmooth in
    // `values`, the array "gradientsPoints" in `arrayParent` (the panel's
    // presets keep both in one group); reading clamps as ReadParams does.
    static void WriteFields(const sParams& params, SettingsGroupRW& values, SettingsGroupRW& arrayParent);
    static void ReadFields(sParams& params, const SettingsGroupRO& values, const SettingsGroupRO& arrayParent);
    // Smoothness exactly, UseAlpha, the stops (positions within 1e-6, flags,
    // opacity, colour) and the gradient's smoothness.
    static bool ParamsEqual(const sParams& a, const sParams& b);
    static bool StopsEqual(const DataStorage::GradientData& a, const DataStorage::GradientData& b);
    bool IsGradientMap() const override { return true; }
    void ResetToDefaults() override { params = sParams(); }
    int Type() const override { return 11; }
    bool IsEqual(const Adjustment* other) const override;
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    sParams params;
};

void RenderSolidGradientMap(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
                            const DataStorage::Region& region, Adjustment_GradientMapSolid::sParams params,
                            DataStorage::ProgressData* progress);

// The noise gradient map (type 12): the gradient is 1024 colours of seeded
// fractal noise in RGB, HSB or Lab, each channel stretched between its
// bounds, optionally with a random opacity; the lookup may be dithered.
class Adjustment_GradientMapNoise : public Adjustment {
public:
    struct sParams {
        uint32_t ColorModelType = 0; // 0 RGB, 1 HSB, 2 Lab
        int32_t Seed = 0;
        float Channel1Min = 0.0f, Channel1Max = 1.0f;
        float Channel2Min = 0.0f, Channel2Max = 1.0f;
        float Channel3Min = 0.0f, Channel3Max = 1.0f;
        float Roughness = 50.0f;
        bool UseTransparency = false;
        bool Dithering = false;
        bool operator==(const sParams& other) const;
    };

    Adjustment_GradientMapNoise() = default;
    Adjustment_GradientMapNoise(const Adjustment_GradientMapNoise& other) = default;

    Adjustment_GradientMapNoise* Clone() const override { return new Adjustment_GradientMapNoise(*this); }
    // The noise gradient map panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // The eleven stored fields in one group, read as ReadParams reads them.
    static void WriteFields(const sParams& params, SettingsGroupRW& group);
    static void ReadFields(sParams& params, const SettingsGroupRO& group);
    // Bounds clamped to 0..1, roughness to 0..100, models other than 0..2
    // read as RGB; missing or not finite: the defaults.
    void ReadParams(const SettingsGroupRO& group) override;
    bool IsGradientMap() const override { return true; }
    void ResetToDefaults() override { params = sParams(); }
    int Type() const override { return 12; }
    bool IsEqual(const Adjustment* other) const override;
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    sParams params;
};

void RenderNoiseGradientMap(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
                            const DataStorage::Region& region, DataStorage::ProgressData* progress,
                            Adjustment_GradientMapNoise::sParams params);

// n entries of `channels` noise values stretched between mins and maxs, and
// n opacities (1 unless withOpacity), from the generator seeded with seed;
// the generator is left where the generation stopped.
void GenerateNoiseGradient(int n, int seed, const float* mins, const float* maxs, int channels, bool withOpacity,
                           float roughness, std::vector<float>& table, std::vector<float>& opacity,
                           RandomGenerator& random);
// x times one of -1, -(a-1)/a, ..., 1 from one draw.
float DitherOffset(int a, float x, RandomGenerator& random);
// Hue in degrees, saturation and brightness in percent, to 0..255.
void HsbToRgb255(float h, float s, float v, int rgb[3]);

// Half away from zero.
int RoundToNearestInt(float v);
// (0.299 r + 0.587 g) + 0.114 b, unclamped.
float GradientMapLuminance(float r, float g, float b);

// Stops of n components: positions, colours (n floats each) and one midpoint
// per gap.
struct GradientStops {
    int n = 3;
    std::vector<float> positions;
    std::vector<float> colours;
    std::vector<float> midpoints;
    int count() const { return int(positions.size()); }
};

// Stops closer than 0.001 to the one before merge into the later one.
GradientStops CompactGradientStops(const GradientStops& in);
// The colour at x (out: n floats) between eased neighbours; s is the
// smoothness (0 linear, 0.5 fully eased). Needs at least one stop.
void SampleGradientStops(const GradientStops& stops, float x, float s, float* out);

} // namespace Pelor::Document
