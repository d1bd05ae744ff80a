#include "document/adjustments/TonalPanels.h"

#include "app/SettingsGroup.h"
#include "app/SignalsBlocker.h"
#include "document/adjustments/AdjustmentSupport.h"
#include "document/ui/PresetsUI.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/workspace/WorkSpace.h"
#include "gui/widgets/HistogramImage.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/ParamDbl.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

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

void Adj_BrightnessContrastUI::sPreset::Write(SettingsGroupRW& group) const
{
    group.setValue("Brightness", params.brightness);
    group.setValue("Contrast", params.contrast);
}

void Adj_BrightnessContrastUI::sPreset::Read(const SettingsGroupRO& group)
{
    params.brightness = readClamped(group, "Brightness", 0.0, -200.0, 200.0);
    params.contrast = readClamped(group, "Contrast", 0.0, -200.0, 200.0);
}

bool Adj_BrightnessContrastUI::sPreset::IsEqual(const Presets::Preset* other) const
{
    const auto* o = dynamic_cast<const sPreset*>(other);
    return o && o->params == params;
}

Presets_Adj_BrightnessContrastUI::Presets_Adj_BrightnessContrastUI() : Presets("BrightnessContrast")
{
    Load(true);
    Load(false);
}

Adj_BrightnessContrastUI::Adj_BrightnessContrastUI(Scriptable* owner) : AdjustmentPanel(owner, 2) {}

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
    connect(m_brightness, &GUI::ParamDbl::valueChanged, this, &Adj_BrightnessContrastUI::OnBrightnessChanged);
    connect(m_contrast, &GUI::ParamDbl::valueChanged, this, &Adj_BrightnessContrastUI::OnContrastChanged);
    return presets;
}

void Adj_BrightnessContrastUI::retranslate()
{
    if (!m_brightness)
        return;
    m_brightness->setText(QCoreApplication::translate("Adj_BrightnessContrastUIClass", "Brightness"));
    m_contrast->setText(QCoreApplication::translate("Adj_BrightnessContrastUIClass", "Contrast"));
}

void Adj_BrightnessContrastUI::ReadWorking(const Adjustment& adjustment)
{
    if (const auto* a = dynamic_cast<const Adjustment_BrightnessContrast*>(&adjustment))
        m_working = a->params;
}

void Adj_BrightnessContrastUI::WriteWorking(Adjustment& adjustment) const
{
    if (auto* a = dynamic_cast<Adjustment_BrightnessContrast*>(&adjustment))
        a->params = m_working;
}

bool Adj_BrightnessContrastUI::WorkingEquals(const Adjustment& adjustment) const
{
    const auto* a = dynamic_cast<const Adjustment_BrightnessContrast*>(&adjustment);
    return a && a->params == m_working;
}

Presets::Preset::ptr_t Adj_BrightnessContrastUI::WorkingPreset() const
{
    auto* preset = new sPreset;
    preset->params = m_working;
    return Presets::Preset::ptr_t(preset);
}

void Adj_BrightnessContrastUI::ReadPreset(const Presets::Preset& preset)
{
    if (const auto* p = dynamic_cast<const sPreset*>(&preset))
        m_working = p->params;
}

void Adj_BrightnessContrastUI::ShowWorking()
{
    if (!m_brightness)
        return;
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

bool Adj_PosterizeUI::sPreset::IsEqual(const Presets::Preset* other) const
{
    const auto* o = dynamic_cast<const sPreset*>(other);
    return o && o->levels == levels;
}

Presets_Adj_PosterizeUI::Presets_Adj_PosterizeUI() : Presets("Posterize")
{
    Load(true);
    Load(false);
}

Adj_PosterizeUI::Adj_PosterizeUI(Scriptable* owner) : AdjustmentPanel(owner, 8) {}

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

void Adj_PosterizeUI::ReadWorking(const Adjustment& adjustment)
{
    if (const auto* a = dynamic_cast<const Adjustment_Posterize*>(&adjustment))
        m_levels = a->levels;
}

void Adj_PosterizeUI::WriteWorking(Adjustment& adjustment) const
{
    if (auto* a = dynamic_cast<Adjustment_Posterize*>(&adjustment))
        a->levels = m_levels;
}

bool Adj_PosterizeUI::WorkingEquals(const Adjustment& adjustment) const
{
    const auto* a = dynamic_cast<const Adjustment_Posterize*>(&adjustment);
    return a && a->levels == m_levels;
}

Presets::Preset::ptr_t Adj_PosterizeUI::WorkingPreset() const
{
    auto* preset = new sPreset;
    preset->levels = m_levels;
    return Presets::Preset::ptr_t(preset);
}

void Adj_PosterizeUI::ReadPreset(const Presets::Preset& preset)
{
    if (const auto* p = dynamic_cast<const sPreset*>(&preset))
        m_levels = p->levels;
}

void Adj_PosterizeUI::ShowWorking()
{
    if (!m_slider)
        return;
    SignalsBlocker blocker(m_slider);
    m_slider->setValue(m_levels);
}

void Adj_PosterizeUI::OnParameterChanged(int value)
{
    if (sender() == m_slider)
        m_levels = value;
    ParameterChanged();
}

// --- Threshold ---

BaseAutomationUI* Adjustment_Threshold::CreateUI(Scriptable* owner)
{
    return new Adj_ThresholdUI(owner);
}

bool Adj_ThresholdUI::sPreset::IsEqual(const Presets::Preset* other) const
{
    const auto* o = dynamic_cast<const sPreset*>(other);
    return o && o->threshold == threshold;
}

Presets_Adj_ThresholdUI::Presets_Adj_ThresholdUI() : Presets("Threshold")
{
    Load(true);
    Load(false);
}

Adj_ThresholdUI::Adj_ThresholdUI(Scriptable* owner) : AdjustmentPanel(owner, 7) {}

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
    if (m_image->pixmap() == nullptr || m_image->pixmap()->isNull())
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
    const DataStorage::PixelPlane::ptr_t image = ws ? ws->ValidateSceneGraph(2) : DataStorage::PixelPlane::ptr_t();
    UpdateHistogram(image.get());
}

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
    if (!image || image->width() <= 0 || image->height() <= 0) {
        m_histograms.clear();
        m_image->setPixmap(QPixmap());
        return;
    }
    const uint32_t colour = image->presentChannels(DataStorage::ChannelSet(0x1ffeu)).bits();
    uint32_t counted = colour;
    int drawn = -1;
    if (colour == 0x2u) {
        drawn = 1;
    } else if (colour == 0x1cu || colour == 0x1e0u) {
        counted = colour | (1u << DataStorage::HistogramData::kLuminosityId);
        drawn = DataStorage::HistogramData::kLuminosityId;
    } else if (colour == 0xe00u) {
        drawn = 9;
    } else if (colour == 0) {
        counted = image->presentChannels(DataStorage::ChannelSet(0x3e000u)).bits();
    }
    DataStorage::HistogramData data;
    data.setChannels(DataStorage::ChannelSet(counted));
    data.compute(*image, nullptr);
    m_histograms.clear();
    for (int i = 0; i < data.histogramCount(); ++i)
        m_histograms.push_back(data.histogram(i));
    if (drawn < 0)
        drawn = m_histograms.empty() ? 0 : m_histograms.front().channelId();
    drawHistogram(drawn);
}

void Adj_ThresholdUI::ReadWorking(const Adjustment& adjustment)
{
    if (const auto* a = dynamic_cast<const Adjustment_Threshold*>(&adjustment))
        m_threshold = a->threshold;
}

void Adj_ThresholdUI::WriteWorking(Adjustment& adjustment) const
{
    if (auto* a = dynamic_cast<Adjustment_Threshold*>(&adjustment))
        a->threshold = m_threshold;
}

bool Adj_ThresholdUI::WorkingEquals(const Adjustment& adjustment) const
{
    const auto* a = dynamic_cast<const Adjustment_Threshold*>(&adjustment);
    return a && a->threshold == m_threshold;
}

Presets::Preset::ptr_t Adj_ThresholdUI::WorkingPreset() const
{
    auto* preset = new sPreset;
    preset->threshold = m_threshold;
    return Presets::Preset::ptr_t(preset);
}

void Adj_ThresholdUI::ReadPreset(const Presets::Preset& preset)
{
    if (const auto* p = dynamic_cast<const sPreset*>(&preset))
        m_threshold = p->threshold;
}

void Adj_ThresholdUI::ShowWorking()
{
    if (!m_slider)
        return;
    SignalsBlocker blocker(m_slider);
    m_slider->setValue(m_threshold);
}

void Adj_ThresholdUI::OnThresholdChanged(int b)
{
    if (b == m_threshold)
        return;
    m_threshold = b;
    ParameterChanged();
}

} // namespace Pelor::Document
