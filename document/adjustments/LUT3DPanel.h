#pragma once

// The options panel of the 3D LUT adjustment: which table of the table
// library the layer applies, choosing another, importing table files into
// the library, exporting the current table to a file, deleting a user
// table, and the interpolation of the 3D stage. It follows the adjustment
// panel frame (one transaction, a working copy pushed into the document on
// every change) without presets.
//
// Import copies through a temporary file beside the target and replaces the
// target only once the copy is complete, so a failed import never loses the
// table that was there; export never overwrites an existing file.

#include "datastorage/planes/PixelPlane.h"
#include "document/adjustments/AdjustmentPanel.h"
#include "document/adjustments/LUT3D.h"

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace Pelor::Document {

class Adj_LUT3D_UI : public AdjustmentPanel {
    Q_OBJECT
public:
    explicit Adj_LUT3D_UI(Scriptable* owner);
    ~Adj_LUT3D_UI() override;

    // The dialogs the panel asks through; tests replace them. openFiles and
    // saveFile get the parent, the caption, the start path and the filter;
    // askOverride the parent and the question, true for Yes; showError the
    // parent and the message.
    struct Dialogs {
        std::function<QStringList(QWidget*, const QString&, const QString&, const QString&)> openFiles;
        std::function<QString(QWidget*, const QString&, const QString&, const QString&)> saveFile;
        std::function<bool(QWidget*, const QString&)> askOverride;
        std::function<void(QWidget*, const QString&)> showError;
    };
    static Dialogs& DialogHooks();

    const Adjustment_LUT3D::sParams& Working() const { return m_params; }
    const DataStorage::PixelPlane& SourcePlane() const { return m_sourcePlane; }

public slots:
    void retranslate() override;
    void OnCbLUTs_activated(int index);
    void OnImport_clicked();
    void OnExport_clicked();
    void OnBnDelete_clicked();
    void On_btnEditLUT_clicked();
    void On_btnNewLUT_clicked();
    void OnLutEditUpdated();

protected:
    Presets* PresetsStore() const override { return nullptr; }
    PresetsUI* BuildForm() override;
    bool HasDefaultsButton() const override { return false; }
    void ReadWorking(const Adjustment& adjustment) override;
    void WriteWorking(Adjustment& adjustment) const override;
    bool WorkingEquals(const Adjustment& adjustment) const override;
    bool WorkingIsDefault() const override { return true; }
    void ResetWorking() override;
    Presets::Preset::ptr_t WorkingPreset() const override { return {}; }
    void ReadPreset(const Presets::Preset&) override {}
    void ShowWorking() override;
    void Started() override;

private:
    void FillList();
    void SelectCurrent();
    void UpdateControls();
    void OnMethodClicked(QAbstractButton* button);
    // Runs the table editor for a new or the current table.
    void RunEditor(bool create);

    QLabel* m_label = nullptr;
    QComboBox* m_cbLUTs = nullptr;
    QToolButton* m_bnExport = nullptr;
    QToolButton* m_bnImport = nullptr;
    QToolButton* m_bnDelete = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_btnNewLUT = nullptr;
    QPushButton* m_btnEditLUT = nullptr;
    QWidget* m_methodBox = nullptr;
    QLabel* m_methodLabel = nullptr;
    QRadioButton* m_radioTrilinear = nullptr;
    QRadioButton* m_radioTetrahedral = nullptr;
    QButtonGroup* m_methodGroup = nullptr;

    Adjustment_LUT3D::sParams m_params;
    DataStorage::PixelPlane m_sourcePlane;
};

} // namespace Pelor::Document
