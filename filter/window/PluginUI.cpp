// The painting window: construction, destruction, texts, colours, the hint
// panes and the parameter exchange with the host bridge.

#include "filter/window/PluginUI.h"

#include "app/PelorApplication.h"
#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "app/ProductInfo.h"
#include "app/VisibleText.h"
#include "filter/brushes/EyeDropTool.h"
#include "dataview/ImageWindow.h"
#include "dataview/MoveTool.h"
#include "dataview/Navigator.h"
#include "dataview/PreviewRectTool.h"
#include "dataview/ZoomTool.h"
#include "dataview/gpu/FastViewport.h"
#include "document/ui/EvalProgressBar.h"
#include "filter/postart/library/LibraryImage.h"
#include "filter/postart/panels/PostFrameUI.h"
#include "filter/postart/panels/PostSignUI.h"
#include "filter/postart/panels/PostSurfUI.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterUI.h"
#include "filter/styles/gouache/GouacheUI.h"
#include "filter/styles/linocut/LinotypeUI.h"
#include "filter/styles/oil/OilstrUI.h"
#include "filter/styles/pastel/PastelUI.h"
#include "filter/styles/pen/OutlineUI.h"
#include "filter/styles/points/PointsUI.h"
#include "filter/styles/stencil/StencilUI.h"
#include "filter/styles/watercolour/WatercolorUI.h"
#include "filter/window/ActionSet.h"
#include "filter/window/CalcThread.h"
#include "filter/window/DataUtils.h"
#include "filter/window/FilterPreviewThread.h"
#include "filter/window/Hotkeys.h"
#include "filter/window/PanelScrollArea.h"
#include "filter/window/PluginHost.h"
#include "filter/window/PluginUIBrushes.h"
#include "filter/window/PluginUISupport.h"
#include "filter/window/PostArtPage.h"
#include "filter/window/StyleCompare.h"
#include "gui/PelorMessageBox.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/ColorDialog.h"
#include "gui/widgets/PelorComboBox.h"
#include "filter/window/News.h"
#include "gui/widgets/PelorStyledPushBTab.h"
#include "gui/widgets/RollupBar.h"
#include "gui/widgets/RollupBox.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFileInfo>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QHBoxLayout>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <initializer_list>

using namespace Pelor;
using namespace Pelor::Filter;
using namespace Pelor::WindowSupport;

namespace {

const char* const kTabHints[kStyleCount] = {"Oilstr_HINT",     "comics_HINT",  "outlines_HINT",
                                            "linotype_HINT",   "watercolor_HINT", "pastel_HINT",
                                            "gouache_HINT",    "points_HINT",  "stencil_HINT"};
const char* const kComboTexts[kStyleCount] = {"Oil",        "Comics", "Pen & Ink", "Linocut", "Watercolor",
                                              "Pastel",     "Gouache", "Points",   "Stencil"};
// The modes in the style combo's order.
const int kComboOrder[kStyleCount] = {StyleOil,    StyleWatercolor, StyleGouache, StyleComics, StylePenInk,
                                      StyleLinocut, StyleStencil,   StylePastel,  StylePoints};

} // namespace

// ---------------------------------------------------------------------------
// Construction

PluginUI::PluginUI(QWidget* parent, PluginHost* host, int16_t* result)
    : QMainWindow(parent)
    , data_(std::make_unique<DataUtils>())
    , previewTool_(std::make_unique<DataView::PreviewRectTool>())
    , handTool_(std::make_unique<DataView::MoveTool>())
    , zoomTool_(std::make_unique<DataView::ZoomTool>())
    , eyeDropper_(std::make_unique<EyeDropTool>())
    , host_(host)
    , result_(result)
    , calcThread_(std::make_unique<CalcThread>(data_.get()))
{
    qWarning("PU.1+\n");
    currentPreset_.fill(-1);
    ui_.setupUi(this);
    GUI::installColorDialog();
    // The window's icon is the application's (its icon set at every size).
    qWarning("PU.2\n");
    setupTopBar();
    setupFrames();
    qWarning("PU.3\n");
    setButtonIcons(ui_);
    qWarning("PU.4\n");
    setupActions();
    setupThreads();
    registerHotkeys();
    qWarning("PU.4\n");
    connectOptionPanels();
    qWarning("PU.7\n");
    setupTabs();
    setupStyleCombo();
    setupTools();
    connectUndoRedo();
    qWarning("PU.8\n");
    setupPostArt();
    qWarning("PU.9\n");
    loadTextureLibrary();
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        ui_.postArtPanel->readSettings(app->settingsGroup(QString()), QString());
    qWarning("PU.11\n");
    setupPresets();
    qWarning("PU.13\n");
    qWarning("PU.14\n");

    // The result code and the host document.
    *result_ = -128;
    if (host_) {
        imageSize_ = host_->imageSize();
        documentTitle_ = QFileInfo(host_->documentTitle()).fileName();
    }
    if (documentTitle_.isEmpty())
        documentTitle_ = QStringLiteral("NoName");
    qWarning("PU.15\n");
    connectViews();
    qWarning("PU.17\n");

    applyHintsPlacement();
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    setLang(app ? app->currentLanguage() : QStringLiteral("en"));
    if (app)
        connect(app, &PelorApplication::languageChanged, this, &PluginUI::setLang);
    applyPalette();
    QCoreApplication::instance()->installEventFilter(this);
    writeWidgetRects(this);
    qWarning("PU.18-\n");
}

// Window geometry and the top bar.
// The window's stored geometry, and the top bar, collapsible unless it is
// locked.
void PluginUI::setupTopBar()
{
    if (windowSetting(QStringLiteral("geometry")).isValid())
        restoreGeometry(windowSetting(QStringLiteral("geometry")).toByteArray());
    Style::setButtonShape(ui_.serviceTopPanel, "TopBar");
    QApplication::style()->unpolish(ui_.serviceTopPanel);
    QApplication::style()->polish(ui_.serviceTopPanel);
    const bool locked = windowSetting(QStringLiteral("Topbar/LockPanel"), true).toBool();
    const bool expanded = windowSetting(QStringLiteral("Topbar/isExpanded"), true).toBool();
    ui_.topRollup->setSide(4);
    ui_.topRollup->setExternalButtons(ui_.btnTopbarMini, ui_.btnTopbarMaxi);
    ui_.topRollup->setWidget(ui_.serviceTopPanel);
    ui_.topRollup->setCollapsible(!locked);
    ui_.topRollup->setExpanded(locked || expanded);
}

// The navigator's box, the separator lines and the frameless hint texts.
void PluginUI::setupFrames()
{
    ui_.mainNavigator->SetCaptionVisible(false);
    ui_.boxNavigator->container()->setContentsMargins(0, 6, 0, 3);
    ui_.boxNavigator->setText(QCoreApplication::translate("Pelor::DataView::Navigator", "Navigator"));
    ui_.boxNavigator->doExpand(windowSetting(QStringLiteral("boxNavgExpanded"), true).toBool(), false);

    // Lines and frames.
    for (QFrame* f : {ui_.line, ui_.maskLine, ui_.line_2, ui_.line_bottom, ui_.line_left_bottom, ui_.topLine})
        Style::makeSeparatorLine(f, true);
    ui_.tabWidget->setUsesScrollButtons(false);
    Style::setButtonShape(ui_.tabWidget, "BorderNone");
    for (QTextEdit* t : {ui_.PLtextInfo, ui_.PLtextInfo2}) {
        t->setFrameShape(QFrame::NoFrame);
        t->setFrameShadow(QFrame::Plain);
    }
}

// Actions and their buttons. The menu bar is the window's own on Linux.
void PluginUI::setupActions()
{
    actions_ = new TCanvoraActionSet(this);
    actions_->runAction()->setCheckable(true);
    bindActionToButton(actions_->productPageAction(), ui_.btnLink);
    bindActionToButton(actions_->saveAction(), ui_.btnOK, this, SLOT(saveChanges()));
    bindActionToButton(actions_->runAction(), ui_.btnRun, this, SLOT(runFilter()));
    bindActionToButton(actions_->aboutAction(), ui_.btnInfo);
    bindActionToButton(actions_->helpAction(), ui_.btnHelp);
    bindActionToButton(actions_->preferencesAction(), ui_.btnOption, this, SLOT(showOption()));
    setMenuBar(actions_->menuBar());
    for (QToolButton* b : {ui_.btnFileLoad, ui_.btnFileSave, ui_.btnPrint, ui_.btnBatch})
        b->hide();

    // The news: a bell before the About button, lit while unread items exist.
    news_ = new GUI::Notifications(this);
    newsButton_ = new GUI::NewsButton(ui_.btnInfo->parentWidget(), ui_.btnInfo->iconSize());
    ui_.rightButtonsLayout->insertWidget(ui_.rightButtonsLayout->indexOf(ui_.btnInfo), newsButton_);
    newsButton_->setVisible(GUI::Notifications::newsFeedUrl().isValid());
    connect(news_, &GUI::Notifications::stateChanged, newsButton_, &GUI::NewsButton::setState);
    connect(newsButton_, &QToolButton::pressed, this, &PluginUI::onNotificationsPressed);
    actions_->saveAction()->setEnabled(true);
    actions_->runAction()->setEnabled(true);
    ui_.btnSaveOutlines->setEnabled(false);
}

// The Before and After buttons, the run's progress bar and its cancel
// (Escape), the threads and the host's loader.
void PluginUI::setupThreads()
{
    viewButtons_ = new QButtonGroup(this);
    viewButtons_->setExclusive(true);
    viewButtons_->addButton(ui_.btnBefore);
    viewButtons_->addButton(ui_.btnAfter);
    connect(ui_.btnBefore, &QPushButton::clicked, this, &PluginUI::setBefore);
    connect(ui_.btnAfter, &QPushButton::clicked, this, &PluginUI::setAfter);
    progressBar_ = new Document::EvalProgressBar(&calcThread_->progress, ui_.mainView);
    connect(progressBar_, &Document::EvalProgressBar::Canceled, this, &PluginUI::exitCancel);
    connect(actions_->cancelAction(), &QAction::triggered, this, &PluginUI::exitCancel);
    escapeAction_ = new QAction(this);
    escapeAction_->setShortcut(QKeySequence(Qt::Key_Escape));
    escapeAction_->setShortcutContext(Qt::WindowShortcut);
    escapeAction_->setEnabled(false);
    addAction(escapeAction_);
    connect(escapeAction_, &QAction::triggered, this, &PluginUI::exitCancel);
    connect(calcThread_.get(), &CalcThread::setAfter, this, &PluginUI::setAfter);
    previewThread_ = new FilterPreviewThread(this);
    previewThread_->owner = data_.get();
    previewThread_->postEngine = &ui_.postArtPanel->previewEngine();
    connect(previewThread_, &QThread::finished, this, &PluginUI::previewFinishEvent);
    if (host_) {
        loader_ = host_->createLoader(this);
        connect(loader_, &QThread::finished, this, &PluginUI::hostLoadFinishEvent);
    }
}

// The style panels' option edits, the colour buttons and the eye dropper.
void PluginUI::connectOptionPanels()
{
    for (int m = 0; m < kStyleCount; ++m)
        connect(ui_.stylePanel(m), SIGNAL(valueChanged()), this, SLOT(my_optionValueChanged()));
    for (GUI::colorButton* b : {ui_.panelOutline->foreButton(), ui_.panelOutline->backButton(),
                                ui_.panelLinotype->foreButton(), ui_.panelLinotype->backButton(),
                                ui_.panelStencil->paintButton(), ui_.panelStencil->backgroundButton()}) {
        b->setDialogMode(1);
        connect(b, &QAbstractButton::clicked, this, [this] { clickedColorButton(nullptr); });
        connect(b, &GUI::colorButton::mouseDblClickEvent, this, &PluginUI::unsetTempEyeDropper);
    }
    connect(eyeDropper_.get(), &EyeDropTool::colorSelected, this, &PluginUI::colorSelected);
}

// Tabs: the current style's page as tab 0, the post-processing page after it.
void PluginUI::setupTabs()
{
    for (int m = 1; m < kStyleCount; ++m)
        ui_.tabWidget->removeTab(ui_.tabWidget->indexOf(ui_.stylePage(m)));
    ui_.tabWidget->setTabText(0, QCoreApplication::translate("PluginUIClass", "Painting"));
    ui_.tabWidget->setStatusTip(QCoreApplication::translate("PluginUI", "Oilstr_HINT"));
    ui_.stackedParams->setCurrentIndex(0);
    ui_.tabWidget->setCurrentIndex(0);
    ui_.tabWidget->setEnabled(true);
    // Every page's panel scrolls inside its page, so that where the column
    // is short the tabs give up height to the hint pane (keepHintsInSight)
    // and the options stay in reach. The tabs take the height of the page
    // they show, and leave the rest of the column to the hint pane.
    // A scrolled page moves its options on the screen: where a test reads
    // the widgets' rectangles, they are written anew.
    const auto scrollInPage = [this](QWidget* panel) {
        if (PanelScrollArea* area = PanelScrollArea::wrap(panel))
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &PluginUI::scheduleWidgetRects);
    };
    for (int m = 0; m < kStyleCount; ++m)
        scrollInPage(ui_.stylePanel(m));
    for (QWidget* panel : std::initializer_list<QWidget*>{ui_.postArtPanel->signPanel(), ui_.postArtPanel->surfPanel(),
                                                          ui_.postArtPanel->framePanel()})
        scrollInPage(panel);
    connect(ui_.scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &PluginUI::scheduleWidgetRects);
    sizeTabsByShownPage(ui_.tabWidget);
    sizeTabsByShownPage(ui_.postArtPanel->tabs());
    connect(ui_.tabWidget, &QTabWidget::currentChanged, this, &PluginUI::keepHintsInSight);
}

// The style combo, by mode.
void PluginUI::setupStyleCombo()
{
    ui_.modeCombo->clear();
    for (int m : kComboOrder)
        ui_.modeCombo->addItem(QIcon(), QString(), m);
    ui_.modeCombo->setCurrentIndex(ui_.modeCombo->findData(mode_));
    connect(ui_.modeCombo, qOverload<int>(&QComboBox::activated), this, &PluginUI::my_modeCombo_activated);
}

// The tool buttons by number (1 to 10), the brushes and the preview
// rectangle.
void PluginUI::setupTools()
{
    const QToolButton* const toolButtons[] = {ui_.btnMoveTool, ui_.btnLinePen,  ui_.btnLineDrop,  ui_.btnSmudge,
                                              ui_.btnBlurPen,  ui_.btnHistory,  ui_.btnColorFore, ui_.btnColorBack,
                                              ui_.btnHandTool, ui_.btnZoomTool};
    for (int t = 1; t <= 10; ++t) {
        auto* b = const_cast<QToolButton*>(toolButtons[t - 1]);
        tools_.insert(t, b);
        connect(b, &QToolButton::clicked, this, &PluginUI::clickToolBtn);
    }
    buildBrushes();
    previewTool_->SetMaskUnderPreview(true);
    previewTool_->SetEnabled(false, false);
    connect(previewTool_.get(), &DataView::PreviewRectTool::effectRectChanged, this, &PluginUI::my_effectRectChanged);
}

// Undo and redo.
void PluginUI::connectUndoRedo()
{
    ui_.btnShowStroke->setChecked(false);
    checkUndoRedo();
    connect(data_.get(), &DataUtils::UndoRedoChanged, this, &PluginUI::checkUndoRedo, Qt::QueuedConnection);
    connect(ui_.btnUndo, &QToolButton::clicked, this, &PluginUI::undo);
    connect(ui_.btnRedo, &QToolButton::clicked, this, &PluginUI::redo);
}

// Post-processing: the page's filter works on the painting and writes
// the result the After view shows.
void PluginUI::setupPostArt()
{
    ui_.postArtPanel->setEnabled(true);
    ui_.postArtPanel->filter().setImage(&data_->workingResult, &data_->resultPyramid);
    connect(ui_.postArtPanel, &PostArtPage::valueChanged, this, &PluginUI::my_postArtValueChanged);
    // Where a test drives the window, the rectangles of a tab's widgets are
    // written once the tab shows.
    const auto tabShown = [this] { QTimer::singleShot(0, this, [this] { writeWidgetRects(this); }); };
    connect(ui_.tabWidget, &QTabWidget::currentChanged, this, tabShown);
    connect(ui_.postArtPanel->tabs(), &QTabWidget::currentChanged, this, tabShown);
    // The hint pane tells what a tab brings up at once, not the hint of the
    // widget the pointer was over before: the Painting tab its style, the
    // Decoration tab and each of its pages their own.
    for (QTabWidget* tabs : {ui_.tabWidget, ui_.postArtPanel->tabs()})
        connect(tabs, &QTabWidget::currentChanged, this, [this, tabs](int index) { showHintOf(tabHintWidget(tabs, index)); });
    // A view fitted by the window fits again when the window changes size,
    // until the user zooms.
    connect(ui_.mainView, &DataView::ImageWindow::ImageZoomed, this, &PluginUI::viewZoomed);
    connect(ui_.mainView, &DataView::ImageWindow::ViewportSized, this, &PluginUI::viewSized);
    // The Frame check box changes the hint of the frame page: the pane shows
    // the new one where the pointer is over it.
    connect(ui_.postArtPanel->framePanel(), &PostFrameUI::useHintChanged, this, &PluginUI::showHintUnderPointer);
}

// Every panel shows its defaults; then the preset lists are read and the
// style the window last showed comes up.
void PluginUI::setupPresets()
{
    ui_.comboPresets->setInsertPolicy(QComboBox::NoInsert);
    ui_.comboPresets->setDuplicatesEnabled(true);
    factoryCount_.fill(2);
    for (int m = 0; m < kStyleCount; ++m)
        applyPresetValues(m, newPresetRecord());
    loadStylePresets(-1);
    int initial = windowSetting(QStringLiteral("InitStyle"), 0).toInt();
    if (initial < 0 || initial >= kStyleCount)
        initial = 0;
    ui_.modeCombo->setCurrentIndex(ui_.modeCombo->findData(initial));
    // Straight to the style: the panels show no style's options yet, so the
    // stored edit of the style the window's state starts on (the first) is
    // not one to take from them, as a switch takes the edit it leaves.
    switchStyle(initial);
    connect(ui_.comboPresets, qOverload<int>(&QComboBox::activated), this, &PluginUI::my_comboPresets_changed);
    connect(ui_.resetParam, &QPushButton::clicked, this, &PluginUI::my_resetParam_clicked);
    connect(ui_.comboPresets, qOverload<int>(&QComboBox::highlighted), this, &PluginUI::my_comboPresets_highlighted);
    connect(ui_.comboPresets, &PelorComboBox::popupHided, this, &PluginUI::my_comboPresets_popupHided);
    connect(ui_.savePreset, &QPushButton::clicked, this, &PluginUI::my_savePreset_clicked);
    connect(ui_.deletePreset, &QPushButton::clicked, this, &PluginUI::my_deletePreset_clicked);
    connect(ui_.btnLoadPresets, &QToolButton::clicked, this, &PluginUI::my_btnLoadPresets_clicked);
    connect(ui_.btnSavePresets, &QToolButton::clicked, this, &PluginUI::my_btnSavePresets_clicked);
}

// Views: the source below the result, in the main view and the navigator.
void PluginUI::connectViews()
{
    for (GPU::FastViewport* v : {ui_.mainView->MainViewport(), ui_.mainNavigator->Viewport()}) {
        if (!v)
            continue;
        v->ConnectSource(&data_->sourcePyramid, DPoint(), 0);
        v->ConnectSource(&data_->resultPyramid, DPoint(), 0);
        v->SetSourceVisible(&data_->sourcePyramid, true);
    }
    ui_.mainView->SetNavigator(ui_.mainNavigator);
}

void PluginUI::registerHotkeys()
{
    clearHotkeys();
    registerHotkey(hotkeyFromAction(actions_->helpAction(), ui_.btnHelp, "Help"));
    registerHotkey(hotkeyFromAction(actions_->aboutAction(), ui_.btnInfo, "About"));
    registerHotkey(hotkeyFromAction(actions_->saveAction(), ui_.btnOK, "Save Image"));
    registerHotkey(hotkeyFromAction(actions_->runAction(), ui_.btnRun, "Run"));
    registerHotkey(hotkeyWithSlot(this, SLOT(zoomIn()), "Zoom In",
                                  {QKeySequence(Qt::Key_Plus), QKeySequence(int(Qt::CTRL) | Qt::Key_Plus),
                                   QKeySequence(Qt::Key_Equal), QKeySequence(int(Qt::CTRL) | Qt::Key_Equal)}));
    registerHotkey(hotkeyWithSlot(this, SLOT(zoomOut()), "Zoom Out",
                                  {QKeySequence(Qt::Key_Minus), QKeySequence(int(Qt::CTRL) | Qt::Key_Minus),
                                   QKeySequence(Qt::Key_Underscore), QKeySequence(int(Qt::CTRL) | Qt::Key_Underscore)}));
    registerHotkey(hotkeyWithKey(ui_.btnUndo, "Undo", QKeySequence(int(Qt::CTRL) | Qt::Key_Z)));
    registerHotkey(hotkeyWithKey(ui_.btnRedo, "Redo", QKeySequence(int(Qt::CTRL) | Qt::Key_Y)));
    registerHotkey(hotkeyWithKey(ui_.btnHandTool, "Hand", QKeySequence(Qt::Key_H)));
    registerHotkey(hotkeyWithKey(ui_.btnZoomTool, "Zoom", QKeySequence(Qt::Key_Z)));
    applyHotkeys(this);
}

void PluginUI::loadTextureLibrary()
{
    const QString archive = textureLibraryArchivePath();
    if (ui_.postArtPanel->openTextureLibrary(archive))
        return;
    qWarning("PU: the texture library %s does not open\n", qUtf8Printable(visibleText(archive)));
    PelorMessageBox::critical(this, windowTitleText(false),
                              QCoreApplication::translate("PluginUI", "Error opening texture library"),
                              QDialogButtonBox::Ok);
}

// ---------------------------------------------------------------------------
// Destruction

PluginUI::~PluginUI()
{
    qWarning("PU.!1\n");
    QCoreApplication::instance()->removeEventFilter(this);
    // The preset lists and each style's screen state first, while the panels
    // and the presets combo still show them.
    saveStylePresets(-1);
    // What the painting threads signal while they are stopped reaches the
    // window no more: a live picture taken during the wait below would
    // otherwise show the After view and start a run in a window that is
    // going. (The loader's end still sets the cancellation code.)
    disconnect(calcThread_.get(), nullptr, this, nullptr);
    disconnect(previewThread_, nullptr, this, nullptr);
    disconnectThumbnailJob();
    stopPresetRendering();
    // Stopped batches may still paint: their items borrow the Decoration
    // page's texture library, so they end first.
    while (!thumbJob_.waitForDone(10))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The lists are stored: the shown one and the combo go before the
    // threads are waited for (the combo quietly, its slots would edit them).
    presets_[size_t(mode_)].clear();
    {
        const QSignalBlocker blocker(ui_.comboPresets);
        ui_.comboPresets->clear();
    }
    if (previewThread_->isRunning())
        stopThread(*previewThread_, previewThread_->progress);
    if (calcThread_->isRunning())
        stopThread(*calcThread_, calcThread_->progress);
    if (loader_ && loader_->isRunning())
        stopThread(*loader_, loader_->progress());
    storeWindowSetting(QStringLiteral("geometry"), saveGeometry());
    storeWindowSetting(QStringLiteral("Topbar/isExpanded"), ui_.topRollup->isExpanded());
    storeWindowSetting(QStringLiteral("boxNavgExpanded"), ui_.boxNavigator->isExpanded());
    // The style the host opened on, not applied, is the host's.
    if (hostMode_ < 0 || *result_ == 0)
        storeWindowSetting(QStringLiteral("InitStyle"), mode_);
    ui_.mainView->SetTool(nullptr);
    releaseBrushesPostFilter();
    disconnect(ui_.postArtPanel, nullptr, this, nullptr);
    ui_.postArtPanel->filter().resetOptions();
    storeDecorationSettings();
    for (GPU::FastViewport* v : {ui_.mainView->MainViewport(), ui_.mainNavigator->Viewport()})
        if (v)
            v->DisconnectAll();
    clearHotkeys();
    qWarning("PU.!2\n");
}

void PluginUI::stopThread(QThread& thread, DataStorage::ProgressData& progress)
{
    progress.setCanceled(true);
    while (!thread.wait(10))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool PluginUI::imageLoaded() const
{
    return !data_->sourcePyramid.isEmpty();
}

// ---------------------------------------------------------------------------
// Texts

void PluginUI::setButtonTexts(QAbstractButton* button, int kind)
{
    if (!button)
        return;
    const struct {
        const char* tip;
        const char* hint;
    } kinds[] = {
        {"", ""},
        {"Load image from file", "LoadImage_HINT"},
        {"Save result image into file", "SaveImage_HINT"},
        {"Print result image on printer", "Print_HINT"},
        {"Help", "Help_HINT"},
        {"About the program", "Info_HINT"},
        {"Apply the result to the image", "Apply_HINT"},
        {"Preferences", "BTN_OPTION_HINT"},
        {"Run", "Run_HINT"},
        {"Cancel the result", "Cancel_HINT"},
        {"Undo", "BTN_UNDO_HINT"},
        {"Redo", "BTN_REDO_HINT"},
        {nullptr, ""},
        {"Batch processing", "BTN_BATCH_HINT"},
        {"Share", "BTN_SHARE_HINT"},
    };
    button->setText(QString());
    QString tip, hint;
    if (kind >= 0 && kind < int(std::size(kinds))) {
        const auto& k = kinds[kind];
        tip = kind == 12 ? QCoreApplication::translate("MacMenu", "%1 home page...").arg(productNameTranslated())
              : *k.tip   ? QCoreApplication::translate("CommonText", k.tip)
                         : QString();
        hint = *k.hint ? QCoreApplication::translate("CommonText", k.hint) : QString();
    }
    // A tool button with a default action shows the action's tips and takes
    // them again at every change of the action: the tips go to the action
    // (a change of its tool tip alone would put its old status tip back on
    // the button).
    auto* tool = qobject_cast<QToolButton*>(button);
    if (QAction* action = tool ? tool->defaultAction() : nullptr) {
        action->setStatusTip(hint);
        action->setToolTip(tip);
    }
    button->setToolTip(tip);
    button->setStatusTip(hint);
}

QString PluginUI::hintHtml(QString text) const
{
    const bool light = QApplication::style() && QApplication::style()->objectName() == QLatin1String("ModernLightShadow");
    return text.replace(QStringLiteral("<FONT COLOR=\"#18115A\">"),
                        light ? QStringLiteral("<FONT COLOR=\"black\">") : QStringLiteral("<FONT COLOR=\"white\">"));
}

void PluginUI::setHints(const QString& html)
{
    // The same hint again (the pointer over the same tab, a widget and the
    // one it lies in) is not laid out anew, nor scrolled back to its top.
    if (html == hintShown_)
        return;
    hintShown_ = html;
    ui_.PLtextInfo->setHtml(html);
    ui_.PLtextInfo2->setHtml(html);
}

QWidget* PluginUI::tabHintWidget(QTabWidget* tabs, int index) const
{
    // The Painting tab tells the style (the tab widget's own hint), the
    // Decoration tab its own; a page of the Decoration tab its hint, or its
    // panel's (the first widget in it with one).
    if (tabs == ui_.tabWidget)
        return tabs->widget(index) == ui_.pagePostArt ? static_cast<QWidget*>(ui_.postArtPanel) : ui_.tabWidget;
    QWidget* page = tabs->widget(index);
    if (page && page->statusTip().isEmpty())
        for (QWidget* inside : page->findChildren<QWidget*>())
            if (!inside->statusTip().isEmpty())
                return inside;
    return page;
}

void PluginUI::showHintAt(QWidget* widget, const QPoint& global)
{
    if (!widget || widget->window() != this)
        return;
    auto* bar = qobject_cast<QTabBar*>(widget);
    auto* tabs = bar ? qobject_cast<QTabWidget*>(bar->parentWidget()) : nullptr;
    const int tab = tabs ? bar->tabAt(bar->mapFromGlobal(global)) : -1;
    showHintOf(tab >= 0 ? tabHintWidget(tabs, tab) : widget);
}

QString PluginUI::openingHint() const
{
    return hintHtml(QCoreApplication::translate("PluginUI", "startTEXT"));
}

void PluginUI::showHintOf(QWidget* widget)
{
    if (!widget)
        return;
    // The hint panes themselves keep what they show: the pointer goes there
    // to read and scroll it.
    for (QWidget* pane : {static_cast<QWidget*>(ui_.frameHints), static_cast<QWidget*>(ui_.PLtextInfo2)})
        if (pane && (widget == pane || pane->isAncestorOf(widget)))
            return;
    // As entering the widget shows it: its own status tip, else the nearest
    // one of the widgets it lies in, else the window's opening hint.
    QString hint;
    for (QWidget* w = widget; w && w != this && hint.isEmpty(); w = w->parentWidget())
        hint = w->statusTip();
    setHints(hint.isEmpty() ? openingHint() : hintHtml(hint));
    scheduleWidgetRects();
}

void PluginUI::showHintUnderPointer()
{
    showHintAt(QApplication::widgetAt(QCursor::pos()), QCursor::pos());
}

void PluginUI::setLang(const QString& language)
{
    qWarning("PUI.sl+\n");
    if (language.isEmpty())
        return;
    ui_.retranslateUi(this);
    retranslatePresets();
    const std::pair<QAbstractButton*, int> kinds[] = {
        {ui_.btnLink, 12}, {ui_.btnFileLoad, 1}, {ui_.btnFileSave, 2}, {ui_.btnPrint, 3},
        {ui_.btnBatch, 13}, {ui_.btnUndo, 10},    {ui_.btnRedo, 11},     {ui_.btnRun, 8},
        {ui_.btnOK, 6},     {ui_.btnInfo, 5},     {ui_.btnHelp, 4},      {ui_.btnOption, 7}};
    for (const auto& [button, kind] : kinds)
        setButtonTexts(button, kind);
    ui_.boxNavigator->setText(QCoreApplication::translate("Pelor::DataView::Navigator", "Navigator"));
    ui_.boxNavigator->setStatusTip(QCoreApplication::translate("Pelor::DataView::Navigator", "NAVIGATOR_HINT"));
    setTitle();
    ui_.btnHandTool->setToolTip(QCoreApplication::translate("UndoRedo", "Hand Tool"));
    ui_.btnHandTool->setStatusTip(QCoreApplication::translate("DocumentTools", "HandTool_HINT"));
    ui_.btnZoomTool->setToolTip(QCoreApplication::translate("UndoRedo", "Zoom Tool"));
    ui_.btnZoomTool->setStatusTip(QCoreApplication::translate("DocumentTools", "ZoomTool_HINT"));
    retranslateHotkeys();
    setHints(openingHint());
    for (int m = 0; m < kStyleCount; ++m) {
        const int i = ui_.modeCombo->findData(m);
        if (i < 0)
            continue;
        QString text = QCoreApplication::translate("comboBoxMode", kComboTexts[m]);
        if (m == StylePastel || m == StylePoints)
            text += QStringLiteral(" *");
        ui_.modeCombo->setItemText(i, text);
    }
    ui_.tabWidget->setTabText(0, QCoreApplication::translate("PluginUIClass", "Painting"));
    ui_.tabWidget->setStatusTip(mode_ == StyleOil ? QCoreApplication::translate("PluginUI", kTabHints[0])
                                                  : QCoreApplication::translate("PluginUIClass", kTabHints[mode_]));
    const int post = ui_.tabWidget->indexOf(ui_.pagePostArt);
    if (post >= 0)
        ui_.tabWidget->setTabText(post, ui_.postArtPanel->windowTitle());
    qWarning("PUI.sl-\n");
    progressBar_->retranslateUi();
}

QString PluginUI::styleName(int mode) const
{
    QString name = ui_.modeCombo->itemText(ui_.modeCombo->findData(mode));
    if (name.endsWith(QLatin1String(" *")))
        name.chop(2);
    return name;
}

QString PluginUI::windowTitleText(bool withDocument) const
{
    QString title = QStringLiteral("%1 %2 v.%3").arg(organizationNameTranslated(), productNameTranslated(),
                                                     productVersion());
    if (!withDocument || documentTitle_.isEmpty())
        return title;
    title += QStringLiteral(" - %1 (%2 x %3)").arg(documentTitle_).arg(imageSize_.w).arg(imageSize_.h);
    const ISize working = data_->sourcePyramid.size();
    if (imageLoaded() && working != imageSize_)
        title += QStringLiteral(" [scaled]");
    return title;
}

void PluginUI::setTitle()
{
    setWindowTitle(windowTitleText(true));
    QString before = QCoreApplication::translate("PluginUIClass", "Before");
    const ISize working = data_->sourcePyramid.size();
    if (imageLoaded() && working != imageSize_)
        before += QStringLiteral(" (%1 x %2)").arg(working.w).arg(working.h);
    ui_.btnBefore->setText(before);
}

// ---------------------------------------------------------------------------
// Hints, colours, undo state

void PluginUI::applyHintsPlacement()
{
    const QString placement = windowSetting(QStringLiteral("showHints"), QStringLiteral("right")).toString();
    const int where = placement == QLatin1String("right") ? 0 : placement == QLatin1String("left") ? 1 : 2;
    ui_.PLtextInfo->setVisible(where == 0);
    ui_.line_bottom->setVisible(where == 0);
    ui_.PLtextInfo2->setVisible(where == 1);
    ui_.line_left_bottom->setVisible(where == 1);
    keepHintsInSight();
}

void PluginUI::applyPalette()
{
    setAutoFillBackground(true);
    QPalette own = palette();
    own.setColor(QPalette::All, QPalette::Window, own.color(QPalette::Base));
    setPalette(own);
    const QColor top = Style::extendedColor(60);
    QPalette panel = ui_.serviceTopPanel->palette();
    panel.setColor(QPalette::All, QPalette::Window, top);
    ui_.serviceTopPanel->setPalette(panel);
    ui_.serviceTopPanel->setAutoFillBackground(true);
    const QColor bar = Style::extendedColor(60, QApplication::style()->standardPalette().color(QPalette::Window));
    ui_.topRollup->setBackgroundBrushes(bar, bar);
    setRulerColours(ui_.mainView, Style::extendedColor(49, Qt::white), Style::extendedColor(50, Qt::black),
                    Style::extendedColor(51, QColor(136, 136, 136)));
    ui_.serviceTopPanel->setFixedHeight(QApplication::style()->pixelMetric(QStyle::PixelMetric(QStyle::PM_CustomBase + 19)));
    ui_.tabWidget->setTabShape(Style::isModernStyle() ? QTabWidget::Rounded : QTabWidget::Triangular);
    keepHintsInSight();
}

void PluginUI::keepHintsInSight()
{
    // The right hint pane, where it shows, keeps room for a hint's title and
    // its first lines (four lines, as the pane under the image shows at
    // most). Where the column is too short for it and the whole page of
    // options, the tabs give up height first, down to what their page needs
    // at least (its panel then scrolls inside it), and only then does the
    // column scroll.
    const int margin = int(std::ceil(ui_.PLtextInfo->document()->documentMargin()));
    const int lines = 4 * ui_.PLtextInfo->fontMetrics().lineSpacing() + 2 * margin;
    ui_.frameHints->setMinimumHeight(ui_.PLtextInfo->isHidden() ? 0 : lines);
    ui_.tabWidget->setMinimumHeight(ui_.tabWidget->minimumSizeHint().height());
    fitHintPaneToLines();
}

void PluginUI::fitHintPaneToLines()
{
    // The text's lines lie a line spacing apart from the document's margin
    // down: the pane ends where the line after its last whole one begins.
    QTextEdit* pane = ui_.PLtextInfo;
    const int pitch = std::max(1, QFontMetrics(pane->document()->defaultFont()).lineSpacing());
    const int edges = int(std::ceil(pane->document()->documentMargin())) + 2 * pane->frameWidth();
    const int lines = std::max(1, (ui_.frameHints->contentsRect().height() - edges) / pitch);
    pane->setMaximumHeight(edges + lines * pitch);
}

void PluginUI::checkUndoRedo()
{
    ui_.btnSaveOutlines->setEnabled(data_->history->current > 0 && !data_->outlines.isEmpty());
    // The After view undoes the style's strokes, the Before view the lines.
    if (ui_.btnAfter->isChecked()) {
        ui_.btnUndo->setEnabled(strokesCanUndo(false));
        ui_.btnRedo->setEnabled(strokesCanUndo(true));
    } else {
        ui_.btnUndo->setEnabled(data_->canUndoOutlines());
        ui_.btnRedo->setEnabled(data_->canRedoOutlines());
    }
}

// ---------------------------------------------------------------------------
// Styles, panels and presets

void PluginUI::activateStyle(int index)
{
    qWarning("mCa.0 - %d\n", index);
    if (index < 0 || index >= ui_.modeCombo->count())
        return;
    const int mode = ui_.modeCombo->itemData(index).toInt();
    hostMode_ = -1;
    if (changed_[size_t(mode_)]) {
        PresetValues& screen = screenPresets_[size_t(mode_)];
        screen = newPresetRecord();
        screen.name = ui_.comboPresets->isEditable() ? ui_.comboPresets->currentText().simplified()
                                                     : screen.name;
        fillScreenFromPanels(mode_, screen);
    }
    switchStyle(mode);
}

void PluginUI::applyPresetValues(int mode, const PresetValues& values)
{
    if (mode < 0 || mode >= kStyleCount)
        return;
    loading_ = true;
    presetToPanel(mode, values);
    ui_.postArtPanel->setPresetValues(values);
    loading_ = false;
}

void PluginUI::panelRecord(int mode, StyleRecords& records) const
{
    recordFromPanel(mode, records);
}

void PluginUI::recordFromPanel(int mode, StyleRecords& r) const
{
    switch (mode) {
    case StyleOil: ui_.panelOilstr->getParams(r.oil); break;
    case StyleComics: ui_.panelPoster->getParams(r.comics); break;
    case StylePenInk: ui_.panelOutline->getParams(r.penInk); break;
    case StyleLinocut: ui_.panelLinotype->getParams(r.linocut); break;
    case StyleWatercolor: ui_.panelWatercolor->getParams(r.watercolor); break;
    case StylePastel: ui_.panelPastel->getParams(r.pastel); break;
    case StyleGouache: ui_.panelGouache->getParams(r.gouache); break;
    case StylePoints: ui_.panelPoints->getParams(r.points); break;
    case StyleStencil: ui_.panelStencil->getParams(r.stencil); break;
    default: break;
    }
}

void PluginUI::recordToPanel(int mode, const StyleRecords& r)
{
    switch (mode) {
    case StyleOil: ui_.panelOilstr->setParams(r.oil); break;
    case StyleComics: ui_.panelPoster->setParams(r.comics); break;
    case StylePenInk: ui_.panelOutline->setParams(r.penInk); break;
    case StyleLinocut: ui_.panelLinotype->setParams(r.linocut); break;
    case StyleWatercolor: ui_.panelWatercolor->setParams(r.watercolor); break;
    case StylePastel: ui_.panelPastel->setParams(r.pastel); break;
    case StyleGouache: ui_.panelGouache->setParams(r.gouache); break;
    case StylePoints: ui_.panelPoints->setParams(r.points); break;
    case StyleStencil: ui_.panelStencil->setParams(r.stencil); break;
    default: break;
    }
}

void PluginUI::presetToPanel(int mode, const PresetValues& v)
{
    switch (mode) {
    case StyleOil: ui_.panelOilstr->readPreset(v); break;
    case StyleComics: ui_.panelPoster->loadPreset(v); break;
    case StylePenInk: ui_.panelOutline->loadPreset(v); break;
    case StyleLinocut: ui_.panelLinotype->loadPreset(v); break;
    case StyleWatercolor: ui_.panelWatercolor->readPreset(v); break;
    case StylePastel: ui_.panelPastel->readPreset(v); break;
    case StyleGouache: ui_.panelGouache->readPreset(v); break;
    case StylePoints: ui_.panelPoints->loadPreset(v); break;
    case StyleStencil: ui_.panelStencil->loadPreset(v); break;
    default: break;
    }
}

void PluginUI::panelToPreset(int mode, PresetValues& v) const
{
    switch (mode) {
    case StyleOil: ui_.panelOilstr->writePreset(v); break;
    case StyleComics: ui_.panelPoster->savePreset(v); break;
    case StylePenInk: ui_.panelOutline->savePreset(v); break;
    case StyleLinocut: ui_.panelLinotype->savePreset(v); break;
    case StyleWatercolor: ui_.panelWatercolor->writePreset(v); break;
    case StylePastel: ui_.panelPastel->writePreset(v); break;
    case StyleGouache: ui_.panelGouache->writePreset(v); break;
    case StylePoints: ui_.panelPoints->savePreset(v); break;
    case StyleStencil: ui_.panelStencil->savePreset(v); break;
    default: break;
    }
}

void PluginUI::handStyleToThread(int mode)
{
    StyleRecords r;
    recordFromPanel(mode, r);
    switch (mode) {
    case StyleOil: calcThread_->setParams(r.oil); break;
    case StyleComics: calcThread_->setParams(r.comics); break;
    case StylePenInk: calcThread_->setParams(r.penInk); break;
    case StyleLinocut: calcThread_->setParams(r.linocut); break;
    case StyleWatercolor: calcThread_->setParams(r.watercolor); break;
    case StylePastel: calcThread_->setParams(r.pastel); break;
    case StyleGouache: calcThread_->setParams(r.gouache); break;
    case StylePoints: calcThread_->setParams(r.points); break;
    case StyleStencil: calcThread_->setParams(r.stencil); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Parameter exchange

void PluginUI::readParameters(int32_t& mode, FilterParameters& params) const
{
    mode = mode_;
    // The options of the painting the window holds: a retouched painting
    // kept after an option edit ("Keep strokes") was made with the options
    // of its run, not with those the panel shows now.
    if (ready_[size_t(mode_)] && !paintingShowsPanel(mode_))
        copyStyleRecord(mode_, paintedWith_[size_t(mode_)], params);
    else
        recordFromPanel(mode_, params);
    ui_.postArtPanel->getOptions(params.postArt);
}

void PluginUI::applyParameters(int32_t mode, const FilterParameters& stored)
{
    // A mode the host stored outside 0..8 names no style: the window keeps
    // the style it opened on rather than index its tables with it.
    if (mode < 0 || mode >= kStyleCount) {
        qCritical("PluginUI::applyParameters(): stored style %d is not a style; the window opens on style %d\n",
                  int(mode), mode_);
        return;
    }
    // The panels take the stored options even where the window already
    // shows their painting, or a preset shows it: options no painting reads
    // now (a signature switched off, comics' outline options with outlines
    // off, a frame of another kind) go back to the host as it kept them.
    const auto showStored = [&] {
        loading_ = true;
        recordToPanel(mode, stored);
        ui_.postArtPanel->setOptions(stored.postArt);
        loading_ = false;
    };
    FilterParameters shown;
    recordFromPanel(mode, shown);
    ui_.postArtPanel->getOptions(shown.postArt);
    if (mode != mode_) {
        ui_.modeCombo->setCurrentIndex(ui_.modeCombo->findData(mode));
        switchStyle(mode);
    } else if (sameStyleResult(mode, shown, stored) && shown.postArt == stored.postArt) {
        showStored();
        return;
    }
    keepStateBeforeHost(mode);
    // The stored options as the panels show them: their sliders hold
    // positions, and a value between two of them (pastel's lightening of
    // 0.5) shows as one. A preset the panels show so is the one shown, as it
    // is the painting the window makes of them.
    const size_t m = size_t(mode);
    showStored();
    currentPreset_[m] = presetOfPanels(mode);
    changed_[m] = currentPreset_[m] < 0;
    ui_.comboPresets->setCurrentIndex(currentPreset_[m]);
    if (currentPreset_[m] >= 0) {
        selectPreset(currentPreset_[m], false);
        showStored();
    } else {
        my_optionValueChanged();
    }
    showingHostOptions(mode);
}

bool PluginUI::panelShowsPreset(int mode, const PresetValues& preset) const
{
    StyleRecords panel, fromPreset;
    recordFromPanel(mode, panel);
    presetToRecord(mode, preset, fromPreset);
    PostArtOptions post, fromPresetPost;
    ui_.postArtPanel->getOptions(post);
    PostArtPage::presetOptions(preset, fromPresetPost);
    return sameStyleResult(mode, fromPreset, panel) && fromPresetPost == post;
}

int PluginUI::presetOfPanels(int mode) const
{
    const QList<PresetValues>& list = presets_[size_t(mode)];
    for (int i = 0; i < list.size(); ++i)
        if (!list[i].name.isEmpty() && panelShowsPreset(mode, list[i]))
            return i;
    return -1;
}
