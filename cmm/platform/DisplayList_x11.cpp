/*
 * Finds the ICC profile of each screen on X11. CurrentDisplayProfile asks the environment variable
 * first and reads the root window's property only when that names no path, so at most one of the
 * two result fields is filled. Each property lookup opens and closes its own X connection, and
 * every failure on the way simply yields an empty result.
 */
#include "cmm/platform/DisplayList.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>
#include <memory>

namespace Pelor::DataStorage::Platform {

namespace {

// The first matching entry wins. Only the first '=' separates, so a path may contain more of them.
QString overrideFor(int display)
{
    const QString spec = qEnvironmentVariable("PELOR_SCREEN_PROFILES");
    for (const QString& item : spec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = item.indexOf(QLatin1Char('='));
        // toInt gives 0 for text that is not a number, so without the comparison of the text an
        // entry such as "abc=/x.icc" would match display 0.
        if (eq > 0 && item.left(eq).trimmed().toInt() == display && item.left(eq).trimmed() == QString::number(display))
            return item.mid(eq + 1).trimmed();
    }
    return QString();
}

// The _ICC_PROFILE[_n] property of the default screen's root window.
QByteArray x11Profile(int display)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> c(xcb_connect(nullptr, &screenNumber),
        xcb_disconnect);
    // xcb_connect returns an object even when connecting fails, so the error state has to be
    // checked too.
    if (!c || xcb_connection_has_error(c.get()))
        return {};
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return {};
    const xcb_window_t root = it.data->root;
    const QByteArray name = display == 0 ? QByteArray("_ICC_PROFILE") : "_ICC_PROFILE_" + QByteArray::number(display);
    // The 1 asks only for an existing atom: a missing name comes back as none instead of being
    // created on the server.
    std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> atom(
        xcb_intern_atom_reply(c.get(), xcb_intern_atom(c.get(), 1, uint16_t(name.size()), name.constData()), nullptr),
        free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    // Profiles are at most a few megabytes; the length is in 32-bit units.
    std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> reply(
        xcb_get_property_reply(c.get(), xcb_get_property(c.get(), 0, root, atom->atom, XCB_ATOM_ANY, 0, 16 << 20 >> 2),
            nullptr),
        free);
    // A missing property has format 0, and ICC data is stored as 8-bit items.
    if (!reply || reply->format != 8)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0)
        return {};
    // Copies the bytes, since the reply is freed on return.
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

} // namespace

int ActiveDisplayCount()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    return std::min(int(QGuiApplication::screens().size()), 16);
}

DisplayProfileSource CurrentDisplayProfile(int display)
{
    DisplayProfileSource source;
    source.path = overrideFor(display);
    if (source.path.isEmpty())
        source.bytes = x11Profile(display);
    return source;
}

} // namespace Pelor::DataStorage::Platform
