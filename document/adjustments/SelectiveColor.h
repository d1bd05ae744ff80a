#pragma once

// Selective colour (type 13): per range (six hues, whites, neutrals,
// blacks) amounts of cyan, magenta, yellow and black ink to add or remove,
// relative to the ink a pixel holds or absolute, each pixel taking part by
// how strongly it belongs to the range. RGB and CMYK planes at 8 and 16 bits
// and float; Lab is worked in RGB.

#include "document/adjustments/Adjustment.h"

namespace Pelor::Document {

class Adjustment_SelectiveColor : public Adjustment {
public:
    struct sAmounts {
        float cyan = 0.0f, magenta = 0.0f, yellow = 0.0f, black = 0.0f;
    };
    struct sParams {
        // Reds, Yellows, Greens, Cyans, Blues, Magentas, Whites, Neutrals,
        // Blacks; each amount a fraction, -1..1.
        sAmounts ranges[9];
        bool relative = true;

        bool IsEqual(const sParams& other) const;
        friend bool operator==(const sParams& a, const sParams& b) { return a.IsEqual(b); }
        friend bool operator!=(const sParams& a, const sParams& b) { return !a.IsEqual(b); }
        sAmounts& Range(int index) { return ranges[index]; }
        void Write(SettingsGroupRW& group) const;
        // Amounts clamped to -1..1; missing, not numbers or not finite: 0.
        void Read(const SettingsGroupRO& group);
    };

    // The name of a range index, "Undefined" outside 0..8.
    static const char* RangeName(int index);

    Adjustment_SelectiveColor() = default;
    Adjustment_SelectiveColor(const Adjustment_SelectiveColor& other) = default;

    Adjustment_SelectiveColor* Clone() const override { return new Adjustment_SelectiveColor(*this); }
    // The selective colour panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    void ReadParams(const SettingsGroupRO& group) override;
    void ResetToDefaults() override { params = sParams(); }
    int Type() const override { return 13; }
    bool IsEqual(const Adjustment* other) const override;
    // Alpha leaves the set; Lab becomes RGB without profile.
    void AdjustWorkingFormat(DataStorage::ChannelSet* channels, int* elementType,
                             CMM::cProfile::ptr_t* profile) const override;
    // The destination becomes a copy of the source, then its colour channels
    // change over the request's colour region.
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    sParams params;
};

} // namespace Pelor::Document
