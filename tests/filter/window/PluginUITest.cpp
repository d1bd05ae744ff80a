// The painting window with a host in memory: what it opens on, the
// parameter exchange with the host bridge per style, loading and the first
// preview, OK, a refused save, a failed load, a cancelled live run, option
// edits, style switches (quick choices of the style list switch once) and
// closing without OK. Offscreen; the image view draws nothing without
// OpenGL, which none of these cases needs.

#include "datastorage/planes/PixelPlane.h"
#include "dataview/ImageWindow.h"
#include "dataview/PreviewRectTool.h"
#include "dataview/gpu/FastViewport.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/styles/comics/PosterUI.h"
#include "filter/window/ActionSet.h"
#include "filter/window/CalcThread.h"
#include "filter/window/FilterPreviewThread.h"
#include "filter/window/PluginUISupport.h"
#include "filter/window/PostArtPage.h"
#include "filter/postart/PostArtOptions.h"
#include "filter/postart/panels/PelorImage.h"
#include "filter/postart/panels/PostSignUI.h"
#include "filter/window/StyleCompare.h"
#include "gui/widgets/PelorComboBox.h"
#include "gui/widgets/PelorStyledPushBTab.h"
#include "filter/postart/library/LibraryImage.h"
#include "tests/common/BoxAnswers.h"
#include "tests/common/LogCapture.h"
#include "tests/filter/styles/PanelTestSupport.h"
#include "tests/filter/styles/paintings/PaintingRuns.h"
#include "tests/filter/window/WindowTestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PluginUITestFile {

using namespace Pelor;
using namespace Pelor::Test;
using namespace Pelor::Filter;
using Pelor::WindowSupport::presetToRecord;

namespace {

// One option changed from its default per style, as a preset gives it.
struct StyleCase {
    int mode;
    std::vector<std::pair<const char*, QString>> values;
};

const StyleCase kStyleCases[] = {
    {StyleOil, {{"kOTh", "9"}, {"kORl", "20"}}},
    {StyleComics, {{"kPDD", "7"}, {"kPiE", "0"}}},
    {StylePenInk, {{"kLTh", "7"}, {"kLFo", "RGB(1/0/0)"}}},
    {StyleLinocut, {{"kTWB", "20"}}},
    {StyleWatercolor, {{"kWsr", "30"}, {"kWdf", "1"}}},
    {StylePastel, {{"kAWS", "60"}}},
    {StyleGouache, {{"kGNK", "120"}}},
    {StylePoints, {{"k0NP", "60"}}},
    {StyleStencil, {{"kSBl", "9"}, {"kSiH", "1"}}},
};

PresetValues presetOf(const StyleCase& c)
{
    PresetValues p;
    for (const auto& [code, value] : c.values)
        setPresetString(p, codeOf(code), value);
    return p;
}

} // namespace

TEST_F(WindowTest, OpensOnOilWithTheCancellationCodeAndItsWidgetTree)
{
    PluginUI& w = make();
    const Ui_PluginUIClass& f = w.form();
    EXPECT_EQ(result, -128);
    EXPECT_EQ(w.mode(), StyleOil);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("PELOR Canvora v.15.1 - photo.final.png (120 x 80)"));
    EXPECT_EQ(w.minimumSize(), QSize(700, 600));
    std::vector<int> order;
    for (int i = 0; i < f.modeCombo->count(); ++i)
        order.push_back(f.modeCombo->itemData(i).toInt());
    EXPECT_EQ(order, (std::vector<int>{0, 4, 6, 1, 2, 3, 8, 5, 7}));
    EXPECT_EQ(f.modeCombo->itemText(7), QStringLiteral("Pastel *"));
    EXPECT_EQ(f.modeCombo->itemText(8), QStringLiteral("Points *"));
    ASSERT_EQ(f.tabWidget->count(), 2);
    EXPECT_EQ(f.tabWidget->widget(0), f.pageOilstr);
    EXPECT_EQ(f.tabWidget->tabText(0), QStringLiteral("Painting"));
    EXPECT_EQ(f.tabWidget->tabText(1), QStringLiteral("Decoration"));
    EXPECT_EQ(f.frameRight->minimumWidth(), 310);
    EXPECT_EQ(f.frameRight->maximumWidth(), 310);
    EXPECT_TRUE(f.btnBefore->isChecked());
    EXPECT_FALSE(f.btnAfter->isChecked());
    // The image and batch files of the host stay with the host.
    for (QWidget* hidden : {f.btnFileLoad, f.btnFileSave, f.btnPrint, f.btnBatch})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    // Every panel shows its defaults.
    StyleRecords r;
    for (int m = 0; m < kStyleCount; ++m)
        w.panelRecord(m, r);
    EXPECT_EQ(r.oil, OilstrParams());
    EXPECT_EQ(r.points, Points::Params());
}

TEST_F(WindowTest, InitStyleChoosesTheStyleAndTheWindowKeepsItsOwn)
{
    const std::pair<int, int> cases[] = {{9, StyleOil}, {-1, StyleOil}, {7, StylePoints}, {3, StyleLinocut}};
    for (const auto& [stored, mode] : cases) {
        windowApplication().settingsGroup(QString()).setValue(QStringLiteral("InitStyle"), stored);
        PluginUI& w = make();
        EXPECT_EQ(w.mode(), mode) << stored;
        EXPECT_EQ(w.form().modeCombo->currentData().toInt(), mode) << stored;
        EXPECT_EQ(w.form().tabWidget->widget(0), w.form().stylePage(mode)) << stored;
        window.reset();
        EXPECT_EQ(windowApplication().settingsGroup(QString()).value(QStringLiteral("InitStyle")).toInt(), mode);
    }
}

// Per style: stored parameters of another style switch the window to it and
// show them as edited; read back they give the style's record as its panel
// shows it, with the post-processing options, and leave the other styles'
// records as the caller made them.
TEST_F(WindowTest, ParameterExchangePerStyle)
{
    for (const StyleCase& c : kStyleCases) {
        PluginUI& w = make();
        const int start = c.mode == StyleOil ? StyleComics : StyleOil;
        w.activateStyle(w.form().modeCombo->findData(start));
        FilterParameters stored;
        presetToRecord(c.mode, presetOf(c), stored);
        stored.postArt.adjust.method = 11;
        stored.postArt.adjust.blend = 40;
        w.applyParameters(c.mode, stored);
        EXPECT_EQ(w.mode(), c.mode);
        EXPECT_EQ(w.form().modeCombo->currentData().toInt(), c.mode);
        EXPECT_TRUE(w.styleChanged(c.mode)) << c.mode << ": no preset matched";

        // What the style's own panel shows of the stored record.
        FilterParameters shownAlone;
        {
            PluginUI alone(nullptr, nullptr, &result);
            alone.activateStyle(alone.form().modeCombo->findData(c.mode));
            FilterParameters again;
            presetToRecord(c.mode, presetOf(c), again);
            alone.applyParameters(c.mode, again);
            alone.panelRecord(c.mode, shownAlone);
        }
        FilterParameters out;
        out.oil.saturation = 77;
        out.comics.distanceDiff = 17;
        out.points.numPoints = 99;
        int32_t mode = -5;
        w.readParameters(mode, out);
        EXPECT_EQ(mode, c.mode);
        EXPECT_TRUE(sameStyleResult(c.mode, out, shownAlone)) << c.mode;
        EXPECT_TRUE(out.postArt == stored.postArt) << c.mode;
        if (c.mode != StyleOil) {
            EXPECT_EQ(out.oil.saturation, 77) << c.mode;
        }
        if (c.mode != StyleComics) {
            EXPECT_EQ(out.comics.distanceDiff, 17) << c.mode;
        }
        if (c.mode != StylePoints) {
            EXPECT_EQ(out.points.numPoints, 99) << c.mode;
        }
        window.reset();
    }
}

TEST_F(WindowTest, StoredModesOutsideTheStylesAreRefused)
{
    PluginUI& w = make();
    FilterParameters stored;
    stored.comics.distanceDiff = 9;
    for (int32_t bad : {9, -1, 1000, int32_t(0x80000000)}) {
        LogCapture log;
        w.applyParameters(bad, stored);
        EXPECT_EQ(w.mode(), StyleOil) << bad;
        EXPECT_FALSE(w.styleChanged(StyleOil)) << bad;
        bool logged = false;
        for (const QString& m : log.messages())
            logged = logged || m.contains(QStringLiteral("is not a style"));
        EXPECT_TRUE(logged) << bad;
    }
    // The window's own state read back: nothing was taken over.
    FilterParameters out;
    int32_t mode = -1;
    w.readParameters(mode, out);
    EXPECT_EQ(mode, StyleOil);
    EXPECT_EQ(out.oil, OilstrParams());
}

TEST_F(WindowTest, ParametersEqualToTheShownOnesChangeNothing)
{
    PluginUI& w = make();
    FilterParameters shown;
    w.panelRecord(StyleOil, shown);
    w.applyParameters(StyleOil, shown);
    EXPECT_FALSE(w.styleChanged(StyleOil));
}

// Options no painting reads while others are as they are: the host keeps
// them, and after a start that showed the same painting (the panels already
// showed it, or a preset does) OK gives them back as they were stored.
struct KeptCase {
    const char* what;
    int mode;
    std::function<void(FilterParameters&)> shown;  // what the painting reads
    std::function<void(FilterParameters&)> hidden; // what it does not
    std::function<bool(const FilterParameters&, const FilterParameters&)> sameStyle;
};

bool samePostArtData(const PostArtOptions& a, const PostArtOptions& b)
{
    PostArtParams x, y;
    PostArtOptionsToParams(x, a);
    PostArtOptionsToParams(y, b);
    return std::memcmp(&x, &y, sizeof x) == 0;
}

const auto kNothing = [](FilterParameters&) {};
const auto kAnyStyle = [](const FilterParameters&, const FilterParameters&) { return true; };

const KeptCase kKeptCases[] = {
    {"a signature switched off", StyleOil, kNothing,
     [](FilterParameters& p) {
         p.postArt.sign.text = QStringLiteral("Jane Doe");
         p.postArt.sign.fontSize = 40;
         p.postArt.sign.opacity = 70;
         p.postArt.sign.useImage = true;
         p.postArt.sign.imageScale = 50;
     },
     kAnyStyle},
    {"a picture signature's text", StyleWatercolor,
     [](FilterParameters& p) { p.postArt.sign.use = p.postArt.sign.useImage = true; },
     [](FilterParameters& p) {
         p.postArt.sign.text = QStringLiteral("Jane Doe");
         p.postArt.sign.bold = true;
         p.postArt.sign.outlineSize = 2;
     },
     kAnyStyle},
    {"a text signature's picture", StylePastel, [](FilterParameters& p) { p.postArt.sign.use = true; },
     [](FilterParameters& p) {
         p.postArt.sign.imageScale = 50;
         p.postArt.sign.imageTurn = 1;
         p.postArt.sign.grayscale = true;
     },
     kAnyStyle},
    {"a canvas switched off", StyleGouache, kNothing,
     [](FilterParameters& p) {
         p.postArt.surf.scale = 200;
         p.postArt.surf.mode = 0;
         p.postArt.surf.brightness = 80;
     },
     kAnyStyle},
    {"the adjust step at blend 0", StylePoints, kNothing, [](FilterParameters& p) { p.postArt.adjust.method = 11; },
     kAnyStyle},
    {"a frame switched off", StylePenInk, kNothing,
     [](FilterParameters& p) {
         p.postArt.frame.type = Vignette;
         p.postArt.frame.classic.width = 60;
         p.postArt.frame.vignette.amount = 20;
     },
     kAnyStyle},
    {"the other kinds of a frame", StyleLinocut,
     [](FilterParameters& p) {
         p.postArt.frame.enabled = true;
         p.postArt.frame.type = Vignette;
     },
     [](FilterParameters& p) {
         p.postArt.frame.classic.width = 60;
         p.postArt.frame.strokes.strokeCount = 90;
         p.postArt.frame.passePartout.frameWidth = 70;
     },
     kAnyStyle},
    {"a flat classic frame's relief", StyleOil,
     [](FilterParameters& p) { p.postArt.frame.enabled = true; },
     [](FilterParameters& p) {
         p.postArt.frame.classic.contrast = 70;
         p.postArt.frame.classic.bevelWidth = 20;
     },
     kAnyStyle},
    {"comics' outline options with outlines off", StyleComics,
     [](FilterParameters& p) { p.comics.edges = false; },
     [](FilterParameters& p) {
         p.comics.thickness = 3.0f;
         p.comics.reg = 4;
     },
     [](const FilterParameters& a, const FilterParameters& b) {
         return a.comics.thickness == b.comics.thickness && a.comics.reg == b.comics.reg &&
                a.comics.edges == b.comics.edges;
     }},
    {"stencil's groups switched off", StyleStencil, [](FilterParameters& p) { p.stencil.edge = 0; },
     [](FilterParameters& p) {
         p.stencil.extent.value = 60;
         p.stencil.stepHatching.value = 40;
         p.stencil.cross = 1;
         p.stencil.elementStep.value = 30;
     },
     [](const FilterParameters& a, const FilterParameters& b) {
         return a.stencil.edge == b.stencil.edge && a.stencil.extent.value == b.stencil.extent.value &&
                a.stencil.stepHatching.value == b.stencil.stepHatching.value && a.stencil.cross == b.stencil.cross &&
                a.stencil.elementStep.value == b.stencil.elementStep.value;
     }},
};

TEST_F(WindowTest, OptionsThePaintingDoesNotReadGoBackAsStored)
{
    for (const KeptCase& c : kKeptCases) {
        FilterParameters shown;
        c.shown(shown);
        FilterParameters stored = shown;
        c.hidden(stored);
        ASSERT_FALSE(samePostArtData(shown.postArt, stored.postArt) && c.sameStyle(shown, stored)) << c.what;
        ASSERT_TRUE(sameStyleResult(c.mode, shown, stored) && shown.postArt == stored.postArt) << c.what;
        // On the style with the painting shown; from another style, where a
        // preset may show it.
        for (const bool onIt : {true, false}) {
            PluginUI& w = make();
            if (onIt) {
                w.activateStyle(w.form().modeCombo->findData(c.mode));
                w.applyParameters(c.mode, shown);
            } else if (c.mode == StyleOil) {
                w.activateStyle(w.form().modeCombo->findData(StyleComics));
            }
            w.applyParameters(c.mode, stored);
            FilterParameters out;
            int32_t mode = -1;
            w.readParameters(mode, out);
            EXPECT_EQ(mode, c.mode) << c.what;
            EXPECT_TRUE(samePostArtData(out.postArt, stored.postArt)) << c.what << (onIt ? ", on it" : ", from another");
            EXPECT_TRUE(c.sameStyle(out, stored)) << c.what << (onIt ? ", on it" : ", from another");
            window.reset();
        }
    }
}

TEST_F(WindowTest, LoadsTheHostImageAndShowsTheStylesPreview)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    EXPECT_EQ(w.data().sourcePyramid.size(), ISize(120, 80));
    // The preview rectangle is the whole of this small photo.
    EXPECT_EQ(w.previewTool().Rect(), IRect(0, 0, 120, 80));
    ASSERT_TRUE(w.previewThread().ok);
    const DataStorage::PixelPlane source(w.data().sourcePyramid);
    DataStorage::PixelPlane expected;
    ASSERT_TRUE(Poster::FilterPreview(nullptr, comicsRecordOf(w), source, expected, IRect(0, 0, 120, 80), nullptr));
    EXPECT_EQ(rgbaBytes(w.previewThread().result), rgbaBytes(expected));
    EXPECT_TRUE(w.form().btnMoveTool->isChecked());
}

// The view fits a picture larger than it when the window opens, and again
// each time the window changes size, until the user zooms: from then on the
// user's zoom stays. Fitted: the scaled picture lies within the view and
// fills it in width or height.
TEST_F(WindowTest, AResizedWindowFitsThePictureAgainUntilTheUserZooms)
{
    host = std::make_unique<FakeHost>(samplePhoto(1000));
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StylePenInk));
    w.resize(700, 600);
    opened();
    const GPU::FastViewport& view = *w.form().mainView->MainViewport();
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    const auto fills = [&] {
        const DPoint scaled = view.ScaledImageSize();
        const ISize room = view.ViewportSize();
        const double wide = scaled.x / room.w, high = scaled.y / room.h;
        return wide <= 1.0 + 1e-9 && high <= 1.0 + 1e-9 && std::max(wide, high) >= 0.99;
    };
    settle();
    ASSERT_TRUE(fills()) << "opened at " << view.ImageZoom();
    const double first = view.ImageZoom();
    for (const QSize size : {QSize(1200, 950), QSize(900, 640), QSize(760, 900)}) {
        w.resize(size);
        settle();
        EXPECT_TRUE(fills()) << size.width() << " x " << size.height() << ": zoom " << view.ImageZoom() << " in "
                             << view.ViewportSize().w << " x " << view.ViewportSize().h;
    }
    EXPECT_NE(view.ImageZoom(), first);
    // The user zooms in: the zoom stays through a resize.
    w.zoomIn();
    settle();
    const double zoomed = view.ImageZoom();
    w.resize(1100, 800);
    settle();
    EXPECT_EQ(view.ImageZoom(), zoomed);
    EXPECT_FALSE(fills());
    // A double click on the hand fits it again, and a resize then fits too.
    w.zoomFitToView();
    w.resize(800, 700);
    settle();
    EXPECT_TRUE(fills()) << view.ImageZoom();
}

TEST_F(WindowTest, OkPaintsWritesTheResultAndCloses)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    const auto expected = comicsPainting(host->image, comicsRecordOf(w));
    w.saveChanges();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(host->saves, 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(rgbaBytes(host->saved), expected);
}

// A host that refuses the result: the user is told, the code stays -128
// and the painting stays in the window for another try.
TEST_F(WindowTest, OkWhenTheHostRefusesKeepsTheWindowAndThePainting)
{
    host->failSave = true;
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    w.saveChanges();
    EXPECT_EQ(result, -128);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.resultReady(StyleComics));
    host->failSave = false;
    w.saveChanges();
    EXPECT_EQ(host->saves, 2);
    EXPECT_EQ(result, 0);
}

// A load that fails: no exception leaves the event loop; the window tells
// the user and closes with the cancellation code.
TEST_F(WindowTest, AFailedLoadClosesWithTheCancellationCode)
{
    host->failLoad = true;
    PluginUI& w = make();
    w.show();
    EXPECT_TRUE(waitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(result, -128);
    EXPECT_FALSE(w.imageLoaded());
    EXPECT_EQ(host->saves, 0);
}

// A run cancelled while live pictures are shown is no result: the style
// stays without one and the Before view is shown.
TEST_F(WindowTest, CancelledLiveRunIsNoResult)
{
    setLivePreview(true);
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    QObject::connect(&w.calcThread(), &CalcThread::setAfter, &w.calcThread(), &CalcThread::setCancel);
    w.runFilter();
    EXPECT_TRUE(w.calcThread().progress.isCanceled());
    EXPECT_FALSE(w.resultReady(StyleComics));
    EXPECT_TRUE(w.form().btnBefore->isChecked());
    QObject::disconnect(&w.calcThread(), &CalcThread::setAfter, &w.calcThread(), &CalcThread::setCancel);
    setLivePreview(false);
    w.runFilter();
    EXPECT_TRUE(w.resultReady(StyleComics));
    EXPECT_TRUE(w.form().btnAfter->isChecked());
    EXPECT_EQ(rgbaBytes(w.data().workingResult), comicsPainting(host->image, comicsRecordOf(w)));
}

TEST_F(WindowTest, AnOptionEditRestartsThePreviewAndClearsTheResult)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    w.runFilter();
    ASSERT_TRUE(w.resultReady(StyleComics));
    ASSERT_TRUE(w.form().btnAfter->isChecked());
    const int painted = w.previewThread().painted;
    userEdit(w.form().panelPoster->form().posterDistanceDiff, 9);
    EXPECT_FALSE(w.resultReady(StyleComics));
    EXPECT_TRUE(w.form().btnBefore->isChecked()) << "an edit in the After view goes back to Before";
    EXPECT_TRUE(waitFor([&] { return w.previewThread().painted > painted && !w.isPreviewPending(); }));
    EXPECT_EQ(w.previewThread().records.comics.distanceDiff, 9);
    DataStorage::PixelPlane expected;
    ASSERT_TRUE(Poster::FilterPreview(nullptr, comicsRecordOf(w), DataStorage::PixelPlane(w.data().sourcePyramid),
                                      expected, w.previewTool().Rect(), nullptr));
    EXPECT_EQ(rgbaBytes(w.previewThread().result), rgbaBytes(expected));
}

// The tools of each style as the shown window offers them: linocut has no
// preview rectangle and no tool checked, the others check the preview tool
// while they have no result; oil and pastel draw direction lines in the
// Before view (with the lines' buttons in the top bar); after a run the
// After view offers the style's brushes.
// The preview asked for again while it is under way, of the same style,
// rectangle and options (the window's opening asks twice), goes on and is
// shown, painted once: cancelled and asked again, a busy machine painted it
// twice.
TEST_F(WindowTest, ThePreviewAskedAgainWhileUnderWayGoesOn)
{
    PluginUI& w = opened();
    w.previewThread().clearCache();
    const int painted = w.previewThread().painted;
    w.recalcPreview();
    ASSERT_TRUE(w.isPreviewPending());
    w.recalcPreview();
    EXPECT_FALSE(w.previewThread().progress.isCanceled());
    ASSERT_TRUE(waitFor([&] { return w.previewTool().HasPreview() && !w.isPreviewPending(); }));
    EXPECT_EQ(w.previewThread().painted, painted + 1);
}

TEST_F(WindowTest, StyleSwitchSetsTheTools)
{
    struct Tools {
        int mode;
        bool lines, smudge, blur, colour;
    };
    const Tools table[] = {
        {StyleOil, true, true, false, false},        {StyleComics, false, false, false, false},
        {StylePenInk, false, false, false, true},    {StyleLinocut, false, false, false, true},
        {StyleWatercolor, false, true, true, false}, {StylePastel, true, true, false, false},
        {StyleGouache, false, true, true, false},    {StylePoints, false, false, false, false},
        {StyleStencil, false, false, false, true},
    };
    PluginUI& w = opened();
    const Ui_PluginUIClass& f = w.form();
    for (const Tools& t : table) {
        w.activateStyle(w.form().modeCombo->findData(t.mode));
        EXPECT_EQ(f.btnMoveTool->isVisible(), t.mode != StyleLinocut) << t.mode;
        EXPECT_EQ(f.btnMoveTool->isChecked(), t.mode != StyleLinocut) << t.mode;
        for (QToolButton* b : {f.btnLinePen, f.btnLineDrop, f.btnSmudge, f.btnBlurPen, f.btnHistory, f.btnColorFore,
                               f.btnColorBack})
            EXPECT_FALSE(b->isChecked()) << t.mode;
        EXPECT_EQ(f.tabWidget->widget(0), f.stylePage(t.mode)) << t.mode;
        EXPECT_TRUE(f.btnBefore->isChecked()) << t.mode;
        for (QWidget* b : {static_cast<QWidget*>(f.btnLinePen), static_cast<QWidget*>(f.btnLineDrop),
                           static_cast<QWidget*>(f.btnShowStroke), static_cast<QWidget*>(f.btnLoadOutlines),
                           static_cast<QWidget*>(f.btnSaveOutlines)})
            EXPECT_EQ(b->isVisible(), t.lines) << t.mode << " " << b->objectName().toStdString();
        EXPECT_EQ(f.btnShowStroke->isEnabled(), t.lines) << t.mode;
        EXPECT_TRUE(f.btnUndo->isVisible()) << t.mode;
        EXPECT_FALSE(f.btnSmudge->isVisible()) << t.mode;

        w.runFilter();
        ASSERT_TRUE(f.btnAfter->isChecked()) << t.mode;
        EXPECT_FALSE(f.btnLinePen->isVisible()) << t.mode;
        EXPECT_FALSE(f.btnMoveTool->isVisible()) << t.mode;
        EXPECT_EQ(f.btnShowStroke->isVisible(), t.lines) << t.mode;
        EXPECT_FALSE(f.btnShowStroke->isEnabled()) << t.mode << ": the lines are drawn in the Before view";
        EXPECT_EQ(f.btnSmudge->isVisible(), t.smudge) << t.mode;
        EXPECT_EQ(f.btnBlurPen->isVisible(), t.blur) << t.mode;
        EXPECT_EQ(f.btnColorFore->isVisible(), t.colour) << t.mode;
        EXPECT_FALSE(f.btnColorBack->isVisible()) << t.mode;
        EXPECT_TRUE(f.btnHistory->isVisible()) << t.mode;
        w.setBefore();
    }
}

// The switches of the style list in an order that goes from every style to
// every other once (a circuit through the 72 ordered pairs), from oil.
std::vector<int> everySwitchOnce()
{
    std::vector<std::vector<int>> ahead(kStyleCount);
    for (int from = 0; from < kStyleCount; ++from)
        for (int to = kStyleCount - 1; to >= 0; --to)
            if (to != from)
                ahead[size_t(from)].push_back(to);
    std::vector<int> stack = {StyleOil}, circuit;
    while (!stack.empty()) {
        std::vector<int>& next = ahead[size_t(stack.back())];
        if (next.empty()) {
            circuit.push_back(stack.back());
            stack.pop_back();
        } else {
            stack.push_back(next.back());
            next.pop_back();
        }
    }
    std::reverse(circuit.begin(), circuit.end());
    return circuit;
}

// Every switch of the style list shows the new style's preview in the
// Before view (linocut, which makes none, shows no preview tool): from every
// style to every other, first with no style painted, then with every style
// painted (a painting kept from a run is shown in the After view; the
// Before view previews the options, as a fresh window does, where the
// switch back to a painted style showed the bare photo with no tool
// checked). The preview shown is the style's own filter on the photo (the
// preview rectangle is the whole of this small photo). In the After view a
// switch to a painted style shows its painting, with no tool checked.
TEST_F(WindowTest, EverySwitchOfTheStyleListShowsTheNewStylesPreview)
{
    PluginUI& w = opened();
    const Ui_PluginUIClass& f = w.form();
    const std::vector<uint8_t> photo = rgbaBytes(DataStorage::PixelPlane(w.data().sourcePyramid));
    const ISize size = w.data().sourcePyramid.size();
    ASSERT_EQ(w.previewTool().Rect(), IRect(0, 0, size.w, size.h));
    std::vector<std::vector<uint8_t>> expected(kStyleCount);
    for (int style = 0; style < kStyleCount; ++style) {
        StyleRecords shown;
        w.panelRecord(style, shown);
        // The alpha the styles leave is the photo's, as a run keeps it.
        expected[size_t(style)] = photo;
        ASSERT_TRUE(PaintingRuns::paint(style, shown, photo.data(), expected[size_t(style)].data(), size.w, size.h))
            << style;
    }
    const std::vector<int> circuit = everySwitchOnce();
    ASSERT_EQ(circuit.size(), size_t(kStyleCount * (kStyleCount - 1) + 1));

    const auto switchTo = [&](int style) { w.activateStyle(f.modeCombo->findData(style)); };
    const auto walk = [&](const char* state) {
        for (size_t k = 1; k < circuit.size(); ++k) {
            const int from = circuit[k - 1], to = circuit[k];
            SCOPED_TRACE(std::string(state) + ": from " + std::to_string(from) + " to " + std::to_string(to));
            switchTo(to);
            ASSERT_EQ(w.mode(), to);
            EXPECT_TRUE(f.btnBefore->isChecked());
            if (to == StyleLinocut) {
                EXPECT_TRUE(f.btnMoveTool->isHidden());
                EXPECT_FALSE(f.btnMoveTool->isChecked());
                EXPECT_EQ(f.mainView->Tool(), nullptr);
                continue;
            }
            ASSERT_TRUE(waitFor([&] { return w.previewTool().HasPreview() && !w.isPreviewPending(); }));
            EXPECT_FALSE(f.btnMoveTool->isHidden());
            EXPECT_TRUE(f.btnMoveTool->isChecked());
            EXPECT_EQ(f.mainView->Tool(), &w.previewTool());
            EXPECT_EQ(w.previewThread().mode, to);
            EXPECT_TRUE(rgbaBytes(w.previewThread().result) == expected[size_t(to)]);
        }
    };
    walk("no style painted");

    for (int style = 0; style < kStyleCount; ++style) {
        switchTo(style);
        w.runFilter();
        ASSERT_TRUE(w.resultReady(style)) << style;
    }
    ASSERT_EQ(w.mode(), StyleStencil);
    switchTo(StyleOil);
    ASSERT_TRUE(f.btnAfter->isChecked());
    for (size_t k = 1; k < circuit.size(); ++k) {
        const int to = circuit[k];
        SCOPED_TRACE("after view: to " + std::to_string(to));
        switchTo(to);
        EXPECT_TRUE(f.btnAfter->isChecked());
        EXPECT_EQ(f.mainView->Tool(), nullptr);
        for (const QToolButton* b : {f.btnMoveTool, f.btnLinePen, f.btnLineDrop, f.btnSmudge, f.btnBlurPen,
                                     f.btnHistory, f.btnColorFore, f.btnColorBack, f.btnHandTool, f.btnZoomTool})
            EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
        EXPECT_EQ(rgbaBytes(w.data().workingResult), expected[size_t(to)]);
    }
    w.setBefore();
    walk("every style painted");
    // Each style that previews painted its preview once; every other switch
    // to it showed the one it keeps for the same rectangle and options.
    EXPECT_EQ(w.previewThread().painted, kStyleCount - 1);
}

// Twenty choices of the style list in a row, as keys on the closed list
// give them faster than the window switches styles (a key held down, keys
// typed during a switch): a choice that a later one overtakes is dropped,
// and the panel, the presets and the preview follow the last.
TEST_F(WindowTest, QuickChoicesOfTheStyleListSwitchOnceToTheLast)
{
    PluginUI& w = opened();
    ASSERT_EQ(w.mode(), StyleOil);
    QComboBox* list = w.form().modeCombo;
    const WindowTraces traces;
    LogCapture log;
    // From oil, the first, six down to stencil, then linocut and stencil in
    // turn: twenty choices, each another style.
    for (int k = 0; k < 6; ++k)
        QTest::keyClick(list, Qt::Key_Down);
    for (int k = 0; k < 7; ++k) {
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Down);
    }
    ASSERT_EQ(list->currentData().toInt(), StyleStencil);
    EXPECT_EQ(w.mode(), StyleOil) << "switched while the choices were coming in";
    ASSERT_TRUE(waitFor(
        [&] { return w.mode() == StyleStencil && w.previewTool().HasPreview() && !w.isPreviewPending(); }));
    EXPECT_EQ(log.count(QStringLiteral("mCa.1 - ")), 1) << "switches made";
    EXPECT_EQ(w.form().tabWidget->widget(0), w.form().stylePage(StyleStencil));
    EXPECT_EQ(w.previewThread().mode, StyleStencil);
    ASSERT_EQ(w.form().comboPresets->count(), w.presetList(StyleStencil).size());
    EXPECT_EQ(w.form().comboPresets->itemData(1, Qt::UserRole + 2).toInt(), w.presetList(StyleStencil)[1].serial);

    // A choice and Run before the switch: the style chosen is run.
    QTest::keyClick(list, Qt::Key_Up);
    w.runFilter();
    EXPECT_EQ(w.mode(), StyleLinocut);
    EXPECT_TRUE(w.resultReady(StyleLinocut));
    EXPECT_FALSE(w.resultReady(StyleStencil));
}

TEST_F(WindowTest, ClosingWithoutOkLeavesTheCancellationCode)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    userEdit(w.form().panelPoster->form().posterDistanceDiff, 11);
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(result, -128);
    EXPECT_EQ(host->saves, 0);
}

// Cancel during a preview stops the preview and asks nothing.
TEST_F(WindowTest, CancelDuringAPreviewStopsIt)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    // A new preview, started at once rather than by the edit's timer.
    PosterUI* panel = w.form().panelPoster;
    const bool was = panel->blockSignals(true);
    userEdit(panel->form().posterColorDiff, 60);
    panel->blockSignals(was);
    w.recalcPreview();
    ASSERT_TRUE(w.isPreviewPending());
    w.exitCancel();
    EXPECT_TRUE(w.previewThread().progress.isCanceled());
    EXPECT_TRUE(waitFor([&] { return !w.isPreviewPending(); }));
    EXPECT_FALSE(w.calcThread().isRunning());
}

// A canvas whose picture is missing, as a host may have stored it: the
// preview shows the painting with the steps that worked and the window says
// which step failed and why; Run says so again; an edit of the Decoration
// tab that fails the same way is not told twice.
TEST_F(WindowTest, AFailedPostProcessingStepIsToldWithItsCause)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    PostArtOptions o;
    w.form().postArtPanel->getOptions(o);
    o.surf.use = true;
    o.surf.url = QStringLiteral("osfile:///no/such/canvas.jpg");
    w.form().postArtPanel->setOptions(o);
    const std::string told = "Canvas: cannot open /no/such/canvas.jpg: no such file";
    const auto toldBy = [](const std::function<void()>& action) {
        testing::internal::CaptureStderr();
        action();
        QCoreApplication::processEvents();
        return testing::internal::GetCapturedStderr();
    };
    std::string said = toldBy([&] { opened(); });
    EXPECT_NE(said.find(told), std::string::npos) << said;
    EXPECT_NE(said.find("Post-processing failed"), std::string::npos) << said;
    EXPECT_EQ(w.previewThread().postFailures, QStringList{QString::fromStdString(told)});
    DataStorage::PixelPlane painted;
    ASSERT_TRUE(Poster::FilterPreview(nullptr, comicsRecordOf(w), DataStorage::PixelPlane(w.data().sourcePyramid),
                                      painted, w.previewTool().Rect(), nullptr));
    EXPECT_EQ(rgbaBytes(w.previewThread().result), rgbaBytes(painted)) << "the painting, without the canvas";

    said = toldBy([&] { w.runFilter(); });
    EXPECT_NE(said.find(told), std::string::npos) << said;
    ASSERT_TRUE(w.resultReady(StyleComics));
    said = toldBy([&] { w.my_postArtValueChanged(); });
    EXPECT_EQ(said.find(told), std::string::npos) << said;
}

// A signature picture chosen that does not read (a file of random bytes)
// is told in a box naming it with the reader's cause, as the step that uses
// it tells it: by the panel while the signature is off, by the preview once
// it is on (one box each time, not two).
TEST_F(WindowTest, ASignaturePictureThatDoesNotReadIsToldWithItsCause)
{
    QTemporaryDir dir;
    const QString noise = dir.filePath(QStringLiteral("noise.png"));
    {
        QFile f(noise);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes;
        for (int i = 0; i < 4096; ++i)
            bytes.append(char((i * 7919 + 13) % 251));
        f.write(bytes);
    }
    QString why;
    QImage unread;
    ASSERT_FALSE(loadImageByUrl(nullptr, QStringLiteral("osfile://") + noise, unread, PictureLimits(), &why));
    ASSERT_TRUE(why.contains(noise)) << why.toStdString();
    for (const bool signatureOn : {false, true}) {
        SCOPED_TRACE(signatureOn ? "the signature on" : "the signature off");
        windowApplication().settingsGroup(QString()).remove(QString());
        setLivePreview(false);
        PluginUI& w = make();
        w.activateStyle(w.form().modeCombo->findData(StyleComics));
        opened();
        const Ui_PostSignUIClass& sign = w.form().postArtPanel->signPanel()->form();
        sign.signTypeCombo->setCurrentIndex(1);
        if (signatureOn)
            sign.signIsApply->click();
        ASSERT_TRUE(waitFor([&] { return !w.isPreviewPending(); }));
        std::vector<std::string> said;
        {
            const AnsweredBoxes waiting;
            const auto answering = answerBoxes({typeFileName(noise), answerWith(Answer::Yes)}, &said);
            QTest::mouseDClick(sign.signImage, Qt::LeftButton);
            EXPECT_TRUE(waitFor([&] { return said.size() >= 2 && !QApplication::activeModalWidget(); }));
            EXPECT_TRUE(waitFor([&] { return !w.isPreviewPending(); }));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(sign.signImage->pictureUrl(), QStringLiteral("osfile://") + noise);
        ASSERT_EQ(said.size(), 2u);
        EXPECT_NE(said[1].find(("Signature: " + why).toStdString()), std::string::npos) << said[1];
        EXPECT_EQ(said[1].find("Post-processing failed") != std::string::npos, signatureOn) << said[1];
        window.reset();
    }
}

// The Decoration panels' own settings: stored when the window closes
// ("PostText", "PostCanvas", "PostFrame"), as the panels show them then.
// (They are read when it opens, before every panel is reset to its style's
// defaults, which choose the default pictures again.)
TEST_F(WindowTest, TheDecorationPanelsSettingsAreStoredWhenTheWindowCloses)
{
    PluginUI& w = make();
    const QString shown = w.form().postArtPanel->signPanel()->form().signImage->pictureUrl();
    EXPECT_FALSE(shown.isEmpty());
    Pelor::SettingsGroupRW base = windowApplication().settingsGroup(QString());
    for (const char* group : {"PostText", "PostCanvas", "PostFrame"})
        base.remove(QLatin1String(group));
    window.reset();
    EXPECT_EQ(base.value(QStringLiteral("PostText/signImageFile")).toString(), shown);
    for (const char* key : {"PostCanvas/Surface/isCustom", "PostFrame/Classic/isCustom", "PostFrame/Objects/isCustom",
                            "PostFrame/Partout/isCustom"})
        EXPECT_TRUE(base.contains(QLatin1String(key))) << key;
}

} // namespace PluginUITestFile

