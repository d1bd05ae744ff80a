#pragma once

// The preferences dialog: the interface language, scale and theme, the
// preview rectangle's size, the processing size limit, animated processing,
// the initial view scale, the hints panel's place and the control panel's
// lock. OK writes the settings and switches the language and the style at
// once; Default puts the controls to their defaults without writing; Cancel
// writes nothing. Stored values outside their ranges show clamped.

#include "gui/widgets/FileOptionsDialog.h"

class PelorParam;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class OptionsUI : public Pelor::GUI::FileOptionsDialog {
    Q_OBJECT
public:
    explicit OptionsUI(QWidget* parent = nullptr);
    ~OptionsUI() override;

    static constexpr int kPreviewMin = 400, kPreviewMax = 2400, kPreviewStep = 50;
    static constexpr int kMegaPixelsMin = 1, kMegaPixelsMax = 16;

    QComboBox* languageCombo() const { return langCombo_; }
    QComboBox* scaleCombo() const { return scaleCombo_; }
    QComboBox* styleCombo() const { return styleCombo_; }
    QComboBox* hintsCombo() const { return hintsCombo_; }
    PelorParam* previewSize() const { return previewSize_; }
    PelorParam* workingSize() const { return workingSize_; }
    QCheckBox* livePreview() const { return chkLivePreview_; }
    QCheckBox* lockTopPanel() const { return chkLockTopPanel_; }
    QRadioButton* zoomFit() const { return btnZoomFit_; }
    QRadioButton* zoom100() const { return btnZoom100_; }
    // Whether the last OK installed the style again.
    bool styleApplied() const { return styleApplied_; }

public slots:
    void on_btnOk_clicked();
    void on_btnCancel_clicked();
    void on_btnReset_clicked();

private:
    void buildForm();
    // The form's parts, made in the order of the focus chain: the settings'
    // rows (with the initial scale's row and the hints panel's row), then
    // Default, OK and Cancel.
    QVBoxLayout* buildSettingRows();
    QWidget* buildZoomRow();
    QHBoxLayout* buildHintsRow();
    QHBoxLayout* buildButtonRow();

    QComboBox* langCombo_ = nullptr;
    QComboBox* scaleCombo_ = nullptr;
    QComboBox* styleCombo_ = nullptr;
    QComboBox* hintsCombo_ = nullptr;
    PelorParam* previewSize_ = nullptr;
    PelorParam* workingSize_ = nullptr;
    QCheckBox* chkLivePreview_ = nullptr;
    QCheckBox* chkLockTopPanel_ = nullptr;
    QRadioButton* btnZoomFit_ = nullptr;
    QRadioButton* btnZoom100_ = nullptr;
    QPushButton* btnReset_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QString shownStyle_;
    double shownScale_ = 0;
    bool styleApplied_ = false;
};
