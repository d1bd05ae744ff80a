/*
 * Builds the settings panels of four colour adjustments: vibrance and saturation, colour balance,
 * black and white, and photo filter. CreateUI makes a panel for an owner, and BuildForm creates
 * and connects its widgets. After that the record m_working sits between two flows: ShowWorking
 * copies it into the widgets, while the change slots copy widget values into it and call
 * ParameterChanged. ShowWorking must not set off those slots, so it blocks signals or uses a
 * setter that does not emit the connected signal. Widget pointers are null until BuildForm runs,
 * and retranslate and ShowWorking return without effect before then.
 */
#include "document/adjustments/ColorPanels.h"

#include "app/SettingsGroup.h"
#include "app/SignalsBlocker.h"
#include "document/ui/PresetsUI.h"
#include "document/DocumentData.h"
#include "document/workspace/WorkSpace.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/ColorMixers.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/ParamDbl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Pelor::Document {

BaseAutomationUI* Adjustment_VibranceSaturation::CreateUI(Scriptable* owner)
{
    return new Adj_VibranceSaturationUI(owner);
}

// --- Vibrance and saturation ---

bool VibranceSaturationPreset::IsEqual(const Presets::Preset* other) const
{
    // The cast gives null for a null pointer as well as for a preset of another adjustment, so
    // both compare as unequal instead of failing.
    const auto* o = dynamic_cast<const VibranceSaturationPreset*>(other);
    return o && o->params == params;
}

Presets_Adj_VibranceSaturationUI::Presets_Adj_VibranceSaturationUI() : AdjustmentPresetsStore("VibranceSaturation") {}

// The two member pointers tell the base panel where the same record type lies in the adjustment
// and in the preset, so it can handle both without knowing their classes.
Adj_VibranceSaturationUI::Adj_VibranceSaturationUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 3, &Adjustment_VibranceSaturation::params, &sPreset::params) {}

// Static, so it can be called without a panel; PresetsStore() forwards here for calls that come
// through the base class.
Presets* Adj_VibranceSaturationUI::Store()
{
    return ProcessPresetsStore<Presets_Adj_VibranceSaturationUI>();
}

PresetsUI* Adj_VibranceSaturationUI::BuildForm()
{
    // A name given to the panel before the form is built is kept.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Adj_VibranceSaturationUIClass"));
    resize(200, 51);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    PresetsUI* presets = nullptr;
    // presets is passed in null and set while the layout is made; it is returned at the end so the
    // base class gets the presets widget along with the finished form.
    QVBoxLayout* sliders = BuildStandardLayout(presets);
    m_vibrance = new GUI::ParamDbl(this);
    m_vibrance->setObjectName(QStringLiteral("vVibrance"));
    m_saturation = new GUI::ParamDbl(this);
    m_saturation->setObjectName(QStringLiteral("vSaturation"));
    for (GUI::ParamDbl* p : {m_vibrance, m_saturation}) {
        p->setDecimals(1);
        p->setRange(-100.0, 100.0);
        sliders->addWidget(p);
    }
    // Needs both sliders to exist: retranslate tests only m_vibrance and then uses m_saturation as
    // well.
    retranslate();
    connect(m_vibrance, &GUI::ParamDbl::valueChanged, this, &Adj_VibranceSaturationUI::OnVibranceChanged);
    connect(m_saturation, &GUI::ParamDbl::valueChanged, this, &Adj_VibranceSaturationUI::OnSaturationChanged);
    return presets;
}

void Adj_VibranceSaturationUI::retranslate()
{
    if (!m_vibrance)
        return;
    m_vibrance->setText(QCoreApplication::translate("Adj_VibranceSaturationUIClass", "Vibrance"));
    m_saturation->setText(QCoreApplication::translate("Adj_VibranceSaturationUIClass", "Saturation"));
}

void Adj_VibranceSaturationUI::ShowWorking()
{
    if (!m_vibrance)
        return;
    // Without the blocker, setting the first slider could run its slot and report a loaded value
    // as an edit by the user.
    SignalsBlocker blocker({m_vibrance, m_saturation});
    m_vibrance->setValue(m_working.Vibrance);
    m_saturation->setValue(m_working.Saturation);
}

void Adj_VibranceSaturationUI::OnVibranceChanged(double v)
{
    // A value the record already holds is not an edit: with 12.5 stored, a signal carrying 12.5
    // ends here and ParameterChanged is not called.
    if (v == m_working.Vibrance)
        return;
    m_working.Vibrance = v;
    ParameterChanged();
}

void Adj_VibranceSaturationUI::OnSaturationChanged(double s)
{
    if (s == m_working.Saturation)
        return;
    m_working.Saturation = s;
    ParameterChanged();
}

// --- Colour balance ---

BaseAutomationUI* Adjustment_ColorBalance::CreateUI(Scriptable* owner)
{
    return new ColorBalanceUI(owner);
}

bool ColorBalancePreset::IsEqual(const Presets::Preset* other) const
{
    const auto* o = dynamic_cast<const ColorBalancePreset*>(other);
    return o && o->params == params;
}

Presets_ColorBalanceUI::Presets_ColorBalanceUI() : AdjustmentPresetsStore("ColorBalance") {}

// The 5 is the number Adjustment_ColorBalance::Type() returns; the two must stay equal.
ColorBalanceUI::ColorBalanceUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 5, &Adjustment_ColorBalance::params, &sPreset::params) {}

Presets* ColorBalanceUI::Store()
{
    return ProcessPresetsStore<Presets_ColorBalanceUI>();
}

// Decides from the document's channel set whether the sliders follow the Lab axes. With no
// workspace or no document the answer is false, so the panel falls back to the cyan-red,
// magenta-green, yellow-blue form.
bool ColorBalanceUI::isLab() const
{
    WorkSpace* ws = Workspace();
    // The mask keeps bits 1 to 12, and of these exactly bits 9, 10 and 11 must be set. Bit 0 and
    // the bits from 13 up are ignored: 0xe01 passes, while 0xe02 fails because bit 1 is set too.
    return ws && ws->GetDocument() && (ws->GetDocument()->Channels().bits() & 0x1ffeu) == 0xe00u;
}

// Maps a slider index to its field in m_working, so that loops can both read and write the record.
// The order is tone * 3 + axis and must match m_sliders: i = 5 is tone 1, axis 2, the midtones
// yellow-blue value. The index is not checked and must be 0 to 8.
int32_t* ColorBalanceUI::value(int i)
{
    int32_t* fields[9] = {&m_working.Shadows_Cyan_Red,       &m_working.Shadows_Magenta_Green,
                          &m_working.Shadows_Yellow_Blue,    &m_working.Midtones_Cyan_Red,
                          &m_working.Midtones_Magenta_Green, &m_working.Midtones_Yellow_Blue,
                          &m_working.Highlights_Cyan_Red,    &m_working.Highlights_Magenta_Green,
                          &m_working.Highlights_Yellow_Blue};
    return fields[i];
}

PresetsUI* ColorBalanceUI::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ColorBalance"));
    resize(321, 146);
    PresetsUI* presets = nullptr;
    QVBoxLayout* body = BuildStandardLayout(presets);
    body->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame_4"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setObjectName(QStringLiteral("verticalLayout_8"));
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(1, 5, 0, 0);
    m_tabs = new QTabWidget(frame);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setProperty("AllTabs", true);
    frameLayout->addWidget(m_tabs);
    body->addWidget(frame);
    // Listed in the same tone * 3 + axis order as value(), so names[5], "ap_yb2", belongs to the
    // midtones yellow-blue slider.
    const char* names[9] = {"ap_cr1", "ap_mg1", "ap_yb1", "ap_cr2", "ap_mg2", "ap_yb2", "ap_cr3", "ap_mg3", "ap_yb3"};
    const char* tabNames[3] = {"tab", "tab_2", "tab_3"};
    for (int tone = 0; tone < 3; ++tone) {
        // Created without a parent; addTab below hands it to the tab widget, which then owns it
        // and the sliders inside.
        auto* tab = new QWidget;
        tab->setObjectName(QString::fromLatin1(tabNames[tone]));
        auto* outer = new QVBoxLayout(tab);
        outer->setSpacing(4);
        outer->setContentsMargins(2, 4, 2, 4);
        auto* inner = new QVBoxLayout;
        inner->setContentsMargins(7, 2, 7, -1);
        outer->addLayout(inner);
        for (int axis = 0; axis < 3; ++axis) {
            auto* p = new GUI::Param(tab);
            p->setObjectName(QString::fromLatin1(names[tone * 3 + axis]));
            p->setRange(-100, 100);
            inner->addWidget(p);
            m_sliders[size_t(tone * 3 + axis)] = p;
        }
        // The title stays empty until retranslate sets it by tab index, which relies on the tabs
        // being added in the order shadows, midtones, highlights.
        m_tabs->addTab(tab, QString());
    }
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setContentsMargins(7, 4, 7, -1);
    m_preserve = new QCheckBox(this);
    m_preserve->setObjectName(QStringLiteral("chbPerserveLuminocity"));
    m_preserve->setIconSize(QSize(0, 0));
    row->addWidget(m_preserve);
    row->addStretch();
    body->addLayout(row);

    Style::setButtonShape(m_tabs, "BorderOver");
    m_tabs->setCurrentIndex(0);
    m_tabs->setTabShape(Style::isModernStyle() ? QTabWidget::Rounded : QTabWidget::Triangular);
    // In Lab the ends of the second and third axis are swapped, so the gradient runs green to
    // magenta and blue to yellow; retranslate makes the same choice for the labels, and the two
    // must agree.
    const bool lab = isLab();
    for (int i = 0; i < 9; ++i) {
        const int axis = i % 3;
        QList<QColor> colors;
        if (axis == 0)
            colors = {Qt::cyan, Qt::red};
        else if (axis == 1)
            colors = lab ? QList<QColor>{Qt::green, Qt::magenta} : QList<QColor>{Qt::magenta, Qt::green};
        else
            colors = lab ? QList<QColor>{Qt::blue, Qt::yellow} : QList<QColor>{Qt::yellow, Qt::blue};
        m_sliders[size_t(i)]->setSliderColors(colors);
        // The slider is hidden but not removed: it still holds a value, and OnColorChanged copies
        // it along with the other eight.
        if (axis == 0)
            m_sliders[size_t(i)]->setVisible(!lab);
        connect(m_sliders[size_t(i)], &GUI::Param::valueChanged, this, &ColorBalanceUI::OnColorChanged);
    }
    // clicked is emitted for user action and not by setChecked, which is why ShowWorking can set
    // this box without blocking its signals.
    connect(m_preserve, &QCheckBox::clicked, this, &ColorBalanceUI::OnchbPerserveLuminocityChanged);
    retranslate();
    return presets;
}

void ColorBalanceUI::retranslate()
{
    // m_tabs stands for the whole form here: the sliders and the check box are used below without
    // a test of their own, so BuildForm calls this only once they all exist.
    if (!m_tabs)
        return;
    const bool lab = isLab();
    for (int tone = 0; tone < 3; ++tone) {
        m_sliders[size_t(tone * 3)]->setText(QCoreApplication::translate("ColorBalance", "Cyan Red"));
        m_sliders[size_t(tone * 3 + 1)]->setText(
            QCoreApplication::translate("ColorBalance", lab ? "Green Magenta" : "Magenta Green"));
        m_sliders[size_t(tone * 3 + 2)]->setText(
            QCoreApplication::translate("ColorBalance", lab ? "Blue Yellow" : "Yellow Blue"));
    }
    m_tabs->setTabText(0, QCoreApplication::translate("ColorBalance", "Shadows"));
    m_tabs->setTabText(1, QCoreApplication::translate("ColorBalance", "Midtones"));
    m_tabs->setTabText(2, QCoreApplication::translate("ColorBalance", "Highlights"));
    m_preserve->setText(QCoreApplication::translate("ColorBalance", "Preserve Luminocity"));
}

void ColorBalanceUI::ShowWorking()
{
    if (!m_preserve)
        return;
    m_preserve->setChecked(m_working.Preserve_Luminocity);
    for (int i = 0; i < 9; ++i) {
        // The block is essential because OnColorChanged reads all nine sliders. If setting slider
        // 0 emitted its signal, the old positions of sliders 1 to 8 would be written into
        // m_working, and the rest of this loop would then show those old values instead of the
        // loaded ones.
        SignalsBlocker blocker(m_sliders[size_t(i)]);
        m_sliders[size_t(i)]->setValue(*value(i));
    }
}

// One slot serves all nine sliders and takes no argument: it copies every position back, so it
// need not know which slider moved. Unlike the check box slot it has no test for an unchanged
// record.
void ColorBalanceUI::OnColorChanged()
{
    for (int i = 0; i < 9; ++i)
        *value(i) = m_sliders[size_t(i)]->value();
    ParameterChanged();
}

void ColorBalanceUI::OnchbPerserveLuminocityChanged()
{
    const bool on = m_preserve->isChecked();
    if (on == m_working.Preserve_Luminocity)
        return;
    m_working.Preserve_Luminocity = on;
    ParameterChanged();
}

// --- Black and white ---

BaseAutomationUI* Adjustment_BlackAndWhite::CreateUI(Scriptable* owner)
{
    return new Adj_BlackAndWhiteUI(owner);
}

bool BlackAndWhitePreset::IsEqual(const Presets::Preset* other) const
{
    // Null or a preset of another type fails the cast and counts as different.
    const auto* o = dynamic_cast<const BlackAndWhitePreset*>(other);
    return o && o->params == params;
}

Presets_Adj_BlackAndWhiteUI::Presets_Adj_BlackAndWhiteUI() : AdjustmentPresetsStore("BlackAndWhite") {}

Adj_BlackAndWhiteUI::Adj_BlackAndWhiteUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 9, &Adjustment_BlackAndWhite::params, &sPreset::params) {}

Presets* Adj_BlackAndWhiteUI::Store()
{
    return ProcessPresetsStore<Presets_Adj_BlackAndWhiteUI>();
}

PresetsUI* Adj_BlackAndWhiteUI::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Adj_BlackAndWhiteUIClass"));
    resize(478, 161);
    setMinimumWidth(270);
    PresetsUI* presets = nullptr;
    QVBoxLayout* body = BuildStandardLayout(presets);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setSpacing(0);
    row->setContentsMargins(0, 5, 0, 0);
    m_mixer = new GUI::GrayMixer(this);
    m_mixer->setObjectName(QStringLiteral("vGrayMixer"));
    m_mixer->setMinimumHeight(115);
    row->addWidget(m_mixer);
    auto* side = new QVBoxLayout;
    side->setObjectName(QStringLiteral("verticalLayout_2"));
    side->setSpacing(0);
    side->setContentsMargins(5, 1, 5, 1);
    m_hueSat = new GUI::HueSaturationWidget(this);
    m_hueSat->setObjectName(QStringLiteral("vHueSat"));
    m_hueSat->setMinimumHeight(50);
    side->addWidget(m_hueSat);
    row->addLayout(side);
    body->addLayout(row);
    m_coloration = new GUI::Param(this);
    m_coloration->setObjectName(QStringLiteral("paramColoration"));
    m_coloration->setRange(0, 80);
    m_coloration->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Hidden and connected to no slot: the slider only mirrors the record's coloration, and moving
    // it would not change m_working.
    m_coloration->hide();
    body->addWidget(m_coloration);
    // Both widgets share one slot, which tells them apart by sender().
    connect(m_mixer, &GUI::GrayMixer::changed, this, &Adj_BlackAndWhiteUI::OnParameterChanged);
    connect(m_hueSat, &GUI::HueSaturationWidget::changed, this, &Adj_BlackAndWhiteUI::OnParameterChanged);
    retranslate();
    return presets;
}

void Adj_BlackAndWhiteUI::retranslate()
{
    if (m_coloration)
        m_coloration->setText(QCoreApplication::translate("Adj_BlackAndWhiteUIClass", "Coloration"));
}

void Adj_BlackAndWhiteUI::ShowWorking()
{
    if (!m_mixer)
        return;
    // The mixer and the wheel are set one after the other from one record; the block keeps either
    // from reporting a change halfway through.
    SignalsBlocker blocker({m_mixer, m_hueSat, m_coloration});
    m_mixer->setValues(m_working.weights);
    m_hueSat->setValue(m_working.hue, m_working.saturation);
    // A fraction is cut for display only: 37.6 shows as 37, and m_working keeps 37.6 because no
    // slot reads this slider back.
    m_coloration->setValue(int(m_working.coloration));
}

// Copies back only the part owned by the widget that sent the signal, leaving the other fields of
// the record exactly as loaded. sender() is null in a direct call; then nothing is copied, yet
// ParameterChanged still runs.
void Adj_BlackAndWhiteUI::OnParameterChanged()
{
    if (sender() == m_mixer) {
        // Held in a local so that begin() and end() refer to the same array; weights must have
        // room for six floats.
        const std::array<float, 6> w = m_mixer->values();
        std::copy(w.begin(), w.end(), m_working.weights);
    } else if (sender() == m_hueSat) {
        const auto [hue, saturation] = m_hueSat->value();
        m_working.hue = hue;
        m_working.saturation = saturation;
    }
    ParameterChanged();
}

// --- Photo filter ---

BaseAutomationUI* Adjustment_PhotoFilter::CreateUI(Scriptable* owner)
{
    return new PhotoFilterUI(owner);
}

bool PhotoFilterPreset::IsEqual(const Presets::Preset* other) const
{
    const auto* o = dynamic_cast<const PhotoFilterPreset*>(other);
    return o && o->params == params;
}

Presets_PhotoFilterUI::Presets_PhotoFilterUI() : AdjustmentPresetsStore("PhotoFilter") {}

// The 10 is the number Adjustment_PhotoFilter::Type() returns and has to stay in step with it.
PhotoFilterUI::PhotoFilterUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 10, &Adjustment_PhotoFilter::params, &sPreset::params) {}

Presets* PhotoFilterUI::Store()
{
    return ProcessPresetsStore<Presets_PhotoFilterUI>();
}

PresetsUI* PhotoFilterUI::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PhotoFilter"));
    resize(321, 124);
    PresetsUI* presets = nullptr;
    QVBoxLayout* body = BuildStandardLayout(presets);
    body->setSpacing(6);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(-1, 0, -1, 0);
    m_rbFilter = new QRadioButton(this);
    m_rbFilter->setObjectName(QStringLiteral("rbFilter"));
    m_rbColor = new QRadioButton(this);
    m_rbColor->setObjectName(QStringLiteral("rbColor"));
    m_group = new QButtonGroup(this);
    m_group->setObjectName(QStringLiteral("bgFilterColor"));
    // The group makes the two buttons exclusive and gives one signal for both. The ids 0 and 1 are
    // not used by the slot, which looks at the button state.
    m_group->addButton(m_rbFilter, 0);
    m_group->addButton(m_rbColor, 1);
    m_filters = new QComboBox(this);
    m_filters->setObjectName(QStringLiteral("cbFilter"));
    m_filters->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_filters->setIconSize(QSize(0, 0));
    m_color = new GUI::colorButton(this);
    m_color->setObjectName(QStringLiteral("photoFilterColor"));
    m_color->setMinimumSize(54, 22);
    m_color->setStatusTip(QStringLiteral("outlineForeground_HINT"));
    grid->addWidget(m_rbFilter, 0, 0);
    grid->addWidget(m_filters, 0, 1);
    grid->addWidget(m_rbColor, 1, 0);
    grid->addWidget(m_color, 1, 1);
    body->addLayout(grid);
    m_density = new GUI::Param(this);
    m_density->setObjectName(QStringLiteral("vCoefLightness"));
    m_density->setRange(1, 100);
    body->addWidget(m_density);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_preserve = new QCheckBox(this);
    m_preserve->setObjectName(QStringLiteral("chbPerserveLuminocity"));
    m_preserve->setIconSize(QSize(0, 0));
    row->addWidget(m_preserve);
    row->addStretch();
    body->addLayout(row);
    // Filled before the list is connected: adding the first item to an empty combo box moves the
    // current index from -1 to 0, which would otherwise run OnPositionChanged and overwrite a
    // stored filter with 0. Each item carries its filter index as data, so lookups do not depend
    // on its position.
    for (int i = 0; i < 20; ++i)
        m_filters->addItem(QCoreApplication::translate("PhotoFilter", kPhotoFilterNames[i]), i);
    // Also set before the group is connected, so that the initial choice is not reported as a
    // change.
    m_rbFilter->setChecked(m_working._IsFilter);
    m_rbColor->setChecked(!m_working._IsFilter);
    updateEnabled();
    retranslate();
    connect(m_density, &GUI::Param::valueChanged, this, &PhotoFilterUI::OnCoefLightnessChanged);
    connect(m_group, &QButtonGroup::idToggled, this,
            &PhotoFilterUI::OnrbFilterOrColorChanged);
    connect(m_color, &GUI::colorButton::valueChanged, this, &PhotoFilterUI::OnColorChanged);
    connect(m_filters, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PhotoFilterUI::OnPositionChanged);
    connect(m_preserve, &QCheckBox::stateChanged, this, &PhotoFilterUI::OnchbPerserveLuminocityChanged);
    return presets;
}

// Leaves just one of the two choosers usable, following m_working and not the buttons; callers
// therefore update _IsFilter first.
void PhotoFilterUI::updateEnabled()
{
    m_filters->setEnabled(m_working._IsFilter);
    m_color->setEnabled(!m_working._IsFilter);
}

void PhotoFilterUI::retranslate()
{
    if (!m_filters)
        return;
    m_rbFilter->setText(QCoreApplication::translate("PhotoFilter", "Filter"));
    m_rbColor->setText(QCoreApplication::translate("PhotoFilter", "Color"));
    m_density->setText(QCoreApplication::translate("PhotoFilter", "Lightness Coefficient"));
    m_preserve->setText(QCoreApplication::translate("PhotoFilter", "Preserve Luminocity"));
    // Items are renamed in place, not cleared and added again, so the current selection survives a
    // language change.
    for (int i = 0; i < 20; ++i) {
        const int at = m_filters->findData(i);
        if (at >= 0)
            m_filters->setItemText(at, QCoreApplication::translate("PhotoFilter", kPhotoFilterNames[i]));
    }
}

void PhotoFilterUI::ShowWorking()
{
    if (!m_filters)
        return;
    // The check box is in this list because its slot hangs on stateChanged, which setChecked does
    // emit. The block also protects values the widgets cannot show: a density of 0 lies below the
    // slider's range of 1 to 100, yet stays 0 in m_working.
    SignalsBlocker blocker({m_group, m_rbFilter, m_rbColor, m_density, m_filters, m_preserve, m_color});
    m_rbFilter->setChecked(m_working._IsFilter);
    // Both calls are needed. Qt refuses to uncheck the checked button of an exclusive group, so
    // when switching to a colour the line above has no effect, and checking this button is what
    // releases the other.
    m_rbColor->setChecked(!m_working._IsFilter);
    m_density->setValue(m_working.coef_lightness);
    // findData gives -1 for an index that is not in the list, and the first entry is shown
    // instead. For example, 25 selects entry 0 while m_working.filterColor remains 25.
    m_filters->setCurrentIndex(std::max(0, m_filters->findData(m_working.filterColor)));
    m_preserve->setChecked(m_working.preserve_luminosity);
    m_color->setColor(m_working.color1);
    // Called directly because the blocked buttons do not trigger the slot that normally does it.
    updateEnabled();
}

void PhotoFilterUI::OnCoefLightnessChanged(int value)
{
    if (value == m_working.coef_lightness)
        return;
    m_working.coef_lightness = value;
    ParameterChanged();
}

// One switch of the radio buttons toggles both and so runs this twice. The first call finds the
// state different from the record and reports it; the second finds them equal and only refreshes
// the enabled state, so ParameterChanged runs once per switch.
void PhotoFilterUI::OnrbFilterOrColorChanged(int, bool)
{
    const bool filter = m_rbFilter->isChecked();
    if (filter == m_working._IsFilter) {
        updateEnabled();
        return;
    }
    m_working._IsFilter = filter;
    updateEnabled();
    ParameterChanged();
}

void PhotoFilterUI::OnColorChanged(int)
{
    // QColor equality covers the colour model as well as the components, so the same shade held as
    // RGB and as HSV counts as a change.
    if (m_color->color() == m_working.color1)
        return;
    m_working.color1 = m_color->color();
    ParameterChanged();
}

void PhotoFilterUI::OnPositionChanged(int index)
{
    // The stored filter index comes from the item's data; an item without data falls back to its
    // position in the list.
    const int filter = m_filters->itemData(index).isValid() ? m_filters->itemData(index).toInt() : index;
    if (filter == m_working.filterColor)
        return;
    m_working.filterColor = filter;
    ParameterChanged();
}

void PhotoFilterUI::OnchbPerserveLuminocityChanged(int)
{
    // The state is read from the box as a plain bool, so the signal's check state number is not
    // needed.
    const bool on = m_preserve->isChecked();
    if (on == m_working.preserve_luminosity)
        return;
    m_working.preserve_luminosity = on;
    ParameterChanged();
}

} // namespace Pelor::Document
