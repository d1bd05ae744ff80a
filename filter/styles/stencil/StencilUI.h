#pragma once

// The option panel of the stencil style: blur, smoothness, the shadow and
// highlight splitters, the paint, midtone and background row, mixing, and
// the contour, hatching and pop-art groups on their tabs with a reset button
// each. Hatching and pop art exclude each other. The panel converts between
// its widgets, a StencilParams record and a preset's value list, and emits
// valueChanged() for every change the user makes, never while values are
// being loaded.

#include <QFrame>

#include <cstdint>

class PelorDualParam;
class PelorParam;
class PelorSlider;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
struct PresetValues;
struct StencilParams;

namespace Pelor::GUI {
class colorButton;
}

class Ui_StencilUIClass {
public:
    PelorParam* pelorBlur = nullptr;
    PelorParam* pelorDistortion = nullptr;
    PelorDualParam* dualShadowLight = nullptr;
    QLabel* labelColorFore = nullptr;
    QLabel* labelColorBack_2 = nullptr;
    QLabel* labelColorBack = nullptr;
    Pelor::GUI::colorButton* btnColorFore = nullptr;
    PelorSlider* pelorMed = nullptr;
    Pelor::GUI::colorButton* btnColorBack = nullptr;
    QCheckBox* chkIsColorize = nullptr;
    QCheckBox* chkEdge = nullptr;
    QCheckBox* chkHatching = nullptr;
    QCheckBox* chkPopArt = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tabEdge = nullptr;
    QWidget* boxEdge = nullptr;
    PelorParam* pelorExtent = nullptr;
    PelorParam* pelorAccent = nullptr;
    QPushButton* btnResetEdge = nullptr;
    QWidget* tabHatching = nullptr;
    QWidget* boxHatching = nullptr;
    PelorParam* pelorStepHatching = nullptr;
    PelorParam* pelorThickHatching = nullptr;
    PelorParam* pelorPoster = nullptr;
    QWidget* frameRandomV = nullptr;
    QPushButton* btnTiltRandom = nullptr;
    QSpinBox* boxTiltRandom = nullptr;
    QCheckBox* chkCross = nullptr;
    QPushButton* btnResetHatch = nullptr;
    QWidget* tabPopArt = nullptr;
    QWidget* boxPopArt = nullptr;
    QLabel* labelPopArtType = nullptr;
    QComboBox* cmbPopArtType = nullptr;
    QCheckBox* chkPlacing = nullptr;
    PelorParam* pelorPopArtStep = nullptr;
    PelorParam* pelorPopArtSize = nullptr;
    QPushButton* btnResetPopArt = nullptr;

    void setupUi(QFrame* panel);
    void retranslateUi(QFrame* panel);
};

class StencilUI : public QFrame {
    Q_OBJECT
public:
    explicit StencilUI(QWidget* parent = nullptr);
    ~StencilUI() override;

    void getParams(StencilParams& params) const;
    void setParams(const StencilParams& params);
    void savePreset(PresetValues& values) const;
    void loadPreset(const PresetValues& values);

    const Ui_StencilUIClass& form() const { return *ui_; }
    Pelor::GUI::colorButton* paintButton() const { return ui_->btnColorFore; }
    Pelor::GUI::colorButton* backgroundButton() const { return ui_->btnColorBack; }
    uint32_t& randomState() { return random_; }

signals:
    void valueChanged();

public slots:
    void Retranslate();
    void optionValueChanged();
    void randomBtnClicked();
    void isEdgeChanged(bool on);
    void isHatchingChanged(bool on);
    void isPopArtChanged(bool on);
    void on_btnResetEdge_clicked();
    void on_btnResetHatch_clicked();
    void on_btnResetPopArt_clicked();

private:
    Ui_StencilUIClass* ui_;
    bool updating_ = false;
    uint32_t random_ = 0;
};
