/*
 * Connects the parameter records of the two gradient map adjustments to Qt panels and to stored
 * presets. A preset wraps one record and hands it to the adjustment's own WriteFields and
 * ReadFields, so presets and adjustments share their keys and range checks. The panels take the
 * adjustment, preset and record types as template arguments of a common base, and override hooks
 * through which that base reaches the form, the preset store and the display of the working
 * record. Read-only accessors give outside code the individual controls.
 */
#pragma once

// The gradient map panels on the adjustment panel frame. The noise panel
// edits the colour model, the three channels' bounds (at least 0.05
// apart), roughness, seed, dithering and transparency; the solid panel a
// gradient in the gradient editor and library, its smoothness, the alpha
// flag and a reverse button. Both invalidate the layer for every channel of
// the document (the map writes alpha too).

#include "app/RandomGenerator.h"
#include "document/adjustments/AdjustmentPanel.h"
#include "document/adjustments/GradientMaps.h"

// Forward declarations are enough here because the panels hold these widgets by pointer; code that
// calls into a widget it got from an accessor needs the widget's own header.
class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;
class PelorDualParam;
class PelorSpinBox;

namespace Pelor::GUI {
class GradientEdit;
class GradientLibrary;
class Param;
} // namespace Pelor::GUI

namespace Pelor::Document {

// Reads and writes directly in the group it is given, whereas the adjustment's WriteParams and
// ReadParams first open a "GradientMapNoise" subgroup.
struct GradientMapNoisePreset : Presets::Preset {
    Adjustment_GradientMapNoise::sParams params;
    void Write(SettingsGroupRW& group) const override { Adjustment_GradientMapNoise::WriteFields(params, group); }
    void Read(const SettingsGroupRO& group) override { Adjustment_GradientMapNoise::ReadFields(params, group); }
    bool IsDefault() const override { return params == Adjustment_GradientMapNoise::sParams(); }
    bool IsEqual(const Presets::Preset* other) const override;
};

class GradientMapNoiseUI
    : public AdjustmentRecordPanel<Adjustment_GradientMapNoise, GradientMapNoisePreset,
                                   Adjustment_GradientMapNoise::sParams> {
    Q_OBJECT
public:
    using Params = Adjustment_GradientMapNoise::sParams;

    using sPreset = GradientMapNoisePreset;

    explicit GradientMapNoiseUI(Scriptable* owner);

    static Presets* Store();
    QComboBox* ModelCombo() const { return m_cbModel; }
    // The index goes straight into the array, so it must be 0, 1 or 2, although the slots and the
    // settings keys count channels from 1.
    PelorDualParam* Channel(int index) const { return m_channels[index]; }
    GUI::Param* Roughness() const { return m_roughness; }
    ::PelorSpinBox* SeedBox() const { return m_seed; }
    QPushButton* SeedButton() const { return m_btnSeed; }
    QCheckBox* DitheringBox() const { return m_dithering; }
    QCheckBox* TransparencyBox() const { return m_transparency; }

public slots:
    void retranslate() override;

private slots:
    void OnColorModelTypeActivated(int index);
    void OnSeedChanged();
    void OnChannel1Changed(int val1, int val2);
    void OnChannel2Changed(int val1, int val2);
    void OnChannel3Changed(int val1, int val2);
    void OnRoughnessChanged(int val);
    void OnUseTransparencyChanged(bool use);
    void OnBtnRandomSeedClicked();
    void OnChDitheringChanged(bool dithering);

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void ShowWorking() override;
    bool InvalidatesAllChannels() const override { return true; }

private:
    void UpdateChannelLabels();
    void ParamsToUI();
    void channelChanged(int channel, int val1, int val2);

    // The seeds the button offers: a generator of the panel's own.
    RandomGenerator m_random{1};
    // The control pointers start as null and the accessors return them unchecked, so a caller must
    // not rely on them before the form has been built.
    QComboBox* m_cbModel = nullptr;
    PelorDualParam* m_channels[3] = {nullptr, nullptr, nullptr};
    GUI::Param* m_roughness = nullptr;
    QPushButton* m_btnSeed = nullptr;
    ::PelorSpinBox* m_seed = nullptr;
    QCheckBox* m_dithering = nullptr;
    QCheckBox* m_transparency = nullptr;
};

// Gives the template instance a plain class of its own, since Q_OBJECT cannot be used in a class
// template.
class Presets_GradientMapNoiseUI : public AdjustmentPresetsStore<GradientMapNoisePreset> {
    Q_OBJECT
public:
    Presets_GradientMapNoiseUI();
};

struct GradientMapSolidPreset : Presets::Preset {
    Adjustment_GradientMapSolid::sParams params;
    void Write(SettingsGroupRW& group) const override
    {
        // The group is passed twice: the preset keeps its scalar values and the "gradientsPoints"
        // array side by side, while the adjustment puts the scalars in a subgroup and the array in
        // that subgroup's parent.
        Adjustment_GradientMapSolid::WriteFields(params, group, group);
    }
    void Read(const SettingsGroupRO& group) override
    {
        Adjustment_GradientMapSolid::ReadFields(params, group, group);
    }
    bool IsDefault() const override
    {
        // ParamsEqual lets stop positions differ by up to 1e-6, so a tiny numeric difference there
        // does not turn the default gradient into a changed one.
        return Adjustment_GradientMapSolid::ParamsEqual(params, Adjustment_GradientMapSolid::sParams());
    }
    bool IsEqual(const Presets::Preset* other) const override;
};

class GradientMapSolidUI
    : public AdjustmentRecordPanel<Adjustment_GradientMapSolid, GradientMapSolidPreset,
                                   Adjustment_GradientMapSolid::sParams> {
    Q_OBJECT
public:
    using Params = Adjustment_GradientMapSolid::sParams;

    using sPreset = GradientMapSolidPreset;

    explicit GradientMapSolidUI(Scriptable* owner);

    static Presets* Store();
    GUI::Param* Smoothness() const { return m_smoothness; }
    QCheckBox* AlphaBox() const { return m_useAlpha; }
    GUI::GradientEdit* Editor() const { return m_editor; }
    GUI::GradientLibrary* Library() const { return m_library; }
    QToolButton* ReverseButton() const { return m_reverse; }

public slots:
    void retranslate() override;
    void SaveGradientGalleryState();

private slots:
    void OnSmoothnessChanged(int value);
    void OnAlphaBoxClicked(bool checked);
    void OnDataChanged();
    void OnLibraryItemChanged(int id);
    void OnInverseChanged(bool);

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    // "Defaults" always shows "Default" and updates, as a click would.
    bool WorkingIsDefault() const override { return false; }
    void ShowWorking() override { ParamsToUI(); }
    void Started() override;
    bool InvalidatesAllChannels() const override { return true; }

private:
    void ParamsToUI();
    void RestoreGalleryState();

    GUI::Param* m_smoothness = nullptr;
    QCheckBox* m_useAlpha = nullptr;
    GUI::GradientEdit* m_editor = nullptr;
    GUI::GradientLibrary* m_library = nullptr;
    QToolButton* m_reverse = nullptr;
};

class Presets_GradientMapSolidUI : public AdjustmentPresetsStore<GradientMapSolidPreset> {
    Q_OBJECT
public:
    Presets_GradientMapSolidUI();
};

} // namespace Pelor::Document
