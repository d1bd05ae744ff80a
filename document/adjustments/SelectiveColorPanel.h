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

struct SelectiveColorPreset : Presets::Preset {
    Adjustment_SelectiveColor::sParams params;
    void Write(SettingsGroupRW& group) const override { params.Write(group); }
    void Read(const SettingsGroupRO& group) override { params.Read(group); }
    bool IsDefault() const override { return params.IsEqual(Adjustment_SelectiveColor::sParams()); }
    bool IsEqual(const Presets::Preset* other) const override;
};

class SelectiveColorUI
    : public AdjustmentRecordPanel<Adjustment_SelectiveColor, SelectiveColorPreset,
                                   Adjustment_SelectiveColor::sParams> {
    Q_OBJECT
public:
    using Params = Adjustment_SelectiveColor::sParams;

    using sPreset = SelectiveColorPreset;

    explicit SelectiveColorUI(Scriptable* owner);

    static Presets* Store();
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
    void ShowWorking() override { ParamsToUI(); }

private:
    void ParamsToUI();

    int m_range = 0;
    QComboBox* m_cbTone = nullptr;
    GUI::Param* m_sliders[4] = {nullptr, nullptr, nullptr, nullptr};
    QCheckBox* m_relative = nullptr;
};

class Presets_SelectiveColorUI : public AdjustmentPresetsStore<SelectiveColorPreset> {
    Q_OBJECT
public:
    Presets_SelectiveColorUI();
};

} // namespace Pelor::Document
