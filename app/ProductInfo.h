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
