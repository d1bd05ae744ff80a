/*
 * Gives the skin styles their object names and resource folders; DarkStyle and MidStyle run after
 * the PelorStyle constructor, so they replace both values but keep its resource registration.
 */
#include "gui/style/PelorStyle.h"

#include "gui/style/StyleResources.h"

#include <QProgressBar>

namespace Pelor::Style {

PelorStyle::PelorStyle()
{
    registerStyleResources();
    setObjectName(QStringLiteral("PelorStyle"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/PelorStyle/"));
}

PelorStyle::~PelorStyle() = default;

void PelorStyle::setScale(double scale)
{
    // Only stores the factor; lengths already computed are not updated.
    m_scale = scale;
}

int PelorStyle::styleKind() const
{
    return 0;
}

DarkStyle::DarkStyle()
{
    setObjectName(QStringLiteral("DarkStyle"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/DarkStyle/"));
}

MidStyle::MidStyle()
{
    setObjectName(QStringLiteral("MidStyle"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/MidStyle/"));
}

} // namespace Pelor::Style
