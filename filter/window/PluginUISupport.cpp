/*
 * Carries settings, button icons, tab heights, ruler colours, preset records and a widget map
 * between the painting window and the objects it is built from. The functions keep no state of
 * their own: settings live in the application object, and the tab helpers leave their one mark as
 * a dynamic property on the widgets they hide. Integer settings are read through the general
 * reader, and the tab set-up function hooks the fitting function to page changes and runs it once.
 * A missing application object, tab widget, view or window makes a call do nothing or hand back
 * the caller's default.
 */
#include "filter/window/PluginUISupport.h"

#include "app/PelorApplication.h"
#include "dataview/ImageWindow.h"
#include "dataview/RulersAndGuides.h"
#include "filter/styles/LinotypeParams.h"
#include "filter/styles/PaintStyleParams.h"
#include "filter/styles/PointsParams.h"
#include "filter/styles/PosterParams.h"
#include "filter/styles/StencilParams.h"
#include "filter/styles/StyleCodes.h"
#include "filter/window/PluginUIForm.h"
#include "gui/style/StyleResources.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <QComboBox>
#include <QSaveFile>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextStream>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace Pelor::WindowSupport {

using namespace Filter;

PelorApplication* windowApplication()
{
    // qobject_cast passes null through, so a missing application and one of another class both
    // come back as null and callers need a single test.
    return qobject_cast<PelorApplication*>(QCoreApplication::instance());
}

QVariant windowSetting(const QString& key, const QVariant& defaultValue)
{
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        return app->settingsGroup(QString()).value(key, defaultValue);
    return defaultValue;
}

// The range must have lo no greater than hi, as std::clamp requires. With a range of 1 to 10 and a
// fallback of 20, a stored "abc" fails to convert and gives 10, while a stored 0 converts and
// gives 1.
int windowSettingInt(const QString& key, int fallback, int lo, int hi)
{
    bool ok = false;
    const int v = windowSetting(key, fallback).toInt(&ok);
    return std::clamp(ok ? v : fallback, lo, hi);
}

void storeWindowSetting(const QString& key, const QVariant& value)
{
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        app->settingsGroup(QString()).setValue(key, value);
}

// The button pointers are copied into the tables below, so the form's widgets must have been
// created before this is called.
void setButtonIcons(Ui_PluginUIClass& ui)
{
    const struct {
        QToolButton* button;
        const char* icon;
    } top[] = {
        {ui.btnLink, "topbar/click_me"},         {ui.btnFileLoad, "topbar/open"},
        {ui.btnFileSave, "topbar/save"},         {ui.btnPrint, "topbar/print"},
        {ui.btnLoadPresets, "topbar/load_preset"}, {ui.btnSavePresets, "topbar/save_preset"},
        {ui.btnLoadOutlines, "topbar/load_outlines"}, {ui.btnSaveOutlines, "topbar/save_outlines"},
        {ui.btnShowStroke, "topbar/strokes"},    {ui.btnUndo, "topbar/undo"},
        {ui.btnRedo, "topbar/redo"},             {ui.btnBatch, "topbar/batch"},
        {ui.btnRun, "topbar/run"},               {ui.btnOK, "topbar/ok"},
        {ui.btnOption, "topbar/settings"},       {ui.btnInfo, "topbar/info"},
        {ui.btnHelp, "topbar/help"},
    };
    for (const auto& t : top) {
        Style::setButtonIcon(t.button, t.icon, "None", QSize(-1, -1));
        Style::setButtonShape(t.button, "None");
    }
    // Tool buttons take their icons under "ToolType" rather than "None", and their shape is left
    // alone, which is why they are not part of the table above.
    const struct {
        QToolButton* button;
        const char* icon;
    } tools[] = {
        {ui.btnMoveTool, "tools/ns_preview"}, {ui.btnLinePen, "tools/ns_linepen"}, {ui.btnLineDrop, "tools/erase"},
        {ui.btnSmudge, "tools/smudge"},       {ui.btnBlurPen, "tools/blur"},       {ui.btnHistory, "tools/history_brush"},
        {ui.btnColorFore, "tools/brush"},     {ui.btnColorBack, "tools/erase"},    {ui.btnHandTool, "tools/hand"},
        {ui.btnZoomTool, "tools/zoom"},
    };
    for (const auto& t : tools)
        Style::setButtonIcon(t.button, t.icon, "ToolType", QSize(-1, -1));
}

// The serial is not set here, and queueMissingThumbnails passes over serials of zero or less, so a
// fresh record gets no thumbnail from it.
PresetValues newPresetRecord()
{
    PresetValues p;
    p.name = QStringLiteral("Default");
    p.version = QStringLiteral("1.1");
    return p;
}

void fitTabsToShownPage(QTabWidget* tabs)
{
    if (!tabs)
        return;
    // A tab widget is as tall as the tallest of its pages, shown or not, but
    // a page counts only the widgets it does not hide: the content of every
    // page but the shown one is hidden, and shown again with its page.
    static const char* const kHiddenWithPage = "hiddenWithPage";
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        const bool shown = i == tabs->currentIndex();
        // Direct children are enough, because hiding a widget takes its descendants out of view
        // without changing their own hidden flags.
        for (QWidget* content : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // isHidden is tested rather than isVisible, since everything on a page that is not
            // shown is invisible anyway. Only content hidden here gets the mark, so a control that
            // other code had hidden stays hidden when its page comes back.
            if (!shown && !content->isHidden()) {
                content->setProperty(kHiddenWithPage, true);
                content->hide();
            } else if (shown && content->property(kHiddenWithPage).toBool()) {
                // Setting an invalid variant removes the dynamic property, so a later hide by
                // other code is not undone by the next call.
                content->setProperty(kHiddenWithPage, QVariant());
                content->show();
            }
        }
    }
    // Tells the surrounding layout that the size hint has changed, so that it hands out the room
    // again.
    tabs->updateGeometry();
}

void sizeTabsByShownPage(QTabWidget* tabs)
{
    if (!tabs)
        return;
    // The tab widget is also the connection's context, so the connection ends with it and the
    // captured pointer is not used afterwards.
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [tabs] { fitTabsToShownPage(tabs); });
    // The signal reports later changes only, so the page already open is fitted here.
    fitTabsToShownPage(tabs);
}

void setRulerColours(DataView::ImageWindow* view, const QColor& background, const QColor& marks,
                     const QColor& mouseMark)
{
    if (!view || !view->RulersAndGuides())
        return;
    DataView::RulerColors colours;
    // The present colours are read first, so that whatever else the structure holds is written
    // back unchanged.
    view->RulersAndGuides()->GetRulerColors(colours);
    colours.background = background;
    colours.marks = marks;
    colours.mouseMark = mouseMark;
    view->RulersAndGuides()->SetRulerColors(colours);
}

// Each case hands its reader just the member for that style, so the records of the other styles
// keep their values. An unlisted mode leaves all of r as it was.
void presetToRecord(int mode, const PresetValues& preset, StyleRecords& r)
{
    switch (mode) {
    case StyleOil: oilstrParamsFromPreset(preset, r.oil); break;
    case StyleComics: posterParamsFromPreset(preset, r.comics); break;
    case StylePenInk: outlineParamsFromPreset(preset, r.penInk); break;
    case StyleLinocut: Linotype::paramsFromPreset(preset, r.linocut); break;
    case StyleWatercolor: watercolorParamsFromPreset(preset, r.watercolor); break;
    case StylePastel: pastelParamsFromPreset(preset, r.pastel); break;
    case StyleGouache: gouacheParamsFromPreset(preset, r.gouache); break;
    case StylePoints: Points::paramsFromPreset(preset, r.points); break;
    case StyleStencil: stencilParamsFromPreset(preset, r.stencil); break;
    default: break;
    }
}

bool widgetRectsWanted()
{
    // An unset variable counts as empty too, which matches the test that writeWidgetRects makes on
    // the path.
    return !qEnvironmentVariableIsEmpty("PELOR_WIDGET_RECTS");
}

void writeWidgetRects(QWidget* window)
{
    const QByteArray path = qgetenv("PELOR_WIDGET_RECTS");
    if (path.isEmpty() || !window)
        return;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a test polling the
    // path does not read a half-written map.
    QSaveFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren does not return the window itself, so it is added in front.
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        // isVisible also depends on the ancestors, so widgets on a closed tab page or in a hidden
        // panel are left out.
        if (w->objectName().isEmpty() || !w->isVisible())
            continue;
        // The named widgets from the window down, so that names used by
        // several controls ("ParamBox") are told apart by their owners.
        QStringList path;
        // Walking upwards and prepending puts the outermost owner first; owners without a name are
        // skipped, not left as empty parts.
        for (QWidget* p = w; p && p != window; p = p->parentWidget())
            if (!p->objectName().isEmpty())
                path.prepend(p->objectName());
        const QPoint topLeft = w->mapToGlobal(QPoint(0, 0));
        out << path.join(QLatin1Char('/')) << ' ' << topLeft.x() << ' ' << topLeft.y() << ' ' << w->width() << ' '
            << w->height() << '\n';
        // simplified turns line breaks and runs of blanks into single spaces, which keeps a hint
        // of several lines to one line of the file.
        if (auto* pane = qobject_cast<QTextEdit*>(w); pane && pane->isReadOnly())
            out << "#text " << path.join(QLatin1Char('/')) << ' ' << pane->toPlainText().simplified() << '\n';
        if (auto* list = qobject_cast<QComboBox*>(w))
            out << "#text " << path.join(QLatin1Char('/')) << ' ' << list->currentText().simplified() << '\n';
        if (!w->isEnabled())
            out << "#disabled " << path.join(QLatin1Char('/')) << '\n';
    }
    // The stream has its own buffer, which must reach the file before commit closes it and puts it
    // in place.
    out.flush();
    file.commit();
}

} // namespace Pelor::WindowSupport
