// The painting window's retouching tools: building and wiring the brushes
// and the direction-line tool, stroke undo and redo in the After view, the
// line overlay and the line files' import and export.

#include "filter/window/PluginUIBrushes.h"

#include "app/VisibleText.h"
#include "dataview/PreviewRectTool.h"
#include "filter/brushes/LineFiles.h"
#include "filter/styles/StyleCodes.h"
#include "filter/window/CalcThread.h"
#include "filter/window/PluginUI.h"
#include "filter/window/PluginUISupport.h"
#include "filter/window/PostArtPage.h"
#include "filter/window/StyleCompare.h"
#include "gui/PelorMessageBox.h"

#include "dataview/ImageWindow.h"
#include "dataview/gpu/FastViewport.h"
#include "gui/widgets/FileDialogNames.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QToolButton>

using namespace Pelor;
using namespace Pelor::WindowSupport;
using namespace Pelor::Filter;

namespace Pelor {

// The eraser is a second ColorTool beside colour, and this flag is the only thing set differently
// here. What it paints with arrives later, from runFinishedForBrushes.
WindowBrushes::WindowBrushes()
{
    eraser.showColor = false;
}

// Callers looping over 4 to 8 use the result unchecked, so each number in that range must keep a
// brush. Lines (2 and 3) are handled by retouchTool, not here.
BrushTool* WindowBrushes::brush(int tool)
{
    switch (tool) {
    case 4: return &smudge;
    case 5: return &blur;
    case 6: return &history;
    case 7: return &colour;
    case 8: return &eraser;
    default: return nullptr;
    }
}

// undoStroke asks this first, because undo writes to the same plane the brushes paint on.
bool WindowBrushes::busy() const
{
    for (const BrushTool* b : std::initializer_list<const BrushTool*>{&smudge, &blur, &history, &colour, &eraser})
        if (b->IsWorking() || b->strokeActive())
            return true;
    return false;
}

} // namespace Pelor

void PluginUI::buildBrushes()
{
    // Everything below hands out addresses inside this object or data_, so both must stay in place
    // while the connections and pointers are in use.
    brushes_ = std::make_unique<WindowBrushes>();
    WindowBrushes& b = *brushes_;
    for (int t = 4; t <= 8; ++t) {
        BrushTool* brush = b.brush(t);
        // The brushes hold the address of the plane, not a copy, so a later assignment to
        // workingResult, as after a host load, needs no rewiring.
        brush->targetPlane = &data_->workingResult;
        brush->postFilter = &ui_.postArtPanel->filter();
        // Each style has its own stroke history. This picks the one for the current style, and
        // pointBrushesAt moves the brushes to another, so mode_ must be a valid style index here.
        brush->undoRecorder = &b.strokes[size_t(mode_)];
    }
    b.history.beforeImage = &data_->sourcePyramid;
    connect(&b.colour, &ColorTool::pickerClicked, this, [this](QAbstractButton* pick) { clickedColorButton(pick); });
    // All nine histories are connected once, so a style switch needs no reconnecting. Queued, the
    // slot runs from the event loop, after the history call that sent the signal has returned.
    for (BrushUndoRedo& s : b.strokes)
        connect(&s, &BrushUndoRedo::UndoRedoChanged, this, &PluginUI::checkUndoRedo, Qt::QueuedConnection);

    b.lines.setLines(&data_->outlines);
    b.lines.setLineDecoration(&b.lineShape);
    // The overlay starts hidden and appears through showLineOverlay, by the button, a drawn line,
    // an import or an undo.
    b.lineShape.SetVisible(false);
    if (GPU::FastViewport* v = ui_.mainView->MainViewport()) {
        v->ConnectDecoration(&b.lineShape, 1);
        connect(v, &GPU::FastViewport::ImageZoomed, this, &PluginUI::recalcLineShape);
        connect(v, &GPU::FastViewport::ViewportMoved, this, &PluginUI::recalcLineShape);
        connect(v, &GPU::FastViewport::ViewportSized, this, &PluginUI::recalcLineShape);
    }
    connect(&b.lines, &LineTool::drawed_on, this, &PluginUI::my_LineTool_on);
    connect(&b.lines, &LineTool::drawed_off, this, &PluginUI::my_LineTool_off);
    connect(ui_.btnShowStroke, &QToolButton::toggled, this, &PluginUI::setShowStroke);
    connect(ui_.btnLoadOutlines, &QToolButton::clicked, this, &PluginUI::my_btnLoadOutlines_clicked);
    connect(ui_.btnSaveOutlines, &QToolButton::clicked, this, &PluginUI::my_btnSaveOutlines_clicked);
}

DataView::AbstractTool* PluginUI::retouchTool(int tool)
{
    if (!brushes_)
        return nullptr;
    // Both numbers return the same LineTool object and differ only in the mode set just before, so
    // asking for a tool here already changes its state.
    if (tool == 2 || tool == 3) {
        brushes_->lines.setMode(tool == 2 ? LineTool::DrawMode : LineTool::EraseMode);
        return &brushes_->lines;
    }
    return brushes_->brush(tool);
}

// An index out of range leaves the brushes on the history they had.
void PluginUI::pointBrushesAt(int mode)
{
    if (!brushes_ || mode < 0 || mode >= kStyleCount)
        return;
    for (int t = 4; t <= 8; ++t)
        brushes_->brush(t)->undoRecorder = &brushes_->strokes[size_t(mode)];
}

// The strokes belonged to the painting that the run replaced, so undoing them on the new one would
// bring back old pixels. Pen-and-ink, linocut and stencil also pass their two colours to the
// colour brush and eraser; with other styles both keep the colours they had.
void PluginUI::runFinishedForBrushes(int mode)
{
    if (!brushes_ || mode < 0 || mode >= kStyleCount)
        return;
    brushes_->strokes[size_t(mode)].clear();
    const StyleRecords& r = calcThread_->records();
    auto give = [this](const QColor& paint, const QColor& background) {
        // QColor::rgb() is unsigned with full alpha, so the int comes out negative: opaque red,
        // 0xFFFF0000, becomes -65536. The bits are unchanged.
        brushes_->colour.setColor(int(paint.rgb()));
        brushes_->eraser.setColor(int(background.rgb()));
    };
    if (mode == StylePenInk)
        give(r.penInk.foreground, r.penInk.background);
    else if (mode == StyleLinocut)
        give(r.linocut.linotypeFore, r.linocut.linotypeBack);
    else if (mode == StyleStencil)
        give(r.stencil.paintColor, r.stencil.backgroundColor);
}

// The brushes only borrow the filter of the Decoration panel, so this has to run before that
// filter goes away.
void PluginUI::releaseBrushesPostFilter()
{
    if (!brushes_)
        return;
    for (int t = 4; t <= 8; ++t)
        brushes_->brush(t)->postFilter = nullptr;
}

// False means the request was refused: no brushes, no valid style or a stroke in hand. True does
// not promise a change, since an empty region merely skips the post-processing.
bool PluginUI::undoStroke(bool redo)
{
    if (!brushes_ || mode_ < 0 || mode_ >= kStyleCount || brushes_->busy())
        return false;
    BrushUndoRedo& strokes = brushes_->strokes[size_t(mode_)];
    DataStorage::Region changed;
    if (redo)
        strokes.redo(data_->workingResult, changed);
    else
        strokes.undo(data_->workingResult, changed);
    // The whole result: under a frame that scales the picture the changed
    // tiles of the painting are shown elsewhere.
    if (!changed.isEmpty())
        postProcessResult();
    return true;
}

bool PluginUI::hasStrokes(int mode) const
{
    return brushes_ && mode >= 0 && mode < kStyleCount && brushes_->strokes[size_t(mode)].size() > 0;
}

// The current style wins, then the last retouched one, then the lowest index. With strokes on 3
// and 7 only, current style 2 and last retouched 7, the answer is 7; with last retouched 5 it is
// 3. closeEvent and applyOnClose rely on -1 for none.
int PluginUI::retouchedStyle() const
{
    if (hasStrokes(mode_))
        return mode_;
    if (hasStrokes(lastRetouched_))
        return lastRetouched_;
    for (int mode = 0; mode < kStyleCount; ++mode)
        if (hasStrokes(mode))
            return mode;
    return -1;
}

bool PluginUI::paintingShowsPanel(int mode) const
{
    if (mode < 0 || mode >= kStyleCount)
        return false;
    StyleRecords shown;
    recordFromPanel(mode, shown);
    const size_t m = size_t(mode);
    // Only oil and pastel also depend on the direction lines, so for them an edited line set makes
    // the painting out of date even when the options match.
    const bool alongLines = (mode != StyleOil && mode != StylePastel) || paintedLines_[m] == data_->outlineRevision();
    return alongLines && sameStyleResult(mode, shown, paintedWith_[m]);
}

void PluginUI::keepRetouchedPainting()
{
    // Marked ready, the painting is taken by saveChanges as it stands. Otherwise saveChanges would
    // call runFilter, and the strokes would be lost.
    ready_[size_t(mode_)] = true;
    ui_.btnMoveTool->setChecked(false);
    if (before_) {
        // The After view post-processes the painting when its options
        // differ from those last applied.
        showBeforeAfter(false, false);
        return;
    }
    PostArtOptions options;
    ui_.postArtPanel->getOptions(options);
    if (!(options == ui_.postArtPanel->filter().appliedOptions()))
        postProcessResult();
}

// Unlike undoStroke, this does not check for a stroke in hand.
bool PluginUI::strokesCanUndo(bool redo) const
{
    if (!brushes_ || mode_ < 0 || mode_ >= kStyleCount)
        return false;
    const BrushUndoRedo& s = brushes_->strokes[size_t(mode_)];
    return redo ? s.canRedo() : s.canUndo();
}

void PluginUI::showLineOverlay(bool show)
{
    if (brushes_)
        brushes_->lineShape.SetVisible(show);
}

void PluginUI::my_LineTool_on()
{
    qWarning("sS\n");
    if (!ui_.btnShowStroke->isChecked())
        ui_.btnShowStroke->setChecked(true);
    // When the button is already checked no toggled signal comes, so the overlay is shown directly
    // as well.
    showLineOverlay(true);
}

void PluginUI::my_LineTool_off(bool isCommit)
{
    if (!isCommit)
        return;
    // A committed line edit becomes an undo step, and the current style's painting no longer
    // counts as ready, so applying it runs the filter again.
    data_->pushState();
    checkUndoRedo();
    ready_[size_t(mode_)] = false;
}

void PluginUI::setShowStroke(bool isShow)
{
    showLineOverlay(isShow);
}

// Serves zooming, moving and resizing, where the lines themselves stay the same. After a change to
// the line list, call rebuildLineShape, which passes true as the last argument.
void PluginUI::recalcLineShape()
{
    if (brushes_ && imageLoaded())
        brushes_->lines.updateLineShape(ui_.mainView->MainViewport(), true, false);
}

void PluginUI::rebuildLineShape()
{
    if (brushes_)
        brushes_->lines.updateLineShape(ui_.mainView->MainViewport(), true, true);
}

namespace {

QString proposedLinesFile(const QString& document)
{
    // Only the last extension is replaced: "a.b.png" gives "a.b.direction". A dot at position 0 is
    // no extension, so ".photo" gives ".photo.direction".
    const int dot = document.lastIndexOf(QLatin1Char('.'));
    return linesFolder() + QLatin1Char('/') + (dot > 0 ? document.left(dot) : document) + QStringLiteral(".direction");
}

QString linesFilter()
{
    return QCoreApplication::translate("Canvora", "Outlines") + QStringLiteral(" (*.direction)");
}

} // namespace

void PluginUI::my_btnLoadOutlines_clicked()
{
    const QString path = Pelor::GUI::GetOpenFileName(this, QCoreApplication::translate("Canvora", "Import Outlines"),
                                                      proposedLinesFile(documentTitle_), linesFilter());
    if (path.isEmpty())
        return;
    // Stored before reading, so the path is remembered even when the file turns out unreadable.
    // Export writes the same setting.
    storeWindowSetting(QStringLiteral("outlinesFilePath"), path);
    // Reading goes into a local list, so a failed import leaves the current lines and their undo
    // history untouched.
    OutlineList lines;
    QString reason;
    if (!loadLines(path, data_->workingResult.size(), lines, &reason)) {
        QString text = QCoreApplication::translate("Canvora", "Read error of file:\n %1").arg(visibleText(path));
        if (!reason.isEmpty())
            text += QStringLiteral("\n") + visibleText(reason);
        PelorMessageBox::critical(this, QStringLiteral("Canvora"), text, QDialogButtonBox::Ok);
        return;
    }
    qWarning("sS\n");
    if (!ui_.btnShowStroke->isChecked())
        ui_.btnShowStroke->setChecked(true);
    showLineOverlay(true);
    // After the swap the old lines sit in the local list and go when the method returns. pushState
    // follows the change, as it does after a drawn line.
    data_->outlines.swap(lines);
    data_->pushState();
    checkUndoRedo();
    ready_[size_t(mode_)] = false;
    rebuildLineShape();
    // With another tool active no preview is due: setToolMode queues one when the preview tool is
    // chosen again.
    if (ui_.mainView->Tool() == previewTool_.get())
        recalcPreview();
}

void PluginUI::my_btnSaveOutlines_clicked()
{
    // Checked before the dialog, so the user is not asked for a file name in vain.
    if (data_->outlines.isEmpty()) {
        PelorMessageBox::critical(this, QStringLiteral("Canvora"),
                                  QCoreApplication::translate("Canvora", "There is nothing to save"),
                                  QDialogButtonBox::Ok);
        return;
    }
    const QString path = Pelor::GUI::GetSaveFileName(this, QCoreApplication::translate("Canvora", "Export Outlines"),
                                                      proposedLinesFile(documentTitle_), linesFilter());
    if (path.isEmpty())
        return;
    storeWindowSetting(QStringLiteral("outlinesFilePath"), path);
    if (!saveLines(path, data_->workingResult.size(), data_->outlines))
        PelorMessageBox::critical(this, QStringLiteral("Canvora"),
                                  QCoreApplication::translate("Canvora", "Write error of file:\n %1")
                                      .arg(visibleText(path)),
                                  QDialogButtonBox::Ok);
}
