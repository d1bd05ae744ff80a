// What the painting window says to its user, read back from its widgets on
// the product's application with its English catalogue: every tool tip,
// status tip (the hint pane's texts), label, button, tab, list item and
// action in each of the nine styles, in the Before and the After view, with
// every tool's panel open, the Decoration tab's pages and the dialogs of
// the preferences and the preset files; and no icon the window asks for is
// missing from its style.
// A text that is a catalogue key ("BTN_SMUDGE_HINT") or a placeholder
// ("button preset list TEXT hint") means the user reads the key: each is
// listed with the widget that shows it.

#include "dataview/ImageWindow.h"
#include "filter/styles/StyleCodes.h"
#include "filter/postart/panels/PostFrameUI.h"
#include "filter/postart/panels/PostSignUI.h"
#include "filter/postart/panels/PostSurfUI.h"
#include "filter/styles/comics/PosterUI.h"
#include "filter/window/OptionsUI.h"
#include "filter/window/PanelScrollArea.h"
#include "filter/window/PluginUIBrushes.h"
#include "filter/window/PostArtPage.h"
#include "filter/window/PresetsUI.h"
#include "gui/widgets/ColorSpaceSliders.h"
#include "gui/widgets/PelorStyledPushBTab.h"
#include "tests/common/LogCapture.h"
#include "tests/filter/styles/PanelTestSupport.h"
#include "tests/filter/window/WindowTestSupport.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace WindowTextsTestFile {

using namespace Pelor;
using namespace Pelor::Test;
using namespace Pelor::Filter;

// Whether a text reads as a catalogue key or a placeholder, not as words:
// it names a hint ("..._HINT", "..._HINT_Strength", "... Hint" at its end,
// "... TEXT hint"), or it is one word joined by underscores
// ("Oilstr_Tab", "startTEXT").
bool looksLikeKey(const QString& shown)
{
    const QString text = QTextDocumentFragment::fromHtml(shown).toPlainText().trimmed();
    if (text.isEmpty())
        return false;
    if (text.contains(QLatin1String("_HINT"), Qt::CaseInsensitive) ||
        text.endsWith(QLatin1String("hint"), Qt::CaseInsensitive) || text.contains(QLatin1String("TEXT hint")))
        return true;
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9]+(_[A-Za-z0-9]*)+$"));
    return identifier.match(text).hasMatch() || text == QLatin1String("startTEXT");
}

TEST(WindowTexts, KeysAndPlaceholdersAreToldFromWords)
{
    for (const char* key : {"BTN_SMUDGE_HINT", "Oilstr_HINT", "All_HINT_Strength", "button preset list TEXT hint",
                            "classic Frame Width Hint", "startTEXT", "Oilstr_Tab", "Brush Color_HINT"})
        EXPECT_TRUE(looksLikeKey(QString::fromLatin1(key))) << key;
    for (const char* words :
         {"Smudge tool", "Pastel *", "<FONT COLOR=\"white\"><b>Oil</b></FONT><br><br>Long strokes of oil paint.",
          "Pen & Ink", "100 %", "Brush size, px", "A. Painter"})
        EXPECT_FALSE(looksLikeKey(QString::fromLatin1(words))) << words;
}

class TextsOfWindow {
public:
    // Every text the widget and its children show, by the widget's path.
    void collect(QWidget* root, const std::string& where)
    {
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* w : widgets)
            collectWidget(w, where);
    }

    void check(const QString& text, QObject* owner, const char* what, const std::string& where)
    {
        if (!looksLikeKey(text))
            return;
        const std::string line = where + ": " + pathOf(owner) + " " + what + " \"" + text.toStdString() + "\"";
        if (seen_.insert(pathOf(owner) + " " + what + " " + text.toStdString()).second)
            bad.push_back(line);
    }

    std::vector<std::string> bad;

private:
    static std::string pathOf(QObject* o)
    {
        QStringList names;
        for (QObject* p = o; p; p = p->parent())
            if (!p->objectName().isEmpty())
                names.prepend(p->objectName());
        if (names.isEmpty())
            names << QString::fromLatin1(o->metaObject()->className());
        return names.join(QLatin1Char('/')).toStdString();
    }

    void collectWidget(QWidget* w, const std::string& where)
    {
        check(w->toolTip(), w, "tool tip", where);
        check(w->statusTip(), w, "status tip", where);
        check(w->whatsThis(), w, "what's this", where);
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            check(b->text(), w, "text", where);
        if (auto* l = qobject_cast<QLabel*>(w))
            check(l->text(), w, "text", where);
        if (auto* g = qobject_cast<QGroupBox*>(w))
            check(g->title(), w, "title", where);
        if (auto* e = qobject_cast<QTextEdit*>(w))
            check(e->toHtml(), w, "text", where);
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) {
                check(t->tabText(i), w, "tab", where);
                check(t->tabToolTip(i), w, "tab tool tip", where);
            }
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) {
                check(c->itemText(i), w, "item", where);
                check(c->itemData(i, Qt::ToolTipRole).toString(), w, "item tool tip", where);
                check(c->itemData(i, Qt::StatusTipRole).toString(), w, "item status tip", where);
            }
        for (QAction* a : w->actions()) {
            check(a->text(), a, "action", where);
            check(a->toolTip(), a, "action tool tip", where);
            check(a->statusTip(), a, "action status tip", where);
        }
    }

    std::set<std::string> seen_;
};

// Sends the widget's status tip as hovering does; the window shows it in
// its hint panes.
void hover(QWidget* w)
{
    QStatusTipEvent tip(w->statusTip());
    QCoreApplication::sendEvent(w, &tip);
}

std::string report(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

TEST_F(WindowTest, EveryTextTheWindowShowsIsWordsInEveryStyleViewAndPanel)
{
    // Every icon the window asks its style for is there.
    Pelor::Test::LogCapture log("default");
    PluginUI& w = make();
    opened();
    const Ui_PluginUIClass& f = w.form();
    TextsOfWindow texts;
    const auto hintShown = [&](const std::string& where) {
        texts.check(f.PLtextInfo->toHtml(), f.PLtextInfo, "hint shown", where);
        EXPECT_FALSE(f.PLtextInfo->toPlainText().trimmed().isEmpty()) << where;
    };
    // The start text, then oil's tab as the window was built with it.
    hintShown("start");
    hover(f.tabWidget);
    hintShown("oil at the start");

    WindowBrushes& b = w.brushes();
    const int order[] = {StyleComics, StylePenInk, StyleLinocut, StyleWatercolor, StylePastel,
                         StyleGouache, StylePoints, StyleStencil, StyleOil};
    for (int mode : order) {
        const std::string style = "style " + std::to_string(mode);
        w.activateStyle(f.modeCombo->findData(mode));
        ASSERT_EQ(w.mode(), mode);
        // The Painting tab's hint, the Before view with its tools' panels.
        hover(f.tabWidget);
        hintShown(style + ", the Painting tab");
        texts.collect(&w, style + ", Before");
        if (mode == StyleOil || mode == StylePastel) {
            ASSERT_TRUE(f.btnLinePen->isVisible()) << style;
            f.btnLinePen->click();
            b.lines.ExecContextUI();
            ASSERT_NE(b.lines.contextPanel(), nullptr) << style;
            texts.collect(b.lines.contextPanel(), style + ", the line tool's panel");
            b.lines.AcceptContextUI(false);
        }
        // The After view with each brush the style offers and its panel.
        w.runFilter();
        ASSERT_TRUE(w.resultReady(mode)) << style;
        ASSERT_TRUE(f.btnAfter->isChecked()) << style;
        texts.collect(&w, style + ", After");
        const std::pair<int, QToolButton*> brushes[] = {
            {4, f.btnSmudge}, {5, f.btnBlurPen}, {6, f.btnHistory}, {7, f.btnColorFore}, {8, f.btnColorBack}};
        for (const auto& [tool, button] : brushes) {
            if (!button->isVisible())
                continue; // not a tool of this style
            button->click();
            BrushTool* brush = b.brush(tool);
            ASSERT_EQ(f.mainView->Tool(), brush) << style << ", tool " << tool;
            QWidget* panel = brush->CreateContextUI();
            ASSERT_NE(panel, nullptr) << style << ", tool " << tool;
            texts.collect(panel, style + ", the panel of tool " + std::to_string(tool));
        }
        w.setBefore();
    }
    // Oil's tab again, after the style switch path.
    hover(f.tabWidget);
    hintShown("oil after a style switch");

    // Every page of the Decoration tab (and the frame kinds' pages) are
    // children of the window and were read above; the dialogs the top bar
    // opens are read here.
    OptionsUI options(&w);
    texts.collect(&options, "the preferences");
    for (bool importing : {true, false}) {
        PresetsUI presets(importing, &w);
        texts.collect(&presets, importing ? "the preset import" : "the preset export");
    }
    // The colour sliders of the colour editors.
    GUI::ColorSpaceSliders sliders;
    texts.collect(&sliders, "the colour sliders");
    for (QAction* a : w.menuBar()->actions()) {
        texts.check(a->text(), a, "menu", "the menu bar");
        if (a->menu())
            for (QAction* item : a->menu()->actions()) {
                texts.check(item->text(), item, "menu item", "the menu bar");
                texts.check(item->statusTip(), item, "menu item status tip", "the menu bar");
            }
    }
    EXPECT_TRUE(texts.bad.empty()) << texts.bad.size() << " texts are keys or placeholders:\n" << report(texts.bad);
    EXPECT_EQ(log.count(QStringLiteral("is failed")), 0) << log.warnings().join(QLatin1Char('\n')).toStdString();
}

// How much of the right hint pane the column shows, and whether every
// option of the page shown is in reach. The pane's rectangle is mapped into
// the column's view and cut to it; a panel that scrolls inside its page is
// neither squeezed below what its options need nor cut at its right edge,
// and its scroll bar reaches its last row.
struct ColumnSeen {
    int paneSeen = 0;
    int columnRange = 0;
    std::string unreachable;
    // A page that scrolls below tabs that could grow, beside a pane taller
    // than its least: the pane took height from the options.
    std::string paneTakes;
};

ColumnSeen columnSeen(const Ui_PluginUIClass& f)
{
    ColumnSeen seen;
    QWidget* view = f.scrollArea->viewport();
    const QRect pane(f.frameHints->mapTo(view, QPoint(0, 0)), f.frameHints->size());
    seen.paneSeen = pane.intersected(view->rect()).height();
    seen.columnRange = f.scrollArea->verticalScrollBar()->maximum();
    for (PanelScrollArea* area : f.tabWidget->findChildren<PanelScrollArea*>()) {
        QWidget* panel = area->widget();
        if (!area->isVisible() || !panel || !panel->layout())
            continue;
        const std::string name = panel->objectName().toStdString();
        const int needs = panel->layout()->minimumSize().height();
        if (panel->height() < needs)
            seen.unreachable += name + " is " + std::to_string(panel->height()) + " px high of " +
                                std::to_string(needs) + "; ";
        if (panel->width() > area->viewport()->width())
            seen.unreachable += name + " is " + std::to_string(panel->width()) + " px wide in a view of " +
                                std::to_string(area->viewport()->width()) + "; ";
        const int overflow = std::max(0, panel->height() - area->viewport()->height());
        if (area->verticalScrollBar()->maximum() != overflow)
            seen.unreachable += name + " scrolls " + std::to_string(area->verticalScrollBar()->maximum()) +
                                " px of " + std::to_string(overflow) + "; ";
        if (overflow > 0 && f.tabWidget->height() < f.tabWidget->maximumHeight() &&
            f.frameHints->height() > f.frameHints->minimumHeight())
            seen.paneTakes += name + " scrolls " + std::to_string(overflow) + " px beside a pane of " +
                              std::to_string(f.frameHints->height()) + " px; ";
    }
    return seen;
}

// The hint pane of the right column takes the room the options leave: a
// short page (pen and ink's) leaves it more than a tall one (comics'), as
// the page the tabs hide (the Decoration page, taller than both) does not
// count; and at the first size, 700 x 600, where the column scrolls, the
// pane below the options is still four lines high. (The X test checks a
// window of 1200 x 950 with the product's style and fonts.)
TEST_F(WindowTest, TheHintPaneTakesTheRoomTheOptionsLeave)
{
    PluginUI& w = make();
    w.resize(1200, 950);
    opened();
    const Ui_PluginUIClass& f = w.form();
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    const auto paneIn = [&](int mode) {
        w.activateStyle(f.modeCombo->findData(mode));
        settle();
        return f.PLtextInfo->height();
    };
    const int tall = paneIn(StyleComics), shortPage = paneIn(StylePenInk);
    EXPECT_GT(shortPage, tall + 50) << "pen and ink's page leaves the pane " << shortPage << " px, comics' " << tall;
    f.tabWidget->setCurrentWidget(f.pagePostArt);
    settle();
    EXPECT_LE(f.PLtextInfo->height(), shortPage);
    f.tabWidget->setCurrentIndex(0);
    settle();
    EXPECT_EQ(f.PLtextInfo->height(), shortPage) << "back on the Painting tab";

    w.resize(700, 600);
    settle();
    EXPECT_GE(f.PLtextInfo->height(), 4 * f.PLtextInfo->fontMetrics().lineSpacing()) << "at the first size";
    // The options give up height to the pane, which stays in sight: comics'
    // panel scrolls inside its page.
    const ColumnSeen seen = columnSeen(f);
    EXPECT_GE(seen.paneSeen, 3 * f.PLtextInfo->fontMetrics().lineSpacing()) << "at the first size";
    EXPECT_TRUE(seen.unreachable.empty()) << "at the first size: " << seen.unreachable;
    const auto* area = qobject_cast<PanelScrollArea*>(f.panelPoster->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr) << "comics' panel is not in a scroll area of its page";
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "comics' panel does not scroll at the first size";
}

// With the hints under the image (or nowhere), the right column's hint
// frame keeps no room from the options: the tallest page (comics') scrolls
// less than beside the right pane, and only where its tabs are as tall as
// they may be.
TEST_F(WindowTest, WithoutTheRightHintPaneTheOptionsTakeTheColumn)
{
    struct Seen {
        int pageRange = -1;
        bool tabsAtMost = false;
    };
    const auto comicsIn = [&](const char* placement) {
        windowApplication().settingsGroup(QString()).setValue(QStringLiteral("showHints"), QString::fromLatin1(placement));
        host = std::make_unique<FakeHost>(samplePhoto());
        PluginUI& w = make();
        w.resize(1200, 950);
        opened();
        const Ui_PluginUIClass& f = w.form();
        w.activateStyle(f.modeCombo->findData(StyleComics));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(f.scrollArea->verticalScrollBar()->maximum(), 0) << placement << ": the column scrolls";
        const auto* area = qobject_cast<PanelScrollArea*>(f.panelPoster->parentWidget()->parentWidget());
        EXPECT_NE(area, nullptr);
        Seen seen;
        seen.pageRange = area ? area->verticalScrollBar()->maximum() : -1;
        seen.tabsAtMost = f.tabWidget->height() == f.tabWidget->maximumHeight();
        window.reset();
        return seen;
    };
    const Seen right = comicsIn("right");
    EXPECT_GT(right.pageRange, 0) << "comics' page fits beside the right pane";
    for (const char* placement : {"left", "none"}) {
        const Seen seen = comicsIn(placement);
        EXPECT_LT(seen.pageRange, right.pageRange) << placement;
        EXPECT_TRUE(seen.pageRange == 0 || seen.tabsAtMost)
            << placement << ": comics' page scrolls " << seen.pageRange << " px below tabs that may grow";
    }
}

// In a window of 1200 x 950, in every style's Painting tab and on every
// page of the Decoration tab, the right hint pane shows three lines of its
// font or more inside the column's view without the column scrolling, and
// every option of the page stays in reach; there and in a taller window the
// pane takes no height from options that scroll.
TEST_F(WindowTest, TheHintPaneIsInSightBesideEveryPageOfOptions)
{
    PluginUI& w = make();
    opened();
    const Ui_PluginUIClass& f = w.form();
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    const int threeLines = 3 * f.PLtextInfo->fontMetrics().lineSpacing();
    for (int height : {950, 1100}) {
        w.resize(1200, height);
        const auto expectInSight = [&](const std::string& page) {
            settle();
            const std::string what = page + " at 1200 x " + std::to_string(height);
            const ColumnSeen seen = columnSeen(f);
            EXPECT_GE(seen.paneSeen, threeLines) << what << ": the column shows " << seen.paneSeen << " px of the pane";
            EXPECT_EQ(seen.columnRange, 0) << what << ": the column scrolls";
            EXPECT_TRUE(seen.unreachable.empty()) << what << ": " << seen.unreachable;
            EXPECT_TRUE(seen.paneTakes.empty()) << what << ": " << seen.paneTakes;
        };
        f.tabWidget->setCurrentIndex(0);
        for (int mode = 0; mode < kStyleCount; ++mode) {
            w.activateStyle(f.modeCombo->findData(mode));
            ASSERT_EQ(w.mode(), mode);
            expectInSight(styleName(mode));
        }
        f.tabWidget->setCurrentWidget(f.pagePostArt);
        QTabWidget* pages = f.postArtPanel->tabs();
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            expectInSight("Decoration > " + pages->tabText(i).toStdString());
        }
    }
}

// The hint pane as the mouse entering a widget leaves it, on one line.
std::string hintOnEntering(PluginUI& w, QWidget* widget)
{
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(widget, &enter);
    return w.form().PLtextInfo->toPlainText().simplified().toStdString();
}

// The frame page's hint tells how to switch the frame's options on only
// while the frame is off: on (ticked, by an option of the frame, by a
// preset with a frame), it says what the Decoration tab does.
TEST_F(WindowTest, TheFrameHintTellsToTickTheFrameOnlyWhileItIsOff)
{
    PluginUI& w = opened();
    const Ui_PluginUIClass& f = w.form();
    f.tabWidget->setCurrentWidget(f.pagePostArt);
    QTabWidget* pages = f.postArtPanel->tabs();
    PostFrameUI* frame = f.postArtPanel->framePanel();
    QWidget* page = nullptr;
    for (int i = 0; i < pages->count() && !page; ++i)
        if (pages->widget(i)->isAncestorOf(frame))
            page = pages->widget(i);
    ASSERT_NE(page, nullptr);
    pages->setCurrentWidget(page);
    const Ui_PostFrameUIClass& form = frame->form();
    const std::string off = "Frame To activate the options, enable the Frame check-box.";
    const std::string on = "Decoration Using the Decoration tab, you can adjust the canvas, apply a frame, and add "
                           "a text to your image.";
    const auto hints = [&] {
        return std::vector<std::string>{hintOnEntering(w, page), hintOnEntering(w, frame),
                                        hintOnEntering(w, form.comboFrame), hintOnEntering(w, form.frameIsApply)};
    };
    ASSERT_FALSE(form.frameIsApply->isChecked());
    EXPECT_EQ(hints(), std::vector<std::string>(4, off));
    form.frameIsApply->click();
    EXPECT_EQ(hints(), std::vector<std::string>(4, on)) << "ticked";
    form.frameIsApply->click();
    EXPECT_EQ(hints(), std::vector<std::string>(4, off)) << "ticked off";
    // An option of the frame switches it on.
    userEdit(form.classic.framePanelSize, 55);
    ASSERT_TRUE(form.frameIsApply->isChecked());
    EXPECT_EQ(hints(), std::vector<std::string>(4, on)) << "switched on by an option";
    // Presets with and without a frame.
    const QList<PresetValues>& presets = w.presetList(w.mode());
    int framed = 0;
    for (int i = 0; i < presets.size(); ++i) {
        if (presets[i].name.isEmpty())
            continue;
        w.selectPreset(i, false);
        framed += form.frameIsApply->isChecked() ? 1 : 0;
        EXPECT_EQ(hints(), std::vector<std::string>(4, form.frameIsApply->isChecked() ? on : off))
            << presets[i].name.toStdString();
    }
    EXPECT_GT(framed, 0) << "no preset of the style has a frame";
}

// The rows of the lines of the pane's text that its foot cuts, as the text
// is laid out: each line from its top to the next line's top (the last to
// its own height), scrolled as the pane shows it. Empty when every line the
// pane shows is whole.
std::vector<std::pair<int, int>> linesCutAtTheFoot(const QTextEdit& pane)
{
    const double foot = pane.viewport()->height(), scroll = pane.verticalScrollBar()->value();
    std::vector<double> tops, bottoms;
    for (QTextBlock block = pane.document()->begin(); block.isValid(); block = block.next()) {
        const QRectF box = pane.document()->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            tops.push_back(box.top() + layout->lineAt(i).y() - scroll);
            bottoms.push_back(tops.back() + layout->lineAt(i).height());
        }
    }
    std::vector<std::pair<int, int>> cut;
    for (size_t i = 0; i < tops.size(); ++i) {
        const double bottom = i + 1 < tops.size() ? tops[i + 1] : bottoms[i];
        if (tops[i] < foot && bottom > foot)
            cut.emplace_back(int(tops[i]), int(bottom));
    }
    return cut;
}

// The right hint pane is as high as the whole lines of its font its frame
// holds, at the window's first size and others: a long hint (the canvas
// page's) shows no line cut at the pane's foot, and the pane scrolls to the
// rest; the frame keeps the column's room, the pane at its top.
TEST_F(WindowTest, TheHintPaneShowsWholeLinesOfItsFont)
{
    PluginUI& w = make();
    opened();
    const Ui_PluginUIClass& f = w.form();
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    for (const QSize size : {QSize(700, 600), QSize(900, 700), QSize(1200, 950), QSize(760, 640)}) {
        const std::string what = std::to_string(size.width()) + " x " + std::to_string(size.height());
        w.resize(size);
        settle();
        hintOnEntering(w, f.postArtPanel->surfPanel());
        settle();
        const QTextEdit& pane = *f.PLtextInfo;
        EXPECT_TRUE(linesCutAtTheFoot(pane).empty())
            << what << ": a line from row " << linesCutAtTheFoot(pane).front().first << " to "
            << linesCutAtTheFoot(pane).front().second << " of a pane of " << pane.viewport()->height();
        EXPECT_GT(pane.verticalScrollBar()->maximum(), 0) << what << ": the long hint scrolls";
        const int pitch = pane.fontMetrics().lineSpacing();
        EXPECT_GE(pane.height(), 4 * pitch) << what;
        EXPECT_EQ(pane.y(), 0) << what;
        EXPECT_GT(pane.height() + pitch, f.frameHints->height()) << what << ": the frame holds another line";
        EXPECT_LE(pane.height(), f.frameHints->height()) << what;
    }
}

// One rule for the hint pane: the hint of what is under the pointer, and on
// a tab the hint of the page it brings up (the Decoration tab its own, each
// of its pages theirs, the Painting tab the style's), when the pointer
// moves over the tab from wherever it comes and when the tab is chosen
// without a move of the pointer (from an option onto the Painting tab it
// kept the option's hint; the Text, Canvas and Frame tabs changed it only
// when clicked). A widget without a hint of its own shows the hint of the
// widget it lies in, and the Frame check box ticked or cleared under the
// pointer shows the frame page's new hint.
TEST_F(WindowTest, TheHintFollowsThePointerTheTabsAndTheFrameCheckBox)
{
    PluginUI& w = make();
    opened();
    const Ui_PluginUIClass& f = w.form();
    const auto shown = [&] { return f.PLtextInfo->toPlainText().simplified().toStdString(); };
    const auto begins = [&](const std::string& text) { return shown().rfind(text, 0) == 0; };
    // The pointer moving over a tab of a bar (a hover move, as the bar gets
    // them from the pointer).
    const auto overTab = [&](QTabWidget* tabs, int index) {
        QTabBar* bar = tabs->findChild<QTabBar*>();
        const QPoint at = bar->tabRect(index).center();
        QHoverEvent move(QEvent::HoverMove, at, at - QPoint(1, 0));
        QCoreApplication::sendEvent(bar, &move);
    };
    ASSERT_FALSE(hintOnEntering(w, f.savePreset).rfind("Oil ", 0) == 0);
    overTab(f.tabWidget, 0);
    EXPECT_TRUE(begins("Oil ")) << "over the Painting tab, from an option: " << shown();
    overTab(f.tabWidget, f.tabWidget->indexOf(f.pagePostArt));
    EXPECT_TRUE(begins("Decoration Using the Decoration tab")) << "over the Decoration tab: " << shown();
    EXPECT_EQ(f.tabWidget->currentIndex(), 0) << "only the pointer moved";
    hintOnEntering(w, f.savePreset);
    f.tabWidget->setCurrentWidget(f.pagePostArt);
    EXPECT_TRUE(begins("Decoration Using the Decoration tab")) << shown();
    QTabWidget* pages = f.postArtPanel->tabs();
    const std::pair<QWidget*, const char*> pageHints[] = {
        {f.postArtPanel->surfPanel(), "Use Canvas Use the settings in the Canvas tab"},
        {f.postArtPanel->framePanel(), "Frame To activate the options"},
        {f.postArtPanel->signPanel(), "Add Text or Watermark Enable the check-box"},
    };
    for (const auto& [panel, hint] : pageHints) {
        int index = 0;
        while (index < pages->count() && !pages->widget(index)->isAncestorOf(panel))
            ++index;
        ASSERT_LT(index, pages->count());
        const int current = pages->currentIndex();
        hintOnEntering(w, f.savePreset);
        overTab(pages, index);
        EXPECT_TRUE(begins(hint)) << "over the tab of page " << index << ": " << shown();
        EXPECT_EQ(pages->currentIndex(), current) << "only the pointer moved";
        hintOnEntering(w, f.savePreset);
        pages->setCurrentIndex(index);
        EXPECT_TRUE(begins(hint)) << "page " << index << ": " << shown();
    }
    // A widget without a hint of its own: the hint of the one it lies in.
    QWidget* plain = nullptr;
    for (QWidget* inside : pages->currentWidget()->findChildren<QWidget*>())
        if (inside->statusTip().isEmpty() && inside->isVisible()) {
            plain = inside;
            break;
        }
    ASSERT_NE(plain, nullptr);
    QString tip;
    for (QWidget* around = plain; around && tip.isEmpty(); around = around->parentWidget())
        tip = around->statusTip();
    ASSERT_FALSE(tip.isEmpty());
    hintOnEntering(w, f.savePreset);
    EXPECT_EQ(hintOnEntering(w, plain), QTextDocumentFragment::fromHtml(tip).toPlainText().simplified().toStdString());
    // The frame page with the pointer over its check box.
    PostFrameUI* frame = f.postArtPanel->framePanel();
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->isAncestorOf(frame))
            pages->setCurrentIndex(i);
    QCoreApplication::processEvents();
    QCheckBox* use = frame->form().frameIsApply;
    QCursor::setPos(use->mapToGlobal(use->rect().center()));
    QCoreApplication::processEvents();
    if (QApplication::widgetAt(QCursor::pos()) != use)
        GTEST_SKIP() << "this platform does not place the pointer";
    hintOnEntering(w, use);
    ASSERT_TRUE(begins("Frame To activate the options")) << shown();
    use->click();
    EXPECT_TRUE(begins("Decoration Using the Decoration tab")) << "ticked: " << shown();
    use->click();
    EXPECT_TRUE(begins("Frame To activate the options")) << "cleared: " << shown();
    f.tabWidget->setCurrentIndex(0);
    EXPECT_TRUE(begins("Oil ")) << shown();
}

// Every control shows its own hint as the pointer enters it, or the
// window's opening hint where it has none (the style list, the image
// view); the hint of the control before it never stays. Run, OK, Help,
// About and Preferences, whose buttons show their actions' tips, keep
// their hints after the texts are set again. A choice of the style list
// shows the new style's hint, whatever the pane showed of the old one. The
// hint panes keep what they show while the pointer is on them.
TEST_F(WindowTest, EveryControlShowsItsOwnHintOrTheOpeningOne)
{
    PluginUI& w = make();
    opened();
    const Ui_PluginUIClass& f = w.form();
    const std::string opening = "Canvora Choose a style on the right and change its options";
    const std::string save = "Save Keep the options as a user preset";
    const auto begins = [](const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; };
    ASSERT_TRUE(begins(f.PLtextInfo->toPlainText().simplified().toStdString(), opening));
    const std::pair<QWidget*, std::string> controls[] = {
        {f.modeCombo, opening},
        {f.btnRun, "Run Paint the whole image in the chosen style"},
        {f.btnOK, "Apply the result to the image Paint the whole image when it is not painted yet"},
        {f.btnHelp, "Help Open the help."},
        {f.btnInfo, "About the program Show the version of the program."},
        {f.btnOption, "Preferences Change the program's settings."},
        {f.mainView, opening},
        {f.mainNavigator, "Navigator The whole image with the part the view shows"},
        {f.savePreset, save},
    };
    for (const bool again : {false, true}) {
        if (again)
            w.setLang(QStringLiteral("en")); // the texts set anew
        for (const auto& [control, hint] : controls) {
            const std::string name = control->objectName().toStdString() + (again ? ", texts set anew" : "");
            // From a control with another hint.
            hintOnEntering(w, control == f.savePreset ? static_cast<QWidget*>(f.btnRun) : f.savePreset);
            const std::string shown = hintOnEntering(w, control);
            EXPECT_TRUE(begins(shown, hint)) << name << ": " << shown;
        }
    }
    // What lies in the image view (its viewport) has no hint either.
    int inView = 0;
    for (QWidget* inside : f.mainView->findChildren<QWidget*>())
        if (inside->isVisible()) {
            ++inView;
            hintOnEntering(w, f.savePreset);
            EXPECT_TRUE(begins(hintOnEntering(w, inside), opening)) << inside->metaObject()->className();
        }
    EXPECT_GT(inView, 0);
    // The hint panes, and what lies in them, keep the hint shown.
    hintOnEntering(w, f.btnRun);
    for (QWidget* pane : {static_cast<QWidget*>(f.PLtextInfo), f.PLtextInfo->viewport(),
                          static_cast<QWidget*>(f.PLtextInfo->verticalScrollBar()), static_cast<QWidget*>(f.frameHints)})
        EXPECT_TRUE(begins(hintOnEntering(w, pane), "Run Paint")) << pane->metaObject()->className();

    // Switches from the style list, each with the pane showing the old
    // style's hint (the Painting tab's) when it is made.
    const std::pair<int, const char*> styles[] = {
        {StyleStencil, "Stencil "}, {StyleComics, "Comics "},   {StylePenInk, "Pen & Ink "},
        {StyleLinocut, "Linocut "}, {StylePoints, "Points "},   {StyleWatercolor, "Watercolor "},
        {StylePastel, "Pastel "},   {StyleGouache, "Gouache "}, {StyleOil, "Oil "},
    };
    std::string before = hintOnEntering(w, f.tabWidget);
    ASSERT_TRUE(begins(before, "Oil ")) << before;
    for (const auto& style : styles) {
        const int mode = style.first;
        const char* const name = style.second;
        const int index = f.modeCombo->findData(mode);
        f.modeCombo->setCurrentIndex(index);
        emit f.modeCombo->activated(index);
        ASSERT_TRUE(waitFor([&] { return w.mode() == mode; })) << name;
        const std::string shown = f.PLtextInfo->toPlainText().simplified().toStdString();
        EXPECT_TRUE(begins(shown, name)) << "after the switch to " << name << ": " << shown;
        EXPECT_NE(shown, before) << name;
        before = hintOnEntering(w, f.tabWidget);
        EXPECT_EQ(before, shown) << name << ": the Painting tab tells the same";
    }
}

// The comics hints say what a parameter affects.
TEST_F(WindowTest, TheComicsHintsSayWhatTheirParameterAffects)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    const auto& comics = w.form().panelPoster->form();
    const std::string posterizing = hintOnEntering(w, comics.posterLevelPast);
    EXPECT_NE(posterizing.find("This parameter affects the number of distinguishable colors"), std::string::npos)
        << posterizing;
    const std::string radius = hintOnEntering(w, comics.posterDistanceDiff);
    EXPECT_NE(radius.find("This parameter affects the size of the area"), std::string::npos) << radius;
}

} // namespace WindowTextsTestFile
