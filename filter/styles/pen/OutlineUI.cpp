/*
 * Builds the panel's widgets in code and carries their values to and from parameter records and
 * presets. The constructor creates the form, sets the slider ranges and then connects every slider
 * and colour button to one slot, which passes the change on as valueChanged() unless updating_ is
 * set. Both loading methods set that flag around their writes. Parameter records take scaled
 * values from four of the sliders, while presets store the integer value of all five, so a changed
 * slider range also changes what a saved preset means.
 */
#include "filter/styles/pen/OutlineUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/LinotypeParams.h"
#include "filter/styles/PosterParams.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/PelorParam.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using Pelor::Filter::fourCC;
using Pelor::GUI::colorButton;

namespace {

// The context string is part of the lookup key and must match the one in the translation files. Qt
// returns the text itself when it finds no translation, so an untranslated hint would show its raw
// key.
QString outlineText(const char* text)
{
    return QCoreApplication::translate("OutlineUIClass", text);
}

} // namespace

// Every widget gets the panel as parent, which therefore owns and deletes it; the members of this
// class are only pointers for access.
void Ui_OutlineUIClass::setupUi(QFrame* panel)
{
    // A name the panel already has is kept.
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("OutlineUIClass"));
    panel->resize(240, 151);
    panel->setMinimumSize(240, 0);
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout_6 = new QVBoxLayout();
    verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
    verticalLayout_6->setSpacing(6);
    verticalLayout_6->setContentsMargins(0, 0, 0, 0);
    // The two arrays are paired by index, and the loop bound is written out, so a new slider needs
    // an entry in both and a higher bound. The pointers to members let the loop fill in the fields
    // themselves.
    PelorParam** params[] = {&outlineDetail, &outlineSensitivity, &outlineThickness, &outlineReg, &outlineSmoothA};
    const char* names[] = {"outlineDetail", "outlineSensitivity", "outlineThickness", "outlineReg", "outlineSmoothA"};
    for (int i = 0; i < 5; ++i) {
        *params[i] = new PelorParam(panel);
        (*params[i])->setObjectName(QString::fromLatin1(names[i]));
        verticalLayout_6->addWidget(*params[i]);
    }
    // The pointers are taken by reference so that the new objects land in the class members. The
    // row layout has no parent until addLayout hands it to the enclosing layout.
    const auto colourRow = [&](QHBoxLayout*& row, const char* rowName, QLabel*& label, const char* labelName,
                               colorButton*& button, const char* buttonName) {
        row = new QHBoxLayout();
        row->setObjectName(QString::fromLatin1(rowName));
        row->setSpacing(2);
        label = new QLabel(panel);
        label->setObjectName(QString::fromLatin1(labelName));
        row->addWidget(label);
        button = new colorButton(panel);
        button->setObjectName(QString::fromLatin1(buttonName));
        button->setMinimumSize(54, 22);
        row->addWidget(button);
        verticalLayout_6->addLayout(row);
    };
    colourRow(horizontalLayout_4, "horizontalLayout_4", labelOutlineFore, "labelOutlineFore", outlineFore,
              "outlineFore");
    colourRow(horizontalLayout_5, "horizontalLayout_5", labelOutlineBack, "labelOutlineBack", outlineBack,
              "outlineBack");
    verticalLayout->addLayout(verticalLayout_6);
    // Must follow the creation of all sliders, labels and buttons, because it uses each of them
    // without a null test.
    retranslateUi(panel);
    // Qt matches only slots named in the on_object_signal form. The panel's own slots are not, so
    // its constructor connects them explicitly.
    QMetaObject::connectSlotsByName(panel);
}

// Runs once during setup and again on a language change, so it sets only texts and leaves the
// values alone.
void Ui_OutlineUIClass::retranslateUi(QFrame*)
{
    // Captions and hints are both lookup keys, so rewording one here also detaches it from its
    // translation.
    const struct {
        PelorParam* widget;
        const char* caption;
        const char* hint;
    } params[] = {
        {outlineDetail, "Detail", "comicsDetail_HINT"},
        {outlineSensitivity, "Sensitivity", "comicsSensitivity_HINT"},
        {outlineThickness, "Thickness", "comicsThickness_HINT"},
        {outlineReg, "Reg", "comicsReg_HINT"},
        {outlineSmoothA, "Smooth Edge", "comicsSmoothEdge_HINT"},
    };
    for (const auto& p : params) {
        p.widget->setText(outlineText(p.caption));
        p.widget->setStatusTip(outlineText(p.hint));
    }
    labelOutlineFore->setText(outlineText("Outline Color"));
    labelOutlineBack->setText(outlineText("Background Color"));
    // Label and button share one hint, so it appears over either. The casts give the braced list a
    // single element type.
    for (QWidget* w : {static_cast<QWidget*>(labelOutlineFore), static_cast<QWidget*>(outlineFore)})
        w->setStatusTip(outlineText("outlineForeground_HINT"));
    for (QWidget* w : {static_cast<QWidget*>(labelOutlineBack), static_cast<QWidget*>(outlineBack)})
        w->setStatusTip(outlineText("outlineBackground_HINT"));
}

OutlineUI::OutlineUI(QWidget* parent)
    : QFrame(parent)
    , ui_(new Ui_OutlineUIClass)
{
    ui_->setupUi(this);
    // The ranges are set before the connections below, so nothing emitted while setting them
    // reaches optionValueChanged().
    ui_->outlineDetail->setRangeDbl(1, 100, 0.525, 3);
    ui_->outlineSensitivity->setRangeDbl(1, 100, 0.01, 1);
    ui_->outlineThickness->setRangeDbl(1, 100, 10, 0.1);
    ui_->outlineReg->setRangeDbl(0, 8, 0, 0);
    ui_->outlineSmoothA->setRangeDbl(0, 100, 1, 0);
    // qOverload<int> selects the int form of the signal. The slot takes no arguments, so sliders
    // and colour buttons can share it.
    for (PelorParam* p : {ui_->outlineDetail, ui_->outlineSensitivity, ui_->outlineThickness, ui_->outlineReg,
                          ui_->outlineSmoothA})
        connect(p, qOverload<int>(&PelorParam::valueChanged), this, &OutlineUI::optionValueChanged);
    for (colorButton* b : {ui_->outlineFore, ui_->outlineBack})
        connect(b, &colorButton::valueChanged, this, &OutlineUI::optionValueChanged);
    // The cast gives null when the application object is of another class; the panel then keeps
    // the language it was built in.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &OutlineUI::Retranslate);
}

OutlineUI::~OutlineUI()
{
    // Frees only the record of pointers. The widgets are children of this frame and are deleted
    // afterwards by the base class destructor.
    delete ui_;
}

void OutlineUI::Retranslate()
{
    ui_->retranslateUi(this);
}

void OutlineUI::optionValueChanged()
{
    if (!updating_)
        emit valueChanged();
}

void OutlineUI::getParams(OutlineParams& params) const
{
    // Starting from a default record keeps stale caller values out of fields that have no widget
    // here.
    params = OutlineParams();
    params.detail = float(ui_->outlineDetail->doubleValue());
    params.sensitivity = float(ui_->outlineSensitivity->doubleValue());
    params.thickness = float(ui_->outlineThickness->doubleValue());
    params.smoothA = float(ui_->outlineSmoothA->doubleValue());
    // Unlike the four values above, this one uses the slider's integer value, and setParams()
    // writes it back the same way.
    params.reg = ui_->outlineReg->value();
    params.foreground = ui_->outlineFore->color();
    params.background = ui_->outlineBack->color();
}

void OutlineUI::setParams(const OutlineParams& params)
{
    // Silences optionValueChanged() while the widgets are written one by one, so listeners never
    // see a half-loaded mix. No signal follows at the end either, so a caller that needs a refresh
    // must start it.
    updating_ = true;
    ui_->outlineDetail->setDoubleValue(params.detail);
    ui_->outlineSensitivity->setDoubleValue(params.sensitivity);
    ui_->outlineThickness->setDoubleValue(params.thickness);
    ui_->outlineSmoothA->setDoubleValue(params.smoothA);
    ui_->outlineReg->setValue(int(params.reg));
    ui_->outlineFore->setColor(params.foreground);
    ui_->outlineBack->setColor(params.background);
    updating_ = false;
}

// The keys must stay the same as in loadPreset(), and the integers are slider values rather than
// the scaled numbers getParams() returns.
void OutlineUI::savePreset(PresetValues& values) const
{
    setPresetInt(values, fourCC("kLDe"), ui_->outlineDetail->value());
    setPresetInt(values, fourCC("kLSe"), ui_->outlineSensitivity->value());
    setPresetInt(values, fourCC("kLTh"), ui_->outlineThickness->value());
    setPresetInt(values, fourCC("kLRe"), ui_->outlineReg->value());
    setPresetInt(values, fourCC("kLSA"), ui_->outlineSmoothA->value());
    setPresetString(values, fourCC("kLFo"), Linotype::colorToText(ui_->outlineFore->color()));
    setPresetString(values, fourCC("kLBa"), Linotype::colorToText(ui_->outlineBack->color()));
}

void OutlineUI::loadPreset(const PresetValues& values)
{
    updating_ = true;
    // Each read names its own fallback, so a preset lacking a key gets that value instead of
    // keeping the slider's previous one.
    ui_->outlineDetail->setValue(getPresetInt(values, fourCC("kLDe"), 40));
    ui_->outlineSensitivity->setValue(getPresetInt(values, fourCC("kLSe"), 42));
    ui_->outlineThickness->setValue(getPresetInt(values, fourCC("kLTh"), 50));
    ui_->outlineReg->setValue(getPresetInt(values, fourCC("kLRe"), 6));
    ui_->outlineSmoothA->setValue(getPresetInt(values, fourCC("kLSA"), 40));
    ui_->outlineFore->setColor(Linotype::colorFromText(getPresetString(values, fourCC("kLFo"), "RGB(0/0/0)")));
    ui_->outlineBack->setColor(Linotype::colorFromText(getPresetString(values, fourCC("kLBa"), "RGB(1/1/1)")));
    updating_ = false;
}
