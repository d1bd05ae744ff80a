#pragma once

// The preset chooser at the top of an adjustment panel: a label, a combo box
// listing "Default", the factory presets, the user presets and "Custom", and
// three tool buttons (export, import, and one that saves, deletes or cancels
// naming). It works on the panel kind's store and talks to its panel through
// three signals, connected directly by Init:
//   activatedPreset(key)          the user picked "Default" or a stored key;
//   getParams(preset&)            the panel fills in its current parameters;
//   validate(silence, preset, ok) the panel clears ok when the preset cannot
//                                 be applied now (optional).
// Several choosers of one kind share one store and follow each other through
// the store's changed signal.

#include "document/core/Presets.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QToolButton;

namespace Pelor::Document {

class PresetsUI : public QWidget {
    Q_OBJECT
public:
    enum CustomActionMode { None = 0, Delete = 1, Save = 2, Naming = 3 };

    explicit PresetsUI(QWidget* parent = nullptr);
    ~PresetsUI() override;

    // Connects the store and the panel's slots (Qt slot signatures; the
    // validate slot may be null or empty) and fills the list.
    void Init(Presets* store, QObject* owner, const char* activatedSlot, const char* getParamsSlot,
              const char* validateSlot);

    CustomActionMode Mode() const { return m_mode; }
    Presets* Store() const { return m_store; }
    QComboBox* Combo() const { return m_combo; }
    QToolButton* ExportButton() const { return m_export; }
    QToolButton* ImportButton() const { return m_import; }
    QToolButton* CustomActionButton() const { return m_action; }
    // The key of the current entry ("Default", "Custom" or a store key).
    QString CurrentKey() const;

signals:
    void activatedPreset(QString key);
    void getParams(Pelor::Document::Presets::Preset::ptr_t& preset);
    void validate(bool silence, const Pelor::Document::Presets::Preset* preset, bool& valid);

public slots:
    // Shows the entry of a key without emitting anything.
    void ActivatePreset(QString key);
    void Retranslate();

private slots:
    void OnPresets_changed(QString key, int action);
    void OnCbPresets_activated(int index);
    void OnBnCustomAction_clicked();
    void OnCustomEditingFinished();
    void OnExport_clicked();
    void OnImport_clicked();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void fillCombo();
    void selectByKey(const QString& key);
    bool hasUserPresetEntry() const;
    void setMode(CustomActionMode mode, bool selectCustom);
    void updateModeFromSelection();
    void removeOrphanSeparators(int index);
    void insertUserEntry(const QString& name);
    void storeCall(const std::function<void()>& call);

    QLabel* m_label = nullptr;
    QComboBox* m_combo = nullptr;
    QToolButton* m_export = nullptr;
    QToolButton* m_import = nullptr;
    QToolButton* m_action = nullptr;
    CustomActionMode m_mode = None;
    Presets* m_store = nullptr;
};

} // namespace Pelor::Document
