#pragma once

// The options dialog of the automatic colour correction: the algorithm
// (monochromatic or per-channel contrast), the shadow and highlight clips
// (0..9.99 %) and "Save as defaults". Modal; every change (and the showing
// itself) emits parametersChanged(), so the owning panel recomputes its
// levels or curves live; the owner reads Params() and SaveAsDefaults()
// after exec() returns.

#include "document/adjustments/AutoLevels.h"
#include "gui/widgets/FileOptionsDialog.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class PelorSpinBoxDbl;

namespace Pelor::Document {

class ACCOptionsDlg : public GUI::FileOptionsDialog {
    Q_OBJECT
public:
    ACCOptionsDlg(const sACCParams& params, QWidget* parent, bool showAlgorithms);
    ~ACCOptionsDlg() override;

    const sACCParams& Params() const { return m_params; }
    bool SaveAsDefaults() const { return m_saveAsDefaults; }
    QRadioButton* MonochromaticButton() const { return m_rbMonochromatic; }
    QRadioButton* PerChannelButton() const { return m_rbPerChannel; }
    ::PelorSpinBoxDbl* ShadowsBox() const { return m_dsbShadows; }
    ::PelorSpinBoxDbl* HighlightsBox() const { return m_dsbHighlights; }
    QCheckBox* SaveAsDefaultsBox() const { return m_cbSaveAsDefaults; }
    QPushButton* RestoreDefaultsButton() const { return m_btnRestoreDefaults; }

signals:
    void parametersChanged();

public slots:
    void OnRestoreDefaults();
    void OnRbAlgParamChanged(bool set);
    void OnParamChanged_Private();
    void OnSaveAsDefaults();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void ParamsToUI();

    sACCParams m_params;
    bool m_showAlgorithms = true;
    bool m_saveAsDefaults = false;
    QGroupBox* m_gbAlgorithms = nullptr;
    QGroupBox* m_gbClipping = nullptr;
    QRadioButton* m_rbMonochromatic = nullptr;
    QRadioButton* m_rbPerChannel = nullptr;
    ::PelorSpinBoxDbl* m_dsbShadows = nullptr;
    ::PelorSpinBoxDbl* m_dsbHighlights = nullptr;
    QCheckBox* m_cbSaveAsDefaults = nullptr;
    QPushButton* m_btnRestoreDefaults = nullptr;
};

} // namespace Pelor::Document
