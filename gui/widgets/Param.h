#pragma once

// The integer parameter widget of the document panels: a caption, an
// optional unit label, a spin box and a slider under them. The slider is tied
// to the value through an exchangeable scale (linear, or a power curve that
// gives the lower part of a wide range more room). valueChanged reports every
// change (throttled to one report per eight 32 ms ticks while the slider is
// dragged); finalizedValue reports that the user has finished a change.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class PelorSpinBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Pelor::GUI {

class GeneralSlider;

class Param : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int singleStep READ singleStep WRITE setSingleStep)
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix)
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)
public:
    // Linear scale: slider positions spread evenly over the values. A scale
    // with all fields 0 maps each value to the position of the same number.
    class DrawingScaleBase {
    public:
        DrawingScaleBase(int sliderSteps = 0, int valueSteps = 0, int offset = 0)
            : sliderSteps(sliderSteps), valueSteps(valueSteps), offset(offset) {}
        virtual ~DrawingScaleBase() = default;
        virtual int valueToSlider(int v) const;
        virtual int sliderToValue(int p) const;

        int sliderSteps;
        int valueSteps;
        int offset;
    };

    explicit Param(QWidget* parent = nullptr);
    ~Param() override;

    int value() const;
    int minimum() const;
    int maximum() const;
    void setMinimum(int v);
    void setMaximum(int v);
    int singleStep() const;
    void setSingleStep(int v);
    QString prefix() const;
    void setPrefix(const QString& text);
    QString suffix() const;
    void setSuffix(const QString& text);

    void setRange(int min, int max);
    // A power curve that puts `middle` at the slider's centre.
    void setNonLinearRange(int min, int max, int middle);
    void setText(const QString& text);
    // Groove colours, colour-managed.
    void setSliderColors(const QList<QColor>& colors);
    // Groove colours as given.
    void setSliderColors(const std::vector<QColor>& colors);
    QHBoxLayout* headerLayout() const { return header_; }

    const DrawingScaleBase& scale() const { return *scale_; }
    PelorSpinBox* spinBox() const { return spinBox_; }
    GeneralSlider* slider() const { return slider_; }

public slots:
    void setValue(int v);

signals:
    void valueChanged(int value);
    void finalizedValue(int value);

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void OnSliderChanged(int p);
    void OnSliderFinalized(int p);
    void OnSpinBoxChanged(int v);
    void OnSpinBoxFinalized(int v);

private:
    void applyScale(std::unique_ptr<DrawingScaleBase> scale, int min, int max);
    void stopThrottle();
    void focusSpinBoxAfterSlider();

    QVBoxLayout* layout_ = nullptr;
    QHBoxLayout* header_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* labelSuffix_ = nullptr;
    PelorSpinBox* spinBox_ = nullptr;
    GeneralSlider* slider_ = nullptr;
    std::unique_ptr<DrawingScaleBase> scale_;
    int timerId_ = 0;
    int ticks_ = 0;
    int remembered_ = -777777;
    static int reporting_;
};

// The power-curve scale: a straight line of slope 1/power near zero, then the
// power curve, so small values keep one slider step each.
class NonLinear : public Param::DrawingScaleBase {
public:
    NonLinear(int sliderSteps, int valueSteps, int offset, double power)
        : DrawingScaleBase(sliderSteps, valueSteps, offset), power(power) {}
    int valueToSlider(int v) const override;
    int sliderToValue(int p) const override;

    double power;
};

// The power that maps the middle's share e of the range to the slider's
// centre: min(2e, -ln 2 / ln e) with e capped at 0.5; 1 when e is not positive.
double middlePower(double middleShare);

// Rounds half away from zero, saturating at the int range (NaN gives 0).
int roundHalfAway(double x);

} // namespace Pelor::GUI
