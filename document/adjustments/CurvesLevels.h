#pragma once

// The two table adjustments: curves (type 1) and levels (type 0). Each holds
// a map from channel id (0 the composite, 1..12 the colour channels) to its
// entry; Apply turns the map into lookup tables kept in the scene-graph
// node's cache, the composite's table composed after each channel's own.
// The composite acts only on channels with an entry of their own.

#include "datastorage/processing/BaseDataProcessing.h"
#include "document/adjustments/Adjustment.h"
#include "document/adjustments/CurveTables.h"

#include <map>

namespace Pelor::Document {

// Whether a channel map may be applied to a colour-model code: every entry's
// channel belongs to the model (the composite to RGB and CMYK).
bool ChannelMapAvailable(const std::vector<int>& ids, int colorModel);

class Adjustment_Curves : public Adjustment {
public:
    Adjustment_Curves() = default;
    Adjustment_Curves(const Adjustment_Curves& other) = default;

    Adjustment_Curves* Clone() const override { return new Adjustment_Curves(*this); }
    // The curves panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    void ReadParams(const SettingsGroupRO& group) override;
    bool IsAvailable(int colorModel) const override;
    void ResetToDefaults() override { curves.clear(); }
    int Type() const override { return 1; }
    bool IsEqual(const Adjustment* other) const override;
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    // The stored form: a "Channels" group of one group per non-identity
    // curve, named by its channel. Reading keeps the points before the first
    // one outside 0..1, not finite or not right of the one before, and the
    // samples before the first one outside 0..1, at most 16384 of each;
    // groups naming no colour channel (ids beyond 12) are skipped.
    static void WriteChannels(const ChannelCurves& curves, SettingsGroupRW& group);
    static void ReadChannels(ChannelCurves& curves, const SettingsGroupRO& group);

    ChannelCurves curves;
};

class Adjustment_Levels : public Adjustment {
public:
    struct sChannelParams {
        float SrcDark = 0.0f;
        float SrcLight = 1.0f;
        float Gamma = 1.0f;
        float DstDark = 0.0f;
        float DstLight = 1.0f;

        bool IsIdentity() const;
        bool IsNear(const sChannelParams& other) const;
    };
    using ChannelLevels = std::map<int, sChannelParams>;

    // The largest gamma the panel sets and a reader keeps.
    static constexpr float kMaxGamma = 9.99f;

    Adjustment_Levels() = default;
    Adjustment_Levels(const Adjustment_Levels& other) = default;

    Adjustment_Levels* Clone() const override { return new Adjustment_Levels(*this); }
    // The levels panel for the owner layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void WriteParams(SettingsGroupRW& group) const override;
    void ReadParams(const SettingsGroupRO& group) override;
    bool IsAvailable(int colorModel) const override;
    void ResetToDefaults() override { levels.clear(); }
    int Type() const override { return 0; }
    bool IsEqual(const Adjustment* other) const override;
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    // The stored form: a "Channels" group (none for an empty map) of one
    // group per non-identity entry. Reading clamps the points to 0..1 and
    // the gamma to kMaxGamma; a group with a value that is not a finite
    // number or a gamma not above 0 is skipped alone, as are groups naming no
    // colour channel.
    static void WriteChannels(const ChannelLevels& levels, SettingsGroupRW& group);
    static void ReadChannels(ChannelLevels& levels, const SettingsGroupRO& group);

    ChannelLevels levels;
};

} // namespace Pelor::Document

namespace Pelor::DataStorage {

// A levels table with the five values it was built from.
class LevelsLUT_Base : public RefCounted<MultiThreadedLocks> {
public:
    using ptr_t = SharedPtr<LevelsLUT_Base>;
    explicit LevelsLUT_Base(const Document::Adjustment_Levels::sChannelParams& p) : params_(p) {}
    ~LevelsLUT_Base() override = default;
    const Document::Adjustment_Levels::sChannelParams& params() const { return params_; }

protected:
    Document::Adjustment_Levels::sChannelParams params_;
};

// 256 entries for 8 bits, 65536 for 16 bits and float (one per 16-bit
// code: a gamma far from 1 is steep near black, where fewer entries and
// the interpolation between them would miss by many levels); inverted for
// CMYK (the mapping acts on 1 - ink).
template <class T>
class LevelsLUT : public LevelsLUT_Base {
public:
    LevelsLUT(const Document::Adjustment_Levels::sChannelParams& p, bool inverted)
        : LevelsLUT_Base(p), inverted_(inverted)
    {
    }
    void Build();
    const std::vector<T>& table() const { return table_; }
    std::vector<T>& tableForWrite() { return table_; }
    bool inverted() const { return inverted_; }

private:
    std::vector<T> table_;
    bool inverted_;
};

extern template class LevelsLUT<uint8_t>;
extern template class LevelsLUT<uint16_t>;
extern template class LevelsLUT<float>;

} // namespace Pelor::DataStorage

namespace Pelor::Document {

using LevelsTableSet = std::map<int, DataStorage::LevelsLUT_Base::ptr_t>;

template <class T>
void BuildLevelsLUTs(LevelsTableSet& tables, const Adjustment_Levels::ChannelLevels& levels, bool inverted);
bool LevelsLUTsMatch(const LevelsTableSet& tables, const Adjustment_Levels::ChannelLevels& levels);

// The one-input table lookup that both kinds run per channel.
template <class T>
class TableLookupProcessing : public DataStorage::BaseDataProcessing {
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    explicit TableLookupProcessing(const std::vector<T>* table) : table_(table) {}
    int argType(unsigned index) const override;
    void process(void* dst, const void* src, const int size[2], int tileNum) override;

private:
    const std::vector<T>* table_;
};

extern template void BuildLevelsLUTs<uint8_t>(LevelsTableSet&, const Adjustment_Levels::ChannelLevels&, bool);
extern template void BuildLevelsLUTs<uint16_t>(LevelsTableSet&, const Adjustment_Levels::ChannelLevels&, bool);
extern template void BuildLevelsLUTs<float>(LevelsTableSet&, const Adjustment_Levels::ChannelLevels&, bool);

} // namespace Pelor::Document

namespace Pelor::Document {
// The per-channel operations of the two kinds.
template <class T>
using CurvesProcessing = TableLookupProcessing<T>;
template <class T>
using LevelsProcessing = TableLookupProcessing<T>;
} // namespace Pelor::Document
