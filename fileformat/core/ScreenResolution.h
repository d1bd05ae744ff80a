#pragma once

// The screen resolution in dots per inch that writers store when the
// document brings none: the application setting "Units/ScreenResolution",
// 72 without an application object or for a value that is not positive.

#include "app/PelorApplication.h"

#include <QCoreApplication>

namespace Pelor::Document::FileFormat {

inline int screenResolutionSetting()
{
    int value = 72;
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        value = app->settingsGroup(QStringLiteral("Units")).value(QStringLiteral("ScreenResolution"), 72).toInt();
    return value > 0 ? value : 72;
}

} // namespace Pelor::Document::FileFormat
