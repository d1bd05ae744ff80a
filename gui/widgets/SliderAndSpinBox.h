#pragma once

// The one-line colour-component control: a one-letter label, a thin colour
// slider whose groove shows the component's ramp, and a narrow spin box, kept
// in step. The slider keeps 100 positions whatever the value range.

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

class PelorSpinBox;
class QLabel;

namespace Pelor::GUI {

class ColorSliderNew;

class SliderAndSpinBox : public QWidget {
    Q_OBJECT
public:
    explicit SliderAndSpinBox(QWidget* parent = nullptr);

    int value() const;
    // Shows v and moves the slider; emits nothing.
    void setValue(int v);
    void setRange(int min, int max);
    void setText(const QString& text);
    // A two-colour ramp, colour-managed.
    void setColors(const QColor& from, const QColor& to);
    // The groove colours as given.
    void setColors(const std::vector<QColor>& colors);

    // The slider position of a value and the value of a slider position.
    int positionOf(int v) const;
    int valueOf(int p) const;

    PelorSpinBox* spinBox() const { return spinBox_; }
    ColorSliderNew* slider() const { return slider_; }

signals:
    void valueChanged(int value);

protected:
    bool event(QEvent* event) override;

private slots:
    void OnSliderChanged(int p);
    void OnSpinBoxChanged(int v);

private:
    void placeSlider();
    void fitSpinBox();

    int minimum_ = 0;
    int count_ = 100;
    QLabel* label_ = nullptr;
    ColorSliderNew* slider_ = nullptr;
    PelorSpinBox* spinBox_ = nullptr;
};

} // namespace Pelor::GUI
