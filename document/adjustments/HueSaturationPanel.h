#pragma once

// The hue/saturation panel on the adjustment panel frame. In range mode a
// combo box picks which of the seven ranges (Master, Reds, Yellows, Greens,
// Cyans, Blues, Magentas) the hue, saturation and lightness sliders edit,
// and the hue range slider edits a colour range's four bounds; in Colorize
// mode three other sliders edit the colorize values. Two hue strips frame
// the range slider: the hue axis above, the master adjustment applied to it
// below.

#include "document/adjustments/AdjustmentPanel.h"
#include "document/adjustments/HueSaturation.h"

#include <QColor>

class QCheckBox;
class QComboBox;
class QLabel;

namespace Pelor::GUI {
class HueSaturationSlider;
class Param;
} // namespace Pelor::GUI

namespace Pelor::Document {

// The colour of a hue in whole degrees (taken modulo 360 above 360), as the
// saturation sliders' grooves show it.
QColor HueGrooveColor(int degrees);
// The first range (0 Master .. 6) whose hue, saturation or lightness is not
// 0; 0 when none is.
int FirstChangedHueRange(const HueSaturationParams& params);

struct HueSaturationPreset : Presets::Preset {
    HueSaturationParams params;
    void Write(SettingsGroupRW& group) const override { params.Write(group); }
    void Read(const SettingsGroupRO& group) override { params.Read(group); }
    bool IsDefault() const override { return params.IsEqual(HueSaturationParams()); }
    bool IsEqual(const Presets::Preset* other) const override;
};

class Adj_HueSaturationUI
    : public AdjustmentRecordPanel<Adjustment_HueSaturation, HueSaturationPreset, HueSaturationParams> {
    Q_OBJECT
public:
    using sPreset = HueSaturationPreset;

    explicit Adj_HueSaturationUI(Scriptable* owner);

    static Presets* Store();
    int CurrentRange() const { return m_range; }
    QComboBox* RangeCombo() const { return m_cbMode; }
    QCheckBox* ColorizeBox() const { return m_chbColorize; }
    // 0 hue, 1 saturation, 2 lightness; colorize ones with `colorize`.
    GUI::Param* Slider(int which, bool colorize) const { return colorize ? m_colorize[which] : m_range3[which]; }
    GUI::HueSaturationSlider* RangeSlider() const { return m_rangeSelector; }
    QLabel* OriginStrip() const { return m_lblOrigin; }
    QLabel* ResultStrip() const { return m_lblResult; }

public slots:
    void retranslate() override;

private slots:
    void OnParamChbColorizeChecked();
    void OnParamChbColorize();
    void OnParamChangedColorize(int value);
    void OnParamChanged(int value);
    void OnComboBoxChanged(int index);
    void OnRangeChanged();

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void ShowWorking() override;
    void WorkingRead() override;
    void showEvent(QShowEvent* event) override;

private:
    void ParamsToUI();
    void changed();
    void RefreshResultStrip();

    int m_range = 0;
    AdjustmentCache m_store;

    QComboBox* m_cbMode = nullptr;
    GUI::Param* m_colorize[3] = {nullptr, nullptr, nullptr};
    GUI::Param* m_range3[3] = {nullptr, nullptr, nullptr};
    QCheckBox* m_chbColorize = nullptr;
    QLabel* m_lblOrigin = nullptr;
    GUI::HueSaturationSlider* m_rangeSelector = nullptr;
    QLabel* m_lblResult = nullptr;
};

class Presets_Adj_HueSaturationUI : public AdjustmentPresetsStore<HueSaturationPreset> {
    Q_OBJECT
public:
    Presets_Adj_HueSaturationUI();
};

} // namespace Pelor::Document
