/*
 * Builds the settings panels of the two gradient map adjustments, noise and solid, and moves
 * values between their widgets and the record m_working. ParamsToUI copies the record to the
 * widgets with signals blocked; in the other direction each widget's handler compares the new
 * value with the record, stores it if it differs and calls ParameterChanged. The solid panel also
 * keeps a gradient editor and a gradient library in step with the record, and saves the library's
 * state in the application settings. Widgets exist only after BuildForm, so the methods that
 * refresh them first test one widget for null.
 */
#include "document/adjustments/GradientMapPanels.h"

#include "app/PelorApplication.h"
#include "app/SettingsGroup.h"
#include "app/SignalsBlocker.h"
#include "document/ui/PresetsUI.h"
#include "gui/style/StyleResources.h"
#include "gui/widgets/GradientEdit.h"
#include "gui/widgets/GradientLibrary.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/PelorDualParam.h"
#include "gui/widgets/PelorSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

namespace {

const char* const kNoiseModelNames[3] = {"RGB", "HSB", "LAB"};

// Compares record values with widget values after conversion to float, where division by 100 may
// leave a rounding error. The widgets move in whole steps, at least 0.01 in record units, so 1e-6
// cannot hide a real change. The solid panel uses it for its smoothness too.
bool noisePanelNear(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

} // namespace

BaseAutomationUI* Adjustment_GradientMapNoise::CreateUI(Scriptable* owner)
{
    return new GradientMapNoiseUI(owner);
}

BaseAutomationUI* Adjustment_GradientMapSolid::CreateUI(Scriptable* owner)
{
    return new GradientMapSolidUI(owner);
}

// --- Noise ---

bool GradientMapNoisePreset::IsEqual(const Presets::Preset* other) const
{
    // The cast gives null for a null pointer as well as for a preset of another kind, and both
    // compare as unequal.
    const auto* o = dynamic_cast<const GradientMapNoisePreset*>(other);
    return o && params == o->params;
}

Presets_GradientMapNoiseUI::Presets_GradientMapNoiseUI() : AdjustmentPresetsStore("GradientMapNoise") {}

Presets* GradientMapNoiseUI::Store()
{
    return ProcessPresetsStore<Presets_GradientMapNoiseUI>();
}

GradientMapNoiseUI::GradientMapNoiseUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 12, &Adjustment_GradientMapNoise::params, &sPreset::params) {}

PresetsUI* GradientMapNoiseUI::BuildForm()
{
    // A name given before the form is built is kept.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("GradientMapNoise"));
    resize(231, 187);
    PresetsUI* presets = nullptr;
    QVBoxLayout* body = BuildStandardLayout(presets);
    auto* modelRow = new QHBoxLayout;
    modelRow->setObjectName(QStringLiteral("horizontalLayout"));
    modelRow->setSpacing(2);
    auto* caption = new QLabel(this);
    caption->setObjectName(QStringLiteral("label"));
    m_cbModel = new QComboBox(this);
    m_cbModel->setObjectName(QStringLiteral("cbColorModelType"));
    // Each entry carries its model number as item data. The handlers and ParamsToUI go by that
    // number, so the texts can be retranslated freely.
    for (int i = 0; i < 3; ++i)
        m_cbModel->addItem(QString::fromLatin1(kNoiseModelNames[i]), i);
    m_cbModel->setMaxVisibleItems(m_cbModel->count());
    modelRow->addWidget(caption);
    modelRow->addWidget(m_cbModel);
    body->addLayout(modelRow);
    const char* names[3] = {"vChannel1", "vChannel2", "vChannel3"};
    for (int i = 0; i < 3; ++i) {
        m_channels[i] = new PelorDualParam(this);
        m_channels[i]->setObjectName(QString::fromLatin1(names[i]));
        // Channel bounds are shown in hundredths: the record holds 0..1, and channelChanged and
        // ParamsToUI convert by a factor of 100.
        m_channels[i]->setRange(0, 100);
        m_channels[i]->setMinGap(5);
        body->addWidget(m_channels[i]);
    }
    m_roughness = new GUI::Param(this);
    m_roughness->setObjectName(QStringLiteral("vRoughness"));
    m_roughness->setRange(0, 100);
    body->addWidget(m_roughness);
    auto* seedRow = new QHBoxLayout;
    seedRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    seedRow->setSpacing(2);
    m_btnSeed = new QPushButton(this);
    m_btnSeed->setObjectName(QStringLiteral("btnSeed"));
    m_seed = new ::PelorSpinBox(this);
    m_seed->setObjectName(QStringLiteral("sBoxSeed"));
    m_seed->setRange(0, 1000);
    seedRow->addWidget(m_btnSeed);
    seedRow->addStretch(1);
    seedRow->addWidget(m_seed);
    body->addLayout(seedRow);
    m_dithering = new QCheckBox(this);
    m_dithering->setObjectName(QStringLiteral("chDithering"));
    m_transparency = new QCheckBox(this);
    m_transparency->setObjectName(QStringLiteral("vUseTransparency"));
    body->addWidget(m_dithering);
    body->addWidget(m_transparency);
    // Has to come after the last widget is created, because retranslate tests only m_cbModel and
    // then uses the others unchecked.
    retranslate();
    // Qt emits activated and clicked for user actions but not for setCurrentIndex or setChecked,
    // so filling in these widgets from code does not look like an edit.
    connect(m_cbModel, QOverload<int>::of(&QComboBox::activated), this, &GradientMapNoiseUI::OnColorModelTypeActivated);
    connect(m_seed, &::PelorSpinBox::valueChanged, this, &GradientMapNoiseUI::OnSeedChanged);
    connect(m_btnSeed, &QPushButton::clicked, this, &GradientMapNoiseUI::OnBtnRandomSeedClicked);
    connect(m_channels[0], &PelorDualParam::valueChanged, this, &GradientMapNoiseUI::OnChannel1Changed);
    connect(m_channels[1], &PelorDualParam::valueChanged, this, &GradientMapNoiseUI::OnChannel2Changed);
    connect(m_channels[2], &PelorDualParam::valueChanged, this, &GradientMapNoiseUI::OnChannel3Changed);
    connect(m_roughness, &GUI::Param::valueChanged, this, &GradientMapNoiseUI::OnRoughnessChanged);
    connect(m_transparency, &QCheckBox::clicked, this, &GradientMapNoiseUI::OnUseTransparencyChanged);
    connect(m_dithering, &QCheckBox::clicked, this, &GradientMapNoiseUI::OnChDitheringChanged);
    return presets;
}

void GradientMapNoiseUI::retranslate()
{
    if (!m_cbModel)
        return;
    auto tr = [](const char* text) { return QCoreApplication::translate("GradientMapNoise", text); };
    // The caption has no member of its own and is found by the object name set in BuildForm.
    // Changing the name in one place only would make this a null dereference.
    findChild<QLabel*>(QStringLiteral("label"))->setText(tr("Color model"));
    m_roughness->setText(tr("Roughness"));
    m_btnSeed->setText(tr("Random Seed"));
    m_dithering->setText(tr("Dithering"));
    m_transparency->setText(tr("Add transparency"));
    for (int i = 0; i < m_cbModel->count(); ++i) {
        const int data = m_cbModel->itemData(i).toInt();
        // The name is looked up by the stored model number, not by row; a number outside 0..2
        // would give an empty text instead of reading past the array.
        m_cbModel->setItemText(i, data >= 0 && data <= 2 ? tr(kNoiseModelNames[data]) : QString());
    }
    UpdateChannelLabels();
}

// Sets the three channel captions and groove colours to suit the record's colour model. It reads
// m_working, not the combo box, so a handler must store the new model before calling it.
void GradientMapNoiseUI::UpdateChannelLabels()
{
    if (!m_cbModel)
        return;
    auto tr = [](const char* text) { return QCoreApplication::translate("GradientMapNoise", text); };
    struct Model {
        const char* captions[3];
        std::vector<QColor> grooves[3];
    };
    // Built once, on the first call. The captions stay untranslated here and go through tr on each
    // use, so a change of language still takes effect.
    static const Model kModels[3] = {
        {{"R:", "G:", "B:"}, {{Qt::black, Qt::red}, {Qt::black, Qt::green}, {Qt::black, Qt::blue}}},
        {{"H:", "S:", "B:"},
         {{QColor(255, 0, 0), QColor(249, 90, 97), QColor(255, 255, 0), QColor(0, 255, 0), QColor(0, 255, 255),
           QColor(0, 0, 255), QColor(128, 0, 128), QColor(255, 19, 213), QColor(255, 0, 0)},
          {Qt::white, Qt::red},
          {Qt::black, Qt::red}}},
        {{"L:", "A:", "B:"},
         {{Qt::black, Qt::white},
          {QColor(0, 217, 174), QColor(168, 172, 170), QColor(174, 170, 170), QColor(255, 5, 167)},
          {QColor(0, 181, 248), QColor(170, 172, 173), QColor(172, 170, 169), QColor(211, 168, 46)}}},
    };
    // An unknown model number in the record leaves the previous captions and colours in place
    // rather than indexing past the table.
    if (m_working.ColorModelType <= 2) {
        const Model& m = kModels[m_working.ColorModelType];
        for (int i = 0; i < 3; ++i) {
            m_channels[i]->setText(tr(m.captions[i]));
            m_channels[i]->setColors(m.grooves[i]);
        }
    }
    for (PelorDualParam* c : m_channels)
        c->update();
}

// ParamsToUI does not touch captions or grooves, so a record with another colour model needs both
// calls.
void GradientMapNoiseUI::ShowWorking()
{
    UpdateChannelLabels();
    ParamsToUI();
}

void GradientMapNoiseUI::ParamsToUI()
{
    if (!m_cbModel)
        return;
    // Signals blocked: showing a stored value that the widgets round (a
    // roughness of 37.5, a seed beyond 1000) never rewrites the record.
    SignalsBlocker blocker({m_cbModel, m_seed, m_roughness, m_transparency, m_dithering, m_channels[0], m_channels[1],
                            m_channels[2]});
    // findData returns -1 for a model without an entry; the combo box then shows the first one,
    // while the record keeps its own number.
    m_cbModel->setCurrentIndex(std::max(m_cbModel->findData(int(m_working.ColorModelType)), 0));
    m_seed->setValue(std::clamp(m_working.Seed, 0, 1000));
    m_roughness->setValue(int(std::lround(m_working.Roughness)));
    m_transparency->setChecked(m_working.UseTransparency);
    m_dithering->setChecked(m_working.Dithering);
    const float bounds[3][2] = {{m_working.Channel1Min, m_working.Channel1Max},
                                {m_working.Channel2Min, m_working.Channel2Max},
                                {m_working.Channel3Min, m_working.Channel3Max}};
    // Rounds to the nearest hundredth: a stored 0.375 shows as 38 and 0.25 as 25.
    for (int i = 0; i < 3; ++i)
        m_channels[i]->setValues(int(std::lround(bounds[i][0] * 100.0f)), int(std::lround(bounds[i][1] * 100.0f)));
}

void GradientMapNoiseUI::OnColorModelTypeActivated(int index)
{
    const uint32_t model = m_cbModel->itemData(index).toUInt();
    // activated also fires when the current entry is picked again, which is not a change.
    if (model == m_working.ColorModelType)
        return;
    m_working.ColorModelType = model;
    // The channels take on their new meaning before the change is reported. Their bounds are kept
    // as they are, so 0.2..0.8 of red becomes 0.2..0.8 of hue.
    UpdateChannelLabels();
    ParameterChanged();
}

void GradientMapNoiseUI::OnSeedChanged()
{
    const int seed = m_seed->value();
    if (seed == m_working.Seed)
        return;
    m_working.Seed = seed;
    ParameterChanged();
}

// Draws a seed from 1 to 1000, so 0 can only be set by hand: a draw of 2345 gives 345 + 1 = 346.
// The spin box is set with its signals blocked and OnSeedChanged is then called directly, which
// reports the change once, or not at all if the draw equals the current seed.
void GradientMapNoiseUI::OnBtnRandomSeedClicked()
{
    {
        SignalsBlocker blocker(m_seed);
        m_seed->setValue(int(m_random.next() % 1000) + 1);
    }
    OnSeedChanged();
}

// Shared by the three channel slots, with channel 0..2 choosing the pair of record fields through
// a table of pointers. Values 25 and 80 are stored as 0.25 and 0.8. Both ends are written even if
// only one moved, so a stored minimum of 0.375, shown as 38, becomes 0.38 once the maximum is
// dragged.
void GradientMapNoiseUI::channelChanged(int channel, int val1, int val2)
{
    float* bounds[3][2] = {{&m_working.Channel1Min, &m_working.Channel1Max},
                           {&m_working.Channel2Min, &m_working.Channel2Max},
                           {&m_working.Channel3Min, &m_working.Channel3Max}};
    const float lo = float(val1) / 100.0f, hi = float(val2) / 100.0f;
    if (noisePanelNear(*bounds[channel][0], lo) && noisePanelNear(*bounds[channel][1], hi))
        return;
    *bounds[channel][0] = lo;
    *bounds[channel][1] = hi;
    ParameterChanged();
}

void GradientMapNoiseUI::OnChannel1Changed(int val1, int val2)
{
    channelChanged(0, val1, val2);
}

void GradientMapNoiseUI::OnChannel2Changed(int val1, int val2)
{
    channelChanged(1, val1, val2);
}

void GradientMapNoiseUI::OnChannel3Changed(int val1, int val2)
{
    channelChanged(2, val1, val2);
}

void GradientMapNoiseUI::OnRoughnessChanged(int val)
{
    // Roughness is stored in the widget's own 0..100 units, without the division by 100 that the
    // channels need.
    if (noisePanelNear(m_working.Roughness, float(val)))
        return;
    m_working.Roughness = float(val);
    ParameterChanged();
}

void GradientMapNoiseUI::OnUseTransparencyChanged(bool use)
{
    if (m_working.UseTransparency == use)
        return;
    m_working.UseTransparency = use;
    ParameterChanged();
}

void GradientMapNoiseUI::OnChDitheringChanged(bool dithering)
{
    if (m_working.Dithering == dithering)
        return;
    m_working.Dithering = dithering;
    ParameterChanged();
}

// --- Solid ---

bool GradientMapSolidPreset::IsEqual(const Presets::Preset* other) const
{
    const auto* o = dynamic_cast<const GradientMapSolidPreset*>(other);
    // Uses the same ParamsEqual that the panel's constructor hands to its base, so presets and
    // panel agree on what counts as equal.
    return o && Adjustment_GradientMapSolid::ParamsEqual(params, o->params);
}

Presets_GradientMapSolidUI::Presets_GradientMapSolidUI() : AdjustmentPresetsStore("GradientMapSolid") {}

Presets* GradientMapSolidUI::Store()
{
    return ProcessPresetsStore<Presets_GradientMapSolidUI>();
}

GradientMapSolidUI::GradientMapSolidUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 11, &Adjustment_GradientMapSolid::params, &sPreset::params,
                            &Adjustment_GradientMapSolid::ParamsEqual) {}

PresetsUI* GradientMapSolidUI::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("GradientMapSolid"));
    resize(303, 160);
    PresetsUI* presets = nullptr;
    QVBoxLayout* body = BuildStandardLayout(presets);
    // The library, the reverse button and the editor are created without a parent; adding them to
    // the layouts gives them one, and with it an owner.
    m_library = new GUI::GradientLibrary;
    m_library->setMinimumSize(100, 100);
    body->addWidget(m_library);
    auto* editRow = new QHBoxLayout;
    editRow->setObjectName(QStringLiteral("gradientEditHLayout"));
    editRow->setSpacing(4);
    m_reverse = new QToolButton;
    m_reverse->setMinimumSize(28, 28);
    m_reverse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_reverse->setCheckable(false);
    m_reverse->setToolTip(QCoreApplication::translate("Gradient", "Reverse Gradient"));
    Style::setButtonIcon(m_reverse, "DocumentFilters/Gradient/reverse_gradient", "ToolButton", QSize());
    m_editor = new GUI::GradientEdit;
    m_editor->setMinimumSize(100, 29);
    m_editor->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    editRow->addWidget(m_reverse);
    editRow->addWidget(m_editor);
    body->addLayout(editRow);
    m_smoothness = new GUI::Param(this);
    m_smoothness->setObjectName(QStringLiteral("vSmoothness"));
    m_smoothness->setRange(0, 100);
    m_useAlpha = new QCheckBox(this);
    m_useAlpha->setObjectName(QStringLiteral("cbUseAlpha"));
    body->addWidget(m_smoothness);
    body->addWidget(m_useAlpha);
    retranslate();
    connect(m_smoothness, &GUI::Param::valueChanged, this, &GradientMapSolidUI::OnSmoothnessChanged);
    connect(m_useAlpha, &QCheckBox::clicked, this, &GradientMapSolidUI::OnAlphaBoxClicked);
    connect(m_editor, &GUI::GradientEdit::dataChanged, this, &GradientMapSolidUI::OnDataChanged);
    connect(m_library, &GUI::GradientLibrary::GradientSelected, this, &GradientMapSolidUI::OnLibraryItemChanged);
    // Each reported change of the library is written to the settings straight away, so closing the
    // panel needs no saving step.
    connect(m_library, &GUI::GradientLibrary::LibraryChanged, this, &GradientMapSolidUI::SaveGradientGalleryState);
    connect(m_reverse, &QToolButton::clicked, this, &GradientMapSolidUI::OnInverseChanged);
    return presets;
}

void GradientMapSolidUI::retranslate()
{
    // m_smoothness stands for the whole form in the null tests here and in ParamsToUI.
    if (!m_smoothness)
        return;
    auto tr = [](const char* text) { return QCoreApplication::translate("GradientMapSolid", text); };
    m_smoothness->setText(tr("Smoothness"));
    m_useAlpha->setText(tr("Use alpha gradient"));
}

// The library's state is loaded first, because ParamsToUI then asks the library to make the
// record's gradient current, and a later load could undo that.
void GradientMapSolidUI::Started()
{
    RestoreGalleryState();
    ParamsToUI();
}

void GradientMapSolidUI::RestoreGalleryState()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    // The cast gives null when the program runs under a different application class; the library
    // then simply keeps its initial contents.
    if (!m_library || !app)
        return;
    const SettingsGroupRW group = app->settingsGroup(QStringLiteral("Gradient"));
    m_library->loadState(group);
}

void GradientMapSolidUI::SaveGradientGalleryState()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!m_library || !app)
        return;
    // The group name must match the one in RestoreGalleryState, or the saved state would not be
    // found again.
    SettingsGroupRW group = app->settingsGroup(QStringLiteral("Gradient"));
    m_library->saveState(group);
}

void GradientMapSolidUI::ParamsToUI()
{
    if (!m_smoothness)
        return;
    // The editor and the library are blocked along with the simple widgets, as their handlers
    // write to the same record that is being shown here.
    SignalsBlocker blocker({m_smoothness, m_useAlpha, m_editor, m_library});
    m_smoothness->setValue(int(std::lround(m_working.Smoothness)));
    m_useAlpha->setChecked(m_working.UseAlpha);
    m_editor->setGradient(m_working.gradient);
    m_library->setCurrentGradient(m_working.gradient);
}

// The record holds smoothness twice, as the float Smoothness and as the whole number
// gradient.smooth. Both are set here so that they agree, and the library is given the updated
// gradient with its signals blocked, so that it does not answer with a selection of its own.
void GradientMapSolidUI::OnSmoothnessChanged(int value)
{
    if (noisePanelNear(m_working.Smoothness, float(value)))
        return;
    m_working.Smoothness = float(value);
    m_working.gradient.smooth = value;
    {
        SignalsBlocker blocker(m_library);
        m_library->setCurrentGradient(m_working.gradient);
    }
    ParameterChanged();
}

void GradientMapSolidUI::OnAlphaBoxClicked(bool checked)
{
    if (m_working.UseAlpha == checked)
        return;
    m_working.UseAlpha = checked;
    ParameterChanged();
}

void GradientMapSolidUI::OnDataChanged()
{
    if (Adjustment_GradientMapSolid::StopsEqual(m_editor->gradient(), m_working.gradient))
        return;
    // Only the points are taken over. OnSmoothnessChanged does not pass a new smoothness to the
    // editor, so the editor's gradient may still carry an older one, which must not overwrite the
    // record's.
    m_working.gradient.points = m_editor->gradient().points;
    {
        SignalsBlocker blocker(m_library);
        m_library->setCurrentGradient(m_working.gradient);
    }
    ParameterChanged();
}

// Takes points and smoothness from the chosen library gradient and leaves UseAlpha alone.
// ParamsToUI then brings the smoothness slider and the other widgets up to date before the change
// is reported.
void GradientMapSolidUI::OnLibraryItemChanged(int id)
{
    const DataStorage::GradientData chosen = m_library->gradient(id);
    // All three tests are needed: a record with Smoothness 37.5 and gradient.smooth 38 matches a
    // library gradient of smoothness 38 in the first two, yet picking it must still set Smoothness
    // to 38.
    if (Adjustment_GradientMapSolid::StopsEqual(chosen, m_working.gradient) &&
        chosen.smooth == m_working.gradient.smooth && m_working.Smoothness == float(chosen.smooth))
        return;
    m_working.gradient.points = chosen.points;
    m_working.gradient.smooth = chosen.smooth;
    m_working.Smoothness = float(chosen.smooth);
    {
        SignalsBlocker blocker(m_editor);
        m_editor->setGradient(m_working.gradient);
    }
    ParamsToUI();
    ParameterChanged();
}

// Mirrors the gradient. Points at 0, 0.25 and 1 are first put in reverse order and then moved to 1
// - position, giving 0, 0.75 and 1; without the reversal the positions would run downwards. The
// argument is ignored because the button is not checkable. Unlike the other handlers this one
// makes no comparison, so even a symmetrical gradient is reported as changed.
void GradientMapSolidUI::OnInverseChanged(bool)
{
    auto& points = m_working.gradient.points;
    std::reverse(points.begin(), points.end());
    for (auto& p : points)
        p.position = 1.0f - p.position;
    ParamsToUI();
    ParameterChanged();
}

} // namespace Pelor::Document
