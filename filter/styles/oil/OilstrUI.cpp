/*
 * Builds the nine sliders from one table and moves their values to and from an option record or a
 * preset. Each table row ties a widget pointer to its record field, preset code, range and texts
 * through member pointers, so the loops below need no code per slider. A slider change goes
 * through optionValueChanged(), which passes it on unless updating_ is set. The two loading
 * methods hold that flag while they write to the widgets.
 */
#include "filter/styles/oil/OilstrUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/PaintStyleParams.h"
#include "gui/widgets/PelorParam.h"

#include <QCoreApplication>
#include <QVBoxLayout>

using Pelor::Filter::fourCC;

namespace {

// The nine sliders in the form's order.
struct OilSlider {
    PelorParam* Ui_OilstrUIClass::*widget;
    const char* name;
    int32_t OilstrParams::*field;
    // Four characters and the terminating null, so a longer code does not compile.
    const char code[5];
    int low, high;
    const char* caption;
    const char* hint;
};

// kOilRecordOrder refers to these rows by index. Moving or inserting a row means renumbering that
// array too, or ranges and preset defaults land on the wrong sliders.
const OilSlider kOilSliders[] = {
    {&Ui_OilstrUIClass::oilSimplification, "oilSimplification", &OilstrParams::simplicity, "kOSi", 0, 10,
     "Simplicity", "oilSimplicity TEXT"},
    {&Ui_OilstrUIClass::oilCurvatureStroke, "oilCurvatureStroke", &OilstrParams::curvature, "kOCr", 0, 100,
     "Stroke Curvature", "oilStrokeCurvature TEXT"},
    {&Ui_OilstrUIClass::oilMaxLengthStroke, "oilMaxLengthStroke", &OilstrParams::maxLength, "kOLn", 1, 100,
     "Max Stroke Length", "oilStrokeLengthMax TEXT"},
    {&Ui_OilstrUIClass::oilThicknessStroke, "oilThicknessStroke", &OilstrParams::thickness, "kOTh", 1, 20,
     "Stroke Thickness", "oilStrokeThickness TEXT"},
    {&Ui_OilstrUIClass::oilIntensityStroke, "oilIntensityStroke", &OilstrParams::intensity, "kOIn", 0, 10,
     "Stroke Intensity", "oilStrokeIntensity TEXT"},
    {&Ui_OilstrUIClass::oilDensityStroke, "oilDensityStroke", &OilstrParams::density, "kODn", 1, 100,
     "Stroke Density", "oilStrokeDensity TEXT"},
    {&Ui_OilstrUIClass::oilCorrection, "oilCorrection", &OilstrParams::microdetails, "kOCo", 0, 100,
     "Microdetails", "oilMicrodetails TEXT"},
    {&Ui_OilstrUIClass::oilSaturation, "oilSaturation", &OilstrParams::saturation, "kOSa", 0, 100, "Saturation",
     "oilSaturation TEXT"},
    {&Ui_OilstrUIClass::oilRelief, "oilRelief", &OilstrParams::relief, "kORl", 0, 100, "Relief", "oilRelief TEXT"},
};

// The order in which the constructor sets ranges and connects, and in which
// records and presets are shown: saturation, simplicity, density, length,
// thickness, intensity, curvature, microdetails, relief.
const int kOilRecordOrder[] = {7, 0, 5, 2, 3, 4, 1, 6, 8};

// The preset defaults in that order.
const int kOilPresetDefaults[] = {5, 3, 60, 25, 4, 4, 15, 15, 0};

} // namespace

void Ui_OilstrUIClass::setupUi(QFrame* panel)
{
    // A name already given to the panel is kept.
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("OilstrUIClass"));
    panel->resize(240, 167);
    panel->setMinimumSize(240, 0);
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    vboxLayout = new QVBoxLayout();
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(6);
    vboxLayout->setContentsMargins(0, 0, 0, 0);
    for (const OilSlider& s : kOilSliders) {
        auto* p = new PelorParam(panel);
        p->setObjectName(QString::fromLatin1(s.name));
        vboxLayout->addWidget(p);
        // Fills the form's own pointer for this row. retranslateUi() dereferences all nine, so it
        // can run only after this loop.
        this->*s.widget = p;
    }
    verticalLayout->addLayout(vboxLayout);
    retranslateUi(panel);
    QMetaObject::connectSlotsByName(panel);
}

void Ui_OilstrUIClass::retranslateUi(QFrame*)
{
    for (const OilSlider& s : kOilSliders) {
        (this->*s.widget)->setStatusTip(QCoreApplication::translate("OilstrUIClass", s.hint));
        (this->*s.widget)->setText(QCoreApplication::translate("OilstrUIClass", s.caption));
    }
}

OilstrUI::OilstrUI(QWidget* parent)
    : QFrame(parent)
    , ui_(new Ui_OilstrUIClass)
{
    ui_->setupUi(this);
    // Ranges are set before the signals are connected, so an adjustment of a value here cannot be
    // reported as a change.
    for (int i : kOilRecordOrder)
        (ui_->*kOilSliders[i].widget)->setRangeDbl(kOilSliders[i].low, kOilSliders[i].high, 0, 0);
    for (int i : kOilRecordOrder)
        connect(ui_->*kOilSliders[i].widget, qOverload<int>(&PelorParam::valueChanged), this,
                &OilstrUI::optionValueChanged);
    // The cast gives null when the application object is of another class or absent; the panel
    // then keeps the texts set in setupUi().
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &OilstrUI::Retranslate);
}

OilstrUI::~OilstrUI()
{
    // The form is a plain object without a Qt parent, so it is deleted by hand. The sliders are
    // children of this frame and go with it.
    delete ui_;
}

void OilstrUI::Retranslate()
{
    ui_->retranslateUi(this);
}

void OilstrUI::optionValueChanged()
{
    if (!updating_)
        emit valueChanged();
}

void OilstrUI::getParams(OilstrParams& params) const
{
    // Starts from a default record, so whatever the caller had in fields without a slider is lost.
    params = OilstrParams();
    for (int i : kOilRecordOrder)
        params.*kOilSliders[i].field = (ui_->*kOilSliders[i].widget)->value();
}

void OilstrUI::setParams(const OilstrParams& params)
{
    // The slot runs inside setValue(), as both objects live in one thread, so the flag covers
    // every signal raised in the loop. A queued connection would deliver them after the flag is
    // cleared.
    updating_ = true;
    for (int i : kOilRecordOrder)
        (ui_->*kOilSliders[i].widget)->setValue(int(params.*kOilSliders[i].field));
    updating_ = false;
}

void OilstrUI::writePreset(PresetValues& values) const
{
    for (const OilSlider& s : kOilSliders)
        setPresetInt(values, fourCC(s.code), (ui_->*s.widget)->value());
}

void OilstrUI::readPreset(const PresetValues& values)
{
    updating_ = true;
    // k counts positions in the record order, not table rows: k = 2 gives row 5, the density with
    // code kODn, and the default 60. Both arrays must therefore stay equally long and in step.
    for (size_t k = 0; k < std::size(kOilRecordOrder); ++k) {
        const OilSlider& s = kOilSliders[kOilRecordOrder[k]];
        (ui_->*s.widget)->setValue(getPresetInt(values, fourCC(s.code), kOilPresetDefaults[k]));
    }
    updating_ = false;
}
