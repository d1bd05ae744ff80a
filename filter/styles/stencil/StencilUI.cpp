/*
 * Builds the stencil option panel in code and moves its state between widgets, StencilParams
 * records and preset values. setupUi() creates and names the widgets; the constructor then sets
 * their ranges and connects their value signals, which lead through optionValueChanged() to
 * valueChanged(). getParams() and setParams() are the two ends of the exchange, and the reset
 * buttons and preset functions work through them. While setParams() writes, updating_ is raised,
 * so the signals it causes stop at optionValueChanged().
 */
#include "filter/styles/stencil/StencilUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/StencilParams.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/PelorDualParam.h"
#include "gui/widgets/PelorParam.h"
#include "gui/widgets/PelorSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

using Pelor::Filter::fourCC;
using Pelor::GUI::colorButton;

namespace {

// Looks the text up in the translation context "StencilUIClass"; a text without a translation
// comes back unchanged. The context name must match the one in the translation files.
QString stencilText(const char* text, const char* disambiguation = nullptr)
{
    return QCoreApplication::translate("StencilUIClass", text, disambiguation);
}

// The pop-art pattern types by item data.
const char* const kPopArtTypes[6] = {"Circle", "Square", "Rhombus", "Triangle", "Cross", "Dollar"};

// Hands the widget back with its own type, so that creating, naming and assigning fit in one
// expression. The names matter beyond styling: connectSlotsByName() finds the reset buttons by
// them.
template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// Creates the widgets and layouts without any visible text, which retranslateUi() fills in near
// the end. Apart from the layouts' own items, everything gets a Qt parent, so the panel owns it.
// Must run once per panel, before any member of this class is used.
void Ui_StencilUIClass::setupUi(QFrame* panel)
{
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("StencilUIClass"));
    panel->resize(240, 300);
    panel->setMinimumSize(240, 0);
    auto* outer = named(new QVBoxLayout(panel), "verticalLayout");
    outer->setSpacing(8);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* grpImage = named(new QWidget(panel), "grpImage");
    auto* image = new QVBoxLayout(grpImage);
    image->setSpacing(2);
    image->setContentsMargins(0, 0, 0, 0);
    pelorBlur = named(new PelorParam(grpImage), "pelorBlur");
    pelorDistortion = named(new PelorParam(grpImage), "pelorDistortion");
    dualShadowLight = named(new PelorDualParam(grpImage), "dualShadowLight");
    image->addWidget(pelorBlur);
    image->addWidget(pelorDistortion);
    image->addWidget(dualShadowLight);
    auto* labels = new QHBoxLayout();
    labelColorFore = named(new QLabel(grpImage), "labelColorFore");
    labelColorFore->setMinimumWidth(60);
    labelColorBack_2 = named(new QLabel(grpImage), "labelColorBack_2");
    labelColorBack = named(new QLabel(grpImage), "labelColorBack");
    labelColorBack->setMinimumWidth(60);
    labelColorBack->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels->addWidget(labelColorFore);
    labels->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    labels->addWidget(labelColorBack_2);
    labels->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    labels->addWidget(labelColorBack);
    image->addLayout(labels);
    auto* colours = new QHBoxLayout();
    btnColorFore = named(new colorButton(grpImage), "btnColorFore");
    btnColorFore->setMinimumSize(54, 22);
    pelorMed = named(new PelorSlider(grpImage), "pelorMed");
    pelorMed->setOrientation(Qt::Horizontal);
    pelorMed->setFocusPolicy(Qt::NoFocus);
    btnColorBack = named(new colorButton(grpImage), "btnColorBack");
    btnColorBack->setMinimumSize(54, 22);
    colours->addWidget(btnColorFore);
    colours->addWidget(pelorMed);
    colours->addWidget(btnColorBack);
    image->addLayout(colours);
    chkIsColorize = named(new QCheckBox(grpImage), "chkIsColorize");
    image->addWidget(chkIsColorize);
    outer->addWidget(grpImage);

    auto* checks = new QHBoxLayout();
    checks->setSpacing(2);
    chkEdge = named(new QCheckBox(panel), "chkEdge");
    chkHatching = named(new QCheckBox(panel), "chkHatching");
    chkPopArt = named(new QCheckBox(panel), "chkPopArt");
    checks->addWidget(chkEdge);
    checks->addWidget(chkHatching);
    checks->addWidget(chkPopArt);
    outer->addLayout(checks);

    tabWidget = named(new QTabWidget(panel), "tabWidget");
    tabWidget->setProperty("AllTabs", true);
    // Makes one tab page with an inner box and stores both through the reference parameters. The
    // box is separate from the page so that a group can be disabled while its tab can still be
    // opened. The page starts without a parent and is taken over by addTab(); its title stays
    // empty until retranslateUi(). The stretch below the box keeps the controls at the top of the
    // page.
    const auto makeTab = [&](QWidget*& tab, const char* tabName, QWidget*& box, const char* boxName,
                             const QMargins& margins) {
        tab = named(new QWidget(), tabName);
        auto* tabLayout = new QVBoxLayout(tab);
        tabLayout->setContentsMargins(0, 0, 0, 0);
        box = named(new QWidget(tab), boxName);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(margins);
        boxLayout->setSpacing(2);
        tabLayout->addWidget(box);
        tabLayout->addStretch(1);
        tabWidget->addTab(tab, QString());
        return boxLayout;
    };
    // Puts the reset button at the right end of a row of its own. `left` may be null; only the
    // hatching tab passes a widget, its cross check box.
    const auto resetRow = [](QVBoxLayout* layout, QWidget* left, QPushButton* reset) {
        auto* row = new QHBoxLayout();
        if (left)
            row->addWidget(left);
        row->addStretch(1);
        row->addWidget(reset);
        layout->addLayout(row);
    };

    QVBoxLayout* edge = makeTab(tabEdge, "tabEdge", boxEdge, "boxEdge", QMargins(7, 6, 7, 6));
    pelorExtent = named(new PelorParam(boxEdge), "pelorExtent");
    pelorAccent = named(new PelorParam(boxEdge), "pelorAccent");
    btnResetEdge = named(new QPushButton(boxEdge), "btnResetEdge");
    edge->addWidget(pelorExtent);
    edge->addWidget(pelorAccent);
    resetRow(edge, nullptr, btnResetEdge);

    QVBoxLayout* hatch = makeTab(tabHatching, "tabHatching", boxHatching, "boxHatching", QMargins(7, 0, 7, 2));
    pelorStepHatching = named(new PelorParam(boxHatching), "pelorStepHatching");
    pelorThickHatching = named(new PelorParam(boxHatching), "pelorThickHatching");
    pelorPoster = named(new PelorParam(boxHatching), "pelorPoster");
    hatch->addWidget(pelorStepHatching);
    hatch->addWidget(pelorThickHatching);
    hatch->addWidget(pelorPoster);
    frameRandomV = named(new QWidget(boxHatching), "frameRandomV");
    auto* random = new QHBoxLayout(frameRandomV);
    random->setContentsMargins(0, 0, 0, 0);
    btnTiltRandom = named(new QPushButton(frameRandomV), "btnTiltRandom");
    boxTiltRandom = named(new QSpinBox(frameRandomV), "boxTiltRandom");
    random->addWidget(btnTiltRandom);
    random->addStretch(1);
    random->addWidget(boxTiltRandom);
    hatch->addWidget(frameRandomV);
    chkCross = named(new QCheckBox(boxHatching), "chkCross");
    btnResetHatch = named(new QPushButton(boxHatching), "btnResetHatch");
    resetRow(hatch, chkCross, btnResetHatch);

    QVBoxLayout* pop = makeTab(tabPopArt, "tabPopArt", boxPopArt, "boxPopArt", QMargins(7, 6, 7, 6));
    auto* typeRow = new QHBoxLayout();
    labelPopArtType = named(new QLabel(boxPopArt), "labelPopArtType");
    cmbPopArtType = named(new QComboBox(boxPopArt), "cmbPopArtType");
    typeRow->addWidget(labelPopArtType);
    typeRow->addWidget(cmbPopArtType, 1);
    pop->addLayout(typeRow);
    chkPlacing = named(new QCheckBox(boxPopArt), "chkPlacing");
    pop->addWidget(chkPlacing);
    pelorPopArtStep = named(new PelorParam(boxPopArt), "pelorPopArtStep");
    pelorPopArtSize = named(new PelorParam(boxPopArt), "pelorPopArtSize");
    pop->addWidget(pelorPopArtStep);
    pop->addWidget(pelorPopArtSize);
    btnResetPopArt = named(new QPushButton(boxPopArt), "btnResetPopArt");
    resetRow(pop, nullptr, btnResetPopArt);
    outer->addWidget(tabWidget);

    // Needs all widgets and tabs to exist, since it writes through their pointers and looks the
    // tabs up by page.
    retranslateUi(panel);
    tabWidget->setCurrentIndex(2);
    // This is what connects the three on_btnReset..._clicked() slots, and no explicit connect()
    // exists for them. It matches slot names against the object names of the panel's descendants,
    // so it has to come after the naming and after addTab(). Renaming a reset button or its slot
    // alone would cut the connection without a compile error.
    QMetaObject::connectSlotsByName(panel);
}

// Runs from setupUi() and again at each language change, so it sets only texts and leaves values,
// ranges and selections alone. The splitter captions and the pop-art type names are not covered
// here; the constructor and Retranslate() set those.
void Ui_StencilUIClass::retranslateUi(QFrame*)
{
    const struct {
        PelorParam* widget;
        const char* caption;
    } params[] = {
        {pelorBlur, "Blur"},
        {pelorDistortion, "Distortion"},
        {pelorExtent, "Extent"},
        {pelorAccent, "Accent"},
        {pelorStepHatching, "Step Hatching"},
        {pelorThickHatching, "Thick Hatching"},
        {pelorPoster, "Poster"},
        {pelorPopArtStep, "Element Step"},
        {pelorPopArtSize, "Element Size"},
    };
    for (const auto& p : params) {
        p.widget->setText(stencilText(p.caption));
        // The hint's key is the caption plus a suffix, so "Blur" looks up "Blur_HINT"; changing a
        // caption therefore changes its hint key too. The temporary QByteArray lives until the end
        // of the full expression, so constData() stays valid during the call.
        p.widget->setStatusTip(stencilText((QByteArray(p.caption) + "_HINT").constData()));
    }
    dualShadowLight->setStatusTip(stencilText("Shadow_Light_Splitters_HINT"));
    labelColorFore->setText(stencilText("Paint Color"));
    labelColorBack_2->setText(stencilText("Medium"));
    labelColorBack->setText(stencilText("Background"));
    // The casts give the list a single element type, without which the loop over different widget
    // classes would not compile. Label and control share one hint.
    for (QWidget* w : {static_cast<QWidget*>(labelColorFore), static_cast<QWidget*>(btnColorFore)})
        w->setStatusTip(stencilText("Paint Color_HINT"));
    for (QWidget* w : {static_cast<QWidget*>(labelColorBack_2), static_cast<QWidget*>(pelorMed)})
        w->setStatusTip(stencilText("Medium level_HINT"));
    for (QWidget* w : {static_cast<QWidget*>(labelColorBack), static_cast<QWidget*>(btnColorBack)})
        w->setStatusTip(stencilText("Background Color_HINT"));
    chkIsColorize->setText(stencilText("Colorize by original"));
    chkIsColorize->setStatusTip(stencilText("Colorize_HINT"));
    const struct {
        QCheckBox* box;
        const char* text;
    } checks[] = {{chkEdge, "Edge"},   {chkHatching, "Hatching"}, {chkPopArt, "PopArt"},
                  {chkCross, "Cross"}, {chkPlacing, "Placing"}};
    for (const auto& c : checks) {
        c.box->setText(stencilText(c.text));
        c.box->setStatusTip(stencilText((QByteArray(c.text) + "_HINT").constData()));
    }
    // Titles are assigned by page and not by position, so reordering the tabs does not mix them
    // up.
    tabWidget->setTabText(tabWidget->indexOf(tabEdge), stencilText("Edge"));
    tabWidget->setTabText(tabWidget->indexOf(tabHatching), stencilText("Hatching"));
    tabWidget->setTabText(tabWidget->indexOf(tabPopArt), stencilText("PopArt"));
    btnTiltRandom->setText(stencilText("Tilt Random"));
    frameRandomV->setStatusTip(stencilText("Tilt Random_HINT"));
    labelPopArtType->setText(stencilText("PopArt Type"));
    for (QWidget* w : {static_cast<QWidget*>(labelPopArtType), static_cast<QWidget*>(cmbPopArtType)})
        w->setStatusTip(stencilText("PopArt Type_HINT"));
    for (QPushButton* b : {btnResetEdge, btnResetHatch, btnResetPopArt})
        b->setText(stencilText("Reset"));
}

// Sets ranges and connections but no parameter values; those arrive with setParams() or
// loadPreset(). The ranges are set before the connections are made, so a value clamped by a new
// range does not reach optionValueChanged().
StencilUI::StencilUI(QWidget* parent)
    : QFrame(parent)
    , ui_(new Ui_StencilUIClass)
{
    ui_->setupUi(this);
    ui_->tabWidget->setCurrentIndex(0);
    // A default record is the source of the limits. The table below keeps references into it, so
    // it must outlive the loop.
    const StencilParams d;
    const struct {
        PelorParam* widget;
        const StencilValue& value;
    } ranges[] = {
        {ui_->pelorBlur, d.blur},           {ui_->pelorDistortion, d.distortion},
        {ui_->pelorExtent, d.extent},       {ui_->pelorAccent, d.accent},
        {ui_->pelorStepHatching, d.stepHatching}, {ui_->pelorThickHatching, d.thickHatching},
        {ui_->pelorPoster, d.poster},       {ui_->pelorPopArtStep, d.elementStep},
        {ui_->pelorPopArtSize, d.elementSize},
    };
    for (const auto& r : ranges)
        r.widget->setRangeDbl(r.value.minimum, r.value.maximum, 0, 0);
    ui_->dualShadowLight->setRange(0, 100);
    // A gap of 0 lets the shadow and light splitters meet at the same value.
    ui_->dualShadowLight->setMinGap(0);
    ui_->pelorMed->setRange(d.medium.minimum, d.medium.maximum);
    ui_->boxTiltRandom->setRange(d.tiltRandom.minimum, d.tiltRandom.maximum);
    ui_->dualShadowLight->setTexts(stencilText("Shadow"), stencilText("Light"), QString());
    // Each entry carries its type number, 1 to 6, as item data, and the rest of the class goes by
    // that number and not by the index. "Circle" is thus entry 0 with type 1.
    for (int type = 1; type <= 6; ++type)
        ui_->cmbPopArtType->addItem(stencilText(kPopArtTypes[type - 1], "comboBox"), type);

    for (colorButton* b : {ui_->btnColorFore, ui_->btnColorBack})
        connect(b, &colorButton::valueChanged, this, &StencilUI::optionValueChanged);
    // clicked() is sent for user clicks but not for setChecked(), so writing these boxes from code
    // stays silent.
    for (QCheckBox* c : {ui_->chkIsColorize, ui_->chkCross, ui_->chkPlacing})
        connect(c, &QCheckBox::clicked, this, &StencilUI::optionValueChanged);
    for (PelorParam* p : {ui_->pelorBlur, ui_->pelorDistortion, ui_->pelorExtent, ui_->pelorAccent,
                          ui_->pelorStepHatching, ui_->pelorThickHatching, ui_->pelorPoster, ui_->pelorPopArtStep,
                          ui_->pelorPopArtSize})
        connect(p, qOverload<int>(&PelorParam::valueChanged), this, &StencilUI::optionValueChanged);
    // Unlike clicked(), this signal also follows setValue() from code. That is why setParams()
    // needs updating_, and also how a random tilt reaches the outside.
    connect(ui_->boxTiltRandom, qOverload<int>(&QSpinBox::valueChanged), this, &StencilUI::optionValueChanged);
    connect(ui_->dualShadowLight, &PelorDualParam::valueChanged, this, &StencilUI::optionValueChanged);
    connect(ui_->pelorMed, &PelorSlider::calculateNowSignal, this, &StencilUI::optionValueChanged);
    // activated() answers only to a choice by the user, so setCurrentIndex() in setParams() and
    // setItemText() in Retranslate() do not trigger it.
    connect(ui_->cmbPopArtType, qOverload<int>(&QComboBox::activated), this, &StencilUI::optionValueChanged);
    // The three group switches have slots of their own because they also enable or disable boxes;
    // those slots finish in optionValueChanged() themselves, so no second connection is needed.
    connect(ui_->chkEdge, &QCheckBox::clicked, this, &StencilUI::isEdgeChanged);
    connect(ui_->chkHatching, &QCheckBox::clicked, this, &StencilUI::isHatchingChanged);
    connect(ui_->chkPopArt, &QCheckBox::clicked, this, &StencilUI::isPopArtChanged);
    connect(ui_->btnTiltRandom, &QPushButton::clicked, this, &StencilUI::randomBtnClicked);
    // Under any other application object the cast gives null, and the panel then follows a
    // language change only when Retranslate() is called.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &StencilUI::Retranslate);
    // Seeded in whole seconds, so two panels made within the same second draw the same tilt
    // sequence unless randomState() is used to change one of them.
    random_ = uint32_t(QDateTime::currentSecsSinceEpoch());
}

StencilUI::~StencilUI()
{
    // Frees only the record of pointers. The widgets are children of this frame and are deleted by
    // the QWidget destructor afterwards.
    delete ui_;
}

// Adds to retranslateUi() the texts it leaves out. Entries are found by type number and renamed in
// place, which keeps the current selection and the item data; clearing and refilling the list
// would lose the selection.
void StencilUI::Retranslate()
{
    ui_->retranslateUi(this);
    ui_->dualShadowLight->setTexts(stencilText("Shadow"), stencilText("Light"), QString());
    for (int type = 1; type <= 6; ++type) {
        const int i = ui_->cmbPopArtType->findData(type);
        if (i >= 0)
            ui_->cmbPopArtType->setItemText(i, stencilText(kPopArtTypes[type - 1], "comboBox"));
    }
}

// The one place that emits valueChanged(). Every slot that changes an option ends here or is
// connected to it, so updating_ has to be tested nowhere else.
void StencilUI::optionValueChanged()
{
    if (!updating_)
        emit valueChanged();
}

// Advances a linear congruential generator modulo 2^32, takes 15 of its upper bits and maps them
// to 0 up to the box's maximum, rounded to nearest. From state 1 the new state is 2745024, whose
// bits give 41, so r is about 0.00125; with a maximum of 10 the result is floor(0.0125 + 0.5) = 0,
// while a draw of 32767 gives 10. The spin box reports the new value itself; if the draw equals
// the present value, no change is emitted.
void StencilUI::randomBtnClicked()
{
    random_ = random_ * 214013u + 2531011u;
    const float r = float((random_ >> 16) & 0x7FFF) / 32767.0f;
    ui_->boxTiltRandom->setValue(int(std::floor(double(ui_->boxTiltRandom->maximum()) * double(r) + 0.5)));
}

void StencilUI::isEdgeChanged(bool on)
{
    ui_->boxEdge->setEnabled(on);
    optionValueChanged();
}

// Switching hatching on switches pop art off, since the two exclude each other; switching it off
// leaves pop art as it is. setChecked() does not send clicked(), so isPopArtChanged() does not
// run: its box must be disabled here, and valueChanged() goes out only once.
void StencilUI::isHatchingChanged(bool on)
{
    if (on) {
        ui_->chkPopArt->setChecked(false);
        ui_->boxPopArt->setEnabled(false);
        // Leaves the page that has just been disabled; if the edge tab is showing, it stays in
        // front.
        if (ui_->tabWidget->currentWidget() == ui_->tabPopArt)
            ui_->tabWidget->setCurrentWidget(ui_->tabHatching);
    }
    ui_->boxHatching->setEnabled(on);
    optionValueChanged();
}

// The mirror image of isHatchingChanged(); a change to the exclusion has to be made in both slots
// and in setParams().
void StencilUI::isPopArtChanged(bool on)
{
    if (on) {
        ui_->chkHatching->setChecked(false);
        ui_->boxHatching->setEnabled(false);
        if (ui_->tabWidget->currentWidget() == ui_->tabHatching)
            ui_->tabWidget->setCurrentWidget(ui_->tabPopArt);
    }
    ui_->boxPopArt->setEnabled(on);
    optionValueChanged();
}

void StencilUI::on_btnResetEdge_clicked()
{
    StencilParams p;
    getParams(p);
    const StencilParams d;
    // With both values already at their defaults nothing is emitted, which spares the listeners a
    // needless recalculation.
    if (p.extent.value == d.extent.value && p.accent.value == d.accent.value)
        return;
    p.extent = d.extent;
    p.accent = d.accent;
    // setParams() keeps its own signals back, so the change has to be announced afterwards, once
    // for the whole group.
    setParams(p);
    optionValueChanged();
}

// Works as the edge reset does, but the random tilt and the cross flag belong to the group as
// well. The hatching switch itself is not reset.
void StencilUI::on_btnResetHatch_clicked()
{
    StencilParams p;
    getParams(p);
    const StencilParams d;
    if (p.stepHatching.value == d.stepHatching.value && p.thickHatching.value == d.thickHatching.value &&
        p.poster.value == d.poster.value && p.tiltRandom.value == d.tiltRandom.value && p.cross == d.cross)
        return;
    p.stepHatching = d.stepHatching;
    p.thickHatching = d.thickHatching;
    p.poster = d.poster;
    p.tiltRandom = d.tiltRandom;
    p.cross = d.cross;
    setParams(p);
    optionValueChanged();
}

// Type and placing go to fixed values, type 1 ("Circle") and placing on, while step and size come
// from the default record. There is no comparison first, so a click emits valueChanged() even if
// nothing moved.
void StencilUI::on_btnResetPopArt_clicked()
{
    StencilParams p;
    getParams(p);
    const StencilParams d;
    p.popArtType = 1;
    p.placing = 1;
    p.elementStep = d.elementStep;
    p.elementSize = d.elementSize;
    setParams(p);
    optionValueChanged();
}

void StencilUI::getParams(StencilParams& params) const
{
    // Starting from a fresh record gives each value its default limits; below, only the `value`
    // members are replaced, so nothing of the caller's earlier contents survives.
    params = StencilParams();
    params.paintColor = ui_->btnColorFore->color();
    params.backgroundColor = ui_->btnColorBack->color();
    params.colorize = ui_->chkIsColorize->isChecked() ? 1 : 0;
    params.edge = ui_->chkEdge->isChecked() ? 1 : 0;
    params.hatching = ui_->chkHatching->isChecked() ? 1 : 0;
    params.popArt = ui_->chkPopArt->isChecked() ? 1 : 0;
    params.cross = ui_->chkCross->isChecked() ? 1 : 0;
    params.placing = ui_->chkPlacing->isChecked() ? 1 : 0;
    params.blur.value = ui_->pelorBlur->value();
    params.distortion.value = ui_->pelorDistortion->value();
    const auto [shadow, light] = ui_->dualShadowLight->values();
    params.shadow.value = shadow;
    params.light.value = light;
    params.medium.value = ui_->pelorMed->value();
    params.extent.value = ui_->pelorExtent->value();
    params.accent.value = ui_->pelorAccent->value();
    params.stepHatching.value = ui_->pelorStepHatching->value();
    params.thickHatching.value = ui_->pelorThickHatching->value();
    params.poster.value = ui_->pelorPoster->value();
    params.tiltRandom.value = ui_->boxTiltRandom->value();
    params.elementStep.value = ui_->pelorPopArtStep->value();
    params.elementSize.value = ui_->pelorPopArtSize->value();
    // Stores the type number from the item data, not the list index. With no entry selected the
    // data is invalid and toInt() gives 0.
    params.popArtType = ui_->cmbPopArtType->currentData().toInt();
}

// Shows a record without emitting valueChanged(); a caller acting for the user must call
// optionValueChanged() afterwards, as the reset slots do.
void StencilUI::setParams(const StencilParams& params)
{
    updating_ = true;
    ui_->btnColorFore->setColor(params.paintColor);
    ui_->btnColorBack->setColor(params.backgroundColor);
    ui_->chkIsColorize->setChecked(params.colorize != 0);
    ui_->chkEdge->setChecked(params.edge != 0);
    ui_->chkHatching->setChecked(params.hatching != 0);
    // If a record asks for both patterns, hatching wins: hatching 1 with popArt 1 leaves pop art
    // unchecked, and the next getParams() returns popArt 0.
    ui_->chkPopArt->setChecked(params.popArt != 0 && params.hatching == 0);
    ui_->chkCross->setChecked(params.cross != 0);
    ui_->chkPlacing->setChecked(params.placing != 0);
    ui_->pelorBlur->setValue(int(params.blur.value));
    ui_->pelorDistortion->setValue(int(params.distortion.value));
    ui_->dualShadowLight->setValues(params.shadow.value, params.light.value);
    ui_->pelorMed->setValue(params.medium.value);
    ui_->pelorExtent->setValue(int(params.extent.value));
    ui_->pelorAccent->setValue(int(params.accent.value));
    ui_->pelorStepHatching->setValue(int(params.stepHatching.value));
    ui_->pelorThickHatching->setValue(int(params.thickHatching.value));
    ui_->pelorPoster->setValue(int(params.poster.value));
    ui_->boxTiltRandom->setValue(params.tiltRandom.value);
    ui_->pelorPopArtStep->setValue(int(params.elementStep.value));
    ui_->pelorPopArtSize->setValue(int(params.elementSize.value));
    // findData() turns the type number into an index; for a number not in the list it gives -1,
    // which clears the selection.
    ui_->cmbPopArtType->setCurrentIndex(ui_->cmbPopArtType->findData(int(params.popArtType)));
    updating_ = false;
    // The switch slots did not run, because setChecked() sends no clicked(), so the boxes are
    // enabled here. The last line reads the check box instead of the record, so that the rule that
    // hatching wins also applies to the pop-art box.
    ui_->boxEdge->setEnabled(params.edge != 0);
    ui_->boxHatching->setEnabled(params.hatching != 0);
    ui_->boxPopArt->setEnabled(ui_->chkPopArt->isChecked());
}

void StencilUI::savePreset(PresetValues& values) const
{
    StencilParams p;
    getParams(p);
    // The array reference of five accepts only literals of four characters plus the terminator, so
    // a code of another length does not compile. Only the value is stored, not its limits.
    const auto value = [&](const char(&code)[5], const StencilValue& v) { setPresetInt(values, fourCC(code), v.value); };
    const auto flag = [&](const char(&code)[5], uint8_t f) { setPresetBool(values, fourCC(code), f != 0); };
    setPresetString(values, fourCC("kSFr"), p.paintColor.name());
    setPresetString(values, fourCC("kSBk"), p.backgroundColor.name());
    flag("kSPP", p.colorize);
    value("kSBl", p.blur);
    value("kSDs", p.distortion);
    value("kSLg", p.light);
    value("kSSh", p.shadow);
    value("kSMd", p.medium);
    flag("kSiE", p.edge);
    value("kSXt", p.extent);
    value("kSAc", p.accent);
    flag("kSiH", p.hatching);
    value("kSSH", p.stepHatching);
    value("kSTH", p.thickHatching);
    value("kSPs", p.poster);
    flag("kSiC", p.cross);
    value("kSRn", p.tiltRandom);
    flag("kSiP", p.popArt);
    setPresetInt(values, fourCC("kSrT"), p.popArtType);
    flag("kSrP", p.placing);
    value("kSrS", p.elementStep);
    value("kSrZ", p.elementSize);
}

void StencilUI::loadPreset(const PresetValues& values)
{
    // Starts from the defaults, so a field that the conversion leaves alone shows its default and
    // not the panel's previous value. Loading emits no valueChanged().
    StencilParams p;
    stencilParamsFromPreset(values, p);
    setParams(p);
}
