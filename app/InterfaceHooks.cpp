#include "app/InterfaceHooks.h"

#include "app/VisibleText.h"

namespace Pelor {

namespace {
InterfaceHooks& hooks()
{
    static InterfaceHooks instance;
    return instance;
}
} // namespace

void setInterfaceHooks(const InterfaceHooks& h)
{
    hooks() = h;
}

const InterfaceHooks& interfaceHooks()
{
    return hooks();
}

int showMessageBox(int kind, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                   QWidget* parent)
{
    // The box's words may name a file or hold its text: shown without
    // their controls, whichever box shows them.
    const QString shownTitle = visibleText(title), shownText = visibleLines(text);
    if (hooks().messageBox)
        return hooks().messageBox(kind, shownTitle, shownText, buttons, parent);
    const auto icon = kind >= QMessageBox::NoIcon && kind <= QMessageBox::Question ? QMessageBox::Icon(kind)
                                                                                   : QMessageBox::NoIcon;
    QMessageBox box(icon, shownTitle, shownText, buttons, parent);
    // Outside words as they are: a name holding markup is not drawn.
    box.setTextFormat(Qt::PlainText);
    // Return is a question's No, as in the program's own box.
    if (buttons.testFlag(QMessageBox::Yes) && buttons.testFlag(QMessageBox::No))
        box.setDefaultButton(QMessageBox::No);
    return box.exec();
}

} // namespace Pelor
