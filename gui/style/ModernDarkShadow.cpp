// The default style's set-up and polish: its names, the three drop-down
// arrow images it keeps in the pixmap cache, tab widgets and context panels
// on the base colour, frameless text edits and the spin-box font.

#include "gui/style/ModernDarkShadow.h"

#include "gui/style/StyleAids.h"
#include "gui/style/StyleSetup.h"
#include "gui/style/StyleWidgetState.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPixmap>
#include <QTabWidget>
#include <QTextEdit>

namespace Pelor::Style {

namespace ShadowSetup {
namespace {

// The spin-box family. It is not among the compiled-in faces; fontconfig
// finds the installed "Roboto Medium" or substitutes the nearest Roboto.
const char* const kSpinBoxFamily = "Roboto Medium";

// Registers the compiled-in Roboto faces with the font database once, so the
// family resolves even where the system has no Roboto installed.
void registerCompiledInFonts()
{
    static const bool registered = [] {
        for (const char* path : {":/fonts/Roboto-Regular.ttf", ":/fonts/Roboto-Bold.ttf"}) {
            if (QFile::exists(QString::fromLatin1(path)))
                QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        }
        return true;
    }();
    Q_UNUSED(registered);
}

// Window brushes of the palette's current base colour in the three groups.
void setWindowFromBase(QWidget* widget)
{
    QPalette palette = widget->palette();
    const QColor base = palette.color(QPalette::Base);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Window, QBrush(base));
    widget->setPalette(palette);
    widget->update();
}

} // namespace
} // namespace ShadowSetup

ModernDarkShadow::ModernDarkShadow()
{
    setObjectName(QStringLiteral("ModernDarkShadow"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernDarkShadow/"));
}

ModernDarkShadow::~ModernDarkShadow() = default;

void ModernDarkShadow::polish(QWidget* widget)
{
    using namespace ShadowSetup;
    if (widget) {
        if (qobject_cast<QTabWidget*>(widget) || widget->inherits("Pelor::GUI::TabWidget"))
            setWindowFromBase(widget);
        if (flagOf(widget, "ContextUI"))
            setWindowFromBase(widget);
        if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
            if (!flagOf(edit, "FrameNEED"))
                edit->setFrameShape(QFrame::NoFrame);
        }
        if (qobject_cast<QAbstractSpinBox*>(widget)) {
            registerCompiledInFonts();
            // The family with the bold weight the modern polish gives spin
            // boxes: one font change instead of two.
            QFont font(QString::fromLatin1(kSpinBoxFamily));
            font.setWeight(QFont::Bold);
            widget->setFont(font);
        }
    }
    ModernStyle::polish(widget);
}

void ModernDarkShadow::unpolish(QWidget* widget)
{
    if (widget) {
        if (auto* edit = qobject_cast<QTextEdit*>(widget))
            edit->setFrameShape(QFrame::Panel);
        // A shadow style taking over sets the spin boxes' font again.
        if (qobject_cast<QAbstractSpinBox*>(widget) && !qobject_cast<const ModernDarkShadow*>(incomingStyle(widget, this)))
            widget->setFont(QApplication::font());
    }
    ModernStyle::unpolish(widget);
}

void ModernDarkShadow::polish(QApplication* app)
{
    ModernStyle::polish(app);
    ShadowSetup::registerCompiledInFonts();
    // The drop-down arrows of combo boxes, from the application style's
    // folder; a missing image is skipped.
    const QString folder = QStringLiteral(":/Styles/") + applicationStyleName();
    QPixmap pixmap;
    for (const char* name : {"/topbar/arrow_down-checked.svg", "/topbar/arrow_down-normal.svg",
                             "/topbar/arrow_down-disabled.svg"})
        cachedSkinPixmap(folder + QLatin1String(name), pixmap);
}

ModernLightShadow::ModernLightShadow()
{
    setObjectName(QStringLiteral("ModernLightShadow"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernLightShadow/"));
}

ModernMidShadow::ModernMidShadow()
{
    setObjectName(QStringLiteral("ModernMidShadow"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernMidShadow/"));
}

} // namespace Pelor::Style
