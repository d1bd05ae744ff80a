#pragma once

#include <QString>

// The product's name and version: the per-user data folders, the log rules
// section, the translation catalogue and the application object are named
// after the product.

// The product's name, never translated.
QString productName();

// The product's name translated in the context "ProductName" when an
// application instance exists, otherwise the untranslated name.
QString productNameTranslated();

// The full version text, "<major>.<minor>.<build>.<revision> plugin".
QString productBuildVersion();

// The version shown to users, "<major>.<minor>".
QString productVersion();
// The product's name in lower case, "canvora".
QString productNameLower();
// The year of the product's first release (a setting of the build).
int firstProductYear();
// The maker's web site, from the organisation's domain: "https://www.<domain>".
QString makersWebSite();
// The product's page on the maker's web site in a language (two letters):
// "<site>/<language>/<product>/index.php?utm_source=btn".
QString productWebPageUrl(const QString& language);
