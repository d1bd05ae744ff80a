/*
 * Builds the hue/saturation panel and ties its widgets to one working record, m_working. An edit
 * runs from a widget's signal to a slot, which writes the field and calls changed() to mark the
 * preset as custom, redraw the lower strip and announce the update. The other direction is
 * ParamsToUI, which copies the record into the widgets with their signals blocked, so that showing
 * a record is not taken for an edit. m_range is shared by both directions: it picks the range that
 * the three sliders and the range slider stand for. BuildForm has to create the widgets first, and
 * the methods that can run earlier return on a null widget pointer.
 */
#include "document/adjustments/HueSaturationPanel.h"

#include "app/SignalsBlocker.h"
#include "document/adjustments/HueSaturationSlider.h"
#include "document/ui/PresetsUI.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

namespace {

constexpr double kHuePanelPi = 3.14159265358979323846;
const char* const kHueRangeNames[7] = {"Master", "Reds", "Yellows", "Greens", "Cyans", "Blues", "Magentas"};

int huePanelRound(float v)
{
    return int(std::lround(v));
}

// The hue axis: column i in the fully saturated colour of hue i / 1025.
QPixmap huePanelSpectrum()
{
    // One column per entry of the 1025-entry table that RefreshResultStrip draws, so a column
    // means the same hue in the upper and lower strips.
    QPixmap strip(1025, 8);
    QPainter painter(&strip);
    for (int i = 0; i <= 1024; ++i) {
        painter.setPen(QColor::fromHslF(float(i) / 1025.0f, 1.0, 0.5));
        painter.drawLine(i, 0, i, 8);
    }
    return strip;
}

std::vector<QColor> huePanelSpectrumColours()
{
    // Seven stops 60 degrees apart; red closes both ends because the hue axis wraps round.
    return {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, Qt::magenta, Qt::red};
}

} // namespace

// Each 60-degree sector ramps one channel while the other two stay at 0 or 255. For 90, fall(30)
// gives int(0.5 * 255) = 127, hence (127, 255, 0). The angle must not be negative; the callers'
// offsets of 180 and 360 see to that over their sliders' ranges.
QColor HueGrooveColor(int a)
{
    // 360 itself is kept and reaches the last sector, where fall(60) is 0 and the result is red,
    // the same as for 0.
    if (a > 360)
        a %= 360;
    const auto r = [](int x) { return int(float(x) / 60.0f * 255.0f); };
    const auto fall = [](int x) { return int((float(x) / -60.0f + 1.0f) * 255.0f); };
    if (a <= 60)
        return QColor(255, r(a), 0);
    if (a <= 120)
        return QColor(fall(a - 60), 255, 0);
    if (a <= 180)
        return QColor(0, 255, r(a - 120));
    if (a <= 240)
        return QColor(0, fall(a - 180), 255);
    if (a <= 300)
        return QColor(r(a - 240), 0, 255);
    return QColor(255, 0, fall(a - 300));
}

// Only the three change values count: a range whose bounds alone were moved is passed over. A
// result of 0 stands both for a changed Master and for no change at all.
int FirstChangedHueRange(const HueSaturationParams& params)
{
    for (int i = 0; i < 7; ++i) {
        const HueRange& r = params.ranges[i];
        if (std::fabs(r.Hue) > 1e-6f || std::fabs(r.Saturation) > 1e-6f || std::fabs(r.Lightness) > 1e-6f)
            return i;
    }
    return 0;
}

BaseAutomationUI* Adjustment_HueSaturation::CreateUI(Scriptable* owner)
{
    return new Adj_HueSaturationUI(owner);
}

bool HueSaturationPreset::IsEqual(const Presets::Preset* other) const
{
    // A null pointer or another preset type gives a null cast and so compares unequal.
    const auto* o = dynamic_cast<const HueSaturationPreset*>(other);
    return o && params.IsEqual(o->params);
}

Presets_Adj_HueSaturationUI::Presets_Adj_HueSaturationUI() : AdjustmentPresetsStore("HueSaturation") {}

Presets* Adj_HueSaturationUI::Store()
{
    return ProcessPresetsStore<Presets_Adj_HueSaturationUI>();
}

// The 4 is the value Adjustment_HueSaturation::Type() returns, and the two member pointers name
// the record inside the adjustment and inside the preset; these must stay in step.
Adj_HueSaturationUI::Adj_HueSaturationUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 4, &Adjustment_HueSaturation::params, &sPreset::params,
                            [](const HueSaturationParams& a, const HueSaturationParams& b) { return a.IsEqual(b); }) {}

PresetsUI* Adj_HueSaturationUI::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Adj_HueSaturationUIClass"));
    resize(260, 187);
    PresetsUI* presets = nullptr;
    QVBoxLayout* body = BuildStandardLayout(presets);
    auto* modeRow = new QHBoxLayout;
    modeRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    modeRow->setSpacing(5);
    m_cbMode = new QComboBox(this);
    m_cbMode->setObjectName(QStringLiteral("cbMode"));
    m_cbMode->setIconSize(QSize(0, 0));
    modeRow->addWidget(m_cbMode);
    modeRow->addStretch(1);
    body->addLayout(modeRow);
    auto* params = new QVBoxLayout;
    params->setObjectName(QStringLiteral("verticalLayout"));
    params->setSpacing(2);
    struct Made {
        const char* name;
        int min, max;
        std::vector<QColor> groove;
    };
    const Made colorize[3] = {{"paramHueColorize", 0, 360, huePanelSpectrumColours()},
                              {"paramSaturationColorize", 0, 100, {Qt::darkGray, Qt::red}},
                              {"paramLightnessColorize", -100, 100, {Qt::black, Qt::white}}};
    const Made ranged[3] = {{"paramHue", -180, 180, huePanelSpectrumColours()},
                            {"paramSaturation", -100, 100, {Qt::darkGray, Qt::red}},
                            {"paramLightness", -100, 100, {Qt::black, Qt::white}}};
    for (int i = 0; i < 3; ++i) {
        for (int set = 0; set < 2; ++set) {
            const Made& m = set == 0 ? colorize[i] : ranged[i];
            auto* p = new GUI::Param(this);
            p->setObjectName(QString::fromLatin1(m.name));
            p->setRange(m.min, m.max);
            p->setSliderColors(m.groove);
            (set == 0 ? m_colorize : m_range3)[i] = p;
        }
    }
    // Both sets share one layout and OnParamChbColorizeChecked shows one at a time, so the visible
    // three take the same place.
    for (GUI::Param* p : m_colorize)
        params->addWidget(p);
    for (GUI::Param* p : m_range3)
        params->addWidget(p);
    m_chbColorize = new QCheckBox(this);
    m_chbColorize->setObjectName(QStringLiteral("paramChbColorize"));
    params->addWidget(m_chbColorize);
    body->addLayout(params);
    auto* strips = new QVBoxLayout;
    strips->setObjectName(QStringLiteral("verticalLayout_2"));
    strips->setSpacing(2);
    strips->setContentsMargins(0, 3, 0, 0);
    const auto strip = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        // The pixmaps are 1025 columns wide and are scaled to the label's width.
        label->setScaledContents(true);
        label->setMinimumSize(250, 8);
        label->setMaximumHeight(8);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        return label;
    };
    m_lblOrigin = strip("lblOriginColors");
    m_rangeSelector = new GUI::HueSaturationSlider(this);
    m_rangeSelector->setObjectName(QStringLiteral("rangeSelector"));
    m_rangeSelector->setMinimumHeight(8);
    m_rangeSelector->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_lblResult = strip("lblResultColors");
    strips->addWidget(m_lblOrigin);
    strips->addWidget(m_rangeSelector);
    strips->addWidget(m_lblResult);
    body->addLayout(strips);
    {
        // The item data carries the range number that OnComboBoxChanged reads back and ParamsToUI
        // searches for. The texts stay empty until retranslate fills them.
        SignalsBlocker blocker(m_cbMode);
        for (int i = 0; i < 7; ++i)
            m_cbMode->addItem(QString(), i);
    }
    retranslate();
    // Needs the combo box and all six sliders to exist, as it tests only the check box for null.
    // The new box is unchecked, so the range sliders are the ones shown.
    OnParamChbColorizeChecked();
    connect(m_cbMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Adj_HueSaturationUI::OnComboBoxChanged);
    // clicked is not emitted by setChecked, so only a click on the box counts as an edit.
    connect(m_chbColorize, &QCheckBox::clicked, this, &Adj_HueSaturationUI::OnParamChbColorize);
    for (GUI::Param* p : m_colorize)
        connect(p, &GUI::Param::valueChanged, this, &Adj_HueSaturationUI::OnParamChangedColorize);
    for (GUI::Param* p : m_range3)
        connect(p, &GUI::Param::valueChanged, this, &Adj_HueSaturationUI::OnParamChanged);
    connect(m_rangeSelector, &GUI::HueSaturationSlider::valueChanged, this, &Adj_HueSaturationUI::OnRangeChanged);
    return presets;
}

void Adj_HueSaturationUI::retranslate()
{
    if (!m_cbMode)
        return;
    auto tr = [](const char* text) { return QCoreApplication::translate("Adj_HueSaturation", text); };
    setWindowTitle(QCoreApplication::translate("Adjustments", "HueSaturation"));
    {
        SignalsBlocker blocker(m_cbMode);
        for (int i = 0; i < 7; ++i)
            m_cbMode->setItemText(i, tr(kHueRangeNames[i]));
    }
    m_chbColorize->setText(tr("Colorize"));
    const char* captions[3] = {"Hue", "Saturation", "Lighness"};
    const char* colorizeCaptions[3] = {"HueColorize", "SaturationColorize", "LighnessColorize"};
    const char* english[3] = {"Hue", "Saturation", "Brightness"};
    for (int i = 0; i < 3; ++i) {
        // The source texts are keys; an untranslated key shows its English text.
        QString text = tr(captions[i]);
        if (text == QLatin1String(captions[i]))
            text = QString::fromLatin1(english[i]);
        m_range3[i]->setText(text);
        QString colorizeText = tr(colorizeCaptions[i]);
        if (colorizeText == QLatin1String(colorizeCaptions[i]))
            colorizeText = QString::fromLatin1(english[i]);
        m_colorize[i]->setText(colorizeText);
    }
}

void Adj_HueSaturationUI::WorkingRead()
{
    // Opens on the range that holds a change: with only Greens altered, m_range becomes 3. The
    // widgets follow when ParamsToUI next runs.
    m_range = FirstChangedHueRange(m_working);
}

void Adj_HueSaturationUI::ShowWorking()
{
    ParamsToUI();
    RefreshResultStrip();
}

void Adj_HueSaturationUI::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An empty upper label marks the first show; later shows leave the pixmaps alone.
    if (m_lblOrigin && m_lblOrigin->pixmap(Qt::ReturnByValue).isNull()) {
        const QPixmap spectrum = huePanelSpectrum();
        m_lblOrigin->setPixmap(spectrum);
        m_lblResult->setPixmap(spectrum);
    }
}

// The check box is the source here and the record takes its state, so a caller showing a record
// must set the box first. Nothing is emitted; a real edit goes through OnParamChbColorize, which
// adds changed().
void Adj_HueSaturationUI::OnParamChbColorizeChecked()
{
    if (!m_chbColorize)
        return;
    m_working.Colorize = m_chbColorize->isChecked();
    const bool colorize = m_working.Colorize;
    for (int i = 0; i < 3; ++i) {
        m_range3[i]->setVisible(!colorize);
        m_colorize[i]->setVisible(colorize);
    }
    m_cbMode->setEnabled(!colorize);
}

void Adj_HueSaturationUI::OnParamChbColorize()
{
    OnParamChbColorizeChecked();
    changed();
}

void Adj_HueSaturationUI::changed()
{
    SetCustomPreset();
    RefreshResultStrip();
    emit DefferedUpdate();
}

void Adj_HueSaturationUI::OnParamChangedColorize(int value)
{
    // sender() is null when the slot is called directly; no slider then matches and the call ends
    // at the field test.
    QObject* from = sender();
    float* field = nullptr;
    float v = 0.0f;
    if (from == m_colorize[0]) {
        // The saturation groove ends in the chosen hue: 120 is passed as 480 and reduced to 120,
        // green.
        m_colorize[1]->setSliderColors(std::vector<QColor>{Qt::darkGray, HueGrooveColor(value + 360)});
        field = &m_working.HueColorize;
        // Whole degrees become hundreds of degrees: 210 is stored as 2.1.
        v = std::clamp(float(value) / 100.0f, 0.0f, 3.6f);
    } else if (from == m_colorize[1]) {
        field = &m_working.SaturationColorize;
        v = std::clamp(float(value) / 100.0f, 0.0f, 1.0f);
    } else if (from == m_colorize[2]) {
        field = &m_working.LightnessColorize;
        v = std::clamp(float(value) / 100.0f, -1.0f, 1.0f);
    }
    // A value already held is dropped, so it neither turns the preset custom nor triggers an
    // update. One slider step is 0.01, far above the tolerance.
    if (!field || std::fabs(*field - v) <= 1e-6f)
        return;
    *field = v;
    changed();
}

void Adj_HueSaturationUI::OnParamChanged(int value)
{
    QObject* from = sender();
    HueRange& r = m_working.ranges[m_range];
    float* field = nullptr;
    float v = 0.0f;
    if (from == m_range3[0]) {
        // The slider starts at -180 on the red end of its spectrum groove, so adding 180 gives the
        // groove's hue at that value: 0 maps to 180, cyan.
        m_range3[1]->setSliderColors(std::vector<QColor>{Qt::darkGray, HueGrooveColor(value + 180)});
        field = &r.Hue;
        // Degrees become radians, 90 giving about 1.5708.
        v = float(std::clamp(double(value) * kHuePanelPi / 180.0, -kHuePanelPi, kHuePanelPi));
    } else if (from == m_range3[1]) {
        field = &r.Saturation;
        v = std::clamp(float(value) / 100.0f, -1.0f, 1.0f);
    } else if (from == m_range3[2]) {
        field = &r.Lightness;
        v = std::clamp(float(value) / 100.0f, -1.0f, 1.0f);
    }
    if (!field || std::fabs(*field - v) <= 1e-6f)
        return;
    *field = v;
    changed();
}

void Adj_HueSaturationUI::OnComboBoxChanged(int index)
{
    // Qt reports -1 when the combo box has no current item.
    if (index < 0)
        return;
    m_range = std::clamp(m_cbMode->itemData(index).toInt(), 0, 6);
    // Reloads the sliders from the newly picked range; the record's values stay as they were and
    // no update is emitted.
    ParamsToUI();
}

void Adj_HueSaturationUI::OnRangeChanged()
{
    // Master covers the whole hue axis and has no bounds to edit.
    if (m_range == 0)
        return;
    const auto& f = m_rangeSelector->positions();
    HueRange& r = m_working.ranges[m_range];
    float* bounds[4] = {&r.pH0, &r.pH1, &r.pH2, &r.pH3};
    // Positions 0..1 along the axis become -pi..pi: 0.25 gives -pi/2 and 0.5 gives 0. ParamsToUI
    // applies the inverse, so the two formulas must change together.
    for (int i = 0; i < 4; ++i)
        *bounds[i] = float(double(f[size_t(i)]) * 2.0 * kHuePanelPi - kHuePanelPi);
    changed();
}

void Adj_HueSaturationUI::ParamsToUI()
{
    if (!m_cbMode)
        return;
    {
        SignalsBlocker blocker(m_chbColorize);
        m_chbColorize->setChecked(m_working.Colorize);
    }
    // Must follow setChecked, since it copies the box back into m_working.Colorize; the other way
    // round the box's old state would overwrite the record.
    OnParamChbColorizeChecked();
    {
        SignalsBlocker blocker({m_colorize[0], m_colorize[1], m_colorize[2]});
        // Rounded, not truncated, because a float product may fall just below the whole number and
        // would lose a step.
        m_colorize[0]->setValue(huePanelRound(m_working.HueColorize * 100.0f));
        m_colorize[1]->setValue(huePanelRound(m_working.SaturationColorize * 100.0f));
        m_colorize[2]->setValue(huePanelRound(m_working.LightnessColorize * 100.0f));
    }
    const HueRange& r = m_working.ranges[m_range];
    {
        SignalsBlocker blocker({m_range3[0], m_range3[1], m_range3[2]});
        m_range3[0]->setValue(int(std::lround(double(r.Hue) / (kHuePanelPi / 180.0))));
        m_range3[1]->setValue(huePanelRound(r.Saturation * 100.0f));
        m_range3[2]->setValue(huePanelRound(r.Lightness * 100.0f));
    }
    {
        SignalsBlocker blocker(m_rangeSelector);
        if (m_range != 0) {
            const auto position = [](float pH) {
                // A bound outside -pi..pi is held at the end of the axis: 4.0 gives about 1.137
                // and becomes 1.
                return std::clamp(float(double(pH) / (2.0 * kHuePanelPi) + 0.5), 0.0f, 1.0f);
            };
            m_rangeSelector->setPositions(position(r.pH0), position(r.pH1), position(r.pH2), position(r.pH3));
            m_rangeSelector->activate();
        } else {
            m_rangeSelector->deactivate();
        }
    }
    // Without the block, moving the combo box to m_range would enter OnComboBoxChanged and run
    // this method again.
    SignalsBlocker blocker(m_cbMode);
    m_cbMode->setCurrentIndex(std::max(m_cbMode->findData(m_range), 0));
}

void Adj_HueSaturationUI::RefreshResultStrip()
{
    if (!m_lblResult)
        return;
    Adjustment_HueSaturation::sPrecalcParams* pre =
        Adjustment_HueSaturation::GetPrecalcParams(&m_store, QStringLiteral("HueSaturation"), true);
    // The record in m_store remembers which parameters the table was filled for, so an unchanged
    // record with a strip already drawn costs no repaint.
    if (!pre || (pre->params.IsEqual(m_working) && !m_lblResult->pixmap(Qt::ReturnByValue).isNull()))
        return;
    // The parameters go in first because FillTable works from the record's own copy.
    pre->params = m_working;
    pre->FillTable();
    QPixmap strip(1025, 8);
    QPainter painter(&strip);
    for (int i = 0; i <= 1024; ++i) {
        // The shift is turned from radians into turns and added to the column's hue. A shift of pi
        // at column 768 gives 0.5 + 0.75 = 1.25, wrapped to 0.25; one correction is enough for
        // shifts of up to half a turn.
        double hue = double(pre->table[i][0]) / (2.0 * kHuePanelPi) + i * (1.0 / 1024.0);
        if (hue > 1.0)
            hue -= 1.0;
        if (hue < 0.0)
            hue += 1.0;
        // No change keeps full saturation, -1 leaves about 0.29, and increases are cut off at 1.
        const double s = std::clamp(double(pre->table[i][1]) * 0.70710677 + 1.0, 0.0, 1.0);
        // Lightness 0 gives the pure colour at 0.5, -1 gives black and 1 gives white.
        const double l = std::clamp(double(pre->table[i][2]) * 0.5 + 0.5, 0.0, 1.0);
        painter.setPen(QColor::fromHslF(std::clamp(hue, 0.0, 1.0), s, l, 1.0));
        painter.drawLine(i, 0, i, 8);
    }
    // Painting has to end before the label takes the pixmap.
    painter.end();
    m_lblResult->setPixmap(strip);
}

} // namespace Pelor::Document
