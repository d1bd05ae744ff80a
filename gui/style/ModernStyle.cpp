#include "gui/style/ModernStyle.h"

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

ModernStyle::ModernStyle()
{
    setObjectName(QStringLiteral("ModernStyle"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernStyle/"));
}

ModernStyle::~ModernStyle() = default;

int ModernStyle::styleKind() const
{
    return 1;
}

void ModernStyle::polish(QWidget* widget)
{
    PelorStyle::polish(widget);
}

void ModernStyle::unpolish(QWidget* widget)
{
    PelorStyle::unpolish(widget);
}

void ModernStyle::polish(QApplication* app)
{
    PelorStyle::polish(app);
}

ModernGray::ModernGray()
{
    setObjectName(QStringLiteral("ModernGray"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernGray/"));
}

bool cachedSkinPixmap(const QString&, QPixmap&)
{
    return false;
}

void drawLightenedImage(QPainter*, const QString&, int, const QPointF&) {}

void qDrawStylePanel(QPainter*, const QRect&, const QPalette&, QFrame::Shadow, int, const QBrush*, double) {}

} // namespace Pelor::Style
