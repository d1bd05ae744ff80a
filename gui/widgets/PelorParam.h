#pragma once

// The captioned integer parameter of the option panels (optionally shown on
// a floating-point scale): sliderChanged while the value moves, and the
// valueChanged group (double, int, text) once the adjustment is over: slider
// released, 500 ms after the last wheel step, Return or focus loss in the
// number field, or the end-editing delay after the last slider change.

#include "gui/widgets/PelorParamForm.h"

#include <QFont>
#include <QFrame>
#include <QTimer>

class QSpinBox;

class PelorParam : public QFrame {
    Q_OBJECT
public:
    explicit PelorParam(QWidget* parent = nullptr);

    int value() const;
    double doubleValue() const;
    void setRange(int min, int max);
    void setRangeDbl(int min, int max, double dmin, double dmax);
    void setText(const QString& text);
    void setSuffix(const QString& units);
    void setEndEditingDelay(int ms);
    void setCaptionFont(const QFont&) {}
    QSpinBox* spinBox() const;
    PelorSlider* slider() const { return form_.slider; }

public slots:
    void setIntValue(int v) { setValue(v); }
    void setDoubleValue(double v) { setValue(v); }
    void setSteps(int n);
    void setValue(int v);
    void setValue(double v);
    void ParamBoxEndEditing();

signals:
    void valueChanged(int);
    void valueChanged(double);
    void valueChanged(QString);
    void sliderChanged(int);

private slots:
    void sliderValueChanged(int v);
    void setSpinBoxFocus();
    void calculateNowSignal();

private:
    bool quiet() const { return !isEnabled() || signalsBlocked(); }

    int step_ = 1;
    int lastEmitted_ = 0;
    QTimer endEditing_;
    PelorParamForm form_;
};
