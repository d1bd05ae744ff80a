#pragma once

// The option panel of the gouache style: the "Primary Strokes" and
// "Additional Strokes" groups (density, minimum and maximum length,
// thickness) and the blurring and deviation sliders below them. It converts
// between its widgets, a GouacheParams record and a preset's value list,
// and emits valueChanged() for every change the user makes, never while
// values are being loaded.

#include <QFrame>

class PelorDualParam;
class PelorParam;
class QGroupBox;
class QVBoxLayout;
struct GouacheParams;
struct PresetValues;

class Ui_GouacheUIClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* gouacheStroke = nullptr;
    QVBoxLayout* verticalLayout_11 = nullptr;
    PelorParam* gouacheNumPatchStroke = nullptr;
    PelorDualParam* gouacheMinMaxStroke = nullptr;
    PelorParam* gouacheWidthStroke = nullptr;
    QGroupBox* gouacheSpot = nullptr;
    QVBoxLayout* verticalLayout_12 = nullptr;
    PelorParam* gouacheNumPatchSpot = nullptr;
    PelorDualParam* gouacheMinMaxSpot = nullptr;
    PelorParam* gouacheWidthSpot = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    PelorParam* gouacheBlurSize = nullptr;
    PelorParam* gouacheDirection = nullptr;

    void setupUi(QFrame* panel);
    void retranslateUi(QFrame* panel);
};

class GouacheUI : public QFrame {
    Q_OBJECT
public:
    explicit GouacheUI(QWidget* parent = nullptr);
    ~GouacheUI() override;

    void getParams(GouacheParams& params) const;
    void setParams(const GouacheParams& params);
    void writePreset(PresetValues& values) const;
    void readPreset(const PresetValues& values);

    const Ui_GouacheUIClass& form() const { return *ui_; }

signals:
    void valueChanged();

public slots:
    void Retranslate();
    void optionValueChanged();

private:
    Ui_GouacheUIClass* ui_;
    bool updating_ = false;
};
