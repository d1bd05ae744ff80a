/*
 * Maps a kind of file to an ordered list of folders and searches them. dirs() builds the lists
 * from the environment, the home folder and the executable's position, and writable, find, locate
 * and findFiles start from its result. A pattern search descends one path component at a time and
 * then passes its hits through the duplicate handling. The home folder and the executable's
 * position are kept from their first use, whereas the XDG variables and PELOR_RESOURCES_DIR are
 * read again on each call.
 */
#include "app/Locations.h"

#include "app/ProductInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

namespace {

// Indexed by Locations::Kind, so the names must stand in the enumeration's order. The assertion
// below catches a missing or extra name but not two swapped ones.
const char* const kKindNames[] = {
    "InstalledData", "UserData",    "CommonData",   "CommonDoc",    "Log",          "Binaries",
    "Help",          "Config",      "NN",           "Cache",        "Textures",     "Presets",
    "UserPresets",   "PelorPresets", "FramePacks",  "PelorActions", "UserActions",  "Plugins",
    "ColorProfiles", "UserDesktop", "UserDocuments", "UserDownloads"};
static_assert(std::size(kKindNames) == Locations::KindCount);

const QString kMaker = QStringLiteral("PELOR");

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below home.
QString xdgHome(const char* var, const char* fallback)
{
    QString v = QString::fromLocal8Bit(qgetenv(var));
    if (!v.isEmpty() && QDir::isAbsolutePath(v))
        return QDir::cleanPath(v);
    return Locations::join(Locations::home(), QString::fromLatin1(fallback));
}

// The first absolute entry of XDG_DATA_DIRS, else /usr/local/share.
QString xdgFirstDataDir()
{
    const QString v = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS"));
    for (const QString& d : v.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d))
            return QDir::cleanPath(d);
    return QStringLiteral("/usr/local/share");
}

QString userData()
{
    return Locations::join(Locations::join(xdgHome("XDG_DATA_HOME", ".local/share"), kMaker), productName());
}

QString commonData()
{
    return Locations::join(Locations::join(xdgFirstDataDir(), kMaker), productName());
}

QString sharedFolder()
{
    return Locations::join(Locations::join(xdgFirstDataDir(), kMaker), QStringLiteral("Shared"));
}

// Qt returns an empty path when it cannot determine a location; the home folder then stands in for
// it.
QString standardLocation(QStandardPaths::StandardLocation location)
{
    QString path = QStandardPaths::writableLocation(location);
    return path.isEmpty() ? Locations::home() : path;
}

// A wildcard name filter matched without regard to case, as QDir does.
QStringList entries(const QString& dir, const QString& filter, QDir::Filters kind)
{
    QDir d(dir);
    // Names come in the order the file system gives. Of the duplicate modes only NewestByName
    // sorts them afterwards.
    return d.entryList(QStringList{filter}, kind | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// Matches component i inside dir and recurses with i + 1 for each folder that fits, adding hits to
// out. Components before the last match folders, the last one matches files. The index must be
// valid, so comps may not be empty.
void matchComponents(const QString& dir, const QStringList& comps, int i, QStringList& out)
{
    const QString& c = comps.at(i);
    const bool last = i == comps.size() - 1;
    if (last) {
        // A pattern such as "sub/" ends in an empty component, which names no file.
        if (c.isEmpty())
            return;
        for (const QString& name : entries(dir, c, QDir::Files))
            out.append(Locations::join(dir, name));
        return;
    }
    if (c == QLatin1String("**")) {
        matchComponents(dir, comps, i + 1, out);
        // Without the FollowSymlinks flag the iterator does not descend through linked folders, so
        // a link pointing back up cannot keep it running forever.
        QDirIterator it(dir, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            matchComponents(it.next(), comps, i + 1, out);
        return;
    }
    for (const QString& name : entries(dir, c, QDir::Dirs))
        matchComponents(Locations::join(dir, name), comps, i + 1, out);
}

// Splits at any of the separators, dropping empty pieces except the last.
QStringList splitKeepingLast(const QString& text, const QRegularExpression& separators)
{
    // "a//b" gives "a" and "b", while "a/" gives "a" and an empty piece. That last piece must
    // survive, or "a/" would be read as a request for a file named "a".
    QStringList parts = text.split(separators);
    QStringList out;
    for (int i = 0; i < parts.size(); ++i)
        if (!parts[i].isEmpty() || i == parts.size() - 1)
            out.append(parts[i]);
    return out;
}

} // namespace

namespace Pelor::Detail {

QString homeFromEnvironment()
{
    const char* home = std::getenv("HOME");
    if (home)
        return QString::fromLocal8Bit(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() returns -1 when the system states no limit; 16384 bytes are used then. The strings
    // of the entry lie in this buffer, so the folder must be converted before the buffer goes out
    // of scope.
    std::string buffer(size_t(size > 0 ? size : 16384), '\0');
    struct passwd pw;
    struct passwd* result = nullptr;
    // getpwuid_r() also returns 0 when the user has no entry, and only the null result tells the
    // two cases apart.
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return QString::fromLocal8Bit(result->pw_dir);
    return QString();
}

// Each mode starts from the list without repeated paths, in which the first occurrence keeps its
// place. The mode is a plain int, and a value outside the enumeration ends in the exception, even
// for an empty list.
QStringList applyDuplicates(const QStringList& paths, int duplicates)
{
    QStringList unique;
    for (const QString& p : paths)
        if (!unique.contains(p))
            unique.append(p);
    switch (duplicates) {
    case Locations::ByPath:
        return unique;
    // Names compete without regard to case: of a/Brush.txt and b/brush.TXT the one modified later
    // stays, and on equal times the one listed first. The result is sorted by lower-case name, so
    // the folder order is lost.
    case Locations::NewestByName: {
        struct Entry {
            QString key;
            QString path;
            QDateTime modified;
        };
        std::vector<Entry> kept;
        for (const QString& p : unique) {
            const QFileInfo info(p);
            const QString key = info.fileName().toLower();
            const QDateTime modified = info.lastModified();
            auto it = std::find_if(kept.begin(), kept.end(), [&](const Entry& e) { return e.key == key; });
            if (it == kept.end())
                kept.push_back({key, p, modified});
            else if (modified > it->modified)
                *it = {key, p, modified};
        }
        std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        QStringList out;
        for (const Entry& e : kept)
            out.append(e.path);
        return out;
    }
    // Keeps the search order, so a file in an earlier folder hides its namesake in a later one.
    // Unlike in NewestByName case counts here: "A.txt" and "a.txt" both stay.
    case Locations::FirstByName: {
        QStringList out;
        QStringList names;
        for (const QString& p : unique) {
            QString name = QFileInfo(p).fileName();
            if (!names.contains(name)) {
                names.append(name);
                out.append(p);
            }
        }
        return out;
    }
    default:
        throw std::runtime_error("Unexpected Locations::Duplicates value");
    }
}

QString executablePath()
{
    // On Linux this link points to the running program; canonicalFilePath() resolves it and is
    // empty when the target does not exist.
    QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // applicationFilePath() needs an application object, hence the check for an instance.
    if (path.isEmpty() && QCoreApplication::instance())
        path = QCoreApplication::applicationFilePath();
    return path;
}

} // namespace Pelor::Detail

QString Locations::kindName(int kind)
{
    if (kind < 0 || kind >= KindCount)
        return QString();
    return QString::fromLatin1(kKindNames[kind]);
}

QString Locations::bundle()
{
    static const QString path = [] {
        QString exe = Pelor::Detail::executablePath();
        // The first absolutePath() removes the file name, the second the folder holding it:
        // /opt/app/bin/tool gives /opt/app.
        return exe.isEmpty() ? QString() : QFileInfo(QFileInfo(exe).absolutePath()).absolutePath();
    }();
    return path;
}

QString Locations::resources()
{
    // Read on each call and ahead of the kept default, so a change of the variable during the run
    // takes effect.
    const QByteArray overridden = qgetenv("PELOR_RESOURCES_DIR");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    static const QString path = join(bundle(), QStringLiteral("share/") + productName().toLower().remove(QLatin1Char(' ')));
    return path;
}

QString Locations::home()
{
    // Kept from the first call; a later change of HOME has no effect on the folders.
    static const QString path = Pelor::Detail::homeFromEnvironment();
    return path;
}

QString Locations::join(const QString& dir, const QString& name)
{
    if (dir.isEmpty())
        return name;
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QDir::separator() + name;
}

// The order within each list is the search order, and writable() and locate() rely on the first
// entry. A new kind needs a case here as well as a name in kKindNames, otherwise it ends in the
// exception.
QStringList Locations::dirs(int kind)
{
    const QString res = resources();
    switch (kind) {
    case InstalledData:
    case Binaries:
    case NN:
    case Textures:
        return {res};
    case UserData:
        return {userData(), commonData()};
    case CommonData:
        return {commonData(), res};
    case CommonDoc:
        return {sharedFolder()};
    case Log:
        return {join(xdgHome("XDG_STATE_HOME", ".local/state"), kMaker + QStringLiteral("/Logs")),
                QStringLiteral("/var/log/PELOR"), sharedFolder()};
    case Help:
        return {join(res, QStringLiteral("help"))};
    case Config:
        return {home(), sharedFolder()};
    case Cache:
        // The suffix is added to the joined path, so it becomes part of the last folder's name and
        // not a folder of its own.
        return {join(join(xdgHome("XDG_CACHE_HOME", ".cache"), kMaker), productName()) + QStringLiteral(".x64")};
    case Presets:
        // The user's folders come first, so find() returns a user's preset before an installed one
        // of the same name.
        return dirs(UserPresets) + dirs(PelorPresets);
    case UserPresets:
        return {join(userData(), QStringLiteral("Presets")), userData()};
    case PelorPresets:
        return {join(res, QStringLiteral("Presets"))};
    case FramePacks:
        return {sharedFolder(), res};
    case PelorActions:
        return {join(res, QStringLiteral("Presets/Actions"))};
    case UserActions:
        return {join(userData(), QStringLiteral("Actions"))};
    case Plugins:
        return {join(res, QStringLiteral("plugins"))};
    case ColorProfiles:
        return {join(xdgHome("XDG_DATA_HOME", ".local/share"), QStringLiteral("icc")),
                QStringLiteral("/usr/share/color/icc")};
    case UserDesktop:
        return {standardLocation(QStandardPaths::DesktopLocation)};
    case UserDocuments:
        return {standardLocation(QStandardPaths::DocumentsLocation)};
    case UserDownloads:
        return {standardLocation(QStandardPaths::DownloadLocation)};
    default:
        // kindName() is empty for a value outside the enumeration, so the text then shows empty
        // parentheses.
        throw std::runtime_error(("Locations::dirs(" + kindName(kind) + "): unhandled value").toStdString());
    }
}

QString Locations::writable(int kind)
{
    if (kind == InstalledData || kind == Binaries)
        throw std::logic_error(("Locations::writable(" + kindName(kind) + ") called; it's RO").toStdString());
    const QString dir = dirs(kind).first();
    // An empty path is passed on without an attempt to create it. The result of mkpath() is not
    // examined, so the returned folder need not exist if it could not be created.
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    return dir;
}

QString Locations::find(int kind, const QString& name)
{
    for (const QString& dir : dirs(kind)) {
        const QString path = join(dir, name);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QString Locations::locate(int kind, const QString& name)
{
    const QString found = find(kind, name);
    // The fallback path does not exist yet; it tells the caller where such a file would be
    // expected.
    return found.isEmpty() ? join(dirs(kind).first(), name) : found;
}

QStringList Locations::findFilesIn(const QString& dir, const QString& pattern, Duplicates duplicates)
{
    static const QRegularExpression alternativeSeparators(QStringLiteral("[,;]"));
    static const QRegularExpression componentSeparator(QStringLiteral("/"));
    QStringList found;
    if (QFileInfo(dir).isDir())
        for (const QString& alternative : splitKeepingLast(pattern, alternativeSeparators)) {
            const QStringList comps = splitKeepingLast(alternative, componentSeparator);
            if (!comps.isEmpty())
                matchComponents(dir, comps, 0, found);
        }
    return Pelor::Detail::applyDuplicates(found, duplicates);
}

QStringList Locations::findFiles(int kind, const QString& pattern, Duplicates duplicates)
{
    QStringList found;
    for (const QString& dir : dirs(kind))
        found += findFilesIn(dir, pattern, duplicates);
    // findFilesIn has removed duplicates only within each folder. The second pass settles those
    // between folders, such as one name present in both the user's and the installed folder.
    return Pelor::Detail::applyDuplicates(found, duplicates);
}
