/*
 * Builds the pastel option panel and carries its settings between the widgets, a parameter record
 * and a preset. The constructor has the form class create the widgets, then sets their ranges and
 * connects them last. A change in a widget arrives at optionValueChanged, which passes it on as
 * valueChanged unless updating_ is set; both loading methods set that flag around their writes.
 * Parameter records carry the sliders' double values, while presets carry their integer ones.
 */
#include "filter/styles/pastel/PastelUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/PaintStyleParams.h"
#include "gui/widgets/PelorDualParam.h"
#include "gui/widgets/PelorParam.h"

#include <QCoreApplication>
#include <QVBoxLayout>

using Pelor::Filter::fourCC;

namespace {

// Looks the text up in the context "PastelUIClass". Qt returns the source text when no translation
// is found, so a hint key without one appears as the key itself.
QString pastelText(const char* text)
{
    return QCoreApplication::translate("PastelUIClass", text);
}

// This caption is looked up in another context than the rest of the panel, so its translation has
// to be kept under "PluginUIClass".
QString pastelLengthCaption()
{
    return QCoreApplication::translate("PluginUIClass", "Min/Max Stroke Length");
}

} // namespace

// The widgets must exist before retranslateUi, which goes through the member pointers, and must
// have their object names before connectSlotsByName, which searches by name.
void Ui_PastelUIClass::setupUi(QFrame* panel)
{
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("PastelUIClass"));
    panel->resize(240, 164);
    panel->setMinimumSize(240, 0);
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(-1, 6, -1, 6);
    // Appends to the column, so the order of the calls below is the order on screen; the two-ended
    // length slider is put in by hand after the first.
    const auto param = [&](const char* name) {
        auto* p = new PelorParam(panel);
        p->setObjectName(QString::fromLatin1(name));
        verticalLayout_2->addWidget(p);
        return p;
    };
    pastelWideStroke = param("pastelWideStroke");
    pastelMinMaxLength = new PelorDualParam(panel);
    pastelMinMaxLength->setObjectName(QStringLiteral("pastelMinMaxLength"));
    verticalLayout_2->addWidget(pastelMinMaxLength);
    pastelStepStroke = param("pastelStepStroke");
    pastelNumStroke = param("pastelNumStroke");
    pastelLightnessStroke = param("pastelLightnessStroke");
    pastelSelection = param("pastelSelection");
    verticalLayout->addLayout(verticalLayout_2);
    retranslateUi(panel);
    QMetaObject::connectSlotsByName(panel);
}

void Ui_PastelUIClass::retranslateUi(QFrame*)
{
    // Filled from the members on each call, so it is valid only once setupUi has created the
    // widgets.
    const struct {
        PelorParam* widget;
        const char* caption;
        const char* hint;
    } params[] = {
        {pastelWideStroke, "Pastel Stroke Thickness", "pastelWideStroke_HINT"},
        {pastelStepStroke, "Intensity", "pastelStepStroke_HINT"},
        {pastelNumStroke, "Density", "pastelNumStroke_HINT"},
        {pastelLightnessStroke, "Lightening", "pastelLightnessStroke_HINT"},
        {pastelSelection, "Smoothing", "pastelSelection_HINT"},
    };
    for (const auto& p : params) {
        p.widget->setStatusTip(pastelText(p.hint));
        p.widget->setText(pastelText(p.caption));
    }
    pastelMinMaxLength->setStatusTip(pastelText("pastelMinMaxLength_HINT"));
}

// The signals are connected after the ranges are set, so setting up the sliders cannot reach
// optionValueChanged.
PastelUI::PastelUI(QWidget* parent)
    : QFrame(parent)
    , ui_(new Ui_PastelUIClass)
{
    ui_->setupUi(this);
    ui_->pastelMinMaxLength->setTexts(QString(), QString(), pastelLengthCaption());
    ui_->pastelWideStroke->setRangeDbl(0, 100, 0.4, 0.7);
    ui_->pastelMinMaxLength->setRange(1, 100);
    ui_->pastelMinMaxLength->setMinGap(10);
    ui_->pastelStepStroke->setRangeDbl(0, 100, 1.7, 0.7);
    ui_->pastelLightnessStroke->setRangeDbl(0, 100, 0.15, 0.75);
    ui_->pastelNumStroke->setRangeDbl(0, 100, 5, 30);
    ui_->pastelSelection->setRangeDbl(1, 10, 0, 0);
    for (PelorParam* p : {ui_->pastelWideStroke, ui_->pastelStepStroke, ui_->pastelNumStroke,
                          ui_->pastelLightnessStroke, ui_->pastelSelection})
        connect(p, qOverload<int>(&PelorParam::valueChanged), this, &PastelUI::optionValueChanged);
    connect(ui_->pastelMinMaxLength, &PelorDualParam::valueChanged, this, &PastelUI::optionValueChanged);
    // The cast gives null when the application object is of another class; the panel then works
    // without following language changes.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &PastelUI::Retranslate);
}

PastelUI::~PastelUI()
{
    // Frees the record of pointers. The widgets are children of this frame, and Qt deletes them
    // with it.
    delete ui_;
}

// The length caption has to be set again here, because retranslateUi renews only the status tip of
// that slider.
void PastelUI::Retranslate()
{
    ui_->retranslateUi(this);
    ui_->pastelMinMaxLength->setTexts(QString(), QString(), pastelLengthCaption());
}

void PastelUI::optionValueChanged()
{
    if (!updating_)
        emit valueChanged();
}

void PastelUI::getParams(PastelParams& params) const
{
    // Starting from a fresh record gives any field the panel does not set its default instead of
    // the caller's old value.
    params = PastelParams();
    params.strokeWidth = float(ui_->pastelWideStroke->doubleValue());
    params.intensity = float(ui_->pastelStepStroke->doubleValue());
    params.lightening = float(ui_->pastelLightnessStroke->doubleValue());
    params.density = float(ui_->pastelNumStroke->doubleValue());
    const auto [low, high] = ui_->pastelMinMaxLength->values();
    params.minLength = low;
    params.maxLength = high;
    params.smoothing = ui_->pastelSelection->value();
}

// The flag has to cover the whole block: each setter may signal a change while the other widgets
// still hold old values.
void PastelUI::setParams(const PastelParams& params)
{
    updating_ = true;
    ui_->pastelWideStroke->setDoubleValue(params.strokeWidth);
    ui_->pastelStepStroke->setDoubleValue(params.intensity);
    ui_->pastelLightnessStroke->setDoubleValue(params.lightening);
    ui_->pastelNumStroke->setDoubleValue(params.density);
    ui_->pastelMinMaxLength->setValues(params.minLength, params.maxLength);
    // The cast drops any fraction, as this slider is driven by its integer value.
    ui_->pastelSelection->setValue(int(params.smoothing));
    updating_ = false;
}

// The keys must match those in readPreset, and the integers are slider positions: a change to a
// slider's range alters what stored presets mean.
void PastelUI::writePreset(PresetValues& values) const
{
    const auto [low, high] = ui_->pastelMinMaxLength->values();
    setPresetInt(values, fourCC("kAWS"), ui_->pastelWideStroke->value());
    setPresetInt(values, fourCC("kAMi"), low);
    setPresetInt(values, fourCC("kAMa"), high);
    setPresetInt(values, fourCC("kASS"), ui_->pastelStepStroke->value());
    setPresetInt(values, fourCC("kALS"), ui_->pastelLightnessStroke->value());
    setPresetInt(values, fourCC("kANS"), ui_->pastelNumStroke->value());
    setPresetInt(values, fourCC("kASe"), ui_->pastelSelection->value());
}

void PastelUI::readPreset(const PresetValues& values)
{
    updating_ = true;
    ui_->pastelWideStroke->setValue(getPresetInt(values, fourCC("kAWS"), 17));
    ui_->pastelMinMaxLength->setValues(getPresetInt(values, fourCC("kAMi"), 35),
                                       getPresetInt(values, fourCC("kAMa"), 45));
    ui_->pastelStepStroke->setValue(getPresetInt(values, fourCC("kASS"), 70));
    ui_->pastelLightnessStroke->setValue(getPresetInt(values, fourCC("kALS"), 58));
    ui_->pastelNumStroke->setValue(getPresetInt(values, fourCC("kANS"), 20));
    ui_->pastelSelection->setValue(getPresetInt(values, fourCC("kASe"), 5));
    updating_ = false;
}
