// The painting window's commands: loading the host image at the first show,
// the window title, zoom, OK, Cancel and closing, undo and redo, the tool
// switch, the colour pick from the image and the window's event hooks.

#include "filter/window/PluginUI.h"

#include "filter/window/OptionsUI.h"
#include "filter/window/News.h"

#include "app/ProductInfo.h"
#include "app/Zoom.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "filter/brushes/EyeDropTool.h"
#include "dataview/ImageWindow.h"
#include "dataview/MoveTool.h"
#include "dataview/PreviewRectTool.h"
#include "dataview/ZoomTool.h"
#include "document/ui/EvalProgressBar.h"
#include "filter/postart/PostArtFilter.h"
#include "filter/postart/PostArtOptions.h"
#include "filter/styles/StyleCodes.h"
#include "filter/window/ActionSet.h"
#include "filter/window/CalcThread.h"
#include "filter/window/DataUtils.h"
#include "filter/window/FilterPreviewThread.h"
#include "filter/window/PluginHost.h"
#include "filter/window/PluginUIBrushes.h"
#include "filter/window/PluginUISupport.h"
#include "filter/window/PostArtPage.h"
#include "gui/PelorMessageBox.h"
#include "gui/style/StyleResources.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/PelorComboBox.h"
#include "gui/widgets/PelorStyledPushBTab.h"
#include "gui/widgets/RollupBar.h"

#include <algorithm>
#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QRect>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QThread>
#include <QTimer>
#include <QToolButton>

using namespace Pelor;
using namespace Pelor::Filter;
using namespace Pelor::WindowSupport;

// ---------------------------------------------------------------------------
// Loading the host image

void PluginUI::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The fonts and the style are the widgets' own once they are shown.
    keepHintsInSight();
    if (shown_)
        return;
    shown_ = true;
    setToolMode(-1, false);
    if (!loader_)
        return;
    startLoading();
}

void PluginUI::startLoading()
{
    // From here until the load's finish is handled the picture is being
    // replaced: no preview starts (my_effectRectChanged), and the one under
    // way is stopped here, so that none reads the source pyramid when the
    // finish replaces it, nor paints the old picture for the new.
    hostLoading_ = true;
    setBusy(false, false);
    loader_->progress().reset();
    progressBar_->SetProgress(&loader_->progress());
    progressBar_->SetButtonMode(0);
    progressBar_->ShowCommit(false);
    ui_.mainView->SetProgressWidget(progressBar_, 1000);
    loader_->start();
    qWarning("PU.15\n");
}

void PluginUI::hostLoadFinishEvent()
{
    hostLoading_ = false;
    ui_.mainView->SetProgressWidget(nullptr, 0);
    const bool canceled = loader_->progress().isCanceled();
    const bool ok = loader_->result() && !canceled;
    if (ok)
        data_->sourcePyramid.assign(loader_->plane());
    loader_->plane() = DataStorage::PixelPlane();
    unsetCursor();
    setEnabled(true);
    actions_->setRunState(0);
    qWarning("hLFE.=2\n");
    if (!ok) {
        *result_ = -128;
        if (canceled)
            return; // the window is closing
        // No exception may leave a slot: the window tells the user, keeps
        // the cancellation code and closes, which ends the host's call.
        showError("Error loading image data from host application", loader_->failure());
        qWarning("PU.13a\n");
        close();
        return;
    }
    setTitle();
    data_->resultPyramid = data_->sourcePyramid;
    const DataStorage::PixelPlane source(data_->sourcePyramid);
    for (DataStorage::PixelPlane& p : data_->styleResults)
        p = DataStorage::PixelPlane();
    data_->workingResult = source;
    data_->styleResults[size_t(mode_)] = source;
    ui_.postArtPanel->setPhoto(source);
    // A new image: every thumbnail is painted afresh on it.
    thumbDocument_.clear();
    refreshThumbnailSource();
    data_->resetOutlines();
    if (brushes_)
        for (BrushUndoRedo& strokes : brushes_->strokes)
            strokes.clear();
    rebuildLineShape();
    calcThread_->resetCache();
    previewThread_->clearCache();
    const IRect rect = recalcPreviewSize(IRect(), true);
    // The old picture's preview is not shown on the new one.
    previewTool_->SetPreviewImage(DataStorage::PixelPlane());
    previewTool_->SetRect(rect, true);
    previewTool_->SetEnabled(true, false);
    if (!ui_.btnBefore->isChecked())
        showBeforeAfter(true, false);
    setToolMode(mode_ == StyleLinocut ? -1 : 1, true);
    QTimer::singleShot(0, this, &PluginUI::zoomInit);
    writeWidgetRects(this);
    qWarning("PU.16\n");
}

// ---------------------------------------------------------------------------
// Zoom

void PluginUI::zoomIn()
{
    ui_.mainView->SetImageZoom(zoomStepUp(ui_.mainView->ImageZoom()), true);
}

void PluginUI::zoomOut()
{
    ui_.mainView->SetImageZoom(zoomStepDown(ui_.mainView->ImageZoom()), true);
}

void PluginUI::zoomFitToView()
{
    fitView();
    viewFitted_ = true;
}

void PluginUI::fitView()
{
    // The zoom this makes is the window's own, not the user's.
    const bool fitting = std::exchange(fittingView_, true);
    if (ui_.mainView->HasImage() && ui_.mainView->IsImageLargerThanViewport())
        ui_.mainView->Fit2Viewport(false);
    else
        ui_.mainView->Reset();
    fittingView_ = fitting;
}

void PluginUI::viewZoomed()
{
    if (!fittingView_)
        viewFitted_ = false;
}

void PluginUI::viewSized()
{
    if (viewFitted_ && !fittingView_)
        fitView();
}

void PluginUI::zoomScaleToOne()
{
    ui_.mainView->Reset();
}

void PluginUI::zoomInit()
{
    const bool oneToOne = windowSetting(QStringLiteral("InitZoom"), false).toBool();
    if (oneToOne) {
        const bool fitting = std::exchange(fittingView_, true);
        ui_.mainView->Reset();
        fittingView_ = fitting;
    } else {
        fitView();
    }
    // Fitted, the view fits the picture again whenever it changes size,
    // until the user zooms.
    viewFitted_ = !oneToOne;
    if (mode_ != StyleLinocut)
        QTimer::singleShot(0, this, &PluginUI::recalcPreview);
}

// ---------------------------------------------------------------------------
// OK, Cancel, closing

void PluginUI::saveChanges()
{
    qWarning("PUI.K1\n");
    // A style chosen in the list just before is the one applied.
    switchToListedStyle();
    if (!ready_[size_t(mode_)]) {
        qWarning("PUI.K2\n");
        runFilter();
        if (!ready_[size_t(mode_)])
            return;
    }
    qWarning("PUI.K3\n");
    // The host gets the painting finished with the Decoration options shown,
    // also where no After view has finished it since (a style switched back
    // to in the Before view shows the bare painting).
    PostArtOptions options;
    ui_.postArtPanel->getOptions(options);
    if (!(options == ui_.postArtPanel->filter().appliedOptions()))
        postProcessResult();
    setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const bool saved = host_ && host_->saveResult(*data_);
    setEnabled(true);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (saved) {
        qWarning("PUI.K4-b\n");
        *result_ = 0;
        close();
    } else {
        qWarning("PUI.K4-a\n");
        *result_ = -128;
        // The painting stays in the window for another try or Cancel.
        showError("Error saving image data back to host application", host_ ? host_->saveFailure() : QString());
    }
    qWarning("PUI.K5\n");
}

void PluginUI::exitCancel()
{
    if (ui_.mainView->ProgressWidget() == progressBar_ && progressBar_->Progress() &&
        progressBar_->Progress() != &calcThread_->progress) {
        progressBar_->Progress()->setCanceled(true);
        return;
    }
    if (calcThread_->isRunning() && !calcThread_->progress.isCanceled()) {
        const int answer = ask(QCoreApplication::translate("Canvora", "Interrupt image processing?"),
                               QCoreApplication::translate("Canvora", "Warning"));
        if (answer == 0x4000)
            calcThread_->progress.setCanceled(true);
    }
}

void PluginUI::closeEvent(QCloseEvent* event)
{
    if (calcThread_->isRunning()) {
        // The run is asked to stop; stopped, the close goes on where the run
        // ends (runFilter), so that the user need not close the window again.
        if (!calcThread_->progress.isCanceled())
            exitCancel();
        if (calcThread_->progress.isCanceled()) {
            qWarning("PU: the window closes once the run has stopped\n");
            closeAfterRun_ = true;
        }
        event->ignore();
        return;
    }
    if (previewThread_->isRunning())
        stopThread(*previewThread_, previewThread_->progress);
    if (loader_ && loader_->isRunning())
        stopThread(*loader_, loader_->progress());
    // A style chosen in the list just before is the one the question is of.
    switchToListedStyle();
    // A painting not applied is asked about: the current style's finished
    // one, and a retouched one whatever made it out of date since (an
    // option edit, a preset, a style switch), as its strokes would be lost.
    if (imageLoaded() && *result_ != 0 && (ready_[size_t(mode_)] || retouchedStyle() >= 0)) {
        const int answer = applyQuestion_ ? applyQuestion_(this) : Pelor::GUI::askApplyChanges(this, QString());
        if (answer == QMessageBox::Cancel) {
            event->ignore();
            return;
        }
        if (answer == QMessageBox::Save) {
            applyOnClose();
            if (*result_ != 0) {
                // Nothing was applied (a question cancelled, a run stopped,
                // writing failed and was reported): the painting is not
                // thrown away.
                event->ignore();
                return;
            }
        }
    }
    event->accept();
    // Ends the event loop the window runs in (the host's start call); with
    // none running there is nothing to end.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
}

void PluginUI::applyOnClose()
{
    const int retouched = retouchedStyle();
    if (ready_[size_t(mode_)] || retouched < 0 || retouched == mode_) {
        saveChanges();
        return;
    }
    // The strokes are on another style's painting: applying the style shown
    // would paint it anew and drop them.
    qWarning("PUI.K: the brush strokes are on the painting of style %d\n", retouched);
    const QString from = styleName(retouched);
    const int answer =
        strokesQuestion_
            ? strokesQuestion_(this)
            : Pelor::GUI::askKeepOrDiscard(
                  this,
                  QCoreApplication::translate("PluginUI", "Your brush strokes are on the %1 painting; applying %2 "
                                                          "makes a new painting without them.\nDo you want to keep "
                                                          "the strokes and apply the %1 painting?")
                      .arg(from, styleName(mode_)),
                  QCoreApplication::translate("PluginUI", "&Paint anew"),
                  QCoreApplication::translate("PluginUI", "&Keep strokes"));
    if (answer == QMessageBox::Discard) {
        saveChanges();
        return;
    }
    if (answer != QMessageBox::Save)
        return;
    qWarning("PUI.K: back to the retouched painting of style %d\n", retouched);
    const int index = ui_.modeCombo->findData(retouched);
    ui_.modeCombo->setCurrentIndex(index);
    activateStyle(index);
    // As it stands, whatever its panel shows now.
    if (!ready_[size_t(mode_)])
        keepRetouchedPainting();
    saveChanges();
}

// ---------------------------------------------------------------------------
// Undo and redo

void PluginUI::undo()
{
    if (ui_.btnAfter->isChecked()) {
        undoStroke(false);
        return;
    }
    if (!data_->canUndoOutlines())
        return;
    data_->undo();
    rebuildLineShape();
    qWarning("sS\n");
    if (!ui_.btnShowStroke->isChecked())
        ui_.btnShowStroke->setChecked(true);
    showLineOverlay(true);
    if (ui_.btnMoveTool->isChecked())
        recalcPreview();
}

void PluginUI::redo()
{
    if (ui_.btnAfter->isChecked()) {
        undoStroke(true);
        return;
    }
    if (!data_->canRedoOutlines())
        return;
    data_->redo();
    rebuildLineShape();
    qWarning("sS\n");
    if (!ui_.btnShowStroke->isChecked())
        ui_.btnShowStroke->setChecked(true);
    showLineOverlay(true);
    if (ui_.btnMoveTool->isChecked())
        recalcPreview();
}

// ---------------------------------------------------------------------------
// Tools

void PluginUI::setToolMode(int tool, bool checked)
{
    qWarning("sTMo - %d, %s\n", tool, checked ? "checked" : "unchecked");
    int current = 0;
    for (auto it = tools_.cbegin(); it != tools_.cend(); ++it)
        if (it.value()->isChecked()) {
            current = it.key();
            break;
        }
    const int d = tool == -1 ? current : tool;
    for (auto it = tools_.cbegin(); it != tools_.cend(); ++it)
        it.value()->setChecked(checked && it.key() == d);
    if (!checked || d == 0) {
        ui_.mainView->SetTool(nullptr);
        qWarning("sTMo.0 - hide\n");
        return;
    }
    switch (d) {
    case 1:
        if (current == 1 && ui_.mainView->Tool() == previewTool_.get())
            return;
        ui_.mainView->SetTool(previewTool_.get());
        QTimer::singleShot(0, this, &PluginUI::recalcPreview);
        break;
    case 9: ui_.mainView->SetTool(handTool_.get()); break;
    case 10: ui_.mainView->SetTool(zoomTool_.get()); break;
    default:
        if (DataView::AbstractTool* t = retouchTool(d)) {
            ui_.mainView->SetTool(t);
            if (d == 2 || d == 3)
                rebuildLineShape();
        }
        break;
    }
}

void PluginUI::clickToolBtn(bool checked)
{
    auto* button = qobject_cast<QToolButton*>(sender());
    const int tool = tools_.key(button, 0);
    if (tool == 0)
        return;
    qWarning("lC - %d\n", tool);
    setToolMode(tool, checked);
}

// ---------------------------------------------------------------------------
// Picking a colour from the image

void PluginUI::clickedColorButton(QAbstractButton* pick)
{
    QAbstractButton* button = pick ? pick : qobject_cast<QAbstractButton*>(sender());
    if (!button || !imageLoaded())
        return;
    auto* colour = qobject_cast<GUI::colorButton*>(button);
    if (!colour)
        colour = qobject_cast<GUI::colorButton*>(sender());
    if (!colour)
        return;
    if (picking_) {
        if (auto* active = qobject_cast<GUI::colorButton*>(pickButton_.data())) {
            active->unsetCursor();
            active->setAnimated(false);
        }
        if (pickButton_ == colour) {
            ui_.mainView->SetTool(toolBeforePick_);
            pickButton_ = nullptr;
            toolBeforePick_ = nullptr;
            picking_ = false;
            return;
        }
    }
    pickButton_ = colour;
    colour->setAnimated(true);
    colour->setCursor(Style::styleCursor("EyeDrop_32x32.png", 2, 15));
    eyeDropper_->setSource(ui_.btnBefore->isChecked() ? &data_->sourcePyramid : &data_->resultPyramid);
    if (ui_.mainView->Tool() != eyeDropper_.get()) {
        toolBeforePick_ = ui_.mainView->Tool();
        ui_.mainView->SetTool(eyeDropper_.get());
    }
    picking_ = true;
}

void PluginUI::colorSelected(QColor color)
{
    if (!picking_)
        return;
    QPointer<QAbstractButton> button = pickButton_;
    unsetTempEyeDropper();
    if (auto* colour = qobject_cast<GUI::colorButton*>(button.data()))
        colour->setColor(color);
}

void PluginUI::unsetTempEyeDropper()
{
    if (!picking_)
        return;
    if (auto* colour = qobject_cast<GUI::colorButton*>(pickButton_.data())) {
        colour->unsetCursor();
        colour->setAnimated(false);
    }
    ui_.mainView->SetTool(toolBeforePick_);
    pickButton_ = nullptr;
    toolBeforePick_ = nullptr;
    picking_ = false;
}

void PluginUI::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && ui_.mainView->Tool() == eyeDropper_.get()) {
        unsetTempEyeDropper();
        event->accept();
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

// ---------------------------------------------------------------------------
// Event hooks

bool PluginUI::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (!tip.isEmpty()) {
            setHints(hintHtml(tip));
            scheduleWidgetRects();
        }
        return true;
    }
    // The pointer entering a widget, or moving over a tab bar from tab to
    // tab, shows the hint of what it is over.
    if (type == QEvent::Enter)
        showHintAt(qobject_cast<QWidget*>(watched), QCursor::pos());
    else if ((type == QEvent::HoverMove || type == QEvent::MouseMove) && qobject_cast<QTabBar*>(watched))
        showHintAt(static_cast<QWidget*>(watched),
                   static_cast<QWidget*>(watched)->mapToGlobal(type == QEvent::HoverMove
                                                                   ? static_cast<QHoverEvent*>(event)->pos()
                                                                   : static_cast<QMouseEvent*>(event)->pos()));
    if ((type == QEvent::Resize && watched == ui_.frameHints) ||
        (type == QEvent::FontChange && watched == ui_.PLtextInfo))
        fitHintPaneToLines();
    // The progress strip's Cancel shows among the widgets while it is up.
    if (((type == QEvent::Resize || type == QEvent::Move) && watched == this) ||
        (type == QEvent::Show && watched == progressBar_))
        scheduleWidgetRects();
    auto* widget = qobject_cast<QWidget*>(watched);
    if (presetListEvent(widget, event))
        return true;

    // Holding the left button on the image shows the other view until the
    // button is let go. The release always switches back: the view shown
    // while the button is held may have taken up a tool of its own (a
    // brush in the After view), and the view must not stay switched.
    const bool leftOnView = (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) && widget &&
                            (widget == ui_.mainView || ui_.mainView->isAncestorOf(widget)) &&
                            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (leftOnView && type == QEvent::MouseButtonRelease && pressToggle_) {
        pressToggle_ = false;
        showBeforeAfter(!ui_.btnBefore->isChecked(), false);
        return true;
    }
    if (leftOnView && type == QEvent::MouseButtonPress && !pressToggle_ && ui_.mainView->HasImage() &&
        ready_[size_t(mode_)] && (!ui_.mainView->Tool() || ui_.mainView->Tool() == previewTool_.get()) &&
        !actions_->runAction()->isChecked()) {
        pressToggle_ = true;
        showBeforeAfter(!ui_.btnBefore->isChecked(), false);
        return true;
    }

    // A temporary eyedropper ends with a click elsewhere or a key.
    if (picking_ && widget && widget != pickButton_.data()) {
        const bool inView = widget == ui_.mainView || ui_.mainView->isAncestorOf(widget);
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && !inView &&
            !qobject_cast<GUI::colorButton*>(widget)) {
            unsetTempEyeDropper();
        } else if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Meta && key != Qt::Key_Alt &&
                key != Qt::Key_CapsLock && key != Qt::Key_NumLock && key != Qt::Key_ScrollLock) {
                unsetTempEyeDropper();
                if (key == Qt::Key_Escape)
                    return true;
            }
        } else if (type == QEvent::ActivationChange || type == QEvent::NonClientAreaMouseButtonPress ||
                   type == QEvent::NonClientAreaMouseButtonDblClick) {
            unsetTempEyeDropper();
        }
    }

    if (type == QEvent::MouseButtonDblClick && (watched == ui_.btnHandTool || watched == ui_.btnZoomTool)) {
        if (watched == ui_.btnHandTool)
            QTimer::singleShot(0, this, &PluginUI::zoomFitToView);
        else
            QTimer::singleShot(0, this, &PluginUI::zoomScaleToOne);
        return true;
    }
    return false;
}

bool PluginUI::presetListEvent(QWidget* widget, QEvent* event)
{
    // While the preset list holds an unsaved edit (it is editable then,
    // with the edit's name), the list opens as it does otherwise: a click
    // on the name opens it (a second click, in the focused name, places the
    // cursor), and the arrow keys and the wheel open it rather than switch
    // to another preset at once, which would drop the edit. Return in the
    // name stores the preset, as the save button does (once: the key goes
    // no further, to the list or its name).
    PelorComboBox* combo = ui_.comboPresets;
    QLineEdit* name = combo->lineEdit();
    if (!widget || !combo->isEditable() || !name || (widget != combo && widget != name) ||
        combo->view()->isVisible())
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // A press gives the list (whose focus the name holds) the focus
        // before the press is delivered.
        nameFocusedByClick_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
        return false;
    case QEvent::MouseButtonPress: {
        // The list opens when the button is let go: opened at the press, it
        // would take the release for a click outside it and close.
        const bool focusedByIt = std::exchange(nameFocusedByClick_, false);
        openListOnRelease_ =
            widget == name && focusedByIt && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        return openListOnRelease_;
    }
    case QEvent::MouseButtonRelease:
        if (widget != name || !std::exchange(openListOnRelease_, false))
            return false;
        break;
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            my_savePreset_clicked();
            return true;
        default:
            return false;
        }
        break;
    case QEvent::Wheel:
        break;
    default:
        return false;
    }
    combo->showPopup();
    return true;
}

void PluginUI::scheduleWidgetRects()
{
    if (rectsPending_ || !widgetRectsWanted())
        return;
    rectsPending_ = true;
    QTimer::singleShot(0, this, [this] {
        rectsPending_ = false;
        writeWidgetRects(this);
    });
}

// ---------------------------------------------------------------------------
// Preferences

void PluginUI::showOption()
{
    const auto read = [] {
        struct {
            int previewSize, megaPixels;
            bool locked;
            QString style;
            double scale;
        } v{windowSetting(QStringLiteral("PreviewRectSize"), 1000).toInt(),
            windowSetting(QStringLiteral("MaxMegaPixels"), 6).toInt(),
            windowSetting(QStringLiteral("Topbar/LockPanel"), true).toBool(),
            windowSetting(QStringLiteral("Style"), QStringLiteral("Unknown")).toString(),
            windowSetting(QStringLiteral("UIScale"), 0.0).toDouble()};
        return v;
    };
    const auto before = read();
    {
        OptionsUI dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const auto after = read();
    if (after.locked != before.locked) {
        ui_.topRollup->setCollapsible(!after.locked);
        if (after.locked)
            ui_.topRollup->setExpanded(true);
    }
    if (after.style != before.style || after.scale != before.scale)
        applyPalette();
    applyHintsPlacement();
    bool previewDue = false;
    if (after.previewSize != before.previewSize) {
        if (!imageLoaded()) {
            const int side = std::clamp(after.previewSize, OptionsUI::kPreviewMin, OptionsUI::kPreviewMax);
            previewTool_->SetRect(IRect(0, 0, side, side), false);
        } else {
            previewTool_->SetRect(recalcPreviewSize(previewTool_->Rect()), true);
            previewDue = true;
        }
    }
    if (after.megaPixels != before.megaPixels && sizeLimitChanged(before.megaPixels, after.megaPixels))
        return;
    if (previewDue && imageLoaded() && ui_.mainView->Tool() == previewTool_.get()) {
        const IRect& r = previewTool_->Rect();
        my_effectRectChanged(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    }
}

bool PluginUI::sizeLimitChanged(int beforeMegaPixels, int afterMegaPixels)
{
    if (!host_)
        return false;
    const double hostMegaPixels = double(imageSize_.w) * double(imageSize_.h) / 1048576.0;
    if (!(hostMegaPixels > beforeMegaPixels || afterMegaPixels < hostMegaPixels))
        return false;
    // The picture read again at the new size drops every painting with its
    // brush strokes and direction lines: work of the user's, so ask first.
    // Kept, the new limit holds from the next picture read on.
    bool userWork = !data_->outlines.empty();
    for (int mode = 0; mode < kStyleCount; ++mode)
        userWork = userWork || hasStrokes(mode);
    if (userWork) {
        const QString text = QCoreApplication::translate(
            "PluginUI", "The picture is read again at the new size limit: the brush strokes and direction lines "
                        "are lost.\nRead it again now? (If not, the limit holds from the next picture on.)");
        const QString title = QCoreApplication::translate("PluginUIClass", "Warning");
        if (ask(text, title) != QDialogButtonBox::Yes) {
            qWarning("PUI.O: the picture is not read again; the strokes are kept\n");
            return false;
        }
    }
    reloadHostImage();
    return true;
}

int PluginUI::ask(const QString& text, const QString& title)
{
    return question_ ? question_(this, text, title) : WarningDlg::question(this, text, title);
}

void PluginUI::reloadHostImage()
{
    if (!host_ || (loader_ && loader_->isRunning()))
        return;
    if (loader_)
        loader_->deleteLater();
    loader_ = host_->createLoader(this);
    connect(loader_, &QThread::finished, this, &PluginUI::hostLoadFinishEvent);
    startLoading();
}

// ---------------------------------------------------------------------------
// News

void PluginUI::onNotificationsPressed()
{
    if (!news_)
        return;
    if (!newsPopup_) {
        newsPopup_ = new QWidget(this, Qt::Popup);
        newsPopup_->setObjectName(QStringLiteral("newsPopup"));
        auto* layout = new QVBoxLayout(newsPopup_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(news_->widgetsContainer(newsPopup_));
        newsPopup_->resize(360, 420);
    }
    const QPoint below = newsButton_->mapToGlobal(QPoint(newsButton_->width(), newsButton_->height()));
    newsPopup_->move(below.x() - newsPopup_->width(), below.y());
    newsPopup_->show();
}
