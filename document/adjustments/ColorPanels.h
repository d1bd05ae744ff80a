#pragma once

// The panels of the colour adjustments, on the adjustment panel frame.

#include "document/adjustments/AdjustmentPanel.h"
#include "document/adjustments/ColorAdjustments.h"
#include "document/adjustments/ColorFilters.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QRadioButton;
class QTabWidget;

namespace Pelor::GUI {
class colorButton;
class GrayMixer;
class HueSaturationWidget;
class Param;
class ParamDbl;
} // namespace Pelor::GUI

namespace Pelor::Document {

// Vibrance and saturation: two sliders, -100 to 100 with one decimal; preset
// keys "Vibrance" and "Saturation"; values compare exactly.
struct VibranceSaturationPreset : Presets::Preset {
    Adjustment_VibranceSaturation::sParams params;
    void Write(SettingsGroupRW& group) const override { params.Write(group); }
    // Clamped to -100..100; missing or not finite: 0.
    void Read(const SettingsGroupRO& group) override { params.Read(group); }
    bool IsDefault() const override { return params == Adjustment_VibranceSaturation::sParams(); }
    bool IsEqual(const Presets::Preset* other) const override;
};

class Adj_VibranceSaturationUI
    : public AdjustmentRecordPanel<Adjustment_VibranceSaturation, VibranceSaturationPreset,
                                   Adjustment_VibranceSaturation::sParams> {
    Q_OBJECT
public:
    using Params = Adjustment_VibranceSaturation::sParams;

    using sPreset = VibranceSaturationPreset;

    explicit Adj_VibranceSaturationUI(Scriptable* owner);

    static Presets* Store();
    GUI::ParamDbl* VibranceSlider() const { return m_vibrance; }
    GUI::ParamDbl* SaturationSlider() const { return m_saturation; }

public slots:
    void retranslate() override;

private slots:
    void OnVibranceChanged(double v);
    void OnSaturationChanged(double s);

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void ShowWorking() override;

private:
    GUI::ParamDbl* m_vibrance = nullptr;
    GUI::ParamDbl* m_saturation = nullptr;
};

class Presets_Adj_VibranceSaturationUI : public AdjustmentPresetsStore<VibranceSaturationPreset> {
    Q_OBJECT
public:
    Presets_Adj_VibranceSaturationUI();
};

// Colour balance: three tabs (shadows, midtones, highlights) of three
// sliders -100 to 100 and "Preserve Luminocity". In a Lab document the
// cyan-red sliders are hidden and the other two run green to magenta and
// blue to yellow.
struct ColorBalancePreset : Presets::Preset {
    sColorBalanceParams params;
    void Write(SettingsGroupRW& group) const override { Adjustment_ColorBalance::WriteBalance(params, group); }
    void Read(const SettingsGroupRO& group) override { Adjustment_ColorBalance::ReadBalance(params, group); }
    bool IsDefault() const override { return params == sColorBalanceParams(); }
    bool IsEqual(const Presets::Preset* other) const override;
};

class ColorBalanceUI : public AdjustmentRecordPanel<Adjustment_ColorBalance, ColorBalancePreset, sColorBalanceParams> {
    Q_OBJECT
public:
    using sPreset = ColorBalancePreset;

    explicit ColorBalanceUI(Scriptable* owner);

    static Presets* Store();
    // Slider i: tone i / 3 (shadows, midtones, highlights), axis i % 3
    // (cyan-red, magenta-green, yellow-blue).
    GUI::Param* Slider(int i) const { return m_sliders[size_t(i)]; }
    QCheckBox* PreserveLuminosity() const { return m_preserve; }

public slots:
    void retranslate() override;

private slots:
    void OnColorChanged();
    void OnchbPerserveLuminocityChanged();

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void ShowWorking() override;

private:
    bool isLab() const;
    int32_t* value(int i);

    std::array<GUI::Param*, 9> m_sliders{};
    QTabWidget* m_tabs = nullptr;
    QCheckBox* m_preserve = nullptr;
};

class Presets_ColorBalanceUI : public AdjustmentPresetsStore<ColorBalancePreset> {
    Q_OBJECT
public:
    Presets_ColorBalanceUI();
};

// Black and white: the six-weight mixer and the tint's hue and saturation
// wheel; the coloration follows presets and the layer only (its slider is
// hidden). Mixer and wheel report a change when the mouse is released.
struct BlackAndWhitePreset : Presets::Preset {
    Adjustment_BlackAndWhite::sParams params;
    void Write(SettingsGroupRW& group) const override { Adjustment_BlackAndWhite::WriteRecord(params, group); }
    void Read(const SettingsGroupRO& group) override { Adjustment_BlackAndWhite::ReadRecord(params, group); }
    bool IsDefault() const override { return params == Adjustment_BlackAndWhite::sParams(); }
    bool IsEqual(const Presets::Preset* other) const override;
};

class Adj_BlackAndWhiteUI
    : public AdjustmentRecordPanel<Adjustment_BlackAndWhite, BlackAndWhitePreset, Adjustment_BlackAndWhite::sParams> {
    Q_OBJECT
public:
    using Params = Adjustment_BlackAndWhite::sParams;

    using sPreset = BlackAndWhitePreset;

    explicit Adj_BlackAndWhiteUI(Scriptable* owner);

    static Presets* Store();
    GUI::GrayMixer* Mixer() const { return m_mixer; }
    GUI::HueSaturationWidget* HueSat() const { return m_hueSat; }
    GUI::Param* Coloration() const { return m_coloration; }

public slots:
    void retranslate() override;

private slots:
    void OnParameterChanged();

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void ShowWorking() override;

private:
    GUI::GrayMixer* m_mixer = nullptr;
    GUI::HueSaturationWidget* m_hueSat = nullptr;
    GUI::Param* m_coloration = nullptr;
};

class Presets_Adj_BlackAndWhiteUI : public AdjustmentPresetsStore<BlackAndWhitePreset> {
    Q_OBJECT
public:
    Presets_Adj_BlackAndWhiteUI();
};

// Photo filter: a named filter or a colour of one's own, the density
// ("Lightness Coefficient", 1 to 100) and "Preserve Luminocity".
struct PhotoFilterPreset : Presets::Preset {
    sPhotoFilterParams params;
    void Write(SettingsGroupRW& group) const override { Adjustment_PhotoFilter::WriteFilter(params, group); }
    void Read(const SettingsGroupRO& group) override { Adjustment_PhotoFilter::ReadFilter(params, group); }
    bool IsDefault() const override { return params == sPhotoFilterParams(); }
    bool IsEqual(const Presets::Preset* other) const override;
};

class PhotoFilterUI : public AdjustmentRecordPanel<Adjustment_PhotoFilter, PhotoFilterPreset, sPhotoFilterParams> {
    Q_OBJECT
public:
    using sPreset = PhotoFilterPreset;

    explicit PhotoFilterUI(Scriptable* owner);

    static Presets* Store();
    QRadioButton* FilterButton() const { return m_rbFilter; }
    QRadioButton* ColorButtonChoice() const { return m_rbColor; }
    QComboBox* FilterList() const { return m_filters; }
    GUI::colorButton* ColorChooser() const { return m_color; }
    GUI::Param* Density() const { return m_density; }
    QCheckBox* PreserveLuminosity() const { return m_preserve; }

public slots:
    void retranslate() override;

private slots:
    void OnCoefLightnessChanged(int value);
    void OnrbFilterOrColorChanged(int button, bool checked);
    void OnColorChanged(int rgba);
    void OnPositionChanged(int index);
    void OnchbPerserveLuminocityChanged(int state);

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void ShowWorking() override;

private:
    void updateEnabled();

    QRadioButton* m_rbFilter = nullptr;
    QRadioButton* m_rbColor = nullptr;
    QButtonGroup* m_group = nullptr;
    QComboBox* m_filters = nullptr;
    GUI::colorButton* m_color = nullptr;
    GUI::Param* m_density = nullptr;
    QCheckBox* m_preserve = nullptr;
};

class Presets_PhotoFilterUI : public AdjustmentPresetsStore<PhotoFilterPreset> {
    Q_OBJECT
public:
    Presets_PhotoFilterUI();
};

} // namespace Pelor::Document
