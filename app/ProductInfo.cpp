#include "app/ProductInfo.h"

#include <QCoreApplication>

QString productName()
{
    return QStringLiteral("Canvora");
}

QString productNameTranslated()
{
    if (!QCoreApplication::instance())
        return productName();
    return QCoreApplication::translate("ProductName", "Canvora");
}

QString productBuildVersion()
{
    return QStringLiteral(PELOR_PRODUCT_VERSION " plugin");
}
