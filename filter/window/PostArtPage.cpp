/*
 * Builds the post-processing page, passes option records between its panels and the rest of the
 * program, and applies the collected options to the painting. Panel edits and tab moves both leave
 * as valueChanged(), which updating_ holds back while options are loaded by code. The tab order is
 * itself an option: it is read off the tab widget as step codes and restored by moving tabs.
 * updateResult collects the panels' state anew for each pass and hands it to the filter, folding
 * requests that arrive meanwhile into a later pass.
 */
#include "filter/window/PostArtPage.h"

#include "app/PelorApplication.h"
#include "datastorage/core/Region.h"
#include "filter/postart/PostArtLog.h"
#include "filter/postart/PostArtPipeline.h"
#include "filter/postart/panels/PostAdjustUI.h"
#include "filter/postart/panels/PostFrameUI.h"
#include "filter/postart/panels/PostSignUI.h"
#include "filter/postart/panels/PostSurfUI.h"
#include "app/SettingsGroup.h"
#include "gui/style/StyleSetup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Pelor::DataStorage;

namespace {

QString decorationText(const char* text, const char* disambiguation = nullptr)
{
    return QCoreApplication::translate("PostArtUIClass", text, disambiguation);
}

// What updateResult does while it runs, one set for the program: requests
// that arrive meanwhile (from events handled during a run) are merged into
// the queued region and applied in one further run.
struct UpdateState {
    bool busy = false;
    bool pending = false;
    Region processing;
    Region queued;
};

UpdateState& updateState()
{
    // Created on the first call and shared by all pages, not held per object. Nothing here locks
    // the members, so updateResult belongs on the GUI thread, which its widget access and cursor
    // changes need anyway.
    static UpdateState state;
    return state;
}

} // namespace

// The preview engine is built from the filter's engine, so filter_ must stay declared before
// previewEngine_ in the class: members are constructed in that order and destroyed in reverse, and
// the borrowed engine then outlives its borrower.
PostArtPage::PostArtPage(QWidget* parent)
    : QWidget(parent)
    , previewEngine_(std::make_unique<PostArtEngine>(filter_.engine()))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PostArtUIClass"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    adjustPanel_ = new PostAdjustUI(this);
    adjustPanel_->setObjectName(QStringLiteral("adjustPanel"));
    layout->addWidget(adjustPanel_);
    // Hidden but still in use: getOptions and setOptions go through this panel, so its values take
    // part in the result.
    adjustPanel_->hide();

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabPostArt"));
    tabs_->setMovable(true);
    tabs_->setProperty("AllTabs", true);
    tabs_->setProperty("rawDialogTabsIns", true);
    // The pages start without a parent; addTab below hands them to the tab widget, which then owns
    // them.
    const auto page = [&](const char* name, const char* layoutName, int top) {
        auto* w = new QWidget();
        w->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(w);
        l->setObjectName(QString::fromLatin1(layoutName));
        l->setSpacing(0);
        l->setContentsMargins(0, top, 0, 0);
        return std::make_pair(w, l);
    };
    auto [pageSign, signLayout] = page("pageSign", "verticalLayout_7", 0);
    signPanel_ = new PostSignUI(pageSign);
    signPanel_->setObjectName(QStringLiteral("signPanel"));
    signLayout->addWidget(signPanel_);
    signLayout->addStretch(1);
    auto [pageCanvas, canvasLayout] = page("pageCanvas", "verticalLayout_8", 2);
    surfPanel_ = new PostSurfUI(pageCanvas);
    surfPanel_->setObjectName(QStringLiteral("surfPanel"));
    canvasLayout->addWidget(surfPanel_);
    auto [pageFrame, frameLayout] = page("pageFrame", "verticalLayout_9", 5);
    framePanel_ = new PostFrameUI(pageFrame);
    framePanel_->setObjectName(QStringLiteral("framePanel"));
    frameLayout->addWidget(framePanel_);
    // The user can move the tabs, so an index does not identify a page. These pointers do, and
    // tabCodes and Retranslate rely on them.
    signPage_ = pageSign;
    surfPage_ = pageCanvas;
    framePage_ = pageFrame;
    tabs_->addTab(pageSign, QString());
    tabs_->addTab(pageCanvas, QString());
    tabs_->addTab(pageFrame, QString());
    layout->addWidget(tabs_);
    tabs_->setCurrentIndex(0);
    setTabShape();

    PostSignOptions sign;
    // Done before the connections below, so a signal the panel sends while it takes the defaults
    // does not leave the page as a user change.
    signPanel_->setOptions(sign);
    connect(tabs_->tabBar(), &QTabBar::tabMoved, this, &PostArtPage::my_tabMoved);
    connect(adjustPanel_, &PostAdjustUI::valueChanged, this, &PostArtPage::my_valueChanged);
    connect(signPanel_, &PostSignUI::valueChanged, this, &PostArtPage::my_valueChanged);
    connect(surfPanel_, &PostSurfUI::valueChanged, this, &PostArtPage::my_valueChanged);
    connect(framePanel_, &PostFrameUI::valueChanged, this, &PostArtPage::my_valueChanged);
    connect(framePanel_, &PostFrameUI::useHintChanged, framePage_, &QWidget::setStatusTip);
    // The cast gives null when the application object is of another class; the texts then change
    // language only when Retranslate is called directly.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &PostArtPage::Retranslate);
    Retranslate();
}

PostArtPage::~PostArtPage()
{
    qCDebug(postArtLogCategory, "~PostArtUI() exec.");
}

void PostArtPage::Retranslate()
{
    setWindowTitle(decorationText("Decoration"));
    setStatusTip(decorationText("page_Decoration Use Decoration"));
    // Looked up by page, since a fixed index would label the wrong tab once the order has changed.
    tabs_->setTabText(tabs_->indexOf(signPage_), decorationText("Text", "tab name"));
    tabs_->setTabText(tabs_->indexOf(surfPage_), decorationText("Canvas", "tab name"));
    tabs_->setTabText(tabs_->indexOf(framePage_), decorationText("Frame", "tab name"));
    // These texts belong to the panels' own translation contexts, so decorationText, which is tied
    // to "PostArtUIClass", would not find their translations.
    adjustPanel_->setStatusTip(QCoreApplication::translate("PostAdjustUIClass", "page_Adjust Use Adjust"));
    signPanel_->setStatusTip(QCoreApplication::translate("PostSignUIClass", "page_Text Use Text"));
    surfPage_->setStatusTip(QCoreApplication::translate("PostSurfUIClass", "page_Face Use Canvas"));
    // The frame panel's hint follows its "Use Frame": the page about it
    // shows the same.
    framePage_->setStatusTip(framePanel_->statusTip());
}

bool PostArtPage::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::StyleChange)
        setTabShape();
    return handled;
}

void PostArtPage::setTabShape()
{
    tabs_->setTabShape(Pelor::Style::isModernStyle() ? QTabWidget::Rounded : QTabWidget::Triangular);
}

// The step code of each tab from the left: "Text" 1, "Canvas" 2, "Frame" 3.
static void tabCodes(const QTabWidget* tabs, const QWidget* sign, const QWidget* canvas, int32_t codes[3])
{
    // Whatever is neither the sign nor the canvas page counts as 3, so the widget must hold
    // exactly these three pages. Tabs standing as Frame, Text, Canvas give 3, 1, 2.
    for (int i = 0; i < 3; ++i) {
        const QWidget* w = tabs->widget(i);
        codes[i] = w == sign ? 1 : w == canvas ? 2 : 3;
    }
}

void PostArtPage::getOptions(PostArtOptions& options) const
{
    // Starts from the record last passed to setOptions, so a field no panel fills in keeps its
    // value; the panels and the tab order then overwrite their parts.
    options = options_;
    adjustPanel_->getOptions(options.adjust);
    tabCodes(tabs_, signPage_, surfPage_, options.order);
    signPanel_->getOptions(options.sign);
    surfPanel_->getOptions(options.surf);
    framePanel_->getOptions(options.frame);
}

void PostArtPage::setOptions(const PostArtOptions& options)
{
    // Setting panels and moving tabs can emit the same signals as user edits. The flag must stay
    // up until the last panel is set, or callers would receive valueChanged() for a half-loaded
    // record.
    updating_ = true;
    options_ = options;
    adjustPanel_->setOptions(options.adjust);
    orderTabs(options.order);
    signPanel_->setOptions(options.sign);
    surfPanel_->setOptions(options.surf);
    framePanel_->setOptions(options.frame);
    updating_ = false;
}

// Fills the places from the left, pulling each wanted code forward from further right. From 1, 2,
// 3 to 3, 1, 2 takes one move, index 2 to 0, after which the rest already fits. A code that is not
// found to the right, such as 0 or a repeated one, moves nothing.
void PostArtPage::orderTabs(const int32_t order[3])
{
    int32_t codes[3];
    tabCodes(tabs_, signPage_, surfPage_, codes);
    QWidget* current = tabs_->currentWidget();
    bool moved = false;
    for (int i = 0; i < 3; ++i) {
        if (codes[i] == order[i])
            continue;
        for (int j = i + 1; j < 3; ++j) {
            if (codes[j] != order[i])
                continue;
            tabs_->tabBar()->moveTab(j, i);
            // Repeats the tab move in the local codes: the entry at j goes to i and those between
            // shift right by one. Without it the later comparisons would use stale positions.
            std::rotate(codes + i, codes + j, codes + j + 1);
            moved = true;
            break;
        }
    }
    // Setting the index that is already current does nothing, so the selection passes through a
    // neighbour to make a real switch back to the page shown before. For k = 2 the neighbour is
    // index 0.
    if (moved) {
        const int k = tabs_->indexOf(current);
        tabs_->setCurrentIndex((k + 1) % 3);
        tabs_->setCurrentIndex(k);
    }
}

void PostArtPage::my_tabMoved()
{
    qCDebug(postArtLogCategory, "my_tabMoved() exec");
    if (!updating_)
        emit valueChanged();
}

void PostArtPage::my_valueChanged()
{
    if (!updating_)
        emit valueChanged();
}

// Does not reset the record first; setPresetValues passes a default one so that nothing from the
// current panels gets in.
void PostArtPage::presetOptions(const PresetValues& values, PostArtOptions& options)
{
    PostArtReadPreset(values, options);
    PostSignUI::readPreset(values, options.sign);
}

void PostArtPage::setPresetValues(const PresetValues& values)
{
    PostArtOptions o;
    presetOptions(values, o);
    setOptions(o);
}

void PostArtPage::writePreset(PresetValues& values) const
{
    PostArtOptions o;
    getOptions(o);
    PostArtWritePreset(values, o);
}

void PostArtPage::readSettings(const Pelor::SettingsGroupRO& group, const QString& name)
{
    // Only three panels are stored; the adjust panel has no subgroup. The names must match those
    // in writeSettings, or saved settings are not found again.
    const Pelor::SettingsGroupRO own(group, name);
    signPanel_->readSettings(own, QStringLiteral("PostText"));
    surfPanel_->readSettings(own, QStringLiteral("PostCanvas"));
    framePanel_->loadSettings(own, QStringLiteral("PostFrame"));
}

void PostArtPage::writeSettings(Pelor::SettingsGroupRW& group, const QString& name) const
{
    Pelor::SettingsGroupRW own(group, name);
    signPanel_->writeSettings(own, QStringLiteral("PostText"));
    surfPanel_->writeSettings(own, QStringLiteral("PostCanvas"));
    framePanel_->saveSettings(own, QStringLiteral("PostFrame"));
}

void PostArtPage::resetOptions()
{
    setOptions(PostArtOptions());
    filter_.resetOptions();
}

bool PostArtPage::openTextureLibrary(const QString& archive)
{
    // The preview's engine borrows the result engine's archive model, which
    // stays the same object when it opens an archive: the preview engine is
    // kept, so the preview thread's pointer to it stays valid.
    PostArtEngine& engine = filter_.engine();
    // A failed open leaves the panels untouched but still clears libraryOpen_, even if an earlier
    // archive had opened.
    libraryOpen_ = engine.openLibrary(archive);
    if (libraryOpen_) {
        // The chooser shows the library from now on; the texture shown before
        // (kept while no library was open) is selected in it.
        PostSurfOptions surf;
        surfPanel_->getOptions(surf);
        surfPanel_->openLibrary(engine.library, QStringLiteral("3-Surface"));
        // The old value is put back instead of false, so a call made while updating_ is already
        // set does not end that protection early.
        const bool wasUpdating = std::exchange(updating_, true);
        surfPanel_->setOptions(surf);
        updating_ = wasUpdating;
        framePanel_->openLibraries(engine.library, QStringLiteral("1-Classic"), QStringLiteral("2-Pattern"));
    }
    return libraryOpen_;
}

void PostArtPage::setPhoto(const PixelPlane& photo)
{
    const PixelPlane adjust = photo.width() > 0 ? postArtAdjustPhoto(photo) : PixelPlane();
    filter_.engine().adjustState.photo = adjust;
    previewEngine_->adjustState.photo = adjust;
}

bool PostArtPage::updateResult(const Region& region)
{
    UpdateState& state = updateState();
    if (!filter_.ready() || region.isEmpty())
        return true;
    if (state.busy) {
        state.pending = true;
        if (state.queued.isEmpty()) {
            state.queued = region;
        } else {
            for (const Pelor::IRect& r : region.rects())
                state.queued.addRect(r);
        }
        // True here means queued, not applied: a failure in the later pass is returned by the
        // outer call.
        return true;
    }
    state.busy = true;
    state.processing = region;
    // Both ways out of the loop are breaks that lead to the restore below. A return inside the
    // loop would leave the wait cursor on and busy set, and later requests would only queue.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = true;
    for (;;) {
        // The panels' options, not the record last shown: edits made in the
        // panels since then are part of the result.
        PostArtOptions options;
        getOptions(options);
        filter_.setCurrentOptions(options);
        // Asked again on each pass, because an event handled in between may have detached the
        // filter. One failed pass makes the whole call return false, though later passes still
        // run.
        if (filter_.ready() && !filter_.applyRegion(state.processing))
            ok = false;
        if (!state.pending) {
            state.processing.clear();
            break;
        }
        // Lowered before the next pass so that requests arriving during it can raise it again. If
        // B and C arrive while A runs, the second pass covers both; a D arriving then gets a
        // third.
        state.pending = false;
        state.processing = std::move(state.queued);
        state.queued.clear();
        if (state.processing.isEmpty())
            break;
    }
    QApplication::restoreOverrideCursor();
    state.busy = false;
    return ok;
}
