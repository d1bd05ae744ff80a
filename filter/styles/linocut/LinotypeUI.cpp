/*
 * Shows the linocut options as five numeric controls and two colour buttons, and converts between
 * these widgets, Linotype::Params and presets. The constructor has setupUi create the widgets,
 * then sets their ranges and connects their signals. A change of a widget reaches
 * optionValueChanged, which emits valueChanged unless updating_ is set; setParams and loadPreset
 * set it while they write, so loaded values are not announced as changes. A language change only
 * runs the text step again.
 */
#include "filter/styles/linocut/LinotypeUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/LinotypeParams.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/PelorParam.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using Pelor::Filter::fourCC;
using Pelor::GUI::colorButton;

namespace {

QString linotypeText(const char* text)
{
    // The context must equal the one the translations are filed under. Without a match, translate
    // returns the text it was given, so a hint would show as its bare key.
    return QCoreApplication::translate("LinotypeUIClass", text);
}

} // namespace

void Ui_LinotypeUIClass::setupUi(QFrame* panel)
{
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("LinotypeUIClass"));
    panel->resize(240, 151);
    panel->setMinimumSize(240, 0);
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout_7 = new QVBoxLayout();
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    verticalLayout_7->setSpacing(6);
    verticalLayout_7->setContentsMargins(0, 0, 0, 0);
    // The two arrays run in parallel and the loop bound is their length, so a new control needs an
    // entry in both and a larger bound. Their order is the order on screen.
    PelorParam** params[] = {&linotypeLevelPast, &linotypeDetail, &linotypeThickness, &linotypeWBlack,
                             &linotypeThrArea};
    const char* names[] = {"linotypeLevelPast", "linotypeDetail", "linotypeThickness", "linotypeWBlack",
                           "linotypeThrArea"};
    for (int i = 0; i < 5; ++i) {
        *params[i] = new PelorParam(panel);
        (*params[i])->setObjectName(QString::fromLatin1(names[i]));
        verticalLayout_7->addWidget(*params[i]);
    }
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
        verticalLayout_7->addLayout(row);
    };
    colourRow(horizontalLayout_6, "horizontalLayout_6", labelLinotypeFore, "labelLinotypeFore", linotypeFore,
              "linotypeFore");
    colourRow(horizontalLayout_7, "horizontalLayout_7", labelLinotypeBack, "labelLinotypeBack", linotypeBack,
              "linotypeBack");
    verticalLayout->addLayout(verticalLayout_7);
    // Reads every widget pointer, so it must follow the creation of all rows.
    retranslateUi(panel);
    // Finds slots through the children's object names, so those must be set by now.
    QMetaObject::connectSlotsByName(panel);
}

void Ui_LinotypeUIClass::retranslateUi(QFrame*)
{
    // Captions do not follow the member names: linotypeWBlack, shown as More White, weights the
    // paint share term of the search, and linotypeThrArea, shown as More Black, is the target
    // share itself.
    const struct {
        PelorParam* widget;
        const char* caption;
        const char* hint;
    } params[] = {
        {linotypeLevelPast, "Posterizing", "linotypePosterizing_HINT"},
        {linotypeDetail, "Detail", "linotypeDetail_HINT"},
        {linotypeThickness, "Sharpen", "linotypeThickness_HINT"},
        {linotypeWBlack, "More White", "linotypeWBlack_HINT"},
        {linotypeThrArea, "More Black", "linotypeThrArea_HINT"},
    };
    for (const auto& p : params) {
        p.widget->setText(linotypeText(p.caption));
        p.widget->setStatusTip(linotypeText(p.hint));
    }
    labelLinotypeFore->setText(linotypeText("Paint Color"));
    labelLinotypeBack->setText(linotypeText("Background Color"));
    for (QWidget* w : {static_cast<QWidget*>(labelLinotypeFore), static_cast<QWidget*>(linotypeFore)})
        w->setStatusTip(linotypeText("linotypeForeground_HINT"));
    for (QWidget* w : {static_cast<QWidget*>(labelLinotypeBack), static_cast<QWidget*>(linotypeBack)})
        w->setStatusTip(linotypeText("outlineBackground_HINT"));
}

LinotypeUI::LinotypeUI(QWidget* parent)
    : QFrame(parent)
    , ui_(new Ui_LinotypeUIClass)
{
    ui_->setupUi(this);
    // The whole range of the host's option (0..100, 2.5 per position).
    ui_->linotypeLevelPast->setRangeDbl(0, 100, 0, 250);
    // Position 1 stands for 0.03 and 100 for 3, so the lowest setting stays above 0; the next
    // control likewise spans 0.1 to 10.
    ui_->linotypeDetail->setRangeDbl(1, 100, 0.03, 3);
    ui_->linotypeThickness->setRangeDbl(1, 100, 0.1, 10);
    // The real range is 0 to 0 because this control is read and written by position, through
    // value() and setValue().
    ui_->linotypeWBlack->setRangeDbl(0, 50, 0, 0);
    ui_->linotypeThrArea->setRangeDbl(0, 100, 0, 1);
    // Connected after the ranges are set, so signals from those calls cannot reach
    // optionValueChanged.
    for (PelorParam* p : {ui_->linotypeLevelPast, ui_->linotypeDetail, ui_->linotypeThickness, ui_->linotypeWBlack,
                          ui_->linotypeThrArea})
        connect(p, qOverload<int>(&PelorParam::valueChanged), this, &LinotypeUI::optionValueChanged);
    for (colorButton* b : {ui_->linotypeFore, ui_->linotypeBack})
        connect(b, &colorButton::valueChanged, this, &LinotypeUI::optionValueChanged);
    // The cast gives null when the application object is of another class; the panel then keeps
    // the language it was built with.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &LinotypeUI::Retranslate);
}

LinotypeUI::~LinotypeUI()
{
    // Frees only the struct of pointers; the widgets are children of this frame and go with it.
    delete ui_;
}

void LinotypeUI::Retranslate()
{
    ui_->retranslateUi(this);
}

void LinotypeUI::optionValueChanged()
{
    if (!updating_)
        emit valueChanged();
}

void LinotypeUI::getParams(Linotype::Params& params) const
{
    // Whatever the caller had stored is discarded, and fields without a widget here, such as the
    // fit, join and split weights, get their defaults.
    params = Linotype::Params();
    params.poster.levelPast = float(ui_->linotypeLevelPast->doubleValue());
    params.poster.detail = float(ui_->linotypeDetail->doubleValue());
    params.poster.thickness = float(ui_->linotypeThickness->doubleValue());
    params.linotypeThrArea = float(ui_->linotypeThrArea->doubleValue());
    params.linotypeWBlack = ui_->linotypeWBlack->value();
    params.linotypeFore = ui_->linotypeFore->color();
    params.linotypeBack = ui_->linotypeBack->color();
}

void LinotypeUI::setParams(const Linotype::Params& params)
{
    // An early return added before the flag is cleared would leave later user changes unannounced.
    updating_ = true;
    ui_->linotypeLevelPast->setDoubleValue(params.poster.levelPast);
    ui_->linotypeDetail->setDoubleValue(params.poster.detail);
    ui_->linotypeThickness->setDoubleValue(params.poster.thickness);
    ui_->linotypeThrArea->setDoubleValue(params.linotypeThrArea);
    ui_->linotypeWBlack->setValue(int(params.linotypeWBlack));
    ui_->linotypeFore->setColor(params.linotypeFore);
    ui_->linotypeBack->setColor(params.linotypeBack);
    updating_ = false;
}

void LinotypeUI::savePreset(PresetValues& values) const
{
    // Presets hold control positions, not real values: 80 here means a level of 200. Changing a
    // range in the constructor therefore changes what stored presets mean. The codes must match
    // those in loadPreset.
    setPresetInt(values, fourCC("kTLP"), ui_->linotypeLevelPast->value());
    setPresetInt(values, fourCC("kTDe"), ui_->linotypeDetail->value());
    setPresetInt(values, fourCC("kTTh"), ui_->linotypeThickness->value());
    setPresetInt(values, fourCC("kTWB"), ui_->linotypeWBlack->value());
    setPresetInt(values, fourCC("kTTA"), ui_->linotypeThrArea->value());
    setPresetString(values, fourCC("kTFo"), Linotype::colorToText(ui_->linotypeFore->color()));
    setPresetString(values, fourCC("kTBa"), Linotype::colorToText(ui_->linotypeBack->color()));
}

void LinotypeUI::loadPreset(const PresetValues& values)
{
    updating_ = true;
    // The fallbacks are positions too: 80 stands for 200, 50 for a detail of 1.5, 38 for a
    // thickness of 3.8, and the last 50 for a paint share of 0.5.
    ui_->linotypeLevelPast->setValue(getPresetInt(values, fourCC("kTLP"), 80));
    ui_->linotypeDetail->setValue(getPresetInt(values, fourCC("kTDe"), 50));
    ui_->linotypeThickness->setValue(getPresetInt(values, fourCC("kTTh"), 38));
    ui_->linotypeWBlack->setValue(getPresetInt(values, fourCC("kTWB"), 5));
    ui_->linotypeThrArea->setValue(getPresetInt(values, fourCC("kTTA"), 50));
    ui_->linotypeFore->setColor(Linotype::colorFromText(getPresetString(values, fourCC("kTFo"), "RGB(0/0/0)")));
    ui_->linotypeBack->setColor(Linotype::colorFromText(getPresetString(values, fourCC("kTBa"), "RGB(1/1/1)")));
    updating_ = false;
}
