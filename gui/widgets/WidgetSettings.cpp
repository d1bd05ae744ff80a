/*
 * Picks the store behind a widget's settings group: the one set by setWidgetSettingsStore() wins,
 * then the running PelorApplication; with neither, the caller gets false and out is left as it
 * was.
 */
#include "gui/widgets/WidgetSettings.h"

#include "app/PelorApplication.h"

#include <QCoreApplication>

namespace Pelor::GUI {

namespace WidgetSettingsFile {
namespace {

Pelor::ISettings*& storeOverride()
{
    // Nothing here deletes the store, so it must outlive its use.
    static Pelor::ISettings* store = nullptr;
    return store;
}

} // namespace
} // namespace WidgetSettingsFile

bool widgetSettingsGroup(const QString& path, Pelor::SettingsGroupRW& out)
{
    if (Pelor::ISettings* store = WidgetSettingsFile::storeOverride()) {
        out = Pelor::SettingsGroupRW(store, path);
        return true;
    }
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance())) {
        out = app->settingsGroup(path);
        return true;
    }
    return false;
}

void setWidgetSettingsStore(Pelor::ISettings* store)
{
    WidgetSettingsFile::storeOverride() = store;
}

} // namespace Pelor::GUI
