/*
 * Builds the comics option form and moves its values to and from records and presets. The
 * constructor creates the widgets, sets the slider ranges and only then connects the nine sliders
 * and the outline group's check box to one slot, which passes changes on as valueChanged().
 * Loading a record or a preset raises updating_ to silence that slot. Records take mapped values
 * for six of the sliders and plain positions for three, while presets hold positions throughout.
 */
#include "filter/styles/comics/PosterUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/PosterParams.h"
#include "gui/widgets/PelorParam.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QVBoxLayout>

using Pelor::Filter::fourCC;

namespace {

// The context string is part of the lookup key, so it must match the one in the translation files.
// Text without a translation comes back unchanged, so a hint key such as comicsBlur_HINT would
// then be shown as it stands.
QString posterText(const char* text)
{
    return QCoreApplication::translate("PosterUIClass", text);
}

// The parent widget owns the new slider; the returned pointer is only for access and must not be
// deleted.
PelorParam* addPosterParam(QWidget* parent, QVBoxLayout* layout, const char* name)
{
    auto* p = new PelorParam(parent);
    p->setObjectName(QString::fromLatin1(name));
    layout->addWidget(p);
    return p;
}

} // namespace

void Ui_PosterUIClass::setupUi(QFrame* panel)
{
    // A name the caller has already given the panel is kept.
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("PosterUIClass"));
    panel->resize(240, 215);
    // Only the width has a floor; the height is left to the layout.
    panel->setMinimumSize(240, 0);
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    PosterizeBox = new QGroupBox(panel);
    PosterizeBox->setObjectName(QStringLiteral("PosterizeBox"));
    PosterizeBox->setFlat(true);
    verticalLayout_2 = new QVBoxLayout(PosterizeBox);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(0, 6, 0, 6);
    posterDistanceDiff = addPosterParam(PosterizeBox, verticalLayout_2, "posterDistanceDiff");
    posterColorDiff = addPosterParam(PosterizeBox, verticalLayout_2, "posterColorDiff");
    posterLevelPast = addPosterParam(PosterizeBox, verticalLayout_2, "posterLevelPast");
    posterSegSmooth = addPosterParam(PosterizeBox, verticalLayout_2, "posterSegSmooth");
    verticalLayout->addWidget(PosterizeBox);

    posterEdgeBox = new QGroupBox(panel);
    posterEdgeBox->setObjectName(QStringLiteral("posterEdgeBox"));
    posterEdgeBox->setFlat(true);
    // Qt disables the sliders inside while the box is unchecked, but they keep their positions, so
    // switching the outlines back on restores the earlier settings.
    posterEdgeBox->setCheckable(true);
    vboxLayout = new QVBoxLayout(posterEdgeBox);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(6);
    vboxLayout->setContentsMargins(0, 6, 0, 6);
    posterDetail = addPosterParam(posterEdgeBox, vboxLayout, "posterDetail");
    posterSensitivity = addPosterParam(posterEdgeBox, vboxLayout, "posterSensitivity");
    posterThickness = addPosterParam(posterEdgeBox, vboxLayout, "posterThickness");
    posterReg = addPosterParam(posterEdgeBox, vboxLayout, "posterReg");
    posterSmoothA = addPosterParam(posterEdgeBox, vboxLayout, "posterSmoothA");
    verticalLayout->addWidget(posterEdgeBox);

    // Comes after all the widgets exist, since it goes through every slider pointer and both group
    // boxes.
    retranslateUi(panel);
    QMetaObject::connectSlotsByName(panel);
}

// Sets titles, captions and tips only, so it can run again on a language change without disturbing
// the chosen options.
void Ui_PosterUIClass::retranslateUi(QFrame*)
{
    PosterizeBox->setTitle(posterText("Image"));
    PosterizeBox->setStatusTip(posterText("comicsImageBox_HINT"));
    const struct {
        PelorParam* widget;
        const char* caption;
        const char* hint;
    } params[] = {
        {posterDistanceDiff, "Radius of Simplicity", "comicsRadius_HINT"},
        {posterColorDiff, "Blur", "comicsBlur_HINT"},
        {posterLevelPast, "Posterizing", "comicsPosterizing_HINT"},
        {posterSegSmooth, "Smooth Segment", "comicsSmoothSegment_HINT"},
        {posterDetail, "Detail", "comicsDetail_HINT"},
        {posterSensitivity, "Sensitivity", "comicsSensitivity_HINT"},
        {posterThickness, "Thickness", "comicsThickness_HINT"},
        {posterReg, "Reg", "comicsReg_HINT"},
        {posterSmoothA, "Smooth Edge", "comicsSmoothEdge_HINT"},
    };
    for (const auto& p : params) {
        p.widget->setText(posterText(p.caption));
        p.widget->setStatusTip(posterText(p.hint));
    }
    posterEdgeBox->setTitle(posterText("Outlines"));
    posterEdgeBox->setStatusTip(posterText("comicsOutlinesBox_HINT"));
}

PosterUI::PosterUI(QWidget* parent)
    : QFrame(parent)
    , ui_(new Ui_PosterUIClass)
{
    ui_->setupUi(this);
    // The three sliders whose last two arguments are 0, 0 are the ones getParams() reads with
    // value(); the other six are read with doubleValue(). Keep the two places in step when an
    // option changes kind.
    ui_->posterDistanceDiff->setRangeDbl(0, 20, 0, 0);
    ui_->posterColorDiff->setRangeDbl(0, 100, 0, 40);
    ui_->posterLevelPast->setRangeDbl(0, 100, 0, 250);
    ui_->posterSegSmooth->setRangeDbl(0, 10, 0, 0);
    ui_->posterDetail->setRangeDbl(1, 100, 0.525, 3);
    ui_->posterSensitivity->setRangeDbl(1, 100, 0.01, 1);
    ui_->posterThickness->setRangeDbl(1, 100, 10, 0.1);
    ui_->posterReg->setRangeDbl(0, 8, 0, 0);
    ui_->posterSmoothA->setRangeDbl(0, 100, 1, 0);
    // Connected after the ranges are set, so nothing those calls emit can reach the slot. The slot
    // takes no argument, so Qt drops the slider's int and the check box's bool.
    for (PelorParam* p : {ui_->posterDistanceDiff, ui_->posterColorDiff, ui_->posterLevelPast, ui_->posterSegSmooth,
                          ui_->posterDetail, ui_->posterSensitivity, ui_->posterThickness, ui_->posterReg,
                          ui_->posterSmoothA})
        connect(p, qOverload<int>(&PelorParam::valueChanged), this, &PosterUI::optionValueChanged);
    connect(ui_->posterEdgeBox, &QGroupBox::toggled, this, &PosterUI::optionValueChanged);
    // Under an application object of another class the cast gives null, and the texts then change
    // only when Retranslate() is called directly.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &PosterUI::Retranslate);
}

PosterUI::~PosterUI()
{
    // Frees just the struct of pointers; the widgets are children of the panel and go with it in
    // the QFrame destructor.
    delete ui_;
}

void PosterUI::Retranslate()
{
    ui_->retranslateUi(this);
}

void PosterUI::optionValueChanged()
{
    if (!updating_)
        emit valueChanged();
}

void PosterUI::getParams(PosterParams& params) const
{
    // Starting from a fresh record gives any field without a widget its default instead of what
    // the caller's record held before. The outline options are read even when their group is
    // unchecked.
    params = PosterParams();
    params.distanceDiff = ui_->posterDistanceDiff->value();
    params.segSmooth = ui_->posterSegSmooth->value();
    params.reg = ui_->posterReg->value();
    params.colorDiff = float(ui_->posterColorDiff->doubleValue());
    params.levelPast = float(ui_->posterLevelPast->doubleValue());
    params.detail = float(ui_->posterDetail->doubleValue());
    params.sensitivity = float(ui_->posterSensitivity->doubleValue());
    params.thickness = float(ui_->posterThickness->doubleValue());
    params.smoothA = float(ui_->posterSmoothA->doubleValue());
    params.edges = ui_->posterEdgeBox->isChecked();
}

void PosterUI::setParams(const PosterParams& params)
{
    // The setters below can emit change signals. Within one thread these arrive before the setter
    // returns, while the flag is still up, so the slot swallows them; a caller that needs a new
    // picture has to ask for it itself.
    updating_ = true;
    ui_->posterDistanceDiff->setValue(int(params.distanceDiff));
    ui_->posterSegSmooth->setValue(int(params.segSmooth));
    ui_->posterReg->setValue(int(params.reg));
    ui_->posterColorDiff->setDoubleValue(params.colorDiff);
    ui_->posterLevelPast->setDoubleValue(params.levelPast);
    ui_->posterDetail->setDoubleValue(params.detail);
    ui_->posterSensitivity->setDoubleValue(params.sensitivity);
    ui_->posterThickness->setDoubleValue(params.thickness);
    ui_->posterSmoothA->setDoubleValue(params.smoothA);
    ui_->posterEdgeBox->setChecked(params.edges);
    updating_ = false;
}

void PosterUI::savePreset(PresetValues& values) const
{
    // Stores slider positions, not mapped values, so changing a mapping in the constructor can
    // change what an existing preset paints. Each code must match the one loadPreset() reads.
    setPresetInt(values, fourCC("kPDD"), ui_->posterDistanceDiff->value());
    setPresetInt(values, fourCC("kPCD"), ui_->posterColorDiff->value());
    setPresetInt(values, fourCC("kPLP"), ui_->posterLevelPast->value());
    setPresetInt(values, fourCC("kPSS"), ui_->posterSegSmooth->value());
    setPresetInt(values, fourCC("kPiE"), ui_->posterEdgeBox->isChecked() ? 1 : 0);
    setPresetInt(values, fourCC("kPDe"), ui_->posterDetail->value());
    setPresetInt(values, fourCC("kPSe"), ui_->posterSensitivity->value());
    setPresetInt(values, fourCC("kPTh"), ui_->posterThickness->value());
    setPresetInt(values, fourCC("kPRe"), ui_->posterReg->value());
    setPresetInt(values, fourCC("kPSA"), ui_->posterSmoothA->value());
}

void PosterUI::loadPreset(const PresetValues& values)
{
    updating_ = true;
    // The last argument stands in for a code the preset lacks: one holding only kPCD = 30 shows 30
    // for the blur, 4 for kPDD and 40 for kPDe.
    ui_->posterDistanceDiff->setValue(getPresetInt(values, fourCC("kPDD"), 4));
    ui_->posterColorDiff->setValue(getPresetInt(values, fourCC("kPCD"), 22));
    ui_->posterLevelPast->setValue(getPresetInt(values, fourCC("kPLP"), 25));
    ui_->posterSegSmooth->setValue(getPresetInt(values, fourCC("kPSS"), 4));
    ui_->posterDetail->setValue(getPresetInt(values, fourCC("kPDe"), 40));
    ui_->posterSensitivity->setValue(getPresetInt(values, fourCC("kPSe"), 42));
    ui_->posterThickness->setValue(getPresetInt(values, fourCC("kPTh"), 50));
    ui_->posterReg->setValue(getPresetInt(values, fourCC("kPRe"), 6));
    ui_->posterSmoothA->setValue(getPresetInt(values, fourCC("kPSA"), 40));
    // Any nonzero number switches the outlines on, and so does a preset without this code.
    ui_->posterEdgeBox->setChecked(getPresetInt(values, fourCC("kPiE"), 1) != 0);
    updating_ = false;
}
