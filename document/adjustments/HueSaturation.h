#pragma once

// Hue/saturation (type 4): a master hue shift, saturation and lightness plus
// six feathered hue ranges (Reds to Magentas), or colorize (one hue and
// saturation, the lightness kept and shifted), on RGB, CMYK and Lab planes at
// 8 and 16 bits and float. 8-bit planes analyse hue on 256 levels; 16-bit
// and float planes are analysed unquantised, so a neutral adjustment keeps
// their precision.

#include "document/adjustments/Adjustment.h"

namespace Pelor::DataStorage {
class Region;
}

namespace Pelor::Document {

// One range: hue shift (radians), saturation and lightness changes (-1..1)
// and four bounds (radians, hue angle minus pi): the weight rises from pH0
// to pH1, is full to pH2 and falls to pH3.
struct HueRange {
    float Hue = 0.0f;
    float Saturation = 0.0f;
    float Lightness = 0.0f;
    float pH0 = 0.0f, pH1 = 0.0f, pH2 = 0.0f, pH3 = 0.0f;
};

struct HueSaturationParams {
    HueSaturationParams();

    bool Colorize = false;
    // Hundreds of degrees (0..3.6), 0..1 and -1..1.
    float HueColorize = 0.0f;
    float SaturationColorize = 0.25f;
    float LightnessColorize = 0.0f;
    // 0 Master, 1 Reds, 2 Yellows, 3 Greens, 4 Cyans, 5 Blues, 6 Magentas.
    HueRange ranges[7];

    // Colorize: the colorize values within 1e-6; otherwise the 49 range
    // values within 1e-6.
    bool IsEqual(const HueSaturationParams& other) const;
    // An array "Params" with the colorize values at its level and one
    // element per range whose hue, saturation or lightness is not 0.
    void Write(SettingsGroupRW& group) const;
    // Values clamped to the panel's ranges (a value that is no finite number
    // keeps the field); a "Model" of 7 or more ends the reading, and at most
    // 64 elements are read.
    void Read(const SettingsGroupRO& group);
};

class Adjustment_HueSaturation : public Adjustment {
public:
    // The record kept in the node's cache under "HueSaturation": the
    // parameters it was filled for and, per input hue i / 1024 of a turn,
    // the hue shift, saturation and lightness applied there.
    class sPrecalcParams : public RefCounted<MultiThreadedLocks> {
    public:
        HueSaturationParams params;
        float table[1025][3] = {};
        // Every entry takes the master range's values.
        void FillTable();
    };

    Adjustment_HueSaturation() = default;
    Adjustment_HueSaturation(const Adjustment_HueSaturation& other) = default;

    Adjustment_HueSaturation* Clone() const override { return new Adjustment_HueSaturation(*this); }
    // The hue/saturation panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    void ReadParams(const SettingsGroupRO& group) override;
    void ResetToDefaults() override { params = HueSaturationParams(); }
    int Type() const override { return 4; }
    bool IsEqual(const Adjustment* other) const override;
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    // The record under the name in the cache; made (with the defaults) when
    // missing and create is set, else null.
    static sPrecalcParams* GetPrecalcParams(AdjustmentCache* cache, const QString& name, bool create);

    HueSaturationParams params;
};

// r, g, b on 0..255 to h in degrees (0..360), s and l in 0..100, and back.
void RgbToHsl(float r, float g, float b, float& h, float& s, float& l);
void HslToRgb(float h, float s, float l, float& r, float& g, float& b);

} // namespace Pelor::Document
