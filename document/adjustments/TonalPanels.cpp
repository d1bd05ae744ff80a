/*
 * Builds the editing panels for brightness/contrast, posterize, threshold and exposure, and reads,
 * writes and compares presets for them. The value being edited lives in the inherited m_working. A
 * slider slot writes m_working and calls ParameterChanged, while ShowWorking goes the other way
 * and pushes m_working into the widgets, so the two directions must not feed each other. BuildForm
 * creates the widgets and connects their slots last; until it has run, retranslate and ShowWorking
 * return without doing anything. Threshold and exposure also fetch the workspace image in Started,
 * the first to count histograms, the second to give its eyedroppers something to sample.
 */
#include "document/adjustments/TonalPanels.h"

#include "app/SettingsGroup.h"
#include "app/SignalsBlocker.h"
#include "document/adjustments/AdjustmentSupport.h"
#include "document/adjustments/CustomSlider.h"
#include "dataview/EyeDropperTool.h"
#include "dataview/ImageWindow.h"
#include "gui/style/StyleResources.h"
#include "document/ui/PresetsUI.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/workspace/WorkSpace.h"
#include "gui/widgets/HistogramImage.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/ParamDbl.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using AdjustmentDetail::readClamped;

BaseAutomationUI* Adjustment_BrightnessContrast::CreateUI(Scriptable* owner)
{
    return new Adj_BrightnessContrastUI(owner);
}

BaseAutomationUI* Adjustment_Posterize::CreateUI(Scriptable* owner)
{
    return new Adj_PosterizeUI(owner);
}

// --- Brightness and contrast ---

void BrightnessContrastPreset::Write(SettingsGroupRW& group) const
{
    group.setValue("Brightness", params.brightness);
    group.setValue("Contrast", params.contrast);
}

void BrightnessContrastPreset::Read(const SettingsGroupRO& group)
{
    params.brightness = readClamped(group, "Brightness", 0.0, -200.0, 200.0);
    params.contrast = readClamped(group, "Contrast", 0.0, -200.0, 200.0);
}

bool BrightnessContrastPreset::IsEqual(const Presets::Preset* other) const
{
    // The cast gives null for a null pointer as well as for a preset of another type, and both
    // then compare as unequal.
    const auto* o = dynamic_cast<const BrightnessContrastPreset*>(other);
    return o && o->params == params;
}

Presets_Adj_BrightnessContrastUI::Presets_Adj_BrightnessContrastUI() : AdjustmentPresetsStore("BrightnessContrast") {}

// The two member pointers tell the base where the value sits in the adjustment and in the preset;
// both fields must have the panel's value type, sParams.
Adj_BrightnessContrastUI::Adj_BrightnessContrastUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 2, &Adjustment_BrightnessContrast::params, &sPreset::params) {}

Presets* Adj_BrightnessContrastUI::Store()
{
    return ProcessPresetsStore<Presets_Adj_BrightnessContrastUI>();
}

PresetsUI* Adj_BrightnessContrastUI::BuildForm()
{
    setObjectName(QStringLiteral("Adj_BrightnessContrastUIClass"));
    resize(200, 58);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    PresetsUI* presets = nullptr;
    // presets is passed by reference, and this call is the only place it can get a value before it
    // is returned below.
    QVBoxLayout* sliders = BuildStandardLayout(presets);
    m_brightness = new GUI::ParamDbl(this);
    m_brightness->setObjectName(QStringLiteral("vBrightness"));
    m_contrast = new GUI::ParamDbl(this);
    m_contrast->setObjectName(QStringLiteral("vContrast"));
    for (GUI::ParamDbl* p : {m_brightness, m_contrast}) {
        p->setDecimals(1);
        p->setRange(-200.0, 200.0);
        sliders->addWidget(p);
    }
    retranslate();
    // Connected after the ranges and texts are set, so nothing emitted during the setup reaches
    // the slots while the form is half built.
    connect(m_brightness, &GUI::ParamDbl::valueChanged, this, &Adj_BrightnessContrastUI::OnBrightnessChanged);
    connect(m_contrast, &GUI::ParamDbl::valueChanged, this, &Adj_BrightnessContrastUI::OnContrastChanged);
    return presets;
}

void Adj_BrightnessContrastUI::retranslate()
{
    // Both sliders are created together in BuildForm, so testing one of them covers the other.
    if (!m_brightness)
        return;
    m_brightness->setText(QCoreApplication::translate("Adj_BrightnessContrastUIClass", "Brightness"));
    m_contrast->setText(QCoreApplication::translate("Adj_BrightnessContrastUIClass", "Contrast"));
}

void Adj_BrightnessContrastUI::ShowWorking()
{
    if (!m_brightness)
        return;
    // The sliders hold one decimal. Unblocked, a stored 12.34 could come back from the slider as
    // 12.3, pass the comparison in OnBrightnessChanged and overwrite the working value as if the
    // user had moved it.
    SignalsBlocker blocker({m_brightness, m_contrast});
    m_brightness->setValue(m_working.brightness);
    m_contrast->setValue(m_working.contrast);
}

void Adj_BrightnessContrastUI::OnBrightnessChanged(double b)
{
    if (b == m_working.brightness)
        return;
    m_working.brightness = b;
    ParameterChanged();
}

void Adj_BrightnessContrastUI::OnContrastChanged(double c)
{
    if (c == m_working.contrast)
        return;
    m_working.contrast = c;
    ParameterChanged();
}

// --- Posterize ---

bool PosterizePreset::IsEqual(const Presets::Preset* other) const
{
    const auto* o = dynamic_cast<const PosterizePreset*>(other);
    return o && o->levels == levels;
}

Presets_Adj_PosterizeUI::Presets_Adj_PosterizeUI() : AdjustmentPresetsStore("Posterize") {}

// The value is a plain int, whose type cannot carry a default the way sParams does, so the default
// is handed over along with the comparison.
Adj_PosterizeUI::Adj_PosterizeUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 8, &Adjustment_Posterize::levels, &sPreset::levels,
                            &RecordsEqual, Adjustment_Posterize::kDefaultLevels) {}

Presets* Adj_PosterizeUI::Store()
{
    return ProcessPresetsStore<Presets_Adj_PosterizeUI>();
}

PresetsUI* Adj_PosterizeUI::BuildForm()
{
    setObjectName(QStringLiteral("Adj_PosterizeUIClass"));
    resize(200, 55);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    PresetsUI* presets = nullptr;
    QVBoxLayout* params = BuildStandardLayout(presets);
    m_slider = new GUI::Param(this);
    m_slider->setObjectName(QStringLiteral("vSample"));
    {
        SignalsBlocker blocker(m_slider);
        m_slider->setRange(2, 255);
    }
    params->addWidget(m_slider);
    retranslate();
    connect(m_slider, &GUI::Param::valueChanged, this, &Adj_PosterizeUI::OnParameterChanged);
    return presets;
}

void Adj_PosterizeUI::retranslate()
{
    if (m_slider)
        m_slider->setText(QCoreApplication::translate("Adj_PosterizeUIClass", "Levels"));
}

void Adj_PosterizeUI::ShowWorking()
{
    if (!m_slider)
        return;
    // The blocker is essential here: OnParameterChanged does not compare values, so even setting
    // an unchanged number would be reported as an edit.
    SignalsBlocker blocker(m_slider);
    m_slider->setValue(m_working);
}

void Adj_PosterizeUI::OnParameterChanged(int value)
{
    // sender() is null when the slot is called directly rather than by a signal. The value is then
    // ignored, but ParameterChanged still runs.
    if (sender() == m_slider)
        m_working = value;
    ParameterChanged();
}

// --- Threshold ---

BaseAutomationUI* Adjustment_Threshold::CreateUI(Scriptable* owner)
{
    return new Adj_ThresholdUI(owner);
}

bool ThresholdPreset::IsEqual(const Presets::Preset* other) const
{
    const auto* o = dynamic_cast<const ThresholdPreset*>(other);
    return o && o->threshold == threshold;
}

Presets_Adj_ThresholdUI::Presets_Adj_ThresholdUI() : AdjustmentPresetsStore("Threshold") {}

Adj_ThresholdUI::Adj_ThresholdUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 7, &Adjustment_Threshold::threshold, &sPreset::threshold,
                            &RecordsEqual, Adjustment_Threshold::kDefaultThreshold) {}

Presets* Adj_ThresholdUI::Store()
{
    return ProcessPresetsStore<Presets_Adj_ThresholdUI>();
}

PresetsUI* Adj_ThresholdUI::BuildForm()
{
    setObjectName(QStringLiteral("Adj_ThresholdUIClass"));
    resize(272, 178);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    PresetsUI* presets = nullptr;
    QVBoxLayout* body = BuildStandardLayout(presets);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("vImage"));
    m_image->setMinimumSize(258, 130);
    m_image->setFrameShape(QFrame::Panel);
    m_image->setScaledContents(true);
    body->addWidget(m_image);
    m_slider = new GUI::Param(this);
    m_slider->setObjectName(QStringLiteral("vThreshold"));
    m_slider->setRange(0, 100);
    m_slider->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    body->addWidget(m_slider);
    // A new label has no pixmap, and m_histograms is still empty because UpdateHistogram fills it
    // only once the label exists. This draws a picture without data, which stands until
    // UpdateHistogram replaces it.
    if (m_image->pixmap(Qt::ReturnByValue).isNull())
        drawHistogram(0);
    retranslate();
    connect(m_slider, &GUI::Param::valueChanged, this, &Adj_ThresholdUI::OnThresholdChanged);
    return presets;
}

void Adj_ThresholdUI::retranslate()
{
    if (m_slider)
        m_slider->setText(QCoreApplication::translate("Adj_ThresholdUIClass", "Threshold"));
}

void Adj_ThresholdUI::Started()
{
    WorkSpace* ws = Workspace();
    // The local pointer holds the plane for the length of the call. Only the histograms are kept
    // afterwards, so later changes to the image do not show in the panel.
    const DataStorage::PixelPlane::ptr_t image = ws ? ws->ValidateSceneGraph(2) : DataStorage::PixelPlane::ptr_t();
    UpdateHistogram(image.get());
}

// Draws from m_histograms, so that must be filled first when real data is wanted. The label is not
// checked here: BuildForm has just created it and UpdateHistogram returns early without it. The
// picture has a fixed size, and the label stretches it through setScaledContents.
void Adj_ThresholdUI::drawHistogram(int channel)
{
    QImage picture(256, 128, QImage::Format_ARGB32);
    GUI::drawHistogramImage(picture, m_histograms, channel, false, Qt::white, Qt::black);
    m_image->setPixmap(QPixmap::fromImage(picture));
}

void Adj_ThresholdUI::UpdateHistogram(const DataStorage::PixelPlane* image)
{
    if (!m_image)
        return;
    // Without a usable image the histograms and the picture are cleared together, so Histograms()
    // never returns counts that belong to an earlier image.
    if (!image || image->width() <= 0 || image->height() <= 0) {
        m_histograms.clear();
        m_image->setPixmap(QPixmap());
        return;
    }
    // Bit n of the mask stands for channel id n, so 0x1ffe selects the colour ids 1 to 12. The
    // branches below match the exact set: 0x1c is ids 2, 3 and 4, 0x1e0 is 5 to 8, and 0xe00 is 9
    // to 11.
    const uint32_t colour = image->presentChannels(DataStorage::ChannelSet(0x1ffeu)).bits();
    uint32_t counted = colour;
    int drawn = -1;
    if (colour == 0x2u) {
        drawn = 1;
    } else if (colour == 0x1cu || colour == 0x1e0u) {
        // The luminosity histogram is not a channel of the plane, so its bit has to be added to
        // the counted set, or there would be nothing to draw under that id.
        counted = colour | (1u << DataStorage::HistogramData::kLuminosityId);
        drawn = DataStorage::HistogramData::kLuminosityId;
    } else if (colour == 0xe00u) {
        drawn = 9;
    } else if (colour == 0) {
        // With no colour channel at all, ids 13 to 17 are counted instead, which begins with Alpha
        // (13).
        counted = image->presentChannels(DataStorage::ChannelSet(0x3e000u)).bits();
    }
    DataStorage::HistogramData data;
    data.setChannels(DataStorage::ChannelSet(counted));
    data.compute(*image, nullptr);
    m_histograms.clear();
    for (int i = 0; i < data.histogramCount(); ++i)
        m_histograms.push_back(data.histogram(i));
    // Reached with drawn unset for other channel mixes and for planes without colour. The first
    // histogram counted is taken, or id 0 when there is none.
    if (drawn < 0)
        drawn = m_histograms.empty() ? 0 : m_histograms.front().channelId();
    drawHistogram(drawn);
}

void Adj_ThresholdUI::ShowWorking()
{
    if (!m_slider)
        return;
    SignalsBlocker blocker(m_slider);
    m_slider->setValue(m_working);
}

void Adj_ThresholdUI::OnThresholdChanged(int b)
{
    if (b == m_working)
        return;
    m_working = b;
    ParameterChanged();
}

// --- Exposure ---

BaseAutomationUI* Adjustment_Exposure::CreateUI(Scriptable* owner)
{
    return new ExposureUI(owner);
}

// The tolerance is absolute and applies to the three numbers only; the sampled colours must match
// exactly. Floats from 16 upward lie about 1.9e-6 apart, so there the test amounts to exact
// equality. Since IsDefault uses this too, a sampled colour that differs from the default one
// makes the preset non-default even with all sliders at their defaults.
bool ExposurePreset::IsEqual(const Adjustment_Exposure::sParams& a, const Adjustment_Exposure::sParams& b)
{
    return std::fabs(a.gamma - b.gamma) <= 1e-6f && std::fabs(a.exposition - b.exposition) <= 1e-6f &&
           std::fabs(a.offset - b.offset) <= 1e-6f && a.blackPoint == b.blackPoint && a.whitePoint == b.whitePoint &&
           a.grayPoint == b.grayPoint;
}

void ExposurePreset::Write(SettingsGroupRW& group) const
{
    group.setValue("exposition", params.exposition);
    group.setValue("offset", params.offset);
    group.setValue("gamma", params.gamma);
}

void ExposurePreset::Read(const SettingsGroupRO& group)
{
    // Only the three numbers are assigned; the point colours in params keep what they held before.
    // Gamma falls back to 1, unlike the other two, which fall back to 0.
    params.exposition = float(readClamped(group, "exposition", 0.0, -Adjustment_Exposure::kMaxExposition,
                                          Adjustment_Exposure::kMaxExposition));
    params.offset =
        float(readClamped(group, "offset", 0.0, -Adjustment_Exposure::kMaxOffset, Adjustment_Exposure::kMaxOffset));
    params.gamma =
        float(readClamped(group, "gamma", 1.0, Adjustment_Exposure::kMinGamma, Adjustment_Exposure::kMaxGamma));
}

bool ExposurePreset::IsEqual(const Presets::Preset* other) const
{
    const auto* o = dynamic_cast<const ExposurePreset*>(other);
    return o && IsEqual(o->params, params);
}

Presets_ExposureUI::Presets_ExposureUI() : AdjustmentPresetsStore("Exposure") {}

ExposureUI::ExposureUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 15, &Adjustment_Exposure::params, &sPreset::params, &sPreset::IsEqual) {}

ExposureUI::~ExposureUI()
{
    // Covers a panel destroyed without passing through Finishing. It runs in the destructor body,
    // while m_image is still alive, because members are released only afterwards.
    m_eyedropper.restore();
}

Presets* ExposureUI::Store()
{
    return ProcessPresetsStore<Presets_ExposureUI>();
}

QToolButton* ExposureUI::EyedropperButton(Eyedropper which) const
{
    return m_buttons[int(which)];
}

PresetsUI* ExposureUI::BuildForm()
{
    setObjectName(QStringLiteral("Adj_ExposureUIClass"));
    resize(274, 90);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    PresetsUI* presets = nullptr;
    QVBoxLayout* body = BuildStandardLayout(presets);
    m_exposure = new CustomSlider(this);
    m_exposure->setObjectName(QStringLiteral("vExposure"));
    m_offset = new GUI::ParamDbl(this);
    m_offset->setObjectName(QStringLiteral("vOffset"));
    m_gamma = new GUI::ParamDbl(this);
    m_gamma->setObjectName(QStringLiteral("vGamma"));
    m_gamma->setMinimumSize(0, 0);
    {
        SignalsBlocker blocker({m_offset, m_gamma});
        m_gamma->setDecimals(2);
        m_gamma->setNonLinearRange(Adjustment_Exposure::kMinGamma, Adjustment_Exposure::kMaxGamma, 1.0);
        m_gamma->setSpinBoxMinimumWidth(80);
        m_offset->setDecimals(4);
        m_offset->setRange(-Adjustment_Exposure::kMaxOffset, Adjustment_Exposure::kMaxOffset);
        m_gamma->setValue(1.0);
        m_offset->setValue(0.0);
    }
    body->addWidget(m_exposure);
    body->addWidget(m_offset);
    body->addWidget(m_gamma);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_7"));
    row->setSpacing(6);
    row->setContentsMargins(0, 0, 0, 0);
    // The order must follow the Eyedropper enum, because EyedropperButton indexes m_buttons by it
    // and OnGetColor casts the index back. Index 1, for example, is btnGrayPoint and
    // Eyedropper::Gray.
    const char* names[3] = {"btnBlackPoint", "btnGrayPoint", "btnWhitePoint"};
    const char* icons[3] = {"DocumentFilters/black-eyedropper", "DocumentFilters/gray-eyedropper",
                            "DocumentFilters/white-eyedropper"};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new QToolButton(this);
        m_buttons[i]->setObjectName(QString::fromLatin1(names[i]));
        m_buttons[i]->setCheckable(true);
        Style::setButtonIcon(m_buttons[i], icons[i], "None", QSize());
        row->addWidget(m_buttons[i]);
        connect(m_buttons[i], &QToolButton::clicked, this, &ExposureUI::OnEyeDropperBtns);
    }
    row->addStretch(1);
    body->addLayout(row);
    retranslate();
    connect(m_exposure, &CustomSlider::valueChanged, this, &ExposureUI::OnExpChanged);
    connect(m_offset, &GUI::ParamDbl::valueChanged, this, &ExposureUI::OnOffsetChanged);
    connect(m_gamma, &GUI::ParamDbl::valueChanged, this, &ExposureUI::OnGammaChanged);
    connect(m_eyedropper.tool(), &DataView::EyeDropperTool::mousePress, this, &ExposureUI::OnGetColor);
    return presets;
}

void ExposureUI::retranslate()
{
    if (!m_offset)
        return;
    setWindowTitle(QCoreApplication::translate("Adj_ExposureUIClass", "Exposure"));
    m_offset->setText(QCoreApplication::translate("Adj_ExposureUIClass", "Offset"));
    m_gamma->setText(QCoreApplication::translate("Adj_ExposureUIClass", "Gamma"));
}

void ExposureUI::Started()
{
    // Taken here on the GUI thread, as the levels panel does: a second
    // thread validating the scene graph would race the GUI's use of the
    // workspace and of the tool's image.
    WorkSpace* ws = Workspace();
    m_image = ws ? ws->ValidateSceneGraph(2) : DataStorage::PixelPlane::ptr_t();
    // An empty plane is treated like a missing one, so the tool receives null rather than a plane
    // with no pixels.
    if (m_image && (m_image->width() <= 0 || m_image->height() <= 0))
        m_image = DataStorage::PixelPlane::ptr_t();
    // The tool is given a raw pointer, which is why the plane is held in a member and not in a
    // local as in the threshold panel.
    m_eyedropper.tool()->SetPlane(m_image.get());
}

void ExposureUI::ShowWorking()
{
    if (!m_exposure)
        return;
    // Not blocked, unlike the two below: if the slider reports the same value back, the comparison
    // in OnExpChanged drops it.
    m_exposure->setValue(m_working.exposition);
    // Blocked: the spin boxes round to their decimals, and a rounded value
    // coming back would count as a change.
    SignalsBlocker blocker({m_offset, m_gamma});
    m_offset->setValue(m_working.offset);
    m_gamma->setValue(m_working.gamma);
}

void ExposureUI::OnExpChanged(double value)
{
    // Narrowed before comparing, because the working value is a float. A slider value of 0.1 as a
    // double differs from 0.1f widened to double (about 0.1000000015), so comparing unconverted
    // would report a change that never happened.
    const float v = float(value);
    if (v == m_working.exposition)
        return;
    m_working.exposition = v;
    ParameterChanged();
}

void ExposureUI::OnOffsetChanged(double value)
{
    const float v = float(value);
    if (v == m_working.offset)
        return;
    m_working.offset = v;
    ParameterChanged();
}

void ExposureUI::OnGammaChanged(double value)
{
    const float v = float(value);
    if (v == m_working.gamma)
        return;
    m_working.gamma = v;
    ParameterChanged();
}

void ExposureUI::OnEyeDropperBtns()
{
    // The slot serves all three buttons, and sender() tells which one was clicked. The last
    // argument says whether the panel has an owner, as in OnGetColor.
    m_eyedropper.toggle(qobject_cast<QAbstractButton*>(sender()), ImageWindowOf(), parentWidget(), Owner() != nullptr);
}

void ExposureUI::Finishing()
{
    m_eyedropper.restore();
}

void ExposureUI::OnGetColor(DataStorage::ColorExchange sample)
{
    // Runs ahead of the checks, so it also happens for a press whose sample is then dropped.
    PanelEyedropper::reactivateHost(parentWidget(), Owner() != nullptr);
    if (!IsEditing() || !m_eyedropper.active())
        return;
    // The active button's index is the eyedropper's enum value; if none of the three matches, the
    // sample is ignored.
    for (int i = 0; i < 3; ++i)
        if (m_eyedropper.active() == m_buttons[i])
            ApplySample(Eyedropper(i), sample.toQColor());
}

void ExposureUI::ApplySample(Eyedropper which, const QColor& q)
{
    // Checked again because ApplySample is public and can be called without going through
    // OnGetColor.
    if (!IsEditing())
        return;
    const float limit = Adjustment_Exposure::kMaxExposition;
    switch (which) {
    case Eyedropper::Black: {
        m_working.blackPoint = q;
        int m = q.red();
        if (q.green() != 0)
            m = std::min(m, q.green());
        if (q.blue() != 0)
            m = std::min(m, q.blue());
        // The offset works out to -t * 2^exposition, held at -0.5 once t reaches the knee. A
        // darkest component of 51 gives t = 0.2: at exposition 0 the knee is 0.5 and the offset
        // -0.2; at exposition 1 the knee is 0.25 and the offset -0.4. The exposure is read as it
        // is now, so changing it later does not recompute the offset.
        const float h = std::pow(2.0f, m_working.exposition);
        const float t = float(m) / 255.0f;
        const float knee = 0.5f / h;
        m_working.offset = t < knee ? -0.5f * t / knee : -0.5f;
        break;
    }
    case Eyedropper::Gray: {
        m_working.grayPoint = q;
        const float v = float(q.lightness()) / 100.0f;
        // With so small an exponent the formula is practically logarithmic, about -2.47 - 1.71 *
        // ln(v), so halving v adds roughly 1.19 before the clamp. The two large constants nearly
        // cancel and have to be changed together. At v = 0 the division would give infinity, so
        // the exposure is left as it was.
        if (v > 0.0f)
            m_working.exposition = std::clamp(17100.0f / std::pow(v, 0.0001f) - 17102.47f, -limit, limit);
        break;
    }
    case Eyedropper::White: {
        m_working.whitePoint = q;
        const float v = float(std::max({q.red(), q.green(), q.blue()})) / 255.0f;
        // The brightest component decides. A value of 255 gives 0 and 128 gives about 1.0, so this
        // sample never yields a negative exposure. For pure black the exposure stays unchanged,
        // though the colour has been recorded.
        if (v > 0.0f)
            m_working.exposition = std::clamp(14.0f / std::pow(v, 0.1f) - 14.0f, -limit, limit);
        break;
    }
    }
    // Runs for every sample, even one that left the numbers as they were. ShowWorking keeps the
    // offset and gamma slots silent and OnExpChanged drops an equal value, so the slots cannot be
    // relied on to announce the change and the update is emitted here.
    SetCustomPreset();
    ShowWorking();
    emit DefferedUpdate();
}

} // namespace Pelor::Document
