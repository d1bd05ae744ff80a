#pragma once

// A slider that can carry a floating-point scale beside its integer range:
// position i stands for (i - min) * (dmax - dmin) / (max - min) + dmin. With
// both double bounds equal it is a plain integer slider.

#include <QSlider>

namespace Pelor::GUI {

class SkinnedSlider : public QSlider {
    Q_OBJECT
public:
    explicit SkinnedSlider(QWidget* parent = nullptr);

    // Stores the double range; emits nothing and does not move the slider.
    void setDoubleRange(double min, double max);
    double doubleMinimum() const { return dmin_; }
    double doubleMaximum() const { return dmax_; }
    bool hasDoubleRange() const { return dmin_ != dmax_; }

    double doubleValue() const;
    int toSliderValue(double x) const;
    double toDoubleValue(int i) const;

public slots:
    void setValue(int v);
    void setDoubleValue(double x);

signals:
    void valueDoubleChanged(double value);

protected:
    void sliderChange(SliderChange change) override;

private:
    double dmin_ = 0.0;
    double dmax_ = 0.0;
};

} // namespace Pelor::GUI
