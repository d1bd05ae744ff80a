#include "document/adjustments/TonalPanels.h"

#include "app/SettingsGroup.h"
#include "app/SignalsBlocker.h"
#include "document/adjustments/AdjustmentSupport.h"
#include "document/ui/PresetsUI.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/ParamDbl.h"

#include <QCoreApplication>
#include <QFrame>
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

} // namespace Pelor::Document
