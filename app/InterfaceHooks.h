#pragma once

// What the application object needs of the interface library above it,
// supplied at start-up: installing the saved visual style and showing message
// boxes. The program installs the interface library's hooks before it builds
// an application object; without them the application keeps Qt's own style
// and shows Qt's message boxes.

#include <QMessageBox>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace Pelor {

struct InterfaceHooks {
    // Installs the style saved under "Style" at the scale saved under
    // "UIScale" (an invalid value when none is saved).
    std::function<void(const QString& savedStyle, const QVariant& savedScale)> installStyle;
    // Shows a modal message box; kind 0 none, 1 information, 2 warning,
    // 3 critical, 4 question. Returns the button that closed it.
    std::function<int(int kind, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                      QWidget* parent)>
        messageBox;
};

void setInterfaceHooks(const InterfaceHooks& hooks);
const InterfaceHooks& interfaceHooks();

// The hook's message box, or Qt's.
int showMessageBox(int kind, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                   QWidget* parent);

} // namespace Pelor
