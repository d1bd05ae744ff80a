// The painting window between the user's edits and its two worker threads:
// running the style on the whole image, switching styles and views, what an
// option edit triggers, and the preview of the preview rectangle.

#include "filter/window/PluginUI.h"

#include "app/CountWords.h"
#include "app/ProductInfo.h"
#include "datastorage/core/Region.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/ImageWindow.h"
#include "dataview/Navigator.h"
#include "dataview/PreviewRectTool.h"
#include "dataview/gpu/FastViewport.h"
#include "document/ui/EvalProgressBar.h"
#include "filter/styles/StyleCodes.h"
#include "filter/window/ActionSet.h"
#include "filter/window/CalcThread.h"
#include "filter/window/DataUtils.h"
#include "filter/window/FilterPreviewThread.h"
#include "filter/window/PluginUISupport.h"
#include "filter/window/PostArtPage.h"
#include "filter/window/StyleCompare.h"
#include "gui/PelorMessageBox.h"
#include "gui/widgets/PelorComboBox.h"
#include "gui/widgets/PelorStyledPushBTab.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

using namespace Pelor;
using namespace Pelor::Filter;
using namespace Pelor::WindowSupport;

namespace {

const char* const kStyleHints[kStyleCount] = {"Oilstr_HINT",   "comics_HINT",     "outlines_HINT",
                                              "linotype_HINT", "watercolor_HINT", "pastel_HINT",
                                              "gouache_HINT",  "points_HINT",     "stencil_HINT"};

bool strokeStyle(int mode)
{
    return mode == StyleOil || mode == StylePastel;
}

} // namespace

// ---------------------------------------------------------------------------
// Running the style

void PluginUI::runFilter()
{
    // Never a second run over one this window did not start and does not
    // wait for: its live pictures call in here (the After view), and
    // waiting in such a call for the thread, which waits for the call to
    // return, would never end.
    if (runGuard_ || calcThread_->isRunning())
        return;
    // A style chosen in the list just before is the one run.
    switchToListedStyle();
    handStyleToThread(mode_);
    if (!paintsAnew())
        return;
    runGuard_ = true;
    qWarning("PUI.R\n");
    actions_->runAction()->setChecked(true);
    setBusy(false, true);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    qWarning("PUI.R.1\n");
    // A run that does not finish puts the painting it started from back:
    // its strokes stay undoable on the pixels they were made on.
    const DataStorage::PixelPlane startedFrom = data_->workingResult;
    calcThread_->livePreview = windowSetting(QStringLiteral("LivePreview"), true).toBool();
    qWarning("PUI.R.loop+\n");
    const bool canceled = runToItsEnd();
    qWarning("PUI.R.loop-\n");
    // Only a painting that was made to its end is a result: a failed run and
    // a cancelled one leave the style without one, live pictures or not.
    const bool finished = !canceled && calcThread_->succeeded();
    if (finished)
        keepRunResult();
    else
        putBackPainting(startedFrom, canceled);
    qWarning("PUI.R.11\n");
    endRun(finished);
}

// Whether the run paints anew. The brush strokes on the style's painting
// are work of the user's: a run with the options the painting was made
// with keeps the retouched one, and one that paints anew asks first (the
// user may keep the strokes, or paint nothing). What the painting was made
// with is the window's own record of its last finished run: the thread
// may keep a painting of the shown options that the window put back (a
// run cancelled after it had painted). (The Run button has checked the
// run action already; no run is under way while nothing is painted.)
bool PluginUI::paintsAnew()
{
    if (!hasStrokes(mode_))
        return true;
    actions_->runAction()->setChecked(false);
    if (paintingShowsPanel(mode_)) {
        qWarning("PUI.R: the painting is the one retouched, kept with its strokes\n");
        keepRetouchedPainting();
        return false;
    }
    const int answer = strokesQuestion_ ? strokesQuestion_(this)
                                        : Pelor::GUI::askKeepOrDiscard(
                                              this,
                                              QCoreApplication::translate(
                                                  "PluginUI", "A new painting replaces the brush strokes of "
                                                              "this one.\nDo you want to keep the strokes?"),
                                              QCoreApplication::translate("PluginUI", "&Paint anew"),
                                              QCoreApplication::translate("PluginUI", "&Keep strokes"));
    if (answer == QMessageBox::Save) {
        qWarning("PUI.R: the retouched painting kept\n");
        keepRetouchedPainting();
        return false;
    }
    if (answer != QMessageBox::Discard) {
        qWarning("PUI.R: no new painting\n");
        // The After view that asked for the painting is left again.
        if (!before_)
            showBeforeAfter(true, false);
        return false;
    }
    return true;
}

// The style's thread, started and waited for while every event is
// served; whether the run was cancelled.
bool PluginUI::runToItsEnd()
{
    calcThread_->progress.reset();
    progressBar_->SetProgress(&calcThread_->progress);
    progressBar_->SetButtonMode(1);
    progressBar_->ShowCommit(false);
    ui_.mainView->SetProgressWidget(progressBar_, 0);
    ui_.mainView->SetTool(nullptr);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The thread is polled every 50 ms while every event is served, the
    // user's too: the Cancel button and Escape stay alive, and a live
    // picture (whose worker waits for this thread to take it) is taken as
    // soon as it is posted rather than at the next poll.
    QTimer poll;
    poll.start(50);
    calcThread_->start();
    escapeAction_->setEnabled(true);
    while (calcThread_->isRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    escapeAction_->setEnabled(false);
    poll.stop();
    calcThread_->wait();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const bool canceled = calcThread_->progress.isCanceled();
    ui_.mainView->SetProgressWidget(nullptr, 0);
    return canceled;
}

// A finished run's painting, the style's result: what it was painted
// with, post-processed and shown.
void PluginUI::keepRunResult()
{
    ready_[size_t(mode_)] = true;
    paintedWith_[size_t(mode_)] = calcThread_->records();
    paintedLines_[size_t(mode_)] = data_->outlineRevision();
    runFinishedForBrushes(mode_);
    postProcessResult(true);
    ui_.btnMoveTool->setChecked(false);
}

// A run that did not finish: the painting it started from goes back; a
// failure, not a cancel, is told.
void PluginUI::putBackPainting(const DataStorage::PixelPlane& startedFrom, bool canceled)
{
    data_->workingResult = startedFrom;
    data_->resultPyramid.assign(data_->workingResult);
    // The next After view post-processes the painting afresh.
    ui_.postArtPanel->filter().clearAppliedOptions();
    if (!canceled) {
        qCritical("PUI.R: the style did not finish its painting\n");
        showError("Error processing image", calcThread_->failure());
    }
}

// The window after a run: the panels and tools in use again, the view
// the run's end asks for; a close asked for during the run goes on.
void PluginUI::endRun(bool finished)
{
    unsetCursor();
    for (QWidget* w : {static_cast<QWidget*>(ui_.serviceTopPanel), static_cast<QWidget*>(ui_.toolsPanel),
                       static_cast<QWidget*>(ui_.stackedParams), static_cast<QWidget*>(ui_.frameBeforeAfter)})
        w->setEnabled(true);
    ui_.mainView->unsetCursor();
    ui_.mainNavigator->unsetCursor();
    actions_->setRunState(0);
    actions_->runAction()->setChecked(false);
    showBeforeAfter(!finished, false);
    activateWindow();
    // The After view's tool buttons are shown now.
    writeWidgetRects(this);
    qWarning("PUI.R.12\n");
    runGuard_ = false;
    if (closeAfterRun_) {
        // Once what started the run (OK, the After view) is done with it.
        closeAfterRun_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void PluginUI::postProcessResult(bool tellAlways)
{
    const DataStorage::Region whole(data_->workingResult.rect());
    if (ui_.postArtPanel->updateResult(whole))
        postFailureTold_.clear();
    else
        tellPostFailures(ui_.postArtPanel->filter().lastFailures(), tellAlways);
}

void PluginUI::tellPostFailures(const QStringList& failures, bool always)
{
    // The steps that worked are shown and kept.
    QString text = QCoreApplication::translate("PluginUI", "Post-processing failed; the picture shows the steps that worked");
    if (!failures.isEmpty())
        text += QStringLiteral("\n\n") + failures.join(QLatin1Char('\n'));
    if (!always && text == postFailureTold_)
        return;
    postFailureTold_ = text;
    qWarning("PU: %s\n", qUtf8Printable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    PelorMessageBox::critical(this, productNameTranslated(), text, QDialogButtonBox::Ok);
}

void PluginUI::showError(const char* text, const QString& reason)
{
    const QString message = QCoreApplication::translate("PluginUI", text);
    PelorMessageBox::critical(this, productNameTranslated(), withReason(message, reason), QDialogButtonBox::Ok);
}

void PluginUI::setBusy(bool ready, bool partial)
{
    QWidget* const panels[] = {ui_.serviceTopPanel, ui_.toolsPanel, ui_.stackedParams, ui_.frameBeforeAfter};
    if (!ready) {
        if (previewThread_->isRunning())
            stopThread(*previewThread_, previewThread_->progress);
        setCursor(Qt::WaitCursor);
        if (!partial) {
            setEnabled(false);
            actions_->setRunState(2);
            return;
        }
        for (QWidget* w : panels)
            w->setEnabled(false);
        ui_.mainView->setCursor(Qt::ArrowCursor);
        ui_.mainNavigator->setCursor(Qt::ArrowCursor);
        actions_->setRunState(1);
        return;
    }
    unsetCursor();
    if (!partial) {
        setEnabled(true);
        actions_->setRunState(0);
        return;
    }
    for (QWidget* w : panels)
        w->setEnabled(true);
    ui_.mainView->unsetCursor();
    ui_.mainNavigator->unsetCursor();
    actions_->setRunState(0);
}

// ---------------------------------------------------------------------------
// Styles

void PluginUI::switchStyle(int mode)
{
    qWarning("mCa.1 - %d\n", mode);
    if (mode < 0 || mode >= kStyleCount)
        return;
    if (imageLoaded())
        data_->styleResults[size_t(mode_)] = data_->workingResult;
    // Its retouched painting stays with its strokes, to be applied on close.
    if (mode != mode_ && hasStrokes(mode_))
        lastRetouched_ = mode_;
    // The old style's thumbnails are stopped before the mode changes, so
    // that none of them lands in the new style's list (the switch does not
    // wait for them; they run out behind); filling the list connects the
    // job again.
    disconnectThumbnailJob();
    stopPresetRendering();
    mode_ = mode;
    pointBrushesAt(mode);
    previewTool_->SetPreviewImage(DataStorage::PixelPlane());

    showStylePage(mode);
    // The hint pane tells the new style, as the Painting tab does, not what
    // it showed of the old one; a window not shown yet keeps its opening
    // hint.
    if (isVisible())
        showHintOf(ui_.tabWidget);
    qWarning("mCa.2\n");
    showStylePresets(mode);
    qWarning("mCa.3\n");
    showStyleTools(mode);

    const size_t m = size_t(mode);
    if (imageLoaded()) {
        const DataStorage::PixelPlane& kept = data_->styleResults[m];
        const DataStorage::PixelPlane source(data_->sourcePyramid);
        data_->workingResult = kept.size() == source.size() ? kept : source;
        data_->resultPyramid.assign(data_->workingResult);
        ui_.postArtPanel->filter().clearAppliedOptions();
    }
    showBeforeAfter(ready_[m] ? ui_.btnBefore->isChecked() : true, true);
    qWarning("mCa.4\n");
}

// The style's page as the Painting tab, the tab shown kept.
void PluginUI::showStylePage(int mode)
{
    QTabWidget* tabs = ui_.tabWidget;
    tabs->setUpdatesEnabled(false);
    const bool blocked = tabs->blockSignals(true);
    const int current = tabs->currentIndex();
    tabs->removeTab(0);
    tabs->insertTab(0, ui_.stylePage(mode), QCoreApplication::translate("PluginUIClass", "Painting"));
    tabs->setStatusTip(QCoreApplication::translate("PluginUIClass", kStyleHints[mode]));
    tabs->setCurrentIndex(current);
    tabs->blockSignals(blocked);
    fitTabsToShownPage(tabs);
    tabs->setUpdatesEnabled(true);
}

// The style's presets in the list, the one it showed current; its edited
// options shown again where it has them.
void PluginUI::showStylePresets(int mode)
{
    const size_t m = size_t(mode);
    fillPresetCombo();
    {
        const QSignalBlocker blocker(ui_.comboPresets);
        if (currentPreset_[m] >= 0 && currentPreset_[m] < presets_[m].size())
            ui_.comboPresets->setCurrentIndex(currentPreset_[m]);
        if (changed_[m] && currentPreset_[m] < factoryCount_[m])
            ui_.comboPresets->setCurrentIndex(-1);
    }
    if (changed_[m]) {
        applyPresetValues(mode, screenPresets_[m]);
        ui_.savePreset->setEnabled(true);
        ui_.resetParam->setEnabled(true);
        ui_.deletePreset->setEnabled(false);
        setPresetComboEditable(true, screenPresets_[m].name);
    } else {
        if (currentPreset_[m] >= 0 && currentPreset_[m] < presets_[m].size())
            applyPresetValues(mode, presets_[m][currentPreset_[m]]);
        ui_.savePreset->setEnabled(false);
        ui_.resetParam->setEnabled(false);
        ui_.deletePreset->setEnabled(currentPreset_[m] >= factoryCount_[m]);
        setPresetComboEditable(false);
    }
}

// The tools of the style: the direction lines with their files in the
// styles whose strokes follow them, the brushes that suit the painting.
void PluginUI::showStyleTools(int mode)
{
    ui_.maskButtons->setVisible(strokeStyle(mode));
    ui_.lineTools->setVisible(strokeStyle(mode));
    ui_.undoRedoButtons->setVisible(true);
    const auto shown = [&](int tool, bool inMode) {
        if (QToolButton* b = tools_.value(tool))
            b->setVisible(inMode);
    };
    shown(1, mode != StyleLinocut);
    shown(4, mode == StyleOil || mode == StyleWatercolor || mode == StylePastel || mode == StyleGouache);
    shown(5, mode == StyleWatercolor || mode == StyleGouache);
    shown(6, true);
    shown(7, mode == StylePenInk || mode == StyleLinocut || mode == StyleStencil);
    shown(8, false);

    // The view the switch shows (switchStyle): Before for a style without
    // its painting, else the one shown now. The Before view previews the
    // style, also one whose painting is kept from an earlier run (shown in
    // the After view, with no tool checked): a switch back to it in the
    // Before view would otherwise show the bare photo until an option edit
    // or a preset chosen brought the preview back.
    if (mode == StyleLinocut) {
        setToolMode(-1, false);
    } else {
        ui_.mainView->SetTool(nullptr);
        setToolMode(1, !ready_[size_t(mode)] || ui_.btnBefore->isChecked());
    }
}

void PluginUI::my_modeCombo_activated(int)
{
    // The switch is made once the events in hand are served: choices of the
    // list that come in meanwhile (a key held down, the wheel, keys typed
    // while a switch was under way) overtake it, and only the last is
    // switched to.
    if (styleSwitchPending_)
        return;
    styleSwitchPending_ = true;
    QTimer::singleShot(0, this, &PluginUI::switchToListedStyle);
}

void PluginUI::switchToListedStyle()
{
    if (!styleSwitchPending_)
        return;
    styleSwitchPending_ = false;
    const int index = ui_.modeCombo->currentIndex();
    if (index < 0)
        return;
    const int mode = ui_.modeCombo->itemData(index, Qt::UserRole).toInt();
    if (mode != mode_)
        activateStyle(index);
}

// ---------------------------------------------------------------------------
// Views

void PluginUI::showView(bool before)
{
    (before ? ui_.btnBefore : ui_.btnAfter)->setChecked(true);
    const DataStorage::DataPyramid* shown = before ? &data_->sourcePyramid : &data_->resultPyramid;
    for (GPU::FastViewport* v : {ui_.mainView->MainViewport(), ui_.mainNavigator->Viewport()})
        if (v)
            v->SetSourceVisible(shown, true, true);
    QFont bold = ui_.btnBefore->font();
    bold.setWeight(before ? 75 : 50);
    ui_.btnBefore->setFont(bold);
    bold.setWeight(before ? 50 : 75);
    ui_.btnAfter->setFont(bold);
}

void PluginUI::showBeforeAfter(bool before, bool force)
{
    if (!force && before == before_)
        return;
    before_ = before;
    showView(before);
    ui_.maskButtons->setEnabled(before && strokeStyle(mode_));
    ui_.undoRedoButtons->setEnabled(strokeStyle(mode_) || !before);
    ui_.beforeBtns->setVisible(before);
    ui_.afterBtns->setVisible(!before);
    const bool running = actions_->runAction()->isChecked();
    if (imageLoaded() && !running) {
        int checked = 0;
        for (auto it = tools_.cbegin(); it != tools_.cend(); ++it)
            if (it.value()->isChecked()) {
                checked = it.key();
                break;
            }
        const bool keep = (checked >= 1 && checked <= 3 && before) || (checked >= 4 && checked <= 8 && !before) ||
                          checked == 9 || checked == 10;
        if (keep)
            setToolMode(checked, true);
        else
            ui_.mainView->SetTool(nullptr);
    }
    showLineOverlay(before && strokeStyle(mode_) && ui_.btnShowStroke->isChecked());
    checkUndoRedo();
    // Each view shows its own tools.
    scheduleWidgetRects();
    if (!before && imageLoaded() && !running) {
        if (!ready_[size_t(mode_)]) {
            runFilter();
        } else {
            PostArtOptions options;
            ui_.postArtPanel->getOptions(options);
            if (!(options == ui_.postArtPanel->filter().appliedOptions()))
                postProcessResult();
        }
    }
}

void PluginUI::setBefore()
{
    showBeforeAfter(true, false);
}

void PluginUI::setAfter()
{
    showBeforeAfter(false, false);
}

void PluginUI::changeBeforeAfter()
{
    showBeforeAfter(!ui_.btnBefore->isChecked(), false);
}

// ---------------------------------------------------------------------------
// Option edits and presets

void PluginUI::my_optionValueChanged()
{
    if (loading_)
        return;
    const size_t m = size_t(mode_);
    changed_[m] = true;
    auto* from = qobject_cast<QWidget*>(sender());
    QWidget* painting = ui_.tabWidget->widget(0);
    if (imageLoaded() && !actions_->runAction()->isChecked() && from && painting &&
        (from == painting || painting->isAncestorOf(from))) {
        ready_[m] = false;
        const bool lineTool = ui_.btnLinePen->isChecked() || ui_.btnLineDrop->isChecked();
        if (!lineTool && mode_ != StyleLinocut)
            setToolMode(1, true);
        if (ui_.btnBefore->isChecked())
            QTimer::singleShot(0, this, &PluginUI::recalcPreview);
        else
            showBeforeAfter(true, false);
    }
    const int factory = factoryCount_[m];
    const int shown = ui_.comboPresets->currentIndex();
    QString name;
    if (shown >= 0 && shown < factory && shown < presets_[m].size()) {
        basePreset_[m] = shown;
        currentPreset_[m] = -1;
        name = uniquePresetName(presets_[m], presetDisplayName(presets_[m][shown].name, "CTX:PresetsCanvora"));
        const QSignalBlocker blocker(ui_.comboPresets);
        ui_.comboPresets->setCurrentIndex(-1);
    } else if (shown >= factory && shown < presets_[m].size()) {
        name = presets_[m][shown].name;
    }
    // Options that no preset gave (stored ones that match none) are an edit
    // of the preset Reset returns to, named as such an edit: an empty name
    // could not be saved.
    const int base = basePreset_[m];
    if (name.isEmpty() && base >= 0 && base < factory && base < presets_[m].size())
        name = uniquePresetName(presets_[m], presetDisplayName(presets_[m][base].name, "CTX:PresetsCanvora"));
    if (ui_.comboPresets->isEditable()) {
        // An edit whose name went with the combo's selection (stored options
        // shown over an edit kept from the last session) is named again.
        if (QLineEdit* edit = ui_.comboPresets->lineEdit(); edit && edit->text().simplified().isEmpty())
            edit->setText(name);
        return;
    }
    ui_.savePreset->setEnabled(true);
    ui_.resetParam->setEnabled(true);
    ui_.deletePreset->setEnabled(false);
    setPresetComboEditable(true, name);
}

void PluginUI::my_postArtValueChanged()
{
    if (imageLoaded() && !actions_->runAction()->isChecked()) {
        if (ready_[size_t(mode_)]) {
            if (ui_.btnBefore->isChecked())
                showBeforeAfter(false, false);
            postProcessResult();
        } else if (ui_.btnMoveTool->isChecked()) {
            QTimer::singleShot(0, this, &PluginUI::recalcPreview);
        } else if (!ui_.btnLinePen->isChecked() && !ui_.btnLineDrop->isChecked() && mode_ != StyleLinocut) {
            setToolMode(1, true);
        }
    }
    my_optionValueChanged();
}

void PluginUI::selectPreset(int index, bool react)
{
    const size_t m = size_t(mode_);
    if (index < 0 || index >= presets_[m].size())
        return;
    presetsChosenByUser(mode_);
    setPresetComboEditable(false);
    ui_.savePreset->setEnabled(false);
    ui_.resetParam->setEnabled(false);
    ui_.deletePreset->setEnabled(index >= factoryCount_[m]);
    currentPreset_[m] = index;
    changed_[m] = false;
    applyPresetValues(mode_, presets_[m][index]);
    ready_[m] = false;
    if (react && imageLoaded()) {
        if (!ui_.btnLinePen->isChecked() && !ui_.btnLineDrop->isChecked() && mode_ != StyleLinocut)
            setToolMode(1, true);
        if (!ui_.btnBefore->isChecked())
            showBeforeAfter(true, false);
        else
            recalcPreview();
    }
}

void PluginUI::my_comboPresets_changed(int index)
{
    selectPreset(index, true);
}

void PluginUI::my_resetParam_clicked()
{
    if (ui_.comboPresets->currentIndex() < 0)
        ui_.comboPresets->setCurrentIndex(basePreset_[size_t(mode_)]);
    selectPreset(ui_.comboPresets->currentIndex(), true);
}

// ---------------------------------------------------------------------------
// The preview of the preview rectangle

void PluginUI::my_effectRectChanged(QRect rect)
{
    qWarning("my_effectRectChanged() exec\n");
    // No preview while a run is under way, also before its thread starts:
    // the run has stopped the preview, and a request queued before it (a
    // style switch, an edit's timer) served while the run sets up would
    // paint alongside it. The run's end shows its painting or the Before
    // view again. Nor while the host picture loads again: the load's finish
    // replaces the picture a preview would read, then asks for the preview
    // of the new one.
    if (!imageLoaded() || ui_.mainView->Tool() != previewTool_.get() || runGuard_ || hostLoading_ ||
        calcThread_->isRunning() || rect.right() < rect.left() || rect.bottom() < rect.top())
        return;
    const IRect asked(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1);
    // The panel's record over the last request's (the thread only reads
    // them while it runs), as the preview takes them.
    StyleRecords records = previewThread_->records;
    recordFromPanel(mode_, records);
    PostArtOptions postOptions;
    ui_.postArtPanel->getOptions(postOptions);
    // A preview under way, from its start until its finish is handled (the
    // thread may have ended with its finish still queued), is of what was
    // asked before: it is cancelled and this request served once its finish
    // is handled, so that the last request is the one shown. Where it is of
    // this very request (the window's opening asks twice: the preview tool
    // chosen, then the picture fitted to the view), it goes on and is shown:
    // cancelled and asked again, a busy machine painted the same preview
    // twice.
    if (previewStarting_) {
        const FilterPreviewThread& t = *previewThread_;
        const bool same = !previewRestart_ && !t.progress.isCanceled() && t.owner == data_.get() &&
                          t.mode == mode_ && t.rect == asked && sameStyleResult(mode_, records, t.records) &&
                          t.postOptions == postOptions && t.outlineRevision == data_->outlineRevision();
        if (same)
            return;
        previewRestart_ = true;
        previewThread_->progress.setCanceled(true);
        return;
    }
    previewStarting_ = true;
    previewRestart_ = false;
    if (previewThread_->isRunning())
        stopThread(*previewThread_, previewThread_->progress);
    FilterPreviewThread& t = *previewThread_;
    t.owner = data_.get();
    t.rect = asked;
    t.mode = mode_;
    t.ok = false;
    t.records = records;
    t.postOptions = postOptions;
    t.outlines = data_->outlines;
    t.outlineRevision = data_->outlineRevision();
    t.progress.reset();
    progressBar_->SetProgress(&t.progress);
    progressBar_->SetButtonMode(0);
    ui_.mainView->SetProgressWidget(progressBar_, 1000);
    qWarning("my_effectRectChanged(): previewThr_->start()\n");
    t.start();
}

void PluginUI::recalcPreview()
{
    const IRect& r = previewTool_->Rect();
    my_effectRectChanged(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
}

void PluginUI::previewFinishEvent()
{
    if (ui_.mainView->ProgressWidget() && progressBar_->Progress() == &previewThread_->progress)
        ui_.mainView->SetProgressWidget(nullptr, 0);
    // A preview asked for again is not shown, nor one of a style the window
    // has left (a switch in the After view asks for no preview).
    const bool restart = previewRestart_;
    const bool shown = !restart && previewThread_->ok && !previewThread_->progress.isCanceled() &&
                       previewThread_->mode == mode_;
    if (shown)
        previewTool_->SetPreviewImage(previewThread_->result);
    previewStarting_ = false;
    previewRestart_ = false;
    if (restart)
        QTimer::singleShot(0, this, &PluginUI::recalcPreview);
    qWarning("previewFinishEvent() down\n");
    writeWidgetRects(this);
    // The preview shows the steps that worked; the others are told, once the
    // preview is on screen, unless a run has begun since.
    if (shown && !previewThread_->postFailures.isEmpty())
        QTimer::singleShot(0, this, [this, failures = previewThread_->postFailures] {
            if (!actions_->runAction()->isChecked())
                tellPostFailures(failures, false);
        });
    else if (shown && previewThread_->postOptions.isUsed())
        postFailureTold_.clear();
}

IRect PluginUI::recalcPreviewSize(const IRect& old, bool center) const
{
    // A stored size outside the preferences' range is limited to it; one that
    // is no whole number is the default, as the preferences show it.
    const int setting = windowSettingInt(QStringLiteral("PreviewRectSize"), 1000, 400, 2400);
    if (!imageLoaded())
        return IRect(0, 0, setting, setting);
    const ISize image = data_->sourcePyramid.size();
    const int w = setting > 0 ? std::min(image.w, setting) : setting;
    const int h = setting > 0 ? std::min(image.h, setting) : setting;
    if (center || old.left >= old.right || old.top >= old.bottom) {
        const int left = image.w / 2 - w / 2;
        const int top = image.h / 2 - h / 2;
        return IRect(left, top, left + w, top + h);
    }
    int left = (old.left + old.right) / 2 - w / 2;
    int top = (old.top + old.bottom) / 2 - h / 2;
    if (setting > 0) {
        left = std::clamp(left, 0, image.w - w);
        top = std::clamp(top, 0, image.h - h);
    }
    return IRect(left, top, left + w, top + h);
}
