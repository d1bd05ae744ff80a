#pragma once

// The tonal adjustments that work pixel by pixel on the region pixel loop:
// threshold (type 7) and exposure (type 15).

#include "document/adjustments/Adjustment.h"

#include <QColor>

namespace Pelor::DataStorage {
class Region;
}

namespace Pelor::Document {

// A pixel whose brightness lies above the threshold (percent of full scale)
// becomes full white, every other black. CMYK is worked in RGB.
class Adjustment_Threshold : public Adjustment {
public:
    static constexpr int kDefaultThreshold = 50;

    Adjustment_Threshold() = default;
    Adjustment_Threshold(const Adjustment_Threshold& other) = default;

    Adjustment_Threshold* Clone() const override { return new Adjustment_Threshold(*this); }
    // The threshold panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // Clamped to 0..100; missing or not a number: 50.
    void ReadParams(const SettingsGroupRO& group) override;
    void ResetToDefaults() override { threshold = kDefaultThreshold; }
    int Type() const override { return 7; }
    bool IsEqual(const Adjustment* other) const override;
    // A CMYK set becomes RGB (with alpha when it had alpha), without profile.
    void AdjustWorkingFormat(DataStorage::ChannelSet* channels, int* elementType,
                             CMM::cProfile::ptr_t* profile) const override;
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    // The threshold under "Threshold" at the root of a group (the
    // adjustment's sub-group or a preset's group); reading clamps to 0..100,
    // missing or not a number: 50.
    static void WriteThreshold(const int& threshold, SettingsGroupRW& group);
    static void ReadThreshold(int& threshold, const SettingsGroupRO& group);

    int threshold = kDefaultThreshold;
};

// Exposure: a gain of e^(0.31 exposition), a smooth toe curve that lifts
// (offset > 0) or cuts (offset < 0) the shadows, and an output gamma, on
// grey and RGB planes (other models are worked in RGB).
class Adjustment_Exposure : public Adjustment {
public:
    struct sParams {
        float exposition = 0.0f;
        float offset = 0.0f;
        float gamma = 1.0f;
        // The panel's last eyedropper samples; compared, never stored.
        QColor blackPoint = QColor(0, 0, 0);
        QColor grayPoint = QColor(128, 128, 128);
        QColor whitePoint = QColor(255, 255, 255);
    };

    // The panel's ranges, which reading and Apply hold the values to.
    static constexpr float kMaxExposition = 20.0f;
    static constexpr float kMaxOffset = 0.5f;
    static constexpr float kMinGamma = 0.01f;
    static constexpr float kMaxGamma = 9.99f;

    Adjustment_Exposure() = default;
    Adjustment_Exposure(const Adjustment_Exposure& other) = default;

    Adjustment_Exposure* Clone() const override { return new Adjustment_Exposure(*this); }
    // The exposure panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // Clamped to the panel's ranges; missing or not finite: the default. The
    // colours stay.
    void ReadParams(const SettingsGroupRO& group) override;
    void ResetToDefaults() override { params = sParams(); }
    int Type() const override { return 15; }
    bool IsEqual(const Adjustment* other) const override;
    // Grey and RGB stay; any other set becomes RGB (with alpha when it had
    // alpha), without profile.
    void AdjustWorkingFormat(DataStorage::ChannelSet* channels, int* elementType,
                             CMM::cProfile::ptr_t* profile) const override;
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    sParams params;
};

// The exposure of the colour channels of a grey or an RGB plane over the
// region, at 8 and 16 bits, float and double; other planes stay unwritten.
// The parameters are held to the panel's ranges.
void ApplyExposure(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
                   Adjustment_Exposure::sParams params, const DataStorage::Region& region, AdjustmentCache* cache,
                   DataStorage::ProgressData* progress);

// The tone curve of exposure for one sample scaled to 0..1 (the result in
// 0..1), with the constants of one parameter record.
class ExposureCurve {
public:
    explicit ExposureCurve(const Adjustment_Exposure::sParams& params);
    float operator()(float x) const;
    float gain() const { return gain_; }
    float lift() const { return lift_; }
    float shift() const { return shift_; }
    float knee() const { return knee_; }

private:
    float offset_, invGamma_;
    float gain_, lift_, shift_, knee_, linear_ = 0.0f, quadratic_ = 0.0f;
};

} // namespace Pelor::Document
