#pragma once

// The tonal adjustments without tables: brightness/contrast (a gain and an
// offset per sample), invert and posterize.

#include "datastorage/processing/BaseDataProcessing.h"
#include "document/adjustments/Adjustment.h"

#include <vector>

namespace Pelor::Document {

// Type 2. Each sample becomes b (c (v - m) + m), clamped, with b = 1 + bri/200
// (a positive brightness counts double), c = 1 + con/200 and m the middle of
// the sample range; CMYK works on ink inverted, Lab on L alone.
class Adjustment_BrightnessContrast : public Adjustment {
public:
    struct sParams {
        double brightness = 0.0;
        double contrast = 0.0;
        friend bool operator==(const sParams& a, const sParams& b)
        {
            return a.brightness == b.brightness && a.contrast == b.contrast;
        }
    };

    Adjustment_BrightnessContrast() = default;
    Adjustment_BrightnessContrast(const Adjustment_BrightnessContrast& other) = default;

    Adjustment_BrightnessContrast* Clone() const override { return new Adjustment_BrightnessContrast(*this); }
    // The brightness and contrast panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // Values clamped to -200..200; missing or not finite: 0.
    void ReadParams(const SettingsGroupRO& group) override;
    void ResetToDefaults() override { params = sParams(); }
    int Type() const override { return 2; }
    bool IsEqual(const Adjustment* other) const override;
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    // The gain and offset for a sample type's mid value m and maximum M.
    static void GainOffset(const sParams& p, float m, float M, bool cmyk, float* gain, float* offset);

    sParams params;
};

// The per-sample function of brightness/contrast: a one-input operation of
// the sample type T; 8 and 16 bits in fixed point with the scale 2000.
template <class T>
class ProcessingBrightnessContrast : public DataStorage::BaseDataProcessing {
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    ProcessingBrightnessContrast(float gain, float offset);
    int argType(unsigned index) const override;
    bool isTrivial() const override { return true; }
    int classify(const void* u1) override;
    void process(void* dst, const void* src, const int size[2], int tileNum) override;

private:
    T map(T v) const;

    float gain_, offset_;
    int64_t fixedGain_, fixedOffset_;
    // Integer samples: the result of every value.
    std::vector<T> table_;
};

// Type 6: the maximum minus each sample; a single requested channel of any
// id alone, otherwise the requested colour channels.
class Adjustment_Invert : public Adjustment {
public:
    Adjustment_Invert() = default;
    Adjustment_Invert(const Adjustment_Invert& other) = default;

    Adjustment_Invert* Clone() const override { return new Adjustment_Invert(*this); }
    void ResetToDefaults() override {}
    int Type() const override { return 6; }
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;
};

// Type 8: every colour channel reduced to `levels` evenly spaced tones.
class Adjustment_Posterize : public Adjustment {
public:
    static constexpr int kDefaultLevels = 4;

    Adjustment_Posterize() = default;
    Adjustment_Posterize(const Adjustment_Posterize& other) = default;

    Adjustment_Posterize* Clone() const override { return new Adjustment_Posterize(*this); }
    // The posterize panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    // Levels clamped to 2..255; missing or not a number: 4.
    void ReadParams(const SettingsGroupRO& group) override;
    void ResetToDefaults() override
    {
        levels = kDefaultLevels;
        secondValue = kDefaultSecondValue;
    }
    int Type() const override { return 8; }
    bool IsEqual(const Adjustment* other) const override;
    // Levels below 2 work as 2, above 255 as 255.
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    // The posterized value of a sample scaled to 0..1.
    static float PosterizeUnit(float u, int levels);
    // The level count under "Levels" at the root of a group (the
    // adjustment's sub-group or a preset's group); reading clamps to
    // 2..255, missing or not a number: 4.
    static void WriteLevels(const int& levels, SettingsGroupRW& group);
    static void ReadLevels(int& levels, const SettingsGroupRO& group);

    int levels = kDefaultLevels;
    // A second value that documents carry beside the level count: stored and
    // restored unchanged, not among the settings keys, not used by Apply.
    static constexpr int kDefaultSecondValue = 2;
    int secondValue = kDefaultSecondValue;
};

} // namespace Pelor::Document
