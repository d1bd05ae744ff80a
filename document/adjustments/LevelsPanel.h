#pragma once

// The levels panel on the adjustment panel frame: the document image's
// histogram per channel, the input range with its gamma handle and the
// output range (sliders and spin boxes), the channel choice by colour
// model, three eyedroppers and the automatic correction. Presets hold the
// entries that are not identity and the colour model they were made in; a
// preset of another model is refused.

#include "cmm/values/ColorExchange.h"
#include "datastorage/histograms/HistogramData.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/adjustments/AdjustmentPanel.h"
#include "document/adjustments/PanelEyedropper.h"
#include "document/adjustments/AutoLevels.h"
#include "document/adjustments/CurvesLevels.h"

#include <QImage>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace Pelor::DataView {
class AbstractTool;
class EyeDropperTool;
} // namespace Pelor::DataView

class PelorSpinBox;
class PelorSpinBoxDbl;

namespace Pelor::GUI {
class RangeGradientSlider;
} // namespace Pelor::GUI

namespace Pelor::Document {

// Brings a levels map into the form Apply expects: a composite entry that
// is not identity gets identity entries for the set's channels that have
// none; otherwise the identity entries (the composite's included) go.
// Nothing happens for an empty set.
void NormalizeLevels(DataStorage::ChannelSet channels, Adjustment_Levels::ChannelLevels& levels);

struct LevelsPreset : Presets::Preset {
    Adjustment_Levels::ChannelLevels levels;
    // 0 none, else the codes of ColorModelOfChannels.
    int ColorSpace = 0;
    void Write(SettingsGroupRW& group) const override;
    // The levels only when "ColorSpace" is not 0; bad groups are skipped.
    void Read(const SettingsGroupRO& group) override;
    bool IsDefault() const override;
    bool IsEqual(const Presets::Preset* other) const override;
};

class Adj_LevelsUI : public AdjustmentRecordPanel<Adjustment_Levels, LevelsPreset, Adjustment_Levels::ChannelLevels> {
    Q_OBJECT
public:
    using ChannelLevels = Adjustment_Levels::ChannelLevels;
    enum class Eyedropper { Black, Gray, White };

    using sPreset = LevelsPreset;

    explicit Adj_LevelsUI(Scriptable* owner);
    ~Adj_LevelsUI() override;

    static Presets* Store();
    int CurrentChannel() const { return m_channel; }
    QComboBox* ChannelCombo() const { return m_cbChannel; }
    QLabel* HistogramLabel() const { return m_histView; }
    GUI::RangeGradientSlider* InputSlider() const { return m_sliderIn; }
    GUI::RangeGradientSlider* OutputSlider() const { return m_sliderOut; }
    // 0 srcDark, 1 srcLight, 2 dstDark, 3 dstLight.
    ::PelorSpinBox* PointBox(int index) const { return m_points[index]; }
    ::PelorSpinBoxDbl* GammaBox() const { return m_srcGamma; }
    QToolButton* EyedropperButton(Eyedropper which) const { return m_buttons[int(which)]; }
    QPushButton* AutoButton() const { return m_btnAuto; }
    const PanelEyedropper& Eyedroppers() const { return m_eyedropper; }
    QPushButton* AutoOptionsButton() const { return m_btnAutoOptions; }
    const std::vector<DataStorage::HistogramData::Histogram>& Histograms() const { return m_histograms; }

    // Counts the image's histograms once per panel (an image without data
    // empties them) and shows the current channel's.
    void UpdateHistogram(const DataStorage::PixelPlane* image);
    // Sets the levels from a sample with the given eyedropper, as a click
    // in the image does; values are the working colour channels' samples
    // (0..1) by channel id.
    void ApplySample(Eyedropper which, const std::map<int, float>& values);

public slots:
    void retranslate() override;

private slots:
    void OnParameterChanged();
    void OnChannelsChanged(int index);
    void OnSliderChanged(int handle, float position);
    void OnEyeDropperBtns();
    void OnAutoBtns();
    void OnGetAutoLevelsParams();
    void OnGetColor(Pelor::DataStorage::ColorExchange sample);

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void WriteWorking(Adjustment& adjustment) const override;
    bool WorkingEquals(const Adjustment& adjustment) const override;
    bool WorkingIsDefault() const override { return m_working.empty(); }
    Presets::Preset::ptr_t WorkingPreset() const override;
    void ShowWorking() override { ParamsToUI(); }
    void WorkingRead() override;
    void Started() override;
    void Finishing() override;
    bool HasPresetValidation() const override { return true; }
    bool ValidatePreset(bool silence, const Presets::Preset& preset) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ParamsToUI();
    void ParamsToSpinBoxes();
    void ShowHistogram();
    void chooseChannel();
    void moveMiddleHandle(const Adjustment_Levels::sChannelParams& p);
    Adjustment_Levels::sChannelParams current() const;

    int m_channel = 31;
    int m_colourModel = 0;
    sACCParams m_options;
    std::vector<DataStorage::HistogramData::Histogram> m_histograms;
    std::map<int, QImage> m_histogramImages;
    DataStorage::PixelPlane::ptr_t m_image;

    QComboBox* m_cbChannel = nullptr;
    QLabel* m_histView = nullptr;
    GUI::RangeGradientSlider* m_sliderIn = nullptr;
    GUI::RangeGradientSlider* m_sliderOut = nullptr;
    ::PelorSpinBox* m_points[4] = {nullptr, nullptr, nullptr, nullptr};
    ::PelorSpinBoxDbl* m_srcGamma = nullptr;
    QToolButton* m_buttons[3] = {nullptr, nullptr, nullptr};
    QPushButton* m_btnAuto = nullptr;
    QPushButton* m_btnAutoOptions = nullptr;
    PanelEyedropper m_eyedropper;
};

class Presets_Adj_LevelsUI : public AdjustmentPresetsStore<LevelsPreset> {
    Q_OBJECT
public:
    Presets_Adj_LevelsUI();
};

} // namespace Pelor::Document
