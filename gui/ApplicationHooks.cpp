#include "gui/ApplicationHooks.h"

#include "app/InterfaceHooks.h"
#include "app/VisibleText.h"
#include "gui/PelorMessageBox.h"
#include "gui/style/StyleSetup.h"

namespace Pelor::GUI {

namespace {

// The saved style, normalised to one the design accepts, at the saved scale
// (the automatic one when none is saved or it is no number).
void installSavedStyle(const QString& savedStyle, const QVariant& savedScale)
{
    QStyle* style = Style::createStyle(Style::normalizeStyleName(savedStyle));
    const double scale = savedScale.isValid() ? savedScale.toDouble() : Style::autoUiScale();
    Style::applyStyle(style, scale);
}

int messageBox(int kind, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
               QWidget* parent)
{
    if (!Style::isModernDesign()) {
        const auto icon = kind >= QMessageBox::NoIcon && kind <= QMessageBox::Question ? QMessageBox::Icon(kind)
                                                                                       : QMessageBox::NoIcon;
        QMessageBox box(icon, visibleText(title), visibleLines(text), buttons, parent);
        // Outside words as they are: a name holding markup is not drawn.
        box.setTextFormat(Qt::PlainText);
        // Return is a question's No, as in the program's own box.
        if (buttons.testFlag(QMessageBox::Yes) && buttons.testFlag(QMessageBox::No))
            box.setDefaultButton(QMessageBox::No);
        return box.exec();
    }
    PelorMessageBox box(kind, title, text, QDialogButtonBox::StandardButtons(int(buttons)), parent);
    return box.exec();
}

} // namespace

void installApplicationHooks()
{
    InterfaceHooks hooks;
    hooks.installStyle = installSavedStyle;
    hooks.messageBox = messageBox;
    setInterfaceHooks(hooks);
}

} // namespace Pelor::GUI
