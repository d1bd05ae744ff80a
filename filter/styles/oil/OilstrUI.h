#pragma once

// The option panel of the oil style: nine sliders, one per option. It
// converts between its widgets, an OilstrParams record and a preset's value
// list, and emits valueChanged() for every change the user makes, never
// while values are being loaded. Each slider spans its option's whole range.

#include <QFrame>

class PelorParam;
class QVBoxLayout;
struct OilstrParams;
struct PresetValues;

class Ui_OilstrUIClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* vboxLayout = nullptr;
    PelorParam* oilSimplification = nullptr;
    PelorParam* oilCurvatureStroke = nullptr;
    PelorParam* oilMaxLengthStroke = nullptr;
    PelorParam* oilThicknessStroke = nullptr;
    PelorParam* oilIntensityStroke = nullptr;
    PelorParam* oilDensityStroke = nullptr;
    PelorParam* oilCorrection = nullptr;
    PelorParam* oilSaturation = nullptr;
    PelorParam* oilRelief = nullptr;

    void setupUi(QFrame* panel);
    void retranslateUi(QFrame* panel);
};

class OilstrUI : public QFrame {
    Q_OBJECT
public:
    explicit OilstrUI(QWidget* parent = nullptr);
    ~OilstrUI() override;

    void getParams(OilstrParams& params) const;
    void setParams(const OilstrParams& params);
    void writePreset(PresetValues& values) const;
    void readPreset(const PresetValues& values);

    const Ui_OilstrUIClass& form() const { return *ui_; }

signals:
    void valueChanged();

public slots:
    void Retranslate();
    void optionValueChanged();

private:
    Ui_OilstrUIClass* ui_;
    bool updating_ = false;
};
