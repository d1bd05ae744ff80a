#include "filter/window/OptionsUI.h"

#include "app/PelorApplication.h"
#include "filter/window/PluginUISupport.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/PelorParam.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Pelor;
using namespace Pelor::WindowSupport;

namespace {

QString optionsText(const char* text) { return QCoreApplication::translate("OptionsUIClass", text); }

QComboBox* comboRow(QGridLayout* grid, int row, const char* labelName, const QString& text, const char* comboName,
                    QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(labelName));
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(comboName));
    combo->setMinimumWidth(116);
    grid->addWidget(label, row, 0);
    grid->addWidget(combo, row, 1);
    return combo;
}

} // namespace

OptionsUI::OptionsUI(QWidget* parent)
    : FileOptionsDialog(parent, 29)
{
    buildForm();
    setWindowTitle(preferencesTitle());
    if (PelorApplication* app = windowApplication())
        app->languageComboFill(langCombo_);
    Style::fillStyleCombo(styleCombo_);
    Style::fillScaleCombo(scaleCombo_);
    shownStyle_ = styleCombo_->currentData().toString();
    shownScale_ = scaleCombo_->currentData().toDouble();

    previewSize_->setRange(kPreviewMin, kPreviewMax);
    previewSize_->setSteps(kPreviewStep);
    workingSize_->setRange(kMegaPixelsMin, kMegaPixelsMax);
    previewSize_->setValue(windowSettingInt(QStringLiteral("PreviewRectSize"), 1000, kPreviewMin, kPreviewMax));
    workingSize_->setValue(windowSettingInt(QStringLiteral("MaxMegaPixels"), 6, kMegaPixelsMin, kMegaPixelsMax));
    chkLivePreview_->setChecked(windowSetting(QStringLiteral("LivePreview"), true).toBool());
    const bool oneToOne = windowSetting(QStringLiteral("InitZoom"), false).toBool();
    btnZoom100_->setChecked(oneToOne);
    btnZoomFit_->setChecked(!oneToOne);

    hintsCombo_->addItem(optionsText("Under Settings Panel"), QStringLiteral("right"));
    hintsCombo_->addItem(optionsText("Under Image Window"), QStringLiteral("left"));
    hintsCombo_->addItem(optionsText("Hide"), QStringLiteral("hide"));
    const int hints = hintsCombo_->findData(windowSetting(QStringLiteral("showHints"), QStringLiteral("right")));
    // The window shows no hints for any other text (an empty one too): so
    // does the list, rather than a place the hints are not in.
    hintsCombo_->setCurrentIndex(hints >= 0 ? hints : hintsCombo_->findData(QStringLiteral("hide")));
    chkLockTopPanel_->setChecked(windowSetting(QStringLiteral("Topbar/LockPanel"), true).toBool());

    connect(btnOk_, &QPushButton::clicked, this, &OptionsUI::on_btnOk_clicked);
    connect(btnCancel_, &QPushButton::clicked, this, &OptionsUI::on_btnCancel_clicked);
    connect(btnReset_, &QPushButton::clicked, this, &OptionsUI::on_btnReset_clicked);
}

OptionsUI::~OptionsUI() = default;

void OptionsUI::buildForm()
{
    setObjectName(QStringLiteral("OptionsUIClass"));
    resize(420, 290);
    setMinimumWidth(420);
    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("optionsMainLayout"));
    main->setSpacing(0);
    main->setContentsMargins(0, 0, 0, 0);
    main->addLayout(buildSettingRows());
    main->addStretch();

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    main->addWidget(line);
    main->addLayout(buildButtonRow());
    addTitleBarMargin(main, 29);
}

QVBoxLayout* OptionsUI::buildSettingRows()
{
    auto* rows = new QVBoxLayout;
    rows->setObjectName(QStringLiteral("verticalLayout"));
    rows->setSpacing(6);
    rows->setContentsMargins(7, 6, 7, 6);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    langCombo_ = comboRow(grid, 0, "langLabel", optionsText("Language"), "langCombo", this);
    scaleCombo_ = comboRow(grid, 1, "scaleLabel", optionsText("Interface Scale"), "scaleCombo", this);
    styleCombo_ = comboRow(grid, 2, "themeLabel", optionsText("Interface Theme"), "styleCombo", this);
    rows->addLayout(grid);
    rows->addWidget(buildZoomRow());

    previewSize_ = new PelorParam(this);
    previewSize_->setObjectName(QStringLiteral("previewSize"));
    previewSize_->setText(optionsText("Preview window size (pixels)"));
    workingSize_ = new PelorParam(this);
    workingSize_->setObjectName(QStringLiteral("workingSize"));
    workingSize_->setText(optionsText("Processing size limit (megapixels)"));
    rows->addWidget(previewSize_);
    rows->addWidget(workingSize_);
    rows->addLayout(buildHintsRow());

    chkLivePreview_ = new QCheckBox(optionsText("Animated Processing"), this);
    chkLivePreview_->setObjectName(QStringLiteral("chkLivePreview"));
    chkLockTopPanel_ = new QCheckBox(optionsText("Lock the Control Panel"), this);
    chkLockTopPanel_->setObjectName(QStringLiteral("chkLockTopPanel"));
    rows->addWidget(chkLivePreview_);
    rows->addWidget(chkLockTopPanel_);
    return rows;
}

QWidget* OptionsUI::buildZoomRow()
{
    auto* zoomRow = new QWidget(this);
    zoomRow->setObjectName(QStringLiteral("widget_2"));
    auto* zoom = new QHBoxLayout(zoomRow);
    zoom->setSpacing(6);
    zoom->setContentsMargins(0, 0, 0, 0);
    auto* zoomLabel = new QLabel(optionsText("Initial Scale"), zoomRow);
    zoomLabel->setObjectName(QStringLiteral("labelZoom"));
    btnZoomFit_ = new QRadioButton(optionsText("Fit to view"), zoomRow);
    btnZoomFit_->setObjectName(QStringLiteral("btnZoomFit"));
    btnZoomFit_->setChecked(true);
    btnZoom100_ = new QRadioButton(optionsText("100%"), zoomRow);
    btnZoom100_->setObjectName(QStringLiteral("btnZoom100"));
    zoom->addWidget(zoomLabel);
    zoom->addStretch();
    zoom->addWidget(btnZoomFit_);
    zoom->addWidget(btnZoom100_);
    return zoomRow;
}

QHBoxLayout* OptionsUI::buildHintsRow()
{
    auto* hintsRow = new QHBoxLayout;
    hintsRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    auto* hintsLabel = new QLabel(optionsText("Hints Panel"), this);
    hintsLabel->setObjectName(QStringLiteral("label"));
    hintsCombo_ = new QComboBox(this);
    hintsCombo_->setObjectName(QStringLiteral("hintsCombo"));
    hintsCombo_->setMinimumWidth(116);
    hintsRow->addWidget(hintsLabel);
    hintsRow->addStretch();
    hintsRow->addWidget(hintsCombo_);
    return hintsRow;
}

QHBoxLayout* OptionsUI::buildButtonRow()
{
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("hboxLayout"));
    buttons->setSpacing(6);
    buttons->setContentsMargins(7, 6, 7, 6);
    btnReset_ = new QPushButton(optionsText("Default"), this);
    btnReset_->setObjectName(QStringLiteral("btnReset"));
    btnOk_ = new QPushButton(optionsText("OK"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setDefault(true);
    btnCancel_ = new QPushButton(optionsText("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnReset_);
    buttons->addStretch();
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel_);
    return buttons;
}

void OptionsUI::on_btnOk_clicked()
{
    if (PelorApplication* app = windowApplication())
        app->switchLanguage(langCombo_->currentData().toString());
    const QString style = styleCombo_->currentData().toString();
    const double scale = scaleCombo_->currentData().toDouble();
    storeWindowSetting(QStringLiteral("Style"), style);
    storeWindowSetting(QStringLiteral("UIScale"), scale);
    styleApplied_ = false;
    if (style != shownStyle_ || scale != shownScale_) {
        if (QStyle* s = Style::createStyle(style)) {
            Style::applyStyle(s, scale);
            styleApplied_ = true;
        }
    }
    storeWindowSetting(QStringLiteral("PreviewRectSize"), previewSize_->value());
    storeWindowSetting(QStringLiteral("MaxMegaPixels"), workingSize_->value());
    storeWindowSetting(QStringLiteral("LivePreview"), chkLivePreview_->isChecked());
    storeWindowSetting(QStringLiteral("InitZoom"), btnZoom100_->isChecked());
    storeWindowSetting(QStringLiteral("showHints"), hintsCombo_->currentData());
    storeWindowSetting(QStringLiteral("Topbar/LockPanel"), chkLockTopPanel_->isChecked());
    accept();
}

void OptionsUI::on_btnCancel_clicked()
{
    reject();
}

void OptionsUI::on_btnReset_clicked()
{
    const int style = styleCombo_->findData(Style::defaultStyleName());
    if (style >= 0)
        styleCombo_->setCurrentIndex(style);
    scaleCombo_->setCurrentIndex(0);
    previewSize_->setValue(1000);
    workingSize_->setValue(6);
    chkLivePreview_->setChecked(true);
    btnZoomFit_->setChecked(true);
    hintsCombo_->setCurrentIndex(hintsCombo_->findData(QStringLiteral("right")));
    chkLockTopPanel_->setChecked(true);
}
