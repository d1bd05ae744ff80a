#pragma once

// The exposure control of the exposure panel: a caption and a spin box over
// a slider, for a value from -20 to 20 with two decimals. The slider is
// piecewise linear: its middle half covers -3..3 finely, the outer quarters
// the rest coarsely. A new value is reported when the spin box changes or
// the slider is released, never while it is dragged.

#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QSlider;

class CustomSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSteps = 10000;
    static constexpr double kLimit = 20.0;
    // One pair of break points serves both directions, so a typed value
    // nudged with the slider does not jump.
    static constexpr int kLowBreak = 2500;
    static constexpr int kHighBreak = 7500;
    static constexpr double kFine = 3.0;

    explicit CustomSlider(QWidget* parent = nullptr);

    // Shows v (limited to -20..20) without any signal.
    void setValue(double v);
    double value() const { return m_value; }
    QSlider* slider() const { return m_slider; }
    QDoubleSpinBox* spinBox() const { return m_spin; }
    QLabel* caption() const { return m_caption; }

    static double valueOfPosition(int position);
    static int positionOfValue(double value);

signals:
    void valueChanged(double value);

private slots:
    void onSliderValueCD(int sliderValue);
    void onSpinBoxValueCD(double spinBoxValue);
    void onReleaseSlider();

private:
    QSlider* m_slider = nullptr;
    QDoubleSpinBox* m_spin = nullptr;
    QLabel* m_caption = nullptr;
    double m_value = 0.0;
};
