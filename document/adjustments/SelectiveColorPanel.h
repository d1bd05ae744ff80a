#pragma once

// The selective colour panel on the adjustment panel frame: one set of four
// sliders (cyan, magenta, yellow, black, -100..100 percent) for all nine
// colour ranges, a combo box choosing the range they show and edit, and one
// "Relative" flag for all ranges. The shown range belongs to the panel only:
// neither defaults nor presets change it.

#include "document/adjustments/AdjustmentPanel.h"
#include "document/adjustments/SelectiveColor.h"

class QCheckBox;
class QComboBox;

namespace Pelor::GUI {
class Param;
} // namespace Pelor::GUI

namespace Pelor::Document {

class SelectiveColorUI : public AdjustmentPanel {
    Q_OBJECT
public:
    using Params = Adjustment_SelectiveColor::sParams;

    struct sPreset : Presets::Preset {
        Params params;
        void Write(SettingsGroupRW& group) const override { params.Write(group); }
        void Read(const SettingsGroupRO& group) override { params.Read(group); }
        bool IsDefault() const override { return params.IsEqual(Params()); }
        bool IsEqual(const Presets::Preset* other) const override;
    };

    explicit SelectiveColorUI(Scriptable* owner);

    static Presets* Store();
    const Params& Working() const { return m_params; }
    int CurrentRange() const { return m_range; }
    QComboBox* ToneCombo() const { return m_cbTone; }
    // 0 cyan, 1 magenta, 2 yellow, 3 black.
    GUI::Param* Slider(int which) const { return m_sliders[which]; }
    QCheckBox* RelativeBox() const { return m_relative; }

public slots:
    void retranslate() override;

private slots:
    void OnParameterChanged(int);
    void OnComboBoxChanged(int index);

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void ReadWorking(const Adjustment& adjustment) override;
    void WriteWorking(Adjustment& adjustment) const override;
    bool WorkingEquals(const Adjustment& adjustment) const override;
    bool WorkingIsDefault() const override { return m_params.IsEqual(Params()); }
    void ResetWorking() override { m_params = Params(); }
    Presets::Preset::ptr_t WorkingPreset() const override;
    void ReadPreset(const Presets::Preset& preset) override;
    void ShowWorking() override { ParamsToUI(); }

private:
    void ParamsToUI();

    Params m_params;
    int m_range = 0;
    QComboBox* m_cbTone = nullptr;
    GUI::Param* m_sliders[4] = {nullptr, nullptr, nullptr, nullptr};
    QCheckBox* m_relative = nullptr;
};

class Presets_SelectiveColorUI : public Presets {
    Q_OBJECT
public:
    Presets_SelectiveColorUI();
    Preset::ptr_t CreatePreset() const override { return Preset::ptr_t(new SelectiveColorUI::sPreset); }
};

} // namespace Pelor::Document
