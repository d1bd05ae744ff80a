#pragma once

// The named presets of one adjustment kind: factory presets that come with
// the program (read only, keys beginning with ".") and user presets that the
// user saves, imports or deletes (keys are their names). Both live in XML
// settings files named after the kind with the extension ".presets":
//
//   "<name>Preset/presets/size"               element count
//   "<name>Preset/presets/<i>/Name"           the preset's name
//   "<name>Preset/presets/<i>/PresetData/..." its keys (the user file)
//   "<name>Preset/presets/<i>/..."            its keys (an exported file)
//
// The store knows nothing of the parameters: a kind derives a store whose
// CreatePreset makes presets of its own Preset class, which writes, reads and
// compares the kind's parameters. There is one store per kind and process;
// the panel, the chooser and the import and export dialogs share it.
//
// Saving goes through a temporary file that replaces the old one only when
// complete; a failed save keeps the store dirty and is reported by Flush and
// Export, so callers can tell the user. A user file that did not read (cut
// short, not XML, past what Qt's XML reader takes) is not written over: the
// first save renames it to "<file>.bak" (or ".bak2", ... when taken).

#include "datastorage/core/RefCounted.h"

#include <QMap>
#include <QObject>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>

#include <vector>

namespace Pelor {
class ISettings;
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Pelor

namespace Pelor::Document {

class Presets : public QObject {
    Q_OBJECT
public:
    class Preset : public RefCounted<MultiThreadedLocks> {
    public:
        using ptr_t = SharedPtr<Preset>;
        ~Preset() override = default;
        // Writes the preset's own keys into the group (no sub-group).
        virtual void Write(SettingsGroupRW& group) const = 0;
        // Reads them back; a missing key gives the kind's default. Values
        // are clamped to the kind's ranges.
        virtual void Read(const SettingsGroupRO& group) = 0;
        virtual bool IsDefault() const = 0;
        // Equality with another preset of the same kind.
        virtual bool IsEqual(const Preset* other) const = 0;
    };

    using Map = QMap<QString, Preset::ptr_t>;

    explicit Presets(const char* name);
    // Saves the user presets when dirty.
    ~Presets() override;

    const QString& Name() const { return m_name; }
    // A new preset of the kind holding the defaults.
    virtual Preset::ptr_t CreatePreset() const = 0;

    // Reads the factory (true) or the user file and adds its presets.
    void Load(bool factory);
    // Adds the presets of a source: empty names, default presets and second
    // elements of one name are skipped. No signal; dirty unchanged.
    void LoadFrom(ISettings& source, bool factory);
    QString UserFilePath() const;
    QString FactoryFilePath() const;

    // "Default", the key of the first equal stored preset, or "Custom".
    QString GetPresetName(const Preset& preset) const;
    // A name "Custom_<n>" that is not a key.
    QString NewCustomName();

    void SetPreset(const QString& key, const Preset::ptr_t& preset);
    void ReplacePreset(const QString& key, const Preset::ptr_t& preset);
    void RemovePreset(const QString& key);
    // The preset under the key (exact), or null.
    Preset::ptr_t Find(const QString& key) const;
    // The keys in key order.
    QStringList Keys() const;
    // The user keys (no leading ".") in key order.
    QStringList UserKeys() const;
    bool IsDirty() const { return m_dirty; }

    // The names of the presets of this kind in a source; true when its
    // array has elements.
    bool ReadNames(ISettings& source, std::vector<QString>& names) const;
    // Imports the listed names from a source. A name taken already is read
    // into the stored preset (replace) or stored under the name followed by
    // 1, 2, ...; a name beginning with "." (the form of a factory key) loses
    // its leading dots. False when the source cannot be read.
    bool Import(ISettings& source, const std::vector<QString>& names, bool replace, bool removeUserPresets);
    // Writes the listed user presets into the target (keys in the elements
    // themselves). False when the target is not writable.
    bool Export(ISettings& target, const std::vector<QString>& names) const;
    // Writes the listed presets to a file; false when the file could not be
    // written (the old file then unchanged).
    bool ExportToFile(const QString& path, const std::vector<QString>& names) const;
    // Saves the user presets when dirty; false when the save failed (the
    // store stays dirty and the old file unchanged).
    bool Flush();

    // For the presets' folders in tests and tools: the file of the kind in a
    // folder, replacing the folders the locations give.
    void SetFolders(const QString& factoryFolder, const QString& userFolder);

    QRecursiveMutex& Mutex() const { return m_mutex; }

signals:
    // 0 added (an empty key: changed as a whole by an import), 1 replaced,
    // 2 removed.
    void changed(QString key, int action);

private:
    bool save();
    QString groupName() const { return m_name + QStringLiteral("Preset"); }
    QString freeKey(const QString& base) const;

    QString m_name;
    Map m_presets;
    bool m_dirty = false;
    // The user file was there but did not read: the next save keeps it aside.
    bool m_userFileUnread = false;
    int m_counter = 1;
    QString m_factoryFolder;
    QString m_userFolder;
    mutable QRecursiveMutex m_mutex;
};

// One store per kind and process: created on first use under a mutex and
// destroyed at process exit; after that the accessor gives null.
template <class Store>
Store* ProcessPresetsStore()
{
    struct Holder {
        QMutex lock;
        Store* store = nullptr;
        bool gone = false;
        ~Holder()
        {
            QMutexLocker guard(&lock);
            delete store;
            store = nullptr;
            gone = true;
        }
    };
    static Holder holder;
    QMutexLocker guard(&holder.lock);
    if (!holder.store && !holder.gone)
        holder.store = new Store();
    return holder.store;
}

} // namespace Pelor::Document
