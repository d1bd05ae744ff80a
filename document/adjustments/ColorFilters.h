#pragma once

// The photo filter (type 10) and the colour balance (type 5): adjustments
// whose pixel work reads all colour channels of a pixel, on RGB, CMYK and Lab
// planes at 8 and 16 bits and float. Both copy the source into working planes,
// walk the region with the region pixel loop and write the result back over
// the region; the region is clipped to the planes and channels the
// destination lacks are skipped.

#include "document/adjustments/Adjustment.h"

#include <QColor>

namespace Pelor::DataStorage {
class Region;
}

namespace Pelor::Document {

struct sPhotoFilterParams {
    int coef_lightness = 50;
    QColor color1 = QColor(128, 128, 128);
    bool _IsFilter = true;
    int filterColor = 0;
    bool preserve_luminosity = false;
    friend bool operator==(const sPhotoFilterParams& a, const sPhotoFilterParams& b)
    {
        return a._IsFilter == b._IsFilter && a.coef_lightness == b.coef_lightness && a.color1 == b.color1 &&
               a.filterColor == b.filterColor && a.preserve_luminosity == b.preserve_luminosity;
    }
};

// The twenty named filters, by index: the text the panel shows.
extern const char* const kPhotoFilterNames[20];

class Adjustment_PhotoFilter : public Adjustment {
public:
    Adjustment_PhotoFilter() = default;
    Adjustment_PhotoFilter(const Adjustment_PhotoFilter& other) = default;

    Adjustment_PhotoFilter* Clone() const override { return new Adjustment_PhotoFilter(*this); }
    // The photo filter panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    // The five keys at the root of a group (the adjustment's sub-group or a
    // preset's group); reading clamps to the panel's ranges, a missing key
    // gives the default.
    static void WriteFilter(const sPhotoFilterParams& params, SettingsGroupRW& group);
    static void ReadFilter(sPhotoFilterParams& params, const SettingsGroupRO& group);
    void WriteParams(SettingsGroupRW& group) const override;
    // Density clamped to 0..100; missing or not a number: the default.
    void ReadParams(const SettingsGroupRO& group) override;
    void ResetToDefaults() override { params = sPhotoFilterParams(); }
    int Type() const override { return 10; }
    bool IsEqual(const Adjustment* other) const override;
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    sPhotoFilterParams params;
};

void ApplyPhotoFilter(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst, sPhotoFilterParams params,
                      const DataStorage::Region& region, DataStorage::ProgressData* progress);

// The filter colour relative to the D65 white, each component in 0..1:
// preset presetIndex when usePreset and it is 0..19, else rgb (0..255).
void PhotoFilterColorToXYZ(const float rgb[3], bool usePreset, int presetIndex, float xyz[3]);

// The colour arithmetic of the photo filter, in single precision; XYZ in
// percent of the white (95.05, 100, 108.9), S the sample scale.
namespace PhotoFilterColor {
void rgbToXYZ(float r, float g, float b, float s, float& x, float& y, float& z);
void xyzToRGB(float x, float y, float z, float s, float& r, float& g, float& b);
void rgbToYCbCr(float r, float g, float b, float& y, float& cb, float& cr);
void yCbCrToRGB(float y, float cb, float cr, float& r, float& g, float& b);
// Lowers the chroma, keeping the hue, until (y, cb, cr) fits 0..m in RGB.
void fitChromaToRange(float& cb, float& cr, float y, float m);
void labToXYZ(float l, float a, float b, float& x, float& y, float& z);
void xyzToLab(float x, float y, float z, float& l, float& a, float& b);
} // namespace PhotoFilterColor

struct sColorBalanceParams {
    int32_t Shadows_Cyan_Red = 0;
    int32_t Shadows_Magenta_Green = 0;
    int32_t Shadows_Yellow_Blue = 0;
    int32_t Midtones_Cyan_Red = 0;
    int32_t Midtones_Magenta_Green = 0;
    int32_t Midtones_Yellow_Blue = 0;
    int32_t Highlights_Cyan_Red = 0;
    int32_t Highlights_Magenta_Green = 0;
    int32_t Highlights_Yellow_Blue = 0;
    bool Preserve_Luminocity = false;
    friend bool operator==(const sColorBalanceParams& a, const sColorBalanceParams& b);
};

class Adjustment_ColorBalance : public Adjustment {
public:
    Adjustment_ColorBalance() = default;
    Adjustment_ColorBalance(const Adjustment_ColorBalance& other) = default;

    Adjustment_ColorBalance* Clone() const override { return new Adjustment_ColorBalance(*this); }
    // The colour balance panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    // The ten keys at the root of a group (the adjustment's sub-group or a
    // preset's group); reading clamps to -100..100, missing or not a
    // number: 0 and false.
    static void WriteBalance(const sColorBalanceParams& params, SettingsGroupRW& group);
    static void ReadBalance(sColorBalanceParams& params, const SettingsGroupRO& group);
    void WriteParams(SettingsGroupRW& group) const override;
    // Each value clamped to -100..100; missing or not a number: 0.
    void ReadParams(const SettingsGroupRO& group) override;
    void ResetToDefaults() override { params = sColorBalanceParams(); }
    int Type() const override { return 5; }
    bool IsEqual(const Adjustment* other) const override;
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    sColorBalanceParams params;
};

void ApplyColorBalance(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
                       const DataStorage::Region& region, DataStorage::ProgressData* progress,
                       sColorBalanceParams params);

// The tone weights of the colour balance (k a strength whose sign selects
// the shape, t a position in 0..1) and the smooth windows of Lab tones.
namespace ColorBalanceTone {
float cosineToneWeight(float k, float t);
float parabolaToneWeight(float k, float t);
float smoothBand(float x, float lo, float hi, float width);
float smoothFallingEdge(float x, float edge, float width);
float smoothRisingEdge(float x, float edge, float width);
} // namespace ColorBalanceTone

} // namespace Pelor::Document
