#pragma once

// The captioned floating-point parameter: the number field follows the
// slider through its double scale, so a typed value snaps to the nearest
// slider position. Reports like PelorParam.

#include "gui/widgets/PelorParamForm.h"

#include <QFrame>
#include <QTimer>

class QDoubleSpinBox;

class PelorParamDouble : public QFrame {
    Q_OBJECT
public:
    explicit PelorParamDouble(QWidget* parent = nullptr);

    int value() const;
    double doubleValue() const;
    void setRange(int decimals, double min, double max);
    void setText(const QString& text);
    void setSuffix(const QString& units);
    void setEndEditingDelay(int ms);
    QDoubleSpinBox* spinBox() const;
    PelorSlider* slider() const { return form_.slider; }

public slots:
    void setIntValue(int p);
    void setDoubleValue(double x);
    void setSteps(int n);
    void ParamBoxEndEditing();

signals:
    void valueChanged(int);
    void valueChanged(double);
    void valueChanged(QString);
    void sliderChanged(int);

private slots:
    void sliderValueChanged(int p);
    void calculateNowSignal();

private:
    bool quiet() const { return !isEnabled() || signalsBlocked(); }
    void updateSingleStep();

    int step_ = 1;
    int lastEmitted_ = 0;
    QTimer endEditing_;
    PelorParamForm form_;
};
