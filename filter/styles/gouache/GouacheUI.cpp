/*
 * Builds the gouache option panel and moves its values between the widgets, a GouacheParams record
 * and a preset. The constructor creates the form, then sets the ranges, and connects the signals
 * last. Every widget change goes through optionValueChanged(), which passes it on unless updating_
 * is set; setParams() and readPreset() set that flag while they load. A language change runs
 * Retranslate(), which replaces texts and leaves the values alone.
 */
#include "filter/styles/gouache/GouacheUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/PaintStyleParams.h"
#include "gui/widgets/PelorDualParam.h"
#include "gui/widgets/PelorParam.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QVBoxLayout>

using Pelor::Filter::fourCC;

namespace {

// Looks a text up in the form's translation context. Qt returns the source text itself when no
// translation is found, so a key such as "gouacheBlurring_HINT" would then appear as written.
// Text, context and disambiguation together form the lookup key; changing one of them loses the
// existing translation.
QString gouacheText(const char* text, const char* disambiguation = nullptr)
{
    return QCoreApplication::translate("GouacheUIClass", text, disambiguation);
}

// This caption lives in a different translation context from the rest of the panel, so
// gouacheText() would not find it.
QString gouacheLengthCaption()
{
    return QCoreApplication::translate("PluginUIClass", "Min/Max Stroke Length");
}

} // namespace

// Creates the widgets top to bottom, since the order of the addWidget() calls is the order on
// screen. The panel becomes the direct or indirect parent of every widget and layout, so Qt frees
// them with it.
void Ui_GouacheUIClass::setupUi(QFrame* panel)
{
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("GouacheUIClass"));
    panel->resize(240, 208);
    panel->setMinimumSize(240, 0);
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // Box and layout are references to the member pointers, so each call fills the members that
    // the param() and dual() calls after it pass as parent and layout. A group must therefore be
    // made before its sliders.
    const auto group = [&](QGroupBox*& box, const char* name, QVBoxLayout*& layout, const char* layoutName) {
        box = new QGroupBox(panel);
        box->setObjectName(QString::fromLatin1(name));
        box->setFlat(true);
        layout = new QVBoxLayout(box);
        layout->setObjectName(QString::fromLatin1(layoutName));
        layout->setSpacing(6);
        layout->setContentsMargins(0, 6, 0, 6);
        verticalLayout->addWidget(box);
    };
    const auto param = [](QWidget* parent, QVBoxLayout* layout, const char* name) {
        auto* p = new PelorParam(parent);
        p->setObjectName(QString::fromLatin1(name));
        layout->addWidget(p);
        return p;
    };
    const auto dual = [](QWidget* parent, QVBoxLayout* layout, const char* name) {
        auto* p = new PelorDualParam(parent);
        p->setObjectName(QString::fromLatin1(name));
        layout->addWidget(p);
        return p;
    };
    group(gouacheStroke, "gouacheStroke", verticalLayout_11, "verticalLayout_11");
    gouacheNumPatchStroke = param(gouacheStroke, verticalLayout_11, "gouacheNumPatchStroke");
    gouacheMinMaxStroke = dual(gouacheStroke, verticalLayout_11, "gouacheMinMaxStroke");
    gouacheWidthStroke = param(gouacheStroke, verticalLayout_11, "gouacheWidthStroke");
    group(gouacheSpot, "gouacheSpot", verticalLayout_12, "verticalLayout_12");
    gouacheNumPatchSpot = param(gouacheSpot, verticalLayout_12, "gouacheNumPatchSpot");
    gouacheMinMaxSpot = dual(gouacheSpot, verticalLayout_12, "gouacheMinMaxSpot");
    gouacheWidthSpot = param(gouacheSpot, verticalLayout_12, "gouacheWidthSpot");
    // Made without a parent, because the panel already has verticalLayout as its layout;
    // addLayout() below hands over the ownership. Its sliders take the panel as parent directly
    // for the same reason.
    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setContentsMargins(0, 6, 0, 6);
    gouacheBlurSize = param(panel, verticalLayout_3, "gouacheBlurSize");
    gouacheDirection = param(panel, verticalLayout_3, "gouacheDirection");
    verticalLayout->addLayout(verticalLayout_3);
    // Dereferences both groups and all the sliders, so it has to follow their creation.
    retranslateUi(panel);
    // Qt matches slots called on_<object name>_<signal> by the object names given above, so the
    // names must be set by now.
    QMetaObject::connectSlotsByName(panel);
}

// The two groups share captions such as "Density", while some hints use one key for both and are
// told apart only by the disambiguation "Primary Strokes" or "Additional Strokes". The captions of
// the length sliders are not set here; GouacheUI sets them itself after each call.
void Ui_GouacheUIClass::retranslateUi(QFrame*)
{
    gouacheStroke->setTitle(gouacheText("Primary Strokes", "gouache"));
    gouacheSpot->setTitle(gouacheText("Additional Strokes", "gouache"));
    gouacheNumPatchStroke->setText(gouacheText("Density", "gouache"));
    gouacheNumPatchStroke->setStatusTip(gouacheText("gouacheDensity_HINT", "Primary Strokes"));
    gouacheMinMaxStroke->setStatusTip(gouacheText("gouacheMinMaxStroke_HINT"));
    gouacheWidthStroke->setText(gouacheText("Stroke Thickness", "gouache"));
    gouacheWidthStroke->setStatusTip(gouacheText("gouacheStrokeThickness_HINT", "Primary Strokes"));
    gouacheNumPatchSpot->setText(gouacheText("Density", "gouache"));
    gouacheNumPatchSpot->setStatusTip(gouacheText("Density_HINT", "Additional Strokes"));
    gouacheMinMaxSpot->setStatusTip(gouacheText("gouacheMinMaxSpot_HINT"));
    gouacheWidthSpot->setText(gouacheText("Stroke Thickness", "gouache"));
    gouacheWidthSpot->setStatusTip(gouacheText("gouacheStrokeThickness_HINT", "Additional Strokes"));
    gouacheBlurSize->setText(gouacheText("Blurring", "gouache blur size"));
    gouacheBlurSize->setStatusTip(gouacheText("gouacheBlurring_HINT"));
    gouacheDirection->setText(gouacheText("Deviation", "gouache"));
    gouacheDirection->setStatusTip(gouacheText("gouacheDeviation_HINT"));
}

GouacheUI::GouacheUI(QWidget* parent)
    : QFrame(parent)
    , ui_(new Ui_GouacheUIClass)
{
    ui_->setupUi(this);
    for (PelorDualParam* d : {ui_->gouacheMinMaxStroke, ui_->gouacheMinMaxSpot})
        d->setTexts(QString(), QString(), gouacheLengthCaption());
    // Ranges are set before any signal is connected, so adjusting a value to its range here cannot
    // reach valueChanged().
    ui_->gouacheNumPatchStroke->setRangeDbl(0, 200, 0, 0);
    ui_->gouacheMinMaxStroke->setRange(1, 1000);
    ui_->gouacheMinMaxStroke->setMinGap(10);
    ui_->gouacheWidthStroke->setRangeDbl(0, 100, 0, 0);
    ui_->gouacheNumPatchSpot->setRangeDbl(0, 100, 0, 0);
    ui_->gouacheMinMaxSpot->setRange(1, 200);
    ui_->gouacheMinMaxSpot->setMinGap(5);
    ui_->gouacheWidthSpot->setRangeDbl(0, 20, 0, 0);
    // Unlike the other sliders, these two get real end values in the last two arguments, and
    // getParams() reads them through doubleValue() instead of value().
    ui_->gouacheBlurSize->setRangeDbl(0, 100, 40.0, 0.0);
    ui_->gouacheDirection->setRangeDbl(0, 100, 0.0, 2.0);
    // valueChanged is overloaded in PelorParam, so qOverload picks the int version; the slot takes
    // no arguments and the number is dropped.
    for (PelorParam* p : {ui_->gouacheNumPatchStroke, ui_->gouacheWidthStroke, ui_->gouacheNumPatchSpot,
                          ui_->gouacheWidthSpot, ui_->gouacheBlurSize, ui_->gouacheDirection})
        connect(p, qOverload<int>(&PelorParam::valueChanged), this, &GouacheUI::optionValueChanged);
    for (PelorDualParam* d : {ui_->gouacheMinMaxStroke, ui_->gouacheMinMaxSpot})
        connect(d, &PelorDualParam::valueChanged, this, &GouacheUI::optionValueChanged);
    // The cast gives null under another application class; the panel then works but does not
    // follow language changes.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &GouacheUI::Retranslate);
}

// Frees only the struct of pointers. The widgets are children of this frame and are deleted later
// by the QObject base destructor.
GouacheUI::~GouacheUI()
{
    delete ui_;
}

// Repeats the length captions after retranslateUi(), as the constructor does, because that
// function leaves them out.
void GouacheUI::Retranslate()
{
    ui_->retranslateUi(this);
    for (PelorDualParam* d : {ui_->gouacheMinMaxStroke, ui_->gouacheMinMaxSpot})
        d->setTexts(QString(), QString(), gouacheLengthCaption());
}

// Common slot of all the sliders. It stays silent during a load, which would otherwise report
// half-loaded settings, one widget at a time.
void GouacheUI::optionValueChanged()
{
    if (!updating_)
        emit valueChanged();
}

// Starts from a default record, so a field without a widget here gets its default and not what the
// caller had in it. The blurring slider feeds noiseContrast, despite the differing names.
void GouacheUI::getParams(GouacheParams& params) const
{
    params = GouacheParams();
    params.strokeDensity = ui_->gouacheNumPatchStroke->value();
    const auto [strokeMin, strokeMax] = ui_->gouacheMinMaxStroke->values();
    params.strokeMinLength = strokeMin;
    params.strokeMaxLength = strokeMax;
    params.strokeThickness = ui_->gouacheWidthStroke->value();
    params.spotDensity = ui_->gouacheNumPatchSpot->value();
    const auto [spotMin, spotMax] = ui_->gouacheMinMaxSpot->values();
    params.spotMinLength = spotMin;
    params.spotMaxLength = spotMax;
    params.spotThickness = ui_->gouacheWidthSpot->value();
    params.noiseContrast = float(ui_->gouacheBlurSize->doubleValue());
    params.deviation = float(ui_->gouacheDirection->doubleValue());
}

// Emits nothing, so a caller that needs a refresh must start it itself. The int() casts cut off
// any fraction: a density of 40.7 would be set as 40, and getParams() would then return 40.
void GouacheUI::setParams(const GouacheParams& params)
{
    updating_ = true;
    ui_->gouacheNumPatchStroke->setValue(int(params.strokeDensity));
    ui_->gouacheMinMaxStroke->setValues(params.strokeMinLength, params.strokeMaxLength);
    ui_->gouacheWidthStroke->setValue(int(params.strokeThickness));
    ui_->gouacheNumPatchSpot->setValue(int(params.spotDensity));
    ui_->gouacheMinMaxSpot->setValues(params.spotMinLength, params.spotMaxLength);
    ui_->gouacheWidthSpot->setValue(int(params.spotThickness));
    ui_->gouacheBlurSize->setDoubleValue(params.noiseContrast);
    ui_->gouacheDirection->setDoubleValue(params.deviation);
    // A plain flag, not a counter: an early return added above would leave the panel mute, and a
    // nested load would clear it too soon.
    updating_ = false;
}

// Keys ending in K hold the primary strokes and those ending in P the additional ones.
// readPreset() must use the same keys, and changing one cuts off the presets already saved under
// it.
void GouacheUI::writePreset(PresetValues& values) const
{
    const auto [strokeMin, strokeMax] = ui_->gouacheMinMaxStroke->values();
    const auto [spotMin, spotMax] = ui_->gouacheMinMaxSpot->values();
    setPresetInt(values, fourCC("kGNK"), ui_->gouacheNumPatchStroke->value());
    setPresetInt(values, fourCC("kGLK"), strokeMin);
    setPresetInt(values, fourCC("kGXK"), strokeMax);
    setPresetInt(values, fourCC("kGWK"), ui_->gouacheWidthStroke->value());
    setPresetInt(values, fourCC("kGNP"), ui_->gouacheNumPatchSpot->value());
    setPresetInt(values, fourCC("kGLP"), spotMin);
    setPresetInt(values, fourCC("kGXP"), spotMax);
    setPresetInt(values, fourCC("kGWP"), ui_->gouacheWidthSpot->value());
    // Blurring and deviation are stored as the integer value(), not as the doubleValue() that
    // getParams() delivers. readPreset() restores them with setValue() to match, so changing their
    // setRangeDbl() ends can change what a saved preset paints.
    setPresetInt(values, fourCC("kGBZ"), ui_->gouacheBlurSize->value());
    setPresetInt(values, fourCC("kGDR"), ui_->gouacheDirection->value());
}

// The last argument of each getPresetInt() is the fallback for a missing key: a preset without
// gouache entries gives primary strokes of density 40, length 30 to 500 and thickness 25. The
// fallbacks of 10 for blurring and deviation are integer slider values too, not the amounts
// getParams() returns.
void GouacheUI::readPreset(const PresetValues& values)
{
    updating_ = true;
    ui_->gouacheNumPatchStroke->setValue(getPresetInt(values, fourCC("kGNK"), 40));
    ui_->gouacheMinMaxStroke->setValues(getPresetInt(values, fourCC("kGLK"), 30),
                                        getPresetInt(values, fourCC("kGXK"), 500));
    ui_->gouacheWidthStroke->setValue(getPresetInt(values, fourCC("kGWK"), 25));
    ui_->gouacheNumPatchSpot->setValue(getPresetInt(values, fourCC("kGNP"), 50));
    ui_->gouacheMinMaxSpot->setValues(getPresetInt(values, fourCC("kGLP"), 8),
                                      getPresetInt(values, fourCC("kGXP"), 100));
    ui_->gouacheWidthSpot->setValue(getPresetInt(values, fourCC("kGWP"), 7));
    ui_->gouacheBlurSize->setValue(getPresetInt(values, fourCC("kGBZ"), 10));
    ui_->gouacheDirection->setValue(getPresetInt(values, fourCC("kGDR"), 10));
    updating_ = false;
}
