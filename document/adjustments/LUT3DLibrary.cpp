/*
 * Maps table names to parameter sets over two folders and reads a table from disk when Load first
 * needs it. The constructor scans both folders into entries; Save, Add, AddFile and Remove then
 * change the map, and each change raises m_revision. One non-recursive mutex guards the map and
 * the revision, so a method that holds it may call PathOf or ScanFolder, which do not lock, but
 * not Load or AddFile.
 */
#include "document/adjustments/LUT3DLibrary.h"

#include "app/Locations.h"
#include "document/core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace Pelor::Document {

namespace LUT3DLibraryDetail {
namespace {

// Set when the holder is destroyed. An atomic bool has a trivial destructor, so Instance can still
// read it late in the process's exit.
std::atomic<bool> g_libraryGone{false};

struct LibraryHolder {
    LUT3DLibrary library;
    LibraryHolder()
        : library(Locations::locate(Locations::UserPresets, QStringLiteral("LUTs")),
                  Locations::locate(Locations::PelorPresets, QStringLiteral("LUTs")))
    {
    }
    ~LibraryHolder() { g_libraryGone = true; }
};

bool hasData(const LUT3DLibrary::sParams& p)
{
    return p.Table && p.Table->HasData();
}

} // namespace
} // namespace LUT3DLibraryDetail

using namespace LUT3DLibraryDetail;

LUT3DLibrary::LUT3DLibrary(const QString& userFolder, const QString& sharedFolder)
    : m_user(userFolder), m_shared(sharedFolder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ScanFolder(true);
    ScanFolder(false);
}

LUT3DLibrary* LUT3DLibrary::Instance()
{
    // Checked before the static below is touched, since using a destroyed function-local static is
    // undefined.
    if (g_libraryGone)
        return nullptr;
    static LibraryHolder holder;
    return &holder.library;
}

int LUT3DLibrary::Revision() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_revision;
}

bool LUT3DLibrary::ValidName(const QString& name)
{
    // Drops one leading dot and judges the rest: ".a.cube" passes as "a.cube", while ".", ".." and
    // "..a" fail.
    const QString rest = name.startsWith(QLatin1Char('.')) ? name.mid(1) : name;
    if (rest.isEmpty() || rest.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : rest)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    return true;
}

QString LUT3DLibrary::PathOf(const QString& name) const
{
    if (name.isEmpty())
        return QString();
    if (!ValidName(name)) {
        qCWarning(logCategory()) << "3D LUT library: refused the table name" << name;
        return QString();
    }
    // The dot selects the folder and is not part of the file name: ".a.cube" is a.cube in the
    // shared folder.
    if (name.startsWith(QLatin1Char('.')))
        return m_shared + QLatin1Char('/') + name.mid(1);
    return m_user + QLatin1Char('/') + name;
}

void LUT3DLibrary::ScanFolder(bool shared)
{
    const QDir dir(shared ? m_shared : m_user);
    if (dir.path().isEmpty() || !dir.exists())
        return;
    // Hidden files stay out: their names would read as shared tables. The
    // endings match in any letter case (".CUBE", ".3DL" from other systems).
    const QStringList files =
        dir.entryList({QStringLiteral("*.cube"), QStringLiteral("*.3dl")}, QDir::Files, QDir::Unsorted);
    for (const QString& file : files) {
        auto entry = std::make_shared<sParams>();
        entry->Name = shared ? QLatin1Char('.') + file : file;
        if (!ValidName(entry->Name))
            continue;
        m_map.insert(entry->Name, entry);
    }
}

bool LUT3DLibrary::Load(sParams& params)
{
    if (hasData(params))
        return true;
    if (params.Name.isEmpty())
        return false;
    // Held during the file read as well, so two threads asking for the same table do not both read
    // it.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_map.constFind(params.Name);
    if (it == m_map.constEnd())
        return false;
    const Entry& entry = it.value();
    // A nonzero Revision forces a read even if the entry has a table. Both outcomes below set it
    // to 0, so a file that failed is not tried again while its entry stays in the map.
    if (!entry->Table || entry->Revision != 0) {
        sParams read;
        read.Name = entry->Name;
        const QString path = PathOf(entry->Name);
        if (!path.isEmpty() && ReadFile(path, read)) {
            read.Revision = 0;
            read.Trilinear = false;
            *entry = read;
        } else {
            entry->Table = read.Table ? read.Table : std::make_shared<cLUT_1D3_3D>();
            if (entry->Table->ErrorText.isEmpty())
                entry->Table->ErrorText = QStringLiteral("Error parsing file");
            entry->Revision = 0;
        }
    }
    // Replaces the whole set, Revision and Trilinear included; the table itself is shared with the
    // entry, not duplicated.
    params = *entry;
    return hasData(params);
}

bool LUT3DLibrary::Save(const sParams& params, bool mustBeNew)
{
    if (params.Name.isEmpty() || !hasData(params) || params.Name.startsWith(QLatin1Char('.')))
        return false;
    if (!ValidName(params.Name)) {
        qCWarning(logCategory()) << "3D LUT library: refused to save under the name" << params.Name;
        return false;
    }
    if (mustBeNew) {
        // Scoped so that the mutex is free again before AddFile locks it. Saving "a.cube" as new
        // fails if either "a.cube" or ".a.cube" is listed.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_map.contains(params.Name) || m_map.contains(QLatin1Char('.') + params.Name))
            return false;
    }
    const QString path = PathOf(params.Name);
    QDir().mkpath(m_user);
    if (!WriteFile(params, path))
        return false;
    // The entry made by AddFile is unloaded, so the next Load by this name reads the file just
    // written.
    return AddFile(params.Name);
}

bool LUT3DLibrary::Add(const sParams& params)
{
    if (params.Name.isEmpty())
        return false;
    if (!ValidName(params.Name)) {
        qCWarning(logCategory()) << "3D LUT library: refused the table name" << params.Name;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_map.contains(params.Name))
        return false;
    ++m_revision;
    m_map.insert(params.Name, std::make_shared<sParams>(params));
    return true;
}

bool LUT3DLibrary::AddFile(const QString& name)
{
    if (name.isEmpty())
        return false;
    if (!ValidName(name)) {
        qCWarning(logCategory()) << "3D LUT library: refused the table name" << name;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_revision;
    // A new object replaces an existing entry instead of changing it, so holders of the old Entry
    // keep what they have.
    auto entry = std::make_shared<sParams>();
    entry->Name = name;
    m_map.insert(name, entry);
    return true;
}

bool LUT3DLibrary::Remove(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    if (!ValidName(name)) {
        qCWarning(logCategory()) << "3D LUT library: refused to remove the table name" << name;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_map.contains(name))
        return false;
    ++m_revision;
    m_map.remove(name);
    // Parameters that share the table keep it in memory. An entry whose file is already gone is
    // still dropped, with success.
    const QString path = PathOf(name);
    if (QFileInfo(path).isFile())
        QFile::remove(path);
    return true;
}

std::vector<std::pair<QString, LUT3DLibrary::Entry>> LUT3DLibrary::Entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::pair<QString, Entry>> out;
    out.reserve(size_t(m_map.size()));
    // Copies pointers, not parameter sets: the result refers to the map's own entries.
    for (auto it = m_map.constBegin(); it != m_map.constEnd(); ++it)
        out.emplace_back(it.key(), it.value());
    return out;
}

bool LUT3DLibrary::LoadTable(sParams& params)
{
    if (hasData(params))
        return true;
    LUT3DLibrary* library = Instance();
    return library && library->Load(params);
}

} // namespace Pelor::Document
