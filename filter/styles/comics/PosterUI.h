#pragma once

// The option panel of the comics style: an "Image" group with four sliders
// (radius of simplicity, blur, posterizing, smooth segment) and a checkable
// "Outlines" group with five (detail, sensitivity, thickness, definition,
// sharpen). The panel computes nothing: it converts between its widgets, a
// PosterParams record and a preset's value list, and emits valueChanged()
// for every change the user makes, never while values are being loaded.

#include <QFrame>

class PelorParam;
class QGroupBox;
class QVBoxLayout;
struct PosterParams;
struct PresetValues;

class Ui_PosterUIClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* PosterizeBox = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    PelorParam* posterDistanceDiff = nullptr;
    PelorParam* posterColorDiff = nullptr;
    PelorParam* posterLevelPast = nullptr;
    PelorParam* posterSegSmooth = nullptr;
    QGroupBox* posterEdgeBox = nullptr;
    QVBoxLayout* vboxLayout = nullptr;
    PelorParam* posterDetail = nullptr;
    PelorParam* posterSensitivity = nullptr;
    PelorParam* posterThickness = nullptr;
    PelorParam* posterReg = nullptr;
    PelorParam* posterSmoothA = nullptr;

    void setupUi(QFrame* panel);
    void retranslateUi(QFrame* panel);
};

class PosterUI : public QFrame {
    Q_OBJECT
public:
    explicit PosterUI(QWidget* parent = nullptr);
    ~PosterUI() override;

    // The record at its defaults with the options the widgets show.
    void getParams(PosterParams& params) const;
    // Shows a record; emits nothing.
    void setParams(const PosterParams& params);
    // The widgets' positions under the options' codes.
    void savePreset(PresetValues& values) const;
    // Shows a preset's options (the preset defaults for the codes it lacks);
    // emits nothing.
    void loadPreset(const PresetValues& values);

    const Ui_PosterUIClass& form() const { return *ui_; }

signals:
    void valueChanged();

public slots:
    void Retranslate();

private slots:
    void optionValueChanged();

private:
    Ui_PosterUIClass* ui_;
    bool updating_ = false;
};
