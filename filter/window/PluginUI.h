#pragma once

// The painting window: style choice, each style's option panel, the Before
// and After views with the preview rectangle, the navigator, the tool and
// top bars, the application menu and the About box; the preview and
// calculation threads with progress and cancel. The host bridge builds it
// inside the host's start call with its host and the call's result code,
// shows it in a nested event loop and, when the code is 0 after the loop,
// reads the parameters back.
//
// The result code is -128 from construction on; only a successful OK (the
// result written to the host) sets 0. Every other way of leaving keeps
// -128.
//
// Per-style state is indexed by the style's mode (0 oil, 1 comics, 2 pen
// and ink, 3 linocut, 4 watercolour, 5 pastel, 6 gouache, 7 points, 8
// stencil), never by its place in the style combo.
//
// Each style has its preset list: Default, the factory presets of its
// compiled-in file (sorted), a separator and the user's presets, which the
// settings keep with the chosen preset and the unsaved edits of each style.
//
// While the preset list is open, a popup beside it shows the highlighted
// preset painted on a small copy of the image; the thumbnails are painted
// on threads of their own, behind the window: nothing the window does waits
// for them.
//
// The After view's tools are the brushes, each stroke one undo step of its
// style; the Before view of oil and pastel has the direction-line tool,
// whose lines are imported and exported as line files.
//
// The Decoration tab finishes the painting: the signature, the canvas and
// the frame, in the order of its tabs.
//
// The bell in the top bar shows the news of the feed the settings name
// ("NewsFeedUrl"); without one it is hidden.

#include "app/Geometry.h"
#include "app/PresetValues.h"
#include "datastorage/planes/PixelPlane.h"
#include "filter/window/FilterParameters.h"
#include "filter/window/PluginUIForm.h"
#include "filter/window/PresetThumbnails.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class PresetsUI;
class QAbstractButton;
class QAction;
class QLabel;
class QButtonGroup;
class QTabWidget;
class QToolButton;
class TCanvoraActionSet;

namespace Pelor {
class EyeDropTool;
class SettingsMap;
struct WindowBrushes;
namespace GUI {
class NewsButton;
class Notifications;
} // namespace GUI
class CalcThread;
class DataUtils;
class FilterPreviewThread;
class HostLoader;
class PluginHost;
namespace DataView {
class AbstractTool;
class MoveTool;
class PreviewRectTool;
class ZoomTool;
} // namespace DataView
namespace Document {
class EvalProgressBar;
}
} // namespace Pelor

class PluginUI : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kStyleCount = 9;

    // Builds the window for one start call; writes -128 into the result code.
    PluginUI(QWidget* parent, Pelor::PluginHost* host, int16_t* result);
    ~PluginUI() override;

    // The host bridge's exchange: the current mode, the current style's
    // record and the post-processing options out; stored parameters in.
    void readParameters(int32_t& mode, Pelor::FilterParameters& params) const;
    // A stored mode outside 0..8 is refused (logged): the window keeps the
    // style it opened on.
    void applyParameters(int32_t mode, const Pelor::FilterParameters& params);

    void activateStyle(int comboIndex);
    void applyPresetValues(int mode, const PresetValues& values);
    void switchStyle(int mode);
    void setBusy(bool ready, bool partial);
    void showBeforeAfter(bool before, bool force);
    void showView(bool before);
    void selectPreset(int index, bool react);
    void setToolMode(int tool, bool checked);
    void applyHintsPlacement();
    void applyPalette();
    // The least heights of the right column's tabs and hint pane, from
    // the fonts and the page shown.
    void keepHintsInSight();
    // The right hint pane as high as the whole lines of its font that its
    // frame holds: no line shows cut at its foot (the pane scrolls to the
    // rest of a long hint).
    void fitHintPaneToLines();
    void setTitle();
    // "<maker> <product> v.<version>", with the document, its size and
    // " [scaled]" when asked.
    QString windowTitleText(bool withDocument) const;
    Pelor::IRect recalcPreviewSize(const Pelor::IRect& old, bool center = false) const;
    // Clears the button's text and gives it the tool tip and status tip of a
    // kind of tool-bar button (context "CommonText"); nothing for null.
    static void setButtonTexts(QAbstractButton* button, int kind);

    // ---- State the tests and the host bridge look at --------------------
    const Ui_PluginUIClass& form() const { return ui_; }
    int mode() const { return mode_; }
    bool resultReady(int mode) const { return mode >= 0 && mode < kStyleCount && ready_[size_t(mode)]; }
    bool styleChanged(int mode) const { return mode >= 0 && mode < kStyleCount && changed_[size_t(mode)]; }
    bool imageLoaded() const;
    Pelor::DataUtils& data() const { return *data_; }
    Pelor::CalcThread& calcThread() const { return *calcThread_; }
    Pelor::FilterPreviewThread& previewThread() const { return *previewThread_; }
    Pelor::DataView::PreviewRectTool& previewTool() const { return *previewTool_; }
    TCanvoraActionSet& actions() const { return *actions_; }
    Pelor::Document::EvalProgressBar& progressBar() const { return *progressBar_; }
    int16_t resultCode() const { return *result_; }
    bool isRunning() const { return runGuard_; }
    bool isPreviewPending() const { return previewStarting_; }
    // The style panel's record of a mode, as getParams gives it.
    void panelRecord(int mode, Pelor::StyleRecords& records) const;
    // The retouching tools (brushes, line tool, stroke histories).
    Pelor::WindowBrushes& brushes() const { return *brushes_; }

    // ---- Presets ----------------------------------------------------------
    // A style's list: Default, factory presets, separator, user presets.
    const QList<PresetValues>& presetList(int mode) const { return presets_[size_t(mode)]; }
    // The position of a style's first user preset.
    int factoryCount(int mode) const { return factoryCount_[size_t(mode)]; }
    int currentPreset(int mode) const { return currentPreset_[size_t(mode)]; }
    // Builds the lists (mode -1: every style) from the factory files and the
    // settings, then fills the combo.
    void loadStylePresets(int mode);
    // Writes the user state of a style (-1: every style) to the settings.
    void saveStylePresets(int mode);
    void fillPresetCombo();
    void refreshPresetCombo();
    // The style panel's options and the post-processing options.
    void fillPresetFromPanels(int mode, PresetValues& values) const;
    // The same for a style's edit not saved, which keeps the decoration's
    // texts as shown also where the preset text form cannot hold them (a
    // separator of the form in the signature's text, a picture's name): the
    // settings keep those beside the edit's one-line form.
    void fillScreenFromPanels(int mode, PresetValues& screen) const;
    // Whether the panels show the preset: the style's panel the record its
    // preset reader makes of it, the Decoration tab the options it shows
    // for it. Stored options are matched to a preset so, once the panels
    // show them.
    bool panelShowsPreset(int mode, const PresetValues& preset) const;
    // The first preset of the style's list the panels show; -1 for none.
    int presetOfPanels(int mode) const;
    // Merges the checked presets of an accepted import dialog.
    void importPresets(PresetsUI& dialog);
    // Preset thumbnails: the reduced image they are painted on, the size
    // the popup shows them at ((-1, -1) without an image), and whether a
    // batch is being painted.
    const QImage& thumbnailSource() const { return thumbSource_; }
    QSize thumbnailSize() const { return thumbSize_; }
    bool thumbnailsRunning() const { return thumbJob_.isRunning(); }
    // The job that paints the thumbnails (tests hold its threads).
    Pelor::Thumbnails::Job& thumbnailJob() { return thumbJob_; }
    Pelor::GUI::Notifications* news() const { return news_; }
    Pelor::GUI::NewsButton* newsButton() const { return newsButton_; }
    void refreshThumbnailSource();
    void queueMissingThumbnails();
    void queuePresetThumbnail(int position);
    void startThumbnailBatch();
    // Stops the batch under way and empties the queue, without waiting: the
    // stopped batch's pictures never reach the list.
    void stopPresetRendering();
    // Cuts the thumbnail job's result, finish and cancel signals from the
    // window (fillPresetCombo connects them).
    void disconnectThumbnailJob();
    // What the window asks the user ("Overwrite this preset?"): Yes is
    // QDialogButtonBox::Yes. Tests answer through their own function.
    using Question = std::function<int(QWidget* parent, const QString& text, const QString& title)>;
    void setQuestion(Question question) { question_ = std::move(question); }
    // What the window asks before a new painting would replace a painting
    // that holds brush strokes: QMessageBox::Save keeps the retouched
    // painting, QMessageBox::Discard paints anew (the strokes go),
    // QMessageBox::Cancel does neither. Tests answer through their own
    // function.
    using StrokesQuestion = std::function<int(QWidget* parent)>;
    void setStrokesQuestion(StrokesQuestion question) { strokesQuestion_ = std::move(question); }
    // What the window asks when it closes with a painting not applied ("Do
    // you want to apply the changes?"): QMessageBox::Save applies,
    // QMessageBox::Discard closes without applying, QMessageBox::Cancel
    // keeps the window. Tests answer through their own function.
    using ApplyQuestion = std::function<int(QWidget* parent)>;
    void setApplyQuestion(ApplyQuestion question) { applyQuestion_ = std::move(question); }
    // The style whose painting holds brush strokes: the current style's
    // when it has some, else the style last left with some; -1 for none.
    int retouchedStyle() const;
    // Preferences changed the processing size limit (in megapixels): where
    // the host picture is to be read again at the new size, asks first
    // (through the window's question) when paintings hold brush strokes or
    // direction lines. True when the picture is being read again.
    bool sizeLimitChanged(int beforeMegaPixels, int afterMegaPixels);

public slots:
    void setLang(const QString& language);
    void checkUndoRedo();
    void runFilter();
    void my_optionValueChanged();
    void my_postArtValueChanged();
    void my_comboPresets_changed(int index);
    void my_resetParam_clicked();
    void setBefore();
    void setAfter();
    void changeBeforeAfter();
    void zoomIn();
    void zoomOut();
    void zoomFitToView();
    void zoomScaleToOne();
    void zoomInit();
    void saveChanges();
    void exitCancel();
    void hostLoadFinishEvent();
    void undo();
    void redo();
    void my_effectRectChanged(QRect rect);
    void recalcPreview();
    void previewFinishEvent();
    void my_modeCombo_activated(int index);
    void clickToolBtn(bool checked);
    void clickedColorButton(QAbstractButton* pickButton = nullptr);
    void colorSelected(QColor color);
    void unsetTempEyeDropper();
    void retranslatePresets();
    void presetRendered(int k);
    void presetRenderFinished();
    void presetRenderCanceled();
    void my_comboPresets_highlighted(int index);
    void my_comboPresets_popupHided();
    // The preferences dialog and what its OK changes.
    void showOption();
    // The news popup under the bell.
    void onNotificationsPressed();
    void my_savePreset_clicked();
    void my_deletePreset_clicked();
    void my_btnLoadPresets_clicked();
    void my_btnSavePresets_clicked();
    void my_LineTool_on();
    void my_LineTool_off(bool isCommit);
    void setShowStroke(bool isShow);
    void recalcLineShape();
    void my_btnLoadOutlines_clicked();
    void my_btnSaveOutlines_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void buildTools();
    void buildBrushes();
    // The line tool (2, 3, in its mode) or a brush (4..8); null otherwise.
    Pelor::DataView::AbstractTool* retouchTool(int tool);
    void pointBrushesAt(int mode);
    // After a finished run: the style's strokes cleared, the colour tools
    // given the style's colours.
    void runFinishedForBrushes(int mode);
    // Whether the style's stroke history holds strokes (to undo or redo).
    bool hasStrokes(int mode) const;
    // Apply, answered to the close's question: the painting of the current
    // style (saveChanges asks before a new painting replaces its strokes),
    // or, where the retouched painting is another style's, a question
    // whether to go back to it and apply it as it stands or to paint the
    // current style anew.
    void applyOnClose();
    // The style's name as the style list shows it, without its mark.
    QString styleName(int mode) const;
    // The retouched painting of the current style, kept as its result: shown
    // in the After view with the post-processing of the options shown.
    void keepRetouchedPainting();
    // Whether the style's painting in the window was painted with the
    // options its panel shows (and, in oil and pastel, along the direction
    // lines there are now): a run would give the same painting.
    bool paintingShowsPanel(int mode) const;
    // Undoes or redoes the style's last stroke; false while a brush is busy.
    bool undoStroke(bool redo);
    bool strokesCanUndo(bool redo) const;
    void showLineOverlay(bool show);
    void rebuildLineShape();
    void connectSignals();
    // The steps of a run (runFilter).
    bool paintsAnew();
    bool runToItsEnd();
    void keepRunResult();
    void putBackPainting(const Pelor::DataStorage::PixelPlane& startedFrom, bool canceled);
    void endRun(bool finished);
    // The steps of a style switch (switchStyle).
    void showStylePage(int mode);
    void showStylePresets(int mode);
    void showStyleTools(int mode);
    // The construction's steps, in the order the window is built.
    void setupTopBar();
    void setupFrames();
    void setupActions();
    void setupThreads();
    void connectOptionPanels();
    void setupTabs();
    void setupStyleCombo();
    void setupTools();
    void connectUndoRedo();
    void setupPostArt();
    void setupPresets();
    void connectViews();
    void registerHotkeys();
    void loadTextureLibrary();
    void resetPanels();
    void startLoading();
    // Cancels a running thread and waits for it, processing events in 10 ms
    // steps (a worker may wait for this thread in a queued call).
    void stopThread(QThread& thread, Pelor::DataStorage::ProgressData& progress);
    // The whole result post-processed again. A failure is told with each
    // failed step and its cause: always when asked (a run), else when it is
    // not what was told last (edits, undo, the After view).
    void postProcessResult(bool tellAlways = false);
    // Tells the post-processing steps that failed (what the filter or the
    // preview lists); the same text is told again only when asked.
    void tellPostFailures(const QStringList& failures, bool always);
    // The brushes no longer post-process their strokes (the window closes).
    void releaseBrushesPostFilter();
    // The picture fitted into the view (at 100 % when it is smaller), as
    // the window zooms, not the user.
    void fitView();
    // The view's zoom changed: by the user unless the window fits it.
    void viewZoomed();
    // The view changed size: fitted again while the user has not zoomed.
    void viewSized();
    void setHints(const QString& html);
    // The hint the window opens with, which also tells what lies under the
    // pointer where nothing there has a hint of its own.
    QString openingHint() const;
    // The hint of a widget, as entering it shows it (its status tip, else
    // that of the nearest widget around it, else the opening hint; the hint
    // panes keep theirs); and of the widget under the pointer, when it is in
    // this window.
    void showHintOf(QWidget* widget);
    void showHintUnderPointer();
    // The one rule of the hint pane: the hint of what is under the pointer
    // (at `global`, over `widget`), on a tab the hint of the page it brings
    // up, as the tab chosen shows it.
    void showHintAt(QWidget* widget, const QPoint& global);
    QWidget* tabHintWidget(QTabWidget* tabs, int index) const;
    QString hintHtml(QString text) const;
    void recordFromPanel(int mode, Pelor::StyleRecords& records) const;
    void recordToPanel(int mode, const Pelor::StyleRecords& records);
    void presetToPanel(int mode, const PresetValues& values);
    void panelToPreset(int mode, PresetValues& values) const;
    void handStyleToThread(int mode);
    // Switches to the style the style list shows, when a choice of the list
    // is waiting to be switched to (my_modeCombo_activated).
    void switchToListedStyle();
    void saveStylePresetGroup(int mode, const QString& group);
    // What the host hands a window (its options, canvas, frame, signature,
    // style) is that window's: the settings keep it only when the user
    // applies it or chooses or saves a preset of the style. Before the
    // host's options are shown, the style's state as the settings hold it;
    // after, the host's style and the Decoration choosers as its options
    // left them.
    void keepStateBeforeHost(int mode);
    void showingHostOptions(int mode);
    // The user chose the style's presets (a preset, a save, a delete): its
    // state is the user's from now on.
    void presetsChosenByUser(int mode);
    // The Decoration panels' own settings when the window closes: those of
    // the choosers the host's options left as they were are not written,
    // unless the painting was applied.
    void storeDecorationSettings();
    // A new host loader (it takes the processing size limit when it is made)
    // that loads the host image again.
    void reloadHostImage();
    // Asks the window's question (Yes or No), or the tests' function.
    int ask(const QString& text, const QString& title);
    // The combo's editable state through the line edit's text.
    void setPresetComboEditable(bool editable, const QString& text = QString());
    // Shows `text` (of the window's context) in a critical message box
    // titled with the product, followed by the reason when one is known.
    void showError(const char* text, const QString& reason = QString());
    // Where a test reads the widgets' rectangles: writes them once the
    // events in hand are done (a new size or place, a new hint).
    void scheduleWidgetRects();
    // Opens the preset list for a click, key or wheel event that would
    // otherwise put the cursor in, or switch away from, an unsaved edit's
    // name; true when it did.
    bool presetListEvent(QWidget* widget, QEvent* event);

    Ui_PluginUIClass ui_;
    bool before_ = true;
    QMap<int, QToolButton*> tools_;
    std::unique_ptr<Pelor::DataUtils> data_;
    std::unique_ptr<Pelor::DataView::PreviewRectTool> previewTool_;
    std::unique_ptr<Pelor::DataView::MoveTool> handTool_;
    std::unique_ptr<Pelor::DataView::ZoomTool> zoomTool_;
    std::unique_ptr<Pelor::EyeDropTool> eyeDropper_;
    // After data_: its tools hold the data set's planes and lines.
    std::unique_ptr<Pelor::WindowBrushes> brushes_;
    Pelor::PluginHost* host_;
    int16_t* result_;
    Pelor::ISize imageSize_;
    QString documentTitle_;
    int mode_ = 0;
    std::unique_ptr<Pelor::CalcThread> calcThread_;
    Pelor::Document::EvalProgressBar* progressBar_ = nullptr;
    Pelor::FilterPreviewThread* previewThread_ = nullptr;
    Pelor::HostLoader* loader_ = nullptr;
    bool loading_ = false;
    std::array<bool, kStyleCount> ready_{};
    // What each style's painting in the window was painted with: the
    // records and the direction lines' revision of its last finished run.
    // A cancelled or failed run leaves them (its painting is put back), so
    // the window knows the painting is out of date with options edited
    // since, whatever the calculation thread kept of such a run.
    std::array<Pelor::StyleRecords, kStyleCount> paintedWith_{};
    std::array<uint64_t, kStyleCount> paintedLines_{};
    std::array<QList<PresetValues>, kStyleCount> presets_;
    std::array<int, kStyleCount> currentPreset_{};
    std::array<int, kStyleCount> basePreset_{};
    std::array<bool, kStyleCount> changed_{};
    std::array<PresetValues, kStyleCount> screenPresets_;
    std::array<int, kStyleCount> factoryCount_{};
    Question question_;
    StrokesQuestion strokesQuestion_;
    ApplyQuestion applyQuestion_;
    // The style last left while its painting held brush strokes.
    int lastRetouched_ = -1;
    // A style whose presets show what the host handed (hostShown_) and its
    // state in the settings from before (the chosen preset, the changed
    // flag, the screen preset); the host's style until the user switches;
    // the Decoration choosers' settings as the host's options left them.
    struct PresetState {
        int current = 0;
        bool changed = false;
        PresetValues screen;
    };
    std::array<bool, kStyleCount> hostShown_{};
    std::array<PresetState, kStyleCount> beforeHost_{};
    int hostMode_ = -1;
    std::unique_ptr<Pelor::SettingsMap> hostDecoration_;
    QImage thumbSource_;
    QString thumbDocument_;
    QSize thumbSize_{-1, -1};
    QList<Pelor::Thumbnails::CalcItem> thumbQueue_;
    QList<Pelor::Thumbnails::CalcItem> thumbBatch_;
    Pelor::Thumbnails::Job thumbJob_;
    int highlighted_ = -1;
    QWidget* thumbPopup_ = nullptr;
    Pelor::GUI::Notifications* news_ = nullptr;
    Pelor::GUI::NewsButton* newsButton_ = nullptr;
    QWidget* newsPopup_ = nullptr;
    QLabel* thumbLabel_ = nullptr;
    TCanvoraActionSet* actions_ = nullptr;
    // Escape, on while a run paints: it asks to interrupt the run, as the
    // progress strip's Cancel does. Otherwise the key is the widgets' own.
    QAction* escapeAction_ = nullptr;
    QButtonGroup* viewButtons_ = nullptr;

    // Per window, where the first form of the window kept them process-wide:
    // one process serves one start call after another.
    bool runGuard_ = false;
    // A choice of the style list waits for its switch.
    bool styleSwitchPending_ = false;
    // The window was closed during a run that it then stopped: the close
    // goes on when the run has ended.
    bool closeAfterRun_ = false;
    bool previewStarting_ = false;
    bool previewRestart_ = false;
    // The host picture is being loaded, from the loader's start until its
    // finish is handled.
    bool hostLoading_ = false;
    bool shown_ = false;
    bool pressToggle_ = false;
    // The view shows the picture fitted by the window (opened fitted, or a
    // double click on the hand), not zoomed by the user since; and the
    // window is fitting it now.
    bool viewFitted_ = false;
    bool fittingView_ = false;
    // The hint the panes show.
    QString hintShown_;
    // The post-processing failure told last; empty after a pass that worked.
    QString postFailureTold_;
    bool rectsPending_ = false;
    // The preset list's name took the focus from a click being delivered,
    // whose release then opens the list.
    bool nameFocusedByClick_ = false;
    bool openListOnRelease_ = false;

    // The temporary eyedropper of a colour button.
    QPointer<QAbstractButton> pickButton_;
    Pelor::DataView::AbstractTool* toolBeforePick_ = nullptr;
    bool picking_ = false;
    Pelor::DataStorage::PixelPlane pickPlane_;
};
