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
class Adj_VibranceSaturationUI : public AdjustmentPanel {
    Q_OBJECT
public:
    using Params = Adjustment_VibranceSaturation::sParams;

    struct sPreset : Presets::Preset {
        Params params;
        void Write(SettingsGroupRW& group) const override { params.Write(group); }
        // Clamped to -100..100; missing or not finite: 0.
        void Read(const SettingsGroupRO& group) override { params.Read(group); }
        bool IsDefault() const override { return params == Params(); }
        bool IsEqual(const Presets::Preset* other) const override;
    };

    explicit Adj_VibranceSaturationUI(Scriptable* owner);

    static Presets* Store();
    const Params& Working() const { return m_working; }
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
    void ReadWorking(const Adjustment& adjustment) override;
    void WriteWorking(Adjustment& adjustment) const override;
    bool WorkingEquals(const Adjustment& adjustment) const override;
    bool WorkingIsDefault() const override { return m_working == Params(); }
    void ResetWorking() override { m_working = Params(); }
    Presets::Preset::ptr_t WorkingPreset() const override;
    void ReadPreset(const Presets::Preset& preset) override;
    void ShowWorking() override;

private:
    Params m_working;
    GUI::ParamDbl* m_vibrance = nullptr;
    GUI::ParamDbl* m_saturation = nullptr;
};

class Presets_Adj_VibranceSaturationUI : public Presets {
    Q_OBJECT
public:
    Presets_Adj_VibranceSaturationUI();
    Preset::ptr_t CreatePreset() const override { return Preset::ptr_t(new Adj_VibranceSaturationUI::sPreset); }
};

// Colour balance: three tabs (shadows, midtones, highlights) of three
// sliders -100 to 100 and "Preserve Luminocity". In a Lab document the
// cyan-red sliders are hidden and the other two run green to magenta and
// blue to yellow.
class ColorBalanceUI : public AdjustmentPanel {
    Q_OBJECT
public:
    struct sPreset : Presets::Preset {
        sColorBalanceParams params;
        void Write(SettingsGroupRW& group) const override { Adjustment_ColorBalance::WriteBalance(params, group); }
        void Read(const SettingsGroupRO& group) override { Adjustment_ColorBalance::ReadBalance(params, group); }
        bool IsDefault() const override { return params == sColorBalanceParams(); }
        bool IsEqual(const Presets::Preset* other) const override;
    };

    explicit ColorBalanceUI(Scriptable* owner);

    static Presets* Store();
    const sColorBalanceParams& Working() const { return m_working; }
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
    void ReadWorking(const Adjustment& adjustment) override;
    void WriteWorking(Adjustment& adjustment) const override;
    bool WorkingEquals(const Adjustment& adjustment) const override;
    bool WorkingIsDefault() const override { return m_working == sColorBalanceParams(); }
    void ResetWorking() override { m_working = sColorBalanceParams(); }
    Presets::Preset::ptr_t WorkingPreset() const override;
    void ReadPreset(const Presets::Preset& preset) override;
    void ShowWorking() override;

private:
    bool isLab() const;
    int32_t* value(int i);

    sColorBalanceParams m_working;
    std::array<GUI::Param*, 9> m_sliders{};
    QTabWidget* m_tabs = nullptr;
    QCheckBox* m_preserve = nullptr;
};

class Presets_ColorBalanceUI : public Presets {
    Q_OBJECT
public:
    Presets_ColorBalanceUI();
    Preset::ptr_t CreatePreset() const override { return Preset::ptr_t(new ColorBalanceUI::sPreset); }
};

// Black and white: the six-weight mixer and the tint's hue and saturation
// wheel; the coloration follows presets and the layer only (its slider is
// hidden). Mixer and wheel report a change when the mouse is released.
class Adj_BlackAndWhiteUI : public AdjustmentPanel {
    Q_OBJECT
public:
    using Params = Adjustment_BlackAndWhite::sParams;

    struct sPreset : Presets::Preset {
        Params params;
        void Write(SettingsGroupRW& group) const override { Adjustment_BlackAndWhite::WriteRecord(params, group); }
        void Read(const SettingsGroupRO& group) override { Adjustment_BlackAndWhite::ReadRecord(params, group); }
        bool IsDefault() const override { return params == Params(); }
        bool IsEqual(const Presets::Preset* other) const override;
    };

    explicit Adj_BlackAndWhiteUI(Scriptable* owner);

    static Presets* Store();
    const Params& Working() const { return m_working; }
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
    void ReadWorking(const Adjustment& adjustment) override;
    void WriteWorking(Adjustment& adjustment) const override;
    bool WorkingEquals(const Adjustment& adjustment) const override;
    bool WorkingIsDefault() const override { return m_working == Params(); }
    void ResetWorking() override { m_working = Params(); }
    Presets::Preset::ptr_t WorkingPreset() const override;
    void ReadPreset(const Presets::Preset& preset) override;
    void ShowWorking() override;

private:
    Params m_working;
    GUI::GrayMixer* m_mixer = nullptr;
    GUI::HueSaturationWidget* m_hueSat = nullptr;
    GUI::Param* m_coloration = nullptr;
};

class Presets_Adj_BlackAndWhiteUI : public Presets {
    Q_OBJECT
public:
    Presets_Adj_BlackAndWhiteUI();
    Preset::ptr_t CreatePreset() const override { return Preset::ptr_t(new Adj_BlackAndWhiteUI::sPreset); }
};

// Photo filter: a named filter or a colour of one's own, the density
// ("Lightness Coefficient", 1 to 100) and "Preserve Luminocity".
class PhotoFilterUI : public AdjustmentPanel {
    Q_OBJECT
public:
    struct sPreset : Presets::Preset {
        sPhotoFilterParams params;
        void Write(SettingsGroupRW& group) const override { Adjustment_PhotoFilter::WriteFilter(params, group); }
        void Read(const SettingsGroupRO& group) override { Adjustment_PhotoFilter::ReadFilter(params, group); }
        bool IsDefault() const override { return params == sPhotoFilterParams(); }
        bool IsEqual(const Presets::Preset* other) const override;
    };

    explicit PhotoFilterUI(Scriptable* owner);

    static Presets* Store();
    const sPhotoFilterParams& Working() const { return m_working; }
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
    void ReadWorking(const Adjustment& adjustment) override;
    void WriteWorking(Adjustment& adjustment) const override;
    bool WorkingEquals(const Adjustment& adjustment) const override;
    bool WorkingIsDefault() const override { return m_working == sPhotoFilterParams(); }
    void ResetWorking() override { m_working = sPhotoFilterParams(); }
    Presets::Preset::ptr_t WorkingPreset() const override;
    void ReadPreset(const Presets::Preset& preset) override;
    void ShowWorking() override;

private:
    void updateEnabled();

    sPhotoFilterParams m_working;
    QRadioButton* m_rbFilter = nullptr;
    QRadioButton* m_rbColor = nullptr;
    QButtonGroup* m_group = nullptr;
    QComboBox* m_filters = nullptr;
    GUI::colorButton* m_color = nullptr;
    GUI::Param* m_density = nullptr;
    QCheckBox* m_preserve = nullptr;
};

class Presets_PhotoFilterUI : public Presets {
    Q_OBJECT
public:
    Presets_PhotoFilterUI();
    Preset::ptr_t CreatePreset() const override { return Preset::ptr_t(new PhotoFilterUI::sPreset); }
};

} // namespace Pelor::Document
