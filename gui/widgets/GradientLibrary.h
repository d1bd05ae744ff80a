#pragma once

// The gradient presets list that gradient panels place beside their gradient
// bar: presets from the read-only store "gradient.presets" (negative ids) and
// the user's gradients in the settings group "Gradient"/"GradientLibrary" (ids
// from 0), each shown as a small preview; New, Delete, rename, and import and
// export of whole libraries as ".gradlib" XML files.
//
// Several libraries may live at once; they share one Signaller and a stamp in
// the store (seconds plus a writer token, so that two writes within one second
// are still told apart) to notice that another instance changed the library.

#include "cmm/gradient/GradientData.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Pelor

namespace Pelor::GUI {

class GradientsDelegate;

// Tells every gradient library that the stored library changed.
class Signaller : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void notify();
};

class GradientLibrary : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString name;
        DataStorage::GradientData gradient;
    };

    // One Gradient element of a library file, in file order.
    struct FileGradient {
        int id = 0;
        QString name;
        DataStorage::GradientData gradient;
    };

    enum class FileMode { Preset, User };

    // Passed as an id: take the next free user id.
    static constexpr int kNextId = -1001;
    // User ids above this are replaced by fresh ones (keeps id + 1 in range).
    static constexpr int kMaxUserId = 99999999;

    explicit GradientLibrary(QWidget* parent = nullptr);
    ~GradientLibrary() override;

    // Reads a library file. False with the reason in *error when the file
    // cannot be opened, is not a gradient library, ends early or holds a value
    // that is not a number (a Color needs three); `out` then holds the
    // gradients completed before the fault. Every gradient read is made safe
    // to draw (positions and opacities clamped, stops sorted, at least two).
    static bool readLibraryFile(const QString& path, FileMode mode, std::vector<FileGradient>& out,
                                QString* error);
    // Writes every entry (presets included) as a library file; the file is
    // replaced only when it was written completely.
    static bool writeLibraryFile(const QString& path, const std::map<int, Entry>& entries, QString* error);
    // "Item_%1" with the id padded to five digits.
    static QString itemGroupName(int id);
    // The settings group "Gradient" of the widgets' store (an in-memory store
    // when there is none).
    static SettingsGroupRW applicationGroup();
    // The path of the preset store.
    static QString presetStorePath();

    // The gradient stored under id; the current gradient when there is none.
    const DataStorage::GradientData& gradient(int id) const;
    void setCurrentGradient(const DataStorage::GradientData& gradient);
    const DataStorage::GradientData& currentGradient() const { return m_currentGradient; }
    QString currentName() const { return m_currentName; }
    const std::map<int, Entry>& entries() const { return m_entries; }
    int nextId() const { return m_nextId; }

    void saveState(SettingsGroupRW& group);
    void loadState(const SettingsGroupRO& group);

    // Import and export without dialogs; the slots below ask for the path and
    // report failures in a message box. A failed import leaves the library
    // and the store as they were.
    bool importLibrary(const QString& path, QString* error);
    bool exportLibrary(const QString& path, QString* error);

public slots:
    void Update();
    void OnGradientSelected(int id);
    void ReloadLib();
    void Retranslate();

signals:
    void GradientSelected(int id);
    void LibraryChanged();

protected slots:
    void OnItemChanged(QListWidgetItem* item);
    void OnNewClicked();
    void OnDeleteClicked();
    void OnNameChanged();
    void OnExportClicked();
    void OnImportClicked();
    void OnEditFinished();

private:
    void addGradient(const DataStorage::GradientData& gradient, const QString& name, bool select, int id);
    void clearLibrary();
    void readPresets();
    void updateDeleteButton();
    void writeStore();
    int currentId(bool* ok) const;
    static QString newGradientName();

    QListWidget* m_list = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QToolButton* m_btnNew = nullptr;
    QToolButton* m_btnDelete = nullptr;
    QToolButton* m_btnImport = nullptr;
    QToolButton* m_btnExport = nullptr;
    GradientsDelegate* m_delegate = nullptr;

    std::map<int, Entry> m_entries;
    DataStorage::GradientData m_currentGradient;
    QString m_currentName;
    int m_nextId = 0;
    std::optional<QString> m_rememberedStamp;
};

} // namespace Pelor::GUI
