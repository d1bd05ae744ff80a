// The retouching tools in the painting window: a colour-brush stroke on the
// pen-and-ink painting in the After view with undo and redo through the
// window and OK writing the retouched painting; the colour eraser's first
// colour; the brushes under a passe-partout of the Decoration tab that
// scales the picture (refused) and one that does not (post-processed where
// the stroke lies), and an undo under the scaling board; runs that keep the
// strokes, and the question before a painting that would replace them, and
// before a new size limit reads the picture again; holding
// the button on the photo after a stroke; a run after a new painting
// cancelled once it was painted; direction lines drawn in the
// Before view of oil and pastel, one undo state per line.

#include "dataview/ImageWindow.h"
#include "dataview/PreviewRectTool.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "filter/brushes/EyeDropTool.h"
#include "filter/postart/PostArtFilter.h"
#include "filter/postart/panels/PostFrameUI.h"
#include "filter/postart/panels/PostSignUI.h"
#include "filter/styles/comics/PosterUI.h"
#include "filter/window/PostArtPage.h"
#include "filter/styles/pen/OutlineFilter.h"
#include "filter/styles/pen/OutlineUI.h"
#include "filter/window/ActionSet.h"
#include "filter/window/CalcThread.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/PelorComboBox.h"
#include "dataview/gpu/FastViewport.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/oil/OilFilter.h"
#include "filter/window/FilterParameters.h"
#include "filter/window/DataUtils.h"
#include "filter/window/PluginUIBrushes.h"
#include "gui/widgets/PelorStyledPushBTab.h"
#include "tests/filter/styles/PanelTestSupport.h"
#include "tests/filter/window/WindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Pelor;
using namespace Pelor::Test;
using namespace Pelor::Filter;

TEST_F(WindowTest, AColourStrokeOnThePenPaintingUndoesRedoesAndIsSaved)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StylePenInk));
    opened();
    w.runFilter();
    ASSERT_TRUE(w.resultReady(StylePenInk));
    EXPECT_TRUE(w.form().btnAfter->isChecked());
    EXPECT_FALSE(w.form().afterBtns->isHidden());
    const std::vector<uint8_t> painting = rgbaBytes(w.data().workingResult);

    // The colour brush carries the style's ink after the run.
    WindowBrushes& b = w.brushes();
    EXPECT_EQ(b.colour.color(), w.calcThread().records().penInk.foreground);
    EXPECT_EQ(b.eraser.color(), w.calcThread().records().penInk.background);
    b.colour.setColor(int(0xFFFF0000u));
    b.colour.setBrushSize(9);
    w.form().btnColorFore->click();
    ASSERT_EQ(w.form().mainView->Tool(), &b.colour);

    drag(w, b.colour, {{10, 40}, {60, 40}, {110, 40}});
    ASSERT_TRUE(waitFor([&] { return !b.colour.IsWorking() && !b.colour.strokeActive(); }));
    const std::vector<uint8_t> stroked = rgbaBytes(w.data().workingResult);
    ASSERT_NE(stroked, painting);
    // Red along the path, the painting elsewhere.
    const size_t onPath = (40 * 120 + 60) * 4, away = (5 * 120 + 60) * 4;
    EXPECT_EQ(stroked[onPath], 255);
    EXPECT_EQ(stroked[onPath + 1], 0);
    EXPECT_EQ(std::vector<uint8_t>(stroked.begin() + long(away), stroked.begin() + long(away) + 4),
              std::vector<uint8_t>(painting.begin() + long(away), painting.begin() + long(away) + 4));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.form().btnUndo->isEnabled());

    w.undo();
    EXPECT_EQ(rgbaBytes(w.data().workingResult), painting);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.form().btnRedo->isEnabled());
    w.redo();
    EXPECT_EQ(rgbaBytes(w.data().workingResult), stroked);

    w.saveChanges();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rgbaBytes(host->saved), stroked);
}

TEST_F(WindowTest, TheColourEraserStartsOpaqueBlack)
{
    PluginUI& w = make();
    EXPECT_EQ(w.brushes().eraser.color(), QColor(0, 0, 0, 255));
    EXPECT_EQ(w.brushes().colour.color(), QColor(0, 0, 0, 255));
}

// The pen-and-ink painting in the After view, and what the Decoration tab's
// passe-partout board makes of a picture, as a new filter draws it.
struct BoardedPainting {
    PostArtOptions options;

    // The board chosen in the frame panel, the picture scaled into it or not.
    static void choose(PluginUI& w, bool scaled)
    {
        const auto& f = w.form().postArtPanel->framePanel()->form();
        f.comboFrame->setCurrentIndex(f.comboFrame->findData(int(Partout)));
        if (f.passeImageScale->isChecked() != scaled)
            f.passeImageScale->click();
    }
    // The shown result of the window.
    static std::vector<uint8_t> shown(PluginUI& w) { return rgbaBytes(DataStorage::PixelPlane(w.data().resultPyramid)); }
    // The board over a painting, drawn afresh.
    static std::vector<uint8_t> fresh(PluginUI& w, const DataStorage::PixelPlane& painting)
    {
        PostArtOptions o;
        w.form().postArtPanel->getOptions(o);
        DataStorage::PixelPlane source = painting;
        DataStorage::DataPyramid target(source);
        PostArtFilter filter;
        filter.setImage(&source, &target);
        filter.setCurrentOptions(o);
        EXPECT_TRUE(filter.applyRect(source.rect()));
        return rgbaBytes(DataStorage::PixelPlane(target));
    }
};

TEST_F(WindowTest, UnderABoardThatScalesThePictureTheBrushesRefuseAndOtherwisePaintWhereTheStrokeLies)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StylePenInk));
    opened();
    w.runFilter();
    ASSERT_TRUE(w.resultReady(StylePenInk));
    WindowBrushes& b = w.brushes();
    b.colour.setColor(int(0xFFFF0000u));
    b.colour.setBrushSize(9);
    w.form().btnColorFore->click();
    ASSERT_EQ(w.form().mainView->Tool(), &b.colour);

    BoardedPainting::choose(w, true);
    const DataStorage::PixelPlane painting = w.data().workingResult;
    ASSERT_TRUE(w.form().postArtPanel->filter().scalesImage());
    EXPECT_EQ(BoardedPainting::shown(w), BoardedPainting::fresh(w, painting));
    testing::internal::CaptureStderr();
    bool consumed = false;
    b.colour.OnMousePress(viewOf(w, 60, 40), Qt::LeftButton, 0, Qt::LeftButton, &consumed, 0, nullptr);
    b.colour.OnMouseRelease(viewOf(w, 60, 40), 0, 0, Qt::LeftButton, &consumed, 0, nullptr);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(consumed);
    EXPECT_NE(told.find("Post processing changes the scale, it's not support by tool"), std::string::npos) << told;
    ASSERT_TRUE(waitFor([&] { return !b.colour.IsWorking() && !b.colour.strokeActive(); }));
    EXPECT_EQ(rgbaBytes(w.data().workingResult), rgbaBytes(painting));
    EXPECT_EQ(b.strokes[StylePenInk].size(), 0u);

    // The board without scaling: the stroke paints and the result shows the
    // board over the stroked painting.
    BoardedPainting::choose(w, false);
    ASSERT_FALSE(w.form().postArtPanel->filter().scalesImage());
    drag(w, b.colour, {{40, 40}, {80, 40}});
    ASSERT_TRUE(waitFor([&] { return !b.colour.IsWorking() && !b.colour.strokeActive(); }));
    EXPECT_EQ(b.strokes[StylePenInk].size(), 1u);
    const std::vector<uint8_t> stroked = rgbaBytes(w.data().workingResult);
    EXPECT_NE(stroked, rgbaBytes(painting));
    EXPECT_EQ(BoardedPainting::shown(w), BoardedPainting::fresh(w, w.data().workingResult));
}

// A stroke made before the scaling board was chosen, undone under it: the
// shown result is the board over the painting without the stroke (the
// painting's changed tiles appear elsewhere in the scaled picture).
TEST_F(WindowTest, AStrokeUndoneUnderABoardThatScalesThePictureLeavesNoTrace)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StylePenInk));
    opened();
    w.runFilter();
    ASSERT_TRUE(w.resultReady(StylePenInk));
    const DataStorage::PixelPlane painting = w.data().workingResult;
    WindowBrushes& b = w.brushes();
    b.colour.setColor(int(0xFFFF0000u));
    b.colour.setBrushSize(9);
    w.form().btnColorFore->click();
    // Low in the picture's lower tiles: scaled towards the middle, part of
    // it is shown in the tiles above.
    drag(w, b.colour, {{70, 70}, {110, 70}});
    ASSERT_TRUE(waitFor([&] { return !b.colour.IsWorking() && !b.colour.strokeActive(); }));
    const DataStorage::PixelPlane stroked = w.data().workingResult;
    ASSERT_NE(rgbaBytes(stroked), rgbaBytes(painting));

    BoardedPainting::choose(w, true);
    ASSERT_TRUE(w.form().postArtPanel->filter().scalesImage());
    EXPECT_EQ(BoardedPainting::shown(w), BoardedPainting::fresh(w, stroked));
    w.undo();
    EXPECT_EQ(rgbaBytes(w.data().workingResult), rgbaBytes(painting));
    EXPECT_EQ(BoardedPainting::shown(w), BoardedPainting::fresh(w, painting));
    w.redo();
    EXPECT_EQ(BoardedPainting::shown(w), BoardedPainting::fresh(w, stroked));
}

// After a run and a stroke in the After view, the Before view has no tool
// (the brush stays with the After view); holding the left button on the
// photo shows the painting, and letting it go shows the photo again, though
// the After view took its brush up meanwhile.
TEST_F(WindowTest, HoldingTheButtonOnThePhotoShowsThePaintingUntilItIsLetGo)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StylePenInk));
    opened();
    const Ui_PluginUIClass& f = w.form();
    w.runFilter();
    ASSERT_TRUE(f.btnAfter->isChecked());
    WindowBrushes& b = w.brushes();
    QTest::mouseClick(f.btnColorFore, Qt::LeftButton);
    ASSERT_EQ(f.mainView->Tool(), &b.colour);
    drag(w, b.colour, {{10, 40}, {60, 40}});
    ASSERT_TRUE(waitFor([&] { return !b.colour.IsWorking() && !b.colour.strokeActive(); }));
    QTest::mouseClick(f.btnBefore, Qt::LeftButton);
    ASSERT_TRUE(f.btnBefore->isChecked());
    EXPECT_EQ(f.mainView->Tool(), nullptr);

    const QPoint onPhoto(f.mainView->width() / 2, f.mainView->height() / 2);
    for (int round = 0; round < 2; ++round) {
        QTest::mousePress(f.mainView, Qt::LeftButton, Qt::NoModifier, onPhoto);
        EXPECT_TRUE(f.btnAfter->isChecked()) << round << ": held, the painting shows";
        QTest::mouseRelease(f.mainView, Qt::LeftButton, Qt::NoModifier, onPhoto);
        EXPECT_TRUE(f.btnBefore->isChecked()) << round << ": let go, the photo shows again";
        EXPECT_EQ(f.mainView->Tool(), nullptr) << round;
    }
}

// The brush strokes are the user's work. A run that gives back the same
// painting (the signature ticked on the Decoration tab, then Run) keeps
// them, undoable, under the new post-processing. A run that paints anew
// asks first, from Run and from the After view: Cancel changes nothing,
// keeping shows the retouched painting as the result, painting anew clears
// the strokes; a new painting that is cancelled on its way puts the
// retouched one back under its strokes.

TEST_F(WindowTest, ARunKeepsTheStrokesOrAsksBeforeAPaintingReplacesThem)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    const auto [painting, stroked] = retouchComics(w);
    ASSERT_EQ(w.brushes().strokes[StyleComics].size(), 1u);
    ASSERT_NE(stroked, painting);
    WindowBrushes& b = w.brushes();
    BrushUndoRedo& strokes = b.strokes[StyleComics];
    int asked = 0;
    int answer = QMessageBox::Cancel;
    w.setStrokesQuestion([&](QWidget*) {
        ++asked;
        return answer;
    });

    // The signature ticked, then the Run button (which checks the run action
    // as it is clicked): the painting is the retouched one, and no run stays
    // under way.
    w.form().postArtPanel->signPanel()->form().signIsApply->click();
    w.form().btnRun->click();
    EXPECT_FALSE(w.actions().runAction()->isChecked());
    EXPECT_NE(w.form().mainView->Tool(), &w.previewTool());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(strokes.size(), 1u);
    EXPECT_EQ(rgbaBytes(w.data().workingResult), stroked);
    EXPECT_TRUE(w.form().btnAfter->isChecked());
    EXPECT_EQ(BoardedPainting::shown(w), BoardedPainting::fresh(w, w.data().workingResult)) << "signed";
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.form().btnUndo->isEnabled());
    w.undo();
    EXPECT_EQ(rgbaBytes(w.data().workingResult), painting);
    w.redo();
    EXPECT_EQ(rgbaBytes(w.data().workingResult), stroked);

    // An option of the painting edited: a run would paint anew.
    userEdit(w.form().panelPoster->form().posterDistanceDiff, 9);
    ASSERT_FALSE(w.resultReady(StyleComics));
    w.form().btnRun->click();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(w.actions().runAction()->isChecked());
    EXPECT_FALSE(w.resultReady(StyleComics));
    EXPECT_TRUE(w.form().btnBefore->isChecked());
    EXPECT_EQ(strokes.size(), 1u);
    EXPECT_EQ(rgbaBytes(w.data().workingResult), stroked);
    // The After view asks the same; cancelled, it goes back to Before.
    w.setAfter();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(w.form().btnBefore->isChecked());
    EXPECT_EQ(strokes.size(), 1u);

    answer = QMessageBox::Save;
    w.form().btnRun->click();
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(w.actions().runAction()->isChecked());
    EXPECT_NE(w.form().mainView->Tool(), &w.previewTool()) << "the preview of the edited options goes";
    EXPECT_TRUE(w.resultReady(StyleComics));
    EXPECT_TRUE(w.form().btnAfter->isChecked());
    EXPECT_EQ(strokes.size(), 1u);
    EXPECT_EQ(rgbaBytes(w.data().workingResult), stroked);
    EXPECT_EQ(BoardedPainting::shown(w), BoardedPainting::fresh(w, w.data().workingResult));

    answer = QMessageBox::Discard;
    setLivePreview(true);
    auto cancelling = QObject::connect(&w.calcThread(), &CalcThread::setAfter, &w.calcThread(),
                                       [&] { w.calcThread().setCancel(); });
    w.runFilter();
    QObject::disconnect(cancelling);
    setLivePreview(false);
    EXPECT_EQ(asked, 4);
    ASSERT_TRUE(w.calcThread().progress.isCanceled());
    EXPECT_EQ(strokes.size(), 1u);
    EXPECT_EQ(rgbaBytes(w.data().workingResult), stroked);
    w.setAfter();
    EXPECT_EQ(BoardedPainting::shown(w), BoardedPainting::fresh(w, w.data().workingResult)) << "the retouched one";

    w.runFilter();
    EXPECT_EQ(asked, 5);
    EXPECT_TRUE(w.resultReady(StyleComics));
    EXPECT_EQ(strokes.size(), 0u);
    EXPECT_NE(rgbaBytes(w.data().workingResult), painting);
    EXPECT_NE(rgbaBytes(w.data().workingResult), stroked);
}

// A new painting over a retouched one, cancelled after the thread had
// painted it (the user's Yes to "Interrupt image processing?" comes after
// the last picture): the retouched painting is put back, and it is still
// out of date with the options, so that every later Run asks again rather
// than keep it, as after "Keep strokes"; painted anew, it is the painting
// of the options the panel shows.
TEST_F(WindowTest, ARunAfterARepaintCancelledOnceItWasPaintedAsksAgain)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    const std::vector<uint8_t> stroked = retouchComics(w).stroked;
    BrushUndoRedo& strokes = w.brushes().strokes[StyleComics];
    ASSERT_EQ(strokes.size(), 1u);
    int asked = 0;
    int answer = QMessageBox::Discard;
    w.setStrokesQuestion([&](QWidget*) {
        ++asked;
        return answer;
    });

    userEdit(w.form().panelPoster->form().posterDistanceDiff, 9);
    // The cancel lands once the thread has ended its painting.
    auto late = QObject::connect(&w.calcThread(), &QThread::finished, &w, [&] { w.calcThread().setCancel(); });
    w.runFilter();
    QObject::disconnect(late);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(w.calcThread().progress.isCanceled());
    ASSERT_TRUE(w.calcThread().succeeded()) << "the thread painted to the end";
    EXPECT_FALSE(w.resultReady(StyleComics));
    EXPECT_EQ(strokes.size(), 1u);
    EXPECT_EQ(rgbaBytes(w.data().workingResult), stroked);

    // Run, once and again: each asks.
    answer = QMessageBox::Cancel;
    w.runFilter();
    w.runFilter();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(strokes.size(), 1u);
    EXPECT_EQ(rgbaBytes(w.data().workingResult), stroked);
    // The retouched painting kept: the next Run asks still.
    answer = QMessageBox::Save;
    w.runFilter();
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(w.resultReady(StyleComics));
    answer = QMessageBox::Cancel;
    w.runFilter();
    EXPECT_EQ(asked, 5);

    answer = QMessageBox::Discard;
    w.runFilter();
    EXPECT_EQ(asked, 6);
    EXPECT_TRUE(w.resultReady(StyleComics));
    EXPECT_EQ(strokes.size(), 0u);
    EXPECT_EQ(comicsRecordOf(w).distanceDiff, 9);
    EXPECT_EQ(rgbaBytes(w.data().workingResult), comicsPainting(host->image, comicsRecordOf(w)));
}

// The pen-and-ink painting of a whole plane, made by the style's filter alone.
DataStorage::PixelPlane penPainting(const DataStorage::PixelPlane& source, const OutlineParams& params)
{
    const std::vector<uint8_t> in = rgbaBytes(source);
    std::vector<uint8_t> out(in.size());
    EXPECT_TRUE(Outline::Filter(nullptr, params, in.data(), out.data(), source.size(), nullptr, nullptr));
    DataStorage::PixelPlane painting(rgbaFormat(), source.size());
    DataStorage::setData(painting, painting.rect(), out.data(), unsigned(source.width()) * 4, rgbaFormat());
    return painting;
}

// Closing the window with a retouched painting asks whether to apply it,
// whatever made the painting out of date since: nothing, an option edit, a
// preset chosen, a switch to another style. Cancel keeps the window with the
// strokes, "Don't apply" closes with -128 and nothing written, Apply writes
// the retouched painting as it stands (finished with the signature ticked
// before the run), after the question before a new painting where one would
// replace it: "Keep strokes" keeps it (after a switch the window goes back
// to its style), "Paint anew" applies the new painting.
TEST_F(WindowTest, ClosingWithARetouchedPaintingAsksAndApplyGivesItAsItStands)
{
    enum Change { None, OptionEdit, PresetChosen, StyleSwitch };
    const struct {
        Change change;
        int answer;     // to "Do you want to apply the changes?"
        int strokes;    // to the question before a new painting, when asked
        bool asksAgain; // whether Apply asks that question
    } kCases[] = {
        {None, QMessageBox::Cancel, 0, false},         {None, QMessageBox::Discard, 0, false},
        {None, QMessageBox::Save, 0, false},           {OptionEdit, QMessageBox::Cancel, 0, false},
        {OptionEdit, QMessageBox::Discard, 0, false},  {OptionEdit, QMessageBox::Save, QMessageBox::Save, true},
        {PresetChosen, QMessageBox::Cancel, 0, false}, {PresetChosen, QMessageBox::Discard, 0, false},
        {PresetChosen, QMessageBox::Save, QMessageBox::Save, true},
        {StyleSwitch, QMessageBox::Cancel, 0, false},  {StyleSwitch, QMessageBox::Discard, 0, false},
        {StyleSwitch, QMessageBox::Save, QMessageBox::Save, true},
        {StyleSwitch, QMessageBox::Save, QMessageBox::Discard, true},
        {StyleSwitch, QMessageBox::Save, QMessageBox::Cancel, true},
    };
    for (const auto& c : kCases) {
        const std::string what = "change " + std::to_string(c.change) + ", answers " + std::to_string(c.answer) +
                                 " and " + std::to_string(c.strokes);
        window.reset();
        // Each window as the first: nothing kept of the one before.
        windowApplication().settingsGroup(QString()).remove(QString());
        setLivePreview(false);
        result = 12345;
        host->saves = 0;
        PluginUI& w = make();
        w.activateStyle(w.form().modeCombo->findData(StyleComics));
        opened();
        w.form().postArtPanel->signPanel()->form().signIsApply->click();
        const std::vector<uint8_t> painting = retouchComics(w).painting;
        const DataStorage::PixelPlane stroked = w.data().workingResult;
        ASSERT_EQ(w.brushes().strokes[StyleComics].size(), 1u) << what;
        int asked = 0, strokesAsked = 0;
        w.setApplyQuestion([&](QWidget*) {
            ++asked;
            return c.answer;
        });
        w.setStrokesQuestion([&](QWidget*) {
            ++strokesAsked;
            return c.strokes;
        });
        switch (c.change) {
        case None: break;
        case OptionEdit: userEdit(w.form().panelPoster->form().posterDistanceDiff, 9); break;
        case PresetChosen:
            w.form().comboPresets->setCurrentIndex(1);
            w.my_comboPresets_changed(1);
            break;
        case StyleSwitch:
            // Chosen in the list, and closed before the switch is made.
            w.form().modeCombo->setCurrentIndex(w.form().modeCombo->findData(StylePenInk));
            w.my_modeCombo_activated(w.form().modeCombo->currentIndex());
            break;
        }
        // Up to date with the options shown but for an edit or a preset.
        EXPECT_EQ(w.resultReady(StyleComics), c.change == None || c.change == StyleSwitch) << what;

        w.close();
        EXPECT_EQ(asked, 1) << what;
        EXPECT_EQ(strokesAsked, c.asksAgain ? 1 : 0) << what;
        const bool applied = c.answer == QMessageBox::Save && c.strokes != QMessageBox::Cancel;
        const bool closed = c.answer == QMessageBox::Discard || applied;
        EXPECT_EQ(w.isVisible(), !closed) << what;
        EXPECT_EQ(result, applied ? 0 : -128) << what;
        EXPECT_EQ(host->saves, applied ? 1 : 0) << what;
        if (c.change == StyleSwitch) {
            EXPECT_EQ(w.mode(), c.strokes == QMessageBox::Save ? StyleComics : StylePenInk) << what;
        }
        if (!applied) {
            EXPECT_EQ(w.brushes().strokes[StyleComics].size(), 1u) << what;
            continue;
        }
        if (c.strokes == QMessageBox::Discard) {
            // A new pen-and-ink painting, signed.
            StyleRecords r;
            w.panelRecord(StylePenInk, r);
            EXPECT_EQ(rgbaBytes(host->saved), BoardedPainting::fresh(w, penPainting(host->image, r.penInk))) << what;
            continue;
        }
        EXPECT_EQ(rgbaBytes(host->saved), BoardedPainting::fresh(w, stroked)) << what;
        EXPECT_NE(rgbaBytes(host->saved), rgbaBytes(stroked)) << what << ": the signature is on it";
        // The parameters stored are those of the painting written: the
        // style repeated from them paints the painting under the stroke,
        // whatever the panel shows since.
        int32_t mode = -1;
        FilterParameters stored;
        w.readParameters(mode, stored);
        EXPECT_EQ(mode, StyleComics) << what;
        EXPECT_EQ(comicsPainting(host->image, stored.comics), painting) << what;
        if (c.change == OptionEdit) {
            EXPECT_NE(comicsRecordOf(w).distanceDiff, stored.comics.distanceDiff) << what << ": the panel's edit";
        }
    }
}

// A size limit changed in Preferences reads the picture again where it was
// scaled under the old limit (a limit of 0 stands for one below the picture):
// with a stroke on a painting, only once the user says so.
TEST_F(WindowTest, ANewSizeLimitReadsThePictureAgainOnlyOnceTheUserLetsTheStrokesGo)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    int asked = 0;
    int answer = QDialogButtonBox::No;
    w.setQuestion([&](QWidget*, const QString& text, const QString&) {
        ++asked;
        EXPECT_TRUE(text.contains(QStringLiteral("brush strokes"))) << text.toStdString();
        return answer;
    });
    EXPECT_FALSE(w.sizeLimitChanged(6, 9)) << "the picture lies within both limits";
    EXPECT_EQ(asked, 0);

    w.runFilter();
    ASSERT_TRUE(w.resultReady(StyleComics));
    WindowBrushes& b = w.brushes();
    BrushUndoRedo& strokes = b.strokes[StyleComics];
    w.form().btnHistory->click();
    b.history.setBrushSize(30);
    drag(w, b.history, {{30, 30}, {90, 50}});
    ASSERT_TRUE(waitFor([&] { return !b.history.IsWorking() && !b.history.strokeActive(); }));
    ASSERT_EQ(strokes.size(), 1u);
    const std::vector<uint8_t> stroked = rgbaBytes(w.data().workingResult);

    EXPECT_FALSE(w.sizeLimitChanged(0, 6));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w.imageLoaded());
    EXPECT_EQ(strokes.size(), 1u);
    EXPECT_EQ(rgbaBytes(w.data().workingResult), stroked);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.form().btnUndo->isEnabled());

    answer = QDialogButtonBox::Yes;
    EXPECT_TRUE(w.sizeLimitChanged(0, 6));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(waitFor([&] { return w.imageLoaded() && w.isEnabled(); }));
    EXPECT_EQ(strokes.size(), 0u);
}

TEST_F(WindowTest, DirectionLinesInTheBeforeViewOfOilAndPastelAreOneUndoStepEach)
{
    for (int mode : {StyleOil, StylePastel}) {
        PluginUI& w = make();
        w.activateStyle(w.form().modeCombo->findData(mode));
        opened();
        const Ui_PluginUIClass& f = w.form();
        ASSERT_TRUE(f.btnBefore->isChecked());
        // The tools are there to be clicked, as the user clicks them.
        ASSERT_TRUE(f.btnLinePen->isVisible()) << mode;
        ASSERT_TRUE(f.btnShowStroke->isVisible()) << mode;
        QTest::mouseClick(f.btnLinePen, Qt::LeftButton);
        WindowBrushes& b = w.brushes();
        ASSERT_EQ(f.mainView->Tool(), &b.lines) << mode;
        EXPECT_EQ(b.lines.mode(), LineTool::DrawMode);
        drag(w, b.lines, {{10, 10}, {40, 20}, {80, 60}});
        EXPECT_EQ(w.data().outlines.size(), 2);
        EXPECT_TRUE(w.data().canUndoOutlines());
        EXPECT_TRUE(f.btnShowStroke->isChecked());
        drag(w, b.lines, {{100, 10}, {100, 70}});
        EXPECT_EQ(w.data().outlines.size(), 3);
        w.undo();
        EXPECT_EQ(w.data().outlines.size(), 2);
        w.undo();
        EXPECT_TRUE(w.data().outlines.isEmpty());
        w.redo();
        EXPECT_EQ(w.data().outlines.size(), 2);
        // The eraser removes what it covers, as one more step.
        ASSERT_TRUE(f.btnLineDrop->isVisible()) << mode;
        QTest::mouseClick(f.btnLineDrop, Qt::LeftButton);
        EXPECT_EQ(b.lines.mode(), LineTool::EraseMode);
        b.lines.setBrushSize(200);
        drag(w, b.lines, {{40, 30}, {41, 30}});
        EXPECT_TRUE(w.data().outlines.isEmpty());
        window.reset();
    }
}

// The direction lines are the window's own, not among the options the host
// stores (the style's options and the Decoration's): OK with a line writes
// the painting that follows it, and the stored options, repeated as the host
// repeats the filter without the window (a data set of its own, with no
// lines), paint as oil does without the line. The pen's hint says so.
TEST_F(WindowTest, ARepeatWithoutTheWindowPaintsTheStoredOptionsWithoutTheDirectionLines)
{
    PluginUI& w = opened();
    ASSERT_EQ(w.mode(), StyleOil);
    const Ui_PluginUIClass& f = w.form();
    EXPECT_TRUE(f.btnLinePen->statusTip().contains(QLatin1String("repeat of the filter without this window paints "
                                                                 "without them")));
    QTest::mouseClick(f.btnLinePen, Qt::LeftButton);
    drag(w, w.brushes().lines, {{10, 60}, {60, 10}, {110, 40}});
    const OutlineList lines = w.data().outlines;
    ASSERT_FALSE(lines.isEmpty());
    w.saveChanges();
    ASSERT_EQ(result, 0);
    int32_t mode = -1;
    FilterParameters stored;
    w.readParameters(mode, stored);
    ASSERT_EQ(mode, StyleOil);

    const DataStorage::PixelPlane photo(w.data().sourcePyramid);
    const std::vector<uint8_t> source = rgbaBytes(photo);
    const IRect rect = photo.rect();
    std::vector<uint8_t> alongLines = source, withoutLines = source;
    ASSERT_TRUE(FilterOilstr(nullptr, stored.oil, source.data(), alongLines.data(), rect, lines, nullptr, nullptr));
    ASSERT_TRUE(
        FilterOilstr(nullptr, stored.oil, source.data(), withoutLines.data(), rect, OutlineList(), nullptr, nullptr));
    ASSERT_NE(alongLines, withoutLines) << "the line steers no stroke";
    EXPECT_EQ(rgbaBytes(host->saved), alongLines);

    DataUtils repeat;
    repeat.sourcePyramid.assign(photo);
    CalcThread thread(&repeat);
    thread.livePreview = false;
    thread.setParams(stored.oil);
    thread.progress.reset();
    thread.start();
    thread.wait();
    ASSERT_TRUE(thread.succeeded());
    EXPECT_EQ(rgbaBytes(repeat.workingResult), withoutLines);
}

TEST_F(WindowTest, AColourButtonPicksFromTheImageThroughTheEyedropper)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StylePenInk));
    opened();
    GUI::colorButton* button = w.form().panelOutline->foreButton();
    DataView::AbstractTool* before = w.form().mainView->Tool();
    w.clickedColorButton(button);
    auto* dropper = dynamic_cast<EyeDropTool*>(w.form().mainView->Tool());
    ASSERT_NE(dropper, nullptr);
    dropper->OnEnter(viewOf(w, 20, 20));
    bool consumed = false;
    dropper->OnMousePress(viewOf(w, 20.2, 20.2), Qt::LeftButton, 0, Qt::LeftButton, &consumed, 0, nullptr);
    EXPECT_TRUE(consumed);
    // The button took the photo's pixel (shown through its profile) and the
    // previous tool is back.
    const DataStorage::PixelPlane source(w.data().sourcePyramid);
    const std::vector<uint8_t> px = rgbaBytes(source);
    const size_t i = (20 * 120 + 20) * 4;
    const DataStorage::PixelFormat rgba({2, 3, 4, 13}, DataStorage::ElementType::UInt8);
    const QColor expected =
        DataStorage::ColorExchange::fromPixel(rgba, CMM::profileOf(w.data().sourcePyramid.profile()), &px[i]).toQColor();
    EXPECT_EQ(button->color(), expected);
    EXPECT_EQ(w.form().mainView->Tool(), before);
}

} // namespace
