#pragma once

// The panels of the tonal adjustments, on the adjustment panel frame.

#include "document/adjustments/AdjustmentPanel.h"
#include "document/adjustments/PanelEyedropper.h"
#include "document/adjustments/PixelAdjustments.h"
#include "document/adjustments/TonalAdjustments.h"
#include "datastorage/histograms/HistogramData.h"
#include "datastorage/planes/PixelPlane.h"

#include "cmm/values/ColorExchange.h"

#include <QPointer>

#include <memory>
#include <vector>

class CustomSlider;
class QAbstractButton;
class QLabel;
class QToolButton;

namespace Pelor::DataView {
class AbstractTool;
class EyeDropperTool;
} // namespace Pelor::DataView

namespace Pelor::DataStorage {
class PixelPlane;
}

namespace Pelor::GUI {
class Param;
class ParamDbl;
} // namespace Pelor::GUI

namespace Pelor::Document {

// Brightness and contrast: two sliders, -200 to 200 with one decimal. The
// preset keys are "Brightness" and "Contrast"; values compare exactly.
struct BrightnessContrastPreset : Presets::Preset {
    Adjustment_BrightnessContrast::sParams params;
    void Write(SettingsGroupRW& group) const override;
    // Clamped to -200..200; missing or not finite: 0.
    void Read(const SettingsGroupRO& group) override;
    bool IsDefault() const override { return params == Adjustment_BrightnessContrast::sParams(); }
    bool IsEqual(const Presets::Preset* other) const override;
};

class Adj_BrightnessContrastUI
    : public AdjustmentRecordPanel<Adjustment_BrightnessContrast, BrightnessContrastPreset,
                                   Adjustment_BrightnessContrast::sParams> {
    Q_OBJECT
public:
    using Params = Adjustment_BrightnessContrast::sParams;

    using sPreset = BrightnessContrastPreset;

    explicit Adj_BrightnessContrastUI(Scriptable* owner);

    static Presets* Store();
    GUI::ParamDbl* BrightnessSlider() const { return m_brightness; }
    GUI::ParamDbl* ContrastSlider() const { return m_contrast; }

public slots:
    void retranslate() override;

private slots:
    void OnBrightnessChanged(double b);
    void OnContrastChanged(double c);

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void ShowWorking() override;

private:
    GUI::ParamDbl* m_brightness = nullptr;
    GUI::ParamDbl* m_contrast = nullptr;
};

class Presets_Adj_BrightnessContrastUI : public AdjustmentPresetsStore<BrightnessContrastPreset> {
    Q_OBJECT
public:
    Presets_Adj_BrightnessContrastUI();
};

// Posterize: one slider "Levels", 2 to 255; preset key "Levels". The slot
// takes every value without comparing it.
struct PosterizePreset : Presets::Preset {
    int levels = Adjustment_Posterize::kDefaultLevels;
    void Write(SettingsGroupRW& group) const override { Adjustment_Posterize::WriteLevels(levels, group); }
    // Clamped to 2..255; missing or not a number: 4.
    void Read(const SettingsGroupRO& group) override { Adjustment_Posterize::ReadLevels(levels, group); }
    bool IsDefault() const override { return levels == Adjustment_Posterize::kDefaultLevels; }
    bool IsEqual(const Presets::Preset* other) const override;
};

class Adj_PosterizeUI : public AdjustmentRecordPanel<Adjustment_Posterize, PosterizePreset, int> {
    Q_OBJECT
public:
    using sPreset = PosterizePreset;

    explicit Adj_PosterizeUI(Scriptable* owner);

    static Presets* Store();
    GUI::Param* LevelsSlider() const { return m_slider; }

public slots:
    void retranslate() override;

private slots:
    void OnParameterChanged(int value);

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void ShowWorking() override;

private:
    GUI::Param* m_slider = nullptr;
};

class Presets_Adj_PosterizeUI : public AdjustmentPresetsStore<PosterizePreset> {
    Q_OBJECT
public:
    Presets_Adj_PosterizeUI();
};

// Threshold: the document image's histogram, drawn once at start, and one
// slider 0 to 100; preset key "Threshold".
struct ThresholdPreset : Presets::Preset {
    int threshold = Adjustment_Threshold::kDefaultThreshold;
    void Write(SettingsGroupRW& group) const override { Adjustment_Threshold::WriteThreshold(threshold, group); }
    void Read(const SettingsGroupRO& group) override { Adjustment_Threshold::ReadThreshold(threshold, group); }
    bool IsDefault() const override { return threshold == Adjustment_Threshold::kDefaultThreshold; }
    bool IsEqual(const Presets::Preset* other) const override;
};

class Adj_ThresholdUI : public AdjustmentRecordPanel<Adjustment_Threshold, ThresholdPreset, int> {
    Q_OBJECT
public:
    using sPreset = ThresholdPreset;

    explicit Adj_ThresholdUI(Scriptable* owner);

    static Presets* Store();
    GUI::Param* ThresholdSlider() const { return m_slider; }
    QLabel* HistogramLabel() const { return m_image; }
    const std::vector<DataStorage::HistogramData::Histogram>& Histograms() const { return m_histograms; }
    // Counts the image's histograms and draws the one its colour model
    // shows (the composite of RGB and CMYK, grey, L) into the label.
    void UpdateHistogram(const DataStorage::PixelPlane* image);

public slots:
    void retranslate() override;

private slots:
    void OnThresholdChanged(int b);

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void ShowWorking() override;
    void Started() override;

private:
    void drawHistogram(int channel);

    std::vector<DataStorage::HistogramData::Histogram> m_histograms;
    GUI::Param* m_slider = nullptr;
    QLabel* m_image = nullptr;
};

class Presets_Adj_ThresholdUI : public AdjustmentPresetsStore<ThresholdPreset> {
    Q_OBJECT
public:
    Presets_Adj_ThresholdUI();
};

// Exposure: the exposure slider, offset and gamma, and three eyedroppers
// whose samples set the offset (black point) or the exposure (grey and
// white points). The eyedroppers sample the document image, taken once at
// start on the GUI thread. Preset keys "exposition", "offset", "gamma"; the
// sampled colours are compared but never stored.
struct ExposurePreset : Presets::Preset {
    Adjustment_Exposure::sParams params;
    void Write(SettingsGroupRW& group) const override;
    // Clamped to the panel's ranges; missing or not finite: the default.
    void Read(const SettingsGroupRO& group) override;
    bool IsDefault() const override { return IsEqual(Adjustment_Exposure::sParams(), params); }
    bool IsEqual(const Presets::Preset* other) const override;
    static bool IsEqual(const Adjustment_Exposure::sParams& a, const Adjustment_Exposure::sParams& b);
};

class ExposureUI : public AdjustmentRecordPanel<Adjustment_Exposure, ExposurePreset, Adjustment_Exposure::sParams> {
    Q_OBJECT
public:
    using Params = Adjustment_Exposure::sParams;
    enum class Eyedropper { Black, Gray, White };

    using sPreset = ExposurePreset;

    explicit ExposureUI(Scriptable* owner);
    ~ExposureUI() override;

    static Presets* Store();
    CustomSlider* ExposureSlider() const { return m_exposure; }
    GUI::ParamDbl* OffsetSlider() const { return m_offset; }
    GUI::ParamDbl* GammaSlider() const { return m_gamma; }
    QToolButton* EyedropperButton(Eyedropper which) const;
    DataView::EyeDropperTool* Tool() const { return m_eyedropper.tool(); }
    // Sets the parameters from a colour sampled with the given eyedropper
    // (sRGB, 0..255), as a click in the image does.
    void ApplySample(Eyedropper which, const QColor& sample);

public slots:
    void retranslate() override;

private slots:
    void OnExpChanged(double value);
    void OnOffsetChanged(double value);
    void OnGammaChanged(double value);
    void OnEyeDropperBtns();
    void OnGetColor(Pelor::DataStorage::ColorExchange sample);

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void ShowWorking() override;
    void Started() override;
    void Finishing() override;

private:

    CustomSlider* m_exposure = nullptr;
    GUI::ParamDbl* m_offset = nullptr;
    GUI::ParamDbl* m_gamma = nullptr;
    QToolButton* m_buttons[3] = {nullptr, nullptr, nullptr};
    PanelEyedropper m_eyedropper;
    DataStorage::PixelPlane::ptr_t m_image;
};

class Presets_ExposureUI : public AdjustmentPresetsStore<ExposurePreset> {
    Q_OBJECT
public:
    Presets_ExposureUI();
};

} // namespace Pelor::Document
