#pragma once

// The option panel of the points style: six sliders (size of the dots,
// density, saturation, colour variety, relief, aspect) and the random seed
// with a button that draws a new one. It converts between its widgets, a
// Points::Params record and a preset's value list, and emits valueChanged()
// for every change the user makes, never while values are being loaded.

#include <QFrame>

#include <cstdint>

class PelorParam;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
struct PresetValues;

namespace Points {
struct Params;
}

class Ui_PointsUIClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    PelorParam* pointSizePoint = nullptr;
    PelorParam* pointNumPoint = nullptr;
    PelorParam* pointSaturation = nullptr;
    PelorParam* pointDitherHue = nullptr;
    PelorParam* pointReliefVal = nullptr;
    PelorParam* pointRoundness = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QFrame* frameRandomV = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* pointRandomBtn = nullptr;
    QSpinBox* pointRandomVal = nullptr;

    void setupUi(QFrame* panel);
    void retranslateUi(QFrame* panel);
};

class PointsUI : public QFrame {
    Q_OBJECT
public:
    explicit PointsUI(QWidget* parent = nullptr);
    ~PointsUI() override;

    void getParams(Points::Params& params) const;
    void setParams(const Points::Params& params);
    void savePreset(PresetValues& values) const;
    void loadPreset(const PresetValues& values);

    const Ui_PointsUIClass& form() const { return *ui_; }
    // The seed generator's state (set from the clock when the panel is made).
    uint32_t& randomState() { return random_; }

signals:
    void valueChanged();

public slots:
    void Retranslate();
    // Draws the next seed into the spin box.
    void randomBtnClicked();

private slots:
    void optionValueChanged();

private:
    Ui_PointsUIClass* ui_;
    bool updating_ = false;
    uint32_t random_ = 0;
};
