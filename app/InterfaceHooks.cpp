#include "app/InterfaceHooks.h"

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
    if (hooks().messageBox)
        return hooks().messageBox(kind, title, text, buttons, parent);
    const auto icon = kind >= QMessageBox::NoIcon && kind <= QMessageBox::Question ? QMessageBox::Icon(kind)
                                                                                   : QMessageBox::NoIcon;
    QMessageBox box(icon, title, text, buttons, parent);
    return box.exec();
}

} // namespace Pelor
