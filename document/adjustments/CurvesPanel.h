#pragma once

// The curves panel on the adjustment panel frame: one curve per colour
// channel of the image in the curve editor (the composite first for RGB and
// CMYK), the channel's histogram behind it, spline or pen editing per
// channel with smoothing, a range slider for the two end points, four
// eyedroppers (black, grey and white point, a point at the sampled tone)
// and the automatic correction. Presets hold the curves that are not
// identity and the colour model they were made in; a preset of another
// model is refused.

#include "cmm/values/ColorExchange.h"
#include "datastorage/histograms/HistogramData.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/adjustments/AdjustmentPanel.h"
#include "document/adjustments/AutoLevels.h"
#include "document/adjustments/CurvesLevels.h"
#include "document/adjustments/PanelEyedropper.h"

#include <QColor>
#include <QImage>

#include <map>
#include <vector>

class QComboBox;
class QPushButton;
class QToolButton;

namespace Pelor::GUI {
class CurvesWidget;
class GradientWidget;
class RangeGradientSlider;
} // namespace Pelor::GUI

namespace Pelor::Document {

// Brings a curves map into the form Apply expects for the working colour
// channels: a composite curve that is not identity gets identity entries for
// the channels without one; otherwise the composite entry and every identity
// entry go. Nothing happens for an empty set.
void NormaliseCurves(DataStorage::ChannelSet channels, ChannelCurves& curves);
// The editor's curve of a channel id: 0 for a single-channel set, else
// RGB composite/red/green/blue 0..3, CMYK composite/C/M/Y/K 0..4, Lab 0..2;
// -1 above 11.
int CurveIndexOfChannel(int id, DataStorage::ChannelSet channels);
// The curve colour of a channel id with the given alpha (0..1).
QColor CurveChannelColor(int id, double alpha);

struct CurvesPreset : Presets::Preset {
    ChannelCurves curves;
    // 0 none, else the codes of ColorModelOfChannels.
    int ColorSpace = 0;
    void Write(SettingsGroupRW& group) const override;
    // The curves only when "ColorSpace" is not 0.
    void Read(const SettingsGroupRO& group) override;
    bool IsDefault() const override;
    bool IsEqual(const Presets::Preset* other) const override;
};

class Adj_CurvesUI : public AdjustmentRecordPanel<Adjustment_Curves, CurvesPreset, ChannelCurves> {
    Q_OBJECT
public:
    enum class Eyedropper { Black, Gray, White, AddPoint };

    using sPreset = CurvesPreset;

    explicit Adj_CurvesUI(Scriptable* owner);
    ~Adj_CurvesUI() override;

    static Presets* Store();
    int CurrentChannel() const { return m_channel; }
    QComboBox* ChannelCombo() const { return m_cbChannel; }
    GUI::CurvesWidget* CurveBox() const { return m_curveBox; }
    GUI::RangeGradientSlider* RangeSlider() const { return m_slRange; }
    GUI::GradientWidget* GradientBar() const { return m_frame; }
    QToolButton* SplineModeButton() const { return m_btnSpline; }
    QToolButton* PenModeButton() const { return m_btnPen; }
    QPushButton* SmoothButton() const { return m_btnSmooth; }
    QToolButton* EyedropperButton(Eyedropper which) const { return m_buttons[int(which)]; }
    QPushButton* AutoButton() const { return m_btnAuto; }
    QPushButton* AutoOptionsButton() const { return m_btnAutoOptions; }
    const std::vector<DataStorage::HistogramData::Histogram>& Histograms() const { return m_histograms; }

    // Counts the image's histograms once per panel (no image empties them)
    // and draws the current channel's behind the curve.
    void BuildHistograms(const DataStorage::PixelPlane* image);
    // What a click in the image does with the given eyedropper; values are
    // the working colour channels' samples (0..1) by channel id.
    void ApplySample(Eyedropper which, const std::map<int, float>& values);
    // Dragging after an add-point click: dy pixels down in a viewport of the
    // given height lowers the added point by dy / height.
    void DragAddedPoint(int dy, int viewportHeight);

signals:
    void DefferedUpdateIfClipped();
    void ParamsToUICalled();

public slots:
    void retranslate() override;

private slots:
    void OnChannelsChanged(int index);
    void OnCurvesBoxMode();
    void OnCurveBoxChanged(int curve);
    void OnCurveBoxUpdateBackground();
    void OnCurvesSliderChanged(int handle, float value);
    void OnEyeDropperBtns();
    void OnClickColor(Pelor::DataStorage::ColorExchange colour, Pelor::IPoint pos);
    void OnSelectColor(Pelor::DataStorage::ColorExchange colour, Pelor::IPoint pos);
    void OnReleaseColor();
    void OnAutoBtns();
    void OnGetAutoLevelsParams();

protected:
    Presets* PresetsStore() const override { return Store(); }
    PresetsUI* BuildForm() override;
    void WriteWorking(Adjustment& adjustment) const override;
    bool WorkingEquals(const Adjustment& adjustment) const override;
    bool WorkingIsDefault() const override { return m_working.empty(); }
    Presets::Preset::ptr_t WorkingPreset() const override;
    void ShowWorking() override;
    void WorkingRead() override;
    void Started() override;
    void Finishing() override;
    bool SendsCommand(const Adjustment& committed) const override;
    bool HasPresetValidation() const override { return true; }
    bool ValidatePreset(bool silence, const Presets::Preset& preset) override;

private:
    void chooseChannel();
    void CurvesToEditor();
    void ParamsToUI();
    void UpdateBackground();
    void followEndsOnSlider(const CurveSpline& entry);
    std::map<int, float> sampleValues(const DataStorage::ColorExchange& colour) const;

    int m_channel = 31;
    int m_colourModel = 0;
    DataStorage::ChannelSet m_colour{0u};
    sACCParams m_options;
    std::vector<DataStorage::HistogramData::Histogram> m_histograms;
    std::map<int, QImage> m_backgrounds;
    DataStorage::PixelPlane::ptr_t m_image;
    int m_addPointPressY = 0;
    float m_addPointX = 0.0f;
    float m_addPointValue = 0.0f;

    QComboBox* m_cbChannel = nullptr;
    QToolButton* m_btnSpline = nullptr;
    QToolButton* m_btnPen = nullptr;
    QPushButton* m_btnSmooth = nullptr;
    GUI::RangeGradientSlider* m_slRange = nullptr;
    GUI::GradientWidget* m_frame = nullptr;
    GUI::CurvesWidget* m_curveBox = nullptr;
    QToolButton* m_buttons[4] = {nullptr, nullptr, nullptr, nullptr};
    QPushButton* m_btnAuto = nullptr;
    QPushButton* m_btnAutoOptions = nullptr;
    PanelEyedropper m_eyedropper;
};

class Presets_Adj_CurvesUI : public AdjustmentPresetsStore<CurvesPreset> {
    Q_OBJECT
public:
    Presets_Adj_CurvesUI();
};

} // namespace Pelor::Document
