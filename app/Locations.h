#pragma once

// Where files of each kind live. Each kind has an ordered list of folders,
// searched first to last; the first is where new files of the kind go. All is
// computed on demand from a few base folders. On Linux the folders are:
//   resources      <prefix>/share/canvora, where <prefix> is the folder above
//                  the executable's (PELOR_RESOURCES_DIR overrides it)
//   user data      $XDG_DATA_HOME/PELOR/Canvora (~/.local/share/...)
//   common data    <first of $XDG_DATA_DIRS>/PELOR/Canvora (/usr/local/share/...)
//   shared folder  <first of $XDG_DATA_DIRS>/PELOR/Shared
//   logs           $XDG_STATE_HOME/PELOR/Logs, /var/log/PELOR, shared folder
//   cache          $XDG_CACHE_HOME/PELOR/Canvora.x64
//   profiles       $XDG_DATA_HOME/icc, /usr/share/color/icc
//   desktop, documents, downloads: Qt's standard writable locations.

#include <QString>
#include <QStringList>

class Locations {
public:
    enum Kind {
        InstalledData,
        UserData,
        CommonData,
        CommonDoc,
        Log,
        Binaries,
        Help,
        Config,
        NN,
        Cache,
        Textures,
        Presets,
        UserPresets,
        PelorPresets,
        FramePacks,
        PelorActions,
        UserActions,
        Plugins,
        ColorProfiles,
        UserDesktop,
        UserDocuments,
        UserDownloads,
        KindCount
    };

    enum Duplicates { ByPath = 0, NewestByName = 1, FirstByName = 2 };

    // The kind's name as messages and the "--locations" listing print it;
    // empty for a value outside the enumeration.
    static QString kindName(int kind);

    // The kind's folders in search order, never empty. A value outside the
    // enumeration throws std::runtime_error.
    static QStringList dirs(int kind);
    // The kind's first folder, created with its parents when missing. Throws
    // std::logic_error for the read-only kinds InstalledData and Binaries.
    static QString writable(int kind);
    // The first existing folder + name (file or folder), or empty.
    static QString find(int kind, const QString& name);
    // As find, but when nothing exists the first folder + name.
    static QString locate(int kind, const QString& name);
    // The files matching the pattern below every folder of the kind. The
    // pattern's alternatives are separated by "," or ";", its components by
    // "/"; "**" matches any depth; names match without regard to case.
    static QStringList findFiles(int kind, const QString& pattern, Duplicates duplicates);
    static QStringList findFilesIn(const QString& dir, const QString& pattern, Duplicates duplicates);
    // dir + separator + name; an empty dir gives name, a dir ending in "/" no
    // second separator.
    static QString join(const QString& dir, const QString& name);

    // The base folders.
    static QString bundle();
    static QString resources();
    static QString home();
};

namespace Pelor::Detail {
// The running program's file with links resolved; the application's path
// when the system does not tell; empty without either.
QString executablePath();
// HOME, else the user database's home folder, else empty.
QString homeFromEnvironment();
// The duplicate handling applied to a list of paths.
QStringList applyDuplicates(const QStringList& paths, int duplicates);
} // namespace Pelor::Detail
