#pragma once

// The interface scale (1.0 for 100 %, at most 3.0) and the scaling of widget
// sizes, margins, spacings and the application font from their design values,
// remembered in dynamic properties; the fake-disabled state; small widget
// operations several subsystems call.

#include <QtGlobal>

class QApplication;
class QComboBox;
class QFrame;
class QLayout;
class QObject;
class QWidget;

namespace Pelor::Style {

// The scale of the application style when it is one of the program's skin
// styles, else 1.0.
double uiScale();
// The largest scale the primary screen's size allows.
double screenMaxScale();
// The scale "UIScale" = 0 stands for: the screen's logical resolution over 96
// dots per inch, capped at screenMaxScale.
double autoUiScale();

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

void makeSeparatorLine(QFrame* frame, bool ignoreScale);
Qt::WindowFlags plainDialogFlags();

} // namespace Pelor::Style
