#pragma once

// The option panel of the pastel style: stroke thickness, the minimum and
// maximum stroke length, intensity, density, lightening and smoothing. It
// converts between its widgets, a PastelParams record and a preset's value
// list, and emits valueChanged() for every change the user makes, never
// while values are being loaded.

#include <QFrame>

class PelorDualParam;
class PelorParam;
class QVBoxLayout;
struct PastelParams;
struct PresetValues;

class Ui_PastelUIClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    PelorParam* pastelWideStroke = nullptr;
    PelorDualParam* pastelMinMaxLength = nullptr;
    PelorParam* pastelStepStroke = nullptr;
    PelorParam* pastelNumStroke = nullptr;
    PelorParam* pastelLightnessStroke = nullptr;
    PelorParam* pastelSelection = nullptr;

    void setupUi(QFrame* panel);
    void retranslateUi(QFrame* panel);
};

class PastelUI : public QFrame {
    Q_OBJECT
public:
    explicit PastelUI(QWidget* parent = nullptr);
    ~PastelUI() override;

    void getParams(PastelParams& params) const;
    void setParams(const PastelParams& params);
    void writePreset(PresetValues& values) const;
    void readPreset(const PresetValues& values);

    const Ui_PastelUIClass& form() const { return *ui_; }

signals:
    void valueChanged();

public slots:
    void Retranslate();
    void optionValueChanged();

private:
    Ui_PastelUIClass* ui_;
    bool updating_ = false;
};
