/*
 * Builds the signature page of the decoration panel and converts between its widgets, a
 * PostSignOptions record and preset values. The widgets hold most of the state; a few members keep
 * what they cannot show, such as the record's outline flag, the image turn and the remembered bold
 * and italic. setOptions fills the page under updating_ and signal blockers, so showing a record
 * is not reported as an edit, while the slots for user actions end in valueChanged and getOptions
 * then reads the result. Placement has two forms: the lit position buttons stand for a side and a
 * corner, the pad and turn boxes for offsets and a turn. setPosition derives the second form from
 * the first, and moving the pad by hand clears the first.
 */
#include "filter/postart/panels/PostSignUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "app/ProductInfo.h"
#include "app/SettingsGroup.h"
#include "filter/ParameterItems.h"
#include "filter/postart/PostArtLog.h"
#include "filter/postart/PostSignOptions.h"
#include "filter/postart/library/LibraryImage.h"
#include "filter/postart/panels/PelorImage.h"
#include "gui/PelorMessageBox.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/FontComboBox.h"
#include "gui/widgets/PelorParam.h"
#include "gui/widgets/PelorShiftParam.h"
#include "gui/widgets/PelorSpinBox.h"
#include "gui/widgets/PowerParam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using Pelor::Filter::fourCC;

namespace {

// The context name and the optional disambiguation are part of the lookup key, so both must match
// the translation entries exactly. A key without a translation comes back as it is, so a hint key
// such as "signFontBox_HINT" would then be shown literally.
QString signText(const char* text, const char* disambiguation = nullptr)
{
    return QCoreApplication::translate("PostSignUIClass", text, disambiguation);
}

// The text line takes no text the host's parameter block cannot hold: a
// longer one would paint here and be gone from the block, and so from every
// repeat. A keystroke or a paste past it is refused, as past the line's 200
// characters.
class SignTextValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The simplified form is tested because getOptions stores the text that way, so surplus spaces
    // do not count against the limit. The answer is never Intermediate, which would let the line
    // hold a text but keep back editingFinished on Return.
    State validate(QString& input, int&) const override
    {
        return signTextFitsBlock(input.simplified()) ? Acceptable : Invalid;
    }
};

// The fallbacks of the preset reader for the text and the family, made by
// the first panel and dropped by the destructor of any panel.
std::unique_ptr<QString>& defaultSignText()
{
    // The holder is a pointer so that a destructor can empty it. It is null before the first panel
    // exists and again after a panel is destroyed, so a reader must test it before use, as
    // readPreset does.
    static std::unique_ptr<QString> text;
    return text;
}
std::unique_ptr<QString>& defaultSignFamily()
{
    static std::unique_ptr<QString> family;
    return family;
}

// Makes a small checkable button owned by the given parent. With NoFocus a click leaves the
// keyboard focus where it is, so pressing a style button does not end the editing of the signature
// text.
QToolButton* styleButton(QWidget* parent, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(true);
    b->setMaximumSize(22, 22);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    return b;
}

// Adds a check box with a fixed letter as its text. The letter is not translated, and
// retranslateUi does not touch it.
QCheckBox* turnBox(QWidget* parent, QHBoxLayout* row, const char* name, const char* text)
{
    auto* c = new QCheckBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setText(QString::fromLatin1(text));
    row->addWidget(c);
    return c;
}

} // namespace

// Creates the widgets and layouts, then sets the texts through retranslateUi, which needs the
// widgets it names to exist. Ranges, connections and start values are left to the PostSignUI
// constructor, so nothing reacts while the tree is being built.
void Ui_PostSignUIClass::setupUi(QWidget* panel)
{
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("PostSignUIClass"));
    panel->resize(250, 370);
    panel->setMinimumWidth(250);
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(4, 4, 4, 4);

    rowUse = new QHBoxLayout();
    signIsApply = new QCheckBox(panel);
    signIsApply->setObjectName(QStringLiteral("signIsApply"));
    rowUse->addWidget(signIsApply);
    signTypeCombo = new QComboBox(panel);
    signTypeCombo->setObjectName(QStringLiteral("signTypeCombo"));
    rowUse->addWidget(signTypeCombo, 1);
    verticalLayout->addLayout(rowUse);

    signStacked = new QStackedWidget(panel);
    signStacked->setObjectName(QStringLiteral("signStacked"));
    // Created without a parent, because addWidget on the stack takes the page over later. The text
    // page must be added first and the image page second: the page index is taken straight from
    // the type combo's index.
    signPageText = new QWidget();
    signPageText->setObjectName(QStringLiteral("signPageText"));
    auto* textLayout = new QVBoxLayout(signPageText);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(4);
    auto* rowText = new QHBoxLayout();
    signTextEdit = new QLineEdit(signPageText);
    signTextEdit->setObjectName(QStringLiteral("signTextEdit"));
    signTextEdit->setProperty("qlineEditModernStyle", true);
    rowText->addWidget(signTextEdit, 1);
    signForeground = new Pelor::GUI::colorButton(signPageText);
    signForeground->setObjectName(QStringLiteral("signForeground"));
    signForeground->setMinimumSize(45, 20);
    rowText->addWidget(signForeground);
    textLayout->addLayout(rowText);
    auto* rowOutline = new QHBoxLayout();
    // Label, box and slider sit inside this frame so that one setEnabled on it switches the whole
    // outline size row.
    signGlowFrame = new QFrame(signPageText);
    signGlowFrame->setObjectName(QStringLiteral("signGlowFrame"));
    rowGlow = new QHBoxLayout(signGlowFrame);
    rowGlow->setSpacing(4);
    signGlowText = new QLabel(signGlowFrame);
    signGlowText->setObjectName(QStringLiteral("signGlowText"));
    rowGlow->addWidget(signGlowText);
    signGlowBox = new PelorSpinBox(signGlowFrame);
    signGlowBox->setObjectName(QStringLiteral("signGlowBox"));
    rowGlow->addWidget(signGlowBox);
    signGlowSize = new QSlider(Qt::Horizontal, signGlowFrame);
    signGlowSize->setObjectName(QStringLiteral("signGlowSize"));
    signGlowSize->setFocusPolicy(Qt::NoFocus);
    rowGlow->addWidget(signGlowSize, 1);
    rowOutline->addWidget(signGlowFrame, 1);
    // A child of the page, not of signGlowFrame, so it stays usable while the outline row is
    // disabled. Picking a colour here is how the user turns an outline on, so moving it into the
    // frame would close that way.
    signBackground = new Pelor::GUI::colorButton(signPageText);
    signBackground->setObjectName(QStringLiteral("signBackground"));
    signBackground->setMinimumSize(45, 20);
    rowOutline->addWidget(signBackground);
    textLayout->addLayout(rowOutline);
    signFontBox = new QFrame(signPageText);
    signFontBox->setObjectName(QStringLiteral("signFontBox"));
    auto* fontLayout = new QVBoxLayout(signFontBox);
    fontLayout->setContentsMargins(0, 0, 0, 0);
    fontLayout->setSpacing(4);
    auto* rowFamily = new QHBoxLayout();
    labelFont = new QLabel(signFontBox);
    labelFont->setObjectName(QStringLiteral("labelFont"));
    rowFamily->addWidget(labelFont);
    signFontFamily = new Pelor::GUI::FontComboBox(signFontBox);
    signFontFamily->setObjectName(QStringLiteral("signFontFamily"));
    rowFamily->addWidget(signFontFamily, 1);
    signFontBold = styleButton(signFontBox, "signFontBold");
    signFontItalic = styleButton(signFontBox, "signFontItalic");
    signFontUnderline = styleButton(signFontBox, "signFontUnderline");
    rowFamily->addWidget(signFontBold);
    rowFamily->addWidget(signFontItalic);
    rowFamily->addWidget(signFontUnderline);
    fontLayout->addLayout(rowFamily);
    signFontSize = new PowerParam(signFontBox);
    signFontSize->setObjectName(QStringLiteral("signFontSize"));
    fontLayout->addWidget(signFontSize);
    signFontStretch = new PelorParam(signFontBox);
    signFontStretch->setObjectName(QStringLiteral("signFontStretch"));
    fontLayout->addWidget(signFontStretch);
    textLayout->addWidget(signFontBox);
    signStacked->addWidget(signPageText);

    signePageImag = new QWidget();
    signePageImag->setObjectName(QStringLiteral("signePageImag"));
    auto* imageLayout = new QVBoxLayout(signePageImag);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->setSpacing(4);
    signImgScale = new PowerParam(signePageImag);
    signImgScale->setObjectName(QStringLiteral("signImgScale"));
    imageLayout->addWidget(signImgScale);
    signImage = new Pelor::GUI::PelorImage(signePageImag);
    signImage->setObjectName(QStringLiteral("signImage"));
    signImage->setMinimumSize(100, 100);
    signImage->setFrameShape(QFrame::Box);
    signImage->setFrameShadow(QFrame::Plain);
    imageLayout->addWidget(signImage, 1);
    signImgGray = new QCheckBox(signePageImag);
    signImgGray->setObjectName(QStringLiteral("signImgGray"));
    imageLayout->addWidget(signImgGray);
    signImgTurn90 = new QWidget(signePageImag);
    signImgTurn90->setObjectName(QStringLiteral("signImgTurn90"));
    auto* rowImgTurn = new QHBoxLayout(signImgTurn90);
    rowImgTurn->setContentsMargins(0, 0, 0, 0);
    label_32 = new QLabel(signImgTurn90);
    label_32->setObjectName(QStringLiteral("label_32"));
    rowImgTurn->addWidget(label_32);
    signImgToL = turnBox(signImgTurn90, rowImgTurn, "signImgToL", "L");
    signImgToR = turnBox(signImgTurn90, rowImgTurn, "signImgToR", "R");
    imageLayout->addWidget(signImgTurn90);
    imageLayout->addStretch(1);
    signStacked->addWidget(signePageImag);
    verticalLayout->addWidget(signStacked);

    auto* rowOpacity = new QHBoxLayout();
    signAlpha = new PelorParam(panel);
    signAlpha->setObjectName(QStringLiteral("signAlpha"));
    rowOpacity->addWidget(signAlpha, 1);
    signBoxTurn90 = new QWidget(panel);
    signBoxTurn90->setObjectName(QStringLiteral("signBoxTurn90"));
    auto* rowBoxTurn = new QHBoxLayout(signBoxTurn90);
    rowBoxTurn->setContentsMargins(0, 0, 0, 0);
    signBoxToL = turnBox(signBoxTurn90, rowBoxTurn, "signBoxToL", "L");
    signBoxToR = turnBox(signBoxTurn90, rowBoxTurn, "signBoxToR", "R");
    rowOpacity->addWidget(signBoxTurn90);
    verticalLayout->addLayout(rowOpacity);

    auto* rowPlace = new QHBoxLayout();
    signLocalBox = new QFrame(panel);
    signLocalBox->setObjectName(QStringLiteral("signLocalBox"));
    gridMove = new QGridLayout(signLocalBox);
    gridMove->setSpacing(0);
    gridMove->setContentsMargins(0, 0, 0, 0);
    // Buttons are laid out row by row: index 5 goes to row 1, column 2 and is named btnMove_6. The
    // placement code speaks of button numbers 1 to 9, which are the index plus one. They are
    // checkable but not exclusive, as a text placement can light two of them.
    for (int i = 0; i < 9; ++i) {
        btnMove[i] = new QToolButton(signLocalBox);
        btnMove[i]->setObjectName(QStringLiteral("btnMove_%1").arg(i + 1));
        btnMove[i]->setCheckable(true);
        btnMove[i]->setMinimumSize(26, 26);
        btnMove[i]->setFocusPolicy(Qt::NoFocus);
        gridMove->addWidget(btnMove[i], i / 3, i % 3);
    }
    rowPlace->addWidget(signLocalBox);
    signBoxIndent = new PelorShiftParam(panel);
    signBoxIndent->setObjectName(QStringLiteral("signBoxIndent"));
    signBoxIndent->setMinimumHeight(80);
    rowPlace->addWidget(signBoxIndent, 1);
    verticalLayout->addLayout(rowPlace);

    lineReset = new QFrame(panel);
    lineReset->setObjectName(QStringLiteral("lineReset"));
    lineReset->setFrameShape(QFrame::HLine);
    lineReset->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(lineReset);
    auto* rowReset = new QHBoxLayout();
    rowReset->addStretch(1);
    btnReset = new QPushButton(panel);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    rowReset->addWidget(btnReset);
    verticalLayout->addLayout(rowReset);

    // Each call puts its second widget right after its first, so the pairs have to stay one
    // unbroken chain: a new control goes in by splitting a pair in two.
    QWidget::setTabOrder(signStacked, signTextEdit);
    QWidget::setTabOrder(signTextEdit, signForeground);
    QWidget::setTabOrder(signForeground, signGlowBox);
    QWidget::setTabOrder(signGlowBox, signBackground);
    QWidget::setTabOrder(signBackground, signFontFamily);
    QWidget::setTabOrder(signFontFamily, signImgToL);
    QWidget::setTabOrder(signImgToL, signImgToR);
    QWidget::setTabOrder(signImgToR, signBoxToL);
    QWidget::setTabOrder(signBoxToL, signBoxToR);
    QWidget::setTabOrder(signBoxToR, btnReset);
    retranslateUi(panel);
}

// Can run again at any time, since it only replaces texts and hints. The items of the type combo
// are not set here; the constructor adds them and Retranslate renames them.
void Ui_PostSignUIClass::retranslateUi(QWidget* panel)
{
    panel->setStatusTip(signText("page_Text Use Text"));
    signIsApply->setText(signText("Use Sign"));
    signStacked->setStatusTip(signText("signColorBox_HINT"));
    signPageText->setStatusTip(signText("signColorBox_HINT"));
    signePageImag->setStatusTip(signText("signImageBox_HINT"));
    signTextEdit->setStatusTip(signText("signTextBody_HINT"));
    signForeground->setStatusTip(signText("signColorText_HINT"));
    signGlowText->setText(signText("Outline"));
    signGlowText->setStatusTip(signText("signColorOutline_HINT"));
    signBackground->setStatusTip(signText("signColorOutline_HINT"));
    signFontBox->setStatusTip(signText("signFontBox_HINT"));
    labelFont->setText(signText("Font"));
    signFontFamily->setStatusTip(signText("signFontName_HINT"));
    signFontBold->setToolTip(signText("Bold Style"));
    signFontBold->setStatusTip(signText("signFontBold_HINT"));
    signFontItalic->setToolTip(signText("Italic Style"));
    signFontItalic->setStatusTip(signText("signFontItalic_HINT"));
    signFontUnderline->setToolTip(signText("Underline"));
    signFontUnderline->setStatusTip(signText("signFontUnderline_HINT"));
    signFontSize->setText(signText("Size", "Font"));
    signFontSize->setStatusTip(signText("signFontSize_HINT"));
    signFontStretch->setText(signText("Stretch, %"));
    signFontStretch->setStatusTip(signText("signFontStretch_HINT"));
    signImgScale->setText(signText("Image Scale", "Font"));
    signImgScale->setStatusTip(signText("signImgScale_HINT"));
    signImage->setStatusTip(signText("signImageBox_HINT"));
    signImgGray->setText(signText("Grayscale"));
    signImgGray->setStatusTip(signText("signImgGrayscale_HINT"));
    label_32->setText(signText("Turn 90"));
    signAlpha->setText(signText("Opacity"));
    signAlpha->setStatusTip(signText("signOpacity_HINT"));
    signLocalBox->setStatusTip(signText("signLocationBox_HINT"));
    btnReset->setText(signText("Reset"));
}

// The order of the steps matters: widgets first, then the fallback texts and the ranges, then the
// connections, and the start state last. The start state is set with programmatic calls, which do
// not fire the clicked and activated signals used here.
PostSignUI::PostSignUI(QWidget* parent)
    : QWidget(parent)
{
    ui_.setupUi(this);
    // The button is hidden but still holds its value: setOptions checks it and getOptions reads
    // it, so a record with underline keeps it through the page.
    ui_.signFontUnderline->hide();
    // The order is a contract: item 0 is the text and item 1 the image, matching the pages of
    // signStacked and the test in isImageType.
    ui_.signTypeCombo->clear();
    ui_.signTypeCombo->addItem(signText("Text"));
    ui_.signTypeCombo->addItem(signText("Image"));
    // The arrows and the font's marks are texts: no style has icons for
    // them, and none is looked for.
    static const char16_t* const arrows[9] = {u"\u2196", u"\u2191", u"\u2197", u"\u2190", u"\u2022",
                                              u"\u2192", u"\u2199", u"\u2193", u"\u2198"};
    for (int i = 0; i < 9; ++i)
        ui_.btnMove[i]->setText(QString::fromUtf16(arrows[i]));
    ui_.signFontBold->setText(QStringLiteral("B"));
    ui_.signFontItalic->setText(QStringLiteral("I"));
    ui_.signFontUnderline->setText(QStringLiteral("U"));
    for (int i = 0; i < 9; ++i)
        Pelor::Style::setButtonShape(ui_.btnMove[i], "None");
    for (QToolButton* b : {ui_.signFontBold, ui_.signFontItalic, ui_.signFontUnderline})
        Pelor::Style::setButtonShape(b, "None");
    ui_.signTextEdit->setMaxLength(200);
    ui_.signTextEdit->setValidator(new SignTextValidator(ui_.signTextEdit));
    // The field is editable so that it can show a family not in the list. NoInsert keeps a typed
    // name from becoming a new item.
    ui_.signFontFamily->setEditable(true);
    ui_.signFontFamily->setInsertPolicy(QComboBox::NoInsert);
    ui_.signFontFamily->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui_.signFontFamily->setMaxVisibleItems(30);
    // Families without any style and those that do not scale smoothly are left out of the list. A
    // record may still name one of them; setOptions then treats it like a family that is not
    // installed.
    for (const QString& family : fonts_.families(QFontDatabase::Any))
        if (!fonts_.styles(family).isEmpty() && fonts_.isSmoothlyScalable(family, QString()))
            ui_.signFontFamily->addItem(family);

    // Built in the language of the moment the first panel is made. Retranslate leaves it alone, so
    // a language change while the panel lives does not alter the fallback text.
    if (!defaultSignText())
        defaultSignText() = std::make_unique<QString>(organizationNameTranslated() + QLatin1Char(' ') +
                                                      productNameTranslated());
    if (!defaultSignFamily())
        defaultSignFamily() = std::make_unique<QString>(
            fonts_.styles(QStringLiteral("Mistral")).isEmpty() ? QStringLiteral("Arial") : QStringLiteral("Mistral"));

    // The ranges the host's tree holds (the reader limits to them), so that
    // what the window shows and paints is what a repeat paints.
    ui_.signFontSize->setRange(4, 200, 100);
    ui_.signFontStretch->setRange(50, 200);
    ui_.signGlowSize->setRange(0, 10);
    ui_.signAlpha->setRange(1, 100);
    ui_.signAlpha->setSuffix(QStringLiteral("%"));
    // The offsets the host's options hold, -110..110 on each axis.
    ui_.signBoxIndent->setRange(0, 110);
    // The text colour takes no alpha, as signAlpha sets the opacity of the signature. The outline
    // colour needs it: once the user has picked a colour there, alpha 0 means no outline.
    ui_.signForeground->setAlphaEnabled(false);
    ui_.signBackground->setAlphaEnabled(true);

    // clicked and activated come from user actions alone, not from setChecked or setCurrentIndex.
    // Code that changes these controls must therefore do the follow-up work itself, as setOptions
    // does with the stacked page.
    connect(ui_.signIsApply, &QCheckBox::clicked, this, &PostSignUI::my_signApplyChanged);
    connect(ui_.signTypeCombo, qOverload<int>(&QComboBox::activated), this, &PostSignUI::my_signApplyChanged);
    connect(ui_.signFontFamily, qOverload<int>(&QComboBox::activated), this, &PostSignUI::my_signFontFamily_activated);
    connect(ui_.signFontBold, &QToolButton::clicked, this, &PostSignUI::my_signFontStyle_clicked);
    connect(ui_.signFontItalic, &QToolButton::clicked, this, &PostSignUI::my_signFontStyle_clicked);
    connect(ui_.signFontUnderline, &QToolButton::clicked, this, &PostSignUI::my_signCommonChanged);
    connect(ui_.signImgGray, &QCheckBox::clicked, this, &PostSignUI::my_signCommonChanged);
    connect(ui_.signFontSize, &PowerParam::valueChanged, this, &PostSignUI::my_signCommonChanged);
    connect(ui_.signFontStretch, qOverload<int>(&PelorParam::valueChanged), this, &PostSignUI::my_signCommonChanged);
    connect(ui_.signGlowBox, &PelorSpinBox::valueChanged, this, &PostSignUI::my_signCommonChanged);
    connect(ui_.signForeground, &Pelor::GUI::colorButton::valueChanged, this, &PostSignUI::my_signCommonChanged);
    connect(ui_.signImgScale, &PowerParam::valueChanged, this, &PostSignUI::my_signCommonChanged);
    connect(ui_.signAlpha, qOverload<int>(&PelorParam::valueChanged), this, &PostSignUI::my_signCommonChanged);
    connect(ui_.signGlowSize, &QSlider::sliderReleased, this, &PostSignUI::my_signCommonChanged);
    // editingFinished comes on Return or when the line loses the focus, so a new text is reported
    // once and not at each keystroke.
    connect(ui_.signTextEdit, &QLineEdit::editingFinished, this, &PostSignUI::my_signCommonChanged);
    connect(ui_.signImage, &Pelor::GUI::PelorImage::imageChanged, this, &PostSignUI::my_signCommonChanged);
    // A picture chosen that does not read is told in the words of the step
    // that would use it: with the signature on, that step tells it in the
    // preview; off, nothing else would.
    connect(ui_.signImage, &Pelor::GUI::PelorImage::chosenPictureUnread, this, [this](const QString& why) {
        if (ui_.signIsApply->isChecked())
            return;
        PelorMessageBox::critical(this, productNameTranslated(),
                                  QCoreApplication::translate("PostArt", "Signature") + QStringLiteral(": ") + why,
                                  QDialogButtonBox::Ok);
    });
    // Must be connected before my_signFontChanged on the same signal. Qt calls slots in the order
    // of connection, and that slot asks outlineShown, which needs to find the flag already set;
    // the other way round, the first colour picked would still be judged by the record's old
    // outline flag.
    connect(ui_.signBackground, &Pelor::GUI::colorButton::valueChanged, this, [this] {
        if (!updating_)
            outlineColourPicked_ = true;
    });
    connect(ui_.signBackground, &Pelor::GUI::colorButton::valueChanged, this, &PostSignUI::my_signFontChanged);
    // Takes its limits from the slider, so it has to follow the slider's setRange above; a new
    // range then needs changing in one place.
    ui_.signGlowBox->setRange(ui_.signGlowSize->minimum(), ui_.signGlowSize->maximum());
    // The two controls drive each other, and the circle ends because QSlider reports only a real
    // change: box 5 moves the slider to 5, the slider hands 5 back, and a second setValue(5) on
    // the slider is silent.
    connect(ui_.signGlowSize, &QSlider::valueChanged, ui_.signGlowBox, &PelorSpinBox::setValue);
    connect(ui_.signGlowBox, &PelorSpinBox::valueChanged, ui_.signGlowSize, &QSlider::setValue);
    ui_.signImgScale->setRange(10, 200, 100);
    ui_.signImgScale->setSuffix(QStringLiteral("%"));

    ui_.signIsApply->setChecked(false);
    ui_.signTypeCombo->setCurrentIndex(0);
    ui_.signStacked->setCurrentIndex(0);
    updateStyleMetrics();

    // A hand-set offset no longer belongs to a named position, so this slot clears the position
    // buttons. Code that moves the pad for a named position has to block its signals, as
    // setPosition does.
    connect(ui_.signBoxIndent, &PelorShiftParam::valueChanged, this, &PostSignUI::OnAlignChanged);
    // Both turn rows are hidden but not idle as storage: signBoxToL and signBoxToR still hold the
    // turn of the placement. The turn of the image is not kept in its boxes but in imageTurn_.
    ui_.signImgTurn90->hide();
    ui_.signBoxTurn90->hide();
    connect(ui_.signBoxToL, &QCheckBox::clicked, this, &PostSignUI::OnLeftClicked);
    connect(ui_.signBoxToR, &QCheckBox::clicked, this, &PostSignUI::OnRightClicked);
    // clicked arrives after the button has toggled, so checked is the new state. The index is
    // passed on as a button number from 1 to 9.
    for (int i = 0; i < 9; ++i)
        connect(ui_.btnMove[i], &QToolButton::clicked, this, [this, i](bool checked) { moveClicked(i + 1, checked); });
    connect(ui_.btnReset, &QPushButton::clicked, this, &PostSignUI::OnBtnResetClicked);
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &PostSignUI::Retranslate);
}

// Drops the shared fallbacks here, while the application still runs, instead of leaving the
// strings to the end of the process. readPreset then uses its fixed texts until a new panel makes
// them again.
PostSignUI::~PostSignUI()
{
    qCDebug(postArtLogCategory, "~PostSignUI() exec");
    defaultSignText().reset();
    defaultSignFamily().reset();
}

bool PostSignUI::isImageType() const
{
    return ui_.signTypeCombo->currentIndex() != 0;
}

// Until the user picks an outline colour, the record's own flag decides, so a record with an
// opaque outline colour but the outline off reads back unchanged. After a pick the alpha decides:
// alpha 128 gives an outline, alpha 0 removes it.
bool PostSignUI::outlineShown() const
{
    return outlineColourPicked_ ? ui_.signBackground->color().alpha() != 0 : shownOutline_;
}

// Starts from a default record, so whatever the caller had in it is overwritten and no old field
// survives.
void PostSignUI::getOptions(PostSignOptions& o) const
{
    o = PostSignOptions();
    o.use = ui_.signIsApply->isChecked();
    o.text = ui_.signTextEdit->text().simplified();
    // Index -1 means the family is not among the items, and its name is then in the edit field
    // alone. Otherwise the item's own name is taken, not what stands in the field.
    const int family = ui_.signFontFamily->currentIndex();
    o.fontFamily = family < 0 ? ui_.signFontFamily->currentText().trimmed() : ui_.signFontFamily->itemText(family);
    o.bold = ui_.signFontBold->isChecked();
    o.italic = ui_.signFontItalic->isChecked();
    o.underline = ui_.signFontUnderline->isChecked();
    o.fontSize = ui_.signFontSize->value();
    o.stretch = ui_.signFontStretch->value();
    o.textColor = ui_.signForeground->color();
    o.outlineColor = ui_.signBackground->color();
    o.outline = outlineShown();
    o.outlineSize = ui_.signGlowSize->value();
    o.useImage = isImageType();
    o.imageScale = ui_.signImgScale->value();
    o.grayscale = ui_.signImgGray->isChecked();
    o.imageTurn = imageTurn_;
    // The logo stands for "no picture": the record keeps the empty location
    // it came with, so a record shown reads back unchanged.
    o.imageUrl = ui_.signImage->pictureUrl() == QStringLiteral("osfile://") + builtInLogoPath() ? QString()
                                                                                  : ui_.signImage->pictureUrl();
    o.opacity = ui_.signAlpha->value();
    const QPointF pad = ui_.signBoxIndent->value();
    // Rounds to the nearest whole number with halves going up: 2.5 gives 3, and -2.5 gives -2,
    // where std::round would give -3.
    o.placement.offsetX = int(std::floor(pad.x() + 0.5));
    o.placement.offsetY = int(std::floor(pad.y() + 0.5));
    // 1 is a turn to the left, 2 to the right and 0 none. If both boxes were checked, the left one
    // would win.
    o.placement.turn = ui_.signBoxToL->isChecked() ? 1 : ui_.signBoxToR->isChecked() ? 2 : 0;
    readPosition(o.placement.side, o.placement.corner);
}

// Shows a record without reporting it. The flag covers the controls that are not blocked, such as
// signImage, whose imageChanged would otherwise end in valueChanged. It has to be cleared on every
// way out, so an early return added here must reset it.
void PostSignUI::setOptions(const PostSignOptions& o)
{
    updating_ = true;
    ui_.signGlowFrame->setEnabled(o.outline);
    shownOutline_ = o.outline;
    outlineColourPicked_ = false;
    ui_.signIsApply->setChecked(o.use);
    // The type must be set before setPosition at the end, which asks isImageType to choose the
    // buttons to light.
    ui_.signTypeCombo->setCurrentIndex(o.useImage ? 1 : 0);
    ui_.signStacked->setCurrentIndex(ui_.signTypeCombo->currentIndex());
    {
        const QSignalBlocker b1(ui_.signTextEdit), b2(ui_.signFontFamily), b3(ui_.signFontBold),
            b4(ui_.signFontItalic), b5(ui_.signFontUnderline), b6(ui_.signFontSize), b7(ui_.signFontStretch),
            b8(ui_.signForeground), b9(ui_.signBackground), b10(ui_.signGlowBox), b11(ui_.signGlowSize),
            b12(ui_.signImgScale), b13(ui_.signImgGray);
        // A text from a preset the block cannot hold is shown cut as the
        // line cuts what passes its 200 characters: what is painted is what
        // the host keeps.
        QString shown = o.text;
        if (!signTextFitsBlock(shown.simplified())) {
            shown = signTextFittingBlock(shown.simplified());
            qCWarning(postArtLogCategory, "signature text cut to the %d characters the host's record holds",
                      int(shown.size()));
        }
        // A text that fits is shown as it came, with its spacing; one that had to be cut has been
        // simplified first.
        ui_.signTextEdit->setText(shown);
        // A family this machine lacks stays in the edit field, so that the
        // record keeps it (the text is then drawn in the font Qt substitutes,
        // as it is without the window).
        const int family = ui_.signFontFamily->findText(o.fontFamily, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ui_.signFontFamily->setCurrentIndex(family);
        // Has to come after setCurrentIndex, because setting index -1 empties the edit field.
        // getOptions finds the name there as long as the index stays -1.
        if (family < 0)
            ui_.signFontFamily->setEditText(o.fontFamily);
        ui_.signFontBold->setChecked(o.bold);
        ui_.signFontItalic->setChecked(o.italic);
        ui_.signFontUnderline->setChecked(o.underline);
        ui_.signFontSize->setValue(o.fontSize);
        ui_.signFontStretch->setValue(int(o.stretch));
        ui_.signForeground->setColor(o.textColor);
        ui_.signBackground->setColor(o.outlineColor);
        // Both outline controls are set by hand: their signals are blocked here, so the link that
        // normally keeps them equal does not run.
        ui_.signGlowBox->setValue(o.outlineSize);
        ui_.signGlowSize->setValue(o.outlineSize);
        // Kept as the style that the next choice of a family puts back on the buttons.
        rememberedBold_ = o.bold;
        rememberedItalic_ = o.italic;
        ui_.signImgScale->setValue(o.imageScale);
        ui_.signImgGray->setChecked(o.grayscale);
        imageTurn_ = o.imageTurn;
    }
    // An empty location shows the built-in logo, which getOptions turns back into an empty one. A
    // picture already shown under the same location is not loaded again.
    if (o.imageUrl.isEmpty())
        ui_.signImage->loadImage(builtInLogoPath());
    else if (o.imageUrl != ui_.signImage->pictureUrl())
        ui_.signImage->loadImage(o.imageUrl);
    {
        const QSignalBlocker b1(ui_.signAlpha), b2(ui_.signBoxIndent), b3(ui_.signBoxToL), b4(ui_.signBoxToR);
        ui_.signAlpha->setValue(int(o.opacity));
        ui_.signBoxIndent->setValue(QPointF(o.placement.offsetX, o.placement.offsetY));
        ui_.signBoxToL->setChecked(o.placement.turn == 1);
        ui_.signBoxToR->setChecked(o.placement.turn == 2);
    }
    // Comes after the pad and the turn boxes on purpose. With a side and a corner it replaces
    // their values by those of that position; with either at 0 it leaves them, and the record's
    // own offsets and turn stand.
    setPosition(o.placement.side, o.placement.corner);
    updating_ = false;
}

// Turns the lit buttons into a side and a corner. The side is 10 top, 20 bottom, 30 left, 40 right
// and 50 centre; corner 3 is the middle of a side, 1 and 2 are its two ends. With no button lit
// both stay 0, which means a free placement given by the pad.
void PostSignUI::readPosition(int& side, int& corner) const
{
    QToolButton* const* b = ui_.btnMove;
    side = 0;
    corner = 0;
    const struct {
        int button, side;
    } edges[] = {{2, 10}, {8, 20}, {4, 30}, {6, 40}, {5, 50}};
    bool edge = false;
    for (const auto& e : edges) {
        if (b[e.button - 1]->isChecked()) {
            side = e.side;
            corner = 3;
            edge = true;
        }
    }
    // An image sits at one button, so a lit corner overrides any edge found above. A text with no
    // edge lit is read by the same table, which counts corners to the top or bottom: button 7
    // alone gives side 20, corner 1.
    if (isImageType() || !edge) {
        const struct {
            int button, side, corner;
        } corners[] = {{1, 10, 1}, {3, 10, 2}, {7, 20, 1}, {9, 20, 2}};
        for (const auto& c : corners) {
            if (b[c.button - 1]->isChecked()) {
                side = c.side;
                corner = c.corner;
            }
        }
        return;
    }
    // Here a text has an edge and perhaps a corner lit, and the edge decides how the corner is
    // numbered. Buttons 4 and 7 give side 30, corner 2, while buttons 8 and 7 give side 20, corner
    // 1. These pairs must agree with the conditions in setPosition, or a position would not read
    // back as it was set.
    if (b[0]->isChecked())
        corner = 1;
    if (b[2]->isChecked())
        corner = 2;
    if (b[6]->isChecked())
        corner = side == 20 ? 1 : side == 30 ? 2 : 0;
    if (b[8]->isChecked())
        corner = side == 40 ? 1 : side == 20 ? 2 : 0;
}

void PostSignUI::setPosition(int side, int corner)
{
    QToolButton* const* b = ui_.btnMove;
    // A text lights its edge together with the corner, to show which edge it runs along; an image
    // lights the edge button only for the middle. Side 30 with corner 2 lights 4 and 7 for a text
    // but 7 alone for an image.
    const bool edge = corner == 3 || !isImageType();
    b[1]->setChecked(side == 10 && edge);
    b[7]->setChecked(side == 20 && edge);
    b[3]->setChecked(side == 30 && edge);
    b[5]->setChecked(side == 40 && edge);
    b[4]->setChecked(side == 50 && edge);
    b[0]->setChecked((side == 10 || side == 30) && corner == 1);
    b[2]->setChecked((side == 10 || side == 40) && corner == 2);
    b[6]->setChecked((side == 20 && corner == 1) || (side == 30 && corner == 2));
    b[8]->setChecked((side == 20 && corner == 2) || (side == 40 && corner == 1));
    // A named position brings its own offsets and turn, worked out by updateSignPlacement. The
    // signals are blocked because a report from the pad would reach OnAlignChanged, which would
    // clear the buttons just lit and emit valueChanged once more.
    if (side != 0 && corner != 0) {
        SignPlacement p;
        p.side = side;
        p.corner = corner;
        updateSignPlacement(p);
        const QSignalBlocker b1(ui_.signBoxIndent), b2(ui_.signBoxToL), b3(ui_.signBoxToR);
        ui_.signBoxIndent->setValue(QPointF(p.offsetX, p.offsetY));
        ui_.signBoxToL->setChecked(p.turn == 1);
        ui_.signBoxToR->setChecked(p.turn == 2);
    }
}

// Works out the new side and corner from the clicked button and the ones still lit, and leaves the
// lighting to setPosition. The toggle Qt has already made on the clicked button is thus corrected
// where needed: clicking the lit centre button leaves it lit.
void PostSignUI::moveClicked(int button, bool checked)
{
    QToolButton* const* b = ui_.btnMove;
    const auto lit = [&](int n) { return b[n - 1]->isChecked(); };
    int side = 0, corner = 0;
    // For an image, or while the signature is off, each button means one fixed place whatever was
    // lit before: button 7 is side 20, corner 1. Reading checked is not needed, as a second click
    // gives the same place.
    if (isImageType() || !ui_.signIsApply->isChecked()) {
        static const int sides[9] = {10, 10, 10, 30, 50, 40, 20, 20, 20};
        static const int corners[9] = {1, 3, 2, 3, 3, 3, 1, 3, 2};
        side = sides[button - 1];
        corner = corners[button - 1];
    } else {
        // A text on the left or right edge stays on a vertical edge when a corner is clicked. With
        // 6 and 9 lit, a click on 7 gives side 30, corner 2, so 4 and 7 light up; with 8 and 9
        // lit, the same click gives side 20, corner 1, so 8 and 7 do. Clicking a lit corner again
        // goes to the middle of the edge.
        const bool onSide = lit(4) || lit(6);
        switch (button) {
        case 1:
            side = onSide ? 30 : 10;
            corner = checked ? 1 : 3;
            break;
        case 3:
            side = onSide ? 40 : 10;
            corner = checked ? 2 : 3;
            break;
        case 7:
            side = onSide ? 30 : 20;
            corner = checked ? (onSide ? 2 : 1) : 3;
            break;
        case 9:
            side = onSide ? 40 : 20;
            corner = checked ? (onSide ? 1 : 2) : 3;
            break;
        case 2:
        case 8:
            side = button == 2 ? 10 : 20;
            // Changing between top and bottom keeps the end the text was at: from 8 and 9, a click
            // on 2 finds 9 lit and gives corner 2, so 2 and 3 light up. Clicking the edge already
            // lit drops the corner instead.
            corner = !checked ? 3 : (lit(1) || lit(7)) ? 1 : (lit(3) || lit(9)) ? 2 : 3;
            break;
        case 4:
            side = 30;
            corner = !checked ? 3 : (lit(1) || lit(3)) ? 1 : (lit(7) || lit(9)) ? 2 : 3;
            break;
        case 6:
            side = 40;
            // The ends are numbered the other way round than on the left: on side 40 corner 2 is
            // the top and 1 the bottom. From 2 and 3, a click here gives corner 2, which keeps 3
            // lit.
            corner = !checked ? 3 : (lit(1) || lit(3)) ? 2 : (lit(7) || lit(9)) ? 1 : 3;
            break;
        default:
            side = 50;
            corner = 3;
            break;
        }
    }
    setPosition(side, corner);
    if (!updating_)
        emit valueChanged();
}

// Serves both the "Use Sign" box and the type combo, and tells them apart by sender() so that the
// page is changed only for the combo. While the signature is off, the position buttons are left as
// they are.
void PostSignUI::my_signApplyChanged()
{
    if (sender() == ui_.signTypeCombo)
        ui_.signStacked->setCurrentIndex(ui_.signTypeCombo->currentIndex());
    if (!ui_.signIsApply->isChecked()) {
        emit valueChanged();
        return;
    }
    // Reading and setting again fits the buttons to the type now chosen. With 4 and 7 lit for a
    // text, a change to the image reads side 20, corner 1 and lights 7 alone; back on the text, 8
    // and 7 light up. A free placement reads as 0 and 0 and keeps its offsets.
    int side = 0, corner = 0;
    readPosition(side, corner);
    setPosition(side, corner);
    my_signFontChanged();
}

void PostSignUI::my_signCommonChanged()
{
    if (!updating_)
        emit valueChanged();
}

void PostSignUI::my_signFontChanged()
{
    if (updating_)
        return;
    // The outline row follows the outline colour only for a text signature in use. In the other
    // cases it keeps its state, and my_signApplyChanged comes through here again when the
    // signature is switched on.
    if (ui_.signIsApply->isChecked() && !isImageType()) {
        const bool outline = outlineShown();
        if (ui_.signGlowFrame->isEnabled() != outline)
            ui_.signGlowFrame->setEnabled(outline);
    }
    emit valueChanged();
}

// Choosing another family puts back the bold and italic last shown by a record or clicked by the
// user. The two buttons are blocked, so the choice is reported once, below.
void PostSignUI::my_signFontFamily_activated(int index)
{
    if (index < 0)
        return;
    {
        const QSignalBlocker b1(ui_.signFontBold), b2(ui_.signFontItalic);
        ui_.signFontBold->setChecked(rememberedBold_);
        ui_.signFontItalic->setChecked(rememberedItalic_);
    }
    if (!updating_)
        emit valueChanged();
}

void PostSignUI::my_signFontStyle_clicked()
{
    rememberedBold_ = ui_.signFontBold->isChecked();
    rememberedItalic_ = ui_.signFontItalic->isChecked();
    if (!updating_)
        emit valueChanged();
}

// Clears the position buttons, so that readPosition gives 0 and 0 and the offsets of the pad count
// by themselves. Used for the pad and, through onTurnClicked, for the turn boxes, since a turn set
// by hand also leaves the named position.
void PostSignUI::OnAlignChanged()
{
    for (QToolButton* b : ui_.btnMove) {
        const QSignalBlocker blocker(b);
        b->setChecked(false);
    }
    if (!signalsBlocked() && !updating_)
        emit valueChanged();
}

// Makes the two boxes exclude each other while still allowing neither: with the right one checked,
// a click on the left gives turn 1; a click on a checked box clears it and gives turn 0. The
// sender test lets it act only within a signal from one of these boxes, so a plain call does
// nothing.
void PostSignUI::onTurnClicked(bool left, bool set)
{
    if (sender() != ui_.signBoxToL && sender() != ui_.signBoxToR)
        return;
    if (set) {
        const QSignalBlocker b1(ui_.signBoxToL), b2(ui_.signBoxToR);
        ui_.signBoxToL->setChecked(left);
        ui_.signBoxToR->setChecked(!left);
    }
    OnAlignChanged();
}

void PostSignUI::OnLeftClicked(bool set)
{
    onTurnClicked(true, set);
}

void PostSignUI::OnRightClicked(bool set)
{
    onTurnClicked(false, set);
}

void PostSignUI::OnBtnResetClicked()
{
    PostSignOptions defaults;
    // The default record needs the offsets and turn of its own position before it is compared,
    // because getOptions reads those from the pad and the boxes. Without this step a page already
    // at its defaults could look changed.
    updateSignPlacement(defaults.placement);
    PostSignOptions current;
    getOptions(current);
    if (defaults == current)
        return;
    setOptions(defaults);
    // setOptions stays silent, so the reset reports itself, and only when something differed from
    // the defaults.
    emit valueChanged();
}

// Items are renamed in place, which keeps the chosen type; clearing and refilling the combo would
// lose it.
void PostSignUI::Retranslate()
{
    ui_.retranslateUi(this);
    ui_.signTypeCombo->setItemText(0, signText("Text"));
    ui_.signTypeCombo->setItemText(1, signText("Image"));
}

// Restores the last picture without any report: the block also holds back chosenPictureUnread, so
// a file that has gone missing raises no message box here. With nothing stored, the picture shown
// stays.
void PostSignUI::readSettings(const Pelor::SettingsGroupRO& parent, const QString& name)
{
    const Pelor::SettingsGroupRO group(parent, name);
    const QString file = group.value(QStringLiteral("signImageFile"), QString()).toString();
    if (!file.isEmpty()) {
        const QSignalBlocker blocker(ui_.signImage);
        ui_.signImage->loadImage(file);
    }
}

void PostSignUI::writeSettings(Pelor::SettingsGroupRW& parent, const QString& name) const
{
    Pelor::SettingsGroupRW group(parent, name);
    // Stores the location as the image widget gives it. The built-in logo is thus written with its
    // own location, not as the empty text that getOptions would make of it.
    group.setValue(QStringLiteral("signImageFile"), ui_.signImage->pictureUrl());
}

// Goes through getOptions, so a preset gets the same simplified text and rounded offsets as the
// record.
void PostSignUI::writePreset(PresetValues& values) const
{
    PostSignOptions o;
    getOptions(o);
    PostSignWritePreset(values, o);
}

// Static, so a preset can be read with no panel at all. The two fixed texts serve when the shared
// fallbacks are null.
void PostSignUI::readPreset(const PresetValues& values, PostSignOptions& options)
{
    PostSignReadPreset(values, options, defaultSignText() ? *defaultSignText() : QStringLiteral("PELOR Sample"),
                       defaultSignFamily() ? *defaultSignFamily() : QStringLiteral("Arial"));
}

// The base class handles the event first, so the sizes are read once the widget has dealt with its
// new style. The constructor calls updateStyleMetrics itself, as no style change need follow it.
bool PostSignUI::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::StyleChange)
        updateStyleMetrics();
    return handled;
}

// The style may ask for larger colour buttons but not for smaller ones than setupUi gave them:
// metrics of 60 and 18 give 60 by 20. A style that does not know these metrics and answers 0
// leaves 45 by 20.
void PostSignUI::updateStyleMetrics()
{
    const int w = style()->pixelMetric(QStyle::PixelMetric(QStyle::PM_CustomBase + 0x18));
    const int h = style()->pixelMetric(QStyle::PixelMetric(QStyle::PM_CustomBase + 0x19));
    for (Pelor::GUI::colorButton* b : {ui_.signForeground, ui_.signBackground})
        b->setMinimumSize(std::max(w, 45), std::max(h, 20));
    // Both branches set the margins and the line's shadow in full, so switching styles back and
    // forth leaves nothing behind from the earlier one.
    const bool modern = Pelor::Style::isModernStyle();
    if (modern)
        ui_.rowGlow->setContentsMargins(0, 2, 0, 1);
    else
        ui_.rowGlow->setContentsMargins(0, 0, 0, 0);
    ui_.lineReset->setFrameShadow(modern ? QFrame::Plain : QFrame::Sunken);
}
