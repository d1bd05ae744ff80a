/*
 * Builds and runs the frame settings page: a type list, a switch for the whole frame and one
 * stacked page of controls for each of the five types. setOptions() pours a FrameOptions record
 * into the widgets and getOptions() reads it back, for one page or for them all. A user change
 * goes through a my_... slot and ends in valueChanged(); updating_ silences those slots while a
 * record, the settings or the libraries are shown. Three texture choosers share the indexes of
 * keptUrl_ and keepUrl_, which let a texture location survive while it cannot be shown from a
 * library.
 */
#include "filter/postart/panels/PostFrameUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "app/SettingsGroup.h"
#include "filter/ParameterItems.h"
#include "filter/frames/FrameOptions.h"
#include "filter/postart/library/LibraryImage.h"
#include "filter/postart/panels/PelorLight.h"
#include "filter/postart/panels/PelorZipItem.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/PelorParam.h"
#include "gui/widgets/PelorShiftParam.h"
#include "gui/widgets/PelorSpinBox.h"
#include "gui/widgets/PopupSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Looks the text up under the context "PostFrameUIClass", which has to match the context in the
// translation files. With no translation Qt returns the key itself, so a key such as "classic
// Panel Texture Hint" would then appear on screen as it stands.
QString frameText(const char* text, const char* disambiguation = nullptr)
{
    return QCoreApplication::translate("PostFrameUIClass", text, disambiguation);
}

// The order is that of the type ids: entry i belongs to id i + 1, and to page i of the stack that
// setupUi() fills. A name moved here without its page would select the wrong controls.
const char* const kFrameKindNames[5] = {"Classic", "Objects", "Strokes", "Vignette", "Partout"};

// Stands in on the chooser when a classic record has an empty location; showUrl() shows it, while
// chooserUrl() goes on reporting the empty string.
QString defaultClassicTexture() { return QStringLiteral("zipframe://1-Classic/1-Antique/011.jpg"); }
QString defaultPatternTexture() { return QStringLiteral("zipframe://2-Pattern/5-Nature/005.png"); }

// Makes a two-state button that is not yet in any layout; the caller places it. Without focus, a
// click on it leaves the keyboard focus where it was.
QToolButton* frameToolButton(QWidget* parent, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    return b;
}

// Adds the slider at the end of the layout, so the order of the calls is the order on the page.
// Taking a plain QLayout lets it serve both the columns and the rows shared with a colour button.
PelorParam* frameParam(QWidget* parent, QLayout* layout, const QString& name)
{
    auto* p = new PelorParam(parent);
    p->setObjectName(name);
    layout->addWidget(p);
    return p;
}

// The stretch before the button pushes it to the right edge. The row is created without a parent
// and gets its owner when addLayout() puts it into the page's layout.
QPushButton* frameResetButton(QWidget* parent, QBoxLayout* layout, const QString& name)
{
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    row->addWidget(b);
    layout->addLayout(row);
    return b;
}

// The minimum size set here is the form's own; applyStyleMetrics() later replaces it with the
// style's size, or sets the same 60x20 or 45x20 again when the style has none.
Pelor::GUI::colorButton* frameColorButton(QWidget* parent, const QString& name, int minWidth)
{
    auto* b = new Pelor::GUI::colorButton(parent);
    b->setObjectName(name);
    b->setMinimumSize(minWidth, 20);
    return b;
}

// One row of the 3D tab: a caption and a popup slider.
Pelor::GUI::PopupSlider* frameSliderRow(QWidget* parent, QGridLayout* grid, int row, const QString& labelName,
                                        const QString& name, QLabel*& label)
{
    // Handed back through the reference because the caption's text is set later, and again at each
    // change of language, by retranslateClassicControls().
    label = new QLabel(parent);
    label->setObjectName(labelName);
    auto* s = new Pelor::GUI::PopupSlider(parent);
    s->setObjectName(name);
    grid->addWidget(label, row, 0);
    grid->addWidget(s, row, 1);
    return s;
}

// The classic frame's controls; prefix "" on the classic page, "passe_" on
// the passe-partout's Classic tab (which has no scale row).
void buildClassicControls(PostFrameClassicControls& c, QWidget* page, QVBoxLayout* layout, const QString& prefix,
                          bool withScale, const char* const labelNames[3])
{
    // Puts the prefix before each name, so the two sets stay distinct: "frameUse3D" on the classic
    // page is "passe_frameUse3D" on the passe-partout. The captions are named through labelNames
    // instead and get no prefix.
    const auto n = [&](const char* name) { return prefix + QLatin1String(name); };
    c.frameTexture = new PelorZipItem(page);
    c.frameTexture->setObjectName(n("frameTexture"));
    c.frameTexture->setMinimumHeight(100);
    layout->addWidget(c.frameTexture, 1);
    c.framePanelSize = frameParam(page, layout, n("framePanelSize"));

    c.frameTabOpt = new QTabWidget(page);
    c.frameTabOpt->setObjectName(n("frameTabOpt"));
    c.frameTabOpt->setFocusPolicy(Qt::NoFocus);
    c.frameTabOpt->setProperty("AllTabs", true);
    // Created without a parent: addTab() takes the page over, so it is deleted with the tab
    // widget.
    c.frameTabPage1 = new QWidget();
    c.frameTabPage1->setObjectName(n("frameTabPage1"));
    auto* texture = new QVBoxLayout(c.frameTabPage1);
    c.framePanelBright = frameParam(c.frameTabPage1, texture, n("framePanelBright"));
    auto* buttons = new QHBoxLayout();
    c.framePanelVert = frameToolButton(c.frameTabPage1, n("framePanelVert"));
    c.frameAloneMirror = frameToolButton(c.frameTabPage1, n("frameAloneMirror"));
    c.frameAverage = frameToolButton(c.frameTabPage1, n("frameAverage"));
    buttons->addWidget(c.framePanelVert);
    buttons->addWidget(c.frameAloneMirror);
    buttons->addWidget(c.frameAverage);
    buttons->addStretch(1);
    texture->addLayout(buttons);
    texture->addStretch(1);
    c.frameTabOpt->addTab(c.frameTabPage1, QString());

    c.frameTabPage2 = new QWidget();
    c.frameTabPage2->setObjectName(n("frameTabPage2"));
    auto* depth = new QVBoxLayout(c.frameTabPage2);
    c.frameUse3D = new QCheckBox(c.frameTabPage2);
    c.frameUse3D->setObjectName(n("frameUse3D"));
    c.frameUse3D->setFocusPolicy(Qt::NoFocus);
    depth->addWidget(c.frameUse3D);
    // Holds the light and the three sliders, so one setEnabled() on this frame greys all of them
    // when "Use 3D" is off. The check box stays outside it, or it could not be ticked again.
    c.frame3DOption = new QFrame(c.frameTabPage2);
    c.frame3DOption->setObjectName(n("frame3DOption"));
    auto* option = new QHBoxLayout(c.frame3DOption);
    option->setContentsMargins(0, 0, 0, 0);
    c.frame3DPointS = new Pelor::GUI::PelorLight(c.frame3DOption);
    c.frame3DPointS->setObjectName(n("frame3DPointS"));
    c.frame3DPointS->setMinimumSize(70, 70);
    option->addWidget(c.frame3DPointS);
    auto* grid = new QGridLayout();
    c.frame3DShadow = frameSliderRow(c.frame3DOption, grid, 0, QLatin1String(labelNames[0]), n("frame3DShadow"),
                                     c.shadowLabel);
    c.frame3DConvex = frameSliderRow(c.frame3DOption, grid, 1, QLatin1String(labelNames[1]), n("frame3DConvex"),
                                     c.convexLabel);
    c.frame3DTopcut = frameSliderRow(c.frame3DOption, grid, 2, QLatin1String(labelNames[2]), n("frame3DTopcut"),
                                     c.topcutLabel);
    option->addLayout(grid, 1);
    depth->addWidget(c.frame3DOption);
    depth->addStretch(1);
    c.frameTabOpt->addTab(c.frameTabPage2, QString());
    layout->addWidget(c.frameTabOpt);

    auto* last = new QHBoxLayout();
    // Without the scale row frameImageScale and scaleLabel are not created, and the other helpers
    // test frameImageScale for null to tell the two sets apart. Test it before touching either of
    // them.
    if (withScale) {
        c.frameImageScale = new QCheckBox(page);
        c.frameImageScale->setObjectName(n("frameImageScale"));
        c.frameImageScale->setFocusPolicy(Qt::NoFocus);
        // The text is a separate label because a QCheckBox does not wrap its text, and this
        // caption can be wider than the narrow panel.
        c.scaleLabel = new QLabel(page);
        c.scaleLabel->setObjectName(QStringLiteral("label_8"));
        c.scaleLabel->setWordWrap(true);
        last->addWidget(c.frameImageScale);
        last->addWidget(c.scaleLabel, 1);
    } else {
        last->addStretch(1);
    }
    c.frameResetBtn = new QPushButton(page);
    c.frameResetBtn->setObjectName(n("frameResetBtn"));
    last->addWidget(c.frameResetBtn);
    layout->addLayout(last);
}

// Needs buildClassicControls() to have run, as it writes to the widgets without a check. Tabs are
// found by their page, not by a fixed index, so it does not depend on their order.
void retranslateClassicControls(PostFrameClassicControls& c)
{
    c.frameTabOpt->setTabText(c.frameTabOpt->indexOf(c.frameTabPage1), frameText("Texture"));
    c.frameTabOpt->setTabText(c.frameTabOpt->indexOf(c.frameTabPage2), frameText("3D"));
    c.frameTexture->setStatusTip(frameText("classic Panel Texture Hint"));
    c.framePanelSize->setText(frameText("Frame Width"));
    c.framePanelSize->setStatusTip(frameText("classic Frame Width Hint"));
    c.framePanelBright->setText(frameText("Texture Brightness"));
    c.framePanelBright->setStatusTip(frameText("classic Texture Brightness Hint"));
    c.framePanelVert->setToolTip(frameText("Flip Texture Vertical"));
    c.framePanelVert->setStatusTip(frameText("classic Flip Texture Vertical Hint"));
    c.frameAloneMirror->setToolTip(frameText("Mirror Texture to Align"));
    c.frameAloneMirror->setStatusTip(frameText("classic Mirror Texture to Align Hint"));
    c.frameAverage->setToolTip(frameText("Average Brightness"));
    c.frameAverage->setStatusTip(frameText("classic Average Brightness Hint"));
    c.frameUse3D->setText(frameText("Use 3D"));
    c.frameUse3D->setStatusTip(frameText("classic 3D Use3D Hint"));
    c.frame3DPointS->setStatusTip(frameText("classic 3D Light Hint"));
    c.shadowLabel->setText(frameText("Contrast"));
    c.shadowLabel->setStatusTip(frameText("classic 3D Contrast Hint"));
    c.frame3DShadow->setStatusTip(frameText("classic 3D Contrast Hint"));
    c.convexLabel->setText(frameText("Surface Convexity"));
    c.frame3DConvex->setStatusTip(frameText("classic 3D Convexity Hint"));
    c.topcutLabel->setText(frameText("Bevel Width"));
    c.frame3DTopcut->setStatusTip(frameText("classic 3D BevelWidth Hint"));
    // One test covers both widgets, since the scale label is made only together with the check
    // box.
    if (c.frameImageScale) {
        c.scaleLabel->setText(frameText("Scale Image to Frame"));
        c.frameImageScale->setStatusTip(frameText("classic Scale Image to Frame Hint"));
        c.scaleLabel->setStatusTip(frameText("classic Scale Image to Frame Hint"));
    }
    c.frameResetBtn->setText(frameText("Reset"));
}

// The texture location is the panel's affair (see PostFrameUI::showUrl).
void setClassicControls(const PostFrameClassicControls& c, const ClassicFrameOptions& o)
{
    // Part of setOptions(), with updating_ set: the setters may send change signals, and those
    // must not count as the user's.
    c.framePanelSize->setValue(o.width);
    c.framePanelBright->setValue(o.brightness);
    c.framePanelVert->setChecked(o.flipVertical);
    c.frameAloneMirror->setChecked(o.mirror);
    c.frameAverage->setChecked(o.averageBrightness);
    c.frameUse3D->setChecked(o.use3D);
    // The record stores the light as angles and the widget shows a point, so the value is
    // converted on the way in here and back in getClassicControls().
    c.frame3DPointS->setValue(o.lightPointFromAngles());
    c.frame3DShadow->setValue(o.contrast);
    c.frame3DConvex->setValue(o.convexity);
    c.frame3DTopcut->setValue(o.bevelWidth);
    if (c.frameImageScale)
        c.frameImageScale->setChecked(o.scaleImage);
    // Done by hand because setChecked() does not send clicked(), so my_use3DEnabled() is not run
    // when a record is shown.
    c.frame3DOption->setEnabled(o.use3D);
}

// Fills every field read from these widgets but leaves textureUrl alone; the caller has to set it
// from chooserUrl(), which knows whether the chooser or the kept text counts.
void getClassicControls(const PostFrameClassicControls& c, ClassicFrameOptions& o)
{
    o.width = c.framePanelSize->value();
    o.brightness = c.framePanelBright->value();
    o.flipVertical = c.framePanelVert->isChecked();
    o.mirror = c.frameAloneMirror->isChecked();
    o.averageBrightness = c.frameAverage->isChecked();
    o.use3D = c.frameUse3D->isChecked();
    o.lightAnglesFromPoint(c.frame3DPointS->lightValue());
    o.contrast = c.frame3DShadow->value();
    o.convexity = c.frame3DConvex->value();
    o.bevelWidth = c.frame3DTopcut->value();
    // The passe-partout's set has no such check box, so its inner frame reads as not scaled.
    o.scaleImage = c.frameImageScale ? c.frameImageScale->isChecked() : false;
}

// Used for both sets, so a classic frame has the same limits on its own page and inside a
// passe-partout. Widths start at 1, while brightness and convexity run to both sides of 0.
void setClassicRanges(const PostFrameClassicControls& c)
{
    c.framePanelSize->setRange(1, 100);
    c.framePanelBright->setRange(-100, 100);
    c.frame3DShadow->setRange(0, 100);
    c.frame3DConvex->setRange(-50, 50);
    c.frame3DTopcut->setRange(1, 100);
}

void setClassicIcons(const PostFrameClassicControls& c)
{
    // The buttons show signs: no style has icons for them, and none is
    // looked for.
    c.framePanelVert->setText(QString::fromUtf16(u"\u21C5"));
    c.frameAloneMirror->setText(QString::fromUtf16(u"\u29D3"));
    c.frameAverage->setText(QString::fromUtf16(u"\u25D0"));
    for (QToolButton* b : {c.framePanelVert, c.frameAloneMirror, c.frameAverage})
        Pelor::Style::setButtonShape(b, "None");
}

// A classic frame reset to its defaults, keeping its texture.
ClassicFrameOptions classicDefaultsKeeping(const ClassicFrameOptions& current)
{
    // Starts from the record's default values, so a field added to ClassicFrameOptions is reset
    // without a change here.
    ClassicFrameOptions d;
    d.textureUrl = current.textureUrl;
    return d;
}

// Lets a reset that changes nothing stay silent. A new field of the strokes record must be added
// here too: if only that field differed, the reset would take the record for unchanged and return
// early.
bool sameStrokes(const StrokesFrameOptions& a, const StrokesFrameOptions& b)
{
    return a.color == b.color && a.transparent == b.transparent && a.width == b.width &&
           a.strokeWidth == b.strokeWidth && a.strokeCount == b.strokeCount && a.strokeLength == b.strokeLength &&
           a.randomSeed == b.randomSeed && a.opacity == b.opacity;
}

// Field by field like sameStrokes(). In the reset the location always matches, because it is
// copied into the defaults before the comparison.
bool samePattern(const PatternFrameOptions& a, const PatternFrameOptions& b)
{
    return a.textureUrl == b.textureUrl && a.brightness == b.brightness && a.width == b.width &&
           a.flipVertical == b.flipVertical && a.flipHorizontal == b.flipHorizontal && a.tumble == b.tumble &&
           a.tumbleCorners == b.tumbleCorners && a.randomTexture == b.randomTexture &&
           a.randomCount == b.randomCount && a.randomSeed == b.randomSeed;
}

// Compares what the widgets report. Colours come from opaqueColor() there, so a default colour in
// another colour model or with alpha would count as different, as QColor compares those too.
bool sameVignette(const VignetteFrameOptions& a, const VignetteFrameOptions& b)
{
    return a.color == b.color && a.amount == b.amount && a.midpoint == b.midpoint && a.roundness == b.roundness &&
           a.feather == b.feather && a.shiftX == b.shiftX && a.shiftY == b.shiftY;
}

// Drops the alpha and brings the colour to the RGB model: QColor(10, 20, 30, 128) becomes (10, 20,
// 30, 255). Used for the colours whose buttons offer no alpha, so a record with a half-transparent
// colour comes back opaque.
QColor opaqueColor(const QColor& c) { return QColor(c.rgb()); }

} // namespace

// Builds the widget tree once for a panel. The pages are added in the order of the type ids, and
// the texts come last, when every widget they are written to exists.
void Ui_PostFrameUIClass::setupUi(QWidget* panel)
{
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("PostFrameUIClass"));
    panel->resize(270, 379);
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout();
    frameIsApply = new QCheckBox(panel);
    frameIsApply->setObjectName(QStringLiteral("frameIsApply"));
    comboFrame = new QComboBox(panel);
    comboFrame->setObjectName(QStringLiteral("comboFrame"));
    // The items carry no icons; a zero icon size keeps the list from reserving room for them.
    comboFrame->setIconSize(QSize(0, 0));
    top->addWidget(frameIsApply);
    top->addWidget(comboFrame, 1);
    verticalLayout->addLayout(top);
    stackedFrame = new QStackedWidget(panel);
    stackedFrame->setObjectName(QStringLiteral("stackedFrame"));
    verticalLayout->addWidget(stackedFrame, 1);

    // Makes a page and puts it at the end of the stack, so the n-th call gives the page of type n:
    // "pageClassic" is index 0 for type 1, "pagePartout" index 4 for type 5. The stack takes
    // ownership of the page.
    const auto newPage = [&](const char* name) {
        auto* w = new QWidget();
        w->setObjectName(QLatin1String(name));
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
        stackedFrame->addWidget(w);
        return std::make_pair(w, l);
    };

    // Classic
    auto [classicPage, classicLayout] = newPage("pageClassic");
    pageClassic = classicPage;
    static const char* const classicLabels[3] = {"label_5", "label_6", "label_7"};
    // The empty prefix and the scale row mark the classic page's own set; the passe-partout calls
    // the same builder further down with "passe_" and without that row.
    buildClassicControls(classic, pageClassic, classicLayout, QString(), true, classicLabels);

    // Objects
    auto [objectsPage, objects] = newPage("pageObjects");
    pageObjects = objectsPage;
    objectTexture = new PelorZipItem(pageObjects);
    objectTexture->setObjectName(QStringLiteral("objectTexture"));
    objects->addWidget(objectTexture, 1);
    objectPanelSize = frameParam(pageObjects, objects, QStringLiteral("objectPanelSize"));
    objectPanelBright = frameParam(pageObjects, objects, QStringLiteral("objectPanelBright"));
    auto* objectButtons = new QHBoxLayout();
    objectPanelVert = frameToolButton(pageObjects, QStringLiteral("objectPanelVert"));
    objectPanelHoriz = frameToolButton(pageObjects, QStringLiteral("objectPanelHoriz"));
    objectPanelTumbl = frameToolButton(pageObjects, QStringLiteral("objectPanelTumbl"));
    objectCornerTumbl = frameToolButton(pageObjects, QStringLiteral("objectCornerTumbl"));
    // The buttons are placed in this order; frameToolButton() only gives them a parent.
    for (QToolButton* b : {objectPanelVert, objectPanelHoriz, objectPanelTumbl, objectCornerTumbl})
        objectButtons->addWidget(b);
    objectButtons->addStretch(1);
    objects->addLayout(objectButtons);
    auto* randomRow = new QHBoxLayout();
    objectRandomUse = new QCheckBox(pageObjects);
    objectRandomUse->setObjectName(QStringLiteral("objectRandomUse"));
    objectRandomUse->setFocusPolicy(Qt::NoFocus);
    randomRow->addWidget(objectRandomUse, 1);
    // Groups the caption and the spin box so that my_randomEnabled() can grey both with one call.
    // The tick box stands outside, because it follows another condition.
    objectCountFrame = new QFrame(pageObjects);
    objectCountFrame->setObjectName(QStringLiteral("objectCountFrame"));
    auto* countRow = new QHBoxLayout(objectCountFrame);
    countRow->setContentsMargins(0, 0, 0, 0);
    label_3 = new QLabel(objectCountFrame);
    label_3->setObjectName(QStringLiteral("label_3"));
    objectRandomCount = new PelorSpinBox(objectCountFrame);
    objectRandomCount->setObjectName(QStringLiteral("objectRandomCount"));
    objectRandomCount->setFocusPolicy(Qt::StrongFocus);
    objectRandomCount->setMinimumWidth(50);
    countRow->addWidget(label_3);
    countRow->addWidget(objectRandomCount);
    randomRow->addWidget(objectCountFrame);
    objects->addLayout(randomRow);
    objectRandomSeed = frameParam(pageObjects, objects, QStringLiteral("objectRandomSeed"));
    objectResetBtn = frameResetButton(pageObjects, objects, QStringLiteral("objectResetBtn"));

    // Strokes: the colour row stands inside its frame, so "Transparent"
    // greys out the colour choice it makes meaningless.
    auto [strokesPage, strokes] = newPage("pageStrokes");
    pageStrokes = strokesPage;
    strokeColorFrame = new QFrame(pageStrokes);
    strokeColorFrame->setObjectName(QStringLiteral("strokeColorFrame"));
    auto* strokeColorRow = new QHBoxLayout(strokeColorFrame);
    strokeColorRow->setContentsMargins(0, 0, 0, 0);
    strokeColorLabel = new QLabel(strokeColorFrame);
    strokeColorLabel->setObjectName(QStringLiteral("strokeColorLabel"));
    strokeColorButton = frameColorButton(strokeColorFrame, QStringLiteral("strokeColorButton"), 60);
    strokeColorButton->setFocusPolicy(Qt::NoFocus);
    strokeColorRow->addWidget(strokeColorLabel, 1);
    strokeColorRow->addWidget(strokeColorButton);
    strokes->addWidget(strokeColorFrame);
    // Stands outside strokeColorFrame on purpose: inside it, ticking "Transparent" would disable
    // the box along with the colour, and it could not be unticked.
    strokeColorAlpha = new QCheckBox(pageStrokes);
    strokeColorAlpha->setObjectName(QStringLiteral("strokeColorAlpha"));
    strokeColorAlpha->setFocusPolicy(Qt::NoFocus);
    strokes->addWidget(strokeColorAlpha);
    strokeOpacity = frameParam(pageStrokes, strokes, QStringLiteral("strokeOpacity"));
    strokeWidthFrame = frameParam(pageStrokes, strokes, QStringLiteral("strokeWidthFrame"));
    strokeNumStroke = frameParam(pageStrokes, strokes, QStringLiteral("strokeNumStroke"));
    strokeWidthStroke = frameParam(pageStrokes, strokes, QStringLiteral("strokeWidthStroke"));
    strokeLenStroke = frameParam(pageStrokes, strokes, QStringLiteral("strokeLenStroke"));
    strokeSeed = frameParam(pageStrokes, strokes, QStringLiteral("strokeSeed"));
    strokes->addStretch(1);
    strokeResetBtn = frameResetButton(pageStrokes, strokes, QStringLiteral("strokeResetBtn"));
    strokeResetBtn->setFocusPolicy(Qt::NoFocus);

    // Vignette
    auto [vintagePage, vintage] = newPage("pageVintage");
    pageVintage = vintagePage;
    vintageColorFrame = new QFrame(pageVintage);
    vintageColorFrame->setObjectName(QStringLiteral("vintageColorFrame"));
    auto* vintageColorRow = new QHBoxLayout(vintageColorFrame);
    vintageColorRow->setContentsMargins(0, 0, 0, 0);
    vintageColorLabel = new QLabel(vintageColorFrame);
    vintageColorLabel->setObjectName(QStringLiteral("vintageColorLabel"));
    vintageColor = frameColorButton(vintageColorFrame, QStringLiteral("vintageColor"), 60);
    vintageColor->setFocusPolicy(Qt::NoFocus);
    vintageColorRow->addWidget(vintageColorLabel, 1);
    vintageColorRow->addWidget(vintageColor);
    vintage->addWidget(vintageColorFrame);
    vintageAmount = frameParam(pageVintage, vintage, QStringLiteral("vintageAmount"));
    vintageMidp = frameParam(pageVintage, vintage, QStringLiteral("vintageMidp"));
    vintageRndss = frameParam(pageVintage, vintage, QStringLiteral("vintageRndss"));
    vintageFeather = frameParam(pageVintage, vintage, QStringLiteral("vintageFeather"));
    vintageShift = new PelorShiftParam(pageVintage);
    vintageShift->setObjectName(QStringLiteral("vintageShift"));
    vintageShift->setMinimumHeight(80);
    vintage->addWidget(vintageShift);
    vintage->addStretch(1);
    vintageResetBtn = frameResetButton(pageVintage, vintage, QStringLiteral("vintageResetBtn"));
    vintageResetBtn->setFocusPolicy(Qt::NoFocus);

    // Passe-partout
    auto [partoutPage, partout] = newPage("pagePartout");
    pagePartout = partoutPage;
    passeParamTab = new QTabWidget(pagePartout);
    passeParamTab->setObjectName(QStringLiteral("passeParamTab"));
    partout->addWidget(passeParamTab, 1);
    subTabPartout = new QWidget();
    subTabPartout->setObjectName(QStringLiteral("subTabPartout"));
    auto* board = new QVBoxLayout(subTabPartout);
    board->setSpacing(4);
    passeColorFrame = new QFrame(subTabPartout);
    passeColorFrame->setObjectName(QStringLiteral("passeColorFrame"));
    auto* colorRow = new QHBoxLayout(passeColorFrame);
    colorRow->setContentsMargins(0, 0, 0, 0);
    // Width and colour share one row, so the slider goes into the horizontal layout and the colour
    // button follows it.
    passeFrameWidth = frameParam(passeColorFrame, colorRow, QStringLiteral("passeFrameWidth"));
    passeFrameColor = frameColorButton(passeColorFrame, QStringLiteral("passeFrameColor"), 45);
    colorRow->addWidget(passeFrameColor);
    board->addWidget(passeColorFrame);
    passeShearFrame = new QFrame(subTabPartout);
    passeShearFrame->setObjectName(QStringLiteral("passeShearFrame"));
    auto* shearRow = new QHBoxLayout(passeShearFrame);
    shearRow->setContentsMargins(0, 0, 0, 0);
    passeShearWidth = frameParam(passeShearFrame, shearRow, QStringLiteral("passeShearWidth"));
    passeShearColor = frameColorButton(passeShearFrame, QStringLiteral("passeShearColor"), 45);
    shearRow->addWidget(passeShearColor);
    board->addWidget(passeShearFrame);
    passeImageScale = new QCheckBox(subTabPartout);
    passeImageScale->setObjectName(QStringLiteral("passeImageScale"));
    board->addWidget(passeImageScale);
    passeSlopeFrame = new QFrame(subTabPartout);
    passeSlopeFrame->setObjectName(QStringLiteral("passeSlopeFrame"));
    auto* slopeRow = new QHBoxLayout(passeSlopeFrame);
    slopeRow->setContentsMargins(0, 0, 0, 0);
    passeSlopeLabel = new QLabel(passeSlopeFrame);
    passeSlopeLabel->setObjectName(QStringLiteral("passeSlopeLabel"));
    // Both radio buttons have the same parent, which makes Qt keep exactly one of them checked
    // once one is; setOptions() relies on this and checks just the one it needs.
    passeOuterBtn = new QRadioButton(passeSlopeFrame);
    passeOuterBtn->setObjectName(QStringLiteral("passeOuterBtn"));
    passeInnerBtn = new QRadioButton(passeSlopeFrame);
    passeInnerBtn->setObjectName(QStringLiteral("passeInnerBtn"));
    slopeRow->addWidget(passeSlopeLabel, 1);
    slopeRow->addWidget(passeOuterBtn);
    slopeRow->addWidget(passeInnerBtn);
    board->addWidget(passeSlopeFrame);
    passeShadowPlay = frameParam(subTabPartout, board, QStringLiteral("passeShadowPlay"));
    horizontalFrame = new QFrame(subTabPartout);
    horizontalFrame->setObjectName(QStringLiteral("horizontalFrame"));
    auto* lightRow = new QHBoxLayout(horizontalFrame);
    lightRow->setContentsMargins(0, 0, 0, 0);
    passeSunPointS = new Pelor::GUI::PelorLight(horizontalFrame);
    passeSunPointS->setObjectName(QStringLiteral("passeSunPointS"));
    passeSunPointS->setMinimumSize(90, 90);
    lightRow->addWidget(passeSunPointS);
    passeCornerFrame = new QFrame(horizontalFrame);
    passeCornerFrame->setObjectName(QStringLiteral("passeCornerFrame"));
    auto* corner = new QVBoxLayout(passeCornerFrame);
    corner->setContentsMargins(0, 0, 0, 0);
    passeCornerSize = frameParam(passeCornerFrame, corner, QStringLiteral("passeCornerSize"));
    passeRoundBtn = new QCheckBox(passeCornerFrame);
    passeRoundBtn->setObjectName(QStringLiteral("passeRoundBtn"));
    passeFullyBtn = new QCheckBox(passeCornerFrame);
    passeFullyBtn->setObjectName(QStringLiteral("passeFullyBtn"));
    corner->addWidget(passeRoundBtn);
    corner->addWidget(passeFullyBtn);
    passeResetBtn = frameResetButton(passeCornerFrame, corner, QStringLiteral("passeResetBtn"));
    lightRow->addWidget(passeCornerFrame, 1);
    board->addWidget(horizontalFrame);
    board->addStretch(1);
    passeParamTab->addTab(subTabPartout, QString());

    subTabClassic = new QWidget();
    subTabClassic->setObjectName(QStringLiteral("subTabClassic"));
    auto* inner = new QVBoxLayout(subTabClassic);
    inner->setSpacing(4);
    passeAddClassic = new QCheckBox(subTabClassic);
    passeAddClassic->setObjectName(QStringLiteral("passeAddClassic"));
    inner->addWidget(passeAddClassic);
    static const char* const innerLabels[3] = {"label", "label_2", "label_4"};
    // The captions get other names than on the classic page, as both sets live in the same panel
    // and their names would otherwise clash.
    buildClassicControls(passe, subTabClassic, inner, QStringLiteral("passe_"), false, innerLabels);
    passeParamTab->addTab(subTabClassic, QString());

    // Gives the pair a checked button from the start. getOptions() derives the slope from this
    // button alone and would read "Inside" with neither checked.
    passeOuterBtn->setChecked(true);
    retranslateUi(panel);
}

// Rewrites every fixed text but not the type list, whose items setComboItems() and Retranslate()
// handle. It also sets the status tips to the hint for a switched-off frame, so showUseHint() has
// to follow when the frame is on.
void Ui_PostFrameUIClass::retranslateUi(QWidget* panel)
{
    panel->setStatusTip(frameText("page_Frame Use Frame"));
    frameIsApply->setText(frameText("Use Frame"));
    frameIsApply->setStatusTip(frameText("page_Frame Use Frame"));
    retranslateClassicControls(classic);
    retranslateClassicControls(passe);

    objectTexture->setStatusTip(frameText("page_Object Panel Texture Hint"));
    objectPanelSize->setText(frameText("Frame Width"));
    objectPanelSize->setStatusTip(frameText("page_Object Frame Width Hint"));
    objectPanelBright->setText(frameText("Texture Brightness"));
    objectPanelBright->setStatusTip(frameText("page_Object Texture Brightness Hint"));
    objectPanelVert->setToolTip(frameText("Flip Texture Vertical"));
    objectPanelVert->setStatusTip(frameText("page_Object Flip Texture Vertical Hint"));
    objectPanelHoriz->setToolTip(frameText("Flip Texture Horizontal"));
    objectPanelHoriz->setStatusTip(frameText("page_Object Flip Texture Horizontal Hint"));
    objectPanelTumbl->setToolTip(frameText("Tumble Texture"));
    objectPanelTumbl->setStatusTip(frameText("page_Object Tumble TextureHint"));
    objectCornerTumbl->setToolTip(frameText("Tumble Texture in Corners"));
    objectCornerTumbl->setStatusTip(frameText("page_Object Tumble Texture in Corner Hint"));
    objectRandomUse->setText(frameText("Random Texture"));
    objectRandomUse->setStatusTip(frameText("page_Object Random Texture Hint"));
    label_3->setText(frameText("Count"));
    objectRandomSeed->setText(frameText("Random Seed"));
    objectRandomSeed->setStatusTip(frameText("page_Object Random Seed Hint"));
    objectResetBtn->setText(frameText("Reset"));

    strokeColorLabel->setText(frameText("Frame Color"));
    strokeColorLabel->setStatusTip(frameText("page_Stroke Frame Color Hint"));
    strokeColorButton->setStatusTip(frameText("page_Stroke MainColor hint"));
    strokeColorAlpha->setText(frameText("Transparent"));
    strokeColorAlpha->setStatusTip(frameText("page_Stroke Transparent Hint"));
    strokeOpacity->setText(frameText("Opacity"));
    strokeOpacity->setStatusTip(frameText("page_Stroke Opacity Hint"));
    strokeWidthFrame->setText(frameText("Frame Width"));
    strokeWidthFrame->setStatusTip(frameText("page_Stroke Frame Width Hint"));
    strokeNumStroke->setText(frameText("Stroke Count"));
    strokeNumStroke->setStatusTip(frameText("page_Stroke Stroke Count Hint"));
    strokeWidthStroke->setText(frameText("Stroke Width"));
    strokeWidthStroke->setStatusTip(frameText("page_Stroke Stroke Width Hint"));
    strokeLenStroke->setText(frameText("Stroke Length"));
    strokeLenStroke->setStatusTip(frameText("page_Stroke Stroke Length Hint"));
    strokeSeed->setText(frameText("Random Seed"));
    strokeSeed->setStatusTip(frameText("page_Stroke Randon Seed Hint"));
    strokeResetBtn->setText(frameText("Reset"));

    vintageColorFrame->setStatusTip(frameText("Frame Color_effectVintage_HINT"));
    vintageColorLabel->setText(frameText("Frame Color"));
    vintageAmount->setText(frameText("Opacity"));
    vintageAmount->setStatusTip(frameText("Opacity_effectVintage_HINT"));
    vintageMidp->setText(frameText("Size"));
    vintageMidp->setStatusTip(frameText("effectVintageMidpoint_HINT"));
    vintageRndss->setText(frameText("Shape"));
    vintageRndss->setStatusTip(frameText("effectVintageRoundness_HINT"));
    vintageFeather->setText(frameText("Smoothness"));
    vintageFeather->setStatusTip(frameText("effectVintageFeather_HINT"));
    vintageShift->setStatusTip(frameText("effectVintageShift_HINT"));
    vintageResetBtn->setText(frameText("Reset"));

    // Tabs are found by their page, as in retranslateClassicControls().
    passeParamTab->setTabText(passeParamTab->indexOf(subTabPartout), frameText("Partout"));
    passeParamTab->setTabText(passeParamTab->indexOf(subTabClassic), frameText("Classic"));
    passeFrameWidth->setText(frameText("Frame Width"));
    passeFrameWidth->setStatusTip(frameText("partoutFrameWidth_HINT"));
    passeFrameColor->setStatusTip(frameText("partoutFrameColor_HINT"));
    passeShearWidth->setText(frameText("Shear Width"));
    passeShearWidth->setStatusTip(frameText("partoutShearWidth_HINT"));
    passeShearColor->setStatusTip(frameText("partoutShearColor_HINT"));
    passeImageScale->setText(frameText("Scale Image to Frame"));
    passeImageScale->setStatusTip(frameText("classic Scale Image to Frame Hint"));
    passeSlopeLabel->setText(frameText("Shear Slope"));
    passeSlopeFrame->setStatusTip(frameText("partoutShearSlope_HINT"));
    passeOuterBtn->setText(frameText("Outside"));
    passeInnerBtn->setText(frameText("Inside"));
    passeShadowPlay->setText(frameText("Shadow Play"));
    passeShadowPlay->setStatusTip(frameText("partoutShadowPlay_HINT"));
    passeSunPointS->setStatusTip(frameText("partoutSunPoint_HINT"));
    passeCornerSize->setText(frameText("Cutting Corners"));
    passeCornerSize->setStatusTip(frameText("partoutCornerSize_HINT"));
    passeRoundBtn->setText(frameText("Rounded"));
    passeRoundBtn->setStatusTip(frameText("partoutCornerRounded_HINT"));
    passeFullyBtn->setText(frameText("Fully"));
    passeFullyBtn->setStatusTip(frameText("partoutCornerFully_HINT"));
    passeResetBtn->setText(frameText("Reset"));
    passeAddClassic->setText(frameText("Add Classic Frame"));
    passeAddClassic->setStatusTip(frameText("Add Classic_partout_HINT"));
}

PostFrameUI::PostFrameUI(QWidget* parent)
    : QWidget(parent)
{
    ui_.setupUi(this);
    ui_.objectRandomCount->setRange(2, 10);
    // The list must be filled before setOptions() below, which finds the type by the items' data;
    // in an empty list it would find none.
    setComboItems();

    setClassicIcons(ui_.classic);
    setClassicIcons(ui_.passe);
    ui_.objectPanelVert->setText(QString::fromUtf16(u"\u21C5"));
    ui_.objectPanelHoriz->setText(QString::fromUtf16(u"\u21C4"));
    ui_.objectPanelTumbl->setText(QString::fromUtf16(u"\u21BB"));
    ui_.objectCornerTumbl->setText(QString::fromUtf16(u"\u2220"));
    for (QToolButton* b : {ui_.objectPanelVert, ui_.objectPanelHoriz, ui_.objectPanelTumbl, ui_.objectCornerTumbl})
        Pelor::Style::setButtonShape(b, "None");
    ui_.stackedFrame->setCurrentIndex(0);
    for (QTabWidget* t : {ui_.classic.frameTabOpt, ui_.passe.frameTabOpt, ui_.passeParamTab})
        t->setCurrentIndex(0);
    Pelor::Style::setButtonShape(ui_.passeParamTab, "BorderNone");
    ui_.passeParamTab->setProperty("rawDialogTabsIns", false);
    ui_.passeParamTab->setProperty("AllTabs", true);

    // The ranges come before the first setOptions(), so the default values meet the final limits
    // and not the widgets' initial ones.
    setClassicRanges(ui_.classic);
    setClassicRanges(ui_.passe);
    ui_.objectPanelSize->setRange(1, 100);
    ui_.objectPanelBright->setRange(-100, 100);
    ui_.objectRandomCount->setRange(2, 20);
    ui_.objectRandomSeed->setRange(0, 9999);
    ui_.strokeOpacity->setRange(1, 100);
    ui_.strokeWidthFrame->setRange(1, 100);
    ui_.strokeNumStroke->setRange(1, 300);
    ui_.strokeWidthStroke->setRange(1, 100);
    ui_.strokeLenStroke->setRange(1, 100);
    ui_.strokeSeed->setRange(0, 9999);
    ui_.vintageAmount->setRange(1, 100);
    ui_.vintageMidp->setRange(1, 100);
    ui_.vintageRndss->setRange(-100, 100);
    ui_.vintageFeather->setRange(0, 100);
    ui_.vintageShift->setRange(2, 1.0);
    for (PelorParam* p : {ui_.vintageAmount, ui_.vintageMidp, ui_.vintageRndss, ui_.vintageFeather})
        p->setEndEditingDelay(300);
    ui_.passeFrameWidth->setRange(1, 100);
    ui_.passeShearWidth->setRange(0, 100);
    ui_.passeShadowPlay->setRange(1, 100);
    ui_.passeCornerSize->setRange(0, 100);
    // These three colours are stored opaque, so their buttons offer no alpha. The shear colour is
    // the exception: its alpha is shown and read back unchanged.
    ui_.strokeColorButton->setAlphaEnabled(false);
    ui_.passeFrameColor->setAlphaEnabled(false);
    ui_.passeShearColor->setAlphaEnabled(true);
    ui_.vintageColor->setAlphaEnabled(false);

    // Shows a default record before anything is connected, so building the panel reports no
    // change. From here on each widget holds a valid value for getOptions().
    setOptions(FrameOptions(), 0);
    applyStyleMetrics();

    // The enable slots get no argument from the signals: they always report.
    connect(ui_.frameIsApply, &QCheckBox::clicked, this, [this] { my_applyChanged(); });
    connect(ui_.comboFrame, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { my_frameChanged(); });
    // Connected directly, the signal's bool would land in isEmit: unticking would arrive as isEmit
    // = false, the controls would grey and nobody would hear of the change.
    connect(ui_.classic.frameUse3D, &QCheckBox::clicked, this, [this] { my_use3DEnabled(); });
    connect(ui_.objectPanelTumbl, &QToolButton::clicked, this, [this] { my_tumblEnabled(); });
    connect(ui_.objectRandomUse, &QCheckBox::clicked, this, [this] { my_randomEnabled(); });
    connect(ui_.strokeColorAlpha, &QCheckBox::clicked, this, [this] { my_colorDisabled(); });
    connect(ui_.passe.frameUse3D, &QCheckBox::clicked, this, [this] { my_passe_use3DEnabled(); });
    connect(ui_.classic.frameResetBtn, &QPushButton::clicked, this, &PostFrameUI::my_frameResetClicked);
    connect(ui_.objectResetBtn, &QPushButton::clicked, this, &PostFrameUI::my_objectResetClicked);
    connect(ui_.strokeResetBtn, &QPushButton::clicked, this, &PostFrameUI::my_strokeResetClicked);
    connect(ui_.vintageResetBtn, &QPushButton::clicked, this, &PostFrameUI::my_vintageResetClicked);
    connect(ui_.passeResetBtn, &QPushButton::clicked, this, &PostFrameUI::my_passeResetClicked);
    connect(ui_.passe.frameResetBtn, &QPushButton::clicked, this, &PostFrameUI::my_passeFrameResetClicked);

    const auto value = [this] { my_valueChanged(); };
    // i is captured by value, since the lambda outlives the loop, and tells the slot which chooser
    // and which kept location changed.
    for (int i = 0; i < 3; ++i)
        connect(chooser(i), &PelorZipItem::imageChanged, this, [this, i] { my_textureChanged(i); });
    for (PelorParam* p :
         {ui_.classic.framePanelSize, ui_.classic.framePanelBright, ui_.passe.framePanelSize,
          ui_.passe.framePanelBright, ui_.objectPanelSize, ui_.objectPanelBright, ui_.objectRandomSeed,
          ui_.strokeOpacity, ui_.strokeWidthFrame, ui_.strokeNumStroke, ui_.strokeWidthStroke, ui_.strokeLenStroke,
          ui_.strokeSeed, ui_.vintageAmount, ui_.vintageMidp, ui_.vintageRndss, ui_.vintageFeather,
          ui_.passeFrameWidth, ui_.passeShearWidth, ui_.passeShadowPlay, ui_.passeCornerSize})
        connect(p, qOverload<int>(&PelorParam::valueChanged), this, value);
    for (Pelor::GUI::PopupSlider* s : {ui_.classic.frame3DShadow, ui_.classic.frame3DConvex,
                                       ui_.classic.frame3DTopcut, ui_.passe.frame3DShadow, ui_.passe.frame3DConvex,
                                       ui_.passe.frame3DTopcut})
        connect(s, &Pelor::GUI::PopupSlider::valueChanged, this, value);
    connect(ui_.objectRandomCount, &PelorSpinBox::valueChanged, this, value);
    for (Pelor::GUI::colorButton* b :
         {ui_.strokeColorButton, ui_.vintageColor, ui_.passeFrameColor, ui_.passeShearColor})
        connect(b, &Pelor::GUI::colorButton::valueChanged, this, value);
    for (Pelor::GUI::PelorLight* l : {ui_.classic.frame3DPointS, ui_.passe.frame3DPointS, ui_.passeSunPointS})
        connect(l, &Pelor::GUI::PelorLight::valueChanged, this, value);
    connect(ui_.vintageShift, &PelorShiftParam::valueChanged, this, value);
    // Just the buttons that have nothing to grey; those with dependent controls are connected to
    // their own slots above. The list's type is spelled out because the pointers are of different
    // button classes and could not be deduced. The passe-partout's missing scale box must stay out
    // of it.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             ui_.classic.framePanelVert, ui_.classic.frameAloneMirror, ui_.classic.frameAverage,
             ui_.classic.frameImageScale, ui_.passe.framePanelVert, ui_.passe.frameAloneMirror,
             ui_.passe.frameAverage, ui_.objectPanelVert, ui_.objectPanelHoriz, ui_.objectCornerTumbl,
             ui_.passeImageScale, ui_.passeOuterBtn, ui_.passeInnerBtn, ui_.passeRoundBtn, ui_.passeFullyBtn,
             ui_.passeAddClassic})
        connect(b, &QAbstractButton::clicked, this, value);
    // Under another application class the cast gives null and the panel simply keeps the language
    // it was built with.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &PostFrameUI::Retranslate);
}

// Logs only. The widgets in ui_ are children of the panel, and QWidget deletes them after this
// body.
PostFrameUI::~PostFrameUI()
{
    qCDebug(Pelor::Filter::panelsLogCategory, "~PostFrameUI() exec\n");
}

// Each item carries its type id, 1 to 5, as data, and the other methods go by that data and not by
// the item's position. The signals are blocked because clearing the list and adding the first item
// both change the current index.
void PostFrameUI::setComboItems()
{
    const QSignalBlocker blocker(ui_.comboFrame);
    ui_.comboFrame->clear();
    for (int i = 0; i < 5; ++i)
        ui_.comboFrame->addItem(frameText(kFrameKindNames[i]), i + 1);
}

// Offers the hint that fits the switch: with the frame off the one for using a frame, with it on
// the page's general hint, which is translated in another panel's context. To be called after each
// change of frameIsApply.
void PostFrameUI::showUseHint()
{
    const QString hint = ui_.frameIsApply->isChecked()
                             ? QCoreApplication::translate("PostArtUIClass", "page_Decoration Use Decoration")
                             : frameText("page_Frame Use Frame");
    // The panel's own status tip serves as the memory of the last hint, so listeners are told only
    // when the text differs.
    if (hint == statusTip())
        return;
    setStatusTip(hint);
    ui_.frameIsApply->setStatusTip(hint);
    emit useHintChanged(hint);
}

// Runs at each change of language and leaves the values as they are.
void PostFrameUI::Retranslate()
{
    ui_.retranslateUi(this);
    // retranslateUi() has just set the switched-off hint; with the frame on this puts the right
    // one back.
    showUseHint();
    for (int i = 0; i < 5; ++i) {
        // Renames the items in place. Refilling the list would lose the current type and send
        // index changes that look like a choice by the user.
        const int k = ui_.comboFrame->findData(i + 1);
        if (k >= 0)
            ui_.comboFrame->setItemText(k, frameText(kFrameKindNames[i]));
    }
}

// Shows a record without reporting it. Page 0 or less fills every page; a type id fills that page
// alone, while the switch and the type are always set. The resets depend on this: they pass a
// record in which only one page was read, and its other pages must not reach the widgets.
void PostFrameUI::setOptions(const FrameOptions& o, int page)
{
    updating_ = true;
    ui_.frameIsApply->setChecked(o.enabled);
    showUseHint();
    // A type the list does not know gives index -1, so no item is current and getOptions() will
    // read type 0. The index change runs my_frameChanged(), which stops at updating_ before it
    // reports.
    ui_.comboFrame->setCurrentIndex(ui_.comboFrame->findData(o.type));
    // Types start at 1 and pages at 0: type 4, Vignette, is page 3. For a type outside the list
    // the page shown last stays.
    if (o.type >= Classic && o.type <= Partout)
        ui_.stackedFrame->setCurrentIndex(o.type - 1);
    const bool all = page <= 0;
    if (all || page == Classic) {
        // The location goes through showUrl() and not straight to the chooser, so that it is also
        // remembered as the record gave it.
        showUrl(0, o.classic.textureUrl);
        setClassicControls(ui_.classic, o.classic);
    }
    if (all || page == Objects) {
        const PatternFrameOptions& p = o.pattern;
        showUrl(1, p.textureUrl);
        ui_.objectPanelSize->setValue(p.width);
        ui_.objectPanelBright->setValue(p.brightness);
        ui_.objectPanelVert->setChecked(p.flipVertical);
        ui_.objectPanelHoriz->setChecked(p.flipHorizontal);
        ui_.objectPanelTumbl->setChecked(p.tumble);
        ui_.objectCornerTumbl->setChecked(p.tumbleCorners);
        ui_.objectRandomUse->setChecked(p.randomTexture);
        ui_.objectRandomCount->setValue(p.randomCount);
        ui_.objectRandomSeed->setValue(p.randomSeed);
        // setChecked() sends no clicked(), so the dependent controls are set here. Both calls must
        // come after the location and the ticks, which they read, and false keeps them from
        // reporting.
        my_tumblEnabled(false);
        my_randomEnabled(false);
    }
    if (all || page == Strokes) {
        const StrokesFrameOptions& s = o.strokes;
        ui_.strokeColorButton->setColor(opaqueColor(s.color));
        ui_.strokeColorAlpha->setChecked(s.transparent);
        ui_.strokeOpacity->setValue(s.opacity);
        ui_.strokeWidthFrame->setValue(s.width);
        ui_.strokeNumStroke->setValue(s.strokeCount);
        ui_.strokeWidthStroke->setValue(s.strokeWidth);
        ui_.strokeLenStroke->setValue(s.strokeLength);
        ui_.strokeSeed->setValue(s.randomSeed);
        // Greys or frees the colour row for the tick just shown, without a report.
        my_colorDisabled(false);
    }
    if (all || page == Vignette) {
        const VignetteFrameOptions& v = o.vignette;
        // A negative amount is shown as black with its size: -40 with a red colour appears as
        // black at 40. Read back it is +40 and black, so the sign does not survive a round trip
        // through the panel.
        ui_.vintageColor->setColor(v.amount < 0 ? QColor(Qt::black) : opaqueColor(v.color));
        ui_.vintageAmount->setValue(std::abs(v.amount));
        ui_.vintageMidp->setValue(v.midpoint);
        ui_.vintageRndss->setValue(v.roundness);
        ui_.vintageFeather->setValue(v.feather);
        // Lives to the end of this block and keeps the shift widget from sending anything to any
        // listener, beyond what updating_ already stops in this class.
        const QSignalBlocker blocker(ui_.vintageShift);
        // The record counts in hundredths and the widget in fractions: a shiftX of -25 is shown as
        // -0.25.
        ui_.vintageShift->setValue(QPointF(v.shiftX / 100.0, v.shiftY / 100.0));
    }
    if (all || page == Partout) {
        const PassePartoutOptions& p = o.passePartout;
        ui_.passeFrameWidth->setValue(p.frameWidth);
        ui_.passeFrameColor->setColor(opaqueColor(p.frameColor));
        ui_.passeShearWidth->setValue(p.shearWidth);
        // Passed on with its alpha, unlike the frame colour above it.
        ui_.passeShearColor->setColor(p.shearColor);
        ui_.passeImageScale->setChecked(p.scaleImage);
        (p.shearSlope == 0 ? ui_.passeOuterBtn : ui_.passeInnerBtn)->setChecked(true);
        ui_.passeShadowPlay->setValue(p.shadowPlay);
        ui_.passeSunPointS->setValue(p.lightPointFromAngles());
        ui_.passeCornerSize->setValue(p.cornerSize);
        ui_.passeRoundBtn->setChecked(p.cornerRounded);
        ui_.passeFullyBtn->setChecked(p.cornerFully);
        // Only the tick is shown: the inner frame's controls are filled below whether it is set or
        // not, so its values are not lost while it is off.
        ui_.passeAddClassic->setChecked(p.addClassicFrame);
        showUrl(2, p.classicFrame.textureUrl);
        setClassicControls(ui_.passe, p.classicFrame);
    }
    // Cleared outright instead of restored, which is enough because no method here calls
    // setOptions() while it holds the flag itself.
    updating_ = false;
}

// The counterpart of setOptions() with the same meaning of page. Fields of pages that are not
// asked for keep what the caller had in them, so a partial read needs a record that is already
// initialised.
void PostFrameUI::getOptions(FrameOptions& o, int page) const
{
    o.enabled = ui_.frameIsApply->isChecked();
    const QVariant data = ui_.comboFrame->currentData();
    // With no current item the data is invalid and the type becomes 0, which is none of the five.
    o.type = data.isValid() ? data.toInt() : 0;
    const bool all = page <= 0;
    if (all || page == Classic) {
        getClassicControls(ui_.classic, o.classic);
        // Completes the record, as getClassicControls() leaves the location out.
        o.classic.textureUrl = chooserUrl(0);
    }
    if (all || page == Objects) {
        PatternFrameOptions& p = o.pattern;
        p.textureUrl = chooserUrl(1);
        p.width = ui_.objectPanelSize->value();
        p.brightness = ui_.objectPanelBright->value();
        p.flipVertical = ui_.objectPanelVert->isChecked();
        p.flipHorizontal = ui_.objectPanelHoriz->isChecked();
        p.tumble = ui_.objectPanelTumbl->isChecked();
        p.tumbleCorners = ui_.objectCornerTumbl->isChecked();
        p.randomTexture = ui_.objectRandomUse->isChecked();
        p.randomCount = ui_.objectRandomCount->value();
        p.randomSeed = ui_.objectRandomSeed->value();
    }
    if (all || page == Strokes) {
        StrokesFrameOptions& s = o.strokes;
        s.color = opaqueColor(ui_.strokeColorButton->color());
        s.transparent = ui_.strokeColorAlpha->isChecked();
        s.opacity = ui_.strokeOpacity->value();
        s.width = ui_.strokeWidthFrame->value();
        s.strokeCount = ui_.strokeNumStroke->value();
        s.strokeWidth = ui_.strokeWidthStroke->value();
        s.strokeLength = ui_.strokeLenStroke->value();
        s.randomSeed = ui_.strokeSeed->value();
    }
    if (all || page == Vignette) {
        VignetteFrameOptions& v = o.vignette;
        // Made opaque as it is when shown, so a record compares equal after a round trip.
        v.color = opaqueColor(ui_.vintageColor->color());
        v.amount = ui_.vintageAmount->value();
        v.midpoint = ui_.vintageMidp->value();
        v.roundness = ui_.vintageRndss->value();
        v.feather = ui_.vintageFeather->value();
        const QPointF shift = ui_.vintageShift->value();
        // Rounded, not cut off: 0.29 * 100.0 is 28.999999999999996 in double, which a plain cast
        // would turn into 28 where the record had 29.
        v.shiftX = int32_t(std::lround(shift.x() * 100.0));
        v.shiftY = int32_t(std::lround(shift.y() * 100.0));
    }
    if (all || page == Partout) {
        PassePartoutOptions& p = o.passePartout;
        p.frameWidth = ui_.passeFrameWidth->value();
        p.frameColor = opaqueColor(ui_.passeFrameColor->color());
        p.shearWidth = ui_.passeShearWidth->value();
        p.shearColor = ui_.passeShearColor->color();
        p.scaleImage = ui_.passeImageScale->isChecked();
        // Only two values come out: 0 for "Outside" and 1 for "Inside". A record with any other
        // slope is shown as "Inside" and is read back as 1.
        p.shearSlope = ui_.passeOuterBtn->isChecked() ? 0 : 1;
        p.shadowPlay = ui_.passeShadowPlay->value();
        p.lightAnglesFromPoint(ui_.passeSunPointS->lightValue());
        p.cornerSize = ui_.passeCornerSize->value();
        p.cornerRounded = ui_.passeRoundBtn->isChecked();
        p.cornerFully = ui_.passeFullyBtn->isChecked();
        p.addClassicFrame = ui_.passeAddClassic->isChecked();
        getClassicControls(ui_.passe, p.classicFrame);
        p.classicFrame.textureUrl = chooserUrl(2);
        // States the rule for a caller at a glance: the inner frame is never scaled, since
        // passeImageScale decides this for the whole passe-partout.
        p.classicFrame.scaleImage = false;
    }
}

// Opens the model's folders in the three choosers; the objects chooser gets the pattern folder and
// the other two the classic one. Returns true only if all three opened. The flag is put back to
// its former value, so a call made inside another silent section does not end that section early.
bool PostFrameUI::openLibraries(Pelor::ZipModelTree* model, const QString& classicFolder, const QString& patternFolder)
{
    // Each chooser shows the location it showed before, now from the
    // library; nothing is reported as a user change.
    const bool wasUpdating = std::exchange(updating_, true);
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        // Asked before the library opens, because the answer of chooserUrl() depends on whether
        // the chooser has one.
        const QString shown = chooserUrl(i);
        const bool keep = keepUrl_[i];
        // The call stands before "&& ok", so the remaining choosers are still opened after one has
        // failed.
        ok = chooser(i)->openZipFile(model, i == 1 ? patternFolder : classicFolder) && ok;
        showUrl(i, shown);
        // showUrl() marks every library location as kept, even one the user had picked. Combining
        // it with the former flag undoes that: for a picked picture keep is false, showUrl() makes
        // it true, and false is stored again.
        keepUrl_[i] = keepUrl_[i] && keep;
    }
    // The location the random controls depend on may now come from the library, so their state is
    // worked out again, silently.
    my_randomEnabled(false);
    updating_ = wasUpdating;
    return ok;
}

// Fixes the indexes used throughout: 0 is the classic page, 1 the objects page and 2 the
// passe-partout's inner frame. keptUrl_ and keepUrl_ follow the same order.
PelorZipItem* PostFrameUI::chooser(int i) const
{
    return i == 0 ? ui_.classic.frameTexture : i == 1 ? ui_.objectTexture : ui_.passe.frameTexture;
}

// Shows a location and remembers it word for word. An empty one is shown as the default picture,
// the pattern for index 1 and the classic texture otherwise, but is remembered as empty, so merely
// showing a record does not write a default into it.
void PostFrameUI::showUrl(int i, const QString& url)
{
    chooser(i)->setUrl(url.isEmpty() ? (i == 1 ? defaultPatternTexture() : defaultClassicTexture()) : url);
    keptUrl_[i] = url;
    // Only empty and library locations are kept as text. For any other kind the chooser's own
    // picture is what chooserUrl() reports.
    keepUrl_[i] = url.isEmpty() || parseLocation(url).kind == LocationKind::Library;
}

// Tells which location the page stands for. Example for index 1: after showUrl(1, "") the default
// pattern is visible and this returns "". Once the user picks a picture, keepUrl_[1] is false and
// the picture's own "Url" text is returned.
QString PostFrameUI::chooserUrl(int i) const
{
    // A kept library location counts only as long as the chooser has no library to show it from;
    // without this, reading the page before openLibraries() would lose the record's texture. A
    // kept empty location counts with a library as well.
    if (keepUrl_[i] && (keptUrl_[i].isEmpty() || !chooser(i)->hasLibrary()))
        return keptUrl_[i];
    return chooser(i)->image().text(QStringLiteral("Url"));
}

// Runs for changes inside the chooser; those caused by showing a record are dropped by the first
// test, so they cannot clear the kept location.
void PostFrameUI::my_textureChanged(int i)
{
    if (updating_)
        return;
    // From now on the user's picture is the truth. It has to be cleared before the report below,
    // or listeners calling getOptions() would still get the old location.
    keepUrl_[i] = false;
    // For the objects page the new picture may come from the disk or from a library, which decides
    // whether random textures are possible. my_randomEnabled(true) settles that first and then
    // reports through my_valueChanged(), so the change is announced once.
    if (i == 1)
        my_randomEnabled(true);
    else
        my_valueChanged();
}

// Restores the three choosers from the named group inside parent, without reporting it. Other
// controls are not stored here; their values come through setOptions().
void PostFrameUI::loadSettings(const Pelor::SettingsGroupRO& parent, const QString& name)
{
    const Pelor::SettingsGroupRO group(parent, name);
    const bool wasUpdating = std::exchange(updating_, true);
    ui_.classic.frameTexture->loadSettings(group, QStringLiteral("Classic"));
    ui_.objectTexture->loadSettings(group, QStringLiteral("Objects"));
    ui_.passe.frameTexture->loadSettings(group, QStringLiteral("Partout"));
    // What a chooser now shows from the library or the disk is what the
    // page reports.
    for (int i = 0; i < 3; ++i)
        if (chooser(i)->hasLibrary() || chooser(i)->isCustom())
            keepUrl_[i] = false;
    // Follows the loop above, since it reads the location through chooserUrl() and would otherwise
    // judge by the old kept text.
    my_randomEnabled(false);
    updating_ = wasUpdating;
}

// The group and its three keys must stay the same as in loadSettings(), or a stored chooser state
// is not found again.
void PostFrameUI::saveSettings(Pelor::SettingsGroupRW& parent, const QString& name) const
{
    Pelor::SettingsGroupRW group(parent, name);
    ui_.classic.frameTexture->saveSettings(group, QStringLiteral("Classic"));
    ui_.objectTexture->saveSettings(group, QStringLiteral("Objects"));
    ui_.passe.frameTexture->saveSettings(group, QStringLiteral("Partout"));
}

// Reads all the pages, so a preset also holds the settings of the types that are not selected.
void PostFrameUI::writePreset(PresetValues& values) const
{
    FrameOptions o;
    getOptions(o);
    ::writeFramePreset(values, o);
}

// The leading :: is vital in the body: the member hides the free function of the same name, and
// without it this would call itself without end.
void PostFrameUI::readFramePreset(const PresetValues& values, FrameOptions& options)
{
    ::readFramePreset(values, options);
}

// Forwards to the free function in the same way, and the :: is needed for the same reason.
void PostFrameUI::writeFrameOff(PresetValues& values)
{
    ::writeFrameOff(values);
}

// The switch does not go through my_valueChanged(): that method ticks the box when it finds it
// unticked, so the user could never turn the frame off.
void PostFrameUI::my_applyChanged()
{
    showUseHint();
    if (!updating_)
        emit valueChanged();
}

// Also runs while setOptions() changes the list; the page is then switched just the same, and
// my_valueChanged() holds back the report.
void PostFrameUI::my_frameChanged()
{
    const QVariant data = ui_.comboFrame->currentData();
    const int type = data.isValid() ? data.toInt() : 0;
    // Happens when no item is current, where type is 0: the stack would be asked for page -1.
    if (type < Classic || type > Partout)
        return;
    ui_.stackedFrame->setCurrentIndex(type - 1);
    my_valueChanged();
}

// The common end of nearly every change by the user. Touching a control while the frame is off
// also turns it on, so the change has a visible effect.
void PostFrameUI::my_valueChanged()
{
    if (updating_)
        return;
    if (!ui_.frameIsApply->isChecked()) {
        // Keeps the tick from sending signals of its own, so listeners get just the one
        // valueChanged() below, when the switch and the value are both in place.
        const QSignalBlocker blocker(ui_.frameIsApply);
        ui_.frameIsApply->setChecked(true);
        showUseHint();
    }
    emit valueChanged();
}

// Follows the tick of "Use 3D". isEmit is false when only the state of the controls has to be
// brought in line, with no change to announce.
void PostFrameUI::my_use3DEnabled(bool isEmit)
{
    ui_.classic.frame3DOption->setEnabled(ui_.classic.frameUse3D->isChecked());
    if (isEmit)
        my_valueChanged();
}

// The same for the passe-partout's inner frame, whose widgets are a separate set.
void PostFrameUI::my_passe_use3DEnabled(bool isEmit)
{
    ui_.passe.frame3DOption->setEnabled(ui_.passe.frameUse3D->isChecked());
    if (isEmit)
        my_valueChanged();
}

// Tumbling in the corners makes sense only with tumbling on. The corner button is greyed but keeps
// its state, so it comes back as it was.
void PostFrameUI::my_tumblEnabled(bool isEmit)
{
    ui_.objectCornerTumbl->setEnabled(ui_.objectPanelTumbl->isChecked());
    if (isEmit)
        my_valueChanged();
}

void PostFrameUI::my_randomEnabled(bool isEmit)
{
    // The picture the chooser shows: an empty location shows the default
    // library picture.
    QString url = chooserUrl(1);
    if (url.isEmpty())
        url = defaultPatternTexture();
    url = url.toLower();
    const bool library = url.startsWith(QLatin1String("zipframe://"));
    // A picture from outside the library has no neighbours to draw from, so the option is greyed.
    // The tick itself stays, and a later library picture brings the choice back.
    ui_.objectRandomUse->setEnabled(library);
    // Count and seed need both conditions: with a ticked box but a picture from the disk they are
    // greyed as well.
    const bool random = library && ui_.objectRandomUse->isChecked();
    ui_.objectCountFrame->setEnabled(random);
    ui_.objectRandomSeed->setEnabled(random);
    if (isEmit)
        my_valueChanged();
}

// The colour has no effect on transparent strokes; the chosen colour stays in the button for when
// the tick is removed.
void PostFrameUI::my_colorDisabled(bool isEmit)
{
    ui_.strokeColorFrame->setEnabled(!ui_.strokeColorAlpha->isChecked());
    if (isEmit)
        my_valueChanged();
}

// Pattern of all the resets: read one page into a fresh record, replace that page by its defaults,
// show it silently and report once. Setting the widgets one by one with their signals active would
// report each value on its own.
void PostFrameUI::my_frameResetClicked()
{
    FrameOptions o;
    getOptions(o, Classic);
    const ClassicFrameOptions d = classicDefaultsKeeping(o.classic);
    // Nothing would change, so nothing is announced, and listeners are spared a needless update.
    if (o.classic == d)
        return;
    o.classic = d;
    setOptions(o, Classic);
    emit valueChanged();
}

void PostFrameUI::my_objectResetClicked()
{
    FrameOptions o;
    getOptions(o, Objects);
    PatternFrameOptions d;
    // The chosen texture is content and not a setting, so it survives the reset, and samePattern()
    // then compares only the rest.
    d.textureUrl = o.pattern.textureUrl;
    if (samePattern(o.pattern, d))
        return;
    o.pattern = d;
    setOptions(o, Objects);
    emit valueChanged();
}

// Works as my_frameResetClicked() does, but nothing is kept here: the strokes have no texture.
void PostFrameUI::my_strokeResetClicked()
{
    FrameOptions o;
    getOptions(o, Strokes);
    const StrokesFrameOptions d;
    if (sameStrokes(o.strokes, d))
        return;
    o.strokes = d;
    setOptions(o, Strokes);
    // By this route the reset also switches the frame on if it was off. updating_ is already false
    // again after setOptions(), so the report is not swallowed.
    my_valueChanged();
}

// Every field goes back to its default, the colour and the shift included.
void PostFrameUI::my_vintageResetClicked()
{
    FrameOptions o;
    getOptions(o, Vignette);
    const VignetteFrameOptions d;
    if (sameVignette(o.vignette, d))
        return;
    o.vignette = d;
    setOptions(o, Vignette);
    emit valueChanged();
}

// Resets the board alone; the inner classic frame has its own button, handled in
// my_passeFrameResetClicked().
void PostFrameUI::my_passeResetClicked()
{
    FrameOptions o;
    getOptions(o, Partout);
    PassePartoutOptions d;
    // Copied before the comparison and before the record is shown, so the second tab keeps all its
    // values and its texture.
    d.classicFrame = o.passePartout.classicFrame;
    if (o.passePartout.equals(d, false))
        return;
    o.passePartout = d;
    setOptions(o, Partout);
    emit valueChanged();
}

// The other half of my_passeResetClicked(): only the inner frame changes, while the board's values
// are read, carried along in o and shown again as they were.
void PostFrameUI::my_passeFrameResetClicked()
{
    FrameOptions o;
    getOptions(o, Partout);
    const ClassicFrameOptions d = classicDefaultsKeeping(o.passePartout.classicFrame);
    if (o.passePartout.classicFrame == d)
        return;
    o.passePartout.classicFrame = d;
    setOptions(o, Partout);
    emit valueChanged();
}

// The base class handles the event first, so the measures are taken once the widget has dealt with
// its new style. The result is passed on unchanged.
bool PostFrameUI::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::StyleChange)
        applyStyleMetrics();
    return handled;
}

// Adapts tab shape, colour buttons and margins to the current style. Called at the end of the
// first setup and after each change of style, so each value is set in both branches and none is
// left over from the style before.
void PostFrameUI::applyStyleMetrics()
{
    const bool modern = Pelor::Style::isModernStyle();
    const QTabWidget::TabShape shape = modern ? QTabWidget::Rounded : QTabWidget::Triangular;
    ui_.passeParamTab->setTabShape(shape);
    ui_.classic.frameTabOpt->setTabShape(shape);
    // Ids from PM_CustomBase upwards are free for a style's own measures. A style that does not
    // know them gives no positive value, which the sizes below take as missing.
    const int w = style()->pixelMetric(QStyle::PixelMetric(QStyle::PM_CustomBase + 0x18));
    const int h = style()->pixelMetric(QStyle::PixelMetric(QStyle::PM_CustomBase + 0x19));
    // A style without the metrics keeps the form's sizes.
    for (Pelor::GUI::colorButton* b :
         {ui_.passeFrameColor, ui_.passeShearColor, ui_.vintageColor, ui_.strokeColorButton}) {
        // The fallback repeats the sizes from setupUi(): 60 wide for the buttons of the strokes
        // and vignette pages, 45 for the two of the passe-partout. Width and height fall back
        // separately, so a style may define just one.
        const QSize form = b == ui_.vintageColor || b == ui_.strokeColorButton ? QSize(60, 20) : QSize(45, 20);
        b->setMinimumSize(w > 0 ? w : form.width(), h > 0 ? h : form.height());
    }
    // Changes the bottom margin alone and keeps the other three as the form set them.
    const auto bottom = [](QLayout* l, int margin) {
        QMargins m = l->contentsMargins();
        m.setBottom(margin);
        l->setContentsMargins(m);
    };
    bottom(ui_.vintageColorFrame->layout(), modern ? 2 : 0);
    bottom(ui_.passeColorFrame->layout(), modern ? 1 : 0);
    // Modern styles keep the form's margin of 4 below the page; the others have the page end
    // flush.
    bottom(ui_.verticalLayout, modern ? 4 : 0);
}
