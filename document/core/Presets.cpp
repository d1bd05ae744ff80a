/*
 * Keeps factory and user presets side by side in one map, told apart by a leading dot in the key.
 * LoadFrom fills the map from a settings source and leaves the dirty mark alone; the editing calls
 * and Import change the map, set the mark and emit changed. The private save, reached through
 * Flush or the destructor, writes the user entries back and clears the mark once the file is
 * written. A recursive mutex guards the map, because some of these methods call save while they
 * already hold it.
 */
#include "document/core/Presets.h"

#include "app/Locations.h"
#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"
#include "document/core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace Pelor::Document {

namespace {

const QString kPresetsArray = QStringLiteral("presets");
const QString kPresetName = QStringLiteral("Name");
const QString kPresetData = QStringLiteral("PresetData");

bool isFactoryKey(const QString& key)
{
    return key.startsWith(QLatin1Char('.'));
}

// The elements worth visiting: a stored count beyond the source's keys (each
// element has one at least) would only spin.
int presetElementCount(const SettingsArrayRO& array, const ISettings& source)
{
    // A stored size of 1000000 in a source with 6 keys gives 6, and a negative size gives 0, so
    // the callers' loops then do not run at all.
    return std::max(0, std::min(array.size(), int(source.allKeys().size())));
}

} // namespace

Presets::Presets(const char* name) : m_name(QString::fromUtf8(name)) {}

Presets::~Presets()
{
    // The result of save is dropped here, so a failure at this point shows only in the log. A
    // caller that has to tell the user must call Flush before the store goes.
    QMutexLocker guard(&m_mutex);
    if (m_dirty)
        save();
}

// Only later path lookups see the new folders: presets already loaded stay in the map, and nothing
// is read again. An empty folder hands that lookup back to Locations.
void Presets::SetFolders(const QString& factoryFolder, const QString& userFolder)
{
    m_factoryFolder = factoryFolder;
    m_userFolder = userFolder;
}

QString Presets::UserFilePath() const
{
    const QString file = m_name + QStringLiteral(".presets");
    if (!m_userFolder.isEmpty())
        return Locations::join(m_userFolder, file);
    return Locations::locate(Locations::UserPresets, file);
}

QString Presets::FactoryFilePath() const
{
    const QString file = m_name + QStringLiteral(".presets");
    if (!m_factoryFolder.isEmpty())
        return Locations::join(m_factoryFolder, file);
    return Locations::locate(Locations::PelorPresets, file);
}

void Presets::Load(bool factory)
{
    const QString path = factory ? FactoryFilePath() : UserFilePath();
    if (!QFileInfo::exists(path))
        return;
    SettingsXML source(path, true);
    // A user file that does not read is kept aside by the next save, which
    // rebuilds the file from what the store holds.
    if (!factory && source.status() != 0)
        m_userFileUnread = true;
    LoadFrom(source, factory);
}

void Presets::LoadFrom(ISettings& source, bool factory)
{
    if (source.status() != 0)
        return;
    QMutexLocker guard(&m_mutex);
    const SettingsGroupRO group(&source, groupName());
    SettingsArrayRO array(group, kPresetsArray);
    for (int i = 0, n = presetElementCount(array, source); i < n; ++i) {
        array.setArrayIndex(i);
        const QString name = array.value(kPresetName).toString();
        if (name.isEmpty())
            continue;
        // A user preset whose name has the form of a factory key would be
        // taken for one and never written back: it loses its leading dots.
        QString key = factory ? QLatin1Char('.') + name : name;
        if (!factory) {
            // As a user name, "..Soft" becomes "Soft", while "..." has nothing left and is
            // skipped. The same "Soft" read from the factory file is stored as ".Soft", so the two
            // do not collide.
            while (key.startsWith(QLatin1Char('.')))
                key.remove(0, 1);
            if (key.isEmpty())
                continue;
        }
        Preset::ptr_t preset = CreatePreset();
        if (!preset)
            return;
        const SettingsGroupRO data(array, kPresetData);
        // Both layouts are accepted: save puts the parameters into a sub-group of the element,
        // Export puts them straight into the element. The sub-group is preferred when it exists.
        preset->Read(data.exists() ? data : static_cast<const SettingsGroupRO&>(array));
        // The entry already in the map wins, so loading again does not overwrite a preset edited
        // since the first load.
        if (preset->IsDefault() || m_presets.contains(key))
            continue;
        m_presets.insert(key, preset);
    }
}

QString Presets::GetPresetName(const Preset& preset) const
{
    if (preset.IsDefault())
        return QStringLiteral("Default");
    QMutexLocker guard(&m_mutex);
    // The map is walked in key order and "." sorts before digits and letters, so a factory preset
    // is found before an equal user preset whose name starts with one of those.
    for (auto it = m_presets.cbegin(); it != m_presets.cend(); ++it)
        if (it.value() && it.value()->IsEqual(&preset))
            return it.key();
    return QStringLiteral("Custom");
}

QString Presets::NewCustomName()
{
    const QString base = QCoreApplication::translate("DocumentFilters", "Custom");
    // The counter moves on for taken names too and does not go back, so a name once handed out is
    // not offered again even if nothing was stored under it. With the counter at 1 and the first
    // two names taken, the call returns the one ending in 3 and leaves the counter at 4.
    for (;;) {
        const QString candidate = QStringLiteral("%1_%2").arg(base).arg(m_counter);
        ++m_counter;
        if (!m_presets.contains(candidate))
            return candidate;
    }
}

void Presets::SetPreset(const QString& key, const Preset::ptr_t& preset)
{
    {
        QMutexLocker guard(&m_mutex);
        m_presets[key] = preset;
        m_dirty = true;
    }
    // The inner scope has released this method's lock by now, so directly connected slots can call
    // the store, or wait for another thread that uses it, unless the caller itself holds Mutex().
    emit changed(key, 0);
}

void Presets::ReplacePreset(const QString& key, const Preset::ptr_t& preset)
{
    {
        QMutexLocker guard(&m_mutex);
        m_presets[key] = preset;
        m_dirty = true;
    }
    emit changed(key, 1);
}

void Presets::RemovePreset(const QString& key)
{
    {
        QMutexLocker guard(&m_mutex);
        // An unknown key removes nothing, so the store is not made dirty and no signal goes out.
        if (!m_presets.remove(key))
            return;
        m_dirty = true;
    }
    emit changed(key, 2);
}

Presets::Preset::ptr_t Presets::Find(const QString& key) const
{
    QMutexLocker guard(&m_mutex);
    // The pointer refers to the stored preset itself, not to a copy, so an Import that replaces
    // this key changes what the holder sees.
    return m_presets.value(key);
}

QStringList Presets::Keys() const
{
    QMutexLocker guard(&m_mutex);
    return m_presets.keys();
}

QStringList Presets::UserKeys() const
{
    QStringList keys;
    // Keys() returns its own list made under the lock, so the filtering runs without holding it.
    for (const QString& key : Keys())
        if (!isFactoryKey(key))
            keys << key;
    return keys;
}

bool Presets::ReadNames(ISettings& source, std::vector<QString>& names) const
{
    if (source.status() != 0)
        return false;
    const SettingsGroupRO group(&source, groupName());
    SettingsArrayRO array(group, kPresetsArray);
    for (int i = 0, n = presetElementCount(array, source); i < n; ++i) {
        array.setArrayIndex(i);
        const QString name = array.value(kPresetName).toString();
        if (!name.isEmpty())
            names.push_back(name);
    }
    // The result speaks of the array, not of the names: elements without a name still give true
    // while the list stays as it was. Names are appended, so what the caller had in the list
    // remains.
    return array.size() > 0;
}

QString Presets::freeKey(const QString& base) const
{
    // With "Soft" and "Soft1" taken, the base "Soft" gives "Soft2". No lock is taken here; the
    // caller must hold it until the key is used, or another thread could take the key in between.
    for (int n = 1;; ++n) {
        const QString candidate = base + QString::number(n);
        if (!m_presets.contains(candidate))
            return candidate;
    }
}

bool Presets::Import(ISettings& source, const std::vector<QString>& names, bool replace, bool removeUserPresets)
{
    if (source.status() != 0)
        return false;
    QMutexLocker guard(&m_mutex);
    const SettingsGroupRO group(&source, groupName());
    SettingsArrayRO array(group, kPresetsArray);
    // The user's presets make way only for a preset the file gives: where
    // every name chosen is missing from it or holds the defaults, nothing
    // comes in and nothing goes.
    if (removeUserPresets) {
        // A trial pass that stores nothing: it stops at the first chosen element that reads as
        // something other than the defaults, and only then are the user's presets erased.
        bool taken = false;
        for (int i = 0, n = presetElementCount(array, source); i < n && !taken; ++i) {
            array.setArrayIndex(i);
            const QString name = array.value(kPresetName).toString();
            if (name.isEmpty() || std::find(names.begin(), names.end(), name) == names.end())
                continue;
            const Preset::ptr_t preset = CreatePreset();
            if (!preset)
                break;
            preset->Read(array);
            taken = !preset->IsDefault();
        }
        // Erasing comes before the import loop, so the incoming presets can take the names just
        // freed instead of numbered ones. Factory keys are stepped over and stay.
        if (taken)
            for (auto it = m_presets.begin(); it != m_presets.end();)
                it = isFactoryKey(it.key()) ? std::next(it) : m_presets.erase(it);
    }
    for (int i = 0, n = presetElementCount(array, source); i < n; ++i) {
        array.setArrayIndex(i);
        const QString name = array.value(kPresetName).toString();
        if (name.isEmpty() || std::find(names.begin(), names.end(), name) == names.end())
            continue;
        QString key = name;
        while (key.startsWith(QLatin1Char('.')))
            key.remove(0, 1);
        // A name made only of dots, such as "...", would leave an empty key, so it gets a
        // generated one, which is free by construction and passes the check below.
        if (key.isEmpty())
            key = NewCustomName();
        if (m_presets.contains(key)) {
            if (replace) {
                Preset::ptr_t& stored = m_presets[key];
                // The stored object is read into in place, so holders of its pointer get the new
                // values. If these are the defaults, the entry is removed, as default presets are
                // not kept.
                stored->Read(array);
                if (stored->IsDefault())
                    m_presets.remove(key);
                continue;
            }
            // This also separates equal names within one source: without replace, a second "Soft"
            // is stored as "Soft1".
            key = freeKey(key);
        }
        Preset::ptr_t preset = CreatePreset();
        if (!preset)
            break;
        preset->Read(array);
        if (!preset->IsDefault())
            m_presets.insert(key, preset);
    }
    m_dirty = true;
    // One signal with an empty key stands for the whole import, so listeners must rebuild their
    // lists rather than look up a key.
    emit changed(QString(), 0);
    return true;
}

bool Presets::Export(ISettings& target, const std::vector<QString>& names) const
{
    if (!target.isWritable())
        return false;
    QMutexLocker guard(&m_mutex);
    SettingsGroupRW group(&target, groupName());
    group.remove(QString());
    if (!m_presets.isEmpty()) {
        SettingsArrayRW array(group, kPresetsArray, -1);
        int index = 0;
        for (const QString& name : names) {
            const auto it = m_presets.constFind(name);
            if (it == m_presets.cend() || !it.value())
                continue;
            // The index advances only for presets written, so the elements stay without gaps: for
            // names A, X, B with X not stored, A gets 0 and B gets 1.
            array.setArrayIndex(index++);
            array.setValue(kPresetName, name);
            it.value()->Write(array);
        }
    }
    return true;
}

bool Presets::ExportToFile(const QString& path, const std::vector<QString>& names) const
{
    SettingsXML target(path, false);
    if (!Export(target, names))
        return false;
    target.sync();
    if (target.status() != 0) {
        qCWarning(logCategory()) << "Presets: could not write" << path;
        return false;
    }
    return true;
}

bool Presets::save()
{
    // Flush and the destructor arrive here with the mutex already locked by this thread; a
    // non-recursive mutex would deadlock.
    QMutexLocker guard(&m_mutex);
    const QString path = UserFilePath();
    const QFileInfo info(path);
    if (!info.absoluteDir().exists() && !QDir().mkpath(info.absolutePath())) {
        qCWarning(logCategory()) << "Presets: could not create the folder of" << path;
        return false;
    }
    if (m_userFileUnread && QFileInfo(path).isFile()) {
        // The presets of a file that did not read are the user's still: the
        // file is kept under a free name beside, never written over.
        QString aside = path + QStringLiteral(".bak");
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = path + QStringLiteral(".bak%1").arg(n);
        // The rename must succeed before the target is opened on the same path. On failure the
        // dirty and unread marks both stay, so the next save tries again.
        if (!QFile::rename(path, aside)) {
            qCWarning(logCategory()) << "Presets: could not write" << path
                                     << "- the file that did not read could not be kept as" << aside;
            return false;
        }
        qCWarning(logCategory()) << "Presets: the file that did not read is kept as" << aside;
    }
    m_userFileUnread = false;
    SettingsXML target(path, false);
    {
        SettingsGroupRW group(&target, groupName());
        group.remove(QString());
        if (!m_presets.isEmpty()) {
            SettingsArrayRW array(group, kPresetsArray, -1);
            int index = 0;
            for (auto it = m_presets.cbegin(); it != m_presets.cend(); ++it) {
                if (isFactoryKey(it.key()) || !it.value() || it.value()->IsDefault())
                    continue;
                array.setArrayIndex(index++);
                array.setValue(kPresetName, it.key());
                // The parameters get a sub-group of their own, which keeps them apart from the
                // element's name key.
                SettingsGroupRW data(array, kPresetData);
                it.value()->Write(data);
            }
        }
    }
    target.sync();
    if (target.status() != 0) {
        qCWarning(logCategory()) << "Presets: could not write" << path;
        return false;
    }
    // Reached only after a successful write; the earlier returns leave the store dirty, so a later
    // Flush or the destructor makes another attempt.
    m_dirty = false;
    return true;
}

bool Presets::Flush()
{
    QMutexLocker guard(&m_mutex);
    return !m_dirty || save();
}

} // namespace Pelor::Document
