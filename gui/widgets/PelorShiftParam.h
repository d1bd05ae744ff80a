#pragma once

// The shift parameter: the shift pad beside two spin boxes X and Y. The pad
// shows the box values divided by the X box's maximum. Every box change is
// reported at once; a pad drag only updates the boxes and is reported at its
// end.

#include <QFrame>
#include <QPointF>

class QDoubleSpinBox;

namespace Pelor::GUI {
class PelorShift;
}

class PelorShiftParam : public QFrame {
    Q_OBJECT
public:
    explicit PelorShiftParam(QWidget* parent = nullptr);

    QPointF value() const;
    void setValue(QPointF p);
    void setRange(int decimals, double max);
    QSize sizeHint() const override;

    Pelor::GUI::PelorShift* pad() const { return pad_; }
    QDoubleSpinBox* boxX() const { return boxX_; }
    QDoubleSpinBox* boxY() const { return boxY_; }

signals:
    void valueChanged(QPointF pt);

private slots:
    void my_boxesChanged();
    void my_valueChanged();
    void my_shiftChanged(QPointF pt);

private:
    QPointF padValueOf(QPointF boxes) const;

    Pelor::GUI::PelorShift* pad_ = nullptr;
    QDoubleSpinBox* boxX_ = nullptr;
    QDoubleSpinBox* boxY_ = nullptr;
};
