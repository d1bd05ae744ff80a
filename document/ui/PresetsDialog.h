#pragma once

// The preset chooser's import and export dialogs: a list of preset names
// with check boxes. Export offers the store's user presets and writes the
// checked ones to a ".presets" file the user names; import offers the
// presets of a file the user picks and adds the checked ones to the store,
// optionally after deleting the user presets, renaming or replacing names in
// use. The file dialogs start in the folder of the last presets file used
// (the setting "Filters/LastPresetsPath").

#include "gui/widgets/FileOptionsDialog.h"

#include <QString>

#include <vector>

class QCheckBox;
class QFrame;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace Pelor::Document {

class Presets;

class PresetsDialog : public GUI::FileOptionsDialog {
    Q_OBJECT
public:
    PresetsDialog(Presets* store, bool import, QWidget* parent);
    ~PresetsDialog() override;

    QListWidget* List() const { return m_list; }
    QCheckBox* SelectAll() const { return m_selectAll; }
    QCheckBox* DeleteAll() const { return m_deleteAll; }
    QGroupBox* ActionGroup() const { return m_action; }
    QRadioButton* ReplaceButton() const { return m_replace; }
    QPushButton* OkButton() const { return m_ok; }
    // Fills the list as showing the dialog does (for tests and callers that
    // do not show it).
    void FillList();

public slots:
    void on_btnOk_clicked();
    void on_ckGlobal_clicked();
    void on_lsPresets_itemChanged(QListWidgetItem* item);

protected:
    void showEvent(QShowEvent* event) override;
    virtual std::vector<QString> ListNames() = 0;
    // Imports or exports the checked presets; false where nothing was done
    // (the file dialog left, or a file that did not read or write, told in
    // words), and the box stays open.
    virtual bool Apply(const std::vector<QString>& names, bool replace, bool removeUserPresets) = 0;
    void updateSelectAll();

    Presets* m_store = nullptr;

private:
    QListWidget* m_list = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QCheckBox* m_deleteAll = nullptr;
    QGroupBox* m_action = nullptr;
    QRadioButton* m_rename = nullptr;
    QRadioButton* m_replace = nullptr;
    QPushButton* m_ok = nullptr;
};

class ImportPresetsDialog : public PresetsDialog {
    Q_OBJECT
public:
    ImportPresetsDialog(Presets* store, QWidget* parent) : PresetsDialog(store, true, parent) {}
    // The file to read; chosen in a file dialog when empty at show time.
    void SetPath(const QString& path) { m_path = path; }

protected:
    std::vector<QString> ListNames() override;
    bool Apply(const std::vector<QString>& names, bool replace, bool removeUserPresets) override;

private:
    QString m_path;
};

class ExportPresetsDialog : public PresetsDialog {
    Q_OBJECT
public:
    ExportPresetsDialog(Presets* store, QWidget* parent) : PresetsDialog(store, false, parent) {}
    // The file to write; asked in a file dialog after OK when empty.
    void SetPath(const QString& path) { m_path = path; }

protected:
    std::vector<QString> ListNames() override;
    bool Apply(const std::vector<QString>& names, bool replace, bool removeUserPresets) override;

private:
    QString m_path;
};

// The folder the preset file dialogs open in.
QString lastPresetsFolder();
QString choosePresetsFileToOpen(QWidget* parent, const QString& filter);
QString choosePresetsFileToSave(QWidget* parent, const QString& defaultName, const QString& filter,
                                const QString& extension);
// The save name's clean form: trimmed, trailing dots removed, the extension
// appended unless it ends with it (in any letter case), "/" separators.
QString normalisePresetsSaveName(const QString& chosen, const QString& extension);

} // namespace Pelor::Document
