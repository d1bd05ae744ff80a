/*
 * Builds the selective colour form and moves values between its widgets and m_working, the record
 * being edited. A slider or checkbox change goes through OnParameterChanged, which writes the
 * shown range and the shared flag into m_working and then calls ParameterChanged. The other way,
 * ParamsToUI loads the widgets from m_working with their signals blocked. m_range ties both
 * directions together: the sliders must already show that range when an edit arrives, because an
 * edit stores all four of them.
 */
#include "document/adjustments/SelectiveColorPanel.h"

#include "app/SignalsBlocker.h"
#include "document/ui/PresetsUI.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace Pelor::Document {

namespace {

// The order must match sParams::ranges, because the combo box index is used directly as the range
// index: entry 6, "Whites", edits ranges[6].
const char* const kSelectiveToneNames[9] = {"Reds",   "Yellows", "Greens",   "Cyans", "Blues",
                                            "Magentas", "Whites", "Neutrals", "Blacks"};

} // namespace

BaseAutomationUI* Adjustment_SelectiveColor::CreateUI(Scriptable* owner)
{
    return new SelectiveColorUI(owner);
}

bool SelectiveColorPreset::IsEqual(const Presets::Preset* other) const
{
    // The cast gives null for a null pointer or a preset of another type, and both then compare as
    // unequal.
    const auto* o = dynamic_cast<const SelectiveColorPreset*>(other);
    return o && params.IsEqual(o->params);
}

Presets_SelectiveColorUI::Presets_SelectiveColorUI() : AdjustmentPresetsStore("SelectiveColor") {}

Presets* SelectiveColorUI::Store()
{
    return ProcessPresetsStore<Presets_SelectiveColorUI>();
}

SelectiveColorUI::SelectiveColorUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 13, &Adjustment_SelectiveColor::params, &sPreset::params,
                            [](const Params& a, const Params& b) { return a.IsEqual(b); }) {}

PresetsUI* SelectiveColorUI::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SelectiveColorUIClass"));
    resize(376, 127);
    setWindowTitle(QStringLiteral("SelectiveColor"));
    PresetsUI* presets = nullptr;
    QVBoxLayout* body = BuildStandardLayout(presets);
    auto* toneRow = new QHBoxLayout;
    toneRow->setObjectName(QStringLiteral("horizontalLayout"));
    toneRow->setSpacing(6);
    auto* toneCaption = new QLabel(this);
    toneCaption->setObjectName(QStringLiteral("label_tone"));
    toneCaption->setMargin(0);
    m_cbTone = new QComboBox(this);
    m_cbTone->setObjectName(QStringLiteral("cbTone"));
    m_cbTone->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toneRow->addWidget(toneCaption);
    toneRow->addWidget(m_cbTone);
    toneRow->addStretch(1);
    body->addLayout(toneRow);
    const char* names[4] = {"paramCyan", "paramMagenta", "paramYellow", "paramBlack"};
    for (int i = 0; i < 4; ++i) {
        m_sliders[i] = new GUI::Param(this);
        m_sliders[i]->setObjectName(QString::fromLatin1(names[i]));
        SignalsBlocker blocker(m_sliders[i]);
        m_sliders[i]->setRange(-100, 100);
        body->addWidget(m_sliders[i]);
    }
    auto* relativeRow = new QHBoxLayout;
    relativeRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    relativeRow->setSpacing(6);
    m_relative = new QCheckBox(this);
    m_relative->setObjectName(QStringLiteral("cBoxRealtive"));
    m_relative->setChecked(true);
    m_relative->setLayoutDirection(Qt::RightToLeft);
    auto* relativeCaption = new QLabel(this);
    relativeCaption->setObjectName(QStringLiteral("label"));
    relativeRow->addWidget(m_relative);
    relativeRow->addWidget(relativeCaption);
    relativeRow->addStretch(1);
    body->addLayout(relativeRow);
    // Needs every widget above to exist already. Running it before the connections means that
    // filling the combo box for the first time triggers no slot.
    retranslate();
    connect(m_cbTone, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SelectiveColorUI::OnComboBoxChanged);
    connect(m_relative, &QCheckBox::stateChanged, this, &SelectiveColorUI::OnParameterChanged);
    for (GUI::Param* p : m_sliders)
        connect(p, &GUI::Param::valueChanged, this, &SelectiveColorUI::OnParameterChanged);
    return presets;
}

void SelectiveColorUI::retranslate()
{
    if (!m_cbTone)
        return;
    auto tr = [](const char* text) { return QCoreApplication::translate("SelectiveColorUIClass", text); };
    // The captions are not kept as members but found by object name, so these strings must stay
    // the same as the ones set in BuildForm; a failed lookup would dereference null.
    findChild<QLabel*>(QStringLiteral("label_tone"))->setText(tr("Tone"));
    // Refilled: the selection returns to the first range, which the
    // sliders then show.
    m_cbTone->clear();
    for (const char* name : kSelectiveToneNames)
        m_cbTone->addItem(tr(name));
    const char* captions[4] = {"Cyan", "Magenta", "Yallow", "Black"};
    for (int i = 0; i < 4; ++i)
        m_sliders[i]->setText(tr(captions[i]));
    m_relative->setText(QString());
    findChild<QLabel*>(QStringLiteral("label"))->setText(tr("Relative"));
}

void SelectiveColorUI::OnComboBoxChanged(int index)
{
    // -1 while the list is refilled addresses nothing.
    if (index < 0 || index > 8)
        return;
    // The range has to change before the sliders are reloaded, since ParamsToUI reads m_range.
    m_range = index;
    ParamsToUI();
}

// Stores all four sliders whichever one moved. Amounts finer than a whole percent are therefore
// lost at the first edit of their range: 0.295 is shown as 29, and moving any slider or the
// checkbox stores 0.29.
void SelectiveColorUI::OnParameterChanged(int)
{
    Adjustment_SelectiveColor::sAmounts& a = m_working.Range(m_range);
    a.cyan = float(m_sliders[0]->value()) / 100.0f;
    a.magenta = float(m_sliders[1]->value()) / 100.0f;
    a.yellow = float(m_sliders[2]->value()) / 100.0f;
    a.black = float(m_sliders[3]->value()) / 100.0f;
    m_working.relative = m_relative->isChecked();
    ParameterChanged();
}

void SelectiveColorUI::ParamsToUI()
{
    if (!m_cbTone)
        return;
    {
        // Without the blocker, a changed flag would run OnParameterChanged here and write the
        // sliders' old values, possibly those of the previous range, into the current range before
        // its amounts are read below.
        SignalsBlocker blocker(m_relative);
        m_relative->setChecked(m_working.relative);
    }
    const Adjustment_SelectiveColor::sAmounts& a = m_working.ranges[m_range];
    const float amounts[4] = {a.cyan, a.magenta, a.yellow, a.black};
    for (int i = 0; i < 4; ++i) {
        // Blocked so that a half-loaded set of sliders is neither stored nor reported as an edit.
        SignalsBlocker blocker(m_sliders[i]);
        // Truncated percents; a whole percent from the slider (say -59,
        // stored as -0.59f, -58.999996 when multiplied back) comes back as
        // itself.
        m_sliders[i]->setValue(int(std::trunc(std::round(double(amounts[i]) * 100000.0) / 1000.0)));
    }
}

} // namespace Pelor::Document
