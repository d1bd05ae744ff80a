#pragma once

// Helpers of the painting window that need none of its state: its settings,
// the icons of its buttons, the ruler colours, the style records of a
// preset, and the map of its widgets that the end-to-end tests read.

#include "app/PresetValues.h"
#include "filter/styles/StyleRecords.h"

#include <QColor>
#include <QString>
#include <QVariant>

class PelorApplication;
class QTabWidget;
class QWidget;
class Ui_PluginUIClass;

namespace Pelor::DataView {
class ImageWindow;
}

namespace Pelor::WindowSupport {

// The application object; null when there is none (or another kind).
PelorApplication* windowApplication();

// A key of the application's base settings group; the default without an
// application object.
QVariant windowSetting(const QString& key, const QVariant& defaultValue = QVariant());
void storeWindowSetting(const QString& key, const QVariant& value);
// A whole-number key limited to lo..hi; the fallback (limited too) when it is
// missing or no whole number.
int windowSettingInt(const QString& key, int fallback, int lo, int hi);

// The skin icons of the top-bar and tool buttons at their natural size.
void setButtonIcons(Ui_PluginUIClass& ui);
// Keeps the tab widget as tall as the page it shows: the pages it hides do
// not count towards its size (it is otherwise as tall as its tallest page),
// so a short page leaves its room to what lies below it. The pages it hides
// keep their content hidden. Call fitTabsToShownPage again after changing
// the pages with signals blocked.
void sizeTabsByShownPage(QTabWidget* tabs);
void fitTabsToShownPage(QTabWidget* tabs);

void setRulerColours(DataView::ImageWindow* view, const QColor& background, const QColor& marks,
                     const QColor& mouseMark);

// A new preset record: "Default", version "1.1", serial 0, no options.
PresetValues newPresetRecord();

// The record of style `mode` that its preset reader makes of a preset.
void presetToRecord(int mode, const PresetValues& preset, StyleRecords& records);

// With PELOR_WIDGET_RECTS naming a file: writes "names x y width height"
// (screen pixels) for every named, visible widget of the window, one per
// line, replacing the file; nothing otherwise. The names are those of the
// widget and its named owners from the window down, joined by "/"
// ("panelOutline/outlineThickness/ParamBox"). A visible read-only text pane
// (the hints) adds a line "#text names" and its text on one line, a list
// (a combo box) such a line with the text it shows, and a widget that is
// off a line "#disabled names". Tests that must click a widget or read a
// hint read it.
void writeWidgetRects(QWidget* window);
// Whether PELOR_WIDGET_RECTS names a file.
bool widgetRectsWanted();

} // namespace Pelor::WindowSupport
