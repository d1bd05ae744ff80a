#pragma once

// Colour adjustments that work on RGB pixels by hue: black and white (type
// 9), which turns a pixel grey by weights of its hue sector and may tint it.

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

} // namespace Pelor::Document
