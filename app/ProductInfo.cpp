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

QString productVersion()
{
    return QStringLiteral(PELOR_VERSION_MAJOR_MINOR);
}

QString productNameLower()
{
    return productName().toLower();
}

int firstProductYear()
{
    return PELOR_FIRST_PRODUCT_YEAR;
}

QString makersWebSite()
{
    return QStringLiteral("https://www." PELOR_ORGANIZATION_DOMAIN);
}

QString productWebPageUrl(const QString& language)
{
    QString url = makersWebSite() + QStringLiteral("/en/%1/index.php").arg(productNameLower());
    url.replace(QStringLiteral("/en/"), QLatin1Char('/') + language + QLatin1Char('/'));
    if (!url.contains(QLatin1Char('?')))
        url += QStringLiteral("?utm_source=btn");
    return url;
}
