#pragma once

// The angle dial: a circle with a hand that sets a direction in whole
// degrees. Values are normalised into [minimum, minimum + period] (period 360,
// or 180 in half-circle mode, where the hand is drawn as a full diameter).
// shiftChanged reports every new angle; valueChanged the angle at release.

#include <QFrame>
#include <QPointF>

namespace Pelor::GUI {

class PelorAngle : public QFrame {
    Q_OBJECT
public:
    explicit PelorAngle(QWidget* parent = nullptr);

    int value() const { return value_; }
    int minimum() const { return minimum_; }
    void setMinimum(int m);
    bool inverted() const { return inverted_; }
    void setInverted(bool on);
    bool halfCircle() const { return halfCircle_; }
    void setHalfCircle(bool on);
    int period() const { return halfCircle_ ? 180 : 360; }
    // v brought into [minimum, minimum + period].
    int normalized(int v) const;

    // The angle a pointer position stands for, with the modifiers' snapping.
    int angleAt(const QPoint& pos, Qt::KeyboardModifiers modifiers) const;
    QPointF centre() const;
    double radius() const;

    QSize sizeHint() const override;

public slots:
    void setValue(int v);

signals:
    void valueChanged(int val);
    void shiftChanged(int val);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int frameExtent() const;
    void takeAngle(int a);

    int value_ = 0;
    int minimum_ = -180;
    bool inverted_ = true;
    bool halfCircle_ = false;
};

} // namespace Pelor::GUI
