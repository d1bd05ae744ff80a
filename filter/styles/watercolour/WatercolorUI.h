#pragma once

// The option panel of the watercolour style: six sliders and the smearing
// check box. It converts between its widgets, a WatercolorParams record and
// a preset's value list, and emits valueChanged() for every change the user
// makes, never while values are being loaded. The record's defaults lie
// between slider positions, so a default record shown and read back comes
// back at the nearest positions' values.

#include <QFrame>

class PelorParam;
class QCheckBox;
class QVBoxLayout;
struct PresetValues;
struct WatercolorParams;

class Ui_WatercolorUIClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    PelorParam* watercolorRegion = nullptr;
    PelorParam* watercolorSaturation = nullptr;
    PelorParam* watercolorDeviationStroke = nullptr;
    PelorParam* watercolorBorderStroke = nullptr;
    PelorParam* watercolorHHH = nullptr;
    PelorParam* watercolorShear = nullptr;
    QCheckBox* watercolorDiffuse = nullptr;

    void setupUi(QFrame* panel);
    void retranslateUi(QFrame* panel);
};

class WatercolorUI : public QFrame {
    Q_OBJECT
public:
    explicit WatercolorUI(QWidget* parent = nullptr);
    ~WatercolorUI() override;

    void getParams(WatercolorParams& params) const;
    void setParams(const WatercolorParams& params);
    void writePreset(PresetValues& values) const;
    void readPreset(const PresetValues& values);

    const Ui_WatercolorUIClass& form() const { return *ui_; }

signals:
    void valueChanged();

public slots:
    void Retranslate();
    void optionValueChanged();

private:
    Ui_WatercolorUIClass* ui_;
    bool updating_ = false;
};
