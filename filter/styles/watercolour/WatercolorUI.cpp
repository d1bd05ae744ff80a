/*
 * Builds the panel of watercolour controls, six PelorParam widgets and a check box, and moves
 * their state to and from a WatercolorParams or a set of preset values. Ui_WatercolorUIClass
 * creates the widgets and their texts; WatercolorUI owns it, sets the ranges and connects the
 * signals. A change made in a widget passes through optionValueChanged, which emits valueChanged
 * unless updating_ is set. setParams and readPreset hold that flag while they load the widgets, so
 * loading does not look like an edit.
 */
#include "filter/styles/watercolour/WatercolorUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/PaintStyleParams.h"
#include "gui/widgets/PelorParam.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QVBoxLayout>

using Pelor::Filter::fourCC;

namespace {

QString watercolorText(const char* text)
{
    // The lookup goes by context and exact source text, so rewording a caption or hint key loses
    // its translation; without one the key itself is shown.
    return QCoreApplication::translate("WatercolorUIClass", text);
}

} // namespace

// Must run before anything else touches the widget pointers, as they are assigned here. The
// widgets get the panel as parent and are deleted with it.
void Ui_WatercolorUIClass::setupUi(QFrame* panel)
{
    // A name the caller has already given the panel is kept.
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("WatercolorUIClass"));
    panel->resize(240, 138);
    panel->setMinimumSize(240, 0);
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(6);
    // The -1 leaves the left and right margins at Qt's default, which is 0 for a layout nested in
    // another.
    verticalLayout_2->setContentsMargins(-1, 0, -1, 6);
    // Addresses of the member pointers, so the loop can fill the members themselves. The array
    // matches names index by index, and its order is the order on screen.
    PelorParam** params[] = {&watercolorRegion,       &watercolorSaturation, &watercolorDeviationStroke,
                             &watercolorBorderStroke, &watercolorHHH,        &watercolorShear};
    const char* names[] = {"watercolorRegion",       "watercolorSaturation", "watercolorDeviationStroke",
                           "watercolorBorderStroke", "watercolorHHH",        "watercolorShear"};
    for (int i = 0; i < 6; ++i) {
        *params[i] = new PelorParam(panel);
        (*params[i])->setObjectName(QString::fromLatin1(names[i]));
        verticalLayout_2->addWidget(*params[i]);
    }
    watercolorDiffuse = new QCheckBox(panel);
    watercolorDiffuse->setObjectName(QStringLiteral("watercolorDiffuse"));
    verticalLayout_2->addWidget(watercolorDiffuse);
    verticalLayout->addLayout(verticalLayout_2);
    retranslateUi(panel);
    // Matches slots to child widgets by object name, so it has to follow the setObjectName calls.
    QMetaObject::connectSlotsByName(panel);
}

void Ui_WatercolorUIClass::retranslateUi(QFrame*)
{
    // Copies the widget pointers as they are at this call, so the widgets must exist already.
    const struct {
        PelorParam* widget;
        const char* caption;
        const char* hint;
    } params[] = {
        {watercolorRegion, "Simplicity", "watercolorSimplicity_HINT"},
        {watercolorSaturation, "Saturation", "watercolorSaturation_HINT"},
        {watercolorDeviationStroke, "Variance", "watercolorVariance_HINT"},
        {watercolorBorderStroke, "Stroke Intencity", "watercolorStrokeIntencity_HINT"},
        {watercolorHHH, "Blurring", "watercolorBlurring_HINT"},
        {watercolorShear, "Glazing", "watercolorGlazing_HINT"},
    };
    for (const auto& p : params) {
        p.widget->setStatusTip(watercolorText(p.hint));
        p.widget->setText(watercolorText(p.caption));
    }
    watercolorDiffuse->setStatusTip(watercolorText("watercolorSmearing_HINT"));
    watercolorDiffuse->setText(watercolorText("Smearing"));
}

WatercolorUI::WatercolorUI(QWidget* parent)
    : QFrame(parent)
    , ui_(new Ui_WatercolorUIClass)
{
    ui_->setupUi(this);
    // 1..10 as the host's option: a 0 would paint here but be read back as 1.
    ui_->watercolorRegion->setRangeDbl(1, 10, 0, 0);
    ui_->watercolorSaturation->setRangeDbl(0, 100, -0.2, 0.13);
    ui_->watercolorDeviationStroke->setRangeDbl(1, 100, 250000, 2500);
    ui_->watercolorBorderStroke->setRangeDbl(0, 100, 0.2, 1);
    ui_->watercolorHHH->setRangeDbl(0, 100, 1.5, 3);
    ui_->watercolorShear->setRangeDbl(0, 100, 0, 15);
    for (PelorParam* p : {ui_->watercolorRegion, ui_->watercolorSaturation, ui_->watercolorDeviationStroke,
                          ui_->watercolorBorderStroke})
        connect(p, qOverload<int>(&PelorParam::valueChanged), this, &WatercolorUI::optionValueChanged);
    connect(ui_->watercolorDiffuse, &QCheckBox::toggled, this, &WatercolorUI::optionValueChanged);
    for (PelorParam* p : {ui_->watercolorHHH, ui_->watercolorShear})
        connect(p, qOverload<int>(&PelorParam::valueChanged), this, &WatercolorUI::optionValueChanged);
    // Under another kind of application object the cast gives null and the panel keeps the
    // language it was built with.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &WatercolorUI::Retranslate);
}

WatercolorUI::~WatercolorUI()
{
    // Frees only the struct of pointers; the widgets are children of this frame and go with it.
    delete ui_;
}

void WatercolorUI::Retranslate()
{
    ui_->retranslateUi(this);
}

void WatercolorUI::optionValueChanged()
{
    if (!updating_)
        emit valueChanged();
}

void WatercolorUI::getParams(WatercolorParams& params) const
{
    // Starts from the defaults, so a field without a widget here does not keep the caller's old
    // value.
    params = WatercolorParams();
    params.simplicity = ui_->watercolorRegion->value();
    params.smearing = ui_->watercolorDiffuse->isChecked();
    params.saturation = float(ui_->watercolorSaturation->doubleValue());
    params.variance = float(ui_->watercolorDeviationStroke->doubleValue());
    params.strokeIntensity = float(ui_->watercolorBorderStroke->doubleValue());
    params.blurring = float(ui_->watercolorHHH->doubleValue());
    params.glazing = float(ui_->watercolorShear->doubleValue());
}

// Emits no valueChanged, so a caller that needs a refresh has to start it itself.
void WatercolorUI::setParams(const WatercolorParams& params)
{
    updating_ = true;
    ui_->watercolorRegion->setValue(int(params.simplicity));
    ui_->watercolorDiffuse->setChecked(params.smearing);
    ui_->watercolorSaturation->setDoubleValue(params.saturation);
    ui_->watercolorDeviationStroke->setDoubleValue(params.variance);
    ui_->watercolorBorderStroke->setDoubleValue(params.strokeIntensity);
    ui_->watercolorHHH->setDoubleValue(params.blurring);
    ui_->watercolorShear->setDoubleValue(params.glazing);
    // Has to be reached on every path: an early return above would leave the panel silent to later
    // edits.
    updating_ = false;
}

// Stores the integer value() of each control, not the doubleValue() that getParams hands on for
// all but simplicity. readPreset restores with setValue under the same tags, so a tag changes in
// both places or not at all, and presets already saved depend on it.
void WatercolorUI::writePreset(PresetValues& values) const
{
    setPresetInt(values, fourCC("kWrg"), ui_->watercolorRegion->value());
    setPresetInt(values, fourCC("kWsr"), ui_->watercolorSaturation->value());
    setPresetInt(values, fourCC("kWds"), ui_->watercolorDeviationStroke->value());
    setPresetInt(values, fourCC("kWbs"), ui_->watercolorBorderStroke->value());
    setPresetInt(values, fourCC("kWdf"), ui_->watercolorDiffuse->isChecked() ? 1 : 0);
    setPresetInt(values, fourCC("kWhh"), ui_->watercolorHHH->value());
    setPresetInt(values, fourCC("kWsh"), ui_->watercolorShear->value());
}

void WatercolorUI::readPreset(const PresetValues& values)
{
    updating_ = true;
    ui_->watercolorRegion->setValue(getPresetInt(values, fourCC("kWrg"), 2));
    ui_->watercolorSaturation->setValue(getPresetInt(values, fourCC("kWsr"), 55));
    ui_->watercolorDeviationStroke->setValue(getPresetInt(values, fourCC("kWds"), 78));
    ui_->watercolorBorderStroke->setValue(getPresetInt(values, fourCC("kWbs"), 32));
    // Any nonzero number ticks the box: a stored 5 reads as checked and is written back as 1.
    ui_->watercolorDiffuse->setChecked(getPresetInt(values, fourCC("kWdf"), 0) != 0);
    ui_->watercolorHHH->setValue(getPresetInt(values, fourCC("kWhh"), 0));
    ui_->watercolorShear->setValue(getPresetInt(values, fourCC("kWsh"), 0));
    updating_ = false;
}
