/*
 * Declares a widget whose value lives in its spin box and whose slider is a view of it through a
 * replaceable scale object. The two conversions are virtual, so the widget's code is the same for
 * the linear and the curved scale. A range call swaps the scale, and the remaining state serves
 * only to decide when the two signals are emitted.
 */
#pragma once

// The floating-point parameter widget of the document panels: the integer
// one's form and reporting over a double value, with the slider's positions
// set by the spin box's decimals.

#include <QString>
#include <QWidget>

#include <memory>

class PelorSpinBoxDbl;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Pelor::GUI {

// Belongs to this namespace, while the spin box class above is global; declared in the other
// place, each name would mean a different class.
class GeneralSlider;

class ParamDbl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(double singleStep READ singleStep WRITE setSingleStep)
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix)
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)
public:
    class DrawingScaleBase {
    public:
        // With the defaults the ratio is (0 - 1) / (0 - 1) = 1, so before a range is set a
        // position stands for the value of the same number.
        DrawingScaleBase(int sliderSteps = 0, double valueSpan = 0, double offset = 0)
            : sliderSteps(sliderSteps), valueSpan(valueSpan), offset(offset) {}
        // Virtual because scale_ deletes a NonLinearDbl through a pointer to this base.
        virtual ~DrawingScaleBase() = default;
        virtual int valueToSlider(double v) const;
        virtual double sliderToValue(int p) const;

        int sliderSteps;
        // The length of the range plus 1, so 1 means that minimum and maximum coincide.
        double valueSpan;
        double offset;
    };

    explicit ParamDbl(QWidget* parent = nullptr);
    ~ParamDbl() override;

    double value() const;
    void setValue(double v);
    double minimum() const;
    double maximum() const;
    void setMinimum(double v);
    void setMaximum(double v);
    double singleStep() const;
    void setSingleStep(double v);
    QString prefix() const;
    void setPrefix(const QString& text);
    QString suffix() const;
    void setSuffix(const QString& text);
    int decimals() const;
    // Clamped to 0..16; the single step becomes 10^-n. The slider keeps its
    // positions until the next range operation.
    void setDecimals(int n);

    void setRange(double min, double max);
    void setNonLinearRange(double min, double max, double middle);
    void setText(const QString& text);
    void setSpinBoxMinimumWidth(int width);

    // The reference lasts until the next range call, which destroys the scale; do not keep it.
    const DrawingScaleBase& scale() const { return *scale_; }
    PelorSpinBoxDbl* spinBox() const { return spinBox_; }
    GeneralSlider* slider() const { return slider_; }

signals:
    void valueChanged(double value);
    void finalizedValue(double value);

protected slots:
    // The constructor connects the slider to this slot, and the call is dispatched virtually, so
    // an override replaces the whole reaction to a slider move, including the start of the
    // throttle timer.
    virtual void OnSliderChanged(int p);

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void OnSliderFinalized(int p);
    void OnSpinBoxChanged(double v);
    void OnSpinBoxFinalized(double v);

private:
    void stopThrottle();

    // The layouts and child widgets belong to Qt's parent tree and are not deleted here; scale_
    // alone is owned by this class.
    QVBoxLayout* layout_ = nullptr;
    QHBoxLayout* header_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* labelSuffix_ = nullptr;
    PelorSpinBoxDbl* spinBox_ = nullptr;
    GeneralSlider* slider_ = nullptr;
    std::unique_ptr<DrawingScaleBase> scale_;
    // 0 means that no timer is running.
    int timerId_ = 0;
    int ticks_ = 0;
    // No range call changes it, so a first setValue with any other number emits valueChanged, even
    // if the spin box already shows it.
    double remembered_ = -777777.0;
    static int reporting_;
};

class NonLinearDbl : public ParamDbl::DrawingScaleBase {
public:
    NonLinearDbl(int sliderSteps, double valueSpan, double offset, double power)
        : DrawingScaleBase(sliderSteps, valueSpan, offset), power(power) {}
    int valueToSlider(double v) const override;
    double sliderToValue(int p) const override;

    // Must be above 0, since valueToSlider divides by it; middlePower gives at most 1, where the
    // scale is linear.
    double power;
};

} // namespace Pelor::GUI
