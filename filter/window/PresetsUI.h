#pragma once

// The dialog through which the user exports the current style's user
// presets to a preset file (".canvora"), or picks the presets of a file to
// import. It lists the presets with check boxes; in import mode it also asks
// whether to delete the style's user presets first and what to do with a
// name already in use. The window reads the factory files through a hidden
// import-mode instance too.
//
// A file is read whole before anything is taken from it: a damaged file
// leaves the dialog's list as it was and shows the reader's error with its
// line and column. Exports are written to a temporary file that replaces
// the target only when everything was written.

#include "app/PresetValues.h"
#include "gui/widgets/FileOptionsDialog.h"

#include <QList>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

class PresetsUI : public Pelor::GUI::FileOptionsDialog {
    Q_OBJECT
public:
    explicit PresetsUI(bool importMode, QWidget* parent = nullptr);
    ~PresetsUI() override;

    // The folder the file dialogs open in: the setting "presetsFilePath", or
    // the user's preset folder.
    static QString presetsFolder();
    // Asks for a file to import; the path (stored as "presetsFilePath") or
    // empty when none was chosen.
    static QString chooseImportFile(QWidget* parent);
    // Asks for the export file's name; a name typed without ".canvora" (in
    // any letter case) gets it. Empty when cancelled.
    QString chooseExportFile();

    // Reads a preset file. False (with a message box) when it cannot be
    // opened or read; the list then stays as it was. `quiet` logs instead of
    // asking the user, for files the program reads by itself.
    bool loadFile(const QString& path, bool quiet = false);
    // Writes the checked presets; false (with a message box) on failure, the
    // old file then unchanged.
    bool saveFile(const QString& path);

    bool importMode() const { return import_; }
    int style() const { return style_; }
    void setStyle(int mode) { style_ = mode; }
    QList<PresetValues>& presets() { return presets_; }
    const QList<PresetValues>& presets() const { return presets_; }
    // Whether item i of the list is checked.
    bool isChecked(int i) const;
    // The style's name shown in the dialog, "Unknown" outside 0..8.
    static QString styleName(int mode);

    QListWidget* presetList() const { return presetList_; }
    QCheckBox* selectAll() const { return ckGlobal_; }
    QCheckBox* deleteAll() const { return chkDeleteAll_; }
    QRadioButton* renameButton() const { return btnRename_; }
    QRadioButton* replaceButton() const { return btnReplace_; }
    QPushButton* okButton() const { return btnOk_; }
    QLabel* styleLabel() const { return labelAlgorithm_; }

public slots:
    void fillPresetList();
    void syncCheckBox();
    void on_presetList_itemChanged(QListWidgetItem* item);
    void on_ckGlobal_clicked();
    void on_btnOk_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void showError(const QString& text);

    bool import_;
    bool shown_ = false;
    int style_ = -1;
    QList<PresetValues> presets_;

    QLabel* labelAlgorithm_ = nullptr;
    QListWidget* presetList_ = nullptr;
    QCheckBox* ckGlobal_ = nullptr;
    QCheckBox* chkDeleteAll_ = nullptr;
    QGroupBox* grpAction_ = nullptr;
    QRadioButton* btnRename_ = nullptr;
    QRadioButton* btnReplace_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};
