#pragma once
// The platform's displays for the display profiles: the screens of the
// application in QGuiApplication::screens() order (at most 16), and the ICC
// profile currently assigned to each. On X11 a display's profile is the
// root window's _ICC_PROFILE (first screen) or _ICC_PROFILE_<n> property.
// The environment variable PELOR_SCREEN_PROFILES ("0=/path/a.icc;1=/path/b.icc")
// assigns profile files to screens instead, for tests and for desktops
// without the properties.

#include <QByteArray>
#include <QString>

namespace Pelor::DataStorage::Platform {

// The number of active displays (0 without a GUI application).
int ActiveDisplayCount();

// The profile of display i: a file path or the profile's bytes (at most one
// is set); both empty when the display has none.
struct DisplayProfileSource {
    QString path;
    QByteArray bytes;
};
DisplayProfileSource CurrentDisplayProfile(int display);

} // namespace Pelor::DataStorage::Platform
