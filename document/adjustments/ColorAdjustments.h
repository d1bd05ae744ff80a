#pragma once

// Colour adjustments that work on RGB pixels by hue: black and white (type
// 9), which turns a pixel grey by weights of its hue sector and may tint it,
// and vibrance/saturation (type 3), which recomputes the HSV saturation.

#include "document/adjustments/Adjustment.h"

namespace Pelor::Document {

class Adjustment_BlackAndWhite : public Adjustment {
public:
    // Weights of the red, green, blue, cyan, magenta and yellow sectors
    // (0 the pixel's smallest component, 1 its largest), the tint's hue and
    // saturation (0..1) and the coloration, which is kept but not applied.
    struct sParams {
        float weights[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        float hue = 0.0f;
        float saturation = 0.0f;
        float coloration = 0.0f;
        friend bool operator==(const sParams& a, const sParams& b);
    };

    // The mixer's range of weights; hue and saturation lie in 0..1.
    static constexpr float kMinWeight = -2.0f;
    static constexpr float kMaxWeight = 3.0f;

    Adjustment_BlackAndWhite() = default;
    Adjustment_BlackAndWhite(const Adjustment_BlackAndWhite& other) = default;

    Adjustment_BlackAndWhite* Clone() const override { return new Adjustment_BlackAndWhite(*this); }
    // The black and white panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    void ReadParams(const SettingsGroupRO& group) override;
    void ResetToDefaults() override { params = sParams(); }
    int Type() const override { return 9; }
    bool IsEqual(const Adjustment* other) const override;
    // RGB stays; any other set becomes RGB (with alpha when it had alpha),
    // without profile.
    void AdjustWorkingFormat(DataStorage::ChannelSet* channels, int* elementType,
                             CMM::cProfile::ptr_t* profile) const override;
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    // The record in a group of its own (the preset's layout). Reading clamps
    // the weights to the mixer's range and hue, saturation and coloration to
    // 0..1; a missing value or one that is no finite number reads as 0. At
    // most six weights are read; weights not stored keep their values.
    static void WriteRecord(const sParams& params, SettingsGroupRW& group);
    static void ReadRecord(sParams& params, const SettingsGroupRO& group);

    sParams params;
};

// Vibrance changes the saturation by an amount that depends on the current
// saturation and, when positive, on the hue; saturation follows through
// curves weighted by hue. Hue and value stay. The work is defined on float
// samples (the working format asks for them); 8 and 16-bit samples are
// converted on the way in and rounded on the way out.
class Adjustment_VibranceSaturation : public Adjustment {
public:
    struct sParams {
        double Vibrance = 0.0;
        double Saturation = 0.0;
        friend bool operator==(const sParams& a, const sParams& b)
        {
            return a.Vibrance == b.Vibrance && a.Saturation == b.Saturation;
        }
        void Write(SettingsGroupRW& group) const;
        // Clamped to -100..100; missing or not a finite number: 0.
        void Read(const SettingsGroupRO& group);
    };

    Adjustment_VibranceSaturation() = default;
    Adjustment_VibranceSaturation(const Adjustment_VibranceSaturation& other) = default;

    Adjustment_VibranceSaturation* Clone() const override { return new Adjustment_VibranceSaturation(*this); }
    // The vibrance and saturation panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    void ReadParams(const SettingsGroupRO& group) override;
    void ResetToDefaults() override { params = sParams(); }
    int Type() const override { return 3; }
    bool IsEqual(const Adjustment* other) const override;
    // Float RGB (with alpha when the set had alpha); other models lose their
    // profile.
    void AdjustWorkingFormat(DataStorage::ChannelSet* channels, int* elementType,
                             CMM::cProfile::ptr_t* profile) const override;
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    // The new HSV saturation of one pixel of saturation S and hue H (sextants
    // 0..6) for v and s (the parameters / 100).
    static float Saturate(float S, float H, float v, float s);

    sParams params;
};

} // namespace Pelor::Document
