#include "gui/style/ModernDarkShadow.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

ModernDarkShadow::ModernDarkShadow()
{
    setObjectName(QStringLiteral("ModernDarkShadow"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernDarkShadow/"));
}

ModernDarkShadow::~ModernDarkShadow() = default;

void ModernDarkShadow::polish(QWidget* widget)
{
    ModernStyle::polish(widget);
}

void ModernDarkShadow::unpolish(QWidget* widget)
{
    ModernStyle::unpolish(widget);
}

void ModernDarkShadow::polish(QApplication* app)
{
    ModernStyle::polish(app);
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
