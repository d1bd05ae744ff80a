#pragma once

// The captioned integer parameter whose lower part is spread over a finer
// slider scale: below the knee ten slider steps per unit; above it the range
// is cut into segments that double in value length while halving in slider
// length, so the whole upper part fits into as many slider units as the
// lower part.

#include "gui/widgets/PelorParamForm.h"

#include <QFrame>
#include <QTimer>

class QSpinBox;

class PowerParam : public QFrame {
    Q_OBJECT
public:
    explicit PowerParam(QWidget* parent = nullptr);

    int value() const;
    void setRange(int min, int max, int knee);
    int knee() const { return knee_; }
    int sliderMaximum() const { return sliderMax_; }
    int toSliderPosition(int v) const;
    int fromSliderPosition(int p) const;
    void setText(const QString& text);
    void setSuffix(const QString& units);
    void setEndEditingDelay(int ms);
    QSpinBox* spinBox() const;
    PelorSlider* slider() const { return form_.slider; }

public slots:
    void setValue(int v);
    void setIntValue(int v) { setValue(v); }
    void ParamBoxEndEditing();

signals:
    void sliderChanged(int);
    void valueChanged(int);

private slots:
    void sboxChanged(int v);
    void lineChanged(int p);
    void setSpinBoxFocus();

private:
    bool quiet() const { return !isEnabled() || signalsBlocked(); }
    void placeSlider();

    PelorParamForm form_;
    int knee_ = -1;
    int sliderMax_ = 0;
    int lastEmitted_ = 0;
    QTimer endEditing_;
};
