#pragma once

// The settings store the colour widgets read and write: the application's
// unless another one is set (tests and programs without the application
// object).

#include "app/SettingsGroup.h"

namespace Pelor::GUI {

// The group at path in the widgets' store; false when there is no store.
bool widgetSettingsGroup(const QString& path, Pelor::SettingsGroupRW& out);
// Null goes back to the application's store.
void setWidgetSettingsStore(Pelor::ISettings* store);

} // namespace Pelor::GUI
