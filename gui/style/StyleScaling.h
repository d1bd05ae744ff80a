#pragma once

// The interface scale (1.0 for 100 %, at most 3.0) and the scaling of widget
// sizes, margins, spacings and the application font from their design values,
// remembered in dynamic properties; the fake-disabled state; small widget
// operations several subsystems call.

#include <QtGlobal>

class QApplication;
class QSize;
class QComboBox;
class QFrame;
class QLayout;
class QObject;
class QWidget;

namespace Pelor::Style {

// The scale of the application style when it is one of the program's skin
// styles, else 1.0.
double uiScale();
// The largest scale the primary screen's size allows (1 without a screen).
double screenMaxScale();
// The scale "UIScale" = 0 stands for: the screen's resolution in points
// (dots per inch / 72, at least 1), capped at screenMaxScale and on the
// 0.25/0.5 grid. The first call fixes a process-wide cap that later calls
// never exceed. On this platform a desktop's logical resolution of 96 dots per
// inch is its 72-point base, so a plain 96 dpi screen gives 1.0.
double autoUiScale();

// The maximum scale for a screen of `size` pixels: the smaller of height/500
// and width/900, limited to [1, 3], on quarter steps up to 2 and half steps
// above.
double screenMaxScaleFor(const QSize& size);
// The automatic scale of a first call on a screen of `size` pixels at `dpi`
// points per inch (72 gives 1.0, 96 gives 1.25).
double autoUiScaleFor(const QSize& size, double dpi);

void scaleWidget(QWidget* widget, bool recursive, double scale);
void scaleLayout(QLayout* layout, double scale);
// scaleWidget at the application style's scale, when it is a skin style.
void rescaleWidget(QWidget* widget, bool recursive);
void setIgnoreScale(QObject* object, bool on, bool recursive);
void applyFontScale(QApplication* app);
void relayoutWidgetTree(QWidget* widget);
void invalidateLayoutTree(QLayout* layout);

bool isFakeDisabled(const QWidget* widget);
// mode 1 makes the object fake-disabled, -1 ends it.
void setFakeDisabled(QObject* object, int mode, bool recursive);

// Makes the frame a plain one-pixel line (HLine or VLine); with
// `ignoreScale` it stays one pixel at every scale.
void makeSeparatorLine(QFrame* frame, bool ignoreScale);
// Switches the combo box's editability. With `keepCurrent` the current index
// (and, when it becomes editable, the current text) are put back after the
// switch, which stock Qt resets; callers pass (true, false) when a combo box
// enters an editing mode and (false, true) when it leaves it.
void setComboBoxEditable(QComboBox* combo, bool editable, bool keepCurrent);
// Dialog, title and customised frame hints: plain dialogs outside the modern
// style.
Qt::WindowFlags plainDialogFlags();

} // namespace Pelor::Style
