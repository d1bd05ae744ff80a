/*
 * Builds the option panel and moves its values between the widgets, a Points::Params record and a
 * preset list. The form class creates the widgets and sets their texts; the panel class owns that
 * form, sets the ranges and connects the signals. Edits to the sliders and the seed box pass
 * through one slot, which a flag silences while setParams writes the widgets. Loading a preset
 * goes through the record and setParams, while saving reads the widgets directly.
 */
#include "filter/styles/points/PointsUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/PointsParams.h"
#include "gui/widgets/PelorParam.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

using Pelor::Filter::fourCC;

namespace {

// Looks the text up in the context "PointsUIClass"; where no translation is found, Qt returns the
// text itself. The disambiguation tells apart equal source texts with different meanings.
QString pointsText(const char* text, const char* disambiguation = nullptr)
{
    return QCoreApplication::translate("PointsUIClass", text, disambiguation);
}

} // namespace

void Ui_PointsUIClass::setupUi(QFrame* panel)
{
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("PointsUIClass"));
    panel->resize(240, 115);
    panel->setMinimumSize(240, 0);
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(6);
    // -1 leaves the left and right margins at the layout's default; only top and bottom are set.
    verticalLayout_2->setContentsMargins(-1, 6, -1, 6);
    // The two arrays run in step: entry i of names belongs to the slider stored through entry i of
    // params. Their order is also the order of the sliders from top to bottom.
    PelorParam** params[] = {&pointSizePoint, &pointNumPoint, &pointSaturation,
                             &pointDitherHue, &pointReliefVal, &pointRoundness};
    const char* names[] = {"pointSizePoint", "pointNumPoint", "pointSaturation",
                           "pointDitherHue", "pointReliefVal", "pointRoundness"};
    for (int i = 0; i < 6; ++i) {
        *params[i] = new PelorParam(panel);
        (*params[i])->setObjectName(QString::fromLatin1(names[i]));
        verticalLayout_2->addWidget(*params[i]);
    }
    verticalLayout->addLayout(verticalLayout_2);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    frameRandomV = new QFrame(panel);
    frameRandomV->setObjectName(QStringLiteral("frameRandomV"));
    horizontalLayout_2 = new QHBoxLayout(frameRandomV);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(4);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    pointRandomBtn = new QPushButton(frameRandomV);
    pointRandomBtn->setObjectName(QStringLiteral("pointRandomBtn"));
    horizontalLayout_2->addWidget(pointRandomBtn);
    // The expanding spacer takes the spare width, which keeps the button at the left and the seed
    // box at the right.
    horizontalLayout_2->addItem(new QSpacerItem(0, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pointRandomVal = new QSpinBox(frameRandomV);
    pointRandomVal->setObjectName(QStringLiteral("pointRandomVal"));
    pointRandomVal->setMaximum(9999);
    horizontalLayout_2->addWidget(pointRandomVal);
    horizontalLayout->addWidget(frameRandomV);
    verticalLayout->addLayout(horizontalLayout);
    // Has to follow the creation of the widgets, since it writes through their pointers.
    retranslateUi(panel);
    QMetaObject::connectSlotsByName(panel);
}

void Ui_PointsUIClass::retranslateUi(QFrame*)
{
    pointSizePoint->setText(pointsText("Size of point"));
    pointNumPoint->setText(pointsText("Number of points"));
    pointSaturation->setText(pointsText("Saturation"));
    pointDitherHue->setText(pointsText("Scatter of Hue", "Point Varying"));
    pointReliefVal->setText(pointsText("Relief Value"));
    pointRoundness->setText(pointsText("Aspect"));
    pointRandomBtn->setText(pointsText("Random Value"));
    // The status tips are looked up by key, and some keys differ from the widget's name
    // (pointVaryHue_HINT, pointAspect_HINT), so renaming a widget must not change its key.
    pointSizePoint->setStatusTip(pointsText("pointSizePoint_HINT"));
    pointNumPoint->setStatusTip(pointsText("pointNumPoint_HINT"));
    pointSaturation->setStatusTip(pointsText("pointSaturation_HINT"));
    pointDitherHue->setStatusTip(pointsText("pointVaryHue_HINT"));
    pointReliefVal->setStatusTip(pointsText("pointReliefVal_HINT"));
    pointRoundness->setStatusTip(pointsText("pointAspect_HINT"));
    frameRandomV->setStatusTip(pointsText("pointRandomVal_HINT"));
}

PointsUI::PointsUI(QWidget* parent)
    : QFrame(parent)
    , ui_(new Ui_PointsUIClass)
{
    ui_->setupUi(this);
    // The ranges are set before the signals are connected, so a value moved by a new range reaches
    // no slot. Size 10 gives s = 1 in dotCount and size 100 gives s = 10, which means about a
    // hundredth of the dots at equal density.
    ui_->pointNumPoint->setRangeDbl(10, 100, 0, 0);
    ui_->pointSizePoint->setRangeDbl(10, 100, 0, 0);
    ui_->pointSaturation->setRangeDbl(0, 100, 0, 0);
    ui_->pointRoundness->setRangeDbl(0, 100, 0, 0);
    ui_->pointRandomVal->setRange(0, 9999);
    ui_->pointReliefVal->setRangeDbl(0, 100, 0, 0);
    ui_->pointDitherHue->setRangeDbl(0, 100, 0, 0);
    for (PelorParam* p : {ui_->pointSizePoint, ui_->pointNumPoint, ui_->pointSaturation, ui_->pointDitherHue,
                          ui_->pointReliefVal, ui_->pointRoundness})
        connect(p, qOverload<int>(&PelorParam::valueChanged), this, &PointsUI::optionValueChanged);
    connect(ui_->pointRandomVal, qOverload<int>(&QSpinBox::valueChanged), this, &PointsUI::optionValueChanged);
    // The clock counts whole seconds, so two panels made within the same second draw the same
    // series of seeds.
    random_ = uint32_t(QDateTime::currentSecsSinceEpoch());
    connect(ui_->pointRandomBtn, &QPushButton::clicked, this, &PointsUI::randomBtnClicked);
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &PointsUI::Retranslate);
}

PointsUI::~PointsUI()
{
    // Frees only the record of pointers; the widgets are children of this panel and go with it.
    delete ui_;
}

void PointsUI::Retranslate()
{
    ui_->retranslateUi(this);
}

void PointsUI::optionValueChanged()
{
    if (!updating_)
        emit valueChanged();
}

// Steps a linear congruential generator modulo 2^32 and scales bits 16 to 30 to 0..maximum, both
// ends included. From state 0 the next state is 2531011, its upper bits give 38, and 38 / 32767 x
// 9999 rounds to 12. Drawing the number already shown emits nothing, because the spin box signals
// only real changes.
void PointsUI::randomBtnClicked()
{
    random_ = random_ * 214013u + 2531011u;
    const float r = float((random_ >> 16) & 0x7FFF) / 32767.0f;
    ui_->pointRandomVal->setValue(int(std::lround(double(ui_->pointRandomVal->maximum()) * double(r))));
}

void PointsUI::getParams(Points::Params& params) const
{
    // Resets the whole record first: fields without a control here, such as jitter and axisAngle,
    // return to their defaults and lose what the caller had in them.
    params = Points::Params();
    params.numPoints = ui_->pointNumPoint->value();
    params.pointSize = ui_->pointSizePoint->value();
    params.saturation = ui_->pointSaturation->value();
    params.aspect = ui_->pointRoundness->value();
    params.relief = ui_->pointReliefVal->value();
    params.hueScatter = ui_->pointDitherHue->value();
    params.randomSeed = ui_->pointRandomVal->value();
}

void PointsUI::setParams(const Points::Params& params)
{
    // Without the flag, each setter that changes a value would emit valueChanged() while the panel
    // still holds a mix of old and new values. A caller that needs a repaint has to start it
    // itself. The spin box limits the seed to its range, so 12000 becomes 9999.
    updating_ = true;
    ui_->pointNumPoint->setValue(int(params.numPoints));
    ui_->pointSizePoint->setValue(int(params.pointSize));
    ui_->pointSaturation->setValue(int(params.saturation));
    ui_->pointRoundness->setValue(int(params.aspect));
    ui_->pointReliefVal->setValue(int(params.relief));
    ui_->pointDitherHue->setValue(int(params.hueScatter));
    ui_->pointRandomVal->setValue(int(params.randomSeed));
    updating_ = false;
}

void PointsUI::savePreset(PresetValues& values) const
{
    // The codes are the keys of the values in the preset and have to agree with those
    // paramsFromPreset looks up.
    setPresetInt(values, fourCC("k0NP"), ui_->pointNumPoint->value());
    setPresetInt(values, fourCC("k0SP"), ui_->pointSizePoint->value());
    setPresetInt(values, fourCC("k0Sa"), ui_->pointSaturation->value());
    setPresetInt(values, fourCC("k0Rn"), ui_->pointRoundness->value());
    setPresetInt(values, fourCC("k0Ra"), ui_->pointRandomVal->value());
    setPresetInt(values, fourCC("k0Rf"), ui_->pointReliefVal->value());
    setPresetInt(values, fourCC("k0dH"), ui_->pointDitherHue->value());
}

void PointsUI::loadPreset(const PresetValues& values)
{
    // Starts from a fresh record, so a value paramsFromPreset leaves alone shows its default and
    // not the panel's previous setting.
    Points::Params params;
    Points::paramsFromPreset(values, params);
    setParams(params);
}
